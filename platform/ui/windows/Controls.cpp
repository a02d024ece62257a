/*
 * Implements the control classes on top of Qt widgets: each control keeps its own state, mirrors
 * it into its widget, and gets the widget's events back through HostEvent. Key presses go from
 * winEvent through keyHandled to ProcessKey, mouse events go to TControl::HostEvent, and focus-ins
 * go to FocusModel, which works out the exit and enter calls. Handlers may destroy the control
 * they run on, so the code notes a control's serial number before a call and checks it against the
 * live-control table afterwards. That table also lets PostMessage drop messages whose target has
 * gone.
 */
#include "platform/ui/windows/Controls.h"
#include "platform/ui/windows/HelpKey.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <algorithm>
#include <map>
#include <unordered_map>

#include "platform/rtl/CodePage.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/QtBridge.h"
#include "platform/ui/QtText.h"

namespace {

// Never freed: controls the application owns go during static destruction.
std::unordered_map<const TControl*, uint64_t>& LiveControls() {
    static auto* live = new std::unordered_map<const TControl*, uint64_t>;
    return *live;
}
// Each constructed control takes the next number, so a control built at the address of a deleted
// one can still be told apart from it.
uint64_t nextSerial = 1;

// Only looks the pointer up and never follows it, so it may be called with a deleted control. If
// the control with serial 5 is deleted and a new one with serial 9 gets the same address, Alive(c,
// 5) is false although the address is in the table.
bool Alive(const TControl* c, uint64_t serial) {
    auto it = LiveControls().find(c);
    return it != LiveControls().end() && it->second == serial;
}

struct KeyMap { int qt; uint16_t vk; };
// Searched from the top by VirtualKeyOf after the function and keypad keys. Qt reports Shift+Tab
// as Key_Backtab, so both tab keys give VK_TAB and the direction is left to ssShift.
const KeyMap keyMap[] = {
    {Qt::Key_Backspace, VK_BACK}, {Qt::Key_Tab, VK_TAB}, {Qt::Key_Backtab, VK_TAB},
    {Qt::Key_Return, VK_RETURN}, {Qt::Key_Enter, VK_RETURN}, {Qt::Key_Shift, VK_SHIFT},
    {Qt::Key_Control, VK_CONTROL}, {Qt::Key_Alt, VK_MENU}, {Qt::Key_Escape, VK_ESCAPE},
    {Qt::Key_Space, VK_SPACE}, {Qt::Key_PageUp, VK_PRIOR}, {Qt::Key_PageDown, VK_NEXT},
    {Qt::Key_End, VK_END}, {Qt::Key_Home, VK_HOME}, {Qt::Key_Left, VK_LEFT}, {Qt::Key_Up, VK_UP},
    {Qt::Key_Right, VK_RIGHT}, {Qt::Key_Down, VK_DOWN}, {Qt::Key_Insert, VK_INSERT},
    {Qt::Key_Delete, VK_DELETE}, {Qt::Key_Plus, VK_OEM_PLUS}, {Qt::Key_Comma, VK_OEM_COMMA},
    {Qt::Key_Minus, VK_OEM_MINUS}, {Qt::Key_Period, VK_OEM_PERIOD},
};

}  // namespace

// The class library's focus: each form remembers the control last entered.
// A control the program focuses while its window is not active is entered at
// once; the focus the window system gives it when the window becomes active
// is no new entry. When another control of the form is entered, the old one
// and each of its parents that does not hold the newcomer are exited (innermost first), then
// the newcomer's parents below the shared one and the newcomer are entered
// (outermost first): a control whose own child takes the focus is not exited,
// and gets no new entry when the focus comes back from that child. When an
// exit handler takes the focus back, the newcomer sees neither enter nor exit.
struct FocusModel {
    // The control whose DoExit is running. TWinControl::SetFocus compares itself with this to
    // recognise a request made from the control's own exit handler.
    static inline TWinControl* exiting = nullptr;
    static inline bool refocusRequested = false;
    // The control that refused its exit and waits to get the focus back. While it is set, FocusIn
    // ignores every other control; the destructor and the queued call clear it so that focus
    // handling cannot stay blocked.
    static inline TWinControl* refocusTarget = nullptr;

    // A control holds itself too. FocusIn relies on this when the focus moves from a child to its
    // own parent: the parent counts as shared and is not exited.
    static bool Holds(const TControl* outer, const TControl* inner) {
        for (const TControl* c = inner; c; c = c->Parent())
            if (c == outer) return true;
        return false;
    }

