// controls/ZQ7SGRID.cpp
#include "controls/ZQ7SGRID.h"

#include <QPainter>
#include <QWheelEvent>

#include "platform/ui/QtBridge.h"
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "controls/ZQ7BOTO.h"
#include "core/ZQ7Funcions.h"
#include <cctype>
#include <cstdio>
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/QtText.h"

namespace {

// Posted by SelectCell and handled in WndProc. Because it is queued, it arrives after MoveTo has
// set the new current cell, so OnPreValida is then asked about the cell arrived at and not the one
// left.
constexpr unsigned kRowChangedMessage = WM_USER + 1474;

std::string trim(const std::string& s) { return Trim(s); }

bool isPrintable(char c) { return static_cast<unsigned char>(c) >= 32; }

// The value of a stored numeric cell: digits with the locale's decimal
// separator; thousands separators are skipped in case a shown form came back.
bool numericValue(const std::string& text, long double& value) {
    // With "," as decimal and "." as thousands separator, "1.234,50" becomes "1234.50" and gives
    // 1234.5. When both separators are the same character it counts as the decimal one. Success
    // means that a number was read at the start of the text; what follows it is not looked at.
    // Blank text returns false and leaves value untouched.
    std::string t = trim(text);
    if (t.empty()) return false;
    std::string plain;
    for (char c : t) {
        if (c == FormatSettings.ThousandSeparator && c != FormatSettings.DecimalSeparator) continue;
        plain += c == FormatSettings.DecimalSeparator ? '.' : c;
    }
    char* end = nullptr;
    value = std::strtold(plain.c_str(), &end);
    return end && end != plain.c_str();
}

// Gives eight characters that sort as text in date order. With a pivot of 30, "05/03/24" becomes
// "05/03/2024" and then "20240305". A blank cell gives eight spaces, which sort before digits, and
// a text that is no valid date takes today's date.
std::string dateKey(const std::string& cell) {
    std::string t = trim(cell);
    if (t.empty()) return std::string(8, ' ');
    TDateTime d = 0;
    std::string text = t;
    // Two-digit years get their century by the framework's pivot.
    if (text.size() == 8 && text[2] == '/' && text[5] == '/') {
        int yy = (text[6] - '0') * 10 + (text[7] - '0');
        text = text.substr(0, 6) + (yy <= TwoDigitYearPivot() ? "20" : "19") + text.substr(6);
    }
    int dd = 0, mm = 0, yyyy = 0;
    if (std::sscanf(text.c_str(), "%d/%d/%d", &dd, &mm, &yyyy) != 3 || !TryEncodeDate(yyyy, mm, dd, d)) d = Date();
    return FormatDateTime("yyyymmdd", d);
}

}  // namespace

// The thousands of a length carry a display mode that SGridDisplayText and Paint read; this strips
// them to leave the length itself. 2010 gives 10, 4000 gives 0, and values below 1000 come back
// unchanged.
int SGridBaseLength(int Longitud) {
    while (Longitud >= 1000) Longitud -= 1000;
    return Longitud;
}

// Turns the stored cell into the text painted, without changing the cell. Kinds other than numbers
// and dates come back as they are, blanks included. Numbers are parsed, rounded and reduced to a
// plain text before FormatNumericText lays them out for their kind.
std::string SGridDisplayText(TZQ7TipusEdit Tipus, const std::string& Cell, int Longitud, int Decimals) {
    std::string text = Cell;
    if (!IsNumericKind(Tipus)) {
        if (Tipus == tData) {
            std::string t = trim(text);
            // "05/03/2024" shows as "05/03" when the base length is 5, otherwise as "05/03/24":
            // the first six characters plus the last two.
            if (SGridBaseLength(Longitud) == 5) return t.substr(0, 5);
            if (t.size() == 10) return t.substr(0, 6) + t.substr(8, 2);
            return t;
        }
        return text;
    }
    text = trim(text);
    if (Longitud == 4000) return "";
    // "_" is the mark guidedWalk looks for in cells still waiting for a value, so such texts must
    // reach the screen unformatted.
    if (text.empty() || text.find('_') != std::string::npos || text.find('@') != std::string::npos) return text;
    long double v = 0;
    if (!numericValue(text, v)) return text;
    // Rounding comes before the zero tests below, so 0.004 with two decimals counts as 0 and is
    // hidden in the modes that hide zeros. Halves go away from zero: with no decimals 2.5 gives 3
    // and -2.5 gives -3.
    long double scale = std::pow(10.0L, Decimals);
    v = std::round(v * scale) / scale;
    int decimals = Decimals;
    if (Longitud > 1000 && Longitud < 2000 && v == 0) return "";
    // Lengths from 3001 to 3999 hide zeros and drop the decimals of whole numbers: with 3010 and
    // two decimals, 12 is formatted without decimals while 12.5 keeps both.
    if (Longitud > 3000 && Longitud < 4000) {
        if (v == 0) return "";
        if (v == std::floor(v)) decimals = 0;
    }
    std::string plain = FormatFloat(decimals > 0 ? "0." + std::string(decimals, '0') : "0", static_cast<double>(v));
    return FormatNumericText(Tipus, plain, SGridBaseLength(Longitud), decimals, Tipus >= tNumericFormatat, true);
}

TZQ7SGrid::TZQ7SGrid(TComponent* Owner) : TCustomControl(Owner), DefaultDate(Now()) {
    rows_.assign(5, std::vector<std::string>());
    SetColor(clWindow);
    RegisterZQ7BotoServices();
}

TZQ7SGrid::~TZQ7SGrid() = default;

// At least one data row remains below the fixed ones, which setCurrent needs for its clamping.
// Rows added here are empty vectors, without the "0" blankRow puts in the mark and selection
// columns; both read as not marked, since the tests look for "1".
void TZQ7SGrid::SetRowCount(int Value) {
    Value = std::max(Value, FixedRows + 1);
    rows_.resize(Value);
    if (row_ >= Value) row_ = Value - 1;
    if (topRow_ >= Value) topRow_ = Value - 1;
    Invalidate();
}

// Cells beyond the new count stay stored in rows_. They are no longer painted or looked at by
// IsRowBlank, but Cells still returns them.
void TZQ7SGrid::SetColCount(int Value) {
    colCount_ = std::max(Value, FixedCols + 1);
    if (col_ >= colCount_) col_ = colCount_ - 1;
    Invalidate();
}

// Rows have different lengths because SetCells lengthens them on demand, so a cell not yet written
// reads as "". A position outside the grid does too, which lets callers ask for fixed columns such
// as 3 and 4 without a check.
std::string TZQ7SGrid::Cells(int ACol, int ARow) const {
    if (ARow < 0 || ARow >= RowCount() || ACol < 0) return "";
    const auto& r = rows_[ARow];
    return ACol < static_cast<int>(r.size()) ? r[ACol] : "";
}

void TZQ7SGrid::SetCells(int ACol, int ARow, const std::string& Value) {
    // Column -123456 switches repainting: row -1 off, row -2 on.
    if (ACol == -123456) {
        if (ARow == -1) drawingEnabled_ = false;
        else if (ARow == -2) SetDrawingEnabled(true);
        return;
    }
    if (ARow < 0 || ARow >= RowCount() || ACol < 0) return;
    auto& r = rows_[ARow];
    // colCount_ is not consulted: a column past it can be written, and holds data that travels
    // with the row but is not painted.
    if (static_cast<int>(r.size()) <= ACol) r.resize(ACol + 1);
    r[ACol] = Value;
    if (drawingEnabled_) Invalidate();
}

void TZQ7SGrid::SetFrameColor(TColor Color) { frameColor_ = Color; Invalidate(); }
void TZQ7SGrid::SetFrameHighlightColor(TColor Color) { frameHighlight_ = Color; Invalidate(); }

