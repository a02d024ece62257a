/*
 * Runs a report page by page into memory, keeps the pages in two caches, and searches and draws
 * them. TPreviewRun::produce lets the report draw on a TPreviewPageRecorder, whose engine fills a
 * TPreviewPage with a picture, the texts and the prompt boxes; store saves it, and GetPage loads
 * it back or produces what is lacking. Positions on a page are in its pixels at 96 dots an inch,
 * and zoom comes in only when drawing. The asking thread and the one working ahead share one
 * report, so both hold runLock_ around produce.
 */
#include "listing/PreviewPages.h"

#include <QBuffer>
#include <QDataStream>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPainter>
#include <QTextItem>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/ZQ7Funcions.h"
#include "listing/CINFORME.h"
#include "listing/DeviceUnits.h"
#include "listing/INFOCONT.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/PageDevice.h"
#include "platform/ui/QtText.h"

namespace {

// Load relies on this limit too: a text of 800 bytes has 801 edges, and more than that is refused.
constexpr size_t kMaxRecordText = 800;

// Passes every drawing on to a painter on the page's picture, except the
// prompt markers, and notes the texts with their place on the page.
class TRecorderEngine : public QPaintEngine {
public:
    // AllFeatures makes Qt hand over transforms, clips and the rest as they are instead of
    // emulating them, so updateState has to pass them on.
    explicit TRecorderEngine(TPreviewPage& Page) : QPaintEngine(QPaintEngine::AllFeatures), page_(Page) {}
    QPaintDevice* Device = nullptr;
    bool begin(QPaintDevice*) override {
        page_.Picture = QPicture();
        target_ = std::make_unique<QPainter>(&page_.Picture);
        // Fonts come in the recorder's points; the picture may count others.
        fontScale_ = 96.0 / std::max(1, page_.Picture.logicalDpiY());
        setActive(true);
        return true;
    }
    bool end() override {
        if (target_) target_->end();
        target_.reset();
        setActive(false);
        return true;
    }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState& s) override {
        if (!target_) return;
        const DirtyFlags f = s.state();
        // The transform goes first because the target painter reads clip paths in the coordinates
        // of its current transform. A copy stays in transform_ for drawTextItem, which has to
        // place texts on the page itself.
        if (f & DirtyTransform) {
            transform_ = s.transform();
            target_->setWorldTransform(transform_);
        }
        if (f & DirtyPen) target_->setPen(s.pen());
        if (f & DirtyBrush) target_->setBrush(s.brush());
        if (f & DirtyBrushOrigin) target_->setBrushOrigin(s.brushOrigin());
        // font_ keeps the unscaled font for measuring. A font set in pixels has a point size of -1
        // and is passed on unscaled.
        if (f & DirtyFont) {
            font_ = s.font();
            QFont t = font_;
            if (t.pointSizeF() > 0) t.setPointSizeF(t.pointSizeF() * fontScale_);
            target_->setFont(t);
        }
        if (f & DirtyBackground) target_->setBackground(s.backgroundBrush());
        if (f & DirtyBackgroundMode) target_->setBackgroundMode(s.backgroundMode());
        if (f & DirtyClipRegion) target_->setClipRegion(s.clipRegion(), s.clipOperation());
        if (f & DirtyClipPath) target_->setClipPath(s.clipPath(), s.clipOperation());
        if (f & DirtyClipEnabled) target_->setClipping(s.isClipEnabled());
        if (f & DirtyHints) target_->setRenderHints(s.renderHints());
        if (f & DirtyCompositionMode) target_->setCompositionMode(s.compositionMode());
        if (f & DirtyOpacity) target_->setOpacity(s.opacity());
    }
    void drawRects(const QRectF* r, int n) override { target_->drawRects(r, n); }
    void drawRects(const QRect* r, int n) override { target_->drawRects(r, n); }
    void drawLines(const QLineF* l, int n) override { target_->drawLines(l, n); }
    void drawLines(const QLine* l, int n) override { target_->drawLines(l, n); }
    void drawEllipse(const QRectF& r) override { target_->drawEllipse(r); }
    void drawEllipse(const QRect& r) override { target_->drawEllipse(r); }
    void drawPath(const QPainterPath& p) override { target_->drawPath(p); }
    void drawPoints(const QPointF* p, int n) override { target_->drawPoints(p, n); }
    void drawPoints(const QPoint* p, int n) override { target_->drawPoints(p, n); }
    void drawPolygon(const QPointF* p, int n, PolygonDrawMode m) override {
        if (m == PolylineMode) target_->drawPolyline(p, n);
        else target_->drawPolygon(p, n, m == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    }
    void drawPolygon(const QPoint* p, int n, PolygonDrawMode m) override {
        if (m == PolylineMode) target_->drawPolyline(p, n);
        else target_->drawPolygon(p, n, m == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
    }
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override { target_->drawPixmap(r, pm, sr); }
    void drawTiledPixmap(const QRectF& r, const QPixmap& pm, const QPointF& p) override {
        target_->drawTiledPixmap(r, pm, p);
    }
    void drawImage(const QRectF& r, const QImage& im, const QRectF& sr, Qt::ImageConversionFlags f) override {
        target_->drawImage(r, im, sr, f);
    }
    // p is the start of the baseline, so the top lies an ascent above it and the bottom a descent
    // below. A prompt marker becomes a TPreviewPrompt and is left out of the picture; other text
    // is both drawn and noted.
    void drawTextItem(const QPointF& p, const QTextItem& ti) override {
        const QString qtext = ti.text();
        std::string text = FromQString(qtext);
        QFontMetricsF m(font_, Device);
        const QPointF at = transform_.map(p);
        // The lengths of the transformed unit vectors give the scale even under rotation: a
        // quarter turn at double size has m11 0 and m12 2, so sx is 2.
        const double sx = std::hypot(transform_.m11(), transform_.m12());
        const double sy = std::hypot(transform_.m21(), transform_.m22());
        std::string value;
        const int prompt = ParsePromptMarker(text, &value);
        if (prompt >= 0) {
            TPreviewPrompt pr;
            pr.Index = prompt;
            pr.Value = value;
            pr.Left = static_cast<float>(at.x());
            pr.Top = static_cast<float>(at.y() - m.ascent() * sy);
            pr.Height = static_cast<float>(m.height() * sy);
            pr.Width = static_cast<float>(m.horizontalAdvance(ToQString(value)) * sx);
            page_.Prompts.push_back(pr);
            return;   // the box stands in its place
        }
        target_->drawTextItem(p, ti);
        TPreviewText t;
        if (text.size() > kMaxRecordText) text.resize(kMaxRecordText);
        t.Text = text;
        t.X = static_cast<float>(at.x());
        t.Top = static_cast<float>(at.y() - m.ascent() * sy);
        t.Bottom = static_cast<float>(at.y() + m.descent() * sy);
        // Edge i is the distance from X to the end of the first i characters, so "abc" gets four
        // edges, the first 0. FindPreviewMatches looks edges up by position in Text, hence one
        // more than its size.
        t.Edges.reserve(text.size() + 1);
        const QString q = ToQString(text);
        for (qsizetype i = 0; i <= q.size() && static_cast<size_t>(i) <= text.size(); ++i)
            t.Edges.push_back(static_cast<float>(m.horizontalAdvance(q.left(i)) * sx));
        while (t.Edges.size() < text.size() + 1) t.Edges.push_back(t.Edges.empty() ? 0.f : t.Edges.back());
        page_.Texts.push_back(std::move(t));
    }

private:
    TPreviewPage& page_;
    std::unique_ptr<QPainter> target_;
    QTransform transform_;
    QFont font_;
    double fontScale_ = 1;
};

}  // namespace

class TPreviewPageRecorder : public TPrinterPageDevice {
public:
    TPreviewPageRecorder(const TPrinterDevice& Device, TPreviewPage& Page) : TPrinterPageDevice(Device), engine_(Page) {
        engine_.Device = this;
    }
    ~TPreviewPageRecorder() override = default;
    QPaintEngine* paintEngine() const override { return const_cast<TRecorderEngine*>(&engine_); }

private:
    TRecorderEngine engine_;
};

std::unique_ptr<TPreviewPageRecorder> NewPreviewPageRecorder(const TPrinterDevice& Device, TPreviewPage& Page) {
    return std::make_unique<TPreviewPageRecorder>(Device, Page);
}
QPaintDevice* RecorderDevice(TPreviewPageRecorder& Recorder) { return &Recorder; }
void DeleteRecorder(TPreviewPageRecorder* Recorder) { delete Recorder; }

// The text before the marker is the value and the digits after it the index: "12,50", the marker
// and "3" give 3 and "12,50". Without a marker or a digit right after it the answer is -1 and
// Value stays as it was.
int ParsePromptMarker(const std::string& Text, std::string* Value) {
    const size_t at = Text.find(kPromptMarker);
    if (at == std::string::npos) return -1;
    size_t i = at + std::strlen(kPromptMarker);
    if (i >= Text.size() || Text[i] < '0' || Text[i] > '9') return -1;
    long long n = 0;
    for (size_t k = 0; i < Text.size() && k < 100 && Text[i] >= '0' && Text[i] <= '9'; ++i, ++k) {
        n = n * 10 + (Text[i] - '0');
        // Tested at each digit, so n cannot overflow however many digits follow, and the result
        // fits an int.
        if (n > 0x7fffffff) return -1;
    }
    if (Value) *Value = Text.substr(0, at);
    return static_cast<int>(n);
}

// ---------------------------------------------------------------------------
// Pages as cache entries

std::string TPreviewPage::Save() const {
    QByteArray b;
    {
        QDataStream s(&b, QIODevice::WriteOnly);
        // Version, precision and the order of the fields must match Load exactly. Hints are not
        // part of these bytes; store puts them in textItemCache_.
        s.setVersion(QDataStream::Qt_6_0);
        s.setFloatingPointPrecision(QDataStream::SinglePrecision);
        s << Picture;
        s << static_cast<quint32>(Texts.size());
        for (const TPreviewText& t : Texts) {
            s << QByteArray::fromStdString(t.Text) << t.X << t.Top << t.Bottom << static_cast<quint32>(t.Edges.size());
            for (float e : t.Edges) s << e;
        }
        s << static_cast<quint32>(Prompts.size());
        for (const TPreviewPrompt& p : Prompts)
            s << static_cast<qint32>(p.Index) << QByteArray::fromStdString(p.Value) << p.Left << p.Top << p.Width
              << p.Height;
    }
    return b.toStdString();
}

bool TPreviewPage::Load(const std::string& Bytes) {
    QByteArray b = QByteArray::fromStdString(Bytes);
    QDataStream s(b);
    s.setVersion(QDataStream::Qt_6_0);
    s.setFloatingPointPrecision(QDataStream::SinglePrecision);
    Texts.clear();
    Prompts.clear();
    s >> Picture;
    quint32 n = 0;
    s >> n;
    // The count is tested before the resize, so a damaged one does not set the size. After a false
    // answer the page may be partly filled.
    if (s.status() != QDataStream::Ok || n > 1000000) return false;
    Texts.resize(n);
    for (TPreviewText& t : Texts) {
        QByteArray text;
        quint32 e = 0;
        s >> text >> t.X >> t.Top >> t.Bottom >> e;
        if (s.status() != QDataStream::Ok || e > kMaxRecordText + 1) return false;
        t.Text = text.toStdString();
        t.Edges.resize(e);
        for (float& x : t.Edges) s >> x;
    }
    s >> n;
    if (s.status() != QDataStream::Ok || n > 1000000) return false;
    Prompts.resize(n);
    for (TPreviewPrompt& p : Prompts) {
        qint32 i = 0;
        QByteArray v;
        s >> i >> v >> p.Left >> p.Top >> p.Width >> p.Height;
        p.Index = i;
        p.Value = v.toStdString();
    }
    return s.status() == QDataStream::Ok;
}

// ---------------------------------------------------------------------------
// Search

bool IsNumericSearchText(const std::string& Text) {
    if (Text.empty()) return false;
    for (char c : Text)
        if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == ',' || c == '.')) return false;
    return true;
}

