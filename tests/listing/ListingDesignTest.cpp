// The report's layout of sections and title bars in the designer, the
// title-bar drag, the group choices and the deletion of elements, with the
// designer's boxes answered by the test.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Stdutils.h"
#include "expr/Avaluador.h"
#include "listing/CINFORME.h"
#include "listing/INFOCONT.h"
#include "listing/ListingDesign.h"
#include "listing/NOUEXTCT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/Exceptions.h"

namespace {

struct ListingDesign : ::testing::Test {
    void SetUp() override {
        RegisterListingClasses();
        SetScreenPixelsPerInch(96);
    }
    void TearDown() override {
        ListingDesignerQuestion = nullptr;
        ListingChooseFromList = nullptr;
        ListingDesignerWarning = nullptr;
    }
    // Report and page header and footer around the detail, each 10 mm high.
    static std::unique_ptr<TInforme> Standard() {
        auto r = std::make_unique<TInforme>(nullptr);
        r->NewSingleBand();
        r->SetCapiPeuPlana(true);
        r->SetCapiPeuInforme(true);
        for (int i = 0; i < r->SectionCount(); ++i) r->Section(i)->SetTHeight(-567);
        r->ArrangeSections();
        return r;
    }
    static void AddGroups(TInforme& r, const std::vector<std::string>& names) {
        for (const std::string& n : names) {
            r.AddGroup();
            r.Section(r.Detall - 1)->Caption = n;
            r.Section(r.Detall + 1)->Caption = n;
        }
    }
};

// The embedded designer shows the page: header sections from the top, the
// footers from the page's bottom up with the page footer lowest, the detail
// stretched between them, the closing bar at the detail's design height; the
// ruler marks get each top (top margin included) and the colour of its kind;
// an external section cannot be worked on.
TEST_F(ListingDesign, TheEmbeddedDesignerStacksSectionsOnThePage) {
    auto r = Standard();
    const int heights[] = {-567, -1134, -1701, -567, -1134};   // RH PH D PF RF
    for (int i = 0; i < 5; ++i) r->Section(i)->SetTHeight(heights[i]);
    r->Section(r->Detall)->DesignHeight = -2268;
    r->Section(r->PeuInforme)->SetExterna(true);
    r->MarSu = -567;
    std::vector<TListingRulerMark> marks;
    ListingEmbeddedRulerMarks = [&marks](const TInforme&, const std::vector<TListingRulerMark>& m) { marks = m; };
    EmbeddedDesignFlag = true;
    DesignerKind = 0;
    std::string error;
    try {
        r->ArrangeSections();
    } catch (const Exception& e) {
        error = e.Message;
    }
    ListingEmbeddedPageBottom = [](const TInforme&) { return 1000; };
    r->ArrangeSections();
    EmbeddedDesignFlag = false;
    ListingEmbeddedPageBottom = nullptr;
    ListingEmbeddedRulerMarks = nullptr;
    EXPECT_NE(error.find("is not built"), std::string::npos) << error;
    {
        // A single band made there remembers its height as its design height.
        EmbeddedDesignFlag = true;
        TInforme single(nullptr);
        single.NewSingleBand();
        EmbeddedDesignFlag = false;
        EXPECT_EQ(single.Section(0)->DesignHeight, single.Section(0)->THeight());
        EXPECT_NE(single.Section(0)->DesignHeight, -1);
    }
    auto px = [](int twips) { return TwipsToScreen({0, twips}).Y; };
    auto top = [&r](int i) { return r->Section(i)->Top(); };
    EXPECT_EQ(top(r->CapInforme), 0);
    EXPECT_EQ(top(r->CapPlana), px(-567));
    EXPECT_EQ(top(r->Detall), px(-567) + px(-1134));
    EXPECT_EQ(top(r->PeuPlana), 1000 - px(-567));
    EXPECT_EQ(top(r->PeuInforme), 1000 - px(-567) - px(-1134));
    EXPECT_EQ(r->Section(r->Detall)->Height(), top(r->PeuInforme) - top(r->Detall));
    EXPECT_EQ(r->Section(r->Detall)->THeight(), -1701) << "only the screen height stretches";
    EXPECT_EQ(r->TitleBarTop(5), top(r->Detall) + px(-2268));
    const int colours[] = {0x9595FF, 0xFAC6AF, 0xD2FFFF, 0xBBFFA4, 0xD2FFFF};
    ASSERT_EQ(marks.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(marks[static_cast<size_t>(i)].Top, top(i) + px(-567)) << i;
        EXPECT_EQ(marks[static_cast<size_t>(i)].Colour, colours[i]) << i;
        EXPECT_EQ(r->Section(i)->Enabled, i != r->PeuInforme) << i;
    }
}

TEST_F(ListingDesign, SectionsStackUnderTheirTitleBars) {
    auto r = Standard();
    r->Section(r->CapPlana)->Visible = false;
    r->Section(3)->Tag = 77;   // renumbered by the arrangement
    r->ArrangeSections();
    const int n = r->SectionCount();
    ASSERT_EQ(n, 5);
    EXPECT_EQ(r->TitleBarTop(0), 0);
    for (int i = 0; i < n; ++i) {
        TPlanaDisseny* s = r->Section(i);
        EXPECT_EQ(s->Tag, i);
        EXPECT_EQ(s->Top(), r->TitleBarTop(i) + 18) << i;
        EXPECT_EQ(s->Height(), 40) << i;   // 10 mm at 4 pixels each
        // The next bar starts where a visible section ends, at a hidden one's top.
        EXPECT_EQ(r->TitleBarTop(i + 1), s->Top() + (s->Visible ? 40 : 0)) << i;
    }
    EXPECT_EQ(r->TitleBarHeight(n), 5);
    EXPECT_EQ(r->Height(), r->TitleBarTop(n) + 2000);
    EXPECT_FALSE(r->TitleBarDraggable(0));
    EXPECT_TRUE(r->TitleBarDraggable(1));
    EXPECT_TRUE(r->TitleBarDraggable(n));
    EXPECT_FALSE(r->TitleBarDraggable(n + 1));
}

// Adding and removing sections lays them out again.
TEST_F(ListingDesign, SectionChangesArrangeTheSections) {
    auto r = Standard();
    const std::vector<std::function<void(TInforme&)>> changes = {
        [](TInforme& x) { x.AddGroup(); },
        [](TInforme& x) { x.AddGroup(); },
        [](TInforme& x) { x.DeleteGroup(2); },
        [](TInforme& x) { x.SetCapiPeuPlana(false); },
        [](TInforme& x) { x.SetCapiPeuInforme(false); },
        [](TInforme& x) { x.SetCapiPeuInforme(true); },
        [](TInforme& x) { x.NewSingleBand(); },
    };
    for (size_t k = 0; k < changes.size(); ++k) {
        changes[k](*r);
        for (int i = 0; i < r->SectionCount(); ++i) {
            EXPECT_EQ(r->Section(i)->Tag, i) << k;
            EXPECT_EQ(r->Section(i)->Top(), r->TitleBarTop(i) + 18) << "change " << k << " section " << i;
            if (i > 0) EXPECT_GE(r->TitleBarTop(i), r->TitleBarTop(i - 1) + 18) << k;
        }
    }
}

TEST_F(ListingDesign, BarsUnderGeneralHeadersDoNotDrag) {
    auto r = Standard();
    r->TeCapInformeGeneral = true;
    r->CapInformeGeneral = 0;
    EXPECT_FALSE(r->TitleBarDraggable(1));
    EXPECT_TRUE(r->TitleBarDraggable(2));
}

// Dropping bar k resizes section k - 1 in whole millimetres, within the room
// its elements need and the largest design height.
TEST_F(ListingDesign, DroppedTitleBarResizesTheSectionAbove) {
    struct Case {
        int dy;            // pixels the bar moves
        int height;        // section pixels after the drop
        int theight;       // its twips
    };
    const Case cases[] = {
        {+20, 60, -850},          // 15 mm
        {+21, 60, -850},          // 61 pixels: whole millimetres
        {-30, 24, -340},          // held at the shape's bottom (22 pixels): 6 mm
        {+100000, 2292, -32485},  // held at the largest design height, 573 mm
    };
    for (const Case& c : cases) {
        auto r = Standard();
        TPlanaDisseny* detail = r->Section(r->Detall);
        auto* shape = new TNouShape(r.get());
        shape->SetParent(detail);
        shape->SetShape(mstRectangle);
        shape->SetBoundsFromScreen(0, 12, 60, 10);   // bottom at 22
        r->ArrangeSections();
        const int bar = r->Detall + 1;
        int lo = 0, hi = 0;
        r->TitleDragLimits(bar, lo, hi);
        EXPECT_EQ(lo, detail->Top() + 22);
        EXPECT_EQ(hi, detail->Top() + 2292);
        const int below = r->Section(bar)->Top();
        r->DropTitleBar(bar, r->TitleBarTop(bar) + c.dy);
        EXPECT_EQ(detail->Height(), c.height) << c.dy;
        EXPECT_EQ(detail->THeight(), c.theight) << c.dy;
        EXPECT_EQ(r->TitleBarTop(bar), detail->Top() + detail->Height());
        EXPECT_EQ(r->Section(bar)->Top() - below, c.height - 40) << "the sections below move with it";
    }
    auto r = Standard();
    int lo, hi;
    EXPECT_THROW(r->TitleDragLimits(0, lo, hi), ERangeError);
}

TEST_F(ListingDesign, GroupsToDeleteOrEditAreChosenFromAList) {
    auto r = Standard();
    AddGroups(*r, {"G1", "G2", "G3"});   // G3 is now group 1, the innermost
    ASSERT_EQ(r->NumeroGrups, 3);
    EXPECT_EQ(r->GroupNamesOutermostFirst(), (std::vector<std::string>{"G1", "G2", "G3"}));

    // Without the list window the choice is not built; nothing changes.
    try {
        r->DeleteGroup(-1);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("is not built"), std::string::npos);
    }
    EXPECT_EQ(r->NumeroGrups, 3);