// Asks the handler how a cell is edited and shown; without a handler it is plain text of length 0.
// Unless Raw is set, currency cells lose two decimals when MoneyDecimals is off: 4 becomes 2, and
// 1 becomes 0 because the subtraction is done in int and clamped before it goes back to unsigned.
void TZQ7SGrid::CellType(int ACol, int ARow, TZQ7TipusEdit& Tipus, uint16_t& Longitud, uint16_t& Decimals,
                         bool Raw) const {
    Tipus = tCaracter;
    Longitud = 0;
    Decimals = 0;
    bool formatat = false;
    if (OnGetEditType)
        OnGetEditType(const_cast<TZQ7SGrid*>(this), ACol, ARow, Tipus, Longitud, Decimals, formatat);
    if (!Raw && IsCurrencyKind(Tipus) && !ZQ7GLOB->MoneyDecimals)
        Decimals = static_cast<uint16_t>(std::max(0, Decimals - 2));
}

// ---- Rows ------------------------------------------------------------------

void TZQ7SGrid::copyRow(int from, int to) { rows_[to] = rows_[from]; }

// The row keeps its length and its mark and selection cells become "0". IsRowBlank takes "0" for
// content, so a blanked row reads as blank only if those columns lie at or beyond colCount_.
void TZQ7SGrid::blankRow(int row) {
    rows_[row].assign(rows_[row].size(), "");
    if (MarkColumn >= 0) SetCells(MarkColumn, row, "0");
    if (SelectionColumn >= 0) SetCells(SelectionColumn, row, "0");
}

// The last remaining data row is blanked instead of erased, so the grid keeps a row for the
// cursor. No event is raised, so callers do any asking beforehand. Current and top row are pulled
// back if they pointed past the new end.
void TZQ7SGrid::removeRow(int row) {
    if (RowCount() <= FixedRows + 1) {
        blankRow(row);
        return;
    }
    rows_.erase(rows_.begin() + row);
    if (row_ >= RowCount()) row_ = RowCount() - 1;
    if (topRow_ >= RowCount()) topRow_ = RowCount() - 1;
    FitLastColumn();
    Invalidate();
}

// While a cell is being edited its editor text counts and its stored text does not: a row whose
// one filled cell has just been emptied in the editor is already blank, before anything is written
// back.
bool TZQ7SGrid::IsRowBlank(int Row) const {
    for (int c = 0; c < colCount_; ++c) {
        if (editorVisible_ && Row == row_ && c == col_) continue;
        if (!trim(Cells(c, Row)).empty()) return false;
    }
    if (editorVisible_ && Row == row_ && !trim(editorText_).empty()) return false;
    return true;
}

// Row may equal RowCount(), which appends. row_ is not moved: insertKey passes row_ itself, so the
// same index then names the new blank row. OnInserta runs once the row is in place.
void TZQ7SGrid::InsertRowAt(int Row) {
    Row = std::clamp(Row, FixedRows, RowCount());
    rows_.insert(rows_.begin() + Row, std::vector<std::string>());
    blankRow(Row);
    FitLastColumn();
    Invalidate();
    if (OnInserta) OnInserta(this);
}

// Works in two passes: OnEsborra is asked about the rows first, then the rows are removed
// together, so one refusal keeps them all. Returns false for a refusal; an empty range after
// clamping returns true, as there was nothing to refuse.
bool TZQ7SGrid::DeleteRows(int FromRow, int ToRow) {
    FromRow = std::max(FromRow, FixedRows);
    ToRow = std::min(ToRow, RowCount() - 1);
    if (FromRow > ToRow) return true;
    // Row changes made here must never trim trailing blank rows.
    struct Restore {
        // A destructor puts the flag back, so it is restored on the early return and when
        // OnEsborra throws.
        bool& flag;
        bool saved;
        ~Restore() { flag = saved; }
    } restore{PermetUltimaEnBlanc, PermetUltimaEnBlanc};
    PermetUltimaEnBlanc = true;
    if (PermetCreixer && OnEsborra) {
        const int previous = row_;
        bool allowed = true;
        for (int r = FromRow; r <= ToRow; ++r) {
            // The handler gets just the grid and learns the row from the current position, so row_
            // is lent to each row in turn and put back afterwards.
            row_ = r;
            if (!OnEsborra(this)) allowed = false;   // every row is still asked
        }
        row_ = std::min(previous, RowCount() - 1);
        if (!allowed) return false;
    }
    // With one fixed row and six rows in all, deleting 2 to 3 copies row 4 to 2 and 5 to 3, blanks
    // 4 and 5 and resizes to 4. Deleting 1 to 5 copies nothing, blanks all five and keeps row 1 as
    // the blank data row.
    const int n = ToRow - FromRow + 1;
    for (int r = FromRow; r + n < RowCount(); ++r) copyRow(r + n, r);
    for (int r = std::max(FromRow, RowCount() - n); r < RowCount(); ++r) blankRow(r);
    rows_.resize(std::max(FixedRows + 1, RowCount() - n));
    row_ = std::min(FromRow, RowCount() - 1);
    topRow_ = std::min(topRow_, RowCount() - 1);
    FitLastColumn();
    Invalidate();
    return true;
}

// The last column takes what the others leave, counting one pixel of grid line per column. At a
// width of 200 with a first column of 60, the second gets 200 - 61 - 2 = 137. When 10 pixels or
// less would be left it keeps its width, and the columns run past the edge.
void TZQ7SGrid::FitLastColumn() {
    if (colCount_ <= 0) return;
    if (static_cast<int>(ColWidths.size()) < colCount_) ColWidths.resize(colCount_, DefaultColWidth);
    int used = 0;
    for (int c = 0; c < colCount_ - 1; ++c) used += ColWidths[c] + 1;
    if (Width() - used - 2 > 10) ColWidths[colCount_ - 1] = Width() - used - 2;
}

// Moves the current cell without asking a handler, closing the editor or applying the blank-row
// rules; MoveTo is the checked way. It also scrolls the row into view: with room for 10 rows,
// going to row 15 from above sets the top row to 6, so that rows 6 to 15 show. Outside range
// selection the range shrinks to the current row.
void TZQ7SGrid::setCurrent(int c, int r) {
    col_ = std::clamp(c, FixedCols, colCount_ - 1);
    row_ = std::clamp(r, FixedRows, RowCount() - 1);
    if (row_ < topRow_) topRow_ = row_;
    const int visible = std::max(1, Height() / (DefaultRowHeight + 1) - FixedRows);
    if (row_ >= topRow_ + visible) topRow_ = row_ - visible + 1;
    if (!RangeSelect) selTop_ = selBottom_ = row_;
    Invalidate();
}

// Decides whether the current cell may move and applies the rules for the row being left. The row
// itself is not changed to ARow here: on true the caller does that, using ARow as it comes back,
// since rows removed above it lower the index.
bool TZQ7SGrid::SelectCell(int ACol, int& ARow) {
    if (OnEntraLinea) OnEntraLinea(this, ACol, ARow);
    // Handlers called below may move within the grid. inRowChange_ makes such nested calls skip
    // the row rules, and the guard lowers it on each way out, exceptions included.
    if (ARow != row_ && !inRowChange_) {
        inRowChange_ = true;
        struct Guard {
            bool& f;
            ~Guard() { f = false; }
        } guard{inRowChange_};
        const int leaving = row_;
        if (!PermetEnBlanc && IsRowBlank(leaving)) {
            // A blank row being left is removed, which moves the rows below it up: leaving row 3
            // for row 5, the target becomes 4. It stays when it is the sole data row or the last
            // row with the editor open.
            if (!(editorVisible_ && leaving == RowCount() - 1) && RowCount() > FixedRows + 1) {
                removeRow(leaving);
                if (ARow > leaving) --ARow;
            }
        } else {
            uint16_t column = static_cast<uint16_t>(col_);
            if (OnValidaLinea && !OnValidaLinea(this, column, false)) {
                // The handler receives column by reference, so it can point at the cell to
                // correct; the cursor goes there and the move is refused.
                setCurrent(column, row_);
                return false;
            }
            // Reached with a blank row when blanks are allowed in general but not at the end.
            // Leaving the last row then trims blank rows from the bottom, stopping at the target
            // row, at a filled one or at the sole data row.
            if (!PermetUltimaEnBlanc && !mouseChange_ && leaving == RowCount() - 1 && IsRowBlank(leaving))
                while (ARow < RowCount() - 1 && RowCount() > FixedRows + 1 && IsRowBlank(RowCount() - 1))
                    removeRow(RowCount() - 1);
        }
    }
    PostMessage(this, kRowChangedMessage, 1);
    return true;
}

