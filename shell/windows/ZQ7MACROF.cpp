/*
 * Connects the macro recorder and player to Qt and gives the function keys their actions. An
 * application-wide event filter takes the input the window system sends and passes it to the
 * recorder while MacroRecording is set; otherwise, once installed, it passes keys to
 * FrameworkKeyboardHook. Playback runs the other way: a timer ticks the player, whose inputs
 * return through MacroServices and are posted as Qt events, which are not spontaneous and so are
 * not recorded or acted on again. InstallMacroWindows fills those callbacks, and
 * EnableKeyboardHook lets the keys act. The window at the end shows the user's Shift+F2 to
 * Shift+F8 texts.
 */
#include "shell/windows/ZQ7MACROF.h"

#include <QApplication>
#include <QGuiApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPointer>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <memory>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "core/windows/ZQ7OENPRF.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/Controls.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/StdCtrls.h"
#include "platform/ui/QtText.h"
#include "platform/ui/windows/QtBridge.h"
#include "shell/ZQ7IODEV.h"
#include "shell/ZQ7Macros.h"
#include "shell/ZQ7USUAR.h"
#include "xbase/ZQ7TAULA.h"

std::function<void()> PrintScreenDialogHook;

namespace {

// InstallKeyboardHook does nothing until EnableKeyboardHook sets this. RemoveKeyboardHook leaves
// it set, so the hook can be put back without enabling it again.
bool hookEnabled = false;
// Set while the matching dialog is open. A modal dialog runs its own event loop, so the same key
// pressed inside it would otherwise open another.
bool printScreenGuard = false, programmableKeysGuard = false;
// Ctrl+1 asked the scale; releasing Ctrl types its reading.
bool scaleReadingPending = false;
// Keeps AltGr+1 from being taken for Ctrl+1 when the scale is asked.
bool rightAltDown = false;
// Taken from the last keypad key typed: one that carries text sets it and one without clears it.
// It is false until a keypad key arrives.
bool numLockOn = false;
// The modifier keys as the key events say them, the event at hand included:
// a quick Ctrl+Alt+F5 is over on the keyboard before its events are read, so
// the keyboard's state afterwards would say no key is held.
bool leftShiftHeld = false, rightShiftHeld = false, ctrlHeld = false, altHeld = false;
// The modifiers each function key went down with: the keys act on their
// release, which quick hands (and xdotool) give after the modifiers' own.
Qt::KeyboardModifiers functionKeyMods[VK_F12 - VK_F1 + 1];

// Works in two steps: the event's modifiers first correct flags that went stale, then the key
// itself sets or clears its own. A Shift reported with neither side known counts as the left one.
// Pressing the right Shift arrives without the Shift modifier, so both sides are cleared and scan
// code 62 then sets the right one.
void FollowModifiers(const QKeyEvent* K, bool Released) {
    const Qt::KeyboardModifiers mods = K->modifiers();
    // The event's own state is the state before the key; the key itself then changes it.
    if (!(mods & Qt::ShiftModifier)) leftShiftHeld = rightShiftHeld = false;
    else if (!leftShiftHeld && !rightShiftHeld) leftShiftHeld = true;
    ctrlHeld = (mods & Qt::ControlModifier) != 0;
    altHeld = (mods & Qt::AltModifier) != 0;
    switch (K->key()) {
        case Qt::Key_Shift:
            (K->nativeScanCode() == 62 ? rightShiftHeld : leftShiftHeld) = !Released;
            break;
        case Qt::Key_Control: ctrlHeld = !Released; break;
        case Qt::Key_Alt: altHeld = !Released; break;
        default: break;
    }
}

// Keys Qt names by keysym only under their plain level; with Ctrl+Alt the X
// keymap gives F1..F12 other symbols (virtual-terminal switches), so they are
// taken from the key's own code.
uint16_t FunctionKeyOfNativeCode(quint32 Code) {
    // Codes 67 to 76 run in step with F1 to F10: 71 gives VK_F1 + 4, which is F5. F11 and F12 lie
    // apart from them.
    if (Code >= 67 && Code <= 76) return static_cast<uint16_t>(VK_F1 + (Code - 67));
    if (Code == 95) return VK_F11;
    if (Code == 96) return VK_F12;
    return 0;
}

// Gives the Windows virtual key for a Qt key event, or 0 when there is none, which the filter
// skips. The special keys and the function keys by native code come first, before the general
// table can give them another value.
uint16_t VirtualKeyOfEvent(const QKeyEvent* K) {
    const int key = K->key();
    if (key == Qt::Key_Shift) return K->nativeScanCode() == 62 ? 0xA1 : 0xA0;
    if (key == Qt::Key_Pause) return 0x13;
    if (key == Qt::Key_Print) return 0x2C;
    if (key == Qt::Key_AltGr) return 0x12;
    if (const uint16_t f = FunctionKeyOfNativeCode(K->nativeScanCode())) return f;
    uint16_t vk = VirtualKeyOf(key, K->modifiers());
    const QString text = K->text();
    // Control characters do not count as text: Ctrl+A carries U+0001, so that key keeps the value
    // from the table.
    const bool printable = !text.isEmpty() && text.at(0).unicode() >= 32 && text.at(0).unicode() != 127;
    if (!(K->modifiers() & Qt::KeypadModifier) && printable && (vk == 0 || vk >= 0xB0 || vk == ' ')) {
        const std::string a = FromQString(text.left(1));
        if (!a.empty()) {
            // The low byte of VkKeyScan is the key and the high byte its shift state; a negative
            // result means no key types the character, and the earlier value stays.
            const int scan = VkKeyScan(a[0]);
            if (scan >= 0) vk = static_cast<uint16_t>(scan & 0xFF);
        }
    }
    return vk;
}

// Follows the Windows extended-key flag, which tells the separate navigation keys from their
// keypad twins: keypad divide and Enter are extended, and so are PageUp to Down, Insert and Delete
// off the keypad.
bool IsExtended(const QKeyEvent* K, uint16_t Vk) {
    if (K->modifiers() & Qt::KeypadModifier) return Vk == VK_DIVIDE || K->key() == Qt::Key_Enter;
    return (Vk >= VK_PRIOR && Vk <= VK_DOWN) || Vk == VK_INSERT || Vk == VK_DELETE;
}

// ---- The player's keyboard ---------------------------------------------------

struct TPlayedKeyboard {
    // Modifiers as the player's own inputs set them, kept apart from the flags of the real
    // keyboard. They are reset for a new playback, so a key one macro left down does not carry
    // into the next.
    bool Shift = false, Ctrl = false, Alt = false;
    // The accent waiting for its letter, or 0 for none.
    char DeadMark = 0;
} played;

Qt::Key QtKeyOf(uint16_t Vk, char Ch) {
    if (Vk >= VK_F1 && Vk <= VK_F12) return static_cast<Qt::Key>(Qt::Key_F1 + (Vk - VK_F1));
    switch (Vk) {
        case VK_BACK: return Qt::Key_Backspace;
        case VK_TAB: return Qt::Key_Tab;
        case VK_RETURN: return Qt::Key_Return;
        case VK_ESCAPE: return Qt::Key_Escape;
        case VK_PRIOR: return Qt::Key_PageUp;
        case VK_NEXT: return Qt::Key_PageDown;
        case VK_END: return Qt::Key_End;
        case VK_HOME: return Qt::Key_Home;
        case VK_LEFT: return Qt::Key_Left;
        case VK_UP: return Qt::Key_Up;
        case VK_RIGHT: return Qt::Key_Right;
        case VK_DOWN: return Qt::Key_Down;
        case VK_INSERT: return Qt::Key_Insert;
        case VK_DELETE: return Qt::Key_Delete;
        case 0x10: case 0xA0: case 0xA1: return Qt::Key_Shift;
        case 0x11: case 0xA2: case 0xA3: return Qt::Key_Control;
        case 0x12: case 0xA4: case 0xA5: return Qt::Key_Alt;
        case 0x13: return Qt::Key_Pause;
        case 0x2C: return Qt::Key_Print;
        default: break;
    }
    if (Ch) {
        // Qt numbers letter keys by their capitals, so 'a' has to become 'A' (0x41) to give Key_A.
        const QString s = ToQString(std::string(1, Ch)).toUpper();
        if (!s.isEmpty()) return static_cast<Qt::Key>(s.at(0).unicode());
    }
    return Qt::Key_unknown;
}

// Posts to the focused widget, or to the active window if none has the focus; with neither the key
// is dropped. Posted events are delivered later in their order, and Qt deletes them.
void PostKey(bool Press, Qt::Key Key, Qt::KeyboardModifiers Mods, const QString& Text) {
    QWidget* target = QApplication::focusWidget();
    if (!target) target = QApplication::activeWindow();
    if (!target) return;
    QCoreApplication::postEvent(target, new QKeyEvent(Press ? QEvent::KeyPress : QEvent::KeyRelease, Key, Mods, Text));
}

// One key input of the player, as SendInput would give it to the program.
void SendPlayedKey(uint16_t VkWord, uint16_t, uint32_t Flags) {
    const uint16_t vk = VkWord & 0xFF;
    const bool up = (Flags & 2) != 0;
    // The modifier state changes before mods is built, so a Shift press already carries the Shift
    // modifier and its release no longer does.
    if (vk == 0x10 || vk == 0xA0 || vk == 0xA1) played.Shift = !up;
    if (vk == 0x11 || vk == 0xA2 || vk == 0xA3) played.Ctrl = !up;
    if (vk == 0x12 || vk == 0xA4 || vk == 0xA5) played.Alt = !up;
    Qt::KeyboardModifiers mods;
    if (played.Shift) mods |= Qt::ShiftModifier;
    if (played.Ctrl) mods |= Qt::ControlModifier;
    if (played.Alt) mods |= Qt::AltModifier;
    const bool altGr = played.Ctrl && played.Alt;
    char ch = 0;
    bool dead = false;
    bool keypad = false;
    if (vk >= 0x60 && vk <= 0x69) {
        // Keypad digits follow each other: 0x65 gives '0' + 5, which is '5'.
        ch = static_cast<char>('0' + (vk - 0x60));
        keypad = true;
    } else if (vk == 0x6E || vk == 0x6F || vk == 0x6A || vk == 0x6B || vk == 0x6D) {
        ch = vk == 0x6E ? '.' : vk == 0x6F ? '/' : vk == 0x6A ? '*' : vk == 0x6B ? '+' : '-';
        keypad = true;
    } else if (!played.Ctrl || altGr) {
        // Skipped when Ctrl is down without Alt, since such a key is a command and must not type a
        // character. Ctrl with Alt is read as AltGr.
        ch = LayoutCharacter(vk, played.Shift, altGr, &dead);
    }
    if (keypad) mods |= Qt::KeypadModifier;
    QString text;
    if (ch && !up) {
        if (dead) {
            // A dead key sends nothing yet; its mark waits for the next character pressed.
            played.DeadMark = ch;
            return;
        }
        std::string typed(1, ch);
        if (played.DeadMark) {
            // An acute accent followed by e becomes one accented letter. If the two do not
            // combine, the mark and the character are both typed, as two letters.
            const char composed = ComposeDeadKey(played.DeadMark, ch);
            typed = composed ? std::string(1, composed) : std::string(1, played.DeadMark) + ch;
            played.DeadMark = 0;
        }
        text = ToQString(typed);
        // A character typed with AltGr reaches the control as a plain character.
        if (altGr) mods &= ~(Qt::ControlModifier | Qt::AltModifier);
        // Posts every character but the last as a press of its own; the last goes out below with
        // the key that was really played.
        for (int i = 0; i + 1 < text.size(); ++i) PostKey(true, static_cast<Qt::Key>(text.at(i).unicode()), mods, text.mid(i, 1));
        PostKey(true, QtKeyOf(vk, typed.back()), mods, text.right(1));
        return;
    }
    // The press of a dead key posted nothing, so its release posts nothing either.
    if (ch && up && dead) return;
    // The release drops Ctrl and Alt just as its press did, so the control sees a matching pair.
    if (altGr && ch) mods &= ~(Qt::ControlModifier | Qt::AltModifier);
    PostKey(!up, QtKeyOf(vk, ch), mods, QString());
}

QTimer* playerTimer() {
    // The timer belongs to the application object; QPointer turns null if it is destroyed, and the
    // next call makes a new one.
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(qApp);
        timer->setInterval(1);
        // Keys go to the focused control; while none has the focus (a window
        // closing, the next one not yet activated) the player waits.
        QObject::connect(timer, &QTimer::timeout, [] {
            if (QApplication::activeWindow() && QApplication::focusWidget()) MacroTimerTick();
        });
    }
    return timer;
}

