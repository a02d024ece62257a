/*
 * Checks Windows and enhanced metafiles, converts them to SVG, measures them and draws them onto a
 * painter or into a bitmap. A metafile travels as one byte string; its kind is told from the first
 * bytes, and its chain of records is walked before a player gets it. Enhanced files made up of
 * known records are replayed directly on the painter, while others go through libwmf or emf2svg
 * and then Qt's SVG renderer. Readers for both file extensions are registered during static
 * initialisation. Input that fails a check raises EInvalidGraphic.
 */
#include "platform/ui/Metafiles.h"

#include <QByteArray>
#include <QFont>
#include <QFontMetricsF>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/rtl/NumberText.h"
#include "platform/ui/PictureFormats.h"

// Last: libwmf's headers define short macros (U16 and the like).
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

namespace {

// Reads the low byte first. The casts to uint8_t keep a char of 0x80 or more from spreading its
// sign into the high byte. Nothing is checked here, so the caller must know that at + 1 lies
// inside the bytes.
uint16_t Word(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
int16_t SWord(const std::string& b, size_t at) { return static_cast<int16_t>(Word(b, at)); }
uint32_t DWord(const std::string& b, size_t at) { return Word(b, at) | static_cast<uint32_t>(Word(b, at + 2)) << 16; }
int32_t SDWord(const std::string& b, size_t at) { return static_cast<int32_t>(DWord(b, at)); }

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kEmfSignature = 0x464D4520;   // " EMF"
// The placeable header stands in front of an ordinary Windows metafile, whose own header starts at
// this offset.
constexpr size_t kPlaceableSize = 22;

[[noreturn]] void Damaged(const std::string& why) { throw EInvalidGraphic("Metafile is not valid: " + why); }

// The Windows metafile header at At, then its records up to the end record.
void CheckWindowsRecords(const std::string& b, size_t at) {
    if (b.size() < at + 18) Damaged("short header");
    const uint16_t type = Word(b, at), headerWords = Word(b, at + 2), version = Word(b, at + 4);
    // The header states its own length in 16-bit words: 9 words are the 18 bytes tested above.
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x100 && version != 0x300)) Damaged("bad header");
    size_t pos = at + 18;
    for (;;) {
        if (b.size() < pos + 6) Damaged("no end record");
        const uint32_t words = DWord(b, pos);
        const uint16_t function = Word(b, pos + 4);
        // Record sizes count 16-bit words; 3 is the least, for the four-byte size and the two-byte
        // function. Dividing the bytes left avoids overflow from doubling a huge size: with 20
        // bytes left, up to 10 words pass. The minimum also makes the walk advance.
        if (words < 3 || words > (b.size() - pos) / 2) Damaged("record outside the file");
        if (function == 0) return;
        pos += size_t(words) * 2;
    }
}

void CheckEnhancedRecords(const std::string& b) {
    if (b.size() < 88) Damaged("short header");
    const uint32_t headerSize = DWord(b, 4);
    // The header is itself the first record, so its type is 1 and its size stands at byte 4.
    // Requiring 88 bytes lets MetafileSize read the device fields up to byte 87.
    if (DWord(b, 0) != 1 || DWord(b, 40) != kEmfSignature || headerSize < 88 || headerSize % 4 || headerSize > b.size())
        Damaged("bad header");
    const uint32_t total = DWord(b, 48);
    // Bytes after the stated total are tolerated, but the walk below and the player stay within
    // the total.
    if (total > b.size() || total < headerSize) Damaged("bad size");
    size_t pos = 0;
    for (;;) {
        if (total < pos + 8) Damaged("no end record");
        const uint32_t type = DWord(b, pos), size = DWord(b, pos + 4);
        // The subtraction cannot wrap, since the test above left at least 8 bytes after pos. A
        // size of 0 would keep the walk in place, which the minimum rules out.
        if (size < 8 || size % 4 || size > total - pos) Damaged("record outside the file");
        if (type == 14) return;   // EMR_EOF
        pos += size;
    }
}

}  // namespace

