// The design canvas's ruler and section resize grip as controls: their
// property checks, the grip's drag with the mouse and the ruler's marks.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tests/TestDirs.h"
#include "core/Stdutils.h"
#include "listing/windows/RuncanvF.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"

namespace {

// Tests the resize grip and the ruler on a real form, without the designer around them. The
// fixture builds a form holding a section, which holds one element; a grip or ruler is put on the
// section, driven by setters or simulated mouse events, and judged by the resulting bounds,
// messages or painted pixels. Positions are exact pixels, so they rest on the 96 pixels an inch
// set in SetUp and on events being processed after a layout change. The constant selects Qt's
// offscreen platform unless the environment names one.
const int offscreen = [] { return setenv("QT_QPA_PLATFORM", "offscreen", 0); }();

// The numbers here feed the expected values below: the section's corner at 10,10 in a 600 x 400
// form leaves it room for 590 x 390, and the 120 x 60 element is the content that limits how far
// an Automatic grip can shrink it.
struct CanvasControls : ::testing::Test {
    void SetUp() override {
        Application->Initialize(0, nullptr);
        SetScreenPixelsPerInch(96);
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 600, 400);
        section = new TPanel(form);
        section->SetParent(form);
        section->SetBounds(10, 10, 300, 100);
        element = new TPanel(form);
        element->SetParent(section);
        element->SetBounds(0, 0, 120, 60);
        form->Show();
        QApplication::processEvents();
    }
    // The section and the element have the form as owner and go with it, as do the grips and
    // rulers created with it and not deleted by a test.
    void TearDown() override { delete form; }
    // Turns a refusal into its text, and an accepted call into an empty string. Only the library's
    // Exception is caught; anything else passes through and fails the test.
    static std::string Error(const std::function<void()>& f) {
        try {
            f();
        } catch (const Exception& e) {
            return e.Message;
        }
        return "";
    }
    // Presses the grip, moves it by each offset and releases it at the last.
    static void Drag(TCambiaTamany* grip, const std::vector<QPoint>& moves) {
        QWidget* w = grip->Handle();
        // One pixel in from the corner, so the point lies inside a grip that is only 2 pixels
        // thick.
        const QPoint grab(1, 1);
        QTest::mousePress(w, Qt::LeftButton, {}, grab);
        // Each offset counts from the press point, not from the move before. The grip stays where
        // it is until the release, so its coordinates hold for the whole drag.
        for (const QPoint& m : moves) QTest::mouseMove(w, grab + m);
        QTest::mouseRelease(w, Qt::LeftButton, {}, grab + (moves.empty() ? QPoint() : moves.back()));
    }
    TForm* form = nullptr;
    TPanel* section = nullptr;
    TPanel* element = nullptr;
};

