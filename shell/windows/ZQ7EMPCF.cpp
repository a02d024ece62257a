/*
 * Opens, creates, copies and renumbers companies from the shell's windows, and opens a folder's
 * companies in turn to adapt their files. ShowCompanyWindow closes the open company only after
 * another one has been chosen. TZQ7FEMPC runs its long work as a step under the wait window: input
 * goes in through fields such as number_ and SourceFolder, and the result comes back in Created or
 * CopyResult. The windows share the data folder and company number held in ZQ7GLOB, so code that
 * changes them for a while must put them back.
 */
#include "shell/windows/ZQ7EMPCF.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7SGRID.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7OENPR.h"
#include "core/Stdutils.h"
#include "platform/rtl/ModalResult.h"
#include "platform/rtl/Variant.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/zq7Idiom.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/StdCtrls.h"
#include "shell/ZQ7EMPCO.h"
#include "shell/ZQ7EMPSE.h"
#include "shell/windows/ZQ7MAINF.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7EMPLDIR.h"
#include "xbase/ZQ7TAULA.h"
#include "xbase/ZQ7TRCDX.h"

namespace {

// The default serves both when no language is loaded and when the language has an empty text for
// the number.
std::string TxtOr(int Number, const std::string& Default) {
    const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
    const std::string t = lang ? lang->CaptionText(Number) : std::string();
    return t.empty() ? Default : t;
}

// This is only the start of a file name: callers append the company number and ".DBF" to it, and
// put the folder in front.
std::string CompanyTableName() { return ZQ7GLOB->Fitxers[17].Name; }

void Pump() {
    if (Application) Application->ProcessMessages();
}

}  // namespace

void InstallCompanySessionWindows() {
    CloseCompanyForDeletion = CloseCompanyBeingDeleted;
    // Inside the lambda the name means the free function CloseAllChildWindows, not the hook member
    // of the same name, so the hook does not call itself.
    CompanySessionHooks.CloseAllChildWindows = [] { CloseAllChildWindows(); };
}

// Ownership of Window passes to a unique_ptr in the first statement, so each early return below
// frees it too. Choosing the company that is already open changes nothing.
void ShowCompanyWindow(TZQ7FEMPL* Window) {
    std::unique_ptr<TZQ7FEMPL> w(Window);
    TZQ7GLOB& g = *ZQ7GLOB;
    if (!SwitchCompanySession(3, true)) return;
    Pump();
    if (!w) w = std::make_unique<TZQ7FEMPL>(nullptr);
    w->SetDataFolder(g.DataFolder);
    if (w->ShowModal() != mrOk) return;
    std::string number;
    w->DonaResultat(number);
    // The number is normalised before the comparison, so two spellings of one number do not close
    // and reopen the same company. Folders are compared without regard to letter case.
    number = DonaEmpresaCorrecta(number);
    if (TrimBoth(number) == TrimBoth(g.CompanyNumber) && UpperCase(w->DataFolder) == UpperCase(g.DataFolder)) return;
    if (CompanyIsOpen()) {
        // The hook is optional; when it is assigned and answers false, the change is given up with
        // the old company still open.
        if (CompanySessionHooks.RemindDuplicate && !CompanySessionHooks.RemindDuplicate()) return;
        SwitchCompanySession(2, true);
    }
    Pump();
    // OpenCompanyWithPrevious receives only the number, so the folder of the choice has to be in
    // place before the call.
    g.DataFolder = w->DataFolder;
    OpenCompanyWithPrevious(number);
    if (CompanyIsOpen()) {
        // The new company stays open only if the program is not ending and the session switch
        // succeeds. ProgramTerminating is tested first, so no switch is attempted during shutdown.
        if (ProgramTerminating || !SwitchCompanySession(0, true)) CloseCompany();
    } else {
        CloseCompany();
    }
}

// ---- the company maintenance window ------------------------------------------------------

TZQ7FEMPC::TZQ7FEMPC(TComponent* Owner) : TZQ7FEMPL(Owner) {
    SetName("ZQ7FEMPC");
    SetNoDelete(false);
    GridEmp->OnMouseMove = [this](TObject*, TShiftState Shift, int X, int Y) { GridEmpMouseMove(Shift, X, Y); };
    // Only a left release during a drag counts, so plain clicks in the grid pass through. The
    // point leaves as screen coordinates because EndDrag has to translate it for another control,
    // the tree.
    GridEmp->OnMouseUp = [this](TObject*, TMouseButton Button, TShiftState, int X, int Y) {
        if (!dragging_ || Button != mbLeft) return;
        const TPoint p = GridEmp->ClientToScreen(TPoint{X, Y});
        EndDrag(p.X, p.Y);
    };
}

