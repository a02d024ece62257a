// maintenance/ZQ7SCROL.h
#pragma once

#include <functional>
#include <string>

#include "platform/ui/windows/Controls.h"

// The narrow vertical bar of six buttons that stands beside a data grid in
// place of its scroll bar: first record, previous page, previous record, next
// record, next page, last record. The generic bar reports each action as a
// scroll code through OnDesplaca; the grid's own bar moves the grid's table.

class TTimer;
class TZQ7BarraScrollV;

// Scroll codes of the generic bar.
constexpr int sbLineUp = 0, sbLineDown = 1, sbPageUp = 2, sbPageDown = 3, sbTop = 6, sbBottom = 7;

using TZQ7DesplacaEvent = std::function<void(TObject* Sender, int ScrollCode, int& Position)>;

// One button of the bar: fires its action on a left press, again after half a
// second and then ten times a second while held.
class TZQ7BotoBarraScroll : public TCustomControl {
public:
    TZQ7BotoBarraScroll(TZQ7BarraScrollV* Bar, const std::string& Name, void (TZQ7BarraScrollV::*Action)());
    ~TZQ7BotoBarraScroll() override;
    void SetEnabled(bool Value) override;
    bool Down() const { return down_; }
    // The repeat timer, present only while the button is held.
    TTimer* RepeatTimer() const { return timer_; }
    // One tick of the repeat timer (the timer calls it).
    void RepeatTick();
    bool CanFocus() const override { return false; }

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    void stopTimer();
    TZQ7BarraScrollV* bar_;
    void (TZQ7BarraScrollV::*action_)();
    TTimer* timer_ = nullptr;
    bool down_ = false;
};

class TZQ7BarraScrollV : public TCustomControl {
public:
    explicit TZQ7BarraScrollV(TComponent* Owner);
    ~TZQ7BarraScrollV() override;

    TZQ7BotoBarraScroll* bs_Pri = nullptr;
    TZQ7BotoBarraScroll* bs_PagAnt = nullptr;
    TZQ7BotoBarraScroll* bs_RegAnt = nullptr;
    TZQ7BotoBarraScroll* bs_RegSeg = nullptr;
    TZQ7BotoBarraScroll* bs_PagSeg = nullptr;
    TZQ7BotoBarraScroll* bs_Ult = nullptr;

    TZQ7DesplacaEvent OnDesplaca;

    virtual void PagAntExec();
    virtual void RegAntExec();
    virtual void RegSegExec();
    virtual void PagSegExec();
    virtual void UltExec();
    virtual void PriExec();

    // The width of the system's vertical scroll bar and the height of its arrows.
    static int ButtonWidth();
    static int ButtonHeight();
    void SetBounds(int left, int top, int width, int height) override;
    bool CanFocus() const override { return false; }

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    void fire(int code);
    void layOut();
};
