// The report root, its sections and groups, and what the writer chooses to
// store for them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "expr/Avaluador.h"
#include "listing/CINFORME.h"
#include "listing/INFOCONT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/ui/Printers.h"

namespace {

// Builds reports in memory and checks how section indexes, group numbers, stored properties and
// printer settings follow each change. Every test of the fixture starts with the listing classes
// registered and the screen at 96 pixels an inch, because saving, loading and the expected sizes
// rest on both. Save gives the binary form, which tests search directly, turn into text, or load
// into a second report to compare. The last test stands outside the fixture and makes the same
// preparations in its own process.
struct ReportModel : ::testing::Test {
    void SetUp() override {
        RegisterListingClasses();
        SetScreenPixelsPerInch(96);
    }
    static std::string Save(TInforme& r) {
        TStringStream out;
        r.SaveToStream(out);
        return out.DataString();
    }
    // Report and page header and footer around the detail.
    static std::unique_ptr<TInforme> Standard() {
        // The report has no owner, so the unique_ptr frees it. The two pairs wrap the detail,
        // which gives report header, page header, detail, page footer, report footer as 0 to 4.
        auto r = std::make_unique<TInforme>(nullptr);
        r->NewSingleBand();
        r->SetCapiPeuPlana(true);
        r->SetCapiPeuInforme(true);
        return r;
    }
    // A snapshot of plain pointers in index order; the report keeps the sections, and later
    // insertions do not show in the vector.
    static std::vector<TPlanaDisseny*> Sections(const TInforme& r) {
        std::vector<TPlanaDisseny*> v;
        for (int i = 0; i < r.SectionCount(); ++i) v.push_back(r.Section(i));
        return v;
    }
};

TEST_F(ReportModel, SingleBandIsOnlyTheDetail) {
    TInforme r(nullptr);
    r.NewSingleBand();
    EXPECT_EQ(r.SectionCount(), 1);
    EXPECT_EQ(r.Detall, 0);
    // A band that was never there has -1, whereas one that was removed has kAbsentSection; the
    // next test relies on that difference.
    for (int idx : {r.CapInforme, r.CapPlana, r.PeuPlana, r.PeuInforme}) EXPECT_EQ(idx, -1);
    EXPECT_FALSE(r.CapiPeuInforme());
    EXPECT_EQ(r.Section(0)->Tag, 0);
    // Stored with the absent sections as -1, and read back so.
    std::string text = ObjectBinaryToText(Save(r));
    EXPECT_NE(text.find("CapiPeuInforme = False"), std::string::npos);
    EXPECT_NE(text.find("CapInforme = -1"), std::string::npos);
    TInforme back(nullptr);
    TStringStream in(Save(r));
    // Loading has to start at the first byte of the saved report.
    in.SetPosition(0);
    back.LoadForRun(in);
    EXPECT_EQ(back.CapInforme, -1);
    EXPECT_EQ(back.PeuInforme, -1);
    EXPECT_EQ(back.Detall, 0);
    EXPECT_FALSE(back.CapiPeuInforme());
    EXPECT_EQ(back.SectionCount(), 1);
}

TEST_F(ReportModel, HeadersAndFootersTakeTheirPlaces) {
    auto r = Standard();
    EXPECT_EQ(r->SectionCount(), 5);
    EXPECT_EQ(r->CapInforme, 0);
    EXPECT_EQ(r->CapPlana, 1);
    EXPECT_EQ(r->Detall, 2);
    EXPECT_EQ(r->PeuPlana, 3);
    EXPECT_EQ(r->PeuInforme, 4);
    // The indexes equal their defaults: none of them is stored.
    std::string text = ObjectBinaryToText(Save(*r));
    // "PeuInforme =" would also be found inside "CapiPeuInforme =", and "PeuPlana =" inside
    // "CapiPeuPlana =". The loop therefore passes only while the two switches, here at True, are
    // left out as well.
    for (const char* name : {"CapInforme =", "CapPlana =", "Detall =", "PeuPlana =", "PeuInforme ="})
        EXPECT_EQ(text.find(name), std::string::npos) << name;
    // Off and on again: new, empty sections; removed indexes are -1000.
    r->Section(0)->Caption = "old";
    // Sections 0 and 4 go together, so the detail moves from 2 to 1.
    r->SetCapiPeuInforme(false);
    EXPECT_EQ(r->SectionCount(), 3);
    EXPECT_EQ(r->CapInforme, kAbsentSection);
    EXPECT_EQ(r->PeuInforme, kAbsentSection);
    EXPECT_EQ(r->Detall, 1);
    EXPECT_NE(ObjectBinaryToText(Save(*r)).find("CapInforme = -1000"), std::string::npos);
    r->SetCapiPeuInforme(true);
    EXPECT_EQ(r->SectionCount(), 5);
    EXPECT_EQ(r->CapInforme, 0);
    EXPECT_EQ(r->PeuInforme, 4);
    // The caption "old" went with the removed section; switching on again does not bring it back.
    EXPECT_EQ(r->Section(0)->Caption, "");
    EXPECT_EQ(r->Section(0)->ControlCount(), 0);
    // Each section's Tag repeats its index, so it must be renumbered whenever sections come or go.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r->Section(i)->Tag, i);
}

TEST_F(ReportModel, GroupsNestAroundTheDetail) {
    auto r = Standard();
    // Kept to show that adding groups moves the detail section but does not replace it.
    TPlanaDisseny* detail = r->Section(r->Detall);
    r->AddGroup();
    // This group is number 1 only until the next one is added; its name is what identifies it
    // afterwards.
    std::string first = r->GroupName(1);
    r->AddGroup();
    EXPECT_EQ(r->NumeroGrups, 2);
    // Each group puts one header before the detail and one footer after it: 2 + 2 = 4.
    EXPECT_EQ(r->Detall, 4);
    EXPECT_EQ(r->Section(4), detail);
    // The newest group is group 1, the innermost.
    EXPECT_EQ(r->GroupName(2), first);
    EXPECT_NE(r->GroupName(1), first);
    auto s = Sections(*r);
    // Five bands and two sections for each of two groups. Headers run from group 2 at index 2 to
    // group 1 at index 3, and the footers mirror them, group 1 at 5 and group 2 at 6.
    ASSERT_EQ(s.size(), 9u);
    EXPECT_EQ(s[2]->Caption, r->GroupName(2));
    EXPECT_EQ(s[3]->Caption, r->GroupName(1));
    EXPECT_EQ(s[5]->Caption, r->GroupName(1));
    EXPECT_EQ(s[6]->Caption, r->GroupName(2));
    EXPECT_EQ(r->PeuPlana, 7);
    EXPECT_EQ(r->PeuInforme, 8);
    // A new group is 50 pixels tall.
    EXPECT_EQ(s[3]->THeight(), ScreenToTwips({0, 50}).Y);
    // SustituirPerCap keeps its number, not its group.
    r->SustituirPerCap = 2;
    // The third group becomes number 1 and pushes the others up, so the first group is now 3,
    // while the stored 2 points at the group that was 1 before.
    r->AddGroup();
    EXPECT_EQ(r->SustituirPerCap, 2);
    EXPECT_EQ(r->GroupName(3), first);
}

TEST_F(ReportModel, DeletingAGroup) {
    struct Case { int replacedBy; int deleted; int after; };
    // With three groups, deleting the one referred to clears the reference to 0, a higher number
    // moves down by one (3 becomes 2), a lower one stays, and 0 remains 0.
    const Case cases[] = {{2, 2, 0}, {3, 2, 2}, {1, 2, 1}, {0, 1, 0}};
    for (auto& c : cases) {
        auto r = Standard();
        r->AddGroup();
        r->AddGroup();
        r->AddGroup();
        r->SustituirPerCap = c.replacedBy;
        r->SustituirPerPeu = c.replacedBy;
        r->DeleteGroup(c.deleted);
        EXPECT_EQ(r->SustituirPerCap, c.after) << c.replacedBy << " " << c.deleted;
        EXPECT_EQ(r->SustituirPerPeu, c.after);
        EXPECT_EQ(r->NumeroGrups, 2);
        // Three groups had put the detail at 5 among 11 sections; one header and one footer less
        // leave it at 4 among 9.
        EXPECT_EQ(r->Detall, 4);
        EXPECT_EQ(r->SectionCount(), 9);
        for (int i = 0; i < r->SectionCount(); ++i) EXPECT_EQ(r->Section(i)->Tag, i);
    }
    // Totals of the deleted group stop accumulating by group.
    auto r = Standard();
    r->AddGroup();
    auto* f = new TFormula(r.get());
    f->SetParent(r->Section(r->Detall));
    f->TipusAcum = AcumGrup;
    // The formula holds its group by name, not by number, so deleting the group has to clear the
    // name as well as the kind of total.
    f->Grupo = r->GroupName(1);
    r->DeleteGroup(1);
    EXPECT_EQ(f->TipusAcum, Acumno);
    EXPECT_EQ(f->Grupo, "");
    EXPECT_EQ(r->SectionCount(), 5);
}

TEST_F(ReportModel, AtMostFortyGroups) {
    auto r = Standard();
    for (int i = 0; i < kMaxGroups; ++i) r->AddGroup();
    EXPECT_EQ(r->SectionCount(), 5 + 2 * kMaxGroups);
    EXPECT_THROW(r->AddGroup(), Exception);
    // The refused call must leave the count as it was.
    EXPECT_EQ(r->NumeroGrups, kMaxGroups);
    EXPECT_THROW(r->EditGroup(1), Exception);   // the group dialog belongs to the designer
}

TEST_F(ReportModel, IndexesOfADamagedListingAreRefusedWithoutHarm) {
    TInforme r(nullptr);
    r.NewSingleBand();
    // The report has one section but claims three groups, so the header and footer of group 2
    // would lie outside the section list. The call has to throw before it removes anything.
    r.NumeroGrups = 3;   // as a damaged stream may claim
    EXPECT_THROW(r.DeleteGroup(2), ERangeError);
    EXPECT_EQ(r.SectionCount(), 1);
    auto s = Standard();
    // Five sections have indexes 0 to 4, so 7 points at none. The switch must still read as on
    // afterwards, since neither half of the pair was taken away.
    s->CapInforme = 7;
    EXPECT_THROW(s->SetCapiPeuInforme(false), ERangeError);
    EXPECT_TRUE(s->CapiPeuInforme());
    EXPECT_EQ(s->SectionCount(), 5);
}

TEST_F(ReportModel, PaperSizes) {
    // Sizes are in twips, 1440 to the inch: code 1 is 8.5 by 11 inches, hence 12240 by 15840. Code
    // 9 is 210 by 297 mm, and codes 24, 25, 26, 48, 49 and 55 give that same size.
    struct Case { int code; int w; int h; };
    const Case cases[] = {{1, 12240, 15840}, {9, 11906, 16838}, {24, 11906, 16838}, {25, 11906, 16838},
                          {26, 11906, 16838}, {48, 11906, 16838}, {49, 11906, 16838}, {55, 11906, 16838},
                          {35, 9978, 7087},   {66, 23811, 33676}, {68, 18255, 25228}};
    for (auto& c : cases) {
        auto [w, h] = GetStandardPaperSizeTwips(c.code);
        EXPECT_EQ(w, c.w) << c.code;
        EXPECT_EQ(h, c.h) << c.code;
    }
    // 69 and 0 have no size here and must raise an error rather than return a default.
    EXPECT_THROW(GetStandardPaperSizeTwips(69), ERangeError);
    EXPECT_THROW(GetStandardPaperSizeTwips(0), ERangeError);
}

TEST_F(ReportModel, BuiltInVariables) {
    TInforme r(nullptr);
    struct Case { const char* name; TValor value; };
    const Case cases[] = {{"NumPagina", TValor(0)},   {"Pagina", TValor(0)},        {"NUMCOPIA", TValor(0)},
                          {"GrupoActual", TValor(0)}, {"EnPreview", TValor(false)}, {"TITULOLISTADO", TValor(std::string())},
                          {"ModoGrafico", TValor(false)}, {"DECIMALESMONEDA", TValor(0)}, {"V1", TValor(0)},
                          {"V9", TValor(0)}};
    for (auto& c : cases) {
        TValor v = r.Evaluator()->EvaluateText(c.name);
        // The type is compared apart from the value, so that a variable starting as False cannot
        // pass for the number 0.
        EXPECT_EQ(v.VarType(), c.value.VarType()) << c.name;
        EXPECT_TRUE(ValuesEqualExact(v, c.value)) << c.name;
    }
    // The object returned here is the one the evaluator reads: after 7 is put in it, V3 + 1 gives
    // 8.
    r.BuiltinVariable("V3")->Valor = TValor(7);
    EXPECT_TRUE(ValuesEqualExact(r.Evaluator()->EvaluateText("V3 + 1"), TValor(8)));
}

TEST_F(ReportModel, ElementsAreWrittenInZOrder) {
    TInforme r(nullptr);
    r.NewSingleBand();
    auto* late = new TFormula(&r);   // created first, placed last
    late->SetName("Tarde");
    late->SetParent(r.Section(0));
    // Heights grow downward as negative twips, so a top of -283 lies below a top of 0.
    late->SetTwipsBounds(0, -283, 1000, -283);
    auto* early = new TFormula(&r);
    early->SetName("Aviat");
    early->SetParent(r.Section(0));
    early->SetTwipsBounds(0, 0, 1000, -283);
    r.Section(0)->SortElementsByPosition();
    EXPECT_EQ(r.Section(0)->Controls(0), early);
    std::string bytes = Save(r);
    // The names appear in the bytes in the order the elements are written, so comparing their
    // offsets compares the z-order.
    EXPECT_LT(bytes.find("Aviat"), bytes.find("Tarde"));
    // The back of the z-order is written first, which turns the sorted order round.
    late->SendElementToBack();
    bytes = Save(r);
    EXPECT_LT(bytes.find("Tarde"), bytes.find("Aviat"));
}

TEST_F(ReportModel, StoredColoursAndTexts) {
    TInforme r(nullptr);
    r.NewSingleBand();
    TPlanaDisseny* s = r.Section(0);
    auto textOf = [&] { return ObjectBinaryToText(Save(r)); };
    // The spaces before the name keep a dotted one such as "Font.Color =" from matching.
    EXPECT_EQ(textOf().find("    Color ="), std::string::npos);   // white is the default
    s->Color = 0xC0C0C0;
    EXPECT_NE(textOf().find("Color = clSilver"), std::string::npos);
    s->Color = 0x123456;
    std::string bytes = Save(r);
    // The name follows its length, then come type byte 4 and the number with its low byte first:
    // 56 34 12 for 0x123456. The literal is split after \x05 because the C of Color would
    // otherwise be read as another hex digit.
    std::string expected = std::string("\x05" "Color\x04\x56\x34\x12\x00", 10);
    EXPECT_NE(bytes.find(expected), std::string::npos);
    // 7-bit captions as short strings, others as UTF-8 (i acute: C3 AD).
    s->Caption = "Total";
    // Type byte 6 is followed by a one-byte length, 5 for "Total".
    EXPECT_NE(Save(r).find(std::string("\x07" "Caption\x06\x05Total")), std::string::npos);
    s->Caption = "Categor\xED" "a";
    // Type byte 14 hex takes a four-byte length, counted in UTF-8 bytes: 7 for "Categor", 2 for
    // the accented letter and 1 for "a" make 0A. The lengths given to std::string are needed
    // because the zero bytes would end a plain literal.
    const std::string utf8 = std::string("\x07" "Caption\x14", 9) + std::string("\x0A\x00\x00\x00", 4) +
                             "Categor\xC3\xAD" "a";
    EXPECT_NE(Save(r).find(utf8), std::string::npos);
    // String-list lines are never wide.
    auto* l = new TETiqueta(&r);
    l->SetParent(s);
    l->Cadenes()->Put(0, "\xC0\xC9");
    // 01 opens the list, then the line comes as UTF-8 with length 4: each of the two Windows-1252
    // characters takes two bytes.
    EXPECT_NE(Save(r).find(std::string("\x01\x14\x04\x00\x00\x00\xC3\x80\xC3\x89", 10)), std::string::npos);
}

TEST_F(ReportModel, GridSettings) {
    TPlanaDisseny s(nullptr);
    s.SetGSizeX(10);
    // A step of 10 is not taken, and the default of 283 twips, about 5 mm, stays.
    EXPECT_EQ(s.GSizeX(), 283);
    s.SetGVisible(true);
    EXPECT_TRUE(s.GVisible());
    s.SetGSizeX(20);
    EXPECT_EQ(s.GSizeX(), 20);
    // Changing to a step of 20 hides the grid, and the request to show it again has no effect at
    // that step.
    EXPECT_FALSE(s.GVisible());
    s.SetGVisible(true);
    EXPECT_FALSE(s.GVisible());
    s.SetGSizeY(11);
    EXPECT_EQ(s.GSizeY(), 11);
    s.ResetGrid();
    EXPECT_EQ(s.GSizeX(), 283);
    EXPECT_EQ(s.GSizeY(), 283);
    EXPECT_TRUE(s.GEnabled);
    EXPECT_EQ(s.GColor, 0xFF0000);
}

TEST_F(ReportModel, ElementsSortByTopThenLeft) {
    TPlanaDisseny s(nullptr);
    struct Place { int left, top; };
    const Place places[] = {{100, 40}, {10, 0}, {50, 40}, {200, 0}, {0, 80}};
    std::vector<TFormula*> made;
    for (auto& p : places) {
        auto* f = new TFormula(&s);
        f->SetParent(&s);
        // The tops become negative twips, 40 pixels giving -567, so sorting from the top down
        // means from the largest value to the smallest.
        f->SetTwipsBounds(ScreenToTwips({p.left, 0}).X, ScreenToTwips({0, p.top}).Y, 1000, -283);
        made.push_back(f);
    }
    s.SortElementsByPosition();
    // Positions in creation order: the two at top 0 come first by left edge (10, 200), then those
    // at 40 (50, 100), then the one at 80.
    const int order[] = {1, 3, 2, 0, 4};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.Controls(i), made[static_cast<size_t>(order[i])]) << i;
}

}  // namespace

