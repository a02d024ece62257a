// maintenance/ZQ7DGRID.h
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7SGRID.h"   // TSAutoPos: apNo, apEsParaAlFinal, apContinuaAlFinal
#include "maintenance/windows/ZQ7SCROL.h"
#include "platform/db/DB.h"
#include "platform/rtl/StringList.h"
#include "platform/ui/windows/StdCtrls.h"

// The framework's data grid: a row per record and a column per field of one
// older-series table, with its record bar, its own in-place cell editors,
// sorting by column titles and per-user column layouts.

class TZQ7DBGrid;
class TZQ7Taula;
struct TCampoDef;

enum TRectificacio { reCap, reModif, reAlta };
using TAutoPos = TSAutoPos;

using TValidaEvent = std::function<bool(TField* Sender, std::string& StringAValidar)>;
using TPreValidaEvent = std::function<bool(TField* Sender)>;
using TBuscaEvent = std::function<void(TField* Sender, std::string& StringABuscar)>;
using TInsertaEvent = std::function<bool(TZQ7DBGrid* Sender)>;
using TZQBDBGridOrdreCanviaEvent = std::function<bool(bool NomesTest, TZQ7DBGrid* DBGrid, int NumColumna)>;
using TZQEIdentificaColumnaOrdenadaEvent = std::function<void(TZQ7DBGrid* Sender, std::string& CampColumna)>;
using TPosaTitolsEvent = std::function<void()>;
using TObteColorLineaEvent = std::function<TColor(TZQ7DBGrid* Sender)>;
using TDBMostrarEditorEvent = std::function<void(TZQ7DBGrid* Sender, TZQ7Edit* Editor)>;

// One column of the grid.
struct TZQ7DBColumn {
    std::string FieldName;
    int Width = 64;
    std::string Title;                   // empty: the field name
    TAlignment TitleAlignment = taLeftJustify;
    TAlignment Alignment = taLeftJustify;
    bool AlignmentSet = false;           // otherwise numbers go right
    TColor Color = clWindow;
    TColor FontColor = clWindowText;
    TColor TitleFontColor = clBlack;
};

// The maintenance window's button bar as the grid reaches it. The bar is
// built elsewhere; until a window installs these, a grid behaves as on a
// window without a bar.
struct TZQ7DBGridBarHooks {
    // Whether the grid's window has a bar on the grid's data source.
    std::function<bool(TZQ7DBGrid* Grid)> HasBar;
    // The bar grants full access (the first paint of a global-edit grid).
    std::function<bool(TZQ7DBGrid* Grid)> MayModify;
    // Clicks the bar's F3 or global-change button when enabled; true when clicked.
    std::function<bool(TZQ7DBGrid* Grid)> ClickF3;
    std::function<bool(TZQ7DBGrid* Grid)> ClickGlobalChange;
    // Sets the bar's state: 0 bBlanc, 1 bBlancNoINS, 3 bGlobal.
    std::function<void(TZQ7DBGrid* Grid, int State)> SetState;
    // A key typed in a cell editor changed the window's record.
    std::function<void(TZQ7DBGrid* Grid)> RecordChanged;
};
extern TZQ7DBGridBarHooks ZQ7DBGridBarHooks;
constexpr int bsBlanc = 0, bsBlancNoINS = 1, bsGlobal = 3;

// The grid's record bar: moves the grid's table.
class TZQ7DBBarraScrollV : public TZQ7BarraScrollV {
public:
    explicit TZQ7DBBarraScrollV(TZQ7DBGrid* Grid);
    void PagAntExec() override;
    void RegAntExec() override;
    void RegSegExec() override;
    void PagSegExec() override;
    void UltExec() override;
    void PriExec() override;

private:
    TZQ7DBGrid* grid_;
};

