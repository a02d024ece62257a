// core/ZQ7Fitxers.cpp
#include "core/ZQ7Fitxers.h"

#include <cstdlib>
#include <limits>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

// All four pointers are null until they are installed. While Create, IsOpen or Open is missing
// SharedFileTable raises, and while IsOpen or Close is missing CloseSharedFileTables does nothing.
TZQ7SharedTableHooks SharedTableHooks;
bool (*KeyboardMacroRunning)() = nullptr;

namespace {

// File names are compared on their first five characters in upper case, so both sides of a
// comparison must be cut the same way.
std::string upper5(const std::string& s) { return Copy(AnsiUpperCase(s), 1, 5); }

// The name without its extension (a dot in a folder part is no extension).
std::string withoutExtension(const std::string& s) {
    size_t dot = s.find_last_of('.');
    if (dot == std::string::npos) return s;
    size_t sep = s.find_last_of("\\/:");
    if (sep != std::string::npos && sep > dot) return s;
    return s.substr(0, dot);
}

// The index of an operation entry from an index taken without its sign; -1
// when out of range. The smallest 32-bit integer has no positive twin.
int entryIndex(int32_t Index) {
    if (Index == std::numeric_limits<int32_t>::min()) return -1;
    int32_t i = Index < 0 ? -Index : Index;
    // The last valid index is 310: 310 and -310 reach the same entry, while 311 gives -1.
    return i <= LastOperation - FirstOperation ? i : -1;
}

TZQ7AccessTable& table() { return ZQ7GLOB->AccessTable; }

bool companyOpen() { return !Trim(ZQ7GLOB->CompanyNumber).empty(); }

}  // namespace

// ---- File definitions ------------------------------------------------------

std::vector<ZQ7TagDef> FileTags(const ZQ7DefFitx& Definition) {
    std::vector<ZQ7TagDef> tags;
    const std::string& list = Definition.Tags;
    if (list.empty()) return tags;
    size_t start = 0;
    // The test is <= so that a list ending in a separator still gets its last pass, where the
    // empty remainder is recognised and dropped. An empty expression in the middle keeps its
    // place: "A", "", "B" become TAG1, TAG2 and TAG3.
    while (start <= list.size()) {
        size_t end = list.find('\0', start);
        if (end == std::string::npos) end = list.size();
        std::string expr = list.substr(start, end - start);
        // A trailing separator closes the last tag; it starts no empty one.
        if (!(end == list.size() && expr.empty() && !tags.empty())) {
            ZQ7TagDef tag;
            tag.Name = "TAG" + IntToStr(static_cast<int64_t>(tags.size()) + 1);
            tag.Unique = !expr.empty() && expr[0] == '*';
            tag.Expression = tag.Unique ? expr.substr(1) : expr;
            tags.push_back(std::move(tag));
        }
        start = end + 1;
    }
    return tags;
}

// FileTags reads the result back, except for an empty last expression: {"A", ""} gives "A" plus a
// separator, which is read as one tag. An expression must not contain '\0' itself, or it would be
// split in two.
std::string MakeTagList(const std::vector<std::string>& Expressions) {
    std::string list;
    for (size_t i = 0; i < Expressions.size(); ++i) {
        if (i) list.push_back('\0');
        list += Expressions[i];
    }
    return list;
}

// The tests run from special to general and the first match wins: the program's own name (0, the
// users table), the libraries and special tables, then the file table by either of its names.
int FileNumberOfName(const std::string& Name) {
    const TZQ7GLOB& g = *ZQ7GLOB;
    std::string n = AnsiUpperCase(Name);
    // A child program's own listing library counts as the program's.
    if (!g.HostProgramCode.empty() && Copy(n, 1, 7) == g.TablePrefix + g.HostProgramCode + "LRM")
        n = g.TablePrefix + "LRM";
    // The cut to five characters comes after the host library test above, because that test needs
    // the first seven. "VLEMP01.DB" becomes "VLEMP" here.
    n = Copy(withoutExtension(n), 1, 5);
    if (g.ProgramCode == "KX" && n == "TABLA") n = upper5(g.LastFileName);
    if (n == upper5(g.ProgramName) || n == upper5(ProgramNameForFiles())) return 0;
    if (n == g.ProgramCode + "DSP") return FileNumberDisplayTable;
    if (n == g.ProgramCode + "GEF") return FileNumberCorrespondenceGroups;
    if (n == g.TablePrefix + "LRM") return FileNumberProgramListingLibrary;
    const std::string& libBase =
        (g.ProgramName == "ROSTEL" || g.ProgramName == "NORBELA") ? g.TablePrefix : g.ProgramCode;
    if (n == libBase + "LRD") return FileNumberSharedListingLibrary;
    if (n == libBase + "LRU") return FileNumberUserListingLibrary;
    const std::string formatBase = g.ProgramName == "NORBELA" ? std::string("WB") : g.ProgramCode;
    if (n == formatBase + "LFD") return FileNumberFormatLibrary;
    // The lowest matching number is returned. Entry 71 is not searched, so it can be reached by
    // its number but not by its name.
    for (int i = 0; i <= ZQ7FitxersLookupLast; ++i) {
        const ZQ7DefFitx& f = g.Fitxers[i];
        if (AnsiUpperCase(f.Name) == n || AnsiUpperCase(f.AltName) == n) return i;
    }
    throw Exception("ZQ7QTE : Nombre de fichero incorrecto : " + n);
}

