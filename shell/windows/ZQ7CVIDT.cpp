// ZQ7CVIDT: the working date change, a month calendar and a date field.
#include <cmath>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7CALE1.h"
#include "controls/windows/ZQ7Edit.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7TRAR.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/DateTime.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/StdCtrls.h"
#include "shell/windows/ZQ7MAINF.h"

namespace {

// "dd/MM/yy": the short form of a date the field shows.
std::string ShortDate(TDateTime D) {
    // Joins the first six characters to the ninth and tenth, so 25/03/2024 becomes 25/03/24; a
    // text under ten characters is returned unchanged.
    const std::string t = DateToText(D);
    return t.size() >= 10 ? t.substr(0, 6) + t.substr(8, 2) : t;
}

// The calendar holds the chosen date; the field and the month title mirror it. A pick in the
// calendar goes through ShowDate, which writes the field, and typing goes the other way through
// the field's OnChange. The filling_ flag keeps the first path from setting off the second.
class TZQ7CVIDTF : public TTZQ7TRAR {
public:
    explicit TZQ7CVIDTF(TComponent* Owner) : TTZQ7TRAR(Owner) {
        SetName("ZQ7CVIDTF");
        HelpContext = 215;
        Titol->SetCaption(CaptionTextOr(1150, "Fecha de Trabajo"));
        PanelTitol = new TLabel(this);
        PanelTitol->SetName("PanelTitol");
        PanelTitol->SetParent(Panell);
        PanelTitol->SetBounds(40, 40, 232, 20);
        Calendari = new TZQ7BmCalendar(this);
        Calendari->SetName("Calendari");
        Calendari->SetParent(Panell);
        Calendari->SetBounds(40, 62, 232, 170);
        Calendari->SetStartOfWeek(1);
        Calendari->SetKeyRepeat(200);
        Calendari->SetShowToday(false);
        Calendari->LoadLanguageTexts();
        Calendari->OnDateChange = [this](TObject*) { ShowDate(Calendari->Date()); };
        LHoy = new TLabel(this);
        LHoy->SetName("LHoy");
        LHoy->SetParent(Panell);
        LHoy->SetBounds(40, 238, 232, 16);
        LHoy->SetCaption("Hoy : " + ShortDate(Date()));
        LDataTreball = new TLabel(this);
        LDataTreball->SetName("LDataTreball");
        LDataTreball->SetParent(Panell);
        LDataTreball->SetCaption(CaptionTextOr(1151, "Fecha de trabajo"));
        LDataTreball->SetBounds(300, 90, 130, 16);
        DataTreball = new TZQ7Edit(this);
        DataTreball->SetName("DataTreball");
        DataTreball->SetParent(Panell);
        DataTreball->SetEditTipus(tData);
        DataTreball->SetMaxLength(8);
        DataTreball->SetBounds(300, 110, 80, 22);
        DataTreball->OnChange = [this](TObject*) {
            if (filling_) return;
            // The typed text is completed with today's short date as the model, and the calendar
            // moves only when the day differs, as trunc drops the time. ShowMonth follows and not
            // ShowDate, which would write over the text being typed.
            const std::string done = TZQ7Edit::CompleteShortDate(DataTreball->Text(), ShortDate(Date()));
            const TDateTime d = TextToDateOrNow(done);
            if (d != 0 && std::trunc(d) != std::trunc(Calendari->Date())) {
                Calendari->SetDate(d);
                shown_ = d;
                ShowMonth();
            }
        };
        ZQ7BotoF3->SetEnabled(false);
        // The button must not close the dialog by itself: AceptarClick stores the date first and
        // then sets mrOk.
        Aceptar->ModalResult = mrNone;
        Aceptar->OnClick = [this](TObject*) { AceptarClick(); };
        FormCreate();
        SetCaption("Cambio de Fecha");
        TFont tf = Titol->Font();
        tf.Color = 0x00EA7500;
        Titol->SetFont(tf);
        Panell->SetBounds(Panell->Left(), Panell->Top(), 460, 270);
        ArrangeDialog();
        SetWindowIconForOperation(this, 9610);
        try {
            // With a ProgramDate of 0 the dialog starts on today. An exception here is swallowed,
            // so the window still opens.
            ShowDate(ZQ7GLOB->ProgramDate != 0 ? ZQ7GLOB->ProgramDate : Date());
        } catch (...) {
        }
    }

    TLabel* PanelTitol;
    TZQ7BmCalendar* Calendari;
    TLabel* LHoy;
    TLabel* LDataTreball;
    TZQ7Edit* DataTreball;

    void ShowDate(TDateTime D) {
        shown_ = D;
        // Setting the calendar only for another day keeps this from going round in circles with
        // OnDateChange, which calls ShowDate again.
        if (std::trunc(Calendari->Date()) != std::trunc(D)) Calendari->SetDate(D);
        ShowMonth();
        filling_ = true;
        DataTreball->SetText(ShortDate(D));
        filling_ = false;
    }
    void ShowMonth() {
        int y = 0, m = 0, d = 0;
        DecodeDate(Calendari->Date(), y, m, d);
        // Months count from 1 and MonthNames from 0: March, month 3, reads entry 2.
        PanelTitol->SetCaption(Calendari->MonthNames[static_cast<size_t>(m - 1)] + " de " + IntToStr(y));
    }
    void AceptarClick() {
        // Without its time: a date chosen as "now" keeps no hours.
        ZQ7GLOB->SetProgramDate(std::trunc(Calendari->Date()));
        if (ZQ7MainF) ZQ7MainF->ShowSessionInfo();
        ModalResult = mrOk;
    }
    // A key used here is set to 0 so that no control handles it again. A or H jumps to today, but
    // with Ctrl or Alt held it goes on to the base class.
    void KeyDown(uint16_t& Key, TShiftState Shift) override {
        if (Key == VK_ESCAPE) {
            ModalResult = mrCancel;
            Key = 0;
            return;
        }
        if (Key == VK_RETURN) {
            AceptarClick();
            Key = 0;
            return;
        }
        if ((Key == 'A' || Key == 'H') && !(Shift & (ssCtrl | ssAlt))) {
            ShowDate(Date());
            Key = 0;
            return;
        }
        TTZQ7TRAR::KeyDown(Key, Shift);
    }

private:
    TDateTime shown_ = 0;
    bool filling_ = false;
};

}  // namespace

// True only when the dialog ends with mrOk, after AceptarClick has stored the date; Esc ends it
// with mrCancel and leaves ProgramDate as it was.
bool ShowWorkingDateDialog() {
    return ShowModalWindow(
               []() -> TCustomForm* {
                   auto* w = new TZQ7CVIDTF(Application);
                   KeepFormOnScreen(w);
                   return w;
               },
               9610) == mrOk;
}