    std::string title;
    std::vector<std::string> items;
    int answer = -1;
    ListingChooseFromList = [&](const std::string& t, const std::vector<std::string>& i) {
        title = t;
        items = i;
        return answer;
    };
    r->DeleteGroup(-1);   // cancelled
    EXPECT_EQ(r->NumeroGrups, 3);
    EXPECT_EQ(title, DllText(nullptr, 50095));
    EXPECT_EQ(items, (std::vector<std::string>{"G1", "G2", "G3"}));

    r->SustituirPerCap = 3;
    answer = 0;   // the outermost: group 3
    r->DeleteGroup(-1);
    EXPECT_EQ(r->NumeroGrups, 2);
    EXPECT_EQ(r->GroupNamesOutermostFirst(), (std::vector<std::string>{"G2", "G3"}));
    EXPECT_EQ(r->SustituirPerCap, 0);

    int edited = 0;
    r->GroupDialog = [&](TInforme&, int g) {
        edited = g;
        return true;
    };
    answer = 1;   // the second from outside: group 1
    EXPECT_TRUE(r->EditGroup(-1));
    EXPECT_EQ(title, DllText(nullptr, 50094));
    EXPECT_EQ(edited, 1);
    answer = -1;
    edited = 0;
    EXPECT_FALSE(r->EditGroup(-1));
    EXPECT_EQ(edited, 0);
}

