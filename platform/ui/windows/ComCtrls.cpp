/*
 * Implements a text box over QTextEdit, a timer-driven wheel animation and a two-arrow stepper.
 * The text box keeps its content and formats in the Qt document. The animation needs a loaded name
 * before it can start; its timer then advances the frame, from which each repaint derives the dot
 * colours. The stepper takes the associated edit's text as its current value, reading it before a
 * step and writing the result back.
 */
#include "platform/ui/windows/ComCtrls.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/QtBridge.h"
#include "platform/ui/windows/StdCtrls.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/QtText.h"

TRichEdit::TRichEdit(TComponent* owner) : TWinControl(owner) {
    Application->Initialize();
    auto* e = new TQtBridge<QTextEdit>(this);
    e->setFrameShape(QFrame::NoFrame);
    e->setAcceptRichText(false);
    SetBounds(0, 0, 185, 89);
    SetWidget(e);
}

QTextEdit* TRichEdit::Editor() const { return static_cast<QTextEdit*>(Handle()); }

std::string TRichEdit::Text() const { return FromQString(Editor()->toPlainText()); }

void TRichEdit::SetText(const std::string& text) { Editor()->setPlainText(ToQString(text)); }

bool TRichEdit::ReadOnly() const { return Editor()->isReadOnly(); }

void TRichEdit::SetReadOnly(bool value) { Editor()->setReadOnly(value); }

// Merging changes only the properties set here, so styles already on the range stay and a style of
// 0 changes nothing.
void TRichEdit::AddStyle(int start, int length, TFontStyles style) {
    QTextCursor cursor(Editor()->document());
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    if (style & fsBold) format.setFontWeight(QFont::Bold);
    if (style & fsItalic) format.setFontItalic(true);
    if (style & fsUnderline) format.setFontUnderline(true);
    cursor.mergeCharFormat(format);
}

TFontStyles TRichEdit::StyleAt(int position) const {
    QTextCursor cursor(Editor()->document());
    cursor.setPosition(position + 1);   // the format of the character before the cursor
    QTextCharFormat f = cursor.charFormat();
    TFontStyles s = 0;
    if (f.fontWeight() >= QFont::Bold) s |= fsBold;
    if (f.fontItalic()) s |= fsItalic;
    if (f.fontUnderline()) s |= fsUnderline;
    return s;
}

// Setting the document's width makes the layout wrap at the control's width, which alters the
// document although the method is const. A paragraph without laid-out lines counts as one.
int TRichEdit::LineCount() const {
    QTextDocument* doc = Editor()->document();
    doc->setTextWidth(Width());
    int lines = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextLayout* layout = b.layout();
        lines += layout && layout->lineCount() > 0 ? layout->lineCount() : 1;
    }
    return lines;
}

void TRichEdit::SetColor(TColor value) {
    TWinControl::SetColor(value);
    QPalette pal = Editor()->palette();
    pal.setColor(QPalette::Base, ToQColor(value));
    Editor()->setPalette(pal);
}

void TRichEdit::SetFont(const TFont& font) {
    TWinControl::SetFont(font);
    Editor()->document()->setDefaultFont(ToQFont(font));
}

// ---------------------------------------------------------------------------
// TAnimate

TAnimate::TAnimate(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 32, 32);
    TabStop = false;
    Handle()->setFocusPolicy(Qt::NoFocus);
    timer_ = new TTimer(this);
    timer_->SetEnabled(false);
    timer_->SetInterval(100);
    timer_->OnTimer = [this](TObject*) { Step(); };
}

// An unknown name throws before anything changes, so the earlier state stays. An accepted one goes
// back to frame 0 without touching the timer.
void TAnimate::SetResName(const std::string& Name) {
    if (Name != kWaitAnimationName) throw EInvalidGraphic("The animation " + Name + " is not available");
    resName_ = Name;
    frame_ = 0;
    Invalidate();
}

void TAnimate::SetActive(bool Value) {
    // Stopping needs no name. The frame is kept, so a restart continues from it.
    if (Value && resName_.empty()) throw EInvalidGraphic("No animation is loaded");
    active_ = Value;
    timer_->SetEnabled(Value);
}

void TAnimate::Step() {
    // FrameCount() is 0 without a name, and the modulo below would divide by zero.
    if (resName_.empty()) return;
    frame_ = (frame_ + 1) % FrameCount();
    Invalidate();
}

void TAnimate::Paint() {
    Canvas()->Brush.Color = Color();
    Canvas()->FillRect(ClientRect());
    if (resName_.empty()) return;
    QPainter* p = Canvas()->Painter();
    p->setRenderHint(QPainter::Antialiasing);
    const double cx = Width() / 2.0, cy = Height() / 2.0, r = std::min(Width(), Height()) * 11.0 / 32.0;
    for (int i = 0; i < 8; ++i) {
        const double a = (i * 45.0) * 3.14159265358979 / 180.0;
        // Adding 8 keeps the remainder non-negative. At frame 2, dot 2 gets 60 (darkest) and dot 1
        // gets 60 + 7 * 24 = 228 (palest), so the dark dot moves on one place per frame.
        const int shade = 60 + ((i - frame_ + 8) % 8) * 24;
        p->setBrush(QColor(shade, shade, 255 - shade / 2));
        p->setPen(Qt::NoPen);
        p->drawEllipse(QPointF(cx + r * std::cos(a), cy + r * std::sin(a)), 3, 3);
    }
}

