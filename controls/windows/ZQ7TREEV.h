// controls/ZQ7TREEV.h
#pragma once

#include <string>
#include <vector>

#include "platform/ui/windows/Controls.h"

// A tree view that draws its marked nodes (data value 1) in a second font.
class TZQ7TreeView2Font : public TCustomControl {
public:
    explicit TZQ7TreeView2Font(TComponent* Owner);
    struct TNode {
        std::string Text;
        int Level = 0;
        intptr_t Data = 0;
    };
    std::vector<TNode> Items;
    int Selected = -1;
    const TFont& SegonFont() const { return segonFont_; }
    void SetSegonFont(const TFont& Font);
    // The font a node is drawn in.
    const TFont& NodeFont(int Index) const;
    int RepaintRequests() const { return repaints_; }
    bool WantsKey(uint16_t Key, TShiftState Shift) const override { return Key == VK_UP || Key == VK_DOWN; }
    void KeyDown(uint16_t& Key, TShiftState Shift) override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    TFont segonFont_;
    int repaints_ = 0;
};
