// The code lookup's operation and delete buttons over a table python3-dbf
// wrote, driven by real keys and clicks offscreen: F2 runs the host program's
// menu item of the table's operation over the lookup and lists what it added;
// the delete button asks, refuses a record another process holds and
// deletes, which Perl's XBase reads back from the table and its index.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ZQ7TAULAFixture.h"
#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7GlobalServices.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/zq7Idiom.h"
#include "platform/db/DB.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/Menus.h"
#include "platform/ui/windows/QtBridge.h"
#include "platform/ui/windows/StdCtrls.h"
#include "platform/win/TextLibrary.h"
#include "tests/platform/sql/TestServers.h"
#include "xbase/windows/ZQ7BUSCA.h"
#include "xbase/ZQ7TAULA.h"
#include "tests/RunCommand.h"

namespace {

const char* const kWriter =
    "import dbf, sys\n"
    "tb = dbf.Table(sys.argv[1], 'CODIGO C(3); NOMBRE C(20)', dbf_type='db3', codepage='cp1252')\n"
    "tb.open(dbf.READ_WRITE)\n"
    "for r in [('101', 'Abaco'), ('102', 'Banco'), ('103', 'Caja'), ('104', 'Dado'), ('105', 'Eje')]:\n"
    "    tb.append(r)\n"
    "tb.close()\n";

constexpr int kOperation = 9500;  // below the numbered operations: full access unless read-only

// The maintenance the host's menu item opens: a code typed and OK append a
// record through the caller's table, which stays on it, and close the window.
TZQ7Taula* AddTable = nullptr;
class TAddWindow : public TForm {
public:
    explicit TAddWindow(TComponent* Owner) : TForm(Owner) {
        SetName("TAddWindow");
        SetBounds(40, 40, 220, 90);
        Code = new TCustomEdit(this);
        Code->SetName("Code");
        Code->SetParent(this);
        Code->SetBounds(10, 10, 80, 22);
        Ok = new TLabel(this);  // a label clicked stands for the OK button
        Ok->SetName("Ok");
        Ok->SetParent(this);
        Ok->SetCaption("OK");
        Ok->SetBounds(10, 50, 60, 22);
        Ok->OnClick = [this](TObject*) {
            AddTable->Append();
            AddTable->FieldByName("CODIGO")->SetAsString(Code->Text());
            AddTable->FieldByName("NOMBRE")->SetAsString("Nuevo");
            AddTable->Post();
            Close();
        };
    }
    TCustomEdit* Code;
    TLabel* Ok;
};
TAddWindow* AddWindow = nullptr;

class LookupButtonsTest : public ZQ7TAULAFixture {
protected:
    void SetUp() override {
        ZQ7TAULAFixture::SetUp();
        int st = -1;
        RunCmd("/usr/bin/python3 -c 'import dbf' 2>&1", &st);
        if (st != 0) SKIP_OR_FAIL_MISSING("python3-dbf missing");
        if (std::system("perl -MXBase -e 1 >/dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("Perl XBase not installed");
        file_ = root_ + "/D/DATOS/VLART01.DBF";
        std::ofstream(root_ + "/w.py") << kWriter;
        const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/w.py " + file_ + " 2>&1", &st);
        ASSERT_EQ(st, 0) << out;
        auto& g = *ZQ7GLOB;
        g.Fitxers[2].Name = "VLART";
        g.Fitxers[2].Tags = std::string("CODIGO\0NOMBRE", 13);
        g.Fitxers[2].Operation = kOperation;
        // A text library in number mode: messages show their numbers.
        const std::string cwd = GetCurrentDir();
        SetCurrentDir(root_);
        std::ofstream(root_ + "/ZTQANG01.DLL", std::ios::binary) << TTextLibrary::Build({{1, "-"}});
        g.HostProgramCode = "QA";
        g.Idioma = std::make_unique<TZQ7Idioma>();
        g.Idioma->LoadLanguage("ZT", false, 1);
        SetCurrentDir(cwd);
        g.HostProgramCode.clear();
        g.Idioma->Mode = 2;
        {
            TZQ7Taula t(nullptr);
            t.SetSubdir("D:\\DATOS");
            t.SetTableName("VLART01.DBF");
            t.SetExclusive(true);
            t.OpenWithRetry();
            t.TagDefinitions = {{"TAG1", "CODIGO", "", false, false}, {"TAG2", "NOMBRE", "", false, false}};
            CreateIndexFile(&t, "VLART01.CDX");
            t.Close();
        }
        if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
        Application->Initialize();
        Application->OnException = [this](TObject*, const std::exception& e) { errors_.push_back(e.what()); };
        MessageBoxHandler = [this](const std::string& m, uint8_t, uint16_t, int, const std::string&) {
            asked_.push_back(m);
            return answer_;
        };
        GlobalServiceHooks.RunWithWaitWindow = [this](const std::string&, const std::string& text,
                                                      const std::function<void()>&) {
            asked_.push_back("wait:" + text);  // the wait gives up at once
        };
        GlobalServiceHooks.ShowInformation = [this](const std::string&, const std::string& m) {
            asked_.push_back("refused:" + m);
        };
        main_ = new TForm(nullptr);
        main_->SetName("MainWindow");
        Application->MainForm = main_;
        auto* menu = new TMainMenu(main_);
        item_ = new TMenuItem(main_);
        item_->Tag = kOperation;
        menu->Items()->Add(item_);
        item_->OnClick = [this](TObject*) {
            ++opened_;
            OpenChildWindow(AddWindow, kOperation);
            clicked_ = true;
        };
        table_ = NewTable();
        OpenTableByNumber(table_, 2);
        AddTable = table_;
        source_.SetDataSet(table_);
        lookup_.DataSources[0] = &source_;
    }
    void TearDown() override {
        if (AddWindow && ControlAlive(AddWindow)) delete AddWindow;
        AddWindow = nullptr;
        AddTable = nullptr;
        Application->MainForm = nullptr;
        delete main_;
        Application->OnException = nullptr;
        MessageBoxHandler = nullptr;
        GlobalServiceHooks.RunWithWaitWindow = nullptr;
        GlobalServiceHooks.ShowInformation = nullptr;
        LookupRecordDeletion = nullptr;
        ZQ7TAULAFixture::TearDown();
    }
    static void pump() { Application->ProcessMessages(); }
    static void key(Qt::Key k) {
        QTest::keyClick(FocusedControl()->Handle(), k);
        pump();
    }
    static void click(TControl* c) {
        QTest::mouseClick(c->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(c->Width() / 2, c->Height() / 2));
        pump();
    }
    // Runs Script inside the lookup once it is up; answers the lookup's result.
    int Show(const std::function<void(TCustomForm&)>& Script) {
        bool ran = false;
        QTimer::singleShot(0, [&] {
            ran = true;
            QWidget* modal = QApplication::activeModalWidget();
            auto* form = dynamic_cast<TCustomForm*>(ControlOfWidget(modal));
            if (!form) return;
            QApplication::setActiveWindow(modal);
            pump();
            Script(*form);
            if (form->ModalResult == mrNone) form->ModalResult = mrCancel;
        });
        const int result = ShowCodeLookup(lookup_);
        EXPECT_TRUE(ran);
        return result;
    }
    static std::vector<std::string> Column(TZQ7SGrid& List) {
        std::vector<std::string> out;
        for (int r = 1; r < List.RowCount(); ++r) out.push_back(List.Cells(0, r));
        return out;
    }
    // The records as Perl's XBase reads them ("*" before a deleted one), then
    // the codes it lists through TAG1 of the index, where deleted ones are skipped.
    std::string Stored() {
        std::ofstream(root_ + "/r.pl")
            << "use XBase; my $t = XBase->new(shift) or die XBase->errstr;\n"
               "for my $i (0 .. $t->last_record) { my ($d, @v) = $t->get_record($i);\n"
               "  print(($d ? '*' : '') . join('|', map { s/\\s+$//r } @v) . \"\\n\"); }\n"
               "my $c = $t->prepare_select_with_index([shift, 'TAG1', 'C'], 'CODIGO') or die $t->errstr;\n"
               "my @k; while (my @r = $c->fetch) { push @k, $r[0] } print 'TAG1:' . join(',', @k) . \"\\n\";\n";
        int st = -1;
        const std::string out =
            RunCmd("perl " + root_ + "/r.pl " + file_ + " " + root_ + "/D/DATOS/VLART01.CDX 2>&1", &st);
        EXPECT_EQ(st, 0) << out;
        return out;
    }

    std::string file_;
    TForm* main_ = nullptr;
    TMenuItem* item_ = nullptr;
    TZQ7Taula* table_ = nullptr;
    TDataSource source_{nullptr};
    TBuscar lookup_;
    int opened_ = 0;
    bool clicked_ = false;
    int answer_ = 1;
    std::vector<std::string> errors_, asked_;
};

TEST_F(LookupButtonsTest, ButtonsNeedFullAccessAndTheMaintenanceAMenuItem) {
    struct Case {
        bool menuItem, readOnly;
        bool f2, del;
    };
    const Case cases[] = {{true, false, true, true}, {false, false, false, true}, {true, true, false, false}};
    answer_ = 2;  // the deletion asked is not wanted
    item_->OnClick = [this](TObject*) { ++opened_; };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.menuItem) + std::to_string(c.readOnly));
        item_->Tag = c.menuItem ? kOperation : kOperation + 1;
        ZQ7GLOB->CompanyReadOnly = c.readOnly;
        Show([&](TCustomForm& form) {
            auto* f2 = dynamic_cast<TZQ7BotoBase*>(form.FindComponent("ZQ7BotoF2"));
            auto* del = dynamic_cast<TZQ7BotoBase*>(form.FindComponent("BotoBorrarRegistro"));
            ASSERT_TRUE(f2 && del);
            EXPECT_EQ(f2->Enabled(), c.f2);
            EXPECT_EQ(del->Enabled(), c.del);
            key(Qt::Key_F2);  // does nothing while disabled
            click(del);
        });
        EXPECT_EQ(opened_, c.f2 ? 1 : 0);
        EXPECT_EQ(asked_.size(), c.del ? 1u : 0u);
        opened_ = 0;
        asked_.clear();
    }
    EXPECT_TRUE(errors_.empty()) << testing::PrintToString(errors_);
}

