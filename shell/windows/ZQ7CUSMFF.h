// ZQ7CUSMF: the terminal settings window (" Configurar Terminal Usuario"): a
// user's interface language, date change, field colours, programmable keys
// and toolbar buttons on the identification page; printers, listing
// language and listing fonts on the printing page. A supervisor walks
// through every user; any other user sees only his own record.
#pragma once

#include <memory>

#include "controls/windows/ZQ7MantBar.h"
#include "maintenance/windows/ZQ7MANTR.h"
#include "xbase/ZQ7TAULA.h"

class TZQ7Boto2Lin;
class TZQ7DEdit;
class TZQ7Edit;
class TZQ7DCombo;
class TZQD7RadioGroup;
class TZQ7DCheckBox;
class TZQ7Marc;
class TZQ7SpeedBotoKv;
class TPanel;
class TUpDown;
class TFontPrinter;
class TSystemPrinter;

class TZQ7CUSMFF : public TTZQ7MANTR {
public:
    explicit TZQ7CUSMFF(TComponent* Owner);

    TZQ7Taula* ZQ7US;
    TZQ7TabSheet* Impressio;
    TLabel* LUsuari;
    TZQ7DEdit* Contrasenya;
    TZQ7Marc* MarcOperacio;
    TZQ7SpeedBotoKv* SpeedButtons[8] = {};
    TZQD7RadioGroup* Idioma;
    TZQD7RadioGroup* CanviData;
    TZQ7Marc* MarcPantalla;
    TPanel* MostraActius;
    TPanel* MostraInactius;
    TZQ7Boto2Lin* BotoCTCA;
    TZQ7Boto2Lin* BotoCFCA;
    TZQ7Boto2Lin* BotoCTCI;
    TZQ7Boto2Lin* BotoCFCI;
    TZQ7Marc* MarcTeclesProgramables;
    TZQ7DEdit* Tecles[9] = {};  // [2] .. [8]; [8] is UltimEdit
    TZQ7Boto2Lin* BotoRestaurar;
    // The printing page, slots 1 and 2 ([0] unused).
    TZQ7Marc* MarcImp[3] = {};
    TZQ7DCombo* NomImp[3] = {};
    TZQD7RadioGroup* ModoImp[3] = {};
    TZQ7DCombo* FonTxtImp[3] = {};
    // The centring corrections in millimetres (-20 to 20): shown from the
    // record by ShowMargins, stored by StoreMargins as they are changed.
    TZQ7Edit* MEsqImp[3] = {};
    TZQ7Edit* MSupImp[3] = {};
    TUpDown* UDMEsqImp[3] = {};
    TUpDown* UDMSupImp[3] = {};
    TZQ7DCheckBox* CheckColorImp[3] = {};
    TZQ7DCheckBox* CheckMembret[3] = {};
    TZQ7DCheckBox* CheckPautado[3] = {};
    TZQD7RadioGroup* IdiomaLlistesImp[3] = {};
    TZQ7SpeedBotoKv* BtnCentraImpre[3] = {};
    TZQ7Marc* MarcFontsImp;
    TZQ7Boto2Lin* BotoFontsImp[3] = {};  // Normal, Comprimida, Microcomprimida
    TPanel* DescFont[3] = {};
    TPanel* DescMidaFont[3] = {};
    // Whether the supervisor is at the window (every user) or a user at his own record.
    bool Supervisor = false;
    bool FullAccess = false;
    // Set once the record's state first changes with the code edit focused;
    // from then on state changes switch the editors.
    bool Ready = false;
    // A change of the logged-in user's printing still to be applied
    // (ApplyPrinterSettings).
    bool PrinterSettingsChanged = false;

