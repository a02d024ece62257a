// The users' side of a company and of the data root: each user's level in the
// company (shown, changed and saved back, read by python3-dbf), the printed
// list's work table, the import of another program's users (written by
// python3-dbf as that program left them), the activity test on its own
// thread and when a change of user asks for a password.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ShellFixture.h"
#include "expr/aliases.h"
#include "printing/TaulesTemporals.h"
#include "shell/ZQ7ACCLV.h"
#include "shell/ZQ7ACCUS.h"
#include "shell/ZQ7IUS.h"
#include "shell/ZQ7USLIS.h"

namespace {

class UserAccess : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        EnsureUsersTable();
        EnsureAccessLevelTable();
        ZQ7GLOB->CompanyNumber = "01";
        ZQ7GLOB->UserLetter = 'X';
    }
    void AddLevel(const std::string& Name) {
        TZQ7Taula t(nullptr);
        OpenAccessLevelTable(t);
        t.Append();
        t.FieldByName("A_NOMBRE")->SetAsString(Name);
        t.Post();
        t.Close();
    }
    // The company's levels as python3-dbf reads them: letter=level, in order.
    std::string StoredLevels() {
        return Python("import dbf\nt=dbf.Table('" + Native("C/KORVO/DATOS/VLACU01.DBF") + "'); t.open()\n"
                      "print(' '.join('%s=%s' % (r.a_codigo.strip(), r.a_grupo.strip()) for r in t))\n");
    }
    void WriteStoredLevels(const std::string& Rows) {
        int st = 0;
        Python("import dbf\nt=dbf.Table('" + Native("C/KORVO/DATOS/VLACU01.DBF") +
                   "', 'A_CODIGO C(1); A_GRUPO C(30)', codepage='cp1252'); t.open(dbf.READ_WRITE)\n"
                   "for a, g in " + Rows + ": t.append((a, g))\nt.close()\n",
               &st);
        ASSERT_EQ(st, 0);
    }
};

TEST_F(UserAccess, EachUserShowsTheLevelTheCompanyGivesAndTheSupervisorIsAlwaysSupervisor) {
    if (!HavePythonDbf()) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    AddLevel("Contable");
    AddLevel("Tolvanexis");
    AddUser("D", "Dolors", "");
    AddUser("B", "Berta", "");
    AddUser("C", "Carles", "");
    AddUser("A", "Albert", "");
    // X (record 1) stored as read only, D with a level since deleted, A at
    // the web-server level, B custom, C none.
    WriteStoredLevels("[('X', 'S\\xf3lo Lectura'), ('D', 'Borrado'), ('A', 'Tolvanexis'), ('B', 'Contable')]");
    const std::vector<std::string> choices = UserLevelChoices();
    EXPECT_EQ(choices, (std::vector<std::string>{"Predeterminado", "Supervisor", "S\xF3lo Lectura", "Sin Acceso",
                                                 "Contable"}));
    int supervisor = -1;
    std::vector<TUserAccessEntry> entries = LoadUserAccessEntries(choices, supervisor);
    std::string shown;
    for (const auto& e : entries) shown += e.Letter + "=" + e.Level + " ";
    EXPECT_EQ(shown, "A=Predeterminado B=Contable C=Predeterminado D=Predeterminado X=Supervisor ");
    EXPECT_EQ(supervisor, 4);
    // Saved: existing records take the level shown, C at the default gets no
    // record, a new level for A is written where the record stands.
    entries[0].Level = LevelReadOnly;
    SaveUserLevels(entries);
    EXPECT_EQ(StoredLevels(), "X=Supervisor D=Predeterminado A=S\xC3\xB3lo Lectura B=Contable\n");
}

TEST_F(UserAccess, ANewLevelIsAppendedAndTheCatalanNamesAreStoredInSpanish) {
    if (!HavePythonDbf()) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    AddUser("B", "Berta", "");
    AddUser("C", "Carles", "");
    ZQ7GLOB->LanguageNumber = 2;
    struct {
        const char* shown;
        const char* stored;
    } names[] = {{"Predeterminat", "Predeterminado"}, {"Nom\xE9s Lectura", "S\xF3lo Lectura"},
                 {"Sense Acc\xE9s", "Sin Acceso"},    {"Supervisor", "Supervisor"},
                 {"Contable", "Contable"}};
    for (const auto& n : names) {
        EXPECT_EQ(LevelStoredName(n.shown), n.stored);
        EXPECT_EQ(LevelDisplayName(n.stored), n.shown);
    }
    int supervisor = -1;
    std::vector<TUserAccessEntry> entries = LoadUserAccessEntries(UserLevelChoices(), supervisor);
    ASSERT_EQ(entries.size(), 3u);
    entries[0].Level = LevelStoredName("Sense Acc\xE9s");
    SaveUserLevels(entries);
    EXPECT_EQ(StoredLevels(), "B=Sin Acceso X=Supervisor\n");
}

