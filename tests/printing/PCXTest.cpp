// PCX pictures: the run-length lines, the BMP the decoder builds, and every
// kind read pixel for pixel as ImageMagick reads the same file.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "printing/PCX.h"
#include "tests/platform/sql/TestServers.h"

namespace fs = std::filesystem;

namespace {

// Takes ints so that bytes above 127 can be written as 0xFF without a narrowing error; a zero byte
// is kept like any other.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(char(v));
    return s;
}

uint32_t U32(const std::string& b, size_t at) {
    // Little-endian. The uint8_t casts stop bytes above 127 from being sign-extended, and the top
    // byte is widened to uint32_t because shifting it as an int could overflow. The caller makes
    // sure that at + 3 is inside b.
    return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}

// A PCX header as the format describes it; lines follow at offset 128.
std::string Header(int bits, int planes, int width, int height, int bytesPerLine) {
    // Fields not set below stay zero, among them XMin, YMin and the palette at offset 16, so XMax
    // is simply width - 1.
    std::string h(128, '\0');
    h[0] = 10;
    h[1] = 5;
    h[2] = 1;
    h[3] = char(bits);
    h[8] = char((width - 1) & 0xFF);
    h[9] = char((width - 1) >> 8);
    h[10] = char((height - 1) & 0xFF);
    h[11] = char((height - 1) >> 8);
    h[65] = char(planes);
    // Low byte first, as 16 bits: 101 gives 65 00 and -4 gives FC FF.
    h[66] = char(bytesPerLine & 0xFF);
    h[67] = char(bytesPerLine >> 8);
    return h;
}

// Run-length codes one line: runs of equal bytes up to 63, and every byte of
// 192 or more as a run.
std::string Encode(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size();) {
        size_t n = 1;
        while (i + n < line.size() && line[i + n] == line[i] && n < 63) ++n;
        // A code byte is 0xC0 plus a six-bit count, hence the limit of 63. A single byte of 0xC0
        // or more would itself look like a count, so it goes out as a run of one: 05 05 05 C0
        // becomes C3 05 C1 C0.
        if (n > 1 || uint8_t(line[i]) >= 0xC0) out.push_back(char(0xC0 + n));
        out.push_back(line[i]);
        i += n;
    }
    return out;
}

// At does no range check, so x and y have to lie inside the picture and rgb has to hold width *
// height entries.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;   // 0xRRGGBB, rows from the top
    uint32_t At(int x, int y) const { return rgb[size_t(y) * width + x]; }
};

Picture FromImage(const QImage& image) {
    Picture p;
    p.width = image.width();
    p.height = image.height();
    // pixel resolves a palette image to its colour; the mask drops the alpha byte so values
    // compare with 0xRRGGBB.
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) p.rgb.push_back(image.pixel(x, y) & 0xFFFFFF);
    return p;
}

// Gives the bytes unchanged; a file that cannot be opened gives an empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// A binary PPM (P6, maxval 255), the plainest picture ImageMagick writes.
Picture ReadPpm(const fs::path& path) {
    std::string b = ReadFile(path);
    size_t pos = 0;
    // Reads the next header word, skipping white space and comments from # to the line end; at the
    // end of the data it gives an empty string.
    auto token = [&]() {
        while (pos < b.size()) {
            if (b[pos] == '#') {
                while (pos < b.size() && b[pos] != '\n') ++pos;
            } else if (isspace(uint8_t(b[pos]))) {
                ++pos;
            } else {
                break;
            }
        }
        size_t start = pos;
        while (pos < b.size() && !isspace(uint8_t(b[pos]))) ++pos;
        return b.substr(start, pos - start);
    };
    Picture p;
    if (token() != "P6") return p;
    p.width = std::stoi(token());
    p.height = std::stoi(token());
    if (token() != "255") return Picture{};
    // One white-space byte separates 255 from the pixels. Skipping more would lose data, since a
    // pixel byte may itself be 0x20 or 0x0A.
    ++pos;
    for (int i = 0; i < p.width * p.height && pos + 3 <= b.size(); ++i, pos += 3)
        p.rgb.push_back(uint8_t(b[pos]) << 16 | uint8_t(b[pos + 1]) << 8 | uint8_t(b[pos + 2]));
    return p;
}

