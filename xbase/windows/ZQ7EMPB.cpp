/*
 * Removes one company from a data folder after asking the user, and reports how it went.
 * BorrarClick settles the number in deletingNumber_, and CompanyHasDuplicate then decides between
 * the dialog with its checkbox and a plain message box. DeleteCompanyFiles takes its names and
 * masks from CompanyDeletionFiles, opens the tables exclusively as a test, and deletes once that
 * test has passed. The company table is last in the lists, and INI holds it open until its turn
 * comes, so the order of those lists matters.
 */
#include "xbase/windows/ZQ7EMPB.h"

#include <algorithm>

#include "core/Stdutils.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/zq7IdiomF.h"
#include "platform/cb/CbCodes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/MaintenanceLog.h"
#include "xbase/windows/ZQ7EMPL.h"
#include "xbase/ZQ7EMPLDIR.h"
#include "xbase/ZQ7ESTRU.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Gives an empty string when no language library is loaded, which is what makes TxtOr fall back to
// its Spanish wording.
std::string Txt(int Number) {
    TZQ7Idioma* idioma = ZQ7GLOB->Idioma.get();
    return idioma ? idioma->CaptionText(Number) : std::string();
}
std::string TxtOr(int Number, const std::string& Default) {
    std::string t = Txt(Number);
    return t.empty() ? Default : t;
}

