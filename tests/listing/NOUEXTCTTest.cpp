// Shape and image elements: their stored form (written by fpc), the line
// rule and transparency of shapes, the printed figures, picture fitting and
// rotation, picture files by extension and the variable image's file names.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "tests/TestDirs.h"
#include "listing/CINFORME.h"
#include "listing/EANCT.h"
#include "listing/ListingDesign.h"
#include "listing/NOUEXTCT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "core/ZQ7VGLOB.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "printing/PCX.h"
#include "tests/expr/RowsDataSet.h"

namespace fs = std::filesystem;

namespace {

// Qt wants one application object before pictures and fonts are used. A second call finds the
// instance and returns, so several fixtures in one process can share it.
void EnsureGuiApplication() {
    if (QGuiApplication::instance()) return;
    // The last argument 0 keeps a platform already chosen in the environment. Without one the
    // tests run with no display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QGuiApplication keeps references to argc and argv for as long as it lives, so they are
    // static and not locals of the call.
    static int argc = 1;
    static char arg0[] = "test_listing";
    static char* argv[] = {arg0, nullptr};
    new QGuiApplication(argc, argv);   // lives until the process ends
}

// A file that cannot be opened gives an empty string. Callers check for that before they use the
// bytes.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string DataDir() {
    const char* env = std::getenv("ZQ_TEST_DATA");
    return std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/listing/";
}

// A 96 dpi page, white: one twip in 15 is a pixel.
QImage Page(int w = 400, int h = 300) {
    QImage image(w, h, QImage::Format_RGB32);
    // 96 / 0.0254 is about 3780 dots a metre. Both directions are set because positions are
    // converted from twips with the page's resolution.
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::white);
    return image;
}

// The mask drops the alpha byte, so a pixel counts by its red, green and blue alone.
int CountColour(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF)) ++n;
    return n;
}

int NotWhite(const QImage& image) { return image.width() * image.height() - CountColour(image, 0xFFFFFF); }

// Position and size are in twips, with y negative downwards. The canvas is a local, so painting
// has ended when this returns and the caller may read or replace the image.
void Print(TNouElement& e, QImage& image, int x = 0, int y = 0) {
    TCanvas canvas(&image);
    TRect area{};
    e.PrintOn(&canvas, x, y, area);
}

// The listing classes and the PCX reader are registered before a test loads elements or pictures,
// and 96 pixels an inch fixes 15 twips to a pixel for the sizes checked below.
struct ExtraElements : ::testing::Test {
    void SetUp() override {
        EnsureGuiApplication();
        RegisterListingClasses();
        RegisterPCXPictureFormat();
        SetScreenPixelsPerInch(96);
    }
};

}  // namespace

// ---- stored form ----

TEST_F(ExtraElements, StoredElementsRoundTripByteForByte) {
    const std::string fixture = ReadFile(DataDir() + "ELEMENTS.IFR");
    ASSERT_FALSE(fixture.empty());
    TPlanaDisseny section(nullptr);
    section.Fitxer = "C:\\KORVO\\LISTADOS\\ELEMENTS.IFC";   // the referencing report's link
    TStringStream in(fixture);
    in.SetPosition(0);
    ReadSectionStream(&section, in);
    // The tests below reach into the section by index, 0 to 5, so a wrong count ends the test here
    // instead of failing on a missing element.
    ASSERT_EQ(section.ControlCount(), 6);

    auto* line = dynamic_cast<TNouShape*>(section.Controls(0));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Shape(), mstHorzLine);
    EXPECT_EQ(line->Brush().Style, bsClear);
    EXPECT_TRUE(line->Transparent);
    auto* square = dynamic_cast<TNouShape*>(section.Controls(1));
    ASSERT_NE(square, nullptr);
    EXPECT_EQ(square->Shape(), mstRoundSquare);
    EXPECT_EQ(square->PenWidth(), 30);
    EXPECT_EQ(square->Pen().Style, psDash);
    // Colours are stored as 0x00BBGGRR, so 255 is pure red. The picture's pixels further down are
    // in Qt's order, where red is 0xFF0000.
    EXPECT_EQ(square->Brush().Color, 255);
    EXPECT_EQ(square->Brush().Style, bsSolid);   // left out of the stream: solid, not the new shape's clear
    EXPECT_FALSE(square->Transparent);
    auto* picture = dynamic_cast<TNouImage*>(section.Controls(2));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->RotacionIMA(), re180);
    ASSERT_EQ(picture->Picture().Width(), 2);
    EXPECT_EQ(picture->Picture().Image().pixel(0, 0) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(picture->Picture().Image().pixel(1, 0) & 0xFFFFFF, 0x00FF00u);
    auto* metafile = dynamic_cast<TNouImage*>(section.Controls(3));
    ASSERT_NE(metafile, nullptr);
    EXPECT_TRUE(metafile->EsMetaFile);
    // The metafile's bytes are kept as they were read and are not decoded on loading. That is what
    // lets them be written back unchanged.
    EXPECT_EQ(metafile->MetaFileBytes.size(), 40u);
    auto* variable = dynamic_cast<TNouImage*>(section.Controls(4));
    ASSERT_NE(variable, nullptr);
    EXPECT_EQ(variable->Camp(), "A_IMAGEN");
    EXPECT_TRUE(variable->Picture().Empty());
    auto* code = dynamic_cast<TCodiBarresEAN*>(section.Controls(5));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->TipCodBar(), tcb_bcCode128B);
    EXPECT_EQ(code->RotacionEAN(), re180);
    EXPECT_EQ(code->Expresion, "CLIENTES.CODIGO");

    TStringStream out;
    WriteSectionStream(&section, out);
    // Comparing the whole text catches more than the fields above: a property written out of
    // order, an extra default or a lost one would also show.
    EXPECT_EQ(out.DataString(), fixture);
}