void WritePpm(const fs::path& path, const Picture& p) {
    std::string b = "P6\n" + std::to_string(p.width) + " " + std::to_string(p.height) + "\n255\n";
    for (uint32_t c : p.rgb) {
        b.push_back(char(c >> 16));
        b.push_back(char(c >> 8));
        b.push_back(char(c));
    }
    WriteFile(path, b);
}

// A picture of a few colours with an odd width, so rows need padding.
Picture TestPicture(int width, int height, const std::vector<uint32_t>& colours) {
    Picture p;
    p.width = width;
    p.height = height;
    // x / 3 gives short runs of one colour and the other terms vary it from row to row; x = 4, y =
    // 1 with two colours gives (1 + 2 + 4) % 2 = 1.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) p.rgb.push_back(colours[(x / 3 + y * 2 + (x * y) % 5) % colours.size()]);
    return p;
}

class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/zq_pcx_XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    // Also runs when an ASSERT returns early from the test, so the files do not stay behind.
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

bool HaveImageMagick() { return fs::exists("/usr/bin/convert"); }

bool Convert(const std::string& args) {
    // args passes through the shell, which is why callers quote their paths; an exit status other
    // than 0 counts as failure.
    return std::system(("/usr/bin/convert " + args + " > /dev/null 2>&1").c_str()) == 0;
}

Picture Decode(const fs::path& pcx) {
    TPCXBitmap bitmap;
    bitmap.LoadFromFile(pcx.string());
    return FromImage(bitmap.Image());
}

// The sizes are compared first so that At stays in range below. A failed ASSERT leaves just this
// function, so the caller goes on after a mismatch.
void ExpectSamePixels(const Picture& expected, const Picture& actual, const std::string& what) {
    ASSERT_EQ(expected.width, actual.width) << what;
    ASSERT_EQ(expected.height, actual.height) << what;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            ASSERT_EQ(expected.At(x, y), actual.At(x, y)) << what << " at " << x << "," << y;
}

}  // namespace

// ---- run-length lines ----

struct LineCase {
    const char* name;
    std::string coded;
    // count is the number of decoded bytes wanted, used the number of coded bytes read; line and
    // used are compared when complete is true.
    size_t count;
    bool complete;
    std::string line;
    size_t used;
};
class PcxLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(PcxLine, ExpandsRunsAndLiterals) {
    const LineCase& c = GetParam();
    size_t pos = 0;
    std::string line;
    EXPECT_EQ(DecodePcxLine(c.coded, pos, c.count, line), c.complete);
    if (c.complete) {
        EXPECT_EQ(line, c.line);
        EXPECT_EQ(pos, c.used);
    }
}

