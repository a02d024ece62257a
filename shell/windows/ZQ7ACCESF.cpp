#include "shell/windows/ZQ7ACCESF.h"

#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "core/windows/zq7IdiomF.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "shell/ZQ7ACCLV.h"

namespace {

std::string WithoutAmpersand(const std::string& S) {
    std::string r;
    for (char c : S)
        if (c != '&') r += c == '#' ? ' ' : c;
    return r;
}

template <class T>
T* Place(TForm* Form, const char* Name, int Left, int Top, int Width, int Height) {
    T* c = new T(Form);
    c->SetName(Name);
    c->SetParent(Form);
    c->SetBounds(Left, Top, Width, Height);
    return c;
}

// Captions of the rights: none, read only, the intermediate right, full; the
// fifth for the nodes that are no operation.
const char* const kImageMarks[5] = {"-", "L", "M", "T", ""};
const TColor kImageColours[5] = {0x00808080, 0x00C08000, 0x000080FF, 0x00008000, 0};

int OperationOf(const TTreeNode* Node) { return Node ? static_cast<int>(Node->Data) : 0; }

}  // namespace

// ---- the new level dialog ---------------------------------------------------------

TZQ7USCGF::TZQ7USCGF(TComponent* Owner) : TForm(Owner) {
    SetName("ZQ7USCGF");
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    SetBounds(0, 0, 380, 170);
    Titol = Place<TLabel>(this, "Titol", 16, 12, 348, 22);
    Titol->SetCaption(CaptionTextOr(11107, "Nuevo nivel de acceso"));
    LNom = Place<TLabel>(this, "LNom", 16, 52, 120, 20);
    LNom->SetCaption(CaptionTextOr(11108, "Nombre"));
    Nom = Place<TZQ7Edit>(this, "Nom", 130, 50, 230, 22);
    Nom->SetMaxLength(30);
    Nom->ManualIntroRetro = true;
    LNom->FocusControl = Nom;
    Aceptar = Place<TZQ7BotoOkLlarg>(this, "Aceptar", 86, 112, 96, 34);
    Aceptar->SetCaption("Aceptar");
    Cancelar = Place<TZQ7BotoCancelLlarg>(this, "Cancelar", 196, 112, 96, 34);
    Cancelar->SetCaption("Cancelar");
    Cancelar->ModalResult = mrCancel;
    Cancelar->Cancel = true;
    int order = 0;
    for (TWinControl* c : std::initializer_list<TWinControl*>{Nom, Aceptar, Cancelar}) c->SetTabOrder(order++);
    Aceptar->OnClick = [this](TObject*) { AceptarClick(); };
    Nom->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState) {
        if (Key == VK_RETURN) {
            Key = 0;
            AceptarClick();
        } else if (Key == VK_ESCAPE) {
            Key = 0;
            ModalResult = mrCancel;
        }
    };
    SetCaption(CaptionTextOr(11110, "Niveles de acceso"));
    SetActiveControl(Nom);
}

void TZQ7USCGF::AceptarClick() {
    const std::string name = TrimBoth(Nom->Text());
    if (name.empty()) {
        if (Nom->CanFocus()) Nom->SetFocus();
        return;
    }
    const std::string folded = FoldAccentsUpper(name);
    for (int i = 0; i < Names.Count(); ++i)
        if (FoldAccentsUpper(TrimBoth(Names[i])) == folded) {
            SoundBeep(48);
            ShowMessageBox(CaptionTextOr(11109, "Ya existe un nivel de acceso con este nombre."), dkWarning, dbOK, 0,
                           CaptionTextOr(11110, "Niveles de acceso"));
            if (Nom->CanFocus()) Nom->SetFocus();
            return;
        }
    ModalResult = mrOk;
}

// ---- the access levels window ---------------------------------------------------------

