// The chooser of the preview's record hint fields ("Configuración
// Información"): the fields a file offers on the left, the ones the hint
// shows on the right in their order, ended by the list's end row; OK writes
// the user's hint field list (or deletes it when it is the default again).
#pragma once

#include <string>
#include <vector>

#include "core/windows/ZQ7MANTG.h"
#include "platform/ui/Graphics.h"

class TLabel;
class TZQ7Bevel;
class TZQ7Boto2Lin;
class TZQ7BotoAceptar;
class TZQ7BotoDEL;
class TZQ7BotoF1;
class TZQ7BotoF3;
class TZQ7BotoFIN;
class TZQ7BotoINI;
class TZQ7BotoINS;
class TZQ7BotoSalir;
class TZQ7SGrid;

class TZQ7PRWHCF : public TZQ7MantGF {
public:
    explicit TZQ7PRWHCF(TComponent* Owner);

    // Set by the opener before Prepare.
    int FileNumber = -1;
    std::string ListFileName;   // the .CNH file
    std::string DefaultList;    // names separated by ";"
    TColor HintColour = 0;

    TZQ7Bevel* Requadre = nullptr;
    TLabel *Titol = nullptr, *LDisponibles = nullptr, *LPresentados = nullptr;
    TZQ7SGrid *Disponibles = nullptr, *Presentados = nullptr;   // caption, name (hidden)
    TZQ7BotoFIN* BotoFIN = nullptr;
    TZQ7BotoF1* BotoF1 = nullptr;
    TZQ7BotoF3* BotoF3 = nullptr;
    TZQ7BotoINI* BotoINI = nullptr;
    TZQ7BotoDEL* BotoDEL = nullptr;
    TZQ7BotoINS* BotoINS = nullptr;
    TZQ7Boto2Lin* BotoCampsIni = nullptr;
    TZQ7BotoAceptar* BotoOK = nullptr;
    TZQ7BotoSalir* BotoESC = nullptr;

    // Lays the window out and fills both lists; then the opener shows it.
    void Prepare();
    // The names the visible list shows, in order (the end row left out).
    std::vector<std::string> ShownNames() const;
    // The colour of titles and frames Prepare chose.
    TColor Colour() const { return colour_; }
    bool InsertMode() const { return insertMode_; }
    int ButtonState() const { return buttonState_; }

    void FillAvailable();
    void ShowList(const std::string& List);
    void LoadShown();
    // The selected available fields go in at the visible list's current row.
    void AfegeixCampsSeleccionats();
    void BotoINSClick();
    void BotoDELClick();
    void BotoINIClick();
    void BotoFINClick();
    void BotoCampsIniClick();
    void BotoOKClick();
    // False (with a beep) for the end row, which stays.
    bool PresentadosEsborra(int Row);

    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;

private:
    void layout();
    void setButtonState(int State);
    void rowButtons();
    bool isEndRow(int Row) const;
    void focusOK();
    TColor colour_ = 0;
    int buttonState_ = 0;
    bool insertMode_ = false;
};
