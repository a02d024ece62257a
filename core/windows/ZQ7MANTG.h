// core/ZQ7MANTG.h
#pragma once

#include <cstdint>

#include "platform/ui/windows/Forms.h"

// The base of the maintenance and picker windows: fixes the font and
// remembers the menu operation the window was opened for.
class TZQ7MantGF : public TForm {
public:
    explicit TZQ7MantGF(TComponent* Owner);
    ~TZQ7MantGF() override;

    uint32_t OperationNumber = 0;
    // Height of a band above the client area; only windows inside the main
    // window's area on a 1024-pixel layout have one, and this program opens
    // none there.
    int32_t ExtraTopBand = 0;

    // A moving window may not cover the main window's left panel: Left and
    // Right of the moving rectangle are pushed right past PanelRight.
    static void KeepClearOfPanel(int& Left, int& Right, int PanelRight);
};

// Messages to the main window: rebuild its window list, re-check the active window.
constexpr unsigned WM_ZQ7_WINDOWLIST = 2147, WM_ZQ7_ACTIVEWINDOW = 2148;
