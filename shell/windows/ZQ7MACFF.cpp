/*
 * Lists the window macros found as files, and lets the user play, create or delete them. The list
 * window does not play anything itself: accepting fills MacroQueue and closes, and
 * ShowWindowMacros starts the first one after the window is destroyed. Creating a macro opens a
 * second dialog that checks the name and stores it in the list window, which then starts the
 * recording and closes too. Button states follow from MacroRecording, MacroCount and the user's
 * access right, so UpdateButtons has to run after any of these changes.
 */
#include "shell/windows/ZQ7MACFF.h"

#include <algorithm>
#include <set>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/StdCtrls.h"
#include "shell/ZQ7Macros.h"
#include "xbase/FileServices.h"

namespace {

// The name of the last macro created, for the list to select it again.
std::string lastCreated;

std::string MacroPrefix() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    return g.DataRoot + g.TablePrefix + "MV";
}

std::string CaptionText() { return CaptionTextOr(1112, " Macros de Ventana"); }

// Creates a control, names it, parents it and then places it. Owner is handed to the constructor,
// so callers keep a plain pointer and do not delete it.
template <class T>
T* Place(TComponent* Owner, TWinControl* Parent, const char* Name, int Left, int Top, int Width, int Height) {
    T* c = new T(Owner);
    c->SetName(Name);
    c->SetParent(Parent);
    c->SetBounds(Left, Top, Width, Height);
    return c;
}

}  // namespace

std::string WindowMacroFile(const std::string& Name) { return MacroPrefix() + Name + ".MCR"; }

TZQ7MACFIF::TZQ7MACFIF(TComponent* Owner) : TTZQ7TRAR(Owner) {
    SetName("ZQ7MACFIF");
    Tag = 1112;
    HelpContext = 85;
    Titol->SetCaption(CaptionTextOr(1113, "Macros de Ventana"));
    // Twelve rows of 19 pixels plus 3, the same row height that is set as DefaultRowHeight below.
    Llista = Place<TZQ7SGrid>(this, Panell, "Llista", 16, 44, 380, 19 * 12 + 3);
    Llista->SetColCount(1);
    Llista->FixedCols = 0;
    Llista->FixedRows = 0;
    Llista->RowSelect = true;
    Llista->PermetInserir = false;
    Llista->PermetCreixer = false;
    Llista->Escritura = false;
    Llista->DefaultRowHeight = 19;
    Llista->SetColor(static_cast<TColor>(ZQ7GLOB->FieldBackColour));
    Llista->SetFrameColor(0x00EA7500);
    Llista->SetFrameHighlightColor(0x00FFEAD5);
    Llista->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) {
        // Enter in the list plays, as OK does.
        if (Key == VK_RETURN && Shift == 0) {
            Key = 0;
            AceptarClick();
            return;
        }
        // Shift with the arrows chooses from the row it started on; without Shift
        // the choice is the current row again.
        if (Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT || Key == VK_HOME || Key == VK_END) {
            // Only the first Shift+arrow sets the anchor; later ones find it set. Starting on row
            // 2 and pressing Shift+Down twice keeps the anchor at 2 with the cursor on 4, so rows
            // 2, 3 and 4 are chosen.
            if (!(Shift & ssShift)) AnchorRow = -1;
            else if (AnchorRow < 0) AnchorRow = Llista->Row();
        }
    };
    // The double click only raises a flag, and the button's release plays. The list is thus still
    // open when the release arrives, and the window beneath does not receive it.
    Llista->OnDblClick = [this](TObject*) { DoubleClicked = true; };
    Llista->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) {
        if (!DoubleClicked) return;
        DoubleClicked = false;
        AceptarClick();
    };
    NovaMacro = Place<TZQ7BotoINS>(this, this, "NovaMacro", 0, 0, 34, 34);
    NovaMacro->Tag = 1116;
    NovaMacro->Hint = CaptionTextOr(1116, "Nueva macro");
    NovaMacro->OnClick = [this](TObject*) { NovaMacroClick(); };
    Borrar = Place<TZQ7BotoDEL>(this, this, "Borrar", 0, 0, 34, 34);
    Borrar->Tag = 1114;
    Borrar->Hint = CaptionTextOr(1114, "Borrar macros");
    Borrar->OnClick = [this](TObject*) { BorrarClick(); };
    ZQ7BotoFIN = Place<TZQ7BotoFIN>(this, this, "ZQ7BotoFIN", 0, 0, 34, 34);
    ZQ7BotoFIN->Tag = 132;
    ZQ7BotoFIN->OnClick = [this](TObject*) { ZQ7BotoFINClick(); };
    ZQ7BotoINI = Place<TZQ7BotoINI>(this, this, "ZQ7BotoINI", 0, 0, 34, 34);
    ZQ7BotoINI->Tag = 169;
    ZQ7BotoINI->SetEnabled(false);
    ZQ7BotoF3->SetEnabled(false);
    Aceptar->Tag = 1115;
    // With mrNone a click does not close the window by itself; AceptarClick decides.
    Aceptar->ModalResult = mrNone;
    Aceptar->OnClick = [this](TObject*) { AceptarClick(); };
    FormCreate();
    SetCaption(CaptionText());
    TFont tf = Titol->Font();
    tf.Color = 0x00EA7500;
    Titol->SetFont(tf);
    Panell->SetBounds(Panell->Left(), Panell->Top(), 412, 19 * 12 + 64);
    Titol->SetBounds(0, 12, Panell->Width(), 26);
    ArrangeDialog({Cancelar, Aceptar, ZQ7BotoFIN, ZQ7BotoINI, Borrar, NovaMacro, nullptr, ZQ7BotoF3, ZQ7BotoF1});
    // Comes before UpdateButtons, which needs MacroCount to decide whether Borrar can be used.
    LoadMacroList();
    UpdateButtons();
    // Works once: half a second after the start it sets the buttons again from the macro state and
    // switches itself off.
    Timer = new TTimer(this);
    Timer->SetInterval(500);
    Timer->OnTimer = [this](TObject*) {
        Timer->SetEnabled(false);
        UpdateButtons();
    };
    Timer->SetEnabled(true);
    SetActiveControl(Llista);
}

