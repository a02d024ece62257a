// A paragraph's borders and shading read from its RTF words and written back;
// a table's cell borders likewise; colours through the document's colour table.
#include "richtext/ZQ7WPBorder.h"

#include <gtest/gtest.h>

namespace {

struct ReadCase {
    const char* name;
    const char* words;
    int sides;
    bool box, dotted, dbl;
    int width, space, colourTop, shading, percent;
};

class BorderRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(BorderRead, WordsGiveTheValues) {
    const ReadCase& c = GetParam();
    const TWPBorders b = ReadParagraphBorders(c.words);
    EXPECT_EQ(b.Sides, c.sides);
    EXPECT_EQ(b.Box, c.box);
    EXPECT_EQ(b.Dotted, c.dotted);
    EXPECT_EQ(b.Double, c.dbl);
    EXPECT_EQ(b.Width, c.width);
    EXPECT_EQ(b.Space, c.space);
    EXPECT_EQ(b.Colour[1], c.colourTop);
    EXPECT_EQ(b.Shading, c.shading);
    EXPECT_EQ(b.ShadingPercent, c.percent);
}

INSTANTIATE_TEST_SUITE_P(
    Borders, BorderRead,
    ::testing::Values(ReadCase{"None", "\\pard\\qc", 0, false, false, false, 0, 0, -1, 0, 0},
                      ReadCase{"TopAndBottom", "\\pard\\brdrt\\brdrs\\brdrw15\\brsp40\\brdrcf2\\brdrb\\brdrs\\brdrw15\\brsp40",
                               10, false, false, false, 15, 40, 2, 0, 0},
                      // Sides of different widths: no one width.
                      ReadCase{"MixedWidths", "\\pard\\brdrl\\brdrs\\brdrw15\\brdrr\\brdrs\\brdrw30", 5, false, false, false,
                               0, 0, -1, 0, 0},
                      ReadCase{"DottedBox", "\\pard\\box\\brdrdot\\brdrw20\\brdrcf6", 0, true, true, false, 20, 0, 6, 0, 0},
                      ReadCase{"DoubleAndShading", "\\pard\\brdrl\\brdrdb\\brdrw10\\cbpat3\\shading2500", 1, false, false,
                               true, 10, 0, -1, 3, 25}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BorderWrite, ValuesComeBackThroughTheWords) {
    TWPBorders b;
    b.Sides = 2 | 8;
    b.Double = true;
    b.Width = 30;
    b.Space = 60;
    b.Colour[1] = b.Colour[3] = 4;
    b.Shading = 7;
    b.ShadingPercent = 50;
    const std::string w = WithParagraphBorders("\\pard\\qj\\brdrl\\brdrs\\brdrw15\\cbpat2", b);
    EXPECT_NE(w.find("\\qj"), std::string::npos) << w;
    EXPECT_EQ(w.find("\\brdrl"), std::string::npos) << w;
    EXPECT_EQ(w.find("\\cbpat2"), std::string::npos) << w;
    TWPBorders back = ReadParagraphBorders(w);
    back.Colour[0] = back.Colour[2] = -1;   // sides without a border have no colour
    b.Colour[0] = b.Colour[2] = -1;
    EXPECT_EQ(back, b) << w;
    // No sides and no shading: the paragraph keeps only its other words.
    EXPECT_EQ(WithParagraphBorders(w, TWPBorders{0, false, false, false, -1, -1, {-1, -1, -1, -1}, 0, 0}), "\\pard\\qj ");
}

// Cells read as one set of values: sides every cell has, a colour per side,
// undefined where the cells differ.
struct CellCase {
    const char* name;
    const char* rows;
    int sides, width, space, colourTop, colourBottom, shading;
};

class CellRead : public ::testing::TestWithParam<CellCase> {};

TEST_P(CellRead, CellWordsGiveTheValues) {
    const CellCase& c = GetParam();
    const TWPBorders b = ReadCellBorders(c.rows);
    EXPECT_EQ(b.Sides, c.sides);
    EXPECT_EQ(b.Width, c.width);
    EXPECT_EQ(b.Space, c.space);
    EXPECT_EQ(b.Colour[1], c.colourTop);
    EXPECT_EQ(b.Colour[3], c.colourBottom);
    EXPECT_EQ(b.Shading, c.shading);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, CellRead,
    ::testing::Values(
        CellCase{"NoBorders", "\\trowd\\trgaph70\\cellx3000\\cellx6000\r\n\\pard\\intbl A\\cell B\\cell\\row", 0, 0, 0, -1, -1, 0},
        CellCase{"SidesAndColours",
                 "\\trowd\\clbrdrt\\brdrs\\brdrw15\\brdrcf2\\clbrdrb\\brdrs\\brdrw15\\brdrcf3\\clpadl40\\clpadfl3"
                 "\\clpadt40\\clpadft3\\clpadr40\\clpadfr3\\clpadb40\\clpadfb3\\cellx3000"
                 "\\clbrdrt\\brdrs\\brdrw15\\brdrcf2\\clbrdrb\\brdrs\\brdrw15\\brdrcf3\\clpadl40\\clpadfl3"
                 "\\clpadt40\\clpadft3\\clpadr40\\clpadfr3\\clpadb40\\clpadfb3\\cellx6000 \\pard\\intbl A\\cell B\\cell\\row",
                 10, 15, 40, 2, 3, 0},
        // The second cell has no top border and another spacing: the top is
        // not every cell's; the spacing is undefined; the shading differs.
        CellCase{"MixedCells",
                 "\\trowd\\clbrdrt\\brdrs\\brdrw15\\clbrdrl\\brdrs\\brdrw15\\clpadl20\\clpadfl3\\clcbpat4\\cellx3000"
                 "\\clbrdrl\\brdrs\\brdrw15\\clpadl60\\clpadfl3\\cellx6000\\pard\\intbl A\\cell B\\cell\\row",
                 1, 15, -1, -1, -1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// New borders on every cell of every row; the text, the row's own words
// and the undefined spacing stay; read back the same.
TEST(CellWrite, EveryCellTakesTheBordersAndKeepsItsText) {
    const std::string rows =
        "\\trowd\\trgaph70\\trbrdrt\\brdrs\\brdrw10\\clpadl20\\clpadfl3\\clbrdrl\\brdrdot\\brdrw5\\cellx3000"
        "\\clpadl60\\clpadfl3\\cellx6000\r\n\\pard\\intbl Art\\'edculo\\cell Importe\\cell\\row\r\n"
        "\\trowd\\trgaph70\\cellx3000\\cellx6000\r\n\\pard\\intbl Tornillos\\cell 12,50\\cell\\row\r\n";
    TWPBorders b;
    b.Sides = 15;
    b.Double = true;
    b.Width = 30;
    b.Space = -1;
    b.Colour[0] = 1;
    b.Colour[1] = 6;
    b.Colour[2] = 1;
    b.Colour[3] = 2;
    b.Shading = 5;
    b.ShadingPercent = 20;
    const std::string out = WithCellBorders(rows, b);
    EXPECT_NE(out.find("\\pard\\intbl Art\\'edculo\\cell Importe\\cell\\row"), std::string::npos) << out;
    EXPECT_NE(out.find("\\pard\\intbl Tornillos\\cell 12,50\\cell\\row"), std::string::npos) << out;
    EXPECT_NE(out.find("\\trbrdrt\\brdrs\\brdrw10"), std::string::npos) << "the row's own border: " << out;
    EXPECT_EQ(out.find("brdrdot"), std::string::npos) << out;
    EXPECT_NE(out.find("\\clpadl20"), std::string::npos) << out;
    EXPECT_NE(out.find("\\clpadl60"), std::string::npos) << out;
    const TWPBorders back = ReadCellBorders(out);
    EXPECT_EQ(back.Sides, 15);
    EXPECT_TRUE(back.Double);
    EXPECT_EQ(back.Width, 30);
    EXPECT_EQ(back.Space, -1);
    EXPECT_EQ(back.Colour[0], 1);
    EXPECT_EQ(back.Colour[1], 6);
    EXPECT_EQ(back.Colour[2], 1);
    EXPECT_EQ(back.Colour[3], 2);
    EXPECT_EQ(back.Shading, 5);
    EXPECT_EQ(back.ShadingPercent, 20);
    // A defined spacing sets the four paddings of every cell.
    b.Space = 80;
    EXPECT_EQ(ReadCellBorders(WithCellBorders(out, b)).Space, 80);
}

TEST(CellWrite, NewTableHasItsRowsColumnsAndBorders) {
    const std::string t = NewRtfTable(3, 4, 9000);
    size_t rows = 0, cells = 0;
    for (size_t at = t.find("\\row"); at != std::string::npos; at = t.find("\\row", at + 1)) ++rows;
    for (size_t at = t.find("\\cell\\"); at != std::string::npos; at = t.find("\\cell\\", at + 1)) ++cells;
    EXPECT_EQ(rows, 3u);
    EXPECT_EQ(cells, 12u);
    EXPECT_NE(t.find("\\cellx2250"), std::string::npos);
    EXPECT_NE(t.find("\\cellx9000"), std::string::npos);
    EXPECT_EQ(ReadCellBorders(t).Sides, 15);
}

// Colour indexes of the document: read, found, added, and a table made when missing.
TEST(ColourTable, IndexesOfTheDocumentsColours) {
    std::string p = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;}\\margl100 ";
    EXPECT_EQ(RtfColourOf(p, 0), -1);
    EXPECT_EQ(RtfColourOf(p, 2), 0x0000FF);
    EXPECT_EQ(RtfColourOf(p, 3), -1);
    EXPECT_EQ(RtfColourIndex(p, 0x0000FF), 2);
    EXPECT_EQ(RtfColourIndex(p, 0xFF0000), 3);
    EXPECT_EQ(RtfColourOf(p, 3), 0xFF0000);
    EXPECT_EQ(RtfColourIndex(p, 0xFF0000), 3);
    std::string bare = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\margl100 ";
    EXPECT_EQ(RtfColourIndex(bare, 0x00FF00), 1);
    EXPECT_EQ(bare, "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green255\\blue0;}\\margl100 ");
}

}  // namespace
