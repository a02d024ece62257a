// The users table of the data root (file 0, "ZQ7US"): its definition for the
// payroll product, its creation with the supervisor, the upgrade of an older
// table to the program's structure, the shared tables the start-up makes
// (access levels, postal codes) and the users' session markers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "shell/ZQ7TERM.h"

class TZQ7Taula;

// Fills entry 0 of the file definitions with the users table of the running
// product when the product left it without fields: name "ZQ7US", TAG1 on
// U_CODIGO, the fields the framework reads, U_VERSION last.
void DefineUsersFile();
// Data root + program file name + ".DBF".
std::string UsersFileName();

// Brings the open users table to the structure of entry 0 (DefinedCount
// definitions), keeping every value and the fields users added after
// U_VERSION. True when it rebuilt the table: it is then closed and its index
// files deleted, and the caller reopens it. Exclusive access refused: the
// message, ProgramEnding, and the process ends.
bool UpgradeUsersTable(TZQ7Taula& Table, int DefinedCount);

// Creates the users table when it is missing (with the supervisor "X"
// without password), on drive G when that drive serves, else in the maker folder
// (the data root is set to the one chosen), and rebuilds a missing index.
void EnsureUsersTable();

// A users table that will not open because it ends in the middle of a
// record (a copy or a disk cut short): the name under which the damaged file
// is kept ("VELMORA.BAD", else "VELMORA.B01" ... the first that is free, so
// that no earlier copy is ever overwritten); "" when all are taken.
std::string FreeDamagedCopyName(const std::string& UsersFile);
// Copies the damaged table to CopyName, then cuts the incomplete record at its
// end, lowers the header's count to the complete records and rebuilds the
// index. False, with nothing changed, when the damage is another (the header,
// a count below the records there) or not even the first record is whole:
// only a copy kept elsewhere can mend that.
bool RepairUsersTable(const std::string& UsersFile, const std::string& CopyName);

// Data root + table prefix + "ACC.DBF" with the level "Predeterminado".
void EnsureAccessLevelTable();
// "ZQ7CP.DBF" of the data root (entry 6), widened from 24 to 34 characters.
void EnsurePostalCodeTable();

// Set when the program is ending at the request of a start-up step.
extern bool ProgramEnding;

// The session marker of a user: data root + table prefix + "VIR" + letter +
// ".DBF", held open exclusively while the user works (the engine's exclusive
// open, a lock the system drops when the process ends).
std::string SessionMarkerFileName(char Letter);
// Creates the marker when missing and opens it exclusively; null when another
// process holds it.
std::shared_ptr<TZQ7Taula> CreateSessionMarker(char Letter);
// Whether another open of the file holds an engine lock on it.
bool HeldByAnother(const std::string& File);
// Closes the marker and deletes its file.
void DeleteSessionMarker(std::shared_ptr<TZQ7Taula>& Marker);

// The password as stored in U_CLAVE (and the mail passwords): the older
// scramble of the trimmed, upper-cased text, which the older programs read.
std::string StoredPassword(const std::string& Plain);
// Whether Typed is the password of the user whose record Users stands on
// (case and the blanks around the stored text are ignored).
bool PasswordMatches(TZQ7Taula& Users, const std::string& Typed);
// Seeks the letter (upper-cased) under TAG1; false when there is no such user.
bool SeekUser(TZQ7Taula& Users, const std::string& Letter);
