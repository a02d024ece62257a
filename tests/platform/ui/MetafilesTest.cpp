// Metafiles a python script wrote record by record (tests/data/metafiles)
// are drawn with their shapes where the records put them, as libwmf's own
// renderer draws the Windows one; damaged ones raise. Pages and pictures we
// record are read back by libemf2svg and Python.
#include <gtest/gtest.h>

#include <QBrush>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QMarginsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

#include "tests/TestDirs.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/EmfRecorder.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Metafiles.h"
#include "platform/ui/PictureFormats.h"
#include "tests/platform/sql/TestServers.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

enum Colour { White, Red, Blue, Other };

Colour ColourAt(const QImage& image, double fx, double fy) {
    QRgb c = image.pixel(static_cast<int>(fx * image.width()), static_cast<int>(fy * image.height()));
    int r = qRed(c), g = qGreen(c), b = qBlue(c);
    if (r > 200 && g > 200 && b > 200) return White;
    if (r > 200 && g < 60 && b < 60) return Red;
    if (b > 200 && r < 60 && g < 60) return Blue;
    return Other;
}

QImage Draw(const std::string& bytes, int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    DrawMetafile(p, QRectF(0, 0, w, h), bytes);
    return image;
}

struct Metafiles : ::testing::Test {
    fs::path dir;
    std::string wmf, emf;
    void SetUp() override {
        if (!QGuiApplication::instance()) {
            static int argc = 1;
            static char arg0[] = "test_platform_ui";
            static char* argv[] = {arg0, nullptr};
            new QGuiApplication(argc, argv);
        }
        dir = fs::temp_directory_path() / ("zq_metafiles_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const char* data = std::getenv("ZQ_TEST_DATA");
        std::string script = std::string(data ? data : ZQ_TEST_DATA_DEFAULT) + "/metafiles/make_metafiles.py";
        ASSERT_EQ(std::system(("python3 '" + script + "' '" + dir.string() + "'").c_str()), 0);
        wmf = ReadFile(dir / "RECT.WMF");
        emf = ReadFile(dir / "RECT.EMF");
        ASSERT_FALSE(wmf.empty());
        ASSERT_FALSE(emf.empty());
    }
    void TearDown() override { fs::remove_all(dir); }
};

// Where each shape of the two pictures lies, in fractions of the picture.
struct Spot {
    double x, y;
    Colour want;
};
const Spot kWmfSpots[] = {{0.3, 0.5, Red}, {0.15, 0.15, Red}, {0.45, 0.85, Red}, {0.75, 0.75, Blue},
                          {0.85, 0.65, Blue}, {0.75, 0.3, White}, {0.05, 0.5, White}, {0.3, 0.95, White}};
// Without its frame a Windows metafile spans what it draws (100..900).
const Spot kBareWmfSpots[] = {{0.25, 0.5, Red}, {0.45, 0.1, Red}, {0.8, 0.8, Blue}, {0.8, 0.3, White},
                              {0.55, 0.5, White}};
const Spot kEmfSpots[] = {{0.25, 0.5, Red}, {0.1, 0.2, Red}, {0.75, 0.7, Blue}, {0.9, 0.85, Blue},
                          {0.75, 0.3, White}, {0.5, 0.5, White}, {0.02, 0.02, White}};

TEST_F(Metafiles, KindsAndNaturalSizes) {
    EXPECT_EQ(MetafileKind(wmf), mkPlaceable);
    EXPECT_EQ(MetafileKind(wmf.substr(22)), mkWindows);
    EXPECT_EQ(MetafileKind(emf), mkEnhanced);
    EXPECT_EQ(MetafileKind("GIF89a and more bytes than a header"), mkNone);
    // 1000 units at 1000 an inch: one inch of a 96 dpi screen.
    EXPECT_EQ(MetafileSize(wmf).Width, 96);
    EXPECT_EQ(MetafileSize(wmf).Height, 96);
    // The 200 x 100 pixel frame of the device that made it.
    EXPECT_NEAR(MetafileSize(emf).Width, 200, 1);
    EXPECT_NEAR(MetafileSize(emf).Height, 100, 1);
}

TEST_F(Metafiles, ShapesAreDrawnWhereTheRecordsPutThem) {
    struct Case {
        const char* name;
        const std::string* bytes;
        int w, h;
        const Spot* spots;
        size_t count;
    } cases[] = {{"wmf", &wmf, 200, 200, kWmfSpots, std::size(kWmfSpots)},
                 {"wmf stretched", &wmf, 300, 120, kWmfSpots, std::size(kWmfSpots)},
                 {"emf", &emf, 200, 100, kEmfSpots, std::size(kEmfSpots)},
                 {"emf stretched", &emf, 400, 300, kEmfSpots, std::size(kEmfSpots)}};
    for (const Case& c : cases) {
        QImage image = Draw(*c.bytes, c.w, c.h);
        for (size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(ColourAt(image, c.spots[i].x, c.spots[i].y), c.spots[i].want)
                << c.name << " at " << c.spots[i].x << "," << c.spots[i].y;
    }
    // Without the placeable header the records alone still draw.
    QImage bare = Draw(wmf.substr(22), 200, 200);
    for (const Spot& s : kBareWmfSpots) EXPECT_EQ(ColourAt(bare, s.x, s.y), s.want) << s.x << "," << s.y;
}

// libwmf's own renderer (wmf2gd), which spans the drawn shapes, puts them
// where we do for the records without their frame.
TEST_F(Metafiles, WindowsMetafileAsLibwmfDrawsItCrosscheck) {
    if (std::system("command -v wmf2gd >/dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("wmf2gd (libwmf-bin) is missing");
    fs::path png = dir / "theirs.png";
    ASSERT_EQ(std::system(("wmf2gd -o '" + png.string() + "' '" + (dir / "RECT.WMF").string() + "'").c_str()), 0);
    QImage theirs(QString::fromStdString(png.string()));
    ASSERT_FALSE(theirs.isNull());
    QImage ours = Draw(wmf.substr(22), theirs.width(), theirs.height());
    for (const Spot& s : kBareWmfSpots) {
        EXPECT_EQ(ColourAt(theirs, s.x, s.y), s.want) << "libwmf at " << s.x << "," << s.y;
        EXPECT_EQ(ColourAt(ours, s.x, s.y), ColourAt(theirs, s.x, s.y)) << s.x << "," << s.y;
    }
}

TEST_F(Metafiles, ReadAsPictureFilesByExtension) {
    for (const char* ext : {"wmf", "EMF"}) {
        ASSERT_TRUE(PictureFileFormatRegistered(ext));
        TStringStream s(std::string(ext) == "wmf" ? wmf : emf);
        s.SetPosition(0);
        TBitmap bitmap;
        ReadPictureStream(ext, s, bitmap);
        EXPECT_EQ(bitmap.Width(), std::string(ext) == "wmf" ? 96 : MetafileSize(emf).Width);
        EXPECT_EQ(ColourAt(bitmap.Image(), 0.25, 0.5), Red) << ext;
    }
}

// Every cut and every damaged record length raises, never crashes.
TEST_F(Metafiles, DamagedMetafilesRaise) {
    for (const std::string* bytes : {&wmf, &emf}) {
        for (size_t cut = 0; cut < bytes->size(); ++cut)
            EXPECT_THROW(Draw(bytes->substr(0, cut), 50, 50), EInvalidGraphic) << cut;
        // Record sizes of 0, 1 and far past the end.
        const size_t first = bytes == &wmf ? 22 + 18 : 0;
        for (uint32_t bad : {0u, 1u, 0x7FFFFFF0u}) {
            std::string damaged = *bytes;
            const size_t at = bytes == &wmf ? first : 4;
            for (int k = 0; k < 4; ++k) damaged[at + k] = static_cast<char>(bad >> (8 * k));
            EXPECT_THROW(Draw(damaged, 50, 50), EInvalidGraphic) << bad;
        }
    }
    // Any single damaged byte draws or raises.
    for (const std::string* bytes : {&wmf, &emf})
        for (size_t at = 0; at < bytes->size(); ++at) {
            std::string damaged = *bytes;
            damaged[at] = static_cast<char>(damaged[at] ^ 0xA5);
            try {
                Draw(damaged, 50, 50);
            } catch (const EInvalidGraphic&) {
            }
        }
}

}  // namespace

namespace {

std::string RunReader(const std::string& Command) {
    std::string out;
    FILE* p = popen(Command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

// One scene: a red box, a blue line, a green picture and a line of text.
void DrawScene(TPrinter& Printer) {
    Printer.BeginDoc();
    TCanvas& c = *Printer.Canvas();
    c.Brush.Color = 0x0000FF;   // red
    c.FillRect(Rect(100, 100, 300, 200));
    c.Pen.Color = 0xFF0000;     // blue
    c.Pen.Width = 4;
    c.MoveTo(100, 400);
    c.LineTo(500, 400);
    TBitmap green(40, 30);
    green.Image().fill(QColor(0, 200, 0));
    c.Draw(400, 100, green);
    c.Font.Name = "DejaVu Sans";
    c.Font.Size = 12;
    c.Font.Color = 0;
    c.TextOut(100, 600, "Hola m\xF3n, listado 2024");
    Printer.EndDoc();
}

}  // namespace

// A page recorded as drawing records: libemf2svg (a reader of its own) finds
// the text with its font and the red box; played back it draws what the
// same scene drawn on a bitmap shows; in a PDF the words are text in an
// embedded font on an A4 page.
TEST_F(Metafiles, RecordedPagesKeepTheirTextShapesAndPicturesCrosscheck) {
    if (std::system("command -v pdftotext >/dev/null && command -v pdffonts >/dev/null") != 0)
        SKIP_OR_FAIL_MISSING("poppler-utils are not installed (scripts/setup.sh)");
    const TPrinterDevice a4 = PaperDevice(2100, 2970, 96, 0);
    TMetafilePrinter recorder(a4, 21000, 29700);
    DrawScene(recorder);
    ASSERT_EQ(recorder.Pages().size(), 1u);
    const std::string page = recorder.Pages()[0];
    ASSERT_EQ(MetafileKind(page), mkEnhanced);
    EXPECT_NO_THROW(CheckMetafile(page));
    EXPECT_NEAR(MetafileSize(page).Width, 793, 2);
    EXPECT_NEAR(MetafileSize(page).Height, 1122, 2);

    const std::string svg = MetafileToSvg(page);
    EXPECT_NE(svg.find("Hola m\xC3\xB3n, listado 2024"), std::string::npos) << svg.substr(0, 2000);
    EXPECT_NE(svg.find("DejaVu Sans"), std::string::npos) << svg.substr(0, 2000);
    std::string lower;
    for (char ch : svg) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(lower.find("#ff0000"), std::string::npos) << svg.substr(0, 2000);

    TImagePrinter bitmap(a4);
    DrawScene(bitmap);
    const QImage direct = bitmap.Pages()[0].Image();
    const QImage played = Draw(page, direct.width(), direct.height());
    struct Probe {
        int x, y;
    } probes[] = {{200, 150}, {120, 120}, {310, 150}, {300, 400}, {300, 420}, {420, 115}, {450, 115}, {600, 600}};
    for (const Probe& p : probes) {
        const QColor a = direct.pixelColor(p.x, p.y), b = played.pixelColor(p.x, p.y);
        EXPECT_LE(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()), 30)
            << p.x << "," << p.y << ": " << a.name().toStdString() << " drawn, " << b.name().toStdString() << " played";
    }

    const std::string pdf = (dir / "page.pdf").string();
    {
        QPdfWriter writer(QString::fromStdString(pdf));
        writer.setResolution(96);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        DrawMetafile(painter, QRectF(0, 0, 793, 1122), page);
    }
    EXPECT_NE(RunReader("pdftotext '" + pdf + "' - 2>&1").find("Hola m\xC3\xB3n, listado 2024"), std::string::npos);
    const std::string fonts = RunReader("pdffonts '" + pdf + "' 2>&1");
    EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
    EXPECT_NE(fonts.find(" yes "), std::string::npos) << fonts;
}

namespace {

// A metafile file's header and records, read with Python's struct: bounds,
// whether the frame is the pixels at 96 dots an inch, the solid brushes'
// colours, each EXTTEXTOUTW's text with its font's angle, and the filled
// shapes.
const char* kEmfFileReader = R"PY(
import struct, sys
data = open(sys.argv[1], "rb").read()
bounds = struct.unpack_from("<iiii", data, 8)
frame = struct.unpack_from("<iiii", data, 24)
sig, ver, nbytes, nrecs = struct.unpack_from("<IIII", data, 40)
print("bounds", *bounds)
w, h = int(sys.argv[2]), int(sys.argv[3])
print("frame96", abs(frame[2] + 1 - w * 2540 / 96) <= 1 and abs(frame[3] + 1 - h * 2540 / 96) <= 1)
pos, count, angle, shapes = 0, 0, 0, 0
while pos < len(data):
    t, n = struct.unpack_from("<II", data, pos)
    if n < 8 or pos + n > len(data): print("broken at", pos); break
    if t == 39:
        style, ref = struct.unpack_from("<II", data, pos + 12)
        if style == 0: print("brush %02x%02x%02x" % (ref & 255, (ref >> 8) & 255, (ref >> 16) & 255))
    if t == 82: angle = struct.unpack_from("<i", data, pos + 20)[0]
    if t == 84:
        chars, off = struct.unpack_from("<II", data, pos + 44)
        print("text", data[pos + off:pos + off + 2 * chars].decode("utf-16-le"), angle)
    if t == 91: shapes += 1
    pos += n; count += 1
print("records", count == nrecs, nbytes == len(data))
print("more shapes than the box", shapes > 1)
)PY";

// Red, green and blue across: kept flat, the middle colour.
void DrawGradientBox(QPainter& P) {
    QLinearGradient g(10, 0, 90, 0);
    g.setColorAt(0, QColor(255, 0, 0));
    g.setColorAt(0.5, QColor(0, 160, 0));
    g.setColorAt(1, QColor(0, 0, 255));
    P.fillRect(QRect(10, 10, 80, 40), QBrush(g));
}

}  // namespace

// A picture kept as a metafile file: gradients fill with their middle
// colour, what is fully transparent is left out, turned text stays text
// with its angle while slanted text becomes outlines; libemf2svg and Python
// read it back.
TEST_F(Metafiles, PictureKeptAsMetafileFileCrosscheck) {
    const std::string file = (dir / "CHART.EMF").string();
    std::string error;
    ASSERT_TRUE(WriteEnhancedMetafile(
        file, 200, 100,
        [](QPainter& p) {
            DrawGradientBox(p);
            p.setOpacity(0);
            p.fillRect(QRect(100, 10, 50, 50), QColor(255, 255, 0));
            p.setOpacity(1);
            p.setFont(QFont("DejaVu Sans", 10));
            p.setPen(QColor(0, 0, 128));
            p.drawText(QPointF(10, 80), "Plain");
            p.save();
            p.translate(180, 90);
            p.rotate(-90);
            p.drawText(QPointF(0, 0), "Turned");
            p.restore();
            p.setTransform(QTransform().shear(0.5, 0));
            p.drawText(QPointF(60, 95), "Slanted");
        },
        &error))
        << error;
    EXPECT_FALSE(fs::exists(file + ".~nw"));
    std::ofstream(dir / "read.py") << kEmfFileReader;
    const std::string out = RunReader("python3 '" + (dir / "read.py").string() + "' '" + file + "' 200 100 2>&1");
    EXPECT_NE(out.find("bounds 0 0 199 99\n"), std::string::npos) << out;
    EXPECT_NE(out.find("frame96 True\n"), std::string::npos) << out;
    EXPECT_NE(out.find("brush 00a000\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("brush ffff00\n"), std::string::npos) << "transparent: " << out;
    EXPECT_EQ(out.find("brush 000000\n"), std::string::npos) << "a gradient is not black: " << out;
    EXPECT_NE(out.find("text Plain 0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("text Turned 900\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("text Slanted"), std::string::npos) << "outlines: " << out;
    EXPECT_NE(out.find("records True True"), std::string::npos) << out;
    EXPECT_NE(out.find("more shapes than the box True"), std::string::npos) << "the slanted letters: " << out;
    EXPECT_NE(out.find("brush 000080\n"), std::string::npos) << "filled in the text's colour: " << out;
    EXPECT_EQ(out.find("broken"), std::string::npos) << out;

    const std::string svg = MetafileToSvg(ReadFile(file));
    EXPECT_NE(svg.find("Plain"), std::string::npos) << svg.substr(0, 2000);
    std::string lower;
    for (char ch : svg) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(lower.find("#00a000"), std::string::npos) << svg.substr(0, 2000);
    EXPECT_EQ(lower.find("#ffff00"), std::string::npos) << svg.substr(0, 2000);
}

// A picture that cannot be kept says why and leaves the old file as it was.
TEST_F(Metafiles, PictureNotKeptLeavesTheOldFile) {
    const std::string nowhere = (dir / "missing" / "CHART.EMF").string();
    std::string error;
    EXPECT_FALSE(WriteEnhancedMetafile(nowhere, 50, 50, DrawGradientBox, &error));
    EXPECT_EQ(error, "No se ha podido escribir el metafile " + nowhere);

    const std::string old = (dir / "OLD.EMF").string();
    std::ofstream(old) << "old picture";
    error.clear();
    EXPECT_FALSE(WriteEnhancedMetafile(
        old, 50, 50, [](QPainter&) { throw std::runtime_error("the chart could not be drawn"); }, &error));
    EXPECT_EQ(error, "the chart could not be drawn");
    EXPECT_EQ(ReadFile(old), "old picture");
    EXPECT_FALSE(fs::exists(old + ".~nw"));
}