// C0 55 is a run of zero: both bytes are consumed and nothing comes out, so 07 fills the line and
// pos ends at 3. C5 AA gives five bytes where three were wanted; all five are kept, and the 01
// after them is left unread.
INSTANTIATE_TEST_SUITE_P(
    Pcx, PcxLine,
    ::testing::Values(LineCase{"Literals", Bytes({1, 2, 0xBF}), 3, true, Bytes({1, 2, 0xBF}), 3},
                      LineCase{"HighByteAsRunOfOne", Bytes({0xC1, 0xC0}), 1, true, Bytes({0xC0}), 2},
                      LineCase{"EmptyRunGivesNothing", Bytes({0xC0, 0x55, 0x07}), 1, true, Bytes({0x07}), 3},
                      LineCase{"RunPastTheLineKeptWhole", Bytes({0xC5, 0xAA, 0x01}), 3, true, std::string(5, '\xAA'), 2},
                      LineCase{"LongestRun", Bytes({0xFF, 0x11}), 63, true, std::string(63, '\x11'), 2},
                      LineCase{"DataEndsInsideLine", Bytes({0xC2, 0x01}), 3, false, "", 0},
                      LineCase{"RunWithoutItsByte", Bytes({0x01, 0xC3}), 3, false, "", 0},
                      LineCase{"EmptyLine", Bytes({}), 0, true, "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the BMP built in memory ----

TEST(PcxBmp, OddBytesPerLineGivesRowsPaddedToFour) {
    // 256 colours, 101 pixels, 101 bytes per line, 2 lines, then the palette.
    std::string pcx = Header(8, 1, 101, 2, 101);
    std::string line(101, '\x05');
    // The lines are coded one by one, so no run crosses into the next; 101 equal bytes become FF
    // 05 E6 05, runs of 63 and 38.
    pcx += Encode(line) + Encode(line);
    // The palette block is one marker byte of 12 followed by 256 colours of three bytes, 769 in
    // all.
    std::string palette(769, '\0');
    palette[0] = 12;
    palette[1 + 5 * 3] = char(0x12);   // colour 5 is 12 34 56
    palette[1 + 5 * 3 + 1] = char(0x34);
    palette[1 + 5 * 3 + 2] = char(0x56);
    pcx += palette;
    std::string bmp = ConvertPcxToBmp(pcx);
    ASSERT_GE(bmp.size(), 54u);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(U32(bmp, 18), 101u);   // width from XMax - XMin + 1
    EXPECT_EQ(U32(bmp, 22), 2u);
    EXPECT_EQ(uint8_t(bmp[28]), 8);
    EXPECT_EQ(U32(bmp, 34), 104u * 2);   // rows of 104 bytes
    EXPECT_EQ(U32(bmp, 46), 256u);
    // Pixels start after the 14-byte file header, the 40-byte info header and 256 table entries of
    // four bytes.
    EXPECT_EQ(U32(bmp, 10), 14u + 40 + 1024);
    EXPECT_EQ(U32(bmp, 2), bmp.size());
    EXPECT_EQ(bmp.size(), 14u + 40 + 1024 + 208);
    // colour table entry 5 as B, G, R, 0
    EXPECT_EQ(bmp.substr(54 + 20, 4), Bytes({0x56, 0x34, 0x12, 0}));
    TPCXBitmap bitmap;
    TStringStream in(pcx);
    bitmap.LoadFromStream(in);
    EXPECT_TRUE(bitmap.Is256Colors);
    EXPECT_EQ(bitmap.Width(), 101);
    // The last pixel of the last line, the one next to the padding.
    EXPECT_EQ(bitmap.Image().pixel(100, 1) & 0xFFFFFF, 0x123456u);
}

TEST(PcxBmp, LinePaddingDoesNotShearThePicture) {
    // 100 pixels in lines of 102 bytes: BMP rows hold 100, not 104.
    struct Case { int bits, planes, width, bytesPerLine; };
    // The layouts are 256 colours, four planes of one bit, a single one-bit plane, and three
    // planes of 8 bits; in each the line is longer than its pixels need.
    for (const Case& c : {Case{8, 1, 100, 102}, Case{1, 4, 19, 4}, Case{1, 1, 9, 4}, Case{8, 3, 5, 8}}) {
        std::string pcx = Header(c.bits, c.planes, c.width, 3, c.bytesPerLine);
        for (int y = 0; y < 3; ++y) {
            // the first pixel of each line lit, the padding full of ones
            std::string line(size_t(c.bytesPerLine) * c.planes, '\0');
            for (int plane = 0; plane < c.planes; ++plane) {
                line[size_t(plane) * c.bytesPerLine] = c.bits == 8 ? char(0xFF) : char(0x80);
                // Walks over the pixel positions past the width: with 19 pixels in 4 bytes it sets
                // bits 19 to 31.
                for (int x = c.width; x < c.bytesPerLine * 8 / c.bits; ++x) {
                    if (c.bits == 8) line[size_t(plane) * c.bytesPerLine + x] = char(0xFF);
                    else line[size_t(plane) * c.bytesPerLine + x / 8] |= char(0x80 >> (x % 8));
                }
            }
            pcx += Encode(line);
        }
        if (c.bits == 8 && c.planes == 1) {
            std::string palette(769, '\0');
            palette[0] = 12;
            // Index 255 is white and the rest black, so a padding byte taken for a pixel shows up
            // as white.
            palette[1 + 255 * 3] = palette[2 + 255 * 3] = palette[3 + 255 * 3] = char(0xFF);
            pcx += palette;
        } else if (c.planes != 3) {
            // Entries 1 to 15 are white, so a padding bit leaking in from one plane alone is
            // enough to show.
            for (int i = 1; i < 16; ++i) pcx[16 + 3 * i] = pcx[17 + 3 * i] = pcx[18 + 3 * i] = char(0xFF);
        }
        TPCXBitmap bitmap;
        TStringStream in(pcx);
        bitmap.LoadFromStream(in);
        ASSERT_EQ(bitmap.Width(), c.width);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(bitmap.Image().pixel(x, y) & 0xFFFFFF, x == 0 ? 0xFFFFFFu : 0u)
                    << c.bits << " bits, " << c.planes << " planes at " << x << "," << y;
    }
}

TEST(PcxBmp, SixteenColoursOfSixteenPixelsGiveRowsOfEightBytes) {
    std::string pcx = Header(1, 4, 16, 1, 2);
    // pixel x has colour x: plane p holds bit p of each pixel
    std::string line;
    for (int plane = 0; plane < 4; ++plane) {
        int bits = 0;
        // Pixel 0 goes into the top bit; plane 0 comes out as 55 55 and plane 3 as 00 FF.
        for (int x = 0; x < 16; ++x) bits |= ((x >> plane) & 1) << (15 - x);
        line.push_back(char(bits >> 8));
        line.push_back(char(bits & 0xFF));
    }
    pcx += Encode(line);
    std::string bmp = ConvertPcxToBmp(pcx);
    EXPECT_EQ(uint8_t(bmp[28]), 4);
    EXPECT_EQ(U32(bmp, 34), 8u);
    EXPECT_EQ(U32(bmp, 46), 0u);
    // Two pixels share a byte, the left one in the high half, so colours 0 to 15 read 01 23 and so
    // on. The 64 are 16 table entries of four bytes.
    EXPECT_EQ(bmp.substr(14 + 40 + 64), Bytes({0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}));
}

TEST(PcxBmp, NoPaletteMarkerGivesGreyLevels) {
    std::string pcx = Header(8, 1, 2, 1, 2) + Bytes({0x40, 0x80});
    TPCXBitmap bitmap;
    TStringStream in(pcx);
    bitmap.LoadFromStream(in);
    EXPECT_EQ(bitmap.Image().pixel(0, 0) & 0xFFFFFF, 0x404040u);
    EXPECT_EQ(bitmap.Image().pixel(1, 0) & 0xFFFFFF, 0x808080u);
}

TEST(PcxBmp, OtherKindsAreNotConverted) {
    EXPECT_EQ(ConvertPcxToBmp(Header(2, 1, 4, 1, 2) + Bytes({0, 0})), "");   // 4 colours, one plane
    EXPECT_EQ(ConvertPcxToBmp(Header(8, 4, 4, 1, 4) + std::string(16, '\0')), "");
    std::string notPcx = Header(8, 1, 4, 1, 4);
    notPcx[0] = 11;
    EXPECT_EQ(ConvertPcxToBmp(notPcx), "");
}

TEST(PcxBmp, NoRowsGiveAnEmptyPicture) {
    std::string pcx = Header(8, 1, 4, 1, 4);
    pcx[8] = 0;   // XMax 0 < XMin 3
    pcx[4] = 3;
    TPCXBitmap bitmap;
    TStringStream in(pcx);
    bitmap.LoadFromStream(in);
    EXPECT_TRUE(bitmap.Empty());
}

TEST(PcxBmp, DamagedFilesRaiseInsteadOfReadingPastTheData) {
    struct Case { const char* name; std::string pcx; };
    // The huge case claims 30000 * 30000 * 3 = 2,700,000,000 bytes, more than a signed 32-bit int
    // holds, with two bytes of data. In the last case C2 promises a run of two but the byte to
    // repeat is absent.
    const Case cases[] = {
        {"truncated lines", Header(8, 1, 8, 4, 8) + Encode(std::string(8, '\1'))},
        {"bytes per line too short", Header(8, 1, 20, 1, 4) + Encode(std::string(4, '\1'))},
        {"bytes per line negative", Header(8, 1, 20, 1, -4) + Encode(std::string(4, '\1'))},
        {"huge picture, tiny file", Header(8, 3, 30000, 30000, 30000) + Bytes({0xFF, 0})},
        {"run cut at the end", Header(1, 1, 8, 1, 1) + Bytes({0xC2})},
    };
    for (const Case& c : cases) {
        TPCXBitmap bitmap;
        TStringStream in(c.pcx);
        EXPECT_THROW(bitmap.LoadFromStream(in), EInvalidGraphic) << c.name;
    }
}

TEST(PcxBmp, AWindowsBitmapNamedPcxStillLoads) {
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(QColor(0x10, 0x20, 0x30));
    TempDir dir;
    fs::path file = dir.Path() / "PICTURE.PCX";
    // The format is named because the .PCX ending would not lead Qt to write a bitmap.
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "BMP"));
    TPCXBitmap bitmap;
    bitmap.LoadFromFile(file.string());
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.Image().pixel(2, 1) & 0xFFFFFF, 0x102030u);
    WriteFile(file, "GIF89a not a bitmap at all");
    EXPECT_THROW(bitmap.LoadFromFile(file.string()), EInvalidGraphic);
}

