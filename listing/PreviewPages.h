// The preview's pages: each page a listing produces for the preview is
// recorded as a QPicture (vector records, so zooming never runs the listing
// again) together with the texts drawn on it (for the search) and the prompt
// markers of its prompt formulas (for the input boxes). A preview run keeps
// the pages in its page cache and produces the missing ones on demand.
#pragma once

#include <QPicture>
#include <QRectF>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "listing/PreviewCache.h"
#include "platform/ui/Printers.h"

class TInforme;
class QPainter;

// A printer's page as the preview draws it, at 96 pixels an inch; false
// when the device gives no page. The paper's size is rounded up to whole
// pixels (one is 15 twips here): a paper measured smaller than the
// printer's (an A4 of 595 points at 793 pixels, 11895 twips) would refuse a
// layout in the preview that the printer's page holds.
bool ScreenPageOf(const TPrinterDevice& Printer, TPrinterDevice& Page);

// A text drawn on a page: page pixels at 100 %; Edges[i] is the offset of
// character i from X (Edges has one entry more than Text has characters).
struct TPreviewText {
    std::string Text;   // ANSI, at most 800 characters
    float X = 0, Top = 0, Bottom = 0;
    std::vector<float> Edges;
};

// A prompt formula's marker: the place of its input box and its entry in
// the listing's prompt lists.
struct TPreviewPrompt {
    int Index = 0;
    std::string Value;   // the text drawn before the marker
    float Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TPreviewPage {
    QPicture Picture;
    std::vector<TPreviewText> Texts;
    std::vector<TPreviewPrompt> Prompts;
    // The record-hint areas of the page (kept in the text-item cache).
    std::vector<TPreviewHintItem> Hints;
    // The page as one cache entry, and back.
    std::string Save() const;
    bool Load(const std::string& Bytes);
};

// Records what a listing draws on a page of Device (its pixels, its
// resolution) into Page: pictures and texts; the prompt markers are kept
// apart and never drawn.
class TPreviewPageRecorder;
std::unique_ptr<TPreviewPageRecorder> NewPreviewPageRecorder(const TPrinterDevice& Device, TPreviewPage& Page);
QPaintDevice* RecorderDevice(TPreviewPageRecorder& Recorder);
void DeleteRecorder(TPreviewPageRecorder* Recorder);
struct TPreviewRecorderDelete {
    void operator()(TPreviewPageRecorder* R) const { DeleteRecorder(R); }
};

// The marker's entry of a drawn text: the position of its prompt (>= 0) and
// the text before the marker; -1 when the text holds no marker.
int ParsePromptMarker(const std::string& Text, std::string* Value = nullptr);

// ---- search ----
// Whether every character is a digit or one of "+-,.": numbers are then
// sought without their thousands dots.
bool IsNumericSearchText(const std::string& Text);
struct TPreviewMatch {
    int Text = -1;               // index in the page's texts
    int Start = 0, Length = 0;   // characters of that text
    float X = 0, Top = 0, Right = 0, Bottom = 0;   // page pixels at 100 %
};
// Every match of Search on the page, record by record in drawn order, left
// to right inside a record (accents and case folded; a numeric search
// ignores thousands dots and marks the number as printed).
std::vector<TPreviewMatch> FindPreviewMatches(const TPreviewPage& Page, const std::string& Search);
// Draws Page at Zoom percent on Painter (its origin the page's top-left),
// the match marked when given.
void DrawPreviewPage(QPainter& Painter, const TPreviewPage& Page, double Zoom, const TPreviewMatch* Match = nullptr);

// ---- attachment labels of the correspondence outbox listing ----
// The label head of an attachment line pattern ("Fichero adjunto : %s"):
// what stands before its "%s" (the whole pattern without one).
std::string AttachmentLabelHead(const std::string& Pattern);
// The page's texts that hold one of Heads (blank heads ignored), in drawn order.
std::vector<int> FindAttachmentLabels(const TPreviewPage& Page, const std::vector<std::string>& Heads);
// The attachment a label names: what follows the first head found, trimmed,
// without ")", its file-name part, in lower case; "" when no head is there.
std::string ParseAttachmentLabel(const std::string& Text, const std::vector<std::string>& Heads);
// A text's bounds on the page (pixels at 100 %).
QRectF PreviewTextBounds(const TPreviewText& Text);
// Draws the labels over their texts as links: blue, bold, underlined.
void DrawAttachmentLabels(QPainter& Painter, const TPreviewPage& Page, double Zoom, const std::vector<int>& Labels);

// ---- a run of a listing into the preview ----
// The report runs on its own page at screen resolution (96 dots an inch);
// the run's report printer comes back when the run object goes.
class TPreviewRun {
public:
    explicit TPreviewRun(TInforme& Report);
    ~TPreviewRun();
    TPreviewRun(const TPreviewRun&) = delete;
    TPreviewRun& operator=(const TPreviewRun&) = delete;

    TInforme& Report() const { return report_; }
    const TPrinterDevice& Device() const { return device_; }
    int PageWidth() const { return device_.PhysicalWidth; }
    int PageHeight() const { return device_.PhysicalHeight; }

    // Page N from the cache, else produced now (running the listing up to
    // it). False when the run has no page N. A page that fails to draw
    // raises and is not kept.
    bool GetPage(int N, TPreviewPage& Page);
    // Pages produced so far and whether the run reached its end.
    int PagesProduced() const { return produced_.load(); }
    bool Finished() const { return finished_.load(); }
    // The last page, producing every page up to it; 0 when there is none.
    // Progress (pages so far) is told after each page; false from it stops.
    int GoToLast(const std::function<bool(int)>& Progress = {});
    // The next match of Text. Direction 0: the first match from page 1;
    // 2: the match after match Ordinal of Page (the next pages' first);
    // 1: the match before it (the previous pages' last). Page and Ordinal
    // (from 1) become the match found; false, untouched, when there is none
    // or Progress (page being searched) answered false. Needs the cache.
    bool Search(const std::string& Text, int Direction, int& Page, int& Ordinal, TPreviewMatch& Match,
                const std::function<bool(int)>& Progress = {});

    TCacheStream& PageCache() { return *pageCache_; }
    TCacheStream& TextItemCache() { return *textItemCache_; }
    bool CacheOn() const { return pageCache_->Enabled(); }
    // Told once, when the cache switched itself off for lack of space.
    std::function<void()> OnCacheOff;

    // ---- pages ahead on a worker thread (the thumbnails) ----
    // Starts producing the pages after the last produced one; OnAhead is
    // called on the worker after each page with its number.
    void StartAhead();
    // Asks the worker to end after its page and waits for it.
    void StopAhead();
    bool AheadRunning() const { return aheadRunning_.load(); }
    std::function<void(int)> OnAhead;

private:
    bool produce(int N, TPreviewPage& Page);
    void store(const TPreviewPage& Page);
    TInforme& report_;
    TPrinterDevice device_;
    std::unique_ptr<TPrinter> ownPrinter_;
    std::unique_ptr<TCacheStream> pageCache_, textItemCache_;
    std::atomic<int> produced_{0};
    std::atomic<bool> finished_{false};
    bool cacheOffTold_ = false;
    // The report is used by one thread at a time.
    std::mutex runLock_;
    std::thread ahead_;
    std::atomic<bool> aheadStop_{false}, aheadRunning_{false};
};