void TZQ7FEMPC::FormCreate() {
    TZQ7FEMPL::FormCreate();
    HelpContext = 95;
    Titol->SetCaption(TxtOr(420, "Crear / Borrar Empresa"));
    // An empty folder still takes a new number.
    AllowOkWithoutCompany = true;
    // The base FormCreate has already run when the flag above is set, so the button is enabled
    // here directly.
    Aceptar->SetEnabled(true);
}

// Runs the checks that need no closing first, then closes the open company, asks for the exercise
// and creates the new company under the wait window. A failed check leaves the window open, with
// the focus back in the number where there is a message to act on.
void TZQ7FEMPC::AceptarClick() {
    TZQ7GLOB& g = *ZQ7GLOB;
    // With the focus in the folder tree, OK belongs to the base window's handling and creates
    // nothing.
    if (TreeMode() && HoldsFocus(TreeDir)) {
        TZQ7FEMPL::AceptarClick();
        return;
    }
    const std::string caption = Tag ? TxtOr(Tag, Caption()) : CompanyWindowCaption();
    auto focusNumber = [this] {
        if (NumeroEmpresa->CanFocus()) NumeroEmpresa->SetFocus();
    };
    number_ = DonaEmpresaCorrecta(TrimBoth(NumeroEmpresa->Text()));
    // An empty number or "NN" ends the attempt without a message and leaves the window open.
    if (number_.empty() || number_ == "NN") return;
    // The company's own table stands for the whole company: if it is there, the number is taken.
    if (ZQ1FileExists(DataFolder + CompanyTablePrefix + number_ + ".DBF", true)) {
        MessageBeep(0x30);
        ShowZQ7Message(TxtOr(431, "La empresa ya existe"), caption);
        focusNumber();
        return;
    }
    // For this one program a second table with the same number, its name starting with WBINI, must
    // already be in the folder.
    if (g.ProgramName == "NORBELA" && !ZQ1FileExists(DataFolder + "WBINI" + number_ + ".DBF", true)) {
        MessageBeep(0x30);
        ShowZQ7Message(TxtOr(437, "No existe la empresa de gesti\xF3n con este n\xFAmero"), caption);
        focusNumber();
        return;
    }
    // Read before CloseCompany, because CreateCompanyFromMaster needs the number of the company
    // that was open.
    PreviousCompany = TrimBoth(g.CompanyNumber);
    if (!CloseCompany()) {
        ModalResult = mrCancel;
        return;
    }
    // The program asks the new company's exercise; the main window keeps it.
    if (g.OnCompanyAccepted && ZQ7MainF) {
        g.OnCompanyAccepted();
        // The callback leaves its answer in the main window. An exercise of 0 means none was
        // given, and the user goes back to the number.
        const int exercise = ZQ7MainF->ExerciseToCreate;
        if (exercise == 0) {
            focusNumber();
            return;
        }
        if (!g.YearAllowed(exercise)) {
            ShowZQ7Message(TxtOr(438, "Este programa no admite empresas de este ejercicio"), caption);
            focusNumber();
            return;
        }
    }
    // The four buttons stay disabled while the step runs, so a click cannot start a second
    // creation or leave halfway. They come back only on failure, since success closes the window.
    for (TControl* c : std::initializer_list<TControl*>{Buscar, Borrar, Aceptar, Cancelar}) c->SetEnabled(false);
    RunWithProgress(109, 422, false, [this](TZQ7WaitState&) { CreateCompanyFromMaster(); });
    // CreateCompanyFromMaster has set Created by now. The global number and folder change only on
    // success.
    if (Created) {
        g.CompanyNumber = number_;
        g.DataFolder = DataFolder;
        ModalResult = mrOk;
    } else {
        for (TControl* c : std::initializer_list<TControl*>{Buscar, Borrar, Aceptar, Cancelar}) c->SetEnabled(true);
        // The exercise is cleared so that a later creation does not inherit the one that failed.
        if (ZQ7MainF) ZQ7MainF->ExerciseToCreate = 0;
        ModalResult = mrCancel;
    }
}

