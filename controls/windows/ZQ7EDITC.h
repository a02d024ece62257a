// controls/ZQ7EDITC.h
#pragma once

#include <array>
#include <string>

#include "controls/windows/ZQ7CALE1.h"
#include "platform/ui/windows/Forms.h"

class TZQ7Edit;
class TZQ7Bevel;
class TZQ7BotoAceptar;
class TZQ7BotoFn;
class TZQ7BotoSalir;
class TLabel;
class TPopupTitle;

// The calendar that drops down from a date field: a month view and a view of
// the twelve months of the year. A chosen day is written back into the field.
class tZQ7EditcF : public TForm {
public:
    explicit tZQ7EditcF(TComponent* Owner);
    ~tZQ7EditcF() override;

    TZQ7Edit* EditOrigen = nullptr;
    TDateTime DataActual = 0;
    TDateTime DataInicial = 0;
    TDateTime DataMinima = 0, DataMaxima = 0;   // act only when both are set
    TStringList* DatesExcloses = nullptr;        // "yyyymmdd", the owner's
    bool VistaAny() const { return vistaAny_; }
    void SetVistaAny(bool Value);
    TZQ7BmCalendar* Calendari;
    std::array<TZQ7BmCalendar*, 12> Calendaris{};
    TZQ7BotoAceptar* ZQ7BotoAceptar;
    TZQ7BotoSalir* ZQ7BotoSalir;
    TZQ7Bevel* ZQ7Bevel1;
    TZQ7BotoFn* ZQ7BotoFn1;     // switches the year view
    TLabel* LHoy;               // today's date; a click chooses it
    TCustomControl* Shape2;     // the mark beside it, the same
    TCustomControl* PeriodeBaixa;
    TCustomControl* PeriodePuja;

    // Every change of the date goes through here.
    void ShowDate(TDateTime D);
    std::string TitleText() const;
    void HoyClick();
    void PeriodeBaixaClick();
    void PeriodePujaClick();
    void ZQ7BotoAceptarClick();
    void ZQ7BotoSalirClick();
    void ZQ7BotoFn1Click();
    void FormDeactivate();
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    bool HostEvent(QEvent* Event, const std::function<bool(QEvent*)>& Base) override;
    bool IsExcluded(TDateTime D) const;
    // Where the month view stands (the year view comes back there).
    void SetMonthPosition(int Left, int Top);
    // The monitor the field is on: the year view is centred on it.
    TRect Monitor{0, 0, 1024, 768};

private:
    void Arrange();
    void MarkExcluded(TZQ7BmCalendar& C);
    void CalendarDateChange(TObject* Sender);
    void Finish();
    bool vistaAny_ = false;
    bool closing_ = false;
    int monthLeft_ = 0, monthTop_ = 0;
    TPopupTitle* title_;
};

// Opens the pop-up for a typed date field. A field text that is no date is
// refused with a message and no pop-up opens.
void ShowDateCalendarPopup(TZQ7Edit& Field);
// Date fields open this pop-up with + (the program calls this at start-up:
// the fields' service table is another unit's static object).
void InstallDateCalendarPopup();
// The pop-up opened last (nullptr once it closed).
tZQ7EditcF* LastDateCalendarPopup();
