// extrafields/windows/ZQ7MANTC.cpp
#include "extrafields/windows/ZQ7MANTC.h"

#include <QEvent>
#include <QProgressBar>
#include <QWidget>

#include <algorithm>
#include <memory>

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7OENPR.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7LSC.h"
#include "core/windows/ZQ7OENPRF.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/windows/zq7IdiomF.h"
#include "core/zq7Idiom.h"
#include "extrafields/ZQ7MANTX0.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/windows/StdCtrls.h"
#include "xbase/CampoDefs.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Lets the user edit the extra fields of a data file in a grid and rebuilds the file when the list
// has changed. LoadFieldGrid fills the grid from the definitions after the base fields and keeps a
// copy in previous_. Cell and row checks run during editing, and BotoFINClick checks the grid as a
// whole before OK becomes available. AceptarClick compares GridRows with previous_, calls
// restructure for the file and its optional second file, and then brings the stored page layout
// into line. state_ ties the buttons together: 5 means idle, other values are the column being
// edited.
constexpr int kSettingsFile = 20;
constexpr int kCompanyFile = 17;
// Edit kinds of the field definitions.
constexpr uint8_t kEditText = 0, kEditDate = 14, kEditMemo = 16;
// The framework's read-only field background.
constexpr TColor kReadOnlyBack = 0xE0E0E0;

std::string Text(int Number) { return ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->Text(Number) : std::string(); }

// Gives null for a number outside the table. The constructor refuses such a file_, so the methods
// dereference EntryOf(file_) without asking again.
const ZQ7DefFitx* EntryOf(int FileNumber) {
    if (FileNumber < 0 || FileNumber >= ZQ7FitxersCount) return nullptr;
    return &ZQ7GLOB->Fitxers[static_cast<size_t>(FileNumber)];
}

// The file's title: its operation's caption text, else its short name.
std::string FileTitle(int FileNumber) {
    const ZQ7DefFitx* e = EntryOf(FileNumber);
    if (!e) return std::string();
    std::string t;
    if (e->Operation && ZQ7GLOB->Idioma) t = ZQ7GLOB->Idioma->CaptionText(e->Operation);
    // A caption of nothing but blanks counts as missing.
    return Trim(t).empty() ? e->Name : t;
}

// Type code of a definition as the comparison counts it: 1 text, 9 date,
// 16 memo, 6 number.
int TypeCode(char Kind) { return Kind == 'A' ? 1 : Kind == 'D' ? 9 : Kind == 'M' ? 16 : 6; }

// Does nothing when the file has no table object yet or the hooks aren't set, so it can be called
// without knowing whether the table is open.
void CloseSharedTable(int FileNumber) {
    const ZQ7DefFitx* e = EntryOf(FileNumber);
    if (!e || !e->SharedTable || !SharedTableHooks.IsOpen || !SharedTableHooks.Close) return;
    if (SharedTableHooks.IsOpen(*e->SharedTable)) SharedTableHooks.Close(*e->SharedTable);
}

// The shared table object of a file (created, not opened).
TZQ7Taula& SharedTableObject(int FileNumber) {
    ZQ7DefFitx& e = ZQ7GLOB->Fitxers[static_cast<size_t>(FileNumber)];
    // Made on first use and kept in the file's entry, so later calls get the same object.
    if (!e.SharedTable) e.SharedTable = SharedTableHooks.Create(e.Name);
    return *e.SharedTable;
}

// The table is closed before its exclusive flag is dropped, so the flag counts for the next
// opening.
void CloseAndShare(TZQ7Taula& Table) {
    Table.Close();
    Table.SetExclusive(false);
}

// Failing to move the focus is swallowed: it must not break off the work of the caller.
void Focus(TWinControl* c) {
    try {
        if (c && c->CanFocus()) c->SetFocus();
    } catch (...) {
    }
}

}  // namespace

// The grid tells the window which column the user entered.
class TMantcGrid : public TZQ7SGrid {
public:
    TMantcGrid(TTZQ7MANTC* Owner) : TZQ7SGrid(Owner), window_(Owner) {}

protected:
    // The base grid decides first; a cell it refuses doesn't change the button state.
    bool SelectCell(int ACol, int& ARow) override {
        if (!TZQ7SGrid::SelectCell(ACol, ARow)) return false;
        window_->cellSelected(ACol);
        return true;
    }

private:
    TTZQ7MANTC* window_;
};

