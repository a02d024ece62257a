/*
 * Draws the items of a report on a canvas through its Qt painter. A drawing function asks for the
 * active painter, gives up without one, and turns the item's rectangle from twips with y upward
 * into device pixels with y downward. Those that change pens, brushes, clipping or the coordinate
 * system do so under a saved painter state, so one item leaves no trace on the next. The geometry,
 * font size and barcode helpers work on plain values and need no painter. Barcodes are handed on
 * to DrawBarcodeSymbol, and a chart is drawn as an empty panel with its text on top.
 */
#include "reports/LlistatsMotorPintura.h"

#include <zint.h>

#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Metafiles.h"
#include "platform/ui/Barcodes.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/QtText.h"
#include "reports/LlistatsMotorCodigoBarras.h"
#include "reports/LlistatsMotorEtiqueta.h"
#include "reports/LlistatsMotorFigura.h"
#include "reports/LlistatsMotorGrafico.h"
#include "reports/LlistatsMotorImagen.h"
#include "reports/LlistatsMotorLinea.h"

// The bits combine freely: right-aligned, clipped, unrotated text with word break gives 0x2 +
// 0x800 + 0x10 = 0x812. With a rotation no-clip joins them, giving 0x912, because turned text does
// not follow the upright rectangle it would be clipped to.
unsigned TextDrawFlags(tLLAlineacion alineacion, tLLTipusRecortarTexto recortar, tLLRotacion rotacion, bool wordBreak) {
    unsigned flags = LLDT_LEFT;
    if (alineacion == tLLaDerecha) flags = LLDT_RIGHT;
    else if (alineacion == tLLaCentrado) flags = LLDT_CENTER;
    flags |= LLDT_NOPREFIX;
    if (recortar != tLLRtSi || rotacion != tLLr0) flags |= LLDT_NOCLIP;
    if (wordBreak) flags |= LLDT_WORDBREAK;
    return flags;
}

