#pragma once
#include <functional>
#include <memory>

#include "platform/rtl/Classes.h"

class QTimer;

// A window timer: OnTimer runs on the main thread every Interval milliseconds
// while Enabled.
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;
    int Interval() const { return interval_; }
    void SetInterval(int ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    std::function<void(TObject* Sender)> OnTimer;

private:
    void update();
    std::unique_ptr<QTimer> timer_;
    int interval_ = 1000;
    bool enabled_ = true;
};

#include <string>

#include "platform/ui/windows/Controls.h"

// A plain container: a filled area that holds other controls.
class TPanel : public TCustomControl {
public:
    explicit TPanel(TComponent* owner);
    std::string Caption;

protected:
    void Paint() override;
};

// A borderless container for controls placed at run time (the extra-field
// pages); it takes no focus itself and paints nothing.
class TScrollBox : public TCustomControl {
public:
    explicit TScrollBox(TComponent* owner);
    // Vertical scrolling moves the children up by the position; the range is
    // the bottom of the lowest child at position 0.
    int VertPosition() const { return vertPos_; }
    int VertRange() const;
    void SetVertPosition(int value);
    // One line (VertIncrement pixels) down or up, within the range.
    void ScrollLine(bool down);
    int VertIncrement = 8;

private:
    int vertPos_ = 0;
};

// The system's message icons an image can show.
enum TSystemIcon { siNone, siWarning, siError, siInformation, siQuestion };

// A picture on a window; here it shows one of the system's message icons.
class TImage : public TCustomControl {
public:
    explicit TImage(TComponent* owner);
    TSystemIcon Icon() const { return icon_; }
    void SetIcon(TSystemIcon icon);
    bool Center = true;
    bool InTabOrder() const override { return false; }

protected:
    void Paint() override;

private:
    TSystemIcon icon_ = siNone;
};
