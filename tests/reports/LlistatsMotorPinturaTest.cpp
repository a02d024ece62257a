/*
 * Tests how report items are painted, first through the small functions that settle flags,
 * coordinates and sizes, then by drawing on an image and looking at its pixels. The PagePaint
 * fixture holds a white page at 96 dpi, a report with one detail band and a canvas; a test adds an
 * item to the band, draws it between Begin and End, and then checks single pixels or counts ink
 * inside and outside the expected rectangle. Origins and sizes are given in centimetres and
 * converted with Px. The barcode scan at the end works on a larger 300 dpi image of its own and
 * lets zbarimg read the bars back.
 */
#include <gtest/gtest.h>
#include <iterator>
#include <fstream>
#include <filesystem>

#include <QBuffer>
#include <QColor>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <memory>
#include <string>

#include "tests/TestDirs.h"
#include "platform/ui/Graphics.h"
#include "reports/LlistatsMotorAvaluador.h"
#include "reports/LlistatsMotorBanda.h"
#include "reports/LlistatsMotorCodigoBarras.h"
#include "reports/LlistatsMotorDocument.h"
#include "reports/LlistatsMotorEtiqueta.h"
#include "reports/LlistatsMotorFigura.h"
#include "reports/LlistatsMotorFormula.h"
#include "reports/LlistatsMotorGrafico.h"
#include "reports/LlistatsMotorImagen.h"
#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorLinea.h"
#include "reports/LlistatsMotorPintura.h"
#include "tests/platform/sql/TestServers.h"