void TZQ7FEMPC::CreateCompanyFromMaster() {
    Created = CopyCompanyData(DataFolder, number_, ZQ7MainF ? ZQ7MainF->ExerciseToCreate : 0, PreviousCompany);
}

// During a drag the coordinates come from the grid, so they can be negative or beyond the tree and
// are checked first: with a width of 200, X may be 0 to 199. A hidden tree or a point with no node
// also gives an empty text.
std::string TZQ7FEMPC::FolderAt(int X, int Y) const {
    if (!TreeDir->Visible() || X < 0 || Y < 0 || X >= TreeDir->Width() || Y >= TreeDir->Height()) return "";
    TTreeNode* node = TreeDir->GetNodeAt(X, Y);
    std::string folder;
    if (node) TreeDir->NodePath(node, true, folder);
    return folder;
}

// The first move with the left button held starts the drag, provided the grid's current row has a
// number; later moves only update the cursor. The override cursor is pushed once here, exchanged
// below and popped once in EndDrag, and the three must stay in balance.
void TZQ7FEMPC::GridEmpMouseMove(TShiftState Shift, int X, int Y) {
    if (!dragging_) {
        if (!(Shift & ssLeft) || (Shift & ssShift) || !TreeMode()) return;
        if (TrimBoth(GridEmp->Cells(NumberColumn, GridEmp->Row())).empty()) return;
        dragging_ = true;
        QGuiApplication::setOverrideCursor(QCursor(Qt::ForbiddenCursor));
    }
    // The mouse event is in grid coordinates and goes through the screen to become a point of the
    // tree.
    const TPoint p = TreeDir->ScreenToClient(GridEmp->ClientToScreen(TPoint{X, Y}));
    QGuiApplication::changeOverrideCursor(
        QCursor(TreeDirDragOver(p.X, p.Y) ? Qt::DragCopyCursor : Qt::ForbiddenCursor));
}

// The cursor and the drop both ask this function, so a point that shows the copy cursor is also
// one that EndDrag accepts. Folders that differ only in letter case count as the same.
bool TZQ7FEMPC::TreeDirDragOver(int X, int Y) {
    const std::string folder = FolderAt(X, Y);
    std::string listed;
    TreeDir->GetSelectedPath(listed);
    return !folder.empty() && UpperCase(folder) != UpperCase(listed);
}

void TZQ7FEMPC::EndDrag(int ScreenX, int ScreenY) {
    // The flag and the cursor are restored before the target is looked at, so a refused drop
    // leaves no drag state behind.
    dragging_ = false;
    QGuiApplication::restoreOverrideCursor();
    const TPoint p = TreeDir->ScreenToClient(TPoint{ScreenX, ScreenY});
    if (!TreeDirDragOver(p.X, p.Y)) return;
    // The drop asks and copies once the button is up and the grid has let
    // the mouse go.
    QTimer::singleShot(0, Handle(), [this, p] { TreeDirDragDrop(p.X, p.Y); });
}

