// listing/windows/SALVAINF.cpp
#include "listing/windows/SALVAINF.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Stdutils.h"
#include "listing/ListingDesign.h"
#include "listing/windows/DLIBRE1.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"
#include "xbase/ZQ7TAULA.h"

// Lets the user choose the library record under which a listing is saved. The name is typed, and
// turned to upper case, or picked with F3 from those in the library; either way the buttons are
// refreshed. Accepting looks the name up by key: an existing record is used once the user agrees
// to replace it, and otherwise a new one is inserted. The outcome is the table's current record,
// so it must not be moved before the caller writes. SaveAsReplaceQuestion, when set, answers in
// place of the message box.
std::function<bool(const std::string& Name)> SaveAsReplaceQuestion;

namespace {

// Blanks and control characters off both ends.
std::string TrimControls(const std::string& s) {
    // The bytes are compared as unsigned, since a signed char would make accented letters negative
    // and trim them too. A string of blanks only ends with a equal to b and gives an empty result.
    size_t a = 0, b = s.size();
    while (a < b && static_cast<unsigned char>(s[a]) <= ' ') ++a;
    while (b > a && static_cast<unsigned char>(s[b - 1]) <= ' ') --b;
    return s.substr(a, b - a);
}

}  // namespace

TFSalvaInf::TFSalvaInf(TZQ7Taula* Library, QWidget* Parent) : QDialog(Parent), library_(Library) {
    setObjectName("FSalvaInf");
    setWindowTitle(QString::fromUtf8("Guardar informe en librer\u00eda como ..."));
    auto* v = new QVBoxLayout(this);
    auto* l = new QLabel(QStringLiteral("Nombre Informe"), this);
    l->setObjectName("LNombre");
    nombre_ = new QLineEdit(this);
    nombre_->setObjectName("Nombre");
    nombre_->setFixedWidth(378);
    nombre_->setMaxLength(10);
    v->addWidget(l);
    v->addWidget(nombre_);
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("SAL"), this);
    cancel->setObjectName("BCancelar");
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setObjectName("BAceptar");
    f3_ = new QPushButton(QStringLiteral("F3"), this);
    f3_->setObjectName("ZQ7BotoF3");
    for (QPushButton* b : {cancel, ok_, f3_}) {
        // Buttons in a QDialog start as auto-default; clearing this keeps Enter from pressing SAL
        // or F3.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    // Enter in the name goes to OK, Enter on OK saves.
    ok_->setAutoDefault(true);
    row->addStretch();
    v->addLayout(row);
    if (library_) library_->First();
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok_, &QPushButton::clicked, this, [this] { accept(); });
    connect(nombre_, &QLineEdit::returnPressed, this, [this] { ok_->setFocus(); });
    connect(nombre_, &QLineEdit::textEdited, this, [this](const QString& t) {
        // setText moves the caret to the end, so its place is kept and put back. It does not emit
        // textEdited, so this handler does not call itself.
        const int at = nombre_->cursorPosition();
        nombre_->setText(t.toUpper());
        nombre_->setCursorPosition(at);
        UpdateButtons();
    });
    // F3: the pick of a name already in the library.
    connect(f3_, &QPushButton::clicked, this, [this] {
        // The library needs no null check here, as F3 is disabled without one.
        library_->Refresh();
        TDiaLibre pick(library_, this);
        pick.setWindowTitle(windowTitle());
        if (pick.exec() != QDialog::Accepted) return;
        nombre_->setText(ToQString(TrimRight(library_->FieldByName("NOMBRE")->AsString())));
        nombre_->selectAll();
        nombre_->setFocus();
        // Called by hand, because setText does not raise the textEdited signal that otherwise does
        // it.
        UpdateButtons();
    });
    UpdateButtons();
}

void TFSalvaInf::UpdateButtons() {
    f3_->setEnabled(library_ && library_->RecordCount() > 0);
    ok_->setEnabled(!Trim(FromQString(nombre_->text())).empty());
}

void TFSalvaInf::accept() {
    const std::string typed = FromQString(nombre_->text());
    const std::string name = TrimControls(typed);
    // Returning without QDialog::accept leaves the dialog open.
    if (name.empty() || !library_) return;
    if (FindRecordByKey(library_, "TAG1", {"NOMBRE"}, {name})) {
        // The literals are split after \xED and \xBF because a hex escape takes in every hex digit
        // that follows, and the next letters, a and D, are such digits.
        const bool replace = SaveAsReplaceQuestion
                                 ? SaveAsReplaceQuestion(typed)
                                 : AskDesignerQuestion("Guardar informe en librer\xED" "a como ...",
                                                       "El informe " + typed + " ya existe. \xBF" "Desea reemplazarlo?",
                                                       kAskYes | kAskNo) == kMrYes;
        if (!replace) {
            // A refusal keeps the dialog open with an empty name, which also disables OK.
            nombre_->clear();
            nombre_->setFocus();
            UpdateButtons();
            return;
        }
        // No field is set between the two calls, so the record found keeps its contents at this
        // point.
        library_->Edit();
        library_->Post();
    } else {
        library_->Insert();
        library_->FieldByName("NOMBRE")->SetAsString(typed);
        library_->Post();
    }
    QDialog::accept();
}