// The order matters. Closing the editor stores its text through col_ and row_, so it must come
// before the move, and the row rules in SelectCell must see that stored value. False means that
// the editor or the row refused and the move was not made.
bool TZQ7SGrid::MoveTo(int ACol, int ARow) {
    ACol = std::clamp(ACol, FixedCols, colCount_ - 1);
    ARow = std::clamp(ARow, FixedRows, RowCount() - 1);
    if (ACol == col_ && ARow == row_) return true;
    if (editorVisible_ && !CloseEditor()) return false;
    if (!SelectCell(ACol, ARow)) return false;
    setCurrent(ACol, ARow);
    return true;
}

// ---- Marks and selections -------------------------------------------------

void TZQ7SGrid::SetRowMarked(int Row, bool Marked, bool Repaint) {
    if (MarkColumn < 0) return;
    SetCells(MarkColumn, Row, Marked ? "1" : "0");
    if (Repaint) Invalidate();
}

bool TZQ7SGrid::IsRowMarked(int Row) const { return MarkColumn >= 0 && Cells(MarkColumn, Row) == "1"; }

// Deselecting a row leaves anySelected_ raised; ClearSelection lowers it. While it is raised,
// KeyDown starts no range selection.
void TZQ7SGrid::SetRowSelected(int Row, bool Selected, bool Repaint) {
    if (SelectionColumn < 0) return;
    SetCells(SelectionColumn, Row, Selected ? "1" : "0");
    if (Selected) anySelected_ = true;
    if (Repaint) Invalidate();
}

// There are two ways of selecting: with a selection column the rows carry a "1" flag and may be
// scattered; without one, the selection is the block from selTop_ to selBottom_.
bool TZQ7SGrid::IsRowSelected(int Row) const {
    if (SelectionColumn >= 0) return Cells(SelectionColumn, Row) == "1";
    return Row >= selTop_ && Row <= selBottom_;
}

void TZQ7SGrid::ClearSelection() {
    if (SelectionColumn < 0) return;
    bool changed = false;
    for (int r = FixedRows; r < RowCount(); ++r)
        if (IsRowSelected(r)) {
            SetCells(SelectionColumn, r, "0");
            changed = true;
        }
    anySelected_ = false;
    if (changed) Invalidate();
}

// The topmost selected row serves as the fixed end when Shift extends a selection; with nothing
// selected, the current row does.
int TZQ7SGrid::anchorRow() const {
    for (int r = FixedRows; r < RowCount(); ++r)
        if (IsRowSelected(r)) return r;
    return row_;
}

int TZQ7SGrid::nearestSelectedRow(int row) const {
    for (int r = row - 1; r >= FixedRows; --r)
        if (IsRowSelected(r)) return r;
    for (int r = row_ + 1; r < RowCount(); ++r)
        if (IsRowSelected(r)) return r;
    return -1;
}

void TZQ7SGrid::rowSelectionOff() {
    RangeSelect = false;
    if (!FixarRowSelect) RowSelect = false;
}

// ---- Editor ----------------------------------------------------------------

void TZQ7SGrid::OpenEditor() { openEditorWith('\n'); }

// Opens the editor on the current cell, or returns false when the cell cannot be edited. Keys up
// to the space start from the cell's stored text, and OpenEditor passes a line feed for that. A
// higher key replaces the content and becomes the first character typed. Nothing is written to the
// cell until writeBack.
bool TZQ7SGrid::openEditorWith(char key) {
    if (!Escritura || disabledLook_) return false;
    TZQ7TipusEdit kind;
    uint16_t length, decimals;
    CellType(col_, row_, kind, length, decimals, false);
    if (!OnGetEditType) length = 10;
    const int len = SGridBaseLength(length);
    const unsigned char k = static_cast<unsigned char>(key);
    if (IsNumericKind(kind)) {
        // A numeric cell without length or decimals is not editable; the key must fit a number.
        if (len == 0 && decimals == 0) return false;
        const bool fits = std::isdigit(k) || key == '-' || key == '.' || key == ',' || key == ' ' || key == '\b' ||
                          key == '\n' || key == '\r';
        if (!fits) return false;
        // A kind without sign refuses the minus here, before the editor appears.
        if (key == '-' && !IsSignedKind(kind)) return false;
    }
    edKind_ = kind;
    edLength_ = len;
    edDecimals_ = decimals;
    edCentury_.clear();
    rowSelectionOff();
    if (k <= 32) {
        std::string text = Cells(col_, row_);
        if (OnMostrarEditor) OnMostrarEditor(this, text);
        // "05/03/1924" is edited as "05/03/24" with "19" kept in edCentury_. Without it,
        // ValidateCell would apply the two-digit pivot and could turn the date into 2024.
        if (kind == tData && Trim(text).size() == 10) {
            edCentury_ = Trim(text).substr(6, 2);
            text = Trim(text).substr(0, 6) + Trim(text).substr(8, 2);
        }
        // The first "_" marks where typing goes: it is not part of the value.
        size_t at = NoTreuElsGuions ? std::string::npos : text.find('_');
        // "AB_" becomes "AB" and typing inserts; "A_C" becomes "A C" and typing overwrites, so the
        // text behind the mark keeps its place. NoTreuElsGuions leaves the marks in the text.
        if (at != std::string::npos) {
            if (at + 1 == text.size()) {
                text.erase(at);
                OverwriteMode = false;
            } else {
                text = TrimRight(text.substr(0, at) + " " + text.substr(at + 1));
                OverwriteMode = true;
            }
        }
        if (key == 6 && OnBusca) OnBusca(this, text);
        editorText_ = text;
        // An untouched text is replaced by the first key. When a "_" was taken out the text is a
        // part already given, so typing adds to it.
        edUntouched_ = at == std::string::npos;
    } else {
        std::string text(1, key);
        // A key that cannot begin the value still opens the editor, but is not kept: a letter
        // leaves a tSubcompte cell empty and puts a single blank in a date cell.
        if (IsNumericKind(kind) || kind == tSubcompte)
            if (!(std::isdigit(k) || key == '-' || key == '.' || key == ',')) text.clear();
        if (kind == tData && !std::isdigit(k)) text = " ";
        if (OnMostrarEditor) OnMostrarEditor(this, text);
        editorText_ = text;
        edUntouched_ = false;
        updateInsButtons(false);
    }
    if (editorText_.find('\r') != std::string::npos) editorText_.erase(editorText_.find('\r'));
    editorVisible_ = true;
    if (k <= 32 && key != ' ' && key != '\n') updateInsButtons(false);
    else if (k <= 32) updateInsButtons(true);
    Invalidate();
    return true;
}

