/*
 * Shows a table's records as a grid in which the user moves, sorts, searches, marks and edits in
 * place. Link turns changes of the data source into repaints and shifts of activeRow_, the screen
 * row of the current record. RefreshRows reads the window of records around that row; drawing then
 * selects its rows one by one and must end with SelectWindowRow(-1). Keys and clicks that leave a
 * cell go through CommitEditor, which validates, writes and hides the editor in that order. While
 * editors exist, ValidateBeforeScroll also guards moves made by the table itself, stopping them
 * with EAbort.
 */
#include "maintenance/windows/ZQ7DGRID.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7DEDIT.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "maintenance/windows/GridLayouts.h"
#include "maintenance/windows/GridSearchWindow.h"
#include "controls/windows/ZQ7Memo.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/windows/QtBridge.h"
#include "platform/ui/QtText.h"
#include "xbase/CampoDefs.h"
#include "xbase/ZQ7TAULA.h"

// Shared by all grids of the program. Each hook may be unset, so it is tested before each call.
TZQ7DBGridBarHooks ZQ7DBGridBarHooks;

namespace {

bool NumberField(const TField* f) {
    // Null counts as no number, which lets painting ask about a column whose field does not exist.
    if (!f) return false;
    switch (f->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftLargeint:
    case ftAutoInc: return true;
    default: return false;
    }
}

// Edit types that allow an empty value: the odd numbered "_o_Null" kinds.
bool MayBeEmptyType(int e) { return e == 2 || e == 4 || e == 6 || e == 8 || e == 10 || e == 12; }

void Beep() { MessageBeep(48); }

// EAbort is the silent stop that ValidateBeforeScroll throws. The key and mouse handlers swallow
// it and let other exceptions through.
bool IsAbort(const std::exception& e) { return dynamic_cast<const EAbort*>(&e) != nullptr; }

void RegisterTitleCursors() {
    RegisterSGridTitleCursors();
    // Each grid's constructor comes here, so the cursor is registered the first time and skipped
    // afterwards.
    if (CursorRegistered(crColumnaOrdenadaNat)) return;
    // An arrow with two short bars beside it: back to the table's own order.
    RegisterCursor(crColumnaOrdenadaNat,
                   {"#               ", "##              ", "#.#             ", "#..#            ",
                    "#...#           ", "#....#          ", "#.....#         ", "#......#        ",
                    "#.......#       ", "#....#####      ", "#.#..#  ####### ", "## #..#        ",
                    "#  #..# ####### ", "    #..#        ", "    #..#        ", "     ##         "},
                   0, 0);
}

}  // namespace

// ---- the link to the table ----------------------------------------------------

class TZQ7DBGrid::Link : public TDataLink {
public:
    explicit Link(TZQ7DBGrid* grid) : grid_(grid) {}

protected:
    void ActiveChanged() override {
        // A newly opened or closed table starts again from the top row of the view.
        grid_->activeRow_ = 0;
        if (Active()) {
            // The remembered native count of fixed columns applies again.
            grid_->SetTabStartColumn(grid_->fixedColsSet_ ? grid_->fixedCols_ : grid_->tabStart_);
        } else {
            // With the table closed no column is held fixed; fixedCols_ keeps the count for the
            // next opening.
            grid_->tabStart_ = 0;
        }
        grid_->dataChanged();
    }
    void DataSetChanged() override { grid_->dataChanged(); }
    void DataSetScrolled(int distance) override { grid_->scrolled(distance); }
    void LayoutChanged() override { grid_->dataChanged(); }
    void EditingChanged() override { grid_->Invalidate(); }

private:
    TZQ7DBGrid* grid_;
};

// ---- record bar -----------------------------------------------------------------

TZQ7DBBarraScrollV::TZQ7DBBarraScrollV(TZQ7DBGrid* Grid) : TZQ7BarraScrollV(Grid), grid_(Grid) {}

namespace {
// The grid's table with an enabled data source; null otherwise.
TDataSet* MovableTable(TZQ7DBGrid* g, bool needEnabled) {
    TDataSource* s = g->GetDataSource();
    if (!s || !s->DataSet() || !s->DataSet()->Active()) return nullptr;
    // Jumps to the first and last record work with a disabled data source, while pages and single
    // steps do not.
    if (needEnabled && !s->Enabled()) return nullptr;
    return s->DataSet();
}
}  // namespace

void TZQ7DBBarraScrollV::PriExec() {
    if (TDataSet* ds = MovableTable(grid_, false)) {
        // The move can be stopped by a cell value that was refused. The editor has already reacted
        // to it, so the exception ends here.
        try {
            ds->First();
        } catch (const EAbort&) {
        }
    }
}

void TZQ7DBBarraScrollV::UltExec() {
    if (TDataSet* ds = MovableTable(grid_, false)) {
        try {
            ds->Last();
        } catch (const EAbort&) {
        }
    }
}

void TZQ7DBBarraScrollV::PagAntExec() {
    if (MovableTable(grid_, true)) grid_->PageUp();
}

void TZQ7DBBarraScrollV::PagSegExec() {
    if (MovableTable(grid_, true)) grid_->PageDown();
}

void TZQ7DBBarraScrollV::RegAntExec() {
    TDataSet* ds = MovableTable(grid_, true);
    if (!ds) return;
    // Brings activeRow_ in line with the table first, because the distance below is counted from
    // it.
    grid_->RefreshRows();
    // The grid still counts as focused while its cell editor has the focus. Otherwise, with the
    // current record in row 3, the move is -4, which brings in the record above row 0.
    const bool unfocused = !grid_->Focused() && !grid_->AlwaysShowSelection &&
                           !(grid_->editor_ && FocusedControl() == grid_->editor_);
    // An unfocused grid pages its view: the record just above the first visible row.
    grid_->MoveRecords(unfocused ? -(grid_->ActiveRow() + 1) : -1);
}

void TZQ7DBBarraScrollV::RegSegExec() {
    TDataSet* ds = MovableTable(grid_, true);
    if (!ds) return;
    grid_->RefreshRows();
    const bool unfocused = !grid_->Focused() && !grid_->AlwaysShowSelection &&
                           !(grid_->editor_ && FocusedControl() == grid_->editor_);
    // An unfocused grid with 10 visible rows and the current record in row 3 moves by 7, to the
    // first record below the view.
    grid_->MoveRecords(unfocused ? grid_->VisibleRowCount() - grid_->ActiveRow() : 1);
}

// ---- construction -----------------------------------------------------------------

TZQ7DBGrid::TZQ7DBGrid(TComponent* Owner)
    : TCustomControl(Owner), link_(std::make_unique<Link>(this)), campsVisibles_(std::make_unique<TStringList>()) {
    RegisterZQ7BotoServices();
    RegisterTitleCursors();
    SetColor(clWindow);
    // Without tracking, Qt reports mouse moves only while a button is held, and the sort cursor
    // over the titles would not follow the mouse.
    Handle()->setMouseTracking(true);
    // The order matters: PrepareTitleMenu reaches the entries by index as sort, search, end of
    // search and replace. The two F3 entries are never visible together.
    menu_ = {TTitleMenuEntry{213, "F2", 23300}, TTitleMenuEntry{214, "F3", 23310},
             TTitleMenuEntry{216, "F3", 23310}, TTitleMenuEntry{215, "Ctrl+F3", 23320}};
    // The grid owns the bar, but placeRecordBar gives it the grid's own parent, so it lies beside
    // the grid and not inside it.
    bar_ = new TZQ7DBBarraScrollV(this);
    bar_->SetVisible(false);
}

TZQ7DBGrid::~TZQ7DBGrid() {
    // The hook captures this grid and must not outlive it. It is installed together with the first
    // editor, so textEditor_ tells whether there is one to remove.
    if (TDataSet* ds = DataSet())
        if (textEditor_) ds->BeforeScroll = nullptr;
    link_->SetDataSource(nullptr);
}

void TZQ7DBGrid::SetParent(TWinControl* Parent) {
    // The font kind is applied when the grid gets its first parent; moving it to another parent
    // later keeps the font it has.
    const bool first = !this->Parent() && Parent;
    TCustomControl::SetParent(Parent);
    if (first) SetFontKind(fontKind_);
    placeRecordBar();
}

// While FieldFontName is empty the kind is only remembered, to be applied later. Kinds 3 and 4 set
// the style too, plain and bold; the others keep the current style. Kind 2 and unknown kinds take
// the configured field font.
void TZQ7DBGrid::SetFontKind(int Kind) {
    fontKind_ = Kind;
    if (ZQ7GLOB->FieldFontName.empty()) return;
    TFont f = Font();
    switch (Kind) {
    case 0: f.Name = "KorvanaTW6"; f.Size = 6; break;
    case 1: f.Name = "KorvanaFX7"; f.Size = 7; break;
    case 3: f.Name = "KorvanaFX9"; f.Size = 9; f.Style = 0; break;
    case 4: f.Name = "KorvanaFX9"; f.Size = 9; f.Style = fsBold; break;
    case 5: f.Name = "Tahoma"; f.Size = 8; break;
    default: f.Name = ZQ7GLOB->FieldFontName; f.Size = ZQ7GLOB->FieldFontSize; break;
    }
    SetFont(f);
}

// The bar is a sibling of the grid, so it does not follow by itself and is placed again after each
// change of bounds.
void TZQ7DBGrid::SetBounds(int left, int top, int width, int height) {
    TCustomControl::SetBounds(left, top, width, height);
    placeRecordBar();
}

void TZQ7DBGrid::SetVisible(bool Value) {
    TCustomControl::SetVisible(Value);
    placeRecordBar();
}

void TZQ7DBGrid::SetFrameColor(TColor Value) {
    frameColor_ = Value;
    Invalidate();
}

void TZQ7DBGrid::SetFrameHighlightColor(TColor Value) {
    frameHighlight_ = Value;
    Invalidate();
}

// ---- data -------------------------------------------------------------------------

TDataSource* TZQ7DBGrid::GetDataSource() const { return link_->DataSource(); }

TDataSet* TZQ7DBGrid::DataSet() const { return link_->DataSet(); }

TZQ7Taula* TZQ7DBGrid::Table() const { return dynamic_cast<TZQ7Taula*>(DataSet()); }

void TZQ7DBGrid::SetDataSource(TDataSource* Value) {
    if (!Value) {
        // The old table leaves its sort state behind: natural direction, and its
        // temporary index dropped.
        if (TZQ7Taula* t = Table()) {
            // Failures in this tidying are swallowed, so that the grid can still be detached from
            // a table in trouble.
            try {
                t->Reverse = false;
                // DropTempIndexOnClose is the flag ToggleColumnSort sets when it builds an index.
                // An open table falls back to TAG1 once that index is gone.
                if (t->DropTempIndexOnClose && !t->TempIndexFile.empty()) {
                    DropTempIndex(t);
                    if (t->Active()) t->SetIndexName("TAG1");
                }
            } catch (...) {
            }
        }
    }
    // The old table forgets the editor's check before it scrolls.
    if (TDataSet* ds = DataSet())
        if (textEditor_) ds->BeforeScroll = nullptr;
    link_->SetDataSource(Value);
    // A grid that has not opened an editor yet needs no hook here; OpenEditor installs it when it
    // creates the editors.
    if (Value && textEditor_ && DataSet()) DataSet()->BeforeScroll = [this](TDataSet* d) { ValidateBeforeScroll(d); };
    Invalidate();
}

// Gives -1 without a table or when the name is not known. The dataset's component name identifies
// the file, except in KIRVOS, where the table's file name does.
int TZQ7DBGrid::FileNumber() const {
    TDataSet* ds = DataSet();
    if (!ds) return -1;
    std::string name = ds->Name();
    if (UpperCase(ZQ7GLOB->ProgramName) == "KIRVOS")
        if (TZQ7Taula* t = Table()) name = FileBaseName(t->TableName());
    try {
        return FileNumberOfName(name);
    } catch (const std::exception&) {
        return -1;
    }
}

