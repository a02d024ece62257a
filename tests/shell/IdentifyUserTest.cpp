// The identification of the user at the start of a session: when the login
// window shows, who is logged in, the one session of a user at a time, and
// the password a parent program hands a child.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "ShellFixture.h"
#include "core/ZQ7Funcions.h"
#include "platform/win/WinProcess.h"

namespace {

// A login window that types the given code and password pairs, as a person
// would, through the window's own check: three failures give up.
class TScriptedLogin : public TZQ7LoginDialog {
public:
    TScriptedLogin(std::vector<std::pair<std::string, std::string>> Attempts, int& Shows)
        : users_(nullptr), attempts_(std::move(Attempts)), shows_(Shows) {}
    TZQ7Taula& Users() override { return users_; }
    std::string Code() const override { return code_; }
    void SetCode(const std::string& Code) override { code_ = Code; }
    void SetPassword(const std::string& P) override { password_ = P; }
    bool HasPassword() const override { return !password_.empty(); }
    bool ShowModal() override {
        ++shows_;
        for (int failures = 0; next_ < attempts_.size();) {
            const auto& [code, password] = attempts_[next_++];
            if (SeekUser(users_, code) && PasswordMatches(users_, password)) return true;
            if (++failures > 2) return false;
        }
        return false;
    }

private:
    TZQ7Taula users_;
    std::vector<std::pair<std::string, std::string>> attempts_;
    size_t next_ = 0;
    int& shows_;
    std::string code_, password_;
};

struct TUser {
    std::string letter, password;
};

struct IdentifyCase {
    const char* name;
    std::vector<TUser> users;  // added after the supervisor X; empty users: X alone
    bool dropSupervisor;       // the table holds only the users given
    std::string hostCode;      // a child program
    std::string parentPassword;  // handed over in a file ("" none)
    std::string letter;
    bool checkPassword;
    std::vector<std::pair<std::string, std::string>> typed;
    bool otherProcessHolds;  // the user's session marker held by another copy
    bool result;
    int shows;
    char user;  // logged in
};

class IdentifyUserTable : public ShellFixture, public ::testing::WithParamInterface<IdentifyCase> {};

TEST_P(IdentifyUserTable, DecidesWindowAndUser) {
    const IdentifyCase& c = GetParam();
    auto& g = *ZQ7GLOB;
    EnsureUsersTable();
    if (c.dropSupervisor) {
        TZQ7Taula t(nullptr);
        TZQ7Taula* p = &t;
        t.SetExclusive(true);
        OpenTableByNumber(p, 0);
        t.Delete();
        t.PackTable();
        t.Close();
    }
    for (const TUser& u : c.users) AddUser(u.letter, "User " + u.letter, u.password);
    g.HostProgramCode = c.hostCode;
    std::vector<std::string> args{"zqtest"};
    if (!c.parentPassword.empty()) args.push_back(PasswordArgumentForChild(c.parentPassword));
    SetArguments(args);
    std::shared_ptr<TZQ7Taula> held;
    if (c.otherProcessHolds) held = CreateSessionMarker(c.user);
    int shows = 0;
    SessionHooks.CreateLoginDialog = [&] { return std::make_unique<TScriptedLogin>(c.typed, shows); };
    if (c.otherProcessHolds) {
        // Another copy's marker is a lock of another open file: ours cannot open it.
        ASSERT_TRUE(held);
        EXPECT_FALSE(CreateSessionMarker(c.user));
    }
    EXPECT_EQ(IdentifyUser(c.letter, c.checkPassword), c.result);
    EXPECT_EQ(shows, c.shows);
    EXPECT_EQ(ProgramEnding, !c.result);
    if (c.result) {
        EXPECT_EQ(g.UserLetter, c.user);
        EXPECT_TRUE(g.SessionMarkerTables[0] != nullptr || !c.hostCode.empty());
        EXPECT_EQ(FileExists(SessionMarkerFileName(c.user)), c.hostCode.empty());
    }
    if (c.otherProcessHolds) {
        ASSERT_FALSE(messages_.empty());
        EXPECT_NE(messages_[0].find(" ya est\xE1 utilizando del programa."), std::string::npos) << messages_[0];
    }
    // The password file of a parent is gone once read.
    for (size_t i = 1; i < args.size(); ++i) EXPECT_FALSE(FileExists(args[i].substr(5))) << args[i];
    SetProgramArguments(0, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IdentifyUserTable,
    ::testing::Values(
        IdentifyCase{"FirstStartSupervisorWithoutPassword", {}, false, "", "", "", true, {}, false, true, 0, 'X'},
        IdentifyCase{"SingleUserWithoutPasswordNoWindow", {{"A", ""}}, true, "", "", "", true, {}, false, true, 0, 'A'},
        IdentifyCase{"SingleUserWithPasswordAsks", {{"A", "clau"}}, true, "", "", "", true, {{"A", "CLAU"}}, false,
                     true, 1, 'A'},
        IdentifyCase{"PasswordNotCheckedNoWindow", {{"A", "clau"}}, true, "", "", "", false, {}, false, true, 0, 'A'},
        IdentifyCase{"ThreeFailuresGiveUp", {{"A", "clau"}}, true, "", "", "", true,
                     {{"A", "x"}, {"A", "clau "}, {"B", "clau"}, {"A", "clau"}}, false, false, 1, ' '},
        IdentifyCase{"LetterOfAUserWithoutPassword", {{"A", ""}, {"B", "b"}}, false, "", "", "A", true, {}, false,
                     true, 0, 'A'},
        IdentifyCase{"SeveralUsersWithoutLetterAsk", {{"A", ""}, {"B", "b"}}, false, "", "", "", true, {{"B", "b"}},
                     false, true, 1, 'B'},
        IdentifyCase{"ChildWithRightPasswordNoWindow", {{"A", "clau"}, {"B", "b"}}, false, "TR", "CLAU", "A", true,
                     {}, false, true, 0, 'A'},
        IdentifyCase{"ChildWithWrongPasswordAsks", {{"A", "clau"}, {"B", "b"}}, false, "TR", "other", "A", true,
                     {{"A", "clau"}}, false, true, 1, 'A'},
        IdentifyCase{"SameUserInAnotherCopyAsksAgain", {}, false, "", "", "", true, {}, true, false, 1, 'X'}),
    [](const auto& Info) { return std::string(Info.param.name); });

TEST_F(ShellFixture, AFirstStartMakesTheUsersTableWithTheSupervisor) {
    if (!HavePythonDbf()) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    ASSERT_TRUE(IdentifyUser("", true));
    const std::string out = Python(
        "import dbf\n"
        "t=dbf.Table('" + Native("C/KORVO/VELMORA.DBF") + "'); t.open()\n"
        "r=t[0]\n"
        "print(len(t), r.u_codigo, r.u_nombre.strip(), repr(r.u_clave.strip()), r.u_subdat.strip(), "
        "t.field_names[-1])\n");
    EXPECT_EQ(out, "1 X Supervisor '' \\KORVO\\DATOS\\ u_version\n");
    EXPECT_TRUE(FileExists(Native("C/KORVO/VELMORA.CDX")));
    EXPECT_TRUE(FileExists(Native("C/KORVO/VLACC.DBF")));
    EXPECT_TRUE(DirectoryExists(Native("C/KORVO/SPOOLER")));
    EXPECT_EQ(ZQ7GLOB->DataFolder, "C:\\KORVO\\DATOS\\");
    // A normal end leaves no marker: the next start is no abnormal end.
    EndUserSession();
    EXPECT_FALSE(FileExists(Native("C/KORVO/VLVIRX.DBF")));
}

// A trace file put in place before the start gets the start-up's steps in
// order; the users table is made on the maker's folder the first time.
TEST_F(ShellFixture, AFirstStartTracesItsStepsIntoAnExistingTraceFile) {
    ForceDirectories(Native("C/KORVO"));
    const std::string trace = Native("C/KORVO/HISTRACE.TXT");
    std::ofstream(trace, std::ios::binary) << "previo\r\n";
    ResetTraceLine();
    ASSERT_TRUE(IdentifyUser("", true));
    EndUserSession();
    ResetTraceLine();
    const std::string out = Python("import sys\n"
                                   "data = open('" + trace + "', 'rb').read()\n"
                                   "assert data.endswith(b'\\r\\n'), data\n"
                                   "print('|'.join(data.decode('latin-1').split('\\r\\n')[:-1]), end='')\n");
    const std::string head = "previo|Crea Ventana Usuario|Disco|Crea Usuarios 2:C:\\KORVO\\|Usuarios Idx|Usuarios Idx OK|"
                             "Abre LIBS|";
    EXPECT_EQ(out.substr(0, head.size()), head) << out;
    for (const char* step : {"Abre LIBS OK", "Abre Usuarios OK", "Crea ACC OK", "Test USU1 OK", "Preg USU",
                             "Iniciar Usuarios", "Iniciar Usuarios OK"})
        EXPECT_NE(out.find(std::string("|") + step), std::string::npos) << step << " in " << out;
    EXPECT_LT(out.find("|Test USU1 OK"), out.find("|Preg USU"));
    EXPECT_EQ(out.substr(out.size() - 19), "Iniciar Usuarios OK") << out;
}

TEST_F(ShellFixture, AMarkerLeftByABrokenSessionReindexesBeforeTheCompanyOpens) {
    EnsureUsersTable();
    AddUser("A", "Ana", "", "7");
    ForceDirectories(Native("C/KORVO/DATOS"));
    {
        std::ofstream(Native("C/KORVO/DATOS/VLINI07.DBF")) << "";
    }
    // The marker of A's last session is there, nobody holds it.
    auto marker = CreateSessionMarker('A');
    ASSERT_TRUE(marker);
    marker->Close();
    marker.reset();
    ASSERT_TRUE(FileExists(Native("C/KORVO/VLVIRA.DBF")));
    std::string reindexed;
    int opened = 0;
    SessionHooks.ReindexAfterAbnormalEnd = [&](const std::string& Company) {
        reindexed = Company;
        return true;
    };
    SessionHooks.OpenCompany = [&] { ++opened; };
    ASSERT_TRUE(IdentifyUser("A", true));
    EXPECT_EQ(reindexed, "07");
    ASSERT_FALSE(messages_.empty());
    EXPECT_NE(messages_.back().find(" par\xF3 el ordenador con el programa VELMORA en marcha."), std::string::npos);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(ZQ7GLOB->CompanyNumber, "07");
}

// "/TRANSFORMAR1" reaches the main window's restart only for DRAVONE and
// only when the user's company opens.
TEST_F(ShellFixture, TheTransformSwitchMarksTheRestartOfDravonesCompanySession) {
    const struct {
        const char* Name;
        const char* Program;
        const char* Argument;
        const char* Company;
        bool Marked;
    } cases[] = {
        {"Dravone", "DRAVONE", "/TRANSFORMAR1", "07", true},
        {"AnyCase", "DRAVONE", "/transformar1", "07", true},
        {"OtherSwitch", "DRAVONE", "/TRANSFORMAR2", "07", false},
        {"OtherProgram", "VELMORA", "/TRANSFORMAR1", "07", false},
        {"NoCompany", "DRAVONE", "/TRANSFORMAR1", "", false},
    };
    ForceDirectories(Native("C/KORVO/DATOS"));
    std::ofstream(Native("C/KORVO/DATOS/VLINI07.DBF")) << "";
    int user = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string letter(1, static_cast<char>('M' + user++));
        // Each program keeps its own users table.
        ZQ7GLOB->ProgramName = c.Program;
        EnsureUsersTable();
        AddUser(letter, c.Name, "", c.Company);
        std::vector<std::string> args{"zqtest", letter, "/1024", c.Argument};
        SetArguments(args);
        bool marked = false;
        int opened = 0;
        SessionHooks.SetTransformAfterRestart = [&] { marked = true; };
        SessionHooks.OpenCompany = [&] { ++opened; };
        ASSERT_TRUE(IdentifyUser(letter, true));
        EXPECT_EQ(opened, *c.Company ? 1 : 0);
        EXPECT_EQ(marked, c.Marked);
        EndUserSession();
    }
    SetProgramArguments(0, nullptr);
}

TEST_F(ShellFixture, WithoutReindexingTheBrokenSessionsCompanyIsNotOpened) {
    EnsureUsersTable();
    AddUser("A", "Ana", "", "07");
    auto marker = CreateSessionMarker('A');
    marker.reset();
    int opened = 0;
    SessionHooks.OpenCompany = [&] { ++opened; };
    ASSERT_TRUE(IdentifyUser("A", true));
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(ZQ7GLOB->CompanyNumber, "  ");
    std::string company;
    ASSERT_TRUE(ReadUserRecordField('A', "U_EMPRESA", company));
    EXPECT_EQ(Trim(company), "");
}

TEST_F(ShellFixture, AParentsPasswordFileIsTakenOnlyWhenPrivate) {
    const std::string arg = PasswordArgumentForChild("secret");
    const std::string file = arg.substr(5);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(file);
    std::string stored;
    std::getline(in, stored);
    EXPECT_EQ(stored.find("secret"), std::string::npos) << "the file holds the password scrambled";
    EXPECT_EQ(PasswordFromParent({"/x", arg}), "secret");
    EXPECT_FALSE(FileExists(file));
    // Readable by others, or outside the private temporary folder: refused and removed.
    const std::string open = PasswordArgumentForChild("secret");
    ::chmod(open.substr(5).c_str(), 0644);
    EXPECT_EQ(PasswordFromParent({open}), "");
    EXPECT_FALSE(FileExists(open.substr(5)));
    const std::string elsewhere = Native("C/pw.txt");
    std::ofstream(elsewhere) << Rot47("secret") << "\r\n";
    ::chmod(elsewhere.c_str(), 0600);
    EXPECT_EQ(PasswordFromParent({"/QGG:" + elsewhere}), "");
    EXPECT_TRUE(FileExists(elsewhere));
}

}  // namespace

