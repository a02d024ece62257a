/*
 * Builds a modal window over the user table, keeps its activity marks up to date and hands the
 * accepted letter to the identification step. The constructor creates the controls, opens the
 * table, fills the grid and starts the timer; a timer pass first re-reads the rows, then tests the
 * marked ones. Both steps pump messages, so clicks and keys can arrive in the middle of a pass.
 * busy_ tells the handlers that one is running, and pending_ carries a sort or close request to
 * its end. SelectUser drives the whole: show, wait for the pass, read the letter, destroy the
 * window, identify.
 */
#include "shell/windows/ZQ7USLISF.h"

#include <memory>

#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/windows/zq7IdiomF.h"
#include "platform/rtl/SysUtils.h"
#include "shell/ZQ7IDENT.h"
#include "shell/ZQ7USLIS.h"
#include "shell/ZQ7USUAR.h"

namespace {

template <class T>
T* Place(TForm* Form, const char* Name, int Left, int Top, int Width, int Height) {
    T* c = new T(Form);
    c->SetName(Name);
    c->SetParent(Form);
    c->SetBounds(Left, Top, Width, Height);
    return c;
}

// Right-aligns short codes: "7" at width 5 becomes four spaces and "7". Longer text comes back
// uncut. Code that reads column 0 has to trim it again.
std::string PadLeft(const std::string& S, size_t Width) {
    return S.size() >= Width ? S : std::string(Width - S.size(), ' ') + S;
}

// The window's height across showings.
int rememberedHeight = 546;

}  // namespace

