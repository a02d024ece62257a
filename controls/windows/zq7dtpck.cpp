// controls/zq7dtpck.cpp
#include "controls/windows/zq7dtpck.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <cmath>

#include "controls/windows/ZQ7EDITC.h"
#include "controls/windows/ZQ7Memo.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/QtBridge.h"

namespace {

// Builds a date control from a typing field, a host box and a drop-down button inside that box.
// The date is held only as the field's text: GetDate completes and parses it at each call, and
// SetDate formats a value into it. Enter or Backspace in the field checks the text and then moves
// the focus along the window's tab order, while leaving the field rewrites its text as a full date
// or a default. The picker owns all three children, and the tab search relies on that to treat
// them as one control.
constexpr int kPickerWidth = 97, kPickerHeight = 21;
constexpr int kButtonWidth = 18;   // the drop-down button's width on current systems

// An unfilled mask still holds its slashes, so trimming alone would not show it as blank.
bool BlankDateText(const std::string& Text) { return Trim(Text).empty() || Text == "  /  /  "; }

std::string ShortText(TDateTime D) { return FormatDateTime(FormatSettings.ShortDateFormat, D); }

bool ReadsAsDate(const std::string& Text) {
    TDateTime d;
    return TryReadRegionalDate(Text, TwoDigitYearPivot(), d);
}

// Looks at the window two parents above the picker's owner and compares its class name without
// regard to case. A missing owner or parent gives false.
bool InListingRequestWindow(const TZQ7DatePicker* Picker) {
    auto* owner = dynamic_cast<TControl*>(Picker->Owner());
    TWinControl* p = owner ? owner->Parent() : nullptr;
    TWinControl* pp = p ? p->Parent() : nullptr;
    return pp && UpperCase(pp->ClassName()) == "TZQ7LLISTF";
}

// Checks nothing on the way up, so call it only after InListingRequestWindow has returned true.
TWinControl* ListingRequestWindow(const TZQ7DatePicker* Picker) {
    return static_cast<TControl*>(Picker->Owner())->Parent()->Parent();
}

// Goes by owner, not parent: the button sits inside the host box but is owned by the picker.
TWinControl* PickerOf(TControl* C) {
    return C ? dynamic_cast<TZQ7DatePicker*>(C->Owner()) : nullptr;
}

// A radio button of a framework radio group counts by its group's place.
int EffectiveTabOrder(TWinControl* C) {
    if (C->Parent() && dynamic_cast<TZQ7RadioGroup*>(C->Parent())) return C->Parent()->TabOrder();
    return C->TabOrder();
}

}  // namespace

TWinControl* FindNextPickerTabStop(TWinControl* Container, TControl* Control, bool Forward) {
    if (!Container) return nullptr;
    // A picker's own children stand for the picker.
    if (TWinControl* p = PickerOf(Control)) Control = p;
    std::vector<TWinControl*> all, list;
    Container->GetTabOrderList(all);
    // Leaves out the field, host and button of each picker, so a picker counts as one entry.
    for (TWinControl* c : all)
        if (!PickerOf(c)) list.push_back(c);
    const int n = static_cast<int>(list.size());
    if (n == 0) return nullptr;
    int start = -1;
    for (int i = 0; i < n; ++i)
        if (list[i] == Control) start = i;
    // A control not in the list starts just outside it: with 4 entries, forward starts at 3 and
    // tries 0 first, backward starts at 0 and tries 3 first.
    if (start < 0) start = Forward ? n - 1 : 0;
    for (int step = 1; step <= n; ++step) {
        // The extra + n keeps the backward index from going negative: from 0 in a list of 4, -1
        // becomes 3.
        const int i = Forward ? (start + step) % n : ((start - step) % n + n) % n;
        TWinControl* c = list[i];
        if (c == Control) continue;
        // A picker's own TabStop is turned off in its constructor, so its field has to answer both
        // questions.
        auto* picker = dynamic_cast<TZQ7DatePicker*>(c);
        const bool stop = picker ? picker->GetTabStop() : c->TabStop;
        if (stop && (picker ? picker->Field()->CanFocus() : c->CanFocus())) return c;
    }
    return nullptr;
}

// ---- Typing field -------------------------------------------------------------

TZQ7MaskEdit::TZQ7MaskEdit(TZQ7DatePicker* Picker) : TZQ7Edit(Picker), picker_(Picker) {}

