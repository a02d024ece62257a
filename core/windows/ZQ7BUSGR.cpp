// core/ZQ7BUSGR.cpp
#include "core/windows/ZQ7BUSGR.h"

#include <QEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/windows/zq7IdiomF.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/QtBridge.h"

namespace {

// The wheel over the list moves the current line through the window.
class TSearchListGrid : public TZQ7SGrid {
public:
    TSearchListGrid(TZQ7BUSGRF* Form) : TZQ7SGrid(Form), form_(Form) {}
    // A vertical wheel step without Alt is handed to the form and taken here with true, so that it
    // does not travel on to the form's own HostEvent and move a second line. Alt with the wheel
    // and sideways scrolling stay with the base grid.
    bool HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) override {
        if (event->type() == QEvent::Wheel) {
            auto* w = static_cast<QWheelEvent*>(event);
            TShiftState shift = ShiftOf(w->modifiers());
            if (!(shift & ssAlt) && w->angleDelta().y() != 0) {
                form_->FormMouseWheel(w->angleDelta().y() > 0, shift);
                return true;
            }
        }
        return TZQ7SGrid::HostEvent(event, base);
    }

private:
    // Borrowed pointer: the form is the grid's owner component.
    TZQ7BUSGRF* form_;
};

// False when no option hook is installed.
bool XPLook() { return ZQ7SGridServices.XPLookOption && ZQ7SGridServices.XPLookOption(); }

}  // namespace

// Builds the controls, wires their events and ends with FormCreate, which writes to those controls
// and so must run after they exist.
TZQ7BUSGRF::TZQ7BUSGRF(TComponent* Owner) : TForm(Owner) {
    SetCaption("B\xFAsqueda");
    BorderStyle = bsSizeable;
    // The form sees keys before the focused control, so arrows and page keys can move the list
    // while a search edit has the focus.
    KeyPreview = true;
    SetBounds(0, 0, 400, 400);
    Requadre = new TZQ7Bevel(this);
    Requadre->SetName("Requadre");
    Requadre->SetParent(this);
    ZQ7BotoF1 = new TZQ7BotoF1(this);
    ZQ7BotoF1->SetName("ZQ7BotoF1");
    ZQ7BotoF1->SetParent(this);
    ZQ7BotoF3 = new TZQ7BotoF3(this);
    ZQ7BotoF3->SetName("ZQ7BotoF3");
    ZQ7BotoF3->SetParent(this);
    ZQ7BotoF2 = new TZQ7BotoF2(this);
    ZQ7BotoF2->SetName("ZQ7BotoF2");
    ZQ7BotoF2->SetParent(this);
    ZQ7BotoF2->SetVisible(false);
    ZQ7BotoF3->SetVisible(false);
    Panell = new TPanel(this);
    Panell->SetName("Panell");
    Panell->SetParent(this);
    GridCerca = new TSearchListGrid(this);
    GridCerca->SetName("GridCerca");
    GridCerca->SetParent(Panell);
    GridCerca->FixedCols = 0;
    GridCerca->SetColCount(2);
    GridCerca->SetRowCount(2);
    GridCerca->PermetInserir = false;
    GridCerca->PermetCreixer = false;
    GridCerca->RowSelect = true;
    CodiBusca = new TZQ7Edit(this);
    CodiBusca->SetName("CodiBusca");
    CodiBusca->SetParent(Panell);
    ConcepteBusca = new TZQ7Edit(this);
    ConcepteBusca->SetName("ConcepteBusca");
    ConcepteBusca->SetParent(Panell);
    Aceptar = new TZQ7BotoAceptar(this);
    Aceptar->SetName("Aceptar");
    Aceptar->SetParent(this);
    Sortir = new TZQ7BotoSalir(this);
    Sortir->SetName("Sortir");
    Sortir->SetParent(this);
    // No click handler is needed: the button's modal result ends the dialog.
    Sortir->ModalResult = mrCancel;

    Aceptar->OnClick = [this](TObject*) { AceptarClick(); };
    ZQ7BotoF2->OnClick = [this](TObject*) { ZQ7BotoF2Click(); };
    GridCerca->OnDblClick = [this](TObject*) { GridCercaDblClick(); };
    GridCerca->OnKeyDown = [this](TObject*, uint16_t& k, TShiftState s) { GridCercaKeyDown(k, s); };
    GridCerca->OnMouseDown = [this](TObject*, TMouseButton b, TShiftState, int, int y) { GridCercaMouseDown(b, y); };
    GridCerca->OnTitolClick = [this](int c) { GridCercaTitolClick(c); };
    GridCerca->OnObteColor = [this](int c, int r) { return GridCercaObteColor(c, r); };
    // The grid passes type, length, decimals, formatted, while EditType takes formatted, decimals,
    // length, type. Length and decimals have the same type, so swapping them would still compile.
    GridCerca->OnGetEditType = [this](TObject*, int c, int r, TZQ7TipusEdit& t, uint16_t& l, uint16_t& d, bool& f) {
        if (EditType) EditType(GridCerca, c, r, f, d, l, t);
    };
    CodiBusca->OnEnter = [this](TObject*) { CodiBuscaEnter(); };
    ConcepteBusca->OnEnter = [this](TObject*) { ConcepteBuscaEnter(); };
    CodiBusca->OnKeyDown = [this](TObject*, uint16_t& k, TShiftState) { SearchEditKeyDown(CodiBusca, k); };
    ConcepteBusca->OnKeyDown = [this](TObject*, uint16_t& k, TShiftState) { SearchEditKeyDown(ConcepteBusca, k); };
    CodiBusca->OnChange = [this](TObject*) { EditBuscaChange(CodiBusca); };
    ConcepteBusca->OnChange = [this](TObject*) { EditBuscaChange(ConcepteBusca); };
    CodiBusca->OnKeyPress = [this](TObject*, char& k) { EditKeyPress(k); };
    ConcepteBusca->OnKeyPress = [this](TObject*, char& k) { EditKeyPress(k); };
    OnShow = [this](TObject*) { FormShow(); };
    FormCreate();
}