// Rebuilds the rows from the files on disk. As rows are added the grid keeps one blank row at the
// end, removed afterwards; with no files that blank row stays, and MacroCount = 0 is what marks
// the list as empty.
void TZQ7MACFIF::LoadMacroList() {
    Llista->SetRowCount(1);
    Llista->SetCells(0, 0, "");
    MacroCount = 0;
    int selected = 0;
    TZQ1SearchRec search;
    std::vector<std::string> names;
    for (int r = ZQ1FindFirst(MacroPrefix() + "*.MCR", faAnyFile, search, true); r == 0;
         r = ZQ1FindNext(search, true)) {
        const std::string file = search.Name;
        // The name without the table prefix and "MV" in front and ".MCR" behind.
        if (file.size() <= 8) continue;
        // Cuts four characters in front and four behind, which relies on a two-character table
        // prefix: "XXMVCierre.MCR" has 14 characters, so six are taken from position 4 and
        // "Cierre" is left.
        names.push_back(file.substr(4, file.size() - 8));
    }
    ZQ1FindClose(search, true);
    // In name order, as the data server's folders give them.
    std::sort(names.begin(), names.end(),
              [](const std::string& A, const std::string& B) { return UpperCase(A) < UpperCase(B); });
    for (const std::string& name : names) {
        Llista->SetCells(0, Llista->RowCount() - 1, name);
        Llista->SetRowCount(Llista->RowCount() + 1);
        // MacroCount is raised after this test, so here it is still the index of the row just
        // written.
        if (SameText(name, lastCreated)) selected = MacroCount;
        ++MacroCount;
    }
    if (Llista->RowCount() > 1) Llista->SetRowCount(Llista->RowCount() - 1);
    Llista->FitLastColumn();
    Llista->Invalidate();
    // The cursor goes to the last created macro only while a recording runs; if no name matches,
    // selected is still 0.
    if (MacroRecording) Llista->MoveTo(0, selected);
}

