// The designer's selection handles: where they lie, the bounds a handle drag
// gives, the grid, the move of a selection across sections, the rubber band
// and the palette's insertion. Expected values are worked out by hand from
// the handle tables (pixels) and the twips mapping at 96 pixels an inch
// (15 twips a pixel across; 4 pixels a millimetre down, 14400/254 twips a
// millimetre).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "listing/CINFORME.h"
#include "listing/EANCT.h"
#include "listing/INFOCONT.h"
#include "listing/Modi.h"
#include "listing/NOUEXTCT.h"
#include "listing/NOUSTDCT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/Printers.h"

namespace {

using B = TPixelBounds;

// Builds a report with a page header and a detail section of equal size on a 96 pixel screen, with
// a fixed text height and no printer, so that the expected pixels do not depend on the machine.
struct Modi : ::testing::Test {
    void SetUp() override {
        RegisterListingClasses();
        SetScreenPixelsPerInch(96);
        ListingTextHeight = [](const TListingFont&) { return 15; };
        report = std::make_unique<TInforme>(nullptr);
        report->SetPrinter(std::make_unique<TNoPrinter>());
        report->NewSingleBand();
        // This adds the page header and footer sections, so the header pointer must be taken after
        // it. Section 0 is then the page header and Detall the index of the detail section.
        report->SetCapiPeuPlana(true);
        detail = report->Section(report->Detall);
        header = report->Section(0);
        // 400 x 200 pixels each (50 mm down).
        for (int i = 0; i < report->SectionCount(); ++i)
            report->Section(i)->SetTwipsBounds(0, 0, 6000, ScreenToTwips({0, 200}).Y);
        report->ArrangeSections();
    }
    // The report goes first, while the text height function it may use is still set. DesignerKind
    // is put back because one of the tests changes it.
    void TearDown() override {
        report.reset();
        ListingTextHeight = nullptr;
        DesignerKind = 0;
    }
    // The report owns the new element, so tests do not delete it. The parent is set before the
    // bounds, and without a section given the element lands in the detail.
    template <class T> T* Add(int x, int y, int w, int h, TPlanaDisseny* on = nullptr) {
        auto* e = new T(report.get());
        e->SetParent(on ? on : detail);
        e->SetBoundsFromScreen(x, y, w, h);
        return e;
    }
    // The bounds are set a second time because a new shape is a horizontal line, which takes its
    // height from the pen. The height given to Add would otherwise be lost once the shape becomes
    // a rectangle.
    TNouShape* Rect(int x, int y, int w, int h) {
        auto* s = Add<TNouShape>(x, y, w, h);
        s->SetShape(mstRectangle);
        s->SetBoundsFromScreen(x, y, w, h);
        return s;
    }
    std::unique_ptr<TInforme> report;
    TPlanaDisseny* detail = nullptr;
    TPlanaDisseny* header = nullptr;
};

TEST_F(Modi, HandlesLieAtTheCornersAndEdgeMiddles) {
    // The main handle is 7 pixels wide and centred on the corner (40, 30), hence 37 and 27. The
    // others are 5 wide and centred on the element's last pixels: 40 + 100 - 1 - 2 = 137 across
    // and 30 + 50 - 1 - 2 = 77 down.
    const B e{40, 30, 100, 50};
    struct Case {
        TModiHandle h;
        B r;
    } cases[] = {
        {mhMain, {37, 27, 7, 7}},       {mhTopRight, {137, 28, 5, 5}}, {mhBottomRight, {137, 77, 5, 5}},
        {mhBottomLeft, {38, 77, 5, 5}}, {mhTop, {88, 28, 5, 5}},       {mhRight, {137, 53, 5, 5}},
        {mhBottom, {88, 77, 5, 5}},     {mhLeft, {38, 53, 5, 5}},
    };
    for (const Case& c : cases) EXPECT_EQ(ModiHandleRect(c.h, e), c.r) << c.h;
}

TEST_F(Modi, WhichHandlesShow) {
    auto* label = Add<TETiqueta>(40, 30, 100, 20);
    auto line = [&](TMyShapeType k) {
        auto* s = Add<TNouShape>(10, 100, 100, 20);
        s->SetShape(k);
        return s;
    };
    // A line shows handles at its two ends, so mstDiaLine2, which rises to the right, has no main
    // handle. A disabled set shows the main one alone. The lists follow the order of the handle
    // enum, because the loop below collects them in that order.
    struct Case {
        TNouElement* e;
        bool enabled;
        std::vector<TModiHandle> shown;
    } cases[] = {
        {label, true, {mhMain, mhTopRight, mhBottomRight, mhBottomLeft, mhTop, mhRight, mhBottom, mhLeft}},
        {label, false, {mhMain}},
        {line(mstHorzLine), true, {mhMain, mhTopRight}},
        {line(mstVertLine), true, {mhMain, mhBottomLeft}},
        {line(mstDiaLine), true, {mhMain, mhBottomRight}},
        {line(mstDiaLine2), true, {mhTopRight, mhBottomLeft}},
        {line(mstRectangle), true, {mhMain, mhTopRight, mhBottomRight, mhBottomLeft, mhTop, mhRight, mhBottom, mhLeft}},
    };
    for (const Case& c : cases) {
        TModiTot set(c.e, c.enabled);
        std::vector<TModiHandle> shown;
        for (int h = 0; h < kModiHandleCount; ++h)
            if (set.HandleShown(static_cast<TModiHandle>(h))) shown.push_back(static_cast<TModiHandle>(h));
        EXPECT_EQ(shown, c.shown) << c.e->ClassName() << " " << c.enabled;
    }
    TModiTot set(label, true);
    // The bounds are read back from the label, so the handle position is right even if the label
    // did not keep the size it was given.
    const B label_ = {label->Left(), label->Top(), label->Width(), label->Height()};
    const B br = ModiHandleRect(mhBottomRight, label_);
    // Two pixels in from the corner is the centre of the 5 pixel handle. The last check takes a
    // point in the middle of the label, where no handle lies.
    EXPECT_EQ(set.HandleAt(br.Left + 2, br.Top + 2), mhBottomRight);
    EXPECT_EQ(set.HandleCursor(mhBottomRight), mcSizeNWSE);
    EXPECT_EQ(set.HandleAt(label->Left() + 50, label->Top() + 10), mhNone);
}

TEST_F(Modi, NewBoundsOfEachHandleStayInTheSection) {
    const B s{40, 30, 100, 50};
    // The section is 400 x 200. A move keeps the size and stops at 400 - 100 = 300 or 200 - 50 =
    // 150. A resize stops one pixel earlier: 400 - 40 - 1 = 359 wide and 200 - 30 - 1 = 169 high.
    // Dragging an edge past the opposite one leaves a size of 1.
    struct Case {
        TModiHandle h;
        int dx, dy;
        B want;
    } cases[] = {
        {mhMain, 10, 5, {50, 35, 100, 50}},
        {mhMain, -100, -100, {0, 0, 100, 50}},
        {mhMain, 300, 0, {300, 30, 100, 50}},    // stops at the right edge
        {mhMain, 0, 200, {40, 150, 100, 50}},    // and at the bottom
        {mhTopRight, 10, 5, {40, 35, 110, 45}},
        {mhTopRight, 0, -40, {40, 0, 100, 80}},  // above the section: the bottom stays
        {mhTopRight, 0, 60, {40, 79, 100, 1}},
        {mhTopRight, 500, 0, {40, 30, 359, 50}},
        {mhBottomRight, 10, 5, {40, 30, 109, 54}},   // one pixel less than the edge handles
        {mhBottomRight, 500, 500, {40, 30, 359, 169}},
        {mhRight, 10, 5, {40, 30, 110, 50}},
        {mhBottom, 10, 5, {40, 30, 100, 55}},
        {mhBottom, 0, 500, {40, 30, 100, 169}},
        {mhBottomLeft, 10, 5, {50, 30, 90, 55}},
        {mhLeft, -50, 0, {0, 30, 140, 50}},      // left of the section: the right edge stays
        {mhLeft, 99, 0, {138, 30, 1, 50}},
        {mhLeft, 98, 0, {138, 30, 2, 50}},
        {mhTop, 7, -10, {40, 20, 100, 60}},
        {mhRight, -200, 0, {40, 30, 1, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComputeNewBounds(c.h, s, c.dx, c.dy, 400, 200, nullptr), c.want)
            << c.h << " " << c.dx << "," << c.dy;
}

TEST_F(Modi, LinesStayStraight) {
    auto* h = Add<TNouShape>(10, 100, 100, 12);
    h->SetShape(mstHorzLine);
    auto* v = Add<TNouShape>(10, 100, 12, 60);
    v->SetShape(mstVertLine);
    // The line's own shape decides here: the horizontal line drops the 30 pixels upwards and grows
    // to 120, the vertical one drops the 5 to the left and grows to 80.
    const B hs{10, 100, 100, 12}, vs{10, 100, 12, 60};
    EXPECT_EQ(ComputeNewBounds(mhTopRight, hs, 20, -30, 400, 200, h), (B{10, 100, 120, 12}));
    EXPECT_EQ(ComputeNewBounds(mhBottomLeft, vs, -5, 20, 400, 200, v), (B{10, 100, 12, 80}));
    // The preview's designer lets them turn.
    DesignerKind = 1;
    // With DesignerKind 1 the same drag keeps its vertical part: the top goes from 100 to 70 and
    // the height from 12 to 42.
    EXPECT_EQ(ComputeNewBounds(mhTopRight, hs, 20, -30, 400, 200, h), (B{10, 70, 120, 42}));
}

TEST_F(Modi, SnapPointGoesToTheGridAndWholeMillimetres) {
    // Down, 41 pixels are 10.25 mm and become 10 mm, which is 40 pixels or 567 twips. Two pixels
    // are half a millimetre and go up to 1 mm, one pixel goes back to 0. Twips and pixels are
    // separate results: 849 twips are 56.6 pixels, shown as 56.
    struct Case {
        TListingPoint p, twips, screen;
    } cases[] = {
        {{100, 41}, {1415, -567}, {101, 40}},
        {{57, 2}, {849, -57}, {56, 4}},
        {{57, 1}, {849, 0}, {56, 0}},
    };
    for (const Case& c : cases) {
        TSnappedPoint r = SnapPoint(*detail, c.p, 20);
        EXPECT_EQ(r.Twips, c.twips) << c.p.X << "," << c.p.Y;
        EXPECT_EQ(r.Screen, c.screen) << c.p.X << "," << c.p.Y;
    }
    // Outside a report's section table nothing snaps.
    TPlanaDisseny loose(nullptr);
    // A tag of -1 is no index into a report's sections. The screen point comes back as it was, and
    // 57 pixels across stay 57 * 15 = 855 twips.
    loose.Tag = -1;
    TSnappedPoint r = SnapPoint(loose, {57, 2}, 20);
    EXPECT_EQ(r.Screen, (TListingPoint{57, 2}));
    EXPECT_EQ(r.Twips, (TListingPoint{855, -57}));
}

TEST_F(Modi, SnappedBoundsPerHandle) {
    const B b{57, 2, 100, 50};
    // The edges that a handle moves are snapped one by one, not the size. For the main handle the
    // left goes from 57 to 56 and the right from 157 to 158, so a plain move can change the width,
    // here to 102. The bottom at 52 pixels is exactly 13 mm and stays.
    struct Case {
        TModiHandle h;
        B want;
    } cases[] = {
        {mhMain, {56, 4, 102, 48}},
        {mhRight, {57, 2, 101, 50}},
        {mhBottom, {57, 2, 100, 50}},
        {mhTop, {57, 4, 100, 48}},
        {mhBottomRight, {57, 2, 101, 50}},
    };
    for (const Case& c : cases) EXPECT_EQ(SnapNewBounds(c.h, b, *detail, 20), c.want) << c.h;
    detail->GEnabled = false;
    EXPECT_EQ(SnapNewBounds(mhMain, b, *detail, 20), b);
    // The grid is switched on again for the next check. There the right edge, 305 + 100 = 405,
    // already lies beyond the 400 pixels of the section.
    detail->GEnabled = true;
    // Past the right edge the unsnapped bounds stay.
    EXPECT_EQ(SnapNewBounds(mhMain, B{305, 2, 100, 50}, *detail, 20), (B{305, 2, 100, 50}));
}

TEST_F(Modi, OneElementTakesTheOutlineInTwips) {
    auto* a = Rect(40, 32, 100, 20);
    auto* other = Rect(200, 32, 100, 20);
    // The second rectangle's twips are kept to prove at the end that a drag of one element leaves
    // its neighbour exactly where it was.
    const int otherTwips[] = {other->TLeft(), other->TTop(), other->TWidth(), other->THeight()};
    const B start{40, 32, 100, 20};
    // The same two steps as in a drag: first the bounds inside the section, here (70, 49), then
    // the grid. The result is handed to ApplyHandleDrag together with the bounds at the start.
    B moved = ComputeNewBounds(mhMain, start, 30, 17, detail->Width(), detail->Height(), a);
    moved = SnapNewBounds(mhMain, moved, *detail, 20);
    ASSERT_TRUE(ApplyHandleDrag({a}, mhMain, detail, moved, start));
    // The grid takes (70, 49) to (71, 48): 48 pixels down are 12 mm.
    EXPECT_EQ(moved, (B{71, 48, 98, 20}));
    EXPECT_EQ(a->Left(), moved.Left);
    EXPECT_EQ(a->TLeft(), SnapTwipsToMillimetre(moved.Left * 15));
    // Adding 127, half of 254, rounds to the nearest twip: 12 mm give 172927 / 254 = 680. The sign
    // is negative because twips count downwards as minus.
    EXPECT_EQ(a->TTop(), -((12 * 14400 + 127) / 254));
    EXPECT_EQ(a->Top(), 48);
    const int now[] = {other->TLeft(), other->TTop(), other->TWidth(), other->THeight()};
    EXPECT_TRUE(std::equal(std::begin(now), std::end(now), std::begin(otherTwips)));
    // A resize ends on whole millimetres downwards.
    ASSERT_TRUE(ApplyHandleDrag({a}, mhBottom, detail, B{a->Left(), a->Top(), a->Width(), 31}, start));
    // 31 pixels are 7.75 mm, and the height is cut to 7 mm rather than rounded to 8: 28 pixels or
    // 397 twips.
    EXPECT_EQ(a->Height(), 28);
    EXPECT_EQ(a->THeight(), -((7 * 14400 + 127) / 254));
}

TEST_F(Modi, GroupMovesAcrossSections) {
    auto* a = Rect(40, 32, 100, 20);
    auto* b = Rect(200, 100, 100, 20);
    // The selection's outline runs from the smallest left and top to the largest right and bottom:
    // 40 to 300 and 32 to 120, hence 260 x 88.
    const B start = SelectionBounds({a, b});
    EXPECT_EQ(start, (B{40, 32, 260, 88}));
    // Into the page header, 8 pixels further down and 20 right.
    ASSERT_TRUE(ApplyHandleDrag({a, b}, mhMain, header, B{60, 40, 260, 88}, start));
    EXPECT_EQ(a->Section(), header);
    EXPECT_EQ(b->Section(), header);
    // A change of section changes the parent but not the owner, so the report still decides the
    // element's lifetime.
    EXPECT_EQ(a->Owner(), report.get());
    EXPECT_EQ((B{a->Left(), a->Top(), a->Width(), a->Height()}), (B{60, 40, 100, 20}));
    // Both elements move by the outline's shift, 60 - 40 = 20 across and 40 - 32 = 8 down. The
    // lower one arrives at 108 pixels, which are 27 mm.
    EXPECT_EQ((B{b->Left(), b->Top(), b->Width(), b->Height()}), (B{220, 108, 100, 20}));
    EXPECT_EQ(b->TTop(), -((27 * 14400 + 127) / 254));
    // Kept inside: pulled back from the bottom edge.
    ASSERT_TRUE(ApplyHandleDrag({a, b}, mhMain, header, B{60, 150, 260, 88}, SelectionBounds({a, b})));
    EXPECT_EQ(a->Top(), 150);
    // The shift down is now 110 pixels. For the lower rectangle that would be 218, so it is held
    // at 200 - 20 = 180, while the upper one still fits at 150. They are limited one by one, and
    // the gap between them shrinks.
    EXPECT_EQ(b->Top(), 180);
    // An external section refuses the drop.
    detail->SetExterna(true);
    EXPECT_FALSE(ApplyHandleDrag({a, b}, mhMain, detail, B{0, 0, 260, 88}, SelectionBounds({a, b})));
    EXPECT_EQ(a->Section(), header);
}

TEST_F(Modi, RubberBand) {
    // Dragged to the right the band includes the pointer's pixel, 50 - 10 + 1 = 41 wide. Dragged
    // to the left it is 40 wide. The height is 21 both ways.
    struct Case {
        TListingPoint start, pointer;
        B band;
    } bands[] = {
        {{10, 10}, {50, 30}, {10, 10, 41, 21}},
        {{50, 30}, {10, 10}, {10, 10, 40, 21}},
    };
    for (const auto& c : bands) EXPECT_EQ(RubberBand(c.start, c.pointer), c.band);
    const B e{100, 100, 50, 20};
    // The element covers the columns 100 to 149 and the rows 100 to 119. Touching the last column
    // or row alone does not select, so a band starting at 149 misses and one starting at 148 hits.
    struct Sel {
        B band;
        bool selects;
    } sels[] = {
        {{90, 90, 20, 20}, true},
        {{149, 90, 20, 20}, false},   // along the right edge line only
        {{148, 90, 20, 20}, true},
        {{90, 119, 100, 10}, false},  // along the bottom edge line
        {{90, 90, 10, 50}, false},    // ends where the element starts
    };
    for (const auto& s : sels) EXPECT_EQ(RubberBandSelects(s.band, e), s.selects) << s.band.Left << "," << s.band.Top;
}

TEST_F(Modi, LineToolShapesFromTheDrag) {
    // The band has lost the direction of the drag, so the start point is passed along with it. A
    // band of 100 x 10 counts as a horizontal line, one of 60 x 21 does not. For a diagonal it
    // matters whether the start lies on the falling or the rising one.
    struct Case {
        TListingPoint start, pointer;
        TMyShapeType shape;
    } cases[] = {
        {{0, 0}, {99, 9}, mstHorzLine},    {{0, 0}, {9, 99}, mstVertLine},  {{0, 0}, {49, 39}, mstDiaLine},
        {{50, 0}, {0, 39}, mstDiaLine2},   {{0, 60}, {19, 0}, mstDiaLine2}, {{0, 20}, {59, 0}, mstDiaLine2},
        {{60, 60}, {0, 0}, mstDiaLine},
    };
    for (const Case& c : cases) {
        const B b = RubberBand(c.start, c.pointer);
        EXPECT_EQ(LineShapeOfDrag(c.start, b.Left, b.Top, b.Left + b.Width, b.Top + b.Height), c.shape)
            << c.pointer.X << "," << c.pointer.Y;
    }
}

TEST_F(Modi, PaletteInsertion) {
    // The last four numbers are left, top, right and bottom, not a size. This drag of 40 x 20
    // gives the barcode its default 100 x 40, while the next one, 41 x 32, is kept as drawn.
    auto* barcode = InsertElementFromPalette(*detail, 5, {10, 12}, 10, 12, 50, 32);
    EXPECT_EQ((B{barcode->Left(), barcode->Top(), barcode->Width(), barcode->Height()}), (B{10, 12, 100, 40}));
    auto* wide = InsertElementFromPalette(*detail, 5, {10, 10}, 10, 60, 51, 92);
    EXPECT_EQ((B{wide->Left(), wide->Top(), wide->Width(), wide->Height()}), (B{10, 60, 41, 32}));
    auto* line = dynamic_cast<TNouShape*>(InsertElementFromPalette(*detail, 2, {0, 100}, 0, 100, 100, 108));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->Shape(), mstHorzLine);
    auto* label = dynamic_cast<TETiqueta*>(InsertElementFromPalette(*detail, 0, {5, 5}, 5, 120, 8, 125));
    ASSERT_TRUE(label);
    EXPECT_EQ(label->Width(), 100);   // a click gives 100 pixels
    EXPECT_EQ(label->Font.Name, "Arial");
    EXPECT_EQ(label->Owner(), report.get());
    EXPECT_EQ(label->Section(), detail);
    // The section grows to hold an element below it.
    const int before = detail->Height();
    // The element reaches from 190 down to 260 in a section that is 200 high, so the section
    // itself has to grow. The element is not pushed up.
    InsertElementFromPalette(*detail, 3, {10, 190}, 10, 190, 60, 260);
    EXPECT_GE(detail->Height(), 260);
    EXPECT_GT(detail->Height(), before);
    try {
        // A palette number without a registered class raises an error instead of returning null,
        // so callers get no null to test for here.
        InsertElementFromPalette(*detail, -1, {0, 0}, 0, 0, 10, 10);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "GESTOR:Componente no registrado");
    }
}

TEST_F(Modi, FieldDropBracketsNamesWithBlanks) {
    // The drop point goes through the same snapping as SnapPoint: (57, 2) with a grid of 20 gives
    // 849 and -57 twips. The brackets hold the blank inside one name. A dotted name without a
    // blank stays bare.
    auto* f = dynamic_cast<TFormula*>(DropFieldOnSection(*detail, "NOMBRE CLIENTE", 57, 2, 20));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->Text(), "[NOMBRE CLIENTE]");
    EXPECT_EQ(f->TLeft(), 849);
    EXPECT_EQ(f->TTop(), -57);
    auto* g = dynamic_cast<TFormula*>(DropFieldOnSection(*detail, "CLIENTES.NOMBRE", 100, 41, 20));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->Text(), "CLIENTES.NOMBRE");
}

}  // namespace
