// listing/windows/FInforme.cpp
#include "listing/windows/FInforme.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QToolBar>
#include <QTimer>
#include <QToolButton>

#include "core/Stdutils.h"
#include "core/ZQ7OENPR.h"
#include "platform/ui/Graphics.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "listing/ALINEA.h"
#include "listing/CINFORME.h"
#include "listing/ElementClipboard.h"
#include "listing/INFORME3.h"
#include "listing/PLANAD.h"
#include "listing/ListingDesign.h"
#include "listing/ListingFile.h"
#include "listing/NOUCONTR.h"
#include "listing/LlibreriaInformes.h"
#include "listing/ListingJobs.h"
#include "listing/Modi.h"
#include "listing/windows/DesignerDialogs.h"
#include "listing/windows/ListingDesignF.h"
#include "listing/windows/PREVIEW.h"
#include "listing/windows/SALVAINF.h"
#include "listing/PreviewPages.h"
#include "listing/Runcanv.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"
#include "xbase/CB4Tables.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// The system colour of the workspace behind documents.
constexpr TColor kAppWorkSpace = 0x8000000C;

void ReportError(QWidget* Parent, const std::string& Message) {
    QMessageBox::warning(Parent, QStringLiteral("Error"), ToQString(Message));
}

// A designer opened while a modal window is up (a request's wait window
// under its preview) would take no click nor key: it is modal over them
// too, and the wait window goes out of the way until it closes.
void ShowOverModalWindows(QWidget& Window) {
    // Qt applies the modality when a window is shown, so it is set before show(). With no modal
    // window up, the designer's modality stays as it was.
    if (QApplication::activeModalWidget()) Window.setWindowModality(Qt::ApplicationModal);
    HideProgressWindow();
    Window.show();
    Window.raise();
    Window.activateWindow();
}

}  // namespace

