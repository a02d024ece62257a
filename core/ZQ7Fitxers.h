// core/ZQ7Fitxers.h
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TCampoDefs;  // the data layer's field definition list
class TZQ7Taula;   // the data layer's framework table

// ---- File definitions ------------------------------------------------------

// One data file the running product knows. The data layer sits above this one,
// so the field definitions and the shared table are held through shared
// pointers made (with their deleters) by that layer.
struct ZQ7DefFitx {
    std::string Name;      // short name, at most 5 characters ("VLEMP")
    std::string AltName;   // second name that FileNumberOfName also finds
    // Key expressions of "TAG1", "TAG2" ... separated by '\0'; a leading '*'
    // marks a unique tag and is not part of the expression.
    std::string Tags;
    uint16_t TagCaptionBase = 0;  // tag n is offered as text TagCaptionBase + n - 1
    uint16_t CaptionBase = 0;     // field N (from 0) has the caption of text CaptionBase + N + 1
    uint16_t Operation = 0;       // menu operation of the file's maintenance window
    std::shared_ptr<TCampoDefs> FieldDefs;
    std::shared_ptr<TZQ7Taula> SharedTable;
    int32_t BaseFieldCount = 0;   // the product sets -1 until the declared fields are counted
    int32_t CopyFieldLimit = 0;   // copies and default values take fields below it (0: all)
    int32_t FieldCount = 0;
    uint32_t GridColour = 0;
    uint32_t GridFixedColour = 0;
};

// Entries 0 to 71; name lookups search 0 to 70 only. 0 is the users table,
// 5 the correspondence groups, 17 the company settings (product code + "INI").
constexpr int ZQ7FitxersCount = 72;
constexpr int ZQ7FitxersLookupLast = 70;
using ZQ7Fitxers = std::array<ZQ7DefFitx, ZQ7FitxersCount>;

// File numbers outside the table that name special locations for the opening.
constexpr int FileNumberProgramListingLibrary = 1;
constexpr int FileNumberSharedListingLibrary = 2;
constexpr int FileNumberUserListingLibrary = 3;
constexpr int FileNumberFormatLibrary = 4;
constexpr int FileNumberCorrespondenceGroups = 5;
constexpr int FileNumberDisplayTable = 2000;

// One index tag of a file definition.
struct ZQ7TagDef {
    std::string Name;        // "TAG1", "TAG2" ...
    std::string Expression;  // without the unique mark
    bool Unique = false;
};
// The tags of a definition in list order.
std::vector<ZQ7TagDef> FileTags(const ZQ7DefFitx& Definition);
// Builds a tag list from key expressions (each may start with "*").
std::string MakeTagList(const std::vector<std::string>& Expressions);

// The number of a file from a table or component name, see the rules in the
// source. Raises "ZQ7QTE : Nombre de fichero incorrecto : " + name.
int FileNumberOfName(const std::string& Name);

// The data layer plugs in the table class of the shared tables when it starts.
struct TZQ7SharedTableHooks {
    // A new table object given the entry's name as its component name.
    std::shared_ptr<TZQ7Taula> (*Create)(const std::string& Name) = nullptr;
    bool (*IsOpen)(TZQ7Taula& Table) = nullptr;
    void (*Open)(TZQ7Taula& Table, int FileNumber) = nullptr;  // OpenTableByNumber
    void (*Close)(TZQ7Taula& Table) = nullptr;
};
extern TZQ7SharedTableHooks SharedTableHooks;

// The entry's shared table, created and opened on demand. An error of the
// opening propagates; the created object stays in the entry.
TZQ7Taula& SharedFileTable(int FileNumber);
// Closes the open shared tables of entries 0 to 70; the first close that raises
// ends the loop.
void CloseSharedFileTables();

// ---- Operation access ------------------------------------------------------

// Operations 10000 to 10310, entry i for operation 10000 + i, five bytes each.
constexpr int FirstOperation = 10000;
constexpr int LastOperation = 10310;
constexpr int OperationCount = LastOperation - FirstOperation + 1;  // 311

struct TZQ7OperationAccessEntry {
    uint8_t Level = 0;         // 3 full, 1 read only, 0 none
    uint8_t Mark = 0;          // state byte of the access-levels tree
    uint8_t Kind = 0;          // 0x02 read-only group gets 1; 0x04/0x08 supervisors get 3
    uint8_t DefaultLevel = 0;  // level a new access level starts with
    uint8_t Scope = 0;         // 0x01 allowed without a company, 0x02 with one
};
using TZQ7AccessTable = std::array<TZQ7OperationAccessEntry, OperationCount>;

// Writes kind, default level and scope of an operation. Raises
// "Parámetro incorrecto : ZQ1DefineixAcces(<Operation - 10000>)" outside 10000-10310.
void ZQ1DefineixAcces(int32_t Operation, uint8_t Kind, uint8_t DefaultLevel, uint8_t Scope);

// Accessors by Index = operation - 10000. The index is taken without its sign
// (OperationKind excepted); out-of-range indexes are ignored by the setters and
// answer fixed values from the getters.
void SetOperationLevel(int32_t Index, uint8_t Level);
void SetOperationMark(int32_t Index, uint8_t Value);
uint8_t OperationLevel(int32_t Index);         // 3 out of range
uint8_t OperationDefaultLevel(int32_t Index);  // 3 out of range
uint8_t OperationMark(int32_t Index);          // 0 out of range
uint8_t OperationScope(int32_t Index);         // 0 out of range
// A negative Index is out of range here: 8 for -95 and -299, else 10.
uint8_t OperationKind(int32_t Index);

// The current user's right on an operation (sign ignored): 3 full, 1 read only, 0 none.
int OperationAccess(int32_t Operation);

// Whether a keyboard macro is being recorded or played. The macro module of
// the shell installs it; unset means no macro runs.
extern bool (*KeyboardMacroRunning)();

class TZQ7GLOB;
// True when the product's OnOperationAllowed hook is unset, else its answer.
bool OperationHookAllows(const TZQ7GLOB& Globals, int32_t Operation);