// Sets the defaults that the set-up callback of ShowSearchGridForm may then change; they must be
// in place before that callback runs.
void TZQ7BUSGRF::FormCreate() {
    Descending = false;
    TitleRowPressed = false;
    EditType = nullptr;
    TitleSorting = true;
    SearchEdits = false;
    SearchColumn = 0;
    CodeColumn = 0;
    MultiSelection = false;
    // Zero switches off the length check in AceptarClick.
    MaximumLength = 0;
    SetUpAgain = false;
    // With -1 no column counts as sorted, so the first sort of whichever column is ascending.
    LastSortedColumn = -1;
    ZQ7BotoF1->SetEnabled(HelpContext > 0);
    HelpContext = 0;
    CodiBusca->ManualIntroRetro = true;
    ConcepteBusca->ManualIntroRetro = true;
    GridCerca->SetFrameColor(0x057A05);
    GridCerca->SetFrameHighlightColor(0xD5FFD5);
    // FormResize trims the list in steps of 20 pixels, which suits this height plus a grid line of
    // one pixel; change the two together.
    GridCerca->DefaultRowHeight = 19;
    GridCerca->KeepRowHeight = true;
    // Arrows on the buttons reach the window's keys instead of moving the focus.
    Aceptar->WantArrows = true;
    Sortir->WantArrows = true;
}

void TZQ7BUSGRF::FormShow() {
    if (HelpContext == 0) ZQ7BotoF1->SetEnabled(false);
}

