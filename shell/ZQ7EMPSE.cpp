/*
 * Moves one company at a time through checking, opening and closing, with the global CompanyNumber
 * as the shared state and two blanks meaning none. OpenCompanyByNumber only runs the checks and
 * leaves the number set or blank. SwitchCompanySession with mode 0 then opens the shared company
 * table, loads its settings and walks the windows. Closing asks the windows first with mode 3 and
 * then closes with mode 2. The exclusive functions close the session with mode 1, hold the company
 * table alone, and reopen the session with mode 0 when the work ends or fails.
 */
#include "shell/ZQ7EMPSE.h"

#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ModalResult.h"
#include "platform/rtl/SysUtils.h"
#include "shell/ZQ7ACCLV.h"
#include "shell/ZQ7IDENT.h"
#include "xbase/DataVersion.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7ESTRU.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7TAULA.h"

// Each hook may be empty and is tested before its call. A missing WalkWindows or RemindDuplicate
// counts as consent.
TCompanySessionHooks CompanySessionHooks;

namespace {

bool companyOpening = false;

// The first of the company's own definitions: the file check in OpenCompanyByNumber starts at this
// index and walks upward.
constexpr int kCompanyFile = 17;
constexpr int kSecondSettingsFile = 18;

// Falls back to Default both when no language object is loaded and when the text of that number is
// empty, so a message box is not left blank for lack of a translation.
std::string TextOr(int Number, const std::string& Default) {
    const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
    const std::string t = lang ? lang->Text(Number) : std::string();
    return t.empty() ? Default : t;
}

int Say(int Number, const std::string& Default, uint8_t Kind, uint16_t Buttons, int Caption,
        const std::string& CaptionDefault) {
    return ShowMessageBox(TextOr(Number, Default), Kind, Buttons, 0, TextOr(Caption, CaptionDefault));
}

// Only forgets the company and closes no table. A caller that has already opened shared tables
// must call CloseSharedFileTables itself.
void NoCompany() {
    ZQ7GLOB->CompanyNumber = "  ";
    ZQ7GLOB->CompanySettings = nullptr;
}

// The path has no extension. Callers append ".DBF", ".FPT" or ".DBT" to test for each file.
std::string CompanyTableFile() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    return g.DataFolder + g.Fitxers[kCompanyFile].Name + g.CompanyNumber;
}

bool Defined(int File) { return !ZQ7GLOB->Fitxers[File].Name.empty(); }

// The company table opened on its own (not the shared one).
void OpenCompanyTable(TZQ7Taula& Table) {
    TZQ7Taula* t = &Table;
    OpenTableByNumber(t, kCompanyFile);
}

// Default covers both a missing field and a value that cannot be read as an integer, so tables of
// older layouts need no special case.
int IntField(TZQ7Taula& Table, const std::string& Name, int Default) {
    TField* f = Table.FindField(Name);
    if (!f) return Default;
    try {
        return f->AsInteger();
    } catch (...) {
        return Default;
    }
}

// I_EJERCIC of the current company, its table opened for the moment; 0 when
// it cannot be read.
int CompanyExercise() {
    try {
        TZQ7Taula ini(nullptr);
        OpenCompanyTable(ini);
        const int year = IntField(ini, "I_EJERCIC", 0);
        ini.Close();
        return year;
    } catch (...) {
        return 0;
    }
}

std::string TextField(TZQ7Taula& Table, const std::string& Name) {
    TField* f = Table.FindField(Name);
    return f ? f->AsString() : std::string();
}

