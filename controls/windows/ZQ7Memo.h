// controls/ZQ7Memo.h
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/windows/Controls.h"

class QPlainTextEdit;
class QWidget;
class TZQ7BotoF2;

class QComboBox;

// Messages to the application's main window, which holds the spell checker:
// switch live spelling (-1) or check the focused control now (-3); forget a
// control; take a control for live spelling (first parameter: the control).
constexpr unsigned kSpellingMessage = 1894, kSpellForgetMessage = 1895, kSpellRegisterMessage = 1896;
// Asks the main window to close its help-hint window.
constexpr unsigned kCloseHelpHintMessage = 2150;

// The typed field's companions: memo, painted check box, radio group, group
// box and combo box, with the field look and keys of the framework's windows.

// ---- Memo ----------------------------------------------------------------------

class TZQ7Memo : public TWinControl {
public:
    explicit TZQ7Memo(TComponent* Owner);
    ~TZQ7Memo() override;
    // A memo with a parent is known to the spell checker.
    void SetParent(TWinControl* Parent) override;
    std::string Text() const;       // lines joined with "\r\n"
    void SetText(const std::string& Text);
    int SelStart() const;
    int SelLength() const;
    void SetSelStart(int Pos);
    void SelectAll();
    bool ReadOnly() const { return readOnly_; }
    bool WantReturns = true;
    bool AutoSelect = true;
    bool MostraCondicions = true;
    TColor FrameColor = 0, FrameHighlightColor = 0;
    bool UseOwnColor = false;
    TColor OwnColor = 0xFFFFFF;
    bool NoCaret = false;
    const std::string& EntryText() const { return entryText_; }
    // Enabled reads the opposite of the disabled look; the window itself stays
    // enabled so that it can still be scrolled.
    void SetEnabled(bool Value) override;
    bool IsEnabled() const { return !disabledLook_; }
    // The empty label laid over a disabled memo (none in the designer).
    QWidget* DisabledOverlay() const { return disabledOverlay_; }
    // Caret at the end of the text or before a line break.
    bool CaretAtLineEnd() const;
    // Background and font colour the memo paints with.
    std::pair<TColor, TColor> PaintColours() const;

    bool WantsKey(uint16_t Key, TShiftState Shift) const override;
    bool CommandKey(uint16_t& Key, TShiftState Shift) override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void DefaultChar(char Key) override;
    QPlainTextEdit* Editor() const;
    // The caret: none with NoCaret; the width of the character under it in
    // overwrite mode; 2 pixels otherwise.
    int CaretWidth() const;
    void RefreshCaret();
    bool HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;

protected:
    void FocusReceived() override;
    void DoEnter() override;
    void DoExit() override;

private:
    void applyColours();
    bool wholeTextSelected() const;
    bool disabledLook_ = false;
    QWidget* disabledOverlay_ = nullptr;   // child of the text area, freed with it
    int enabledFocusPolicy_ = 0;            // the text area's focus policy while enabled
    bool readOnly_ = false;
    std::string entryText_;
    // The window's F2 button, borrowed for spelling while the memo has the focus.
    TZQ7BotoF2* borrowedF2_ = nullptr;
    bool savedF2Enabled_ = false;
    int savedF2Tag_ = 0;
    TNotifyEvent savedF2Click_;
};

// ---- Check box --------------------------------------------------------------------

enum TZQ7CheckBoxState { cbUnchecked, cbChecked, cbGrayed };
enum TZQ7CheckBoxType { cbMark, cbCross, cbBullet, cbDiamond, cbRect };

// The caption as painted: a lone trailing "&" (not "&&") gets a blank after it.
std::string CheckBoxPaintCaption(const std::string& Caption);

