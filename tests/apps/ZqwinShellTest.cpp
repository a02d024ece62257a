// A person at zqwin started without a unit, over companies made by mkvldata:
// the login refuses a wrong password and takes the right one; the main
// window lays itself out for the screen; its menus open the built windows
// (one not built says so); the working date changed in its dialog is in the
// user's record at the end, read by Perl's XBase; Print Screen prints one
// page holding one picture on the project's CUPS PDF printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "tests/RunCommand.h"
#include "tests/ZqwinSession.h"
#include "tests/SampleCompany.h"
#include "tests/apps/ZqwinLogin.h"
#include "tests/platform/sql/TestServers.h"

namespace fs = std::filesystem;

namespace {

using namespace zqwin_login;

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
        ASSERT_TRUE(MakeSampleCompany(data, "01"));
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
    // The main window, the window of the user's automatic button (the
    // product's string runs F8's "Terminal" by itself), and the agenda of the
    // company that opens by itself with it.
    void WaitMain(TZqwinSession& Zqwin) {
        ASSERT_NE(Zqwin.WaitWindow(kMainWindow), "") << Zqwin.ErrorOutput();
        CloseAutomaticWindow(Zqwin);
        const std::string agenda = Zqwin.WaitWindow("^Agenda de", 5000);
        if (!agenda.empty()) {
            EXPECT_TRUE(OnScreen(agenda)) << Run("xdotool getwindowgeometry " + agenda);
            Screenshot("shell-agenda.png");
            Zqwin.Key("Escape");
            ASSERT_NE(Zqwin.WaitWindow(kMainWindow), "") << Zqwin.ErrorOutput();
        }
    }
    // The terminal settings that the user's automatic F8 opened, closed: the
    // session start goes on to the agenda.
    void CloseAutomaticWindow(TZqwinSession& Zqwin) {
        if (!Seen(Zqwin, "Terminal Usuario shown", 0, 4000)) return;
        Zqwin.Key("Escape");
        ASSERT_TRUE(Seen(Zqwin, "Terminal Usuario hidden", 0)) << Zqwin.ErrorOutput();
        ASSERT_NE(Zqwin.WaitWindow(kMainWindow), "") << Zqwin.ErrorOutput();
    }
    // The terminal settings from the menu (Configuraci\xF3n, Terminal) as a
    // child window, settled; From is where zqwin's output stood before.
    ::testing::AssertionResult TerminalSettingsFromMenu(TZqwinSession& Zqwin, size_t& From) {
        From = Zqwin.ErrorOutput().size();
        Zqwin.Key("alt+c t");
        if (!Seen(Zqwin, "Terminal Usuario shown", From)) return ::testing::AssertionFailure() << Zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return ::testing::AssertionSuccess();
    }
    // Whether zqwin said Line after the first From characters of its output, within Ms.
    static bool Seen(TZqwinSession& Zqwin, const std::string& Line, size_t From, int Ms = 10000) {
        for (int i = 0; i < Ms / 100 && Zqwin.ErrorOutput().find(Line, From) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return Zqwin.ErrorOutput().find(Line, From) != std::string::npos;
    }
    // Whether the whole window lies on the 1280x1024 screen.
    static bool OnScreen(const std::string& Id) {
        int st = -1;
        std::istringstream geometry(RunCmd("xdotool getwindowgeometry --shell " + Id + " 2>&1", &st));
        int x = -1, y = -1, w = 0, h = 0;
        for (std::string line; std::getline(geometry, line);) {
            if (line.rfind("X=", 0) == 0) x = std::atoi(line.c_str() + 2);
            if (line.rfind("Y=", 0) == 0) y = std::atoi(line.c_str() + 2);
            if (line.rfind("WIDTH=", 0) == 0) w = std::atoi(line.c_str() + 6);
            if (line.rfind("HEIGHT=", 0) == 0) h = std::atoi(line.c_str() + 7);
        }
        return x >= 0 && y >= 0 && w > 0 && x + w <= 1280 && y + h <= 1024;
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
    // The CUPS server's PDF printer, and the PDF files it has written so far.
    std::vector<std::string> CupsEnv() {
        if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty()) return {};
        std::vector<std::string> env = env_;
        env.push_back("CUPS_SERVER=" + TestEnv("CUPS_SERVER"));
        return env;
    }
    std::set<std::string> PdfsNow() {
        std::set<std::string> now;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(TestEnv("ZQ_PDF_OUT"), ec)) now.insert(e.path().string());
        return now;
    }
    // The first complete PDF that was not there Before and that Ours takes
    // (other tests print on the same printer meanwhile); "" after a minute.
    std::string NewPdf(std::set<std::string> Before, const std::function<bool(const std::string&)>& Ours = {}) {
        std::error_code ec;
        for (int i = 0; i < 300; ++i) {
            for (const auto& e : fs::directory_iterator(TestEnv("ZQ_PDF_OUT"), ec)) {
                const std::string p = e.path().string();
                if (Before.count(p) || e.path().extension() != ".pdf") continue;
                int st = -1;
                if (RunCmd("pdfinfo '" + p + "' 2>/dev/null", &st).find("Pages:") != std::string::npos && st == 0) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                    if (!Ours || Ours(p)) return p;
                    Before.insert(p);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return "";
    }
    // A PDF whose text holds Text.
    static std::function<bool(const std::string&)> Holding(const std::string& Text) {
        return [Text](const std::string& Pdf) {
            int st = -1;
            return RunCmd("pdftotext -layout '" + Pdf + "' - 2>/dev/null", &st).find(Text) != std::string::npos;
        };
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
        ASSERT_TRUE(RefusedLogIn(zqwin, "abd"));
        ASSERT_TRUE(LogIn(zqwin, "abc"));
        WaitMain(zqwin);
        // Configuración, Cambio de Fecha; the date typed into its field.
        zqwin.Key("alt+c");
        zqwin.Key("f");
        const std::string dialog = zqwin.WaitWindow("Fecha");
        ASSERT_NE(dialog, "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_TRUE(OnScreen(dialog)) << Run("xdotool getwindowgeometry " + dialog);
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

        {"alt+a m", "Macros de Ventana"},
        {"alt+a o", "Correspondencia"},
    };
    for (const Item& item : items) {
        zqwin.Key(item.keys);
        EXPECT_NE(zqwin.WaitWindow(item.title, 15000), "") << item.keys << "\n" << zqwin.ErrorOutput();
        Screenshot(std::string("shell-") + item.keys[4] + item.keys[6] + ".png");
        zqwin.Key("Escape");
        ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << item.keys << "\n" << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // Child windows inside the main window, each left with Esc: the release
    // notes, the services, and the terminal settings and users windows,
    // whose code field gives the key to their bar's exit.
    const Item children[] = {
        {"alt+y v", "ltimas Versiones"},
        {"alt+y s", "Servicios"},
        {"alt+c t", "Configurar Terminal Usuario"},
        {"alt+c u", "Usuarios"},
    };
    for (const Item& item : children) {
        const size_t from = zqwin.ErrorOutput().size();
        zqwin.Key(item.keys);
        ASSERT_TRUE(Seen(zqwin, " shown\n", from)) << item.keys << "\n" << zqwin.ErrorOutput();
        const std::string said = zqwin.ErrorOutput().substr(from);
        EXPECT_NE(said.find(item.title), std::string::npos) << said;
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        Screenshot(std::string("shell-child-") + item.keys[4] + item.keys[6] + ".png");
        const size_t shown = zqwin.ErrorOutput().size();
        zqwin.Key("Escape");
        ASSERT_TRUE(Seen(zqwin, " hidden\n", shown)) << item.keys << "\n" << zqwin.ErrorOutput();
        ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << item.keys << "\n" << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    Leave(zqwin);
}

TEST_F(ZqwinShell, TheWindowListFollowsTheChildWindowsAndBringsOneForward) {
    FirstStart();
    TZqwinSession zqwin({"-e01"}, env_);
    WaitMain(zqwin);
    // The last "window list" line said after From, once it holds Wanted.
    auto listSaid = [&zqwin](size_t From, const std::string& Wanted) {
        std::string last;
        for (int i = 0; i < 100; ++i) {
            const std::string out = zqwin.ErrorOutput();
            const size_t at = out.rfind("zqwin: window list ");
            if (at != std::string::npos && at >= From) {
                last = out.substr(at + 19, out.find('\n', at) - at - 19);
                if (last == Wanted) break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return last;
    };
    size_t from = zqwin.ErrorOutput().size();
    zqwin.Key("alt+y v");
    EXPECT_EQ(listSaid(from, "&Cerrar Todas | *\xDAltimas Versiones"), "&Cerrar Todas | *\xDAltimas Versiones");
    from = zqwin.ErrorOutput().size();
    zqwin.Key("alt+y s");
    const std::string both = "&Cerrar Todas | \xDAltimas Versiones | *Servicios y Herramientas";
    EXPECT_EQ(listSaid(from, both), both);
    // "Ventanas", its second item: the release notes come forward, and Esc closes them.
    from = zqwin.ErrorOutput().size();
    zqwin.Key("alt+v");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Screenshot("shell-window-list.png");
    zqwin.Key("Down Return");
    const std::string forward = "&Cerrar Todas | *\xDAltimas Versiones | Servicios y Herramientas";
    EXPECT_EQ(listSaid(from, forward), forward);
    from = zqwin.ErrorOutput().size();
    zqwin.Key("Escape");
    EXPECT_EQ(listSaid(from, "&Cerrar Todas | Servicios y Herramientas"), "&Cerrar Todas | Servicios y Herramientas");
    EXPECT_NE(zqwin.ErrorOutput().find("\xDAltimas Versiones hidden", from), std::string::npos) << zqwin.ErrorOutput();
    zqwin.Key("alt+v Return");   // "Cerrar Todas"
    EXPECT_EQ(listSaid(from, "&Cerrar Todas"), "&Cerrar Todas");
    Leave(zqwin);
}

TEST_F(ZqwinShell, AToolbarButtonGetsTheOperationPickedAndTheIconStringIsStored) {
    FirstStart();
    // The supervisor's buttons as another program stored them: F8 runs by itself.
    Run("/usr/bin/python3 -c \"import dbf\n"
        "t=dbf.Table('" + UsersFile() + "'); t.open(dbf.READ_WRITE)\n"
        "for r in t:\n"
        "  with r: r.u_iconos='040102030410050612'\n"
        "t.close()\"");
    TZqwinSession zqwin({"-e01"}, env_);
    WaitMain(zqwin);
    size_t from = 0;
    ASSERT_TRUE(TerminalSettingsFromMenu(zqwin, from));
    OwnRecord(zqwin, "X", 600);
    // The child window sits at the area's corner: F5's button, right button.
    zqwin.MouseMove(244, 304);
    Run("xdotool click 3");
    ASSERT_NE(zqwin.WaitWindow("n Operaciones$"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Screenshot("shell-operation-picker.png");
    // The second operation of the menu's order: "Niveles de Acceso", entry 6.
    zqwin.Key("Down Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // A left click on F7 makes it the button that runs by itself.
    zqwin.MouseMove(320, 304);
    Run("xdotool click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const size_t shown = zqwin.ErrorOutput().size();
    zqwin.Key("Escape");
    EXPECT_TRUE(Seen(zqwin, "Terminal Usuario hidden", shown)) << zqwin.ErrorOutput();
    // The main window's F5 follows the choice at once.
    ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    zqwin.Key("F5");
    EXPECT_NE(zqwin.WaitWindow("Niveles de Acceso", 15000), "") << zqwin.ErrorOutput();
    zqwin.Key("Escape");
    ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Leave(zqwin);
    EXPECT_EQ(Run("perl -MXBase -e 'my $t = XBase->new(shift) or die XBase->errstr; for my $i (0 .. $t->last_record) {"
                  " my $r = $t->get_record_as_hash($i); print $r->{U_CODIGO}, \"=\", $r->{U_ICONOS}, \"\\n\" }' '" +
                  UsersFile() + "'"),
              "X=030602030410050612\n");
}

TEST_F(ZqwinShell, TheUsersToolbarKeysRunTheOperationsOfTheirButtons) {
    FirstStart();
    // The supervisor's buttons as another program stored them: F7 "Macros de
    // Ventana" (11), F8 out of range (99) and F9 an empty entry (30), which
    // take VELMORA's own entries 04 "Terminal" and 10 "Correspondencia".
    Run("/usr/bin/python3 -c \"import dbf\n"
        "t=dbf.Table('" + UsersFile() + "'); t.open(dbf.READ_WRITE)\n"
        "for r in t:\n"
        "  with r: r.u_iconos='000102119930451312'\n"
        "t.close()\"");
    TZqwinSession zqwin({"-e01"}, env_);
    WaitMain(zqwin);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Screenshot("shell-toolbar.png");
    zqwin.Key("F7");
    EXPECT_NE(zqwin.WaitWindow("Macros de Ventana", 15000), "") << zqwin.ErrorOutput();
    zqwin.Key("Escape");
    ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const size_t from = zqwin.ErrorOutput().size();
    zqwin.Key("F8");
    EXPECT_TRUE(Seen(zqwin, "Terminal Usuario shown", from)) << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    zqwin.Key("Escape");
    EXPECT_TRUE(Seen(zqwin, "Terminal Usuario hidden", from)) << zqwin.ErrorOutput();
    ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    zqwin.Key("F9");
    EXPECT_NE(zqwin.WaitWindow("Correspondencia", 15000), "") << zqwin.ErrorOutput();
    zqwin.Key("Escape");
    ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Leave(zqwin);
}

TEST_F(ZqwinShell, TheAutomaticButtonsWindowOpensAfterTheLoginOnTheUsersOwnRecord) {
    FirstStart();
    // Ana as another program wrote her: her password "ABC", her company, a
    // text of her own and the product's buttons, whose F8 ("Terminal") runs
    // by itself once her company is open.
    Run("/usr/bin/python3 -c \"import dbf, os\n"
        "def rot47(s): return ''.join(chr(33+(ord(c)-33+47)%94) if 33<=ord(c)<=126 else c for c in s)\n"
        "t=dbf.Table('" + UsersFile() + "'); t.open(dbf.READ_WRITE)\n"
        "t.append({'u_codigo':'A','u_nombre':'Ana','u_clave':rot47('ABC'),'u_subdat':'\\\\\\\\KORVO\\\\\\\\DATOS\\\\\\\\',"
        "'u_idprog':'01','u_version':1,'u_empresa':'01','u_iconos':'040102030410050612','u_tecpro2':'Texto de Ana'})\n"
        "t.close()\n"
        "os.remove('" + root_ + "/C/KORVO/VELMORA.CDX')\"");
    TZqwinSession zqwin({"A"}, env_);
    ASSERT_NE(zqwin.WaitWindow(kLoginWindow), "") << zqwin.ErrorOutput();
    const size_t login = zqwin.ErrorOutput().size();
    ASSERT_TRUE(LogIn(zqwin, "abc"));
    ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
    // No key pressed: the terminal settings are open, on Ana's own record.
    ASSERT_TRUE(Seen(zqwin, "Terminal Usuario shown", login)) << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Screenshot("shell-automatic-terminal.png");
    zqwin.Key("Escape");
    EXPECT_TRUE(Seen(zqwin, "Terminal Usuario hidden", login)) << zqwin.ErrorOutput();
    ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
    if (!zqwin.WaitWindow("^Agenda de", 3000).empty()) {
        zqwin.Key("Escape");
        ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Leave(zqwin);
}

// A user whose icon string is empty keeps the main window's buttons as they
// were made: F5 to F12 run nothing, with or without Ctrl, and Ctrl+Alt with
// them records no keyboard macro.
TEST_F(ZqwinShell, WithAnEmptyIconStringTheFunctionKeysDoNothing) {
    FirstStart();
    int st = 0;
    RunCmd("setxkbmap -option srvrkeys:none 2>&1", &st);
    ASSERT_EQ(st, 0) << "setxkbmap";
    Run("/usr/bin/python3 -c \"import dbf\n"
        "t=dbf.Table('" + UsersFile() + "'); t.open(dbf.READ_WRITE)\n"
        "for r in t:\n"
        "  with r: r.u_iconos=''\n"
        "t.close()\"");
    TZqwinSession zqwin({"-e01"}, env_);
    WaitMain(zqwin);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Screenshot("shell-toolbar-empty.png");
    const struct {
        const char* Keys;   // as xdotool takes them
        const char* Macro;  // a macro file that must not come out, or ""
    } cases[] = {
        {"key F5", ""},
        {"key F8", ""},
        {"key ctrl+F6", ""},
        {"key F12", ""},
        {"keydown ctrl keydown alt key F7 keyup alt keyup ctrl type 123 keydown ctrl keydown alt key F7 keyup alt keyup ctrl",
         "VLFMT7X.MCR"},
        {"keydown ctrl keydown alt key F12 keyup alt keyup ctrl type 45 keydown ctrl keydown alt key F12 keyup alt keyup ctrl",
         "VLFMT12X.MCR"},
    };
    for (const auto& c : cases) {
        const size_t from = zqwin.ErrorOutput().size();
        RunCmd("xdotool " + std::string(c.Keys) + " 2>&1", &st);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        EXPECT_EQ(zqwin.ErrorOutput().find("child window", from), std::string::npos)
            << c.Keys << "\n" << zqwin.ErrorOutput().substr(from);
        if (*c.Macro) {
            EXPECT_FALSE(fs::exists(root_ + "/C/KORVO/" + c.Macro)) << c.Keys;
        }
        ASSERT_TRUE(zqwin.Running()) << c.Keys << "\n" << zqwin.ErrorOutput();
    }
    // The keys reached the program: its menu still answers them.
    const size_t from = zqwin.ErrorOutput().size();
    zqwin.Key("alt+c t");
    EXPECT_TRUE(Seen(zqwin, "Terminal Usuario shown", from)) << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    zqwin.Key("Escape");
    EXPECT_TRUE(Seen(zqwin, "Terminal Usuario hidden", from)) << zqwin.ErrorOutput();
    ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Leave(zqwin);
}

TEST_F(ZqwinShell, OnlyTheSupervisorWalksToAnotherUsersSettings) {
    FirstStart();
    // Two more users as another program wrote them, with the product's buttons.
    Run("/usr/bin/python3 -c \"import dbf, os\n"
        "t=dbf.Table('" + UsersFile() + "'); t.open(dbf.READ_WRITE)\n"
        "for c, n in (('A', 'Ana'), ('B', 'Berta')):\n"
        "  t.append({'u_codigo':c,'u_nombre':n,'u_idprog':'01','u_version':1,'u_iconos':'040102030410050612',"
        "'u_subdat':'\\\\\\\\KORVO\\\\\\\\DATOS\\\\\\\\','u_empresa':'01'})\n"
        "t.close()\n"
        "os.remove('" + root_ + "/C/KORVO/VELMORA.CDX')\"");
    // The settings window inside the main window: its bar's previous-record
    // button, then F7 of the toolbar buttons, which stores the string at once.
    const auto previousThenF7 = [this](const std::string& User, bool TypeCode) {
        TZqwinSession zqwin({"-u" + User, "-e01"}, env_);
        // A user after the first asks for his (empty) password.
        if (!TypeCode && zqwin.WaitWindow(kLoginWindow, 8000) != "") {
            Screenshot("shell-login-" + User + ".png");
            zqwin.Key("Return");
        }
        WaitMain(zqwin);
        size_t from = 0;
        ASSERT_TRUE(TerminalSettingsFromMenu(zqwin, from));
        if (TypeCode) OwnRecord(zqwin, User, 600);
        Screenshot("shell-terminal-bar-" + User + ".png");
        if (TypeCode) {
            // On the printing page the bar walks nobody.
            zqwin.MouseMove(350, 102);
            Run("xdotool click 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            zqwin.MouseMove(938, 870);
            Run("xdotool click 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            zqwin.MouseMove(254, 102);
            Run("xdotool click 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
        }
        zqwin.MouseMove(938, 870);
        Run("xdotool click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        zqwin.MouseMove(320, 304);
        Run("xdotool click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        // The bar's exit button.
        const size_t shown = zqwin.ErrorOutput().size();
        zqwin.MouseMove(1193, 870);
        Run("xdotool click 1");
        EXPECT_TRUE(Seen(zqwin, "Terminal Usuario hidden", shown)) << zqwin.ErrorOutput();
        ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Leave(zqwin);
    };
    // The supervisor X goes back to B, from the identification page only; A
    // stays on his own record.
    previousThenF7("X", true);
    previousThenF7("A", false);
    EXPECT_EQ(Run("perl -MXBase -e 'my $t = XBase->new(shift) or die XBase->errstr; for my $i (0 .. $t->last_record) {"
                  " my $r = $t->get_record_as_hash($i); print $r->{U_CODIGO}, \"=\", $r->{U_ICONOS}, \"\\n\" }' '" +
                  UsersFile() + "'"),
              "X=040102030410050612\nA=030102030410050612\nB=030102030410050612\n");
}

TEST_F(ZqwinShell, AltTGoesToTheProgrammableKeysAndTheTextTypedIsStored) {
    FirstStart();
    TZqwinSession zqwin({"-e01"}, env_);
    WaitMain(zqwin);
    size_t from = 0;
    ASSERT_TRUE(TerminalSettingsFromMenu(zqwin, from));
    OwnRecord(zqwin, "X", 600);
    // The frame's accelerator: Shift+F2's text, then on through the others.
    zqwin.Key("alt+t");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    zqwin.Type("Buenos dias");
    zqwin.Key("Return");
    zqwin.Type("Atentamente");
    zqwin.Key("Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    Screenshot("shell-terminal-keys.png");
    zqwin.Key("End");   // FIN: the record is kept
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    zqwin.Key("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    zqwin.Key("Escape");
    EXPECT_TRUE(Seen(zqwin, "Terminal Usuario hidden", from)) << zqwin.ErrorOutput();
    Leave(zqwin);
    EXPECT_EQ(Run("perl -MXBase -e 'my $t = XBase->new(shift) or die XBase->errstr; for my $i (0 .. $t->last_record) {"
                  " my $r = $t->get_record_as_hash($i); print $r->{U_CODIGO}, \"=\", $r->{U_TECPRO2}, \"|\", $r->{U_TECPRO3},"
                  " \"\\n\" }' '" + UsersFile() + "'"),
              "X=Buenos dias|Atentamente\n");
}

TEST_F(ZqwinShell, TheEmailFooterItemOpensTheFooterInTheDocumentEditor) {
    FirstStart();
    TZqwinSession zqwin({"-e01"}, env_);
    WaitMain(zqwin);
    // Configuración, "Membretes y Piés" (ninth), its last item "Pié de E-Mail".
    zqwin.Key("alt+c Down Down Down Down Down Down Down Down Right");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    zqwin.Key("Up Return");
    // The document editor titled with the item, not the wait window before
    // it nor a message saying why it is not there.
    std::string editor;
    for (int i = 0; i < 60 && editor.empty(); ++i) {
        int st = -1;
        std::istringstream ids(RunCmd("xdotool search --onlyvisible --name 'Pi.* de E-Mail' 2>/dev/null", &st));
        for (std::string id; std::getline(ids, id) && editor.empty();) {
            const std::string geometry = RunCmd("xdotool getwindowgeometry --shell " + id + " 2>&1", &st);
            const size_t at = geometry.find("WIDTH=");
            if (at != std::string::npos && std::atoi(geometry.c_str() + at + 6) > 600) editor = id;
        }
        if (editor.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_NE(editor, "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Screenshot("shell-email-footer.png");
    zqwin.Key("Escape");
    ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Leave(zqwin);
}

TEST_F(ZqwinShell, TheAgendaEditedIsTheCompanysReadByPerlsXBase) {
    FirstStart();
    TZqwinSession zqwin({"-e01"}, env_);
    ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
    CloseAutomaticWindow(zqwin);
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
    // The screen's page holds a picture and no text, unlike other tests' jobs.
    const std::string pdf = NewPdf(before, [](const std::string& Pdf) {
        int st = -1;
        std::string text = RunCmd("pdftotext '" + Pdf + "' - 2>/dev/null", &st);
        text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }), text.end());
        return text.empty();
    });
    ASSERT_NE(pdf, "") << "no PDF came out of the printer";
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

TEST_F(ZqwinShell, TheAgendaPrintsEveryLineWholeOnTheCupsPrinter) {
    const std::vector<std::string> env = CupsEnv();
    if (env.empty()) FAIL() << "the project's CUPS server is not running (scripts/servers.sh start cups)";
    FirstStart();
    // The company's agenda as another program writes it: a short line and one
    // longer than the print table's 80-character field.
    Run("/usr/bin/python3 -c \"import dbf\n"
        "t=dbf.Table('" + root_ + "/C/KORVO/DATOS/VLINI01.DBF'); t.open(dbf.READ_WRITE)\n"
        "with t[0] as r: r.i_agenda='Llamar a la gestoria el lunes\\r\\n"
        "Revisar las bases de cotizacion de los contratos temporales y enviar el resumen a contabilidad antes del cierre\\r\\n'\n"
        "t.close()\"");
    const std::set<std::string> before = PdfsNow();
    TZqwinSession zqwin({"-e01"}, env);
    ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
    CloseAutomaticWindow(zqwin);
    ASSERT_NE(zqwin.WaitWindow("^Agenda de"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    zqwin.Key("End");   // FIN: the agenda is printed
    const std::string pdf = NewPdf(before, Holding("AGENDA"));
    ASSERT_NE(pdf, "") << "no PDF came out of the printer\n" << zqwin.ErrorOutput();
    std::string text = Run("pdftotext -layout '" + pdf + "' -");
    for (char& c : text)
        if (c == '\n') c = ' ';
    // Every word, the long line's end too, in its order.
    size_t at = 0;
    for (const char* word : {"AGENDA", "Llamar", "gestoria", "lunes", "Revisar", "temporales", "contabilidad", "cierre"}) {
        const size_t found = text.find(word, at);
        EXPECT_NE(found, std::string::npos) << word << "\n" << text;
        if (found != std::string::npos) at = found;
    }
    zqwin.Key("Escape");
    ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
    Leave(zqwin);
}

TEST_F(ZqwinShell, TheCentringTestPrintsTheSlotsCorrections) {
    const std::vector<std::string> env = CupsEnv();
    if (env.empty()) FAIL() << "the project's CUPS server is not running (scripts/servers.sh start cups)";
    FirstStart();
    // The first printer's corrections as another program writes them.
    Run("/usr/bin/python3 -c \"import dbf\n"
        "t=dbf.Table('" + UsersFile() + "'); t.open(dbf.READ_WRITE)\n"
        "for r in t:\n"
        "  with r: r.u_mariz=7; r.u_marsu=3\n"
        "t.close()\"");
    const std::set<std::string> before = PdfsNow();
    TZqwinSession zqwin({"-uX", "ZQ7CUSMF"}, env);
    ASSERT_TRUE(TerminalSettingsShown(zqwin));
    // The window at the screen's corner: the printing tab, then the first
    // printer's centring test button.
    zqwin.MouseMove(156, 12);
    Run("xdotool click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    zqwin.MouseMove(447, 183);
    Run("xdotool click 1");
    const std::string pdf = NewPdf(before, Holding("PRUEBA DE CENTRADO"));
    ASSERT_NE(pdf, "") << "no PDF came out of the printer\n" << zqwin.ErrorOutput();
    std::string text = Run("pdftotext -layout '" + pdf + "' -");
    EXPECT_NE(text.find("PRUEBA DE CENTRADO"), std::string::npos) << text;
    for (const char* line : {"Correccion horizontal \\(mm\\):\\s+7\\b", "Correccion vertical \\(mm\\):\\s+3\\b"})
        EXPECT_TRUE(std::regex_search(text, std::regex(line))) << line << "\n" << text;
    EXPECT_TRUE(zqwin.Running()) << zqwin.ErrorOutput();
}

TEST_F(ZqwinShell, APrinterChosenForASlotIsStoredWithoutItsTextFont) {
    const std::vector<std::string> env = CupsEnv();
    if (env.empty()) FAIL() << "the project's CUPS server is not running (scripts/servers.sh start cups)";
    FirstStart();
    // The first printer prints text with a device font, as another program wrote it.
    Run("/usr/bin/python3 -c \"import dbf\n"
        "t=dbf.Table('" + UsersFile() + "'); t.open(dbf.READ_WRITE)\n"
        "for r in t:\n"
        "  with r: r.u_txgr='T'; r.u_fontxt='COURIER'; r.u_nomimp=''\n"
        "t.close()\"");
    TZqwinSession zqwin({"-uX", "ZQ7CUSMF"}, env);
    ASSERT_TRUE(TerminalSettingsShown(zqwin));
    // The supervisor's own record.
    OwnRecord(zqwin, "X", 600);
    // The printing tab, then the first printer's list: the default printer
    // comes first, the CUPS PDF printer next.
    zqwin.MouseMove(156, 12);
    Run("xdotool click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    zqwin.MouseMove(300, 93);
    Run("xdotool click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    zqwin.Key("Down");
    zqwin.Key("Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Screenshot("terminal-settings-printer-chosen.png");
    // The choice is in the file at once.
    EXPECT_EQ(Run("perl -MXBase -e 'my $t = XBase->new(shift) or die XBase->errstr; for my $i (0 .. $t->last_record) {"
                  " my $r = $t->get_record_as_hash($i); print $r->{U_CODIGO}, \"=\", $r->{U_NOMIMP}, \"|\", $r->{U_FONTXT},"
                  " \"|\", $r->{U_TXGR}, \"\\n\" }' '" + UsersFile() + "'"),
              "X=" + TestEnv("ZQ_PDF_PRINTER") + "||T\n");
    EXPECT_TRUE(zqwin.Running()) << zqwin.ErrorOutput();
}

TEST_F(ZqwinShell, TheIndexingMenuItemRebuildsTheCompanysIndexesAndLogsIt) {
    FirstStart();
    const std::string cdx = root_ + "/C/KORVO/DATOS/VLEMP01.CDX";
    ASSERT_TRUE(fs::exists(cdx));
    const auto before = fs::last_write_time(cdx);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    TZqwinSession zqwin({"-e01"}, env_);
    WaitMain(zqwin);
    zqwin.Key("alt+u i");
    ASSERT_NE(zqwin.WaitWindow("Utilidades"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Screenshot("shell-indexing.png");
    zqwin.Key("Return");   // OK: verified, packed and indexed
    ASSERT_NE(zqwin.WaitWindow(kMainWindow, 60000), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_GT(fs::last_write_time(cdx), before);
    // The maintenance log in the data root says which company was indexed.
    std::ifstream log(root_ + "/C/KORVO/VLTEAN.TXT", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Empresa: 001 - "), std::string::npos) << text;
    EXPECT_TRUE(zqwin.Running()) << zqwin.ErrorOutput();
    Leave(zqwin);
}

TEST_F(ZqwinShell, TheMakersExportsWriteTheStructuresAndTheNumberedContent) {
    FirstStart();
    int st = 0;
    RunCmd("mkdir -p '" + root_ + "/C/1'", &st);
    // The table RQFEF of c:\korvo\ as another program writes it; a quote in
    // the second record's name is said, the line written all the same.
    Run("/usr/bin/python3 -c \"import dbf\n"
        "t=dbf.Table('" + root_ + "/C/KORVO/RQFEF.DBF', 'CODIGO C(4); NOMBRE C(20)', dbf_type='db3', codepage='cp1252')\n"
        "t.open(dbf.READ_WRITE)\n"
        "t.append({'codigo':'A001','nombre':'Primera'})\n"
        "t.append({'codigo':'A002','nombre':'Dice \\\"hola\\\"'})\n"
        "t.close()\"");
    TZqwinSession zqwin({"-uX", "-e01", "ZQ7EXPST"}, env_);
    ASSERT_NE(zqwin.WaitWindow("^ZQ8$"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Screenshot("shell-exports.png");
    zqwin.Key("Return");   // ZQ8 ExportaSTRUC
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    zqwin.Key("Tab Return");   // ZQ8 Genera Fitxer contingut DBF
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Screenshot("shell-exports-quote.png");
    zqwin.Key("Return");   // the message about the quote
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    std::ifstream s(root_ + "/C/1/struc.pas", std::ios::binary);
    const std::string structure((std::istreambuf_iterator<char>(s)), std::istreambuf_iterator<char>());
    EXPECT_EQ(structure.rfind("// GENERAT AMB ZQ7Main, ExportaStrucClick()---------------------------------\r\n", 0), 0u)
        << structure.substr(0, 200);
    EXPECT_NE(structure.find("with parTaules[0] do\r\n  begin\r\n  Nom := 'VL"), std::string::npos) << structure.substr(0, 600);
    EXPECT_NE(structure.find("// FI GENERAT AMB ZQ7Main, ExportaStrucClick()------------------------------\r\n\r\n"),
              std::string::npos);
    std::ifstream c(root_ + "/C/KORVO/export.csv", std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(c)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "53000,\"A001|Primera\"\r\n53001,\"A002|Dice \"hola\"\"\r\n");
}

}  // namespace
