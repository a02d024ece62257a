/*
 * Drives a data grid with synthesized Qt mouse, wheel and key events over a five-record table and
 * checks the visible order, the current record, the cell editor and what ends up in the file. The
 * tests share the fixture's table, grid, form, beep count and message list, so counters and the
 * current record carry over from one step of a test to the next. In TAG1 order the codes run 001
 * to 005, while the file stores them as 003 001 005 002 004, which is the order PerlRows returns.
 * Tests that check the file close the table first and then read it back with PerlRows. Marking
 * tests run small step scripts through RunSteps and read the result with MarkedCodes.
 */
#include <QImage>
#include <QPixmap>

#include <cstdlib>

#include "controls/windows/ZQ7BOTO.h"
#include "core/Stdutils.h"
#include "core/ZQ7OENPR.h"
#include "core/zq7Idiom.h"
#include "listing/PrintEntry.h"
#include "maintenance/windows/ZQ7EGP.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "tests/TestDirs.h"
#include "tests/maintenance/GridFixture.h"
#include "xbase/FileServices.h"

namespace {

using DataGrid = GridFixture;

// ---- sorting by clicking titles -------------------------------------------------------

struct SortStep {
    // Zero-based grid column: 0 CODI, 1 NOM, 2 CIUTAT, 3 IMPORT, 4 ALTA.
    int column;
    const char* codes;   // the visible order afterwards
    bool reversed;
    bool temporary;      // a temporary index carries the order
};

// The steps run on one grid and depend on their order: a step is reversed because the step before
// it clicked the same column. Coming back to CODI after IMPORT therefore starts ascending again.
// Adding or moving a step changes what the steps after it must expect.
TEST_F(DataGrid, TitleClicksSortByEachTagAndATemporaryIndexReversedOnASecondClick) {
    // The codes follow from the data. IMPORT sorts as numbers: -5 (001), 0 (005), 99.99 (002),
    // 120.5 (003), 1000 (004). CIUTAT puts "barcelona" (005) before "Girona" (001) because the key
    // is upper-cased.
    const SortStep steps[] = {
        {1, "001 005 003 004 002", false, false},   // NOM: TAG2 on UPPER(NOM)
        {1, "002 004 003 005 001", true, false},
        {3, "001 005 002 003 004", false, false},   // IMPORT: TAG3, numeric
        {0, "001 002 003 004 005", false, false},   // CODI: TAG1 again
        {0, "005 004 003 002 001", true, false},
        {2, "005 001 002 004 003", false, true},    // CIUTAT: no tag, a temporary UPPER(CIUTAT)
        {2, "003 004 002 001 005", true, true},
        {4, "005 004 001 003 002", false, true},    // ALTA: the previous temporary index goes
        {4, "002 003 001 004 005", true, true},
    };
    // Indexed by column. The entries for CIUTAT and ALTA are not read, since those steps are
    // marked temporary and take the other branch.
    const char* tags[] = {"TAG1", "TAG2", "", "TAG3", ""};
    std::string previousTemp;
    // Several checks repeat for each step, so the context string names the column and the expected
    // order in a failure.
    for (const SortStep& s : steps) {
        const std::string context = "column " + std::to_string(s.column) + " -> " + s.codes;
        ClickTitle(s.column);
        EXPECT_EQ(Codes(), s.codes) << context;
        EXPECT_EQ(table->Reverse, s.reversed) << context;
        EXPECT_TRUE(grid->IsSortedByColumn(s.column)) << context;
        EXPECT_EQ(grid->IsTempIndexColumn(s.column), s.temporary) << context;
        for (int c = 0; c < 5; ++c)
            if (c != s.column) EXPECT_FALSE(grid->IsSortedByColumn(c)) << context << " other " << c;
        if (!s.temporary) {
            EXPECT_EQ(table->IndexName(), tags[s.column]) << context;
        } else {
            ASSERT_FALSE(table->TempIndexFile.empty()) << context;
            // The table's TempIndexFile is reduced to its base name, and the index is then looked
            // for as a .CDX in the data directory.
            const std::string cdx = "D:\\DATOS\\" + FileBaseName(table->TempIndexFile) + ".CDX";
            EXPECT_TRUE(ZQ1FileExists(cdx, false)) << context;
            // A second click on the same column may keep the same index file, so the old file has
            // to be gone only when the name has changed, as when ALTA takes over from CIUTAT.
            if (!previousTemp.empty() && previousTemp != cdx) EXPECT_FALSE(ZQ1FileExists(previousTemp, false)) << context;
            previousTemp = cdx;
            EXPECT_TRUE(table->DropTempIndexOnClose);
        }
        // The cursor over the title tells what the next click does.
        const TRect r = grid->CellRect(s.column, -1);
        // Row -1 is the title row. The pointer first goes 60 pixels down, onto the records, where
        // the cursor must be the default one, and then back onto the title, so each step sees the
        // cursor change on entering the title.
        QTest::mouseMove(grid->Handle(), QPoint(r.Left + 20, r.Top + 60));
        Application->ProcessMessages();
        EXPECT_EQ(grid->Cursor(), crDefault) << context;
        QTest::mouseMove(grid->Handle(), QPoint(r.Left + 20, r.Top + 5));
        Application->ProcessMessages();
        // The cursor announces the next click, not the present order: an ascending column shows
        // the descending cursor, and a reversed one shows the ascending cursor.
        EXPECT_EQ(grid->Cursor(), s.reversed ? crColumnaOrdenadaAsc : crColumnaOrdenadaDesc) << context;
    }
    // Releasing the data source drops the temporary index and returns to TAG1.
    grid->SetDataSource(nullptr);
    // The last step left a reversed temporary index on ALTA, so these checks cover the file on
    // disk, the active tag and the direction together.
    EXPECT_TRUE(table->TempIndexFile.empty());
    EXPECT_FALSE(ZQ1FileExists(previousTemp, false));
    EXPECT_EQ(table->IndexName(), "TAG1");
    EXPECT_FALSE(table->Reverse);
}

// Clicks on one title cycle through three states here instead of two: ascending, descending, then
// no index at all. The setup needs both the program code KX and a shared settings table whose
// I_EMPRESA is blank.
TEST_F(DataGrid, AThirdClickReturnsToTheNaturalOrderForKXWithoutACompanyCode) {
    // The settings table is made by a small Python script that appends one record with an empty
    // I_EMPRESA. It takes the target path as its first argument.
    std::ofstream(DataDir() + "/k.py") << "import dbf, sys\n"
                                          "t = dbf.Table(sys.argv[1], 'I_EMPRESA C(10)', dbf_type='db3')\n"
                                          "t.open(dbf.READ_WRITE)\n"
                                          "t.append(('',))\n"
                                          "t.close()\n";
    int st = -1;
    // Standard error is merged into the output, so a failing script shows its own message in the
    // assertion below.
    const std::string out = RunCmd("/usr/bin/python3 " + DataDir() + "/k.py " + DataDir() + "/KXINI.DBF 2>&1", &st);
    ASSERT_EQ(st, 0) << out;
    auto settings = std::make_shared<TZQ7Taula>(nullptr);
    settings->SetSubdir("D:\\DATOS");
    settings->SetTableName("KXINI.DBF");
    settings->OpenWithRetry();
    // The settings table is put into the shared file list before the first title click, so it is
    // in place when the clicks are handled.
    ZQ7GLOB->Fitxers[17].SharedTable = settings;
    ZQ7GLOB->ProgramCode = "KX";
    // Leaves the title before entering it again, so the cursor is worked out afresh after each
    // click.
    auto cursorOver = [&](int column) {
        const TRect r = grid->CellRect(column, -1);
        QTest::mouseMove(grid->Handle(), QPoint(r.Left + 20, r.Top + 60));
        QTest::mouseMove(grid->Handle(), QPoint(r.Left + 20, r.Top + 5));
        Application->ProcessMessages();
        return grid->Cursor();
    };
    ClickTitle(1);
    EXPECT_EQ(cursorOver(1), crColumnaOrdenadaDesc);
    ClickTitle(1);
    EXPECT_EQ(Codes(), "002 004 003 005 001");
    // After the descending order the cursor announces the natural order, where the earlier sorting
    // test gets the ascending cursor at the same point.
    EXPECT_EQ(cursorOver(1), crColumnaOrdenadaNat);
    ClickTitle(1);
    EXPECT_EQ(table->IndexName(), "");
    EXPECT_FALSE(table->Reverse);
    table->First();
    // With no index the records come in the order they are stored in the file: 003 first, 004
    // last.
    EXPECT_EQ(Codes(), "003 001 005 002 004");
    EXPECT_EQ(cursorOver(1), crColumnaOrdenadaAsc);
}

// With EsEdiGlo off, a title click goes to the handler and leaves the index on TAG1. Turning
// PermetOrdenar on makes the same click sort by TAG2, and the handler is no longer called, so the
// count stays at 1.
TEST_F(DataGrid, TitleClicksGoToOnTitleClickWhenTheGridDoesNotSort) {
    grid->EsEdiGlo = false;
    int clicks = 0;
    grid->OnTitleClick = [&](TObject*) { ++clicks; };
    ClickTitle(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(table->IndexName(), "TAG1");
    grid->PermetOrdenar = true;
    ClickTitle(1);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(table->IndexName(), "TAG2");
}

// ---- cell editing ---------------------------------------------------------------------

TEST_F(DataGrid, TypedCellsAreWrittenAtOnceAndReadBackByPerlXBaseCrosscheck) {
    // ClickCell takes the column and then the visible row, both from zero. In TAG1 order row 1 is
    // record 002.
    ClickCell(1, 1);   // NOM of 002
    ASSERT_EQ(Trim(table->FieldByName("CODI")->AsString()), "002");
    Type("Xavi");
    ASSERT_TRUE(grid->EditorVisible());
    EXPECT_EQ(grid->ActiveEditor()->Text(), "Xavi");
    Key(Qt::Key_Return);
    EXPECT_FALSE(grid->EditorVisible());
    EXPECT_EQ(grid->SelectedIndex(), 2);   // Enter went on to the next cell
    EXPECT_EQ(Trim(table->FieldByName("NOM")->AsString()), "Xavi");

    // A letter in a number cell starts it empty; the digits follow.
    ClickCell(3, 0);   // IMPORT of 001
    Type("a");
    ASSERT_TRUE(grid->EditorVisible());
    EXPECT_EQ(Trim(grid->ActiveEditor()->Text()), "");
    // The comma is taken as the decimal separator, so "12,5" is stored as 12.5. The letter typed
    // before it opened the editor but left no text in it.
    Type("12,5");
    Key(Qt::Key_Return);
    EXPECT_FALSE(grid->EditorVisible());
    EXPECT_DOUBLE_EQ(table->FieldByName("IMPORT")->AsFloat(), 12.5);

    // A digit in a number cell starts it with the digit.
    ClickCell(3, 2);   // IMPORT of 003
    Type("7");
    ASSERT_TRUE(grid->EditorVisible());
    EXPECT_EQ(Trim(grid->ActiveEditor()->Text()), "7");
    Key(Qt::Key_Return);
    EXPECT_DOUBLE_EQ(table->FieldByName("IMPORT")->AsFloat(), 7);

    // The table is closed before the file is read from outside. The rows come in stored order, so
    // 003 is rows[0], 001 is rows[1] and 002 is rows[3].
    table->Close();
    const std::vector<std::string> rows = PerlRows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "003|Garcia Lopez|Valencia|7|20200301");
    EXPECT_EQ(rows[1], "001|alba Ruiz|Girona|12.5|20191231");
    EXPECT_EQ(rows[3], "002|Xavi|Lleida|99.99|20210615");
}

// A second table object on the same file plays the other user by holding record 003 in edit. Enter
// must then leave the editor open with the typed text and the field unchanged, and the same key
// must succeed once the holder lets go.
TEST_F(DataGrid, ARecordAnotherUserHoldsKeepsTheTypedValueInTheCellUntilItCanBeWritten) {
    holder = NewTable();
    OpenTable(*holder);
    // The index has to be set before moving: by TAG1 two records on from 001 is 003, while in
    // stored order two on from the first record is 005.
    holder->SetIndexName("TAG1");
    holder->First();
    holder->MoveBy(2);   // 003
    ASSERT_TRUE(holder->LockAndEdit());
    ClickCell(1, 2);
    Type("Nou");
    Key(Qt::Key_Return);
    EXPECT_EQ(messages.size(), 1u);   // the user is told the record is held
    ASSERT_TRUE(grid->EditorVisible());
    EXPECT_EQ(grid->ActiveEditor()->Text(), "Nou");
    EXPECT_EQ(Trim(table->FieldByName("NOM")->AsString()), "Garcia Lopez");
    EXPECT_GT(beeps, 0);
    // Moving away is refused while the value is pending.
    Key(Qt::Key_Down);
    EXPECT_EQ(Trim(table->FieldByName("CODI")->AsString()), "003");
    // Cancelling and closing the holder releases the record. The next Enter writes the text still
    // waiting in the editor, with nothing typed again.
    holder->Cancel();
    holder->Close();
    Key(Qt::Key_Return);
    EXPECT_FALSE(grid->EditorVisible());
    EXPECT_EQ(Trim(table->FieldByName("NOM")->AsString()), "Nou");
    table->Close();
    const std::vector<std::string> rows = PerlRows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "003|Nou|Valencia|120.5|20200301");
}

