// "Servicios y Herramientas": links to the maker's pages and mailboxes, the
// about window, the program update and the settings of the automatic update
// search; and the about window "Información del Programa".
#pragma once

#include "platform/ui/windows/Forms.h"

class TLabel;
class TZQ7CheckBox;
class TZQ7Edit;
class TZQ7BotoSalir;

class TZQ7SERVF : public TForm {
public:
    explicit TZQ7SERVF(TComponent* Owner);
    ~TZQ7SERVF() override;
    TZQ7CheckBox* BuscarActAuto;
    TZQ7Edit* Dias;
    TLabel* FechaBusqueda;
    TLabel* BuscarActAutoInactiu;  // shown when the search cannot be set
    TZQ7BotoSalir* BotoESC;
    // The update settings go back to their file when the window goes.
    void SaveUpdateSettings();
    // A days value is accepted from 5 to 365.
    static bool DiasValida(const std::string& Text);
    std::string LanguageFolder, ProductPart;
    // Asks, then starts the uninstaller and ends the program.
    void LDesinstalarClick();
};

// The uninstaller's entry of a program ("" when it has none).
std::string UninstallerEntry(const std::string& ProgramName);

class TZQ7ACERF : public TForm {
public:
    explicit TZQ7ACERF(TComponent* Owner);
};

// The windows as the shell's menus open them; they return when closed.
void ShowServicesWindow();
void ShowAboutWindow();