// Null when the table or the field has no definition, which callers must allow for. The pointer
// leads into the shared definitions and is not the caller's to free.
TCampoDef* TZQ7DBGrid::FieldDefinition(const std::string& FieldName) const {
    const int n = FileNumber();
    if (n < 0 || n >= ZQ7FitxersCount) return nullptr;
    const auto& defs = ZQ7GLOB->Fitxers[static_cast<size_t>(n)].FieldDefs;
    if (!defs) return nullptr;
    const int i = defs->IndexOf(FieldName);
    return i < 0 ? nullptr : &defs->GetItem(i);
}

// A missing or closed table counts as empty, so callers need no further test before moving or
// editing.
bool TZQ7DBGrid::tableEmpty() const {
    TDataSet* ds = DataSet();
    return !ds || !ds->Active() || ds->IsEmpty();
}

void TZQ7DBGrid::dataChanged() {
    Invalidate();
    UpdateRecordBar();
    // Whether the bar is shown can depend on the table's filter, so it is placed again on each
    // change of the data.
    placeRecordBar();
}

void TZQ7DBGrid::scrolled(int Distance) {
    // Keeps the row inside the view: with 10 rows, row 8 and a distance of 5 it stops at 9, and
    // the next window is read with the current record on the bottom row.
    activeRow_ = std::clamp(activeRow_ + Distance, 0, VisibleRowCount() - 1);
    Invalidate();
    UpdateRecordBar();
}

// ---- columns ------------------------------------------------------------------------

TZQ7DBColumn& TZQ7DBGrid::AddColumn(const std::string& FieldName) {
    TZQ7DBColumn c;
    c.FieldName = FieldName;
    // The column must be in the list before its width is worked out, because DefaultColumnWidth
    // looks it up by index.
    columns_.push_back(c);
    const int i = ColumnCount() - 1;
    columns_.back().Width = DefaultColumnWidth(i);
    Invalidate();
    // The reference points into columns_, so it should not be kept across later additions or
    // removals.
    return columns_.back();
}

void TZQ7DBGrid::RemoveColumn(int Index) {
    if (Index < 0 || Index >= ColumnCount()) return;
    columns_.erase(columns_.begin() + Index);
    // Removing the last column of the list moves the selection to its left neighbour; with no
    // columns left the index is 0.
    selected_ = std::clamp(selected_, 0, std::max(0, ColumnCount() - 1));
    Invalidate();
}

void TZQ7DBGrid::ClearColumns() {
    columns_.clear();
    selected_ = 0;
    leftCol_ = 0;
    Invalidate();
}

// To is the position in the finished order: moving 0 to 2 in A B C D gives B C A D. A bad index or
// an equal pair does nothing.
void TZQ7DBGrid::MoveColumn(int From, int To) {
    if (From < 0 || To < 0 || From >= ColumnCount() || To >= ColumnCount() || From == To) return;
    TZQ7DBColumn c = columns_[static_cast<size_t>(From)];
    columns_.erase(columns_.begin() + From);
    columns_.insert(columns_.begin() + To, c);
    ColumnMoved(From, To);
}

void TZQ7DBGrid::ColumnMoved(int, int) {
    ColumnesModificades = true;
    Invalidate();
}

void TZQ7DBGrid::SetColumnWidth(int Index, int Width) {
    if (Index < 0 || Index >= ColumnCount()) return;
    columns_[static_cast<size_t>(Index)].Width = std::max(1, Width);
    ColWidthsChanged();
}

// ColumnesModificades is set only while a data source is attached, so widths given to a detached
// grid do not count as a changed layout.
void TZQ7DBGrid::ColWidthsChanged() {
    if (GetDataSource()) ColumnesModificades = true;
    Invalidate();
}

// Null when the table is closed, the index is out of range or the table lacks the field. Callers
// must test it.
TField* TZQ7DBGrid::ColumnField(int Index) const {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || Index < 0 || Index >= ColumnCount()) return nullptr;
    return ds->FindField(columns_[static_cast<size_t>(Index)].FieldName);
}

// Room for the field's characters or for the title, whichever is wider. A text field of 20 with a
// 6 pixel zero needs 20 * 6 + 4 = 124, but a title 150 pixels wide makes it 154. A size of 0
// counts as 10 characters, and numbers use the table's own width when it can be read.
int TZQ7DBGrid::DefaultColumnWidth(int Index) const {
    TField* f = ColumnField(Index);
    if (!f) return DefaultColWidth;
    QFontMetrics fm(ToQFont(Font()));
    int chars = f->Size > 0 ? f->Size : 10;
    if (NumberField(f) || f->DataType() == ftBoolean) {
        chars = 10;
        if (TZQ7Taula* t = Table()) {
            try {
                const int w = t->FieldWidth(f->FieldName);
                if (w > 0) chars = w;
            } catch (...) {
            }
        }
    } else if (f->DataType() == ftDate) {
        chars = 10;
    }
    int w = chars * fm.horizontalAdvance('0') + 4;
    if (ShowTitles) {
        const TZQ7DBColumn& c = columns_[static_cast<size_t>(Index)];
        w = std::max(w, fm.horizontalAdvance(QString::fromStdString(c.Title.empty() ? c.FieldName : c.Title)) + 4);
    }
    return w;
}

void TZQ7DBGrid::SetSelectedIndex(int Index) {
    if (ColumnCount() == 0) return;
    Index = std::clamp(Index, 0, ColumnCount() - 1);
    // SelectCell goes first because it may change the number of fixed columns, and moveToColumn
    // scrolls against that number.
    if (!SelectCell(Index)) return;
    moveToColumn(Index);
}

// With fixedCols_ at 2, choosing column 1 lowers tabStart_ to 1, and choosing column 2 or a later
// one brings it back to 2.
bool TZQ7DBGrid::SelectCell(int Column) {
    // A fixed column chosen by the user scrolls again from there on, so that
    // it can be selected; a column past the fixed ones brings them back.
    if (Column <= fixedCols_) SetTabStartColumn(Column);
    else if (tabStart_ != fixedCols_) SetTabStartColumn(fixedCols_);
    return true;
}

void TZQ7DBGrid::moveToColumn(int Index) {
    // Remembered before selected_ changes, so that OnColEnter fires for a real change of column
    // and not for a repeated selection.
    const bool entered = selected_ != Index;
    selected_ = Index;
    // Keep the chosen column on screen.
    if (selected_ < tabStart_) {
        leftCol_ = tabStart_;
    } else {
        leftCol_ = std::max(leftCol_, tabStart_);
        if (selected_ < leftCol_) leftCol_ = selected_;
        int fixedWidth = 0;
        for (int c = 0; c < tabStart_; ++c) fixedWidth += Column(c).Width + 1;
        // The space left for scrolling columns, without the fixed ones, the record bar and the
        // frame.
        const int room = Width() - fixedWidth - TZQ7BarraScrollV::ButtonWidth() - 4;
        // Width from a given column to the chosen one, with a pixel of line for each. With 100
        // pixels of room, columns 40 wide and leftCol_ 2, choosing column 5 needs 164, then 123,
        // then 82, so the view ends with column 4 on its left.
        auto widthFrom = [&](int from) {
            int w = 0;
            for (int c = from; c <= selected_; ++c) w += Column(c).Width + 1;
            return w;
        };
        while (leftCol_ < selected_ && widthFrom(leftCol_) > room) ++leftCol_;
    }
    Invalidate();
    if (entered && OnColEnter) OnColEnter(this);
}

void TZQ7DBGrid::SetTabStartColumn(int Count) {
    const int least = 0;   // the grid has no indicator column
    // At least one column is left to scroll. In a grid without columns the upper limit is -1, and
    // the outer max brings the count back to 0.
    Count = std::max(least, std::min(Count, ColumnCount() - 1));
    tabStart_ = Count;
    // The scrolling part may not begin inside the fixed one, or a fixed column would be shown
    // twice.
    if (leftCol_ < tabStart_) leftCol_ = tabStart_;
    Invalidate();
}

void TZQ7DBGrid::SetFixedCols(int Count) {
    // fixedColsSet_ tells a count that was asked for from the initial one, so the first call goes
    // through even when the number is the same.
    if (Count == fixedCols_ && fixedColsSet_) return;
    fixedCols_ = Count;
    fixedColsSet_ = true;
    TDataSet* ds = DataSet();
    // On a closed table the count is only remembered; Link applies it when the table opens.
    if (ds && ds->Active()) {
        SetTabStartColumn(0);
        SetTabStartColumn(fixedCols_);
    }
    Invalidate();
}

// With a grid 304 wide, 300 are usable; if the other columns take 200 with their lines, the last
// one gets 100. When nothing is left over it keeps its width. The width is set directly, so the
// layout does not count as changed.
void TZQ7DBGrid::FitLastColumn() {
    if (ColumnCount() == 0) return;
    int others = 0;
    for (int c = 0; c + 1 < ColumnCount(); ++c) others += Column(c).Width + 1;
    const int client = Width() - 4;
    if (client - others - 1 > 0) Column(ColumnCount() - 1).Width = client - others;
    Invalidate();
}

// Tag receives 1 to 5 for the first of the five key fields that matches, ignoring case, and is
// untouched when none does. Blank key fields are skipped, so an empty name matches nothing.
bool TZQ7DBGrid::isKeyField(const std::string& FieldName, int* Tag) const {
    const std::string* tags[] = {&Tag1Camp, &Tag2Camp, &Tag3Camp, &Tag4Camp, &Tag5Camp};
    for (int i = 0; i < 5; ++i)
        if (!tags[i]->empty() && SameText(*tags[i], FieldName)) {
            if (Tag) *Tag = i + 1;
            return true;
        }
    return false;
}

// ---- geometry -----------------------------------------------------------------------

int TZQ7DBGrid::VisibleRowCount() const {
    // With a height of 204 and rows of 17, the title takes 18 and (204 - 4 - 18) / 18 gives 10
    // rows. The result is at least 1, which the clamping of activeRow_ relies on.
    const int title = ShowTitles ? DefaultRowHeight + 1 : 0;
    return std::max(1, (Height() - 4 - title) / (DefaultRowHeight + 1));
}

int TZQ7DBGrid::visibleColumnsFrom(int Col) const { return std::max(Col, tabStart_); }

// A negative Row means the title. Row 2 under a title, with rows of 17, starts at 2 + 18 + 2 * 18
// = 56. A column scrolled out of view gives an empty rectangle, which ColumnAt and the border test
// in MouseDown check for.
TRect TZQ7DBGrid::CellRect(int ColumnIndex, int Row) const {
    int x = 2;
    bool found = false;
    for (int c = 0; c < tabStart_ && c < ColumnCount(); ++c) {
        if (c == ColumnIndex) { found = true; break; }
        x += Column(c).Width + 1;
    }
    if (!found)
        for (int c = visibleColumnsFrom(leftCol_); c < ColumnCount(); ++c) {
            if (c == ColumnIndex) { found = true; break; }
            x += Column(c).Width + 1;
        }
    if (!found || ColumnIndex < 0) return TRect{0, 0, 0, 0};
    const int title = ShowTitles ? DefaultRowHeight + 1 : 0;
    const int y = Row < 0 ? 2 : 2 + title + Row * (DefaultRowHeight + 1);
    return TRect{x, y, x + Column(ColumnIndex).Width, y + DefaultRowHeight};
}

// The line at a column's right edge still belongs to that column. Gives -1 beside the columns.
int TZQ7DBGrid::ColumnAt(int X) const {
    for (int c = 0; c < ColumnCount(); ++c) {
        const TRect r = CellRect(c, 0);
        if (r.Right > r.Left && X >= r.Left && X <= r.Right) return c;
    }
    return -1;
}

