// A person at zqwin's terminal settings window on a private X server, with
// real keys: a function-key macro recorded with Ctrl+Alt+F5 (read back by
// Python's struct from the 20-byte record layout) and played with F5, the
// programmable text of Shift+F2 (written by python3-dbf), the settings stored
// and their initial values restored (read back by Perl's XBase), and window
// macros played one after another in the order of their rows.
// With ZQ_SCREENSHOT_DIR set, the windows are photographed there.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "tests/RunCommand.h"
#include "tests/WindowShot.h"
#include "tests/ZqwinSession.h"
#include "tests/apps/ZqwinLogin.h"
#include "tests/platform/sql/TestServers.h"

namespace {

using namespace zqwin_login;

void Pause(int Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }

// Keys held and released in the order given, as a person's hands do.
void Keys(const std::string& Args) {
    int st = 0;
    RunCmd("xdotool " + Args + " 2>&1", &st);
}

class ZqwinMacros : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
            SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
        if (std::system("perl -MXBase -e 1 >/dev/null 2>&1") != 0)
            SKIP_OR_FAIL_MISSING("Perl's XBase (libdbd-xbase-perl) is not installed");
        char tmpl[] = "/tmp/zqwmcXXXXXX";
        root_ = mkdtemp(tmpl);
        int st = 0;
        RunCmd("mkdir -p '" + root_ + "/C/KORVO/DATOS'", &st);
        env_ = {"ZQ_DRIVES=" + root_, "TMPDIR=" + root_};
        // The X server's own use of Ctrl+Alt+F1..F12 (switching terminals)
        // is off, as on a desktop where the program gets these keys.
        RunCmd("setxkbmap -option srvrkeys:none 2>&1", &st);
        ASSERT_EQ(st, 0) << "setxkbmap";
        // The first start makes the users table with the supervisor X.
        {
            TZqwinSession zqwin({"-uX", "ZQ7MACFI"}, env_);
            ASSERT_NE(zqwin.WaitWindow("del Programa$"), "") << zqwin.ErrorOutput();
            Pause(400);
            zqwin.Key("Escape");
            ASSERT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
        }
        // The user's programmable text and a colour of his own, as an older program wrote them.
        Python("import dbf\n"
               "t=dbf.Table('" + UsersFile() + "'); t.open(dbf.READ_WRITE)\n"
               "for r in t:\n"
               "  with r: r.u_tecpro2='Hola @1 _'; r.u_cacol_fo='0000FF00'; r.u_idprog='01'\n"
               "t.close()\n");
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
    // Perl's XBase: the named fields of the user X, trimmed, one per line.
    std::string Perl(const std::string& Fields) {
        const std::string file = root_ + "/read.pl";
        std::ofstream(file) << "use XBase;\n"
                               "my $t = XBase->new('" + UsersFile() + "') or die XBase->errstr;\n"
                               "for my $i (0 .. $t->last_record) {\n"
                               "  my $r = $t->get_record_as_hash($i);\n"
                               "  next if $r->{_DELETED} || $r->{U_CODIGO} ne 'X';\n"
                               "  for my $f (qw(" + Fields + ")) { my $v = $r->{$f}; $v =~ s/\\s+$//; print \"$f=$v\\n\"; }\n"
                               "}\n";
        int st = 0;
        return RunCmd("perl " + file + " 2>&1", &st);
    }
    // Python's struct over the record layout: "message keyword scan" per event.
    std::string MacroEvents(const std::string& Name) {
        return Python("import struct\n"
                      "d=open('" + root_ + "/C/KORVO/" + Name + "','rb').read()\n"
                      "print(len(d)%20, len(d)//20)\n"
                      "for i in range(len(d)//20):\n"
                      "  m,l,h,t,w=struct.unpack_from('<5I',d,20*i); print('%X %X %X %d'%(m,l,h,w))\n");
    }
    // A macro written from the record layout: the keys of a text of small letters and digits.
    void WriteMacro(const std::string& Name, const std::string& Keys) {
        Python("import struct\n"
               "sc={'1':2,'2':3,'3':4}\n"
               "ev=[]\n"
               "for c in '" + Keys + "':\n"
               "  k=sc[c]*256+ord(c)\n"
               "  ev += [(0x100,k,sc[c]),(0x101,k,sc[c])]\n"
               "open('" + root_ + "/C/KORVO/" + Name + "','wb').write(b''.join("
               "struct.pack('<5I',m,k,s,5*i,0) for i,(m,k,s) in enumerate(ev)))\n");
    }
    std::string UsersFile() const { return root_ + "/C/KORVO/VELMORA.DBF"; }
    // Ctrl and Alt held while F5 goes down and up, released after it.
    static void CtrlAltF5(TZqwinSession&) { Keys("keydown ctrl keydown alt key F5 keyup alt keyup ctrl"); }
    // The supervisor's record, and the last programmable-key field (Shift+F8) to type into.
    static void OwnRecordLastField(TZqwinSession& Zqwin) {
        OwnRecord(Zqwin, "X", 800);
        Zqwin.Key("BackSpace");
        Pause(300);
    }
    std::string root_;
    std::vector<std::string> env_;
};

