/*
 * Wraps a QTimer whose timeouts call OnTimer; a change of interval or enabled state goes through
 * update, which starts or stops it.
 */
#include "platform/ui/ExtCtrls.h"

#include <QTimer>

#include "platform/ui/Forms.h"

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
    Application->Initialize();
    timer_ = std::make_unique<QTimer>();
    QObject::connect(timer_.get(), &QTimer::timeout, [this] {
        if (OnTimer) OnTimer(this);
    });
    update();
}

TTimer::~TTimer() = default;

void TTimer::SetInterval(int ms) {
    interval_ = ms;
    update();
}

void TTimer::SetEnabled(bool value) {
    enabled_ = value;
    update();
}

// Starting a QTimer that already runs restarts its wait, so setting even an unchanged interval
// begins the period anew.
void TTimer::update() {
    // A timer without handler or interval never runs, as the class library's.
    if (enabled_ && interval_ > 0) timer_->start(interval_);
    else timer_->stop();
}