// F2 opens the operation's window over the lookup, usable while the lookup
// waits; the record added there is listed on return, with the cursor on it.
TEST_F(LookupButtonsTest, CrosscheckF2RunsTheMaintenanceAndListsTheRecordAddedThere) {
    bool inside = false;
    const int result = Show([&](TCustomForm& form) {
        auto* list = dynamic_cast<TZQ7SGrid*>(form.FindComponent("Lista"));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(Column(*list), (std::vector<std::string>{"101", "102", "103", "104", "105"}));
        key(Qt::Key_Down);
        ASSERT_EQ(list->Cells(0, list->Row()), "102");
        // Once the menu item has opened its window, the lookup waits for it.
        std::function<void()> maintain = [&] {
            if (!clicked_) {
                QTimer::singleShot(0, maintain);
                return;
            }
            inside = true;
            ASSERT_TRUE(AddWindow && AddWindow->Visible());
            EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);  // nothing blocks the maintenance
            EXPECT_FALSE(form.Enabled());
            QApplication::setActiveWindow(AddWindow->Handle());
            pump();
            QTest::keyClicks(AddWindow->Code->Handle(), "107");
            pump();
            click(AddWindow->Ok);
        };
        QTimer::singleShot(0, maintain);
        key(Qt::Key_F2);
        EXPECT_TRUE(inside);
        EXPECT_TRUE(form.Enabled());
        EXPECT_EQ(QGuiApplication::modalWindow(), form.Handle()->windowHandle());  // modal again
        EXPECT_EQ(Column(*list), (std::vector<std::string>{"101", "102", "103", "104", "105", "107"}));
        EXPECT_EQ(list->Cells(0, list->Row()), "107");
        key(Qt::Key_Up);
        key(Qt::Key_Return);
    });
    EXPECT_EQ(opened_, 1);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(Trim(table_->FieldByName("CODIGO")->AsString()), "105");
    const std::string stored = Stored();
    EXPECT_NE(stored.find("\n107|Nuevo\nTAG1:101,102,103,104,105,107\n"), std::string::npos) << stored;
    EXPECT_TRUE(errors_.empty()) << testing::PrintToString(errors_);
}