TZQ7USLISF::TZQ7USLISF(TComponent* Owner) : TForm(Owner) {
    SetName("ZQ7USLISF");
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    KeyPreview = true;
    SetBounds(0, 0, 563, rememberedHeight);
    const int h = rememberedHeight;
    Titol = Place<TLabel>(this, "Titol", 12, 10, 540, 24);
    Titol->SetCaption(CaptionTextOr(11161, "Selecci\xF3n de Usuario"));
    TFont f = Titol->Font();
    f.Color = 0x00EA7500;
    Titol->SetFont(f);
    const int frameTop = h - 40 - 76;
    // The height is cut to whole steps of 20, plus 3: a window of 546 gives frameTop 430, so 380 /
    // 20 * 20 + 3 = 383, and the grid ends at 423, above the letter edit.
    GridUsu = Place<TZQ7SGrid>(this, "GridUsu", 12, 40, 540, (frameTop - 40 - 10) / 20 * 20 + 3);
    GridUsu->SetColCount(4);
    GridUsu->FixedCols = 0;
    GridUsu->ColWidths = {70, 270, 76, 540 - 70 - 270 - 76 - 22};
    GridUsu->RowSelect = true;
    GridUsu->PermetInserir = false;
    GridUsu->PermetCreixer = false;
    GridUsu->Escritura = false;
    GridUsu->SetFrameColor(0x00EA7500);
    GridUsu->SetFrameHighlightColor(0x00FFEAD5);
    GridUsu->SetCells(0, 0, CaptionTextOr(11162, "Usuario"));
    GridUsu->SetCells(1, 0, CaptionTextOr(11163, "Nombre"));
    GridUsu->SetCells(2, 0, CaptionTextOr(11164, "Empresa"));
    GridUsu->SetCells(3, 0, CaptionTextOr(11165, "Activo"));
    TexteTerminal = Place<TLabel>(this, "TexteTerminal", 24, frameTop + 24, 200, 20);
    TexteTerminal->SetCaption(CaptionTextOr(11166, "Usuario"));
    LLetraUsuari = Place<TZQ7Edit>(this, "LLetraUsuari", 230, frameTop + 21, 30, 22);
    LLetraUsuari->SetMaxLength(1);
    LLetraUsuari->SetUpperCase(true);
    LLetraUsuari->ManualIntroRetro = true;
    TexteTerminal->FocusControl = LLetraUsuari;
    Aceptar = Place<TZQ7BotoOkLlarg>(this, "Aceptar", 340, h - 72, 100, 34);
    Aceptar->SetCaption(CaptionTextOr(100, "Aceptar"));
    Cancelar = Place<TZQ7BotoCancelLlarg>(this, "Cancelar", 452, h - 72, 100, 34);
    Cancelar->SetCaption(CaptionTextOr(166, "Salir"));
    int order = 0;
    for (TWinControl* c : std::initializer_list<TWinControl*>{LLetraUsuari, Aceptar, Cancelar, GridUsu})
        c->SetTabOrder(order++);
    USU = new TZQ7Taula(this);
    USU->SetName("USU");
    Timer = new TTimer(this);
    // Off until the constructor's end, since a tick needs the filled grid and the open table.
    Timer->SetEnabled(false);
    Timer->OnTimer = [this](TObject*) { TimerTimer(); };
    GridUsu->OnTitolClick = [this](int Column) { GridUsuTitolClick(Column); };
    GridUsu->OnInformaSiColumnaOrdenada = [this](int Column) {
        if (Column != sortedColumn_) return tosg_Cap;
        return descending_ ? tosg_Descendent : tosg_Ascendent;
    };
    // Takes over the data rows of the mark column; other cells return before DrawCellHandled is
    // set. "a" and "A" both give the square, so a mark waiting for its test looks the same as a
    // confirmed one.
    GridUsu->OnDrawCell = [this](TObject*, int ACol, int ARow, const TRect& R, unsigned State) {
        if (ACol != 3 || ARow < 1) return;
        TCanvas& cv = *GridUsu->Canvas();
        const bool selected = (State & gdSelected) != 0;
        cv.Brush.Color = selected ? clHighlight : ZQ7GLOB->FieldBackColour;
        cv.FillRect(R);
        if (UpperCase(GridUsu->Cells(3, ARow)) == "A") {
            // The mark: a small filled square, white on the selected row.
            cv.Brush.Color = selected ? clWhite : 0x00C08000;
            const int x = R.Left + (R.Width() - 12) / 2;
            cv.FillRect(TRect{x, R.Top + 1 + 3, x + 12, R.Top + 1 + 15});
        }
        GridUsu->DrawCellHandled = true;
    };
    // With the focus back in an empty letter edit, Enter accepts the row just clicked.
    GridUsu->OnClick = [this](TObject*) {
        if (LLetraUsuari->CanFocus()) LLetraUsuari->SetFocus();
    };
    GridUsu->OnDblClick = [this](TObject*) {
        const int row = GridUsu->Row();
        if (row < 1) return;
        LLetraUsuari->SetText(Trim(GridUsu->Cells(0, row)));
        AceptarClick();
    };
    Aceptar->OnClick = [this](TObject*) { AceptarClick(); };
    Cancelar->OnClick = [this](TObject*) { CancelarClick(); };
    OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { FormKeyDown(Key, Shift); };
    OnCloseQuery = [this](TObject*, bool& CanClose) { CanClose = CloseQuery(); };
    TranslateComponent(this);
    SetCaption(CaptionTextOr(11160, "Usuarios"));
    TZQ7Taula* t = USU;
    OpenTableByNumber(t, 0);
    if (USU->IndexFiles().Count() > 0) USU->SetIndexName("TAG1");
    FillUserGrid();
    // Starts on the current user's row; without a match the selection stays where it was.
    for (int r = 1; r < GridUsu->RowCount(); ++r)
        if (Trim(GridUsu->Cells(0, r)) == std::string(1, ZQ7GLOB->UserLetter)) GridUsu->SetRow(r);
    SetActiveControl(LLetraUsuari);
    // The first test at once, then every seven seconds.
    Timer->SetInterval(10);
    Timer->SetEnabled(true);
}

TZQ7USLISF::~TZQ7USLISF() {
    // Stopped before the table closes, because a tick reads USU.
    Timer->SetEnabled(false);
    rememberedHeight = Height();
    USU->Close();
}