// Names from the file definitions and the program code become parts of the
// files deleted: a part that could reach another folder, another drive or
// other files is refused instead.
void CheckNamePart(const std::string& Part, const char* What) {
    // An empty part is refused too, since the name would shrink to the number alone. "AB01"
    // passes; "A*", "A\\B" and "A..B" do not. The characters are read as unsigned so that accented
    // letters, above 127, are not taken for control characters below 32.
    bool ok = !Part.empty() && Part.find("..") == std::string::npos;
    for (unsigned char c : Part)
        if (c < 32 || std::string("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string::npos) ok = false;
    if (!ok) throw Exception(std::string("ZQ7EMPB: ") + What + " no v\xE1lido: \"" + Part + "\"");
}

bool IsCompanyNumber(const std::string& N) {
    // "NN" is the one number without digits that passes. Otherwise two or three digits are
    // required: "07" and "123" pass, "7" and "1234" do not.
    if (N == "NN") return true;
    return N.size() >= 2 && N.size() <= 3 && std::all_of(N.begin(), N.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string WithBackslash(std::string Folder) {
    // An empty folder stays empty instead of turning into "\\", the root of the current drive.
    if (!Folder.empty() && Folder.back() != '\\') Folder += '\\';
    return Folder;
}

// Last company file definition: from 17 up to the one before the first
// definition without a name.
int LastCompanyDefinition() {
    const auto& f = ZQ7GLOB->Fitxers;
    // Starting at 16 makes "no definition at all" recognisable: if definition 17 has no name the
    // loop does not run, and the caller's test for less than 17 raises.
    int last = 16;
    for (int n = 17; n < ZQ7FitxersCount && !f[n].Name.empty(); ++n) last = n;
    return last;
}

void Pump() {
    if (Application) Application->ProcessMessages();
}

// The files matching Mask, listed before any is deleted.
std::vector<std::string> Matching(const std::string& Mask) {
    std::vector<std::string> out;
    const size_t slash = Mask.find_last_of('\\');
    // The search returns bare names, so the folder part of the mask is kept, backslash included,
    // and put back in front of each one.
    const std::string folder = slash == std::string::npos ? std::string() : Mask.substr(0, slash + 1);
    TZQ1SearchRec r;
    for (int rc = ZQ1FindFirst(Mask, faAnyFile, r, true); rc == 0; rc = ZQ1FindNext(r, true))
        if ((r.Attr & faDirectory) == 0) out.push_back(folder + r.Name);
    ZQ1FindClose(r, true);
    return out;
}

}  // namespace

// ---- the files of a company -------------------------------------------------------------

TZQ7CompanyFiles CompanyDeletionFiles(const std::string& Folder, const std::string& Number, bool AlsoDuplicate) {
    // The number is checked first because it becomes part of every base name and both masks below.
    if (!IsCompanyNumber(Number)) throw Exception("ZQ7EMPB: n\xFAmero de empresa no v\xE1lido: \"" + Number + "\"");
    const std::string folder = WithBackslash(Folder);
    // Without a folder the names would be relative, and the deletion would act on whatever
    // directory happens to be current.
    if (TrimBoth(folder).empty()) throw Exception("ZQ7EMPB: carpeta vac\xED" "a");
    const auto& g = *ZQ7GLOB;
    TZQ7CompanyFiles files;
    const int last = LastCompanyDefinition();
    if (last < 17) throw Exception("ZQ7EMPB: sin definici\xF3n de la tabla de empresa");
    // The definitions are walked downwards so that number 17, the company table, ends up last:
    // with 19 as the last definition the order is 19, 18, 17. DeleteCompanyFiles relies on this to
    // leave out the table it holds and to close it at the right moment.
    std::vector<std::string> tables = UndefinedCompanyTables;
    for (int n = last; n >= 17; --n) tables.push_back(g.Fitxers[n].Name);
    for (const std::string& name : tables) {
        CheckNamePart(name, "nombre de fichero");
        // Folder "C:\\DATA\\", name "ABXYZ" and number "012" give "C:\\DATA\\ABXYZ012". Bases and
        // Tables grow together, so one index serves both.
        const std::string base = folder + name + Number;
        files.Bases.push_back(base);
        files.Tables.push_back(name);
        for (const char* ext : {".DBF", ".FPT", ".DBT", ".CDX", ".NT1", ".NT2", ".NT3", ".NT4", ".NT5", ".NT6",
                                ".NT7", ".NT8", ".NT9"})
            files.DataFiles.push_back(base + ext);
    }
    // The product code is the first two characters of the company table's name. It is checked
    // again because it goes into a mask, where a wildcard would match more files than meant.
    const std::string product = g.Fitxers[17].Name.substr(0, 2);
    CheckNamePart(product, "c\xF3" "digo de producto");
    // The number is padded to three places here, unlike in the table names: "12" becomes
    // "$Z012$$". The three question marks accept whatever stands between the product code and that
    // mark.
    files.ImageMask = folder + "IMG\\" + product + "???" + "$Z" + PadLeft(Number, 3, "0") + "$$" + "*.*";
    // Without AlsoDuplicate the mask stays empty, so a caller has to test the flag before it uses
    // DuplicateMask. With program code "AB" and number "012" the mask ends in "DUP\\ABDUP012.*".
    if (AlsoDuplicate) {
        CheckNamePart(g.ProgramCode, "c\xF3" "digo de programa");
        files.DuplicateMask = folder + "DUP\\" + g.ProgramCode + "DUP" + Number + ".*";
    }
    return files;
}

// ---- the confirmation dialog ---------------------------------------------------------------

TZQ7EMPBF::TZQ7EMPBF(TComponent* Owner) : TForm(Owner) {
    SetName("ZQ7EMPBF");
    Tag = 24600;
    SetCaption("Borrar empresa");
    BorderStyle = bsSingle;
    Position = poScreenCenter;
    SetBounds(0, 0, 392, 170);
    Panel1 = new TPanel(this);
    Panel1->SetName("Panel1");
    Panel1->SetParent(this);
    Panel1->SetBounds(12, 8, 368, 104);
    Icona = new TImage(this);
    Icona->SetName("Icona");
    Icona->SetParent(Panel1);
    Icona->SetBounds(8, 16, 32, 34);
    Texto = new TLabel(this);
    Texto->SetName("Texto");
    Texto->SetParent(Panel1);
    Texto->SetBounds(56, 20, 300, 40);
    Texto->WordWrap = true;
    BorrarDup = new TZQ7CheckBox(this);
    BorrarDup->SetName("BorrarDup");
    BorrarDup->SetParent(Panel1);
    BorrarDup->SetBounds(56, 70, 300, 20);
    BorrarDup->Tag = 591;
    BorrarDup->SetCaption("Borrar tambi\xE9n el duplicado");
    Ok = new TZQ7BotoOkLlarg(this);
    Ok->SetName("Ok");
    Ok->SetParent(this);
    Ok->SetBounds(96, 122, 96, 34);
    Ok->Tag = 241;
    Ok->SetCaption("Aceptar");
    // ShowModal returns this value, and BorrarClick deletes on mrOk alone; closing the dialog in
    // another way leaves the files as they are.
    Ok->ModalResult = mrOk;
    Cancel = new TZQ7BotoCancelLlarg(this);
    Cancel->SetName("Cancel");
    Cancel->SetParent(this);
    Cancel->SetBounds(200, 122, 96, 34);
    Cancel->Tag = 242;
    Cancel->SetCaption("Cancelar");
    Cancel->ModalResult = mrCancel;
    // Makes Escape act as this button.
    Cancel->Cancel = true;
    int order = 0;
    for (TWinControl* c : std::initializer_list<TWinControl*>{BorrarDup, Ok, Cancel}) c->SetTabOrder(order++);
    // Both buttons share one handler: Backspace on either goes back to the checkbox.
    Ok->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { OkKeyDown(Key, Shift); };
    Cancel->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { OkKeyDown(Key, Shift); };
    BorrarDup->OnKeyDown = [this](TObject*, uint16_t& Key, TShiftState Shift) { BorrarDupKeyDown(Key, Shift); };
    OnShow = [this](TObject*) { FormShow(); };
    SetActiveControl(Ok);   // the default control
    // Comes last because the translation walks the controls, which must exist by then with their
    // default captions in place.
    FormCreate();
}

void TZQ7EMPBF::FormCreate() {
    TranslateComponent(this);
    Icona->SetIcon(siWarning);
}

void TZQ7EMPBF::FormShow() { MessageBeep(0x30); }

// Clearing Key marks the keystroke as handled, so the button does not see the Backspace as well.
void TZQ7EMPBF::OkKeyDown(uint16_t& Key, TShiftState) {
    if (Key != VK_BACK) return;
    if (BorrarDup->CanFocus()) BorrarDup->SetFocus();
    Key = 0;
}

// Enter on the checkbox moves to Ok and does not confirm, so the user sees the button before the
// deletion starts.
void TZQ7EMPBF::BorrarDupKeyDown(uint16_t& Key, TShiftState) {
    if (Key != VK_RETURN) return;
    if (Ok->CanFocus()) Ok->SetFocus();
    Key = 0;
}

// ---- the deletion in the company window ---------------------------------------------------

std::function<void()> CloseCompanyForDeletion;

// A typed number wins over the selected row, which is used when the box is empty. The result goes
// into the member deletingNumber_, from which CompanyHasDuplicate and DeleteCompanyFiles read it.
void TZQ7FEMPL::BorrarClick() {
    MessageBeep(0x30);
    std::string typed = TrimBoth(NumeroEmpresa->Text());
    // Row 0 holds the titles, so a company row is 1 or higher.
    if (typed.empty() && GridEmp->Row() >= 1) typed = TrimBoth(GridEmp->Cells(NumberColumn, GridEmp->Row()));
    deletingNumber_ = DonaEmpresaCorrecta(typed);
    auto focusBack = [this] {
        if (NumeroEmpresa->Enabled() && NumeroEmpresa->CanFocus()) NumeroEmpresa->SetFocus();
        else if (Aceptar->CanFocus()) Aceptar->SetFocus();
    };
    // With neither a number typed nor a row there is no company to ask about.
    if (deletingNumber_.empty() || !ZQ1FileExists(DataFolder + CompanyTablePrefix + deletingNumber_ + ".DBF", true)) {
        MessageBeep(0x30);
        ShowZQ7Message(TxtOr(413, "La empresa no existe"), Caption());
        focusBack();
        return;
    }
    const std::string question = TxtOr(407, "\xBF" "Borrar la empresa?") + " " + deletingNumber_;
    if (CompanyHasDuplicate()) {
        TZQ7EMPBF* d = new TZQ7EMPBF(this);
        // Frees the dialog on every way out of the block, including an exception from
        // DeleteCompanyFiles, which can rethrow a log error.
        struct Free {
            TZQ7EMPBF* d;
            ~Free() { delete d; }
        } free{d};
        d->SetCaption(Caption());
        d->Texto->SetCaption(question);
        if (d->ShowModal() == mrOk) DeleteCompanyFiles(d->BorrarDup->Checked());
    } else if (ShowMessageBox(question, dkWarning, dbOK | dbCancel, 0, Caption()) == 1) {
        // Files in DUP whose header names another company also lead here, and false leaves them
        // untouched.
        DeleteCompanyFiles(false);
    }
    focusBack();
}

// A duplicate counts when files with the company's base name exist in DUP, the ".DIR" header can
// be read, and the name and exercise in it equal those of the selected row. A failure at one of
// these steps means no duplicate, and the user gets the plain question.
bool TZQ7FEMPL::CompanyHasDuplicate() {
    const std::string base = DataFolder + "DUP\\" + ZQ7GLOB->ProgramCode + "DUP" + deletingNumber_;
    TZQ1SearchRec r;
    const int rc = ZQ1FindFirst(base + ".*", faAnyFile, r, true);
    ZQ1FindClose(r, true);
    if (rc != 0 || !ZQ1FileExists(base + ".DIR", true)) return false;
    TMemoryStream s;
    if (!ZQ1LoadFromFile(base + ".DIR", s)) return false;
    // At most 61440 bytes are read. The position below is a 16-bit value counted from 1, and this
    // limit keeps the text's length within its range.
    std::string text(static_cast<size_t>(std::min<int64_t>(s.Size(), 61440)), '\0');
    s.SetPosition(0);
    if (!text.empty()) s.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
    const bool kirvos = ZQ7GLOB->ProgramName == "KIRVOS";
    std::string name, exercise, key, value;
    uint16_t pos = 1;
    while (pos <= text.size() && pos < 65535) {
        NextBackupHeaderItem(text, pos, key, value);
        // The company's own items come before this key, so reading stops here.
        if (key == "FICHEROS") break;
        if (key == "EMPRESA" || (kirvos && key == "FICHERO")) name = value;
        else if (key == "EJERCICIO") exercise = value;
    }
    // The name and exercise come from the grid. NumeroEmpresaChange has already moved the row to
    // the typed number when the list contains it.
    const int row = GridEmp->Row();
    if (row < 1) return false;
    return TrimBoth(GridEmp->Cells(NameColumn, row)) == TrimBoth(name) &&
           TrimBoth(GridEmp->Cells(ExerciseColumn, row)) == TrimBoth(exercise);
}

// Works in three stages: open the tables exclusively to learn whether someone uses them, delete,
// then report and reload the list. The first two run inside one try block, whose outcome is left
// in ok, inUse and failure.
void TZQ7FEMPL::DeleteCompanyFiles(bool AlsoDuplicate) {
    Pump();
    // The local copy stays the same while the later Pump calls let other handlers run.
    const std::string number = deletingNumber_;
    auto& g = *ZQ7GLOB;
    // The open company is closed only if both number and folder match; the same number open from
    // another folder is a different company. The folder comparison ignores case.
    if (!TrimBoth(g.CompanyNumber).empty() && TrimBoth(g.CompanyNumber) == number &&
        UpperCase(g.DataFolder) == UpperCase(DataFolder))
    {
        // Closed first; a window that keeps its tables makes the exclusive open below fail.
        if (!CloseCompanyForDeletion) throw Exception("Deleting the open company: no company session to close it");
        CloseCompanyForDeletion();
    }
    // Kept because CarregaLLista puts the selection back on row 1.
    const int previousRow = GridEmp->Row();
    // The log names the company deleted, whichever row is selected.
    std::string loggedName;
    for (int r = 1; r < GridEmp->RowCount(); ++r)
        if (TrimBoth(GridEmp->Cells(NumberColumn, r)) == number) loggedName = TrimBoth(GridEmp->Cells(NameColumn, r));

    bool ok = false;
    // Why nothing was deleted when it was not a file in use, as the error says it.
    std::string failure;
    // When this is set, failure stays empty and the general message is shown; otherwise the
    // message quotes the cause.
    bool inUse = false;
    // A table that does not open for this program alone: in use when it
    // still opens shared, or when the engine refuses a file that is there
    // with its open error (another program holds it alone), else its own
    // error (a damaged table, an unsafe name) stands.
    auto heldByOthers = [this](const std::string& Table, int Code) {
        if (Code == cbErrOpen && ZQ1FileExists(DataFolder + Table, true)) return true;
        try {
            TZQ7Taula probe(nullptr);
            probe.SetSubdir(DataFolder);
            probe.SetTableName(Table);
            probe.SetReadOnly(true);
            probe.NoRetry = true;
            probe.Open();
            probe.Close();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    };
    try {
        // Built inside the try block, so a refused name or number is shown to the user as the
        // failure and nothing has been deleted yet.
        const TZQ7CompanyFiles files = CompanyDeletionFiles(DataFolder, number, AlsoDuplicate);
        const std::string company = DataFolder + CompanyTablePrefix + number;
        // The prefix can have been set to something other than the name of definition 17, so the
        // checks made in CompanyDeletionFiles do not cover it.
        CheckNamePart(CompanyTablePrefix, "prefijo de la tabla de empresa");
        // The company table held exclusively: nobody works in the company.
        if (!INI) INI = new TZQ7Taula(this);
        INI->Close();
        INI->SetSubdir(DataFolder);
        INI->SetTableName(CompanyTablePrefix + number + ".DBF");
        INI->SetExclusive(true);
        bool testOthers = true;
        try {
            TZQ7Taula* t = INI;
            OpenTableByNumber(t, 1001);
        } catch (const std::exception& e) {
            // A table of the older format our engine cannot open is deleted
            // without the test of the other files.
            if (!(ZQ1FileExists(company + ".DBT", true) && !ZQ1FileExists(company + ".FPT", true))) {
                inUse = heldByOthers(CompanyTablePrefix + number + ".DBF", INI->LastCB4Error());
                if (!inUse) failure = CompanyTablePrefix + number + ".DBF: " + e.what();
                throw;
            }
            testOthers = false;
        }
        if (testOthers) {
            // Every table but the company table (the last one, held above).
            for (size_t i = 0; i + 1 < files.Bases.size(); ++i) {
                const std::string& base = files.Bases[i];
                // A company need not have a file for each definition; absent ones have nothing to
                // test.
                if (!ZQ1FileExists(base + ".DBF", true)) continue;
                TZQ7Taula t(nullptr);
                t.SetSubdir(DataFolder);
                t.SetTableName(files.Tables[i] + number + ".DBF");
                t.SetExclusive(true);
                t.NoRetry = true;
                try {
                    t.Open();
                } catch (const std::exception& e) {
                    inUse = heldByOthers(files.Tables[i] + number + ".DBF", t.LastCB4Error());
                    if (!inUse) failure = files.Tables[i] + number + ".DBF: " + e.what();
                    throw;
                }
                // Released at once, because the open was just a test. The company table is the one
                // that stays held, through INI.
                t.Close();
            }
        }
        // Every file in use was found above: from here on all of them go.
        bool remaining = false;
        // The company table goes last, and INI lets go of it only then, since our own exclusive
        // hold would block its deletion. A file that cannot be deleted is noted and the loop
        // carries on with the others.
        for (size_t i = 0; i < files.Bases.size(); ++i) {
            if (i + 1 == files.Bases.size()) INI->Close();
            const std::string& base = files.Bases[i];
            for (const char* ext : {".DBF", ".FPT", ".DBT"})
                if (ZQ1FileExists(base + ext, true) && !ZQ1DeleteFile(base + ext, true)) remaining = true;
            DeleteIndexFiles(base, true);
        }
        // A second look by exact name also finds index files left behind, for which the loop above
        // gets no result.
        for (const std::string& f : files.DataFiles)
            if (ZQ1FileExists(f, true)) remaining = true;
        // Images and duplicate files that stay behind do not count as failure: ok depends on the
        // company's data files.
        for (const std::string& f : Matching(files.ImageMask)) {
            ZQ1DeleteFile(f, true);
            Pump();
        }
        if (AlsoDuplicate)
            for (const std::string& f : Matching(files.DuplicateMask)) {
                ZQ1DeleteFile(f, true);
                Pump();
            }
        ok = !remaining;
    } catch (const std::exception& e) {
        ok = false;
        // A file in use has its own message; any other stop is said as it is.
        if (!inUse && failure.empty()) failure = e.what();
    }
    // Needed for the paths that stopped early; after a full run the table is already closed.
    if (INI) INI->Close();
    // A log that cannot be written is told after the list shows what is left.
    std::exception_ptr logError;
    if (ok) {
        NumeroEmpresa->SetText("");
        TStringList lines;
        lines.Add("Empresa: " + PadLeft(number, 3, "0") + " - " + loggedName);
        lines.Add("Carpeta: " + TrimBoth(ComboCarpeta->Text()));
        try {
            AppendMaintenanceLog(20, &lines);
        } catch (...) {
            logError = std::current_exception();
        }
    } else if (!failure.empty()) {
        ShowZQ7Message(FormatWithArgs(TxtOr(408, "No se ha podido borrar la empresa: %s"), {failure}), Caption());
    } else {
        ShowZQ7Message(TxtOr(409, "No se ha podido borrar la empresa"), Caption());
    }
    CarregaLLista();
    if (ok) {
        // The title row is not counted. If row 5 of 5 was deleted, 4 companies remain and min(5,
        // 4) selects the new last row.
        const int companies = GridEmp->RowCount() - 1;
        if (companies > 1) GridEmp->SetRow(std::min(previousRow, companies));
        // The grid keeps a blank row when no company is left, so with a single row its number cell
        // tells whether it is a real one.
        if ((companies > 1 || !TrimBoth(GridEmp->Cells(NumberColumn, 1)).empty()) && GridEmp->CanFocus())
            GridEmp->SetFocus();
    }
    if (logError) std::rethrow_exception(logError);
}
