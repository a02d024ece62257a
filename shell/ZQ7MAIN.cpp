/*
 * Supports the main window with work that needs no window of its own: header and side bar
 * geometry, command lines for a restart or an extra module, the user's record at closing, the
 * developers' exports and the company agenda. The layout, argument and text functions compute
 * their result from what they are given, while the others open a table, use it and close it again
 * within the call. The exports build their text line by line with the formatting functions above
 * them. Printing the agenda splits the memo into lines and hands them to a listing job, which
 * fills a temporary table with them.
 */
#include "shell/ZQ7MAIN.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "expr/aliases.h"
#include "listing/INFORME3.h"
#include "listing/ListingJobs.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFiles.h"
#include "printing/TaulesTemporals.h"
#include "shell/ZQ7USUAR.h"
#include "xbase/CampoDefs.h"
#include "xbase/ZQ7TAULA.h"

namespace {

std::string Upper(const std::string& S) { return UpperCase(S); }

// Longer text is returned whole, never cut, so an overlong name pushes the following columns to
// the right.
std::string PadRight(std::string S, size_t Width) {
    if (S.size() < Width) S.resize(Width, ' ');
    return S;
}

// A table without the column reads as empty text, the same as an empty field.
std::string FieldText(TZQ7Taula& T, const char* Name) {
    TField* f = T.FindField(Name);
    return f ? f->AsString() : std::string();
}

}  // namespace

// ---- layout -----------------------------------------------------------------

bool IsCompactMainLayout(const TMainLayoutInput& In) {
    // With HQHJ set, neither the width nor Switch1024 counts.
    if (In.HQHJ) return In.HelpDocked;
    // A client width of 1250 is still compact; 1251 is the first wide one.
    return In.Switch1024 || In.ClientWidth < 1251 || In.HelpDocked;
}

int SideBarTileTop(int Key) {
    // F5 at 48; 46 between keys, 80 between the groups F5-F8, F9-F12, F13-F16.
    const int i = Key - 5;
    // The integer division adds the extra 34 once per completed group of four. F8 gives 48 + 3 *
    // 46 = 186 and F9 gives 48 + 4 * 46 + 34 = 266, which is 80 lower.
    return 48 + i * 46 + (i / 4) * (80 - 46);
}

bool BottomKeysFit(bool CompactHeader, int SideBarHeight, int SideBarTop) {
    if (CompactHeader) return false;
    // F16 has its top at 622, so bottom is 662 and the right side of the test must exceed 670. A
    // bar of 800 fits from a top of 1; one lower than 640 counts as 640 and needs a top above 160.
    const int bottom = SideBarTileTop(16) + 40;
    return bottom + 8 < std::max(SideBarHeight, 640) + SideBarTop - 130;
}

TMainLayout ComputeMainLayout(const TMainLayoutInput& In) {
    TMainLayout L;
    // Unlike CompactHeader, this leaves the docked help out. A wide window with docked help
    // therefore gets the compact header with its keys but still shows the side bar.
    const bool compactLayout = !In.HQHJ && (In.Switch1024 || In.ClientWidth < 1251);
    L.CompactHeader = IsCompactMainLayout(In);
    L.SideBarVisible = !In.HQHJ && !compactLayout;
    L.ToolbarHeight = compactLayout && !In.HelpDocked ? 39 : (In.MonitorHeight >= 768 ? 48 : 31);
    L.KeysInHeader = L.CompactHeader;
    if (L.KeysInHeader) {
        // On a monitor lower than 768 with docked help, the keys are 30 high instead of 34 and
        // start one pixel above the header's edge.
        const bool low = In.MonitorHeight < 768 && In.HelpDocked;
        int left = 2;
        // The header takes only the first eight keys, F5 to F12. F5 starts at 2 and F8 at 104;
        // with the gap, F9 starts at 2 + 4 * 34 + 14 = 152. The entries of F13 to F16 are not set
        // here.
        for (int k = 0; k < 8; ++k) {
            if (k == 4) left += 14;   // F9 starts the second group
            L.Keys[static_cast<size_t>(k)] = {left, low ? -1 : 3, 34, low ? 30 : 34};
            left += 34;
        }
    } else {
        for (int k = 5; k <= 16; ++k) L.Keys[static_cast<size_t>(k - 5)] = {151, SideBarTileTop(k) + 3, 33, 34};
    }
    L.TwoRowHeader = L.CompactHeader && !(In.MonitorHeight < 768 && In.ClientWidth == 1280);
    L.CompanyNameWidth = L.CompactHeader ? 327 : 447;
    return L;
}

