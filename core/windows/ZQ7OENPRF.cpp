// core/ZQ7OENPRF.cpp
#include "core/windows/ZQ7OENPRF.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cmath>
#include <memory>

#include "controls/windows/ZQ7BOTO.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/zq7IdiomF.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/windows/ComCtrls.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/StdCtrls.h"

// Runs a caller's operation behind a modal wait window. RunProgressWindow puts the window on the
// ProgressWindows stack, takes over the application's idle event and shows the window. The first
// idle call reaches StartOperation, which queues the operation on the event loop and ends the
// modal state when it is done. Cancelling sets flags but does not interrupt the operation. An
// exception is kept in Failure and raised again in the caller once the idle handler has been put
// back.
std::vector<TZQ7OENPRF*> ProgressWindows;
std::function<double()> ProgressClock;
std::function<void()> PauseMacroHook;
std::function<void()> ResumeMacroHook;

// The framework's wait animation, running while the window is up.
class TZQ7Animate : public TAnimate {
public:
    explicit TZQ7Animate(TComponent* Owner) : TAnimate(Owner) {
        try {
            SetResName(ProgressAnimationName());
            SetActive(true);
        } catch (const std::exception&) {
            // A window without its animation still works.
        }
    }
};

namespace {

// Serves as a position and as a mark: Hide moves the window to this Top, and Show and
// StartOperation recognise a hidden window by it.
constexpr int kOffScreen = -10000;

// The result is a fraction of a day, so 06:00 gives 0.25.
double timeOfDay() {
    if (ProgressClock) return ProgressClock();
    double now = Now();
    return now - std::floor(now);
}

QRect screenArea() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
}

// Esc reaches the window before the controls' own key dispatch takes it.
class TWaitKeys : public QObject {
public:
    TWaitKeys(TZQ7OENPRF* window, QObject* parent) : QObject(parent), window_(window) {}
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape) return false;
        uint16_t key = VK_ESCAPE;
        // Every Esc press ends here, even when FormKeyDown finds that cancelling is not allowed.
        // Each filter belongs to the widget it watches and is freed with it.
        window_->FormKeyDown(key);
        return true;
    }

private:
    TZQ7OENPRF* window_;
};

}  // namespace

TZQ7OENPRF::TZQ7OENPRF(TComponent* Owner) : TForm(Owner) {
    SetBounds(0, 0, 378, 135);
    TFont f = Font();
    f.Name = "KorvanaPR9";
    f.Size = 9;
    SetFont(f);
    Panell = new TPanel(this);
    Panell->SetName("Panell");
    Panell->SetParent(this);
    Panell->SetBounds(17, 10, 344, 68);
    Animate = new TZQ7Animate(this);
    Animate->SetName("Animate");
    Animate->SetParent(Panell);
    Animate->SetBounds(0, 18, 32, 32);
    Texto = new TLabel(this);
    Texto->SetName("Texto");
    Texto->SetParent(Panell);
    // The position is relative to the panel, whose own corner is taken off: 41 across and 18 down.
    Texto->SetBounds(58 - 17, 28 - 10, 286, 16);
    Texto->WordWrap = true;
    Texto->SetCaption("Operaci\xF3n en proceso");
    Cancelar = new TZQ7BotoCancelLlarg(this);
    Cancelar->SetName("Cancelar");
    Cancelar->SetParent(this);
    Cancelar->SetBounds(262, 86, Cancelar->Width(), Cancelar->Height());
    Cancelar->Cancel = true;
    Cancelar->ModalResult = mrCancel;
    Cancelar->SetVisible(false);
    Cancelar->OnClick = [this](TObject*) { CancelarClick(); };
    Handle()->installEventFilter(new TWaitKeys(this, Handle()));
    Cancelar->Handle()->installEventFilter(new TWaitKeys(this, Cancelar->Handle()));

    // FormCreate.
    Cancelled = false;
    CancelByEscape = false;
    TranslateComponent(this);
    const QRect area = screenArea();
    // The window starts 378 wide. A narrower screen gets the 240 layout, one of 378 to 639 pixels
    // a larger font, and wider screens keep the window as built.
    if (area.width() < Width()) {
        SetWidth(240);
        Texto->SetWidth(201);
    } else if (area.width() > 639) {
        // Centred on the screen: in this program the main window is never on it.
    } else {
        TFont f10 = Font();
        f10.Name = "KorvanaPR10";
        f10.Size = 10;
        SetFont(f10);
    }
}

TZQ7OENPRF::~TZQ7OENPRF() = default;

void TZQ7OENPRF::ProgressLongOperationBeep() {
    if (timeOfDay() > StartTime + LongOperationDays) SoundBeep(64);
}