    // The stored values shown: samples, listing fonts.
    void ShowScreenSettings();
    // The record's centring corrections in the four margin edits.
    void ShowMargins();
    // The four up-down positions into the record.
    void StoreMargins();
    // Each slot's print mode: the text-font combo only in text mode; for the
    // logged-in user's record, the program's text-mode flags follow.
    void PrintModeClick();
    // The record scrolled: the page on show follows it.
    void ZQ7USAfterScroll();
    // Initial values of the page on show, after the person agrees.
    void BotoRestaurarClick();
    // Colour of a sample: Kind 'T' text, 'F' background; stored at once.
    void ChooseFieldColour(TPanel* Sample, char Kind, const std::string& FieldName);
    // Listing font N ("N", "C", "E"); stored at once.
    void ChooseListingFont(int Index);
    // The toolbar buttons' icon string stored.
    void SpeedButtonClick();
    // The bar after a stored change or when its accept button is entered:
    // out of the fields; a user at his own record only closes the window.
    void RearmButtonBar();
    // The bar's states: the restore button, and F4 on the users' grid.
    bool BarStateChanged(TZQ7PosaBotons State);
    // F4 on the users' grid applies its condition again; Shift+F4 there, or
    // F4 on another page, is the bar's own F4.
    void GlobalEditF4Click();
    // INI: the first field of the page (on the printing page, entering it).
    void IniButtonClick();
    // Enter ends a walk that a frame's accelerator began (FIN).
    void EnterValidates(uint16_t& Key);
    // The operation picker for button Index (0 for F5); the choice stored.
    void ChooseButtonOperation(int Index);
    // For the logged-in user's record: language, colours, fonts and printers
    // into the running program.
    void ApplyOwnSettings();
    // The logged-in user's own record, as a non-supervisor opens the window.
    void ShowOwnTerminalSettings();
    // Both printer combos: the default printer first, then every installed
    // printer by its name without port or session (slot 2 only when enabled).
    void FillPrinterLists();
    // A printer chosen in slot 1 (Sender NomImp[1]) or 2 (any other sender):
    // stored with an empty text font, whose list then follows the printer.
    void NomImp1oImp2Change(TObject* Sender);
    // The 10-characters-per-inch device fonts of the slot's chosen printer.
    void FillTextFontList(int Slot);
    // The first printer whose base name is Name; nothing for "" or none.
    static void SelectPrinterByName(TSystemPrinter& Printer, const std::string& Name);
    // The face as the list shows it: a trailing "CPI" and the pitch digits
    // before it taken off ("COURIER 10CPI" gives "COURIER ").
    static std::string PrinterFontDisplayName(const std::string& Face);
    // Entering a text-font combo: the list built, the stored font chosen.
    void FonTxtImp1_2Enter(TObject* Sender);
    // A text font chosen for the logged-in user's slot 1 or 2.
    void FonTxtImpChange(int Slot);
    // A disabled text-font combo's field is emptied before the post.
    void ZQ7USBeforePost();
    // The logged-in user's listing languages follow the two groups.
    void IdiomaLlistesImp1_o_2Click();
    // Colour, letterhead and ruled-paper boxes of the logged-in user's record.
    void CheckColorClick();
    void CheckDestClick();
    // The logged-in user's printer slots and active configuration reloaded
    // from his record, when a change of them is pending.
    void ApplyPrinterSettings();
    // The editors of both pages on or off (off while a record is entered).
    void EnableEditors(bool Enable);
    void DataSourceStateChange() override;
    void FormDeactivate();
    bool HostEvent(QEvent* Event, const std::function<bool(QEvent*)>& Base) override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    // The printing page shows the record as the identification page does: the
    // bar in its record state.
    void PageControlChange() override;
    void FormClose() override;

    // What the colour and font choices ask the person; tests replace them.
    static std::function<bool(uint32_t& Colour)> PickColour;
    static std::function<bool(std::string& Face, std::string& Style, int& Size)> PickFont;
    // The printer whose device fonts a text-font list shows, by base name ("":
    // the default printer); nullptr when none can be reached. Tests give their own.
    static std::function<std::unique_ptr<TFontPrinter>(const std::string& Name)> OpenFontPrinter;

private:
    TNotifyEvent savedF4_;
    int savedF4Operation_ = 0;
    bool f4Replaced_ = false;
    int shownGlyphs_[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // The stored record in edit state; false while one is being entered.
    bool editStoredRecord();
    bool storeField(const std::string& Name, const std::string& Value);
    bool editable(const std::string& Control);
};

// The terminal settings window over the users table, until it closes.
void ShowTerminalSettingsWindow();
// The window opened over the users table as the menu opens it (a user who is
// no supervisor on his own record), not yet waited for.
std::unique_ptr<TZQ7CUSMFF> OpenTerminalSettingsWindow();
