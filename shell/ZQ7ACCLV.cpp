/*
 * Loads a named access level into the operation access table and writes that table back as a
 * compact rights text. The text is a run of four-character entries, an operation index padded to
 * three and one digit that packs level and mark, and it holds only departures from the defaults.
 * SetUserGroup picks the level's name for the user and company and hands it to LoadAccessLevel.
 * The access table and the dependency lines in ZQ7GLOB are shared state, so a load replaces the
 * rights in force for the whole program.
 */
#include "shell/ZQ7ACCLV.h"

#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFiles.h"
#include "xbase/ZQ7TAULA.h"

const char* const LevelDefault = "Predeterminado";
const char* const LevelSupervisor = "Supervisor";
const char* const LevelReadOnly = "S\xF3lo Lectura";
const char* const LevelNoAccess = "Sin Acceso";

std::function<void()> AccessDependencyHook;

namespace {

constexpr int kLastIndex = 309;

// The hook takes the operation number, not the index; with no hook installed, no operation is
// marked by default.
bool DefaultMark(int Index) {
    const auto& hook = ZQ7GLOB->OnInitialOperationMark;
    return hook && hook(FirstOperation + Index) != 0;
}

// Gives -1 when fewer than five characters are left or one is not a digit; the loops over
// dependency lines end on that value.
int Digits5(const std::string& S, size_t At) {
    int v = 0;
    if (At + 5 > S.size()) return -1;
    for (size_t i = At; i < At + 5; ++i) {
        if (S[i] < '0' || S[i] > '9') return -1;
        v = v * 10 + (S[i] - '0');
    }
    return v;
}

}  // namespace

// Supervisor is spelt alike in both languages, so it falls through to the end together with names
// that are not fixed.
std::string LevelDisplayName(const std::string& Stored) {
    if (ZQ7GLOB->LanguageNumber == 1) return Stored;
    if (Stored == LevelDefault) return "Predeterminat";
    if (Stored == LevelReadOnly) return "Nom\xE9s Lectura";
    if (Stored == LevelNoAccess) return "Sense Acc\xE9s";
    return Stored;
}

bool IsFixedLevelName(const std::string& Name) {
    const std::string f = FoldAccentsUpper(Name);
    return f == "SUPERVISOR" || f == "SOLO LECTURA" || f == "SIN ACCESO" || f == "PREDETERMINADO";
}

// Digits 0 to 2 are levels 0, 1 and 3 without a mark, 3 to 5 the same levels marked, and 6 and 7
// are level 2 without and with it. Anything else counts as level 0.
uint8_t DecodeAccessLevel(int Digit) {
    static const uint8_t levels[8] = {0, 1, 3, 0, 1, 3, 2, 2};
    return Digit >= 0 && Digit <= 7 ? levels[Digit] : 0;
}

bool DecodeAccessMark(int Digit) { return Digit == 3 || Digit == 4 || Digit == 5 || Digit == 7; }

// The inverse of the two decoders: level 3 with a mark gives '5', which decodes to level 3,
// marked. The & 3 keeps the index inside the tables.
char EncodeAccessDigit(uint8_t Level, bool Mark) {
    static const char plain[4] = {'0', '1', '6', '2'}, marked[4] = {'3', '4', '7', '5'};
    return (Mark ? marked : plain)[Level & 3];
}

// Head 10259 with 10263, 10262 and 10260 gives "1025910263 10262 10260 ". Each dependent takes six
// characters, the step the readers use.
void AddAccessDependency(int Head, const std::vector<int>& Dependents) {
    std::string line = PadLeft(IntToStr(Head), 5, "0");
    for (int d : Dependents) {
        if (d == 0) break;
        line += PadLeft(IntToStr(d < 0 ? -d : d), 5, "0") + (d < 0 ? "-" : " ");
    }
    ZQ7GLOB->AccessLevelList.Add(line);
}

