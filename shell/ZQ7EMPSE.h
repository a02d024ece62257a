// The company session: the one company the framework works on (the globals'
// CompanyNumber, two blanks for none), its checks before it opens, its data
// version against the program's, and its closing. The windows take part
// through hooks; without them there are no windows to ask.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TZQ7Taula;

// What the company session asks of the window layer and of the product.
struct TCompanySessionHooks {
    // Every open window in turn: Mode 0 opens its tables, 1 and 2 close them,
    // 3 asks whether they may be released (false when one refuses).
    std::function<bool(int Mode)> WalkWindows;
    // The product's definitions of the company's files, for the company
    // about to be checked (its number already set).
    std::function<void()> DefineCompanyFiles;
    // The product's added field definitions rebuilt for the company opened.
    std::function<void()> RefreshAddedFields;
    // The main window's company and user fields refreshed.
    std::function<void()> ShowSessionInfo;
    // After a close with mode 2: the main window's buttons disabled.
    std::function<void()> DisableMainWindow;
    // Every child window of the main window closed.
    std::function<void()> CloseAllChildWindows;
    // The duplicate reminder; false when the user wants to stay.
    std::function<bool()> RemindDuplicate;
    // The reindexing of the company started at once; false when cancelled.
    // Without it the indexes are rebuilt without a window.
    std::function<bool()> ReindexCompany;
    // The company opening belongs to another year's program: the main
    // window switches to it (or leaves the company closed).
    std::function<void(int Year)> SwitchYearProgram;
};
extern TCompanySessionHooks CompanySessionHooks;

// True while SwitchCompanySession runs.
bool CompanyOpening();
// Whether a company is open (its number not blank).
bool CompanyIsOpen();

// Mode 0 opens the company the globals name (its table held open shared, so
// that nobody deletes or renumbers it meanwhile), 1 closes it, 2 closes it and
// disables the main window, 3 asks every window to release its tables. False
// when the company could not be opened or a window refused.
bool SwitchCompanySession(int Mode, bool Interactive);
// Number becomes the current company after its checks (memo format, access
// table, user group, required files and indexes, data version); on a refusal
// the number is two blanks afterwards. In child-program mode only the number
// is set.
void OpenCompanyByNumber(const std::string& Number, bool Interactive);
// OpenCompanyByNumber; for VELMORA a company whose data version differs from
// the program's first brings its previous exercise's company up to date.
void OpenCompanyWithPrevious(const std::string& Number);
// The main window's fields and the user's record (the user's last company).
void UpdateSessionInfo();
// The per-company access table (program code + "ACU" + number) made when
// missing.
void EnsureCompanyIncTables();
// I_VERDAT of the current company; "" when the table cannot be opened or has
// no such field.
std::string ReadDataVersion();
// The company's data version against the program's: newer data closes the
// company (message 435), older data gets the program's version.
void CheckDataVersion();
// True when the company table has its ".FPT" memo file; otherwise the
// company's tables are converted (asked first when Ask), or false when the
// user refused or another station holds the table.
bool RepairCompanyMemoFile(bool Ask);
// Closes the open company: the windows release their tables, the child
// windows close, the duplicate reminder, then the close with mode 2 and no
// company open. False when a window or the reminder refused.
bool CloseCompany();
// The open company closed because it is being deleted: when every window
// releases its tables, closed with the main window disabled, no company open,
// the child windows closed.
void CloseCompanyBeingDeleted();

// ---- tables taken for use alone ----------------------------------------------
// A step that needs files of the open company alone: the session closes, the
// company table opens again exclusively (no other station opens the company
// meanwhile) and then each of Tables. False when the company or a table is in
// use elsewhere: message 550 (naming the table) and the company open again as
// before, nothing held.
bool OpenTablesExclusive(const std::vector<TZQ7Taula*>& Tables);
bool OpenTablesExclusiveEx(const std::vector<TZQ7Taula*>& Tables, bool Notify);
// Each table closed and opened again exclusively by its own name, in order;
// on the first failure the ones opened so far are closed and shared again.
bool OpenEachTableExclusive(const std::vector<TZQ7Taula*>& Tables, bool Notify);
// The session closes, the company table and Tables close and are shared
// again, and the company opens again; false when it could not.
bool ReleaseTablesExclusive(const std::vector<TZQ7Taula*>& Tables);
// Each table closed and its exclusive mode cleared.
void CloseTablesShared(const std::vector<TZQ7Taula*>& Tables);
