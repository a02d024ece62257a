/*
 * Lists a printer's device raster fonts by pitch class and picks the one that best fits a wanted
 * face and pitch. LoadPrinterFonts builds the list, and ChoosePrinterFont lets PickPrinterFont
 * search it only when the list's printer handle is the current one. The search relies on the
 * ascending pitch order that ComparePrinterFonts gives the list.
 */
#include "core/fonutils.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

// Widths are in twips, 1440 to the inch: a 10 cpi character is 144 wide and falls in 126 to 150.
// Widths under 40 or over 400 count as cpi10.
TPasFont PitchClassOfWidth(int w) {
    if (w >= 40 && w <= 73) return cpi20;
    if (w >= 74 && w <= 87) return cpi17;
    if (w >= 88 && w <= 99) return cpi15;
    if (w >= 100 && w <= 125) return cpi12;
    if (w >= 126 && w <= 150) return cpi10;
    if (w >= 151 && w <= 260) return cpi6;
    if (w >= 261 && w <= 400) return cpi5;
    return cpi10;
}

bool ComparePrinterFonts(const TFontImpresora& a, const TFontImpresora& b) {
    if (a.Pas != b.Pas) return a.Pas < b.Pas;
    return a.Font.Name < b.Font.Name;
}

void LoadPrinterFonts(TFontPrinter& printer, TPrinterFontList& list) {
    list.clear();
    std::vector<TPrinterFontInfo> fonts;
    const int previous = printer.MapMode();
    // The enumeration measures in the current mapping, so twips must be set first; the old mode
    // comes back even when it throws.
    printer.SetMapMode(MM_TWIPS);
    try {
        fonts = printer.EnumerateFonts();
    } catch (...) {
        printer.SetMapMode(previous);
        throw;
    }
    printer.SetMapMode(previous);
    for (const TPrinterFontInfo& f : fonts) {
        // TrueType and other scalable fonts are the listing's own business.
        if (!f.DeviceFont || !f.RasterFont) continue;
        TFontImpresora item;
        item.Font.Name = f.FaceName.substr(0, 32);
        // 240 twips make 12 points; a fraction is dropped.
        item.Font.Size = f.HeightTwips * 72 / 1440;
        item.Pas = PitchClassOfWidth(f.CharWidthTwips);
        list.push_back(item);
    }
    // Stable, so fonts of one class and name keep the printer's order.
    std::stable_sort(list.begin(), list.end(), ComparePrinterFonts);
}

std::string PrinterFontBaseName(const std::string& face) {
    std::string s = Trim(AnsiUpperCase(face));
    if (s.size() >= 3 && s.compare(s.size() - 3, 3, "CPI") == 0) {
        s.resize(s.size() - 3);
        while (!s.empty() && ((s.back() >= '0' && s.back() <= '9') || s.back() == ' ')) s.pop_back();
    }
    return s;
}

void PickPrinterFont(TFont& font, const TPrinterFontList& list, TPasFont pitch, const std::string& face) {
    if (list.empty()) return;
    const std::string wanted = AnsiUpperCase(face);
    const TFontImpresora* chosen = nullptr;
    bool exact = false;
    for (const TFontImpresora& f : list) {
        const bool candidate = face.empty() ? AnsiUpperCase(f.Font.Name).find("DRAFT") != std::string::npos
                                            : PrinterFontBaseName(f.Font.Name) == wanted;
        if (!candidate || f.Pas > pitch) continue;
        // The list ascends by pitch, so the last match stays: with the face in cpi17 and cpi12 and
        // cpi10 wanted, cpi12 is held.
        chosen = &f;
        if (f.Pas == pitch) {
            exact = true;
            break;
        }
    }
    // A face without the exact pitch gives way to the first font that has it; the near match
    // stands when there is none.
    if (!chosen || !exact) {
        auto same = std::find_if(list.begin(), list.end(), [pitch](const TFontImpresora& f) { return f.Pas == pitch; });
        if (same != list.end()) chosen = &*same;
    }
    if (!chosen) return;
    font.Name = chosen->Font.Name;
    font.Size = chosen->Font.Size;
}

void ChoosePrinterFont(const TFontPrinter& printer, const TPrinterFontList& list, intptr_t listPrinterHandle,
                       const std::string& face, TPasFont pitch, TFont& font) {
    if (listPrinterHandle != printer.Handle()) return;
    PickPrinterFont(font, list, pitch, face);
}
