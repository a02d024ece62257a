// platform/ui/EmfRecorder.cpp
#include "platform/ui/EmfRecorder.h"

#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QTextItem>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Graphics.h"

namespace {

// Record types of the enhanced metafile format.
enum : uint32_t {
    kHeader = 1,
    // The 16 forms store each coordinate in two bytes, hence Px16 in polygons.
    kPolyPolyline16 = 90,
    kPolyPolygon16 = 91,
    kSetBkMode = 18,
    kSetPolyFillMode = 19,
    kSetTextAlign = 22,
    kSetTextColor = 24,
    kSelectObject = 37,
    kCreatePen = 38,
    kCreateBrushIndirect = 39,
    kDeleteObject = 40,
    kStretchDiBits = 81,
    kExtCreateFontIndirectW = 82,
    kExtTextOutW = 84,
    kEof = 14,
};
// Stock objects, which need no creation. They are selected in place of an own object just before
// that one is deleted.
constexpr uint32_t kNullBrush = 0x80000005, kNullPen = 0x80000008, kSystemFont = 0x8000000D;
// One fixed slot for each kind of object, reused after each deletion. Slot 0 stands for the
// metafile itself, so the table size is 4 for three objects.
constexpr uint32_t kPenHandle = 1, kBrushHandle = 2, kFontHandle = 3, kHandles = 4;

// Low byte first whatever the host's byte order: 0x464D4520 comes out as the bytes 20 45 4D 46.
void Put32(std::string& B, uint32_t V) {
    for (int i = 0; i < 4; ++i) B += static_cast<char>((V >> (8 * i)) & 0xFF);
}
void PutS32(std::string& B, int32_t V) { Put32(B, static_cast<uint32_t>(V)); }
void Put16(std::string& B, uint16_t V) {
    B += static_cast<char>(V & 0xFF);
    B += static_cast<char>(V >> 8);
}
void PutFloat(std::string& B, float V) {
    uint32_t u;
    std::memcpy(&u, &V, 4);
    Put32(B, u);
}

// Clamped before the cast, since converting a double outside the int32 range is undefined.
int32_t Px(double V) {
    const double r = std::round(V);
    return static_cast<int32_t>(std::clamp(r, -2147483000.0, 2147483000.0));
}
int16_t Px16(double V) { return static_cast<int16_t>(std::clamp(std::round(V), -32768.0, 32767.0)); }

// Red sits in the lowest byte: (255, 128, 0) becomes 0x000080FF. Alpha is dropped, so callers test
// it beforehand.
uint32_t ColorRef(const QColor& C) {
    return static_cast<uint32_t>(C.red()) | (static_cast<uint32_t>(C.green()) << 8) |
           (static_cast<uint32_t>(C.blue()) << 16);
}

// Brushes here fill flat: a gradient is kept as its middle colour.
QColor FlatColour(const QBrush& B) {
    if (const QGradient* g = B.gradient(); g && !g->stops().isEmpty()) {
        const QGradientStops& stops = g->stops();
        // With two stops this takes index 1, the second one; with three, the true middle.
        return stops.at(stops.size() / 2).second;
    }
    return B.color();
}

struct TBox {
    // Starts inside out, so the first Add sets all four sides and a box without points is
    // recognised as empty and written as zeros.
    int32_t L = INT32_MAX, T = INT32_MAX, R = INT32_MIN, B = INT32_MIN;
    void Add(double X, double Y) {
        // Rounds outward so the box never cuts its shape: a span from 10.2 to 10.7 becomes 10 to
        // 11.
        L = std::min(L, Px(std::floor(X)));
        T = std::min(T, Px(std::floor(Y)));
        R = std::max(R, Px(std::ceil(X)));
        B = std::max(B, Px(std::ceil(Y)));
    }
    bool Empty() const { return L > R || T > B; }
    void Put(std::string& Out) const {
        for (int32_t v : {L, T, R, B}) PutS32(Out, Empty() ? 0 : v);
    }
};

}  // namespace

