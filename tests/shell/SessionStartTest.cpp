// The session start's steps on the main window once the company is open, in
// their order: what shows, what is clicked and what is left out for a child
// program, "/CONTAB:", a window asked by number and the automatic button.
#include <string>

#include "ShellFixture.h"
#include "shell/ZQ7ACCLV.h"
#include "shell/ZQ7Macros.h"

namespace {

// Starts a session against a main window made of hooks and checks which steps are asked of it, and
// in what order. A table row supplies the globals and the answers the hooks give; the hooks that
// stand for actions append a word to one string, which is compared whole with the row's expected
// steps. A second test uses the plain fixture to load several access levels and checks that a
// window asked by number ends either in a menu click or in one message. The hooks are globals, so
// they are put back after use.
struct TSessionStartCase {
    const char* Name;
    const char* Company;
    bool Child;            // a host program started it
    bool Contab;           // "/CONTAB:"
    int Window;            // asked by number, 0 none
    bool Automatic;        // the globals name an automatic button
    // The number matters when the main window is hidden: in the "/CONTAB:" rows 1122 leads to the
    // keyboard hook, while 1134 leads to no button step at all.
    int Tag;               // its text number
    bool Enabled;
    bool Visible;          // the main window as the steps find it
    // One open child window still lets the automatic button be clicked; two prevent it.
    int Children;          // child windows open
    int HelpDocked;
    bool Compact;
    // Words parted by single blanks; a missing, extra or misplaced step makes the comparison fail.
    const char* Steps;     // what the main window was asked, in order
};

class SessionStartTest : public ShellFixture, public ::testing::WithParamInterface<TSessionStartCase> {
protected:
    void TearDown() override {
        // The hooks hold a pointer to this test object, and the base fixture does not reset them,
        // so they must go before the object does.
        SessionWindowHooks = TZQ7SessionWindowHooks();
        EnableKeyboardHookHandler = nullptr;
        ShellFixture::TearDown();
    }
    // The blank goes in front of all steps but the first: "name:Ana", then "icons", gives
    // "name:Ana icons".
    void Note(const std::string& Step) { steps_ += (steps_.empty() ? "" : " ") + Step; }
    std::string steps_;
};

TEST_P(SessionStartTest, TheMainWindowIsAskedInOrder) {
    const TSessionStartCase& c = GetParam();
    TZQ7GLOB& g = *ZQ7GLOB;
    g.UserName = "Ana";
    g.CompanyNumber = c.Company;
    // An empty host code means the program was started by itself; a code makes it a child, whose
    // window is moved off screen before it is shown.
    g.HostProgramCode = c.Child ? "VL" : "";
    // The flag is added with OR so that other switches stay as they are.
    if (c.Contab) g.SwitchFlags |= sfContab;
    g.HelpDocked = static_cast<uint8_t>(c.HelpDocked);
    // The default level's rights: a window asked by number needs its menu item's.
    g.DefineDefaultAccess();
    EnsureAccessLevelTable();
    LoadAccessLevel(LevelDefault);
    TZQ7SessionWindowHooks& w = SessionWindowHooks;
    w.ShowUserName = [this](const std::string& Name) { Note("name:" + Name); };
    w.LoadToolbarIcons = [this] { Note("icons"); };
    w.CompactLayout = [&c] { return c.Compact; };
    // Help is reported as not yet open, so a docked help has to be asked for: DockedHelp expects
    // help:19000, while the compact and child rows expect none.
    w.HelpWindowExists = [] { return false; };
    w.ShowHelp = [this](int Context) { Note("help:" + IntToStr(Context)); };
    w.MoveOffScreen = [this] { Note("offscreen"); };
    w.ShowMainWindow = [this] { Note("show"); };
    // The tag is noted and the click reported as done, so the row shows which menu item was
    // reached.
    w.ClickMenuItem = [this](int Tag) {
        Note("menu:" + IntToStr(Tag));
        return true;
    };
    w.MainWindowVisible = [&c] { return c.Visible; };
    w.ChildWindowCount = [&c] { return c.Children; };
    // Both outputs are filled whatever the result; the returned value says whether there is an
    // automatic button at all.
    w.AutomaticButton = [&c](int& Tag, bool& Enabled) {
        Tag = c.Tag;
        Enabled = c.Enabled;
        return c.Automatic;
    };
    w.ClickAutomaticButton = [this] { Note("click"); };
    // The argument is ignored: the table checks that the agenda is asked for and when, not how.
    w.ShowCompanyAgenda = [this](bool) { Note("agenda"); };
    // Expected in the NoCompany row alone, where a blank company ends the steps after the icons
    // even though window 10232 was asked for.
    w.RefreshSessionInfo = [this] { Note("refresh"); };
    EnableKeyboardHookHandler = [this] { Note("hook"); };
    // Called after the hooks are in place, since a step taken earlier would not be noted.
    StartSessionWindows(c.Window);
    EXPECT_EQ(steps_, c.Steps);
}

// Most rows change one or two settings of the first, so a failing row points to the condition that
// broke. In WindowByNumber, for instance, 10232 replaces both the automatic click and the agenda.
INSTANTIATE_TEST_SUITE_P(
    Table, SessionStartTest,
    ::testing::Values(
        TSessionStartCase{"AutomaticButton", "01", false, false, 0, true, 1134, true, true, 0, 0, false,
                          "name:Ana icons show click agenda"},
        TSessionStartCase{"DockedHelp", "01", false, false, 0, true, 1134, true, true, 0, 1, false,
                          "name:Ana icons help:19000 show click agenda"},
        TSessionStartCase{"DockedHelpCompact", "01", false, false, 0, true, 1134, true, true, 0, 1, true,
                          "name:Ana icons show click agenda"},
        TSessionStartCase{"ChildProgram", "01", true, false, 0, true, 1134, true, true, 0, 1, false,
                          "name:Ana icons offscreen show click agenda"},
        TSessionStartCase{"Contab", "01", false, true, 0, true, 1134, true, false, 0, 0, false,
                          "name:Ana icons offscreen agenda"},
        TSessionStartCase{"ContabHiddenMacroButton", "01", false, true, 0, true, 1122, true, false, 0, 0, false,
                          "name:Ana icons offscreen hook agenda"},
        TSessionStartCase{"WindowByNumber", "01", false, false, 10232, true, 1134, true, true, 0, 0, false,
                          "name:Ana icons show menu:10232"},
        TSessionStartCase{"TwoChildWindows", "01", false, false, 0, true, 1134, true, true, 2, 0, false,
                          "name:Ana icons show agenda"},
        TSessionStartCase{"OneChildWindow", "01", false, false, 0, true, 1134, true, true, 1, 0, false,
                          "name:Ana icons show click agenda"},
        TSessionStartCase{"DisabledButton", "01", false, false, 0, true, 1128, false, true, 0, 0, false,
                          "name:Ana icons show agenda"},
        TSessionStartCase{"NoAutomaticButton", "01", false, false, 0, false, 0, false, true, 0, 0, false,
                          "name:Ana icons show agenda"},
        TSessionStartCase{"NoCompany", "  ", false, false, 10232, true, 1134, true, true, 0, 0, false,
                          "name:Ana icons refresh"}),
    [](const ::testing::TestParamInfo<TSessionStartCase>& Info) { return std::string(Info.param.Name); });

// A window asked by number ("/VENTANA:N") that the user's level does not
// enable is not opened: the person is told, as the menu would show it disabled.
TEST_F(ShellFixture, AWindowAskedByNumberOpensOnlyWithItsRight) {
    TZQ7GLOB& g = *ZQ7GLOB;
    g.CompanyNumber = "01";
    g.DefineDefaultAccess();
    EnsureAccessLevelTable();
    // The same window is tried under different levels: 10306 is refused to the default user and
    // opened for the supervisor, and the read-only level opens 9609 but not 10232.
    const struct {
        const char* Name;
        const char* Level;
        bool Supervisor;
        int Window;
        bool Opens;
    } cases[] = {
        {"DefaultUserCorrespondence", LevelDefault, false, 10232, true},
        {"DefaultUserRestore", LevelDefault, false, 10306, false},
        {"DefaultUserUsers", LevelDefault, false, 9904, false},
        {"ReadOnlyCorrespondence", LevelReadOnly, false, 10232, false},
        {"ReadOnlyCompanies", LevelReadOnly, false, 9609, true},
        {"SupervisorRestore", LevelSupervisor, true, 10306, true},
        {"SupervisorLevels", LevelSupervisor, true, 9905, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The supervisor flag, the loaded level and the user's group are set together, so that a
        // case does not run with rights left by the one before.
        g.IsSupervisor = c.Supervisor;
        LoadAccessLevel(c.Level);
        g.UserGroup = c.Level;
        // The fixture keeps adding messages, so the list is emptied for the count below to belong
        // to this case.
        messages_.clear();
        int clicked = 0;
        // The previous case's hook refers to a local variable that has gone out of scope, so the
        // hooks are renewed before the next start.
        SessionWindowHooks = TZQ7SessionWindowHooks();
        SessionWindowHooks.ClickMenuItem = [&](int Tag) {
            clicked = Tag;
            return true;
        };
        StartSessionWindows(c.Window);
        // Zero stands for no click: the default user asking for 10306 must leave 0, the supervisor
        // 10306.
        EXPECT_EQ(clicked, c.Opens ? c.Window : 0);
        if (c.Opens) {
            EXPECT_TRUE(messages_.empty());
        } else {
            // The count is asserted first because the next line reads the first message.
            ASSERT_EQ(messages_.size(), 1u);
            EXPECT_EQ(messages_[0], "Su nivel de acceso no le permite la operaci\xF3n " + IntToStr(c.Window) + ".");
        }
    }
    SessionWindowHooks = TZQ7SessionWindowHooks();
}

}  // namespace
