/*
 * Builds the window in which the user picks and orders the fields of the preview's hint, and turns
 * the result into a ";"-separated list of field names. Both grids hold a caption in column 0 and
 * the field name in hidden column 1; rows are matched and saved by that name, the caption is for
 * the eye. The constructor creates and wires the controls, then Prepare must run once the opener
 * has set the public settings, because it fills the left grid first and the right one from it.
 * Keys, buttons and mouse drags all edit the right grid directly, and nothing is written until OK.
 * The button state and the insert mode decide what the keys and buttons do next.
 */
#include "printing/windows/ZQ7PRWHCF.h"

#include <QWidget>

#include <algorithm>
#include <cstdlib>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/windows/zq7IdiomF.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/StdCtrls.h"
#include "printing/ZQ7PRWHC.h"
#include "xbase/CampoDefs.h"

namespace {

// Gives the language's text for Number, or Fallback when no language is loaded or its text is
// blank. A text that is found comes back untrimmed.
std::string text(int Number, const std::string& Fallback) {
    const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
    const std::string t = lang ? lang->Text(Number) : std::string();
    return Trim(t).empty() ? Fallback : t;
}

// ShowList writes this caption and isEndRow compares with it, so both must take it from here or
// the end row is no longer recognised.
std::string endRowCaption() { return text(304, "(Fin de la lista)"); }

// The form becomes both owner and parent of the control, so the raw pointers kept in the form's
// members are not deleted by hand.
template <class T>
T* make(TZQ7PRWHCF* Form, const char* Name) {
    auto* c = new T(Form);
    c->SetName(Name);
    c->SetParent(Form);
    return c;
}

// Row 0 is the fixed heading and data starts at row 1, which is why the loops in this form start
// at 1. Column 1 is not shown but is read and written through Cells and SetCells like the other.
TZQ7SGrid* list(TZQ7PRWHCF* Form, const char* Name) {
    auto* g = make<TZQ7SGrid>(Form, Name);
    g->FixedCols = 0;
    g->SetColCount(1);
    g->ColumnesNoVisibles = 1;   // the field name
    g->FixedRows = 1;
    g->SetRowCount(2);
    g->RowSelect = true;
    g->Escritura = false;
    g->PermetInserir = false;
    g->PermetEnBlanc = true;
    g->PermetUltimaEnBlanc = true;
    return g;
}

}  // namespace