TMetafileKind MetafileKind(const std::string& Bytes);

namespace {

// libwmf keeps process-wide state while it plays.
std::mutex& WmfLock() {
    // A static local is made on first use, and C++ guards that first use against competing
    // threads.
    static std::mutex m;
    return m;
}

std::string WindowsToSvg(const std::string& Bytes) {
    std::lock_guard<std::mutex> lock(WmfLock());
    // The players print the picture's coordinates through the C library.
    TClassicNumbers classic;
    wmfAPI* api = nullptr;
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        // A failed start may still have produced an api object, which has to be released before
        // throwing.
        if (api) wmf_api_destroy(api);
        throw EInvalidGraphic("The metafile reader cannot start");
    }
    // The reader takes a pointer to writable memory, so it gets a copy, which lives until after
    // wmf_api_destroy.
    std::string copy = Bytes;
    std::string svg;
    wmf_error_t err = wmf_mem_open(api, reinterpret_cast<unsigned char*>(copy.data()), static_cast<long>(copy.size()));
    wmfD_Rect box{};
    // The scan finds the picture's bounds, which the output device needs before anything is
    // played.
    if (err == wmf_E_None) err = wmf_scan(api, 0, &box);
    if (err == wmf_E_None) {
        wmf_svg_t* device = WMF_SVG_GetData(api);
        // With no FILE given, libwmf gathers the output in memory; closing the stream below hands
        // back the text.
        device->out = wmf_stream_create(api, nullptr);
        device->Description = const_cast<char*>("metafile");
        // A placeable picture keeps its frame, margins included.
        // The player works in points: the frame's units per inch give them.
        if (MetafileKind(Bytes) == mkPlaceable) {
            // CheckMetafile has already refused zero units per inch. With 1440 units, one unit is
            // 0.05 points, and a right edge at 2880 lands at 144 points, two inches.
            const double points = 72.0 / Word(Bytes, 14);
            box.TL.x = static_cast<float>(SWord(Bytes, 6) * points);
            box.TL.y = static_cast<float>(SWord(Bytes, 8) * points);
            box.BR.x = static_cast<float>(SWord(Bytes, 10) * points);
            box.BR.y = static_cast<float>(SWord(Bytes, 12) * points);
        }
        device->bbox = box;
        unsigned int w = 0, h = 0;
        err = wmf_display_size(api, &w, &h, 96, 96);
        device->width = w;
        device->height = h;
        if (err == wmf_E_None) err = wmf_play(api, 0, &box);
        char* text = nullptr;
        unsigned long length = 0;
        if (device->out) wmf_stream_destroy(api, device->out, &text, &length);
        // The text belongs to the reader's memory, released with it.
        if (text) svg.assign(text, length);
    }
    // Comes after the text is copied and before the throw, so a failed play releases the reader
    // too.
    wmf_api_destroy(api);
    if (err != wmf_E_None || svg.empty()) throw EInvalidGraphic("Metafile is not valid: it cannot be played");
    return svg;
}

std::string EnhancedToSvg(const std::string& Bytes) {
    generatorOptions options{};
    options.nameSpace = const_cast<char*>("svg");
    options.verbose = false;
    options.emfplus = false;
    // Asks for the enclosing svg element, since QSvgRenderer reads the result as a complete
    // document.
    options.svgDelimiter = true;
    std::string copy = Bytes;
    char* out = nullptr;
    size_t length = 0;
    TClassicNumbers classic;
    const int ok = emf2svg(copy.data(), copy.size(), &out, &length, &options);
    std::string svg;
    if (out) {
        svg.assign(out, length);
        // The buffer comes from a C library's allocator, so it is given back with free, and before
        // any failure is raised.
        std::free(out);
    }
    if (!ok || svg.empty()) throw EInvalidGraphic("Metafile is not valid: it cannot be played");
    return svg;
}

}  // namespace