// Throws when the number has no usable definition, before a control is made. The grid is filled
// after the layout is done, and the window starts idle with OK as the active control.
TTZQ7MANTC::TTZQ7MANTC(TComponent* Owner, int FileNumber, int SecondFile, bool ShowSecond)
    : TZQ7MantGF(Owner), file_(FileNumber), second_(SecondFile), showSecond_(ShowSecond) {
    SetName("TZQ7MANTC");
    SetCaption(" Fichero de ...");
    KeyPreview = true;
    OperationNumber = static_cast<uint32_t>(FileNumber);
    const ZQ7DefFitx* e = EntryOf(FileNumber);
    if (!e || e->Name.empty() || !e->FieldDefs) throw Exception("No file is defined under number " + IntToStr(FileNumber));
    // This one file takes no memo fields; CampsValida then refuses "M" and shows another message
    // for it.
    memoAllowed_ = e->Name != "WBLIN";
    // The grid starts from the fields the file holds: a definition that lags
    // behind the file would otherwise drop the extra fields it misses.
    std::vector<TExtraFieldRow> held;
    if (ReadAddedFieldsOfTable(file_, held)) ReplaceAddedFieldDefinitions(file_, held);

    Requadre = new TZQ7Bevel(this);
    Requadre->SetName("Requadre");
    Requadre->SetParent(this);
    Requadre->SetBounds(4, 3, 530, 336);
    Titol = new TLabel(this);
    Titol->SetName("Titol");
    Titol->SetParent(this);
    Titol->Tag = 309;
    Titol->SetCaption(Text(309));
    Titol->Alignment = taCenter;
    {
        TFont f = Titol->Font();
        f.Name = "Arial";
        f.Size = 14;  // 19 pixels
        f.Color = static_cast<TColor>(e->GridColour);
        Titol->SetFont(f);
    }
    Titol->SetBounds(17, 14, 504, 24);
    auto* grid = new TMantcGrid(this);
    Camps = grid;
    Camps->SetName("Camps");
    Camps->SetParent(this);
    Camps->SetBounds(17, 44, 504, 280);
    Camps->FixedCols = 0;
    Camps->FixedRows = 1;
    Camps->SetColCount(5);
    // Column 5 lies beyond the five that are shown. It holds the kind letter A, N, D or M, while
    // column 1 shows what the user types, where a date is F.
    Camps->ColumnesNoVisibles = 1;
    Camps->Escritura = true;
    Camps->AutoPos = apContinuaAlFinal;
    Camps->AutoRetro = apContinuaAlFinal;
    Camps->NoTreuElsGuions = true;
    Camps->DefaultRowHeight = 19;
    Camps->ColWidths = {84, 40, 208, 68, 68};
    Camps->SetFrameColor(static_cast<TColor>(e->GridColour));
    Camps->SetFrameHighlightColor(static_cast<TColor>(e->GridFixedColour));
    for (int c = 0; c < 5; ++c) Camps->SetCells(c, 0, Text(std::vector<int>{310, 311, 307, 312, 313}[static_cast<size_t>(c)]));
    // Length and decimals take two digits, the type one letter, the name ten characters.
    Camps->OnGetEditType = [](TObject*, int ACol, int, TZQ7TipusEdit& Tipus, uint16_t& Longitud, uint16_t& Decimals,
                              bool&) {
        Decimals = 0;
        switch (ACol) {
            case 0: Tipus = tCaracter; Longitud = 10; break;
            case 1: Tipus = tCaracter; Longitud = 1; break;
            case 3:
            case 4: Tipus = tNumericPositiu; Longitud = 2; break;
            default: Tipus = tCaracter; Longitud = 40; break;
        }
    };
    // The three checks go from small to large: whether a cell may be entered, whether its value is
    // good, whether the row is complete.
    Camps->OnPreValida = [this](TObject*) { return CampsPreValida(); };
    Camps->OnValida = [this](TObject*, std::string& s) { return CampsValida(s); };
    Camps->OnValidaLinea = [this](TObject*, uint16_t& col, bool) { return CampsValidaLinea(col); };
    Camps->OnObteColor = [](int ACol, int ARow) -> TColor {
        if (ARow == 0) return clNone;
        // The description column is filled by the program, hence the read-only background.
        return ACol == 2 ? kReadOnlyBack : static_cast<TColor>(ZQ7GLOB->FieldBackColour);
    };

    auto place = [this](auto* b, const char* Name, int Tag) {
        b->SetName(Name);
        b->SetParent(this);
        b->Tag = Tag;
        return b;
    };
    BotoF1 = place(new TZQ7BotoF1(this), "BotoF1", 157);
    BotoF3 = place(new TZQ7BotoF3(this), "BotoF3", 162);
    BotoF3->OnClick = [this](TObject*) { BotoF3Click(); };
    BotoINS = place(new TZQ7BotoINS(this), "BotoINS", 164);
    BotoINS->FollowFocus = false;  // rows are added at the end only
    BotoINS->SetEnabled(false);
    BotoDEL = place(new TZQ7BotoDEL(this), "BotoDEL", 163);
    BotoDEL->OnClick = [this](TObject*) { BotoDELClick(); };
    BotoINI = place(new TZQ7BotoINI(this), "BotoINI", 169);
    BotoINI->OnClick = [this](TObject*) { BotoINIClick(); };
    BotoFIN = place(new TZQ7BotoFIN(this), "BotoFIN", 132);
    BotoFIN->OnClick = [this](TObject*) { BotoFINClick(); };
    Aceptar = place(new TZQ7BotoAceptar(this), "Aceptar", 100);
    Aceptar->SetCaption("OK");
    // OK closes the window with mrOk unless AceptarClick changes ModalResult; mrNone keeps it
    // open.
    Aceptar->ModalResult = mrOk;
    Aceptar->OnClick = [this](TObject*) { AceptarClick(); };
    Sortir = place(new TZQ7BotoSalir(this), "Sortir", 166);
    Sortir->SetCaption("SAL");
    Sortir->Cancel = true;
    Sortir->ModalResult = mrCancel;
    TranslateComponent(this);
    Titol->SetCaption(Text(309));

    std::string caption = JoinWithArticle(ZQ7GLOB->LanguageNumber == 2, Text(308) + " ", FileTitle(file_));
    // showSecond_ affects the caption alone: restructure rebuilds the second file whenever its
    // number isn't 0.
    if (second_ != 0 && showSecond_) caption += " " + Text(363) + " " + FileTitle(second_);
    SetCaption(" " + caption);
    SetBounds(0, 0, 546, 491);
    SetSizeLimits(546, 489, 546, 0);
    PlaceFormStandard(this);
    FormResize();
    LoadFieldGrid();
    SetButtonState(5);
    SetActiveControl(Aceptar);
}

