#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/ZQ7BOTO.h"
#include "controls/ZQ7SGRID.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"

namespace {

// A grid of two data columns whose kinds the test sets, then a button.
class CellEditor : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        ZQ7GLOB->ProgramName.clear();
        BeepHook = [this](unsigned) { ++beeps; };
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 420, 260);
        grid = new TZQ7SGrid(form);
        grid->SetParent(form);
        grid->SetBounds(5, 5, 400, 200);
        grid->SetColCount(3);
        grid->SetRowCount(3);   // row 2 filled: entering does not open the editor by itself
        grid->SetCells(1, 2, "12");
        grid->SetCells(2, 2, "fill");
        grid->Escritura = true;
        grid->DefaultDate = EncodeDate(2026, 6, 10);
        grid->OnGetEditType = [this](TObject*, int c, int, TZQ7TipusEdit& t, uint16_t& l, uint16_t& d, bool&) {
            t = c == 1 ? kind1 : kind2;
            l = c == 1 ? len1 : 10;
            d = c == 1 ? dec1 : 0;
        };
        next = new TZQ7BotoKv(form);
        next->SetParent(form);
        next->SetTop(210);
    }
    void TearDown() override {
        delete form;
        BeepHook = nullptr;
    }
    void focus(int col = 1, int row = 1) {
        form->Show();
        QApplication::setActiveWindow(form->Handle());
        grid->SetFocus();
        Application->ProcessMessages();
        grid->MoveTo(col, row);
    }
    void type(const std::string& text) {
        for (char ch : text) {
            if (ch == '\r') QTest::keyClick(grid->Handle(), Qt::Key_Return);
            else if (ch == '\b') QTest::keyClick(grid->Handle(), Qt::Key_Backspace);
            else QTest::keyClicks(grid->Handle(), QString(QChar(ch)));
        }
        Application->ProcessMessages();
    }
    void insertKey() {
        QTest::keyClick(grid->Handle(), Qt::Key_Insert);
        Application->ProcessMessages();
    }
    TZQ7TipusEdit kind1 = tCaracter, kind2 = tCaracter;
    uint16_t len1 = 10, dec1 = 0;
    TForm* form = nullptr;
    TZQ7SGrid* grid = nullptr;
    TZQ7BotoKv* next = nullptr;
    int beeps = 0;
};

