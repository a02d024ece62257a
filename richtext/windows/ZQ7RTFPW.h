// richtext/windows/ZQ7RTFPW.h: the print preview of a document: its pages
// one at a time with their letterhead, paging, zoom, a search through the
// text, page thumbnails, the user's printer, print and export to PDF. Shown
// by a merge, the print, export, send and define-again buttons run that
// merge again.
#pragma once

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

#include "richtext/windows/ZQ7WPOUT.h"

class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPoint;
class QPushButton;
class QScrollArea;
class QSplitter;
class QTextCursor;
class QTextDocument;
class QWidget;
class TPreviewChartMode;
struct TGraficRTF;
class tRTFMerge;
class TZQ7Taula;

// The zoom of the preview: a percentage (100: the paper's real size on the
// screen) or one of the automatic zooms.
enum class TPreviewZoomMode { Percent, PageWidth, WholePage };
struct TPreviewZoom {
    TPreviewZoomMode Mode = TPreviewZoomMode::WholePage;
    int Percent = 100;
    bool operator==(const TPreviewZoom&) const = default;
};
// Zoom in: 66, 75, whole page, 100, page width, 200, 250, 400; zoom out:
// 400, 250, 200, 100; page width to 100, 100 to whole page, whole page to
// 75, 75 or less to 66.
TPreviewZoom ZoomIn(TPreviewZoom Z);
TPreviewZoom ZoomOut(TPreviewZoom Z);
bool CanZoomIn(TPreviewZoom Z);
bool CanZoomOut(TPreviewZoom Z);

// Unit state read by callers: a preview is up, and how the last one was left
// (1 maximized, 2 otherwise; 0 before any).
extern bool PreviewShowing;
extern int PreviewWindowState;

// The modal result of define again: the caller opens the template.
constexpr int PreviewDefineAgain = 4;

// The thumbnail panel's width kept above 130 pixels and below half the
// window's width (at least the lower bound when the window is narrow).
int ClampThumbsWidth(int Wanted, int WindowWidth);
// The printer panel between the left buttons and the zoom buttons: cut to
// 333 pixels, and only that wide it has room for the captions.
struct TPrinterPanelShape {
    int Width = 0;
    bool Captions = false;
};
TPrinterPanelShape PrinterPanelShape(int Room);

class TZQ7RTFPWF : public QDialog {
public:
    TZQ7RTFPWF(const QTextDocument& Body, const TWPPageLayout& Page, const std::string& Caption,
               QWidget* parent = nullptr);
    ~TZQ7RTFPWF() override;
    int CurrentPage() const { return current_; }   // 0-based
    int PageCount() const { return pages_; }
    void ShowPage(int Index);
    TPreviewZoom Zoom() const { return zoom_; }
    void SetZoom(TPreviewZoom Z);
    bool SearchOpen() const;
    void ToggleSearch();
    // Searches the search box's text from the last hit (Restart: from the
    // start); a hit is selected and its page shown; none says so.
    bool Search(bool Forward, bool Restart);
    QTextCursor Hit() const;
    // The pixels per point the page is drawn at.
    double Scale() const;
    // Shows a chart's page: its own buttons, one page at the page's width.
    void SetChart(TGraficRTF& Request);
    bool ThumbsShown() const;
    void ToggleThumbs();
    // Merge mode: the buttons act on Merge (not owned), which showed this
    // document; Caption is the file name the merge named.
    void UseMerge(tRTFMerge& Merge);
    tRTFMerge* Merge() const { return merge_; }
    // The user's printer configuration shown again.
    void ShowPrinterConfig();

    // The link target under a point of the page shown (empty: none); the
    // area there: 1 header, 2 footer, 0 body.
    std::string LinkAt(const QPoint& Pixel) const;
    int PageAreaAt(const QPoint& Pixel, int* Position = nullptr) const;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* e) override;

private:
    void Render();
    void Step(int Delta);
    void Print();
    void Export();
    void UpdateButtons();
    void FormResize();
    void FillThumbs();
    void FollowThumbs();
    void ConfigClick();
    void PrintMerge();
    void ExportMerge(bool OpenWhenDone);
    void SendMerge();
    void PrepareFollowingMerge(tRTFMerge& Other, const tRTFMerge& M, int Mode, TZQ7Taula* Fresh) const;
    void DefineAgain();
    void Scroll(Qt::Orientation Which, int Units, bool ByPage);
    std::unique_ptr<QTextDocument> body_;   // the document as handed over
    std::unique_ptr<QTextDocument> doc_;    // laid out on the pages
    TWPPageLayout page_;
    std::unique_ptr<QTextCursor> hit_;
    int current_ = 0, pages_ = 1;
    bool searching_ = false;
    TPreviewZoom zoom_;
    tRTFMerge* merge_ = nullptr;
    std::string caption_;
    QWidget* bar_;
    QSplitter* splitter_;
    QWidget* thumbsPanel_;
    QLabel* thumbsTitle_;
    QListWidget* thumbs_;
    bool thumbsFilled_ = false;
    bool thumbsAllowed_ = true;   // the chart's preview has no thumbnails
    bool fieldMarks_ = false;     // LUMERA's documents show their fields' marks
    QScrollArea* scroll_;
    QLabel* view_;
    QLineEdit *pageBox_, *searchBox_;
    QWidget* searchPanel_;
    QLabel* searchLabel_;
    QPushButton *define_, *config_, *thumbsButton_, *first_, *prior_, *next_, *last_, *zoomOut_, *zoomIn_, *whole_,
        *width_, *real_, *print_, *copy_, *f1_, *f2_, *f3_, *f4_, *cancel_, *searchBack_, *searchOn_;
    QLabel* pageLabel_;
    friend class TPreviewChartMode;
    TPreviewChartMode* chart_ = nullptr;
    QFrame* printerPanel_;
    QLabel *lImp_, *lPaper_, *printerName_, *paper_, *orientation_, *quality_;
};

// The merge's preview opens maximized when the question viewer, else the
// document editor, that is open is maximized; with neither, as the main window.
bool MergePreviewMaximized();

// The merge's preview of its document (the merge's mode 2): the window in
// merge mode, shown modally; its modal result. The merge keeps the page
// shown last (1-based) and the page count.
int RunMergePreview(tRTFMerge& Merge, const QTextDocument& Body, const TWPPageLayout& Page);

// The preview of Body, modal; its modal result.
int RunDocumentPreview(const QTextDocument& Body, const TWPPageLayout& Page, const std::string& Caption,
                       QWidget* parent = nullptr);