// Gives -1 for the title, -2 outside the rows and otherwise the screen row. That row may still lie
// below the last record, so callers compare it with RowWindowCount.
int TZQ7DBGrid::RowAt(int Y) const {
    const int title = ShowTitles ? DefaultRowHeight + 1 : 0;
    if (ShowTitles && Y >= 0 && Y < 2 + title) return -1;
    const int r = (Y - 2 - title) / (DefaultRowHeight + 1);
    return Y < 2 + title || r >= VisibleRowCount() ? -2 : r;
}

// ---- rows ---------------------------------------------------------------------------

void TZQ7DBGrid::RefreshRows() {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    const int row = ds->ReadRowWindow(std::min(activeRow_, VisibleRowCount() - 1), VisibleRowCount());
    if (row >= 0) activeRow_ = row;
}

std::string TZQ7DBGrid::displayText(int ColumnIndex) {
    TField* f = ColumnField(ColumnIndex);
    if (!f) return std::string();
    // On a global-edit grid an empty value of a kind that allows it is shown blank and not as the
    // field's formatted value.
    if (EsEdiGlo)
        if (TCampoDef* d = FieldDefinition(f->FieldName))
            if (MayBeEmptyType(d->EditType) && DataSet()->FieldTextIsEmpty(f)) return std::string();
    if (f->DataType() == ftDate) return f->IsNull() ? std::string() : FormatDateTime("dd/mm/yyyy", f->AsDateTime());
    return f->DisplayText();
}

std::string TZQ7DBGrid::CellText(int ColumnIndex, int Row) {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return std::string();
    RefreshRows();
    if (Row < 0 || Row >= ds->RowWindowCount()) return std::string();
    // From here the fields read from the chosen row of the window. This has to be undone on both
    // ways out, or later reads would see this row instead of the current record.
    ds->SelectWindowRow(Row);
    std::string t;
    try {
        t = displayText(ColumnIndex);
    } catch (...) {
        ds->SelectWindowRow(-1);
        throw;
    }
    ds->SelectWindowRow(-1);
    return t;
}

// The move can throw EAbort when an open editor holds a refused value; the bar, key, wheel and
// mouse handlers catch it.
void TZQ7DBGrid::MoveRecords(int Distance) {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || Distance == 0) return;
    ds->MoveBy(Distance);
}

void TZQ7DBGrid::PageUp() {
    if (tableEmpty()) return;
    RefreshRows();
    // r counts rows from 1. With 10 rows, row 4 moves by -3 to the top of the view, and from the
    // top row the move is a whole page, -10.
    const int v = VisibleRowCount(), r = activeRow_ + 1;
    int start = 0;
    const bool unfocused = !Focused() && !AlwaysShowSelection && !(editor_ && FocusedControl() == editor_);
    // An unfocused grid standing on the bottom row skips the step to the top: the distance is -10
    // + 1 - 10 = -19, the top of the page above.
    if (unfocused && r == v) start = -v;
    if (r == 1) MoveRecords(start - v);
    else if (r == v) MoveRecords(start + 1 - v);
    else MoveRecords(start - r + 1);
}

void TZQ7DBGrid::PageDown() {
    if (tableEmpty()) return;
    RefreshRows();
    // With 10 rows, row 4 moves by 6 to the bottom of the view, and the bottom row moves by a
    // whole page of 10.
    const int v = VisibleRowCount(), r = activeRow_ + 1;
    int start = 0;
    const bool unfocused = !Focused() && !AlwaysShowSelection && !(editor_ && FocusedControl() == editor_);
    // The counterpart for an unfocused grid on its top row: 10 + 10 - 1 = 19, the bottom of the
    // next page.
    if (unfocused && activeRow_ == 0) start = v;
    if (r == v) MoveRecords(start + v);
    else MoveRecords(start + v - r);
}

void TZQ7DBGrid::UpdateRecordBar() {
    if (!bar_) return;
    TDataSet* ds = DataSet();
    bool atStart = false, atEnd = false;
    if (ds && ds->Active()) {
        // An empty table disables both halves of the bar. A closed table or a record being
        // inserted leaves all the buttons enabled, as no neighbours are looked up.
        if (ds->IsEmpty()) {
            atStart = atEnd = true;
        } else if (ds->State() != dsInsert) {
            // Whether a record lies before or after the current one.
            atStart = ds->ReadRowWindow(1, 2) == 0;
            // The window of two rows starts at the current record; when that record is also the
            // last one in it, nothing follows.
            atEnd = ds->ReadRowWindow(0, 2) == ds->RowWindowCount() - 1;
            // The probes above left a window of two rows behind, so the full window is read again
            // before anything is painted from it.
            RefreshRows();
        }
    }
    bar_->bs_Pri->SetEnabled(!atStart);
    bar_->bs_PagAnt->SetEnabled(!atStart);
    bar_->bs_RegAnt->SetEnabled(!atStart);
    bar_->bs_RegSeg->SetEnabled(!atEnd);
    bar_->bs_PagSeg->SetEnabled(!atEnd);
    bar_->bs_Ult->SetEnabled(!atEnd);
}

void TZQ7DBGrid::placeRecordBar() {
    if (!bar_) return;
    TWinControl* parent = Parent();
    TDataSet* ds = DataSet();
    // With BarraNomesAmbFiltre the bar appears only while the table is filtered.
    const bool shown = Visible() && parent && !(BarraNomesAmbFiltre && !(ds && ds->Filtered()));
    if (!shown) {
        if (bar_->Parent() && BarraNomesAmbFiltre) {
            bar_->SetParent(nullptr);
            // A global-edit grid that just lost its bar shows one line more.
            if (EsEdiGlo && barShown_) scrolled(-1);
        }
        bar_->SetVisible(false);
        barShown_ = false;
        return;
    }
    if (bar_->Parent() != parent) bar_->SetParent(parent);
    int left = Left() + Width() - TZQ7BarraScrollV::ButtonWidth() - 2;
    if (Left() < 0) left += Left();
    bar_->SetBounds(left, Top() + 2, TZQ7BarraScrollV::ButtonWidth(), std::max(0, Height() - 4));
    bar_->SetVisible(true);
    // The bar overlaps the grid as a sibling and would be hidden behind it without this.
    bar_->Handle()->raise();
    barShown_ = true;
}

// ---- filters of the global-edit page ----------------------------------------------------

namespace {
void ShowFilterMarks(TComponent* owner, bool filtered) {
    if (!owner) return;
    // The marks are found by component name among the owner's components, and a form lacking one
    // of them simply goes without it.
    if (auto* box = dynamic_cast<TControl*>(owner->FindComponent("DBGRIDFILTRADO"))) box->SetVisible(filtered);
    if (auto* on = dynamic_cast<TControl*>(owner->FindComponent("ImatgeFiltratEdGlo"))) on->SetVisible(filtered);
    if (auto* off = dynamic_cast<TControl*>(owner->FindComponent("ImatgeFiltratEdGloGRIS"))) off->SetVisible(!filtered);
}
}  // namespace

void TZQ7DBGrid::ApplyGlobalEditFilter(TZQ7Taula* Table, const std::string& BaseFilter, const std::string& Condition) {
    // Both parts are trimmed and joined: "A=1" with base "B=2" gives "(A=1) and (B=2)". The
    // brackets keep an "or" inside one part from reaching into the other.
    const std::string cond = Trim(Condition), base = Trim(BaseFilter);
    if (cond.empty() && base.empty()) {
        Table->SetFiltered(false);
        Table->SetFilterText("");
    } else {
        std::string f;
        if (!cond.empty() && !base.empty()) f = "(" + cond + ") and (" + base + ")";
        else if (!base.empty()) f = "(" + base + ")";
        else f = "(" + cond + ")";
        Table->SetFilterText(f);
        Table->SetFiltered(true);
    }
    uint8_t opts = Table->CB4Options();
    // Sequencing by position is set only while no filter is on, and never in the KX product. The
    // other option bits are kept.
    if (Table->Filtered() || ZQ7GLOB->ProgramCode == "KX") opts &= static_cast<uint8_t>(~cb4SequencedByPosition);
    else opts |= cb4SequencedByPosition;
    Table->SetCB4Options(opts);
    // The marks follow the user's condition; the base filter alone does not light them.
    ShowFilterMarks(Owner(), !cond.empty());
    placeRecordBar();
    if (UpperCase(ZQ7GLOB->ProgramName) == "KIRVOS" && OnCanviFiltre) OnCanviFiltre(this, true);
}

void TZQ7DBGrid::ClearGlobalEditFilter(TZQ7Taula* Table, const std::string& BaseFilter) {
    if (!BaseFilter.empty()) {
        // The filter may stand bare or in the brackets ApplyGlobalEditFilter adds. Either form
        // counts as already set, and the text is not assigned again.
        if (Table->Filter() != BaseFilter && Table->Filter() != "(" + BaseFilter + ")") Table->SetFilterText(BaseFilter);
        Table->SetFiltered(true);
    } else if (Table->Filtered()) {
        Table->SetFiltered(false);
    }
    Table->SetCB4Options(static_cast<uint8_t>(Table->CB4Options() & ~cb4SequencedByPosition));
    ShowFilterMarks(Owner(), false);
    placeRecordBar();
    if (UpperCase(ZQ7GLOB->ProgramName) == "KIRVOS" && OnCanviFiltre) OnCanviFiltre(this, false);
}

// ---- search (its window is a unit of its own) ---------------------------------------------

void TZQ7DBGrid::ShowSearchWindow(int Column, bool Replace) {
    if (!Table() || FileNumber() < 0 || Column < 0 || Column >= ColumnCount()) return;
    const std::string field = columns_[static_cast<size_t>(Column)].FieldName;
    if (field.empty()) return;
    // When several columns show the same field, the menu column is the first of them.
    for (int i = 0; i < ColumnCount(); ++i)
        if (columns_[static_cast<size_t>(i)].FieldName == field) {
            menuColumn_ = i;
            break;
        }
    CommitEditor();
    SetSelectedIndex(Column);
    // The window is created on first use and kept, so that ContinueSearch can go on after it has
    // closed.
    if (!search_) search_ = new TZQ7FinestraBusca(this);
    if (!search_->Prepare(Column, Replace)) return;
    searchColumn_ = search_->ColumnaBusca;
    Invalidate();
    const TModalResult result = search_->ShowModal();
    // Cancelling ends the search, and so does replace mode, which does its work while the window
    // is open.
    if (result != mrOk || Replace) {
        EndSearch();
        if (Replace) SetFocus();
        return;
    }
    searchColumn_ = search_->ColumnaBusca;
    SetSelectedIndex(searchColumn_);
    menuColumn_ = searchColumn_;
    // Modes 0 and 3 start a search, while ContinueSearch passes 1 or 2 to go on with it.
    search_->RunSearch(CercaEnrere ? 3 : 0, search_->CheckDesdeInicio->Checked());
    if (CanFocus()) SetFocus();
    Invalidate();
}

bool TZQ7DBGrid::ContinueSearch(bool Backwards) {
    if (!search_ || searchColumn_ < 0) return false;
    // The column is handed over again because the kept window holds its own copy of it.
    search_->ColumnaBusca = searchColumn_;
    search_->RunSearch(Backwards ? 2 : 1, false);
    return true;
}

void TZQ7DBGrid::EndSearch() {
    // Without a search column the Up and Down keys move through the records again instead of the
    // matches, and the title menu offers the search.
    searchColumn_ = -1;
    TextRessaltat.clear();
    ColumnaRessaltada = -1;
    Invalidate();
}

void TZQ7DBGrid::CloseSearch() {
    EndSearch();
    if (search_) search_->CloseTable();
}

