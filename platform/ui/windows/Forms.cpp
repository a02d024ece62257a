#include "platform/ui/windows/Forms.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/ui/windows/MdiHost.h"
#include "platform/ui/windows/QtBridge.h"
#include "platform/ui/QtText.h"
#include "platform/ui/windows/StdCtrls.h"

std::function<void(unsigned)> BeepHook;
std::function<void(TCustomForm* Child, bool Shown)> MDIChildHost;

void MessageBeep(unsigned type) {
    if (BeepHook) {
        BeepHook(type);
        return;
    }
    QApplication::beep();
}

// ---------------------------------------------------------------------------

namespace {
// The registries outlive every form: the application object frees the
// forms it owns during static destruction, after function statics are gone.
std::vector<TCustomForm*>& LiveForms() {
    static auto* forms = new std::vector<TCustomForm*>;
    return *forms;
}
// Child windows, the one brought forward last at the end.
std::vector<TCustomForm*>& ChildOrder() {
    static auto* forms = new std::vector<TCustomForm*>;
    return *forms;
}
bool IsShownChild(const TCustomForm* f) { return f->FormStyle == fsMDIChild && f->Visible(); }
uint64_t showCount = 0;
TCustomForm* lastShown = nullptr;
}  // namespace

uint64_t FormShowCount() { return showCount; }
TCustomForm* LastShownForm() { return lastShown; }

int TCustomForm::MDIChildCount() const {
    if (Application->MainForm != this) return 0;
    return static_cast<int>(std::count_if(LiveForms().begin(), LiveForms().end(), IsShownChild));
}

TCustomForm* TCustomForm::MDIChildren(int index) const {
    if (Application->MainForm != this) return nullptr;
    for (TCustomForm* f : LiveForms())
        if (IsShownChild(f) && index-- == 0) return f;
    return nullptr;
}

TCustomForm* TCustomForm::ActiveMDIChild() const {
    if (Application->MainForm != this) return nullptr;
    const auto& order = ChildOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (IsShownChild(*it)) return *it;
    return nullptr;
}

void ForgetActiveControl(const TControl* control) {
    for (TCustomForm* f : LiveForms()) {
        if (f->ActiveControl() == control) f->SetActiveControl(nullptr);
        if (f->enteredControl_ == control) f->enteredControl_ = nullptr;
    }
}

TCustomForm::TCustomForm(TComponent* owner) : TWinControl(owner) {
    LiveForms().push_back(this);
    Application->Initialize();
    auto* w = new TQtBridge<QWidget>(this, nullptr, Qt::Window);
    SetBounds(0, 0, 400, 300);
    SetWidget(w);
    SetVisible(false);
    SetColor(clBtnFace);
}

TCustomForm::~TCustomForm() {
    auto& forms = LiveForms();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    auto& order = ChildOrder();
    order.erase(std::remove(order.begin(), order.end(), this), order.end());
    if (Application->MainForm == this) Application->MainForm = nullptr;
    if (lastShown == this) lastShown = nullptr;
}

void TCustomForm::SetCaption(const std::string& caption) {
    caption_ = caption;
    Handle()->setWindowTitle(ToQString(caption));
}

TWinControl* TCustomForm::ActiveControl() const {
    return activeControl_;
}

void TCustomForm::SetActiveControl(TWinControl* control) {
    activeControl_ = control;
}

namespace {

// Windows are placed by their client area, as on the system the program was
// made for; a window manager then adds its frame (the title bar above), which
// it makes known only once the window is mapped. A window placed against the
// screen's edge is moved back so that its frame fits, as it would have been
// placed knowing it.
void KeepFrameOnScreen(QWidget* Window) {
    QPointer<QWidget> w = Window;
    auto fit = [w] {
        if (!w || !w->isVisible() || w->isMaximized() || w->isFullScreen()) return;
        const QScreen* screen = w->screen();
        if (!screen) return;
        const QRect area = screen->availableGeometry();
        const QRect frame = w->frameGeometry();
        if (frame == w->geometry() || area.contains(frame)) return;
        QPoint to = frame.topLeft();
        if (frame.right() > area.right()) to.rx() -= frame.right() - area.right();
        if (frame.bottom() > area.bottom()) to.ry() -= frame.bottom() - area.bottom();
        to.setX(std::max(to.x(), area.left()));
        to.setY(std::max(to.y(), area.top()));
        w->move(to);  // a window's position is its frame's
    };
    // the frame's extents come from the window manager a little after mapping
    QTimer::singleShot(100, Window, fit);
    QTimer::singleShot(500, Window, fit);
}

}  // namespace