std::unique_ptr<TAnimate> NewWaitAnimation(QWidget* Host, int Left, int Top) {
    auto a = std::make_unique<TAnimate>(nullptr);
    a->SetColor(clBtnFace);
    a->Handle()->setParent(Host);
    a->SetBounds(Left, Top, 32, 32);
    // Qt hides a widget when its parent changes, so it has to be shown explicitly.
    a->Handle()->show();
    try {
        a->SetResName(kWaitAnimationName);
        a->SetActive(true);
    } catch (const std::exception&) {
        // The window works without its animation.
    }
    return a;
}

// ---------------------------------------------------------------------------
// TUpDown

namespace {

// The whole number a text holds (blanks around it allowed); false when none.
bool ParseWhole(const std::string& Text, int& Value) {
    // Value is written only on success. " -12 " gives -12, while blanks alone, a lone sign or "-
    // 5" fail.
    size_t i = 0, end = Text.size();
    while (i < end && Text[i] == ' ') ++i;
    while (end > i && Text[end - 1] == ' ') --end;
    bool negative = false;
    if (i < end && (Text[i] == '-' || Text[i] == '+')) negative = Text[i++] == '-';
    if (i == end) return false;
    long long v = 0;
    for (; i < end; ++i) {
        if (Text[i] < '0' || Text[i] > '9') return false;
        v = v * 10 + (Text[i] - '0');
        // Checked after every digit, so v cannot overflow. The limit applies before the sign, so
        // -2147483648 is refused too.
        if (v > 2147483647LL) return false;
    }
    Value = static_cast<int>(negative ? -v : v);
    return true;
}

}  // namespace

TUpDown::TUpDown(TComponent* owner) : TCustomControl(owner) {
    SetBounds(0, 0, 16, 24);
    TabStop = false;
    Handle()->setFocusPolicy(Qt::NoFocus);
    SetColor(clBtnFace);
}

// An edit with Left 10 and Width 50 puts the arrows at 60. The stored position then replaces the
// edit's text; null only ends the association.
void TUpDown::SetAssociate(TCustomEdit* Edit) {
    associate_ = Edit;
    if (!Edit) return;
    if (Edit->Parent() && Parent() != Edit->Parent()) SetParent(Edit->Parent());
    SetBounds(Edit->Left() + Edit->Width(), Edit->Top(), Width(), Edit->Height());
    Edit->SetText(IntToStr(position_));
}

void TUpDown::SetMin(int Value) {
    min_ = Value;
    if (position_ < min_) position_ = min_;
}

void TUpDown::SetMax(int Value) {
    max_ = Value;
    if (position_ > max_) position_ = max_;
}

int TUpDown::Position() const {
    int v = 0;
    // The inner max keeps clamp's bounds in order when Max is below Min; Min then wins. With 0 to
    // 100, "250" yields 100 but stays in the edit.
    if (associate_ && ParseWhole(associate_->Text(), v)) position_ = std::clamp(v, min_, std::max(min_, max_));
    return position_;
}

void TUpDown::SetPosition(int Value) {
    position_ = std::clamp(Value, min_, std::max(min_, max_));
    if (associate_) associate_->SetText(IntToStr(position_));
}

void TUpDown::Step(TUDBtnType Button) {
    if (!Enabled()) return;
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    if (!allow) return;
    // Read after OnChanging, so text the handler puts in the edit counts. From 98 with Increment 5
    // and Max 100, 103 is clamped to 100. OnClick runs even when the value did not move.
    const int from = Position();
    SetPosition(Button == btNext ? from + Increment : from - Increment);
    if (OnClick) OnClick(this, Button);
}

void TUpDown::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    TCustomControl::MouseDown(button, shift, x, y);
    if (button == mbLeft) Step(y < Height() / 2 ? btNext : btPrev);
}

void TUpDown::Paint() {
    Canvas()->Brush.Color = Color();
    Canvas()->FillRect(ClientRect());
    QPainter* p = Canvas()->Painter();
    p->setRenderHint(QPainter::Antialiasing);
    const int w = Width(), h = Height(), half = h / 2;
    p->setPen(QColor(128, 128, 128));
    p->drawRect(0, 0, w - 1, half - 1);
    // An odd height gives its spare pixel to the lower half, matching the split in MouseDown to
    // within that pixel.
    p->drawRect(0, half, w - 1, h - half - 1);
    p->setPen(Qt::NoPen);
    p->setBrush(Enabled() ? QColor(0, 0, 0) : QColor(160, 160, 160));
    // a is half the arrow's base and also its height: at width 16 each arrow is 8 wide and 4 high.
    const double cx = w / 2.0, a = std::max(2.0, w / 4.0);
    const double upY = half / 2.0, downY = half + (h - half) / 2.0;
    const QPointF up[3] = {{cx - a, upY + a / 2}, {cx + a, upY + a / 2}, {cx, upY - a / 2}};
    const QPointF down[3] = {{cx - a, downY - a / 2}, {cx + a, downY - a / 2}, {cx, downY + a / 2}};
    p->drawPolygon(up, 3);
    p->drawPolygon(down, 3);
}