// The window owns the report, the page in the scroll area shows it, and the tool bar drives both.
// Some buttons and menu entries are looked up later by their object names, IMAGEN_VARIABLE,
// BDefectoIFR and BPantalla; renaming one silently ends the disabling tied to it.
TFInforme::TFInforme(std::unique_ptr<TInforme> Report, const std::string& Name, QWidget* Parent)
    : QMainWindow(Parent), report_(std::move(Report)), name_(Name) {
    setObjectName("FInforme");
    // RunDesigner and EditListingHeader keep the window on the stack and look at it after it has
    // closed, so closing must not delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    TFitxerDLL* lib = report_->FitxerIdioma();
    setWindowTitle(ToQString(Trim(name_)));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName("ParePlana");
    designer_ = new TListingDesigner(report_.get());
    designer_->OnError = [this](const std::string& m) { ReportError(this, m); };
    // From here on the scroll area owns the page and deletes it when another widget is set.
    scroll->setWidget(designer_);
    setCentralWidget(scroll);

    // The element palette: one tool at a time, back to the pointer after each
    // insertion. Its buttons are 34 pixels wide side by side from the bar's
    // left edge, the pointer first (the circle tool lies past its end).
    auto* bar = addToolBar(QStringLiteral("Paleta"));
    bar->setObjectName("Botonera");
    bar->layout()->setContentsMargins(0, 0, 0, 0);
    bar->layout()->setSpacing(0);
    auto* palette = new QWidget(bar);
    palette->setObjectName("PaletaComponents");
    palette->setFixedSize(kPaletteButtonWidth * 8, kDesignerBarHeight);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    int left = 0;
    for (const TPaletteTool& t : PaletteTools()) {
        auto* b = new QToolButton(palette);
        b->setObjectName(QString::fromLatin1(t.Glyph));
        // the tool's own text, its name when the language file has none
        const std::string caption = DllText(lib, static_cast<uint16_t>(t.Hint));
        b->setText(caption.empty() ? QString::fromLatin1(t.Glyph) : ToQString(caption));
        b->setCheckable(true);
        b->setToolTip(ToQString(DllHintText(lib, static_cast<uint16_t>(t.Hint))));
        b->setChecked(t.Tool == -1);
        b->setGeometry(left, 0, kPaletteButtonWidth, kDesignerBarHeight);
        left += kPaletteButtonWidth;
        if (t.Tool == 6) b->hide();   // the circle tool stays hidden
        // The group's ids start at 0 (it numbers a -1 itself): the tool plus one.
        group->addButton(b, t.Tool + 1);
    }
    bar->addWidget(palette);
    // The pointer, tool -1, has id 0: a click on it gives SetTool(-1), and OnToolChanged adds the
    // one again to find the button.
    QObject::connect(group, &QButtonGroup::idClicked, this, [this](int Id) { designer_->SetTool(Id - 1); });
    designer_->OnToolChanged = [group](int Tool) {
        if (QAbstractButton* b = group->button(Tool + 1)) b->setChecked(true);
    };
    bar->addSeparator();
    auto command = [&](const char* Name, const QString& Text, std::function<void()> Run) {
        auto* b = new QToolButton(bar);
        b->setObjectName(Name);
        b->setText(Text);
        QObject::connect(b, &QToolButton::clicked, this, [this, Run] {
            // A failure in a command is shown and ends here, since an exception must not leave a
            // handler called by Qt's event loop. The menu entries below do the same.
            try {
                Run();
            } catch (const std::exception& e) {
                ReportError(this, e.what());
            }
        });
        bar->addWidget(b);
    };
    command("BCortar", QStringLiteral("Cortar"), [this] { CutSelection(); });
    command("BCopiar", QStringLiteral("Copiar"), [this] { CopySelection(); });
    command("BPegar", QStringLiteral("Pegar"), [this] { Paste(); });
    command("BAlineaciones", QStringLiteral("Alineaciones"), [this] {
        QWidget* w = AlignmentWindow();
        w->show();
        w->raise();
    });
    command("BCuadricula", QStringLiteral("Cuadr\u00edcula"), [this] { ShowGridDialog(); });
    // The listing's file commands share one menu so that the bar fits the window.
    auto* file = new QToolButton(bar);
    file->setObjectName("BInforme");
    file->setText(QStringLiteral("Informe"));
    file->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(file);
    file->setMenu(menu);
    auto entry = [&](const char* Name, const QString& Text, std::function<void()> Run) {
        QAction* a = menu->addAction(Text);
        a->setObjectName(Name);
        QObject::connect(a, &QAction::triggered, this, [this, Run] {
            try {
                Run();
            } catch (const std::exception& e) {
                ReportError(this, e.what());
            }
        });
    };
    entry("BPantalla", QStringLiteral("Pantalla"), [this] { PreviewDesign(); });
    entry("BGuardarComo", QStringLiteral("Guardar como ..."), [this] { SaveAs(); });
    entry("BDefectoIFR", QStringLiteral("Por defecto"), [this] { ReturnToDefault(); });
    entry("BImportar", QStringLiteral("Importar"), [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Importar"), QString(),
                                                          QStringLiteral("Informes (*.ifr *.IFR)"));
        if (!path.trimmed().isEmpty()) ImportFrom(path.toStdString());
    });
    entry("BExportar", QStringLiteral("Exportar"), [this] {
        QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar"), QString(),
                                                    QStringLiteral("Informes (*.ifr *.IFR)"));
        if (path.trimmed().isEmpty()) return;
        // The extension is compared without regard to case: "LISTA.IFR" stays, "lista" becomes
        // "lista.ifr".
        if (!path.endsWith(QStringLiteral(".ifr"), Qt::CaseInsensitive)) path += QStringLiteral(".ifr");
        ExportTo(path.toStdString());
    });
    // The dialogs of the design, each opened as its unit (DesignerDialogs),
    // share a menu too.
    auto* design = new QToolButton(bar);
    design->setObjectName("BDiseno");
    design->setText(QStringLiteral("Dise\u00f1o"));
    design->setPopupMode(QToolButton::InstantPopup);
    auto* designMenu = new QMenu(design);
    design->setMenu(designMenu);
    for (const TDesignerDialogButton& d : DesignerDialogButtons()) {
        QAction* a = designMenu->addAction(QString::fromUtf8(d.Caption));
        a->setObjectName(d.Name);
        QObject::connect(a, &QAction::triggered, this, [this, unit = std::string(d.Unit)] {
            try {
                OpenDesignerDialog(*this, unit);
            } catch (const std::exception& e) {
                ReportError(this, e.what());
            }
        });
    }
    bar->addWidget(design);
    bar->addSeparator();
    bar->addWidget(file);
    command("BGuardar", QStringLiteral("Guardar"), [this] { Save(); });
    command("BCancelar", QStringLiteral("Salir"), [this] { Cancel(); });
    bar->setMovable(false);
    bar->setFixedHeight(kDesignerBarHeight);
    scroll->setFrameShape(QFrame::NoFrame);
    resize(1180, 650);
}

// Members are destroyed before the base class deletes the child widgets, so without this step the
// report would go first and the page would be left pointing at it.
TFInforme::~TFInforme() {
    // The page goes before the report it shows.
    delete takeCentralWidget();
}

// The button is found by the palette's glyph name. It is enabled when the report has an evaluator
// whose aliases offer a field for a variable image; with no evaluator it is disabled.
void TFInforme::UpdateImageFieldTool() {
    QToolButton* tool = findChild<QToolButton*>("IMAGEN_VARIABLE");
    if (!tool) return;
    TAval3* evaluator = report_->Evaluator();
    tool->setEnabled(evaluator && VariableImageFieldAvailable(evaluator->GetLlistaAliases()));
}

// Does nothing outside embedded design mode. The frame is computed from the report and stored in
// the page, so it has to be set again when the margins change or another page is put in, as
// RunDesigner and ImportFrom do.
void TFInforme::UpdatePageFrame() {
    if (!IsEmbeddedDesign()) return;
    // With the paper's limits shown the paper starts under the rulers.
    const int ruler = TListingDesigner::kRulerSize;
    const TEmbeddedPageFrame frame = EmbeddedPageFrame(*report_, ruler, ruler);
    FitSectionsToPrintableWidth(*report_, frame);
    designer_->SetPageFrame(QSize(frame.SheetWidth, frame.SheetHeight),
                            QRect(frame.Left, frame.Top, frame.Width, frame.Height));
    // The workspace grey round the sheet reaches the window's edges.
    if (auto* scroll = dynamic_cast<QScrollArea*>(centralWidget())) {
        QPalette p = scroll->viewport()->palette();
        p.setColor(QPalette::Window, ToQColor(kAppWorkSpace));
        scroll->viewport()->setPalette(p);
        scroll->viewport()->setAutoFillBackground(true);
    }
}

