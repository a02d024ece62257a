// controls/ZQ7CALE1.cpp
#include "controls/windows/ZQ7CALE1.h"

#include <QBrush>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QMenu>
#include <QCursor>
#include <algorithm>
#include <cmath>

#include "controls/ZQ7CALE4.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/QtBridge.h"

namespace {

// The Gregorian rule: 2024 and 2000 are leap years, 1900 is not, because a century year must also
// divide by 400.
bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
// The month must be 1 to 12, since it indexes the table as m - 1 without a check. Callers that
// step across a year end, such as StepDelta, wrap 0 and 13 themselves before calling.
int MonthLength(int y, int m) {
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeap(y) ? 29 : len[m - 1];
}

}  // namespace

// DayOfWeek counts from Sunday as 1 to Saturday as 7; this turns it into Monday 1 to Sunday 7.
// Sunday gives (1 + 5) % 7 + 1 = 7 and Monday (2 + 5) % 7 + 1 = 1. The week start, the weekend and
// the week numbers here are all expressed on this scale.
int IsoWeekday(TDateTime D) { return (DayOfWeek(D) + 5) % 7 + 1; }

// Numbers weeks the ISO way: a week starts on Monday and belongs to the year that holds its
// Thursday. Early January days can therefore fall in the last week of the year before, and late
// December days in week 1 of the next. The raw count is worked out inside the date's own year and
// corrected at both ends.
int CalendarWeekNumber(TDateTime D) {
    try {
        int y, m, d;
        DecodeDate(D, y, m, d);
        // Tells whether a year has 53 weeks. The tests on the weekdays of 1 January and 31
        // December leave the years that begin on a Thursday, and the leap years that begin on a
        // Wednesday. 2020 passes: it began on a Wednesday (3) and ended on a Thursday (4).
        auto longYear = [](int year) {
            int first = IsoWeekday(EncodeDate(year, 1, 1)), last = IsoWeekday(EncodeDate(year, 12, 31));
            return (first == 7 || first <= 4) && last >= 4 && last <= 6;
        };
        const TDateTime jan1 = EncodeDate(y, 1, 1);
        const int j = static_cast<int>(std::floor(D) - jan1);
        const int wd = IsoWeekday(D);
        // j is the zero-based day of the year, and the extra 7 counts the week of 1 January when
        // that day falls on Monday to Thursday. For Monday 4 January 2021, j = 3, wd = 1 and 1
        // January is a Friday, so n = (3 + 7 - 1 + 0) / 7 = 1.
        const int n = (j + 7 - wd + (IsoWeekday(jan1) <= 4 ? 7 : 0)) / 7;
        // The date lies before the first week of its year and takes the last number of the
        // previous one. Friday 1 January 2021 gives (0 + 7 - 5) / 7 = 0, and since 2020 is a long
        // year the answer is 53.
        if (n == 0) return longYear(y - 1) ? 53 : 52;
        // A raw 53 stands only in a long year; elsewhere the days already belong to week 1 of the
        // next year. Monday 31 December 2018 gives (364 + 7 - 1 + 7) / 7 = 53, but 2018 is not
        // long, so the result is 1.
        if (n == 53) return longYear(y) ? 53 : 1;
        return n;
    } catch (...) {
        // Zero is no real week number. It is the answer for a date that the encoding or decoding
        // refuses, so Paint can go on instead of failing on an exception.
        return 0;
    }
}

// ---- the stored forms of the calendar's colours, names and font

namespace {

constexpr const char* kDayProps[7] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr const char* kMonthProps[12] = {"January", "February", "March",     "April",   "May",      "June",
                                         "July",    "August",   "September", "October", "November", "December"};

// A font's height in pixels of a 96 dpi screen and its size in points.
int FontHeightOf(int Points) { return -static_cast<int>(std::lround(Points * 96.0 / 72.0)); }
// The inverse of FontHeightOf, up to rounding: 8 points become -11 pixels, and -11 comes back as
// 8.25, rounded to 8. Heights are negative here, so a positive height yields a negative size that
// the caller has to clamp.
int FontPointsOf(int Height) { return static_cast<int>(std::lround(-Height * 72.0 / 96.0)); }

}  // namespace

// Each part writes through to the calendar, so that what is read shows.
struct TCalendarStreamParts {
    // Presents the calendar's colour record as a persistent object with one property per colour.
    // It stores no colours of its own, just a plain pointer to the calendar, which owns this
    // object and so outlives its use.
    class Colors : public TPersistent {
    public:
        explicit Colors(TZQ7BmCalendar* c) : cal(c) {}
        TZQ7BmCalendar* cal;
        // The member pointer is a template argument, so one pair of accessors serves all five
        // colours and each property binds its own instance of it.
        template <TColor TZQ7CalendarColors::*M>
        int64_t Get() const { return static_cast<int64_t>(cal->Colors().*M); }
        template <TColor TZQ7CalendarColors::*M>
        void Set(int64_t v) {
            // Changes one field in a copy and hands the whole record back, so that SetColors can
            // compare it with the present one and repaint when something differs.
            TZQ7CalendarColors c = cal->Colors();
            c.*M = static_cast<TColor>(v);
            cal->SetColors(c);
        }
        static const TClassInfo* Class() {
            static const TClassInfo* info = [] {
                // The description is built on the first call and kept in a static. The test on
                // Props keeps the properties from being added a second time if the described class
                // already carries them.
                TClassInfo& c = DescribeClass<Colors>("TZQ7CalendarColors", PersistentClassInfo());
                if (c.Props.empty()) {
                    // The streamed defaults are the class's own; ColorValid starts blue
                    // against a maroon default, so it is always written.
                    c.AddInteger("ColorArrow", 0, &ColorIdents)
                        .Access(&Colors::Get<&TZQ7CalendarColors::ColorArrow>, &Colors::Set<&TZQ7CalendarColors::ColorArrow>);
                    c.AddInteger("ColorDates", 0, &ColorIdents)
                        .Access(&Colors::Get<&TZQ7CalendarColors::ColorDates>, &Colors::Set<&TZQ7CalendarColors::ColorDates>);
                    c.AddInteger("ColorWeekEnd", 255, &ColorIdents)
                        .Access(&Colors::Get<&TZQ7CalendarColors::ColorWeekEnd>,
                                &Colors::Set<&TZQ7CalendarColors::ColorWeekEnd>);
                    c.AddInteger("ColorTitle", 8388608, &ColorIdents)
                        .Access(&Colors::Get<&TZQ7CalendarColors::ColorTitle>, &Colors::Set<&TZQ7CalendarColors::ColorTitle>);
                    c.AddInteger("ColorValid", 128, &ColorIdents)
                        .Access(&Colors::Get<&TZQ7CalendarColors::ColorValid>, &Colors::Set<&TZQ7CalendarColors::ColorValid>);
                }
                return &c;
            }();
            return info;
        }
        const TClassInfo* ClassInfo() const override { return Class(); }
    };

    // One template serves both name lists: N = 7 gives the weekdays, Monday first, and N = 12 the
    // months. Adding another size would need a branch of its own in Slot and in Class, since
    // anything other than 7 is treated as months.
    template <int N>
    class Names : public TPersistent {
    public:
        explicit Names(TZQ7BmCalendar* c) : cal(c) {}
        TZQ7BmCalendar* cal;
        TStringForms forms;   // an unchanged name is written in the form it was read in
        // Returns the address of the calendar's own string, so readers and writers share one
        // store. The index is zero-based and unchecked; the loop in Class keeps it below N.
        std::string* Slot(int i) const {
            if constexpr (N == 7) return &cal->DayNames[static_cast<size_t>(i)];
            else return &cal->MonthNames[static_cast<size_t>(i)];
        }
        static const TClassInfo* Class() {
            static const TClassInfo* info = [] {
                TClassInfo& c = DescribeClass<Names>(N == 7 ? "TDayName" : "TMonthName", PersistentClassInfo());
                if (c.Props.empty())
                    for (int i = 0; i < N; ++i) {
                        TPropInfo& p = c.AddString(N == 7 ? kDayProps[i] : kMonthProps[i]);
                        p.StringForms = [](const TPersistent& o) {
                            return &const_cast<Names&>(static_cast<const Names&>(o)).forms;
                        };
                        // The index is captured by value because the accessor lives on in the
                        // class description long after the loop has ended.
                        p.GetStr = [i](const TPersistent& o) { return *static_cast<const Names&>(o).Slot(i); };
                        // Replaced only when it differs; the next repaint shows it.
                        p.SetStr = [i](TPersistent& o, const std::string& v) {
                            std::string* slot = static_cast<Names&>(o).Slot(i);
                            if (*slot != v) *slot = v;
                        };
                    }
                return &c;
            }();
            return info;
        }
        const TClassInfo* ClassInfo() const override { return Class(); }
    };