// The grid's in-place cell editor: a typed field laid over the cell.
class TZQ7DBInplaceEdit : public TZQ7Edit {
public:
    explicit TZQ7DBInplaceEdit(TZQ7DBGrid* Grid);
    TZQ7DBGrid* Grid() const { return grid_; }
    TFieldType DataType = ftUnknown;
    std::string TextAtEnter;          // the cell's text when the editor got the focus
    bool Validated = false;           // the last validation ran (reset by every key)
    bool Valid = false;               // and succeeded
    std::string StoredDate;           // a date cell's validated value, "dd/mm/yyyy"
    bool ValidateValue();
    // Hides the window without writing; the grid takes the focus when the editor had it.
    void HideEditor();

    bool WantsKey(uint16_t Key, TShiftState Shift) const override;
    bool CommandKey(uint16_t& Key, TShiftState Shift) override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;

protected:
    void FocusReceived() override;
    void DoExit() override;

private:
    friend class TZQ7DBGrid;
    TZQ7DBGrid* grid_;
};

class TZQ7FinestraBusca;

class TZQ7DBGrid : public TCustomControl {
public:
    explicit TZQ7DBGrid(TComponent* Owner);
    ~TZQ7DBGrid() override;

    // ---- data
    TDataSource* GetDataSource() const;
    void SetDataSource(TDataSource* Value);
    TDataSet* DataSet() const;
    TZQ7Taula* Table() const;   // the data set when it is a framework table
    // The file number of the grid's table (from its component name); -1 when none.
    int FileNumber() const;
    // The field definition of a field of the grid's table, or null.
    TCampoDef* FieldDefinition(const std::string& FieldName) const;

    // ---- columns
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    TZQ7DBColumn& Column(int Index) { return columns_.at(static_cast<size_t>(Index)); }
    const TZQ7DBColumn& Column(int Index) const { return columns_.at(static_cast<size_t>(Index)); }
    TZQ7DBColumn& AddColumn(const std::string& FieldName);
    void RemoveColumn(int Index);
    void ClearColumns();
    // Moves a column (the user dragging a title).
    void MoveColumn(int From, int To);
    void SetColumnWidth(int Index, int Width);
    TField* ColumnField(int Index) const;
    // The width a column takes without a stored one.
    int DefaultColumnWidth(int Index) const;
    int SelectedIndex() const { return selected_; }
    void SetSelectedIndex(int Index);
    TField* SelectedField() const { return ColumnField(selected_); }
    int DefaultRowHeight = 19;
    int DefaultColWidth = 64;
    bool ShowTitles = true;
    bool RowSelect = false;
    bool AlwaysShowEditor = false;
    bool AlwaysShowSelection = false;

    // ---- published properties
    int FixedCols() const { return fixedCols_; }
    virtual void SetTabStartColumn(int Count);
    virtual void SetFixedCols(int Count);
    int TabStartColumn() const { return tabStart_; }
    bool EsEdiGlo = false;
    bool DeixaMarcar = false;
    TRectificacio Rectificacio = reCap;
    TAutoPos AutoPos = apContinuaAlFinal;
    TAutoPos AutoRetro = apNo;
    std::string Tag1Camp, Tag2Camp, Tag3Camp, Tag4Camp, Tag5Camp;
    TStringList* CampsVisibles() const { return campsVisibles_.get(); }
    TValidaEvent OnValida;
    // Asked, after the field's own validation, before a typed value is stored;
    // a refused value is told and stays in the cell.
    std::function<bool(TField* Field, const std::string& Value)> OnValorPermes;
    TPreValidaEvent OnPreValida;
    TBuscaEvent OnBusca;
    TInsertaEvent OnInserta;
    TZQBDBGridOrdreCanviaEvent OnOrdreCanvia;
    TZQEIdentificaColumnaOrdenadaEvent OnOrdreIdentificaColumnaOrdenada;
    TPosaTitolsEvent OnPosaTitolsColumnes;
    TObteColorLineaEvent OnObteColorLinea;
    TDBMostrarEditorEvent OnMostrarEditor;
    TNotifyEvent OnTitleClick;
    TNotifyEvent OnColEnter;   // another column became the current one
    std::function<void(TZQ7DBGrid* Sender, bool Filtered)> OnCanviFiltre;

