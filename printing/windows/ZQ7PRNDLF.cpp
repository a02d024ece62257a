// printing/windows/ZQ7PRNDLF.cpp
#include "printing/windows/ZQ7PRNDLF.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPageSetupDialog>
#include <QPointer>
#include <QScreen>
#include <QPrintDialog>
#include <QPrinter>

#include <climits>
#include <cmath>

#include "listing/DeviceUnits.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/HelpKey.h"
#include "platform/ui/Printers.h"
#include "platform/ui/QtText.h"

namespace {

// The result is a reference to the program-wide configuration, so what the two ApplyChoice methods
// write through it is seen everywhere at once.
TZQ1ConfiguracioImpressora& config() { return ZQ7GLOB->PrinterConfiguration; }

// Despite its name it selects nothing: it returns the index of the first exact match, or -1, and
// the callers then keep the current printer.
int selectByName(TSystemPrinter& Printer, const std::string& Name) {
    for (size_t i = 0; i < Printer.Printers().size(); ++i)
        if (Printer.Printers()[i] == Name) return static_cast<int>(i);
    return -1;
}

// A Qt dialog opens on the printer's copies and collation.
void syncHandle(TSystemPrinter& Printer) {
    Printer.Handle()->setCopyCount(Printer.Copies < 1 ? 1 : Printer.Copies);
    Printer.Handle()->setCollateCopies(Printer.Collate);
}

// The printer as the user left it in a Qt dialog.
void readChoice(TSystemPrinter& Printer, TZQ7PrintChoice& Choice) {
    QPrinter& q = *Printer.Handle();
    Choice.PrinterName = FromQString(q.printerName());
    const int index = selectByName(Printer, Choice.PrinterName);
    // The chosen printer must be current before GetPrinterDevMode reads the settings; otherwise
    // the old printer's settings would travel under the new name.
    if (index >= 0) Printer.SetPrinterIndex(index);
    std::string name;
    GetPrinterDevMode(Printer, Choice.DevMode, name);
    Choice.Copies = q.copyCount();
    // The dialog's copies and collation replace those just read from the printer.
    Choice.DevMode.dmCopies = static_cast<int16_t>(q.copyCount());
    Choice.Collate = q.collateCopies();
    Choice.DevMode.dmCollate = Choice.Collate ? 1 : 0;
    // PDF output counts as printing to a file just when a file name was given.
    Choice.PrintToFile = q.outputFormat() == QPrinter::PdfFormat && !q.outputFileName().isEmpty();
    // Ranges other than a selection or a page range, such as the current page, count as all pages.
    Choice.Range = q.printRange() == QPrinter::Selection ? prSelection
                   : q.printRange() == QPrinter::PageRange ? prPageNums : prAllPages;
    Choice.FromPage = q.fromPage();
    Choice.ToPage = q.toPage();
}

}  // namespace

// ---- dialogs ----------------------------------------------------------------

namespace {

QWidget* mainWindow() {
    TCustomForm* main = Application->MainForm;
    return main ? main->Handle() : nullptr;
}

// Places the dialog and raises OnShow when it shows, answers F1, raises
// OnClose when it closes.
class TCommonDialogFilter : public QObject {
public:
    // Keeps a reference to the dialog, so the filter must be off the application before the dialog
    // goes; RunModalDialog sees to that.
    TCommonDialogFilter(QDialog& Dialog, std::function<void()> Show, std::function<void()> Close, int HelpContext)
        : dialog_(Dialog), show_(std::move(Show)), close_(std::move(Close)), help_(HelpContext) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != &dialog_) {
            // F1 in a child of the dialog (key events reach the window objects too, which are no widgets).
            auto* widget = qobject_cast<QWidget*>(Watched);
            // Installed on the whole application, the filter sees the events of every object. From
            // anything but the dialog it lets through key presses in the dialog's child widgets
            // and nothing else.
            if (Event->type() != QEvent::KeyPress || !widget || !dialog_.isAncestorOf(widget)) return false;
        }
        switch (Event->type()) {
        case QEvent::Show:
            // The flag limits placing and OnShow to the first time, even if the dialog is hidden
            // and shown again.
            if (Watched == &dialog_ && !shown_) {
                shown_ = true;
                PositionCommonDialog(&dialog_);
                show_();
            }
            break;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(Event);
            // F1 is consumed even when there is no help context; with Ctrl or Alt it goes on to
            // the dialog.
            if (key->key() == Qt::Key_F1 && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                if (help_ != 0 && DialogHelpHook) DialogHelpHook(help_);
                return true;
            }
            break;
        }
        case QEvent::Hide:
            // OnClose is raised once, and not at all for a dialog that never showed, so it pairs
            // with OnShow.
            if (Watched == &dialog_ && shown_ && !closed_) {
                closed_ = true;
                close_();
            }
            break;
        default: break;
        }
        return false;
    }

