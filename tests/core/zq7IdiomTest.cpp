/*
 * Checks how the interface language finds its text library, reads numbered texts from it and
 * splits them into caption and hint. The fixture resets the globals and works in a scratch folder,
 * where the tests write small libraries and load them through ZQ7GLOB. Host code, program name and
 * version must be set before LoadLanguage, since the file name is built from them. Later tests
 * cover yes/no answers, field captions and the help file name, which also depends on the program
 * arguments.
 */
#include "core/zq7Idiom.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <vector>

#include "core/Stdutils.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/TextLibrary.h"
#include "platform/win/WinProcess.h"

namespace fs = std::filesystem;

namespace {

// Arguments go in before InitZQ7GLOB, the same order the help file test uses for its switches.
// With only a program name, no switch is active.
void resetModule() {
    char arg0[] = "test_core";
    char* argv[] = {arg0};
    SetProgramArguments(1, argv);
    InitZQ7GLOB();
}

// Text libraries made by the test in a scratch folder that becomes the current
// folder, where the library search looks after the program's folder. The names
// ("ZT" + host "QA") never clash with the real libraries beside the program.
class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetModule();
        oldCwd_ = fs::current_path();
        // The process id keeps test programs running at the same time out of each other's folder.
        dir_ = fs::temp_directory_path() / ("zq7idiom-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        fs::current_path(dir_);
        TranslateApplicationHook = nullptr;
    }
    void TearDown() override {
        InitZQ7GLOB();
        // The scratch folder is the current folder until here; it is left before being removed.
        fs::current_path(oldCwd_);
        fs::remove_all(dir_);
        TranslateApplicationHook = nullptr;
        // Undoes the drive mapping made by the Dravone test, so that C: does not point into a
        // deleted folder.
        SetDriveFolder('C', "");
    }
    void writeLibrary(const fs::path& file, const std::map<uint32_t, std::string>& texts) {
        fs::create_directories(file.parent_path());
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // before anyone loads it.
        std::ofstream(file, std::ios::binary) << TTextLibrary::Build(texts);
    }
    // Loads ZTQANG01.DLL with the standard texts of these tests.
    TZQ7Idioma& loaded() {
        // The name is prefix ZT, host QA, NG and the two-digit language. Text 16 is longer than
        // the limit on purpose, and 115 and 116 are the words for yes and no.
        writeLibrary(dir_ / "ZTQANG01.DLL",
                     {{10, "Guardar|Guarda el registro"},
                      {11, "Solo caption"},
                      {12, "|Solo hint"},
                      {13, "Uno|Dos|Tres"},
                      {14, "Cap|+Ayuda breve\rresto"},
                      {15, "Cap|+sin retorno"},
                      {16, std::string(1100, 'x')},
                      {115, "SI"},
                      {116, "NO"}});
        ZQ7GLOB->HostProgramCode = "QA";
        ZQ7GLOB->Idioma->LoadLanguage("ZT", false, 1);
        // This is the global object, so a test that changes its Mode changes the interface
        // language itself.
        return *ZQ7GLOB->Idioma;
    }
    fs::path dir_, oldCwd_;
};

struct PartsCase {
    int number;
    const char* text;
    const char* caption;
    const char* hint;
};
class TextPartsTest : public LanguageTest, public ::testing::WithParamInterface<PartsCase> {};

TEST_P(TextPartsTest, CaptionBeforeFirstBarHintAfter) {
    const auto& c = GetParam();
    TZQ7Idioma& lang = loaded();
    ASSERT_TRUE(lang.HasLibrary());
    EXPECT_EQ(lang.Text(c.number), c.text);
    EXPECT_EQ(lang.CaptionText(c.number), c.caption);
    EXPECT_EQ(lang.HintText(c.number), c.hint);
    // Filled beforehand, so an empty result shows that TextParts really wrote it.
    std::string caption = "old", hint = "old";
    lang.TextParts(c.number, caption, hint);
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(hint, c.hint);
}

// The sign of the number is ignored when looking up a text. Only the first bar splits, so 13 keeps
// "Dos|Tres" as its hint. The plus sign and the carriage return in 14 stay, as the program is not
// MAVREL here. An unknown number such as 999 empties both parts.
INSTANTIATE_TEST_SUITE_P(Table, TextPartsTest, ::testing::Values(
    PartsCase{10, "Guardar|Guarda el registro", "Guardar", "Guarda el registro"},
    PartsCase{-10, "Guardar|Guarda el registro", "Guardar", "Guarda el registro"},
    PartsCase{11, "Solo caption", "Solo caption", ""},
    PartsCase{12, "|Solo hint", "", "Solo hint"},
    PartsCase{13, "Uno|Dos|Tres", "Uno", "Dos|Tres"},
    PartsCase{14, "Cap|+Ayuda breve\rresto", "Cap", "+Ayuda breve\rresto"},
    PartsCase{999, "", "", ""}));