// Fills three global hooks with functions that work from the report they are given and hold no
// window, so they can serve one designer after another. The page bottom uses the same ruler offset
// as UpdatePageFrame, so both compute the same frame.
void InstallEmbeddedDesignerPage() {
    ListingEmbeddedPageBottom = [](const TInforme& Report) {
        const int ruler = TListingDesigner::kRulerSize;
        return EmbeddedPageFrame(Report, ruler, ruler).Height;
    };
    // Our page puts the report at the printable area's corner (the scroll
    // area scrolls it): the left margin the model adds to every control is
    // already there, so it is taken off again.
    ListingEmbeddedDesignerShift = [](const TInforme& Report) { return TwipsToScreen({Report.MarIz, 0}).X; };
    ListingEmbeddedRulerMarks = [](const TInforme& Report, const std::vector<TListingRulerMark>& Marks) {
        // A report that no designer page shows has nowhere to draw its marks; the call is dropped
        // then.
        TListingDesigner* d = TListingDesigner::ShowingReport(&Report);
        if (!d) return;
        std::vector<std::pair<int, int>> marks;
        for (const TListingRulerMark& m : Marks) marks.emplace_back(m.Top, m.Colour);
        d->SetRulerMarks(std::move(marks));
    };
}

// The record number is kept beside the table because the table may be moved to other records while
// the designer is open; Store and ReturnToDefault go back to this one first.
void TFInforme::SetLibraryTable(TZQ7Taula* Table, int RecNo) {
    table_ = Table;
    recNo_ = RecNo;
}

// closing_ is set after the store has worked and lets closeEvent pass without its question. A
// cancelled "save as" returns with the window still open, and so does an exception from Store,
// before closing_ or result_ has changed.
void TFInforme::Save() {
    // A listing without a name yet is saved through "save as".
    if (Trim(name_).empty()) {
        if (!SaveAs()) return;
    } else {
        Store();
    }
    closing_ = true;
    result_ = 1;
    close();
}

// Writes the design into the library record recNo_. A name is required in any case; without a
// table nothing is written.
void TFInforme::Store() {
    if (Trim(name_).empty()) throw Exception("The listing has no name: it cannot be saved");
    if (table_) {
        table_->SetRecNo(recNo_);
        table_->Edit();
        try {
            TMemoryStream ifr;
            report_->SaveToStream(ifr);
            // Saving leaves the position at the end of the stream, and what follows has to read
            // from the start.
            ifr.SetPosition(0);
            WriteListingDefinition(table_, ifr);
        } catch (...) {
            // Takes the record out of edit mode before the failure goes on to the caller, so that
            // the table is not left in the middle of an edit.
            table_->Cancel();
            throw;
        }
    }
}

// Saves into the table the designer came from, or into the program's listing library when there is
// none. An accepted dialog leaves the library on the record to use; table_, recNo_ and name_ move
// to it before Store, so a later Save goes to that listing too. False means cancelled.
bool TFInforme::SaveAs() {
    TZQ7Taula* library = table_ ? table_ : ZQ7GLOB->ListingLibrary;
    if (!library || !library->Active()) throw Exception("The designer has no listing library to save into");
    TFSalvaInf dialog(library, this);
    if (dialog.exec() != QDialog::Accepted) return false;
    table_ = library;
    recNo_ = library->RecNo();
    name_ = TrimRight(library->FieldByName("NOMBRE")->AsString());
    setWindowTitle(ToQString(Trim(name_)));
    Store();
    return true;
}

// The preview runs a second report, loaded from a stream of the design, so that the run works on a
// copy and changes not yet saved are seen.
void TFInforme::PreviewDesign() {
    TFitxerDLL* lib = report_->FitxerIdioma();
    TMemoryStream ifr;
    report_->SaveToStream(ifr);
    ifr.SetPosition(0);
    auto run = std::make_unique<TInforme>(nullptr);
    run->SetFitxerIdioma(lib);
    run->LoadForRun(ifr);
    // A request's listing previews with the request's tables and evaluator.
    if (TInforme* job = report_->RunStateLender()) {
        run->SetExternalAliases(report_->ExternalAliases());
        run->BorrowRunState(*job);
    }
    ApplyReportDefaults(*run);
    if (!preview_) preview_ = new TFPreview(this);
    auto* preview = static_cast<TFPreview*>(preview_);
    preview->DesignerSwitchKeyAllowed = false;
    preview->SetLanguageFile(lib);
    preview->ListingIdentification =
        (table_ ? ExtractFileName(table_->GetFileName()) : std::string()) + " - " + Trim(name_);
    preview->BeginPreview(*run);
    // Ends the preview on each way out from here, the early return and exceptions included. It is
    // declared after run and so destroyed before it: EndPreview still finds the report alive.
    struct TEnd {
        TFPreview* p;
        ~TEnd() {
            p->EndPreview();
            p->hide();
            p->Imprimir->setEnabled(true);
            p->ZQ7BotoF4->setEnabled(true);
        }
    } end{preview};
    if (preview->Run()->PagesProduced() == 0) {
        std::string caption = ListingText(lib, 40002), message = DllText(lib, 45019);
        if (Trim(message).empty()) message = "El informe no ha generado ninguna p\xE1gina.";
        ShowDesignerWarning(caption, message);
        return;
    }
    // The design's preview only shows: nothing printed or exported from it.
    preview->Imprimir->setEnabled(false);
    preview->ZQ7BotoF2->setEnabled(false);
    preview->ZQ7BotoF4->setEnabled(false);
    preview->DefinirLlistat->setEnabled(false);
    preview->exec();
}