    static void FocusIn(TWinControl* c) {
        TCustomForm* form = GetParentForm(c);
        // The focus is on its way back to a control that refused to exit. Its return restores the
        // form's records and calls FocusReceived but not DoEnter, since for the program it never
        // left.
        if (refocusTarget) {
            if (c == refocusTarget) {
                refocusTarget = nullptr;
                if (form) form->activeControl_ = form->enteredControl_ = c;
                c->FocusReceived();
            }
            return;
        }
        if (!form) {
            c->FocusReceived();
            return;
        }
        TWinControl* old = form->enteredControl_;
        c->FocusReceived();
        // The control is already entered: its window became active again, or SetFocus entered it
        // ahead of the real focus event. No exit or enter handler runs a second time.
        if (old == c) {
            form->activeControl_ = c;
            return;
        }
        // The innermost parent common to both controls, or the form when there is none below it.
        // With A in panel P and C in panel Q, moving from A to C exits A and P, then enters Q and
        // C. With B also in P, moving from A to B exits A alone and enters B alone.
        TControl* shared = form;
        if (old && old != form && ControlAlive(old)) {
            for (TWinControl* x = old; x && x != form; x = x->Parent()) {
                if (Holds(x, c)) {
                    shared = x;
                    break;
                }
                exiting = x;
                // Cleared before each exit so that a request made by one control's handler is not
                // taken for the next one's.
                refocusRequested = false;
                // Taken before DoExit because the handler may delete x; each later use of x is
                // guarded by this number.
                uint64_t serial = LiveControls()[x];
                x->DoExit();
                exiting = nullptr;
                if (refocusRequested && Alive(x, serial)) {
                    refocusTarget = x;
                    QPointer<QWidget> w = x->Handle();
                    // Queued so that the focus goes back only after Qt has finished the change it
                    // is delivering now. The QPointer turns null if the widget dies first, and the
                    // serial covers the control itself.
                    QMetaObject::invokeMethod(qApp, [w, x, serial] {
                        if (!Alive(x, serial) || !w) { refocusTarget = nullptr; return; }
                        w->setFocus(Qt::OtherFocusReason);
                        // Already focused, or not focusable: no focus-in comes.
                        if (refocusTarget == x) refocusTarget = nullptr;
                    }, Qt::QueuedConnection);
                    // Leaving here keeps enteredControl_ on the old control, so the newcomer is
                    // never recorded as entered and its DoEnter does not run.
                    return;
                }
                if (!Alive(x, serial)) break;
            }
        } else {
            shared = form;
        }
        // The exit handlers above may have destroyed the newcomer.
        if (!ControlAlive(c)) return;
        // Recorded before the enter handlers run, so a handler that moves the focus on starts a
        // new change with c as the control to exit.
        form->activeControl_ = form->enteredControl_ = c;
        // Entries from the outermost control below the shared one down to c.
        std::vector<TWinControl*> chain;
        for (TWinControl* x = c; x && x != form && x != shared; x = x->Parent()) chain.push_back(x);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            // An enter handler may destroy controls further down the chain, so each one is checked
            // before its turn.
            if (!ControlAlive(*it)) return;
            if (*it != c && Holds(*it, old)) continue;
            (*it)->DoEnter();
        }
    }
};

TControl* ControlOfWidget(QWidget* widget) {
    // The cast goes sideways from the widget to the bridge class it may also derive from. A null
    // widget, or a plain Qt widget without the link, gives null, so callers may pass
    // QApplication::focusWidget() unchecked.
    auto* link = dynamic_cast<TBridgeLink*>(widget);
    return link ? link->Control() : nullptr;
}