TEST_F(DataGrid, ARefusedValueBeepsAndKeepsTheEditorAndEscapeGivesTheFieldBack) {
    // The handler returns false to refuse a value. It is asked about the text in the editor before
    // the field is written, so CIUTAT still holds Girona at the end.
    grid->OnValida = [](TField*, std::string& s) { return Trim(s) != "MAL"; };
    ClickCell(2, 0);   // CIUTAT of 001
    Type("MAL");
    Key(Qt::Key_Return);
    EXPECT_EQ(beeps, 1);
    ASSERT_TRUE(grid->EditorVisible());
    Key(Qt::Key_Down);   // a scroll meanwhile is refused
    EXPECT_EQ(Trim(table->FieldByName("CODI")->AsString()), "001");
    Key(Qt::Key_Escape);
    EXPECT_FALSE(grid->EditorVisible());
    EXPECT_EQ(Trim(table->FieldByName("CIUTAT")->AsString()), "Girona");
    // A refused value is reported by the beep alone, unlike a held record, which also brings up a
    // message.
    EXPECT_TRUE(messages.empty());
}

TEST_F(DataGrid, TheFirstFieldOfAGlobalEditGridTakesNoTyping) {
    ClickCell(0, 0);
    Type("9");
    EXPECT_FALSE(grid->EditorVisible());
    EXPECT_FALSE(grid->CanEditColumn(0));
    EXPECT_TRUE(grid->CanEditColumn(1));
    // An editability test decides instead.
    ZQ7GLOB->Fitxers[kStaffFile].FieldDefs->GetItem(0).EditTest = [](const std::string&, TDataSet*) { return true; };
    // The field's own EditTest returns true and overrides the rule that closed column 0 a moment
    // before.
    EXPECT_TRUE(grid->CanEditColumn(0));
}

