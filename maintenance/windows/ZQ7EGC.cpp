/*
 * Runs the window in which a user picks which fields a grid shows, in what order, how many leading
 * columns stay fixed and, when offered, a record condition or additional index orders. Configure
 * must come first: it takes the grid and file, fills the list of offered fields and copies the
 * grid's columns into the visible list. Buttons, keys and mouse drags then edit that list, whose
 * last row is an end marker and not a field. FixedCount and OrderCount are row numbers in it, so
 * code that adds or removes rows has to keep them in mind. Accepting checks the condition,
 * rebuilds the table's index if the additional orders changed, and only then saves the layout and
 * closes.
 */
#include "maintenance/windows/ZQ7EGC.h"

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "core/windows/ZQ7LSC.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "maintenance/windows/GridLayouts.h"
#include "maintenance/windows/ZQ7DGRID.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/StdCtrls.h"
#include "platform/rtl/StringList.h"
#include "xbase/CampoDefs.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ1PtrCBDLL.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7ESTRU.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Only the test is trimmed: a text that is not blank comes back with its own spaces. The fallback
// serves both a missing language object and a blank text.
std::string text(int Number, const std::string& Fallback) {
    const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
    const std::string t = lang ? lang->Text(Number) : std::string();
    return Trim(t).empty() ? Fallback : t;
}

// A message of the texts' library, in the program's own words without one.
int message(int Number, const std::string& Fallback, uint8_t Kind, uint16_t Buttons) {
    return ShowMessageBox(text(Number, Fallback), Kind, Buttons, 0, text(170, "Atenci\xF3n"));
}

// Both lists start alike, with one title row, no typing and no inserting by the user. The top of
// 40 and height of 320 set here are what layOut works from.
TZQ7SGrid* list(TForm* Owner, const char* Name, int Left, int Width) {
    auto* g = new TZQ7SGrid(Owner);
    g->SetName(Name);
    g->SetParent(Owner);
    g->SetColCount(2);
    g->FixedCols = 0;
    g->FixedRows = 1;
    g->RowSelect = true;
    g->FixarRowSelect = true;  // a click keeps the whole row chosen
    g->Escritura = false;
    g->PermetInserir = false;
    g->SetBounds(Left, 40, Width, 320);
    return g;
}

}  // namespace