namespace {

// ---- decisions taken before drawing ----

struct FlagsCase {
    // In each of these case tables the name becomes part of the test's name, so it must be unique
    // within its table and use only letters, digits and underscores.
    const char* name;
    tLLAlineacion alineacion;
    tLLTipusRecortarTexto recortar;
    tLLRotacion rotacion;
    bool wordBreak;
    unsigned flags;
};
class TextFlagsTest : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(TextFlagsTest, AlignmentClippingAndWordBreak) {
    const FlagsCase& c = GetParam();
    EXPECT_EQ(TextDrawFlags(c.alineacion, c.recortar, c.rotacion, c.wordBreak), c.flags);
}

// LLDT_NOCLIP is missing only where clipping is asked for and the text is not rotated; fitting,
// overflowing and rotated texts all carry it. LLDT_NOPREFIX is in every row, so an ampersand
// prints as itself.
INSTANTIATE_TEST_SUITE_P(
    Painting, TextFlagsTest,
    ::testing::Values(
        FlagsCase{"LeftClipped", tLLaIzquierda, tLLRtSi, tLLr0, false, LLDT_LEFT | LLDT_NOPREFIX},
        FlagsCase{"RightClipped", tLLaDerecha, tLLRtSi, tLLr0, false, LLDT_RIGHT | LLDT_NOPREFIX},
        FlagsCase{"CentredOverflowing", tLLaCentrado, tLLRtNo, tLLr0, false, LLDT_CENTER | LLDT_NOPREFIX | LLDT_NOCLIP},
        FlagsCase{"JustifiedDrawnLeft", tLLaJustificado, tLLRtSi, tLLr0, false, LLDT_LEFT | LLDT_NOPREFIX},
        FlagsCase{"FittedNotClipped", tLLaIzquierda, tLLRtAjustarFuente, tLLr0, false,
                  LLDT_LEFT | LLDT_NOPREFIX | LLDT_NOCLIP},
        FlagsCase{"RotatedNeverClipped", tLLaIzquierda, tLLRtSi, tLLr90, false, LLDT_LEFT | LLDT_NOPREFIX | LLDT_NOCLIP},
        FlagsCase{"MemoBreaksWords", tLLaIzquierda, tLLRtSi, tLLr0, true, LLDT_LEFT | LLDT_NOPREFIX | LLDT_WORDBREAK}),
    [](const auto& info) { return std::string(info.param.name); });

struct EndCase {
    const char* name;
    tLLOrientacionLinea orientacion;
    tLLSegmento segment;
};
class LineEndsTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(LineEndsTest, RunsBetweenTheCornersOfItsOrientation) {
    // Left 10, top 20, right 110, bottom 70. A horizontal line runs along the top edge and a
    // vertical one along the left edge, not through the middle, so the other side of the rectangle
    // has no effect on them.
    const tLLRect r{10, 20, 110, 70};
    EXPECT_EQ(LineEndpoints(r, GetParam().orientacion), GetParam().segment);
}

INSTANTIATE_TEST_SUITE_P(Painting, LineEndsTest,
                         ::testing::Values(EndCase{"Horizontal", tLLolHorizontal, {10, 20, 110, 20}},
                                           EndCase{"Vertical", tLLolVertical, {10, 20, 10, 70}},
                                           EndCase{"Diagonal", tLLolDiagonal, {10, 20, 110, 70}},
                                           EndCase{"ContraDiagonal", tLLolContraDiagonal, {110, 20, 10, 70}}),
                         [](const auto& info) { return std::string(info.param.name); });

// There are 1440 twips to the inch, so a coordinate becomes value * dpi / 1440, with the sign of y
// turned round: 2880 gives 192 and -2160 gives 144 at 96 dpi.
TEST(PaintingMapping, TwipsBecomeDevicePointsWithYDownward) {
    // One inch right and one inch up-negative (below the origin) at 96 and 300 dpi.
    EXPECT_EQ(LogicalToDevice(tLLRect{1440, -1440, 2880, -2160}, 96, 96), (tLLRect{96, 96, 192, 144}));
    // 720 * 300 / 1440 is 150, and a rectangle without any extent stays without extent.
    EXPECT_EQ(LogicalToDevice(tLLRect{720, -720, 720, -720}, 300, 300), (tLLRect{150, 150, 150, 150}));
}

// The sides count by their absolute length. In the second case the height is -400, and taking the
// signed minimum would pick it over 40 and give -100 instead of 10.
TEST(PaintingMapping, RoundedCornerIsAQuarterOfTheSmallerSide) {
    EXPECT_EQ(RoundRectCorner(tLLRect{0, 0, 200, 80}), 20);
    EXPECT_EQ(RoundRectCorner(tLLRect{0, 0, 40, -400}), 10);   // logical rectangles run upward
}

// Points become pixels as size * dpi / 72 * zoom / 100: 9 * 96 / 72 = 12, doubled at 200 percent,
// and 10 * 600 / 72 = 83.3, which is rounded to 83.
TEST(PaintingMapping, FontHeightFollowsDeviceResolutionAndZoom) {
    EXPECT_EQ(FontPixelHeight(9, 96, 100), 12);
    EXPECT_EQ(FontPixelHeight(9, 96, 200), 24);
    EXPECT_EQ(FontPixelHeight(10, 600, 100), 83);
}

// The two UPC-E kinds differ only in the digit put in front of the value, 0 or 1. The other kind
// tried here gets no prefix but loses its surrounding blanks.
TEST(PaintingBarcode, UpcECarriesItsNumberSystem) {
    EXPECT_EQ(BarcodeData(tLLtcbUPCE0, "123456"), "0123456");
    EXPECT_EQ(BarcodeData(tLLtcbUPCE1, "123456"), "1123456");
    EXPECT_EQ(BarcodeData(tLLtcbEAN13, " 590123412345 "), "590123412345");
}

// ---- drawing on an image ----

// The application lives until the process ends and is never destroyed:
// destroying it among the other static objects at exit crashes in Qt's own
// clean-up (fonts, platform plugin) in whatever order the linker chose.
void EnsureGuiApplication() {
    if (QGuiApplication::instance()) return;
    // The last argument of 0 keeps a platform the caller has already chosen; offscreen is just the
    // fallback that lets the tests run without a display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // have to be static and not locals of this function.
    static int argc = 1;
    static char arg0[] = "test_reports";
    static char* argv[] = {arg0, nullptr};
    new QGuiApplication(argc, argv);
}

// The device pixel of a position in centimetres on a 96 dpi page.
int Px(double cm) { return static_cast<int>((static_cast<long long>(CmToTwips(cm)) * 96 + 720) / 1440); }

// A page of 12 x 8 cm at 96 dpi, white, with a report of its own.
class PagePaint : public ::testing::Test {
protected:
    PagePaint() {
        EnsureGuiApplication();
        // At 96 dpi a centimetre is 37.8 pixels, so 12 x 8 cm is 453.5 x 302.4, rounded up. The
        // 3780 dots per metre set below state the same resolution, from which the painting code
        // can work out its scale.
        image = QImage(454, 303, QImage::Format_RGB32);
        image.setDotsPerMeterX(3780);
        image.setDotsPerMeterY(3780);
        image.fill(Qt::white);
        report = new tLLInforme(&doc);
        // Formulas are worked out through this evaluator. It is a member of the fixture, and the
        // report only gets its address.
        report->Avaluador = &ev;
        band = report->Bandas->GetBanda(0);
        band->HeightCm = 1.0;
        band->WidthCm = 10.0;
    }
    void Begin() { canvas.Begin(&image); }
    void End() { canvas.End(); }
    // The mask drops the top byte, which is 0xFF in this format, so results compare directly with
    // 0xRRGGBB values. Item colours are written the other way round, as 0xBBGGRR.
    QRgb At(int x, int y) const { return image.pixel(x, y) & 0xFFFFFF; }
    // Non-white pixels inside and outside a device rectangle.
    std::pair<int, int> InkInOut(const QRect& r) const {
        // QRect::contains counts the edge pixels, and a rectangle of width w covers x to x + w -
        // 1. A frame whose far edge should count therefore needs one more than its length.
        int in = 0, out = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (At(x, y) != 0xFFFFFF) (r.contains(x, y) ? in : out)++;
        return {in, out};
    }
    bool RowHasColour(int y, QRgb colour) const {
        for (int x = 0; x < image.width(); ++x)
            if (At(x, y) == colour) return true;
        return false;
    }

