/*
 * Drives real typed edit fields in a shown form with Qt key events and checks the text, focus,
 * events and beeps that follow. The EditForm fixture builds a fresh form with three fields for
 * each test; a test typically configures a field, focuses it, sends keys and moves the focus on,
 * since validation and the display form come when the field is left. Pending messages are
 * processed after a focus change or a key, before the result is checked. OverwriteMode, the
 * clipboard and the ZQ7EditServices hooks are global and outlive a form, so tests set the ones
 * they depend on and clear hooks that refer to local variables.
 */
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7SGRID.h"
#include "platform/ui/windows/Clipbrd.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/QtText.h"

namespace {

// A form with three typed fields in a row; the first is the one under test.
class EditForm : public ::testing::Test {
protected:
    void SetUp() override {
        Application->Initialize();
        ZQ7GLOB->ProgramName.clear();
        VisualStylesActive = true;
        // The hook records beeps in the fixture itself, so TearDown has to take it away before the
        // fixture goes.
        BeepHook = [this](unsigned t) { beeps.push_back(t); };
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 320, 160);
        for (int i = 0; i < 3; ++i) {
            auto* e = new TZQ7Edit(form);
            e->SetName("F" + std::to_string(i));
            e->SetParent(form);
            e->SetBounds(10, 10 + 30 * i, 150, 22);
            std::string n = e->Name();
            e->OnExit = [this, n](TObject*) { log.push_back("exit " + n); };
            e->OnEnter = [this, n](TObject*) { log.push_back("enter " + n); };
            fields.push_back(e);
        }
        form->Show();
        // Focus needs an active window, so the form is activated before the messages run. Opening
        // it can already focus a field, and the log is cleared so that a test sees only its own
        // entries and exits.
        QApplication::setActiveWindow(form->Handle());
        Application->ProcessMessages();
        log.clear();
    }
    void TearDown() override {
        delete form;
        BeepHook = nullptr;
        ZQ7GLOB->ProgramName.clear();
    }
    TZQ7Edit& field() { return *fields[0]; }
    // Recreate comes last so that it works with the new kind, decimals and length together. Text
    // already in the field can stay: the slash test reconfigures a field that still shows "10".
    void configure(TZQ7TipusEdit kind, int maxLength, int decimals) {
        field().SetEditTipus(kind);
        field().Decimals = static_cast<uint8_t>(decimals);
        field().SetMaxLength(maxLength);
        field().Recreate();
    }
    // Sends one key event for each byte, so the strings hold single-byte characters such as \xF1.
    // Characters without a branch here, such as the comma or lower-case letters, go out as
    // Key_unknown and carry their meaning in the text alone. Messages run once, after the last
    // key.
    void type(TWinControl* c, const std::string& keys) {
        for (char ch : keys) {
            int key = Qt::Key_unknown;
            if (ch >= '0' && ch <= '9') key = Qt::Key_0 + (ch - '0');
            else if (ch == '+') key = Qt::Key_Plus;
            else if (ch == '-') key = Qt::Key_Minus;
            else if (ch == ' ') key = Qt::Key_Space;
            else if (ch == '\b') key = Qt::Key_Backspace;
            else if (ch >= 'A' && ch <= 'Z') key = Qt::Key_A + (ch - 'A');
            QTest::sendKeyEvent(QTest::Click, c->Handle(), static_cast<Qt::Key>(key), ToQString(std::string(1, ch)),
                                Qt::NoModifier);
        }
        Application->ProcessMessages();
    }
    void press(TWinControl* c, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(c->Handle(), key, mods);
        Application->ProcessMessages();
    }
    void leave() {
        fields[2]->SetFocus();
        Application->ProcessMessages();
    }
    TForm* form = nullptr;
    std::vector<TZQ7Edit*> fields;
    std::vector<std::string> log;
    std::vector<unsigned> beeps;
};

