// The print road's entry: the request a listing window hands on (listing
// name, title text, tables, the 101 variable slots with the print bar's
// control variables, the three routines) and the hand-over to the job runner
// or, for the screen, to the preview.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "listing/CINFORME.h"
#include "listing/ListingJobs.h"

class TInforme3;

// The number of variable slots of a request, and the empty slot's text.
constexpr int kListingSlots = 101;
extern const std::string kEmptySlot;   // "\001"

// The destinations of a run button are the job runner's (ListingJobs.h).
constexpr uint8_t ldMail = ldFaxEmail;

// A request for the job runner. A file number paired with an alias that
// begins with "*" stands for an open temporary table (the job runner's rule).
struct TListingRequest {
    bool Background = false;
    uint8_t Destination = ldPrinter;
    std::string ListingName;
    uint16_t TitleText = 0;
    std::vector<intptr_t> FileNumbers;
    std::vector<std::string> AliasNames;
    std::vector<std::string> Variables;   // 101 slots
    // True from BeforeRun cancels the run; true from AfterRun says the
    // routine released the run's temporary tables itself.
    std::function<bool(TInforme3& Runner)> BeforeRun, AfterRun;
    std::function<bool(TInforme3& Runner, TOperacioNext Mode)> NextRecord;
};

// The job runner's entry, installed by the job runner; its result is the
// job's (0 normally, 2 print dialog cancelled, 4 nothing to show, 8 the
// preview keeps the job).
extern std::function<uint16_t(const TListingRequest& Request)> RunListingHook;

// Modifier flags the print bar sets for one run and the run's steps read:
// Ctrl on print asks the print dialog, Shift on export opens the exported
// file, Ctrl on fax/e-mail asks the page interval to send.
// AskPrintDialog lives with the job runner (ListingJobs.h).
extern bool OpenExportedFile;
extern bool AskMergeRange;
// Listings print their amounts in euros (the bar's currency button).
extern bool ListingCurrencyEuros;

// What the print bar's choices add to the caller's variables.
struct TSlotChoices {
    bool FormatEventAssigned = false;
    int ForcedPrinter = 0;   // 1 main, 2 second; 0 or less none
    int ForcedBin = 0;       // 1-based bin; 0 or less none
    bool RuledPaperShown = true;
};

// The 101 slots of a request: the caller's variables, "\001" in the others,
// then the control variables the bar's choices ask for from the first free
// slot on. A request that does not fit in the slots is refused (Exception).
std::vector<std::string> FillListingSlots(const std::vector<std::string>& Callers, const TSlotChoices& Choices);
// The correspondence variables written from the first empty slot on, each
// name followed by its trimmed text (ten of them: code, company, person,
// address, fax, street, town, country, subject, search).
void AddMailSlots(std::vector<std::string>& Slots, const std::vector<std::string>& Texts);

// Hands a request on: to the installed job runner; without it, to the job
// runner (RunListing) in the foreground. Answers the job's result.
uint16_t RunListingRequest(const TListingRequest& Request);

// Makes the job runner (RunListing) the requests' runner: background prints,
// every destination the runner knows, failures said.
void InstallListingJobRunner();

// The conditions of a request window in one line: each entry a three-digit
// key (the control's tab order) and its text; sorted by key then text, the
// keys dropped; an entry that begins with "-" continues the previous one
// (its "-" becomes a blank), the others are joined with Separator.
std::string JoinByKey(std::vector<std::string> Entries, const std::string& Separator);
// Label + value: "-label value" continues, "label: value" otherwise.
std::string ConditionEntry(const std::string& Label, const std::string& Value);
