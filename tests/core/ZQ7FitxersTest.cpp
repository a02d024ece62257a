/*
 * Checks the rights to numbered operations, the lookup of file numbers by table name, the index
 * tag lists and the shared table kept for a file entry. Except for the tag tests, each test starts
 * from freshModule, which sets up the global ZQ7GLOB again, then fills in the fields its case
 * depends on. Rights are computed from several sources in turn: DefineDefaultAccess fills the
 * table, the default levels are copied to the working levels, and OperationAccess combines these
 * with the user, group and company. The shared table tests put fakes behind SharedTableHooks, so
 * opens and closes can be counted and made to fail without a database.
 */
#include "core/ZQ7Fitxers.h"

#include <gtest/gtest.h>

#include <climits>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/win/WinProcess.h"

namespace {

// Gives a test a module state free of what earlier tests stored in it. The program arguments are
// set before InitZQ7GLOB runs, and the macro callback is cleared on its own because it is a
// separate global and not a field of ZQ7GLOB.
void freshModule() {
    char arg0[] = "test_core";
    char* argv[] = {arg0};
    SetProgramArguments(1, argv);
    InitZQ7GLOB();
    KeyboardMacroRunning = nullptr;
}

// ---- Default access ------------------------------------------------------------

struct DefaultAccessCase {
    // Full operation number; the accessors take the table index instead, which is this number less
    // FirstOperation, so 10110 is index 110.
    int operation;
    uint8_t kind, level, scope;
};

// The setup stops short of DefineDefaultAccess so that a derived fixture or a test can still
// change ZQ7GLOB first, since the defaults depend on it.
class DefaultAccessTest : public ::testing::TestWithParam<DefaultAccessCase> {
protected:
    void SetUp() override { freshModule(); }
};

// UpdaterFileName is left as initialisation leaves it, so these rows describe the table without
// the updater's changes.
TEST_P(DefaultAccessTest, FrameworkDefaultsWithoutUpdater) {
    const auto& c = GetParam();
    ZQ7GLOB->DefineDefaultAccess();
    int i = c.operation - FirstOperation;
    EXPECT_EQ(OperationKind(i), c.kind) << c.operation;
    EXPECT_EQ(OperationDefaultLevel(i), c.level) << c.operation;
    EXPECT_EQ(OperationScope(i), c.scope) << c.operation;
    // DefineDefaultAccess fills the default level and leaves the working level at 0. Code that
    // asks for rights straight after it, without copying the levels, would find ordinary users
    // refused.
    EXPECT_EQ(OperationLevel(i), 0) << "levels stay for the users subsystem to load";
}

// The rows sit on both sides of the points where the values change, such as 10024 with 3, 1, 2 and
// 10025 with 11, 3, 2. When a range is moved in the code, the rows at both of its ends have to
// move too. The last row, 10310, expects zeros because the framework gives that entry no
// definition.
INSTANTIATE_TEST_SUITE_P(Table, DefaultAccessTest, ::testing::Values(
    DefaultAccessCase{10000, 3, 1, 2}, DefaultAccessCase{10024, 3, 1, 2},
    DefaultAccessCase{10025, 11, 3, 2}, DefaultAccessCase{10109, 11, 3, 2},
    DefaultAccessCase{10110, 11, 0, 2}, DefaultAccessCase{10111, 11, 0, 2},
    DefaultAccessCase{10112, 11, 3, 2}, DefaultAccessCase{10199, 11, 3, 2},
    DefaultAccessCase{10200, 9, 3, 2}, DefaultAccessCase{10201, 9, 3, 2},
    DefaultAccessCase{10202, 9, 3, 2}, DefaultAccessCase{10203, 9, 3, 2},
    DefaultAccessCase{10204, 9, 0, 2}, DefaultAccessCase{10205, 9, 0, 2},
    DefaultAccessCase{10206, 9, 3, 2}, DefaultAccessCase{10232, 9, 3, 2},
    DefaultAccessCase{10233, 9, 3, 2}, DefaultAccessCase{10234, 9, 0, 2},
    DefaultAccessCase{10249, 9, 3, 2}, DefaultAccessCase{10250, 11, 3, 1},
    DefaultAccessCase{10259, 11, 3, 1}, DefaultAccessCase{10260, 11, 3, 1},
    DefaultAccessCase{10299, 11, 3, 1}, DefaultAccessCase{10300, 11, 3, 3},
    DefaultAccessCase{10301, 11, 1, 3}, DefaultAccessCase{10302, 11, 3, 3},
    DefaultAccessCase{10303, 11, 3, 3}, DefaultAccessCase{10305, 9, 0, 3},
    DefaultAccessCase{10306, 9, 0, 3}, DefaultAccessCase{10307, 9, 0, 3},
    DefaultAccessCase{10308, 9, 3, 2}, DefaultAccessCase{10309, 11, 3, 3},
    DefaultAccessCase{10310, 0, 0, 0}));

// Inherits the fresh module and the row type; a separate class is needed so that the two value
// tables are not run against each other's test.
class UpdaterAccessTest : public DefaultAccessTest {};

TEST_P(UpdaterAccessTest, UpdaterAddsItsFourOperations) {
    const auto& c = GetParam();
    // Must be set before DefineDefaultAccess, which looks at it while filling the table.
    ZQ7GLOB->UpdaterFileName = "ACTUALIZA.EXE";
    ZQ7GLOB->DefineDefaultAccess();
    int i = c.operation - FirstOperation;
    EXPECT_EQ(OperationKind(i), c.kind) << c.operation;
    EXPECT_EQ(OperationDefaultLevel(i), c.level) << c.operation;
    EXPECT_EQ(OperationScope(i), c.scope) << c.operation;
}

// Compared with the plain table, 10259 goes from scope 1 to 3 and 10260 from 11, 3, 1 to 9, 0, 3.
// The rows for 10261 and 10264 still show 11, 3, 1, which proves that the neighbours of the
// changed operations are not overwritten.
INSTANTIATE_TEST_SUITE_P(Table, UpdaterAccessTest, ::testing::Values(
    DefaultAccessCase{10259, 11, 3, 3}, DefaultAccessCase{10260, 9, 0, 3},
    DefaultAccessCase{10261, 11, 3, 1}, DefaultAccessCase{10262, 9, 3, 3},
    DefaultAccessCase{10263, 9, 3, 3}, DefaultAccessCase{10264, 11, 3, 1}));

// Pins the size of the table, as indexes 0 to 310 correspond to operations 10000 to 10310.
TEST(DefaultAccess, TableHolds311OperationsAndAllButTheLastAreDefined) {
    freshModule();
    EXPECT_EQ(ZQ7GLOB->AccessTable.size(), 311u);
    for (int i = 0; i < OperationCount; ++i) EXPECT_EQ(OperationScope(i), 0) << "zero before defaults";
    ZQ7GLOB->DefineDefaultAccess();
    // A scope other than 0 serves as the sign of a defined entry. The default level could not,
    // because defined operations such as 10110 have level 0.
    int defined = 0;
    for (int i = 0; i < OperationCount; ++i)
        if (OperationScope(i) != 0) ++defined;
    EXPECT_EQ(defined, 310);
    EXPECT_EQ(OperationScope(310), 0);
}

// A product can both fill the entry the framework leaves empty and override one it has already
// set, because its callback runs after the framework's own definitions.
TEST(DefaultAccess, ProductDefinitionsRunLastAndStay) {
    freshModule();
    std::vector<int> seenKinds;
    ZQ7GLOB->OnDefineAccess = [&] {
        // Reading the kind inside the callback proves the order: 11 is the framework's value for
        // 10110, and it would still be 0 if the callback ran first.
        seenKinds.push_back(OperationKind(110));  // framework defaults already there
        ZQ1DefineixAcces(10310, 9, 3, 3);
        ZQ1DefineixAcces(10110, 9, 3, 3);
    };
    ZQ7GLOB->DefineDefaultAccess();
    // One element means the callback ran exactly once; the assertion also guards the access to the
    // first element below.
    ASSERT_EQ(seenKinds.size(), 1u);
    EXPECT_EQ(seenKinds[0], 11);
    EXPECT_EQ(OperationKind(310), 9);
    EXPECT_EQ(OperationKind(110), 9);
    EXPECT_EQ(OperationDefaultLevel(110), 3);
}

struct BadOperationCase {
    int operation;
    const char* message;
};
class DefineAccessRangeTest : public ::testing::TestWithParam<BadOperationCase> {};

// The number in the message is the computed index and not the operation passed in: 9999 gives -1
// and 10311 gives 311, the first index past the end.
TEST_P(DefineAccessRangeTest, OutsideTheTableRaisesWithTheOffset) {
    freshModule();
    try {
        ZQ1DefineixAcces(GetParam().operation, 9, 3, 3);
        // Reached only when nothing was raised; without it a call that silently accepted the
        // number would pass the test.
        FAIL() << "no exception for " << GetParam().operation;
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, GetParam().message);
    }
}