// The settings of the company record the session keeps (step 4 of the opening).
void TakeCompanySettings(TZQ7Taula& Ini) {
    TZQ7GLOB& g = *ZQ7GLOB;
    if (g.OnCompanyOpened) g.OnCompanyOpened();
    // Only a leading dot marks the company read-only: after trimming, " .x" does and "x." does
    // not.
    g.CompanyReadOnly = TrimBoth(TextField(Ini, "I_AGENDA")).rfind('.', 0) == 0;
    const int decimals = IntField(Ini, "I_DEC_MON", 0);
    g.MoneyDecimals = decimals != 0;
    g.ShowMoneyDecimals = decimals != 0;
    // -1 stands for no previous exercise, as does a missing field. 0 is a real company number and
    // becomes "00" below.
    const int previous = IntField(Ini, "I_NUM_ANT", -1);
    const std::string previousStored = TrimBoth(TextField(Ini, "I_RUTA_ANT"));
    g.PreviousExerciseFolder =
        previous != -1 && !previousStored.empty() ? FromStoredFolder(previousStored) : g.DataFolder;
    // Either field is enough to say that a next exercise exists. The stored folder is used only if
    // one does and the path is not blank; otherwise the folder comes from NextExerciseDataFolder.
    const bool next = IntField(Ini, "I_NUM_SIG", -1) != -1 || IntField(Ini, "I_EMP_SIG", -1) != -1;
    const std::string nextStored = TrimBoth(TextField(Ini, "I_RUTA_SIG"));
    g.NextExerciseFolder = next && !nextStored.empty() ? FromStoredFolder(nextStored) : NextExerciseDataFolder();
    // Set before the early return, so the company's own setting stands whenever there is no
    // previous exercise or its table cannot be read.
    g.MoneyDecimalsAtOpening = g.MoneyDecimals;
    if (previous == -1) return;
    try {
        // The number is padded to two digits: previous company 3 gives the table name followed by
        // "03.DBF".
        const std::string name = g.Fitxers[kCompanyFile].Name + PadLeft(IntToStr(previous), 2, "0") + ".DBF";
        if (!ZQ1FileExists(g.PreviousExerciseFolder + name, true)) return;
        TZQ7Taula old(nullptr);
        old.SetSubdir(g.PreviousExerciseFolder);
        old.SetTableName(name);
        old.SetReadOnly(true);
        old.Open();
        g.MoneyDecimalsAtOpening = IntField(old, "I_DEC_MON", 0) != 0;
        old.Close();
    } catch (...) {
        // The previous exercise's decimals are a courtesy: the opening goes on.
    }
}

// The company table of the session (the shared table of its definition),
// created when missing but not opened.
TZQ7Taula& SessionCompanyTable() {
    // The table is kept in the definition's entry, so later calls return the same object and its
    // exclusive state carries over from taking the tables to releasing them.
    ZQ7DefFitx& entry = ZQ7GLOB->Fitxers[kCompanyFile];
    if (!entry.SharedTable) {
        if (!SharedTableHooks.Create) throw Exception("no table class is installed for the company table");
        entry.SharedTable = SharedTableHooks.Create(entry.Name);
    }
    return *entry.SharedTable;
}

// The exclusive flag is cleared even when closing throws. Left set, it would make the next opening
// through this object exclusive too.
void CloseShared(TZQ7Taula& Table) {
    try {
        Table.Close();
    } catch (...) {
        // A table that cannot be closed is closed by the next session.
    }
    Table.SetExclusive(false);
}

// Clears the flag in the destructor, so every early return and every exception in
// SwitchCompanySession resets it.
struct OpeningFlag {
    OpeningFlag() { companyOpening = true; }
    ~OpeningFlag() { companyOpening = false; }
};

}  // namespace

bool CompanyOpening() { return companyOpening; }

bool CompanyIsOpen() { return !TrimBoth(ZQ7GLOB->CompanyNumber).empty(); }