// close() calls closeEvent before it returns, so answerNo_ holds 3 just for that question. Closing
// by the window's own box finds 0 there, and a "no" then gives the result 0.
void TFInforme::Cancel() {
    answerNo_ = 3;
    close();
    answerNo_ = 0;
}

// "No" closes without saving, "yes" saves and closes, and anything else keeps the window open.
// When Save or ReturnToDefault has set closing_, the decision is already made and nothing is
// asked.
void TFInforme::closeEvent(QCloseEvent* Event) {
    if (closing_) {
        Event->accept();
        return;
    }
    TFitxerDLL* lib = report_->FitxerIdioma();
    // The language library may lack the question's texts: ours then.
    std::string caption = DllText(lib, 40000), message = DllFormat(lib, 50081, {Variant(Trim(name_) + " ")});
    if (Trim(caption).empty()) caption = "Informe";
    if (Trim(message).empty()) message = "\xBFGuardar los cambios del informe " + Trim(name_) + "?";
    const int answer = AskDesignerQuestion(caption, message, kAskYes | kAskNo);
    if (answer == kMrNo) {
        result_ = answerNo_;
        Event->accept();
        return;
    }
    // Refused first and accepted again after a store that worked; the early returns below rely on
    // this.
    Event->ignore();
    if (answer != kMrYes) return;
    // Yes saves and closes; a failed save keeps the designer open.
    try {
        Store();
    } catch (const std::exception& e) {
        ReportError(this, e.what());
        return;
    }
    result_ = 1;
    Event->accept();
}

// An empty selection leaves the clipboard as it was. The elements travel under a format of their
// own, with an explicit length so that a zero byte would not cut them short; the clipboard takes
// over the data object.
void TFInforme::CopySelection() {
    const std::string text = CopyElements(designer_->Selection());
    if (text.empty()) return;
    auto* data = new QMimeData;
    data->setData(kElementClipboardMime, QByteArray(text.data(), static_cast<qsizetype>(text.size())));
    QGuiApplication::clipboard()->setMimeData(data);
}

void TFInforme::CutSelection() {
    CopySelection();
    DeleteSelection();
}

// Needs a selected section and clipboard contents in the designer's own format; without them
// nothing happens. The page is laid out with the new elements before they are selected, and the
// old selection is dropped.
void TFInforme::Paste() {
    const int index = report_->SelectedSection();
    TPlanaDisseny* section = index >= 0 && index < report_->SectionCount() ? report_->Section(index) : nullptr;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!section || !data || !data->hasFormat(kElementClipboardMime)) return;
    const QByteArray bytes = data->data(kElementClipboardMime);
    const std::vector<TNouElement*> pasted = PasteElements(*section, std::string(bytes.constData(), bytes.size()));
    designer_->Relayout();
    designer_->ClearSelection();
    for (TNouElement* e : pasted) designer_->Select(e, true);
}

// The selection is copied and cleared before the elements are deleted, so that the page does not
// keep pointers to elements that are gone.
void TFInforme::DeleteSelection() {
    const std::vector<TNouElement*> selected = designer_->Selection();
    designer_->ClearSelection();
    DeleteElements(selected);
    designer_->Relayout();
}

void TFInforme::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape) {
        Cancel();
        return;
    }
    const bool ctrl = Event->modifiers() & Qt::ControlModifier;
    const bool shift = Event->modifiers() & Qt::ShiftModifier;
    try {
        if (ctrl && shift && Event->key() == Qt::Key_S) return (void)SaveAs();
        if (ctrl && Event->key() == Qt::Key_C) return CopySelection();
        if (ctrl && Event->key() == Qt::Key_X) return CutSelection();
        if (ctrl && Event->key() == Qt::Key_V) return Paste();
        if (Event->key() == Qt::Key_Delete) return DeleteSelection();
    } catch (const std::exception& e) {
        ReportError(this, e.what());
        // A paste or deletion that failed may have changed part of the section already, so the
        // page is laid out from what is there now.
        designer_->Relayout();
        return;
    }
    QMainWindow::keyPressEvent(Event);
}

// Looks at the third to fifth characters of the file name, in capitals: "aalfd01.dbf" gives "LFD"
// and the answer is false, "aaxyz01.dbf" gives "XYZ" and it is true. A name shorter than five
// characters has no such part and counts as true.
bool LibraryHasDefaultListing(const std::string& FileName) {
    const std::string name = UpperCase(ExtractFileName(FileName));
    const std::string kind = name.size() >= 5 ? name.substr(2, 3) : std::string();
    return kind != "LFD" && kind != "LRU";
}