// Zero means no text at all, so the old values stay, unlike 999 above, which clears them.
TEST_F(LanguageTest, NumberZeroLeavesThePartsUntouched) {
    TZQ7Idioma& lang = loaded();
    std::string caption = "c", hint = "h";
    lang.TextParts(0, caption, hint);
    EXPECT_EQ(caption, "c");
    EXPECT_EQ(hint, "h");
}

TEST_F(LanguageTest, TextsAreCutAt1023Characters) {
    EXPECT_EQ(loaded().Text(16), std::string(1023, 'x'));
}

TEST_F(LanguageTest, MavrelHintsAfterPlusEndAtCarriageReturn) {
    TZQ7Idioma& lang = loaded();
    // Set after loading and still effective: the name is looked at when the hint is asked for.
    // Text 14 gives what lies between the plus and the return, 15 has no return and gives nothing,
    // and 10 has no plus and comes back whole.
    ZQ7GLOB->ProgramName = "MAVREL";
    EXPECT_EQ(lang.HintText(14), "Ayuda breve");
    EXPECT_EQ(lang.HintText(15), "");
    EXPECT_EQ(lang.HintText(10), "Guarda el registro");
}

TEST_F(LanguageTest, NumberModeShowsNumbersAndTogglesBack) {
    TZQ7Idioma& lang = loaded();
    // Static, so that the lambda can count without capturing; it is set to zero below in case the
    // test is repeated in one process.
    static int translations = 0;
    translations = 0;
    TranslateApplicationHook = [] { ++translations; };
    lang.ToggleNumbersMode();
    EXPECT_EQ(lang.Mode, 2);
    // The sign is kept in number mode, though it is ignored when looking up a text.
    EXPECT_EQ(lang.Text(-125), "-125");
    EXPECT_EQ(lang.CaptionText(-125), "-125");
    EXPECT_EQ(lang.HintText(125), "125");
    std::string caption, hint = "old";
    // TextParts gives the number as caption only and clears the hint, whereas HintText returns the
    // number.
    lang.TextParts(10, caption, hint);
    EXPECT_EQ(caption, "10");
    EXPECT_EQ(hint, "");
    lang.ToggleNumbersMode();
    EXPECT_EQ(lang.Mode, 1);
    EXPECT_EQ(lang.CaptionText(10), "Guardar");
    // One translation for each switch of mode.
    EXPECT_EQ(translations, 2);
}

TEST_F(LanguageTest, LockedModeCannotSwitch) {
    TZQ7Idioma& lang = loaded();
    lang.Mode = 0;
    lang.ToggleNumbersMode();
    EXPECT_EQ(lang.Mode, 0);
    EXPECT_EQ(lang.CaptionText(10), "Guardar");
}

TEST_F(LanguageTest, WithoutLibraryEverythingIsEmpty) {
    // A fresh object that never loaded anything, separate from the global one.
    TZQ7Idioma lang;
    EXPECT_FALSE(lang.HasLibrary());
    EXPECT_EQ(lang.Text(10), "");
    EXPECT_EQ(lang.CaptionText(10), "");
    EXPECT_EQ(lang.HintText(10), "");
    lang.Mode = 2;
    // A missing library counts before the mode: not even numbers are shown.
    EXPECT_EQ(lang.CaptionText(10), "");
}

// A library is loaded first, to show that a failed load also drops the previous one instead of
// keeping its texts.
TEST_F(LanguageTest, MissingLibraryRaisesAndLeavesNone) {
    TZQ7Idioma& lang = loaded();
    ZQ7GLOB->HostProgramCode = "";
    EXPECT_THROW(lang.LoadLanguage("QQ", false, 1), Exception);
    EXPECT_FALSE(lang.HasLibrary());
    EXPECT_EQ(lang.Text(10), "");
}

// ---- Library names ------------------------------------------------------------------

struct NameCase {
    const char* prefix;
    bool alternate;
    int language;
    const char* host;
    const char* programCode;
    const char* programName;
    const char* name;
};
class LibraryNameTest : public LanguageTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(LibraryNameTest, BuildsTheFileNameItLoads) {
    const auto& c = GetParam();
    TZQ7GLOB& g = *ZQ7GLOB;
    g.HostProgramCode = c.host;
    g.ProgramCode = c.programCode;
    g.ProgramName = c.programName;
    // The folder and version matter to the DRAVONE row without a host: 19.02Z leads to the NN2019
    // folder.
    g.ProgramFolder = "C:\\KORVO\\";
    g.VersionText1 = "19.02Z";
    // A library that exists is loaded under that name; one that does not
    // names itself in the error.
    try {
        g.Idioma->LoadLanguage(c.prefix, c.alternate, c.language);
        EXPECT_EQ(g.Idioma->Library->Fitxer(), c.name);
    } catch (const Exception& e) {
        std::string msg = e.Message;
        // Guards the subtraction below, which would wrap around if the message were shorter than
        // the name.
        ASSERT_GE(msg.size(), std::string(c.name).size());
        EXPECT_EQ(msg.substr(msg.size() - std::string(c.name).size()), c.name) << msg;
    }
}

