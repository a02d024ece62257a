// listing/DiaGrupF.cpp
#include "listing/windows/DiaGrupF.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/Stdutils.h"
#include "listing/CINFORME.h"
#include "listing/ListingDesign.h"
#include "listing/windows/ListingDesignF.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"

namespace {
// Provides two modal dialogs of the listing designer: a plain list to choose from and an editor
// for the settings of one group. The dialog classes just build their widgets and end with a
// numeric result, while the functions that run them fill the widgets, interpret that number and
// read the answers. Group settings go from the report into the widgets, and return as one
// structure once the group name is accepted. Cancelling leaves the report as it was.
QPushButton* Button(QWidget* Parent, const char* Text, const char* Name) {
    auto* b = new QPushButton(QString::fromUtf8(Text), Parent);
    b->setObjectName(QString::fromLatin1(Name));
    // Push buttons in a dialog otherwise become the Enter button when they get the focus. With
    // this off, Enter presses just a button explicitly made the default: Aceptar in the list
    // dialog, none in the group dialog.
    b->setAutoDefault(false);
    return b;
}
}  // namespace

// Ends with 1 for Aceptar or a double click and 2 for Cancelar. Escape gives Qt's own 0, so
// callers should test for 1 and not for "other than 2".
TDiaLista1::TDiaLista1(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Seleccionar"));
    auto* v = new QVBoxLayout(this);
    Titol = new QLabel(this);
    Titol->setObjectName("Titol");
    Lista = new QListWidget(this);
    Lista->setObjectName("Lista");
    Lista->setFixedSize(476, 197);
    v->addWidget(Titol);
    v->addWidget(Lista);
    auto* h = new QHBoxLayout;
    h->addStretch();
    QPushButton* ok = Button(this, "Aceptar", "BAceptar");
    ok->setDefault(true);
    QPushButton* cancel = Button(this, "Cancelar", "BCancelar");
    h->addWidget(ok);
    h->addWidget(cancel);
    v->addLayout(h);
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(Lista, &QListWidget::itemDoubleClicked, this, [this] { done(1); });
}

int ChooseListItem(const std::string& Title, const std::vector<std::string>& Items) {
    TDiaLista1 d(QApplication::activeWindow());
    d.Titol->setText(ToQString(Title));
    for (const std::string& item : Items) d.Lista->addItem(ToQString(item));
    if (!Items.empty()) d.Lista->setCurrentRow(0);
    d.Lista->setFocus();
    // Returns the zero-based row, or -1 when cancelled. An accepted empty list also gives -1, as
    // it has no current row.
    return d.exec() == 1 ? d.Lista->currentRow() : -1;
}

// Builds the widgets without knowing the report; ShowGroupDialog loads and reads them. The result
// is 1 for Aceptar, 4 for Aplicar and 2 for Cancelar.
TDiaGrupEdit::TDiaGrupEdit(QWidget* Parent) : QDialog(Parent) {
    setWindowTitle(QStringLiteral("Grupo"));
    auto* g = new QGridLayout(this);
    // Returns the widget it was given as a QWidget pointer. The casts back at the calls are valid
    // because each widget is created with that very type in the same expression.
    auto named = [](QWidget* w, const char* name) {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    };
    Grupo = new QComboBox(this);
    Grupo->setEditable(true);
    named(Grupo, "Grupo");
    NomGrup = static_cast<QLineEdit*>(named(new QLineEdit(this), "NomGrup"));
    EditExpGrup = static_cast<QLineEdit*>(named(new QLineEdit(this), "EditExpGrup"));
    auto check = [&](const char* text, const char* name) {
        return static_cast<QCheckBox*>(named(new QCheckBox(QString::fromUtf8(text), this), name));
    };
    CabeceraGrupo = check("Cabecera de grupo", "CabeceraGrupo");
    PieGrupo = check("Pie de grupo", "PieGrupo");
    SaltPlana = check("Salto de página antes", "SaltPlana");
    IniNumPlana = check("Reiniciar numeración de páginas", "IniNumPlana");
    CheckRepetir = check("Repetir cabecera en cada página", "CheckRepetir");
    Sustituir = check("La cabecera sustituye a la de página", "Sustituir");
    CheckPeu = check("El pie sustituye al de página", "CheckPeu");
    // The two radio buttons share the dialog as parent, so Qt keeps them exclusive: checking one
    // unchecks the other.
    CheckCambioNormal = static_cast<QRadioButton*>(
        named(new QRadioButton(QString::fromUtf8("Cambio de valor"), this), "CheckCambioNormal"));
    CheckCambioBooleano = static_cast<QRadioButton*>(
        named(new QRadioButton(QString::fromUtf8("Cambio booleano"), this), "CheckCambioBooleano"));
    // Counts the grid rows as they fill: three labelled fields take rows 0 to 2, the nine options
    // rows 3 to 11, and the buttons row 12. A widget inserted in between moves the later ones
    // down.
    int row = 0;
    g->addWidget(new QLabel(QStringLiteral("Grupo"), this), row, 0);
    g->addWidget(Grupo, row++, 1);
    g->addWidget(new QLabel(QStringLiteral("Nombre"), this), row, 0);
    g->addWidget(NomGrup, row++, 1);
    g->addWidget(new QLabel(QString::fromUtf8("Expresión"), this), row, 0);
    g->addWidget(EditExpGrup, row++, 1);
    for (QWidget* w : std::initializer_list<QWidget*>{CabeceraGrupo, PieGrupo, SaltPlana, IniNumPlana, CheckRepetir,
                                                      Sustituir, CheckPeu, CheckCambioNormal, CheckCambioBooleano})
        g->addWidget(w, row++, 0, 1, 2);
    auto* h = new QHBoxLayout;
    h->addStretch();
    QPushButton* ok = Button(this, "Aceptar", "BAceptar");
    QPushButton* apply = Button(this, "Aplicar", "BAplicar");
    QPushButton* cancel = Button(this, "Cancelar", "BCancelar");
    h->addWidget(ok);
    h->addWidget(apply);
    h->addWidget(cancel);
    g->addLayout(h, row, 0, 1, 2);
    connect(ok, &QPushButton::clicked, this, [this] { done(1); });
    // Aplicar closes the dialog as well; its 4 is handled just like the 1 of Aceptar.
    connect(apply, &QPushButton::clicked, this, [this] { done(4); });
    connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
    // The name edit and the combo's text are the same name.
    connect(NomGrup, &QLineEdit::textEdited, this, [this](const QString& t) { Grupo->setEditText(t); });
}