// Turns the column lengths that EditType reports into pixel widths, and gives the search edits the
// same limits and font. The grid's total width comes out last, and ShowSearchGridForm derives the
// form's fixed width from it.
void TZQ7BUSGRF::SizeColumns() {
    int gridWidth = SystemMetrics.VScrollWidth + 3;
    const int charWidth = 8;   // the grid keeps no font-size setting of its own: the common width
    for (int c = 0; c < GridCerca->ColCount(); ++c) {
        TZQ7TipusEdit type = tCaracter;
        uint16_t length = 0, decimals = 0;
        bool formatted = false;
        if (EditType) EditType(GridCerca, c, 0, formatted, decimals, length, type);
        // Thousands are taken off the reported length: 2030 counts as 30, while 1000 itself stays.
        int len = length;
        while (len > 1000) len -= 1000;
        int width;
        if (SearchEdits && c <= 1) {
            TZQ7Edit* edit = c == 0 ? CodiBusca : ConcepteBusca;
            edit->SetMaxLength(len);
            edit->SetDecimals(decimals);
            edit->SetEditTipus(type);
            TFont f = edit->Font();
            f.Name = GridCerca->Font().Name;
            f.Size = GridCerca->Font().Size;
            f.Style = GridCerca->Font().Style;
            edit->SetFont(f);
            // A code of 4 characters gives 8 * 4 + 8 = 40 and is raised to 56, the room for six
            // characters.
            width = charWidth * len + 8;
            if (c == 0) width = std::max(width, charWidth * 6 + 8);
            if (TitleSorting) width += 17;
            // The second edit is placed from the first one's new right edge, so column 0 has to be
            // sized before column 1.
            if (c == 0) edit->SetBounds(GridCerca->Left(), edit->Top(), width, edit->Height());
            else edit->SetBounds(CodiBusca->Left() + CodiBusca->Width() + 3, edit->Top(), width, edit->Height());
        } else {
            // Ten characters give 84 pixels, or 101 in the first two columns. A first column
            // shorter than 5 characters gets a flat 50, and a later column without a length gets
            // width 0 and disappears.
            width = charWidth * len + 4;
            if (c == 0 && len < 5) width = 50;
            else if (c <= 1) width += 17;   // room for the sort mark
            if (c > 0 && len == 0) width = 0;
        }
        // ColWidths may hold fewer entries than the grid has columns, so it grows before the
        // write.
        if (static_cast<int>(GridCerca->ColWidths.size()) <= c) GridCerca->ColWidths.resize(c + 1, 64);
        GridCerca->ColWidths[c] = width;
        gridWidth += width + GridCerca->GridLineWidth;
    }
    GridCerca->SetBounds(GridCerca->Left(), GridCerca->Top(), gridWidth, GridCerca->Height());
}

void TZQ7BUSGRF::FormResize() {
    // Setting bounds below can bring another resize; the flag stops the layout from entering
    // itself.
    if (resizing_) return;
    resizing_ = true;
    ArrangeButtonRow({Sortir, Aceptar, nullptr, ZQ7BotoF3, ZQ7BotoF2, ZQ7BotoF1});
    if (ThemesEnabled()) {
        Requadre->SetBounds(5, 2, ClientWidth() - 7, ClientHeight() - 40);
        Panell->SetBounds(8, 5, Requadre->Width() - 8, Requadre->Height() - 8);
    } else {
        Requadre->SetBounds(4, 2, ClientWidth() - 8, ClientHeight() - 40);
        Panell->SetBounds(7, 5, Requadre->Width() - 5, Requadre->Height() - 5);
    }
    int height = Panell->Height() - 18 - GridCerca->Top();
    // Leaves 3 pixels plus whole steps of 20: a height of 290 becomes 283. The double remainder
    // keeps the amount taken off from being negative.
    if (height > 3) height -= ((height - 3) % 20 + 20) % 20;
    GridCerca->SetBounds(GridCerca->Left(), GridCerca->Top(), GridCerca->Width(), std::max(height, 0));
    resizing_ = false;
}

// Equal minimum and maximum fix the width, so only the height can be dragged. With themes and
// search edits it runs from 400 to 700. FixedWidth must be set before this is asked.
void TZQ7BUSGRF::TrackingSizes(int& MinWidth, int& MaxWidth, int& MinHeight, int& MaxHeight) const {
    const int b = ThemesEnabled() ? 1 : 8;
    MinWidth = MaxWidth = FixedWidth;
    MinHeight = (SearchEdits ? 401 : 397) - b;
    MaxHeight = (SearchEdits ? 701 : 697) - b;
}

