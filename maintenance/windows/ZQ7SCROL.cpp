/*
 * Draws and drives a vertical bar of six buttons, three fixed to its top and three to its foot,
 * and turns presses into scroll codes. A left press runs the bar method the button was constructed
 * with, at once and then from a timer until release or a change of enabled state. Those methods,
 * like a click on the free track between the groups, end in fire(), which passes the code to
 * OnDesplaca. They are virtual, so a descendant can redefine what a press does while buttons,
 * timer and track stay as they are.
 */
#include "maintenance/windows/ZQ7SCROL.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QWidget>

#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/Graphics.h"

namespace {

// The arrow each button shows: its direction and whether it stops at a bar
// (first and last) or doubles (pages).
struct Glyph {
    bool up;
    int arrows;
    bool bar;
};

// Paint looks the glyph up by component name, so renaming a button changes its arrow. A name not
// listed, bs_Ult included, gets the down arrow with a bar.
Glyph GlyphOf(const std::string& name) {
    if (name == "bs_Pri") return {true, 1, true};
    if (name == "bs_PagAnt") return {true, 2, false};
    if (name == "bs_RegAnt") return {true, 1, false};
    if (name == "bs_RegSeg") return {false, 1, false};
    if (name == "bs_PagSeg") return {false, 2, false};
    return {false, 1, true};
}

}  // namespace

// ---- button -----------------------------------------------------------------

TZQ7BotoBarraScroll::TZQ7BotoBarraScroll(TZQ7BarraScrollV* Bar, const std::string& Name,
                                         void (TZQ7BarraScrollV::*Action)())
    : TCustomControl(Bar), bar_(Bar), action_(Action) {
    SetName(Name);
    TabStop = false;
    // Pressing a button leaves the focus where it was (the grid's view depends on it).
    Handle()->setFocusPolicy(Qt::NoFocus);
    SetParent(Bar);
}

// The timer has no owner and its handler captures this button, so it must go before the button
// does.
TZQ7BotoBarraScroll::~TZQ7BotoBarraScroll() { stopTimer(); }

void TZQ7BotoBarraScroll::stopTimer() {
    delete timer_;
    timer_ = nullptr;
}

// Setting the value it already has during a hold leaves the repeat and the pressed look alone.
void TZQ7BotoBarraScroll::SetEnabled(bool Value) {
    if (Value != Enabled()) {
        // A button that changes state while held stops repeating.
        stopTimer();
        down_ = false;
    }
    TCustomControl::SetEnabled(Value);
    Invalidate();
}

void TZQ7BotoBarraScroll::RepeatTick() {
    if (!timer_) return;
    if (timer_->Interval() != 100) timer_->SetInterval(100);
    if (Enabled()) (bar_->*action_)();
}

void TZQ7BotoBarraScroll::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft || !Enabled()) return;
    down_ = true;
    Invalidate();
    stopTimer();
    // The timer starts before the action runs, so an action that disables this button finds it and
    // removes it through SetEnabled. Started afterwards, it would tick on under a disabled button.
    timer_ = new TTimer(nullptr);
    timer_->SetInterval(500);
    timer_->OnTimer = [this](TObject*) { RepeatTick(); };
    timer_->SetEnabled(true);
    (bar_->*action_)();
}

void TZQ7BotoBarraScroll::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseUp(Button, Shift, X, Y);
    stopTimer();
    down_ = false;
    Invalidate();
}

void TZQ7BotoBarraScroll::Paint() {
    TCanvas& cv = *Canvas();
    QPainter* p = cv.Painter();
    const int w = Width(), h = Height();
    cv.Brush.Color = clBtnFace;
    cv.FillRect(ClientRect());
    p->setPen(ToQColor(down_ ? static_cast<TColor>(0x808080) : clWhite));
    p->drawLine(0, 0, w - 1, 0);
    p->drawLine(0, 0, 0, h - 1);
    p->setPen(ToQColor(down_ ? clWhite : static_cast<TColor>(0x808080)));
    p->drawLine(w - 1, 0, w - 1, h - 1);
    p->drawLine(0, h - 1, w - 1, h - 1);
    const Glyph g = GlyphOf(Name());
    const QColor ink = ToQColor(Enabled() ? clBlack : static_cast<TColor>(0x808080));
    p->setPen(ink);
    p->setBrush(ink);
    const int cx = w / 2 + (down_ ? 1 : 0);
    // Centres the glyph, one pixel lower when pressed. With h = 16 a barred single arrow counts 3
    // + 2 + 1 = 6 rows, so y is 5: bs_Pri draws its bar on row 5 and its arrow on rows 7 to 9.
    int y = (h - (g.arrows * 3 + (g.bar ? 2 : 0) + 1)) / 2 + (down_ ? 1 : 0);
    auto arrow = [&](int top) {
        for (int i = 0; i < 3; ++i) {
            const int row = g.up ? top + i : top + 2 - i;
            p->drawLine(cx - i, row, cx + i, row);
        }
    };
    if (g.bar && g.up) {
        p->drawLine(cx - 3, y, cx + 3, y);
        y += 2;
    }
    for (int a = 0; a < g.arrows; ++a, y += 3) arrow(y);
    if (g.bar && !g.up) p->drawLine(cx - 3, y + 1, cx + 3, y + 1);
}

