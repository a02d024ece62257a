/*
 * Translates what a caller paints with QPainter into metafile records. WriteEnhancedMetafile puts
 * a paint device over a TEmfGdi; QPainter then sends that device's engine its state changes and
 * draw calls, and the engine keeps the latest state and turns each draw into pens, brushes,
 * polygons, lines, text or bitmaps. The engine maps coordinates through the cached transform, so
 * the records hold whole pixels. The painter must end before the metafile is closed, and only a
 * file that closed well is renamed to its final path.
 */
#include "richtext/windows/EmfPainter.h"

#include <QFile>
#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextItem>

#include <cmath>
#include <cstdio>
#include <memory>

#include "richtext/windows/EmfGdi.h"

namespace {

uint32_t Rgb(const QColor& c) { return (uint32_t(c.red()) << 16) | (uint32_t(c.green()) << 8) | uint32_t(c.blue()); }

// A gradient is kept as its middle colour: metafiles of this kind fill flat.
QColor FlatColour(const QBrush& b) {
    if (const QGradient* g = b.gradient(); g && !g->stops().isEmpty()) {
        const auto& stops = g->stops();
        // With three stops this is index 1, the middle one; with two it is also 1, the end colour.
        return stops.at(stops.size() / 2).second;
    }
    return b.color();
}

class TEmfEngine : public QPaintEngine {
public:
    // Claiming every feature makes QPainter pass gradients, transforms and opacity on as state
    // instead of emulating them, so the draw methods must apply them.
    explicit TEmfEngine(TEmfGdi& Gdi) : QPaintEngine(QPaintEngine::AllFeatures), gdi_(Gdi) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }

    void updateState(const QPaintEngineState& s) override {
        const auto f = s.state();
        if (f & DirtyPen) pen_ = s.pen();
        if (f & DirtyBrush) brush_ = s.brush();
        if (f & DirtyTransform) transform_ = s.transform();
        if (f & DirtyFont) font_ = s.font();
        if (f & DirtyOpacity) opacity_ = s.opacity();
    }

    // Fills first and strokes afterwards, so the outline lies over the fill. Opacity and alpha act
    // as switches: at 0 nothing is drawn, above it the colour is solid.
    void drawPath(const QPainterPath& path) override {
        if (opacity_ <= 0) return;
        const QPainterPath p = transform_.map(path);
        if (brush_.style() != Qt::NoBrush && FlatColour(brush_).alpha() > 0) {
            std::vector<TEmfGdi::TPoints> polys;
            // Subpaths that overlap come joined in one polygon, so the fill rule can still cut
            // holes.
            for (const QPolygonF& poly : p.toFillPolygons()) polys.push_back(Points(poly));
            gdi_.SetPen(0, 0, true);
            gdi_.SetBrush(Rgb(FlatColour(brush_)), false);
            gdi_.Polygons(polys, p.fillRule() == Qt::WindingFill);
        }
        if (pen_.style() != Qt::NoPen && pen_.brush().style() != Qt::NoBrush && pen_.color().alpha() > 0) {
            SelectPen();
            for (const QPolygonF& poly : p.toSubpathPolygons()) gdi_.Polyline(Points(poly));
        }
    }

    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override {
        QPolygonF poly;
        for (int i = 0; i < count; ++i) poly << points[i];
        QPainterPath path;
        if (mode == PolylineMode) {
            // drawPath would fill the open line with the current brush, so the brush is put away
            // for the call and restored.
            const QBrush keep = brush_;
            brush_ = Qt::NoBrush;
            path.addPolygon(poly);
            drawPath(path);
            brush_ = keep;
            return;
        }
        // Repeating the first point closes the shape, so the pen draws its last side too: a
        // triangle goes on as four points.
        poly << points[0];
        path.addPolygon(poly);
        path.setFillRule(mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        drawPath(path);
    }

    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
        drawImage(r, pm.toImage(), sr, Qt::AutoColor);
    }

    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr, Qt::ImageConversionFlags) override {
        const QRect box = transform_.mapRect(r).toAlignedRect();
        if (box.isEmpty()) return;
        QImage src = image.copy(sr.toAlignedRect());
        // Transparent parts over white, as the chart's own background.
        QImage flat(src.size(), QImage::Format_RGB888);
        flat.fill(Qt::white);
        {
            QPainter p(&flat);
            p.drawImage(0, 0, src);
        }
        const int w = flat.width(), h = flat.height();
        // Rounds up to a multiple of 4: 5 pixels take 15 bytes, so the stride is 16 and the spare
        // byte stays 0.
        const int stride = (w * 3 + 3) & ~3;
        std::vector<uint8_t> bits(size_t(stride) * size_t(h));
        for (int y = 0; y < h; ++y) {
            // Rows are taken from the last upwards, and RGB888's red and blue swap places below,
            // to give the order Bitmap expects.
            const uchar* row = flat.constScanLine(h - 1 - y);
            uint8_t* out = bits.data() + size_t(y) * size_t(stride);
            for (int x = 0; x < w; ++x) {
                out[x * 3] = row[x * 3 + 2];
                out[x * 3 + 1] = row[x * 3 + 1];
                out[x * 3 + 2] = row[x * 3];
            }
        }
        gdi_.Bitmap(box.x(), box.y(), box.width(), box.height(), w, h, bits);
    }

    void drawTextItem(const QPointF& p, const QTextItem& ti) override {
        // Turned or sheared text keeps its look as outlines.
        if (transform_.type() > QTransform::TxScale || ti.text().isEmpty()) {
            // Qt's base method fills the glyphs' outlines as a path, which comes back through
            // drawPath.
            QPaintEngine::drawTextItem(p, ti);
            return;
        }
        const QPointF at = transform_.map(p);
        const QFont f = ti.font();
        // A font sized in points has no pixel size (-1), so it is converted at 96 dots per inch:
        // 12 points give 16 pixels, or 8 under a vertical scale of 0.5.
        const double size = f.pixelSize() > 0 ? f.pixelSize() : f.pointSizeF() * 96.0 / 72.0;
        const int height = std::max(1, int(std::lround(size * std::abs(transform_.m22()))));
        const QString text = ti.text();
        const QString face = f.family();
        gdi_.Text(int(std::lround(at.x())), int(std::lround(at.y())),
                  std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), size_t(text.size())),
                  std::u16string(reinterpret_cast<const char16_t*>(face.utf16()), size_t(face.size())), height,
                  f.bold() ? 700 : 400, f.italic(), Rgb(pen_.color()));
    }