TZQ7EGCF::TZQ7EGCF(TComponent* Owner) : TForm(Owner) {
    SetName("ZQ7EGCF");
    // Lets the form's KeyDown see each key before the focused control does; the shortcuts there
    // depend on it.
    KeyPreview = true;
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    SetBounds(0, 0, 755, 480);
    Titol = new TLabel(this);
    Titol->SetName("Titol");
    Titol->SetParent(this);
    Titol->Alignment = taCenter;
    Titol->SetBounds(10, 10, 735, 22);
    Disponibles = list(this, "Disponibles", 10, 380);
    // The two widths add up to 360 of the list's 380 pixels, which leaves 20 free.
    Disponibles->ColWidths = {84, 380 - 84 - 20};
    Disponibles->SetCells(0, 0, text(306, "Campo"));
    Disponibles->SetCells(1, 0, text(307, "Descripci\xF3n"));
    Presentados = list(this, "Presentados", 420, 305);
    // The second column has no width because it only carries the field name. VisibleFields reads
    // it, so each row needs it filled as well as the title.
    Presentados->ColWidths = {260, 0};
    Presentados->ColumnesNoVisibles = 1;
    Presentados->SetCells(0, 0, text(307, "Descripci\xF3n"));
    LCondicions = new TLabel(this);
    LCondicions->SetName("LCondicions");
    LCondicions->SetParent(this);
    LCondicions->SetCaption(text(349, "Condici\xF3n"));
    LCondicions->SetBounds(10, 374, 80, 18);
    EditCondiciones = new TZQ7Edit(this);
    EditCondiciones->SetName("EditCondiciones");
    EditCondiciones->SetParent(this);
    EditCondiciones->ManualIntroRetro = true;
    EditCondiciones->SetBounds(96, 372, 649, 22);
    BotoCampsIni = new TZQ7Boto2Lin(this);
    BotoCampsIni->SetName("BotoCampsIni");
    BotoCampsIni->SetParent(this);
    BotoCampsIni->SetCaption2Lin(text(331, "Campos#Iniciales"));
    BotoCampsIni->SetBounds(8, 436, 100, 34);
    BotoCampsIni->OnClick = [this](TObject*) { InitialFields(); };
    BotoCampoFijo = new TZQ7Boto2Lin(this);
    BotoCampoFijo->SetName("BotoCampoFijo");
    BotoCampoFijo->SetParent(this);
    BotoCampoFijo->SetCaption2Lin(text(344, "Campo#Fijo"));
    BotoCampoFijo->SetBounds(110, 436, 100, 34);
    BotoCampoFijo->OnClick = [this](TObject*) { FixedField(); };
    BotoCampoOrden = new TZQ7Boto2Lin(this);
    BotoCampoOrden->SetName("BotoCampoOrden");
    BotoCampoOrden->SetParent(this);
    BotoCampoOrden->SetCaption2Lin(text(362, "Orden#Adicional"));
    // Same place as BotoCampoFijo: Configure shows one or the other, never both.
    BotoCampoOrden->SetBounds(110, 436, 100, 34);
    BotoCampoOrden->SetVisible(false);
    BotoCampoOrden->OnClick = [this](TObject*) { OrderField(); };
    // Rows dragged with the mouse from one list onto the other.
    MarcaInsercio = new TPanel(this);
    MarcaInsercio->SetName("MarcaInsercio");
    MarcaInsercio->SetParent(this);
    MarcaInsercio->SetColor(0);
    MarcaInsercio->SetVisible(false);
    for (TZQ7SGrid* g : {Disponibles, Presentados}) {
        g->OnMouseDown = [this, g](TObject*, TMouseButton Button, TShiftState, int X, int Y) {
            int c = -1, r = -1;
            g->MouseToCell(X, Y, c, r);
            // A press on the title row or with another button leaves no source list, so the move
            // and release handlers ignore what follows.
            pressed_ = Button == mbLeft && r >= 1 ? g : nullptr;
            pressX_ = X;
            pressY_ = Y;
        };
        g->OnMouseMove = [this, g](TObject*, TShiftState Shift, int X, int Y) {
            if (pressed_ != g || !(Shift & ssLeft)) return;
            // A small slip during a click is not a drag: the two distances must add up to more
            // than 4. Moving 3 across and 2 down starts one, 2 and 2 does not.
            if (!dragging_ && std::abs(X - pressX_) + std::abs(Y - pressY_) > 4) startDrag(g);
            if (dragging_) dragMove(g, X, Y);
        };
        g->OnMouseUp = [this, g](TObject*, TMouseButton Button, TShiftState, int X, int Y) {
            // The release must belong to the list where the press began. Without a drag under way
            // it only forgets the press, and the click stays a plain selection.
            if (Button != mbLeft || pressed_ != g) return;
            pressed_ = nullptr;
            if (dragging_) endDrag(g, X, Y);
        };
    }
    Presentados->OnDragOver = [this](TObject*, TObject*, int X, int Y, TDragState, bool& Accept) {
        Accept = DragOverVisible(X, Y);
    };
    CheckImatges = new TZQ7CheckBox(this);
    CheckImatges->SetName("CheckImatges");
    CheckImatges->SetParent(this);
    CheckImatges->SetCaption(text(364, "Im\xE1genes"));
    CheckImatges->SetBounds(420, 40, 305, 19);
    CheckImatges->SetVisible(false);
    EditCondiciones->OnPulsaBusca = [this](TObject*) { ChooseConditionField(); };
    ConditionFields = std::make_unique<TStringList>();
    BotoINS = new TZQ7BotoINS(this);
    BotoINS->SetName("BotoINS");
    BotoINS->SetParent(this);
    BotoINS->SetBounds(560, 436, 34, 34);
    BotoINS->OnClick = [this](TObject*) { AddSelected(); };
    BotoDEL = new TZQ7BotoDEL(this);
    BotoDEL->SetName("BotoDEL");
    BotoDEL->SetParent(this);
    BotoDEL->SetBounds(596, 436, 34, 34);
    BotoDEL->OnClick = [this](TObject*) { DeleteVisible(); };
    BotoAceptar = new TZQ7BotoAceptar(this);
    BotoAceptar->SetName("BotoAceptar");
    BotoAceptar->SetParent(this);
    BotoAceptar->SetCaption("OK");
    BotoAceptar->SetBounds(642, 436, 52, 34);
    BotoAceptar->OnClick = [this](TObject*) { AceptarClick(); };
    BotoSortir = new TZQ7BotoSalir(this);
    BotoSortir->SetName("BotoSortir");
    BotoSortir->SetParent(this);
    BotoSortir->SetCaption("SAL");
    BotoSortir->Cancel = true;
    BotoSortir->ModalResult = mrCancel;
    BotoSortir->SetBounds(696, 436, 52, 34);
}

TZQ7EGCF::~TZQ7EGCF() = default;