TEST_F(UserAccess, TheWindowHoldsTwoHundredUsersAndSavesNoMore) {
    {
        TZQ7Taula t(nullptr);
        TZQ7Taula* p = &t;
        OpenTableByNumber(p, 0);
        // Users are letters; the table of an older program may hold more
        // records than the window rows (a letter repeated).
        for (int i = 0; i < 205; ++i) {
            t.Append();
            t.FieldByName("U_CODIGO")->SetAsString(std::string(1, static_cast<char>('A' + i % 23)));
            t.Post();
        }
        t.Close();
    }
    int supervisor = -1;
    std::vector<TUserAccessEntry> entries = LoadUserAccessEntries(UserLevelChoices(), supervisor);
    EXPECT_EQ(entries.size(), static_cast<size_t>(kMaxAccessUsers));
    for (auto& e : entries) e.Level = "Supervisor";
    entries.push_back({"Z", "Zoe", "Supervisor"});
    SaveUserLevels(entries);
    TZQ7Taula levels(nullptr);
    OpenCompanyUserLevels(levels);
    EXPECT_FALSE(FindUserLevelRecord(levels, "Z")) << "the 201st entry is never saved";
    EXPECT_TRUE(FindUserLevelRecord(levels, "A"));
    levels.Close();
}

TEST_F(UserAccess, ThePrintedListHoldsEveryUserWithItsLevel) {
    AddUser("B", "Berta", "");
    AddUser("C", "Carles", "");
    SaveUserLevels({{"B", "Berta", "Contable"}});
    TLlistaAliases aliases(nullptr);
    ASSERT_FALSE(PrepareUserAccessListing(aliases));
    auto* table = dynamic_cast<TZQ7Taula*>(aliases.FindTable("ACCUSTEM"));
    ASSERT_NE(table, nullptr);
    std::string rows;
    for (table->First(); !table->Eof(); table->Next())
        rows += Trim(table->FieldByName("TERMINAL")->AsString()) + ":" + Trim(table->FieldByName("USUARIO")->AsString()) +
                ":" + Trim(table->FieldByName("NIVEL")->AsString()) + " ";
    EXPECT_EQ(rows, "B:Berta:Contable C:Carles:Predeterminado X:Supervisor:Supervisor ");
    ReleaseJobTemporaryTables(aliases);
}

// ---- the import of another program's users ----

TEST_F(UserAccess, TheImportOffersOnlyOtherProgramsWithAUsersTable) {
    for (const char* p : {"ROSTEL", "BRISEL", "NOTAPROGRAM", "LUMERA"})
        std::fclose(std::fopen(Native(std::string("C/KORVO/") + p + ".DBF").c_str(), "w"));
    EXPECT_EQ(ListImportablePrograms(), (std::vector<std::string>{"BRISEL", "LUMERA", "ROSTEL"}));
}

TEST_F(UserAccess, TheImportCopiesNewUsersAndLeavesExistingOnesAndTheIconsAlone) {
    if (!HavePythonDbf()) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    AddUser("B", "Berta", "vella");
    // LUMERA's users table as that program leaves it: its own fields, a
    // password in the older scramble, its toolbar icons.
    int st = 0;
    Python("import dbf, datetime\n"
           "def rot47(s): return ''.join(chr(33+(ord(c)-33+47)%94) if 33<=ord(c)<=126 else c for c in s)\n"
           "t=dbf.Table('" + Native("C/KORVO/LUMERA.DBF") +
               "', 'U_CODIGO C(1); U_NOMBRE C(30); U_CLAVE C(20); U_FECHA D; U_HELPX N(5,0); U_ICONOS C(18); "
               "U_FMTPFPF C(21); U_LUMERA C(10)', codepage='cp1252'); t.open(dbf.READ_WRITE)\n"
               "t.append(('B', 'Bartomeu', rot47('NOVA'), datetime.date(2026, 3, 4), 12, '010203040506070809', 'MPFPF01', 'x'))\n"
               "t.append(('M', 'Montse', rot47('CLAU'), datetime.date(2025, 12, 31), 640, '010203040506070809', 'MPFPF01', 'y'))\n"
               "t.close()\n",
           &st);
    ASSERT_EQ(st, 0);
    EXPECT_EQ(ImportUsers("LUMERA"), 1);
    const std::string out = Python(
        "import dbf\n"
        "def rot47(s): return ''.join(chr(33+(ord(c)-33+47)%94) if 33<=ord(c)<=126 else c for c in s)\n"
        "t=dbf.Table('" + Native("C/KORVO/VELMORA.DBF") + "'); t.open()\n"
        "for r in t:\n"
        "  if r.u_codigo != 'X': print(r.u_codigo, r.u_nombre.strip(), rot47(r.u_clave.strip()), r.u_fecha, "
        "r.u_helpx, r.u_iconos.strip() == '010203040506070809', r.u_cam_fe)\n");
    // Berta stays as she was; Montse comes with her password in the older
    // scramble, her date and numbers, this program's defaults and icons.
    EXPECT_EQ(out,
              "B Berta VELLA None None False  \n"
              "M Montse CLAU 2025-12-31 640 False S\n")
        << out;
}