// Looks at the start of the data alone; CheckMetafile does the thorough test. The last two kinds
// cannot be confused: an enhanced file starts with a 32-bit 1, so its second word is 0, where a
// Windows file has 9.
TMetafileKind MetafileKind(const std::string& Bytes) {
    if (Bytes.size() >= kPlaceableSize && DWord(Bytes, 0) == kPlaceableKey) return mkPlaceable;
    if (Bytes.size() >= 44 && DWord(Bytes, 0) == 1 && DWord(Bytes, 40) == kEmfSignature) return mkEnhanced;
    if (Bytes.size() >= 18 && (Word(Bytes, 0) == 1 || Word(Bytes, 0) == 2) && Word(Bytes, 2) == 9) return mkWindows;
    return mkNone;
}

void CheckMetafile(const std::string& Bytes) {
    switch (MetafileKind(Bytes)) {
        case mkPlaceable: {
            // The rectangle and its units per inch must make a picture.
            if (Word(Bytes, 14) == 0 || SWord(Bytes, 10) <= SWord(Bytes, 6) || SWord(Bytes, 12) <= SWord(Bytes, 8))
                Damaged("bad placeable header");
            CheckWindowsRecords(Bytes, kPlaceableSize);
            return;
        }
        case mkWindows: CheckWindowsRecords(Bytes, 0); return;
        case mkEnhanced: CheckEnhancedRecords(Bytes); return;
        case mkNone: Damaged("unknown format");
    }
}

std::string MetafileToSvg(const std::string& Bytes) {
    CheckMetafile(Bytes);
    return MetafileKind(Bytes) == mkEnhanced ? EnhancedToSvg(Bytes) : WindowsToSvg(Bytes);
}

TMetafileSize MetafileSize(const std::string& Bytes) {
    CheckMetafile(Bytes);
    switch (MetafileKind(Bytes)) {
        case mkPlaceable: {
            const int inch = Word(Bytes, 14);
            // Frame units become pixels at 96 per inch: a width of 2880 at 1440 units per inch
            // gives 192.
            return {(SWord(Bytes, 10) - SWord(Bytes, 6)) * 96 / inch, (SWord(Bytes, 12) - SWord(Bytes, 8)) * 96 / inch};
        }
        case mkEnhanced: {
            // The frame (0.01 mm) on the reference device that made the picture.
            const int64_t px = SDWord(Bytes, 72), py = SDWord(Bytes, 76), mx = SDWord(Bytes, 80), my = SDWord(Bytes, 84);
            // Pixels per millimetre are px / mx, and the 100 undoes the hundredths: a frame 21000
            // wide on a device of 1920 pixels and 480 mm gives 21000 * 1920 / 48000 = 840. The
            // products need 64 bits.
            if (px > 0 && py > 0 && mx > 0 && my > 0)
                return {static_cast<int>((int64_t(SDWord(Bytes, 32)) - SDWord(Bytes, 24)) * px / (mx * 100)),
                        static_cast<int>((int64_t(SDWord(Bytes, 36)) - SDWord(Bytes, 28)) * py / (my * 100))};
            // Without a usable device size the pixel bounds serve instead. Both edges belong to
            // the picture, so 0 to 99 is 100 pixels.
            return {SDWord(Bytes, 16) - SDWord(Bytes, 8) + 1, SDWord(Bytes, 20) - SDWord(Bytes, 12) + 1};
        }
        default: {
            // A plain Windows metafile has no frame in its header, so it is converted and the size
            // is taken from the SVG.
            QSvgRenderer r(QByteArray::fromStdString(MetafileToSvg(Bytes)));
            return {r.defaultSize().width(), r.defaultSize().height()};
        }
    }
}


