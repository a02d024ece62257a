/*
 * Creates, renumbers and copies the set of files that makes up a company, and reads its exercise
 * year. The set is the run of file definitions from the company table onwards plus the older
 * tables no definition names, with the company number appended to each stem. Each operation that
 * changes files keeps lists of what it made, renamed or moved aside, and uses them to undo its
 * work on failure. Renumbering and copying first take the company table exclusively and deal with
 * it last, so that it guards the other files meanwhile. The session's current company and folder
 * live in the shared globals, which creation swaps for a moment and renumbering updates.
 */
#include "shell/ZQ7EMPCO.h"

#include <algorithm>

#include <utility>

#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/db/DB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/ModalResult.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "shell/ZQ7EMPSE.h"
#include "xbase/FileServices.h"
#include "xbase/MaintenanceLog.h"
#include "xbase/ZQ7EMPLDIR.h"
#include "xbase/ZQ7ESTRU.h"
#include "xbase/ZQ7TAULA.h"

// A replaceable step for the forward renames of RenumberCompany. The undo calls ZQ1RenameFile
// directly, so a replacement that fails does not stop the way back.
std::function<bool(const std::string& Old, const std::string& New, bool OnServer)> RenumberRenameFile = ZQ1RenameFile;
// The replaceable copy step for the company's table files in CopyCompanyToFolder; record images do
// not go through it.
std::function<bool(const std::string& From, const std::string& To)> CompanyCopyFile = [](const std::string& From,
                                                                                           const std::string& To) {
    return ZQ1CopyFile(From, true, To, true);
};

namespace {

// Both the first company definition and the company's own table, the one opened exclusively as a
// lock.
constexpr int kCompanyFile = 17;
constexpr int kAccessFile = 19;

std::string TextOr(int Number, const std::string& Default) {
    const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
    const std::string t = lang ? lang->Text(Number) : std::string();
    return t.empty() ? Default : t;
}

// The run ends at the first definition without a name, so one behind a gap is not seen. With no
// company definition the result is 16, which callers detect as less than kCompanyFile.
int LastCompanyDefinition() {
    const auto& f = ZQ7GLOB->Fitxers;
    int last = 16;
    for (int n = kCompanyFile; n < ZQ7FitxersCount && !f[n].Name.empty(); ++n) last = n;
    return last;
}

// An empty folder stays empty, so it does not turn into the root of the drive.
std::string WithBackslash(std::string Folder) {
    if (!Folder.empty() && Folder.back() != '\\') Folder += '\\';
    return Folder;
}

// The names (without folder) of the files matching Mask.
std::vector<std::string> MatchingNames(const std::string& Mask) {
    // The whole list is gathered and the search closed before returning, because callers rename
    // files in the same folder while they go through the names.
    std::vector<std::string> out;
    TZQ1SearchRec r;
    for (int rc = ZQ1FindFirst(Mask, faAnyFile, r, true); rc == 0; rc = ZQ1FindNext(r, true))
        if ((r.Attr & faDirectory) == 0) out.push_back(r.Name);
    ZQ1FindClose(r, true);
    return out;
}

// Copies the current user's access record of PreviousCompany into the new
// company's access table, unless the user is the first of the users table.
void CopyUserAccess(const std::string& DestFolder, const std::string& Number, const std::string& PreviousCompany) {
    TZQ7GLOB& g = *ZQ7GLOB;
    std::string first;
    {
        TZQ7Taula users(nullptr);
        TZQ7Taula* p = &users;
        OpenTableByNumber(p, 0);
        users.SetIndexName("");
        users.First();
        if (!users.Eof()) first = TrimBoth(users.FieldByName("U_CODIGO")->AsString());
        users.Close();
    }
    const std::string letter(1, g.UserLetter);
    if (letter == first) return;
    // The access table of the payroll product is not a file definition: its
    // name is the program code's.
    const std::string access = g.Fitxers[kAccessFile].Name.empty() || g.Fitxers[kAccessFile].Name.substr(2, 3) != "ACU"
                                   ? g.ProgramCode + "ACU"
                                   : g.Fitxers[kAccessFile].Name;
    if (!ZQ1FileExists(g.DataFolder + access + PreviousCompany + ".DBF", true)) return;
    std::string group;
    {
        TZQ7Taula old(nullptr);
        old.SetSubdir(g.DataFolder);
        old.SetTableName(access + PreviousCompany + ".DBF");
        TZQ7Taula* p = &old;
        OpenTableByNumber(p, 1001);
        // A user without a record in the previous company gets none in the new one; the return
        // comes before anything is created there.
        if (!FindRecordByKey(p, "TAG1", {"A_CODIGO"}, {letter})) {
            old.Close();
            return;
        }
        group = old.FieldByName("A_GRUPO")->AsString();
        old.Close();
    }
    TZQ7Taula fresh(nullptr);
    fresh.SetSubdir(DestFolder);
    fresh.SetTableName(access + Number + ".DBF");
    // The master files may have brought an access table already; only when they have not is one
    // built, with just the user's code, the group and the index on the code.
    if (!ZQ1FileExists(DestFolder + access + Number + ".DBF", true)) {
        fresh.SelectConnection(true);
        fresh.ClearFieldDefinitions();
        fresh.AddFieldDefinition("A_CODIGO", "C", 1, 0);
        fresh.AddFieldDefinition("A_GRUPO", "C", 30, 0);
        fresh.AddTagDefinition("TAG1", "A_CODIGO", "", false, false);
        fresh.CreateTable();
        fresh.Close();
    }
    TZQ7Taula* p = &fresh;
    OpenTableByNumber(p, 1001);
    fresh.Append();
    fresh.FieldByName("A_CODIGO")->SetAsString(letter);
    fresh.FieldByName("A_GRUPO")->SetAsString(group);
    fresh.Post();
    fresh.Close();
}

// Opens the company table IniName of Folder exclusively; false while another
// program holds it. A company table of the older memo format our engine
// cannot open counts as free (it stays closed).
bool OpenCompanyTableAlone(TZQ7Taula& Table, const std::string& Folder, const std::string& IniName) {
    Table.SetSubdir(Folder);
    Table.SetTableName(IniName + ".DBF");
    Table.SetExclusive(true);
    // Without retries a table in use is reported at once instead of being waited for.
    Table.NoRetry = true;
    try {
        Table.Open();
    } catch (...) {
        // A .DBT memo without a .FPT marks the older format. The result is then true with the
        // table closed, so a caller must check Active before it reads fields.
        return ZQ1FileExists(Folder + IniName + ".DBT", true) && !ZQ1FileExists(Folder + IniName + ".FPT", true);
    }
    return true;
}

}  // namespace