void TZQ7DBGrid::ReloadLayout() {
    TDataSet* ds = DataSet();
    if (ds && ds->Active()) SetGridColumnTitles(*this, FileNumber(), Table(), 0);
}

// ---- sorting --------------------------------------------------------------------------------

void TZQ7DBGrid::resetTitleFonts() {
    for (auto& c : columns_) c.TitleFontColor = clBlack;
    Invalidate();
}

namespace {
// An index on one plain field keeps it in Fields, not in Expression.
std::string KeyExpression(const TIndexDef& d) { return d.Expression.empty() ? d.Fields : d.Expression; }

// "UPPER(NOM)" gives "NOM"; an expression without that wrapper is only trimmed. The size test asks
// for at least one character between the brackets.
std::string StripUpper(const std::string& e) {
    const std::string t = Trim(e);
    if (t.size() > 7 && UpperCase(t.substr(0, 6)) == "UPPER(" && t.back() == ')') return Trim(t.substr(6, t.size() - 7));
    return t;
}

// The company settings table of the KX product, when open, has a blank I_EMPRESA.
bool NaturalOrderOffered() {
    if (ZQ7GLOB->ProgramCode != "KX") return false;
    auto& t = ZQ7GLOB->Fitxers[17].SharedTable;
    if (!t || !t->Active()) return false;
    TField* f = t->FindField("I_EMPRESA");
    return f && Trim(f->AsString()).empty();
}
}  // namespace

// With NomesTest set it only answers whether the column can be sorted, without touching the index.
// An OnOrdreCanvia handler replaces the whole of the logic below.
bool TZQ7DBGrid::ToggleColumnSort(bool NomesTest, int ColumnIndex) {
    if (OnOrdreCanvia) {
        const bool r = OnOrdreCanvia(NomesTest, this, ColumnIndex);
        resetTitleFonts();
        return r;
    }
    if (ColumnIndex < 0 || ColumnIndex >= ColumnCount()) return false;
    const std::string F = Column(ColumnIndex).FieldName;
    std::string chosen;
    int tag = 0;
    // Key fields have ready indexes TAG1 to TAG5 and need no search among the table's indexes.
    if (isKeyField(F, &tag)) chosen = "TAG" + IntToStr(tag);
    TZQ7Taula* t = Table();
    if (chosen.empty()) {
        if (!GetDataSource() || !t) return false;
        TField* f = t->FindField(F);
        // A calculated field is refused, since its value is not stored in the table for an index
        // to use.
        if (f && f->Calculated()) return false;
        if (NomesTest) return true;
        // Character fields are sorted without regard to case, so field NOM looks for the
        // expression UPPER(NOM). An existing index on it is used before a new one is built.
        const bool character = t->EngineFieldType(F) == "C";
        const std::string expr = character ? "UPPER(" + F + ")" : F;
        for (int i = 0; i < t->IndexDefs().Count(); ++i) {
            const TIndexDef& d = t->IndexDefs()[i];
            if (SameText(Trim(KeyExpression(d)), expr)) {
                chosen = d.Name;
                break;
            }
        }
        if (chosen.empty()) {
            t->DisableControls();
            try {
                // The table's former temporary index goes before the new one is made, so they do
                // not pile up.
                if (!t->TempIndexFile.empty()) DropTempIndex(t);
                const TCursor old = Cursor();
                SetCursor(crHourGlass);
                try {
                    CreateTempIndex(t, expr);
                } catch (...) {
                    SetCursor(old);
                    throw;
                }
                SetCursor(old);
                // Marks the index as one SetDataSource may drop when the grid lets go of the
                // table.
                t->DropTempIndexOnClose = true;
                t->Reverse = false;
                t->First();
            } catch (...) {
                t->EnableControls();
                throw;
            }
            t->EnableControls();
            resetTitleFonts();
            return true;
        }
    }
    if (NomesTest) return true;
    if (!t) return false;
    // EnableControls must match this on the normal and the failing path, or the table's controls
    // would stay frozen.
    t->DisableControls();
    try {
        // Where the natural order is offered, repeated clicks run through ascending, descending
        // and then no index at all. Elsewhere they switch between the two directions.
        if (NaturalOrderOffered() && IsSortedByColumn(ColumnIndex) && t->Reverse) {
            t->Reverse = false;
            t->SetIndexName("");
            t->Refresh();
        } else if (!SameText(t->IndexName(), chosen)) {
            t->SetIndexName(chosen);
        } else {
            t->Reverse = !t->Reverse;
            t->Refresh();
        }
    } catch (...) {
        t->EnableControls();
        throw;
    }
    t->EnableControls();
    resetTitleFonts();
    return true;
}

bool TZQ7DBGrid::IsTempIndexColumn(int ColumnIndex) {
    TZQ7Taula* t = Table();
    if (!t || !t->Active() || ColumnIndex < 0 || ColumnIndex >= ColumnCount()) return false;
    const std::string name = t->IndexName();
    if (name.empty()) return false;
    const int i = t->IndexDefs().IndexOf(name);
    if (i < 0) return false;
    const TIndexDef& d = t->IndexDefs()[i];
    // Compares the plain field, so that an index on UPPER(NOM) is recognised as the one of column
    // NOM.
    if (!SameText(StripUpper(KeyExpression(d)), Column(ColumnIndex).FieldName)) return false;
    // Only an index kept apart from the table's own index file is temporary.
    return !SameText(FileBaseName(d.Source), FileBaseName(t->TableName())) && !d.Source.empty();
}

bool TZQ7DBGrid::IsSortedByColumn(int ColumnIndex) {
    TZQ7Taula* t = Table();
    if (!t || !t->Active() || ColumnIndex < 0 || ColumnIndex >= ColumnCount()) return false;
    std::string name = t->IndexName();
    if (UpperCase(name).substr(0, 3) != "TAG") {
        // Temporary index numbers above 49000 also stand for a key order: 50003 is read as TAG3
        // and 49002 as TAG2.
        if (t->TempIndexNumber > 50000) name = "TAG" + IntToStr(t->TempIndexNumber - 50000);
        else if (t->TempIndexNumber > 49000) name = "TAG" + IntToStr(t->TempIndexNumber - 49000);
    }
    if (OnOrdreIdentificaColumnaOrdenada) {
        // The handler receives the index name and is expected to put the sorted field's name in
        // its place.
        std::string field = name;
        OnOrdreIdentificaColumnaOrdenada(this, field);
        return !field.empty() && SameText(field, Column(ColumnIndex).FieldName);
    }
    if (!ColumnField(ColumnIndex)) return false;
    const std::string up = UpperCase(name);
    // Only the exact names TAG1 to TAG5 are matched against the key fields; other indexes are left
    // to IsTempIndexColumn.
    if (up.size() == 4 && up.substr(0, 3) == "TAG" && up[3] >= '1' && up[3] <= '5') {
        int tag = 0;
        return isKeyField(Column(ColumnIndex).FieldName, &tag) && tag == up[3] - '0';
    }
    return IsTempIndexColumn(ColumnIndex);
}

void TZQ7DBGrid::SortByMenuColumn() {
    EndSearch();
    ToggleColumnSort(false, menuColumn_);
}

void TZQ7DBGrid::TitleClick(int ColumnIndex) {
    if ((EsEdiGlo || PermetOrdenar) && !MenuBloquejat) {
        // A refused cell value keeps the editor open and the order as it is.
        if (!CommitEditor()) return;
        // When a field appears in several columns, the first of them is selected and sorted.
        int first = ColumnIndex;
        for (int c = 0; c < ColumnCount(); ++c)
            if (SameText(Column(c).FieldName, Column(ColumnIndex).FieldName)) {
                first = c;
                break;
            }
        menuColumn_ = first;
        SetSelectedIndex(first);
        SortByMenuColumn();
        return;
    }
    if (OnTitleClick) OnTitleClick(this);
}

void TZQ7DBGrid::UpdateTitleCursor(TShiftState, int X, int Y) {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    if (RowAt(Y) != -1) return;
    const int c = ColumnAt(X);
    // Asks ToggleColumnSort in test mode; over a column that cannot be sorted the default cursor
    // set by MouseMove stays.
    if (c < 0 || !ToggleColumnSort(true, c)) return;
    SetCursor(crDefault);
    TZQ7Taula* t = Table();
    const bool sorted = IsSortedByColumn(c);
    // The cursor shows what the next click will do, not the present order: a column sorted
    // ascending gets the descending cursor.
    if (sorted && t && !t->Reverse) SetCursor(crColumnaOrdenadaDesc);
    else if (sorted && t && t->Reverse && NaturalOrderOffered()) SetCursor(crColumnaOrdenadaNat);
    else SetCursor(crColumnaOrdenadaAsc);
}

// ---- title menu -----------------------------------------------------------------------------

void TZQ7DBGrid::PrepareTitleMenu(int ColumnIndex, bool Popup, int X, int Y) {
    // Without Popup the entries are only brought up to date, with no menu shown.
    if (ColumnIndex < 0 || ColumnIndex >= ColumnCount()) return;
    menuColumn_ = ColumnIndex;
    auto& sort = menu_[0];
    auto& search = menu_[1];
    auto& endSearch = menu_[2];
    auto& replace = menu_[3];
    TField* f = ColumnField(ColumnIndex);
    if (EsEdiGlo) {
        sort.Enabled = !MenuBloquejat;
        TCampoDef* d = FieldDefinition(Column(ColumnIndex).FieldName);
        // Replacing needs modify mode, a definition whose Detail is 2 and, where there is an
        // EditTest, its consent.
        replace.Enabled = Rectificacio == reModif && d && d->Detail == 2 &&
                          (!d->EditTest || d->EditTest(std::string(), DataSet()));
    } else {
        if (f && f->Calculated()) sort.Enabled = OnOrdreCanvia && OnOrdreCanvia(true, this, ColumnIndex);
        else sort.Enabled = PermetOrdenar && !MenuBloquejat;
        replace.Enabled = false;
        if (UpperCase(ZQ7GLOB->ProgramName) == "LUMERA" && OnMouseDown) {
            OnMouseDown(this, mbRight, 0, X, Y);
        }
    }
    endSearch.Visible = searchColumn_ >= 0;
    endSearch.Enabled = true;
    search.Enabled = !Column(ColumnIndex).FieldName.empty();
    // Search and end of search take turns, so one F3 entry is visible at a time.
    search.Visible = !endSearch.Visible;
    if (MenuBloquejat) search.Enabled = endSearch.Enabled = replace.Enabled = false;
    if (!Popup || !MostraMenu) return;
    QMenu menu(Handle());
    for (size_t i = 0; i < menu_.size(); ++i) {
        const auto& e = menu_[i];
        if (!e.Visible) continue;
        std::string caption = ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->CaptionText(e.TextNumber) : std::string();
        // A missing text shows its number, so the entry does not end up blank.
        if (caption.empty()) caption = IntToStr(e.TextNumber);
        QAction* a = menu.addAction(ToQString(caption) + "\t" + QString::fromStdString(e.ShortCut));
        a->setEnabled(e.Enabled);
        // Hidden entries shift the positions in the menu, so each action carries its index in
        // menu_ for the switch below.
        a->setData(static_cast<int>(i));
    }
    QAction* chosen = menu.exec(Handle()->mapToGlobal(QPoint(X, Y)));
    if (!chosen) return;
    switch (chosen->data().toInt()) {
    case 0: SortByMenuColumn(); break;
    case 1: ShowSearchWindow(menuColumn_, false); break;
    case 2: EndSearch(); break;
    case 3: ShowSearchWindow(menuColumn_, true); break;
    default: break;
    }
}

// ---- cell editing ---------------------------------------------------------------------------

