// listing/ZQ7EXPDL.cpp: the export file dialog with its page-interval strip,
// the correspondence page-interval dialog, and opening a document with the
// desktop's program.
#include "listing/windows/ZQ7EXPDL.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "listing/CINFORME.h"
#include "platform/ui/windows/HelpKey.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/QtText.h"

namespace {

// The strip's own words follow the system's language, not the program's.
bool SystemIsCatalan() { return QLocale::system().language() == QLocale::Catalan; }

// Four characters at most, so 9999 is the highest page that can be typed.
QLineEdit* PageEdit(QWidget* Parent, const char* Name) {
    auto* e = new QLineEdit(Parent);
    e->setObjectName(Name);
    e->setFixedSize(32 + 8, 21);
    e->setMaxLength(4);
    // Only digits get in; every other character is dropped.
    e->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), e));
    return e;
}

int EditValue(const QLineEdit* E) { return ValInt(FromQString(E->text())); }

}  // namespace

// ---------------------------------------------------------------------------
// TZQ7ExportDialog

TZQ7ExportDialog::TZQ7ExportDialog(QWidget* Owner) : QFileDialog(Owner) {
    setObjectName("ZQ7ExportDialog");
    // Qt's own dialog is needed: the strip is added to its layout below and TypedFile looks up its
    // name box, neither of which a native dialog offers.
    setOption(QFileDialog::DontUseNativeDialog, true);
    // The caller asks before replacing a file (its own message).
    setOption(QFileDialog::DontConfirmOverwrite, true);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    const bool ca = SystemIsCatalan();
    Strip = new QWidget(this);
    Strip->setObjectName("Strip");
    auto* h = new QHBoxLayout(Strip);
    h->setContentsMargins(0, 0, 0, 0);
    LIntervalo = new QLabel(ca ? "Interval:" : "Intervalo:", Strip);
    Todo = new QRadioButton("Todo", Strip);
    Todo->setObjectName("Todo");
    Paginas = new QRadioButton(ca ? QString::fromUtf8("Pàgines") : QString::fromUtf8("Páginas"), Strip);
    Paginas->setObjectName("Paginas");
    LDe = new QLabel("de", Strip);
    PagIniEdit = PageEdit(Strip, "PagIni");
    LA = new QLabel("a", Strip);
    PagFinEdit = PageEdit(Strip, "PagFin");
    h->addWidget(LIntervalo);
    h->addWidget(Todo);
    h->addWidget(Paginas);
    h->addStretch(1);
    h->addWidget(LDe);
    h->addWidget(PagIniEdit);
    h->addWidget(LA);
    h->addWidget(PagFinEdit);
    // Rows count from 0, so rowCount() is the first free row; the strip takes it across all
    // columns.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(Strip, grid->rowCount(), 0, 1, grid->columnCount());
    else if (layout())
        layout()->addWidget(Strip);
    // The interval boxes and their labels work only while the strip is enabled and Paginas is
    // checked. A switch between the buttons toggles both and runs this twice; the last run sets
    // the final state.
    auto follow = [this] {
        const bool on = Strip->isEnabled() && Paginas->isChecked();
        for (QWidget* w : {static_cast<QWidget*>(LDe), static_cast<QWidget*>(PagIniEdit), static_cast<QWidget*>(LA),
                           static_cast<QWidget*>(PagFinEdit)})
            w->setEnabled(on);
    };
    QObject::connect(Todo, &QRadioButton::toggled, this, follow);
    QObject::connect(Paginas, &QRadioButton::toggled, this, follow);
    // Qt sends filterSelected for a choice by the user, not for selectNameFilter, which is why
    // DoShow calls DoTypeChange itself.
    QObject::connect(this, &QFileDialog::filterSelected, this, [this](const QString&) { DoTypeChange(); });
}

// Splits at the bars and joins the parts in pairs: PDF|*.pdf|Texto|*.txt becomes the two filters
// PDF (*.pdf) and Texto (*.txt). A last part without a partner is dropped, so an empty string
// gives no filters.
void TZQ7ExportDialog::SetFilter(const std::string& Filter) {
    QStringList filters;
    patterns_.clear();
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= Filter.size(); ++i)
        if (i == Filter.size() || Filter[i] == '|') {
            parts.push_back(Filter.substr(start, i - start));
            start = i + 1;
        }
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string d = parts[i];
        // Qt reads the patterns from the parentheses of the description.
        if (d.find('(') == std::string::npos) d += " (" + parts[i + 1] + ")";
        filters << ToQString(d);
        patterns_.push_back(parts[i + 1]);
    }
    setNameFilters(filters);
}