TZQ7ACCESF::TZQ7ACCESF(TComponent* Owner) : TForm(Owner) {
    SetName("ZQ7ACCESF");
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    KeyPreview = true;
    SetBounds(0, 0, 716, 487);
    Titol = Place<TLabel>(this, "Titol", 16, 10, 684, 24);
    Titol->SetCaption(CaptionTextOr(11111, "Niveles de Acceso"));
    LNivells = Place<TLabel>(this, "LNivells", 16, 40, 220, 18);
    LNivells->SetCaption("Niveles");
    LOperacions = Place<TLabel>(this, "LOperacions", 250, 40, 300, 18);
    LOperacions->SetCaption("Operaciones");
    Nivells = Place<TZQ7SGrid>(this, "Nivells", 16, 60, 220, 340);
    Nivells->SetColCount(2);
    Nivells->FixedCols = 0;
    Nivells->ColWidths = {200, 0};
    Nivells->ColumnesNoVisibles = 1;
    Nivells->RowSelect = true;
    Nivells->PermetInserir = false;
    Nivells->PermetCreixer = false;
    Nivells->Escritura = false;
    Nivells->SetCells(0, 0, "Nivel");
    Operacions = Place<TCustomTreeView>(this, "Operacions", 250, 60, 450, 340);
    Operacions->DrawImage = [](TCanvas& Canvas, int Image, int X, int Y) {
        if (Image < 0 || Image > 3) return;
        Canvas.Brush.Color = kImageColours[Image];
        Canvas.FillRect(TRect{X, Y + 2, X + 13, Y + 15});
        Canvas.Font.Color = clWhite;
        Canvas.TextOut(X + 3, Y + 1, kImageMarks[Image]);
    };
    BotoNOUNIVELL = Place<TZQ7Boto2Lin>(this, "BotoNOUNIVELL", 16, 420, 110, 34);
    BotoNOUNIVELL->SetCaption2Lin("Nuevo#Nivel");
    BotoNOUNIVELL->SetCaptionLlGran("N");
    BotoSUP = Place<TZQ7BotoDEL>(this, "BotoSUP", 136, 420, 34, 34);
    Aceptar = Place<TZQ7BotoOkLlarg>(this, "Aceptar", 490, 420, 100, 34);
    Aceptar->SetCaption("Aceptar");
    Cancelar = Place<TZQ7BotoCancelLlarg>(this, "Cancelar", 600, 420, 100, 34);
    Cancelar->SetCaption("Salir");
    Cancelar->ModalResult = mrCancel;
    Cancelar->Cancel = true;
    int order = 0;
    for (TWinControl* c : std::initializer_list<TWinControl*>{Nivells, Operacions, Aceptar, Cancelar})
        c->SetTabOrder(order++);
    ZQ7ACC = new TZQ7Taula(this);
    ZQ7ACC->SetName("ZQ7ACC");
    Nivells->OnEntraLinea = [this](TObject*, int, int ARow) {
        if (!filling_) SelectLevelRow(ARow, false);
    };
    Aceptar->OnClick = [this](TObject*) { AceptarClick(); };
    BotoNOUNIVELL->OnClick = [this](TObject*) { BotoNOUNIVELLClick(); };
    BotoSUP->OnClick = [this](TObject*) { BotoSUPClick(); };
    OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { FormKeyDown(Key, Shift); };
    TranslateComponent(this);
    SetCaption(CaptionTextOr(11110, "Niveles de acceso"));
}

TZQ7ACCESF::~TZQ7ACCESF() {
    // The operation definitions of the framework come back; the levels stay
    // as the last level shown until the next company change.
    ZQ7GLOB->DefineDefaultAccess();
}

void TZQ7ACCESF::ZQ7CtrlTaulesObraTaules() {
    OpenAccessLevelTable(*ZQ7ACC);
    FillLevelsGrid();
    BuildOperationsTree(false);
    SelectLevelRow(Nivells->Row(), true);
}

std::string TZQ7ACCESF::StoredNameOfRow(int Row) const {
    return Row >= 1 && Row < Nivells->RowCount() ? Nivells->Cells(1, Row) : std::string();
}

void TZQ7ACCESF::FillLevelsGrid() {
    filling_ = true;
    Nivells->SetRowCount(1);
    int row = 0;
    for (ZQ7ACC->First(); !ZQ7ACC->Eof(); ZQ7ACC->Next()) {
        const std::string name = TrimRight(ZQ7ACC->FieldByName("A_NOMBRE")->AsString());
        if (name.empty()) continue;
        Nivells->SetRowCount(++row + 1);
        Nivells->SetCells(0, row, LevelDisplayName(name));
        Nivells->SetCells(1, row, name);
    }
    // The fixed levels without a record are offered as well.
    for (const char* fixed : {LevelSupervisor, LevelReadOnly, LevelNoAccess}) {
        bool present = false;
        for (int r = 1; r < Nivells->RowCount(); ++r) present = present || Nivells->Cells(1, r) == fixed;
        if (present) continue;
        Nivells->SetRowCount(++row + 1);
        Nivells->SetCells(0, row, LevelDisplayName(fixed));
        Nivells->SetCells(1, row, fixed);
    }
    if (Nivells->RowCount() > 1) Nivells->SetRow(1);
    filling_ = false;
}

