// reports/LlistatsMotorPintura.h: drawing of the report items on a canvas:
// text with rotation, alignment and font fitting, band fills and label frames,
// lines, shapes, pictures, barcodes and charts. The model units decide what to
// print; these functions only draw it. The header stays free of Qt.
#pragma once

#include <string>

#include "reports/LlistatsMotorItem.h"

class TCanvas;
class tLLFuente;
class tLLLinea;
class tLLFigura;
class tLLImagen;
class tLLCodigoBarras;
class tLLGrafico;

// DrawText flags, with the values the original canvas used.
enum : unsigned {
    LLDT_LEFT = 0x0, LLDT_CENTER = 0x1, LLDT_RIGHT = 0x2, LLDT_WORDBREAK = 0x10,
    LLDT_NOCLIP = 0x100, LLDT_CALCRECT = 0x400, LLDT_NOPREFIX = 0x800
};
// Alignment plus no-prefix, plus no-clip when the text is not clipped to its
// rectangle or is rotated, plus word break for multi-line texts.
unsigned TextDrawFlags(tLLAlineacion alineacion, tLLTipusRecortarTexto recortar, tLLRotacion rotacion, bool wordBreak);

// A rectangle in logical units (twips, y upward, window extent 1440) turned
// into device points of a device of dpiX x dpiY pixels per inch.
tLLRect LogicalToDevice(const tLLRect& r, int dpiX, int dpiY);

// End points of a line in its rectangle: starts at the right-top corner for a
// contra-diagonal, at the left-top corner otherwise.
struct tLLSegmento {
    int X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    bool operator==(const tLLSegmento&) const = default;
};
tLLSegmento LineEndpoints(const tLLRect& r, tLLOrientacionLinea orientacion);

// Corner ellipse of a rounded rectangle: a quarter of the smaller side.
int RoundRectCorner(const tLLRect& r);

// Font pixel height on a device for a size in points and a zoom percent.
int FontPixelHeight(int points, int dpiY, int zoom);

// The libzint symbology of a barcode type and the text it encodes (UPC-E
// carries its number system as a leading digit).
int BarcodeSymbology(tLLtTipoCodigoBarras tipo);
std::string BarcodeData(tLLtTipoCodigoBarras tipo, const std::string& value);

// Drawing. Each does nothing without an active canvas; every change to the
// canvas is undone at the end, also on failure.
// Fills the item's rectangle with its background colour.
void LLPintaFondo(TCanvas* canvas, const tLLfItem& item, int zoom, const tLLOrigen& origin);
// The outline of a band in light grey (label layouts in the preview).
void LLPintaMarcoEtiqueta(TCanvas* canvas, const tLLfItem& band, int zoom, const tLLOrigen& origin);
// Text of a label, formula or chart; color is a 0x00BBGGRR or system colour.
// The item's rotation applies unless unrotated is set (a chart's title).
// Returns the font size used (after fitting).
int LLPintaTexto(TCanvas* canvas, const tLLfItem& item, const std::string& text, const tLLFuente& fuente, int color,
                 tLLAlineacion alineacion, tLLTipusRecortarTexto recortar, bool design, bool wordBreak, int zoom,
                 const tLLOrigen& origin, bool unrotated = false);
void LLPintaLinea(TCanvas* canvas, const tLLLinea& linea, int zoom, const tLLOrigen& origin);
void LLPintaFigura(TCanvas* canvas, const tLLFigura& figura, int zoom, const tLLOrigen& origin);
void LLPintaImagen(TCanvas* canvas, const tLLImagen& imagen, int zoom, const tLLOrigen& origin);
// Draws value as the item's barcode; false when it cannot be encoded.
bool LLPintaCodigoBarras(TCanvas* canvas, const tLLCodigoBarras& codigo, const std::string& value, int zoom,
                         const tLLOrigen& origin);
void LLPintaGrafico(TCanvas* canvas, const tLLGrafico& grafico, int zoom, const tLLOrigen& origin);