std::string MasterCompanyFolder(int Exercise) {
    const TZQ7GLOB& g = *ZQ7GLOB;
    if (g.ProgramName != "DRAVONE") return g.ProgramFolder;
    // The newest master is the version's year; an older exercise takes its
    // own year's, never one before 2009.
    const int newest = 2000 + ValInt(g.VersionText1.substr(0, 2));
    const int year = Exercise > newest ? newest : Exercise > 2008 ? Exercise : 2009;
    return g.ProgramFolder + "NN" + IntToStr(year) + "\\";
}

std::string MasterCompanyTable(int Number, int Exercise) {
    const TZQ7GLOB& g = *ZQ7GLOB;
    const std::string& name = g.Fitxers[static_cast<size_t>(Number)].Name;
    // Characters three to five of the definition name go between the table prefix and NN, so UWCLI
    // gives the prefix followed by CLINN.DBF. A shorter name is used whole.
    return MasterCompanyFolder(Exercise) + g.TablePrefix + (name.size() >= 5 ? name.substr(2, 3) : name) + "NN.DBF";
}

// Copies the master tables under the new number, rebuilds their indexes, adds the user's access
// and stamps the data version. Number must be new in DestFolder, because a failure deletes the
// files listed in made whatever stood there before.
bool CopyCompanyData(const std::string& DestFolder, const std::string& Number, int Exercise,
                     const std::string& PreviousCompany) {
    TZQ7GLOB& g = *ZQ7GLOB;
    const std::string dest = WithBackslash(DestFolder);
    // What this creation made, removed again when it fails.
    std::vector<std::string> made;
    bool ok = true;
    try {
        const int last = LastCompanyDefinition();
        // Thrown inside the try, so it ends in the same clean-up and message as a failed copy.
        if (last < kCompanyFile) throw Exception("no company table is defined");
        for (int n = kCompanyFile; n <= last && ok; ++n) {
            const ZQ7DefFitx& def = g.Fitxers[static_cast<size_t>(n)];
            const std::string master = MasterCompanyTable(n, Exercise);
            const std::string base = dest + def.Name + Number;
            if (GlobalServiceHooks.ProcessMessages) GlobalServiceHooks.ProcessMessages();
            // Listed before the copy starts, so that a file left half written is removed too.
            made.push_back(base + ".DBF");
            if (!ZQ1CopyFile(master, false, base + ".DBF", true) || !ZQ1FileExists(base + ".DBF", true)) {
                ok = false;
                break;
            }
            // The memo file is optional: a master without one is no failure, but one that exists
            // must be copied.
            const std::string masterMemo = ChangeFileExt(master, ".FPT");
            if (ZQ1FileExists(masterMemo, false)) {
                made.push_back(base + ".FPT");
                if (!ZQ1CopyFile(masterMemo, false, base + ".FPT", true)) {
                    ok = false;
                    break;
                }
            }
            // Listed even when the definition has no tags and no index is built; the clean-up
            // checks that each file exists.
            made.push_back(base + ".CDX");
            if (!def.Tags.empty() && !RebuildTableIndexes(def.Name + Number, true, def, false, dest)) ok = false;
        }
        // The older company tables no definition names (the calendar, the
        // epigraphs) come from the master as they are, index included.
        const std::string masterFolder = MasterCompanyFolder(Exercise);
        for (size_t i = 0; i < UndefinedCompanyTables.size() && ok; ++i) {
            const std::string& name = UndefinedCompanyTables[i];
            const std::string master =
                masterFolder + g.TablePrefix + (name.size() >= 5 ? name.substr(2, 3) : name) + "NN";
            // A master that does not exist is passed over, unlike those of the defined tables,
            // where it makes the creation fail.
            if (!ZQ1FileExists(master + ".DBF", false)) continue;
            for (const char* ext : {".DBF", ".FPT", ".CDX"}) {
                if (!ZQ1FileExists(master + ext, false)) continue;
                const std::string copy = dest + name + Number + ext;
                made.push_back(copy);
                if (!ZQ1CopyFile(master + ext, false, copy, true) || !ZQ1FileExists(copy, true)) {
                    ok = false;
                    // Leaves only the loop over extensions; the outer loop then ends because ok is
                    // false.
                    break;
                }
            }
        }
        if (ok && !TrimBoth(PreviousCompany).empty()) CopyUserAccess(dest, Number, PreviousCompany);
    } catch (const std::exception&) {
        ok = false;
    }
    if (ok) {
        // CheckDataVersion takes no arguments and works on the company the globals name, so they
        // point to the new one for the call. Its exceptions are caught here so that the old values
        // are always put back.
        const std::string number = g.CompanyNumber, folder = g.DataFolder;
        g.CompanyNumber = Number;
        g.DataFolder = dest;
        try {
            CheckDataVersion();
        } catch (...) {
            ok = false;
        }
        // A stamp refused (data of a newer program) leaves no company behind either.
        if (!CompanyIsOpen()) ok = false;
        g.CompanyNumber = number;
        g.DataFolder = folder;
    }
    if (!ok) {
        for (const std::string& f : made)
            if (ZQ1FileExists(f, true)) ZQ1DeleteFile(f, true);
        ShowMessageBox(TextOr(432, "No se ha podido crear la empresa"), dkInformation, dbOK, 0,
                       CompanyWindowCaption());
    }
    return ok;
}