TEST_F(ReportModel, SectionOffsetsInTheDesignPage) {
    // The designer's page (the report's parent's parent) is 1000 pixels tall.
    TListingControl page(nullptr);
    page.SetBounds(0, 0, 800, 1000);
    auto* holder = new TListingControl(nullptr);
    holder->SetParent(&page);
    auto* r = new TInforme(nullptr);
    // The report sits two levels below the page, and the page's height is what places the footers.
    r->SetParent(holder);
    r->NewSingleBand();
    r->SetCapiPeuPlana(true);
    r->SetCapiPeuInforme(true);
    // Both margins shift inward: the top one is already negative, while the bottom one is positive
    // and is taken off the height below.
    r->MarSu = -500;
    r->MarIn = 200;
    const int heights[] = {-300, -400, -500, -600, -700};   // RH PH D PF RF
    for (int i = 0; i < 5; ++i) r->Section(i)->SetTwipsBounds(0, 0, 9000, heights[i]);
    // 1000 pixels are 250 mm, or -14173 twips; the margin of 200 moves the end of the last section
    // to -14373.
    const int bottom = ScreenToTwips({0, 1000}).Y - 200;
    ASSERT_EQ(bottom, -14373);
    struct Case {
        int section, offset;
    } cases[] = {
        {0, -500},                    // top margin
        {1, -500 - 300},              // under the report header
        {2, -500 - 300 - 400},        // the detail
        {3, bottom + 600},            // the page footer lies at the very bottom
        {4, bottom + 600 + 700},      // the report footer above it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.section);
        // The label is not moved within its section; what is checked is where that section begins
        // on the page. For the page footer that is -14373 + 600 = -13773.
        auto* label = new TETiqueta(r);
        label->SetParent(r->Section(c.section));
        EXPECT_EQ(label->SectionOffsetInPage(), c.offset);
    }
    // Without the report footer the page footer is the last section.
    r->SetCapiPeuInforme(false);
    auto* label = new TETiqueta(r);
    label->SetParent(r->Section(r->PeuPlana));
    r->Section(r->PeuPlana)->SetTwipsBounds(0, 0, 9000, -600);
    // The same offset as with the report footer present, since that one is stacked above the page
    // footer.
    EXPECT_EQ(label->SectionOffsetInPage(), bottom + 600);
    // An element outside a report's section has no offset.
    TETiqueta loose(nullptr);
    EXPECT_EQ(loose.SectionOffsetInPage(), 0);
}