// True only for user input to a disabled widget. Painting, focus changes and the other event types
// give false, so a disabled widget can still draw itself.
bool RefusesInput(const QWidget* widget, const QEvent* event) {
    if (widget->isEnabled()) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

uint16_t VirtualKeyOf(int qtKey, Qt::KeyboardModifiers mods) {
    // The function keys run in step in both numberings: F3 gives 112 + 2 = 114.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return static_cast<uint16_t>(VK_F1 + (qtKey - Qt::Key_F1));
    // Must come before the table and the plain digits, because Qt uses the same key codes for both
    // parts of the keyboard. Key_5 from the keypad gives 96 + 5 = 101, from the main row '5' = 53.
    // Keypad Enter has no case here and falls through to the table as VK_RETURN.
    if (mods & Qt::KeypadModifier) {
        if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<uint16_t>(VK_NUMPAD0 + (qtKey - Qt::Key_0));
        switch (qtKey) {
        case Qt::Key_Plus: return VK_ADD;
        case Qt::Key_Minus: return VK_SUBTRACT;
        case Qt::Key_Asterisk: return VK_MULTIPLY;
        case Qt::Key_Slash: return VK_DIVIDE;
        case Qt::Key_Period: case Qt::Key_Comma: return VK_DECIMAL;
        default: break;
        }
    }
    for (const KeyMap& m : keyMap)
        if (m.qt == qtKey) return m.vk;
    // Digits and letters use their upper-case character as the code, whatever the shift state: the
    // a key gives 65 with or without Shift.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return static_cast<uint16_t>('0' + (qtKey - Qt::Key_0));
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return static_cast<uint16_t>('A' + (qtKey - Qt::Key_A));
    return 0;
}

TShiftState ShiftOf(Qt::KeyboardModifiers mods) {
    TShiftState s = 0;
    if (mods & Qt::ShiftModifier) s |= ssShift;
    if (mods & Qt::AltModifier) s |= ssAlt;
    if (mods & Qt::ControlModifier) s |= ssCtrl;
    if (mods & Qt::KeypadModifier) s |= ssKeypad;
    return s;
}

namespace {

// The character a key stroke types (0: none), as the keyboard translation does.
char CharOf(const QKeyEvent* k) {
    int key = k->key();
    // Ctrl with a letter types a control character: Ctrl+A gives 1 and Ctrl+Z gives 26. Any other
    // key with Ctrl types nothing, so Ctrl+Enter brings no character 13.
    if (k->modifiers() & Qt::ControlModifier) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<char>(key - Qt::Key_A + 1);
        return 0;
    }
    switch (key) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Return: case Qt::Key_Enter: return 13;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Tab: case Qt::Key_Backtab: return 9;
    // Delete is a pure key code: with no character, ProcessKey hands it to the widget's own
    // handling at the end.
    case Qt::Key_Delete: return 0;
    default: break;
    }
    QString t = k->text();
    if (t.isEmpty() || t.at(0).unicode() < 32 || t.at(0).unicode() == 127) return 0;
    // Only the first character of the text counts, converted to the program's byte string. If the
    // conversion yields nothing, the stroke types no character.
    std::string a = FromQString(t.left(1));
    return a.empty() ? 0 : a[0];
}

// Qt's buttons() is the state after the event, so a press includes the button just pressed and a
// release no longer includes the one let go. The button that caused the event comes from ButtonOf.
TShiftState MouseShift(const QMouseEvent* m) {
    TShiftState s = ShiftOf(m->modifiers());
    if (m->buttons() & Qt::LeftButton) s |= ssLeft;
    if (m->buttons() & Qt::RightButton) s |= ssRight;
    if (m->type() == QEvent::MouseButtonDblClick) s |= ssDouble;
    return s;
}

TMouseButton ButtonOf(const QMouseEvent* m) {
    if (m->button() == Qt::RightButton) return mbRight;
    if (m->button() == Qt::MiddleButton) return mbMiddle;
    return mbLeft;
}

std::map<TCursor, QCursor>& RegisteredCursors() {
    static std::map<TCursor, QCursor> cursors;
    return cursors;
}

// Finds the Qt pointer for a cursor number; out is untouched when the result is false.
bool QtCursorOf(TCursor id, QCursor& out) {
    // Registered shapes come first, so a program can replace a standard pointer by registering its
    // number.
    auto it = RegisteredCursors().find(id);
    if (it != RegisteredCursors().end()) {
        out = it->second;
        return true;
    }
    Qt::CursorShape shape;
    switch (id) {
    case crArrow: shape = Qt::ArrowCursor; break;
    case crCross: shape = Qt::CrossCursor; break;
    case crIBeam: shape = Qt::IBeamCursor; break;
    case -6: shape = Qt::SizeBDiagCursor; break;
    case crSizeNS: shape = Qt::SizeVerCursor; break;
    case -8: shape = Qt::SizeFDiagCursor; break;
    case crSizeWE: shape = Qt::SizeHorCursor; break;
    case -10: shape = Qt::UpArrowCursor; break;
    case crHourGlass: case -17: shape = Qt::WaitCursor; break;
    case crDrag: case crMultiDrag: shape = Qt::DragMoveCursor; break;
    case crNoDrop: case crNo: shape = Qt::ForbiddenCursor; break;
    case -14: shape = Qt::SplitHCursor; break;
    case -15: shape = Qt::SplitVCursor; break;
    case -19: shape = Qt::BusyCursor; break;
    case -20: shape = Qt::WhatsThisCursor; break;
    case crHandPoint: shape = Qt::PointingHandCursor; break;
    case crSizeAll: shape = Qt::SizeAllCursor; break;
    case -1: shape = Qt::BlankCursor; break;
    // Unknown numbers and crDefault end here, and SetCursor then lets the widget inherit its
    // parent's pointer.
    default: return false;
    }
    out = QCursor(shape);
    return true;
}

}  // namespace