// A window the menu item finds already open (brought forward, not made
// anew) is waited on as a new one: usable while the lookup waits, disabled
// again under the lookup once it is closed, and the record added there is
// listed on return.
TEST_F(LookupButtonsTest, CrosscheckF2WaitsOnTheWindowTheItemFindsAlreadyOpen) {
    OpenChildWindow(AddWindow, kOperation);
    pump();
    ASSERT_TRUE(AddWindow && AddWindow->Visible());
    TAddWindow* open = AddWindow;
    bool inside = false;
    Show([&](TCustomForm& form) {
        auto* list = dynamic_cast<TZQ7SGrid*>(form.FindComponent("Lista"));
        ASSERT_NE(list, nullptr);
        EXPECT_FALSE(open->Enabled());  // blocked under the lookup
        std::function<void()> maintain = [&] {
            if (!clicked_) {
                QTimer::singleShot(0, maintain);
                return;
            }
            inside = true;
            ASSERT_EQ(AddWindow, open);  // the same window, not a new one
            EXPECT_TRUE(open->Enabled());
            EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
            EXPECT_FALSE(form.Enabled());
            QApplication::setActiveWindow(open->Handle());
            pump();
            QTest::keyClicks(open->Code->Handle(), "108");
            pump();
            click(open->Ok);
        };
        QTimer::singleShot(0, maintain);
        key(Qt::Key_F2);
        EXPECT_TRUE(inside);
        EXPECT_TRUE(form.Enabled());
        EXPECT_EQ(QGuiApplication::modalWindow(), form.Handle()->windowHandle());
        EXPECT_EQ(list->Cells(0, list->Row()), "108");
        key(Qt::Key_Escape);
    });
    EXPECT_EQ(opened_, 1);
    EXPECT_NE(Stored().find("\n108|Nuevo\n"), std::string::npos) << Stored();
    EXPECT_TRUE(errors_.empty()) << testing::PrintToString(errors_);
}

