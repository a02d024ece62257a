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
