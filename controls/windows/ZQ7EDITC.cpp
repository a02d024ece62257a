// controls/ZQ7EDITC.cpp
#include "controls/windows/ZQ7EDITC.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/QtBridge.h"
#include "platform/ui/QtText.h"
#include "platform/ui/windows/StdCtrls.h"

namespace {

// Drops a calendar beside a date field and writes the chosen day back into it.
// ShowDateCalendarPopup checks the field's text, builds the form, lets the field prepare it and
// places it. From then on ShowDate keeps the chosen day in DataActual and brings the calendars and
// the title into line with it. Accepting hands DataActual to EditOrigen and closes; closing runs
// Finish, which clears the field's CalendarOpen and deletes the form later from the event loop.
// lastPopup points at the form opened last until then.
tZQ7EditcF* lastPopup = nullptr;

// The monitor that holds the screen point P (the primary one when none does).
TRect MonitorAt(const TPoint& P) {
    QScreen* s = QGuiApplication::screenAt(QPoint(P.X, P.Y));
    if (!s) s = QGuiApplication::primaryScreen();
    const QRect g = s ? s->geometry() : QRect(0, 0, 1024, 768);
    // Right and Bottom lie one past the last pixel: a screen 1920 wide at 0 gives Right 1920,
    // where QRect::right() would give 1919. The centring sums rely on this.
    return TRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

std::string InterfaceText(int n) { return ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->CaptionText(n) : std::string(); }
std::string InterfaceHint(int n) { return ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->HintText(n) : std::string(); }

// A small control that paints itself and runs an action when pressed.
class TPopupPart : public TCustomControl {
public:
    TPopupPart(TComponent* Owner, std::function<void(TCanvas&, const TRect&)> Paint, std::function<void()> Press)
        : TCustomControl(Owner), paint_(std::move(Paint)), press_(std::move(Press)) {
        TabStop = false;
        ShowHint = true;
    }
    // Refusing the focus leaves the keys with the calendar after an arrow or the mark is pressed.
    bool CanFocus() const override { return false; }

protected:
    void Paint() override { paint_(*Canvas(), ClientRect()); }
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override {
        TCustomControl::MouseDown(Button, Shift, X, Y);
        if (Button == mbLeft) press_();
    }

private:
    std::function<void(TCanvas&, const TRect&)> paint_;
    std::function<void()> press_;
};

// A label that shows its accelerator underlined, as "&Hoy" asks.
class TAccelLabel : public TLabel {
public:
    using TLabel::TLabel;

protected:
    void Paint() override {
        QPainter* p = Canvas()->Painter();
        p->setFont(ToQFont(Font()));
        p->setPen(ToQColor(Font().Color));
        p->drawText(QRect(0, 0, Width(), Height()), Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic,
                    ToQString(Caption()));
    }
};

void PaintArrow(TCanvas& c, const TRect& r, bool Left) {
    c.Brush.Color = clNavy;
    c.FillRect(r);
    c.Brush.Color = clWhite;
    c.Pen.Color = clWhite;
    const int cy = (r.Top + r.Bottom) / 2;
    // The tip lies 4 pixels from its own edge and the base 12, so the two arrows mirror each
    // other: in a part 18 wide the right one has its tip at 14 and its base at 6.
    if (Left) c.Polygon({{r.Left + 4, cy}, {r.Left + 12, cy - 5}, {r.Left + 12, cy + 5}});
    else c.Polygon({{r.Right - 4, cy}, {r.Right - 12, cy - 5}, {r.Right - 12, cy + 5}});
}

// The calendar's font made smaller until the calendar fits the width.
void FitFont(TZQ7BmCalendar& C, int MaxWidth) {
    TFont f = C.Font();
    // The new width is known only after ComputeLayout, so each step sets the font and lays out
    // again before the next test. The loop gives up at size 5, even if the calendar is still too
    // wide.
    while (C.Width() > MaxWidth && f.Size > 5) {
        --f.Size;
        C.SetFont(f);
        C.ComputeLayout();
    }
}

int MonthLength(TDateTime D) {
    int y, m, d;
    DecodeDate(D, y, m, d);
    // Counts the days between the first of this month and the first of the next; December steps to
    // January of the following year. February 2024 gives 29.
    return static_cast<int>(EncodeDate(m == 12 ? y + 1 : y, m == 12 ? 1 : m + 1, 1) - EncodeDate(y, m, 1));
}

TDateTime AddMonthsKeepDay(TDateTime D, int Months) {
    int y, m, d;
    DecodeDate(D, y, m, d);
    // Counting in months from year 0 carries the shift across years: January 2024 less one month
    // is 24288 - 1 = 24287, which divides into year 2023 and month 12.
    int total = y * 12 + (m - 1) + Months;
    int ny = total / 12, nm = total % 12 + 1;
    TDateTime first = EncodeDate(ny, nm, 1);
    // A day the target month lacks becomes its last day: 31 January 2024 plus one month gives 29
    // February.
    return first + std::min(d, MonthLength(first)) - 1;
}

}  // namespace

// The title band: the period buttons at both ends and the month or year between.
class TPopupTitle : public TCustomControl {
public:
    explicit TPopupTitle(tZQ7EditcF* Owner) : TCustomControl(Owner), popup_(Owner) {
        SetParent(Owner);
        TabStop = false;
    }

protected:
    void Paint() override {
        TCanvas& c = *Canvas();
        c.Brush.Color = clNavy;
        c.FillRect(ClientRect());
        c.Font = TFont{"DejaVu Sans", 10, clWhite, fsBold};
        // The text is asked for at each paint, so ShowDate only has to invalidate the band after a
        // change of date.
        const std::string t = popup_->TitleText();
        c.TextOut((Width() - c.TextWidth(t)) / 2, (Height() - c.TextHeight(t)) / 2, t);
    }

private:
    tZQ7EditcF* popup_;
};

tZQ7EditcF::tZQ7EditcF(TComponent* Owner) : TForm(Owner) {
    // The form sees the keys before the focused calendar, which Enter, Escape and the month
    // crossing of the year view depend on.
    KeyPreview = true;
    SetColor(clBtnFace);
    // First made, so that it lies under everything else.
    ZQ7Bevel1 = new TZQ7Bevel(this);
    ZQ7Bevel1->SetParent(this);
    ZQ7Bevel1->SetBounds(5, 5, 195, 183);
    title_ = new TPopupTitle(this);
    Calendari = new TZQ7BmCalendar(this);
    Calendari->SetParent(this);
    Calendari->SetShowToday(false);
    Calendari->SetStartOfWeekEnd(7);
    Calendari->SetWeekEndDays(1);
    Calendari->SetCorreccio(2);
    Calendari->SetColor(clWindow);
    Calendari->DayNames = {"lu", "ma", "mi", "ju", "vi", "s\xE1", "do"};
    Calendari->OnDateChange = [this](TObject* s) { CalendarDateChange(s); };
    Calendari->OnDateClick = [this](TObject*, int) { ZQ7BotoAceptarClick(); };
    Calendari->OnKeyEnter = nullptr;
    ZQ7BotoAceptar = new TZQ7BotoAceptar(this);
    ZQ7BotoAceptar->SetParent(this);
    ZQ7BotoAceptar->OnClick = [this](TObject*) { ZQ7BotoAceptarClick(); };
    ZQ7BotoSalir = new TZQ7BotoSalir(this);
    ZQ7BotoSalir->SetParent(this);
    ZQ7BotoSalir->Tag = 166;
    ZQ7BotoSalir->OnClick = [this](TObject*) { ZQ7BotoSalirClick(); };
    ZQ7BotoFn1 = new TZQ7BotoFn(this);
    ZQ7BotoFn1->SetParent(this);
    ZQ7BotoFn1->SetBounds(4, 191, 34, 34);
    ZQ7BotoFn1->ShowHint = true;
    ZQ7BotoFn1->OnClick = [this](TObject*) { ZQ7BotoFn1Click(); };
    Shape2 = new TPopupPart(
        this,
        [](TCanvas& c, const TRect& r) {
            c.Brush.Color = clWhite;
            c.FillRect(r);
            c.Pen.Color = clBtnShadow;
            c.MoveTo(r.Left, r.Top);
            c.LineTo(r.Right - 1, r.Top);
            c.LineTo(r.Right - 1, r.Bottom - 1);
            c.LineTo(r.Left, r.Bottom - 1);
            c.LineTo(r.Left, r.Top);
        },
        [this] { HoyClick(); });
    Shape2->SetParent(this);
    Shape2->SetBounds(17, 163, 24, 18);
    LHoy = new TAccelLabel(this);
    LHoy->SetParent(this);
    LHoy->SetBounds(46, 164, 132, 15);
    LHoy->SetFont(TFont{"Tahoma", 9, clBlack, 0});
    LHoy->OnClick = [this](TObject*) { HoyClick(); };
    LHoy->SetCaption(InterfaceText(237) + DateToText(std::floor(Now())));
    PeriodeBaixa = new TPopupPart(
        this, [](TCanvas& c, const TRect& r) { PaintArrow(c, r, true); }, [this] { PeriodeBaixaClick(); });
    PeriodeBaixa->SetParent(title_);
    PeriodePuja = new TPopupPart(
        this, [](TCanvas& c, const TRect& r) { PaintArrow(c, r, false); }, [this] { PeriodePujaClick(); });
    PeriodePuja->SetParent(title_);
    OnClose = [this](TObject*) { Finish(); };
    // Comes last because Arrange touches all the controls made above. DataActual is still 0 here,
    // so no date is shown yet.
    Arrange();
}

void tZQ7EditcF::ZQ7BotoFn1Click() {
    SetVistaAny(!vistaAny_);
    // The keys go on to the calendar of the date shown.
    if (auto* c = dynamic_cast<TWinControl*>(ActiveControl()))
        if (c->CanFocus()) c->SetFocus();
}

tZQ7EditcF::~tZQ7EditcF() {
    // A newer pop-up may already have taken lastPopup; that pointer must survive the end of an
    // older one.
    if (lastPopup == this) lastPopup = nullptr;
}

bool tZQ7EditcF::IsExcluded(TDateTime D) const {
    return DatesExcloses && DatesExcloses->IndexOf(DateToYYYYMMDD(D)) >= 0;
}

void tZQ7EditcF::MarkExcluded(TZQ7BmCalendar& C) {
    if (!DatesExcloses) return;
    C.MarkedDates.clear();
    C.OnObteColorFons = [](TObject*, int, TZQ7TipusTramat&, TZQ7TipusTramat&, TColor&, TColor&) {};
    for (int i = 0; i < DatesExcloses->Count(); ++i) {
        TDateTime d;
        try {
            // An entry that cannot be read as a date is skipped and the rest of the list is still
            // marked.
            d = YYYYMMDDToDate(DatesExcloses->Get(i));
        } catch (const EConvertError&) {
            continue;
        }
        if (C.OnlyValidDates() && !(d > DataMinima && d < DataMaxima)) continue;
        C.MarkedDates.push_back(static_cast<int>(d));
    }
}

void tZQ7EditcF::Arrange() {
    // Only Left and Top are used. 12 + 19 = 31 is the height given to title_ below, so the
    // calendars begin right under the band.
    const TRect cal{11, 12 + 19, 0, 0};
    if (vistaAny_) {
        int y, m, d;
        DecodeDate(Calendari->Date() ? Calendari->Date() : DataActual, y, m, d);
        // The twelve calendars are made at the first switch to the year view and kept. Later
        // switches only move, show or hide them.
        if (!Calendaris[0]) {
            for (int k = 0; k < 12; ++k) {
                auto* c = new TZQ7BmCalendar(this);
                c->SetParent(this);
                c->SetVisible(false);
                c->SetFont(Calendari->Font());
                // Four columns must fit between the left margin of 11 and the form's width of 748:
                // (748 - 11) / 4 leaves 184 pixels for each.
                FitFont(*c, (748 - 11) / 4);
                c->SetShowToday(false);
                c->ShowMonthArrows = false;
                c->TrackWhenUnfocused = false;
                c->CrossMonths = false;
                c->SetColor(clWindow);
                c->LoadLanguageTexts();
                c->SetDate(EncodeDate(y, k + 1, 1));
                // The handlers are attached after SetDate, so giving each month its first day does
                // not reach CalendarDateChange.
                c->OnDateChange = [this](TObject* s) { CalendarDateChange(s); };
                c->OnEnter = [this](TObject* s) { CalendarDateChange(s); };
                for (int i = 0; i < Calendari->ValidDates.Count(); ++i)
                    c->ValidDates.AddObject(Calendari->ValidDates.Get(i), Calendari->ValidDates.Objects(i));
                // Must come before MarkExcluded, which reads OnlyValidDates to decide whether the
                // limits apply.
                c->SetOnlyValidDates(DataMinima != 0 && DataMaxima != 0);
                MarkExcluded(*c);
                Calendaris[static_cast<size_t>(k)] = c;
            }
        }
        const TZQ7BmCalendar& jan = *Calendaris[0];
        for (int k = 0; k < 12; ++k) {
            // Months run in rows of four, neighbours overlapping by 5 pixels. July, k = 6, goes to
            // column 2 of row 1, counted from 0.
            Calendaris[static_cast<size_t>(k)]->SetBounds(cal.Left + (jan.Width() - 5) * (k % 4),
                                                         cal.Top + jan.Height() * (k / 4), jan.Width(), jan.Height());
            Calendaris[static_cast<size_t>(k)]->SetVisible(true);
        }
        SetBounds(Monitor.Left + (Monitor.Right - Monitor.Left - 748) / 2,
                  Monitor.Top + (Monitor.Bottom - Monitor.Top - 597) / 2, 748, 597);
        Calendari->SetVisible(false);
    } else {
        for (TZQ7BmCalendar* c : Calendaris)
            if (c) c->SetVisible(false);
        FitFont(*Calendari, 190);
        Calendari->SetBounds(cal.Left, cal.Top, Calendari->Width(), Calendari->Height());
        // The stored corner brings the month view back to the field after the year view was
        // centred on the monitor.
        SetBounds(monthLeft_, monthTop_, 203, 230);
        Calendari->SetVisible(true);
    }
    ZQ7BotoFn1->SetImatge(vistaAny_ ? tBotoSigneMenys : tBotoSigneMes);
    PeriodeBaixa->Hint = InterfaceHint(1154);
    PeriodePuja->Hint = InterfaceHint(1155);
    Shape2->Hint = InterfaceHint(1153);
    ZQ7BotoFn1->Hint = InterfaceHint(vistaAny_ ? 1157 : 1156);
    ZQ7BotoAceptar->Hint = InterfaceHint(100);
    ZQ7BotoSalir->Hint = InterfaceHint(166);

    // The form must have its new size by now, since the positions below follow from it. The month
    // view gives 203 - 8 = 195 by 230 - 47 = 183.
    ZQ7Bevel1->SetBounds(ZQ7Bevel1->Left(), ZQ7Bevel1->Top(), Width() - 8, Height() - 47);
    title_->SetBounds(0, 0, Width(), 31);
    PeriodeBaixa->SetBounds(4, 6, 18, 18);
    PeriodePuja->SetBounds(Width() - 22, 6, 18, 18);
    const int bevelBottom = ZQ7Bevel1->Top() + ZQ7Bevel1->Height();
    Shape2->SetBounds(Shape2->Left(), bevelBottom - 20, Shape2->Width(), Shape2->Height());
    LHoy->SetBounds(LHoy->Left(), Shape2->Top() + 1, LHoy->Width(), LHoy->Height());
    const int buttonsTop = ZQ7Bevel1->Height() + 8;
    ZQ7BotoSalir->SetBounds(ZQ7Bevel1->Width() - 30, buttonsTop, 34, 34);
    ZQ7BotoAceptar->SetBounds(ZQ7BotoSalir->Left() - ZQ7BotoAceptar->Width(), buttonsTop, 34, 34);
    ZQ7BotoFn1->SetBounds(ZQ7BotoFn1->Left(), buttonsTop, ZQ7BotoFn1->Width(), ZQ7BotoFn1->Height());
    if (DataActual) ShowDate(DataActual);
}

void tZQ7EditcF::SetVistaAny(bool Value) {
    if (Value == vistaAny_) return;
    vistaAny_ = Value;
    Arrange();
}

std::string tZQ7EditcF::TitleText() const {
    if (!DataActual) return std::string();
    int y, m, d;
    DecodeDate(DataActual, y, m, d);
    if (vistaAny_) return std::to_string(y);
    return Calendari->MonthNames[static_cast<size_t>(m - 1)] + " de " + std::to_string(y);
}

void tZQ7EditcF::ShowDate(TDateTime D) {
    DataActual = std::floor(D);
    int y, m, d;
    DecodeDate(DataActual, y, m, d);
    if (vistaAny_) {
        for (int k = 0; k < 12; ++k) {
            TZQ7BmCalendar* c = Calendaris[static_cast<size_t>(k)];
            // The month that holds the date shows that day and the other eleven stand on their
            // first.
            const TDateTime want = k + 1 == m ? DataActual : EncodeDate(y, k + 1, 1);
            // A calendar whose own change led here already holds the date and is not set again.
            if (c->Date() != want) c->SetDate(want);
        }
        SetActiveControl(Calendaris[static_cast<size_t>(m - 1)]);
    } else {
        if (Calendari->Date() != DataActual) Calendari->SetDate(DataActual);
        SetActiveControl(Calendari);
    }
    title_->Invalidate();
}

void tZQ7EditcF::CalendarDateChange(TObject* Sender) {
    auto* c = dynamic_cast<TZQ7BmCalendar*>(Sender);
    // Only the focused or active calendar may move the date. ShowDate also sets the other months
    // to day 1, and a report from one of those would drag DataActual away.
    if (c && (c->Focused() || c == ActiveControl())) ShowDate(c->Date());
}

void tZQ7EditcF::HoyClick() {
    const TDateTime today = std::floor(Now());
    // Today is refused without a message when it lies outside the limits, which count only when
    // both are set, or when it is excluded.
    if (DataMinima && DataMaxima && (today < DataMinima || today > DataMaxima)) return;
    if (IsExcluded(today)) return;
    ShowDate(today);
    ZQ7BotoAceptarClick();
}

void tZQ7EditcF::PeriodeBaixaClick() {
    if (vistaAny_) ShowDate(AddMonthsKeepDay(DataActual, -12));
    else {
        uint16_t k = VK_PRIOR;
        // Page Up goes to the calendar itself, so its own rules for changing month apply; the date
        // it arrives at is then read back.
        Calendari->KeyDown(k, 0);
        // The calendar may not hold the focus (a click elsewhere took it).
        ShowDate(Calendari->Date());
    }
}

void tZQ7EditcF::PeriodePujaClick() {
    if (vistaAny_) ShowDate(AddMonthsKeepDay(DataActual, 12));
    else {
        uint16_t k = VK_NEXT;
        Calendari->KeyDown(k, 0);
        // The calendar may not hold the focus (a click elsewhere took it).
        ShowDate(Calendari->Date());
    }
}

void tZQ7EditcF::ZQ7BotoAceptarClick() {
    // On an excluded day neither Enter nor the button does anything, and the pop-up stays open for
    // another choice.
    if (IsExcluded(DataActual)) return;
    if (EditOrigen) EditOrigen->SetValue(DateToText(DataActual));
    Close();
}

void tZQ7EditcF::ZQ7BotoSalirClick() { Close(); }

void tZQ7EditcF::FormDeactivate() {
    if (Visible()) Close();
}

void tZQ7EditcF::Finish() {
    // Closing can be reported more than once; the flag keeps a second deletion from being queued.
    if (closing_) return;
    closing_ = true;
    if (EditOrigen) EditOrigen->CalendarOpen = false;
    if (lastPopup == this) lastPopup = nullptr;
    // Freed once the events that closed it are over.
    QTimer::singleShot(0, [self = this] { delete self; });
}

bool tZQ7EditcF::HostEvent(QEvent* Event, const std::function<bool(QEvent*)>& Base) {
    if (Event->type() == QEvent::WindowDeactivate && Visible() && !closing_) {
        // The base class handles the event before the form closes. Returning afterwards is
        // possible because Finish only schedules the deletion.
        bool r = TForm::HostEvent(Event, Base);
        FormDeactivate();
        return r;
    }
    return TForm::HostEvent(Event, Base);
}

void tZQ7EditcF::KeyDown(uint16_t& Key, TShiftState Shift) {
    TForm::KeyDown(Key, Shift);
    switch (Key) {
        case VK_ESCAPE: Key = 0; ZQ7BotoSalirClick(); return;
        case VK_ADD: Key = 0; SetVistaAny(true); return;
        case VK_SUBTRACT: Key = 0; SetVistaAny(false); return;
        case VK_RETURN: Key = 0; ZQ7BotoAceptarClick(); return;
        case 'A': case 'H': Key = 0; HoyClick(); return;
        default: break;
    }
    if (!vistaAny_) return;
    // The small calendars stay in their month: the window carries the date across.
    int y, m, d;
    DecodeDate(DataActual, y, m, d);
    const int len = MonthLength(DataActual);
    TDateTime to = 0;
    // A step that would leave the month is made here: Left on the 1st, Right on the last day, or
    // Up in the first week, as from 5 March 2023 to 26 February. When to stays 0 the key is left
    // to the small calendar.
    if (Key == VK_LEFT && d == 1) to = DataActual - 1;
    else if (Key == VK_RIGHT && d == len) to = DataActual + 1;
    else if (Key == VK_UP && d <= 7) to = DataActual - 7;
    else if (Key == VK_DOWN && d >= len - 7) to = DataActual + 7;
    else if (Key == VK_PRIOR) to = AddMonthsKeepDay(DataActual, -1);
    else if (Key == VK_NEXT) to = AddMonthsKeepDay(DataActual, 1);
    if (to != 0) {
        Key = 0;
        ShowDate(to);
    }
}

void tZQ7EditcF::SetMonthPosition(int Left, int Top) {
    monthLeft_ = Left;
    monthTop_ = Top;
    // In the year view the corner is only remembered; Arrange applies it on the way back.
    if (!vistaAny_) SetBounds(Left, Top, Width(), Height());
}

tZQ7EditcF* LastDateCalendarPopup() { return lastPopup; }

void ShowDateCalendarPopup(TZQ7Edit& Field) {
    if (Field.EditTipus() != tData) return;
    // A text that is no date must not open the calendar on some other date.
    const std::string text = Field.GetValue();
    // Blanks and separators are left out, so an empty template such as "  /  /  " counts as no
    // date and opens the calendar instead of the warning.
    std::string digits;
    for (char c : text)
        if (c != ' ' && c != FormatSettings.DateSeparator) digits += c;
    TDateTime fieldDate = 0;
    if (!digits.empty() && !TryReadRegionalDate(text, TwoDigitYearPivot(), fieldDate)) {
        // The field set CalendarOpen before calling; left on, it would go on drawing its focus
        // frame with no calendar open.
        Field.CalendarOpen = false;
        Field.Invalidate();
        ShowMessageBox("La fecha \"" + Trim(text) + "\" no es v\xE1lida; corr\xEDjala o b\xF3rrela para elegir otra en el calendario.",
                       dkWarning, dbOK, 0, InterfaceText(109));
        return;
    }
    auto* popup = new tZQ7EditcF(nullptr);
    lastPopup = popup;
    popup->DataInicial = 0;
    popup->DatesExcloses = nullptr;
    popup->Calendari->OnObteColorFons = nullptr;
    if (Field.OnPreparaCalendari) Field.OnPreparaCalendari(popup);
    // The day set by OnPreparaCalendari comes first, then the one in the field, then today.
    TDateTime shown = popup->DataInicial ? popup->DataInicial : (fieldDate ? fieldDate : std::floor(Now()));
    TZQ7BmCalendar& cal = *popup->Calendari;
    if (cal.OnlyValidDates() && cal.ValidDates.Count() > 0) {
        auto date = [&](int i) { return static_cast<tDateObject*>(cal.ValidDates.Objects(i))->Date; };
        // The day is pulled into the span from the first to the last valid date, which relies on
        // ValidDates being in date order.
        if (shown < date(0)) shown = date(0);
        else if (shown > date(cal.ValidDates.Count() - 1)) shown = date(cal.ValidDates.Count() - 1);
    }
    if (popup->DatesExcloses) {
        cal.MarkedDates.clear();
        cal.OnObteColorFons = [](TObject*, int, TZQ7TipusTramat&, TZQ7TipusTramat&, TColor&, TColor&) {};
        for (int i = 0; i < popup->DatesExcloses->Count(); ++i) {
            try {
                TDateTime d = YYYYMMDDToDate(popup->DatesExcloses->Get(i));
                if (cal.OnlyValidDates() && !(d > popup->DataMinima && d < popup->DataMaxima)) continue;
                cal.MarkedDates.push_back(static_cast<int>(d));
            } catch (const EConvertError&) {
            }
        }
    }
    // Below the field, or above it in the lower half of its monitor; right
    // edges aligned, never past the monitor's left edge.
    const TPoint p = Field.ClientToScreen(TPoint{0, 0});
    const TRect m = MonitorAt(p);
    popup->Monitor = m;
    // On a monitor from 0 to 1080, a field at 700 is past the middle at 540, so a pop-up 230 high
    // goes above it, at 700 - 230 - 2 = 468.
    const int top = p.Y - m.Top > (m.Bottom - m.Top) / 2 ? p.Y - popup->Height() - 2 : p.Y + Field.Height() - 2;
    // A field at 300 that is 80 wide, with a pop-up 203 wide, gives 300 + 80 - 203 - 2 = 175.
    const int left = std::max(m.Left, p.X + Field.Width() - popup->Width() - 2);
    popup->SetMonthPosition(left, top);
    popup->EditOrigen = &Field;
    // Comes after OnPreparaCalendari and the limits, and before Show, so the window first appears
    // on the right day.
    popup->ShowDate(shown);
    popup->Show();
    if (cal.CanFocus()) cal.SetFocus();
}

void InstallDateCalendarPopup() {
    ZQ7EditServices.ShowDateCalendarPopup = [](TZQ7Edit& Field) { ShowDateCalendarPopup(Field); };
}
