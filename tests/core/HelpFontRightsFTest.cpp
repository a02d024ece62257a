#include "core/HelpFontRightsF.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "controls/ZQ7BOTO.h"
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

}  // namespace
