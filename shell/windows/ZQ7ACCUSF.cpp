/*
 * Shows a modal grid of the open company's users and their access levels, and lets a level be
 * picked from a list laid over the grid's level column. ShowUserAccessWindow builds the window,
 * loads Entries and Choices, then shows it. Picks change only the grid cells; SaveUserLevels
 * carries them back to Entries and stores them, while FillGrid rebuilds the cells from Entries to
 * undo them. Grid row n stands for Entries[n - 1], and every method relies on that. FocusArea, set
 * through UpdateButtons, decides what the two arrow buttons do.
 */
#include "shell/windows/ZQ7ACCUSF.h"

#include <memory>

#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "core/windows/zq7IdiomF.h"
#include "listing/INFORME3.h"
#include "listing/ListingJobs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "shell/ZQ7ACCLV.h"

namespace {

// The form is both owner and parent of the new control, so callers keep plain pointers and don't
// delete them.
template <class T>
T* Place(TForm* Form, const char* Name, int Left, int Top, int Width, int Height) {
    T* c = new T(Form);
    c->SetName(Name);
    c->SetParent(Form);
    c->SetBounds(Left, Top, Width, Height);
    return c;
}

constexpr int kGridTop = 74, kGridHeight = 332;

}  // namespace

TZQ7ACCUSF::TZQ7ACCUSF(TComponent* Owner) : TForm(Owner) {
    SetName("ZQ7ACCUSF");
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    // The form gets each key before the focused control does, which FormKeyDown needs in order to
    // swallow keys meant for the grid.
    KeyPreview = true;
    SetBounds(0, 0, 568, 490);
    Titol = Place<TLabel>(this, "Titol", 16, 10, 536, 24);
    Titol->SetCaption(CaptionTextOr(11821, "Acceso de los Usuarios"));
    TFont f = Titol->Font();
    f.Color = 0x00EA7500;
    Titol->SetFont(f);
    Titol2 = Place<TZQ7Descripcio>(this, "Titol2", 16, 42, 535, 24);
    Titol2->ColorMarc = 0x00EA7500;
    Titol2->Alignment = TZQ7Descripcio::daLeft;
    Grid = Place<TZQ7SGrid>(this, "Grid", 16, kGridTop, 536, kGridHeight);
    Grid->SetColCount(3);
    Grid->FixedCols = 0;
    // The name column takes what is left: 536 - 18 - 264 - 24 = 230, so the three columns use 512
    // of the grid's 536 pixels.
    Grid->ColWidths = {18, 536 - 18 - 264 - 24, 264};
    Grid->PermetInserir = false;
    Grid->PermetCreixer = false;
    Grid->Escritura = false;
    Grid->SetFrameColor(0x00EA7500);
    Grid->SetFrameHighlightColor(0x00FFEAD5);
    Grid->SetCells(0, 0, CaptionTextOr(11823, "Us."));
    Grid->SetCells(1, 0, CaptionTextOr(11824, "Nombre"));
    Grid->SetCells(2, 0, CaptionTextOr(11825, "Nivel de acceso"));
    // The left edge is 16 + 18 + 230 + 2 = 266, which puts the list over the level column. The top
    // and height here are provisional: loading sets the height and DropLevelList the top.
    LlistaNivells = Place<TZQ7SGrid>(this, "LlistaNivells", 16 + Grid->ColWidths[0] + Grid->ColWidths[1] + 2,
                                     kGridTop + 40, 264, 4 + 4 * 19);
    LlistaNivells->FixedRows = 0;
    LlistaNivells->FixedCols = 0;
    LlistaNivells->SetColCount(1);
    LlistaNivells->ColWidths = {264 - 22};
    LlistaNivells->RowSelect = true;
    LlistaNivells->PermetInserir = false;
    LlistaNivells->PermetCreixer = false;
    LlistaNivells->Escritura = false;
    LlistaNivells->SetVisible(false);
    BotoINI = Place<TZQ7BotoINI>(this, "BotoINI", 250, 424, 34, 34);
    BotoFIN = Place<TZQ7BotoFIN>(this, "BotoFIN", 290, 424, 34, 34);
    Aceptar = Place<TZQ7BotoOkLlarg>(this, "Aceptar", 340, 424, 100, 34);
    Aceptar->SetCaption(CaptionTextOr(366, "Aceptar"));
    Cancelar = Place<TZQ7BotoCancelLlarg>(this, "Cancelar", 452, 424, 100, 34);
    Cancelar->SetCaption(CaptionTextOr(166, "Salir"));
    // Its click decides: with the level list open it only closes the list.
    Cancelar->ModalResult = mrNone;
    int order = 0;
    for (TWinControl* c : std::initializer_list<TWinControl*>{Grid, Aceptar, Cancelar}) c->SetTabOrder(order++);
    Grid->OnEnter = [this](TObject*) { UpdateButtons(2); };
    LlistaNivells->OnEnter = [this](TObject*) { UpdateButtons(3); };
    Aceptar->OnEnter = [this](TObject*) { UpdateButtons(4); };
    // Entering another column drops an open list without taking its choice.
    Grid->OnEntraLinea = [this](TObject*, int ACol, int) {
        if (ACol != 2) HideLevelList(false);
    };
    Grid->OnObteColor = [this](int ACol, int ARow) -> TColor {
        const bool own = ACol == 2 && ARow >= 1 && ARow != SupervisorRow && !TrimBoth(Grid->Cells(0, ARow)).empty();
        // The levels a person may change in the field colour, the rest as the grid.
        return own ? static_cast<TColor>(ZQ7GLOB->FieldBackColour) : static_cast<TColor>(0x00F4F4F4);
    };
    // A click outside the level column only moves to that row's level. A click on a level opens
    // the list only for a plain left button on the row that is already current; header clicks are
    // ignored.
    Grid->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState Shift, int X, int Y) {
        int col = 0, row = 0;
        Grid->MouseToCell(X, Y, col, row);
        if (row < 1) return;
        if (col != 2) {
            FocusLevelColumn(row);
            return;
        }
        if (Button == mbLeft && !(Shift & (ssShift | ssCtrl | ssAlt)) && row == Grid->Row() &&
            !TrimBoth(Grid->Cells(0, row)).empty())
            DropLevelList();
    };
    LlistaNivells->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { HideLevelList(true); };
    BotoINI->OnClick = [this](TObject*) { BotoINIClick(); };
    BotoFIN->OnClick = [this](TObject*) { BotoFINClick(); };
    Aceptar->OnClick = [this](TObject*) { ModalResult = mrOk; };
    Cancelar->OnClick = [this](TObject*) { CancelarClick(); };
    OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { FormKeyDown(Key, Shift); };
    // Esc in the level list reaches the window as a close (a grid's Esc closes
    // its window): with the list open it only closes the list.
    OnCloseQuery = [this](TObject*, bool& CanClose) {
        // A close with mrOk goes through even with the list open.
        if (!LlistaNivells->Visible() || ModalResult == mrOk) return;
        CanClose = false;
        CancelarClick();
    };
    TranslateComponent(this);
    SetCaption(CaptionTextOr(11820, "Acceso de los Usuarios"));
}