// The accented letter is written as the single byte E1, so the comparison does not depend on the
// encoding of the source file.
INSTANTIATE_TEST_SUITE_P(Table, DefineAccessRangeTest, ::testing::Values(
    BadOperationCase{9999, "Par\xE1metro incorrecto : ZQ1DefineixAcces(-1)"},
    BadOperationCase{10311, "Par\xE1metro incorrecto : ZQ1DefineixAcces(311)"},
    BadOperationCase{0, "Par\xE1metro incorrecto : ZQ1DefineixAcces(-10000)"}));

// ---- Accessors -------------------------------------------------------------------

TEST(OperationAccessors, IndexSignIsDroppedExceptForKind) {
    // Level, mark, default level and scope treat -95 and 95 as the same entry. The kind is the
    // exception, because there the sign changes the answer.
    freshModule();
    SetOperationLevel(-95, 2);
    EXPECT_EQ(OperationLevel(95), 2);
    EXPECT_EQ(OperationLevel(-95), 2);
    SetOperationMark(-7, 5);
    EXPECT_EQ(OperationMark(7), 5);
    ZQ1DefineixAcces(10095, 3, 1, 2);
    EXPECT_EQ(OperationKind(95), 3);
    // Entry 95 was just defined with kind 3, yet -95 answers 8, so the stored kind is not used for
    // this negative index. -299 answers 8 as well without having been defined.
    EXPECT_EQ(OperationKind(-95), 8);
    EXPECT_EQ(OperationKind(-299), 8);
    // -1 does not give the 8 of the other negative indexes but 10, the same value as an index past
    // the end.
    EXPECT_EQ(OperationKind(-1), 10);
    EXPECT_EQ(OperationKind(311), 10);
    EXPECT_EQ(OperationDefaultLevel(-95), 1);
    EXPECT_EQ(OperationScope(-95), 2);
}