void TZQ7ACCESF::BuildOperationsTree(bool Web) {
    Operacions->BeginUpdate();
    Operacions->ClearNodes();
    alternative_.clear();
    webTree_ = Web;
    const TZQ7GLOB& g = *ZQ7GLOB;
    auto caption = [&](int Operation) {
        const std::string t = g.Idioma ? WithoutAmpersand(g.Idioma->CaptionText(Operation)) : std::string();
        return TrimBoth(t).empty() ? "Operaci\xF3n " + IntToStr(Operation) : TrimBoth(t);
    };
    if (Web) {
        std::vector<int> web;
        if (g.ProgramName == "MUNDAR") web = {10108, 10196, 10136, 10099, 10084};
        else if (g.ProgramName == "VELMORA") web = {10102, 10103, 10120, 10077, 10082, 10083};
        else if (g.ProgramName == "LUMERA") web = {10216, 10051, 10145, 10050, 10105};
        for (int op : web) {
            ZQ1DefineixAcces(op, 3, g.ProgramName == "MUNDAR" && op == 10136 ? 0 : 1, 2);
            Operacions->AddChild(nullptr, caption(op), op);
        }
        for (int i = 0; i <= 309; ++i)
            if (OperationLevel(i) > 1) SetOperationLevel(i, g.ProgramName == "MUNDAR" && i == 136 ? 0 : 1);
        Operacions->EndUpdate();
        return;
    }
    // The operations of the access table, grouped by hundreds: this program
    // has no main menu to take the groups from.
    TTreeNode* group = nullptr;
    for (int op = FirstOperation; op <= FirstOperation + 309; ++op) {
        const int i = op - FirstOperation;
        if (OperationKind(i) == 0) continue;
        if (!group || group->Text != "Operaciones " + IntToStr(op / 100 * 100)) {
            group = Operacions->AddChild(nullptr, "Operaciones " + IntToStr(op / 100 * 100), 0);
            group->ImageIndex = group->SelectedIndex = 4;
        }
        TTreeNode* node = Operacions->AddChild(group, caption(op), op);
        // The dependents of a head follow it.
        for (int l = 0; l < g.AccessLevelList.Count(); ++l) {
            const std::string& line = g.AccessLevelList[l];
            if (line.size() < 5 || StrToIntDef(line.substr(0, 5), -1) != op) continue;
            bool alternatives = false;
            for (size_t p = 5; p + 5 <= line.size(); p += 6) {
                const int dep = StrToIntDef(line.substr(p, 5), 0);
                if (dep <= 0) break;
                TTreeNode* child = Operacions->AddChild(node, caption(dep), dep);
                if (p + 5 < line.size() && line[p + 5] == '-') {
                    alternative_[child] = 2;
                    alternatives = true;
                }
            }
            if (alternatives) node->Data = -op;
        }
    }
    if (Operacions->RootCount() > 0) Operacions->Root(0)->Expand(false);
    Operacions->EndUpdate();
}

void TZQ7ACCESF::ShowLevelInTree(const std::string& Name) {
    const bool web = UpperCase(TrimBoth(Name)) == "TOLVANEXIS";
    if (web != webTree_) BuildOperationsTree(web);
    const std::string folded = FoldAccentsUpper(Name);
    for (TTreeNode* n : Operacions->AllNodes()) {
        const int op = OperationOf(n);
        const int i = op - FirstOperation;
        int image;
        const TTreeNode* parent = n->Parent();
        if (op >= FirstOperation && parent && OperationOf(parent) < 0 &&
            OperationLevel(-OperationOf(parent) - FirstOperation) == 0) {
            SetOperationLevel(i, 0);
            SetOperationMark(i, 0);
            image = 0;
        } else if (op < FirstOperation) {
            image = 4;
        } else if (folded == "SUPERVISOR") {
            image = (OperationKind(i) & 0x08) ? 3 : 1;
        } else if (folded == "SOLO LECTURA") {
            image = (OperationKind(i) & 0x02) ? 1 : 0;
        } else if (folded == "SIN ACCESO") {
            image = 0;
        } else {
            image = OperationLevel(i);
        }
        n->ImageIndex = n->SelectedIndex = image;
        auto alt = alternative_.find(n);
        if (alt != alternative_.end()) alt->second = OperationMark(i) ? 1 : 2;
    }
    Operacions->Invalidate();
}

