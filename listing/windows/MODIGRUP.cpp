// listing/windows/MODIGRUP.cpp
#include "listing/windows/MODIGRUP.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "core/Stdutils.h"
#include "expr/Avaluador.h"
#include "listing/PLANAD.h"
#include "listing/windows/FLLCAMPS.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"

namespace {
// Looks up text Id in the report's language file and falls back to Default when the result is
// blank. Default is decoded as UTF-8, so accented literals passed here must be UTF-8.
QString Text(TInforme& R, uint16_t Id, const char* Default) {
    const std::string t = DllText(R.FitxerIdioma(), Id);
    return Trim(t).empty() ? QString::fromUtf8(Default) : ToQString(t);
}
}  // namespace

// Edits the report's groups through table_, which holds one record per group while the widgets
// show only the selected one. StoreShown copies the widgets into that record and ShowSelected
// copies it back, so the widgets must be stored before the selection or the list changes. Signals
// are connected before Fill and Refresh, which therefore block them while filling the widgets.
TDiaGrup::TDiaGrup(TInforme& Report, QWidget* Parent)
    : TFPareDia(QString::fromUtf8("Grupos de Registros"), Parent), table_(Report) {
    setObjectName("DiaGrup");
    HelpContext = 24313;
    Titol->setText(Text(Report, 40430, "Grupos de Registros"));
    auto* form = new QFormLayout;
    Grupo = Named(new QComboBox(this), "Grupo");
    EditExpGrup = Named(new QLineEdit(this), "EditExpGrup");
    EditExpGrup->setMinimumWidth(380);
    form->addRow(Text(Report, 40431, "Título"), Grupo);
    form->addRow(Text(Report, 40432, "Expresión"), EditExpGrup);
    Panel->addLayout(form);
    auto check = [&](const char* Name, uint16_t Id, const char* Default) {
        auto* c = Named(new QCheckBox(Text(Report, Id, Default), this), Name);
        Panel->addWidget(c);
        return c;
    };
    CabeceraGrupo = check("CabeceraGrupo", 40433, " Cabecera de Grupo");
    PieGrupo = check("PieGrupo", 40434, " Pie de Grupo");
    SaltPlana = check("SaltPlana", 40435, " Saltar de página antes de imprimir la cabecera de grupo");
    IniNumPlana = check("IniNumPlana", 40062, " Inicializar el número de página antes de imprimir un nuevo grupo");
    CheckRepetir = check("CheckRepetir", 40436, " Imprimir la cabecera de grupo cada vez que se inicia una página");
    Sustituir = check("Sustituir", 40437, " Substituir la cabecera de página por la cabecera del grupo");
    CheckPeu = check("CheckPeu", 40438, " Substituir el pie de página por el pie de grupo");
    ZQ7BotoINS = AddButton("ZQ7BotoINS", QStringLiteral("Insertar"));
    ZQ7BotoDEL = AddButton("ZQ7BotoDEL", QStringLiteral("Eliminar"));
    ZQ7BotoINS->setToolTip(Text(Report, 50097, "Añadir un grupo"));
    ZQ7BotoDEL->setToolTip(Text(Report, 50098, "Eliminar el grupo"));
    connect(ZQ7BotoINS, &QPushButton::clicked, this, [this] { AddGroup(); });
    connect(ZQ7BotoDEL, &QPushButton::clicked, this, [this] { RemoveGroup(); });
    // activated fires only for a choice by the user, not for setCurrentIndex in Refresh. The old
    // group must be stored by now: after Select, StoreShown would write into the newly chosen
    // record.
    connect(Grupo, &QComboBox::activated, this, [this](int Entry) {
        table_.Select(Entry);
        ShowSelected();
    });
    // Leaving a field stores the shown group.
    connect(EditExpGrup, &QLineEdit::editingFinished, this, [this] { StoreShown(); });
    for (QCheckBox* c : {CabeceraGrupo, PieGrupo, SaltPlana, IniNumPlana, CheckRepetir, Sustituir, CheckPeu})
        connect(c, &QCheckBox::toggled, this, [this] { StoreShown(); });
    table_.Fill();
    Refresh();
}