// Builds the pointer image from text rows and stores it under Id, replacing an earlier one.
// Register a shape before calling SetCursor with its number: SetCursor looks the shape up once,
// and a second call with the same number returns early.
void RegisterCursor(TCursor Id, const std::vector<std::string>& Shape, int HotX, int HotY) {
    int w = 0;
    // The longest row sets the width and shorter rows stay clear on the right: rows "#" and "#.#"
    // make an image 3 wide and 2 high.
    for (const auto& row : Shape) w = std::max(w, static_cast<int>(row.size()));
    // An empty shape still makes a 1 by 1 clear image, since a zero-sized QImage would be null.
    QImage img(std::max(w, 1), std::max(static_cast<int>(Shape.size()), 1), QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 0; y < static_cast<int>(Shape.size()); ++y)
        for (int x = 0; x < static_cast<int>(Shape[y].size()); ++x) {
            if (Shape[y][x] == '#') img.setPixel(x, y, qRgba(0, 0, 0, 255));
            else if (Shape[y][x] == '.') img.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
    RegisteredCursors()[Id] = QCursor(QPixmap::fromImage(img), HotX, HotY);
}

// Knows only shapes added by RegisterCursor; the standard numbers give false unless a program
// registered them.
bool CursorRegistered(TCursor Id) { return RegisteredCursors().count(Id) != 0; }

TPoint MouseCursorPos() {
    const QPoint p = QCursor::pos();
    return TPoint{p.x(), p.y()};
}

// ---------------------------------------------------------------------------

const TClassInfo* ControlClassInfo() {
    // Built on the first call and shared afterwards. The Props check keeps the properties from
    // being added twice to a description that already has them.
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TControl>("TControl", ComponentClassInfo());
        if (c.Props.empty()) {
            c.AddIntegerNoDefault("Left").Access(&TControl::Left, &TControl::SetLeft);
            c.AddIntegerNoDefault("Top").Access(&TControl::Top, &TControl::SetTop);
            c.AddIntegerNoDefault("Width").Access(&TControl::Width, &TControl::SetWidth);
            c.AddIntegerNoDefault("Height").Access(&TControl::Height, &TControl::SetHeight);
            // The defaults given here and below equal the initial values of the members in the
            // class; change them together.
            c.AddInteger("Color", static_cast<int>(clWindow), &ColorIdents)
                .Access(&TControl::Color, &TControl::SetColor);
            c.AddBoolean("Enabled", true).Access(&TControl::Enabled, &TControl::SetEnabled);
            c.AddString("Hint").Member(&TControl::Hint);
            c.AddBoolean("ShowHint", false).Member(&TControl::ShowHint);
            c.AddBoolean("Visible", true).Access(&TControl::Visible, &TControl::SetVisible);
        }
        return &c;
    }();
    return info;
}

const TClassInfo* WinControlClassInfo() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TWinControl>("TWinControl", ControlClassInfo());
        if (c.Props.empty()) {
            // -1 is also what TabOrder returns for a control without a parent or outside its
            // parent's tab list.
            c.AddInteger("TabOrder", -1).Access(&TWinControl::TabOrder, &TWinControl::SetTabOrder);
            c.AddBoolean("TabStop", true).Member(&TWinControl::TabStop);
        }
        return &c;
    }();
    return info;
}

const TClassInfo* CustomControlClassInfo() {
    static const TClassInfo* info = &DescribeClass<TCustomControl>("TCustomControl", WinControlClassInfo());
    return info;
}

TControl::TControl(TComponent* owner) : TComponent(owner) {
    ControlClassInfo();
    // From here on ControlAlive finds the control and queued calls can name it by serial.
    LiveControls()[this] = nextSerial++;
}

TComponent* TControl::GetParentComponent() const { return parent_; }

void TControl::SetParentComponent(TComponent* parent) {
    // A parent that is not a TWinControl, null included, leaves the present parent unchanged.
    if (auto* w = dynamic_cast<TWinControl*>(parent)) SetParent(w);
}

TControl::~TControl() {
    // Taken off the table first, so that anything run by the rest of the destruction already sees
    // the control as gone.
    LiveControls().erase(this);
    ForgetActiveControl(this);
    if (FocusModel::exiting == this) FocusModel::exiting = nullptr;
    if (FocusModel::refocusTarget == this) FocusModel::refocusTarget = nullptr;
    if (parent_) {
        auto& v = parent_->controls_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        auto& t = parent_->tabList_;
        // The derived part is already destroyed here, so a dynamic_cast of this to TWinControl
        // would fail. The list entries are converted to the base type and compared by address
        // instead.
        t.erase(std::remove_if(t.begin(), t.end(), [this](TWinControl* w) { return static_cast<TControl*>(w) == this; }),
                t.end());
        parent_ = nullptr;
    }
    if (widget_) {
        // Detached before the delete, because deleting a widget can itself deliver events and the
        // control's derived parts no longer exist.
        if (auto* link = dynamic_cast<TBridgeLink*>(widget_)) link->Detach();
        delete widget_;
        widget_ = nullptr;
    }
}

