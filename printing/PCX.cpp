/*
 * Turns PCX pictures into BMP files in memory, which Qt then decodes. ConvertPcxToBmp has KindOf
 * classify the header, checks the sizes, writes the BMP headers and colour table, and expands the
 * run-length coded lines with DecodePcxLine, the read position carrying over from line to line. An
 * empty result means that the data is not a supported PCX kind, and TPCXBitmap then tries the same
 * bytes as a BMP; damaged PCX data throws EInvalidGraphic instead. The format is registered during
 * static initialisation.
 */
#include "printing/PCX.h"

#include <QImage>

#include <algorithm>
#include <cstring>

namespace {

enum class PcxKind { None, Colors256, Colors16, Colors2, TrueColor };

int16_t Int16At(const std::string& b, size_t at) {
    return static_cast<int16_t>(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
}

PcxKind KindOf(const std::string& b) {
    // The 70 bytes cover every header field that ConvertPcxToBmp reads, the last being the two
    // bytes at 66, so it can index them without further checks.
    if (b.size() < 70 || uint8_t(b[0]) != 10) return PcxKind::None;
    const int bits = uint8_t(b[3]), planes = uint8_t(b[65]);
    if (bits == 8 && planes == 1) return PcxKind::Colors256;
    if (bits == 1 && planes == 4) return PcxKind::Colors16;
    if (bits == 1 && planes == 1) return PcxKind::Colors2;
    if (bits == 8 && planes == 3) return PcxKind::TrueColor;
    return PcxKind::None;
}

void Put16(std::string& out, size_t at, uint32_t v) {
    out[at] = char(v & 0xFF);
    out[at + 1] = char((v >> 8) & 0xFF);
}
void Put32(std::string& out, size_t at, uint32_t v) {
    Put16(out, at, v & 0xFFFF);
    Put16(out, at + 2, v >> 16);
}

// One colour table entry of the BMP: the file's (R, G, B) as (B, G, R, 0).
void PutColor(std::string& out, size_t at, const std::string& rgb, size_t from) {
    out[at] = rgb[from + 2];
    out[at + 1] = rgb[from + 1];
    out[at + 2] = rgb[from];
    out[at + 3] = 0;
}

}  // namespace

int RoundUpTo4(int n) { return (n + 3) / 4 * 4; }

// Decodes at least count bytes from pos and moves pos past what it read. Values below 0xC0 stand
// for themselves; from there on the low six bits are a repeat count for the next byte, so C5 41
// gives five bytes of 0x41 and C1 C8 a single 0xC8. False means that the data ended first, with
// line only partly filled.
bool DecodePcxLine(const std::string& data, size_t& pos, size_t count, std::string& line) {
    line.clear();
    while (line.size() < count) {
        if (pos >= data.size()) return false;
        const uint8_t b = uint8_t(data[pos++]);
        if (b < 0xC0) {
            line.push_back(char(b));
            continue;
        }
        // A literal byte of 192 or more is always coded as a run of one.
        if (pos >= data.size()) return false;
        line.append(b - 0xC0, data[pos++]);
    }
    return true;
}

std::string ConvertPcxToBmp(const std::string& pcx) {
    const PcxKind kind = KindOf(pcx);
    if (kind == PcxKind::None) return {};
    // The corners are inclusive: 0 to 639 gives 640 pixels. Corners in reverse order come out as 0
    // instead of a negative size.
    const int width = std::max(0, Int16At(pcx, 8) - Int16At(pcx, 4) + 1);
    const int height = std::max(0, Int16At(pcx, 10) - Int16At(pcx, 6) + 1);
    const int bytesPerLine = Int16At(pcx, 66);
    const int planes = uint8_t(pcx[65]), bits = uint8_t(pcx[3]);
    if (width > 0 && height > 0) {
        // The TrueColor loop below reads width bytes from each plane and relies on this check. As
        // an example, 10 pixels at 1 bit need at least 2 bytes per line.
        if (bytesPerLine <= 0 || static_cast<int64_t>(bytesPerLine) * 8 < static_cast<int64_t>(width) * bits)
            throw EInvalidGraphic("PCX image header is damaged: " + std::to_string(bytesPerLine) +
                                  " bytes per line cannot hold " + std::to_string(width) + " pixels");
        // A run of two bytes gives at most 63: more lines than the file can
        // hold are a damaged file, found before anything is allocated.
        const int64_t coded = pcx.size() > 128 ? static_cast<int64_t>(pcx.size() - 128) : 0;
        // For example, 1000 coded bytes hold at most 500 runs of 63, or 31500 bytes, which the
        // factor 32 rounds up to 32000.
        if (static_cast<int64_t>(bytesPerLine) * planes * height > coded * 32)
            throw EInvalidGraphic("PCX image is truncated");
    }

    int bitCount = 8, paletteSize = 0;
    switch (kind) {
    case PcxKind::Colors256: bitCount = 8; paletteSize = 1024; break;
    case PcxKind::Colors16: bitCount = 4; paletteSize = 64; break;
    case PcxKind::Colors2: bitCount = 1; paletteSize = 8; break;
    case PcxKind::TrueColor: bitCount = 24; paletteSize = 0; break;
    case PcxKind::None: break;
    }
    // A BMP row holds the picture's width, padded to whole 32-bit words; rows as
    // long as the PCX's bytes per line would shear every picture whose lines
    // carry padding (PCX lines have an even length).
    int stride = RoundUpTo4(static_cast<int>((static_cast<int64_t>(width) * bitCount + 7) / 8));
    if (width == 0 || height == 0) stride = 0;
    const uint32_t infoSize = 40 + paletteSize;
    const uint32_t pixelOffset = 14 + infoSize;
    const uint64_t imageSize = static_cast<uint64_t>(stride) * height;
    // Filling with zeros also settles the header fields that are not written below and the padding
    // at the end of rows.
    std::string out(pixelOffset + imageSize, '\0');
    out[0] = 'B';
    out[1] = 'M';
    Put32(out, 2, static_cast<uint32_t>(out.size()));
    Put32(out, 10, pixelOffset);
    Put32(out, 14, 40);
    Put32(out, 18, width);
    Put32(out, 22, height);
    Put16(out, 26, 1);
    Put16(out, 28, bitCount);
    Put32(out, 34, static_cast<uint32_t>(imageSize));
    Put32(out, 46, kind == PcxKind::Colors256 ? 256 : 0);

    const size_t table = 54;
    if (kind == PcxKind::Colors256) {
        // The palette is the last 768 bytes, marked by a 12 just before them; the size test keeps
        // it from overlapping the 128-byte header.
        if (pcx.size() >= 128 + 769 && uint8_t(pcx[pcx.size() - 769]) == 12) {
            const size_t from = pcx.size() - 768;
            for (int i = 0; i < 256; ++i) PutColor(out, table + 4 * i, pcx, from + 3 * i);
        } else {
            // Without the trailing palette the picture is taken as grey levels.
            for (int i = 0; i < 256; ++i) PutColor(out, table + 4 * i, std::string(3, char(i)), 0);
        }
    } else if (kind == PcxKind::Colors16) {
        for (int i = 0; i < 16; ++i) PutColor(out, table + 4 * i, pcx, 16 + 3 * i);
    } else if (kind == PcxKind::Colors2) {
        // Two equal header colours would show nothing: such files mean black on white.
        if (pcx.compare(16, 3, pcx, 19, 3) == 0) {
            PutColor(out, table, std::string(3, '\0'), 0);
            PutColor(out, table + 4, std::string(3, '\xFF'), 0);
        } else {
            PutColor(out, table, pcx, 16);
            PutColor(out, table + 4, pcx, 19);
        }
    }

    size_t pos = 128;
    std::string line;
    const size_t lineBytes = static_cast<size_t>(bytesPerLine) * planes;
    for (int y = 0; y < height && width > 0; ++y) {
        if (!DecodePcxLine(pcx, pos, lineBytes, line)) throw EInvalidGraphic("PCX image is truncated");
        // The top line of the PCX is the last row of the bottom-up BMP.
        char* row = out.data() + pixelOffset + static_cast<size_t>(stride) * (height - 1 - y);
        switch (kind) {
        case PcxKind::Colors256:
        case PcxKind::Colors2:
            // Either length can be the larger: at 8 bits, a width of 5 with 6 bytes per line has a
            // stride of 8, while a width of 4 with 6 has a stride of 4. Taking the smaller keeps
            // the copy inside both buffers.
            std::memcpy(row, line.data(), std::min<size_t>(stride, bytesPerLine));
            break;
        case PcxKind::Colors16:
            for (int k = 0; k < bytesPerLine; ++k) {
                const uint8_t p[4] = {uint8_t(line[k]), uint8_t(line[bytesPerLine + k]),
                                      uint8_t(line[2 * bytesPerLine + k]), uint8_t(line[3 * bytesPerLine + k])};
                // Each byte column holds eight pixels, two to a BMP byte. The stride test drops
                // columns that are only PCX padding and would run beyond the row.
                for (int j = 0; j < 4 && 4 * k + j < stride; ++j) {
                    auto pixel = [&p](int bit) {
                        int v = 0;
                        for (int plane = 0; plane < 4; ++plane) v |= ((p[plane] >> bit) & 1) << plane;
                        return v;
                    };
                    // The left pixel goes into the high half. With p = {0x80, 0, 0x80, 0} and j =
                    // 0, pixel(7) is 1 + 4 = 5 and pixel(6) is 0, giving 0x50.
                    row[4 * k + j] = char((pixel(7 - 2 * j) << 4) | pixel(6 - 2 * j));
                }
            }
            break;
        case PcxKind::TrueColor:
            for (int x = 0; x < width; ++x) {
                // The PCX line holds all reds, then all greens, then all blues, while the BMP
                // wants blue, green and red together for each pixel.
                row[3 * x] = line[2 * bytesPerLine + x];
                row[3 * x + 1] = line[bytesPerLine + x];
                row[3 * x + 2] = line[x];
            }
            break;
        case PcxKind::None: break;
        }
    }
    return out;
}

void TPCXBitmap::LoadFromStream(TStream& stream) {
    stream.SetPosition(0);
    std::string bytes(static_cast<size_t>(std::max<int64_t>(0, stream.Size())), '\0');
    if (!bytes.empty()) stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    std::string bmp = ConvertPcxToBmp(bytes);
    if (!bmp.empty()) {
        std::memcpy(Header, bytes.data(), sizeof Header);
        Is256Colors = KindOf(bytes) == PcxKind::Colors256;
        if (bmp.compare(18, 4, std::string(4, '\0')) == 0 || bmp.compare(22, 4, std::string(4, '\0')) == 0) {   // a header without rows gives an empty picture
            SetSize(0, 0);
            return;
        }
    } else {
        bmp = std::move(bytes);
    }
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bmp.data()), static_cast<int>(bmp.size()), "BMP"))
        throw EInvalidGraphic("Bitmap image is not valid");
    // Reached only when decoding succeeded, so a failed load leaves the previous image in place.
    Image() = std::move(image);
}

void TPCXBitmap::LoadFromFile(const std::string& nativePath) {
    TFileStream stream(nativePath, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(stream);
}

void RegisterPCXPictureFormat() {
    RegisterPictureFileFormat("pcx", "PCX Image File", [](TStream& stream, TBitmap& bitmap) {
        TPCXBitmap pcx;
        pcx.LoadFromStream(stream);
        bitmap.Image() = pcx.Image();
    });
}

namespace {
// The comma expression runs the registration and yields true, which gives the void call a value to
// initialise the constant with.
[[maybe_unused]] const bool registered = (RegisterPCXPictureFormat(), true);
}
