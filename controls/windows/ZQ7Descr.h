// controls/ZQ7Descr.h
#pragma once

#include <string>

#include "platform/ui/windows/Controls.h"

// A flat one-line panel showing the description that goes with a code; a
// text that does not fit is cut with an ellipsis and offered whole as hint.
class TZQ7Descripcio : public TCustomControl {
public:
    explicit TZQ7Descripcio(TComponent* Owner);
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& Text);
    enum TDescrAlignment { daLeft, daRight, daCenter };
    TDescrAlignment Alignment = daCenter;
    bool ColorsGlobals = true;
    bool ConservaHint = false;
    bool AmbPunts = true;
    TColor ColorMarc = 0;
    void SetFrameColor(TColor Colour);
    // The text as drawn (cut with an ellipsis when it does not fit).
    std::string ShownText() const;
    void SetBounds(int left, int top, int width, int height) override;

protected:
    void Paint() override;

private:
    void updateHint();
    std::string caption_;
};