namespace {

std::string WithoutDots(const std::string& S) {
    std::string r;
    for (char c : S)
        if (c != '.') r += c;
    return r;
}

}  // namespace

// Both sides go through FoldAccentsUpper, and positions found in the result are used on the
// original text, so the folding must keep the length. A numeric search leaves out the dots on both
// sides: "1234" finds "1.234".
std::vector<TPreviewMatch> FindPreviewMatches(const TPreviewPage& Page, const std::string& Search) {
    std::vector<TPreviewMatch> out;
    std::string search = Search;
    bool numeric = false;
    if (IsNumericSearchText(Search)) {
        std::string d = WithoutDots(Search);
        // A search of dots alone would be empty without them, so it stays a plain text search.
        if (!TrimBoth(d).empty()) {
            search = d;
            numeric = true;
        }
    }
    if (TrimBoth(search).empty()) return out;
    const std::string wanted = FoldAccentsUpper(search);
    for (size_t r = 0; r < Page.Texts.size(); ++r) {
        const TPreviewText& t = Page.Texts[r];
        const std::string own = t.Text;
        const std::string hay = FoldAccentsUpper(numeric ? WithoutDots(own) : own);
        for (size_t pos = hay.find(wanted); pos != std::string::npos; pos = hay.find(wanted, pos + 1)) {
            size_t start = pos, length = wanted.size();
            if (numeric) {
                // Back to the printed text: the dots before it, then the span
                // that holds as many digits as were sought.
                size_t k = 0, seen = 0;
                // With "Total 1.234,50" and "1234", pos is 6 in the text without dots. Six
                // characters lead to k = 6, and four more not counting the dot to e = 11, so the
                // match covers the five characters "1.234".
                while (k < own.size() && seen < pos) {
                    if (own[k] != '.') ++seen;
                    ++k;
                }
                while (k < own.size() && own[k] == '.') ++k;
                start = k;
                size_t e = k, digits = 0;
                while (e < own.size() && digits < wanted.size()) {
                    if (own[e] != '.') ++digits;
                    ++e;
                }
                length = e - k;
            }
            TPreviewMatch m;
            m.Text = static_cast<int>(r);
            m.Start = static_cast<int>(start);
            m.Length = static_cast<int>(length);
            // Clamped to the last edge, so a position past the edges gives the end of the text.
            const size_t a = std::min(start, t.Edges.empty() ? 0 : t.Edges.size() - 1);
            const size_t b = std::min(start + length, t.Edges.empty() ? 0 : t.Edges.size() - 1);
            m.X = t.X + (t.Edges.empty() ? 0 : t.Edges[a]);
            m.Right = t.X + (t.Edges.empty() ? 0 : t.Edges[b]);
            m.Top = t.Top;
            m.Bottom = t.Bottom;
            out.push_back(m);
        }
    }
    return out;
}

