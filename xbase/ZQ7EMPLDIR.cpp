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

void ReadNameAndExercise(TZQ7Taula& Table, std::string& Name, std::string& Exercise) {
    TZQ7Taula* t = &Table;
    t->NoRetry = true;
    OpenTableByNumber(t, 1001);
    t->First();
    Name = t->Fields()[0]->AsString();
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
        Table.Close();
        Table.SetSubdir(Folder);
        Table.SetTableName(g.ProgramCode + "ACU" + Number + ".DBF");
        if (!ZQ1FileExists(Table.Subdir() + g.ProgramCode + "ACU" + Number + ".DBF", true)) return false;
        TZQ7Taula* t = &Table;
        t->NoRetry = true;
        OpenTableByNumber(t, 1001);
        bool denied = false;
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

std::string EntryDate(TDateTime D) {
    auto two = [](int v) { return PadLeft(IntToStr(v % 100), 2, "0"); };
    return two(DayOfDate(D)) + "/" + two(MonthOfDate(D)) + "/" + two(YearOfDate(D));
}

}  // namespace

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
            if (number.empty()) continue;
            std::string name, exercise;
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
                    name.clear();
                    exercise.clear();
                    std::string stem = Folder + found.Name.substr(0, found.Name.rfind('.'));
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
