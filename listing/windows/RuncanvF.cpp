// listing/windows/RuncanvF.cpp
#include "listing/windows/RuncanvF.h"

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "listing/CINFORME.h"
#include "listing/ListingDesign.h"
#include "listing/PLANAD.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

// Places and drags the designer's controls: panels that announce a move, controls pinned to a
// parent's edge, a ruler, and a grip that resizes its parent. A pinned control watches its
// parent's widget through an event filter, and a resize there leads to Realign, which works out
// the place and calls the virtual SetBounds, so the ruler's height limit holds for realigning too.
// With the grip, a press records sizes and limits and makes the marker, a move changes only the
// pending size, and the release gives that size to the parent. The parent's resize then comes back
// through the filter.
void TNouPanel::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    TPanel::SetBounds(ALeft, ATop, AWidth, AHeight);
    PositionChanged();
}

// Runs after the base has stored the bounds, so a handler reads the new ones. It fires even when
// the bounds are unchanged, and a handler that sets this panel's bounds comes back here.
void TNouPanel::PositionChanged() {
    if (OnPosChange) OnPosChange(this);
}

// ---------------------------------------------------------------------------
// Aligned controls

// Realigns the control whenever its parent's widget changes size.
class TAlignedControl::Follower : public QObject {
public:
    // It gets no QObject parent: the control alone owns it and deletes it.
    explicit Follower(TAlignedControl* Control) : control_(Control) {}
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // Qt delivers this event after the widget has its new size, so Realign can read it from
        // the parent. The event is only observed and still goes on to the widget.
        if (Event->type() == QEvent::Resize) control_->Realign();
        return QObject::eventFilter(Watched, Event);
    }

private:
    TAlignedControl* control_;
};

TAlignedControl::TAlignedControl(TComponent* AOwner) : TCustomControl(AOwner) {
    TabStop = false;
    Handle()->setFocusPolicy(Qt::NoFocus);
}

TAlignedControl::~TAlignedControl() {
    delete follower_;   // leaves the parent's widget's filters
}

void TAlignedControl::SetAlign(TAlign Value) {
    align_ = Value;
    Realign();
}

void TAlignedControl::SetParent(TWinControl* AParent) {
    // The old follower goes before the parent changes, so that resizes of the former parent no
    // longer move this control. With a null parent none is made, and Realign returns at once.
    delete follower_;
    follower_ = nullptr;
    TCustomControl::SetParent(AParent);
    if (AParent && AParent->Handle()) {
        follower_ = new Follower(this);
        AParent->Handle()->installEventFilter(follower_);
    }
    Realign();
}

void TAlignedControl::Realign() {
    TWinControl* p = Parent();
    // Moving the control may resize the parent, which would come back here through the follower;
    // realigning_ stops that loop. With alNone the bounds stay as they are.
    if (!p || align_ == alNone || realigning_) return;
    realigning_ = true;
    const int w = p->ClientWidth(), h = p->ClientHeight();
    switch (align_) {
    case alTop: SetBounds(0, 0, w, Height()); break;
    // The control keeps its own thickness and takes the parent's full length. A control 2 pixels
    // high in a client area 300 high gets top 298.
    case alBottom: SetBounds(0, h - Height(), w, Height()); break;
    case alLeft: SetBounds(0, 0, Width(), h); break;
    case alRight: SetBounds(w - Width(), 0, Width(), h); break;
    case alClient: SetBounds(0, 0, w, h); break;
    default: break;
    }
    realigning_ = false;
}

