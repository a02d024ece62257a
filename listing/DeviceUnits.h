// listing/DeviceUnits.h: a printer page in twips, texts collected during a
// page and drawn at its end in reading order, and justified text.
#pragma once

class QPainter;

#include <string>

#include "listing/NOUCONTR.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Printers.h"

// Left and top offsets of the printable area (top negative), the
// unprintable strips at the right (>= 0) and bottom (<= 0), in twips.
struct TDeviceArea {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// The physical page in twips; the height is negative.
TListingPoint PhysicalPageSizeTwips(const TPrinterDevice& Device);
// The printable size in millimetres as twips (x 14400 / 254), height negated.
TListingPoint PageSizeFromMillimetres(const TPrinterDevice& Device);
TDeviceArea PrintableAreaTwips(const TPrinterDevice& Device);
// The printer's physical page in screen pixels; (700, 1120) without a printer.
TListingPoint PrinterPageSizePixels(TPrinter* Printer);

// Deferred texts: Rect in the page's twips (y upward); drawn sorted by top
// (from the top of the page down), then by left.
void AddDeferredText(const TFont& Font, const std::string& Text, const TRect& Rect, TColor Colour, bool Opaque,
                     unsigned Format);
void DrawDeferredTexts(TCanvas& Canvas);
void ClearDeferredTexts();
int DeferredTextCount();

// Text drawing flags (the system's values).
constexpr unsigned dtLeft = 0, dtCenter = 1, dtRight = 2, dtWordBreak = 0x10, dtSingleLine = 0x20,
                   dtNoClip = 0x100, dtNoPrefix = 0x800;

int CountWords(const std::string& Text);
// Alignment 3 (justified) lines whose natural width is above 85 % of Extent
// and at most Extent, that do not end with ".".
bool ShouldJustify(TCanvas& Canvas, const std::string& Text, int Extent, int Alignment);
bool ShouldJustify(QPainter& Painter, const std::string& Text, int Extent, int Alignment);
// Rect in device pixels; a justified line spreads its blanks to the width.
void DrawTextJustified(TCanvas& Canvas, const std::string& Text, const TRect& Rect, unsigned Format, int Alignment,
                       int Rotation);
void DrawTextJustified(QPainter& Painter, const std::string& Text, const TRect& Rect, unsigned Format, int Alignment,
                       int Rotation);

// A box in twips: its top-left corner, width and height (negative, y upward).
struct TTwipsBox {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};
// Stretches Bitmap into Box on Canvas (the printer's page or a preview),
// without smoothing, in the canvas's device pixels.
void StretchBitmapToCanvas(const TBitmap& Bitmap, const TTwipsBox& Box, TCanvas& Canvas, TPrinter* Printer);
// The same, handed to the background print job's main-thread drawing when
// called on another thread while the report runs inside such a job.
class TInforme;
void DrawBitmapSafe(TInforme* Report, const TBitmap& Bitmap, const TTwipsBox& Box, TPrinter* Printer,
                    TCanvas& Canvas);

// The continuous-paper form of a custom paper size (tenths of mm), 0..7.
int ContinuousFormIndex(bool Skip, int Length, int Width);

// The printer's paper: code 0 a custom size (width and length in tenths of
// a millimetre, kept only then).
struct TPrinterPaper {
    int Code = 0;
    int Width = 0, Length = 0;
};
void GetPrinterPaper(TPrinter& Printer, bool& Landscape, TPrinterPaper& Paper);
// Sets the paper and the orientation (1 landscape, else portrait); a custom
// size goes to a printer that takes it as it is, otherwise the nearest
// paper is chosen, adding the continuous-paper form of that size to the
// printer first when it has none. Answers the paper code written (256 for
// a custom size).
int SetPrinterPaper(TPrinter& Printer, const TPrinterPaper& Paper, int Orientation);
// The index of the paper nearest Width x Length in Papers (-1 for none).
int NearestPaper(const std::vector<TPaperSize>& Papers, int Width, int Length);
// The continuous-paper form's name of a size ("Contínuo 12\"", "Korvo 100 x 150 mm").
std::string ContinuousFormName(int Length, int Width);
// Adds the continuous-paper form of the size to the printer unless it has
// a form of that name.
void AddContinuousForm(TPrinter& Printer, int Length, int Width);
// Forms can be added to the printers (as on the NT platform).
bool IsWindowsNT();
// The printer whose driver is trusted with custom sizes ("/IMPRENOXP:").
std::string CustomSizePrinter();