void TCustomForm::Show() {
    QWidget* w = Handle();
    // A window without a sizing frame keeps its size; one without the minimize
    // button drops it from its title bar.
    if (BorderStyle != bsSizeable && BorderStyle != bsSizeToolWin) w->setFixedSize(Width(), Height());
    if (!MinimizeButton) w->setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    ++showCount;
    lastShown = this;
    SetVisible(true);
    if (FormStyle == fsMDIChild) {
        auto& order = ChildOrder();
        order.erase(std::remove(order.begin(), order.end(), this), order.end());
        order.push_back(this);
        if (MDIChildHost) MDIChildHost(this, true);
    }
    if (WindowState == wsMaximized) w->setWindowState(w->windowState() | Qt::WindowMaximized);
    w->show();
    w->activateWindow();
    if (FormStyle != fsMDIChild && w->isWindow()) KeepFrameOnScreen(w);
    if (OnShow) OnShow(this);
    TWinControl* target = ActiveControl();
    if (!target || !target->CanFocus()) target = FindNextControl(nullptr, true, true);
    if (target && !target->Focused()) {
        // The first focus-in is an entry.
        activeControl_ = nullptr;
        enteredControl_ = nullptr;
        target->Handle()->setFocus(Qt::OtherFocusReason);
    }
}

void TCustomForm::Hide() {
    SetVisible(false);
    Handle()->hide();
    if (FormStyle == fsMDIChild && MDIChildHost) MDIChildHost(this, false);
}

TModalResult TCustomForm::ShowModal() {
    modal_ = true;
    ModalResult = mrNone;
    // The window the person was in gets the keys back when this one closes.
    QPointer<QWidget> previous = QApplication::activeWindow();
    std::vector<TCustomForm*> disabled;
    bool helpKept = false;
    for (TCustomForm* f : std::vector<TCustomForm*>(LiveForms()))
        if (!DisableTaskWindowFilter(f, this, disabled) && f != this && f->Visible() && f->Enabled()) helpKept = true;
    // A help viewer left usable must not be blocked by the window system either.
    Handle()->setWindowModality(helpKept ? Qt::NonModal : Qt::ApplicationModal);
    struct Reenable {
        std::vector<TCustomForm*>& forms;
        ~Reenable() {
            for (TCustomForm* f : forms)
                if (std::find(LiveForms().begin(), LiveForms().end(), f) != LiveForms().end()) f->SetEnabled(true);
        }
    } reenable{disabled};
    Show();
    QPointer<QWidget> guard = Handle();
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
        if (!guard) return mrCancel;
        if (ModalResult != mrNone) {
            if (CloseQuery()) break;
            ModalResult = mrNone;
        } else if (!Visible() || Application->Terminated()) {
            ModalResult = mrCancel;
            break;
        }
    }
    TModalResult result = ModalResult;
    // The windows beneath take input again before this one goes, so that
    // whatever the window system activates next can take the keys; then the
    // window the person was in is the active one again, with or without a
    // window manager, and no click is needed.
    for (TCustomForm* f : disabled)
        if (std::find(LiveForms().begin(), LiveForms().end(), f) != LiveForms().end()) f->SetEnabled(true);
    disabled.clear();
    Hide();
    Handle()->setWindowModality(Qt::NonModal);
    modal_ = false;
    if (previous && previous != Handle() && previous->isVisible() && previous->isEnabled()) {
        previous->raise();
        previous->activateWindow();
    }
    if (OnClose) OnClose(this);
    return result;
}

bool DisableTaskWindowFilter(TCustomForm* Window, const TCustomForm* Modal, std::vector<TCustomForm*>& Disabled) {
    if (!Window || Window == Modal || !Window->Visible() || !Window->Enabled()) return false;
    if (Window->Name().rfind("ZQ7HELP3F", 0) == 0) return false;
    Disabled.push_back(Window);
    Window->SetEnabled(false);
    return true;
}

bool TCustomForm::CloseQuery() {
    bool can = true;
    if (OnCloseQuery) OnCloseQuery(this, can);
    return can;
}

void TCustomForm::Close() {
    if (modal_) {
        if (ModalResult == mrNone) ModalResult = mrCancel;
        return;   // the modal loop asks CloseQuery
    }
    if (!CloseQuery()) return;
    Hide();
    if (OnClose) OnClose(this);
    if (Application->MainForm == this) Application->Terminate();
}

bool TCustomForm::DialogKey(uint16_t& key, TShiftState shift) {
    if (key == VK_TAB && !(shift & (ssCtrl | ssAlt))) {
        SelectNext(ActiveControl(), !(shift & ssShift), true);
        return true;
    }
    return false;
}

TWinControl* TCustomForm::FindNextControl(TWinControl* current, bool forward, bool checkTabStop) const {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    int n = static_cast<int>(list.size());
    if (n == 0) return nullptr;
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (list[i] == current) start = i;
    if (start < 0) start = forward ? n - 1 : 0;
    for (int k = 1; k <= n; ++k) {
        int j = forward ? (start + k) % n : (start - k + n * 2) % n;
        TWinControl* c = list[j];
        if ((!checkTabStop || c->TabStop) && c->CanFocus()) return c;
    }
    return nullptr;
}

void TCustomForm::SelectNext(TWinControl* current, bool forward, bool checkTabStop) {
    if (TWinControl* next = FindNextControl(current, forward, checkTabStop)) next->SetFocus();
}