struct TabCase {
    TAutoPos autoPos;
    int expectedColumn;
    const char* expectedCode;
};
class DataGridTab : public GridFixture, public ::testing::WithParamInterface<TabCase> {};

// Starts on 001 in the last column, 4. With apContinuaAlFinal, Tab goes on to column 0 of 002;
// with apEsParaAlFinal, it stays where it is.
TEST_P(DataGridTab, TabInTheLastColumn) {
    grid->AutoPos = GetParam().autoPos;
    grid->SetSelectedIndex(4);
    Key(Qt::Key_Tab);
    EXPECT_EQ(grid->SelectedIndex(), GetParam().expectedColumn);
    EXPECT_EQ(Trim(table->FieldByName("CODI")->AsString()), GetParam().expectedCode);
}

INSTANTIATE_TEST_SUITE_P(Cells, DataGridTab,
                         ::testing::Values(TabCase{apContinuaAlFinal, 0, "002"}, TabCase{apEsParaAlFinal, 4, "001"}));

// OnPreValida decides column by column. From NOM of 001, Enter passes over CIUTAT, IMPORT and
// ALTA, moves to 002, passes over CODI and stops at NOM again, so the column index is unchanged
// and the record is the next one.
TEST_F(DataGrid, EnterOnTheGridSkipsColumnsThatCannotBeEditedWrappingToTheNextRecord) {
    // Only NOM may be edited: Enter from NOM walks to NOM of the next record.
    grid->OnPreValida = [](TField* f) { return f && f->FieldName == "NOM"; };
    grid->SetSelectedIndex(1);
    Key(Qt::Key_Return);
    EXPECT_EQ(grid->SelectedIndex(), 1);
    EXPECT_EQ(Trim(table->FieldByName("CODI")->AsString()), "002");
    // With no editable column at all the walk stops.
    grid->OnPreValida = [](TField*) { return false; };
    // When the handler refuses every column there is nowhere to stop, so this also checks that the
    // walk ends instead of going round without end.
    Key(Qt::Key_Return);
    EXPECT_FALSE(grid->EditorVisible());
}