TEST(OperationAccessors, OutOfRangeReadsFixedValuesAndWritesNothing) {
    freshModule();
    SetOperationLevel(311, 1);
    // INT_MIN has no positive counterpart in an int, so dropping its sign cannot give a valid
    // index. It has to be treated as out of range before it is used.
    SetOperationLevel(INT_MIN, 1);
    SetOperationMark(INT_MIN, 1);
    // Goes through the whole table to show that the rejected writes did not land on another entry.
    for (int i = 0; i < OperationCount; ++i) {
        EXPECT_EQ(OperationLevel(i), 0) << i;
        EXPECT_EQ(OperationMark(i), 0) << i;
    }
    // The fixed values differ by accessor: an index out of range reads as level 3 and default
    // level 3, but as mark 0, scope 0 and kind 10. Level 3 alone therefore does not show that an
    // operation exists.
    EXPECT_EQ(OperationLevel(311), 3);
    EXPECT_EQ(OperationLevel(INT_MIN), 3);
    EXPECT_EQ(OperationDefaultLevel(400), 3);
    EXPECT_EQ(OperationMark(400), 0);
    EXPECT_EQ(OperationScope(400), 0);
    EXPECT_EQ(OperationKind(INT_MIN), 10);
}

// ---- OperationAccess -----------------------------------------------------------

