// A person at zqwin with a label scale on a serial port (one end of socat's
// pseudo-terminal pair; a Python script on the other end answers the scale's
// request with a weight): Ctrl+1 asks the scale, releasing Ctrl types the
// weight into the focused field of the terminal settings window, and the
// stored field is read back by Perl's XBase. The user's devices and the
// device escape table are written by python3-dbf.
// With ZQ_SCREENSHOT_DIR set, the window is photographed there.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "tests/RunCommand.h"
#include "tests/WindowShot.h"
#include "tests/ZqwinSession.h"
#include "tests/apps/ZqwinLogin.h"

namespace {

void Pause(int Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }

void Keys(const std::string& Args) {
    int st = 0;
    RunCmd("xdotool " + Args + " 2>&1", &st);
}

class ZqwinDevices : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0) FAIL() << "python3-dbf is not installed";
        if (std::system("perl -MXBase -e 1 >/dev/null 2>&1") != 0) FAIL() << "Perl's XBase is not installed";
        if (std::system("socat -V >/dev/null 2>&1") != 0) FAIL() << "socat is not installed";
        char tmpl[] = "/tmp/zqwdevXXXXXX";
        root_ = mkdtemp(tmpl);
        int st = 0;
        RunCmd("mkdir -p '" + root_ + "/C/KORVO/DATOS'", &st);
        const std::string a = "pty,raw,echo=0,link=" + root_ + "/com1", b = "pty,raw,echo=0,link=" + root_ + "/dev1";
        const char* argv[] = {"socat", a.c_str(), b.c_str(), nullptr};
        ASSERT_EQ(posix_spawnp(&socat_, "socat", nullptr, nullptr, const_cast<char**>(argv), environ), 0);
        for (int i = 0; i < 100 && access((root_ + "/dev1").c_str(), F_OK) != 0; ++i) Pause(50);
        env_ = {"ZQ_DRIVES=" + root_, "TMPDIR=" + root_, "ZQ_COM1=" + root_ + "/com1"};
        {
            TZqwinSession zqwin({"-uX", "ZQ7MACFI"}, env_);
            ASSERT_NE(zqwin.WaitWindow("del Programa$"), "") << zqwin.ErrorOutput();
            Pause(400);
            zqwin.Key("Escape");
            ASSERT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
        }
        // The scale delivered with the program: Ctrl+1 sends "$" and CR, the
        // reading ends with CR and is trimmed by its formula.
        Python("import dbf\n"
               "f=['D_CODIGO C(1)','D_DESCRIP C(41)']+['%s C(40)'%n for n in 'D_ACCESO D_INICIO D_FINAL D_EXPA_ON "
               "D_EXPA_OFF D_SUBR_ON D_SUBR_OFF D_COLR_ON D_COLR_OFF D_CORTE D_ZUMBADOR'.split()]+"
               "['D_ADIC_1 C(200)','D_ADIC_2 C(40)','D_ADIC_3 C(40)']\n"
               "t=dbf.Table('" + root_ + "/C/KORVO/VLDSPNN.DBF',';'.join(f),codepage='cp1252'); t.open(dbf.READ_WRITE)\n"
               "t.append(('B','BALANZA 5','','','','36,13','','','','','','','','ALLTRIM(@)','13',''))\n"
               "t.close()\n"
               "t=dbf.Table('" + root_ + "/C/KORVO/VELMORA.DBF'); t.open(dbf.READ_WRITE)\n"
               "for r in t:\n"
               "  with r: r.u_bas_cod='BALANZA 5'; r.u_bas_por='COM1'; r.u_bas_cfg='9600,N,8,1'\n"
               "t.close()\n");
        // The scale: each request is answered with a weight.
        std::ofstream(root_ + "/scale.py") << "import os,time\n"
                                              "fd=os.open('" + root_ + "/dev1',os.O_RDWR)\n"
                                              "seen=b''\n"
                                              "end=time.time()+120\n"
                                              "while time.time()<end:\n"
                                              "  seen+=os.read(fd,1)\n"
                                              "  if seen.endswith(b'$\\r'):\n"
                                              "    open('" + root_ + "/asked','a').write('x')\n"
                                              "    os.write(fd,b'  01.250\\r'); seen=b''\n";
        RunCmd("/usr/bin/python3 " + root_ + "/scale.py >/dev/null 2>&1 & echo $! > " + root_ + "/scale.pid", &st);
    }
    void TearDown() override {
        int st = 0;
        if (!root_.empty()) {
            RunCmd("kill $(cat '" + root_ + "/scale.pid') 2>/dev/null", &st);
            if (socat_ > 0) {
                kill(socat_, SIGTERM);
                waitpid(socat_, nullptr, 0);
            }
            RunCmd("rm -rf '" + root_ + "'", &st);
        }
    }
    std::string Python(const std::string& Script) {
        const std::string file = root_ + "/script.py";
        std::ofstream(file) << Script;
        int st = 0;
        return RunCmd("/usr/bin/python3 " + file + " 2>&1", &st);
    }
    std::string Perl(const std::string& Fields) {
        const std::string file = root_ + "/read.pl";
        std::ofstream(file) << "use XBase;\n"
                               "my $t = XBase->new('" + root_ + "/C/KORVO/VELMORA.DBF') or die XBase->errstr;\n"
                               "for my $i (0 .. $t->last_record) {\n"
                               "  my $r = $t->get_record_as_hash($i);\n"
                               "  next if $r->{_DELETED} || $r->{U_CODIGO} ne 'X';\n"
                               "  for my $f (qw(" + Fields + ")) { my $v = $r->{$f}; $v =~ s/\\s+$//; print \"$f=$v\\n\"; }\n"
                               "}\n";
        int st = 0;
        return RunCmd("perl " + file + " 2>&1", &st);
    }
    std::string root_;
    std::vector<std::string> env_;
    pid_t socat_ = 0;
};

TEST_F(ZqwinDevices, CtrlOneTypesTheScalesWeightIntoTheFocusedFieldCrosscheck) {
    TZqwinSession zqwin({"-uX", "ZQ7CUSMF"}, env_);
    std::string id;
    ASSERT_TRUE(zqwin_login::TerminalSettingsShown(zqwin, &id));
    // The user's own record, then its last field.
    zqwin_login::OwnRecord(zqwin, "X", 800);
    zqwin.Key("BackSpace");
    Pause(300);
    // Ctrl held while 1 goes down and up; the weight comes while it is held.
    Keys("keydown ctrl key 1");
    Pause(1500);
    Keys("keyup ctrl");
    Pause(1500);
    Photograph(id, "scale-reading-typed");
    zqwin.Key("Return");  // the last field: the record is stored
    Pause(800);
    EXPECT_EQ(Perl("U_TECPRO8"), "U_TECPRO8=01.250\n") << zqwin.ErrorOutput();
    // Ctrl with the right Alt (AltGr) and 1 does not ask the scale.
    Keys("keydown ctrl keydown Alt_R key 1 keyup Alt_R keyup ctrl");
    Pause(1000);
    std::ifstream asked(root_ + "/asked");
    std::string times;
    asked >> times;
    EXPECT_EQ(times, "x") << "the scale was not asked exactly once";
    EXPECT_TRUE(zqwin.Running()) << zqwin.ErrorOutput();
}

}  // namespace
