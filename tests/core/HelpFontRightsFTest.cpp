/*
 * Drives the core's help requests, private fonts, window streaming and program icon inside a
 * running Qt application. One fixture takes registered fonts away again; the other builds a main
 * window and a second form whose nested panels give a help request a chain of parents to walk. The
 * viewers sit behind global hooks, so the help tests put recording lambdas there, send a request
 * and compare what arrived. Hooks, help file, hint and program arguments are shared by the whole
 * process, so a test that changes them has to put them back.
 */
#include "core/windows/HelpFontRightsF.h"

#include <QIcon>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/zq7dtpck.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "platform/rtl/ComponentStreams.h"
#include "core/HelpFontRights.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Menus.h"
#include "tests/TestDirs.h"
#include "tests/core/CoreWindowsFixture.h"

namespace {

class PrivateFontsTest : public corewin::CoreWindowsTest {
protected:
    void TearDown() override {
        // Registered fonts live outside the fixture and would show up in later tests. They leave
        // Qt first, then the list for this folder, while dir_ is still usable.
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
    // Qt reports the family stored inside the file, so this copy appears as "DejaVu Sans" although
    // it is found under the name tahoma.ttf.
    std::filesystem::copy_file(source, dir_ / "tahoma.ttf");
    // This name is the first entry of PrivateFontList, so the unreadable file is met before the
    // good one. Stopping at the first failure would lose the real font.
    std::ofstream(dir_ / "ZQ7PR9.FON", std::ios::binary) << "not a font";
    AddPrivateFontsFrom(dir_.string());
    const std::vector<std::string> families = HandPrivateFontsToQt();
    EXPECT_NE(std::find(families.begin(), families.end(), "DejaVu Sans"), families.end());
    // Handing them over again adds nothing twice.
    EXPECT_TRUE(HandPrivateFontsToQt().empty());
}

TEST_F(PrivateFontsTest, ContextHelpGoesToTheViewerWithContextZeroAsOne) {
    // No request below passes -1, so a hook that was not called cannot look like a shown context.
    int shown = -1;
    auto saved = HelpContextHook;
    HelpContextHook = [&](int c) { shown = c; };
    EXPECT_TRUE(ApplicationHelpContext(0));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(ApplicationHelpContext(77));
    EXPECT_EQ(shown, 77);
    // Without a viewer the request answers false instead of raising; the default mode needs this
    // hook.
    HelpContextHook = nullptr;
    EXPECT_FALSE(ApplicationHelpContext(5));
    HelpContextHook = saved;
}

// A window stream naming the framework's own classes loads once the core's
// windows are started, and the edit field's keys reach their controls.
TEST_F(PrivateFontsTest, StartedWindowsReadStreamsOfTheFrameworksClasses) {
    // InstallCoreWindows fills in these global services, so a copy is kept and put back at the end
    // of the test.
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
    // Each call opens a new stream on the same bytes and rewinds it, so the failing and the
    // succeeding read get identical input.
    auto read = [&](TForm& into) {
        TStringStream in(bytes);
        in.SetPosition(0);
        TReader r(in);
        r.ReadRootComponent(&into);
    };
    // An earlier test in the same process may have installed the core's windows already. Taking
    // the classes out makes the first read fail whatever the order of the tests.
    for (const char* name : {"TZQ7DatePicker", "TLlistaAliases", "TAval3", "TAliasDef"})
        UnRegisterClass(GetClass(name));
    {
        // The failing read gets a form of its own, so components created before the exception
        // cannot be found in the second form by mistake.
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
    // These three show that installation also connects the edit's services, which reading the
    // stream alone would not prove.
    EXPECT_TRUE(ZQ7EditServices.ShowDateCalendarPopup);
    EXPECT_TRUE(ZQ7EditServices.RunCalculator);
    EXPECT_TRUE(ZQ7EditServices.ShowOnScreenKeyboard);
    ZQ7EditServices = savedEdit;
}

// Once the core's windows are started, a window the program opens and a
// child window in a main window's area show the program's own icon, not the
// platform's default.
TEST_F(PrivateFontsTest, StartedWindowsShowTheProgramsIcon) {
    // Both sides of the later comparison are brought to one pixel format, because QImage equality
    // is only useful between images of the same format.
    const QImage program =
        QImage(QString::fromStdString(std::string(ZQ_TEST_DATA_DEFAULT) + "/../../resources/bitmaps/MAINICON.png"))
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_FALSE(program.isNull());
    InstallCoreWindows();
    TForm window(nullptr);
    window.Show();
    QMdiArea area;
    TForm child(nullptr);
    QMdiSubWindow* frame = area.addSubWindow(child.Handle());
    area.show();
    frame->show();
    Application->ProcessMessages();
    // The top-level window and the MDI frame are separate cases: the frame is a widget made by Qt
    // around the child, not the form's own.
    for (QWidget* w : {window.Handle(), static_cast<QWidget*>(frame)}) {
        SCOPED_TRACE(w->metaObject()->className());
        const QIcon icon = w->windowIcon();
        ASSERT_FALSE(icon.isNull());
        // Asking for exactly the size of the reference picture avoids scaling, which would change
        // pixels and break the equality.
        EXPECT_EQ(icon.pixmap(program.size()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied), program);
    }
    // addSubWindow placed the child's widget under the frame, and a Qt parent deletes its
    // children. Taking it out leaves the widget to its TForm alone.
    child.Handle()->setParent(nullptr);
}

}  // namespace

namespace {

// The walk has known answers here: edit has no context and finds 30 on panel, while bare has none
// and ends at main with 9. The form's own 100 is reached only when nothing below it answers, or as
// the base of a relative hint.
class FormHelpTest : public corewin::CoreWindowsTest {
protected:
    void SetUp() override {
        CoreWindowsTest::SetUp();
        saved_ = HelpContextHook;
        HelpContextHook = [this](int c) { shown.push_back(c); };
        main = new TForm(Application);
        main->HelpContext = 9;
        Application->MainForm = main;
        // A request is refused unless the main window is shown and a help file is set, so both are
        // prepared here for the tests that expect an answer.
        main->Show();
        Application->HelpFile = "AJUDA.CHM";
        form = new TForm(Application);
        form->HelpContext = 100;
        panel = new TPanel(form);
        panel->SetParent(form);
        panel->HelpContext = 30;
        edit = new TPanel(form);
        edit->SetParent(panel);
        bare = new TPanel(main);
        bare->SetParent(main);
    }
    void TearDown() override {
        // The recording lambda holds this fixture's address, so it goes before anything is
        // destroyed.
        HelpContextHook = saved_;
        Application->HelpFile.clear();
        Application->Hint.clear();
        delete form;
        // The application must not keep pointing at a form that the next line deletes.
        Application->MainForm = nullptr;
        delete main;
        CoreWindowsTest::TearDown();
    }
    // Sets the command line that selects the help mode; the empty text passes the program name
    // alone. TearDown does not undo it, so a test that switches mode ends with mode("").
    void mode(const char* m) {
        char arg0[] = "test_core";
        std::string a = m;
        char* argv[] = {arg0, a.data()};
        SetProgramArguments(a.empty() ? 1 : 2, argv);
    }
    std::vector<int> shown;
    std::function<void(int)> saved_;
    TForm* main = nullptr;
    TForm* form = nullptr;
    TPanel* panel = nullptr;
    TPanel* edit = nullptr;
    TPanel* bare = nullptr;
};

// The control's own help, or the context the hint names after "+h=".
TEST_F(FormHelpTest, HintCanNameTheContextStrictly) {
    // A plain number after "+h=" is the context itself. A leading plus makes it relative to the
    // form's context: "+5" gives 100 + 5 = 105, not 30 + 5 from the panel. A blank hint leaves the
    // walk in charge, which gives 30.
    const struct {
        const char* hint;
        int expected;   // -1: raises
    } cases[] = {{"", 30},         {"   ", 30},      {"Codi +h=+5", 105}, {"+h=700", 700},
                 {"Codi +h=7x", -1}, {"Codi +h=", -1}, {"+h=+", -1},        {"+h=5; rm -rf /", -1}};
    for (const auto& c : cases) {
        shown.clear();
        Application->Hint = c.hint;
        if (c.expected < 0) {
            EXPECT_THROW(FormHelpRequest(form, edit), EConvertError) << c.hint;
            // The conversion error has to come before the viewer is called, so a malformed number
            // shows no help at all.
            EXPECT_TRUE(shown.empty()) << c.hint;
        } else {
            EXPECT_TRUE(FormHelpRequest(form, edit)) << c.hint;
            EXPECT_EQ(shown, std::vector<int>{c.expected}) << c.hint;
        }
    }
}

TEST_F(FormHelpTest, WithoutHelpOfItsOwnOnlyTheMainWindowFallsBackInDefaultMode) {
    // The walk ends at the form, whose own context counts as its help.
    EXPECT_TRUE(FormHelpRequest(main, bare));
    EXPECT_EQ(shown, std::vector<int>{9});
    shown.clear();
    // With both forms at 0 the walk can end without finding help, which the remaining requests
    // depend on.
    main->HelpContext = 0;
    form->HelpContext = 0;
    mode("");
    EXPECT_TRUE(FormHelpRequest(main, bare));
    EXPECT_EQ(shown, std::vector<int>{1});   // context 0 reads as 1
    shown.clear();
    // The same request that showed context 1 in default mode is refused once a help mode is named.
    mode("/AYUDA:CHM");
    EXPECT_FALSE(FormHelpRequest(main, bare));
    mode("");
    panel->HelpContext = 0;
    EXPECT_FALSE(FormHelpRequest(form, edit));   // not the main window
    EXPECT_TRUE(shown.empty());
    // No help file, or no shown main window: nothing at all.
    panel->HelpContext = 30;
    // The panel has its context 30 again, so the missing help file is the sole reason for the
    // refusal; below, it is the hidden main window.
    Application->HelpFile.clear();
    EXPECT_FALSE(FormHelpRequest(form, edit));
    Application->HelpFile = "AJUDA.CHM";
    main->Hide();
    EXPECT_FALSE(FormHelpRequest(form, edit));
    EXPECT_TRUE(shown.empty());
}

// A modal window disables the other shown windows but the help viewer, and
// enables them again when it ends.
TEST_F(FormHelpTest, ModalWindowLeavesTheHelpViewerUsable) {
    TForm help(Application), other(Application), hidden(Application), off(Application), modal(Application);
    // help and other are both shown and enabled and differ in this name, which is what spares the
    // viewer.
    help.SetName("ZQ7HELP3F1");
    help.Show();
    other.Show();
    off.Show();
    // A window that was disabled beforehand must stay out of the list, or the end of the modal
    // window would enable it.
    off.SetEnabled(false);
    std::vector<TCustomForm*> disabled;
    const struct {
        TCustomForm* f;
        bool disabledByFilter;
    } cases[] = {{&help, false}, {&other, true}, {&hidden, false}, {&off, false}, {&modal, false}, {main, true}};
    for (const auto& c : cases) EXPECT_EQ(DisableTaskWindowFilter(c.f, &modal, disabled), c.disabledByFilter);
    // The list keeps the order of the calls and holds just the windows the filter itself turned
    // off.
    EXPECT_EQ(disabled, (std::vector<TCustomForm*>{&other, main}));
    // Calling the filter directly leaves its windows disabled; they must be enabled again for
    // ShowModal to have something to disable.
    other.SetEnabled(true);
    main->SetEnabled(true);

    // Each flag starts as the opposite of what is expected, so a timer that never ran would fail
    // the test.
    bool helpEnabled = false, otherEnabled = true, mainEnabled = true;
    // ShowModal blocks, so the states are read from a timer that fires inside its event loop.
    // Setting ModalResult then ends that loop.
    QTimer::singleShot(0, [&] {
        helpEnabled = help.Enabled();
        otherEnabled = other.Enabled();
        mainEnabled = main->Enabled();
        modal.ModalResult = mrOk;
    });
    EXPECT_EQ(modal.ShowModal(), mrOk);
    EXPECT_TRUE(helpEnabled);
    EXPECT_FALSE(otherEnabled);
    EXPECT_FALSE(mainEnabled);
    EXPECT_TRUE(other.Enabled());
    EXPECT_TRUE(main->Enabled());
    EXPECT_FALSE(off.Enabled());
}


// Keyword help, WinHelp macros and menu items travel as the request says:
// WinHelp files get their jump macro (to the "gran" window for the main
// window without help, "petita" otherwise), a keyword-only control asks the
// keyword help, a menu item its context from the main menu, then the pop-up
// menu. Without a WinHelp viewer the viewer raises that it is not built.
TEST_F(FormHelpTest, KeywordsWinHelpMacrosAndMenuItemsReachTheirViewers) {
    std::vector<std::string> macros, keywords;
    auto savedMacro = WinHelpMacroHook;
    auto savedKeyword = HelpKeywordHook;
    WinHelpMacroHook = [&](const std::string& file, const std::string& m) { macros.push_back(file + "|" + m); };
    HelpKeywordHook = [&](const std::string& k) { keywords.push_back(k); };
    auto* keyed = new TPanel(form);
    keyed->SetParent(form);
    // The keyword sits on the control itself and wins over the form's context 100, which the walk
    // would reach next.
    keyed->HelpKeyword = "NOMINAS";
    auto* menu = new TMainMenu(form);
    auto* popup = new TPopupMenu(form);
    auto* inMenu = new TMenuItem(form);
    inMenu->HelpContext = 44;
    menu->Items()->Add(inMenu);
    auto* inPopup = new TMenuItem(form);
    inPopup->HelpContext = 55;
    popup->Items()->Add(inPopup);
    // Its 66 must not appear: a command found in neither menu counts as context 0, which is shown
    // as 1.
    auto* stray = new TMenuItem(form);   // in no menu of the form
    stray->HelpContext = 66;
    main->HelpContext = 0;
    // The hook receives the full path, while the jump macro carries the bare file name.
    Application->HelpFile = "/opt/ayuda/AJUDA.HLP";
    const struct {
        const char* mode;
        std::function<bool()> request;
        std::vector<int> contexts;
        std::vector<std::string> macros, keywords;
    } cases[] = {
        {"/AYUDA:HLP", [&] { return FormHelpRequest(main, bare); }, {}, {"/opt/ayuda/AJUDA.HLP|JC(`AJUDA.HLP>gran',1)"}, {}},
        {"/AYUDA:HLP", [&] { return FormHelpRequest(form, edit); }, {}, {"/opt/ayuda/AJUDA.HLP|JC(`AJUDA.HLP>petita',30)"}, {}},
        {"/AYUDA:HLP", [&] { return ApplicationHelpContext(0); }, {}, {"/opt/ayuda/AJUDA.HLP|JC(`AJUDA.HLP>petita',1)"}, {}},
        {"", [&] { return FormHelpRequest(form, keyed); }, {}, {}, {"NOMINAS"}},
        {"", [&] { return FormMenuHelpRequest(form, inMenu->Command()); }, {44}, {}, {}},
        {"", [&] { return FormMenuHelpRequest(form, inPopup->Command()); }, {55}, {}, {}},
        {"", [&] { return FormMenuHelpRequest(form, stray->Command()); }, {1}, {}, {}},
    };
    for (const auto& c : cases) {
        shown.clear();
        macros.clear();
        keywords.clear();
        mode(c.mode);
        EXPECT_TRUE(c.request()) << c.mode;
        // Comparing the three lists together also catches a request that reaches a second viewer
        // besides the right one.
        EXPECT_EQ(shown, c.contexts);
        EXPECT_EQ(macros, c.macros);
        EXPECT_EQ(keywords, c.keywords);
    }
    WinHelpMacroHook = nullptr;
    mode("/AYUDA:HLP");
    // The message is checked as well as the exception, hence the explicit try block.
    try {
        FormHelpRequest(form, edit);
        ADD_FAILURE() << "a WinHelp request without viewer passed";
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("not built"), std::string::npos) << e.what();
    }
    mode("");
    WinHelpMacroHook = savedMacro;
    HelpKeywordHook = savedKeyword;
}

// F1 pressed in a control reaches the form's help request with the control's
// help; a control that uses F1 itself keeps it.
TEST_F(FormHelpTest, F1KeyIsTheFormsHelpRequest) {
    InstallCoreWindows();
    auto* field = new TZQ7Edit(form);
    field->SetParent(panel);
    auto* own = new TZQ7Edit(form);
    own->SetParent(form);
    // If F1 got past the handler below, context 12 would be recorded.
    own->HelpContext = 12;
    // Setting Key to 0 marks the key as used, and the form then makes no help request.
    own->OnKeyDown = [](TObject*, uint16_t& Key, TShiftState) {
        if (Key == VK_F1) Key = 0;
    };
    form->Show();
    // Shift+F1 asks for help just as F1 does, while Ctrl+F1 does not.
    const struct {
        TZQ7Edit* control;
        Qt::KeyboardModifiers modifiers;
        std::vector<int> expected;
    } cases[] = {{field, Qt::NoModifier, {30}}, {field, Qt::ShiftModifier, {30}}, {field, Qt::ControlModifier, {}},
                 {own, Qt::NoModifier, {}}};
    for (const auto& c : cases) {
        shown.clear();
        c.control->SetFocus();
        QTest::keyClick(c.control->Handle(), Qt::Key_F1, c.modifiers);
        Application->ProcessMessages();
        EXPECT_EQ(shown, c.expected) << c.control->HelpContext << " " << c.modifiers;
    }
    form->Hide();
}

}  // namespace