// Must run before the window is shown. Choices is filled first because both the level list and
// LoadUserAccessEntries work from it.
void TZQ7ACCUSF::ZQ7CtrlTaulesObraTaules() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    Titol2->SetCaption(CaptionTextOr(11822, "Empresa") + "   " + g.CompanyNumber + "     " + OpenCompanyName());
    Choices = UserLevelChoices();
    LlistaNivells->SetRowCount(static_cast<int>(Choices.size()));
    for (size_t i = 0; i < Choices.size(); ++i)
        LlistaNivells->SetCells(0, static_cast<int>(i), LevelDisplayName(Choices[i]));
    // Room for four to eight rows: 3 choices give 4 + 4 * 20 = 84 pixels, 12 choices give 4 + 8 *
    // 20 = 164.
    const int shown = std::min<int>(8, static_cast<int>(Choices.size()));
    LlistaNivells->SetBounds(LlistaNivells->Left(), LlistaNivells->Top(), LlistaNivells->Width(),
                             4 + std::max(4, shown) * 20);
    int supervisor = -1;
    Entries = LoadUserAccessEntries(Choices, supervisor);
    // From an index in Entries to a grid row, one further down for the header: index 0 becomes row
    // 1. With no supervisor it stays -1, which matches no row.
    SupervisorRow = supervisor >= 0 ? supervisor + 1 : -1;
    FillGrid();
}

