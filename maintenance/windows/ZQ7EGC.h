// The global edit's configuration ("Configuración de la Edición Global"): the
// fields the grid shows, their order, the fixed leading columns and the
// condition of the records shown, written as the grid's layout file.
#pragma once

#include <memory>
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
class TZQ7CheckBox;
class TStringList;
class TPanel;
class TZQ7SGridDragObject;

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
    TZQ7Boto2Lin* BotoCampoOrden = nullptr;
    TZQ7CheckBox* CheckImatges = nullptr;
    TZQ7BotoINS* BotoINS = nullptr;
    TZQ7BotoDEL* BotoDEL = nullptr;
    TZQ7BotoAceptar* BotoAceptar = nullptr;
    TZQ7BotoSalir* BotoSortir = nullptr;
    int FixedCount = 0;
    int SavedFixedCount = 0;
    // Leading rows that become additional index orders of the table (0: none, at most 5).
    int OrderCount = 0;
    // First line the file's title text number, then name + "\x02" + caption per offered field.
    std::unique_ptr<TStringList> ConditionFields;

    ~TZQ7EGCF() override;
    // Fills the window for Grid; again by INI, with the values it was opened with.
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
    // The current row becomes the last additional order, or stops being one.
    void OrderField();
    // An empty condition, or one the engine parses as logical over the grid's
    // table; otherwise message 346 and the edit keeps the focus.
    bool ConditionValid();
    // The field chooser over the condition fields: the chosen name goes in at the caret.
    void ChooseConditionField();
    // The rows after the fixed ones up to the order count: the wanted additional orders.
    std::vector<std::string> WantedOrders() const;
    // Rebuilds the table's index with the wanted orders after the declared
    // tags; false (the window stays) when the table cannot be had alone or
    // the index cannot be rebuilt.
    bool RebuildAdditionalOrders();
    // Discards every change: the window as it was opened.
    void Reconfigure();
    // Writes the layout and ends with OK.
    void AceptarClick();

    void KeyDown(uint16_t& Key, TShiftState Shift) override;

    // Dragging rows between the lists: the available ones are inserted into
    // the visible list at the row under the mouse; visible ones dropped on
    // the available list leave it. Points are the target list's own.
    // While over the visible list: true when a drop at (X, Y) is taken.
    bool DragOverVisible(int X, int Y);
    // The rows From..To of the source list dropped on the other list at (X, Y).
    bool DropOnVisible(int From, int To, int X, int Y);
    bool DropOnAvailable(int From, int To);
    // The line that marks where the rows would go.
    TPanel* MarcaInsercio = nullptr;

private:
    void startDrag(TZQ7SGrid* Source);
    void dragMove(TZQ7SGrid* Source, int X, int Y);
    void endDrag(TZQ7SGrid* Source, int X, int Y);
    int visibleRowAt(int Y) const;
    TZQ7SGrid* pressed_ = nullptr;  // the list the left button went down on
    int pressX_ = 0, pressY_ = 0;
    bool dragging_ = false;
    std::unique_ptr<TZQ7SGridDragObject> drag_;
    void addVisible(int Row, const std::string& Title, const std::string& Name);
    void fillVisible(const std::vector<std::pair<std::string, std::string>>& Rows);
    void layOut();
    TZQ7DBGrid* grid_ = nullptr;
    int fileNumber_ = -1;
    struct Opened {
        int orders = 0, fixed = 0;
        bool conditionVisible = true, imagesVisible = false, imagesChecked = false;
        std::string condition;
    } opened_;
};