void TZQ7EGCF::Configure(TZQ7DBGrid* Grid, int FileNumber, int OrderCount, int Fixed, bool ConditionVisible,
                         const std::string& Condition, bool ImagesVisible, bool ImagesChecked) {
    // Checked before any member is changed, so a refused call leaves the window as it was. The
    // file number indexes Fitxers below.
    if (!Grid || FileNumber < 0 || FileNumber >= ZQ7FitxersCount) throw Exception("The global edit has no file");
    // Kept as received, before the clamp below, so that Reconfigure can repeat the same call.
    // AceptarClick also looks here to know whether the window was opened for orders.
    opened_ = {OrderCount, Fixed, ConditionVisible, ImagesVisible, ImagesChecked, Condition};
    // The parameter hides the member of the same name, hence this->. Outside values are pulled in:
    // 7 becomes 5 and -1 becomes 0.
    this->OrderCount = std::clamp(OrderCount, 0, 5);
    SavedFixedCount = Fixed;
    CheckImatges->SetVisible(ImagesVisible);
    CheckImatges->SetChecked(ImagesChecked);
    BotoCampoFijo->SetVisible(this->OrderCount == 0);
    BotoCampoOrden->SetVisible(this->OrderCount > 0);
    grid_ = Grid;
    fileNumber_ = FileNumber;
    FixedCount = Fixed;
    const ZQ7DefFitx& entry = ZQ7GLOB->Fitxers[static_cast<size_t>(FileNumber)];
    Titol->SetCaption(this->OrderCount > 0 ? text(343, "Campos de Orden Adicional")
                                           : text(301, "Campos de la Edici\xF3n Global"));
    SetCaption(" " + text(308, "Fichero de") + " " + entry.Name);
    HelpContext = ConditionVisible ? 23330 : 23040;
    LCondicions->SetVisible(ConditionVisible);
    EditCondiciones->SetVisible(ConditionVisible);
    EditCondiciones->SetText(Condition);
    // The fields the file offers to the global edit.
    std::vector<std::pair<std::string, std::string>> offered;  // name, title
    ConditionFields->Clear();
    ConditionFields->Add(IntToStr(entry.CaptionBase));
    const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
    if (entry.FieldDefs)
        for (int i = 0; i < entry.FieldDefs->Count(); ++i) {
            const TCampoDef& d = entry.FieldDefs->GetItem(i);
            if (d.Detail != 1 && d.Detail != 2) continue;
            std::string title = Trim(FieldCaptionHook(FileNumber, i));
            // One of the file's base fields without a title is left out of both lists. A field
            // after them is offered even when it has none.
            if (i < entry.BaseFieldCount && title.empty()) continue;
            // Caption texts follow the base number by field position: with a base of 100, the
            // field at index 0 uses text 101. If that is blank the title serves, and then the
            // field name.
            std::string caption = lang ? Trim(lang->CaptionText(entry.CaptionBase + i + 1)) : std::string();
            if (caption.empty()) caption = title.empty() ? d.Name : title;
            ConditionFields->Add(d.Name + '\x02' + caption);
            // Done after the condition line is added, so the chooser keeps the friendlier caption
            // while the available list shows the bare name.
            if (i >= entry.BaseFieldCount) title = d.Name;
            offered.emplace_back(d.Name, title);
        }
    // At least the title row and one more, since row 1 is selected below even when no field is
    // offered.
    Disponibles->SetRowCount(std::max<int>(2, static_cast<int>(offered.size()) + 1));
    for (size_t i = 0; i < offered.size(); ++i) {
        Disponibles->SetCells(0, static_cast<int>(i) + 1, offered[i].first);
        Disponibles->SetCells(1, static_cast<int>(i) + 1, offered[i].second);
    }
    Disponibles->SetRow(1);
    // The grid's columns, then the end row.
    std::vector<std::pair<std::string, std::string>> shown;  // title, name
    for (int c = 0; c < Grid->ColumnCount(); ++c) {
        const TZQ7DBColumn& col = Grid->Column(c);
        shown.emplace_back(col.Title.empty() ? col.FieldName : col.Title, col.FieldName);
    }
    fillVisible(shown);
    layOut();
    SetActiveControl(Presentados);
}

void TZQ7EGCF::layOut() {
    // The images box takes the visible list's top.
    const int top = CheckImatges->Visible() ? 61 : 40;
    Presentados->SetBounds(Presentados->Left(), top, Presentados->Width(), Disponibles->Height() - (top - 40));
}

void TZQ7EGCF::Reconfigure() {
    // A copy, because Configure takes the condition by reference and writes opened_ itself.
    const Opened o = opened_;
    Configure(grid_, fileNumber_, o.orders, o.fixed, o.conditionVisible, o.condition, o.imagesVisible,
              o.imagesChecked);
}

void TZQ7EGCF::addVisible(int Row, const std::string& Title, const std::string& Name) {
    // A row number past the end makes the list longer; any other pushes that row and those below
    // it down. The counts are not touched, so callers insert below the fixed rows.
    if (Row >= Presentados->RowCount()) Presentados->SetRowCount(Row + 1);
    else Presentados->InsertRowAt(Row);
    Presentados->SetCells(0, Row, Title);
    Presentados->SetCells(1, Row, Name);
}

