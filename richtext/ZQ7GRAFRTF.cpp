/*
 * Turns a chart's stored margins into an A4 page in twips and wraps a PNG image in a one-picture
 * RTF document for that page. Separate string helpers serve export and printing: file-dialog
 * filter, extension, file name and title. Nothing here keeps state or touches files.
 */
#include "richtext/ZQ7GRAFRTF.h"

#include <cstdint>

#include "platform/rtl/SysUtils.h"

// Not idempotent, so apply it once per stored margin: 1440 twips is 25.4 mm, cut to 25 mm, giving
// 1417; feeding 1417 back gives 24 mm and 1361.
int ChartMarginTwips(int Twips) {
    // Ten-thousandths of a millimetre, rounded half away from zero as a
    // four-decimal text would show them; then cut to whole millimetres.
    const int64_t num = int64_t(Twips) * 254 * 10000;
    // 64 bits are needed: the product passes the 32-bit range from 846 twips on.
    const int64_t tenThousandths = (num >= 0 ? num + 7200 : num - 7200) / 14400;
    const int64_t mm = tenThousandths / 10000;
    return int((mm * 14400 + 128) / 254);
}

TWPPageLayout ChartPageLayout(const TChartRecord& Chart) {
    TWPPageLayout page;
    page.PaperWidth = 11905;
    page.PaperHeight = 16837;
    page.Left = ChartMarginTwips(Chart.LeftMargin);
    page.Right = ChartMarginTwips(Chart.RightMargin);
    // Top and bottom are negated, so negative stored values become positive page margins.
    page.Top = ChartMarginTwips(-Chart.TopMargin);
    page.Bottom = ChartMarginTwips(-Chart.BottomMargin);
    return page;
}

// Not clamped: margins wider than the paper give a negative width.
int ChartTextWidth(const TWPPageLayout& Page) { return Page.PaperWidth - Page.Left - Page.Right; }

std::string ChartPageRtf(const TWPPageLayout& Page, const std::string& Png, int PixelWidth, int PixelHeight,
                         int WidthTwips, int HeightTwips) {
    static const char* digits = "0123456789abcdef";
    std::string hex;
    hex.reserve(Png.size() * 2 + Png.size() / 32);
    for (size_t i = 0; i < Png.size(); ++i) {
        // Unsigned, so bytes above 127 cannot index before the digit table.
        const auto b = static_cast<unsigned char>(Png[i]);
        hex += digits[b >> 4];
        hex += digits[b & 15];
        // Breaks after 64 bytes, 128 digits; the reserve's Png.size() / 32 covers these two
        // characters.
        if (i % 64 == 63) hex += "\r\n";
    }
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\r\n\\paperw" + IntToStr(Page.PaperWidth) +
           "\\paperh" + IntToStr(Page.PaperHeight) + "\\margl" + IntToStr(Page.Left) + "\\margr" +
           IntToStr(Page.Right) + "\\margt" + IntToStr(Page.Top) + "\\margb" + IntToStr(Page.Bottom) +
           "\r\n\\pard\\plain\\f0\\fs20{\\pict\\pngblip\\picw" + IntToStr(PixelWidth) + "\\pich" +
           IntToStr(PixelHeight) + "\\picwgoal" + IntToStr(WidthTwips) + "\\pichgoal" + IntToStr(HeightTwips) +
           "\r\n" + hex + "}\\par\r\n}";
}

std::string ChartExportFilter(bool Catalan) {
    return Catalan ? "Document RTF (*.rtf)|*.RTF|Mapa de Bits (*.bmp)|*.BMP|Enhanced Metafiles (*.emf)|*.EMF|"
                     "Document PDF (*.pdf)|*.PDF"
                   : "Documento RTF (*.rtf)|*.RTF|Mapa de Bits (*.bmp)|*.BMP|Enhanced Metafiles (*.emf)|*.EMF|"
                     "Documento PDF (*.pdf)|*.PDF";
}

// Cases follow the entry order of ChartExportFilter, counted from 1; change both together.
std::string ChartExportExtension(int FilterIndex) {
    switch (FilterIndex) {
        case 1: return ".RTF";
        case 2: return ".BMP";
        case 3: return ".EMF";
        case 4: return ".PDF";
        default: return {};
    }
}

std::string ReplaceExtension(const std::string& FileName, const std::string& Extension) {
    const size_t slash = FileName.find_last_of("\\/");
    const size_t dot = FileName.find_last_of('.');
    // A dot inside a folder name is no extension: "a.b\chart" only gets Extension appended.
    const bool has = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    return (has ? FileName.substr(0, dot) : FileName) + Extension;
}

std::string ChartPrintTitle(const std::string& ProgramName, const std::string& Title) {
    return ProgramName + " - " + Title;
}