// ---------------------------------------------------------------------------
// Enhanced metafiles of drawing records played straight onto the painter:
// text stays text there (a PDF keeps its words and fonts), which the SVG
// form loses. Only files made of the records below are played this way; any
// other goes through its SVG form.

namespace {

enum : uint32_t {
    emrHeader = 1, emrEof = 14, emrSetBkMode = 18, emrSetPolyFillMode = 19, emrSetTextAlign = 22,
    emrSetTextColor = 24, emrSetBkColor = 25, emrSelectObject = 37, emrCreatePen = 38, emrCreateBrushIndirect = 39,
    emrDeleteObject = 40, emrStretchDiBits = 81, emrExtCreateFontIndirectW = 82, emrExtTextOutW = 84,
    emrPolygon16 = 86, emrPolyline16 = 87, emrPolyPolyline16 = 90, emrPolyPolygon16 = 91,
};

// A type added here needs a case in TEmfPlayer::record too, or it is silently skipped while
// playing, as the background mode and colour are.
bool PlayableRecord(uint32_t Type) {
    switch (Type) {
        case emrHeader: case emrEof: case emrSetBkMode: case emrSetPolyFillMode: case emrSetTextAlign:
        case emrSetTextColor: case emrSetBkColor: case emrSelectObject: case emrCreatePen: case emrCreateBrushIndirect:
        case emrDeleteObject: case emrStretchDiBits: case emrExtCreateFontIndirectW: case emrExtTextOutW:
        case emrPolygon16: case emrPolyline16: case emrPolyPolyline16: case emrPolyPolygon16: return true;
        default: return false;
    }
}

QColor FromColorRef(uint32_t C) { return QColor(C & 0xFF, (C >> 8) & 0xFF, (C >> 16) & 0xFF); }

// Kind tells which of the members counts. Escapement goes with a font and is its slant in tenths
// of a degree.
struct TEmfObject {
    enum { None, Pen, Brush, Font } Kind = None;
    QPen APen;
    QBrush ABrush;
    QFont AFont;
    int Escapement = 0;
};

// Replays the records of an enhanced metafile on a painter, keeping the selected pen, brush, font
// and text settings as it goes. CheckMetafile must have passed first, because the walks rely on
// its record sizes. Painter and bytes are held by reference and must outlive the player.
class TEmfPlayer {
public:
    TEmfPlayer(QPainter& P, const std::string& B) : p_(P), b_(B) {}

    // Whether every record is one this player knows (checked before drawing).
    bool Playable() const {
        const uint32_t total = DWord(b_, 48);
        for (size_t pos = 0; pos + 8 <= total;) {
            const uint32_t type = DWord(b_, pos), size = DWord(b_, pos + 4);
            if (!PlayableRecord(type)) return false;
            // A bitmap in a form that bitmap() cannot decode sends the whole file to the SVG
            // route, so the picture is not lost from the page.
            if (type == emrStretchDiBits && !PlayableBitmap(pos, size)) return false;
            if (type == emrEof) return true;
            pos += size;
        }
        return false;
    }