struct TypingCase {
    TZQ7TipusEdit kind;
    int maxLength, decimals;
    const char* keys;
    const char* whileTyping;   // the text before leaving
    const char* validated;     // the stored form handed to OnValida
    const char* shown;         // the display form after leaving
};
class TypedField : public EditForm, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(TypedField, TypingGivesStoredAndDisplayForms) {
    const TypingCase& c = GetParam();
    configure(c.kind, c.maxLength, c.decimals);
    // The start value makes a missing OnValida call show up, as no row expects this text.
    std::string validated = "(not called)";
    field().OnValida = [&](const std::string& sender, std::string& value) {
        EXPECT_EQ(sender, "F0");
        validated = value;
        return true;
    };
    field().SetFocus();
    Application->ProcessMessages();
    type(&field(), c.keys);
    EXPECT_EQ(field().Text(), c.whileTyping) << c.keys;
    leave();
    EXPECT_EQ(validated, c.validated) << c.keys;
    EXPECT_EQ(field().Text(), c.shown) << c.keys;
}
// Money shows two decimals even with Decimals at 0, and the positive kinds refuse the minus. In a
// subaccount the second dot is refused, so "4.3.1a" becomes "4.31" and widens to "40000031". The
// row with Decimals 98 takes a star, which ends the input: its code is stored without the dot and
// without added zeros.
INSTANTIATE_TEST_SUITE_P(Kinds, TypedField, ::testing::Values(
    TypingCase{tData, 8, 0, "120326", "12/03/26", "12/03/2026", "12/03/26"},
    TypingCase{tData, 8, 0, "0503" "90", "05/03/90", "05/03/1990", "05/03/90"},
    TypingCase{tData, 8, 0, "5/3/26", " 5/03/26", " 5/03/2026", " 5/03/26"},
    TypingCase{tHora, 5, 0, "7", "7", "07:00", "07:00"},
    TypingCase{tHora, 5, 0, "0730", "07:30", "07:30", "07:30"},
    TypingCase{tNumericFormatat, 12, 2, "1234,5", "1234,5", "1234,5", "1.234,50"},
    TypingCase{tNumericFormatat, 12, 2, "1.234,567", "1.234,56", "1234,56", "1.234,56"},
    // The sixth whole digit would not fit: refused, never turned into 99999,99.
    TypingCase{tNumeric, 8, 2, "123456", "12345", "12345", "12345,00"},
    TypingCase{tNumeric, 8, 2, "123456,5", "12345,5", "12345,5", "12345,50"},
    TypingCase{tNumeric, 12, 0, "-0-7", "-07", "-7", "-7"},
    TypingCase{tNumericPositiu, 12, 0, "-42", "42", "42", "42"},
    TypingCase{tMoneda, 12, 0, "12,5", "12,5", "12,5", "12,50"},
    TypingCase{tMonedaPositiu, 12, 2, "-1.500,1x", "1.500,1", "1500,1", "1.500,10"},
    TypingCase{tSubcompte, 0, 0, "43.1", "43.1", "43000001", "43000001"},
    TypingCase{tSubcompte, 0, 0, "4.3.1a", "4.31", "40000031", "40000031"},
    TypingCase{tSubcompte, 0, 98, "43.*1", "43.*", "43*", "43*"},
    TypingCase{tCaracter, 0, 0, "Pe\xF1" "a", "Pe\xF1" "a", "Pe\xF1" "a", "Pe\xF1" "a"}));

TEST_F(EditForm, DateKeepsItsCenturyWhenShownAndReadBack) {
    ZQ7GLOB->ProgramName = "VELMORA";   // the payroll program's pivot
    configure(tData, 8, 0);
    field().SetValue("05/03/2026");
    EXPECT_EQ(field().Text(), "05/03/26");
    EXPECT_EQ(field().GetValue(), "05/03/2026");
    // Both years show as "05/03/26", so the text cannot tell them apart: the field has to remember
    // the century that SetValue gave it.
    field().SetValue("05/03/1926");
    EXPECT_EQ(field().GetValue(), "05/03/1926");
    std::string validated;
    field().OnValida = [&](const std::string&, std::string& v) { validated = v; return true; };
    // Passing through the field without typing must hand the remembered century to OnValida as
    // well.
    field().SetValue("05/03/2026");
    field().SetFocus();
    Application->ProcessMessages();
    leave();
    EXPECT_EQ(validated, "05/03/2026");
    EXPECT_EQ(field().Text(), "05/03/26");
}

struct PivotCase {
    const char* program;   // VELMORA: the pivot of 25, sliding with this year; others 80
    const char* keys;
    const char* stored;
};
class TypedYear : public EditForm, public ::testing::WithParamInterface<PivotCase> {};

// Typed two-digit years take the framework's pivot, as in the grid.
TEST_P(TypedYear, TakesTheCenturyOfTheFrameworksPivot) {
    ZQ7GLOB->ProgramName = GetParam().program;
    configure(tData, 8, 0);
    // The field starts with a remembered 1926. Typing "050326" gives the very text that is already
    // shown, yet the stored year must become 2026, so typing has to replace the remembered
    // century.
    field().SetValue("05/03/1926");
    field().SetFocus();
    Application->ProcessMessages();
    field().SelectAll();
    type(&field(), GetParam().keys);
    EXPECT_EQ(field().GetValue(), GetParam().stored) << GetParam().program << " " << GetParam().keys;
}
// The pivot year itself still counts as 20xx: with 80, a typed 80 gives 2080 and 81 gives 1981.
INSTANTIATE_TEST_SUITE_P(Pivots, TypedYear, ::testing::Values(
    PivotCase{"VELMORA", "050325", "05/03/2025"},
    PivotCase{"VELMORA", "050326", "05/03/2026"},   // this year, not 1926
    PivotCase{"VELMORA", "050399", "05/03/1999"},
    PivotCase{"VELMORA", "050300", "05/03/2000"},
    PivotCase{"", "050380", "05/03/2080"},
    PivotCase{"", "050381", "05/03/1981"},
    PivotCase{"", "050375", "05/03/2075"},
    PivotCase{"", "050326", "05/03/2026"}));

TEST_F(EditForm, EnterOnImpossibleDateBeepsAndKeepsFocus) {
    configure(tData, 8, 0);
    field().SetFocus();
    Application->ProcessMessages();
    type(&field(), "310226");
    // Enter checks the date before it moves on. The impossible 31 February is kept as typed, so it
    // can be corrected in place.
    press(&field(), Qt::Key_Return);
    EXPECT_EQ(beeps, (std::vector<unsigned>{48}));
    EXPECT_TRUE(field().Focused());
    EXPECT_EQ(field().Text(), "31/02/26");
    // From caret 0 the two digits replace the day within the template, which gives 28/02/26, a
    // real date that Enter accepts.
    field().SetSelStart(0);
    type(&field(), "28");
    press(&field(), Qt::Key_Return);
    EXPECT_TRUE(fields[1]->Focused());
}

