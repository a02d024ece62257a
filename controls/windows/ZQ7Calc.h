// controls/ZQ7Calc.h
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Currency.h"
#include "platform/ui/windows/Forms.h"

class TCalcKeys;

// The pop-up calculator: a display, a paper roll of the last operations,
// number and operator keys, and peseta/euro conversion keys. Amounts are kept
// in ten-thousandths.
class TTCalc : public TForm {
public:
    explicit TTCalc(TComponent* Owner);
    ~TTCalc() override;

    void FormCreate();
    void FormClose();
    // A typed character or a key's tag.
    void GestioCaracter(char C);
    // A key of the window (its Tag): "," and "." the separator, A clear all,
    // C clear the display, others as typed.
    void TBotoClick(char Tag);
    void SpeedButton1Click() { CanviarMoneda(false); }   // pesetas to euros
    void SpeedButton2Click() { CanviarMoneda(true); }    // euros to pesetas
    // Ctrl+V: the clipboard's digits, signs and separators.
    void PasteDisplay();
    void AfegirCarDisplay(char C);
    void TreureCarDisplay();
    void ClearDisplay();
    void ClearAll();
    void DispBoxInTop();
    void TractarOperacio(char Op);
    void Calcular(char Op);
    void CanviarMoneda(bool ToPesetas);
    void ResultatFinal(char Ch);
    void FormatarDisplay();
    void VerifOverflow();

    const std::string& DisplayText() const { return display_; }
    void SetDisplayText(const std::string& Text) { display_ = Text; }
    const std::string& LabelText() const { return label_; }
    int64_t Accumulator() const { return acc_; }
    int EntryState() const { return state_; }
    char PendingOperator() const { return pending_; }
    const std::vector<std::string>& Paper() const { return paper_; }
    Currency Rate;
    int Decimals = 0;

    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;

    // The position file of the current user in the data root.
    static std::string PositionFileName();

private:
    void PaperLine(const std::string& Amount, char Mark);
    void ShowError();
    bool Apply(long double Value);   // rounds into the accumulator; false on overflow
    std::string display_ = "0";
    std::string label_ = "0";
    int64_t acc_ = 0;
    char pending_ = 0;
    int state_ = 0;
    char decimal_ = ',';
    int startLeft_ = 0, startTop_ = 0;
    std::vector<std::string> paper_;
    TCalcKeys* keys_;
    friend class TCalcKeys;
};

// Opens the calculator on Amount; the accepted result, or Amount when cancelled.
Currency RunCalculator(int Decimals, Currency Amount, Currency Rate);
// Numeric fields open the calculator with + (the program calls this at start-up).
void InstallCalculator();