bool TZQ7DBGrid::CanEditColumn(int ColumnIndex) {
    TDataSet* ds = DataSet();
    if (!ds) return true;
    TField* f = ColumnField(ColumnIndex);
    // This veto comes first and also holds outside the global-edit page.
    if (OnPreValida && !OnPreValida(f)) return false;
    // An ordinary grid has no further rules; the definitions are consulted on a global-edit grid
    // alone.
    if (!EsEdiGlo) return true;
    if (!f) return false;
    TCampoDef* d = FieldDefinition(f->FieldName);
    if (!d || d->Detail != 2) return false;
    // A definition's own test has the last word, before the rule about the first field.
    if (d->EditTest) return d->EditTest(Name(), ds);
    // Outside KIRVOS the table's first field is its key: never edited here.
    if (UpperCase(ZQ7GLOB->ProgramName) != "KIRVOS" && ds->FieldCount() > 0 && ds->Fields()[0] == f) return false;
    return true;
}

bool TZQ7DBGrid::editableForTyping(int ColumnIndex, char Key) {
    if (tableEmpty() || Rectificacio == reCap) return false;
    // Control characters such as the '\n' of a mouse click or Enter pass without looking at the
    // field; OpenEditor still asks CanEditColumn.
    if (!EsEdiGlo || static_cast<unsigned char>(Key) < 32) return true;
    TField* f = ColumnField(ColumnIndex);
    if (!f) return false;
    TCampoDef* d = FieldDefinition(f->FieldName);
    if (!d || d->Detail != 2) return false;
    if (d->EditTest) return d->EditTest(Name(), DataSet());
    TDataSet* ds = DataSet();
    return !(ds->FieldCount() > 0 && ds->Fields()[0] == f);
}

// Key decides the start. A character above 32 replaces the old text, while one up to 32 loads the
// field's value and selects it. 6 also runs OnBusca on that text, and 22 leaves the caret in front
// with nothing selected.
bool TZQ7DBGrid::OpenEditor(char Key) {
    TDataSet* ds = DataSet();
    TField* f = SelectedField();
    if (!ds || !f || tableEmpty() || Rectificacio == reCap || !CanEditColumn(selected_)) return false;
    // Both editors are made on first use and kept, one set up for numbers. From then on the
    // table's moves are checked through BeforeScroll.
    if (!textEditor_) {
        textEditor_ = new TZQ7DBInplaceEdit(this);
        numEditor_ = new TZQ7DBInplaceEdit(this);
        numEditor_->SetEditTipus(tNumeric);
        ds->BeforeScroll = [this](TDataSet* d) { ValidateBeforeScroll(d); };
    }
    TCampoDef* d = FieldDefinition(f->FieldName);
    // Without a definition the kind comes from the field type: 1 for numbers, tData for dates and
    // 0 for the rest.
    int e = d ? d->EditType : (NumberField(f) ? 1 : f->DataType() == ftDate ? static_cast<int>(tData) : 0);
    // Kinds 1 to 12 go to the number editor and are aligned to the right.
    TZQ7DBInplaceEdit* ed = (e >= 1 && e <= 12) ? numEditor_ : textEditor_;
    if (editor_ && editor_ != ed && editor_->Visible()) editor_->SetVisible(false);
    editor_ = ed;
    ed->DataType = f->DataType();
    int length = d ? d->Size : f->Size;
    int decimals = d ? d->Decimals : 0;
    // An undefined number field takes length and decimals from the table itself; if that fails,
    // the field's size and 0 decimals remain.
    if (!d && NumberField(f))
        if (TZQ7Taula* t = Table()) {
            try {
                length = t->FieldWidth(f->FieldName);
                decimals = t->FieldDecimals(f->FieldName);
            } catch (...) {
            }
        }
    if (e >= 9 && e <= 12 && ZQ7GLOB->MoneyDecimals) decimals = 2;
    ed->SetEditTipus(static_cast<TZQ7TipusEdit>(e));
    // A date is typed as dd/mm/yy, 8 characters. Other kinds allow at least one.
    ed->SetMaxLength(e == tData ? 8 : std::max(1, length));
    ed->SetDecimals(decimals);
    ed->SetAlignment(e >= 1 && e <= 12 ? taRightJustify : taLeftJustify);
    validator_ = d ? d->Validator : nullptr;
    ed->SetCursor(crIBeam);
    ed->SetText("");
    ed->Validated = ed->Valid = false;
    const unsigned char k = static_cast<unsigned char>(Key);
    bool caretAfter = false;
    if (k <= 32) {
        // An empty value of a kind that allows it opens blank, so that it is not mistaken for a
        // stored value.
        if (!(MayBeEmptyType(e) && ds->FieldTextIsEmpty(f))) {
            if (f->DataType() == ftDate) ed->SetText(f->IsNull() ? std::string() : FormatDateTime("dd/mm/yy", f->AsDateTime()));
            else ed->SetValue(f->AsString());
        }
        if (Key == 6 && OnBusca) {
            std::string t = ed->Text();
            OnBusca(f, t);
            ed->SetText(t);
        }
    } else {
        std::string text(1, Key);
        // In a number field a character that cannot belong to a number is dropped: typing 5 starts
        // with "5", typing A opens the editor blank.
        if (NumberField(f) && std::string("0123456789-.\b").find(Key) == std::string::npos) text.clear();
        ed->SetText(text);
        caretAfter = true;
    }
    const TRect r = CellRect(selected_, activeRow_);
    // One pixel more on each side, so the editor covers the lines around the cell.
    ed->SetBounds(r.Left - 1, r.Top - 1, r.Right - r.Left + 2, r.Bottom - r.Top + 2);
    ed->SetVisible(true);
    ed->Handle()->raise();
    if (OnMostrarEditor) OnMostrarEditor(this, ed);
    if (ed->CanFocus()) ed->SetFocus();
    if (caretAfter) {
        ed->SetSelStart(static_cast<int>(ed->Text().size()));
    } else if (Key == 22) {
        ed->SetSelStart(0);
        ed->SetSelLength(0);
        if (ZQ7DBGridBarHooks.SetState) ZQ7DBGridBarHooks.SetState(this, bsBlancNoINS);
    } else {
        ed->SetSelStart(0);
        ed->SelectAll();
    }
    return true;
}

bool TZQ7DBGrid::writeEditor() {
    TDataSet* ds = DataSet();
    TField* f = SelectedField();
    if (!editor_ || !ds || !f || !ds->Active()) return true;
    // StoredDate is filled by ValidateValue, so a date must have been validated before it is
    // written here.
    const std::string value = f->DataType() == ftDate ? editor_->StoredDate : editor_->GetValue();
    auto assign = [&] {
        if (f->DataType() == ftDate) {
            TDateTime dt;
            const std::string v = Trim(value);
            // Dates are read as day/month/year. Text that is no real date, such as 99/99/99, is
            // handed to the field as text.
            int dd = 0, mm = 0, yy = 0;
            if (v.empty()) f->Clear();
            else if (std::sscanf(v.c_str(), "%d/%d/%d", &dd, &mm, &yy) == 3 && TryEncodeDate(yy, mm, dd, dt))
                f->SetAsDateTime(dt);
            else f->SetAsString(v);
        } else if (NumberField(f) && Trim(value).empty()) {
            f->Clear();
        } else {
            f->SetAsString(value);
        }
    };
    const bool inserting = ds->State() == dsInsert;
    // An unchanged cell is not written, which spares the table a needless post. A record being
    // inserted is assigned regardless.
    if (!inserting && Trim(value) == Trim(editor_->TextAtEnter) && editor_->TextAtEnter == editor_->Text()) return true;
    if (OnValorPermes && !OnValorPermes(f, value)) {
        // The message takes the focus: the editor's exit must not write meanwhile.
        writing_ = true;
        try {
            ShowMessageBox("El valor \"" + TrimRight(value) + "\" no est\xE1" " permitido en " + f->FieldName + ".", dkError,
                           dbOK, 0, std::string());
        } catch (...) {
            writing_ = false;
            throw;
        }
        writing_ = false;
        return false;
    }
    // A new record only takes the value in memory; posting it is left to the move that leaves the
    // record.
    if (inserting) {
        try {
            assign();
            return true;
        } catch (const std::exception& e) {
            ShowMessageBox(e.what(), dkError, dbOK, 0, std::string());
            return false;
        }
    }
    // The message of a refused write takes the focus: the editor's exit must
    // not write again meanwhile.
    writing_ = true;
    bool ok = false;
    try {
        ok = WriteFieldAndPost(*ds, assign);
    } catch (...) {
        writing_ = false;
        throw;
    }
    writing_ = false;
    return ok;
}

// True means the way is free: no editor was open, or its value was written and the editor hidden.
// False keeps it open, and callers must then give up what they were about to do.
bool TZQ7DBGrid::CommitEditor() {
    if (!EditorVisible()) return true;
    // A value already found valid is not checked twice; typing clears these flags.
    if (!editor_->Validated || !editor_->Valid)
        if (!editor_->ValidateValue()) return false;
    if (!writeEditor()) {
        // The table refused the value: it stays in the cell to be corrected.
        try {
            if (DataSet() && DataSet()->State() == dsBrowse) DataSet()->Refresh();
        } catch (...) {
        }
        Beep();
        return false;
    }
    editor_->HideEditor();
    return true;
}

void TZQ7DBGrid::ValidateBeforeScroll(TDataSet*) {
    // The exception stops the table before it leaves the record whose value was refused.
    if (!CommitEditor()) throw EAbort("");
}

// ---- navigation between cells ------------------------------------------------------------------

void TZQ7DBGrid::appendAndNotify(bool Insert) {
    TDataSet* ds = DataSet();
    if (!ds) return;
    if (Insert) ds->Insert();
    else ds->Append();
    // The first column is selected only when an OnInserta handler returns true.
    if (OnInserta && OnInserta(this)) moveToColumn(0);
}

void TZQ7DBGrid::advance(bool Wrap, bool) {
    if (ColumnCount() == 0) return;
    if (selected_ < ColumnCount() - 1) {
        SetSelectedIndex(selected_ + 1);
        return;
    }
    // Without Wrap the last column is the end; with it the selection goes on to column 0 of the
    // next record.
    if (!Wrap) return;
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    RefreshRows();
    const bool atEnd = ds->ReadRowWindow(0, 2) == ds->RowWindowCount() - 1;
    // Restores the full window after the two-row probe, before the table moves.
    RefreshRows();
    if (atEnd) {
        // Past the last record a new one is appended in reAlta mode; in the other modes the
        // selection stays.
        if (Rectificacio == reAlta) {
            appendAndNotify(false);
            SetSelectedIndex(0);
        }
        return;
    }
    MoveRecords(1);
    SetSelectedIndex(0);
}

// The mirror of advance: from column 0 it goes to the last column of the previous record, and on
// the first record it stays.
void TZQ7DBGrid::retreat(bool Wrap) {
    if (ColumnCount() == 0) return;
    if (selected_ > 0) {
        SetSelectedIndex(selected_ - 1);
        return;
    }
    if (!Wrap) return;
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active()) return;
    const bool atStart = ds->ReadRowWindow(1, 2) == 0;
    RefreshRows();
    if (atStart) return;
    MoveRecords(-1);
    SetSelectedIndex(ColumnCount() - 1);
}

// ---- keys -----------------------------------------------------------------------------------

bool TZQ7DBGrid::WantsKey(uint16_t Key, TShiftState) const { return Key != VK_TAB && Key != VK_ESCAPE; }