// Execute calls this after it has selected the filter, since DoTypeChange reads the selected one
// to decide on the strip.
void TZQ7ExportDialog::DoShow() {
    Strip->setEnabled(MostrarSeleccio);
    if (SeleccioIndex == 1) Paginas->setChecked(true);
    else Todo->setChecked(true);
    PagIniEdit->setText(QString::number(PagIni));
    // With all pages chosen, a PagFin equal to MaxPag shows as 1: 3 of 3 gives 1, while 2 of 3
    // stays 2. A chosen interval shows its own PagFin.
    PagFinEdit->setText(SeleccioIndex != 1 && PagFin == MaxPag ? QString("1") : QString::number(PagFin));
    DoTypeChange();
}

void TZQ7ExportDialog::DoTypeChange() {
    // Counted from 1 to compare with FilterIndexPDF; indexOf gives -1 for a filter not in the
    // list, which makes 0.
    const int index = static_cast<int>(nameFilters().indexOf(selectedNameFilter())) + 1;
    Strip->setEnabled(MostrarSeleccio && index == FilterIndexPDF);
    // Enabling the strip toggles no radio button, so the boxes are set here as well as in the
    // constructor's lambda.
    const bool on = Strip->isEnabled() && Paginas->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(LDe), static_cast<QWidget*>(PagIniEdit), static_cast<QWidget*>(LA),
                       static_cast<QWidget*>(PagFinEdit)})
        w->setEnabled(on);
}

bool TZQ7ExportDialog::DoCanClose() const {
    // The interval counts only when it was chosen: with every page the boxes
    // may hold any pair (page 3 of 3 shows "3" to "1").
    if (!Paginas->isChecked()) return true;
    // With MaxPag 5, 2 to 4 passes, while 4 to 2 and 2 to 6 are refused.
    const int first = EditValue(PagIniEdit), last = EditValue(PagFinEdit);
    return first <= last && first <= MaxPag && last <= MaxPag;
}

// Execute calls this only after acceptance, so a cancelled dialog keeps the fields it was given.
// Without an interval the boxes are ignored and the range is 1 to MaxPag.
void TZQ7ExportDialog::DoClose() {
    if (Paginas->isChecked()) {
        SeleccioIndex = 1;
        PagIni = EditValue(PagIniEdit);
        PagFin = EditValue(PagFinEdit);
    } else {
        SeleccioIndex = 0;
        PagIni = 1;
        PagFin = MaxPag;
    }
}

QString TZQ7ExportDialog::TypedFile() const {
    // fileNameEdit is the object name Qt gives the dialog's name box.
    auto* edit = findChild<QLineEdit*>("fileNameEdit");
    const QString text = edit ? edit->text().trimmed() : QString();
    if (text.isEmpty()) return QString();
    // A relative name is joined to the dialog's folder, so carta.pdf in /tmp gives /tmp/carta.pdf;
    // an absolute one keeps its own folder.
    return QDir(directory()).absoluteFilePath(text);
}

// Three outcomes: blank names and folders go to Qt's handling, a refused interval or a missing
// folder leaves the dialog open, and anything else is stored in chosen_ and closes it.
void TZQ7ExportDialog::accept() {
    const QString typed = TypedFile();
    // A folder typed or chosen is entered, as the standard dialog does.
    if (typed.isEmpty() || QFileInfo(typed).isDir()) {
        QFileDialog::accept();
        return;
    }
    if (!DoCanClose()) {
        if (PagFinEdit->isEnabled()) PagFinEdit->setFocus();
        return;
    }
    // The folder must exist.
    if (!QFileInfo(typed).absoluteDir().exists()) return;
    // chosen_ is set before the dialog closes because Execute takes an empty one for a cancel.
    // QDialog::accept is called directly, past the file dialog's own checks on the name.
    chosen_ = typed;
    QDialog::accept();
}

bool TZQ7ExportDialog::Execute() {
    setWindowTitle(ToQString(Title));
    if (!InitialDir.empty()) setDirectory(ToQString(InitialDir));
    const QStringList filters = nameFilters();
    // An index outside 1 to the number of filters leaves the selection as it is.
    if (FilterIndex >= 1 && FilterIndex <= filters.size()) selectNameFilter(filters[FilterIndex - 1]);
    selectFile(ToQString(FileName));
    DoShow();
    chosen_.clear();
    if (exec() != QDialog::Accepted || chosen_.isEmpty()) return false;
    FileName = FromQString(QDir::toNativeSeparators(chosen_));
    FilterIndex = static_cast<int>(nameFilters().indexOf(selectedNameFilter())) + 1;
    DoClose();
    return true;
}

