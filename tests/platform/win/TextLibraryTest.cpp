/*
 * Checks text catalogues from source to lookup: UTF-8 source is parsed into numbered Windows-1252
 * texts, built into a binary table and read back through TTextLibrary or the module calls
 * LoadLibrary, LoadString and FreeLibrary. Some fixtures write their own library to a scratch
 * drive, while others need the catalogues and build tool that must already stand in the programs'
 * folder. A shared object goes through the same module calls, to show that code and text modules
 * keep apart.
 */
#include "platform/win/TextLibrary.h"
#include "platform/win/WinModules.h"
#include "platform/win/WinProcess.h"

#include "platform/rtl/WinPath.h"

#include <gtest/gtest.h>

#include <cctype>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Readable, regex-safe case names in test listings.
std::string CaseLabel(const std::string& text) {
    std::string out;
    for (unsigned char c : text) out += std::isalnum(c) ? static_cast<char>(c) : '_';
    return out;
}

// A failed parse is recorded but doesn't stop the caller, which then goes on with whatever texts
// were gathered.
std::map<uint32_t, std::string> Parse(const std::string& src) {
    std::map<uint32_t, std::string> texts;
    std::string error;
    EXPECT_TRUE(ParseTextCatalogue(src, texts, error)) << error;
    return texts;
}

TEST(TextCatalogue, ParsesEscapesCommentsAndKeepsBar) {
    // The source mixes a UTF-8 byte order mark, both line endings, an empty line and an indented
    // comment; none of them may end up in a text. The bar isn't special to the parser and stays in
    // the text.
    auto texts = Parse(
        "\xEF\xBB\xBF# Ventana de prueba\n"
        "100\tGuardar|Guarda el registro\r\n"
        "\n"
        "   # otro comentario\n"
        "101\tL\xC3\xADnea 1\\nL\xC3\xADnea 2\\t\\\\fin\\x\n"
        "102\t\xE2\x82\xAC \xC3\xB1\xC3\xA7\n"
        "103\t\n");
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[100], "Guardar|Guarda el registro");
    // The escapes n, t and a doubled backslash are replaced, while the unknown \x keeps its
    // backslash. The two UTF-8 bytes C3 AD become the single byte ED.
    EXPECT_EQ(texts[101], "L\xEDnea 1\nL\xEDnea 2\t\\fin\\x");
    EXPECT_EQ(texts[102], "\x80 \xF1\xE7");
    EXPECT_EQ(texts[103], "");
}

struct BadCatalogue {
    const char* source;
    const char* errorPart;
};
void PrintTo(const BadCatalogue& c, std::ostream* os) { *os << CaseLabel(c.errorPart); }


class TextCatalogueFaultTest : public ::testing::TestWithParam<BadCatalogue> {};

TEST_P(TextCatalogueFaultTest, RejectsWithLine) {
    std::map<uint32_t, std::string> texts;
    std::string error;
    EXPECT_FALSE(ParseTextCatalogue(GetParam().source, texts, error));
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TextCatalogueFaultTest,
    ::testing::Values(BadCatalogue{"1\tuno\n1\totro\n", "line 2: number 1 defined twice"},
                      BadCatalogue{"1 uno\n", "line 1: no tab"},
                      BadCatalogue{"# x\n1a\tuno\n", "line 2: bad number"},
                      BadCatalogue{"1\t\xE4\xB8\xAD\n", "Windows-1252"},   // a CJK character
                      BadCatalogue{"1\t\xC3\n", "Windows-1252"}));        // cut UTF-8

TEST(TextLibraryFormat, RejectsDamagedTables) {
    std::string good = TTextLibrary::Build({{1, "a"}, {2, "bc"}});
    TTextLibrary lib;
    ASSERT_TRUE(lib.LoadFromBytes(good));
    std::string text;
    EXPECT_TRUE(lib.Find(2, text));
    EXPECT_EQ(text, "bc");

    // The header and each entry take 12 bytes, so 12 + 12 + 8 = 32 is where the second entry's
    // length starts.
    std::string pastEnd = good;
    pastEnd[12 + 12 + 8] = 100;  // second length runs past the file
    EXPECT_FALSE(lib.LoadFromBytes(pastEnd));
    // A failed load also drops the table loaded before: number 1 was there after the good load and
    // is gone now.
    EXPECT_FALSE(lib.Find(1, text));

    std::string unsorted = good;
    // The first entry's number starts right after the header. Changing 1 to 5 puts it above the 2
    // that follows, and the table must be in rising order.
    unsorted[12] = 5;  // first number above the second
    EXPECT_FALSE(lib.LoadFromBytes(unsorted));

    std::string hugeCount = good;
    // Byte 11 is the last of the header; 0x7F there makes the count far larger than the file can
    // hold.
    hugeCount[11] = 0x7F;
    EXPECT_FALSE(lib.LoadFromBytes(hugeCount));
    EXPECT_FALSE(lib.LoadFromBytes("MZ\x90"));
}

