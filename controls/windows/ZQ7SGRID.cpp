// controls/ZQ7SGRID.cpp
#include "controls/windows/ZQ7SGRID.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include "platform/rtl/NumberText.h"
#include "platform/ui/windows/QtBridge.h"
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "controls/windows/ZQ7BOTO.h"
#include "core/ZQ7Funcions.h"
#include <cctype>
#include <cstdio>
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "core/zq7Idiom.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/QtText.h"

namespace {

// Keys that give a character in the cell's editor.
bool isTypingKey(uint16_t Key) {
    // Virtual key codes: digits, letters, the numeric pad without its separator key, and the
    // punctuation keys. KeyDown asks this to tell Shift with a character from Shift used to extend
    // a selection.
    return Key == VK_SPACE || (Key >= 0x30 && Key <= 0x39) || (Key >= 0x41 && Key <= 0x5A) ||
           (Key >= 0x60 && Key <= 0x6F && Key != 0x6C) || (Key >= 0xBA && Key <= 0xC0) ||
           (Key >= 0xDB && Key <= 0xDF) || Key == 0xE2;
}

// SelectCell posts this to its own grid and WndProc answers it, so the Ins button is refreshed
// after the move has finished and not in the middle of it.
constexpr unsigned kRowChangedMessage = WM_USER + 1474;

std::string trim(const std::string& s) { return Trim(s); }

// The value of a stored numeric cell: digits with the locale's decimal
// separator; thousands separators are skipped in case a shown form came back.
bool numericValue(const std::string& text, long double& value) {
    std::string t = trim(text);
    if (t.empty()) return false;
    std::string plain;
    for (char c : t) {
        // With "." for thousands and "," for decimals, "1.234,50" becomes "1234.50". If both
        // separators are the same character it counts as the decimal one, otherwise the decimals
        // would be joined to the whole part.
        if (c == FormatSettings.ThousandSeparator && c != FormatSettings.DecimalSeparator) continue;
        plain += c == FormatSettings.DecimalSeparator ? '.' : c;
    }
    // The text counts as a number as soon as the reader gets past its first character, so
    // something written after a leading number does not make it fail.
    return ReadNumberPrefix(plain.data(), plain.data() + plain.size(), value) != plain.data();
}

std::string dateKey(const std::string& cell) {
    std::string t = trim(cell);
    // Eight blanks sort before any digits, so empty dates come first in an ascending sort.
    if (t.empty()) return std::string(8, ' ');
    TDateTime d = 0;
    std::string text = t;
    // Two-digit years get their century by the framework's pivot.
    if (text.size() == 8 && text[2] == '/' && text[5] == '/') {
        int yy = (text[6] - '0') * 10 + (text[7] - '0');
        // With a pivot of 50, "05/03/24" becomes "05/03/2024" and "05/03/99" becomes "05/03/1999".
        text = text.substr(0, 6) + (yy <= TwoDigitYearPivot() ? "20" : "19") + text.substr(6);
    }
    int dd = 0, mm = 0, yyyy = 0;
    // Text that is not a valid date is sorted as today's date. The year goes first in the key, so
    // comparing the strings compares the dates.
    if (std::sscanf(text.c_str(), "%d/%d/%d", &dd, &mm, &yyyy) != 3 || !TryEncodeDate(yyyy, mm, dd, d)) d = Date();
    return FormatDateTime("yyyymmdd", d);
}

std::string languageHint(int number) {
    // Without a language object the text is empty, and the mouse methods treat a picture with an
    // empty hint as one that has no action.
    return ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->HintText(number) : std::string();
}

std::string languageCaption(int number) {
    return ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->CaptionText(number) : std::string();
}

// The windows whose grids keep the row change of a click as it was made.
bool noReplayWindow(const std::string& name) {
    return name == "ZQ7BUSGRF" || name == "ZQ7FEMPL" || name == "ZQ7FEMPC" || name == "ZQ7USLISF";
}

}  // namespace

TZQ7SGridServices ZQ7SGridServices;

bool SGridSearchMatch(const std::string& Pattern, const std::string& Text, size_t& At, size_t& Length) {
    const std::string p = Trim(Pattern);
    // Both sides are folded to upper case without accents, so case and accents never decide a
    // match. At and Length tell paintCell which part of the cell to write in the search colour.
    const std::string P = FoldAccentsUpper(p), T = FoldAccentsUpper(Text);
    At = 0;
    Length = 0;
    // A leading "*" looks for the rest anywhere in the text: "*ar" in "Barcelona" gives At 1 and
    // Length 2. A lone "*" is too short for this rule and is compared as an ordinary character
    // further down.
    if (p.size() > 1 && p[0] == '*') {
        const std::string rest = P.substr(1);
        At = T.find(rest);
        if (At == std::string::npos) {
            At = 0;
            return false;
        }
        Length = rest.size();
        return true;
    }
    // A single "_" finds blank cells. Length stays 0, so nothing is highlighted.
    if (p == "_") return Trim(Text).empty();
    // "?" stands for any one character, and the comparison starts at the beginning of the text:
    // "B?R" matches "Barcelona". A text shorter than the pattern cannot match.
    if (p.find('?') != std::string::npos) {
        if (T.size() < P.size()) return false;
        for (size_t i = 0; i < P.size(); ++i)
            if (P[i] != '?' && P[i] != T[i]) return false;
        Length = P.size();
        return true;
    }
    // Without special signs the text has to begin with the pattern. An empty pattern therefore
    // matches everything, with Length 0.
    if (T.compare(0, P.size(), P) != 0) return false;
    Length = P.size();
    return true;
}

bool SGridMatchesSearchPattern(const std::string& Pattern, const std::string& Text) {
    size_t at, length;
    return SGridSearchMatch(Pattern, Text, at, length);
}

void RegisterSGridTitleCursors() {
    // Both cursors are registered together below, so testing one of them is enough to do the work
    // a single time.
    if (CursorRegistered(crTitolOrdenatAscendent)) return;
    // An arrow with a small sort mark beside it: up for ascending, down otherwise.
    std::vector<std::string> arrow = {
        "#               ", "##              ", "#.#             ", "#..#            ",
        "#...#           ", "#....#          ", "#.....#         ", "#......#        ",
        "#.......#       ", "#....#####      ", "#.#..#          ", "## #..#         ",
        "#  #..#         ", "    #..#        ", "    #..#        ", "     ##         "};
    std::vector<std::string> up = arrow, down = arrow;
    const char* upMark[] = {"    #    ", "   #.#   ", "  #...#  ", " #.....# ", "#########"};
    const char* downMark[] = {"#########", " #.....# ", "  #...#  ", "   #.#   ", "    #    "};
    for (int i = 0; i < 5; ++i) {
        // The mark takes rows 10 to 14 and columns 7 to 15 of the 16 by 16 picture. Its blanks are
        // skipped, so the arrow shows through them.
        up[10 + i].resize(16, ' ');
        down[10 + i].resize(16, ' ');
        for (int x = 0; x < 9; ++x) {
            if (upMark[i][x] != ' ') up[10 + i][7 + x] = upMark[i][x];
            if (downMark[i][x] != ' ') down[10 + i][7 + x] = downMark[i][x];
        }
    }
    RegisterCursor(crTitolOrdenatAscendent, up, 0, 0);
    RegisterCursor(crTitolOrdenatDescendent, down, 0, 0);
}

// The thousands of a length carry display options and the rest is the real length: 3012 means 12
// characters with option 3. SGridDisplayText uses the options to hide zeros and decimals, and
// paintCell uses those from 2000 to 2255 to choose a smaller font.
int SGridBaseLength(int Longitud) {
    while (Longitud >= 1000) Longitud -= 1000;
    return Longitud;
}

std::string SGridDisplayText(TZQ7TipusEdit Tipus, const std::string& Cell, int Longitud, int Decimals) {
    std::string text = Cell;
    if (!IsNumericKind(Tipus)) {
        if (Tipus == tData) {
            std::string t = trim(text);
            if (SGridBaseLength(Longitud) == 5) return t.substr(0, 5);
            // Dates are stored with four year digits and shown with two: "05/03/2024" becomes
            // "05/03/24".
            if (t.size() == 10) return t.substr(0, 6) + t.substr(8, 2);
            return t;
        }
        return text;
    }
    text = trim(text);
    if (Longitud == 4000) return "";
    // A "_" marks a cell still waiting for its value. Such texts, and those with "@", are shown as
    // they stand instead of being read as numbers.
    if (text.empty() || text.find('_') != std::string::npos || text.find('@') != std::string::npos) return text;
    long double v = 0;
    if (!numericValue(text, v)) return text;
    long double scale = std::pow(10.0L, Decimals);
    // Rounding comes before the tests for zero, so 0.004 with two decimals counts as zero and is
    // hidden where zeros are hidden.
    v = std::round(v * scale) / scale;
    int decimals = Decimals;
    if (Longitud > 1000 && Longitud < 2000 && v == 0) return "";
    if (Longitud > 3000 && Longitud < 4000) {
        if (v == 0) return "";
        // In this range a whole amount loses its decimals while others keep them: with two
        // decimals, 12.00 is shown without any and 12.5 with both.
        if (v == std::floor(v)) decimals = 0;
    }
    std::string plain = FormatFloat(decimals > 0 ? "0." + std::string(decimals, '0') : "0", static_cast<double>(v));
    return FormatNumericText(Tipus, plain, SGridBaseLength(Longitud), decimals, Tipus >= tNumericFormatat, true);
}

TZQ7SGrid::TZQ7SGrid(TComponent* Owner) : TCustomControl(Owner), DefaultDate(Now()) {
    // The rows start without cells. Cells reads a missing cell as empty and SetCells lengthens a
    // row when something is written to it.
    rows_.assign(5, std::vector<std::string>());
    SetColor(clWindow);
    RegisterZQ7BotoServices();
    RegisterSGridTitleCursors();
    // Without tracking, mouse moves arrive only while a button is held, and MouseMove could not
    // show picture hints or title cursors.
    Handle()->setMouseTracking(true);
    vscroll_ = new QScrollBar(Qt::Vertical, Handle());
    // A click on the bar must not take the focus, or an open cell editor would be left just by
    // scrolling.
    vscroll_->setFocusPolicy(Qt::NoFocus);
    vscroll_->hide();
    QObject::connect(vscroll_, &QScrollBar::valueChanged, vscroll_, [this](int value) {
        // updateScrollBar sets the bar's value itself; the flag keeps that from coming back here
        // as if the user had scrolled.
        if (syncingScroll_) return;
        // When the cell being edited is invalid the scroll is refused, and the bar is put back to
        // the row really shown at the top.
        if (!ScrollTo(value)) updateScrollBar();
    });
    hscroll_ = new QScrollBar(Qt::Horizontal, Handle());
    hscroll_->setFocusPolicy(Qt::NoFocus);
    hscroll_->hide();
    QObject::connect(hscroll_, &QScrollBar::valueChanged, hscroll_, [this](int value) {
        if (syncingScroll_) return;
        if (!ScrollToColumn(value)) updateScrollBar();
    });
}

void TZQ7SGrid::SetParent(TWinControl* Parent) {
    // This has to be worked out before the base call, which sets the parent. Later changes of
    // parent do not apply the font and row height again.
    const bool first = !this->Parent() && Parent && !windowMade_;
    TCustomControl::SetParent(Parent);
    if (!first) return;
    // What the grid takes on when its window is made.
    windowMade_ = true;
    if (!ZQ7GLOB->FieldFontName.empty()) {
        TFont f = Font();
        f.Name = ZQ7GLOB->FieldFontName;
        f.Size = ZQ7GLOB->FieldFontSize;
        SetFont(f);
    }
    if (!KeepRowHeight) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        // Rows are at least 17 pixels high on screens narrower than 1024 pixels and 19 otherwise,
        // also when no screen is reported. A larger height set earlier is kept.
        const int least = screen && screen->geometry().width() < 1024 ? 17 : 19;
        DefaultRowHeight = std::max(DefaultRowHeight, least);
    }
}

void TZQ7SGrid::SetBounds(int left, int top, int width, int height) {
    TCustomControl::SetBounds(left, top, width, height);
    updateScrollBar();
}

int TZQ7SGrid::visibleRows() const {
    // isHidden tells whether the bar itself was hidden, also while the window is not yet on
    // screen; isVisible would be false for that whole time.
    const int h = Height() - (hscroll_ && !hscroll_->isHidden() ? hscroll_->height() : 0);
    // With 200 pixels, rows of 19 plus a 1 pixel line and one fixed row, this gives 200 / 20 - 1 =
    // 9. The result is at least 1, so paging keeps moving in a tiny grid.
    return std::max(1, h / (DefaultRowHeight + GridLineWidth) - FixedRows);
}