namespace {

// "/CONTAB:" hands a parent's session to the program only when the parent
// proves it with the user's password in its private file; the switch alone
// is an ordinary start, with the login the users table asks for. So is a
// child program's hand-over without a letter.
struct HandOverCase {
    const char* name;
    bool contab;
    std::string hostCode;
    std::string handed;  // the password in the parent's private file ("" no file)
    std::string letter;
    std::vector<std::pair<std::string, std::string>> typed;
    int shows;
    char user;
};

class HandOverTable : public ShellFixture, public ::testing::WithParamInterface<HandOverCase> {};

TEST_P(HandOverTable, OnlyAProvenHandOverSparesTheLogin) {
    const HandOverCase& c = GetParam();
    auto& g = *ZQ7GLOB;
    EnsureUsersTable();
    // The supervisor X has a password; so has A.
    SetSupervisorPassword("jefe");
    AddUser("A", "Ana", "ana");
    g.HostProgramCode = c.hostCode;
    if (c.contab) g.SwitchFlags |= sfContab;
    std::vector<std::string> args{"zqtest"};
    if (!c.letter.empty()) args.push_back(c.letter);
    if (c.contab) args.push_back("/CONTAB:1");
    if (!c.handed.empty()) args.push_back(PasswordArgumentForChild(c.handed));
    SetArguments(args);
    int shows = 0;
    SessionHooks.CreateLoginDialog = [&] { return std::make_unique<TScriptedLogin>(c.typed, shows); };
    EXPECT_TRUE(IdentifyUser(c.letter, true));
    EXPECT_EQ(shows, c.shows);
    EXPECT_EQ(g.UserLetter, c.user);
    // A hand-over that was not proven leaves no trace of the switch behind.
    EXPECT_EQ((g.SwitchFlags & sfContab) != 0, c.contab && c.shows == 0);
    SetProgramArguments(0, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HandOverTable,
    ::testing::Values(
        HandOverCase{"ContabAloneAsks", true, "", "", "X", {{"X", "jefe"}}, 1, 'X'},
        HandOverCase{"ContabAloneWithoutLetterAsks", true, "", "", "", {{"A", "ana"}}, 1, 'A'},
        HandOverCase{"ContabWithTheUsersPassword", true, "", "JEFE", "X", {}, 0, 'X'},
        HandOverCase{"ContabWithAnotherUsersPasswordAsks", true, "", "ana", "X", {{"A", "ana"}}, 1, 'A'},
        // Without a letter the first user in code order (A) is taken, and only with his password.
        HandOverCase{"ContabWithoutLetterNeedsTheFirstUsersPassword", true, "", "ana", "", {}, 0, 'A'},
        HandOverCase{"ContabWithoutLetterAndAnotherPasswordAsks", true, "", "jefe", "", {{"X", "jefe"}}, 1, 'X'},
        HandOverCase{"ChildWithoutLetterAndAnotherPasswordAsks", false, "TR", "jefe", "", {{"X", "jefe"}}, 1, 'X'},
        HandOverCase{"ChildWithoutLetterAndTheFirstUsersPassword", false, "TR", "ANA", "", {}, 0, 'A'}),
    [](const auto& Info) { return std::string(Info.param.name); });

// "/SI_SPR" makes a supervisor start only when the parent's private file
// holds the supervisor's password: typed alone it gives a user no rights.
TEST_F(ShellFixture, TheSupervisorSwitchCountsOnlyWithTheSupervisorsPassword) {
    EnsureUsersTable();
    SetSupervisorPassword("jefe");
    AddUser("A", "Ana", "");
    const struct {
        const char* Name;
        std::string Handed;
        bool Supervisor;
    } cases[] = {{"SwitchAlone", "", false}, {"AnotherPassword", "ana", false}, {"SupervisorsPassword", "jefe", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> args{"zqtest", "A", "/SI_SPR"};
        if (!c.Handed.empty()) args.push_back(PasswordArgumentForChild(c.Handed));
        SetArguments(args);
        ZQ7GLOB->IsSupervisor = false;
        ASSERT_TRUE(IdentifyUser("A", true));
        EXPECT_EQ(ZQ7GLOB->UserLetter, 'A');
        EXPECT_EQ(ZQ7GLOB->IsSupervisor, c.Supervisor);
        EndUserSession();
    }
    SetProgramArguments(0, nullptr);
}

}  // namespace

namespace {

// The users table holds every password in a scramble anyone can reverse:
// the files the start makes of it are no one's outside the owner's group,
// whatever the process's umask leaves them.
TEST_F(ShellFixture, TheUsersTableTheStartMakesIsKeptFromOtherUsers) {
    const mode_t old = ::umask(0);
    EnsureUsersTable();
    ::umask(old);
    for (const char* file : {"C/KORVO/VELMORA.DBF", "C/KORVO/VELMORA.CDX"}) {
        struct stat st {};
        ASSERT_EQ(::stat(Native(file).c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 07, 0u) << file;
        EXPECT_NE(st.st_mode & 0600, 0u) << file;
    }
}

}  // namespace
