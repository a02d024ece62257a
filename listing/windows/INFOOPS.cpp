// listing/windows/INFOOPS.cpp
#include "listing/windows/INFOOPS.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPageSize>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>

#include "core/Stdutils.h"
#include "core/ZQ7VGLOB.h"
#include "listing/CINFORME.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"

namespace {
QString Text(TInforme& R, uint16_t Id, const char* Default) {
    // The text comes from the report's own language file; one that is missing or only blanks gives
    // way to the default, which is read as UTF-8.
    const std::string t = DllText(R.FitxerIdioma(), Id);
    return Trim(t).empty() ? QString::fromUtf8(Default) : ToQString(t);
}
}  // namespace

// Collects the user's printer defaults in the form the page setup needs. It reads ZQ7GLOB, which
// must exist by then.
TPrinterSetup UserPrinterSetup() {
    TPrinterSetup p;
    const TZQ1ConfiguracioImpressora& c = ZQ7GLOB->PrinterConfiguration;
    // Configured values 0 and 1 both give 1, anything else gives 2.
    p.Orientation = c.Orientation == 0 || c.Orientation == 1 ? 1 : 2;
    p.Copies = c.Copies > 0 ? c.Copies : 1;
    // The configured printer as the system knows it, else the default one.
    QPrinterInfo info;
    // The settings' printer name is tried first and the device name only if that one is blank or
    // unknown to the system, because a printer once found stops further lookups.
    for (const std::string& name : {c.Settings.PrinterName, c.DeviceName})
        if (!Trim(name).empty() && info.isNull()) info = QPrinterInfo::printerInfo(ToQString(Trim(name)));
    if (info.isNull()) info = QPrinterInfo::defaultPrinter();
    // A machine with no printer at all still gets "A4", without a name in brackets; otherwise the
    // text reads like "A4 (printer name)".
    p.PaperText = info.isNull() ? "A4" : FromQString(info.defaultPageSize().name());
    if (!info.isNull()) p.PaperText += " (" + FromQString(info.printerName()) + ")";
    return p;
}

