/*
 * Checks the parts of help, drives, file rights and fonts that need no window. The tests share a
 * scratch folder that stands in for mapped drives and for the program's font folder; they fill it,
 * call the core function and look at the result. Parameter tables cover the help switches and the
 * drive spellings. Drive folders, program arguments and registered fonts belong to the process, so
 * the fixture or the test itself resets them.
 */
#include "core/HelpFontRights.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/WinPath.h"
#include "platform/win/WinProcess.h"

namespace fs = std::filesystem;

namespace {

// Builds a command line behind a fixed program name. The pointers are gathered after the last
// insertion, because a growing vector moves its strings and would leave earlier pointers dangling.
void setArguments(const std::vector<std::string>& args) {
    std::vector<std::string> all{"test_core"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    SetProgramArguments(static_cast<int>(argv.size()), argv.data());
}

class ScratchTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zq7help-" + std::to_string(::getpid()));
        // A process id can be reused, so leftovers of an earlier run are cleared first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Mappings and arguments are reset here so that the next test does not inherit a drive
        // pointing into the removed folder.
        SetDriveFolder('Q', "");
        SetDriveFolder('R', "");
        setArguments({});
        fs::remove_all(dir_);
    }
    // One byte is enough: these tests need a file to exist, not to be a usable font or table.
    void touch(const fs::path& p) { std::ofstream(p) << "x"; }
    fs::path dir_;
};

// ---- Help mode ----------------------------------------------------------------------

struct HelpModeCase {
    std::vector<std::string> args;
    unsigned char mode;
};
class HelpModeTest : public ScratchTest, public ::testing::WithParamInterface<HelpModeCase> {};

TEST_P(HelpModeTest, LastHelpSwitchWins) {
    setArguments(GetParam().args);
    EXPECT_EQ(HelpMode(), GetParam().mode);
}

// Switches are compared without regard to case and as a whole, so "/AYUDA:CHMX" counts as no help
// switch. With several of them the last decides, even with another switch in between.
INSTANTIATE_TEST_SUITE_P(Table, HelpModeTest, ::testing::Values(
    HelpModeCase{{}, hmDefault},
    HelpModeCase{{"/AYUDA:CHM"}, hmCompiled},
    HelpModeCase{{"/ayuda:hlp"}, hmWinHelp},
    HelpModeCase{{"/AYUDA:HLP", "/AYUDA:CHM"}, hmCompiled},
    HelpModeCase{{"/AYUDA:CHM", "/NOTHREADS", "/AYUDA:HLP"}, hmWinHelp},
    HelpModeCase{{"/AYUDA:PDF"}, hmDefault},
    HelpModeCase{{"/AYUDA:CHMX"}, hmDefault}));

// ---- Drives -----------------------------------------------------------------------------

struct DriveCase {
    const char* drive;
    bool ready;
};
class DriveReadyTest : public ScratchTest, public ::testing::WithParamInterface<DriveCase> {};

TEST_P(DriveReadyTest, ReadableRootOfAMappedDrive) {
    fs::create_directories(dir_ / "Q" / "KORVO");
    SetDriveFolder('Q', (dir_ / "Q").string());
    // R is mapped to a folder that does not exist, which separates a mapped drive from a ready
    // one.
    SetDriveFolder('R', (dir_ / "R-missing").string());
    EXPECT_EQ(DriveReady(GetParam().drive), GetParam().ready) << GetParam().drive;
}

// A bare letter in either case and a full path are both accepted. With a path the folder itself
// has to exist, so "Q:\NOHAY\" is not ready although Q is.
INSTANTIATE_TEST_SUITE_P(Table, DriveReadyTest, ::testing::Values(
    DriveCase{"Q", true}, DriveCase{"q", true}, DriveCase{"Q:\\", true},
    DriveCase{"Q:\\KORVO\\", true}, DriveCase{"Q:\\NOHAY\\", false},
    DriveCase{"R", false}, DriveCase{"R:\\", false}));

TEST_F(ScratchTest, UnreadableDriveIsNotReady) {
    // Permission bits do not stop root from reading, so the case cannot be produced there.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    fs::create_directories(dir_ / "Q");
    SetDriveFolder('Q', (dir_ / "Q").string());
    fs::permissions(dir_ / "Q", fs::perms::none);
    EXPECT_FALSE(DriveReady("Q"));
    // The fixture has to read this folder to delete it, so the rights come back before TearDown.
    fs::permissions(dir_ / "Q", fs::perms::owner_all);
}

