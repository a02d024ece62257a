/*
 * Provides a timer and three simple controls on top of Qt. The timer's setters both end in one
 * update that starts or stops the QTimer, whose timeout calls the handler. Scrolling shifts the
 * child controls themselves, so their Top values already contain the offset, and the range
 * calculation has to add it back. The panel and the image fill their background when painted, and
 * the image then draws its icon over it.
 */
#include "platform/ui/windows/ExtCtrls.h"

#include <QPainter>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "platform/ui/windows/Forms.h"

TTimer::TTimer(TComponent* owner) : TComponent(owner) {
    // Creates the Qt application if there is none yet, since a QTimer needs its thread's event
    // dispatcher to fire.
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

void TTimer::update() {
    // A timer without handler or interval never runs, as the class library's.
    if (enabled_ && interval_ > 0) timer_->start(interval_);
    else timer_->stop();
}

// ---------------------------------------------------------------------------

TPanel::TPanel(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 185, 41);
    TabStop = false;
    Handle()->setFocusPolicy(Qt::NoFocus);
    SetColor(clBtnFace);
}

void TPanel::Paint() {
    Canvas()->Brush.Color = Color();
    Canvas()->FillRect(ClientRect());
}

TScrollBox::TScrollBox(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 185, 41);
    TabStop = false;
    Handle()->setFocusPolicy(Qt::NoFocus);
}

int TScrollBox::VertRange() const {
    int range = 0;
    for (int i = 0; i < ControlCount(); ++i) {
        const TControl* c = Controls(i);
        // Adding vertPos_ undoes the shift: a bottom edge at 100, scrolled by 30, now lies at 70,
        // and 70 + 30 gives 100 again.
        range = std::max(range, c->Top() + c->Height() + vertPos_);
    }
    return range;
}

void TScrollBox::SetVertPosition(int value) {
    // With a range of 300 and a client height of 100 the limit is 200; content that fits gives 0.
    const int limit = std::max(0, VertRange() - ClientHeight());
    value = std::clamp(value, 0, limit);
    const int delta = vertPos_ - value;
    if (delta == 0) return;
    vertPos_ = value;
    for (int i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        c->SetBounds(c->Left(), c->Top() + delta, c->Width(), c->Height());
    }
}

void TScrollBox::ScrollLine(bool down) { SetVertPosition(vertPos_ + (down ? VertIncrement : -VertIncrement)); }

TImage::TImage(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 105, 105);
    TabStop = false;
    Handle()->setFocusPolicy(Qt::NoFocus);
}

void TImage::SetIcon(TSystemIcon icon) {
    icon_ = icon;
    Invalidate();
}

void TImage::Paint() {
    Canvas()->Brush.Color = Color();
    Canvas()->FillRect(ClientRect());
    QStyle::StandardPixmap sp;
    switch (icon_) {
    case siWarning: sp = QStyle::SP_MessageBoxWarning; break;
    case siError: sp = QStyle::SP_MessageBoxCritical; break;
    case siInformation: sp = QStyle::SP_MessageBoxInformation; break;
    case siQuestion: sp = QStyle::SP_MessageBoxQuestion; break;
    // siNone leaves just the filled background.
    default: return;
    }
    const int size = std::min(32, std::min(Width(), Height()));
    QPixmap pm = Handle()->style()->standardIcon(sp).pixmap(size, size);
    // At 105 wide with a 32 pixel icon, x is 36.
    const int x = Center ? (Width() - size) / 2 : 0, y = Center ? (Height() - size) / 2 : 0;
    Canvas()->Painter()->drawPixmap(x, y, pm);
}
