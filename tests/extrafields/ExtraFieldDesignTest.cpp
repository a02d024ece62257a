// The designer's geometry and bookkeeping as tables of cases: handle places,
// group moves and handle drags at their limits, memo heights snapped to
// lines, bands drawn either way, what a moved control stores, what a dropped
// row becomes, deletion of labels and fields, and value lists through the
// field dialog's rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "extrafields/ExtraFieldDesign.h"

namespace {

const std::string V(1, '\x01'), I(1, '\x02');

TEST(ExtraFieldDesign, HandlesSitOnCornersAndEdgeMiddles) {
    const TDesignBounds c{100, 50, 41, 23};  // odd sizes: the middles truncate
    const struct {
        int index, left, top;
    } cases[] = {{-1, 98, 48}, {0, 98, 48},  {1, 118, 48}, {2, 139, 48}, {3, 139, 59},
                 {4, 139, 71}, {5, 118, 71}, {6, 98, 71},  {7, 98, 59}};
    for (const auto& k : cases) {
        EXPECT_EQ(DesignHandleBounds(k.index, c), (TDesignBounds{k.left, k.top, 5, 5})) << k.index;
    }
}

TEST(ExtraFieldDesign, GroupMoveAllOrNothing) {
    const std::vector<TDesignBounds> group{{10, 5, 100, 20}, {300, 40, 200, 20}};
    const struct {
        int dx, dy;
        bool fits;
    } cases[] = {
        {0, 0, true},    {-10, 0, true},  {-11, 0, false},  // the first would pass the left edge
        {0, -5, true},   {0, -6, false},                    // ... the top
        {100, 0, true},  {101, 0, false},                   // the second would pass the right edge (600)
        {0, 5000, true},                                    // no lower limit: the page scrolls
    };
    for (const auto& k : cases) EXPECT_EQ(SelectionMoveFits(group, 600, k.dx, k.dy), k.fits) << k.dx << "," << k.dy;
}

TEST(ExtraFieldDesign, HandleDragsMoveTheirEdgesWithinLimits) {
    const TDesignBounds b{50, 30, 100, 80};
    const struct {
        int index, dx, dy;
        bool applied;
        TDesignBounds out;
    } cases[] = {
        {0, -5, -7, true, {45, 23, 105, 87}},
        {1, 9, -7, true, {50, 23, 100, 87}},  // the top edge ignores dx
        {2, 10, 10, true, {50, 40, 110, 70}},
        {3, 25, 99, true, {50, 30, 125, 80}},
        {4, 25, 20, true, {50, 30, 125, 100}},
        {5, 0, 20, true, {50, 30, 100, 100}},
        {6, -10, 5, true, {40, 30, 110, 85}},
        {7, 59, 0, true, {109, 30, 41, 80}},  // 41 wide is the least
        {7, 60, 0, false, {}},                // 40 wide is refused
        {5, 0, -39, true, {50, 30, 100, 41}},
        {5, 0, -40, false, {}},
        {0, -49, 0, true, {1, 30, 149, 80}},
        {0, -50, 0, false, {}},  // a left of 0 is refused
        {1, 0, -31, false, {}},  // above the page
        {3, 49, 0, true, {50, 30, 149, 80}},
        {3, 50, 0, false, {}},  // the right edge must stay before the box's width (200)
    };
    for (const auto& k : cases) {
        TDesignBounds out{-1, -1, -1, -1};
        EXPECT_EQ(ResizeByHandle(k.index, b, k.dx, k.dy, 200, out), k.applied) << k.index << " " << k.dx << "," << k.dy;
        if (k.applied) EXPECT_EQ(out, k.out) << k.index;
        else EXPECT_EQ(out, (TDesignBounds{-1, -1, -1, -1}));
    }
}

TEST(ExtraFieldDesign, MemoHeightSnapsToWholeLines) {
    const struct {
        int height, line, snapped;
    } cases[] = {
        {8 + 26, 10, 8 + 30},  // 2.6 lines: 3
        {8 + 24, 10, 8 + 20},  // 2.4 lines: 2
        {8 + 25, 10, 8 + 20},  // half a line stays down
        {8 + 20, 10, 8 + 20},  // whole lines stay
        {8 + 3, 10, 8 + 10},   // less than a line: one line
        {8 + 13, 13, 8 + 13},
        {8 + 13 + 7, 13, 8 + 26},
    };
    for (const auto& k : cases) EXPECT_EQ(SnapMemoHeight(k.height, k.line), k.snapped) << k.height;
}

TEST(ExtraFieldDesign, BandsDrawnEitherWayMeetTheSameControls) {
    const std::vector<TDesignBounds> controls{{10, 10, 50, 20}, {100, 10, 50, 20}, {10, 100, 50, 20}};
    const auto hit = [&](const TDesignBounds& band) {
        std::vector<int> h;
        for (size_t i = 0; i < controls.size(); ++i)
            if (BoundsMeet(band, controls[i])) h.push_back(static_cast<int>(i));
        return h;
    };
    const TDesignBounds forward = NormalizeBand(5, 5, 100, 50);
    EXPECT_EQ(forward, (TDesignBounds{5, 5, 100, 50}));
    EXPECT_EQ(NormalizeBand(105, 55, -100, -50), forward);
    EXPECT_EQ(NormalizeBand(105, 5, -100, 50), forward);
    EXPECT_EQ(hit(forward), (std::vector<int>{0, 1}));
    EXPECT_TRUE(hit(NormalizeBand(70, 5, 0, 200)).empty());      // zero width meets nothing
    EXPECT_TRUE(hit(NormalizeBand(60, 30, 40, 70)).empty());      // edges that only touch
    EXPECT_EQ(hit(NormalizeBand(59, 29, 42, 72)), (std::vector<int>{0, 1, 2}));
}

TEST(ExtraFieldDesign, StoredPositionsAddTheScrollAndCarryLabels) {
    TOldExtraItem edit;
    edit.Kind = TExtraItemKind::Edit;
    edit.X = 100;
    edit.Y = 40;
    edit.LabelX = 12;
    edit.LabelY = 42;
    // The field moved by (+5, -30) on a page scrolled by 16: its label follows.
    TOldExtraItem e = edit;
    StoreItemBounds(e, TDesignPart::Control, {105, -6, 247, 21}, 16, {}, true);
    EXPECT_EQ(std::vector<int>({e.X, e.Y, e.LabelX, e.LabelY}), std::vector<int>({105, 10, 17, 12}));
    // Its label alone: the field's place is taken again from the field.
    e = edit;
    StoreItemBounds(e, TDesignPart::Label, {3, 4, 60, 17}, 16, {100, 24, 247, 21});
    EXPECT_EQ(std::vector<int>({e.X, e.Y, e.LabelX, e.LabelY}), std::vector<int>({100, 40, 3, 20}));
    // A field without label: its -999 mark becomes 0 (kept as the system does).
    e = edit;
    e.LabelX = e.LabelY = -999;
    StoreItemBounds(e, TDesignPart::Control, {110, 40, 247, 21}, 0);
    EXPECT_EQ(std::vector<int>({e.LabelX, e.LabelY}), std::vector<int>({0, 0}));
    // A label pushed past the left edge stops at 0.
    e = edit;
    StoreItemBounds(e, TDesignPart::Control, {80, 40, 247, 21}, 0, {}, true);
    EXPECT_EQ(e.LabelX, 0);
    // A memo also keeps its size; an editor keeps none.
    TOldExtraItem memo = edit;
    memo.Kind = TExtraItemKind::Memo;
    StoreItemBounds(memo, TDesignPart::Control, {100, 40, 300, 120}, 0, {}, true);
    EXPECT_EQ(std::vector<int>({memo.Width, memo.Height}), std::vector<int>({300, 120}));
    StoreItemBounds(e, TDesignPart::Control, {100, 40, 300, 120}, 0, {}, true);
    EXPECT_EQ(std::vector<int>({e.Width, e.Height}), std::vector<int>({0, 0}));
    // A frame: place, size and caption; a free label: its place.
    TOldExtraItem frame;
    frame.Kind = TExtraItemKind::Frame;
    StoreItemBounds(frame, TDesignPart::Control, {7, 8, 90, 60}, 5, {}, false, "Datos");
    EXPECT_EQ(std::vector<int>({frame.X, frame.Y, frame.Width, frame.Height}), std::vector<int>({7, 13, 90, 60}));
    EXPECT_EQ(frame.Text, "Datos");
    TOldExtraItem label;
    StoreItemBounds(label, TDesignPart::Control, {7, 8, 90, 17}, 5);
    EXPECT_EQ(std::vector<int>({label.X, label.Y}), std::vector<int>({7, 13}));
}

TEST(ExtraFieldDesign, DroppedRowsBecomeItems) {
    const TDropBox box{700, 300, 700, 17};
    struct Case {
        TAddedField field;
        int x, y, scroll;
        std::vector<int> expected;  // kind, x, y, label x, label y, width, height
    };
    const Case cases[] = {
        {{"IMPORTE", 'N', 8, 2}, 20, 30, 0, {1, 108, 28, 20, 30, 0, 0}},
        {{"CARGO", 'A', 30, 0}, 600, 30, 0, {1, 453, 28, 365, 30, 0, 0}},  // moved left by its overrun
        {{"CARGO", 'A', 30, 0}, 20, 30, 40, {1, 108, 68, 20, 70, 0, 0}},   // the scroll adds
        {{"NOTAS", 'M', 0, 0}, 20, 30, 0, {2, 108, 30, 20, 30, 700 - 108 - 17, 300 - 30 - 12}},
        {{"NOTAS", 'M', 0, 0}, 20, 290, 20, {2, 108, 310, 20, 310, 700 - 108 - 17 - 17, 300 - 310 - 12}},
    };
    for (const Case& k : cases) {
        const TOldExtraItem i = DroppedFieldItem(k.field, DroppedFieldLabelText(k.field.Name), k.x, k.y, k.scroll, box);
        EXPECT_EQ(std::vector<int>({static_cast<int>(i.Kind), i.X, i.Y, i.LabelX, i.LabelY, i.Width, i.Height}),
                  k.expected)
            << k.field.Name << " at " << k.x << "," << k.y;
        EXPECT_EQ(i.Field, k.field.Name);
    }
    EXPECT_EQ(DroppedFieldLabelText("IMPORTE"), "Importe");
    EXPECT_EQ(DroppedFieldLabelText("X"), "X");
    const TOldExtraItem frame = DroppedFrameItem("Marco", 10, 20, 30);
    EXPECT_EQ(std::vector<int>({frame.X, frame.Y, frame.Width, frame.Height}), std::vector<int>({10, 50, 65, 65}));
    const TOldExtraItem label = DroppedLabelItem("Texto", 10, 20, 30);
    EXPECT_EQ(std::vector<int>({label.X, label.Y}), std::vector<int>({10, 50}));
    EXPECT_EQ(label.Text, "Texto");
}

TEST(ExtraFieldDesign, AFieldIsPlacedOnItsFirstPage) {
    TOldExtraDefinition d;
    d.Pages.resize(3);
    TOldExtraItem cargo;
    cargo.Kind = TExtraItemKind::Edit;
    cargo.Field = "CARGO";
    TOldExtraItem free;
    free.Text = "CARGO";  // a free label with the name is no placed field
    d.Pages[0].Items = {free};
    d.Pages[1].Items = {cargo};
    d.Pages[2].Items = {cargo};
    EXPECT_EQ(PlacedFieldPage(d, "CARGO"), 1);
    EXPECT_EQ(PlacedFieldPage(d, "cargo"), -1);
    EXPECT_EQ(PlacedFieldPage(d, "ZONA"), -1);
}

TEST(ExtraFieldDesign, DeletionTakesLabelsAloneOrWholeItems) {
    TOldExtraPage page;
    TOldExtraItem free;
    TOldExtraItem field;
    field.Kind = TExtraItemKind::Edit;
    field.Field = "ZONA";
    field.LabelX = 3;
    field.LabelY = 4;
    field.LabelText = "Zona";
    TOldExtraItem frame;
    frame.Kind = TExtraItemKind::Frame;
    page.Items = {free, field, field, frame, field};
    using D = TDesignDeletion;
    using P = TDesignPart;
    const struct {
        std::vector<TDesignHandleRef> handles;
        std::vector<D> plan;
    } cases[] = {
        {{{1, P::Label}}, {D::Keep, D::RemoveLabel, D::Keep, D::Keep, D::Keep}},
        {{{1, P::Label}, {1, P::Control}}, {D::Keep, D::RemoveItem, D::Keep, D::Keep, D::Keep}},
        {{{2, P::Control}, {2, P::Label}}, {D::Keep, D::Keep, D::RemoveItem, D::Keep, D::Keep}},
        {{{0, P::Control}, {3, P::Control}, {4, P::Label}}, {D::RemoveItem, D::Keep, D::Keep, D::RemoveItem, D::RemoveLabel}},
        {{}, {D::Keep, D::Keep, D::Keep, D::Keep, D::Keep}},
    };
    for (size_t k = 0; k < std::size(cases); ++k) EXPECT_EQ(PlanDeletion(page, cases[k].handles), cases[k].plan) << k;
    TOldExtraPage p = page;
    ApplyDeletion(p, cases[3].plan);
    ASSERT_EQ(p.Items.size(), 3u);
    EXPECT_EQ(p.Items[2].Field, "ZONA");
    EXPECT_EQ(std::vector<int>({p.Items[2].LabelX, p.Items[2].LabelY}), std::vector<int>({-999, -999}));
    EXPECT_EQ(p.Items[2].LabelText, "");
    EXPECT_EQ(p.Items[0].LabelText, "Zona");
}

TEST(ExtraFieldDesign, RestoredLabelsFindAPlace) {
    const struct {
        TExtraItemKind kind;
        int x, y, lx, ly, ex, ey;
    } cases[] = {
        {TExtraItemKind::Edit, 200, 50, -999, -999, 111, 52},
        {TExtraItemKind::Edit, 200, 50, 0, 0, 111, 52},
        {TExtraItemKind::Edit, 50, 50, -999, -999, 0, 52},
        {TExtraItemKind::Edit, 0, 50, -999, -999, 0, 34},  // at the left edge: above the field
        {TExtraItemKind::Edit, 0, 10, -999, -999, 0, 0},
        {TExtraItemKind::Edit, 0, 0, 0, 0, 0, 25},  // a field at 0, 0: below it
        {TExtraItemKind::Memo, 0, 0, 0, 0, 0, 0},
        {TExtraItemKind::Edit, 200, 50, 7, 9, 7, 9},  // a place of its own stays
    };
    for (const auto& k : cases) {
        TOldExtraItem i;
        i.Kind = k.kind;
        i.X = k.x;
        i.Y = k.y;
        i.LabelX = k.lx;
        i.LabelY = k.ly;
        PlaceRestoredLabel(i);
        EXPECT_EQ(std::vector<int>({i.LabelX, i.LabelY}), std::vector<int>({k.ex, k.ey})) << k.x << "," << k.y;
    }
}

TEST(ExtraFieldDesign, ValueListsThroughTheDialogRows) {
    using R = std::vector<TValueRow>;
    const struct {
        std::string list;
        bool numeric;
        R rows;
        std::string back;  // the list the rows give again
    } cases[] = {
        {I + "A" + V + "Alta" + I + "B" + V + "Baja" + I, false, {{"A", "Alta"}, {"B", "Baja"}},
         I + "A" + V + "Alta" + I + "B" + V + "Baja" + I},
        {"", false, {{"", ""}}, ""},
        {I + " " + V + "Nada" + I + "1" + V + "Uno" + I, true, {{"0", "Nada"}, {"1", "Uno"}},
         I + " " + V + "Nada" + I + "1" + V + "Uno" + I},  // a numeric 0 is stored as a blank, read as 0
        {I + " " + V + "Nada" + I, false, {{" ", "Nada"}}, I + " " + V + "Nada" + I},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(ValueListRows(k.list, k.numeric), k.rows) << k.list;
        EXPECT_EQ(ValueListOfRows(k.rows, k.numeric), k.back) << k.list;
    }
    EXPECT_EQ(ValueListOfRows({{" ", ""}}, false), "");
    EXPECT_EQ(ValueListOfRows({{"0", ""}}, true), "");
}

TEST(ExtraFieldDesign, FieldDialogChecks) {
    using R = std::vector<TValueRow>;
    EXPECT_EQ(BlankValueClash(R{{"", "Uno"}, {"A", "Alta"}, {" ", "Dos"}, {"", ""}}), 2);
    EXPECT_EQ(BlankValueClash(R{{"", "Uno"}, {"A", "Alta"}}), -1);
    EXPECT_EQ(ValueWithoutText(R{{"A", "Alta"}, {"B", " "}, {"C", ""}}), 1);
    EXPECT_EQ(ValueWithoutText(R{{"A", "Alta"}, {"", ""}}), -1);
    EXPECT_EQ(RepeatedText(R{{"A", "Alta"}, {"B", "Baja"}, {"C", "Alta"}, {"D", "Baja"}}), 2);
    EXPECT_EQ(RepeatedText(R{{"A", "Alta"}, {"B", "alta"}}), -1);
    const R numbers{{"1", "Uno"}, {"2", "Dos"}};
    EXPECT_TRUE(ValueRepeated(numbers, 1, "01", true));
    EXPECT_FALSE(ValueRepeated(numbers, 1, "01", false));
    EXPECT_FALSE(ValueRepeated(numbers, 1, "2", true));  // its own row
    EXPECT_FALSE(ValueRepeated(numbers, 1, "  ", true));
    EXPECT_TRUE(ValueRepeated(R{{"a", "x"}, {"", ""}}, 1, "a", false));
}

}  // namespace
