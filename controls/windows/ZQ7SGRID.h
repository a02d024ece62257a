// controls/ZQ7SGRID.h
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "controls/windows/ZQ7Edit.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/windows/Controls.h"

// The framework's editable string grid: typed cells, blank-row rules, rows
// inserted and deleted from the keyboard, movement after each cell, hidden
// columns that travel with their row, marks, selections and sorting.

enum TSAutoPos { apNo, apEsParaAlFinal, apContinuaAlFinal, apSgGuio };
enum TZQ7TipusAlineacio { taEsquerra, taCentrat, taDreta };
enum TZQBTipusOrdreSGrid { tosg_Cap, tosg_Ascendent, tosg_Descendent };

class TZQ7SGrid;
class TTimer;
class QScrollBar;
using TSGetEditTypeEvent = std::function<void(TObject* Sender, int ACol, int ARow, TZQ7TipusEdit& Tipus,
                                              uint16_t& Longitud, uint16_t& Decimals, bool& Formatat)>;
using TSGetAlineacioEvent = std::function<void(TObject* Sender, int ACol, int ARow, TZQ7TipusAlineacio& Alineacio)>;
using TSValidaEvent = std::function<bool(TObject* Sender, std::string& StringAValidar)>;
using TSValidaLineaEvent = std::function<bool(TObject* Sender, uint16_t& ColumnaAPosicionar, bool EsparaGuio)>;
using TSPreValidaEvent = std::function<bool(TObject* Sender)>;
using TSEntraLineaEvent = std::function<void(TObject* Sender, int ACol, int ARow)>;
using TSInsertaEvent = std::function<bool(TObject* Sender)>;
using TSEsborraEvent = std::function<bool(TObject* Sender)>;
using TSOnAutoIncrementaEvent = std::function<bool(TObject* Sender)>;
using TSOnObteColorEvent = std::function<TColor(int ACol, int ARow)>;
using TZQBOnInformaSiColumnaOrdenada = std::function<TZQBTipusOrdreSGrid(int ACol)>;
using TSTitolClickEvent = std::function<void(int Columna)>;
using TDrawCellEvent = std::function<void(TObject* Sender, int ACol, int ARow, const TRect& Rect, unsigned State)>;
// Cell states passed to TDrawCellEvent.
constexpr unsigned gdSelected = 1, gdFocused = 2, gdFixed = 4;
using TZQ1OnObteEstilCanvas = std::function<void(int ACol, int ARow, TCanvas* ACanvas)>;
// A clickable picture in a cell: the picture, its place (see the grid), the
// language text whose hint and caption parts go with it, its pointer and action.
using TZQ5CellGetInfoImatgeEvent =
    std::function<void(TObject* Sender, int ACol, int ARow, TBitmap*& CellImatge, TRect& CellRectImatge,
                       int& CellTagImatge, TCursor& CellCursorImatge, TNotifyEvent& CellCallBack)>;
using TSOrdenaGridEvent = std::function<void(TObject* Sender, int parColumna, int parFilaASituarse,
                                             std::string& parTexteOnSituarse, TStringList*& parLlistaInformacio)>;

// Cursors the framework registers for the title row of a sorted column.
constexpr TCursor crTitolOrdenatDescendent = -23, crTitolOrdenatAscendent = -24;
void RegisterSGridTitleCursors();

// Services of other units the grid calls; each unit installs its own.
struct TZQ7SGridServices {
    // Frees the process-wide help-hint window when one is shown.
    std::function<void()> FreeHelpHint;
    // Runs Proc behind the framework's wait window (title, message, cancellable).
    std::function<void(const std::string& Caption, const std::string& Message, bool Cancelable,
                       const std::function<void()>& Proc)>
        RunWithProgressText;
    // Draws rounded corners on a frame when visual styles are active.
    std::function<void(TCanvas& Canvas, const TRect& Rect, TColor Light, TColor Dark)> DrawThemedCorners;
    // The program's XP-look option (the cell editor then opens without selecting its text).
    std::function<bool()> XPLookOption;
};
extern TZQ7SGridServices ZQ7SGridServices;
// The framework's search test: "*rest" contains, "_" a blank text, "?" any
// character, otherwise a prefix; case and accents folded. At and Length give
// the matched part of Text (Length 0 when nothing of it is shown).
bool SGridMatchesSearchPattern(const std::string& Pattern, const std::string& Text);
bool SGridSearchMatch(const std::string& Pattern, const std::string& Text, size_t& At, size_t& Length);

