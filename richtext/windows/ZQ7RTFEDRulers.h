// richtext/windows/ZQ7RTFEDRulers.h: the document editor's rulers: the
// horizontal one above the text (centimetres, the page's side margins, the
// paragraph's indents as markers to drag) and the vertical one beside it
// (centimetres, the top and bottom margins).
#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QTextEdit;
struct TWPPageLayout;

// A paragraph's indents in twips: left, first line (relative to the left
// indent, negative for a hanging first line) and right.
struct TParagraphIndents {
    int Left = 0, FirstLine = 0, Right = 0;
    bool operator==(const TParagraphIndents&) const = default;
};
// The indents of the paragraph words (\li, \fi, \ri; 0 where absent).
TParagraphIndents IndentsOfWords(const std::string& Words);
// The words with their indents replaced (an indent of 0 is left out).
std::string WithIndents(const std::string& Words, const TParagraphIndents& Indents);

// The rulers' colours: the markers, the text's width and the margins.
constexpr unsigned RulerMarkerRgb = 0xFF000080u;
constexpr unsigned RulerTextAreaRgb = 0xFFFFFFFFu;
constexpr unsigned RulerMarginRgb = 0xFFA0A0A0u;

// Both rulers measure the document as it is shown: TwipPixels gives the
// screen pixels of one twip at the editor's zoom.
class TWPRuler : public QWidget {
public:
    TWPRuler(QTextEdit* Editor, std::function<double()> TwipPixels, QWidget* parent);
    // Called when a marker was dragged: the new indents of the paragraphs at the cursor.
    std::function<void(const TParagraphIndents&)> OnIndentsChanged;
    // Where the markers stand in this ruler for the paragraph at the cursor.
    int LeftMarkerX() const;
    int FirstLineMarkerX() const;
    int RightMarkerX() const;
    // The page's left edge and the text's left and right edges in this ruler.
    int PageLeftX() const;
    int TextLeftX() const;
    int TextRightX() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    enum class TMarker { None, Left, FirstLine, Right };
    double PixelsPerTwip() const;
    int ViewportOffset() const;
    TParagraphIndents Shown() const;
    QTextEdit* editor_;
    std::function<double()> twipPixels_;
    TMarker dragging_ = TMarker::None;
    TParagraphIndents dragged_;
    int pressX_ = 0;
    TParagraphIndents pressed_;
};

class TWPVertRuler : public QWidget {
public:
    // Page: the document's page (paper height, top and bottom margins).
    TWPVertRuler(QTextEdit* Editor, std::function<TWPPageLayout()> Page, std::function<double()> TwipPixels,
                 QWidget* parent);
    // The page's top edge, the end of the top margin and the start of the
    // bottom margin in this ruler.
    int PageTopY() const;
    int TextTopY() const;
    int TextBottomY() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    double PixelsPerTwip() const;
    QTextEdit* editor_;
    std::function<TWPPageLayout()> page_;
    std::function<double()> twipPixels_;
};