TTZQ7MANTC::~TTZQ7MANTC() = default;

void TTZQ7MANTC::message(int Number) { ShowMessageBox(Text(Number), dkInformation, dbOK, 0, Caption()); }

// Resets grid and previous_ together from the definitions, so that right after it AceptarClick
// finds no difference. It serves the first filling as well as the undoing of edits.
void TTZQ7MANTC::LoadFieldGrid() {
    if (Camps->EditorVisible()) Camps->CloseEditor();
    Camps->SetRowCount(2);
    for (int c = 0; c < 6; ++c) Camps->SetCells(c, 1, "");
    previous_.clear();
    const ZQ7DefFitx& e = *EntryOf(file_);
    int row = 1;
    // The base fields come first in the definitions; the extra ones start at BaseFieldCount, with
    // a negative count taken as 0.
    for (int i = std::max(e.BaseFieldCount, 0); i < e.FieldDefs->Count(); ++i) {
        const TCampoDef& d = e.FieldDefs->GetItem(i);
        TExtraFieldRow r;
        r.Name = d.Name;
        r.Kind = d.EditType == kEditText ? 'A' : d.EditType == kEditDate ? 'D' : d.EditType == kEditMemo ? 'M' : 'N';
        // A memo counts as length 10 here and in GridRows. The two must agree, or an untouched
        // memo would look like a changed structure and cause a rebuild.
        r.Length = r.Kind == 'M' ? 10 : d.Size;
        r.Decimals = r.Kind == 'N' ? d.Decimals : 0;
        previous_.push_back(r);
        const char type = r.Kind == 'D' ? 'F' : r.Kind;
        Camps->SetRowCount(row + 1);
        Camps->SetCells(0, row, r.Name);
        Camps->SetCells(1, row, std::string(1, type));
        Camps->SetCells(2, row, Text(type == 'A' ? 314 : type == 'N' ? 315 : type == 'F' ? 316 : 317));
        Camps->SetCells(3, row, r.Kind == 'M' ? std::string() : IntToStr(r.Length));
        Camps->SetCells(4, row, r.Kind == 'N' ? IntToStr(r.Decimals) : std::string());
        Camps->SetCells(5, row, std::string(1, r.Kind));
        ++row;
        // A blank row follows the last field for new entries: two fields fill rows 1 and 2, row 3
        // is blank, and the row count with the header is 4.
        Camps->SetRowCount(row + 1);
        // Six columns, so the hidden kind letter is emptied too.
        for (int c = 0; c < 6; ++c) Camps->SetCells(c, row, "");
    }
    Camps->GoToFirstCell();
}

