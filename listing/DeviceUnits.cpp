/*
 * Turns a printer's measures into twips and screen pixels, draws text and pictures on a canvas and
 * picks the printer's paper. Twips here run with y upward, so page heights and top offsets are
 * negative until a drawing routine flips them. Deferred texts gather in one list shared by the
 * whole program, are drawn from the top of the page down, and stay there until cleared. Paper
 * sizes are in tenths of a millimetre; a size the printer does not list is first added as a form
 * and then looked up again.
 */
#include "listing/DeviceUnits.h"

#include <QFontMetrics>
#include <QCoreApplication>
#include <QPainter>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "listing/CINFORME.h"
#include "listing/Runcanv.h"
#include "listing/TwipsCanvas.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"

namespace {

// Rounds to the nearest integer, halves away from zero on both sides: 7 * 1 / 2 gives 4 and -7 * 1
// / 2 gives -4. The product is formed in long long so that it does not overflow an int. A zero
// divisor, such as a device without a resolution, yields 0.
int MulDiv(long long a, long long b, long long c) {
    if (c == 0) return 0;
    long long p = a * b;
    long long q = (p >= 0 ? p + c / 2 : p - c / 2) / c;
    return static_cast<int>(q);
}

struct TRegTextOut {
    TFont Font;
    TRect Rect;
    std::string Text;
    unsigned Format = 0;
    bool Opaque = false;
    TColor Colour = 0xFFFFFF;
};

// A function-local static, created at first use and kept until the program ends.
std::vector<TRegTextOut>& Deferred() {
    static std::vector<TRegTextOut> list;
    return list;
}

// Centre wins over right when both bits are set. Wrapped text starts at the top of its box, while
// a single line is centred vertically.
int QtFlags(unsigned format) {
    int f = 0;
    if (format & dtCenter) f |= Qt::AlignHCenter;
    else if (format & dtRight) f |= Qt::AlignRight;
    else f |= Qt::AlignLeft;
    if (format & dtWordBreak) f |= Qt::TextWordWrap | Qt::AlignTop;
    else f |= Qt::AlignVCenter;
    return f;
}

}  // namespace

// Pixels to twips at 1440 per inch: 2480 pixels at 300 dpi make 11904. The height is negated
// because y runs upward.
TListingPoint PhysicalPageSizeTwips(const TPrinterDevice& d) {
    return {MulDiv(d.PhysicalWidth, 1440, d.DpiX), -MulDiv(d.PhysicalHeight, 1440, d.DpiY)};
}

// 14400 / 254 is 1440 twips per 25.4 mm kept in integers: 210 mm gives 11906. The small difference
// from the pixel result is rounding, which PrintableAreaTwips has to absorb.
TListingPoint PageSizeFromMillimetres(const TPrinterDevice& d) {
    return {MulDiv(d.HorzSizeMm, 14400, 254), -MulDiv(d.VertSizeMm, 14400, 254)};
}

// The result holds four margins, not the corners of a rectangle. Left and top come from the device
// offsets; right and bottom are what remains of the physical page after that offset and the
// printable size in millimetres.
TDeviceArea PrintableAreaTwips(const TPrinterDevice& d) {
    TListingPoint phys = PhysicalPageSizeTwips(d), mm = PageSizeFromMillimetres(d);
    TDeviceArea a;
    a.Left = MulDiv(d.OffsetX, 1440, d.DpiX);
    a.Top = -MulDiv(d.OffsetY, 1440, d.DpiY);
    a.Right = std::max(0, phys.X - (a.Left + mm.X));
    // With a page of -16838, a top of -240 and a printable height of -16300 the bottom margin is
    // -298. The clamps to 0 here and above stop rounding from producing a margin of the wrong
    // sign.
    a.Bottom = std::min(0, phys.Y - a.Top - mm.Y);
    return a;
}

// A null printer, a system printer that has none behind it, or a device reporting no usable
// measures gets the fixed size 700 x 1120, which also keeps zero resolutions away from the
// conversion.
TListingPoint PrinterPageSizePixels(TPrinter* Printer) {
    auto* system = dynamic_cast<TSystemPrinter*>(Printer);
    if (!Printer || (system && !system->HasPrinter())) return {700, 1120};
    const TPrinterDevice d = Printer->Device();
    if (d.DpiX <= 0 || d.DpiY <= 0 || d.PhysicalWidth <= 0 || d.PhysicalHeight <= 0) return {700, 1120};
    const TListingPoint twips = PhysicalPageSizeTwips(d);
    const int ppi = ScreenPixelsPerInch();
    return {MulDiv(twips.X, ppi, 1440), MulDiv(-twips.Y, ppi, 1440)};
}