// Only the first line for the head counts. One "-" anywhere in it is enough to derive the level,
// and then its ordinary dependents are weighed too.
void DeriveHeadLevel(int Index) {
    const TStringList& lines = ZQ7GLOB->AccessLevelList;
    for (int i = 0; i < lines.Count(); ++i) {
        const std::string& l = lines[i];
        if (Digits5(l, 0) != FirstOperation + Index) continue;
        bool alternatives = false, allZero = true;
        for (size_t p = 5; Digits5(l, p) >= 0; p += 6) {
            const int dep = Digits5(l, p);
            if (p + 5 < l.size() && l[p + 5] == '-') alternatives = true;
            if (OperationLevel(dep - FirstOperation) != 0) allZero = false;
        }
        if (alternatives) SetOperationLevel(Index, allZero ? 0 : 3);
        return;
    }
}

void OpenAccessLevelTable(TZQ7Taula& Table) {
    Table.SetSubdir(ZQ7GLOB->DataRoot);
    Table.SetTableName(ZQ7GLOB->TablePrefix + "ACC.DBF");
    TZQ7Taula* t = &Table;
    OpenTableByNumber(t, 1001);
}

// The result is also the table's position: callers read or edit the current record after a true.
// Trailing blanks of the stored name are ignored, but case and accents must match.
bool FindAccessLevelRecord(TZQ7Taula& Table, const std::string& Name) {
    for (Table.First(); !Table.Eof(); Table.Next())
        if (TrimRight(Table.FieldByName("A_NOMBRE")->AsString()) == Name) return true;
    return false;
}

void LoadAccessLevel(const std::string& Name) {
    TZQ7GLOB& g = *ZQ7GLOB;
    // Resets the whole range first, because the rights text lists only differences; without it,
    // rights of the level loaded before would remain.
    for (int i = 0; i <= kLastIndex; ++i) {
        SetOperationLevel(i, OperationDefaultLevel(i));
        SetOperationMark(i, DefaultMark(i) ? 1 : 0);
    }
    std::string rights;
    {
        TZQ7Taula table(nullptr);
        OpenAccessLevelTable(table);
        // If the table has no records at all, the text stays empty and the defaults hold.
        if (!FindAccessLevelRecord(table, Name)) table.First();
        if (!table.Eof()) rights = table.FieldByName("A_ACCESO")->AsString();
        table.Close();
    }
    // The entry "  73" sets index 7 to level 0 with a mark. An unreadable or out-of-range entry is
    // skipped, and a cut-off last one ends the loop.
    for (size_t p = 0; p + 1 < rights.size(); p += 4) {
        int index = 0;
        if (!TryStrToInt(Trim(rights.substr(p, 3)), index)) continue;
        if (p + 3 >= rights.size()) break;
        const char c = rights[p + 3];
        if (c < '0' || c > '9' || index < 0 || index > kLastIndex) continue;
        SetOperationLevel(index, DecodeAccessLevel(c - '0'));
        SetOperationMark(index, DecodeAccessMark(c - '0') ? 1 : 0);
    }
    // The list is rebuilt at each load; otherwise the same lines would pile up.
    g.AccessLevelList.Clear();
    if (!g.UpdaterFileName.empty()) AddAccessDependency(10259, {10263, 10262, 10260});
    if (AccessDependencyHook) AccessDependencyHook();
    for (int i = 0; i < g.AccessLevelList.Count(); ++i) {
        const std::string l = g.AccessLevelList[i];
        const int head = Digits5(l, 0);
        if (head < FirstOperation) continue;
        // Read when the line's turn comes, so a head already lowered by an earlier line passes its
        // lower level on. The order of the lines therefore matters.
        const uint8_t h = OperationLevel(head - FirstOperation);
        for (size_t p = 5; Digits5(l, p) >= 0; p += 6) {
            const int dep = Digits5(l, p) - FirstOperation;
            // A dependent above its head drops to the head's level if its kind has that bit, else
            // to 0. With head 1 and dependent 3, a kind with bit 1 set gives 1.
            if (OperationLevel(dep) > h) SetOperationLevel(dep, (OperationKind(dep) >> h) & 1 ? h : 0);
        }
    }
}

