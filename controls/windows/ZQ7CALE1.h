// controls/ZQ7CALE1.h
#pragma once

#include <map>
#include <memory>

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/windows/Controls.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/Graphics.h"

// Shape of a day's band: plain, hatched and outlined families of start,
// continue, end and a day alone.
enum TZQ7TipusTramat {
    tZQ3ttCale_Cap, tZQ3ttCale_Inici, tZQ3ttCale_Segueix, tZQ3ttCale_Fi, tZQ3ttCale_1EleSol,
    tZQ3ttCale_Inici_Ratllat, tZQ3ttCale_Segueix_Ratllat, tZQ3ttCale_Fi_Ratllat, tZQ3ttCale_1EleSol_Ratllat,
    tZQ3ttCale_Inici_Voltant, tZQ3ttCale_Segueix_Voltant, tZQ3ttCale_Fi_Voltant, tZQ3ttCale_1EleSol_Voltant
};
enum TTrackStyle { tsOwnerDraw, tsButton, tsEllipse };

struct TZQ7CalendarColors {
    TColor ColorArrow = clBlack;
    TColor ColorDates = clBlack;
    TColor ColorWeekEnd = clRed;
    TColor ColorTitle = clNavy;
    TColor ColorValid = clBlue;
    bool operator==(const TZQ7CalendarColors&) const = default;
};

// A date attached to an entry of the valid-date list (owned by who adds it).
class tDateObject : public TObject {
public:
    explicit tDateObject(TDateTime D) : Date(D) {}
    TDateTime Date;
};

using TObteColorFonsEvent = std::function<void(TObject* Sender, int ParIndex, TZQ7TipusTramat& TipusTramatSup,
                                               TZQ7TipusTramat& TipusTramatInf, TColor& ColorFonsSup,
                                               TColor& ColorFonsInf)>;
using TObteFontDia = std::function<void(TObject* Sender, int ParIndex, TFont& Font)>;
using TNotifyDateClick = std::function<void(TObject* Sender, int Index)>;
using TNotifyDateIntervalClick = std::function<void(TObject* Sender, int IndexAnt, int IndexSeg)>;
using TNewMonthEvent = std::function<void(TObject* Sender, TDateTime FromDate, TDateTime TillDate)>;
// The today button's picture (22 x 12; its top-left pixel is the colour it lets through).
const TBitmap& TodayBitmap();
// Owner drawing of the current day's mark.
using TDrawTrackEvent = std::function<void(TObject* Sender, TCanvas& Canvas, const TRect& TrackRect, bool IsUp)>;
// The panel's bevels around the calendar.
enum TCalendarBevelCut { bvNone, bvLowered, bvRaised };

// Makes the calendar known to component streams.
void RegisterCalendarClasses();

// ISO 8601 week number of a date (0 when the date arithmetic fails).
int CalendarWeekNumber(TDateTime D);
// 1 Monday .. 7 Sunday.
int IsoWeekday(TDateTime D);

// Draws a day cell's two bands (start, continue, end and alone shapes; plain,
// hatched or outlined) within the cell rectangle R over Back.
void DrawCalendarBands(TCanvas& C, const TRect& R, TColor Back, TZQ7TipusTramat TipusSup, TColor ColorSup,
                       TZQ7TipusTramat TipusInf, TColor ColorInf);

// One month as a grid of 7 x 6 day cells under a title and the day names.
class TZQ7BmCalendar : public TCustomControl {
public:
    explicit TZQ7BmCalendar(TComponent* Owner);
    ~TZQ7BmCalendar() override;
    std::string ClassName() const override { return "TZQ7BmCalendar"; }
    // Stored properties: the scalar ones (bevels, border, switches, date,
    // weekend, track style, key repeat, correction).
    static const TClassInfo* Class();
    const TClassInfo* ClassInfo() const override { return Class(); }

