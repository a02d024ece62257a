// The verification of a company's data files: every file of the company run
// through the file checker (locally, or by the data server in client/server
// mode), the problems gathered in an error table, and the user's choice of
// listing them, deleting the erroneous records, or going on.
#pragma once

#include <functional>
#include <string>

#include "core/ZQ7Fitxers.h"
#include "platform/rtl/StringList.h"

class TZQ7Taula;

using TVerifyProgress = std::function<void(const std::string& Text)>;
// A progress routine that does nothing, for callers without a window.
void NoProgress(const std::string& Text);

// Checks the files of Company named by Definitions 17 onwards (up to the first
// unnamed one, Count the last index, callers pass 71) with Extension "DBF" or
// "RCF" (a backup's copies). Messages gets the lines for the maintenance log.
// True when the verification ran to its end and the user did not leave, or
// when it is switched off ("ZQ7NVERI.ZQ7" in the program folder, "DBF" only).
bool VerifyCompanyFiles(ZQ7Fitxers& Definitions, int Count, const std::string& Company, TStrings& Messages,
                        const TVerifyProgress& Progress, const std::string& Extension);

// Adds every complete entry of a verification report (on the data server in
// client/server mode) to the error table, which the first entry creates.
void LoadVerificationReport(const std::string& ReportFileName);
// The error table of the verification under way, or null: FICHERO C8,
// REGISTRO N10, DESCRIP C40, ERROR C20.
TZQ7Taula* VerificationErrorTable();
// Closes the error table and deletes its files.
void FreeVerificationErrorTable();

// Deletes the records the error table names, file by file, and adds one line
// per file with the number deleted to Messages. With "RCF" the backup's
// copies are put in place of a working table for the time of the deletion.
void DeleteErroneousRecords(TZQ7Taula* ErrorTable, const std::string& Extension, TStrings& Messages);

// The choice offered once errors were found: 9 deletes the erroneous records,
// 10 goes on without deleting, anything else leaves (the verification answers
// false). The window layer installs its window, which may list the table.
// Without one the answer is 10: nothing is deleted without the user's say,
// and the maintenance log notes that erroneous records were found.
constexpr int VerifyChoiceDelete = 9;
constexpr int VerifyChoiceContinue = 10;
struct TVerificationHooks {
  std::function<int(TZQ7Taula& ErrorTable)> ChooseAction;
};
extern TVerificationHooks VerificationHooks;
