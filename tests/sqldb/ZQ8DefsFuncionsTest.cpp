/*
 * Checks the ZQ8Funcions helpers for text, numbers, dates, money, colours and scrambling, mostly
 * through tables of inputs and expected results, and then the list of font files to remove. Some
 * tests call the framework's free functions beside them, to fix where both agree, as in
 * scrambling, and where they differ, as in the year pivot. Accented letters are written as single
 * bytes, so the texts are 8-bit and not UTF-8. The tests share the global program name, which one
 * of them changes and puts back.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "sqldb/ZQ8DefsFuncions.h"

namespace {

struct PadZeroCase { const char* s; const char* expected; };
class PadZero4Test : public ::testing::TestWithParam<PadZeroCase> {};

// Blanks count as characters, so " 7" gets only two zeros and becomes "00 7". Longer text keeps
// its first four characters, and blank or empty text gives "" and not "0000".
TEST_P(PadZero4Test, PadsUntrimmedTextAndCutsLongOnes) {
    EXPECT_EQ(ZQ8Funcions::PadZero4(GetParam().s), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(NewerHelpers, PadZero4Test, ::testing::Values(
    PadZeroCase{"7", "0007"}, PadZeroCase{"12345", "1234"}, PadZeroCase{"  ", ""},
    PadZeroCase{" 7", "00 7"}, PadZeroCase{"", ""}, PadZeroCase{"2018", "2018"}));

struct NthFieldCase { const char* text; int n; const char* expected; };
class NthFieldTest : public ::testing::TestWithParam<NthFieldCase> {};

// Fields count from 1, and 0 is read as 1. Two separators in a row enclose an empty field that
// still counts, and a number past the last field gives "".
TEST_P(NthFieldTest, SplitsAtTheSeparator) {
    EXPECT_EQ(ZQ8Funcions::NthField(GetParam().text, GetParam().n, "\x01"), GetParam().expected);
}
// The literals are split after "\x01" because a hex escape takes in every hex digit that follows:
// "\x01b" would be the single byte 0x1B.
INSTANTIATE_TEST_SUITE_P(NewerHelpers, NthFieldTest, ::testing::Values(
    NthFieldCase{"a\x01" "b\x01" "c", 1, "a"}, NthFieldCase{"a\x01" "b\x01" "c", 2, "b"},
    NthFieldCase{"a\x01" "b\x01" "c", 3, "c"}, NthFieldCase{"a\x01" "b\x01" "c", 4, ""},
    NthFieldCase{"a\x01" "b\x01" "c", 0, "a"}, NthFieldCase{"a\x01\x01" "c", 2, ""},
    NthFieldCase{"a\x01\x01" "c", 3, "c"},
    // the stored connection text: host, user, scrambled password
    NthFieldCase{"localhost\x01" "SYSDBA\x01\x01\x01", 2, "SYSDBA"},
    NthFieldCase{"localhost\x01\x01", 3, ""}, NthFieldCase{"", 1, ""}));

TEST(NewerHelpers, NthFieldTakesMultiCharacterSeparators) {
    EXPECT_EQ(ZQ8Funcions::NthField("a::b::c", 2, "::"), "b");
    EXPECT_EQ(ZQ8Funcions::NthField("a::b::c", 3, "::"), "c");
}

struct DmyCase { const char* s; int y, m, d; };
class DMYToDateTest : public ::testing::TestWithParam<DmyCase> {};

// Two-digit years above 80 belong to the 1900s and the rest to the 2000s: 81 gives 1981, but 80
// gives 2080. Four-digit years are taken as written.
TEST_P(DMYToDateTest, UsesPivot80) {
    const DmyCase& c = GetParam();
    EXPECT_EQ(ZQ8Funcions::DMYToDate(c.s), EncodeDate(c.y, c.m, c.d)) << c.s;
}
INSTANTIATE_TEST_SUITE_P(NewerHelpers, DMYToDateTest, ::testing::Values(
    DmyCase{"5/3/81", 1981, 3, 5}, DmyCase{"5/3/80", 2080, 3, 5}, DmyCase{"05/03/1981", 1981, 3, 5},
    DmyCase{"31/12/99", 1999, 12, 31}, DmyCase{"1/1/00", 2000, 1, 1}, DmyCase{"5/3/25", 2025, 3, 5},
    DmyCase{"5/3/26", 2026, 3, 5}));

// The framework's pivot depends on the program name, the newer helper's does not: under this name
// year 60 is 1960 for one and 2060 for the other. The old name is put back at the end, since the
// global outlives the test.
TEST(NewerHelpers, PivotStays80EvenInThePayrollProgram) {
    std::string saved = ZQ7GLOB->ProgramName;
    ZQ7GLOB->ProgramName = "VELMORA";
    EXPECT_EQ(ZQ8Funcions::DMYToDate("5/3/60"), EncodeDate(2060, 3, 5));
    EXPECT_EQ(ShortTextToDate("5/3/60"), EncodeDate(1960, 3, 5));  // the framework's differs
    ZQ7GLOB->ProgramName = saved;
}

// One helper raises on text that is no date, the other returns the current time for it. The clock
// is read first, so a fallback result can only be equal or later.
TEST(NewerHelpers, DMYToDateRaisesAndTextToDateOrNowFallsBack) {
    EXPECT_THROW(ZQ8Funcions::DMYToDate("31/02/2018"), EConvertError);
    EXPECT_THROW(ZQ8Funcions::DMYToDate("hola"), EConvertError);
    double before = Now();
    EXPECT_GE(ZQ8Funcions::TextToDateOrNow(""), before);
    EXPECT_GE(ZQ8Funcions::TextToDateOrNow("31/02/2018"), before);
    EXPECT_EQ(ZQ8Funcions::TextToDateOrNow("5/3/81"), EncodeDate(1981, 3, 5));
}

struct ReplaceCase { const char* s; const char* from; const char* to; bool ignoreCase; const char* expected; };
class NewerReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

// Inserted text is not searched again: replacing "a" by "aa" in "aa" gives "aaaa" and ends. An
// empty search text leaves the input unchanged.
TEST_P(NewerReplaceAllTest, ReplacesWithOrWithoutCase) {
    const ReplaceCase& c = GetParam();
    EXPECT_EQ(ZQ8Funcions::ReplaceAll(c.s, c.from, c.to, c.ignoreCase), c.expected);
}
INSTANTIATE_TEST_SUITE_P(NewerHelpers, NewerReplaceAllTest, ::testing::Values(
    ReplaceCase{"aXbx", "x", "yy", false, "aXbyy"},
    ReplaceCase{"aXbx", "x", "yy", true, "ayybyy"},
    ReplaceCase{"aa", "a", "aa", false, "aaaa"},
    ReplaceCase{"aa", "A", "aA", true, "aAaA"},       // inserted text keeps its case
    ReplaceCase{"VLEMP VlEmp", "vlemp", "QFEMP", true, "QFEMP QFEMP"},
    ReplaceCase{"N\xD3MINA n\xF3mina", "n\xF3mina", "X", true, "X X"},  // accented letters too
    ReplaceCase{"abc", "", "z", true, "abc"},
    ReplaceCase{"", "a", "z", true, ""},
    ReplaceCase{"aaa", "a", "a", true, "aaa"}));

struct NewerValIntCase { const char* s; int expected; };
class NewerValIntTest : public ::testing::TestWithParam<NewerValIntCase> {};

// Skips blanks before and after the sign and stops at the first character that is no digit, so "
// -12abc" is -12. Without digits the result is 0, and so it is for 2147483648, one more than a
// 32-bit int can hold; it does not wrap.
TEST_P(NewerValIntTest, ReadsLeniently) {
    EXPECT_EQ(ZQ8Funcions::ValInt(GetParam().s), GetParam().expected) << GetParam().s;
}
INSTANTIATE_TEST_SUITE_P(NewerHelpers, NewerValIntTest, ::testing::Values(
    NewerValIntCase{" -12abc", -12}, NewerValIntCase{"abc", 0}, NewerValIntCase{"+ 7", 7},
    NewerValIntCase{"2147483648", 0}, NewerValIntCase{"", 0}, NewerValIntCase{"0042", 42}));

// Counts beyond the text give the whole text and negative ones give "". PadLeft leaves text that
// already has the full width alone, and an empty pad text in PadRight means blanks.
TEST(NewerHelpers, TextPiecesTakeThirtyTwoBitCounts) {
    EXPECT_EQ(ZQ8Funcions::RightStr("abc", 5), "abc");
    EXPECT_EQ(ZQ8Funcions::RightStr("abc", -1), "");
    EXPECT_EQ(ZQ8Funcions::RightStr("abc", 2), "bc");
    EXPECT_EQ(ZQ8Funcions::LeftStr("abc", 2), "ab");
    EXPECT_EQ(ZQ8Funcions::LeftStr("abc", 0), "");
    // 70000 would wrap to 4464 in a 16-bit count; here it is the whole text
    EXPECT_EQ(ZQ8Funcions::PadLeft("5", 70000, "0").size(), 70000u);
    EXPECT_EQ(ZQ8Funcions::PadLeft("00012", 5, "0"), "00012");
    EXPECT_EQ(ZQ8Funcions::PadLeft("12", 5, "0") + ZQ8Funcions::PadLeft("1", 3, "0"), "00012001");
    EXPECT_EQ(ZQ8Funcions::PadRight("x", 3, ""), "x  ");
    EXPECT_EQ(ZQ8Funcions::TrimBoth("\t a \r\n"), "a");
}

// Empty text passes as all digits but does not start with one, so a caller that needs a number has
// to test for empty text separately.
TEST(NewerHelpers, DigitsTests) {
    EXPECT_TRUE(ZQ8Funcions::IsAllDigits(""));
    EXPECT_TRUE(ZQ8Funcions::IsAllDigits("0123"));
    EXPECT_FALSE(ZQ8Funcions::IsAllDigits("12 "));
    EXPECT_FALSE(ZQ8Funcions::StartsWithDigit(""));
    EXPECT_TRUE(ZQ8Funcions::StartsWithDigit("9a"));
    EXPECT_FALSE(ZQ8Funcions::StartsWithDigit(" 9"));
}

// Raw counts ten-thousandths: "12,5" is 125000, and "1,23456" is rounded from 12345.6 to 12346.
// "0,00005" is exactly half a unit and goes to 0. The decimal sign is a comma both ways. An
// impossible day such as 30 February raises and does not roll over into March.
TEST(NewerHelpers, MoneyAndDates) {
    EXPECT_EQ(ZQ8Funcions::ValCurrency("  12,5\t").Raw, 125000);
    EXPECT_EQ(ZQ8Funcions::ValCurrency("   ").Raw, 0);
    EXPECT_EQ(ZQ8Funcions::ValCurrency("1,23456").Raw, 12346);
    EXPECT_EQ(ZQ8Funcions::ValCurrency("0,00005").Raw, 0);
    EXPECT_EQ(ZQ8Funcions::CurrencyToText(Currency::FromRaw(125000)), "12,5");
    EXPECT_EQ(ZQ8Funcions::DecimalSeparatorText(), ",");
    TDateTime d = ZQ8Funcions::YYYYMMDDToDate("20180315");
    EXPECT_EQ(ZQ8Funcions::DateToYYYYMMDD(d), "20180315");
    EXPECT_EQ(ZQ8Funcions::DayOfDate(d), 15);
    EXPECT_EQ(ZQ8Funcions::MonthOfDate(d), 3);
    EXPECT_EQ(ZQ8Funcions::YearOfDate(d), 2018);
    EXPECT_THROW(ZQ8Funcions::YYYYMMDDToDate("20180230"), EConvertError);
}

struct ColourCase { uint32_t colour; const char* expected; };
class ColorToRGBHexTest : public ::testing::TestWithParam<ColourCase> {};

// The number holds red in its lowest byte, so the bytes come out reversed: 0x123456 gives
// "563412". A top byte other than zero is added as a fourth pair, which makes the text eight
// characters long.
TEST_P(ColorToRGBHexTest, WritesRedGreenBlue) {
    EXPECT_EQ(ZQ8Funcions::ColorToRGBHex(GetParam().colour), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(NewerHelpers, ColorToRGBHexTest, ::testing::Values(
    ColourCase{0xE1FFFF, "FFFFE1"}, ColourCase{0x0000FF, "FF0000"}, ColourCase{0, "000000"},
    ColourCase{0x123456, "563412"}, ColourCase{0x80000005, "05000080"}));

TEST(NewerHelpers, DefaultEditBackColourIsLightYellow) {
    EXPECT_EQ(DefaultEditBackColour(), 0xE1FFFFu);
    EXPECT_EQ(ZQ8Funcions::ColorToRGBHex(DefaultEditBackColour()), "FFFFE1");
}

// The scrambled text keeps its length, and each side must read what the other has stored; a change
// to only one of them would make stored passwords unreadable.
TEST(NewerHelpers, ScrambleIsTheFrameworksAndSelfInverse) {
    const std::string clear = "Contrase\xF1" "a 2018!";
    const std::string stored = ZQ8Funcions::ScrambleText(clear);
    EXPECT_NE(stored, clear);
    EXPECT_EQ(stored.size(), clear.size());
    EXPECT_EQ(ZQ8Funcions::UnscrambleText(stored), clear);
    // both sides read each other's stored texts
    EXPECT_EQ(stored, ScrambleText(clear));
    EXPECT_EQ(UnscrambleText(stored), clear);
    EXPECT_EQ(ZQ8Funcions::ScrambleText(""), "");
    // a user's password moves from the older table to the newer one lower-cased
    EXPECT_EQ(ZQ8Funcions::ScrambleText("clave"),
              ScrambleText(AnsiLowerCase(UnscrambleText(ScrambleText("CLAVE")))));
}

// The process id in the folder name keeps test runs at the same time apart. The folder ends in "/"
// because the file names are simply appended to it. A file may be listed more than once, as
// tahoma.ttf is.
TEST(FontCleanUp, ListsTheFilesInRemovalOrderAndSkipsLtypeWhenAbsent) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / ("zq8fonts-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string folder = dir.string() + "/";

    std::vector<std::string> without = ZQ8FontFilesToRemove(folder);
    ASSERT_EQ(without.size(), 13u);
    EXPECT_EQ(without.front(), folder + "ZQ8PR9.FON");
    EXPECT_EQ(without[6], folder + "tahoma.ttf");
    EXPECT_EQ(without.back(), folder + "tahoma.ttf");

    // Once this file exists, two entries join the list, at 11 and at the end, and it grows from 13
    // to 15. The file is named in upper case but listed in lower case.
    std::ofstream(dir / "LTYPE.TTF") << "x";
    std::vector<std::string> with = ZQ8FontFilesToRemove(folder);
    ASSERT_EQ(with.size(), 15u);
    EXPECT_EQ(with[11], folder + "ltype.ttf");
    EXPECT_EQ(with[14], folder + "ltype.ttf");

    // Static, so that the lambda can reach it without a capture; it is cleared because it would
    // keep its entries if the test ran again in the same process.
    static std::vector<std::string> removed;
    removed.clear();
    RemoveZQ8Fonts(folder, [](const std::string& path) {
        removed.push_back(path);
        return false;  // failures are ignored: every entry is still tried
    });
    EXPECT_EQ(removed, with);
    fs::remove_all(dir);
}

}  // namespace
