// transfer/TRMAIN.h: the migration program's start-up: its command line, the
// product variant taken from the program's file name, the stored connection
// text, the data drive and the one SQL driver of the process, and the batch
// conversion of one report file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class tZQ8BD_Driver;

// Everything the command line decides. Arguments are compared case-sensitively
// on their leading characters; a later argument overrides an earlier one
// unless noted.
struct TTransferOptions {
    int Language = 1;              // "-icat": 2 (Catalan)
    bool ServerGiven = false;      // some "-s" was seen
    std::string Server;            // "-s": at most 100 characters
    std::string User;              // "-u"
    std::string Password;          // "-p": never logged or shown
    bool PasswordGiven = false;    // some "-p" was seen
    std::string PasswordFile;      // "--password-file=FILE"
    bool MySQL = false;            // "-emysql"
    char DriveLetter = 'C';        // "-d": 'A'..'Z', anything else 'C'
    std::string ReportInput;       // "-transifr": upper-cased, trimmed
    std::string ReportOutput;      // "-f": the last one, trimmed
    bool ResultFileGiven = false;  // some "-f" was seen
    std::string ResultFile;        // "-f": the first one, untrimmed
    std::optional<int> Left, Top, Width, Height;  // "-x" "-y" "-w" "-h"
    bool RaiseTransferErrors = false;  // "/ERROR"
    bool SingleImages = false;         // "/IMG=1"
    bool UseSSL = false;               // "/SSL" or "-SSL"

    // Both batch names non-empty: convert one report and end.
    bool BatchConversion() const;
};

// Reads the arguments (without the program's own name).
TTransferOptions ParseTransferArguments(const std::vector<std::string>& Arguments);

// The environment variable a caller may pass the server's password in, so
// that it never stands in the process's arguments, which every user of the
// machine can read.
constexpr const char* kPasswordVariable = "ZQ8_SERVER_PASSWORD";

// The password a run uses: "-p" when given (kept for callers), else the first
// line of the "--password-file" file, else the environment variable's value.
// The file must be a regular file of the user's own, readable by nobody else
// (mode 0600 or 0400); any other raises, naming the file. The variable is
// removed from the environment and its bytes cleared once read.
void ResolveServerPassword(TTransferOptions& Options);
// Clears, in place, what follows "-p" in every such argument, so that the
// process's command line as others see it (/proc/PID/cmdline) no longer
// holds the password. Called once the arguments have been copied.
void BlankPasswordArguments(int argc, char** argv);

// "QF" when the upper-cased program path contains "TRANSQF", else "JX" when it
// contains "TRANSJX", else "".
std::string ProductVariantOf(const std::string& ProgramPath);

// The connection text the SQL drivers read: the server alone, or "localhost"
// without "-s"; with a user, server #1 user #1 scrambled password.
std::string BuildConnectionText(const TTransferOptions& Options);

// The drive of the local data root: 'C' when G: is absent or not ready, or is
// a CD-ROM, or is removable or a RAM disk smaller than 20,000,000 bytes (a
// failed size query gives -1); otherwise 'G'.
char DataRootDriveFor(bool Present, bool Ready, unsigned DriveType, int64_t DiskSize);
// The same for the machine's drive G:.
char DataRootDrive();

// "C:\KORVO\" in client/server mode or when DriveResult is 'C', else "G:\KORVO\".
std::string TransferDataRoot(bool ClientServer, char DriveResult);

// The path the variant is read from: the program as it was started (a link
// keeps its own name; /proc/self/exe would name its target). The running
// executable's path is tested too, so a renamed copy works either way.
void SetTransferProgramPath(const std::string& InvokedPath);
std::string TransferProductVariant();

// The process-wide state that start-up leaves.
const std::string& TransferConnectionText();
std::string TransferDriveLetter();  // one letter, "" after DoneTransferProgram
tZQ8BD_Driver* TransferDriver();
const TTransferOptions& TransferOptions();

// Sets program code, table prefix, host code and language of the global module,
// loads the program's language library ("TR"), stores connection text and drive
// and creates the driver. Language library errors are ignored.
void SetUpTransferProgram(const std::string& ProductCode, const std::string& HostCode);
// Frees the driver, clears the connection text and the drive letter.
void DoneTransferProgram();

// Stores the payroll product's routines into the transfer hooks; those not
// built yet stay empty and their callers report them as unavailable.
void InstallPayrollHooks();

// Converts InputFile through the report-conversion hook and writes OutputFile
// only when the conversion succeeded (true). A missing input file or a failing
// hook raises; without a conversion hook it raises as well, writing nothing.
bool TransformReportFile(const std::string& ProductCode, const std::string& InputFile,
                         const std::string& OutputFile);
