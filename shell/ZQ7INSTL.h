// The installations beside the shared data and the workstation's version
// check: the newest program version that has worked on a data folder is
// stamped at the head of its maintenance log, and an older workstation must
// be updated before it can go on.
#pragma once

#include <string>

#include "shell/ZQ7UPDAT.h"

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

// An installation's installer is a tool of the maker that this system has no
// counterpart of: it says so (after bringing the folder to the workstation).
void RunInstaller(const std::string& Name, bool Run);

// The installation folder of Name, on the workstation (the data drive's maker
// folder) and on the data server. Action 0: does the server lack a file of the
// workstation's, or hold an older one (is it behind)? 1: is the workstation
// behind? 2 copies to the server, 3 to the workstation (with the files' dates),
// 4 and 5 empty the server's or the workstation's copy but for its tables
// (".DBF", ".FPT", ".DBT"). The folder and its direct subfolders count.
// True when a comparison finds a difference.
bool CompareOrCopyInstallFolder(const std::string& Name, int Action);
// Bring the server's (Upload) or the workstation's (Download) copy up to
// date, behind the wait window; only in client/server mode.
void UploadInstallFiles(const std::string& Name);
void DownloadInstallFiles(const std::string& Name);

// Run at the start, before the login: true when the program is ending
// because this workstation must be updated first. A maintenance log that
// can neither be opened nor created ends the program with a message.
bool WorkstationVersionCheck();
