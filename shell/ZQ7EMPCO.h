// Whole companies as sets of files: a new company made from the program's
// master company, and a company renumbered with its images.
#pragma once

#include <functional>
#include <string>
#include <vector>

// Where the master company lies: the program folder; for DRAVONE the
// program folder + "NN" + year + "\", the year being Exercise within 2009 and
// the version's year (2000 + the first two digits of VersionText1).
std::string MasterCompanyFolder(int Exercise);
// The master company's table of file definition Number: the master folder +
// table prefix + characters 3-5 of the definition's name + "NN.DBF".
std::string MasterCompanyTable(int Number, int Exercise);

// Creates company Number in DestFolder from the master company (each company
// file definition's table and memo, its indexes rebuilt), copies the current
// user's access record of PreviousCompany (when the user is not the first
// one) and stamps the program's data version. A failure removes every file
// this creation made, shows message 432 and answers false.
bool CopyCompanyData(const std::string& DestFolder, const std::string& Number, int Exercise,
                     const std::string& PreviousCompany);

// The file renames of a renumbering; tests replace it to make one fail.
extern std::function<bool(const std::string& Old, const std::string& New, bool OnServer)> RenumberRenameFile;

enum class TRenumberResult { Done, InUse, Failed };
// Renames every file of company Old of Folder (the company files of every
// definition from the last down to the company table, any extension) and its
// images in Folder + "IMG\" to company New. The company table is held
// exclusively until its own turn (InUse, nothing touched, when it cannot be).
// A failed rename puts every file and image back under its old name (and
// any file that stood under a new name) and answers Failed. Done logs the
// change (kind 19) with the company's name.
TRenumberResult RenumberCompany(const std::string& Folder, const std::string& Old, const std::string& New,
                                const std::string& CompanyName);

// What a copy of a company to another folder asks of its window.
struct TCompanyCopyCalls {
    // Whether to copy the images too (message 458): mrYes, mrNo, anything
    // else gives the copy up before a file is touched.
    std::function<int()> AskImages;
    // Pending window messages, between files.
    std::function<void()> ProcessMessages;
};
// The file copies of a company copy; tests replace it to make one fail.
extern std::function<bool(const std::string& From, const std::string& To)> CompanyCopyFile;
enum class TCompanyCopyResult { Done, InUse, GivenUp, Failed };
// Copies every file of company Number of Source (the company files of every
// definition, the program's counter and access tables) to Target, with its
// record images when asked. The company table is held exclusively until its
// own turn (InUse, nothing touched, when it cannot be; the open company is
// closed for the copy and opened again afterwards). Files of that company
// already in Target wait aside and are dropped once the copy is whole; a
// failed copy removes what it copied and puts them back (Failed).
TCompanyCopyResult CopyCompanyToFolder(const std::string& Source, const std::string& Target,
                                       const std::string& Number, const TCompanyCopyCalls& Calls);
// Copies the image files of every record of definition FileIndex's table of
// company Number from Source + "IMG\" to Target + "IMG\": those of this
// company (table + "$Z" + nnn + "$$" + code) and the shared ones (table +
// code). A table that cannot be opened has none; false at the first failed
// copy.
bool CopyRecordImages(int FileIndex, const std::string& Source, const std::string& Target,
                      const std::string& Number, const std::function<void()>& ProcessMessages = nullptr);
// The definitions whose records own image files.
bool IsImageTable(const std::string& DefinitionName);

// The year of the open company's exercise: I_EJERCIC, else the year of
// I_INI_EJER, else the program date's year (also with no company open).
int CurrentExerciseYear();