namespace {

// Rounds like the device mapping does: to the nearest point, halves away from 0.
int MulDivRound(int value, int num, int den) {
    // The product is taken in 64 bits, as two large ints would overflow 32. Half of den is added
    // to the magnitude because integer division cuts toward zero: 5 * 10 / 100 gives (50 + 50) /
    // 100 = 1, and -5 gives -1. den must be positive.
    long long p = static_cast<long long>(value) * num;
    long long q = p >= 0 ? (p + den / 2) / den : -((-p + den / 2) / den);
    return static_cast<int>(q);
}

// ResolveColor comes first because the value may be a system colour rather than a plain one. The
// lowest byte is red, so 0x000000FF becomes (255, 0, 0) and 0x00FF0000 becomes blue.
QColor ColorOf(int color) {
    int c = ResolveColor(color);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// A style without a case of its own is drawn as a solid line.
Qt::PenStyle PenStyleOf(tLLEstiloLinea estilo) {
    switch (estilo) {
    case tLLelTrazos: return Qt::DashLine;
    case tLLelPuntos: return Qt::DotLine;
    case tLLelTrazoPunto: return Qt::DashDotLine;
    case tLLelTrazoPuntoPunto: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
    }
}

// A fill without a case here gives no brush, so the shape is only outlined and whatever lies
// beneath shows through.
Qt::BrushStyle BrushStyleOf(tLLFiguraRelleno relleno) {
    switch (relleno) {
    case tLLrrcRelleno: return Qt::SolidPattern;
    case tLLrrcLineasH: return Qt::HorPattern;
    case tLLrrcLineasV: return Qt::VerPattern;
    case tLLrrcLineasD1: return Qt::FDiagPattern;
    case tLLrrcLineasD2: return Qt::BDiagPattern;
    case tLLrrcRejilla: return Qt::CrossPattern;
    case tLLrrcRejillaD: return Qt::DiagCrossPattern;
    default: return Qt::NoBrush;
    }
}

// The painter's state is saved on entry and restored on every way out.
class PainterState {
public:
    // QPainter keeps its saved states on a stack, so these objects must end in the reverse order
    // of their creation, which block scope ensures. The pointer must not be null; callers test it
    // first.
    explicit PainterState(QPainter* p) : p_(p) { p_->save(); }
    ~PainterState() { p_->restore(); }
    // A copy would call restore a second time for a single save and unbalance the painter's stack.
    PainterState(const PainterState&) = delete;
    PainterState& operator=(const PainterState&) = delete;

private:
    QPainter* p_;
};

// The painter still belongs to the canvas. A null result is the one sign the drawing functions use
// to tell that there is nothing to draw on.
QPainter* ActivePainter(TCanvas* canvas) {
    if (!canvas || !canvas->Active()) return nullptr;
    return canvas->Painter();
}

// A painter without a device has no resolution to ask for, so 96 pixels per inch is assumed.
int DpiX(QPainter* p) { return p->device() ? p->device()->logicalDpiX() : 96; }
int DpiY(QPainter* p) { return p->device() ? p->device()->logicalDpiY() : 96; }

// Zoom and origin go into the logical rectangle and the resolution is applied last, so callers get
// final device pixels and must not scale them by the zoom again.
tLLRect DeviceRect(QPainter* p, const tLLfItem& item, int zoom, const tLLOrigen& origin) {
    return LogicalToDevice(ItemLogicalRect(item, origin, zoom), DpiX(p), DpiY(p));
}

// Right and Bottom lie just outside the QRect: Left 10 and Right 110 give a width of 100, whose
// last pixel column is 109.
QRect ToQRect(const tLLRect& r) { return QRect(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top); }

QString TextOf(const std::string& ansi) {
    // Line ends of the stored texts are CR LF; Qt breaks on LF alone.
    return ToQString(StringReplace(ansi, "\r", "", TReplaceFlags{rfReplaceAll}));
}

// The size is set in pixels, not points, because the resolution and the zoom are already worked
// into it; a point size would be scaled by the device once more. points may be a fitted size,
// which is why fuente's own size is not used.
QFont FontOf(const tLLFuente& fuente, int points, int dpiY, int zoom) {
    QFont f(ToQString(fuente.Name));
    f.setPixelSize(FontPixelHeight(points, dpiY, zoom));
    f.setBold(fuente.Style & tLLfsBold);
    f.setItalic(fuente.Style & tLLfsItalic);
    f.setUnderline(fuente.Style & tLLfsUnderline);
    f.setStrikeOut(fuente.Style & tLLfsStrikeOut);
    return f;
}

// Translates the DrawText bits for Qt, with the text at the top in every case. No-prefix needs no
// counterpart, since Qt treats an ampersand as plain text unless it is asked to show mnemonics.
int QtAlignOf(unsigned flags) {
    int a = Qt::AlignTop;
    if (flags & LLDT_RIGHT) a |= Qt::AlignRight;
    else if (flags & LLDT_CENTER) a |= Qt::AlignHCenter;
    else a |= Qt::AlignLeft;
    if (flags & LLDT_WORDBREAK) a |= Qt::TextWordWrap;
    if (flags & LLDT_NOCLIP) a |= Qt::TextDontClip;
    return a;
}

// The pen of lines and shapes: thin lines one device pixel wide whatever the
// zoom, others their thickness in twips (a logical unit, which the zoom does
// not scale) turned into device pixels.
QPen LinePen(QPainter* p, int grosor, int color, tLLEstiloLinea estilo) {
    QPen pen(ColorOf(color));
    pen.setStyle(PenStyleOf(estilo));
    int twips = LineaPenWidthTwips(grosor);
    // A thickness of 0 twips stands for the thin line. The cosmetic pen keeps it one pixel wide
    // under any transformation of the painter.
    if (twips == 0) {
        pen.setWidth(1);
        pen.setCosmetic(true);
    } else {
        // There are 1440 twips to an inch: 30 twips at 96 dpi give 2 pixels, while 10 would give
        // 0.67 and are raised to 1. The horizontal resolution serves for lines in both directions.
        pen.setWidthF(std::max(1.0, twips * DpiX(p) / 1440.0));
    }
    // Qt's default square cap would carry the line half a pen width beyond its end points.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

}  // namespace

// The negative dpiY turns the upward y axis into the downward one of the device. At 96 dpi a Left
// of 1440 becomes 96 and a Top of -720 becomes 48. Each edge is rounded by itself, so items that
// share a logical edge also share the device pixel, although widths may differ by one pixel.
tLLRect LogicalToDevice(const tLLRect& r, int dpiX, int dpiY) {
    tLLRect d;
    d.Left = MulDivRound(r.Left, dpiX, 1440);
    d.Right = MulDivRound(r.Right, dpiX, 1440);
    d.Top = MulDivRound(r.Top, -dpiY, 1440);
    d.Bottom = MulDivRound(r.Bottom, -dpiY, 1440);
    return d;
}

// In a rectangle from (0, 0) to (100, 50) a horizontal line runs to (100, 0), a diagonal to (100,
// 50), a vertical to (0, 50), and a contra-diagonal from (100, 0) to (0, 50).
tLLSegmento LineEndpoints(const tLLRect& r, tLLOrientacionLinea orientacion) {
    tLLSegmento s;
    if (orientacion == tLLolContraDiagonal) {
        s.X1 = r.Right;
        s.Y1 = r.Top;
    } else {
        s.X1 = r.Left;
        s.Y1 = r.Top;
    }
    switch (orientacion) {
    case tLLolHorizontal: s.X2 = r.Right; s.Y2 = r.Top; break;
    case tLLolDiagonal: s.X2 = r.Right; s.Y2 = r.Bottom; break;
    // Both kinds end at the left-bottom corner; only the start chosen above tells them apart.
    default: s.X2 = r.Left; s.Y2 = r.Bottom; break;   // vertical, contra-diagonal
    }
    return s;
}

// The result is the full width of the corner ellipse, not its radius: 200 x 60 gives 60 / 4 = 15.
// Absolute values let it accept rectangles with either y direction.
int RoundRectCorner(const tLLRect& r) {
    return std::min(std::abs(r.Right - r.Left), std::abs(r.Bottom - r.Top)) / 4;
}

// Rounds twice, first to pixels at 100 percent and then by the zoom. 10 points at 96 dpi give 13,
// and at 200 percent 26, where a single rounding would give 27. Merging the steps would therefore
// change text sizes. The lower limit of 1 matters because Qt refuses a pixel size of 0.
int FontPixelHeight(int points, int dpiY, int zoom) {
    return std::max(1, MulDivRound(MulDivRound(points, dpiY, 72), zoom, 100));
}

// Several types share a symbology. libzint tells EAN-8 from EAN-13 by the number of digits, and
// the two UPC-E types differ only in the digit that BarcodeData puts in front.
int BarcodeSymbology(tLLtTipoCodigoBarras tipo) {
    switch (tipo) {
    case tLLtcbEAN8:
    case tLLtcbEAN13: return BARCODE_EANX;
    case tLLtcbEAN128: return BARCODE_GS1_128;
    case tLLtcbCode39Std: return BARCODE_CODE39;
    case tLLtcbCode39Ext: return BARCODE_EXCODE39;
    case tLLtcbCode93Std:
    case tLLtcbCode93Ext: return BARCODE_CODE93;
    case tLLtcbCode128: return BARCODE_CODE128;
    case tLLtcbInterleaved25: return BARCODE_C25INTER;
    case tLLtcbInterleaved25Industrial: return BARCODE_C25IND;
    case tLLtcbInterleaved25Matriz: return BARCODE_C25STANDARD;
    case tLLtcbCodabarr: return BARCODE_CODABAR;
    case tLLtcbUPCA: return BARCODE_UPCA;
    case tLLtcbUPCE0:
    case tLLtcbUPCE1: return BARCODE_UPCE;
    case tLLtcbCodePostNet: return BARCODE_POSTNET;
    case tLLtcbPDF417: return BARCODE_PDF417;
    case tLLtcbQR: return BARCODE_QRCODE;
    }
    // Reached only by a value outside the cases above; Code 128 is the fallback.
    return BARCODE_CODE128;
}

std::string BarcodeData(tLLtTipoCodigoBarras tipo, const std::string& value) {
    std::string v = Trim(value);
    // The length is tested after trimming. For tLLtcbUPCE1, " 123456 " becomes "1123456"; a value
    // of 7 digits is taken to carry its number system already and stays as it is.
    if ((tipo == tLLtcbUPCE0 || tipo == tLLtcbUPCE1) && v.size() == 6) v.insert(v.begin(), tipo == tLLtcbUPCE1 ? '1' : '0');
    return v;
}

void LLPintaFondo(TCanvas* canvas, const tLLfItem& item, int zoom, const tLLOrigen& origin) {
    QPainter* p = ActivePainter(canvas);
    if (!p) return;
    PainterState state(p);
    // fillRect uses neither the pen nor the current brush, so no outline is added around the
    // colour.
    p->fillRect(ToQRect(DeviceRect(p, item, zoom, origin)), ColorOf(item.ColorFondo));
}

void LLPintaMarcoEtiqueta(TCanvas* canvas, const tLLfItem& band, int zoom, const tLLOrigen& origin) {
    QPainter* p = ActivePainter(canvas);
    if (!p) return;
    PainterState state(p);
    tLLRect r = DeviceRect(p, band, zoom, origin);
    QPen pen(QColor(0xC0, 0xC0, 0xC0));
    pen.setWidth(1);
    pen.setCosmetic(true);
    p->setPen(pen);
    p->setBrush(Qt::NoBrush);
    // The first corner is repeated because a polyline does not close itself. The right and bottom
    // sides lie on r.Right and r.Bottom, one pixel beyond the area that LLPintaFondo fills.
    const QPoint corners[5] = {QPoint(r.Left, r.Top), QPoint(r.Right, r.Top), QPoint(r.Right, r.Bottom),
                               QPoint(r.Left, r.Bottom), QPoint(r.Left, r.Top)};
    p->drawPolyline(corners, 5);
}

// Rotated and upright text take separate paths. The rotated one trims the text, places it by its
// measured width and returns early with the nominal size, so font fitting applies to upright text
// only.
int LLPintaTexto(TCanvas* canvas, const tLLfItem& item, const std::string& text, const tLLFuente& fuente, int color,
                 tLLAlineacion alineacion, tLLTipusRecortarTexto recortar, bool design, bool wordBreak, int zoom,
                 const tLLOrigen& origin, bool unrotated) {
    QPainter* p = ActivePainter(canvas);
    // Read before the painter is tested, so that a caller without an active canvas still gets the
    // nominal size back.
    int size = fuente.Size();
    if (!p) return size;
    PainterState state(p);
    const int dpiY = DpiY(p);
    tLLRect r = DeviceRect(p, item, zoom, origin);
    const tLLRotacion rotacion = unrotated ? tLLr0 : item.Rotacion;
    unsigned flags = TextDrawFlags(alineacion, recortar, rotacion, wordBreak);
    p->setPen(ColorOf(color));
    // Keeps the text from painting a box behind its letters over a background drawn earlier.
    p->setBackgroundMode(Qt::TransparentMode);

    if (rotacion != tLLr0) {
        std::string t = Trim(text);
        QFont f = FontOf(fuente, size, dpiY, zoom);
        p->setFont(f);
        QFontMetrics fm(f);
        // The width is measured with the same font and the same cleaned text that are drawn below;
        // otherwise centred and right-aligned text would be placed off its mark.
        int w = fm.horizontalAdvance(TextOf(t));
        tLLRect at = PlaceRotatedText(r, rotacion, alineacion, w);
        // Escapement turns counter-clockwise; the reference point is the
        // top-left corner of the text cell.
        p->translate(at.Left, at.Top);
        // The escapement is in tenths of a degree counter-clockwise, while QPainter turns
        // clockwise for positive angles: 900 becomes -90. The translation has to come first, so
        // that the turn is made around the reference point.
        p->rotate(-RotationEscapement(rotacion) / 10.0);
        // This drawText overload takes the baseline, so the ascent moves the text down until its
        // cell's top-left corner is at the origin. The alignment is already in the position found
        // by PlaceRotatedText.
        if (alineacion != tLLaIzquierda) {
            p->drawText(0, fm.ascent(), TextOf(t));
        } else {
            // The box is in the turned coordinates and starts at the reference point. The 1000
            // spare pixels give the text room beyond the rectangle and do not shift it, as it is
            // aligned left and top.
            QRect box(0, 0, std::abs(at.Right - at.Left) + 1000, std::abs(at.Bottom - at.Top) + 1000);
            p->drawText(box, QtAlignOf(flags), TextOf(t));
        }
        return size;
    }

    const int width = r.Right - r.Left;
    // In design the text keeps its nominal size even when the item asks for fitting.
    if (recortar == tLLRtAjustarFuente && !design) {
        QString q = TextOf(text);
        // FitFontSize tries sizes through the function given to it, which reports how wide the
        // text would be at size s. It must build the font as the final drawing does, with the same
        // resolution and zoom, or the chosen size would not fit.
        size = FitFontSize(size, width, [&](int s) {
            QFontMetrics fm(FontOf(fuente, s, dpiY, zoom));
            // The height of 100000 leaves wrapped lines all the room they need, so that only the
            // width decides.
            return fm.boundingRect(QRect(0, 0, width, 100000), QtAlignOf(flags) & ~Qt::TextDontClip, q).width();
        });
    }
    p->setFont(FontOf(fuente, size, dpiY, zoom));
    p->drawText(ToQRect(r), QtAlignOf(flags), TextOf(text));
    return size;
}

void LLPintaLinea(TCanvas* canvas, const tLLLinea& linea, int zoom, const tLLOrigen& origin) {
    QPainter* p = ActivePainter(canvas);
    if (!p) return;
    PainterState state(p);
    // The corners are picked after the conversion to device pixels, where Top is the upper edge.
    // The line runs through the corners themselves, without the inset that LLPintaFigura makes for
    // its outline.
    tLLSegmento s = LineEndpoints(DeviceRect(p, linea, zoom, origin), linea.OrientacionLinea);
    p->setPen(LinePen(p, linea.GrosorLineaMm1000, linea.ColorLinea, linea.EstiloLinea));
    p->drawLine(s.X1, s.Y1, s.X2, s.Y2);
}

void LLPintaFigura(TCanvas* canvas, const tLLFigura& figura, int zoom, const tLLOrigen& origin) {
    QPainter* p = ActivePainter(canvas);
    if (!p) return;
    PainterState state(p);
    tLLRect r = DeviceRect(p, figura, zoom, origin);
    QPen pen = LinePen(p, figura.GrosorLineaMm1000, figura.ColorLinea, figura.EstiloLinea);
    p->setPen(pen);
    // The background colour tints the fill pattern, so it has no effect when Relleno gives no
    // brush.
    p->setBrush(QBrush(ColorOf(figura.ColorFondo), BrushStyleOf(figura.Relleno)));
    // The outline stays inside the rectangle, as the class library draws it.
    QRectF box(r.Left, r.Top, r.Right - r.Left - 1, r.Bottom - r.Top - 1);
    // A stroke is centred on its path, so a wide pen would spill half its width outside. With a 4
    // pixel pen a box from 0 to 99 shrinks to 2 to 97, and the stroke covers 0 to 99.
    if (!pen.isCosmetic()) {
        double half = pen.widthF() / 2;
        box.adjust(half, half, -half, -half);
    }
    switch (figura.Forma) {
    case tLLfrcCirculo: p->drawEllipse(box); break;
    case tLLfrcRectanguloRedondeado: {
        // drawRoundedRect wants a radius, and RoundRectCorner gives the whole ellipse: for 200 x
        // 60 that is 15 / 2 = 7.5.
        double radius = RoundRectCorner(r) / 2.0;
        p->drawRoundedRect(box, radius, radius);
        break;
    }
    default: p->drawRect(box); break;
    }
}

// EsMetaFile chooses between two stores, MetaFile and Picture, and the other one is not tried when
// the chosen one is empty. AjustarImagenAlMarco stretches either kind to the frame; without it the
// picture starts at the top-left corner at its own size.
void LLPintaImagen(TCanvas* canvas, const tLLImagen& imagen, int zoom, const tLLOrigen& origin) {
    QPainter* p = ActivePainter(canvas);
    if (p && imagen.EsMetaFile) {
        if (imagen.MetaFile.empty()) return;
        PainterState state(p);
        QRect r = ToQRect(DeviceRect(p, imagen, zoom, origin));
        if (imagen.AjustarImagenAlMarco) {
            DrawMetafile(*p, QRectF(r), imagen.MetaFile);
        } else {
            const TMetafileSize size = MetafileSize(imagen.MetaFile);
            // At its own size the metafile may be larger than the frame, so the clip cuts off the
            // rest. PainterState lifts the clip again.
            p->setClipRect(r);
            DrawMetafile(*p, QRectF(r.left(), r.top(), size.Width, size.Height), imagen.MetaFile);
        }
        return;
    }
    if (!p || imagen.EsMetaFile || imagen.Picture.empty()) return;
    QImage picture;
    // Only PNG data is accepted. Bytes that do not decode leave the canvas untouched.
    if (!picture.loadFromData(reinterpret_cast<const uchar*>(imagen.Picture.data()),
                              static_cast<int>(imagen.Picture.size()), "PNG"))
        return;
    PainterState state(p);
    QRect r = ToQRect(DeviceRect(p, imagen, zoom, origin));
    if (imagen.AjustarImagenAlMarco) {
        // The picture is scaled to fill the whole frame, which does not keep its proportions.
        p->drawImage(r, picture);
    } else {
        p->setClipRect(r);
        p->drawImage(r.topLeft(), picture);
    }
}

bool LLPintaCodigoBarras(TCanvas* canvas, const tLLCodigoBarras& codigo, const std::string& value, int zoom,
                         const tLLOrigen& origin) {
    QPainter* p = ActivePainter(canvas);
    if (!p) return false;
    std::string data = BarcodeData(codigo.TipoCodigoBarras, value);
    // A value of blanks alone is trimmed to nothing and counts as not encodable.
    if (data.empty()) return false;
    TBarcodeSymbol symbol;
    symbol.Symbology = BarcodeSymbology(codigo.TipoCodigoBarras);
    symbol.ShowText = codigo.MostrarTextoCodigo;
    symbol.InputMode = DATA_MODE;   // the value's bytes as they stand (Windows-1252)
    // The enum's position serves as the number of quarter turns, 3 giving 270 degrees, so the
    // order of tLLRotacion's values matters here.
    symbol.Rotation = static_cast<int>(codigo.Rotacion) * 90;
    // QR and PDF417 ask for their proportions to be kept; the other types leave this off.
    symbol.KeepAspect = codigo.TipoCodigoBarras == tLLtcbQR || codigo.TipoCodigoBarras == tLLtcbPDF417;
    tLLRect r = DeviceRect(p, codigo, zoom, origin);
    // DrawBarcodeSymbol reports an error as text, so an empty result means the symbol was drawn.
    return DrawBarcodeSymbol(*p, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, symbol, data).empty();
}

void LLPintaGrafico(TCanvas* canvas, const tLLGrafico& grafico, int zoom, const tLLOrigen& origin) {
    QPainter* p = ActivePainter(canvas);
    if (!p) return;
    {
        // The inner block ends before the text is drawn, so LLPintaTexto starts from the caller's
        // painter state and not from this pen and brush.
        PainterState state(p);
        tLLRect r = DeviceRect(p, grafico, zoom, origin);
        QPen pen(Qt::black);
        pen.setCosmetic(true);
        p->setPen(pen);
        p->drawLine(r.Left, r.Top, r.Right, r.Bottom);
        // The chart without data: its panel in the background colour, framed.
        p->setBrush(ColorOf(grafico.ColorFondo));
        p->setPen(QColor(0x80, 0x80, 0x80));
        // With a one pixel pen drawRect covers one column and one row more than the size given, so
        // 1 is taken off to stay inside the item: a width of 100 is passed as 99 and covers pixels
        // 0 to 99.
        p->drawRect(QRect(r.Left, r.Top, r.Right - r.Left - 1, r.Bottom - r.Top - 1));
    }
    // The item's alignment is used but its rotation is not. With tLLRtSi no fitting takes place,
    // so the design argument makes no difference to the result.
    LLPintaTexto(canvas, grafico, TextWithItalicBlank(grafico.Texto(), grafico.Alineacion, *grafico.Fuente),
                 *grafico.Fuente, grafico.Fuente->Color, grafico.Alineacion, tLLRtSi, true, false, zoom, origin,
                 true);
}