TZQ7PRWHCF::TZQ7PRWHCF(TComponent* Owner) : TZQ7MantGF(Owner) {
    SetName("ZQ7PRWHCF");
    // The form gets the keys before the focused control does; KeyDown and KeyPress below rely on
    // it to steer the grids.
    KeyPreview = true;
    SetCaption(text(308, "Fichero de"));
    SetBounds(0, 0, 688, 440);
    Requadre = make<TZQ7Bevel>(this, "Requadre");
    Titol = make<TLabel>(this, "Titol");
    Titol->SetCaption("Configuraci\xF3n Informaci\xF3n");
    Titol->Alignment = taCenter;
    LDisponibles = make<TLabel>(this, "LDisponibles");
    LDisponibles->SetCaption("Campos &Disponibles");
    LPresentados = make<TLabel>(this, "LPresentados");
    LPresentados->SetCaption("Campos Visibl&es");
    for (TLabel* l : {LDisponibles, LPresentados}) {
        TFont f = l->Font();
        f.Name = "KorvanaPR10";
        f.Size = 10;
        l->SetFont(f);
    }
    Disponibles = list(this, "Disponibles");
    Presentados = list(this, "Presentados");
    LDisponibles->FocusControl = Disponibles;
    LPresentados->FocusControl = Presentados;
    BotoCampsIni = make<TZQ7Boto2Lin>(this, "BotoCampsIni");
    BotoCampsIni->SetCaption2Lin(text(331, "Campos#Iniciales"));
    BotoCampsIni->SetCaptionLlGran("I");
    BotoF1 = make<TZQ7BotoF1>(this, "BotoF1");
    BotoF3 = make<TZQ7BotoF3>(this, "BotoF3");
    BotoINS = make<TZQ7BotoINS>(this, "BotoINS");
    BotoINS->FollowFocus = false;
    BotoINS->Hint = text(155, "Insertar");
    BotoDEL = make<TZQ7BotoDEL>(this, "BotoDEL");
    BotoINI = make<TZQ7BotoINI>(this, "BotoINI");
    BotoFIN = make<TZQ7BotoFIN>(this, "BotoFIN");
    BotoOK = make<TZQ7BotoAceptar>(this, "BotoOK");
    BotoOK->WantArrows = true;
    BotoESC = make<TZQ7BotoSalir>(this, "BotoESC");
    BotoESC->WantArrows = true;
    BotoESC->Cancel = true;
    BotoESC->ModalResult = mrCancel;
    // Both stay off until rowButtons finds the visible list focused on a suitable row.
    BotoINS->SetEnabled(false);
    BotoDEL->SetEnabled(false);

    BotoINS->OnClick = [this](TObject*) { BotoINSClick(); };
    BotoDEL->OnClick = [this](TObject*) { BotoDELClick(); };
    BotoINI->OnClick = [this](TObject*) { BotoINIClick(); };
    BotoFIN->OnClick = [this](TObject*) { BotoFINClick(); };
    BotoCampsIni->OnClick = [this](TObject*) { BotoCampsIniClick(); };
    BotoOK->OnClick = [this](TObject*) { BotoOKClick(); };
    Presentados->OnEsborra = [this](TObject*) { return PresentadosEsborra(Presentados->Row()); };
    Presentados->OnEntraLinea = [this](TObject*, int, int) { rowButtons(); };
    for (TZQ7SGrid* g : {Disponibles, Presentados}) {
        // X and Y are client points of the grid that was pressed, also while the mouse is over the
        // other one. DragMove and DragRelease therefore convert them through dragSource_ to screen
        // points.
        g->OnMouseDown = [this, g](TObject*, TMouseButton Button, TShiftState, int X, int Y) {
            if (Button == mbLeft) DragPress(g, X, Y);
        };
        g->OnMouseMove = [this](TObject*, TShiftState Shift, int X, int Y) {
            if (Shift & ssLeft) DragMove(X, Y);
        };
        g->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, int X, int Y) {
            if (Button == mbLeft) DragRelease(X, Y);
        };
    }
    TranslateComponent(this);
}

// Notes what a drag would carry, but starts none: dragging_ stays false until DragMove sees enough
// movement, so a plain click changes nothing. With rows 3 to 5 selected, a press on row 4 takes 3
// to 5 and a press on row 7 takes row 7 alone. A null dragSource_ means there is nothing to drag.
void TZQ7PRWHCF::DragPress(TZQ7SGrid* Source, int X, int Y) {
    dragSource_ = Source;
    pressAt_ = {X, Y};
    dragging_ = false;
    dropRow_ = -1;
    int c = -1, r = -1;
    Source->MouseToCell(X, Y, c, r);
    // the selection when the row pressed is in it, else that row alone
    const bool inSelection = r >= Source->SelectionTop() && r <= Source->SelectionBottom();
    // A selection that reaches up to row 0 is cut at row 1, so the heading is not carried along.
    dragTop_ = std::max(1, inSelection ? Source->SelectionTop() : r);
    dragBottom_ = inSelection ? Source->SelectionBottom() : r;
    if (r < 1) dragSource_ = nullptr;
    // The end row of the visible list never travels.
    if (Source == Presentados) {
        // With 6 rows, the fields are in 1 to 4 and the end row is 5: a selection of 3 to 5
        // pressed on row 4 is cut to 3 to 4.
        if (r < 1 || isEndRow(r)) dragSource_ = nullptr;
        else dragBottom_ = std::min(dragBottom_, Presentados->RowCount() - 2);
        if (dragTop_ > dragBottom_) dragSource_ = nullptr;
    }
}

