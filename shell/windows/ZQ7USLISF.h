// ZQ7USLIS: the user selection window. Every user with the company it last
// worked in and a mark on the users working at this moment (tested every
// seven seconds on a short-lived thread per user); the letter typed or
// picked becomes the terminal's user (SelectUser).
#pragma once

#include <string>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7SGRID.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/StdCtrls.h"
#include "xbase/ZQ7TAULA.h"

class TZQ7USLISF : public TForm {
public:
    explicit TZQ7USLISF(TComponent* Owner);
    ~TZQ7USLISF() override;

    TLabel* Titol;
    TZQ7SGrid* GridUsu;
    TLabel* TexteTerminal;
    TZQ7Edit* LLetraUsuari;
    TZQ7BotoOkLlarg* Aceptar;
    TZQ7BotoCancelLlarg* Cancelar;
    TZQ7Taula* USU;
    TTimer* Timer;

    void FillUserGrid();
    void RefreshActivityMarks();
    void TimerTimer();
    void AceptarClick();
    void CancelarClick();
    void GridUsuTitolClick(int Column);
    // Whether a test pass is running (the window then closes at its end).
    bool Busy() const { return busy_; }
    // Test passes completed (for those who wait for the first one).
    int Passes() const { return passes_; }

private:
    void FormKeyDown(uint16_t& Key, TShiftState Shift);
    void MoveToFreeRow(int Step);
    bool CloseQuery();
    int sortedColumn_ = -1;
    bool descending_ = false;
    int askedColumn_ = -1;
    bool busy_ = false;
    int pending_ = 0;  // 1 a sort asked during a test, 2 a close asked
    int passes_ = 0;
};

// The terminal's user changed to another one (the login window when the
// new user's password differs); the current user again opens nothing here.
void SelectUser();
