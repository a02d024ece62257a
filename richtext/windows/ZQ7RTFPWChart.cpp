// The print preview in its chart mode: a chart's page at the page's width,
// copied, printed, exported, sent or handed back to be defined again.
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/zq7Idiom.h"
#include "correspondence/DocumentLibrary.h"
#include "listing/ListingJobs.h"
#include "listing/PrintEntry.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Printers.h"
#include "printing/ZQ7PRNDL.h"
#include "richtext/windows/ZQ7GRAFRTFF.h"
#include "richtext/windows/ZQ7RTFPW.h"

namespace {
// Captions and titles are held as ANSI bytes, so they pass through UTF-8 before Qt sees them;
// handing them over unconverted would garble accented letters.
QString Q(const std::string& ansi) { return QString::fromUtf8(AnsiToUtf8(ansi)); }
}  // namespace

// The actions behind the preview's buttons while it shows a chart. The window is its QObject
// parent and deletes it, so the button lambdas can hold a reference to it. The request is only
// referenced and must outlive the window. The button pointers stay null until SetChart fills them
// in.
class TPreviewChartMode : public QObject {
public:
    TPreviewChartMode(TZQ7RTFPWF& Window, TGraficRTF& Request) : QObject(&Window), w_(Window), r_(Request) {}
    TZQ7RTFPWF& w_;
    TGraficRTF& r_;
    QPushButton *define_ = nullptr, *config_ = nullptr, *copy_ = nullptr, *f2_ = nullptr;

    // Define again: the listing goes back to its designer unless another
    // person has its working copy open.
    void Define() {
        const std::string name = ExtractFileName(r_.Title);
        // Cuts the extension off the bare name: "sales.rtf" has 9 characters and ".rtf" 4, so the
        // first 5, "sales", remain.
        const std::string base = name.substr(0, name.size() - ExtractFileExt(name).size());
        if (WorkCopyInUse(base, ExtractFilePath(r_.Title))) {
            ShowMessageBox(CaptionTextOr(1440, "No se puede abrir el documento"), dkWarning, dbOK, 0,
                           Trim(w_.windowTitle().toStdString()));
            return;
        }
        // The mode is set before the window closes, so whoever gets mrChartRetry from
        // RunChartPreview finds cmEdit already in the request.
        r_.Mode = cmEdit;
        w_.done(mrChartRetry);
    }
    // The printer's copies and the printer the next print starts from.
    void Configure() {
        // The print dialog is a hook that a program may leave unset, so it is tested before the
        // call.
        if (!RtfPrintDialog) {
            ShowMessageBox("El di\xE1logo de impresi\xF3n no est\xE1 disponible en este programa.", dkWarning, dbOK, 0,
                           " Imprimir");
            return;
        }
        TRtfPrintRequest q;
        q.PageCount = 1;
        q.AllowPages = false;
        q.Collate = true;
        q.Copies = std::max(1, Printer().Copies);
        // A cancelled dialog leaves the printer's copies as they were. Both directions are held to
        // at least 1, so a count of 0 becomes 1.
        if (RtfPrintDialog(q)) Printer().Copies = std::max(1, q.Copies);
    }
    void Send() {
        r_.Chart->CopyToClipboard();
        // The record is marked as sent only when the job reports mrChartDone; any other result
        // leaves the mark untouched.
        if (PrintChartDocument(cmSend, r_.Title, *r_.Chart, 0) == mrChartDone) r_.Chart->Record().Sent = true;
    }
};

void ChartPrint(TPreviewChartMode& C) {
    // Only a printer that takes settings prints; the dialog is asked first.
    TZQ7DevMode dm;
    std::string device;
    // Only the success of this call matters here: the settings and device name it fills in are not
    // used afterwards.
    if (!GetPrinterDevMode(Printer(), dm, device)) {
        ShowMessageBox("La impresora no est\xE1 disponible.", dkWarning, dbOK, 0, " Imprimir");
        return;
    }
    AskPrintDialog = true;
    PrintChartDocument(cmPrint, C.r_.Title, *C.r_.Chart, 0);
    // The flag is global, so it is lowered again once the job returns; otherwise it would stay
    // raised for later prints.
    AskPrintDialog = false;
}