QSystemTrayIcon* trayIcon = nullptr;

// Brings the icon in line with the macro state: it exists only while a macro is recorded or played
// and is deleted after that. Without a system tray nothing is shown and the macro runs on.
void UpdateTray() {
    if (!MacroRecording && !MacroPlaying) {
        delete trayIcon;
        trayIcon = nullptr;
        return;
    }
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    if (!trayIcon) {
        trayIcon = new QSystemTrayIcon(qApp);
        // Connected once, when the icon is created; clicking it in any way stops the macro.
        QObject::connect(trayIcon, &QSystemTrayIcon::activated, [](QSystemTrayIcon::ActivationReason) { StopMacro(); });
    }
    const int number = MacroRecording ? 1110 : 1111;
    std::string tip = CaptionTextOr(number, MacroRecording ? "Grabando macro" : "Ejecutando macro") + " " +
                      ZQ7GLOB->ProgramName;
    if (MacroPaused) tip += " (pausa)";
    if (tip.size() > 127) tip.resize(127);
    trayIcon->setToolTip(ToQString(tip));
    QStyle* style = QApplication::style();
    trayIcon->setIcon(style->standardIcon(MacroPaused ? QStyle::SP_MediaPause
                                          : MacroRecording ? QStyle::SP_DialogNoButton : QStyle::SP_MediaPlay));
    trayIcon->show();
}