TEST_F(ListingDesign, GroupSettingsGoToBothSections) {
    auto r = Standard();
    AddGroups(*r, {"A", "B"});   // B is group 1
    r->SustituirPerPeu = 2;
    TInforme::TGroupSettings s = r->GroupSettings(2);
    EXPECT_EQ(s.Name, "A");
    EXPECT_TRUE(s.Header);
    EXPECT_TRUE(s.ReplacesPageFooter);
    EXPECT_FALSE(s.ReplacesPageHeader);
    EXPECT_TRUE(r->GroupNameFree(2, "A"));
    EXPECT_FALSE(r->GroupNameFree(2, "B"));

    s.Name = "Cliente";
    s.Expression = "WCLI.C_CODIGO";
    s.Header = false;
    s.PageBreak = true;
    s.Repeat = false;
    s.BooleanChange = true;
    s.ReplacesPageHeader = true;
    s.ReplacesPageFooter = false;
    r->ApplyGroupSettings(2, s);
    TPlanaDisseny* head = r->Section(r->Detall - 2);
    TPlanaDisseny* foot = r->Section(r->Detall + 2);
    for (TPlanaDisseny* sec : {head, foot}) {
        EXPECT_EQ(sec->Caption, "Cliente");
        ASSERT_EQ(sec->Formula()->Count(), 1);
        EXPECT_EQ(sec->Formula()->Get(0), "WCLI.C_CODIGO");
        EXPECT_TRUE(sec->SaltPlanaAbans);
        EXPECT_FALSE(sec->Repetir);
        EXPECT_TRUE(sec->CambioBooleano);
    }
    EXPECT_EQ(head->THeight(), 0);
    EXPECT_NE(foot->THeight(), 0);
    EXPECT_EQ(r->SustituirPerCap, 2);
    EXPECT_EQ(r->SustituirPerPeu, 0);
    // A blank expression leaves the sections without one.
    s.Expression = "   ";
    r->ApplyGroupSettings(2, s);
    EXPECT_EQ(head->Formula()->Count(), 0);
    EXPECT_EQ(r->GroupSettings(2).Expression, "");
}