// An optional hook, called with the window on the first turn of its event loop; left empty, it is
// skipped.
std::function<void(TFInforme&)> ListingDesignerOpened;

namespace {

// What a request's redefinition gives the designer: its runner, and a copy
// of the runner's alias list (same names, tables and visibility) that the
// designer's report reads the request's tables through.
struct TRequestBinding {
    TInforme3* Runner = nullptr;
    // The designer's report and the shared evaluator are given bare pointers to this list, so it
    // must outlive the designer window.
    std::unique_ptr<TLlistaAliases> Aliases;
};

// One designer session from start to end: find the listing, load it, bind it to the request if
// there is one, show the window and wait. Request is null for a plain edit of a library listing.
// The return value is the window's Result.
int RunDesigner(const std::string& Name, TRequestBinding* Request) {
    auto report = std::make_unique<TInforme>(nullptr);
    RegisterListingClasses();
    TZQ7GLOB& g = *ZQ7GLOB;
    if (g.Idioma && g.Idioma->HasLibrary()) report->SetFitxerIdioma(g.Idioma->Library.get());
    const TListingLocation loc = ResolveListingName(Name);
    // The message is split after \xED because a hex escape takes in the hex digits that follow,
    // and the "a" would be read as one.
    if (!SeekListing(loc.Library, loc.Name))
        throw Exception("Informe " + loc.Name + " no encontrado en librer\xED" "a");
    // Noted while the library still stands on the record found; Store returns to it.
    const int recNo = loc.Library->RecNo();
    if (Request) report->SetExternalAliases(Request->Aliases.get());
    {
        TMemoryStream ifr;
        ReadListingDefinition(loc.Library, ifr);
        ifr.SetPosition(0);
        report->LoadForDesign(ifr);
    }
    if (Request) report->SetExternalAliases(Request->Aliases.get());
    TInforme* job = Request ? &Request->Runner->GetReport() : nullptr;
    TAval3* shared = job ? job->Evaluator() : nullptr;
    if (job) {
        // A margin never set records 0 as its first value.
        if (report->MarIz == 0) report->SetMarIz(0);
        if (report->MarDe == 0) report->SetMarDe(0);
        if (report->MarSu == 0) report->SetMarSu(0);
        if (report->MarIn == 0) report->SetMarIn(0);
        // The first values of the margins are on record by now. They are read back below with
        // FirstMarIz and the rest, after the run state and the defaults have been applied, so this
        // order has to stay.
        report->BorrowRunState(*job);
        ApplyReportDefaults(*report);
        // The evaluator belongs to the runner's report, so this changes the runner as well;
        // RunDesignerOnRunner puts the old list back. A request therefore needs a runner whose
        // report has an evaluator.
        shared->SetLlistaAliases(Request->Aliases.get());
        report->DesignValues = true;
    }
    TFInforme window(std::move(report), loc.Name);
    TInforme& r = *window.Report();
    window.SetLibraryTable(loc.Library, recNo);
    if (!LibraryHasDefaultListing(loc.Library->GetFileName()))
        if (auto* a = window.findChild<QAction*>("BDefectoIFR")) a->setEnabled(false);
    // The request's own record step cannot be run by a preview of the design.
    if (Request && Request->Runner->OnNext())
        if (auto* a = window.findChild<QAction*>("BPantalla")) a->setEnabled(false);
    window.UpdateImageFieldTool();
    if (job) {
        // Back to the margins first recorded, whatever the steps above made of them. The page
        // frame is computed after that, from the report as it then stands.
        r.SetMarIz(r.FirstMarIz());
        r.SetMarDe(r.FirstMarDe());
        r.SetMarSu(r.FirstMarSu());
        r.SetMarIn(r.FirstMarIn());
        window.UpdatePageFrame();
    }
    // A main window has no exec(), so the wait is a loop of its own that ends when closing has
    // hidden the window. WaitForMoreEvents sleeps between events instead of spinning.
    QEventLoop loop;
    ShowOverModalWindows(window);
    if (ListingDesignerOpened)
        QTimer::singleShot(0, &window, [&window] {
            try {
                ListingDesignerOpened(window);
            } catch (const std::exception& e) {
                ReportError(&window, e.what());
            }
        });
    while (window.isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
    return window.Result();
}

}  // namespace

int RunListingDesigner(const std::string& Name) { return RunDesigner(Name, nullptr); }

namespace {

// A designer pass bound to Runner: its report reads the runner's tables
// through a copy of its alias list and shares its evaluator, which reads the
// runner's own aliases again afterwards.
int RunDesignerOnRunner(const std::string& ListingName, TInforme3& Runner) {
    TRequestBinding request;
    request.Runner = &Runner;
    request.Aliases = std::make_unique<TLlistaAliases>(nullptr);
    if (TLlistaAliases* own = Runner.LListaAliases())
        for (int i = 0; i < own->Count(); ++i) {
            const TLlistaAliasItem& item = own->GetItem(i);
            request.Aliases->AddAlias(item.GetAlias(), item.GetTaula(), item.Visible);
        }
    TAval3* shared = Runner.GetReport().Evaluator();
    // restore is declared after request and so is destroyed first: the shared evaluator points at
    // the runner's list again before the copy is freed, also after an exception. Without it the
    // runner would go on reading through a freed list.
    struct TRestore {
        TAval3* Evaluator;
        TLlistaAliases* Aliases;
        ~TRestore() { Evaluator->SetLlistaAliases(Aliases); }
    } restore{shared, shared->GetLlistaAliases()};
    // The designer's Esc and Cancel answer 3, its close box 0, a save 1.
    return RunDesigner(ListingName, &request);
}

}  // namespace

int DefineRequestListing(uint8_t Kind, const std::string& ListingName, TInforme3* Runner) {
    // A request's pass runs in embedded design mode; every way out of it,
    // failures included, leaves that mode.
    struct TPass {
        explicit TPass(bool On) { EmbeddedDesignFlag = On; }
        ~TPass() { EmbeddedDesignFlag = false; }
    } pass(Runner != nullptr);
    (void)Kind;   // the name's prefix chooses the library again
    // With no runner the flag was set to false above and the listing is edited on its own. pass is
    // destroyed after the returned call has finished, so the flag holds for the whole session.
    if (!Runner) return RunListingDesigner(ListingName);
    InstallEmbeddedDesignerPage();
    return RunDesignerOnRunner(ListingName, *Runner);
}

// Does without a request of the program: a runner made for the occasion is given the listing's and
// the company's tables, in a fixed order, and then goes through RunDesignerOnRunner like a real
// one. It does not switch on embedded design mode itself.
int DefineListingOnCompanyData(const std::string& ListingName) {
    return RedefineListing(ListingName, [](uint8_t, const std::string& Name) {
        TLlistaAliases aliases(nullptr);
        TInforme3 runner(nullptr);
        runner.SetLListaAliases(&aliases);
        LoadListingByName(runner, Name);
        // The listing's files: its own tables, and the company's for the
        // aliases that name none, as a request of the program finds them;
        // here they are all the person's to pick from.
        AddMissingAliases(runner);
        // The listing's own files first, in its definitions' order, each
        // with its own table or the company's; then the company's others.
        std::vector<std::pair<std::string, TDataSet*>> found;
        // Names and table pointers are copied out because aliases is emptied and filled again
        // below.
        for (int i = 0; i < aliases.Count(); ++i)
            found.emplace_back(aliases.GetItem(i).GetAlias(), aliases.GetItem(i).GetTaula());
        if (TLlistaAliases* own = runner.GetReport().Aliases())
            for (int i = 0; i < own->Count(); ++i)
                if (TDataSet* table = own->GetItem(i).GetTaula()) found.emplace_back(own->GetItem(i).GetAlias(), table);
        std::vector<std::pair<std::string, TDataSet*>> ordered;
        // Moves the first entry of that name that has a table to ordered and empties its table
        // pointer, so it is taken once; a name already there is skipped, whatever its case. With
        // found A:t1, B:t2, a:t3 and one definition, B, the result is B:t2, A:t1, and t3 is left
        // out.
        auto take = [&](const std::string& Name) {
            for (const auto& o : ordered)
                if (SameText(o.first, Name)) return;
            for (auto& f : found)
                if (f.second && SameText(f.first, Name)) {
                    ordered.push_back(f);
                    f.second = nullptr;
                    return;
                }
        };
        for (TAliasDef* d : runner.GetReport().AliasDefs())
            if (d) take(d->Alias);
        for (const auto& f : found)
            if (f.second) take(f.first);
        aliases.Lista().Clear();
        for (const auto& [name, table] : ordered) aliases.AddAlias(name, table, true);
        const int result = RunDesignerOnRunner(Name, runner);
        // The runner lets go of the local list before both are destroyed.
        runner.SetLListaAliases(nullptr);
        return result;
    });
}

int RedefineRequestListing(const std::string& ListingName, TInforme3* Runner) {
    return RedefineListing(ListingName, [Runner](uint8_t Kind, const std::string& Name) {
        return DefineRequestListing(Kind, Name, Runner);
    });
}

// ---------------------------------------------------------------------------
// Alignment tool and snap grid

QWidget* TFInforme::AlignmentWindow() {
    // Built once and kept; later calls give the same window, with its position and buttons as they
    // were.
    if (alignment_) return alignment_;
    alignment_ = new QWidget(this, Qt::Tool);
    alignment_->setObjectName("FAlineacions");
    alignment_->setWindowTitle(QStringLiteral("Alineaciones"));
    auto* grid = new QGridLayout(alignment_);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    struct Button {
        const char* name;
        const char* text;
        TAlignCommand command;
    } buttons[] = {
        {"Esquerra", "Izq.", acLeft},      {"Dreta", "Der.", acRight},       {"AlAmple", "Ancho", acSameWidth},
        {"ADalt", "Arriba", acTop},        {"ABaix", "Abajo", acBottom},     {"AlAlt", "Alto", acSameHeight},
        {"ReparHor", "Repartir", acSpreadHorizontally}, {"AlText", "Texto", acTextBaseline},
        {"AlFormat", "Formato", acFormat},
    };
    // Nine buttons in rows of three: entry 3, ADalt, gets row 1, column 0. The 9 has to follow the
    // length of the array.
    for (int i = 0; i < 9; ++i) {
        auto* b = new QToolButton(alignment_);
        b->setObjectName(buttons[i].name);
        b->setText(QString::fromLatin1(buttons[i].text));
        b->setFixedSize(56, 36);
        const TAlignCommand command = buttons[i].command;
        QObject::connect(b, &QToolButton::clicked, this, [this, command] {
            try {
                AlignElements(command, designer_->Selection());
            } catch (const std::exception& e) {
                ReportError(this, e.what());
            }
            // Outside the try, so the page also shows what a failed alignment had already moved.
            designer_->Relayout();
        });
        grid->addWidget(b, i / 3, i % 3);
    }
    // Starts the tool at the top right, 8 pixels in from the edge. Three buttons of 56 make it 168
    // wide, so in a window 1180 wide x is 1004.
    alignment_->move(mapToGlobal(QPoint(width() - alignment_->sizeHint().width() - 8, 0)));
    return alignment_;
}

void TFInforme::ShowGridDialog() {
    TFModiReixa dialog(report_.get(), this);
    dialog.exec();
    // Laid out again whatever the dialog's answer, since its apply button may have changed the
    // grid before it was closed.
    designer_->Relayout();
}

TFModiReixa::TFModiReixa(TInforme* Report, QWidget* Parent)
    : TFPareDia(QStringLiteral("Cuadr\u00edcula de Ajuste"), Parent), report_(Report) {
    setObjectName("FModiReixa");
    HelpContext = 24311;
    enabled_ = Named(new QCheckBox(QStringLiteral("  Activada"), this), "CBEnabled");
    visible_ = Named(new QCheckBox(QStringLiteral("  Visible"), this), "CBVisible");
    Panel->addWidget(enabled_);
    Panel->addWidget(visible_);
    auto* row = new QHBoxLayout;
    auto* color = Named(new QPushButton(QStringLiteral("&Color"), this), "Color");
    color->setAutoDefault(false);
    square_ = new QWidget(this);
    square_->setFixedSize(24, 24);
    square_->setAutoFillBackground(true);
    row->addWidget(color);
    row->addWidget(square_);
    row->addStretch();
    Panel->addLayout(row);
    // The first section's grid shows.
    for (int i = 0; i < Report->SectionCount(); ++i)
        if (TPlanaDisseny* s = Report->Section(i)) {
            // The first section that exists fills the controls and ends the loop, even when other
            // sections have different settings.
            enabled_->setChecked(s->GEnabled);
            visible_->setChecked(s->GVisible());
            SetGridColor(s->GColor);
            break;
        }
    QObject::connect(color, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(ToQColor(static_cast<TColor>(color_)), this);
        // The colour is packed with red in the low byte: pure red becomes 255 and pure blue
        // 16711680. A cancelled dialog gives an invalid colour and changes nothing.
        if (c.isValid()) SetGridColor(c.red() | (c.green() << 8) | (c.blue() << 16));
    });
}

