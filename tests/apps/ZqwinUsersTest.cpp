// A person at zqwin over companies made by mkvldata: the first start makes
// the users table with the supervisor, the login window takes the right
// password and gives up after three wrong ones, and a user cannot work in two
// copies at once. The users table is read and written by python3-dbf.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/RunCommand.h"
#include "tests/ZqwinSession.h"
#include "tests/SampleCompany.h"
#include "tests/apps/ZqwinLogin.h"
#include "tests/platform/sql/TestServers.h"

namespace {

using namespace zqwin_login;

class ZqwinUsers : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
            SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
        char tmpl[] = "/tmp/zqwusXXXXXX";
        root_ = mkdtemp(tmpl);
        const std::string data = root_ + "/C/KORVO/DATOS";
        int st = 0;
        RunCmd("mkdir -p '" + data + "'", &st);
        for (const char* company : {"01", "02"}) ASSERT_TRUE(MakeSampleCompany(data, company));
        env_ = {"ZQ_DRIVES=" + root_, "TMPDIR=" + root_};
    }
    void TearDown() override {
        int st = 0;
        if (!root_.empty()) RunCmd("rm -rf '" + root_ + "'", &st);
    }
    std::string Python(const std::string& Script) {
        const std::string file = root_ + "/script.py";
        std::ofstream(file) << Script;
        int st = 0;
        return RunCmd("/usr/bin/python3 " + file + " 2>&1", &st);
    }
    std::string UsersFile() const { return root_ + "/C/KORVO/VELMORA.DBF"; }
    // The company window of the user's session, closed again.
    void OpenAndCloseCompanyWindow(TZqwinSession& Zqwin) {
        ASSERT_NE(Zqwin.WaitWindow("^Empresas"), "") << Zqwin.ErrorOutput();
        Zqwin.Key("Escape");
        EXPECT_EQ(Zqwin.WaitExit(), 0) << Zqwin.ErrorOutput();
    }
    // The first start: the users table with the supervisor X.
    void FirstStart() {
        TZqwinSession zqwin({"-e01", "ZQ7EMPL"}, env_);
        OpenAndCloseCompanyWindow(zqwin);
    }
    // Users without password added as an older program would, the index
    // built again at the next start.
    void AddUsers(const std::string& Rows) {
        Python("import dbf, os\n"
               "t=dbf.Table('" + UsersFile() + "'); t.open(dbf.READ_WRITE)\n"
               "for c, n in " + Rows + ": t.append({'u_codigo':c,'u_nombre':n,'u_subdat':'\\\\KORVO\\\\DATOS\\\\',"
               "'u_idprog':'01','u_version':1})\n"
               "t.close()\n"
               "os.remove('" + root_ + "/C/KORVO/VELMORA.CDX')\n");
    }
    // A session ended by the test leaves its user's marker, which the next
    // start would take for a machine stopped with the program running.
    void ForgetKilledSessions() {
        int st = 0;
        RunCmd("rm -f '" + root_ + "'/C/KORVO/VLVIR?.DBF", &st);
    }
    std::string root_;
    std::vector<std::string> env_;
};

TEST_F(ZqwinUsers, TheFirstStartMakesTheUsersTableWithTheSupervisor) {
    FirstStart();
    EXPECT_EQ(Python("import dbf\n"
                     "t=dbf.Table('" + UsersFile() + "'); t.open()\n"
                     "print([(r.u_codigo, r.u_nombre.strip(), r.u_clave.strip(), r.u_empresa) for r in t])\n"),
              "[('X', 'Supervisor', '', '01')]\n");
    // A session that ended normally leaves no marker behind.
    std::ifstream marker(root_ + "/C/KORVO/VLVIRX.DBF");
    EXPECT_FALSE(marker.good());
}

