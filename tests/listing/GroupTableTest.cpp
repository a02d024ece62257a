// The group dialog's table of groups over a report: adding up to 40 groups,
// removing, applying and cancelling as they change the report's sections.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "listing/CINFORME.h"
#include "listing/GroupTable.h"
#include "listing/INFOCONT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"

namespace {

// Drives the table of groups through adding, removing, applying and cancelling, and checks the
// report's section numbers after each step. Fill loads the groups the report already has and comes
// before any other call on the table. New groups enter the report at once, while changes to
// existing ones wait in their records until Apply. List positions and Selected count from 0,
// Record counts from 1 with the outermost group first, and the report counts its groups from the
// innermost. Group n from the inside has its header at Detall - n and its footer at Detall + n.
struct GroupTable : ::testing::Test {
    void SetUp() override {
        RegisterListingClasses();
        SetScreenPixelsPerInch(96);
        report = std::make_unique<TInforme>(nullptr);
        report->NewSingleBand();
        report->SetCapiPeuPlana(true);
        report->SetCapiPeuInforme(true);
        for (int i = 0; i < report->SectionCount(); ++i) report->Section(i)->SetTHeight(-567);
        report->ArrangeSections();
    }
    // Groups named as given, outermost first, existing in the report.
    void Existing(const std::vector<std::string>& Names) {
        // Each new group goes next to the detail and pushes the earlier ones outward, so the last
        // name given is the innermost. Header and footer must carry the same caption.
        for (const std::string& n : Names) {
            report->AddGroup();
            report->Section(report->Detall - 1)->Caption = n;
            report->Section(report->Detall + 1)->Caption = n;
        }
    }
    std::vector<std::string> Names() const { return report->GroupNamesOutermostFirst(); }
    std::unique_ptr<TInforme> report;
};

TEST_F(GroupTable, InsertAddsInnermostGroupsUntilTheFortiethThenRefusesWithItsMessage) {
    TGroupTable t(*report);
    t.Fill();
    for (int k = 1; k <= kMaxGroups; ++k) EXPECT_EQ(t.AddGroup(), "Gr" + std::to_string(k));
    EXPECT_EQ(report->NumeroGrups, 40);
    // Each group adds a header and a footer to the five basic sections: 5 + 2 * 40 = 85.
    EXPECT_EQ(report->SectionCount(), 5 + 80);
    EXPECT_EQ(report->GroupName(1), "Gr40") << "the newest group is the innermost";
    EXPECT_EQ(report->PeuInforme, report->SectionCount() - 1);
    const int sections = report->SectionCount();
    std::string message;
    try {
        t.AddGroup();
    } catch (const Exception& e) {
        message = e.Message;
    }
    // The literal is split after \xF1 because the letters "ad" are hexadecimal digits and would be
    // read as part of the escape.
    EXPECT_EQ(message, "No se pueden a\xF1""adir m\xE1s de 40 grupos");
    EXPECT_EQ(report->NumeroGrups, 40);
    EXPECT_EQ(report->SectionCount(), sections);
    EXPECT_EQ(t.List().size(), 40u);
    EXPECT_EQ(t.Selected(), 39);
    // Applied and stored, the listing reads back with its forty groups in place.
    t.Record(1).GrupExpressio = "1";
    t.Apply();
    TMemoryStream stored;
    report->SaveToStream(stored);
    // Back to the start, since saving left the position behind the last byte.
    stored.SetPosition(0);
    TInforme back(nullptr);
    back.LoadForDesign(stored);
    EXPECT_EQ(back.NumeroGrups, 40);
    EXPECT_EQ(back.GroupNamesOutermostFirst(), Names());
    // Record 1 is the outermost of forty groups, so its header lies 40 places before the detail.
    EXPECT_EQ(back.Section(back.Detall - 40)->Formula()->Get(0), "1");
}

// The lowest free number is taken, not the highest plus one: with "Gr2" alone in use the next name
// is "Gr1".
TEST_F(GroupTable, NewNamesSkipTheNamesInUse) {
    struct Case {
        std::vector<std::string> existing;
        std::string next;
    };
    const Case cases[] = {{{}, "Gr1"}, {{"Gr1"}, "Gr2"}, {{"Gr2", "Gr1"}, "Gr3"}, {{"Gr2"}, "Gr1"}, {{"Cli", "Gr1", "Gr3"}, "Gr2"}};
    for (const Case& c : cases) {
        // Gives each case a report without groups. The table of the previous case is already gone
        // by then, so it never refers to a replaced report.
        SetUp();
        Existing(c.existing);
        TGroupTable t(*report);
        t.Fill();
        EXPECT_EQ(t.AddGroup(), c.next);
        EXPECT_EQ(t.List().back(), c.next);
    }
}

TEST_F(GroupTable, CancelRemovesTheAddedGroupsAndKeepsMarkedOnes) {
    Existing({"Cliente"});
    TGroupTable t(*report);
    t.Fill();
    t.AddGroup();
    t.AddGroup();
    ASSERT_EQ(report->NumeroGrups, 3);
    t.Select(0);
    t.RemoveSelected();   // existed: only marked
    EXPECT_EQ(report->NumeroGrups, 3);
    // The marked group has left the list although the report still holds its sections.
    EXPECT_EQ(t.List(), (std::vector<std::string>{"Gr1", "Gr2"}));
    t.Cancel();
    EXPECT_EQ(Names(), std::vector<std::string>{"Cliente"});
    // One group is left: 5 + 2 = 7 sections, with the detail one place further than in a report
    // without groups and the page footer two.
    EXPECT_EQ(report->SectionCount(), 7);
    EXPECT_EQ(report->Detall, 3);
    EXPECT_EQ(report->PeuPlana, 5);
}

TEST_F(GroupTable, RemovingANewGroupTakesItAtOnce) {
    Existing({"A"});
    TGroupTable t(*report);
    t.Fill();
    t.AddGroup();
    t.RemoveSelected();
    EXPECT_EQ(Names(), std::vector<std::string>{"A"});
    // After a removal the selection goes to a group that is still listed; with none left it
    // becomes -1.
    EXPECT_EQ(t.Selected(), 0);
    t.RemoveSelected();
    EXPECT_EQ(Names(), std::vector<std::string>{"A"}) << "marked, until applied";
    EXPECT_EQ(t.Selected(), -1);
    EXPECT_FALSE(t.GroupsLeft());
    t.Apply();
    EXPECT_EQ(report->NumeroGrups, 0);
    EXPECT_EQ(report->SectionCount(), 5);
}

// Apply writes each record into its sections: names, expressions, switches,
// bands switched off lose their elements, new bands get 13 mm and the
// detail's width, the innermost replacing group holds the page header.
TEST_F(GroupTable, ApplyWritesTheRecordsIntoTheSections) {
    Existing({"Outer", "Inner"});
    // Group 1 from the inside is "Inner", which is record 2 of two, so Fill has to turn the number
    // round.
    report->SustituirPerCap = 1;
    // A total in the report footer that accumulates by the group to be removed; applying must
    // release it from that name.
    auto* sum = new TFormula(report.get());
    sum->SetParent(report->Section(report->PeuInforme));
    sum->TipusAcum = AcumGrup;
    sum->Grupo = "Outer";
    // Sits in the header of "Inner", which is switched off below, so this element has to disappear
    // with the band.
    auto* inHeader = new TFormula(report.get());
    inHeader->SetParent(report->Section(report->Detall - 1));
    report->Section(report->Detall)->SetTWidth(9000);
    report->Section(report->Detall + 1)->SetTHeight(-567);
    TGroupTable t(*report);
    t.Fill();
    ASSERT_EQ(t.List(), (std::vector<std::string>{"Outer", "Inner"}));
    EXPECT_TRUE(t.Record(2).GrupSubstCap);
    t.Select(0);
    t.RemoveSelected();   // Outer
    // Still record 2: a group marked for removal keeps its place in the numbering until Apply.
    t.Record(2).GrupNom = "Cliente";
    t.Record(2).GrupExpressio = "WCLI.C_CODIGO";
    t.Record(2).GrupCapcalera = false;
    t.Record(2).GrupSaltAbans = true;
    t.AddGroup();   // Gr1, innermost
    t.Record(3).GrupSubstCap = true;
    t.Record(3).GrupSubstPeu = true;
    t.Apply();
    ASSERT_EQ(report->NumeroGrups, 2);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Cliente", "Gr1"}));
    EXPECT_EQ(sum->TipusAcum, Acumno) << "the removed group's accumulation is gone";
    EXPECT_EQ(sum->Grupo, "");
    // "Outer" is gone and "Gr1" has come in next to the detail, so "Cliente" is now second from
    // the inside.
    TPlanaDisseny* head = report->Section(report->Detall - 2);
    TPlanaDisseny* foot = report->Section(report->Detall + 2);
    EXPECT_EQ(head->ControlCount(), 0);
    EXPECT_EQ(head->THeight(), 0);
    EXPECT_EQ(head->TWidth(), 0);
    EXPECT_EQ(foot->THeight(), -567) << "a band that was on keeps its size";
    for (TPlanaDisseny* s : {head, foot}) {
        ASSERT_EQ(s->Formula()->Count(), 1);
        EXPECT_EQ(s->Formula()->Get(0), "WCLI.C_CODIGO");
        EXPECT_TRUE(s->SaltPlanaAbans);
    }
    for (TPlanaDisseny* s : {report->Section(report->Detall - 1), report->Section(report->Detall + 1)}) {
        EXPECT_EQ(s->THeight(), kNewBandTwips);
        EXPECT_EQ(s->TWidth(), 9000);
        EXPECT_EQ(s->Formula()->Count(), 0);
    }
    EXPECT_EQ(report->SustituirPerCap, 1);
    EXPECT_EQ(report->SustituirPerPeu, 1);
    // Both groups asked to replace the page header. The inner one keeps it, and the record of
    // "Cliente" is cleared to match the report. The records have also moved up, so "Cliente" is
    // now record 1.
    EXPECT_FALSE(t.Record(1).GrupSubstCap);
    EXPECT_TRUE(t.Record(2).GrupSubstCap);
    EXPECT_TRUE(t.Record(2).GrupExistent);
    // What was applied stays through a cancel.
    t.Cancel();
    EXPECT_EQ(report->NumeroGrups, 2);
}

TEST_F(GroupTable, SeveralReplacingRecordsLeaveTheInnermost) {
    Existing({"A", "B", "C"});
    TGroupTable t(*report);
    t.Fill();
    struct Case {
        std::vector<bool> replace;   // records 1..3, outermost first
        int holder;
    };
    // The holder counts from the inside. With records 1 and 2 set, record 2 is the innermost of
    // them, and among three groups that is 3 - 2 + 1 = 2. With none set the result is 0.
    const Case cases[] = {{{true, true, false}, 2}, {{true, false, false}, 3}, {{false, false, false}, 0}, {{true, true, true}, 1}};
    for (const Case& c : cases) {
        // All three records are written anew for each case, because the previous Apply has cleared
        // the ones that lost.
        for (int i = 0; i < 3; ++i) t.Record(i + 1).GrupSubstCap = c.replace[static_cast<size_t>(i)];
        t.Apply();
        EXPECT_EQ(report->SustituirPerCap, c.holder);
    }
}

}  // namespace
