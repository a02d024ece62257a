// The settings of the automatic update search, a small text file beside the
// data: whether it is on, every how many days, and when it last ran.
#pragma once

#include <string>

struct TZQ7UpdateSearch {
    bool Enabled = true;
    int Interval = 7;          // days
    double LastSearch = 0;     // 0: never
    double SecondDate = 0;     // kept as read
    bool LastSearchValid = false;
};

// Folder + Prefix + "NEVRKA.CNF": a damaged or foreign file gives the
// defaults (on for every prefix but "HJ", 7 days, no dates).
TZQ7UpdateSearch LoadUpdateSearchSettings(const std::string& Folder, const std::string& Prefix);
// False when the file could not be written.
bool SaveUpdateSearchSettings(const std::string& Folder, const std::string& Prefix, const TZQ7UpdateSearch& Settings);
// The running program's file: the data root and the table prefix (with the
// edition's year for a year edition).
TZQ7UpdateSearch LoadProgramUpdateSettings();
bool SaveProgramUpdateSettings(const TZQ7UpdateSearch& Settings);
// The settings file's text.
std::string UpdateSearchText(const TZQ7UpdateSearch& Settings);

// The load of the program's settings with the date of the last search set to today.
void StampUpdateSearch();

// The scrambling of the texts handed to the updater: a random key byte, then
// each character added to the key plus three times its position (from 0),
// modulo 256; every byte as two upper-case hexadecimal digits. So the output
// has one pair more than the text and differs from call to call.
std::string ScrambleUpdaterText(const std::string& Text);
// The updater's side; "" for a text that is not of that form.
std::string UnscrambleUpdaterText(const std::string& Scrambled);

// The updater's command line for the program itself (before scrambling),
// from the globals; Year is the current year.
std::string UpdaterCommandLine(bool Silent, int Year);
// The command line of one optional module.
std::string ModuleDownloadCommandLine(const std::string& ModuleName, const std::string& Description,
                                      const std::string& Installer);

// The company identification file "C:\KORVO\ZQ7ACTINFO.DAT" of the open
// company (nothing without one); written anew, failures silent.
void WriteCompanyIdentification();

// Starts the updater (the program of the setting ZQ_UPDATER) for the program
// itself, with the scrambled command line as its one argument. Nothing
// happens without an installer name. True when the updater started; while
// the setting is empty the user is told it is not available.
bool StartUpdater(bool Silent);
// The same for one optional module.
bool LaunchModuleDownload(const std::string& ModuleName, const std::string& Description, const std::string& Installer);