// With mode 0 the windows are walked last, once the group and settings are in place. With modes 1
// and 2 they are walked first, while the shared tables are still open. The windows' answer is the
// result, but in modes 1 and 2 it does not stop the tables from closing.
bool SwitchCompanySession(int Mode, bool Interactive) {
    OpeningFlag flag;
    TZQ7GLOB& g = *ZQ7GLOB;
    bool result = true;
    if (CompanyIsOpen()) {
        if (Mode == 0) {
            TZQ7Taula* ini = nullptr;
            try {
                ini = &SharedFileTable(kCompanyFile);
            } catch (...) {
                NoCompany();
                UpdateSessionInfo();
                return false;
            }
            // A record that cannot be put in edit state is held by another
            // station that works on the company alone.
            bool editable = true;
            // Edit followed by Cancel probes for a lock without changing data. An empty table, at
            // both Eof and Bof, has no record to probe and counts as editable.
            try {
                if (!ini->Eof() || !ini->Bof()) {
                    ini->Edit();
                    ini->Cancel();
                }
            } catch (...) {
                editable = false;
            }
            if (!editable) {
                if (Interactive)
                    Say(433, "La empresa est\xE1 siendo utilizada en modo exclusivo.", dkError, dbOK, 170, "Empresa");
                CloseSharedFileTables();
                NoCompany();
                UpdateSessionInfo();
                return false;
            }
            if (Defined(kSecondSettingsFile)) {
                try {
                    SharedFileTable(kSecondSettingsFile);
                } catch (...) {
                    // A missing second table is found by the checks of the opening.
                }
            }
            // The company's settings record, for whatever reads the open company's settings.
            g.CompanySettings = ini;
            SetUserGroup(false);
            UpdateSessionInfo();
            if (CompanySessionHooks.RefreshAddedFields) CompanySessionHooks.RefreshAddedFields();
            // Must come before WalkWindows, because windows opening their tables may read the
            // decimals, the read-only state and the exercise folders set here.
            TakeCompanySettings(*ini);
        } else if (Mode == 1 || Mode == 2) {
            SetUserGroup(true);
        }
        if (CompanySessionHooks.WalkWindows) result = CompanySessionHooks.WalkWindows(Mode);
    }
    // Outside the test for an open company, so closing also drops shared tables when the number is
    // already blank.
    if (Mode == 1 || Mode == 2) {
        // CompanySettings points into a shared table it does not own, so it is cleared before that
        // table closes.
        g.CompanySettings = nullptr;
        CloseSharedFileTables();
        if (Mode == 2) {
            if (CompanySessionHooks.DisableMainWindow) CompanySessionHooks.DisableMainWindow();
            if (g.OnCompanyClosed) g.OnCompanyClosed();
        }
    }
    return result;
}

void UpdateSessionInfo() {
    TZQ7GLOB& g = *ZQ7GLOB;
    if (CompanySessionHooks.ShowSessionInfo) CompanySessionHooks.ShowSessionInfo();
    // The company is remembered for the user only in a session of the program's own, with a
    // company open and a user letter set. Closing a company therefore leaves the last stored one
    // in place.
    if (!g.HostProgramCode.empty() || !CompanyIsOpen() || g.UserLetter == ' ') return;
    try {
        StoreUserCompany(g.UserLetter, g.CompanyNumber);
    } catch (...) {
        // The users table is the user's record of it, not a condition of the session.
    }
}