private:
    TEmfGdi::TPoints Points(const QPolygonF& poly) const {
        TEmfGdi::TPoints out;
        out.reserve(size_t(poly.size()));
        for (const QPointF& q : poly) out.emplace_back(int(std::lround(q.x())), int(std::lround(q.y())));
        return out;
    }
    void SelectPen() {
        double w = pen_.widthF();
        // A cosmetic pen keeps its width; others grow by the geometric mean of the scales: 2 and 8
        // have determinant 16, so a width of 1 becomes 4. The result is at least 1.
        if (!pen_.isCosmetic()) w *= std::sqrt(std::abs(transform_.determinant()));
        gdi_.SetPen(Rgb(pen_.color()), std::max(1, int(std::lround(w))), false);
        gdi_.SetBrush(0, true);
    }
    TEmfGdi& gdi_;
    QPen pen_;
    QBrush brush_;
    QTransform transform_;
    QFont font_;
    double opacity_ = 1;
};

class TEmfDevice : public QPaintDevice {
public:
    TEmfDevice(TEmfGdi& Gdi, int W, int H) : engine_(Gdi), w_(W), h_(H) {}
    QPaintEngine* paintEngine() const override { return const_cast<TEmfEngine*>(&engine_); }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
            case PdmWidth: return w_;
            case PdmHeight: return h_;
            case PdmWidthMM: return w_ * 254 / 960;
            case PdmHeightMM: return h_ * 254 / 960;
            case PdmNumColors: return 0x7FFFFFFF;
            case PdmDepth: return 24;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY: return 96;
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
            default: return 0;
        }
    }

private:
    TEmfEngine engine_;
    int w_, h_;
};

}  // namespace

bool WriteEnhancedMetafile(const std::string& Path, int Width, int Height, const std::function<void(QPainter&)>& Paint,
                           std::string* Error) {
    const std::string aside = Path + ".~nw";
    bool ok = false;
    try {
        TEmfGdi gdi(aside, Width, Height);
        {
            // Leaving this block destroys the painter, which ends the painting, and then the
            // device, before Close writes the file.
            TEmfDevice device(gdi, Width, Height);
            QPainter p(&device);
            Paint(p);
        }
        ok = gdi.Close();
    } catch (const std::exception& e) {
        if (Error) *Error = e.what();
        QFile::remove(QString::fromStdString(aside));
        return false;
    }
    if (ok) ok = std::rename(aside.c_str(), Path.c_str()) == 0;
    if (!ok) {
        QFile::remove(QString::fromStdString(aside));
        if (Error) *Error = "No se ha podido escribir el metafile " + Path;
    }
    return ok;
}