    // The font as forms store it; what the calendar's font does not keep
    // (charset, pitch, orientation, the exact height) is kept here.
    class Font : public TPersistent {
    public:
        explicit Font(TZQ7BmCalendar* c) : cal(c) {}
        TZQ7BmCalendar* cal;
        int Charset = 1;   // DEFAULT_CHARSET
        int Height = 0;    // 0: from the calendar's size
        int Orientation = 0;
        int Pitch = 0;
        // Common exit of the setters that alter the calendar's font. Once a font property has been
        // set here, the calendar stops following its parent's font.
        void Apply(const TFont& f) {
            cal->SetFont(f);
            cal->ParentFont = false;
        }
        int GetCharset() const { return Charset; }
        void SetCharset(int v) { Charset = v; cal->ParentFont = false; }
        int GetColor() const { return static_cast<int>(cal->Font().Color); }
        void SetColor(int v) {
            TFont f = cal->Font();
            f.Color = static_cast<TColor>(v);
            Apply(f);
        }
        // Gives back the height as it was read while it still matches the calendar's size, and
        // otherwise derives it from the size. A stored -14 means 10.5 points, rounded to 11;
        // deriving it again would give -15, so keeping the original avoids a drift on each load
        // and save. Once the size is changed to 12, the answer becomes -16.
        int GetHeight() const {
            const int points = cal->Font().Size;
            return Height != 0 && FontPointsOf(Height) == points ? Height : FontHeightOf(points);
        }
        void SetHeight(int v) {
            Height = v;
            TFont f = cal->Font();
            // The clamp covers zero and positive heights, whose size would come out as zero or
            // less: a height of 0 sets the calendar's font to 1 point.
            f.Size = std::max(1, FontPointsOf(v));
            Apply(f);
        }
        std::string GetName() const { return cal->Font().Name; }
        void SetName(const std::string& v) {
            TFont f = cal->Font();
            f.Name = v;
            Apply(f);
        }
        int GetOrientation() const { return Orientation; }
        void SetOrientation(int v) { Orientation = v; }
        int GetPitch() const { return Pitch; }
        void SetPitch(int v) { Pitch = v; }
        int GetStyle() const { return static_cast<int>(cal->Font().Style & 15u); }
        void SetStyle(int v) {
            TFont f = cal->Font();
            // The mask keeps the four styles that the Style set names, in both directions.
            f.Style = static_cast<TFontStyles>(v) & 15u;
            Apply(f);
        }
        static const TClassInfo* Class() {
            static const TClassInfo* info = [] {
                TClassInfo& c = DescribeClass<Font>("TFont", PersistentClassInfo());
                if (c.Props.empty()) {
                    c.AddIntegerNoDefault("Charset", &CharsetIdents).Access(&Font::GetCharset, &Font::SetCharset);
                    c.AddIntegerNoDefault("Color", &ColorIdents).Access(&Font::GetColor, &Font::SetColor);
                    c.AddIntegerNoDefault("Height").Access(&Font::GetHeight, &Font::SetHeight);
                    c.AddString("Name").Access(&Font::GetName, &Font::SetName);
                    c.AddInteger("Orientation", 0).Access(&Font::GetOrientation, &Font::SetOrientation);
                    c.AddEnum("Pitch", {"fpDefault", "fpVariable", "fpFixed"}, 0).Access(&Font::GetPitch, &Font::SetPitch);
                    c.AddSet("Style", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}, 0)
                        .Access(&Font::GetStyle, &Font::SetStyle)
                        .NoDefault();
                }
                return &c;
            }();
            return info;
        }
        const TClassInfo* ClassInfo() const override { return Class(); }
    };
};


// The property objects, names and blank cells are set up before SetDate, which decodes today and
// fills the cells. The layout comes last and gives the control its size. The timer is created with
// the calendar as its owner and stays off until an arrow is pressed.
TZQ7BmCalendar::TZQ7BmCalendar(TComponent* Owner) : TCustomControl(Owner), timer_(new TTimer(this)) {
    TabStop = false;
    colorsProps_ = std::make_unique<TCalendarStreamParts::Colors>(this);
    dayProps_ = std::make_unique<TCalendarStreamParts::Names<7>>(this);
    monthProps_ = std::make_unique<TCalendarStreamParts::Names<12>>(this);
    fontProps_ = std::make_unique<TCalendarStreamParts::Font>(this);
    // The system's short names begin with Sunday and DayNames with Monday, hence the shift: i = 0
    // takes entry 1 and i = 6 takes entry 0.
    for (int i = 0; i < 7; ++i) DayNames[i] = FormatSettings.ShortDayNames[(i + 1) % 7];
    for (int i = 0; i < 12; ++i) MonthNames[i] = FormatSettings.LongMonthNames[i];
    // Two blanks mark a cell without a day, and the painting code compares with exactly this text.
    // Cells are numbered from 1 to 42, so entry 0 is not shown.
    cells_.fill("  ");
    timer_->SetEnabled(false);
    timer_->SetInterval(keyRepeat_);
    // Each tick repeats the step of the arrow being held. The step is worked out anew each time,
    // because the number of days to move depends on the month just reached.
    timer_->OnTimer = [this](TObject*) {
        if (repeat_) MoveDate(StepDelta(repeat_));
        RepaintPart(1);
    };
    SetDate(::Date());
    ComputeLayout();
}

TZQ7BmCalendar::~TZQ7BmCalendar() { ValidDates.Clear(); }

// Takes the month and day names from the language library, if one is loaded. Language 2 has its
// texts 38 numbers further on, so its January is 42513 + 38 = 42551.
void TZQ7BmCalendar::LoadLanguageTexts() {
    if (!ZQ7GLOB->Idioma) return;
    const int extra = ZQ7GLOB->LanguageNumber == 2 ? 38 : 0;
    // A library without a name keeps the present one.
    auto set = [](std::string& name, const std::string& text) {
        if (!text.empty()) name = text;
    };
    // The months lie in order from January, but the day texts begin with Sunday, which goes to the
    // last slot; the six that follow fill Monday to Saturday.
    for (int i = 0; i < 12; ++i) set(MonthNames[i], ZQ7GLOB->Idioma->Text(42513 + i + extra));
    set(DayNames[6], ZQ7GLOB->Idioma->Text(42525 + extra));
    for (int i = 0; i < 6; ++i) set(DayNames[i], ZQ7GLOB->Idioma->Text(42526 + i + extra));
    Invalidate();
}

// Keeps year, month, day and marked cell in step with date_. It has to run after each change of
// the date, and also after a change of the first weekday, which shifts the cells under the same
// date.
void TZQ7BmCalendar::Decode() {
    DecodeDate(date_, year_, month_, day_);
    anchor_ = CellOfDay(day_);
}

// The cell, 1 to 7, that holds the first of the month. If the 1st is a Wednesday (3), a week
// starting on Monday (1) gives (3 - 1 + 7) % 7 + 1 = 3, and one starting on Sunday (7) gives 4.
// With year 0 there is no decoded month yet, so it answers 1 rather than encode an impossible
// date.
int TZQ7BmCalendar::FirstCell() const {
    if (year_ == 0) return 1;
    const int w = IsoWeekday(EncodeDate(year_, month_, 1));
    return ((w - startOfWeek_ + 7) % 7) + 1;
}

int TZQ7BmCalendar::DaysInMonth() const { return year_ ? MonthLength(year_, month_) : 31; }

// Counts from the first of the month without a range check, so a cell outside the month gives a
// date in a neighbouring month. Callers test the day or the cell's text first where that matters.
TDateTime TZQ7BmCalendar::CellDate(int Index) const { return EncodeDate(year_, month_, 1) + (Index - FirstCell()); }

// Refills the 42 cells when the month differs from the previous one. Callers must save the old
// year and month before they change the date, or the change goes unnoticed. Force is for a new
// first weekday, where the month stays but the cells move. BeforeNewMonth runs before the refill
// and AfterNewMonth once the cells hold the new month.
void TZQ7BmCalendar::Rebuild(bool Force) {
    if (!Force && year_ == prevYear_ && month_ == prevMonth_) return;
    const TDateTime from = EncodeDate(year_, month_, 1), till = from + DaysInMonth() - 1;
    if (BeforeNewMonth) BeforeNewMonth(this, from, till);
    const int first = FirstCell();
    for (int i = 1; i <= 42; ++i) {
        // With the 1st in cell 3, cell 3 gives day 1 and cell 2 gives day 0, which is left blank,
        // as are the cells after the last day.
        const int d = i - first + 1;
        cells_[i] = d >= 1 && d <= DaysInMonth() ? std::to_string(d) : "  ";
    }
    RepaintPart(3);
    if (AfterNewMonth) AfterNewMonth(this, from, till);
}

// Sets the date from code. Unlike MoveDate it does not raise OnDateChange. Zero stands for no
// date: only date_ is cleared, while the month on show, its cells and the marked cell stay as they
// were.
void TZQ7BmCalendar::SetDate(TDateTime Value) {
    if (Value == date_) return;
    if (Value != 0) {
        prevYear_ = year_;
        prevMonth_ = month_;
        // The time of day is dropped, because dates are compared and subtracted as whole days
        // elsewhere in the calendar.
        date_ = std::floor(Value);
        Decode();
        prevMark_ = lastReleased_ = 0;
        Rebuild(false);
    } else {
        date_ = 0;
    }
    RepaintPart(5);
}

// Takes 1 for Monday to 7 for Sunday and ignores other values. The marked cell is worked out again
// and the rebuild is forced, since the month is the same and Rebuild would otherwise return at
// once.
void TZQ7BmCalendar::SetStartOfWeek(int Value) {
    if (Value == startOfWeek_ || Value < 1 || Value > 7) return;
    startOfWeek_ = Value;
    if (date_ != 0) {
        Decode();
        Rebuild(true);
    }
}

void TZQ7BmCalendar::SetOnlyMonth(bool Value) {
    if (Value == onlyMonth_) return;
    onlyMonth_ = Value;
    ComputeLayout();
}

void TZQ7BmCalendar::SetShowNumWeek(bool Value) {
    if (Value == showNumWeek_) return;
    showNumWeek_ = Value;
    ComputeLayout();
    Invalidate();
}

TPersistent* TZQ7BmCalendar::ColorsProps() const { return colorsProps_.get(); }
TPersistent* TZQ7BmCalendar::DayNamesProps() const { return dayProps_.get(); }
TPersistent* TZQ7BmCalendar::MonthNamesProps() const { return monthProps_.get(); }
TPersistent* TZQ7BmCalendar::FontProps() const { return fontProps_.get(); }

