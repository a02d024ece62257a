/*
 * Checks the general helper functions for text, file names, scrambling, numbers, money, dates,
 * times and files. Nearly all of it is table driven: a small struct holds the input and the
 * expected result, and one test body runs once per row. The expected values assume regional
 * settings with a decimal comma, a point for thousands and dates as day, month and year. Texts are
 * single-byte, so accented letters appear as hexadecimal escapes. The tests do not set up the
 * module themselves, so the one fixture that changes ZQ7GLOB has to restore it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFiles.h"

namespace {

// ---- Texts -------------------------------------------------------------------

struct PadCase { const char* s; int n; const char* fill; bool left; const char* expected; };
class PadTest : public ::testing::TestWithParam<PadCase> {};

// The fill is repeated as a whole until the wanted length is reached, so the result may be longer
// than n, while a text that is already too long is cut to n.
TEST_P(PadTest, FillsWholeFillsAndCutsLongTexts) {
    const PadCase& c = GetParam();
    // The functions take a 16-bit unsigned length, so a row must not use a negative number.
    std::string got = c.left ? PadLeft(c.s, static_cast<uint16_t>(c.n), c.fill)
                             : PadRight(c.s, static_cast<uint16_t>(c.n), c.fill);
    EXPECT_EQ(got, c.expected) << c.s << " " << c.n << " '" << c.fill << "'";
}
// For 7, length 4 and fill ab, one fill gives three characters, which is still short, and the
// second gives abab7 with five. 1234 cut to 3 gives 123: the start of the text is kept even when
// padding on the left.
INSTANTIATE_TEST_SUITE_P(Helpers, PadTest, ::testing::Values(
    PadCase{"7", 3, "0", true, "007"},
    PadCase{"1234", 3, "0", true, "123"},
    PadCase{"7", 4, "ab", true, "abab7"},      // a long fill is added whole
    PadCase{"", 2, "0", true, "00"},
    PadCase{"x", 3, "", false, "x  "},         // empty fill counts as a blank
    PadCase{"abcd", 2, "-", false, "ab"},
    PadCase{"x", 0, "0", true, ""}));

struct PieceCase { const char* s; int n; const char* right; const char* left; };
class LeftRightTest : public ::testing::TestWithParam<PieceCase> {};

// A count above the length returns the whole text and a count of 0 an empty one; neither raises.
TEST_P(LeftRightTest, TakeAtMostTheWholeText) {
    const PieceCase& c = GetParam();
    EXPECT_EQ(RightStr(c.s, static_cast<uint16_t>(c.n)), c.right);
    EXPECT_EQ(LeftStr(c.s, static_cast<uint16_t>(c.n)), c.left);
}
// The members are ordered right before left, so the row for 2 reads bc and then ab.
INSTANTIATE_TEST_SUITE_P(Helpers, LeftRightTest, ::testing::Values(
    PieceCase{"abc", 5, "abc", "abc"}, PieceCase{"abc", 0, "", ""},
    PieceCase{"abc", 2, "bc", "ab"}, PieceCase{"", 3, "", ""}));

TEST(TextHelpers, TrimBothDropsControlCharactersButNotAccents) {
    // Characters up to 32 go from both ends, while the blanks inside the text stay.
    EXPECT_EQ(TrimBoth("\t\r\n  a b \x01"), "a b");
    EXPECT_EQ(TrimBoth("\xA0x\xA0"), "\xA0x\xA0");  // no-break space is above 32
    EXPECT_EQ(Replicate("ab", 3), "ababab");
    // A negative count is treated like 0, so callers may pass a computed difference.
    EXPECT_EQ(Replicate("ab", -1), "");
}

struct ReplaceCase { const char* s; const char* from; const char* to; const char* expected; };
class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

// The search goes on behind the inserted text. Otherwise replacing a with aa would find its own
// output again and never end.
TEST_P(ReplaceAllTest, NeverSearchesInsertedText) {
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(ReplaceAll(c.s, c.from, c.to), c.expected);
}
// An empty search text returns the input unchanged, as it would match at every position. In abab
// each ab becomes b, and the resulting bb is not examined again.
INSTANTIATE_TEST_SUITE_P(Helpers, ReplaceAllTest, ::testing::Values(
    ReplaceCase{"aaa", "a", "aa", "aaaaaa"},
    ReplaceCase{"abab", "ab", "b", "bb"},
    ReplaceCase{"aXbx", "x", "yy", "aXbyy"},   // case-sensitive
    ReplaceCase{"abc", "", "z", "abc"},
    ReplaceCase{"", "a", "b", ""},
    ReplaceCase{"$Z001$$", "$Z001$$", "$Z002$$", "$Z002$$"}));

struct FoldCase { const char* s; const char* expected; };
class FoldAccentsTest : public ::testing::TestWithParam<FoldCase> {};

// The result is meant for comparing names: accents on vowels and on y disappear and everything is
// in capitals.
TEST_P(FoldAccentsTest, GivesThePlainCapitalKey) {
    EXPECT_EQ(FoldAccentsUpper(GetParam().s), GetParam().expected);
}
// Some literals are split after a hexadecimal escape because the escape would otherwise take in a
// following a as one more digit.
INSTANTIATE_TEST_SUITE_P(Helpers, FoldAccentsTest, ::testing::Values(
    FoldCase{"S\xF3lo Lectura", "SOLO LECTURA"},
    FoldCase{"cami\xF3n y avi\xF3n", "CAMION Y AVION"},
    FoldCase{"\xE1\xE0\xE4\xE2\xC1\xC0\xC4\xC2", "AAAAAAAA"},
    FoldCase{"\xFA\xF9\xFC\xFB\xDA\xD9\xDC\xDB", "UUUUUUUU"},
    FoldCase{"\xFD\xFF\xDD", "YYY"},
    FoldCase{"espa\xF1" "a, pla\xE7" "a", "ESPA\xD1" "A, PLA\xC7" "A"}));  // ñ and ç keep their mark

struct ArticleCase { bool elide; const char* prefix; const char* word; const char* expected; };
class JoinWithArticleTest : public ::testing::TestWithParam<ArticleCase> {};

// Contraction needs three things: the flag is on, the prefix ends in the word de, and the word
// begins with an unaccented vowel.
TEST_P(JoinWithArticleTest, ContractsDeBeforePlainVowels) {
    const ArticleCase& c = GetParam();
    EXPECT_EQ(JoinWithArticle(c.elide, c.prefix, c.word), c.expected);
}
// In the first row the blank after de is dropped too, so Listado de and Empresas join as Listado
// d'Empresas. With a leading blank before empreses, the vowel is still found but the blank stays
// in the result.
INSTANTIATE_TEST_SUITE_P(Helpers, JoinWithArticleTest, ::testing::Values(
    ArticleCase{true, "Listado de ", "Empresas", "Listado d'Empresas"},
    ArticleCase{true, "de", "obras", "d'obras"},
    ArticleCase{true, "Listado de ", "N\xF3minas", "Listado de N\xF3minas"},
    ArticleCase{true, "Llistat de ", "\xC0rees", "Llistat de \xC0rees"},  // accented vowel: no
    ArticleCase{true, "Llistat de ", "Hores", "Llistat de Hores"},        // H: no
    ArticleCase{false, "Listado de ", "Empresas", "Listado de Empresas"},
    ArticleCase{true, "Llistat de ", " empreses", "Llistat d' empreses"},  // word kept untrimmed
    // only the word "de" contracts, never letters inside another word
    ArticleCase{true, "Models de ", "Empreses", "Models d'Empreses"}));

struct CodeCase { const char* s; const char* expected; };
class NormalizeCodeTest : public ::testing::TestWithParam<CodeCase> {};

// Blanks around the code are removed, then leading zeros are dropped or added to give two digits.
TEST_P(NormalizeCodeTest, GivesTwoCharacters) {
    EXPECT_EQ(NormalizeTwoDigitCode(GetParam().s), GetParam().expected);
}
// 123 does not fit in two digits and comes back whole, so callers cannot count on a length of two.
// An empty or blank code stays empty and does not become 00.
INSTANTIATE_TEST_SUITE_P(Helpers, NormalizeCodeTest, ::testing::Values(
    CodeCase{"5", "05"}, CodeCase{"005", "05"}, CodeCase{"123", "123"},
    CodeCase{" 7 ", "07"}, CodeCase{"", ""}, CodeCase{"12", "12"}, CodeCase{"  ", ""}));

struct ConditionCase { const char* s; const char* expected; };
class ConditionWordsTest : public ::testing::TestWithParam<ConditionCase> {};

// Words are translated only outside quotes, but capitals apply everywhere, including the quoted
// text, and single quotes become double ones.
TEST_P(ConditionWordsTest, TranslatesOutsideQuotesOnly) {
    EXPECT_EQ(TranslateConditionWords(GetParam().s), GetParam().expected);
}
// In the first row the y between the names stays as Y because it is quoted, while the one after
// the closing quote becomes AND. The double equals sign is reduced to a single one. Only whole
// words count, so the o in nombre is left alone.
INSTANTIATE_TEST_SUITE_P(Helpers, ConditionWordsTest, ::testing::Values(
    ConditionCase{"nombre = 'Juan y Pedro' y edad == 3",
                  "NOMBRE = \"JUAN Y PEDRO\" AND EDAD = 3"},
    ConditionCase{"a = 1 o b = 2 i c = 3", "A = 1 OR B = 2 AND C = 3"},
    ConditionCase{"x = \"a o b\" o z = 'c i d'", "X = \"A O B\" OR Z = \"C I D\""},
    // an opening quote without a closing one: the rest is outside quotes
    ConditionCase{"a = 'x y z", "A = \"X AND Z"},
    ConditionCase{"", ""}));

TEST(TextHelpers, ConditionRestAfterAQuoteIsCutAtAThousandCharacters) {
    // after the opening quote 1000 characters are kept: X, the closing quote,
    // the blank and 997 letters
    std::string got = TranslateConditionWords("'x' " + std::string(1500, 'A'));
    // The opening quote comes before the thousand characters, so the whole result is 1001 long and
    // 503 of the letters are lost without an error.
    EXPECT_EQ(got, "\"X\" " + std::string(997, 'A'));
}

struct CleanCase { const char* s; const char* expected; };
class CleanFileNameTest : public ::testing::TestWithParam<CleanCase> {};

// The order matters: the text is cut first, then forbidden characters become blanks, and the ends
// are trimmed last.
TEST_P(CleanFileNameTest, CutsThenBlanksForbiddenCharacters) {
    EXPECT_EQ(CleanFileName(GetParam().s), GetParam().expected);
}
// The second row is cut to 31 characters, which leaves only the d of the word de. Each bracket
// turns into its own blank, hence the double blanks around 2018. A name made only of forbidden
// characters ends up empty, so a caller must be ready for that.
INSTANTIATE_TEST_SUITE_P(Helpers, CleanFileNameTest, ::testing::Values(
    CleanCase{"Ventas/compras [2018]", "Ventas compras  2018"},
    CleanCase{"Informe ventas/compras [2018] de enero", "Informe ventas compras  2018  d"},
    CleanCase{"/\\?*[]", ""},
    CleanCase{"  N\xF3minas  ", "N\xF3minas"}));

struct EscapeCase { const char* s; const char* escaped; };
class EscapeFileNameTest : public ::testing::TestWithParam<EscapeCase> {};

// Tests both directions in each row, as a changed code letter in only one of the two functions
// would make stored names unreadable.
TEST_P(EscapeFileNameTest, EscapesAndComesBackExactly) {
    const EscapeCase& c = GetParam();
    EXPECT_EQ(EscapeFileName(c.s), c.escaped);
    EXPECT_EQ(UnescapeFileName(c.escaped), c.s);
}
// The dollar sign begins each escape and so must be escaped itself: $B becomes $AB, which is read
// back as a dollar sign and B. Left as it was, it would be read back as an asterisk.
INSTANTIATE_TEST_SUITE_P(Helpers, EscapeFileNameTest, ::testing::Values(
    EscapeCase{"a-b c", "a$Mb$Nc"},
    EscapeCase{"$B", "$AB"},                   // an escape-like text survives the round trip
    EscapeCase{"$N$A", "$AN$AA"},
    EscapeCase{"*?\xBF/\\><:,;+- $", "$B$C$D$E$F$G$H$I$J$K$L$M$N$A"},
    EscapeCase{"ABC123", "ABC123"}));

TEST(TextHelpers, EscapeRoundTripsEveryByte) {
    std::string all;
    // Starts at 1, so the zero byte is not part of what this test covers.
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    std::string escaped = EscapeFileName(all);
    for (char forbidden : std::string("*?/\\<>:"))
        EXPECT_EQ(escaped.find(forbidden), std::string::npos) << forbidden;
    EXPECT_EQ(UnescapeFileName(escaped), all);
}

// ---- Scramble ----------------------------------------------------------------

TEST(Scramble, IsSelfInverseAndKeepsLengthForEveryByte) {
    std::string all;
    for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
    // Bytes 0 to 255 once each, so the checks below cover the complete mapping.
    std::string s = ScrambleText(all);
    ASSERT_EQ(s.size(), all.size());
    EXPECT_EQ(UnscrambleText(s), all);
    // Scrambling twice gives the original, so the two functions are interchangeable and a change
    // to one must be made in the other.
    EXPECT_EQ(ScrambleText(s), all);
    std::set<unsigned char> images(s.begin(), s.end());
    EXPECT_EQ(images.size(), 256u);  // one-to-one
}

// The ranges map onto themselves: below 32 and 127 nothing changes, 33 to 126 stays within 33 to
// 126, and 160 to 255 stays at 160 or above. Scrambled text therefore gains no control characters
// from printable input.
TEST(Scramble, LeavesControlCharactersAndKeepsPrintablePrintable) {
    for (int c = 0; c < 32; ++c)
        EXPECT_EQ(ScrambleText(std::string(1, static_cast<char>(c)))[0], static_cast<char>(c));
    EXPECT_EQ(ScrambleText("\x7F")[0], '\x7F');
    for (int c = 33; c < 127; ++c) {
        unsigned char s = static_cast<unsigned char>(ScrambleText(std::string(1, static_cast<char>(c)))[0]);
        EXPECT_GE(s, 33);
        EXPECT_LE(s, 126);
    }
    for (int c = 160; c < 256; ++c) {
        // The cast to unsigned char is needed because plain char may be signed, and then each byte
        // above 127 would be negative and fail the comparison.
        unsigned char s = static_cast<unsigned char>(ScrambleText(std::string(1, static_cast<char>(c)))[0]);
        EXPECT_GE(s, 160);
    }
}

TEST(Scramble, HidesTheTextAndKeepsTheStoredFormat) {
    // The stored form of "secreto" must never change: stored passwords depend on it.
    EXPECT_EQ(ScrambleText("secreto"), "D64C6E@");
    // A blank comes out as a blank, and the same letter gives the same result wherever it stands:
    // e becomes 6 here and twice in the word above.
    EXPECT_EQ(ScrambleText("Clave 12"), "r=2G6 `a");
    EXPECT_EQ(ScrambleText(""), "");
    // n with tilde, the euro sign and the left quote (the one fixed high byte)
    EXPECT_EQ(ScrambleText("\xF1\x80\x91"), "\xC1\x9F\x91");
}

// ---- Numbers and money --------------------------------------------------------

struct ValIntCase { const char* text; int expected; };
class ValIntTest : public ::testing::TestWithParam<ValIntCase> {};

// Reads as far as the text makes sense and answers 0 when there is no number at the start; it does
// not raise.
TEST_P(ValIntTest, ReadsLeniently) {
    EXPECT_EQ(ValInt(GetParam().text), GetParam().expected) << GetParam().text;
}
// Blanks are skipped before and after the sign, so the first row gives -12 and ignores the
// letters. A second sign ends the reading before any digit, hence 0 for --5. A value above
// 2147483647 gives 0 and is not limited to the maximum. 1.500 gives 1, because the point ends the
// number and does not group thousands.
INSTANTIATE_TEST_SUITE_P(Helpers, ValIntTest, ::testing::Values(
    ValIntCase{" -  12abc", -12}, ValIntCase{"+7", 7}, ValIntCase{"--5", 0},
    ValIntCase{"abc", 0}, ValIntCase{"", 0}, ValIntCase{"+", 0},
    ValIntCase{"2147483648", 0}, ValIntCase{"2147483647", 2147483647},
    ValIntCase{"-2147483647", -2147483647},
    ValIntCase{" 42 kg", 42}, ValIntCase{"-0012", -12}, ValIntCase{"1.500", 1},
    ValIntCase{"\t5", 0}));  // tabs are not skipped

struct ValFloatCase { const char* text; long double expected; };
class ValFloatTest : public ::testing::TestWithParam<ValFloatCase> {};

TEST_P(ValFloatTest, ReadsWithTheRegionalSeparatorOnly) {
    // Exact comparison works because the expected fractions, such as 12.5 and 3.25, have an exact
    // binary form; a new row with 0.1 might need a tolerance.
    EXPECT_EQ(ValFloat(GetParam().text), GetParam().expected) << GetParam().text;
}
// Unlike ValInt, the whole text must be a number: 12abc gives 0 and not 12. Grouped thousands are
// refused as well, so 1.234,5 gives 0.
INSTANTIATE_TEST_SUITE_P(Helpers, ValFloatTest, ::testing::Values(
    ValFloatCase{"12,5", 12.5L}, ValFloatCase{" -3,25 ", -3.25L}, ValFloatCase{"1E3", 1000.0L},
    ValFloatCase{",5", 0.5L}, ValFloatCase{"1.5", 0}, ValFloatCase{"1.234,5", 0},
    ValFloatCase{"12abc", 0}, ValFloatCase{"", 0}, ValFloatCase{"inf", 0}, ValFloatCase{"-", 0}));

struct ValCurrencyCase { const char* text; int64_t raw; };
class ValCurrencyTest : public ::testing::TestWithParam<ValCurrencyCase> {};

// Raw counts ten-thousandths, so 12,34 is stored as 123400.
TEST_P(ValCurrencyTest, RoundsHalfToEvenAtTheFourthDecimal) {
    EXPECT_EQ(ValCurrency(GetParam().text).Raw, GetParam().raw) << GetParam().text;
}
// 0,00015 is 1.5 units and goes to 2, 0,00025 is 2.5 units and also goes to 2, and 0,00005 is half
// a unit and goes to 0. The last row is the largest whole amount that still fits in 64 bits.
INSTANTIATE_TEST_SUITE_P(Helpers, ValCurrencyTest, ::testing::Values(
    ValCurrencyCase{"1,23456", 12346}, ValCurrencyCase{"0,00005", 0},
    ValCurrencyCase{"0,00015", 2}, ValCurrencyCase{"0,00025", 2},
    ValCurrencyCase{"-0,00015", -2}, ValCurrencyCase{"abc", 0},
    ValCurrencyCase{"12,34", 123400}, ValCurrencyCase{"1E20", 0},  // beyond 64 bits
    ValCurrencyCase{"922337203685477", 9223372036854770000LL}));

struct CurrencyTextCase { int64_t raw; const char* expected; };
class CurrencyToTextTest : public ::testing::TestWithParam<CurrencyTextCase> {};

// Uses the decimal comma, writes no thousands separator and drops zeros at the end, so raw 125000
// reads 12,5.
TEST_P(CurrencyToTextTest, GeneralFormatWithoutTrailingZeros) {
    EXPECT_EQ(CurrencyToText(Currency::FromRaw(GetParam().raw)), GetParam().expected);
}
// The last row shows the limit of 15 significant digits: 922337203685477.5807 is written as
// 922337203685478. Very large amounts therefore do not survive a trip through text.
INSTANTIATE_TEST_SUITE_P(Helpers, CurrencyToTextTest, ::testing::Values(
    CurrencyTextCase{125000, "12,5"}, CurrencyTextCase{0, "0"}, CurrencyTextCase{-1, "-0,0001"},
    CurrencyTextCase{10000000000LL, "1000000"}, CurrencyTextCase{12345678, "1234,5678"},
    CurrencyTextCase{INT64_MAX, "922337203685478"}));

struct RoundCase { int64_t raw; int decimals; int64_t expected; };
class RoundCurrencyTest : public ::testing::TestWithParam<RoundCase> {};

// Differs on purpose from ValCurrency, which takes halves to the even neighbour; here they go away
// from zero, with the same result for both signs.
TEST_P(RoundCurrencyTest, RoundsHalvesAwayFromZero) {
    const RoundCase& c = GetParam();
    EXPECT_EQ(RoundCurrency(Currency::FromRaw(c.raw), static_cast<uint16_t>(c.decimals)).Raw,
              c.expected) << c.raw << " to " << c.decimals;
}
// Raw 23450 is 2.3450, which to two decimals is 2.35, or raw 23500, while 23449 falls to 23400.
// Four or more decimals change nothing, as the type holds no more than four.
INSTANTIATE_TEST_SUITE_P(Helpers, RoundCurrencyTest, ::testing::Values(
    RoundCase{23450, 2, 23500}, RoundCase{-23450, 2, -23500}, RoundCase{5000, 0, 10000},
    RoundCase{-5000, 0, -10000}, RoundCase{4999, 0, 0}, RoundCase{25000, 0, 30000},
    RoundCase{23449, 2, 23400}, RoundCase{12345, 4, 12345}, RoundCase{12345, 9, 12345},
    RoundCase{12345, 3, 12350}, RoundCase{-12344, 3, -12340},
    // too large for the scaled integer: the extended fallback gives the same rounding
    RoundCase{9223372036854775049LL, 2, 9223372036854775000LL},
    RoundCase{INT64_MIN + 5000, 0, -9223372036854770000LL}));

TEST(Money, PesetasAndEurosConvertAt166386) {
    // One euro is 166.386 pesetas, so raw 10000 and raw 1663860 convert into each other exactly.
    EXPECT_EQ(PesetasToEuros(Currency::FromRaw(1663860)).Raw, 10000);
    EXPECT_EQ(EurosToPesetas(Currency::FromRaw(10000)).Raw, 1663860);
    // 1 peseta = 0.00601012... euros
    EXPECT_EQ(PesetasToEuros(Currency::FromRaw(10000)).Raw, 60);
    // 0.00005 euro x 166.386 = 0.0083193 pts -> raw 83.193 -> 83
    EXPECT_EQ(EurosToPesetas(Currency::FromRaw(1)).Raw, 166);
    EXPECT_EQ(PesetasToEuros(Currency::FromRaw(-1663860)).Raw, -10000);
    // 8.3193 pesetas divided by 166.386 is exactly 0.05 euros, raw 500, so a fraction of a peseta
    // is not lost.
    EXPECT_EQ(PesetasToEuros(Currency::FromRaw(83193)).Raw, 500);
    // exact halves of the fourth decimal go to the even neighbour
    EXPECT_EQ(EurosToPesetas(Currency::FromRaw(250)).Raw, 41596);   // 41596.5
    EXPECT_EQ(EurosToPesetas(Currency::FromRaw(750)).Raw, 124790);  // 124789.5
    // A caller cannot tell an amount that is too large from a real 0 by the result alone.
    EXPECT_EQ(EurosToPesetas(Currency::FromRaw(INT64_MAX)).Raw, 0);  // overflow gives 0
}

// The number, money and date rows in these tests depend on these two separators; if this test
// fails, look at the regional settings before the others.
TEST(Money, SeparatorTextsFollowTheRegionalSettings) {
    EXPECT_EQ(DecimalSeparatorText(), ",");
    EXPECT_EQ(ThousandSeparatorText(), ".");
}

struct PercentCase { const char* s; bool valid; };
class SignedPercentTest : public ::testing::TestWithParam<PercentCase> {};

// Checks the form of the text only and does not compute a value.
TEST_P(SignedPercentTest, Validates) {
    EXPECT_EQ(IsSignedPercentText(GetParam().s), GetParam().valid) << GetParam().s;
}
// A sign in front and a percent sign at the end are both required, so 12% and +12 fail. One
// separator at most is allowed, either comma or point, which rules out +1,2,3%. Digits are not
// required: +% passes, so code that reads the number later must cope with none.
INSTANTIATE_TEST_SUITE_P(Helpers, SignedPercentTest, ::testing::Values(
    PercentCase{"+12,5%", true}, PercentCase{"- 3 %", true}, PercentCase{"12%", false},
    PercentCase{"+1,2,3%", false}, PercentCase{"+%", true}, PercentCase{"-1.5%", true},
    PercentCase{"+12", false}, PercentCase{"+1a%", false}, PercentCase{"%", false}));

// ---- Dates ---------------------------------------------------------------------

TEST(Dates, PivotIs80OutsideThePayrollProgram) {
    // Holds while ProgramName is not the payroll program's, so a test that changes the name must
    // put it back.
    EXPECT_EQ(TwoDigitYearPivot(), 80);
}

// The payroll program reads two-digit years with a pivot of 25 that slides
// to keep this year and the next five in this century.
class PayrollPivotTest : public ::testing::Test {
protected:
    // The old name is kept because these tests share one ZQ7GLOB, and a name left behind would
    // change the pivot for the date tests that follow.
    void SetUp() override {
        saved_ = ZQ7GLOB->ProgramName;
        ZQ7GLOB->ProgramName = "VELMORA";
    }
    void TearDown() override { ZQ7GLOB->ProgramName = saved_; }
    std::string saved_;
};

TEST_F(PayrollPivotTest, ThisYearAndTheNextFiveAreThisCentury) {
    int y, m, d;
    // Uses today's date, so the expected values below are computed and move with the year in which
    // the test runs.
    DecodeDate(Date(), y, m, d);
    const int pivot = TwoDigitYearPivot();
    // In 2018 this is the larger of 25 and 23, so 25; in 2030 it is the larger of 25 and 35, so
    // 35.
    EXPECT_EQ(pivot, std::max(25, y % 100 + 5));
    // Adding 100 and dropping the first digit keeps a leading zero: 5 becomes 105 and then 05.
    const std::string yy = IntToStr(y % 100 + 100).substr(1);
    EXPECT_EQ(ShortTextToDate("01/02/" + yy), EncodeDate(y, 2, 1));
    EXPECT_EQ(ShortTextToDate("01/02/25"), EncodeDate(2025, 2, 1));
    // The first year above the pivot belongs to the last century: with pivot 30, the text 31 means
    // 1931, which is 1901 plus 30.
    EXPECT_EQ(ShortTextToDate("01/02/" + IntToStr(pivot + 1)), EncodeDate(1901 + pivot, 2, 1));
    EXPECT_EQ(ShortTextToDate("01/02/99"), EncodeDate(1999, 2, 1));
    // every date is shown in its own century, so its text reads back to it
    for (TDateTime date : {EncodeDate(2025, 12, 31), EncodeDate(2030, 3, 15), EncodeDate(1926, 3, 5)}) {
        // The three dates lie on both sides of the pivot; written with two digits, 1926 would come
        // back as 2026.
        const std::string shown = DateToText(date);
        EXPECT_EQ(ShortTextToDate(shown), date) << shown;
    }
    EXPECT_EQ(DateToText(EncodeDate(2030, 3, 15)), "15/03/2030");
}

struct DateTextCase { int y, m, d; const char* expected; };
class DateToTextTest : public ::testing::TestWithParam<DateTextCase> {};

// The year is written with four digits, so no pivot is involved in showing a date.
TEST_P(DateToTextTest, ShowsTheDatesOwnYear) {
    const DateTextCase& c = GetParam();
    EXPECT_EQ(DateToText(EncodeDate(c.y, c.m, c.d)), c.expected);
}
INSTANTIATE_TEST_SUITE_P(Helpers, DateToTextTest, ::testing::Values(
    DateTextCase{2018, 3, 15, "15/03/2018"}, DateTextCase{1999, 12, 31, "31/12/1999"},
    DateTextCase{2080, 1, 1, "01/01/2080"},
    DateTextCase{2081, 1, 1, "01/01/2081"},   // outside the pivot's window, still its own year
    DateTextCase{1975, 6, 2, "02/06/1975"}));

TEST(Dates, DateToTextOfZeroIsEmpty) {
    // Day 0 is 30 December 1899. DateToText and TimeToHHMM take 0 to mean no value and give an
    // empty text, but DateToYYYYMMDD writes it as a real date.
    EXPECT_EQ(DateToText(0), "");
    EXPECT_EQ(DateToYYYYMMDD(0), "18991230");
    EXPECT_EQ(TimeToHHMM(0), "");
}

struct ShortDateCase { const char* s; int y, m, d; };
class ShortTextToDateTest : public ::testing::TestWithParam<ShortDateCase> {};

// Day and month may have one digit or two, and a four-digit year is taken as it stands.
TEST_P(ShortTextToDateTest, ReadsShortAndLongForms) {
    const ShortDateCase& c = GetParam();
    EXPECT_EQ(ShortTextToDate(c.s), EncodeDate(c.y, c.m, c.d)) << c.s;
}
// With the pivot at 80, the year 80 is read as 2080 and 81 as 1981. These rows therefore fail if
// the payroll program name is still set.
INSTANTIATE_TEST_SUITE_P(Helpers, ShortTextToDateTest, ::testing::Values(
    ShortDateCase{"1/2/03", 2003, 2, 1}, ShortDateCase{"01/02/99", 1999, 2, 1},
    ShortDateCase{"01/02/2030", 2030, 2, 1}, ShortDateCase{"5/3/80", 2080, 3, 5},
    ShortDateCase{"5/3/81", 1981, 3, 5}, ShortDateCase{"15/3/2018", 2018, 3, 15},
    ShortDateCase{"29/02/2000", 2000, 2, 29},
    ShortDateCase{"1/2/3", 2003, 2, 1}));       // a one-digit year takes the pivot too

class ShortTextToDateBadTest : public ::testing::TestWithParam<const char*> {};

TEST_P(ShortTextToDateBadTest, RaisesConversionErrorAndDefaultIsReturned) {
    EXPECT_THROW(ShortTextToDate(GetParam()), EConvertError) << GetParam();
    // The variant with a default catches the same error and returns exactly the value it was
    // given.
    EXPECT_EQ(ShortTextToDateDef(GetParam(), 123.0), 123.0);
}
// Covers days that do not exist, such as 29 February 2019, and also a wrong separator, a missing
// year and a stray character after a complete date.
INSTANTIATE_TEST_SUITE_P(Helpers, ShortTextToDateBadTest, ::testing::Values(
    "", "abc", "31/02/2018", "29/02/2019", "1/13/2018", "01-02-2018", "1/2", "12/12/12x"));

TEST(Dates, TextToDateOrNowFallsBackToNow) {
    // The clock goes on during the call, so the result is compared with a reading before and one
    // after it, not with a single value.
    double before = Now();
    double got = TextToDateOrNow("");
    EXPECT_GE(got, before);
    EXPECT_LE(got, Now());
    got = TextToDateOrNow("no es fecha");
    EXPECT_GE(got, before);
    // Valid text has to give its own date; without this line a function that simply returned the
    // current time would pass.
    EXPECT_EQ(TextToDateOrNow("1/2/03"), EncodeDate(2003, 2, 1));
}

struct YmdCase { const char* s; int y, m, d; };
class YYYYMMDDTest : public ::testing::TestWithParam<YmdCase> {};

// Each text is turned into a date and back, and the year, month and day functions must agree with
// the parts in the row.
TEST_P(YYYYMMDDTest, RoundTrips) {
    const YmdCase& c = GetParam();
    TDateTime d = YYYYMMDDToDate(c.s);
    EXPECT_EQ(d, EncodeDate(c.y, c.m, c.d));
    EXPECT_EQ(DateToYYYYMMDD(d), c.s);
    EXPECT_EQ(YearOfDate(d), c.y);
    EXPECT_EQ(MonthOfDate(d), c.m);
    EXPECT_EQ(DayOfDate(d), c.d);
}
// Includes the leap day of 2000 and the first day of year 1, which needs its leading zeros to come
// back as eight characters.
INSTANTIATE_TEST_SUITE_P(Helpers, YYYYMMDDTest, ::testing::Values(
    YmdCase{"20180315", 2018, 3, 15}, YmdCase{"19991231", 1999, 12, 31},
    YmdCase{"20000229", 2000, 2, 29}, YmdCase{"00010101", 1, 1, 1}));

// A date that does not exist, an empty text and one that is too short all raise; none of them
// gives 0.
TEST(Dates, YYYYMMDDToDateRaisesForImpossibleDates) {
    EXPECT_THROW(YYYYMMDDToDate("20180230"), EConvertError);
    EXPECT_THROW(YYYYMMDDToDate(""), EConvertError);
    EXPECT_THROW(YYYYMMDDToDate("2018"), EConvertError);
}

struct TimeCase { const char* s; int h, n; const char* back; };
class HHMMTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(HHMMTest, ReadsAndWritesHoursAndMinutes) {
    const TimeCase& c = GetParam();
    TDateTime t = HHMMToTime(c.s);
    // A time is a fraction of a day, so the tolerance of 1e-9 is less than a tenth of a
    // millisecond.
    EXPECT_NEAR(t, EncodeTime(c.h, c.n, 0, 0), 1e-9);
    // Midnight has the value 0, which TimeToHHMM shows as an empty text, so that row is checked
    // for reading only.
    if (c.h || c.n) EXPECT_EQ(TimeToHHMM(t), c.back);
}
// One-digit hours are accepted on input but written with two, as 9:05 comes back as 09:05.
INSTANTIATE_TEST_SUITE_P(Helpers, HHMMTest, ::testing::Values(
    TimeCase{"9:05", 9, 5, "09:05"}, TimeCase{"23:59", 23, 59, "23:59"},
    TimeCase{"00:00", 0, 0, ""}, TimeCase{"12:30", 12, 30, "12:30"}));

TEST(Dates, TimeToHHMMTakesTheTimeOfADateTime) {
    // The date part is ignored and the 59 seconds are dropped without rounding up to 07:09.
    EXPECT_EQ(TimeToHHMM(EncodeDate(2018, 1, 1) + EncodeTime(7, 8, 59, 0)), "07:08");
    // Midnight on a real date gives 00:00, because the whole value is not 0; only a plain 0 counts
    // as no time.
    EXPECT_EQ(TimeToHHMM(EncodeDate(2018, 1, 1)), "00:00");
}

class HHMMBadTest : public ::testing::TestWithParam<const char*> {};
// Empty text raises here, although TimeToHHMM produces it for 0, so the two functions do not
// reverse each other for an unset time.
TEST_P(HHMMBadTest, RaisesConversionError) {
    EXPECT_THROW(HHMMToTime(GetParam()), EConvertError) << GetParam();
}
// Hours and minutes are each checked for range, for letters and for being there at all; 1x:00
// shows that a leading digit is not enough.
INSTANTIATE_TEST_SUITE_P(Helpers, HHMMBadTest, ::testing::Values(
    "25:00", "12:60", "ab:cd", "", "1x:00", "12:"));

// ---- Files ---------------------------------------------------------------------

TEST(Files, TempFolderEndsWithADelimiter) {
    // Callers can append a file name directly, which works only because the folder ends in a
    // delimiter.
    std::string t = TempFolder();
    ASSERT_FALSE(t.empty());
    // Either delimiter is accepted, so the test does not depend on the platform it runs on.
    EXPECT_TRUE(t.back() == '/' || t.back() == '\\');
}

TEST(Files, FoundFileDateTimeConvertsTheDosStamp) {
    // The stamp holds the date in its upper 16 bits and the time in its lower 16. Years count from
    // 1980, so 38 is 2018, and seconds are stored in steps of two, so 15 is 30 seconds and an odd
    // second cannot be represented.
    TSearchRec rec;
    // 15 March 2018 10:20:30: date (38 << 9 | 3 << 5 | 15), time (10 << 11 | 20 << 5 | 15)
    rec.Time = ((38 << 9 | 3 << 5 | 15) << 16) | (10 << 11 | 20 << 5 | 15);
    // The tolerance of 1e-7 days is about 9 milliseconds, far below the two-second step, so a
    // wrong seconds field would be noticed.
    EXPECT_NEAR(FoundFileDateTime(rec),
                EncodeDate(2018, 3, 15) + EncodeTime(10, 20, 30, 0), 1e-7);
}

}  // namespace