// Deleting asks first; a cancelled deletion keeps the element and its
// variable, a confirmed one takes both away.
TEST_F(ListingDesign, DeletingAnElementAsksFirst) {
    auto r = Standard();
    TPlanaDisseny* detail = r->Section(r->Detall);
    auto* f = new TFormula(r.get());
    f->SetParent(detail);
    f->SetAvaluador(r->Evaluator());
    f->SetIdentificador("TOTAL");
    auto& ids = r->Evaluator()->Identificadors();
    ASSERT_NE(ids.find("M.TOTAL"), ids.end());

    try {
        f->DeleteElement(nullptr);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_NE(std::string(e.what()).find("is not built"), std::string::npos);
    }
    std::string caption, message;
    int buttons = 0, answer = kMrCancel;
    ListingDesignerQuestion = [&](const std::string& c, const std::string& m, int b) {
        caption = c;
        message = m;
        buttons = b;
        return answer;
    };
    f->DeleteElement(nullptr);
    EXPECT_EQ(caption, DllText(nullptr, 40002));
    EXPECT_EQ(message, DllText(nullptr, 42003));
    EXPECT_EQ(buttons, kAskOk | kAskCancel);
    ASSERT_EQ(detail->ControlCount(), 1);
    EXPECT_NE(ids.find("M.TOTAL"), ids.end()) << "a cancelled deletion keeps the variable";

    answer = kMrOk;
    f->DeleteElement(nullptr);
    EXPECT_EQ(detail->ControlCount(), 0);
    EXPECT_EQ(ids.find("M.TOTAL"), ids.end());

    auto* shape = new TNouShape(r.get());
    shape->SetParent(detail);
    shape->DeleteElement(nullptr);
    EXPECT_EQ(detail->ControlCount(), 0);
}

}  // namespace

namespace {

struct LineCase { int left, top, width, height; };
LineCase Bounds(const TListingControl* c) { return {c->Left(), c->Top(), c->Width(), c->Height()}; }
bool Same(const LineCase& a, const LineCase& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height;
}

}  // namespace

// In the embedded designer window the outline's position markers follow it
// and are hidden when it goes; without the window's markers moving it is not
// built.
TEST(DragOutline, EmbeddedWindowMarkersFollowTheOutline) {
    TListingControl host(nullptr);
    std::vector<std::string> calls;
    {
        TCuadre outline(nullptr, &host);
        outline.EmbeddedWindow = true;
        EXPECT_THROW(outline.SetRect(10, 20, 30, 40, 0, 0), Exception);
        outline.PositionMarkers = [&calls](bool Show, const TRect& r) {
            calls.push_back((Show ? "show " : "hide ") + std::to_string(r.Left) + "," + std::to_string(r.Top) + "," +
                            std::to_string(r.Right) + "," + std::to_string(r.Bottom));
        };
        outline.SetRect(10, 20, 30, 40, 0, 0);
        outline.MoveTo(25);
        outline.MoveTo(25);   // unchanged: nothing to move
    }
    const std::vector<std::string> expected = {"show 10,20,40,60", "show 10,25,40,65", "hide 10,25,40,65"};
    EXPECT_EQ(calls, expected);
}