void TZQ7BUSGRF::applyTrackingSizes() {
    int minW, maxW, minH, maxH;
    TrackingSizes(minW, maxW, minH, maxH);
    // Without a window handle there is nothing to limit yet.
    if (QWidget* w = Handle()) {
        w->setMinimumSize(minW, minH);
        w->setMaximumSize(maxW, maxH);
    }
}

bool TZQ7BUSGRF::HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) {
    // The base handles the event first, so the layout then works with the new client size.
    // FixedWidth keeps resizes from arranging the form until ShowSearchGridForm has given it a
    // positive value.
    bool r = TForm::HostEvent(event, base);
    if (event->type() == QEvent::Resize && FixedWidth > 0) FormResize();
    if (event->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(event);
        TShiftState shift = ShiftOf(w->modifiers());
        if (!(shift & ssAlt) && w->angleDelta().y() != 0) {
            FormMouseWheel(w->angleDelta().y() > 0, shift);
            return true;
        }
    }
    return r;
}

// SearchText is filled only for a wildcard search; while it is set, the arrow and page keys step
// from match to match.
bool TZQ7BUSGRF::patternSet() const { return !GridCerca->SearchText.empty(); }

void TZQ7BUSGRF::goToRow(int Row) {
    // Row 0 holds the titles, so a count of 1 means no data. Returning here also keeps the clamp
    // below from getting an upper bound under its lower one.
    if (GridCerca->RowCount() <= 1) return;
    Row = std::clamp(Row, 1, GridCerca->RowCount() - 1);
    GridCerca->MoveTo(GridCerca->Col(), Row);
}

// A height of 283 with 20 pixels per line gives 14 lines, 13 of them data with one title row. The
// minimum of 1 keeps the page keys moving in a very low window.
int TZQ7BUSGRF::pageRows() const {
    const int line = GridCerca->DefaultRowHeight + GridCerca->GridLineWidth;
    return std::max(1, GridCerca->Height() / line - GridCerca->FixedRows);
}

// Moves the list to the row that fits the text typed in the edit of SearchColumn. Plain text looks
// for a cell with that beginning and otherwise for the first one that sorts after it; if neither
// exists, the current line stays.
void TZQ7BUSGRF::IncrementalSearch() {
    TZQ7Edit* edit = SearchColumn == 1 ? ConcepteBusca : CodiBusca;
    const std::string text = Trim(edit->Text());
    if (text.empty()) {
        if (TitleSorting && GridCerca->RowCount() > 1) {
            goToRow(1);
            GridCerca->ScrollTo(1);
        }
        return;
    }
    // A star followed by more text, a question mark anywhere or a lone underscore makes a pattern.
    // A lone star is searched as plain text.
    const bool pattern = (text[0] == '*' && text.size() > 1) || text.find('?') != std::string::npos || text == "_";
    if (pattern) {
        GridCerca->SearchText = text;
        GridCerca->SearchColumn = SearchColumn;
    } else {
        // Clearing the pattern gives the arrow keys back their line by line movement.
        GridCerca->SearchText.clear();
        GridCerca->SearchColumn = -1;
    }
    const std::string wanted = FoldAccentsUpper(text);
    int found = -1, after = -1;
    for (int r = 1; r < GridCerca->RowCount(); ++r) {
        const std::string cell = Trim(GridCerca->Cells(SearchColumn, r));
        if (pattern) {
            if (SGridMatchesSearchPattern(text, cell)) {
                found = r;
                break;
            }
            continue;
        }
        // Only as much of the cell as was typed is compared, with both sides folded alike.
        const std::string cut = FoldAccentsUpper(cell.substr(0, text.size()));
        if (cut == wanted) {
            found = r;
            break;
        }
        // This relies on an ascending column: with 10, 25 and 40, typing 3 stops at 40, the first
        // whose beginning is greater.
        if (after < 0 && cut > wanted) after = r;
    }
    const int row = found >= 0 ? found : after;
    if (row >= 0) {
        goToRow(row);
        if (GridCerca->TopRow() != row) GridCerca->ScrollTo(row);
    }
    GridCerca->Invalidate();
}