// The engine that turns a painter's drawing into records, in the page's
// pixels (the painter's transformation applied here).
class TEmfEngine : public QPaintEngine {
public:
    // Claiming all features keeps QPainter from emulating any, so transformations arrive unapplied
    // and every draw method has to map its own points.
    explicit TEmfEngine(const TEmfPageDevice& Device) : QPaintEngine(AllFeatures), device_(Device) {}

    bool begin(QPaintDevice*) override {
        // Several painters may open the page one after another; the records pile up in out_, and
        // these two settings are written only once ahead of them.
        if (!started_) {
            started_ = true;
            record(kSetBkMode, {1});          // transparent
            record(kSetTextAlign, {24});      // the point is on the base line
        }
        setActive(true);
        return true;
    }
    bool end() override {
        setActive(false);
        return true;
    }
    Type type() const override { return QPaintEngine::User; }
    // Nothing to do here: the draw methods read the painter's state when they need it and compare
    // it with what was last recorded.
    void updateState(const QPaintEngineState&) override {}

    void drawPath(const QPainterPath& Path) override {
        if (hidden()) return;
        const QTransform t = state->transform();
        setFillMode(Path.fillRule());
        // Fill and outline are separate records, because Qt may regroup subpaths for filling while
        // the stroke needs the original contours. The fill goes first so the outline lies on top.
        // Curves are flattened after the transformation, in page pixels.
        if (fills()) polygons(kPolyPolygon16, Path.toFillPolygons(t), false, true);
        if (strokes()) {
            QList<QPolygonF> lines;
            for (const QPolygonF& p : Path.toSubpathPolygons(t)) lines.push_back(p);
            polygons(kPolyPolyline16, lines, true, false);
        }
    }
    void drawPolygon(const QPointF* Points, int Count, PolygonDrawMode Mode) override {
        if (Count <= 0 || hidden()) return;
        QPolygonF p;
        p.reserve(Count);
        for (int i = 0; i < Count; ++i) p.push_back(state->transform().map(Points[i]));
        if (Mode == PolylineMode) {
            if (strokes()) polygons(kPolyPolyline16, {p}, true, false);
            return;
        }
        setFillMode(Mode == WindingMode ? Qt::WindingFill : Qt::OddEvenFill);
        // A closed polygon needs no regrouping, so a single record carries both fill and outline.
        if (fills() || strokes()) polygons(kPolyPolygon16, {p}, strokes(), fills());
    }
    void drawPixmap(const QRectF& R, const QPixmap& Pm, const QRectF& Sr) override {
        drawImage(R, Pm.toImage(), Sr, Qt::AutoColor);
    }
    void drawImage(const QRectF& R, const QImage& Image, const QRectF& Sr, Qt::ImageConversionFlags) override {
        if (hidden()) return;
        // Widens a fractional source to whole pixels, then keeps it within the image: from 0.4 to
        // 9.6 becomes 0 to 10.
        const QRect source = Sr.toAlignedRect().intersected(Image.rect());
        const QRectF dest = state->transform().mapRect(R);
        if (source.isEmpty() || dest.isEmpty() || outside(dest)) return;
        // The bitmap has no transparency: what shows through is the white page.
        QImage rgb(source.size(), QImage::Format_RGB888);
        rgb.fill(Qt::white);
        {
            // The inner block ends this painter before the pixels of rgb are read.
            QPainter p(&rgb);
            p.drawImage(QPoint(0, 0), Image, source);
        }
        stretchDiBits(dest, rgb);
    }
    void drawTextItem(const QPointF& P, const QTextItem& Item) override {
        const QString text = Item.text();
        if (text.isEmpty() || hidden()) return;
        const QTransform t = state->transform();
        // Sheared or projected text keeps its look as outlines; turned text stays text.
        if (t.type() > QTransform::TxRotate) {
            // The base class fills the glyph outlines through the painter, which brings them back
            // to this engine as a path.
            QPaintEngine::drawTextItem(P, Item);
            return;
        }
        const QFont font = Item.font();
        // Lengths of the transformed unit vectors, which give the scale without the turn: a
        // quarter turn at scale 2 has m11 0 and m12 2, so sx is 2.
        const double sx = std::hypot(t.m11(), t.m12()), sy = std::hypot(t.m21(), t.m22());
        const double dpi = device_.logicalDpiY();
        // Points become pixels through the device's resolution: 12 points at 600 dpi are 12 * 600
        // / 72 = 100 pixels, then scaled by sy.
        const double em = (font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi / 72.0) * sy;
        // Tenths of a degree, counted anticlockwise, whereas Qt's angles run clockwise on a
        // downward y axis; hence the minus. A clockwise quarter turn gives -900.
        const int angle = Px(-std::atan2(t.m12(), t.m11()) * 1800.0 / M_PI);
        selectFont(font, em, angle);
        const QColor color = state->pen().color();
        // Font and colour are recorded before the clip test. If the text is then left out, the
        // remembered values still match what a reader has in force.
        if (color != textColor_) {
            textColor_ = color;
            record(kSetTextColor, {ColorRef(color)});
        }
        const QPointF at = t.map(P);
        const QFontMetricsF m(font, &device_);
        // the advance of every character, so a reader sets them where they were
        std::vector<int32_t> dx;
        dx.reserve(static_cast<size_t>(text.size()));
        double done = 0;
        int32_t placed = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            // Measures the whole prefix and rounds the running total, so errors do not add up.
            // Advances of 5.4 total 5.4, 10.8 and 16.2, placed at 5, 11 and 16, which gives dx 5,
            // 6, 5.
            done = m.horizontalAdvance(text.left(i + 1)) * sx;
            dx.push_back(Px(done) - placed);
            placed += dx.back();
        }
        TBox box;
        box.Add(at.x(), at.y() - m.ascent() * sy);
        box.Add(at.x() + done, at.y() + m.descent() * sy);
        // text the painter clips away is not on the page; text it cuts keeps its clip
        const std::optional<QRectF> cut = clip();
        // (a line whose base line the clip leaves out shows at most a sliver: it is not on the page)
        if (outside(QRectF(QPointF(box.L, box.T), QPointF(box.R, box.B))) ||
            (cut && (at.y() < cut->top() - 0.5 || at.y() > cut->bottom() + 0.5)))
            return;
        const uint32_t chars = static_cast<uint32_t>(text.size());
        // Characters take two bytes each and are padded to a multiple of 4, so the advances start
        // aligned. Three characters take 6 bytes, padded to 8: the advances start at 76 + 8 = 84
        // and the record is 84 + 12 = 96 bytes long.
        const uint32_t stringBytes = (chars * 2 + 3) & ~3u;
        const uint32_t offString = 76, offDx = offString + stringBytes;
        const uint32_t size = offDx + chars * 4;
        std::string& b = out_;
        Put32(b, kExtTextOutW);
        Put32(b, size);
        box.Put(b);
        Put32(b, 1);   // compatible graphics mode
        PutFloat(b, 0);
        PutFloat(b, 0);
        PutS32(b, Px(at.x()));
        PutS32(b, Px(at.y()));
        Put32(b, chars);
        Put32(b, offString);
        // The clip rectangle is only switched on when it really cuts the text's box.
        const bool clipped = cut && !cut->contains(QRectF(QPointF(box.L, box.T), QPointF(box.R, box.B)));
        Put32(b, clipped ? 4 : 0);   // ETO_CLIPPED
        if (clipped) {
            for (int32_t v : {Px(std::floor(cut->left())), Px(std::floor(cut->top())), Px(std::ceil(cut->right())),
                              Px(std::ceil(cut->bottom()))})
                PutS32(b, v);
        } else {
            // The rectangle keeps its place even when unused, otherwise the fixed offset 76 of the
            // string would be wrong.
            for (int i = 0; i < 4; ++i) Put32(b, 0);
        }
        Put32(b, offDx);
        for (qsizetype i = 0; i < text.size(); ++i) Put16(b, text.at(i).unicode());
        b.append(stringBytes - chars * 2, '\0');
        for (int32_t d : dx) PutS32(b, d);
        // Records written field by field bypass record, so they must be counted here; the header
        // states the total.
        ++records_;
    }

    // Puts header and end record around the gathered records. It changes nothing in the engine, so
    // it can be called again. A paper size of 0 or less is worked out from the device in
    // hundredths of a millimetre: 96 pixels at 96 dpi give 2540.
    std::string Finish(const TPrinterDevice& D, int PaperWidth, int PaperHeight) const {
        const int w = std::max(1, D.PhysicalWidth), h = std::max(1, D.PhysicalHeight);
        const int fw = PaperWidth > 0 ? PaperWidth : static_cast<int>(std::lround(w * 2540.0 / std::max(1, D.DpiX)));
        const int fh = PaperHeight > 0 ? PaperHeight : static_cast<int>(std::lround(h * 2540.0 / std::max(1, D.DpiY)));
        const uint32_t headerSize = 88, eofSize = 20;
        // The header states the length of the whole file, so it has to be known before the first
        // byte is written.
        const uint32_t total = headerSize + static_cast<uint32_t>(out_.size()) + eofSize;
        std::string b;
        b.reserve(total);
        Put32(b, kHeader);
        Put32(b, headerSize);
        for (int32_t v : {0, 0, w - 1, h - 1}) PutS32(b, v);     // bounds, pixels
        for (int32_t v : {0, 0, fw - 1, fh - 1}) PutS32(b, v);   // frame, hundredths of a millimetre
        Put32(b, 0x464D4520);                                     // " EMF"
        Put32(b, 0x00010000);
        Put32(b, total);
        // The header and the end record are not in records_, hence the 2.
        Put32(b, static_cast<uint32_t>(records_ + 2));
        Put16(b, static_cast<uint16_t>(kHandles));
        Put16(b, 0);
        Put32(b, 0);   // no description
        Put32(b, 0);
        Put32(b, 0);   // no palette
        PutS32(b, w);  // the reference device in pixels and millimetres
        PutS32(b, h);
        // Hundredths of a millimetre rounded to whole millimetres, at least 1: 21002 gives 210.
        PutS32(b, std::max(1, (fw + 50) / 100));
        PutS32(b, std::max(1, (fh + 50) / 100));
        b += out_;
        Put32(b, kEof);
        Put32(b, eofSize);
        Put32(b, 0);
        Put32(b, 16);
        // The end record repeats its size as its last field.
        Put32(b, eofSize);
        return b;
    }

