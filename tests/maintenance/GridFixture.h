// A data grid on a form over a staff table that python3-dbf wrote in the
// data folder D:\DATOS\ (its tags built by the engine), driven by real key
// and mouse events on Qt's offscreen platform.
#pragma once

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/ZQ7DLG.h"
#include "core/ZQ7GlobalServices.h"
#include "maintenance/windows/ZQ7DGRID.h"
#include "platform/ui/windows/Forms.h"
#include "tests/platform/sql/TestServers.h"
#include "tests/xbase/XbaseToolsFixture.h"
#include "xbase/CampoDefs.h"
#include "xbase/ZQ7TAULA.h"
#include "tests/RunCommand.h"

// File number 3 is the staff file VLEMP.
constexpr int kStaffFile = 3;

// Real Qt events drive the grid, and a test then judges the outcome from the screen (Codes,
// CellText), from what the hooks noted in messages and beeps, or from the file as an independent
// reader sees it (PerlRows). SetUp builds from the bottom up: globals, connections, table file,
// hooks, then the grid; TearDown takes them down from the grid inwards.
class GridFixture : public XbaseToolsFixture {
protected:
    void SetUp() override {
        XbaseToolsFixture::SetUp();
        int st = -1;
        RunCmd("/usr/bin/python3 -c 'import dbf' 2>&1", &st);
        if (st != 0) SKIP_OR_FAIL_MISSING("python3-dbf missing");
        UseDataDrive();
        auto& g = *ZQ7GLOB;
        g.TablePrefix = "VL";
        g.ProgramName = "TRANSVL";
        g.ProgramCode = "VL";
        g.UserLetter = 'A';
        g.FieldFontName.clear();   // the grid keeps the platform's font
        // Every entry is blanked first, so that the staff file is the only one with a name and
        // field definitions.
        for (auto& e : g.Fitxers) e = ZQ7DefFitx();
        ZQ7DefFitx& staff = g.Fitxers[kStaffFile];
        staff.Name = "VLEMP";
        staff.FieldCount = 5;
        // The order of the definitions matters: tests reach them by position, as GetItem(2) for
        // CIUTAT, and their number must agree with FieldCount.
        staff.FieldDefs = std::make_shared<TCampoDefs>();
        // Name, length, decimals, edit type, global-edit mark (2 editable).
        staff.FieldDefs->Add("CODI", 6, 0, 0, 2);
        staff.FieldDefs->Add("NOM", 20, 0, 0, 2);
        staff.FieldDefs->Add("CIUTAT", 15, 0, 0, 2);
        staff.FieldDefs->Add("IMPORT", 10, 2, 5, 2);
        staff.FieldDefs->Add("ALTA", 8, 0, 14, 2);
        OpenDataConnections();
        // A single attempt, so that a record locked elsewhere is reported without a row of
        // retries.
        KvDBCS1->SetLockAttempts(1);
        // Needs the connections opened above, because the index is built through a TZQ7Taula.
        WriteTable();

        Application->Initialize();
        // Notes the text and answers 1 at once; a real modal box would wait for a user and hang
        // the test.
        MessageBoxHandler = [this](const std::string& m, uint8_t, uint16_t, int, const std::string&) {
            messages.push_back(m);
            return 1;
        };
        GlobalServiceHooks.RunWithWaitWindow = [](const std::string&, const std::string&,
                                                  const std::function<void()>&) {};   // gives up at once
        // The prefix "held:" keeps these texts apart from those of message boxes, since both land
        // in the same list.
        GlobalServiceHooks.ShowInformation = [this](const std::string&, const std::string& m) {
            messages.push_back("held:" + m);
        };
        BeepHook = [this](unsigned) { ++beeps; };
        OpenGrid();
    }
    void TearDown() override {
        // The order counts: the grid goes with its owner, the form, while the data source it looks
        // at still exists, and the source goes before the table it points to.
        delete form;
        form = nullptr;
        source.reset();
        holder.reset();
        table.reset();
        // The handlers hold this fixture's this pointer, so they must be gone before the object
        // is, or a later call would reach a dead fixture.
        MessageBoxHandler = nullptr;
        GlobalServiceHooks.RunWithWaitWindow = nullptr;
        GlobalServiceHooks.ShowInformation = nullptr;
        BeepHook = nullptr;
        ZQ7DBGridBarHooks = TZQ7DBGridBarHooks();
        for (auto& e : ZQ7GLOB->Fitxers) e = ZQ7DefFitx();
        ZQ7GLOB->UserLetter = ' ';
        // Comes after the tables are released above, as they work over these connections.
        FreeDataConnections();
        XbaseToolsFixture::TearDown();
    }

