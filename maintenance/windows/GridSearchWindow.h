// The data grid's search and replace window ("Buscar / Substituir"): it works
// on its own copy of the grid's table, so searching and replacing never move
// the grid until a record is found.
#pragma once

#include <string>
#include <vector>

#include "maintenance/GridReplace.h"
#include "platform/ui/windows/Forms.h"

class TZQ7DBGrid;
class TZQ7Taula;
class TZQ7Edit;
class TZQ7ComboBox;
class TZQ7CheckBox;
class TZQ7BotoAceptar;
class TZQ7BotoSalir;
class TZQ7BotoF1;
class TZQ7BotoF3;
class TZQ7Bevel;
class TLabel;
class TPanel;

class TZQ7FinestraBusca : public TForm {
public:
    explicit TZQ7FinestraBusca(TZQ7DBGrid* Grid);
    ~TZQ7FinestraBusca() override;

    TZQ7BotoF3* BotoF3 = nullptr;
    TZQ7BotoF1* BotoF1 = nullptr;
    TZQ7Bevel* Requadre = nullptr;
    TPanel* Panel = nullptr;
    TLabel* Titol = nullptr;
    TLabel* LValor = nullptr;
    TLabel* LCamp = nullptr;
    TLabel* LCondicions = nullptr;
    TLabel* LSubstituir = nullptr;
    TZQ7ComboBox* ComboDescCamps = nullptr;
    TZQ7Edit* EditorAlfaNumeric = nullptr;
    TZQ7CheckBox* CheckDesdeInicio = nullptr;
    TZQ7Edit* Substituir = nullptr;
    TZQ7Edit* Condicions = nullptr;
    TZQ7BotoAceptar* Aceptar = nullptr;
    TZQ7BotoSalir* Cancelar = nullptr;
    TZQ7Taula* Taula = nullptr;  // the window's copy of the grid's table

    bool ModeSubstitucio = false;
    int ColumnaBusca = -1;
    // What the last replacement could not change (also told to the person).
    std::vector<TReplaceSkip> LastSkips;

    // Fills the window for Column of the grid in search or replace mode; false
    // when the grid's table has no file definition.
    bool Prepare(int Column, bool Replace);
    // The grid column of the combo's chosen item (-1 none).
    int SelectedFieldNumber() const;
    void ConfigureValueEditor();
    void FocusValueEditor();
    // Direction 0 first forwards, 1 next, 2 previous, 3 first backwards; the
    // grid's table moves to the match. False when nothing was found.
    bool RunSearch(int Direction, bool FromStart);
    void RunReplace();
    void AceptarClick();
    void CloseTable();

    void KeyPress(char& Key) override;

private:
    bool openTable();
    std::string text(int Number, const std::string& Fallback) const;
    TZQ7DBGrid* grid_;
    std::vector<int> columns_;  // the grid column of each combo item
};