// ---------------------------------------------------------------------------
// TZQ7EXPDLF

TZQ7EXPDLF::TZQ7EXPDLF(QWidget* Owner) : QDialog(Owner) {
    setObjectName("ZQ7EXPDLF");
    setWindowTitle(" Correspondencia");
    setWindowIcon(QApplication::windowIcon());
    Titol = new QLabel(QString::fromUtf8("Envío por Correspondencia"), this);
    Titol->setObjectName("Titol");
    QFont tf = Titol->font();
    tf.setBold(true);
    Titol->setFont(tf);
    Titol->setStyleSheet("color: rgb(0, 117, 234);");
    auto* marc = new QGroupBox(" Intervalo", this);
    marc->setObjectName("Marc");
    marc->setStyleSheet("QGroupBox { color: rgb(0, 117, 234); }");
    // Both buttons have marc as parent, which makes Qt keep them exclusive; with separate parents
    // both could be checked at once.
    Todo = new QRadioButton("&Todo", marc);
    Todo->setObjectName("Todo");
    Paginas = new QRadioButton(QString::fromUtf8("Pá&ginas"), marc);
    Paginas->setObjectName("Paginas");
    PanellPagines = new QWidget(marc);
    PanellPagines->setObjectName("PanellPagines");
    LPaginaInicial = new QLabel("&de", PanellPagines);
    PaginaInicial = new QLineEdit("1", PanellPagines);
    PaginaInicial->setObjectName("PaginaInicial");
    LPaginaInicial->setBuddy(PaginaInicial);
    LPaginaFinal = new QLabel("&a", PanellPagines);
    PaginaFinal = new QLineEdit("1", PanellPagines);
    PaginaFinal->setObjectName("PaginaFinal");
    LPaginaFinal->setBuddy(PaginaFinal);
    for (QLineEdit* e : {PaginaInicial, PaginaFinal}) e->setFixedWidth(60);
    auto* pp = new QHBoxLayout(PanellPagines);
    pp->setContentsMargins(0, 0, 0, 0);
    pp->addWidget(LPaginaInicial);
    pp->addWidget(PaginaInicial);
    pp->addWidget(LPaginaFinal);
    pp->addWidget(PaginaFinal);
    pp->addStretch(1);
    auto* mv = new QVBoxLayout(marc);
    mv->addWidget(Todo);
    auto* row = new QHBoxLayout;
    row->addWidget(Paginas);
    row->addWidget(PanellPagines, 1);
    mv->addLayout(row);
    Aceptar = new QPushButton("Aceptar", this);
    Aceptar->setObjectName("Aceptar");
    Aceptar->setDefault(true);
    Cancelar = new QPushButton("Cancelar", this);
    Cancelar->setObjectName("Cancelar");
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Aceptar);
    buttons->addWidget(Cancelar);
    auto* v = new QVBoxLayout(this);
    v->addWidget(Titol);
    v->addWidget(marc);
    v->addLayout(buttons);
    QObject::connect(Todo, &QRadioButton::toggled, this, [this](bool) { IntervaloClick(); });
    QObject::connect(Aceptar, &QPushButton::clicked, this, [this] { AceptarClick(); });
    QObject::connect(Cancelar, &QPushButton::clicked, this, [this] { CancelarClick(); });
    SetItemIndex(0);
}

int TZQ7EXPDLF::ItemIndex() const { return Paginas->isChecked() ? 1 : Todo->isChecked() ? 0 : -1; }

void TZQ7EXPDLF::SetItemIndex(int Index) {
    (Index == 1 ? Paginas : Todo)->setChecked(true);
    // setChecked sends no signal when the button is checked already, so the boxes are brought up
    // to date by hand.
    IntervaloClick();
}

void TZQ7EXPDLF::IntervaloClick() {
    const bool pages = ItemIndex() == 1;
    for (QWidget* w : {static_cast<QWidget*>(PanellPagines), static_cast<QWidget*>(LPaginaInicial),
                       static_cast<QWidget*>(LPaginaFinal), static_cast<QWidget*>(PaginaInicial),
                       static_cast<QWidget*>(PaginaFinal)})
        w->setEnabled(pages);
    // Only a dialog on screen moves the focus; SetItemIndex also comes here before it is shown.
    if (pages && isVisible()) PaginaInicial->setFocus();
}