void ControlContentExtent(const TWinControl& Parent, const TControl* Skip, bool ForWidth, int& Right, int& Bottom) {
    Right = Bottom = 0;
    for (int i = 0; i < Parent.ControlCount(); ++i) {
        const TControl* c = Parent.Controls(i);
        if (c == Skip || !c->Visible()) continue;
        int right = c->Left() + c->Width(), bottom = c->Top() + c->Height();
        const auto* aligned = dynamic_cast<const TAlignedControl*>(c);
        const TAlign a = aligned ? aligned->Align() : alNone;
        const bool along = ForWidth ? (a == alTop || a == alBottom || a == alClient)
                                    : (a == alLeft || a == alRight || a == alClient);
        // A child stretched along the measured direction is as long as the parent itself, so its
        // own edge would never let the parent shrink. Its contents are measured instead: a
        // client-aligned child at left 0 whose contents end at 120 counts as 121, an empty one as
        // 1.
        if (along)
            if (const auto* w = dynamic_cast<const TWinControl*>(c)) {
                int r = 0, b = 0;
                ControlContentExtent(*w, nullptr, ForWidth, r, b);
                right = c->Left() + r + 1;
                bottom = c->Top() + b + 1;
            }
        Right = std::max(Right, right);
        Bottom = std::max(Bottom, bottom);
    }
}

// ---------------------------------------------------------------------------
// TRegla

TRegla::TRegla(TComponent* AOwner)
    : TAlignedControl(AOwner), marks1_(std::make_unique<TStringList>()), marks2_(std::make_unique<TStringList>()) {
    SetColor(clWhite);
    // The width is set before the alignment, because alLeft keeps whatever width it finds.
    SetBounds(0, 0, 20, Height());
    SetAlign(alLeft);
}

void TRegla::SetTipus(TTipusRegla Value) {
    // Setting the kind the ruler already has is what releases the lock.
    if (Locked && Value != tipus_) return;
    Locked = false;
    tipus_ = Value;
    // The thickness (a vertical ruler's width, a horizontal one's height) stays.
    Invalidate();
}

void TRegla::SetBounds(int ALeft, int ATop, int AWidth, int AHeight) {
    // The whole call is dropped, position and width included, also when it comes from Realign.
    if (AHeight > MaxDesignPixels()) return;
    // Compared before the base call, since afterwards Width and Height give the new values.
    const bool resized = AWidth != Width() || AHeight != Height();
    TAlignedControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (resized) Invalidate();
}

void TRegla::Paint() {
    const bool borders = !EmbeddedDesign || !DesignerRulerBand;
    PaintRuler(*Canvas(), tipus_, Width(), Height(), Color(), borders, EmbeddedDesign ? OriginOffset : 0,
               EmbeddedDesign && PaperLimits ? 20 : 0);
}