void TFModiReixa::BotoINIClick() { enabled_->setFocus(Qt::TabFocusReason); }

void TFModiReixa::keyPressEvent(QKeyEvent* Event) {
    // "A" on a switch applies and stays, as the apply button does.
    const QString t = Event->text().toUpper();
    if (t == QStringLiteral("A") && (enabled_->hasFocus() || visible_->hasFocus())) {
        AplicaCanvis->click();
        return;
    }
    TFPareDia::keyPressEvent(Event);
}

// color_ is the value Apply uses and the square just shows it; both change here so that they
// agree.
void TFModiReixa::SetGridColor(int Color) {
    color_ = Color;
    QPalette p = square_->palette();
    p.setColor(QPalette::Window, ToQColor(static_cast<TColor>(Color)));
    square_->setPalette(p);
}

void TFModiReixa::Apply() { ApplyGridSettings(*report_, enabled_->isChecked(), visible_->isChecked(), color_); }

// ---------------------------------------------------------------------------
// Default listing, export and import

void TFInforme::ReturnToDefault() {
    TFitxerDLL* lib = report_->FitxerIdioma();
    std::string caption = DllText(lib, 40000), message = DllFormat(lib, 50096, {Variant(Trim(name_))});
    if (Trim(caption).empty()) caption = "Informe";
    if (Trim(message).empty()) message = "\xBFVolver al informe " + Trim(name_) + " por defecto?";
    if (AskDesignerQuestion(caption, message, kAskYes | kAskNo) != kMrYes) return;
    // A "yes" deletes the listing's record from the library at once, and unsaved changes go with
    // it. closing_ then keeps closeEvent from asking whether to save a listing whose record is
    // gone; the result is 1, as after a save.
    if (table_) {
        table_->SetRecNo(recNo_);
        table_->Delete();
    }
    closing_ = true;
    result_ = 1;
    close();
}