// The first failing check names the box to correct. With MaxPage 10, 5 to 3 points at the final
// page, 12 to 15 at the initial one and 8 to 12 at the final one; the dialog stays open.
void TZQ7EXPDLF::AceptarClick() {
    const int first = EditValue(PaginaInicial), last = EditValue(PaginaFinal);
    QLineEdit* wrong = nullptr;
    if (last < first) wrong = PaginaFinal;
    else if (first > MaxPage) wrong = PaginaInicial;
    else if (last > MaxPage) wrong = PaginaFinal;
    if (wrong) {
        if (wrong->isEnabled()) wrong->setFocus();
        return;
    }
    accept();
}

void TZQ7EXPDLF::CancelarClick() { reject(); }

void TZQ7EXPDLF::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    if (!PlaceOverActive) return;
    // Puts the dialog's centre on that of the active window: with that centre at 500, 400 and a
    // dialog of 300 by 200, whose own centre is 149, 99, the corner goes to 351, 301. The dialog
    // itself may be the active window, and then it is not moved.
    if (QWidget* over = QApplication::activeWindow(); over && over != this)
        move(over->frameGeometry().center() - rect().center());
}

void TZQ7EXPDLF::keyPressEvent(QKeyEvent* Event) {
    // Shift+F1 counts as F1; with Ctrl or Alt the key goes to QDialog. The key is taken even when
    // there is no help to show.
    if (Event->key() == Qt::Key_F1 && !(Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        if (HelpContext != 0 && DialogHelpHook) DialogHelpHook(HelpContext);
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// ---------------------------------------------------------------------------
// Opening a document

bool ShellOpenDocument(const std::string& Folder, const std::string& FileName, bool Report) {
    if (Trim(Folder).empty() || Trim(FileName).empty()) return false;
    const QFileInfo file(ToQString(MapPath(IncludeTrailingPathDelimiter(Folder) + FileName)));
    if (!file.isFile() || file.size() == 0) return false;
    // The absolute path is one argument of the opener: no shell reads it and
    // it cannot pass for an option.
    const bool started =
        QProcess::startDetached("xdg-open", {file.absoluteFilePath()}, file.absolutePath());
    // started tells only whether xdg-open could be launched; what it then does with the file is
    // not known here.
    if (!started && Report) {
        const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
        std::string text = lang ? lang->Text(597) : std::string();
        // The text's first %s becomes the extension, so carta.pdf shows .pdf.
        const size_t at = text.find("%s");
        if (at != std::string::npos) text.replace(at, 2, ExtractFileExt(FileName));
        ShowMessageBox(text, dkWarning, dbOK, 0, lang ? lang->Text(170) : std::string());
    }
    return started;
}

// ---------------------------------------------------------------------------
// The listing run's hooks

bool RunListingExportDialog(TListingExportChoice& Choice) {
    // The fields DoShow and DoCanClose read are filled before Execute, and Choice changes only
    // after acceptance, so a cancel leaves the caller's values whole.
    TZQ7ExportDialog d(QApplication::activeWindow());
    d.SetFilter(Choice.Filter);
    d.FilterIndex = Choice.FilterIndex;
    d.FileName = Choice.FileName;
    d.InitialDir = Choice.InitialDir;
    d.Title = Choice.Title;
    d.MostrarSeleccio = Choice.ShowPageRange;
    d.FilterIndexPDF = Choice.PdfFilterIndex;
    d.SeleccioIndex = Choice.PageRangeSelected ? 1 : 0;
    d.PagIni = Choice.FromPage;
    d.PagFin = Choice.ToPage;
    d.MaxPag = Choice.MaxPage;
    if (!d.Execute()) return false;
    Choice.FileName = d.FileName;
    Choice.FilterIndex = d.FilterIndex;
    Choice.PageRangeSelected = d.SeleccioIndex == 1;
    Choice.FromPage = d.PagIni;
    Choice.ToPage = d.PagFin;
    return true;
}

bool RunListingMergeRangeDialog(TListingMergeRange& Range) {
    TZQ7EXPDLF d(QApplication::activeWindow());
    d.PlaceOverActive = true;
    d.MaxPage = Range.PageCount;
    d.HelpContext = Range.HelpContext;
    d.SetItemIndex(Range.Pages ? 1 : 0);
    // The pages travel as text both ways. On acceptance the boxes are copied back whichever button
    // is chosen, so Pages tells whether they count.
    d.PaginaInicial->setText(ToQString(Range.FromPage));
    d.PaginaFinal->setText(ToQString(Range.ToPage));
    if (d.exec() != QDialog::Accepted) return false;
    Range.Pages = d.ItemIndex() == 1;
    Range.FromPage = FromQString(d.PaginaInicial->text());
    Range.ToPage = FromQString(d.PaginaFinal->text());
    return true;
}