// Reads both folders and the row afresh, asks once for the copy and a second time if the target
// already has that company, then copies under the wait window. An answer other than yes ends it
// with nothing copied.
void TZQ7FEMPC::TreeDirDragDrop(int X, int Y) {
    TreeDir->GetSelectedPath(SourceFolder);
    TargetFolder = FolderAt(X, Y);
    if (TargetFolder.empty() || UpperCase(SourceFolder) == UpperCase(TargetFolder)) return;
    DraggedCompany = NormalizeTwoDigitCode(TrimBoth(GridEmp->Cells(NumberColumn, GridEmp->Row())));
    if (TrimBoth(DraggedCompany).empty()) return;
    const std::string caption = TxtOr(Tag ? Tag : 419, Caption());
    // A translated text may not fit the two arguments. If formatting throws, they are put after
    // the text instead: "Copiar" with 07 and D:\B gives "Copiar 07 D:\B".
    auto formatted = [](int Number, const std::string& Default, const std::string& A, const std::string& B) {
        const std::string text = TxtOr(Number, Default);
        try {
            return FormatWithArgs(text, {Variant(A), Variant(B)});
        } catch (...) {
            return text + " " + A + " " + B;
        }
    };
    // The literal is split after \xBF because a hexadecimal escape takes in as many hex digits as
    // follow, and the C of "Copiar" is one.
    if (ShowMessageBox(formatted(444, "\xBF" "Copiar la empresa %s a la carpeta %s?", DraggedCompany, TargetFolder),
                       dkInformation, dbYes | dbNo, 0, caption) != mrYes)
        return;
    if (ZQ1FileExists(TargetFolder + CompanyTableName() + DraggedCompany + ".DBF", true) &&
        ShowMessageBox(formatted(445, "La carpeta %s ya tiene la empresa %s: se sustituir\xE1n todos sus ficheros. "
                                      "\xBF" "Continuar?",
                                 TargetFolder, DraggedCompany),
                       dkInformation, dbYes | dbNo, 0, caption) != mrYes)
        return;
    // Starts from Done, and the step below overwrites it with the outcome that picks the message.
    CopyResult = TCompanyCopyResult::Done;
    RunWithProgressText(caption, TxtOr(457, "Copiando la empresa..."), false,
                        [this](TZQ7WaitState&) { CopyCompanyToFolder(); });
    if (CopyResult == TCompanyCopyResult::InUse)
        ShowMessageBox(TxtOr(550, "El fichero est\xE1 siendo utilizado por otro usuario."), dkInformation, dbOK, 0,
                       caption);
    else if (CopyResult == TCompanyCopyResult::Failed)
        ShowMessageBox(TxtOr(456, "No se ha podido copiar la empresa."), dkInformation, dbOK, 0, caption);
}

void TZQ7FEMPC::CopyCompanyToFolder() {
    TCompanyCopyCalls calls;
    // The wait window is hidden while the question is on screen and shown again before the copy
    // goes on.
    calls.AskImages = [this] {
        HideProgressWindow();
        const int answer = ShowMessageBox(TxtOr(458, "\xBF" "Copiar tambi\xE9n las im\xE1genes de la empresa?"),
                                          dkInformation, dbYes | dbNo, 0, TxtOr(Tag ? Tag : 419, Caption()));
        ShowProgressWindow();
        return answer;
    };
    calls.ProcessMessages = Pump;
    // An exception is turned into Failed here, so it does not leave the step and the user still
    // gets the message from TreeDirDragDrop.
    try {
        // The leading :: is needed: without it the name would find this member function and not
        // the free function that copies.
        CopyResult = ::CopyCompanyToFolder(SourceFolder, TargetFolder, DraggedCompany, calls);
    } catch (...) {
        CopyResult = TCompanyCopyResult::Failed;
    }
}

// ---- the company number change --------------------------------------------------------------