// Describes the published properties for form streaming and gives the function that creates a
// calendar from its owner. The list is filled once, on the first call.
const TClassInfo* TZQ7BmCalendar::Class() {
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TZQ7BmCalendar>("TZQ7BmCalendar", ComponentClassInfo(), [](TPersistent* o) -> TPersistent* {
            return new TZQ7BmCalendar(dynamic_cast<TComponent*>(o));
        });
        if (!c.Props.empty()) return &c;
        using C = TZQ7BmCalendar;
        c.AddIntegerNoDefault("Left").Access(&TControl::Left, &TControl::SetLeft);
        c.AddIntegerNoDefault("Top").Access(&TControl::Top, &TControl::SetTop);
        c.AddEnum("BevelInner", {"bvNone", "bvLowered", "bvRaised"}, bvNone).Member(&C::BevelInner);
        c.AddEnum("BevelOuter", {"bvNone", "bvLowered", "bvRaised"}, bvRaised).Member(&C::BevelOuter);
        c.AddEnum("BorderStyle", {"bsNone", "bsSingle"}, 0).Member(&C::BorderSingle);
        c.AddBoolean("Enabled", true).Access(&TControl::Enabled, &TControl::SetEnabled);
        // The font is handed out as an object with no setter of its own: a reader fills in the
        // parts of the object it gets, and those write through to the calendar. Colors, DayNames
        // and MonthNames work the same way.
        c.AddClass("Font").Access(&C::FontProps, static_cast<void (C::*)(TPersistent*)>(nullptr))
            .StoredBy(&C::IsFontStored);
        c.AddString("Hint").Member(&TControl::Hint).KeepsStringForm(&C::HintForms);
        c.AddBoolean("ParentFont", true).Member(&C::ParentFont);
        c.AddBoolean("ParentShowHint", true).Member(&C::ParentShowHint);
        c.AddClass("PopupMenu").Member(&C::PopupMenu);
        c.AddBoolean("ShowHint", false).Access(&C::GetShowHint, &C::SetShowHint).StoredBy(&C::IsShowHintStored).NoDefault();
        c.AddBoolean("TabStop", false).Member(&TWinControl::TabStop);
        c.AddInteger("TabOrder", -1).Access(&TWinControl::TabOrder, &TWinControl::SetTabOrder);
        // Events are kept as text, the method name under the event name in EventMethods. An empty
        // name removes the entry, so an unassigned event and one that was cleared read back alike.
        auto event = [&c](const char* name) {
            TPropInfo& p = c.AddMethod(name);
            const std::string key = name;
            p.GetStr = [key](const TPersistent& o) {
                const auto& m = static_cast<const C&>(o).EventMethods;
                auto it = m.find(key);
                return it == m.end() ? std::string() : it->second;
            };
            p.SetStr = [key](TPersistent& o, const std::string& v) {
                auto& m = static_cast<C&>(o).EventMethods;
                if (v.empty()) m.erase(key);
                else m[key] = v;
            };
        };
        event("OnEnter");
        c.AddClass("Colors").Access(&C::ColorsProps, static_cast<void (C::*)(TPersistent*)>(nullptr));
        c.AddFloat("Date", fkDate).Access(&C::Date, &C::SetDate);
        c.AddClass("DayNames").Access(&C::DayNamesProps, static_cast<void (C::*)(TPersistent*)>(nullptr));
        c.AddInteger("KeyRepeat", 100).Access(&C::KeyRepeat, &C::SetKeyRepeat);
        c.AddClass("MonthNames").Access(&C::MonthNamesProps, static_cast<void (C::*)(TPersistent*)>(nullptr));
        c.AddBoolean("OnlyMonth", false).Access(&C::OnlyMonth, &C::SetOnlyMonth);
        c.AddBoolean("OnlyValidDates", false).Access(&C::OnlyValidDates, &C::SetOnlyValidDates);
        c.AddBoolean("ShowNumWeek", false).Access(&C::ShowNumWeek, &C::SetShowNumWeek);
        c.AddBoolean("ShowToday", true).Access(&C::ShowToday, &C::SetShowToday);
        c.AddInteger("StartOfWeek", 1).Access(&C::StartOfWeek, &C::SetStartOfWeek);
        c.AddInteger("StartOfWeekEnd", 6).Access(&C::StartOfWeekEnd, &C::SetStartOfWeekEnd);
        c.AddEnum("TrackStyle", {"tsOwnerDraw", "tsButton", "tsEllipse"}, tsButton).Member(&C::TrackStyle);
        c.AddInteger("WeekEndDays", 2).Access(&C::WeekEndDays, &C::SetWeekEndDays);
        for (const char* e : {"OnDblClick", "OnMouseUp", "AfterNewMonth", "BeforeNewMonth", "OnDateChange",
                              "OnDateMouseDown", "OnDateMouseUp", "OnMouseMove", "OnDateClick", "OnDrawTrack",
                              "OnKeyCancel", "OnKeyUp", "OnKeyDown", "OnKeyEnter", "OnKillFocus", "OnObteColorFons",
                              "OnObteFontDia"})
            event(e);
        c.AddIntegerNoDefault("Correccio").Access(&C::Correccio, &C::SetCorreccio);
        return &c;
    }();
    return info;
}

void RegisterCalendarClasses() { RegisterClass(TZQ7BmCalendar::Class()); }

void TZQ7BmCalendar::SetStartOfWeekEnd(int Value) {
    if (Value == startOfWeekEnd_) return;
    startOfWeekEnd_ = Value;
    RepaintPart(2);
}

void TZQ7BmCalendar::SetWeekEndDays(uint8_t Value) {
    if (Value == weekEndDays_) return;
    weekEndDays_ = Value;
    RepaintPart(2);
}

void TZQ7BmCalendar::SetOnlyValidDates(bool Value) {
    if (Value == onlyValidDates_) return;
    onlyValidDates_ = Value;
    RepaintPart(2);
}

void TZQ7BmCalendar::SetShowToday(bool Value) {
    if (Value == showToday_) return;
    showToday_ = Value;
    RepaintPart(2);
}

void TZQ7BmCalendar::SetKeyRepeat(uint16_t Value) {
    if (Value == keyRepeat_) return;
    keyRepeat_ = Value;
    timer_->SetInterval(Value);
}

// The value is a number of pixels taken off the height of each row, so a positive one makes the
// calendar lower. The layout and the control's bounds are worked out again.
void TZQ7BmCalendar::SetCorreccio(int Value) {
    correccio_ = Value;
    ComputeLayout();
    Invalidate();
}

void TZQ7BmCalendar::SetColors(const TZQ7CalendarColors& Value) {
    if (Value == colors_) return;
    colors_ = Value;
    Invalidate();
}

// The weekend is a run of weekEndDays_ days from startOfWeekEnd_, wrapping past Sunday. Start 6
// with 2 days gives 6 and 7; start 7 with 2 days gives 7 and then (7 - 1 + 1) % 7 + 1 = 1, Monday.
// With 0 days nothing is a weekend.
bool TZQ7BmCalendar::IsWeekEnd(TDateTime D) const {
    const int wd = IsoWeekday(D);
    for (int k = 0; k < weekEndDays_; ++k)
        if ((startOfWeekEnd_ - 1 + k) % 7 + 1 == wd) return true;
    return false;
}

// Searches by the text of the date, so it relies on entries having been added under the same
// DateToStr form, as AddValidDate does. It returns a negative index when the date is not listed.
int TZQ7BmCalendar::ValidIndex(TDateTime D) const { return ValidDates.IndexOf(DateToStr(std::floor(D))); }

// Compares the stored dates themselves, not the texts. An entry must hold a whole date to match,
// because the other side has its time cut off.
bool TZQ7BmCalendar::IsValidDate(TDateTime D) const {
    for (int i = 0; i < ValidDates.Count(); ++i)
        if (auto* o = dynamic_cast<tDateObject*>(ValidDates.Objects(i)); o && o->Date == std::floor(D)) return true;
    return false;
}

// The position in the list matters: under OnlyValidDates the Left and Right keys move to the
// previous and next entry of the list, whatever their dates are.
void TZQ7BmCalendar::AddValidDate(tDateObject* D) { ValidDates.AddObject(DateToStr(D->Date), D); }

// ---- layout -------------------------------------------------------------------

void TZQ7BmCalendar::ComputeLayout() {
    // The month-only look has neither week numbers nor the today button. Both settings are really
    // switched off here, so leaving that look does not bring them back.
    if (onlyMonth_) {
        showNumWeek_ = false;
        showToday_ = false;
    }
    QFontMetrics fm(ToQFont(Font()));
    // All sizes follow from the font. With an average character 5 wide and a height of 12, w = 8,
    // h = 16, a = 16 and m = 3. The height is 8 rows (title, day names and six weeks), 8 * 16 + 6
    // = 134. The width is seven columns of 3 * w plus margins, 12 + 168 = 180, or 204 with the
    // week numbers.
    TLayout& l = layout_;
    l.w = static_cast<int>(std::lround(fm.averageCharWidth() * 1.6));
    l.h = static_cast<int>(std::lround(fm.height() * 4.0 / 3.0)) - correccio_;
    l.a = std::max(16, (3 * l.w) / 2);
    l.m = l.a / 8 + 1;
    l.height = 8 * l.h + 2 * l.m;
    l.width = 4 * l.m + 21 * l.w + (showNumWeek_ ? 3 * l.w : 0);
    SetBounds(Left(), Top(), l.width + 5, l.height);
}

// The area of the six week rows, without the title, the day names or the week-number column.
// HitTest and CellRect both start from it, so drawing and clicking agree.
TRect TZQ7BmCalendar::GridRect() const {
    const TLayout& l = layout_;
    return TRect{2 * l.m + (showNumWeek_ ? 3 * l.w : 0), l.m + 2 * l.h, l.width - 2 * l.m, l.height - l.m};
}

// Cells run from 1, left to right and then down. Row 1 is the first week because row 0 would be
// the day names. With w = 8, h = 16 and m = 3, cell 10 is column 2 of row 2, at x = 6 + 48 = 54
// and y = 19 + 32 = 51.
TRect TZQ7BmCalendar::CellRect(int Index) const {
    const TLayout& l = layout_;
    const TRect g = GridRect();
    const int col = (Index - 1) % 7, row = (Index - 1) / 7 + 1;
    const int x = g.Left + 3 * l.w * col, y = l.m + l.h + row * l.h;
    return TRect{x, y, x + 3 * l.w, y + l.h};
}

