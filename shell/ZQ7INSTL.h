// The installations beside the shared data and the workstation's version
// check: the newest program version that has worked on a data folder is
// stamped at the head of its maintenance log, and an older workstation must
// be updated before it can go on.
#pragma once

#include <string>

// The stamp "yyyymmdd" of a version date "dd/mm/yy": the century is 19 for
// years above 90, else 20. Empty when the date is not of that form.
std::string ProgramVersionStamp(const std::string& VersionDate);

// The installation name of the running program: its name, or for a year
// edition the name, "H" and the edition's year.
std::string InstallationName();

// The installer of an installation folder: "SETUP.EXE" in it, else in its
// "DISK1" (the data root as the server sees it, or the data drive's maker folder).
std::string InstallerPath(bool OnServer, const std::string& Name);
// The file's date and time, 0 when it is not there.
double FileDate(const std::string& FileName, bool OnServer);
// True when the data server holds an installer for Name whose "_SETUP.1" is
// newer than Date.
bool ServerInstallerNewerThan(const std::string& Name, double Date);

// The module test runs while its marker (program folder + prefix +
// "MODTST.TXT") is missing and "/NOTESTMODULOS" was not given.
bool ModuleTestDue();
void SetModuleTestMarker(bool Delete);

// The program's updater and an installation's installer are tools of the
// maker that this system has no counterpart of: each says so.
void StartUpdater(bool Silent);
void RunInstaller(const std::string& Name, bool Run);

// Run at the start, before the login: true when the program is ending
// because this workstation must be updated first. A maintenance log that
// can neither be opened nor created ends the program with a message.
bool WorkstationVersionCheck();
