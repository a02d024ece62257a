/*
 * Checks how the application lays out its windows on a monitor: the parked main window, dialogs,
 * child windows, the controls inside a window, and the glyphs and icons taken from tool-bar and
 * menu tables. Tests describe a pretend monitor through MonitorHook and switches through
 * SetProgramArguments, run PlaceParkedMainWindow, then read the layout functions or the bounds of
 * real forms. Much of the data passes through globals such as ZQ7GLOB, MainWindowPlacement and
 * Application->MainForm, so each must be set before the call that reads it and put back
 * afterwards.
 */
#include "core/windows/ZQ7VGLOBF.h"
#include "platform/ui/windows/Menus.h"

#include <gtest/gtest.h>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7PagCt.h"
#include "controls/windows/ZQ7SGRID.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "core/windows/ZQ7TRAR.h"
#include "core/windows/zq7IdiomF.h"
#include "tests/core/CoreWindowsFixture.h"

namespace {

// Keeps one test's monitor, switches and visual style from reaching the next. The style flag is
// saved and restored rather than reset, because the expected pixel sizes differ by 2 with styles
// on and the fixture forces them off.
class PlacementTest : public corewin::CoreWindowsTest {
protected:
    void SetUp() override {
        CoreWindowsTest::SetUp();
        savedStyles_ = VisualStylesActive;
        VisualStylesActive = false;
        // The placement is a global that PlaceParkedMainWindow writes, so it starts empty here and
        // is emptied again in TearDown.
        MainWindowPlacement = {};
    }
    void TearDown() override {
        MonitorHook = nullptr;
        MainWindowPlacement = {};
        VisualStylesActive = savedStyles_;
        // Leaves an argument list holding just the program name, so switches such as /LEFT or
        // /COLOR16 given through args() do not outlive the test.
        char arg0[] = "test_core";
        char* argv[] = {arg0};
        SetProgramArguments(1, argv);
        CoreWindowsTest::TearDown();
    }
    // Describes a monitor at 0,0 whose work area has the full width. A negative workH means the
    // work area is as tall as the monitor; 768 with a workH of 728 leaves a strip of 40 pixels at
    // the bottom.
    void monitor(int w, int h, int workH = -1) {
        TZQ7Monitor m{0, 0, w, h, 0, 0, w, workH < 0 ? h : workH};
        // The monitor is captured by value because the hook is called after this method has
        // returned.
        MonitorHook = [m] { return m; };
    }
    // Puts the program name in front, so the given switches start at index 1. The strings and the
    // pointers to them are members, which keeps them alive for the whole test.
    void args(std::vector<std::string> a) {
        args_ = a;
        args_.insert(args_.begin(), "test_core");
        // Pointers are collected after the insertion is finished, since growing args_ can move its
        // strings and leave earlier pointers dangling.
        ptrs_.clear();
        for (auto& s : args_) ptrs_.push_back(s.data());
        SetProgramArguments(static_cast<int>(ptrs_.size()), ptrs_.data());
    }
    std::vector<std::string> args_;
    std::vector<char*> ptrs_;
    bool savedStyles_ = false;
};

TEST_F(PlacementTest, WideMonitorHasSidePanelAndMargins) {
    monitor(1280, 1024);
    ZQ7GLOB->HostProgramCode = "VL";
    // The layout functions are read after this call, with the monitor and the host program code
    // already set.
    PlaceParkedMainWindow();
    EXPECT_FALSE(IsCompactLayout());
    EXPECT_EQ(SidePanelWidth(), 191);
    EXPECT_EQ(ChildTopMargin(), 16);
    EXPECT_EQ(ChildBottomMargin(), 12);
    EXPECT_EQ(ToolbarHeight(), 48);
}

// With the same monitor and host code as the wide layout, the program code alone takes away the
// side panel and the top margin, so a standard child gets all 1280 pixels.
TEST_F(PlacementTest, ProductsHQAndHJHaveThePlainLayout) {
    monitor(1280, 1024);
    ZQ7GLOB->HostProgramCode = "VL";
    for (const char* code : {"HQ", "HJ"}) {
        ZQ7GLOB->ProgramCode = code;
        // Placement runs again for each code, so that the values read belong to that code and not
        // to the one before.
        PlaceParkedMainWindow();
        EXPECT_EQ(SidePanelWidth(), 0) << code;
        EXPECT_EQ(ChildTopMargin(), 0) << code;
        EXPECT_EQ(StandardChildWidth(), 1280) << code;
    }
}

// Covers windows wider than the monitor: for a width of 5000 on 1280 pixels, a plain subtraction
// would give a negative left edge.
TEST_F(PlacementTest, StandardChildLeftIsNeverNegative) {
    monitor(1280, 1024);
    ZQ7GLOB->HostProgramCode = "VL";
    PlaceParkedMainWindow();
    for (int w : {0, 500, 1020, 2000, 5000}) EXPECT_GE(StandardChildLeft(w), 0) << w;
}

TEST_F(PlacementTest, ParkedMainWindowFollowsTheSwitchesAndDialogsLandOnTheScreen) {
    monitor(1024, 768);
    ZQ7GLOB->HostProgramCode = "VL";
    args({"/LEFT:100", "/TOP:50", "/CLIENTWIDTH:1000", "/CLIENTHEIGHT:700"});
    PlaceParkedMainWindow();
    EXPECT_EQ(MainWindowPlacement.Left, 100);
    // Parking lifts the window 10000 pixels above the requested top: 50 - 10000 = -9950. The left
    // edge stays at the requested 100.
    EXPECT_EQ(MainWindowPlacement.Top, -9950);
    TTZQ7TRAR d(Application);
    d.FormCreate();
    // The main window is far above the screen at this point, so the dialog must not simply take
    // over its top; the checks below demand a place between 0 and 768.
    d.ArrangeDialog();
    EXPECT_GE(d.Top(), 0);
    EXPECT_LE(d.Top() + d.Height(), 768);
    EXPECT_GE(d.Left(), 0);
}

// Full size of a monitor in pixels; the test derives the work area from it by taking 40 off the
// height.
struct ScreenCase {
    int width, height;
};
class DialogOnScreen : public PlacementTest, public ::testing::WithParamInterface<ScreenCase> {};

// Without switches the parked main window covers the work area: a dialog's
// right and bottom edges meet the standard child area, inside the screen.
TEST_P(DialogOnScreen, StandardPlacementKeepsTheDialogOnTheMonitor) {
    // On a 1024 x 768 screen the work area ends at 728, as if a task bar took the bottom 40
    // pixels.
    monitor(GetParam().width, GetParam().height, GetParam().height - 40);
    ZQ7GLOB->HostProgramCode = "VL";
    TTZQ7TRAR d(Application);
    d.FormCreate();
    ZQ7GLOB->CurrentOperation = 0;
    // No position switches are given here, so the placement comes from the monitor alone. It has
    // to precede ArrangeDialog, which places the dialog by it.
    PlaceParkedMainWindow();
    d.ArrangeDialog();
    EXPECT_GE(d.Left(), 0);
    EXPECT_GE(d.Top(), 0);
    EXPECT_LE(d.Left() + d.Width(), GetParam().width);
    // The limit is the monitor and not the work area: on 768 pixels a bottom edge between 728 and
    // 768 still passes.
    EXPECT_LE(d.Top() + d.Height(), GetParam().height);
}
INSTANTIATE_TEST_SUITE_P(Screens, DialogOnScreen,
                         ::testing::Values(ScreenCase{1024, 768}, ScreenCase{1280, 1024}, ScreenCase{1920, 1080},
                                           ScreenCase{1366, 768}));

// One terminal: its type, the monitor width, whether the session is remote, and what a design
// width of 320 must become.
struct ScaleCase {
    const char* type;
    int screen;
    bool remote;
    int expected;
};
class TerminalScale : public PlacementTest, public ::testing::WithParamInterface<ScaleCase> {};

// Type B scales with the screen, so 320 becomes 480 on a 480 screen and 640 on a remote 640 one,
// while a local 640 screen gives 364. The empty type and type S keep 320 whatever the screen.
TEST_P(TerminalScale, SmallTerminalsScaleFrom320) {
    monitor(GetParam().screen, 600);
    ZQ7GLOB->TerminalType = GetParam().type;
    RemoteSession = GetParam().remote;
    EXPECT_EQ(ScaleTerminalX(320), GetParam().expected);
    // RemoteSession is a global the fixture does not restore. The check above is an EXPECT, so
    // this line also runs after a mismatch.
    RemoteSession = false;
}
INSTANTIATE_TEST_SUITE_P(Types, TerminalScale,
                         ::testing::Values(ScaleCase{"B", 480, false, 480}, ScaleCase{"B", 640, false, 364},
                                           ScaleCase{"B", 640, true, 640}, ScaleCase{"", 640, false, 320},
                                           ScaleCase{"S", 640, false, 320}));

// Each channel loses the amount, but green ends two higher: 255 - 40 = 215 for red and blue, 217
// for green. The lowest byte is red. Black stays 0, which shows that channels stop at zero instead
// of wrapping round.
TEST(Colours, DarkenKeepsGreenTwoBrighter) {
    EXPECT_EQ(DarkenColour(0xFFFFFF, 40), (215u) | (217u << 8) | (215u << 16));
    EXPECT_EQ(DarkenColour(0x000000, 10), 0u);
}

struct AccelCase {
    char key;
    const char* text;
    bool expected;
};
class Accelerators : public ::testing::TestWithParam<AccelCase> {};
// Case does not matter: 'a' matches "&Aceptar" and 'C' matches "A&ceptar". A text without an
// ampersand has no accelerator, and an ampersand at the very end has no letter after it, so both
// give false.
TEST_P(Accelerators, LetterAfterTheFirstAmpersand) {
    EXPECT_EQ(IsAcceleratorOf(GetParam().key, GetParam().text), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Texts, Accelerators,
                         ::testing::Values(AccelCase{'a', "&Aceptar", true}, AccelCase{'C', "A&ceptar", true},
                                           AccelCase{'x', "Aceptar", false}, AccelCase{'a', "Acept&", false}));

// The list holds addresses of pointer variables and clearing writes null through them, so a
// registered variable must still exist when ClearClosedFormReferences runs.
TEST_F(PlacementTest, ClosedFormReferencesAreClearedLastFirst) {
    // These values are mere non-null markers; no form lives there, so they may be compared but not
    // dereferenced.
    TCustomForm* a = reinterpret_cast<TCustomForm*>(0x1);
    TCustomForm* b = reinterpret_cast<TCustomForm*>(0x2);
    RegisterClosedFormReference(&a);
    RegisterClosedFormReference(&b);
    ClearClosedFormReferences();
    EXPECT_EQ(a, nullptr);
    EXPECT_EQ(b, nullptr);
    // An emptied list matters as much as the nulls: an entry left behind would point at a local of
    // this test after it returns.
    EXPECT_TRUE(ZQ7GLOB->ClosedFormReferences.empty());
}

// What the window sees has to be copied out while it is open, because the parameter list is empty
// again once the call returns. The form pointer is not touched after the call either.
TEST_F(PlacementTest, ShowModalWindowRecordsTheOperationAddsTheLanguageKeyAndFrees) {
    monitor(1280, 1024);
    ZQ7GLOB->HostProgramCode = "VL";
    TTZQ7TRAR* form = nullptr;
    bool hadKey = false;
    std::string param;
    // Queued before the modal call blocks, and run by that call's event loop once the form exists.
    // The lambda takes form by reference because it is still null here.
    QTimer::singleShot(0, [&] {
        hadKey = LanguageMenuItemOf(form) != nullptr;
        param = ZQ7GLOB->WindowParameters.Count() ? ZQ7GLOB->WindowParameters[0] : "";
        // Setting the result is what ends the modal loop; without it the call would not come back.
        form->ModalResult = mrOk;
    });
    TModalResult r = ShowModalWindowWithParams(
        [&]() -> TCustomForm* {
            // Assigns the outer variable as well as returning the form, since the queued lambda
            // reaches the window through it.
            form = new TTZQ7TRAR(Application);
            form->FormCreate();
            return form;
        },
        10055, {"EMPRESA=01"});
    EXPECT_EQ(r, mrOk);
    // Unlike the parameters, the operation number stays recorded after the window has closed.
    EXPECT_EQ(ZQ7GLOB->CurrentOperation, 10055);
    EXPECT_TRUE(hadKey);
    EXPECT_EQ(param, "EMPRESA=01");
    EXPECT_EQ(ZQ7GLOB->WindowParameters.Count(), 0);
}

}  // namespace

namespace {

// A data window's container and grid fitted to the window: a panel keeps 8
// pixels at the sides and a grid of whole rows; another container keeps 4 and
// its string grid whole rows of the default height plus its line.
TEST_F(PlacementTest, WindowContentsFitTheWindow) {
    const struct {
        // The first flag picks the container's class, the second the visual style. A contentHeight
        // of 0 stands for a content that sets no height of its own.
        bool panel, styles;
        int clientWidth, clientHeight, contentHeight, gridMargin;
        TRect container, grid;   // left, top, right, bottom
    } cases[] = {
        // panel: width form width (client + 2 x 4) - 22 - 2, height client - 49;
        // grid height client - 49 - 0 - 10 + 4 = 545, cut to whole rows of 20
        {true, false, 600, 600, 0, 0, {8, 5, 8 + 584, 5 + 551}, {10, 10, 10 + 565, 10 + 545 - (545 - 23) % 20}},
        {true, true, 600, 600, 0, 6, {8, 5, 8 + 586, 5 + 551}, {10, 10, 10 + 567, 10 + 539 - (539 - 23) % 20}},
        // other container: width client - 6 (- 2 without styles), height client - 40;
        // H = its height + top - 4 (- 2): the grid takes whole steps of 20 (+ 1 line)
        {false, false, 500, 400, 0, 0, {4, 2, 4 + 492, 2 + 360}, {10, 10, 10 + 481, 10 + 20 * ((356 - 10) / 20) + 3}},
        {false, true, 500, 400, 0, 0, {4, 2, 4 + 494, 2 + 360}, {10, 10, 10 + 481, 10 + 20 * ((358 - 10) / 20) + 3}},
        // a content taller than the window (minimum width 300): the container
        // keeps the content's height and the minimum width
        {false, true, 500, 400, 700, 0, {4, 2, 4 + 294, 2 + 661}, {10, 10, 10 + 281, 10 + 20 * ((659 - 10) / 20) + 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.panel) + std::to_string(c.styles) + " " + std::to_string(c.contentHeight));
        VisualStylesActive = c.styles;
        TForm form(Application);
        form.SetBounds(0, 0, c.clientWidth, c.clientHeight);
        // One arm is cast because both arms of the conditional need a common pointer type.
        TControl* container = c.panel ? static_cast<TControl*>(new TPanel(&form)) : new TZQ7Bevel(&form);
        container->SetParent(&form);
        auto* grid = new TZQ7SGrid(&form);
        // A row of 19 pixels plus its line of 1 gives the step of 20 used in the expected heights.
        grid->DefaultRowHeight = 19;
        grid->SetParent(static_cast<TWinControl*>(container));
        // The left and top of 10 survive the arrangement and enter the height: (356 - 10) / 20
        // gives 17 rows, so 17 x 20 + 3 = 343. The size of 50 x 50 is replaced.
        grid->SetBounds(10, 10, 50, 50);
        auto* exit = new TZQ7BotoSalir(&form);
        exit->SetParent(&form);
        // The minimum width of 300 is passed just for the content taller than the window; there
        // the container becomes 300 - 6 = 294 wide, although the window has 500.
        ArrangeWindowContents(c.contentHeight > c.clientHeight ? 300 : 0, c.contentHeight, c.gridMargin, &form, container, grid, {exit});
        EXPECT_EQ((TRect{container->Left(), container->Top(), container->Left() + container->Width(),
                         container->Top() + container->Height()}),
                  c.container);
        EXPECT_EQ((TRect{grid->Left(), grid->Top(), grid->Left() + grid->Width(), grid->Top() + grid->Height()}),
                  c.grid);
        // The bottom row follows.
        EXPECT_EQ(exit->Top(), c.clientHeight - exit->Height() - 5 + 4);
    }
}

}  // namespace

namespace {

// A bitmap the program does not hold: the name stays as given (no
// true-colour variant, no icon library) and loading it says so.
TEST_F(PlacementTest, BitmapWithoutResourceIsNotFound) {
    for (const std::vector<std::string>& a : {std::vector<std::string>{}, {"/COLOR16"}}) {
        args(a);
        std::string name = "BOTO99";
        // A non-null marker that shows the call really sets the module to null; it is not
        // dereferenced.
        TModule* module = reinterpret_cast<TModule*>(1);
        ResolveBitmapResource(name, module);
        EXPECT_EQ(name, "BOTO99");
        EXPECT_EQ(module, nullptr);
        TBitmap b;
        try {
            LoadResourceBitmap(b, "BOTO99");
            // Reached when loading does not throw. ADD_FAILURE records the failure and lets the
            // second set of switches run.
            ADD_FAILURE() << "loaded";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Resource BOTO99 not found");
        }
    }
}

}  // namespace

namespace {

// A page control: the grid of the first page fills the page in whole rows;
// the last page's corner control sits in its bottom-right corner and its top
// control fills the page's width.
TEST_F(PlacementTest, PageControlContentsFitTheirPages) {
    TForm form(Application);
    form.SetBounds(0, 0, 500, 400);
    auto* pages = new TZQ7Pagecontrol(&form);
    pages->SetParent(&form);
    TZQ7TabSheet* first = pages->AddPage("Uno");
    TZQ7TabSheet* last = pages->AddPage("Dos");
    // No row height is set here, so the expected step of 20 rests on the grid's own default.
    auto* grid = new TZQ7SGrid(&form);
    grid->SetParent(first);
    grid->SetBounds(10, 10, 50, 50);
    auto* corner = new TZQ7BotoF2(&form);
    corner->SetParent(last);
    // Its expected height comes from whole steps of 20: (356 - 45) / 20 gives 15, and 15 x 20 + 4
    // = 304.
    auto* top = new TZQ7SGrid(&form);
    top->SetParent(last);
    auto* exit = new TZQ7BotoSalir(&form);
    exit->SetParent(&form);
    ArrangeWindowContents(0, 0, 0, &form, pages, grid, {exit}, corner, top);
    // The last two values are a width and a height here, not edges: 500 - 6 - 2 = 492 and 400 - 40
    // = 360, as for any container that is not a panel.
    EXPECT_EQ((TRect{pages->Left(), pages->Top(), pages->Width(), pages->Height()}), (TRect{4, 2, 492, 360}));
    // Page sizes are read after the arrangement, because resizing the page control resizes its
    // pages.
    const int pageW = first->ClientWidth(), pageH = first->ClientHeight();
    EXPECT_EQ(pageW, 488);
    EXPECT_EQ(grid->Width(), pageW - 20 + 1);
    EXPECT_EQ(grid->Height(), 20 * ((pageH - 10) / 20) + 3);
    EXPECT_EQ(corner->Left(), last->ClientWidth() - corner->Width());
    EXPECT_EQ(corner->Top(), last->ClientHeight() - corner->Height());
    // H: the control's height + its top - 4 - 2 (no styles) = 356
    EXPECT_EQ((TRect{top->Left(), top->Top(), top->Width(), top->Height()}),
              (TRect{16, 9, last->ClientWidth() - 31, (356 - 45) / 20 * 20 + 4}));
}

}  // namespace

namespace {

// Child windows of a main window: made once, found by exact name, closed last
// first with each asked, placed in the standard child area.
class ChildWindowTest : public PlacementTest {
protected:
    void SetUp() override {
        // The base comes first because it clears the globals that the lines below fill in.
        PlacementTest::SetUp();
        monitor(1280, 1024);
        main_ = new TForm(Application);
        main_->SetBounds(0, 0, 1280, 1000);
        Application->MainForm = main_;
    }
    // Children go before the main window, and the global is cleared before main_ is deleted so
    // that it does not point at a dead form. Windows a test has closed are deleted here too, so
    // closing must leave the form object alive.
    void TearDown() override {
        for (TCustomForm* f : made_) delete f;
        Application->MainForm = nullptr;
        delete main_;
        PlacementTest::TearDown();
    }
    // Opens a child the way a program does, with var as the variable that remembers the window.
    // The first lambda reports the window held so far, the second makes one; lastCreated_ tells
    // afterwards whether it was needed.
    TForm* open(TForm*& var, const std::string& name, uint16_t op) {
        int created = 0;
        TCustomForm* f = OpenChildWindow([&]() -> TCustomForm* { return var; },
                                         [&]() -> TCustomForm* {
                                             ++created;
                                             var = new TForm(Application);
                                             var->SetName(name);
                                             // A marker that must be back in place when
                                             // OpenChildWindow returns.
                                             var->Tag = 7;
                                             made_.push_back(var);
                                             return var;
                                         },
                                         op);
        lastCreated_ = created;
        EXPECT_EQ(f, var);
        return var;
    }
    TForm* main_ = nullptr;
    std::vector<TCustomForm*> made_;
    int lastCreated_ = 0;
};

TEST_F(ChildWindowTest, OpeningTwiceBringsTheOpenWindowForward) {
    TForm* a = nullptr;
    TForm* b = nullptr;
    open(a, "ZQ7ARTF", 100);
    EXPECT_EQ(lastCreated_, 1);
    EXPECT_EQ(a->FormStyle, fsMDIChild);
    EXPECT_EQ(a->Tag, 7);   // no longer opening
    EXPECT_NE(LanguageMenuItemOf(a), nullptr);
    a->WindowState = wsMaximized;
    open(b, "ZQ7CLIF", 200);
    EXPECT_EQ(b->WindowState, wsMaximized);   // as the active child
    EXPECT_EQ(main_->ActiveMDIChild(), b);
    // A variable that already holds the window: opening must activate it, record operation 300 and
    // leave the creator uncalled.
    TForm* again = a;
    open(again, "ZQ7ARTF", 300);
    EXPECT_EQ(lastCreated_, 0);
    EXPECT_EQ(again, a);
    EXPECT_EQ(main_->ActiveMDIChild(), a);
    EXPECT_EQ(main_->MDIChildCount(), 2);
    EXPECT_EQ(ZQ7GLOB->CurrentOperation, 300);

    // Lower case and a mere beginning of a name find nothing, as the match is exact.
    const struct {
        std::string name;
        TCustomForm* expected;
    } cases[] = {{"ZQ7ARTF", a}, {"ZQ7CLIF", b}, {"zq7clif", nullptr}, {"ZQ7", nullptr}, {"", nullptr}};
    TForm* unnamed = nullptr;
    // A window without a name is really open during the search, so the null expected for "" shows
    // that an empty name matches no window.
    open(unnamed, "", 400);
    for (const auto& c : cases) EXPECT_EQ(FindChildWindow(c.name), c.expected) << c.name;
}

TEST_F(ChildWindowTest, CloseAllAsksEachFromTheLastAndKeepsOnesThatRefuse) {
    TForm* w[3] = {};
    std::vector<std::string> asked;
    const char* names[] = {"UNA", "DUES", "TRES"};
    for (int i = 0; i < 3; ++i) {
        open(w[i], names[i], 10 + i);
        const std::string n = names[i];
        // The list is shared by reference, but the name is copied because n ends with each turn of
        // the loop.
        w[i]->OnCloseQuery = [&asked, n](TObject*, bool& can) {
            asked.push_back(n);
            can = n != "DUES";
        };
    }
    CloseAllChildWindows();
    // The refusal of DUES does not stop the round: UNA, opened before it, is still asked and
    // closed.
    EXPECT_EQ(asked, (std::vector<std::string>{"TRES", "DUES", "UNA"}));
    EXPECT_EQ(main_->MDIChildCount(), 1);
    EXPECT_EQ(FindChildWindow("DUES"), w[1]);
    EXPECT_EQ(FindChildWindow("UNA"), nullptr);
    EXPECT_EQ(FindChildWindow("TRES"), nullptr);
}

TEST_F(ChildWindowTest, RepositionPlacesChildrenInTheStandardArea) {
    TForm* a = nullptr;
    open(a, "ZQ7ARTF", 1);
    // Starts away from the standard area and with another height, so each placement check sees a
    // real change. The width of 600 is kept and decides the left edge.
    a->SetBounds(500, 500, 600, 200);
    RepositionWindows();
    EXPECT_EQ(a->Left(), StandardChildLeft(600));
    EXPECT_EQ(a->Top(), ChildTopMargin());
    EXPECT_EQ(a->Height(), StandardChildHeight());
    EXPECT_EQ(a->Width(), 600);
    // Without this, the height comparison above would also pass if both sides were 0.
    EXPECT_GT(StandardChildHeight(), 0);
}

}  // namespace

namespace {

// Tool-bar glyphs: the fixed one of 10232, the first entry of the operation
// with the texts numbered from entry 1's (alternative) text, and the controls'
// glyph 7 with text 153 for an operation of no entry. The tool-bar glyphs are
// the program's own 16 x 16 framed tiles.
TEST_F(PlacementTest, ButtonGlyphsFollowTheToolbarEntries) {
    auto& table = ZQ7GLOB->ToolbarTable;
    // Entry 1 gives the base of the numbering, and entry n gets base + n - 1: entry 3 gives 502,
    // entry 45 gives 544, and with the alternative text 700 entry 3 gives 702.
    table[1].TextNumber = 500;
    table[3].KeyOperation = 9609;
    table[12].KeyOperation = 9609;
    // The later entry for 9609 carries a number of its own, which would show up in the tag if the
    // search did not stop at entry 3.
    table[12].TextNumber = 900;
    table[45].KeyOperation = 77;
    const struct {
        int32_t operation;
        int altText;
        int expectedText;
        bool sharedGlyph;
    } cases[] = {{10232, 0, 159, false}, {9609, 0, 502, false}, {9609, 700, 702, false}, {77, 0, 544, false},
                 {4, 0, 153, true},      {4, 700, 153, true}};
    // Has to run before ButtonImages[7] is read for the comparison below.
    EnsureButtonImages();
    for (const auto& c : cases) {
        // Zero means entry 1 has no alternative text, so its TextNumber is the base again.
        table[1].AltTextNumber = c.altText;
        TPanel button(nullptr);
        TBitmap glyph;
        SetButtonGlyphForOperation(button, glyph, c.operation);
        EXPECT_EQ(button.Tag, c.expectedText) << c.operation;
        const QImage& img = glyph.Image();
        if (c.sharedGlyph) {
            EXPECT_EQ(img, ButtonImages[7]->Image()) << c.operation;
            continue;
        }
        // An ASSERT, so that the pixel reads below do not run on an image of another size.
        ASSERT_EQ(img.width(), 16) << c.operation;
        ASSERT_EQ(img.height(), 16);
        EXPECT_EQ(qAlpha(img.pixel(0, 0)), 0);
        EXPECT_EQ(img.pixel(1, 1), qRgba(40, 40, 40, 255));
    }
    table = {};
}

// Window icons come from the main window's menu: the first item tagged with
// the operation (16-bit comparison) and its picture in the main menu's image
// list; an item without picture, an operation of no item (0 and 252 too) and
// a window without main window leave the icon as it was. Under "/COLOR16" the
// picture is drawn on the button face.
TEST_F(PlacementTest, WindowIconsComeFromTheMainMenusPictures) {
    TForm main(Application);
    Application->MainForm = &main;
    auto* menu = new TMainMenu(&main);
    menu->Images = new TImageList(&main);
    // Makes a 16 x 16 picture of one colour. The optional transparent pixel at 3,3 shows what the
    // drawing puts behind a picture.
    const auto tile = [](QRgb colour, bool holed) {
        TBitmap b;
        b.Image() = QImage(16, 16, QImage::Format_ARGB32);
        b.Image().fill(colour);
        if (holed) b.Image().setPixel(3, 3, qRgba(0, 0, 0, 0));
        return b;
    };
    menu->Images->Add(tile(qRgb(200, 0, 0), true));    // 0
    menu->Images->Add(tile(qRgb(0, 200, 0), false));   // 1
    const auto item = [&](int tag, int image) {
        auto* i = new TMenuItem(&main);
        i->Tag = tag;
        i->ImageIndex = image;
        menu->Items()->Add(i);
    };
    item(9609, 0);
    item(9609, 1);            // a second item of the same operation is not looked at
    item(65536 + 700, 1);     // tag 700 in 16 bits
    item(701, -1);            // no picture
    const QRgb before = qRgb(1, 2, 3), face = ToQColor(clBtnFace).rgb();
    const struct {
        uint16_t operation;
        bool color16;
        // Zero can stand for "unchanged" because qRgb sets full alpha, so none of the colours used
        // here is 0.
        QRgb pixel, hole;   // 0: the icon stays as it was
    } cases[] = {{9609, false, qRgb(200, 0, 0), qRgba(0, 0, 0, 0)},
                 {9609, true, qRgb(200, 0, 0), face},
                 {700, false, qRgb(0, 200, 0), qRgb(0, 200, 0)},
                 {701, false, 0, 0},
                 {0, false, 0, 0},
                 {252, false, 0, 0},
                 {4, false, 0, 0}};
    for (const auto& c : cases) {
        TForm form(Application);
        TIcon old;
        old.Assign(tile(before, false).Image());
        // Gives the form a known icon first; without it, an icon left alone could not be told from
        // one that was cleared.
        SetFormIcon(form, old);
        ZQ7GLOB->SwitchFlags = c.color16 ? sfColor16 : 0;
        SetWindowIconForOperation(&form, c.operation);
        // Brought to one format so that transparent and opaque results compare pixel by pixel in
        // the same way.
        const QImage icon = FormIcon(form).Image().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(icon.isNull()) << c.operation;
        if (!c.pixel) {
            EXPECT_EQ(icon.pixel(8, 8), before) << c.operation;
            continue;
        }
        EXPECT_EQ(icon.pixel(8, 8), c.pixel) << c.operation;
        EXPECT_EQ(icon.pixel(3, 3), c.hole) << c.operation << " " << c.color16;
    }
    ZQ7GLOB->SwitchFlags = 0;
    // The main form is a local, so the global must let go of it before the test ends; it also sets
    // up the window without a main window checked next.
    Application->MainForm = nullptr;
    TForm orphan(Application);
    EXPECT_NO_THROW(SetWindowIconForOperation(&orphan, 9609));
}

}  // namespace
