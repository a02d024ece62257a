#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/ui/Graphics.h"

class QWidget;
class QEvent;
class TWinControl;
class TCustomForm;

// Virtual key codes, as the class library numbers keys.
constexpr uint16_t VK_BACK = 8, VK_TAB = 9, VK_RETURN = 13, VK_SHIFT = 16, VK_CONTROL = 17,
                   VK_MENU = 18, VK_ESCAPE = 27, VK_SPACE = 32, VK_PRIOR = 33, VK_NEXT = 34,
                   VK_END = 35, VK_HOME = 36, VK_LEFT = 37, VK_UP = 38, VK_RIGHT = 39,
                   VK_DOWN = 40, VK_INSERT = 45, VK_DELETE = 46, VK_NUMPAD0 = 96,
                   VK_MULTIPLY = 106, VK_ADD = 107, VK_SUBTRACT = 109, VK_DECIMAL = 110,
                   VK_DIVIDE = 111, VK_F1 = 112, VK_F2 = 113, VK_F3 = 114, VK_F4 = 115,
                   VK_F5 = 116, VK_F6 = 117, VK_F7 = 118, VK_F8 = 119, VK_F9 = 120,
                   VK_F10 = 121, VK_F11 = 122, VK_F12 = 123, VK_OEM_PLUS = 187,
                   VK_OEM_COMMA = 188, VK_OEM_MINUS = 189, VK_OEM_PERIOD = 190,
                   VK_OEM_3 = 192;   // also every other key that types a character

enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16,
                             ssMiddle = 32, ssDouble = 64, ssKeypad = 128 };
using TShiftState = unsigned;   // ssKeypad: the key comes from the numeric keypad

// Message numbers the controls send each other.
constexpr unsigned WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_KEYDOWN = 0x0100,
                   WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_SYSKEYUP = 0x0105,
                   WM_PASTE = 0x0302, WM_USER = 0x0400;

struct TMessage {
    unsigned Msg = 0;
    intptr_t WParam = 0;
    intptr_t LParam = 0;
    intptr_t Result = 0;
};

enum TMouseButton { mbLeft, mbRight, mbMiddle };
using TNotifyEvent = std::function<void(TObject* Sender)>;

// Mouse pointers by the class library's numbers; programs register their own
// shapes under other numbers with RegisterCursor.
using TCursor = int;
constexpr TCursor crDefault = 0, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNS = -7, crSizeWE = -9,
                  crHourGlass = -11, crDrag = -12, crNoDrop = -13, crMultiDrag = -16, crNo = -18,
                  crHandPoint = -21, crSizeAll = -22;
// Shape: rows of '#' (black), '.' (white) and blanks (clear); hot spot at x, y.
void RegisterCursor(TCursor Id, const std::vector<std::string>& Shape, int HotX, int HotY);
bool CursorRegistered(TCursor Id);

// The mouse position on the screen.
TPoint MouseCursorPos();

// Dragging: the object that travels with a drag, asked for the pointer shape
// as the mouse moves (screen coordinates).
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
class TDragObject : public TObject {
public:
    ~TDragObject() override = default;
    virtual TCursor GetDragCursor(bool Accepted, int X, int Y) { return Accepted ? crDrag : crNoDrop; }
};
class TDragObjectEx : public TDragObject {};
using TDragOverEvent = std::function<void(TObject* Sender, TObject* Source, int X, int Y, TDragState State,
                                          bool& Accept)>;
using TKeyEvent = std::function<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = std::function<void(TObject* Sender, char& Key)>;
using TMouseEvent = std::function<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y)>;

// A control of a window. It owns its Qt widget; the widget is an image of the
// control's state and forwards its events to it.
class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);

    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    virtual void SetBounds(int left, int top, int width, int height);
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    TRect ClientRect() const { return TRect{0, 0, width_, height_}; }
    int ClientWidth() const { return width_; }
    int ClientHeight() const { return height_; }

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool value);
    bool Enabled() const { return enabled_; }
    virtual void SetEnabled(bool value);
    TColor Color() const { return color_; }
    virtual void SetColor(TColor value);
    const TFont& Font() const { return font_; }
    virtual void SetFont(const TFont& font);
    std::string Hint;
    bool ShowHint = false;
    // The control's own help (a context number or a keyword); 0 and empty: none.
    int HelpContext = 0;
    std::string HelpKeyword;
    // Visible, and every parent up to the form visible too.
    bool Showing() const;

    TNotifyEvent OnClick, OnDblClick;
    TMouseEvent OnMouseDown, OnMouseUp;
    std::function<void(TObject* Sender, TShiftState Shift, int X, int Y)> OnMouseMove;
    TDragOverEvent OnDragOver;
    // The pointer over the control (crDefault: the parent's).
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor Value);
    // Screen and client coordinates.
    TPoint ScreenToClient(const TPoint& P) const;
    TPoint ClientToScreen(const TPoint& P) const;

    // The widget; null only while the control is being destroyed.
    QWidget* Handle() const { return widget_; }
    // Sends a message now, as SendMessage does.
    intptr_t Perform(unsigned msg, intptr_t wparam = 0, intptr_t lparam = 0);
    virtual void WndProc(TMessage& message);
    void Invalidate();
    void Repaint();

    // Called by the widget for every Qt event; base runs the widget's own handling.
    virtual bool HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base);

    // Streams: a control is written under its parent.
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* parent) override;

