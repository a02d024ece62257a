// listing/windows/DCONFIG2.cpp
#include "listing/windows/DCONFIG2.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "listing/CINFORME.h"
#include "listing/ListingDesign.h"
#include "listing/Runcanv.h"
#include "listing/windows/FLLCAMPS.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"

namespace {

// A library text that is empty or all blanks gives way to Default, which is read as UTF-8.
QString Text(const TFitxerDLL* Library, int Number, const char* Default) {
    const std::string t = ListingText(Library, Number);
    return Trim(t).empty() ? QString::fromUtf8(Default) : ToQString(t);
}

}  // namespace

// The model is built from the definition first and the widgets are filled from it; the order
// combo's handler is connected after that, so setting the first choice does not run it early.
TFDconfig2::TFDconfig2(TAliasDef& Definition, TLlistaAliases* ReportAliases, int AliasIndex, QWidget* Parent)
    : TFPareDia(QString::fromUtf8("Orden y Selección"), Parent), model_(Definition, ReportAliases, AliasIndex) {
    setObjectName("FDconfig2");
    const TFitxerDLL* lib = Definition.FitxerIdioma;
    Titol->setText(Text(lib, 44010, "Orden y Selección"));
    AplicaCanvis->hide();
    auto* form = new QFormLayout;
    ComboOrdre = Named(new QComboBox(this), "ComboOrdre");
    for (const TOrderEntry& e : model_.Entries) ComboOrdre->addItem(ToQString(e.Text));
    ComboOrdre->setMinimumWidth(380);
    Expr = Named(new QLineEdit(this), "Expr");
    Condic = Named(new QLineEdit(this), "Condic");
    LExpr = new QLabel(Text(lib, 44012, "Expresión Orden"), this);
    form->addRow(Text(lib, 44011, "Orden Registros"), ComboOrdre);
    form->addRow(LExpr, Expr);
    form->addRow(Text(lib, 44013, "Condiciones"), Condic);
    Panel->addLayout(form);
    ZQ7BotoF3->setEnabled(false);
    // Drops the handlers connected to the button so far, so that a click runs just LookUp; it has
    // to stand before the connect below, which it would otherwise undo.
    QObject::disconnect(ZQ7BotoF3, nullptr, nullptr, nullptr);
    connect(ZQ7BotoF3, &QPushButton::clicked, this, [this] { LookUp(); });
    // F3 looks fields up only from the two expressions.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) {
        // A click can move the focus to the button itself; its state is kept then, or it would be
        // disabled before the click is completed.
        if (Now == ZQ7BotoF3) return;
        ZQ7BotoF3->setEnabled(Now == Expr || Now == Condic);
    });
    Condic->setText(ToQString(model_.Condic));
    ComboOrdre->setCurrentIndex(model_.Selected);
    Expr->setText(ToQString(model_.Expr));
    // At this first call the label is still enabled, so the text just put into Expr goes back to
    // the model, and then the edit is enabled or blanked for the chosen order.
    OrderChanged();
    connect(ComboOrdre, &QComboBox::currentIndexChanged, this, [this] { OrderChanged(); });
    ComboOrdre->setFocus();
}

// The label's state still belongs to the previous choice: if that was the free expression, its
// text is saved before the edit is blanked. Typing NOM, picking an index and returning to the free
// expression shows NOM again.
void TFDconfig2::OrderChanged() {
    if (LExpr->isEnabled()) model_.Expr = FromQString(Expr->text());
    model_.Selected = ComboOrdre->currentIndex();
    const bool free = model_.FreeExpressionSelected();
    Expr->setEnabled(free);
    LExpr->setEnabled(free);
    Expr->setText(free ? ToQString(model_.Expr) : QString());
}

void TFDconfig2::LookUp() {
    // The F3 button itself has the focus after a click: the order's edit
    // when it is in use, else the condition.
    QLineEdit* edit = focusWidget() == Condic ? Condic
                      : focusWidget() == Expr ? Expr
                      : Expr->isEnabled()     ? Expr
                                              : Condic;
    InsertPickedText(edit, PickExpressionField(model_.Evaluator(), FromQString(edit->text()), true, this));
}

void TFDconfig2::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_F3 && (Expr->hasFocus() || Condic->hasFocus())) return LookUp();
    TFPareDia::keyPressEvent(Event);
}

// Apply answers 0 when both texts are accepted and 1 when the order expression is refused; another
// number is taken as the condition. A refusal keeps the dialog open with the faulty text selected.
void TFDconfig2::Accept() {
    model_.Selected = ComboOrdre->currentIndex();
    const int refused = model_.Apply(FromQString(Expr->text()), FromQString(Condic->text()));
    if (refused == 0) return done(1);
    ShowDesignerWarning(FromQString(Text(nullptr, 40002, "Atención")),
                        FromQString(Text(nullptr, 40445, "La expresión no es correcta.")));
    QLineEdit* faulty = refused == 1 ? Expr : Condic;
    faulty->setFocus();
    faulty->selectAll();
}

bool RunOrderDialog(TInforme& Report, QWidget* Parent) {
    // The main file's definition, also one that names no table of its own
    // (the request or the company gives it).
    TAliasDef* def = Report.AliasDef(Report.NomTaulaPrincipal);
    // Used when the direct lookup found nothing: the first definition whose alias matches without
    // regard to case is taken.
    for (TAliasDef* d : Report.AliasDefs())
        if (!def && d && SameText(d->Alias, Report.NomTaulaPrincipal)) def = d;
    if (!def) {
        const std::string name = Trim(Report.NomTaulaPrincipal);
        throw Exception(name.empty() ? std::string("El informe no tiene fichero principal que ordenar.")
                                     : "El fichero principal " + name + " no tiene definici\xF3n en el informe.");
    }
    int index = 0;
    TLlistaAliases* aliases = Report.Evaluator() ? Report.Evaluator()->LlistaAliases : nullptr;
    // Without an evaluator, or when its list lacks the alias, index stays 0.
    if (aliases)
        for (int i = 0; i < aliases->Lista().Count(); ++i)
            if (SameText(aliases->Lista().GetItem(i).Name, def->Alias)) {
                index = i;
                break;
            }
    TFDconfig2 dialog(*def, aliases, index, Parent);
    return dialog.exec() == 1;
}