// A library written to a drive folder, loaded and read as the system does.
class TextModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zq_textlib_XXXXXX";
        root_ = ::mkdtemp(tmpl);
        fs::create_directories(root_ + "/C/KORVO");
        SetDriveFolder('C', root_ + "/C");
        // The texts include 65535, the highest 16-bit number, to cover the end of the range.
        auto texts = Parse("115\tS\n116\tN\n300\tGuardar|Guarda el registro\n65535\t\xC3\x9Altimo\n");
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before a test loads it. Its lower-case name differs from the upper-case one the tests
        // ask for.
        std::ofstream(root_ + "/C/KORVO/trlang01.dll", std::ios::binary) << TTextLibrary::Build(texts);
    }
    void TearDown() override {
        SetDriveFolder('C', "");
        fs::remove_all(root_);
    }
    std::string root_;
};

TEST_F(TextModuleTest, LoadStringReadsTextsAndMissingNumbersAreEmpty) {
    HMODULE m = LoadLibrary("C:\\KORVO\\TRLANG01.DLL");
    ASSERT_NE(m, nullptr) << LastLoadLibraryError();
    std::string text;
    // The result is the length in bytes: 7 for the first word, 1 for the bar and 18 for the rest
    // give 26.
    EXPECT_EQ(LoadString(m, 300, text), 26);
    EXPECT_EQ(text, "Guardar|Guarda el registro");
    EXPECT_EQ(LoadString(m, 115, text), 1);
    EXPECT_EQ(text, "S");
    EXPECT_EQ(LoadString(m, 65535, text), 6);
    EXPECT_EQ(text, "\xDAltimo");
    // A missing number also empties the string, so the text of the previous call can't be taken
    // for this one.
    EXPECT_EQ(LoadString(m, 301, text), 0);
    EXPECT_EQ(text, "");
    char buf[8];
    // The buffer of 8 takes 7 characters and the closing zero; the text is cut, and the result
    // counts what was copied.
    EXPECT_EQ(LoadString(m, 300, buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "Guardar");
    // A text library has no code entries, so even the name of a real function finds nothing.
    EXPECT_EQ(GetProcAddress(m, "LoadString"), nullptr);
    EXPECT_TRUE(FreeLibrary(m));
    // The program's own table is empty.
    EXPECT_EQ(LoadString(nullptr, 115, text), 0);
}

TEST_F(TextModuleTest, MissingLibraryLoadsNothing) {
    EXPECT_EQ(LoadLibrary("C:\\KORVO\\TRLANG09.DLL"), nullptr);
    EXPECT_FALSE(LastLoadLibraryError().empty());
    EXPECT_EQ(LoadLibrary("ZQNOEXISTE.DLL"), nullptr);
    EXPECT_EQ(LoadLibrary(""), nullptr);
}

TEST(CodeModule, LoadsSharedObjectAndResolvesEntries) {
    HMODULE m = LoadLibrary("libm.so.6");
    ASSERT_NE(m, nullptr) << LastLoadLibraryError();
    using CosFn = double (*)(double);
    auto cosine = reinterpret_cast<CosFn>(GetProcAddress(m, "cos"));
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
    EXPECT_EQ(GetProcAddress(m, "zq_no_such_entry"), nullptr);
    std::string text;
    // The reverse of the text library: a code module resolves entries but gives no texts.
    EXPECT_EQ(LoadString(m, 1, text), 0);
    EXPECT_TRUE(FreeLibrary(m));
}

// The libraries built from resources/texts, beside the programs.
class BuiltCatalogues : public ::testing::Test {
protected:
    // The libraries are built beside the programs, this test among them.
    static std::string BinDir() {
        // A variable that is set but empty counts as unset, and the program's own folder is used.
        const char* d = std::getenv("ZQ_BIN_DIR");
        return d && *d ? std::string(d) : ProgramFolder();
    }
};

TEST_F(BuiltCatalogues, BothLanguagesDefineTheSameNumbers) {
    TTextLibrary es, ca;
    ASSERT_TRUE(es.LoadFromFile(BinDir() + "/TRVLNG01.DLL"));
    ASSERT_TRUE(ca.LoadFromFile(BinDir() + "/TRVLNG02.DLL"));
    EXPECT_GT(es.Count(), 150u);
    EXPECT_EQ(es.Numbers(), ca.Numbers());
    // Every text says something, in both languages.
    for (uint32_t n : es.Numbers()) {
        // Fresh strings for each number, so a lookup that fails leaves them empty and is caught
        // below.
        std::string a, b;
        es.Find(n, a);
        ca.Find(n, b);
        EXPECT_FALSE(a.empty()) << n;
        EXPECT_FALSE(b.empty()) << n;
    }
}

TEST_F(BuiltCatalogues, BareNameIsFoundInProgramFolderWithoutRegardToCase) {
    HMODULE m = LoadLibrary("trvlng02.dll");
    ASSERT_NE(m, nullptr) << LastLoadLibraryError();
    std::string text;
    EXPECT_GT(LoadString(m, 19000, text), 0);
    FreeLibrary(m);
}

// The build tool itself: a faulty catalogue fails the build and leaves no library behind.
TEST_F(BuiltCatalogues, ToolRejectsFaultyCatalogueWithoutWritingLibrary) {
    char tmpl[] = "/tmp/zq_mktextlib_XXXXXX";
    std::string dir = ::mkdtemp(tmpl);
    // Number 1 is defined twice, which the parser refuses.
    std::ofstream(dir + "/bad.txt") << "1\tuno\n1\totra vez\n";
    std::ofstream(dir + "/good.txt") << "# prueba\n7\tS\xC3\xAD|Confirma\n";
    std::string tool = BinDir() + "/mktextlib";
    EXPECT_NE(RunProgramAndWait(tool, {dir + "/bad.txt", dir + "/BAD.DLL"}), 0);
    EXPECT_FALSE(fs::exists(dir + "/BAD.DLL"));
    // The partial file must be gone as well as the final one.
    EXPECT_FALSE(fs::exists(dir + "/BAD.DLL.part"));
    ASSERT_EQ(RunProgramAndWait(tool, {dir + "/good.txt", dir + "/GOOD.DLL"}), 0);
    TTextLibrary lib;
    ASSERT_TRUE(lib.LoadFromFile(dir + "/GOOD.DLL"));
    std::string text;
    EXPECT_TRUE(lib.Find(7, text));
    EXPECT_EQ(text, "S\xED|Confirma");
    fs::remove_all(dir);
}

struct KnownText {
    unsigned number;
    const char* spanish;
    const char* catalan;
};
void PrintTo(const KnownText& c, std::ostream* os) { *os << CaseLabel(std::to_string(c.number)); }


class BuiltCatalogueTextTest : public BuiltCatalogues, public ::testing::WithParamInterface<KnownText> {};

TEST_P(BuiltCatalogueTextTest, LoadsThroughLoadLibrary) {
    HMODULE es = LoadLibrary(BinDir() + "/TRVLNG01.DLL");
    HMODULE ca = LoadLibrary(BinDir() + "/TRVLNG02.DLL");
    ASSERT_NE(es, nullptr);
    ASSERT_NE(ca, nullptr);
    std::string text;
    LoadString(es, GetParam().number, text);
    EXPECT_EQ(text, GetParam().spanish) << GetParam().number;
    LoadString(ca, GetParam().number, text);
    EXPECT_EQ(text, GetParam().catalan) << GetParam().number;
    FreeLibrary(es);
    FreeLibrary(ca);
}

// Short month names start at 42539 and long ones 12 later, at 42551. The Catalan month is looked
// up in both libraries too, at 42577 + 12 = 42589, so the two columns agree in each row.
INSTANTIATE_TEST_SUITE_P(
    Texts, BuiltCatalogueTextTest,
    ::testing::Values(KnownText{115, "S", "S"}, KnownText{116, "N", "N"},
                      // Month names of the date-name blocks: language 1 and 2 in both libraries.
                      KnownText{42539, "ene", "ene"}, KnownText{42551, "enero", "enero"},
                      KnownText{42577 + 12, "gener", "gener"}));

}  // namespace