// Writes every cell anew from Entries, so it also discards picks not yet saved. The grid keeps at
// least two rows, the header and one blank line, even with no users.
void TZQ7ACCUSF::FillGrid() {
    Grid->SetRowCount(std::max<int>(2, static_cast<int>(Entries.size()) + 1));
    for (int c = 0; c < 3; ++c) Grid->SetCells(c, 1, "");
    int row = 0;
    for (const TUserAccessEntry& e : Entries) {
        // Stops at the first blank letter instead of skipping it; skipping would shift the later
        // rows away from their entries.
        if (TrimBoth(e.Letter).empty() || row >= kMaxAccessUsers) break;
        ++row;
        Grid->SetCells(0, row, e.Letter);
        Grid->SetCells(1, row, e.Name);
        Grid->SetCells(2, row, LevelDisplayName(e.Level));
    }
    Grid->SetEnabled(true);
    Grid->MoveTo(2, 1);
    Grid->Invalidate();
}

// Turns the names shown back into stored names, up to the first blank row, and hands the whole of
// Entries on to be stored. Entries then holds the new levels, so a later undo returns to these and
// not to the ones first loaded.
void TZQ7ACCUSF::SaveUserLevels() {
    for (int row = 1; row < Grid->RowCount() && row <= static_cast<int>(Entries.size()); ++row) {
        if (TrimBoth(Grid->Cells(0, row)).empty()) break;
        Entries[static_cast<size_t>(row - 1)].Level = LevelStoredName(Grid->Cells(2, row));
    }
    ::SaveUserLevels(Entries);
}

// Rows below 1 are raised to 1, to keep off the header. The area is set directly too, since the
// grid's OnEnter can't be counted on when the focus doesn't move.
void TZQ7ACCUSF::FocusLevelColumn(int Row) {
    Grid->MoveTo(2, std::max(1, Row));
    if (Grid->CanFocus()) Grid->SetFocus();
    UpdateButtons(2);
}

// Works as a toggle: a second call closes the open list without writing. The supervisor's row and
// blank rows get no list.
void TZQ7ACCUSF::DropLevelList() {
    const int row = Grid->Row();
    if (row == SupervisorRow || row < 1 || TrimBoth(Grid->Cells(0, row)).empty()) return;
    if (LlistaNivells->Visible()) {
        HideLevelList(false);
        return;
    }
    const int rowHeight = Grid->DefaultRowHeight + Grid->GridLineWidth;
    // Just under the current row, counting the header. With rows of 20 pixels, row 1 at the top
    // gives 2 * 20 + 74 + 1 = 115. If the list would pass the grid's bottom at 406, it goes above
    // the row instead.
    int top = (row - Grid->TopRow() + 2) * rowHeight + Grid->Top() + 1;
    if (top + LlistaNivells->Height() > Grid->Top() + Grid->Height())
        top = (row - Grid->TopRow() + 1) * rowHeight + Grid->Top() + 1 - LlistaNivells->Height() - rowHeight;
    LlistaNivells->SetBounds(LlistaNivells->Left(), top, LlistaNivells->Width(), LlistaNivells->Height());
    // Starts the list on the level the cell shows; with no match the list keeps its previous row.
    const std::string cell = Grid->Cells(2, row);
    for (int i = 0; i < LlistaNivells->RowCount(); ++i)
        if (LlistaNivells->Cells(0, i) == cell) LlistaNivells->SetRow(i);
    LlistaNivells->SetVisible(true);
    if (LlistaNivells->CanFocus()) LlistaNivells->SetFocus();
    UpdateButtons(3);
}

// Write copies the chosen name to the current cell, except on the supervisor's row; Entries is
// untouched until saving. The early return matters: without it, entering another column with the
// list closed would still pull the focus back to the level column.
void TZQ7ACCUSF::HideLevelList(bool Write) {
    if (!LlistaNivells->Visible()) return;
    if (Write) {
        const int row = Grid->Row();
        if (row >= 1 && row != SupervisorRow) Grid->SetCells(2, row, LlistaNivells->Cells(0, LlistaNivells->Row()));
    }
    LlistaNivells->SetVisible(false);
    FocusLevelColumn(Grid->Row());
}

// Going back is blocked while the list is open, and OK is enabled only in its own area.
void TZQ7ACCUSF::UpdateButtons(int Area) {
    FocusArea = Area;
    BotoINI->SetEnabled(Area != 3);
    BotoFIN->SetEnabled(true);
    Aceptar->SetEnabled(Area == 4);
    Cancelar->SetEnabled(true);
}

