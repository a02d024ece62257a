/*
 * Finds the companies of a data folder by searching for their tables and turns each into a
 * fixed-width line for the company window, and keeps each user's short list of recent folders in a
 * text file. One table object serves a whole listing: it reads a company's name and exercise, then
 * is pointed at that company's access table, so it has to be closed between uses. The folder list
 * is loaded into a vector, reordered in memory and written back as a whole. Failures while
 * listing, loading or saving are swallowed here, so callers see a shorter or empty result instead
 * of an exception.
 */
#include "xbase/ZQ7EMPLDIR.h"

#include <cctype>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFiles.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"
#include "xbase/ZQ7TRCDX.h"

namespace {

std::string UnreadableName() {
    TZQ7Idioma* idioma = ZQ7GLOB->Idioma.get();
    return idioma ? idioma->Text(410) : std::string();
}

// "01" or "123" from what follows the prefix; empty for anything else.
std::string CompanyNumberOf(const std::string& FileName, size_t PrefixLength) {
    // With a five-character prefix, "ABCDE01.DBF" loses its extension and gives "01". The cut at
    // 10 characters is still longer than 3, so a longer remainder fails the size test instead of
    // being shortened into a valid number.
    std::string stem = FileName;
    size_t dot = stem.rfind('.');
    if (dot != std::string::npos) stem.resize(dot);
    if (stem.size() <= PrefixLength) return "";
    std::string n = stem.substr(PrefixLength, 10);
    if (n.size() != 2 && n.size() != 3) return "";
    for (char c : n)
        if (!std::isdigit(static_cast<unsigned char>(c))) return "";
    return n;
}

// The name is taken by position, as the first field of the first record, and the exercise by field
// name. Failures pass to the caller, which has to close the table.
void ReadNameAndExercise(TZQ7Taula& Table, std::string& Name, std::string& Exercise) {
    TZQ7Taula* t = &Table;
    t->NoRetry = true;
    OpenTableByNumber(t, 1001);
    t->First();
    Name = t->Fields()[0]->AsString();
    // A start date wins over a stored year: a date in 2024 gives "2024". With neither field the
    // exercise is "-".
    if (TField* date = t->FindField("I_INI_EJER"))
        Exercise = IntToStr(YearOfDate(date->AsDateTime()));
    else if (TField* year = t->FindField("I_EJERCIC"))
        Exercise = year->AsString();
    else
        Exercise = "-";
    t->Close();
}

// The access table's record of the user says "SIN ACCESO".
bool AccessDenied(TZQ7Taula& Table, const std::string& Folder, const std::string& Number) {
    try {
        auto& g = *ZQ7GLOB;
        // The same object may have just read the company table, so it is closed before its folder
        // and name change.
        Table.Close();
        Table.SetSubdir(Folder);
        Table.SetTableName(g.ProgramCode + "ACU" + Number + ".DBF");
        if (!ZQ1FileExists(Table.Subdir() + g.ProgramCode + "ACU" + Number + ".DBF", true)) return false;
        TZQ7Taula* t = &Table;
        t->NoRetry = true;
        OpenTableByNumber(t, 1001);
        bool denied = false;
        // The user's single letter is the key looked up through TAG1. The group is compared
        // trimmed and upper-cased, so "Sin acceso " also denies.
        if (FindRecordByKey(t, "TAG1", {"A_CODIGO"}, {std::string(1, g.UserLetter)}))
            denied = UpperCase(TrimBoth(t->FieldByName("A_GRUPO")->AsString())) == "SIN ACCESO";
        t->Close();
        return denied;
    } catch (...) {
        try {
            Table.Close();
        } catch (...) {
        }
        return false;
    }
}

constexpr int kFolderRecord = 52;

// 5 March 2024 gives "05/03/24". The fixed eight characters keep the exercise that follows at its
// position.
std::string EntryDate(TDateTime D) {
    auto two = [](int v) { return PadLeft(IntToStr(v % 100), 2, "0"); };
    return two(DayOfDate(D)) + "/" + two(MonthOfDate(D)) + "/" + two(YearOfDate(D));
}

}  // namespace

std::vector<std::string> UndefinedCompanyTables;

std::string CompanyWindowCaption() {
    TZQ7Idioma* idioma = ZQ7GLOB->Idioma.get();
    std::string t = idioma ? idioma->CaptionText(419) : std::string();
    if (t.empty()) return "Empresas";
    const size_t at = t.find("%s");
    if (at != std::string::npos) t.replace(at, 2, TrimBoth(ZQ7GLOB->ProgramName));
    return TrimBoth(t);
}

