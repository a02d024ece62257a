// core/ZQ7TRAR.h
#pragma once

#include <functional>
#include <vector>

#include "platform/ui/windows/Forms.h"

class TPanel;
class TLabel;
class TZQ7Bevel;
class TZQ7BotoAceptar;
class TZQ7BotoSalir;
class TZQ7BotoF1;
class TZQ7BotoF3;

// The base modal dialog: a framed panel for the dialog's own fields, a title
// and the bottom row OK, SAL, F1 and F3, with the keys of the older
// text-mode screens: Enter moves to the next field, Backspace in an empty
// field goes back to the previous one, Esc leaves.
//
// A descendant creates its controls on Panell, calls FormCreate, sizes Panell
// and ends with ArrangeDialog.
class TTZQ7TRAR : public TForm {
public:
    explicit TTZQ7TRAR(TComponent* Owner);

    TPanel* Panell;
    TLabel* Titol;
    TZQ7Bevel* Requadre;
    TZQ7BotoAceptar* Aceptar;
    TZQ7BotoSalir* Cancelar;
    TZQ7BotoF1* ZQ7BotoF1;
    TZQ7BotoF3* ZQ7BotoF3;
    bool SwallowBackspace = false;

    void FormCreate();
    // Lays the dialog out around Panell; an empty list is the standard row
    // (from the right: SAL, OK, a gap, F3, F1).
    void ArrangeDialog(const std::vector<TControl*>& Buttons = {});
    void FormKeyDown(uint16_t& Key, TShiftState Shift);
    void FormKeyPress(char& Key);
    // Backspace on one of the dialog's buttons: back to the last field.
    void BotonsKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    void ZQ7BotoF3Click();

    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
};

// F3 in a field of a listing-condition prompt opens that prompt's lookup;
// the prompt controls install this (true when Parent is such a prompt).
extern std::function<bool(TWinControl* Parent)> PromptLookupHook;
