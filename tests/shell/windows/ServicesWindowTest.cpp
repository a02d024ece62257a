// The services window's automatic update search on Qt's offscreen platform:
// it can be set only in a program with an installer name, by a user with
// full rights on it, in an edition of a current exercise; otherwise its
// controls stand idle and say so, and the stored setting is kept.
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "core/ZQ7Fitxers.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/windows/StdCtrls.h"
#include "shell/ZQ7UPDAT.h"
#include "shell/windows/ZQ7SERVF.h"
#include "tests/shell/ShellFixture.h"

namespace {

class ServicesWindow : public ShellFixture {
protected:
    void SetUp() override {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        ShellFixture::SetUp();
        Application->Initialize();
    }
};

TEST_F(ServicesWindow, TheUpdateSearchIsSetOnlyWhereItMayBe) {
    struct Case {
        const char* what;
        const char* installer;
        bool supervisor;
        const char* program;
        const char* edition;  // the version text that names the edition
        bool settable;
    } cases[] = {
        {"installer and full rights", "INSTVL.EXE", true, "VELMORA", "18.E", true},
        {"no installer name", "", true, "VELMORA", "18.E", false},
        {"the exercise of 2012's edition", "INSTDR.EXE", true, "DRAVONE", "12.3Z", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TZQ7GLOB& g = *ZQ7GLOB;
        g.UpdaterFileName = c.installer;
        g.ProgramName = c.program;
        g.VersionText1 = c.edition;
        g.IsSupervisor = c.supervisor;
        g.DefineDefaultAccess();
        TZQ7UpdateSearch s;
        s.Enabled = true;
        s.Interval = 9;
        ASSERT_TRUE(SaveProgramUpdateSettings(s));
        {
            TZQ7SERVF w(nullptr);
            w.Show();
            Application->ProcessMessages();
            EXPECT_EQ(w.BuscarActAuto->Enabled(), c.settable);
            EXPECT_EQ(w.Dias->Enabled(), c.settable);
            EXPECT_EQ(w.BuscarActAutoInactiu->Visible(), !c.settable);
            EXPECT_TRUE(w.BuscarActAuto->Checked());
            // Space on the box changes it only where it may be set.
            if (w.BuscarActAuto->CanFocus()) w.BuscarActAuto->SetFocus();
            uint16_t key = VK_SPACE;
            w.BuscarActAuto->KeyDown(key, 0);
            key = VK_SPACE;
            w.BuscarActAuto->KeyUp(key, 0);
            EXPECT_EQ(w.BuscarActAuto->Checked(), !c.settable);
            w.SaveUpdateSettings();
            w.Close();
        }
        const TZQ7UpdateSearch after = LoadProgramUpdateSettings();
        EXPECT_EQ(after.Enabled, !c.settable);
        EXPECT_EQ(after.Interval, 9);
    }
}

}  // namespace