void AddDeferredText(const TFont& Font, const std::string& Text, const TRect& Rect, TColor Colour, bool Opaque,
                     unsigned Format) {
    // The order of the values must match the fields of TRegTextOut.
    Deferred().push_back({Font, Rect, Text, Format, Opaque, Colour});
}

int DeferredTextCount() { return static_cast<int>(Deferred().size()); }

void ClearDeferredTexts() { Deferred().clear(); }

// Sorts the shared list in place and leaves its entries there, so a further call draws them again
// until ClearDeferredTexts runs. The sort is stable: texts at the same position keep the order
// they were added in, the later one on top.
void DrawDeferredTexts(TCanvas& Canvas) {
    auto& list = Deferred();
    // Twips with y upward: the top of the page comes first.
    std::stable_sort(list.begin(), list.end(), [](const TRegTextOut& a, const TRegTextOut& b) {
        if (a.Rect.Top != b.Rect.Top) return a.Rect.Top > b.Rect.Top;
        return a.Rect.Left < b.Rect.Left;
    });
    QPainter* p = Canvas.Painter();
    if (!p) return;
    // The negative sy flips the axis: at 96 dpi a top of -1440 twips lands at pixel 96.
    double sx = p->device()->logicalDpiX() / 1440.0, sy = -p->device()->logicalDpiY() / 1440.0;
    for (const TRegTextOut& r : list) {
        p->save();
        p->setFont(ToQFont(r.Font));
        p->setPen(ToQColor(r.Font.Color));
        QRectF box(r.Rect.Left * sx, r.Rect.Top * sy, (r.Rect.Right - r.Rect.Left) * sx,
                   (r.Rect.Bottom - r.Rect.Top) * sy);
        // Makes width and height positive for rectangles whose edges come the other way round.
        box = box.normalized();
        if (r.Opaque) p->fillRect(box, ToQColor(r.Colour));
        p->drawText(box, QtFlags(r.Format), ToQString(r.Text));
        p->restore();
    }
}

// Counts blanks, not runs of them: "a  b" gives 3, matching the pieces split(' ') makes in
// DrawTextJustified. Text of blanks alone gives 0.
int CountWords(const std::string& Text) {
    if (TrimBoth(Text).empty()) return 0;
    return 1 + static_cast<int>(std::count(Text.begin(), Text.end(), ' '));
}

bool ShouldJustify(TCanvas& Canvas, const std::string& Text, int Extent, int Alignment) {
    QPainter* p = Canvas.Painter();
    return p && ShouldJustify(*p, Text, Extent, Alignment);
}

// Only alignment 3 stretches a line, and one ending in a full stop is left as it is. The width is
// measured with the painter's current font, so the caller must set that first.
bool ShouldJustify(QPainter& Painter, const std::string& Text, int Extent, int Alignment) {
    if (Alignment != 3) return false;
    std::string t = TrimBoth(Text);
    if (!t.empty() && t.back() == '.') return false;
    if (CountWords(Text) == 0) return false;
    QPainter* p = &Painter;
    int w = QFontMetrics(p->font(), p->device()).horizontalAdvance(ToQString(Text));
    // The line must fill more than 85 % of the room and still fit: for an extent of 1000, widths
    // 851 to 1000 are stretched, 850 is not. Shorter lines would get gaping blanks.
    return w * 100 > Extent * 85 && w <= Extent;
}

void DrawTextJustified(TCanvas& Canvas, const std::string& Text, const TRect& Rect, unsigned Format, int Alignment,
                       int Rotation) {
    if (QPainter* p = Canvas.Painter()) DrawTextJustified(*p, Text, Rect, Format, Alignment, Rotation);
}