protected:
    // Takes ownership of the widget (made by the derived class's constructor).
    void SetWidget(QWidget* widget);
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void Click();
public:
    // Alt with a letter or digit is offered to every control of the window
    // (its accelerator); true when the control took it.
    virtual bool DialogChar(char Key) { return false; }
protected:
    virtual void FontChanged() {}
    virtual void VisibleChanged() {}

private:
    friend class TWinControl;
    TWinControl* parent_ = nullptr;
    QWidget* widget_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    TColor color_ = clWindow;
    TFont font_;
    TCursor cursor_ = crDefault;
};

// A control that can hold the focus and other controls. Tab order is kept per
// parent; GetTabOrderList gives every focusable descendant in that order.
class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_[index]; }

    int TabOrder() const;
    void SetTabOrder(int order);
    // Controls that only show something (labels, pictures) are windowed here
    // but take no place in their parent's tab order, as graphic controls.
    virtual bool InTabOrder() const { return true; }
    bool TabStop = true;
    void GetTabOrderList(std::vector<TWinControl*>& list) const;

    // Visible and enabled up to its form (the class library's rule).
    virtual bool CanFocus() const;
    virtual void SetFocus();
    bool Focused() const;
    // Whether the keys of its window come here: focused, or the window's
    // focus control while the window, shown again, is not yet active (its
    // keys arrive before the system makes it active). Key handlers ask this.
    bool HoldsFocus() const;

    TNotifyEvent OnEnter, OnExit;
    TKeyEvent OnKeyDown, OnKeyUp;
    // The controls parented here that root owns, in creation order.
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    TKeyPressEvent OnKeyPress;

    bool HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;

    // The key pipeline, public so that a form's key preview and tests can drive it.
    // 1. CommandKey: before the key reaches the control (true: consumed, no
    //    character); by default a key the control does not want goes to its
    //    form's DialogKey (Tab moves the focus).
    // 3. KeyDown (the form's first with KeyPreview); the character still follows.
    // 4. KeyPress with the character (the form's first with KeyPreview);
    //    a character left non-zero is typed by DefaultChar.
    virtual bool CommandKey(uint16_t& key, TShiftState shift);
    virtual bool WantsKey(uint16_t key, TShiftState shift) const;
    virtual void KeyDown(uint16_t& key, TShiftState shift);
    virtual void KeyPress(char& key);
    virtual void KeyUp(uint16_t& key, TShiftState shift);
    // System key-up (keys released while Alt or F10 act on the menu).
    virtual void SysKeyUp(uint16_t& key, TShiftState shift) {}
    virtual void DefaultChar(char key) {}
    // Runs the pipeline for one key stroke; defaultKey is the widget's own
    // handling of a key that brings no character.
    void ProcessKey(uint16_t key, TShiftState shift, char ch, const std::function<void()>& defaultKey);

protected:
    // Focus notifications: FocusReceived is the window's WM_SETFOCUS, DoEnter and
    // DoExit the class library's enter and exit (once per entry and exit).
    virtual void FocusReceived() {}
    virtual void DoEnter();
    virtual void DoExit();
    virtual void ContextMenuRequested() {}
    virtual void PaintRequested(const std::function<void()>& defaultPaint) { defaultPaint(); }

private:
    friend class TControl;
    friend struct FocusModel;
    std::vector<TControl*> controls_;
    std::vector<TWinControl*> tabList_;
    bool keyHandled(QEvent* event, const std::function<bool(QEvent*)>& base);
    bool winEvent(QEvent* event, const std::function<bool(QEvent*)>& base);
};

// A control that paints itself: Paint draws the whole client area on Canvas.
class TCustomControl : public TWinControl {
public:
    explicit TCustomControl(TComponent* owner);
    TCanvas* Canvas() const { return canvas_; }   // only while painting

protected:
    virtual void Paint() {}
    void PaintRequested(const std::function<void()>& defaultPaint) override;

private:
    TCanvas* canvas_ = nullptr;
};

// Stream descriptions: published properties of the controls (Font is not streamed).
const TClassInfo* ControlClassInfo();
const TClassInfo* WinControlClassInfo();
const TClassInfo* CustomControlClassInfo();

// The form that holds a control (null when it has none).
TCustomForm* GetParentForm(const TControl* control);
// The control that holds the focus in the class library's sense (entered, not exited).
TWinControl* FocusedControl();
// Posts a message to a control; it is delivered later on the main thread
// (dropped when the control is gone by then).
void PostMessage(TControl* target, unsigned msg, intptr_t wparam = 0, intptr_t lparam = 0);
// Whether the control still exists.
bool ControlAlive(const TControl* control);
// Offers an accelerator key to the visible controls under Root, depth first,
// until one takes it.
bool BroadcastDialogChar(TWinControl* Root, char Key);