// From OK it just returns to the grid, with no question and no loss. Elsewhere it asks first, and
// an answer of 7 leaves everything as it was.
void TZQ7ACCUSF::BotoINIClick() {
    if (FocusArea == 4) {
        FocusLevelColumn(1);
        return;
    }
    if (ShowMessageBox(CaptionTextOr(36031, "\xBF" "Anular los cambios?"), dkInformation, dbYes | dbNo, 0,
                       CaptionTextOr(11820, "Acceso de los Usuarios")) == 7)
        return;
    HideLevelList(false);
    FillGrid();
    FocusLevelColumn(1);
}

// From the grid it saves; from the list or OK it prints. So End pressed twice in the grid saves,
// then prints. OK itself writes nothing.
void TZQ7ACCUSF::BotoFINClick() {
    if (FocusArea <= 2) SaveUserLevels();
    else PrintList();
    // Enabled before the focus is set, because a disabled button can't take it.
    Aceptar->SetEnabled(true);
    if (Aceptar->CanFocus()) Aceptar->SetFocus();
    UpdateButtons(4);
}

void TZQ7ACCUSF::PrintList() {
    const bool background = (ZQ7GLOB->SwitchFlags & sfNoThreads) == 0;
    // The lambda captures nothing, so the listing gets no cells from this window and a background
    // run doesn't lean on it. Without aliases there is nothing to prepare and the job goes on.
    RunListing(background, ldPrinter, "ZQ7ACCUS", 11826, {}, {}, {}, [](ListingJob& Job) {
        TLlistaAliases* aliases = Job.Runner->LListaAliases();
        return !aliases || PrepareUserAccessListing(*aliases);
    });
}

// With the list open, the row goes back to its level in Entries, the one loaded or last saved,
// even if an unsaved pick was showing. Otherwise the window closes.
void TZQ7ACCUSF::CancelarClick() {
    if (LlistaNivells->Visible()) {
        const int row = Grid->Row();
        if (row >= 1 && row <= static_cast<int>(Entries.size()))
            Grid->SetCells(2, row, LevelDisplayName(Entries[static_cast<size_t>(row - 1)].Level));
        HideLevelList(false);
        return;
    }
    ModalResult = mrCancel;
}

// Setting Key to 0 keeps the focused control from acting on it as well.
void TZQ7ACCUSF::FormKeyDown(uint16_t& Key, TShiftState Shift) {
    TWinControl* active = ActiveControl();
    const bool plain = !(Shift & (ssShift | ssCtrl | ssAlt));
    if (active == LlistaNivells) {
        if (Key == VK_RETURN) {
            Key = 0;
            HideLevelList(true);
        } else if (Key == VK_ESCAPE) {
            Key = 0;
            CancelarClick();
        }
        // Other keys, such as the arrows, are left to the list; Home and End must not reach the
        // undo and save branches below.
        return;
    }
    if (Key == VK_ESCAPE) {
        // The exit button's work: the window closes without saving.
        Key = 0;
        CancelarClick();
    } else if (Key == VK_INSERT && plain) {
        Key = 0;
        // Swallowed so that the keyboard can't leave the level column sideways.
        if (active == Grid) DropLevelList();
    } else if (active == Grid && (Key == VK_LEFT || Key == VK_RIGHT || Key == VK_TAB)) {
        Key = 0;
    } else if (Key == VK_END && plain && active == Grid) {
        Key = 0;
        BotoFINClick();
    } else if (Key == VK_HOME && plain && active == Grid) {
        Key = 0;
        BotoINIClick();
    } else if (Key == VK_RETURN && active == Grid) {
        // Moves to OK without saving; End is the key that saves.
        Key = 0;
        Aceptar->SetEnabled(true);
        if (Aceptar->CanFocus()) Aceptar->SetFocus();
        UpdateButtons(4);
    } else if (Key == VK_BACK && active == Aceptar) {
        Key = 0;
        FocusLevelColumn(1);
    } else if (active == Aceptar && Key == VK_END && plain) {
        Key = 0;
        BotoFINClick();
    } else if (active == Aceptar && Key == VK_HOME && plain) {
        Key = 0;
        BotoINIClick();
    }
}

void ShowUserAccessWindow() {
    if (Trim(ZQ7GLOB->CompanyNumber).empty())
        throw Exception("The users' access is per company: open a company first (-eNN)");
    // Loading comes before ShowModal, and the area is set by hand so the buttons are right from
    // the start.
    auto w = std::make_unique<TZQ7ACCUSF>(nullptr);
    w->ZQ7CtrlTaulesObraTaules();
    w->SetActiveControl(w->Grid);
    w->UpdateButtons(2);
    w->ShowModal();
}
