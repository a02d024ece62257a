// The job runner of listing requests: every request window hands its listing
// (name, title text, tables, variables and callbacks) to RunListing, which
// loads it into a fresh runner, binds the tables and sends the run to its
// destination. Printing can go to the queue of background print jobs, which
// run one after another on a thread of their own while the user works on.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "listing/CINFORME.h"

class TInforme3;
class TPrinter;
class TStringList;
class TZQ7ImpThread;
class TZQ7TaulaAmbTemporal;

struct ListingJob;
// BeforeRun: true cancels the run. AfterRun: true when the callback released
// the job's temporary tables itself.
using TListingJobCallback = std::function<bool(ListingJob& Job)>;
using TListingJobNextRecord = std::function<bool(ListingJob& Job, TOperacioNext Mode)>;

// What the request's control variables ask of the run beyond the report's own
// settings: the preview's buttons and caption, the correspondence texts.
struct TListingRequestSettings {
    bool RecordCountCaption = false;
    bool ConfigButtonEnabled = true, DefineButtonEnabled = true;
    bool SendButtonEnabled = true, ExportButtonEnabled = true;
    int PreviewKind = 0;
    std::string PreviewCaption;
    bool ReusePageByColumns = false;
    std::string EmailCode, EmailCompany, EmailPerson, EmailAddress, EmailFax;
    std::string EmailStreet, EmailLocality, EmailCountry, EmailSubject, EmailSearch;
    bool PdfCorrection = true;
    bool ExportDialogXml = false;
    bool PreviewRecordHints = true;
};

// The job record of one listing request.
struct ListingJob {
    ListingJob();
    ~ListingJob();
    std::unique_ptr<TInforme3> Runner;        // owns its alias list and the bound tables
    std::unique_ptr<TStringList> VariableList; // the request's variables but the empty slots
    std::string ListingName;
    std::string Title;                         // caption of the title text, first language
    std::array<int, 16> FileNumbers;
    std::array<std::string, 16> AliasNames;
    std::array<std::string, 101> Variables;
    TListingJobCallback BeforeRun, AfterRun;
    TListingJobNextRecord NextRecord;
    uint8_t RerunMode = 0;                     // 0 print, 1 export
    TListingRequestSettings Settings;
    TZQ7ImpThread* Thread = nullptr;           // the object that carries the record
};

// Carries one job. Foreground runs create it and never start it; a background
// job starts with Resume when it reaches the head of PrintJobQueue.
class TZQ7ImpThread {
public:
    TZQ7ImpThread();
    ~TZQ7ImpThread();
    TZQ7ImpThread(const TZQ7ImpThread&) = delete;
    TZQ7ImpThread& operator=(const TZQ7ImpThread&) = delete;

    ListingJob Job;
    std::string ExportFileName;
    // Why the job did not print; empty when it ran. Set on the job's thread,
    // read on the main thread once the thread has ended.
    std::string Error;

    // Starts the job's thread (once).
    void Resume();
    bool Started() const { return thread_.joinable(); }
    // The thread body; background jobs run it on their thread.
    void Execute();
    // Asks the running report to stop at its next check point.
    void RequestStop();
    // Waits for the thread's end (main thread; serves the main-thread calls
    // the job is waiting for meanwhile).
    void WaitForEnd();
    bool Ended() const { return ended_; }

    // What the report asks of the main thread while it runs off it.
    static void SyncPrintRequest(ListingJob& Job);
    static void SyncExportRequest(ListingJob& Job);

private:
    std::thread thread_;
    std::atomic<bool> ended_{false};
};

// Set by the print button with Ctrl for one run: that run's print shows the
// print dialog (page range, copies). RunListing reads and clears it.
extern bool AskPrintDialog;
// Raised by the preview once it printed its listing; whoever needs to know
// whether a previewed listing reached paper clears it first.
extern bool PreviewPrinted;

// Destinations of RunListing.
constexpr uint8_t ldPrinter = 0, ldScreen = 1, ldExport = 2, ldDefine = 3, ldDevice0 = 4, ldFaxEmail = 8,
                  ldEmailPages = 9, ldExportFile = 10;
// RunListing's result when the destination step failed; the failure was
// reported to the user (a message), never taken for a run.
constexpr uint16_t ListingRunFailed = 0xFFFF;

// The single entry of a listing request (main thread). FileNumbers and
// AliasNames have the same length; an alias "*Name" carries, in the file
// number's place, the index of an open temporary table in TemporaryTables.
// Results: 0, 2 (print dialog of a background print cancelled), the preview's
// result for the screen, 6 for define, ListingRunFailed.
uint16_t RunListing(bool Background, uint8_t Destination, const std::string& ListingName, uint16_t TitleText,
                    const std::vector<int>& FileNumbers, const std::vector<std::string>& AliasNames,
                    const std::vector<std::string>& Variables, TListingJobCallback BeforeRun = {},
                    TListingJobCallback AfterRun = {}, TListingJobNextRecord NextRecord = {},
                    const std::vector<TZQ7TaulaAmbTemporal*>& TemporaryTables = {});

