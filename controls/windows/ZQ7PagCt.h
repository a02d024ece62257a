// controls/ZQ7PagCt.h
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/windows/Controls.h"

class TZQ7Pagecontrol;

// One page of the page control.
class TZQ7TabSheet : public TCustomControl {
public:
    explicit TZQ7TabSheet(TZQ7Pagecontrol* Control);
    std::string Caption;
    bool TabVisible = true;
};

// A page control that draws its own tabs in the framework's font, greys out
// the tabs of disabled pages and ignores clicks on them.
class TZQ7Pagecontrol : public TCustomControl {
public:
    explicit TZQ7Pagecontrol(TComponent* Owner);
    TZQ7TabSheet* AddPage(const std::string& Caption);
    // Puts Page at Index in the page order (the active page stays active).
    void MovePage(TZQ7TabSheet* Page, int Index);
    int PageCount() const { return static_cast<int>(pages_.size()); }
    TZQ7TabSheet* Pages(int Index) const { return pages_[Index]; }
    int ActivePageIndex() const { return active_; }
    void SetActivePageIndex(int Index);
    // The page of the n-th visible tab (hidden tabs skipped); -1 past the last.
    int PageOfVisibleTab(int Tab) const;
    // The visible tab under a point of the tab row, or -1.
    int TabAt(int X, int Y) const;
    TRect TabRect(int Tab) const;
    int TabHeight = 20;
    TNotifyEvent OnChange;
    // Caption of a tab: the language text numbered by the page's Tag when there is one.
    std::function<std::string(int Tag)> TabText;
    void SetBounds(int left, int top, int width, int height) override;
    bool WantsKey(uint16_t Key, TShiftState Shift) const override { return Key != VK_TAB && Key != VK_RETURN && Key != VK_ESCAPE; }

protected:
    virtual void DrawTab(int Tab, const TRect& Rect, bool Selected);
    void Paint() override;
    // The styled look: themed tabs, then the captions written over them.
    void PaintStyled();
    void DrawStyledCaption(int Tab, const TRect& Rect, bool Active);
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    std::string caption(int page) const;
    void layout();
    std::vector<TZQ7TabSheet*> pages_;
    int active_ = -1;
};

// Whether the program's XP look is on with visual styles (disabled tab captions
// grey instead of silver); the framework core installs it.
extern std::function<bool()> PageControlXPLookActive;
// The colour of a tab's caption in the styled look.
TColor StyledTabCaptionColour(bool PageEnabled, bool XPLook, TColor FontColour);

// The button face darkened by 32 in each of red, green and blue (never below 0).
TColor DarkenedTabColour(TColor Colour);