// Drops the Backspace or Enter character that follows a key KeyDown has already dealt with. The
// flag serves for one character.
void TZQ7MaskEdit::KeyPress(char& Key) {
    if (swallowChar_ && (Key == 8 || Key == 13)) {
        Key = 0;
        swallowChar_ = false;
        return;
    }
    TZQ7Edit::KeyPress(Key);
}

void TZQ7MaskEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
    // Cleared at each key down, so a flag left unused cannot swallow the character of a later key.
    swallowChar_ = false;
    // The handler gets Key by reference and runs first, so all the tests below see the key as it
    // leaves it.
    if (picker_->OnkeyApretat) picker_->OnkeyApretat(Key);
    const bool wholeSelected = SelLength() > 0 && SelLength() == static_cast<int>(Text().size());
    // Backspace moves back only when it has nothing to delete before the caret, or when the whole
    // text is selected; otherwise it edits as usual.
    const bool back = Key == VK_BACK && ((SelStart() == 0 && SelLength() == 0) || wholeSelected);
    if (Key != VK_RETURN && !back) {
        TZQ7Edit::KeyDown(Key, Shift);
        return;
    }
    const std::string def = FormatDateTime("dd/mm/yy", DefaultDate != 0 ? DefaultDate : Date());
    // A partly typed date is completed from the default date, or today without one, before it is
    // judged. If it still cannot be read, the focus stays here.
    if (!ReadsAsDate(CompleteShortDate(Text(), def))) {
        MessageBeep(48);
        if (ManualIntroRetro) TZQ7Edit::KeyDown(Key, Shift);
        else {
            Key = 0;
            swallowChar_ = true;
        }
        return;
    }
    // With ManualIntroRetro set, the base class handles the key, whether the date was readable or
    // not.
    if (ManualIntroRetro) {
        TZQ7Edit::KeyDown(Key, Shift);
        return;
    }
    auto* container = dynamic_cast<TWinControl*>(picker_->Owner());
    if (!container) container = picker_->Parent();
    const bool inListing = InListingRequestWindow(picker_);
    TWinControl* next = nullptr;
    if (Key == VK_RETURN) {
        // Here the listing window gets a message instead, and next stays null so that no focus is
        // moved from this method.
        if (inListing) ListingRequestWindow(picker_)->Perform(WM_PICKER_ENTER);
        else next = FindNextPickerTabStop(container, this, true);
    } else {
        // For a picker at tab order 0, a backward search may wrap to a control at 5; as 5 > 0, the
        // move is dropped.
        next = FindNextPickerTabStop(container, picker_, false);
        // The search wrapped round: Backspace never goes from the first to the last.
        if (next && EffectiveTabOrder(next) > picker_->TabOrder()) next = nullptr;
    }
    if (next) {
        if (wholeSelected) SetSelLength(0);
        next->SetFocus();
    }
    // The first picker of a listing window leaves Key as it is, so the caller still sees it after
    // this method. Elsewhere the key ends here, even when no next control was found.
    if (!(picker_->TabOrder() == 0 && inListing)) {
        Key = 0;
        // Its character must not edit the text the field was left with.
        swallowChar_ = true;
    }
}

// ---- Button ---------------------------------------------------------------------

TDTSpeedButton::TDTSpeedButton(TComponent* Owner) : TWinControl(Owner) {
    auto* w = new TQtBridge<QWidget>(this);
    // A click on the button must not take the focus by itself; ButtonClick gives it to the typing
    // field.
    w->setFocusPolicy(Qt::NoFocus);
    w->setAttribute(Qt::WA_Hover);
    SetWidget(w);
    TabStop = false;
    SetCursor(crArrow);
}

// Only notes whether the mouse is inside, for the face colour; the event still goes on to the base
// class.
bool TDTSpeedButton::HostEvent(QEvent* Event, const std::function<bool(QEvent*)>& Base) {
    if (Event->type() == QEvent::Enter || Event->type() == QEvent::Leave) {
        hot_ = Event->type() == QEvent::Enter;
        Invalidate();
    }
    return TWinControl::HostEvent(Event, Base);
}

void TDTSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TWinControl::MouseDown(Button, Shift, X, Y);
    if (Button == mbLeft && Enabled()) {
        pressed_ = true;
        Invalidate();
    }
}

void TDTSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TWinControl::MouseUp(Button, Shift, X, Y);
    if (Button != mbLeft || !pressed_) return;
    // Cleared before OnClick runs, because ButtonClick processes messages and the button could
    // otherwise be repainted as still pressed.
    pressed_ = false;
    Invalidate();
    // Releasing outside the button cancels the click: at width 18, X 17 counts and X 18 does not.
    if (X >= 0 && Y >= 0 && X < Width() && Y < Height() && OnClick) OnClick(this);
}

