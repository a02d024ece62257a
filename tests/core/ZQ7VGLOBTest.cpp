/*
 * Checks the program-wide state object ZQ7GLOB and the functions that depend on it: switches,
 * start-up values, folders and stored paths, exercise years, money rounding and languages.
 * InitZQ7GLOB reads the program arguments, so these are set first and the object is built
 * afterwards. Tables of cases then fill in its fields and compare what the functions answer.
 * Company settings come from a plain struct passed off as a TDataSet, which works as long as the
 * dataset hooks are installed and are the sole way its fields are read.
 */
#include "core/ZQ7VGLOB.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/win/WinProcess.h"

namespace {

// Puts the program name at index 0, where the real command line has it. The list of strings is
// complete before any address is taken, since adding to it could move the strings.
void setArguments(const std::vector<std::string>& args) {
    std::vector<std::string> all{"test_core"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    SetProgramArguments(static_cast<int>(argv.size()), argv.data());
}

// The order matters: the switches are turned into flags while the object is built, so arguments
// set later would not reach SwitchFlags.
void freshModule(const std::vector<std::string>& args = {}) {
    setArguments(args);
    InitZQ7GLOB();
}

// A settings table stand-in: the dataset hooks read its fields by name.
struct FakeSettings {
    bool open = true;
    std::map<std::string, Variant> fields;
};
// The object behind this reference is not a TDataSet, so calling any member of it would be
// undefined. It may just be passed along until a hook turns it back with fromDataSet.
TDataSet& asDataSet(FakeSettings& s) { return *reinterpret_cast<TDataSet*>(&s); }
FakeSettings& fromDataSet(TDataSet& d) { return *reinterpret_cast<FakeSettings*>(&d); }

// Sends the two dataset questions to FakeSettings. Names match exactly, and a missing field throws
// EDatabaseError as a real dataset would, which lets a case test settings that lack a field.
void installFakeDataSets() {
    DataSetIsOpen = [](TDataSet& d) { return fromDataSet(d).open; };
    DataSetFieldValue = [](TDataSet& d, const std::string& name) {
        auto& f = fromDataSet(d).fields;
        auto it = f.find(name);
        if (it == f.end()) throw EDatabaseError("Field '" + name + "' not found");
        return it->second;
    };
}

// Each test gets a new module and the dataset hooks, and TearDown removes the hooks it may have
// set along with its arguments.
class GlobTest : public ::testing::Test {
protected:
    void SetUp() override {
        freshModule();
        installFakeDataSets();
    }
    void TearDown() override {
        ScreenSizeHook = nullptr;
        StoreUserProgramDate = nullptr;
        DataSetIsOpen = nullptr;
        DataSetFieldValue = nullptr;
        setArguments({});
    }
};

// ---- Command-line switches -----------------------------------------------------

struct SwitchCase {
    std::vector<std::string> args;
    // The whole flag word is compared, so a switch that sets an additional flag fails too.
    uint16_t flags;
    bool oemTextMode;
    const char* printerText;
};
// Builds the module again with the arguments of the case, since the one from SetUp was made
// without any.
class SwitchTest : public GlobTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchTest, ArgumentsSetFlags) {
    const auto& c = GetParam();
    freshModule(c.args);
    EXPECT_EQ(ZQ7GLOB->SwitchFlags, c.flags);
    EXPECT_EQ(OemTextMode, c.oemTextMode);
    EXPECT_EQ(PrinterDeviceText, c.printerText);
}

// Case is ignored throughout. /NOTHREADS must match in full, while /MODOTEXTOOEM also accepts
// further letters; /CONTAB counts when a colon and a value follow, and the printer text is turned
// to upper case. Unknown arguments such as -icat are passed over without stopping the search.
INSTANTIATE_TEST_SUITE_P(Table, SwitchTest, ::testing::Values(
    SwitchCase{{}, 0, false, ""},
    SwitchCase{{"/NOTHREADS"}, sfNoThreads, false, ""},
    SwitchCase{{"/nothreads"}, sfNoThreads, false, ""},
    SwitchCase{{"/NOTHREADSX"}, 0, false, ""},
    SwitchCase{{"/HELPCONTEXT"}, sfHelpContext, false, ""},
    SwitchCase{{"/AUDIOVISUAL"}, sfAudiovisual, false, ""},
    SwitchCase{{"/COLOR16"}, sfColor16, false, ""},
    SwitchCase{{"/PDA480"}, sfPda480, false, ""},
    SwitchCase{{"/MONO"}, sfMono, false, ""},
    SwitchCase{{"/NOTESTMODULOS"}, sfNoTestModulos, false, ""},
    SwitchCase{{"/Contab:03"}, sfContab, false, ""},
    SwitchCase{{"/CONTAB"}, 0, false, ""},
    SwitchCase{{"/DEBUG"}, 0, false, ""},
    SwitchCase{{"/1024"}, 0, false, ""},
    SwitchCase{{"/modotextooem"}, 0, true, ""},
    SwitchCase{{"/MODOTEXTOOEMX"}, 0, true, ""},
    SwitchCase{{"/imprenoxp:lpt1"}, 0, false, "LPT1"},
    SwitchCase{{"/MONO", "-icat", "/NOTHREADS", "/COLOR16"}, sfMono | sfNoThreads | sfColor16, false, ""}));

struct ScreenCase {
    int width, height;
    uint16_t flags;
};
// The switch /1024 depends on the screen, whose size comes from ScreenSizeHook, so the hook is set
// before the module is built.
class Switch1024Test : public GlobTest, public ::testing::WithParamInterface<ScreenCase> {};

TEST_P(Switch1024Test, OnlyOnAScreenLargerThan1024By768) {
    // Static, so that the lambda can use it without a capture.
    static ScreenCase current;
    current = GetParam();
    ScreenSizeHook = [](int& w, int& h) {
        w = current.width;
        h = current.height;
        return true;
    };
    freshModule({"/1024"});
    EXPECT_EQ(ZQ7GLOB->SwitchFlags, GetParam().flags);
}

// Both sides must be larger: 1280 x 768 fails on the height and 1024 x 1024 on the width.
INSTANTIATE_TEST_SUITE_P(Table, Switch1024Test, ::testing::Values(
    ScreenCase{1024, 768, 0}, ScreenCase{1280, 768, 0}, ScreenCase{1024, 1024, 0},
    ScreenCase{1280, 1024, sf1024}, ScreenCase{1920, 1080, sf1024}));

// ---- Start-up state -----------------------------------------------------------------

TEST_F(GlobTest, StartsWithTheFrameworkDefaults) {
    const TZQ7GLOB& g = *ZQ7GLOB;
    // The unset company number is two blanks and not an empty text, so code that looks for "no
    // company" has to compare with blanks.
    EXPECT_EQ(g.CompanyNumber, "  ");
    EXPECT_EQ(g.DataFolder, "C:\\KORVO\\");
    EXPECT_EQ(g.DefaultDataFolderText, "C:\\KORVO\\DATOS\\");
    EXPECT_EQ(g.UserLetter, ' ');
    EXPECT_EQ(g.LanguageNumber, 1);
    EXPECT_EQ(g.ProgramDate, Date());
    EXPECT_EQ(g.MainWindowTextNumber, 39500);
    EXPECT_EQ(g.TerminalDesignWidth, 320);
    EXPECT_EQ(g.TerminalDesignHeight, 480);
    EXPECT_EQ(g.FieldFontName, "KorvanaFX8");
    EXPECT_EQ(g.FieldFontSize, 9);
    EXPECT_EQ(g.FieldBackColour, clWhite);
    EXPECT_EQ(g.FieldFontColour, clBlack);
    // Colours keep red in the lowest byte, so this value is a pale yellow: red and green 255, blue
    // 225.
    EXPECT_EQ(g.FocusedFieldColour, 0xE1FFFFu);
    EXPECT_TRUE(g.MoneyDecimals && g.ShowMoneyDecimals && g.MoneyDecimalsAtOpening);
    EXPECT_EQ(g.EditionLetter, " ");
    EXPECT_EQ(g.LanguageCount, 3);
    EXPECT_EQ(g.LanguageCodes[0], "ES");
    EXPECT_EQ(g.LanguageCodes[1], "CA");
    // Three languages are counted at start-up, but the third has no code yet.
    EXPECT_EQ(g.LanguageCodes[2], "");
    EXPECT_EQ(g.PrinterSettings[0].ListingLanguage, 1);
    EXPECT_EQ(g.PrinterSettings[1].ListingLanguage, 1);
    // An ASSERT, because the next line calls the handler and an empty one cannot be called. The
    // default handler answers 0.
    ASSERT_TRUE(g.OnInitialOperationMark);
    EXPECT_EQ(g.OnInitialOperationMark(10030), 0);
    EXPECT_FALSE(g.OnDefineAccess);
    EXPECT_FALSE(ProgramTerminating);
    EXPECT_FALSE(BackgroundListingRun);
    EXPECT_NE(g.Idioma, nullptr);
    EXPECT_NE(g.IdiomaSegon, nullptr);
    // Slots are counted from 1, so the loop runs from 1 to 3.
    for (int i = 1; i <= 3; ++i) EXPECT_NE(g.LanguageObjects[i], nullptr);
    EXPECT_NE(g.LanguageObjects[1], g.LanguageObjects[2]);
    EXPECT_NE(g.LanguageObjects[1], g.Idioma.get());
}

TEST_F(GlobTest, InitStartsAFreshModule) {
    ZQ7GLOB->CompanyNumber = "07";
    ProgramTerminating = true;
    InitZQ7GLOB();
    EXPECT_EQ(ZQ7GLOB->CompanyNumber, "  ");
    EXPECT_FALSE(ProgramTerminating);
    // Done drops the object, yet the next use through ZQ7GLOB finds a new one with its default
    // values.
    DoneZQ7GLOB();
    EXPECT_EQ(ZQ7GLOB->CompanyNumber, "  ") << "used after Done: created again";
}

TEST(UserLibrary, StructureHasFourFields) {
    // An ASSERT, so that the entries 1 to 3 are not read from a shorter table.
    ASSERT_EQ(UserLibraryStructure.size(), 4u);
    EXPECT_STREQ(UserLibraryStructure[0].Name, "NOMBRE");
    EXPECT_EQ(UserLibraryStructure[0].Length, 50);
    EXPECT_EQ(UserLibraryStructure[1].Type, 'M');
    EXPECT_EQ(UserLibraryStructure[1].Length, 10);
    EXPECT_EQ(UserLibraryStructure[2].Length, 2);
    EXPECT_STREQ(UserLibraryStructure[3].Name, "CONDICION");
    EXPECT_EQ(UserLibraryStructure[3].Length, 100);
}

// ---- Program code, date and editions ---------------------------------------------

TEST_F(GlobTest, ProgramCodeSetsTablePrefixOnlyWhileEmpty) {
    ZQ7GLOB->SetProgramCode("VL");
    EXPECT_EQ(ZQ7GLOB->ProgramCode, "VL");
    EXPECT_EQ(ZQ7GLOB->TablePrefix, "VL");
    // The prefix was filled by the first call, so a later program code leaves it alone: the code
    // becomes QF and the tables keep VL.
    ZQ7GLOB->SetProgramCode("QF");
    EXPECT_EQ(ZQ7GLOB->ProgramCode, "QF");
    EXPECT_EQ(ZQ7GLOB->TablePrefix, "VL");
}

// The new date is stored for the user first, and then the two hooks run by their number.
TEST_F(GlobTest, ProgramDateIsStoredThenHooksRunInOrder) {
    // Static so that lambdas without captures can add to it, and cleared because it would keep its
    // entries if the test ran again in the same process.
    static std::vector<std::string> calls;
    calls.clear();
    StoreUserProgramDate = [](char user, TDateTime d) {
        calls.push_back(std::string("store ") + user + " " + std::to_string(static_cast<int>(d)));
    };
    ZQ7GLOB->UserLetter = 'A';
    // The second hook is assigned first, to show that the order of the calls does not come from
    // the order of assignment.
    ZQ7GLOB->OnProgramDateChanged2 = [] { calls.push_back("hook2"); };
    ZQ7GLOB->OnProgramDateChanged1 = [] { calls.push_back("hook1"); };
    TDateTime d = EncodeDate(2024, 3, 15);
    ZQ7GLOB->SetProgramDate(d);
    EXPECT_EQ(ZQ7GLOB->ProgramDate, d);
    EXPECT_EQ(calls, (std::vector<std::string>{"store A " + std::to_string(static_cast<int>(d)), "hook1", "hook2"}));
}

// An error while storing the date reaches the caller and the hooks are skipped, so nothing is told
// of a date that was not saved.
TEST_F(GlobTest, UsersTableErrorStopsTheHooks) {
    static int hookCalls = 0;
    hookCalls = 0;
    StoreUserProgramDate = [](char, TDateTime) { throw EDatabaseError("users table locked"); };
    ZQ7GLOB->OnProgramDateChanged1 = [] { ++hookCalls; };
    EXPECT_THROW(ZQ7GLOB->SetProgramDate(EncodeDate(2024, 1, 2)), EDatabaseError);
    EXPECT_EQ(hookCalls, 0);
}

struct EditionCase {
    const char* programName;
    const char* version1;
    const char* version2;
    // Picks the version text that counts: with 2, "21.01Z" gives 2021 although the first text says
    // 19.
    int which;
    bool yearEdition;
    int year;
    const char* yearFolder;
};
class EditionTest : public GlobTest, public ::testing::WithParamInterface<EditionCase> {};

// The year is 2000 plus the first two digits of the version, and a final Z in either case marks a
// year edition. Without the Z the year is 0, yet the folder still ends in NN2019; another program
// name gets the plain program folder.
TEST_P(EditionTest, YearEditionsOfDravone) {
    const auto& c = GetParam();
    TZQ7GLOB& g = *ZQ7GLOB;
    g.ProgramName = c.programName;
    g.VersionText1 = c.version1;
    g.VersionText2 = c.version2;
    g.EditionVersionText = c.which;
    g.ProgramFolder = "C:\\KORVO\\";
    EXPECT_EQ(g.IsYearEdition(), c.yearEdition);
    EXPECT_EQ(g.EditionYear(), c.year);
    EXPECT_EQ(g.ProgramYearFolder(), c.yearFolder);
}

INSTANTIATE_TEST_SUITE_P(Table, EditionTest, ::testing::Values(
    EditionCase{"DRAVONE", "19.02Z", "", 1, true, 2019, "C:\\KORVO\\NN2019\\"},
    EditionCase{"DRAVONE", "19.02z", "", 1, true, 2019, "C:\\KORVO\\NN2019\\"},
    EditionCase{"DRAVONE", "19.02", "", 1, false, 0, "C:\\KORVO\\NN2019\\"},
    EditionCase{"DRAVONE", "19.02", "21.01Z", 2, true, 2021, "C:\\KORVO\\NN2021\\"},
    EditionCase{"VELMORA", "19.02Z", "", 1, false, 0, "C:\\KORVO\\"},
    EditionCase{"", "", "", 1, false, 0, "C:\\KORVO\\"}));

// ---- Folders ---------------------------------------------------------------------------

struct MakerCase {
    const char* programFile;
    const char* folder;
};
class MakerFolderTest : public ::testing::TestWithParam<MakerCase> {};

// The comparison ignores case but wants exactly this folder: a subfolder, another drive or a path
// of another system falls back to C:\KORVO.
TEST_P(MakerFolderTest, AlternateFolderOnlyWhenProgramRunsExactlyThere) {
    EXPECT_EQ(MakerFolderOf(GetParam().programFile), GetParam().folder) << GetParam().programFile;
}

INSTANTIATE_TEST_SUITE_P(Table, MakerFolderTest, ::testing::Values(
    MakerCase{"C:\\RIVUDUVARIR\\TRANSVL.EXE", "C:\\RIVUDUVARIR\\"},
    MakerCase{"c:\\Rivuduvarir\\transvl.exe", "C:\\RIVUDUVARIR\\"},
    MakerCase{"C:\\RIVUDUVARIR\\SUB\\TRANSVL.EXE", "C:\\KORVO\\"},
    MakerCase{"D:\\RIVUDUVARIR\\TRANSVL.EXE", "C:\\KORVO\\"},
    MakerCase{"C:\\KORVO\\TRANSVL.EXE", "C:\\KORVO\\"},
    MakerCase{"/usr/bin/transvl", "C:\\KORVO\\"}));

// Compares with MakerFolder() and not with a fixed path, because the result depends on where the
// test program runs.
TEST_F(GlobTest, ProgramFolderIsTheMakerFolder) {
    SetProgramFolder();
    EXPECT_EQ(ZQ7GLOB->ProgramFolder, MakerFolder());
    EXPECT_EQ(DefaultDataFolder(), MakerFolder() + "DATOS\\");
}

struct StoredFolderCase {
    const char* dataRoot;
    const char* dataFolder;
    const char* folder;
    bool keepDrive;
    const char* stored;
};
class ToStoredFolderTest : public GlobTest, public ::testing::WithParamInterface<StoredFolderCase> {};

// A folder is stored so that it still works when drive letters differ between computers: the drive
// is left out or marked where it can be found again.
TEST_P(ToStoredFolderTest, DriveLeftOutOrMarked) {
    const auto& c = GetParam();
    ZQ7GLOB->DataRoot = c.dataRoot;
    ZQ7GLOB->DataFolder = c.dataFolder;
    EXPECT_EQ(ToStoredFolder(c.folder, c.keepDrive), c.stored);
}

// The drive of DataRoot is left out, that of DataFolder becomes "@", and any other is kept;
// DataRoot is considered first when both agree. So C:\DATOS\EMP01 is stored as \DATOS\EMP01 with
// the root on C: and as @:\DATOS\EMP01 with the root on G:. keepDrive stops the marking, a final
// backslash is added, and an empty folder stays empty.
INSTANTIATE_TEST_SUITE_P(Table, ToStoredFolderTest, ::testing::Values(
    StoredFolderCase{"C:\\KORVO\\", "C:\\KORVO\\DATOS\\", "C:\\DATOS\\EMP01\\", false, "\\DATOS\\EMP01\\"},
    StoredFolderCase{"G:\\KORVO\\", "C:\\KORVO\\DATOS\\", "C:\\DATOS\\EMP01\\", false, "@:\\DATOS\\EMP01\\"},
    StoredFolderCase{"G:\\KORVO\\", "C:\\KORVO\\DATOS\\", "C:\\DATOS\\EMP01\\", true, "C:\\DATOS\\EMP01\\"},
    StoredFolderCase{"G:\\KORVO\\", "C:\\KORVO\\DATOS\\", "D:\\DATOS\\EMP01", false, "D:\\DATOS\\EMP01\\"},
    StoredFolderCase{"C:\\KORVO\\", "C:\\KORVO\\DATOS\\", "C:\\DATOS", false, "\\DATOS\\"},
    StoredFolderCase{"C:\\KORVO\\", "C:\\KORVO\\", "", false, ""},
    StoredFolderCase{"", "C:\\KORVO\\", "DATOS\\EMP01\\", false, "DATOS\\EMP01\\"}));

struct FromStoredCase {
    const char* dataRoot;
    const char* dataFolder;
    const char* stored;
    const char* folder;
};
class FromStoredFolderTest : public GlobTest, public ::testing::WithParamInterface<FromStoredCase> {};

// The reverse way: "@" takes the drive of DataFolder, and a path without a drive takes that of
// DataRoot, so "DATOS" becomes G:\DATOS with both backslashes added. A path with its own drive
// keeps it, and an empty one stays empty.
TEST_P(FromStoredFolderTest, DriveRestored) {
    const auto& c = GetParam();
    ZQ7GLOB->DataRoot = c.dataRoot;
    ZQ7GLOB->DataFolder = c.dataFolder;
    EXPECT_EQ(FromStoredFolder(c.stored), c.folder);
}

INSTANTIATE_TEST_SUITE_P(Table, FromStoredFolderTest, ::testing::Values(
    FromStoredCase{"C:\\KORVO\\", "D:\\DATOS\\EMP\\", "@:\\DATOS\\", "D:\\DATOS\\"},
    FromStoredCase{"C:\\KORVO\\", "D:\\DATOS\\EMP\\", "@:DATOS", "D:\\DATOS\\"},
    FromStoredCase{"G:\\KORVO\\", "C:\\KORVO\\", "DATOS", "G:\\DATOS\\"},
    FromStoredCase{"G:\\KORVO\\", "C:\\KORVO\\", "\\DATOS\\EMP01\\", "G:\\DATOS\\EMP01\\"},
    FromStoredCase{"G:\\KORVO\\", "C:\\KORVO\\", "E:\\DATOS", "E:\\DATOS\\"},
    FromStoredCase{"G:\\KORVO\\", "C:\\KORVO\\", "", ""}));

TEST_F(GlobTest, StoredFolderRoundTrip) {
    ZQ7GLOB->DataRoot = "G:\\KORVO\\";
    ZQ7GLOB->DataFolder = "C:\\KORVO\\DATOS\\";
    // One folder for each way of storing: G: is the root's drive and is left out, C: is the data
    // folder's and is marked, and E: is written in full.
    for (const char* folder : {"G:\\KORVO\\DATOS\\EMP01\\", "C:\\OTROS\\EMP\\", "E:\\X\\"})
        EXPECT_EQ(FromStoredFolder(ToStoredFolder(folder, false)), folder);
}

// ---- Exercise folders and years ---------------------------------------------------

struct PerExerciseCase {
    const char* programCode;
    const char* dataFolder;
    // The field name is part of the case, so that a case can leave out the one the program looks
    // for.
    const char* field;
    Variant value;
    bool perExercise;
    const char* next;
};
class PerExerciseTest : public GlobTest, public ::testing::WithParamInterface<PerExerciseCase> {};

// A folder belongs to one exercise when it ends in the last two digits of the exercise in the
// settings. The next folder then has those digits raised by one; otherwise it is the same folder.
TEST_P(PerExerciseTest, FolderEndsInTheExerciseDigits) {
    const auto& c = GetParam();
    FakeSettings settings;
    settings.fields[c.field] = c.value;
    ZQ7GLOB->ProgramCode = c.programCode;
    ZQ7GLOB->DataFolder = c.dataFolder;
    ZQ7GLOB->CompanySettings = &asDataSet(settings);
    // In the case that offers I_OTRO the hook throws for the wanted field, and the function must
    // turn that into a plain false.
    EXPECT_EQ(DataFolderIsPerExercise(), c.perExercise);
    EXPECT_EQ(NextExerciseDataFolder(), c.next);
    // The settings are a local of this test, so the global must not keep pointing at them.
    ZQ7GLOB->CompanySettings = nullptr;
}

// The digits stay two and wrap round: E99 leads to E00 and E09 to E10. VL and WB read the exercise
// number, which may be 2018 or 18, while BX takes the year of the starting date. QF has no such
// folders even when the digits agree.
INSTANTIATE_TEST_SUITE_P(Table, PerExerciseTest, ::testing::Values(
    PerExerciseCase{"VL", "C:\\KORVO\\DATOS\\EMP18\\", "I_EJERCIC", Variant(2018), true, "C:\\KORVO\\DATOS\\EMP19\\"},
    PerExerciseCase{"WB", "C:\\KORVO\\DATOS\\EMP18\\", "I_EJERCIC", Variant(18), true, "C:\\KORVO\\DATOS\\EMP19\\"},
    PerExerciseCase{"VL", "C:\\KORVO\\DATOS\\E99\\", "I_EJERCIC", Variant(1999), true, "C:\\KORVO\\DATOS\\E00\\"},
    PerExerciseCase{"VL", "C:\\KORVO\\DATOS\\E09\\", "I_EJERCIC", Variant(2009), true, "C:\\KORVO\\DATOS\\E10\\"},
    PerExerciseCase{"VL", "C:\\KORVO\\DATOS\\EMP17\\", "I_EJERCIC", Variant(2018), false, "C:\\KORVO\\DATOS\\EMP17\\"},
    PerExerciseCase{"VL", "C:\\KORVO\\DATOS\\EMP\\", "I_EJERCIC", Variant(2018), false, "C:\\KORVO\\DATOS\\EMP\\"},
    PerExerciseCase{"BX", "C:\\KORVO\\DATOS\\B18\\", "I_INI_EJER", Variant::Date(EncodeDate(2018, 4, 1)), true, "C:\\KORVO\\DATOS\\B19\\"},
    PerExerciseCase{"QF", "C:\\KORVO\\DATOS\\EMP18\\", "I_EJERCIC", Variant(2018), false, "C:\\KORVO\\DATOS\\EMP18\\"},
    PerExerciseCase{"VL", "C:\\KORVO\\DATOS\\EMP18\\", "I_OTRO", Variant(2018), false, "C:\\KORVO\\DATOS\\EMP18\\"}));

TEST_F(GlobTest, NoSettingsTableMeansNoPerExerciseFolder) {
    ZQ7GLOB->ProgramCode = "VL";
    ZQ7GLOB->DataFolder = "C:\\KORVO\\DATOS\\EMP18\\";
    EXPECT_FALSE(DataFolderIsPerExercise());
    EXPECT_EQ(NextExerciseDataFolder(), "C:\\KORVO\\DATOS\\EMP18\\");
}

struct YearCase {
    int value, year;
};
class ExerciseYearTest : public ::testing::TestWithParam<YearCase> {};

// Two-digit values split at 50: 49 gives 2049 and 50 gives 1950. Values with four digits are taken
// as they are.
TEST_P(ExerciseYearTest, CenturyFromTheValue) {
    EXPECT_EQ(ExerciseYear(GetParam().value), GetParam().year) << GetParam().value;
}

INSTANTIATE_TEST_SUITE_P(Table, ExerciseYearTest, ::testing::Values(
    YearCase{49, 2049}, YearCase{50, 1950}, YearCase{0, 2000}, YearCase{18, 2018},
    YearCase{99, 1999}, YearCase{2018, 2018}, YearCase{1999, 1999}));

struct From2018Case {
    std::vector<std::string> args;
    bool settingsOpen;
    int year;
    bool expected;
};
class ExerciseFrom2018Test : public GlobTest, public ::testing::WithParamInterface<From2018Case> {};

// A simulation switch decides before the settings are looked at, so it also works with a closed
// table; the first one on the command line wins.
TEST_P(ExerciseFrom2018Test, FirstSimulationSwitchElseTheSettings) {
    const auto& c = GetParam();
    // The module is not built again here, as the function reads the arguments when it is called.
    setArguments(c.args);
    FakeSettings settings;
    settings.open = c.settingsOpen;
    settings.fields["I_EJERCIC"] = Variant(c.year);
    EXPECT_EQ(ExerciseFrom2018(&asDataSet(settings)), c.expected);
}

// Without a switch the year goes through the same century rule: 18 is 2018 and passes, 60 is 1960
// and does not. A closed table gives false whatever its year.
INSTANTIATE_TEST_SUITE_P(Table, ExerciseFrom2018Test, ::testing::Values(
    From2018Case{{"/SIMULA2017", "/SIMULA2018"}, true, 2020, false},
    From2018Case{{"/SIMULA2018", "/SIMULA2017"}, true, 2010, true},
    From2018Case{{"/simula2018"}, false, 0, true},
    From2018Case{{"/SIMULA2017"}, true, 2020, false},
    From2018Case{{}, true, 2018, true},
    From2018Case{{}, true, 18, true},
    From2018Case{{}, true, 2017, false},
    From2018Case{{}, true, 60, false},
    From2018Case{{}, false, 2020, false}));

TEST_F(GlobTest, ExerciseFrom2018WithoutSettings) {
    // Without a table the answer is false, and a switch can still turn it to true.
    EXPECT_FALSE(ExerciseFrom2018(nullptr));
    setArguments({"/SIMULA2018"});
    EXPECT_TRUE(ExerciseFrom2018(nullptr));
}

// ---- Money, users, languages ----------------------------------------------------------

struct MoneyCase {
    double amount;
    bool decimals;
    double rounded;
};
class RoundMoneyTest : public GlobTest, public ::testing::WithParamInterface<MoneyCase> {};

// Halves move away from zero for both signs: 2.5 gives 3 and -2.5 gives -3, where rounding to even
// would give 2 and -2. MoneyDecimals chooses between two decimals and whole amounts.
TEST_P(RoundMoneyTest, HalvesAwayFromZero) {
    const auto& c = GetParam();
    ZQ7GLOB->MoneyDecimals = c.decimals;
    // The stored values are compared and not doubles, so the result has to match exactly.
    EXPECT_EQ(RoundMoney(Currency::FromDouble(c.amount)).Raw, Currency::FromDouble(c.rounded).Raw)
        << c.amount << (c.decimals ? " with decimals" : " whole");
}

INSTANTIATE_TEST_SUITE_P(Table, RoundMoneyTest, ::testing::Values(
    MoneyCase{2.345, true, 2.35}, MoneyCase{2.345, false, 2}, MoneyCase{2.5, false, 3},
    MoneyCase{-2.345, true, -2.35}, MoneyCase{-2.5, false, -3}, MoneyCase{2.344, true, 2.34}));

struct SupervisorCase {
    bool flag;
    const char* group;
    const char* program;
    bool expected;
};
class SupervisorTest : public GlobTest, public ::testing::WithParamInterface<SupervisorCase> {};

// Any one of the three is enough: the flag, the group or the program name. The group is compared
// with its capital letter, so "supervisor" does not count.
TEST_P(SupervisorTest, FlagGroupOrProgram) {
    const auto& c = GetParam();
    ZQ7GLOB->IsSupervisor = c.flag;
    ZQ7GLOB->UserGroup = c.group;
    ZQ7GLOB->ProgramName = c.program;
    EXPECT_EQ(IsSupervisorSession(*ZQ7GLOB), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, SupervisorTest, ::testing::Values(
    SupervisorCase{false, "", "", false}, SupervisorCase{true, "", "", true},
    SupervisorCase{false, "Supervisor", "", true}, SupervisorCase{false, "supervisor", "", false},
    SupervisorCase{false, "", "VASTILON", true}, SupervisorCase{false, "Ventas", "VELMORA", false}));

struct LanguageSlotCase {
    const char* prefix;
    int index;
    int slot;
};
class LanguageObjectTest : public GlobTest, public ::testing::WithParamInterface<LanguageSlotCase> {};

// Index 3 has its own slot with the prefixes WB, BX and YR; with VL it falls back to slot 1.
// Indexes outside 1 to 3, such as 0, 4 or -1, also give slot 1, so a caller gets an object and no
// error.
TEST_P(LanguageObjectTest, ThirdLanguageOnlyForSomeProducts) {
    const auto& c = GetParam();
    ZQ7GLOB->TablePrefix = c.prefix;
    EXPECT_EQ(LanguageObject(*ZQ7GLOB, c.index), ZQ7GLOB->LanguageObjects[c.slot]);
}

INSTANTIATE_TEST_SUITE_P(Table, LanguageObjectTest, ::testing::Values(
    LanguageSlotCase{"VL", 1, 1}, LanguageSlotCase{"VL", 2, 2}, LanguageSlotCase{"VL", 3, 1},
    LanguageSlotCase{"WB", 3, 3}, LanguageSlotCase{"BX", 3, 3}, LanguageSlotCase{"YR", 3, 3},
    LanguageSlotCase{"VL", 0, 1}, LanguageSlotCase{"VL", 4, 1}, LanguageSlotCase{"WB", -1, 1}));

TEST_F(GlobTest, SetLanguageObjectOutsideRangeUsesSlotOne) {
    TZQ7Idioma other;
    // Index 7 has no slot, so the object lands in slot 1 and replaces the one there.
    SetLanguageObject(*ZQ7GLOB, 7, &other);
    EXPECT_EQ(LanguageObject(*ZQ7GLOB, 1), &other);
    TZQ7Idioma second;
    SetLanguageObject(*ZQ7GLOB, 2, &second);
    EXPECT_EQ(LanguageObject(*ZQ7GLOB, 2), &second);
    InitZQ7GLOB();  // drop the references to the locals
}

// One program writes its files under another name, VASTILON as BRISEL. Other names pass through,
// and an unset name stays empty.
TEST_F(GlobTest, ProgramNameForFiles) {
    EXPECT_EQ(ProgramNameForFiles(), "");
    ZQ7GLOB->ProgramName = "VASTILON";
    EXPECT_EQ(ProgramNameForFiles(), "BRISEL");
    ZQ7GLOB->ProgramName = "VELMORA";
    EXPECT_EQ(ProgramNameForFiles(), "VELMORA");
}

TEST_F(GlobTest, FieldCaptionWithoutLibraryIsEmpty) {
    // A caption number alone is not enough: with no text library loaded the caption is empty, and
    // so is that of table 99, which has been given no number here.
    ZQ7GLOB->Fitxers[17].CaptionBase = 2000;
    EXPECT_EQ(FieldCaptionHook(17, 0), "");
    EXPECT_EQ(FieldCaptionHook(99, 0), "");
}

}  // namespace