void TZQ7OENPRF::StartOperation(TObject*, bool&) {
    StartTime = timeOfDay();
    // Clearing the handler makes this a single run; otherwise the next idle moment would start the
    // operation again.
    Application->OnIdle = nullptr;
    // The operation runs from the event loop rather than inside the idle call,
    // so that an operation may open a wait window of its own.
    QTimer::singleShot(0, Handle(), [this] {
        // Lets the window paint itself before the operation occupies the thread.
        Application->ProcessMessages();
        if (ResumeMacroHook) ResumeMacroHook();
        try {
            if (Operation) Operation(*this);
            // A window that is hidden at this point already had its beep check when Hide moved it
            // away.
            if (Top() != kOffScreen) ProgressLongOperationBeep();
        } catch (...) {
            // The exception must not travel through the Qt event loop, so it is stored for
            // RunProgressWindow.
            Failure = std::current_exception();
        }
        // This replaces an mrCancel set meanwhile, which is why the caller's answer comes from
        // Cancelled and not from ModalResult.
        ModalResult = mrOk;
        Texto->SetCaption("");
    });
}

void TZQ7OENPRF::FormKeyDown(uint16_t& Key) {
    if (Key != VK_ESCAPE) return;
    if (Cancelar->Visible() || CancelByEscape) {
        Key = 0;
        CancelarClick();
    }
}

void TZQ7OENPRF::CancelarClick() {
    ModalResult = mrCancel;
    // The button is disabled and the messages are handled first, so the user sees the click taken
    // before Cancelled is set.
    Cancelar->SetEnabled(false);
    Application->ProcessMessages();
    Cancelled = true;
}

TZQ7OENPRF* CurrentProgressWindow() { return ProgressWindows.empty() ? nullptr : ProgressWindows.back(); }

// Returns false when the user cancelled. If either number is non-zero, both texts come from the
// language tables through the Tags, and Caption and Message are ignored.
bool RunProgressWindow(int CaptionNumber, int MessageNumber, const std::string& Caption, const std::string& Message,
                       bool Cancelable, const TProgressOperation& Operation) {
    auto window = std::make_unique<TZQ7OENPRF>(Application);
    TZQ7OENPRF& w = *window;
    ProgressWindows.push_back(&w);
    // Popped also when anything below fails; the window is freed after it.
    struct Pop {
        TZQ7OENPRF* w;
        ~Pop() {
            if (!ProgressWindows.empty() && ProgressWindows.back() == w) ProgressWindows.pop_back();
        }
    } pop{&w};

    if (CaptionNumber || MessageNumber) {
        w.Tag = CaptionNumber;
        w.Texto->Tag = MessageNumber;
    } else {
        w.SetCaption(Caption);
        w.Texto->SetCaption(Message);
    }
    if (Cancelable) w.Cancelar->SetVisible(true);
    else w.SetHeight(127 - 31);   // an outer height of 127 leaves the button row out
    TranslateComponent(&w);
    w.Operation = Operation;
    if (PauseMacroHook) PauseMacroHook();
    // Whatever handler is in place is saved, so a wait window opened from within another puts back
    // the state it found. The new handler refers to w and must be gone before w is freed, hence
    // the restore on both paths.
    w.SavedIdle = Application->OnIdle;
    Application->OnIdle = [&w](TObject* s, bool& done) { w.StartOperation(s, done); };
    // Centring comes after the height is settled, since it differs with and without the button
    // row.
    const QRect area = screenArea();
    w.SetBounds(area.left() + (area.width() - w.Width()) / 2, area.top() + (area.height() - w.Height()) / 2,
                w.Width(), w.Height());
    try {
        w.ShowModal();
    } catch (...) {
        Application->OnIdle = w.SavedIdle;
        throw;
    }
    Application->OnIdle = w.SavedIdle;
    Application->ProcessMessages();
    if (w.Failure) std::rethrow_exception(w.Failure);
    return !w.Cancelled;
}

void InstallProgressWindow() {
    ProgressHandlers.Run = RunProgressWindow;
    ProgressHandlers.Hide = [] {
        TZQ7OENPRF* w = CurrentProgressWindow();
        if (!w) return;
        w->ProgressLongOperationBeep();
        w->SetTop(kOffScreen);
    };
    // Moves back only a window that Hide had parked. Just the Top changes: a height of 96 on a 768
    // screen gives 336.
    ProgressHandlers.Show = [] {
        TZQ7OENPRF* w = CurrentProgressWindow();
        if (!w || w->Top() != kOffScreen) return;
        QScreen* s = QGuiApplication::primaryScreen();
        const int height = s ? s->geometry().height() : 768;
        w->SetTop((height - w->Height()) / 2);
    };
}