// The combo is disabled while there are no groups, so the base class then decides where the focus
// goes.
void TDiaGrup::BotoINIClick() {
    if (Grupo->isEnabled()) Grupo->setFocus(Qt::TabFocusReason);
    else TFPareDia::BotoINIClick();
}

void TDiaGrup::showEvent(QShowEvent* Event) {
    TFPareDia::showEvent(Event);
    if (shown_) return;
    // Set before the timer starts, so hiding and showing the dialog again does not add another
    // group. The zero delay lets this show event finish before AddGroup runs.
    shown_ = true;
    // A report without groups gets its first one at once.
    if (table_.List().empty()) QTimer::singleShot(0, this, [this] { AddGroup(); });
    else BAceptar->setFocus();
}

// Writes all eight fields at once, whichever widget changed. Record 0 means no group is selected,
// and then nothing is stored.
void TDiaGrup::StoreShown() {
    const int rec = table_.SelectedRecord();
    if (rec == 0) return;
    TCampsGrup& r = table_.Record(rec);
    r.GrupExpressio = FromQString(EditExpGrup->text());
    r.GrupCapcalera = CabeceraGrupo->isChecked();
    r.GrupPeu = PieGrupo->isChecked();
    r.GrupSaltAbans = SaltPlana->isChecked();
    r.GrupIniciPagina = IniNumPlana->isChecked();
    r.GrupRepetir = CheckRepetir->isChecked();
    r.GrupSubstCap = Sustituir->isChecked();
    r.GrupSubstPeu = CheckPeu->isChecked();
}

void TDiaGrup::ShowSelected() {
    const int rec = table_.SelectedRecord();
    // A copy, with a default record standing in when nothing is selected; the flags below are then
    // forced off through any.
    const TCampsGrup r = rec ? table_.Record(rec) : TCampsGrup{};
    const bool any = rec != 0;
    // Showing a record must not store the half-shown one.
    const QSignalBlocker b0(EditExpGrup);
    // The blockers live until the function returns. Without them, moving from a group with header
    // and footer to one with neither would uncheck CabeceraGrupo first, and StoreShown would save
    // the new record with PieGrupo still checked.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QCheckBox* c : {CabeceraGrupo, PieGrupo, SaltPlana, IniNumPlana, CheckRepetir, Sustituir, CheckPeu})
        blockers.push_back(std::make_unique<QSignalBlocker>(c));
    EditExpGrup->setText(ToQString(r.GrupExpressio));
    CabeceraGrupo->setChecked(any && r.GrupCapcalera);
    PieGrupo->setChecked(any && r.GrupPeu);
    SaltPlana->setChecked(any && r.GrupSaltAbans);
    IniNumPlana->setChecked(any && r.GrupIniciPagina);
    CheckRepetir->setChecked(any && r.GrupRepetir);
    Sustituir->setChecked(any && r.GrupSubstCap);
    CheckPeu->setChecked(any && r.GrupSubstPeu);
    for (QWidget* w : std::initializer_list<QWidget*>{Grupo, EditExpGrup, CabeceraGrupo, PieGrupo, SaltPlana,
                                                      IniNumPlana, CheckRepetir, Sustituir, CheckPeu})
        w->setEnabled(table_.GroupsLeft());
    ZQ7BotoDEL->setEnabled(table_.GroupsLeft());
}

// Rebuilds the combo in the order of table_.List(), so that an entry's index is the number
// table_.Select takes and table_.Selected returns.
void TDiaGrup::Refresh() {
    const QSignalBlocker b(Grupo);
    Grupo->clear();
    for (const std::string& n : table_.List()) Grupo->addItem(ToQString(n));
    Grupo->setCurrentIndex(table_.Selected());
    ShowSelected();
}

