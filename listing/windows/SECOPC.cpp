// listing/windows/SECOPC.cpp
#include "listing/windows/SECOPC.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/Stdutils.h"
#include "expr/Avaluador.h"
#include "listing/CINFORME.h"
#include "listing/PLANAD.h"
#include "listing/windows/FLLCAMPS.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"

namespace {
// Shows and edits the bands of a report in two dialogs, one switching bands on and off, the other
// setting the properties of a single section. Both fill a plain structure from the report when
// built, copy it into widgets, and hand the edited values back in Apply. The first opens the
// second for the band whose switch has the focus, creating the band beforehand if the report lacks
// it. Captions come from the report's language file, with a built-in text where that one is blank.
QString Text(TInforme& R, uint16_t Id, const char* Default) {
    const std::string t = DllText(R.FitxerIdioma(), Id);
    return Trim(t).empty() ? QString::fromUtf8(Default) : ToQString(t);
}
}  // namespace

TFSecOpc::TFSecOpc(TInforme& Report, QWidget* Parent)
    : TFPareDia(QString::fromUtf8("Propiedades de las Bandas del Listado"), Parent), report_(Report) {
    setObjectName("FSecOpc");
    Titol->setText(Text(Report, 44000, "Propiedades de las Bandas del Listado"));
    // Makes a switch as a child of the dialog itself; the focus handler below relies on that
    // parent to know its own boxes.
    auto check = [&](const char* Name, uint16_t Id, const char* Default) {
        auto* c = Named(new QCheckBox(Text(Report, Id, Default), this), Name);
        Panel->addWidget(c);
        return c;
    };
    C1PAG = check("C1PAG", 44001, " Membrete");
    CPINF = check("CPINF", 44002, " Cabecera de Informe");
    CPINF->setVisible(false);   // it only carries the report header's state
    CPPag = check("CPPag", 44003, " Cabecera de Página");
    Detalle = check("Detalle", 44005, " Línia de Detalle");
    auto* row = new QHBoxLayout;
    RegistrosLinia = Named(new QLineEdit(this), "RegistrosLinia");
    RegistrosLinia->setMaxLength(2);
    // Together with the length limit this admits at most two digits, 0 to 99.
    RegistrosLinia->setValidator(new QIntValidator(0, 99, RegistrosLinia));
    RegistrosLinia->setFixedWidth(40);
    row->addSpacing(24);
    row->addWidget(RegistrosLinia);
    row->addWidget(Named(new QLabel(Text(Report, 40412, "Registros por Línia"), this), "LRegistros"));
    row->addStretch();
    Panel->addLayout(row);
    PPag = check("PPag", 44008, " Pié de Página");
    PInf = check("PInf", 44007, " Pie de Informe");
    InfCompl = AddButton("InfCompl", Text(Report, 40031, "Propiedades"));
    const TSectionSwitches s = ReadSectionSwitches(Report);
    // Keeps which bands the report had on opening. Apply passes it along with the shown state, and
    // BandProperties uses it to tell a new band from an existing one.
    present_ = s;
    C1PAG->setChecked(s.Letterhead);
    CPINF->setChecked(s.ReportHeader);
    CPPag->setChecked(s.PageHeader);
    Detalle->setChecked(s.Detail);
    PPag->setChecked(s.PageFooter);
    PInf->setChecked(s.ReportFooter);
    RegistrosLinia->setText(ToQString(s.RecordsPerLine));
    InfCompl->setEnabled(false);
    // The band properties work on the band switch last focused (not the letterhead).
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* Now) {
        // Clicking the button moves the focus onto it; without this exit the band it should work
        // on would be forgotten first.
        if (Now == InfCompl) return;
        auto* c = qobject_cast<QCheckBox*>(Now);
        // The signal covers the whole application, so the parent test keeps out check boxes of
        // other dialogs.
        focused_ = (c && c != C1PAG && c->parent() == this) ? c : nullptr;
        InfCompl->setEnabled(focused_ && focused_->isChecked());
    });
    for (QCheckBox* c : {CPPag, Detalle, PPag, PInf})
        connect(c, &QCheckBox::toggled, this, [this, c](bool On) {
            // Toggling a switch does not move the focus, so the button has to follow the focused
            // switch here as well.
            if (c == focused_) InfCompl->setEnabled(On);
        });
    connect(InfCompl, &QPushButton::clicked, this, [this] { Try([this] { BandProperties(); }); });
}