std::vector<std::string> TZQ7EGCF::VisibleFields() const {
    std::vector<std::string> names;
    // Needs both a title and a name, which is how the end row drops out: it has a title but an
    // empty name.
    for (int r = 1; r < Presentados->RowCount(); ++r)
        if (!Trim(Presentados->Cells(1, r)).empty() && !Trim(Presentados->Cells(0, r)).empty())
            names.push_back(Presentados->Cells(1, r));
    return names;
}

void TZQ7EGCF::AddSelected() {
    const int from = Disponibles->Row();
    if (from < 1 || from >= Disponibles->RowCount()) return;
    // The insertion point is kept below the fixed rows and no lower than the end row, which is
    // pushed down and stays last. With two fixed rows and row 1 current, the fields go in at row
    // 3.
    int at = Presentados->Row();
    if (at < 1) at = 1;
    if (at <= FixedCount) at = FixedCount + 1;
    if (at >= Presentados->RowCount()) at = Presentados->RowCount() - 1;
    // The selected rows, top to bottom.
    int top = from, bottom = from;
    // The selection is cut to real rows, so the title row is never copied.
    if (Disponibles->RangeSelect) {
        top = std::max(1, Disponibles->SelectionTop());
        bottom = std::min(Disponibles->RowCount() - 1, Disponibles->SelectionBottom());
    }
    // The columns change places here: the available list holds name then title, the visible one
    // title then name. Available rows 4 to 6 added at 3 become rows 3, 4 and 5.
    for (int r = top; r <= bottom; ++r, ++at) addVisible(at, Disponibles->Cells(1, r), Disponibles->Cells(0, r));
    // The loop leaves this one below the last added row, so adding again continues after it.
    Presentados->SetRow(at);
}

// ---- dragging between the lists ------------------------------------------------------

int TZQ7EGCF::visibleRowAt(int Y) const {
    int c = -1, r = -1;
    // X is held at 4 because only the height matters. The row starts as -1, a value the callers
    // refuse.
    Presentados->MouseToCell(4, Y, c, r);
    return r;
}

bool TZQ7EGCF::DragOverVisible(int X, int Y) {
    // Rows dragged from the visible list itself are refused, so dragging does not reorder it.
    if (!dragging_ || pressed_ != Disponibles) return false;
    // Blank rows go while fields are dragged over the list, from the bottom up.
    for (int r = Presentados->RowCount() - 2; r >= 1; --r)
        if (Trim(Presentados->Cells(0, r)).empty() && Trim(Presentados->Cells(1, r)).empty()) {
            Presentados->DeleteRows(r, r);
            // Removing a fixed row leaves one fewer: if row 2 is blank and three are fixed, two
            // remain fixed.
            if (r <= FixedCount) --FixedCount;
        }
    // Above the first row or below the list it scrolls a row at a time.
    const int top = Presentados->TopRow();
    if (X >= 0 && X < Presentados->Width()) {
        if (Y < Presentados->DefaultRowHeight && top > 1) Presentados->ScrollTo(top - 1);
        else if (Y >= Presentados->Height()) Presentados->ScrollTo(top + 1);
    }
    const int r = X >= 0 && X < Presentados->Width() && Y >= 0 && Y < Presentados->Height() ? visibleRowAt(Y) : -1;
    // The end row counts as a target, since inserting there puts the fields after the last one.
    // Fixed rows do not, as that would push new fields in among them.
    const bool accept = r > FixedCount && r >= 1 && r < Presentados->RowCount();
    MarcaInsercio->SetVisible(accept);
    if (accept) {
        // The upper edge of row r, with one row added for the title. With row 3 at the top, row 5
        // starts three row heights down. The two-pixel mark then lies across that edge.
        const int y = (r - Presentados->TopRow() + 1) * (Presentados->DefaultRowHeight + Presentados->GridLineWidth);
        MarcaInsercio->SetBounds(Presentados->Left() + 2, Presentados->Top() + y - 1, Presentados->Width() - 4, 2);
    }
    return accept;
}

bool TZQ7EGCF::DropOnVisible(int From, int To, int X, int Y) {
    // The row is worked out again at the drop, not taken from the last move, as that move may have
    // scrolled the list or removed rows.
    const int r = X >= 0 && X < Presentados->Width() && Y >= 0 && Y < Presentados->Height() ? visibleRowAt(Y) : -1;
    if (r <= FixedCount || r < 1 || r >= Presentados->RowCount()) return false;
    From = std::max(From, 1);
    To = std::min(To, Disponibles->RowCount() - 1);
    // Inserted one by one from the last, so that they keep their order.
    for (int i = To; i >= From; --i) addVisible(r, Disponibles->Cells(1, i), Disponibles->Cells(0, i));
    Presentados->SetRow(r);
    // False when nothing was left between From and To after cutting them to the available rows.
    return To >= From;
}