void TZQ7ACCESF::SelectLevelRow(int Row, bool Force) {
    const std::string name = StoredNameOfRow(Row);
    if (name.empty()) return;
    if (Force || name != LevelOnShow) {
        if (!LevelOnShow.empty()) SaveAccessLevel(LevelOnShow);
        ZQ7GLOB->DefineDefaultAccess();
        LevelOnShow = name;
        LoadAccessLevel(name);
        ShowLevelInTree(name);
    }
    UpdateButtons();
}

void TZQ7ACCESF::SaveAccessLevel(const std::string& Name) {
    if (!Modified) return;
    Modified = false;
    std::function<bool(int)> inTree;
    if (UpperCase(TrimBoth(Name)) == "TOLVANEXIS")
        inTree = [this](int Operation) {
            for (TTreeNode* n : Operacions->AllNodes())
                if (OperationOf(n) == Operation) return true;
            return false;
        };
    if (SaveAccessLevelRights(*ZQ7ACC, Name, inTree) == TSaveLevelResult::Locked)
        ShowMessageBox("El nivel de acceso {b}" + Name + "{n} no se ha guardado: otro usuario lo est\xE1 modificando.",
                       dkError, dbOK, 0, CaptionTextOr(11110, "Niveles de acceso"));
}

void TZQ7ACCESF::CycleOperationLevel() {
    TTreeNode* n = Operacions->Selected();
    const int op = OperationOf(n);
    if (op < FirstOperation) return;
    const std::string folded = FoldAccentsUpper(LevelOnShow);
    if (folded == "SUPERVISOR" || folded == "SOLO LECTURA" || folded == "SIN ACCESO") return;
    const int i = op - FirstOperation;
    const int old = n->ImageIndex;
    int level = (old + 1) % 4;
    for (int guard = 0; guard < 4 && !((OperationKind(i) >> level) & 1); ++guard) level = (level + 1) % 4;
    n->ImageIndex = n->SelectedIndex = level;
    SetOperationLevel(i, static_cast<uint8_t>(level));
    auto alt = alternative_.find(n);
    if (alt != alternative_.end() && n->Parent()) {
        TTreeNode* parent = n->Parent();
        if (level == 0 && alt->second == 1) {
            alt->second = 2;
            SetOperationMark(i, 0);
            for (int c = 0; c < parent->Count(); ++c) {
                TTreeNode* s = parent->Item(c);
                if (s != n && s->ImageIndex != 0 && alternative_.count(s)) {
                    alternative_[s] = 1;
                    SetOperationMark(OperationOf(s) - FirstOperation, 1);
                    break;
                }
            }
        } else if (old == 0 && level != 0 && alt->second == 2) {
            bool chosen = false;
            for (int c = 0; c < parent->Count(); ++c) {
                auto it = alternative_.find(parent->Item(c));
                chosen = chosen || (it != alternative_.end() && it->second == 1);
            }
            if (!chosen) {
                alt->second = 1;
                SetOperationMark(i, 1);
            }
        }
    }
    Operacions->Invalidate();
    Modified = true;
}

void TZQ7ACCESF::ChooseAlternative() {
    TTreeNode* n = Operacions->Selected();
    auto alt = alternative_.find(n);
    if (alt == alternative_.end() || alt->second != 2 || n->ImageIndex == 0 || !n->Parent()) return;
    TTreeNode* parent = n->Parent();
    for (int c = 0; c < parent->Count(); ++c) {
        auto it = alternative_.find(parent->Item(c));
        if (it != alternative_.end() && it->second == 1) {
            it->second = 2;
            SetOperationMark(OperationOf(parent->Item(c)) - FirstOperation, 0);
        }
    }
    alt->second = 1;
    SetOperationMark(OperationOf(n) - FirstOperation, 1);
    Operacions->Invalidate();
    Modified = true;
}

void TZQ7ACCESF::UpdateButtons() {
    const std::string name = StoredNameOfRow(Nivells->Row());
    const bool custom = !name.empty() && !IsFixedLevelName(name);
    BotoSUP->SetEnabled(custom);
    BotoNOUNIVELL->SetEnabled(custom || name == LevelDefault);
}