// Control variables: "\002NAME\002value"; "\001" is an empty slot.
bool HasControlVariable(const std::string& Name, const std::vector<std::string>& Variables);
// The value (up to 1000 characters) of the first entry of Name; "" when none.
bool GetControlVariable(const std::string& Name, const std::vector<std::string>& Variables, std::string& Value);
bool HasJobControlVariable(const ListingJob& Job, const std::string& Name);
void ApplyForcedPrinter(const std::vector<std::string>& Variables);
void ApplyControlVariables(TInforme3& Runner, const std::vector<std::string>& Variables,
                           TListingRequestSettings& Settings);
// The number of the printer's bin at the 1-based Position of its list; 0 for
// none (Position 0 or less, beyond the list, or a list of 100 or more).
int PrinterBinNumber(const TPrinter& Printer, int Position);
// Tables for the aliases the listing uses and the runner's list lacks.
void AddMissingAliases(TInforme3& Runner);
// True, after message 221, when no printer can be had.
bool NoPrinterAvailable();
// Whether a printer can be had, without a word.
bool PrinterPresent();
// The mail-spool base name: folder, table prefix, "EML", user letter.
std::string MailSpoolBaseName();
void DeleteMailSpoolPattern(const std::string& Pattern);
void DeleteMailSpoolFiles();
void DeleteMailSpoolCopies();
void DeleteEmailExportFiles();
int PreviewAndDefine(int Mode, const std::string& ListingName, TInforme3& Runner);

// ---- background print jobs (main thread) ----
// Entry 0 runs; the others wait, in arrival order.
extern std::vector<std::unique_ptr<TZQ7ImpThread>> PrintJobQueue;
// The job the preview keeps after closing with result 8.
extern std::unique_ptr<TZQ7ImpThread> LastListingJob;
// Told after the kept job came or went (the main window shows "Volver
// \xDAltima Lista" by it).
extern std::function<void()> LastListingChanged;
// The program's own procedure for a kept listing: its name and title.
extern std::function<void(const std::string& ListingName, const std::string& Title)> LastListingProcedure;
// Appends the job; the first job of an empty queue starts at once.
void QueuePrintJob(std::unique_ptr<TZQ7ImpThread> Job);
// The end of the running job, on the main thread: frees it, reports its
// failure, starts the next.
void FinishListingJob(TZQ7ImpThread* Job);
// Takes the waiting job at Position (1 or more) out of the queue without
// running it; false for the running job or a position outside the queue.
bool DiscardPrintJob(int Position);
void SetPrintJobsTrayIcon(bool Show);
// Asked before the program closes; false keeps it open.
bool ConfirmStopPrintJobs();
// Runs the job's listing again, for the printer (Mode 0) or an export (1).
void RerunListingJob(ListingJob& Job, int Mode, const std::string& ExportFileName, bool LinedPaper);
void ShowLastListing();
void FreeBackgroundListing();
// Waits, serving the main thread's share, until every queued job has ended
// (for programs without an event loop of their own and for tests).
void WaitForPrintJobs();

// The user's point-of-sale devices, installed by the devices unit: a listing
// for device slot Slot (0 ticket printer, 1-3 printers 1-3) is written as
// text to the slot's printer, whose raw job opens the device, writes and
// closes it, with the escape sequences of the slot's device.
struct TPointOfSaleDevices {
    std::function<std::unique_ptr<TPrinter>(int Slot)> SlotPrinter;
    std::function<std::string(int Slot, int Sequence)> Sequence;
    // The device's form of a text line (accents and code page).
    std::function<std::string(const std::string& Text)> TextConversion;
};
extern TPointOfSaleDevices PointOfSaleDevices;

// Installed by the window layer.
struct TListingJobWindowHooks {
    // Shows or removes the tray icon (or its menu entry) of background jobs.
    std::function<void(bool Show)> TrayIcon;
    // The queue changed: the jobs window refreshes when visible.
    std::function<void()> QueueChanged;
    // The preview of a runner's listing: its modal result (8 keeps the job).
    std::function<int(TInforme3& Runner, ListingJob& Job)> Preview;
    // The designer on the request's listing (define): its result.
    std::function<int(const std::string& ListingName, TInforme3& Runner)> DefineListing;
    // The correspondence composer on the listing's pages written beside
    // BaseName (".001" on), prefilled from the request's e-mail settings.
    std::function<void(const TListingRequestSettings& Settings, const std::string& Subject, const std::string& BaseName)>
        ComposePages;
};
extern TListingJobWindowHooks ListingJobWindowHooks;