// State 5 is idle; 0, 1, 3 and 4 are the column being edited. OK, leave and delete work in state
// 5, so an edit has to end through FIN or be dropped through INI first. F3 is for the type column.
void TTZQ7MANTC::SetButtonState(int State) {
    state_ = State;
    BotoF1->SetEnabled(true);
    BotoINI->SetEnabled(true);
    BotoF3->SetEnabled(State == 1);
    BotoINS->SetEnabled(false);
    BotoDEL->SetEnabled(State == 5);
    Aceptar->SetEnabled(State == 5);
    Sortir->SetEnabled(State == 5);
    BotoFIN->SetEnabled(State != 5);
    BotoINI->SetGlyph(State == 5 ? tBoto_INI_Rectificar : tBoto_INI_Cancelar);
    SetTextTagAndHint(*BotoINI, State == 5 ? 169 : 101);
}

void TTZQ7MANTC::cellSelected(int ACol) {
    // While idle, a selection made by code, such as GoToFirstCell in LoadFieldGrid, must not start
    // editing; it counts when the grid has the focus.
    if (state_ == 5 && ActiveControl() != Camps) return;
    if (ACol == 0 || ACol == 1 || ACol == 3 || ACol == 4) SetButtonState(ACol);
}

// Two uses: while idle it starts editing at the first cell, during editing it drops the changes
// and goes back to idle.
void TTZQ7MANTC::BotoINIClick() {
    if (state_ == 5) {
        SetButtonState(0);
        Camps->MoveTo(0, 1);
        Focus(Camps);
        return;
    }
    // Every change since the last OK goes.
    LoadFieldGrid();
    // Set after LoadFieldGrid, because its move to the first cell can reach cellSelected and set a
    // column state.
    SetButtonState(5);
    Focus(Aceptar);
}

void TTZQ7MANTC::BotoF3Click() {
    TStringList list;
    // Entry 0 isn't a choice, which is why results under 1 are ignored below; 1 to 4 are the type
    // letters.
    list.Add("314");
    for (const char* code : {"A", "N", "F", "M"}) list.Add(code);
    const ZQ7DefFitx& e = *EntryOf(file_);
    const int chosen =
        ChooseFromFieldList(list, static_cast<TColor>(e.GridColour), static_cast<TColor>(e.GridFixedColour));
    if (chosen < 1) return;
    Focus(Camps);
    if (!Camps->EditorVisible()) Camps->OpenEditor();
    // The letter goes into the editor and not into the cell, so CampsValida still judges it, for
    // instance an "M" in a file that takes no memos.
    Camps->SetEditorText(list[chosen]);
}

// Removes the whole set of extra fields, not the current row: the grid is emptied and OK clicked,
// so AceptarClick sees no rows and rebuilds the file without them.
void TTZQ7MANTC::BotoDELClick() {
    if (ShowMessageBox(Text(332), dkWarning, dbYes | dbNo, 0, Caption()) != mrYes) return;
    Camps->SetRowCount(2);
    for (int c = 0; c < 6; ++c) Camps->SetCells(c, 1, "");
    Aceptar->PerformClick();
}

// Decides by the hidden kind letter. A memo and a date have no length to enter, and decimals
// belong to numbers; with no type chosen yet the length can be entered but the decimals can't.
bool TTZQ7MANTC::CampsPreValida() {
    const std::string kind = Camps->Cells(5, Camps->Row());
    switch (Camps->Col()) {
        case 2: return false;
        case 3: return kind != "M" && kind != "D";
        case 4: return kind == "N";
        default: return true;
    }
}