void TZQ7SGrid::updateScrollBar() {
    if (!vscroll_) return;
    const int visible = visibleRows();
    // The last top row still fills the view: 50 rows with one fixed and nine visible give 41, and
    // rows 41 to 49 are shown.
    const int maxTop = std::max(FixedRows, RowCount() - visible);
    syncingScroll_ = true;
    vscroll_->setRange(FixedRows, maxTop);
    vscroll_->setPageStep(visible);
    vscroll_->setValue(topRow_);
    syncingScroll_ = false;
    const bool show = RowCount() - FixedRows > visible;
    const int w = vscroll_->sizeHint().width();
    vscroll_->setGeometry(Width() - w - (frameColor_ ? 2 : 0), frameColor_ ? 2 : 0, w,
                          Height() - (frameColor_ ? 4 : 0));
    if (show != vscroll_->isVisible()) vscroll_->setVisible(show && Width() > 0);
    if (!hscroll_) return;
    int total = 0;
    for (int c = 0; c < colCount_; ++c) total += colWidth(c) + GridLineWidth;
    // The vertical bar takes away width, so whether it shows has to be settled before testing if
    // the columns fit.
    const bool wide = total > Width() - (show ? w : 0);
    const int hh = hscroll_->sizeHint().height();
    syncingScroll_ = true;
    // The horizontal bar counts columns, not pixels: its value is the first column shown after the
    // fixed ones.
    hscroll_->setRange(FixedCols, std::max(FixedCols, colCount_ - 1));
    hscroll_->setPageStep(1);
    hscroll_->setValue(leftCol_);
    syncingScroll_ = false;
    const int inset = frameColor_ ? 2 : 0;
    hscroll_->setGeometry(inset, Height() - hh - inset, Width() - 2 * inset - (show ? w : 0), hh);
    if (wide != hscroll_->isVisible()) hscroll_->setVisible(wide && Width() > 0);
    // Once the columns fit the bar disappears, so the grid returns to the first column; otherwise
    // the columns scrolled away could not be reached with it.
    if (!wide && leftCol_ != FixedCols) {
        leftCol_ = FixedCols;
        Invalidate();
    }
}

bool TZQ7SGrid::ScrollTo(int NewTopRow) {
    // A cell being edited is checked before the grid scrolls away from it.
    if (editorVisible_ && editor_ && !editor_->Validated) {
        bool ok = true;
        try {
            // An exception during the check lets the scroll go on, while a plain refusal stops it.
            ok = editor_->ValidateCell(false);
        } catch (...) {
            ok = true;
        }
        if (!ok) return false;
        // Marked as checked so that dragging the bar does not run the validation at every step.
        // Typing in the editor clears the mark again.
        editor_->Validated = true;
    }
    const int maxTop = std::max(FixedRows, RowCount() - visibleRows());
    topRow_ = std::clamp(NewTopRow, FixedRows, maxTop);
    updateScrollBar();
    placeEditor();
    Invalidate();
    return true;
}

TZQ7SGrid::~TZQ7SGrid() {
    // The editors go first, while the grid they write into is whole.
    editorVisible_ = false;
    // With editorVisible_ down and editor_ null, a DoExit raised while an editor is deleted
    // returns early and does not write into the grid.
    editor_ = nullptr;
    delete textEditor_;
    delete numEditor_;
}

void TZQ7SGrid::SetRowCount(int Value) {
    // At least one data row remains below the fixed ones. The current row relies on this, since it
    // is clamped between FixedRows and the last row.
    Value = std::max(Value, FixedRows + 1);
    rows_.resize(Value);
    if (row_ >= Value) row_ = Value - 1;
    if (topRow_ >= Value) topRow_ = Value - 1;
    updateScrollBar();
    Invalidate();
}

void TZQ7SGrid::SetColCount(int Value) {
    // The stored rows are not cut, so cells beyond a smaller column count keep their text.
    colCount_ = std::max(Value, FixedCols + 1);
    if (col_ >= colCount_) col_ = colCount_ - 1;
    Invalidate();
}

std::string TZQ7SGrid::Cells(int ACol, int ARow) const {
    // Reading outside the grid gives an empty text instead of failing; loops over columns depend
    // on it for rows that are still short.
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
    // Writing outside the rows is silently ignored. Columns to the right are accepted and lengthen
    // the row.
    if (ARow < 0 || ARow >= RowCount() || ACol < 0) return;
    auto& r = rows_[ARow];
    if (static_cast<int>(r.size()) <= ACol) r.resize(ACol + 1);
    r[ACol] = Value;
    if (drawingEnabled_) Invalidate();
}

void TZQ7SGrid::SetFrameColor(TColor Color) { frameColor_ = Color; Invalidate(); }
void TZQ7SGrid::SetFrameHighlightColor(TColor Color) { frameHighlight_ = Color; Invalidate(); }

void TZQ7SGrid::CellType(int ACol, int ARow, TZQ7TipusEdit& Tipus, uint16_t& Longitud, uint16_t& Decimals,
                         bool Raw) const {
    Tipus = tCaracter;
    Longitud = 0;
    Decimals = 0;
    bool formatat = false;
    if (OnGetEditType)
        OnGetEditType(const_cast<TZQ7SGrid*>(this), ACol, ARow, Tipus, Longitud, Decimals, formatat);
    // Where the program works without money decimals, currency cells lose two: 2 becomes 0 and 3
    // becomes 1, never below 0. Callers that need the type as the owner gave it pass Raw.
    if (!Raw && IsCurrencyKind(Tipus) && !ZQ7GLOB->MoneyDecimals)
        Decimals = static_cast<uint16_t>(std::max(0, Decimals - 2));
}

// ---- Rows ------------------------------------------------------------------

void TZQ7SGrid::copyRow(int from, int to) { rows_[to] = rows_[from]; }

void TZQ7SGrid::blankRow(int row) {
    // The row keeps its number of cells. The mark and selection columns get "0", the value for a
    // row that is neither marked nor selected.
    rows_[row].assign(rows_[row].size(), "");
    if (MarkColumn >= 0) SetCells(MarkColumn, row, "0");
    if (SelectionColumn >= 0) SetCells(SelectionColumn, row, "0");
}

void TZQ7SGrid::removeRow(int row) {
    // The last data row is emptied instead of removed, so the grid never runs out of data rows.
    if (RowCount() <= FixedRows + 1) {
        blankRow(row);
        return;
    }
    rows_.erase(rows_.begin() + row);
    // Removing a row near the end can leave the current or the top row past the last one, so both
    // are pulled back.
    if (row_ >= RowCount()) row_ = RowCount() - 1;
    if (topRow_ >= RowCount()) topRow_ = RowCount() - 1;
    FitLastColumn();
    updateScrollBar();
    Invalidate();
}

bool TZQ7SGrid::firstColumnIsDate() const {
    TZQ7TipusEdit kind;
    uint16_t length, decimals;
    CellType(firstDataCol(), row_, kind, length, decimals, true);
    return kind == tData;
}

bool TZQ7SGrid::IsRowBlank(int Row) const {
    // A date left empty with Enter got the default date, yet the row holds nothing typed.
    bool enteredBlankDate = blankDateEnter_ && Row == row_ && firstColumnIsDate();
    if (enteredBlankDate) {
        TZQ7TipusEdit kind;
        uint16_t length, decimals;
        CellType(col_, Row, kind, length, decimals, true);
        enteredBlankDate = kind == tData;
    }
    for (int c = 0; c < colCount_; ++c) {
        // While a cell is open, its stored text may be out of date. It is left out here and the
        // editor's text is looked at after the loop.
        if (editorVisible_ && Row == row_ && c == col_) continue;
        if (enteredBlankDate && c == col_) continue;
        if (!trim(Cells(c, Row)).empty()) return false;
    }
    if (editorVisible_ && Row == row_ && !trim(EditorText()).empty() && !enteredBlankDate) return false;
    return true;
}

void TZQ7SGrid::InsertRowAt(int Row) {
    // Row may equal RowCount(), which adds the new row at the end.
    Row = std::clamp(Row, FixedRows, RowCount());
    rows_.insert(rows_.begin() + Row, std::vector<std::string>());
    blankRow(Row);
    FitLastColumn();
    updateScrollBar();
    Invalidate();
    // The owner is told last, when the row exists and the widths and scroll bars already fit it.
    if (OnInserta) OnInserta(this);
}

bool TZQ7SGrid::DeleteRows(int FromRow, int ToRow) {
    FromRow = std::max(FromRow, FixedRows);
    ToRow = std::min(ToRow, RowCount() - 1);
    // An empty range counts as done; false is returned only when the owner refuses.
    if (FromRow > ToRow) return true;
    // Row changes made here must never trim trailing blank rows.
    struct Restore {
        bool& flag;
        bool saved;
        ~Restore() { flag = saved; }
    } restore{PermetUltimaEnBlanc, PermetUltimaEnBlanc};
    PermetUltimaEnBlanc = true;
    if (PermetCreixer && OnEsborra) {
        const int previous = row_;
        bool allowed = true;
        for (int r = FromRow; r <= ToRow; ++r) {
            // OnEsborra receives nothing but the grid, so the row in question is made current for
            // the length of the call, without moving the view.
            row_ = r;
            if (!OnEsborra(this)) allowed = false;   // every row is still asked
        }
        row_ = std::min(previous, RowCount() - 1);
        if (!allowed) return false;
    }
    const int n = ToRow - FromRow + 1;
    // With rows 0 to 5, one of them fixed, deleting 2 and 3 copies 4 and 5 over them, blanks 4 and
    // 5 and cuts the list to four rows. The blanking counts when every data row goes, because one
    // has to stay and must not keep old text.
    for (int r = FromRow; r + n < RowCount(); ++r) copyRow(r + n, r);
    for (int r = std::max(FromRow, RowCount() - n); r < RowCount(); ++r) blankRow(r);
    rows_.resize(std::max(FixedRows + 1, RowCount() - n));
    row_ = std::min(FromRow, RowCount() - 1);
    topRow_ = std::min(topRow_, RowCount() - 1);
    FitLastColumn();
    updateScrollBar();
    Invalidate();
    return true;
}

void TZQ7SGrid::FitLastColumn() {
    if (colCount_ <= 0) return;
    if (static_cast<int>(ColWidths.size()) < colCount_) ColWidths.resize(colCount_, DefaultColWidth);
    // The selection column holds the rows' selected state, never shown: the
    // column before it fills the grid.
    int last = colCount_ - 1;
    if (last == SelectionColumn && last > 0) {
        ColWidths[last] = 0;
        --last;
    }
    int used = 0;
    for (int c = 0; c < last; ++c) used += ColWidths[c] + 1;
    const int avail = Width() - (vscroll_ && !vscroll_->isHidden() ? vscroll_->width() : 0);
    // In a 300 pixel grid with columns of 100 and 80 before it, the last one gets 300 - 182 - 2 =
    // 116. With 10 pixels or less left over it keeps its own width.
    if (avail - used - 2 > 10) ColWidths[last] = avail - used - 2;
}

void TZQ7SGrid::setCurrent(int c, int r) {
    // Moves the current cell without closing the editor or asking the owner; MoveTo is the way
    // that does both. Values out of range are clamped.
    col_ = std::clamp(c, FixedCols, colCount_ - 1);
    row_ = std::clamp(r, FixedRows, RowCount() - 1);
    if (row_ < topRow_) topRow_ = row_;
    const int visible = visibleRows();
    // Scrolls just far enough: with nine rows visible, going to row 12 puts row 4 at the top, so 4
    // to 12 are shown.
    if (row_ >= topRow_ + visible) topRow_ = row_ - visible + 1;
    // The current column comes into view.
    leftCol_ = std::max(leftCol_, FixedCols);
    if (col_ < leftCol_) leftCol_ = col_;
    // The right end of the current column, counted from the fixed columns and then from leftCol_.
    // The loop below scrolls until it fits or the current column is itself the first, which is
    // where a column wider than the grid stops.
    auto rightEdge = [&] {
        int x = 0;
        for (int c = 0; c < FixedCols; ++c) x += colWidth(c) + GridLineWidth;
        for (int c = leftCol_; c <= col_; ++c) x += colWidth(c) + GridLineWidth;
        return x;
    };
    while (leftCol_ < col_ && rightEdge() > dataWidth()) ++leftCol_;
    // Outside a range selection the selection is just the current row, and IsRowSelected relies on
    // that in grids without a selection column.
    if (!RangeSelect) selTop_ = selBottom_ = row_;
    updateScrollBar();
    placeEditor();
    Invalidate();
}