// Builds all the controls, fills them from the report and only then connects them. The rules of
// the form live in functions on TPageSetupForm; the dialog just carries values between those and
// its widgets.
TDiaOps::TDiaOps(TInforme& Report, const TPrinterSetup& Printer, QWidget* Parent)
    : TFPareDia(QString::fromUtf8("Definir Página"), Parent), report_(Report), printer_(Printer) {
    setObjectName("DiaOps");
    Titol->setText(Text(Report, 40310, "Definir Página"));
    auto* g = new QGridLayout;
    int row = 0;
    g->addWidget(new QLabel(Text(Report, 40311, "Tamaño"), this), row, 0);
    ForzarPapel = Named(new QCheckBox(Text(Report, 40312, " Forzar"), this), "ForzarPapel");
    g->addWidget(ForzarPapel, row, 1);
    ComboPapel = Named(new QComboBox(this), "ComboPapel");
    const char* papers[] = {"Tamaño propio", "A4", "Papel continuo 12\"", "Papel continuo 11\"", "Papel continuo 9\"",
                            "Papel continuo 8\"", "Papel continuo 4\"", "Papel continuo 3\""};
    // The position in this list is the form's PaperPosition, so the order is fixed. The short list
    // takes texts 40313 to 40320; the extended one takes 40313 for position 0 and 40321 to 40388
    // for positions 1 to 68.
    if (DesignerKind == 0) {
        for (int i = 0; i < 8; ++i) ComboPapel->addItem(Text(Report, static_cast<uint16_t>(40313 + i), papers[i]));
    } else {
        // The extended designer: every paper code at its own position.
        ComboPapel->addItem(Text(Report, 40313, papers[0]));
        for (int i = 1; i <= 68; ++i) {
            // The fallback text carries the position, for example "Papel 9" when text 40329 is
            // blank. The string is kept in a variable so its characters outlive the call that uses
            // them.
            const std::string own = "Papel " + std::to_string(i);
            ComboPapel->addItem(Text(Report, static_cast<uint16_t>(40320 + i), own.c_str()));
        }
    }
    // Shows the printer's paper when none is forced; Show makes either this label or the combo
    // visible, never both.
    DPapelNoForzado = Named(new QLabel(ToQString(Printer.PaperText), this), "DPapelNoForzado");
    g->addWidget(ComboPapel, row, 2);
    g->addWidget(DPapelNoForzado, ++row, 2);
    // The edits limit only the number of characters, not their kind, so the form receives whatever
    // was typed.
    auto edit = [&](const char* Name, int Max) {
        auto* e = Named(new QLineEdit(this), Name);
        e->setMaxLength(Max);
        e->setFixedWidth(70);
        return e;
    };
    EAlto = edit("EAlto", 7);
    EAncho = edit("EAncho", 7);
    // The row advances in the label's statement, and the edit after it reuses the same row.
    g->addWidget(new QLabel(Text(Report, 40037, "Altura") + QStringLiteral(" (mm)"), this), ++row, 1);
    g->addWidget(EAlto, row, 2);
    g->addWidget(new QLabel(Text(Report, 40038, "Anchura") + QStringLiteral(" (mm)"), this), ++row, 1);
    g->addWidget(EAncho, row, 2);
    Panel->addLayout(g);
    auto* marc = Named(new QGroupBox(Text(Report, 40400, "Márgenes") + QStringLiteral(" (mm)"), this), "MarcMarges");
    auto* m = new QGridLayout(marc);
    EMargenIz = edit("EMargenIz", 3);
    EMargenDe = edit("EMargenDe", 3);
    EMargenSup = edit("EMargenSup", 3);
    EMargenInf = edit("EMargenInf", 3);
    m->addWidget(new QLabel(Text(Report, 40401, "Izquierdo"), marc), 0, 0);
    m->addWidget(EMargenIz, 0, 1);
    m->addWidget(new QLabel(Text(Report, 40402, "Derecho"), marc), 0, 2);
    m->addWidget(EMargenDe, 0, 3);
    m->addWidget(new QLabel(Text(Report, 40403, "Superior"), marc), 1, 0);
    m->addWidget(EMargenSup, 1, 1);
    m->addWidget(new QLabel(Text(Report, 40404, "Inferior"), marc), 1, 2);
    m->addWidget(EMargenInf, 1, 3);
    Panel->addWidget(marc);
    auto* o = new QGridLayout;
    o->addWidget(new QLabel(Text(Report, 40405, "Orientación"), this), 0, 0);
    ForzarOrientacion = Named(new QCheckBox(Text(Report, 40406, " Forzar"), this), "ForzarOrientacion");
    o->addWidget(ForzarOrientacion, 0, 1);
    // Both radio buttons have the dialog as parent, which makes them exclude each other: checking
    // one unchecks the other, and Show relies on that.
    Vertical = Named(new QRadioButton(Text(Report, 40407, "Vertical"), this), "Vertical");
    Horizontal = Named(new QRadioButton(Text(Report, 40408, "Horizontal"), this), "Horizontal");
    o->addWidget(Vertical, 0, 2);
    o->addWidget(Horizontal, 0, 3);
    o->addWidget(new QLabel(Text(Report, 40416, "Impresora"), this), 1, 0);
    ForzarImpresora = Named(new QCheckBox(Text(Report, 40417, " Forzar"), this), "ForzarImpresora");
    o->addWidget(ForzarImpresora, 1, 1);
    o->addWidget(new QLabel(Text(Report, 40409, "Número de Copias Predefinidas"), this), 1, 2);
    ECopias = edit("ECopias", 2);
    o->addWidget(ECopias, 1, 3);
    Panel->addLayout(o);
    ValoresIniciales = AddButton("ValoresIniciales", Text(Report, 40046, "Valores Iniciales").replace('#', ' '));
    // All widgets must exist by now, since Show writes to each of them.
    form_ = FillPageSetup(Report, Printer);
    Show(form_);
    // Each change goes through the form's rules and is shown again.
    auto change = [this](const std::function<void(TPageSetupForm&)>& Step, QWidget* Focus) {
        // The form is read back from the widgets first, so text typed since the last Show survives
        // the redraw.
        TPageSetupForm f = Form();
        Step(f);
        Show(f);
        // The test comes after Show, because the step itself may have enabled or disabled the
        // target.
        if (Focus && Focus->isEnabled()) Focus->setFocus();
    };
    // The connections use activated and clicked, which Show's own setCurrentIndex and setChecked
    // do not emit, so a redraw cannot start another change. The helper is captured by value
    // because it is local to the constructor. Position 0, the custom size, sends the focus to the
    // height.
    connect(ComboPapel, &QComboBox::activated, this,
            [change, this](int i) { change([i](TPageSetupForm& f) { ChoosePaperPosition(f, i); }, i == 0 ? EAlto : nullptr); });
    connect(ForzarPapel, &QCheckBox::clicked, this,
            [change, this](bool on) { change([on](TPageSetupForm& f) { ForcePaper(f, on); }, on ? ComboPapel : nullptr); });
    connect(ForzarOrientacion, &QCheckBox::clicked, this, [change, this](bool on) {
        // The printer's values go along so that the rule has them at hand when forcing is
        // switched.
        change([on, this](TPageSetupForm& f) { ForceOrientation(f, on, printer_); }, on ? Vertical : nullptr);
    });
    connect(ForzarImpresora, &QCheckBox::clicked, this, [change, this](bool on) {
        change([on, this](TPageSetupForm& f) { ForceCopies(f, on, printer_); }, on ? ECopias : nullptr);
    });
    // Starts from the current form like the other changes, but leaves the focus where it is.
    connect(ValoresIniciales, &QPushButton::clicked, this,
            [change, this] { change([this](TPageSetupForm& f) { InitialPageValues(f, printer_); }, nullptr); });
}

