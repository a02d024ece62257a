// A person at zqwin started without a unit, over companies made by mkvldata:
// the login refuses a wrong password and takes the right one; the main
// window lays itself out for the screen; its menus open the built windows
// (one not built says so); the working date changed in its dialog is in the
// user's record at the end, read by Perl's XBase; Print Screen prints one
// page holding one picture on the project's CUPS PDF printer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "tests/RunCommand.h"
#include "tests/ZqwinSession.h"
#include "tests/platform/sql/TestServers.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kMainWindow = "VELMORA.*Ver\\.";

class ZqwinShell : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0) FAIL() << "python3-dbf is missing";
        if (std::system("perl -MXBase -e1 >/dev/null 2>&1") != 0) FAIL() << "Perl's XBase is missing";
        char tmpl[] = "/tmp/zqwshXXXXXX";
        root_ = mkdtemp(tmpl);
        const std::string data = root_ + "/C/KORVO/DATOS";
        int st = 0;
        RunCmd("mkdir -p '" + data + "'", &st);
        const char* bin = std::getenv("ZQ_BIN_DIR");
        const std::string mk = std::string(bin && *bin ? bin : ZQ_BIN_DIR_DEFAULT) + "/mkvldata";
        RunCmd("'" + mk + "' '" + data + "' 01 >/dev/null 2>&1", &st);
        ASSERT_EQ(st, 0) << "mkvldata";
        env_ = {"ZQ_DRIVES=" + root_, "TMPDIR=" + root_};
    }
    void TearDown() override {
        int st = 0;
        if (!root_.empty()) RunCmd("rm -rf '" + root_ + "'", &st);
    }
    std::string Run(const std::string& Command) {
        int st = -1;
        std::string out = RunCmd(Command + " 2>&1", &st);
        EXPECT_EQ(st, 0) << Command << "\n" << out;
        return out;
    }
    std::string UsersFile() const { return root_ + "/C/KORVO/VELMORA.DBF"; }
    // The first start makes the users table with the supervisor X, who has
    // no password: the main window comes without a login; Esc leaves it.
    void FirstStart() {
        TZqwinSession zqwin({"-e01"}, env_);
        WaitMain(zqwin);
        Leave(zqwin);
    }
    // The main window, and the agenda of the company that opens by itself with it.
    void WaitMain(TZqwinSession& Zqwin) {
        ASSERT_NE(Zqwin.WaitWindow(kMainWindow), "") << Zqwin.ErrorOutput();
        if (!Zqwin.WaitWindow("^Agenda de", 5000).empty()) {
            Screenshot("shell-agenda.png");
            Zqwin.Key("Escape");
            ASSERT_NE(Zqwin.WaitWindow(kMainWindow), "") << Zqwin.ErrorOutput();
        }
    }
    // Esc on the main window, then the question before leaving.
    void Leave(TZqwinSession& Zqwin) {
        Zqwin.Key("Escape");
        for (int i = 0; i < 3 && Zqwin.Running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            if (Zqwin.WaitWindow("Salir de", 1500).empty()) continue;
            Zqwin.Key("Tab Return");   // "No": no duplicate now
        }
        EXPECT_EQ(Zqwin.WaitExit(), 0) << Zqwin.ErrorOutput();
    }
    // User A with the password "ABC", stored as the older programs store it.
    void AddUserWithPassword() {
        Run("/usr/bin/python3 -c \"import dbf, os\n"
            "def rot47(s): return ''.join(chr(33+(ord(c)-33+47)%94) if 33<=ord(c)<=126 else c for c in s)\n"
            "t=dbf.Table('" + UsersFile() + "'); t.open(dbf.READ_WRITE)\n"
            "t.append({'u_codigo':'A','u_nombre':'Ana','u_clave':rot47('ABC'),'u_subdat':'\\\\\\\\KORVO\\\\\\\\DATOS\\\\\\\\',"
            "'u_idprog':'01','u_version':1})\n"
            "t.close()\n"
            "os.remove('" + root_ + "/C/KORVO/VELMORA.CDX')\"");
    }
    void Screenshot(const std::string& Name) {
        const char* src = std::getenv("ZQ_SCREENSHOTS");
        if (!src || !*src) return;
        int st = -1;
        RunCmd("import -window root '" + std::string(src) + "/" + Name + "' 2>&1", &st);
    }
    std::string root_;
    std::vector<std::string> env_;
};