// ---- restart ----------------------------------------------------------------

std::vector<std::string> RestartArguments(const TRestartRequest& R) {
    // The user letter comes first and the password argument, if there is one, straight after it;
    // the options follow.
    std::vector<std::string> a{std::string(1, R.UserLetter)};
    if (!R.PasswordArgument.empty()) a.push_back(R.PasswordArgument);
    for (const std::string& p : R.StartArguments) {
        const std::string u = Upper(p);
        // One-character arguments are dropped because the letter has already been placed. The
        // one-time requests of the previous start are dropped as well, so that an exercise is not
        // created or a window opened again unless this restart asks for it. The test uses the
        // upper-case copy, but the argument is passed on as it was typed.
        if (u.rfind("/QGG:", 0) == 0 || p.size() <= 1 || u == "/TRANSFORMAR1" || u.rfind("/CREAREJERCICIO:", 0) == 0 ||
            u.rfind("/VENTANA:", 0) == 0)
            continue;
        a.push_back(p);
    }
    bool added = false;
    if (R.ExerciseToCreate > 0) {
        a.push_back("/CREAREJERCICIO:" + IntToStr(R.ExerciseToCreate));
        added = true;
    }
    if (R.Transform) {
        a.push_back("/TRANSFORMAR1");
        added = true;
    }
    // The active window is reopened only when the restart has no exercise to create and no
    // transformation to run. With operation 12 and neither of these, the last argument is
    // "/VENTANA:12".
    if (!added && R.ActiveOperation > 0) a.push_back("/VENTANA:" + IntToStr(R.ActiveOperation));
    return a;
}

// ---- exercise switch --------------------------------------------------------

bool CompanyExistsInFolder(const std::string& Folder, const std::string& Number) {
    std::string folder = Folder;
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    TSearchRec rec;
    const std::string prefix = ZQ7GLOB->Fitxers[17].Name;
    // Without a prefix the pattern would match any file named after the number alone, so the
    // answer is no. A file of any extension is enough for the company to exist.
    if (prefix.empty() || FindFirst(folder + prefix + NormalizeTwoDigitCode(Trim(Number)) + ".*", faAnyFile, rec) != 0)
        return false;
    FindClose(rec);
    return true;
}

// ---- closing ----------------------------------------------------------------

int32_t ClampHelpCoordinate(int64_t Value) { return static_cast<int32_t>(std::clamp<int64_t>(Value, -999, 9999)); }

// Returns the password field as stored, even when the record could not be put into edit and
// nothing was saved. A user who is not found gives an empty result.
std::string StoreUserAtClose(char UserLetter, const TUserCloseState& State) {
    auto owner = std::make_unique<TZQ7Taula>(nullptr);
    TZQ7Taula* users = owner.get();
    OpenTableByNumber(users, 0);
    std::string password;
    if (SeekUser(*users, std::string(1, UserLetter))) {
        password = FieldText(*users, "U_CLAVE");
        if (EditRecordWithWait(*users, 0)) {
            // A user with "S" in U_CAM_FE keeps the date already stored. Otherwise the working
            // date is saved without its time of day, so 45000.75 becomes 45000.
            if (Trim(Upper(FieldText(*users, "U_CAM_FE"))) != "S")
                if (TField* f = users->FindField("U_FECHA")) f->SetAsDateTime(std::trunc(State.WorkingDate));
            // The help window's columns are written only when U_HELPT exists.
            if (TField* t = users->FindField("U_HELPT")) {
                t->SetAsString(State.HelpDocked ? "D" : "");
                // Values are limited to -999 to 9999, which fit in four characters: -1500 is
                // stored as -999 and 12000 as 9999. A missing column is skipped.
                auto put = [&](const char* Name, int64_t Value) {
                    if (TField* f = users->FindField(Name)) f->SetAsInteger(ClampHelpCoordinate(Value));
                };
                // The window's monitor numbers count from one and MainMonitor from zero. The main
                // monitor is stored as 0, so with MainMonitor 0 a window on monitor 1 gets 0 and
                // one on monitor 2 keeps 2.
                auto monitor = [&](int64_t M) { return M == State.MainMonitor + 1 ? 0 : M; };
                put("U_HELPM", monitor(State.SmallHelp[0]));
                put("U_HELPX", State.SmallHelp[1]);
                put("U_HELPY", State.SmallHelp[2]);
                put("U_HELPW", State.SmallHelp[3]);
                put("U_HELPH", State.SmallHelp[4]);
                put("U_HELPMG", monitor(State.LargeHelp[0]));
                put("U_HELPXG", State.LargeHelp[1]);
                put("U_HELPYG", State.LargeHelp[2]);
                put("U_HELPWG", State.LargeHelp[3]);
                put("U_HELPHG", State.LargeHelp[4]);
            }
            users->Post();
        }
    }
    users->Close();
    return password;
}

