// The designer on a request's listing: the report borrows the request
// report's evaluator, built-in variables, record step and currency switches
// and reads the request's tables; the sheet of paper of the embedded
// designer; the variable-image tool offered only for data with an image field.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "listing/CINFORME.h"
#include "listing/INFOCONT.h"
#include "listing/ListingDesign.h"
#include "listing/Modi.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/Exceptions.h"
#include "tests/expr/RowsDataSet.h"

namespace {

using TColumns = std::vector<TRowsDataSet::TColumn>;

// Builds a table with one row, "Ana" in each ftString column and 1 in every other. With Open false
// the rows are there but the table stays closed, which lets a test tell a closed table from one
// that lacks the field.
std::unique_ptr<TRowsDataSet> Table(TColumns Columns, bool Open = true) {
    std::vector<Variant> row;
    for (const auto& c : Columns) row.push_back(c.type == ftString ? Variant(std::string("Ana")) : Variant(1));
    auto t = std::make_unique<TRowsDataSet>(nullptr, std::move(Columns), std::vector<std::vector<Variant>>{row});
    if (Open) {
        t->Open();
        t->First();
    }
    return t;
}

// The search walks the aliases in order and stops at the first one that answers. A usable image
// field gives true, while a closed table or an alias without table gives false even when a later
// table would qualify. An open table with no image field only passes the search on, so the order
// inside each case matters.
TEST(DesignerBinding, TheVariableImageToolNeedsAStringImageFieldOfTheFirstFieldsLetter) {
    auto withImage = Table({{"C_CODIGO", ftString, 6}, {"C_IMAGEN", ftString, 40}});
    auto numberImage = Table({{"C_CODIGO", ftString, 6}, {"C_IMAGEN", ftInteger}});
    auto otherLetter = Table({{"C_CODIGO", ftString, 6}, {"A_IMAGEN", ftString, 40}});
    auto plain = Table({{"NOMBRE", ftString, 30}});
    auto closed = Table({{"C_CODIGO", ftString, 6}, {"C_IMAGEN", ftString, 40}}, false);
    const struct {
        const char* what;
        // The pointers are borrowed from the tables above, which must outlive the loop.
        std::vector<TDataSet*> tables;   // nullptr: an alias without table
        bool enabled;
    } cases[] = {
        {"C_CODIGO with C_IMAGEN", {withImage.get()}, true},
        {"the image field is a number", {numberImage.get()}, false},
        {"another letter", {otherLetter.get()}, false},
        {"found in a later table", {plain.get(), withImage.get()}, true},
        {"no alias", {}, false},
        {"a closed table ends the search", {plain.get(), closed.get(), withImage.get()}, false},
        {"an alias without table ends it", {nullptr, withImage.get()}, false},
        {"found before the alias that cannot tell", {withImage.get(), nullptr}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TLlistaAliases aliases(nullptr);
        // The aliases are named T0, T1 and so on, in the order of the case's tables, because that
        // order decides the result.
        for (size_t i = 0; i < c.tables.size(); ++i) aliases.AddAlias("T" + std::to_string(i), c.tables[i], true);
        EXPECT_EQ(VariableImageFieldAvailable(&aliases), c.enabled);
    }
    EXPECT_FALSE(VariableImageFieldAvailable(nullptr));
}

// Holds the global design mode for one case. The destructor switches the flag off even when an
// ASSERT leaves the test early, so an embedded case cannot leak into the next one.
struct TEmbedded {
    explicit TEmbedded(bool On) {
        EmbeddedDesignFlag = On;
        DesignerKind = 0;
    }
    ~TEmbedded() { EmbeddedDesignFlag = false; }
};

// Widths follow the screen's 96 dpi, but heights take 4 pixels per millimetre: A4 is 210 mm x 96 /
// 25.4 = 794 wide and 297 x 4 = 1188 high. A margin of 567 twips is 1 cm, so it takes 38 pixels at
// the left and 40 at the top, leaving 794 - 76 = 718 by 1188 - 80 = 1108, and 190 printable
// millimetres.
TEST(DesignerBinding, TheSheetOfPaperAndItsPrintableArea) {
    SetScreenPixelsPerInch(96);
    RegisterListingClasses();
    const struct {
        const char* what;
        bool embedded;
        // papel -1 gives the default A4 and 9 asks for A4. With 0 the sheet comes from ancho and
        // alto, in tenths of a millimetre: 1000 is 100 mm, or 378 pixels.
        int papel, ancho, alto, orientacion;
        // Twips. The top and bottom margins are negative because vertical measures grow upwards.
        int marIz, marDe, marSu, marIn;
        // Pixels taken off the sheet and its origin when the paper limits show: 794 - 18 = 776
        // wide, 26 - 18 = 8 from the left and 28 - 40 = -12 from the top. Below 397 twips of left
        // margin, or outside the embedded designer, the same shifts change nothing.
        int shiftLeft, shiftTop;
        TEmbeddedPageFrame frame;   // sheet width, height; left, top, width, height; printable mm
    } cases[] = {
        {"A4 by default, 1 cm margins", false, -1, 0, 0, toNoForzarNinguna, 567, 567, -567, -567, 0, 0,
         {794, 1188, 38, 40, 718, 1108, 190}},
        {"A4 forced landscape", false, 9, 0, 0, toForzarApaisada, 0, 0, 0, 0, 0, 0, {1123, 840, 0, 0, 1123, 840, 297}},
        {"own size", false, 0, 1000, 1500, toForzarVertical, 0, 0, 0, 0, 0, 0, {378, 600, 0, 0, 378, 600, 100}},
        {"own size landscape", false, 0, 1000, 1500, toForzarApaisada, 0, 0, 0, 0, 0, 0,
         {567, 400, 0, 0, 567, 400, 150}},
        {"paper limits shown: shifted", true, -1, 0, 0, toNoForzarNinguna, 397, 0, -397, 0, 18, 40,
         {776, 1148, 8, -12, 767, 1160, 203}},
        {"396 twips: no limits shown", true, -1, 0, 0, toNoForzarNinguna, 396, 0, -397, 0, 18, 40,
         {794, 1188, 26, 28, 767, 1160, 203}},
        {"limits only in the embedded designer", false, -1, 0, 0, toNoForzarNinguna, 397, 0, -397, 0, 18, 40,
         {794, 1188, 26, 28, 767, 1160, 203}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Must be set before EmbeddedPageFrame runs, since the frame depends on the flag.
        TEmbedded mode(c.embedded);
        TInforme r(nullptr);
        r.Papel = c.papel;
        r.AnchoPapel = c.ancho;
        r.AltoPapel = c.alto;
        r.Orientacion = c.orientacion;
        r.MarIz = c.marIz;
        r.MarDe = c.marDe;
        r.MarSu = c.marSu;
        r.MarIn = c.marIn;
        const TEmbeddedPageFrame f = EmbeddedPageFrame(r, c.shiftLeft, c.shiftTop);
        EXPECT_EQ(f.SheetWidth, c.frame.SheetWidth);
        EXPECT_EQ(f.SheetHeight, c.frame.SheetHeight);
        EXPECT_EQ(f.Left, c.frame.Left);
        EXPECT_EQ(f.Top, c.frame.Top);
        EXPECT_EQ(f.Width, c.frame.Width);
        EXPECT_EQ(f.Height, c.frame.Height);
        EXPECT_EQ(f.PrintableMillimetres, c.frame.PrintableMillimetres);
    }
}

TEST(DesignerBinding, OneRecordPerLineGivesEverySectionThePrintableWidth) {
    SetScreenPixelsPerInch(96);
    RegisterListingClasses();
    // With one record per line the section is widened to the printable width: 190 mm x 1440 / 25.4
    // = 10772 twips. With two records side by side the section keeps the 3000 set here.
    for (int perLine : {1, 2}) {
        SCOPED_TRACE(perLine);
        TInforme r(nullptr);
        r.NewSingleBand();
        r.RegHoritzontals = perLine;
        TPlanaDisseny* detail = r.Section(r.Detall);
        detail->SetTWidth(3000);
        TEmbeddedPageFrame frame;
        frame.PrintableMillimetres = 190;
        FitSectionsToPrintableWidth(r, frame);
        EXPECT_EQ(detail->TWidth(), perLine == 1 ? 10772 : 3000);
    }
}

TEST(DesignerBinding, TheDesignersReportWorksWithTheRequestsEvaluatorAndTables) {
    SetScreenPixelsPerInch(96);
    RegisterListingClasses();
    auto cli = Table({{"NOMBRE", ftString, 30}, {"EDAD", ftInteger}});
    // Two alias lists over the same table: the request and the designer's report each use their
    // own, so the test can check that the request gets its own list back.
    TLlistaAliases jobAliases(nullptr), copy(nullptr);
    jobAliases.AddAlias("CLI", cli.get(), true);
    copy.AddAlias("CLI", cli.get(), true);
    TInforme job(nullptr);
    job.NewSingleBand();
    job.SetExternalAliases(&jobAliases);
    // Kept to compare at the end, after the borrower has been destroyed.
    TLlistaAliases* before = job.Evaluator()->GetLlistaAliases();
    int steps = 0;
    // Counts the calls and returns true, so a step made through the designer's report shows up
    // here.
    job.OnNextHook = [&steps](TInforme&, TOperacioNext) { return ++steps > 0; };
    job.SetDataInEuros(true);
    job.SetShowInEuros(true);
    {
        // The inner scope makes the borrower die before its lender, and the checks after it look
        // at what the borrower left behind.
        TInforme design(nullptr);
        design.NewSingleBand();
        auto* f = new TFormula(&design);
        f->SetParent(design.Section(design.Detall));
        // The identifier goes first into the designer's own evaluator. Borrowing must then move it
        // to the request's, along with the section and the formula.
        f->SetAvaluador(design.Evaluator());
        f->SetIdentificador("TOTALCLI");
        ASSERT_EQ(design.Evaluator()->FindIdentifier("TOTALCLI") != nullptr, true);
        design.SetExternalAliases(&copy);
        design.BorrowRunState(job);
        EXPECT_EQ(design.Evaluator(), job.Evaluator());
        EXPECT_EQ(design.Section(design.Detall)->Avaluador(), job.Evaluator());
        EXPECT_EQ(f->Avaluador(), job.Evaluator());
        EXPECT_NE(job.Evaluator()->FindIdentifier("TOTALCLI"), nullptr) << "the formula reads in the shared evaluator";
        EXPECT_EQ(design.BuiltinVariable("NumPagina"), job.BuiltinVariable("NumPagina"));
        ASSERT_TRUE(design.OnNextHook);
        // The hook was set on the request only, so the count going from 0 to 1 shows that the
        // designer's report steps through the request's records.
        design.OnNextHook(design, toNext);
        EXPECT_EQ(steps, 1);
        EXPECT_TRUE(design.DataInEuros);
        EXPECT_TRUE(design.ShowInEuros);
        EXPECT_EQ(ValueToDisplayText(design.Evaluator()->EvaluateText("CLI.NOMBRE")), "Ana");
        EXPECT_EQ(design.RunStateLender(), &job);
        // A report lends only its own.
        TInforme third(nullptr);
        // A report that has borrowed its run state cannot lend it on, and no report can borrow
        // from itself. Both attempts raise.
        EXPECT_THROW(third.BorrowRunState(design), Exception);
        EXPECT_THROW(job.BorrowRunState(job), Exception);
    }
    // The designer's report gone: the formula left the shared evaluator and
    // the evaluator reads the request's aliases again.
    EXPECT_EQ(job.Evaluator()->FindIdentifier("TOTALCLI"), nullptr);
    EXPECT_EQ(job.Evaluator()->GetLlistaAliases(), before);
}

}  // namespace
