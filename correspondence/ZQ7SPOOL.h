// The outbox table "TQSPOOL2": one row per queued e-mail or fax, in the
// user's spool folder beside the spool files the rows name. Its structure
// and tags, its states, its opening (created, converted from the older
// "TQSPOOL" and brought up to date on the way), the due times of its rows and
// the clean-up that the reindexing runs.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"

class TZQ7Taula;
struct ZQ7EstrucCamp;

// ---- structure --------------------------------------------------------------

// "TQSPOOL2" (".DBF" and ".CDX"); the older structure's table is "TQSPOOL".
extern const char* const SpoolTableName;
extern const char* const OldSpoolTableName;

// The 17 fields in their order, S_ESTADO to S_EMAILD.
extern const std::vector<ZQ7EstrucCamp> SpoolTableStructure;

// The tags TAG1, TAG2 and, in a table with S_EMAILD, TAG3.
extern const char* const SpoolTag1Expression;
extern const char* const SpoolTag2Expression;
extern const char* const SpoolTag3Expression;
// The tag list of a file definition (expressions separated by '\0').
std::string SpoolTagList(bool HasEmailD);

// ---- states -----------------------------------------------------------------

constexpr char SpoolPending = 'A';
constexpr char SpoolSending = '@';
constexpr char SpoolLineBusy = 'M';
constexpr char SpoolNoAnswer = 'N';
constexpr char SpoolError = 'O';
constexpr char SpoolCancelled = 'Z';
constexpr char SpoolSent = 'S';
// S_DIAHORA of an entry due at once.
extern const char* const SpoolNoTime;

// The language text that shows a state (S_ESTADO with S_EMAILC); 0 for a
// letter that is no state, which is shown as an empty text.
int SpoolStateText(const std::string& State, const std::string& EmailC);
// The language text that shows S_DIAHORA "000000000000"; 0 for any other.
int SpoolTimeText(const std::string& DiaHora);

// ---- opening ------------------------------------------------------------------

// Opens the outbox of Folder ("C:\KORVO\" when empty) in Table: creates the
// folder, converts an older "TQSPOOL" or creates the table when there is
// none, adds S_EMAILD to an older structure, and rebuilds the index when it
// is missing, has the 7 tags of an older version, or Rebuild or Pack asks
// (Pack removes deleted rows first). False when the folder or the table
// cannot be created. Errors while opening are not raised: the table may be
// left closed, and callers test Table.Active().
bool OpenSpoolTable(TZQ7Taula& Table, const std::string& Folder, bool Rebuild, bool Pack);
// The same with a table of its own; nullptr where the above gives false.
std::unique_ptr<TZQ7Taula> OpenSpoolTable(const std::string& Folder, bool Rebuild, bool Pack);

// Brings a table without S_EMAILD to the 17 fields: the rows are copied by
// position with S_EMAILC "N", and Rebuild is set. HasEmailD tells whether
// the table has S_EMAILD afterwards. A table that cannot be had exclusively
// (open on another workstation) is left as it is, to be tried again at the
// next opening. The table ends closed.
void UpgradeSpoolTable(TZQ7Taula& Table, bool& HasEmailD, bool& Rebuild);
// Puts a table's new ".DBF" (NewDbf) in place of Base's (".DBF" and its
// index, which describes the old file) as one journalled swap: a failure or
// an interruption leaves the table as it was or wholly the new one.
bool PutTableInPlace(const std::string& NewDbf, const std::string& Base, bool OnServer);

// ---- due times ------------------------------------------------------------------

// Where the clock is read; the system clock when empty (tests set it).
extern std::function<TDateTime()> SpoolClock;
TDateTime SpoolNow();

// "yyyymmddhhnn" of Minutes after Now.
std::string SpoolTimeAfterMinutes(TDateTime Now, int Minutes);
void SpoolTimeAfterMinutes(int Minutes, std::string& Text);

// S_DIAHORA of a new entry: the current time when the program sends at once
// (no shared outbox); in a shared outbox a fax "B" is due at 20:15 of today,
// an e-mail at the next even hour unless TipoEnvio is "A", and everything
// else at once.
std::string SpoolDueTime(TDateTime Now, bool SharedOutbox, bool Fax, const std::string& TipoEnvio);

// ---- clean-up ---------------------------------------------------------------------

// S_DIAHORA below which a sent entry is old: the Days days before today
// count twice when they are Sundays; "yyyymmdd0000" of the cut-off.
std::string SpoolPurgeThreshold(TDateTime Now, int Days);

// Whether S_FICH names a spool file the clean-up may delete: a bare name
// "FX_" + four hexadecimal digits + ".TMP" (either case), nothing that leads
// out of the outbox folder or names another of its files.
bool IsSpoolFileName(const std::string& Name);

// Cleans the outbox of Folder: a stuck "@" goes back to "A" due in 15
// minutes; cancelled entries and entries sent before the cut-off of Days
// go, with their spool file once no remaining entry of a serial run needs
// it; then the table is packed and its index rebuilt. Nothing when the
// outbox cannot be opened.
void PurgeSpool(int Days, const std::string& Folder);

// Plugs PurgeSpool into the reindexing, which purges the user's spool
// folder when it packs.
void InstallSpoolPurge();