bool TZQ7EGCF::DropOnAvailable(int From, int To) {
    // Never the fixed rows nor the end row.
    From = std::max(From, FixedCount + 1);
    // RowCount - 2 is the last field row. With six rows and one fixed, a selection of 1 to 5 is
    // cut to 2 to 4.
    To = std::min(To, Presentados->RowCount() - 2);
    if (From > To) {
        SoundBeep(0);
        return false;
    }
    Presentados->DeleteRows(From, To);
    // Selects the row that moved up into the gap, or the end row if nothing followed.
    Presentados->SetRow(std::min(From, Presentados->RowCount() - 1));
    return true;
}

void TZQ7EGCF::startDrag(TZQ7SGrid* Source) {
    dragging_ = true;
    drag_ = std::make_unique<TZQ7SGridDragObject>(Source, Source == Disponibles ? Presentados : Disponibles);
    Source->SetCursor(crDrag);
}

void TZQ7EGCF::dragMove(TZQ7SGrid* Source, int X, int Y) {
    TZQ7SGrid* target = Source == Disponibles ? Presentados : Disponibles;
    // The mouse handlers give points in the source list's coordinates, so they pass through the
    // screen to become the target's.
    const TPoint p = target->ScreenToClient(Source->ClientToScreen(TPoint{X, Y}));
    const bool inside = p.X >= 0 && p.X < target->Width() && p.Y >= 0 && p.Y < target->Height();
    // DragOverVisible does more than answer: it also scrolls the list, drops blank rows and moves
    // the insertion mark. The other list only needs the mouse inside it.
    bool accept = target == Presentados ? DragOverVisible(p.X, p.Y) : inside;
    if (drag_) drag_->GetDragCursor(accept, Source->ClientToScreen(TPoint{X, Y}).X, Source->ClientToScreen(TPoint{X, Y}).Y);
    Source->SetCursor(accept ? crDrag : crNoDrop);
}

void TZQ7EGCF::endDrag(TZQ7SGrid* Source, int X, int Y) {
    // Read before the drag object is released below. Without one, the source's current row stands
    // for the selection.
    const TRect rows = drag_ ? drag_->SourceSelection() : TRect{0, Source->Row(), 0, Source->Row()};
    drag_.reset();
    dragging_ = false;
    MarcaInsercio->SetVisible(false);
    Source->SetCursor(crDefault);
    TZQ7SGrid* target = Source == Disponibles ? Presentados : Disponibles;
    const TPoint p = target->ScreenToClient(Source->ClientToScreen(TPoint{X, Y}));
    const bool inside = p.X >= 0 && p.X < target->Width() && p.Y >= 0 && p.Y < target->Height();
    bool dropped = false;
    // DropOnVisible checks the point itself; DropOnAvailable takes no point, so it is called only
    // when the mouse is inside.
    if (target == Presentados) dropped = DropOnVisible(rows.Top, rows.Bottom, p.X, p.Y);
    else if (inside) dropped = DropOnAvailable(rows.Top, rows.Bottom);
    if (dropped && BotoAceptar->CanFocus()) BotoAceptar->SetFocus();
}

void TZQ7EGCF::DeleteVisible() {
    const int row = Presentados->Row();
    // The end row stays.
    if (row < 1 || row >= Presentados->RowCount() - 1) {
        SoundBeep(0);
        return;
    }
    Presentados->DeleteRows(row, row);
    if (row <= FixedCount) --FixedCount;
}

void TZQ7EGCF::fillVisible(const std::vector<std::pair<std::string, std::string>>& Rows) {
    // Two more than the fields, for the title and end rows: three fields make five rows, with the
    // end marker in row 4.
    Presentados->SetRowCount(static_cast<int>(Rows.size()) + 2);
    for (size_t i = 0; i < Rows.size(); ++i) {
        Presentados->SetCells(0, static_cast<int>(i) + 1, Rows[i].first);
        Presentados->SetCells(1, static_cast<int>(i) + 1, Rows[i].second);
    }
    const int end = static_cast<int>(Rows.size()) + 1;
    Presentados->SetCells(0, end, text(304, "(Fin de la lista)"));
    // The empty name is what marks this row as no field for VisibleFields and WantedOrders.
    Presentados->SetCells(1, end, "");
    Presentados->SetRow(1);
}

void TZQ7EGCF::InitialFields() {
    if (OrderCount > 0) {
        // Back to the fixed rows it was opened with, then the end row.
        FixedCount = SavedFixedCount;
        while (Presentados->RowCount() - 2 > FixedCount) Presentados->DeleteRows(FixedCount + 1, FixedCount + 1);
        // With both counts equal, WantedOrders has no rows to return.
        OrderCount = FixedCount;
        return;
    }
    std::vector<std::pair<std::string, std::string>> rows;
    // Rows without a name are passed over, such as the empty one kept when the file offers no
    // fields.
    for (int r = 1; r < Disponibles->RowCount(); ++r)
        if (!Disponibles->Cells(0, r).empty()) rows.emplace_back(Disponibles->Cells(1, r), Disponibles->Cells(0, r));
    fillVisible(rows);
    FixedCount = 2;
}