// A name is the prefix, the host code or LA, then NG or NL for the alternate library, and the
// language in two digits: QQ, VL, NL, 02 gives QQVLNL02.DLL. With program code PD the host code is
// used for prefix PD but not for QQ. DRAVONE adds its year folder only when there is no host.
INSTANTIATE_TEST_SUITE_P(Table, LibraryNameTest, ::testing::Values(
    NameCase{"TR", false, 1, "VL", "VL", "", "TRVLNG01.DLL"},
    NameCase{"TR", false, 2, "VL", "VL", "", "TRVLNG02.DLL"},
    NameCase{"TR", true, 2, "VL", "VL", "", "TRVLNL02.DLL"},
    NameCase{"QQ", false, 1, "VL", "VL", "", "QQVLNG01.DLL"},
    NameCase{"QQ", true, 2, "VL", "VL", "", "QQVLNL02.DLL"},
    NameCase{"QQ", false, 12, "VL", "VL", "", "QQVLNG12.DLL"},
    NameCase{"QQ", false, 1, "", "VL", "", "QQLANG01.DLL"},
    NameCase{"QQ", true, 2, "", "VL", "", "QQLANL02.DLL"},
    NameCase{"QQ", false, 1, "VL", "PD", "", "QQLANG01.DLL"},
    NameCase{"PD", false, 1, "VL", "PD", "", "PDVLNG01.DLL"},
    NameCase{"QQ", false, 1, "", "DR", "DRAVONE", "C:\\KORVO\\NN2019\\QQLANG01.DLL"},
    NameCase{"QQ", false, 2, "VL", "DR", "DRAVONE", "QQVLNG02.DLL"}));

TEST_F(LanguageTest, DravoneLoadsFromItsYearFolder) {
    // Maps C: to a folder inside the scratch one, so the Windows path built from ProgramFolder
    // leads to the library written below.
    SetDriveFolder('C', (dir_ / "C").string());
    writeLibrary(dir_ / "C" / "KORVO" / "NN2019" / "ZTLANG02.DLL", {{10, "Desar|Desa el registre"}});
    TZQ7GLOB& g = *ZQ7GLOB;
    g.ProgramName = "DRAVONE";
    g.ProgramFolder = "C:\\KORVO\\";
    g.VersionText1 = "19.02Z";
    g.Idioma->LoadLanguage("ZT", false, 2);
    EXPECT_EQ(g.Idioma->CaptionText(10), "Desar");
}

TEST_F(LanguageTest, TransferLibrariesOfBothLanguages) {
    // The libraries are built beside the programs.
    const char* env = std::getenv("ZQ_BIN_DIR");
    // An unset or empty variable falls back to the program's own folder.
    std::string bin = env && *env ? std::string(env) : ProgramFolder();
    if (!fs::exists(fs::path(bin) / "TRVLNG01.DLL") || !fs::exists(fs::path(bin) / "TRVLNG02.DLL"))
        GTEST_SKIP() << "text libraries not built";
    fs::copy_file(fs::path(bin) / "TRVLNG01.DLL", dir_ / "TRVLNG01.DLL");
    fs::copy_file(fs::path(bin) / "TRVLNG02.DLL", dir_ / "TRVLNG02.DLL");
    TZQ7GLOB& g = *ZQ7GLOB;
    g.HostProgramCode = "VL";
    g.Idioma->LoadLanguage("TR", false, 1);
    std::string spanish = g.Idioma->CaptionText(19000);
    // A second language object, loaded while the first keeps its own library; both are usable side
    // by side.
    g.IdiomaSegon->LoadLanguage("TR", false, 2);
    std::string catalan = g.IdiomaSegon->CaptionText(19000);
    EXPECT_FALSE(spanish.empty());
    EXPECT_FALSE(catalan.empty());
}

// ---- Answers and tags -----------------------------------------------------------------

struct YesCase {
    const char* yes;
    const char* no;
    const char* answer;
    bool expected;
};
class YesAnswerTest : public LanguageTest, public ::testing::WithParamInterface<YesCase> {};

TEST_P(YesAnswerTest, LanguageWordsFirstThenSOrY) {
    const auto& c = GetParam();
    // Language 2, so this file does not depend on the standard texts of loaded().
    writeLibrary(dir_ / "ZTQANG02.DLL", {{115, c.yes}, {116, c.no}});
    ZQ7GLOB->HostProgramCode = "QA";
    ZQ7GLOB->Idioma->LoadLanguage("ZT", false, 2);
    EXPECT_EQ(IsYesAnswer(c.answer), c.expected) << c.answer;
}