void ChartExport(TPreviewChartMode& C) {
    // Shift is read at the moment of the export, and holding it down raises the global flag for
    // this one job; the flag is cleared below whether or not Shift was held.
    if (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier) OpenExportedFile = true;
    PrintChartDocument(cmExport, C.r_.Title, *C.r_.Chart, 0);
    OpenExportedFile = false;
}

// Returns true when the key has been dealt with. F2 counts as handled even while its button is
// disabled. Both keys go through the buttons, so they run whatever SetChart connected to them.
bool ChartKey(TPreviewChartMode& C, QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_F2:
            if (C.f2_->isEnabled()) C.f2_->click();
            return true;
        case Qt::Key_Insert:
            C.copy_->click();
            return true;
        default: return false;
    }
}

void TZQ7RTFPWF::SetChart(TGraficRTF& Request) {
    chart_ = new TPreviewChartMode(*this, Request);
    setWindowTitle(Q(CaptionTextOr(336, " Vista Preliminar ") + Trim(Request.Title)));
    // The bar's own buttons act on the chart.
    TPreviewChartMode& c = *chart_;
    c.define_ = define_;
    c.config_ = config_;
    c.copy_ = copy_;
    c.f2_ = f2_;
    // Null receiver and slot drop all the connections of clicked. This has to come before the
    // connects below, or a click would run the document's action as well as the chart's.
    for (QPushButton* b : {define_, config_, copy_, f2_}) QObject::disconnect(b, &QPushButton::clicked, nullptr, nullptr);
    define_->setToolTip(Q(CaptionTextOr(119, "Definir de nuevo el listado")));
    // The literal is split because f is a hex digit: written in one piece, the escape \xE1 would
    // swallow it.
    copy_->setToolTip(Q(CaptionTextOr(4101, "Copiar el gr\xE1" "fico")));
    copy_->show();
    config_->setEnabled(true);
    f2_->setToolTip(Q(CaptionTextOr(143, "Enviar por correo")));
    f4_->setToolTip(Q(CaptionTextOr(139, "Exportar el gr\xE1" "fico")));
    f3_->setToolTip(QString());
    f3_->setEnabled(false);
    // A listing defined again: kind 3, unless it is the program's own chart.
    define_->setEnabled(Request.Chart && Request.Chart->Record().ReportKind == 3 &&
                        Request.Title != CaptionTextOr(3093, "\x01"));
    f2_->setEnabled(OperationAccess(10232) != 0);
    thumbsAllowed_ = false;
    if (thumbsPanel_->isVisible()) ToggleThumbs();
    for (QWidget* b : {static_cast<QWidget*>(first_), static_cast<QWidget*>(prior_), static_cast<QWidget*>(pageBox_),
                       static_cast<QWidget*>(pageLabel_), static_cast<QWidget*>(next_), static_cast<QWidget*>(last_),
                       static_cast<QWidget*>(thumbsButton_)})
        b->hide();
    connect(define_, &QPushButton::clicked, this, [&c] { c.Define(); });
    connect(config_, &QPushButton::clicked, this, [&c] { c.Configure(); });
    connect(copy_, &QPushButton::clicked, this, [&c] { c.r_.Chart->CopyToClipboard(); });
    connect(f2_, &QPushButton::clicked, this, [&c] { c.Send(); });
    // Closing with this button must give mrChartCancel, so its earlier connections are removed
    // first.
    QObject::disconnect(cancel_, &QPushButton::clicked, nullptr, nullptr);
    connect(cancel_, &QPushButton::clicked, this, [this] { done(mrChartCancel); });
    FormResize();
    SetZoom({TPreviewZoomMode::PageWidth, 100});
}

int RunChartPreview(TGraficRTF& Request, const QTextDocument& Body, const TWPPageLayout& Page) {
    TZQ7RTFPWF w(Body, Page, Request.Title, QApplication::activeWindow());
    w.SetChart(Request);
    // The window is not shown yet, so the active window is still the one the user came from, and
    // the preview takes over its maximized state.
    if (QWidget* a = QApplication::activeWindow(); a && a->isMaximized()) w.setWindowState(Qt::WindowMaximized);
    return w.exec();
}