// May rewrite Value, for example to upper case, before accepting it. False refuses the value, with
// a message except for an empty type.
bool TTZQ7MANTC::CampsValida(std::string& Value) {
    const int row = Camps->Row();
    switch (Camps->Col()) {
        case 0: {
            Value = UpperCase(Value);
            static const std::string allowed = "01234567890ABCDEFGHIJKLMNOPQRSTUVWXYZ_";
            // Blanks at the ends are ignored, but one inside the name is refused. An empty name
            // passes here; CampsValidaLinea judges it with the rest of the row.
            for (char c : Trim(Value))
                if (allowed.find(c) == std::string::npos) {
                    message(321);
                    return false;
                }
            return true;
        }
        case 1: {
            // The type sets the cells that depend on it: the hidden kind, the description, and a
            // length or decimals that no longer apply. "F" stores kind D with length 8, while "A"
            // and "N" leave the length as it stands.
            Value = UpperCase(Trim(Value));
            if (Value.empty()) return false;
            if (Value == "A") {
                Camps->SetCells(5, row, "A");
                Camps->SetCells(4, row, "");
                Camps->SetCells(2, row, Text(314));
            } else if (Value == "F") {
                Camps->SetCells(5, row, "D");
                Camps->SetCells(3, row, "8");
                Camps->SetCells(4, row, "");
                Camps->SetCells(2, row, Text(316));
            } else if (Value == "N") {
                Camps->SetCells(5, row, "N");
                Camps->SetCells(2, row, Text(315));
            } else if (Value == "M" && memoAllowed_) {
                Camps->SetCells(5, row, "M");
                Camps->SetCells(3, row, "");
                Camps->SetCells(4, row, "");
                Camps->SetCells(2, row, Text(317));
            } else {
                message(memoAllowed_ ? 328 : 334);
                return false;
            }
            return true;
        }
        case 3: {
            const int n = ValInt(Trim(Value));
            const std::string kind = Camps->Cells(5, row);
            // Texts run from 1 to 60 and numbers from 1 to 15.
            if (n <= 0 || (kind == "N" && n > 15) || (kind == "A" && n > 60)) {
                message(322);
                return false;
            }
            return true;
        }
        case 4: {
            const std::string v = Trim(Value);
            // Must come before the comparison: a number of length 1 allows 1 - 2 = -1 decimals,
            // which would refuse even 0.
            if (v.empty() || v == "0") return true;
            // Length 10 allows up to 8 decimals; 9 is refused.
            if (ValInt(v) <= ValInt(Trim(Camps->Cells(3, row))) - 2) return true;
            message(329);
            return false;
        }
        default: return true;
    }
}

// On failure Column receives the cell to go back to: 0 for the name, 1 for the type, 3 for the
// length, 4 for the decimals.
bool TTZQ7MANTC::CampsValidaLinea(uint16_t& Column) {
    const int row = Camps->Row();
    const std::string name = Trim(Camps->Cells(0, row)), type = Trim(Camps->Cells(1, row)),
                      length = Trim(Camps->Cells(3, row)), decimals = Trim(Camps->Cells(4, row));
    const std::string kind = Camps->Cells(5, row);
    auto fail = [&](int Text, uint16_t Col) {
        message(Text);
        Column = Col;
        return false;
    };
    if (name.empty()) {
        // A wholly blank row is fine, as the last one usually is; a row with other cells filled
        // needs a name.
        if (!type.empty() || !length.empty() || !decimals.empty()) return fail(320, 0);
        return true;
    }
    if (type.empty()) return fail(323, 1);
    if (kind != "M" && ValInt(length) <= 0) return fail(322, 3);
    // Plus, not minus: the cell's own rule is the stricter one.
    if (kind == "N" && ValInt(decimals) > ValInt(length) + 2) return fail(319, 4);
    return true;
}

// Ends the editing with the changes kept. First the current row must pass, then the whole grid:
// names must differ from the base fields and from one another, and the memos must not exceed five.
// On failure the focus goes back to the grid and OK stays disabled.
void TTZQ7MANTC::BotoFINClick() {
    Camps->CloseEditor();
    uint16_t col = 0;
    if (!CampsValidaLinea(col)) {
        Camps->MoveTo(col, Camps->Row());
        Focus(Camps);
        return;
    }
    const ZQ7DefFitx& e = *EntryOf(file_);
    int memos = 0;
    std::vector<std::string> own;
    for (int i = 0; i < e.BaseFieldCount && i < e.FieldDefs->Count(); ++i) {
        const TCampoDef& d = e.FieldDefs->GetItem(i);
        own.push_back(UpperCase(Trim(d.Name)));
        // The file's own memos count towards the limit: two here and four in the grid make six,
        // which is refused.
        if (d.EditType == kEditMemo) ++memos;
    }
    // 0 while nothing is wrong, otherwise the number of the message; the first name clash ends the
    // search and goes before the memo count.
    int wrong = 0;
    for (int r = 1; r < Camps->RowCount() && !wrong; ++r) {
        if (Trim(Camps->Cells(1, r)) == "M") ++memos;
        const std::string name = UpperCase(Trim(Camps->Cells(0, r)));
        if (name.empty()) continue;
        if (std::find(own.begin(), own.end(), name) != own.end()) wrong = 327;
        for (int s = 1; s < Camps->RowCount() && !wrong; ++s)
            if (s != r && UpperCase(Trim(Camps->Cells(0, s))) == name) wrong = 327;
    }
    if (!wrong && memos > 5) wrong = 326;
    if (wrong) {
        message(wrong);
        Focus(Camps);
        return;
    }
    SetButtonState(5);
    Focus(Aceptar);
}