struct OpenCase {
    const char* name;
    TZQ7TipusEdit kind;
    int length, decimals;
    char key;
    bool opens;
    const char* text;
};
class OpeningKey : public CellEditor, public ::testing::WithParamInterface<OpenCase> {};
TEST_P(OpeningKey, TheFirstKeyDecidesWhetherAndHowTheEditorOpens) {
    const OpenCase& c = GetParam();
    kind1 = c.kind;
    len1 = static_cast<uint16_t>(c.length);
    dec1 = static_cast<uint16_t>(c.decimals);
    focus();
    type(std::string(1, c.key));
    EXPECT_EQ(grid->EditorVisible(), c.opens);
    if (c.opens) EXPECT_EQ(grid->EditorText(), c.text);
}
INSTANTIATE_TEST_SUITE_P(
    Keys, OpeningKey,
    ::testing::Values(OpenCase{"NumberWithoutLength", tNumeric, 0, 0, '5', false, ""},
                      OpenCase{"MinusInPositiveMoney", tMonedaPositiu, 10, 2, '-', false, ""},
                      OpenCase{"MinusInMoney", tMoneda, 10, 2, '-', true, "-"},
                      OpenCase{"LetterInNumber", tNumeric, 10, 0, 'x', false, ""},
                      OpenCase{"LetterInDate", tData, 10, 0, 'x', true, " "},
                      OpenCase{"DigitInDate", tData, 10, 0, '3', true, "3"},
                      OpenCase{"LetterInText", tCaracter, 10, 0, 'q', true, "q"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CellEditor, FirstUnderscoreMarksTheCaretAndSetsOverwrite) {
    grid->SetCells(1, 1, "12_34");
    focus();
    insertKey();
    EXPECT_EQ(grid->EditorText(), "12 34");
    EXPECT_TRUE(OverwriteMode);
    grid->CloseEditor();
    grid->SetCells(1, 1, "12_");
    insertKey();
    EXPECT_EQ(grid->EditorText(), "12");
    EXPECT_FALSE(OverwriteMode);
}

struct DateCase {
    const char* name;
    int length;
    const char* cell;
    const char* typed;
    const char* stored;
};
class DateEntry : public CellEditor, public ::testing::WithParamInterface<DateCase> {};
TEST_P(DateEntry, DatesAreCompletedAndStored) {
    kind1 = tData;
    len1 = static_cast<uint16_t>(GetParam().length);
    grid->SetCells(1, 1, GetParam().cell);
    focus();
    if (*GetParam().typed) type(GetParam().typed);
    else insertKey();
    type("\r");
    EXPECT_FALSE(grid->EditorVisible());
    EXPECT_EQ(grid->Cells(1, 1), GetParam().stored);
    EXPECT_EQ(beeps, 0);
}
INSTANTIATE_TEST_SUITE_P(
    Dates, DateEntry,
    ::testing::Values(DateCase{"DayMonthTakeTheDefaultYear", 10, "", "05/03", "05/03/2026"},
                      DateCase{"TwoDigitYearByThePivot", 10, "", "05/03/90", "05/03/1990"},
                      DateCase{"TwoDigitYearAfter2000", 10, "", "05/03/20", "05/03/2020"},
                      // Shown as "05/03/26" and read back: the date keeps its own century.
                      DateCase{"ShownDateKeepsItsCentury", 10, "05/03/1926", "", "05/03/1926"},
                      DateCase{"ShortDateGetsTheDefaultYear", 5, "", "05/03", "05/03/26"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CellEditor, AnImpossibleOrRefusedDateKeepsTheEditorOpenAndBeeps) {
    kind1 = tData;
    grid->SetCells(2, 1, "x");   // the row is not blank
    focus();
    type("31/02\r");
    EXPECT_TRUE(grid->EditorVisible());
    EXPECT_EQ(beeps, 1);
    grid->OnValidaEspecialData = [](TObject*, int, int, std::string&) { return false; };
    grid->SetEditorText("01/02");
    type("\r");
    EXPECT_TRUE(grid->EditorVisible());
    EXPECT_EQ(beeps, 2);
}

TEST_F(CellEditor, NumbersAreNormalisedThroughTheirValue) {
    kind1 = tNumeric;
    dec1 = 2;
    focus();
    type("007,50\r");
    EXPECT_EQ(grid->Cells(1, 1), "7,5");
}

TEST_F(CellEditor, EnterOnTheLastCellOfAFullGridMovesToTheNextControl) {
    grid->PermetCreixer = false;
    grid->OnPreValida = [](TObject*) { return true; };
    grid->SetCells(1, 1, "x");
    focus(2, 2);
    type("z\r");
    EXPECT_EQ(grid->Cells(2, 2), "z");
    EXPECT_TRUE(next->Focused());
    EXPECT_EQ(grid->RowCount(), 3);
}

TEST_F(CellEditor, BackspaceOnAnUntouchedCellMovesBackAndReopens) {
    grid->OnPreValida = [](TObject*) { return true; };
    grid->AutoRetro = apContinuaAlFinal;
    grid->KeepEditing = true;
    grid->SetCells(1, 1, "ab");
    grid->SetCells(2, 1, "cd");
    focus(2);
    insertKey();
    type("\b");
    EXPECT_EQ(grid->Col(), 1);
    EXPECT_TRUE(grid->EditorVisible());
    EXPECT_EQ(grid->EditorText(), "ab");
    EXPECT_EQ(grid->Cells(2, 1), "cd");
}

TEST_F(CellEditor, TypingOverAnUntouchedCellReplacesItsText) {
    grid->SetCells(1, 1, "old");
    focus();
    grid->OpenEditor();   // the whole text selected
    type("n\r");
    EXPECT_EQ(grid->Cells(1, 1), "n");
}

TEST_F(CellEditor, InsertOpensWithTheCaretAtTheStartAndTheCaretKeysMoveIt) {
    grid->SetCells(1, 1, "old");
    focus();
    OverwriteMode = false;
    insertKey();
    EXPECT_EQ(grid->EditorCaret(), 0);
    type("n");
    EXPECT_EQ(grid->EditorText(), "nold");
    QTest::keyClick(grid->Handle(), Qt::Key_End);
    type("s");
    EXPECT_EQ(grid->EditorText(), "nolds");
    QTest::keyClick(grid->Handle(), Qt::Key_Left);
    QTest::keyClick(grid->Handle(), Qt::Key_Left);
    QTest::keyClick(grid->Handle(), Qt::Key_Delete);
    EXPECT_EQ(grid->EditorText(), "nols");
    type("\b");
    EXPECT_EQ(grid->EditorText(), "nos");
    EXPECT_EQ(grid->Col(), 1);   // still editing the same cell
    OverwriteMode = true;
    QTest::keyClick(grid->Handle(), Qt::Key_Home);
    type("N");
    EXPECT_EQ(grid->EditorText(), "Nos");
    type("\r");
    EXPECT_EQ(grid->Cells(1, 1), "Nos");
}

}  // namespace

namespace {

TEST_F(CellEditor, DateLeftEmptyWithEnterKeepsTheRowBlank) {
    kind1 = tData;
    grid->SetRowCount(2);   // one new row
    focus();
    grid->OpenEditor();
    grid->SetEditorText("");
    QTest::keyClick(grid->Handle(), Qt::Key_Return);
    Application->ProcessMessages();
    EXPECT_EQ(grid->Cells(1, 1), "10/06/2026");   // the default date went in
    grid->CloseEditor();
    grid->MoveTo(1, 1);
    EXPECT_TRUE(grid->IsRowBlank(1));   // still nothing typed on the row
    // On another column the date counts as data.
    grid->MoveTo(2, 1);
    EXPECT_FALSE(grid->IsRowBlank(1));
}

TEST_F(CellEditor, TypedDateMakesTheRowHoldData) {
    kind1 = tData;
    grid->SetRowCount(2);
    focus();
    type("0506\r");
    grid->CloseEditor();
    grid->MoveTo(1, 1);
    EXPECT_EQ(grid->Cells(1, 1), "05/06/2026");
    EXPECT_FALSE(grid->IsRowBlank(1));
}

TEST_F(CellEditor, DatesAndTimesTakeTheirSeparatorsAsDigitsAreTyped) {
    kind1 = tData;
    kind2 = tHora;
    focus();
    type("1203269");   // the ninth character does not fit "dd/mm/yy"
    EXPECT_EQ(grid->EditorText(), "12/03/26");
    type("\r");
    EXPECT_EQ(grid->Cells(1, 1), "12/03/2026");
    grid->CloseEditor();
    grid->MoveTo(2, 1);
    type("0930");
    EXPECT_EQ(grid->EditorText(), "09:30");
}

TEST_F(CellEditor, SubaccountsAndTimesAreStoredAsTheTypedFieldStoresThem) {
    kind1 = tSubcompte;
    kind2 = tHora;
    focus();
    type("43.1\r");
    EXPECT_EQ(grid->Cells(1, 1), "43000001");
    grid->CloseEditor();
    grid->MoveTo(2, 1);
    type("7\r");
    EXPECT_EQ(grid->Cells(2, 1), "07:00");
}

TEST_F(CellEditor, NumbersTakeOnlyWhatTheirKindAllows) {
    kind1 = tMoneda;
    dec1 = 2;
    focus();
    OverwriteMode = false;
    const std::string sep(1, FormatSettings.DecimalSeparator);
    type("1-2x" + sep + "3" + sep + "456");
    EXPECT_EQ(grid->EditorText(), "12" + sep + "34");   // one separator, two decimals, no letters
    QTest::keyClick(grid->Handle(), Qt::Key_Home);
    type("-");
    EXPECT_EQ(grid->EditorText(), "-12" + sep + "34");  // the sign only at the start
    QTest::keyClick(grid->Handle(), Qt::Key_End);
    type("-");
    EXPECT_EQ(grid->EditorText(), "-12" + sep + "34");
}

TEST_F(CellEditor, CtrlFInTheEditorLooksTheTextUp) {
    focus();
    type("ab");
    grid->OnBusca = [](TObject*, std::string& text) { text = "found " + text; };
    QTest::keyClick(grid->Handle(), Qt::Key_F, Qt::ControlModifier);
    Application->ProcessMessages();
    EXPECT_TRUE(grid->EditorVisible());
    EXPECT_EQ(grid->EditorText(), "found ab");
}

}  // namespace