struct AccessCase {
    const char* what;
    int operation;
    bool supervisor;
    const char* group;
    bool company;
    bool readOnlyCompany;
    bool macro;
    // Right returned by OperationAccess, from 0 for none to 3 for full, with 1 for reading only.
    int expected;
};

// Adds to the fresh module the two steps that must precede a rights question: defining the
// defaults and copying them to the working levels.
class OperationAccessTest : public ::testing::TestWithParam<AccessCase> {
protected:
    void SetUp() override {
        freshModule();
        ZQ7GLOB->DefineDefaultAccess();
        // What loading an access level does first: every level at its default.
        for (int i = 0; i < OperationCount - 1; ++i) SetOperationLevel(i, OperationDefaultLevel(i));
    }
    // The callback outlives the fixture, so a row that sets it would otherwise leave a macro
    // running for tests that do not reset it.
    void TearDown() override { KeyboardMacroRunning = nullptr; }
};

TEST_P(OperationAccessTest, RightFollowsLevelKindScopeAndGroup) {
    const auto& c = GetParam();
    TZQ7GLOB& g = *ZQ7GLOB;
    g.IsSupervisor = c.supervisor;
    g.UserGroup = c.group;
    // Two blanks stand for no open company; the field is never left empty here.
    g.CompanyNumber = c.company ? "01" : "  ";
    g.CompanyReadOnly = c.readOnlyCompany;
    // Set only for the macro rows, so the other rows also cover the case of an unset callback.
    if (c.macro) KeyboardMacroRunning = [] { return true; };
    EXPECT_EQ(OperationAccess(c.operation), c.expected) << c.what;
}

// Group name with the accented letter as one byte, the form in which the rights code compares it
// here.
const char* const kReadOnly = "S\xF3lo Lectura";

// With a company open the scope needs bit 2, without one bit 1. Operation 10030 has scope 2, so a
// user gets 3 with a company and 0 without, and 10260 with scope 1 behaves the other way round. A
// supervisor skips the level for kinds 9 and 11 but not the scope. The special groups are decided
// earlier: the read-only group gets 1 for 10030 even without a company, where the scope would
// refuse it. A running macro lowers 10301 and 10302 even for a supervisor, while a read-only
// company limits only the ordinary user.
INSTANTIATE_TEST_SUITE_P(Table, OperationAccessTest, ::testing::Values(
    AccessCase{"user, company, full level", 10030, false, "", true, false, false, 3},
    AccessCase{"user, no company, scope lacks 0x01", 10030, false, "", false, false, false, 0},
    AccessCase{"user, no company, scope 0x01", 10260, false, "", false, false, false, 3},
    AccessCase{"user, company, scope lacks 0x02", 10260, false, "", true, false, false, 0},
    AccessCase{"user, default level 1", 10000, false, "", true, false, false, 1},
    AccessCase{"user, default level 0", 10110, false, "", true, false, false, 0},
    AccessCase{"supervisor, kind 3 reads only", 10000, true, "", true, false, false, 1},
    AccessCase{"supervisor, kind 11 whatever the level", 10110, true, "", true, false, false, 3},
    AccessCase{"supervisor, kind 9 whatever the level", 10205, true, "", true, false, false, 3},
    AccessCase{"supervisor still bound by scope", 10030, true, "", false, false, false, 0},
    AccessCase{"group Supervisor is a supervisor", 10205, false, "Supervisor", true, false, false, 3},
    AccessCase{"negative number is the same operation", -10110, true, "", true, false, false, 3},
    AccessCase{"negative number for a user", -10110, false, "", true, false, false, 0},
    AccessCase{"read-only group, kind 11", 10030, false, kReadOnly, true, false, false, 1},
    AccessCase{"read-only group, kind 3", 10000, false, kReadOnly, true, false, false, 1},
    AccessCase{"read-only group, kind 9", 10200, false, kReadOnly, true, false, false, 0},
    AccessCase{"read-only group ignores scope", 10030, false, kReadOnly, false, false, false, 1},
    AccessCase{"no-access group", 10030, false, "Sin Acceso", true, false, false, 0},
    AccessCase{"no-access group, below 9700", 9500, false, "Sin Acceso", true, false, false, 3},
    AccessCase{"below 9700 for everybody", 9500, false, "", false, false, false, 3},
    AccessCase{"read-only group below 9700", 9500, false, kReadOnly, true, false, false, 1},
    AccessCase{"read-only group, 9701", 9701, true, kReadOnly, true, false, false, 0},
    AccessCase{"read-only group, 9905", 9905, true, kReadOnly, true, false, false, 0},
    AccessCase{"read-only group, 9702", 9702, true, kReadOnly, true, false, false, 1},
    AccessCase{"97xx supervisor with company", 9750, true, "", true, false, false, 3},
    AccessCase{"97xx supervisor without company", 9750, true, "", false, false, false, 0},
    AccessCase{"97xx user", 9750, false, "", true, false, false, 0},
    AccessCase{"98xx supervisor without company", 9850, true, "", false, false, false, 3},
    AccessCase{"98xx supervisor with company", 9850, true, "", true, false, false, 0},
    AccessCase{"99xx supervisor", 9950, true, "", true, false, false, 3},
    AccessCase{"99xx user", 9950, false, "", false, false, false, 0},
    AccessCase{"beyond the table, supervisor", 10400, true, "", true, false, false, 0},
    AccessCase{"beyond the table, user", 10400, false, "", false, false, false, 0},
    AccessCase{"beyond the table, read-only group", 10400, false, kReadOnly, true, false, false, 1},
    AccessCase{"10302 user without company", 10302, false, "", false, false, false, 1},
    AccessCase{"10304 user without company", 10304, false, "", false, false, false, 1},
    AccessCase{"10302 user with company", 10302, false, "", true, false, false, 3},
    AccessCase{"10302 supervisor without company", 10302, true, "", false, false, false, 3},
    AccessCase{"macro running, 10302", 10302, true, "", true, false, true, 1},
    AccessCase{"macro running, 10301", 10301, true, "", true, false, true, 0},
    AccessCase{"macro running, other operation", 10303, true, "", true, false, true, 3},
    AccessCase{"read-only company, user", 10030, false, "", true, true, false, 1},
    AccessCase{"read-only company, supervisor", 10030, true, "", true, true, false, 3}));

