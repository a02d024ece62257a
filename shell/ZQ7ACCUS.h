// ZQ7ACCUS: the users' levels in the open company. Every user of the users
// table with the level the company's per-company table gives it (program code
// + "ACU" + company), changed by a supervisor and saved back; the list of
// levels a user may be given; the work table of the printed list.
#pragma once

#include <string>
#include <vector>

class TZQ7Taula;
class TLlistaAliases;

// The window holds at most this many users; later ones are neither shown
// nor saved.
constexpr int kMaxAccessUsers = 200;

struct TUserAccessEntry {
    std::string Letter, Name;
    std::string Level;  // the stored (Spanish) name
};

// The stored name of a name the window shows: the Catalan fixed levels
// back to their Spanish names; every other name unchanged.
std::string LevelStoredName(const std::string& Shown);
// The levels a user may be given, stored names: the four fixed ones, then
// every other level of the level table in table order but the web-server
// level.
std::vector<std::string> UserLevelChoices();
bool LevelListContains(const std::vector<std::string>& Choices, const std::string& Stored);

// Opens the per-company user level table of the open company, made (with
// TAG1 on A_CODIGO) when the company has none yet.
void OpenCompanyUserLevels(TZQ7Taula& Table);
// Positions the per-company table on the user's record; false when none.
bool FindUserLevelRecord(TZQ7Taula& Table, const std::string& Letter);

// The users in letter order with their level in the company: the user at
// record number 1 is the supervisor (SupervisorIndex, -1 when none) and
// always "Supervisor"; a level the choices lack, or none, is "Predeterminado".
std::vector<TUserAccessEntry> LoadUserAccessEntries(const std::vector<std::string>& Choices, int& SupervisorIndex);
// Writes each entry's level into the per-company table: an existing record
// is changed, a user at "Predeterminado" without one gets none.
void SaveUserLevels(const std::vector<TUserAccessEntry>& Entries);

// The company's name (I_EMPRESA of its company table), "" when unknown.
std::string OpenCompanyName();

// The fields of "ACCUSTEM": TERMINAL C1, USUARIO C25, NIVEL C30.
struct ZQ7EstrucCamp;
std::vector<ZQ7EstrucCamp> UserAccessWorkFields();
// One record per user in letter order: letter, name and level.
void FillUserAccessWorkTable(TZQ7Taula& Work);
// The listing run's data: "ACCUSTEM" made in Aliases and filled; true when
// it failed.
bool PrepareUserAccessListing(TLlistaAliases& Aliases);
