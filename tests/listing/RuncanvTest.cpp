// Unit conversions of listings, as tables.
#include <gtest/gtest.h>

#include <string>

#include "listing/Runcanv.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Checks the conversions between twips, pixels, millimetres and centimetres against tables of
// worked values. The screen resolution is shared by the whole process, so this guard reads the old
// value before its constructor sets the new one and puts it back at the end of the scope. Tests
// whose results depend on the resolution hold a guard while they convert.
struct PpiGuard {
    int saved = ScreenPixelsPerInch();
    explicit PpiGuard(int ppi) { SetScreenPixelsPerInch(ppi); }
    ~PpiGuard() { SetScreenPixelsPerInch(saved); }
};

TEST(ListingUnits, TwipsToScreenVerticalWholeMillimetres) {
    PpiGuard ppi(96);
    struct Case { int twips; int pixels; };
    // y upward in twips, downward in pixels; 4 pixels a millimetre, halves away from the top.
    const Case cases[] = {{0, 0},       {-567, 40},  {-540, 40},  {-538, 36},   {-193, 12},  {-204, 16},
                          {-28, 0},     {-1440, 100}, {-14173, 1000}, {-56, 4}, {-86, 8}, {-85, 4}};
    // The twips are rounded to a whole millimetre before pixels are counted: -540 is 9.52 mm, so
    // 10 mm and 40 pixels, while -538 is 9.49 mm, so 9 mm and 36.
    for (auto& c : cases) EXPECT_EQ(TwipsToScreen({0, c.twips}).Y, c.pixels) << c.twips;
}

TEST(ListingUnits, ScreenToTwipsVertical) {
    PpiGuard ppi(96);
    struct Case { int pixels; int twips; };
    const Case cases[] = {{0, 0}, {1, 0}, {2, -57}, {41, -567}, {40, -567}, {50, -737}, {1000, -14173}, {4, -57}};
    // The way back rounds as well: 2 pixels are half a millimetre and become 1 mm, -57 twips,
    // while 41 pixels fall back to 10 mm.
    for (auto& c : cases) EXPECT_EQ(ScreenToTwips({0, c.pixels}).Y, c.twips) << c.pixels;
}

TEST(ListingUnits, HorizontalFollowsTheScreenResolution) {
    struct Case { int ppi; int twips; int pixels; };
    const Case cases[] = {{96, 1440, 96}, {96, 567, 38}, {96, 32500, 2167}, {120, 1440, 120},
                          {120, 567, 47}, {96, 15, 1},    {96, 7, 0},       {96, 8, 1}};
    for (auto& c : cases) {
        // Lives for one pass, so each case starts from the restored resolution.
        PpiGuard ppi(c.ppi);
        // A pixel is 15 twips at 96 and 12 at 120: 567 twips give 37.8, so 38, or 47.25, so 47.
        EXPECT_EQ(TwipsToScreen({c.twips, 0}).X, c.pixels) << c.ppi << " " << c.twips;
    }
    PpiGuard ppi(96);
    EXPECT_EQ(ScreenToTwips({37, 0}).X, 555);
    EXPECT_EQ(ScreenToTwips({2167, 0}).X, 32505);
    EXPECT_EQ(MaxDesignPixels(), 2167);
}

TEST(ListingUnits, MillimetreSnapOfScreenPositions) {
    struct Case { int twips; int snapped; };
    // Tenths of a millimetre first, then whole ones (27 twips: 0.5 mm, then 1 mm).
    // 37 pixels at 96 ppi is 555 twips, 9.79 mm: stored as 10 mm.
    const Case cases[] = {{555, 567}, {0, 0}, {567, 567}, {1440, 1417}, {850, 850}, {28, 57}, {27, 57}, {20, 0}};
    for (auto& c : cases) EXPECT_EQ(SnapTwipsToMillimetre(c.twips), c.snapped) << c.twips;
}

TEST(ListingUnits, MillimetresAndCentimetres) {
    struct Case { double mm; int twips; };
    const Case mm[] = {{0, 0}, {10, 567}, {25.4, 1440}, {520, 29480}, {1, 57}, {0.5, 28}};
    for (auto& c : mm) EXPECT_EQ(MillimetresToTwips(c.mm), c.twips) << c.mm;
    const Case cm[] = {{0, 0}, {1, 567}, {2.54, 1440}, {52, 29480}, {0.5, 283}};
    // The field named mm holds centimetres in this table.
    for (auto& c : cm) EXPECT_EQ(CentimetresToTwips(c.mm), c.twips) << c.mm;
    // 520 mm, or 52 cm, is still converted; anything beyond it, as here, is refused.
    EXPECT_THROW(MillimetresToTwips(520.5), Exception);
    EXPECT_THROW(CentimetresToTwips(52.01), Exception);
    try {
        MillimetresToTwips(600);
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Conversi\xF3n demasiado grande");   // Windows-1252
    }
    EXPECT_DOUBLE_EQ(TwipsToCentimetres(1440), 2.54);
    EXPECT_DOUBLE_EQ(TwipsToMillimetres(1440), 25.4);
}

// In the program's number format (decimal comma).
TEST(ListingUnits, MillimetreTexts) {
    struct Case { int twips; int decimals; const char* text; };
    const Case cases[] = {{1440, 0, "25"}, {1418, 0, "25"}, {1389, 0, "25"}, {1388, 0, "24"},
                          {0, 0, "0"},     {1440, 1, "25,4"}, {1440, 2, "25,4"}, {1418, 2, "25,01"},
                          {-567, 0, "-10"}, {850, 1, "15"},   {283, 1, "5"},     {2835, 0, "50"}};
    for (auto& c : cases) {
        // Zero decimals selects the whole-millimetre text, where 1389 twips (24.501 mm) give 25
        // and 1388 give 24. The edit text drops trailing zeros, so 1440 with two decimals is 25,4.
        std::string got = c.decimals == 0 ? TwipsToMillimetresText(c.twips) : TwipsToMillimetresEditText(c.twips, c.decimals);
        EXPECT_EQ(got, c.text) << c.twips << " " << c.decimals;
    }
}

TEST(ListingUnits, IntersectRects) {
    TRect r = IntersectRects(TRect{0, 0, 100, 50}, TRect{20, -10, 200, 40});
    // The larger of the near edges and the smaller of the far ones: vertically 0 to 40.
    EXPECT_EQ(r, (TRect{20, 0, 100, 40}));
}

}  // namespace