void TZQ7EGCF::FixedField() {
    const int row = Presentados->Row();
    if (row < 1 || row >= Presentados->RowCount() - 1) return;
    // With three rows fixed, choosing row 3 leaves two, choosing row 1 leaves none and choosing
    // row 5 fixes five.
    FixedCount = row <= FixedCount ? row - 1 : row;
}

void TZQ7EGCF::OrderField() {
    const int row = Presentados->Row();
    const int end = Presentados->RowCount() - 1;
    // Orders come from rows after the fixed ones, before the end row and within the first five.
    // This also keeps FixedCount below 5, so the clamp's bounds are in order.
    if (row <= FixedCount || row >= end || row > 5) return;
    // Choosing the last order's row again drops it: 4 becomes 3. Another row becomes the new last
    // one, so choosing row 2 shortens the orders to it.
    OrderCount = OrderCount == row ? row - 1 : row;
    OrderCount = std::clamp(OrderCount, FixedCount, 5);
}

bool TZQ7EGCF::ConditionValid() {
    const std::string typed = Trim(EditCondiciones->Text());
    if (typed.empty()) return true;
    // Stays false if the table is absent or closed or the text does not parse, so a typed
    // condition passes only when the engine could check it.
    bool logical = false;
    TZQ7Taula* table = grid_ ? grid_->Table() : nullptr;
    if (table && table->Active()) {
        TZQ1PtrCBDLL* b = table->GetPtrCBDLL();
        if (CbExprH* e = CbExpr4Parse(b, table->Handle(), ConvertConditionWords(typed))) {
            logical = CbExpr4Type(b, e) == 'L';
            // The parsed expression is ours to free, whatever its type turned out to be.
            CbExpr4Free(b, e);
        }
    }
    if (logical) return true;
    message(346, "La condici\xF3n no es v\xE1lida: ha de dar verdadero o falso", dkError, dbOK);
    if (EditCondiciones->Visible() && EditCondiciones->CanFocus()) EditCondiciones->SetFocus();
    return false;
}

void TZQ7EGCF::ChooseConditionField() {
    if (!EditCondiciones->Visible()) return;
    const int chosen = ChooseFromFieldList(*ConditionFields, Disponibles->FrameColor(), Disponibles->FrameHighlightColor());
    if (chosen < 1 || chosen >= ConditionFields->Count()) return;
    const std::string line = ConditionFields->Strings(chosen);
    // The stored line holds the name, the \x02 mark and the caption; only the name belongs in the
    // condition.
    const std::string name = line.substr(0, line.find('\x02'));
    std::string t = EditCondiciones->Text();
    const int at = std::clamp(EditCondiciones->SelStart(), 0, static_cast<int>(t.size()));
    t.insert(static_cast<size_t>(at), name);
    EditCondiciones->SetText(t);
    // Leaves the caret after the inserted name, ready for typing: from 4, a name of five letters
    // puts it at 9.
    EditCondiciones->SetSelStart(at + static_cast<int>(name.size()));
    if (EditCondiciones->CanFocus()) EditCondiciones->SetFocus();
}

std::vector<std::string> TZQ7EGCF::WantedOrders() const {
    std::vector<std::string> wanted;
    // With one fixed row and an order count of 3, rows 2 and 3 are the wanted orders.
    for (int r = FixedCount + 1; r <= OrderCount && r < Presentados->RowCount() - 1; ++r)
        if (!Trim(Presentados->Cells(1, r)).empty()) wanted.push_back(Presentados->Cells(1, r));
    return wanted;
}