void DrawTextJustified(QPainter& Painter, const std::string& Text, const TRect& Rect, unsigned Format, int Alignment,
                       int Rotation) {
    QPainter* p = &Painter;
    // For rotations 1 and 3 the line runs along the height of the rectangle.
    int extent = (Rotation == 1 || Rotation == 3) ? Rect.Height() : Rect.Width();
    QRect box(Rect.Left, Rect.Top, Rect.Width(), Rect.Height());
    if (Text.size() <= 2048 && ShouldJustify(Painter, Text, extent, Alignment)) {
        // The blanks take the room the words leave.
        QFontMetrics m(p->font(), p->device());
        QString q = ToQString(Text);
        QStringList words = q.split(' ');
        int natural = 0;
        for (const QString& w : words) natural += m.horizontalAdvance(w);
        int gaps = static_cast<int>(words.size()) - 1;
        double x = Rect.Left;
        // The natural width leaves the blanks out: words of 100, 150 and 200 in an extent of 500
        // leave 50, so each of the two gaps gets 25. A single word has no gap, and the test avoids
        // dividing by zero.
        double gap = gaps > 0 ? double(extent - natural) / gaps : 0;
        p->save();
        p->setClipRect(box);
        // drawText at a point takes the baseline, not the top of the letters, hence the ascent.
        int baseline = Rect.Top + m.ascent();
        for (const QString& w : words) {
            p->drawText(QPointF(x, baseline), w);
            x += m.horizontalAdvance(w) + gap;
        }
        p->restore();
        return;
    }
    int flags = QtFlags(Format);
    if (Format & dtNoClip) {
        p->drawText(box, flags | Qt::TextDontClip, ToQString(Text));
    } else {
        p->save();
        p->setClipRect(box, Qt::IntersectClip);
        p->drawText(box, flags, ToQString(Text));
        p->restore();
    }
}