TZQ7UTCNF::TZQ7UTCNF(TComponent* Owner) : TTZQ7TRAR(Owner) {
    SetName("ZQ7UTCNF");
    Position = poScreenCenter;
    SetCaption(" Utilidades");
    Titol->SetCaption("Cambiar N\xFAmero de Empresa");
    SourceFolder = ZQ7GLOB->DataFolder;
    Label1 = new TLabel(this);
    Label1->SetName("Label1");
    Label1->SetParent(Panell);
    Label1->SetCaption("&N\xFAmero actual");
    Label1->SetBounds(40, 64, 120, 16);
    Actual = new TZQ7Edit(this);
    Actual->SetName("Actual");
    Actual->SetParent(Panell);
    Actual->SetBounds(164, 61, 40, 21);
    Actual->SetColor(clWhite);
    NomEmp = new TLabel(this);
    NomEmp->SetName("NomEmp");
    NomEmp->SetParent(Panell);
    NomEmp->SetBounds(214, 64, 260, 16);
    Label2 = new TLabel(this);
    Label2->SetName("Label2");
    Label2->SetParent(Panell);
    Label2->SetCaption("N&uevo n\xFAmero");
    Label2->SetBounds(40, 94, 120, 16);
    Nou = new TZQ7Edit(this);
    Nou->SetName("Nou");
    Nou->SetParent(Panell);
    Nou->SetBounds(164, 91, 40, 21);
    Nou->SetColor(clWhite);
    // Ties the accelerators to the fields: Alt+N goes to Actual and Alt+U to Nou, after the
    // letters marked with & in the captions.
    Label1->FocusControl = Actual;
    Label2->FocusControl = Nou;
    // The search button is enabled only while one of the two number fields has the focus; both
    // OnExit handlers disable it again.
    Actual->OnEnter = [this](TObject*) { ZQ7BotoF3->SetEnabled(true); };
    Nou->OnEnter = [this](TObject*) { ZQ7BotoF3->SetEnabled(true); };
    Actual->OnChange = [this](TObject*) { ActualChange(); };
    // Leaving a number checks it, except towards the exit button.
    Actual->OnExit = [this](TObject*) {
        ZQ7BotoF3->SetEnabled(false);
        // On the way to the exit button nothing is checked, or an empty number would pull the
        // focus back and the user could not leave.
        if (Cancelar->Focused()) return;
        if (!TrimBoth(Actual->Text()).empty()) Actual->SetText(NormalizeTwoDigitCode(TrimBoth(Actual->Text())));
        if (CheckActual()) ActualChange();
    };
    Nou->OnExit = [this](TObject*) {
        // Going back to Actual skips the check too, so that the first number can be corrected
        // while the new one is still empty.
        if (!Cancelar->Focused() && !Actual->Focused()) {
            if (!TrimBoth(Nou->Text()).empty()) Nou->SetText(NormalizeTwoDigitCode(TrimBoth(Nou->Text())));
            CheckNou();
        }
        ZQ7BotoF3->SetEnabled(false);
    };
    Actual->OnPulsaBusca = [this](TObject*) { ZQ7BotoF3Click(); };
    Nou->OnPulsaBusca = [this](TObject*) { ZQ7BotoF3Click(); };
    ZQ7BotoF3->OnClick = [this](TObject*) { ZQ7BotoF3Click(); };
    Aceptar->ModalResult = mrNone;
    Aceptar->OnClick = [this](TObject*) { AceptarClick(); };
    ZQ7BotoF3->SetEnabled(false);
    FormCreate();
    TFont tf = Titol->Font();
    tf.Color = 0x00EA7500;
    Titol->SetFont(tf);
    ArrangeDialog();
    SetActiveControl(Actual);
}

std::function<void(TObject* Sender)> OnSearchCompany;

// An assigned OnSearchCompany takes over the whole search. Otherwise a company list opens modally,
// and its choice is used only when the search began in Actual.
void TZQ7UTCNF::ZQ7BotoF3Click() {
    TTZQ7TRAR::ZQ7BotoF3Click();
    if (OnSearchCompany) {
        OnSearchCompany(this);
        return;
    }
    // Noted before the list opens, as the active control decides both how the list is set up and
    // where the focus returns.
    const bool fromNou = ActiveControl() == Nou;
    auto list = std::make_unique<TZQ7FEMPL>(nullptr);
    list->ShowMasterRow = false;
    list->ShowCurrentCompany = true;
    list->SetNoDelete(true);
    list->CompanyTablePrefix = CompanyTableName();
    list->SetDataFolder(ZQ7GLOB->DataFolder);
    // With the folder choice disabled, the number picked belongs to the data folder, the one that
    // CheckActual and AceptarClick work in.
    list->SetFolderChoiceEnabled(false);
    list->LCarpeta->SetEnabled(false);
    if (fromNou) {
        // The new number is typed: the list only shows the numbers taken.
        list->TexteNumeroEmpresa->SetEnabled(false);
        list->NumeroEmpresa->SetEnabled(false);
    }
    const int result = list->ShowModal();
    if (result == mrOk && !fromNou) {
        std::string number;
        list->DonaResultat(number);
        SourceFolder = list->DataFolder;
        Actual->SetText(TrimBoth(number));
        ActualChange();
    }
    // The list is destroyed before the focus is given back to the field it was opened from.
    list.reset();
    TZQ7Edit* field = fromNou ? Nou : Actual;
    if (field->CanFocus()) field->SetFocus();
}

// Shows the name of the company typed in Actual, and runs on each change of the text. A number
// with no table clears the label. A table that cannot be opened is tried again through
// ReadNtxCompanyHeader, and if that throws too the name stays empty.
void TZQ7UTCNF::ActualChange() {
    const std::string number = NormalizeTwoDigitCode(TrimBoth(Actual->Text()));
    const std::string base = SourceFolder + CompanyTableName() + number;
    std::string name;
    if (!TrimBoth(number).empty() && ZQ1FileExists(base + ".DBF", true)) {
        try {
            TZQ7Taula t(nullptr);
            t.SetSubdir(SourceFolder);
            t.SetTableName(CompanyTableName() + number + ".DBF");
            t.SetReadOnly(true);
            t.Open();
            // A table without this field is no error: the name simply stays empty.
            if (TField* f = t.FindField("I_EMPRESA")) name = TrimBoth(f->AsString());
            t.Close();
        } catch (...) {
            std::string year;
            try {
                ReadNtxCompanyHeader(base + ".DBF", name, year);
            } catch (...) {
                name.clear();
            }
        }
    }
    NomEmp->SetCaption(name);
}