bool TZQ7EGCF::RebuildAdditionalOrders() {
    // Leaves out the title and end rows. This limit is applied last, so an order count of 4 over
    // three field rows becomes 3.
    const int fieldRows = Presentados->RowCount() - 2;
    OrderCount = std::min(OrderCount, 5);
    OrderCount = std::max(OrderCount, FixedCount);
    OrderCount = std::min(OrderCount, fieldRows);
    TZQ7Taula* table = grid_->Table();
    if (!table) throw Exception("The additional orders need the grid's table");
    const ZQ7DefFitx& entry = ZQ7GLOB->Fitxers[static_cast<size_t>(fileNumber_)];
    // The declared tags are taken as the first index definitions, so those from this position on
    // are the additional orders.
    const int declared = CountNulItems(entry.Tags);
    const std::vector<std::string> wanted = WantedOrders();
    std::vector<std::string> existing;
    TIndexDefs& defs = table->IndexDefs();
    for (int i = declared; i < defs.Count(); ++i) {
        const TIndexDef& d = defs[i];
        existing.push_back(d.Expression.empty() ? d.Fields : d.Expression);
    }
    auto same = [](const std::string& A, const std::string& B) { return UpperCase(Trim(A)) == UpperCase(Trim(B)); };
    // The sizes are compared first because std::equal reads as many existing entries as there are
    // wanted ones. A change of order alone counts as a difference.
    const bool equal = wanted.size() == existing.size() && std::equal(wanted.begin(), wanted.end(), existing.begin(), same);
    // Nothing to rebuild, and no table is closed, when there are no additional orders and none are
    // chosen, or when the lists match.
    if ((declared == defs.Count() && OrderCount == FixedCount) || equal) return true;
    // A copy, so the added tags reach only this rebuild and not the shared file definitions.
    ZQ7DefFitx definition = entry;
    // Tags are separated by a zero character. It is built with a count because the literal "\0"
    // would convert to an empty string.
    for (const std::string& name : wanted) definition.Tags += (definition.Tags.empty() ? "" : std::string(1, '\0')) + name;
    // Where the grid's table is open is where its index is rebuilt.
    const std::string folder = table->Subdir(), base = StripExtension(table->TableName());
    const bool onServer = ClientServerMode && table->ServerSide;
    // Every table of the grid's window over the same file lets it go (the
    // window's own, its bar's search table) and opens again afterwards.
    std::vector<TZQ7Taula*> closed;
    const std::string file = table->GetFileName();
    // Held in a std::function so that it can call itself for the components each component owns.
    // The grid's own table is skipped, as it is closed separately below.
    std::function<void(TComponent*)> closeOver = [&](TComponent* c) {
        for (int i = 0; i < c->ComponentCount(); ++i) {
            TComponent* k = c->Components(i);
            if (auto* t = dynamic_cast<TZQ7Taula*>(k); t && t != table && t->Active() && SameFileName(t->GetFileName(), file)) {
                t->Close();
                closed.push_back(t);
            }
            closeOver(k);
        }
    };
    if (TCustomForm* form = GetParentForm(grid_)) closeOver(form);
    table->Close();
    // Placed first so that it is also the first to open again.
    closed.insert(closed.begin(), table);
    auto reopen = [&] {
        // Each table is tried by itself: one that fails to open does not keep the rest closed.
        for (TZQ7Taula* t : closed) try {
                OpenTableByNumber(t, 1001);
            } catch (const std::exception&) {
            }
    };
    // The company is taken for use alone first (no other station opens it
    // meanwhile); it tells the user itself when it is in use.
    const bool taken = ExclusiveTableHooks.Take != nullptr;
    // Without a hook this step is skipped, and giveBack then does nothing. On refusal the tables
    // closed above must open again before leaving.
    if (taken && !ExclusiveTableHooks.Take({}, true)) {
        reopen();
        return false;
    }
    auto giveBack = [&] {
        if (taken) ExclusiveTableHooks.GiveBack({});
    };
    // The index goes only while nobody else has the table open.
    {
        TZQ7Taula alone(nullptr);
        alone.SelectConnection(onServer);
        alone.SetExclusive(true);
        alone.SetSubdir(folder);
        alone.SetTableName(base + ".DBF");
        alone.NoRetry = true;
        try {
            alone.OpenWithRetry();
        } catch (const std::exception&) {
            // From here on each way out gives the company back before the window's tables are
            // opened again.
            giveBack();
            message(550, "El fichero est\xE1 en uso por otro usuario: no se puede usar en exclusiva", dkError, dbOK);
            reopen();
            return false;
        }
        // The exclusive hold ends before the index file is renamed and rebuilt.
        alone.Close();
    }
    // The old index waits aside (the rebuild keeps no tag of it) and comes
    // back when the new one cannot be made.
    const std::string cdx = folder + base + ".CDX", aside = folder + base + ".CDK";
    // An older .CDK is removed first, to free the name for the current index.
    ZQ1DeleteFile(aside, onServer);
    // True only if the index existed and was really moved, so the later steps never restore a copy
    // that was not made.
    const bool hadIndex = ZQ1FileExists(cdx, onServer) && ZQ1RenameFile(cdx, aside, onServer);
    const bool rebuilt = RebuildTableIndexes(base, onServer, definition, false, folder);
    // After success the old copy is deleted. After failure any partly made index goes first, and
    // the old one takes its name back only once that is free.
    if (hadIndex) {
        if (rebuilt) ZQ1DeleteFile(aside, onServer);
        else if (ZQ1DeleteFile(cdx, onServer) || !ZQ1FileExists(cdx, onServer)) ZQ1RenameFile(aside, cdx, onServer);
    }
    giveBack();
    reopen();
    if (!rebuilt) ShowMessageBox("No se han podido crear los \xF3rdenes adicionales de " + base + ".", dkError, dbOK, 0,
                                 text(170, "Atenci\xF3n"));
    return rebuilt;
}