void TRegla::PaintRuler(TCanvas& C, TTipusRegla Tipus, int ClientWidth, int ClientHeight, TColor Colour,
                        bool Borders, int OriginPixels, int RowShift) {
    const int ppi = ScreenPixelsPerInch();
    // Lengths and the origin in tenths of a millimetre.
    auto logical = [ppi](int pixels) { return static_cast<int>(int64_t(pixels) * 254 / ppi); };
    C.Brush.Color = Colour;
    C.FillRect(TRect{0, 0, ClientWidth, ClientHeight});
    C.Pen.Color = clBlack;
    C.Pen.Width = 1;
    C.Font.Name = "DejaVu Sans";
    C.Font.Size = 6;
    C.Font.Color = clBlack;
    // Lines leave out their end point (the ruler's lines are straight).
    auto line = [&C](int x1, int y1, int x2, int y2) {
        if (x1 == x2 && y1 == y2) return;
        // The end is pulled back one pixel towards the start: 0 to 7 draws 0 to 6, and 9 to 10
        // leaves a single dot at 9.
        const int ex = x2 - (x2 > x1) + (x2 < x1), ey = y2 - (y2 > y1) + (y2 < y1);
        C.MoveTo(x1, y1);
        C.LineTo(ex, ey);
    };
    const int origin = logical(OriginPixels);
    if (Tipus == rVertical) {
        int textRight = 18;
        if (Borders) {
            line(17, 0, 17, 5000);
            line(0, 0, 17, 0);
            textRight -= 2;
        }
        // The marks stop 10 mm short of the client height and at 500 mm at most. At 96 pixels an
        // inch a height of 400 gives 1058 - 100 = 958, so the last m is 95; a negative length
        // draws no marks.
        const int length = std::min(logical(ClientHeight) - 100, 5000);
        for (int m = 0; m * 10 <= length; ++m) {
            const int y = m * 4 - RowShift + OriginPixels;
            // The order of the tests matters, since multiples of 10 also pass the later ones.
            // Millimetres 1, 3, 7 and 9 of each centimetre get no mark.
            if (m % 10 == 0) {
                const std::string n = std::to_string(m / 10);
                C.TextOut(textRight - C.TextWidth(n), y + 1, n);
                line(0, y, 18, y);
            } else if (m % 5 == 0) {
                line(9, y, 10, y);
            } else if (m % 2 == 0) {
                line(0, y, 7, y);
            }
        }
        return;
    }
    if (Borders) {
        line(0, 0, 0, 20);
        line(0, 19, 5000, 19);
    }
    const int length = std::min(logical(ClientWidth), 5000);
    for (int m = 0; m * 10 <= length; ++m) {
        // Adding 127, half of 254, rounds to the nearest pixel: m = 10 gives 9727 / 254 = 38.
        const int x = origin * 96 / 254 + (m * 10 * 96 + 127) / 254;
        if (m % 10 == 0) {
            line(x, 0, x, 15);
            C.TextOut(x + 2, 4, std::to_string(m / 10));
        } else if (m % 5 == 0) {
            line(x, 9, x, 10);
        } else if (m % 2 == 0) {
            line(x, 0, x, 5);
        }
    }
}

// ---------------------------------------------------------------------------
// TCambiaTamany

TCambiaTamany::TCambiaTamany(TComponent* AOwner) : TAlignedControl(AOwner) {
    SetColor(clBlack);
    ApplyTipus();
}

// Covers a grip destroyed in the middle of a drag; otherwise the marker is null here.
TCambiaTamany::~TCambiaTamany() { delete marker_; }

void TCambiaTamany::ApplyTipus() {
    if (tipus_ == TCambiaVertical) {
        SetCursor(crSizeNS);
        // The thickness must be set before SetAlign, which keeps the current one when it places
        // the grip.
        SetBounds(Left(), Top(), Width(), altura_);
        SetAlign(alBottom);
    } else {
        SetCursor(crSizeWE);
        SetBounds(Left(), Top(), amplada_, Height());
        SetAlign(alRight);
    }
}

void TCambiaTamany::SetTipus(TTipusCambiaTamany Value) {
    tipus_ = Value;
    ApplyTipus();
}

void TCambiaTamany::SetminWidth(int Value) {
    // Checked before anything is stored, so a refused value leaves the old minimum in force.
    if (Value < 4) throw Exception(ListingText(FitxerIdioma, 45001));
    minWidth_ = setMinWidth_ = Value;
    if (TWinControl* p = Parent(); p && p->Width() < Value) p->SetBounds(p->Left(), p->Top(), Value, p->Height());
    Realign();
}

void TCambiaTamany::SetminHeight(int Value) {
    if (Value < 4) throw Exception(ListingText(FitxerIdioma, 45000));
    minHeight_ = setMinHeight_ = Value;
    if (TWinControl* p = Parent(); p && p->Height() < Value) p->SetBounds(p->Left(), p->Top(), p->Width(), Value);
    Realign();
}

void TCambiaTamany::SetAmplada(int Value) {
    if (Value < 1) throw Exception(ListingText(FitxerIdioma, 45002));
    // ApplyTipus puts the new thickness into effect and realigns the grip at its edge.
    amplada_ = Value;
    ApplyTipus();
}

void TCambiaTamany::SetAltura(int Value) {
    if (Value < 1) throw Exception(ListingText(FitxerIdioma, 45003));
    altura_ = Value;
    ApplyTipus();
}