// Gives the row of Target under a screen point, or -1 outside the grid. Over the heading it is the
// first row scrolled into view; in the empty space below the rows it is the last row, so a drop
// there goes in just before the end row.
int TZQ7PRWHCF::dropTarget(TZQ7SGrid* Target, const TPoint& Screen) {
    const TPoint p = Target->ScreenToClient(Screen);
    if (p.X < 0 || p.X >= Target->Width() || p.Y < 0 || p.Y >= Target->Height()) return -1;
    int c = -1, r = -1;
    Target->MouseToCell(p.X, p.Y, c, r);
    const int end = Target->RowCount() - 1;
    if (r < 1 || r > end) r = r < 1 && p.Y < Target->DefaultRowHeight ? Target->TopRow() : end;
    return r;
}

void TZQ7PRWHCF::showDropLine(int Row) {
    QWidget* grid = Presentados->Handle();
    if (!grid) return;
    if (!dropLine_) {
        dropLine_ = new QWidget(grid);
        // The line lies on top of the grid under the mouse; it must let mouse events through so
        // that the grid still gets them.
        dropLine_->setAttribute(Qt::WA_TransparentForMouseEvents);
        dropLine_->setStyleSheet("background: black;");
    }
    // Covers -1, which callers pass to remove the line, and rows scrolled out above the view.
    if (Row < 0 || Row < Presentados->TopRow()) {
        dropLine_->hide();
        return;
    }
    // Each row takes its height plus one pixel of grid line, and the heading counts as one row.
    // With height 19, row 5 and top row 3, y is (5 - 3 + 1) * 20 - 1 = 59, and the 2-pixel line
    // starts at 58, on the upper edge of row 5.
    const int pitch = Presentados->DefaultRowHeight + 1;
    const int y = (Row - Presentados->TopRow() + 1) * pitch - 1;
    dropLine_->setGeometry(0, std::max(0, y - 1), Presentados->Width(), 2);
    dropLine_->show();
    dropLine_->raise();
}

void TZQ7PRWHCF::DragMove(int X, int Y) {
    if (!dragSource_) return;
    if (!dragging_) {
        // Horizontal and vertical travel are added: 3 and 2 pixels are still a click, 4 and 2
        // start the drag.
        if (std::abs(X - pressAt_.X) + std::abs(Y - pressAt_.Y) < 6) return;
        dragging_ = true;
    }
    const TPoint screen = dragSource_->ClientToScreen({X, Y});
    // Rows dragged out of the visible list have no insertion place, so dropRow_ stays -1 and no
    // line is drawn.
    if (dragSource_ != Disponibles) return;
    // Over the visible list: its blank rows go, the drop place is marked and
    // the list scrolls when the mouse is above its rows or below them.
    const TPoint p = Presentados->ScreenToClient(screen);
    const bool over = p.X >= 0 && p.X < Presentados->Width();
    // Each mouse move scrolls by one row at most.
    if (over && p.Y < Presentados->DefaultRowHeight && Presentados->TopRow() > 1)
        Presentados->ScrollTo(Presentados->TopRow() - 1);
    else if (over && p.Y >= Presentados->Height())
        Presentados->ScrollTo(Presentados->TopRow() + 1);
    // The loop runs upwards because a deletion shifts the rows below it, and it starts above the
    // last row to spare the end row.
    if (dropTarget(Presentados, screen) >= 0)
        for (int r = Presentados->RowCount() - 2; r >= 1; --r)
            if (Trim(Presentados->Cells(0, r)).empty()) Presentados->DeleteRows(r, r);
    // Asked again after the blank rows are gone, since the row numbers may have changed.
    dropRow_ = dropTarget(Presentados, screen);
    showDropLine(dropRow_);
}