// The drag outline's four lines frame its rectangle; the handle shows once
// placed at x >= 1; the sides follow their bits unless several elements are
// selected.
TEST(DragOutline, LinesHandleAndSides) {
    TListingControl host(nullptr);
    TCuadre outline(nullptr, &host);
    EXPECT_EQ(host.ControlCount(), 4);
    EXPECT_EQ(outline.Sides(), 15);
    int scrolled = 0;
    outline.ScrollIntoView = [&](const TRect&) { ++scrolled; };
    outline.SetRect(10, 20, 30, 40, 0, 0);
    EXPECT_TRUE(Same(Bounds(outline.TopLine()), {10, 20, 30, 1}));
    EXPECT_TRUE(Same(Bounds(outline.RightLine()), {39, 20, 1, 40}));
    EXPECT_TRUE(Same(Bounds(outline.BottomLine()), {10, 59, 30, 1}));
    EXPECT_TRUE(Same(Bounds(outline.LeftLine()), {10, 20, 1, 40}));
    EXPECT_FALSE(outline.Handle()->Visible);
    EXPECT_EQ(scrolled, 1);
    outline.SetRect(10, 20, 30, 40, 5, 5);   // unchanged rectangle: the handle stays put
    EXPECT_EQ(outline.Handle()->Left(), 0);
    EXPECT_EQ(scrolled, 1);
    outline.MoveTo(70);
    EXPECT_TRUE(Same(Bounds(outline.BottomLine()), {10, 109, 30, 1}));
    EXPECT_TRUE(Same(Bounds(outline.LeftLine()), {10, 70, 1, 40}));
    outline.SetRect(1, 2, 3, 4, 7, 8);
    EXPECT_TRUE(outline.Handle()->Visible);
    EXPECT_EQ(outline.Handle()->Parent(), &host);
    EXPECT_TRUE(Same(Bounds(outline.Handle()), {7, 8, 3, 3}));
    const int before = scrolled;
    outline.PageBottom = 150;   // within 100 pixels of the page's bottom: not scrolled to
    outline.MoveTo(50);
    EXPECT_EQ(scrolled, before);
    outline.MoveTo(40);
    EXPECT_EQ(scrolled, before + 1);

    struct Case { int flags, selected; bool top, bottom, left, right; };
    const Case cases[] = {{1, 0, true, false, false, false}, {2, 1, false, true, false, false},
                          {4, 0, false, false, true, false}, {8, 0, false, false, false, true},
                          {6, 0, false, true, true, false},   {0, 2, true, true, true, true},
                          {0, 0, false, false, false, false}};
    for (const Case& c : cases) {
        outline.SelectedCount = [&] { return c.selected; };
        outline.SetSides(c.flags);
        EXPECT_EQ(outline.TopLine()->Visible, c.top) << c.flags;
        EXPECT_EQ(outline.BottomLine()->Visible, c.bottom) << c.flags;
        EXPECT_EQ(outline.LeftLine()->Visible, c.left) << c.flags;
        EXPECT_EQ(outline.RightLine()->Visible, c.right) << c.flags;
    }
    outline.EmbeddedWindow = true;
    EXPECT_THROW(outline.MoveTo(0), Exception);
}

// A section's top in the designer: minus the top margin and the heights of
// the visible sections above it; 0 while no designer shows the report.
TEST_F(ListingDesign, SectionTopInDesigner) {
    auto r = Standard();   // report header, page header, detail, page footer, report footer
    r->MarSu = 300;
    TPlanaDisseny* detail = r->Section(r->Detall);
    EXPECT_EQ(SectionTopInDesigner(detail), 0);
    ListingReportInDesigner = [&](const TInforme* Report) { return Report == r.get(); };
    EXPECT_EQ(SectionTopInDesigner(r->Section(0)), -300);
    EXPECT_EQ(SectionTopInDesigner(detail), -300 - 2 * 567);
    r->Section(1)->Visible = false;
    EXPECT_EQ(SectionTopInDesigner(detail), -300 - 567);
    EXPECT_EQ(SectionTopInDesigner(nullptr), 0);
    ListingReportInDesigner = nullptr;
    EXPECT_EQ(SectionTopInDesigner(detail), 0);
}