TEST_F(UserAccess, AnImportThatCannotReadItsSourceSaysSoAndChangesNothing) {
    std::FILE* f = std::fopen(Native("C/KORVO/ROSTEL.DBF").c_str(), "w");
    std::fputs("not a table", f);
    std::fclose(f);
    EXPECT_THROW(ImportUsers("ROSTEL"), std::exception);
    TZQ7Taula t(nullptr);
    TZQ7Taula* p = &t;
    OpenTableByNumber(p, 0);
    int n = 0;
    for (t.First(); !t.Eof(); t.Next()) ++n;
    t.Close();
    EXPECT_EQ(n, 1);
}

// ---- who is working ----

// The state of one user's marker and what the test on its thread answers.
struct ActivityCase {
    const char* name;
    bool markerFile;      // the marker table exists
    bool heldHere;        // this process holds it (the current user)
    bool heldByChild;     // another process holds it
    bool exists, inUse;
};

class Activity : public UserAccess, public ::testing::WithParamInterface<ActivityCase> {};

TEST_P(Activity, TheTestOnItsOwnThreadTellsWhoIsWorking) {
    const ActivityCase& c = GetParam();
    std::shared_ptr<TZQ7Taula> marker;
    pid_t child = -1;
    int ready[2] = {-1, -1};
    if (c.markerFile) {
        marker = CreateSessionMarker('A');
        ASSERT_TRUE(marker);
        if (!c.heldHere) {
            // Closed but left behind, as a copy that broke off leaves it.
            marker->Close();
            marker.reset();
        }
    }
    if (c.heldByChild) {
        // Another copy of the program: a process of its own holding the lock.
        ASSERT_EQ(pipe(ready), 0);
        const std::string file = MapPath(SessionMarkerFileName('A'));
        child = fork();
        if (child == 0) {
            const int fd = ::open(file.c_str(), O_RDWR);
            struct flock fl {};
            fl.l_type = F_WRLCK;
            fl.l_whence = SEEK_SET;
            if (fd < 0 || ::fcntl(fd, F_SETLK, &fl) != 0) _exit(1);
            (void)!::write(ready[1], "x", 1);
            ::pause();
            _exit(0);
        }
        char x;
        ASSERT_EQ(::read(ready[0], &x, 1), 1);
    }
    EXPECT_EQ(SessionMarkerExists('A'), c.exists);
    TThreadTestObert test("A");
    test.Start();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!test.Done() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(test.Done());
    EXPECT_EQ(test.InUse(), c.inUse);
    if (child > 0) {
        ::kill(child, SIGTERM);
        ::waitpid(child, nullptr, 0);
        ::close(ready[0]);
        ::close(ready[1]);
    }
    if (marker) DeleteSessionMarker(marker);
}

INSTANTIATE_TEST_SUITE_P(Markers, Activity,
                         ::testing::Values(ActivityCase{"NoMarker", false, false, false, false, false},
                                           ActivityCase{"LeftBehind", true, false, false, true, false},
                                           ActivityCase{"TheCurrentUser", true, true, false, true, true},
                                           ActivityCase{"AnotherCopy", true, false, true, true, true}),
                         [](const auto& Info) { return std::string(Info.param.name); });

struct PasswordCase {
    const char* name;
    std::string current, chosenPassword, currentPassword;
    std::string chosen;
    bool ask;
};

class ChangeOfUser : public UserAccess, public ::testing::WithParamInterface<PasswordCase> {};

TEST_P(ChangeOfUser, AsksForThePasswordOnlyWhenItDiffersFromTheCurrentUsers) {
    const PasswordCase& c = GetParam();
    AddUser("C", "Current", c.currentPassword);
    AddUser("N", "New", c.chosenPassword);
    ZQ7GLOB->UserLetter = c.current[0];
    TZQ7Taula users(nullptr);
    TZQ7Taula* p = &users;
    OpenTableByNumber(p, 0);
    EXPECT_EQ(PasswordMustBeAsked(users, c.chosen), c.ask);
    users.Close();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangeOfUser,
    ::testing::Values(PasswordCase{"NoPassword", "C", "", "abc", "N", false},
                      PasswordCase{"SamePassword", "C", "abc", "ABC", "N", false},
                      PasswordCase{"OtherPassword", "C", "abc", "xyz", "N", true},
                      PasswordCase{"CurrentWithout", "C", "abc", "", "N", true},
                      PasswordCase{"CurrentMissing", "Q", "abc", "abc", "N", true},
                      PasswordCase{"ChosenMissing", "C", "", "", "K", true}),
    [](const auto& Info) { return std::string(Info.param.name); });

}  // namespace
