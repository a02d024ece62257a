// Access levels: the rights text of a level loaded into the operation access
// table, the dependency lines that cap dependents at their head, and the
// rights written back.
#include "ShellFixture.h"
#include "core/ZQ7Fitxers.h"
#include "shell/ZQ7ACCLV.h"

namespace {

class AccessLevels : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        ZQ7GLOB->DefineDefaultAccess();
        EnsureAccessLevelTable();
        AccessDependencyHook = nullptr;
    }
    // The hook is a global, and LoadAccessLevelTable sets one that captures the test's locals by
    // reference. It is emptied here so that no later load can call it after those locals are gone.
    void TearDown() override {
        AccessDependencyHook = nullptr;
        ShellFixture::TearDown();
    }
    void AddLevel(const std::string& Name, const std::string& Rights) {
        TZQ7Taula t(nullptr);
        OpenAccessLevelTable(t);
        t.Append();
        t.FieldByName("A_NOMBRE")->SetAsString(Name);
        t.FieldByName("A_ACCESO")->SetAsString(Rights);
        t.Post();
        t.Close();
    }
    std::string Rights(const std::string& Name) {
        TZQ7Taula t(nullptr);
        OpenAccessLevelTable(t);
        std::string r = FindAccessLevelRecord(t, Name) ? t.FieldByName("A_ACCESO")->AsString() : "<none>";
        t.Close();
        return r;
    }
};

// A rights text is a run of four-character entries: three for the operation, counted from 10000
// and padded with blanks, and one digit holding level and mark together. " 995" is operation 10099
// with digit 5, which is level 3 with the mark.
struct LoadCase {
    const char* name;
    std::string rights;  // of the level "Nivel"
    std::string load;    // the level loaded
    std::vector<std::pair<int, std::vector<int>>> lines;
    std::vector<std::tuple<int, int, bool>> expected;  // operation, level, mark
};

class LoadAccessLevelTable : public AccessLevels, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadAccessLevelTable, GivesEveryOperationItsRight) {
    const LoadCase& c = GetParam();
    {
        // The first record has rights of its own: a missing level takes them.
        TZQ7Taula t(nullptr);
        OpenAccessLevelTable(t);
        t.Edit();
        t.FieldByName("A_ACCESO")->SetAsString("  50");
        t.Post();
        t.Close();
    }
    AddLevel("Nivel", c.rights);
    // Set before the load, because the load caps the dependents by these lines.
    AccessDependencyHook = [&] {
        for (const auto& [head, deps] : c.lines) AddAccessDependency(head, deps);
    };
    LoadAccessLevel(c.load);
    for (const auto& [op, level, mark] : c.expected) {
        // The cases write operations as 10001 and up, while the accessors take the number without
        // the 10000.
        EXPECT_EQ(OperationLevel(op - 10000), level) << op;
        EXPECT_EQ(OperationMark(op - 10000) != 0, mark) << op;
    }
}

// "3100" names operation 310, outside the table, and "ab12" has no number; in both the next four
// characters are still read as an entry. "Otro" does not exist, so the "  50" of the first record
// puts 10005 at 0, and 10099 stays unmarked because the " 995" of "Nivel" is not read. In the last
// case 10050 comes down from 3 to the 1 of its head, and 10200 ends at 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoadAccessLevelTable,
    ::testing::Values(
        LoadCase{"EmptyTextKeepsDefaults", "", "Nivel", {}, {{10005, 1, false}, {10099, 3, false}, {10110, 0, false}}},
        LoadCase{"FullAccessWithMark", " 995", "Nivel", {}, {{10099, 3, true}}},
        LoadCase{"IntermediateLevel", " 987 996", "Nivel", {}, {{10098, 2, true}, {10099, 2, false}}},
        LoadCase{"IndexOutOfRangeIgnored", "3100  10", "Nivel", {}, {{10001, 0, false}}},
        LoadCase{"BadEntrySkippedTheNextApplies", "ab12  71", "Nivel", {}, {{10007, 1, false}, {10001, 1, false}}},
        LoadCase{"MissingLevelTakesTheFirstRecord", " 995", "Otro", {}, {{10005, 0, false}, {10099, 3, false}}},
        LoadCase{"DependentsCappedAtTheirHead", " 3012002 502", "Nivel", {{10030, {10200, 10050}}},
                 {{10030, 1, false}, {10200, 0, false}, {10050, 1, false}}}),
    [](const auto& Info) { return std::string(Info.param.name); });