bool MainWindowHasMacroKey(int N) {
    TCustomForm* main = Application->MainForm;
    if (!main) return false;
    TComponent* c = main->FindComponent("SpeedButton" + IntToStr(N));
    // Tag 1122 is the mark that GiveMacroKeysTo sets. Without a component of that name and tag,
    // the function key neither plays nor records.
    return c && c->Tag == 1122;
}

// Reads the user's record afresh on each press, so a changed text counts at once. A missing user
// or field leaves the text empty, and the function ends without typing.
void TypeProgrammableText(int N) {
    TZQ7GLOB& g = *ZQ7GLOB;
    std::string text;
    try {
        TZQ7Taula users(nullptr);
        TZQ7Taula* t = &users;
        OpenTableByNumber(t, 0);
        if (SeekUser(users, std::string(1, g.UserLetter))) {
            if (TField* f = users.FindField("U_TECPRO" + IntToStr(N))) text = f->AsString();
        }
        users.Close();
    } catch (const std::exception&) {
        // No users table: nothing is typed, as for a user without a record.
        return;
    }
    // A key without a text types nothing (not even the Shift it would hand back).
    if (Trim(text).empty()) return;
    TypeTextAndPlay(text);
}

// The framework keyboard hook: never swallows a key.
void FrameworkKeyboardHook(uint16_t Vk, bool Released, Qt::KeyboardModifiers Mods) {
    // Stands first so that letting go of Ctrl finishes a pending scale request. The flag is
    // cleared before playing, so one request types one reading.
    if (Vk == 0x11 && Released && scaleReadingPending) {
        scaleReadingPending = false;
        PlayMacroFile(ScaleReadingMacroFile(), false);
        return;
    }
    // The pending flag also stops the key's auto-repeat from asking the scale again while Ctrl is
    // held.
    if (Vk == '1' && !Released && !scaleReadingPending && (Mods & Qt::ControlModifier) && !rightAltDown &&
        !(Mods & Qt::GroupSwitchModifier) && DeviceTablePresent()) {
        scaleReadingPending = true;
        RequestScaleReading();
        return;
    }
    if (Vk == 0x2C && !Released && !printScreenGuard) {
        printScreenGuard = true;
        try {
            if (PrintScreenDialogHook) PrintScreenDialogHook();
        } catch (...) {
            // The guard is released on a failure too, or the key would stay dead for the rest of
            // the session.
            printScreenGuard = false;
            throw;
        }
        printScreenGuard = false;
        return;
    }
    // Shift+F1 acts on the press, before the tests for macros and releases that the other function
    // keys pass below.
    if (Vk == VK_F1 && !Released && (Mods & Qt::ShiftModifier) && !programmableKeysGuard) {
        programmableKeysGuard = true;
        try {
            TZQ7MACFI* form = nullptr;
            ShowModalWindow(form, 0);
        } catch (...) {
            programmableKeysGuard = false;
            throw;
        }
        programmableKeysGuard = false;
        return;
    }
    if (Vk < VK_F2 || Vk > VK_F12) return;
    if (MacroRecording || MacroPlaying) return;
    // Comes before the release test, so a press and a release each use up one count: skipping one
    // whole keystroke takes two.
    if (MacroSkipCount > 0) {
        --MacroSkipCount;
        return;
    }
    if (!Released) return;
    // VK_F1 is 112, so subtracting 111 gives the number on the key: F5 is 116 and gives 5.
    const int n = Vk - 111;
    if (Mods & Qt::AltModifier) {
        // Ctrl+Alt with F5 to F12 records a macro for that key; Alt without Ctrl ends here and
        // does nothing.
        if (n >= 5 && MainWindowHasMacroKey(n) && (Mods & Qt::ControlModifier))
            StartMacroRecording(FunctionKeyMacroFile(n), true, true);
    } else if (Mods & Qt::ShiftModifier) {
        // Shift+F2 to Shift+F8 type the user's texts. Shift+F4 does so only while a text edit is
        // active.
        if (n <= 8 && (n != 4 || ActiveControlIsTextEdit())) TypeProgrammableText(n);
    } else if (n >= 5 && MainWindowHasMacroKey(n)) {
        PlayMacroFile(FunctionKeyMacroFile(n), true);
    }
}