TEST_F(ZqwinUsers, TheLoginTakesTheRightPasswordAndGivesUpAfterThreeWrongOnes) {
    FirstStart();
    // A user with a password, as the older programs store it (the scramble
    // of the upper-cased text); the index is built again at the next start.
    Python("import dbf, os\n"
           "def rot47(s): return ''.join(chr(33+(ord(c)-33+47)%94) if 33<=ord(c)<=126 else c for c in s)\n"
           "t=dbf.Table('" + UsersFile() + "'); t.open(dbf.READ_WRITE)\n"
           "t.append({'u_codigo':'A','u_nombre':'Ana','u_clave':rot47('ABC'),'u_subdat':'\\\\KORVO\\\\DATOS\\\\',"
           "'u_idprog':'01','u_version':1})\n"
           "t.close()\n"
           "os.remove('" + root_ + "/C/KORVO/VELMORA.CDX')\n");
    {
        TZqwinSession zqwin({"-uA", "-e01", "ZQ7EMPL"}, env_);
        for (int attempt = 0; attempt < 3; ++attempt) {
            ASSERT_TRUE(RefusedLogIn(zqwin, "abd"));
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        EXPECT_EQ(zqwin.WaitExit(), 1);
        EXPECT_NE(zqwin.ErrorOutput().find("the login was given up"), std::string::npos) << zqwin.ErrorOutput();
        EXPECT_EQ(zqwin.ErrorOutput().find("abd"), std::string::npos) << "a password never shows";
    }
    {
        TZqwinSession zqwin({"-uA", "-e02", "ZQ7EMPL"}, env_);
        ASSERT_TRUE(LogIn(zqwin, "abc"));  // the case of a password does not count
        OpenAndCloseCompanyWindow(zqwin);
    }
    EXPECT_EQ(Python("import dbf\nt=dbf.Table('" + UsersFile() + "'); t.open()\n"
                     "print([(r.u_codigo, r.u_empresa) for r in t])\n"),
              "[('X', '01'), ('A', '02')]\n");
}

TEST_F(ZqwinUsers, AUserWorksInOneCopyAtATime) {
    FirstStart();
    TZqwinSession first({"-e01", "ZQ7EMPL"}, env_);
    ASSERT_NE(first.WaitWindow("^Empresas"), "") << first.ErrorOutput();
    TZqwinSession second({"-e01", "ZQ7EMPL"}, env_);
    // The message that X is working already, then the login window: given up.
    ASSERT_NE(second.WaitWindow(kLoginWindow), "") << second.ErrorOutput();
    second.Key("Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    second.Key("Escape");
    EXPECT_EQ(second.WaitExit(), 1) << second.ErrorOutput();
    EXPECT_TRUE(first.Running());
    ASSERT_NE(first.WaitWindow("^Empresas"), "");
    first.Key("Escape");
    EXPECT_EQ(first.WaitExit(), 0) << first.ErrorOutput();
}

TEST_F(ZqwinUsers, TheUsersWindowCreatesAUserWithAScrambledPassword) {
    FirstStart();
    {
        TZqwinSession zqwin({"-uX", "ZQ7NUSMF"}, env_);
        ASSERT_NE(zqwin.WaitWindow("^Usuarios$"), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        zqwin.Type("F");
        zqwin.Key("Return");  // a new code creates the user
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        zqwin.Type("Felip");
        zqwin.Key("Return");
        zqwin.Type("clau");
        zqwin.Key("Return");
        for (int field = 0; field < 8; ++field) zqwin.Key("Return");  // to OK
        zqwin.Key("Return");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        // The maintenance window leaves by its exit button, which no key of
        // its bar clicks yet: the session ends with the test.
        EXPECT_TRUE(zqwin.Running()) << zqwin.ErrorOutput();
        // Stored as the older programs store it: the scramble of the upper-cased text.
        EXPECT_EQ(Python("import dbf\n"
                         "def rot47(s): return ''.join(chr(33+(ord(c)-33+47)%94) if 33<=ord(c)<=126 else c for c in s)\n"
                         "t=dbf.Table('" + UsersFile() + "'); t.open()\n"
                         "print([(r.u_codigo, r.u_nombre.strip(), r.u_clave.strip() == rot47(p), r.u_subdat.strip()) "
                         "for r, p in zip(t, ('', 'CLAU'))])\n"),
                  "[('X', 'Supervisor', True, '\\\\KORVO\\\\DATOS\\\\'), "
                  "('F', 'Felip', True, '\\\\KORVO\\\\DATOS\\\\')]\n");
    }
}

// The mail passwords typed in the users window are kept as the older
// programs keep them (the scramble of the text as typed: their case counts),
// so that those programs still read them.
TEST_F(ZqwinUsers, TheMailPasswordsAreStoredInTheOlderScramble) {
    FirstStart();
    {
        TZqwinSession zqwin({"-uX", "ZQ7NUSMF"}, env_);
        ASSERT_NE(zqwin.WaitWindow("^Usuarios$"), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        zqwin.Type("M");
        zqwin.Key("Return");  // a new code creates the user
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        zqwin.Type("Marta");
        zqwin.Key("Return");
        zqwin.Key("Return");  // no password of the program
        zqwin.Type("marta@korvo.test");
        zqwin.Key("Return");
        zqwin.Type("localhost:587");
        zqwin.Key("Return");
        zqwin.Type("marta");
        zqwin.Key("Return");
        zqwin.Type("Smtp.Clau9");
        zqwin.Key("Return");
        zqwin.Type("localhost:995");
        zqwin.Key("Return");
        zqwin.Type("marta");
        zqwin.Key("Return");
        zqwin.Type("Pop3-Clau");
        zqwin.Key("Return");
        zqwin.Key("Return");  // the spool folder, then OK
        zqwin.Key("Return");
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        EXPECT_TRUE(zqwin.Running()) << zqwin.ErrorOutput();
    }
    EXPECT_EQ(Python("import dbf\n"
                     "def rot47(s): return ''.join(chr(33+(ord(c)-33+47)%94) if 33<=ord(c)<=126 else c for c in s)\n"
                     "t=dbf.Table('" + UsersFile() + "'); t.open()\n"
                     "r=t[1]\n"
                     "print(r.u_codigo, rot47(r.u_cl_smtp.strip()), rot47(r.u_cl_pop3.strip()), "
                     "'Clau9' in r.u_cl_smtp)\n"),
              "M Smtp.Clau9 Pop3-Clau False\n");
}

// F3 on the users window's code opens the lookup; "C" goes to Carles; F3
// there shows the window's own copy of the users, "B" goes to Bea and Enter
// takes her. Her record is the window's: Delete and OK on the question
// delete her, and nobody else (read back by python3-dbf).
TEST_F(ZqwinUsers, TheUserChosenAfterF3InTheLookupIsTheOneShownAndDeleted) {
    FirstStart();
    AddUsers("[('A', 'Ana'), ('B', 'Bea'), ('C', 'Carles')]");
    TZqwinSession zqwin({"-uX", "ZQ7NUSMF"}, env_);
    ASSERT_NE(zqwin.WaitWindow("^Usuarios$"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    zqwin.Key("F3");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    zqwin.Type("C");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    zqwin.Key("F3");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    zqwin.Type("B");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    zqwin.Key("Return");
    ASSERT_NE(zqwin.WaitWindow("^Usuarios$"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const size_t from = zqwin.ErrorOutput().size();
    zqwin.Key("Delete");
    for (int i = 0; i < 50 && zqwin.ErrorOutput().find("zqwin: message box", from) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(zqwin.ErrorOutput().find("Borrar el usuario?", from), std::string::npos) << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    zqwin.Key("Return");  // OK
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_TRUE(zqwin.Running()) << zqwin.ErrorOutput();
    EXPECT_EQ(Python("import dbf\n"
                     "t=dbf.Table('" + UsersFile() + "'); t.open()\n"
                     "print([r.u_codigo for r in t if not dbf.is_deleted(r)])\n"),
              "['X', 'A', 'C']\n");
}

TEST_F(ZqwinUsers, ANewAccessLevelIsACopyOfTheLevelOnShow) {
    FirstStart();
    // The default level gives operation 10099 full access with its mark.
    Python("import dbf\n"
           "t=dbf.Table('" + root_ + "/C/KORVO/VLACC.DBF'); t.open(dbf.READ_WRITE)\n"
           "with t[0] as r: r.a_acceso=' 995'\n"
           "t.close()\n");
    TZqwinSession zqwin({"-uX", "ZQ7ACCES"}, env_);
    ASSERT_NE(zqwin.WaitWindow("^Niveles de acceso$"), "") << zqwin.ErrorOutput();
    zqwin.Key("n");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    zqwin.Type("Contable");
    zqwin.Key("Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    zqwin.Key("Return");  // OK
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_EQ(Python("import dbf\nt=dbf.Table('" + root_ + "/C/KORVO/VLACC.DBF'); t.open()\n"
                     "print([(r.a_nombre.strip(), r.a_acceso) for r in t])\n"),
              "[('Predeterminado', ' 995'), ('Contable', ' 995')]\n");
}

TEST_F(ZqwinUsers, TheUserAccessWindowGivesAUserALevelInTheCompany) {
    FirstStart();
    AddUsers("[('B', 'Berta'), ('C', 'Carles')]");
    Python("import dbf\n"
           "t=dbf.Table('" + root_ + "/C/KORVO/VLACC.DBF'); t.open(dbf.READ_WRITE)\n"
           "t.append({'a_nombre':'Contable'})\n"
           "t.close()\n");
    TZqwinSession zqwin({"-uX", "-e01", "ZQ7ACCUS"}, env_);
    ASSERT_NE(zqwin.WaitWindow("^Acceso de los Usuarios$"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Berta's level: the list drops (Insert) on "Predeterminado"; the fifth
    // item is the company's own level.
    zqwin.Key("Insert");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    zqwin.Key("Down Down Down Down");
    zqwin.Key("Return");
    zqwin.Key("End");  // saved
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    zqwin.Key("Return");  // OK
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_EQ(Python("import dbf\nt=dbf.Table('" + root_ + "/C/KORVO/DATOS/VLACU01.DBF'); t.open()\n"
                     "print(sorted((r.a_codigo, r.a_grupo.strip()) for r in t))\n"),
              "[('B', 'Contable'), ('X', 'Supervisor')]\n");
}

TEST_F(ZqwinUsers, EscapeLeavesTheUserAccessWithoutSaving) {
    FirstStart();
    AddUsers("[('B', 'Berta')]");
    TZqwinSession zqwin({"-uX", "-e01", "ZQ7ACCUS"}, env_);
    ASSERT_NE(zqwin.WaitWindow("^Acceso de los Usuarios$"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Berta gets "Sólo Lectura" on the screen; Esc leaves without saving it.
    zqwin.Key("Insert");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    zqwin.Key("Down Down Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_EQ(Python("import dbf\nt=dbf.Table('" + root_ + "/C/KORVO/DATOS/VLACU01.DBF'); t.open()\n"
                     "print(sorted((r.a_codigo, r.a_grupo.strip()) for r in t))\n"),
              "[]\n");
}

TEST_F(ZqwinUsers, EscapeInTheLevelListClosesOnlyTheList) {
    FirstStart();
    AddUsers("[('B', 'Berta')]");
    TZqwinSession zqwin({"-uX", "-e01", "ZQ7ACCUS"}, env_);
    ASSERT_NE(zqwin.WaitWindow("^Acceso de los Usuarios$"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    zqwin.Key("Insert");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    zqwin.Key("Down Escape");  // the list closes, Berta keeps her level
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(zqwin.Running()) << zqwin.ErrorOutput();
    zqwin.Key("End");  // saved as shown: the default level needs no row
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_EQ(Python("import dbf\nt=dbf.Table('" + root_ + "/C/KORVO/DATOS/VLACU01.DBF'); t.open()\n"
                     "print(sorted((r.a_codigo, r.a_grupo.strip()) for r in t))\n"),
              "[('X', 'Supervisor')]\n");
}

TEST_F(ZqwinUsers, PageUpOnAnEmptyCodeImportsTheUsersOfAnotherProgram) {
    FirstStart();
    // BRISEL's users: X is this program's supervisor already, M is new.
    Python("import dbf\n"
           "t=dbf.Table('" + root_ + "/C/KORVO/BRISEL.DBF', 'U_CODIGO C(1); U_NOMBRE C(25); U_CLAVE C(10); "
           "U_E_MAIL C(60); U_ICONOS C(60)', dbf_type='db3', codepage='cp1252')\n"
           "t.open(dbf.READ_WRITE)\n"
           "t.append({'u_codigo':'X','u_nombre':'Otro supervisor','u_iconos':'0102'})\n"
           "t.append({'u_codigo':'M','u_nombre':'Marta','u_e_mail':'marta@example.com','u_iconos':'0102'})\n"
           "t.close()\n");
    const std::string iconsBefore = Python("import dbf\nt=dbf.Table('" + UsersFile() + "'); t.open()\n"
                                           "print(t[0].u_iconos.strip())\n");
    {
        TZqwinSession zqwin({"-uX", "ZQ7NUSMF"}, env_);
        ASSERT_NE(zqwin.WaitWindow("^Usuarios$"), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        zqwin.Key("Prior");
        ASSERT_NE(zqwin.WaitWindow("^Importar usuarios$"), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        zqwin.Key("Return");  // BRISEL, the one program offered
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        zqwin.Key("Return");  // OK
        ASSERT_NE(zqwin.WaitWindow("^Usuarios$"), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        EXPECT_TRUE(zqwin.Running()) << zqwin.ErrorOutput();
    }
    EXPECT_EQ(Python("import dbf\nt=dbf.Table('" + UsersFile() + "'); t.open()\n"
                     "print([(r.u_codigo, r.u_nombre.strip(), r.u_e_mail.strip(), r.u_iconos.strip()) for r in t])\n"),
              "[('X', 'Supervisor', '', '" + iconsBefore.substr(0, iconsBefore.size() - 1) +
                  "'), ('M', 'Marta', 'marta@example.com', '" + iconsBefore.substr(0, iconsBefore.size() - 1) + "')]\n");
}

TEST_F(ZqwinUsers, TheUserSelectionChangesTheTerminalsUser) {
    FirstStart();
    AddUsers("[('A', 'Albert')]");
    // A works in another copy: the list marks it; the terminal's user
    // becomes A once that copy has ended.
    TZqwinSession other({"-uA", "-e01", "ZQ7EMPL"}, env_);
    ASSERT_NE(other.WaitWindow("^Empresas"), "") << other.ErrorOutput();
    TZqwinSession zqwin({"-uX", "-e01", "ZQ7USLIS"}, env_);
    ASSERT_NE(zqwin.WaitWindow("^Usuarios$"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_NE(other.WaitWindow("^Empresas"), "") << other.ErrorOutput();
    other.Key("Escape");
    EXPECT_EQ(other.WaitExit(), 0) << other.ErrorOutput();
    ASSERT_NE(zqwin.WaitWindow("^Usuarios$"), "") << zqwin.ErrorOutput();
    zqwin.Type("a");
    zqwin.Key("Return");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_NE(zqwin.ErrorOutput().find("the terminal's user is A"), std::string::npos) << zqwin.ErrorOutput();
}

// "/CONTAB:" alone is no session handed over: the supervisor's password is
// asked. Handed over through the parent's private file with that password,
// the users window comes without the login.
TEST_F(ZqwinUsers, AContabSwitchWithoutTheParentsProofAsksThePassword) {
    FirstStart();
    Python("import dbf\n"
           "def rot47(s): return ''.join(chr(33+(ord(c)-33+47)%94) if 33<=ord(c)<=126 else c for c in s)\n"
           "t=dbf.Table('" + UsersFile() + "'); t.open(dbf.READ_WRITE)\n"
           "with t[0] as r: r.u_clave=rot47('JEFE')\n"
           "t.close()\n");
    {
        TZqwinSession zqwin({"X", "/CONTAB:1", "ZQ7NUSMF"}, env_);
        ASSERT_TRUE(LogIn(zqwin, "jefe"));
        ASSERT_NE(zqwin.WaitWindow("^Usuarios$"), "") << zqwin.ErrorOutput();
    }
    ForgetKilledSessions();
    // The parent's file: in the private temporary folder, the owner's alone.
    const std::string folder = root_ + "/zq-" + std::to_string(::getuid());
    ASSERT_TRUE(::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST);
    for (const char* password : {"OTRA", "JEFE"}) {
        const std::string file = folder + "/zqpwparent";
        {
            std::ofstream out(file, std::ios::binary);
            std::string scrambled = password;
            for (char& c : scrambled) c = static_cast<char>(33 + (c - 33 + 47) % 94);
            out << scrambled << "\r\n";
        }
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        SCOPED_TRACE(password);
        {
            TZqwinSession zqwin({"X", "/QGG:" + file, "/CONTAB:1", "ZQ7NUSMF"}, env_);
            if (std::string(password) == "OTRA") {
                ASSERT_TRUE(LogIn(zqwin, "jefe"));  // another password proves nothing
            }
            ASSERT_NE(zqwin.WaitWindow("^Usuarios$"), "") << zqwin.ErrorOutput();
            std::ifstream gone(file);
            EXPECT_FALSE(gone.good()) << "the parent's file stays after the start";
        }
        ForgetKilledSessions();
    }
}

// Cut short in the middle of a record, the users table stops the start with
// the message that names it; Cancel ends the program, and the supervisor
// never comes in without his password.
TEST_F(ZqwinUsers, ACutUsersTableStopsTheStartAndNeverGivesASupervisorWithoutPassword) {
    FirstStart();
    Python("import dbf, os\n"
           "def rot47(s): return ''.join(chr(33+(ord(c)-33+47)%94) if 33<=ord(c)<=126 else c for c in s)\n"
           "t=dbf.Table('" + UsersFile() + "'); t.open(dbf.READ_WRITE)\n"
           "with t[0] as r: r.u_clave=rot47('JEFE')\n"
           "for c, n in (('A','Ana'), ('B','Berta'), ('C','Carles')):\n"
           "    t.append({'u_codigo':c,'u_nombre':n,'u_clave':rot47(n.upper()),'u_subdat':'\\\\KORVO\\\\DATOS\\\\',"
           "'u_idprog':'01','u_version':1})\n"
           "t.close()\n"
           "os.remove('" + root_ + "/C/KORVO/VELMORA.CDX')\n");
    // Cut in the middle of B's record.
    const std::string cut = Python("import os, struct\n"
                                   "p='" + UsersFile() + "'\n"
                                   "h=open(p,'rb').read(12)\n"
                                   "start, width = struct.unpack('<HH', h[8:12])\n"
                                   "os.truncate(p, start + 2 * width + width // 2)\n"
                                   "print(os.path.getsize(p))\n");
    {
        TZqwinSession zqwin({"-uX", "-e01", "ZQ7EMPL"}, env_);
        ASSERT_NE(zqwin.WaitWindow("^Aviso$"), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        zqwin.Key("Escape");  // Cancel
        EXPECT_EQ(zqwin.WaitExit(), 1) << zqwin.ErrorOutput();
    }
    EXPECT_EQ(Python("import os\nprint(os.path.getsize('" + UsersFile() + "'))\n"), cut);
    // OK repairs it: the copy is kept, and X is asked his password.
    {
        TZqwinSession zqwin({"-uX", "-e01", "ZQ7EMPL"}, env_);
        ASSERT_NE(zqwin.WaitWindow("^Aviso$"), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        zqwin.Key("Return");
        ASSERT_TRUE(LogIn(zqwin, "jefe"));
        OpenAndCloseCompanyWindow(zqwin);
    }
    EXPECT_EQ(Python("import dbf\n"
                     "t=dbf.Table('" + UsersFile() + "'); t.open()\n"
                     "print([(r.u_codigo, r.u_clave.strip() != '') for r in t])\n"),
              "[('X', True), ('A', True)]\n");
    EXPECT_EQ(Python("import os\nprint(os.path.getsize('" + root_ + "/C/KORVO/VELMORA.BAD'))\n"), cut);
}

// A user whose level does not enable a window's menu item is told so when
// he asks zqwin for it, and the window does not open (exit 1).
TEST_F(ZqwinUsers, AUnitOutsideTheUsersLevelIsRefusedWithAMessage) {
    FirstStart();
    AddUsers("[('B', 'Berta')]");
    TZqwinSession zqwin({"-uB", "ZQ7ACCES"}, env_);
    ASSERT_NE(zqwin.WaitWindow("^Aviso$"), "") << zqwin.ErrorOutput();
    EXPECT_NE(zqwin.ErrorOutput().find("refused: Su nivel de acceso no le permite la operaci"), std::string::npos)
        << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    zqwin.Key("Return");
    EXPECT_EQ(zqwin.WaitExit(), 1) << zqwin.ErrorOutput();
    EXPECT_EQ(Python("import dbf\nt=dbf.Table('" + root_ + "/C/KORVO/VLACC.DBF'); t.open()\n"
                     "print([r.a_nombre.strip() for r in t])\n"),
              "['Predeterminado']\n");
}

// Units and access levels, each started from the command line as the user of
// that level: the supervisor X, the default level of B, the read-only level
// of L, and C's level of the installation's own, which may restore backups.
// A window that opens shows; one that does not says why (the restore is the
// supervisor's and its own level's, not the read-only level's).
TEST_F(ZqwinUsers, EachLevelOpensTheUnitsItsMenuGivesIt) {
    FirstStart();
    AddUsers("[('B', 'Berta'), ('L', 'Lola'), ('C', 'Carles')]");
    Python("import dbf\n"
           "t=dbf.Table('" + root_ + "/C/KORVO/VLACC.DBF'); t.open(dbf.READ_WRITE)\n"
           "t.append({'a_nombre':'Contable','a_acceso':'3062'})\n"
           "t.close()\n"
           "import os\n"
           "p='" + root_ + "/C/KORVO/DATOS/VLACU01.DBF'\n"
           "a=dbf.Table(p) if os.path.exists(p) else dbf.Table(p, 'A_CODIGO C(1); A_GRUPO C(30)', dbf_type='db3', "
           "codepage='cp1252')\n"
           "a.open(dbf.READ_WRITE)\n"
           "a.append({'a_codigo':'L','a_grupo':'S\\xf3lo Lectura'})\n"
           "a.append({'a_codigo':'C','a_grupo':'Contable'})\n"
           "a.close()\n"
           "if os.path.exists(p[:-4] + '.CDX'): os.remove(p[:-4] + '.CDX')\n");
    const struct {
        std::vector<std::string> Unit;
        const char* Window;  // the title of its window
        const char* Opens;   // as X B L C
    } table[] = {
        {{"ZQ7NUSMF"}, "^Usuarios$", "1010"},                 // supervisors' (the read-only level may look)
        {{"ZQ7ACCES"}, "^Niveles de acceso$", "1000"},        // supervisors' only
        {{"ZQ7CSDP", "2"}, "Recuperaci", "1001"},             // the restore of a backup
        {{"ZQ7MAILE"}, "Correspondencia", "1101"},            // correspondence
        {{"ZQ7EMPL"}, "^Empresas", "1111"},                   // the company window
    };
    const std::string users = "XBLC";
    for (const auto& row : table) {
        for (size_t u = 0; u < users.size(); ++u) {
            std::vector<std::string> args{"-u" + users.substr(u, 1), "-e01"};
            args.insert(args.end(), row.Unit.begin(), row.Unit.end());
            SCOPED_TRACE(row.Unit[0] + " as " + users.substr(u, 1));
            if (row.Opens[u] == '1') {
                {
                    TZqwinSession zqwin(args, env_);
                    EXPECT_NE(zqwin.WaitWindow(row.Window), "") << zqwin.ErrorOutput();
                    EXPECT_EQ(zqwin.ErrorOutput().find("refused"), std::string::npos) << zqwin.ErrorOutput();
                }
                ForgetKilledSessions();
                continue;
            }
            TZqwinSession zqwin(args, env_);
            ASSERT_NE(zqwin.WaitWindow("^Aviso$"), "") << zqwin.ErrorOutput();
            EXPECT_NE(zqwin.ErrorOutput().find("zqwin: refused: Su nivel de acceso no le permite la operaci"),
                      std::string::npos)
                << zqwin.ErrorOutput();
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            zqwin.Key("Return");
            EXPECT_EQ(zqwin.WaitExit(), 1) << zqwin.ErrorOutput();
        }
    }
}

}  // namespace