// The title gives up the same width on both sides, one or two arrows, so that it stays centred.
// The year arrows take room only when the month arrows are shown too, in line with ArrowShown.
TRect TZQ7BmCalendar::TitleRect() const {
    const TLayout& l = layout_;
    const int b = ShowMonthArrows ? (ShowYearArrows ? 2 * l.a : l.a) : 0;
    return TRect{2 * l.m + b + 1, l.m, l.width - 2 * l.m - b - 1, l.h};
}

bool TZQ7BmCalendar::ArrowShown(int Which) const {
    return (Which == 0 || Which == 3) ? ShowYearArrows && ShowMonthArrows : ShowMonthArrows;
}

// Arrow 0 is a year back, 1 a month back, 2 a month forward and 3 a year forward, from left to
// right. Without year arrows the shift is 0 and the month arrows move to the outer edges.
TRect TZQ7BmCalendar::ArrowRect(int Which) const {
    const TLayout& l = layout_;
    const int yearShift = ShowYearArrows ? l.a : 0;
    int left;
    switch (Which) {
        case 0: left = 2 * l.m; break;
        case 1: left = 2 * l.m + yearShift; break;
        case 2: left = l.width - 2 * l.m - yearShift - l.a; break;
        default: left = l.width - 2 * l.m - l.a; break;
    }
    return TRect{left, l.m, left + l.a, l.m + l.a};
}

// A 26-pixel box, the 22-pixel picture with 2 pixels on each side, at the right of the last week
// row. Cells 38 to 42 never hold a day: a month of 31 days that starts in cell 7 ends in cell 37.
TRect TZQ7BmCalendar::TodayRect() const {
    const TLayout& l = layout_;
    const int right = l.width - 2 * l.m - l.a;
    const int top = l.height - l.a - l.m + 2;
    return TRect{right - 22 - 4, top, right, top + l.a - 3};
}

// Gives the cell under a point, 1 to 42, or -1 outside. The borders count as outside, which keeps
// the column at 6 or less. In the layout with w = 8, h = 16 and m = 3, the point (60, 55) gives
// column 54 / 24 = 2 and row 20 / 16 = 1, so cell 10. The cell may still be blank; callers check
// the day.
int TZQ7BmCalendar::HitTest(int X, int Y) const {
    const TRect g = GridRect();
    if (X <= g.Left || X >= g.Right || Y <= g.Top || Y >= g.Bottom) return -1;
    const int col = (X - g.Left) / (3 * layout_.w), row = (Y - g.Top) / layout_.h;
    return col + 7 * row + 1;
}

// ---- moving the date -----------------------------------------------------------

void TZQ7BmCalendar::MoveDate(int Delta) {
    // The path shared by keys, arrows, the today button and drags. A delta of 0 means the move is
    // not allowed, and then nothing is repainted and no event is raised.
    if (Delta == 0) return;
    // The old cell and month are saved before the date changes: RepaintPart needs the cell to wipe
    // the old mark, and Rebuild needs the month to see that it has changed.
    prevMark_ = lastReleased_ = anchor_;
    prevYear_ = year_;
    prevMonth_ = month_;
    date_ += Delta;
    // In the month-only look the date always rests on the first of its month.
    if (onlyMonth_) {
        int y, m, d;
        DecodeDate(date_, y, m, d);
        date_ = EncodeDate(y, m, 1);
    }
    Decode();
    Rebuild(false);
    RepaintPart(1);
    // Raised last, when the date, the marked cell and the cell texts already agree, so a handler
    // can read any of them.
    if (OnDateChange) OnDateChange(this);
}

// Turns an arrow step into days: 1 is a year back, 2 a month back, 3 a month forward and 4 a year
// forward. These are the values MouseDown puts in repeat_. With CrossMonths off the result is 0,
// which MoveDate ignores.
int TZQ7BmCalendar::StepDelta(int Step) const {
    if (!CrossMonths) return 0;
    switch (Step) {
        case 1: case 4: {
            const int days = IsLeap(year_) && month_ != 3 ? 366 : 365;
            return Step == 1 ? -days : days;
        }
        case 2: {
            const int py = month_ == 1 ? year_ - 1 : year_, pm = month_ == 1 ? 12 : month_ - 1;
            // Goes back to the same day, or to the last day of a shorter month. 15 March 2021 goes
            // back 28 days to 15 February; 31 March goes back max(28, 31) = 31 days to 28
            // February.
            return -std::max(MonthLength(py, pm), day_);
        }
        case 3: {
            const int ny = month_ == 12 ? year_ + 1 : year_, nm = month_ == 12 ? 1 : month_ + 1;
            const int cur = DaysInMonth(), next = MonthLength(ny, nm);
            // The same rule forwards: the same day if the next month has it, otherwise its last
            // day. 31 January 2021 moves 31 + 28 - 31 = 28 days, to 28 February.
            return next >= day_ ? cur : cur + next - day_;
        }
        default: return 0;
    }
}

// Gives the number of days a key moves the date, 0 for none. The page, Home, End and space keys
// return directly, so the check for valid dates at the end applies to Up and Down; Left and Right
// do their own by walking the list.
int TZQ7BmCalendar::KeyDelta(uint16_t Key, TShiftState Shift) const {
    const int len = DaysInMonth();
    int delta = 0;
    switch (Key) {
        // The distance to today. MouseDown uses the same key for a click on the today button.
        case VK_SPACE: return static_cast<int>(std::floor(Now()) - std::floor(date_));
        case VK_PRIOR: return ShowMonthArrows ? StepDelta(2) : 0;
        case VK_NEXT: return ShowMonthArrows ? StepDelta(3) : 0;
        case VK_HOME: return ShowYearArrows ? StepDelta(1) : 0;
        case VK_END: return ShowYearArrows ? StepDelta(4) : 0;
        case VK_LEFT:
            if (onlyValidDates_) {
                // A date that is not in the list, or that is its first entry, has no previous one,
                // and the key does nothing.
                const int i = ValidIndex(date_);
                if (i >= 1 && i <= ValidDates.Count() - 1)
                    return static_cast<int>(static_cast<tDateObject*>(ValidDates.Objects(i - 1))->Date - date_);
                return 0;
            }
            return !CrossMonths && day_ == 1 ? 0 : -1;
        case VK_RIGHT:
            if (onlyValidDates_) {
                const int i = ValidIndex(date_);
                if (i >= 0 && i <= ValidDates.Count() - 2)
                    return static_cast<int>(static_cast<tDateObject*>(ValidDates.Objects(i + 1))->Date - date_);
                return 0;
            }
            return !CrossMonths && day_ == len ? 0 : 1;
        case VK_UP:
            // Alt with Up or Down moves nothing here, which leaves the combination free for the
            // owner's own handlers.
            if (Shift & ssAlt) return 0;
            // When the month may not be left, a week back from the first seven days stops on day
            // 1: day 5 gives -4 instead of -7. Down does the same at the other end, so day 28 of
            // 30 moves 2.
            delta = !CrossMonths && day_ <= 7 ? 1 - day_ : -7;
            break;
        case VK_DOWN:
            if (Shift & ssAlt) return 0;
            delta = !CrossMonths && day_ + 7 > len ? len - day_ : 7;
            break;
        default: return 0;
    }
    if (onlyValidDates_ && ValidIndex(date_ + delta) < 0) return 0;
    return delta;
}

// OnKeyDown runs first and receives the key by reference, so a handler can change it or set it to
// 0 before the date moves. Enter and Escape raise their own events and give a delta of 0.
void TZQ7BmCalendar::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (OnKeyDown) OnKeyDown(this, Key, Shift);
    if (Key == VK_RETURN && OnKeyEnter) OnKeyEnter(this);
    if (Key == VK_ESCAPE && OnKeyCancel) OnKeyCancel(this);
    MoveDate(KeyDelta(Key, Shift));
    lastReleased_ = 0;
    RepaintPart(1);
}

// Claims the arrow keys for the calendar, which uses them to move the date.
bool TZQ7BmCalendar::WantsKey(uint16_t Key, TShiftState Shift) const {
    return Key == VK_LEFT || Key == VK_RIGHT || Key == VK_UP || Key == VK_DOWN ||
           TCustomControl::WantsKey(Key, Shift);
}

// Keeps the day, shortened to the length of the new month: from 31 January, choosing April gives
// the 30th. It goes through SetDate, so OnDateChange is not raised.
void TZQ7BmCalendar::ChooseMonth(int Month) {
    const int d = std::min(day_, MonthLength(year_, Month));
    SetDate(EncodeDate(year_, Month, d));
}

// The day of the month a cell stands for during a drag (0: none).
int TZQ7BmCalendar::NearestValid(int From, int Step) const {
    // Looks from the given day, itself included, in steps of 1 or -1 until it finds an allowed day
    // or leaves the month. Without OnlyValidDates the first day inside the month is the answer.
    for (int d = From; d >= 1 && d <= DaysInMonth(); d += Step)
        if (!onlyValidDates_ || IsValidDate(EncodeDate(year_, month_, d))) return d;
    return 0;
}