bool TZQ7SGrid::SelectCell(int ACol, int& ARow) {
    if (ZQ7SGridServices.FreeHelpHint) ZQ7SGridServices.FreeHelpHint();
    // ARow is passed by reference through the whole check: removing rows may lower it, and MoveTo
    // goes to the value it has at the end.
    if (OnEntraLinea) OnEntraLinea(this, ACol, ARow);
    // A click's row change runs the rules when the button is released.
    if (ARow != row_ && !inRowChange_ && !silentMouseChange_) {
        // Moves made by the rules or by the owner's handlers must not start the rules again. The
        // guard clears the flag on every way out, exceptions included.
        inRowChange_ = true;
        struct Guard {
            bool& f;
            ~Guard() { f = false; }
        } guard{inRowChange_};
        const int leaving = row_;
        // A blank row is dropped when it is left, unless blanks are allowed. Going from blank row
        // 3 to row 5 removes 3, so the target becomes 4. A last row with its editor open stays.
        if (!PermetEnBlanc && IsRowBlank(leaving)) {
            if (!(editorVisible_ && leaving == RowCount() - 1) && RowCount() > FixedRows + 1) {
                removeRow(leaving);
                if (ARow > leaving) --ARow;
            }
        } else {
            uint16_t column = static_cast<uint16_t>(col_);
            if (OnValidaLinea && !OnValidaLinea(this, column, false)) {
                // The owner may have changed column to point at the cell at fault; the grid goes
                // there and the move is refused.
                setCurrent(column, row_);
                return false;
            }
            // Blank rows at the end are trimmed as well, but not while a mouse press is being
            // handled and not beyond the target row.
            if (!PermetUltimaEnBlanc && !pressing_ && leaving == RowCount() - 1 && IsRowBlank(leaving))
                while (ARow < RowCount() - 1 && RowCount() > FixedRows + 1 && IsRowBlank(RowCount() - 1))
                    removeRow(RowCount() - 1);
        }
    }
    PostMessage(this, kRowChangedMessage, 1);
    return true;
}

bool TZQ7SGrid::MoveTo(int ACol, int ARow) {
    ACol = std::clamp(ACol, FixedCols, colCount_ - 1);
    ARow = std::clamp(ARow, FixedRows, RowCount() - 1);
    // Moving to the current cell succeeds at once, without checks or events.
    if (ACol == col_ && ARow == row_) return true;
    // The editor closes before the row rules run, so that they see the value just typed. An
    // invalid value refuses the whole move.
    if (editorVisible_ && !CloseEditor()) return false;
    if (!SelectCell(ACol, ARow)) return false;
    setCurrent(ACol, ARow);
    return true;
}

// The current column moves one step and back: the cell repaints and the
// cell-selection rules run for it again.
void TZQ7SGrid::refreshColumn() {
    const int c = col_, r = row_;
    // The step goes to the right, or to the left from the last column.
    const int other = c + 1 < colCount_ ? c + 1 : c - 1;
    // With a single enterable column there is nowhere to step to, so the grid is just repainted.
    if (other < FixedCols || other == c || r < FixedRows || r >= RowCount()) {
        Invalidate();
        return;
    }
    try {
        if (MoveTo(other, r)) MoveTo(c, r);
    } catch (...) {
        Invalidate();
    }
}

// ---- Marks and selections -------------------------------------------------

void TZQ7SGrid::SetRowMarked(int Row, bool Marked, bool Repaint) {
    if (MarkColumn < 0) return;
    SetCells(MarkColumn, Row, Marked ? "1" : "0");
    if (Repaint) Invalidate();
}

bool TZQ7SGrid::IsRowMarked(int Row) const { return MarkColumn >= 0 && Cells(MarkColumn, Row) == "1"; }

void TZQ7SGrid::SetRowSelected(int Row, bool Selected, bool Repaint) {
    if (SelectionColumn < 0) return;
    SetCells(SelectionColumn, Row, Selected ? "1" : "0");
    // While this is set, Shift does not start a range selection in KeyDown. ClearSelection resets
    // it.
    if (Selected) anySelected_ = true;
    if (Repaint) Invalidate();
}