bool TZQ7DBGrid::CommandKey(uint16_t& Key, TShiftState Shift) {
    // The large letter of a two-line button clicks it, before the form sees the key.
    if (Key >= 'A' && Key <= 'Z' && !(Shift & (ssCtrl | ssAlt)))
        if (TComponent* form = GetParentForm(this))
            for (int i = 0; i < form->ComponentCount(); ++i) {
                auto* b = dynamic_cast<TZQ7Boto2Lin*>(form->Components(i));
                if (!b) continue;
                const std::string big = Trim(b->CaptionLlGran());
                if (!big.empty() && static_cast<unsigned char>(big[0]) == Key && b->Enabled() && b->Visible()) {
                    Key = 0;
                    b->PerformClick();
                    return true;
                }
            }
    if (Key == VK_ESCAPE) {
        Key = 0;
        // Esc on the grid closes the form. While a cell is being edited, the editor's own
        // CommandKey keeps Esc for itself.
        if (auto* form = dynamic_cast<TCustomForm*>(Owner())) form->Close();
        return true;
    }
    if (Key == VK_TAB) {
        Key = 0;
        try {
            if (Shift & ssShift) {
                // Tab stops at the row's edge unless the mode is apContinuaAlFinal. In either case
                // the key counts as handled and the focus does not leave the grid.
                if (AutoRetro != apNo) retreat(AutoRetro == apContinuaAlFinal);
            } else if (AutoPos != apNo) {
                advance(AutoPos == apContinuaAlFinal, false);
            }
        } catch (const EAbort&) {
        }
        return true;
    }
    return TCustomControl::CommandKey(Key, Shift);
}

void TZQ7DBGrid::KeyDown(uint16_t& Key, TShiftState Shift) {
    // The inherited handler may use up the key, which it shows by setting it to 0.
    TCustomControl::KeyDown(Key, Shift);
    if (Key == 0) return;
    const bool ctrl = Shift & ssCtrl, alt = Shift & ssAlt, shift = Shift & ssShift;
    TDataSet* ds = DataSet();
    try {
        if ((Key == VK_LEFT && selected_ == 0) || (Key == VK_RIGHT && selected_ >= ColumnCount() - 1)) Beep();
        if (Key == VK_BACK || Key == VK_RETURN) {
            Key = 0;
            return;
        }
        if (Key == VK_F3 && !ctrl && !alt && !shift) {
            Key = 0;
            // The hook has priority; if it declines, the first F3 button among the owner's
            // components is clicked, provided it is visible and enabled.
            if (ZQ7DBGridBarHooks.ClickF3 && ZQ7DBGridBarHooks.ClickF3(this)) return;
            if (TComponent* form = Owner())
                for (int i = 0; i < form->ComponentCount(); ++i)
                    if (auto* b = dynamic_cast<TZQ7BotoF3*>(form->Components(i))) {
                        if (b->Visible() && b->Enabled()) b->PerformClick();
                        break;
                    }
            return;
        }
        if (Key == VK_F3 && ctrl) {
            Key = 0;
            if (ZQ7DBGridBarHooks.ClickGlobalChange && ZQ7DBGridBarHooks.ClickGlobalChange(this)) return;
            if (TComponent* form = Owner())
                for (int i = 0; i < form->ComponentCount(); ++i)
                    if (auto* b = dynamic_cast<TZQ7Boto2Lin*>(form->Components(i)); b && b->Tag == 226) {
                        if (b->Enabled()) b->PerformClick();
                        break;
                    }
            return;
        }
        if (Key == VK_F2) {
            Key = 0;
            return;
        }
        // Tab, Backspace and Enter never get here.
        if (DeixaMarcar) SetMultiSelect(true);
        if (!ds || !ds->Active()) return;
        if (multiSelect_ && shift && !alt && !ctrl && (Key == VK_UP || Key == VK_DOWN)) {
            const int direction = Key == VK_UP ? -1 : 1;
            Key = 0;
            if (ds->IsEmpty()) return;
            markMove(direction);
            return;
        }
        // A move without Shift drops the marks.
        if (multiSelect_ && !shift &&
            (Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT || Key == VK_HOME || Key == VK_END))
            ClearMarks();
        if (ctrl && Key == VK_DOWN) {
            Key = 0;
            // The test spares a jump when the last record is already current. It also shrinks the
            // window to two rows, so RefreshRows must follow.
            if (ds->ReadRowWindow(0, 2) != ds->RowWindowCount() - 1) ds->Last();
            RefreshRows();
            return;
        }
        if (ctrl && Key == VK_UP) {
            Key = 0;
            if (ds->ReadRowWindow(1, 2) != 0) ds->First();
            RefreshRows();
            return;
        }
        if (Key == VK_DELETE) {
            Key = 0;
            if (RowSelect) {
                DeleteMarkedRecords();
                return;
            }
            // Outside row selection, Delete opens the editor and empties it. The field keeps its
            // value until the editor is committed, so Esc still brings it back.
            if (Rectificacio == reModif && CanEditColumn(selected_) && OpenEditor(22)) editor_->SetText("");
            return;
        }
        if (Key == VK_INSERT) {
            Key = 0;
            // Ctrl+Insert inserts a record in reAlta mode, after the open cell is written; without
            // that it edits the cell with nothing selected.
            if (ctrl && Rectificacio == reAlta) {
                if (!CommitEditor()) return;
                appendAndNotify(true);
            } else if (Rectificacio != reCap && CanEditColumn(selected_)) {
                OpenEditor(22);
            }
            return;
        }
        if (!ctrl && !alt && !shift && Key == VK_NEXT) {
            Key = 0;
            PageDown();
            return;
        }
        if (!ctrl && !alt && !shift && Key == VK_PRIOR) {
            Key = 0;
            PageUp();
            return;
        }
        if (ctrl && Key == VK_END) {
            Key = 0;
            ds->Last();
            SetSelectedIndex(ColumnCount() - 1);
            return;
        }
        if (ctrl && Key == VK_HOME) {
            Key = 0;
            ds->First();
            SetSelectedIndex(0);
            return;
        }
        if (alt && (Key == VK_UP || Key == VK_DOWN)) {
            Key = 0;
            return;
        }
        // An active search goes on to the previous or next match.
        if ((Key == VK_UP || Key == VK_DOWN) && !ctrl && !shift && searchColumn_ >= 0 && !ds->IsEmpty() &&
            ds->State() == dsBrowse) {
            const bool backwards = Key == VK_UP;
            Key = 0;
            ContinueSearch(backwards);
            return;
        }
        // The underlying grid's own moves.
        switch (Key) {
        case VK_UP:
            Key = 0;
            if (ds->IsEmpty()) return;
            // MoveBy returns how many records it moved, so 0 means the first one was already
            // current.
            if (ds->MoveBy(-1) == 0) Beep();
            return;
        case VK_DOWN: {
            Key = 0;
            if (ds->IsEmpty()) {
                if (Rectificacio == reAlta) appendAndNotify(false);
                return;
            }
            // A new record has to be complete before it is left: the cell is committed first, then
            // the record is posted.
            if (ds->State() == dsInsert) {
                if (!CommitEditor()) return;
                ds->Post();
            }
            if (ds->MoveBy(1) == 0) {
                // Down on the last record adds another one in reAlta mode.
                if (Rectificacio == reAlta) appendAndNotify(false);
                else Beep();
            }
            return;
        }
        case VK_LEFT:
            Key = 0;
            if (selected_ > 0) SetSelectedIndex(selected_ - 1);
            return;
        case VK_RIGHT:
            Key = 0;
            if (selected_ < ColumnCount() - 1) SetSelectedIndex(selected_ + 1);
            return;
        case VK_HOME:
            Key = 0;
            SetSelectedIndex(0);
            return;
        case VK_END:
            Key = 0;
            SetSelectedIndex(ColumnCount() - 1);
            return;
        default: break;
        }
    } catch (const std::exception& e) {
        // An aborted move ends quietly with the key used up; other errors reach the caller.
        Key = 0;
        if (!IsAbort(e)) throw;
    }
}

void TZQ7DBGrid::KeyPress(char& Key) {
    TCustomControl::KeyPress(Key);
    const char key = Key;
    // The grid uses up each character here, acting on the copy, so nothing behind it types the
    // same key.
    Key = 0;
    if (key == 0 || key == '\t' || key == 27) return;
    // An open editor receives its own characters.
    if (EditorVisible()) return;
    if (!editableForTyping(selected_, key)) return;
    try {
        if ((key == '\r' || key == '\b') && AutoPos != apNo) {
            // Enter and Backspace walk to the next (previous) cell that can be
            // edited; one pass over the columns of a few records at most.
            const int guard = std::max(1, ColumnCount()) * 2 + 1;
            for (int i = 0; i < guard; ++i) {
                const int before = selected_;
                const int beforeRow = activeRow_;
                TBookmark here = DataSet()->GetBookmark();
                if (key == '\r') advance(true, false);
                else retreat(true);
                if (CanEditColumn(selected_)) break;
                // No change of column, row or record means the end was reached, so the walk stops
                // before the guard runs out. With 4 columns the guard allows 9 steps.
                if (selected_ == before && beforeRow == activeRow_ && DataSet()->GetBookmark() == here) break;
            }
            return;
        }
        if (key == '\r' || key == '\b') return;
        if (multiSelect_) {  // typing into a cell drops the marks
            // Off and on again clears the marks and leaves marking available.
            SetMultiSelect(false);
            SetMultiSelect(true);
        }
        OpenEditor(key);
    } catch (const std::exception& e) {
        if (!IsAbort(e)) throw;
    }
}

// ---- marking rows -----------------------------------------------------------------------------

void TZQ7DBGrid::SetMultiSelect(bool Value) {
    // Marking needs DeixaMarcar; without it a request to turn it on turns it off and drops the
    // marks.
    Value = Value && DeixaMarcar;
    if (!Value) ClearMarks();
    multiSelect_ = Value;
}

void TZQ7DBGrid::ClearMarks() {
    // Forgets the starting point as well, so the next marking move begins a new walk from the
    // current record.
    marking_ = false;
    markOffset_ = 0;
    if (marks_.empty()) return;
    marks_.clear();
    Invalidate();
}

bool TZQ7DBGrid::CurrentMarked() const {
    TDataSet* ds = DataSet();
    // Marks are bookmarks, so they belong to records and not to screen rows, and scrolling does
    // not shift them.
    return ds && ds->Active() && !marks_.empty() && marks_.count(ds->GetBookmark()) != 0;
}

// One record up or down extending the marks: the first move marks where it
// starts and every later one marks the record reached, or unmarks the one
// left when it walks back towards where the marking started.
void TZQ7DBGrid::markMove(int Direction) {
    TDataSet* ds = DataSet();
    if (!marking_) {
        marking_ = true;
        markOffset_ = 0;
        marks_.insert(ds->GetBookmark());
    }
    // The record being left is noted before the move, as it is the one to unmark when the walk
    // turns back.
    const TBookmark left = ds->GetBookmark();
    if (ds->MoveBy(Direction) == 0) {
        Beep();
        return;
    }
    // Two steps down from A mark A, B and C with the offset at 2. One step up then gives 2 * -1 <
    // 0, so C is unmarked and the offset falls to 1.
    if (markOffset_ * Direction < 0) marks_.erase(left);
    else marks_.insert(ds->GetBookmark());
    markOffset_ += Direction;
    Invalidate();
}

void TZQ7DBGrid::DeleteMarkedRecords() {
    TDataSet* ds = DataSet();
    if (!ds || !ds->Active() || marks_.empty()) return;
    if (!CommitEditor()) return;
    // Deleting moves the table; the marks are gone through one by one so a
    // refusal leaves exactly the records still there marked.
    const std::vector<TBookmark> records(marks_.begin(), marks_.end());
    // Walks the copy, because each successful deletion takes its mark out of marks_. An exception
    // from Delete leaves that record and the remaining ones marked.
    for (const TBookmark& b : records) {
        ds->GotoBookmark(b);
        ds->Delete();
        marks_.erase(b);
    }
    marking_ = false;
    markOffset_ = 0;
    RefreshRows();
    Invalidate();
}

// ---- mouse ------------------------------------------------------------------------------------