// The areas are tested in order: arrows, today button, title and then the cells. The order matters
// for the today button, which lies over the last row of the grid.
void TZQ7BmCalendar::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    auto in = [&](const TRect& r) { return X >= r.Left && X <= r.Right && Y >= r.Top && Y <= r.Bottom; };
    for (int k = 0; k < 4; ++k) {
        const bool allowed = CrossMonths && ShowMonthArrows && ((k == 0 || k == 3) ? ShowYearArrows : true);
        if (allowed && in(ArrowRect(k))) {
            // The arrow number plus 1 is the step code of StepDelta. The first step is taken at
            // once and the timer adds more until MouseUp stops it.
            repeat_ = k + 1;
            timer_->SetEnabled(true);
            MoveDate(StepDelta(repeat_));
            return;
        }
    }
    if (showToday_ && in(TodayRect())) {
        MoveDate(KeyDelta(VK_SPACE, 0));
        return;
    }
    if (CrossMonths && ShowMonthArrows && in(TitleRect())) {
        if (Handle()) {
            // The month menu is shown with popup, which returns without waiting, so it cannot be a
            // local object. It deletes itself on closing, and each entry keeps its own month
            // number by value.
            auto* menu = new QMenu(Handle());
            menu->setAttribute(Qt::WA_DeleteOnClose);
            for (int k = 1; k <= 12; ++k)
                menu->addAction(QString::fromLatin1(MonthNames[k - 1].c_str()), [this, k] { ChooseMonth(k); });
            menu->popup(QCursor::pos());
        }
        return;
    }
    const int cell = HitTest(X, Y);
    if (cell < 1 || onlyMonth_) return;
    dragging_ = true;
    const int d = cell - FirstCell() + 1;
    // A press on a blank cell or on a day that is not allowed starts no drag and leaves the date
    // alone.
    if (d < 1 || d > DaysInMonth() || (onlyValidDates_ && !IsValidDate(CellDate(cell)))) {
        dragging_ = false;
        return;
    }
    // The pressed day becomes the date and so the fixed end of a possible interval. The other end
    // starts on the same cell, making the interval one day long until the mouse moves.
    MoveDate(cell - anchor_);
    if (OnDateMouseDown) OnDateMouseDown(this, cell);
    dragEnd_ = anchor_;
    RepaintPart(2);
}

// Keeps the moving end of the interval on an allowed day of the month. Leaving the grid sets it to
// 0, which DayBands reads as no interval to show, while the drag itself goes on.
void TZQ7BmCalendar::MouseMove(TShiftState Shift, int X, int Y) {
    const int cell = HitTest(X, Y);
    if (cell < 1) {
        dragEnd_ = 0;
    } else if (dragging_) {
        const int old = dragEnd_;
        const int d = cell - FirstCell() + 1, len = DaysInMonth();
        int target = 0;
        // Blank cells before the month count as its first allowed day and those after it as its
        // last. On a day that is not allowed, the search runs back towards the side the mouse came
        // from: going right from cell 12 to cell 15, it looks at 15, 14 and so on. If nothing is
        // found, the end stays where it was.
        if (d < 1) target = NearestValid(1, 1);
        else if (d > len) target = NearestValid(len, -1);
        else if (cell == anchor_) target = NearestValid(d, -1);
        else if (!onlyValidDates_ || IsValidDate(CellDate(cell))) target = d;
        else target = NearestValid(d, old != 0 && old < cell ? -1 : 1);
        if (target) dragEnd_ = CellOfDay(target);
        if (dragEnd_ != old) RepaintPart(2);
    }
    TCustomControl::MouseMove(Shift, X, Y);
}

// Reports the interval while the date is still its starting day, and then moves the date to the
// released cell. The starting cell is saved first, because MoveDate changes anchor_.
void TZQ7BmCalendar::Interval(int Released) {
    const int anchor = anchor_;
    if (OnDateMouseUp) OnDateMouseUp(this, anchor, Released);
    MoveDate(Released - anchor);
    lastReleased_ = Released;
}

// Ends a drag, reports an interval or a click, and stops the arrow repeat. The drag flag is copied
// and cleared before any handler runs, so a repaint started by a handler no longer shows the
// moving interval.
void TZQ7BmCalendar::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    const bool wasDragging = dragging_;
    if (dragging_) {
        dragging_ = false;
        dragEnd_ = 0;
        if (!Focused() && CanFocus()) SetFocus();
    }
    const int cell = HitTest(X, Y);
    if (cell >= 1) {
        const int d = cell - FirstCell() + 1, len = DaysInMonth();
        if (d >= 1 && d <= len) {
            int released = cell;
            if (wasDragging && cell != anchor_ && OnDateMouseUp) {
                if (onlyValidDates_ && !IsValidDate(CellDate(cell))) {
                    // From a day that is not allowed, the search goes back towards the start of
                    // the drag. If it ends up on the start itself, or finds nothing, released
                    // becomes 0 and neither an interval nor a click is reported.
                    const int near = NearestValid(d, anchor_ < cell ? -1 : 1);
                    released = near && CellOfDay(near) != anchor_ ? CellOfDay(near) : 0;
                }
                if (released) Interval(released);
            }
            if (released && (!onlyValidDates_ || IsValidDate(CellDate(released))) && OnDateClick)
                OnDateClick(this, released);
        } else if (wasDragging && OnDateMouseUp) {
            // A release on a blank cell extends the interval to the first or last allowed day of
            // the month. No click follows, since no day was hit.
            const int target = d < 1 ? NearestValid(1, 1) : NearestValid(len, -1);
            if (target && CellOfDay(target) != anchor_) Interval(CellOfDay(target));
        }
    } else if (showToday_) {
        const TRect r = TodayRect();
        if (X >= r.Left && X <= r.Right && Y >= r.Top && Y <= r.Bottom && OnDateClick) {
            if (!onlyValidDates_ || IsValidDate(CellDate(-1))) OnDateClick(this, -1);
        }
    }
    // This runs wherever the button is released, so an arrow stops repeating even when the mouse
    // has left it.
    repeat_ = 0;
    timer_->SetEnabled(false);
    RepaintPart(2);
    TCustomControl::MouseUp(Button, Shift, X, Y);
}

// The mark depends on the focus in PaintMark, so gaining the focus, like losing it in DoExit,
// repaints the marked cell.
void TZQ7BmCalendar::FocusReceived() { RepaintPart(1); }

void TZQ7BmCalendar::DoExit() {
    TCustomControl::DoExit();
    RepaintPart(1);
    if (OnKillFocus) OnKillFocus(this);
}

void TZQ7BmCalendar::FontChanged() { ComputeLayout(); }

// ---- painting --------------------------------------------------------------------

// ---- bands ------------------------------------------------------------------------

namespace {

// Shape families: 0 plain, 1 hatched, 2 outlined; none for Cap and unknown codes.
int Family(TZQ7TipusTramat t) { return t >= 1 && t <= 12 ? (t - 1) / 4 : -1; }
// Base must be a plain shape, 1 to 4, and Family 0 to 2. The four shapes follow each other in each
// family: the plain end, 3, becomes 3 + 4 = 7 when hatched and 11 when outlined.
TZQ7TipusTramat InFamily(int Base, int Family) { return static_cast<TZQ7TipusTramat>(Base + 4 * Family); }
bool IsContinue(TZQ7TipusTramat t) { return t == tZQ3ttCale_Segueix || t == tZQ3ttCale_Segueix_Ratllat || t == tZQ3ttCale_Segueix_Voltant; }

}  // namespace

TColor TZQ7BmCalendar::BackgroundColour() const { return onlyMonth_ ? static_cast<TColor>(0xE1FFFF) : Color(); }

// The bands a day has by itself, regardless of any drag: an upper and a lower shape, each with its
// colour. Day must exist in the month on show, because it is encoded as a date.
TZQ7BmCalendar::TBands TZQ7BmCalendar::OwnBands(int Day) const {
    TBands b{tZQ3ttCale_Cap, tZQ3ttCale_Cap, BackgroundColour(), BackgroundColour()};
    if (!OnObteColorFons) return b;
    const int whole = static_cast<int>(EncodeDate(year_, month_, Day));
    // Marked dates get a silver band and the handler is not asked about them. In the month-only
    // look PaintCell draws the marks instead, by its own rule.
    if (!onlyMonth_ && std::find(MarkedDates.begin(), MarkedDates.end(), whole) != MarkedDates.end()) {
        b.ts = b.ti = tZQ3ttCale_Segueix;
        b.cs = b.ci = clSilver;
        return b;
    }
    OnObteColorFons(const_cast<TZQ7BmCalendar*>(this), Day, b.ts, b.ti, b.cs, b.ci);
    return b;
}

// The bands of a cell inside the dragged interval. The whole interval takes the colours and the
// family of its starting day; what varies is the shape, which depends on the position and on
// whether the neighbour outside has the same colour.
TZQ7BmCalendar::TBands TZQ7BmCalendar::IntervalBands(int Index) const {
    const int a = anchor_, e = dragEnd_;
    const int lo = std::min(a, e), hi = std::max(a, e);
    const int first = FirstCell(), len = DaysInMonth();
    const TBands anchor = OwnBands(a - first + 1);
    TZQ7TipusTramat shape;
    if (Index > lo && Index < hi) {
        shape = tZQ3ttCale_Segueix;
    } else if (Index == a && a == e) {
        shape = anchor.ts;
    } else {
        const TBands own = Index == a ? anchor : OwnBands(Index - first + 1);
        // A day that already continues a band of the same colour keeps its shape, so the interval
        // merges with that band instead of cutting it.
        if (IsContinue(own.ts) && own.cs == anchor.cs) {
            shape = own.ts;
        } else if (Index == lo) {
            // The left end is drawn as a start, unless the day before has the same colour and does
            // not itself end there; then the band runs on. With the 1st in cell 3, cell 10 is day
            // 8, so the day before is 10 - 3 = 7. The right end mirrors this with the day after,
            // 10 - 3 + 2 = 9.
            shape = tZQ3ttCale_Inici;
            const int before = Index - first;   // day of the month before
            if (before >= 1) {
                const TBands b = OwnBands(before);
                if (b.cs == anchor.cs && b.ts != tZQ3ttCale_Fi) shape = tZQ3ttCale_Segueix;
            }
        } else {
            shape = tZQ3ttCale_Fi;
            const int after = Index - first + 2;
            if (after <= len) {
                const TBands b = OwnBands(after);
                if (b.cs == anchor.cs && b.ts != tZQ3ttCale_Inici) shape = tZQ3ttCale_Segueix;
            }
        }
    }
    // A hatched or outlined starting day passes its family on to the start, middle and end shapes.
    // A plain one, or one without a band, leaves them plain.
    if (shape >= tZQ3ttCale_Inici && shape <= tZQ3ttCale_Fi) {
        const int family = Family(anchor.ts);
        if (family == 1 || family == 2) shape = InFamily(shape, family);
    }
    // The lower band follows the interval only when the starting day has one colour for both
    // halves. Otherwise the lower half has no shape of its own and is filled with the starting
    // day's lower colour.
    TBands r{shape, tZQ3ttCale_Cap, anchor.cs, anchor.ci};
    if (anchor.cs == anchor.ci) r.ti = shape;
    return r;
}