// The words of the language decide first: with N as yes and S as no, "s" is refused although it is
// otherwise accepted. S or Y serves when neither word settles it, so "y" passes with SI and NO.
// Case is ignored, also for the accented Latin-1 letter in the last row.
INSTANTIATE_TEST_SUITE_P(Table, YesAnswerTest, ::testing::Values(
    YesCase{"SI", "NO", "si", true}, YesCase{"SI", "NO", "no", false},
    YesCase{"SI", "NO", "s", true}, YesCase{"SI", "NO", "y", true},
    YesCase{"SI", "NO", "n", false}, YesCase{"SI", "NO", "", false},
    YesCase{"S", "N", "n", false}, YesCase{"S", "N", "N", false},
    YesCase{"N", "S", "n", true}, YesCase{"N", "S", "s", false},
    YesCase{"S\xCD", "NO", "s\xED", true}));

TEST_F(LanguageTest, WithoutLibraryAnEmptyAnswerIsYes) {
    // Without a library the word for yes is itself empty, and an empty answer matches it. With SI
    // and NO loaded, the same answer is a no.
    EXPECT_TRUE(IsYesAnswer(""));
    EXPECT_TRUE(IsYesAnswer("s"));
    EXPECT_FALSE(IsYesAnswer("n"));
}

TEST_F(LanguageTest, TagAndHintFromTheInterfaceLanguage) {
    loaded();
    // Any type with these two members will do; no real control is needed.
    struct Button {
        int Tag = 0;
        std::string Hint;
    } button;
    SetTextTagAndHint(button, 10);
    EXPECT_EQ(button.Tag, 10);
    EXPECT_EQ(button.Hint, "Guarda el registro");
}

TEST_F(LanguageTest, FieldCaptionsFromTheFileCaptionBase) {
    loaded();
    // Field captions start one after the base: field 0 takes text 9 + 0 + 1 = 10 and field 1 takes
    // 11.
    ZQ7GLOB->Fitxers[17].CaptionBase = 9;
    EXPECT_EQ(FieldCaptionHook(17, 0), "Guardar");
    EXPECT_EQ(FieldCaptionHook(17, 1), "Solo caption");
}

}  // namespace

namespace {

struct HelpFileCase {
    const char* programName;
    const char* host;
    std::vector<std::string> args;
    const char* file;
};
// Not built on LanguageTest, as no library is read; the test therefore sets up and resets the
// globals itself.
class HelpFileTest : public ::testing::TestWithParam<HelpFileCase> {};

TEST_P(HelpFileTest, NamedAfterPrefixModeAndExercise) {
    const auto& c = GetParam();
    std::vector<std::string> all{"test_core"};
    all.insert(all.end(), c.args.begin(), c.args.end());
    std::vector<char*> argv;
    // The pointers refer to the strings inside the vector, so they are taken once it has stopped
    // growing.
    for (auto& a : all) argv.push_back(a.data());
    SetProgramArguments(static_cast<int>(argv.size()), argv.data());
    InitZQ7GLOB();
    TZQ7GLOB& g = *ZQ7GLOB;
    g.ProgramName = c.programName;
    g.HostProgramCode = c.host;
    g.TablePrefix = "VL";
    g.ProgramFolder = "C:\\KORVO\\";
    g.VersionText1 = "21.01Z";
    EXPECT_EQ(ApplicationHelpFile(), c.file);
    // Drops the switches of this case; a failed EXPECT does not stop the test, so this runs in
    // that case too.
    resetModule();
}

// Host TR has no help file. The last /AYUDA switch wins, and CHM is the default. VELMORA uses 00,
// but 01 when /SIMULA2018 is given. DRAVONE looks in its year folder, so 21.01Z gives NN2021.
INSTANTIATE_TEST_SUITE_P(Table, HelpFileTest, ::testing::Values(
    HelpFileCase{"", "TR", {}, ""},
    HelpFileCase{"", "", {}, "C:\\KORVO\\VLHELP01.CHM"},
    HelpFileCase{"", "", {"/AYUDA:HLP"}, "C:\\KORVO\\VLHELP01.HLP"},
    HelpFileCase{"", "", {"/AYUDA:HLP", "/AYUDA:CHM"}, "C:\\KORVO\\VLHELP01.CHM"},
    HelpFileCase{"VELMORA", "", {}, "C:\\KORVO\\VLHELP00.CHM"},
    HelpFileCase{"VELMORA", "", {"/SIMULA2018"}, "C:\\KORVO\\VLHELP01.CHM"},
    HelpFileCase{"DRAVONE", "", {}, "C:\\KORVO\\NN2021\\VLHELP01.CHM"}));

}  // namespace
