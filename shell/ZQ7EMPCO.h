// Whole companies as sets of files: a new company made from the program's
// master company, and a company renumbered with its images.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The master company's table of file definition Number: ProgramFolder +
// table prefix + characters 3-5 of the definition's name + "NN.DBF".
std::string MasterCompanyTable(int Number);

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

// The year of the open company's exercise: I_EJERCIC, else the year of
// I_INI_EJER, else the program date's year (also with no company open).
int CurrentExerciseYear();
