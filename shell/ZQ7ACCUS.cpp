/*
 * Reads and writes the access level that users have in the open company, and fills the work table
 * for the printed list. Names and letters come from the users table and levels from a per-company
 * table, joined user by user on the letter through FindUserLevelRecord. The list built by
 * UserLevelChoices is handed to LoadUserAccessEntries, whose entries, once edited, go to
 * SaveUserLevels. ZQ7GLOB supplies the data folder, program code and company number, so a company
 * must be open before the level table is touched.
 */
#include "shell/ZQ7ACCUS.h"

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "expr/aliases.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFiles.h"
#include "printing/TaulesTemporals.h"
#include "shell/ZQ7ACCLV.h"
#include "shell/ZQ7USUAR.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// With ProgramCode "AB" and CompanyNumber "003" the name is "ABACU003.DBF", so companies sharing a
// data folder keep separate level files.
std::string CompanyUserLevelsName() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    return g.ProgramCode + "ACU" + g.CompanyNumber + ".DBF";
}

// The users table in letter order.
void OpenUsersInLetterOrder(TZQ7Taula& Users) {
    TZQ7Taula* t = &Users;
    OpenTableByNumber(t, 0);
    // TAG1 can be chosen only when an index file is attached; without one the users come in the
    // table's own order.
    if (Users.IndexFiles().Count() > 0) Users.SetIndexName("TAG1");
    Users.First();
}

// A field the table lacks reads as "", the same as a blank one, so callers need no separate check.
std::string Field(TZQ7Taula& T, const char* Name) {
    TField* f = T.FindField(Name);
    return f ? TrimRight(f->AsString()) : std::string();
}

// The user's level in the company as stored; "" without a record.
std::string StoredLevelOf(TZQ7Taula& Levels, const std::string& Letter) {
    return FindUserLevelRecord(Levels, Letter) ? TrimBoth(Field(Levels, "A_GRUPO")) : std::string();
}

}  // namespace

// Comparison is exact, accents in Latin-1 included. "Supervisor" and the levels from the level
// table fall through unchanged.
std::string LevelStoredName(const std::string& Shown) {
    if (Shown == "Predeterminat") return LevelDefault;
    if (Shown == "Nom\xE9s Lectura") return LevelReadOnly;
    if (Shown == "Sense Acc\xE9s") return LevelNoAccess;
    return Shown;
}

std::vector<std::string> UserLevelChoices() {
    // The fixed levels must stay the first four entries: the loop below compares table names with
    // positions 0 to 3 to avoid listing a fixed level twice.
    std::vector<std::string> choices{LevelDefault, LevelSupervisor, LevelReadOnly, LevelNoAccess};
    TZQ7Taula levels(nullptr);
    OpenAccessLevelTable(levels);
    for (levels.First(); !levels.Eof(); levels.Next()) {
        const std::string name = TrimBoth(Field(levels, "A_NOMBRE"));
        // The web-server level is recognised in upper or lower case, while the fixed names below
        // must match exactly.
        if (name.empty() || UpperCase(name) == "TOLVANEXIS") continue;
        bool fixed = false;
        for (int i = 0; i < 4; ++i) fixed = fixed || name == choices[static_cast<size_t>(i)];
        if (!fixed) choices.push_back(name);
    }
    levels.Close();
    return choices;
}

bool LevelListContains(const std::vector<std::string>& Choices, const std::string& Stored) {
    for (const std::string& c : Choices)
        if (c == Stored) return true;
    return false;
}

void OpenCompanyUserLevels(TZQ7Taula& Table) {
    const TZQ7GLOB& g = *ZQ7GLOB;
    if (Trim(g.CompanyNumber).empty()) throw Exception("No company is open: the users' levels belong to a company");
    const std::string name = CompanyUserLevelsName();
    Table.SetSubdir(g.DataFolder);
    Table.SetTableName(name);
    // A separate table object creates the file and is closed before Table opens it, so callers get
    // the table in the same state whether it was just made or already there.
    if (!FileExists(g.DataFolder + name)) {
        // As the company opening makes it from the product's template.
        TZQ7Taula made(nullptr);
        made.SetSubdir(g.DataFolder);
        made.SetTableName(name);
        made.AddFieldDefinition("A_CODIGO", "C", 1, 0);
        made.AddFieldDefinition("A_GRUPO", "C", 30, 0);
        made.AddTagDefinition("TAG1", "A_CODIGO", "", false, false);
        made.CreateTable();
        made.Close();
    }
    TZQ7Taula* t = &Table;
    OpenTableByNumber(t, 1001);
}

// Expects an open table. On success the record found is the current one, which SaveUserLevels
// relies on when it edits. A blank letter returns false without moving; without an index file the
// records are scanned from the first.
bool FindUserLevelRecord(TZQ7Taula& Table, const std::string& Letter) {
    const std::string code = TrimBoth(Letter);
    if (code.empty()) return false;
    TZQ7Taula* t = &Table;
    if (Table.IndexFiles().Count() > 0) return FindRecordByKey(t, "TAG1", {"A_CODIGO"}, {code});
    for (Table.First(); !Table.Eof(); Table.Next())
        if (TrimBoth(Field(Table, "A_CODIGO")) == code) return true;
    return false;
}

