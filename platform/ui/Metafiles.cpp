#include "platform/ui/Metafiles.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QSvgRenderer>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/rtl/NumberText.h"
#include "platform/ui/PictureFormats.h"

// Last: libwmf's headers define short macros (U16 and the like).
#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

namespace {

uint16_t Word(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}
int16_t SWord(const std::string& b, size_t at) { return static_cast<int16_t>(Word(b, at)); }
uint32_t DWord(const std::string& b, size_t at) { return Word(b, at) | static_cast<uint32_t>(Word(b, at + 2)) << 16; }
int32_t SDWord(const std::string& b, size_t at) { return static_cast<int32_t>(DWord(b, at)); }

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr uint32_t kEmfSignature = 0x464D4520;   // " EMF"
constexpr size_t kPlaceableSize = 22;

[[noreturn]] void Damaged(const std::string& why) { throw EInvalidGraphic("Metafile is not valid: " + why); }

// The Windows metafile header at At, then its records up to the end record.
void CheckWindowsRecords(const std::string& b, size_t at) {
    if (b.size() < at + 18) Damaged("short header");
    const uint16_t type = Word(b, at), headerWords = Word(b, at + 2), version = Word(b, at + 4);
    if ((type != 1 && type != 2) || headerWords != 9 || (version != 0x100 && version != 0x300)) Damaged("bad header");
    size_t pos = at + 18;
    for (;;) {
        if (b.size() < pos + 6) Damaged("no end record");
        const uint32_t words = DWord(b, pos);
        const uint16_t function = Word(b, pos + 4);
        if (words < 3 || words > (b.size() - pos) / 2) Damaged("record outside the file");
        if (function == 0) return;
        pos += size_t(words) * 2;
    }
}

void CheckEnhancedRecords(const std::string& b) {
    if (b.size() < 88) Damaged("short header");
    const uint32_t headerSize = DWord(b, 4);
    if (DWord(b, 0) != 1 || DWord(b, 40) != kEmfSignature || headerSize < 88 || headerSize % 4 || headerSize > b.size())
        Damaged("bad header");
    const uint32_t total = DWord(b, 48);
    if (total > b.size() || total < headerSize) Damaged("bad size");
    size_t pos = 0;
    for (;;) {
        if (total < pos + 8) Damaged("no end record");
        const uint32_t type = DWord(b, pos), size = DWord(b, pos + 4);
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
        if (api) wmf_api_destroy(api);
        throw EInvalidGraphic("The metafile reader cannot start");
    }
    std::string copy = Bytes;
    std::string svg;
    wmf_error_t err = wmf_mem_open(api, reinterpret_cast<unsigned char*>(copy.data()), static_cast<long>(copy.size()));
    wmfD_Rect box{};
    if (err == wmf_E_None) err = wmf_scan(api, 0, &box);
    if (err == wmf_E_None) {
        wmf_svg_t* device = WMF_SVG_GetData(api);
        device->out = wmf_stream_create(api, nullptr);
        device->Description = const_cast<char*>("metafile");
        // A placeable picture keeps its frame, margins included.
        // The player works in points: the frame's units per inch give them.
        if (MetafileKind(Bytes) == mkPlaceable) {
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
    wmf_api_destroy(api);
    if (err != wmf_E_None || svg.empty()) throw EInvalidGraphic("Metafile is not valid: it cannot be played");
    return svg;
}

std::string EnhancedToSvg(const std::string& Bytes) {
    generatorOptions options{};
    options.nameSpace = const_cast<char*>("svg");
    options.verbose = false;
    options.emfplus = false;
    options.svgDelimiter = true;
    std::string copy = Bytes;
    char* out = nullptr;
    size_t length = 0;
    TClassicNumbers classic;
    const int ok = emf2svg(copy.data(), copy.size(), &out, &length, &options);
    std::string svg;
    if (out) {
        svg.assign(out, length);
        std::free(out);
    }
    if (!ok || svg.empty()) throw EInvalidGraphic("Metafile is not valid: it cannot be played");
    return svg;
}

}  // namespace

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
            return {(SWord(Bytes, 10) - SWord(Bytes, 6)) * 96 / inch, (SWord(Bytes, 12) - SWord(Bytes, 8)) * 96 / inch};
        }
        case mkEnhanced: {
            // The frame (0.01 mm) on the reference device that made the picture.
            const int64_t px = SDWord(Bytes, 72), py = SDWord(Bytes, 76), mx = SDWord(Bytes, 80), my = SDWord(Bytes, 84);
            if (px > 0 && py > 0 && mx > 0 && my > 0)
                return {static_cast<int>((int64_t(SDWord(Bytes, 32)) - SDWord(Bytes, 24)) * px / (mx * 100)),
                        static_cast<int>((int64_t(SDWord(Bytes, 36)) - SDWord(Bytes, 28)) * py / (my * 100))};
            return {SDWord(Bytes, 16) - SDWord(Bytes, 8) + 1, SDWord(Bytes, 20) - SDWord(Bytes, 12) + 1};
        }
        default: {
            QSvgRenderer r(QByteArray::fromStdString(MetafileToSvg(Bytes)));
            return {r.defaultSize().width(), r.defaultSize().height()};
        }
    }
}

void DrawMetafile(QPainter& Painter, const QRectF& Target, const std::string& Bytes) {
    QSvgRenderer renderer(QByteArray::fromStdString(MetafileToSvg(Bytes)));
    if (!renderer.isValid()) throw EInvalidGraphic("Metafile is not valid: its drawing cannot be read");
    renderer.setAspectRatioMode(Qt::IgnoreAspectRatio);
    renderer.render(&Painter, Target);
}

void MetafileToBitmap(const std::string& Bytes, TBitmap& Bitmap) {
    const TMetafileSize size = MetafileSize(Bytes);
    if (size.Width <= 0 || size.Height <= 0 || size.Width > 20000 || size.Height > 20000)
        Damaged("size out of range");
    QImage image(size.Width, size.Height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        DrawMetafile(p, QRectF(0, 0, size.Width, size.Height), Bytes);
    }
    Bitmap.Image() = image;
}

void RegisterMetafilePictureFormats() {
    auto reader = [](TStream& Stream, TBitmap& Bitmap) {
        std::string bytes(static_cast<size_t>(Stream.Size() - Stream.Position()), '\0');
        if (!bytes.empty()) Stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        MetafileToBitmap(bytes, Bitmap);
    };
    RegisterPictureFileFormat("wmf", "Metafiles", reader);
    RegisterPictureFileFormat("emf", "Enhanced Metafiles", reader);
}

namespace {
[[maybe_unused]] const bool registered = (RegisterMetafilePictureFormats(), true);
}