namespace {

// The counter table's letterheads and e-mail footer.
const char* const kIncMemos[] = {"I_CINFORME", "I_CPAGINA", "I_CPFAX", "I_CPCARTA", "I_PPEMAIL"};

// Makes Folder + Name + ".DBF" (and its memo) from the program folder's
// template Template + ".DBF" / ".FPT", else from the layout Define gives.
void MakeFromTemplate(const std::string& Folder, const std::string& Name, const std::string& Template,
                      const std::function<void(TZQ7Taula&)>& Define, bool OneBlankRecord) {
    const std::string target = Folder + Name;
    // When the template exists it is copied as it stands, records included, and Define and
    // OneBlankRecord play no part. Its memo file is optional, but a failed copy of either file
    // throws.
    if (ZQ1FileExists(Template + ".DBF", false)) {
        if (!ZQ1CopyFile(Template + ".DBF", false, target + ".DBF", true))
            throw Exception("the template " + Template + ".DBF could not be copied to " + target + ".DBF");
        if (ZQ1FileExists(Template + ".FPT", false) && !ZQ1CopyFile(Template + ".FPT", false, target + ".FPT", true))
            throw Exception("the template " + Template + ".FPT could not be copied to " + target + ".FPT");
        return;
    }
    TZQ7Taula t(nullptr);
    t.SelectConnection(true);
    t.SetSubdir(Folder);
    t.SetTableName(Name + ".DBF");
    t.ClearFieldDefinitions();
    Define(t);
    t.CreateTable();
    if (!OneBlankRecord) return;
    TZQ7Taula* p = &t;
    OpenTableByNumber(p, 1001);
    t.Append();
    t.Post();
    t.Close();
}

void DefineAccessLayout(TZQ7Taula& T) {
    T.AddFieldDefinition("A_CODIGO", "C", 1, 0);
    T.AddFieldDefinition("A_GRUPO", "C", 30, 0);
}

// All the fields are memos, so a counter table made from this layout also has a memo file.
void DefineCounterLayout(TZQ7Taula& T) {
    for (const char* m : kIncMemos) T.AddFieldDefinition(m, "M", 10, 0);
}

// The counter table of an older program gets the current layout; its
// letterheads come over. The old files wait under "__" until they have, and
// come back when they cannot.
void UpgradeCounterTable(const std::string& Folder, const std::string& T, const std::string& N,
                         const std::string& Template) {
    // The two underscores take the place of the company number: for company "03" the table ending
    // in "03" waits under the same name ending in "__".
    const std::string table = Folder + T + N, old = Folder + T + "__";
    bool hadFax = false;
    {
        TZQ7Taula t(nullptr);
        t.SetSubdir(Folder);
        t.SetTableName(T + N + ".DBF");
        TZQ7Taula* p = &t;
        OpenTableByNumber(p, 1001);
        // Both fields present means the layout is current. This is the usual way out, as the check
        // runs each time the company's tables are ensured.
        if (t.FindField("I_CPFAX") && t.FindField("I_PPEMAIL")) return;
        hadFax = t.FindField("I_CPFAX") != nullptr;
        t.Close();
    }
    // Leftovers of an earlier upgrade would stand in the way of the renames below.
    for (const char* ext : {".DBF", ".FPT"}) ZQ1DeleteFile(old + ext, true);
    if (!ZQ1RenameFile(table + ".DBF", old + ".DBF", true))
        throw Exception("the counter table " + table + ".DBF could not be put aside");
    const bool memo = ZQ1FileExists(table + ".FPT", true);
    // The half-made new files are deleted first, because the old ones can only return to a free
    // name. The memo is renamed only if there was one at the start.
    auto putBack = [&] {
        for (const char* ext : {".DBF", ".FPT"}) ZQ1DeleteFile(table + ext, true);
        ZQ1RenameFile(old + ".DBF", table + ".DBF", true);
        if (memo) ZQ1RenameFile(old + ".FPT", table + ".FPT", true);
    };
    // putBack must not be used here: the original memo still stands under its own name and putBack
    // would delete it. Only the ".DBF" has moved, so only that is renamed back.
    if (memo && !ZQ1RenameFile(table + ".FPT", old + ".FPT", true)) {
        ZQ1RenameFile(old + ".DBF", table + ".DBF", true);
        throw Exception("the counter table " + table + ".FPT could not be put aside");
    }
    try {
        MakeFromTemplate(Folder, T + N, Template, DefineCounterLayout, true);
        TZQ7Taula from(nullptr), to(nullptr);
        from.SetSubdir(Folder);
        from.SetTableName(T + "__.DBF");
        from.SetReadOnly(true);
        from.Open();
        to.SetSubdir(Folder);
        to.SetTableName(T + N + ".DBF");
        TZQ7Taula* p = &to;
        OpenTableByNumber(p, 1001);
        from.First();
        to.First();
        // The new table may come from a template without records, so the letterheads go into an
        // appended record or into the first existing one.
        if (to.Eof()) to.Append();
        else to.Edit();
        if (!from.Eof()) {
            // The first two memos are copied from any older layout, the fax and letter ones only
            // when the old table had I_CPFAX. A field missing on either side is skipped.
            std::vector<std::string> memos{"I_CINFORME", "I_CPAGINA"};
            if (hadFax) memos.insert(memos.end(), {"I_CPFAX", "I_CPCARTA"});
            for (const std::string& m : memos)
                if (TField* source = from.FindField(m))
                    if (TField* target = to.FindField(m)) CopyMemoField(source, target);
        }
        to.Post();
        to.Close();
        from.Close();
    } catch (...) {
        // The letterheads are not lost: the old table takes its place again.
        putBack();
        // The table objects were destroyed on leaving the try block, before putBack touched their
        // files. The caller still learns of the failure.
        throw;
    }
    // Reached only after the new record is posted and both tables are closed. Until then the old
    // files are the way back.
    for (const char* ext : {".DBF", ".FPT"}) ZQ1DeleteFile(old + ext, true);
}

}  // namespace

