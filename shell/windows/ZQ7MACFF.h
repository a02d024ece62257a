// Window macros: named keyboard macros any user records and plays from a
// list ("Macros de Ventana"), and the dialog that names a new one.
#pragma once

#include <string>

#include "core/windows/ZQ7TRAR.h"

class TZQ7SGrid;
class TZQ7BotoINS;
class TZQ7BotoDEL;
class TZQ7BotoFIN;
class TZQ7BotoINI;
class TZQ7Edit;
class TTimer;

// Data root + table prefix + "MV" + Name + ".MCR".
std::string WindowMacroFile(const std::string& Name);

class TZQ7MACFIF : public TTZQ7TRAR {
public:
    explicit TZQ7MACFIF(TComponent* Owner);
    TZQ7SGrid* Llista;
    TZQ7BotoINS* NovaMacro;
    TZQ7BotoDEL* Borrar;
    TZQ7BotoFIN* ZQ7BotoFIN;
    TZQ7BotoINI* ZQ7BotoINI;
    TTimer* Timer;
    int MacroCount = 0;
    bool DoubleClicked = false;
    // Where a Shift selection of rows started (-1 none).
    int AnchorRow = -1;
    // The name the new-macro dialog gave.
    std::string NewMacroName;

    void LoadMacroList();
    void UpdateButtons();
    void AceptarClick();
    void NovaMacroClick();
    void BorrarClick();
    void ZQ7BotoFINClick();
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyUp(uint16_t& Key, TShiftState Shift) override;
};

class TZQ7MACF2F : public TTZQ7TRAR {
public:
    explicit TZQ7MACF2F(TComponent* Owner);
    TLabel* LNomMacro;
    TZQ7Edit* NomMacro;
    // The list window that asked for the name.
    TZQ7MACFIF* List = nullptr;
    void AceptarClick();
};

// The window macros list, modal; Tag is the menu item's (operation 10302).
void ShowWindowMacros(int Tag = 10302);
