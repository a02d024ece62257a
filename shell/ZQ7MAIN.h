// The main window's logic: where its header and side-bar keys go for the
// screen it runs on, the command line of a restart, what it stores in the
// user's record when it closes, the extra modules of its "Complementos" menu
// and the developers' exports of table structures and contents.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"

class TZQ7Taula;

// ---- layout -----------------------------------------------------------------

struct TMainLayoutInput {
    int ClientWidth = 1280;     // the main window's client width
    int MonitorHeight = 1024;   // the program's monitor
    bool Switch1024 = false;    // "/1024"
    bool HelpDocked = false;
    bool HQHJ = false;          // product codes HQ and HJ
};

struct TKeyPlace {
    int Left = 0, Top = 0, Width = 0, Height = 0;
};

struct TMainLayout {
    bool CompactHeader = false;
    bool SideBarVisible = false;
    bool TwoRowHeader = false;
    // F5 to F12 in the header (compact) or F5 to F16 in the side bar.
    bool KeysInHeader = false;
    std::array<TKeyPlace, 12> Keys{};   // [0] F5 ... [11] F16
    int CompanyNameWidth = 0;           // NomEmp
    int ToolbarHeight = 0;
};

// Compact below a client width of 1251 or with "/1024" (never for HQ, HJ), or
// with help docked.
bool IsCompactMainLayout(const TMainLayoutInput& In);
TMainLayout ComputeMainLayout(const TMainLayoutInput& In);
// Whether the side bar's keys F13 to F16 fit: the F16 tile's bottom + 8 above
// the bar's lower edge, which needs 130 pixels below them.
bool BottomKeysFit(bool CompactHeader, int SideBarHeight, int SideBarTop);
// The side bar's key tiles (F5 .. F16): tops from 48, 46 apart, 80 between
// groups of four.
int SideBarTileTop(int Key);

// ---- restart ----------------------------------------------------------------

struct TRestartRequest {
    char UserLetter = ' ';
    // The argument that hands the password to the new program ("/QGG:FILE",
    // a private file); empty when the user has none.
    std::string PasswordArgument;
    std::vector<std::string> StartArguments;   // the program's own, without argv[0]
    int ExerciseToCreate = 0;
    bool Transform = false;
    int ActiveOperation = 0;                   // the active child window's operation, 0 none
};
// The arguments of the program started again: the user letter, the password
// argument, the program's arguments without those the restart writes again,
// then the exercise to create, the transformation or the window to reopen.
std::vector<std::string> RestartArguments(const TRestartRequest& R);

// ---- exercise switch --------------------------------------------------------

// Whether Folder holds company Number: a file of the company table's name
// (prefix + two-digit number) with any extension.
bool CompanyExistsInFolder(const std::string& Folder, const std::string& Number);

// ---- closing ----------------------------------------------------------------

// A help window coordinate as the users table keeps it.
int32_t ClampHelpCoordinate(int64_t Value);

struct TUserCloseState {
    TDateTime WorkingDate = 0;
    bool HelpDocked = false;
    // The small and the large help window: monitor, left, top, width, height.
    std::array<int64_t, 5> SmallHelp{}, LargeHelp{};
    int MainMonitor = 0;
};
// The current user's record at the program's end: the working date into
// U_FECHA unless U_CAM_FE is "S", the help windows' places when the table has
// them. Answers the stored password (U_CLAVE as stored), "" without a record.
std::string StoreUserAtClose(char UserLetter, const TUserCloseState& State);

// U_CLAVE of the user as stored; "" without a record.
std::string StoredUserPassword(char UserLetter);

// ---- extra modules ----------------------------------------------------------

struct TExtraModule {
    std::string Caption;
    std::string ModuleFile;   // as "MODULO" holds it
    bool Exclusive = false;
    int Tag = 0;              // 10240 .. 10249
};
// Every module of the tables ProgramFolder + TablePrefix + "??_CMP.DBF", in
// file name order, ten at most. A table that cannot be opened raises.
std::vector<TExtraModule> ReadExtraModules(const std::string& ProgramFolder, const std::string& TablePrefix,
                                           int Language);
// The program file of a module: the program folder's file, its leading "*" removed.
std::string ExtraModuleProgram(const std::string& ProgramFolder, const std::string& ModuleFile);

struct TModuleStart {
    char UserLetter = ' ';
    std::string Company;
    std::string PasswordArgument;   // "/QGG:FILE" or empty
    bool HasMainWindow = true;
    int Left = 0, Top = 0, ClientWidth = 0, ClientHeight = 0;
    bool HelpDocked = false, Restored = false, SecondScreen = false;
};
std::vector<std::string> ExtraModuleArguments(const TModuleStart& S);
// The 20 bytes of the hand-over file: Handle left-aligned in blanks.
std::string ExtraModuleHandOver(uint64_t Handle);

// ---- developers' exports ----------------------------------------------------

// A line of the structure export's field list: name, type, length, decimals, access.
std::string StructureFieldLine(const std::string& Name, uint8_t EditKind, int Length, int Decimals, int Access);
// The key line of a table whose first field is FirstField.
std::string StructureKeyLine(const std::string& FirstField);
// The structure export of every company table (entries from 17 while named)
// that has field definitions, as the newer series declares them.
std::string StructureExportText(const std::string& Today);
// One line of the content export: Number,"f1|f2|..." (CR LF added). Bad
// receives the characters that cannot go in the line (" or |).
std::string ContentExportLine(int Number, const std::vector<std::string>& Fields, std::string& Bad);

// The structure export written to File (created anew); the file or table
// layer's exception when it cannot be written.
void WriteStructureExport(const std::string& File);
// The content export of Folder + Table (opened as named, in its key order)
// written to File, numbered from 53000. Bad is told of each line holding a
// character that cannot go in it (the line is written all the same).
void WriteContentExport(const std::string& Folder, const std::string& Table, const std::string& File,
                        const std::function<void(const std::string& Message)>& Bad);

// ---- agenda -----------------------------------------------------------------

// Whether the agenda opens by itself after a company opened.
bool AgendaShowsAtOpening(const std::string& Agenda, bool Protected);
// A protected agenda begins with "." (trimmed).
bool AgendaIsProtected(const std::string& Agenda);

// The agenda's lines as the print work table holds them: one record per
// line, a line longer than the field going on in the next records so that
// nothing of it is cut off.
std::vector<std::string> AgendaPrintLines(const std::string& Agenda, size_t FieldLength = 80);
// Prints the agenda (listing ZQ7AGE over the work table, alias WBTEM) on the
// user's printer; Background as the listings of the program print.
void PrintCompanyAgenda(const std::string& Agenda, bool Background);
