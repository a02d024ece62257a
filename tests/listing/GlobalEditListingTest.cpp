// The global-edit listing's columns made from a grid's description: the
// masks by edit kind, the fonts tried until the columns fit, the columns
// scrolled out of the grid (taken by exports only), and a second run that
// makes the columns again without doubling them.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <tuple>
#include <memory>
#include <string>
#include <vector>

#include "core/ZQ7VGLOB.h"
#include "listing/CINFORME.h"
#include "listing/GlobalEditListing.h"
#include "listing/INFOCONT.h"
#include "listing/NOUSTDCT.h"
#include "listing/NOUEXTCT.h"
#include "listing/PLANAD.h"
#include "xbase/CampoDefs.h"

namespace {

// Generates listing columns from a vector of strings that stands for the grid, then reads back
// what was placed on the report. Description supplies the vector, GenerateGlobalEditColumns puts
// formulas on the detail and labels on the page header, and Generated collects both by their tag.
// The vector is also state: its egGenerated entry turns from "N" to "S" after a run and blocks the
// next one until it is reset. The set-up fills the shared ZQ7GLOB table and the ListingTextHeight
// hook, so it must run before any column is made.
int Argc = 1;
char Arg0[] = "test_listing";
char* Argv[] = {Arg0, nullptr};

class GlobalEditListing : public ::testing::Test {
protected:
    // Runs once for the whole suite and leaves an application made by another test in place, as Qt
    // accepts just one.
    static void SetUpTestSuite() {
        if (QGuiApplication::instance()) return;
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QGuiApplication(Argc, Argv);
    }
    void SetUp() override {
        InitZQ7GLOB();
        RegisterListingClasses();
        // Elements take the height of their font (the windows measure it on the screen).
        ListingTextHeight = [](const TListingFont& f) { return f.Height < 0 ? -f.Height : f.Height; };
        // The numbers are width, decimals and edit kind; the kinds 0, 1, 9 and 14 are the ones the
        // mask test below ties to a letter.
        auto defs = std::make_shared<TCampoDefs>();
        defs->Add("E_NUMERO", 3, 0, 1);
        defs->Add("E_NOMBRE", 30, 0, 0);
        defs->Add("E_SALARIO", 10, 2, 9);
        defs->Add("E_ALTA", 10, 0, 14);
        // Slot 20 and this name must agree with egFileNumber and egShortName in Description; the
        // name becomes the prefix in "VLEMP.E_NUMERO".
        ZQ7GLOB->Fitxers[20].Name = "VLEMP";
        ZQ7GLOB->Fitxers[20].FieldDefs = defs;
        report_ = std::make_unique<TInforme>(nullptr);
        report_->NewSingleBand();
        // The page header has to exist, because the column titles are looked up there.
        report_->SetCapiPeuPlana(true);
    }
    // Four columns; the last one scrolled out of the grid.
    std::vector<std::string> Description() const {
        std::vector<std::string> v(egCount);
        v[egGenerated] = "N";
        // The lists run in parallel: line n of widths, titles, definitions and marks describes the
        // same column, so all need the same number of lines.
        v[egWidths] = JoinLines({"3", "30", "10", "10"});
        v[egFileNumber] = "20";
        v[egTitlesES] = JoinLines({"Num", "Nombre", "Salario", "Alta"});
        v[egTitlesCA] = JoinLines({"Num", "Nom", "Salari", "Alta"});
        // Positions in the field definitions added in SetUp, counted from 0.
        v[egDefinitions] = JoinLines({"0", "1", "2", "3"});
        v[egMarks] = JoinLines({"T", "T", "T", "F"});
        v[egShortName] = "VLEMP";
        return v;
    }
    struct Made {
        std::vector<std::string> texts, fonts, titles;
    };
    // The generated elements from left to right.
    Made Generated() const {
        // The left edge comes first in each tuple, so plain sorting gives the order on the page
        // whatever order the controls were made in.
        std::vector<std::tuple<int, std::string, std::string>> formulas, labels;
        TPlanaDisseny* d = report_->Section(report_->Detall);
        // Tag 999 marks generated elements; anything else on the band is passed over.
        for (int i = 0; i < d->ControlCount(); ++i)
            if (auto* f = dynamic_cast<TFormula*>(d->Controls(i)); f && f->Tag == 999)
                formulas.emplace_back(f->TLeft(), f->Text(), f->Font.Name);
        TPlanaDisseny* h = report_->Section(report_->CapPlana);
        for (int i = 0; i < h->ControlCount(); ++i)
            if (auto* l = dynamic_cast<TETiqueta*>(h->Controls(i)); l && l->Tag == 999)
                labels.emplace_back(l->TLeft(), l->Text(), "");
        std::sort(formulas.begin(), formulas.end());
        std::sort(labels.begin(), labels.end());
        Made m;
        for (const auto& [left, text, font] : formulas) {
            m.texts.push_back(text);
            m.fonts.push_back(font);
        }
        for (const auto& l : labels) m.titles.push_back(std::get<1>(l));
        return m;
    }
    // The hook is global and would otherwise stay set for tests of other suites.
    void TearDown() override { ListingTextHeight = nullptr; }
    std::unique_ptr<TInforme> report_;
};

// Kinds 0, 14 and 16 print as text, kind 1 as a number and kind 9 as an amount. The mask is parsed
// back, so the test depends on its meaning and last letter, not on its exact spelling.
TEST(GlobalEditMasks, FollowTheEditKind) {
    const struct {
        int kind, width, decimals;
        char type;
    } cases[] = {{0, 30, 0, 's'}, {16, 10, 0, 's'}, {14, 10, 0, 's'}, {1, 5, 0, 'n'}, {9, 10, 2, 'M'}};
    for (const auto& c : cases) {
        const std::string mask = GlobalEditColumnMask(c.kind, c.width, c.decimals);
        TFormatMaskInfo info;
        ParseFormatMask(mask, info);
        EXPECT_EQ(info.Width, c.width) << mask;
        EXPECT_EQ(mask.back(), c.type) << mask << " kind " << c.kind;
    }
    // 98 decimals count as none.
    TFormatMaskInfo info;
    ParseFormatMask(GlobalEditColumnMask(9, 10, 98), info);
    EXPECT_EQ(info.Decimals, 0);
}

TEST_F(GlobalEditListing, ColumnsOnScreenFitInTheFirstFontAndAgainWithoutDoubling) {
    auto v = Description();
    // The column marked "F" is left out because the fourth argument is false, so three of the four
    // come out.
    GenerateGlobalEditColumns(*report_, v, 10800, false, 0);
    Made first = Generated();
    EXPECT_EQ(first.texts, (std::vector<std::string>{"VLEMP.E_NUMERO", "VLEMP.E_NOMBRE", "VLEMP.E_SALARIO"}));
    EXPECT_EQ(first.fonts, (std::vector<std::string>(3, "Arial")));
    EXPECT_EQ(first.titles, (std::vector<std::string>{"Num", "Nombre", "Salario"}));
    EXPECT_EQ(v[egGenerated], "S");
    // Made already: nothing happens.
    GenerateGlobalEditColumns(*report_, v, 10800, false, 0);
    EXPECT_EQ(Generated().texts.size(), 3u);
    // A new run asks again, and the columns come once.
    v[egGenerated] = "N";
    // The last argument picks the titles: 0 took the first list, 1 takes egTitlesCA.
    GenerateGlobalEditColumns(*report_, v, 10800, false, 1);
    Made second = Generated();
    EXPECT_EQ(second.texts, first.texts);
    EXPECT_EQ(second.titles, (std::vector<std::string>{"Num", "Nom", "Salari"}));
}

TEST_F(GlobalEditListing, ExportsTakeEveryColumnAndNarrowPagesTakeNarrowerFonts) {
    auto v = Description();
    // With the fourth argument true the "F" mark is ignored and all four columns are made.
    GenerateGlobalEditColumns(*report_, v, 100000, true, 0);
    EXPECT_EQ(Generated().texts.size(), 4u);
    // Narrower and narrower: the third font keeps what fits.
    int previous = 4;
    std::vector<std::string> lastFonts;
    // Each width starts from the report the previous one left, so leftovers would show up as a
    // growing count.
    for (int width : {4000, 2500, 800}) {
        v[egGenerated] = "N";
        GenerateGlobalEditColumns(*report_, v, width, false, 0);
        const Made m = Generated();
        EXPECT_LE(static_cast<int>(m.texts.size()), previous) << width;
        previous = static_cast<int>(m.texts.size());
        lastFonts = m.fonts;
    }
    // Guards the access to the first font below, since a very narrow page might leave no column.
    ASSERT_FALSE(lastFonts.empty());
    EXPECT_EQ(lastFonts[0], "Arial Narrow");
    // At 800 even the narrowest font cannot hold the three visible columns, so some are dropped.
    EXPECT_LT(previous, 3);
}

}  // namespace
