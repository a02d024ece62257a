// Listing libraries: xBase tables holding one listing definition per record
// (NOMBRE, INFORME), the stored definition zlib-compressed and escaped for
// the memo, and the rule that turns a prefixed listing name ("f", "u", "m")
// into a library and a name.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

class TInforme;
class TLlistaAliases;
class TStream;
class TZQ7Taula;

struct TListingLocation {
    TZQ7Taula* Library = nullptr;
    std::string Name;   // letter case as given
};

// Opens the format library and the company listing library of the data root
// when their files exist (nothing in a child program).
void OpenListingLibraries();
// Opens the program library unless it is open.
void OpenProgramListingLibrary();
// Opens the user library, creating it when missing and bringing it up to the
// user library's structure; with ProgramLibrary, the read-only program user
// library too.
void OpenUserListingLibraries(TZQ7Taula*& UserLibrary, TZQ7Taula** ProgramLibrary);
// Closes and frees the libraries this unit opened (end of a session, tests).
void CloseListingLibraries();

// The library and name a listing name designates; opens what it needs.
TListingLocation ResolveListingName(const std::string& Name);
// Positions the library on the listing's record; false when it holds none.
bool SeekListing(TZQ7Taula* Library, const std::string& Name);
// The stored definition of the current record, decoded (an IFR stream).
void ReadListingDefinition(TZQ7Taula* Library, TStream& Ifr);
// Stores an IFR stream as the current record's definition (the record must
// be in edit or insert) and posts the record.
void WriteListingDefinition(TZQ7Taula* Library, TStream& Ifr);

// Resolves the name and loads its definition into Report for a run; raises
// "Informe <name> no encontrado en librería" when the library lacks it.
void LoadListingDefinition(TInforme& Report, const std::string& Name);
// LoadListingDefinition, then the session's aliases, variables and printer
// settings for the report.
void LoadListingByName(TInforme& Report, const std::string& Name);

// The company settings tables as aliases (program code + "INI" and the
// hidden "INW"), owned by Aliases; errors are swallowed.
void ApplyCompanyAliases(TLlistaAliases& Aliases);
// The session variables and the user's printer settings (PrinterConfiguration)
// for a loaded report. CentralRunner: the report belongs to the runner
// "ZQ7CENTR", which never prints with the alternative font.
void ApplyReportDefaults(TInforme& Report, bool CentralRunner = false);
// ApplyCompanyAliases of the report's alias list, then ApplyReportDefaults.
void ApplyReportSession(TInforme& Report, bool CentralRunner = false);

// While a listing runs in the background print thread its tables take the
// other threads' connections (ConnectionMode 2); the previous mode comes back
// at the end of the scope.
class TListingConnectionScope {
public:
    TListingConnectionScope();
    ~TListingConnectionScope();
    TListingConnectionScope(const TListingConnectionScope&) = delete;
    TListingConnectionScope& operator=(const TListingConnectionScope&) = delete;

private:
    int saved_;
};

// Creates the company listing library (code + "LRD") when its file is
// missing and opens it in the globals; an existing file is left alone.
void EnsureListingLibrary();
// Copies the program library's record of Name into the company library
// under the same name, the stored bytes as they are; false when the company
// library already holds Name. Raises when the program library lacks it.
bool CopyProgramListing(const std::string& Name);
// Deletes the company library's record of Name (nothing when there is none).
void DeleteCompanyListing(const std::string& Name);
// A request's redefinition of its listing Name: the library kind from its
// first letter ("f" 1, "u" 2, else 0: a leading "m" dropped, and a program
// listing first copied into the company library); Define runs the designer
// and answers its result (1 saved, 3 cancelled, 0 closed); the copy goes
// again when it was cancelled or when Define raised.
int RedefineListing(const std::string& Name, const std::function<int(uint8_t Kind, const std::string& Name)>& Define);
