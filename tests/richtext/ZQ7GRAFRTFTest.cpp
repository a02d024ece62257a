// A chart's page: the margins cut to whole millimetres and back to twips, the
// A4 page they make, the export filter and the names the export writes.
#include <gtest/gtest.h>

#include <string>

#include "richtext/ZQ7GRAFRTF.h"

namespace {

// Checks how a chart's margins become a page and how an export gets its file name.
// ChartMarginTwips is tried alone on single margins; ChartPageLayout must then give the same cuts
// for a TChartRecord, and ChartTextWidth takes the side margins from the paper width. The export
// tests tie the order of the filter to the extension index.
struct MarginCase {
    int twips, expected;
};

class ChartMargins : public ::testing::TestWithParam<MarginCase> {};

// twips -> mm (4 decimals) -> whole mm -> (mm * 14400 + 128) / 254, by hand:
// 397 -> 7.0026 -> 7 -> 100928 / 254 = 397; 850 -> 14.9931 -> 14 -> 794.
TEST_P(ChartMargins, CutToWholeMillimetres) { EXPECT_EQ(ChartMarginTwips(GetParam().twips), GetParam().expected); }

// 56 twips are 0.99 mm and drop to 0, while 57 are 1.005 mm and stay 57. The + 128 is not mirrored
// for negatives: -567 gives -143872 / 254, cut to -566.
INSTANTIATE_TEST_SUITE_P(Chart, ChartMargins,
                         ::testing::Values(MarginCase{0, 0}, MarginCase{56, 0}, MarginCase{57, 57},
                                           MarginCase{397, 397}, MarginCase{567, 567}, MarginCase{850, 794},
                                           MarginCase{1440, 1417}, MarginCase{2000, 1984},
                                           MarginCase{-567, -566}, MarginCase{-850, -793}));

TEST(ChartPage, A4WithTopAndBottomNegatedFirst) {
    TChartRecord r;
    r.LeftMargin = 850;
    r.RightMargin = 397;
    // The sign is turned before the cut: 567 stays 567, while cutting -567 first would leave 566.
    r.TopMargin = -567;
    r.BottomMargin = -1440;
    const TWPPageLayout p = ChartPageLayout(r);
    EXPECT_EQ(p.PaperWidth, 11905);
    EXPECT_EQ(p.PaperHeight, 16837);
    EXPECT_EQ(p.Left, 794);
    EXPECT_EQ(p.Right, 397);
    EXPECT_EQ(p.Top, 567);
    EXPECT_EQ(p.Bottom, 1417);
    EXPECT_EQ(ChartTextWidth(p), 11905 - 794 - 397);
    EXPECT_TRUE(p.AllPages.Empty());
    EXPECT_FALSE(p.TitlePage);
}

TEST(ChartExport, FilterInBothLanguagesAndTheExtensionsItWrites) {
    EXPECT_EQ(ChartExportFilter(false),
              "Documento RTF (*.rtf)|*.RTF|Mapa de Bits (*.bmp)|*.BMP|Enhanced Metafiles (*.emf)|*.EMF|"
              "Documento PDF (*.pdf)|*.PDF");
    EXPECT_EQ(ChartExportFilter(true),
              "Document RTF (*.rtf)|*.RTF|Mapa de Bits (*.bmp)|*.BMP|Enhanced Metafiles (*.emf)|*.EMF|"
              "Document PDF (*.pdf)|*.PDF");
    // Indexes count from 1 in the order of the filter's pairs; 0 and 5 lie outside and give an
    // empty extension.
    const struct {
        int index;
        const char* ext;
    } cases[] = {{1, ".RTF"}, {2, ".BMP"}, {3, ".EMF"}, {4, ".PDF"}, {0, ""}, {5, ""}};
    for (const auto& c : cases) EXPECT_EQ(ChartExportExtension(c.index), c.ext) << c.index;
}

TEST(ChartExport, TheChosenNameTakesTheFormatsExtension) {
    // Only the file name's last extension is replaced; the dot in the folder KORVO.V2 does not
    // count.
    const struct {
        const char *name, *ext, *expected;
    } cases[] = {
        {"C:\\KORVO\\GRAFICO.pdf", ".EMF", "C:\\KORVO\\GRAFICO.EMF"},
        {"C:\\KORVO\\GRAFICO", ".BMP", "C:\\KORVO\\GRAFICO.BMP"},
        {"C:\\KORVO.V2\\GRAFICO", ".RTF", "C:\\KORVO.V2\\GRAFICO.RTF"},
        {"/tmp/a.b/ventas.tar.gz", ".PDF", "/tmp/a.b/ventas.tar.PDF"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReplaceExtension(c.name, c.ext), c.expected) << c.name;
    EXPECT_EQ(ChartPrintTitle("KIRVOS", "Ventas"), "KIRVOS - Ventas");
}

}  // namespace