struct DateCase {
    // Put into the field's Tag, which changes the dates the cell takes: 99/99/99 is refused with
    // 777 but accepted with 888. Impossible dates such as 32/01/21 are still refused with 888.
    int tag;
    const char* typed;
    bool accepted;
};
class DataGridDate : public GridFixture, public ::testing::WithParamInterface<DateCase> {};

TEST_P(DataGridDate, DateCellsAcceptWhatTheirFieldAllows) {
    const DateCase& c = GetParam();
    table->FieldByName("ALTA")->Tag = c.tag;
    ClickCell(4, 0);
    Key(Qt::Key_Delete);   // opens the cell emptied
    ASSERT_TRUE(grid->EditorVisible());
    grid->ActiveEditor()->SetText(c.typed);
    // The count is cleared after the cell has been opened, so that a beep counted below can only
    // come from ValidateValue. An accepted value must give none and a refused one exactly one.
    beeps = 0;
    EXPECT_EQ(grid->ActiveEditor()->ValidateValue(), c.accepted) << c.tag << " " << c.typed;
    EXPECT_EQ(beeps, c.accepted ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Cells, DataGridDate,
                         ::testing::Values(DateCase{0, "15/06/21", true}, DateCase{0, "31/02/21", false},
                                           DateCase{0, "15/06", true}, DateCase{777, "", true},
                                           DateCase{777, "99/99/99", false}, DateCase{888, "", true},
                                           DateCase{888, "99/99/99", true}, DateCase{888, "32/01/21", false}));

// Digits typed without separators are read as day, month and two-digit year: 010203 is 1 February
// 2003, stored as 20030201. The row of 004 is checked too, to show that a neighbouring record kept
// its date.
TEST_F(DataGrid, ADateTypedInACellIsWrittenWithItsCenturyCrosscheck) {
    ClickCell(4, 1);   // ALTA of 002
    Key(Qt::Key_Delete);
    ASSERT_TRUE(grid->EditorVisible());
    Type("010203");
    Key(Qt::Key_Return);
    EXPECT_FALSE(grid->EditorVisible());
    table->Close();
    const std::vector<std::string> rows = PerlRows();
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[3], "002|Zapata Ana|Lleida|99.99|20030201");
    EXPECT_EQ(rows[4], "004|Marti Joan|Tarragona|1000|20180120");
}

// ---- title menu, keys of the window ----------------------------------------------------

TEST_F(DataGrid, TheTitleMenuOffersWhatTheColumnAllows) {
    ZQ7GLOB->Fitxers[kStaffFile].FieldDefs->GetItem(2).Detail = 1;   // CIUTAT shown read-only
    // Writes the menu as one digit per entry, 1 for enabled and 0 for disabled, with a minus
    // before a hidden entry. "11-10" is four entries: sort and search enabled, end search hidden
    // but enabled, replace disabled.
    auto state = [&](int column) {
        grid->PrepareTitleMenu(column, false);
        std::string s;
        for (const auto& e : grid->TitleMenu()) s += std::string(e.Visible ? "" : "-") + (e.Enabled ? "1" : "0");
        return s;
    };
    // sort, search, end search (hidden without a search), replace
    EXPECT_EQ(state(1), "11-11");
    // The read-only CIUTAT loses just the replace entry; sorting and searching do not change the
    // data and stay enabled.
    EXPECT_EQ(state(2), "11-10");
    grid->MenuBloquejat = true;
    EXPECT_EQ(state(1), "00-00");
    grid->MenuBloquejat = false;
    grid->EsEdiGlo = false;
    EXPECT_EQ(state(1), "01-10");
    // Allowing sorting brings back the first entry alone. Replace stays disabled while EsEdiGlo is
    // off.
    grid->PermetOrdenar = true;
    EXPECT_EQ(state(1), "11-10");
    EXPECT_EQ(grid->MenuColumn(), 1);
}

