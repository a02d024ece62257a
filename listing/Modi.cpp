// listing/Modi.cpp
#include "listing/Modi.h"

#include <algorithm>

#include "core/Stdutils.h"
#include "listing/CINFORME.h"
#include "listing/EANCT.h"
#include "listing/INFOCONT.h"
#include "listing/NOUSTDCT.h"
#include "listing/PLANAD.h"
#include "listing/Runcanv.h"
#include "expr/aliases.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"

namespace {

// kC is 5 / 2 = 2, the distance from the middle pixel of a resize handle to its edge. Keep both
// sizes odd so that each handle has a middle pixel; the main handle's own half, 3, is written out
// in ModiHandleRect.
constexpr int kMainSize = 7, kResizeSize = 5, kC = kResizeSize / 2;

// Kind is set for every shape, also when the answer is false, and stays untouched for other
// elements and for null. Callers may read it only after a true result.
bool IsLine(const TNouElement* E, TMyShapeType& Kind) {
    auto* s = dynamic_cast<const TNouShape*>(E);
    if (!s) return false;
    Kind = s->Shape();
    return Kind == mstHorzLine || Kind == mstVertLine || Kind == mstDiaLine || Kind == mstDiaLine2;
}

TPixelBounds BoundsOf(const TNouElement* E) { return {E->Left(), E->Top(), E->Width(), E->Height()}; }

// The top edge rule of the resize handles: the new top and height.
void TopEdge(const TPixelBounds& S, int Dy, int& Top, int& Height) {
    // The top stops one pixel above the old bottom. With Top 10, Height 20 and Dy 50 it is min(60,
    // 29) = 29, while Height below becomes 20 - 50 = -30, which ComputeNewBounds raises to 1.
    Top = std::min(S.Top + Dy, S.Top + S.Height - 1);
    if (Top < 0) {
        // Top - Dy is the old top here, so the height becomes the old bottom and that edge stays
        // in place. Top 10, Height 20, Dy -15: Top is -5, Height 20 - 5 + 15 = 30, then Top goes
        // to 0.
        Height = S.Height + Top - Dy;
        Top = 0;
    } else {
        Height = S.Height - Dy;
    }
}

void LeftEdge(const TPixelBounds& S, int Dx, int& Left, int& Width) {
    // The same rule as TopEdge, with one more case for an edge pushed past the right side. Left
    // 10, Width 20, Dx 50 gives 29, which is over 28, so the result is Left 28 and Width 1.
    Left = std::min(S.Left + Dx, S.Left + S.Width - 1);
    if (Left < 0) {
        Width = S.Width + Left - Dx;
        Left = 0;
    } else if (Left > S.Left + S.Width - 2) {
        Left = S.Left + S.Width - 2;
        Width = 1;
    } else {
        Width = S.Width - Dx;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Handles

TPixelBounds ModiHandleRect(TModiHandle Handle, const TPixelBounds& E) {
    // The right and bottom handles lose one more pixel because the last column of an element is L
    // + W - 1. For L 10 and W 100 the top-right handle covers 107 to 111, centred on column 109.
    const int L = E.Left, T = E.Top, W = E.Width, H = E.Height;
    switch (Handle) {
    case mhMain: return {L - 3, T - 3, kMainSize, kMainSize};
    case mhTopRight: return {L + W - kC - 1, T - kC, kResizeSize, kResizeSize};
    case mhBottomRight: return {L + W - kC - 1, T + H - kC - 1, kResizeSize, kResizeSize};
    case mhBottomLeft: return {L - kC, T + H - kC - 1, kResizeSize, kResizeSize};
    case mhTop: return {L + W / 2 - kC, T - kC, kResizeSize, kResizeSize};
    case mhRight: return {L + W - kC - 1, T + H / 2 - kC, kResizeSize, kResizeSize};
    case mhBottom: return {L + W / 2 - kC, T + H - kC - 1, kResizeSize, kResizeSize};
    case mhLeft: return {L - kC, T + H / 2 - kC, kResizeSize, kResizeSize};
    // mhNone gives an empty rectangle, which contains no point.
    default: return {};
    }
}

TPixelBounds TModiTot::HandleRect(TModiHandle Handle) const { return ModiHandleRect(Handle, BoundsOf(pare_)); }

bool TModiTot::HandleShown(TModiHandle Handle) const {
    if (Handle == mhNone) return false;
    // This test comes before the line cases, so in a multiple selection even a "/" line shows its
    // main handle.
    if (!habilitat_) return Handle == mhMain;
    TMyShapeType kind;
    if (!IsLine(pare_, kind)) return true;
    // A straight line uses a corner handle for its far end, not the edge middle. ComputeNewBounds
    // straightens exactly these pairs, horizontal with mhTopRight and vertical with mhBottomLeft,
    // so change both together.
    switch (kind) {
    case mstHorzLine: return Handle == mhMain || Handle == mhTopRight;
    case mstVertLine: return Handle == mhMain || Handle == mhBottomLeft;
    case mstDiaLine: return Handle == mhMain || Handle == mhBottomRight;
    default: return Handle == mhTopRight || Handle == mhBottomLeft;   // "/": no main handle
    }
}

TModiCursor TModiTot::HandleCursor(TModiHandle Handle) const {
    // An image that sizes itself shows no resize cursor on any handle. HandleShown and HandleAt do
    // not look at AutoSize.
    if (auto* image = dynamic_cast<const TNouImage*>(pare_); image && image->AutoSize()) return mcDefault;
    switch (Handle) {
    case mhTopRight:
    case mhBottomLeft: return mcSizeNESW;
    case mhBottomRight: return mcSizeNWSE;
    case mhTop:
    case mhBottom: return mcSizeNS;
    case mhRight:
    case mhLeft: return mcSizeWE;
    default: return mcDefault;
    }
}

TModiHandle TModiTot::HandleAt(int X, int Y) const {
    // The resize handles lie over the main handle's corner on small elements.
    for (int h = kModiHandleCount - 1; h >= 0; --h) {
        const auto handle = static_cast<TModiHandle>(h);
        if (!HandleShown(handle)) continue;
        const TPixelBounds r = HandleRect(handle);
        // Right and bottom are exclusive: a 5 pixel handle at 107 takes x 107 to 111. The first
        // hit wins, so the loop direction decides between overlapping handles.
        if (X >= r.Left && X < r.Left + r.Width && Y >= r.Top && Y < r.Top + r.Height) return handle;
    }
    return mhNone;
}

// ---------------------------------------------------------------------------
// Drag bounds

TPixelBounds ComputeNewBounds(TModiHandle Handle, const TPixelBounds& S, int Dx, int Dy, int SW, int SH,
                              const TNouElement* Element) {
    TMyShapeType kind;
    // Without an element, or in another designer kind, the displacement is used as it is. Dx and
    // Dy are by-value parameters, so zeroing one here affects this calculation alone.
    if (DesignerKind == 0 && Element && IsLine(Element, kind)) {
        // Lines stay straight.
        if (kind == mstHorzLine && Handle == mhTopRight) Dy = 0;
        if (kind == mstVertLine && Handle == mhBottomLeft) Dx = 0;
    }
    const int L = S.Left, T = S.Top, W = S.Width, H = S.Height;
    TPixelBounds n = S;
    switch (Handle) {
    case mhMain:
        // The left side is held at 0 first, then the right side at the section's edge. With W 50,
        // SW 200 and a wanted left of 180 the element ends at 150. An element as wide as the
        // section or wider skips the second step, which would give it a negative left.
        n.Left = std::max(L + Dx, 0);
        if (W < SW && SW < W + n.Left) n.Left = SW - W;
        n.Top = std::max(T + Dy, 0);
        if (H < SH && SH < H + n.Top) n.Top = SH - H;
        break;
    case mhTopRight:
        TopEdge(S, Dy, n.Top, n.Height);
        // The right edge may reach SW - 1 at most: with L 10 and SW 200 the width stops at 189.
        n.Width = std::min(W + Dx, SW - L - 1);
        break;
    case mhBottomRight:
        n.Width = std::min(W + Dx - 1, SW - L - 1);
        n.Height = std::min(H + Dy - 1, SH - T - 1);
        break;
    case mhBottomLeft:
        LeftEdge(S, Dx, n.Left, n.Width);
        n.Height = std::min(H + Dy, SH - T - 1);
        break;
    case mhTop: TopEdge(S, Dy, n.Top, n.Height); break;
    case mhRight: n.Width = std::min(W + Dx, SW - L - 1); break;
    case mhBottom: n.Height = std::min(H + Dy, SH - T - 1); break;
    case mhLeft: LeftEdge(S, Dx, n.Left, n.Width); break;
    default: break;
    }
    // Dragging an edge across the opposite one gives zero or negative sizes above; this floor
    // turns them into 1, and TopEdge counts on it.
    n.Width = std::max(n.Width, 1);
    n.Height = std::max(n.Height, 1);
    return n;
}

TSnappedPoint SnapPoint(const TPlanaDisseny& Section, TListingPoint P, int Origin) {
    // A section with Tag -1 has no grid: both results come straight from the pixel point.
    if (Section.Tag == -1) return {ScreenToTwips(P), P};
    TSnappedPoint r;
    const int g = Section.GSizeX();
    const int t = ScreenToTwips({P.X, 0}).X;
    // The embedded designer snaps to half a grid step, the other to a whole one, both to the
    // nearest. With g 200 and t 340 the first gives 390 / 100 * 100 = 300, the second 440 / 200 *
    // 200 = 400. g / 2 is a divisor, so g must be at least 2 here.
    if (IsEmbeddedDesign()) r.Twips.X = (t + g / 4) / (g / 2) * (g / 2);
    else r.Twips.X = (t + g / 2) / g * g;
    // The screen x snaps to whole millimetres counted from the ruler's start, at 96 pixels per
    // inch. With P.X 93 and Origin 10, a is 103, m is (272 + 5) / 10 = 27, and 27 mm is pixel 102,
    // so Screen.X is 92.
    const int a = P.X + Origin;
    const int m = (a * 254 / 96 + 5) / 10;
    r.Screen.X = (m * 960 + 127) / 254 - Origin;
    // The vertical step is 4 pixels, to the nearest: 13 gives 12 and 14 gives 16. Twips.Y is taken
    // from the snapped value so that both y results agree, while the two x results come from
    // separate grids.
    r.Screen.Y = (P.Y + 2) / 4 * 4;
    r.Twips.Y = ScreenToTwips({0, r.Screen.Y}).Y;
    return r;
}

TPixelBounds SnapNewBounds(TModiHandle Handle, const TPixelBounds& B, const TPlanaDisseny& Section, int Origin) {
    if (!Section.GEnabled) return B;
    // Both corners are snapped first; the tests below then take only the edges that belong to the
    // handle.
    const TListingPoint tl = SnapPoint(Section, {B.Left, B.Top}, Origin).Screen;
    const TListingPoint br = SnapPoint(Section, {B.Left + B.Width, B.Top + B.Height}, Origin).Screen;
    TPixelBounds n = B;
    if (Handle == mhMain || Handle == mhBottomLeft || Handle == mhLeft) n.Left = tl.X;
    if (Handle == mhMain || Handle == mhTopRight || Handle == mhTop) n.Top = tl.Y;
    // A move with mhMain is in this list too, so both its sides are snapped separately and the
    // size can change by a grid step.
    if (Handle == mhMain || Handle == mhBottomRight || Handle == mhTopRight || Handle == mhLeft || Handle == mhRight ||
        Handle == mhBottomLeft)
        n.Width = br.X - n.Left;
    if (Handle == mhMain || Handle == mhBottomRight || Handle == mhBottomLeft || Handle == mhBottom)
        n.Height = br.Y - n.Top;
    else if (Handle == mhTopRight || Handle == mhTop)
        n.Height += B.Top - n.Top;
    n.Width = std::max(n.Width, 1);
    n.Height = std::max(n.Height, 1);
    if (n.Left + n.Width > Section.Width() || n.Top + n.Height > Section.Height()) return B;
    return n;
}

TPixelBounds SelectionBounds(const std::vector<TNouElement*>& Selection) {
    if (Selection.empty()) return {};
    // The start values come from the first element. Starting at 0 would stretch the rectangle to
    // the section's corner.
    int l = Selection.front()->Left(), t = Selection.front()->Top(), r = l, b = t;
    for (const TNouElement* e : Selection) {
        l = std::min(l, e->Left());
        t = std::min(t, e->Top());
        r = std::max(r, e->Left() + e->Width());
        b = std::max(b, e->Top() + e->Height());
    }
    return {l, t, r - l, b - t};
}

// ---------------------------------------------------------------------------
// Release

void MoveElementToSection(TNouElement* Element, TPlanaDisseny* Section) {
    TComponent* owner = Section->Externa() ? static_cast<TComponent*>(Section) : Section->Owner();
    if (owner && Element->Owner() != owner) {
        // The element leaves its old owner before it enters the new one, so that it is never
        // listed by two. When the section gives no owner, the present one is kept.
        if (Element->Owner()) Element->Owner()->RemoveComponent(Element);
        owner->InsertComponent(Element);
    }
    // A new parent appends the element to its control list, so it lands in front of the elements
    // already there. Its pixel and twips bounds are not touched.
    Element->SetParent(Section);
}

bool ApplyHandleDrag(const std::vector<TNouElement*>& Selection, TModiHandle Handle, TPlanaDisseny* Target,
                     const TPixelBounds& Outline, const TPixelBounds& StartBounds) {
    if (Selection.empty() || !Target) return false;
    // The first element speaks for the selection: all elements are expected to stand in the same
    // section.
    TPlanaDisseny* from = Selection.front()->Section();
    if (Target != from) {
        if (Target->Externa()) return false;   // refused silently
        for (TNouElement* e : Selection) MoveElementToSection(e, Target);
    }
    if (Selection.size() == 1) {
        // Whole millimetres at the designer's vertical scale.
        Selection.front()->SetBoundsFromScreen(Outline.Left, Outline.Top, Outline.Width, Outline.Height / 4 * 4);
        return true;
    }
    (void)Handle;
    // With several elements the handle plays no part: all move by the same distance and keep their
    // sizes.
    const int dx = Outline.Left - StartBounds.Left, dy = Outline.Top - StartBounds.Top;
    for (TNouElement* e : Selection) {
        TPlanaDisseny* s = e->Section();
        int l = e->Left() + dx, t = e->Top() + dy;
        // Right and bottom are limited first, and the floor of 0 comes last. In a section 100 high
        // an element of 30 wanted at 90 goes to 70; one of 120 gets -20 and then 0.
        if (s) {
            if (t + e->Height() > s->Height()) t = s->Height() - e->Height();
            if (l + e->Width() > s->Width()) l = s->Width() - e->Width();
        }
        e->SetBoundsFromScreen(std::max(l, 0), std::max(t, 0), e->Width(), e->Height());
    }
    return true;
}

TPixelBounds RubberBand(TListingPoint Start, TListingPoint Pointer) {
    // One is added to the pointer because right and bottom are exclusive. From (50, 50) to (20,
    // 30) both branches below run and give left 20, top 30, width 30, height 21.
    int x1 = Start.X, y1 = Start.Y, x2 = Pointer.X + 1, y2 = Pointer.Y + 1;
    if (y2 < Start.Y) {
        y1 = Pointer.Y;
        y2 = Start.Y + 1;
    }
    if (x2 < Start.X) {
        x1 = Pointer.X;
        x2 = Start.X;
    }
    return {x1, y1, x2 - x1, y2 - y1};
}

bool RubberBandSelects(const TPixelBounds& Band, const TPixelBounds& E) {
    // The element's right and bottom edges one pixel inside.
    const int l = std::max(Band.Left, E.Left), t = std::max(Band.Top, E.Top);
    // Together with the strict comparison below, touching the last column is not enough. For an
    // element at 10 with width 20 this edge is 29: a band starting at 29 misses it, one starting
    // at 28 selects it.
    const int r = std::min(Band.Left + Band.Width, E.Left + E.Width - 1);
    const int b = std::min(Band.Top + Band.Height, E.Top + E.Height - 1);
    return r > l && b > t;
}

// ---------------------------------------------------------------------------
// Palette and insertion

const std::vector<TPaletteTool>& PaletteTools() {
    // text numbers: 3
    static const std::vector<TPaletteTool> tools = {
        {-1, "PUNTERO", nullptr, 40520},       {0, "ETIQUETA", "TEtiqueta", 40521},
        {1, "TEXTO", "TFormula", 40522},       {2, "LINIA", "TNouShape", 40523},
        {3, "GRAFICO", "TNouShape", 40524},    {4, "IMAGEN", "TNouImage", 40525},
        {7, "IMAGEN_VARIABLE", "TNouImage", 40528}, {5, "EAN", "TCodiBarresEAN", 40526},
        {6, "CIRCULO", "TNouShape", 40527},
    };
    return tools;
}

TMyShapeType LineShapeOfDrag(TListingPoint Start, int X1, int Y1, int X2, int Y2) {
    const int w = X2 - X1, h = Y2 - Y1;
    // Flat drags under 16 pixels become straight lines: 100 x 10 is horizontal, 10 x 100 vertical.
    // Equal sides go to the second test, so 10 x 10 is vertical.
    if (h < w && h < 16) return mstHorzLine;
    if (h >= w && w < 16) return mstVertLine;
    // The drag's direction chooses the diagonal. From (10, 10) to (100, 80), 80 - 15 is over 10,
    // which gives mstDiaLine; from (10, 80) up to (100, 10) neither test holds, which gives
    // mstDiaLine2.
    const bool downRight = Y2 - 15 > Start.Y && X2 > Start.X;
    const bool upLeft = Y1 < Start.Y && X1 < Start.X;
    return downRight || upLeft ? mstDiaLine : mstDiaLine2;
}

namespace {

// The element's place, size and references from its section and report.
void SetUpNewElement(TNouElement* E, TPlanaDisseny& Section, int X, int Y, int W, int H) {
    TInforme* report = Section.Report();
    E->SetParent(&Section);
    // A barcode keeps the font its own constructor gave it.
    const bool barcode = dynamic_cast<TCodiBarresEAN*>(E) != nullptr;
    if (report && !barcode) {
        E->ParentFont = false;
        E->Font = report->Font;
    }
    if (auto* text = dynamic_cast<TNouCustomEdit*>(E)) {
        if (report) text->SetPas(report->Pas());
    }
    const TListingPoint at = ScreenToTwips({X, Y});
    const TListingPoint size = ScreenToTwips({W, H});
    E->SetTwipsBounds(at.X, at.Y, size.X, size.Y);
    E->SetAvaluador(Section.Avaluador());
    E->SetFitxerIdioma(Section.FitxerIdioma());
    E->SetSelectionList(Section.SelectionList());
    if (auto* label = dynamic_cast<TETiqueta*>(E); label && report) label->SetIdioma(report->idioma);
}

void GrowSectionFor(TPlanaDisseny& Section, const TNouElement& E) {
    bool taller = false;
    if (E.TLeft() + E.TWidth() > Section.TWidth()) Section.SetTWidth(E.TLeft() + E.TWidth());
    // Vertical twips run negative downwards, so a smaller sum lies deeper. An element at -500 with
    // height -300 ends at -800, and a section of -600 is then set to -800. Only a change in height
    // arranges the report again.
    if (E.TTop() + E.THeight() < Section.THeight()) {
        Section.SetTHeight(E.TTop() + E.THeight());
        taller = true;
    }
    if (taller)
        if (TInforme* r = Section.Report()) r->ArrangeForDesign();
}

}  // namespace

TNouElement* InsertElementFromPalette(TPlanaDisseny& Section, int Tool, TListingPoint Start, int X1, int Y1, int X2,
                                      int Y2) {
    // This may point into PaletteTools because that table is static and outlives the call. The
    // pointer tool has no class name, so it leaves this null and ends in the exception below.
    const TPaletteTool* tool = nullptr;
    for (const TPaletteTool& t : PaletteTools())
        if (t.Tool == Tool && t.ClassName) tool = &t;
    const TClassInfo* info = tool ? GetClass(tool->ClassName) : nullptr;
    if (!info || !info->Create) throw Exception("GESTOR:Componente no registrado");
    TComponent* owner = Section.Externa() ? static_cast<TComponent*>(&Section) : Section.Owner();
    auto* e = dynamic_cast<TNouElement*>(info->Create(owner));
    if (!e) throw Exception("GESTOR:Componente no registrado");
    if (auto* shape = dynamic_cast<TNouShape*>(e); shape && DesignerKind == 0) {
        if (Tool == 2) shape->SetShape(LineShapeOfDrag(Start, X1, Y1, X2, Y2));
        else if (Tool == 6) {
            shape->Hint = DllText(Section.FitxerIdioma(), 40527);
            shape->SetShape(mstCircle);
        } else if (Tool == 3) {
            shape->Hint = DllText(Section.FitxerIdioma(), 40529);
            shape->SetShape(mstRectangle);
        }
    }
    int w = X2 - X1, h = Y2 - Y1;
    // A click or a very short drag still gives a usable element: a barcode up to 40 pixels wide
    // takes its own default size, and another element up to 10 wide becomes 100 wide with the
    // dragged height.
    if (dynamic_cast<TCodiBarresEAN*>(e) && w <= 40) {
        w = e->Width();
        h = e->Height();
    } else if (w <= 10) {
        w = 100;
    }
    // Tools 4 and 7 create the same class; this flag is what tells them apart.
    if (auto* image = dynamic_cast<TNouImage*>(e)) image->EsImatgeVariable = Tool == 7;
    SetUpNewElement(e, Section, X1, Y1, w, h);
    // This must follow SetUpNewElement, which has just given these elements the report's font.
    if (dynamic_cast<TETiqueta*>(e) || dynamic_cast<TFormula*>(e)) {
        e->Font = TListingFont("Arial", 9);
        e->ParentFont = false;
    }
    if (auto* text = dynamic_cast<TNouCustomEdit*>(e)) {
        text->AdjustHeight();
        // Storing the element's own twips again runs PlaceOnScreen, so the pixel bounds follow.
        // The section is grown only afterwards, from the final size.
        e->SetTwipsBounds(e->TLeft(), e->TTop(), e->TWidth(), e->THeight());
    }
    GrowSectionFor(Section, *e);
    return e;
}

TNouElement* DropFieldOnSection(TPlanaDisseny& Section, const std::string& Name, int X, int Y, int Origin) {
    TComponent* owner = Section.Externa() ? static_cast<TComponent*>(&Section) : Section.Owner();
    auto* f = new TFormula(owner);
    const TListingPoint at = SnapPoint(Section, {X, Y}, Origin).Twips;
    // The default size of 200 x 20 pixels goes through the same grid as the position. Origin
    // enters only the Screen result, so it has no influence on this size.
    const TListingPoint size = SnapPoint(Section, {200, 20}, Origin).Twips;
    TInforme* report = Section.Report();
    f->SetParent(&Section);
    f->ParentFont = false;
    if (report) {
        f->Font = report->Font;
        f->SetPas(report->Pas());
    }
    f->SetTwipsBounds(at.X, at.Y, size.X, size.Y);
    f->SetAvaluador(Section.Avaluador());
    f->SetFitxerIdioma(Section.FitxerIdioma());
    f->SetText(Name.find(' ') != std::string::npos ? "[" + Name + "]" : Name);
    f->SetSelectionList(Section.SelectionList());
    f->AdjustHeight();
    f->SetTwipsBounds(f->TLeft(), f->TTop(), f->TWidth(), f->THeight());
    f->FitToField(true);
    return f;
}

bool VariableImageFieldAvailable(const TLlistaAliases* Aliases) {
    if (!Aliases) return false;
    auto& list = const_cast<TLlistaAliases*>(Aliases)->Lista();
    for (int i = 0; i < list.Count(); ++i) {
        TDataSet* table = list.GetItem(i).GetTaula();
        // A missing, closed or fieldless table ends the whole search, whereas a usable table
        // without the image field lets it go on to the next alias.
        if (!table || !table->Active() || table->FieldCount() == 0) return false;
        const std::string first = table->Fields()[0]->FieldName;
        if (first.empty()) return false;
        // With a first field CODIGO the name looked for is C_IMAGEN. A field of that name that is
        // not a string field does not count.
        if (dynamic_cast<TStringField*>(table->FindField(first.substr(0, 1) + "_IMAGEN"))) return true;
    }
    return false;
}
