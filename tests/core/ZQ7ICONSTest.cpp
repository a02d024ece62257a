/*
 * Checks how an icon string becomes a toolbar. The string is read as two-digit numbers: first the
 * button to press, then the table entries of eight buttons, which stand on a form as SpeedButton5
 * to SpeedButton12. The tests follow it from the program's default through decoding to its effect
 * on buttons and menu items, and last to the user's record it is read from. They share the global
 * toolbar table, which the fixture refills before each of its tests; rights and entries are
 * changed before LoadToolbarIcons is called.
 */
#include "core/windows/ZQ7ICONS.h"

#include <gtest/gtest.h>

#include "controls/windows/ZQ7BOTO.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/ZQ7GlobalServices.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/windows/Menus.h"
#include "tests/core/CoreWindowsFixture.h"

namespace {

class ToolbarTest : public corewin::CoreWindowsTest {
protected:
    // Entry n gets operation 10000 + n and text 2000 + n, so a button's Tag tells which entry it
    // was given: 2007 means entry 7. Entry 7 is the exception with operation -1, which needs no
    // rights.
    void SetUp() override {
        CoreWindowsTest::SetUp();
        // Every entry has a text and an operation, except entry 30 (empty).
        for (int n = 1; n <= 45; ++n)
            ZQ7GLOB->ToolbarTable[static_cast<size_t>(n)] = {n == 7 ? -1 : 10000 + n, 0, 0, 0, n == 30 ? 0 : 2000 + n, 0, 0};
    }
};

struct DefaultCase {
    const char* program;
    const char* edition;
    const char* icons;
};
class DefaultIcons : public ToolbarTest, public ::testing::WithParamInterface<DefaultCase> {};
TEST_P(DefaultIcons, ByProgramAndEdition) {
    ZQ7GLOB->ProgramName = GetParam().program;
    ZQ7GLOB->EditionLetter = GetParam().edition;
    EXPECT_EQ(DefaultToolbarIconString(), GetParam().icons);
}
INSTANTIATE_TEST_SUITE_P(Programs, DefaultIcons,
                         ::testing::Values(DefaultCase{"MUNDAR", "A", "050103040507121344"},
                                           DefaultCase{"MUNDAR", "E", "050103050708131444"},
                                           DefaultCase{"MUNDAR", "Z", ""},
                                           DefaultCase{"VELMORA", " ", "040102030410050612"},
                                           DefaultCase{"KIRVOS", " ", "000102030405060744"},
                                           DefaultCase{"", " ", "020102030406070844"}));

struct DecodeCase {
    const char* name;
    const char* icons;
    int pressed;
    // Index 0 belongs to no button and stays 0, so that entries[n] is the entry of button n.
    std::array<int, 9> entries;
};
class DecodeIcons : public ToolbarTest, public ::testing::WithParamInterface<DecodeCase> {};
// The migration's default string is "020102030406070844".
TEST_P(DecodeIcons, OutOfRangeOrEmptyEntriesComeFromTheDefault) {
    // In "031112991415161718" button 3 asks for entry 99, above the last entry 45, and gets 3, the
    // default's number at that place. In "001112" buttons 1 and 2 keep 11 and 12, while buttons 3
    // to 8 take 3, 4, 6, 7, 8 and 44 from the default. A bad number is replaced alone; the good
    // ones around it stay.
    TZQ7ToolbarChoice c = DecodeToolbarIcons(GetParam().icons);
    EXPECT_EQ(c.Pressed, GetParam().pressed);
    EXPECT_EQ(c.Entries, GetParam().entries);
}
INSTANTIATE_TEST_SUITE_P(
    Strings, DecodeIcons,
    ::testing::Values(DecodeCase{"AsGiven", "031112131415161718", 3, {0, 11, 12, 13, 14, 15, 16, 17, 18}},
                      DecodeCase{"NinetyNineForButtonThree", "031112991415161718", 3, {0, 11, 12, 3, 14, 15, 16, 17, 18}},
                      DecodeCase{"EmptyEntryThirty", "013011121314151617", 1, {0, 1, 11, 12, 13, 14, 15, 16, 17}},
                      DecodeCase{"ShortString", "001112", 0, {0, 11, 12, 3, 4, 6, 7, 8, 44}}),
    [](const ::testing::TestParamInfo<DecodeCase>& i) { return std::string(i.param.name); });

TEST(ButtonSetNames, TwoDigitsOfNPlusHundred) {
    EXPECT_EQ(ButtonSetName(5), "BOTO05");
    EXPECT_EQ(ButtonSetName(45), "BOTO45");
}

TEST_F(ToolbarTest, RightsEnableButtonsAndChooseThePressedOne) {
    TForm form(Application);
    std::vector<TZQ7BotoBase*> buttons;
    // SpeedButton5 is the string's first button, so buttons[0] takes the digits right after the
    // pressed number.
    for (int i = 5; i <= 12; ++i) {
        auto* b = new TZQ7BotoF4(&form);
        b->SetName("SpeedButton" + std::to_string(i));
        buttons.push_back(b);
    }
    // No rights on any operation: only entry 7 (always enabled) stays usable.
    for (auto& e : ZQ7GLOB->AccessTable) e = {};
    // Button 2 is to be pressed and gets entry 1, whose operation 10001 has no rights; button 1
    // gets entry 7.
    LoadToolbarIcons("020701020304050607", &form, true);
    EXPECT_TRUE(buttons[0]->Enabled());     // entry 7
    EXPECT_FALSE(buttons[1]->Enabled());    // entry 1
    EXPECT_EQ(buttons[0]->Tag, 2007);
    EXPECT_EQ(PressedToolbarButton, nullptr);   // button 2's operation is not allowed
    LoadToolbarIcons("010701020304050607", &form, true);
    EXPECT_EQ(PressedToolbarButton, buttons[0]);
    ZQ7GLOB->ProgramCode = "HQ";
    // Cleared by hand, so that a load that still filled the buttons under program code HQ would
    // show as 2007 again.
    buttons[0]->Tag = 0;
    LoadToolbarIcons("010701020304050607", &form, true);
    EXPECT_EQ(buttons[0]->Tag, 0);
}


// The chosen buttons' operations give their menu items the keys F5..F12 (and
// Ctrl with the second operation) when the user may run them; the old F-key
// shortcuts go first, other keys stay.
TEST_F(ToolbarTest, MenuItemsOfAllowedOperationsTakeTheFunctionKeys) {
    TForm form(Application);
    for (int i = 5; i <= 12; ++i) (new TZQ7BotoF4(&form))->SetName("SpeedButton" + std::to_string(i));
    ZQ7GLOB->ToolbarTable[1].CtrlOperation = 10003;
    for (auto& e : ZQ7GLOB->AccessTable) e = {};
    // AccessTable is indexed by the operation number less 10000. Operation 10004 is left without
    // rights, so its item must lose F7 and get nothing in return.
    for (int op : {10001, 10002, 10003}) ZQ7GLOB->AccessTable[static_cast<size_t>(op - 10000)] = {3, 0, 0, 3, 3};
    const auto item = [&form](int tag, TShortCut key) {
        auto* m = new TMenuItem(&form);
        m->Tag = tag;
        m->ShortCut = key;
        return m;
    };
    // The first item starts on F9 to show that an old key gives way to the new one, here F5.
    TMenuItem* first = item(10001, VK_F9);
    TMenuItem* second = item(10002, 0);
    TMenuItem* ctrl = item(10003, 0);
    TMenuItem* forbidden = item(10004, VK_F7);
    TMenuItem* shifted = item(9999, scShift | VK_F5);
    TMenuItem* stale = item(9998, scCtrl | VK_F6);
    TMenuItem* other = item(9997, scCtrl | 'P');
    // No button is pressed (00). Buttons 1, 2 and 3 get entries 1, 2 and 4, which stand for F5, F6
    // and F7.
    LoadToolbarIcons("000102040506070809", &form, false);
    const struct {
        TMenuItem* item;
        TShortCut key;
    } expected[] = {{first, VK_F5}, {second, VK_F6},           {ctrl, scCtrl | VK_F5}, {forbidden, 0},
                    {shifted, scShift | VK_F5}, {stale, 0}, {other, scCtrl | 'P'}};
    for (const auto& e : expected) EXPECT_EQ(e.item->ShortCut, e.key) << e.item->Tag;
}


// Each button shows its entry's picture "BOTO" + two digits; the main window
// does not load an unchanged picture again; another window shows its pressed
// button down and the others up.
TEST_F(ToolbarTest, ButtonsShowTheirEntrysPictureAndThePressedOneDown) {
    TForm main(Application), other(Application);
    std::vector<TZQ7BotoBase*> mainButtons, otherButtons;
    for (int i = 5; i <= 12; ++i) {
        for (auto [form, list] : {std::pair{&main, &mainButtons}, std::pair{&other, &otherButtons}}) {
            auto* b = new TZQ7BotoF4(form);
            b->SetName("SpeedButton" + std::to_string(i));
            list->push_back(b);
        }
    }
    ZQ7GLOB->ToolbarTable[12].TextBase = 700;
    ZQ7GLOB->ToolbarTable[12].AltTextBase = 800;
    const auto picture = [](int n) {
        TBitmap b;
        LoadResourceBitmap(b, ButtonSetName(n));
        return b.Image();
    };
    // Entries no other test of this run gives the main window's buttons.
    const std::string icons = "031220191817161514";
    LoadToolbarIcons(icons, &main, true);
    LoadToolbarIcons(icons, &other, false);
    const int entries[] = {12, 20, 19, 18, 17, 16, 15, 14};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(mainButtons[i]->OwnGlyph.Image(), picture(entries[i])) << i;
        EXPECT_EQ(otherButtons[i]->OwnGlyph.Image(), picture(entries[i])) << i;
        // The string's first number, 3, counts from 1, so the button at index 2 is down.
        EXPECT_EQ(otherButtons[i]->Down(), i == 2) << i;
        EXPECT_FALSE(mainButtons[i]->Down());
    }
    EXPECT_EQ(mainButtons[0]->TextBase, 700);
    EXPECT_EQ(mainButtons[0]->AltTextBase, 800);
    // The same string again: the main window's pictures are not loaded again.
    mainButtons[0]->OwnGlyph = TBitmap();
    // The glyphs are emptied so that a new load can be seen: the main window's stays empty, the
    // other window's is filled again.
    otherButtons[0]->OwnGlyph = TBitmap();
    LoadToolbarIcons(icons, &main, true);
    LoadToolbarIcons("011220191817161514", &other, false);
    EXPECT_TRUE(mainButtons[0]->OwnGlyph.Empty());
    EXPECT_EQ(otherButtons[0]->OwnGlyph.Image(), picture(12));
    EXPECT_TRUE(otherButtons[0]->Down());
    EXPECT_FALSE(otherButtons[2]->Down());
}