TEST_F(ReportModel, TheSingleBandAndTheOrientationFollowTheReportsPrinter) {
    // No printer: 700 pixels.
    TInforme bare(nullptr);
    // The printer has to be in place before NewSingleBand, which takes the band's width from it.
    bare.SetPrinter(std::make_unique<TNoPrinter>());
    bare.NewSingleBand();
    EXPECT_EQ(bare.Section(0)->Width(), 699);
    bare.SetOrientacion(toForzarApaisada);
    EXPECT_EQ(bare.Orientacion, toForzarApaisada);
    // An A4 page at 300 dots: 11906 twips less an inch, in screen pixels.
    TInforme r(nullptr);
    // The paper is given in tenths of a millimetre, 210.0 by 297.0 mm, followed by the resolution.
    r.SetPrinter(std::make_unique<TImagePrinter>(PaperDevice(2100, 2970, 300, 0)));
    r.NewSingleBand();
    const int a4 = static_cast<int>(int64_t(r.Printer()->Device().PhysicalWidth) * 1440 / 300);
    // About 10466 twips remain after the inch; at 15 twips a pixel that rounds to 698, less one is
    // 697.
    EXPECT_EQ(r.Section(0)->Width(), TwipsToScreen({a4 - 1440, 0}).X - 1);
    EXPECT_EQ(r.Section(0)->Width(), 697);
    struct Case {
        int value;
        TPrinterOrientation printer;
    } cases[] = {{toForzarApaisada, poLandscape}, {toNoForzarNinguna, poLandscape}, {toForzarVertical, poPortrait},
                 {toNoForzarNinguna, poPortrait}};
    for (const Case& c : cases) {
        // The cases share one printer and depend on their order: toNoForzarNinguna leaves the
        // printer as the case before set it, first landscape, then portrait.
        r.SetOrientacion(c.value);
        EXPECT_EQ(r.Orientacion, c.value);
        EXPECT_EQ(r.Printer()->Orientation(), c.printer) << c.value;
    }
    // A stored orientation reaches the printer when the report is read.
    r.SetOrientacion(toForzarApaisada);
    TStringStream out;
    r.SaveToStream(out);
    TInforme back(nullptr);
    // A fresh upright page, set before loading, so that landscape afterwards can only come from
    // the stored report.
    back.SetPrinter(std::make_unique<TImagePrinter>(PaperDevice(2100, 2970, 300, 0)));
    TStringStream in(out.DataString());
    in.SetPosition(0);
    back.LoadForRun(in);
    EXPECT_EQ(back.Orientacion, toForzarApaisada);
    EXPECT_EQ(back.Printer()->Orientation(), poLandscape);
}