// Sizes are tenths of a millimetre: length 3048 is 12 inches and 2794 is 11. The 11 inch form is
// accepted at two widths, the others at 2100 only. 0 means no known form, and 1 is not returned,
// which is why ContinuousFormName subtracts 2.
int ContinuousFormIndex(bool Skip, int Length, int Width) {
    if (Skip) return 0;
    if (Width == 2100 && Length == 3048) return 2;
    if (Length == 2794 && (Width == 2100 || Width == 2159)) return 3;
    if (Width == 2100) {
        switch (Length) {
        case 2286: return 4;
        case 2032: return 5;
        case 1016: return 6;
        case 762: return 7;
        default: break;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Printer paper

void GetPrinterPaper(TPrinter& Printer, bool& Landscape, TPrinterPaper& Paper) {
    // A user size comes back as code 0 with width and length, a listed paper as its code with zero
    // sizes. SetPrinterPaper accepts both shapes, so a saved paper can be put back.
    Landscape = Printer.Orientation() == poLandscape;
    if (Printer.PaperCode() == DMPAPER_USER || Printer.PaperCode() == 0) {
        Paper = {0, Printer.PaperWidth(), Printer.PaperLength()};
    } else {
        Paper = {Printer.PaperCode(), 0, 0};
    }
}

bool IsWindowsNT() { return true; }

std::string CustomSizePrinter() { return PrinterDeviceText; }

// Returns an index into Papers, or -1 when none qualifies. An exact match ends the search at once;
// otherwise the smallest difference in length decides, then in width. Running from the end with
// strict comparisons lets the later entry win a tie.
int NearestPaper(const std::vector<TPaperSize>& Papers, int Width, int Length) {
    int best = -1, bestLength = 0, bestWidth = 0;
    int last = static_cast<int>(Papers.size()) - 1;
    // Empty entries at the end of the list are passed over.
    while (last >= 0 && Papers[static_cast<size_t>(last)].Width == 0 && Papers[static_cast<size_t>(last)].Length == 0)
        --last;
    for (int i = last; i >= 0; --i) {
        const TPaperSize& p = Papers[static_cast<size_t>(i)];
        if (p.Width == Width && p.Length == Length) return i;
        // For a wanted width of 2100 a paper of 2000 is out and one of 2001 is still considered.
        // Wider papers have no such limit.
        if (p.Width <= Width - 100) continue;   // 10 mm narrower or more
        const int dl = std::abs(p.Length - Length), dw = std::abs(p.Width - Width);
        if (best < 0 || dl < bestLength || (dl == bestLength && dw < bestWidth)) {
            best = i;
            bestLength = dl;
            bestWidth = dw;
        }
    }
    return best;
}

std::string ContinuousFormName(int Length, int Width) {
    static const char* const kNames[] = {"Cont\u00EDnuo 12\"", "Cont\u00EDnuo 11\"", "Cont\u00EDnuo  9\"",
                                         "Cont\u00EDnuo  8\"", "Cont\u00EDnuo  4\"", "Cont\u00EDnuo  3\""};
    const int index = ContinuousFormIndex(false, Length, Width);
    if (index >= 2) return kNames[index - 2];
    // Whole millimetres only: the division drops the tenths, so sizes less than a millimetre apart
    // can share a name.
    return "Korvo " + std::to_string(Width / 10) + " x " + std::to_string(Length / 10) + " mm";
}

void AddContinuousForm(TPrinter& Printer, int Length, int Width) {
    if (Printer.Name().empty()) return;   // no printer to open
    Printer.AddForm(ContinuousFormName(Length, Width), Width, Length);
}

// A paper code is set directly. A custom size goes to the printer as it is if it takes such sizes,
// and otherwise becomes the nearest listed paper. Returns the code actually used, DMPAPER_USER
// when the size itself was set.
int SetPrinterPaper(TPrinter& Printer, const TPrinterPaper& Paper, int Orientation) {
    int code = Paper.Code;
    if (code == 0 && (Paper.Width <= 0 || Paper.Length <= 0))
        throw EPrinter("A custom paper needs a width and a length");
    if (code == 0) {
        const bool custom = Printer.TakesCustomSizes() ||
                            (!CustomSizePrinter().empty() && UpperCase(Printer.Name()) == CustomSizePrinter());
        if (!custom) {
            std::vector<TPaperSize> papers = Printer.Papers();
            int i = NearestPaper(papers, Paper.Width, Paper.Length);
            const bool exact = i >= 0 && papers[static_cast<size_t>(i)].Width == Paper.Width &&
                               papers[static_cast<size_t>(i)].Length == Paper.Length;
            if (!exact && IsWindowsNT()) {
                AddContinuousForm(Printer, Paper.Length, Paper.Width);
                // The list is read again because the new form changes it, and the earlier index
                // would no longer be reliable. If the form was not accepted, the nearest paper
                // still serves.
                papers = Printer.Papers();
                i = NearestPaper(papers, Paper.Width, Paper.Length);
            }
            if (i >= 0) code = papers[static_cast<size_t>(i)].Code;
        }
    }
    // Code 0 at this point means a printer that takes the size itself, or a list without a paper
    // near enough.
    if (code != 0) Printer.SetPaper(code, 0, 0);
    else Printer.SetPaper(0, Paper.Width, Paper.Length);
    Printer.SetOrientation(Orientation == 1 ? poLandscape : poPortrait);
    return code != 0 ? code : DMPAPER_USER;
}

// ---------------------------------------------------------------------------
// Bitmaps

void StretchBitmapToCanvas(const TBitmap& Bitmap, const TTwipsBox& Box, TCanvas& Canvas, TPrinter*) {
    QPainter* p = Canvas.Painter();
    if (!p || Bitmap.Empty()) return;
    // The printer's page and a preview page alike draw in their own pixels,
    // as the elements beside the picture do.
    const TRect r = TwipsRectToDevice(Box.Left, Box.Top, Box.Width, Box.Height, CanvasPixelsPerInchX(Canvas),
                                      CanvasPixelsPerInchY(Canvas));
    // A box that rounds to no pixels at this resolution draws nothing.
    if (r.Width() <= 0 || r.Height() <= 0) return;
    p->save();
    p->setRenderHint(QPainter::SmoothPixmapTransform, false);
    p->drawImage(QRect(r.Left, r.Top, r.Width(), r.Height()), Bitmap.Image());
    p->restore();
}

void DrawBitmapSafe(TInforme* Report, const TBitmap& Bitmap, const TTwipsBox& Box, TPrinter* Printer,
                    TCanvas& Canvas) {
    QCoreApplication* app = QCoreApplication::instance();
    // Without an application object there is no thread to compare with, so the caller counts as
    // the main one.
    const bool mainThread = !app || QThread::currentThread() == app->thread();
    // Only a background job of a report hands the picture over through SyncDrawBitmap; other
    // callers draw on their own thread.
    if (!mainThread && Report && Report->BackgroundJob) {
        if (!Report->SyncDrawBitmap) ListingNotBuilt("Drawing a picture for a background print job");
        Report->SyncDrawBitmap(Bitmap, Box, Canvas, Printer);
        return;
    }
    StretchBitmapToCanvas(Bitmap, Box, Canvas, Printer);
}
