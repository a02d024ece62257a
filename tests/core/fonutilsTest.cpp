// Character-printer fonts: pitch classes, the sorted list, and the choice by
// face and pitch with its fall-backs.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/fonutils.h"

namespace {

// Stands in for a driver: it hands back whatever fonts the test put in, and keeps the mapping mode
// in a plain field so a test can see what LoadPrinterFonts did to it.
class FakePrinter : public TFontPrinter {
public:
    // The list is tied to this value: the last test passes handle + 1 to pose as another printer.
    intptr_t handle = 7;
    int mode = 1;   // MM_TEXT
    int modeDuringEnumeration = 0;
    bool fail = false;
    std::vector<TPrinterFontInfo> fonts;
    intptr_t Handle() const override { return handle; }
    int MapMode() const override { return mode; }
    void SetMapMode(int m) override { mode = m; }
    std::vector<TPrinterFontInfo> EnumerateFonts() override {
        // Noted before the throw, so the mode in force is known even for a failing enumeration.
        modeDuringEnumeration = mode;
        if (fail) throw std::runtime_error("driver failed");
        return fonts;
    }
};

// Width comes before height here, but the struct takes height first. Both flags are true (device,
// raster), which is what the list requires. The default 240 twips gives 240 * 72 / 1440 = 12
// points.
TPrinterFontInfo Raster(const char* face, int widthTwips, int heightTwips = 240) {
    return TPrinterFontInfo{face, true, true, heightTwips, widthTwips};
}

// The printer dies on return, so the tests that use this work from the list alone.
TPrinterFontList Load(std::vector<TPrinterFontInfo> fonts) {
    FakePrinter printer;
    printer.fonts = std::move(fonts);
    TPrinterFontList list;
    LoadPrinterFonts(printer, list);
    return list;
}

}  // namespace

struct WidthCase { int width; TPasFont pitch; };
class PitchClass : public ::testing::TestWithParam<WidthCase> {};

TEST_P(PitchClass, FollowsTheWidthTable) {
    EXPECT_EQ(PitchClassOfWidth(GetParam().width), GetParam().pitch) << GetParam().width;
}

// Values sit on both sides of each boundary: 40-73 is cpi20, 74-87 cpi17, 88-99 cpi15, 100-125
// cpi12, 126-150 cpi10, 151-260 cpi6 and 261-400 cpi5. Anything outside, zero and negatives
// included, falls back to cpi10. A width of 120 twips means 1440 / 120 = 12 characters per inch.
INSTANTIATE_TEST_SUITE_P(
    PrinterFonts, PitchClass,
    ::testing::Values(WidthCase{39, cpi10}, WidthCase{40, cpi20}, WidthCase{73, cpi20}, WidthCase{74, cpi17},
                      WidthCase{85, cpi17}, WidthCase{87, cpi17}, WidthCase{88, cpi15}, WidthCase{99, cpi15},
                      WidthCase{100, cpi12}, WidthCase{125, cpi12}, WidthCase{126, cpi10}, WidthCase{144, cpi10},
                      WidthCase{150, cpi10}, WidthCase{151, cpi6}, WidthCase{260, cpi6}, WidthCase{261, cpi5},
                      WidthCase{400, cpi5}, WidthCase{401, cpi10}, WidthCase{0, cpi10}, WidthCase{-80, cpi10}));

struct BaseNameCase { const char* face; const char* base; };
class PrinterFontBase : public ::testing::TestWithParam<BaseNameCase> {};

TEST_P(PrinterFontBase, DropsTheTrailingPitch) {
    EXPECT_EQ(PrinterFontBaseName(GetParam().face), GetParam().base) << GetParam().face;
}

// The result is trimmed and in upper case, also for Latin-1 letters (F3 becomes D3). A number is
// dropped only together with its CPI, so "Roman 10" stays whole; the space before the number is
// optional, and a face that is nothing but a pitch gives an empty name.
INSTANTIATE_TEST_SUITE_P(
    PrinterFonts, PrinterFontBase,
    ::testing::Values(BaseNameCase{"COURIER 10CPI", "COURIER"}, BaseNameCase{"Roman 12CPI", "ROMAN"},
                      BaseNameCase{"  Sans Serif 17 cpi ", "SANS SERIF"}, BaseNameCase{"Draft", "DRAFT"},
                      BaseNameCase{"Roman 10", "ROMAN 10"}, BaseNameCase{"G\xF3tica 5cpi", "G\xD3TICA"},
                      BaseNameCase{"12CPI", ""}, BaseNameCase{"OCR-B10cpi", "OCR-B"}));

TEST(PrinterFonts, ListHoldsOnlyDeviceRasterFontsSortedByPitchThenName) {
    TPrinterFontList list = Load({Raster("Roman 10CPI", 144, 240), Raster("Draft 17cpi", 85, 200),
                                  TPrinterFontInfo{"Arial", false, false, 240, 110},    // TrueType
                                  TPrinterFontInfo{"Courier New", true, false, 240, 144},   // device, not raster
                                  TPrinterFontInfo{"Small Fonts", false, true, 240, 60},    // raster, not device
                                  Raster("Draft 10cpi", 144, 240), Raster("A very long printer face name of forty chars", 120)});
    // An assert, because the lines below index up to 3. Of the seven fonts, the three lacking a
    // flag are gone.
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].Font.Name, "Draft 17cpi");
    EXPECT_EQ(list[0].Pas, cpi17);
    EXPECT_EQ(list[0].Font.Size, 10);   // 200 twips * 72 / 1440
    // Its width of 120 makes it cpi12, which places it between cpi17 and cpi10: narrower pitches
    // come first.
    EXPECT_EQ(list[1].Font.Name, "A very long printer face name of");   // 32 characters
    EXPECT_EQ(list[2].Font.Name, "Draft 10cpi");
    EXPECT_EQ(list[3].Font.Name, "Roman 10CPI");
    EXPECT_EQ(list[3].Font.Size, 12);
}