// How a numeric cell is shown, from its stored value and the length flags
// (1001-1999 zero blank, 2000-2255 small font, 3001-3999 zero blank and whole
// numbers without decimals, 4000 always blank).
std::string SGridDisplayText(TZQ7TipusEdit Tipus, const std::string& Cell, int Longitud, int Decimals);
// The length below 1000 the editor and sorting use.
int SGridBaseLength(int Longitud);

// The grid's in-place editor: a typed field laid over the cell being edited.
// The grid owns two (text-like kinds and numeric kinds), made on first use.
class TZQ7SInplaceEdit : public TZQ7Edit {
public:
    explicit TZQ7SInplaceEdit(TZQ7SGrid* Grid);
    TZQ7SGrid* Grid() const { return grid_; }
    int16_t EditRow = 0, EditCol = 0;
    bool Validated = false;   // checked since the last key
    bool Valid = false;       // the last check passed
    int Linia = 1;
    // Checks the text by its kind and the grid's events; ForEnter: from Enter.
    bool ValidateCell(bool ForEnter);
    // Hides the editor and gives the focus back to the grid when it had it.
    void HideEditor();
    // The stored form the last check produced.
    const std::string& StoredValue() const { return stored_; }

    bool WantsKey(uint16_t Key, TShiftState Shift) const override;
    bool CommandKey(uint16_t& Key, TShiftState Shift) override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;

protected:
    void FocusReceived() override;
    void DoExit() override;

private:
    friend class TZQ7SGrid;
    TZQ7SGrid* grid_;
    std::string stored_;
    int pendingOverwrite_ = -1;   // the overwrite mode an opening asks for, set on focus
};

class TZQ7SGrid : public TCustomControl {
public:
    explicit TZQ7SGrid(TComponent* Owner);
    ~TZQ7SGrid() override;

    // ---- The grid's geometry and cells (rows and columns from 0).
    int RowCount() const { return static_cast<int>(rows_.size()); }
    void SetRowCount(int Value);
    int ColCount() const { return colCount_; }
    void SetColCount(int Value);
    int FixedRows = 1;
    int FixedCols = 1;
    int DefaultRowHeight = 19;
    int DefaultColWidth = 64;
    std::vector<int> ColWidths;   // per column; missing ones use DefaultColWidth
    int ColumnesNoVisibles = 0;
    std::string Cells(int ACol, int ARow) const;
    void SetCells(int ACol, int ARow, const std::string& Value);
    int Col() const { return col_; }
    int Row() const { return row_; }
    int TopRow() const { return topRow_; }
    // Moves the current cell through the cell-change rules; false when refused.
    bool MoveTo(int ACol, int ARow);
    void SetCol(int ACol) { MoveTo(ACol, row_); }
    void SetRow(int ARow) { MoveTo(col_, ARow); }
    bool RowSelect = false;     // whole-row selection
    bool RangeSelect = false;
    int SelectionTop() const { return selTop_; }
    int SelectionBottom() const { return selBottom_; }

    // ---- Stored properties.
    bool PermetInserir = true;
    bool PermetEnBlanc = false;
    bool PermetUltimaEnBlanc = false;
    bool Escritura = false;
    bool AnarAlFinal = false;
    bool FixarRowSelect = false;
    bool PermetCreixer = true;
    bool NoTreuElsGuions = false;
    TSAutoPos AutoPos = apContinuaAlFinal;
    TSAutoPos AutoRetro = apNo;

    // ---- Public members.
    int MarkColumn = -1;
    int SelectionColumn = -1;
    std::string SearchText;
    int SearchColumn = -1;
    TDateTime DefaultDate;
    bool KeepEditing = false;
    bool KeepRowHeight = false;
    bool ShiftRowSelect = true;
    bool ShiftRangeSelect = true;
    bool DrawCellHandled = false;
    int GridLineWidth = 1;
    TColor FrameColor() const { return frameColor_; }
    void SetFrameColor(TColor Color);
    TColor FrameHighlightColor() const { return frameHighlight_; }
    void SetFrameHighlightColor(TColor Color);

