// The property dialogs of text elements as the elements fill them and take
// them back: a formula's mask shown as kind, length and decimals and rebuilt,
// the kind's enabled fields, a picked field setting the dialog up, fonts by
// their choice, a label's texts in each language, rotation swapping the sizes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ZQ7VGLOB.h"
#include "listing/CINFORME.h"
#include "listing/EANCT.h"
#include "listing/INFOCONT.h"
#include "listing/ListingDesign.h"
#include "listing/NOUSTDCT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "listing/TextPropertyDialogs.h"

namespace {

// Runs the property dialogs of formulas and labels as plain data: an element fills a dialog, the
// test changes its fields, and the element's close handler writes them back. Text measuring is
// replaced by fixed values, so the widths do not depend on installed fonts. The measuring, warning
// and dialog handlers are global, so they are set for each test and cleared after it. Masks, sums,
// fonts and texts are then read from the element, or from a second dialog filled from it.
struct TextDialogs : ::testing::Test {
    void SetUp() override {
        SetScreenPixelsPerInch(96);
        RegisterListingClasses();
        report = std::make_unique<TInforme>(nullptr);
        report->NewSingleBand();
        ListingTextHeight = [](const TListingFont&) { return 15; };
        // Seven pixels a character: the widths below are whole numbers of them.
        ListingTextWidth = [](const TListingFont&, const std::string& t) { return 7 * static_cast<int>(t.size()); };
        ListingDesignerWarning = [](const std::string&, const std::string&) {};
    }
    // The dialog handler is cleared here too, because a test's own one refers to its local
    // variables.
    void TearDown() override {
        ListingTextHeight = nullptr;
        ListingTextWidth = nullptr;
        ListingDesignerWarning = nullptr;
        ListingTextPropertyDialog = nullptr;
    }
    // Places the element in the detail 10 mm from the left and 10 mm down, 30 mm wide and 5 mm
    // high.
    template <class T> T* Add() {
        auto* e = new T(report.get());
        e->SetParent(report->Section(report->Detall));
        e->SetTwipsBounds(567, -567, 1701, -283);
        return e;
    }
    // Fills, lets Edit change the dialog, closes it with Result through the
    // element's close handler; answers whether the dialog may close.
    template <class D, class E> bool Run(E* e, D& d, int Result, const std::function<void(D&)>& Edit) {
        e->FillPositionDialog(&d);
        Edit(d);
        // The result is set after the edits and before the close handler, which decides by it
        // whether to write and whether to close.
        d.ModalResult = Result;
        bool canClose = true;
        e->PositionDialogClosed(&d, canClose);
        return canClose;
    }
    std::unique_ptr<TInforme> report;
};

TEST_F(TextDialogs, FormulaMaskShowsAsKindLengthAndDecimals) {
    struct Case {
        const char* mask;
        int money;
        bool multiline;
        int kind;
        bool thousands;
        std::string length, decimals;
    };
    const Case cases[] = {
        {"%-12.2n", tmmDefProg, false, fiNumber, true, "12", "2"},
        {"%10.2f", tmmDefProg, false, fiNumber, false, "10", "2"},
        {"%8M", tmmEuro, false, fiAmountEuro, true, "8", "Sin"},
        {"%8.im", tmmPts, false, fiAmountPts, false, "8", ".i"},
        {"%x", tmmDefProg, false, fiDate, false, "Sin", "Sin"},
        {"%h", tmmDefProg, false, fiHour, false, "Sin", "Sin"},
        {"%30s", tmmDefProg, false, fiText, false, "30", "Sin"},
        {"%30s", tmmDefProg, true, fiMultiline, false, "Sin", "Sin"},
    };
    for (const Case& c : cases) {
        TFormula* f = Add<TFormula>();
        // Mask, currency and the multi-line switch decide the kind together: %8M becomes an amount
        // in euros through the currency, and %30s becomes multi-line once that switch is on. "Sin"
        // stands where the mask gives no length or decimals.
        f->SetFormato(c.mask);
        f->TipusMonedaAMostrar = c.money;
        f->SetMultilinea(c.multiline);
        TFormulaPropertyDialog d;
        f->FillPositionDialog(&d);
        EXPECT_EQ(d.ExpressionKind, c.kind) << c.mask;
        // For a text the thousands switch is left unchecked.
        if (c.kind != fiText) EXPECT_EQ(d.Milers, c.thousands) << c.mask;
        EXPECT_EQ(d.Longitud, c.length) << c.mask;
        EXPECT_EQ(d.Decimals, c.decimals) << c.mask;
    }
}

TEST_F(TextDialogs, KindItemEnablesItsFields) {
    // Length off for date, hour and multi-line; decimals, sum and thousands only for numbers.
    const bool length[] = {true, true, true, true, true, false, false, false};
    const bool decimals[] = {false, true, true, true, true, false, false, false};
    for (int k = fiText; k <= fiMultiline; ++k) {
        TFormulaPropertyDialog d;
        d.Longitud = "12";
        d.Decimals = "2";
        d.ExpressionKind = k;
        bool l = false, dec = false;
        // The two flags come back through the arguments; the fields that get disabled are also
        // reset to "Sin", so the 12 and 2 set above survive only where they apply.
        FormulaKindChanged(d, l, dec, nullptr);
        EXPECT_EQ(l, length[k]) << k;
        EXPECT_EQ(dec, decimals[k]) << k;
        EXPECT_EQ(d.SumEnabled, decimals[k]) << k;
        EXPECT_EQ(d.Longitud, length[k] ? "12" : "Sin") << k;
        EXPECT_EQ(d.Decimals, decimals[k] ? "2" : "Sin") << k;
    }
    // The date item with an export width: 14 mm wide, 8 characters exported.
    TFormulaPropertyDialog d;
    d.ExportWidth = "12";
    d.ExpressionKind = fiDate;
    bool l = false, dec = false;
    FormulaKindChanged(d, l, dec, nullptr);
    EXPECT_EQ(d.EWidth.Text, "14");
    EXPECT_EQ(d.ExportWidth, "8");
}

TEST_F(TextDialogs, PickedFieldSetsTheDialogUpOnlyAtTheStart) {
    struct Case {
        const char* answer;
        int kind;
        bool thousands;
        std::string length, decimals, exportWidth;
        int alignment;
    };
    // An answer holds the field's name, type number, length and decimals, separated by spaces.
    // With thousands on, the export width exceeds the length, 12 becoming 15 and 10 becoming 12;
    // without them the 8 of CUENTA stays 8.
    const Case cases[] = {
        {"WCLI.NOMBRE 0 40 0", fiText, false, "40", "Sin", "40", 0},
        {"WCLI.SALDO 5 12 2", fiNumber, true, "12", "2", "15", 1},
        {"WCLI.IMPORTE 9 10 2", fiAmount, true, "10", "Sin", "12", 1},
        {"WCLI.CUENTA 13 8 0", fiNumber, false, "8", "0", "8", 1},
        {"WCLI.FECHA 14 8 0", fiDate, false, "Sin", "Sin", "8", 0},
        {"WCLI.HORA 15 5 0", fiHour, false, "Sin", "Sin", "5", 0},
        {"WCLI.NOTAS 16 10 0", fiMultiline, false, "Sin", "Sin", "30", 0},
    };
    for (const Case& c : cases) {
        TFormulaPropertyDialog d;
        const int caret = ApplyPickedField(d, c.answer, 0, nullptr);
        const std::string name = std::string(c.answer).substr(0, std::string(c.answer).find(' '));
        EXPECT_EQ(d.Expression, name);
        // The returned caret stands just behind the inserted name.
        EXPECT_EQ(caret, static_cast<int>(name.size()));
        EXPECT_EQ(d.ExpressionKind, c.kind) << c.answer;
        EXPECT_EQ(d.Milers, c.thousands) << c.answer;
        EXPECT_EQ(d.Longitud, c.length) << c.answer;
        EXPECT_EQ(d.Decimals, c.decimals) << c.answer;
        EXPECT_EQ(d.ExportWidth, c.exportWidth) << c.answer;
        EXPECT_EQ(d.ChosenAlignment, c.alignment) << c.answer;
    }
    // After other text only the name goes in, at the caret.
    TFormulaPropertyDialog d;
    d.Expression = "STR()";
    d.ExpressionKind = fiText;
    // Position 4 lies between the brackets of STR(), and the ten characters inserted there move
    // the caret to 14. Because the expression was not empty, kind and export width are left alone.
    EXPECT_EQ(ApplyPickedField(d, "WCLI.FECHA 14 8 0", 4, nullptr), 14);
    EXPECT_EQ(d.Expression, "STR(WCLI.FECHA)");
    EXPECT_EQ(d.ExpressionKind, fiText);
    EXPECT_EQ(d.ExportWidth, "");
}

TEST_F(TextDialogs, FormulaOkRebuildsTheMaskAndKeepsItsWidthApplyWidensIt) {
    TFormula* f = Add<TFormula>();
    f->SetFormato("%30s");
    f->SetText("WCLI.NOMBRE");
    // Taken before OK, to show that a new mask alone does not resize the element.
    const int width = f->TWidth();
    TFormulaPropertyDialog d;
    // OK with a new number mask: the mask, sum and switches; the width stays.
    ASSERT_TRUE(Run<TFormulaPropertyDialog>(f, d, TPositionDialog::mrOk, [](TFormulaPropertyDialog& d) {
        d.Expression = "WCLI.SALDO";
        d.ExpressionKind = fiNumber;
        d.Milers = true;
        d.Longitud = "12";
        d.Decimals = "2";
        d.ChosenAlignment = 1;   // right: no "-" in the mask
        d.SumIndex = 1;
        d.Nuls = false;
        d.Identificador = "SALDO";
    }));
    // Thousands on gives the letter n, not f, after length 12 and decimals 2.
    EXPECT_EQ(f->Formato(), "%12.2n");
    EXPECT_EQ(f->Text(), "WCLI.SALDO");
    EXPECT_EQ(f->TipusAcum, AcumInforme);
    EXPECT_FALSE(f->ImpNuls);
    EXPECT_EQ(f->Identificador(), "SALDO");
    EXPECT_EQ(f->TWidth(), width);
    // Apply with the same mask: the mask's width in the font (12 digits, 7 pixels each, 6 of borders).
    TFormulaPropertyDialog a;
    // Nothing is edited: the dialog filled from the element must rebuild the same mask, while the
    // handler clears canClose.
    EXPECT_FALSE(Run<TFormulaPropertyDialog>(f, a, TPositionDialog::mrApplyChanges, [](TFormulaPropertyDialog&) {}))
        << "apply keeps the dialog open";
    EXPECT_EQ(f->Formato(), "%12.2n");
    // 90 pixels at 15 twips each are 1350 twips.
    EXPECT_EQ(f->TWidth(), ScreenToTwips({12 * 7 + 6, 0}).X);
    // A prompted value has no identifier.
    TFormulaPropertyDialog p;
    Run<TFormulaPropertyDialog>(f, p, TPositionDialog::mrOk, [](TFormulaPropertyDialog& d) { d.PregUsu = true; });
    EXPECT_EQ(f->TipusPreguntaUsuari, ttpu_Registre);
    // The identifier SALDO stored by the first OK is cleared, not just left out of the dialog.
    EXPECT_EQ(f->Identificador(), "");
}

// A date's mask rebuilt by OK: always "-", the width again as decimals, and
// the long form of a date kept while the element stays a date.
TEST_F(TextDialogs, FormulaOkRebuildsDateMasks) {
    const struct {
        const char* before;
        int kind;
        const char* length;
        int alignment;
        const char* after;
    } cases[] = {
        {"%10s", fiDate, "8", 1, "%-8.8x"},   {"%x", fiDate, "Sin", 2, "%-x"},
        {"%xl", fiDate, "Sin", 0, "%-xl"},     {"%-10.10xl", fiDate, "10", 1, "%-10.10xl"},
        {"%xl", fiText, "20", 0, "%-20s"},     {"%-8.8x", fiDate, "0", 1, "%-0x"},
        {"%5s", fiHour, "5", 1, "%-5.5h"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        TFormula* f = Add<TFormula>();
        f->SetFormato(c.before);
        f->SetText("WCLI.FECHA");
        TFormulaPropertyDialog d;
        Run<TFormulaPropertyDialog>(f, d, TPositionDialog::mrOk, [&c](TFormulaPropertyDialog& d) {
            d.ExpressionKind = c.kind;
            d.Longitud = c.length;
            // Decimals are "Sin" in all cases, so the second number of a mask such as %-8.8x can
            // only come from the length. A length of 0 gives no second number, hence %-0x.
            d.Decimals = "Sin";
            d.ChosenAlignment = c.alignment;
        });
        EXPECT_EQ(f->Formato(), c.after);
    }
}

TEST_F(TextDialogs, GroupSumsFindTheirLine) {
    report->AddGroup();
    // The section after the detail is the group's footer; the caption set here is the name shown
    // in the sum list and stored in the formula.
    report->Section(report->Detall + 1)->Caption = "CLIENTE";
    TFormula* f = Add<TFormula>();
    f->SetFormato("%10.2n");
    TFormulaPropertyDialog d;
    ASSERT_TRUE(Run<TFormulaPropertyDialog>(f, d, TPositionDialog::mrOk, [](TFormulaPropertyDialog& d) {
        // Three lines come before the groups, so one group makes four and its line is number 3. A
        // failed ASSERT here leaves only this lambda, not the test.
        ASSERT_EQ(d.SumItems.size(), 4u);
        EXPECT_EQ(d.SumItems[3], "Suma Grupo CLIENTE");
        d.SumIndex = 3;
    }));
    EXPECT_EQ(f->TipusAcum, AcumGrup);
    EXPECT_EQ(f->Grupo, "CLIENTE");
    TFormulaPropertyDialog again;
    f->FillPositionDialog(&again);
    // The stored name leads back to the same line when the dialog is filled again.
    EXPECT_EQ(again.SumIndex, 3);
}

TEST_F(TextDialogs, FontChoicesGiveTheirFontAndPitch) {
    struct Case {
        int choice;
        const char* name;
        int size;
        int pas;
    };
    const Case cases[] = {
        {fcNormal, "Arial", 9, cpi10},
        {fcComprimida, "AbadiMT", 10, cpi17},
        {fcMicroComprimida, "Arial Narrow", 7, cpi20},
        {fcOtra, "Courier New", 11, cpi12},
    };
    for (const Case& c : cases) {
        TETiqueta* e = Add<TETiqueta>();
        e->SetText("Total");
        TLabelPropertyDialog d;
        Run<TLabelPropertyDialog>(e, d, TPositionDialog::mrOk, [&](TLabelPropertyDialog& d) {
            // The pitch is set before the choice is applied: the three fixed choices replace it
            // with their own, and only fcOtra keeps cpi12.
            d.Pas = cpi12;
            d.Fuente = c.choice;
            FontChoiceChanged(d);
            // Only fcOtra takes this font; the other choices must end with their own name and size
            // in spite of it.
            d.ChosenFont = TListingFont("Courier New", 11);
            d.CheckFondo = false;
            // Must be ignored, because the background is switched off.
            d.ChosenColour = 0x00FF00;
        });
        EXPECT_EQ(e->Font.Name, c.name);
        EXPECT_EQ(e->Font.Size(), c.size);
        EXPECT_EQ(e->Pas(), c.pas);
        EXPECT_EQ(e->Color, 0xFFFFFF) << "no background: white";
        // The element shows its choice again.
        TLabelPropertyDialog again;
        e->FillPositionDialog(&again);
        // The element must lead back to the same choice, also for the free font.
        EXPECT_EQ(again.Fuente, c.choice);
    }
}

TEST_F(TextDialogs, LabelTextsUpToTheLastFilledOne) {
    TETiqueta* e = Add<TETiqueta>();
    e->SetText("Cliente");
    TLabelPropertyDialog d;
    Run<TLabelPropertyDialog>(e, d, TPositionDialog::mrOk, [](TLabelPropertyDialog& d) {
        ASSERT_GE(d.Codes.size(), 2u);
        EXPECT_EQ(d.Codes[0], "ES");
        EXPECT_EQ(d.Codes[1], "CA");
        EXPECT_EQ(d.Texts[0], "Cliente");
        // A text's place is its language, so the blank second one has to stay for Customer to
        // remain third. The blanks after it are dropped, which leaves three lines.
        d.Texts = {"Cliente", "", "Customer", "", "", ""};
    });
    ASSERT_EQ(e->Cadenes()->Count(), 3);
    EXPECT_EQ(e->Cadenes()->Get(1), "");
    EXPECT_EQ(e->Cadenes()->Get(2), "Customer");
    EXPECT_EQ(e->Text(), "Cliente");
    // Cancel changes nothing.
    TLabelPropertyDialog c;
    Run<TLabelPropertyDialog>(e, c, TPositionDialog::mrCancel, [](TLabelPropertyDialog& d) { d.Texts[0] = "X"; });
    EXPECT_EQ(e->Text(), "Cliente");
    // All blank: the label is empty and still loads (a text at its language).
    TLabelPropertyDialog b;
    Run<TLabelPropertyDialog>(e, b, TPositionDialog::mrOk, [](TLabelPropertyDialog& d) { d.Texts = {}; });
    EXPECT_EQ(e->Text(), "");
    // One blank line remains instead of an empty list.
    EXPECT_EQ(e->Cadenes()->Count(), 1);
}

TEST_F(TextDialogs, TurningAQuarterSwapsTheSizeTexts) {
    TETiqueta* e = Add<TETiqueta>();
    e->SetText("Vertical");
    TLabelPropertyDialog d;
    e->FillPositionDialog(&d);
    // Copies of the texts before any turn, since the dialog's own are exchanged below.
    const std::string w = d.EWidth.Text, h = d.EHeight.Text;
    // From upright to a quarter turn the sides change places.
    RotationChanged(d, re90);
    EXPECT_EQ(d.EWidth.Text, h);
    EXPECT_EQ(d.EHeight.Text, w);
    RotationChanged(d, re270);   // quarter to quarter: no swap
    EXPECT_EQ(d.EWidth.Text, h);
    d.ModalResult = TPositionDialog::mrOk;
    bool canClose = true;
    // Read before closing, as the handler overwrites both.
    const int tw = e->TWidth(), th = e->THeight();
    e->PositionDialogClosed(&d, canClose);
    EXPECT_TRUE(canClose);
    EXPECT_EQ(e->RotacionEtiqueta(), re270);
    // Widths are positive and heights negative, so the exchange also turns the signs: 1701 by -283
    // would become 283 by -1701.
    EXPECT_EQ(e->TWidth(), -th);
    EXPECT_EQ(e->THeight(), -tw);
}

TEST_F(TextDialogs, ShowPropertiesWithoutItsWindowSaysSo) {
    // No dialog handler is set at this point, so the call has to end in an exception that explains
    // itself.
    TFormula* f = Add<TFormula>();
    try {
        f->ShowProperties(nullptr);
        FAIL() << "no window, no dialog";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("is not built"), std::string::npos);
    }
    int shown = 0;
    ListingTextPropertyDialog = [&](TNouCustomEdit& e, TTextPropertyDialog& d) {
        ++shown;
        // Compares addresses: the handler must get the element itself, so that its edits reach the
        // report.
        EXPECT_EQ(&e, f);
        EXPECT_EQ(d.Kind, TTextPropertyDialog::dkFormula);
    };
    f->ShowProperties(nullptr);
    // The handler was called once, and this time nothing was thrown.
    EXPECT_EQ(shown, 1);
}

}  // namespace
