#pragma once
// The units zqwin opens: each subsystem's windows register theirs in a file of
// their own here (Units<Subsystem>.cpp), listed once in ZqwinUnits.cpp.
#include <functional>
#include <string>
#include <vector>

// What the command line asked for, after the switches were read.
struct TZqwinStart {
    char Drive = 'C';               // -dDRIVE: the data root DRIVE:\KORVO\DATOS
    std::string Company = "01";     // -eNN
    char UserLetter = 'X';          // -uLETTER
    int Language = 1;               // 1 Spanish, 2 Catalan (-icat)
    std::string Unit;               // upper case; empty: the main window
    int Window = 0;                 // /VENTANA:N, the window opened at the start
    std::vector<std::string> Args;  // what follows the unit
    // Which switches were given: without -u the users table decides (the
    // login window when it asks for one), without -e the user's last company.
    bool DriveGiven = false, CompanyGiven = false, UserGiven = false, LanguageGiven = false;
};

// A unit opens its window over the company the globals name and returns when
// the window has closed. It throws (Exception) with the reason when it cannot
// open: wrong arguments, a missing table.
struct TZqwinUnit {
    std::string Name;   // the system's unit name, upper case
    std::string Usage;  // its arguments, e.g. "TABLE [PAGE]"
    std::string What;   // one line for --help
    std::function<void(const TZqwinStart&)> Run;
    // False for a unit that opens the company itself: the start then opens
    // only the one -eNN names.
    bool NeedsCompany = true;
};

using TZqwinUnits = std::vector<TZqwinUnit>;

// Every unit, in the order --help lists them.
const TZqwinUnits& ZqwinUnits();
// The unit of that name in any case, or null.
const TZqwinUnit* FindZqwinUnit(const std::string& Name);

// The maintenance window of Table with the extra-field designer over it on
// extra page Page (0 to 2); returns when the window closes, which it does
// when the designer ends.
void RunMaintenanceWindowWithDesigner(const std::string& Table, int Page);

// Whoever started the program hears the message boxes too: each one's text
// goes to standard error ("zqwin: message TEXT") before the box shows.
void TellStarterTheMessages();

// One per subsystem whose windows zqwin opens.
void AddMaintenanceUnits(TZqwinUnits& Units);
void AddListingUnits(TZqwinUnits& Units);
void AddExtraFieldDesignerUnits(TZqwinUnits& Units);
void AddExtraFieldsUnits(TZqwinUnits& Units);
void AddPrintJobsUnits(TZqwinUnits& Units);
void AddDesignerUnits(TZqwinUnits& Units);
void AddUsersUnits(TZqwinUnits& Units);
void AddRichTextUnits(TZqwinUnits& Units);
void AddCompanyUnits(TZqwinUnits& Units);
void AddCorrespondenceUnits(TZqwinUnits& Units);
void AddBackupUnits(TZqwinUnits& Units);

// The main window of the program a person runs, over the session StartZqwinProgram opened.
void RunZqwinShell(const TZqwinStart& Start);
// Whoever started the program hears of the controls of a window shown that
// run past their parent's edge and of the captions cut ("zqwin: layout ...");
// InstallLayoutAudit has every window checked once it shows.
class QWidget;
void AuditWindowLayout(QWidget* Window);
void InstallLayoutAudit();
void AddTerminalUnits(TZqwinUnits& Units);
void AddHelpUnits(TZqwinUnits& Units);
void AddServicesUnits(TZqwinUnits& Units);
void AddDataServerUnits(TZqwinUnits& Units);