TEST_F(ZqwinShell, TheLoginRefusesAWrongPasswordAndTheDateChosenIsTheUsersAtTheEnd) {
    FirstStart();
    AddUserWithPassword();
    {
        TZqwinSession zqwin({"-e01", "A"}, env_);
        ASSERT_NE(zqwin.WaitWindow("^ Programa VELMORA$"), "") << zqwin.ErrorOutput();
        zqwin.Type("abd");
        zqwin.Key("Return");
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        zqwin.Key("Return");   // the message that refuses it
        ASSERT_NE(zqwin.WaitWindow("^ Programa VELMORA$"), "") << zqwin.ErrorOutput();
        zqwin.Type("abc");
        zqwin.Key("Return");
        WaitMain(zqwin);
        // Configuración, Cambio de Fecha; the date typed into its field.
        zqwin.Key("alt+c");
        zqwin.Key("f");
        ASSERT_NE(zqwin.WaitWindow("Fecha"), "") << zqwin.ErrorOutput();
        // A year of two digits above 25 would be in the last century.
        zqwin.Type("140325");
        Screenshot("shell-date.png");
        zqwin.Key("Return");
        ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
        Leave(zqwin);
    }
    EXPECT_EQ(Run("perl -MXBase -e 'my $t = XBase->new(shift) or die XBase->errstr; for my $i (0 .. $t->last_record) {"
                  " my $r = $t->get_record_as_hash($i); print $r->{U_CODIGO}, \"=\", $r->{U_FECHA}, \"\\n\" "
                  "if $r->{U_CODIGO} eq \"A\" }' '" + UsersFile() + "'"),
              "A=20250314\n");
}