private:
    QDialog& dialog_;
    std::function<void()> show_, close_;
    int help_;
    bool shown_ = false, closed_ = false;
};

}  // namespace

// Puts the window in the lower right corner, of the main window when sf1024 is set and of the
// screen's free area otherwise. A 600 by 400 dialog on a free area of 1920 by 1040 goes to 1318,
// 638.
void PositionCommonDialog(QWidget* Window) {
    if (!Window) return;
    const QSize size = Window->frameGeometry().size();
    QWidget* main = mainWindow();
    if ((ZQ7GLOB->SwitchFlags & sf1024) && main) {
        // Qt's windows are themed: 2 pixels inside the main window's corner.
        const QRect m = main->frameGeometry();
        // A main window whose top lies off the screen, such as -8, counts as starting at 0.
        const int top = m.top() < 0 || m.top() >= main->screen()->geometry().height() ? 0 : m.top();
        Window->move(m.left() + m.width() - size.width() - 2, top + m.height() - size.height() - 2);
        return;
    }
    QWidget* over = QApplication::activeWindow();
    // The dialog may already be the active window when it is placed; the main window then decides
    // the screen.
    if (!over || over == Window) over = main;
    QScreen* screen = over ? over->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    Window->move(area.left() + area.width() - size.width() - 2, area.top() + area.height() - size.height() - 2);
}

bool TZQ7CommonDialog::RunModalDialog(QDialog& Dialog) {
    // Taken before the dialog opens, while the old window still has the focus. A QPointer turns
    // null if its widget is destroyed meanwhile, which the restoring code tests.
    QPointer<QWidget> active = QApplication::activeWindow();
    QPointer<QWidget> focused = QApplication::focusWidget();
    TCommonDialogFilter filter(Dialog, [this] { DoShow(); }, [this] { DoClose(); }, HelpContext);
    // The keys of the dialog's children pass the application first.
    qApp->installEventFilter(&filter);
    // Cleaning up in a destructor also covers an exception out of exec. It is declared after the
    // filter and so destroyed before it, which takes the filter off the application while it still
    // exists.
    struct TRestore {
        TCommonDialogFilter& filter;
        QPointer<QWidget>& active;
        QPointer<QWidget>& focused;
        ~TRestore() {
            qApp->removeEventFilter(&filter);
            if (active) {
                active->activateWindow();
                if (focused && focused->window() == active) focused->setFocus(Qt::ActiveWindowFocusReason);
            }
        }
    } restore{filter, active, focused};
    Dialog.setWindowModality(Qt::ApplicationModal);
    return Dialog.exec() == QDialog::Accepted;
}

void TFZQ7PrintDialog::SetCopies(int Value) {
    // The dialog keeps the number as given; the printer gets at least 1.
    copies_ = Value;
    if (Printer) Printer->Copies = Value < 1 ? 1 : Value;
}

// The configuration goes to the printer before the dialog opens, and the answer comes back through
// ApplyChoice on acceptance. After a cancel the shared configuration is not rewritten, though the
// printer already has the settings sent to it.
bool TZQ7PrintDialog::Execute() {
    if (!Printer) throw Exception("The print dialog has no printer");
    TZQ7DevMode dm;
    std::string name;
    if (GetPrinterDevMode(*Printer, dm, name)) {
        PrinterConfigToDevMode(config(), dm, name);
        // Has to follow PrinterConfigToDevMode, so that the dialog's own copies and collation win
        // over the configuration's.
        dm.dmCopies = static_cast<int16_t>(copies_ < 1 ? 1 : copies_);
        dm.dmCollate = Collate ? 1 : 0;
        SetPrinterFromDevMode(*Printer, dm);
    }
    TZQ7PrintChoice choice;
    bool ok;
    // A RunDialog function takes the place of the Qt dialog and must fill in the whole choice
    // itself, since readChoice serves the Qt branch alone.
    if (RunDialog) {
        ok = RunDialog(*this, choice);
    } else {
        syncHandle(*Printer);
        QPrintDialog dialog(Printer->Handle());
        QAbstractPrintDialog::PrintDialogOptions o;
        if (Options & poPrintToFile) o |= QAbstractPrintDialog::PrintToFile;
        if (Options & poPageNums) o |= QAbstractPrintDialog::PrintPageRange;
        if (Options & poSelection) o |= QAbstractPrintDialog::PrintSelection;
        o |= QAbstractPrintDialog::PrintCollateCopies;
        dialog.setOptions(o);
        dialog.setMinMax(MinPage, MaxPage);
        dialog.setFromTo(FromPage, ToPage);
        ok = RunModalDialog(dialog);
        if (ok) readChoice(*Printer, choice);
    }
    if (ok) ApplyChoice(choice);
    return ok;
}