private:
    // The painter's clip on the page, when it clips.
    std::optional<QRectF> clip() const {
        // No value means unclipped, which differs from an empty clip that hides everything. The
        // bounding rectangle comes in the painter's logical coordinates and is mapped to page
        // pixels; a clip of another shape counts as its bounds.
        QPainter* p = painter();
        if (!p || !p->hasClipping()) return std::nullopt;
        return p->transform().mapRect(p->clipBoundingRect());
    }
    bool outside(const QRectF& Box) const {
        const std::optional<QRectF> c = clip();
        // Half a pixel is added on each side because an empty QRectF intersects nothing: a
        // horizontal line at y 10 is tested as 9.5 to 10.5 and is not lost.
        return c && !c->intersects(Box.normalized().adjusted(-0.5, -0.5, 0.5, 0.5));
    }
    void record(uint32_t Type, std::initializer_list<uint32_t> Values) {
        Put32(out_, Type);
        // The size counts the type and size fields themselves: a record with one value is 12 bytes
        // long.
        Put32(out_, static_cast<uint32_t>(8 + 4 * Values.size()));
        for (uint32_t v : Values) Put32(out_, v);
        ++records_;
    }
    bool hidden() const { return state->opacity() <= 0; }
    bool strokes() const {
        const QPen& pen = state->pen();
        // A fully transparent pen counts as no pen, because the recorded colour carries no alpha
        // and would show.
        return pen.style() != Qt::NoPen && pen.brush().style() != Qt::NoBrush && pen.color().alpha() != 0;
    }
    bool fills() const { return state->brush().style() != Qt::NoBrush && FlatColour(state->brush()).alpha() != 0; }
    void setFillMode(Qt::FillRule Rule) {
        // 1 is the odd-even rule, 2 the winding rule. A reader starts with 1, as fillMode_ does,
        // so odd-even shapes need no record until the mode has changed.
        const uint32_t mode = Rule == Qt::WindingFill ? 2 : 1;
        if (mode == fillMode_) return;
        fillMode_ = mode;
        record(kSetPolyFillMode, {mode});
    }
    // The pen (or none) and brush (or none) the next shape is drawn with.
    void selectPen(bool On) {
        // Style 5 is the pen that draws nothing.
        uint32_t style = 5, width = 0, color = 0;
        if (On) {
            const QPen& pen = state->pen();
            switch (pen.style()) {
                case Qt::DashLine: style = 1; break;
                case Qt::DotLine: style = 2; break;
                case Qt::DashDotLine: style = 3; break;
                case Qt::DashDotDotLine: style = 4; break;
                // Solid lines and custom dash patterns alike become solid.
                default: style = 0; break;
            }
            const QTransform& t = state->transform();
            // The root of the determinant averages the two axes: scales 2 and 8 give 4, so a pen 2
            // wide becomes 8. Cosmetic pens keep their width, and no pen gets thinner than 1
            // pixel.
            const double scale = pen.isCosmetic() ? 1.0 : std::sqrt(std::abs(t.determinant()));
            width = static_cast<uint32_t>(std::max<int32_t>(1, Px(pen.widthF() * scale)));
            color = ColorRef(pen.color());
        }
        const std::array<uint32_t, 3> key{style, width, color};
        if (penKey_ && *penKey_ == key) return;
        if (penKey_) {
            // An object must not be deleted while it is selected, so the stock pen takes its place
            // first; then the handle is free for the new pen.
            record(kSelectObject, {kNullPen});
            record(kDeleteObject, {kPenHandle});
        }
        penKey_ = key;
        record(kCreatePen, {kPenHandle, style, width, 0, color});
        record(kSelectObject, {kPenHandle});
    }
    void selectBrush(bool On) {
        // Style 1 is the empty brush, 0 the solid one. Without a brush the colour is fixed at 0,
        // so a changed painter colour does not force a new record. The third entry stays 0 and
        // only gives the key the pen's type.
        const std::array<uint32_t, 3> key{On ? 0u : 1u, On ? ColorRef(FlatColour(state->brush())) : 0u, 0};
        if (brushKey_ && *brushKey_ == key) return;
        if (brushKey_) {
            record(kSelectObject, {kNullBrush});
            record(kDeleteObject, {kBrushHandle});
        }
        brushKey_ = key;
        record(kCreateBrushIndirect, {kBrushHandle, key[0], key[1], 0});
        record(kSelectObject, {kBrushHandle});
    }
    void selectFont(const QFont& Font, double Em, int Angle) {
        // The face field holds 32 characters with its closing zero, so 31 are left for the name.
        const QString face = Font.family().left(31);
        // The key has to hold every property that varies in the record below; one left out would
        // let two different fonts pass as the same. Its separators keep it from being empty, so an
        // empty fontKey_ means no font yet.
        const std::string key = face.toStdString() + "|" + IntToStr(Px(Em)) + "|" + IntToStr(Font.weight()) + "|" +
                                IntToStr(Font.italic()) + IntToStr(Font.underline()) + IntToStr(Font.strikeOut()) +
                                "|" + IntToStr(Angle);
        if (key == fontKey_) return;
        if (!fontKey_.empty()) {
            record(kSelectObject, {kSystemFont});
            record(kDeleteObject, {kFontHandle});
        }
        fontKey_ = key;
        std::string& b = out_;
        Put32(b, kExtCreateFontIndirectW);
        // 8 bytes of type and size, 4 of handle and 320 of font description. The LOGFONTW part
        // takes 92 of these, and zeros fill the other 228.
        Put32(b, 332);
        Put32(b, kFontHandle);
        // LOGFONTW: the height negative, a character height
        PutS32(b, -std::max(1, Px(Em)));
        PutS32(b, 0);
        PutS32(b, Angle);
        PutS32(b, Angle);
        PutS32(b, Font.weight());
        b += static_cast<char>(Font.italic() ? 1 : 0);
        b += static_cast<char>(Font.underline() ? 1 : 0);
        b += static_cast<char>(Font.strikeOut() ? 1 : 0);
        b += static_cast<char>(1);   // default character set
        b += static_cast<char>(7);   // TrueType fonts preferred
        b += static_cast<char>(0);
        b += static_cast<char>(4);   // antialiased
        b += static_cast<char>(0);
        for (int i = 0; i < 32; ++i) Put16(b, i < face.size() ? face.at(i).unicode() : 0);
        // the rest of the panose form: full name, style, version ... all empty
        b.append(320 - 92, '\0');
        ++records_;
        record(kSelectObject, {kFontHandle});
    }
    // Writes all shapes as one record. Shapes of fewer than two points are dropped, and the rest
    // are held as pointers into Shapes, valid for this call only.
    void polygons(uint32_t Type, const QList<QPolygonF>& Shapes, bool Pen, bool Brush) {
        std::vector<const QPolygonF*> shapes;
        uint32_t points = 0;
        for (const QPolygonF& s : Shapes)
            if (s.size() >= 2) {
                shapes.push_back(&s);
                points += static_cast<uint32_t>(s.size());
            }
        if (shapes.empty()) return;
        QRectF all;
        for (const QPolygonF* s : shapes) all = all.united(s->boundingRect());
        // Tested before pen and brush are chosen, so a shape off the clip leaves no records at
        // all.
        if (outside(all)) return;
        selectPen(Pen);
        selectBrush(Brush);
        TBox box;
        for (const QPolygonF* s : shapes)
            for (const QPointF& p : *s) box.Add(p.x(), p.y());
        std::string& b = out_;
        Put32(b, Type);
        // Type and size, bounds, two totals, then 4 bytes for each shape and for each point: one
        // shape of 4 points takes 8 + 16 + 8 + 4 + 16 = 52 bytes.
        Put32(b, static_cast<uint32_t>(8 + 16 + 8 + 4 * shapes.size() + 4 * points));
        box.Put(b);
        Put32(b, static_cast<uint32_t>(shapes.size()));
        Put32(b, points);
        // All point counts come before the first point, so this cannot be merged with the loop
        // below.
        for (const QPolygonF* s : shapes) Put32(b, static_cast<uint32_t>(s->size()));
        for (const QPolygonF* s : shapes)
            for (const QPointF& p : *s) {
                Put16(b, static_cast<uint16_t>(Px16(p.x())));
                Put16(b, static_cast<uint16_t>(Px16(p.y())));
            }
        ++records_;
    }
    void stretchDiBits(const QRectF& Dest, const QImage& Rgb) {
        const uint32_t w = static_cast<uint32_t>(Rgb.width()), h = static_cast<uint32_t>(Rgb.height());
        // Bitmap rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, padded to 16.
        const uint32_t stride = (w * 3 + 3) & ~3u, bitsSize = stride * h;
        const int32_t x = Px(Dest.left()), y = Px(Dest.top());
        // The size is taken between rounded edges, so neighbours meet without a gap: 10.4 to 20.6
        // gives x 10 and width 11, and a picture beginning at 20.6 starts at 21. Even a tiny
        // picture covers 1 pixel.
        const int32_t cx = std::max(1, Px(Dest.right()) - x), cy = std::max(1, Px(Dest.bottom()) - y);
        std::string& b = out_;
        Put32(b, kStretchDiBits);
        Put32(b, 80 + 40 + bitsSize);
        for (int32_t v : {x, y, x + cx - 1, y + cy - 1}) PutS32(b, v);
        for (int32_t v : {x, y, 0, 0}) PutS32(b, v);
        Put32(b, w);
        Put32(b, h);
        Put32(b, 80);   // bitmap header offset and size
        Put32(b, 40);
        Put32(b, 120);  // bits offset and size
        Put32(b, bitsSize);
        Put32(b, 0);            // DIB_RGB_COLORS
        Put32(b, 0x00CC0020);   // SRCCOPY
        PutS32(b, cx);
        PutS32(b, cy);
        // BITMAPINFOHEADER, 24 bits, bottom-up rows
        Put32(b, 40);
        Put32(b, w);
        Put32(b, h);
        Put16(b, 1);
        Put16(b, 24);
        Put32(b, 0);
        Put32(b, bitsSize);
        Put32(b, 3780);
        Put32(b, 3780);
        Put32(b, 0);
        Put32(b, 0);
        // Counts down from h - 1 to 0; the test comes before the decrement takes effect, so the
        // unsigned counter does not wrap inside the loop.
        for (uint32_t row = h; row-- > 0;) {
            const uchar* line = Rgb.constScanLine(static_cast<int>(row));
            for (uint32_t i = 0; i < w; ++i) {
                // The image holds red, green, blue; the bitmap wants blue first.
                b += static_cast<char>(line[3 * i + 2]);
                b += static_cast<char>(line[3 * i + 1]);
                b += static_cast<char>(line[3 * i]);
            }
            b.append(stride - w * 3, '\0');
        }
        ++records_;
    }

    const TEmfPageDevice& device_;
    std::string out_;
    size_t records_ = 0;
    bool started_ = false;
    // No value means that no pen or brush has been created yet, so there is nothing to delete
    // before the first one.
    std::optional<std::array<uint32_t, 3>> penKey_, brushKey_;
    std::string fontKey_;
    // Black text and fill mode 1 are what a reader starts with, so these defaults must match or
    // the first change would go unrecorded.
    QColor textColor_ = Qt::black;
    uint32_t fillMode_ = 1;
};

