// The global edit's configuration ("Configuración de la Edición Global"): the
// fields the grid shows, their order, the fixed leading columns and the
// condition of the records shown, written as the grid's layout file.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/ui/windows/Forms.h"

class TZQ7DBGrid;
class TZQ7SGrid;
class TZQ7Edit;
class TZQ7Boto2Lin;
class TZQ7BotoAceptar;
class TZQ7BotoSalir;
class TZQ7BotoINS;
class TZQ7BotoDEL;
class TLabel;

class TZQ7EGCF : public TForm {
public:
    explicit TZQ7EGCF(TComponent* Owner);

    TLabel* Titol = nullptr;
    TZQ7SGrid* Disponibles = nullptr;  // name, title
    TZQ7SGrid* Presentados = nullptr;  // title, name (hidden); the last row ends the list
    TLabel* LCondicions = nullptr;
    TZQ7Edit* EditCondiciones = nullptr;
    TZQ7Boto2Lin* BotoCampsIni = nullptr;
    TZQ7Boto2Lin* BotoCampoFijo = nullptr;
    TZQ7BotoINS* BotoINS = nullptr;
    TZQ7BotoDEL* BotoDEL = nullptr;
    TZQ7BotoAceptar* BotoAceptar = nullptr;
    TZQ7BotoSalir* BotoSortir = nullptr;
    int FixedCount = 0;

    // Fills the window for Grid. Additional index orders (OrderCount above 0)
    // and the images box are not offered here: they raise.
    void Configure(TZQ7DBGrid* Grid, int FileNumber, int OrderCount, int Fixed, bool ConditionVisible,
                   const std::string& Condition, bool ImagesVisible, bool ImagesChecked);
    // The visible list's field names, in order.
    std::vector<std::string> VisibleFields() const;
    // The available list's current field goes before the visible list's current row.
    void AddSelected();
    // The visible list's current row goes (never the end row).
    void DeleteVisible();
    // Every available field, the first two fixed.
    void InitialFields();
    // The current row becomes the last fixed one, or stops being fixed.
    void FixedField();
    // Writes the layout and ends with OK.
    void AceptarClick();

    void KeyDown(uint16_t& Key, TShiftState Shift) override;

private:
    void addVisible(int Row, const std::string& Title, const std::string& Name);
    void fillVisible(const std::vector<std::pair<std::string, std::string>>& Rows);
    TZQ7DBGrid* grid_ = nullptr;
    int fileNumber_ = -1;
};