// ---- ImageMagick as the independent reader ----

enum class Writer { ImageMagickPalette, ImageMagickTrueColour, Here };
struct KindCase {
    const char* name;
    int bits, planes;              // what the file must hold, so the kind is the one meant
    int width, height;
    std::vector<uint32_t> colours;
    Writer writer;
};
class PcxCrosscheck : public ::testing::TestWithParam<KindCase> {};

// The four-plane kind, which ImageMagick does not write: each line holds
// plane 0 to 3 of the line, bit 7 the leftmost pixel; the palette in the header.
std::string WriteSixteenColours(const Picture& p, const std::vector<uint32_t>& colours) {
    // Rounds up to whole 16-bit words: 19 pixels give 34 / 16 * 2 = 4 bytes.
    const int bytesPerLine = (p.width + 15) / 16 * 2;
    std::string pcx = Header(1, 4, p.width, p.height, bytesPerLine);
    for (size_t i = 0; i < colours.size(); ++i) {
        pcx[16 + 3 * i] = char(colours[i] >> 16);
        pcx[17 + 3 * i] = char(colours[i] >> 8);
        pcx[18 + 3 * i] = char(colours[i]);
    }
    for (int y = 0; y < p.height; ++y) {
        std::string line(4 * bytesPerLine, '\0');
        for (int x = 0; x < p.width; ++x) {
            // The pixels have to come from the list, which holds at most 16 colours; index 5,
            // binary 0101, sets the bit in planes 0 and 2.
            int index = int(std::find(colours.begin(), colours.end(), p.At(x, y)) - colours.begin());
            for (int plane = 0; plane < 4; ++plane)
                if ((index >> plane) & 1) line[plane * bytesPerLine + x / 8] |= char(0x80 >> (x % 8));
        }
        pcx += Encode(line);
    }
    return pcx;
}