TSectionSwitches TFSecOpc::Shown() const {
    TSectionSwitches s;
    s.Letterhead = C1PAG->isChecked();
    // The box is hidden, so this returns the state read on opening.
    s.ReportHeader = CPINF->isChecked();
    s.PageHeader = CPPag->isChecked();
    s.Detail = Detalle->isChecked();
    s.PageFooter = PPag->isChecked();
    s.ReportFooter = PInf->isChecked();
    s.RecordsPerLine = FromQString(RegistrosLinia->text());
    return s;
}

void TFSecOpc::Apply() { ApplySectionSwitches(report_, Shown(), present_); }

void TFSecOpc::BandProperties() {
    TInforme& r = report_;
    int index = -1;
    bool isNew = false;
    // Finds the index of a band that belongs to a switched pair. On tells whether the report has
    // the pair; Index is a member pointer so that the value is read at the end, after Set may have
    // changed it.
    auto pair = [&](bool On, void (TInforme::*Set)(bool), int TInforme::*Index, bool Present) {
        if (!On) {
            (r.*Set)(true);
            TPlanaDisseny* s = r.Section(r.*Index);
            // The band starts with no size and the report is arranged again, so the band takes up
            // no room until its properties are given.
            s->SetTwipsBounds(0, 0, 0, 0);
            r.ArrangeForDesign();
            isNew = true;
        } else {
            // The page header and footer share one switch in the report, so the pair can be on
            // while one of the two was not present. With only the header present, the footer's
            // properties still count as new.
            isNew = !Present;
        }
        index = r.*Index;
    };
    if (focused_ == PInf) pair(r.CapiPeuInforme(), &TInforme::SetCapiPeuInforme, &TInforme::PeuInforme, present_.ReportFooter);
    else if (focused_ == PPag) pair(r.CapiPeuPlana(), &TInforme::SetCapiPeuPlana, &TInforme::PeuPlana, present_.PageFooter);
    else if (focused_ == CPPag) pair(r.CapiPeuPlana(), &TInforme::SetCapiPeuPlana, &TInforme::CapPlana, present_.PageHeader);
    else if (focused_ == Detalle) index = r.Detall;
    // No band has been chosen or the report has no such section, so there is nothing to open.
    if (index < 0) return BAceptar->setFocus();
    r.FitHeightToSections();
    TPlanaDisseny* s = r.Section(index);
    // isNew makes the section form propose a size instead of just showing the current one.
    const bool confirmed = RunSectionProperties(*s, isNew, this);
    if (isNew && confirmed) {
        if (focused_ == PInf) present_.ReportFooter = true;
        if (focused_ == PPag) present_.PageFooter = true;
        if (focused_ == CPPag) present_.PageHeader = true;
    }
    BAceptar->setFocus();
}