// Watches the whole application from one place and returns false on every path, so each event
// still reaches its control. It follows the modifiers even when neither the recorder nor the hook
// is active, because KeyHeldNow answers from those flags.
class TMacroKeyFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* Object, QEvent* Event) override {
        const QEvent::Type type = Event->type();
        if (type == QEvent::ApplicationDeactivate) MacroAppInactive = true;
        if (type == QEvent::ApplicationActivate) MacroAppInactive = false;
        if (type == QEvent::FocusOut && MacroPaused && Object->isWidgetType()) {
            // A framework text edit left: the paused macro goes on.
            if (dynamic_cast<TZQ7Edit*>(ControlOfWidget(static_cast<QWidget*>(Object)))) ResumeMacro();
        }
        // Only events sent by the window system to a window are taken. Widgets may get the same
        // event again as it passes up their parents, which would record it twice.
        if (MacroRecording && Event->spontaneous() && Object->isWindowType()) recordMouse(type, Event);
        // The window receives each key the person types once, before its controls.
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !Event->spontaneous() ||
            !Object->isWindowType())
            return false;
        auto* k = static_cast<QKeyEvent*>(Event);
        // Qt sends a release with each repeat of a held key. Dropping these leaves repeated
        // presses and one final release, as Windows reports a held key.
        if (k->isAutoRepeat() && type == QEvent::KeyRelease) return false;
        // The right Alt (AltGr) key: X names it by its key code 108.
        if (k->key() == Qt::Key_AltGr || k->nativeScanCode() == 108) rightAltDown = type == QEvent::KeyPress;
        FollowModifiers(k, type == QEvent::KeyRelease);
        const uint16_t vk = VirtualKeyOfEvent(k);
        if (vk == 0) return false;
        const bool released = type == QEvent::KeyRelease;
        Qt::KeyboardModifiers mods = k->modifiers();
        if (vk >= VK_F1 && vk <= VK_F12) {
            // For a quick Ctrl+Alt+F5 the release of F5 may arrive with no modifiers. It takes
            // those stored at its press, so the hook sees Ctrl+Alt+F5 and records instead of
            // playing the F5 macro.
            Qt::KeyboardModifiers& down = functionKeyMods[vk - VK_F1];
            if (!released) down = mods;
            else if (!k->isAutoRepeat()) mods = down;
        }
        if (k->modifiers() & Qt::KeypadModifier) numLockOn = !k->text().isEmpty();
        // The system's "system keys": Alt and what Alt holds, F10, never with Ctrl held.
        const bool sys = !(mods & Qt::ControlModifier) && vk != 0x11 &&
                         (vk == 0x12 || vk == VK_F10 || (mods & Qt::AltModifier));
        // Alt+F5 goes out as a system key, Ctrl+Alt+F5 as an ordinary one.
        const uint32_t message = released ? (sys ? MacroSysKeyUp : MacroKeyUp) : (sys ? MacroSysKeyDown : MacroKeyDown);
        // Read before the recorder gets the key, so that a key which ends the recording would not
        // also act through the hook.
        const bool wasRecording = MacroRecording;
        if (wasRecording) RecordKeyboardEvent(message, vk, IsExtended(k, vk));
        if (!wasRecording && installed) {
            try {
                FrameworkKeyboardHook(vk, released, mods);
            } catch (const std::exception& error) {
                // Qt does not support exceptions thrown out of an event handler, so they are
                // reported here and the event goes on.
                Application->HandleException(nullptr, error);
            }
        }
        return false;
    }
    // Gates only the call of FrameworkKeyboardHook; recording and modifier tracking go on without
    // it.
    bool installed = false;