TZQ7Taula& SharedFileTable(int FileNumber) {
    if (FileNumber < 0 || FileNumber >= ZQ7FitxersCount)
        throw EListError(Format("List index out of bounds (%d)", FileNumber));
    if (!SharedTableHooks.Create || !SharedTableHooks.IsOpen || !SharedTableHooks.Open)
        throw EInvalidOperation("SharedFileTable: no table class installed");
    // The object is stored in the entry before it is opened. If Open raises, the next call finds
    // the object there, skips the creation and tries the opening again.
    ZQ7DefFitx& entry = ZQ7GLOB->Fitxers[FileNumber];
    if (!entry.SharedTable) entry.SharedTable = SharedTableHooks.Create(entry.Name);
    if (!SharedTableHooks.IsOpen(*entry.SharedTable))
        SharedTableHooks.Open(*entry.SharedTable, FileNumber);
    return *entry.SharedTable;
}

void CloseSharedFileTables() {
    if (!SharedTableHooks.IsOpen || !SharedTableHooks.Close) return;
    try {
        // Tables are closed but stay in their entries, so a later SharedFileTable call reopens the
        // same object. Entry 71 is outside this loop and keeps its state.
        for (int i = 0; i <= ZQ7FitxersLookupLast; ++i) {
            TZQ7Taula* t = ZQ7GLOB->Fitxers[i].SharedTable.get();
            if (t && SharedTableHooks.IsOpen(*t)) SharedTableHooks.Close(*t);
        }
    } catch (const std::exception&) {
        // Closing is best effort at the end of a session; the tables left open
        // are closed again by the next call.
    }
}

// ---- Operation access ------------------------------------------------------

void ZQ1DefineixAcces(int32_t Operation, uint8_t Kind, uint8_t DefaultLevel, uint8_t Scope) {
    // The range is checked before the subtraction that makes the array index. The message widens
    // to 64 bits first, since a very negative Operation minus 10000 would not fit in 32 bits.
    if (Operation < FirstOperation || Operation > LastOperation)
        throw Exception("Par\xE1metro incorrecto : ZQ1DefineixAcces(" +
                        IntToStr(static_cast<int64_t>(Operation) - FirstOperation) + ")");
    // Level and Mark are left as they are, so defining an operation again does not disturb the
    // level already set for it.
    TZQ7OperationAccessEntry& e = table()[Operation - FirstOperation];
    e.Kind = Kind;
    e.DefaultLevel = DefaultLevel;
    e.Scope = Scope;
}

void SetOperationLevel(int32_t Index, uint8_t Level) {
    int i = entryIndex(Index);
    if (i >= 0) table()[i].Level = Level;
}

void SetOperationMark(int32_t Index, uint8_t Value) {
    int i = entryIndex(Index);
    if (i >= 0) table()[i].Mark = Value;
}

uint8_t OperationLevel(int32_t Index) {
    int i = entryIndex(Index);
    return i >= 0 ? table()[i].Level : 3;
}

uint8_t OperationDefaultLevel(int32_t Index) {
    int i = entryIndex(Index);
    return i >= 0 ? table()[i].DefaultLevel : 3;
}

uint8_t OperationMark(int32_t Index) {
    int i = entryIndex(Index);
    return i >= 0 ? table()[i].Mark : 0;
}

uint8_t OperationScope(int32_t Index) {
    int i = entryIndex(Index);
    return i >= 0 ? table()[i].Scope : 0;
}

// The sign counts here because OperationAccess passes negative indexes for operations below 10000:
// 9905 arrives as -95 and 9701 as -299. Their kind 8 lacks bit 0x02, so the read-only group gets 0
// on them, while kind 10 gives it 1.
uint8_t OperationKind(int32_t Index) {
    if (Index >= 0 && Index <= LastOperation - FirstOperation) return table()[Index].Kind;
    return (Index == -95 || Index == -299) ? 8 : 10;
}