void DrawPreviewPage(QPainter& Painter, const TPreviewPage& Page, double Zoom, const TPreviewMatch* Match) {
    Painter.save();
    Painter.scale(Zoom / 100.0, Zoom / 100.0);
    Painter.drawPicture(0, 0, Page.Picture);
    if (Match && Match->Text >= 0) {
        QColor mark = QColor(0x33, 0x66, 0xCC);
        mark.setAlpha(110);
        Painter.fillRect(QRectF(Match->X, Match->Top, Match->Right - Match->X, Match->Bottom - Match->Top), mark);
    }
    Painter.restore();
}

// ---------------------------------------------------------------------------
// Attachment labels

std::string AttachmentLabelHead(const std::string& Pattern) {
    const size_t slot = Pattern.find("%s");
    return slot == std::string::npos ? Pattern : Pattern.substr(0, slot);
}

namespace {

// The order of Heads decides, not the place in the text: the first head found anywhere wins.
// Length is set only when one is found.
size_t FindHead(const std::string& Text, const std::vector<std::string>& Heads, size_t& Length) {
    for (const std::string& h : Heads) {
        // An empty head would be found at 0 in any text.
        if (Trim(h).empty()) continue;
        if (const size_t at = Text.find(h); at != std::string::npos) {
            Length = h.size();
            return at;
        }
    }
    return std::string::npos;
}

}  // namespace

