// A person at zqwin's help: the user guide on its contents page, copied
// with the keys; F1 on a field with a help section of its own shows the hint
// under it, F1 again the help window on the field's topic. The help file is
// compiled by fpc's help compiler from the pages under tests/data/help.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/TestDirs.h"
#include "tests/RunCommand.h"
#include "tests/SampleCompany.h"
#include "tests/ZqwinSession.h"

namespace {

// The clipboard as another program on the same display reads it.
std::string Clipboard() {
    static int argc = 1;
    static char name[] = "zqwin-help-test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
    return QGuiApplication::clipboard()->text().toStdString();
}

// Whether a shown help hint is on the screen (looked for without taking the focus).
bool HintShown() {
    int st = -1;
    const std::string out = RunCmd("xdotool search --onlyvisible --name '^ZQ7HHINT$' 2>/dev/null", &st);
    return out.find_first_not_of(" \n") != std::string::npos;
}

std::string WindowDigest(const std::string& Id);

bool WaitHint(bool Shown) {
    for (int i = 0; i < 60; ++i) {
        if (HintShown() == Shown) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class ZqwinHelp : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zqwhelpXXXXXX";
        root_ = mkdtemp(tmpl);
        int st = -1;
        ASSERT_TRUE(MakeSampleCompany(root_ + "/C/KORVO/DATOS", ""));
        // The payroll program's help file by both of its names (before and
        // from the 2018 exercises).
        for (const char* name : {"VLHELP00.CHM", "VLHELP01.CHM"}) {
            RunCmd("cp '" ZQ_TEST_HELP_FILE "' '" + root_ + "/C/KORVO/" + name + "'", &st);
            ASSERT_EQ(st, 0) << ZQ_TEST_HELP_FILE;
        }
    }
    void TearDown() override {
        int st = -1;
        if (!root_.empty()) RunCmd("rm -rf '" + root_ + "'", &st);
    }
    std::vector<std::string> Env() const { return {"ZQ_DRIVES=" + root_}; }
    // The update search's settings file as Python reads its bytes.
    std::string StoredUpdateSearch() const {
        int st = -1;
        return RunCmd("/usr/bin/python3 -c \"print(repr(open('" + root_ + "/C/KORVO/VLNEVRKA.CNF','rb').read()))\"", &st);
    }
    std::string root_;
};

TEST_F(ZqwinHelp, TheUserGuideOpensOnTheContentsPageWhoseTextCanBeCopied) {
    TZqwinSession zqwin({"-uX", "ZQ7HELP3F"}, Env());
    ASSERT_NE(zqwin.WaitWindow("^Ayuda"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    zqwin.Key("ctrl+a ctrl+c");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string text = Clipboard();
    EXPECT_NE(text.find("Manual de VELMORA"), std::string::npos) << text;
    EXPECT_NE(text.find("Substituir valores en la edici\xC3\xB3n global"), std::string::npos) << text;
    // The word search finds the page and the search runs with the keys only.
    zqwin.Key("F3");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    zqwin.Type("substituir");
    zqwin.Key("Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
}

// The contents button shows the contents page in the window's one viewer:
// no contents panel opens beside it, and back returns to the topic.
TEST_F(ZqwinHelp, TheContentsButtonShowsTheContentsPageInTheViewer) {
    TZqwinSession zqwin({"-uX", "ZQ7HELP3F", "23320"}, Env());
    const std::string help = zqwin.WaitWindow("^Ayuda");
    ASSERT_NE(help, "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    auto copied = [&] {
        zqwin.Key("ctrl+a ctrl+c");
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return Clipboard();
    };
    const std::string topic = copied();
    EXPECT_EQ(topic.find("Manual de VELMORA"), std::string::npos) << topic;
    int x = 0, y = 0;
    ASSERT_TRUE(zqwin.WindowPosition(help, x, y));
    const std::string before = WindowDigest(help);
    zqwin.Click(x + 2 + 2 * 27 + 12, y + 13);  // the third button of the bar
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string contents = copied();
    EXPECT_NE(contents.find("Manual de VELMORA"), std::string::npos) << contents;
    EXPECT_EQ(contents.find(topic.substr(0, 40)), std::string::npos) << "the topic still shows beside the contents";
    EXPECT_NE(WindowDigest(help), before);
    zqwin.Click(x + 2 + 12, y + 13);  // back
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(copied(), topic);
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
}

TEST_F(ZqwinHelp, F1ShowsTheFieldsHintAndF1AgainTheHelpWindowOnItsTopic) {
    TZqwinSession zqwin({"-uX", "ZQ7MANTR", "VLEMP", "EdGlo"}, Env());
    ASSERT_NE(zqwin.WaitWindow("VLEMP01"), "") << zqwin.ErrorOutput();
    zqwin.Key("Right ctrl+F3");
    ASSERT_NE(zqwin.WaitWindow("Substituir"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_FALSE(HintShown());
    zqwin.Key("F1");
    EXPECT_TRUE(WaitHint(true)) << "no help hint under the field\n" << zqwin.ErrorOutput();
    // Another key closes it; F1 brings it back.
    zqwin.Key("End");
    EXPECT_TRUE(WaitHint(false));
    zqwin.Key("F1");
    ASSERT_TRUE(WaitHint(true));
    zqwin.Key("F1");
    ASSERT_NE(zqwin.WaitWindow("^Ayuda"), "") << zqwin.ErrorOutput();
    EXPECT_TRUE(WaitHint(false));
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    zqwin.Key("ctrl+a ctrl+c");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string text = Clipboard();
    EXPECT_NE(text.find("Substituir por: el valor nuevo"), std::string::npos) << text;
    EXPECT_EQ(text.find("Manual de VELMORA"), std::string::npos) << text;
}

// The main window of the shell, once the windows of the session's start
// (the product's automatic "Terminal", the agenda) are closed again.
::testing::AssertionResult MainWindowReady(TZqwinSession& Zqwin) {
    if (Zqwin.WaitWindow("VELMORA.*Ver\\.").empty())
        return ::testing::AssertionFailure() << "no main window\n" << Zqwin.ErrorOutput();
    for (int i = 0; i < 40 && Zqwin.ErrorOutput().find("Terminal Usuario shown") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (Zqwin.ErrorOutput().find("Terminal Usuario shown") != std::string::npos) {
        Zqwin.Key("Escape");
        for (int i = 0; i < 100 && Zqwin.ErrorOutput().find("Terminal Usuario hidden") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!Zqwin.WaitWindow("^Agenda de", 5000).empty()) Zqwin.Key("Escape");
    if (Zqwin.WaitWindow("VELMORA.*Ver\\.").empty())
        return ::testing::AssertionFailure() << "the main window did not come back\n" << Zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return ::testing::AssertionSuccess();
}

// The help file is named when the company opens: from the 2018 exercises on
// VLHELP01, before them VLHELP00. F1 on the main window opens it; without
// it F1 and the user guide say which file they looked for and where.
TEST_F(ZqwinHelp, F1OnTheMainWindowOpensTheHelpOfTheCompanysExerciseOrNamesTheFileMissing) {
    ASSERT_TRUE(MakeSampleCompany(root_ + "/C/KORVO/DATOS", "02 --exercise=2017"));
    std::remove((root_ + "/C/KORVO/VLHELP00.CHM").c_str());
    {
        TZqwinSession zqwin({"-uX", "-e01"}, Env());
        ASSERT_TRUE(MainWindowReady(zqwin));
        zqwin.Key("F1");
        EXPECT_NE(zqwin.WaitWindow("^Ayuda"), "") << zqwin.ErrorOutput();
        EXPECT_EQ(zqwin.ErrorOutput().find("zqwin: message box"), std::string::npos) << zqwin.ErrorOutput();
        // Left as a person leaves it: the help window, then the program (no duplicate now).
        zqwin.Key("Escape");
        ASSERT_NE(zqwin.WaitWindow("VELMORA.*Ver\\."), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        zqwin.Key("Escape");
        ASSERT_NE(zqwin.WaitWindow("Salir de"), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        zqwin.Key("Tab Return");
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    }
    TZqwinSession zqwin({"-uX", "-e02"}, Env());
    ASSERT_TRUE(MainWindowReady(zqwin));
    const std::string said = "zqwin: message box Ayuda: No se encuentra el fichero de ayuda {b}VLHELP00.CHM{n} del "
                             "programa en la carpeta C:\\KORVO\\ (" + root_ + "/C/KORVO/).";
    for (const char* keys : {"F1", "alt+y g"}) {
        SCOPED_TRACE(keys);
        const size_t from = zqwin.ErrorOutput().size();
        zqwin.Key(keys);
        for (int i = 0; i < 50 && zqwin.ErrorOutput().find(said, from) == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_NE(zqwin.ErrorOutput().find(said, from), std::string::npos) << zqwin.ErrorOutput().substr(from);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        zqwin.Key("Return");
        ASSERT_NE(zqwin.WaitWindow("VELMORA.*Ver\\."), "") << zqwin.ErrorOutput();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    EXPECT_EQ(zqwin.WaitWindow("^Ayuda", 500), "");
}

// A help file whose page claims 3 GiB (written from the published layout by
// tests/shell/damage_help.py, as a damaged copy would be): F1 on the field
// says the page cannot be read, in its window, and the program goes on
// without taking the memory the page claims.
TEST_F(ZqwinHelp, F1OnADamagedHelpFileSaysSoAndTheProgramGoesOn) {
    int st = -1;
    for (const char* name : {"VLHELP00.CHM", "VLHELP01.CHM"}) {
        const std::string out = RunCmd("/usr/bin/python3 '" + std::string(ZQ_TEST_DATA_DEFAULT) +
                                           "/../shell/damage_help.py' '" ZQ_TEST_HELP_FILE "' '" + root_ +
                                           "/C/KORVO/" + name + "' hugetopic /idh_23320.htm 2>&1",
                                       &st);
        ASSERT_EQ(st, 0) << out;
    }
    TZqwinSession zqwin({"-uX", "ZQ7MANTR", "VLEMP", "EdGlo"}, Env());
    ASSERT_NE(zqwin.WaitWindow("VLEMP01"), "") << zqwin.ErrorOutput();
    zqwin.Key("Right ctrl+F3");
    ASSERT_NE(zqwin.WaitWindow("Substituir"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    std::string help;
    for (int i = 0; i < 3 && help.empty(); ++i) {
        zqwin.Key("F1");
        help = zqwin.WaitWindow("^Ayuda", 5000);
    }
    ASSERT_NE(help, "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    zqwin.Key("ctrl+a ctrl+c");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string text = Clipboard();
    EXPECT_NE(text.find("No se puede leer la p\xC3\xA1gina idh_23320.htm"), std::string::npos) << text;
    std::ifstream status("/proc/" + std::to_string(zqwin.Pid()) + "/status");
    std::string line;
    long peak = 0;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) peak = std::atol(line.c_str() + 6);
    EXPECT_GT(peak, 0);
    EXPECT_LT(peak, 1024L * 1024) << "kilobytes at the most";
    EXPECT_TRUE(zqwin.Running()) << zqwin.ErrorOutput();
    zqwin.Key("Escape");
}

// A picture of a window's contents as a digest.
std::string WindowDigest(const std::string& Id) {
    int st = -1;
    return RunCmd("import -window " + Id + " rgb:- 2>/dev/null | md5sum", &st);
}

TEST_F(ZqwinHelp, AltAndTheWheelScrollTheHelpPageAndLeaveTheMenuClosed) {
    TZqwinSession zqwin({"-uX", "-e01"}, Env());
    ASSERT_NE(zqwin.WaitWindow("VELMORA.*Ver\\."), "") << zqwin.ErrorOutput();
    // The product's own icon string runs F8 ("Terminal") by itself first.
    for (int i = 0; i < 40 && zqwin.ErrorOutput().find("Terminal Usuario shown") == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (zqwin.ErrorOutput().find("Terminal Usuario shown") != std::string::npos) {
        zqwin.Key("Escape");
        for (int i = 0; i < 100 && zqwin.ErrorOutput().find("Terminal Usuario hidden") == std::string::npos; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_NE(zqwin.ErrorOutput().find("Terminal Usuario hidden"), std::string::npos) << zqwin.ErrorOutput();
    }
    if (!zqwin.WaitWindow("^Agenda de", 5000).empty()) {
        zqwin.Key("Escape");
        ASSERT_NE(zqwin.WaitWindow("VELMORA.*Ver\\."), "") << zqwin.ErrorOutput();
    }
    zqwin.Key("alt+y g");   // Ayudas, Guia del Usuario: the contents
    const std::string help = zqwin.WaitWindow("^Ayuda");
    ASSERT_NE(help, "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    int st = -1;
    std::istringstream geometry(RunCmd("xdotool getwindowgeometry --shell " + help + " 2>&1", &st));
    int x = 0, y = 0, w = 0, h = 0;
    for (std::string line; std::getline(geometry, line);) {
        if (line.rfind("X=", 0) == 0) x = std::atoi(line.c_str() + 2);
        if (line.rfind("Y=", 0) == 0) y = std::atoi(line.c_str() + 2);
        if (line.rfind("WIDTH=", 0) == 0) w = std::atoi(line.c_str() + 6);
        if (line.rfind("HEIGHT=", 0) == 0) h = std::atoi(line.c_str() + 7);
    }
    ASSERT_GT(w, 0);
    zqwin.MouseMove(x + w / 2, y + h / 2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const std::string before = WindowDigest(help);
    ASSERT_EQ(WindowDigest(help), before) << "the help window changes by itself";
    // Two notches down with Alt held, then Alt let go.
    RunCmd("xdotool keydown alt click 5 click 5 keyup alt 2>&1", &st);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const std::string scrolled = WindowDigest(help);
    EXPECT_NE(scrolled, before) << "the page did not move";
    // The Alt released did not put the main window's menu bar in charge: the
    // arrow goes to the help page (up again), not into a menu.
    zqwin.Key("alt+Up alt+Up");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(WindowDigest(help), before) << "Alt+Up did not bring the page back";
    zqwin.Key("Escape");
    EXPECT_TRUE(zqwin.Running()) << zqwin.ErrorOutput();
}

}  // namespace

namespace {

// The services window's automatic update search, stored when the window
// closes, read back by Python.
TEST_F(ZqwinHelp, TheServicesWindowStoresTheUpdateSearchSettings) {
    TZqwinSession zqwin({"-uX", "ZQ7SERV"}, Env());
    ASSERT_NE(zqwin.WaitWindow("Servicios y Herramientas"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    zqwin.Key("space Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_EQ(StoredUpdateSearch(),
              "b'Ver 1.0\\r\\n0007                '\n");
}

// Times left clicks at (X, Y); the pointer moves there once (xdotool waits
// long on a move to where the pointer already is).
void ClickTimes(TZqwinSession& Zqwin, int X, int Y, int Times) {
    Zqwin.MouseMove(X, Y);
    for (int i = 0; i < Times; ++i) {
        Zqwin.MouseDown(1);
        Zqwin.MouseUp(1);
    }
}

// The services window's days arrows on the screen, once it shows.
struct DaysArrows {
    int X = 0, Up = 0, Down = 0;
};
bool FindDaysArrows(TZqwinSession& Zqwin, DaysArrows& Arrows) {
    const std::string id = Zqwin.WaitWindow("Servicios y Herramientas");
    if (id.empty()) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    int x = 0, y = 0;
    if (!Zqwin.WindowPosition(id, x, y)) return false;
    // The arrows sit at (621, 376) of the window, 16 by 22 pixels.
    Arrows = {x + 621 + 8, y + 376 + 4, y + 376 + 18};
    return true;
}

// Up clicks on the upper arrow, then Down on the lower, and a moment for the
// window to take them.
void StepDays(TZqwinSession& Zqwin, const DaysArrows& Arrows, int Up, int Down) {
    if (Up) ClickTimes(Zqwin, Arrows.X, Arrows.Up, Up);
    if (Down) ClickTimes(Zqwin, Arrows.X, Arrows.Down, Down);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

// The days of the search stepped with the arrows beside them and typed, then
// the window closed: the file holds what the person left in the edit.
TEST_F(ZqwinHelp, TheServicesWindowsDaysArrowsAndTypingAreStored) {
    TZqwinSession zqwin({"-uX", "ZQ7SERV"}, Env());
    DaysArrows a;
    ASSERT_TRUE(FindDaysArrows(zqwin, a)) << zqwin.ErrorOutput();
    StepDays(zqwin, a, 3, 1);
    // The clicks left the person in the days: typed over, then one up again.
    zqwin.Key("End BackSpace BackSpace BackSpace");
    zqwin.Type("45");
    StepDays(zqwin, a, 1, 0);
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_EQ(StoredUpdateSearch(),
              "b'Ver 1.0\\r\\n1046                '\n");
}

// Clicks alone: 7 days up four times and down once, stored as the arrows left it.
TEST_F(ZqwinHelp, TheServicesWindowsDaysArrowsAloneAreStored) {
    TZqwinSession zqwin({"-uX", "ZQ7SERV"}, Env());
    DaysArrows a;
    ASSERT_TRUE(FindDaysArrows(zqwin, a)) << zqwin.ErrorOutput();
    StepDays(zqwin, a, 4, 1);
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_EQ(StoredUpdateSearch(),
              "b'Ver 1.0\\r\\n1010                '\n");
}

}  // namespace

namespace {

int WindowCount(const std::string& Title) {
    int st = -1;
    const std::string out = RunCmd("xdotool search --onlyvisible --name '" + Title + "' 2>/dev/null", &st);
    int n = 0;
    for (char c : out) n += c == '\n';
    return n;
}

// The data server's protocol is not spoken here: the connection window says
// the typed server cannot be reached, stays open and writes no settings.
TEST_F(ZqwinHelp, TheConnectionWindowSaysTheServerCannotBeReachedAndWritesNothing) {
    TZqwinSession zqwin({"-uX", "ZQ7CSAC0"}, Env());
    ASSERT_NE(zqwin.WaitWindow("Cliente/Servidor"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    zqwin.Type("servidor1");
    zqwin.Key("Return Return");
    bool told = false;
    for (int i = 0; i < 150 && !told; ++i) {
        told = WindowCount("Cliente/Servidor") == 2;
        if (!told) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(told) << "no message about the server\n" << zqwin.ErrorOutput();
    zqwin.Key("Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_TRUE(zqwin.Running());
    EXPECT_EQ(WindowCount("Cliente/Servidor"), 1);
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_EQ(zqwin.ErrorOutput().find("set up"), std::string::npos);
    int st = -1;
    EXPECT_EQ(RunCmd("find '" + root_ + "' -iname 'CLISER.DAT' -o -iname 'SRVTMP.TMP'", &st), "");
}

}  // namespace