TEST_P(PcxCrosscheck, DecodesAsImageMagickDoes) {
    if (!HaveImageMagick()) SKIP_OR_FAIL_MISSING("ImageMagick's convert is not installed");
    const KindCase& c = GetParam();
    TempDir dir;
    const Picture source = TestPicture(c.width, c.height, c.colours);
    const fs::path ppm = dir.Path() / "source.ppm", pcx = dir.Path() / "picture.pcx", back = dir.Path() / "back.ppm";
    WritePpm(ppm, source);
    const fs::path png = dir.Path() / "palette.png";
    switch (c.writer) {
    case Writer::ImageMagickPalette:
        // A palette PNG makes ImageMagick write the one-plane palette kinds.
        ASSERT_TRUE(Convert("'" + ppm.string() + "' 'PNG8:" + png.string() + "'"));
        ASSERT_TRUE(Convert("'" + png.string() + "' '" + pcx.string() + "'"));
        break;
    case Writer::ImageMagickTrueColour:
        // Without -type TrueColor a picture of so few colours could be written with a palette.
        ASSERT_TRUE(Convert("'" + ppm.string() + "' -type TrueColor '" + pcx.string() + "'"));
        break;
    case Writer::Here: WriteFile(pcx, WriteSixteenColours(source, c.colours)); break;
    }
    const std::string bytes = ReadFile(pcx);
    ASSERT_GE(bytes.size(), 128u);
    // The kind is ImageMagick's choice, so it is checked; otherwise the case could pass on another
    // layout than the one it names.
    ASSERT_EQ(uint8_t(bytes[3]), c.bits) << "ImageMagick wrote another kind";
    ASSERT_EQ(uint8_t(bytes[65]), c.planes) << "ImageMagick wrote another kind";

    // -depth 8 gives maxval 255, the one value ReadPpm accepts.
    ASSERT_TRUE(Convert("'" + pcx.string() + "' -depth 8 'PPM:" + back.string() + "'"));
    const Picture magick = ReadPpm(back);
    // ImageMagick is checked against the source first, so a difference in the second comparison
    // points to our decoder.
    ExpectSamePixels(source, magick, "ImageMagick against the source");
    ExpectSamePixels(magick, Decode(pcx), std::string("ours against ImageMagick, ") + c.name);
}

