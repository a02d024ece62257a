/*
 * Draws centimetre rulers along the top and the left of a text edit and turns marker drags into
 * paragraph indents. The indents live as RTF words in a property of each text block; those words
 * are the source, and the Qt margins are computed from them at the current zoom. A drag keeps its
 * own copy of the indents until the button is released, then hands them through OnIndentsChanged
 * to SetParagraphIndents, which rewrites words and margins together. The horizontal ruler then
 * reads the words back on its next paint. Positions are worked out afresh on each call from the
 * document's root frame, the scroll bars and the pixels per twip.
 */
#include "richtext/windows/ZQ7RTFEDRulers.h"

#include <QAbstractTextDocumentLayout>
#include <QGridLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>

#include <algorithm>
#include <cmath>

#include "platform/rtl/SysUtils.h"
#include "richtext/ZQ7WP.h"
#include "richtext/ZQ7WPPage.h"
#include "richtext/windows/RtfTextDocument.h"
#include "richtext/windows/ZQ7RTFED.h"

namespace {

constexpr int kRulerThickness = 24;
// An inch is 1440 twips and 2.54 cm, so 1440 / 2.54 = 566.929.
constexpr double kTwipsPerCm = 566.929;
constexpr double kTwipsPerMm = kTwipsPerCm / 10;

// Scans all matches and keeps the last, as a later word overrides an earlier one: \li720\li360
// gives 360. Digits must follow the name directly, so "li" does not match \line or \lin720.
// Without a match the result is 0.
int WordValue(const QString& Words, const char* Name) {
    const QRegularExpression re(QStringLiteral("\\\\%1(-?\\d+)(?![a-z])").arg(QLatin1String(Name)));
    int value = 0;
    for (auto it = re.globalMatch(Words); it.hasNext();) value = it.next().captured(1).toInt();
    return value;
}

double Dpi(const QWidget* W) { return W->logicalDpiX() > 0 ? W->logicalDpiX() : 96; }

// The ruler's marks: a short line every quarter centimetre, a longer one at
// the half, the number at every centimetre counted from Origin both ways.
void DrawScale(QPainter& P, bool Horizontal, int Origin, int From, int To, double PixelsPerCm, int Thickness) {
    P.setPen(Qt::black);
    QFont small = P.font();
    small.setPixelSize(9);
    P.setFont(small);
    // q counts quarter centimetres from Origin and is negative before it. With Origin 100, From 40
    // and 40 pixels per cm, (40 - 100) / 40 * 4 = -6, less one is -7; the check against From and
    // To drops the spare marks.
    const int first = int(std::floor((From - Origin) / PixelsPerCm * 4)) - 1;
    const int last = int(std::ceil((To - Origin) / PixelsPerCm * 4)) + 1;
    const int mid = Thickness / 2;
    for (int q = first; q <= last; ++q) {
        // Each mark is computed from Origin, not from the mark before it, so rounding errors do
        // not add up along the ruler.
        const int at = Origin + int(std::lround(q * PixelsPerCm / 4));
        if (at < From || at > To) continue;
        if (q % 4 == 0) {
            // Origin itself stays without a number; the edge between the margin and the text area
            // already shows it.
            if (q == 0) continue;
            const QString n = QString::fromStdString(IntToStr(std::abs(q / 4)));
            if (Horizontal) P.drawText(QRect(at - 10, mid - 6, 20, 12), Qt::AlignCenter, n);
            else P.drawText(QRect(mid - 10, at - 6, 20, 12), Qt::AlignCenter, n);
        } else {
            const int len = q % 2 == 0 ? 3 : 1;
            if (Horizontal) P.drawLine(at, mid - len, at, mid + len);
            else P.drawLine(mid - len, at, mid + len, at);
        }
    }
}

// The prolog is the document's opening part with its outer group still open, so a closing brace is
// added to make it parse as a whole document. The parse is done again on every call.
TWPPageLayout PageOfProlog(const std::string& Prolog) {
    TRtfDocument d;
    d.Parse(Prolog + "}");
    return DocumentPageLayout(d);
}

}  // namespace

