// "Servicios y Herramientas": links to the maker's pages and mailboxes, the
// about window, the program update and the settings of the automatic update
// search; and the about window "Información del Programa".
#pragma once

#include <string>
#include <vector>

#include "platform/ui/windows/Forms.h"

class TLabel;
class TZQ7CheckBox;
class TZQ7Edit;
class TZQ7BotoSalir;
class TUpDown;
class TZQ7CTId;
class TZQ7Marc;

class TZQ7SERVF : public TForm {
public:
    explicit TZQ7SERVF(TComponent* Owner);
    ~TZQ7SERVF() override;
    TZQ7CheckBox* BuscarActAuto;
    TZQ7Edit* Dias;
    TUpDown* UDdias;  // 5 to 365 days, on Dias
    TLabel* DAutoActualizaciones;
    TLabel* Ldias;
    TLabel* LFechaBusqueda;
    TLabel* FechaBusqueda;  // the date of the last search
    TLabel* BuscarActAutoInactiu;  // shown when the search cannot be set
    TZQ7BotoSalir* BotoESC;
    // The update settings go back to their file when the window goes.
    void SaveUpdateSettings();
    // A days value is accepted within the up-down's range.
    bool DiasValida(const std::string& Text) const;
    // The days can be changed only while the search is on and may be set.
    void BuscarActAutoCheckedChanged();
    // An arrow clicked: the person goes on in the days edit.
    void UDdiasClick();
    void PlaceUpdateSearch();
    void FormResize();
    TLabel* Servicios;  // the title, the window's caption
    TZQ7Marc* MarcServeisClientsKRV;  // around the customer-service links
    TZQ7Marc* MarcEinesiUtilitats;    // around the tool links
    TZQ7CTId* ZQ7CTId1;
    // The window's language changed: the title and the texts again.
    void ZQ7CTId1CambiaIdioma();
    std::string LanguageFolder, ProductPart;
    // Asks, then starts the uninstaller and ends the program.
    void LDesinstalarClick();

private:
    struct TText {
        TLabel* Label;
        int Number;
        std::string Default;
        bool WithProgram;  // the program's name after the text
    };
    std::vector<TText> texts_;
};

// The uninstaller's entry of a program ("" when it has none).
std::string UninstallerEntry(const std::string& ProgramName);

class TZQ7ACERF : public TForm {
public:
    explicit TZQ7ACERF(TComponent* Owner);
    TLabel* Programa;
    TLabel* LVersion;
    TLabel* Version;
    TLabel* LVersionSrv;  // with VersionSrv, only in client/server mode
    TLabel* VersionSrv;
    TLabel* Empresa4;  // the maker's mailbox
    TLabel* Empresa8;  // the maker's site
};

// The windows as the shell's menus open them; they return when closed.
void ShowServicesWindow();
void ShowAboutWindow();