    // The same folder that the engine calls D:\DATOS, as the real path that python3, Perl and the
    // C++ streams need.
    std::string DataDir() const { return root_ + "/D/DATOS"; }

    // Five staff records in CODI order 003 001 005 002 004.
    void WriteTable() {
        // The stream is a temporary that closes at the end of this statement, so the script is
        // complete on disk before python3 runs it.
        std::ofstream(DataDir() + "/w.py")
            << "import dbf, sys, datetime\n"
               "t = dbf.Table(sys.argv[1], 'CODI C(6); NOM C(20); CIUTAT C(15); IMPORT N(10,2); ALTA D',"
               " dbf_type='db3', codepage='cp1252')\n"
               "t.open(dbf.READ_WRITE)\n"
               "t.append(('003', 'Garcia Lopez', 'Valencia', 120.5, datetime.date(2020, 3, 1)))\n"
               "t.append(('001', 'alba Ruiz', 'Girona', -5, datetime.date(2019, 12, 31)))\n"
               "t.append(('005', 'Bosch Pere', 'barcelona', 0, datetime.date(2017, 5, 5)))\n"
               "t.append(('002', 'Zapata Ana', 'Lleida', 99.99, datetime.date(2021, 6, 15)))\n"
               "t.append(('004', 'Marti Joan', 'Tarragona', 1000, datetime.date(2018, 1, 20)))\n"
               "t.close()\n";
        int st = -1;
        std::string out = RunCmd("/usr/bin/python3 " + DataDir() + "/w.py " + DataDir() + "/VLEMP01.DBF 2>&1", &st);
        ASSERT_EQ(st, 0) << out;
        TZQ7Taula t(nullptr);
        t.SetSubdir("D:\\DATOS");
        t.SetTableName("VLEMP01.DBF");
        t.SetExclusive(true);
        t.OpenWithRetry();
        // The data is chosen so that each tag gives another order. TAG1 gives 001 002 003 004 005;
        // TAG2 gives 001 005 003 004 002, with "alba" first only because of UPPER; TAG3 gives 001
        // 005 002 003 004, from -5 up to 1000.
        t.TagDefinitions = {{"TAG1", "CODI", "", false, false},
                            {"TAG2", "UPPER(NOM)", "", false, false},
                            {"TAG3", "IMPORT", "", false, false}};
        CreateIndexFile(&t, "VLEMP01.CDX");
        // Ends the exclusive use, so that OpenGrid can open the same file afterwards.
        t.Close();
    }

    // The table comes back closed; the caller opens it, or leaves it closed when only its
    // properties matter.
    std::unique_ptr<TZQ7Taula> NewTable() {
        auto t = std::make_unique<TZQ7Taula>(nullptr);
        t->SetName("VLEMP");
        t->SetSubdir("D:\\DATOS");
        t->SetTableName("VLEMP01.DBF");
        return t;
    }
    void OpenTable(TZQ7Taula& t) {
        t.OpenWithRetry();
        SetupIndexes(&t);
    }