    // ---- public state
    bool PermetOrdenar = false;
    bool MenuBloquejat = false;
    bool MostraMenu = true;
    bool CercaEnrere = false;
    bool BarraNomesAmbFiltre = false;
    bool ColumnesModificades = false;
    std::string TextRessaltat;
    int ColumnaRessaltada = -1;
    int NumOperacio = 0;
    int NumTextTitol = 0;
    TColor FrameColor() const { return frameColor_; }
    void SetFrameColor(TColor Value);
    TColor FrameHighlightColor() const { return frameHighlight_; }
    void SetFrameHighlightColor(TColor Value);
    int FontKind() const { return fontKind_; }
    void SetFontKind(int Kind);

    // ---- operations
    void FitLastColumn();
    // A data cell's rectangle: Column a column index, Row the visible row from 0
    // (-1 the title row).
    TRect CellRect(int Column, int Row) const;
    bool CanEditColumn(int Column);
    void ShowSearchWindow(int Column, bool Replace);
    // Up and Down after a search found a record: the previous or next match;
    // false when no search is active.
    bool ContinueSearch(bool Backwards);
    // The grid column of the active search, -1 when none.
    int SearchColumn() const { return searchColumn_; }
    TZQ7FinestraBusca* SearchWindow() const { return search_; }
    void EndSearch();
    void CloseSearch();
    void ReloadLayout();
    void UpdateTitleCursor(TShiftState Shift, int X, int Y);
    bool IsSortedByColumn(int Column);
    bool IsTempIndexColumn(int Column);
    bool ToggleColumnSort(bool NomesTest, int Column);
    void SortByMenuColumn();
    void ApplyGlobalEditFilter(TZQ7Taula* Table, const std::string& BaseFilter, const std::string& Condition);
    void ClearGlobalEditFilter(TZQ7Taula* Table, const std::string& BaseFilter);
    void SetVisible(bool Value) override;
    TZQ7DBBarraScrollV* RecordBar() const { return bar_; }
    // Enables the record bar's buttons by the table's position.
    void UpdateRecordBar();

    // ---- rows
    int VisibleRowCount() const;
    // The current record's row among the visible ones (0 = top).
    int ActiveRow() const { return activeRow_; }
    // Reads the visible records again (painting does this too).
    void RefreshRows();
    // The display text of a column in a visible row (empty beyond the records).
    std::string CellText(int Column, int Row);
    void PageUp();
    void PageDown();
    // Moves the table; a move the editor refuses or the table cannot make is
    // reported to the caller.
    void MoveRecords(int Distance);

    // ---- title menu: sort, search, end search, replace
    struct TTitleMenuEntry {
        int TextNumber;
        std::string ShortCut;
        int HelpContext;
        bool Enabled = true;
        bool Visible = true;
    };
    const std::array<TTitleMenuEntry, 4>& TitleMenu() const { return menu_; }
    int MenuColumn() const { return menuColumn_; }
    // Sets the menu's entries for a right press on a column (and pops it up
    // when MostraMenu and Popup).
    void PrepareTitleMenu(int Column, bool Popup, int X = 0, int Y = 0);

    // ---- marking rows (with DeixaMarcar)
    // Multi-selection is on: Shift with the arrows or the mouse marks records.
    bool MultiSelect() const { return multiSelect_; }
    // Switching it off clears the marks.
    void SetMultiSelect(bool Value);
    int MarkedCount() const { return static_cast<int>(marks_.size()); }
    bool IsMarked(const TBookmark& Record) const { return marks_.count(Record) != 0; }
    // The current record of the data set is marked.
    bool CurrentMarked() const;
    void ClearMarks();
    // Deletes the marked records; a refused deletion reaches the caller with
    // the records not yet deleted still marked.
    void DeleteMarkedRecords();