TEST_F(CanvasControls, GripRefusesSizesBelowItsLimits) {
    // Declared outside the loop because the grips keep its address in FitxerIdioma and must not
    // outlive it.
    TFitxerDLL catalan;
    const char* bin = std::getenv("ZQ_BIN_DIR");
    // An empty ZQ_BIN_DIR counts as not set and gives the built-in folder.
    catalan.SetFitxer(std::string(bin && *bin ? bin : ZQ_BIN_DIR_DEFAULT) + "/TRVLNG02.DLL");
    struct Case {
        const char* what;
        std::function<void(TCambiaTamany&)> set;
        std::string own, library;   // the module's own text and the language file's (Windows-1252); empty: accepted
    } cases[] = {
        {"minWidth 3", [](TCambiaTamany& g) { g.SetminWidth(3); }, "La anchura m\xEDnima no puede ser inferior a 4.",
         "L'amplada m\xEDnima no pot ser inferior a 4."},
        {"minWidth -1", [](TCambiaTamany& g) { g.SetminWidth(-1); }, "La anchura m\xEDnima no puede ser inferior a 4.",
         "L'amplada m\xEDnima no pot ser inferior a 4."},
        {"minWidth 4", [](TCambiaTamany& g) { g.SetminWidth(4); }, "", ""},
        {"minHeight 3", [](TCambiaTamany& g) { g.SetminHeight(3); }, "Valor incorrecto.", "Valor incorrecte."},
        {"minHeight 4", [](TCambiaTamany& g) { g.SetminHeight(4); }, "", ""},
        {"Amplada 0", [](TCambiaTamany& g) { g.SetAmplada(0); },
         "La anchura del control no puede ser inferior a 1.", "L'amplada del control no pot ser inferior a 1."},
        {"Amplada 1", [](TCambiaTamany& g) { g.SetAmplada(1); }, "", ""},
        {"Altura 0", [](TCambiaTamany& g) { g.SetAltura(0); }, "La altura del control no puede ser inferior a 1.",
         "L'al\xE7" "ada del control no pot ser inferior a 1."},
        {"Altura 1", [](TCambiaTamany& g) { g.SetAltura(1); }, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh grip for each case, so that an accepted value does not reach the next one.
        TCambiaTamany grip(nullptr);
        grip.SetParent(section);
        // The same call runs twice on one grip: first with no language file, which gives the
        // module's own Spanish text, then with the file attached, which gives the Catalan one. A
        // limit value such as 4 must pass both times.
        EXPECT_EQ(Error([&] { c.set(grip); }), c.own);
        grip.FitxerIdioma = &catalan;
        EXPECT_EQ(Error([&] { c.set(grip); }), c.library);
    }
    // A parent smaller than a new minimum grows to it; a larger one stays.
    TCambiaTamany grip(nullptr);
    grip.SetParent(section);
    // 350 is more than the section's 300 and widens it, while 80 is less than its height of 100
    // and changes nothing until 130 is asked for.
    grip.SetminWidth(350);
    grip.SetminHeight(80);
    EXPECT_EQ(section->Width(), 350);
    EXPECT_EQ(section->Height(), 100);
    grip.SetminHeight(130);
    EXPECT_EQ(section->Height(), 130);
    EXPECT_EQ(grip.minWidth(), 350);
    EXPECT_EQ(grip.minHeight(), 130);
}

TEST_F(CanvasControls, GripLiesAlongItsEdgeOfTheParent) {
    auto* grip = new TCambiaTamany(form);
    grip->SetParent(section);
    EXPECT_EQ(grip->Align(), alBottom);
    EXPECT_EQ(grip->Cursor(), crSizeNS);
    EXPECT_EQ(grip->Color(), clBlack);
    EXPECT_TRUE(grip->Automatic);
    EXPECT_EQ(grip->minWidth(), 10);
    EXPECT_EQ(grip->minHeight(), 10);
    // TRect only serves to compare four numbers at once: the last two are width and height, not
    // right and bottom. The top of 98 is the section's 100 less the grip's 2.
    EXPECT_EQ((TRect{grip->Left(), grip->Top(), grip->Width(), grip->Height()}), (TRect{0, 98, 300, 2}));
    section->SetBounds(10, 10, 250, 140);   // follows its parent
    QApplication::processEvents();
    EXPECT_EQ((TRect{grip->Left(), grip->Top(), grip->Width(), grip->Height()}), (TRect{0, 138, 250, 2}));
    // The thickness for the right edge is given before the kind changes; the grip then starts at
    // 250 - 3 = 247.
    grip->SetAmplada(3);
    grip->SetTipus(TCambiaHoritzontal);
    EXPECT_EQ(grip->Align(), alRight);
    EXPECT_EQ(grip->Cursor(), crSizeWE);
    EXPECT_EQ((TRect{grip->Left(), grip->Top(), grip->Width(), grip->Height()}), (TRect{247, 0, 3, 140}));
    // Painted in its colour.
    const QImage shot = grip->Handle()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(1, 70), QColor(Qt::black));
}