void EnsureCompanyIncTables() {
    TZQ7GLOB& g = *ZQ7GLOB;
    if (g.ProgramCode == "HQ" || g.ProgramCode == "HJ") return;
    const std::string folder = g.DataFolder, n = g.CompanyNumber;
    // The access table: its index from a definition of its own.
    const std::string acu = g.ProgramCode + "ACU";
    bool made = false;
    if (!ZQ1FileExists(folder + acu + n + ".DBF", true)) {
        MakeFromTemplate(folder, acu + n, g.ProgramFolder + g.TablePrefix + "ACUNN", DefineAccessLayout, false);
        made = true;
    }
    // A newly made table is indexed even if a ".CDX" already exists, since that index would belong
    // to an earlier table of the same name.
    if (made || !ZQ1FileExists(folder + acu + n + ".CDX", true)) {
        ZQ7DefFitx definition;
        definition.Name = acu;
        definition.Tags = MakeTagList({"A_CODIGO"});
        if (!RebuildTableIndexes(acu + n, true, definition, false, folder))
            throw Exception("the index of the access table " + folder + acu + n + " could not be built");
    }
    // The counter table, with the letterheads.
    const std::string inc = g.ProgramCode + "INC";
    const std::string incTemplate = g.ProgramFolder + g.TablePrefix + "INCNN";
    if (!ZQ1FileExists(folder + inc + n + ".DBF", true))
        MakeFromTemplate(folder, inc + n, incTemplate, DefineCounterLayout, true);
    // Also runs for a table made just above, so a table from a template with an older layout goes
    // through the same check.
    UpgradeCounterTable(folder, inc, n, incTemplate);
}

// OpenCompanyWithPrevious calls this before the opening checks, because CheckDataVersion
// overwrites the stored version.
std::string ReadDataVersion() {
    try {
        TZQ7Taula ini(nullptr);
        OpenCompanyTable(ini);
        const std::string v = ini.FindField("I_VERDAT") ? ini.FieldByName("I_VERDAT")->AsString() : std::string();
        ini.Close();
        return v;
    } catch (...) {
        return "";
    }
}

// Opens the company table on its own, so it works before the session has opened its shared tables.
// Any failure, including one while stamping, ends with no company.
void CheckDataVersion() {
    TZQ7GLOB& g = *ZQ7GLOB;
    try {
        TZQ7Taula ini(nullptr);
        OpenCompanyTable(ini);
        TField* f = ini.FindField("I_VERDAT");
        const std::string data = f ? f->AsString() : std::string();
        if (VersionLess(g.DataVersion, data)) {
            // Data written by a newer program: this one does not open it.
            ini.Close();
            // These programs ask a question first. Answering no goes on to message 435 below, and
            // either answer leaves no company open.
            if (g.ProgramName == "MUNDAR" || g.ProgramName == "FOLVIN" || g.ProgramName == "PALOSKI") {
                if (Say(463,
                        "Los datos de la empresa son de una versi\xF3n posterior del programa.\n"
                        "\xBF" "Desea actualizar el programa ahora?",
                        dkError, dbYes | dbNo, 170, "Empresa") == mrYes) {
                    // The updater is a program of its own that this one does not have.
                    ShowMessageBox("El actualizador del programa no est\xE1 disponible: actualice el programa "
                                   "antes de abrir esta empresa.",
                                   dkError, dbOK, 0, TextOr(170, "Atenci\xF3n"));
                    NoCompany();
                    return;
                }
            }
            Say(435, "Los datos de la empresa son de una versi\xF3n posterior del programa.", dkError, dbOK, 170,
                "Empresa");
            NoCompany();
            return;
        }
        // A table without I_VERDAT is never stamped, and data of an equal version is not written
        // to.
        if (f && VersionLess(data, g.DataVersion)) {
            std::string stamp = g.DataVersion;
            if (!stamp.empty() && stamp[0] == '2') {
                ShowMessageBox("Falta implementar a partir 2020", dkInformation, dbOK, 0, "");
            } else if (!stamp.empty() && stamp[0] == '0') {
                // Only the first character changes and the rest of the version is kept. In the
                // same way a version beginning "19" is stored beginning "59".
                stamp[0] = '4';
            } else if (!stamp.empty() && stamp[0] == '1') {
                stamp[0] = '5';
            }
            // Edit needs a current record, so an empty company table gets its first one here.
            if (ini.Eof() && ini.Bof()) ini.Append();
            else ini.Edit();
            f->SetAsString(stamp);
            ini.Post();
        }
        ini.Close();
    } catch (...) {
        NoCompany();
    }
}