// Call once, with a non-null widget, from the derived constructor. The bounds and font the control
// holds by then are copied to the widget; a widget set earlier is not deleted.
void TControl::SetWidget(QWidget* widget) {
    widget_ = widget;
    widget_->setGeometry(left_, top_, width_, height_);
    widget_->setFont(ToQFont(font_));
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_) return;
    if (parent_) {
        auto& v = parent_->controls_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
        // Removal does not ask InTabOrder: taking out a control that is not listed changes
        // nothing.
        if (auto* w = dynamic_cast<TWinControl*>(this)) {
            auto& t = parent_->tabList_;
            t.erase(std::remove(t.begin(), t.end(), w), t.end());
        }
    }
    parent_ = parent;
    if (parent_) {
        parent_->controls_.push_back(this);
        // A newcomer goes to the end of the parent's tab order. SetTabOrder can move it
        // afterwards.
        if (auto* w = dynamic_cast<TWinControl*>(this); w && w->InTabOrder()) parent_->tabList_.push_back(w);
    }
    if (widget_) {
        // Qt hides a widget when its parent changes, so the visibility has to be set again below.
        // Without a parent it stays hidden, as showing it would open a window of its own.
        widget_->setParent(parent_ ? parent_->widget_ : nullptr);
        widget_->setGeometry(left_, top_, width_, height_);
        if (parent_) widget_->setVisible(visible_);
    }
}

void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    if (widget_) widget_->setGeometry(left, top, width, height);
}

void TControl::SetVisible(bool value) {
    if (visible_ == value) return;
    visible_ = value;
    // Without a parent only the flag changes; SetParent applies it to the widget once there is
    // one.
    if (widget_ && parent_) widget_->setVisible(value);
    VisibleChanged();
}

bool TControl::Showing() const {
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->visible_) return false;
    // The flags alone are not enough: Qt also knows whether the window itself has been shown.
    return widget_ && widget_->isVisible();
}

void TControl::SetEnabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    if (widget_) widget_->setEnabled(value);
    Invalidate();
}

void TControl::SetColor(TColor value) {
    color_ = value;
    Invalidate();
}

void TControl::SetFont(const TFont& font) {
    font_ = font;
    if (widget_) widget_->setFont(ToQFont(font_));
    FontChanged();
}

// Runs WndProc before returning. Result starts at 0, so a message no override answers returns 0.
intptr_t TControl::Perform(unsigned msg, intptr_t wparam, intptr_t lparam) {
    TMessage m{msg, wparam, lparam, 0};
    WndProc(m);
    return m.Result;
}

void TControl::WndProc(TMessage&) {}

void TControl::Invalidate() {
    if (widget_) widget_->update();
}

void TControl::Repaint() {
    if (widget_) widget_->repaint();
}

void TControl::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int x, int y) {
    if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::Click() {
    if (OnClick) OnClick(this);
}

void TControl::SetCursor(TCursor Value) {
    // The number is kept even when no shape is found for it; the widget then shows its parent's
    // pointer.
    if (cursor_ == Value) return;
    cursor_ = Value;
    if (!widget_) return;
    QCursor c;
    if (Value != crDefault && QtCursorOf(Value, c)) widget_->setCursor(c);
    else widget_->unsetCursor();
}

TPoint TControl::ScreenToClient(const TPoint& P) const {
    // Without a widget there is no position to convert by, so the point comes back unchanged.
    if (!widget_) return P;
    const QPoint q = widget_->mapFromGlobal(QPoint(P.X, P.Y));
    return TPoint{q.x(), q.y()};
}

TPoint TControl::ClientToScreen(const TPoint& P) const {
    if (!widget_) return P;
    const QPoint q = widget_->mapToGlobal(QPoint(P.X, P.Y));
    return TPoint{q.x(), q.y()};
}

bool TControl::HostEvent(QEvent* e, const std::function<bool(QEvent*)>& base) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* m = static_cast<QMouseEvent*>(e);
        // Qt's own handling runs first and may lead to code that deletes this control, so the
        // serial is taken before it and checked before the handlers are called. The release and
        // move cases follow the same pattern.
        uint64_t serial = LiveControls()[this];
        bool r = base(e);
        if (Alive(this, serial)) MouseDown(ButtonOf(m), MouseShift(m), m->position().x(), m->position().y());
        return r;
    }
    case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        uint64_t serial = LiveControls()[this];
        bool r = base(e);
        if (Alive(this, serial)) {
            MouseUp(ButtonOf(m), MouseShift(m), m->position().x(), m->position().y());
            // A click needs the left button let go inside the control: Qt keeps sending mouse
            // events to the pressed widget after the pointer has left it. With a width of 80, x =
            // 79 clicks and x = 80 does not. The control is checked again because the MouseUp
            // handler may have deleted it.
            if (Alive(this, serial) && m->button() == Qt::LeftButton &&
                m->position().x() >= 0 && m->position().y() >= 0 &&
                m->position().x() < width_ && m->position().y() < height_)
                Click();
        }
        return r;
    }
    case QEvent::MouseMove: {
        auto* m = static_cast<QMouseEvent*>(e);
        uint64_t serial = LiveControls()[this];
        bool r = base(e);
        if (Alive(this, serial)) MouseMove(MouseShift(m), m->position().x(), m->position().y());
        return r;
    }
    case QEvent::ToolTip: {
        // The hint shows only while ShowHint is on.
        auto* h = static_cast<QHelpEvent*>(e);
        if (ShowHint && !Hint.empty()) QToolTip::showText(h->globalPos(), ToQString(Hint), widget_);
        else QToolTip::hideText();
        // Reported as handled in both cases, so Qt does not pass the request on to the parent
        // widget.
        return true;
    }
    default:
        return base(e);
    }
}