TRenumberResult RenumberCompany(const std::string& Folder, const std::string& Old, const std::string& New,
                                const std::string& CompanyName) {
    TZQ7GLOB& g = *ZQ7GLOB;
    const std::string folder = WithBackslash(Folder);
    const int last = LastCompanyDefinition();
    if (last < kCompanyFile) throw Exception("no company table is defined");
    const std::string iniName = g.Fitxers[kCompanyFile].Name + Old;
    TZQ7Taula inici(nullptr);
    // From here the company table stays open exclusively, which keeps other programs out until its
    // own files are renamed.
    if (!OpenCompanyTableAlone(inici, folder, iniName)) return TRenumberResult::InUse;
    // Renames done (old, new) in order, and files that stood under a new
    // name, moved aside until the change is complete.
    std::vector<std::pair<std::string, std::string>> done;
    std::vector<std::pair<std::string, std::string>> aside;
    bool failed = false;
    // The tables no definition names go first; the company table, held
    // until its own turn, last.
    std::vector<std::string> tables = UndefinedCompanyTables;
    for (int n = last; n >= kCompanyFile; --n) tables.push_back(g.Fitxers[static_cast<size_t>(n)].Name);
    for (size_t i = 0; i < tables.size() && !failed; ++i) {
        // The company table comes last in the list, and its files can be renamed only once it is
        // closed.
        if (i + 1 == tables.size()) inici.Close();
        const std::string stem = tables[i] + Old;
        for (const std::string& name : MatchingNames(folder + stem + ".*")) {
            if (name.size() < 5 + 4) continue;
            // Keeps the five-letter stem and the four characters of the extension and replaces
            // what lies between: from 12 to 34, UWCLI12.DBF becomes UWCLI34.DBF. The length test
            // above makes sure both parts exist.
            const std::string renamed = name.substr(0, 5) + New + name.substr(name.size() - 4);
            if (ZQ1FileExists(folder + renamed, true)) {
                const std::string away = AsideFileName(folder + renamed);
                if (!RenumberRenameFile(folder + renamed, away, true)) {
                    failed = true;
                    break;
                }
                // Recorded only after the rename succeeded, so that the undo touches nothing that
                // was not moved.
                aside.emplace_back(folder + renamed, away);
            }
            if (!RenumberRenameFile(folder + name, folder + renamed, true)) {
                failed = true;
                break;
            }
            done.emplace_back(folder + name, folder + renamed);
        }
    }
    if (!failed) {
        // Image names carry the company number padded to three digits, so company 7 is marked
        // $Z007$$.
        const std::string oldMark = "$Z" + PadLeft(Old, 3, "0") + "$$";
        const std::string newMark = "$Z" + PadLeft(New, 3, "0") + "$$";
        const std::string img = folder + "IMG\\";
        for (const std::string& name :
             MatchingNames(img + g.Fitxers[kCompanyFile].Name.substr(0, 2) + "???" + oldMark + "*.*")) {
            const std::string renamed = ReplaceAll(name, oldMark, newMark);
            if (!RenumberRenameFile(img + name, img + renamed, true)) {
                failed = true;
                break;
            }
            done.emplace_back(img + name, img + renamed);
            if (GlobalServiceHooks.ProcessMessages) GlobalServiceHooks.ProcessMessages();
        }
    }
    // After an early failure the table is still open here, and it must be closed before files are
    // renamed back.
    inici.Close();
    if (failed) {
        // The undo runs backwards, and the renamed files go first: the new names must be free
        // before the files set aside can return to them.
        for (auto it = done.rbegin(); it != done.rend(); ++it) ZQ1RenameFile(it->second, it->first, true);
        for (auto it = aside.rbegin(); it != aside.rend(); ++it) ZQ1RenameFile(it->second, it->first, true);
        return TRenumberResult::Failed;
    }
    for (const auto& a : aside) ZQ1DeleteFile(a.second, true);
    TStringList lines;
    const std::string name = TrimBoth(CompanyName);
    lines.Add("Empresa Inicial: " + PadLeft(Old, 3, "0") + " - " + name);
    lines.Add("Carpeta Inicial: " + folder);
    lines.Add("Empresa Final: " + PadLeft(New, 3, "0") + " - " + name);
    lines.Add("Carpeta Final: " + folder);
    AppendMaintenanceLog(19, &lines);
    // When the renumbered company is the session's current one, the session follows it to the new
    // number; otherwise it would look for files that no longer exist.
    if (TrimBoth(g.CompanyNumber) == Old && UpperCase(g.DataFolder) == UpperCase(folder)) g.CompanyNumber = New;
    return TRenumberResult::Done;
}