bool RepairCompanyMemoFile(bool Ask) {
    TZQ7GLOB& g = *ZQ7GLOB;
    const std::string base = CompanyTableFile();
    // The ".FPT" is looked for first, so a ".DBT" left beside it does not start another
    // conversion.
    if (ZQ1FileExists(base + ".FPT", true)) return true;
    // A company table of the current format without memo fields has nothing to convert.
    if (!ZQ1FileExists(base + ".DBT", true)) return true;
    if (Ask && Say(4216, "Los ficheros de la empresa se deben convertir al nuevo formato.", dkInformation,
                   dbOK | dbCancel, 4215, "Conversi\xF3n de ficheros") != 1) {
        NoCompany();
        return false;
    }
    // Opening the table exclusively tests that no other station uses the company. It is closed
    // again at once, so the conversion does not meet this function's own hold on it.
    try {
        TZQ7Taula t(nullptr);
        t.SetSubdir(g.DataFolder);
        t.SetTableName(g.Fitxers[kCompanyFile].Name + g.CompanyNumber + ".DBF");
        t.SetExclusive(true);
        t.NoRetry = true;
        t.Open();
        t.Close();
    } catch (...) {
        if (Ask) Say(550, "El fichero est\xE1 siendo utilizado por otro usuario.", dkError, dbOK, 551, "Empresa");
        NoCompany();
        return false;
    }
    if (GlobalServiceHooks.RunWithWaitWindow)
        GlobalServiceHooks.RunWithWaitWindow(TextOr(4215, "Conversi\xF3n de ficheros"), TextOr(109, "Espere, por favor..."),
                                             [] { ConvertCompanyTablesToCdx(); });
    else
        ConvertCompanyTablesToCdx();
    return true;
}

// The number is set first because the file paths, the hooks and the group lookup all read it from
// the globals. Success means only that the number is still set: no shared table is opened here, so
// the caller goes on to SwitchCompanySession with mode 0.
void OpenCompanyByNumber(const std::string& Number, bool Interactive) {
    TZQ7GLOB& g = *ZQ7GLOB;
    g.CompanyNumber = Number;
    if (!g.HostProgramCode.empty()) return;
    // Must precede the checks, which take the file names and index tags from these definitions.
    if (CompanySessionHooks.DefineCompanyFiles) CompanySessionHooks.DefineCompanyFiles();
    if (!RepairCompanyMemoFile(true)) return;
    try {
        EnsureCompanyIncTables();
    } catch (...) {
        // Without its access table the company opens with the default group.
    }
    // Decided before the files are checked or indexes rebuilt, so a user without access causes
    // none of that work.
    SetUserGroup(false);
    if (g.UserGroup == LevelNoAccess) {
        if (Interactive) Say(11106, "No tiene acceso a esta empresa.", dkError, dbOK, 170, "Empresa");
        NoCompany();
        return;
    }
    if (g.IsYearEdition() || g.ProgramName == "DRAVONE") {
        // 0 when the table or its I_EJERCIC cannot be read, and YearAllowed then judges that 0
        // like any other year.
        const int year = CompanyExercise();
        if (!g.YearAllowed(year)) {
            // The user's company is kept, so that the year's program opens it.
            if (g.UserLetter != ' ') {
                try {
                    StoreUserCompany(g.UserLetter, g.CompanyNumber);
                } catch (...) {
                    // The users table is the user's record of it, not a condition of the switch.
                }
            }
            if (GlobalServiceHooks.ProcessMessages) GlobalServiceHooks.ProcessMessages();
            if (CompanySessionHooks.SwitchYearProgram) {
                CompanySessionHooks.SwitchYearProgram(year);
            } else {
                // No main window to hand the company to: it stays closed, and says why.
                if (Interactive)
                    ShowMessageBox("La empresa es del ejercicio " + IntToStr(year) +
                                       ", que este programa no trata.",
                                   dkInformation, dbOK, 0, TextOr(170, "Atenci\xF3n"));
                NoCompany();
            }
            return;
        }
    }
    if (!OperationHookAllows(g, Interactive ? 0 : 1)) {
        NoCompany();
        return;
    }
    bool incomplete = false;
    bool indexMissing = false;
    // Stops at the first undefined entry, so the company definitions must follow one another from
    // kCompanyFile without a gap. Missing tables do not end the loop: an interactive user is told
    // of each one before the company is refused.
    for (int n = kCompanyFile; n < ZQ7FitxersCount && Defined(n); ++n) {
        const std::string base = g.DataFolder + g.Fitxers[n].Name + g.CompanyNumber;
        if (!ZQ1FileExists(base + ".DBF", true)) {
            incomplete = true;
            if (Interactive)
                ShowMessageBox(TextOr(36020, "Falta el fichero ") + base, dkInformation, dbOK, 0,
                               TextOr(170, "Atenci\xF3n"));
            continue;
        }
        // Only definitions with tags need a ".CDX". One missing index is enough to have the whole
        // company reindexed.
        if (!g.Fitxers[n].Tags.empty() && !ZQ1FileExists(base + ".CDX", true)) indexMissing = true;
    }
    if (incomplete) {
        NoCompany();
        return;
    }
    if (indexMissing) {
        const bool done = CompanySessionHooks.ReindexCompany
                              ? CompanySessionHooks.ReindexCompany()
                              : ReindexCompanyFiles(g.Fitxers, ZQ7FitxersLookupLast, nullptr, false, false);
        if (!done) {
            NoCompany();
            return;
        }
    }
    // Comes last because it may write the program's version into the company table. A company
    // refused by an earlier check keeps its old stamp.
    CheckDataVersion();
}