TEST(AccessDigits, LevelAndMarkTogether) {
    // The eight digits must survive decoding and encoding again, so no two of them may share the
    // same level and mark.
    for (int d = 0; d <= 7; ++d)
        EXPECT_EQ(EncodeAccessDigit(DecodeAccessLevel(d), DecodeAccessMark(d)), '0' + d) << d;
    EXPECT_EQ(DecodeAccessLevel(8), 0);
    EXPECT_FALSE(DecodeAccessMark(9));
}

TEST_F(AccessLevels, DependencyLinesAreFixedWidth) {
    // The head takes five characters and each dependent six: its number, then a blank, or a minus
    // sign if it was given as negative. The 0 ends the list, so 10260 is not written.
    AddAccessDependency(10259, {10263, -10262, 0, 10260});
    ASSERT_EQ(ZQ7GLOB->AccessLevelList.Count(), 1);
    EXPECT_EQ(ZQ7GLOB->AccessLevelList[0], "1025910263 10262-");
}

TEST_F(AccessLevels, TheSupervisorStoresOnlyItsMarks) {
    LoadAccessLevel(LevelSupervisor);
    SetOperationMark(10, 1);
    SetOperationLevel(11, 0);
    TZQ7Taula t(nullptr);
    OpenAccessLevelTable(t);
    EXPECT_EQ(SaveAccessLevelRights(t, LevelSupervisor), TSaveLevelResult::Saved);
    EXPECT_EQ(SaveAccessLevelRights(t, LevelNoAccess), TSaveLevelResult::NotSaved);
    EXPECT_EQ(SaveAccessLevelRights(t, "Nadie"), TSaveLevelResult::NotSaved);
    t.Close();
    // The mark of operation 10 is stored, but the level 0 given to operation 11 leaves no entry.
    EXPECT_EQ(Rights(LevelSupervisor), " 104");
    EXPECT_EQ(Rights(LevelNoAccess), "<none>");
}

TEST_F(AccessLevels, AHeadWithAlternativesIsSavedFromThem) {
    AddLevel("Nivel", "");
    AccessDependencyHook = [] { AddAccessDependency(10001, {-10050, -10051}); };
    LoadAccessLevel("Nivel");
    SetOperationLevel(1, 0);
    // The load capped the alternatives at their head (1); one is chosen at 3.
    EXPECT_EQ(OperationLevel(50), 1);
    SetOperationLevel(50, 3);
    SetOperationMark(50, 1);
    SetOperationLevel(51, 0);
    TZQ7Taula t(nullptr);
    OpenAccessLevelTable(t);
    EXPECT_EQ(SaveAccessLevelRights(t, "Nivel"), TSaveLevelResult::Saved);
    t.Close();
    // The head was set to 0 but is saved as "  12", level 3, the higher of its two alternatives.
    // The others follow as " 505", level 3 with the mark, and " 510", level 0.
    EXPECT_EQ(Rights("Nivel"), "  12 505 510");
    // What was saved loads back as it was.
    LoadAccessLevel("Nivel");
    EXPECT_EQ(OperationLevel(1), 3);
    EXPECT_EQ(OperationMark(50), 1);
}

TEST_F(AccessLevels, ALockedLevelIsReportedNotDropped) {
    AddLevel("Nivel", " 995");
    // One attempt in each session, together with NoRetry below, makes the save give up at once
    // instead of waiting for the lock that the other table holds.
    KvDBCS1->SetLockAttempts(1);
    KvDBCS2->SetLockAttempts(1);
    TZQ7Taula other(nullptr);
    OpenAccessLevelTable(other);
    ASSERT_TRUE(FindAccessLevelRecord(other, "Nivel"));
    ASSERT_TRUE(other.LockAndEdit());
    LoadAccessLevel("Nivel");
    SetOperationLevel(99, 1);
    TZQ7Taula t(nullptr);
    t.NoRetry = true;
    OpenAccessLevelTable(t);
    EXPECT_EQ(SaveAccessLevelRights(t, "Nivel"), TSaveLevelResult::Locked);
    t.Close();
    // The other edit is dropped before reading, so the " 995" read back shows that the refused
    // save wrote nothing.
    other.Cancel();
    other.Close();
    EXPECT_EQ(Rights("Nivel"), " 995");
}

}  // namespace