// Adjusts the day just left of the interval while dragging to the left, so that its own band meets
// the new edge properly. AfterIntervalBands does the same on the right.
TZQ7BmCalendar::TBands TZQ7BmCalendar::BeforeIntervalBands(int Index) const {
    const int first = FirstCell(), day = Index - first + 1;
    const TBands next = IntervalBands(Index + 1);
    TBands own = OwnBands(day);
    const int whole = static_cast<int>(EncodeDate(year_, month_, day));
    if (!onlyMonth_ && std::find(MarkedDates.begin(), MarkedDates.end(), whole) != MarkedDates.end()) return own;
    const int f = Family(own.ts);
    // With another colour, the interval cuts the day's band off here: it becomes an end if the day
    // before shares its colour, or a single day if it stands alone.
    if (own.cs != next.cs) {
        if (f >= 0) {
            const bool joinedBefore = day > 1 && OwnBands(day - 1).cs == own.cs;
            own.ts = InFamily(joinedBefore ? tZQ3ttCale_Fi : tZQ3ttCale_1EleSol, f);
        }
    } else if (IsContinue(next.ts)) {
        const int nf = Family(next.ts);
        // With the same colour and an interval that runs on, the day must open towards it: an end
        // becomes a middle piece and a single day becomes a start.
        if (own.ts == InFamily(tZQ3ttCale_Fi, nf)) own.ts = InFamily(tZQ3ttCale_Segueix, nf);
        else if (own.ts == InFamily(tZQ3ttCale_1EleSol, nf)) own.ts = InFamily(tZQ3ttCale_Inici, nf);
    }
    if (own.cs == own.ci) own.ti = own.ts;
    return own;
}

TZQ7BmCalendar::TBands TZQ7BmCalendar::AfterIntervalBands(int Index) const {
    const int first = FirstCell(), day = Index - first + 1, len = DaysInMonth();
    const TBands prev = IntervalBands(Index - 1);
    TBands own = OwnBands(day);
    const int whole = static_cast<int>(EncodeDate(year_, month_, day));
    if (!onlyMonth_ && std::find(MarkedDates.begin(), MarkedDates.end(), whole) != MarkedDates.end()) return own;
    const int f = Family(own.ts);
    if (own.cs != prev.cs) {
        if (f >= 0) {
            const bool joinedAfter = day < len && OwnBands(day + 1).cs == own.cs;
            own.ts = InFamily(joinedAfter ? tZQ3ttCale_Inici : tZQ3ttCale_1EleSol, f);
        }
    } else if (IsContinue(prev.ts)) {
        const int pf = Family(prev.ts);
        if (own.ts == InFamily(tZQ3ttCale_Inici, pf)) own.ts = InFamily(tZQ3ttCale_Segueix, pf);
        else if (own.ts == InFamily(tZQ3ttCale_1EleSol, pf)) own.ts = InFamily(tZQ3ttCale_Fi, pf);
    }
    if (own.cs == own.ci) own.ti = own.ts;
    return own;
}

// Picks the bands that PaintCell and PaintMark draw. During a drag, the interval and the one day
// beyond its moving end are changed. Dragging from cell 12 to cell 9 affects 9 to 12 and cell 8,
// while cell 13 keeps its own bands.
void TZQ7BmCalendar::DayBands(int Index, TZQ7TipusTramat& TipusSup, TColor& ColorSup, TZQ7TipusTramat& TipusInf,
                              TColor& ColorInf) const {
    TBands b{tZQ3ttCale_Cap, tZQ3ttCale_Cap, BackgroundColour(), BackgroundColour()};
    const int day = Index - FirstCell() + 1;
    if (OnObteColorFons && day >= 1 && day <= DaysInMonth()) {
        const int a = anchor_, e = dragEnd_;
        const int eDay = e - FirstCell() + 1;
        if (dragging_ && e > 0 && Index >= std::min(a, e) && Index <= std::max(a, e)) b = IntervalBands(Index);
        else if (dragging_ && e > 0 && e <= a && Index == e - 1) b = BeforeIntervalBands(Index);
        else if (dragging_ && e > 0 && e >= a && eDay >= 1 && eDay <= DaysInMonth() && Index == e + 1)
            b = AfterIntervalBands(Index);
        else b = OwnBands(day);
    }
    TipusSup = b.ts;
    ColorSup = b.cs;
    TipusInf = b.ti;
    ColorInf = b.ci;
}

// Draws a cell's two bands in three passes: the lower band, a thin line along its upper edge, then
// the upper band over both. In each family of four the codes mean start, middle, end and single
// day. Straight sides are rectangles and rounded ends are parts of an ellipse.
void DrawCalendarBands(TCanvas& C, const TRect& Rc, TColor Back, TZQ7TipusTramat ts, TColor cs, TZQ7TipusTramat ti,
                       TColor ci) {
    QPainter* p = C.Painter();
    if (!p) return;
    const int L = Rc.Left, T = Rc.Top, R = Rc.Right, B = Rc.Bottom;
    // For a cell 24 high at T = 0, k = 0 and v = 17: the upper band fills rows 2 to 17 and the
    // lower one 18 to 22, so the lower band shows as a narrow foot. Cells lower than 19 are drawn
    // one pixel higher.
    const int H = B - T, k = H < 19 ? -1 : 0, v = H / 2 + 5;
    const QRectF box(L + 1, T + 2 + k, (R - 1) - (L + 1), (B - 2) - (T + 2 + k));
    const int split = T + 2 + k + v, xMid = L + 1 + (R - L - 2) / 2;
    const QPointF rightSplit(R - 1, split), leftSplit(L + 1, split), topMid(xMid, T + 2 + k), bottomMid(xMid, B - 2);
    const QPointF centre = box.center();
    // Angles as the ellipse's own parameter, counter-clockwise from three o'clock.
    auto angle = [&](const QPointF& pt) {
        const double rx = box.width() / 2, ry = box.height() / 2;
        // Dividing by the radii gives the ellipse's parameter, which is what the pie and arc calls
        // expect, rather than the visible angle. The sign of y is turned because screen rows grow
        // downwards; a radius of zero is replaced by 1 to avoid a division by zero.
        double a = std::atan2(-(pt.y() - centre.y()) / (ry ? ry : 1), (pt.x() - centre.x()) / (rx ? rx : 1));
        return a * 180.0 / M_PI;
    };
    // The hatch: one white pixel a row, one column further right each row.
    auto brushOf = [&](TColor colour, bool hatched) {
        if (!hatched) return QBrush(ToQColor(colour));
        QImage pattern(8, 8, QImage::Format_RGB32);
        pattern.fill(ToQColor(colour));
        for (int i = 0; i < 8; ++i) pattern.setPixel(i, i, qRgb(255, 255, 255));
        return QBrush(pattern);
    };
    auto sector = [&](const QPointF& from, const QPointF& to, TColor colour, bool hatched, int outline) {
        // The sector runs counter-clockwise from the first point to the second. A span of zero or
        // less is raised by full turns, so right split to left split goes over the top and left
        // split to right split goes underneath.
        double a1 = angle(from), a2 = angle(to), span = a2 - a1;
        while (span <= 0) span += 360;
        p->save();
        p->setRenderHint(QPainter::Antialiasing, false);
        if (outline) {
            p->setPen(QPen(ToQColor(colour), outline));
            p->setBrush(Qt::NoBrush);
            // Qt takes these angles in sixteenths of a degree.
            p->drawArc(box, static_cast<int>(a1 * 16), static_cast<int>(span * 16));
        } else {
            p->setPen(QPen(ToQColor(colour), 1));
            p->setBrush(brushOf(colour, hatched));
            p->drawPie(box, static_cast<int>(a1 * 16), static_cast<int>(span * 16));
        }
        p->restore();
    };
    auto fill = [&](int x1, int y1, int x2, int y2, TColor colour, bool hatched) {
        if (x2 <= x1 || y2 <= y1) return;
        p->fillRect(QRect(x1, y1, x2 - x1, y2 - y1), brushOf(colour, hatched));
    };
    enum Part { Left, Right, Full };
    auto halfX = [&](Part part, int& x1, int& x2) {
        // The two halves share a column or so in the middle, which leaves no gap to the rounded
        // part. For a width of 24, the right half starts at 11 and the left half ends at 12.
        x1 = part == Right ? L + (R - L) / 2 - 1 : L;
        x2 = part == Left ? R - (R - L) / 2 : R;
    };
    auto upperRect = [&](Part part, TColor colour, bool hatched) {
        int x1, x2;
        halfX(part, x1, x2);
        fill(x1, T + 2 + k, x2, T + k + v + 1, colour, hatched);
    };
    auto lowerRect = [&](Part part, TColor colour, bool hatched) {
        int x1, x2;
        halfX(part, x1, x2);
        fill(x1, T + k + v + 1, x2, B + k - 1, colour, hatched);
    };
    // Covers the six rows above the split, inset by 5 on each side, to close the seam that the
    // ellipse's curve leaves between the two bands.
    auto strip = [&](TColor colour, bool hatched) { fill(L + 5, T + k + v + 1 - 6, R - 5, T + k + v + 1, colour, hatched); };
    // Draws the straight part of an outline. The background is cleared first, so no colour of an
    // earlier pass remains inside it, and then one or two lines are drawn. The clearing would
    // erase lines drawn before it, so the order counts.
    auto edge = [&](bool upper, int width, Part part, TColor colour) {
        const int x1 = part == Right ? L + (R - L) / 2 - 6 : L;
        const int x2 = part == Left ? R - (R - L) / 2 + 5 : R;
        if (upper && width == 1) fill(x1, T + k + 1, x2, T + k + 2, Back, false);
        else if (upper) fill(x1, T + k + 1, x2, B + k - 4, Back, false);
        else fill(x1, T + k + 4, x2, B + k + 1, Back, false);
        const int y = upper ? T + k + 2 : B + k - 2;
        fill(x1, y, x2, y + 1, colour, false);
        if (width == 2) {
            const int y2 = upper ? T + k + 3 : B + k - 3;
            fill(x1, y2, x2, y2 + 1, colour, false);
        }
    };

    // 1. The lower band.
    const bool hi = ti >= 5 && ti <= 8;
    // Codes 1 and 5 round the left side, 3 and 7 the right, and 4 and 8 both; 9 to 12 are the same
    // shapes as outlines. Code 0 and the middle pieces fill the full width.
    switch (ti) {
        case 1: case 5: sector(leftSplit, bottomMid, ci, hi, 0); lowerRect(Right, ci, hi); break;
        case 3: case 7: sector(bottomMid, rightSplit, ci, hi, 0); lowerRect(Left, ci, hi); break;
        case 4: case 8: sector(leftSplit, rightSplit, ci, hi, 0); break;
        case 9: sector(leftSplit, bottomMid, ci, false, 2); edge(false, 2, Right, ci); break;
        case 10: edge(false, 2, Full, ci); break;
        case 11: sector(bottomMid, rightSplit, ci, false, 2); edge(false, 2, Left, ci); break;
        case 12: sector(leftSplit, rightSplit, ci, false, 2); break;
        case 0: case 2: case 6: lowerRect(Full, ci, hi); break;
        default: break;
    }
    // 2. Its upper edge when the upper band has another colour.
    if (ci != cs) {
        switch (ti) {
            case 1: case 5: case 9: sector(topMid, leftSplit, ci, false, 1); edge(true, 1, Right, ci); break;
            case 2: case 6: case 10: edge(true, 1, Full, ci); break;
            case 3: case 7: case 11: sector(rightSplit, topMid, ci, false, 1); edge(true, 1, Left, ci); break;
            case 4: case 8: case 12: sector(rightSplit, leftSplit, ci, false, 1); break;
            default: break;
        }
    }
    // 3. The upper band.
    const bool hs = ts >= 5 && ts <= 8;
    switch (ts) {
        // When the upper colour is the background and the lower one is not, only the strip is
        // painted. A full upper rectangle starts on the same row as the thin edge line and would
        // erase it.
        case 0: case 2: case 6:
            if (ci == cs || cs != Back) upperRect(Full, cs, hs);
            else strip(cs, hs);
            break;
        case 1: case 5: sector(topMid, leftSplit, cs, hs, 0); upperRect(Right, cs, hs); strip(cs, hs); break;
        case 3: case 7: sector(rightSplit, topMid, cs, hs, 0); upperRect(Left, cs, hs); strip(cs, hs); break;
        case 4: case 8: sector(rightSplit, leftSplit, cs, hs, 0); strip(cs, hs); break;
        case 10: edge(true, 2, Full, cs); break;
        case 9: case 11: case 12:
            if (ts == 9) sector(topMid, leftSplit, cs, false, 2);
            else if (ts == 11) sector(rightSplit, topMid, cs, false, 2);
            else sector(rightSplit, leftSplit, cs, false, 2);
            if (ts == 9) edge(true, 2, Right, cs);
            else if (ts == 11) edge(true, 2, Left, cs);
            if (ci != cs) strip(Back, false);
            break;
        default: break;
    }
}