TParagraphIndents IndentsOfWords(const std::string& Words) {
    // The order of the three values must follow the fields of TParagraphIndents.
    // \pard\li720\fi-360 gives Left 720, FirstLine -360, Right 0.
    const QString w = QString::fromStdString(Words);
    return {WordValue(w, "li"), WordValue(w, "fi"), WordValue(w, "ri")};
}

std::string WithIndents(const std::string& Words, const TParagraphIndents& Indents) {
    // Each old word goes together with the one space that may end it. \pard\li720\fi-360\qj with a
    // new left indent of 1440 becomes \pard\qj\li1440: the other words keep their order and the
    // indents come last.
    static const QRegularExpression old(QStringLiteral("\\\\(li|fi|ri)-?\\d+(?![a-z]) ?"));
    std::string w = QString::fromStdString(Words).remove(old).toStdString();
    while (!w.empty() && w.back() == ' ') w.pop_back();
    // Keeps the result from being empty: \li720 with all indents 0 gives \pard.
    if (w.empty()) w = "\\pard";
    if (Indents.Left != 0) w += "\\li" + IntToStr(Indents.Left);
    if (Indents.FirstLine != 0) w += "\\fi" + IntToStr(Indents.FirstLine);
    if (Indents.Right != 0) w += "\\ri" + IntToStr(Indents.Right);
    return w;
}

// ---- horizontal ruler

TWPRuler::TWPRuler(QTextEdit* Editor, std::function<double()> TwipPixels, QWidget* parent)
    : QWidget(parent), editor_(Editor), twipPixels_(std::move(TwipPixels)) {
    setFixedHeight(kRulerThickness);
    // Move events then arrive only while a button is held, which is all a drag needs.
    setMouseTracking(false);
    auto repaint = [this] { update(); };
    connect(editor_, &QTextEdit::cursorPositionChanged, this, repaint);
    connect(editor_->document(), &QTextDocument::contentsChanged, this, repaint);
    connect(editor_->horizontalScrollBar(), &QScrollBar::valueChanged, this, repaint);
}

QSize TWPRuler::sizeHint() const { return {200, kRulerThickness}; }

// Without a callback the scale is the unzoomed one: at 96 dpi a twip is 96 / 1440 = 1/15 pixel.
double TWPRuler::PixelsPerTwip() const { return twipPixels_ ? twipPixels_() : Dpi(editor_) / 1440; }

int TWPRuler::ViewportOffset() const {
    // The ruler and the viewport are different widgets, so the viewport's origin goes through
    // global coordinates. Taking off the scroll value makes the result negative once the text is
    // scrolled far enough to the right.
    return mapFromGlobal(editor_->viewport()->mapToGlobal(QPoint(0, 0))).x() - editor_->horizontalScrollBar()->value();
}

// The text's edges as the document lays it out: inside the root frame's margins.
int TWPRuler::TextLeftX() const {
    const QTextFrameFormat f = editor_->document()->rootFrame()->frameFormat();
    return ViewportOffset() + int(std::lround(f.leftMargin() + f.border() + f.padding()));
}

int TWPRuler::TextRightX() const {
    QTextDocument* doc = editor_->document();
    const QTextFrameFormat f = doc->rootFrame()->frameFormat();
    const double width = doc->documentLayout()->frameBoundingRect(doc->rootFrame()).width();
    return ViewportOffset() + int(std::lround(width - f.rightMargin() - f.border() - f.padding()));
}

int TWPRuler::PageLeftX() const {
    const QTextFrameFormat f = editor_->document()->rootFrame()->frameFormat();
    return TextLeftX() - int(std::lround(f.leftMargin()));
}

TParagraphIndents TWPRuler::Shown() const {
    // During a drag the markers follow the mouse while the document stays untouched. Otherwise the
    // words of the caret's block count; a block without the property gives an empty string and so
    // three zeros.
    if (dragging_ != TMarker::None) return dragged_;
    return IndentsOfWords(editor_->textCursor().blockFormat().property(RtfParaRawProperty).toByteArray().toStdString());
}

