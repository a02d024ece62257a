// Elements: twips geometry on screen, rotation, print conditions, labels'
// languages, formulas' evaluation, totals and variables.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "expr/Avaluador.h"
#include "listing/CINFORME.h"
#include "listing/INFOCONT.h"
#include "listing/NOUSTDCT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "tests/expr/RowsDataSet.h"
#include "expr/aliases.h"

namespace {

// Shared set-up for the element tests, which work in twips and check pixels. At 96 pixels an inch
// one pixel is 1440 / 96 = 15 twips. Tops and heights run negative downwards, so a box 500 twips
// high has a height of -500.
struct Elements : ::testing::Test {
    void SetUp() override {
        RegisterListingClasses();
        SetScreenPixelsPerInch(96);
        // Stands in for real font measuring. A font's Height is negative pixels, so the sign is
        // turned: Arial 14 gives 14 * 96 / 72 = 18.67, that is 19, the same on every machine.
        ListingTextHeight = [](const TListingFont& f) { return -f.Height; };
    }
    // The measurer is a global hook, so it is cleared here to keep it from leaking into the next
    // test.
    void TearDown() override { ListingTextHeight = nullptr; }
};

// Height and width take different ways to the screen. The height is rounded to millimetres first:
// -193 twips is 3.4 mm, so 3 * 4 = 12 pixels, while -204 is 3.6 mm, so 4 * 4 = 16. The width is
// plain twips, 1440 / 15 = 96.
TEST_F(Elements, ScreenSizeFromTwips) {
    struct Case { int tHeight; int pixels; };
    // Whole millimetres at 4 pixels each, never under 10 pixels.
    const Case cases[] = {{-193, 12}, {-204, 16}, {-28, 10}, {-567, 40}, {0, 10}};
    for (auto& c : cases) {
        TPlanaDisseny s(nullptr);
        auto* f = new TFormula(&s);
        f->SetParent(&s);
        f->SetTwipsBounds(0, 0, 1440, c.tHeight);
        EXPECT_EQ(f->Height(), c.pixels) << c.tHeight;
        EXPECT_EQ(f->THeight(), c.tHeight);   // the twips stay exact
        EXPECT_EQ(f->Width(), 96);
    }
}

// Dragging goes from pixels back to twips and rounds to millimetres. Across, 37 pixels are 555
// twips or 9.8 mm, stored as 10 mm = 567. Down, 41 pixels at 4 a millimetre are 10.25 mm, stored
// as -567.
TEST_F(Elements, DraggingStoresWholeMillimetres) {
    TPlanaDisseny s(nullptr);
    auto* f = new TFormula(&s);
    f->SetParent(&s);
    f->SetTwipsBounds(0, 0, 1440, -283);
    f->SetBoundsFromScreen(37, 0, f->Width(), f->Height());
    EXPECT_EQ(f->TLeft(), 567);
    // 1440 twips is 25.4 mm, no whole number of millimetres. Rounding it here would make an
    // element change size each time it is merely moved.
    EXPECT_EQ(f->TWidth(), 1440);   // unchanged size stays as it was
    f->SetBoundsFromScreen(37, 41, f->Width(), f->Height());
    EXPECT_EQ(f->TTop(), -567);
}

// Only a change between upright and sideways swaps the box: 2000 by -500 becomes 500 by -2000,
// each side keeping the sign of its axis. A half turn leaves the box alone.
TEST_F(Elements, QuarterTurnsSwapWidthAndHeight) {
    struct Case { TAnglesRotacionEtiqueta from, to; int w, h; };
    const Case cases[] = {{re0, re90, 500, -2000}, {re0, re180, 2000, -500}, {re0, re270, 500, -2000}};
    for (auto& c : cases) {
        TETiqueta l(nullptr);
        l.SetTwipsBounds(0, 0, 2000, -500);
        l.SetRotacionEtiqueta(c.from);
        l.SetRotacionEtiqueta(c.to);
        EXPECT_EQ(l.TWidth(), c.w) << c.to;
        EXPECT_EQ(l.THeight(), c.h) << c.to;
    }
    TETiqueta l(nullptr);
    l.SetTwipsBounds(0, 0, 2000, -500);
    l.SetRotacionEtiqueta(re90);
    // Both angles lie sideways, so going from one to the other must not swap the sides a second
    // time.
    l.SetRotacionEtiqueta(re270);
    EXPECT_EQ(l.TWidth(), 500);
    EXPECT_EQ(l.THeight(), -2000);
}

// A condition holds when it is absent or blank, or when it evaluates to a true boolean. A plain
// number such as 1, a syntax error and an unknown name all come out as false, with no exception,
// and the result is a boolean in each case.
TEST_F(Elements, PrintConditions) {
    TInforme r(nullptr);
    r.NewSingleBand();
    auto* f = new TFormula(&r);
    f->SetParent(r.Section(0));
    f->SetAvaluador(r.Avaluador());
    struct Case { const char* condition; bool holds; };
    const Case cases[] = {{"", true},       {"  ", true},          {"1 = 1", true}, {"1 = 2", false},
                          {"1", false},     {"(", false},          {"NOEXISTE > 3", false},
                          {"'a' = 'a'", true}, {"NumPagina = 0", true}};
    for (auto& c : cases) {
        TStringList cond;
        // An empty case adds no line at all, so it tests an empty list, whereas the case of two
        // spaces tests a list holding one blank line.
        if (*c.condition) cond.Add(c.condition);
        f->SetCondicion(&cond);
        TValor v = f->EvaluateCondition();
        EXPECT_EQ(v.VarType(), varBoolean) << c.condition;
        EXPECT_EQ(v.AsBoolean(), c.holds) << c.condition;
    }
}

// A label keeps one text per language, and Idioma is the index of the one in use. Choosing a
// language beyond the list grows it, here from one entry to four, filled with the text already
// there. SetText then changes the current entry alone, and a negative language falls back to 0.
TEST_F(Elements, LabelLanguages) {
    TETiqueta l(nullptr);
    l.SetText("Hola");
    EXPECT_EQ(l.Cadenes()->Get(0), "Hola");
    l.SetIdioma(3);
    ASSERT_EQ(l.Cadenes()->Count(), 4);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(l.Cadenes()->Get(i), "Hola");
    EXPECT_EQ(l.Text(), "Hola");
    l.SetText("Hello");
    EXPECT_EQ(l.Cadenes()->Get(3), "Hello");
    EXPECT_EQ(l.Value.AsString(), "Hello");
    l.SetIdioma(-2);
    EXPECT_EQ(l.Idioma(), 0);
    EXPECT_EQ(l.Text(), "Hola");
    EXPECT_EQ(l.Cadenes()->Get(3), "Hello");
}

TEST_F(Elements, LabelWithoutTheTextOfItsLanguageFailsTheLoad) {
    TPlanaDisseny s(nullptr);
    auto* l = new TETiqueta(&s);
    l->SetName("Etiqueta1");
    l->SetParent(&s);
    // SetIdiomaValue stores the index without growing the list, unlike SetIdioma, so the section
    // is written with a language that has no text.
    l->SetIdiomaValue(2);   // beyond its one text
    TStringStream out;
    WriteSectionStream(&s, out);
    TPlanaDisseny back(nullptr);
    out.SetPosition(0);
    EXPECT_THROW(ReadSectionStream(&back, out), Exception);
}

// Setting either font fits the height to the taller of the two plus 4 pixels. Arial 14 measures 19
// and the 10-point font 13, so the result is 23 whichever slot holds the larger one.
TEST_F(Elements, AutomaticHeightFollowsTheTallerFont) {
    TETiqueta l(nullptr);
    l.SetFont2(TListingFont("Roman 10cpi", 10));
    l.SetFont(TListingFont("Arial", 14));
    EXPECT_EQ(l.Height(), 19 + 4);
    // Swapping the fonts keeps the larger height.
    l.SetFont(TListingFont("Roman 10cpi", 10));
    l.SetFont2(TListingFont("Arial", 14));
    EXPECT_EQ(l.Height(), 19 + 4);
    // A multi-line formula already taller keeps its height; a single-line one shrinks.
    TFormula tall(nullptr), single(nullptr);
    tall.SetMultilinea(true);
    for (TFormula* f : {&tall, &single}) {
        f->SetTwipsBounds(0, 0, 1440, -1134);
        f->SetFont(TListingFont("Arial", 10));
    }
    // -1134 twips is 20 mm, at 4 pixels each 80, well above the 17 that Arial 10 needs.
    EXPECT_EQ(tall.Height(), 80);
    EXPECT_EQ(single.Height(), 13 + 4);
    // A quarter-turned label takes it as its width.
    TETiqueta turned(nullptr);
    turned.SetTwipsBounds(0, 0, 1440, -567);
    turned.SetRotacionEtiqueta(re90);
    turned.SetFont(TListingFont("Arial", 14));
    EXPECT_EQ(turned.Width(), 23);
    // Without a measurer the height cannot be known.
    ListingTextHeight = nullptr;
    EXPECT_THROW(l.AdjustHeight(), Exception);
}

// The side across the line of text follows the font, so a resize changes only the other side: the
// width of an upright label, the height of a turned one.
TEST_F(Elements, TextElementsKeepTheirHeightWhenResized) {
    TETiqueta upright(nullptr);
    upright.SetTwipsBounds(0, 0, 1440, -283);
    int h = upright.Height();
    upright.SetBounds(0, 0, 200, 60);
    EXPECT_EQ(upright.Height(), h);
    EXPECT_EQ(upright.Width(), 200);
    TETiqueta turned(nullptr);
    turned.SetTwipsBounds(0, 0, 283, -1440);
    turned.SetRotacionEtiqueta(re90);
    // Read after the rotation, since turning has just swapped the sides and the width is no longer
    // the 283 twips set above.
    int w = turned.Width();
    turned.SetBounds(0, 0, 200, 60);
    EXPECT_EQ(turned.Width(), w);
    EXPECT_EQ(turned.Height(), 60);
}

// An index past the end still puts the line in, so 5 on a list of one gives two lines. A negative
// index leaves the count as it was.
TEST_F(Elements, MemoLines) {
    TNouMemo m(nullptr);
    m.InsertLine(0, "one");
    m.InsertLine(5, "two");
    EXPECT_EQ(m.Lines()->Count(), 2);
    m.InsertLine(0, "zero");
    EXPECT_EQ(m.Lines()->Get(0), "zero");
    m.Lines()->Add("");
    m.InsertLine(9, "after empty");
    EXPECT_EQ(m.Lines()->Count(), 4);
    m.InsertLine(-1, "negative");
    EXPECT_EQ(m.Lines()->Count(), 4);
}

// A report with one detail section and formulas on it.
struct Run : Elements {
    TInforme r{nullptr};
    void SetUp() override {
        Elements::SetUp();
        r.NewSingleBand();
    }
    // Adds a formula to the detail section. The evaluator is handed over before the identifier is
    // set, so that naming the formula can register it as a variable at once.
    TFormula* Add(const std::string& text, int acum = Acumno, const std::string& id = "") {
        auto* f = new TFormula(&r);
        f->SetParent(r.Section(0));
        f->SetText(text);
        f->TipusAcum = acum;
        f->SetAvaluador(r.Avaluador());
        if (!id.empty()) f->SetIdentificador(id);
        return f;
    }
    static double Num(const TValor& v) { return v.AsDouble(); }
};

// Drives the totals by the section's run events: 1 starts the report, 0 is a record, 2 starts a
// page and 3 starts the group named in the text. Each total returns to its initial value only on
// its own event.
TEST_F(Run, TotalsRestartByReportPageAndGroup) {
    auto* page = Add("2", AcumPlana);
    auto* report = Add("2", AcumInforme);
    auto* group = Add("2", AcumGrup);
    group->Grupo = "G1";
    auto* start = Add("1", AcumInforme);
    start->VInicial()->Add("10");
    TPlanaDisseny* s = r.Section(0);
    s->NotifyRunEvent(1, "");
    for (int i = 0; i < 3; ++i) s->NotifyRunEvent(0, "");
    EXPECT_EQ(Num(page->Value), 6);
    // Counts from its initial value: 10 + 1 + 1 + 1 = 13.
    EXPECT_EQ(Num(start->Value), 13);
    s->NotifyRunEvent(2, "");
    // The group total belongs to G1, so the start of G2 must not clear it: it goes on from 6 to 8,
    // while the page total starts again at 2.
    s->NotifyRunEvent(3, "G2");
    s->NotifyRunEvent(0, "");
    EXPECT_EQ(Num(page->Value), 2);
    EXPECT_EQ(Num(report->Value), 8);
    EXPECT_EQ(Num(group->Value), 8);
    s->NotifyRunEvent(3, "G1");
    s->NotifyRunEvent(0, "");
    EXPECT_EQ(Num(group->Value), 2);
    EXPECT_EQ(Num(report->Value), 10);
    EXPECT_TRUE(page->FirstPrint);
}

TEST_F(Run, ATotalWithoutExpressionStopsTheRunAtItsStart) {
    Add("  ", AcumInforme);
    EXPECT_THROW(r.Section(0)->NotifyRunEvent(1, ""), Exception);
}

// Formulas with an identifier are read by others as M. followed by the name in capitals.
TEST_F(Run, ValuesAndVariables) {
    auto* a = Add("3 * 4", Acumno, "Doce");
    auto* b = Add("M.DOCE + 1");
    b->Evaluate();
    EXPECT_EQ(Num(b->Value), 13);
    // Nobody evaluated this formula directly; reading M.DOCE from the other one did it, giving 12
    // + 1 = 13.
    EXPECT_TRUE(a->Evaluated());
    // Expression errors print as an empty text.
    auto* bad = Add("3 +");
    bad->Evaluate();
    EXPECT_EQ(bad->Value.AsString(), "");
    // Each formula only reads the other: both empty, no error reaches the run.
    auto* x = Add("M.YY", Acumno, "XX");
    auto* y = Add("M.XX", Acumno, "YY");
    EXPECT_NO_THROW(x->Evaluate());
    EXPECT_NO_THROW(y->Evaluate());
    EXPECT_EQ(x->Value.AsString(), "");
    EXPECT_EQ(y->Value.AsString(), "");
    // Renamed: only the new name reads it; the evaluator handed again registers it once.
    a->SetIdentificador("Docena");
    EXPECT_EQ(r.Evaluator()->Identificadors().count("M.DOCE"), 0u);
    a->SetAvaluador(r.Avaluador());
    a->SetAvaluador(r.Avaluador());
    // A record event drops the value kept for the previous record, so the reading below evaluates
    // the formula again under its new name.
    r.Section(0)->NotifyRunEvent(0, "");
    EXPECT_TRUE(ValuesEqualExact(r.Evaluator()->EvaluateText("M.DOCENA"), TValor(12)));
    // A name that is already known registers nothing.
    auto* clash = Add("5", Acumno, "NumPagina");
    EXPECT_EQ(clash->Variable(), nullptr);
    EXPECT_TRUE(ValuesEqualExact(r.Evaluator()->EvaluateText("NumPagina"), TValor(0)));
    // Evaluated once per record.
    a->SetText("1");
    a->Evaluate();
    EXPECT_EQ(Num(a->Value), 12);
    r.Section(0)->NotifyRunEvent(0, "");
    a->Evaluate();
    EXPECT_EQ(Num(a->Value), 1);
}

TEST_F(Run, CurrencyMasks) {
    auto* f = Add("1");
    f->SetFormato("%12.2m");
    EXPECT_TRUE(f->CurrencyMask());
    f->SetFormato("%s");
    EXPECT_FALSE(f->CurrencyMask());
    TFormula loose(nullptr);
    loose.SetFormato("%12.2M");
    EXPECT_FALSE(loose.CurrencyMask());
}

// Controls stand in order of creation until an export column other than 0 is set. That puts the
// formula at 0 twips before the one at 2000; setting 0 changes nothing.
TEST_F(Run, ExportedFormulasFollowTheLayout) {
    auto* right = Add("1");
    right->SetTwipsBounds(2000, 0, 1000, -283);
    auto* left = Add("2");
    left->SetTwipsBounds(0, 0, 1000, -283);
    TPlanaDisseny* s = r.Section(0);
    EXPECT_EQ(s->Controls(0), right);
    left->SetCoordenadaExport(0);
    EXPECT_EQ(s->Controls(0), right);
    left->SetCoordenadaExport(10);
    EXPECT_EQ(s->Controls(0), left);
    s->ResetFormulaExportColumns(nullptr);
    EXPECT_EQ(left->CoordenadaExport, 0);
}

TEST_F(Run, ElementsCreatedForOtherParts) {
    TPlanaDisseny* s = r.Section(0);
    // The rectangle's right edge is inclusive: 37 to 136 is 100 pixels, or 1500 twips, and the
    // left edge is 37 * 15 = 555. Unlike dragging, this does not round them to millimetres. The
    // section becomes the parent, but the report is the owner.
    TNouElement* label = CreateListingElement(s, "TETiqueta", TRect{37, 0, 136, 19});
    ASSERT_NE(dynamic_cast<TETiqueta*>(label), nullptr);
    EXPECT_EQ(label->Parent(), s);
    EXPECT_EQ(label->Owner(), &r);
    EXPECT_EQ(label->TLeft(), 555);
    EXPECT_EQ(label->TWidth(), 1500);
    EXPECT_EQ(label->Font.Name, "Arial");
    EXPECT_EQ(label->Font.Size(), 9);
    // The taller of Arial 9 and its 10-point second font (17 pixels), then
    // placed again from whole millimetres: 4 mm, 16 pixels.
    EXPECT_EQ(label->THeight(), -227);
    EXPECT_EQ(label->Height(), 16);
    TNouElement* formula = CreateListingElement(s, "TFormula", TRect{0, 100, 99, 119});
    EXPECT_NE(dynamic_cast<TFormula*>(formula), nullptr);
    // Depths are negative, so a section reaching at least as far down as the element has the
    // smaller or equal number.
    EXPECT_LE(s->THeight(), formula->TTop() + formula->THeight());   // the section grew to hold it
    try {
        CreateListingElement(s, "TNouMemo", TRect{0, 0, 10, 10});
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Clase no prevista");
    }
}

// A report whose aliases CLI and FAC reach two in-memory tables.
struct WithTables : Run {
    std::unique_ptr<TRowsDataSet> cli, fac;
    void SetUp() override {
        Run::SetUp();
        cli = std::make_unique<TRowsDataSet>(
            nullptr,
            std::vector<TRowsDataSet::TColumn>{{"NOMBRE", ftString, 30}, {"EDAD", ftSmallint}, {"SALDO", ftFloat},
                                               {"ALTA", ftDate}, {"NOTAS", ftMemo}, {"IMPORTE", ftCurrency},
                                               {"NUM", ftInteger}, {"MOMENTO", ftDateTime}},
            std::vector<std::vector<Variant>>{{"Ana", 30, 12.5, 45000.0, "", 1.0, 7, 45000.5},
                                              {"Pau", 40, 1.25, 45001.0, "", 2.0, 8, 45001.5}});
        fac = std::make_unique<TRowsDataSet>(
            nullptr, std::vector<TRowsDataSet::TColumn>{{"TOTAL", ftInteger}, {"NOMBRE", ftString, 10}},
            std::vector<std::vector<Variant>>{{100, "X"}});
        for (auto* t : {cli.get(), fac.get()}) {
            t->Open();
            t->First();
        }
        // The tables are opened and placed on their first record before the aliases get them, so
        // formulas can read values straight away.
        r.Aliases()->AddAlias("CLI", cli.get(), true);
        r.Aliases()->AddAlias("FAC", fac.get(), true);
    }
    void TearDown() override {
        // The tables are members of this struct and are destroyed before the report, which belongs
        // to the base. The aliases pointing at them have to go first.
        r.Aliases()->Lista().Clear();
        Run::TearDown();
    }
};

TEST_F(WithTables, FormulasBindTheirField) {
    auto* name = Add("CLI.NOMBRE");
    name->Evaluate();
    EXPECT_EQ(name->Value.AsString(), "Ana");
    // Bound once: the next record reads the same field.
    cli->Next();
    r.Section(0)->NotifyRunEvent(0, "");
    name->Evaluate();
    EXPECT_EQ(name->Value.AsString(), "Pau");
    // A name without alias binds the first alias table that has it.
    auto* total = Add("TOTAL");
    total->Evaluate();
    EXPECT_EQ(total->Value.AsInteger(), 100);
    // Followed by an operator it is an expression, evaluated every record.
    auto* sum = Add("CLI.EDAD + 1");
    sum->Evaluate();
    // The table still stands on its second record, where EDAD is 40.
    EXPECT_EQ(sum->Value.AsInteger(), 41);
    // An alias whose table lacks the field binds nothing, and the expression fails to empty.
    auto* missing = Add("FAC.EDAD");
    missing->Evaluate();
    EXPECT_EQ(missing->Value.AsString(), "");
}

// FitToField takes mask, width and, when its argument is true, alignment from the field the text
// names. The width is counted in characters of 144 twips, so the 30 of NOMBRE make 4320 twips.
TEST_F(WithTables, FittingToTheField) {
    struct Case { const char* text; const char* mask; int chars; int align; };
    const Case cases[] = {
        {"CLI.NOMBRE", "%s", 30, taLeftJustify}, {"CLI.EDAD", "%d", 4, taRightJustify},
        {"CLI.NUM", "%d", 12, taRightJustify},   {"CLI.IMPORTE", "%m", 11, taRightJustify},
        {"CLI.ALTA", "", 10, taLeftJustify},     {"CLI.MOMENTO", "", 20, taLeftJustify},
        // Without the engine's length of a float field: 8 digits, no decimals.
        {"CLI.SALDO", "%10.0n", 10, taRightJustify}};
    for (auto& c : cases) {
        auto* f = Add(c.text);
        f->SetFormato("previous");
        f->FitToField(true);
        EXPECT_EQ(f->Formato(), c.mask) << c.text;
        EXPECT_EQ(f->Alineacio(), c.align) << c.text;
        // cpi10: 144 twips a character, at 96 pixels an inch.
        EXPECT_EQ(f->Width(), TwipsToScreen({c.chars * 144, 0}).X) << c.text;
    }
    // With a length of 10 and 2 decimals reported, the mask becomes 13 wide and the box 16
    // characters, 2304 twips. The hook is global and no TearDown resets it, so the test clears it
    // itself.
    ListingFieldLength = [](TField*, int& l, int& d) {
        l = 10;
        d = 2;
        return true;
    };
    auto* saldo = Add("CLI.SALDO");
    saldo->FitToField(false);
    EXPECT_EQ(saldo->Formato(), "%13.2n");
    // The argument was false, so the formula stays left-aligned although a number would otherwise
    // go to the right.
    EXPECT_EQ(saldo->Alineacio(), taLeftJustify);
    EXPECT_EQ(saldo->Width(), TwipsToScreen({16 * 144, 0}).X);
    ListingFieldLength = nullptr;
    // A memo keeps its mask and doubles its height; an expression changes nothing.
    auto* notes = Add("CLI.NOTAS");
    notes->SetTwipsBounds(0, 0, 1000, -283);
    notes->SetFormato("%s");
    notes->FitToField(false);
    EXPECT_EQ(notes->THeight(), -566);
    EXPECT_EQ(notes->Formato(), "%s");
    auto* expr = Add("CLI.EDAD * 2");
    expr->SetTwipsBounds(0, 0, 1000, -283);
    expr->FitToField(true);
    EXPECT_EQ(expr->TWidth(), 1000);
    // Never wider than its section.
    r.Section(0)->SetTWidth(1440);
    auto* wide = Add("CLI.NOMBRE");
    wide->FitToField(false);
    EXPECT_EQ(wide->TWidth(), 1440);
}

// A formula stored with its expression in Lines and no Text gets it moved to Text on loading, and
// Lines is left empty so the expression is not held twice.
TEST_F(Run, OlderFormulasKeepTheirExpressionInLines) {
    TPlanaDisseny s(nullptr);
    auto* f = new TFormula(&s);
    f->SetName("Formula1");
    f->SetParent(&s);
    f->Lines()->Add("CLIENTES.NOMBRE");
    TStringStream out;
    WriteSectionStream(&s, out);
    TPlanaDisseny back(nullptr);
    // Writing leaves the position at the end of the stream, so it has to go back before reading.
    out.SetPosition(0);
    ReadSectionStream(&back, out);
    auto* g = dynamic_cast<TFormula*>(back.Controls(0));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->Text(), "CLIENTES.NOMBRE");
    EXPECT_EQ(g->Lines()->Count(), 0);
}

}  // namespace

// Text mode and the text dialog count a colour as red by its bytes.
TEST(ListingColours, IsRedColour) {
    // The lowest byte is red, then green, then blue. Red must be at least 0x1A, as 0x19 is already
    // too dark, and the other two must be zero: a green or blue of 1 beside full red is enough to
    // fail.
    struct Case { int colour; bool red; };
    const Case cases[] = {{0x0000FF, true},  {0x00001A, true},  {0x000019, false}, {0x0001FF, false},
                          {0x0100FF, false}, {0x000000, false}, {0x00FFFF, false}, {0x800000, false}};
    for (const Case& c : cases) EXPECT_EQ(IsRedColour(c.colour), c.red) << std::hex << c.colour;
}