// Rows come in table order, so the sort state is reset. Row 0 is the header: the third user lands
// in row 3 and RowCount is then 4.
void TZQ7USLISF::FillUserGrid() {
    sortedColumn_ = -1;
    descending_ = false;
    GridUsu->SetRowCount(1);
    int row = 0;
    for (USU->First(); !USU->Eof(); USU->Next()) {
        GridUsu->SetRowCount(++row + 1);
        GridUsu->SetCells(0, row, PadLeft(Trim(USU->FieldByName("U_CODIGO")->AsString()), 5));
        GridUsu->SetCells(1, row, TrimRight(USU->FieldByName("U_NOMBRE")->AsString()));
        GridUsu->SetCells(2, row, PadLeft(Trim(USU->FieldByName("U_EMPRESA")->AsString()), 6));
        // Provisional: the refresh below turns it into "a" or clears it.
        GridUsu->SetCells(3, row, "A");
    }
    // An empty table still gets one data row under the header; its empty code makes the refresh
    // and the test skip it.
    if (row == 0) GridUsu->SetRowCount(2);
    RefreshActivityMarks();
}

// The quick half of a pass: a session marker makes the row a candidate, "a", and a missing one
// clears it. Whether the user is really working is settled by the lock test in TimerTimer.
void TZQ7USLISF::RefreshActivityMarks() {
    for (int r = 1; r < GridUsu->RowCount(); ++r) {
        // Pumped before the seek, so a handler that moves USU cannot come between the seek and the
        // field reads.
        Application->ProcessMessages();
        const std::string letter = Trim(GridUsu->Cells(0, r));
        if (letter.empty()) continue;
        if (SeekUser(*USU, letter)) {
            GridUsu->SetCells(1, r, TrimRight(USU->FieldByName("U_NOMBRE")->AsString()));
            GridUsu->SetCells(2, r, PadLeft(Trim(USU->FieldByName("U_EMPRESA")->AsString()), 6));
        }
        if (SessionMarkerExists(letter[0])) GridUsu->SetCells(3, r, GridUsu->Cells(3, r) != "-" ? "a" : "-");
        else GridUsu->SetCells(3, r, "");
    }
    GridUsu->Invalidate();
}

void TZQ7USLISF::TimerTimer() {
    Timer->SetInterval(7000);
    // The loops below dispatch messages, so another tick can arrive inside a pass; it must not
    // start a second one.
    if (busy_) return;
    busy_ = true;
    RefreshActivityMarks();
    // A pending sort or close ends the loop early; untested rows keep their "a" until a later
    // pass.
    for (int r = 1; r < GridUsu->RowCount() && pending_ == 0; ++r) {
        const std::string mark = GridUsu->Cells(3, r);
        if (mark != "a" && mark != "-") continue;
        auto test = std::make_unique<TThreadTestObert>(Trim(GridUsu->Cells(0, r)));
        test->Start();
        // The window answers while the lock is asked about.
        while (!test->Done()) Application->ProcessMessages();
        GridUsu->SetCells(3, r, test->InUse() ? "A" : "");
        test.reset();
        Application->ProcessMessages();
    }
    GridUsu->Invalidate();
    busy_ = false;
    ++passes_;
    if (pending_ == 2) {
        // A result already set is kept; cancel is for a close request that set none.
        if (ModalResult == mrNone) ModalResult = mrCancel;
    } else if (pending_ == 1) {
        pending_ = 0;
        // Flipped first: the repeated click keeps the direction asked for.
        if (askedColumn_ == sortedColumn_) descending_ = !descending_;
        GridUsuTitolClick(askedColumn_);
    }
}

// The sorted column again reverses its direction, another column starts ascending. During a pass
// the rows must not move under its row index, so the request is only noted.
void TZQ7USLISF::GridUsuTitolClick(int Column) {
    if (Column < 0) return;
    const bool descending = Column == sortedColumn_ ? !descending_ : false;
    askedColumn_ = Column;
    if (busy_) {
        pending_ = 1;
        return;
    }
    sortedColumn_ = Column;
    descending_ = descending;
    // Keeps a timer pass from starting while the rows are being reordered.
    busy_ = true;
    GridUsu->SortByColumn(Column, descending);
    busy_ = false;
    if (Visible() && LLetraUsuari->CanFocus()) LLetraUsuari->SetFocus();
}