void TZQ7ACCESF::BotoNOUNIVELLClick() {
    if (!BotoNOUNIVELL->Enabled()) return;
    auto dialog = std::make_unique<TZQ7USCGF>(nullptr);
    for (int r = 1; r < Nivells->RowCount(); ++r) dialog->Names.Add(Nivells->Cells(0, r));
    const bool spanish = ZQ7GLOB->LanguageNumber == 1;
    const std::vector<std::string> others =
        spanish ? std::vector<std::string>{"Predeterminat", "Supervisor", "Nom\xE9s Lectura", "Sense Acc\xE9s"}
                : std::vector<std::string>{LevelDefault, LevelSupervisor, LevelReadOnly, LevelNoAccess};
    for (const std::string& other : others)
        dialog->Names.Add(other);
    if (dialog->ShowModal() != mrOk) {
        if (Aceptar->CanFocus()) Aceptar->SetFocus();
        return;
    }
    const std::string name = TrimBoth(dialog->Nom->Text());
    dialog.reset();
    filling_ = true;
    const int row = Nivells->RowCount();
    Nivells->SetRowCount(row + 1);
    Nivells->SetCells(0, row, name);
    Nivells->SetCells(1, row, name);
    filling_ = false;
    ZQ7ACC->Append();
    ZQ7ACC->FieldByName("A_NOMBRE")->SetAsString(name);
    ZQ7ACC->Post();
    // The new level takes the rights on show, changes not yet saved included.
    const bool modified = Modified;
    Modified = true;
    SaveAccessLevel(name);
    Modified = modified;
    Nivells->SetRow(row);
    SelectLevelRow(row, false);
    if (Aceptar->CanFocus()) Aceptar->SetFocus();
}

void TZQ7ACCESF::BotoSUPClick() {
    const int row = Nivells->Row();
    const std::string name = StoredNameOfRow(row);
    if (name.empty() || IsFixedLevelName(name)) return;
    if (!FindAccessLevelRecord(*ZQ7ACC, name) ||
        ShowMessageBox(CaptionTextOr(11115, "\xBF" "Borrar el nivel de acceso?"), dkWarning, dbYes | dbNo, 0,
                       CaptionTextOr(11111, "Niveles de Acceso")) != 6) {
        if (Aceptar->CanFocus()) Aceptar->SetFocus();
        return;
    }
    ZQ7ACC->Delete();
    Modified = false;
    LevelOnShow.clear();
    filling_ = true;
    Nivells->DeleteRows(row, row);
    filling_ = false;
    SelectLevelRow(std::min(row, Nivells->RowCount() - 1), true);
}

void TZQ7ACCESF::AceptarClick() {
    SaveAccessLevel(StoredNameOfRow(Nivells->Row()));
    ModalResult = mrOk;
}

void TZQ7ACCESF::FormKeyDown(uint16_t& Key, TShiftState Shift) {
    TWinControl* active = ActiveControl();
    if (Shift & (ssCtrl | ssAlt)) return;
    if (Key == VK_RETURN && (active == Nivells || active == Operacions)) {
        Key = 0;
        if (Aceptar->CanFocus()) Aceptar->SetFocus();
    } else if (Key == 'N' && active != nullptr) {
        Key = 0;
        BotoNOUNIVELLClick();
    } else if (Key == VK_DELETE && (active == Nivells || active == Aceptar)) {
        Key = 0;
        if (BotoSUP->Enabled()) BotoSUPClick();
    } else if (Key == 'A') {
        Key = 0;
        if (Nivells->CanFocus()) Nivells->SetFocus();
    } else if (active == Operacions && (Key == VK_INSERT)) {
        Key = 0;
        CycleOperationLevel();
    } else if (active == Operacions && Key == VK_SPACE) {
        Key = 0;
        ChooseAlternative();
    } else if (active == Operacions && Key == VK_BACK) {
        Key = 0;
    } else if (active == Operacions && Key == VK_END) {
        Key = 0;
        if (Aceptar->CanFocus()) Aceptar->SetFocus();
    } else if (Key == VK_BACK && active == Aceptar) {
        Key = 0;
        if (Nivells->CanFocus()) Nivells->SetFocus();
    }
}

void ShowAccessLevelsWindow() {
    auto w = std::make_unique<TZQ7ACCESF>(nullptr);
    w->ZQ7CtrlTaulesObraTaules();
    w->ShowModal();
    w->ZQ7ACC->Close();
}
