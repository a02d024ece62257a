// controls/zq7dtpck.h
#pragma once

#include <cstdint>
#include <functional>

#include "controls/windows/ZQ7Edit.h"

class TZQ7DatePicker;
using TOnKeyApretat = std::function<void(uint16_t& Key)>;

// The picker's typing field: a date field whose Enter and Backspace move the
// focus through the picker's window.
class TZQ7MaskEdit : public TZQ7Edit {
public:
    TZQ7MaskEdit(TZQ7DatePicker* Picker);
    std::string ClassName() const override { return "TZQ7MaskEdit"; }
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;

private:
    TZQ7DatePicker* picker_;
    bool swallowChar_ = false;
};

// The drop-down button; Hot while the mouse is inside it.
class TDTSpeedButton : public TWinControl {
public:
    explicit TDTSpeedButton(TComponent* Owner);
    std::string ClassName() const override { return "TDTSpeedButton"; }
    bool Hot() const { return hot_; }
    bool HostEvent(QEvent* Event, const std::function<bool(QEvent*)>& Base) override;

protected:
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void PaintRequested(const std::function<void()>& DefaultPaint) override;

private:
    bool hot_ = false, pressed_ = false;
};

// A compact date control for windows that ask for a date outside a record: a
// typed date field with a button that drops down the calendar pop-up.
class TZQ7DatePicker : public TWinControl {
public:
    explicit TZQ7DatePicker(TComponent* Owner);
    ~TZQ7DatePicker() override;
    std::string ClassName() const override { return "TZQ7DatePicker"; }
    // Streamed with its window: place, dates, switches and tab order; never
    // its size (a loaded picker is 97 by 21 until its owner sizes it).
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }

    TDateTime GetDate() const;
    void SetDate(TDateTime Value);
    TDateTime DataDefecte() const { return dataDefecte_; }
    void SetDataDefecte(TDateTime Value);
    bool DeixaBuida = false;
    bool MostraCondicions = true;
    bool GetTabStop() const;
    void SetTabStop(bool Value);
    bool GetEnabled() const { return Enabled(); }
    void SetEnabled(bool Value) override;
    TOnKeyApretat OnkeyApretat;

    TZQ7MaskEdit* Field() const { return field_; }
    TZQ7Edit* Host() const { return host_; }
    TDTSpeedButton* Button() const { return button_; }
    // Opens the calendar pop-up for the typing field.
    void ButtonClick();
    void SetBounds(int Left, int Top, int Width, int Height) override;
    void SetFocus() override;

protected:
    void FocusReceived() override;

private:
    friend class TZQ7MaskEdit;
    void fieldExit();
    void arrange();
    TZQ7MaskEdit* field_;
    TZQ7Edit* host_;
    TDTSpeedButton* button_;
    TDateTime dataDefecte_ = 0;
};

// Makes the picker known to component streams.
void RegisterDatePickerClasses();

// The next (Forward) or previous control after Control in Container's tab
// order that can take the focus with its tab stop on, a picker counting by its
// typing field's; wraps round; nullptr when none.
TWinControl* FindNextPickerTabStop(TWinControl* Container, TControl* Control, bool Forward);
// The message a picker sends to a listing request window it sits in on Enter.
constexpr unsigned WM_PICKER_ENTER = 1436;