    // Members are destroyed in reverse order, so the canvas goes before the image it draws on.
    // Keep the image declared ahead of it.
    tLLDocument doc;
    tLLInforme* report;
    tLLAvaluador ev;
    tLLBanda* band;
    QImage image;
    TCanvas canvas;
};

TEST_F(PagePaint, ZebraStripesFillEverySecondDetailBandInLightGrey) {
    report->Cebra = true;
    report->CebraAlterna = true;
    // Narrower than the 10 cm band on purpose. From an origin of 1 cm the stripe reaches 9 cm, so
    // 8.5 must be grey and 9.5 white although the band itself goes on to 11.
    report->CebraAnchoCm = 8.0;
    Begin();
    // The origin's first two values are the left and top of the band on the page. The report
    // remembers the alternation between calls, so the order of these two calls decides which band
    // is striped.
    band->Imprimir(report, &canvas, false, 100, tLLOrigen{1, 1, 0, 0});   // striped
    band->Imprimir(report, &canvas, false, 100, tLLOrigen{1, 3, 0, 0});   // not striped
    End();
    EXPECT_EQ(At(Px(2), Px(1.5)), 0xF0F0F0u);
    EXPECT_EQ(At(Px(8.5), Px(1.5)), 0xF0F0F0u);   // as wide as the stripe width
    EXPECT_EQ(At(Px(9.5), Px(1.5)), 0xFFFFFFu);
    EXPECT_EQ(At(Px(2), Px(3.5)), 0xFFFFFFu);
}

TEST_F(PagePaint, LabelFrameOnlyInPreviews) {
    band->NumeroEtiquetasLinea = 3;
    // With stripes switched on, the white pixels expected below also show that a band of labels
    // gets no stripe.
    report->Cebra = true;
    report->OutputKind = 0;
    Begin();
    band->Imprimir(report, &canvas, false, 100, tLLOrigen{1, 1, 0, 0});
    End();
    // Nothing may be drawn for this output kind. The page is still blank afterwards, so the second
    // drawing needs no fresh image.
    EXPECT_EQ(InkInOut(image.rect()).first, 0);
    report->OutputKind = 2;
    Begin();
    band->Imprimir(report, &canvas, false, 100, tLLOrigen{1, 1, 0, 0});
    End();
    EXPECT_EQ(At(Px(1), Px(2)), 0xC0C0C0u);    // left edge
    EXPECT_EQ(At(Px(3), Px(1)), 0xC0C0C0u);    // top edge
    EXPECT_EQ(At(Px(3), Px(1.5)), 0xFFFFFFu);   // inside stays empty
}

struct LinePaintCase {
    const char* name;
    int grosor;
    int zoom;
    int minRows, maxRows;
};
class LineWidthPaint : public PagePaint, public ::testing::WithParamInterface<LinePaintCase> {};

TEST_P(LineWidthPaint, HorizontalLineSitsAtItsTopWithItsThickness) {
    // Left is 0.5 + 0.5 = 1 cm, top is 1 + 1 = 2 cm and the line ends at 5 cm. At 200 percent
    // those become 2, 4 and 10 cm, which still fits on the 12 cm page.
    auto* line = new tLLLinea(band);
    line->LeftCm = 0.5;
    line->TopCm = 1;
    line->WidthCm = 4;
    line->GrosorLineaMm1000 = GetParam().grosor;
    line->ColorLinea = 0x0000FF;   // red
    Begin();
    line->Imprimir(report, &canvas, false, GetParam().zoom, tLLOrigen{0.5, 1, 0, 0});
    End();
    // Counts the rows holding pure red and remembers the topmost one; for a horizontal line that
    // count is its thickness in pixels.
    int rows = 0, first = -1;
    for (int y = 0; y < image.height(); ++y)
        if (RowHasColour(y, 0xFF0000)) {
            ++rows;
            if (first < 0) first = y;
        }
    EXPECT_GE(rows, GetParam().minRows);
    EXPECT_LE(rows, GetParam().maxRows);
    // The zoom scales the position (origin included) and the length, not the thickness.
    const double z = GetParam().zoom / 100.0;
    // A line of 1 mm is about 3.8 pixels thick, so the tolerance allows for how the pen lies
    // around the nominal position.
    EXPECT_NEAR(first, Px(2 * z), 3);
    EXPECT_EQ(At(Px(1) - 3, first), 0xFFFFFFu);       // starts at its left
    EXPECT_EQ(At(Px(1.5 * z), first), 0xFF0000u);
    EXPECT_EQ(At(Px(5 * z) + 3, first), 0xFFFFFFu);   // ends at its width
}

// Thickness is in thousandths of a millimetre. Up to 350 a line is one pixel whatever the zoom,
// and 351 is the first value drawn by its real width, about 1.3 pixels. 1000 gives 3.8 pixels,
// hence 3 to 5 rows, again at either zoom.
INSTANTIATE_TEST_SUITE_P(Painting, LineWidthPaint,
                         ::testing::Values(LinePaintCase{"ThinIsOnePixel", 300, 100, 1, 1},
                                           LinePaintCase{"ThinStaysOnePixelZoomed", 350, 200, 1, 1},
                                           LinePaintCase{"OneMillimetre", 1000, 100, 3, 5},
                                           LinePaintCase{"OneMillimetreZoomed", 1000, 200, 3, 5},
                                           LinePaintCase{"JustAboveThin", 351, 100, 1, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PagePaint, ContraDiagonalRunsFromRightTopToLeftBottom) {
    auto* line = new tLLLinea(band);
    line->WidthCm = 4;
    line->HeightCm = 4;
    line->OrientacionLinea = tLLolContraDiagonal;
    Begin();
    line->Imprimir(report, &canvas, false, 100, tLLOrigen{1, 1, 0, 0});
    End();
    EXPECT_NE(At(Px(5) - 2, Px(1) + 2), 0xFFFFFFu);
    EXPECT_NE(At(Px(1) + 2, Px(5) - 2), 0xFFFFFFu);
    // The left top corner must stay white, which tells this line from the other diagonal.
    EXPECT_EQ(At(Px(1) + 2, Px(1) + 2), 0xFFFFFFu);
}

TEST_F(PagePaint, SolidShapeFillsAndCircleLeavesCornersEmpty) {
    // No size is set, so the shape has the one from its constructor. The checks below count on 2 x
    // 2 cm, with the centre at 2 cm and the far edge at 3 cm.
    auto* shape = new tLLFigura(band);
    shape->Relleno = tLLrrcRelleno;
    shape->ColorFondo = 0x00FF00;
    shape->Forma = tLLfrcCirculo;
    Begin();
    shape->Imprimir(report, &canvas, false, 100, tLLOrigen{1, 1, 0, 0});
    End();
    EXPECT_EQ(At(Px(2), Px(2)), 0x00FF00u);
    EXPECT_EQ(At(Px(1) + 2, Px(1) + 2), 0xFFFFFFu);
    // The allowed rectangle reaches one pixel beyond the frame on each side, which leaves room for
    // the outline.
    EXPECT_EQ(InkInOut(QRect(Px(1) - 1, Px(1) - 1, Px(2) + 3, Px(2) + 3)).second, 0);
}

TEST_F(PagePaint, TransparentShapeDrawsOnlyItsOutline) {
    // Relleno is left alone, so this also checks that a new shape is transparent.
    auto* shape = new tLLFigura(band);
    shape->ColorLinea = 0xFF0000;   // blue
    Begin();
    shape->Imprimir(report, &canvas, false, 100, tLLOrigen{1, 1, 0, 0});
    End();
    EXPECT_EQ(At(Px(1), Px(2)), 0x0000FFu);
    EXPECT_EQ(At(Px(2), Px(2)), 0xFFFFFFu);
}

TEST_F(PagePaint, ClippedLabelTextStaysInsideItsRectangle) {
    auto* label = new tLLEtiqueta(band);
    label->Textos->Add("WWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    label->LeftCm = 1;
    label->TopCm = 0.5;
    label->WidthCm = 3;
    label->HeightCm = 1;
    Begin();
    label->Imprimir(report, &canvas, false, 100, tLLOrigen{1, 1, 0, 0});
    End();
    // The label's own position is added to the origin: 1 + 1 = 2 cm from the left and 1 + 0.5 =
    // 1.5 cm from the top.
    QRect r(Px(2), Px(1.5), Px(3) + 1, Px(1) + 1);
    auto [in, out] = InkInOut(r);
    // Without this lower limit a label that drew nothing at all would pass the check for ink
    // outside.
    EXPECT_GT(in, 20);
    EXPECT_EQ(out, 0);
}

TEST_F(PagePaint, OverflowingLabelTextLeavesItsRectangle) {
    auto* label = new tLLEtiqueta(band);
    label->Textos->Add("WWWWWWWWWWWWWWWWWWWWWWWWWWWW");
    label->WidthCm = 2;
    label->RecortarTexto = tLLRtNo;
    Begin();
    label->Imprimir(report, &canvas, false, 100, tLLOrigen{1, 1, 0, 0});
    End();
    EXPECT_GT(InkInOut(QRect(Px(1), Px(1), Px(2), Px(1))).second, 0);
}

TEST_F(PagePaint, FontFittingShrinksToSixPointsAtMost) {
    auto* label = new tLLEtiqueta(band);
    label->Fuente->SetSize(10);
    label->WidthCm = 1;
    label->RecortarTexto = tLLRtAjustarFuente;
    Begin();
    // The return value is the font size really used. Fitting stops at 6 points even though the
    // text is still too wide for 1 cm.
    EXPECT_EQ(LLPintaTexto(&canvas, *label, "A text far too long for one centimetre", *label->Fuente, 0, tLLaIzquierda,
                           tLLRtAjustarFuente, false, false, 100, tLLOrigen{}),
              6);
    // A text that already fits keeps its 10 points, which also shows that the first call did not
    // shrink the label's own font.
    EXPECT_EQ(LLPintaTexto(&canvas, *label, "Ab", *label->Fuente, 0, tLLaIzquierda, tLLRtAjustarFuente, false, false,
                           100, tLLOrigen{}),
              10);
    // Designing never fits the font.
    EXPECT_EQ(LLPintaTexto(&canvas, *label, "A text far too long for one centimetre", *label->Fuente, 0, tLLaIzquierda,
                           tLLRtAjustarFuente, true, false, 100, tLLOrigen{}),
              10);
    End();
}

struct RotationCase {
    const char* name;
    tLLRotacion rotacion;
    tLLAlineacion alineacion;
    bool upright;   // the text runs along the item's height
};
class RotatedPaint : public PagePaint, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(RotatedPaint, RotatedLabelStaysInsideItsRectangle) {
    auto* label = new tLLEtiqueta(band);
    label->Textos->Add("ROTATED");
    label->Rotacion = GetParam().rotacion;
    label->Alineacion = GetParam().alineacion;
    label->Fuente->SetSize(12);
    label->LeftCm = 1;
    label->TopCm = 1;
    // The rectangle is long in the direction the text runs: 1 x 4 cm for 90 and 270 degrees, 5 x 1
    // cm for 180.
    label->WidthCm = GetParam().upright ? 1 : 5;
    label->HeightCm = GetParam().upright ? 4 : 1;
    Begin();
    label->Imprimir(report, &canvas, false, 100, tLLOrigen{1, 1, 0, 0});
    End();
    QRect r(Px(2) - 1, Px(2) - 1, Px(label->WidthCm) + 3, Px(label->HeightCm) + 3);
    auto [in, out] = InkInOut(r);
    EXPECT_GT(in, 20);
    EXPECT_EQ(out, 0);
    // Starts as a null rectangle, and joining one with a pixel gives just that pixel, so the box
    // ends up as the smallest one around the ink. Its proportions then show which way the text
    // really runs.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (At(x, y) != 0xFFFFFF) box |= QRect(x, y, 1, 1);
    if (GetParam().upright) EXPECT_GT(box.height(), 2 * box.width());
    else EXPECT_GT(box.width(), 2 * box.height());
}

// Each of the three rotations is paired with left, centred and right, because turning the text
// changes the corner it has to be drawn from for each alignment.
INSTANTIATE_TEST_SUITE_P(
    Painting, RotatedPaint,
    ::testing::Values(RotationCase{"R90Left", tLLr90, tLLaIzquierda, true},
                      RotationCase{"R90Centred", tLLr90, tLLaCentrado, true},
                      RotationCase{"R90Right", tLLr90, tLLaDerecha, true},
                      RotationCase{"R180Left", tLLr180, tLLaIzquierda, false},
                      RotationCase{"R180Centred", tLLr180, tLLaCentrado, false},
                      RotationCase{"R180Right", tLLr180, tLLaDerecha, false},
                      RotationCase{"R270Left", tLLr270, tLLaIzquierda, true},
                      RotationCase{"R270Centred", tLLr270, tLLaCentrado, true},
                      RotationCase{"R270Right", tLLr270, tLLaDerecha, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct AmountCase {
    const char* name;
    const char* formula;
    bool monocromo;
    bool expectRed;
};
class AmountPaint : public PagePaint, public ::testing::WithParamInterface<AmountCase> {};

TEST_P(AmountPaint, NegativeAmountsAreRedUnlessThePrinterIsMonochrome) {
    auto* f = new tLLFormula(band);
    f->Formula = GetParam().formula;
    f->TipoCampo = tLLtcpMonedaPrograma;
    f->Fuente->SetSize(14);
    // The font is black, so any red on the page can only come from the rule for negative amounts.
    f->Fuente->Color = 0;
    f->WidthCm = 4;
    f->HeightCm = 1;
    // This setting is shared by the whole process and not kept in the report. It has to be put
    // back after drawing, or later tests would run as if the printer were monochrome.
    SetImpresoraMonocromo(GetParam().monocromo);
    Begin();
    f->Imprimir(report, &canvas, false, 100, tLLOrigen{1, 1, 0, 0});
    End();
    SetImpresoraMonocromo(false);
    int red = 0, ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QColor c(image.pixel(x, y));
            if (c.rgb() == QColor(Qt::white).rgb()) continue;
            ++ink;
            // The limits are loose because smoothed glyph edges blend red with white. Paler edge
            // pixels count as ink but not as red, so more than half is asked for and not all.
            if (c.red() > 128 && c.green() < 100 && c.blue() < 100) ++red;
        }
    EXPECT_GT(ink, 20);
    if (GetParam().expectRed) EXPECT_GT(red, ink / 2);
    else EXPECT_EQ(red, 0);
}

INSTANTIATE_TEST_SUITE_P(Painting, AmountPaint,
                         ::testing::Values(AmountCase{"Negative", "0-1234.5", false, true},
                                           AmountCase{"Positive", "1234.5", false, false},
                                           AmountCase{"NegativeMonochrome", "0-1234.5", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct WrapCase {
    const char* name;
    tLLTipoCampoFormula tipo;
    bool severalLines;
};
class WrapPaint : public PagePaint, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(WrapPaint, OnlyMemoTextsBreakIntoLines) {
    auto* f = new tLLFormula(band);
    // The inner quotes make this a string constant in the formula language, so no table is needed
    // to evaluate it.
    f->Formula = "'uno dos tres cuatro cinco seis siete ocho'";
    f->TipoCampo = GetParam().tipo;
    f->WidthCm = 2.5;
    f->HeightCm = 4;
    Begin();
    f->Imprimir(report, &canvas, false, 100, tLLOrigen{1, 1, 0, 0});
    End();
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (At(x, y) != 0xFFFFFF) box |= QRect(x, y, 1, 1);
    // An empty box would satisfy the upper limit used for the single-line case, so a missing text
    // has to be ruled out first.
    ASSERT_FALSE(box.isEmpty());
    // Two line heights are the dividing mark: eight words in 2.5 cm need more than that when
    // broken, while a single line stays below it.
    const int lineHeight = FontPixelHeight(f->Fuente->Size(), 96, 100);
    if (GetParam().severalLines) EXPECT_GT(box.height(), 2 * lineHeight);
    else EXPECT_LE(box.height(), 2 * lineHeight);
    // Holds for both kinds, so the text that does not break is cut off at the right edge and does
    // not run over it.
    EXPECT_EQ(InkInOut(QRect(Px(1), Px(1), Px(2.5) + 1, Px(4) + 1)).second, 0);
}

INSTANTIATE_TEST_SUITE_P(Painting, WrapPaint,
                         ::testing::Values(WrapCase{"Memo", tLLtcpMemorandum, true},
                                           WrapCase{"Character", tLLtcpCaracter, false}),
                         [](const auto& info) { return std::string(info.param.name); });

std::string PngOf(const QImage& img) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    // The length is passed because PNG data contains zero bytes, where building from a plain
    // pointer would stop.
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

TEST_F(PagePaint, PictureIsStretchedToItsFrame) {
    QImage red(2, 2, QImage::Format_RGB32);
    red.fill(Qt::red);
    auto* picture = new tLLImagen(band);
    picture->Picture = PngOf(red);
    Begin();
    picture->Imprimir(report, &canvas, false, 100, tLLOrigen{1, 1, 0, 0});
    End();
    // Pixels near two opposite corners are both red, so the 2 x 2 pixel picture was enlarged to
    // the whole frame and not drawn at its own size.
    EXPECT_EQ(At(Px(1) + 2, Px(1) + 2), 0xFF0000u);
    EXPECT_EQ(At(Px(3) - 2, Px(3) - 2), 0xFF0000u);
    EXPECT_EQ(InkInOut(QRect(Px(1) - 1, Px(1) - 1, Px(2) + 3, Px(2) + 3)).second, 0);
}

// An enhanced metafile a python script wrote (a red square at the left and a
// blue band at the right bottom of a 200 x 100 frame) is stretched to the
// item's frame; a damaged one raises.
TEST_F(PagePaint, MetafilePictureIsStretchedToItsFrame) {
    namespace fs = std::filesystem;
    // The process number keeps test programs running at the same time out of each other's
    // directory.
    fs::path dir = fs::temp_directory_path() / ("zq_report_emf_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const char* data = std::getenv("ZQ_TEST_DATA");
    std::string script = std::string(data ? data : ZQ_TEST_DATA_DEFAULT) + "/metafiles/make_metafiles.py";
    ASSERT_EQ(std::system(("python3 '" + script + "' '" + dir.string() + "'").c_str()), 0);
    std::ifstream f(dir / "RECT.EMF", std::ios::binary);
    // The extra parentheses around the first iterator stop the line from being parsed as a
    // function declaration. The whole file is in memory after this, so the directory can go.
    const std::string emf((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    fs::remove_all(dir);
    auto* picture = new tLLImagen(band);
    picture->EsMetaFile = true;
    picture->MetaFile = emf;
    picture->WidthCm = 4;
    picture->HeightCm = 2;
    Begin();
    picture->Imprimir(report, &canvas, false, 100, tLLOrigen{1, 1, 0, 0});
    End();
    // Frame from 1 cm to 5 cm across and 1 cm to 3 cm down.
    EXPECT_EQ(At(Px(1) + Px(4) / 4, Px(1) + Px(2) / 2), 0xFF0000u);
    // Both points lie three quarters across the frame. At 7/10 of the height the blue band is
    // expected, and at 3/10 the empty area above it, so a picture drawn upside down would be
    // noticed.
    EXPECT_EQ(At(Px(1) + Px(4) * 3 / 4, Px(1) + Px(2) * 7 / 10), 0x0000FFu);
    EXPECT_EQ(At(Px(1) + Px(4) * 3 / 4, Px(1) + Px(2) * 3 / 10), 0xFFFFFFu);
    EXPECT_EQ(InkInOut(QRect(Px(1) - 1, Px(1) - 1, Px(4) + 3, Px(2) + 3)).second, 0);
    picture->MetaFile = emf.substr(0, emf.size() - 20);
    Begin();
    // EXPECT_THROW catches the exception, so End below is still reached and closes the canvas.
    EXPECT_THROW(picture->Imprimir(report, &canvas, false, 100, tLLOrigen{1, 1, 0, 0}), Exception);
    End();
}

TEST_F(PagePaint, UnreadablePictureDrawsNothing) {
    auto* picture = new tLLImagen(band);
    picture->Picture = "not a png";
    Begin();
    // Unlike a damaged metafile, a bitmap that cannot be decoded is passed over without an
    // exception.
    picture->Imprimir(report, &canvas, false, 100, tLLOrigen{1, 1, 0, 0});
    End();
    EXPECT_EQ(InkInOut(image.rect()).first, 0);
}

struct BarcodePaintCase {
    const char* name;
    tLLtTipoCodigoBarras tipo;
    const char* formula;
    bool drawn;
};
class BarcodePaint : public PagePaint, public ::testing::WithParamInterface<BarcodePaintCase> {};

TEST_P(BarcodePaint, BarsOfTheValueInsideTheFrame) {
    auto* code = new tLLCodigoBarras(band);
    code->TipoCodigoBarras = GetParam().tipo;
    code->Formula = GetParam().formula;
    Begin();
    code->Imprimir(report, &canvas, false, 100, tLLOrigen{1, 1, 0, 0});
    End();
    // The frame relies on the size a new barcode gets from its constructor, taken here as 4 x 2.5
    // cm, with one pixel to spare on each side.
    QRect frame(Px(1) - 1, Px(1) - 1, Px(4) + 3, Px(2.5) + 3);
    auto [in, out] = InkInOut(frame);
    EXPECT_EQ(out, 0);
    if (GetParam().drawn) EXPECT_GT(in, 200);
    else EXPECT_EQ(in, 0);
}

// A value the symbology cannot hold, such as letters in EAN-13, and an empty one both leave the
// page blank without raising anything.
INSTANTIATE_TEST_SUITE_P(
    Painting, BarcodePaint,
    ::testing::Values(BarcodePaintCase{"Ean13", tLLtcbEAN13, "'590123412345'", true},
                      BarcodePaintCase{"Code39", tLLtcbCode39Std, "'ABC-123'", true},
                      BarcodePaintCase{"Qr", tLLtcbQR, "'https://example.org'", true},
                      BarcodePaintCase{"Ean13RefusesLetters", tLLtcbEAN13, "'ABCDEFGHIJKL'", false},
                      BarcodePaintCase{"EmptyValue", tLLtcbCode128, "''", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PagePaint, BarcodeInAnExportDrawsNothing) {
    auto* code = new tLLCodigoBarras(band);
    code->Formula = "'590123412345'";
    // For this output kind the barcode draws nothing, although it has a value and a valid canvas.
    report->OutputKind = 8;
    Begin();
    code->Imprimir(report, &canvas, false, 100, tLLOrigen{1, 1, 0, 0});
    End();
    EXPECT_EQ(InkInOut(image.rect()).first, 0);
}

TEST_F(PagePaint, ChartPanelAndTitleInsideItsRectangle) {
    auto* chart = new tLLGrafico(band);
    chart->Textos->Add("Ventas");
    chart->ColorFondo = 0xFFFF00;   // aqua
    Begin();
    chart->Imprimir(report, &canvas, false, 100, tLLOrigen{1, 1, 0, 0});
    End();
    // This point is 2 cm in from the chart's left edge and 3 cm below its top, well away from the
    // title, so it shows the bare panel.
    EXPECT_EQ(At(Px(3), Px(4)), 0x00FFFFu);   // 0x00BBGGRR in, 0xRRGGBB out
    QRect r(Px(1), Px(1), Px(5) + 1, Px(4) + 1);
    EXPECT_EQ(InkInOut(r).second, 0);
}

}  // namespace

TEST_F(PagePaint, ChartTitleIsNeverRotated) {
    auto* chart = new tLLGrafico(band);
    chart->Textos->Add("VENTAS ANUALES");
    chart->Rotacion = tLLr90;
    // A white panel and a red title leave the title as the only red on the page, and its box must
    // stay wider than high in spite of the rotation.
    chart->ColorFondo = 0xFFFFFF;
    chart->Fuente->Color = 0x0000FF;
    Begin();
    chart->Imprimir(report, &canvas, false, 100, tLLOrigen{1, 1, 0, 0});
    End();
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (At(x, y) == 0xFF0000) box |= QRect(x, y, 1, 1);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_GT(box.width(), 2 * box.height());
}

// ---- an independent reader of the drawn bars ----

struct ScanCase {
    const char* name;
    tLLtTipoCodigoBarras tipo;
    const char* formula;
    const char* scanned;   // zbarimg's "TYPE:data" line
};
class BarcodeScan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(BarcodeScan, ZbarReadsTheDrawnValue) {
    if (std::system("command -v zbarimg >/dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("zbarimg not installed");
    EnsureGuiApplication();
    QImage image(900, 500, QImage::Format_RGB32);
    // 11811 dots per metre is 300 dpi, so the image is about 7.6 x 4.2 cm. The code covers 0.5 to
    // 6.5 cm across and 0.5 to 3.5 cm down, which leaves the blank margin a scanner needs around
    // the bars.
    image.setDotsPerMeterX(11811);   // 300 dpi, as printed
    image.setDotsPerMeterY(11811);
    image.fill(Qt::white);
    tLLDocument doc;
    tLLAvaluador ev;
    auto* report = new tLLInforme(&doc);
    report->Avaluador = &ev;
    auto* code = new tLLCodigoBarras(report->Bandas->GetBanda(0));
    code->TipoCodigoBarras = GetParam().tipo;
    code->Formula = GetParam().formula;
    code->LeftCm = 0.5;
    code->TopCm = 0.5;
    code->WidthCm = 6;
    code->HeightCm = 3;
    {
        // The inner block destroys the canvas, and so ends the painting, before the image is
        // saved.
        TCanvas canvas(&image);
        code->Imprimir(report, &canvas, false, 100, tLLOrigen{});
    }
    char dir[] = "/tmp/zq_paint_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string png = std::string(dir) + "/code.png";
    std::string txt = std::string(dir) + "/code.txt";
    ASSERT_TRUE(image.save(QString::fromStdString(png)));
    int rc = std::system(("zbarimg --quiet '" + png + "' > '" + txt + "' 2>/dev/null").c_str());
    std::string out;
    // If the output cannot be opened, the text stays empty and the comparison below reports it.
    if (FILE* f = std::fopen(txt.c_str(), "rb")) {
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    // rmdir only removes an empty directory, so both files go first. This runs before the
    // expectations, and a wrong scan leaves nothing behind.
    std::remove(png.c_str());
    std::remove(txt.c_str());
    rmdir(dir);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(out, std::string(GetParam().scanned) + "\n");
}

// The EAN values are given without their check digit and the drawing adds it: 590123412345 is read
// back with a final 7 and 9638507 with a final 4. The other kinds must come back exactly as
// written.
INSTANTIATE_TEST_SUITE_P(
    Painting, BarcodeScan,
    ::testing::Values(ScanCase{"Ean13", tLLtcbEAN13, "'590123412345'", "EAN-13:5901234123457"},
                      ScanCase{"Ean8", tLLtcbEAN8, "'9638507'", "EAN-8:96385074"},
                      ScanCase{"Code39", tLLtcbCode39Std, "'ABC-123'", "CODE-39:ABC-123"},
                      ScanCase{"Code128", tLLtcbCode128, "'Factura 2024/07'", "CODE-128:Factura 2024/07"},
                      ScanCase{"Interleaved25", tLLtcbInterleaved25, "'12345678'", "I2/5:12345678"},
                      ScanCase{"Qr", tLLtcbQR, "'https://example.org/x'", "QR-Code:https://example.org/x"}),
    [](const auto& info) { return std::string(info.param.name); });