    void Play(const QRectF& Target) {
        const int32_t l = SDWord(b_, 8), t = SDWord(b_, 12), r = SDWord(b_, 16), btm = SDWord(b_, 20);
        // The bounds include their last pixel, hence the + 1; the minimum of 1 keeps the scale
        // from dividing by zero.
        const double w = std::max(1, r - l + 1), h = std::max(1, btm - t + 1);
        p_.save();
        // Qt applies the last transformation first: a point loses the bounds' corner, is scaled,
        // then moves to the target. Bounds 0 to 99 on a target 50 wide scale by 0.5.
        p_.translate(Target.topLeft());
        p_.scale(Target.width() / w, Target.height() / h);
        p_.translate(-l, -t);
        // Drawing may come before any object is selected, so a black pen and a white brush are the
        // start. Width 0 is Qt's cosmetic pen, one pixel at any scale.
        pen_ = QPen(Qt::black, 0);
        brush_ = QBrush(Qt::white);
        const uint32_t total = DWord(b_, 48);
        for (size_t pos = 0; pos + 8 <= total;) {
            const uint32_t type = DWord(b_, pos), size = DWord(b_, pos + 4);
            if (type == emrEof) break;
            record(type, pos, size);
            pos += size;
        }
        p_.restore();
    }

private:
    // Accepts uncompressed bitmaps of 24 or 32 bits. Offsets in the record count from its start,
    // and the bitmap's own header needs at least 40 bytes.
    bool PlayableBitmap(size_t Pos, uint32_t Size) const {
        if (Size < 80) return false;
        const uint32_t offBmi = DWord(b_, Pos + 48), cbBmi = DWord(b_, Pos + 52);
        if (cbBmi < 40 || offBmi + 40 > Size) return false;
        const uint16_t bits = Word(b_, Pos + offBmi + 14);
        return (bits == 24 || bits == 32) && DWord(b_, Pos + offBmi + 16) == 0;
    }
    QPointF point16(size_t At) const { return QPointF(SWord(b_, At), SWord(b_, At + 2)); }
    void record(uint32_t Type, size_t Pos, uint32_t Size) {
        // Numbers the 32-bit values after the record's type and size, so arg(0) is at byte 8 and
        // arg(4) at byte 24.
        auto arg = [&](size_t i) { return DWord(b_, Pos + 8 + 4 * i); };
        switch (Type) {
            case emrSetPolyFillMode: fill_ = arg(0) == 2 ? Qt::WindingFill : Qt::OddEvenFill; break;
            case emrSetTextAlign: align_ = arg(0); break;
            case emrSetTextColor: textColor_ = FromColorRef(arg(0)); break;
            case emrCreatePen: {
                TEmfObject& o = objects_[arg(0)];
                // A handle can be used again, so whatever the slot held before is cleared.
                o = TEmfObject();
                o.Kind = TEmfObject::Pen;
                // The low four bits choose the line style; 5 draws nothing, and values from 6 up
                // fall back to a solid line.
                const uint32_t style = arg(1) & 0xF;
                const Qt::PenStyle styles[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine,
                                               Qt::DashDotDotLine, Qt::NoPen};
                o.APen = QPen(FromColorRef(arg(4)), std::max<int32_t>(0, static_cast<int32_t>(arg(2))),
                              style < 6 ? styles[style] : Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
                // Qt would keep a pen of width 0 at one pixel whatever the scale; width 1 scales
                // with the rest of the drawing.
                if (static_cast<int32_t>(arg(2)) <= 1) o.APen.setWidth(1);
                break;
            }
            case emrCreateBrushIndirect: {
                TEmfObject& o = objects_[arg(0)];
                o = TEmfObject();
                o.Kind = TEmfObject::Brush;
                // Style 1 is the hollow brush; other styles fill with their plain colour.
                o.ABrush = arg(1) == 1 ? QBrush(Qt::NoBrush) : QBrush(FromColorRef(arg(2)));
                break;
            }
            case emrExtCreateFontIndirectW: {
                TEmfObject& o = objects_[arg(0)];
                o = TEmfObject();
                o.Kind = TEmfObject::Font;
                // The font description follows the handle; within it, height is at 0, escapement
                // at 8, weight at 16 and the face name at 28.
                const size_t lf = Pos + 12;
                const int32_t height = SDWord(b_, lf);
                QString face;
                // The name ends at a zero, after 32 characters or at the end of the record,
                // whichever comes first.
                for (size_t i = 0; i < 32 && lf + 28 + 2 * i + 1 < Pos + Size; ++i) {
                    const uint16_t c = Word(b_, lf + 28 + 2 * i);
                    if (!c) break;
                    face += QChar(c);
                }
                QFont f(face);
                // a negative height is the character's, a positive one the cell's
                f.setPixelSize(std::max(1, height < 0 ? -height : height * 4 / 5));
                const int32_t weight = SDWord(b_, lf + 16);
                if (weight > 0) f.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
                f.setItalic(b_[lf + 20] != 0);
                f.setUnderline(b_[lf + 21] != 0);
                f.setStrikeOut(b_[lf + 22] != 0);
                o.AFont = f;
                o.Escapement = SDWord(b_, lf + 8);
                break;
            }
            case emrSelectObject: select(arg(0)); break;
            // select() copies the object, so what is selected stays in use after its handle is
            // gone.
            case emrDeleteObject: objects_.erase(arg(0)); break;
            case emrPolygon16:
            case emrPolyline16: {
                const uint32_t count = arg(4);
                if (24 + 4 * size_t(count) > Size) break;
                QPolygonF poly;
                for (uint32_t i = 0; i < count; ++i) poly << point16(Pos + 28 + 4 * i);
                shape({poly}, Type == emrPolygon16);
                break;
            }
            case emrPolyPolygon16:
            case emrPolyPolyline16: {
                const uint32_t polys = arg(4), count = arg(5);
                if (32 + 4 * (size_t(polys) + count) > Size) break;
                std::vector<QPolygonF> shapes;
                // The points of all the polygons follow the table of counts in one run, and at
                // carries on from one polygon to the next. With counts 4 and 3, the points start
                // at byte 40 and the second polygon at byte 56.
                size_t at = Pos + 32 + 4 * size_t(polys);
                for (uint32_t k = 0; k < polys; ++k) {
                    QPolygonF poly;
                    for (uint32_t i = 0, n = DWord(b_, Pos + 32 + 4 * k); i < n; ++i, at += 4) poly << point16(at);
                    shapes.push_back(poly);
                }
                shape(shapes, Type == emrPolyPolygon16);
                break;
            }
            case emrStretchDiBits: bitmap(Pos, Size); break;
            case emrExtTextOutW: text(Pos, Size); break;
            default: break;
        }
    }
    void select(uint32_t Handle) {
        // The top bit marks a stock object, which needs no create record: 0x80000005 selects the
        // hollow brush. Numbers without a case of their own bring back the default font.
        if (Handle & 0x80000000u) {
            switch (Handle & 0xFF) {
                case 0: brush_ = QBrush(Qt::white); break;
                case 1: brush_ = QBrush(QColor(192, 192, 192)); break;
                case 2: brush_ = QBrush(QColor(128, 128, 128)); break;
                case 3: brush_ = QBrush(QColor(64, 64, 64)); break;
                case 4: brush_ = QBrush(Qt::black); break;
                case 5: brush_ = QBrush(Qt::NoBrush); break;
                case 6: pen_ = QPen(Qt::white, 1); break;
                case 7: pen_ = QPen(Qt::black, 1); break;
                case 8: pen_ = QPen(Qt::NoPen); break;
                default: font_ = QFont(); escapement_ = 0; break;
            }
            return;
        }
        auto it = objects_.find(Handle);
        // An unknown handle leaves the current selection as it is.
        if (it == objects_.end()) return;
        const TEmfObject& o = it->second;
        if (o.Kind == TEmfObject::Pen) pen_ = o.APen;
        else if (o.Kind == TEmfObject::Brush) brush_ = o.ABrush;
        else if (o.Kind == TEmfObject::Font) {
            font_ = o.AFont;
            escapement_ = o.Escapement;
        }
    }
    void shape(const std::vector<QPolygonF>& Shapes, bool Closed) {
        p_.setPen(pen_);
        if (Closed) {
            // All outlines go into one path so that the fill rule sees them together: under the
            // odd-even rule a square inside another leaves a hole.
            QPainterPath path;
            path.setFillRule(fill_);
            for (const QPolygonF& s : Shapes) {
                path.addPolygon(s);
                path.closeSubpath();
            }
            p_.setBrush(brush_);
            p_.drawPath(path);
        } else {
            p_.setBrush(Qt::NoBrush);
            for (const QPolygonF& s : Shapes) p_.drawPolyline(s);
        }
    }
    void bitmap(size_t Pos, uint32_t Size) {
        if (!PlayableBitmap(Pos, Size)) return;
        auto arg = [&](size_t i) { return SDWord(b_, Pos + 24 + 4 * i); };
        const int32_t xDest = arg(0), yDest = arg(1), xSrc = arg(2), ySrc = arg(3), cxSrc = arg(4), cySrc = arg(5);
        const uint32_t offBmi = DWord(b_, Pos + 48), offBits = DWord(b_, Pos + 56), cbBits = DWord(b_, Pos + 60);
        const int32_t cxDest = arg(12), cyDest = arg(13);
        const size_t bmi = Pos + offBmi;
        const int32_t w = SDWord(b_, bmi + 4), hRaw = SDWord(b_, bmi + 8);
        const int h = std::abs(hRaw);
        const int bytes = Word(b_, bmi + 14) / 8;
        // Rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes take 15, stored as 16.
        const size_t stride = (size_t(w) * bytes + 3) & ~size_t(3);
        // A bitmap is left out when its rows would reach past the stated data size or the end of
        // the record.
        if (w <= 0 || h <= 0 || w > 30000 || h > 30000 || stride * h > cbBits || offBits + stride * h > Size) return;
        QImage img(w, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            // A positive height means the bottom row is stored first: with 3 rows, image row 0
            // comes from stored row 2. A negative height means top row first.
            const size_t row = Pos + offBits + stride * size_t(hRaw > 0 ? h - 1 - y : y);
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const size_t px = row + size_t(x) * bytes;
                // The file stores blue, green, red; the fourth byte of a 32-bit pixel is ignored.
                line[x] = qRgb(static_cast<uint8_t>(b_[px + 2]), static_cast<uint8_t>(b_[px + 1]),
                               static_cast<uint8_t>(b_[px]));
            }
        }
        p_.drawImage(QRectF(xDest, yDest, cxDest, cyDest), img, QRectF(xSrc, ySrc, cxSrc, cySrc));
    }
    void text(size_t Pos, uint32_t Size) {
        if (Size < 76) return;
        const int32_t x = SDWord(b_, Pos + 36), y = SDWord(b_, Pos + 40);
        const uint32_t chars = DWord(b_, Pos + 44), offString = DWord(b_, Pos + 48), offDx = DWord(b_, Pos + 72);
        const uint32_t options = DWord(b_, Pos + 52);
        if (offString + size_t(chars) * 2 > Size) return;
        QString s;
        for (uint32_t i = 0; i < chars; ++i) s += QChar(Word(b_, Pos + offString + 2 * i));
        // the advances the writer measured give the text its width
        double wanted = 0;
        // Without a complete table of advances wanted stays 0, and the text keeps its natural
        // width.
        if (offDx && offDx + size_t(chars) * 4 <= Size)
            for (uint32_t i = 0; i < chars; ++i) wanted += SDWord(b_, Pos + offDx + 4 * i);
        // Clip, shift, rotation and stretch belong to this one text and are undone at the end.
        p_.save();
        if (options & 4) {   // clipped to its rectangle
            const int32_t l = SDWord(b_, Pos + 56), t = SDWord(b_, Pos + 60), r = SDWord(b_, Pos + 64),
                          bt = SDWord(b_, Pos + 68);
            p_.setClipRect(QRectF(QPointF(l, t), QPointF(r, bt)), Qt::IntersectClip);
        }
        p_.setFont(font_);
        p_.setPen(textColor_);
        const QFontMetricsF m(font_, p_.device());
        const double natural = m.horizontalAdvance(s);
        // The font found here may be wider or narrower than the writer's: a natural width of 80
        // with 100 wanted stretches by 1.25. Factors outside 0.5 to 2 are dropped, so 300 wanted
        // for 100 draws unstretched.
        double stretch = natural > 0 && wanted > 0 ? wanted / natural : 1.0;
        if (stretch < 0.5 || stretch > 2.0) stretch = 1.0;
        const double width = natural * stretch;
        p_.translate(x, y);
        // Escapement runs anticlockwise in tenths of a degree, while Qt turns clockwise: 900
        // becomes -90. The alignment shifts come after it and so follow the slanted line.
        if (escapement_) p_.rotate(-escapement_ / 10.0);
        double dx = 0, dy = 0;
        switch (align_ & 6) {
            case 2: dx = -width; break;   // right
            case 6: dx = -width / 2; break;   // centre
            default: break;
        }
        switch (align_ & 24) {
            case 24: break;   // base line
            case 8: dy = -m.descent(); break;   // bottom
            // drawText starts at the base line, so text aligned by its top moves down by the
            // ascent.
            default: dy = m.ascent(); break;    // top
        }
        p_.translate(dx, dy);
        // Scaling comes after the shift, because width, and so dx, already includes the stretch.
        p_.scale(stretch, 1.0);
        p_.drawText(QPointF(0, 0), s);
        p_.restore();
    }