// The drag changes the parent's size by the mouse's movement, never below
// the minimum (the parent's contents with Automatic) nor past the edge of
// the parent's parent; a release at 2 pixels wide gives 5.
TEST_F(CanvasControls, GripDragResizesTheParent) {
    // The moves are offsets from the press point; width and height are the section's size after
    // the release.
    struct Case {
        const char* what;
        TTipusCambiaTamany kind;
        bool automatic;
        std::vector<QPoint> moves;
        int width, height;
    } cases[] = {
        {"taller", TCambiaVertical, true, {{0, 50}}, 300, 150},
        {"shorter", TCambiaVertical, true, {{0, -30}}, 300, 70},
        {"not above the contents", TCambiaVertical, true, {{0, -20}, {0, -60}}, 300, 80},
        {"the set minimum without Automatic", TCambiaVertical, false, {{0, -60}, {0, -95}}, 300, 40},
        {"to the form's bottom", TCambiaVertical, true, {{0, 1000}}, 300, 390},
        {"wider", TCambiaHoritzontal, true, {{100, 0}}, 400, 100},
        {"not narrower than the contents", TCambiaHoritzontal, true, {{-150, 0}, {-250, 0}}, 150, 100},
        {"to the form's right", TCambiaHoritzontal, true, {{10000, 0}}, 590, 100},
    };
    // The two limits act differently. A move below the minimum is ignored and the last good size
    // stays: from 100, -20 gives 80, then -60 would give 40, under the 60 of the element, so 80
    // remains. A move past the form is cut to fit: +1000 gives 400 - 10 = 390.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        section->SetBounds(10, 10, 300, 100);
        auto* grip = new TCambiaTamany(form);
        grip->SetParent(section);
        if (c.kind == TCambiaHoritzontal) grip->SetAmplada(2);
        grip->SetTipus(c.kind);
        grip->Automatic = c.automatic;
        // Lets the alignment settle, so that the press finds the grip on its edge.
        QApplication::processEvents();
        QWidget* w = grip->Handle();
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(1, 1));
        ASSERT_TRUE(grip->Dragging());
        // Fatal, since the marker is dereferenced below.
        ASSERT_NE(grip->Marker(), nullptr);
        for (const QPoint& m : c.moves) QTest::mouseMove(w, QPoint(1, 1) + m);
        // The marker shows the new edge on the form while the mouse is down.
        const TPanel* marker = grip->Marker();
        EXPECT_EQ(marker->Parent(), form);
        EXPECT_EQ(marker->Color(), clBlack);
        // The marker lies in form coordinates, hence the section's offset of 10: a height of 150
        // puts it at 10 + 150 - 2 = 158, and a width of 400 at 408.
        if (c.kind == TCambiaVertical)
            EXPECT_EQ((TRect{marker->Left(), marker->Top(), marker->Width(), marker->Height()}),
                      (TRect{10, 10 + c.height - 2, 300, 2}));
        else
            EXPECT_EQ((TRect{marker->Left(), marker->Top(), marker->Width(), marker->Height()}),
                      (TRect{10 + c.width - 2, 10, 2, 100}));
        EXPECT_EQ(section->Height(), 100) << "the parent keeps its size until the release";
        // Released at the last offset even where that move was refused, so the release must keep
        // the last accepted size too.
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(1, 1) + c.moves.back());
        EXPECT_FALSE(grip->Dragging());
        EXPECT_EQ(grip->Marker(), nullptr);
        EXPECT_EQ(section->Width(), c.width);
        EXPECT_EQ(section->Height(), c.height);
        if (c.kind == TCambiaVertical) EXPECT_EQ(grip->Top(), c.height - 2) << "the grip stays on the new bottom";
        // Removed so that the next case starts with a single grip on the section.
        delete grip;
    }
    // A release at a width of 2 pixels.
    section->SetBounds(10, 10, 2, 100);
    auto* grip = new TCambiaTamany(form);
    grip->SetParent(section);
    // A purely vertical drag: the height gains its 10 pixels, while the width goes from 2 to 5
    // through the release alone.
    Drag(grip, {{0, 10}});
    EXPECT_EQ(section->Width(), 5);
    EXPECT_EQ(section->Height(), 110);
    // A ruler along the left edge does not hold the height up (its own
    // contents count), a hidden element neither.
    element->SetVisible(false);
    section->SetBounds(10, 10, 300, 100);
    auto* ruler = new TRegla(form);
    ruler->SetParent(section);
    // Makes sure the ruler really fills the height; with a shorter one, the shrinking below would
    // prove nothing.
    ASSERT_EQ(ruler->Height(), 100);
    // 100 - 80 leaves 20, still above the grip's default minimum of 10.
    Drag(grip, {{0, -80}});
    EXPECT_EQ(section->Height(), 20);
    // Another button neither starts nor ends a drag.
    QTest::mousePress(grip->Handle(), Qt::RightButton, {}, QPoint(1, 1));
    EXPECT_FALSE(grip->Dragging());
}

// Splits at mid grey, so that a softened edge still counts as one or the other.
bool Dark(const QImage& img, int x, int y) { return qGray(img.pixel(x, y)) < 128; }