// Stores first because Refresh reloads the fields from the table and would drop unsaved edits.
// When Try reports failure, the list and fields stay as they are.
void TDiaGrup::AddGroup() {
    StoreShown();
    if (!Try([this] { table_.AddGroup(); })) return;
    Refresh();
    EditExpGrup->setFocus();
}

void TDiaGrup::RemoveGroup() {
    StoreShown();
    if (!Try([this] { table_.RemoveSelected(); })) return;
    Refresh();
    BAceptar->setFocus();
}

void TDiaGrup::Apply() {
    StoreShown();
    table_.Apply();
    Refresh();
}

// With no groups left there is nothing to check and the dialog is accepted. Otherwise only the
// shown group's expression is evaluated: a wrong one warns and keeps the dialog open, a blank one
// is settled by the group's header section.
void TDiaGrup::Accept() {
    StoreShown();
    TInforme& report = table_.Report();
    if (!table_.GroupsLeft()) return TFPareDia::Accept();
    const std::string expression = FromQString(EditExpGrup->text());
    if (!Trim(expression).empty()) {
        if (!ExpressionEvaluates(report, expression)) {
            // These fallbacks are single-byte text (\xF3 is ó in Latin-1) and go through
            // ToQString, unlike the UTF-8 defaults of Text.
            std::string caption = DllText(report.FitxerIdioma(), 40002), message = DllText(report.FitxerIdioma(), 40445);
            if (Trim(caption).empty()) caption = "Atenci\xF3n";
            if (Trim(message).empty()) message = "La expresi\xF3n no es correcta";
            QMessageBox::warning(this, ToQString(caption), ToQString(message + ": " + expression));
            EditExpGrup->setFocus();
            return;
        }
        return TFPareDia::Accept();
    }
    // A blank expression: kept open when the header already has one, else as Cancelar.
    const int rec = table_.SelectedRecord();
    // Group headers stand before the detail section, counted backwards: with Detall at 4, group 1
    // has its header at section 3 and group 2 at section 2.
    TPlanaDisseny* head = rec ? report.Section(report.Detall - table_.GroupOfRecord(rec)) : nullptr;
    if (head && head->Formula()->Count() > 0) {
        EditExpGrup->setFocus();
        return;
    }
    Cancel();
}

// The result of Try is ignored, so the dialog closes even when the table's Cancel fails.
// QDialog::reject makes exec return 0, which RunGroupDialog reports as false.
void TDiaGrup::Cancel() {
    Try([this] { table_.Cancel(); });
    QDialog::reject();
}

void TDiaGrup::keyPressEvent(QKeyEvent* Event) {
    // F3 in the expression: the field picker; its choice goes in at the caret.
    if (Event->key() == Qt::Key_F3 && EditExpGrup->hasFocus() && table_.Report().Evaluator()) {
        const std::string chosen = PickExpressionField(*table_.Report().Evaluator(), FromQString(EditExpGrup->text()),
                                                       true, this);
        // insert replaces any selected text. A blank choice leaves the expression untouched.
        if (!Trim(chosen).empty()) EditExpGrup->insert(ToQString(chosen));
        EditExpGrup->setFocus();
        return;
    }
    // Insert and Delete act on the groups, not inside the expression.
    if (!EditExpGrup->hasFocus()) {
        // The button's enabled state also governs the key; a key that is not handled here goes on
        // to the base class.
        if (Event->key() == Qt::Key_Insert && ZQ7BotoINS->isEnabled()) return AddGroup();
        if (Event->key() == Qt::Key_Delete && ZQ7BotoDEL->isEnabled()) return RemoveGroup();
    }
    TFPareDia::keyPressEvent(Event);
}

// Returns true only when exec gives 1, the value of QDialog::Accepted.
bool RunGroupDialog(TInforme& Report, QWidget* Parent) {
    TDiaGrup d(Report, Parent);
    return d.exec() == 1;
}
