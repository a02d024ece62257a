/*
 * Encodes data through libzint into a vector picture, then paints its rectangles, circles and
 * strings with the caller's painter, stretched or centred in a given rectangle. Failures return
 * before the first painter call, so after an error text the painter is as it was and the error
 * mark can go into the same rectangle. Both functions save the painter's state on entry and
 * restore it at the end, so pens, fonts and scales set here do not leak out.
 */
#include "platform/ui/Barcodes.h"

#include <zint.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPen>

#include "platform/ui/QtText.h"

#include <algorithm>
#include <cmath>
#include <memory>

std::string DrawBarcodeSymbol(QPainter& p, double x, double y, double width, double height,
                              const TBarcodeSymbol& options, const std::string& data) {
    if (data.empty()) return "No data to encode";
    // Frees the symbol on every return path. The vector lists drawn below belong to the symbol, so
    // the holder has to outlive the loops.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> holder(ZBarcode_Create(), ZBarcode_Delete);
    zint_symbol* symbol = holder.get();
    if (!symbol) return "The barcode library could not create a symbol";
    symbol->symbology = options.Symbology;
    symbol->input_mode = options.InputMode;
    symbol->option_1 = options.Option1;
    symbol->option_2 = options.Option2;
    symbol->show_hrt = options.ShowText ? 1 : 0;
    int rc = ZBarcode_Encode(symbol, reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    // Codes below ZINT_ERROR are warnings: the symbol exists and is drawn all the same.
    if (rc >= ZINT_ERROR) return symbol->errtxt[0] ? symbol->errtxt : "The barcode library refused the data";
    rc = ZBarcode_Buffer_Vector(symbol, options.Rotation);
    if (rc >= ZINT_ERROR) return symbol->errtxt[0] ? symbol->errtxt : "The barcode library could not draw the symbol";
    const zint_vector* v = symbol->vector;
    if (!v || v->width <= 0 || v->height <= 0) return "The barcode library drew an empty symbol";

    p.save();
    double sx = width / v->width, sy = height / v->height;
    double ox = x, oy = y;
    if (options.KeepAspect) {
        // The smaller scale wins and the slack is halved. A 50 x 50 symbol in 200 x 100 gives
        // scales 4 and 2, so s is 2 and ox moves by (200 - 100) / 2 = 50. A negative width or
        // height keeps its sign, so mirroring survives.
        const double s = std::min(std::abs(sx), std::abs(sy));
        ox += (width - v->width * s * (sx < 0 ? -1 : 1)) / 2;
        oy += (height - v->height * s * (sy < 0 ? -1 : 1)) / 2;
        sx = sx < 0 ? -s : s;
        sy = sy < 0 ? -s : s;
    }
    p.translate(ox, oy);
    p.scale(sx, sy);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (const zint_vector_rect* b = v->rectangles; b; b = b->next)
        p.fillRect(QRectF(b->x, b->y, b->width, b->height), Qt::black);
    for (const zint_vector_circle* c = v->circles; c; c = c->next) {
        p.setPen(Qt::NoPen);
        p.setBrush(c->colour ? Qt::white : Qt::black);
        p.drawEllipse(QPointF(c->x, c->y), c->diameter / 2, c->diameter / 2);
    }
    for (const zint_vector_string* t = v->strings; t; t = t->next) {
        QFont f("DejaVu Sans");
        f.setPixelSize(std::max(1, static_cast<int>(std::lround(t->fsize))));
        p.setFont(f);
        p.setPen(Qt::black);
        QString s = QString::fromUtf8(reinterpret_cast<const char*>(t->text), t->length);
        QFontMetricsF fm(f);
        double w = fm.horizontalAdvance(s);
        // Centred text cancels its own shift so that rotation turns about t->x: with x 100 and w
        // 40, tx is 80, the origin goes to 100 and drawing starts at -20.
        double tx = t->halign == 1 ? t->x : t->halign == 2 ? t->x - w : t->x - w / 2;
        p.save();
        p.translate(tx + (t->halign == 0 ? w / 2 : 0), t->y);
        if (t->rotation) p.rotate(t->rotation);
        p.drawText(QPointF(t->halign == 0 ? -w / 2 : 0, 0), s);
        p.restore();
    }
    p.restore();
    return {};
}

void DrawBarcodeErrorMark(QPainter& p, double x, double y, double width, double height, const std::string& message) {
    p.save();
    QRectF r(x, y, width, height);
    r = r.normalized();
    QPen pen(Qt::black);
    // A cosmetic pen stays 2 pixels wide whatever scale the painter carries.
    pen.setCosmetic(true);
    pen.setWidth(2);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
    if (!message.empty()) {
        // Small print inside the frame, scaled to the rectangle, never upside down.
        QFont f("DejaVu Sans");
        f.setPixelSize(std::max(1, static_cast<int>(std::min(r.height() / 6, r.width() / 20))));
        p.setFont(f);
        p.drawText(r.adjusted(2, 2, -2, -2), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                   ToQString(message));
    }
    p.restore();
}