// ---- shapes ----

TEST_F(ExtraElements, NewShapeIsAHorizontalLineSixtyFiveByFive) {
    TNouShape shape(nullptr);
    EXPECT_EQ(shape.Shape(), mstHorzLine);
    EXPECT_EQ(shape.Width(), 65);
    EXPECT_EQ(shape.Height(), 5);
    // The pen width is kept in twips and the screen width follows from it: 17 / 15 gives 1 pixel.
    EXPECT_EQ(shape.PenWidth(), 17);
    EXPECT_EQ(shape.ScreenPenWidth(), 1);
    EXPECT_EQ(shape.Brush().Color, 0xEBEBEB);
    EXPECT_EQ(shape.Brush().Style, bsClear);
    EXPECT_TRUE(shape.Transparent);
    EXPECT_EQ(shape.PrintMark, 2);
}

TEST_F(ExtraElements, LinesTakeThePenWidthAcross) {
    TNouShape shape(nullptr);
    shape.SetPenWidth(150);   // 10 pixels on screen
    // For a horizontal line the 40 asked for is ignored and the height becomes the pen's 10
    // pixels. A vertical line does the same with its width and keeps the height.
    shape.SetBounds(0, 0, 80, 40);
    EXPECT_EQ(shape.Height(), 10);
    shape.SetShape(mstVertLine);
    shape.SetBounds(0, 0, 80, 40);
    EXPECT_EQ(shape.Width(), 10);
    EXPECT_EQ(shape.Height(), 40);
    shape.SetPenWidth(-150);   // -10 pixels: both widths become 0
    EXPECT_EQ(shape.PenWidth(), 0);
    EXPECT_EQ(shape.ScreenPenWidth(), 0);
    // With a pen of 0 the line does not shrink to nothing: its thickness stays at 5 pixels.
    // Figures that are not lines have a least size too, 10 x 10, as the ellipse shows.
    shape.SetBounds(0, 0, 80, 40);
    EXPECT_EQ(shape.Width(), 5);
    shape.SetShape(mstEllipse);
    shape.SetBounds(0, 0, 3, 3);
    EXPECT_EQ(shape.Width(), 10);
    EXPECT_EQ(shape.Height(), 10);
}

TEST_F(ExtraElements, ShapeIsTransparentExactlyWhenALineOrUnfilled) {
    TNouShape shape(nullptr);
    shape.SetShape(mstRectangle);
    EXPECT_TRUE(shape.Transparent);   // bsClear
    TListingBrush solid;
    solid.Style = bsSolid;
    shape.SetBrush(solid);
    EXPECT_FALSE(shape.Transparent);
    // The brush is still solid here, yet the shape becomes transparent, because a line has no
    // inside to fill. Transparent is worked out again on a change of shape as well as of brush.
    shape.SetShape(mstDiaLine);
    EXPECT_TRUE(shape.Transparent);
    EXPECT_TRUE(IsLineShape(mstDiaLine2));
    EXPECT_FALSE(IsLineShape(mstRectangle));
}

// The box is the expected left, top, width and height in twips, with the height negative. The name
// becomes the end of the test's name.
struct BoxCase { const char* name; TMyShapeType shape; int w, h; TShapeBox box; };
class ShapeBox : public ::testing::TestWithParam<BoxCase> {};