TEST_F(EditForm, EnterAndBackspaceMoveBetweenFieldsWithoutWrapping) {
    field().SetFocus();
    Application->ProcessMessages();
    press(&field(), Qt::Key_Return);
    EXPECT_TRUE(fields[1]->Focused());
    press(fields[1], Qt::Key_Backspace);   // caret at 0: back to the first field
    EXPECT_TRUE(field().Focused());
    press(&field(), Qt::Key_Backspace);    // the first field never wraps to the last
    EXPECT_TRUE(field().Focused());
    fields[2]->SetFocus();
    Application->ProcessMessages();
    press(fields[2], Qt::Key_Return);     // Enter on the last field wraps forward
    EXPECT_TRUE(field().Focused());
}

TEST_F(EditForm, ManualIntroRetroLeavesEnterToTheWindow) {
    field().ManualIntroRetro = true;
    uint16_t seen = 0;
    field().OnKeyDown = [&](TObject*, uint16_t& key, TShiftState) { seen = key; };
    field().SetFocus();
    Application->ProcessMessages();
    press(&field(), Qt::Key_Return);
    EXPECT_EQ(seen, VK_RETURN);
    EXPECT_TRUE(field().Focused());
}

TEST_F(EditForm, RefusedValidationKeepsFocusTextAndSkipsExit) {
    configure(tNumeric, 10, 0);
    field().OnValida = [](const std::string&, std::string& v) { return v != "13"; };
    field().SetFocus();
    Application->ProcessMessages();
    type(&field(), "13");
    // Removes the entry of F0, so that an empty log afterwards proves that a refused leave reports
    // neither an exit nor an entry.
    log.clear();
    leave();
    EXPECT_TRUE(field().Focused());
    EXPECT_EQ(field().Text(), "13");
    EXPECT_EQ(log, std::vector<std::string>{});
    // Two Backspaces remove "13". The new "7" passes the check, and only then are the exit and the
    // entry reported, in this order.
    type(&field(), "\b\b7");
    leave();
    EXPECT_EQ(log, (std::vector<std::string>{"exit F0", "enter F2"}));
}

TEST_F(EditForm, ValidationMayRewriteTheValue) {
    configure(tNumericFormatat, 12, 2);
    // The changed value goes through the display format again, which adds the thousands dot and
    // the decimals.
    field().OnValida = [](const std::string&, std::string& v) { v = "2500"; return true; };
    field().SetFocus();
    Application->ProcessMessages();
    type(&field(), "1");
    leave();
    EXPECT_EQ(field().Text(), "2.500,00");
}

TEST_F(EditForm, HomeAtStartRestoresTheTextOnEntry) {
    TZQ7Edit& f = *fields[1];
    // The text is set before the focus arrives, because the field remembers the text it has on
    // entry.
    f.SetText("ORIGINAL");
    f.SetFocus();
    Application->ProcessMessages();
    f.SetSelStart(8);
    type(&f, "\b\bXY");
    EXPECT_EQ(f.Text(), "ORIGINXY");
    // The first Home only moves the caret to the start; from there, the second one brings back the
    // remembered text.
    press(&f, Qt::Key_Home);
    EXPECT_EQ(f.Text(), "ORIGINXY");
    press(&f, Qt::Key_Home);
    EXPECT_EQ(f.Text(), "ORIGINAL");
}

TEST_F(EditForm, InsertClearsAWholeSelectionInsteadOfToggling) {
    field().SetText("ABC");
    field().SetFocus();
    Application->ProcessMessages();
    EXPECT_TRUE(OverwriteMode);   // each focus switches overwrite on
    field().SelectAll();
    // With the whole text selected, Insert drops the selection and puts the caret at 0, but leaves
    // the typing mode alone.
    press(&field(), Qt::Key_Insert);
    EXPECT_TRUE(OverwriteMode);
    EXPECT_EQ(field().SelLength(), 0);
    EXPECT_EQ(field().SelStart(), 0);
    type(&field(), "X");                 // overwrite: replaces the A
    EXPECT_EQ(field().Text(), "XBC");
    // Nothing is selected now, so Insert toggles: the Y goes in at caret 1 and pushes BC along.
    press(&field(), Qt::Key_Insert);
    EXPECT_FALSE(OverwriteMode);
    type(&field(), "Y");
    EXPECT_EQ(field().Text(), "XYBC");
}

TEST_F(EditForm, DecimalsAreFullAfterTheSeparator) {
    configure(tNumeric, 12, 2);
    field().SetFocus();
    Application->ProcessMessages();
    press(&field(), Qt::Key_Insert);      // insert mode
    // Focusing switched overwrite on, and Insert in an empty field turns it off. In overwrite mode
    // the 4 below would replace the 5.
    ASSERT_FALSE(OverwriteMode);
    type(&field(), "5,123");
    EXPECT_EQ(field().Text(), "5,12");
    // Full decimals block only digits typed behind the comma; in front of it the whole part still
    // has room.
    field().SetSelStart(0);
    type(&field(), "4");
    EXPECT_EQ(field().Text(), "45,12");
}

