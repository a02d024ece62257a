// transfer/TREMPL.h: the company choice of the transfer and the interactive
// loop: choose companies, move them, and come back when the run asks to retry.
#pragma once

#include <string>

#include "xbase/windows/ZQ7EMPL.h"

// The company window of the transfer: several rows may be selected; OK with
// Shift+Ctrl+Alt held opens the configuration window instead.
class TTRFEMPLF : public TZQ7FEMPL {
public:
    explicit TTRFEMPLF(TComponent* Owner);
    void FormCreate() override;
    void AceptarClick() override;
    void ComboCarpetaChange() override;
    void NumeroEmpresaChange() override;
    void ZQ7BotoF4Click() override {}
    // Enter with Shift+Ctrl+Alt held, wherever the focus is (the OK button
    // itself clicks only on a plain Enter, the grid confirms at once), opens
    // the configuration window as a click on OK with those keys does.
    void FormKeyDown(uint16_t& Key, TShiftState Shift) override;
    // Whole rows are selected, the current one shown from the start; a
    // folder without companies says which folder was looked in, as the
    // program names it and as it lies on this machine.
    void ListLoaded() override;
    // The selected rows' company numbers and exercises, top to bottom.
    void SelectedCompanies(TStringList& Companies, TStringList& Exercises) const;
    // Whether Shift, Ctrl and Alt are all held (the window layer's answer;
    // tests may replace it).
    static std::function<bool()> ConfigurationKeysHeld;
    // Called each time the window is shown (tests drive it from here).
    static std::function<void(TTRFEMPLF& Window)> ShownHook;

private:
    // The configuration window (TTRCFGF), modal; the choice stays open.
    void ShowConfiguration();
};

// The remembered data folder: data root + ProgramName + ".TXT", else data
// root + "DATOS\"; a folder that is gone (not on a removable drive) gives
// "C:\KORVO".
std::string InitialDataFolder(const std::string& ProgramName);
// Writes the window's folder into that file (errors ignored).
void SaveDataFolder(const std::string& ProgramName, TTRFEMPLF& Window);
// "-x", "-y", "-w", "-h" switches; values that are not numbers are skipped.
void ApplyWindowSwitches(TCustomForm& Form);
// The company choice and the transfer windows until the user leaves.
void RunInteractiveTransfer();