// Uses the fixture without a parameter, so GetParam must not be called here. Index 30 is operation
// 10030, whose default level 3 is replaced by 1 and then by 0, and the right follows each time.
TEST_F(OperationAccessTest, LoadedLevelDecidesForOrdinaryUsers) {
    ZQ7GLOB->CompanyNumber = "01";
    SetOperationLevel(30, 1);
    EXPECT_EQ(OperationAccess(10030), 1);
    SetOperationLevel(30, 0);
    EXPECT_EQ(OperationAccess(10030), 0);
    // Under this program name the loaded level no longer counts: it is still 0 from the step
    // above, yet the right is 3.
    ZQ7GLOB->ProgramName = "VASTILON";
    EXPECT_EQ(OperationAccess(10030), 3);
}

// The product callback can only refuse: with none set each operation passes, and once set its
// answer is returned for the number it is given.
TEST(OperationHook, UnsetAllowsAndSetDecides) {
    freshModule();
    EXPECT_TRUE(OperationHookAllows(*ZQ7GLOB, 10030));
    ZQ7GLOB->OnOperationAllowed = [](int32_t op) { return op != 10030; };
    EXPECT_FALSE(OperationHookAllows(*ZQ7GLOB, 10030));
    EXPECT_TRUE(OperationHookAllows(*ZQ7GLOB, 10031));
}

// ---- File definitions ------------------------------------------------------------

struct FileNameCase {
    const char* what;
    const char* programName;
    const char* programCode;
    const char* tablePrefix;
    const char* hostCode;
    const char* lastFileName;
    const char* name;
    int expected;  // -1: raises with `message`
    const char* message;
};