std::string AccessRightsText(const std::string& Name, const std::function<bool(int Operation)>& InWebTree) {
    const std::string folded = FoldAccentsUpper(Name);
    const bool fixed = folded == "SUPERVISOR" || folded == "SOLO LECTURA";
    std::string text;
    for (int i = 0; i <= kLastIndex; ++i) {
        if (InWebTree) {
            if (!InWebTree(FirstOperation + i)) continue;
        } else {
            // This writes into the access table, so building the text can change the levels in
            // force.
            DeriveHeadLevel(i);
        }
        const bool mark = OperationMark(i) != 0;
        const uint8_t level = OperationLevel(i);
        // For the two fixed names a changed level alone is not written; when the mark differs, the
        // entry still carries the level in its digit.
        if (mark == DefaultMark(i) && (level == OperationDefaultLevel(i) || fixed)) continue;
        text += PadLeft(IntToStr(i), 3, " ") + EncodeAccessDigit(level, mark);
    }
    return text;
}

TSaveLevelResult SaveAccessLevelRights(TZQ7Taula& Table, const std::string& Name,
                                       const std::function<bool(int Operation)>& InWebTree) {
    if (Name == LevelNoAccess) return TSaveLevelResult::NotSaved;
    const std::string folded = FoldAccentsUpper(Name);
    const bool fixed = folded == "SUPERVISOR" || folded == "SOLO LECTURA";
    if (!FindAccessLevelRecord(Table, Name)) {
        if (!fixed) return TSaveLevelResult::NotSaved;
        Table.LockTableFile();
        Table.Append();
        Table.FieldByName("A_NOMBRE")->SetAsString(Name);
        Table.Post();
        Table.PostIfEditing();
        // Searches again so that the table stands on the new record before it is edited.
        if (!FindAccessLevelRecord(Table, Name)) return TSaveLevelResult::NotSaved;
    }
    const std::string text = AccessRightsText(Name, InWebTree);
    // The text is ready before the lock is taken, so the record is held only for the write.
    if (!Table.LockAndEdit()) return TSaveLevelResult::Locked;
    Table.FieldByName("A_ACCESO")->SetAsString(text);
    Table.Post();
    return TSaveLevelResult::Saved;
}

std::string OperationRefusedText(const std::string& What) {
    return StringReplace(CaptionTextOr(19760, "Su nivel de acceso no le permite la operaci\xF3n %s."), "%s", What,
                         rfReplaceAll);
}

void SetUserGroup(bool KeepDefault) {
    TZQ7GLOB& g = *ZQ7GLOB;
    std::string name = g.IsSupervisor ? LevelSupervisor : LevelDefault;
    if (Trim(g.CompanyNumber) != "" && !KeepDefault) {
        const std::string file = g.DataFolder + g.ProgramCode + "ACU" + g.CompanyNumber + ".DBF";
        if (FileExists(file)) {
            TZQ7Taula acu(nullptr);
            acu.SetSubdir(g.DataFolder);
            acu.SetTableName(g.ProgramCode + "ACU" + g.CompanyNumber + ".DBF");
            TZQ7Taula* t = &acu;
            OpenTableByNumber(t, 1001);
            const std::string code(1, g.UserLetter);
            bool found = false;
            // Uses the index when the table has one, and otherwise reads the records one by one.
            if (acu.IndexFiles().Count() > 0) found = FindRecordByKey(t, "TAG1", {"A_CODIGO"}, {code});
            else
                for (acu.First(); !acu.Eof(); acu.Next())
                    if (Trim(acu.FieldByName("A_CODIGO")->AsString()) == code) {
                        found = true;
                        break;
                    }
            if (found) {
                const std::string group = TrimRight(acu.FieldByName("A_GRUPO")->AsString());
                // A blank group leaves the default or supervisor name chosen above.
                if (!Trim(group).empty()) name = group;
            }
            acu.Close();
        }
    }
    // Loaded before the name is recorded, so if loading raises, UserGroup keeps its earlier value.
    LoadAccessLevel(name);
    g.UserGroup = name;
}
