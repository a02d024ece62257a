/*
 * Pins down the string, number and file name routines by comparing their results with fixed
 * literals, so no outside tool is needed. Where many inputs share one check, a case struct feeds a
 * parameterized suite: the table at INSTANTIATE_TEST_SUITE_P supplies the cases, PrintTo describes
 * each one and the TEST_P body checks it. Sequences and one-off rules stand in plain TEST bodies.
 * Accented text is written as single bytes in hex escapes, and calls without explicit settings
 * expect the Spanish separators, a comma for decimals and a point for thousands.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "tests/platform/rtl/CaseNames.h"

namespace {

// ---- Copy, Pos, Delete, Insert: 1-based and tolerant ---------------------------

struct CopyCase { const char* s; int index; int count; const char* expected; };
// GoogleTest finds PrintTo by argument type, so it must stay in the same namespace as the struct.
// The name is built from the inputs: the first case becomes ABCDEF_1_3.
void PrintTo(const CopyCase& c, std::ostream* os) { PrintCaseName(os, std::string(c.s) + "_" + std::to_string(c.index) + "_" + std::to_string(c.count)); }
class CopyTest : public ::testing::TestWithParam<CopyCase> {};

// An index below 1 is treated as 1 without shortening the count: index -5 with count 2 still gives
// "AB". A count past the end is cut at the end, and a count of zero or less gives an empty string.
TEST_P(CopyTest, TakesOneBasedRangeAndToleratesBadBounds) {
    const auto& c = GetParam();
    EXPECT_EQ(Copy(c.s, c.index, c.count), c.expected) << c.s << " " << c.index << " " << c.count;
}
INSTANTIATE_TEST_SUITE_P(SysUtils, CopyTest, ::testing::Values(
    CopyCase{"ABCDEF", 1, 3, "ABC"}, CopyCase{"ABCDEF", 4, 100, "DEF"},
    CopyCase{"ABCDEF", 0, 2, "AB"}, CopyCase{"ABCDEF", -5, 2, "AB"},
    CopyCase{"ABCDEF", 7, 1, ""}, CopyCase{"ABCDEF", 6, 1, "F"},
    CopyCase{"ABCDEF", 2, 0, ""}, CopyCase{"ABCDEF", 2, -1, ""}, CopyCase{"", 1, 1, ""}));

// PosEx starts searching at the offset but still counts its answer from the start of the string,
// so "C" from 4 in "ABCABC" is 6. An offset of 0 or past the end finds nothing. LastDelimiter
// takes a set of characters: in "C:\A\B.TXT" the colon is at 2 and the backslashes at 3 and 5, so
// it answers 5.
TEST(SysUtilsPieces, PosCountsFromOneAndAnswersZeroWhenAbsent) {
    EXPECT_EQ(Pos("C", "ABCABC"), 3);
    EXPECT_EQ(Pos("X", "ABC"), 0);
    EXPECT_EQ(Pos("", "ABC"), 0);
    EXPECT_EQ(PosEx("C", "ABCABC", 4), 6);
    EXPECT_EQ(PosEx("C", "ABCABC", 7), 0);
    EXPECT_EQ(PosEx("C", "ABCABC", 0), 0);
    EXPECT_EQ(LastDelimiter("\\:", "C:\\A\\B.TXT"), 5);
}

// Each step works on the string left by the one before, so the order matters. Delete ignores an
// index outside the string, even 0, whereas Insert moves it to the nearest end: 0 puts the text in
// front and 99 appends it.
TEST(SysUtilsPieces, DeleteAndInsertWorkInPlaceWithTolerantBounds) {
    std::string s = "ABCDEF";
    Delete(s, 2, 2);
    EXPECT_EQ(s, "ADEF");
    Delete(s, 3, 100);
    EXPECT_EQ(s, "AD");
    Delete(s, 0, 1);
    EXPECT_EQ(s, "AD");
    Delete(s, 5, 1);
    EXPECT_EQ(s, "AD");
    Insert("xy", s, 2);
    EXPECT_EQ(s, "AxyD");
    Insert("<", s, 0);
    EXPECT_EQ(s, "<AxyD");
    Insert(">", s, 99);
    EXPECT_EQ(s, "<AxyD>");
}

struct TrimCase { const char* s; const char* both; const char* left; const char* right; };
void PrintTo(const TrimCase& c, std::ostream* os) { PrintCaseName(os, c.s); }
class TrimTest : public ::testing::TestWithParam<TrimCase> {};

// The one-sided forms must leave the other end alone: TrimLeft of "\t\r\na\x01" keeps the final
// \x01, and TrimRight keeps the leading tab and line break.
TEST_P(TrimTest, DropsControlCharactersAndBlanks) {
    const auto& c = GetParam();
    EXPECT_EQ(Trim(c.s), c.both);
    EXPECT_EQ(TrimLeft(c.s), c.left);
    EXPECT_EQ(TrimRight(c.s), c.right);
}
INSTANTIATE_TEST_SUITE_P(SysUtils, TrimTest, ::testing::Values(
    TrimCase{"  a b  ", "a b", "a b  ", "  a b"},
    TrimCase{"\t\r\na\x01", "a", "a\x01", "\t\r\na"},
    TrimCase{"   ", "", "", ""}, TrimCase{"", "", "", ""},
    // 0xA0 (no-break space) is above ' ' and stays.
    TrimCase{"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"}));

// Dequoting undoes quoting, and text that does not begin with the quote character comes back
// unchanged. A negative repeat count gives an empty string instead of an error.
TEST(SysUtilsPieces, QuotedStrDoublesInnerQuotes) {
    EXPECT_EQ(QuotedStr("it's"), "'it''s'");
    EXPECT_EQ(QuotedStr(""), "''");
    EXPECT_EQ(AnsiQuotedStr("a\"b", '"'), "\"a\"\"b\"");
    EXPECT_EQ(AnsiDequotedStr("'it''s'", '\''), "it's");
    EXPECT_EQ(AnsiDequotedStr("plain", '\''), "plain");
    EXPECT_EQ(StringOfChar('*', 3), "***");
    EXPECT_EQ(StringOfChar('*', -1), "");
}

struct ReplaceCase { const char* s; const char* from; const char* to; TReplaceFlags flags; const char* expected; };
// The flag bits are part of the name because the first two cases share both text and pattern and
// differ only in their flags.
void PrintTo(const ReplaceCase& c, std::ostream* os) { PrintCaseName(os, std::string(c.s) + "_" + c.from + "_" + std::to_string(c.flags.Bits)); }
class StringReplaceTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(StringReplaceTest, ReplacesFirstOrAllWithOrWithoutCase) {
    const auto& c = GetParam();
    EXPECT_EQ(StringReplace(c.s, c.from, c.to, c.flags), c.expected);
}
// Without rfReplaceAll only the first match changes. Ignoring case covers accented letters too:
// the bytes F1 41 and D1 61 both match D1 41, giving "nn". An empty pattern matches nothing, so
// the text returns unchanged. The literals are split after \xF1 because a hex escape would
// otherwise swallow the following A as another digit.
INSTANTIATE_TEST_SUITE_P(SysUtils, StringReplaceTest, ::testing::Values(
    ReplaceCase{"aXbXc", "X", "--", {}, "a--bXc"},
    ReplaceCase{"aXbXc", "X", "--", rfReplaceAll, "a--b--c"},
    ReplaceCase{"aXbxc", "x", "_", TReplaceFlags{rfReplaceAll, rfIgnoreCase}, "a_b_c"},
    ReplaceCase{"aXbxc", "x", "_", rfReplaceAll, "aXb_c"},
    // Replacement text containing the pattern is not scanned again.
    ReplaceCase{"aa", "a", "aa", rfReplaceAll, "aaaa"},
    ReplaceCase{"\xF1" "A\xD1" "a", "\xD1" "A", "n", rfReplaceAll | rfIgnoreCase, "nn"},
    ReplaceCase{"abc", "", "x", rfReplaceAll, "abc"}));

// ---- Case ------------------------------------------------------------------------

TEST(SysUtilsCase, UpperCaseTouchesAsciiOnlyAndAnsiUpperCaseAccentedLetters) {
    // The last two letters show that case pairs have no fixed distance: \xF1 and \xD1 are 0x20
    // apart, \x9A and \x8A only 0x10, and \xFF pairs with \x9F. Plain arithmetic on the byte would
    // break them.
    const std::string word = "ca\xF1\xF3n \xE7\xFF\x9A";  // cañón çÿš
    EXPECT_EQ(UpperCase(word), "CA\xF1\xF3N \xE7\xFF\x9A");
    EXPECT_EQ(AnsiUpperCase(word), "CA\xD1\xD3N \xC7\x9F\x8A");
    EXPECT_EQ(AnsiLowerCase("CA\xD1\xD3N \xC7\x9F\x8A"), word);
    // ß, µ, ÷ and × have no partner.
    EXPECT_EQ(AnsiUpperCase("\xDF\xB5\xF7"), "\xDF\xB5\xF7");
    // \xD7 and \xF7 lie 0x20 apart just like a real letter pair, so a range rule for accented
    // letters has to leave them out.
    EXPECT_EQ(AnsiLowerCase("\xD7"), "\xD7");
}

// ---- Comparison ------------------------------------------------------------------

TEST(SysUtilsCompare, CompareTextIgnoresAsciiCaseOnly) {
    // Only the sign of the result is checked, not its size. A text that is a prefix of another
    // sorts first, and \xF1 against \xD1 stays different because accented letters are not folded
    // here.
    EXPECT_EQ(CompareText("abc", "ABC"), 0);
    EXPECT_LT(CompareText("abc", "ABD"), 0);
    EXPECT_GT(CompareText("abcd", "ABC"), 0);
    EXPECT_NE(CompareText("\xF1", "\xD1"), 0);
    EXPECT_GT(CompareStr("a", "B"), 0);   // byte order
    EXPECT_TRUE(SameText("Hola", "HOLA"));
}

// Words in Spanish dictionary order: accents break ties only, ñ is its own letter after n,
// ç sorts as c with a tie-break, digits before letters.
TEST(SysUtilsCompare, AnsiCompareTextOrdersSpanishWords) {
    // A hyphen counts only when the rest is equal: "coop" comes before "co-op", yet "co-op" still
    // precedes "cop" because o sorts before p. Likewise \xE1baco precedes "abad" since c against d
    // decides before the accent. Leading blanks do count, which puts " 12" ahead of "1".
    const std::vector<std::string> ordered = {
        "  5", " 12", "1", "9", "a", "\xE1", "ab", "\xE1" "baco", "abad", "c", "\xE7" "a",
        "cb", "coop", "co-op", "cop", "n", "nz", "\xF1" "a", "\xF1" "o", "o", "z"};
    for (size_t i = 0; i < ordered.size(); ++i)
        for (size_t j = 0; j < ordered.size(); ++j) {
            // Comparing every pair in both directions also proves that swapping the arguments
            // flips the sign, which sorting relies on.
            int c = AnsiCompareText(ordered[i], ordered[j]);
            if (i < j) EXPECT_LT(c, 0) << ordered[i] << " vs " << ordered[j];
            else if (i > j) EXPECT_GT(c, 0) << ordered[i] << " vs " << ordered[j];
            else EXPECT_EQ(c, 0) << ordered[i];
        }
}

// Blanks and punctuation before the math signs, those before digits and letters.
TEST(SysUtilsCompare, AnsiCompareTextOrdersSymbolsBeforeDigitsAndLetters) {
    // Only neighbours are compared, so a new symbol must be inserted at its exact place in the
    // list.
    const std::vector<std::string> ordered = {" ", "!", ".", "_", "~", "+", "=", "0", "a"};
    for (size_t i = 0; i + 1 < ordered.size(); ++i)
        EXPECT_LT(AnsiCompareText(ordered[i], ordered[i + 1]), 0) << ordered[i] << " vs " << ordered[i + 1];
    // Control characters only break ties.
    EXPECT_GT(AnsiCompareText("a\x01" "b", "ab"), 0);
    // With the control character set aside, b against c decides. The line before has equal
    // letters, so there the extra character makes the text greater.
    EXPECT_LT(AnsiCompareText("a\x01" "b", "ac"), 0);
}

// The accent makes \xE1vila greater than avila, but the last letter outweighs it, so \xE1vila
// still comes before avilb.
TEST(SysUtilsCompare, AnsiCompareTextIgnoresCaseButNotAccents) {
    EXPECT_EQ(AnsiCompareText("\xD1" "AND\xDA", "\xF1" "and\xFA"), 0);   // ÑANDÚ / ñandú
    EXPECT_TRUE(AnsiSameText("\xC1vila", "\xE1VILA"));
    EXPECT_NE(AnsiCompareText("avila", "\xE1vila"), 0);
    EXPECT_LT(AnsiCompareText("avila", "\xE1vila"), 0);
    EXPECT_LT(AnsiCompareText("\xE1vila", "avilb"), 0);
}

// This is the reverse of byte order, where "A" (0x41) precedes "a" (0x61). Case decides only after
// the letters, so "A" still sorts before "b".
TEST(SysUtilsCompare, AnsiCompareStrPutsLowerCaseBeforeUpperAtTheLastLevel) {
    EXPECT_LT(AnsiCompareStr("a", "A"), 0);
    EXPECT_LT(AnsiCompareStr("A", "b"), 0);
    EXPECT_LT(AnsiCompareStr("\xE1", "\xC1"), 0);
    EXPECT_EQ(AnsiCompareStr("Abc", "Abc"), 0);
}

// ---- Integers --------------------------------------------------------------------

struct IntCase { const char* text; bool ok; int64_t value; };
void PrintTo(const IntCase& c, std::ostream* os) { PrintCaseName(os, c.text); }
class StrToIntTest : public ::testing::TestWithParam<IntCase> {};

// The three entry points must agree on what is valid: where TryStrToInt64 answers false,
// StrToInt64 raises and StrToInt64Def returns its fallback.
TEST_P(StrToIntTest, ReadsDecimalAndHexOrRaises) {
    const auto& c = GetParam();
    int64_t v = 0;
    EXPECT_EQ(TryStrToInt64(c.text, v), c.ok) << c.text;
    if (c.ok) {
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(StrToInt64(c.text), c.value);
    } else {
        // A try block is used instead of EXPECT_THROW so that the message can be compared. FAIL
        // ends the test if nothing is raised.
        try {
            StrToInt64(c.text);
            FAIL() << c.text;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message, std::string("'") + c.text + "' is not a valid integer value");
        }
        EXPECT_EQ(StrToInt64Def(c.text, -99), -99);
    }
}
// Blanks are accepted before the number but not after it: "  -7" reads as -7 while "12 " is
// refused. A sign may precede a hex prefix, so "-$10" is -16, but a bare sign or prefix is no
// number. One above INT64_MAX is refused rather than wrapped around.
INSTANTIATE_TEST_SUITE_P(SysUtils, StrToIntTest, ::testing::Values(
    IntCase{"42", true, 42}, IntCase{"  -7", true, -7}, IntCase{"+3", true, 3},
    IntCase{"$FF", true, 255}, IntCase{"0x1f", true, 31}, IntCase{"-$10", true, -16},
    IntCase{"9223372036854775807", true, INT64_MAX},
    IntCase{"-9223372036854775808", true, INT64_MIN},
    IntCase{"9223372036854775808", false, 0}, IntCase{"", false, 0}, IntCase{" ", false, 0},
    IntCase{"12 ", false, 0}, IntCase{"1,5", false, 0}, IntCase{"abc", false, 0},
    IntCase{"-", false, 0}, IntCase{"$", false, 0}));

// Decimal text must fit the signed range, so 2147483648 raises. Hex text may fill all 32 bits,
// which makes $FFFFFFFF the bit pattern of -1.
TEST(SysUtilsIntegers, StrToIntKeepsTo32BitsAndReadsHexAsBitPattern) {
    EXPECT_EQ(StrToInt("2147483647"), 2147483647);
    EXPECT_THROW(StrToInt("2147483648"), EConvertError);
    EXPECT_EQ(StrToInt("$FFFFFFFF"), -1);
    EXPECT_EQ(StrToIntDef("x", 5), 5);
    int v = 0;
    EXPECT_FALSE(TryStrToInt("-2147483649", v));
}

// The second argument of IntToHex is a minimum width: 255 is padded to 00FF, but 0x12345 keeps its
// five digits. A negative number shows all 64 bits, hence sixteen F's.
TEST(SysUtilsIntegers, IntToStrAndIntToHex) {
    EXPECT_EQ(IntToStr(-1234567890123LL), "-1234567890123");
    EXPECT_EQ(IntToHex(255, 4), "00FF");
    EXPECT_EQ(IntToHex(0x12345, 2), "12345");
    EXPECT_EQ(IntToHex(-1, 1), "FFFFFFFFFFFFFFFF");
}

// ---- Floats ----------------------------------------------------------------------

struct FloatTextCase { double value; const char* text; };
void PrintTo(const FloatTextCase& c, std::ostream* os) { PrintCaseName(os, c.text); }
class FloatToStrTest : public ::testing::TestWithParam<FloatTextCase> {};

TEST_P(FloatToStrTest, WritesShortestGeneralFormWithCommaSeparator) {
    EXPECT_EQ(FloatToStr(GetParam().value), GetParam().text);
}
// Fifteen significant digits hide binary noise, so 0.1 + 0.2 gives "0,3". A number with sixteen
// integer digits no longer fits and turns into exponent form, rounded to 1,23456789012346E15. On
// the small side, 0.00001 is still written out and 0.000001 is not.
INSTANTIATE_TEST_SUITE_P(SysUtils, FloatToStrTest, ::testing::Values(
    FloatTextCase{0, "0"}, FloatTextCase{1.5, "1,5"}, FloatTextCase{-0.1, "-0,1"},
    FloatTextCase{100, "100"}, FloatTextCase{1.0 / 3, "0,333333333333333"},
    FloatTextCase{0.1 + 0.2, "0,3"}, FloatTextCase{0.0001, "0,0001"},
    FloatTextCase{0.00001, "0,00001"}, FloatTextCase{0.000001, "1E-6"}, FloatTextCase{1e20, "1E20"},
    FloatTextCase{123456789012345.0, "123456789012345"},
    FloatTextCase{1234567890123456.0, "1,23456789012346E15"},
    FloatTextCase{-2.5e-7, "-2,5E-7"}));

// Changing a local settings object affects only the calls that receive it, and the same object
// must be used to read the text back.
TEST(SysUtilsFloats, FloatToStrWithOtherSettingsUsesTheirSeparator) {
    TFormatSettings fs;
    fs.DecimalSeparator = '.';
    EXPECT_EQ(FloatToStr(12.75, fs), "12.75");
    EXPECT_DOUBLE_EQ(StrToFloat("12.75", fs), 12.75);
}

struct ParseFloatCase { const char* text; bool ok; double value; };
void PrintTo(const ParseFloatCase& c, std::ostream* os) { PrintCaseName(os, c.text); }
class StrToFloatTest : public ::testing::TestWithParam<ParseFloatCase> {};

TEST_P(StrToFloatTest, ReadsTheSettingsSeparatorOnly) {
    const auto& c = GetParam();
    double v = 0;
    EXPECT_EQ(TryStrToFloat(c.text, v), c.ok) << c.text;
    if (c.ok) EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    else EXPECT_THROW(StrToFloat(c.text), EConvertError) << c.text;
}
// A point is refused outright, even as a thousands separator in "1.000,5". Digits may be missing
// on one side of the comma but not on both. Unlike integers, trailing blanks are accepted. An
// overflowing "1e999" counts as invalid text instead of becoming infinity.
INSTANTIATE_TEST_SUITE_P(SysUtils, StrToFloatTest, ::testing::Values(
    ParseFloatCase{"1,5", true, 1.5}, ParseFloatCase{" -2,25 ", true, -2.25},
    ParseFloatCase{"1,5E3", true, 1500}, ParseFloatCase{",5", true, 0.5},
    ParseFloatCase{"3,", true, 3}, ParseFloatCase{"7", true, 7},
    ParseFloatCase{"1.5", false, 0}, ParseFloatCase{"1.000,5", false, 0},
    ParseFloatCase{"", false, 0}, ParseFloatCase{",", false, 0},
    ParseFloatCase{"1E", false, 0}, ParseFloatCase{"1e999", false, 0},
    ParseFloatCase{"abc", false, 0}));

TEST(SysUtilsFloats, StrToFloatErrorNamesTheText) {
    try {
        StrToFloat("x1");
        FAIL();
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "'x1' is not a valid floating point value");
    }
}

// The anonymous namespace keeps this struct apart from the PictureCase of the Free Pascal
// cross-check, which has no expected text.
struct PictureCase { const char* format; double value; const char* expected; };
void PrintTo(const PictureCase& c, std::ostream* os) { PrintCaseName(os, std::string(c.format) + "_" + FloatToStr(c.value)); }
class FormatFloatTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(FormatFloatTest, FormatsDelphiPictures) {
    const auto& c = GetParam();
    EXPECT_EQ(FormatFloat(c.format, c.value), c.expected) << c.format << " " << c.value;
}
INSTANTIATE_TEST_SUITE_P(SysUtils, FormatFloatTest, ::testing::Values(
    PictureCase{"0.00", 3.14159, "3,14"},
    PictureCase{"0.00", 2, "2,00"},
    // 1.005 is stored as 1.00499999...; fifteen significant digits make it 1.005 again.
    PictureCase{"0.00", 1.005, "1,01"},
    PictureCase{"0.00", 2.675, "2,68"},
    PictureCase{"0.00", -2.675, "-2,68"},
    PictureCase{"#,##0.00", 1234567.891, "1.234.567,89"},
    PictureCase{"#,##0.00", -1234.5, "-1.234,50"},
    PictureCase{"#,##0.00", 0.5, "0,50"},
    PictureCase{"#,##0", 999.5, "1.000"},
    PictureCase{"#,##0", 12, "12"},
    PictureCase{"0.###", 2.5, "2,5"},
    PictureCase{"0.###", 2, "2"},
    PictureCase{"000", 7, "007"},
    PictureCase{"#.##", 0, ""},
    PictureCase{"#.##", 0.5, ",5"},
    PictureCase{"0", 123456789, "123456789"},
    PictureCase{"0.00;(0.00)", -3.1, "(3,10)"},
    PictureCase{"0.00;(0.00)", 3.1, "3,10"},
    PictureCase{"0.00;-0.00;'cero'", 0, "cero"},
    PictureCase{"0.00;-0.00;'cero'", 0.001, "cero"},
    PictureCase{"0.00", -0.001, "0,00"},
    PictureCase{"'Total: '0.00", 5, "Total: 5,00"},
    PictureCase{"0.00 \"\x80\"", 5, "5,00 \x80"},
    PictureCase{"0.0E+00", 12345, "1,2E+04"},
    PictureCase{"0.00E-00", 0.000123, "1,23E-04"},
    PictureCase{"00-00", 1234, "12-34"},
    PictureCase{"0", -0.4, "0"},
    PictureCase{"000.000", -1.5, "-001,500"},
    PictureCase{"'x'", 5, "x"}, PictureCase{";'neg'", -5, "neg"}, PictureCase{"0%", 5, "5%"},
    PictureCase{".00", 12.5, "12,50"},
    // An empty section stands for the first one.
    PictureCase{"#,##0.00;", -5, "-5,00"}, PictureCase{"0.00;;", 0, "0,00"},
    PictureCase{"#,##0.###", 1234.5, "1.234,5"},
    PictureCase{"0", 1234567890123456789.0, "1,23456789012346E18"}));

// The third argument is the number of significant digits and the fourth depends on the format:
// decimals for fixed, number and currency, but exponent digits for ffExponent. So 1234.5 with 4
// and 2 is 1,235E+03.
TEST(SysUtilsFloats, FloatToStrFFixedNumberAndCurrency) {
    EXPECT_EQ(FloatToStrF(1234.567, ffFixed, 15, 2), "1234,57");
    EXPECT_EQ(FloatToStrF(1234.567, ffNumber, 15, 2), "1.234,57");
    EXPECT_EQ(FloatToStrF(1234.5, ffCurrency, 15, 2), "1.234,50 \x80");
    EXPECT_EQ(FloatToStrF(-1234.5, ffCurrency, 15, 2), "-1.234,50 \x80");
    EXPECT_EQ(FloatToStrF(1234.5, ffExponent, 4, 2), "1,235E+03");
    EXPECT_EQ(FloatToStrF(1.0 / 3, ffGeneral, 4, 0), "0,3333");
}

// ---- Format -------------------------------------------------------------------------

TEST(SysUtilsFormat, FormatsPrintfStyleIncludingLongResults) {
    // The long text makes sure that the result is not cut to the size of some fixed buffer.
    EXPECT_EQ(Format("%s-%03d", "a", 7), "a-007");
    std::string longText(2000, 'x');
    EXPECT_EQ(Format("[%s]", longText.c_str()), "[" + longText + "]");
}

// ---- File names ------------------------------------------------------------------------

struct PathCase { const char* path; const char* name; const char* dir; const char* filePath; const char* ext; const char* drive; };
void PrintTo(const PathCase& c, std::ostream* os) { PrintCaseName(os, c.path); }
class FileNameTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(FileNameTest, SplitsWindowsPaths) {
    const auto& c = GetParam();
    EXPECT_EQ(ExtractFileName(c.path), c.name) << c.path;
    EXPECT_EQ(ExtractFileDir(c.path), c.dir) << c.path;
    EXPECT_EQ(ExtractFilePath(c.path), c.filePath) << c.path;
    EXPECT_EQ(ExtractFileExt(c.path), c.ext) << c.path;
    EXPECT_EQ(ExtractFileDrive(c.path), c.drive) << c.path;
}
// The directory drops its final delimiter while the file path keeps it, except at a root, where
// "C:\\" must keep it to stay a root. In "C:X.DBF" the colon alone ends the directory. The dot in
// "DIR.OLD\\FILE" belongs to the directory, so there is no extension. For a network path the drive
// is server plus share.
INSTANTIATE_TEST_SUITE_P(SysUtils, FileNameTest, ::testing::Values(
    PathCase{"C:\\KORVO\\DATOS\\X.DBF", "X.DBF", "C:\\KORVO\\DATOS", "C:\\KORVO\\DATOS\\", ".DBF", "C:"},
    PathCase{"C:\\X.DBF", "X.DBF", "C:\\", "C:\\", ".DBF", "C:"},
    PathCase{"C:X.DBF", "X.DBF", "C:", "C:", ".DBF", "C:"},
    PathCase{"G:/KORVO/a.b.txt", "a.b.txt", "G:/KORVO", "G:/KORVO/", ".txt", "G:"},
    PathCase{"DATOS\\NOEXT", "NOEXT", "DATOS", "DATOS\\", "", ""},
    PathCase{"DIR.OLD\\FILE", "FILE", "DIR.OLD", "DIR.OLD\\", "", ""},
    PathCase{"\\\\srv\\share\\f.txt", "f.txt", "\\\\srv\\share", "\\\\srv\\share\\", ".txt", "\\\\srv\\share"},
    PathCase{"X.DBF", "X.DBF", "", "", ".DBF", ""}));

// An existing forward slash counts as the trailing delimiter and is not doubled. ChangeFileExt
// looks for a dot only in the last path part, so "C:\\A.B\\X" gains an extension rather than
// losing ".B\\X", and an empty extension removes the dot as well.
TEST(SysUtilsFileNames, TrailingDelimiterAndChangeFileExt) {
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\KORVO"), "C:\\KORVO\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:\\KORVO\\"), "C:\\KORVO\\");
    EXPECT_EQ(IncludeTrailingPathDelimiter("C:/KORVO/"), "C:/KORVO/");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\KORVO\\"), "C:\\KORVO");
    EXPECT_EQ(ExcludeTrailingPathDelimiter("C:\\KORVO"), "C:\\KORVO");
    EXPECT_EQ(ChangeFileExt("C:\\A\\X.DBF", ".CDX"), "C:\\A\\X.CDX");
    EXPECT_EQ(ChangeFileExt("C:\\A.B\\X", ".CDX"), "C:\\A.B\\X.CDX");
    EXPECT_EQ(ChangeFileExt("X.DBF", ""), "X");
}

// Index 3 is Wednesday, so with Sunday as the first day the names count from 0.
TEST(SysUtilsFormatSettings, DefaultsAreSpanish) {
    TFormatSettings fs;
    EXPECT_EQ(fs.DecimalSeparator, ',');
    EXPECT_EQ(fs.ThousandSeparator, '.');
    EXPECT_EQ(fs.ShortDateFormat, "dd/mm/yyyy");
    EXPECT_EQ(fs.CurrencyString, "\x80");
    EXPECT_EQ(fs.LongDayNames[3], "mi\xE9rcoles");
}

TEST(SysUtilsExceptions, AbortRaisesEAbortWithItsMessage) {
    try {
        Abort();
        FAIL();
    } catch (const Exception& e) {
        // Catching by the base type shows that a general handler also receives an abort. The cast
        // is non-null only if the object really is an EAbort.
        EXPECT_NE(dynamic_cast<const EAbort*>(&e), nullptr);
        EXPECT_STREQ(e.what(), "Operation aborted");
    }
    EInOutError io("Disk full", 112);
    EXPECT_EQ(io.ErrorCode, 112);
    EXPECT_EQ(io.Message, "Disk full");
}

}  // namespace