// Starts below the current line and does not wrap round; with no further match the line stays
// where it is.
void TZQ7BUSGRF::NextMatch() {
    for (int r = GridCerca->Row() + 1; r < GridCerca->RowCount(); ++r)
        if (SGridMatchesSearchPattern(GridCerca->SearchText, Trim(GridCerca->Cells(SearchColumn, r)))) {
            goToRow(r);
            return;
        }
}

void TZQ7BUSGRF::PreviousMatch() {
    // Stops at row 1, so the title row is not tested.
    for (int r = GridCerca->Row() - 1; r >= 1; --r)
        if (SGridMatchesSearchPattern(GridCerca->SearchText, Trim(GridCerca->Cells(SearchColumn, r)))) {
            goToRow(r);
            return;
        }
}

void TZQ7BUSGRF::KeyDown(uint16_t& Key, TShiftState Shift) {
    FormKeyDown(Key, Shift);
    // FormKeyDown sets Key to 0 for what it has used up, and such keys do not reach the base
    // class.
    if (Key) TForm::KeyDown(Key, Shift);
}

void TZQ7BUSGRF::FormKeyDown(uint16_t& Key, TShiftState Shift) {
    if (Key == VK_F1) {
        if (ZQ7BotoF1->Enabled()) ZQ7BotoF1->PerformClick();
        return;
    }
    if (Key == VK_RETURN) {
        // With multi-selection Return must pass through AceptarClick and its length check.
        // Otherwise the key is left for the focused control's own handler.
        if (MultiSelection) {
            AceptarClick();
            Key = 0;
        }
        return;
    }
    if (Key != VK_UP && Key != VK_DOWN && Key != VK_PRIOR && Key != VK_NEXT && Key != VK_HOME && Key != VK_END)
        return;
    // With multi-selection the grid's own selection keys keep the plain keys.
    if (MultiSelection && !(Shift & ssCtrl)) return;
    const int row = GridCerca->Row(), last = GridCerca->RowCount() - 1;
    const bool pattern = patternSet();
    switch (Key) {
        case VK_UP:
            if (pattern) PreviousMatch();
            else if (row > 1) goToRow(row - 1);
            break;
        case VK_DOWN:
            if (pattern) NextMatch();
            else if (row < last) goToRow(row + 1);
            break;
        case VK_PRIOR:
            // The first press goes to the top visible row, the next a page further. From row 10
            // with 13 rows to a page the target is -3, which goToRow turns into 1.
            if (pattern) PreviousMatch();
            else if (row != GridCerca->TopRow()) goToRow(GridCerca->TopRow());
            else goToRow(row - pageRows());
            break;
        case VK_NEXT: {
            if (pattern) {
                NextMatch();
                break;
            }
            // Last visible data row: top row 10 with 13 rows to a page gives 22, or the last row
            // if that comes sooner.
            const int bottom = std::min(last, GridCerca->TopRow() + pageRows() - 1);
            if (row != bottom) goToRow(bottom);
            else goToRow(row + pageRows());
            break;
        }
        case VK_HOME:
            // During a pattern search Home and End do not move the line, yet the key is still used
            // up below.
            if (!pattern) goToRow(1);
            break;
        case VK_END:
            if (!pattern) goToRow(last);
            break;
    }
    // Marks the key as handled, so the focused grid or edit does not act on it as well.
    Key = 0;
}

// The wheel goes line by line even while a pattern is set.
void TZQ7BUSGRF::FormMouseWheel(bool Up, TShiftState Shift) {
    if (Shift & ssAlt) return;
    const int row = GridCerca->Row();
    if (Up) {
        if (row > 1) goToRow(row - 1);
    } else if (row < GridCerca->RowCount() - 1) {
        goToRow(row + 1);
    }
}