// Sets up a few named entries at known positions, so each expected number in the rows can be
// traced either to one of them or to a fixed library number.
class FileNumberOfNameTest : public ::testing::TestWithParam<FileNameCase> {
protected:
    void SetUp() override {
        freshModule();
        ZQ7Fitxers& f = ZQ7GLOB->Fitxers;
        f[0].Name = "VLUSU";
        f[17].Name = "VLINI";
        f[18].Name = "VLINW";
        f[30].Name = "VLEMP";
        // An entry can be found by either of its two names, so VLEMP and VLEMA both give 30.
        f[30].AltName = "VLEMA";
        f[31].Name = "vlemp";  // a later entry with the same name is never reached
        f[40].Name = "KXCLI";
        f[71].Name = "VLZZZ";  // the last entry is outside name lookups
    }
};

TEST_P(FileNumberOfNameTest, FindsFileNumber) {
    const auto& c = GetParam();
    TZQ7GLOB& g = *ZQ7GLOB;
    // These five fields steer the lookup, and each row sets all of them so that nothing depends on
    // what initialisation puts there.
    g.ProgramName = c.programName;
    g.ProgramCode = c.programCode;
    g.TablePrefix = c.tablePrefix;
    g.HostProgramCode = c.hostCode;
    g.LastFileName = c.lastFileName;
    // An expected number of 0 is a real result, file 0, which is why failure is marked with -1.
    if (c.expected >= 0) {
        EXPECT_EQ(FileNumberOfName(c.name), c.expected) << c.what;
    } else {
        try {
            FileNumberOfName(c.name);
            FAIL() << c.what;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message, c.message) << c.what;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, FileNumberOfNameTest, ::testing::Values(
    FileNameCase{"lower case with extension", "", "VL", "VL", "", "", "vlemp.dbf", 30, ""},
    FileNameCase{"cut to five characters", "", "VL", "VL", "", "", "VLEMPX.DBF", 30, ""},
    FileNameCase{"alternative name", "", "VL", "VL", "", "", "VLEMA", 30, ""},
    FileNameCase{"first entry", "", "VL", "VL", "", "", "VLUSU", 0, ""},
    FileNameCase{"settings table", "", "VL", "VL", "", "", "VLINI.CDX", 17, ""},
    FileNameCase{"empty name, no program name", "", "VL", "VL", "", "", "", 0, ""},
    FileNameCase{"display table", "", "VL", "VL", "", "", "VLDSP", 2000, ""},
    FileNameCase{"correspondence groups", "", "VL", "VL", "", "", "vlgef.dbf", 5, ""},
    FileNameCase{"program listing library", "", "VL", "VL", "", "", "VLLRM.DBF", 1, ""},
    FileNameCase{"shared listing library", "", "VL", "VL", "", "", "VLLRD", 2, ""},
    FileNameCase{"user listing library", "", "VL", "VL", "", "", "VLLRU", 3, ""},
    FileNameCase{"format library", "", "VL", "VL", "", "", "VLLFD", 4, ""},
    FileNameCase{"child program's own library", "", "VL", "TR", "VL", "", "TRVLLRM.DBF", 1, ""},
    FileNameCase{"program name names file 0", "VELMORA", "VL", "VL", "", "", "velmora.dbf", 0, ""},
    FileNameCase{"VASTILON files named BRISEL", "VASTILON", "VL", "VL", "", "", "BRISEL.DBF", 0, ""},
    FileNameCase{"ROSTEL libraries by prefix", "ROSTEL", "RO", "RX", "", "", "RXLRD", 2, ""},
    FileNameCase{"ROSTEL user library by prefix", "ROSTEL", "RO", "RX", "", "", "RXLRU", 3, ""},
    FileNameCase{"NORBELA format library", "NORBELA", "NB", "NB", "", "", "WBLFD", 4, ""},
    FileNameCase{"KX table of the last file", "", "KX", "KX", "", "kxcli.dbf", "TABLA", 40, ""},
    FileNameCase{"unknown name", "", "VL", "VL", "", "", "xyzabc.dbf", -1,
                 "ZQ7QTE : Nombre de fichero incorrecto : XYZAB"},
    FileNameCase{"last entry not searched", "", "VL", "VL", "", "", "VLZZZ", -1,
                 "ZQ7QTE : Nombre de fichero incorrecto : VLZZZ"},
    FileNameCase{"ROSTEL code is no library base", "ROSTEL", "RO", "RX", "", "", "ROLRD", -1,
                 "ZQ7QTE : Nombre de fichero incorrecto : ROLRD"}));

// Valid file numbers are thus 0 to 71, the range the lookup and shared table tests rely on.
TEST(FileDefinitions, SeventyTwoEntries) {
    freshModule();
    EXPECT_EQ(ZQ7GLOB->Fitxers.size(), 72u);
}

struct TagCase {
    // A std::string and not a C string, because the list contains NUL bytes.
    std::string tags;
    std::vector<std::string> expressions;
    std::vector<bool> unique;
};
class FileTagsTest : public ::testing::TestWithParam<TagCase> {};

// Tags are named by position from TAG1 on, and a leading asterisk is removed from the expression
// and reported as Unique.
TEST_P(FileTagsTest, SplitsAtNulAndReadsUniqueMark) {
    ZQ7DefFitx def;
    def.Tags = GetParam().tags;
    auto tags = FileTags(def);
    // Stops the test on a wrong count, as the loop below indexes the expected lists with the
    // positions of the result.
    ASSERT_EQ(tags.size(), GetParam().expressions.size());
    for (size_t i = 0; i < tags.size(); ++i) {
        EXPECT_EQ(tags[i].Name, "TAG" + std::to_string(i + 1));
        EXPECT_EQ(tags[i].Expression, GetParam().expressions[i]);
        EXPECT_EQ(tags[i].Unique, GetParam().unique[i]);
    }
}

using namespace std::string_literals;
// The s suffix keeps the full length of the literal; without it the text would end at the first
// NUL and only one tag would be seen. The last row ends in a NUL and still expects two tags, so a
// closing separator does not create an empty third one.
INSTANTIATE_TEST_SUITE_P(Table, FileTagsTest, ::testing::Values(
    TagCase{"", {}, {}},
    TagCase{"CODIGO", {"CODIGO"}, {false}},
    TagCase{"*CODIGO\0UPPER(NOMBRE)\0NIF+DTOS(FECHA)"s, {"CODIGO", "UPPER(NOMBRE)", "NIF+DTOS(FECHA)"},
            {true, false, false}},
    TagCase{"CODIGO\0*NIF\0"s, {"CODIGO", "NIF"}, {false, true}}));

TEST(FileDefinitions, TagListRoundTrip) {
    ZQ7DefFitx def;
    def.Tags = MakeTagList({"*E_CODIGO", "E_NOMBRE"});
    // The length is 9 characters, one NUL and 8 characters, 18 in all, so MakeTagList puts
    // separators between tags and none at the end.
    EXPECT_EQ(def.Tags, std::string("*E_CODIGO\0E_NOMBRE", 18));
    auto tags = FileTags(def);
    ASSERT_EQ(tags.size(), 2u);
    EXPECT_TRUE(tags[0].Unique);
    EXPECT_EQ(tags[1].Expression, "E_NOMBRE");
}

// ---- Shared tables ---------------------------------------------------------------

struct FakeTable {
    std::string name;
    bool open = false;
    int opens = 0;
    bool failOpen = false;
    bool failClose = false;
};
// Pointers for inspection only: the shared_ptr made in the Create hook owns the objects, and these
// entries are stale once the module has been shut down.
std::vector<FakeTable*> gCreated;
// Names in the order of successful closes; a close that raises adds nothing.
std::vector<std::string> gClosed;

// Turns the reference back into the fake it really is. This holds only for objects made by the
// Create hook below, and no member of TZQ7Taula may be used through such a reference.
FakeTable& fake(TZQ7Taula& t) { return *reinterpret_cast<FakeTable*>(&t); }

class SharedTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        freshModule();
        gCreated.clear();
        gClosed.clear();
        SharedTableHooks.Create = [](const std::string& name) {
            auto* t = new FakeTable{name};
            gCreated.push_back(t);
            // The deleter casts back to FakeTable before deleting, so that the right destructor
            // runs and the name is released.
            return std::shared_ptr<TZQ7Taula>(reinterpret_cast<TZQ7Taula*>(t),
                                              [](TZQ7Taula* p) { delete reinterpret_cast<FakeTable*>(p); });
        };
        SharedTableHooks.IsOpen = [](TZQ7Taula& t) { return fake(t).open; };
        SharedTableHooks.Open = [](TZQ7Taula& t, int) {
            // Raises before touching the state, so a failed open leaves the table closed and
            // uncounted.
            if (fake(t).failOpen) throw EDatabaseError("cannot open");
            fake(t).open = true;
            ++fake(t).opens;
        };
        SharedTableHooks.Close = [](TZQ7Taula& t) {
            // Raises before changing the state, so a table that failed to close still counts as
            // open.
            if (fake(t).failClose) throw EDatabaseError("cannot close");
            fake(t).open = false;
            gClosed.push_back(fake(t).name);
        };
    }
    void TearDown() override {
        DoneZQ7GLOB();  // frees the fake tables while the hooks still know them
        // The hooks are global, so they are put back to their defaults for later tests.
        SharedTableHooks = TZQ7SharedTableHooks{};
    }
};