TEST_F(CanvasControls, RulersDrawTheirMarksInMillimetres) {
    auto* vertical = new TRegla(form);
    vertical->SetParent(section);
    EXPECT_EQ(vertical->Tipus(), rVertical);
    EXPECT_EQ(vertical->Align(), alLeft);
    EXPECT_EQ(vertical->Color(), clWhite);
    // Resized after the ruler was attached, which also shows the ruler following its parent to
    // 200.
    section->SetBounds(10, 10, 300, 200);
    QApplication::processEvents();
    // Fatal, as the sample points below only make sense on a picture of 20 x 200.
    ASSERT_EQ((TRect{vertical->Left(), vertical->Top(), vertical->Width(), vertical->Height()}), (TRect{0, 0, 20, 200}));
    const QImage v = vertical->Handle()->grab().toImage();
    struct Pixel {
        int x, y;
        bool dark;
        const char* why;
    };
    // 4 pixels a millimetre; 200 pixels are 52.9 mm, less 10 mm: marks to 42 mm.
    const Pixel vpixels[] = {
        {17, 100, true, "border"},       {10, 0, true, "top border"},      {18, 100, false, "right of the border"},
        {6, 8, true, "2 mm mark"},       {7, 8, false, "2 mm mark's end"}, {9, 20, true, "5 mm mark"},
        {10, 20, false, "5 mm mark's end"}, {8, 20, false, "left of the 5 mm mark"}, {3, 12, false, "3 mm: none"},
        {5, 40, true, "1 cm line"},      {3, 168, true, "42 mm"},          {3, 176, false, "44 mm: past the length"},
        {3, 160, true, "4 cm line"},
    };
    for (const Pixel& p : vpixels) EXPECT_EQ(Dark(v, p.x, p.y), p.dark) << p.why;
    bool number = false;   // "1" right-aligned before the border, under the 1 cm line
    // The searched box starts below the line at 40 and stops before the border at 17, so a dark
    // pixel in it comes from the digit. One is enough, as the glyph's shape depends on the font.
    for (int x = 8; x < 17; ++x)
        for (int y = 41; y < 52; ++y) number = number || Dark(v, x, y);
    EXPECT_TRUE(number);

    auto* horizontal = new TRegla(form);
    horizontal->SetParent(form);
    horizontal->SetTipus(rHoritzontal);
    // Frees the ruler from its edge, so that the bounds given next are kept.
    horizontal->SetAlign(alNone);
    horizontal->SetBounds(0, 300, 300, 20);
    QApplication::processEvents();
    const QImage h = horizontal->Handle()->grab().toImage();
    // 96 pixels an inch: 1 cm at 38, 5 mm at 19, 2 mm at 8.
    const Pixel hpixels[] = {
        {0, 10, true, "left border"},   {100, 19, true, "bottom border"}, {100, 18, false, "above the border"},
        {38, 14, true, "1 cm line"},    {38, 15, false, "1 cm line's end"}, {19, 9, true, "5 mm mark"},
        {19, 10, false, "5 mm mark's end"}, {8, 4, true, "2 mm mark"},      {8, 5, false, "2 mm mark's end"},
        {4, 2, false, "1 mm: none"},    {11, 2, false, "3 mm: none"},      {76, 2, true, "2 cm line"},
    };
    for (const Pixel& p : hpixels) EXPECT_EQ(Dark(h, p.x, p.y), p.dark) << p.why;
    number = false;
    for (int x = 40; x < 50; ++x)
        for (int y = 4; y < 16; ++y) number = number || Dark(h, x, y);
    EXPECT_TRUE(number);
}

TEST_F(CanvasControls, RulerKindLockAndHeightLimit) {
    TRegla ruler(nullptr);
    ruler.Locked = true;
    ruler.SetTipus(rHoritzontal);
    // The locked ruler ignores the change without raising an error.
    EXPECT_EQ(ruler.Tipus(), rVertical) << "locked";
    EXPECT_TRUE(ruler.Locked);
    ruler.SetTipus(rVertical);   // the same kind unlocks
    EXPECT_FALSE(ruler.Locked);
    ruler.SetTipus(rHoritzontal);
    EXPECT_EQ(ruler.Tipus(), rHoritzontal);
    ruler.SetBounds(0, 0, 20, 500);
    // One pixel over the limit: the call is dropped and the earlier 500 stays, rather than being
    // cut to the limit. The limit itself is accepted below.
    ruler.SetBounds(0, 0, 20, MaxDesignPixels() + 1);
    EXPECT_EQ(ruler.Height(), 500) << "taller than the largest design is refused";
    ruler.SetBounds(0, 0, 20, MaxDesignPixels());
    EXPECT_EQ(ruler.Height(), MaxDesignPixels());
    ruler.Marks1()->Add("a");
    ruler.Marks2()->Add("b");
    EXPECT_EQ(ruler.Marks1()->Count() + ruler.Marks2()->Count(), 2);
}

}  // namespace