// Creating and deleting need access value 3, while playing needs only that no recording is
// running. Stopping is possible only during a recording.
void TZQ7MACFIF::UpdateButtons() {
    const int right = OperationAccess(10302);
    ZQ7BotoFIN->SetEnabled(MacroRecording);
    Aceptar->SetEnabled(!MacroRecording);
    NovaMacro->SetEnabled(right == 3 && !MacroRecording);
    Borrar->SetEnabled(MacroCount > 0 && !MacroRecording && right == 3);
}

namespace {

// The rows the person chose, top to bottom: from the anchor of a Shift
// selection to the current row, else the current one.
std::vector<int> ChosenRows(TZQ7SGrid* Grid, int Count, int Anchor) {
    std::vector<int> rows;
    if (Count <= 0) return rows;
    // The early return above matters here: std::clamp is undefined when the upper bound, Count -
    // 1, is below 0.
    const int row = std::clamp(Grid->Row(), 0, Count - 1);
    // The range works in both directions: anchor 4 with the cursor on 2 gives rows 2, 3 and 4,
    // still from top to bottom.
    const int from = Anchor >= 0 ? std::min(Anchor, row) : row, to = Anchor >= 0 ? std::max(Anchor, row) : row;
    for (int r = from; r <= to && r < Count; ++r) rows.push_back(r);
    return rows;
}

}  // namespace

void TZQ7MACFIF::AceptarClick() {
    if (MacroRecording || MacroPlaying) return;
    ModalResult = mrOk;
    // Anything left from an earlier choice is thrown away. The queue holds full file paths, so it
    // does not depend on the grid once the window is gone.
    MacroQueue.clear();
    for (int r : ChosenRows(Llista, MacroCount, AnchorRow)) MacroQueue.push_back(WindowMacroFile(Llista->Cells(0, r)));
    // The first plays once the list has closed, into the window beneath it.
}

void TZQ7MACFIF::NovaMacroClick() {
    if (MacroRecording || MacroPlaying || !NovaMacro->Enabled()) return;
    auto dialog = std::make_unique<TZQ7MACF2F>(nullptr);
    dialog->List = this;
    if (dialog->ShowModal() != mrOk) return;
    // The naming dialog is destroyed before the recording starts. The name survives because the
    // dialog wrote it into this window's NewMacroName.
    dialog.reset();
    lastCreated = NewMacroName;
    StartMacroRecording(WindowMacroFile(NewMacroName), false, true);
    // Closes the list as accepting does; the MacroRecording test in ShowWindowMacros keeps a
    // playback from starting on top of the recording.
    ModalResult = mrOk;
}

void TZQ7MACFIF::BorrarClick() {
    if (!Borrar->Enabled()) return;
    if (ShowMessageBox(CaptionTextOr(1117, "\xBF" "Borrar las macros seleccionadas?"), dkWarning, dbYes | dbNo, 0,
                       CaptionText()) != mrYes)
        return;
    std::vector<int> rows = ChosenRows(Llista, MacroCount, AnchorRow);
    std::vector<std::string> failed;
    // The grid is not touched while files are deleted, so the row numbers stay valid until
    // LoadMacroList rebuilds it. A failure is noted and the loop goes on with the other files.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
        const std::string file = WindowMacroFile(Llista->Cells(0, *it));
        if (!ZQ1DeleteFile(file, true)) failed.push_back(Llista->Cells(0, *it));
    }
    // The list shows what the folder holds now.
    LoadMacroList();
    Llista->MoveTo(0, 0);
    if (Llista->CanFocus()) Llista->SetFocus();
    UpdateButtons();
    if (!failed.empty()) {
        std::string names;
        for (const std::string& n : failed) names += (names.empty() ? "" : ", ") + n;
        ShowMessageBox("No se han podido borrar las macros: " + names + ".", dkWarning, dbOK, 0, CaptionText());
    }
}

