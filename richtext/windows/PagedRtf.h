// richtext/windows/PagedRtf.h: an RTF text laid out in one column of a given
// width and cut, between lines, into pages of given heights: the first page
// may be shorter than the others (a letterhead stands above it).
#pragma once

#include <memory>
#include <string>
#include <vector>

class QPainter;
class QTextDocument;

class TPagedRtf {
 public:
  // Widths and heights in twips; a height of 0 or less is taken as A4's.
  TPagedRtf(const std::string& Rtf, int WidthTwips, int FirstHeightTwips, int OtherHeightTwips);
  ~TPagedRtf();
  TPagedRtf(const TPagedRtf&) = delete;
  TPagedRtf& operator=(const TPagedRtf&) = delete;
  // At least 1: an empty text still has its first page.
  int PageCount() const { return static_cast<int>(starts_.size()); }
  // The height in twips of the text laid out.
  int TextHeightTwips() const;
  // The height in twips of the text on page Index (the last page's may be short).
  int PageHeightTwips(int Index) const;
  // Page Index (from 0) with its top-left corner at (Left, Top) in the
  // painter's device pixels of DpiX x DpiY; pages outside the text paint
  // nothing.
  void PaintPage(QPainter& Painter, int Index, double Left, double Top, double DpiX, double DpiY) const;

 private:
  std::unique_ptr<QTextDocument> doc_;
  double width_ = 0, first_ = 0, other_ = 0;   // points
  std::vector<double> starts_;                  // each page's top, in points
  double end_ = 0;
};
