/*
 * Shows, over an editor's text, where the pages of the printed message end, and keeps the list of
 * page tops. SetupTextPageLayout fixes the wrap width first, then finds or creates one overlay
 * widget on the viewport and gives it the kind. The overlay works out the page heights from that
 * kind and recounts the breaks then and whenever the document's size changes. EditorPages finds
 * the same overlay again through the viewport's children, so no separate table of editors is kept.
 */
#include "correspondence/windows/MessagePageLayout.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include "correspondence/ZQ7MAILI.h"
#include "correspondence/windows/ZQ7MAILIF.h"

// One callback for the whole program; it receives the page layout, not the editor it belongs to.
std::function<void(const TEditorPages&)> EditorPagesChanged;

namespace {

constexpr int TwipsPerPixel = 15;  // 1440 twips an inch at 96 pixels an inch

// Draws the page ends over the editor's text and keeps the page count.
class TPageMarks : public QWidget {
 public:
  TPageMarks(QTextEdit* Editor) : QWidget(Editor->viewport()), editor_(Editor) {
    setObjectName("MessagePageLayout");
    // The overlay covers the whole viewport, so without this it would take the clicks and
    // selections meant for the text.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    Editor->viewport()->installEventFilter(this);
    // scrolling moves the viewport's children with the text: the marks go back
    // over the whole viewport and are drawn at the new place
    auto follow = [this] {
      setGeometry(editor_->viewport()->rect());
      update();
    };
    connect(Editor->verticalScrollBar(), &QScrollBar::valueChanged, this, follow);
    connect(Editor->horizontalScrollBar(), &QScrollBar::valueChanged, this, follow);
    connect(Editor->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { Recount(); });
    setGeometry(Editor->viewport()->rect());
    show();
  }
  void SetKind(int Kind) {
    pages_.Kind = Kind;
    const TSpoolReportHeights& h = SpoolReportHeights();
    pages_.Width = MessageTextWidthTwips() / TwipsPerPixel;
    pages_.FirstHeight = MessagePageHeightTwips(Kind, true, h) / TwipsPerPixel;
    pages_.OtherHeight = MessagePageHeightTwips(Kind, false, h) / TwipsPerPixel;
    // Count() is at least 1, so -1 makes Recount tell the callback even when the new kind gives
    // the same number of pages.
    told_ = -1;
    Recount();
  }
  const TEditorPages& Pages() const { return pages_; }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    // No layout manages the overlay, so it takes the viewport's new size here; returning false
    // leaves the event to the viewport.
    if (Watched == editor_->viewport() && Event->type() == QEvent::Resize) setGeometry(editor_->viewport()->rect());
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    const int dx = editor_->horizontalScrollBar()->value(), dy = editor_->verticalScrollBar()->value();
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DashLine));
    // the right edge of the page, and each page's end
    p.drawLine(pages_.Width - dx, 0, pages_.Width - dx, height());
    for (int y : pages_.Breaks) p.drawLine(0, y - dy, pages_.Width - dx, y - dy);
  }

 private:
  // Pages cut between lines: a line that does not fit starts the next page.
  void Recount() {
    std::vector<int> breaks;
    if (pages_.FirstHeight > 0 && pages_.OtherHeight > 0) {
      QTextDocument* doc = editor_->document();
      QAbstractTextDocumentLayout* layout = doc->documentLayout();
      double end = pages_.FirstHeight;
      for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        const QRectF box = layout->blockBoundingRect(b);
        const QTextLayout* lines = b.layout();
        if (!lines) continue;
        for (int i = 0; i < lines->lineCount(); ++i) {
          const QTextLine l = lines->lineAt(i);
          const double top = box.top() + l.y(), bottom = top + l.height();
          // With heights 800 and 900, a line from 790 to 810 passes 800: the break goes to 790 and
          // the next end to 1690, counted from the line's top and not from 800. A line at top 0
          // never gets a break before it.
          while (bottom > end && top > (breaks.empty() ? 0 : breaks.back())) {
            breaks.push_back(static_cast<int>(top));
            end = top + pages_.OtherHeight;
          }
        }
      }
    }
    pages_.Breaks = breaks;
    update();
    // Without a callback told_ stays as it is, so one set later hears of the pages at the next
    // recount.
    if (told_ != pages_.Count() && EditorPagesChanged) {
      told_ = pages_.Count();
      EditorPagesChanged(pages_);
    }
  }
  QTextEdit* editor_;
  TEditorPages pages_;
  int told_ = -1;
};

// The object name set in the constructor identifies the overlay.
TPageMarks* MarksOf(const QTextEdit* Editor) {
  return Editor ? Editor->viewport()->findChild<TPageMarks*>("MessagePageLayout", Qt::FindDirectChildrenOnly)
                : nullptr;
}

}  // namespace

void SetupTextPageLayout(QTextEdit* Editor, int Kind) {
  if (!Editor) return;
  // the lines break where the message's page breaks them
  Editor->setLineWrapMode(QTextEdit::FixedPixelWidth);
  Editor->setLineWrapColumnOrWidth(MessageTextWidthTwips() / TwipsPerPixel);
  // A margin would narrow the wrapped text and move the first line down, while Recount and the
  // drawn right edge measure from 0.
  Editor->document()->setDocumentMargin(0);
  TPageMarks* marks = MarksOf(Editor);
  if (!marks) marks = new TPageMarks(Editor);
  marks->SetKind(Kind);
}

// Without an overlay Kind is -1, yet Count() still gives 1.
TEditorPages EditorPages(const QTextEdit* Editor) {
  const TPageMarks* marks = MarksOf(Editor);
  return marks ? marks->Pages() : TEditorPages{};
}