// Checks the editor text and leaves the accepted, completed form in editorText_ for writeBack to
// store. ForEnter makes empty text go through the checks too; on a plain close, an empty editor in
// a blank row passes unasked, so that such a row can be left.
bool TZQ7SGrid::ValidateCell(bool ForEnter) {
    bool valid = true;
    if (IsRowBlank(row_) && !ForEnter && Trim(editorText_).empty()) return true;
    std::string text = editorText_;
    if (edKind_ == tData && (!Trim(text).empty() || ForEnter)) {
        text = TZQ7Edit::CompleteShortDate(text, FormatDateTime("dd/mm/yy", DefaultDate));
        if (edLength_ == 5) text = text.substr(0, 5);
        std::string full = text;
        // The check needs a four-digit year. "05/03/24" gets the kept century, or the one the
        // pivot gives; a five-character "05/03" gets the year of DefaultDate. A cell of length 5
        // is cut back to day and month after the check.
        if (text.size() == 8) {
            const int yy = ValInt(text.substr(6, 2));
            // A date shown with a two-digit year keeps its own century when read back.
            std::string century = !edCentury_.empty() ? edCentury_ : (yy <= TwoDigitYearPivot() ? "20" : "19");
            full = text.substr(0, 6) + century + text.substr(6, 2);
        } else if (text.size() == 5) {
            full = text + "/" + FormatDateTime("yyyy", DefaultDate);
        }
        // OnValidaEspecialData replaces the calendar check and does not add to it.
        if (OnValidaEspecialData) valid = OnValidaEspecialData(this, col_, row_, full);
        else {
            int d = 0, m = 0, y = 0;
            TDateTime dt;
            valid = std::sscanf(full.c_str(), "%d/%d/%d", &d, &m, &y) == 3 && TryEncodeDate(y, m, d, dt);
        }
        text = edLength_ == 5 ? full.substr(0, 5) : full;
    }
    const bool before = valid;
    if (valid) {
        if (OnValida) {
            // Without OnValida a number is parsed and written again, so thousands separators drop
            // out: with "," as decimal separator "1.234,50" becomes "1234,5". A text that does not
            // start with a number is refused.
            valid = OnValida(this, text);
        } else if (((edKind_ >= tNumeric && edKind_ <= tNumericFormatatPositiu_o_Null) || edKind_ == tSubcompte) &&
                   !Trim(text).empty()) {
            long double v = 0;
            if (numericValue(text, v)) text = FloatToStr(static_cast<double>(v));
            else valid = false;
        }
        editorText_ = text;
    }
    // The beep is for a failed date check; a refusal by OnValida or an unreadable number makes no
    // sound here.
    if (!before) MessageBeep(48);
    return valid;
}

// Stores the editor text in the current cell without checking it, so ValidateCell comes first and
// col_ and row_ must still be those of the edited cell. A day and month gets a year again: "05/03"
// is stored as "05/03/24" when DefaultDate lies in 2024.
void TZQ7SGrid::writeBack() {
    std::string value = editorText_;
    if (edKind_ == tData && edLength_ == 5 && !Trim(value).empty())
        value = value.substr(0, 5) + "/" + FormatDateTime("yy", DefaultDate);
    editorVisible_ = false;
    SetCells(col_, row_, value);
    Invalidate();
}

// True means that no editor is open any more, also when there was none. False leaves it open with
// its text and the cell unchanged, and callers have to give up what they were about to do.
bool TZQ7SGrid::CloseEditor() {
    if (!editorVisible_) return true;
    bool ok = true;
    try {
        ok = ValidateCell(false);
    } catch (...) {
        ok = true;   // a validation that raises lets the editor close
    }
    if (!ok) return false;
    writeBack();
    return true;
}

// Handles Enter in the editor: check, store, then step on. The step is made by KeyPress with the
// editor already closed, because an open editor would bring Enter back here.
void TZQ7SGrid::commitEditor() {
    if (!ValidateCell(true)) return;
    // Enter on the last enterable cell of a full grid that may not grow leaves the grid.
    if (!PermetCreixer && row_ == RowCount() - 1) {
        bool later = false;
        for (int c = col_ + 1; c < colCount_ && !later; ++c) {
            if (!OnPreValida) {
                later = true;
                break;
            }
            // OnPreValida judges the grid's current column, so col_ is lent to each later column
            // and put back at once. Without a handler a later column counts as enterable.
            const int keep = col_;
            col_ = c;
            later = OnPreValida(this);
            col_ = keep;
        }
        if (!later) {
            writeBack();
            TWinControl* next = FindNextTabControl(Parent(), this, true);
            if (auto* g = dynamic_cast<TZQ7SGrid*>(next)) {
                // A grid that receives the focus starts at its first data cell, and steps on if
                // its own OnPreValida refuses that cell.
                g->setCurrent(g->firstDataCol(), g->FixedRows);
                if (g->OnPreValida && !g->OnPreValida(g)) g->AdvanceAfterEdit();
            }
            if (next) next->SetFocus();
            return;
        }
    }
    writeBack();
    if (AutoPos == apNo) return;
    if (OnPreValida) {
        char enter = '\r';
        KeyPress(enter);
    }
    // The step may have opened an editor already, as appendRowAndEdit does. If not, editing goes
    // on in the cell reached when KeepEditing is set or it lies in the last row.
    if (!editorVisible_ && Escritura && (KeepEditing || row_ == RowCount() - 1) && Focused()) OpenEditor();
}

// Tells whether the current cell may be entered; without a handler the answer is yes. As the
// handler looks at the grid's position, callers set the position first.
bool TZQ7SGrid::preValida() { return !OnPreValida || OnPreValida(this); }

void TZQ7SGrid::updateInsButtons(bool enable) {
    EnableFollowingInsButton(Owner(), enable && Escritura && preValida());
}

void TZQ7SGrid::WndProc(TMessage& Message) {
    if (Message.Msg == kRowChangedMessage) {
        if (Focused() && !editorVisible_) updateInsButtons(true);
        return;
    }
    TCustomControl::WndProc(Message);
}

// ---- Movement after a cell -------------------------------------------------

bool TZQ7SGrid::validateLine(bool guided) {
    if (!OnValidaLinea) return true;
    uint16_t column = static_cast<uint16_t>(col_);
    if (OnValidaLinea(this, column, guided)) return true;
    setCurrent(column, row_);
    return false;
}

// OnInserta runs with the new row already current, so a handler can fill it before the editor
// opens. The cursor then goes to the first data column, even if the handler moved it.
void TZQ7SGrid::appendRowAndEdit() {
    rows_.emplace_back();
    blankRow(RowCount() - 1);
    FitLastColumn();
    Invalidate();
    inRowChange_ = true;   // the row was just made: no row-change rules for it
    setCurrent(col_, RowCount() - 1);
    inRowChange_ = false;
    if (OnInserta) OnInserta(this);
    setCurrent(firstDataCol(), row_);
    OpenEditor();
}

// Moves one step on after a value, as AutoPos says, unless OnAutoIncrementa returns true for
// having done it. The step may be refused or impossible; the loop in KeyPress notices that because
// the position has not changed.
void TZQ7SGrid::AdvanceAfterEdit() {
    if (OnAutoIncrementa && OnAutoIncrementa(this)) return;
    const int last = colCount_ - 1;
    switch (AutoPos) {
    case apNo: return;
    case apEsParaAlFinal:
        if (col_ < last) MoveTo(col_ + 1, row_);
        return;
    case apContinuaAlFinal:
        if (col_ < last) {
            MoveTo(col_ + 1, row_);
            return;
        }
        if (row_ < RowCount() - 1) {
            if (!(PermetEnBlanc || !IsRowBlank(row_))) return;
            // The column is set before the check because validateLine hands col_ to the handler.
            // MoveTo asks OnValidaLinea once more through SelectCell, so the handler has to bear
            // two calls for one change of row.
            setCurrent(firstDataCol(), row_);
            if (!validateLine(false)) return;
            MoveTo(firstDataCol(), row_ + 1);
        } else if (Escritura && PermetCreixer && (PermetEnBlanc || !IsRowBlank(row_))) {
            if (!validateLine(false)) return;
            appendRowAndEdit();
        }
        return;
    case apSgGuio: guidedWalk(); return;
    }
}