std::vector<int> FindAttachmentLabels(const TPreviewPage& Page, const std::vector<std::string>& Heads) {
    std::vector<int> labels;
    size_t length = 0;
    for (size_t i = 0; i < Page.Texts.size(); ++i)
        if (FindHead(Page.Texts[i].Text, Heads, length) != std::string::npos) labels.push_back(static_cast<int>(i));
    return labels;
}

std::string ParseAttachmentLabel(const std::string& Text, const std::vector<std::string>& Heads) {
    size_t length = 0;
    const size_t at = FindHead(Text, Heads, length);
    if (at == std::string::npos) return std::string();
    // With the head "File: ", the text "(File: C:\Docs\Plan.PDF)" leaves "C:\Docs\Plan.PDF)",
    // which loses the bracket, then the folder, and ends as "plan.pdf".
    std::string name = Trim(Text.substr(at + length));
    name.erase(std::remove(name.begin(), name.end(), ')'), name.end());
    // Only the file's own name: a label never leads into a folder.
    const size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    return Trim(AnsiLowerCase(name));
}

QRectF PreviewTextBounds(const TPreviewText& Text) {
    const float width = Text.Edges.empty() ? 0 : Text.Edges.back();
    return QRectF(Text.X, Text.Top, width, Text.Bottom - Text.Top);
}

