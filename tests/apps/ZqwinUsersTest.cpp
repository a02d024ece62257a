// A person at zqwin over companies made by mkvldata: the first start makes
// the users table with the supervisor, the login window takes the right
// password and gives up after three wrong ones, and a user cannot work in two
// copies at once. The users table is read and written by python3-dbf.
#include <gtest/gtest.h>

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

}  // namespace