TEST_P(ShapeBox, CirclesAndSquaresAreCentredSquares) {
    const BoxCase& c = GetParam();
    // The side of the square is the smaller of width and height, and half of what is left over
    // goes before it. The wide circle starts at 100 + (2000 - 1000) / 2 = 600, the tall one at
    // -200 - 500 = -700. Ellipse and rectangle keep the full box.
    EXPECT_EQ(ShapePrintBox(c.shape, 100, -200, c.w, c.h), c.box);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ShapeBox,
    ::testing::Values(BoxCase{"WideCircle", mstCircle, 2000, -1000, {600, -200, 1000, -1000}},
                      BoxCase{"TallCircle", mstCircle, 1000, -2000, {100, -700, 1000, -1000}},
                      BoxCase{"WideSquare", mstSquare, 3000, -1000, {1100, -200, 1000, -1000}},
                      BoxCase{"RoundSquare", mstRoundSquare, 1000, -3000, {100, -1200, 1000, -1000}},
                      BoxCase{"Ellipse", mstEllipse, 2000, -1000, {100, -200, 2000, -1000}},
                      BoxCase{"Rectangle", mstRectangle, 2000, -1000, {100, -200, 2000, -1000}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExtraElements, PrintedRectangleIsFilledAndFramedInTwips) {
    TNouShape shape(nullptr);
    shape.SetShape(mstRectangle);
    TListingBrush fill;
    fill.Style = bsSolid;
    fill.Color = 0x0000FF;   // red, stored as 0x00BBGGRR
    shape.SetBrush(fill);
    TListingPen pen;
    pen.Color = 0xFF0000;    // blue
    shape.SetPen(pen);
    shape.SetPenWidth(45);   // 3 pixels at 96 dpi
    // 3000 x 1500 twips are 200 x 100 pixels, so with the offset below the rectangle runs from
    // (100, 50) to (300, 150).
    shape.SetTwipsBounds(0, 0, 3000, -1500);
    QImage image = Page();
    Print(shape, image, 1500, -750);   // 100 px right, 50 px down
    EXPECT_EQ(image.pixel(200, 100) & 0xFFFFFF, 0xFF0000u);   // inside: red
    // The frame is centred on the outline, so the pixel at the exact edge is pen colour. The
    // points outside lie 10 pixels away, clear of the 3 pixel pen.
    EXPECT_EQ(image.pixel(300, 100) & 0xFFFFFF, 0x0000FFu);   // right edge: blue
    EXPECT_EQ(image.pixel(200, 50) & 0xFFFFFF, 0x0000FFu);    // top edge
    EXPECT_EQ(image.pixel(200, 150) & 0xFFFFFF, 0x0000FFu);   // bottom edge
    EXPECT_EQ(image.pixel(90, 100) & 0xFFFFFF, 0xFFFFFFu);    // outside
    EXPECT_EQ(image.pixel(200, 160) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(image.pixel(310, 100) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(ExtraElements, PrintMarkOnePrintsOnceTwoEveryTime) {
    TNouShape shape(nullptr);
    shape.SetTwipsBounds(0, 0, 1500, -15);
    // The same shape is used for both marks. Mark 1 comes second, so setting it must allow one
    // print even though the shape has printed twice before.
    for (uint8_t mark : {uint8_t(2), uint8_t(1)}) {
        shape.PrintMark = mark;
        QImage first = Page(), second = Page();
        Print(shape, first, 150, -150);
        Print(shape, second, 150, -150);
        // The line is 100 pixels long, so more than 50 coloured pixels prove that it was drawn
        // without fixing its exact thickness.
        EXPECT_GT(NotWhite(first), 50) << int(mark);
        EXPECT_EQ(NotWhite(second) > 0, mark == 2) << int(mark);
    }
}

TEST_F(ExtraElements, AlternativeFontPrintingKeepsOnlyShortHorizontalLines) {
    TInforme report(nullptr);
    report.NewSingleBand();
    // The flag sits on the report, so the shapes below are given the report as owner and one of
    // its sections as parent. A loose shape would have no report to ask.
    report.FuenteAlternativa = true;
    struct Case { TMyShapeType shape; int width; bool prints; };
    // The two horizontal lines sit on either side of the limit: 8503 twips still print, 8504 do
    // not. The other figures are left out whatever their size, even a vertical line only 100 wide.
    for (const Case& c : {Case{mstHorzLine, 8503, true}, Case{mstHorzLine, 8504, false}, Case{mstVertLine, 100, false},
                          Case{mstRectangle, 1000, false}}) {
        auto* shape = new TNouShape(&report);
        shape->SetParent(report.Section(0));
        shape->SetShape(c.shape);
        shape->SetTwipsBounds(0, 0, c.width, -300);
        // 8503 twips are about 567 pixels, so this page is wider than the usual 400 to hold the
        // whole line.
        QImage image = Page(700, 100);
        Print(*shape, image, 30, -30);
        EXPECT_EQ(NotWhite(image) > 0, c.prints) << c.shape << " " << c.width;
    }
}

// ---- pictures ----

TEST(Pictures, FittedPictureKeepsItsProportionsCentred) {
    // The picture is scaled by the tighter side: 100 x 50 in a square of 2000 gives 2000 x 1000,
    // and the 1000 left over are split above and below, so the top is at -500.
    EXPECT_EQ(FitPictureBox(0, 0, 2000, -2000, 100, 50), (TShapeBox{0, -500, 2000, -1000}));
    EXPECT_EQ(FitPictureBox(100, -100, 2000, -2000, 50, 100), (TShapeBox{600, -100, 1000, -2000}));
    // A picture without width gives an empty box. The proportion cannot be worked out with a zero,
    // so this case has to be caught before the division.
    EXPECT_EQ(FitPictureBox(0, 0, 2000, -2000, 0, 10), TShapeBox{});
}

TEST(Pictures, RotationsTurnCounterClockwise) {
    TBitmap source(3, 2);
    // The red part depends on x and the green part on y, so the six pixels have six different
    // colours and a wrong turn or a mirror image cannot pass.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) source.Image().setPixel(x, y, qRgb(x * 80, y * 120, 7));
    TBitmap quarter, half, none;
    RotateBitmap(source, quarter, RotationAngle(re90));
    ASSERT_EQ(quarter.Width(), 2);
    ASSERT_EQ(quarter.Height(), 3);
    // In a quarter turn the right column of the source becomes the top row: the target pixel (0,
    // 0) is the source pixel (2, 0), and (0, 2) is the source pixel (0, 0).
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 2; ++x)
            EXPECT_EQ(quarter.Image().pixel(x, y), source.Image().pixel(3 - 1 - y, x)) << x << "," << y;
    RotateBitmap(source, half, RotationAngle(re180));
    ASSERT_EQ(half.Width(), 3);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(half.Image().pixel(x, y), source.Image().pixel(2 - x, 1 - y));
    RotateBitmap(source, none, RotationAngle(re0));
    EXPECT_EQ(none.Image().pixel(2, 1), source.Image().pixel(2, 1));
    // The angle is in radians: 270 degrees are 3 pi / 2, or 4.712389.
    EXPECT_FLOAT_EQ(static_cast<float>(RotationAngle(re270)), 4.712389f);
}

TEST(Pictures, VariableImageNamesCarryTheCompanyThenTheOlderForm) {
    // The table name is cut to its first five letters, the company number filled up to three
    // digits, and the slash, which a file name cannot hold, becomes $E. The order is the order of
    // search: the names with the company come first, and JPG comes before BMP.
    auto names = VariableImageCandidates("C:\\KORVO\\DATOS\\", "ARTICULOS", "5", "12/3");
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "C:\\KORVO\\DATOS\\IMG\\ARTIC$Z005$$12$E3.JPG");
    EXPECT_EQ(names[1], "C:\\KORVO\\DATOS\\IMG\\ARTIC$Z005$$12$E3.BMP");
    EXPECT_EQ(names[2], "C:\\KORVO\\DATOS\\IMG\\ARTIC12$E3.JPG");
    EXPECT_EQ(names[3], "C:\\KORVO\\DATOS\\IMG\\ARTIC12$E3.BMP");
}

TEST_F(ExtraElements, ImageQuarterTurnSwapsWidthAndHeight) {
    TNouImage image(nullptr);
    EXPECT_EQ(image.Width(), 105);
    EXPECT_TRUE(image.Stretch());
    image.SetTwipsBounds(0, 0, 2000, -1000);
    // From upright to a quarter turn the box 2000 x 1000 becomes 1000 x 2000. Going on from 90 to
    // 270 degrees is half a turn, so the sides are not swapped back.
    image.SetRotacionIMA(re90);
    EXPECT_EQ(image.TWidth(), 1000);
    EXPECT_EQ(image.THeight(), -2000);
    image.SetRotacionIMA(re270);
    EXPECT_EQ(image.TWidth(), 1000);
    EXPECT_EQ(image.THeight(), -2000);
}

TEST_F(ExtraElements, PictureFilesAreReadByTheirExtension) {
    // mkdtemp writes the final name over the X letters, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/zq_images_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    QImage red(4, 2, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(QString::fromStdString((dir / "logo.bmp").string()), "BMP"));
    ASSERT_TRUE(red.save(QString::fromStdString((dir / "logo.jpg").string()), "JPEG"));
    // a 256-colour PCX: 2 x 1, colour 1 is green
    std::string pcx(128, '\0');
    // The header fields needed for the reader: the PCX mark, 8 bits a pixel, a right edge of 1,
    // one plane and 2 bytes a row. The edges left at zero make the picture 2 x 1.
    pcx[0] = 10;
    pcx[3] = 8;
    pcx[8] = 1;
    pcx[65] = 1;
    pcx[66] = 2;
    // Both pixels use colour 1. Byte values below 0xC0 stand for themselves in PCX, so no run
    // length is needed.
    pcx += std::string("\x01\x01", 2);
    // The palette is a mark byte of 12 followed by 256 triples, 769 bytes in all. Index 1 + 3 + 1
    // skips the mark and colour 0 and lands on the green part of colour 1.
    std::string palette(769, '\0');
    palette[0] = 12;
    palette[1 + 3 + 1] = char(0xFF);
    pcx += palette;
    std::ofstream(dir / "logo.pcx", std::ios::binary) << pcx;
    std::ofstream(dir / "broken.bmp", std::ios::binary) << "not a bitmap";

    TNouImage image(nullptr);
    // A field is set first, so that the check below can show that linking a file clears it.
    image.SetCamp("A_IMAGEN");
    image.SetFichero((dir / "logo.pcx").string());
    EXPECT_EQ(image.Fichero(), (dir / "logo.pcx").string());
    EXPECT_EQ(image.Camp(), "");   // a linked file makes the image fixed
    ASSERT_EQ(image.Picture().Width(), 2);
    EXPECT_EQ(image.Picture().Image().pixel(1, 0) & 0xFFFFFF, 0x00FF00u);
    image.SetFichero((dir / "logo.bmp").string());
    EXPECT_EQ(image.Picture().Width(), 4);
    image.SetFichero((dir / "logo.jpg").string());
    EXPECT_EQ(image.Picture().Height(), 2);
    // An extension without a reader gives no error, it just leaves the link empty. The file does
    // not exist here, so the extension is what decides.
    image.SetFichero((dir / "logo.gif").string());
    EXPECT_EQ(image.Fichero(), "");
    // With a known extension a missing or unreadable file raises, and the link is empty
    // afterwards. A caller that catches the error must not expect the former file name.
    EXPECT_THROW(image.SetFichero((dir / "missing.bmp").string()), Exception);
    EXPECT_EQ(image.Fichero(), "");
    EXPECT_THROW(image.SetFichero((dir / "broken.bmp").string()), Exception);
    EXPECT_EQ(image.Fichero(), "");
    fs::remove_all(dir);
}

// The image's popup menu: the element's five items, a separator, then cut,
// copy, paste and the picture file; the last four show for a fixed image
// only, paste only with a picture on the clipboard. Each works through the
// clipboard and the file dialog the window layer gives; a file that is no
// picture is told with the designer's warning and the picture stays.
TEST_F(ExtraElements, TheImagesMenuCutsCopiesPastesAndChoosesItsPicture) {
    char tmpl[] = "/tmp/zq_choose_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    QImage red(6, 3, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(QString::fromStdString((dir / "rojo.jpg").string()), "JPEG"));
    std::ofstream(dir / "roto.bmp", std::ios::binary) << "not a bitmap";
    fs::path metafiles = dir / "emf";
    fs::create_directories(metafiles);
    const char* data = std::getenv("ZQ_TEST_DATA");
    ASSERT_EQ(std::system(("python3 '" + std::string(data ? data : ZQ_TEST_DATA_DEFAULT) +
                           "/metafiles/make_metafiles.py' '" + metafiles.string() + "'")
                              .c_str()),
              0);
    // The window layer's parts, as the test gives them.
    TBitmap clipboard;
    // Plays the user's answer in the file dialog. An empty string means that the dialog was left
    // without a choice.
    std::string chosen;
    std::vector<std::string> warned;
    // The three clipboard functions work on the local bitmap, so no real clipboard is touched.
    // Take returns false when there is nothing and leaves its argument alone.
    ListingPictureClipboard.HasBitmap = [&] { return !clipboard.Empty(); };
    ListingPictureClipboard.Put = [&](const TBitmap& B) { clipboard = B; };
    ListingPictureClipboard.Take = [&](TBitmap& B) {
        if (clipboard.Empty()) return false;
        B = clipboard;
        return true;
    };
    ListingChoosePictureFile = [&] { return chosen; };
    ListingDesignerWarning = [&](const std::string&, const std::string& Message) { warned.push_back(Message); };
    ListingClickSelect = [](TNouElement*) {};
    // The hooks are globals that hold references to the locals above. The destructor clears them
    // even when an ASSERT leaves the test early, and since it is declared after those locals it
    // runs before they are gone.
    struct Reset {
        ~Reset() {
            ListingPictureClipboard = TListingPictureClipboard();
            ListingChoosePictureFile = nullptr;
            ListingDesignerWarning = nullptr;
            ListingClickSelect = nullptr;
        }
    } reset;

    TNouImage image(nullptr);
    image.BuildPopupMenu();
    std::vector<uint16_t> texts;
    for (const TListingMenuItem& i : image.PopupMenu) texts.push_back(i.Text);
    // A text number of 0 is a separator and takes up an index. Cut, copy, paste and the picture
    // file are therefore the items 6, 7, 8 and 9, which the rest of the test runs by number.
    EXPECT_EQ(texts, (std::vector<uint16_t>{42000, 42001, 42002, 0, 40532, 0, 40236, 40235, 40234, 40237}));
    // Visibility and the state of paste are worked out on selection, not when the menu is built.
    // That is why this is called again after the clipboard has been filled.
    image.ClickSelect();
    for (size_t i = 6; i <= 9; ++i) EXPECT_TRUE(image.PopupMenu[i].Visible) << i;
    EXPECT_FALSE(image.PopupMenu[8].Enabled) << "paste with an empty clipboard";
    // The picture file: a JPEG.
    image.SetCamp("A_IMAGEN");
    chosen = (dir / "rojo.jpg").string();
    // Choosing a file turns the image into a fixed one: the picture is loaded and the field set
    // just before is cleared.
    image.PopupMenu[9].Run();
    EXPECT_EQ(image.Picture().Width(), 6);
    EXPECT_FALSE(image.EsMetaFile);
    EXPECT_EQ(image.Camp(), "");
    // Copy, cut, paste.
    image.PopupMenu[7].Run();
    EXPECT_EQ(clipboard.Width(), 6);
    // The clipboard still holds the 6 pixel wide picture after the cut, so the paste that follows
    // can bring it back into the emptied image.
    image.PopupMenu[6].Run();
    EXPECT_TRUE(image.Picture().Empty());
    image.ClickSelect();
    EXPECT_TRUE(image.PopupMenu[8].Enabled);
    image.PopupMenu[8].Run();
    EXPECT_EQ(image.Picture().Width(), 6);
    // A file that is no picture: told, and the picture stays.
    chosen = (dir / "roto.bmp").string();
    // The error of the bad file is caught inside and passed on as one warning that names the file.
    // It does not reach the caller, unlike in SetFichero.
    image.ChoosePicture();
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_NE(warned[0].find("roto.bmp"), std::string::npos) << warned[0];
    EXPECT_EQ(image.Picture().Width(), 6);
    // A metafile by its extension; the dialog left changes nothing more.
    chosen = (metafiles / "RECT.EMF").string();
    image.ChoosePicture();
    EXPECT_TRUE(image.EsMetaFile);
    EXPECT_FALSE(image.MetaFileBytes.empty());
    // With no file chosen the call returns without touching the picture, so the image is still the
    // metafile loaded before.
    chosen.clear();
    image.ChoosePicture();
    EXPECT_TRUE(image.EsMetaFile);
    // A variable image offers none of the four.
    TNouImage variable(nullptr);
    // A variable image takes its picture from the record when printing, so a fixed picture has no
    // place in it and the four items are hidden rather than disabled.
    variable.EsImatgeVariable = true;
    variable.BuildPopupMenu();
    variable.ClickSelect();
    for (size_t i = 6; i <= 9; ++i) EXPECT_FALSE(variable.PopupMenu[i].Visible) << i;
    fs::remove_all(dir);
}

TEST_F(ExtraElements, FixedPictureIsStretchedIntoTheElement) {
    TNouImage image(nullptr);
    TBitmap picture(2, 1);
    picture.Image().setPixel(0, 0, qRgb(255, 0, 0));
    picture.Image().setPixel(1, 0, qRgb(0, 0, 255));
    image.AssignPicture(&picture);
    // At an offset of 150 twips the element covers the pixels 10 to 110 across and 10 to 60 down.
    // The two source pixels are stretched to 50 columns each, red on the left and blue on the
    // right.
    image.SetTwipsBounds(0, 0, 1500, -750);   // 100 x 50 pixels
    QImage page = Page();
    Print(image, page, 150, -150);
    EXPECT_EQ(page.pixel(30, 30) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(page.pixel(100, 50) & 0xFFFFFF, 0x0000FFu);
    EXPECT_EQ(page.pixel(120, 50) & 0xFFFFFF, 0xFFFFFFu);
    image.SetRotacionIMA(re180);   // even to even: the size stays, the picture turns
    // A fresh page is needed: left-over colours of the first print could hide that the second one
    // drew nothing.
    page = Page();
    Print(image, page, 150, -150);
    EXPECT_EQ(page.pixel(30, 30) & 0xFFFFFF, 0x0000FFu);
}

TEST_F(ExtraElements, VariableImageFindsTheRecordsPictureFile) {
    char tmpl[] = "/tmp/zq_varimg_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const fs::path dir = tmpl;
    fs::create_directories(dir / "IMG");
    InitZQ7GLOB();
    // The picture's path is built from this folder, IMG and a file name, so the folder must end in
    // a slash. With company 5 the name carries Z005.
    ZQ7GLOB->DataFolder = dir.string() + "/";
    ZQ7GLOB->CompanyNumber = "5";
    // 100 x 50 pixels, blue: printed 2000 x -1000 twips, centred vertically
    QImage blue(100, 50, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    ASSERT_TRUE(blue.save(QString::fromStdString((dir / "IMG" / "ARTIC$Z005$$12$E3.BMP").string()), "BMP"));
    // the older name of another record, as a JPEG
    ASSERT_TRUE(blue.save(QString::fromStdString((dir / "IMG" / "ARTIC77.JPG").string()), "JPEG"));

    // The four rows take the four ways through the search: a file under the company's name, a file
    // under the older name, a blank value that names no picture, and a value without a file. The
    // last two print nothing and raise no error.
    TRowsDataSet table(nullptr, {{"A_IMAGEN", ftString, 20}, {"A_PRECIO", ftFloat}},
                       {{"12/3", 1.0}, {"77", 2.0}, {"  ", 3.0}, {"NOFILE", 4.0}});
    // The data set's name matters: its first five letters, ARTIC, begin the picture's file name.
    // The alias WBART serves to find the field and does not go into the name.
    table.SetName("ARTICULOS");
    table.Open();
    table.First();
    TLlistaAliases aliases;
    aliases.AddAlias("WBART", &table, true);
    TAval3 eval;
    eval.LlistaAliases = &aliases;
    TNouImage image(nullptr);
    image.SetAvaluador(&eval);
    // The element is 133 pixels square. The blue picture, twice as wide as high, fills the width
    // and 1000 twips of the height, from about pixel 33 to 100. So (66, 40) is blue and (66, 25),
    // still inside the element, stays white.
    image.SetTwipsBounds(0, 0, 2000, -2000);
    image.SetCamp("A_IMAGEN");
    struct Case { bool prints; };
    // The same image object prints for each row while the table moves on, so a picture kept from
    // the row before would show up in the two empty cases.
    for (const Case& c : {Case{true}, Case{true}, Case{false}, Case{false}}) {
        QImage page = Page();
        Print(image, page, 0, 0);
        if (c.prints) {
            const QRgb inside = page.pixel(66, 40);   // a JPEG's blue is nearly blue
            EXPECT_TRUE(qBlue(inside) > 230 && qRed(inside) < 30 && qGreen(inside) < 30) << std::hex << inside;
            EXPECT_EQ(page.pixel(66, 25) & 0xFFFFFF, 0xFFFFFFu) << table.RecNo();   // above it, in the element
        } else {
            EXPECT_EQ(NotWhite(page), 0) << table.RecNo();
        }
        table.Next();
    }
    struct Fail { const char* camp; const char* why; };
    // A missing file is no error, but a field that does not exist or holds a number is. The
    // message must contain the name as it was set, with its alias if it has one.
    for (const Fail& f : {Fail{"NOEXISTE", "no such name"}, Fail{"A_PRECIO", "not a text field"},
                          Fail{"WBART.A_PRECIO", "not a text field"}}) {
        image.SetCamp(f.camp);
        QImage page = Page();
        try {
            Print(image, page);
            ADD_FAILURE() << f.why;
        } catch (const Exception& e) {
            EXPECT_NE(std::string(e.what()).find(f.camp), std::string::npos) << e.what();
        }
    }
    aliases.Lista().Clear();
    InitZQ7GLOB();
    fs::remove_all(dir);
}

// A metafile picture (written by a python script from the enhanced metafile
// format: a red square at the left, a blue band at the right bottom of a
// 200 x 100 frame) prints stretched into the element and turns with it; a
// damaged one raises.
TEST_F(ExtraElements, MetafilePicturesPrint) {
    QImage page = Page();
    // This image has a field but no evaluator to read it with. It prints nothing and must not
    // raise.
    TNouImage variable(nullptr);
    variable.SetCamp("MAPA_CAMPKV");
    EXPECT_NO_THROW(Print(variable, page));
    TNouImage metafile(nullptr);
    metafile.EsMetaFile = true;
    EXPECT_NO_THROW(Print(metafile, page));   // no bytes: nothing
    // Both prints went to this page, so one check covers the variable image and the metafile
    // without bytes.
    EXPECT_EQ(NotWhite(page), 0);

    // The process number in the folder name keeps test processes running at the same time apart.
    fs::path dir = fs::temp_directory_path() / ("zq_listing_emf_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const char* data = std::getenv("ZQ_TEST_DATA");
    std::string script = std::string(data ? data : ZQ_TEST_DATA_DEFAULT) + "/metafiles/make_metafiles.py";
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + dir.string() + "'").c_str()), 0);
    // The bytes are in memory from here on, so the folder can be removed before printing.
    metafile.MetaFileBytes = ReadFile((dir / "RECT.EMF").string());
    fs::remove_all(dir);
    ASSERT_FALSE(metafile.MetaFileBytes.empty());
    // The element is 200 x 100 pixels at the page's corner. A quarter turn counter-clockwise takes
    // a point (x, y) to (y, 200 - x): red (50, 50) goes to (50, 150), blue (150, 70) to (70, 50)
    // and white (150, 20) to (20, 50).
    struct Case {
        TAnglesRotacionEtiqueta rotation;
        int redX, redY, blueX, blueY, whiteX, whiteY;
    } cases[] = {
        {re0, 50, 50, 150, 70, 150, 20},
        {re90, 50, 150, 70, 50, 20, 50},   // a quarter turn counter-clockwise: 100 x 200
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotation);
        metafile.SetRotacionIMA(c.rotation);
        // The size is set for the upright case alone. The turn to 90 degrees swaps the sides
        // itself, and setting them again would undo that.
        if (c.rotation == re0) metafile.SetTwipsBounds(0, 0, 3000, -1500);
        page = Page();
        Print(metafile, page);
        EXPECT_EQ(page.pixel(c.redX, c.redY) & 0xFFFFFF, 0xFF0000u);
        EXPECT_EQ(page.pixel(c.blueX, c.blueY) & 0xFFFFFF, 0x0000FFu);
        EXPECT_EQ(page.pixel(c.whiteX, c.whiteY) & 0xFFFFFF, 0xFFFFFFu);
    }
    metafile.MetaFileBytes.resize(metafile.MetaFileBytes.size() - 20);   // the end record lost
    EXPECT_THROW(Print(metafile, page), Exception);
}

TEST_F(ExtraElements, FilledShapeStaysFilledAcrossSaveAndLoad) {
    // White and solid are the brush's stored defaults, so the stream leaves
    // them out; reading must not put the new shape's grey unfilled brush back.
    struct Case { int color, style; };
    // The cases mix stored and left-out properties: both left out, colour stored, style stored,
    // and the new shape's own grey and clear, which must be stored because they differ from the
    // stream's defaults.
    for (const Case& c : {Case{0xFFFFFF, bsSolid}, Case{0x00FF00, bsSolid}, Case{0xFFFFFF, bsCross},
                          Case{0xEBEBEB, bsClear}}) {
        TPlanaDisseny section(nullptr);
        auto* shape = new TNouShape(&section);
        shape->SetParent(&section);
        shape->SetShape(mstRectangle);
        shape->SetTwipsBounds(0, 0, 1500, -567);
        TListingBrush brush;
        brush.Color = c.color;
        brush.Style = c.style;
        shape->SetBrush(brush);
        TStringStream out;
        WriteSectionStream(&section, out);
        TPlanaDisseny again(nullptr);
        TStringStream in(out.DataString());
        // The text is read from its first byte into a second, empty section, so nothing of the
        // first shape can help the result.
        in.SetPosition(0);
        ReadSectionStream(&again, in);
        ASSERT_EQ(again.ControlCount(), 1);
        auto* read = dynamic_cast<TNouShape*>(again.Controls(0));
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->Brush().Color, c.color) << c.color << "/" << c.style;
        EXPECT_EQ(read->Brush().Style, c.style) << c.color << "/" << c.style;
        EXPECT_EQ(read->Transparent, c.style == bsClear);
        // Writing the loaded section again must give the same text. This catches a value that
        // reads back well but would be stored differently the next time.
        TStringStream twice;
        WriteSectionStream(&again, twice);
        EXPECT_EQ(twice.DataString(), out.DataString());
    }
}