void TZQ7MACFIF::ZQ7BotoFINClick() {
    StopMacro();
    UpdateButtons();
}

void TZQ7MACFIF::KeyDown(uint16_t& Key, TShiftState Shift) {
    TTZQ7TRAR::KeyDown(Key, Shift);
    // Backspace leads back to the list from another control; with the list focused it is left
    // alone.
    if (Key == VK_BACK && !Llista->Focused()) {
        Key = 0;
        Llista->SetFocus();
    } else if (Key == VK_DELETE && Borrar->Enabled()) {
        Key = 0;
        BorrarClick();
    }
}

// Insert acts on its release, unlike Delete, which acts on the press. The cursor first goes to the
// last row.
void TZQ7MACFIF::KeyUp(uint16_t& Key, TShiftState Shift) {
    TTZQ7TRAR::KeyUp(Key, Shift);
    if (Key == VK_INSERT && NovaMacro->Enabled()) {
        Key = 0;
        Llista->MoveTo(0, Llista->RowCount() - 1);
        NovaMacroClick();
    }
}

TZQ7MACF2F::TZQ7MACF2F(TComponent* Owner) : TTZQ7TRAR(Owner) {
    SetName("ZQ7MACF2F");
    Tag = 1112;
    HelpContext = 85;
    Titol->SetCaption(CaptionTextOr(1120, "Creaci\xF3n de una Macro"));
    LNomMacro = Place<TLabel>(this, Panell, "LNomMacro", 24, 62, 150, 18);
    LNomMacro->SetCaption(CaptionTextOr(1121, "Nombre de la Macro"));
    NomMacro = Place<TZQ7Edit>(this, Panell, "NomMacro", 180, 60, 230, 22);
    NomMacro->SetMaxLength(30);
    LNomMacro->FocusControl = NomMacro;
    Aceptar->ModalResult = mrNone;
    Aceptar->OnClick = [this](TObject*) { AceptarClick(); };
    ZQ7BotoF3->SetEnabled(false);
    FormCreate();
    SetCaption(CaptionText());
    TFont tf = Titol->Font();
    tf.Color = 0x00EA7500;
    Titol->SetFont(tf);
    Panell->SetBounds(Panell->Left(), Panell->Top(), 430, 110);
    Titol->SetBounds(0, 12, Panell->Width(), 26);
    ArrangeDialog();
    SetActiveControl(NomMacro);
}

// The name is handed to the list before it is checked, but NovaMacroClick reads it only after
// mrOk, so a refused name has no effect. An existing file is reported first, then an empty name or
// one with a listed character such as "Caja:1"; both leave the dialog open.
void TZQ7MACF2F::AceptarClick() {
    const std::string name = Trim(NomMacro->Text());
    if (List) List->NewMacroName = name;
    if (!name.empty() && ZQ1FileExists(WindowMacroFile(name), true)) {
        ShowMessageBox(CaptionTextOr(1118, "Ya existe una macro con este nombre."), dkWarning, dbOK, 0, CaptionText());
        return;
    }
    if (!name.empty() && name.find_first_of("\\:*?|<>") == std::string::npos) {
        ModalResult = mrOk;
        return;
    }
    ShowMessageBox(CaptionTextOr(1119, "El nombre de la macro no es v\xE1lido."), dkWarning, dbOK, 0, CaptionText());
}

void ShowWindowMacros(int Tag) {
    auto w = std::make_unique<TZQ7MACFIF>(nullptr);
    w->HelpContext = 85;
    (void)Tag;
    const TModalResult result = w->ShowModal();
    // The list must be destroyed before playing, so that the keys reach the window beneath it and
    // not the list.
    w.reset();
    if (result == mrOk && !MacroRecording) PlayNextQueuedMacro();
}
