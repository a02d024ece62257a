// A paragraph's borders and shading read from its RTF words and written back.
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

}  // namespace