std::unique_ptr<TStringList> ListCompaniesOfFolder(const std::string& Folder, const std::string& Prefix,
                                                   bool NoDetails) {
    auto list = std::make_unique<TStringList>();
    try {
        auto& g = *ZQ7GLOB;
        TZQ7Taula table(nullptr);
        const bool accessFilter = g.ProgramCode != "HQ" && g.ProgramCode != "HJ" && g.HostProgramCode.empty();
        TZQ1SearchRec found;
        for (int rc = ZQ1FindFirst(Folder + Prefix + "*.DBF", faAnyFile, found, true); rc == 0;
             rc = ZQ1FindNext(found, true)) {
            const std::string number = CompanyNumberOf(found.Name, Prefix.size());
            // The search pattern also matches longer names that merely begin with the prefix; they
            // drop out here.
            if (number.empty()) continue;
            std::string name, exercise;
            // Without details both texts stay empty and the padding below turns them into blanks.
            // The access check still runs.
            if (!NoDetails) {
                table.SetSubdir(Folder);
                table.SetTableName(found.Name);
                try {
                    ReadNameAndExercise(table, name, exercise);
                } catch (...) {
                    try {
                        table.Close();
                    } catch (...) {
                    }
                    // The name may already have been read when the exercise failed, so both are
                    // cleared before the fallback.
                    name.clear();
                    exercise.clear();
                    std::string stem = Folder + found.Name.substr(0, found.Name.rfind('.'));
                    // A ".DBT" memo without a ".FPT" marks a table of the dBASE/Clipper kind,
                    // whose header is read by another route.
                    if (ZQ1FileExists(stem + ".DBT", true) && !ZQ1FileExists(stem + ".FPT", true)) {
                        try {
                            ReadNtxCompanyHeader(Folder + found.Name, name, exercise);
                        } catch (...) {
                        }
                    }
                    if (TrimBoth(name).empty()) {
                        name = UnreadableName();
                        exercise = "-";
                    }
                }
            }
            if (accessFilter && AccessDenied(table, Folder, number)) continue;
            // The widths add up to 3 + 30 + 8 + 4 = 45. Number "01" becomes " 01", and as a blank
            // sorts before a digit, two-digit companies come before three-digit ones.
            list->Add(PadLeft(number, 3, " ") + PadRight(name, 30, " ") + EntryDate(FoundFileDateTime(found)) +
                      PadRight(exercise, 4, " "));
        }
        ZQ1FindClose(found, true);
        list->Sort();
    } catch (...) {
        // A folder that cannot be searched lists nothing.
    }
    return list;
}

// ---- folder list file ------------------------------------------------------------

std::string FolderListFileName() {
    const auto& g = *ZQ7GLOB;
    return g.DataRoot + "ZQ7_CAR" + std::string(1, g.UserLetter) + ".TXT";
}

std::vector<std::string> LoadFolderListFile() {
    std::vector<std::string> out;
    const auto& g = *ZQ7GLOB;
    const std::string name = FolderListFileName();
    const std::string older = g.DataRoot + "ZQ7CARP" + std::string(1, g.UserLetter) + ".TXT";
    try {
        // Once copied, the new file exists and the older one is no longer consulted.
        if (!ZQ1FileExists(name, true) && ZQ1FileExists(older, true)) ZQ1CopyFile(older, true, name, true);
        TMemoryStream s;
        if (!ZQ1LoadFromFile(name, s)) return out;
        std::string data(static_cast<size_t>(s.Size()), '\0');
        if (!data.empty()) s.Read(data.data(), static_cast<int64_t>(data.size()));
        // A tail shorter than a full record is ignored: 130 bytes give two records and leave 26
        // unread.
        for (size_t p = 0; p + kFolderRecord <= data.size(); p += kFolderRecord) {
            std::string rec = data.substr(p, 50);
            while (!rec.empty() && static_cast<unsigned char>(rec.back()) <= ' ') rec.pop_back();
            size_t b = 0;
            while (b < rec.size() && static_cast<unsigned char>(rec[b]) <= ' ') ++b;
            rec = rec.substr(b);
            if (rec.empty()) continue;
            std::string folder = FromStoredFolder(rec);
            // The test uses the converted folder, not the stored form. A missing folder is left
            // out of the result, while the file itself stays unchanged.
            if (ZQ1DirectoryExists(folder, true)) out.push_back(folder);
        }
    } catch (...) {
    }
    return out;
}

void SaveFolderListFile(const std::vector<std::string>& Folders) {
    // An empty list leaves a file saved earlier as it was.
    if (Folders.empty()) return;
    try {
        std::string data;
        for (const auto& f : Folders) data += PadRight(ToStoredFolder(f, true), 50, " ") + "\r\n";
        TMemoryStream s;
        s.Write(data.data(), static_cast<int64_t>(data.size()));
        s.SetPosition(0);
        ZQ1SaveToFile(FolderListFileName(), s);
    } catch (...) {
    }
}

// Adding "c:\b" to "C:\A", "C:\B" gives "C:\B", "C:\A": the old entry is removed before the new
// one goes on top, so a repeated folder moves up without lengthening the list. An eleventh folder
// pushes out the last.
void AddFolderToList(std::vector<std::string>& Folders, const std::string& Folder) {
    if (TrimBoth(Folder).empty()) return;
    const std::string up = AnsiUpperCase(Folder);
    for (size_t i = 0; i < Folders.size(); ++i)
        if (AnsiUpperCase(Folders[i]) == up) {
            Folders.erase(Folders.begin() + static_cast<long>(i));
            break;
        }
    Folders.insert(Folders.begin(), up);
    if (Folders.size() > 10) Folders.resize(10);
}

std::string DonaEmpresaCorrecta(const std::string& Text) {
    const std::string t = TrimBoth(Text);
    if (UpperCase(t) == "NN") return "NN";
    if (t.empty()) return "";
    // The round trip through an integer drops leading zeros, so "012" gives "12" and "7" gives
    // "07" after the padding.
    std::string n = IntToStr(ValInt(t));
    return n.size() == 1 ? "0" + n : n;
}