TEST_F(ZqwinMacros, FunctionKeyMacroAndProgrammableTextTypeIntoTheFocusedField) {
    TZqwinSession zqwin({"-uX", "ZQ7CUSMF"}, env_);
    std::string id;
    ASSERT_TRUE(TerminalSettingsShown(zqwin, &id));
    OwnRecordLastField(zqwin);
    CtrlAltF5(zqwin);
    Pause(400);
    zqwin.Type("abc");
    CtrlAltF5(zqwin);
    Pause(600);
    // The typed keys, then Ctrl and Alt of the stop keys; neither the keys
    // that started it nor F5 are kept.
    EXPECT_EQ(MacroEvents("VLFMT5X.MCR"),
              "0 8\n100 1E41 1E 0\n101 1E41 1E 0\n100 3042 30 0\n101 3042 30 0\n100 2E43 2E 0\n101 2E43 2E 0\n"
              "100 1D11 1D 0\n100 3812 38 0\n");
    zqwin.Key("F5");
    Pause(1000);
    Keys("keydown shift key F2 keyup shift");
    Pause(1000);
    Photograph(id, "terminal-settings-identification");
    zqwin.Key("Return");  // the last field: the record is stored
    Pause(800);
    EXPECT_EQ(Perl("U_TECPRO8 U_TECPRO2 U_CACOL_FO"),
              "U_TECPRO8=abcabcHola @1\nU_TECPRO2=Hola @1 _\nU_CACOL_FO=0000FF00\n");
    EXPECT_TRUE(zqwin.Running()) << zqwin.ErrorOutput();
}

// A picture of the window's contents as a digest, taken a few times (a blinking caret
// changes it); the set of what was seen.
std::set<std::string> Digests(const std::string& Id) {
    std::set<std::string> seen;
    for (int i = 0; i < 5; ++i) {
        int st = -1;
        seen.insert(RunCmd("import -window " + Id + " rgb:- 2>/dev/null | md5sum", &st));
        Pause(250);
    }
    return seen;
}

bool Share(const std::set<std::string>& A, const std::set<std::string>& B) {
    for (const std::string& a : A)
        if (B.count(a)) return true;
    return false;
}

TEST_F(ZqwinMacros, AMouseClickIsRecordedAtItsPlaceAndPlayedBack) {
    TZqwinSession zqwin({"-uX", "ZQ7CUSMF"}, env_);
    std::string id;
    ASSERT_TRUE(TerminalSettingsShown(zqwin, &id));
    // The window stands at the screen's corner: the "Impresi\xC3\xB3n" tab is at 156,12.
    CtrlAltF5(zqwin);
    Pause(400);
    zqwin.MouseMove(150, 12);
    zqwin.MouseMove(156, 12);
    Pause(200);
    Keys("click 1");
    Pause(600);
    const std::set<std::string> printing = Digests(id);
    CtrlAltF5(zqwin);
    Pause(600);
    const std::string events = MacroEvents("VLFMT5X.MCR");
    EXPECT_NE(events.find("\n201 9C C 0\n202 9C C 0\n"), std::string::npos) << events;
    EXPECT_NE(events.find("\n200 9C C 0\n"), std::string::npos) << events;
    // Back on the first page, the pointer elsewhere; F5 clicks the tab again.
    zqwin.MouseMove(57, 12);
    Keys("click 1");
    Pause(400);
    zqwin.MouseMove(600, 600);
    Pause(600);
    const std::set<std::string> identification = Digests(id);
    ASSERT_FALSE(Share(identification, printing)) << "the pages look alike";
    zqwin.Key("F5");
    Pause(1500);
    Photograph(id, "terminal-settings-mouse-macro");
    EXPECT_TRUE(Share(Digests(id), printing)) << "the played click did not open the page";
    EXPECT_TRUE(zqwin.Running()) << zqwin.ErrorOutput();
}

TEST_F(ZqwinMacros, TheCorrectionsUpDownsStepUnderTheMouseAndAreStored) {
    Python("import dbf\n"
           "t=dbf.Table('" + UsersFile() + "'); t.open(dbf.READ_WRITE)\n"
           "for r in t:\n"
           "  with r: r.u_mariz=19; r.u_marsu=3; r.u_mariz_2=-20\n"
           "t.close()\n");
    TZqwinSession zqwin({"-uX", "ZQ7CUSMF"}, env_);
    std::string id;
    ASSERT_TRUE(TerminalSettingsShown(zqwin, &id));
    OwnRecord(zqwin, "X", 800);
    // The window at the screen's corner: the printing tab, then the arrows
    // beside slot 1's left and top corrections and slot 2's left one.
    zqwin.MouseMove(156, 12);
    Keys("click 1");
    Pause(800);
    const struct {
        int X, Y, Clicks;
    } clicks[] = {{242, 179, 2}, {372, 190, 1}, {720, 190, 1}};
    for (const auto& c : clicks) {
        zqwin.MouseMove(c.X, c.Y);
        for (int i = 0; i < c.Clicks; ++i) {
            Keys("click 1");
            Pause(400);
        }
    }
    Pause(400);
    Photograph(id, "terminal-settings-printing");
    // Past the top the position stays at 20; slot 2 stays at -20 below.
    EXPECT_EQ(Perl("U_MARIZ U_MARSU U_MARIZ_2"), "U_MARIZ=20\nU_MARSU=2\nU_MARIZ_2=-20\n");
    EXPECT_TRUE(zqwin.Running()) << zqwin.ErrorOutput();
}

