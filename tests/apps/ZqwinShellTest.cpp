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
    // Every user's record given Fields (python3-dbf's "r.field=value; ..."),
    // as another program writes them.
    void SetEveryUser(const std::string& Fields) {
        Run("/usr/bin/python3 -c \"import dbf\n"
            "t=dbf.Table('" + UsersFile() + "'); t.open(dbf.READ_WRITE)\n"
            "for r in t:\n"
            "  with r: " + Fields + "\n"
            "t.close()\"");
    }
    // The first start, then the X server's own Ctrl+Alt+F keys (its console
    // switches) off so that they reach zqwin, and every user given Fields.
    void FunctionKeysStart(const std::string& Fields) {
        FirstStart();
        int st = 0;
        RunCmd("setxkbmap -option srvrkeys:none 2>&1", &st);
        ASSERT_EQ(st, 0) << "setxkbmap";
        SetEveryUser(Fields);
    }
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
            // under a window manager its frame comes a little after the window
            bool onScreen = false;
            for (int i = 0; i < 20 && !(onScreen = OnScreen(agenda)); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_TRUE(onScreen) << Run("xwininfo -id " + agenda);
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
    // Whether the whole window lies on the 1280x1024 screen. xwininfo gives
    // the window's own place on the screen also inside a window manager's
    // frame (xdotool's position is off by the frame there).
    static bool OnScreen(const std::string& Id) {
        int st = -1;
        std::istringstream info(RunCmd("xwininfo -id " + Id + " 2>&1", &st));
        int x = -1, y = -1, w = 0, h = 0;
        auto value = [](const std::string& Line) { return std::atoi(Line.substr(Line.find(':') + 1).c_str()); };
        for (std::string line; std::getline(info, line);) {
            if (line.find("Absolute upper-left X:") != std::string::npos) x = value(line);
            if (line.find("Absolute upper-left Y:") != std::string::npos) y = value(line);
            if (line.find("Width:") != std::string::npos) w = value(line);
            if (line.find("Height:") != std::string::npos) h = value(line);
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
        EXPECT_TRUE(OnScreen(dialog)) << Run("xwininfo -id " + dialog);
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

// Esc on the main window asks about the duplicate before leaving; its
// "Regresar" (the last of Yes, No and Regresar) goes back to the program.
TEST_F(ZqwinShell, RegresarInTheQuestionBeforeLeavingGoesBackToTheProgram) {
    FirstStart();
    TZqwinSession zqwin({"-e01"}, env_);
    WaitMain(zqwin);
    const size_t from = zqwin.ErrorOutput().size();
    zqwin.Key("Escape");
    ASSERT_NE(zqwin.WaitWindow("Salir de"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    Screenshot("shell-leave-question.png");
    zqwin.Key("Tab Tab Return");
    // Gone back: the program runs on its main window, and the question is not asked again by itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_TRUE(zqwin.Running()) << zqwin.ErrorOutput();
    EXPECT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
    EXPECT_EQ(zqwin.WaitWindow("Salir de", 500), "");
    EXPECT_NE(zqwin.ErrorOutput().find("zqwin: message box Salir de", from), std::string::npos) << zqwin.ErrorOutput();
    Leave(zqwin);
}

// The same question before the open company changes: "Regresar" (after OK
// and Cancel) keeps company 01; Cancel changes to 02 without a duplicate.
// The company the user ends in is in his record, read by Perl's XBase.
TEST_F(ZqwinShell, RegresarInTheQuestionBeforeACompanyChangeKeepsTheCompany) {
    ASSERT_TRUE(MakeSampleCompany(root_ + "/C/KORVO/DATOS", "02"));
    FirstStart();
    auto usersCompany = [this] {
        return Run("perl -MXBase -e 'my $t = XBase->new(shift) or die XBase->errstr; for my $i (0 .. $t->last_record) {"
                   " my $r = $t->get_record_as_hash($i); print $r->{U_CODIGO}, \"=\", $r->{U_EMPRESA}, \"\\n\" }' '" +
                   UsersFile() + "'");
    };
    for (const auto& [keys, company] : {std::pair<const char*, const char*>{"Tab Tab Return", "01"}, {"Tab Return", "02"}}) {
        SCOPED_TRACE(keys);
        TZqwinSession zqwin({"-e01"}, env_);
        WaitMain(zqwin);
        zqwin.Key("alt+c m");
        ASSERT_NE(zqwin.WaitWindow("^Empresas", 15000), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        zqwin.Type("2");
        zqwin.Key("Return Return");  // to OK, OK
        // the duplicate question, caption text 517 and the program name
        ASSERT_NE(zqwin.WaitWindow("^Atenci"), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        zqwin.Key(keys);
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const std::string agenda = zqwin.WaitWindow("^Agenda de", 3000);
        if (!agenda.empty()) zqwin.Key("Escape");
        ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Leave(zqwin);
        EXPECT_EQ(usersCompany(), std::string("X=") + company + "\n");
    }
}

// The keyboard macro entry on the user's F5 (entry 16 of the toolbar): on
// the main window quick Ctrl+Alt+F5, "abc", Ctrl+Alt+F5 record it (read
// back by Python's struct), F5 plays it into the terminal settings' last
// field, where a quick Shift+F2 types the user's programmable text; the
// field stored is read by Perl's XBase.
TEST_F(ZqwinShell, KeyboardMacrosAreRecordedAndPlayedOnTheMainWindow) {
    ASSERT_NO_FATAL_FAILURE(FunctionKeysStart("r.u_iconos='001602030410050612'; r.u_tecpro2='Hola'"));
    TZqwinSession zqwin({"-e01"}, env_);
    WaitMain(zqwin);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const std::string macro = root_ + "/C/KORVO/VLFMT5X.MCR";
    Run("xdotool key ctrl+alt+F5");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    zqwin.Type("abc");
    Run("xdotool key ctrl+alt+F5");
    for (int i = 0; i < 30 && !fs::exists(macro); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(fs::exists(macro)) << zqwin.ErrorOutput();
    // Each of a, b and c pressed and let go, then the Ctrl and Alt of the stop keys.
    EXPECT_EQ(Run("/usr/bin/python3 -c \"import struct\n"
                  "d=open('" + macro + "','rb').read()\n"
                  "print(len(d)%20, ' '.join('%X/%X' % struct.unpack_from('<2I', d, 20*i) for i in range(len(d)//20)))\""),
              "0 100/1E41 101/1E41 100/3042 101/3042 100/2E43 101/2E43 100/1D11 100/3812\n");
    size_t from = 0;
    ASSERT_TRUE(TerminalSettingsFromMenu(zqwin, from));
    OwnRecord(zqwin, "X", 800);
    zqwin.Key("BackSpace");  // the last programmable-key field
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    zqwin.Key("F5");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    Run("xdotool key shift+F2");
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    Screenshot("shell-macro-played.png");
    zqwin.Key("Return");  // the record is stored
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(Run("perl -MXBase -e 'my $t = XBase->new(shift) or die XBase->errstr; for my $i (0 .. $t->last_record) {"
                  " my $r = $t->get_record_as_hash($i); my $v = $r->{U_TECPRO8}; $v =~ s/\\s+$//; print \"$v\\n\" }' '" +
                  UsersFile() + "'"),
              "abcHola\n");
    EXPECT_TRUE(zqwin.Running()) << zqwin.ErrorOutput();
}

// After a message box, a dialog or a child window closes, the keys go on
// to the window beneath with no click and no focus given from outside (the
// windows are only looked for, never focused, between the keys): Esc, Enter
// and Alt with a letter. Run on the bare server and under a window manager.
TEST_F(ZqwinShell, KeysReachTheWindowBeneathAfterAMessageADialogOrAChildWindowCloses) {
    FirstStart();
    TZqwinSession zqwin({"-e01"}, env_);
    WaitMain(zqwin);
    auto keysThenSeen = [&zqwin](const std::string& Keys, const std::string& Line) {
        const size_t from = zqwin.ErrorOutput().size();
        zqwin.Key(Keys);
        return Seen(zqwin, Line, from);
    };
    // The question before leaving, gone back with "Regresar" (Enter on it):
    // Esc on the main window asks again.
    ASSERT_TRUE(keysThenSeen("Escape", "zqwin: message box Salir de")) << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    zqwin.Key("Tab Tab Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(zqwin.Running()) << zqwin.ErrorOutput();
    ASSERT_TRUE(keysThenSeen("Escape", "zqwin: message box Salir de")) << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    zqwin.Key("Tab Tab Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // Alt+C T: the menu of the main window beneath opens the terminal
    // settings; Esc closes that child window and Alt+C T opens it again.
    ASSERT_TRUE(keysThenSeen("alt+c t", "Terminal Usuario shown")) << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(keysThenSeen("Escape", "Terminal Usuario hidden")) << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(keysThenSeen("alt+c t", "Terminal Usuario shown")) << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(keysThenSeen("Escape", "Terminal Usuario hidden")) << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The date dialog (a window of its own) left with Esc: Esc reaches the main window.
    zqwin.Key("alt+c f");
    int st = -1;
    bool dialog = false;
    for (int i = 0; i < 100 && !dialog; ++i) {
        dialog = !RunCmd("xdotool search --onlyvisible --name Fecha 2>/dev/null", &st).empty();
        if (!dialog) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(dialog) << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    zqwin.Key("Escape");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    ASSERT_TRUE(keysThenSeen("Escape", "zqwin: message box Salir de")) << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    zqwin.Key("Tab Return");  // No: no duplicate now
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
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
    SetEveryUser("r.u_iconos='040102030410050612'");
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
    SetEveryUser("r.u_iconos='000102119930451312'");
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

// A window asked by number at the start ("/VENTANA:") opens only for a user
// whose level enables its menu item: B, of the default level, is told so and
// the users window stays closed; the supervisor X gets it.
TEST_F(ZqwinShell, AWindowAskedByNumberOpensOnlyForALevelThatHasIt) {
    FirstStart();
    Run("/usr/bin/python3 -c \"import dbf, os\n"
        "t=dbf.Table('" + UsersFile() + "'); t.open(dbf.READ_WRITE)\n"
        "t.append({'u_codigo':'B','u_nombre':'Berta','u_subdat':'\\\\\\\\KORVO\\\\\\\\DATOS\\\\\\\\',"
        "'u_idprog':'01','u_version':1,'u_empresa':'01'})\n"
        "t.close()\n"
        "os.remove('" + root_ + "/C/KORVO/VELMORA.CDX')\"");
    {
        TZqwinSession zqwin({"-e01", "B", "/VENTANA:9904"}, env_);
        ASSERT_NE(zqwin.WaitWindow("^Aviso$"), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        zqwin.Key("Return");
        ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(zqwin.ErrorOutput().find("child window Usuarios"), std::string::npos) << zqwin.ErrorOutput();
        Leave(zqwin);
    }
    TZqwinSession zqwin({"-e01", "X", "/VENTANA:9904"}, env_);
    EXPECT_TRUE(Seen(zqwin, "child window Usuarios shown", 0)) << zqwin.ErrorOutput();
}

// A user whose icon string is empty keeps the main window's buttons as they
// were made: F5 to F12 run nothing, with or without Ctrl, and Ctrl+Alt with
// them records no keyboard macro.
TEST_F(ZqwinShell, WithAnEmptyIconStringTheFunctionKeysDoNothing) {
    ASSERT_NO_FATAL_FAILURE(FunctionKeysStart("r.u_iconos=''"));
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
        int st = 0;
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
    // The screen's page holds a picture and no text, unlike other tests' jobs
    // (a job another test took away meanwhile reads as no text: not ours).
    const std::string pdf = NewPdf(before, [](const std::string& Pdf) {
        int st = -1;
        std::string text = RunCmd("pdftotext '" + Pdf + "' - 2>/dev/null", &st);
        text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); }), text.end());
        return st == 0 && text.empty();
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
    SetEveryUser("r.u_mariz=7; r.u_marsu=3");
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
    SetEveryUser("r.u_txgr='T'; r.u_fontxt='COURIER'; r.u_nomimp=''");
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
    // The sample company holds a worker with a date that is no date, on
    // purpose: the verification shows it, and the user goes on without
    // deleting it (Enter to the bar, Tab to OK, Enter).
    ASSERT_NE(zqwin.WaitWindow("Verificaci", 60000), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    zqwin.Key("Return Tab Return");
    for (int i = 0; i < 600 && !zqwin.WaitWindow("^ Utilidades$", 100).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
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

namespace {

// Two records of the workers' table damaged as a faulty disk or another
// program leaves them (written with Python's struct from the published
// layout): a tab in a name, letters in a number. The indexing finds them and
// shows the verification window; its listing prints them on the CUPS printer;
// Borrar deletes them (the packing then removes them), Continuar keeps them,
// each read back by python3-dbf, and the maintenance log says which.
TEST_F(ZqwinShell, IndexingShowsBadRecordsPrintsThemAndDeletesThemOnlyOnTheUsersWord) {
    const std::vector<std::string> env = CupsEnv();
    if (env.empty()) FAIL() << "the project's CUPS server is not running (scripts/servers.sh start cups)";
    FirstStart();
    const std::string folder = root_ + "/C/KORVO/DATOS";
    Run("mkdir -p '" + root_ + "/pristine' && cp '" + folder + "'/VLTRA01.* '" + root_ + "/pristine/'");
    const std::string damage = "/usr/bin/python3 -c \"import struct\n"
                               "p='" + folder + "/VLTRA01.DBF'; d=bytearray(open(p,'rb').read())\n"
                               "hl, rl = struct.unpack_from('<HH', d, 8)\n"
                               "off, at, pos = {}, 1, 32\n"
                               "while d[pos] != 13:\n"
                               "    off[d[pos:pos+11].split(b'\\\\0')[0].decode()] = at; at += d[pos+16]; pos += 32\n"
                               "d[hl + 2*rl + off['T_NOMBRE'] + 1] = 9\n"
                               "d[hl + 6*rl + off['T_NUMERO']:hl + 6*rl + off['T_NUMERO'] + 5] = b' 12AB'\n"
                               "open(p,'wb').write(d)\"";
    // Each record as python3-dbf reads it: its number, or "bad" when its
    // number is no number; deleted ones marked.
    const std::string rows = "/usr/bin/python3 -c \"import dbf\n"
                             "t=dbf.Table('" + folder + "/VLTRA01.DBF'); t.open()\n"
                             "out=[]\n"
                             "for r in t:\n"
                             "    try: n=str(r.t_numero)\n"
                             "    except Exception: n='bad'\n"
                             "    out.append(('*' if dbf.is_deleted(r) else '') + n)\n"
                             "print(len(t), ' '.join(out))\"";
    const struct {
        const char* Name;
        bool Delete;
        const char* Logged;
    } cases[] = {{"Continuar", false, "Registros Err\xF3neos: SI"},
                 {"Borrar", true, "Registros Err\xF3neos: BORRADOS DE VLTRA01: 2"}};
    bool printed = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Run("cp '" + root_ + "/pristine/'VLTRA01.* '" + folder + "/'");
        Run(damage);
        const std::string damaged = Run(rows);
        ASSERT_NE(damaged.find(" bad "), std::string::npos) << damaged;
        const std::set<std::string> before = PdfsNow();
        TZqwinSession zqwin({"-e01"}, env);
        WaitMain(zqwin);
        zqwin.Key("alt+u i");
        ASSERT_NE(zqwin.WaitWindow("^ Utilidades$"), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        zqwin.Key("Return");   // OK: the files are verified first
        ASSERT_NE(zqwin.WaitWindow("Verificaci", 60000), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        Screenshot(std::string("verification-") + c.Name + ".png");
        if (!printed) {
            // End to the bar, End again prints the erroneous records
            zqwin.Key("End End");
            const std::string pdf = NewPdf(before, Holding("DATOS ERR"));
            ASSERT_NE(pdf, "") << "no PDF came out of the printer\n" << zqwin.ErrorOutput();
            const std::string text = Run("pdftotext -layout '" + pdf + "' -");
            EXPECT_TRUE(std::regex_search(text, std::regex("VLTRA01\\s+3\\s.*T_NOMBRE"))) << text;
            EXPECT_TRUE(std::regex_search(text, std::regex("VLTRA01\\s+7\\s.*T_NUMERO"))) << text;
            printed = true;
            ASSERT_NE(zqwin.WaitWindow("Verificaci", 20000), "") << zqwin.ErrorOutput();
            zqwin.Key("BackSpace");   // from the bar back to the choice
        }
        // Backspace from Continuar to Borrar, Space takes it; Enter to the bar,
        // Tab to OK, Enter presses it.
        if (c.Delete) zqwin.Key("BackSpace space");
        zqwin.Key("Return Tab Return");
        // the indexing goes on and ends: its window goes
        for (int i = 0; i < 600 && !zqwin.WaitWindow("^ Utilidades$", 100).empty(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_EQ(zqwin.WaitWindow("^ Utilidades$|Verificaci", 100), "") << zqwin.ErrorOutput();
        ASSERT_NE(zqwin.WaitWindow(kMainWindow), "") << zqwin.ErrorOutput();
        // The packing that follows removes what was deleted: with Borrar the
        // two erroneous records (the tab in worker 2's name, the letters in
        // a number) as well.
        std::vector<std::string> live;
        {
            std::istringstream words(damaged.substr(damaged.find(' ') + 1));
            for (std::string w; words >> w;)
                if (w[0] != '*' && !(c.Delete && (w == "2" || w == "bad"))) live.push_back(w);
        }
        std::string expected = std::to_string(live.size());
        for (const std::string& w : live) expected += " " + w;
        EXPECT_EQ(Run(rows), expected + "\n") << damaged;
        std::ifstream log(root_ + "/C/KORVO/VLTEAN.TXT", std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.rfind(c.Logged), std::string::npos) << text;
        Leave(zqwin);
    }
}

}  // namespace

namespace {

// A program killed while it appended a worker leaves the record past the
// table's count (written here with Python's struct, as the append leaves
// it: the record and the end-of-file byte, the count not yet). The next start
// sees the abnormal end, says so, and its reindexing takes the record in:
// python3-dbf counts it, Perl's XBase finds it through the rebuilt index, and
// the company opens.
TEST_F(ZqwinShell, TheRecoveryAfterAnAbnormalEndTakesInARecordAppendedBeforeItsCount) {
    FirstStart();
    {
        TZqwinSession zqwin({"-e01"}, env_);
        WaitMain(zqwin);
        ::kill(zqwin.Pid(), SIGKILL);
        EXPECT_EQ(zqwin.WaitExit(), 128 + SIGKILL);
    }
    const std::string table = root_ + "/C/KORVO/DATOS/VLTRA01.DBF";
    Run("/usr/bin/python3 -c \"import struct\n"
        "p='" + table + "'; d=bytearray(open(p,'rb').read())\n"
        "n, hl, rl = struct.unpack_from('<IHH', d, 4)\n"
        "rec = bytearray(d[hl + (n-1)*rl:hl + n*rl])\n"
        "at, pos = 1, 32\n"
        "while d[pos] != 13:\n"
        "    name, kind, size = d[pos:pos+11].split(b'\\\\0')[0], chr(d[pos+11]), d[pos+16]\n"
        "    if name == b'T_NUMERO': rec[at:at+size] = b'%5d' % 999\n"
        "    if name == b'T_NOMBRE': rec[at:at+size] = b'ALTA CORTADA'.ljust(size)\n"
        "    if kind == 'M': rec[at:at+size] = b' ' * size\n"
        "    at += size; pos += 32\n"
        "rec[0:1] = b' '\n"
        "d[hl + n*rl:] = rec + b'\\\\x1a'\n"
        "open(p,'wb').write(d)\"");
    const std::string count = "/usr/bin/python3 -c \"import dbf\n"
                              "t=dbf.Table('" + table + "'); t.open()\n"
                              "print(len(t), t[-1].t_numero, t[-1].t_nombre.strip())\"";
    const std::string before = Run(count);
    TZqwinSession zqwin({"-e01"}, env_);
    // the abnormal end is said; its OK starts the reindexing
    ASSERT_NE(zqwin.WaitWindow("^ Programa VELMORA$", 60000), "") << zqwin.ErrorOutput();
    Screenshot("abnormal-end.png");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    zqwin.Key("Return");
    WaitMain(zqwin);
    const std::string after = Run(count);
    EXPECT_EQ(after.substr(after.find(' ')), " 999 ALTA CORTADA\n") << after;
    EXPECT_EQ(std::stoi(after), std::stoi(before) + 1) << before << after;
    Leave(zqwin);
}

}  // namespace