void TFInforme::ExportTo(const std::string& Path) {
    ExportListingFile(*report_, Path);
    designer_->Relayout();
}

void TFInforme::ImportFrom(const std::string& Path) {
    // If the import throws, it does so here, before anything of the open design has changed.
    std::unique_ptr<TInforme> imported = ImportListingFile(Path);
    imported->SetFitxerIdioma(report_->FitxerIdioma());
    auto* scroll = static_cast<QScrollArea*>(centralWidget());
    auto* designer = new TListingDesigner(imported.get());
    // The handlers are copied while the old page still exists; setWidget deletes that page, and
    // its report may be replaced after that. name_, table_ and recNo_ stay, so Save writes the
    // imported design over the listing that was open.
    designer->OnError = designer_->OnError;
    designer->OnToolChanged = designer_->OnToolChanged;
    scroll->setWidget(designer);   // the old page goes before its report
    designer_ = designer;
    report_ = std::move(imported);
    UpdatePageFrame();   // the new page shows the sheet again on a request's redefinition
}

// ---------------------------------------------------------------------------
// Header editor

std::string StripAccelerators(const std::string& Text) {
    // Takes the accelerator mark out of a caption: "&Cabecera" gives "Cabecera". A mark at the
    // very end is dropped too, and the length test keeps the look ahead inside the text.
    std::string out;
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == '&') {
            if (i + 1 < Text.size() && Text[i + 1] == '&') ++i;
            continue;
        }
        out += Text[i];
    }
    return out;
}