// Writes a whole form to the widgets and keeps it in form_. Every enabled state comes from the
// form's flags, so the rules are not repeated here.
void TDiaOps::Show(const TPageSetupForm& F) {
    form_ = F;
    ForzarPapel->setChecked(F.ForzarPapel);
    ComboPapel->setCurrentIndex(F.PaperPosition);
    ComboPapel->setEnabled(F.ListEnabled);
    ComboPapel->setVisible(F.ForzarPapel);
    DPapelNoForzado->setVisible(!F.ForzarPapel);
    EAlto->setText(ToQString(F.EAlto));
    EAncho->setText(ToQString(F.EAncho));
    EAlto->setEnabled(F.SizeEnabled);
    EAncho->setEnabled(F.SizeEnabled);
    EMargenIz->setText(ToQString(F.EMargenIz));
    EMargenDe->setText(ToQString(F.EMargenDe));
    EMargenSup->setText(ToQString(F.EMargenSup));
    EMargenInf->setText(ToQString(F.EMargenInf));
    ForzarOrientacion->setChecked(F.ForzarOrientacion);
    (F.RadioOrientacion == 1 ? Horizontal : Vertical)->setChecked(true);
    Vertical->setEnabled(F.RadioEnabled);
    Horizontal->setEnabled(F.RadioEnabled);
    ForzarImpresora->setChecked(F.ForzarImpresora);
    ECopias->setText(ToQString(F.ECopias));
    ECopias->setEnabled(F.CopiesEnabled);
}

// Starts from the last form shown, because flags such as ListEnabled and SizeEnabled are not read
// from any widget, then overwrites what the user can change. Texts are copied unchecked.
TPageSetupForm TDiaOps::Form() const {
    TPageSetupForm f = form_;
    f.ForzarPapel = ForzarPapel->isChecked();
    f.PaperPosition = ComboPapel->currentIndex();
    f.EAlto = FromQString(EAlto->text());
    f.EAncho = FromQString(EAncho->text());
    f.EMargenIz = FromQString(EMargenIz->text());
    f.EMargenDe = FromQString(EMargenDe->text());
    f.EMargenSup = FromQString(EMargenSup->text());
    f.EMargenInf = FromQString(EMargenInf->text());
    f.ForzarOrientacion = ForzarOrientacion->isChecked();
    // Horizontal is 1 and vertical 0, the same coding Show uses to choose the button.
    f.RadioOrientacion = Horizontal->isChecked() ? 1 : 0;
    f.ForzarImpresora = ForzarImpresora->isChecked();
    f.ECopias = FromQString(ECopias->text());
    return f;
}

// After writing to the report the form is filled from it again, so the dialog shows the values the
// report now holds rather than the text as typed.
void TDiaOps::Apply() {
    ApplyPageSetup(report_, Form());
    Show(FillPageSetup(report_, printer_));
}

// Returns true only when the dialog was accepted. The printer defaults are read anew for each run.
bool RunPageSetup(TInforme& Report, QWidget* Parent) {
    TDiaOps d(Report, UserPrinterSetup(), Parent);
    d.BAceptar->setFocus();
    return d.exec() == 1;
}