// Clears the drag state and the line before anything else, so that every way out leaves no drag
// behind. dragTop_ and dragBottom_ keep their values and are still used below.
void TZQ7PRWHCF::DragRelease(int X, int Y) {
    TZQ7SGrid* source = dragSource_;
    const bool dragged = dragging_;
    dragSource_ = nullptr;
    dragging_ = false;
    dropRow_ = -1;
    showDropLine(-1);
    if (!source || !dragged) return;
    const TPoint screen = source->ClientToScreen({X, Y});
    if (source == Disponibles) {
        // Worked out anew from the release point rather than taken from dropRow_. For rows 2 to 4
        // dropped at 3, row 4 goes in at 3, then row 3 and row 2 each push it down, leaving 2, 3,
        // 4 at rows 3, 4, 5.
        const int at = dropTarget(Presentados, screen);
        if (at < 1) return;
        // Inserted before the row under the mouse, last first, so they keep their order.
        for (int r = std::min(dragBottom_, Disponibles->RowCount() - 1); r >= dragTop_; --r) {
            Presentados->InsertRowAt(at);
            Presentados->SetCells(0, at, Disponibles->Cells(0, r));
            Presentados->SetCells(1, at, Disponibles->Cells(1, r));
        }
        Presentados->SetRow(at);
        setButtonState(2);
        rowButtons();
        return;
    }
    // Visible rows are removed only when released over the available list; released anywhere else,
    // they stay.
    if (dropTarget(Disponibles, screen) < 0) return;
    for (int r = dragBottom_; r >= dragTop_; --r)
        if (r >= 1 && r < Presentados->RowCount() && !isEndRow(r)) Presentados->DeleteRows(r, r);
    setButtonState(2);
    rowButtons();
}

// Needs FileNumber, ListFileName, DefaultList and HintColour set beforehand. A FileNumber out of
// range is tolerated: there is then no file name in the caption and no available field.
void TZQ7PRWHCF::Prepare() {
    const bool known = FileNumber >= 0 && FileNumber < ZQ7FitxersCount;
    const ZQ7DefFitx* file = known ? &ZQ7GLOB->Fitxers[static_cast<size_t>(FileNumber)] : nullptr;
    // The titles take the text colour of the file whose background is the hint's.
    colour_ = 0;
    // The chosen file's own colours win; otherwise the first file with a matching background gives
    // the colour, and with no match it stays 0.
    if (file && file->GridFixedColour == HintColour) {
        colour_ = static_cast<TColor>(file->GridColour);
    } else {
        for (const ZQ7DefFitx& f : ZQ7GLOB->Fitxers)
            if (f.GridFixedColour == HintColour) {
                colour_ = static_cast<TColor>(f.GridColour);
                break;
            }
    }
    HelpContext = 24270;
    ExtraTopBand = 17;
    const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
    std::string name = file && lang ? Trim(lang->CaptionText(file->CaptionBase)) : std::string();
    if (name.empty() && file) name = file->Name;
    SetCaption(JoinWithArticle(ZQ7GLOB->LanguageNumber == 2, text(308, "Fichero de") + " ", name));
    if (file) SetWindowIconForOperation(this, file->Operation);
    for (TLabel* l : {Titol, LDisponibles, LPresentados}) {
        TFont f = l->Font();
        f.Color = colour_;
        l->SetFont(f);
    }
    for (TZQ7SGrid* g : {Disponibles, Presentados}) {
        g->SetRowCount(2);
        g->SetColor(static_cast<TColor>(ZQ7GLOB->FieldBackColour));
        g->SetFrameHighlightColor(HintColour);
        g->SetFrameColor(colour_);
        g->DefaultRowHeight = 19;
        g->SetBounds(g->Left(), g->Top(), 305, g->Height());
        g->ColWidths = {260};
        g->FitLastColumn();
        g->SetCells(0, 0, text(307, "Descripci\xF3n"));
    }
    // Must come before LoadShown, because ShowList finds captions and accepts names only among the
    // rows filled here.
    FillAvailable();
    LoadShown();
    layout();
    setButtonState(0);
    PlaceFormOverActiveForm(this);
}

