// The band switches and the section properties as their dialogs write them
// into a report: pairs kept while one half is on, bands switched on anew at
// 13 mm, sizes typed in millimetres to twips with their limits.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "listing/CINFORME.h"
#include "listing/GroupTable.h"
#include "listing/INFOCONT.h"
#include "listing/ListingDesign.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "listing/SectionDialogs.h"
#include "platform/rtl/Exceptions.h"

namespace {

// Drives the section dialogs' data without windows: a form or a set of switches is read from a
// report, changed, and applied to it again. Each test starts from a fresh report with five
// sections, all 9000 twips wide and 10 mm high, so that a changed size shows at once. The
// designer's question handler is global, and a test that needs an answer supplies it there.
struct SectionDialogs : ::testing::Test {
    void SetUp() override {
        RegisterListingClasses();
        SetScreenPixelsPerInch(96);
        report = std::make_unique<TInforme>(nullptr);
        report->NewSingleBand();
        report->SetCapiPeuPlana(true);
        report->SetCapiPeuInforme(true);
        for (int i = 0; i < report->SectionCount(); ++i) report->Section(i)->SetTwipsBounds(0, 0, 9000, -567);
        report->ArrangeSections();
    }
    // The handler refers to a local counter of its test, so it must not outlive that test.
    void TearDown() override { ListingDesignerQuestion = nullptr; }
    std::unique_ptr<TInforme> report;
};

TEST_F(SectionDialogs, BandSwitchesKeepAPairWhileOneHalfIsOn) {
    // Gives the page header some content, which must vanish when the band is switched off although
    // its section stays.
    auto* title = new TFormula(report.get());
    title->SetParent(report->Section(report->CapPlana));
    // Read once; the calls below all pass this starting state as their last argument, even after
    // the report has changed.
    TSectionSwitches present = ReadSectionSwitches(*report);
    EXPECT_TRUE(present.PageHeader && present.PageFooter && present.ReportHeader && present.ReportFooter);
    EXPECT_EQ(present.RecordsPerLine, "1");
    // The page header off, its footer on: the pair stays, the header empty.
    TSectionSwitches now = present;
    now.PageHeader = false;
    ApplySectionSwitches(*report, now, present);
    ASSERT_TRUE(report->CapiPeuPlana());
    EXPECT_EQ(report->Section(report->CapPlana)->ControlCount(), 0);
    EXPECT_EQ(report->Section(report->CapPlana)->THeight(), 0);
    EXPECT_EQ(report->SectionCount(), 5);
    // Both off: the pair goes.
    now.PageFooter = false;
    ApplySectionSwitches(*report, now, present);
    EXPECT_FALSE(report->CapiPeuPlana());
    // Header and footer leave together: 5 - 2 = 3.
    EXPECT_EQ(report->SectionCount(), 3);
    // The footer on again: a new pair, the footer 13 mm wide as the detail, the header empty.
    now.PageFooter = true;
    ApplySectionSwitches(*report, now, present);
    ASSERT_TRUE(report->CapiPeuPlana());
    EXPECT_EQ(report->Section(report->PeuPlana)->THeight(), kNewBandTwips);
    EXPECT_EQ(report->Section(report->PeuPlana)->TWidth(), 9000);
    EXPECT_EQ(report->Section(report->CapPlana)->THeight(), 0);
    // The page header reads as on although its height is 0, since its section exists again with
    // the pair.
    EXPECT_EQ(ReadSectionSwitches(*report), present);
    // Letterhead sets both general headers; records per line 0..99; the detail line.
    now.Letterhead = true;
    now.Detail = false;
    now.RecordsPerLine = "3";
    ApplySectionSwitches(*report, now, present);
    EXPECT_TRUE(report->TeCapInformeGeneral);
    EXPECT_TRUE(report->TeCapPlanaGeneral);
    EXPECT_EQ(report->RegHoritzontals, 3);
    // The detail is never removed; switched off, it only loses its height.
    EXPECT_EQ(report->Section(report->Detall)->THeight(), 0);
    now.Detail = true;
    ApplySectionSwitches(*report, now, present);
    // It returns at 4 mm, not at the 10 mm it had before.
    EXPECT_EQ(report->Section(report->Detall)->THeight(), -227);
}

TEST_F(SectionDialogs, SizesInMillimetresToTwips) {
    int asked = 0;
    // Answers OK to whatever is asked, so that a question cannot stop the test.
    ListingDesignerQuestion = [&](const std::string&, const std::string&, int) {
        ++asked;
        return int(kMrOk);
    };
    struct Case {
        std::string height, width;
        bool refused;
        // The field to return to after a refusal: 1 for the height, 2 for the width, 0 when
        // nothing is wrong.
        int focus;
        int tHeight, tWidth;
    };
    const Case cases[] = {
        {"10", "100", false, 0, -567, 5669},
        {"0", "=", false, 0, 0, 9000},   // "=": the width as shown
        {"-1", "100", true, 1, 0, 0},
        {"573,4", "100", true, 1, 0, 0},
        {"521", "100", true, 1, 0, 0},     // over 520 mm already by the conversion
        {"abc", "100", true, 1, 0, 0},
        {"10", "600", true, 2, 0, 0},
        {"", "100", true, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height + " x " + c.width);
        TPlanaDisseny* detail = report->Section(report->Detall);
        // An accepted case changes the section, so each one starts again from 10 mm.
        detail->SetTwipsBounds(0, 0, 9000, -567);
        TSectionForm f = FillSectionForm(*detail, false);
        // The form shows heights without their minus sign, in millimetres.
        EXPECT_EQ(f.Height, TwipsToMillimetresEditText(567, 4));
        f.Height = c.height;
        if (c.width != "=") f.Width = c.width;
        std::string error;
        // The exception is caught here so that the form and the section can be looked at after the
        // refusal.
        try {
            ApplySectionForm(*detail, f);
        } catch (const Exception& e) {
            error = e.Message;
        }
        EXPECT_EQ(!error.empty(), c.refused) << error;
        if (c.refused) {
            EXPECT_EQ(f.FocusField, c.focus);
            // This matters most for 10 by 600: the height is valid, yet it must not be stored when
            // the width is refused.
            EXPECT_EQ(detail->THeight(), -567) << "nothing is written";
            EXPECT_EQ(error, ListingText(nullptr, 40533));
        } else {
            EXPECT_EQ(detail->THeight(), c.tHeight);
            EXPECT_EQ(detail->TWidth(), c.tWidth);
        }
    }
}

TEST_F(SectionDialogs, TheFormShowsWhatEachSectionHas) {
    report->AddGroup();
    report->RegHoritzontals = 2;
    // The section just before the detail is the header of the innermost group.
    TPlanaDisseny* groupHead = report->Section(report->Detall - 1);
    groupHead->Condicion()->Add("A=1");
    groupHead->Condicion()->Add(".AND. B=2");
    struct Case {
        int index;
        bool group, salt, ini;
    };
    const Case cases[] = {
        {report->CapInforme, false, true, false}, {report->CapPlana, false, false, false},
        {report->Detall, false, true, false},     {report->PeuPlana, false, false, false},
        {report->PeuInforme, false, false, false}, {report->Detall - 1, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const TSectionForm f = FillSectionForm(*report->Section(c.index), false);
        EXPECT_EQ(f.GroupSection, c.group);
        EXPECT_EQ(f.SaltVisible, c.salt);
        EXPECT_EQ(f.IniNumPlanaVisible, c.ini);
        EXPECT_FALSE(f.ConditionEnabled) << "two records per line";
    }
    TSectionForm f = FillSectionForm(*groupHead, false);
    // Each line is joined with a space before it, which is why the text starts with one.
    EXPECT_EQ(f.Condicion, " A=1 .AND. B=2");
    ApplySectionForm(*groupHead, f);
    // The two lines come back as a single one, leading space included.
    ASSERT_EQ(groupHead->Condicion()->Count(), 1);
    EXPECT_EQ(groupHead->Condicion()->Get(0), " A=1 .AND. B=2");
    // The proposed size of a new band: 13 mm, the detail's width.
    f = FillSectionForm(*groupHead, true);
    EXPECT_EQ(f.Height, TwipsToMillimetresEditText(737, 4));
    EXPECT_EQ(f.Width, TwipsToMillimetresEditText(9000, 4));
}

}  // namespace