// ---- File rights --------------------------------------------------------------------

mode_t modeOf(const fs::path& p) {
    // Starting from zero makes a failed stat return mode 0, which matches none of the expected
    // rights.
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

TEST_F(ScratchTest, CreatedFilesBecomeGroupWritable) {
    fs::create_directories(dir_ / "Q" / "DATOS");
    touch(dir_ / "Q" / "DATOS" / "VLEMP.DBF");
    ::chmod((dir_ / "Q" / "DATOS" / "VLEMP.DBF").c_str(), 0600);
    ::chmod((dir_ / "Q" / "DATOS").c_str(), 0700);
    // The rights were set explicitly above, so the umask has no influence. The lower-case path
    // must still find the upper-case file.
    SetDriveFolder('Q', (dir_ / "Q").string());
    GrantStandardAccess("Q:\\datos\\vlemp.dbf");
    GrantStandardAccess("Q:\\DATOS");
    // The group receives what the owner has, 0600 to 0660 and 0700 to 0770, and others still get
    // nothing.
    EXPECT_EQ(modeOf(dir_ / "Q" / "DATOS" / "VLEMP.DBF"), 0660u);
    EXPECT_EQ(modeOf(dir_ / "Q" / "DATOS"), 0770u);
}

TEST_F(ScratchTest, RightsOfAMissingFileFailSilently) {
    // The mapped folder is not created either, so neither the drive nor the file exists.
    SetDriveFolder('Q', (dir_ / "Q").string());
    EXPECT_NO_THROW(GrantStandardAccess("Q:\\NOHAY.DBF"));
    EXPECT_NO_THROW(GrantAccessToGroup("Usuarios", "\\\\server\\share\\X.DBF"));
}

// ---- Private fonts ----------------------------------------------------------------

TEST(PrivateFonts, ListInRegistrationOrder) {
    // Stops the test here if the size is wrong, because the checks below index up to entry 15.
    ASSERT_EQ(PrivateFontList.size(), 16u);
    EXPECT_EQ(PrivateFontList[0].FileName, "ZQ7PR9.FON");
    EXPECT_EQ(PrivateFontList[4].Face, "KorvanaFX8");
    EXPECT_EQ(PrivateFontList[12].Face, "Lucida Sans Typewriter");
    EXPECT_TRUE(PrivateFontList[12].OnlyWhenPresent);
    EXPECT_EQ(PrivateFontList[13].FileName, "tccm____.ttf");
    EXPECT_EQ(PrivateFontList[15].Face, "Lucida Sans Typewriter Normal");
}

TEST_F(ScratchTest, PresentFontsRegisteredTwiceWhenListedTwiceAndRemovedAgain) {
    touch(dir_ / "ZQ7FX8.FON");
    touch(dir_ / "TAHOMA.TTF");  // found without regard to case
    touch(dir_ / "tccm____.ttf");
    AddPrivateFontsFrom(dir_.string());
    auto fonts = RegisteredPrivateFonts();
    // Three files give five registrations: one is added per list entry, not per file, and the
    // order is that of the list.
    ASSERT_EQ(fonts.size(), 5u);
    EXPECT_EQ(fs::path(fonts[0]).filename(), "ZQ7FX8.FON");
    EXPECT_EQ(fs::path(fonts[1]).filename(), "TAHOMA.TTF");
    EXPECT_EQ(fs::path(fonts[2]).filename(), "tccm____.ttf");
    EXPECT_EQ(fs::path(fonts[3]).filename(), "tccm____.ttf");
    EXPECT_EQ(fs::path(fonts[4]).filename(), "TAHOMA.TTF");
    // One call for the folder takes away the repeated registrations too.
    RemovePrivateFontsFrom(dir_.string());
    EXPECT_TRUE(RegisteredPrivateFonts().empty());
}

TEST_F(ScratchTest, TypewriterFontOnlyWhenItsFileIsThere) {
    touch(dir_ / "ltype.ttf");
    AddPrivateFontsFrom(dir_.string());
    // A single file counts twice, since two entries of the list use it.
    EXPECT_EQ(RegisteredPrivateFonts().size(), 2u);
    RemovePrivateFontsFrom(dir_.string());
    EXPECT_TRUE(RegisteredPrivateFonts().empty());
}

}  // namespace