void TDTSpeedButton::PaintRequested(const std::function<void()>&) {
    QPainter p(Handle());
    const int w = Width(), h = Height();
    // The first state that applies wins: disabled, then pressed, then hot.
    TColor face = !Enabled() ? clBtnFace : pressed_ ? clBtnShadow : hot_ ? clBtnHighlight : clBtnFace;
    p.fillRect(0, 0, w, h, ToQColor(face));
    p.setPen(ToQColor(clBtnFace));
    p.drawLine(w - 2, 0, 0, 0);
    p.drawLine(0, 0, 0, h - 1);
    p.setPen(ToQColor(clWhite));
    p.drawLine(w - 3, 1, 1, 1);
    p.drawLine(1, 1, 1, h - 2);
    p.setPen(ToQColor(Enabled() ? clBtnText : clGrayText));
    p.setBrush(p.pen().color());
    const int cx = w / 2, cy = h / 2;
    // In an area of 18 by 21 the centre is (9, 10), so the arrow has its corners at (5, 8), (13,
    // 8) and (9, 12).
    const QPoint arrow[3] = {QPoint(cx - 4, cy - 2), QPoint(cx + 4, cy - 2), QPoint(cx, cy + 2)};
    p.drawPolygon(arrow, 3);
}

// ---- Picker ---------------------------------------------------------------------

TZQ7DatePicker::TZQ7DatePicker(TComponent* Owner) : TWinControl(Owner) {
    auto* w = new TQtBridge<QWidget>(this);
    w->setFocusPolicy(Qt::NoFocus);
    SetWidget(w);
    // The field is the tab stop in place of the picker, which would otherwise be a second stop for
    // the same control.
    TabStop = false;
    field_ = new TZQ7MaskEdit(this);
    field_->SetParent(this);
    field_->SetEditTipus(tData);
    field_->SetMaxLength(8);
    field_->Recreate();
    field_->TabStop = true;
    field_->OnExit = [this](TObject*) { fieldExit(); };
    host_ = new TZQ7Edit(this);
    host_->SetParent(this);
    host_->TabStop = false;
    host_->SetCursor(crDefault);
    button_ = new TDTSpeedButton(this);
    button_->SetParent(host_);
    button_->OnClick = [this](TObject*) { ButtonClick(); };
    // Done last, since arrange() needs all three children to exist.
    SetBounds(0, 0, kPickerWidth, kPickerHeight);
}

TZQ7DatePicker::~TZQ7DatePicker() = default;

const TClassInfo* TZQ7DatePicker::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TZQ7DatePicker>("TZQ7DatePicker", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* {
            return new TZQ7DatePicker(dynamic_cast<TComponent*>(o));
        });
        // The properties are added once; a description that already has some is returned as it is.
        if (!c.Props.empty()) return &c;
        c.AddIntegerNoDefault("Left").Access(&TControl::Left, &TControl::SetLeft);
        c.AddIntegerNoDefault("Top").Access(&TControl::Top, &TControl::SetTop);
        c.AddFloat("DataDefecte", fkDate).Access(&TZQ7DatePicker::DataDefecte, &TZQ7DatePicker::SetDataDefecte);
        c.AddFloat("Date", fkDate).Access(&TZQ7DatePicker::GetDate, &TZQ7DatePicker::SetDate);
        c.AddBoolean("DeixaBuida", false).NoDefault().Member(&TZQ7DatePicker::DeixaBuida);
        c.AddBoolean("MostraCondicions", true).Member(&TZQ7DatePicker::MostraCondicions);
        c.AddInteger("TabOrder", -1).Access(&TWinControl::TabOrder, &TWinControl::SetTabOrder);
        c.AddBoolean("TabStop", false).Access(&TZQ7DatePicker::GetTabStop, &TZQ7DatePicker::SetTabStop);
        c.AddBoolean("Enabled", true).Access(&TZQ7DatePicker::GetEnabled, &TZQ7DatePicker::SetEnabled);
        return &c;
    }();
    return info;
}

void RegisterDatePickerClasses() { RegisterClass(TZQ7DatePicker::Class()); }

void TZQ7DatePicker::SetBounds(int Left, int Top, int Width, int Height) {
    TWinControl::SetBounds(Left, Top, Width, Height);
    arrange();
}