void TCustomForm::SetSizeLimits(int MinWidth, int MinHeight, int MaxWidth, int MaxHeight) {
    QWidget* w = Handle();
    w->setMinimumSize(std::max(MinWidth, 0), std::max(MinHeight, 0));
    w->setMaximumSize(MaxWidth > 0 ? MaxWidth : QWIDGETSIZE_MAX, MaxHeight > 0 ? MaxHeight : QWIDGETSIZE_MAX);
    // The window keeps to the new limits at once.
    const int width = std::clamp(Width(), w->minimumWidth(), w->maximumWidth());
    const int height = std::clamp(Height(), w->minimumHeight(), w->maximumHeight());
    if (width != Width() || height != Height()) SetBounds(Left(), Top(), width, height);
}

void TCustomForm::SetBounds(int left, int top, int width, int height) {
    const bool resized = width != Width() || height != Height();
    TWinControl::SetBounds(left, top, width, height);
    if (resized && OnResize) OnResize(this);
}

bool TCustomForm::HostEvent(QEvent* e, const std::function<bool(QEvent*)>& base) {
    if (e->type() == QEvent::Resize) {
        // A size the user dragged to, or one the limits imposed, becomes the form's.
        const QSize size = static_cast<QResizeEvent*>(e)->size();
        if (size.width() != Width() || size.height() != Height()) {
            const QRect g = Handle()->geometry();
            SetBounds(g.x(), g.y(), size.width(), size.height());
        }
    }
    if (e->type() == QEvent::Close) {
        e->ignore();
        Close();
        return true;
    }
    return TWinControl::HostEvent(e, base);
}

void TCustomForm::GetChildren(const TGetChildProc& proc, TComponent* root) {
    for (int i = 0; i < ComponentCount(); ++i)
        if (!dynamic_cast<TControl*>(Components(i))) proc(Components(i));
    TWinControl::GetChildren(proc, root);
}

const TClassInfo* FormClassInfo() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TForm>("TForm", WinControlClassInfo(), [](TPersistent* owner) -> TPersistent* {
            return new TForm(dynamic_cast<TComponent*>(owner));
        });
        if (c.Props.empty()) {
            c.AddString("Caption").Access(&TCustomForm::Caption, &TCustomForm::SetCaption);
            c.AddBoolean("KeyPreview", false).Member(&TCustomForm::KeyPreview);
        }
        return &c;
    }();
    return info;
}

TForm::TForm(TComponent* owner) : TCustomForm(owner) { FormClassInfo(); }

void RegisterUiClasses() {
    RegisterClasses({FormClassInfo(), CustomEditClassInfo()});
}

// ---------------------------------------------------------------------------

namespace {
TApplication theApplication;
}
TApplication* Application = &theApplication;

TApplication::TApplication() : TComponent(nullptr) {}
// Past main the windowing library's own statics may already be gone, so a
// window freed now would crash the ending process: forms still owned here
// are left to it. Programs free them before main returns (DestroyComponents).
TApplication::~TApplication() {
    while (ComponentCount() > 0) RemoveComponent(Components(ComponentCount() - 1));
}

void TApplication::Initialize(int argc, char** argv) {
    if (!QCoreApplication::instance()) {
        static int storedArgc = 1;
        static char name[] = "zq";
        static char* storedArgv[] = {name, nullptr};
        if (argc > 0 && argv) {
            storedArgc = argc;
            new QApplication(storedArgc, argv);
        } else {
            new QApplication(storedArgc, storedArgv);
        }
    }
    if (!idleHooked_) {
        idleHooked_ = true;
        if (auto* d = QAbstractEventDispatcher::instance())
            QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, qApp, [this] { DoIdle(); });
    }
}

void TApplication::DoIdle() {
    static bool inIdle = false;
    if (inIdle || !OnIdle) return;
    inIdle = true;
    bool done = true;
    OnIdle(this, done);
    inIdle = false;
    // Not done: called again as soon as the queue is empty once more.
    if (!done) QTimer::singleShot(0, qApp, [] {});
}

void TApplication::Run() {
    Initialize();
    if (MainForm && !MainForm->Visible()) MainForm->Show();
    if (!terminated_) QApplication::exec();
}

void TApplication::Terminate() {
    terminated_ = true;
    QCoreApplication::quit();
}

void TApplication::ProcessMessages() {
    Initialize();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void TApplication::HandleMessage() {
    Initialize();
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::AllEvents);
}

void TApplication::HandleException(TObject* sender, const std::exception& error) {
    if (OnException) OnException(sender, error);
    else std::fprintf(stderr, "%s\n", error.what());
}

bool TApplication::Active() const {
    return QApplication::activeWindow() != nullptr;
}

TCustomForm* ActiveForm() {
    if (TWinControl* c = FocusedControl())
        if (TCustomForm* f = GetParentForm(c)) return f;
    return dynamic_cast<TCustomForm*>(ControlOfWidget(QApplication::activeWindow()));
}