// The same lookup as at closing, but the user's record is not changed.
std::string StoredUserPassword(char UserLetter) {
    auto owner = std::make_unique<TZQ7Taula>(nullptr);
    TZQ7Taula* users = owner.get();
    OpenTableByNumber(users, 0);
    const std::string password = SeekUser(*users, std::string(1, UserLetter)) ? FieldText(*users, "U_CLAVE") : "";
    users->Close();
    return password;
}

// ---- extra modules ----------------------------------------------------------

std::vector<TExtraModule> ReadExtraModules(const std::string& ProgramFolder, const std::string& TablePrefix,
                                           int Language) {
    std::string folder = ProgramFolder;
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    std::vector<std::string> files;
    TSearchRec rec;
    if (FindFirst(folder + TablePrefix + "??_CMP.DBF", faAnyFile, rec) == 0) {
        do files.push_back(rec.Name);
        while (FindNext(rec) == 0);
        FindClose(rec);
    }
    // The menu tags follow the order of the files, so they must not depend on the order in which
    // the folder search returns them.
    std::sort(files.begin(), files.end());
    std::vector<TExtraModule> modules;
    // Tags run from 10240 to 10249 across all the files together, so at most ten modules are taken
    // and further records are ignored.
    int tag = 10240;
    for (const std::string& file : files) {
        if (tag >= 10250) break;
        auto owner = std::make_unique<TZQ7Taula>(nullptr);
        owner->SetSubdir(folder);
        owner->SetTableName(file);
        owner->OpenMode = omReadOnly;
        TZQ7Taula* t = owner.get();
        OpenTableByNumber(t, 1001);
        t->SetIndexName("");
        // A language without its own caption column falls back to DESCRI_1.
        TField* caption = t->FindField("DESCRI_" + IntToStr(Language));
        if (!caption) caption = t->FindField("DESCRI_1");
        TField* module = t->FindField("MODULO");
        TField* exclusive = t->FindField("EXCLUSIVO");
        // A table lacking the caption or the MODULO column adds no modules. Without EXCLUSIVO its
        // modules count as not exclusive.
        if (caption && module)
            for (t->First(); !t->Eof() && tag < 10250; t->Next())
                modules.push_back({TrimRight(caption->AsString()), Trim(module->AsString()),
                                   exclusive && Upper(Trim(exclusive->AsString())) == "S", tag++});
        t->Close();
    }
    return modules;
}

std::string ExtraModuleProgram(const std::string& ProgramFolder, const std::string& ModuleFile) {
    std::string name = Trim(ModuleFile);
    // Only one leading asterisk is removed: "*ABC.EXE" in folder "C:\P" gives "C:\P\ABC.EXE".
    if (!name.empty() && name[0] == '*') name.erase(0, 1);
    std::string folder = ProgramFolder;
    if (!folder.empty() && folder.back() != '\\') folder += '\\';
    return folder + name;
}

std::vector<std::string> ExtraModuleArguments(const TModuleStart& S) {
    std::vector<std::string> a{std::string(1, S.UserLetter), S.Company};
    if (!S.PasswordArgument.empty()) a.push_back(S.PasswordArgument);
    // Docked help and the restored state are passed only along with the window's position; the
    // second screen is passed with or without a main window.
    if (S.HasMainWindow) {
        a.push_back("/LEFT:" + IntToStr(S.Left));
        a.push_back("/TOP:" + IntToStr(S.Top));
        a.push_back("/CLIENTWIDTH:" + IntToStr(S.ClientWidth));
        a.push_back("/CLIENTHEIGHT:" + IntToStr(S.ClientHeight));
        if (S.HelpDocked) a.push_back("/HELPDOCKED");
        if (S.Restored) a.push_back("/RESTAURADA");
    }
    if (S.SecondScreen) a.push_back("/PANTALLA2");
    return a;
}