void OpenCompanyWithPrevious(const std::string& Number) {
    TZQ7GLOB& g = *ZQ7GLOB;
    if (g.ProgramName != "VELMORA") {
        OpenCompanyByNumber(Number, true);
        return;
    }
    g.CompanyNumber = NormalizeTwoDigitCode(Number);
    // Read before the opening, which may stamp the program's version. Afterwards an outdated
    // company could no longer be told from a current one.
    const std::string before = ReadDataVersion();
    OpenCompanyByNumber(g.CompanyNumber, true);
    // Equal versions mean there was nothing to bring up to date, so the previous exercise is left
    // alone.
    if (!CompanyIsOpen() || VersionsEqual(g.DataVersion, before)) return;
    int previous = -1;
    std::string stored;
    try {
        TZQ7Taula ini(nullptr);
        OpenCompanyTable(ini);
        previous = IntField(ini, "I_NUM_ANT", -1);
        stored = TrimBoth(TextField(ini, "I_RUTA_ANT"));
        ini.Close();
    } catch (...) {
        return;
    }
    if (previous == -1 || previous < 0) return;
    const std::string opened = g.CompanyNumber;
    const std::string folder = g.DataFolder;
    // The globals are pointed at the previous exercise for a moment. An empty stored path means
    // the same data folder, and previous number 4 becomes "04".
    g.DataFolder = stored.empty() ? folder : FromStoredFolder(stored);
    g.CompanyNumber = PadLeft(IntToStr(previous), 2, "0");
    try {
        // Runs silently and goes back one exercise only, since it calls OpenCompanyByNumber and
        // not this function again.
        if (ZQ1FileExists(CompanyTableFile() + ".DBF", true)) OpenCompanyByNumber(g.CompanyNumber, false);
    } catch (...) {
        // The previous exercise is brought up to date when it can be; the chosen company opens either way.
    }
    g.DataFolder = folder;
    NoCompany();
    // The chosen company goes through its checks again because the detour left the number, the
    // user group and the product's definitions set for the previous one.
    OpenCompanyByNumber(opened, true);
}

// The windows are asked before anything closes, so a refusal there changes nothing. The reminder
// comes after the child windows have closed; if the user stays, the company is still open without
// them.
bool CloseCompany() {
    TZQ7GLOB& g = *ZQ7GLOB;
    if (!SwitchCompanySession(3, true)) return false;
    if (CompanySessionHooks.CloseAllChildWindows) CompanySessionHooks.CloseAllChildWindows();
    if (CompanySessionHooks.RemindDuplicate && !CompanySessionHooks.RemindDuplicate()) return false;
    SwitchCompanySession(2, true);
    // Blanked only after mode 2, which needs the number: with a blank one SwitchCompanySession
    // would not walk the windows.
    g.CompanyNumber = "  ";
    UpdateSessionInfo();
    return true;
}

// Silent and without the duplicate reminder. A window that refuses leaves the company open and
// nothing is returned, so a caller has to ask CompanyIsOpen.
void CloseCompanyBeingDeleted() {
    if (!SwitchCompanySession(3, false)) return;
    SwitchCompanySession(2, false);
    ZQ7GLOB->CompanyNumber = "  ";
    if (CompanySessionHooks.CloseAllChildWindows) CompanySessionHooks.CloseAllChildWindows();
    UpdateSessionInfo();
}