private:
    // What the person does with the mouse over the program's windows, at
    // its place on the screen, as the window receives it once.
    static void recordMouse(QEvent::Type Type, QEvent* Event) {
        if (Type == QEvent::Wheel) {
            auto* w = static_cast<QWheelEvent*>(Event);
            const QPoint at = w->globalPosition().toPoint();
            const QPoint d = w->angleDelta();
            // The vertical turn wins; the horizontal one is taken only when the vertical is 0.
            RecordMouseEvent(MacroWheel, at.x(), at.y(), d.y() != 0 ? d.y() : d.x());
            return;
        }
        if (Type != QEvent::MouseMove && Type != QEvent::MouseButtonPress && Type != QEvent::MouseButtonRelease) return;
        auto* m = static_cast<QMouseEvent*>(Event);
        const QPoint at = m->globalPosition().toPoint();
        uint32_t message = MacroMouseMove;
        // A move needs no button. Presses and releases of buttons other than left and right are
        // not recorded.
        if (Type != QEvent::MouseMove) {
            const bool press = Type == QEvent::MouseButtonPress;
            if (m->button() == Qt::LeftButton) message = press ? MacroLeftDown : MacroLeftUp;
            else if (m->button() == Qt::RightButton) message = press ? MacroRightDown : MacroRightUp;
            else return;
        }
        RecordMouseEvent(message, at.x(), at.y(), 0);
    }
};