// The typed text itself is tested for empty, not the normalised number. Each failed check shows
// its message and returns the focus to the field, so the caller needs only to stop.
bool TZQ7UTCNF::CheckActual() {
    const std::string caption = Caption();
    const std::string number = NormalizeTwoDigitCode(TrimBoth(Actual->Text()));
    if (TrimBoth(Actual->Text()).empty()) {
        ShowZQ7Message(TxtOr(605, "Falta el n\xFAmero de empresa"), caption);
        Actual->SetFocus();
        return false;
    }
    if (!ZQ1FileExists(ZQ7GLOB->DataFolder + CompanyTableName() + number + ".DBF", true)) {
        ShowZQ7Message(TxtOr(603, "La empresa no existe"), caption);
        Actual->SetFocus();
        return false;
    }
    return true;
}

bool TZQ7UTCNF::CheckNou() {
    const std::string caption = Caption();
    const std::string number = NormalizeTwoDigitCode(TrimBoth(Nou->Text()));
    if (TrimBoth(Nou->Text()).empty()) {
        ShowZQ7Message(TxtOr(605, "Falta el n\xFAmero de empresa"), caption);
        Nou->SetFocus();
        return false;
    }
    // The reverse of CheckActual: here an existing table is the error, because the renamed files
    // would meet those of another company.
    if (ZQ1FileExists(ZQ7GLOB->DataFolder + CompanyTableName() + number + ".DBF", true)) {
        ShowZQ7Message(TxtOr(604, "Ya existe una empresa con este n\xFAmero"), caption);
        Nou->SetFocus();
        return false;
    }
    return true;
}

void TZQ7UTCNF::AceptarClick() {
    // Checked again because OnExit runs only when a field loses the focus and skips some moves.
    // CheckNou is not reached if the first number fails, so only one message appears.
    if (!CheckActual() || !CheckNou()) return;
    const std::string old = NormalizeTwoDigitCode(TrimBoth(Actual->Text()));
    const std::string fresh = NormalizeTwoDigitCode(TrimBoth(Nou->Text()));
    // Refreshes NomEmp for the final number, since its caption is handed to RenumberCompany as the
    // company's name.
    ActualChange();
    const TRenumberResult r = RenumberCompany(ZQ7GLOB->DataFolder, old, fresh, NomEmp->Caption());
    if (r != TRenumberResult::Done)
        ShowZQ7Message(TxtOr(550, "El fichero est\xE1 siendo utilizado por otro usuario"), Caption());
    ModalResult = mrCancel;
}

// ---- the company file transformation ---------------------------------------------------------

