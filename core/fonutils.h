// core/fonutils.h: the unit fonutils: the device fonts of character printers,
// chosen by pitch (characters per inch) rather than by point size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ui/Graphics.h"

// Pitch classes, in this order (values 0 to 6).
enum TPasFont { cpi20, cpi17, cpi15, cpi12, cpi10, cpi6, cpi5 };

// One printer font: its face and point size, and its pitch class.
struct TFontImpresora {
    TFont Font;
    TPasFont Pas = cpi10;
};
using TPrinterFontList = std::vector<TFontImpresora>;

// One font as the printer's enumeration gives it, measured in twips.
struct TPrinterFontInfo {
    std::string FaceName;
    bool DeviceFont = false;
    bool RasterFont = false;
    int HeightTwips = 0;
    int CharWidthTwips = 0;
};

// The printer as the font choice sees it: its current handle, its mapping mode
// and its font enumeration (in the current mapping).
class TFontPrinter {
public:
    virtual ~TFontPrinter() = default;
    virtual intptr_t Handle() const = 0;
    virtual int MapMode() const = 0;
    virtual void SetMapMode(int mode) = 0;
    virtual std::vector<TPrinterFontInfo> EnumerateFonts() = 0;
};
constexpr int MM_TWIPS = 6;

// The pitch class of a character width in twips.
TPasFont PitchClassOfWidth(int widthTwips);

// Empties list and fills it with the printer's device raster fonts, sorted.
void LoadPrinterFonts(TFontPrinter& printer, TPrinterFontList& list);
// The list's order: by pitch class, lower first; then by face name, ascending.
bool ComparePrinterFonts(const TFontImpresora& a, const TFontImpresora& b);
// The face in capitals, trimmed, without a trailing "CPI" and the digits and
// blanks before it («COURIER 10CPI» gives «COURIER»).
std::string PrinterFontBaseName(const std::string& face);
// Sets font to the chosen printer font when list was built for this printer
// (listPrinterHandle is the printer's current handle); otherwise leaves it.
void ChoosePrinterFont(const TFontPrinter& printer, const TPrinterFontList& list, intptr_t listPrinterHandle,
                       const std::string& face, TPasFont pitch, TFont& font);
// The choice itself: a font of the face (or a draft font when face is empty)
// whose pitch is not above pitch, an exact pitch winning; else the first font
// of exactly that pitch; else font stays as it was.
void PickPrinterFont(TFont& font, const TPrinterFontList& list, TPasFont pitch, const std::string& face);