// The user's icon string comes from the users table's record of the user:
// U_ICONOS, or U_ICONOS_M for VASTILON; without a reader it raises.
TEST_F(ToolbarTest, ReloadReadsTheUsersIconField) {
    TForm main(Application);
    Application->MainForm = &main;
    auto* first = new TZQ7BotoF4(&main);
    first->SetName("SpeedButton5");
    // The hook is global and the one set below refers to the local asked, so the saved one must be
    // back before the test ends.
    const auto saved = GlobalServiceHooks.UserRecordField;
    std::vector<std::string> asked;
    GlobalServiceHooks.UserRecordField = [&asked](char letter, const std::string& field, std::string& value) {
        asked.push_back(std::string(1, letter) + field);
        // The two fields answer with different entries for button 1, 13 and 11, so its Tag (2013
        // or 2011) shows which answer was used.
        value = field == "U_ICONOS_M" ? "011301020304050607" : "011101020304050607";
        return true;
    };
    ZQ7GLOB->UserLetter = 'X';
    const struct {
        const char* program;
        const char* field;
        int tag;
    } cases[] = {{"VELMORA", "XU_ICONOS", 2011}, {"VASTILON", "XU_ICONOS_M", 2013}};
    for (const auto& c : cases) {
        asked.clear();
        ZQ7GLOB->ProgramName = c.program;
        ReloadToolbarIcons();
        EXPECT_EQ(asked, std::vector<std::string>{c.field});
        EXPECT_EQ(first->Tag, c.tag);
    }
    GlobalServiceHooks.UserRecordField = nullptr;
    EXPECT_THROW(ReloadToolbarIcons(), Exception);
    GlobalServiceHooks.UserRecordField = saved;
    // The form is local, so the global pointer to it is cleared before it is destroyed.
    Application->MainForm = nullptr;
}

}  // namespace