    // ---- cell editing
    bool CommitEditor();
    void ValidateBeforeScroll(TDataSet* Table);
    TZQ7DBInplaceEdit* ActiveEditor() const { return editor_; }
    bool EditorVisible() const { return editor_ && editor_->Visible(); }
    // Opens the editor on the current cell as a typed key would (code 10 a
    // click, 22 Insert); false when the cell takes no editing.
    bool OpenEditor(char Key);

    // ---- keys, mouse
    bool WantsKey(uint16_t Key, TShiftState Shift) const override;
    bool CommandKey(uint16_t& Key, TShiftState Shift) override;
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void KeyPress(char& Key) override;
    bool HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void SetBounds(int left, int top, int width, int height) override;
    void SetParent(TWinControl* Parent) override;
    // The column under a client x (-1 outside) and the row under y (-1 title, -2 outside).
    int ColumnAt(int X) const;
    int RowAt(int Y) const;
    // The first paint of a global-edit grid over an open table has been done.
    bool FirstPaintDone() const { return firstPaintDone_; }
    void ClearFirstPaint() { firstPaintDone_ = false; }
    // A click on a column's title: sorts a sortable grid by it.
    void TitleClick(int Column);

    // Column moves and resizes mark the layout as changed.
    void ColumnMoved(int From, int To);
    void ColWidthsChanged();

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    virtual bool SelectCell(int Column);

private:
    friend class TZQ7DBInplaceEdit;
    friend class TZQ7DBBarraScrollV;
    class Link;
    std::unique_ptr<Link> link_;
    std::vector<TZQ7DBColumn> columns_;
    std::unique_ptr<TStringList> campsVisibles_;
    TZQ7DBBarraScrollV* bar_ = nullptr;
    TZQ7DBInplaceEdit* textEditor_ = nullptr;
    TZQ7DBInplaceEdit* numEditor_ = nullptr;
    TZQ7DBInplaceEdit* editor_ = nullptr;
    std::function<bool(const std::string&, std::string&)> validator_;
    std::array<TTitleMenuEntry, 4> menu_;
    int menuColumn_ = -1;
    TZQ7FinestraBusca* search_ = nullptr;  // owned by the grid, made on first use
    int searchColumn_ = -1;
    int selected_ = 0;
    int fixedCols_ = 0;
    bool fixedColsSet_ = false;
    int tabStart_ = 0;
    int leftCol_ = 0;   // first scrolled column
    int activeRow_ = 0;
    bool firstPaintDone_ = false;
    int drawingColumn_ = -1000;
    TColor frameColor_ = clBlack;
    TColor frameHighlight_ = 0xC0C0C0;
    int fontKind_ = 2;
    int sizingColumn_ = -1, sizingStart_ = 0, sizingWidth_ = 0;
    bool barShown_ = true;

    bool tableEmpty() const;
    void dataChanged();
    void scrolled(int Distance);
    void appendAndNotify(bool Insert);
    void advance(bool Wrap, bool FromEditor);
    void retreat(bool Wrap);
    void moveToColumn(int Column);
    bool editableForTyping(int Column, char Key);
    void placeRecordBar();
    void resetTitleFonts();
    int visibleColumnsFrom(int Col) const;
    std::string displayText(int Column);
    bool isKeyField(const std::string& FieldName, int* Tag = nullptr) const;
    bool writeEditor();
    bool writing_ = false;
    bool multiSelect_ = false;
    std::set<TBookmark> marks_;
    int markOffset_ = 0;      // rows from where a Shift move started marking
    bool marking_ = false;    // a Shift move is extending the marks
    void markMove(int Direction);
};

// A title caption that does not fit its room loses characters from its end
// and gets a ".", with the usual short forms of "Número" and "Código".
std::string FitTitleCaption(const std::string& Caption, int Room, const std::function<int(const std::string&)>& Width);

// Screen cursors over a sortable title: what a click will do.
constexpr TCursor crColumnaOrdenadaAsc = -23, crColumnaOrdenadaDesc = -24, crColumnaOrdenadaNat = -25;