bool IsImageTable(const std::string& DefinitionName) {
    static const char* const kTables[] = {"YRCOP", "YRSBC", "KTEMP", "WBART", "WBMCB", "WBVEN", "WBPCL", "WBCLI",
                                          "WBSEC", "WBPRO", "UWAGE", "UWCLI", "UWMCB", "VLCON", "VLEMP", "VLTRA"};
    const std::string name = UpperCase(TrimBoth(DefinitionName));
    for (const char* t : kTables)
        if (name == t) return true;
    return false;
}

// Copies the images that belong to the records of one table, finding them by each record's code.
// FileIndex must be a valid definition index, which the caller ensures by leaving out stems marked
// -1.
bool CopyRecordImages(int FileIndex, const std::string& Source, const std::string& Target,
                      const std::string& Number, const std::function<void()>& ProcessMessages) {
    TZQ7GLOB& g = *ZQ7GLOB;
    const std::string source = WithBackslash(Source), target = WithBackslash(Target);
    const std::string name = g.Fitxers[static_cast<size_t>(FileIndex)].Name;
    const std::string stem = name.substr(0, 5);
    TZQ7Taula t(nullptr);
    t.SetSubdir(source);
    t.SetTableName(name + Number + ".DBF");
    t.SetReadOnly(true);
    try {
        t.Open();
    } catch (...) {
        // A table that cannot be opened counts as having no images, not as a failure of the copy.
        return true;
    }
    // The code that names the images is the first field, except in VLCON, where it is the second.
    const size_t codeField = UpperCase(stem) == "VLCON" ? 1 : 0;
    const std::string marker = "$Z" + PadLeft(TrimBoth(Number), 3, "0") + "$$";
    bool ok = true;
    for (t.First(); ok && !t.Eof(); t.Next()) {
        if (t.Fields().Count() <= static_cast<int>(codeField)) break;
        const std::string code = EscapeFileName(TrimBoth(t.Fields()[static_cast<int>(codeField)]->AsString()));
        // An empty code would turn the second mask into the stem and a star, which matches the
        // images of every record.
        if (code.empty()) continue;
        // Images are looked for with and without the company mark: for company 7 and code A1 in
        // UWCLI the masks are UWCLI$Z007$$A1*.* and UWCLIA1*.*.
        for (const std::string& mask : {stem + marker + code + "*.*", stem + code + "*.*"}) {
            for (const std::string& file : MatchingNames(source + "IMG\\" + mask)) {
                if (ProcessMessages) ProcessMessages();
                if (!ZQ1CopyFile(source + "IMG\\" + file, true, target + "IMG\\" + file, true)) {
                    ok = false;
                    break;
                }
                if (ProcessMessages) ProcessMessages();
            }
            if (!ok) break;
        }
    }
    t.Close();
    return ok;
}