    // ---- Events.
    TSGetEditTypeEvent OnGetEditType;
    TSGetAlineacioEvent OnGetAlineacio;
    TSValidaEvent OnValida;
    TSValidaLineaEvent OnValidaLinea;
    TSPreValidaEvent OnPreValida;
    TSEntraLineaEvent OnEntraLinea;
    TSInsertaEvent OnInserta;
    TSEsborraEvent OnEsborra;
    TSEsborraEvent OnDEspresEsborra;
    TSInsertaEvent OnFesCalcul;
    TSOnAutoIncrementaEvent OnAutoIncrementa, OnAutoDecrementa;
    TNotifyEvent OnPolsatRetroCol1Fila1;
    TSTitolClickEvent OnTitolClick;
    TZQBOnInformaSiColumnaOrdenada OnInformaSiColumnaOrdenada;
    TSOnObteColorEvent OnObteColor, OnObteColorFont;
    std::function<bool(TObject* Sender, int ACol, int ARow, std::string& TexteAValidar)> OnValidaEspecialData;
    std::function<void(TObject* Sender, std::string& StringAValidar)> OnMostrarEditor;
    std::function<void(TObject* Sender, std::string& StringABuscar)> OnBusca;
    TSOrdenaGridEvent OnOrdenaGrid;
    TDrawCellEvent OnDrawCell, OnDrawCellAfegeixImatges;
    TZQ1OnObteEstilCanvas OnObteEstilCanvas;
    TZQ5CellGetInfoImatgeEvent OnCellGetInfoImatge;

    // ---- Operations.
    bool IsRowBlank(int Row) const;
    void InsertRowAt(int Row);
    void InsertRow() { InsertRowAt(row_); }
    bool DeleteRows(int FromRow, int ToRow);
    void FitLastColumn();
    void GoToFirstCell();
    void OpenEditor();
    bool CloseEditor();
    bool EditorVisible() const { return editorVisible_; }
    // The in-place editor's check of its text (ForEnter: from the Enter key).
    bool ValidateCell(bool ForEnter);
    // The kind, length and decimals the editor works with.
    TZQ7TipusEdit EditorKind() const { return edKind_; }
    // The editor last opened (null before the first opening).
    TZQ7SInplaceEdit* InplaceEditor() const { return editor_; }
    // One of the two editors, made when needed (numeric or text-like kinds).
    TZQ7SInplaceEdit* InplaceEditorFor(bool Numeric);
    std::string EditorText() const;
    void SetEditorText(const std::string& Text);
    // The caret in the editor's text (a position from 0).
    int EditorCaret() const;
    // The editor's text when it was last checked.
    const std::string& LastEditedText() const { return lastEdited_; }
    void SetRowMarked(int Row, bool Marked, bool Repaint);
    bool IsRowMarked(int Row) const;
    void SetRowSelected(int Row, bool Selected, bool Repaint);
    bool IsRowSelected(int Row) const;
    void ClearSelection();
    void InvalidateCell(int ACol, int ARow) { Invalidate(); }
    void SetDrawingEnabled(bool Enabled) { drawingEnabled_ = Enabled; if (Enabled) Invalidate(); }
    void SortByColumn(int ACol, bool Descending);
    void SetEnabled(bool Value) override;
    bool GetEnabled() const { return !disabledLook_; }
    bool CanFocus() const override;
    void AdvanceAfterEdit();
    void RetreatAfterBackspace();
    // The type, length (flags included) and decimals of a cell; money kinds
    // follow the company's money decimals unless Raw.
    void CellType(int ACol, int ARow, TZQ7TipusEdit& Tipus, uint16_t& Longitud, uint16_t& Decimals, bool Raw) const;