TEST_F(EditForm, KeypadDecimalKeyTypesTheCommaSeparator) {
    configure(tNumeric, 12, 2);
    field().SetFocus();
    Application->ProcessMessages();
    type(&field(), "3");
    // Sent directly because type() sets no modifiers, and KeypadModifier is what tells this dot
    // from the one on the main keyboard.
    QTest::sendKeyEvent(QTest::Click, field().Handle(), Qt::Key_Period, QString("."), Qt::KeypadModifier);
    type(&field(), "5");
    EXPECT_EQ(field().Text(), "3,5");
    type(&field(), ".");                  // the main keyboard's "." stays a thousands separator: refused here
    EXPECT_EQ(field().Text(), "3,5");
}

TEST_F(EditForm, PasteIntoMoneyFieldDropsSeparatorsAndSecondDecimals) {
    configure(tMoneda, 12, 2);
    field().SetText("5,1");
    field().SetFocus();
    Application->ProcessMessages();
    // The pasted text runs through the typing filter from the end of "5,1": its first 1 fills the
    // second decimal and everything after it is refused.
    field().SetSelStart(3);
    Clipboard().SetAsText("1.234,567");
    press(&field(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field().Text(), "5,11");   // as typing: the decimals are full
    EXPECT_EQ(Clipboard().AsText(), "1.234,567");   // the clipboard gets its text back
}

struct PasteCase {
    const char* name;
    TZQ7TipusEdit kind;
    int maxLength, decimals;
    const char* allowed;    // AllowedChars, empty for any
    bool upper;
    const char* before;     // the field's text, caret at its end
    const char* clipboard;
    const char* after;
    bool beeps;
};
class PastedText : public EditForm,
                   public ::testing::WithParamInterface<std::tuple<PasteCase, Qt::KeyboardModifiers>> {};

// Ctrl+V and Shift+Insert paste alike, through the filter that typing goes through.
TEST_P(PastedText, GoesThroughTheTypingFilter) {
    const PasteCase& c = std::get<0>(GetParam());
    configure(c.kind, c.maxLength, c.decimals);
    for (const char* a = c.allowed; *a; ++a) field().AllowedChars.set(static_cast<unsigned char>(*a));
    field().UpperCaseInput = c.upper;
    field().SetText(c.before);
    field().SetFocus();
    Application->ProcessMessages();
    field().SetSelStart(static_cast<int>(std::string(c.before).size()));
    // This has to follow the focus change, which switches overwrite on.
    OverwriteMode = false;
    Clipboard().SetAsText(c.clipboard);
    const bool shiftInsert = std::get<1>(GetParam()) == Qt::ShiftModifier;
    press(&field(), shiftInsert ? Qt::Key_Insert : Qt::Key_V, std::get<1>(GetParam()));
    EXPECT_EQ(field().Text(), c.after) << c.name;
    // Not every refused character beeps: a letter in a number is dropped in silence, while a digit
    // too many in the whole part or a character outside AllowedChars beeps.
    EXPECT_EQ(!beeps.empty(), c.beeps) << c.name;
    EXPECT_EQ(Clipboard().AsText(), c.clipboard);
    EXPECT_FALSE(OverwriteMode) << "Shift+Insert pastes; it does not switch the typing mode";
}
// Combine runs each row with both shortcuts. In the second row, 8 places less the comma and 2
// decimals leave 5 whole digits, so 6 and 7 are refused. In the upper-case row the x stays small,
// because SetText does not pass through the typing filter.
INSTANTIATE_TEST_SUITE_P(
    Keys, PastedText,
    ::testing::Combine(
        ::testing::Values(
            PasteCase{"DigitsOfANumber", tNumeric, 8, 0, "", false, "", "12a34", "1234", false},
            PasteCase{"TooLargeNumberIsCutWhereTypingStops", tNumeric, 8, 2, "", false, "", "1234567", "12345", true},
            PasteCase{"DecimalsStopWhenFull", tMoneda, 12, 2, "", false, "5,1", "1.234,567", "5,11", false},
            PasteCase{"AllowedCharactersOnly", tCaracter, 10, 0, "0123456789", false, "", "a1b2", "12", true},
            PasteCase{"UpperCaseInput", tCaracter, 10, 0, "", true, "x", "pe\xF1" "a", "xPE\xD1" "A", false},
            PasteCase{"SubaccountDigitsAndOneDot", tSubcompte, 0, 0, "", false, "", "43.1.2x", "43.12", false}),
        ::testing::Values(Qt::ControlModifier, Qt::ShiftModifier)),
    [](const auto& info) {
        // Test names must be unique and made of letters, digits and underscores, so the row's name
        // is joined with that of the shortcut.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Qt::ShiftModifier ? "ShiftInsert" : "CtrlV");
    });

// A number too large for its field is refused digit by digit, with a beep;
// it is never turned into the largest number that fits.
TEST_F(EditForm, ATooLargeNumberIsRefusedAsItIsTyped) {
    configure(tNumeric, 8, 2);
    field().SetFocus();
    Application->ProcessMessages();
    // Insert mode is needed for the sign below: at caret 0 it has to add a character, not replace
    // the 1.
    OverwriteMode = false;
    type(&field(), "12345");
    EXPECT_TRUE(beeps.empty());
    type(&field(), "6");
    EXPECT_EQ(field().Text(), "12345");
    EXPECT_EQ(beeps, (std::vector<unsigned>{48}));
    field().SetSelStart(0);
    // With its decimals, "-12345,00" would take 9 places where the field has 8.
    type(&field(), "-");
    EXPECT_EQ(field().Text(), "12345");   // the sign would not fit either
    EXPECT_EQ(field().GetValue(), "12345");
}

TEST_F(EditForm, PastedDateKeepsItsYear) {
    configure(tData, 8, 0);
    field().SetFocus();
    Application->ProcessMessages();
    // A pasted date gets a zero in front of a one-digit day, while typing 7/ into the template
    // would give a space there. The year is shown with two digits.
    Clipboard().SetAsText("7/4/2031");
    press(&field(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field().Text(), "07/04/31");
}

TEST_F(EditForm, AllowedCharsAndUpperCaseFilterTyping) {
    field().UpperCaseInput = true;
    field().SetFocus();
    Application->ProcessMessages();
    // AllowedChars is still empty, so it filters nothing. Upper-casing drops the accent of \xE1
    // but keeps \xF1 and \xE7 as letters of their own, \xD1 and \xC7.
    type(&field(), "a\xE1\xF1\xE7z");
    EXPECT_EQ(field().Text(), "AA\xD1\xC7Z");
    field().AllowedChars.set('A');
    // The filter sees the character after upper-casing: the a passes as A, and the b is refused as
    // B with a beep.
    type(&field(), "ab");
    EXPECT_EQ(field().Text(), "AA\xD1\xC7ZA");
    EXPECT_EQ(beeps, (std::vector<unsigned>{48}));
}

TEST_F(EditForm, DateFieldKeysOpenCalendarAndDeleteWithinParts) {
    configure(tData, 8, 0);
    int opened = 0;
    // The global hook refers to a local counter, so it must be cleared before the test returns.
    ZQ7EditServices.ShowDateCalendarPopup = [&](TZQ7Edit&) { ++opened; };
    field().SetValue("12/03/2026");
    field().SetFocus();
    Application->ProcessMessages();
    // Down and + both open the calendar, and the + does not reach the text.
    press(&field(), Qt::Key_Down);
    type(&field(), "+");
    ZQ7EditServices.ShowDateCalendarPopup = nullptr;
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(field().CalendarOpen);
    EXPECT_EQ(field().Text(), "12/03/26");
    field().SetSelStart(0);
    press(&field(), Qt::Key_Delete);
    EXPECT_EQ(field().Text(), "2 /03/26");
}

TEST_F(EditForm, TimeFieldArrowsStepTheTime) {
    configure(tHora, 5, 0);
    field().SetText("23:10");
    field().SetFocus();
    Application->ProcessMessages();
    // Up at caret 0 steps the hour, which wraps from 23 to 00; at caret 4 Down steps the minute.
    // The arrows do not move the focus out of a time field.
    field().SetSelStart(0);
    press(&field(), Qt::Key_Up);
    EXPECT_EQ(field().Text(), "00:10");
    field().SetSelStart(4);
    press(&field(), Qt::Key_Down);
    EXPECT_EQ(field().Text(), "00:09");
    EXPECT_TRUE(field().Focused());
}

TEST_F(EditForm, TimeOutOfRangeIsRefusedByEnter) {
    configure(tHora, 5, 0);
    field().SetFocus();
    Application->ProcessMessages();
    type(&field(), "2500");
    // Enter refuses hour 25 and stays, where NormaliseTimeText would fall back to an empty or
    // default time.
    press(&field(), Qt::Key_Return);
    EXPECT_TRUE(field().Focused());
    EXPECT_EQ(beeps, (std::vector<unsigned>{48}));
}

TEST_F(EditForm, TabAndF3GoToTheirHandlers) {
    int tabs = 0, searches = 0;
    field().OnPulsaTab = [&](TObject*) { ++tabs; };
    field().OnPulsaBusca = [&](TObject*) { ++searches; };
    field().SetFocus();
    Application->ProcessMessages();
    // With a handler set, Tab calls it and the focus stays. F3 starts the search only without
    // Shift, so the count ends at 1.
    press(&field(), Qt::Key_Tab);
    press(&field(), Qt::Key_F3);
    press(&field(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(tabs, 1);
    EXPECT_EQ(searches, 1);
    EXPECT_TRUE(field().Focused());
}

TEST_F(EditForm, FunctionKeysReachTheDispatcherButEndOnlyAtTheEnd) {
    std::vector<uint16_t> dispatched;
    ZQ7EditServices.DispatchButtonKey = [&](TWinControl*, uint16_t& key, TShiftState) { dispatched.push_back(key); };
    field().SetText("ABCD");
    field().SetFocus();
    Application->ProcessMessages();
    field().SetSelStart(1);
    press(&field(), Qt::Key_End);   // moves the caret to the end, not dispatched
    press(&field(), Qt::Key_End);   // at the end: the window's End button
    press(&field(), Qt::Key_F2);
    ZQ7EditServices.DispatchButtonKey = nullptr;
    EXPECT_EQ(dispatched, (std::vector<uint16_t>{VK_END, VK_F2}));
}

TEST_F(EditForm, LockedFieldIsNeverFocused) {
    // A locked field stays enabled but cannot take the focus, so the tab search and Enter both
    // pass from F0 to F2.
    fields[1]->SetBloquejat(true);
    EXPECT_TRUE(fields[1]->Enabled());
    EXPECT_FALSE(fields[1]->CanFocus());
    EXPECT_EQ(FindNextTabControl(form, fields[0], true), fields[2]);
    field().SetFocus();
    Application->ProcessMessages();
    press(&field(), Qt::Key_Return);
    EXPECT_TRUE(fields[2]->Focused());
}

TEST_F(EditForm, EmbeddedButtonCallsLookupAndGivesFocusBack) {
    int searches = 0;
    field().OnPulsaBusca = [&](TObject*) { ++searches; };
    field().SetTipusBoto(TbVerificar);
    ASSERT_NE(field().EmbeddedButton(), nullptr);
    field().SetTipusBoto(TbDropDown);
    TWinControl* button = field().EmbeddedButton();
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->TabStop);
    // The button takes a real click on its own widget, so the focus could end up there; the field
    // must have it again once the lookup has run.
    QTest::mouseClick(button->Handle(), Qt::LeftButton);
    Application->ProcessMessages();
    EXPECT_EQ(searches, 1);
    EXPECT_TRUE(field().Focused());
    field().SetTipusBoto(TbCapBoto);
    EXPECT_EQ(field().EmbeddedButton(), nullptr);
}

TEST_F(EditForm, EmbeddedButtonClassFollowsLookAndDesigner) {
    field().SetTipusBoto(TbVerificar);
    EXPECT_EQ(field().EmbeddedButton()->ClassName(), "TZQ7SpeedButtonInternAEditXP");
    field().SetTipusBoto(TbCapBoto);
    VisualStylesActive = false;
    // The look counts at the moment the button is made: the flag is true again before the check,
    // yet the class stays the plain one. The old button was removed first, so that a new one is
    // made.
    field().SetTipusBoto(TbDropDown);
    VisualStylesActive = true;
    EXPECT_EQ(field().EmbeddedButton()->ClassName(), "TZQ7SpeedButtonInternAEdit");
    EXPECT_EQ(AccentColor(), 0xC56A31u);
    field().SetTipusBoto(TbCapBoto);
    // In the designer the plain class is used even while visual styles are active.
    fields[1]->SetDesigning(true);
    fields[1]->SetTipusBoto(TbDropDown);
    EXPECT_EQ(fields[1]->EmbeddedButton()->ClassName(), "TZQ7SpeedButtonInternAEdit");
}

TEST_F(EditForm, PaintingShowsAccentFrameAndReadOnlyColour) {
    configure(tNumeric, 10, 2);
    fields[1]->SetEditTipus(tNumeric);
    fields[1]->Recreate();
    fields[1]->SetValue("-12,5");
    fields[1]->SetEnabled(false);
    fields[2]->SetValue("GARCIA LOPEZ");
    fields[2]->SearchCondition = "*LOP";
    fields[0]->SetTipusBoto(TbDropDown);
    field().SetValue("1234,5");
    field().SetFocus();
    Application->ProcessMessages();
    // The form is drawn into an image and checked by pixel. The fields start at x 10 and at y 10,
    // 40 and 70 and are 22 high, so an offset of 11 hits the middle of a left border.
    QImage shot = form->Handle()->grab().toImage();
    if (const char* dir = getenv("ZQ_SCREENSHOT_DIR")) shot.save(QString(dir) + "/typed-edits.png");
    QColor accent = ToQColor(AccentColor());
    EXPECT_EQ(shot.pixelColor(10, 10 + 11), accent);             // focused field's left border
    EXPECT_NE(shot.pixelColor(10, 40 + 11), accent);             // unfocused one has none
    EXPECT_EQ(shot.pixelColor(14, 40 + 4), ToQColor(ZQ7GLOB->FocusedFieldColour));   // disabled: read-only colour
    // Counts clearly red pixels in the 22-line strip of one field; the limits leave room for the
    // blended edges of the letters.
    auto redPixels = [&](int top) {
        int n = 0;
        for (int y = top; y < top + 22; ++y)
            for (int x = 10; x < 160; ++x) {
                QColor p = shot.pixelColor(x, y);
                if (p.red() > 200 && p.green() < 90 && p.blue() < 90) ++n;
            }
        return n;
    };
    EXPECT_GT(redPixels(70), 0) << "the matching part of a search condition is red";
    EXPECT_EQ(redPixels(40), 0) << "a negative number is red only under a search condition";
    auto [brush, font] = fields[1]->PaintColours();
    EXPECT_EQ(brush, ZQ7GLOB->FocusedFieldColour);
    // The colour sources are added in rising priority: the handler overrides the disabled colour,
    // and OwnColor overrides the handler, which is still set.
    fields[1]->OnObteColors = [](TObject*, TColor& f, TColor& b) { b = 0x00FF00; f = 0; };
    EXPECT_EQ(fields[1]->PaintColours().first, 0x00FF00u);
    fields[1]->UseOwnColor = true;
    fields[1]->OwnColor = 0x123456;
    EXPECT_EQ(fields[1]->PaintColours().first, 0x123456u);
}

TEST_F(EditForm, BlockCaretFollowsOverwriteAndKind) {
    field().SetText("AB");
    // The text fills the field exactly, so caret 2 stands at the limit, where there is no
    // character left to overwrite.
    field().SetMaxLength(2);
    field().SetFocus();
    Application->ProcessMessages();
    field().SetSelStart(0);
    OverwriteMode = true;
    EXPECT_GT(field().CaretWidth(), 2);
    field().SetSelStart(2);                // at MaxLength: the thin caret
    EXPECT_EQ(field().CaretWidth(), 2);
    OverwriteMode = false;
    field().SetSelStart(0);
    EXPECT_EQ(field().CaretWidth(), 2);
    field().NoCaret = true;
    EXPECT_EQ(field().CaretWidth(), 0);
}

}  // namespace

// A stand-in for a radio group, known to the tab search by its class name.
class TRadioGroup : public TWinControl {
public:
    explicit TRadioGroup(TComponent* owner) : TWinControl(owner) {
        auto* w = new QWidget;
        SetWidget(w);
    }
};

namespace {

TEST_F(EditForm, TabSearchSkipsCellEditorsAndARadioGroupsOwnButtons) {
    // A grid's cell editor moved among the fields.
    auto* grid = new TZQ7SGrid(form);
    TZQ7SInplaceEdit* cell = grid->InplaceEditorFor(false);
    cell->SetParent(form);
    cell->SetVisible(true);
    cell->SetTabOrder(1);   // F0, cell, F1, F2
    EXPECT_EQ(FindNextTabControl(form, fields[0], true), fields[1]);
    auto* group = new TRadioGroup(form);
    group->SetParent(form);
    group->SetBounds(200, 10, 100, 60);
    // Tab order 0 moves the fields back by one. Going forward from the group passes its own button
    // and reaches F0; going back from F0, though, ends at that button.
    group->SetTabOrder(0);   // group, its buttons, F0 ...
    auto* button = new TCustomEdit(form);   // an unnamed child stands for a button of the group
    button->SetParent(group);
    EXPECT_EQ(FindNextTabControl(form, group, true), fields[0]);
    EXPECT_EQ(FindNextTabControl(form, fields[0], false), button);
    EXPECT_EQ(FindNextTabControl(nullptr, fields[0], true), nullptr);
}

}  // namespace

namespace {

TEST_F(EditForm, SpellingKeysGoToTheMainWindow) {
    struct MainWindow : TForm {
        using TForm::TForm;
        std::vector<intptr_t> got;
        // Keeps the parameter of message 1894 and drops all other messages, as this form serves
        // only as a receiver and is never shown.
        void WndProc(TMessage& m) override {
            if (m.Msg == 1894) got.push_back(m.WParam);
        }
    } main(nullptr);
    // MainForm points at a form on the stack, so it is set to null again before that form goes.
    Application->MainForm = &main;
    field().SetFocus();
    Application->ProcessMessages();
    press(&field(), Qt::Key_P, Qt::ControlModifier);
    press(&field(), Qt::Key_O, Qt::ControlModifier);
    Application->MainForm = nullptr;
    EXPECT_EQ(main.got, (std::vector<intptr_t>{-1, -3}));
    EXPECT_EQ(field().Text(), "");
}

TEST_F(EditForm, OnScreenKeyboardShowsForTextFieldsAndHidesForOthers) {
    std::vector<int> shown;
    ZQ7EditServices.ShowOnScreenKeyboard = [&](uint8_t mode) { shown.push_back(mode); };
    fields[1]->SetEditTipus(tMoneda);
    fields[1]->Recreate();
    // With mode 1, the first entry shows the keyboard, the second asks for the same mode again,
    // and the money field sends 0 to hide it.
    OnScreenKeyboardMode = 1;
    fields[2]->SetFocus();          // text field: shown floating
    Application->ProcessMessages();
    field().SetFocus();             // to another text field: it stays
    Application->ProcessMessages();
    fields[1]->SetFocus();          // to a money field: hidden, and not shown there
    Application->ProcessMessages();
    EXPECT_EQ(shown, (std::vector<int>{1, 1, 0}));
    shown.clear();
    OnScreenKeyboardMode = 4;       // docked modes show in their own mode
    fields[2]->SetFocus();
    Application->ProcessMessages();
    EXPECT_EQ(shown, (std::vector<int>{4}));
    shown.clear();
    OnScreenKeyboardMode = 1;
    // This move makes no call at all, not even the 0 that a money field sends.
    field().RightAligned = true;    // a right-aligned text field does not show it
    field().SetFocus();
    Application->ProcessMessages();
    EXPECT_TRUE(shown.empty());
    OnScreenKeyboardMode = 0;
    ZQ7EditServices.ShowOnScreenKeyboard = nullptr;
}

TEST_F(EditForm, ButtonBarHearsEntryAndEnd) {
    std::vector<std::string> calls;
    // Other operations are ignored here. INS and FIN are recorded as number and sign: 0 is
    // boEnableIns and 2 is boUpdateFin.
    ZQ7EditServices.ButtonBar = [&](TComponent* f, TZQ7BarOperation op, bool v) {
        EXPECT_EQ(f, form);
        if (op == boEnableIns || op == boUpdateFin) calls.push_back(std::to_string(op) + (v ? "+" : "-"));
    };
    fields[1]->SetText("ABC");
    fields[1]->SetFocus();
    Application->ProcessMessages();
    std::vector<std::string> onEntry = calls;
    calls.clear();
    fields[1]->SetSelStart(3);
    press(fields[1], Qt::Key_End);
    ZQ7EditServices.ButtonBar = nullptr;
    // The field left disables INS; the entry with the whole text selected enables INS and FIN.
    EXPECT_EQ(onEntry, (std::vector<std::string>{"0-", "0+", "2+"}));
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // recorded.
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "2+");   // End released at the end of the text
}

}  // namespace

#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Streams.h"

namespace {

TEST_F(EditForm, FieldTravelsThroughAComponentStreamByName) {
    // The reader makes objects from the class names in the stream, so the classes are registered
    // first.
    RegisterUiClasses();
    RegisterZQ7EditClasses();
    field().SetEditTipus(tMoneda);
    field().Decimals = 2;
    field().SetTipusBoto(TbVerificar);
    field().ManualIntroRetro = true;
    field().Tag = 4711;
    TMemoryStream stream;
    WriteComponentToStream(stream, form);
    std::string text = ObjectBinaryToText(std::string(static_cast<const char*>(stream.Memory()), stream.Size()));
    EXPECT_NE(text.find("object F0: TZQ7Edit"), std::string::npos) << text;
    EXPECT_NE(text.find("EditTipus = tMoneda"), std::string::npos) << text;
    EXPECT_NE(text.find("TipusBoto = TbVerificar"), std::string::npos) << text;
    // Writing leaves the position at the end, so the stream is rewound before it is read.
    stream.SetPosition(0);
    TForm copy(nullptr);
    ReadComponentFromStream(stream, &copy);
    auto* f = dynamic_cast<TZQ7Edit*>(copy.FindComponent("F0"));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Parent(), &copy);
    EXPECT_EQ(f->EditTipus(), tMoneda);
    EXPECT_EQ(f->Decimals, 2);
    EXPECT_EQ(f->Tag, 4711);
    EXPECT_TRUE(f->ManualIntroRetro);
    EXPECT_NE(f->EmbeddedButton(), nullptr);   // applied when loading ended
    // The test never sets the alignment: it goes with the money kind.
    EXPECT_EQ(f->Alignment(), taRightJustify);
    EXPECT_EQ(f->Left(), 10);
    EXPECT_EQ(f->Width(), 150);
}

}  // namespace

