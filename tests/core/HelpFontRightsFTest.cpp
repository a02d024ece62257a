#include "core/HelpFontRightsF.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "controls/ZQ7BOTO.h"
#include "controls/ZQ7Edit.h"
#include "controls/zq7dtpck.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "platform/rtl/ComponentStreams.h"
#include "core/HelpFontRights.h"
#include "tests/core/CoreWindowsFixture.h"

namespace {

class PrivateFontsTest : public corewin::CoreWindowsTest {
protected:
    void TearDown() override {
        RemovePrivateFontsFromQt();
        RemovePrivateFontsFrom(dir_.string());
        CoreWindowsTest::TearDown();
    }
};

// A real font under one of the program's names reaches Qt; a damaged one is
// skipped and the rest still load.
TEST_F(PrivateFontsTest, RegisteredFontsReachQtAndDamagedOnesAreSkipped) {
    const std::filesystem::path source = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    ASSERT_TRUE(std::filesystem::exists(source)) << "fonts-dejavu-core is required";
    std::filesystem::copy_file(source, dir_ / "tahoma.ttf");
    std::ofstream(dir_ / "ZQ7PR9.FON", std::ios::binary) << "not a font";
    AddPrivateFontsFrom(dir_.string());
    const std::vector<std::string> families = HandPrivateFontsToQt();
    EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());
    // Handing them over again adds nothing twice.
    EXPECT_TRUE(HandPrivateFontsToQt().empty());
}

TEST_F(PrivateFontsTest, ContextHelpGoesToTheViewerWithContextZeroAsOne) {
    int shown = -1;
    auto saved = HelpContextHook;
    HelpContextHook = [&](int c) { shown = c; };
    EXPECT_TRUE(ApplicationHelpContext(0));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(ApplicationHelpContext(77));
    EXPECT_EQ(shown, 77);
    HelpContextHook = nullptr;
    EXPECT_FALSE(ApplicationHelpContext(5));
    HelpContextHook = saved;
}

// A window stream naming the framework's own classes loads once the core's
// windows are started, and the edit field's keys reach their controls.
TEST_F(PrivateFontsTest, StartedWindowsReadStreamsOfTheFrameworksClasses) {
    const TZQ7EditServices savedEdit = ZQ7EditServices;
    const std::string text =
        "object Ventana: TForm\n"
        "  object Fecha: TZQ7DatePicker\n"
        "    Left = 12\n"
        "    Top = 44\n"
        "    MostraCondicions = False\n"
        "  end\n"
        "  object Codigo: TZQ7Edit\n"
        "  end\n"
        "  object Aliases: TLlistaAliases\n"
        "  end\n"
        "  object AvalCondicions: TAval3\n"
        "    Formula = 'FECHA > 0'\n"
        "  end\n"
        "end\n";
    const std::string bytes = ObjectTextToBinary(text);
    auto read = [&](TForm& into) {
        TStringStream in(bytes);
        in.SetPosition(0);
        TReader r(in);
        r.ReadRootComponent(&into);
    };
    for (const char* name : {"TZQ7DatePicker", "TLlistaAliases", "TAval3", "TAliasDef"})
        UnRegisterClass(GetClass(name));
    {
        TForm before(nullptr);
        EXPECT_THROW(read(before), Exception) << "nothing registered the classes yet";
    }
    InstallCoreWindows();
    TForm window(nullptr);
    read(window);
    auto* picker = dynamic_cast<TZQ7DatePicker*>(window.FindComponent("Fecha"));
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->Left(), 12);
    EXPECT_FALSE(picker->MostraCondicions);
    EXPECT_NE(dynamic_cast<TZQ7Edit*>(window.FindComponent("Codigo")), nullptr);
    EXPECT_NE(dynamic_cast<TLlistaAliases*>(window.FindComponent("Aliases")), nullptr);
    auto* eval = dynamic_cast<TAval3*>(window.FindComponent("AvalCondicions"));
    ASSERT_NE(eval, nullptr);
    EXPECT_EQ(eval->GetFormula(), "FECHA > 0");
    EXPECT_TRUE(ZQ7EditServices.ShowDateCalendarPopup);
    EXPECT_TRUE(ZQ7EditServices.RunCalculator);
    EXPECT_TRUE(ZQ7EditServices.ShowOnScreenKeyboard);
    ZQ7EditServices = savedEdit;
}

}  // namespace