int TWPRuler::LeftMarkerX() const { return TextLeftX() + int(std::lround(Shown().Left * PixelsPerTwip())); }

int TWPRuler::FirstLineMarkerX() const {
    const TParagraphIndents i = Shown();
    // The first line is relative to the left indent, so both are added: Left 720 and FirstLine
    // -360 stand 360 twips, or 24 pixels at 1/15 pixel per twip, from the text's edge.
    return TextLeftX() + int(std::lround((i.Left + i.FirstLine) * PixelsPerTwip()));
}

// The right indent is measured inwards from the right edge, so a larger one moves the marker left.
int TWPRuler::RightMarkerX() const { return TextRightX() - int(std::lround(Shown().Right * PixelsPerTwip())); }

void TWPRuler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const int textLeft = TextLeftX(), textRight = TextRightX();
    const QTextFrameFormat f = editor_->document()->rootFrame()->frameFormat();
    const int pageLeft = PageLeftX(), pageRight = textRight + int(std::lround(f.rightMargin()));
    const QRect band(0, 4, 0, height() - 8);
    // The whole page width is filled in the margin colour first and the text area is laid over it,
    // which leaves the margins visible at both sides.
    p.fillRect(QRect(pageLeft, band.top(), pageRight - pageLeft, band.height()), QColor::fromRgba(RulerMarginRgb));
    p.fillRect(QRect(textLeft, band.top(), textRight - textLeft, band.height()), QColor::fromRgba(RulerTextAreaRgb));
    // The scale's zero is the text's left edge, so numbers grow both into the text and out into
    // the margin.
    DrawScale(p, true, textLeft, pageLeft, pageRight, kTwipsPerCm * PixelsPerTwip(), height());
    // First line: a triangle hanging from the top; left and right: standing on the bottom.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(RulerMarkerRgb));
    const int first = FirstLineMarkerX(), left = LeftMarkerX(), right = RightMarkerX();
    const int h = height() - 1;
    p.drawPolygon(QPolygon({QPoint(first - 4, 0), QPoint(first + 4, 0), QPoint(first, 6)}));
    for (int x : {left, right}) p.drawPolygon(QPolygon({QPoint(x - 4, h), QPoint(x + 4, h), QPoint(x, h - 6)}));
}

void TWPRuler::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || editor_->isReadOnly()) return QWidget::mousePressEvent(e);
    const int x = int(e->position().x());
    // The upper half of the ruler takes the first line marker and the lower half the other two.
    // With a first line indent of 0 the first line and left markers share one X, and the height
    // alone tells them apart.
    const bool top = e->position().y() < height() / 2;
    struct TNear {
        TMarker Marker;
        int X;
    };
    const TNear candidates[] = {{TMarker::FirstLine, FirstLineMarkerX()}, {TMarker::Left, LeftMarkerX()},
                                {TMarker::Right, RightMarkerX()}};
    TMarker best = TMarker::None;
    // The comparison is strict, so a marker is caught up to 6 pixels away. When left and right are
    // equally near, left wins because it is tried first.
    int distance = 7;
    for (const TNear& c : candidates) {
        if ((c.Marker == TMarker::FirstLine) != top) continue;
        if (std::abs(c.X - x) < distance) {
            distance = std::abs(c.X - x);
            best = c.Marker;
        }
    }
    if (best == TMarker::None) return;
    // Must come before dragging_ is set, since from then on Shown() returns dragged_ instead of
    // the paragraph's indents.
    pressed_ = Shown();
    dragged_ = pressed_;
    pressX_ = x;
    dragging_ = best;
}