TFPropSeccio::TFPropSeccio(TPlanaDisseny& Section, bool ProposeNewSize, QWidget* Parent)
    : TFPareDia(QString::fromUtf8("Propiedades de la Sección"), Parent), section_(Section),
      form_(FillSectionForm(Section, ProposeNewSize)) {
    setObjectName("FPropSeccio");
    if (!Trim(form_.Title).empty()) Titol->setText(ToQString(Trim(form_.Title)));
    // The section must belong to a report, since the pointer is used without a test.
    TInforme& r = *Section.Report();
    auto* form = new QFormLayout;
    // Both sizes are edited as text and reach the form unparsed; ApplySectionForm receives them as
    // typed.
    auto mm = [&](const char* Name, const std::string& Value) {
        auto* e = Named(new QLineEdit(ToQString(Value), this), Name);
        e->setMaxLength(8);
        e->setFixedWidth(90);
        return e;
    };
    EAltura = mm("EAltura", form_.Height);
    EAnchura = mm("EAnchura", form_.Width);
    form->addRow(Text(r, 40037, "Altura (mm)"), EAltura);
    form->addRow(Text(r, 40038, "Anchura (mm)"), EAnchura);
    Panel->addLayout(form);
    CheckSalt = Named(new QCheckBox(Text(r, 40061, " Salto de Página Después de Imprimir"), this), "CheckSalt");
    CheckIniNumPlana = Named(
        new QCheckBox(Text(r, 40062, " Inicializar Número de Página Antes de Imprimir"), this), "CheckIniNumPlana");
    CheckSalt->setChecked(form_.Salt);
    CheckIniNumPlana->setChecked(form_.IniNumPlana);
    // A hidden box still holds its state, and Apply reads it back, so an option that does not fit
    // this section is returned unchanged.
    CheckSalt->setVisible(form_.SaltVisible);
    CheckIniNumPlana->setVisible(form_.IniNumPlanaVisible);
    Panel->addWidget(CheckSalt);
    Panel->addWidget(CheckIniNumPlana);
    auto* more = new QFormLayout;
    EditFondo = Named(new QLineEdit(ToQString(form_.Fondo), this), "EditFondo");
    ECondicion = Named(new QLineEdit(ToQString(form_.Condicion), this), "ECondicion");
    ECondicion->setMinimumWidth(360);
    // A disabled condition can be read but not edited, and Apply passes it on as it was.
    ECondicion->setEnabled(form_.ConditionEnabled);
    more->addRow(Text(r, 40063, "Imagen Fondo"), EditFondo);
    more->addRow(Text(r, 40045, "Listar cuando se cumpla la condición"), ECondicion);
    Panel->addLayout(more);
}

void TFPropSeccio::Apply() {
    form_.Height = FromQString(EAltura->text());
    form_.Width = FromQString(EAnchura->text());
    form_.Salt = CheckSalt->isChecked();
    form_.IniNumPlana = CheckIniNumPlana->isChecked();
    form_.Fondo = Trim(FromQString(EditFondo->text()));
    form_.Condicion = FromQString(ECondicion->text());
    try {
        ApplySectionForm(section_, form_);
    } catch (...) {
        // FocusField names the field at fault, 1 for the height and 2 for the width. The caret
        // goes there and the exception travels on to the caller.
        if (form_.FocusField == 1) EAltura->setFocus();
        if (form_.FocusField == 2) EAnchura->setFocus();
        throw;
    }
    // The fields show the sizes as the section now keeps them.
    const TSectionForm now = FillSectionForm(section_, false);
    // Only the sizes are taken over from the fresh form; the other fields keep what the user
    // entered.
    form_.Height = now.Height;
    form_.Width = now.Width;
    EAltura->setText(ToQString(now.Height));
    EAnchura->setText(ToQString(now.Width));
}

void TFPropSeccio::keyPressEvent(QKeyEvent* Event) {
    // F3 in the condition: the field picker; its choice goes in at the caret.
    TInforme* r = section_.Report();
    // Without an evaluator, or with the focus elsewhere, F3 goes to the base class like any other
    // key.
    if (Event->key() == Qt::Key_F3 && ECondicion->hasFocus() && r && r->Evaluator()) {
        const std::string chosen = PickExpressionField(*r->Evaluator(), FromQString(ECondicion->text()), true, this);
        // A blank choice leaves the condition alone. Otherwise insert also replaces any selected
        // text, as QLineEdit does.
        if (!Trim(chosen).empty()) ECondicion->insert(ToQString(chosen));
        ECondicion->setFocus();
        return;
    }
    TFPareDia::keyPressEvent(Event);
}

bool RunSectionOptions(TInforme& Report, QWidget* Parent) {
    TFSecOpc d(Report, Parent);
    return d.exec() == 1;
}

bool RunSectionProperties(TPlanaDisseny& Section, bool ProposeNewSize, QWidget* Parent) {
    // Without a parent the active window takes that part, so the dialog opens over the window in
    // use.
    TFPropSeccio d(Section, ProposeNewSize, Parent ? Parent : QApplication::activeWindow());
    return d.exec() == 1;
}