    // ---- properties
    TDateTime Date() const { return date_; }
    void SetDate(TDateTime Value);   // whole days; fires no OnDateChange
    int StartOfWeek() const { return startOfWeek_; }
    void SetStartOfWeek(int Value);
    // These four repaint the cells and the today button when changed.
    int StartOfWeekEnd() const { return startOfWeekEnd_; }
    void SetStartOfWeekEnd(int Value);
    uint8_t WeekEndDays() const { return weekEndDays_; }
    void SetWeekEndDays(uint8_t Value);
    bool OnlyMonth() const { return onlyMonth_; }
    void SetOnlyMonth(bool Value);
    bool OnlyValidDates() const { return onlyValidDates_; }
    void SetOnlyValidDates(bool Value);
    bool ShowNumWeek() const { return showNumWeek_; }
    void SetShowNumWeek(bool Value);
    bool ShowToday() const { return showToday_; }
    void SetShowToday(bool Value);
    TTrackStyle TrackStyle = tsButton;
    TCalendarBevelCut BevelInner = bvNone;
    TCalendarBevelCut BevelOuter = bvRaised;
    bool BorderSingle = false;   // the single border style
    uint16_t KeyRepeat() const { return keyRepeat_; }
    void SetKeyRepeat(uint16_t Value);
    int Correccio() const { return correccio_; }
    void SetCorreccio(int Value);
    const TZQ7CalendarColors& Colors() const { return colors_; }
    void SetColors(const TZQ7CalendarColors& Value);
    std::array<std::string, 7> DayNames;     // [0] Monday
    std::array<std::string, 12> MonthNames;  // [0] January
    std::array<std::string, 12> GetMonthNameList() const { return MonthNames; }
    std::array<std::string, 7> GetDayNameList() const { return DayNames; }
    // Names from the interface language's texts.
    void LoadLanguageTexts();

    // ---- stored with the calendar
    bool ParentFont = true;        // Font is stored while it is off
    bool ParentShowHint = true;    // ShowHint is stored while it is off
    TComponent* PopupMenu = nullptr;   // a reference to the menu component, kept and stored
    // The form's method each stored event names ("OnDateChange" -> name).
    std::map<std::string, std::string> EventMethods;
    TStringForms HintForms;   // an unchanged hint is written in the form it was read in
    bool GetShowHint() const { return ShowHint; }
    // Also stops taking the parent's setting.
    void SetShowHint(bool Value) {
        ShowHint = Value;
        ParentShowHint = false;
    }
    bool IsShowHintStored() const { return !ParentShowHint; }
    bool IsFontStored() const { return !ParentFont; }
    // The stored forms: Colors, DayNames, MonthNames and Font, each writing
    // through to the calendar.
    TPersistent* ColorsProps() const;
    TPersistent* DayNamesProps() const;
    TPersistent* MonthNamesProps() const;
    TPersistent* FontProps() const;

    bool ShowYearArrows = true;
    bool ShowMonthArrows = true;
    bool TrackWhenUnfocused = true;
    bool CrossMonths = true;
    TStringList ValidDates;          // short-date texts with their tDateObject
    std::vector<int> MarkedDates;    // whole day numbers painted as excluded

    TNotifyEvent OnDateChange, OnKeyCancel, OnKeyEnter, OnKillFocus;
    TNotifyDateClick OnDateMouseDown, OnDateClick;
    TNotifyDateIntervalClick OnDateMouseUp;
    TNewMonthEvent BeforeNewMonth, AfterNewMonth;
    TObteColorFonsEvent OnObteColorFons;
    TObteFontDia OnObteFontDia;
    TDrawTrackEvent OnDrawTrack;

    // ---- the grid
    // Text of cell 1..42: the day number, or two blanks outside the month.
    std::string CellText(int Index) const { return cells_[Index]; }
    int Anchor() const { return anchor_; }
    int FirstCell() const;
    int CellOfDay(int Day) const { return FirstCell() + Day - 1; }
    // The date a cell stands for (outside the month too).
    TDateTime CellDate(int Index) const;
    int DragEnd() const { return dragEnd_; }
    bool Dragging() const { return dragging_; }
    bool IsWeekEnd(TDateTime D) const;
    bool IsValidDate(TDateTime D) const;
    // Adds an entry to ValidDates (the object stays the caller's).
    void AddValidDate(tDateObject* Date);
    // The two bands a day cell is painted with: the owner's (OnObteColorFons),
    // silver for marked days, joined into the interval being dragged.
    void DayBands(int Index, TZQ7TipusTramat& TipusSup, TColor& ColorSup, TZQ7TipusTramat& TipusInf,
                  TColor& ColorInf) const;
    // The background of the cells.
    TColor BackgroundColour() const;