void TWPRuler::mouseMoveEvent(QMouseEvent* e) {
    if (dragging_ == TMarker::None) return;
    // Whole millimetres, as the scale reads.
    const double twips = (e->position().x() - pressX_) / PixelsPerTwip();
    // The distance is taken from the press point and rounded to whole millimetres. At 1/15 pixel
    // per twip, 20 pixels are 300 twips, or 5.29 mm; that becomes 5 mm, 283 twips.
    const int delta = int(std::lround(std::lround(twips / kTwipsPerMm) * kTwipsPerMm));
    TParagraphIndents i = pressed_;
    switch (dragging_) {
        case TMarker::Left:
            // The first line stays where it is.
            i.Left = std::max(0, pressed_.Left + delta);
            // Left 720 and FirstLine -360 moved by 283 give Left 1003 and FirstLine 360 - 1003 =
            // -643, so the first line still starts at 360.
            i.FirstLine = pressed_.Left + pressed_.FirstLine - i.Left;
            break;
        case TMarker::FirstLine:
            // The lower limit keeps the sum of both indents at 0 or more: with Left 720 the first
            // line can hang by 720 twips at most.
            i.FirstLine = std::max(-pressed_.Left, pressed_.FirstLine + delta);
            break;
        case TMarker::Right:
            // Moving right brings the marker nearer the right edge, so the indent shrinks.
            i.Right = std::max(0, pressed_.Right - delta);
            break;
        case TMarker::None:
            break;
    }
    dragged_ = i;
    update();
}

void TWPRuler::mouseReleaseEvent(QMouseEvent* e) {
    if (dragging_ == TMarker::None) return QWidget::mouseReleaseEvent(e);
    // Takes in the final mouse position. It has to run while dragging_ is still set, as
    // mouseMoveEvent returns at once without a drag.
    mouseMoveEvent(e);
    dragging_ = TMarker::None;
    // The drag is already over here, so a repaint caused by the callback reads the document. A
    // press that leaves the indents equal reports nothing.
    if (!(dragged_ == pressed_) && OnIndentsChanged) OnIndentsChanged(dragged_);
    update();
}

// ---- vertical ruler

TWPVertRuler::TWPVertRuler(QTextEdit* Editor, std::function<TWPPageLayout()> Page,
                           std::function<double()> TwipPixels, QWidget* parent)
    : QWidget(parent), editor_(Editor), page_(std::move(Page)), twipPixels_(std::move(TwipPixels)) {
    setFixedWidth(kRulerThickness);
    connect(editor_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
}

QSize TWPVertRuler::sizeHint() const { return {kRulerThickness, 200}; }

double TWPVertRuler::PixelsPerTwip() const { return twipPixels_ ? twipPixels_() : Dpi(editor_) / 1440; }

// The page starts at the document's own margin, where the letterhead stands.
int TWPVertRuler::PageTopY() const {
    return mapFromGlobal(editor_->viewport()->mapToGlobal(QPoint(0, 0))).y() +
           int(std::lround(editor_->document()->documentMargin())) - editor_->verticalScrollBar()->value();
}

int TWPVertRuler::TextTopY() const { return PageTopY() + int(std::lround(page_().Top * PixelsPerTwip())); }

int TWPVertRuler::TextBottomY() const {
    const TWPPageLayout page = page_();
    // The bottom margin is counted up from the paper's end: a height of 16838 with a bottom margin
    // of 1134 puts the text's end at 15704 twips.
    return PageTopY() + int(std::lround((page.PaperHeight - page.Bottom) * PixelsPerTwip()));
}

void TWPVertRuler::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    const TWPPageLayout page = page_();
    const int top = PageTopY();
    const int bottom = top + int(std::lround(page.PaperHeight * PixelsPerTwip()));
    const int textTop = TextTopY(), textBottom = TextBottomY();
    const QRect band(4, 0, width() - 8, 0);
    p.fillRect(QRect(band.left(), top, band.width(), bottom - top), QColor::fromRgba(RulerMarginRgb));
    p.fillRect(QRect(band.left(), textTop, band.width(), textBottom - textTop), QColor::fromRgba(RulerTextAreaRgb));
    // Here zero is the end of the top margin, and the numbers count up and down the page from
    // there.
    DrawScale(p, false, textTop, top, bottom, kTwipsPerCm * PixelsPerTwip(), width());
}

// ---- the editor's side

