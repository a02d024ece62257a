// A document's page: the paper codes it gives the printer configuration, the
// runs of a print over a chosen range, and the headers of the first and the
// other pages as the RTF text declares them.
#include "richtext/ZQ7WPPage.h"

#include <gtest/gtest.h>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"

namespace {

struct PaperCase {
    const char* name;
    int width, height;   // twips
    bool landscape;
    int code;            // expected; 42 stands for "left as it was"
    int lengthTenths, widthTenths, orientation;
};

class PaperCodes : public ::testing::TestWithParam<PaperCase> {};

// Page sizes come in as twips and go out in tenths of a millimetre, rounded to the nearest: 11905
// * 254 / 1440 = 2099.9 gives 2100, just as 11906 does.
TEST_P(PaperCodes, PageGoesIntoThePrinterConfiguration) {
    const PaperCase& c = GetParam();
    TWPPageLayout page;
    page.PaperWidth = c.width;
    page.PaperHeight = c.height;
    page.Landscape = c.landscape;
    TZQ1ConfiguracioImpressora cfg;
    cfg.PaperSize = 42;
    CopyRtfPageToPrinterConfig(page, cfg);
    EXPECT_EQ(cfg.PaperSize, c.code);
    EXPECT_EQ(cfg.PaperLength, c.lengthTenths);
    EXPECT_EQ(cfg.PaperWidth, c.widthTenths);
    EXPECT_EQ(cfg.Orientation, c.orientation);
}

// A4 is recognised with some slack, as 216 by 297 mm still gets 9, and also when the sheet lies on
// its side. The sides are not swapped for landscape: 16838 wide stays a width of 2970, and the
// orientation becomes 2. Letter and Legal leave the code alone but still set both measures; the
// size that matches none of these gets 256.
INSTANTIATE_TEST_SUITE_P(
    Page, PaperCodes,
    ::testing::Values(PaperCase{"A4", 11906, 16838, false, 9, 2970, 2100, 1},
                      PaperCase{"Custom210x297", 11905, 16837, false, 9, 2970, 2100, 1},
                      PaperCase{"Custom216x297", 12246, 16838, false, 9, 2970, 2160, 1},
                      PaperCase{"A4Landscape", 16838, 11906, true, 9, 2100, 2970, 2},
                      PaperCase{"LetterKeepsTheCode", 12240, 15840, false, 42, 2794, 2159, 1},
                      PaperCase{"LegalKeepsTheCode", 12240, 20160, false, 42, 3556, 2159, 1},
                      PaperCase{"OtherSizeIsUserDefined", 8504, 11339, false, 256, 2000, 1500, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaperCodes, APageBeyondSixteenBitsRaisesAfterTheCode) {
    TWPPageLayout page;
    page.PaperWidth = 11906;
    page.PaperHeight = 400000;   // 7055.6 mm
    TZQ1ConfiguracioImpressora cfg;
    cfg.PaperSize = 9;
    cfg.PaperLength = 1234;
    // 400000 * 254 / 1440 is about 70556 tenths, more than sixteen bits hold. The code is stored
    // before the length is converted, so whoever catches the error finds the new code 256 beside
    // the old length 1234.
    EXPECT_THROW(CopyRtfPageToPrinterConfig(page, cfg), ERangeError);
    EXPECT_EQ(cfg.PaperSize, 256);
    EXPECT_EQ(cfg.PaperLength, 1234);
}

struct RangeCase {
    const char* name;
    bool chosen;
    int from, to, copies;
    bool collate;
    std::vector<TRtfPrintPass> passes;
    int first, last;
};

class PrintRanges : public ::testing::TestWithParam<RangeCase> {};

TEST_P(PrintRanges, PassesAndWhatIsReported) {
    const RangeCase& c = GetParam();
    TRtfPrintResult r;
    r.LastPage = 7;   // the page count the caller starts from
    EXPECT_EQ(RtfPrintPasses(c.chosen, c.from, c.to, c.copies, c.collate, r), c.passes);
    EXPECT_TRUE(r.Printed);
    EXPECT_EQ(r.FirstPage, c.first);
    EXPECT_EQ(r.LastPage, c.last);
}

// Collated copies become repeated passes, two copies of pages 2 to 3 giving {2, 3} twice;
// uncollated ones make a single pass and leave the repeating to the printer. Without a chosen
// range a pass runs from 1 to RtfAllPages, and the last page reported stays the 7 set beforehand.
INSTANTIATE_TEST_SUITE_P(
    Page, PrintRanges,
    ::testing::Values(RangeCase{"PagesTwoToThreeTwoCollatedCopies", true, 2, 3, 2, true, {{2, 3}, {2, 3}}, 2, 3},
                      RangeCase{"UncollatedCopiesAreThePrinters", true, 2, 3, 2, false, {{2, 3}}, 2, 3},
                      RangeCase{"AllPagesOnce", false, 0, 0, 1, false, {{1, RtfAllPages}}, 1, 7},
                      RangeCase{"AllPagesThreeCollated", false, 0, 0, 3, true,
                                {{1, RtfAllPages}, {1, RtfAllPages}, {1, RtfAllPages}}, 1, 7},
                      RangeCase{"OnePage", true, 5, 5, 1, true, {{5, 5}}, 5, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageLayout, HeadersOfTheFirstAndTheOtherPages) {
    TRtfDocument doc;
    ASSERT_TRUE(doc.Parse("{\\rtf1\\ansi\\paperw12240\\paperh15840\\margl1000\\margt2000\\landscape\\titlepg"
                          "{\\header MEMBRETE\\par}"
                          "{\\headerf {\\pict\\pngblip\\picw10\\pich4\\picwgoal3000\\pichgoal1200 89504e47}\\par}"
                          "Cuerpo\\par}"));
    const TWPPageLayout p = DocumentPageLayout(doc);
    EXPECT_EQ(p.PaperWidth, 12240);
    EXPECT_EQ(p.Left, 1000);
    EXPECT_EQ(p.Top, 2000);
    EXPECT_TRUE(p.Landscape);
    EXPECT_TRUE(p.TitlePage);
    EXPECT_EQ(p.Header, "MEMBRETE");
    EXPECT_EQ(p.AllPages.Text, "MEMBRETE");
    ASSERT_EQ(p.FirstPage.Pictures.size(), 1u);
    EXPECT_EQ(p.FirstPage.Pictures[0].Format, "png");
    // The hex digits of the picture become the four bytes 89 50 4e 47. In the literal the escape
    // ends after 89 because P is no hex digit.
    EXPECT_EQ(p.FirstPage.Pictures[0].Bytes, "\x89PNG");
    // The size is taken from the goal words, not from \picw10 and \pich4.
    EXPECT_EQ(p.FirstPage.Pictures[0].Width, 3000);
    EXPECT_EQ(p.FirstPage.Pictures[0].Height, 1200);
    // Addresses are compared because HeaderOf returns a reference into the layout itself, which is
    // valid only while p lives.
    EXPECT_EQ(&p.HeaderOf(1), &p.FirstPage);
    EXPECT_EQ(&p.HeaderOf(2), &p.AllPages);
}

}  // namespace