// The widths are odd, so the pixels do not fill a padded row exactly. In TrueColour, bytes such as
// 0xFF and 0xEE also have to be coded as runs.
INSTANTIATE_TEST_SUITE_P(
    Pcx, PcxCrosscheck,
    ::testing::Values(
        KindCase{"TwoColours", 1, 1, 21, 9, {0xFFFFFF, 0x000000}, Writer::ImageMagickPalette},
        KindCase{"SixteenColours", 1, 4, 19, 7,
                 {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
                  0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF},
                 Writer::Here},
        KindCase{"TwoHundredFiftySixColours", 8, 1, 37, 11,
                 {0x102030, 0xFFEEDD, 0x00FF7F, 0x7F00FF, 0xC0C0C0, 0x123456, 0xFEDCBA, 0x010203, 0xF0F0F0},
                 Writer::ImageMagickPalette},
        KindCase{"TrueColour", 8, 3, 23, 5,
                 {0x102030, 0xFFEEDD, 0x00FF7F, 0x7F00FF, 0xC0C0C1, 0x123456, 0xFEDCBA, 0x010203, 0xF0F0F0,
                  0xAB0000, 0x00CD00, 0x0000EF},
                 Writer::ImageMagickTrueColour}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PcxBmp, TwoColoursWithoutAHeaderPaletteAreBlackOnWhite) {
    // 0xF0 sets the four left pixels to index 1. The header palette is all zero here, so index 1
    // shows as white and index 0 as black.
    std::string pcx = Header(1, 1, 8, 1, 2) + Encode(Bytes({0xF0, 0x00}));
    TPCXBitmap bitmap;
    TStringStream in(pcx);
    bitmap.LoadFromStream(in);
    EXPECT_EQ(bitmap.Image().pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(bitmap.Image().pixel(7, 0) & 0xFFFFFF, 0x000000u);
    pcx[16] = char(0xFF);   // a header palette is taken as it stands: 0 red, 1 blue
    // Offset 21 is 16 + 3 + 2, the blue byte of entry 1.
    pcx[21] = char(0xFF);
    TStringStream again(pcx);
    // The same bitmap is loaded again, so the new picture has to replace the old one together with
    // its colours.
    bitmap.LoadFromStream(again);
    EXPECT_EQ(bitmap.Image().pixel(0, 0) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(bitmap.Image().pixel(7, 0) & 0xFFFFFF, 0xFF0000u);
}