    // ---- Keys.
    bool WantsKey(uint16_t Key, TShiftState Shift) const override;
    bool CommandKey(uint16_t& Key, TShiftState Shift) override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    void KeyUp(uint16_t& Key, TShiftState Shift) override;
    // Updates the INS buttons of the owner (the message a row change posts).
    void WndProc(TMessage& Message) override;
    bool HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;
    // One wheel step (Up: away from the user): moves like the arrow keys.
    void WheelStep(bool Up, TShiftState Shift);
    // A scroll-bar move to a new top row; false when a cell being edited
    // did not validate (the scroll is blocked).
    bool ScrollTo(int NewTopRow);
    // The same for the horizontal scroll bar: a new first scrolled column.
    bool ScrollToColumn(int NewLeftCol);
    int LeftCol() const { return std::max(leftCol_, FixedCols); }
    // The clickable picture of a cell in client coordinates (columns and rows
    // counted from the first, whatever the scroll); false when there is none.
    bool CellImageRect(int ACol, int ARow, TRect& Rect, TBitmap** Image = nullptr, int* Tag = nullptr,
                       TCursor* Cursor = nullptr, TNotifyEvent* CallBack = nullptr) const;
    // The cell under a client point (row -1 or column -1 outside).
    void MouseToCell(int X, int Y, int& ACol, int& ARow) const;
    // Window names whose clicks are not replayed as row changes.
    bool ReplaysClickRowChange() const;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void SetParent(TWinControl* Parent) override;
    void SetBounds(int left, int top, int width, int height) override;

protected:
    // The base grid's cell-selection check, with the row-change rules.
    virtual bool SelectCell(int ACol, int& ARow);
    void Paint() override;
    void DoEnter() override;
    void DoExit() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

private:
    std::vector<std::vector<std::string>> rows_;
    int colCount_ = 5;
    int col_ = 1, row_ = 1, topRow_ = 1;
    int selTop_ = 1, selBottom_ = 1;
    friend class TZQ7SInplaceEdit;
    bool editorVisible_ = false;   // an editing of a cell is open
    TZQ7SInplaceEdit* textEditor_ = nullptr;
    TZQ7SInplaceEdit* numEditor_ = nullptr;
    TZQ7SInplaceEdit* editor_ = nullptr;
    TZQ7TipusEdit edKind_ = tCaracter;
    int edLength_ = 10, edDecimals_ = 0;
    std::string edCentury_;   // century of the date the editor was opened with
    std::string edShown_;     // the date text shown on opening
    std::string lastEdited_;
    bool openEditorWith(char key);
    void writeBack();
    void refreshColumn();
    void closeSession(bool Write);
    void placeEditor();
    TRect cellRect(int c, int r) const;
    bool disabledLook_ = false;
    bool inRowChange_ = false;
    bool silentMouseChange_ = false;
    bool windowMade_ = false;
    bool blankDateEnter_ = false;   // the date cell was left empty with Enter
    bool firstColumnIsDate() const;
    bool focusJustArrived_ = false;
    bool drawingEnabled_ = true;
    bool anySelected_ = false;
    int pressRow_ = -1, pressCol_ = -1, pressRowCount_ = 0;
    bool pressing_ = false;
    bool imageClicked_ = false;
    QScrollBar* vscroll_ = nullptr;
    QScrollBar* hscroll_ = nullptr;
    int leftCol_ = 0;   // first scrolled column (never below FixedCols when used)
    int colWidth(int c) const;
    std::vector<int> shownColumns() const;
    int dataWidth() const;
    int dataHeight() const;
    bool syncingScroll_ = false;
    int visibleRows() const;
    void updateScrollBar();
    void sortByOwnerLines(int ACol, bool Descending);
    void paintCell(TCanvas& cv, int c, int r, const TRect& cell);
    TColor frameColor_ = 0, frameHighlight_ = 0xC0C0C0;

    int width() const { return colCount_ + ColumnesNoVisibles; }
    void copyRow(int from, int to);
    void blankRow(int row);
    void removeRow(int row);
    void appendRowAndEdit();
    void updateInsButtons(bool enable);
    bool preValida();
    void baseMove(uint16_t key, TShiftState shift);
    bool validateLine(bool guided);
    void guidedWalk();
    int firstDataCol() const { return FixedCols; }
    int anchorRow() const;
    int nearestSelectedRow(int row) const;
    void rowSelectionOff();
    bool deleteKey(TShiftState shift);
    void insertKey();
    void commitEditor();
    void setCurrent(int c, int r);
    int rowAt(int y) const;
    int colAt(int x) const;
};

// A drag of a grid's selected rows onto another grid. While it lasts, the
// target's OnDragOver is called every 100 ms when the mouse is above the
// target's data rows or below the target, so that the target can scroll.
class TZQ7SGridDragObject : public TDragObjectEx {
public:
    TZQ7SGridDragObject(TZQ7SGrid* SourceGrid, TZQ7SGrid* TargetGrid);
    ~TZQ7SGridDragObject() override;
    TZQ7SGrid* SourceGrid() const { return source_; }
    TZQ7SGrid* TargetGrid() const { return target_; }
    // Source selection (cells).
    TRect SourceSelection() const { return selection_; }
    TCursor GetDragCursor(bool Accepted, int X, int Y) override;
    bool TimerEnabled() const;
    // One tick of the timer with the mouse at a screen point.
    void Tick(const TPoint& ScreenPos);

private:
    TZQ7SGrid* source_;
    TZQ7SGrid* target_;
    TRect selection_;
    TTimer* timer_;
};