// Keys pressed in the grid are passed on to buttons of its window: F3 to the F3 button, Ctrl+F3 to
// the button with Tag 226, and a letter to the button that has it as its large caption letter.
// Each count must be exactly 1, so Ctrl+F3 must not click the F3 button as well.
TEST_F(DataGrid, FunctionKeysAndLargeLettersClickTheWindowsButtons) {
    auto* f3 = new TZQ7BotoF3(form);
    f3->SetParent(form);
    f3->SetBounds(0, 230, 30, 24);
    auto* change = new TZQ7Boto2Lin(form);
    change->SetParent(form);
    change->SetBounds(40, 230, 90, 24);
    change->Tag = 226;
    auto* images = new TZQ7Boto2Lin(form);
    images->SetParent(form);
    images->SetBounds(140, 230, 90, 24);
    images->SetCaptionLlGran("I");
    int f3Clicks = 0, changeClicks = 0, imageClicks = 0;
    f3->OnClick = [&](TObject*) { ++f3Clicks; };
    change->OnClick = [&](TObject*) { ++changeClicks; };
    images->OnClick = [&](TObject*) { ++imageClicks; };
    grid->SetFocus();
    Application->ProcessMessages();
    Key(Qt::Key_F3);
    Key(Qt::Key_F3, Qt::ControlModifier);
    Type("I");
    EXPECT_EQ(f3Clicks, 1);
    EXPECT_EQ(changeClicks, 1);
    EXPECT_EQ(imageClicks, 1);
    EXPECT_FALSE(grid->EditorVisible());   // the letter went to the button
    // The bar, when the window has one, takes F3 first.
    ZQ7DBGridBarHooks.ClickF3 = [](TZQ7DBGrid*) { return true; };
    // The hook returns true, which means the key has been dealt with, so the button's count stays
    // at 1.
    Key(Qt::Key_F3);
    EXPECT_EQ(f3Clicks, 1);
    // Esc closes the window.
    Key(Qt::Key_Escape);
    EXPECT_FALSE(form->Visible());
}

TEST_F(DataGrid, ADoubleClickOnACellCallsTheGridsHandler) {
    int doubles = 0;
    grid->OnDblClick = [&](TObject*) { ++doubles; };
    const TRect r = grid->CellRect(1, 2);
    QTest::mouseDClick(grid->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(r.Left + 5, r.Top + 5));
    Application->ProcessMessages();
    EXPECT_EQ(doubles, 1);
    EXPECT_FALSE(grid->EditorVisible());
}

TEST_F(DataGrid, TheWheelStepsThroughTheRecords) {
    // An angle delta of 120 is one notch of a usual wheel, and each notch moves one record: two
    // notches go from 001 to 003.
    QWheelEvent down(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->Handle(), &down);
    QApplication::sendEvent(grid->Handle(), &down);
    EXPECT_EQ(Trim(table->FieldByName("CODI")->AsString()), "003");
    // With Alt held, a notch the other way leaves the table on 003.
    QWheelEvent alt(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::AltModifier,
                    Qt::NoScrollPhase, false);
    QApplication::sendEvent(grid->Handle(), &alt);
    EXPECT_EQ(Trim(table->FieldByName("CODI")->AsString()), "003");
}

TEST_F(DataGrid, TheRecordBarCanShowOnlyWhileTheTableIsFiltered) {
    grid->BarraNomesAmbFiltre = true;
    // Called with no filter set, so that the bar is brought into line with the new setting and
    // hides.
    grid->ClearGlobalEditFilter(table.get(), "");
    EXPECT_FALSE(grid->RecordBar()->Visible());
    grid->ApplyGlobalEditFilter(table.get(), "", "CODI<'004'");
    EXPECT_TRUE(table->Filtered());
    // The condition is stored inside parentheses. The bar appears with the filter and goes again
    // when it is cleared.
    EXPECT_EQ(table->Filter(), "(CODI<'004')");
    EXPECT_TRUE(grid->RecordBar()->Visible());
    table->First();
    EXPECT_EQ(Codes(), "001 002 003");
    grid->ClearGlobalEditFilter(table.get(), "");
    EXPECT_FALSE(table->Filtered());
    EXPECT_FALSE(grid->RecordBar()->Visible());
}

// ---- keys ---------------------------------------------------------------------------------