    void OpenGrid() {
        table = NewTable();
        table->OpenWithRetry();
        SetupIndexes(table.get());
        // With TAG1 the rows start in CODI order, so First lands on 001 and not on 003, the first
        // record in the file.
        table->SetIndexName("TAG1");
        table->First();
        source = std::make_unique<TDataSource>(nullptr);
        source->SetDataSet(table.get());
        form = new TForm(nullptr);
        form->SetName("FGRID");
        form->SetBounds(0, 0, 640, 260);
        // The form is the owner, so the grid is never deleted by itself.
        grid = new TZQ7DBGrid(form);
        grid->SetParent(form);
        grid->SetBounds(4, 4, 600, 220);
        grid->EsEdiGlo = true;
        grid->Tag1Camp = "CODI";
        grid->Tag2Camp = "NOM";
        grid->Tag3Camp = "IMPORT";
        // The layout tests count on this column order and on the common width of 100.
        for (const char* f : {"CODI", "NOM", "CIUTAT", "IMPORT", "ALTA"}) grid->AddColumn(f).Width = 100;
        grid->SetDataSource(source.get());
        ZQ7DBGridBarHooks.MayModify = [](TZQ7DBGrid*) { return true; };
        form->Show();
        // A widget gets the keyboard focus only in an active window, so this precedes SetFocus;
        // Focus() depends on it.
        QApplication::setActiveWindow(form->Handle());
        grid->SetFocus();
        Application->ProcessMessages();
        grid->Repaint();   // the first paint grants editing to a full-access user
        Application->ProcessMessages();
    }

    // The codes of the visible rows, top to bottom.
    std::string Codes() {
        std::string out;
        for (int r = 0; r < grid->VisibleRowCount(); ++r) {
            const std::string c = Trim(grid->CellText(0, r));
            // A blank code marks the end of the records, so rows below the last one add nothing.
            if (c.empty()) break;
            out += (out.empty() ? "" : " ") + c;
        }
        return out;
    }

    // x and y are relative to the control. Pending events are processed before returning, so the
    // caller can check the effect at once.
    void Click(TControl* c, int x, int y, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseClick(c->Handle(), b, Qt::NoModifier, QPoint(x, y));
        Application->ProcessMessages();
    }
    // Columns and visible rows count from 0; the click goes to the middle of the cell, away from
    // its borders.
    void ClickCell(int column, int row) {
        const TRect r = grid->CellRect(column, row);
        Click(grid, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    // Row -1 stands for the title row.
    void ClickTitle(int column) {
        const TRect r = grid->CellRect(column, -1);
        Click(grid, (r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    }
    // Keys go where a user's would, to whichever widget has the focus, such as an editor opened
    // inside the grid; without one they go to the grid.
    QWidget* Focus() {
        QWidget* w = QApplication::focusWidget();
        return w ? w : grid->Handle();
    }
    void Key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        QTest::keyClick(Focus(), k, m);
        Application->ProcessMessages();
    }
    // The focus is asked for again at each character, because the first one may open an editor
    // that must receive the rest.
    void Type(const std::string& text) {
        for (char ch : text) {
            QTest::keyClick(Focus(), ch);
            Application->ProcessMessages();
        }
    }

    // The records as Perl's XBase reads them: CODI|NOM|CIUTAT|IMPORT|ALTA.
    std::vector<std::string> PerlRows() {
        int st = -1;
        RunCmd("perl -MXBase -e 1 2>&1", &st);
        if (st != 0) {
            ADD_FAILURE() << "Perl XBase missing";
            return {};
        }
        // get_record returns the deletion mark ahead of the fields, so $r[0] skips deleted records
        // and 1..5 are the five fields, stripped of trailing blanks. No index is used: the rows
        // come in file order, 003 first.
        const std::string out = RunCmd(
            "perl -MXBase -e '$t = XBase->new(shift) or die XBase->errstr; "
            "for $i (0 .. $t->last_record) { @r = $t->get_record($i, qw(CODI NOM CIUTAT IMPORT ALTA)); "
            "next if $r[0]; print join(\"|\", map { s/\\s+$//r } @r[1..5]), \"\\n\" }' " +
                DataDir() + "/VLEMP01.DBF 2>&1",
            &st);
        EXPECT_EQ(st, 0) << out;
        std::vector<std::string> rows;
        size_t at = 0;
        // A last line without a newline is still kept, and a closing newline adds no empty row.
        while (at < out.size()) {
            size_t nl = out.find('\n', at);
            if (nl == std::string::npos) nl = out.size();
            rows.push_back(out.substr(at, nl - at));
            at = nl + 1;
        }
        return rows;
    }

    std::unique_ptr<TZQ7Taula> table, holder;
    std::unique_ptr<TDataSource> source;
    // Owned here and deleted in TearDown, unlike the grid below, which belongs to the form.
    TForm* form = nullptr;
    TZQ7DBGrid* grid = nullptr;
    std::vector<std::string> messages;
    int beeps = 0;
};
