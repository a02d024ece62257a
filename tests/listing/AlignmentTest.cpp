// The alignment commands on a selection (the first is the reference) and the
// snap grid's settings, as tables of cases in twips.
#include "listing/ALINEA.h"

#include <gtest/gtest.h>

#include <memory>

#include "listing/CINFORME.h"
#include "listing/INFOCONT.h"
#include "listing/NOUEXTCT.h"
#include "listing/NOUSTDCT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Printers.h"

namespace {

struct T4 {
    int l, t, w, h;
    bool operator==(const T4&) const = default;
};
std::ostream& operator<<(std::ostream& o, const T4& t) { return o << t.l << "," << t.t << "," << t.w << "," << t.h; }

struct Alignment : ::testing::Test {
    void SetUp() override {
        RegisterListingClasses();
        SetScreenPixelsPerInch(96);
        ListingTextHeight = [](const TListingFont&) { return 15; };
        report = std::make_unique<TInforme>(nullptr);
        report->SetPrinter(std::make_unique<TNoPrinter>());
        report->NewSingleBand();
        report->SetCapiPeuPlana(true);
        detail = report->Section(report->Detall);
        detail->SetTwipsBounds(0, 0, 10000, -2268);
    }
    void TearDown() override {
        report.reset();
        ListingTextHeight = nullptr;
        ListingFontAscent = nullptr;
    }
    TNouShape* Box(int l, int t, int w, int h) {
        auto* s = new TNouShape(report.get());
        s->SetShape(mstRectangle);
        s->SetParent(detail);
        s->SetTwipsBounds(l, t, w, h);
        return s;
    }
    static T4 Of(const TNouElement* e) { return {e->TLeft(), e->TTop(), e->TWidth(), e->THeight()}; }
    std::unique_ptr<TInforme> report;
    TPlanaDisseny* detail = nullptr;
};

TEST_F(Alignment, EdgesAndSizesFollowTheFirstSelected) {
    struct Case {
        TAlignCommand command;
        T4 b, c;   // the reference stays (600, -227, 1500, -283)
    } cases[] = {
        {acLeft, {600, -600, 1000, -340}, {600, -100, 2000, -113}},
        {acRight, {1100, -600, 1000, -340}, {100, -100, 2000, -113}},
        {acSameWidth, {2000, -600, 1500, -340}, {4000, -100, 1500, -113}},
        {acTop, {2000, -227, 1000, -340}, {4000, -227, 2000, -113}},
        {acBottom, {2000, -170, 1000, -340}, {4000, -397, 2000, -113}},
        {acSameHeight, {2000, -600, 1000, -283}, {4000, -100, 2000, -283}},
    };
    for (const Case& k : cases) {
        TNouShape* a = Box(600, -227, 1500, -283);
        TNouShape* b = Box(2000, -600, 1000, -340);
        TNouShape* c = Box(4000, -100, 2000, -113);
        AlignElements(k.command, {a, b, c});
        EXPECT_EQ(Of(a), (T4{600, -227, 1500, -283})) << k.command;
        EXPECT_EQ(Of(b), k.b) << k.command;
        EXPECT_EQ(Of(c), k.c) << k.command;
        delete a;
        delete b;
        delete c;
    }
    AlignElements(acLeft, {});   // nothing selected: nothing happens
}

TEST_F(Alignment, SpreadGivesEqualGapsInWholeMillimetres) {
    struct Case {
        std::vector<T4> boxes;       // in selection order
        std::vector<int> lefts;      // after
    } cases[] = {
        // Right edges 1000, 2000, 6000: gaps 500 + 3000 = 61 mm, 30 mm each and 1 left over.
        {{{5000, 0, 1000, -57}, {0, 0, 1000, -57}, {1500, 0, 500, -57}}, {5000, 0, 1000 + 1700 + 56}},
        // Overlaps count negative: -1000 - 567 twips are -27 mm, -13 mm (-737 twips) each.
        {{{0, 0, 2000, -57}, {1000, 0, 2000, -57}, {2433, 0, 1000, -57}}, {0, 2000 - 737, 2433}},
        // Two elements stay where they are.
        {{{0, 0, 1000, -57}, {3000, 0, 1000, -57}}, {0, 3000}},
    };
    for (const Case& k : cases) {
        std::vector<TNouElement*> sel;
        for (const T4& b : k.boxes) sel.push_back(Box(b.l, b.t, b.w, b.h));
        AlignElements(acSpreadHorizontally, sel);
        for (size_t i = 0; i < sel.size(); ++i) EXPECT_EQ(sel[i]->TLeft(), k.lefts[i]) << i;
        for (TNouElement* e : sel) delete e;
    }
}

TEST_F(Alignment, FormatCopiesTheFirstTextElementsLookNotItsSize) {
    TNouShape* s = Box(0, 0, 1000, -57);
    auto* label = new TETiqueta(report.get());
    label->SetParent(detail);
    label->SetTwipsBounds(600, -227, 1500, -283);
    label->Font = TListingFont("Arial", 14);
    label->TransParent = true;
    label->Color = 0x0000FF;
    auto* f = new TFormula(report.get());
    f->SetParent(detail);
    f->SetTwipsBounds(3000, -227, 1200, -340);
    const TListingFont shapeFont = s->Font;
    AlignElements(acFormat, {s, label, f});
    EXPECT_EQ(f->Font, label->Font);
    EXPECT_TRUE(f->TransParent);
    EXPECT_EQ(f->Color, 0x0000FF);
    EXPECT_EQ(Of(f), (T4{3000, -227, 1200, -340}));
    EXPECT_EQ(Of(label), (T4{600, -227, 1500, -283}));
    EXPECT_EQ(s->Font, shapeFont);
}

// The baselines line up on the first element's: a text element's lies its
// font's ascent (at the screen's 96 pixels an inch) below its top, a shape's
// at its top; sizes stay.
TEST_F(Alignment, TextBaselinesLineUpOnTheFirstSelected) {
    ListingFontAscent = [](const TListingFont& F) { return F.Size() > 10 ? 16 : 11; };   // 240 and 165 twips
    auto* label = new TETiqueta(report.get());
    label->SetParent(detail);
    label->SetTwipsBounds(600, -227, 1500, -340);
    label->Font = TListingFont("Arial", 14);
    auto* f = new TFormula(report.get());
    f->SetParent(detail);
    f->SetTwipsBounds(3000, -600, 1200, -283);
    f->Font = TListingFont("Arial", 9);
    TNouShape* s = Box(5000, -100, 1000, -57);
    AlignElements(acTextBaseline, {label, f, s});
    EXPECT_EQ(Of(label), (T4{600, -227, 1500, -340}));
    EXPECT_EQ(Of(f), (T4{3000, -227 - 240 + 165, 1200, -283}));
    EXPECT_EQ(Of(s), (T4{5000, -227 - 240, 1000, -57}));
    // With the shape first, the label's baseline goes to the shape's top.
    AlignElements(acTextBaseline, {s, label});
    EXPECT_EQ(label->TTop(), s->TTop() + 240);
    // Without a measurer it says what is missing and moves nothing.
    ListingFontAscent = nullptr;
    f->SetTTop(-900);
    EXPECT_THROW(AlignElements(acTextBaseline, {label, f}), Exception);
    EXPECT_EQ(f->TTop(), -900);
}

TEST_F(Alignment, GridSettingsReachEverySection) {
    ApplyGridSettings(*report, false, true, 0x00FF00);
    for (int i = 0; i < report->SectionCount(); ++i) {
        TPlanaDisseny* s = report->Section(i);
        EXPECT_FALSE(s->GEnabled) << i;
        EXPECT_TRUE(s->GVisible()) << i;
        EXPECT_EQ(s->GColor, 0x00FF00) << i;
    }
}

}  // namespace
