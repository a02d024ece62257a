// Numbers of stored formats read and written with a point under a Spanish
// desktop's locale, whose decimal comma the C library would use.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <locale.h>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/rtl/NumberText.h"

namespace {

class SpanishLocale : public ::testing::Test {
protected:
    void SetUp() override {
        saved = std::setlocale(LC_ALL, nullptr);
        ASSERT_NE(std::setlocale(LC_ALL, "es_ES.UTF-8"), nullptr) << "locale es_ES.UTF-8 missing: scripts/setup.sh installs it";
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        ASSERT_STREQ(probe, "1,5") << "the locale's decimal comma is what these tests stand against";
    }
    void TearDown() override { std::setlocale(LC_ALL, saved.c_str()); }
    std::string saved;
};

struct ReadCase { const char* text; double value; size_t used; };

TEST_F(SpanishLocale, ReadsTheLeadingNumberAsTheCLocaleDoes) {
    const ReadCase cases[] = {
        {"  12.50", 12.5, 7},  {"+3", 3, 2},           {"-0.5e2x", -50, 6},   {"abc", 0, 0},
        {"", 0, 0},            {"12,5", 12, 2},        {".5", 0.5, 2},        {"5.", 5, 2},
        {"0x10", 0, 1},        {"+-1", 0, 0},          {"-", 0, 0},           {"1e", 1, 1},
        {"1e400", HUGE_VAL, 5}, {"-1e400", -HUGE_VAL, 6}, {"1e-400", 0, 6},   {" \t-7", -7, 4},
    };
    for (const ReadCase& c : cases) {
        const std::string text = c.text;
        double v = -1;
        const char* end = ReadNumberPrefix(text.data(), text.data() + text.size(), v);
        EXPECT_EQ(v, c.value) << '"' << c.text << '"';
        EXPECT_EQ(size_t(end - text.data()), c.used) << '"' << c.text << '"';
    }
    long double l = 0;
    const std::string t = "1234.5678";
    EXPECT_EQ(ReadNumberPrefix(t.data(), t.data() + t.size(), l), t.data() + t.size());
    EXPECT_NEAR(double(l), 1234.5678, 1e-12);
    EXPECT_EQ(LeadingNumber("999.99 pts"), 999.99);
}

// Field-shaped decimals (right-aligned, up to 20 digits, up to 24 decimals,
// signs, leading zeros, an exponent now and then) read to the very double the
// C library's own reader gives in the C locale, and stop where it stops.
TEST_F(SpanishLocale, DecimalsOfEveryShapeReadAsTheCLibraryReadsThem) {
    locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    ASSERT_NE(c, locale_t(nullptr));
    uint64_t x = 88172645463325252ull;
    auto next = [&x] { x ^= x << 13; x ^= x >> 7; x ^= x << 17; return x; };
    for (int i = 0; i < 200000; ++i) {
        std::string text(next() % 4, ' ');
        if (next() % 3 == 0) text += "-";
        const int whole = int(next() % 21), decimals = int(next() % 25);
        for (int k = 0; k < whole; ++k) text += char('0' + next() % 10);
        if (decimals > 0 || next() % 5 == 0) text += '.';
        for (int k = 0; k < decimals; ++k) text += char('0' + (next() % 4 == 0 ? 0 : next() % 10));
        if (next() % 20 == 0) text += "e" + std::to_string(int(next() % 40) - 20);
        if (next() % 4 == 0) text += " x";
        char* cEnd = nullptr;
        const double want = strtod_l(text.c_str(), &cEnd, c);
        double got = -1;
        const char* end = ReadNumberPrefix(text.data(), text.data() + text.size(), got);
        const size_t used = size_t(end - text.data()), cUsed = size_t(cEnd - text.c_str());
        ASSERT_EQ(std::signbit(got), std::signbit(want)) << '"' << text << '"';
        ASSERT_EQ(got, want) << '"' << text << '"';
        // strtod takes a lone point as no number; so does the reader
        ASSERT_EQ(used, cUsed) << '"' << text << '"';
    }
    freelocale(c);
}

TEST_F(SpanishLocale, AWholeTextIsANumberOnlyWithNothingElseBesideBlanks) {
    double v = 0;
    EXPECT_TRUE(TryTextToNumber(" 1000.50 ", v));
    EXPECT_EQ(v, 1000.5);
    for (const char* bad : {"", "   ", "1000,50", "12.5x", "1.2.3", "**.**"}) EXPECT_FALSE(TryTextToNumber(bad, v)) << bad;
}

struct WriteCase { std::string text; const char* expected; };

TEST_F(SpanishLocale, WritesAsPrintfDoesInTheCLocale) {
    const WriteCase cases[] = {
        {NumberToFixed(1234.5, 2), "1234.50"},
        {NumberToFixed(-0.001, 2), "-0.00"},
        {NumberToFixed(2.675, 2), "2.67"},   // the binary value lies below the half
        {NumberToFixed(1e20, 0), "100000000000000000000"},
        {NumberToFixed(3.14159, 8, 2), "    3.14"},
        {NumberToFixed(-12.345, 3, 2), "-12.35"},   // wider than asked: all of it
        {NumberToGeneral(0.1, 17), "0.10000000000000001"},
        {NumberToGeneral(1e20, 15), "1e+20"},
        {NumberToGeneral(123456, 0), "1e+05"},
        {NumberToGeneral(1.25, 15), "1.25"},
        {NumberToExponent(1234.56, 2), "1.23e+03"},
        {NumberToShortest(0.1), "0.1"},
        {NumberToShortest(-2.5e-7), "-2.5e-07"},
    };
    for (const WriteCase& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST_F(SpanishLocale, LibrariesPrintWithAPointWhileTheScopeLasts) {
    char buf[16];
    {
        TClassicNumbers classic;
        std::snprintf(buf, sizeof buf, "%.2f", 12.5);
        EXPECT_STREQ(buf, "12.50");
    }
    std::snprintf(buf, sizeof buf, "%.2f", 12.5);
    EXPECT_STREQ(buf, "12,50");
}

}  // namespace

// Page and part numbers of file extensions: zeros in front up to the width,
// a longer number whole, no thousands mark under a Spanish desktop.
TEST_F(SpanishLocale, ZeroPaddedDigitsAreNeverCut) {
    const struct {
        int64_t value;
        int width;
        const char* text;
    } cases[] = {{1, 3, "001"}, {12, 2, "12"}, {1234, 3, "1234"}, {0, 2, "00"}, {2026, 4, "2026"}, {7, 0, "7"},
                 {1234567, 2, "1234567"}};
    for (const auto& c : cases) EXPECT_EQ(ZeroPaddedDigits(c.value, c.width), c.text) << c.value << " " << c.width;
}