void TZQ7DBGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    TDataSet* ds = DataSet();
    // A table without a name, or a grid owned by a TBuscar, gets the inherited handling and
    // nothing more.
    if (ds && (ds->Name().empty() || (Owner() && Owner()->ClassName() == "TBuscar"))) return;
    const int row = RowAt(Y), col = ColumnAt(X);
    if (row == -1) {
        if (Button == mbRight && ShowTitles) {
            PrepareTitleMenu(col, true, X, Y);
            return;
        }
        // A press on a column's right border starts sizing it.
        for (int c = 0; c < ColumnCount(); ++c) {
            const TRect r = CellRect(c, -1);
            // Two pixels to either side of the line count as the border. The new width is set in
            // MouseUp.
            if (r.Right > r.Left && std::abs(X - r.Right) <= 2) {
                sizingColumn_ = c;
                sizingStart_ = X;
                sizingWidth_ = Column(c).Width;
                return;
            }
        }
        return;
    }
    if (row < 0 || col < 0) return;
    if (Button == mbLeft && (Shift & ssDouble)) {
        auto* focused = dynamic_cast<TZQ7DBGrid*>(FocusedControl());
        if (focused && focused->OnDblClick) focused->OnDblClick(focused);
        return;
    }
    if (Button == mbLeft && (Shift & ssShift) && DeixaMarcar) {
        // The marks reach from the current record to the one pressed.
        SetMultiSelect(true);
        if (!CommitEditor() || !ds || ds->IsEmpty()) return;
        try {
            RefreshRows();
            // From row 2 to a press on row 5 the distance is 3, so three marking moves leave four
            // records marked. A press below the last record counts as 0 and marks the current one.
            const int distance = row < ds->RowWindowCount() ? row - activeRow_ : 0;
            const int direction = distance < 0 ? -1 : 1;
            if (distance == 0 && !CurrentMarked()) marks_.insert(ds->GetBookmark());
            for (int i = 0; i != distance; i += direction) markMove(direction);
            SetSelectedIndex(col);
            if (!Focused() && CanFocus()) SetFocus();
        } catch (const std::exception& e) {
            if (!IsAbort(e)) throw;
        }
        Invalidate();
        return;
    }
    // A plain press drops the marks before anything else happens.
    SetMultiSelect(false);
    if (!CommitEditor()) return;
    try {
        RefreshRows();
        // Worked out before SetFocus, because the press that brings the focus must not open the
        // editor yet.
        const bool current = row == activeRow_ && col == selected_ && Focused();
        if (!Focused() && CanFocus()) SetFocus();
        if (Button == mbLeft && (current || AlwaysShowEditor) && row == activeRow_) {
            SetSelectedIndex(col);
            // '\n' lies below 32, so the editor opens with the field's present text.
            if (editableForTyping(col, '\n')) OpenEditor('\n');
            return;
        }
        // Presses below the last record select the column without moving the table.
        if (ds && row < ds->RowWindowCount()) MoveRecords(row - activeRow_);
        SetSelectedIndex(col);
    } catch (const std::exception& e) {
        if (!IsAbort(e)) throw;
    }
}

void TZQ7DBGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseUp(Button, Shift, X, Y);
    if (sizingColumn_ >= 0) {
        const int c = sizingColumn_;
        sizingColumn_ = -1;
        // A column 80 wide, pressed at 200 and released at 230, becomes 110. Without any movement
        // the left press on the border counts as a click on the title.
        if (X != sizingStart_) SetColumnWidth(c, sizingWidth_ + X - sizingStart_);
        else if (Button == mbLeft) TitleClick(c);
        return;
    }
    if (Button == mbLeft && RowAt(Y) == -1) {
        const int c = ColumnAt(X);
        if (c >= 0) TitleClick(c);
    }
}

void TZQ7DBGrid::MouseMove(TShiftState Shift, int X, int Y) {
    TCustomControl::MouseMove(Shift, X, Y);
    // The cursor is left alone while a column is being sized.
    if (sizingColumn_ >= 0) return;
    SetCursor(crDefault);
    TDataSet* ds = DataSet();
    if ((EsEdiGlo || PermetOrdenar) && ds && ds->Active()) UpdateTitleCursor(Shift, X, Y);
}

bool TZQ7DBGrid::HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) {
    if (event->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(event);
        // One record for each wheel event, whatever the angle, and upwards means back. With Alt
        // the event is used up and nothing moves.
        if (!(w->modifiers() & Qt::AltModifier) && w->angleDelta().y() != 0) {
            try {
                MoveRecords(w->angleDelta().y() > 0 ? -1 : 1);
            } catch (const EAbort&) {
            }
        }
        return true;
    }
    return TCustomControl::HostEvent(event, base);
}

// ---- painting ---------------------------------------------------------------------------------

std::string FitTitleCaption(const std::string& Caption, int Room, const std::function<int(const std::string&)>& Width) {
    std::string c = Caption;
    // Letters are cut from the end until the text and a dot fit. At 6 pixels a letter and a Room
    // of 38, "Descripcion" needs 66 and is cut to "Descr.", which takes 36.
    if (Width(c) > Room - 2) {
        while (!c.empty() && Width(c + ".") > Room - 2) c.pop_back();
        c += ".";
        // Awkward cuts of these two words become their usual abbreviations, which have fewer
        // letters and so still fit.
        if (c == "N\xFAmer." || c == "N\xFAme.") c = "N\xFAm.";
        else if (c == "C\xF3" "dig." || c == "C\xF3" "di.") c = "Cod.";
    }
    return c;
}

void TZQ7DBGrid::Paint() {
    TCanvas& cv = *Canvas();
    QPainter* p = cv.Painter();
    TDataSet* ds = DataSet();
    cv.Brush.Color = Color();
    cv.FillRect(ClientRect());
    const bool active = ds && ds->Active();
    if (EsEdiGlo && active) {
        if (!firstPaintDone_) {
            // Decided once, at the first paint with an open table: the grid allows changes only
            // when the MayModify hook is set and agrees.
            firstPaintDone_ = true;
            Rectificacio = ZQ7DBGridBarHooks.MayModify && ZQ7DBGridBarHooks.MayModify(this) ? reModif : reCap;
            // The bar's INS and global change wait for this paint: they are
            // set again for the column the cursor stands on, once the paint is over.
            QTimer::singleShot(0, Handle(), [this] {
                // The focus is looked at when the timer fires, as it may have moved since the
                // paint. With the grid's widget as context, Qt drops the call if the widget is
                // gone by then.
                if (Focused() && ZQ7DBGridBarHooks.SetState) ZQ7DBGridBarHooks.SetState(this, bsGlobal);
            });
        }
        // A global-edit grid never shows a record being inserted.
        if (ds->State() == dsInsert) {
            try {
                ds->First();
            } catch (...) {
            }
        }
    }
    // The row count below and the position of the current record both depend on this fresh window.
    if (active) RefreshRows();
    const int rows = active ? std::min(ds->RowWindowCount(), VisibleRowCount()) : 0;
    // On a background of the usual line grey the lines turn darker, so they remain visible.
    const QColor dataLine = ToQColor(ColorToRGB(Color()) == 0xC0C0C0 ? 0x808080 : 0xC0C0C0);
    const QColor titleLine = ToQColor(frameColor_);
    // The fixed columns come first, then those from the scroll position on, the same order
    // CellRect uses for its positions.
    std::vector<int> shown;
    for (int c = 0; c < tabStart_ && c < ColumnCount(); ++c) shown.push_back(c);
    for (int c = visibleColumnsFrom(leftCol_); c < ColumnCount(); ++c) shown.push_back(c);
    // The record bar covers the right edge, so columns that begin beneath it are not drawn.
    const int barW = bar_ && bar_->Visible() ? TZQ7BarraScrollV::ButtonWidth() : 0;
    TZQ7Taula* t = Table();
    QFontMetrics fm(ToQFont(Font()));
    auto measure = [&](const std::string& s) { return fm.horizontalAdvance(ToQString(s)); };
    // Titles.
    if (ShowTitles) {
        for (int c : shown) {
            const TRect r = CellRect(c, -1);
            if (r.Left >= Width() - barW) break;
            const TZQ7DBColumn& col = Column(c);
            cv.Brush.Color = clBtnFace;
            cv.FillRect(r);
            TFont f = Font();
            f.Color = col.TitleFontColor;
            if (c < fixedCols_) f.Style |= fsBold;
            cv.Font = f;
            int x = r.Left + 2;
            if (active && (IsSortedByColumn(c))) {
                // The order marker: a small triangle, up ascending, down descending.
                const bool down = t && t->Reverse;
                const int cy = (r.Top + r.Bottom) / 2;
                QPolygon tri;
                if (down) tri << QPoint(x, cy - 2) << QPoint(x + 6, cy - 2) << QPoint(x + 3, cy + 2);
                else tri << QPoint(x, cy + 2) << QPoint(x + 6, cy + 2) << QPoint(x + 3, cy - 2);
                p->setPen(Qt::darkBlue);
                p->setBrush(Qt::darkBlue);
                p->drawPolygon(tri);
                // The caption starts after the marker and is shortened to the room that is left.
                x += 8;
            }
            std::string caption = col.Title.empty() ? col.FieldName : col.Title;
            QFontMetrics tfm(ToQFont(f));
            caption = FitTitleCaption(caption, r.Right - x, [&](const std::string& s) -> int {
                return tfm.horizontalAdvance(ToQString(s));
            });
            const int tw = tfm.horizontalAdvance(ToQString(caption));
            int tx = x;
            // The max keeps a caption that barely fits from running back over the order marker.
            if (col.TitleAlignment == taRightJustify) tx = std::max(x, r.Right - tw - 3);
            else if (col.TitleAlignment == taCenter) tx = std::max(x, (x + r.Right - tw) / 2);
            cv.TextRect(r, tx, r.Top + 2, caption);
            p->setPen(titleLine);
            p->drawLine(r.Right, r.Top, r.Right, r.Bottom);
            p->drawLine(r.Left, r.Bottom, r.Right, r.Bottom);
        }
    }
    // Data rows, each read from the table's row window.
    const TColor fieldBack = static_cast<TColor>(ZQ7GLOB->FieldBackColour);
    for (int row = 0; row < rows; ++row) {
        // Fields and bookmark now belong to this row of the window until it is reset below, so the
        // handlers called while drawing see this record.
        ds->SelectWindowRow(row);
        try {
            const bool marked = !marks_.empty() && marks_.count(ds->GetBookmark()) != 0;
            // clNone leaves each column its own colour. A handler's colour comes first; without a
            // handler, a read-only grid uses the field background.
            TColor lineColor = clNone;
            if (OnObteColorLinea) lineColor = OnObteColorLinea(this);
            else if (Rectificacio == reCap) lineColor = fieldBack;
            for (int c : shown) {
                const TRect r = CellRect(c, row);
                if (r.Left >= Width() - barW) break;
                const TZQ7DBColumn& col = Column(c);
                TColor back = lineColor != clNone ? lineColor : col.Color;
                TColor ink = col.FontColor;
                // Holds the column being drawn while the cell's handlers run; -1000 stands for
                // none.
                drawingColumn_ = c;
                TField* f = ColumnField(c);
                // Cells whose EditTest refuses this record get the field background, even in a
                // grid that allows changes.
                if (EsEdiGlo && f)
                    if (TCampoDef* d = FieldDefinition(f->FieldName))
                        if (d->EditTest && !d->EditTest(Name(), ds)) back = fieldBack;
                const bool current = row == activeRow_ && (c == selected_ || RowSelect);
                // The current cell, or the whole row with RowSelect, is highlighted only while the
                // grid or its editor is in use or AlwaysShowSelection is set. Marked cells are
                // highlighted regardless of the focus.
                if ((current && (Focused() || AlwaysShowSelection || EditorVisible())) || (marked && !current)) {
                    back = clHighlight;
                    ink = clHighlightText;
                }
                cv.Brush.Color = back;
                cv.FillRect(r);
                const std::string text = displayText(c);
                TFont font = Font();
                font.Color = ink;
                cv.Font = font;
                // Numbers go to the right unless the column has an alignment of its own.
                const bool right = col.AlignmentSet ? col.Alignment == taRightJustify : NumberField(f);
                const int tw = measure(text);
                int tx = r.Left + 2;
                // Text too wide for the cell starts at the left, so its beginning stays readable.
                if (right && tw + 3 <= r.Right - r.Left) tx = r.Right - tw - 3;
                cv.TextRect(r, tx, r.Top + 2, text);
                // What the last search found, in its own colour.
                size_t at = 0, len = 0;
                if (c == ColumnaRessaltada && !Trim(TextRessaltat).empty() &&
                    SGridSearchMatch(TextRessaltat, text, at, len) && len > 0) {
                    TFont mark = font;
                    mark.Color = 0x0040FF;
                    cv.Font = mark;
                    const std::string part = text.substr(at, len);
                    const int mx = right ? r.Right - tw - 3 + measure(text.substr(0, at)) : r.Left + 2 + measure(text.substr(0, at));
                    cv.TextRect(r, mx, r.Top + 2, part);
                }
                p->setPen(dataLine);
                p->drawLine(r.Right, r.Top, r.Right, r.Bottom);
                p->drawLine(r.Left, r.Bottom, r.Right, r.Bottom);
            }
        } catch (...) {
            // The table must return to its current record even when drawing fails, before the
            // error goes on.
            ds->SelectWindowRow(-1);
            drawingColumn_ = -1000;
            throw;
        }
        ds->SelectWindowRow(-1);
        drawingColumn_ = -1000;
    }
    // The frame: highlight ring, the same one pixel in, the frame colour last.
    p->setBrush(Qt::NoBrush);
    p->setPen(ToQColor(frameHighlight_));
    p->drawRect(0, 0, Width() - 1, Height() - 1);
    p->drawRect(1, 1, Width() - 3, Height() - 3);
    p->setPen(ToQColor(frameColor_));
    p->drawRect(0, 0, Width() - 2, Height() - 2);
}