// Two requests give the same object, and the table is opened once, not once per request.
TEST_F(SharedTableTest, CreatedOnceNamedAfterEntryAndReopenedWhenClosed) {
    ZQ7GLOB->Fitxers[20].Name = "VLCNF";
    TZQ7Taula& a = SharedFileTable(20);
    TZQ7Taula& b = SharedFileTable(20);
    EXPECT_EQ(&a, &b);
    ASSERT_EQ(gCreated.size(), 1u);
    EXPECT_EQ(gCreated[0]->name, "VLCNF");
    EXPECT_EQ(gCreated[0]->opens, 1);
    // Changes the flag directly, without the Close hook, to imitate a table closed elsewhere; the
    // next request must notice this and open the same object again.
    fake(a).open = false;
    SharedFileTable(20);
    EXPECT_EQ(gCreated[0]->opens, 2);
}

TEST_F(SharedTableTest, FailedOpenPropagatesAndKeepsTheObject) {
    ZQ7GLOB->Fitxers[21].Name = "VLTRA";
    // The whole hook is replaced because the fake is created inside the call under test, so there
    // is no object yet on which to set a flag.
    SharedTableHooks.Open = [](TZQ7Taula&, int) { throw EDatabaseError("cannot open"); };
    EXPECT_THROW(SharedFileTable(21), EDatabaseError);
    // The object created before the failed open stays in its entry, so a non-null SharedTable does
    // not mean that the table is open.
    EXPECT_NE(ZQ7GLOB->Fitxers[21].SharedTable, nullptr);
}

