// core/ZQ7BUSGR.h
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "controls/windows/ZQ7Edit.h"
#include "platform/ui/windows/Forms.h"

class TPanel;
class TZQ7Bevel;
class TZQ7BotoAceptar;
class TZQ7BotoF1;
class TZQ7BotoF2;
class TZQ7BotoF3;
class TZQ7BotoSalir;
class TZQ7SGrid;
class TZQ7BUSGRF;

// The display type of a column of the search grid (the thousands of Length
// carry display flags).
using TSearchGridEditType = std::function<void(TZQ7SGrid* Grid, int Column, int Row, bool& Formatted,
                                               uint16_t& Decimals, uint16_t& Length, TZQ7TipusEdit& Type)>;
// Fills the window (Phase 1) and, when it asks to, reads it again after
// acceptance (Phase 2).
using TSearchGridSetUp = std::function<void(TObject* Owner, TZQ7BUSGRF* Form, uint8_t Phase)>;

// A small modal list of codes and descriptions that a set-up routine fills:
// found by typing into two search edits or by moving in the grid, sorted by a
// column title, several lines marked in the multi-selection mode.
class TZQ7BUSGRF : public TForm {
public:
    explicit TZQ7BUSGRF(TComponent* Owner);

    TZQ7Bevel* Requadre;
    TZQ7BotoF1* ZQ7BotoF1;
    TZQ7BotoF3* ZQ7BotoF3;
    TZQ7BotoF2* ZQ7BotoF2;
    TPanel* Panell;
    TZQ7SGrid* GridCerca;   // row 0 titles; column 0 the code, 1 the description
    TZQ7Edit* CodiBusca;
    TZQ7Edit* ConcepteBusca;
    TZQ7BotoAceptar* Aceptar;
    TZQ7BotoSalir* Sortir;

    // Settings the set-up routine may change.
    bool Descending = false;
    bool TitleRowPressed = false;
    TSearchGridEditType EditType;
    bool TitleSorting = true;
    bool SearchEdits = false;
    uint16_t SearchColumn = 0;
    uint16_t CodeColumn = 0;
    bool MultiSelection = false;
    int MaximumLength = 0;   // of the joined descriptions with multi-selection; 0 no limit
    bool SetUpAgain = false;
    int FixedWidth = 0;
    int LastSortedColumn = -1;
    int HelpContext = 0;

    void FormCreate();
    void FormShow();
    void FormResize();
    void FormKeyDown(uint16_t& Key, TShiftState Shift);
    void FormMouseWheel(bool Up, TShiftState Shift);
    void AceptarClick();
    void ZQ7BotoF2Click();
    void GridCercaDblClick();
    void GridCercaKeyDown(uint16_t& Key, TShiftState Shift);
    void GridCercaMouseDown(TMouseButton Button, int Y);
    void GridCercaTitolClick(int Column);
    TColor GridCercaObteColor(int ACol, int ARow);
    void CodiBuscaEnter();
    void ConcepteBuscaEnter();
    void SearchEditKeyDown(TZQ7Edit* Edit, uint16_t& Key);
    void EditBuscaChange(TZQ7Edit* Edit);
    void EditKeyPress(char& Key);

    // Goes to the first line that the typed text finds (a pattern, an equal
    // start, else the first line that sorts after it).
    void IncrementalSearch();
    // With a pattern: the next / previous line that matches it.
    void NextMatch();
    void PreviousMatch();
    // Column widths and the search edits from the columns' display types.
    void SizeColumns();
    // The sizes the window may be dragged to.
    void TrackingSizes(int& MinWidth, int& MaxWidth, int& MinHeight, int& MaxHeight) const;

    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    bool HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;

private:
    friend int ShowSearchGridForm(const TSearchGridSetUp&, TObject*, std::string&, std::string&);
    bool patternSet() const;
    void goToRow(int Row);
    int pageRows() const;
    void applyTrackingSizes();
    bool shown_ = false;
    bool resizing_ = false;
};

// Shows the search grid that SetUp fills; Code and Description are the
// starting search texts and, on 1 (OK) or 6 (F2), the choice (several joined,
// each followed by #2, with multi-selection). Anything else, and an empty
// list, answers 2.
int ShowSearchGridForm(const TSearchGridSetUp& SetUp, TObject* Owner, std::string& Code, std::string& Description);