// ---- tables taken for use alone ----------------------------------------------

namespace {

// The company session is the program's: the steps that need files alone take
// the company through it.
struct ExclusiveTablesInstaller {
    // The hooks are set while the program's static objects are built, so no start-up call is
    // needed.
    ExclusiveTablesInstaller() {
        ExclusiveTableHooks.Take = [](const std::vector<TZQ7Taula*>& Tables, bool Notify) {
            return OpenTablesExclusiveEx(Tables, Notify);
        };
        ExclusiveTableHooks.GiveBack = [](const std::vector<TZQ7Taula*>& Tables) {
            return ReleaseTablesExclusive(Tables);
        };
    }
} exclusiveTablesInstaller;

}  // namespace

bool OpenTablesExclusive(const std::vector<TZQ7Taula*>& Tables) { return OpenTablesExclusiveEx(Tables, true); }

// On success with a company open, the session stays closed and the company table stays held,
// although CompanyNumber is still set. The caller must end with ReleaseTablesExclusive to open the
// session again.
bool OpenTablesExclusiveEx(const std::vector<TZQ7Taula*>& Tables, bool Notify) {
    TZQ7GLOB& g = *ZQ7GLOB;
    // Without a company there is no company table to hold.
    if (!CompanyIsOpen()) return OpenEachTableExclusive(Tables, Notify);
    SwitchCompanySession(1, false);
    TZQ7Taula& ini = SessionCompanyTable();
    bool held = false;
    try {
        ini.Close();
        ini.SetSubdir(g.DataFolder);
        ini.SetTableName(g.Fitxers[kCompanyFile].Name + g.CompanyNumber + ".DBF");
        ini.SetExclusive(true);
        TZQ7Taula* t = &ini;
        OpenTableByNumber(t, 1001);
        // The absence of an exception is not enough: only an active table counts as held.
        held = ini.Active();
    } catch (...) {
        held = false;
    }
    if (!held) {
        // Another station works on the company: it opens again as it was.
        CloseShared(ini);
        // Follows CloseShared, which clears the exclusive flag. Otherwise the session would reopen
        // the company table in exclusive mode.
        SwitchCompanySession(0, false);
        if (Notify)
            Say(550, "El fichero est\xE1 siendo utilizado por otro usuario.", dkInformationOrWarning, dbOK, 170,
                "Empresa");
        return false;
    }
    if (OpenEachTableExclusive(Tables, Notify)) return true;
    // Nothing stays held: the company table is shared again with the session.
    CloseShared(ini);
    SwitchCompanySession(0, false);
    return false;
}

// The pointers must not be null here, unlike in CloseTablesShared, which skips null entries.
bool OpenEachTableExclusive(const std::vector<TZQ7Taula*>& Tables, bool Notify) {
    for (size_t i = 0; i < Tables.size(); ++i) {
        TZQ7Taula* t = Tables[i];
        try {
            t->Close();
            t->SetExclusive(true);
            OpenTableByNumber(t, 1000);
            // Only an active table moves on to the next. An exception and a table that stayed
            // closed both fall through to the release below.
            if (t->Active()) continue;
        } catch (...) {
        }
        // Includes the table that failed, because its exclusive flag is already set. A failure at
        // index 2 releases tables 0, 1 and 2 and leaves the later ones untouched.
        for (size_t k = 0; k <= i; ++k) CloseShared(*Tables[k]);
        if (Notify)
            ShowMessageBox(TextOr(550, "El fichero est\xE1 siendo utilizado por otro usuario.") + " (" + t->Name() +
                               ")",
                           dkInformationOrWarning, dbOK, 0, TextOr(170, "Atenci\xF3n"));
        return false;
    }
    return true;
}

// The company table and Tables must be closed and shared again before mode 0, which opens the
// company through that same company table. The result is that of the reopening.
bool ReleaseTablesExclusive(const std::vector<TZQ7Taula*>& Tables) {
    SwitchCompanySession(1, false);
    CloseShared(SessionCompanyTable());
    CloseTablesShared(Tables);
    return SwitchCompanySession(0, false);
}

void CloseTablesShared(const std::vector<TZQ7Taula*>& Tables) {
    for (TZQ7Taula* t : Tables)
        if (t) CloseShared(*t);
}