// ---------------------------------------------------------------------------

TWinControl::TWinControl(TComponent* owner) : TControl(owner) { WinControlClassInfo(); }

void TWinControl::GetChildren(const TGetChildProc& proc, TComponent* root) {
    // Walks a copy, so proc may add or remove children. Children parented here but owned by
    // another component are left out.
    for (TControl* c : std::vector<TControl*>(controls_))
        if (c->Owner() == root) proc(c);
}

TWinControl::~TWinControl() {
    if (widget_)
        if (auto* link = dynamic_cast<TBridgeLink*>(widget_)) link->Detach();
    // Owned components first, while this control still stands as their parent.
    DestroyComponents();
    // Controls parented here but owned elsewhere keep their widgets.
    for (TControl* c : std::vector<TControl*>(controls_)) {
        // Cleared so that the child's own destructor does not reach into the lists of a parent
        // that is gone.
        c->parent_ = nullptr;
        if (c->widget_) {
            c->widget_->hide();
            // Qt deletes child widgets with their parent, so the widget is taken out first;
            // otherwise the surviving control would keep a dangling pointer and delete it again.
            c->widget_->setParent(nullptr);
        }
    }
    controls_.clear();
    tabList_.clear();
}

int TWinControl::TabOrder() const {
    if (!parent_) return -1;
    auto& t = parent_->tabList_;
    auto it = std::find(t.begin(), t.end(), this);
    return it == t.end() ? -1 : static_cast<int>(it - t.begin());
}

void TWinControl::SetTabOrder(int order) {
    if (!parent_ || !InTabOrder()) return;
    auto& t = parent_->tabList_;
    // Taken out before the clamp, so order is the final position. With A, B, C, moving A to 2
    // leaves B, C and inserts at the end: B, C, A. An order of 9 also becomes 2, and -1 becomes 0.
    t.erase(std::remove(t.begin(), t.end(), this), t.end());
    order = std::clamp(order, 0, static_cast<int>(t.size()));
    t.insert(t.begin() + order, this);
}

// Appends each control followed by its own descendants and does not clear the list first. Hidden
// and disabled controls and those without TabStop are included, so callers must filter.
void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
    for (TWinControl* c : tabList_) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

