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
class QWidget;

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

    // Dragging rows between the lists with the mouse (client points of the
    // grid pressed): from the available fields into the visible ones before
    // the row under the mouse, or from the visible ones out of the list.
    void DragPress(TZQ7SGrid* Source, int X, int Y);
    void DragMove(int X, int Y);
    void DragRelease(int X, int Y);
    bool Dragging() const { return dragging_; }
    // The visible list's row the drop goes before while dragging over it (-1 none).
    int DropRow() const { return dropRow_; }

private:
    void layout();
    void setButtonState(int State);
    void rowButtons();
    bool isEndRow(int Row) const;
    void focusOK();
    TColor colour_ = 0;
    int buttonState_ = 0;
    bool insertMode_ = false;
    // the drag
    int dropTarget(TZQ7SGrid* Target, const TPoint& Screen);
    void showDropLine(int Row);
    TZQ7SGrid* dragSource_ = nullptr;
    TPoint pressAt_{};
    int dragTop_ = -1, dragBottom_ = -1, dropRow_ = -1;
    bool dragging_ = false;
    QWidget* dropLine_ = nullptr;
};