// Offers the file's fields whose Detail is 1 or 2. The first BaseFieldCount fields are shown under
// the hook's caption, or their own name without a hook, and are left out when that is blank; the
// later ones are shown under their name.
void TZQ7PRWHCF::FillAvailable() {
    Disponibles->SetRowCount(2);
    int row = 1;
    const ZQ7DefFitx* file = FileNumber >= 0 && FileNumber < ZQ7FitxersCount
                                 ? &ZQ7GLOB->Fitxers[static_cast<size_t>(FileNumber)]
                                 : nullptr;
    if (file && file->FieldDefs)
        for (int i = 0; i < file->FieldDefs->Count(); ++i) {
            const TCampoDef& d = file->FieldDefs->GetItem(i);
            if (d.Detail != 1 && d.Detail != 2) continue;
            const bool base = i < file->BaseFieldCount;
            const std::string caption = base ? Trim(FieldCaptionHook ? FieldCaptionHook(FileNumber, i) : d.Name) : d.Name;
            if (base && caption.empty()) continue;
            if (row >= Disponibles->RowCount()) Disponibles->SetRowCount(row + 1);
            Disponibles->SetCells(0, row, caption);
            Disponibles->SetCells(1, row, d.Name);
            ++row;
        }
    Disponibles->SetRow(1);
}

// Replaces the visible rows by the names in List, in that order, dropping empty names and names
// the available list does not hold. For "A;B" the pieces are cut at 0 to 1 and 2 to 3, then from
// becomes 4, past the size of 3, and the loop ends. An empty List leaves just the end row.
void TZQ7PRWHCF::ShowList(const std::string& List) {
    std::vector<std::pair<std::string, std::string>> rows;
    size_t from = 0;
    while (from <= List.size()) {
        const size_t to = std::min(List.find(';', from), List.size());
        const std::string name = List.substr(from, to - from);
        for (int r = 1; r < Disponibles->RowCount() && !name.empty(); ++r)
            if (Disponibles->Cells(1, r) == name) {
                rows.emplace_back(Disponibles->Cells(0, r), name);
                break;
            }
        from = to + 1;
    }
    // Two more than the fields, for the heading and the end row: 3 fields make 5 rows, with the
    // end row at 4.
    Presentados->SetRowCount(static_cast<int>(rows.size()) + 2);
    for (size_t i = 0; i < rows.size(); ++i) {
        Presentados->SetCells(0, static_cast<int>(i) + 1, rows[i].first);
        Presentados->SetCells(1, static_cast<int>(i) + 1, rows[i].second);
    }
    const int end = static_cast<int>(rows.size()) + 1;
    Presentados->SetCells(0, end, endRowCaption());
    Presentados->SetCells(1, end, "");
    Presentados->SetRow(1);
}

// Takes the user's saved list when it can be loaded, else the default. BotoINIClick calls it again
// to drop unsaved changes.
void TZQ7PRWHCF::LoadShown() {
    std::string fields;
    if (LoadHintFieldList(ListFileName, fields)) ShowList(fields);
    else ShowList(DefaultList);
}

std::vector<std::string> TZQ7PRWHCF::ShownNames() const {
    std::vector<std::string> names;
    for (int r = 1; r < Presentados->RowCount(); ++r)
        if (!isEndRow(r) && !Presentados->Cells(1, r).empty()) names.push_back(Presentados->Cells(1, r));
    return names;
}

// Position alone is not enough: the row must also carry the end caption and have no name, so a
// blank row in last place does not count.
bool TZQ7PRWHCF::isEndRow(int Row) const {
    return (Row == 0 || Row == Presentados->RowCount() - 1) && Presentados->Cells(0, Row) == endRowCaption() &&
           Presentados->Cells(1, Row).empty();
}

// Overwrites the visible list's current row with the first field, so that row must be the blank
// one BotoINSClick made; the further fields get rows of their own. With the blank at 3 and
// available rows 5 and 6 selected, 5 is written to row 3, a row is inserted at 4 for 6, and row 5
// becomes current.
void TZQ7PRWHCF::AfegeixCampsSeleccionats() {
    insertMode_ = false;
    const int top = std::max(1, Disponibles->SelectionTop()), bottom = std::max(top, Disponibles->SelectionBottom());
    int at = std::max(1, Presentados->Row());
    for (int r = top; r <= bottom && r < Disponibles->RowCount(); ++r) {
        if (r > top) Presentados->InsertRowAt(at);
        Presentados->SetCells(0, at, Disponibles->Cells(0, r));
        Presentados->SetCells(1, at, Disponibles->Cells(1, r));
        ++at;
    }
    Presentados->SetRow(std::min(at, Presentados->RowCount() - 1));
    setButtonState(2);
    focusOK();
}