TEST_F(ZqwinMacros, TheInitialValuesOfThePageAreRestoredAndStored) {
    TZqwinSession zqwin({"-uX", "ZQ7CUSMF"}, env_);
    std::string id;
    ASSERT_TRUE(TerminalSettingsShown(zqwin, &id));
    OwnRecord(zqwin, "X", 1500);
    // The key I on the bar, then Yes to the question.
    zqwin.Key("i");
    Pause(1500);
    Photograph("root", "terminal-settings-restore");
    zqwin.Key("Return");
    Pause(1200);
    EXPECT_EQ(Perl("U_TECPRO2 U_CACOL_FO U_CACOL_TX U_ICONOS U_IDPROG U_CAM_FE"),
              "U_TECPRO2=\nU_CACOL_FO=FF000005\nU_CACOL_TX=FF000008\nU_ICONOS=040102030410050612\n"
              "U_IDPROG=01\nU_CAM_FE=S\n");
    EXPECT_TRUE(zqwin.Running()) << zqwin.ErrorOutput();
}

// A user who is no supervisor lands on his own record with the focus on the
// accept button: Return there closes the window, and so does a click on it
// after a click in one of his fields.
TEST_F(ZqwinMacros, AUserAtHisOwnRecordClosesTheWindowWithReturnOnTheAcceptButton) {
    // Ana, without a password, as another program adds a user.
    Python("import dbf, os\n"
           "t=dbf.Table('" + UsersFile() + "'); t.open(dbf.READ_WRITE)\n"
           "t.append({'u_codigo':'A','u_nombre':'Ana','u_idprog':'01','u_version':1,"
           "'u_subdat':'\\\\KORVO\\\\DATOS\\\\'})\n"
           "t.close()\n"
           "os.remove('" + root_ + "/C/KORVO/VELMORA.CDX')\n");
    for (const bool mouse : {false, true}) {
        SCOPED_TRACE(mouse ? "clicks" : "Return");
        TZqwinSession zqwin({"-uA", "ZQ7CUSMF"}, env_);
        if (zqwin.WaitWindow("^ Programa VELMORA$", 8000) != "") zqwin.Key("Return");  // her empty password
        const std::string id = zqwin.WaitWindow("Configurar Terminal Usuario");
        ASSERT_NE(id, "") << zqwin.ErrorOutput();
        Pause(1000);
        if (mouse) {
            // The window at the screen's corner: Shift+F2's text, then the accept button.
            zqwin.Click(825, 189);
            Pause(400);
            ASSERT_TRUE(zqwin.Running()) << zqwin.ErrorOutput();
            Photograph(id, "terminal-settings-own-record");
            zqwin.Click(964, 778);
        } else {
            zqwin.Key("Return");
        }
        EXPECT_EQ(zqwin.WaitExit(8000), 0) << zqwin.ErrorOutput();
    }
}

TEST_F(ZqwinMacros, WindowMacrosAreRecordedAndPlayedInTheOrderOfTheirRows) {
    {
        TZqwinSession zqwin({"-uX", "ZQ7MACF", "ZQ7CUSMF"}, env_);
        const std::string list = zqwin.WaitWindow("Macros de Ventana");
        ASSERT_NE(list, "") << zqwin.ErrorOutput();
        Pause(800);
        zqwin.Key("Insert");
        Pause(1500);
        Photograph("root", "window-macros-name");
        zqwin.Type("a1");
        zqwin.Key("Return");  // to OK
        zqwin.Key("Return");
        ASSERT_TRUE(TerminalSettingsShown(zqwin));
        OwnRecordLastField(zqwin);
        zqwin.Type("1");
        CtrlAltF5(zqwin);
        Pause(600);
    }
    // Two more, written from the record layout, and the next start plays all three.
    WriteMacro("VLMVb2.MCR", "2");
    WriteMacro("VLMVc3.MCR", "3");
    TZqwinSession zqwin({"-uX", "ZQ7MACF", "ZQ7CUSMF"}, env_);
    const std::string list = zqwin.WaitWindow("Macros de Ventana");
    ASSERT_NE(list, "") << zqwin.ErrorOutput();
    Pause(800);
    Photograph(list, "window-macros-list");
    zqwin.Key("shift+Down");
    zqwin.Key("shift+Down");
    zqwin.Key("Return");
    ASSERT_TRUE(TerminalSettingsShown(zqwin, nullptr, 3000));
    zqwin.Key("Return");  // the last field: the record is stored
    Pause(800);
    EXPECT_EQ(Perl("U_TECPRO8"), "U_TECPRO8=123\n") << zqwin.ErrorOutput();
}

}  // namespace