TEST(PrinterFonts, EnumeratesInTwipsAndRestoresTheMappingAlsoOnFailure) {
    FakePrinter printer;
    printer.fonts = {Raster("Draft 10cpi", 144)};
    // Starts with a stale entry; a size of 1 after loading shows that the list is replaced, not
    // appended to.
    TPrinterFontList list = {TFontImpresora{}};
    LoadPrinterFonts(printer, list);
    EXPECT_EQ(printer.modeDuringEnumeration, MM_TWIPS);
    EXPECT_EQ(printer.mode, 1);
    EXPECT_EQ(list.size(), 1u);
    printer.fail = true;
    // The list still holds the font of the first load here. It must end up empty, so a failed load
    // never leaves old fonts to choose from.
    EXPECT_THROW(LoadPrinterFonts(printer, list), std::runtime_error);
    EXPECT_EQ(printer.mode, 1);
    EXPECT_TRUE(list.empty());
}

struct PickCase {
    const char* name;
    std::vector<TPrinterFontInfo> fonts;
    const char* face;
    TPasFont pitch;
    const char* chosen;   // the font's name afterwards ("Arial": left alone)
    int size;
};
class PrinterFontPick : public ::testing::TestWithParam<PickCase> {};

TEST_P(PrinterFontPick, ChoosesByFaceAndPitch) {
    const PickCase& c = GetParam();
    // Loading sorts the fonts, so the choice sees them in list order, not in the order written in
    // the case.
    TPrinterFontList list = Load(c.fonts);
    TFont font;
    // A face and size that no case offers, so an untouched font can be told from a chosen one.
    font.Name = "Arial";
    font.Size = 9;
    PickPrinterFont(font, list, c.pitch, c.face);
    EXPECT_EQ(font.Name, c.chosen);
    EXPECT_EQ(font.Size, c.size);
}

// An exact pitch in the wanted face wins, then an exact pitch in another face, then a narrower
// font of the wanted face; a wider one is never taken. For cpi15, the list order is Draft A (60
// twips, cpi20), then Draft B (85, cpi17), and the later one, nearer to cpi15, is chosen with 160
// * 72 / 1440 = 8 points.
INSTANTIATE_TEST_SUITE_P(
    PrinterFonts, PrinterFontPick,
    ::testing::Values(
        PickCase{"DraftExact", {Raster("Draft 10cpi", 144), Raster("Draft 17cpi", 85, 160)}, "", cpi17, "Draft 17cpi", 8},
        PickCase{"DraftNarrowerWhenNoneOfThePitch", {Raster("Draft 10cpi", 144), Raster("Draft 17cpi", 85, 160)}, "",
                 cpi12, "Draft 17cpi", 8},
        PickCase{"FaceExact", {Raster("Roman 10CPI", 144), Raster("Roman 12CPI", 120, 200), Raster("Draft 12cpi", 120)},
                 "ROMAN", cpi12, "Roman 12CPI", 10},
        PickCase{"FaceInAnyCase", {Raster("Roman 10CPI", 144), Raster("Roman 12CPI", 120, 200)}, "roman", cpi10,
                 "Roman 10CPI", 12},
        PickCase{"OtherFaceOfExactPitchBeatsNarrowerCandidate",
                 {Raster("Roman 17CPI", 85, 160), Raster("Sans 12CPI", 120, 200)}, "ROMAN", cpi12, "Sans 12CPI", 10},
        PickCase{"NoCandidateTakesFirstOfThePitch", {Raster("Sans 10CPI", 144, 280), Raster("Gothic 10CPI", 144, 300)},
                 "ROMAN", cpi10, "Gothic 10CPI", 15},
        PickCase{"NothingFitsLeavesFont", {Raster("Roman 10CPI", 144)}, "ROMAN", cpi17, "Arial", 9},
        PickCase{"WiderOnlyLeavesFont", {Raster("Draft 5cpi", 288)}, "", cpi10, "Arial", 9},
        PickCase{"EmptyListLeavesFont", {}, "", cpi10, "Arial", 9},
        PickCase{"LaterOfTwoInexactCandidates", {Raster("Draft B 17cpi", 85, 160), Raster("Draft A 20cpi", 60, 120)},
                 "", cpi15, "Draft B 17cpi", 8}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PrinterFonts, ListOfAnotherPrinterLeavesTheFont) {
    FakePrinter printer;
    printer.fonts = {Raster("Draft 10cpi", 144)};
    TPrinterFontList list;
    LoadPrinterFonts(printer, list);
    TFont font;
    font.Name = "Arial";
    // The handle differs from the one the list was loaded from, so the list does not apply; the
    // same call with the right handle then changes the font.
    ChoosePrinterFont(printer, list, printer.handle + 1, "", cpi10, font);
    EXPECT_EQ(font.Name, "Arial");
    ChoosePrinterFont(printer, list, printer.handle, "", cpi10, font);
    EXPECT_EQ(font.Name, "Draft 10cpi");
}