// A process that reaches no system printer (no GUI application) still makes
// and runs reports: each report gets the stand-in printer, which knows no
// page and refuses a document instead of passing for printed. Run in a
// process of its own, so that no other test's application is there.
TEST(ReportPrinter, WithoutSystemPrintersTheReportHasAStandIn) {
    // This style starts the test program anew for the child, so it inherits no application object
    // from tests already run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed expectations inside the child would not reach this process, so every check is
    // gathered in ok and returned as the exit code, 0 for success. The printer name is set before
    // the report is built, because the report chooses its printer on construction.
    EXPECT_EXIT(
        {
            RegisterListingClasses();
            SetScreenPixelsPerInch(96);
            InitZQ7GLOB();
            ZQ7GLOB->PrinterConfiguration.Settings.PrinterName = "Not installed";
            ZQ7GLOB->PrinterConfiguration.Orientation = 2;
            TInforme r(nullptr);
            bool ok = dynamic_cast<TNoPrinter*>(r.Printer()) != nullptr && r.JobPrinter() == r.Printer() &&
                      r.PrinterFonts.empty();
            r.NewSingleBand();
            ok = ok && r.Section(0)->Width() == 699;
            r.SetOrientacion(toForzarApaisada);
            ok = ok && r.Printer()->Orientation() == poLandscape;
            bool refused = false;
            try {
                // The document must be refused with EPrinter; returning normally leaves refused at
                // false and the child exits with 1.
                r.Printer()->BeginDoc();
            } catch (const EPrinter&) {
                refused = true;
            }
            // A new printer of its own is again the stand-in.
            std::unique_ptr<TPrinter> before = r.SetPrinter(nullptr);
            ok = ok && refused && before && dynamic_cast<TNoPrinter*>(r.Printer()) && r.Printer() != before.get();
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