// 72 is the first number past the end; both sides raise the list error before any table is
// created.
TEST_F(SharedTableTest, OutsideTheTableRaises) {
    EXPECT_THROW(SharedFileTable(72), EListError);
    EXPECT_THROW(SharedFileTable(-1), EListError);
}

// Entries are closed in ascending order. The failure at 8 is swallowed, not passed to the caller,
// and 12 is not tried.
TEST_F(SharedTableTest, CloseAllStopsAtTheFirstFailure) {
    for (int i : {3, 8, 12}) {
        ZQ7GLOB->Fitxers[i].Name = "F" + std::to_string(i);
        SharedFileTable(i);
    }
    fake(*ZQ7GLOB->Fitxers[8].SharedTable).failClose = true;
    EXPECT_NO_THROW(CloseSharedFileTables());
    EXPECT_EQ(gClosed, std::vector<std::string>{"F3"});
    EXPECT_TRUE(fake(*ZQ7GLOB->Fitxers[12].SharedTable).open);
    fake(*ZQ7GLOB->Fitxers[8].SharedTable).failClose = false;
    // The second call carries on with what is still open: F3 appears once in the list, so a table
    // already closed is not closed again.
    CloseSharedFileTables();
    EXPECT_EQ(gClosed, (std::vector<std::string>{"F3", "F8", "F12"}));
}

}  // namespace