void TZQ7DatePicker::arrange() {
    if (!field_ || !host_ || !button_) return;
    const QScreen* screen = QGuiApplication::primaryScreen();
    // A gap of 5 pixels stays free at the right edge, except on screens narrower than 800.
    const int r = (!screen || screen->geometry().width() >= 800) ? 5 : 0;
    const int b = kButtonWidth;
    // At width 97 with the gap, the field gets 97 - 18 - 5 = 74 pixels and the host runs from 74
    // to 92. The lower limit of 0 keeps a very narrow picker from a negative width.
    field_->SetBounds(0, 0, std::max(Width() - b - r, 0), Height());
    host_->SetBounds(Width() - b - r, 0, b, Height());
    // The host must have its new size first, as the button fills its client area.
    button_->SetBounds(0, 0, host_->ClientWidth(), host_->ClientHeight());
}

// Blank text gives 0, meaning no date. Other text is completed from the default date without its
// time of day, or from today when no default is set.
TDateTime TZQ7DatePicker::GetDate() const {
    const std::string text = field_->Text();
    if (BlankDateText(text)) return 0;
    const TDateTime def = dataDefecte_ != 0 ? std::floor(dataDefecte_) : Date();
    const std::string full = TZQ7Edit::CompleteShortDate(text, DateToText(def));
    return ShortTextToDateDef(full, def);
}

void TZQ7DatePicker::SetDate(TDateTime Value) {
    std::string& fmt = FormatSettings.ShortDateFormat;
    // Works on the shared setting itself, so a four-digit year becomes two digits for everything
    // that reads it. "dd/mm/yyyy" turns into "dd/mm/yy", which fits the field's limit of 8
    // characters.
    if (size_t at = LowerCase(fmt).find("yyyy"); at != std::string::npos) fmt.replace(at, 4, "yy");
    if (Value == 0) {
        field_->SetText("");
        return;
    }
    std::string text;
    try {
        text = ShortText(Value);
    } catch (const Exception&) {
        text = ShortText(Date());
    }
    field_->SetText(text);
}

void TZQ7DatePicker::SetDataDefecte(TDateTime Value) {
    dataDefecte_ = Value;
    // The field needs its own copy, because its KeyDown completes typed text from it; set both
    // together.
    field_->DefaultDate = Value;
}

bool TZQ7DatePicker::GetTabStop() const { return field_->TabStop; }

void TZQ7DatePicker::SetTabStop(bool Value) {
    if (field_->TabStop != Value) field_->TabStop = Value;
}

void TZQ7DatePicker::SetEnabled(bool Value) {
    button_->SetEnabled(Value);
    field_->SetEnabled(Value);
    // The base version is called by name, since the plain call would come back to this override.
    TWinControl::SetEnabled(Value);
}

// Focus meant for the picker goes to the typing field, so the tab search can call SetFocus on a
// picker like on other controls.
void TZQ7DatePicker::SetFocus() {
    if (field_->CanFocus()) field_->SetFocus();
    else TWinControl::SetFocus();
}

void TZQ7DatePicker::FocusReceived() {
    if (field_->CanFocus()) field_->SetFocus();
}

void TZQ7DatePicker::ButtonClick() {
    if (field_->CanFocus()) field_->SetFocus();
    // Lets waiting messages, such as those of the focus change, run before the calendar opens.
    Application->ProcessMessages();
    field_->CalendarOpen = true;
    ShowDateCalendarPopup(*field_);
}

// Tidies the text when the focus leaves. With a default date set, unreadable text is replaced by
// that default and DeixaBuida plays no part.
void TZQ7DatePicker::fieldExit() {
    const std::string text = field_->Text();
    if (dataDefecte_ != 0) {
        const std::string def = ShortText(dataDefecte_);
        const std::string full = TZQ7Edit::CompleteShortDate(text, def);
        field_->SetText(ReadsAsDate(full) ? full : def);
        return;
    }
    // Text left blank on purpose stays untouched. Other text is completed from the program date,
    // or today when that is 0, and cleared if it still cannot be read.
    if (!(DeixaBuida && BlankDateText(text))) {
        const TDateTime prog = ZQ7GLOB->ProgramDate != 0 ? ZQ7GLOB->ProgramDate : Date();
        const std::string full = TZQ7Edit::CompleteShortDate(text, ShortText(prog));
        field_->SetText(ReadsAsDate(full) ? full : std::string());
    }
    // Reads the field again, so text just cleared above also becomes today's date unless
    // DeixaBuida allows a blank.
    if (!DeixaBuida && BlankDateText(field_->Text())) field_->SetText(ShortText(Date()));
}