// Edits the settings of the group numbered Group, counted from 1, and returns true once they have
// been applied. A report without groups, or a cancelled dialog, gives false.
bool ShowGroupDialog(TInforme& Report, int Group) {
    if (Report.NumeroGrups == 0) return false;
    const TInforme::TGroupSettings current = Report.GroupSettings(Group);
    TFitxerDLL* lib = Report.FitxerIdioma();
    TDiaGrupEdit d(QApplication::activeWindow());
    for (const std::string& name : Report.GroupNamesOutermostFirst()) d.Grupo->addItem(ToQString(name));
    // The list runs opposite to the group numbers: with three groups, group 3 is row 0 and group 1
    // is row 2. Selecting the row also puts its name in the combo's text.
    d.Grupo->setCurrentIndex(Report.NumeroGrups - Group);
    d.NomGrup->setText(ToQString(current.Name));
    d.EditExpGrup->setText(ToQString(current.Expression));
    d.CabeceraGrupo->setChecked(current.Header);
    d.PieGrupo->setChecked(current.Footer);
    d.SaltPlana->setChecked(current.PageBreak);
    d.IniNumPlana->setChecked(current.RestartNumbering);
    d.CheckRepetir->setChecked(current.Repeat);
    d.Sustituir->setChecked(current.ReplacesPageHeader);
    d.CheckPeu->setChecked(current.ReplacesPageFooter);
    (current.BooleanChange ? d.CheckCambioBooleano : d.CheckCambioNormal)->setChecked(true);
    d.NomGrup->setFocus();
    // The same dialog object is run again after a refused name, so whatever the user typed or
    // checked is still there.
    for (;;) {
        const int result = d.exec();
        // Covers Cancelar and also Escape or closing the window, which give 0. Nothing has been
        // written to the report by then.
        if (result != 1 && result != 4) return false;
        const std::string name = FromQString(d.Grupo->currentText());
        // The name is checked before any setting is collected. A refused one shows a warning, puts
        // the focus on the name and asks again.
        if (!Report.GroupNameFree(Group, name)) {
            ShowDesignerWarning(DllText(lib, 40002), DllText(lib, 40443));
            d.NomGrup->setFocus();
            continue;
        }
        // Every setting loaded above is read back here, so a new one has to be added in both
        // places or its value is lost on applying.
        TInforme::TGroupSettings s;
        s.Name = name;
        s.Expression = FromQString(d.EditExpGrup->text());
        s.Header = d.CabeceraGrupo->isChecked();
        s.Footer = d.PieGrupo->isChecked();
        s.PageBreak = d.SaltPlana->isChecked();
        s.RestartNumbering = d.IniNumPlana->isChecked();
        s.Repeat = d.CheckRepetir->isChecked();
        s.ReplacesPageHeader = d.Sustituir->isChecked();
        s.ReplacesPageFooter = d.CheckPeu->isChecked();
        // One radio button is enough to read, since the pair is exclusive.
        s.BooleanChange = d.CheckCambioBooleano->isChecked();
        Report.ApplyGroupSettings(Group, s);
        return true;
    }
}