// Walks from the cell after the current one to the right and then down, and stops at the first
// cell that holds "_" and that OnPreValida accepts. Each row walked through must pass
// OnValidaLinea before the next one is looked at.
void TZQ7SGrid::guidedWalk() {
    const std::string& program = ZQ7GLOB->ProgramName;
    for (int r = row_; r < RowCount(); ++r) {
        for (int c = firstDataCol(); c < colCount_; ++c) {
            if (r == row_ && c <= col_) continue;
            // Tested again for each cell, so columns 3 and 4 act as alternatives: once column 3
            // has received its mark the pair is no longer blank, and column 4 gets none.
            const bool blank34 = trim(Cells(3, r)).empty() && trim(Cells(4, r)).empty();
            if (program == "BRISEL" && (c == 3 || c == 4) && blank34) SetCells(c, r, "_");
            if (program == "LUMERA" && c == 1 && trim(Cells(1, r)).empty()) SetCells(1, r, "_");
            if (Cells(c, r).find('_') == std::string::npos) continue;
            inRowChange_ = true;
            // The cell is made current before OnPreValida is asked, as the handler judges the
            // current cell. If it refuses, the walk goes on from there.
            setCurrent(c, r);
            inRowChange_ = false;
            if (preValida()) return;
        }
        uint16_t column = static_cast<uint16_t>(col_);
        if (OnValidaLinea && !OnValidaLinea(this, column, true)) return;
    }
    // No cell waits for its value any more: the row is done.
    if ((!OnFesCalcul || OnFesCalcul(this)) && Escritura) {
        // With the guided cells done, the grid changes to plain cell-by-cell entry and gets a
        // blank row for it. The guided mode is not set again here, so later steps no longer look
        // for marks.
        AutoPos = apContinuaAlFinal;
        rows_.emplace_back();
        blankRow(RowCount() - 1);
        inRowChange_ = true;
        setCurrent(firstDataCol(), RowCount() - 1);
        inRowChange_ = false;
    }
}

// The counterpart of AdvanceAfterEdit for Backspace, governed by AutoRetro. In apContinuaAlFinal
// the first data column leads to the last column of the row above, and the very first data cell
// raises OnPolsatRetroCol1Fila1. Moves go through MoveTo, so the row rules can refuse them.
void TZQ7SGrid::RetreatAfterBackspace() {
    if (OnAutoDecrementa && OnAutoDecrementa(this)) return;
    switch (AutoRetro) {
    case apEsParaAlFinal:
        if (col_ > firstDataCol()) MoveTo(col_ - 1, row_);
        return;
    case apContinuaAlFinal:
        if (col_ > firstDataCol()) MoveTo(col_ - 1, row_);
        else if (row_ > FixedRows) MoveTo(colCount_ - 1, row_ - 1);
        else if (OnPolsatRetroCol1Fila1) OnPolsatRetroCol1Fila1(this);
        return;
    default: return;
    }
}

// ---- Keys ------------------------------------------------------------------

bool TZQ7SGrid::WantsKey(uint16_t Key, TShiftState Shift) const {
    switch (Key) {
    case VK_TAB: case VK_ESCAPE: return false;
    default: return true;
    }
}

// Escape closes an open editor first, and a second press closes the owning form. The key is used
// up even if the check keeps the editor open, so a refused value does not close the window.
bool TZQ7SGrid::CommandKey(uint16_t& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE) {
        if (editorVisible_) {
            // The editor's Esc: the value is checked and kept, the window stays.
            CloseEditor();
            Key = 0;
            return true;
        }
        // With the on-screen keyboard in use and the grid inside something other than a form,
        // Escape does not close the owner and goes on to the buttons.
        if (!(OnScreenKeyboardMode != 0 && Parent() && !dynamic_cast<TCustomForm*>(Parent())))
            if (auto* form = dynamic_cast<TCustomForm*>(Owner())) {
                Key = 0;
                form->Close();
                return true;
            }
    }
    if (Key == VK_TAB) {
        rowSelectionOff();
        Key = 0;
        return true;
    }
    // Other keys are offered to the buttons, and a key set to 0 was taken by one. Insert is held
    // back because KeyDown handles it for the grid.
    if (Key != VK_INSERT) {
        DispatchButtonKey(this, Key, Shift);
        if (Key == 0) return true;
    }
    return TCustomControl::CommandKey(Key, Shift);
}

// Deletes the flagged rows if there are some, otherwise the current row, or down to the end of the
// range in row selection. Returns false when deleting is not permitted or OnEsborra refused.
bool TZQ7SGrid::deleteKey(TShiftState shift) {
    if (!(PermetCreixer || PermetInserir)) return false;
    if ((shift & ssCtrl) && !RowSelect && editorVisible_) editorText_.clear();
    // The editor is dropped without check or writeBack, as its row is about to go.
    editorVisible_ = false;
    bool deleted;
    bool anySelected = false;
    for (int r = FixedRows; SelectionColumn >= 0 && r < RowCount(); ++r) anySelected |= IsRowSelected(r);
    if (anySelected) {
        deleted = true;
        // Selected rows go from the bottom so that the indexes above stay right.
        std::vector<int> selected;
        for (int r = FixedRows; r < RowCount(); ++r)
            if (IsRowSelected(r)) selected.push_back(r);
        if (selected.empty()) selected.push_back(row_);
        if (PermetCreixer && OnEsborra) {
            const int previous = row_;
            bool allowed = true;
            for (int r : selected) {
                row_ = r;
                if (!OnEsborra(this)) allowed = false;
            }
            row_ = previous;
            if (!allowed) return false;
        }
        // The rows have been asked about above, so the handler is taken out while DeleteRows runs,
        // which would ask a second time.
        auto saved = OnEsborra;
        OnEsborra = nullptr;
        for (auto it = selected.rbegin(); it != selected.rend(); ++it) DeleteRows(*it, *it);
        OnEsborra = saved;
    } else {
        deleted = DeleteRows(row_, RowSelect ? selBottom_ : row_);
    }
    if (!deleted) return false;
    if (PermetInserir && !PermetCreixer) {
        rows_.emplace_back();
        blankRow(RowCount() - 1);
    }
    rowSelectionOff();
    setCurrent(firstDataCol(), row_);
    if (OnDEspresEsborra) OnDEspresEsborra(this);
    return true;
}

// Inserts a blank row at the current position and opens it for editing. The current row must be
// acceptable first, and when blank rows are not allowed nothing is inserted at one that is still
// blank.
void TZQ7SGrid::insertKey() {
    if (!Escritura || !PermetInserir) return;
    if (!PermetEnBlanc && IsRowBlank(row_)) return;
    if (!validateLine(false)) return;
    if (editorVisible_ && !CloseEditor()) return;
    InsertRowAt(row_);
    // A grid that may not grow keeps its row count: the last row goes, with whatever it holds, to
    // make room for the new one.
    if (!PermetCreixer) rows_.pop_back();
    setCurrent(firstDataCol(), row_);
    OpenEditor();
}