// ---- the cell editor ---------------------------------------------------------------------------

TZQ7DBInplaceEdit::TZQ7DBInplaceEdit(TZQ7DBGrid* Grid) : TZQ7Edit(Grid), grid_(Grid) {
    SetParent(Grid);
    SetVisible(false);
    // The editor opens through the grid alone, so the form's tab order must not reach it.
    TabStop = false;
}

bool TZQ7DBInplaceEdit::ValidateValue() {
    TField* f = grid_->SelectedField();
    // Set at once so that a failed check also counts as done. Valid stays false until everything
    // has passed, including on the early return.
    Validated = true;
    Valid = false;
    if (!f) return false;
    std::string text = Text();
    bool ok = true;
    StoredDate.clear();
    if (f->DataType() == ftDate) {
        const std::string bare = Trim(text);
        // The slashes of an empty date mask count as blank.
        const bool blank = bare.empty() || bare == "/  /" || bare == "/" || Trim(ReplaceAll(bare, "/", "")).empty();
        // Blank dates pass here for fields with tag 777 or 888; 888 also takes 99/99/99 as it
        // stands.
        if ((f->Tag == 777 || f->Tag == 888) && blank) {
            text.clear();
        } else if (f->Tag == 888 && bare == "99/99/99") {
            text = bare;
        } else {
            std::string full = TZQ7Edit::CompleteShortDate(text, FormatDateTime("dd/mm/yy", Date()));
            if (full.size() == 8) {
                // Adds the century by the pivot: with a pivot of 50, "05/03/75" becomes
                // "05/03/1975", while years up to 50 become 20xx.
                const int yy = ValInt(full.substr(6, 2));
                full = full.substr(0, 6) + (yy > TwoDigitYearPivot() ? "19" : "20") + full.substr(6, 2);
            }
            int d = 0, m = 0, y = 0;
            TDateTime dt;
            ok = std::sscanf(full.c_str(), "%d/%d/%d", &d, &m, &y) == 3 && TryEncodeDate(y, m, d, dt);
            text = full;
        }
    }
    if (ok) {
        // The value is passed as a variable the check may change. OnValida is used in place of the
        // definition's validator when both exist, and a changed value goes back into the editor.
        std::string value = f->DataType() == ftDate ? text : GetValue();
        if (grid_->OnValida) ok = grid_->OnValida(f, value);
        else if (grid_->validator_) ok = grid_->validator_(f->FieldName, value);
        if (ok && f->DataType() == ftDate) {
            // The cell shows two digits of the year; the field takes all four.
            StoredDate = value;
            // "05/03/1975" is shown as "05/03/75"; StoredDate keeps the full year for writing.
            SetText(value.size() == 10 ? value.substr(0, 6) + value.substr(8, 2) : value);
        } else if (ok && value != GetValue()) {
            SetValue(value);
        }
    }
    Valid = ok;
    if (!ok) Beep();
    return ok;
}

void TZQ7DBInplaceEdit::HideEditor() {
    if (!Visible()) return;
    // The focus is checked before hiding, and handed to the grid only if the editor had it, so
    // hiding takes the focus from no other control.
    const bool had = Focused() || FocusedControl() == this;
    Validated = Valid = false;
    if (had && grid_->CanFocus()) grid_->SetFocus();
    SetVisible(false);
    grid_->Invalidate();
}

void TZQ7DBInplaceEdit::FocusReceived() {
    TZQ7Edit::FocusReceived();
    TDataSet* ds = grid_->DataSet();
    if (!ds || !ds->Active()) {
        grid_->SetFocus();
        return;
    }
    // This text is what writeEditor compares with to skip unchanged cells, and what Esc restores.
    if (TField* f = grid_->SelectedField())
        TextAtEnter = f->DataType() == ftDate ? (f->IsNull() ? std::string() : FormatDateTime("dd/mm/yy", f->AsDateTime()))
                                              : f->AsString();
    if (ZQ7DBGridBarHooks.SetState)
        ZQ7DBGridBarHooks.SetState(grid_, !Trim(SelText()).empty() || SelStart() != 0 ? bsBlanc : bsBlancNoINS);
}

bool TZQ7DBInplaceEdit::WantsKey(uint16_t Key, TShiftState) const { return Key != VK_TAB; }

bool TZQ7DBInplaceEdit::CommandKey(uint16_t& Key, TShiftState Shift) {
    if (Key == VK_TAB) {
        Key = 0;
        TZQ7DBGrid& g = *grid_;
        // A refused value keeps the editor open, and Tab still counts as handled so that the focus
        // stays.
        if (!g.CommitEditor()) return true;
        try {
            if (Shift & ssShift) {
                if (g.AutoRetro != apNo) g.retreat(g.AutoRetro == apContinuaAlFinal);
            } else if (g.AutoPos != apNo) {
                g.advance(g.AutoPos == apContinuaAlFinal, true);
            }
        } catch (const EAbort&) {
        }
        return true;
    }
    // Left to KeyDown, which cancels the edit. Passed on as a command, Esc could close the form
    // instead.
    if (Key == VK_ESCAPE) return false;
    return TZQ7Edit::CommandKey(Key, Shift);
}

void TZQ7DBInplaceEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
    TZQ7DBGrid& g = *grid_;
    const bool alt = Shift & ssAlt;
    // Skips TZQ7Edit's handler for now; it runs at the end, for the keys that stay in the cell.
    TWinControl::KeyDown(Key, Shift);
    if (Key == 0) return;
    try {
        if (Key == VK_BACK) {
            const int len = static_cast<int>(Text().size());
            // Backspace leaves for the previous cell when the caret is in front, with nothing or
            // the whole text selected. Otherwise it deletes as usual through KeyPress.
            if (SelStart() == 0 && (SelLength() == 0 || SelLength() == len)) {
                Key = 0;
                if (!g.CommitEditor()) return;
                if (g.AutoRetro != apNo || g.AutoPos != apNo) g.retreat(true);
            }
            return;
        }
        if (Key == VK_RETURN) {
            Key = 0;
            if (!g.CommitEditor()) return;
            if (g.AutoPos != apNo) {
                // Columns refused by OnPreValida are passed over; the guard ends the walk when
                // none accepts.
                const int guard = std::max(1, g.ColumnCount()) * 2 + 1;
                for (int i = 0; i < guard; ++i) {
                    g.advance(true, true);
                    if (!g.OnPreValida || g.OnPreValida(g.SelectedField())) break;
                }
            }
            return;
        }
        // Up and Down leave the cell unless Alt is held, as do the page keys and Esc.
        const bool leaving =
            Key == VK_ESCAPE || Key == VK_PRIOR || Key == VK_NEXT || ((Key == VK_UP || Key == VK_DOWN) && !alt);
        if (leaving) {
            uint16_t k = Key;
            Key = 0;
            if (k == VK_ESCAPE) {
                // Esc gives the field's own text back: nothing is written.
                SetText(TextAtEnter);
                HideEditor();
                return;
            }
            if (!g.CommitEditor()) return;
            // The grid carries out the move from the saved key once the cell is written.
            g.KeyDown(k, Shift);
            return;
        }
    } catch (const std::exception& e) {
        Key = 0;
        if (!IsAbort(e)) throw;
        return;
    }
    // Reached only by keys that stay in the editor and may change its text.
    if (ZQ7DBGridBarHooks.RecordChanged) ZQ7DBGridBarHooks.RecordChanged(&g);
    TZQ7Edit::KeyDown(Key, Shift);
}

void TZQ7DBInplaceEdit::KeyPress(char& Key) {
    if (Key == '\r') {
        Key = 0;
        return;
    }
    // Each typed character makes an earlier check void, so CommitEditor validates again.
    Validated = Valid = false;
    // Character 6 is what Ctrl+F sends. OnBusca may change the text, and the caret then goes to
    // its end.
    if (Key == 6) {
        Key = 0;
        if (grid_->OnBusca) {
            std::string t = Text();
            grid_->OnBusca(grid_->SelectedField(), t);
            SetText(t);
            SetSelStart(static_cast<int>(t.size()));
        }
        return;
    }
    // With nothing in front of the caret to delete, the character is dropped; KeyDown has already
    // dealt with the key.
    if (Key == '\b' && SelStart() == 0 && SelLength() == 0) {
        Key = 0;
        return;
    }
    TZQ7Edit::KeyPress(Key);
}

void TZQ7DBInplaceEdit::DoExit() {
    TZQ7Edit::DoExit();
    TZQ7DBGrid& g = *grid_;
    // The inherited exit may have run other code, so the editor must still exist, be shown and be
    // the grid's current one. writing_ means a message of writeEditor took the focus, and a second
    // write must not start.
    if (!ControlAlive(this) || !Visible() || g.editor_ != this || g.writing_) return;
    TDataSet* ds = g.DataSet();
    if (!ds || !ds->Active()) {
        SetVisible(false);
        return;
    }
    // A value already found valid by CommitEditor goes straight to writing.
    if (!Valid && !ValidateValue()) {
        // A value that does not validate keeps the editor.
        if (CanFocus()) SetFocus();
        return;
    }
    if (!g.writeEditor()) {
        // The table refused the value: it stays in the cell to be corrected.
        try {
            if (ds->State() == dsBrowse) ds->Refresh();
        } catch (...) {
        }
        Beep();
        if (CanFocus()) SetFocus();
        return;
    }
    Validated = Valid = false;
    SetVisible(false);
    g.Invalidate();
    // The focus has left the cell, so the bar goes back to its state for the whole grid.
    if (ZQ7DBGridBarHooks.SetState) ZQ7DBGridBarHooks.SetState(&g, bsGlobal);
}