// Draws one day from the bottom up: background, bands, mark and number. A blank cell stops after
// its background, which also clears what an earlier month left there.
void TZQ7BmCalendar::PaintCell(TCanvas& C, int Index) {
    const TRect r = CellRect(Index);
    const std::string& text = cells_[Index];
    const TColor back = BackgroundColour();
    C.Brush.Color = back;
    C.FillRect(r);
    if (text == "  ") return;
    const int d = Index - FirstCell() + 1;
    TZQ7TipusTramat ts, ti;
    TColor cs, ci;
    DayBands(Index, ts, cs, ti, ci);
    if (OnObteColorFons) DrawCalendarBands(C, r, back, ts, cs, ti, ci);
    const TDateTime date = CellDate(Index);
    TFont f = Font();
    f.Color = IsWeekEnd(date) ? colors_.ColorWeekEnd : colors_.ColorDates;
    // The handler runs after the weekend or weekday colour has been chosen, so it can override it,
    // and the number is measured and drawn with whatever font it leaves.
    if (OnObteFontDia) OnObteFontDia(this, d, f);
    if (onlyMonth_) {
        int y, m, dd;
        DecodeDate(date, y, m, dd);
        for (int marked : MarkedDates) {
            int my, mm, md;
            DecodeDate(marked, my, mm, md);
            // The year is not compared, so a marked date shows in the same month and day of each
            // year. This holds for the month-only look; in the normal look OwnBands compares the
            // full date.
            if (md == dd && mm == m) {
                C.Brush.Color = clSilver;
                C.FillRect(TRect{r.Left, r.Top + 1, r.Right, r.Bottom - 2});
                break;
            }
        }
    }
    // Invalid days and a disabled calendar write their numbers greyed.
    if ((onlyValidDates_ && !IsValidDate(date)) || !Enabled()) {
        f.Style &= ~fsBold;
        C.Font = f;
        DrawDisabledText(C, text, -1, dtCenter | dtVCenter | dtSingleLine, r);
        return;
    }
    C.Font = f;
    C.TextOut((r.Left + r.Right - C.TextWidth(text)) / 2, r.Top + (r.Bottom - r.Top - C.TextHeight(text)) / 2, text);
}

// Paints the marked day again over its finished cell, so it has to run after PaintCell. It draws
// nothing in the month-only look, when disabled, on a blank cell, or without the focus unless
// TrackWhenUnfocused is set.
void TZQ7BmCalendar::PaintMark(TCanvas& C) {
    const int Index = anchor_;
    if (Index < 1 || Index > 42) return;
    if ((!TrackWhenUnfocused && !Focused()) || onlyMonth_ || !Enabled() || cells_[Index] == "  ") return;
    const TRect r = CellRect(Index);
    const std::string& text = cells_[Index];
    const int d = Index - FirstCell() + 1;
    const TDateTime date = CellDate(Index);
    TFont f = Font();
    f.Style |= fsBold;
    f.Color = IsWeekEnd(date) ? colors_.ColorWeekEnd : colors_.ColorDates;
    if (OnObteFontDia) OnObteFontDia(this, d, f);
    // Bold is dropped below size 8, where the digits would run together; this comes after the
    // handler, which may have changed the size.
    if (f.Size < 8) f.Style &= ~fsBold;
    const bool writable = !onlyValidDates_ || IsValidDate(date);
    auto number = [&] {
        if (!writable) return;
        C.Font = f;
        C.TextOut((r.Left + r.Right - C.TextWidth(text)) / 2, r.Top + (r.Bottom - r.Top - C.TextHeight(text)) / 2, text);
    };
    if (TrackStyle == tsButton) {
        C.Brush.Color = BackgroundColour();
        C.FillRect(r);
        if (OnObteColorFons) {
            TZQ7TipusTramat ts, ti;
            TColor cs, ci;
            DayBands(Index, ts, cs, ti, ci);
            DrawCalendarBands(C, r, BackgroundColour(), ts, cs, ti, ci);
        }
        number();
        C.Brush.Color = date_ == 0 ? clBtnFace : clBtnShadow;
        C.FrameRect(r);
    } else if (TrackStyle == tsEllipse) {
        // Code 0 with one colour for both bands fills the whole cell as two rectangles, so the
        // highlight covers it from side to side. The number is then written in the matching
        // highlight text colour.
        DrawCalendarBands(C, r, BackgroundColour(), tZQ3ttCale_Cap, clHighlight, tZQ3ttCale_Cap, clHighlight);
        f.Color = clHighlightText;
        number();
    } else if (OnDrawTrack) {
        // The handler draws this style completely; no number is written here on top of it.
        OnDrawTrack(this, C, r, false);
    }
    if (Focused() && TabStop) {
        if (QPainter* p = C.Painter()) {
            p->save();
            p->setPen(QPen(Qt::black, 1, Qt::DotLine));
            p->setBrush(Qt::NoBrush);
            p->drawRect(r.Left + 2, r.Top + 2, r.Right - r.Left - 5, r.Bottom - r.Top - 5);
            p->restore();
        }
    }
}

// Built on the first call and shared afterwards by all calendars. The corner pixel must stay
// magenta, because Paint takes the transparent colour from pixel (0, 0).
const TBitmap& TodayBitmap() {
    // 22 x 12: a small calendar page with a red heading and today's ring, on
    // a magenta ground that the button lets through.
    static const TBitmap picture = [] {
        TBitmap b(22, 12);
        QImage& img = b.Image();
        img.fill(QColor(0xFF, 0x00, 0xFF));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(6, 1, 10, 10), Qt::white);
        p.fillRect(QRect(6, 1, 10, 3), QColor(0xC0, 0x00, 0x00));
        p.setPen(QColor(0x40, 0x40, 0x40));
        p.drawRect(QRect(6, 1, 9, 9));
        p.setPen(QColor(0x00, 0x00, 0xC0));
        p.drawRect(QRect(9, 5, 3, 3));
        return b;
    }();
    return picture;
}