TZQ7FTREM::TZQ7FTREM(TComponent* Owner) : TTZQ7TRAR(Owner) {
    SetName("ZQ7FTREM");
    SetCaption("Utilidades");
    Titol->SetCaption("Transformar Ficheros Empresas");
    Folder = ZQ7GLOB->DataFolder;
    LSubtitol = new TLabel(this);
    LSubtitol->SetName("LSubtitol");
    LSubtitol->SetParent(Panell);
    LSubtitol->SetCaption("Lista de empresas en la carpeta " + Folder);
    LSubtitol->SetBounds(20, 50, 500, 16);
    GridEmp = new TZQ7SGrid(this);
    GridEmp->SetName("GridEmp");
    GridEmp->SetParent(Panell);
    GridEmp->SetBounds(20, 70, 500, 183);
    GridEmp->FixedCols = 0;
    GridEmp->SetColCount(3);
    GridEmp->ColWidths = {70, 344, 60};
    TexteErrors = new TLabel(this);
    TexteErrors->SetName("TexteErrors");
    TexteErrors->SetParent(Panell);
    TexteErrors->WordWrap = true;
    // Lies over the grid's place and stays hidden; AceptarClick swaps the two when a company
    // fails.
    TexteErrors->SetBounds(20, 50, 500, 200);
    TexteErrors->SetVisible(false);
    TexteErrors->SetCaption(
        TxtOr(461, "ERROR : No finalizaron satisfactoriamente los procesos de las empresas :") + "\n");
    companies_ = ListCompaniesOfFolder(Folder, CompanyTableName(), false);
    // One row is the heading and the grid keeps at least one row under it: no companies give 2
    // rows, five give 6.
    GridEmp->SetRowCount(std::max(2, companies_->Count() + 1));
    GridEmp->SetCells(0, 0, TxtOr(403, "N\xFAm."));
    GridEmp->SetCells(1, 0, TxtOr(404, "Nombre"));
    GridEmp->SetCells(2, 0, TxtOr(405, "Ejer."));
    for (int i = 0; i < companies_->Count(); ++i) {
        // An entry is cut by position: 0 to 2 the number, 3 to 32 the name, 41 to 44 the exercise.
        // Padding it first matters because substr throws when the start lies past the end of a
        // short text.
        const std::string e = PadRight((*companies_)[i], kCompanyEntryLength, " ");
        GridEmp->SetCells(0, i + 1, PadLeft(TrimBoth(e.substr(0, 3)), 8, " "));
        GridEmp->SetCells(1, i + 1, e.substr(3, 30));
        GridEmp->SetCells(2, i + 1, e.substr(41, 4));
    }
    Aceptar->ModalResult = mrNone;
    Aceptar->OnClick = [this](TObject*) { AceptarClick(); };
    Aceptar->SetEnabled(companies_->Count() > 0);
    ZQ7BotoF3->SetEnabled(false);
    FormCreate();
    TFont tf = Titol->Font();
    tf.Color = 0x00EA7500;
    Titol->SetFont(tf);
    Panell->SetBounds(Panell->Left(), Panell->Top(), 540, 270);
    ArrangeDialog();
    SetBounds(120, 80, Width(), Height());
    SetActiveControl(companies_->Count() > 0 ? static_cast<TWinControl*>(Aceptar) : Cancelar);
}

// Opens the listed companies one after another; the opening itself is what adapts the files. A
// company that throws or does not end up open goes on the error list and the loop moves to the
// next.
void TZQ7FTREM::AceptarClick() {
    if (ShowMessageBox(TxtOr(452, "Se adaptar\xE1n los ficheros de todas las empresas de la carpeta."), dkWarning,
                       dbOK | dbCancel, 0, Caption()) != 1)
        return;
    TZQ7GLOB& g = *ZQ7GLOB;
    // The loop opens other companies, so the current number and folder are kept here and put back
    // after it, also when an exception ended it.
    const std::string keptNumber = g.CompanyNumber, keptFolder = g.DataFolder;
    Failed = false;
    std::string errors = TexteErrors->Caption();
    try {
        for (int i = 0; i < companies_->Count(); ++i) {
            const std::string e = PadRight((*companies_)[i], kCompanyEntryLength, " ");
            // Pads the number to two digits: an entry starting with "7" opens company 07.
            const std::string number = PadLeft(TrimBoth(e.substr(0, 3)), 2, "0");
            bool ok = false;
            try {
                OpenCompanyByNumber(number, false);
                ok = CompanyIsOpen();
            } catch (...) {
                ok = false;
            }
            if (!ok) {
                errors += number + " " + TrimBoth(e.substr(3, 30)) + "\n";
                Failed = true;
            }
            // Lets the windows repaint between two companies, as the loop runs without returning
            // to the event loop.
            Pump();
        }
    } catch (...) {
        Failed = true;
    }
    g.DataFolder = keptFolder;
    g.CompanyNumber = keptNumber;
    if (Failed) {
        // The list of failures takes the grid's place, and OK is disabled so the run cannot be
        // repeated from this state. The focus goes to the button that remains usable.
        LSubtitol->SetVisible(false);
        GridEmp->SetVisible(false);
        TexteErrors->SetCaption(errors);
        TexteErrors->SetVisible(true);
        Aceptar->SetEnabled(false);
        Cancelar->SetFocus();
        return;
    }
    ShowMessageBox(TxtOr(451, "Proceso finalizado."), dkInformation, dbOK, 0, Caption());
    ModalResult = mrOk;
}