void TZQ7GLOB::DefineDefaultAccess() {
    // Kinds are bit sets tested in OperationAccess. Kind 3 has neither 0x04 nor 0x08, so
    // supervisors get 1 on 10000 to 10024; kind 9 lacks 0x02, so the read-only group gets 0; kind
    // 11 gives supervisors 3 and that group 1.
    struct Range { int first, last; uint8_t kind, level, scope; };
    // Order matters: later lines override the ranges before them.
    static const Range defaults[] = {
        {10000, 10024, 3, 1, 2},  {10025, 10199, 11, 3, 2}, {10200, 10249, 9, 3, 2},
        {10250, 10299, 11, 3, 1}, {10300, 10309, 11, 3, 3}, {10301, 10301, 11, 1, 3},
        {10305, 10305, 9, 0, 3},  {10302, 10302, 11, 3, 3}, {10110, 10111, 11, 0, 2},
        {10205, 10205, 9, 0, 2},  {10199, 10199, 11, 3, 2}, {10202, 10202, 9, 3, 2},
        {10306, 10306, 9, 0, 3},  {10203, 10203, 9, 3, 2},  {10307, 10307, 9, 0, 3},
        {10204, 10204, 9, 0, 2},  {10233, 10233, 9, 3, 2},  {10234, 10234, 9, 0, 2},
        {10232, 10232, 9, 3, 2},  {10308, 10308, 9, 3, 2},
    };
    // These entries replace the defaults above when an updater file is named. 10259, for example,
    // goes from scope 1 (without a company) to scope 3 (with or without one).
    static const Range updater[] = {
        {10259, 10259, 11, 3, 3}, {10263, 10263, 9, 3, 3},
        {10262, 10262, 9, 3, 3},  {10260, 10260, 9, 0, 3},
    };
    for (const Range& r : defaults)
        for (int op = r.first; op <= r.last; ++op) ZQ1DefineixAcces(op, r.kind, r.level, r.scope);
    if (!UpdaterFileName.empty())
        for (const Range& r : updater)
            for (int op = r.first; op <= r.last; ++op) ZQ1DefineixAcces(op, r.kind, r.level, r.scope);
    // The hook runs last, so what it defines overrides both tables.
    if (OnDefineAccess) OnDefineAccess();
}

// The rules are applied one after another and a later one can undo an earlier one, so their order
// is part of the result. Operations below 9700 start at 3 and are touched by the last two rules
// alone.
int OperationAccess(int32_t Operation) {
    const TZQ7GLOB& g = *ZQ7GLOB;
    // The smallest 32-bit integer keeps its value: it is below every range.
    int64_t op = Operation < 0 ? -static_cast<int64_t>(Operation) : Operation;
    // The index is negative for operations below 10000; OperationKind relies on that at the end.
    int32_t index = static_cast<int32_t>(op - FirstOperation);
    bool supervisor = IsSupervisorSession(g);
    bool company = companyOpen();
    int r = 3;
    if (op >= 9700 && op <= 9799) r = (supervisor && company) ? 3 : 0;
    else if (op >= 9800 && op <= 9899) r = (supervisor && !company) ? 3 : 0;
    else if (op >= 9900 && op <= 9999) r = supervisor ? 3 : 0;
    else if (op >= FirstOperation) {
        r = OperationLevel(index);
        // A supervisor's right comes from the kind and replaces the stored level, but the scope
        // test below can still bring it down to 0. An operation above 10310 has scope 0, so that
        // test refuses it.
        if (supervisor) r = (OperationKind(index) & 0x0C) ? 3 : 1;
        uint8_t scope = OperationScope(index);
        if (company ? !(scope & 0x02) : !(scope & 0x01)) r = 0;
        if (g.UserGroup == "Sin Acceso") r = 0;
    }
    // This comes after the scope and "Sin Acceso" tests on purpose of effect: it gives these three
    // operations back as read only when no company is open, even if those tests had set 0.
    if ((op == 10301 || op == 10302 || op == 10304) && !supervisor && !company) r = 1;
    // The macro rule applies to supervisors too.
    if (KeyboardMacroRunning && KeyboardMacroRunning()) {
        if (op == 10302) r = 1;
        if (op == 10301) r = 0;
    }
    // Full access alone is lowered; a right of 1 or 0 stays as it is.
    if (!supervisor && r == 3 && g.CompanyReadOnly) r = 1;
    // Being last, this replaces whatever the rules above decided, for supervisors as well.
    if (g.UserGroup == "S\xF3lo Lectura") r = (OperationKind(index) & 0x02) ? 1 : 0;
    return r;
}

bool OperationHookAllows(const TZQ7GLOB& Globals, int32_t Operation) {
    return !Globals.OnOperationAllowed || Globals.OnOperationAllowed(Operation);
}