// The player's mouse: the buttons it holds down now.
Qt::MouseButtons playedButtons;

// One mouse input of the player at the pointer's place, given to the widget
// under it as the window system would.
void SendPlayedMouse(uint32_t Flags, int WheelData) {
    // The input carries no position, so the pointer must already have been moved through
    // SetCursorPos.
    const QPoint at = QCursor::pos();
    QWidget* target = QApplication::widgetAt(at);
    // A widget that has grabbed the mouse gets the input wherever the pointer is, as it would with
    // a real mouse.
    if (QWidget* grabber = QWidget::mouseGrabber()) target = grabber;
    // The player's own Shift, Ctrl and Alt go with its clicks.
    Qt::KeyboardModifiers mods;
    if (played.Shift) mods |= Qt::ShiftModifier;
    if (played.Ctrl) mods |= Qt::ControlModifier;
    if (played.Alt) mods |= Qt::AltModifier;
    if (Flags == 0x800) {
        if (target)
            QCoreApplication::postEvent(target, new QWheelEvent(target->mapFromGlobal(QPointF(at)), QPointF(at), QPoint(),
                                                                QPoint(0, WheelData), playedButtons, mods,
                                                                Qt::NoScrollPhase, false));
        return;
    }
    // The flags are those of the Windows mouse input: 2 and 4 press and release the left button, 8
    // presses the right one, and other values release it.
    const bool press = Flags == 2 || Flags == 8;
    const Qt::MouseButton button = Flags == 2 || Flags == 4 ? Qt::LeftButton : Qt::RightButton;
    // Updated before the event is built, because Qt counts the button in buttons() on a press and
    // leaves it out on a release. It is also done without a target, so the state stays right.
    if (press) playedButtons |= button;
    else playedButtons &= ~Qt::MouseButtons(button);
    if (!target) return;
    QCoreApplication::postEvent(target, new QMouseEvent(press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease,
                                                        target->mapFromGlobal(QPointF(at)), QPointF(at), button,
                                                        playedButtons, mods));
}

