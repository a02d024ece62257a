/*
 * Checks Currency, an amount held in Raw as a 64-bit count of ten-thousandths, so 1.5 is 15000.
 * The tests cover conversion from double, arithmetic, and writing and reading text, with
 * expectations mostly given as Raw so that no floating-point comparison blurs them. Calls without
 * a TFormatSettings rely on defaults with a decimal comma and '.' for thousands; tests needing a
 * decimal point pass their own settings. Conversion and division round ties to even, while
 * CurrToStrF rounds a tie away from zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <random>

#include "platform/rtl/Currency.h"
#include "tests/ClassicNumbers.h"
#include "tests/platform/rtl/CaseNames.h"

namespace {

struct FromDoubleCase { double value; int64_t raw; };
void PrintTo(const FromDoubleCase& c, std::ostream* os) { PrintCaseName(os, FloatToStr(c.value)); }
class CurrencyFromDoubleTest : public ::testing::TestWithParam<FromDoubleCase> {};

TEST_P(CurrencyFromDoubleTest, RoundsHalfToEvenAtTheFourthDecimal) {
    EXPECT_EQ(Currency::FromDouble(GetParam().value).Raw, GetParam().raw) << GetParam().value;
}
// Ties are judged on the decimal value, although a double cannot hold 0.00015 exactly: it counts
// as 1.5 units and gives 2, and 0.00025 as 2.5 units also gives 2. The last case lies just below
// the largest Raw.
INSTANTIATE_TEST_SUITE_P(Currency, CurrencyFromDoubleTest, ::testing::Values(
    FromDoubleCase{0, 0}, FromDoubleCase{1.5, 15000}, FromDoubleCase{-1.5, -15000},
    FromDoubleCase{0.1, 1000}, FromDoubleCase{166.386, 1663860},
    FromDoubleCase{0.00005, 0}, FromDoubleCase{0.00015, 2}, FromDoubleCase{0.00025, 2},
    FromDoubleCase{-0.00015, -2}, FromDoubleCase{0.000051, 1},
    FromDoubleCase{1.23456789, 12346}, FromDoubleCase{922337203685477.0, 9223372036854770000}));

// Amounts of up to 15 digits with up to six decimals convert from their double exactly as from their text.
TEST(CurrencyConversions, FromDoubleAgreesWithTheDecimalText) {
    // The fixed seed lets a failing amount be reproduced.
    std::mt19937_64 rng(20240601);
    TFormatSettings fs;
    fs.DecimalSeparator = '.';
    for (int i = 0; i < 20000; ++i) {
        // At most 15 significant digits: what a double holds.
        int decimals = int(rng() % 7);
        int64_t scale = 1;
        for (int k = 0; k < decimals; ++k) scale *= 10;
        // Leaves the whole part the digits the decimals do not use: with six decimals the limit is
        // 10^9, so 9 + 6 = 15 digits. The cap of 10^11 applies up to four decimals and keeps
        // amounts well inside the range of Currency.
        const uint64_t wholeLimit = std::min<uint64_t>(100000000000ULL, 1000000000000000ULL / uint64_t(scale));
        int64_t whole = int64_t(rng() % wholeLimit) * (rng() % 2 ? 1 : -1);
        int64_t fraction = decimals ? int64_t(rng() % uint64_t(scale)) : 0;
        // With five decimals, 12347 becomes 12345, halfway between 1234 and 1235 ten-thousandths.
        // Random digits alone would hit such ties less often.
        if (i % 4 == 0 && decimals >= 5) fraction = fraction / 10 * 10 + 5;   // exact ties
        std::string text = std::to_string(whole < 0 ? -whole : whole);
        if (decimals) {
            std::string f = std::to_string(fraction);
            // Restores leading zeros lost by to_string: a fraction of 5 with three decimals must
            // read .005, not .5.
            text += "." + std::string(size_t(decimals) - f.size(), '0') + f;
        }
        if (whole < 0) text = "-" + text;
        const double value = TestNumber(text);
        EXPECT_EQ(Currency::FromDouble(value).Raw, StrToCurr(text, fs).Raw) << text;
    }
}

TEST(CurrencyConversions, OutOfRangeDoublesOverflow) {
    // 1e15 would need a Raw of 1e19, beyond the int64 maximum of about 9.22e18.
    EXPECT_THROW(Currency::FromDouble(1e15), EOverflow);
    EXPECT_THROW(Currency::FromDouble(-1e300), EOverflow);
    EXPECT_THROW(FloatToCurr(std::numeric_limits<double>::quiet_NaN()), EOverflow);
}

TEST(CurrencyArithmetic, AddsSubtractsAndScalesExactly) {
    Currency a = Currency::FromRaw(1000);   // 0.1
    // The loop below depends on a default-constructed Currency being zero. Ten additions of 0.1
    // then give exactly 1, which the same sum in doubles does not.
    Currency sum;
    for (int i = 0; i < 10; ++i) sum += a;
    EXPECT_EQ(sum, Currency::FromInt(1));
    EXPECT_EQ((sum - a).Raw, 9000);
    EXPECT_EQ((-a).Raw, -1000);
    EXPECT_EQ((a * 3).Raw, 3000);
    EXPECT_LT(a, sum);
    EXPECT_DOUBLE_EQ(Currency::FromRaw(12345).ToDouble(), 1.2345);
}

struct DivCase { int64_t raw; int64_t by; int64_t expected; };
// The divisor is printed too because the raw value 15 occurs with both 2 and -2.
void PrintTo(const DivCase& c, std::ostream* os) { PrintCaseName(os, IntToStr(c.raw) + "_" + IntToStr(c.by)); }
class CurrencyDivideTest : public ::testing::TestWithParam<DivCase> {};

TEST_P(CurrencyDivideTest, DividesRoundingHalfToEven) {
    EXPECT_EQ((Currency::FromRaw(GetParam().raw) / GetParam().by).Raw, GetParam().expected);
}
// The divisor is a plain integer, so Raw is divided directly: 5 / 2 is 2.5 and goes to the even 2,
// 15 / 2 is 7.5 and goes to 8. Signs do not change which neighbour is chosen.
INSTANTIATE_TEST_SUITE_P(Currency, CurrencyDivideTest, ::testing::Values(
    DivCase{10000, 3, 3333}, DivCase{20000, 3, 6667}, DivCase{5, 2, 2}, DivCase{15, 2, 8},
    DivCase{-5, 2, -2}, DivCase{-15, 2, -8}, DivCase{15, -2, -8}, DivCase{7, 7, 1}));

TEST(CurrencyArithmetic, DivisionByZeroRaises) {
    EXPECT_THROW(Currency::FromRaw(1) / 0, EZeroDivide);
}

struct CurrTextCase { int64_t raw; const char* plain; const char* twoDigits; };
void PrintTo(const CurrTextCase& c, std::ostream* os) { PrintCaseName(os, IntToStr(c.raw)); }
class CurrToStrTest : public ::testing::TestWithParam<CurrTextCase> {};

TEST_P(CurrToStrTest, WritesExactDigitsWithCommaSeparator) {
    const auto& c = GetParam();
    EXPECT_EQ(CurrToStr(Currency::FromRaw(c.raw)), c.plain);
    EXPECT_EQ(CurrToStrF(Currency::FromRaw(c.raw), 2), c.twoDigits);
}
// With two digits, -50 is -0.005, a tie that goes away from zero to -0,01, whereas -1 rounds to
// zero and loses its minus sign.
INSTANTIATE_TEST_SUITE_P(Currency, CurrToStrTest, ::testing::Values(
    CurrTextCase{0, "0", "0,00"}, CurrTextCase{125000, "12,5", "12,50"},
    CurrTextCase{-1, "-0,0001", "0,00"}, CurrTextCase{-50, "-0,005", "-0,01"},
    CurrTextCase{12345678, "1234,5678", "1234,57"},
    CurrTextCase{INT64_MAX, "922337203685477,5807", "922337203685477,58"},
    CurrTextCase{INT64_MIN + 1, "-922337203685477,5807", "-922337203685477,58"}));

TEST(CurrencyText, FormatCurrUsesPicturesOnTheExactAmount) {
    // In the picture ',' asks for grouping and '.' marks the decimals, while the output uses the
    // separators of the settings. Raw 12345678905 is 1234567.8905 and rounds down; the next amount
    // ends in .8950 and rounds up to ,90.
    EXPECT_EQ(FormatCurr("#,##0.00", Currency::FromRaw(12345678905)), "1.234.567,89");
    EXPECT_EQ(FormatCurr("#,##0.00", Currency::FromRaw(12345678950)), "1.234.567,90");
    // The third section of the picture applies to zero, here a quoted dash.
    EXPECT_EQ(FormatCurr("0.00;-0.00;'-'", Currency()), "-");
}

struct ParseCurrCase { const char* text; bool ok; int64_t raw; };
void PrintTo(const ParseCurrCase& c, std::ostream* os) { PrintCaseName(os, c.text); }
class StrToCurrTest : public ::testing::TestWithParam<ParseCurrCase> {};

TEST_P(StrToCurrTest, ReadsAmountsExactly) {
    const auto& c = GetParam();
    // No case expects -99, so a successful parse that left v untouched would be noticed.
    Currency v = Currency::FromRaw(-99);
    EXPECT_EQ(TryStrToCurr(c.text, v), c.ok) << c.text;
    if (c.ok) EXPECT_EQ(v.Raw, c.raw) << c.text;
    else EXPECT_THROW(StrToCurr(c.text), EConvertError) << c.text;
}
// The raw value of a refused case is only a filler and is not compared. 922337203685477,5808 is
// one unit above INT64_MAX and must be refused, not wrapped or clamped.
INSTANTIATE_TEST_SUITE_P(Currency, StrToCurrTest, ::testing::Values(
    ParseCurrCase{"1234,5", true, 12345000}, ParseCurrCase{" -0,0001 ", true, -1},
    ParseCurrCase{"0,00005", true, 0}, ParseCurrCase{"0,00015", true, 2},
    ParseCurrCase{"0,000151", true, 2}, ParseCurrCase{"1,5E3", true, 15000000},
    ParseCurrCase{"922337203685477,5807", true, INT64_MAX},
    ParseCurrCase{"922337203685477,5808", false, 0},
    // '.' groups thousands in the defaults: "1.5" is no amount rather than fifteen.
    ParseCurrCase{"1.5", false, 0}, ParseCurrCase{"", false, 0}, ParseCurrCase{"-", false, 0},
    ParseCurrCase{"12a", false, 0}));

TEST(CurrencyText, OtherSettingsReadTheirSeparator) {
    TFormatSettings fs;
    fs.DecimalSeparator = '.';
    EXPECT_EQ(StrToCurr("2.75", fs).Raw, 27500);
    EXPECT_EQ(CurrToStr(Currency::FromRaw(27500), fs), "2.75");
    // Text that cannot be read yields the given fallback, 3, which is 30000 in Raw.
    EXPECT_EQ(StrToCurrDef("bad", Currency::FromInt(3)).Raw, 30000);
}

}  // namespace
