/*
 * Exercises text libraries, language-dependent date names, formatting, Base64 decoding and the
 * running of programs. Library tests write a small file with TTextLibrary::Build, load it through
 * TFitxerDLL and read texts back by number. A text holds a caption and a hint divided by a bar,
 * and the date names of a language occupy a block of numbers of their own. Loading date names
 * changes the global FormatSettings, which the fixture saves and restores. The remaining tests are
 * mostly tables of input and expected output.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/Stdutils.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/TextLibrary.h"

namespace {

namespace fs = std::filesystem;

// Base of the date-name block of a language in a text library.
uint16_t DateNamesBase(int language) { return static_cast<uint16_t>(language * 38 - 23036); }

// A text library written to a scratch folder for the tests of this file.
class TextLibraryFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together give each test its own folder, so runs side by side do
        // not share files.
        dir_ = fs::temp_directory_path() / ("zq-stdutils-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        savedSettings_ = FormatSettings;
    }
    void TearDown() override {
        FormatSettings = savedSettings_;
        fs::remove_all(dir_);
    }
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // before its path is returned.
    std::string Write(const std::string& name, const std::map<uint32_t, std::string>& texts) {
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << TTextLibrary::Build(texts);
        return p.string();
    }
    std::map<uint32_t, std::string> DateNames(int language, const std::string& tag) {
        std::map<uint32_t, std::string> t;
        // A block has 38 numbers: short months at 1 to 12, long months at 13 to 24, short days at
        // 25 to 31 and long days at 32 to 38. For language 2 the base is 76 - 23036 = -22960,
        // which becomes 42576 in 16 bits, so the block runs from 42577 to 42614.
        uint16_t b = DateNamesBase(language);
        for (int i = 1; i <= 12; ++i) {
            t[b + i] = tag + "m" + std::to_string(i);
            t[b + 12 + i] = tag + "month" + std::to_string(i);
        }
        for (int i = 1; i <= 7; ++i) {
            t[b + 24 + i] = tag + "d" + std::to_string(i);
            t[b + 31 + i] = tag + "day" + std::to_string(i);
        }
        return t;
    }
    fs::path dir_;
    TFormatSettings savedSettings_;
};

TEST_F(TextLibraryFixture, SplitsCaptionAndHint) {
    TFitxerDLL dll;
    // The first bar divides the text, so "a|b|c" has the hint "b|c". Without a bar the whole text
    // serves as both caption and hint; a leading bar leaves the caption empty.
    dll.SetFitxer(Write("TRVLNG01.DLL", {{10, "Guardar|Guarda el registro"},
                                         {11, "Sin barra"},
                                         {12, "a|b|c"},
                                         {13, "|solo ayuda"}}));
    EXPECT_EQ(dll.Text(10), "Guardar");
    EXPECT_EQ(dll.HintText(10), "Guarda el registro");
    EXPECT_EQ(dll.Text(11), "Sin barra");
    EXPECT_EQ(dll.HintText(11), "Sin barra");
    EXPECT_EQ(dll.Text(12), "a");
    EXPECT_EQ(dll.HintText(12), "b|c");
    EXPECT_EQ(dll.Text(13), "");
    EXPECT_EQ(dll.HintText(13), "solo ayuda");
    // An unknown number gives an empty text and does not raise.
    EXPECT_EQ(dll.Text(99), "");
    EXPECT_EQ(DllText(&dll, 10), "Guardar");
    EXPECT_EQ(DllHintText(&dll, 10), "Guarda el registro");
}

TEST_F(TextLibraryFixture, TextsAreReadThroughA1024ByteBuffer) {
    TFitxerDLL dll;
    dll.SetFitxer(Write("LONG.DLL", {{1, std::string(2000, 'x')}}));
    // 1024 bytes less the terminating zero leave 1023 characters; the rest of the text is cut
    // without an error.
    EXPECT_EQ(dll.Text(1), std::string(1023, 'x'));
}

TEST_F(TextLibraryFixture, EmptyNameFreesTheLibrary) {
    TFitxerDLL dll;
    dll.SetFitxer(Write("TRVLNG01.DLL", {{10, "Guardar|Hint"}}));
    // Proves that a library was loaded, otherwise the null handle below would say nothing about
    // freeing it.
    ASSERT_NE(dll.Handle(), nullptr);
    dll.SetFitxer("");
    EXPECT_EQ(dll.Handle(), nullptr);
    EXPECT_EQ(dll.Fitxer(), "");
    EXPECT_EQ(dll.Text(10), "");
    EXPECT_EQ(dll.HintText(10), "");
}

TEST_F(TextLibraryFixture, MissingLibraryRaisesAndLeavesNoneLoaded) {
    TFitxerDLL dll;
    // A good library is loaded first, to show that a failed change drops the old one as well and
    // does not fall back to it.
    dll.SetFitxer(Write("TRVLNG01.DLL", {{10, "Guardar"}}));
    const std::string missing = (dir_ / "NOEXISTE.DLL").string();
    try {
        dll.SetFitxer(missing);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The literal is split because a hexadecimal escape takes in as many hex digits as follow,
        // and the "a" would become part of it. The byte is an accented i in Latin-1.
        EXPECT_EQ(e.Message, "Imposible abrir librer\xED" "a : " + missing);
    }
    EXPECT_EQ(dll.Handle(), nullptr);
    EXPECT_EQ(dll.Text(10), "");
}

TEST_F(TextLibraryFixture, ProgramTableHoldsNothingWithoutLibrary) {
    EXPECT_EQ(DllText(nullptr, 10), "");
    EXPECT_EQ(DllHintText(nullptr, 10), "");
}

TEST_F(TextLibraryFixture, PublishedPropertyLoadsTheLibrary) {
    TFitxerDLL dll;
    const TPropInfo* prop = dll.ClassInfo()->FindProp("fitxer");
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(dll.ClassName(), "TFitxerDLL");
    // Writing the property has to load the library just as SetFitxer does, since streams and other
    // generic code set it by name.
    prop->SetStr(dll, Write("TRVLNG02.DLL", {{5, "Desar|Desa"}}));
    EXPECT_EQ(dll.Text(5), "Desar");
}

TEST_F(TextLibraryFixture, LoadDateNamesAppliesTheLanguageBlockOnce) {
    TFitxerDLL dll;
    std::map<uint32_t, std::string> texts = DateNames(2, "ca-");
    dll.SetFitxer(Write("TRVLNG02.DLL", texts));
    dll.LoadDateNames(2);
    // Text numbers in a block start at 1 and the arrays at 0, so month 1 lands in element 0.
    EXPECT_EQ(FormatSettings.ShortMonthNames[0], "ca-m1");
    EXPECT_EQ(FormatSettings.LongMonthNames[11], "ca-month12");
    EXPECT_EQ(FormatSettings.ShortDayNames[0], "ca-d1");   // Sunday first
    EXPECT_EQ(FormatSettings.LongDayNames[6], "ca-day7");

    // the same language and library again changes nothing
    FormatSettings.LongMonthNames[0] = "changed";
    dll.LoadDateNames(2);
    EXPECT_EQ(FormatSettings.LongMonthNames[0], "changed");

    // another language reads its own block
    std::map<uint32_t, std::string> both = DateNames(1, "es-");
    // Language 1 ends at number 42576 and language 2 begins at 42577, so merging the two maps
    // overwrites nothing.
    both.insert(texts.begin(), texts.end());
    TFitxerDLL other;
    other.SetFitxer(Write("TRVLNG01.DLL", both));
    other.LoadDateNames(1);
    EXPECT_EQ(FormatSettings.LongMonthNames[0], "es-month1");
}

TEST_F(TextLibraryFixture, LoadDateNamesKeepsNamesTheLibraryLacks) {
    TFitxerDLL dll;
    dll.SetFitxer(Write("SINFECHAS.DLL", {{1, "x"}}));
    const std::string before = FormatSettings.LongMonthNames[2];
    // None of the numbers in the block of language 7 exist in this library, so the names in use
    // must stay and not turn empty.
    dll.LoadDateNames(7);
    EXPECT_EQ(FormatSettings.LongMonthNames[2], before);
}

TEST_F(TextLibraryFixture, DllFormatFormatsTheLibraryText) {
    TFitxerDLL dll;
    dll.SetFitxer(Write("F.DLL", {{1, "Empresa %s, ejercicio %d|hint"}}));
    // Only the caption is used as the pattern; the hint after the bar does not reach the result.
    EXPECT_EQ(DllFormat(&dll, 1, {"0001", 2018}), "Empresa 0001, ejercicio 2018");
    // Swapping the arguments fails because %s does not accept a number nor %d a text.
    EXPECT_THROW(DllFormat(&dll, 1, {2018, "0001"}), EConvertError);
}

struct FormatCase { const char* pattern; std::vector<Variant> args; const char* expected; };
class FormatWithArgsTest : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatWithArgsTest, FollowsTheDelphiRules) {
    const FormatCase& c = GetParam();
    std::string got;
    // The length of a braced list is fixed when compiling, so the number of arguments picks the
    // call. Two are the limit: a table row with more would lose the rest here.
    switch (c.args.size()) {
        case 0: got = FormatWithArgs(c.pattern, {}); break;
        case 1: got = FormatWithArgs(c.pattern, {c.args[0]}); break;
        default: got = FormatWithArgs(c.pattern, {c.args[0], c.args[1]}); break;
    }
    EXPECT_EQ(got, c.expected) << c.pattern;
}
// The expected texts use a decimal comma and dots between thousands, and %f without a precision
// gives two decimals. A precision on %d pads with zeros, on %s it cuts the text. "%1:s" picks the
// argument by index, counting from 0.
INSTANTIATE_TEST_SUITE_P(Stdutils, FormatWithArgsTest, ::testing::Values(
    FormatCase{"%d%%", {Variant(50)}, "50%"},
    FormatCase{"[%5d]", {Variant(42)}, "[   42]"},
    FormatCase{"[%-5d]", {Variant(42)}, "[42   ]"},
    FormatCase{"%.4d", {Variant(7)}, "0007"},
    FormatCase{"%x", {Variant(255)}, "FF"},
    FormatCase{"%.2f", {Variant(3.14159)}, "3,14"},
    FormatCase{"%f", {Variant(2.5)}, "2,50"},
    FormatCase{"%n", {Variant(1234567.891)}, "1.234.567,89"},
    FormatCase{"%.3s", {Variant("abcdef")}, "abc"},
    FormatCase{"%1:s %0:s", {Variant("a"), Variant("b")}, "b a"},
    FormatCase{"sin nada", {}, "sin nada"}));

// Each mismatch raises EConvertError: a wrong type, too few arguments, an unknown letter, or a
// pattern that ends inside a specifier.
TEST(Stdutils, FormatWithArgsRaisesOnMismatch) {
    EXPECT_THROW(FormatWithArgs("%d", {"texto"}), EConvertError);
    EXPECT_THROW(FormatWithArgs("%s", {12}), EConvertError);
    EXPECT_THROW(FormatWithArgs("%d %d", {1}), EConvertError);   // missing argument
    EXPECT_THROW(FormatWithArgs("%q", {1}), EConvertError);
    EXPECT_THROW(FormatWithArgs("50%", {}), EConvertError);      // a lone % at the end
}

// The result is a std::string because decoded bytes may include zeros, which would end a plain C
// string early.
struct Base64Case { const char* in; std::string out; };
class Base64DecodeTest : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64DecodeTest, DecodesWholeGroups) {
    EXPECT_EQ(Base64Decode(GetParam().in), GetParam().out) << GetParam().in;
}
// Input is taken four characters at a time, and an incomplete group at the end is dropped:
// "TWFuTW" gives "Man" and nothing for "TW". Padding shortens the last group instead, so "TWE="
// gives two bytes.
INSTANTIATE_TEST_SUITE_P(Stdutils, Base64DecodeTest, ::testing::Values(
    Base64Case{"TWFu", "Man"}, Base64Case{"TWE=", "Ma"}, Base64Case{"TQ==", "M"},
    Base64Case{"TWFuTW", "Man"}, Base64Case{"", ""},
    Base64Case{"AP8A", std::string("\x00\xFF\x00", 3)},
    Base64Case{"+/+/", "\xFB\xFF\xBF"},
    Base64Case{"TWFuIGlzIGRpc3Rpbmd1aXNoZWQ=", "Man is distinguished"},
    Base64Case{"TW!u", "M`"}));  // a stray character counts as none (value 0)

TEST(Stdutils, RunAndWaitGivesTheExitCode) {
    // The quoted part has to stay one argument. Split at the blank, the shell would run a bare
    // "exit" and answer 0 instead of 3.
    EXPECT_EQ(RunAndWait("/bin/sh -c \"exit 3\"", 1), 3);
    EXPECT_EQ(RunAndWait("/bin/true", 1), 0);
    // A program that cannot be started is reported as -1, not as an exception.
    EXPECT_EQ(RunAndWait("/no/such/program.exe", 1), -1);
}

}  // namespace