class TZQ7CheckBox : public TCustomControl {
public:
    explicit TZQ7CheckBox(TComponent* Owner);
    bool Checked() const { return checked_; }
    virtual void SetChecked(bool Value);
    TZQ7CheckBoxState State() const { return state_; }
    void SetState(TZQ7CheckBoxState Value);
    bool AllowGrayed() const { return allowGrayed_; }
    void SetAllowGrayed(bool Value);
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& Text);
    TZQ7CheckBoxType CheckBoxType() const { return type_; }
    void SetCheckBoxType(TZQ7CheckBoxType Value);
    bool RightJustify = true;   // box at the left, text after it
    bool MostraCondicions = true;
    TNotifyEvent OnCheckedChanged;
    bool Pressed() const { return pressed_; }

    bool WantsKey(uint16_t Key, TShiftState Shift) const override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyUp(uint16_t& Key, TShiftState Shift) override;
    // Its caption's accelerator gives it the focus (without toggling it).
    bool DialogChar(char Key) override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void Click() override {}   // OnClick comes with Space and with the mouse press

private:
    bool checked_ = false, allowGrayed_ = false, pressed_ = false;
    TZQ7CheckBoxState state_ = cbUnchecked;
    TZQ7CheckBoxType type_ = cbMark;
    std::string caption_;
};

// ---- Radio group and group box ---------------------------------------------------

// The item to select when items change state: the first enabled one at or after
// Index, else the last enabled one before it, else -1.
int NearestEnabledItem(const std::vector<bool>& Enabled, int Index);

class TZQ7GroupBox : public TCustomControl {
public:
    explicit TZQ7GroupBox(TComponent* Owner);
    std::string Caption() const { return caption_; }
    void SetCaption(const std::string& Text) { caption_ = Text; Invalidate(); }
    bool AmagaMarc() const { return amagaMarc_; }
    void SetAmagaMarc(bool Value) { amagaMarc_ = Value; Invalidate(); }
    TColor FrameColor() const { return frameColor_; }
    void SetFrameColor(TColor Color) { frameColor_ = Color; Invalidate(); }
    TColor FrameHighlightColor() const { return frameHighlight_; }
    void SetFrameHighlightColor(TColor Color) { frameHighlight_ = Color; Invalidate(); }
    bool MostraCondicions = true;

protected:
    void Paint() override;
    std::string caption_;
    bool amagaMarc_ = false;
    TColor frameColor_ = 0, frameHighlight_ = 0;
};

class TZQ7RadioGroup : public TZQ7GroupBox {
public:
    explicit TZQ7RadioGroup(TComponent* Owner);
    std::vector<std::string> Items;
    int Columns = 1;
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int Index);
    void SetItemEnabled(int Index, bool Enabled);
    bool ItemEnabled(int Index) const;
    bool MostraTitol = true;

    bool WantsKey(uint16_t Key, TShiftState Shift) const override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    TRect itemRect(int i) const;
    int itemIndex_ = -1;
    std::vector<bool> itemEnabled_;
};

// ---- Combo box ----------------------------------------------------------------------

class TZQ7ComboBox : public TWinControl {
public:
    explicit TZQ7ComboBox(TComponent* Owner);
    ~TZQ7ComboBox() override;
    void AddItem(const std::string& Text);
    std::vector<std::string> Items() const;
    int ItemIndex() const;
    void SetItemIndex(int Index);
    std::string Text() const;
    // The values stored for the items, parallel to them; none until the first
    // one is added. The windows that fill the box read and set its value
    // through them.
    void AddStoredValue(const std::string& Value);
    const std::vector<std::string>* StoredValues() const { return storedValues_.get(); }
    // The stored value of the chosen item: empty when none is chosen or the
    // item has none.
    std::string StoredValue() const;
    // Chooses the item whose stored value is Value, blanks on the right
    // ignored; no item when none has it.
    void SetStoredValue(const std::string& Value);
    bool DroppedDown() const { return droppedDown_; }
    bool MostraCondicions = true;
    TNotifyEvent OnDropDown;

    bool WantsKey(uint16_t Key, TShiftState Shift) const override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void DropDown();
    QComboBox* Combo() const;
    void SetEnabled(bool Value) override;
    // Background and text colour: the field's, or the read-only ones when disabled.
    virtual std::pair<TColor, TColor> PaintColours() const;
    bool HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;

protected:
    void DoEnter() override;
    void DoExit() override;

private:
    void applyColours();
    bool droppedDown_ = false;
    std::unique_ptr<std::vector<std::string>> storedValues_;
};