// Works out the target cell and leaves limits and checks to MoveTo, so a target such as row -3 is
// fine here. A page is the number of rows that fit below the fixed ones, at least one.
void TZQ7SGrid::baseMove(uint16_t key, TShiftState shift) {
    const int visible = std::max(1, Height() / (DefaultRowHeight + 1) - FixedRows);
    int c = col_, r = row_;
    switch (key) {
    case VK_UP: --r; break;
    case VK_DOWN: ++r; break;
    case VK_LEFT: --c; break;
    case VK_RIGHT: ++c; break;
    case VK_PRIOR: r -= visible; break;
    case VK_NEXT: r += visible; break;
    case VK_HOME: (shift & ssCtrl) ? r = FixedRows : c = firstDataCol(); break;
    case VK_END: (shift & ssCtrl) ? r = RowCount() - 1 : c = colCount_ - 1; break;
    default: return;
    }
    const int before = row_;
    if (MoveTo(c, r) && RangeSelect && (shift & ssShift)) {
        // The range grows to take in the row arrived at: from 5 to 5, Shift with Down gives 5 to
        // 6. setCurrent leaves the range alone while RangeSelect is set, which is why it is kept
        // up here.
        selTop_ = std::min(selTop_ == before ? before : selTop_, row_);
        selBottom_ = std::max(selBottom_, row_);
        if (row_ < before) selTop_ = row_;
    }
}

// The base handler goes first and may use up the key. What follows runs from special to general:
// row deletion, the read-only list with a selection column, starting or ending a selection,
// insertion, growth at the last row, and lastly plain movement.
void TZQ7SGrid::KeyDown(uint16_t& Key, TShiftState Shift) {
    if (disabledLook_) {
        Key = 0;
        return;
    }
    focusJustArrived_ = false;
    TCustomControl::KeyDown(Key, Shift);
    if (Key == 0) return;
    const bool ctrl = Shift & ssCtrl, alt = Shift & ssAlt, shift = Shift & ssShift;
    const bool selCol = SelectionColumn >= 0;
    if (selCol && Escritura && Key != VK_CONTROL && !ctrl) ClearSelection();
    // ctrl, alt and shift were read before this, so clearing Shift affects just the movement at
    // the end.
    if (selCol && Escritura && ctrl && (Key == VK_UP || Key == VK_DOWN)) Shift = 0;

    if (Key == VK_DELETE && Escritura) {
        if (RowSelect || ctrl) {
            deleteKey(Shift);
            Key = 0;
            return;
        }
        if (preValida()) {
            // Delete on a cell empties it through the editor, so the empty value is checked like a
            // typed one before it is stored.
            OpenEditor();
            editorText_.clear();
        }
        Key = 0;
        return;
    }
    // A read-only grid with a selection column works as a list. Navigation clears the flags and
    // moves, and KeyUp flags the row arrived at. Other keys end here.
    if (selCol && !Escritura) {
        const bool nav = Key == VK_HOME || Key == VK_PRIOR || Key == VK_UP || Key == VK_DOWN || Key == VK_NEXT ||
                         Key == VK_END;
        if (Key == VK_SPACE) {
            if (!ctrl) {
                ClearSelection();
                SetRowSelected(row_, true, true);
            } else if (IsRowSelected(row_)) {
                SetRowSelected(row_, false, true);
                int other = nearestSelectedRow(row_);
                // Taking the flag off a row moves the cursor to a row still selected. If there is
                // none, the row is flagged again, so the list is not left without a selection.
                if (other >= 0) setCurrent(col_, other);
                else SetRowSelected(row_, true, true);
            } else {
                SetRowSelected(row_, true, true);
            }
        } else if (nav && !(alt && (Key == VK_UP || Key == VK_DOWN)) && !ctrl) {
            if (!shift) ClearSelection();
            baseMove(Key, Shift);
        }
        Key = 0;
        return;
    }
    if (shift && Key != VK_SHIFT) {
        if (ShiftRowSelect) RowSelect = true;
        if (ShiftRangeSelect && !anySelected_) RangeSelect = true;
        if (!PermetEnBlanc && IsRowBlank(row_) && !editorVisible_ && RowCount() > FixedRows + 1) removeRow(row_);
    } else if (Key != VK_SHIFT && Key != VK_CONTROL && Key != VK_MENU) {
        if (ctrl && Key == VK_SPACE && selCol && Escritura) {
            SetRowSelected(row_, !IsRowSelected(row_), true);
            Key = 0;
            return;
        }
        rowSelectionOff();
    }
    if (Key == VK_INSERT && ctrl) {
        insertKey();
        Key = 0;
        return;
    }
    if (Key == VK_INSERT && !ctrl && !shift) {
        if (Escritura && preValida()) {
            OpenEditor();
            updateInsButtons(false);
        }
        Key = 0;
        return;
    }
    if ((Key == VK_UP || Key == VK_DOWN) && alt) {
        Key = 0;
        return;
    }
    if (Key == VK_DOWN && !editorVisible_) {
        const bool blank = IsRowBlank(row_);
        // Removing the blank row brings the next one up under the same index, so Down needs no
        // further move.
        if (row_ < RowCount() - 1 && blank && !PermetEnBlanc) {
            removeRow(row_);
            Key = 0;
            return;
        }
        if (row_ == RowCount() - 1) {
            // Down on the last row appends one. The conditions run from cheap to costly, with
            // OnValidaLinea last, so the handler is not asked when the row could not be added
            // anyway.
            if ((!blank || PermetEnBlanc) && !RowSelect && Escritura && PermetCreixer && validateLine(false))
                appendRowAndEdit();
            Key = 0;
            return;
        }
    }
    // These keys belong to the open editor and must not move the cell.
    if (editorVisible_ && (Key == VK_LEFT || Key == VK_RIGHT || Key == VK_HOME || Key == VK_END)) return;
    baseMove(Key, Shift);
}

// Completes what KeyDown began in the read-only list. With Shift the rows from the topmost
// selected one to the current one are flagged and the others cleared: with row 3 selected and the
// cursor moved to 5, rows 3 to 5 are selected. Without Shift or Ctrl the current row is flagged.
void TZQ7SGrid::KeyUp(uint16_t& Key, TShiftState Shift) {
    TCustomControl::KeyUp(Key, Shift);
    const bool nav = Key == VK_HOME || Key == VK_PRIOR || Key == VK_UP || Key == VK_DOWN || Key == VK_NEXT ||
                     Key == VK_END;
    if (SelectionColumn < 0 || Escritura || !nav) return;
    Key = 0;
    if (Shift & ssShift) {
        const int a = anchorRow();
        const int lo = std::min(a, row_), hi = std::max(a, row_);
        for (int r = FixedRows; r < RowCount(); ++r) SetRowSelected(r, r >= lo && r <= hi, false);
        Invalidate();
    } else if (!(Shift & ssCtrl)) {
        SetRowSelected(row_, true, true);
    }
}

// With the editor open, characters go into its text. With it closed, Enter and Backspace move
// between cells and a character opens the editor. commitEditor and the Backspace branch close the
// editor and then call this again to get the movement.
void TZQ7SGrid::KeyPress(char& Key) {
    if (disabledLook_) {
        Key = 0;
        return;
    }
    if (editorVisible_) {
        if (Key == '\r') {
            Key = 0;
            commitEditor();
        } else if (Key == '\b') {
            Key = 0;
            if (!editorText_.empty() && !edUntouched_) {
                editorText_.pop_back();
                // Backspace with nothing to remove, or on an untouched text, closes the editor and
                // steps back a cell.
                Invalidate();
            } else if (CloseEditor() && AutoPos != apNo) {
                char bs = '\b';
                KeyPress(bs);
                if (KeepEditing && Focused() && !editorVisible_) OpenEditor();
            }
        } else if (isPrintable(Key)) {
            // The whole text is selected until the first key: typing replaces it.
            if (edUntouched_) editorText_.clear();
            edUntouched_ = false;
            editorText_ += Key;
            updateInsButtons(false);
            Invalidate();
            Key = 0;
        }
        return;
    }
    if (Key == '\t' || Key == 27) {
        Key = 0;
        return;
    }
    if (!Escritura) return;
    const char key = Key;
    // The key counts as used from here on, whatever happens to it; the local copy drives the rest.
    Key = 0;
    if (OnPreValida) {
        if (!preValida() || key == '\b' || key == '\r') {
            if (AutoPos != apNo) {
                // Steps until OnPreValida accepts a cell or a step no longer changes the position.
                // The limit ends the loop if handlers send the cursor round in circles. Enter and
                // Backspace are done then, while a character goes on to open the editor in the
                // cell reached.
                for (int guard = 0; guard < 10000; ++guard) {
                    const int c = col_, r = row_;
                    if (key == '\b') RetreatAfterBackspace();
                    else {
                        AdvanceAfterEdit();
                        if (!FixarRowSelect) RowSelect = false;
                    }
                    if ((c == col_ && r == row_) || preValida()) break;
                }
                if (key == '\b' || key == '\r') return;
            } else if (key == '\b' || key == '\r') {
                Invalidate();
                return;
            }
        }
    }
    if (key == '\b') return;
    if (!preValida()) return;
    // Enter gets here when there is no OnPreValida, and opens the current cell. It is passed as a
    // line feed, the value openEditorWith takes for opening with the insert buttons left enabled.
    openEditorWith(key == '\r' ? '\n' : key);
}