// ---------------------------------------------------------------------------
// TEmfPageDevice

TEmfPageDevice::TEmfPageDevice(const TPrinterDevice& Device, int PaperWidth, int PaperHeight)
    : TPrinterPageDevice(Device, PaperWidth, PaperHeight), engine_(std::make_unique<TEmfEngine>(*this)) {}

// Defined here, where TEmfEngine is complete, because unique_ptr needs the full type to delete it.
TEmfPageDevice::~TEmfPageDevice() = default;

// Hands out the same engine each time, so a later painter adds to the same page.
QPaintEngine* TEmfPageDevice::paintEngine() const { return engine_.get(); }

std::string TEmfPageDevice::Bytes() const { return engine_->Finish(Device(), PaperWidth(), PaperHeight()); }

// ---------------------------------------------------------------------------
// A picture kept as a metafile file

bool WriteEnhancedMetafile(const std::string& Path, int Width, int Height, const std::function<void(QPainter&)>& Paint,
                           std::string* Error) {
    // The picture goes to a side file that is renamed at the end, so a failed write leaves an
    // existing file at Path untouched.
    const std::string aside = Path + ".~nw";
    auto fail = [&](const std::string& Why) {
        QFile::remove(QString::fromStdString(aside));
        if (Error) *Error = Why;
        return false;
    };
    std::string bytes;
    try {
        TPrinterDevice screen;
        screen.DpiX = screen.DpiY = 96;
        screen.PhysicalWidth = std::max(1, Width);
        screen.PhysicalHeight = std::max(1, Height);
        TEmfPageDevice page(screen);
        {
            // The painter has to end before the page is read and before the page goes out of
            // scope.
            QPainter p(&page);
            Paint(p);
        }
        bytes = page.Bytes();
    } catch (const std::exception& e) {
        // An exception from Paint becomes the error text; no file has been opened by then.
        return fail(e.what());
    }
    const std::string cannot = "No se ha podido escribir el metafile " + Path;
    QFile f(QString::fromStdString(aside));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail(cannot);
    const bool written = f.write(bytes.data(), static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
    f.close();
    // Checked after close, since buffered bytes may only fail when flushed. The rename comes last
    // in the condition, so it runs only when everything before it succeeded.
    if (!written || f.error() != QFileDevice::NoError || std::rename(aside.c_str(), Path.c_str()) != 0) return fail(cannot);
    return true;
}