void TZQ7EGCF::AceptarClick() {
    if (!ConditionValid()) return;
    // A hidden images box does not count, even if checked. Five fields with images pass and six
    // are refused.
    if (CheckImatges->Visible() && CheckImatges->Checked() && VisibleFields().size() > 5) {
        message(369, "Con im\xE1genes se presentan como m\xE1ximo cinco campos", dkError, dbOK);
        return;
    }
    // Blank rows between the title and the end row go.
    for (int r = Presentados->RowCount() - 2; r >= 1; --r)
        if (Trim(Presentados->Cells(0, r)).empty() || Trim(Presentados->Cells(1, r)).empty()) {
            // Here one blank cell is enough, while DragOverVisible needs both blank. This matches
            // VisibleFields, so row numbers and layout columns agree when FixedCount is used
            // below.
            Presentados->DeleteRows(r, r);
            if (r <= FixedCount) --FixedCount;
            if (r <= OrderCount) --OrderCount;
        }
    // Comes before the saving: if the index cannot be rebuilt, the window stays open and no layout
    // is written.
    if (OrderCount > 0 && !RebuildAdditionalOrders()) return;
    // The visible fields become the grid's layout, with the fixed columns.
    TZQ7DBGrid layout(this);
    // This grid is never shown; it lives only in this method, to carry the columns to
    // SaveGridLayout.
    layout.SetVisible(false);
    layout.SetDataSource(grid_->GetDataSource());
    for (const std::string& name : VisibleFields()) layout.AddColumn(name);
    // The fixed count may exceed the columns, for example two after InitialFields over a single
    // field, so it is capped.
    layout.SetFixedCols(std::min<int>(FixedCount, layout.ColumnCount()));
    // Taken from how the window was opened, because the current OrderCount may have dropped to
    // zero meanwhile.
    const bool orders = opened_.orders > 0;
    SaveGridLayout(layout, fileNumber_, std::string(1, ZQ7GLOB->UserLetter),
                   CheckImatges->Visible() && CheckImatges->Checked(), EditCondiciones->Text(),
                   orders ? OrderCount : 0, orders);
    // Detached from the shared data source before the temporary grid is destroyed on return.
    layout.SetDataSource(nullptr);
    // Set last, so an exception while saving leaves the window open.
    ModalResult = mrOk;
}

void TZQ7EGCF::KeyDown(uint16_t& Key, TShiftState Shift) {
    // Setting Key to 0 marks a key as used. The tests run in order, so Enter means add in the
    // available list, go to OK in the visible one and check the condition in its edit.
    if (Key == VK_RETURN && Disponibles->HoldsFocus()) {
        Key = 0;
        AddSelected();
        return;
    }
    if (Key == VK_DELETE && Presentados->HoldsFocus()) {
        Key = 0;
        DeleteVisible();
        return;
    }
    // The keys that move between the lists, the condition and OK.
    if ((Key == VK_TAB || Key == VK_RETURN) && Shift == TShiftState() && Presentados->HoldsFocus()) {
        Key = 0;
        if (BotoAceptar->CanFocus()) BotoAceptar->SetFocus();
        return;
    }
    if (Key == VK_RETURN && EditCondiciones->HoldsFocus()) {
        Key = 0;
        if (ConditionValid() && BotoAceptar->CanFocus()) BotoAceptar->SetFocus();
        return;
    }
    if (Key == VK_BACK && BotoAceptar->HoldsFocus()) {
        Key = 0;
        // Backspace on OK returns to the condition. When no condition is shown it discards the
        // changes instead.
        if (EditCondiciones->Visible() && EditCondiciones->CanFocus()) EditCondiciones->SetFocus();
        else Reconfigure();
        return;
    }
    if (Key == VK_F3 && Shift == TShiftState() && EditCondiciones->HoldsFocus()) {
        Key = 0;
        ChooseConditionField();
        return;
    }
    if (Key == VK_ESCAPE) {
        Key = 0;
        ModalResult = mrCancel;
        return;
    }
    // I, F and O press their buttons outside the condition.
    if ((Key == 'I' || Key == 'F' || Key == 'O') && Shift == TShiftState() && !EditCondiciones->HoldsFocus()) {
        TZQ7Boto2Lin* b = Key == 'I' ? BotoCampsIni : Key == 'F' ? BotoCampoFijo : BotoCampoOrden;
        // Remembered because Key is cleared before the action is chosen.
        const uint16_t pressed = Key;
        Key = 0;
        // The letter is used up even when its button is hidden. F and O therefore act only in the
        // mode that shows their button.
        if (!b->Visible() || !b->Enabled()) return;
        if (pressed == 'I') {
            InitialFields();
            if (BotoAceptar->CanFocus()) BotoAceptar->SetFocus();
        } else if (pressed == 'F') {
            FixedField();
        } else {
            OrderField();
        }
        // FixedField and OrderField change only the counts and no cells, so the list is told to
        // repaint.
        Presentados->Invalidate();
        return;
    }
    TForm::KeyDown(Key, Shift);
}
