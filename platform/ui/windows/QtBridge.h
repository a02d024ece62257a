#pragma once
// For control implementers: the Qt widget side of a control. Include only in
// .cpp files; the public headers stay free of Qt.
#include <QEvent>
#include <QWidget>

#include "platform/ui/windows/Controls.h"

// A Qt widget class whose events go to its control first. The control runs the
// class library's pipeline and calls back into the widget's own handling.
class TBridgeLink {
public:
    virtual ~TBridgeLink() = default;
    void Detach() { control_ = nullptr; }
    TControl* Control() const { return control_; }

protected:
    explicit TBridgeLink(TControl* control) : control_(control) {}
    TControl* control_;
};

// The control a widget belongs to (null for other widgets).
TControl* ControlOfWidget(QWidget* widget);

// True for mouse, wheel, key and context-menu events while the widget, or a
// parent of it, is disabled: they must not reach the control's handlers.
bool RefusesInput(const QWidget* widget, const QEvent* event);

template <class Base>
class TQtBridge : public Base, public TBridgeLink {
public:
    template <class... A>
    explicit TQtBridge(TControl* control, A&&... args) : Base(std::forward<A>(args)...), TBridgeLink(control) {}

protected:
    bool event(QEvent* e) override {
        if (control_ && !RefusesInput(this, e))
            return control_->HostEvent(e, [this](QEvent* ev) { return Base::event(ev); });
        return Base::event(e);
    }
    bool focusNextPrevChild(bool) override { return false; }   // Tab is the form's business
};

// Key translation shared by every control.
uint16_t VirtualKeyOf(int qtKey, Qt::KeyboardModifiers mods);
TShiftState ShiftOf(Qt::KeyboardModifiers mods);
