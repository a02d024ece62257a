// The calendar's shared drawing routines: a bitmap with a transparent colour,
// stretched or at its own size, and greyed text placed by its format.
#include "controls/ZQ7CALE4.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>

#include "platform/ui/windows/Forms.h"

namespace {

// A 4 x 4 picture: a blue cross on a magenta background.
TBitmap Cross() {
    // Column 1 and row 1 are blue and meet at (1, 1), so 7 of the 16 pixels are blue and the 9
    // others keep the magenta.
    TBitmap b(4, 4);
    b.Image().fill(QColor(0xFF, 0x00, 0xFF));
    for (int i = 0; i < 4; ++i) {
        b.Image().setPixelColor(i, 1, QColor(0, 0, 0xFF));
        b.Image().setPixelColor(1, i, QColor(0, 0, 0xFF));
    }
    return b;
}

// The position x, y is on the 20 x 20 canvas, not in the bitmap, whose corner is drawn at (10,
// 10).
struct BitmapCase {
    const char* what;
    int stretch, x, y;
    QColor expected;
};

TEST(SharedDrawing, TransparentBitmapKeepsTheCanvasUnderItsKeyColour) {
    const QColor blue(0, 0, 0xFF), grey(0x80, 0x80, 0x80), magenta(0xFF, 0, 0xFF);
    // Stretching 4 x 4 over 8 x 8 doubles each pixel: canvas (17, 12) is offset (7, 2), which
    // halves to bitmap (3, 1) on the blue row, while (16, 16) halves to (3, 3), a key pixel. At
    // its own size the bitmap ends at column 13, so column 14 must stay grey.
    const BitmapCase cases[] = {
        {"own size: the cross at the corner", 0, 11, 10, blue},
        {"own size: key colour shows the canvas", 0, 10, 10, grey},
        {"own size: nothing beyond its width", 0, 14, 11, grey},
        {"stretched: the cross doubled", 1, 12, 12, blue},
        {"stretched: key colour shows the canvas", 1, 16, 16, grey},
        {"stretched: a cross pixel at the far end", 1, 17, 12, blue},
    };
    for (const BitmapCase& c : cases) {
        QImage img(20, 20, QImage::Format_RGB32);
        img.fill(grey);
        {
            // The inner block ends the canvas's life before the image is read.
            TCanvas canvas(&img);
            // The key 0xFF00FF has equal red and blue bytes, so it means magenta in either byte
            // order.
            DrawTransparentBitmap(canvas, Cross(), TRect{10, 10, 18, 18}, c.stretch, static_cast<TColor>(0xFF00FF));
        }
        EXPECT_EQ(img.pixelColor(c.x, c.y), c.expected) << c.what;
        EXPECT_NE(img.pixelColor(c.x, c.y), magenta) << c.what;
    }
}

// The first and last columns where anything was drawn on Back.
std::pair<int, int> InkColumns(const QImage& img, QColor back) {
    // With no ink these start values come back unchanged, first above last, which the caller takes
    // as nothing drawn.
    int first = img.width(), last = -1;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixelColor(x, y) != back) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

TEST(SharedDrawing, DisabledTextIsSilverOnAnUntouchedBackgroundPlacedByItsFormat) {
    Application->Initialize();
    const QColor silver(0xC0, 0xC0, 0xC0), back(0x20, 0x40, 0x60);
    struct Case {
        unsigned format;
        // A length of -1 draws the whole text, 2 only its first two characters.
        int length;
        const char* what;
    };
    int widths[2] = {0, 0};
    std::pair<int, int> spans[3];
    const Case cases[] = {{dtLeft | dtSingleLine, -1, "left"},
                          {dtCenter | dtSingleLine, -1, "centred"},
                          {dtRight | dtSingleLine, 2, "right, two characters"}};
    for (int i = 0; i < 3; ++i) {
        QImage img(120, 24, QImage::Format_RGB32);
        img.fill(back);
        {
            TCanvas canvas(&img);
            // Black is set so that a routine drawing in the font's own colour would be caught
            // below.
            canvas.Font.Color = clBlack;
            DrawDisabledText(canvas, "MMMM", cases[i].length, cases[i].format, TRect{0, 0, 120, 24});
        }
        spans[i] = InkColumns(img, back);
        ASSERT_LE(spans[i].first, spans[i].second) << cases[i].what << ": nothing drawn";
        bool black = false, silvered = false;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 120; ++x) {
                black = black || img.pixelColor(x, y) == QColor(Qt::black);
                silvered = silvered || img.pixelColor(x, y) == silver;
            }
        EXPECT_TRUE(silvered) << cases[i].what << ": the ink is silver";
        EXPECT_FALSE(black) << cases[i].what << ": the font colour is not used";
        EXPECT_EQ(img.pixelColor(119, 0), back) << cases[i].what << ": the background stays";
    }
    // The second width comes from spans[2], the two-character case, not from the centred one.
    widths[0] = spans[0].second - spans[0].first;
    widths[1] = spans[2].second - spans[2].first;
    EXPECT_LT(spans[0].first, 4) << "left";
    EXPECT_NEAR((spans[1].first + spans[1].second) / 2, 60, 3) << "centred";
    EXPECT_GT(spans[2].second, 114) << "right";
    // Two of four equal letters take about half the width; the limit of two thirds leaves room for
    // the space around the glyphs. If four span 40 columns, two must span less than 26.
    EXPECT_LT(widths[1], widths[0] * 2 / 3) << "two characters of four";
}

}  // namespace