void TCambiaTamany::Paint() {
    Canvas()->Brush.Color = Color();
    Canvas()->FillRect(ClientRect());
}

void TCambiaTamany::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TAlignedControl::MouseDown(Button, Shift, X, Y);
    TWinControl* p = Parent();
    if (Button != mbLeft || !p || dragging_) return;
    // The pending size starts at the current one, so a click without a move changes nothing beyond
    // the limits applied on release.
    startWidth_ = newWidth_ = p->Width();
    startHeight_ = newHeight_ = p->Height();
    parentScreen_ = p->ClientToScreen({0, 0});
    startMouse_ = ClientToScreen({X, Y});
    // Starts again from the set minimum, because an earlier drag may have raised it to contents
    // that have since changed.
    minWidth_ = setMinWidth_;
    minHeight_ = setMinHeight_;
    if (Automatic) {
        int right = 0, bottom = 0;
        // The grip is skipped: it lies on the parent's edge and would count as content, so the
        // parent could never shrink.
        ControlContentExtent(*p, this, tipus_ == TCambiaHoritzontal, right, bottom);
        minWidth_ = std::max(minWidth_, right);
        minHeight_ = std::max(minHeight_, bottom);
    }
    // The pointer keeps between the minimum size and the edge of the
    // parent's parent: the sizes are held to that rectangle.
    TWinControl* holder = p->Parent();
    // A parent at left 100 in a holder 800 wide can grow to 700.
    maxWidth_ = holder ? holder->ClientWidth() - p->Left() : INT_MAX;
    maxHeight_ = holder ? holder->ClientHeight() - p->Top() : INT_MAX;
    marker_ = new TPanel(nullptr);
    marker_->SetColor(clBlack);
    // The marker goes into the holder, since a child widget is clipped to its parent and could not
    // show an edge beyond the present size.
    marker_->SetParent(holder ? holder : p);
    dragging_ = true;
    PlaceMarker();
}

void TCambiaTamany::PlaceMarker() {
    if (!marker_) return;
    TWinControl* p = Parent();
    const bool outside = marker_->Parent() != p;
    // Bounds are relative to the marker's own parent, so inside the holder the section's place is
    // added. With top 50 and a new height of 200 the marker covers rows 248 and 249.
    const int x0 = outside ? p->Left() : 0, y0 = outside ? p->Top() : 0;
    if (tipus_ == TCambiaVertical) marker_->SetBounds(x0, y0 + newHeight_ - 2, p->Width(), 2);
    else marker_->SetBounds(x0 + newWidth_ - 2, y0, 2, p->Height());
    if (marker_->Handle()) marker_->Handle()->raise();
}

void TCambiaTamany::MouseMove(TShiftState Shift, int X, int Y) {
    TAlignedControl::MouseMove(Shift, X, Y);
    if (!dragging_) return;
    const TPoint at = ClientToScreen({X, Y});
    if (tipus_ == TCambiaVertical) {
        const int h = std::min(startHeight_ + (at.Y - startMouse_.Y), maxHeight_);
        // A size under the minimum is ignored rather than raised to it, so the last accepted size
        // stands.
        if (h >= minHeight_) newHeight_ = h;
    } else {
        const int w = std::min(startWidth_ + (at.X - startMouse_.X), maxWidth_);
        if (w >= minWidth_) newWidth_ = w;
    }
    // Runs for both kinds, so a height drag also holds the width to the holder's room.
    newWidth_ = std::min(newWidth_, maxWidth_);
    PlaceMarker();
}

void TCambiaTamany::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TAlignedControl::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft || !dragging_) return;
    dragging_ = false;
    delete marker_;
    marker_ = nullptr;
    // The width never goes below 5, whatever the limits gave.
    newWidth_ = std::max(newWidth_, 5);
    if (TWinControl* p = Parent()) p->SetBounds(p->Left(), p->Top(), newWidth_, newHeight_);
    Realign();
}