TMacroKeyFilter* filter = nullptr;

// Creates the filter on first use. It belongs to the application object, so it needs one to exist.
TMacroKeyFilter* Filter() {
    if (!filter) {
        filter = new TMacroKeyFilter(qApp);
        qApp->installEventFilter(filter);
    }
    return filter;
}

// Answers from the flags the filter keeps, for both Shifts together or each side alone. A key that
// is not followed counts as not held.
bool KeyHeldNow(int Vk) {
    switch (Vk) {
        case 0x10: return leftShiftHeld || rightShiftHeld;
        case 0xA0: return leftShiftHeld;
        case 0xA1: return rightShiftHeld;
        case 0x11: return ctrlHeld;
        case 0x12: return altHeld;
        case 0x90: return numLockOn;
        default: return false;
    }
}

}  // namespace

// Gives the macro engine its Qt side and has to run before a macro is played. The filter starts
// watching here, but function keys do nothing until InstallKeyboardHook sets its flag.
void InstallMacroWindows() {
    MacroServices.SendKey = SendPlayedKey;
    MacroServices.SendMouse = SendPlayedMouse;
    MacroServices.SetCursorPos = [](int X, int Y) { QCursor::setPos(X, Y); };
    MacroServices.ActiveControlIsTextEdit = [] { return ActiveControlIsTextEdit(); };
    MacroServices.KeyHeld = KeyHeldNow;
    MacroServices.NewPlayback = [] {
        played = TPlayedKeyboard();
        playedButtons = {};
    };
    MacroServices.PlayerTimer = [](bool Run) {
        if (Run) {
            // Cleared before the timer starts, so the first tick finds no modifier or button held.
            played = TPlayedKeyboard();
            playedButtons = {};
            playerTimer()->start();
        } else {
            playerTimer()->stop();
        }
    };
    MacroServices.UpdateTrayIcon = UpdateTray;
    PauseMacroHook = [] { PauseMacro(); };
    ResumeMacroHook = [] { ResumeMacro(); };
    CloseMacroListHook = [] {
        // The list window is recognised by the name its constructor sets; if another form is
        // active, nothing is closed.
        if (TCustomForm* active = ActiveForm(); active && active->Name() == "ZQ7MACFIF") active->Close();
    };
    EnableKeyboardHookHandler = [] { EnableKeyboardHook(); };
    // The recorder watches from the start; the hook's keys wait for the session.
    Filter();
}

void EnableKeyboardHook() {
    // With this switch set the hook stays off, and later calls of InstallKeyboardHook do nothing
    // either.
    if (ZQ7GLOB->SwitchFlags & sfAudiovisual) return;
    hookEnabled = true;
    InstallKeyboardHook();
}

void InstallKeyboardHook() {
    // The application object is tested before Filter() is called, since Filter() builds the filter
    // on it. Calling again while installed changes nothing.
    if (!hookEnabled || !qApp || Filter()->installed) return;
    // A count left from before would swallow the first function keys.
    MacroSkipCount = 0;
    Filter()->installed = true;
}

void RemoveKeyboardHook() {
    // Uses the pointer and not Filter(), so that removing a hook does not create the filter. The
    // filter goes on watching for the recorder.
    if (filter) filter->installed = false;
}

bool KeyboardHookInstalled() { return filter && filter->installed; }

std::string FunctionKeyMacroFile(int N) {
    const TZQ7GLOB& g = *ZQ7GLOB;
    // The user's letter is part of the name, so users have their own macros: key 5 and letter A
    // end in "FMT5A.MCR". A blank letter adds nothing.
    return g.DataRoot + g.TablePrefix + "FMT" + IntToStr(N) + Trim(std::string(1, g.UserLetter)) + ".MCR";
}

// Marks F5 to F12 as macro keys by tagging a component for each. One that exists is tagged again;
// a missing one is created with the form as its owner, so it is freed with it.
void GiveMacroKeysTo(TCustomForm* MainForm) {
    if (!MainForm) return;
    for (int n = 5; n <= 12; ++n) {
        const std::string name = "SpeedButton" + IntToStr(n);
        TComponent* c = MainForm->FindComponent(name);
        if (!c) {
            c = new TComponent(MainForm);
            c->SetName(name);
        }
        c->Tag = 1122;
    }
}