TCompanyCopyResult CopyCompanyToFolder(const std::string& Source, const std::string& Target,
                                       const std::string& Number, const TCompanyCopyCalls& Calls) {
    TZQ7GLOB& g = *ZQ7GLOB;
    const std::string source = WithBackslash(Source), target = WithBackslash(Target);
    const int last = LastCompanyDefinition();
    if (last < kCompanyFile) throw Exception("no company table is defined");
    auto pump = [&] {
        if (Calls.ProcessMessages) Calls.ProcessMessages();
    };
    // The open company itself goes for the copy and comes back after it.
    const bool reopen = UpperCase(source) == UpperCase(g.DataFolder) && TrimBoth(g.CompanyNumber) == TrimBoth(Number);
    if (reopen) {
        // A refusal here returns before the guard below exists, so no reopening is attempted.
        if (!SwitchCompanySession(3, false)) return TCompanyCopyResult::InUse;
        SwitchCompanySession(1, false);
    }
    // The destructor reopens the company on every way out from here on, returns and exceptions
    // alike. It swallows errors because an exception leaving a destructor would end the program.
    struct Reopen {
        bool On;
        ~Reopen() {
            try {
                if (On) SwitchCompanySession(0, false);
            } catch (...) {
                // The company stays closed; the user opens it again.
            }
        }
    } reopenAtEnd{reopen};
    const std::string iniName = g.Fitxers[kCompanyFile].Name + Number;
    // Declared after the guard and so destroyed before it: the exclusive hold is gone when the
    // session opens the company again.
    TZQ7Taula inici(nullptr);
    if (!OpenCompanyTableAlone(inici, source, iniName)) return TCompanyCopyResult::InUse;
    bool images = false;
    // The table may be closed although the call succeeded, in the older memo format; the question
    // about images is then not asked.
    if (inici.Active())
        if (TField* f = inici.FindField("I_IMAGENES"); f && IsYesAnswer(TrimBoth(f->AsString()))) {
            const int answer = Calls.AskImages ? Calls.AskImages() : mrNo;
            // Any answer but yes or no gives up, while nothing in the target has been changed yet.
            if (answer != mrYes && answer != mrNo) {
                inici.Close();
                return TCompanyCopyResult::GivenUp;
            }
            images = answer == mrYes;
            if (images) ZQ1Force_Directories(target + "IMG\\", true);
        }
    // The stems of the company's files: every company definition, the
    // program's counter and access tables and the older product's tables,
    // which are no definitions here.
    std::vector<std::pair<int, std::string>> stems;
    std::vector<std::string> extras = {g.ProgramCode + "ACU", g.ProgramCode + "INC"};
    for (const std::string& older : UndefinedCompanyTables)
        if (std::find(extras.begin(), extras.end(), older) == extras.end()) extras.push_back(older);
    for (const std::string& stem : extras) {
        bool defined = false;
        for (int n = kCompanyFile; n <= last; ++n) defined = defined || g.Fitxers[static_cast<size_t>(n)].Name == stem;
        // The -1 marks a stem with no definition, for which no images are looked for. Stems that
        // are defined are left out here, so that none is handled twice.
        if (!defined) stems.emplace_back(-1, stem);
    }
    // Counting down puts the company table at the end of the list, so its lock is held while all
    // the others are copied.
    for (int n = last; n >= kCompanyFile; --n) stems.emplace_back(n, g.Fitxers[static_cast<size_t>(n)].Name);
    // What the target already holds of this company waits aside.
    std::vector<std::pair<std::string, std::string>> aside;
    std::vector<std::string> copied;
    bool failed = false;
    // All old target files are moved before the first copy begins, so a failure here has only
    // renames to undo.
    for (const auto& [n, stem] : stems) {
        for (const std::string& name : MatchingNames(target + stem + Number + ".*")) {
            // A name outside the company's masks, so that nothing lists it as the company's.
            const std::string away = target + "~" + name;
            // A file left under this name would block the rename.
            ZQ1DeleteFile(away, true);
            if (!ZQ1RenameFile(target + name, away, true)) {
                failed = true;
                break;
            }
            aside.emplace_back(target + name, away);
        }
        if (failed) break;
    }
    for (size_t i = 0; i < stems.size() && !failed; ++i) {
        const auto& [n, stem] = stems[i];
        if (n == kCompanyFile) inici.Close();
        if (images && n >= 0 && IsImageTable(stem) && !CopyRecordImages(n, source, target, Number, Calls.ProcessMessages)) {
            failed = true;
            break;
        }
        for (const std::string& name : MatchingNames(source + stem + Number + ".*")) {
            pump();
            // Listed before the copy so that a partly written file is deleted on failure.
            copied.push_back(target + name);
            if (!CompanyCopyFile(source + name, target + name)) {
                failed = true;
                break;
            }
        }
    }
    inici.Close();
    if (failed) {
        // The new copies must go first, since the files set aside return to the same names.
        for (const std::string& f : copied) ZQ1DeleteFile(f, true);
        for (auto it = aside.rbegin(); it != aside.rend(); ++it) ZQ1RenameFile(it->second, it->first, true);
        return TCompanyCopyResult::Failed;
    }
    for (const auto& a : aside) ZQ1DeleteFile(a.second, true);
    return TCompanyCopyResult::Done;
}

int CurrentExerciseYear() {
    TZQ7GLOB& g = *ZQ7GLOB;
    // The program's date when one is set, otherwise today's. Its year serves whenever the company
    // is closed, its table cannot be read or it gives no year above zero.
    const int fallback = YearOfDate(g.ProgramDate != 0 ? g.ProgramDate : Date());
    if (!CompanyIsOpen()) return fallback;
    try {
        TZQ7Taula ini(nullptr);
        TZQ7Taula* p = &ini;
        OpenTableByNumber(p, kCompanyFile);
        int year = 0;
        // The year field is preferred; only a table without it falls back to the year of the
        // exercise's starting date.
        if (TField* f = ini.FindField("I_EJERCIC")) year = f->AsInteger();
        else if (TField* d = ini.FindField("I_INI_EJER")) year = YearOfDate(d->AsDateTime());
        ini.Close();
        return year > 0 ? year : fallback;
    } catch (...) {
        return fallback;
    }
}