// Lists the areas of a partial repaint: 0 is the whole control, 1 the marked cells, 2 the day
// cells, 3 the title and cells, 4 the day names and cells, and 5 all three. Except for 0, the
// present and the previous marked cell are added each time, so an old mark disappears.
std::vector<TRect> TZQ7BmCalendar::RepaintRects(int Part) const {
    const TLayout& l = layout_;
    std::vector<TRect> rects;
    if (Part == 0) return {ClientRect()};
    const TRect title = TitleRect();
    const TRect names{l.m, l.m + l.h, ClientRect().Right - l.m, l.m + 2 * l.h};
    TRect cells = GridRect();
    if (showNumWeek_) cells.Left = l.m;   // the week numbers follow the cells
    if (Part == 3 || Part == 5) rects.push_back(title);
    if (Part == 4 || Part == 5) rects.push_back(names);
    if (Part >= 2 && Part <= 5) {
        rects.push_back(cells);
        rects.push_back(TodayRect());
    }
    for (int cell : {anchor_, prevMark_})
        if (cell >= 1 && cell <= 42) rects.push_back(CellRect(cell));
    return rects;
}

// Does nothing before the window exists, which lets the setters and the constructor call it
// freely. The update is queued and Paint then redraws within the given areas.
void TZQ7BmCalendar::RepaintPart(int Part) {
    QWidget* w = Handle();
    if (!w) return;
    for (const TRect& r : RepaintRects(Part)) w->update(QRect(r.Left, r.Top, r.Width(), r.Height()));
}

void TZQ7BmCalendar::PaintFrame(TCanvas& C) {
    const int d = BorderSingle ? 2 : 0;
    auto bevel = [&](TCalendarBevelCut cut, int inset, int right, int bottom) {
        // A raised bevel is light at the top and left and dark at the bottom and right, a lowered
        // one the reverse. With no bevel both sides take the face colour, so the line is still
        // drawn but does not stand out.
        const TColor lightSide = cut == bvRaised ? clBtnHighlight : cut == bvLowered ? clBtnShadow : clBtnFace;
        const TColor darkSide = cut == bvRaised ? clBtnShadow : cut == bvLowered ? clBtnHighlight : clBtnFace;
        C.Pen.Color = lightSide;
        C.MoveTo(inset, bottom);
        C.LineTo(inset, inset);
        C.LineTo(right, inset);
        C.Pen.Color = darkSide;
        C.MoveTo(right, inset);
        C.LineTo(right, bottom);
        C.LineTo(inset - 1, bottom);
    };
    bevel(BevelInner, 1, layout_.width - d - 2, layout_.height - d - 2);
    bevel(BevelOuter, 0, layout_.width - d - 1, layout_.height - d - 1);
}

// Month arrows point up and down, and year arrows are double triangles pointing left and right.
// The points scale with the arrow's size: a = 16 gives a margin q of 4 and a middle of 8.
void TZQ7BmCalendar::PaintArrow(TCanvas& C, int Which) {
    const TRect r = ArrowRect(Which);
    const int a = layout_.a, q = a / 4, half = a / 2;
    const int left = r.Left, top = r.Top, right = r.Right, bottom = r.Bottom;
    C.Brush.Color = BackgroundColour();
    C.FillRect(r);
    // Edged like a button.
    C.Pen.Color = clBtnHighlight;
    C.MoveTo(left, bottom - 1);
    C.LineTo(left, top);
    C.LineTo(right - 1, top);
    C.Pen.Color = clBtnShadow;
    C.MoveTo(right - 1, top);
    C.LineTo(right - 1, bottom - 1);
    C.LineTo(left - 1, bottom - 1);
    C.Brush.Color = colors_.ColorArrow;
    C.Pen.Color = colors_.ColorArrow;
    const int cy = top + half;
    switch (Which) {
        case 1:   // month back
            C.Polygon({{left + q, bottom - q - 1}, {right - q - 2, bottom - q - 1}, {left + half, top + q}});
            break;
        case 2:   // month forward
            C.Polygon({{left + q, top + q}, {right - q - 2, top + q}, {left + half, bottom - q - 1}});
            break;
        case 0:   // year back
            C.Polygon({{right - q, top + q}, {right - q, bottom - q}, {left + half, cy}});
            C.Polygon({{left + half, top + q}, {left + half, bottom - q}, {left + q - 1, cy}});
            break;
        default:  // year forward
            C.Polygon({{left + half, top + q}, {left + half, bottom - q}, {right - q, cy}});
            C.Polygon({{left + q - 1, top + q}, {left + q - 1, bottom - q}, {left + half, cy}});
            break;
    }
}

// Paints everything from back to front. The mark comes after the cells it covers, and the today
// button comes last because it lies over the bottom row of the grid.
void TZQ7BmCalendar::Paint() {
    TCanvas& c = *Canvas();
    const TLayout& l = layout_;
    c.Brush.Color = Color();
    c.FillRect(ClientRect());
    PaintFrame(c);
    // Title between the arrows, on button face, at the bottom of its area.
    const TRect t = TitleRect();
    c.Brush.Color = clBtnFace;
    c.FillRect(t);
    // A month of 0 means that no date has been decoded yet; the test keeps it from indexing the
    // names at -1.
    std::string title = (month_ >= 1 ? MonthNames[month_ - 1] : std::string()) + " " + std::to_string(year_);
    TFont tf = Font();
    tf.Color = colors_.ColorTitle;
    tf.Style |= fsBold;
    c.Font = tf;
    c.TextOut((t.Left + t.Right - c.TextWidth(title)) / 2, t.Bottom - c.TextHeight(title), title);
    for (int k = 0; k < 4; ++k)
        if (ArrowShown(k)) PaintArrow(c, k);
    // Day-name row on button face, with its engraved lines.
    const int clientWidth = ClientRect().Right;
    c.Brush.Color = clBtnFace;
    c.FillRect(TRect{l.m, l.m + l.h, clientWidth - l.m, l.m + 2 * l.h});
    TFont nf = Font();
    nf.Color = colors_.ColorTitle;
    c.Font = nf;
    const int namesLeft = 2 * l.m + (showNumWeek_ ? 3 * l.w : 0);
    if (showNumWeek_) {
        // The text is Latin-1, where the byte B0 is the degree sign, giving the usual abbreviation
        // for number.
        const std::string n = "N\xB0";
        c.TextOut(l.m + (3 * l.w - c.TextWidth(n)) / 2, l.m + l.h, n);
    }
    for (int col = 0; col < 7; ++col) {
        // The names are stored from Monday and rotated to the chosen first day: with a start of 7,
        // column 0 takes entry 6, Sunday, and column 1 takes entry (6 + 1) % 7 = 0, Monday.
        const std::string& name = DayNames[(startOfWeek_ - 1 + col) % 7];
        const int x = namesLeft + 3 * l.w * col;
        c.TextOut(x + (3 * l.w - c.TextWidth(name)) / 2, l.m + l.h, name);
    }
    auto line = [&c](TColor colour, int x1, int y1, int x2, int y2) {
        c.Pen.Color = colour;
        c.MoveTo(x1, y1);
        c.LineTo(x2, y2);
    };
    const int lineY = l.m + 2 * l.h - 3;
    line(colors_.ColorTitle, l.m + 3, lineY, l.width - 2 * l.m, lineY);
    line(clWhite, l.m + 3, lineY + 1, l.width - 2 * l.m, lineY + 1);
    if (showNumWeek_) {
        const int x = l.m + 3 + 3 * l.w;
        line(colors_.ColorTitle, x, l.m + l.h + 2, x, l.height - 4);
        line(clWhite, x + 1, l.m + l.h + 2, x + 1, l.height - 4);
    }
    for (int i = 1; i <= 42; ++i) PaintCell(c, i);
    PaintMark(c);
    if (showNumWeek_) {
        c.Font = nf;
        for (int row = 0; row < 6; ++row) {
            int first = 0;
            // Finds the first cell of the row that holds a day; its date gives the number for the
            // whole row. If weeks start on a Sunday, that is the number of the ISO week which ends
            // on that Sunday. Rows without days get no number.
            for (int col = 0; col < 7 && !first; ++col)
                if (cells_[row * 7 + col + 1] != "  ") first = row * 7 + col + 1;
            if (!first) continue;
            const std::string n = std::to_string(CalendarWeekNumber(CellDate(first)));
            const TRect cell = CellRect(row * 7 + 1);
            const TRect r{l.m, cell.Top, l.m + 3 * l.w, cell.Bottom};
            // A repaint of the cells alone must not leave the old number beneath.
            c.Brush.Color = BackgroundColour();
            c.FillRect(r);
            c.TextOut(r.Left + (r.Width() - c.TextWidth(n)) / 2, r.Top + (r.Height() - c.TextHeight(n)) / 2, n);
        }
    }
    const TRect today = TodayRect();
    // This area is cleared even when the button is hidden, so switching ShowToday off removes the
    // old picture.
    c.Brush.Color = BackgroundColour();
    c.FillRect(today);
    if (showToday_) {
        c.Pen.Color = clBtnHighlight;
        c.MoveTo(today.Left, today.Bottom - 1);
        c.LineTo(today.Left, today.Top);
        c.LineTo(today.Right - 1, today.Top);
        c.Pen.Color = clBtnShadow;
        c.MoveTo(today.Right - 1, today.Top);
        c.LineTo(today.Right - 1, today.Bottom - 1);
        c.LineTo(today.Left - 1, today.Bottom - 1);
        const TBitmap& picture = TodayBitmap();
        DrawTransparentBitmap(c, picture, TRect{today.Left + 2, today.Top + 2, today.Right - 2, today.Bottom - 2}, 0,
                              picture.Pixel(0, 0));
    }
}