// The same designer on a section whose contents live outside the listing libraries, so Store, Save
// and closeEvent work on that section instead of a library record. Caption serves as the name, and
// the title shows it without accelerator marks.
TFInformeCap::TFInformeCap(std::unique_ptr<TInforme> Report, const std::string& Caption, QWidget* Parent)
    : TFInforme(std::move(Report), Caption, Parent) {
    setObjectName("FInformeCap");
    setWindowTitle(ToQString(StripAccelerators(Caption)));
}

static TPlanaDisseny* HeaderSection(TInforme* Report) { return Report->SectionCount() > 0 ? Report->Section(0) : nullptr; }

void TFInformeCap::Store() {
    TPlanaDisseny* s = HeaderSection(Report());
    if (!s) throw Exception("The header editor has no section");
    s->StoreExternal();
    // Only a store that worked spares the question on close.
    askOnClose_ = false;
}

// Store throws on failure, so the window closes with result 1 after a store that worked and stays
// open otherwise.
void TFInformeCap::Save() {
    Store();
    ClosingFlag() = true;
    SetResult(1);
    close();
}

void TFInformeCap::closeEvent(QCloseEvent* Event) {
    if (ClosingFlag() || !askOnClose_) {
        Event->accept();
        return;
    }
    TPlanaDisseny* s = HeaderSection(Report());
    // Starts as true so that a comparison that throws leads to the question rather than to a
    // silent close. A report without a section has nothing to save and counts as unchanged.
    bool changed = true;
    try {
        changed = s && s->ExternalChanged();
    } catch (const std::exception&) {
        // A source that cannot be read back cannot hold these changes.
    }
    if (!changed) {
        SetResult(3);
        Event->accept();
        return;
    }
    TFitxerDLL* lib = Report()->FitxerIdioma();
    std::string caption = DllText(lib, 40000), message = DllFormat(lib, 50091, {Variant(FromQString(windowTitle()))});
    if (Trim(caption).empty()) caption = "Cabeceras";
    if (Trim(message).empty()) message = "\xBFGuardar los cambios de" + FromQString(windowTitle()) + "?";
    const int answer = AskDesignerQuestion(caption, message, kAskYes | kAskNo);
    if (answer == kMrNo) {
        SetResult(3);
        Event->accept();
        return;
    }
    Event->ignore();
    if (answer != kMrYes) return;
    try {
        Store();
    } catch (const std::exception& e) {
        ReportError(this, e.what());
        return;
    }
    SetResult(1);
    Event->accept();
}

// Edits one header outside the listing libraries. A report with a single band is built by hand,
// its section is tied to AliasField, and the company's aliases are there for reading the source;
// the call returns when the window has closed.
void EditListingHeader(const std::string& AliasField, const std::string& Caption) {
    RegisterListingClasses();
    auto report = std::make_unique<TInforme>(nullptr);
    TZQ7GLOB& g = *ZQ7GLOB;
    if (g.Idioma && g.Idioma->HasLibrary()) report->SetFitxerIdioma(g.Idioma->Library.get());
    report->NewSingleBand();
    TPlanaDisseny* s = report->Section(0);
    s->SetExterna(true);
    s->AliasExterna = AliasField;
    s->Caption = Caption;
    // Declared before the window and so destroyed after it: the report in the window was given a
    // bare pointer to this list.
    auto aliases = std::make_unique<TLlistaAliases>(nullptr);
    ApplyCompanyAliases(*aliases);
    report->SetExternalAliases(aliases.get());
    // The message waits here until the window is up and can be its parent.
    std::string error;
    try {
        s->ReloadExternal(nullptr);
    } catch (const std::exception& e) {
        // An unreadable source leaves an empty section to draw on.
        error = e.what();
    }
    report->ArrangeSections();
    TFInformeCap window(std::move(report), Caption);
    ShowOverModalWindows(window);
    if (!error.empty()) ReportError(&window, error);
    while (window.isVisible()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}
