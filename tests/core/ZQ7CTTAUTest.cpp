/*
 * Checks how a window's table control opens and closes the tables on its form, and two
 * neighbouring routines, ShowModalWindow and EnableMenuByRights. No real table takes part: the
 * fixture fills TableControlServices with callbacks that recognise FakeTable components, flip
 * their open flag and count the calls. A test sets up components on a form, calls OpenFormTables
 * or CloseFormTables, then reads the counters, the events or a log. The services are global, so
 * they are filled before each test and emptied after it.
 */
#include "core/windows/ZQ7CTTAU.h"
#include "platform/ui/windows/Menus.h"

#include <QTest>
#include <gtest/gtest.h>

#include "controls/windows/ZQ7Edit.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "platform/rtl/Exceptions.h"
#include "tests/core/CoreWindowsFixture.h"

namespace {

// Stands for the framework's table: counts its openings and closings.
class FakeTable : public TComponent {
public:
    using TComponent::TComponent;
    // IsOpen reports this flag and the open and close callbacks set it, so a second opening can be
    // recognised as needless.
    bool open = false;
    int opened = 0, closed = 0;
};

class TableControlTest : public corewin::CoreWindowsTest {
protected:
    void SetUp() override {
        CoreWindowsTest::SetUp();
        // The dynamic_cast is the one checked test of the type. The callbacks below use
        // static_cast, so they are valid only for components this one accepts.
        TableControlServices.IsTable = [](TComponent* c) { return dynamic_cast<FakeTable*>(c) != nullptr; };
        TableControlServices.IsOpen = [](TComponent* c) { return static_cast<FakeTable*>(c)->open; };
        TableControlServices.OpenByOwnName = [this](TComponent* c) {
            auto* t = static_cast<FakeTable*>(c);
            t->open = true;
            ++t->opened;
            // Counts across all forms, which lets the modal test see tables that do not belong to
            // this fixture's form.
            ++totalOpens;
            // A table opened in insert state starts a new, empty record.
            if (t->Tag == 2 && codi) codi->SetText("");
        };
        TableControlServices.Close = [](TComponent* c) {
            auto* t = static_cast<FakeTable*>(c);
            t->open = false;
            ++t->closed;
        };
        // The form owns the three tables and the control, so TearDown deletes just the form. The
        // table called none keeps Tag 0, the case that must stay closed.
        form = new TForm(Application);
        none = new FakeTable(form);
        plain = new FakeTable(form);
        plain->Tag = 1;
        insert = new FakeTable(form);
        insert->Tag = 2;
        control = new ZQ7CtrlTaules(form);
    }
    void TearDown() override {
        delete form;
        // Emptied after the form is gone and before the fixture is: OpenByOwnName has captured
        // this, which would dangle in the next test.
        TableControlServices = {};
        CoreWindowsTest::TearDown();
    }
    TForm* form;
    FakeTable *none, *plain, *insert;
    ZQ7CtrlTaules* control;
    // Stays null except in the test of the typed code; the insert callback checks it before
    // clearing the text.
    TZQ7Edit* codi = nullptr;
    int totalOpens = 0;
};

TEST_F(TableControlTest, OpensOnlyTaggedTablesOnceAndClosesThem) {
    int opened = 0, closed = 0;
    control->OnObraTaules = [&](TObject*) { ++opened; };
    control->OnTancaTaules = [&](TObject*) { ++closed; };
    control->OpenFormTables();
    control->OpenFormTables();
    EXPECT_EQ(none->opened, 0);
    EXPECT_EQ(plain->opened, 1);
    EXPECT_EQ(insert->opened, 1);
    // The event comes once per call, not once per table: two calls give 2 although each tagged
    // table was opened a single time.
    EXPECT_EQ(opened, 2);
    control->CloseFormTables();
    EXPECT_EQ(none->closed, 0);
    EXPECT_EQ(plain->closed, 1);
    EXPECT_EQ(closed, 1);
}

TEST_F(TableControlTest, TypedCodeSurvivesTheNewRecord) {
    codi = new TZQ7Edit(form);
    codi->SetName("CODI");
    codi->SetParent(form);
    form->Show();
    codi->SetFocus();
    // on a real X server the focus arrives once the window is activated
    QTest::qWaitFor([&] {
        Application->ProcessMessages();
        return codi->Focused();
    }, 2000);
    codi->SetText("123");
    // Opening the table with Tag 2 runs the callback that empties codi, so "123" can be there
    // afterwards only if the control puts it back. The caret must stand at 3, behind the last
    // character, so that typing goes on where it stopped.
    control->OpenFormTables();
    EXPECT_EQ(codi->Text(), "123");
    EXPECT_EQ(codi->SelStart(), 3);
    form->Hide();
}

TEST_F(TableControlTest, MoneyFieldsTakeTheCompanysDecimals) {
    auto* money = new TZQ7Edit(form);
    money->SetEditTipus(tMoneda);
    auto* text = new TZQ7Edit(form);
    // With this set to false the money field goes from 2 decimals to 0. The other field is not of
    // type tMoneda and keeps its 5.
    ZQ7GLOB->MoneyDecimalsAtOpening = false;
    money->Decimals = 2;
    text->Decimals = 5;
    control->OpenFormTables();
    EXPECT_EQ(money->Decimals, 0);
    EXPECT_EQ(text->Decimals, 5);
}

TEST_F(TableControlTest, ReleaseQuestionAndMissingServices) {
    // With no handler assigned the answer is yes; a handler's false turns it into a refusal.
    EXPECT_TRUE(control->CanReleaseTables());
    control->OnTestTancaTaules = [](TObject*) { return false; };
    EXPECT_FALSE(control->CanReleaseTables());
    TableControlServices = {};
    EXPECT_THROW(control->OpenFormTables(), Exception);
}

TEST_F(TableControlTest, ModalWindowOpensItsTables) {
    FakeTable* table = nullptr;
    TCustomForm* shown = nullptr;
    int opensWhileShown = -1;
    // The timer fires inside the modal loop, after the factory below has set shown. Setting
    // ModalResult is what ends that loop; without it ShowModalWindow would not return.
    QTimer::singleShot(0, [&] {
        opensWhileShown = totalOpens;
        shown->ModalResult = mrOk;
    });
    ShowModalWindow(
        [&]() -> TCustomForm* {
            auto* f = new TForm(Application);
            shown = f;
            table = new FakeTable(f);
            table->Tag = 1;
            new ZQ7CtrlTaules(f);
            return f;
        },
        10001);
    EXPECT_EQ(opensWhileShown, 1);
    EXPECT_EQ(totalOpens, 1);
}


// Menu items follow the user's rights; a heading is enabled by its own items
// only (not by the items of their submenus); the revision notes item by its
// file holding more than 10 bytes.
TEST_F(TableControlTest, MenuItemsFollowTheRightsAndHeadingsTheirItems) {
    TForm main(Application);
    Application->MainForm = &main;
    ZQ7GLOB->ProgramFolder = dir_.string() + "/";
    ZQ7GLOB->TablePrefix = "VL";
    // Clearing every entry first leaves 10001 as the one operation with rights, so 10004 is
    // refused.
    for (auto& e : ZQ7GLOB->AccessTable) e = {};
    ZQ7GLOB->AccessTable[1] = {3, 0, 0, 3, 3};   // operation 10001
    auto* menu = new TMainMenu(&main);
    const auto item = [&main](TMenuItem* parent, int tag) {
        auto* m = new TMenuItem(&main);
        m->Tag = tag;
        parent->Add(m);
        return m;
    };
    TMenuItem* h1 = item(menu->Items(), 0);
    TMenuItem* allowed = item(h1, 10001);
    TMenuItem* denied = item(h1, 10004);
    TMenuItem* h2 = item(menu->Items(), 0);
    TMenuItem* parent = item(h2, 10004);
    TMenuItem* sub = item(parent, 10001);
    TMenuItem* h3 = item(menu->Items(), 0);
    TMenuItem* h4 = item(menu->Items(), 0);
    TMenuItem* notes = item(h4, 9615);
    // The second text is exactly 10 bytes and still leaves the item disabled; the third has 13 and
    // enables it.
    const struct {
        const char* notesText;   // null: no file
        bool notesEnabled;
    } cases[] = {{nullptr, false}, {"0123456789", false}, {"{\\rtf1 notas}", true}};
    for (const auto& c : cases) {
        std::filesystem::remove(dir_ / "VLREV.RTF");
        // The temporary stream is destroyed at the end of the statement, so the file is written
        // and closed before the menu is examined.
        if (c.notesText) std::ofstream(dir_ / "VLREV.RTF", std::ios::binary) << c.notesText;
        EnableMenuByRights();
        EXPECT_TRUE(allowed->Enabled);
        EXPECT_FALSE(denied->Enabled);
        EXPECT_TRUE(h1->Enabled);
        EXPECT_FALSE(parent->Enabled);
        EXPECT_TRUE(sub->Enabled);
        EXPECT_FALSE(h2->Enabled);
        EXPECT_FALSE(h3->Enabled);
        EXPECT_EQ(notes->Enabled, c.notesEnabled) << (c.notesText ? c.notesText : "none");
        EXPECT_EQ(h4->Enabled, c.notesEnabled);
    }
    // main is a local object, so the global pointer must not outlive it.
    Application->MainForm = nullptr;
}


// Button bars open their search tables after the window's tables and before
// the event; closing closes the tables, the bars' search tables and the
// grids' searches in component order, then tells the window.
TEST_F(TableControlTest, BarsAndGridsFollowTheWindowsTables) {
    class Bar : public TComponent {
    public:
        using TComponent::TComponent;
    };
    class Grid : public TComponent {
    public:
        using TComponent::TComponent;
    };
    auto* bar = new Bar(form);
    auto* grid = new Grid(form);
    std::vector<std::string> log;
    TableControlServices.OpenBarSearch = [&](TComponent* c) {
        if (c != bar) return false;
        // The suffix records whether plain was open at the moment of the call, which turns the
        // order of the steps into text that can be compared.
        log.push_back(std::string("bar open") + (plain->open ? " after tables" : ""));
        return true;
    };
    TableControlServices.CloseBarSearch = [&](TComponent* c) {
        if (c != bar) return false;
        log.push_back("bar close");
        return true;
    };
    TableControlServices.CloseGridSearch = [&](TComponent* c) {
        if (c != grid) return false;
        log.push_back("grid close");
        return true;
    };
    control->OnObraTaules = [&](TObject*) { log.push_back("opened"); };
    control->OnTancaTaules = [&](TObject*) { log.push_back(std::string("closed") + (plain->open ? "" : " after tables")); };
    control->OpenFormTables();
    control->CloseFormTables();
    EXPECT_EQ(log, (std::vector<std::string>{"bar open after tables", "opened", "bar close", "grid close",
                                             "closed after tables"}));
}

}  // namespace