// The longest signed 64-bit number has 20 characters with its sign, so the text is always exactly
// 20 long.
std::string ExtraModuleHandOver(uint64_t Handle) { return PadRight(IntToStr(static_cast<int64_t>(Handle)), 20); }

// ---- developers' exports ----------------------------------------------------

std::string StructureFieldLine(const std::string& Name, uint8_t EditKind, int Length, int Decimals, int Access) {
    std::string type;
    switch (EditKind) {
        case 13: type = "tSubcompte"; break;
        case 0: type = "tCaracter"; break;
        case 14: type = "tData"; break;
        case 15: type = "tHora"; break;
        case 16: type = "tMemorandum"; break;
        case 9: case 10: case 11: case 12: type = "tMoneda"; break;
        default: type = "tNumeric"; break;
    }
    std::string length = IntToStr(Length);
    // The length is right-aligned in two places, or in five from 100 on: 8 becomes " 8" and 120
    // becomes "  120".
    const size_t width = Length > 99 ? 5 : 2;
    if (length.size() < width) length.insert(0, width - length.size(), ' ');
    const std::string access = Access == 0 ? "d_No" : Access == 1 ? "d_Lectura" : "d_Total";
    // A decimals value of 98 is written as 0. A field of length 8 with 98 decimals and access 2
    // ends in " 8,0,d_Total);".
    return "    Add('" + PadRight(Name + "',", 14) + PadRight(type + ",", 12) + PadRight("tCNormal,", 11) + length + "," +
           IntToStr(Decimals == 98 ? 0 : Decimals) + "," + access + ");";
}

// The key is named after the first letter of the table's first field: "U_CODIGO" gives "U_ID".
std::string StructureKeyLine(const std::string& FirstField) {
    const std::string key = FirstField.substr(0, 1) + "_ID";
    return "    Add('" + PadRight(key + "',", 14) + "tNumeric,  tcPrimarykeyGenerator,  16,0,d_No);";
}

std::string StructureExportText(const std::string& Today) {
    const std::string unit = "ZQ7Main";
    std::string out = "// GENERAT AMB " + unit + ", ExportaStrucClick()" + std::string(33, '-') + "\r\n";
    out += "// Generat " + Today + "\r\n\r\n";
    const ZQ7Fitxers& files = ZQ7GLOB->Fitxers;
    // Counts only the tables written, so the parTaules indexes have no gaps where an entry is
    // skipped.
    int k = 0;
    // Entries before 17 are left out, and the first entry without a name ends the export even if
    // named ones follow.
    for (size_t i = 17; i < files.size() && !files[i].Name.empty(); ++i) {
        const ZQ7DefFitx& e = files[i];
        if (!e.FieldDefs || e.FieldDefs->Count() == 0) continue;
        out += "with parTaules[" + IntToStr(k++) + "] do\r\n  begin\r\n";
        out += "  Nom := '" + e.Name + "';\r\n";
        out += "  DefCamps := tZQ8DefinicioCamps.Create;\r\n  with DefCamps do\r\n    begin\r\n";
        out += StructureKeyLine(e.FieldDefs->GetItem(0).Name) + "\r\n";
        for (int f = 0; f < e.FieldDefs->Count(); ++f) {
            const TCampoDef& d = e.FieldDefs->GetItem(f);
            out += StructureFieldLine(d.Name, d.EditType, d.Size, d.Decimals, d.Detail) + "\r\n";
        }
        out += "    end;\r\n  end;\r\n";
    }
    out += "// FI GENERAT AMB " + unit + ", ExportaStrucClick()" + std::string(30, '-') + "\r\n\r\n";
    return out;
}

// Number 53000 with the fields A and B gives 53000,"A|B" and a line break. A quote or a bar inside
// a field is written unchanged and noted once in Bad. Bad is added to and not emptied, so the
// caller passes a fresh string for each record.
std::string ContentExportLine(int Number, const std::vector<std::string>& Fields, std::string& Bad) {
    std::string body;
    for (size_t i = 0; i < Fields.size(); ++i) {
        if (i) body += '|';
        for (char c : Fields[i])
            if ((c == '"' || c == '|') && Bad.find(c) == std::string::npos) Bad += c;
        body += Fields[i];
    }
    return IntToStr(Number) + ",\"" + body + "\"\r\n";
}