    QPainter& p_;
    const std::string& b_;
    std::map<uint32_t, TEmfObject> objects_;
    QPen pen_;
    QBrush brush_;
    QFont font_;
    int escapement_ = 0;
    QColor textColor_ = Qt::black;
    uint32_t align_ = 0;
    Qt::FillRule fill_ = Qt::OddEvenFill;
};

}  // namespace

void DrawMetafile(QPainter& Painter, const QRectF& Target, const std::string& Bytes) {
    if (MetafileKind(Bytes) == mkEnhanced) {
        CheckMetafile(Bytes);
        TEmfPlayer player(Painter, Bytes);
        // Asked before anything is drawn, so a file that falls through to the SVG form is not
        // painted over a half-played one.
        if (player.Playable()) {
            player.Play(Target);
            return;
        }
    }
    QSvgRenderer renderer(QByteArray::fromStdString(MetafileToSvg(Bytes)));
    if (!renderer.isValid()) throw EInvalidGraphic("Metafile is not valid: its drawing cannot be read");
    // The picture fills Target exactly, as the direct player does, even when the proportions
    // differ.
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    renderer.render(&Painter, Target);
}

void MetafileToBitmap(const std::string& Bytes, TBitmap& Bitmap) {
    const TMetafileSize size = MetafileSize(Bytes);
    // The size comes from the file and can be zero, negative or huge, so it is bounded before
    // memory is taken.
    if (size.Width <= 0 || size.Height <= 0 || size.Width > 20000 || size.Height > 20000)
        Damaged("size out of range");
    QImage image(size.Width, size.Height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is handed over. If drawing throws,
        // Bitmap keeps its old picture.
        QPainter p(&image);
        DrawMetafile(p, QRectF(0, 0, size.Width, size.Height), Bytes);
    }
    Bitmap.Image() = image;
}

void RegisterMetafilePictureFormats() {
    auto reader = [](TStream& Stream, TBitmap& Bitmap) {
        // Takes what is left from the current position, so the metafile must run to the stream's
        // end. With nothing left, the size check raises the unknown format error.
        std::string bytes(static_cast<size_t>(Stream.Size() - Stream.Position()), '\0');
        if (!bytes.empty()) Stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        MetafileToBitmap(bytes, Bitmap);
    };
    // One reader serves both extensions, since the kind is told from the bytes and not from the
    // name.
    RegisterPictureFileFormat("wmf", "Metafiles", reader);
    RegisterPictureFileFormat("emf", "Enhanced Metafiles", reader);
}

namespace {
// The comma expression runs the registration while static objects are initialised, so
// RegisterPictureFileFormat has to work that early.
[[maybe_unused]] const bool registered = (RegisterMetafilePictureFormats(), true);
}