// ---- The programmable-keys window ------------------------------------------

TZQ7MACFI::TZQ7MACFI(TComponent* Owner) : TTZQ7TRAR(Owner) {
    // Reads the seven texts first and then builds one row for each key. The fields are disabled,
    // so the window shows the texts and does not change them.
    SetName("ZQ7MACFI");
    Tag = 1100;
    SetCaption(CaptionTextOr(1100, " Configuraci\xF3n del Programa"));
    Titol->SetCaption(CaptionTextOr(1101, "Teclas Programables"));
    MarcGeneral = new TZQ7Marc(this);
    MarcGeneral->SetName("MarcGeneral");
    MarcGeneral->SetParent(Panell);
    MarcGeneral->SetBounds(16, 44, 470, 7 * 28 + 24);
    MarcGeneral->SetFrameColor(0x00EA7500);
    MarcGeneral->SetFrameHighlightColor(0x00FFEAD5);
    // Indexed by key number, so elements 0 and 1 stay unused. If the table cannot be read, the
    // texts not yet filled stay empty and the rows are still built.
    std::string texts[9];
    try {
        TZQ7Taula users(nullptr);
        TZQ7Taula* t = &users;
        OpenTableByNumber(t, 0);
        if (SeekUser(users, std::string(1, ZQ7GLOB->UserLetter)))
            for (int k = 2; k <= 8; ++k)
                if (TField* f = users.FindField("U_TECPRO" + IntToStr(k))) texts[k] = TrimRight(f->AsString());
        users.Close();
    } catch (const std::exception&) {
        // A user without a record sees empty rows.
    }
    for (int k = 2; k <= 8; ++k) {
        TLabel* l = new TLabel(this);
        l->SetName("LabelF" + IntToStr(k));
        l->SetParent(Panell);
        // Rows lie 28 pixels apart: F2 is at 60 and F8 at 60 + 6 * 28 = 228.
        l->SetBounds(32, 60 + (k - 2) * 28, 90, 18);
        l->SetCaption("[MAY + F" + IntToStr(k) + "]");
        TZQ7Edit* e = new TZQ7Edit(this);
        e->SetName("ZQ7EditF" + IntToStr(k));
        e->SetParent(Panell);
        e->SetBounds(130, 58 + (k - 2) * 28, 340, 22);
        e->Tag = k;
        e->SetMaxLength(40);
        e->SetText(texts[k]);
        e->SetEnabled(false);
        e->SetColor(clWhite);
        l->FocusControl = e;
        Labels[k] = l;
        Edits[k] = e;
    }
    // OK is the window's only button.
    Cancelar->SetVisible(false);
    ZQ7BotoF3->SetVisible(false);
    ZQ7BotoF1->SetVisible(false);
    FormCreate();
    SetCaption(CaptionTextOr(1100, " Configuraci\xF3n del Programa"));
    TFont tf = Titol->Font();
    tf.Color = 0x00EA7500;
    Titol->SetFont(tf);
    Panell->SetBounds(Panell->Left(), Panell->Top(), 502, 7 * 28 + 84);
    Titol->SetBounds(0, 12, Panell->Width(), 26);
    ArrangeDialog({Aceptar});
    OnResize = [this](TObject*) { FormResize(); };
    // Called once by hand so that the button is in place before the first resize.
    FormResize();
}

// Esc closes with mrOk, as the window has no visible Cancel button and nothing to discard.
void TZQ7MACFI::KeyDown(uint16_t& Key, TShiftState Shift) {
    TTZQ7TRAR::KeyDown(Key, Shift);
    if (Key == VK_ESCAPE) {
        Key = 0;
        ModalResult = mrOk;
    }
}

void TZQ7MACFI::FormResize() {
    // Keeps the button's right edge one pixel inside the frame's right edge; without a frame it
    // stays where ArrangeDialog put it.
    if (Requadre) Aceptar->SetLeft(Requadre->Left() + Requadre->Width() - Aceptar->Width() - 1);
}