bool TZQ7SGrid::IsRowSelected(int Row) const {
    if (SelectionColumn >= 0) return Cells(SelectionColumn, Row) == "1";
    // Without a selection column the selected rows are the range from selTop_ to selBottom_; with
    // one, each row carries its own "1" or "0".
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

int TZQ7SGrid::anchorRow() const {
    // The first selected row from the top is the fixed end when Shift extends a selection; with
    // nothing selected the current row serves.
    for (int r = FixedRows; r < RowCount(); ++r)
        if (IsRowSelected(r)) return r;
    return row_;
}

int TZQ7SGrid::nearestSelectedRow(int row) const {
    // Rows above are tried first, nearest one first, then those below. The result is -1 when
    // nothing is selected.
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

TZQ7SInplaceEdit::TZQ7SInplaceEdit(TZQ7SGrid* Grid) : TZQ7Edit(Grid), grid_(Grid) {
    DescribeClass<TZQ7SInplaceEdit>("TZQ7SInplaceEdit", ZQ7EditClassInfo());
    // Hidden before it gets its parent, so that it is not seen until openEditorWith has placed and
    // filled it.
    SetVisible(false);
    SetParent(Grid);
    SetTabOrder(0);
}

TZQ7SInplaceEdit* TZQ7SGrid::InplaceEditorFor(bool Numeric) {
    // Both are made together the first time a cell is opened.
    if (!textEditor_) {
        textEditor_ = new TZQ7SInplaceEdit(this);
        numEditor_ = new TZQ7SInplaceEdit(this);
        numEditor_->SetEditTipus(tNumeric);
    }
    return Numeric ? numEditor_ : textEditor_;
}

std::string TZQ7SGrid::EditorText() const { return editor_ ? editor_->Text() : std::string(); }

void TZQ7SGrid::SetEditorText(const std::string& Text) {
    if (!editor_) return;
    editor_->SetText(Text);
    editor_->SetSelStart(static_cast<int>(Text.size()));
    // Text put in from outside has not been checked, so the next attempt to leave the cell
    // validates it again.
    editor_->Validated = editor_->Valid = false;
}

int TZQ7SGrid::EditorCaret() const { return editor_ ? editor_->SelStart() : 0; }

TRect TZQ7SGrid::cellRect(int c, int r) const {
    const int lw = GridLineWidth, h = DefaultRowHeight;
    int x = 0;
    for (int col : shownColumns()) {
        if (col == c) break;
        x += colWidth(col) + lw;
    }
    // Rows below the fixed ones are placed relative to the top row: with one fixed row, top row 10
    // and a step of 20 pixels, row 12 lies at (1 + 12 - 10) * 20 = 60.
    const int y = r < FixedRows ? r * (h + lw) : (FixedRows + r - topRow_) * (h + lw);
    return TRect{x, y, x + colWidth(c), y + h};
}

void TZQ7SGrid::placeEditor() {
    if (!editor_ || !editorVisible_) return;
    const TRect cell = cellRect(editor_->EditCol, editor_->EditRow);
    // One pixel larger on every side, so that the editor covers the grid lines around its cell.
    editor_->SetBounds(cell.Left - 1, cell.Top - 1, cell.Right - cell.Left + 2, cell.Bottom - cell.Top + 2);
}

// A line feed stands for opening the cell with its own value, as against a typed character, which
// replaces it.
void TZQ7SGrid::OpenEditor() { openEditorWith('\n'); }

bool TZQ7SGrid::openEditorWith(char key) {
    // Returns false whenever the cell cannot be edited with this key, and then nothing has been
    // changed: the tests come before the editor is touched.
    if (!Escritura || disabledLook_) return false;
    TZQ7TipusEdit kind;
    uint16_t length, decimals;
    CellType(col_, row_, kind, length, decimals, false);
    // Without an owner to describe the cells, they are texts of ten characters.
    if (!OnGetEditType) length = 10;
    const int len = SGridBaseLength(length);
    const unsigned char k = static_cast<unsigned char>(key);
    if (IsNumericKind(kind)) {
        // A numeric cell without length or decimals is not editable; the key must fit a number.
        if (len == 0 && decimals == 0) return false;
        const bool fits = std::isdigit(k) || key == '-' || key == '.' || key == ',' || key == ' ' || key == '\b' ||
                          key == '\n' || key == '\r';
        if (!fits) return false;
        // A minus sign cannot open a cell whose kind takes no negative numbers.
        if (key == '-' && !IsSignedKind(kind)) return false;
    }
    TZQ7SInplaceEdit* ed = InplaceEditorFor(IsNumericKind(kind));
    // The text editor and the number editor take turns; the one used before must not stay visible
    // over its old cell.
    if (editor_ && editor_ != ed && editor_->Visible()) editor_->SetVisible(false);
    editor_ = ed;
    // KeyDown of the editor disables it when an arrow or page key leaves the cell, so it has to be
    // enabled again for each use.
    ed->SetEnabled(true);
    // The editor remembers its own cell, since the current cell can change while it is open, and
    // writeBack writes to the remembered one.
    ed->EditRow = static_cast<int16_t>(row_);
    ed->EditCol = static_cast<int16_t>(col_);
    ed->AutoSelect = !(ZQ7SGridServices.XPLookOption && ZQ7SGridServices.XPLookOption());
    rowSelectionOff();
    ed->SetText("");
    ed->SetEditTipus(kind);
    // Dates are shown "dd/mm/yy" (or "dd/mm"), times "hh:mm", whatever the cell's length.
    ed->SetMaxLength(kind == tData ? (len == 5 ? 5 : 8) : kind == tHora ? 5 : len);
    ed->Decimals = static_cast<uint8_t>(decimals);
    ed->SetAlignment(IsNumericKind(kind) ? taRightJustify : taLeftJustify);
    ed->Validated = ed->Valid = false;
    // -1 means no typing mode is waiting. A value of 0 or 1 is applied by FocusReceived once the
    // focus arrives.
    ed->pendingOverwrite_ = -1;
    edKind_ = kind;
    edLength_ = len;
    edDecimals_ = decimals;
    edCentury_.clear();
    edShown_.clear();
    editorVisible_ = true;
    placeEditor();
    ed->Handle()->raise();
    bool typed = false;
    // Control characters and the blank open the stored value; anything above replaces it with the
    // character typed.
    if (k <= 32) {
        std::string text = Cells(col_, row_);
        if (OnMostrarEditor) OnMostrarEditor(this, text);
        ed->DefaultDate = DefaultDate;
        if (kind == tData && Trim(text).size() == 10) {
            // The editor shows two year digits, so the century of "05/03/2024", the "20", is kept
            // aside. ValidateCell puts it back if the date is left as it was shown.
            edCentury_ = Trim(text).substr(6, 2);
            text = Trim(text);
        }
        ed->SetValue(text);
        std::string shown = ed->Text();
        if (kind == tData) edShown_ = shown;
        // The first "_" marks where typing goes: it is not part of the value.
        const size_t at = NoTreuElsGuions ? std::string::npos : shown.find('_');
        if (at != std::string::npos) {
            bool overwrite;
            // "12_" opens as "12" with the caret at the end in insert mode. "43_01" opens as "43
            // 01" with the caret on the blank in overwrite mode, so typing fills the gap without
            // pushing the rest.
            if (at + 1 == shown.size()) {
                shown.erase(at);
                overwrite = false;
            } else {
                shown = TrimRight(shown.substr(0, at) + " " + shown.substr(at + 1));
                overwrite = true;
            }
            OverwriteMode = overwrite;
            ed->pendingOverwrite_ = overwrite;
            ed->SetText(shown);
            ed->AutoSelect = false;
            ed->SetVisible(true);
            if (ed->CanFocus()) ed->SetFocus();
            // Set once more after the focus has moved, so that the mode holds whatever taking the
            // focus did to it.
            OverwriteMode = overwrite;
            ed->SetSelStart(static_cast<int>(std::min(at, shown.size())));
            updateInsButtons(key == ' ' || key == '\n');
            return true;
        }
        // Code 6 is Ctrl+F: the owner looks the text up and may replace it before it is shown.
        if (key == 6 && OnBusca) {
            OnBusca(this, shown);
            ed->SetText(shown);
        }
    } else {
        std::string text(1, key);
        if (IsNumericKind(kind) || kind == tSubcompte)
            if (!(std::isdigit(k) || key == '-' || key == '.' || key == ',' || key == '\b')) text.clear();
        // A date can only start with a digit, so another key opens it with a blank in place of the
        // old value.
        if (kind == tData && !std::isdigit(k)) text = " ";
        if (ed->UpperCaseInput) text = FoldAccentsUpper(text);
        if (OnMostrarEditor) OnMostrarEditor(this, text);
        ed->DefaultDate = DefaultDate;
        ed->SetText(text);
        typed = true;
    }
    ed->SetVisible(true);
    std::string shown = ed->Text();
    // A cell with several lines is edited by its first line only.
    if (shown.find('\r') != std::string::npos) ed->SetText(shown.substr(0, shown.find('\r')));
    if (ed->CanFocus()) ed->SetFocus();
    updateInsButtons(!typed && (key == ' ' || key == '\n'));
    // A typed character must not be selected, or the next key would replace it. A value opened for
    // editing is selected whole, so that typing does replace it.
    if (typed) {
        ed->SetSelStart(static_cast<int>(ed->Text().size()));
    } else {
        ed->SetSelStart(0);
        ed->SelectAll();
    }
    return true;
}

bool TZQ7SGrid::ValidateCell(bool ForEnter) {
    return editor_ && editorVisible_ ? editor_->ValidateCell(ForEnter) : true;
}

bool TZQ7SInplaceEdit::ValidateCell(bool ForEnter) {
    TZQ7SGrid& g = *grid_;
    Valid = true;
    // The text is kept as typed, before completion and conversion change it.
    g.lastEdited_ = Text();
    std::string text = Text();
    stored_ = text;
    // Leaving a blank row with nothing typed needs no check. With Enter the check goes on, because
    // Enter on an empty date fills in the default one.
    if (g.IsRowBlank(g.row_) && !ForEnter && Trim(text).empty()) return true;
    if (EditTipus() == tData && (!Trim(text).empty() || ForEnter)) {
        // The missing parts of a partly typed date are taken from DefaultDate.
        text = TZQ7Edit::CompleteShortDate(text, FormatDateTime("dd/mm/yy", DefaultDate));
        if (MaxLength() == 5) text = text.substr(0, 5);
        std::string full = text;
        if (text.size() == 8) {
            const int yy = ValInt(text.substr(6, 2));
            // A date shown with a two-digit year keeps its own century when read back.
            const bool asOpened = !g.edCentury_.empty() && text == g.edShown_;
            // A stored 12/05/1930 is shown as "12/05/30". With a pivot of 50 it would be read back
            // as 2030; the remembered century keeps it in 1930 while the text is unchanged.
            const std::string century = asOpened ? g.edCentury_ : (yy <= TwoDigitYearPivot() ? "20" : "19");
            full = text.substr(0, 6) + century + text.substr(6, 2);
        } else if (text.size() == 5) {
            // A day and month alone are checked within the year of DefaultDate, which matters for
            // 29 February.
            full = text + "/" + FormatDateTime("yyyy", DefaultDate);
        }
        // The owner's own date check takes the place of the calendar test.
        if (g.OnValidaEspecialData) {
            Valid = g.OnValidaEspecialData(&g, g.col_, g.row_, full);
        } else {
            int d = 0, m = 0, y = 0;
            TDateTime dt;
            Valid = std::sscanf(full.c_str(), "%d/%d/%d", &d, &m, &y) == 3 && TryEncodeDate(y, m, d, dt);
        }
        text = MaxLength() == 5 ? full.substr(0, 5) : full;
    }
    // Remembers whether the date passed. The beep at the end is for a wrong date; a refusal by the
    // owner's OnValida gives none here.
    const bool before = Valid;
    if (Valid) {
        // The value in stored form.
        if (EditTipus() == tSubcompte && !Trim(text).empty())
            text = text.find('*') != std::string::npos ? ReplaceAll(text, ".", "") : ExpandSubaccountCode(Trim(text));
        else if (EditTipus() == tHora)
            text = NormaliseTimeText(Trim(text), g.DefaultDate);
        // The owner's check replaces the built-in number test and works on the value already in
        // stored form. Without it, a numeric text that cannot be read makes the cell invalid.
        if (g.OnValida) {
            Valid = g.OnValida(&g, text);
        } else if (((EditTipus() >= tNumeric && EditTipus() <= tNumericFormatatPositiu_o_Null) ||
                    EditTipus() == tSubcompte) &&
                   !Trim(text).empty()) {
            long double v = 0;
            if (numericValue(text, v)) text = FloatToStr(static_cast<double>(v));
            else Valid = false;
        }
        // writeBack takes stored_, not the text on show, since SetValue may show the value in
        // another form.
        stored_ = text;
        SetValue(text);
        if (EditTipus() == tData && text.size() == 10 && MaxLength() != 5) {
            // What is shown now is this date: reading it back keeps its century.
            g.edCentury_ = text.substr(6, 2);
            g.edShown_ = Text();
        }
        // The editor stays open after a refusal, with the caret at the end for correcting the
        // value.
        if (!Valid) SetSelStart(static_cast<int>(Text().size()));
        Validated = true;
    }
    if (!before) MessageBeep(48);
    return Valid;
}

void TZQ7SInplaceEdit::HideEditor() {
    if (!Visible()) return;
    // The grid takes the focus before the editor goes, so that the focus
    // does not wander to another control of the window meanwhile.
    const bool had = Focused() || FocusedControl() == this;
    if (had && grid_->CanFocus()) grid_->SetFocus();
    SetVisible(false);
    grid_->Invalidate();
}

void TZQ7SInplaceEdit::FocusReceived() {
    TZQ7Edit::FocusReceived();
    // Applied after the base method, so that the mode chosen by openEditorWith wins over whatever
    // the base sets.
    if (pendingOverwrite_ >= 0) OverwriteMode = pendingOverwrite_ != 0;
    pendingOverwrite_ = -1;
}

bool TZQ7SInplaceEdit::WantsKey(uint16_t Key, TShiftState) const { return Key != VK_TAB; }

bool TZQ7SInplaceEdit::CommandKey(uint16_t& Key, TShiftState Shift) {
    if (Key == VK_TAB) return true;
    // Esc goes on to the editor's own keys, never to the window (the grid owns the editor).
    if (Key == VK_ESCAPE) return false;
    return TZQ7Edit::CommandKey(Key, Shift);
}

void TZQ7SInplaceEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
    TZQ7SGrid& g = *grid_;
    const bool ctrl = Shift & ssCtrl, alt = Shift & ssAlt;
    TWinControl::KeyDown(Key, Shift);
    if (Key == 0) return;
    // An exception ends the key's handling; the editor stays as it is.
    try {
        // Ctrl+Del deletes the row: the typed text is dropped without a check, the editor closes
        // without writing, and the grid gets the key to do the deletion.
        if (Key == VK_DELETE && ctrl && g.Escritura) {
            Key = 0;
            SetText("");
            g.closeSession(false);
            uint16_t k = VK_DELETE;
            g.KeyDown(k, Shift);
            return;
        }
        if (Key == VK_INSERT && ctrl && g.Escritura && g.PermetInserir) {
            Key = 0;
            // A new row needs a valid cell, and a blank row that is not allowed to stay cannot
            // have another put before it.
            if ((g.PermetEnBlanc || !g.IsRowBlank(g.row_)) && ValidateCell(false)) {
                g.closeSession(true);
                g.insertKey();
            }
            return;
        }
        if (Key == VK_BACK) {
            const int len = static_cast<int>(Text().size());
            // Backspace leaves for the previous cell when there is nothing to the left of the
            // caret: no selection, or the whole text selected as it is on opening.
            if (SelStart() == 0 && (SelLength() == 0 || SelLength() == len)) {
                Key = 0;
                if (!ValidateCell(false)) return;
                g.closeSession(true);
                if (g.AutoPos != apNo) {
                    char bs = '\b';
                    // The grid ignores characters while a cell is open, so the session has to be
                    // closed before this call.
                    g.KeyPress(bs);
                    // Moving back does not open the cell it reaches, so a grid that keeps editing
                    // opens it here.
                    if (g.Focused() && g.KeepEditing && !g.editorVisible_) g.OpenEditor();
                }
            }
            return;   // otherwise ordinary editing
        }
        if (Key == VK_RETURN) {
            Key = 0;
            g.commitEditor();
            return;
        }
        const bool leaving = Key == VK_ESCAPE || Key == VK_PRIOR || Key == VK_NEXT ||
                             ((Key == VK_UP || Key == VK_DOWN) && !alt);
        if (leaving) {
            // The key goes on through a copy: the editor's own Key is already cleared, so the key
            // is not handled a second time after the grid has moved.
            uint16_t k = Key;
            Key = 0;
            if (!ValidateCell(false)) return;
            g.closeSession(true);
            // Disabled, it cannot take the focus back while the grid moves. openEditorWith enables
            // it again.
            SetEnabled(false);
            g.KeyDown(k, Shift);
            return;
        }
    } catch (const std::exception&) {
        // The key is dropped, so that a failed validation does not end in a half-done move.
        Key = 0;
        return;
    }
    TZQ7Edit::KeyDown(Key, Shift);
}

void TZQ7SInplaceEdit::KeyPress(char& Key) {
    if (Key == '\r') {
        Key = 0;
        return;
    }
    if (Key == '\b' && SelStart() == 0) {
        Key = 0;
        return;
    }
    // Whatever is typed makes the earlier check worthless; leaving the cell will validate it
    // again.
    Validated = Valid = false;
    if (Key == 6) {
        // Ctrl+F: the grid's owner looks the text up.
        Key = 0;
        if (grid_->OnBusca) {
            std::string t = Text();
            grid_->OnBusca(grid_, t);
            SetText(t);
            SetSelStart(static_cast<int>(t.size()));
        }
        return;
    }
    if (static_cast<unsigned char>(Key) >= 32) grid_->updateInsButtons(false);
    TZQ7Edit::KeyPress(Key);
}

void TZQ7SInplaceEdit::DoExit() {
    TZQ7Edit::DoExit();
    TZQ7SGrid& g = *grid_;
    // closeSession lowers editorVisible_ before it hides the editor, so a leave caused by that
    // hiding stops here and the cell is not written twice.
    if (!ControlAlive(this) || g.editor_ != this || !g.editorVisible_) return;
    if (!CanFocus()) {
        g.editorVisible_ = false;
        SetVisible(false);
        g.refreshColumn();
    }
    // A value already found valid is written without asking the owner again.
    bool ok = Valid;
    if (!ok) {
        try {
            ok = ValidateCell(false);
        } catch (...) {
            // As in CloseEditor, a check that raises does not hold the user in the cell.
            ok = true;
        }
    }
    if (ok) {
        g.writeBack();
        g.editorVisible_ = false;
        SetVisible(false);
        g.refreshColumn();
        return;
    }
    // An invalid value keeps the editor open and focused.
    if (CanFocus()) SetFocus();
    else {
        g.editorVisible_ = false;
        SetVisible(false);
    }
}

void TZQ7SGrid::writeBack() {
    if (!editor_) return;
    std::string value = editor_->stored_;
    // A date edited as day and month gets its year back before it is stored: "05/03" becomes
    // "05/03/24" when DefaultDate lies in 2024. An empty date stays empty.
    if (edKind_ == tData && editor_->MaxLength() == 5 && !Trim(value).empty())
        value = value.substr(0, 5) + "/" + FormatDateTime("yy", editor_->DefaultDate);
    const int c = editor_->EditCol, r = editor_->EditRow;
    // The cell recorded by the editor may be gone when rows were removed meanwhile; then the value
    // goes to the current cell.
    if (r >= 0 && r < RowCount() && c >= 0 && c < width()) SetCells(c, r, value);
    else SetCells(col_, row_, value);
    Invalidate();
}

void TZQ7SGrid::closeSession(bool Write) {
    if (!editor_) return;
    // With Write false the typed value is lost, which is what deleting a row wants. Callers that
    // write have validated first, because writeBack uses what the check stored.
    const bool written = Write && editorVisible_;
    if (written) writeBack();
    const bool hadFocus = editor_->Focused() || FocusedControl() == editor_;
    // Lowered before hiding, since hiding moves the focus and would otherwise make DoExit write
    // the cell again.
    editorVisible_ = false;
    editor_->HideEditor();
    // The editor's leaving writes the cell and refreshes its column.
    if (written && hadFocus) refreshColumn();
}

bool TZQ7SGrid::CloseEditor() {
    // Nothing open counts as closed, so callers can go on without testing first.
    if (!editorVisible_ || !editor_) return true;
    bool ok = true;
    try {
        ok = editor_->ValidateCell(false);
    } catch (...) {
        ok = true;   // a validation that raises lets the editor close
    }
    if (!ok) return false;
    closeSession(true);
    return true;
}

void TZQ7SGrid::commitEditor() {
    // Has to be read before ValidateCell, which fills an empty date with the default one.
    // IsRowBlank uses it to go on treating such a row as blank.
    if (edKind_ == tData) blankDateEnter_ = Trim(EditorText()).empty();
    if (!firstColumnIsDate()) blankDateEnter_ = false;
    if (!editor_->ValidateCell(true)) return;
    // Enter on the last enterable cell of a full grid that may not grow leaves the grid.
    if (!PermetCreixer && row_ == RowCount() - 1) {
        bool later = false;
        // Looks for a later column that can be entered. OnPreValida gets only the grid, so col_ is
        // changed for the length of the call and then put back.
        for (int c = col_ + 1; c < colCount_ && !later; ++c) {
            if (!OnPreValida) {
                later = true;
                break;
            }
            const int keep = col_;
            col_ = c;
            later = OnPreValida(this);
            col_ = keep;
        }
        if (!later) {
            TWinControl* next = FindNextTabControl(Parent(), this, true);
            if (auto* g = dynamic_cast<TZQ7SGrid*>(next)) {
                // If the next control is also a grid, it starts at its first data cell, or at the
                // next cell it lets the user enter.
                g->setCurrent(g->firstDataCol(), g->FixedRows);
                if (g->OnPreValida && !g->OnPreValida(g)) g->AdvanceAfterEdit();
            }
            // Leaving the editor writes the cell back.
            if (next) next->SetFocus();
            // Covers the case in which the focus did not leave the editor or there is no next
            // control: the value is still written and the editor closed.
            if (editorVisible_) {
                writeBack();
                editorVisible_ = false;
                if (editor_->Visible()) editor_->SetVisible(false);
            }
            return;
        }
    }
    closeSession(true);
    if (AutoPos == apNo) return;
    if (OnPreValida) {
        char enter = '\r';
        // Enter is handed to KeyPress, whose loop walks to the next cell that OnPreValida accepts.
        // This works only with the editor closed, as closeSession has just done.
        KeyPress(enter);
    }
    if (!editorVisible_ && Escritura && (KeepEditing || row_ == RowCount() - 1) && HoldsFocus()) OpenEditor();
}

bool TZQ7SGrid::preValida() { return !OnPreValida || OnPreValida(this); }

void TZQ7SGrid::updateInsButtons(bool enable) {
    // The button is enabled only for a grid that can be written and whose current cell may be
    // entered.
    EnableFollowingInsButton(Owner(), enable && Escritura && preValida());
}

void TZQ7SGrid::WndProc(TMessage& Message) {
    if (Message.Msg == kRowChangedMessage) {
        // By the time the message arrives an editor may have opened or the focus may have left, so
        // both are tested again.
        if (HoldsFocus() && !editorVisible_) updateInsButtons(true);
        return;
    }
    TCustomControl::WndProc(Message);
}

// ---- Movement after a cell -------------------------------------------------

bool TZQ7SGrid::validateLine(bool guided) {
    if (!OnValidaLinea) return true;
    uint16_t column = static_cast<uint16_t>(col_);
    if (OnValidaLinea(this, column, guided)) return true;
    // The handler can change the column, and the grid goes to it so that the user lands on the
    // cell to be corrected.
    setCurrent(column, row_);
    return false;
}

void TZQ7SGrid::appendRowAndEdit() {
    rows_.emplace_back();
    blankRow(RowCount() - 1);
    FitLastColumn();
    Invalidate();
    inRowChange_ = true;   // the row was just made: no row-change rules for it
    setCurrent(col_, RowCount() - 1);
    inRowChange_ = false;
    // The owner is told while the new row is current, so it can fill in first values before the
    // editor opens and reads the cell.
    if (OnInserta) OnInserta(this);
    setCurrent(firstDataCol(), row_);
    OpenEditor();
}

void TZQ7SGrid::AdvanceAfterEdit() {
    // The owner may do the whole move itself; returning true ends it here.
    if (OnAutoIncrementa && OnAutoIncrementa(this)) return;
    const int last = colCount_ - 1;
    switch (AutoPos) {
    case apNo: return;
    case apEsParaAlFinal:
        if (col_ < last) MoveTo(col_ + 1, row_);
        return;
    case apContinuaAlFinal:
        // Goes to the right within the row. From the last column it goes on to the next row, or
        // makes a new one after the last where growing is allowed. A blank row stops the walk
        // unless blanks are permitted.
        if (col_ < last) {
            MoveTo(col_ + 1, row_);
            return;
        }
        if (row_ < RowCount() - 1) {
            if (!(PermetEnBlanc || !IsRowBlank(row_))) return;
            // The first column becomes current before the row is checked, so that column is the
            // one offered to the owner's handler, which may change it.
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

void TZQ7SGrid::guidedWalk() {
    const std::string& program = ZQ7GLOB->ProgramName;
    for (int r = row_; r < RowCount(); ++r) {
        for (int c = firstDataCol(); c < colCount_; ++c) {
            // The walk begins after the current cell; the rows below are searched from their first
            // data column.
            if (r == row_ && c <= col_) continue;
            const bool blank34 = trim(Cells(3, r)).empty() && trim(Cells(4, r)).empty();
            if (program == "BRISEL" && (c == 3 || c == 4) && blank34) SetCells(c, r, "_");
            if (program == "LUMERA" && c == 1 && trim(Cells(1, r)).empty()) SetCells(1, r, "_");
            // A "_" in a cell means that it waits for a value. With "10", "_", "5", "_" and the
            // caret on the first "_", the walk stops at the second.
            if (Cells(c, r).find('_') == std::string::npos) continue;
            inRowChange_ = true;
            setCurrent(c, r);
            inRowChange_ = false;
            // A waiting cell that the owner does not let the user enter is passed over, and the
            // search goes on.
            if (preValida()) return;
        }
        uint16_t column = static_cast<uint16_t>(col_);
        // Each row without further waiting cells is checked before the next one is searched; a
        // refusal ends the walk there.
        if (OnValidaLinea && !OnValidaLinea(this, column, true)) return;
    }
    // No cell waits for its value any more: the row is done.
    if ((!OnFesCalcul || OnFesCalcul(this)) && Escritura) {
        // From here on the grid moves as an ordinary one: the positioning mode changes for good
        // and an empty row is added for what comes next.
        AutoPos = apContinuaAlFinal;
        rows_.emplace_back();
        blankRow(RowCount() - 1);
        inRowChange_ = true;
        setCurrent(firstDataCol(), RowCount() - 1);
        inRowChange_ = false;
    }
}

void TZQ7SGrid::RetreatAfterBackspace() {
    // As when moving forward, the owner can take over the step by returning true.
    if (OnAutoDecrementa && OnAutoDecrementa(this)) return;
    switch (AutoRetro) {
    case apEsParaAlFinal:
        if (col_ > firstDataCol()) MoveTo(col_ - 1, row_);
        return;
    case apContinuaAlFinal:
        // From the first data column the step goes to the last column of the row above. In the
        // first data row there is none, and the owner is told instead.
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

bool TZQ7SGrid::CommandKey(uint16_t& Key, TShiftState Shift) {
    if (Key == VK_ESCAPE) {
        if (editorVisible_) {
            // The editor's Esc: the value is checked and kept, the window stays.
            CloseEditor();
            Key = 0;
            return true;
        }
        // Without an open cell, Esc closes the window that owns the grid. It does not while the
        // on-screen keyboard mode is on and the grid sits inside something other than the window
        // itself.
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
    // Insert is kept from the buttons because KeyDown gives it its own meaning in the grid. A
    // button that takes another key clears it.
    if (Key != VK_INSERT) {
        DispatchButtonKey(this, Key, Shift);
        if (Key == 0) return true;
    }
    return TCustomControl::CommandKey(Key, Shift);
}

bool TZQ7SGrid::deleteKey(TShiftState shift) {
    if (!(PermetCreixer || PermetInserir)) return false;
    if ((shift & ssCtrl) && !RowSelect && editorVisible_ && editor_) editor_->SetText("");
    // The open cell belongs to a row that is about to go, so its text is dropped and not written.
    if (editorVisible_) closeSession(false);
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
        // The owner is asked about every selected row before any is deleted, so one refusal leaves
        // all of them in place.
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
        auto saved = OnEsborra;
        // Taken away for the loop, since DeleteRows would ask the owner a second time for each
        // row.
        OnEsborra = nullptr;
        for (auto it = selected.rbegin(); it != selected.rend(); ++it) DeleteRows(*it, *it);
        OnEsborra = saved;
    } else {
        deleted = DeleteRows(row_, RowSelect ? selBottom_ : row_);
    }
    if (!deleted) return false;
    // A grid that lets rows be inserted but may not grow gets a blank row at the end for what was
    // deleted.
    if (PermetInserir && !PermetCreixer) {
        rows_.emplace_back();
        blankRow(RowCount() - 1);
    }
    rowSelectionOff();
    setCurrent(firstDataCol(), row_);
    if (OnDEspresEsborra) OnDEspresEsborra(this);
    refreshColumn();
    return true;
}

void TZQ7SGrid::insertKey() {
    if (!Escritura || !PermetInserir) return;
    if (!PermetEnBlanc && IsRowBlank(row_)) return;
    if (!validateLine(false)) return;
    if (editorVisible_ && !CloseEditor()) return;
    InsertRowAt(row_);
    // Where the grid may not grow, the last row falls off to make room, together with what it
    // holds.
    if (!PermetCreixer) rows_.pop_back();
    setCurrent(firstDataCol(), row_);
    OpenEditor();
}

void TZQ7SGrid::baseMove(uint16_t key, TShiftState shift) {
    const int visible = visibleRows();
    int c = col_, r = row_;
    switch (key) {
    case VK_UP: --r; break;
    case VK_DOWN: ++r; break;
    case VK_LEFT: --c; break;
    case VK_RIGHT: ++c; break;
    case VK_PRIOR: r -= visible; break;
    case VK_NEXT: r += visible; break;
    // With Ctrl, Home and End go to the first and last row; without it, to the first and last
    // column. MoveTo clamps whatever runs past the edges.
    case VK_HOME: (shift & ssCtrl) ? r = FixedRows : c = firstDataCol(); break;
    case VK_END: (shift & ssCtrl) ? r = RowCount() - 1 : c = colCount_ - 1; break;
    default: return;
    }
    const int before = row_;
    // Shift stretches the range to the new row. From row 4 alone, Down gives 4 to 5 and Up gives 3
    // to 4.
    if (MoveTo(c, r) && RangeSelect && (shift & ssShift)) {
        selTop_ = std::min(selTop_ == before ? before : selTop_, row_);
        selBottom_ = std::max(selBottom_, row_);
        if (row_ < before) selTop_ = row_;
    }
}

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
    // In a grid that can be written, any key without Ctrl drops the selected rows first.
    if (selCol && Escritura && Key != VK_CONTROL && !ctrl) ClearSelection();
    // Ctrl with an arrow moves as the plain arrow would and keeps the selection. The ctrl flag
    // read above keeps its value, while code that looks at Shift from here on no longer sees it.
    if (selCol && Escritura && ctrl && (Key == VK_UP || Key == VK_DOWN)) Shift = 0;

    if (Key == VK_DELETE && Escritura) {
        if (RowSelect || ctrl) {
            deleteKey(Shift);
            Key = 0;
            return;
        }
        // Del alone empties the cell by opening it with no text, so the change still passes
        // through validation when the cell is left.
        if (!editorVisible_ && preValida() && openEditorWith('\n')) editor_->SetText("");
        Key = 0;
        return;
    }
    // A read-only list with a selection column uses just Space and the navigation keys; anything
    // else ends here. After a move, KeyUp selects the row reached.
    if (selCol && !Escritura) {
        const bool nav = Key == VK_HOME || Key == VK_PRIOR || Key == VK_UP || Key == VK_DOWN || Key == VK_NEXT ||
                         Key == VK_END;
        if (Key == VK_SPACE) {
            if (!ctrl) {
                ClearSelection();
                SetRowSelected(row_, true, true);
            } else if (IsRowSelected(row_)) {
                // Ctrl+Space on a selected row releases it and goes to the nearest row still
                // selected. If it was the only one it is selected again, so the list is not left
                // without a selection.
                SetRowSelected(row_, false, true);
                int other = nearestSelectedRow(row_);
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
        // A capital letter typed into a blank row is typing, not leaving the row.
        const bool typing = Escritura && isTypingKey(Key);
        // Shift with another key is taken as leaving the row, and a blank row is not left behind.
        if (!typing && !PermetEnBlanc && IsRowBlank(row_) && !editorVisible_ && RowCount() > FixedRows + 1)
            removeRow(row_);
    } else if (Key != VK_SHIFT && Key != VK_CONTROL && Key != VK_MENU) {
        if (ctrl && Key == VK_SPACE && selCol && Escritura) {
            SetRowSelected(row_, !IsRowSelected(row_), true);
            Key = 0;
            return;
        }
        rowSelectionOff();
        // Shift here is what is left after Ctrl+Up and Ctrl+Down of a selection grid dropped it.
        if (MarkColumn >= 0 || (Shift & (ssCtrl | ssAlt)) || (Key == VK_UP && row_ == FixedRows)) refreshColumn();
    }
    if (Key == VK_INSERT && ctrl) {
        insertKey();
        Key = 0;
        return;
    }
    if (Key == VK_INSERT && !ctrl && !shift) {
        if (Escritura && preValida()) {
            // The caret at the start, nothing selected.
            if (openEditorWith('\n')) editor_->SetSelStart(0);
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
        // Removing the blank row brings the next one up into its place, so the current row already
        // is the one Down was meant to reach.
        if (row_ < RowCount() - 1 && blank && !PermetEnBlanc) {
            removeRow(row_);
            Key = 0;
            return;
        }
        // Down on the last row makes a new one, provided the row is filled or blanks are allowed,
        // the grid may grow and the owner accepts the row.
        if (row_ == RowCount() - 1) {
            if ((!blank || PermetEnBlanc) && !RowSelect && Escritura && PermetCreixer && validateLine(false))
                appendRowAndEdit();
            Key = 0;
            return;
        }
    }
    baseMove(Key, Shift);
}

void TZQ7SGrid::KeyUp(uint16_t& Key, TShiftState Shift) {
    TCustomControl::KeyUp(Key, Shift);
    const bool nav = Key == VK_HOME || Key == VK_PRIOR || Key == VK_UP || Key == VK_DOWN || Key == VK_NEXT ||
                     Key == VK_END;
    if (SelectionColumn < 0 || Escritura || !nav) return;
    Key = 0;
    if (Shift & ssShift) {
        // With row 3 selected first and the current row at 6, rows 3 to 6 end up selected and all
        // others released.
        const int a = anchorRow();
        const int lo = std::min(a, row_), hi = std::max(a, row_);
        for (int r = FixedRows; r < RowCount(); ++r) SetRowSelected(r, r >= lo && r <= hi, false);
        Invalidate();
    } else if (!(Shift & ssCtrl)) {
        // KeyDown cleared the selection before moving; the row reached is selected when the key
        // comes up, so holding an arrow does not select the rows passed.
        SetRowSelected(row_, true, true);
    }
}

void TZQ7SGrid::KeyPress(char& Key) {
    if (disabledLook_) {
        Key = 0;
        return;
    }
    if (editorVisible_) {
        // Keys of an open cell belong to its editor.
        Key = 0;
        return;
    }
    if (Key == '\t' || Key == 27) {
        Key = 0;
        return;
    }
    if (!Escritura) return;
    const char key = Key;
    Key = 0;
    if (OnPreValida) {
        // Enter and Backspace move from any cell. Another key moves only from a cell that may not
        // be entered, to carry the character to the next one that may.
        if (!preValida() || key == '\b' || key == '\r') {
            if (AutoPos != apNo) {
                // Walks until a cell accepts entry or a step no longer moves. The limit ends the
                // loop if the owner's handlers keep sending the grid round in circles.
                for (int guard = 0; guard < 10000; ++guard) {
                    const int c = col_, r = row_;
                    if (key == '\b') RetreatAfterBackspace();
                    else {
                        AdvanceAfterEdit();
                        if (!FixarRowSelect) RowSelect = false;
                    }
                    if ((c == col_ && r == row_) || preValida()) break;
                }
                // Enter and Backspace have done their work by moving; commitEditor or the editor's
                // own KeyDown decides whether the cell opens.
                if (key == '\b' || key == '\r') return;
            } else {
                refreshColumn();
            }
        }
    }
    // The walk can end on a cell that still refuses entry, so it is asked once more before the
    // editor opens.
    if (!preValida()) return;
    openEditorWith(key == '\r' ? '\n' : key);
}

void TZQ7SGrid::WheelStep(bool Up, TShiftState Shift) {
    if ((Shift & ssAlt) || editorVisible_ || disabledLook_) return;
    // A step past the first or last row acts as the arrow key (which may append a row).
    uint16_t key = Up ? VK_UP : VK_DOWN;
    // The wheel moves the current row, not just the view, and so follows the same rules as the
    // arrow keys.
    KeyDown(key, 0);
}

bool TZQ7SGrid::HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) {
    if (event->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(event);
        if (w->angleDelta().y() != 0) WheelStep(w->angleDelta().y() > 0, ShiftOf(w->modifiers()));
        // Taken even when nothing moves, so the wheel does not scroll whatever surrounds the grid.
        return true;
    }
    return TCustomControl::HostEvent(event, base);
}

// ---- Sorting ---------------------------------------------------------------

void TZQ7SGrid::SortByColumn(int ACol, bool Descending) {
    // Without the owner's description of the cells, numbers, dates and texts cannot be told apart,
    // so nothing is sorted.
    if (!OnGetEditType) return;
    if (OnOrdenaGrid) {
        sortByOwnerLines(ACol, Descending);
        return;
    }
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
            // Filled up to the same length, codes compare as numbers: with length 5, "   99" comes
            // before "  430", while unpadded "430" would come first.
            l.key = FoldAccentsUpper(cell);
            // Sub-account codes are numbers: right-aligned; texts left-aligned.
            if (static_cast<int>(l.key.size()) < length)
                l.key.insert(tipus == tSubcompte ? 0 : l.key.size(), length - l.key.size(), ' ');
        }
        // The whole row in capitals decides between equal keys, so the order of such rows follows
        // their contents.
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
    // Turning the finished order round puts empty cells last in a descending sort.
    if (Descending) std::reverse(lines.begin(), lines.end());
    drawingEnabled_ = false;
    // Rows are written back over places still to be read, so the old order is read from a copy.
    std::vector<std::vector<std::string>> old = rows_;
    int newRow = row_;
    const int oldRow = row_;
    for (size_t i = 0; i < lines.size(); ++i) {
        const int target = FixedRows + static_cast<int>(i);
        rows_[target] = old[lines[i].row];
        if (lines[i].row == oldRow) newRow = target;
    }
    const int delta = newRow - oldRow;
    row_ = newRow;
    const int visible = std::max(1, Height() / 20 - FixedRows);
    // The view moves by as much as the current row did, so the row keeps its height on the screen:
    // from row 5 to 12, a top row of 2 becomes 9, within the limits.
    topRow_ = std::clamp(topRow_ + delta, FixedRows, std::max(FixedRows, RowCount() - visible));
    if (row_ < topRow_) topRow_ = row_;
    drawingEnabled_ = true;
    updateScrollBar();
    Invalidate();
}

void TZQ7SGrid::sortByOwnerLines(int ACol, bool Descending) {
    // The owner builds one line per row: a key, then every cell, split by #2.
    TStringList list;
    TStringList* lines = &list;
    std::string keep;
    // The owner fills the list and gives back in keep the line of the current row, which is how
    // that row is found again after sorting.
    OnOrdenaGrid(this, ACol, row_, keep, lines);
    // The handler can set the pointer to null to leave the grid as it is.
    if (!lines) return;
    std::vector<std::string> sorted;
    for (int i = 0; i < lines->Count(); ++i) sorted.push_back(lines->Get(i));
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const std::string& a, const std::string& b) { return AnsiUpperCase(a) < AnsiUpperCase(b); });
    if (Descending) std::reverse(sorted.begin(), sorted.end());
    drawingEnabled_ = false;
    const int oldRow = row_;
    int newRow = row_;
    // Lines beyond the last row are ignored, and rows beyond the last line keep what they had.
    for (size_t i = 0; i < sorted.size() && FixedRows + static_cast<int>(i) < RowCount(); ++i) {
        const int target = FixedRows + static_cast<int>(i);
        const std::string& line = sorted[i];
        if (newRow == oldRow && !keep.empty() && line == keep) newRow = target;
        std::vector<std::string> cells;
        // What stands before the first separator is the sort key and is not stored: "K#2A#2B"
        // gives the cells A and B.
        size_t p = line.find('\x02');
        while (p != std::string::npos) {
            const size_t q = line.find('\x02', p + 1);
            cells.push_back(line.substr(p + 1, q == std::string::npos ? std::string::npos : q - p - 1));
            p = q;
        }
        // A separator at the end of a line yields one empty cell too many, which would make the
        // row wider than the grid.
        if (!cells.empty() && cells.back().empty() && static_cast<int>(cells.size()) > width()) cells.pop_back();
        rows_[target] = cells;
    }
    row_ = newRow;
    const int visible = std::max(1, Height() / 20 - FixedRows);
    topRow_ = std::clamp(topRow_ + (newRow - oldRow), FixedRows, std::max(FixedRows, RowCount() - visible));
    if (row_ < topRow_) topRow_ = row_;
    drawingEnabled_ = true;
    updateScrollBar();
    Invalidate();
}

// ---- Enabled look and focus ------------------------------------------------

void TZQ7SGrid::SetEnabled(bool Value) {
    // The window stays enabled so that the scroll bars keep working.
    if (disabledLook_ == !Value) return;
    disabledLook_ = !Value;
    // Neither a click nor its scroll bar takes the focus from where it is.
    Handle()->setFocusPolicy(disabledLook_ ? Qt::NoFocus : Qt::StrongFocus);
    Invalidate();
}

bool TZQ7SGrid::CanFocus() const { return !disabledLook_ && TCustomControl::CanFocus(); }

void TZQ7SGrid::DoEnter() {
    TCustomControl::DoEnter();
    if (disabledLook_) return;
    // Lets MouseDown tell the click that brought the focus from a later one, so that the first
    // click on the current cell does not open it.
    focusJustArrived_ = true;
    if (AnarAlFinal) {
        if (Escritura) rows_.emplace_back();
        inRowChange_ = true;
        setCurrent(firstDataCol(), RowCount() - 1);
        inRowChange_ = false;
        blankRow(row_);
        if (OnInserta) OnInserta(this);
        OpenEditor();
        // The request to start at the end serves for one entry only.
        AnarAlFinal = false;
    } else if (RowCount() == FixedRows + 1 && IsRowBlank(FixedRows) && !FixarRowSelect) {
        // A grid with nothing but its one blank row opens for typing at once.
        setCurrent(firstDataCol(), FixedRows);
        OpenEditor();
    }
    updateInsButtons(true);
}

void TZQ7SGrid::DoExit() {
    // A blank last-visited row is not left in the data. With an editor open the row may be about
    // to be filled, so it stays.
    if (!editorVisible_ && !PermetEnBlanc && IsRowBlank(row_) && RowCount() > FixedRows + 1) removeRow(row_);
    updateInsButtons(false);
    TCustomControl::DoExit();
}

void TZQ7SGrid::GoToFirstCell() {
    FitLastColumn();
    setCurrent(firstDataCol(), FixedRows);
    // In the guided mode the first cell may not be waiting for a value, so the walk looks for one
    // that is.
    if (AutoPos == apSgGuio && !IsRowBlank(row_)) AdvanceAfterEdit();
    try {
        if (CanFocus()) SetFocus();
    } catch (...) {
    }
}

// ---- Mouse -----------------------------------------------------------------

int TZQ7SGrid::rowAt(int y) const {
    const int h = DefaultRowHeight + GridLineWidth;
    if (y < FixedRows * h) return y / h;
    // With one fixed row, top row 10 and a step of 20, y = 65 gives 10 + 45 / 20 = 12. The result
    // can lie past the last row; callers have to test it.
    return topRow_ + (y - FixedRows * h) / h;
}

int TZQ7SGrid::colWidth(int c) const {
    return c < static_cast<int>(ColWidths.size()) ? ColWidths[c] : DefaultColWidth;
}

std::vector<int> TZQ7SGrid::shownColumns() const {
    // The fixed columns, then the others from the first one scrolled to.
    std::vector<int> cols;
    for (int c = 0; c < FixedCols && c < colCount_; ++c) cols.push_back(c);
    for (int c = std::max(leftCol_, FixedCols); c < colCount_; ++c) cols.push_back(c);
    return cols;
}

int TZQ7SGrid::colAt(int x) const {
    int left = 0;
    for (int c : shownColumns()) {
        if (x < left + colWidth(c) + GridLineWidth) return c;
        left += colWidth(c) + GridLineWidth;
    }
    // A point to the right of the columns counts as the last one, so a click in the empty space
    // still picks its row. MouseToCell answers -1 there.
    return colCount_ - 1;
}

int TZQ7SGrid::dataWidth() const {
    return Width() - (vscroll_ && !vscroll_->isHidden() ? vscroll_->width() : 0);
}

int TZQ7SGrid::dataHeight() const {
    return Height() - (hscroll_ && !hscroll_->isHidden() ? hscroll_->height() : 0);
}

bool TZQ7SGrid::ScrollToColumn(int NewLeftCol) {
    // Same rule as in ScrollTo: an unchecked cell is validated before it can scroll out of sight,
    // and a refusal stops the scroll.
    if (editorVisible_ && editor_ && !editor_->Validated) {
        bool ok = true;
        try {
            ok = editor_->ValidateCell(false);
        } catch (...) {
            ok = true;
        }
        if (!ok) return false;
        editor_->Validated = true;
    }
    leftCol_ = std::clamp(NewLeftCol, FixedCols, std::max(FixedCols, colCount_ - 1));
    updateScrollBar();
    placeEditor();
    Invalidate();
    return true;
}

void TZQ7SGrid::MouseToCell(int X, int Y, int& ACol, int& ARow) const {
    ACol = ARow = -1;
    if (X < 0 || Y < 0 || X >= Width() || Y >= Height()) return;
    const int r = rowAt(Y);
    int left = 0;
    for (int c : shownColumns()) {
        if (X < left + colWidth(c) + GridLineWidth) {
            ACol = c;
            break;
        }
        left += colWidth(c) + GridLineWidth;
    }
    if (ACol >= 0 && r < RowCount()) ARow = r;
    // Column and row are either both given or both -1, so callers can test one of them.
    if (ARow < 0) ACol = -1;
}

bool TZQ7SGrid::CellImageRect(int ACol, int ARow, TRect& Rect, TBitmap** Image, int* Tag, TCursor* Cursor,
                              TNotifyEvent* CallBack) const {
    if (!OnCellGetInfoImatge || ACol < 0 || ARow < 0) return false;
    TBitmap* image = nullptr;
    TRect r{};
    int tag = 0;
    TCursor cursor = crDefault;
    TNotifyEvent callback;
    OnCellGetInfoImatge(const_cast<TZQ7SGrid*>(this), ACol, ARow, image, r, tag, cursor, callback);
    // No picture means no place to click; the output values are then left untouched.
    if (!image || image->Empty()) return false;
    auto colWidth = [&](int c) { return c < static_cast<int>(ColWidths.size()) ? ColWidths[c] : DefaultColWidth; };
    // Columns and rows count from the first whatever the scroll, as the framework placed them.
    int left = 0;
    // A negative left puts the picture against the right edge of the column. With columns of 50,
    // 60 and 80, lines of 1 and a picture 16 wide, the third column gives 51 + 61 + 81 - 16 = 177.
    if (r.Left >= 0) {
        for (int c = 0; c < ACol; ++c) left += colWidth(c) + GridLineWidth;
        left += r.Left;
    } else {
        for (int c = 0; c <= ACol; ++c) left += colWidth(c) + GridLineWidth;
        left -= image->Width();
    }
    const int top = ARow * (DefaultRowHeight + GridLineWidth) + r.Top;
    Rect = TRect{left, top, left + image->Width(), top + image->Height()};
    if (Image) *Image = image;
    if (Tag) *Tag = tag;
    if (Cursor) *Cursor = cursor;
    if (CallBack) *CallBack = callback;
    return true;
}

bool TZQ7SGrid::ReplaysClickRowChange() const {
    const TCustomForm* form = GetParentForm(this);
    const TComponent* owner = Owner();
    // The owner and the window that holds the grid are tested separately, since they need not be
    // the same.
    if (owner && noReplayWindow(owner->Name())) return false;
    return !(form && noReplayWindow(form->Name()));
}

void TZQ7SGrid::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) {
    int ic, ir;
    MouseToCell(X, Y, ic, ir);
    TRect ir_{};
    int tag = 0;
    TNotifyEvent callback;
    imageClicked_ = false;
    // The picture acts as a button only when it has both a handler and a hint text; otherwise the
    // click goes to the cell as usual.
    if (CellImageRect(ic, ir, ir_, nullptr, &tag, nullptr, &callback) && callback && !Trim(languageHint(tag)).empty() &&
        X >= ir_.Left && X < ir_.Right && Y >= ir_.Top && Y < ir_.Bottom) {
        // A click on a cell's picture runs its action, and nothing else.
        imageClicked_ = true;
        // Pending events, painting among them, are handled before an action that may take long.
        Application->ProcessMessages();
        auto run = [this, callback] { callback(this); };
        if (ZQ7SGridServices.RunWithProgressText)
            ZQ7SGridServices.RunWithProgressText(languageCaption(tag), ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->Text(109) : "",
                                                 false, run);
        else
            run();
        return;
    }
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (disabledLook_) return;
    // MouseUp compares the position and row count from before the press with what it finds, to
    // decide whether the row change is to be made again.
    pressRow_ = row_;
    pressCol_ = col_;
    pressRowCount_ = RowCount();
    pressing_ = true;
    struct Done {
        bool& f;
        ~Done() { f = false; }
    } done{pressing_};
    const bool replay = ReplaysClickRowChange();
    const int r = rowAt(Y), c = colAt(X);
    if (r >= FixedRows && r < RowCount() && c >= FixedCols) {
        const bool same = r == row_ && c == col_;
        auto moveTo = [&](int cc, int rr) {
            // The row rules are held back during the press when MouseUp is going to repeat the
            // move and run them then.
            silentMouseChange_ = replay;
            const bool moved = MoveTo(cc, rr);
            silentMouseChange_ = false;
            return moved;
        };
        if (!(Shift & ssShift)) rowSelectionOff();
        if (SelectionColumn >= 0 && !Escritura) {
            if (Shift & ssShift) {
                // Taken before the move, which can change the current row that anchorRow falls
                // back on.
                const int a = anchorRow();
                moveTo(c, r);
                for (int i = FixedRows; i < RowCount(); ++i)
                    SetRowSelected(i, i >= std::min(a, r) && i <= std::max(a, r), false);
            } else if (Shift & ssCtrl) {
                moveTo(c, r);
                SetRowSelected(r, !IsRowSelected(r), false);
            } else {
                moveTo(c, r);
                ClearSelection();
                SetRowSelected(r, true, false);
            }
        } else {
            moveTo(c, r);
            if (SelectionColumn >= 0 && (Shift & ssCtrl)) SetRowSelected(row_, !IsRowSelected(row_), false);
            else if (SelectionColumn >= 0) ClearSelection();
        }
        // A left click opens the cell only if it was already current and the grid already had the
        // focus; the first click just goes to it.
        if (Button == mbLeft && same && !RangeSelect && !focusJustArrived_ && !editorVisible_ &&
            !(SelectionColumn >= 0 && (Shift & ssCtrl)))
            OpenEditor();
    }
    focusJustArrived_ = false;
}

void TZQ7SGrid::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) {
    TCustomControl::MouseUp(Button, Shift, X, Y);
    if (imageClicked_) {
        imageClicked_ = false;
        return;
    }
    if (disabledLook_) return;
    if (SelectionColumn >= 0 && !Escritura && (Shift & ssCtrl)) {
        bool any = false;
        for (int r = FixedRows; r < RowCount() && !any; ++r) any = IsRowSelected(r);
        // Ctrl+click can release the last selected row; it is selected again, so that the list
        // always keeps a selection.
        if (!any) SetRowSelected(row_, true, true);
        else if (!IsRowSelected(row_)) {
            const int other = nearestSelectedRow(row_);
            if (other >= 0) {
                inRowChange_ = true;
                setCurrent(col_, other);
                inRowChange_ = false;
            }
        }
    }
    if (Button == mbLeft && Y >= 0 && rowAt(Y) < FixedRows && OnTitolClick) OnTitolClick(colAt(X));
    if (editorVisible_ && editor_) {
        // The cell being edited becomes current again; when rows went away
        // under it the grid gains its row back.
        const int er = editor_->EditRow, ec = editor_->EditCol;
        if (er >= RowCount()) {
            while (RowCount() <= er) {
                rows_.emplace_back();
                blankRow(RowCount() - 1);
            }
            FitLastColumn();
            updateScrollBar();
            if (OnInserta) OnInserta(this);
        }
        // Marks the return to the edited cell as no real change of row.
        inRowChange_ = true;
        setCurrent(ec, er);
        inRowChange_ = false;
    }
    if (pressRow_ < 0) return;
    const int clickedRow = row_, clickedCol = col_;
    const int oldRow = pressRow_;
    // Cleared so that one press leads to one repetition at most.
    pressRow_ = -1;
    // The click's row change is made again now that the button is up, so that
    // leaving the old row runs the row-change rules. When the press itself
    // removed rows the old row is gone and the rules have already run.
    if (clickedRow == oldRow || !ReplaysClickRowChange() || RowCount() != pressRowCount_ || oldRow >= RowCount())
        return;
    // The repeated move may scroll the grid, so the rows seen at the click are noted and put back
    // afterwards.
    const int top = topRow_;
    // An open editor stays open through the replay.
    const bool editing = editorVisible_;
    editorVisible_ = false;
    // Put back directly, without events, so that MoveTo sees a change from the old row to the
    // clicked one.
    row_ = oldRow;
    const bool moved = MoveTo(clickedCol, clickedRow);
    if (editing) {
        editorVisible_ = true;
        placeEditor();
    }
    try {
        if (moved && top >= FixedRows && top < RowCount()) {
            topRow_ = top;
            // The old view is kept unless the row would lie above it; then that row becomes the
            // top one.
            if (row_ < topRow_ || row_ >= topRow_ + visibleRows()) topRow_ = std::min(row_, topRow_);
            updateScrollBar();
        }
    } catch (...) {
    }
    Invalidate();
}

void TZQ7SGrid::MouseMove(TShiftState Shift, int X, int Y) {
    TCustomControl::MouseMove(Shift, X, Y);
    int c, r;
    MouseToCell(X, Y, c, r);
    if (OnCellGetInfoImatge) {
        // An owner with its own mouse handler sets hint and cursor itself, so they are not reset
        // here.
        if (!OnMouseMove) {
            Hint.clear();
            SetCursor(crDefault);
        }
        TRect rect{};
        int tag = 0;
        TCursor cursor = crDefault;
        if (CellImageRect(c, r, rect, nullptr, &tag, &cursor) && X >= rect.Left && X < rect.Right &&
            Y >= rect.Top && Y < rect.Bottom) {
            const std::string hint = Trim(languageHint(tag));
            if (!hint.empty()) {
                Hint = hint;
                ShowHint = true;
                SetCursor(cursor);
            }
        }
    }
    if (OnInformaSiColumnaOrdenada) {
        // Over the titles the cursor shows the column's order: the up mark when it is ascending,
        // the down mark for any other state.
        if (r >= 0 && r < FixedRows && c >= 0)
            SetCursor(OnInformaSiColumnaOrdenada(c) == tosg_Ascendent ? crTitolOrdenatAscendent
                                                                      : crTitolOrdenatDescendent);
        else if (!OnCellGetInfoImatge)
            SetCursor(crDefault);
    }
}

// ---- Painting --------------------------------------------------------------

void TZQ7SGrid::paintCell(TCanvas& cv, int c, int r, const TRect& R) {
    QPainter* p = cv.Painter();
    const QRect cell(R.Left, R.Top, R.Width(), R.Height());
    const bool fixed = r < FixedRows || c < FixedCols;
    const bool current = r == row_ && (c == col_ || RowSelect);
    const bool inSelection = !fixed && (current || (RangeSelect && r >= selTop_ && r <= selBottom_));
    const bool focused = Focused();
    unsigned state = (fixed ? gdFixed : 0) | (inSelection ? gdSelected : 0) | (current && focused ? gdFocused : 0);
    // The owner may draw the cell itself. It has to set DrawCellHandled to stop the normal
    // painting, which otherwise covers what it drew.
    if (OnDrawCell) {
        DrawCellHandled = false;
        OnDrawCell(this, c, r, R, state);
        if (DrawCellHandled) return;
    }
    TZQ7TipusEdit tipus;
    uint16_t longitud, decimals;
    CellType(c, r, tipus, longitud, decimals, false);
    TZQ7TipusAlineacio align = (tipus >= 1 && tipus <= 12) ? taDreta : taEsquerra;
    // The alignment asked for here concerns the fixed cells; data cells further down are aligned
    // by whether they are numeric.
    if (OnGetAlineacio) OnGetAlineacio(this, c, r, align);
    std::string text = Cells(c, r);
    const bool editing = editorVisible_ && r == row_ && c == col_;
    QFont font = ToQFont(Font());
    if (fixed) {
        if (!ZQ7GLOB->FieldFontName.empty()) {
            font.setFamily("KorvanaPR9");
            font.setPointSize(9);
        }
        cv.Font = Font();
        cv.Brush.Color = clBtnFace;
        cv.Font.Color = disabledLook_ ? clGrayText : clBtnText;
        // Called after the usual colours are set, so the owner changes just what it wants. The
        // brush and font colours are read back; the font itself is not.
        if (OnObteEstilCanvas) OnObteEstilCanvas(c, r, &cv);
        p->fillRect(cell, ToQColor(cv.Brush.Color));
        p->setFont(font);
        p->setPen(ToQColor(cv.Font.Color));
        QRect tr = cell.adjusted(2, 0, -2, 0);
        int flags = Qt::AlignVCenter | Qt::TextSingleLine;
        const TZQBTipusOrdreSGrid order =
            r < FixedRows && OnInformaSiColumnaOrdenada ? OnInformaSiColumnaOrdenada(c) : tosg_Cap;
        // The sort picture stands at the left, and the title then starts three pixels after it,
        // whatever the column's alignment.
        if (order != tosg_Cap && GridTitleImages[order]) {
            const QImage& img = GridTitleImages[order]->Image();
            p->drawImage(cell.left() + 3, cell.top() + (cell.height() - img.height()) / 2, img);
            tr.setLeft(cell.left() + 3 + img.width() + 3);
            p->drawText(tr, flags | Qt::AlignLeft, ToQString(text));
        } else {
            if (align == taDreta) tr = cell.adjusted(2, 0, -5, 0);
            else if (align == taCentrat) tr = cell.adjusted(-1, 0, 1, 0);
            flags |= align == taDreta ? Qt::AlignRight : align == taCentrat ? Qt::AlignHCenter : Qt::AlignLeft;
            p->drawText(tr, flags, ToQString(text));
        }
    } else {
        if (tipus != tCaracter && !editing) text = TrimLeft(text);
        TColor back = Color(), fore = disabledLook_ ? clGrayText : ZQ7GLOB->FieldFontColour;
        if (Color() == clWindow || Color() == ZQ7GLOB->FieldBackColour) back = ZQ7GLOB->FieldBackColour;
        // A grid that selects whole rows shows its row also without the focus,
        // so that the row Enter would take is seen.
        const bool selectedLook = inSelection && (focused || RowSelect);
        // The owner's colour is not asked for a selected cell while the grid has the focus, so
        // that the highlight stays visible.
        if (OnObteColor && (!focused || !inSelection)) {
            const TColor asked = OnObteColor(c, r);
            back = asked;
        }
        if (back == clHighlight) fore = clHighlightText;
        else if (back == ZQ7GLOB->FieldBackColour && !disabledLook_) fore = ZQ7GLOB->FieldFontColour;
        // Mark colours apply only where the owner gives no colours of its own and the cell is not
        // shown as selected.
        if (MarkColumn >= 0 && !OnObteColor && !selectedLook) {
            // Marked rows in the highlight colours, the others in the field colours.
            back = IsRowMarked(r) ? clHighlight : ZQ7GLOB->FieldBackColour;
            fore = IsRowMarked(r) ? clHighlightText : ZQ7GLOB->FieldFontColour;
        }
        // A row selected through the selection column takes precedence over the marks and the
        // owner's background.
        if (SelectionColumn >= 0 && IsRowSelected(r)) {
            back = clHighlight;
            fore = clWhite;
        } else if (selectedLook && !OnObteColor) {
            back = clHighlight;
            fore = clHighlightText;
        } else if (selectedLook) {
            back = clHighlight;
            fore = clHighlightText;
        }
        // The owner's font colour overrides the choices made so far, also on highlighted cells;
        // OnObteEstilCanvas below can still change it.
        if (OnObteColorFont) fore = OnObteColorFont(c, r);
        if (longitud >= 2000 && longitud <= 2255) {
            font.setFamily("KorvanaTW6");
            font.setPointSize(6);
        }
        cv.Brush.Color = back;
        cv.Font.Color = fore;
        if (OnObteEstilCanvas) OnObteEstilCanvas(c, r, &cv);
        p->fillRect(cell, ToQColor(cv.Brush.Color));
        if (editing) {
            // The editor lies over this cell: only its ground is painted.
            p->fillRect(cell, ToQColor(ZQ7GLOB->FieldBackColour));
            cv.Font.Color = ZQ7GLOB->FieldFontColour;
            text.clear();
        }
        const bool numeric = IsNumericKind(tipus);
        if (!editing && (numeric || tipus == tData)) text = SGridDisplayText(tipus, text, longitud, decimals);
        QColor pen = ToQColor(cv.Font.Color);
        if (numeric && !editing && !Trim(text).empty() && Trim(text)[0] == '-') {
            // Negative numbers are red except on the highlight, where the text keeps the
            // highlight's own colour.
            const bool red = Color() == clHighlight ? (!inSelection || !Escritura) : (!inSelection || !focused);
            if (red) pen = QColor(Qt::red);
        }
        p->setFont(font);
        p->setPen(pen);
        QRect tr;
        int flags = Qt::AlignTop | Qt::TextSingleLine;
        if (numeric && !editing) {
            tr = QRect(cell.left(), cell.top() + 2, cell.width() - 3, cell.height() - 2);
            flags |= Qt::AlignRight;
        } else {
            tr = QRect(cell.left() + 2, cell.top() + 2, cell.width() - 2, cell.height() - 2);
            flags |= editing && numeric ? Qt::AlignRight : Qt::AlignLeft;
            if (editing && numeric) tr.setRight(cell.right() - 3);
        }
        p->save();
        // A text longer than its column must not run into the next cell; restore() below lifts the
        // clipping for the pictures.
        p->setClipRect(cell);
        p->drawText(tr, flags, ToQString(text));
        size_t at = 0, length = 0;
        if (c == SearchColumn && !SearchText.empty() && !editing && SGridSearchMatch(SearchText, text, at, length) &&
            length > 0 && at + length <= text.size()) {
            // The matched part again in the search colour, at its place.
            QFontMetrics fm(font);
            p->setPen(ToQColor(static_cast<TColor>(0x0040FF)));
            const QString part = ToQString(text.substr(at, length));
            if (flags & Qt::AlignRight) {
                // In a right-aligned cell the match is placed by the width of the text after it;
                // in a left-aligned one, by the width of the text before it.
                const int right = tr.right() - fm.horizontalAdvance(ToQString(text.substr(at + length)));
                p->drawText(QRect(tr.left(), tr.top(), right - tr.left() + 1, tr.height()), flags, part);
            } else {
                const int off = fm.horizontalAdvance(ToQString(text.substr(0, at)));
                p->drawText(tr.adjusted(off, 0, 0, 0), flags, part);
            }
        }
        p->restore();
        if (editing) {
            p->setPen(ToQColor(AccentColor()));
            p->setBrush(Qt::NoBrush);
            // Two nested rectangles make a frame two pixels thick around the cell being edited.
            p->drawRect(cell.adjusted(0, 0, -1, -1));
            p->drawRect(cell.adjusted(1, 1, -2, -2));
        }
        if (OnDrawCellAfegeixImatges) OnDrawCellAfegeixImatges(this, c, r, R, state);
        if (OnCellGetInfoImatge) {
            TBitmap* image = nullptr;
            TRect ir = R;
            int tag = 0;
            TCursor cursor = crDefault;
            TNotifyEvent callback;
            OnCellGetInfoImatge(this, c, r, image, ir, tag, cursor, callback);
            if (image && !image->Empty()) {
                int x = ir.Left, y = ir.Top;
                // The owner receives the cell's rectangle and may leave it as it is, which draws
                // the picture at the cell's corner. A changed one is read as an offset.
                if (!(ir == R)) {
                    // A place given relative to the cell: against its right edge when negative.
                    x = ir.Left >= 0 ? R.Left + ir.Left : R.Right - image->Width();
                    y = R.Top + ir.Top;
                }
                cv.Draw(x, y, *image);
                DrawCellHandled = true;
            }
        }
    }
}

void TZQ7SGrid::Paint() {
    TCanvas& cv = *Canvas();
    QPainter* p = cv.Painter();
    const int lw = GridLineWidth;
    const int h = DefaultRowHeight;
    // The ground behind the cells takes the owner's colour for a row just past the last one, so
    // handlers have to accept that row number.
    cv.Brush.Color = OnObteColor ? OnObteColor(FixedCols, RowCount()) : Color();
    cv.FillRect(ClientRect());
    // Lines of the fixed cells in the colour the frame puts into Tag for the paint.
    const int savedTag = Tag;
    Tag = frameColor_;
    // Without a frame colour the lines of the fixed cells are plain grey.
    const QColor fixedLine = ToQColor(Tag != 0 ? static_cast<TColor>(Tag) : static_cast<TColor>(0x808080));
    const QColor dataLine = ToQColor(ColorToRGB(Color()) == 0xC0C0C0 ? 0x808080 : 0xC0C0C0);
    int y = 0;
    const std::vector<int> shown = shownColumns();
    auto drawRow = [&](int r) {
        int x = 0;
        for (int c : shown) {
            const int w = colWidth(c);
            const TRect cell{x, y, x + w, y + h};
            paintCell(cv, c, r, cell);
            const bool fixed = r < FixedRows || c < FixedCols;
            p->setPen(fixed ? fixedLine : dataLine);
            for (int i = 0; i < lw; ++i) {
                // Each cell draws the lines to its right and below it; the extra length fills the
                // corner where they cross.
                p->drawLine(x + w + i, y, x + w + i, y + h + lw - 1);
                p->drawLine(x, y + h + i, x + w + lw - 1, y + h + i);
            }
            x += w + lw;
            // Columns that begin beyond the right edge are not seen, so they are not painted.
            if (x > Width()) break;
        }
        y += h + lw;
    };
    for (int r = 0; r < FixedRows && r < RowCount(); ++r) drawRow(r);
    // Data rows start at the top row, and y goes on from where the fixed rows ended.
    for (int r = std::max(topRow_, FixedRows); r < RowCount() && y < Height(); ++r) drawRow(r);
    Tag = savedTag;
    // The frame is drawn over the cells; painted earlier it would be covered by them.
    if (frameColor_ != 0) {
        // The window frame: highlight ring, the same one pixel in, the frame colour last.
        p->setBrush(Qt::NoBrush);
        p->setPen(ToQColor(frameHighlight_));
        p->drawRect(0, 0, Width() - 1, Height() - 1);
        p->drawRect(1, 1, Width() - 3, Height() - 3);
        p->setPen(ToQColor(frameColor_));
        p->drawRect(0, 0, Width() - 2, Height() - 2);
        if (ZQ7SGridServices.DrawThemedCorners)
            ZQ7SGridServices.DrawThemedCorners(cv, ClientRect(), frameHighlight_, frameColor_);
    }
}

// ---- Drag object -------------------------------------------------------------

TZQ7SGridDragObject::TZQ7SGridDragObject(TZQ7SGrid* SourceGrid, TZQ7SGrid* TargetGrid)
    : source_(SourceGrid), target_(TargetGrid), timer_(new TTimer(nullptr)) {
    if (source_) {
        // The dragged rows are fixed at the start of the drag: the selected range, or the current
        // row when there is none.
        const int top = source_->RowSelect || source_->RangeSelect ? source_->SelectionTop() : source_->Row();
        const int bottom = source_->RowSelect || source_->RangeSelect ? source_->SelectionBottom() : source_->Row();
        // The rectangle holds cell numbers, not pixels: columns in left and right, rows in top and
        // bottom, both ends included.
        selection_ = TRect{source_->RowSelect ? source_->FixedCols : source_->Col(), top,
                           source_->RowSelect ? source_->ColCount() - 1 : source_->Col(), bottom};
    }
    timer_->SetInterval(100);
    // The target hears of the drag ten times a second even when the mouse rests, which lets it go
    // on scrolling.
    timer_->OnTimer = [this](TObject*) { Tick(MouseCursorPos()); };
    timer_->SetEnabled(true);
}

TZQ7SGridDragObject::~TZQ7SGridDragObject() {
    // The target may have been destroyed during the drag, so it is tested before it is repainted
    // to remove the drag's traces.
    if (target_ && ControlAlive(target_)) target_->Invalidate();
    delete timer_;
}

bool TZQ7SGridDragObject::TimerEnabled() const { return timer_->Enabled(); }

void TZQ7SGridDragObject::Tick(const TPoint& ScreenPos) {
    // Does nothing when the target is gone or has no handler for the drag.
    if (!target_ || !ControlAlive(target_) || !target_->OnDragOver) return;
    const TPoint p = target_->ScreenToClient(ScreenPos);
    bool accept = false;
    target_->OnDragOver(target_, this, p.X, p.Y, dsDragMove, accept);
}

TCursor TZQ7SGridDragObject::GetDragCursor(bool Accepted, int X, int Y) {
    if (target_ && ControlAlive(target_)) {
        const TPoint p = target_->ScreenToClient(TPoint{X, Y});
        // To the left or right of the grid the timer stops, as it does over the data rows, where
        // the ordinary drag events are enough.
        const bool beside = p.X < 0 || p.X >= target_->Width();
        const bool overData = p.Y >= target_->DefaultRowHeight && p.Y < target_->Height();
        // Above the data rows or below the grid the target keeps scrolling.
        if (!beside && !overData) {
            timer_->SetEnabled(true);
            // The first step is made at once, without waiting for the timer.
            Tick(TPoint{X, Y});
        } else {
            timer_->SetEnabled(false);
        }
    }
    return TDragObjectEx::GetDragCursor(Accepted, X, Y);
}