bool TWinControl::CanFocus() const {
    TCustomForm* form = GetParentForm(this);
    // The form is tested apart because the loop below stops before it. A control outside any form
    // cannot take the focus.
    if (!form || !form->Visible() || !form->Enabled()) return false;
    for (const TControl* c = this; c && c != form; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return widget_ != nullptr;
}

void TWinControl::SetFocus() {
    if (FocusModel::exiting == this) {
        // Asked from its own exit: the exit is refused.
        FocusModel::refocusRequested = true;
        // FocusIn sees the flag once DoExit returns and then brings the focus back.
        return;
    }
    TCustomForm* form = GetParentForm(this);
    // A form focusing itself skips this path, since GetParentForm returns the form for its own
    // pointer.
    const bool inactive = form && form != this && !form->Handle()->isActiveWindow();
    if (inactive) form->SetActiveControl(this);
    if (!widget_) return;
    widget_->setFocus(Qt::OtherFocusReason);
    // The window system makes the window active later; the control is
    // entered now, as it is when its window is active, and the focus that
    // then arrives finds it entered.
    if (inactive && widget_->isVisible()) FocusModel::FocusIn(this);
}

bool TWinControl::Focused() const { return widget_ && widget_->hasFocus(); }

bool TWinControl::HoldsFocus() const {
    if (Focused()) return true;
    if (!widget_) return false;
    // Qt remembers a focus widget per window even while the window is inactive. It may be a
    // different widget that is linked to this control.
    if (QWidget* own = widget_->window()->focusWidget(); own && (own == widget_ || ControlOfWidget(own) == this))
        return true;
    const TCustomForm* form = GetParentForm(this);
    return form && form != this && form->ActiveControl() == this;
}

void TWinControl::DoEnter() {
    if (OnEnter) OnEnter(this);
}

void TWinControl::DoExit() {
    if (OnExit) OnExit(this);
}

bool TWinControl::WantsKey(uint16_t key, TShiftState) const {
    // By default Tab, Return and Escape belong to the form's dialog handling; a control that needs
    // them, such as a multi-line editor, overrides this.
    return key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE;
}

bool TWinControl::CommandKey(uint16_t& key, TShiftState shift) {
    // False lets the stroke continue down the pipeline; only keys the control turns down are
    // offered to the form.
    if (WantsKey(key, shift)) return false;
    TCustomForm* form = GetParentForm(this);
    return form && form != this && form->DialogKey(key, shift);
}

void TWinControl::KeyDown(uint16_t& key, TShiftState shift) {
    if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
    if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::KeyUp(uint16_t& key, TShiftState shift) {
    if (OnKeyUp) OnKeyUp(this, key, shift);
}

// Takes one stroke through the form and the control. Typing a small a arrives as key 65 and ch 97:
// CommandKey lets it pass, KeyDown gets 65, KeyPress gets 97, and DefaultChar types it. Handlers
// stop a step by setting the key or character to 0, and each may delete the control, hence the
// repeated Alive checks.
void TWinControl::ProcessKey(uint16_t key, TShiftState shift, char ch, const std::function<void()>& defaultKey) {
    uint64_t serial = LiveControls()[this];
    TCustomForm* form = GetParentForm(this);
    // A form that has the focus itself must not preview its own keys, or its handlers would run
    // twice.
    bool preview = form && form != this && form->KeyPreview;
    if (key) {
        // A key consumed or zeroed here ends the whole stroke, character included. This differs
        // from KeyDown, which can drop only the key code.
        if (CommandKey(key, shift) || key == 0) return;
        if (!Alive(this, serial)) return;
        if (preview) form->KeyDown(key, shift);
        // The form's preview may have set the key to 0, in which case the control does not see it.
        if (key && Alive(this, serial)) KeyDown(key, shift);
        // Alt with a letter or digit: the window's accelerators.
        const bool alnum = (key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9');
        // Ctrl is excluded because AltGr may be reported as Ctrl+Alt, and those strokes type
        // characters. When a control takes the accelerator, no character follows.
        if (key && alnum && (shift & ssAlt) && !(shift & ssCtrl) && Alive(this, serial) && form &&
            BroadcastDialogChar(form, static_cast<char>(key)))
            return;
        // Comes after KeyDown, so a handler that sets the key to 0 keeps the help from opening.
        if (key == VK_F1 && !(shift & (ssCtrl | ssAlt)) && HelpKeyHook && Alive(this, serial)) {
            HelpKeyHook(this);
            return;
        }
    }
    if (!Alive(this, serial)) return;
    if (ch) {
        // The character follows even when KeyDown dropped the key code.
        if (preview) form->KeyPress(ch);
        if (ch && Alive(this, serial)) KeyPress(ch);
        if (ch && Alive(this, serial)) DefaultChar(ch);
        return;
    }
    // Only strokes without a character, such as the arrows and Delete, reach the widget's own
    // handling; characters are left to DefaultChar.
    if (key && defaultKey) defaultKey();
}

std::function<void(TWinControl* Control)> HelpKeyHook;
std::function<void(int Context)> DialogHelpHook;

bool BroadcastDialogChar(TWinControl* Root, char Key) {
    if (!Root) return false;
    // The count is read anew on each pass because DialogChar may change the children. Root itself
    // is not offered the key.
    for (int i = 0; i < Root->ControlCount(); ++i) {
        TControl* c = Root->Controls(i);
        // Skipping a hidden control skips everything inside it as well.
        if (!c->Visible()) continue;
        if (c->DialogChar(Key)) return true;
        if (auto* w = dynamic_cast<TWinControl*>(c); w && BroadcastDialogChar(w, Key)) return true;
    }
    return false;
}

bool TWinControl::keyHandled(QEvent* event, const std::function<bool(QEvent*)>& base) {
    auto* k = static_cast<QKeyEvent*>(event);
    uint16_t key = VirtualKeyOf(k->key(), k->modifiers());
    TShiftState shift = ShiftOf(k->modifiers());
    char ch = CharOf(k);
    // A character without a key code of its own, such as a semicolon, gets this common code so
    // that CommandKey and KeyDown still run for it.
    if (key == 0 && ch != 0) key = VK_OEM_3;
    if (key == 0 && ch == 0) return base(event);
    // The lambda refers to local variables, so ProcessKey must call it before returning and not
    // store it.
    ProcessKey(key, shift, ch, [&] { base(event); });
    // Reported as handled even when no handler used the key; otherwise Qt would offer the same
    // stroke to the parent widget.
    return true;
}

bool TWinControl::HostEvent(QEvent* e, const std::function<bool(QEvent*)>& base) {
    // An exception must not cross Qt's event delivery: the application reports it.
    try {
        return winEvent(e, base);
    } catch (const std::exception& error) {
        Application->HandleException(this, error);
        return true;
    }
}

bool TWinControl::winEvent(QEvent* e, const std::function<bool(QEvent*)>& base) {
    switch (e->type()) {
    case QEvent::KeyPress:
        return keyHandled(e, base);
    case QEvent::KeyRelease: {
        auto* k = static_cast<QKeyEvent*>(e);
        uint16_t key = VirtualKeyOf(k->key(), k->modifiers());
        TShiftState shift = ShiftOf(k->modifiers());
        if (key == 0) return base(e);
        uint64_t serial = LiveControls()[this];
        TCustomForm* form = GetParentForm(this);
        // Releases of F10, or of any key while Alt is down, go to SysKeyUp alone; neither the
        // form's preview nor KeyUp sees them.
        if (key == VK_F10 || (shift & ssAlt)) {
            SysKeyUp(key, shift);
        } else {
            if (form && form != this && form->KeyPreview) form->KeyUp(key, shift);
            if (key && Alive(this, serial)) KeyUp(key, shift);
        }
        // A handler that sets the key to 0 also keeps the release from the widget's own handling.
        if (key && Alive(this, serial)) base(e);
        return true;
    }
    case QEvent::FocusIn: {
        bool r = base(e);
        auto reason = static_cast<QFocusEvent*>(e)->reason();
        // Focus that returns when a popup menu closes is no new entry, so the enter and exit
        // handlers stay quiet.
        if (reason != Qt::PopupFocusReason) FocusModel::FocusIn(this);
        return r;
    }
    case QEvent::Paint:
        PaintRequested([&] { base(e); });
        return true;
    case QEvent::ContextMenu:
        ContextMenuRequested();
        return true;
    default:
        return TControl::HostEvent(e, base);
    }
}

// ---------------------------------------------------------------------------

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner) {
    CustomControlClassInfo();
    auto* w = new TQtBridge<QWidget>(this);
    // The control takes the focus both by Tab and by a mouse click.
    w->setFocusPolicy(Qt::StrongFocus);
    SetWidget(w);
}

// Replaces the widget's own painting entirely: the passed default is not called and Paint draws
// everything.
void TCustomControl::PaintRequested(const std::function<void()>&) {
    TCanvas canvas(Handle());
    canvas.Font = Font();
    canvas.Brush.Color = Color();
    // The canvas lives on this stack frame, so Canvas() is valid only inside Paint and must not be
    // kept.
    canvas_ = &canvas;
    Paint();
    canvas_ = nullptr;
}

// ---------------------------------------------------------------------------

TCustomForm* GetParentForm(const TControl* control) {
    const TControl* c = control;
    while (c && c->Parent()) c = c->Parent();
    // Only the topmost parent counts, and it must be a form; a null control gives null. A form
    // without a parent gets itself back, which is why callers test form != this before passing
    // keys on.
    return dynamic_cast<TCustomForm*>(const_cast<TControl*>(c));
}

TWinControl* FocusedControl() {
    TControl* c = ControlOfWidget(QApplication::focusWidget());
    TCustomForm* form = GetParentForm(c);
    // The form's own record wins over Qt's focus widget. Without a form or a record, the control
    // linked to the focused widget is returned, or null.
    if (form && form->ActiveControl()) return form->ActiveControl();
    return dynamic_cast<TWinControl*>(c);
}

bool ControlAlive(const TControl* control) {
    // Compares the address only, so a new control at the same address also counts. Code that waits
    // before using a pointer should compare serials with Alive.
    return LiveControls().count(control) != 0;
}

void PostMessage(TControl* target, unsigned msg, intptr_t wparam, intptr_t lparam) {
    auto it = LiveControls().find(target);
    if (it == LiveControls().end()) return;
    // The serial is fixed when the message is posted, so a later control at the same address does
    // not receive it. A target already gone at this point is ignored.
    uint64_t serial = it->second;
    QMetaObject::invokeMethod(qApp, [=] {
        if (Alive(target, serial)) target->Perform(msg, wparam, lparam);
    }, Qt::QueuedConnection);
}