void TZQ7SGrid::WheelStep(bool Up, TShiftState Shift) {
    if ((Shift & ssAlt) || editorVisible_ || disabledLook_) return;
    // A step past the first or last row acts as the arrow key (which may append a row).
    uint16_t key = Up ? VK_UP : VK_DOWN;
    KeyDown(key, 0);
}

bool TZQ7SGrid::HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) {
    if (event->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(event);
        if (w->angleDelta().y() != 0) WheelStep(w->angleDelta().y() > 0, ShiftOf(w->modifiers()));
        // Wheel events end here even without a vertical step, so the base class does not handle
        // them as well.
        return true;
    }
    return TCustomControl::HostEvent(event, base);
}

// ---- Sorting ---------------------------------------------------------------

void TZQ7SGrid::SortByColumn(int ACol, bool Descending) {
    if (!OnGetEditType) return;
    TZQ7TipusEdit tipus;
    uint16_t longitud, decimals;
    CellType(ACol, row_, tipus, longitud, decimals, true);
    const bool numeric = IsNumericKind(tipus) || tipus == tSubcompte;
    const int length = SGridBaseLength(longitud);
    struct Line {
        bool hasValue;
        long double value;
        std::string key;
        std::string whole;
        int row;
    };
    std::vector<Line> lines;
    for (int r = FixedRows; r < RowCount(); ++r) {
        Line l{false, 0, "", "", r};
        const std::string cell = trim(Cells(ACol, r));
        // Numbers compare by value, negatives included; empty cells first.
        if (numeric && tipus != tSubcompte) l.hasValue = numericValue(cell, l.value);
        else if (tipus == tData) l.key = dateKey(cell);
        else {
            // Text is compared without accents or case and padded to the column's length;
            // tSubcompte takes this path too, so its codes sort as text and not by value.
            l.key = FoldAccentsUpper(cell);
            if (static_cast<int>(l.key.size()) < length) l.key.append(length - l.key.size(), ' ');
        }
        // The whole row breaks ties. The separator keeps neighbouring cells apart: without it "AB"
        // followed by "C" would equal "A" followed by "BC".
        for (int c = 0; c < width(); ++c) l.whole += AnsiUpperCase(Cells(c, r)) + '\x02';
        lines.push_back(std::move(l));
    }
    std::stable_sort(lines.begin(), lines.end(), [&](const Line& a, const Line& b) {
        if (numeric && tipus != tSubcompte) {
            if (a.hasValue != b.hasValue) return !a.hasValue;
            if (a.hasValue && a.value != b.value) return a.value < b.value;
        } else if (a.key != b.key) {
            return a.key < b.key;
        }
        return a.whole < b.whole;
    });
    // Reversing the finished order puts empty cells last and turns the order of ties round as
    // well.
    if (Descending) std::reverse(lines.begin(), lines.end());
    drawingEnabled_ = false;
    // Rows are placed from a copy, since writing into rows_ directly would overwrite rows still to
    // be moved.
    std::vector<std::vector<std::string>> old = rows_;
    int newRow = row_;
    const int oldRow = row_;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int target = FixedRows + static_cast<int>(i);
        rows_[target] = old[lines[i].row];
        if (lines[i].row == oldRow) newRow = target;
    }
    // The cursor follows its row, and the top row moves by the same amount to keep it at the same
    // height on screen. If row 4 lands at 9, a top row of 2 becomes 7, within the limits of the
    // grid.
    const int delta = newRow - oldRow;
    row_ = newRow;
    const int visible = std::max(1, Height() / 20 - FixedRows);
    topRow_ = std::clamp(topRow_ + delta, FixedRows, std::max(FixedRows, RowCount() - visible));
    if (row_ < topRow_) topRow_ = row_;
    drawingEnabled_ = true;
    Invalidate();
}

// ---- Enabled look and focus ------------------------------------------------

void TZQ7SGrid::SetEnabled(bool Value) {
    // The window stays enabled so that the scroll bars keep working.
    if (disabledLook_ == !Value) return;
    // The key, mouse, wheel and focus methods test disabledLook_ themselves, and Paint greys the
    // text.
    disabledLook_ = !Value;
    Invalidate();
}

bool TZQ7SGrid::CanFocus() const { return !disabledLook_ && TCustomControl::CanFocus(); }

// focusJustArrived_ keeps the click that brought the focus from also opening the editor; the next
// key or the end of MouseDown lowers it.
void TZQ7SGrid::DoEnter() {
    TCustomControl::DoEnter();
    if (disabledLook_) return;
    focusJustArrived_ = true;
    // AnarAlFinal works once: a writable grid gets a new last row, the cursor goes there without
    // the row rules, and editing starts.
    if (AnarAlFinal) {
        if (Escritura) rows_.emplace_back();
        inRowChange_ = true;
        setCurrent(firstDataCol(), RowCount() - 1);
        inRowChange_ = false;
        blankRow(row_);
        if (OnInserta) OnInserta(this);
        OpenEditor();
        AnarAlFinal = false;
    } else if (RowCount() == FixedRows + 1 && IsRowBlank(FixedRows) && !FixarRowSelect) {
        setCurrent(firstDataCol(), FixedRows);
        OpenEditor();
    }
    updateInsButtons(true);
}

void TZQ7SGrid::DoExit() {
    // A blank row is not left behind when the focus goes, unless it is the sole data row or its
    // editor is still open.
    if (!editorVisible_ && !PermetEnBlanc && IsRowBlank(row_) && RowCount() > FixedRows + 1) removeRow(row_);
    updateInsButtons(false);
    TCustomControl::DoExit();
}

void TZQ7SGrid::GoToFirstCell() {
    FitLastColumn();
    setCurrent(firstDataCol(), FixedRows);
    // In guided mode a filled first row is not edited from its start: the walk goes straight to
    // the first cell waiting for a value.
    if (AutoPos == apSgGuio && !IsRowBlank(row_)) AdvanceAfterEdit();
    try {
        if (CanFocus()) SetFocus();
    } catch (...) {
    }
}

// ---- Mouse -----------------------------------------------------------------

int TZQ7SGrid::rowAt(int y) const {
    const int h = DefaultRowHeight + 1;
    if (y < FixedRows * h) return y / h;
    return topRow_ + (y - FixedRows * h) / h;
}

// A point to the right of the last column counts as that column, so a click in the empty space
// beside it still finds a cell.
int TZQ7SGrid::colAt(int x) const {
    int left = 0;
    for (int c = 0; c < colCount_; ++c) {
        int w = c < static_cast<int>(ColWidths.size()) ? ColWidths[c] : DefaultColWidth;
        if (x < left + w + 1) return c;
        left += w + 1;
    }
    return colCount_ - 1;
}