void TZQ7BUSGRF::AceptarClick() {
    // Accepts first; the length check below may take the result back to mrNone, which keeps the
    // dialog open.
    ModalResult = mrOk;
    if (!MultiSelection || MaximumLength <= 0) return;
    // Turns the grid's current range into row marks, which the loop below and ShowSearchGridForm
    // read. The test leaves out the title row and rows past the end.
    for (int r = GridCerca->SelectionTop(); r <= GridCerca->SelectionBottom(); ++r)
        if (r >= 1 && r < GridCerca->RowCount()) GridCerca->SetRowSelected(r, true, false);
    GridCerca->Invalidate();
    std::string joined;
    bool any = false, tooLong = false;
    for (int r = 1; r < GridCerca->RowCount() && !tooLong; ++r) {
        if (!GridCerca->IsRowSelected(r) || GridCerca->IsRowBlank(r)) continue;
        any = true;
        // Measures the string that ShowSearchGridForm will build from column 1, separators
        // included. With a limit of 10, ABCD and EFGHI need 5 + 6 = 11 and are too long.
        joined += GridCerca->Cells(1, r) + '\x02';
        tooLong = static_cast<int>(joined.size()) > MaximumLength;
    }
    // With no filled row marked, the current line alone is returned and without a separator, so it
    // is measured that way.
    if (!any) tooLong = static_cast<int>(GridCerca->Cells(1, GridCerca->Row()).size()) > MaximumLength;
    if (!tooLong) return;
    ModalResult = mrNone;
    ShowMessageByNumber(264, dkWarning, dbOK, 0, static_cast<uint16_t>(Tag));
    if (GridCerca->CanFocus()) GridCerca->SetFocus();
}

void TZQ7BUSGRF::ZQ7BotoF2Click() {
    // mrYes counts as acceptance in ShowSearchGridForm and is passed on, so the caller can tell
    // this button from the accept button.
    if (ZQ7BotoF2->Visible()) ModalResult = mrYes;
}

void TZQ7BUSGRF::GridCercaDblClick() {
    // The mouse press before it recorded whether it hit the titles; a double click there must not
    // accept the current line.
    if (!TitleRowPressed) AceptarClick();
}

void TZQ7BUSGRF::GridCercaKeyDown(uint16_t& Key, TShiftState) {
    if (Key == VK_RETURN) {
        // Reached for single selection, since FormKeyDown takes Return itself when several rows
        // may be chosen.
        ModalResult = mrOk;
        Key = 0;
    } else if (Key == VK_TAB) {
        if (SearchEdits) {
            if (CodiBusca->CanFocus()) CodiBusca->SetFocus();
        } else {
            // Tab sorts by the next column and wraps round: after column 2 of three comes column
            // 0.
            const int next = LastSortedColumn + 1 >= GridCerca->ColCount() ? 0 : LastSortedColumn + 1;
            GridCercaTitolClick(next);
        }
        Key = 0;
    }
}

void TZQ7BUSGRF::GridCercaMouseDown(TMouseButton Button, int Y) {
    if (Button != mbLeft) return;
    int col, row;
    // Only the row matters here, so the column is looked up at x = 0.
    GridCerca->MouseToCell(0, Y, col, row);
    TitleRowPressed = row >= 0 && row < GridCerca->FixedRows;
}

// Common entry for sorting, used by title clicks, the Tab key, the search edits when entered and
// the opening of the window. It also makes the sorted column the searched one.
void TZQ7BUSGRF::GridCercaTitolClick(int Column) {
    if (SearchEdits && Column > 1) return;
    // Without title sorting and search edits, one kind of sort remains: a column other than the
    // first, before the window is shown.
    if (!TitleSorting && !SearchEdits && (shown_ || Column == 0)) return;
    // With search edits the focused edit decides the order, so a press on the titles only clears
    // its flag.
    if (SearchEdits && TitleRowPressed) {
        TitleRowPressed = false;
        return;
    }
    // Sorting the same column again reverses it. With search edits the order stays ascending,
    // which the plain text search in IncrementalSearch needs.
    if (SearchEdits || Column != LastSortedColumn) Descending = false;
    else Descending = !Descending;
    SearchColumn = static_cast<uint16_t>(Column);
    LastSortedColumn = Column;
    GridCerca->SortByColumn(Column, Descending);
    GridCerca->Invalidate();
}