void TZQ7PrintDialog::ApplyChoice(const TZQ7PrintChoice& Choice) {
    const int index = selectByName(*Printer, Choice.PrinterName);
    // The printer changes first, because the settings applied next and the name stored in the
    // configuration are those of the current printer.
    if (index >= 0) Printer->SetPrinterIndex(index);
    SetPrinterFromDevMode(*Printer, Choice.DevMode);
    DevModeToPrinterConfig(Choice.DevMode, Printer->Name().substr(0, DeviceNameLength), config());
    copies_ = Choice.DevMode.dmCopies;
    Collate = Choice.Collate;
    PrintToFile = Choice.PrintToFile;
    PrintRange = Choice.Range;
    FromPage = Choice.FromPage;
    ToPage = Choice.ToPage;
    // One copy in the answer: the printer's own number counts.
    copies_ = Choice.Copies == 1 ? Printer->Copies : Choice.Copies;
}

bool TZQ7PrinterSetupDialog::Execute() {
    if (!Printer) throw Exception("The printer set-up dialog has no printer");
    TZQ7DevMode dm;
    std::string name;
    // Without settings from the printer no dialog opens, and the caller gets the same false as for
    // a cancel.
    if (!GetPrinterDevMode(*Printer, dm, name)) return false;
    const TZQ1ConfiguracioImpressora& c = config();
    // The configured paper on the printer: its nearest paper, or the
    // continuous-paper form added for it (settings without a paper keep the
    // printer's).
    int code = Printer->PaperCode();
    // Paper size 0 or DMPAPER_USER means the paper is given by its measures, and both must be
    // above 0: 2100 by 2970 is looked up, while a width of 0 keeps the printer's current paper.
    const bool custom = c.PaperSize == 0 || c.PaperSize == DMPAPER_USER;
    if (!custom || (c.PaperWidth > 0 && c.PaperLength > 0))
        code = SetPrinterPaper(*Printer, {custom ? 0 : c.PaperSize, c.PaperWidth, c.PaperLength},
                               c.Orientation == 2 ? 1 : 0);
    // Read again because SetPrinterPaper may have changed the printer. The paper code is written
    // after the configuration, so the paper found on the printer is the one that stays.
    GetPrinterDevMode(*Printer, dm, name);
    PrinterConfigToDevMode(c, dm, name);
    dm.dmPaperSize = static_cast<int16_t>(code);
    dm.dmCopies = static_cast<int16_t>(c.Copies);
    // A ForcedBin of -1 means the configured paper source; another value overrides it.
    dm.dmDefaultSource = static_cast<int16_t>(ForcedBin == -1 ? c.PaperSource : ForcedBin);
    dm.dmCollate = static_cast<int16_t>(c.Collate);
    SetPrinterFromDevMode(*Printer, dm);
    TZQ7PrintChoice choice;
    bool ok;
    if (RunDialog) {
        ok = RunDialog(*this, choice);
    } else {
        syncHandle(*Printer);
        QPageSetupDialog dialog(Printer->Handle());
        ok = RunModalDialog(dialog);
        if (ok) readChoice(*Printer, choice);
    }
    if (ok) ApplyChoice(choice);
    return ok;
}

void TZQ7PrinterSetupDialog::ApplyChoice(const TZQ7PrintChoice& Choice) {
    const int index = selectByName(*Printer, Choice.PrinterName);
    if (index >= 0) Printer->SetPrinterIndex(index);
    SetPrinterFromDevMode(*Printer, Choice.DevMode);
    TZQ1ConfiguracioImpressora& c = config();
    DevModeToPrinterConfig(Choice.DevMode, Printer->Name().substr(0, DeviceNameLength), c);
    // The paper as the printer measures it, in tenths of a millimetre.
    const int width = static_cast<int>(std::lround(Printer->PhysicalWidth() * 254.0 / Printer->PixelsPerInchX()));
    // Pixels over pixels per inch give inches, and an inch is 254 tenths of a millimetre: 7016
    // pixels at 600 per inch give 2970.
    const int height = static_cast<int>(std::lround(Printer->PhysicalHeight() * 254.0 / Printer->PixelsPerInchY()));
    // Relies on the orientation DevModeToPrinterConfig has just stored. With orientation 2 the
    // sides are swapped, so a page measured as 2970 wide and 2100 high is still stored with length
    // 2970 and width 2100.
    if (c.Orientation == 2) {
        c.PaperLength = static_cast<uint16_t>(width);
        c.PaperWidth = static_cast<uint16_t>(height);
    } else {
        c.PaperLength = static_cast<uint16_t>(height);
        c.PaperWidth = static_cast<uint16_t>(width);
    }
}
