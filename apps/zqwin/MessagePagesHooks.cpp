/*
 * Connects message printing and the display of body pages to the rich text layout. When a
 * message's pages are wanted, the maker hook wraps a paged RTF layout in an adapter that forwards
 * each request to it, and hands ownership to the caller. The other hooks log changed body pages to
 * stderr and open a received message's text through the merge.
 */
#include "apps/zqwin/MessagePagesHooks.h"

#include <cstdio>

#include "correspondence/windows/MessagePageLayout.h"
#include "correspondence/windows/ZQ7MAILE.h"
#include "correspondence/windows/ZQ7MAILIF.h"
#include "richtext/windows/ZQ7MERGEF.h"
#include "richtext/windows/PagedRtf.h"

namespace {

class TRtfMessagePages : public TMessageTextPages {
 public:
  TRtfMessagePages(const std::string& Rtf, int Width, int First, int Other) : pages_(Rtf, Width, First, Other) {}
  int PageCount() const override { return pages_.PageCount(); }
  void PaintPage(QPainter& Painter, int Index, double Left, double Top, double DpiX, double DpiY) const override {
    pages_.PaintPage(Painter, Index, Left, Top, DpiX, DpiY);
  }
  int TextHeightTwips() const override { return pages_.TextHeightTwips(); }
  int PageHeightTwips(int Index) const override { return pages_.PageHeightTwips(Index); }

 private:
  TPagedRtf pages_;
};

}  // namespace

void InstallMessagePagesHooks() {
  MessageTextPagesMaker = [](const std::string& Rtf, int Width, int First, int Other) {
    return std::unique_ptr<TMessageTextPages>(new TRtfMessagePages(Rtf, Width, First, Other));
  };
  InstallMessagePrinting();
  // the composer's text on its message pages, for whoever watches the program
  EditorPagesChanged = [](const TEditorPages& P) {
    std::fprintf(stderr, "zqwin: body pages kind %d, %d px wide, first %d px, others %d px: %d pages\n", P.Kind,
                 P.Width, P.FirstHeight, P.OtherHeight, P.Count());
    std::fflush(stderr);
  };
  // a received message's text shown on pages goes through the merge's preview
  if (!CorrespondenceHooks.RunRtfMerge)
    CorrespondenceHooks.RunRtfMerge = [](const std::string& File, int Mode) {
      // The outputs are installed on each run, ahead of the merge. This handler goes only into an
      // empty hook, so one set earlier is kept.
      InstallRtfMergeOutputs();
      RunRtfMerge(static_cast<uint8_t>(Mode), File, 0, 0, nullptr, nullptr, nullptr);
    };
}
