// listing/windows/DesignerDialogs.h: the designer's dialog buttons and the
// opening of each dialog by its unit name, as its button or menu does.
#pragma once

#include <string>
#include <vector>

class TFInforme;

struct TDesignerDialogButton {
    const char* Name;      // the button's object name
    const char* Caption;   // UTF-8
    const char* Unit;
};
const std::vector<TDesignerDialogButton>& DesignerDialogButtons();
// The unit names OpenDesignerDialog opens, in order.
const std::vector<std::string>& DesignerDialogUnits();

// Opens the dialog of Unit (DCONFIGU, DCONFIG2, SECOPC, FPSECCIO, MODIGRUP,
// INFOOPS, WizCol, FLLCAMPS, ZQ7LPROI, FPROPEAN, FPROPIMA, FPROPDIB, ALINEA, MODIREIX) over
// the designer window; an unknown unit raises saying so, and so does an
// element dialog on a listing without such an element.
void OpenDesignerDialog(TFInforme& Window, const std::string& Unit);
// Installs the section properties dialog the model asks for.
void InstallDesignerDialogs();