    // ---- layout (pixels)
    struct TLayout {
        int w = 0, h = 0, a = 16, m = 3, width = 0, height = 0;
    };
    const TLayout& Layout() const { return layout_; }
    void ComputeLayout();
    TRect GridRect() const;
    TRect CellRect(int Index) const;
    TRect TitleRect() const;
    TRect TodayRect() const;
    // Arrows: 0 year back, 1 month back, 2 month forward, 3 year forward.
    TRect ArrowRect(int Which) const;
    // Paints arrow square Which (0 year back, 1 month back, 2 month forward, 3 year forward).
    void PaintArrow(TCanvas& C, int Which);
    // The two bevels around the layout rectangle.
    void PaintFrame(TCanvas& C);
    // The areas repainted for part Part: 0 everything; 1 the current day;
    // 2 the cells and today button; 3 the title and as 2; 4 the day-name row
    // and as 2; 5 the title and as 4. Each takes the current and the
    // previously marked day along.
    std::vector<TRect> RepaintRects(int Part) const;
    void RepaintPart(int Part);
    bool ArrowShown(int Which) const;
    int HitTest(int X, int Y) const;   // cell 1..42, -1 elsewhere

    // ---- input
    void MoveDate(int Delta);
    int KeyDelta(uint16_t Key, TShiftState Shift) const;
    // Month k (1..12) from the title menu, same day (cut to the month's length).
    void ChooseMonth(int Month);
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    bool WantsKey(uint16_t Key, TShiftState Shift) const override;
    // The arrow step being repeated (0 none, 1 year back, 2 month back,
    // 3 month forward, 4 year forward).
    int AutoRepeat() const { return repeat_; }
    TTimer& RepeatTimer() { return *timer_; }

protected:
    void Paint() override;
    void FocusReceived() override;
    void DoExit() override;
    void FontChanged() override;

private:
    void Decode();
    void Rebuild(bool Force);
    void Interval(int Released);
    int StepDelta(int Step) const;   // 1..4 as AutoRepeat
    int DaysInMonth() const;
    int ValidIndex(TDateTime D) const;
    int NearestValid(int From, int Step) const;   // day of the month, 0 for none
    void PaintCell(TCanvas& C, int Index);
    void PaintMark(TCanvas& C);
    struct TBands {
        TZQ7TipusTramat ts, ti;
        TColor cs, ci;
    };
    TBands OwnBands(int Day) const;
    TBands IntervalBands(int Index) const;
    TBands BeforeIntervalBands(int Index) const;
    TBands AfterIntervalBands(int Index) const;
    TDateTime date_ = 0;
    int year_ = 0, month_ = 0, day_ = 0, prevYear_ = 0, prevMonth_ = 0;
    std::array<std::string, 43> cells_;
    int anchor_ = 0;
    bool dragging_ = false;
    int dragEnd_ = 0;
    int prevMark_ = 0, lastReleased_ = 0;
    int startOfWeek_ = 1;
    bool onlyMonth_ = false, showNumWeek_ = false;
    int startOfWeekEnd_ = 6;
    uint8_t weekEndDays_ = 2;
    bool onlyValidDates_ = false, showToday_ = true;
    uint16_t keyRepeat_ = 200;
    int correccio_ = 0;
    TZQ7CalendarColors colors_;
    // The stored forms of Colors, DayNames, MonthNames and Font.
    std::unique_ptr<TPersistent> colorsProps_, dayProps_, monthProps_, fontProps_;
    friend struct TCalendarStreamParts;
    TLayout layout_;
    int repeat_ = 0;
    TTimer* timer_;
};
