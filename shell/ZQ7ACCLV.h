// Access levels: named sets of rights over the operations of the operation
// access table, kept in the level table of the data root (prefix + "ACC"),
// with the user's level per company (program code + "ACU" + company).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TZQ7Taula;

// The fixed levels, stored in Spanish.
extern const char* const LevelDefault;     // "Predeterminado"
extern const char* const LevelSupervisor;  // "Supervisor"
extern const char* const LevelReadOnly;    // "Sólo Lectura"
extern const char* const LevelNoAccess;    // "Sin Acceso"
// The name a window shows: the Catalan name of a fixed level when the
// interface language is not Spanish.
std::string LevelDisplayName(const std::string& Stored);
// Whether the name (accents folded, upper-cased) is one of the four fixed levels.
bool IsFixedLevelName(const std::string& Name);

// One digit of the rights text: level and mark together.
uint8_t DecodeAccessLevel(int Digit);
bool DecodeAccessMark(int Digit);
char EncodeAccessDigit(uint8_t Level, bool Mark);

// Dependency lines (ZQ7GLOB->AccessLevelList): the head in five digits, then
// each dependent in five digits and " " (ordinary) or "-" (alternative). A
// negative dependent is an alternative; 0 ends the list early.
void AddAccessDependency(int Head, const std::vector<int>& Dependents);
// The level of a head with alternatives: 0 when all its dependents are at 0,
// else 3. Heads without alternatives keep theirs.
void DeriveHeadLevel(int Index);
// The product's own dependency lines, added at every load.
extern std::function<void()> AccessDependencyHook;

// Data root + table prefix + "ACC.DBF", opened in Table.
void OpenAccessLevelTable(TZQ7Taula& Table);
// Positions the open level table on the record named exactly Name; false
// (at the end) when there is none.
bool FindAccessLevelRecord(TZQ7Taula& Table, const std::string& Name);

// The level's rights into the operation access table (indexes 0 to 309): the
// defaults, then the level's record (the first record when it has none), then
// the dependency lines, then each dependent capped at its head.
void LoadAccessLevel(const std::string& Name);

// The rights text of the access table as it stands for level Name: only what
// differs from the defaults (marks only for Supervisor and read only). With
// InWebTree (the web-server level) only the operations it accepts count.
std::string AccessRightsText(const std::string& Name, const std::function<bool(int Operation)>& InWebTree);

enum class TSaveLevelResult { Saved, NotSaved, Locked };
// Writes the rights text into the level's record of the open level table
// (Supervisor and read only get a record when they have none; "Sin Acceso"
// and other levels without a record are not saved). Locked: another user
// holds the record and nothing was written.
TSaveLevelResult SaveAccessLevelRights(TZQ7Taula& Table, const std::string& Name,
                                       const std::function<bool(int Operation)>& InWebTree = nullptr);

// What a person is told when a window of an operation his level does not
// enable is asked for (by a key, a button, "/VENTANA:" or zqwin): What names it.
std::string OperationRefusedText(const std::string& What);

// The user's level in the open company (its "ACU" table), or the default or
// supervisor one; loaded and kept as the globals' user group.
void SetUserGroup(bool KeepDefault);