void DrawAttachmentLabels(QPainter& Painter, const TPreviewPage& Page, double Zoom, const std::vector<int>& Labels) {
    if (Labels.empty()) return;
    Painter.save();
    Painter.scale(Zoom / 100.0, Zoom / 100.0);
    QFont font(QStringLiteral("Courier New"));
    font.setPixelSize(15);
    font.setBold(true);
    font.setUnderline(true);
    Painter.setFont(font);
    const QFontMetricsF metrics(font);
    for (int index : Labels) {
        if (index < 0 || static_cast<size_t>(index) >= Page.Texts.size()) continue;
        const TPreviewText& t = Page.Texts[static_cast<size_t>(index)];
        const QString text = ToQString(t.Text);
        QRectF r = PreviewTextBounds(t);
        // This font may run wider or higher than the printed one; the larger size covers the old
        // text and holds the new.
        r.setWidth(std::max<qreal>(r.width(), metrics.horizontalAdvance(text)));
        r.setHeight(std::max<qreal>(r.height(), metrics.height()));
        Painter.fillRect(r, Qt::white);
        Painter.setPen(QColor(0, 0, 255));
        Painter.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    Painter.restore();
}

// ---------------------------------------------------------------------------
// A run into the preview

bool ScreenPageOf(const TPrinterDevice& d, TPrinterDevice& Page) {
    if (d.PhysicalWidth <= 0 || d.PhysicalHeight <= 0 || d.DpiX <= 0 || d.DpiY <= 0) return false;
    // Rounds to the nearest pixel, while up96 rounds up so the page loses no part of a pixel at
    // its edge: 103 dots at 600 an inch are 16.48 pixels, 16 here and 17 there.
    auto at96 = [](int v, int dpi) { return static_cast<int>((static_cast<long long>(v) * 96 + dpi / 2) / dpi); };
    auto up96 = [](int v, int dpi) { return static_cast<int>((static_cast<long long>(v) * 96 + dpi - 1) / dpi); };
    Page = d;
    Page.DpiX = Page.DpiY = 96;
    Page.PhysicalWidth = up96(d.PhysicalWidth, d.DpiX);
    Page.PhysicalHeight = up96(d.PhysicalHeight, d.DpiY);
    Page.OffsetX = at96(d.OffsetX, d.DpiX);
    Page.OffsetY = at96(d.OffsetY, d.DpiY);
    return true;
}

namespace {

// The report printer's page at 96 dots an inch; A4 when it knows none.
TPrinterDevice ScreenPage(const TPrinter* Printer) {
    TPrinterDevice page;
    if (Printer && ScreenPageOf(Printer->Device(), page)) return page;
    return PaperDevice(2100, 2970, 96, 0);
}

}  // namespace

TPreviewRun::TPreviewRun(TInforme& Report) : report_(Report) {
    device_ = ScreenPage(Report.Printer());
    pageCache_ = std::make_unique<TCacheStream>();
    textItemCache_ = std::make_unique<TCacheStream>();
    auto pages = std::make_unique<TImagePrinter>(device_);
    // The listing's forced orientation and paper hold for its preview too.
    if (report_.Orientacion == toForzarVertical) pages->SetOrientation(poPortrait);
    else if (report_.Orientacion == toForzarApaisada) pages->SetOrientation(poLandscape);
    // Read after the orientation is set, because the paper is set up with it; device_ is taken
    // again afterwards since both can change the page.
    const int turned = pages->Orientation() == poLandscape ? 1 : 0;
    if (report_.Papel > 0) SetPrinterPaper(*pages, {report_.Papel, 0, 0}, turned);
    else if (report_.Papel == 0 && report_.AnchoPapel > 0 && report_.AltoPapel > 0)
        SetPrinterPaper(*pages, {0, report_.AnchoPapel, report_.AltoPapel}, turned);
    device_ = pages->Device();
    ownPrinter_ = report_.SetPrinter(std::move(pages));
    report_.ScreenRun = true;
    report_.PromptIds.Clear();
    report_.PromptAnswers.Clear();
    // An exception here leaves the object unmade and its destructor uncalled, so the printer and
    // ScreenRun are put back by hand.
    try {
        report_.AdaptLayoutToPage();
        report_.OpenData();
    } catch (...) {
        report_.ScreenRun = false;
        report_.SetPrinter(std::move(ownPrinter_));
        throw;
    }
}

TPreviewRun::~TPreviewRun() {
    // First of all, since the thread working ahead uses the report and the caches.
    StopAhead();
    report_.ScreenRun = false;
    // An exception must not leave a destructor, and the printer has to be given back even after
    // one.
    try {
        report_.CloseData();
        report_.RestoreLayout();
    } catch (...) {
    }
    report_.SetPrinter(std::move(ownPrinter_));
}

void TPreviewRun::store(const TPreviewPage& Page) {
    if (!pageCache_->Enabled()) return;
    const bool stored = pageCache_->Append(Page.Save()) && textItemCache_->AppendTextItems(Page.Hints);
    if (!stored || pageCache_->Count() != textItemCache_->Count()) {
        // The caches hold the same pages or none.
        pageCache_->SwitchOff();
        textItemCache_->SwitchOff();
    }
}

// Needs runLock_ held. Draws page N into Page, notes how far the report has come and stores the
// page if it is the next one due. False means that the report ended before N.
bool TPreviewRun::produce(int N, TPreviewPage& Page) {
    Page.Picture = QPicture();
    Page.Texts.clear();
    Page.Prompts.clear();
    Page.Hints.clear();
    report_.ProducedHints.clear();
    bool more;
    {
        // Declared before the canvas, so the canvas is destroyed first and does not outlive the
        // device it paints on.
        std::unique_ptr<TPreviewPageRecorder, TPreviewRecorderDelete> recorder(
            NewPreviewPageRecorder(device_, Page).release());
        TCanvas canvas(RecorderDevice(*recorder));
        // Shifts the drawing by the device's offsets, so recorded positions count from the corner
        // of the page.
        canvas.Painter()->translate(device_.OffsetX, device_.OffsetY);
        const bool escape = report_.EscapeCancels;
        report_.EscapeCancels = false;
        try {
            more = report_.PrintPage(&canvas, N);
        } catch (...) {
            report_.EscapeCancels = escape;
            canvas.End();
            produced_ = report_.PagesProduced();
            throw;
        }
        report_.EscapeCancels = escape;
        canvas.End();
    }
    produced_ = report_.PagesProduced();
    for (const TInforme::THintArea& a : report_.ProducedHints)
        Page.Hints.push_back({a.Left, a.Top, a.Right, a.Bottom, a.Id, a.Text});
    report_.ProducedHints.clear();
    if (!more || report_.IsFinished()) finished_ = true;
    if (report_.PagesProduced() < N) return false;
    // Entry N must be page N, so a page out of turn is handed back but not stored.
    if (pageCache_->Enabled() && pageCache_->Count() == N - 1) {
        store(Page);
        if (!pageCache_->Enabled() && !cacheOffTold_) {
            cacheOffTold_ = true;
            if (OnCacheOff) OnCacheOff();
        }
    }
    return true;
}

bool TPreviewRun::GetPage(int N, TPreviewPage& Page) {
    if (N < 1) return false;
    std::string bytes;
    auto cached = [&] {
        if (!pageCache_->Read(N, bytes) || !Page.Load(bytes)) return false;
        Page.Hints.clear();
        textItemCache_->ReadTextItems(N, Page.Hints);
        return true;
    };
    if (cached()) return true;
    if (finished_ && N > produced_) return false;
    // Must come before the lock: the thread takes runLock_ for each page, and waiting for its end
    // while holding the lock would block both.
    StopAhead();
    std::lock_guard<std::mutex> g(runLock_);
    // The thread may have stored the page before it stopped.
    if (cached()) return true;
    // Step through the pages not stored yet, each one kept.
    int from = pageCache_->Enabled() ? pageCache_->Count() + 1 : N;
    // A stored page that could not be read is produced alone. Otherwise from is the first page not
    // stored: with 4 entries and N 7, pages 5, 6 and 7 are made and Page ends up holding 7. With
    // the cache off only N is made.
    if (from > N) from = N;
    for (int p = from; p <= N; ++p)
        if (!produce(p, Page)) return false;
    return true;
}

int TPreviewRun::GoToLast(const std::function<bool(int)>& Progress) {
    TPreviewPage page;
    // Starts at the last page already produced, so pages before it are not loaded again. The loop
    // ends when produce sets finished_ or a page cannot be had; Progress answering false ends it
    // early with the page reached.
    int n = std::max(1, produced_.load());
    if (finished_) return produced_;
    while (!finished_) {
        if (!GetPage(n, page)) break;
        if (Progress && !Progress(n)) return n;
        ++n;
    }
    return produced_;
}

// Direction 1 searches backwards, 0 from page 1, and any other value onwards from the match given
// by Page and Ordinal, which counts from 1 on each page. Page, Ordinal and Match change only when
// the answer is true.
bool TPreviewRun::Search(const std::string& Text, int Direction, int& Page, int& Ordinal, TPreviewMatch& Match,
                         const std::function<bool(int)>& Progress) {
    if (!pageCache_->Enabled() || TrimBoth(Text).empty()) return false;
    TPreviewPage page;
    auto matchesOf = [&](int p, std::vector<TPreviewMatch>& m) {
        if (!GetPage(p, page)) return false;
        m = FindPreviewMatches(page, Text);
        return true;
    };
    std::vector<TPreviewMatch> m;
    if (Direction == 1) {
        // Ordinal 3 steps back to match 2 of the same page; from match 1 the search goes to
        // earlier pages and takes the last match of the nearest that has one.
        if (Ordinal >= 2 && matchesOf(Page, m) && static_cast<int>(m.size()) >= Ordinal - 1) {
            --Ordinal;
            Match = m[static_cast<size_t>(Ordinal - 1)];
            return true;
        }
        for (int p = Page - 1; p >= 1; --p) {
            if (Progress && !Progress(p)) return false;
            if (!matchesOf(p, m)) return false;
            if (!m.empty()) {
                Page = p;
                Ordinal = static_cast<int>(m.size());
                Match = m.back();
                return true;
            }
        }
        return false;
    }
    int p = Direction == 0 ? 1 : Page;
    int next = Direction == 0 ? 1 : Ordinal + 1;
    for (;;) {
        if (Progress && !Progress(p)) return false;
        if (!matchesOf(p, m)) return false;
        // On a page with two matches, Ordinal 2 makes next 3, so the search moves to the following
        // page and asks for its match 1. GetPage failing past the last page ends the loop.
        if (static_cast<int>(m.size()) >= next) {
            Page = p;
            Ordinal = next;
            Match = m[static_cast<size_t>(next - 1)];
            return true;
        }
        ++p;
        next = 1;
    }
}

void TPreviewRun::StartAhead() {
    if (aheadRunning_ || finished_ || !pageCache_->Enabled()) return;
    // A thread that ended by itself is still joinable, and assigning over it would end the
    // program.
    if (ahead_.joinable()) ahead_.join();
    aheadStop_ = false;
    aheadRunning_ = true;
    ahead_ = std::thread([this] {
        try {
            while (!aheadStop_ && !finished_ && pageCache_->Enabled()) {
                TPreviewPage page;
                int n;
                {
                    // Held for one page only, and released before OnAhead, which runs on this
                    // thread.
                    std::lock_guard<std::mutex> g(runLock_);
                    n = pageCache_->Count() + 1;
                    if (!produce(n, page)) break;
                }
                if (OnAhead) OnAhead(n);
            }
        } catch (...) {
            // the page is produced again, and its error told, when shown
        }
        aheadRunning_ = false;
    });
}

// Returns once the page in hand is finished. Called from the thread itself, say through OnAhead,
// it only sets the flag, since a thread cannot join itself. StartAhead has to be called again to
// go on.
void TPreviewRun::StopAhead() {
    aheadStop_ = true;
    if (ahead_.joinable() && ahead_.get_id() != std::this_thread::get_id()) ahead_.join();
}