TEST_F(ZqwinShell, TheMenusOpenTheBuiltWindows) {
    FirstStart();
    TZqwinSession zqwin({"-e01"}, env_);
    WaitMain(zqwin);
    Screenshot("shell-main-1280.png");
    EXPECT_NE(zqwin.ErrorOutput().find("side bar shown"), std::string::npos) << zqwin.ErrorOutput();
    struct Item {
        const char* keys;
        const char* title;
    };
    // Each item's window, left with Esc.
    const Item items[] = {
        {"alt+c m", "^Empresas"},
        {"alt+c n", "Niveles de Acceso"},
        {"alt+c a", "^Acceso de los Usuarios$"},
        {"alt+c g", "^Agenda de"},
        {"alt+a c", "Copia de Seguridad"},

        {"alt+c t", "Configurar Terminal Usuario"},
        {"alt+a m", "Macros de Ventana"},
        {"alt+a o", "Correspondencia"},
        {"alt+y s", "Servicios"},
    };
    for (const Item& item : items) {
        zqwin.Key(item.keys);
        EXPECT_NE(zqwin.WaitWindow(item.title, 15000), "") << item.keys << "\n" << zqwin.ErrorOutput();
        Screenshot(std::string("shell-") + item.keys[4] + item.keys[6] + ".png");
        zqwin.Key("Escape");
        ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << item.keys << "\n" << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // The release notes: a child window inside the main window, left with Esc.
    zqwin.Key("alt+y v");
    for (int i = 0; i < 50 && zqwin.ErrorOutput().find(" shown\n") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Screenshot("shell-versions.png");
    zqwin.Key("Escape");
    for (int i = 0; i < 50 && zqwin.ErrorOutput().find(" hidden\n") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_NE(zqwin.ErrorOutput().find(" hidden\n"), std::string::npos) << zqwin.ErrorOutput();
    Leave(zqwin);
}

TEST_F(ZqwinShell, TheAgendaEditedIsTheCompanysReadByPerlsXBase) {
    FirstStart();
    TZqwinSession zqwin({"-e01"}, env_);
    ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
    // The sample company's agenda has text: it opens with the company.
    ASSERT_NE(zqwin.WaitWindow("^Agenda de"), "") << zqwin.ErrorOutput();
    zqwin.Key("Home");          // INI: editing
    zqwin.Key("ctrl+Home ctrl+shift+End Delete");   // the old text goes
    zqwin.Type("Llamar al banco");
    zqwin.Key("Return");
    zqwin.Type("Pagar IRPF");
    zqwin.Key("Return");
    zqwin.Type("Fin");
    zqwin.Key("End");           // FIN: the editing ends, OK takes the focus
    zqwin.Key("Return");
    ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
    Leave(zqwin);
    EXPECT_EQ(Run("perl -MXBase -e 'my $t = XBase->new(shift) or die XBase->errstr;"
                  " my $r = $t->get_record_as_hash(0); my $a = $r->{I_AGENDA}; $a =~ s/\\r\\n/|/g; print $a, \"\\n\"'"
                  " '" + root_ + "/C/KORVO/DATOS/VLINI01.DBF'"),
              "Llamar al banco|Pagar IRPF|Fin\n");
}

TEST_F(ZqwinShell, OnASmallScreenTheKeysGoIntoTheHeader) {
    // Its own test run gives it the 1024x768 screen.
    ASSERT_EQ(std::string(std::getenv("ZQ_XVFB_SCREEN") ? std::getenv("ZQ_XVFB_SCREEN") : "").rfind("1024x768", 0), 0u)
        << "runs on the 1024x768 screen (ZQ_XVFB_SCREEN)";
    FirstStart();
    TZqwinSession zqwin({"-e01"}, env_);
    WaitMain(zqwin);
    Screenshot("shell-main-1024.png");
    EXPECT_NE(zqwin.ErrorOutput().find("side bar hidden, keys in the header"), std::string::npos)
        << zqwin.ErrorOutput();
    Leave(zqwin);
}

TEST_F(ZqwinShell, PrintScreenPrintsOnePageHoldingOnePicture) {
    if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
        FAIL() << "the project's CUPS server is not running (scripts/servers.sh start cups)";
    FirstStart();
    const std::string out = TestEnv("ZQ_PDF_OUT");
    std::set<std::string> before;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(out, ec)) before.insert(e.path().string());
    std::vector<std::string> env = env_;
    env.push_back("CUPS_SERVER=" + TestEnv("CUPS_SERVER"));
    TZqwinSession zqwin({"-e01"}, env);
    WaitMain(zqwin);
    zqwin.Key("Print");
    ASSERT_NE(zqwin.WaitWindow("Imprimir Pantalla|Pantalla"), "") << zqwin.ErrorOutput();
    Screenshot("shell-printscreen.png");
    zqwin.Key("Return");
    ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
    std::string pdf;
    for (int i = 0; i < 300 && pdf.empty(); ++i) {
        for (const auto& e : fs::directory_iterator(out, ec)) {
            const std::string p = e.path().string();
            if (before.count(p) || e.path().extension() != ".pdf") continue;
            int st = -1;
            if (RunCmd("pdfinfo '" + p + "' 2>/dev/null", &st).find("Pages:") != std::string::npos && st == 0) pdf = p;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_NE(pdf, "") << "no PDF came out of the printer";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string info = Run("pdfinfo '" + pdf + "'");
    const size_t pages = info.find("Pages:");
    ASSERT_NE(pages, std::string::npos) << info;
    EXPECT_EQ(std::atoi(info.c_str() + pages + 6), 1) << info;
    // pdfimages' list: two heading lines, then one line per picture; the
    // picture is the whole screen, 1280 x 1024, drawn 4:3.
    const std::string list = Run("pdfimages -list '" + pdf + "'");
    EXPECT_EQ(Run("pdfimages -list '" + pdf + "' | tail -n +3 | grep -c image"), "1\n") << list;
    EXPECT_NE(list.find(" 1280  1024 "), std::string::npos) << list;
    Leave(zqwin);
}

}  // namespace