// ---- bar --------------------------------------------------------------------

TZQ7BarraScrollV::TZQ7BarraScrollV(TComponent* Owner) : TCustomControl(Owner) {
    TabStop = false;
    Handle()->setFocusPolicy(Qt::NoFocus);
    SetColor(clBtnFace);
    bs_PagAnt = new TZQ7BotoBarraScroll(this, "bs_PagAnt", &TZQ7BarraScrollV::PagAntExec);
    bs_RegAnt = new TZQ7BotoBarraScroll(this, "bs_RegAnt", &TZQ7BarraScrollV::RegAntExec);
    bs_RegSeg = new TZQ7BotoBarraScroll(this, "bs_RegSeg", &TZQ7BarraScrollV::RegSegExec);
    bs_PagSeg = new TZQ7BotoBarraScroll(this, "bs_PagSeg", &TZQ7BarraScrollV::PagSegExec);
    bs_Ult = new TZQ7BotoBarraScroll(this, "bs_Ult", &TZQ7BarraScrollV::UltExec);
    bs_Pri = new TZQ7BotoBarraScroll(this, "bs_Pri", &TZQ7BarraScrollV::PriExec);
    SetBounds(0, 0, ButtonWidth(), 6 * ButtonHeight());
}

TZQ7BarraScrollV::~TZQ7BarraScrollV() = default;

int TZQ7BarraScrollV::ButtonWidth() {
    return QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 16;
}

int TZQ7BarraScrollV::ButtonHeight() { return ButtonWidth(); }

void TZQ7BarraScrollV::SetBounds(int left, int top, int width, int height) {
    TCustomControl::SetBounds(left, top, width, height);
    layOut();
}

void TZQ7BarraScrollV::layOut() {
    // bs_Pri is created last, so once it is set the other five exist too. The lower group is
    // measured from the foot: with 16-pixel buttons and H = 200 it stands at 152, 168 and 184.
    if (!bs_Pri) return;
    const int w = ButtonWidth(), h = ButtonHeight(), H = Height();
    bs_Pri->SetBounds(0, 0, w, h);
    bs_PagAnt->SetBounds(0, h, w, h);
    bs_RegAnt->SetBounds(0, 2 * h, w, h);
    bs_Ult->SetBounds(0, H - h, w, h);
    bs_PagSeg->SetBounds(0, H - 2 * h, w, h);
    bs_RegSeg->SetBounds(0, H - 3 * h, w, h);
}

void TZQ7BarraScrollV::fire(int code) {
    // Position starts at 0 for each call, and what a handler writes to it is dropped.
    int position = 0;
    if (OnDesplaca) OnDesplaca(this, code, position);
}

void TZQ7BarraScrollV::PagAntExec() { fire(sbPageUp); }
void TZQ7BarraScrollV::RegAntExec() { fire(sbLineUp); }
void TZQ7BarraScrollV::RegSegExec() { fire(sbLineDown); }
void TZQ7BarraScrollV::PagSegExec() { fire(sbPageDown); }
void TZQ7BarraScrollV::UltExec() { fire(sbBottom); }
void TZQ7BarraScrollV::PriExec() { fire(sbTop); }

void TZQ7BarraScrollV::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (Button != mbLeft) return;
    // The empty track between the two groups pages like a scroll bar's track.
    const int h3 = 3 * ButtonHeight();
    // With 16-pixel buttons and a height of 200, Y from 49 to 99 pages up and from 100 to 151
    // pages down, once per click without repeat.
    if (Y <= h3 || Y >= Height() - h3) return;
    if (Y < Height() / 2) PagAntExec();
    else PagSegExec();
}

void TZQ7BarraScrollV::Paint() {
    TCanvas& cv = *Canvas();
    cv.Brush.Color = static_cast<TColor>(0xE0E0E0);
    cv.FillRect(ClientRect());
}