// Opens a blank row before the current one and sends the user to the available list to choose what
// fills it. On the end row this adds at the end of the list. A blank row left unfilled is removed
// by BotoOKClick or by a later drag over the list.
void TZQ7PRWHCF::BotoINSClick() {
    Presentados->InsertRowAt(std::max(1, Presentados->Row()));
    Disponibles->MoveTo(0, 1);
    insertMode_ = true;
    Disponibles->SetFocus();
}

void TZQ7PRWHCF::BotoDELClick() {
    // The grid asks for each row; a range that holds the end row stays whole.
    const int top = std::max(1, Presentados->SelectionTop());
    Presentados->DeleteRows(top, std::max(top, Presentados->SelectionBottom()));
    rowButtons();
}

bool TZQ7PRWHCF::PresentadosEsborra(int Row) {
    if (isEndRow(Row)) {
        SoundBeep(48);
        return false;
    }
    return true;
}

// In state 2 it returns to the first visible row for corrections and keeps the edits; in state 1
// it throws them away by reloading the list. In state 0 it does nothing.
void TZQ7PRWHCF::BotoINIClick() {
    if (buttonState_ == 2) {
        Presentados->MoveTo(0, 1);
        Presentados->SetFocus();
    } else if (buttonState_ == 1) {
        LoadShown();
        setButtonState(2);
        focusOK();
    }
}

void TZQ7PRWHCF::BotoFINClick() {
    setButtonState(2);
    focusOK();
}

// Puts the default fields in the grid only; the saved list stays as it was until OK.
void TZQ7PRWHCF::BotoCampsIniClick() {
    ShowList(DefaultList);
    setButtonState(2);
    focusOK();
}

void TZQ7PRWHCF::BotoOKClick() {
    // Rows without a caption or a name go before the list is taken.
    for (int r = Presentados->RowCount() - 2; r >= 1; --r)
        if (Trim(Presentados->Cells(0, r)).empty() || Trim(Presentados->Cells(1, r)).empty())
            Presentados->DeleteRows(r, r);
    std::string list;
    for (const std::string& n : ShownNames()) list += (list.empty() ? "" : ";") + n;
    ModalResult = mrOk;
    SaveHintFieldList(ListFileName, list, DefaultList);
}

// The window is resized first, because the frame, titles and grids are measured from its new
// client area.
void TZQ7PRWHCF::layout() {
    // A fixed width; the lists take the height that shows whole rows.
    const int width = ThemesEnabled() ? 688 : 680, band = ExtraTopBand;
    SetBounds(Left(), Top(), width, std::max(Height(), band + 424));
    Requadre->SetBounds(4, band + 2, ClientWidth() - 8, ClientHeight() - band - 44);
    Titol->SetBounds(12, band + 8, ClientWidth() - 24, 18);
    const int gridTop = band + 50, left = 14, right = ClientWidth() - 14 - 305;
    LDisponibles->SetBounds(left, gridTop - 20, 305, 18);
    LPresentados->SetBounds(right, gridTop - 20, 305, 18);
    const int h = Requadre->Top() + Requadre->Height() - 6;
    // 20 is the row height of 19 set in Prepare plus its grid line, so the two must change
    // together. From gridTop 67 to h 365 there are 298 pixels: 14 whole rows, giving a height of
    // 14 * 20 + 3 = 283.
    const int height = 20 * ((h - gridTop) / 20) + 3;
    Disponibles->SetBounds(left, gridTop, 305, height);
    Presentados->SetBounds(right, gridTop, 305, height);
    for (TZQ7SGrid* g : {Disponibles, Presentados}) g->FitLastColumn();
    ArrangeButtonRow({BotoESC, BotoOK, BotoFIN, BotoINI, BotoDEL, BotoINS, nullptr, BotoF3, BotoF1, nullptr,
                      BotoCampsIni});
}