TColor TZQ7BUSGRF::GridCercaObteColor(int, int ARow) {
    // The current line keeps the highlight a row-selecting grid gives it,
    // even while the focus is in a search edit.
    if (ARow == GridCerca->Row()) return clHighlight;
    return static_cast<TColor>(ZQ7GLOB->FieldBackColour);
}

// One edit is in use at a time: entering this one empties the other and sorts by the code column.
void TZQ7BUSGRF::CodiBuscaEnter() {
    SearchColumn = 0;
    ConcepteBusca->SetText("");
    GridCercaTitolClick(0);
}

void TZQ7BUSGRF::ConcepteBuscaEnter() {
    SearchColumn = 1;
    CodiBusca->SetText("");
    GridCercaTitolClick(1);
}

void TZQ7BUSGRF::SearchEditKeyDown(TZQ7Edit* Edit, uint16_t& Key) {
    // Backspace with the cursor at the start and nothing selected jumps to the other edit; in
    // other positions it deletes as usual.
    if (Key != VK_BACK || Edit->SelStart() != 0 || Edit->SelLength() != 0) return;
    Key = 0;
    TZQ7Edit* other = Edit == CodiBusca ? ConcepteBusca : CodiBusca;
    if (other->CanFocus()) other->SetFocus();
}

void TZQ7BUSGRF::EditBuscaChange(TZQ7Edit* Edit) {
    // Only a change in the visible edit that holds the focus starts a search. ShowSearchGridForm
    // fills both edits itself and therefore calls IncrementalSearch directly.
    if (Edit->Visible() && Edit->HoldsFocus()) IncrementalSearch();
}

void TZQ7BUSGRF::EditKeyPress(char& Key) {
    if (Key != '\r') return;
    Key = 0;
    // Goes through the button, so Return in an edit gets the same checks as a click.
    Aceptar->PerformClick();
}