// Rows without a name are skipped, so an index here need not match a grid row. Lengths and
// decimals are brought to the same form LoadFieldGrid gives previous_, so the two lists can be
// compared directly.
std::vector<TExtraFieldRow> TTZQ7MANTC::GridRows() const {
    std::vector<TExtraFieldRow> rows;
    for (int r = 1; r < Camps->RowCount(); ++r) {
        TExtraFieldRow row;
        row.Name = Trim(Camps->Cells(0, r));
        if (row.Name.empty()) continue;
        const std::string kind = Camps->Cells(5, r);
        row.Kind = kind.empty() ? 'A' : kind[0];
        row.Length = row.Kind == 'M' ? 10 : ValInt(Trim(Camps->Cells(3, r)));
        row.Decimals = row.Kind == 'N' ? ValInt(Trim(Camps->Cells(4, r))) : 0;
        rows.push_back(row);
    }
    return rows;
}

// Rebuilds file_ and then the second file with the same rows; true means it was carried through.
// ByPosition is passed as true when names alone changed: the third field is then still the third,
// though its old name is gone from the list.
bool TTZQ7MANTC::restructure(bool ByPosition) {
    const std::vector<TExtraFieldRow> rows = GridRows();
    std::string error;
    // The company taken for use alone, given back at the end; a file it
    // refuses (in use elsewhere, the user told) is left as it is.
    bool taken = false, refused = false;
    auto one = [&](int File) {
        const ZQ7DefFitx& e = *EntryOf(File);
        auto& g = *ZQ7GLOB;
        // The file is rebuilt alone: our own opened tables of it go first.
        if (ExclusiveTableHooks.Take) {
            std::vector<TZQ7Taula*> tables;
            // The company file isn't put on the list of tables to take when it is itself the file
            // to rebuild.
            if (File != kCompanyFile) tables.push_back(&SharedTableObject(File));
            if (!ExclusiveTableHooks.Take(tables, true)) {
                if (File == file_) refused = true;
                return;
            }
            taken = true;
            // The company table stays held while the file is rebuilt.
            CloseAndShare(SharedTableObject(File));
        } else {
            // Without the exclusive hooks it is enough to close the shared tables this program
            // holds open.
            CloseSharedTable(File);
            if (File != kCompanyFile) CloseSharedTable(kCompanyFile);
        }
        // This file is kept under DataRoot instead of DataFolder, and takes its base field count
        // and file number from entry 0.
        const bool users = e.Name == "ZQ7US";
        TRestructureCalls calls;
        calls.AcceptLosses = [&](const std::vector<TRestructureLoss>& Losses) {
            std::string text = Text(30901) + "\n";
            // At most ten losses are listed and the rest counted: 13 losses show ten lines and
            // "(+3)".
            for (size_t i = 0; i < Losses.size() && i < 10; ++i)
                text += "\n" + Text(30903) + " " + IntToStr(static_cast<int>(Losses[i].Record)) + ", " +
                        Losses[i].Field + ": \"" + Losses[i].Value + "\"";
            if (Losses.size() > 10) text += "\n(+" + IntToStr(static_cast<int>(Losses.size() - 10)) + ")";
            text += "\n\n" + Text(30902);
            // The progress window steps aside while the question is up and comes back before the
            // work goes on.
            HideProgressWindow();
            const int answer = ShowMessageBox(text, dkWarning, dbYes | dbNo, 0, Caption());
            ShowProgressWindow();
            return answer == mrYes;
        };
        // A file of more than 100 records shows its progress on the wait
        // window, the message above the bar; both go when the file is done.
        std::unique_ptr<QProgressBar> bar;
        TZQ7OENPRF* wait = nullptr;
        TRect message{};
        calls.Progress = [&](int Percent) {
            // The bar is made on the first call. If the wait window isn't there yet, bar stays
            // empty and the next call tries again.
            if (!bar) {
                wait = CurrentProgressWindow();
                if (!wait || !wait->Panell || !wait->Texto) return;
                int left = 40;
                // The bar starts 8 pixels to the right of the animation if the panel has one,
                // otherwise at 40.
                for (int i = 0; i < wait->Panell->ControlCount(); ++i)
                    if (wait->Panell->Controls(i)->Name() == "Animate")
                        left = wait->Panell->Controls(i)->Left() + wait->Panell->Controls(i)->Width() + 8;
                const int width = wait->Panell->Width() - left - 8, top = 40;
                // The message's old place is kept, so that Restore can put it back when the file
                // is done.
                message = Rect(wait->Texto->Left(), wait->Texto->Top(), wait->Texto->Left() + wait->Texto->Width(),
                               wait->Texto->Top() + wait->Texto->Height());
                bar = std::make_unique<QProgressBar>(wait->Panell->Handle());
                bar->setRange(0, 100);
                bar->setTextVisible(false);
                bar->setGeometry(left, top, width, 16);
                bar->show();
                wait->Texto->Alignment = taCenter;
                wait->Texto->SetBounds(left, top - 4 - 16, width, 16);
            }
            bar->setValue(Percent);
        };
        // Does its work in the destructor, so the wait window is put right even when
        // RestructureTable throws. It is declared after bar, wait and message and so destroyed
        // before them, while its references still hold.
        struct Restore {
            std::unique_ptr<QProgressBar>& Bar;
            TZQ7OENPRF*& Wait;
            TRect& Message;
            ~Restore() {
                // With no bar made the message wasn't moved, and there is nothing to put back.
                if (!Bar) return;
                Bar.reset();
                if (Wait && Wait->Texto) {
                    Wait->Texto->Alignment = taLeftJustify;
                    Wait->Texto->SetBounds(Message.Left, Message.Top, Message.Right - Message.Left,
                                           Message.Bottom - Message.Top);
                    Wait->Texto->SetCaption(Text(109));
                }
            }
        } restore{bar, wait, message};
        calls.ProcessMessages = [] { Application->ProcessMessages(); };
        RestructureTable(e.Name, users ? g.DataRoot : g.DataFolder, g.TablePrefix,
                         users ? g.Fitxers[0].BaseFieldCount : e.BaseFieldCount, rows, ByPosition,
                         users ? 0 : File, calls);
        // Reached when the rebuild didn't throw; after a failure the definitions still describe
        // the old file.
        ReplaceAddedFieldDefinitions(File, rows);
        if (taken && File != kCompanyFile) CloseAndShare(SharedTableObject(kCompanyFile));
    };
    try {
        RunWithProgress(309, 109, false, [&](TZQ7WaitState&) {
            one(file_);
            // The second file waits for the first: a refusal or an exception there leaves it
            // untouched.
            if (second_ != 0 && !refused) one(second_);
        });
    } catch (const Exception& e) {
        // The text is kept for later, so the company is given back before the user has to answer a
        // message.
        error = e.Message;
    } catch (const std::exception& e) {
        error = e.what();
    }
    // Stands before the returns below, so success, refusal and failure alike release what was
    // taken.
    if (taken) ExclusiveTableHooks.GiveBack({});
    if (refused && error.empty()) return false;
    if (!error.empty()) {
        // The old files are whole: the user hears so, then why.
        ShowMessageBox(Text(30904) + "\n\n" + error, dkError, dbOK, 0, Caption());
        return false;
    }
    Restructured = true;
    return true;
}