namespace {
void WriteWholeFile(const std::string& File, const std::string& Text) {
    TFileStream f(File, fmCreate);
    f.Write(Text.data(), static_cast<int64_t>(Text.size()));
}
}  // namespace

void WriteStructureExport(const std::string& File) { WriteWholeFile(File, StructureExportText(DateToText(Date()))); }

void WriteContentExport(const std::string& Folder, const std::string& Table, const std::string& File,
                        const std::function<void(const std::string& Message)>& Bad) {
    TZQ7Taula table(nullptr);
    table.SetSubdir(Folder);
    table.SetTableName(Table);
    TZQ7Taula* t = &table;
    OpenTableByNumber(t, 1001);
    // Created after the table has been opened, so an opening that raises leaves an earlier export
    // as it was.
    TFileStream out(File, fmCreate);
    int number = 53000;
    for (table.First(); !table.Eof(); table.Next()) {
        std::vector<std::string> fields;
        for (int i = 0; i < table.FieldCount(); ++i) fields.push_back(table.Fields()[i]->AsString());
        std::string bad;
        const std::string line = ContentExportLine(number++, fields, bad);
        // At most two messages per record, one for each kind of character; the record is written
        // all the same.
        for (char c : bad) Bad("caracter no valido " + std::string(1, c));
        out.Write(line.data(), static_cast<int64_t>(line.size()));
    }
    table.Close();
}

// ---- agenda -----------------------------------------------------------------

bool AgendaIsProtected(const std::string& Agenda) {
    // Leading blanks do not hide the dot: "  .text" is protected too.
    const std::string t = Trim(Agenda);
    return !t.empty() && t[0] == '.';
}

bool AgendaShowsAtOpening(const std::string& Agenda, bool Protected) {
    const std::string t = Trim(Agenda);
    if (t.empty()) return false;
    // A protected agenda of a single character holds just its mark and no text worth showing.
    return !(t.size() == 1 && Protected);
}

std::vector<std::string> AgendaPrintLines(const std::string& Agenda, size_t FieldLength) {
    std::vector<std::string> lines;
    size_t start = 0;
    // The equal case handles the empty piece after a final line break, and an empty agenda; both
    // give an empty line that is dropped at the end.
    while (start <= Agenda.size()) {
        size_t end = Agenda.find('\n', start);
        if (end == std::string::npos) end = Agenda.size();
        std::string line = Agenda.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Runs at least once, so a blank line between two others is kept. With a FieldLength of
        // 80, a line of 170 characters becomes pieces of 80, 80 and 10. FieldLength must be above
        // zero, or the line would never get shorter.
        do {
            lines.push_back(line.substr(0, FieldLength));
            line = line.size() > FieldLength ? line.substr(FieldLength) : std::string();
        } while (!line.empty());
        start = end + 1;
    }
    // The memo's closing line break leaves no empty line to print.
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

void PrintCompanyAgenda(const std::string& Agenda, bool Background) {
    // Split before the job starts and captured by value, so a background run does not depend on
    // the caller's text.
    const std::vector<std::string> lines = AgendaPrintLines(Agenda);
    // The work table is made in the run's own alias list, as each run of the
    // job (a background copy too) needs it.
    RunListing(Background, ldPrinter, "ZQ7AGE", 5001, {}, {}, {}, [lines](ListingJob& Job) {
        TLlistaAliases* aliases = Job.Runner ? Job.Runner->LListaAliases() : nullptr;
        if (!aliases) return true;
        TZQ7TaulaAmbTemporal* table = nullptr;
        if (CreateExclusiveTemporaryTable(table, "WBTEM", aliases, {{"AGENDA", 1, 80, 0}})) {
            for (const std::string& line : lines) {
                table->Append();
                table->FieldByName("AGENDA")->SetAsString(line);
                table->Post();
            }
            // The table is filled while it is held exclusively and is reopened shared only after
            // the last line has been posted.
            ReopenTableShared(table);
        }
        table->First();
        for (int i = 0; i < aliases->Count(); ++i)
            if (SameText(aliases->GetItem(i).Name, "WBTEM")) aliases->GetItem(i).Visible = true;
        return false;
    });
}
