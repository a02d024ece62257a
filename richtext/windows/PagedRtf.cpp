/*
 * Lays an RTF text out once as a single very tall column and then cuts it into pages by line
 * positions. The constructor does all the measuring: it collects the lines' extents, and starts_
 * keeps the top of each page. The other methods only read those results, so page heights and
 * painting agree on the cuts; PaintPage draws the column shifted and clipped to one page. Lengths
 * are points inside and twips outside.
 */
#include "richtext/windows/PagedRtf.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "richtext/ZQ7WPPage.h"
#include "richtext/windows/ZQ7MERGEF.h"
#include "richtext/windows/ZQ7WPOUT.h"

namespace {

constexpr int A4HeightTwips = 16838;
// One tall page: the text is cut into pages here, not by Qt.
constexpr int ColumnTwips = 20000000;

}  // namespace

TPagedRtf::TPagedRtf(const std::string& Rtf, int WidthTwips, int FirstHeightTwips, int OtherHeightTwips) {
  QTextDocument body;
  TWPPageLayout page;
  RtfTextToDocument(Rtf, body, page);
  page.PaperWidth = std::max(WidthTwips, 1440);
  page.PaperHeight = ColumnTwips;
  page.Left = page.Right = page.Top = page.Bottom = 0;
  page.Header.clear();
  page.AllPages = {};
  page.FirstPage = {};
  doc_ = LayOutDocument(body, page);
  width_ = page.PaperWidth / 20.0;
  first_ = (FirstHeightTwips > 0 ? FirstHeightTwips : A4HeightTwips) / 20.0;
  other_ = (OtherHeightTwips > 0 ? OtherHeightTwips : A4HeightTwips) / 20.0;
  // The lines' extents from top to bottom.
  std::vector<std::pair<double, double>> lines;
  QAbstractTextDocumentLayout* layout = doc_->documentLayout();
  for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next()) {
    const QRectF r = layout->blockBoundingRect(b);
    const QTextLayout* l = b.layout();
    if (!l || l->lineCount() == 0) {
      lines.emplace_back(r.top(), r.bottom());
      continue;
    }
    for (int i = 0; i < l->lineCount(); ++i) {
      const QTextLine line = l->lineAt(i);
      lines.emplace_back(r.top() + line.y(), r.top() + line.y() + line.height());
    }
  }
  // Paragraphs of table cells side by side do not come in order of height, and the cut below needs
  // tops that rise.
  std::sort(lines.begin(), lines.end());
  starts_.push_back(0);
  for (const auto& [top, bottom] : lines) {
    const double start = starts_.back();
    // With a first page of 100 points, a line from 95 to 110 starts page two at 95; the 0.01
    // absorbs rounding.
    const double limit = start + (starts_.size() == 1 ? first_ : other_);
    // A line that does not fit begins the next page (a line taller than a page stays).
    if (bottom > limit + 0.01 && top > start + 0.01) starts_.push_back(top);
    end_ = std::max(end_, bottom);
  }
}

TPagedRtf::~TPagedRtf() = default;

int TPagedRtf::TextHeightTwips() const { return static_cast<int>(std::lround(end_ * 20)); }

int TPagedRtf::PageHeightTwips(int Index) const {
  if (Index < 0 || Index >= PageCount()) return 0;
  const double start = starts_[static_cast<size_t>(Index)];
  const double stop = Index + 1 < PageCount() ? starts_[static_cast<size_t>(Index) + 1] : end_;
  return static_cast<int>(std::lround(std::max(0.0, stop - start) * 20));
}

void TPagedRtf::PaintPage(QPainter& p, int Index, double Left, double Top, double DpiX, double DpiY) const {
  if (Index < 0 || Index >= PageCount()) return;
  const double start = starts_[static_cast<size_t>(Index)];
  // The last page is clipped to its full height, not to the text's end as in PageHeightTwips.
  const double stop = Index + 1 < PageCount() ? starts_[static_cast<size_t>(Index) + 1]
                                              : start + (Index == 0 ? first_ : other_);
  p.save();
  p.translate(Left, Top);
  // The layout is in points, 72 to the inch: at 144 dots per inch it doubles.
  p.scale(DpiX / 72.0, DpiY / 72.0);
  const QRectF clip(0, 0, width_, stop - start);
  p.setClipRect(clip, Qt::IntersectClip);
  // Comes after the clip is set, so the clip stays on the page while the text moves up.
  p.translate(0, -start);
  QAbstractTextDocumentLayout::PaintContext ctx;
  ctx.clip = QRectF(0, start, width_, stop - start);
  ctx.palette.setColor(QPalette::Text, Qt::black);
  doc_->documentLayout()->draw(&p, ctx);
  p.restore();
}