void TZQ7SGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (disabledLook_) return;
    pressRow_ = row_;
    pressCol_ = col_;
    const int r = rowAt(Y), c = colAt(X);
    if (r >= FixedRows && r < RowCount() && c >= FixedCols) {
        // Compared before the move: a click on another cell goes there, and a further click on the
        // same cell opens the editor.
        const bool same = r == row_ && c == col_;
        if (!(Shift & ssShift)) rowSelectionOff();
        if (SelectionColumn >= 0 && !Escritura) {
            if (Shift & ssShift) {
                // The anchor is read before MoveTo, while row_ is still the old row, which stands
                // in when nothing is selected.
                const int a = anchorRow();
                MoveTo(c, r);
                for (int i = FixedRows; i < RowCount(); ++i)
                    SetRowSelected(i, i >= std::min(a, r) && i <= std::max(a, r), false);
            } else if (Shift & ssCtrl) {
                MoveTo(c, r);
                SetRowSelected(r, !IsRowSelected(r), false);
            } else {
                MoveTo(c, r);
                ClearSelection();
                SetRowSelected(r, true, false);
            }
        } else {
            MoveTo(c, r);
            // row_ is used and not r, because MoveTo may refuse or may remove a blank row above
            // the target and so shift it.
            if (SelectionColumn >= 0 && (Shift & ssCtrl)) SetRowSelected(row_, !IsRowSelected(row_), false);
            else if (SelectionColumn >= 0) ClearSelection();
        }
        if (Button == mbLeft && same && !RangeSelect && !focusJustArrived_ && !editorVisible_) OpenEditor();
    }
    focusJustArrived_ = false;
}

void TZQ7SGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseUp(Button, Shift, X, Y);
    // A title click counts on release and is reported by column; rowAt below FixedRows means the
    // title rows.
    if (Button == mbLeft && rowAt(Y) < FixedRows && OnTitolClick) OnTitolClick(colAt(X));
}

// ---- Painting --------------------------------------------------------------

void TZQ7SGrid::Paint() {
    TCanvas& cv = *Canvas();
    QPainter* p = cv.Painter();
    const int h = DefaultRowHeight + 1;
    cv.Brush.Color = Color();
    cv.FillRect(ClientRect());
    const QFont base = ToQFont(Font());
    int y = 0;
    auto drawRow = [&](int r) {
        int x = 0;
        for (int c = 0; c < colCount_; ++c) {
            const int w = c < static_cast<int>(ColWidths.size()) ? ColWidths[c] : DefaultColWidth;
            QRect cell(x, y, w, h - 1);
            const bool fixed = r < FixedRows || c < FixedCols;
            TZQ7TipusEdit tipus;
            uint16_t longitud, decimals;
            CellType(c, r, tipus, longitud, decimals, false);
            TZQ7TipusAlineacio align = IsNumericKind(tipus) ? taDreta : taEsquerra;
            if (OnGetAlineacio && fixed) OnGetAlineacio(this, c, r, align);
            const bool current = r == row_ && (c == col_ || RowSelect);
            const bool selected = !fixed && (current || (SelectionColumn >= 0 && IsRowSelected(r)) ||
                                             (RangeSelect && r >= selTop_ && r <= selBottom_));
            // Later lines win. The base colour gives way to OnObteColor, or to the mark colour
            // when that handler is not set, and the highlight covers both. OnObteColorFont changes
            // the text colour even on a highlighted row.
            QColor back = fixed ? ToQColor(clBtnFace) : ToQColor(Color());
            QColor fore = ToQColor(disabledLook_ ? clGrayText : clWindowText);
            if (!fixed && OnObteColor) back = ToQColor(OnObteColor(c, r));
            if (!fixed && MarkColumn >= 0 && !OnObteColor && IsRowMarked(r)) back = QColor(0xFFE8C8);
            // Without a selection column the highlight shows while the grid has the focus; with
            // one it stays, since the selection means something outside the grid's own focus.
            if (selected && (Focused() || SelectionColumn >= 0)) {
                back = ToQColor(clHighlight);
                fore = ToQColor(clHighlightText);
            }
            if (!fixed && OnObteColorFont) fore = ToQColor(OnObteColorFont(c, r));
            p->fillRect(cell, back);
            std::string text = Cells(c, r);
            bool editing = editorVisible_ && r == row_ && c == col_;
            // The cell being edited shows the editor text as typed, without formatting.
            if (editing) text = editorText_;
            else if (!fixed && IsNumericKind(tipus)) text = SGridDisplayText(tipus, text, longitud, decimals);
            else if (!fixed && tipus == tData) text = SGridDisplayText(tipus, text, longitud, decimals);
            QFont f = base;
            // Lengths from 2000 to 2255 ask for small print: 2010 is a length of 10 shown at 6
            // points.
            if (!fixed && longitud >= 2000 && longitud <= 2255) f.setPointSize(6);
            p->setFont(f);
            if (!fixed && IsNumericKind(tipus) && !selected && !text.empty() && trim(text)[0] == '-')
                fore = QColor(0xC00000);
            p->setPen(fore);
            QRect tr = cell.adjusted(2, 0, -3, 0);
            int flags = Qt::AlignVCenter | (align == taDreta ? Qt::AlignRight : align == taCentrat ? Qt::AlignHCenter
                                                                                                 : Qt::AlignLeft);
            if (fixed && r < FixedRows && OnInformaSiColumnaOrdenada) {
                TZQBTipusOrdreSGrid o = OnInformaSiColumnaOrdenada(c);
                if (o != tosg_Cap && GridTitleImages[o]) {
                    const QImage& img = GridTitleImages[o]->Image();
                    p->drawImage(x + 3, y + (h - img.height()) / 2, img);
                    // The title text starts after the sort image and is aligned left, so the two
                    // do not overlap.
                    tr.setLeft(x + 3 + img.width() + 3);
                    flags = Qt::AlignVCenter | Qt::AlignLeft;
                }
            }
            p->drawText(tr, flags, ToQString(text));
            if (editing) {
                p->setPen(ToQColor(AccentColor()));
                p->drawRect(cell.adjusted(0, 0, -1, -1));
            }
            if (!fixed && c == SearchColumn && !SearchText.empty()) {
                // The search highlight: the typed text again in its colour.
                const std::string up = FoldAccentsUpper(text), s = FoldAccentsUpper(SearchText);
                size_t at = up.find(s);
                if (at != std::string::npos) {
                    QFontMetrics fm(f);
                    int off = fm.horizontalAdvance(ToQString(text.substr(0, at)));
                    p->setPen(QColor(0xFF4000));
                    p->drawText(tr.adjusted(align == taDreta ? 0 : off, 0, 0, 0), flags,
                                ToQString(text.substr(at, s.size())));
                }
            }
            p->setPen(QColor(fixed ? 0x808080 : 0xC0C0C0));
            p->drawLine(x + w, y, x + w, y + h - 1);
            p->drawLine(x, y + h - 1, x + w, y + h - 1);
            x += w + 1;
            // Columns wholly beyond the right edge are not painted.
            if (x > Width()) break;
        }
        y += h;
    };
    for (int r = 0; r < FixedRows && r < RowCount(); ++r) drawRow(r);
    for (int r = std::max(topRow_, FixedRows); r < RowCount() && y < Height(); ++r) drawRow(r);
    // A frame colour of 0 means no frame. The second rectangle is one pixel smaller and covers the
    // top and left edges of the first, so the highlight colour remains at the right and bottom.
    if (frameColor_ != 0) {
        p->setPen(ToQColor(frameHighlight_));
        p->drawRect(0, 0, Width() - 1, Height() - 1);
        p->setPen(ToQColor(frameColor_));
        p->drawRect(0, 0, Width() - 2, Height() - 2);
    }
}
