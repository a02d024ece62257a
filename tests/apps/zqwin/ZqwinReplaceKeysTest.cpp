// A person at zqwin's maintenance window over the older payroll tables that
// mkvldata wrote: on the global-edit page Ctrl+F3 replaces a column's value by
// a formula over a condition, or a money field by a percentage; python3-dbf
// reads what the tables hold afterwards. A record another process holds is
// named and left as it was. The global edit's configuration takes a condition
// with a field chosen by F3, and F4 on the page prints the grid.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/RunCommand.h"
#include "tests/SampleCompany.h"
#include "tests/ZqwinSession.h"
#include "tests/OtherProgramLock.h"

namespace {

// Visible windows whose title matches Title (the test's own X server holds
// only zqwin's).
int WindowCount(const std::string& Title) {
    int st = -1;
    const std::string out = RunCmd("xdotool search --onlyvisible --name '" + Title + "' 2>/dev/null", &st);
    std::istringstream in(out);
    int n = 0;
    for (std::string l; std::getline(in, l);)
        if (!l.empty()) ++n;
    return n;
}

// The titles of the visible windows, for a failure's message.
std::string WindowTitles() {
    int st = -1;
    return RunCmd("for w in $(xdotool search --onlyvisible --name . 2>/dev/null); do xdotool getwindowname $w; done", &st);
}

bool WaitWindowCount(const std::string& Title, int Count, int TimeoutMs = 15000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (WindowCount(Title) == Count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class ZqwinReplace : public ::testing::Test {
protected:
    void SetUp() override {
        int st = -1;
        RunCmd("/usr/bin/python3 -c 'import dbf' 2>&1", &st);
        ASSERT_EQ(st, 0) << "python3-dbf is missing (scripts/setup.sh installs it)";
        char tmpl[] = "/tmp/zqwinreplXXXXXX";
        root_ = mkdtemp(tmpl);
        folder_ = root_ + "/C/KORVO/DATOS";
        ASSERT_TRUE(MakeSampleCompany(folder_, ""));
    }
    void TearDown() override {
        if (!root_.empty()) (void)std::system(("rm -rf '" + root_ + "'").c_str());
    }
    // Field values of every record in file order, "|" between records; a
    // deleted record's value has a "*" before it.
    std::string Column(const std::string& Table, const std::string& Field, const std::string& Format = "%s") {
        int st = -1;
        const std::string out =
            RunCmd("/usr/bin/python3 -c \"import dbf,sys; t=dbf.Table(sys.argv[1]); t.open(); "
                   "print('|'.join(('*' if dbf.is_deleted(r) else '') + ('" + Format + "' % (r[sys.argv[2].lower()],)).strip() for r in t))\" " +
                       folder_ + "/" + Table + "01.DBF " + Field + " 2>&1",
                   &st);
        EXPECT_EQ(st, 0) << out;
        return Trim(out);
    }
    static std::string Trim(std::string s) {
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        return s;
    }
    // Opens the global-edit page over Table, moves Right times to the right,
    // asks for the replacement with Ctrl+F3 and types the substitution and
    // the condition; OK and the confirmation follow.
    void Replace(TZqwinSession& Zqwin, const std::string& Table, int Right, const std::string& Substitution,
                 const std::string& Condition) {
        ASSERT_NE(Zqwin.WaitWindow(Table + "01"), "") << Zqwin.ErrorOutput();
        for (int i = 0; i < Right; ++i) Zqwin.Key("Right");
        Zqwin.Key("ctrl+F3");
        ASSERT_NE(Zqwin.WaitWindow("Substituir"), "") << Zqwin.ErrorOutput();
        // The modal window takes the keys once it has settled as the active one.
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        Zqwin.Type(Substitution);
        Zqwin.Key("Return");
        if (!Condition.empty()) Zqwin.Type(Condition);
        Zqwin.Key("Return");  // to OK
        Zqwin.Key("Return");  // OK
        ASSERT_TRUE(WaitWindowCount("Substituir", 2)) << "no confirmation: " << WindowTitles();
        Zqwin.Key("Return");
    }
    std::vector<std::string> Env() const { return {"ZQ_DRIVES=" + root_}; }
    std::string root_, folder_;
};

TEST_F(ZqwinReplace, CrosscheckAFormulaOverAConditionChangesOnlyTheRecordsThatMeetIt) {
    ASSERT_EQ(Column("VLEMP", "E_NUMERO", "%d"), "3|2|1|0");
    TZqwinSession zqwin({"ZQ7MANTR", "VLEMP", "EdGlo"}, Env());
    ASSERT_TRUE(zqwin.Started());
    Replace(zqwin, "VLEMP", 1, "TRIM(E_NOMBRE)+' SL'", "E_NUMERO>=2");
    ASSERT_TRUE(WaitWindowCount("Substituir", 0));
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_EQ(Column("VLEMP", "E_NOMBRE"), "EMPLEADOR 3 SL|EMPLEADOR 2 SL|EMPLEADOR 1|EMPLEADOR 0");
}

TEST_F(ZqwinReplace, CrosscheckTenPerCentMoreOnAMoneyField) {
    const std::string before = Column("VLBAS", "B_MAXIMA", "%.2f");
    TZqwinSession zqwin({"ZQ7MANTR", "VLBAS", "EdGlo"}, Env());
    ASSERT_TRUE(zqwin.Started());
    Replace(zqwin, "VLBAS", 1, "+10%", "");
    ASSERT_TRUE(WaitWindowCount("Substituir", 0));
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    // Each value times 1.1, rounded to the field's two decimals; a deleted
    // record is no record of the table and stays as it was.
    int st = -1;
    const std::string expected = Trim(RunCmd(
        "/usr/bin/python3 -c \"import sys; from decimal import Decimal, ROUND_HALF_UP; "
        "print('|'.join(v if v.startswith('*') else str((Decimal(v)*Decimal('1.1')).quantize(Decimal('0.01'), "
        "ROUND_HALF_UP)) for v in sys.argv[1].split('|')))\" '" + before + "'",
        &st));
    ASSERT_EQ(st, 0) << expected;
    EXPECT_NE(before, expected);
    EXPECT_EQ(Column("VLBAS", "B_MAXIMA", "%.2f"), expected);
}

TEST_F(ZqwinReplace, CrosscheckARecordAnotherProcessHoldsIsNamedAndNotChanged) {
    OtherProgramLock held(folder_ + "/VLEMP01.DBF", 2);
    ASSERT_TRUE(held.Held());
    TZqwinSession zqwin({"ZQ7MANTR", "VLEMP", "EdGlo"}, Env());
    ASSERT_TRUE(zqwin.Started());
    Replace(zqwin, "VLEMP", 1, "'NUEVO'", "");
    // The message that names the record comes before the window closes.
    ASSERT_TRUE(WaitWindowCount("registros no modificados", 1)) << "no message about the record left unchanged";
    zqwin.Key("Return");
    ASSERT_TRUE(WaitWindowCount("Substituir", 0));
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_EQ(Column("VLEMP", "E_NOMBRE"), "NUEVO|EMPLEADOR 2|NUEVO|NUEVO");
}

// A click into the condition, F3 and Enter choose the first offered field,
// the rest is typed; Enter checks it and takes OK, which writes the layout
// (the user's .CNG file) holding the condition as typed.
TEST_F(ZqwinReplace, GlobalEditConditionWithAChosenFieldIsSavedInTheLayout) {
    TZqwinSession zqwin({"ZQ7EGC", "VLEMP"}, Env());
    ASSERT_TRUE(zqwin.Started());
    const std::string window = zqwin.WaitWindow("Fichero de");
    ASSERT_NE(window, "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    int st = -1;
    RunCmd("xdotool mousemove --window " + window + " 300 383 click 1 2>&1", &st);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    zqwin.Key("F3");
    // The chooser is modal over the window: its first line is the first field.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    zqwin.Key("Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    zqwin.Type(">=2");
    zqwin.Key("Return Return");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    const std::string layout = RunCmd("cat " + folder_ + "/VLEMPX.CNG 2>&1", &st);
    ASSERT_EQ(st, 0) << layout;
    EXPECT_NE(layout.find("E_NUMERO>=2"), std::string::npos) << layout;
}

// F4 on the global-edit page opens the grid's listing over the window.
TEST_F(ZqwinReplace, F4OnTheGlobalEditPagePrintsTheGrid) {
    TZqwinSession zqwin({"ZQ7MANTR", "VLEMP", "EdGlo"}, Env());
    ASSERT_TRUE(zqwin.Started());
    ASSERT_NE(zqwin.WaitWindow("VLEMP01"), "") << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    zqwin.Key("F4");
    ASSERT_TRUE(WaitWindowCount("VLEMP01", 2)) << WindowTitles() << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    zqwin.Key("Escape");
    ASSERT_TRUE(WaitWindowCount("VLEMP01", 1)) << WindowTitles();
    ASSERT_NE(zqwin.WaitWindow("VLEMP01"), "");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
}

}  // namespace