// Compares the grid with previous_ and does as little as the difference needs. Returning with
// ModalResult untouched lets the window close with mrOk; mrNone after a cancel or a failed rebuild
// keeps it open with the edits in the grid.
void TTZQ7MANTC::AceptarClick() {
    Camps->CloseEditor();
    // Empty rows at the end go.
    while (Camps->RowCount() > 2 && Camps->IsRowBlank(Camps->RowCount() - 1))
        Camps->SetRowCount(Camps->RowCount() - 1);
    const std::vector<TExtraFieldRow> rows = GridRows();
    // A different number of fields sets both flags. Otherwise COLOR renamed to COLOUR sets names
    // alone, while a length going from 10 to 12 sets structure, and that ends the loop.
    bool names = rows.size() != previous_.size(), structure = names;
    for (size_t i = 0; !structure && i < rows.size(); ++i) {
        if (rows[i].Name != previous_[i].Name) names = true;
        if (TypeCode(rows[i].Kind) != TypeCode(previous_[i].Kind) || rows[i].Length != previous_[i].Length ||
            rows[i].Decimals != previous_[i].Decimals)
            structure = true;
    }
    const std::string key = "C_EXTRA_" + EntryOf(file_)->Name;
    auto layout = [&](bool Delete) {
        // The stored layout follows the file's fields; a failure there leaves
        // a layout that names missing fields, which the pages skip.
        try {
            std::unique_ptr<TZQ7Taula> owner(new TZQ7Taula(nullptr));
            TZQ7Taula* config = owner.get();
            OpenTableByNumber(config, kSettingsFile);
            if (Delete) {
                DeleteExtraFieldLayout(*config, key);
            } else {
                std::vector<std::string> fields;
                // Reads the definitions as restructure left them, so it has to run after a
                // successful rebuild to keep the new fields in the layout.
                const ZQ7DefFitx& e = *EntryOf(file_);
                for (int i = 0; i < e.FieldDefs->Count(); ++i) fields.push_back(e.FieldDefs->GetItem(i).Name);
                CleanExtraFieldLayout(*config, key, fields);
            }
            CloseTableVar(config);
        } catch (const std::exception&) {
        }
    };
    // First fields added or the last ones removed: the rebuild runs without the question asked
    // below.
    if (previous_.empty() || rows.empty()) {
        if (previous_.empty() && rows.empty()) return;
        if (!restructure(false)) {
            ModalResult = mrNone;
            return;
        }
        // mrYes tells the caller that the file has no extra fields left.
        if (rows.empty()) ModalResult = mrYes;
        // The stored layout is deleted when either list is empty but there were fields before,
        // which here means they were removed.
        if (!previous_.empty()) layout(true);
        return;
    }
    if (!names && !structure) return;
    const bool onlyNames = !structure;
    // The warning differs for a mere renaming (324) and a change of structure (325); onlyNames
    // also chooses whether the fields are matched by position.
    if (ShowMessageBox(Text(onlyNames ? 324 : 325), dkWarning, dbOK | dbCancel, 0, Caption()) == mrOk) {
        if (!restructure(onlyNames)) {
            ModalResult = mrNone;
            return;
        }
    } else {
        ModalResult = mrNone;
        return;
    }
    layout(false);
}

