// printing/windows/ZQ7LISR.h: the base of every listing request window: a
// conditions panel the descendants fill, a frame showing the user's printer
// configuration and the print-button bar. It turns the conditions into the
// one line listings print as their conditions, and gives the keyboard its
// listing-window behaviour (Home, End, Enter, Backspace, Esc, F3, F4).
#pragma once

#include <string>

#include "platform/ui/windows/Forms.h"

class TLabel;
class TPanel;
class TZQ7Bevel;
class TZQ7BotoDEL;
class TZQ7BotoF1;
class TZQ7BotoF3;
class TZQ7BotoINS;
class TZQ7BotonsImprimir;
class TZQ7Descripcio;
class TZQ7Marc;

class TTZQ7LISR : public TForm {
public:
    explicit TTZQ7LISR(TComponent* Owner);
    std::string ClassName() const override { return "TTZQ7LISR"; }

    TZQ7Bevel* Requadre;
    TZQ7Descripcio* MarcImpressores;
    TLabel *LImp, *LblNomImpressora, *LQua, *LblQualitat, *LPaper, *LblPaper, *LOrient, *LblOrientacio;
    TPanel* Panell;
    TZQ7Marc* Marc;
    TLabel* Titol;
    TLabel* TitolMarc;
    TZQ7BotonsImprimir* Botons;
    TZQ7BotoF1* ZQ7BotoF1;
    TZQ7BotoF3* ZQ7BotoF3;
    TZQ7BotoDEL* ZQ7BotoDEL;
    TZQ7BotoINS* ZQ7BotoINS;
    TWinControl* BotoNIL;
    bool SwallowBackspace = false;

    // The descendants call it once their conditions stand in Panell.
    void FormCreate();
    void FormActivate();
    void FormKeyDown(uint16_t& Key, TShiftState Shift);
    void FormKeyPress(char& Key);
    void BotonsKeyDown(uint16_t& Key, TShiftState Shift);
    void PanellEnter();
    void PanellExit();
    void ArrangeRequestFrame();
    virtual void ShowPrinterInfo();
    void UpdatePrinterFrame();
    // The conditions of the window in one line (CONDICIONES of the listings).
    std::string BuildConditionsText() const;

private:
    // True while the focus is inside the conditions panel.
    bool inConditions_ = false;
};

// The request window a control sits in (null outside one).
TTZQ7LISR* RequestWindowOf(TControl* Control);