// Typed text wins over the selected row, and an unknown user leaves the window open.
void TZQ7USLISF::AceptarClick() {
    std::string letter = Trim(LLetraUsuari->Text());
    if (letter.empty() && GridUsu->Row() >= 1) letter = Trim(GridUsu->Cells(0, GridUsu->Row()));
    if (!letter.empty() && SeekUser(*USU, letter)) {
        // Written back because SelectUser reads the choice from this edit, also when it came from
        // the grid.
        LLetraUsuari->SetText(UpperCase(letter));
        pending_ = 2;
        ModalResult = mrOk;
        return;
    }
    ShowMessageBox(CaptionTextOr(11167, "El usuario no existe."), dkWarning, dbOK, 0, CaptionTextOr(11160, "Usuarios"));
    if (LLetraUsuari->CanFocus()) LLetraUsuari->SetFocus();
}

void TZQ7USLISF::CancelarClick() {
    pending_ = 2;
    ModalResult = mrCancel;
}

bool TZQ7USLISF::CloseQuery() {
    if (!busy_) return true;
    // The test pass ends first; the window closes at its end.
    pending_ = 2;
    // Refusing keeps the window and its table alive while TimerTimer is still on the stack.
    return false;
}

// Steps over rows with a mark: from row 2, with row 3 marked and row 4 empty, Step 1 goes to 4. If
// no free row is left that way, the selection does not move.
void TZQ7USLISF::MoveToFreeRow(int Step) {
    for (int r = GridUsu->Row() + Step; r >= 1 && r < GridUsu->RowCount(); r += Step)
        if (GridUsu->Cells(3, r).empty()) {
            GridUsu->SetRow(r);
            return;
        }
}

void TZQ7USLISF::FormKeyDown(uint16_t& Key, TShiftState Shift) {
    TWinControl* active = ActiveControl();
    if (Shift & (ssCtrl | ssAlt)) return;
    if (active != GridUsu && (Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT)) {
        if (GridUsu->CanFocus()) GridUsu->SetFocus();
    }
    // Asks for the active control anew, unlike the branches below: an arrow pressed in the letter
    // edit moves to the grid and changes the row in one stroke.
    if (ActiveControl() == GridUsu && (Key == VK_DOWN || Key == VK_UP)) {
        MoveToFreeRow(Key == VK_DOWN ? 1 : -1);
        Key = 0;
    } else if (active == LLetraUsuari && Key == VK_RETURN) {
        Key = 0;
        AceptarClick();
    } else if (active == GridUsu && Key == VK_RETURN) {
        Key = 0;
        // Emptied so that AceptarClick falls back to the selected row.
        LLetraUsuari->SetText("");
        AceptarClick();
    } else if (Key == VK_ESCAPE) {
        Key = 0;
        CancelarClick();
    } else if ((Key == VK_BACK && active == Aceptar) || (active == Cancelar && Key != VK_RETURN && Key != VK_SPACE)) {
        Key = 0;
        if (LLetraUsuari->CanFocus()) LLetraUsuari->SetFocus();
    }
}

void SelectUser() {
    TZQ7GLOB& g = *ZQ7GLOB;
    auto w = std::make_unique<TZQ7USLISF>(nullptr);
    const TModalResult result = w->ShowModal();
    // A pass still running ends before the window goes.
    while (w->Busy()) Application->ProcessMessages();
    // Read before the window is destroyed, as the edit goes with it.
    const std::string letter = UpperCase(Trim(w->LLetraUsuari->Text()));
    if (result != mrOk || letter.empty()) return;
    if (letter == std::string(1, g.UserLetter)) {
        // The terminal settings window is not part of this program: nothing to open.
        return;
    }
    // Needs the window's open table, so it comes before the reset; the window is then gone before
    // identification starts.
    const bool ask = PasswordMustBeAsked(*w->USU, letter);
    w.reset();
    // On failure the form references are left as they are.
    if (!IdentifyUser(letter, ask)) return;
    ClearClosedFormReferences();
}