// A maintenance that leaves the table where it was keeps the list on its row.
TEST_F(LookupButtonsTest, F2WithoutAWindowReadsTheListAgainOnTheSameRow) {
    item_->OnClick = [this](TObject*) { ++opened_; };
    Show([&](TCustomForm& form) {
        auto* list = dynamic_cast<TZQ7SGrid*>(form.FindComponent("Lista"));
        ASSERT_NE(list, nullptr);
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_F2);
        EXPECT_EQ(list->Cells(0, list->Row()), "103");
        EXPECT_EQ(QGuiApplication::modalWindow(), form.Handle()->windowHandle());
    });
    EXPECT_EQ(opened_, 1);
}

// Deleting asks first: Cancel keeps the record, OK deletes it and the list
// stays on the next one (the one before after the last).
TEST_F(LookupButtonsTest, CrosscheckDeleteAsksAndDeletesTheRecordUnderTheCursor) {
    struct Step {
        int downs;
        int answer;
        std::vector<std::string> listed;
        const char* row;
    };
    const Step steps[] = {
        {2, 2, {"101", "102", "103", "104", "105"}, "103"},
        {2, 1, {"101", "102", "104", "105"}, "104"},
        {3, 1, {"101", "102", "104"}, "104"},
    };
    Show([&](TCustomForm& form) {
        auto* list = dynamic_cast<TZQ7SGrid*>(form.FindComponent("Lista"));
        auto* del = dynamic_cast<TZQ7BotoBase*>(form.FindComponent("BotoBorrarRegistro"));
        ASSERT_TRUE(list && del);
        for (const Step& s : steps) {
            SCOPED_TRACE(s.row);
            while (list->Row() > 1) key(Qt::Key_Up);
            for (int i = 0; i < s.downs; ++i) key(Qt::Key_Down);
            answer_ = s.answer;
            asked_.clear();
            click(del);
            ASSERT_EQ(asked_.size(), 1u);
            EXPECT_EQ(asked_[0], "42003");
            EXPECT_EQ(Column(*list), s.listed);
            EXPECT_EQ(list->Cells(0, list->Row()), s.row);
        }
    });
    EXPECT_EQ(Stored(), "101|Abaco\n102|Banco\n*103|Caja\n104|Dado\n*105|Eje\nTAG1:101,102,104\n");
    EXPECT_TRUE(errors_.empty()) << testing::PrintToString(errors_);
}

