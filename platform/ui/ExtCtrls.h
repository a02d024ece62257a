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