std::vector<TUserAccessEntry> LoadUserAccessEntries(const std::vector<std::string>& Choices, int& SupervisorIndex) {
    SupervisorIndex = -1;
    std::vector<TUserAccessEntry> entries;
    TZQ7Taula levels(nullptr), users(nullptr);
    OpenCompanyUserLevels(levels);
    OpenUsersInLetterOrder(users);
    for (; !users.Eof() && static_cast<int>(entries.size()) < kMaxAccessUsers; users.Next()) {
        TUserAccessEntry e{TrimBoth(Field(users, "U_CODIGO")), Field(users, "U_NOMBRE"), ""};
        // The supervisor is known by physical record number, not by place in the list. If record 1
        // holds letter "B" and record 2 letter "A", letter order puts the supervisor second and
        // SupervisorIndex is 1.
        if (users.RecNo() == 1) {
            SupervisorIndex = static_cast<int>(entries.size());
            e.Level = LevelSupervisor;
        } else {
            const std::string stored = StoredLevelOf(levels, e.Letter);
            // A stored level that has since left the choices stays empty here and becomes the
            // default below; saving the entries then writes that default over the old name.
            if (LevelListContains(Choices, stored)) e.Level = stored;
        }
        if (TrimBoth(e.Level).empty()) e.Level = LevelDefault;
        entries.push_back(e);
    }
    users.Close();
    levels.Close();
    return entries;
}

void SaveUserLevels(const std::vector<TUserAccessEntry>& Entries) {
    TZQ7Taula levels(nullptr);
    OpenCompanyUserLevels(levels);
    int n = 0;
    for (const TUserAccessEntry& e : Entries) {
        // The first entry with a blank letter ends the save, so entries after it are not written.
        // The counter rises only for entries with a letter.
        if (TrimBoth(e.Letter).empty() || ++n > kMaxAccessUsers) break;
        if (FindUserLevelRecord(levels, e.Letter)) {
            levels.Edit();
            levels.FieldByName("A_GRUPO")->SetAsString(e.Level);
            levels.Post();
        } else if (e.Level != LevelDefault) {
            levels.Append();
            levels.FieldByName("A_CODIGO")->SetAsString(e.Letter);
            levels.FieldByName("A_GRUPO")->SetAsString(e.Level);
            levels.Post();
        }
    }
    levels.Close();
}

std::string OpenCompanyName() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    // The name is optional to callers: a missing file, a missing field or an exception while
    // reading all give "".
    try {
        const std::string name = g.TablePrefix + "INI" + g.CompanyNumber + ".DBF";
        if (!FileExists(g.DataFolder + name)) return "";
        TZQ7Taula company(nullptr);
        company.SetSubdir(g.DataFolder);
        company.SetTableName(name);
        TZQ7Taula* t = &company;
        OpenTableByNumber(t, 1001);
        company.First();
        const std::string r = TrimBoth(Field(company, "I_EMPRESA"));
        company.Close();
        return r;
    } catch (const std::exception&) {
        return "";
    }
}

std::vector<ZQ7EstrucCamp> UserAccessWorkFields() {
    // NIVEL has the width of A_GRUPO in the company's table, 30, so a stored level fits whole.
    return {{"TERMINAL", 1, 1, 0}, {"USUARIO", 1, 25, 0}, {"NIVEL", 1, 30, 0}};
}

void FillUserAccessWorkTable(TZQ7Taula& Work) {
    TZQ7Taula levels(nullptr), users(nullptr);
    OpenCompanyUserLevels(levels);
    OpenUsersInLetterOrder(users);
    for (; !users.Eof(); users.Next()) {
        const std::string letter = TrimBoth(Field(users, "U_CODIGO"));
        // Unlike the entries for the window, the listing has no limit of users and does not check
        // the level against the choices, so a level no longer offered is printed as stored.
        std::string level = users.RecNo() == 1 ? std::string(LevelSupervisor) : StoredLevelOf(levels, letter);
        if (level.empty()) level = LevelDefault;
        Work.Append();
        Work.FieldByName("TERMINAL")->SetAsString(letter);
        Work.FieldByName("USUARIO")->SetAsString(Field(users, "U_NOMBRE"));
        Work.FieldByName("NIVEL")->SetAsString(level);
        Work.Post();
    }
    users.Close();
    levels.Close();
}

bool PrepareUserAccessListing(TLlistaAliases& Aliases) {
    try {
        TZQ7TaulaAmbTemporal* table = nullptr;
        // The table is filled while held exclusively and only then reopened shared. When the call
        // returns false the filling is skipped and the table is used as it stands.
        if (CreateExclusiveTemporaryTable(table, "ACCUSTEM", &Aliases, UserAccessWorkFields())) {
            FillUserAccessWorkTable(*table);
            ReopenTableShared(table);
        }
        table->First();
        for (int i = 0; i < Aliases.Count(); ++i)
            if (SameText(Aliases.GetItem(i).Name, "ACCUSTEM")) Aliases.GetItem(i).Visible = true;
        return false;
    } catch (const std::exception&) {
        return true;
    }
}