namespace {

TEST_F(EditForm, PlusOpensTheCalculatorOnTheFieldsValue) {
    configure(tNumeric, 10, 2);
    Currency seen;
    // value goes in and out: the hook gets the 12,5 typed before the +, and its answer replaces
    // the text, padded to 2 decimals and without a thousands dot for tNumeric. The caret ends
    // behind all 8 characters.
    ZQ7EditServices.RunCalculator = [&](TZQ7Edit&, int decimals, Currency& value, Currency rate) {
        EXPECT_EQ(decimals, 2);
        EXPECT_EQ(rate, Currency::FromDouble(166.386));
        seen = value;
        value = Currency::FromDouble(-1234.5);
        return true;
    };
    field().SetFocus();
    Application->ProcessMessages();
    type(&field(), "12,5+");
    ZQ7EditServices.RunCalculator = nullptr;
    EXPECT_EQ(seen, Currency::FromDouble(12.5));
    EXPECT_EQ(field().Text(), "-1234,50");
    EXPECT_EQ(field().SelStart(), 8);
}

TEST_F(EditForm, SlashConvertsPesetasToEurosInMoneyFields) {
    configure(tMoneda, 12, 2);
    ZQ7GLOB->MoneyDecimals = true;   // amounts are kept in euros: the typed amount is pesetas
    field().SetFocus();
    Application->ProcessMessages();
    // At 166,386 pesetas to the euro, 1663,86 gives exactly 10. The slash itself is not entered.
    type(&field(), "1663,86/");
    EXPECT_EQ(field().Text(), "10");
    configure(tNumeric, 12, 2);
    type(&field(), "/");              // not a money field: refused, nothing converted
    EXPECT_EQ(field().Text(), "10");
}

TEST_F(EditForm, OverwriteNeverLeavesTheCaretPastTheLastCharacter) {
    field().SetMaxLength(3);
    field().SetFocus();
    Application->ProcessMessages();
    ASSERT_TRUE(OverwriteMode);
    // After the third letter the caret would stand at 3, where nothing can be overwritten. It
    // stays at 2, so the Z replaces the C.
    type(&field(), "ABC");
    EXPECT_EQ(field().SelStart(), 2);
    type(&field(), "Z");
    EXPECT_EQ(field().Text(), "ABZ");
}

}  // namespace