TEST_F(DataGrid, UpAndDownAtTheEndsBeepOrAppend) {
    Key(Qt::Key_Up);
    EXPECT_EQ(beeps, 1);
    Key(Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(beeps, 1);
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(Trim(table->FieldByName("CODI")->AsString()), "005");
    Key(Qt::Key_Down);
    EXPECT_EQ(beeps, 2);
    EXPECT_EQ(table->State(), dsBrowse);
    grid->EsEdiGlo = false;   // a global-edit grid never shows a new record
    grid->Rectificacio = reAlta;
    grid->SetSelectedIndex(3);
    int inserted = 0;
    // Counts its calls and returns true, which lets the insertion go ahead. The new record starts
    // at column 0 although column 3 was selected, and no beep is added.
    grid->OnInserta = [&](TZQ7DBGrid*) { return ++inserted > 0; };
    Key(Qt::Key_Down);
    EXPECT_EQ(table->State(), dsInsert);
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(grid->SelectedIndex(), 0);
    EXPECT_EQ(beeps, 2);
}

// With three visible rows a page moves two records: 001, 003, 005. Page up from 005 proves the
// step, since three records back would be 002, not 003.
TEST_F(DataGrid, PageDownAndUpMoveByTheVisibleRows) {
    grid->SetBounds(4, 4, 600, 4 + 20 + 3 * 20);   // three visible rows
    ASSERT_EQ(grid->VisibleRowCount(), 3);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(Trim(table->FieldByName("CODI")->AsString()), "003");
    Key(Qt::Key_PageDown);
    EXPECT_EQ(Trim(table->FieldByName("CODI")->AsString()), "005");
    Key(Qt::Key_PageUp);
    EXPECT_EQ(Trim(table->FieldByName("CODI")->AsString()), "003");
}

// ---- record bar ---------------------------------------------------------------------------

TEST_F(DataGrid, TheRecordBarMovesTheTableAndFollowsItsEnds) {
    TZQ7DBBarraScrollV* bar = grid->RecordBar();
    ASSERT_TRUE(bar->Visible());
    // One digit per button in the order first, page up, previous, next, page down, last. On the
    // first record the three upward buttons are off, giving "000111"; on the last it is "111000".
    auto enabled = [&] {
        std::string s;
        for (auto* b : {bar->bs_Pri, bar->bs_PagAnt, bar->bs_RegAnt, bar->bs_RegSeg, bar->bs_PagSeg, bar->bs_Ult})
            s += b->Enabled() ? '1' : '0';
        return s;
    };
    EXPECT_EQ(enabled(), "000111");
    // Holding the next-record button moves at once and repeats on its timer.
    QTest::mousePress(bar->bs_RegSeg->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    Application->ProcessMessages();
    EXPECT_EQ(Trim(table->FieldByName("CODI")->AsString()), "002");
    // The timer exists only while the button is held. It starts at 500 and the first tick shortens
    // it to 100; the tick is called directly so that the test need not wait.
    ASSERT_NE(bar->bs_RegSeg->RepeatTimer(), nullptr);
    EXPECT_EQ(bar->bs_RegSeg->RepeatTimer()->Interval(), 500);
    bar->bs_RegSeg->RepeatTick();
    EXPECT_EQ(bar->bs_RegSeg->RepeatTimer()->Interval(), 100);
    EXPECT_EQ(Trim(table->FieldByName("CODI")->AsString()), "003");
    QTest::mouseRelease(bar->bs_RegSeg->Handle(), Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    Application->ProcessMessages();
    EXPECT_EQ(bar->bs_RegSeg->RepeatTimer(), nullptr);
    EXPECT_EQ(enabled(), "111111");
    Click(bar->bs_Ult, 3, 3);
    EXPECT_EQ(Trim(table->FieldByName("CODI")->AsString()), "005");
    EXPECT_EQ(enabled(), "111000");
    // The empty track pages: above its middle up, below it down, nothing near the ends.
    const int h3 = 3 * TZQ7BarraScrollV::ButtonHeight();
    Click(bar, 3, h3 + 4);
    EXPECT_EQ(Trim(table->FieldByName("CODI")->AsString()), "001");
    Click(bar, 3, bar->Height() - h3 - 4);
    EXPECT_EQ(Trim(table->FieldByName("CODI")->AsString()), "005");
    Click(bar->bs_Pri, 3, 3);
    EXPECT_EQ(Trim(table->FieldByName("CODI")->AsString()), "001");
    // An empty table: all six off, and typing starts no editor.
    grid->ApplyGlobalEditFilter(table.get(), "", "CODI='999'");
    table->First();
    Application->ProcessMessages();
    EXPECT_EQ(enabled(), "000000");
    grid->SetFocus();
    Type("x");
    EXPECT_FALSE(grid->EditorVisible());
}

// ---- looks --------------------------------------------------------------------------------

struct CaptionCase {
    const char* caption;
    int room;   // in characters of width 10
    const char* shown;
};
class TitleCaptionTest : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(TitleCaptionTest, NarrowTitlesAreCutWithADot) {
    // Gives each byte a width of 10, so the results do not depend on an installed font.
    const auto width = [](const std::string& s) { return static_cast<int>(s.size()) * 10; };
    EXPECT_EQ(FitTitleCaption(GetParam().caption, GetParam().room * 10, width), GetParam().shown);
}

// "Nombre" is 60 wide, yet a room of 60 is not enough and it becomes "Nomb.", so some margin is
// needed beside the text. The accented letters are single bytes. The first caption with one is
// written as two literals because the d that follows is a hexadecimal digit and would be read as
// part of the escape.
INSTANTIATE_TEST_SUITE_P(Titles, TitleCaptionTest,
                         ::testing::Values(CaptionCase{"Nombre", 9, "Nombre"}, CaptionCase{"Nombre", 6, "Nomb."},
                                           CaptionCase{"C\xF3" "digo", 6, "Cod."},
                                           CaptionCase{"N\xFAmero", 6, "N\xFAm."},
                                           CaptionCase{"N\xFAmero", 5, "N\xFAm."}));

TEST_F(DataGrid, ScreenshotShowsTheSortedGridWithTheSelectedCell) {
    ClickTitle(1);
    ClickCell(1, 2);
    grid->Repaint();
    Application->ProcessMessages();
    const QImage img = form->Handle()->grab().toImage();
    ASSERT_FALSE(img.isNull());
    // The selected cell is drawn in the highlight colour.
    const TRect r = grid->CellRect(1, 2);
    // The picture is of the whole form while CellRect counts from the grid's corner, so the grid's
    // position is added. The point lies near the cell's lower left corner.
    const QColor c = img.pixelColor(grid->Left() + r.Left + 3, grid->Top() + r.Bottom - 2);
    EXPECT_EQ(c, ToQColor(clHighlight));
    // The picture is saved only when the variable names a directory; the checks above run either
    // way.
    if (const char* dir = std::getenv("ZQ_SCREENSHOTS")) img.save(QString(dir) + "/data-grid.png");
}

// ---- marking rows ------------------------------------------------------------------------

// The codes of the marked records in tag order; the table stays where it was.
std::string MarkedCodes(TZQ7DBGrid* grid, TZQ7Taula& table) {
    // CurrentMarked answers for the record the table is on, so the table has to be walked. Going
    // back to the bookmark matters because callers check the current record afterwards.
    const TBookmark here = table.GetBookmark();
    std::string out;
    for (table.First(); !table.Eof(); table.Next())
        if (grid->CurrentMarked()) out += (out.empty() ? "" : " ") + Trim(table.FieldByName("CODI")->AsString());
    table.GotoBookmark(here);
    return out;
}

// Steps: "S+Down"/"S+Up" keys with Shift, "Down"/"Up" without, "C<row>" a
// plain click on a visible row, "SC<row>" a click with Shift, "T" a letter
// typed in a cell.
void RunSteps(TZQ7DBGrid* grid, const std::string& steps) {
    size_t at = 0;
    while (at < steps.size()) {
        size_t end = steps.find(' ', at);
        if (end == std::string::npos) end = steps.size();
        const std::string s = steps.substr(at, end - at);
        // Steps are separated by single spaces. After the last step this goes past the end of the
        // string and ends the loop.
        at = end + 1;
        // Clicks the middle of column 1 in the given visible row, counted from zero, with the
        // modifiers asked for.
        auto click = [&](int row, Qt::KeyboardModifiers m) {
            const TRect r = grid->CellRect(1, row);
            QTest::mouseClick(grid->Handle(), Qt::LeftButton, m, QPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2));
            Application->ProcessMessages();
        };
        // Whole names are compared first. "SC" must be tested as a prefix apart from "C" because
        // the rest of the text is the row number: "SC3" is a Shift click on row 3. An unknown step
        // is reported as a failure and the run goes on.
        if (s == "S+Down") QTest::keyClick(grid->Handle(), Qt::Key_Down, Qt::ShiftModifier);
        else if (s == "S+Up") QTest::keyClick(grid->Handle(), Qt::Key_Up, Qt::ShiftModifier);
        else if (s == "Down") QTest::keyClick(grid->Handle(), Qt::Key_Down);
        else if (s == "Up") QTest::keyClick(grid->Handle(), Qt::Key_Up);
        else if (s.rfind("SC", 0) == 0) click(std::stoi(s.substr(2)), Qt::ShiftModifier);
        else if (s[0] == 'C') click(std::stoi(s.substr(1)), Qt::NoModifier);
        else if (s == "T") QTest::keyClick(grid->Handle(), 'q');
        else ADD_FAILURE() << "step " << s;
        Application->ProcessMessages();
    }
}

// The marks are the range from the record where Shift was first used to the current one, so
// turning back shrinks it: down twice from 001 marks 001 to 003, and one step up leaves 001 and
// 002. A plain arrow or a typed letter drops the marks but leaves multi-selection on, while a
// plain click turns it off.
TEST_F(DataGrid, ShiftWithTheArrowsOrTheMouseMarksRecordsAndOtherMovesDropTheMarks) {
    struct Case {
        bool allowed;   // DeixaMarcar
        const char* steps;
        const char* marked;
        const char* current;
        bool multi = true;   // multi-selection is on afterwards
    };
    // In "Down Down Down S+Up S+Up S+Down" the range starts at 004, grows up to 002 and shrinks
    // again to 003 and 004. The two cases with marking disallowed show that Shift then moves just
    // as without it.
    const Case cases[] = {
        {true, "S+Down S+Down", "001 002 003", "003"},
        {true, "S+Down S+Down S+Up", "001 002", "002"},
        {true, "Down Down S+Up S+Up S+Up", "001 002 003", "001"},   // the last one beeps at the start
        {true, "S+Down S+Down Down", "", "004"},
        {true, "Down Down Down S+Up S+Up S+Down", "003 004", "003"},
        {true, "SC3", "001 002 003 004", "004"},
        {true, "C2 SC0", "001 002 003", "001"},
        {true, "S+Down SC3 S+Down", "001 002 003 004 005", "005"},
        {true, "S+Down S+Down C4", "", "005", false},
        {true, "S+Down S+Down T", "", "003"},
        {false, "S+Down S+Down", "", "003", false},
        {false, "SC3", "", "004", false},
    };
    grid->RowSelect = true;
    for (const Case& c : cases) {
        // The cases share one grid, so marks, editor, record and column are all reset before each
        // one.
        grid->SetMultiSelect(false);
        // Escape is sent only when an editor is open, as after the step "T"; without an editor it
        // would close the window.
        if (grid->EditorVisible()) Key(Qt::Key_Escape);
        table->First();
        grid->RefreshRows();
        grid->DeixaMarcar = c.allowed;
        grid->SetSelectedIndex(1);
        grid->SetFocus();
        Application->ProcessMessages();
        RunSteps(grid, c.steps);
        EXPECT_EQ(MarkedCodes(grid, *table), c.marked) << c.steps;
        EXPECT_EQ(Trim(table->FieldByName("CODI")->AsString()), c.current) << c.steps;
        EXPECT_EQ(grid->MultiSelect(), c.multi) << c.steps;
    }
}

TEST_F(DataGrid, DeleteRemovesTheMarkedRecordsAndNothingElseCrosscheck) {
    grid->DeixaMarcar = true;
    grid->RowSelect = true;
    // Goes to 002, extends to 004 and comes back one, so 002 and 003 are marked and 003 is
    // current.
    RunSteps(grid, "Down S+Down S+Down S+Up");   // 002 and 003
    ASSERT_EQ(MarkedCodes(grid, *table), "002 003");
    // The grid is drawn alone into its own image, so cell positions need no offset. Row 1 (002) is
    // marked but not current, which shows that the highlight comes from the mark; row 3 (004) is
    // not marked.
    QImage img(grid->Width(), grid->Height(), QImage::Format_RGB32);
    grid->Handle()->render(&img);
    const TRect marked = grid->CellRect(2, 1), other = grid->CellRect(2, 3);
    EXPECT_EQ(img.pixelColor(marked.Left + 3, marked.Bottom - 3), ToQColor(clHighlight));
    EXPECT_NE(img.pixelColor(other.Left + 3, other.Bottom - 3), ToQColor(clHighlight));
    // Another user holds 003: its deletion is refused and told, and what is
    // still there stays marked.
    holder = NewTable();
    OpenTable(*holder);
    holder->SetIndexName("TAG1");
    holder->First();
    holder->MoveBy(2);   // 003
    ASSERT_TRUE(holder->LockAndEdit());
    std::vector<std::string> errors;
    // The refusal may arrive as an exception or as a message, so both are collected and must add
    // up to one. The handler refers to a local vector and is removed straight after the key.
    Application->OnException = [&](TObject*, const std::exception& e) { errors.push_back(e.what()); };
    Key(Qt::Key_Delete);
    Application->OnException = nullptr;
    EXPECT_EQ(errors.size() + messages.size(), 1u);
    const std::string left = MarkedCodes(grid, *table);
    // Whether 002 is already gone depends on how the deletion deals with a refusal, so both
    // outcomes are accepted. The held 003 must remain marked in either case.
    EXPECT_TRUE(left == "003" || left == "002 003") << left;
    holder->Cancel();
    holder->Close();
    // With the holder closed, the same key deletes what was still marked and leaves no marks
    // behind.
    Key(Qt::Key_Delete);
    EXPECT_EQ(grid->MarkedCount(), 0);
    table->First();
    grid->RefreshRows();
    EXPECT_EQ(Codes(), "001 004 005");
    // Nothing marked: Delete deletes nothing.
    Key(Qt::Key_Delete);
    table->Close();
    const std::vector<std::string> rows = PerlRows();
    ASSERT_EQ(rows.size(), 3u);
    // The survivors are compared in full and in stored order, to show that deleting left their
    // other fields alone.
    EXPECT_EQ(rows[0], "001|alba Ruiz|Girona|-5|20191231");
    EXPECT_EQ(rows[1], "005|Bosch Pere|barcelona|0|20170505");
    EXPECT_EQ(rows[2], "004|Marti Joan|Tarragona|1000|20180120");
}

// ---- the grid's listing ---------------------------------------------------------------

// The global-edit grid's listing goes to the job runner with a title: with
// the Spanish catalogue its title text, which names the job and its
// printer's file, is no empty one.
TEST_F(DataGrid, TheGlobalEditListingsJobHasATitle) {
    ZQ7GLOB->Idioma->Library->SetFitxer(std::string(ZQ_BIN_DIR_DEFAULT) + "/TRVLNG01.DLL");
    // Kept so that the replacement can be undone. The substitute Run carries out the operation
    // directly with its own wait state and reports success.
    const TZQ7ProgressHandlers saved = ProgressHandlers;
    ProgressHandlers.Run = [](int, int, const std::string&, const std::string&, bool, const TProgressOperation& Op) {
        TZQ7WaitState state;
        Op(state);
        return true;
    };
    std::vector<TListingRequest> runs;
    // Records each request and returns 0 in place of running the listing, so the test can look at
    // what would have been started.
    RunListingHook = [&runs](const TListingRequest& R) {
        runs.push_back(R);
        return uint16_t(0);
    };
    {
        // The window lives in its own block and is destroyed while the substitutes are still in
        // place.
        TZQ7EGPF window(nullptr);
        window.Grid = grid;
        window.BotonsIdentificaLListat();
    }
    // The hook refers to the local list and must not outlive it. It is cleared before the
    // assertion below, because a failed ASSERT leaves the test at once.
    RunListingHook = nullptr;
    ProgressHandlers = saved;
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_NE(Trim(ZQ7GLOB->Idioma->CaptionText(runs[0].TitleText)), "") << "text " << runs[0].TitleText;
    ZQ7GLOB->Idioma->Library->SetFitxer("");
}

}  // namespace