// A record another process holds: the wait, then the refusal; nothing goes.
TEST_F(LookupButtonsTest, CrosscheckARecordLockedByAnotherProcessIsNotDeleted) {
    int ready[2], release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other program holds record 104 where the engine locks records.
        ::dup2(ready[1], 1);
        ::dup2(release[0], 0);
        for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
        const char* script =
            "import fcntl, os, sys\n"
            "fd = os.open(sys.argv[1], os.O_RDWR)\n"
            "fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB, 1, 0x7FFFFFFE - 4, 0)\n"
            "sys.stdout.write('1'); sys.stdout.flush()\n"
            "sys.stdin.read(1)\n";
        ::execl("/usr/bin/python3", "python3", "-c", script, file_.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    Show([&](TCustomForm& form) {
        auto* list = dynamic_cast<TZQ7SGrid*>(form.FindComponent("Lista"));
        auto* del = dynamic_cast<TZQ7BotoBase*>(form.FindComponent("BotoBorrarRegistro"));
        ASSERT_TRUE(list && del);
        for (int i = 0; i < 3; ++i) key(Qt::Key_Down);
        ASSERT_EQ(list->Cells(0, list->Row()), "104");
        click(del);
        ASSERT_EQ(asked_.size(), 3u) << testing::PrintToString(asked_);
        EXPECT_EQ(asked_[0], "42003");
        EXPECT_EQ(asked_[1].rfind("wait:", 0), 0u);
        EXPECT_EQ(asked_[2].rfind("refused:", 0), 0u);
        EXPECT_EQ(Column(*list), (std::vector<std::string>{"101", "102", "103", "104", "105"}));
        EXPECT_EQ(list->Cells(0, list->Row()), "104");
    });
    (void)!::write(release[1], &c, 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(Stored(), "101|Abaco\n102|Banco\n103|Caja\n104|Dado\n105|Eje\nTAG1:101,102,103,104,105\n");
    EXPECT_TRUE(errors_.empty()) << testing::PrintToString(errors_);
}

}  // namespace

namespace {

// The record the caller itself is editing holds a lock of this very process,
// which the engine would not refuse: the lookup refuses it.
TEST_F(LookupButtonsTest, CrosscheckTheRecordTheCallerEditsIsNotDeleted) {
    table_->GoToRecord(2);
    table_->Edit();
    ASSERT_EQ(table_->State(), dsEdit);
    Show([&](TCustomForm& form) {
        auto* list = dynamic_cast<TZQ7SGrid*>(form.FindComponent("Lista"));
        auto* del = dynamic_cast<TZQ7BotoBase*>(form.FindComponent("BotoBorrarRegistro"));
        ASSERT_TRUE(list && del);
        while (list->Row() > 1) key(Qt::Key_Up);
        key(Qt::Key_Down);
        ASSERT_EQ(list->Cells(0, list->Row()), "102");
        click(del);
        EXPECT_EQ(asked_, (std::vector<std::string>{"42003", "224"}));
        EXPECT_EQ(Column(*list).size(), 5u);
    });
    EXPECT_EQ(table_->State(), dsEdit);
    table_->Cancel();
    EXPECT_EQ(Stored(), "101|Abaco\n102|Banco\n103|Caja\n104|Dado\n105|Eje\nTAG1:101,102,103,104,105\n");
    EXPECT_TRUE(errors_.empty()) << testing::PrintToString(errors_);
}

}  // namespace
