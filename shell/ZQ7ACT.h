// The optional modules a feature needs before it runs: each is proved present
// by one file (or, for the spelling dictionaries, the TLS library and the
// Java runtime, by what this system uses in their place); what is missing is
// listed in the window "Actualización Módulos", which offers to install it
// from the shared installation or to fetch it through the updater.
#pragma once

#include <bitset>
#include <functional>
#include <string>
#include <vector>

// Module numbers 0 to 47; 16 to 47 stand for the tax product's program of
// one exercise year (number + 1993).
using TModuleSet = std::bitset<48>;
TModuleSet ModuleSet(std::initializer_list<int> Numbers);

struct TModuleTable {
    std::vector<std::string> Lines;          // the missing modules, as shown
    std::vector<std::string> MinimumDates;   // "yyyymmdd" of their installers
    std::vector<std::string> UpdaterCodes;   // the updater's code of each
    std::vector<std::string> RequestedCodes; // the installation codes of every row asked
};

// The rows the set asks for, with what of them is missing, in Language (2
// Catalan, else Spanish).
TModuleTable BuildModuleTable(const TModuleSet& Modules, int Language);
// The year of the lowest number 16-47 in the set, 0 without one.
int RequestedYear(const TModuleSet& Modules);
// "Declaraciones 2012", "Declaracions 2008 (i anteriors)".
std::string YearEditionTitle(int Year, int Language);
// False for a year edition whose year is neither this one nor one of the two before.
bool YearEditionCurrent();
// The Java runtime that runs ".jar" files here: its folder and the version
// its folder's name tells ("Z" when the name tells none); both empty without one.
void JavaRuntimeVersion(std::string& Version, std::string& Folder);

// The remote-support tool's minimum date ("yyyymmdd"), set by its launcher
// before it asks for module 12.
extern std::string RemoteAssistanceMinimumDate;

// What the window shows and offers.
struct TModulesRequest {
    TModuleTable Table;
    int Year = 0;                 // the year module asked for, 0 for none
    bool SharedInstallServes = false;
    std::string Caption, Title, Text, OkCaption;  // Text in the {b}...{n} marking
};
TModulesRequest PrepareModulesRequest(const TModuleSet& Modules, int Language);

// The window: true when the user answered OK. While unset, asking shows
// nothing and counts as a refusal.
struct TModulesWindowHooks {
    std::function<bool(const TModulesRequest&)> Ask;
    std::function<bool()> MainFormVisible;
};
extern TModulesWindowHooks ModulesWindowHooks;

// True when every module of the set is present; false means the caller must
// not go on (with a year module, OK lets it go on while the update runs).
bool EnsureModulesPresent(const TModuleSet& Modules);