// Runs one search from set-up to result. SetUp fills the form, the window is laid out, sorted and
// placed on the starting row, and after acceptance Code and Description are replaced. When the
// user cancels, both strings stay as they were.
int ShowSearchGridForm(const TSearchGridSetUp& SetUp, TObject* Owner, std::string& Code, std::string& Description) {
    auto* f = new TZQ7BUSGRF(Application);
    int result = mrCancel;
    try {
        f->SetUpAgain = false;
        // Phase 1 has to come before the layout, because visibility, column widths and sorting all
        // depend on what it sets.
        SetUp(Owner, f, 1);
        TZQ7SGrid* g = f->GridCerca;
        f->CodiBusca->SetVisible(f->SearchEdits);
        f->ConcepteBusca->SetVisible(f->SearchEdits && g->ColCount() > 1);
        // Must precede SizeColumns, which adds room for the sort mark while title sorting is on.
        if (f->SearchEdits) f->TitleSorting = false;
        if (f->TitleSorting)
            g->OnInformaSiColumnaOrdenada = [f, g](int c) {
                // The mark belongs to the column last sorted, which GridCercaTitolClick stores in
                // SearchColumn; the other columns show none.
                if (c != f->SearchColumn || g->FixedRows < 1) return tosg_Cap;
                return f->Descending ? tosg_Descendent : tosg_Ascendent;
            };
        g->TabStop = !f->SearchEdits;
        f->Aceptar->TabStop = !f->SearchEdits;
        f->Sortir->TabStop = !f->SearchEdits;
        TranslateComponent(f);

        // SizeColumns keeps these top positions and heights and replaces the widths.
        f->CodiBusca->SetBounds(0, 12, 100, 21);
        f->ConcepteBusca->SetBounds(103, 12, 200, 21);
        g->SetBounds(0, f->SearchEdits ? 41 : 16, g->Width(), g->Height());
        f->SizeColumns();
        // Needs the grid width from SizeColumns, and TrackingSizes needs this value in turn.
        f->FixedWidth = g->Width() + (XPLook() ? 62 : 54);
        int height = f->Height();
        if (!f->SearchEdits) height += 5;
        int minW, maxW, minH, maxH;
        f->TrackingSizes(minW, maxW, minH, maxH);
        // Without search edits the constructor's height of 400 becomes 405, inside the themed
        // range of 396 to 696.
        f->SetBounds(f->Left(), f->Top(), f->FixedWidth, std::clamp(height, minH, maxH));
        f->applyTrackingSizes();
        // Called directly, because Qt holds back resize events for a window that is not shown yet.
        f->FormResize();
        PlaceFormStandard(f);

        // The first sort without search edits must happen while shown_ is still false, or
        // GridCercaTitolClick would refuse it when title sorting is off.
        if (f->SearchEdits) f->SetActiveControl(f->SearchColumn == 1 ? f->ConcepteBusca : f->CodiBusca);
        else f->GridCercaTitolClick(f->SearchColumn);
        g->ShiftRowSelect = f->MultiSelection;
        g->ShiftRangeSelect = f->MultiSelection;
        if (f->MultiSelection) {
            // Adds a hidden column for the row marks. With two visible columns and none hidden
            // before, its index is 2, just past the visible ones.
            g->ColumnesNoVisibles += 1;
            g->SelectionColumn = g->ColCount() + g->ColumnesNoVisibles - 1;
            for (int r = 1; r < g->RowCount(); ++r) g->SetRowSelected(r, false, false);
            g->RangeSelect = true;
            f->SetActiveControl(g);
        }
        // Both texts are filled in, but the search uses the one that belongs to SearchColumn.
        if (!Trim(Code).empty() || !Trim(Description).empty()) {
            f->CodiBusca->SetText(Code);
            f->ConcepteBusca->SetText(Description);
            f->IncrementalSearch();
        } else if (g->RowCount() > 1) {
            g->MoveTo(g->Col(), 1);
        }
        // Comes after the search has moved the line, so the mark lands on the starting row.
        if (f->MultiSelection && g->RowCount() > 1) g->SetRowSelected(g->Row(), true, false);

        f->shown_ = true;
        const int r = f->ShowModal();
        // A grid with nothing but its title row returns mrCancel even when the user accepted.
        if ((r == mrOk || r == mrYes) && g->RowCount() > 1) {
            result = r;
            // A set-up that asked for it gets a second call, phase 2, before the chosen cells are
            // read.
            if (f->SetUpAgain) SetUp(Owner, f, 2);
            if (f->MultiSelection) {
                std::string codes, descriptions;
                for (int row = 1; row < g->RowCount(); ++row) {
                    if (!g->IsRowSelected(row) || g->IsRowBlank(row)) continue;
                    // Byte 2 ends each entry, the last one too. Codes and descriptions are joined
                    // in the same row order, so their entries correspond.
                    codes += g->Cells(f->CodeColumn, row) + '\x02';
                    descriptions += g->Cells(1, row) + '\x02';
                }
                // With no filled row marked, the current line is the choice, here without the
                // closing byte.
                if (codes.empty()) {
                    codes = g->Cells(f->CodeColumn, g->Row());
                    descriptions = g->Cells(1, g->Row());
                }
                Code = codes;
                Description = descriptions;
            } else if (g->RowCount() == 2 && g->IsRowBlank(1)) {
                // A single blank data row stands for an empty list: the strings are cleared and
                // the acceptance becomes a cancel.
                Code.clear();
                Description.clear();
                result = mrCancel;
            } else if (!g->IsRowBlank(g->Row())) {
                Code = g->Cells(f->CodeColumn, g->Row());
                Description = g->Cells(1, g->Row());
            }
        }
    } catch (...) {
        // The form is deleted on both ways out; an exception from SetUp or the dialog passes on to
        // the caller.
        delete f;
        throw;
    }
    delete f;
    return result;
}