void TZQ7RTFEDF::InstallRulers() {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("RulersAndDocument"));
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    hRuler_ = new TWPRuler(edit_, [this] { return TwipPixels(); }, box);
    hRuler_->setObjectName(QStringLiteral("WPRulerHortizontal"));
    // The page is read from state_.Prolog at each request, so a changed prolog shows on the next
    // paint.
    vRuler_ = new TWPVertRuler(edit_, [this] { return PageOfProlog(state_.Prolog); }, [this] { return TwipPixels(); },
                               box);
    vRuler_->setObjectName(QStringLiteral("WPVertRulerVertical"));
    // The box takes the editor's place in the layout while the editor is still there to be found;
    // only afterwards does the grid take the editor in. replaceWidget hands back the old layout
    // item, which the caller must delete; the editor widget itself lives on.
    if (layout())
        if (QLayoutItem* old = layout()->replaceWidget(edit_, box)) delete old;
    grid->addWidget(hRuler_, 0, 1);
    grid->addWidget(vRuler_, 1, 0);
    grid->addWidget(edit_, 1, 1);
    hRuler_->OnIndentsChanged = [this](const TParagraphIndents& i) { SetParagraphIndents(i.Left, i.FirstLine, i.Right); };
}

// At 96 dpi and a zoom of 1.5 a twip is 0.1 pixel, so an indent of 720 twips takes 72 pixels.
double TZQ7RTFEDF::TwipPixels() const { return Dpi(edit_) / 1440 * (zoomed_ ? zoomFactor_ : 1.0); }

// The paragraphs' indents shown as they print, at the zoom shown.
void TZQ7RTFEDF::ShowParagraphIndents() {
    QTextDocument* doc = edit_->document();
    // Setting block formats marks the document as modified. This is a change of display only, so
    // the flag is put back at the end, as is the earlier value of loading_.
    const bool modified = doc->isModified();
    const bool was = loading_;
    loading_ = true;
    const double ppt = TwipPixels();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat bf = b.blockFormat();
        const TParagraphIndents i = IndentsOfWords(bf.property(RtfParaRawProperty).toByteArray().toStdString());
        // Blocks already at the right margins are skipped, which saves a format change and a new
        // layout for each.
        if (bf.leftMargin() == i.Left * ppt && bf.textIndent() == i.FirstLine * ppt && bf.rightMargin() == i.Right * ppt)
            continue;
        bf.setLeftMargin(i.Left * ppt);
        bf.setTextIndent(i.FirstLine * ppt);
        bf.setRightMargin(i.Right * ppt);
        QTextCursor(b).setBlockFormat(bf);
    }
    loading_ = was;
    doc->setModified(modified);
}

void TZQ7RTFEDF::SetParagraphIndents(int Left, int FirstLine, int Right) {
    if (edit_->isReadOnly()) return;
    const TParagraphIndents indents{Left, FirstLine, Right};
    const double ppt = TwipPixels();
    QTextCursor c = edit_->textCursor();
    QTextDocument* doc = edit_->document();
    // The range runs from the block where the selection starts to the one where it ends; without a
    // selection both are the caret's block. Each block in it gets the same three indents.
    QTextBlock b = doc->findBlock(c.selectionStart());
    const QTextBlock last = doc->findBlock(c.selectionEnd());
    const bool was = loading_;
    loading_ = true;
    c.beginEditBlock();
    for (; b.isValid(); b = b.next()) {
        QTextBlockFormat bf = b.blockFormat();
        const std::string words = bf.property(RtfParaRawProperty).toByteArray().toStdString();
        // The words are changed along with the margins because the ruler and ShowParagraphIndents
        // read the words; margins alone would be overwritten at the next ShowParagraphIndents.
        bf.setProperty(RtfParaRawProperty, QByteArray::fromStdString(WithIndents(words, indents)));
        bf.setLeftMargin(Left * ppt);
        bf.setTextIndent(FirstLine * ppt);
        bf.setRightMargin(Right * ppt);
        QTextCursor(b).setBlockFormat(bf);
        // Tested after the change, so the last block is included.
        if (b == last) break;
    }
    c.endEditBlock();
    loading_ = was;
    doc->setModified(true);
    if (hRuler_) hRuler_->update();
}