// State is 0 while the available list is in use, 1 in the visible list and 2 once editing is done
// and OK is next. BotoINI's hint follows it, as its click does something else in state 2.
void TZQ7PRWHCF::setButtonState(int State) {
    buttonState_ = State;
    BotoCampsIni->SetEnabled(true);
    BotoF1->SetEnabled(true);
    BotoF3->SetEnabled(false);
    BotoINI->SetEnabled(State != 0);
    BotoINI->Hint = State == 2 ? text(169, "Rectificar") : text(101, "Cancelar");
    BotoFIN->SetEnabled(State != 2 && !insertMode_);
    BotoOK->SetEnabled(true);
    BotoESC->SetEnabled(true);
}

// With 5 rows, row 4 is the end row: inserting before it is allowed, deleting it is not. Both
// buttons are off when the visible list lacks the focus, so call this after moving the focus.
void TZQ7PRWHCF::rowButtons() {
    const bool focused = Presentados->Focused();
    const int row = Presentados->Row(), count = Presentados->RowCount();
    BotoDEL->SetEnabled(focused && row >= 1 && row < count - 1);
    BotoINS->SetEnabled(focused && row >= 1 && (row < count || count == 2));
}

void TZQ7PRWHCF::focusOK() {
    if (BotoOK->CanFocus()) BotoOK->SetFocus();
    rowButtons();
}

// The state is first brought in line with the focused list, then the keys are handled. Setting Key
// to 0 marks it as used, so that the focused control does not act on it too.
void TZQ7PRWHCF::KeyDown(uint16_t& Key, TShiftState Shift) {
    const bool available = Disponibles->Focused(), shown = Presentados->Focused();
    if (available) setButtonState(0);
    else if (shown) setButtonState(1);
    if (available && (Key == VK_RETURN || Key == VK_TAB || Key == VK_RIGHT)) {
        Key = 0;
        // While a blank row waits to be filled, Enter, Tab and Right all insert the selection.
        // Otherwise Enter goes on to OK, and Tab and Right move to the visible list.
        if (insertMode_) {
            AfegeixCampsSeleccionats();
        } else if (Key == VK_RETURN) {
            setButtonState(2);
            focusOK();
        } else {
            Presentados->SetFocus();
            rowButtons();
        }
        return;
    }
    if (shown && (Key == VK_RETURN || Key == VK_TAB)) {
        Key = 0;
        setButtonState(2);
        focusOK();
        return;
    }
    if (shown && Key == VK_LEFT) {
        Key = 0;
        Disponibles->SetFocus();
        return;
    }
    if (shown && Key == VK_INSERT) {
        Key = 0;
        // Brings the button up to date with the current row and focus first, since its enabled
        // state decides whether the key may act.
        rowButtons();
        if (BotoINS->Enabled()) BotoINSClick();
        return;
    }
    if (shown && Key == VK_DELETE) {
        Key = 0;
        rowButtons();
        if (BotoDEL->Enabled()) BotoDELClick();
        return;
    }
    if (Key == VK_BACK && BotoOK->Focused()) {
        Key = 0;
        BotoINIClick();
        return;
    }
    // Closes with mrCancel without saving, so edits in the grid are lost and the stored list is
    // untouched.
    if (Key == VK_ESCAPE) {
        Key = 0;
        ModalResult = mrCancel;
        return;
    }
    TZQ7MantGF::KeyDown(Key, Shift);
}

// The letter works without Alt from whichever control has the focus, and is used up here.
void TZQ7PRWHCF::KeyPress(char& Key) {
    if ((Key == 'I' || Key == 'i') && BotoCampsIni->Enabled()) {
        Key = 0;
        BotoCampsIniClick();
        return;
    }
    TZQ7MantGF::KeyPress(Key);
}