void TTZQ7MANTC::FormResize() {
    // Arranging the contents can bring another resize, which resizing_ stops; the test of Camps
    // covers events that arrive before the grid exists.
    if (resizing_ || !Camps) return;
    resizing_ = true;
    ArrangeWindowContents(546, 180, 17, this, Requadre, Camps,
                          {Sortir, Aceptar, BotoFIN, BotoINI, BotoDEL, BotoINS, nullptr, BotoF3, BotoF1});
    int fixed = 0;
    for (int c : {0, 1, 3, 4}) fixed += Camps->ColWidths[static_cast<size_t>(c)];
    fixed += 4 + SystemMetrics.VScrollWidth + 3;
    // The description column takes what the others leave, but at least 40. With a grid of 504 and
    // a scroll bar of 17, fixed is 260 + 4 + 17 + 3 = 284, and the column gets 219.
    Camps->ColWidths[2] = std::max(40, Camps->Width() - fixed - 1);
    Titol->SetBounds(Camps->Left(), Titol->Top(), Camps->Width(), Titol->Height());
    resizing_ = false;
}

bool TTZQ7MANTC::HostEvent(QEvent* event, const std::function<bool(QEvent*)>& base) {
    // The base handles the event first, so FormResize works with the new size.
    const bool r = TZQ7MantGF::HostEvent(event, base);
    if (event->type() == QEvent::Resize) FormResize();
    return r;
}

void TTZQ7MANTC::KeyDown(uint16_t& Key, TShiftState Shift) {
    TWinControl* focused = FocusedControl();
    // The focus can be on the grid or on its cell editor; both count as the grid, where Delete
    // must keep its editing meaning.
    const bool inGrid = focused == Camps || (Camps->EditorVisible() && focused == Camps->InplaceEditor());
    if (Key == VK_F3 && BotoF3->Enabled()) {
        Key = 0;
        BotoF3Click();
        return;
    }
    if (Key == VK_DELETE && !inGrid && BotoDEL->Enabled()) {
        Key = 0;
        BotoDELClick();
        return;
    }
    // Escape leaves the window when idle; during editing it goes on to the base class. Setting Key
    // to 0 marks a key as used.
    if (Key == VK_ESCAPE && state_ == 5) {
        Key = 0;
        Sortir->PerformClick();
        return;
    }
    TZQ7MantGF::KeyDown(Key, Shift);
}

// Gives mrYes when the extra fields were removed altogether, mrCancel on leaving, and mrOk
// otherwise, also when OK found nothing to change.
TModalResult RunExtraFieldConfiguration(int FileNumber, int SecondFile, bool ShowSecond) {
    return ShowModalWindow([&]() -> TCustomForm* { return new TTZQ7MANTC(Application, FileNumber, SecondFile, ShowSecond); },
                           static_cast<uint16_t>(FileNumber));
}
