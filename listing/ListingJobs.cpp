/*
 * Runs listings for a printer, preview, designer, export, mail or device destination, in the
 * foreground or on worker threads. RunListing loads a listing into a new job, applies the control
 * variables, binds the tables, then carries out the destination itself or queues the job. The
 * queue runs one job at a time: its thread posts FinishListingJob to the main thread, which
 * removes it and resumes the next. A previewed job can be kept in LastListingJob, shown again, and
 * rerun by RerunListingJob. For a worker, ConnectionMode is 2 during binding, so request tables
 * are located first and opened on the job's thread.
 */
#include "listing/ListingJobs.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <exception>

#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7OENPR.h"
#include "core/ZQ7VGLOB.h"
#include "core/ZQ7VGLOBPrinters.h"
#include "core/zq7Idiom.h"
#include "correspondence/ZQ7SPOOL.h"
#include "expr/aliases.h"
#include "listing/DeviceUnits.h"
#include "listing/INFORME3.h"
#include "listing/LlibreriaInformes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/MainThread.h"
#include "platform/ui/Printers.h"
#include "platform/win/WinFiles.h"
#include "printing/TaulesTemporals.h"
#include "printing/ZQ7PRNDL.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"

// The front element is the running job and the others wait in order. The vector owns the jobs, so
// a raw pointer to one holds only until its entry is erased or its new owner lets it go.
std::vector<std::unique_ptr<TZQ7ImpThread>> PrintJobQueue;
// The one job kept after its preview returned 8, together with its runner and tables. Overwriting
// it without calling FreeBackgroundListing first would skip its AfterRun and the release of its
// temporary tables.
std::unique_ptr<TZQ7ImpThread> LastListingJob;
std::function<void()> LastListingChanged;
std::function<void(const std::string& ListingName, const std::string& Title)> LastListingProcedure;
TListingJobWindowHooks ListingJobWindowHooks;
TPointOfSaleDevices PointOfSaleDevices;
// One-shot request: RunListing and RerunListingJob copy it into the report's ShowPrintDialog and
// clear it at once, so it serves a single run.
bool AskPrintDialog = false;
bool PreviewPrinted = false;

namespace {

// Control variables travel among the ordinary listing variables as one string: the name between
// two of these marks, then the value. COPIAS between marks followed by 3 carries the value 3.
const char kMark = '\002';
// Filler of an unused slot in a job's fixed Variables array. It is not the empty string, because
// an empty entry is a legal listing variable, and as it does not begin with kMark it cannot match
// a control variable.
const std::string kEmptySlot = "\001";
bool trayShown = false;
// The job of the foreground request whose preview is being shown.
ListingJob* previewJob = nullptr;

[[noreturn]] void notBuilt(const std::string& What) { throw Exception(What + " is not built"); }

std::string captionOf(TZQ7Idioma* Language, int Number) {
    return Language ? Language->CaptionText(Number) : std::string();
}

std::string text(int Number, const std::string& Default) {
    const std::string t = captionOf(ZQ7GLOB->Idioma.get(), Number);
    return t.empty() ? Default : t;
}

// The entry's value when it starts with Prefix (up to 1000 characters).
bool entryValue(const std::string& Entry, const std::string& Prefix, std::string& Value) {
    // An entry shorter than Prefix compares unequal, so no length test is needed. Value is touched
    // only on a match, which lets a loop over many entries keep the last one found.
    if (Entry.compare(0, Prefix.size(), Prefix) != 0) return false;
    Value = Entry.substr(Prefix.size(), 1000);
    return true;
}

std::string marked(const std::string& Name) { return std::string(1, kMark) + Name + kMark; }

TFitxerDLL* firstLanguageFile() {
    TZQ7Idioma* l = ZQ7GLOB->Idioma.get();
    return l && l->Library ? l->Library.get() : nullptr;
}

// Destinations 4 to 7: the run goes as text to device slot 0 to 3.
void applyDeviceSlot(TInforme& Report, uint8_t Destination) {
    // Destination 4 gives slot 0 and 7 gives slot 3. The range is not checked here; callers come
    // with 4 to 7 only.
    const int slot = Destination - 4;
    // Both hooks are called without a further test, SlotPrinter just below and Sequence during the
    // run, so a missing one has to stop here with a message that names the slot.
    if (!PointOfSaleDevices.SlotPrinter || !PointOfSaleDevices.Sequence)
        notBuilt("Printing on point-of-sale device slot " + std::to_string(slot) + " (the point-of-sale devices)");
    Report.SetPrinter(PointOfSaleDevices.SlotPrinter(slot));
    Report.RawDeviceText = true;
    // The slot is captured by value since the lambda outlives this call, while the Sequence hook
    // is read from the global each time.
    Report.DeviceSequence = [slot](int N) { return PointOfSaleDevices.Sequence(slot, N); };
    Report.DeviceTextConversion = PointOfSaleDevices.TextConversion;
    Report.SetFuenteAlternativa(true);
}

std::string spoolFolder() { return ClientServerMode ? TempFolder() : ZQ7GLOB->DataFolder; }

bool printsOnPrinter(uint8_t Destination) { return Destination == ldPrinter || (Destination >= 4 && Destination <= 7); }

// AfterRun returns true when it has dealt with the temporary tables itself; otherwise, or without
// an AfterRun, they are released here. Call this before the job is destroyed, because the alias
// list is reached through its runner.
void releaseJob(ListingJob& Job) {
    bool released = false;
    if (Job.AfterRun) released = Job.AfterRun(Job);
    if (!released && Job.Runner && Job.Runner->LListaAliases()) ReleaseJobTemporaryTables(*Job.Runner->LListaAliases());
}

void reportFailure(const std::string& Title, const std::string& What) {
    const std::string caption = text(5102, "Listados en Curso");
    std::string message = Title.empty() ? What : Title + ":\n" + What;
    try {
        ShowMessageBox(message, dkError, dbOK, 0, caption);
    } catch (const std::exception&) {
        // no dialog installed: the error output still says it
        std::fprintf(stderr, "%s\n", message.c_str());
    }
}

std::string errorText(std::exception_ptr E) {
    try {
        std::rethrow_exception(E);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// What stopped a run: the page's own error behind the run's general one.
std::string runError(TInforme3& Runner, std::exception_ptr E) {
    if (Runner.Loaded() && !Runner.GetReport().LastRunError.empty()) return Runner.GetReport().LastRunError;
    return errorText(E);
}

// The tables of the request bound under their aliases (step 15).
void bindTables(TInforme3& Runner, const std::vector<int>& FileNumbers, const std::vector<std::string>& AliasNames,
                const std::vector<TZQ7TaulaAmbTemporal*>& TemporaryTables) {
    TLlistaAliases& aliases = *Runner.LListaAliases();
    for (size_t i = 0; i < FileNumbers.size(); ++i) {
        if (FileNumbers[i] < 0) continue;
        const std::string alias = i < AliasNames.size() ? AliasNames[i] : std::string();
        // An alias that starts with '*' means a temporary table, and its number is then an index
        // into TemporaryTables, not a file number. Alias *LINEAS with number 0 shares
        // TemporaryTables[0] and registers it as LINEAS.
        if (alias.empty() || alias[0] != '*') {
            auto* t = new TZQ7TaulaAmbTemporal(&Runner);
            TZQ7Taula* table = t;
            // In mode 2 the table only gets its location and is not opened here;
            // TZQ7ImpThread::Execute opens the inactive ones later, on the worker thread.
            if (ConnectionMode == 2) AssignTableLocation(table, FileNumbers[i]);
            else OpenTableByNumber(table, static_cast<int16_t>(FileNumbers[i]));
            std::string name = alias;
            // Without an alias the table answers to the name of its file. A number past the end of
            // Fitxers leaves the name empty.
            if (name.empty() && FileNumbers[i] < static_cast<int>(ZQ7GLOB->Fitxers.size()))
                name = ZQ7GLOB->Fitxers[static_cast<size_t>(FileNumbers[i])].Name;
            aliases.AddAlias(name, t, true);
            continue;
        }
        const size_t n = static_cast<size_t>(FileNumbers[i]);
        if (n >= TemporaryTables.size() || !TemporaryTables[n])
            throw Exception("The temporary table of alias " + alias + " is not given");
        TZQ7TaulaAmbTemporal* t = ShareTemporaryTable(*TemporaryTables[n]);
        try {
            t->OpenWithRetry();
        } catch (...) {
            // The share is not in the alias list yet, so a later ReleaseJobTemporaryTables would
            // not find it; it has to be given back here when the open fails.
            FreeTemporaryTable(t);
            throw;
        }
        aliases.AddAlias(alias.substr(1, 100), t, true);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Control variables

bool HasControlVariable(const std::string& Name, const std::vector<std::string>& Variables) {
    // The closing mark is part of the prefix, so a longer name that merely begins with Name does
    // not match. Whatever value follows is ignored.
    const std::string prefix = marked(Name);
    for (const std::string& v : Variables)
        if (v.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

bool GetControlVariable(const std::string& Name, const std::vector<std::string>& Variables, std::string& Value) {
    // Cleared first, so a missing variable gives false and an empty Value. When a name occurs
    // twice the first entry wins here, whereas in ApplyForcedPrinter the last one does.
    Value.clear();
    const std::string prefix = marked(Name);
    for (const std::string& v : Variables)
        if (entryValue(v, prefix, Value)) return true;
    return false;
}

bool HasJobControlVariable(const ListingJob& Job, const std::string& Name) {
    // The whole array can be passed on, since the filler of the unused slots matches no name.
    return HasControlVariable(Name, std::vector<std::string>(Job.Variables.begin(), Job.Variables.end()));
}

void ApplyForcedPrinter(const std::vector<std::string>& Variables) {
    TSystemPrinter& printer = Printer();
    if (!printer.HasPrinter()) return;   // no device mode without a printer
    // Without an OBLIGAIMPRESORA entry the slot is 1. Value 2 passes 1 to the load, value 0 loads
    // nothing and keeps the present configuration, and other values pass 0.
    int slot = 1;
    std::string value;
    for (const std::string& v : Variables)
        if (entryValue(v, marked("OBLIGAIMPRESORA"), value)) slot = ValInt(Trim(value));
    if (slot != 0) LoadPrinterConfigFromPrinter(ZQ7GLOB->PrinterConfiguration, slot == 2 ? 1 : 0);
}

// Goes through the entries in order and applies those it recognises to the report, the job's
// settings or the runner; where two set the same field, the later one stands. Flags are compared
// whole by is(), so a flag with text after its closing mark is ignored, while entries with a value
// go through entryValue. The runner must be loaded already, because its report is changed
// directly.
void ApplyControlVariables(TInforme3& Runner, const std::vector<std::string>& Variables,
                           TListingRequestSettings& Settings) {
    TInforme& report = Runner.GetReport();
    auto is = [](const std::string& v, const char* Name) { return v == marked(Name); };
    for (const std::string& v : Variables) {
        if (v.empty() || v[0] != kMark) continue;
        std::string value;
        if (entryValue(v, marked("COPIAS"), value)) {
            // The copies are added to those of the listing, not put in their place: a listing with
            // 2 copies and the value 3 gives 2 + 3 - 1 = 4.
            report.NumCopias += ValInt(value.substr(0, 10)) - 1;
        } else if (entryValue(v, marked("PRIMERAETIQUETA"), value)) {
            // The value holds the column of the first label and, after another mark, its row, both
            // counted from 1. So 3, a mark and 2 skip 2 columns and 1 row. Without the second mark
            // the rows to skip stay as they were.
            const auto cut = value.find(kMark);
            report.SkipLabelColumns = ValInt(value.substr(0, cut)) - 1;
            if (cut != std::string::npos) report.SkipLabelRows = ValInt(value.substr(cut + 1)) - 1;
        } else if (entryValue(v, marked("OBLIGABANDEJA"), value)) {
            report.ForcedBin = true;
            // The value is a position in the printer's list of bins, which PrinterBinNumber turns
            // into the bin's own number. The result goes to the global printer configuration too,
            // so it is not confined to this report.
            report.BinNumber = report.Printer() ? PrinterBinNumber(*report.Printer(), ValInt(Trim(value))) : 0;
            ZQ7GLOB->PrinterConfiguration.PaperSource = static_cast<uint16_t>(report.BinNumber);
        } else if (is(v, "PREVIEWCONNUMREG")) {
            Settings.RecordCountCaption = true;
        } else if (is(v, "PREVIEWSINCONFIG")) {
            // Button switches go to both the job's settings and the runner. A new one must set
            // both, or the two would disagree.
            Settings.ConfigButtonEnabled = Settings.DefineButtonEnabled = false;
            Runner.ConfigButtonEnabled = Runner.DefineButtonEnabled = false;
        } else if (is(v, "PREVIEWSINMODIF")) {
            Settings.DefineButtonEnabled = false;
            Runner.DefineButtonEnabled = false;
        } else if (is(v, "PREVIEWENVIOMULTIPLE")) {
            Settings.PreviewKind = 1;
            Runner.PreviewKind = 1;
        } else if (is(v, "IGNORA_MEDIDA_PAPEL")) {
            report.Papel = -1;
        } else if (is(v, "REUSAR_PAGINA_POR_COLUMNAS")) {
            Settings.ReusePageByColumns = true;
        } else if (entryValue(v, std::string(1, kMark) + "PREVIEWBOTONFIN:", value)) {
            // Here, as in PREVIEWTITULO, a colon stands where other names have their closing mark,
            // so the prefix is put together by hand. Only the start of the value is compared,
            // which lets a trailing mark pass; an unknown kind changes nothing.
            static const std::pair<const char*, int> kinds[] = {{"NIMPRES", 1}, {"1EMAIL", 2}, {"NEMAIL", 3},
                                                                {"1FAX", 4},    {"NFAX", 5}};
            for (auto& [k, n] : kinds)
                if (value.compare(0, std::char_traits<char>::length(k), k) == 0) {
                    Settings.PreviewKind = n;
                    Runner.PreviewKind = n;
                    break;
                }
        } else if (is(v, "PREVIEWSINEXPORTNIEMAIL")) {
            Settings.SendButtonEnabled = Settings.ExportButtonEnabled = false;
            Runner.SendButtonEnabled = Runner.ExportButtonEnabled = false;
        } else if (is(v, "PREVIEWSNOEMAILFAX")) {
            Settings.SendButtonEnabled = false;
            Runner.SendButtonEnabled = false;
        } else if (is(v, "PREVIEWSNOEXPORT")) {
            Settings.ExportButtonEnabled = false;
            Runner.ExportButtonEnabled = false;
        } else if (entryValue(v, std::string(1, kMark) + "PREVIEWTITULO:", value)) {
            // The preview window reads its caption and buttons from the runner.
            Settings.PreviewCaption = value.empty() ? value : value.substr(0, value.size() - 1);
            // The last character of the value, where the closing mark stands, is gone by now:
            // Facturas plus a mark has become Facturas.
            Runner.PreviewCaption = Settings.PreviewCaption;
        } else if (is(v, "IMPRIMERAPIDO")) {
            report.FastPrint = true;
        } else if (entryValue(v, marked("CODI_EMAIL"), value)) {
            Settings.EmailCode = value;
        } else if (entryValue(v, marked("EMPRESA_EMAIL"), value)) {
            Settings.EmailCompany = value;
        } else if (entryValue(v, marked("PERSONA_EMAIL"), value)) {
            Settings.EmailPerson = value;
        } else if (entryValue(v, marked("ADRECA_EMAIL"), value)) {
            Settings.EmailAddress = value;
        } else if (entryValue(v, marked("FAX_EMAIL"), value)) {
            Settings.EmailFax = value;
        } else if (entryValue(v, marked("DOMICILIO_EMAIL"), value)) {
            Settings.EmailStreet = value;
        } else if (entryValue(v, marked("LOCALIDAD_EMAIL"), value)) {
            Settings.EmailLocality = value;
        } else if (entryValue(v, marked("NOM_PAIS_EMAIL"), value)) {
            Settings.EmailCountry = value;
        } else if (entryValue(v, marked("ASUNTO_EMAIL"), value)) {
            // A blank subject takes the report's ListingTitle as it is at this moment; a title set
            // afterwards does not reach it.
            Settings.EmailSubject = Trim(value).empty() ? report.ListingTitle : value;
        } else if (entryValue(v, marked("BUSQUEDA_EMAIL"), value)) {
            Settings.EmailSearch = Trim(value);
        } else if (is(v, "NO_RECTIFICAR_PDF")) {
            if (FileExists("C:\\KORVO\\ZQ7_NO_RECTIFICAR_PDF.TXT")) Settings.PdfCorrection = false;
        } else if (is(v, "NO_PAUTADO")) {
            report.SetLinedPaper(false);
        } else if (is(v, "DIALOGO_EXPORTACION_MOSTRAR_XML")) {
            Settings.ExportDialogXml = true;
        } else if (is(v, "NO_HINTAPREVIEW")) {
            Settings.PreviewRecordHints = false;
            report.NoRecordHint = true;
        }
    }
}

// Takes each alias that the listing defines but that has neither a table of its own nor an entry
// from the request, and tries to open a table worked out from the alias name. Names are compared
// in upper case. The spool table is required and its failure stops the run; another table whose
// opening raises a standard exception is left out without a message.
void AddMissingAliases(TInforme3& Runner) {
    TLlistaAliases* aliases = Runner.LListaAliases();
    if (!aliases) return;
    TInforme& report = Runner.GetReport();
    for (TAliasDef* d : report.AliasDefs()) {
        // the listing brought its own table
        if (d->Taula() || (report.AliasDef(d->Alias) && report.AliasDef(d->Alias)->Taula())) continue;
        const std::string name = UpperCase(d->Alias);
        bool present = false;
        for (int i = 0; i < aliases->Count() && !present; ++i) present = UpperCase(aliases->GetItem(i).Name) == name;
        if (present) continue;
        auto* t = new TZQ7TaulaAmbTemporal(&Runner);
        if (name.compare(0, 7, "TQSPOOL") == 0) {
            // The user's outbox: a listing of it without its table would run
            // empty as if nothing were queued.
            try {
                if (!OpenSpoolTable(*t, ZQ7GLOB->SpoolFolder, false, false))
                    throw Exception("No se puede abrir la bandeja de salida " + t->Subdir() + SpoolTableName +
                                    ".DBF");
                aliases->AddAlias(name, t, false);
            } catch (...) {
                delete t;
                throw;
            }
            continue;
        }
        try {
            // The table name is the first five characters of the alias and the company number:
            // alias ABCDEFG with company number 01 gives ABCDE01, looked for in the data folder.
            t->SetTableName(name.substr(0, 5) + ZQ7GLOB->CompanyNumber);
            t->SetSubdir(ZQ7GLOB->DataFolder);
            TZQ7Taula* table = t;
            OpenTableByNumber(table, 1001);
            aliases->AddAlias(name, t, false);
        } catch (const std::exception&) {
            delete t;   // the alias stays missing
        }
    }
}

// Position counts from 1, so 2 gives bins[1]. Zero or less, a position past the end, and a list of
// 100 bins or more all give 0.
int PrinterBinNumber(const TPrinter& Printer, int Position) {
    if (Position <= 0) return 0;
    const std::vector<TPaperBin> bins = Printer.Bins();
    if (bins.size() >= 100 || static_cast<int>(bins.size()) < Position) return 0;
    return bins[static_cast<size_t>(Position - 1)].Number;
}

// The printers are refreshed at each call, and an exception on the way is answered like an absent
// printer, so callers need no handler of their own.
bool PrinterPresent() {
    TSystemPrinter& printer = Printer();
    try {
        printer.Refresh();
        return printer.HasPrinter();
    } catch (const std::exception&) {
        return false;
    }
}

// Besides answering, this shows the message, so call it once per request; on true the caller
// should just give up.
bool NoPrinterAvailable() {
    const bool none = !PrinterPresent();
    if (none) {
        const std::string message =
            text(221, "No hay ninguna impresora disponible. Instale una impresora o compruebe el servidor de impresi\xF3n.");
        ShowMessageBox(message, dkInformation, dbOK, 0, text(5102, "Listados en Curso"));
    }
    return none;
}

std::string MailSpoolBaseName() {
    // The user letter keeps the files of users in one folder apart, and a blank letter is trimmed
    // away. With prefix ZQ and letter A the name is ZQEMLA, to which callers add the extension.
    return spoolFolder() + ZQ7GLOB->TablePrefix + "EML" + Trim(std::string(1, ZQ7GLOB->UserLetter));
}

void DeleteMailSpoolPattern(const std::string& Pattern) {
    const std::string base = MailSpoolBaseName();
    // The search gives bare file names, so the folder is cut from the base, at a slash or a
    // backslash, and put before each name. Without a separator npos + 1 wraps to 0 and the folder
    // is empty.
    const std::string folder = base.substr(0, base.find_last_of("\\/") + 1);
    TZQ1SearchRec search;
    for (int r = ZQ1FindFirst(base + Pattern, 0, search, false); r == 0; r = ZQ1FindNext(search, false))
        ZQ1DeleteFile(folder + search.Name, false);
    ZQ1FindClose(search, false);
}

void DeleteMailSpoolFiles() { DeleteMailSpoolPattern(".*"); }
// Takes just the page copies such as .C01 that the ldEmailPages step makes; numbered pages such as
// .001 stay.
void DeleteMailSpoolCopies() { DeleteMailSpoolPattern(".C??"); }

void DeleteEmailExportFiles() {
    const std::string base = spoolFolder() + ZQ7GLOB->TablePrefix + "EMLC" + Trim(std::string(1, ZQ7GLOB->UserLetter));
    const std::string folder = base.substr(0, base.find_last_of("\\/") + 1);
    TZQ1SearchRec search;
    for (int r = ZQ1FindFirst(base + ".*", 0, search, false); r == 0; r = ZQ1FindNext(search, false))
        ZQ1DeleteFile(folder + search.Name, false);
    ZQ1FindClose(search, false);
}

// Mode 1 shows the preview and goes on to the designer only if the preview answers 6. Other modes
// go straight to the designer, because result starts at 6. The remaining answers are handed to the
// caller, for whom 8 means that the job is to be kept.
int PreviewAndDefine(int Mode, const std::string& ListingName, TInforme3& Runner) {
    int result = 6;
    if (Mode == 1) {
        if (!ListingJobWindowHooks.Preview) notBuilt("The preview window");
        // A runner does not lead back to its job, so the job is looked up: the kept one if this
        // runner belongs to it, else the one that runDestination is previewing now.
        ListingJob* job = LastListingJob && LastListingJob->Job.Runner.get() == &Runner ? &LastListingJob->Job : previewJob;
        if (!job) throw Exception("The preview of " + ListingName + " has no listing job");
        result = ListingJobWindowHooks.Preview(Runner, *job);
    }
    if (result == 6) {
        if (!ListingJobWindowHooks.DefineListing) notBuilt("Defining a request's listing in the designer");
        ListingJobWindowHooks.DefineListing(ListingName, Runner);
    }
    return result;
}

// ---------------------------------------------------------------------------
// The job thread

ListingJob::ListingJob() : VariableList(std::make_unique<TStringList>()) {
    // -1 marks a free file slot and kEmptySlot a free variable slot. RerunListingJob stops at the
    // first of each, so used slots have to follow one another from index 0.
    FileNumbers.fill(-1);
    Variables.fill(kEmptySlot);
}

ListingJob::~ListingJob() = default;

TZQ7ImpThread::TZQ7ImpThread() { Job.Thread = this; }

TZQ7ImpThread::~TZQ7ImpThread() {
    // A std::thread destroyed while still joinable ends the program, so a started job is stopped
    // and joined first. One that was never resumed is not joinable and needs no wait.
    if (thread_.joinable()) {
        RequestStop();
        WaitForEnd();
    }
}

void TZQ7ImpThread::Resume() {
    // A second call does nothing, so FinishListingJob can resume the front job without asking
    // whether it runs already.
    if (thread_.joinable()) return;
    thread_ = std::thread([this] {
        Execute();
        // Set before the finish is posted, so that the WaitForEnd inside FinishListingJob finds it
        // and goes straight to the join.
        ended_ = true;
        // The job cannot be destroyed from its own thread, as it has to be joined first, so the
        // finish is queued to the application object's thread. Without an application object
        // WaitForPrintJobs does the finishing instead.
        if (Job.RerunMode == 0 && QCoreApplication::instance())
            QMetaObject::invokeMethod(QCoreApplication::instance(), [this] { FinishListingJob(this); },
                                      Qt::QueuedConnection);
    });
}

void TZQ7ImpThread::RequestStop() {
    // This only raises a flag on the report, and the run may go on for a while. A caller that
    // needs the job ended must follow with WaitForEnd.
    if (Job.Runner && Job.Runner->Loaded()) Job.Runner->GetReport().CancelRequest = true;
}

void TZQ7ImpThread::WaitForEnd() {
    // The worker passes bitmaps and print requests to the main thread, so a bare join made there
    // could wait forever. Events are handled in slices of up to 20 ms until ended_ is set; the
    // join afterwards covers the steps the thread still takes after setting it.
    while (thread_.joinable() && !ended_) {
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (thread_.joinable()) thread_.join();
}

// The body of a job, run on the worker thread through Resume, or directly on the caller's thread
// when RerunListingJob exports. A failed run leaves its message in Error, which the main thread
// reports later, since an exception that leaves a std::thread ends the program.
void TZQ7ImpThread::Execute() {
    TInforme3& runner = *Job.Runner;
    // The tables located on the main thread open here, on this thread's connection.
    try {
        TLlistaAliases* aliases = runner.LListaAliases();
        for (int i = 0; aliases && i < aliases->Count(); ++i) {
            auto* t = dynamic_cast<TZQ7Taula*>(aliases->GetItem(i).DataSet);
            if (t && !t->Active()) OpenTableByNumber(t, 1001);
        }
    } catch (...) {
        Error = errorText(std::current_exception());
        // The run has not begun, so AfterRun is not called; only the temporary tables are given
        // back.
        if (runner.LListaAliases()) ReleaseJobTemporaryTables(*runner.LListaAliases());
        return;
    }
    try {
        // BeforeRun answers true to cancel. The run is then skipped without an error, but
        // releaseJob below still follows and calls AfterRun.
        const bool cancel = Job.BeforeRun ? Job.BeforeRun(Job) : false;
        if (!cancel) {
            AddMissingAliases(runner);
            TInforme& report = runner.GetReport();
            if (Job.RerunMode == 0) runner.Execute();
            else report.ExportDataAll(false);
            // The report can record an error without throwing. It makes the job fail only if not a
            // single page came out.
            if (!report.LastRunError.empty() && report.PagesProduced() == 0) Error = report.LastRunError;
        }
    } catch (const EAbort& e) {
        Error = e.what();
    } catch (...) {
        Error = runError(runner, std::current_exception());
    }
    try {
        releaseJob(Job);
    } catch (...) {
        // The first error is kept: trouble during the release must not hide why the run itself
        // failed.
        if (Error.empty()) Error = errorText(std::current_exception());
    }
}

void TZQ7ImpThread::SyncPrintRequest(ListingJob& Job) {
    // The whole rerun is moved to the main thread, since it works on the print queue and on
    // globals such as ConnectionMode, which have no lock.
    RunOnMainThread([&] {
        RerunListingJob(Job, 0, "", Job.Runner && Job.Runner->Loaded() && Job.Runner->GetReport().LinedPaper);
    });
}

void TZQ7ImpThread::SyncExportRequest(ListingJob& Job) {
    RunOnMainThread([&] { RerunListingJob(Job, 1, "", false); });
}

// ---------------------------------------------------------------------------
// The queue

void SetPrintJobsTrayIcon(bool Show) {
    // The hook hears of changes only, so callers may repeat the present state, as FinishListingJob
    // does after each job.
    if (Show == trayShown) return;
    trayShown = Show;
    if (ListingJobWindowHooks.TrayIcon) ListingJobWindowHooks.TrayIcon(Show);
}

void QueuePrintJob(std::unique_ptr<TZQ7ImpThread> Job) {
    // The raw pointer is taken first because Job is empty after the move. Only a job that finds
    // the queue empty starts at once; the rest wait for FinishListingJob to resume them.
    TZQ7ImpThread* job = Job.get();
    PrintJobQueue.push_back(std::move(Job));
    if (PrintJobQueue.size() == 1) {
        job->Resume();
        SetPrintJobsTrayIcon(true);
    }
    if (ListingJobWindowHooks.QueueChanged) ListingJobWindowHooks.QueueChanged();
}

void FinishListingJob(TZQ7ImpThread* Job) {
    // The job is looked up by address and not used until it is found, so a call for one that has
    // left the queue already returns here without touching it.
    auto it = std::find_if(PrintJobQueue.begin(), PrintJobQueue.end(), [&](auto& j) { return j.get() == Job; });
    if (it == PrintJobQueue.end()) return;
    std::unique_ptr<TZQ7ImpThread> done = std::move(*it);
    PrintJobQueue.erase(it);
    done->WaitForEnd();
    // Copied now, because the reset below destroys the job these texts live in, and they are shown
    // only at the very end, after the next job has been resumed.
    const std::string error = done->Error, title = done->Job.Title.empty() ? done->Job.ListingName : done->Job.Title;
    done.reset();   // its variable list, runner and tables
    SetPrintJobsTrayIcon(!PrintJobQueue.empty());
    if (!PrintJobQueue.empty()) PrintJobQueue.front()->Resume();
    if (ListingJobWindowHooks.QueueChanged) ListingJobWindowHooks.QueueChanged();
    // A job stopped by the user ends quietly; every other failure is said.
    if (!error.empty() && error != "KV_STOP_THREAD") reportFailure(title, error);
}

bool DiscardPrintJob(int Position) {
    // Position 0 is the running job, which cannot simply be dropped. With 3 jobs queued, positions
    // 1 and 2 are accepted and anything else gives false.
    if (Position < 1 || Position >= static_cast<int>(PrintJobQueue.size())) return false;
    std::unique_ptr<TZQ7ImpThread> job = std::move(PrintJobQueue[static_cast<size_t>(Position)]);
    PrintJobQueue.erase(PrintJobQueue.begin() + Position);
    // Its temporary tables go with it; AfterRun is not called for a run that never was.
    try {
        if (job->Job.Runner && job->Job.Runner->LListaAliases())
            ReleaseJobTemporaryTables(*job->Job.Runner->LListaAliases());
    } catch (const std::exception&) {
    }
    job.reset();
    if (ListingJobWindowHooks.QueueChanged) ListingJobWindowHooks.QueueChanged();
    return true;
}

bool ConfirmStopPrintJobs() {
    if (PrintJobQueue.empty()) return true;
    // Only the answer 6 goes on to the stop. With any other the jobs keep running, and false tells
    // the caller not to quit.
    if (ShowMessageBox(text(5101, "Hay listados en curso. \xBF" "Desea interrumpirlos y salir?"), dkWarning,
                       dbYes | dbNo, 0, text(5102, "Listados en Curso")) != 6)
        return false;
    // The running job stops at its next check point; the waiting ones never run.
    TZQ7ImpThread* running = PrintJobQueue.front().get();
    running->RequestStop();
    running->WaitForEnd();
    PrintJobQueue.clear();
    SetPrintJobsTrayIcon(false);
    return true;
}

void WaitForPrintJobs() {
    // Each turn handles events, among them the queued FinishListingJob, which shortens the queue
    // and resumes the next job. The loop therefore lasts until the last waiting job has ended too.
    while (!PrintJobQueue.empty()) {
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        else {
            // without an event loop the thread's end is taken here
            TZQ7ImpThread* j = PrintJobQueue.front().get();
            j->WaitForEnd();
            FinishListingJob(j);
        }
    }
}

namespace {
// Kept jobs whose preview is open (ShowLastListing); one let go meanwhile
// waits here until that preview closes, so the preview never outlives its job.
std::vector<TZQ7ImpThread*> shownListingJobs;
std::vector<std::unique_ptr<TZQ7ImpThread>> releasedWhileShown;
}  // namespace

void FreeBackgroundListing() {
    if (!LastListingJob) return;
    // Moved out first, so LastListingJob is already empty when AfterRun or LastListingChanged is
    // called. The local pointer destroys the job on return, unless it was handed to
    // releasedWhileShown.
    std::unique_ptr<TZQ7ImpThread> job = std::move(LastListingJob);
    if (std::find(shownListingJobs.begin(), shownListingJobs.end(), job.get()) != shownListingJobs.end())
        releasedWhileShown.push_back(std::move(job));
    else
        releaseJob(job->Job);
    if (LastListingChanged) LastListingChanged();
}

void ShowLastListing() {
    if (!LastListingJob) return;
    // During the preview LastListingJob may be emptied or replaced from inside it, so this call
    // holds on to the address of its own job and compares it afterwards.
    TZQ7ImpThread* shown = LastListingJob.get();
    shownListingJobs.push_back(shown);
    struct Shown {
        // Previews nest, the inner one closing first, so the last element is the one pushed by
        // this call. As a destructor it also runs when the preview throws.
        ~Shown() { shownListingJobs.pop_back(); }
    } guard;
    const int result = PreviewAndDefine(1, shown->Job.ListingName, *shown->Job.Runner);
    const auto released = std::find_if(releasedWhileShown.begin(), releasedWhileShown.end(),
                                       [shown](const auto& j) { return j.get() == shown; });
    // The job was let go during its own preview. The release that FreeBackgroundListing put off is
    // done here, before the job is destroyed.
    if (released != releasedWhileShown.end()) {
        std::unique_ptr<TZQ7ImpThread> job = std::move(*released);
        releasedWhileShown.erase(released);
        releaseJob(job->Job);
        return;
    }
    // only the job shown is let go: a listing kept from inside its preview stays
    if (result != 8 && LastListingJob.get() == shown) FreeBackgroundListing();
}

// ---------------------------------------------------------------------------
// RunListing

namespace {

// Sets the worker connection back to normal whatever happens.
struct TConnectionModeReset {
    ~TConnectionModeReset() {
        // Without this an exception while tables are bound would leave mode 2 behind, and the next
        // foreground request would only locate its tables instead of opening them.
        if (ConnectionMode == 2) ConnectionMode = 1;
    }
};

// Keeps BackgroundListingRun on just while LoadListingByName runs, also when the load throws. The
// destructor clears the flag and does not restore an earlier value, so these scopes must not be
// nested.
struct TLoadForWorker {
    explicit TLoadForWorker(bool On) { BackgroundListingRun = On; }
    ~TLoadForWorker() { BackgroundListingRun = false; }
};

// The destination step of a foreground run; its result for 1 and 3.
int runDestination(uint8_t Destination, ListingJob& Job) {
    TInforme3& runner = *Job.Runner;
    TInforme& report = runner.GetReport();
    switch (Destination) {
        case ldPrinter: {
            TUserPrinterScope printer;
            runner.Execute();
            // An error recorded before the first page becomes an exception, which RunListing
            // reports and turns into ListingRunFailed.
            if (!report.LastRunError.empty() && report.PagesProduced() == 0) throw Exception(report.LastRunError);
            return 0;
        }
        case ldScreen:
        case ldDefine: {
            // a listing previewed from inside a preview hands the outer one back its job
            struct Reset {
                ListingJob* Outer = previewJob;
                ~Reset() { previewJob = Outer; }
            } reset;
            previewJob = &Job;
            return PreviewAndDefine(Destination, Job.ListingName, runner);
        }
        case ldExport:
            report.ExportDataAll(true);
            return 0;
        case 4:
        case 5:
        case 6:
        case 7:
            applyDeviceSlot(report, Destination);
            runner.Execute();
            if (!report.LastRunError.empty() && report.PagesProduced() == 0) throw Exception(report.LastRunError);
            return 0;
        case ldFaxEmail: {
            // Old files go first, because the test for .001 below takes that file as proof that
            // this run produced a page.
            DeleteMailSpoolFiles();
            const std::string name = MailSpoolBaseName();
            // the pages as numbered files beside the name, which the composer sends as one PDF
            if (!report.ExportToFile(true, 7, false, MapPath(name)) || !ZQ1FileExists(name + ".001", false)) {
                ShowMessageBox(text(45019, "No hay datos para listar."), dkInformation, dbOK, 0, text(170, "Atenci\xF3n"));
                if (ZQ1FileExists(name + ".001", false)) ZQ1DeleteFile(name + ".001", false);
                return 0;
            }
            // the composer shows over the wait window
            HideProgressWindow();
            if (!ListingJobWindowHooks.ComposePages) notBuilt("Sending a listing by fax or e-mail (the correspondence composer)");
            // A subject of blanks alone counts as none and gives way to the listing title.
            const std::string subject =
                !Trim(Job.Settings.EmailSubject).empty() ? Job.Settings.EmailSubject : report.ListingTitle;
            ListingJobWindowHooks.ComposePages(Job.Settings, Trim(subject), name);
            return 0;
        }
        case ldEmailPages: {
            // Numbered page copies beside the mail-spool name, for the mail spool writer.
            DeleteEmailExportFiles();
            const std::string base =
                spoolFolder() + ZQ7GLOB->TablePrefix + "EMLC" + Trim(std::string(1, ZQ7GLOB->UserLetter));
            if (!report.ExportToFile(true, 7, false, MapPath(base))) throw Exception(text(45019, "No hay datos para listar."));
            const std::string spool = MailSpoolBaseName();
            auto digits = ZeroPaddedDigits;
            // Turns base.001 into spool.C01, base.002 into spool.C02 and so on, up to 99, the most
            // that two digits hold. The first missing page ends the loop, and so does a copy that
            // cannot be replaced or renamed.
            for (int n = 1; n < 100; ++n) {
                const std::string page = base + "." + digits(n, 3), copy = spool + ".C" + digits(n, 2);
                if (!ZQ1FileExists(page, false)) break;
                if (ZQ1FileExists(copy, false) && !ZQ1DeleteFile(copy, false)) break;
                if (!ZQ1RenameFile(page, copy, false)) break;
            }
            return 0;
        }
        case ldExportFile: {
            std::string name;
            GetControlVariable("FICHERO_A_EXPORTAR", std::vector<std::string>(Job.Variables.begin(), Job.Variables.end()),
                               name);
            // Without a file name the pages go under the mail-spool name as numbered files, after
            // the old ones have been removed.
            if (Trim(name).empty()) {
                DeleteMailSpoolFiles();
                if (!report.ExportToFile(true, 7, false, MapPath(MailSpoolBaseName())))
                    throw Exception(text(45019, "No hay datos para listar."));
                return 0;
            }
            const auto dot = name.find_last_of('.');
            const std::string ext = dot == std::string::npos ? std::string() : UpperCase(name.substr(dot));
            // The extension picks the export kind, in upper or lower case alike; an unknown one,
            // or none, leaves 0.
            int kind = 0;
            if (ext == ".XLS") kind = 3;
            else if (ext == ".PDF") kind = 4;
            else if (ext == ".PW") kind = 7;
            else if (ext == ".XML") kind = 5;
            else if (ext == ".XMLS") kind = 6;
            // Both XML kinds write to a name ending in .XML, so data.xmls becomes data.XML and
            // only kind tells them apart. The dot is sure to exist here, since both kinds come
            // from an extension that was found.
            if (kind == 5 || kind == 6) name = name.substr(0, dot) + ".XML";
            // the name may be the system's (a drive letter): the file goes where that drive is
            name = MapPath(name);
            if (!report.ExportToFile(true, kind, false, name)) throw Exception(text(45019, "No hay datos para listar."));
            if (ext == ".PW" && FileExists(name + ".001")) DeleteFile(name + ".001");
            return 0;
        }
        default: return 0;
    }
}

}  // namespace

// Gives 8 when the preview keeps the job, otherwise the preview's own answer for ldScreen, 6 for a
// finished ldDefine, 2 when a background print is turned down in its preparation, and
// ListingRunFailed after a reported error. Other endings give 0, including a cancelled run and a
// queued job, whose failure is told later by FinishListingJob. FileNumbers and AliasNames run in
// parallel and must have the same length.
uint16_t RunListing(bool Background, uint8_t Destination, const std::string& ListingName, uint16_t TitleText,
                    const std::vector<int>& FileNumbers, const std::vector<std::string>& AliasNames,
                    const std::vector<std::string>& Variables, TListingJobCallback BeforeRun,
                    TListingJobCallback AfterRun, TListingJobNextRecord NextRecord,
                    const std::vector<TZQ7TaulaAmbTemporal*>& TemporaryTables) {
    // Done before the checks, so a preview request that ends early has let go of the kept listing
    // all the same.
    if (Destination == ldScreen) FreeBackgroundListing();
    if (FileNumbers.size() != AliasNames.size())
        throw Exception("N\xBA" " de par\xE1metros Ficheros/Alias no concuerdan");
    TConnectionModeReset connectionReset;
    // Background needs the main thread's event loop to hear of the job's end.
    const bool runInBackground = Background && !(ZQ7GLOB->SwitchFlags & sfNoThreads) &&
                                 !HasControlVariable("NO_THREAD", Variables) && QCoreApplication::instance();
    if (NoPrinterAvailable()) return 0;
    EmbeddedDesignFlag = false;
    // Only printer and device-slot destinations go to a thread. The preview, designer, export and
    // mail steps stay on the caller's thread even when Background is set.
    const bool background = runInBackground && printsOnPrinter(Destination);

    auto thread = std::make_unique<TZQ7ImpThread>();
    ListingJob& job = thread->Job;
    job.Runner = std::make_unique<TInforme3>(nullptr);
    TInforme3& runner = *job.Runner;
    runner.SetLListaAliases(new TLlistaAliases(&runner));
    ApplyForcedPrinter(Variables);
    {
        TLoadForWorker worker(background);
        LoadListingByName(runner, ListingName);
    }
    TInforme& report = runner.GetReport();
    // The title of the second language only for the correspondence in the other language.
    TZQ7Idioma* titles = ZQ7GLOB->Idioma.get();
    if (Destination == ldFaxEmail && ZQ7GLOB->IdiomaSegon &&
        ((ZQ7GLOB->LanguageNumber == 1 && runner.Idioma() == 1) || (ZQ7GLOB->LanguageNumber == 2 && runner.Idioma() == 0)))
        titles = ZQ7GLOB->IdiomaSegon.get();
    const std::string caption = captionOf(titles, TitleText);
    report.JobTitle = ZQ7GLOB->ProgramName + " - " + caption;
    report.ListingTitle = caption;
    runner.Titol = caption;
    ApplyControlVariables(runner, Variables, job.Settings);
    report.ShowPrintDialog = AskPrintDialog;
    AskPrintDialog = false;

    if (printsOnPrinter(Destination) || Destination == ldScreen) {
        // The report prints on its own printer, made on the user's printer: a
        // printer without a device mode gives nothing to print on.
        if (!report.Printer()) return 0;
    }
    if (background && Destination == ldPrinter) {
        // The print preparation comes before any table is bound, so when it is turned down there
        // is nothing to release.
        if (!report.PreparePrintJob(-1)) return 2;
    } else if (background && report.ForzarCopias) {
        report.Copies = report.NumCopias;
    }
    if (background) ConnectionMode = 2;
    bindTables(runner, FileNumbers, AliasNames, TemporaryTables);
    runner.Preview = false;
    if (TFitxerDLL* f = firstLanguageFile()) runner.SetFitxerIdioma(f);

    // The control variables ("\002NAME\002value") are the runner's own,
    // applied above; the listing's variables are the caller's entries.
    for (const std::string& v : Variables)
        if (v != kEmptySlot && (v.empty() || v[0] != kMark)) job.VariableList->Add(v);
    runner.SetVariables(*job.VariableList);
    job.ListingName = ListingName;
    job.Title = captionOf(ZQ7GLOB->Idioma.get(), TitleText);
    // The job's arrays have a fixed size and entries beyond it are not copied, a limit
    // VariableList does not have. RerunListingJob and the export file name work from these copies.
    for (size_t i = 0; i < job.Variables.size() && i < Variables.size(); ++i) job.Variables[i] = Variables[i];
    for (size_t i = 0; i < job.FileNumbers.size() && i < FileNumbers.size(); ++i) {
        job.FileNumbers[i] = FileNumbers[i];
        job.AliasNames[i] = AliasNames[i];
    }
    job.BeforeRun = std::move(BeforeRun);
    job.AfterRun = std::move(AfterRun);
    if (NextRecord) {
        job.NextRecord = std::move(NextRecord);
        // The job lives on the heap inside thread, so its address stays the same when the
        // unique_ptr moves to the queue or to LastListingJob. Its NextRecord stays with it for as
        // long as the runner can call it.
        ListingJob* j = &job;
        runner.SetOnNext([j](TInforme&, TOperacioNext Mode) { return j->NextRecord(*j, Mode); });
    }
    report.BackgroundJob = false;

    if (!background) {
        if (Destination == ldPrinter && !report.PreparePrintJob(-1)) return 0;
        report.ShowPrintDialog = false;
        bool cancel = false;
        uint16_t result = 0;
        try {
            cancel = job.BeforeRun ? job.BeforeRun(job) : false;
            // Only a cancelled preview or export is explained to the user; at other destinations a
            // cancelled run ends without a message.
            if (cancel && (Destination == ldScreen || Destination == ldExport))
                ShowMessageBox(text(45019, "No hay datos para listar."), dkInformation, dbOK, 0,
                               text(170, "Atenci\xF3n"));
            if (!cancel) AddMissingAliases(runner);
            // Exports, mail pages and files take the report's First margins as the working ones,
            // whatever the current values are.
            if (Destination == ldExport || Destination >= ldFaxEmail) {
                report.SetMarIz(report.FirstMarIz());
                report.SetMarDe(report.FirstMarDe());
                report.SetMarSu(report.FirstMarSu());
                report.SetMarIn(report.FirstMarIn());
            }
            if (!cancel && Destination <= ldExportFile) {
                const int r = runDestination(Destination, job);
                if (Destination == ldScreen || Destination == ldDefine) result = static_cast<uint16_t>(r);
                if (Destination == ldScreen && r == 8) {
                    // a job kept meanwhile (a listing previewed from this preview) is let go
                    // as any other, its routines and temporary tables with it
                    FreeBackgroundListing();
                    // The return below leaves out releaseJob, because a kept preview still needs
                    // its runner and tables. From here on LastListingJob owns the job and thread
                    // is empty.
                    LastListingJob = std::move(thread);   // the preview keeps the job
                    if (LastListingChanged) LastListingChanged();
                    return 8;
                }
                if (Destination == ldDefine) result = 6;
            }
        } catch (const EAbort&) {
            // the user stopped the run
        } catch (...) {
            reportFailure(job.Title.empty() ? ListingName : job.Title, runError(runner, std::current_exception()));
            // The user has seen the message by now; this value only tells the caller that the run
            // failed.
            result = ListingRunFailed;
        }
        // Reached after a cancelled, stopped or failed run as well, so AfterRun is called in each
        // of these cases and the tables do not outlast the request.
        releaseJob(job);
        return result;
    }

    // Background: the job's thread opens the tables, runs and ends on the main thread.
    report.BackgroundJob = true;
    ListingJob* j = &job;
    report.SyncPrintRequest = [j] { TZQ7ImpThread::SyncPrintRequest(*j); };
    report.SyncDrawBitmap = [](const TBitmap& Bitmap, const TTwipsBox& Box, TCanvas& Canvas, TPrinter* Printer) {
        // The inner lambda holds references to the arguments of this call, so it relies on
        // RunOnMainThread returning only after the drawing is done.
        RunOnMainThread([&] { StretchBitmapToCanvas(Bitmap, Box, Canvas, Printer); });
    };
    if (Destination != ldPrinter) {
        try {
            // Done before the job is queued, so missing device hooks are told at once and the job
            // is released here without holding up the queue.
            applyDeviceSlot(report, Destination);
        } catch (...) {
            reportFailure(job.Title.empty() ? ListingName : job.Title, errorText(std::current_exception()));
            releaseJob(job);
            return ListingRunFailed;
        }
    }
    // From this call on the job belongs to the queue and may be running already, so job, runner
    // and report must not be touched afterwards.
    QueuePrintJob(std::move(thread));
    return 0;
}

// ---------------------------------------------------------------------------
// Re-running a job (the preview's print and export of a kept job)

void RerunListingJob(ListingJob& Job, int Mode, const std::string& ExportFileName, bool LinedPaper) {
    // Builds a new job from the old one's listing name, variables, tables and callbacks, since the
    // old job may still be in its preview. Mode 1 exports at once on this thread. Mode 0 prints,
    // through the queue when threads are allowed and otherwise right here.
    const bool background =
        !(ZQ7GLOB->SwitchFlags & sfNoThreads) && !HasJobControlVariable(Job, "NO_THREAD") && QCoreApplication::instance();
    std::vector<std::string> kept;
    for (const std::string& v : Job.Variables) {
        if (v == kEmptySlot) break;
        kept.push_back(v);
    }
    std::vector<int> files;
    std::vector<std::string> aliases;
    for (size_t i = 0; i < Job.FileNumbers.size() && Job.FileNumbers[i] >= 0; ++i) {
        if (!Job.AliasNames[i].empty() && Job.AliasNames[i][0] == '*') continue;
        files.push_back(Job.FileNumbers[i]);
        aliases.push_back(Job.AliasNames[i]);
    }
    auto thread = std::make_unique<TZQ7ImpThread>();
    ListingJob& job = thread->Job;
    job.Runner = std::make_unique<TInforme3>(nullptr);
    TInforme3& runner = *job.Runner;
    runner.SetLListaAliases(new TLlistaAliases(&runner));
    ApplyForcedPrinter(kept);
    {
        TLoadForWorker worker(background);
        LoadListingByName(runner, Job.ListingName);
    }
    TInforme& report = runner.GetReport();
    ApplyControlVariables(runner, kept, job.Settings);
    report.ShowPrintDialog = AskPrintDialog;
    AskPrintDialog = false;
    if (Job.Runner && Job.Runner->Loaded()) {
        TInforme& old = Job.Runner->GetReport();
        // The new runner has loaded the listing afresh, so the state and answers of the listing's
        // prompts are carried over from the first run.
        report.PromptCounter = old.PromptCounter;
        report.PromptIds.Assign(old.PromptIds);
        report.PromptAnswers.Assign(old.PromptAnswers);
    }
    report.JobTitle = ZQ7GLOB->ProgramName + " - " + Job.Title;
    report.ListingTitle = Job.Title;
    // The page count of the first run serves as a hint for the print preparation: 12 pages give
    // 12, while 0 pages or an unloaded runner ends up as -1, the value RunListing passes when it
    // has no count.
    const int pageHint = Job.Runner && Job.Runner->Loaded() ? Job.Runner->GetReport().PagesProduced() : -1;
    if (background && !report.PreparePrintJob(pageHint > 0 ? pageHint : -1)) return;
    // Set after the control variables, so the caller's choice overrides a NO_PAUTADO among them.
    report.SetLinedPaper(LinedPaper);
    TConnectionModeReset connectionReset;
    if (background && Mode == 0) ConnectionMode = 2;
    bindTables(runner, files, aliases, {});
    // The other tables of the first run, on the same files (temporary ones shared and counted).
    TLlistaAliases* source = Job.Runner ? Job.Runner->LListaAliases() : nullptr;
    for (int i = runner.LListaAliases()->Count(); source && i < source->Count(); ++i) {
        TLlistaAliasItem& item = source->GetItem(i);
        auto* s = dynamic_cast<TZQ7Taula*>(item.DataSet);
        if (!s) continue;
        TZQ7Taula* t = nullptr;
        // Only a temporary table with a FileCounter is shared. Any other gets a table object of
        // its own on the same folder and name, so the two jobs do not move each other's record
        // position.
        if (auto* temp = dynamic_cast<TZQ7TaulaAmbTemporal*>(s); temp && temp->FileCounter) {
            t = ShareTemporaryTable(*temp);
        } else {
            t = new TZQ7TaulaAmbTemporal(&runner);
            t->SetSubdir(s->Subdir());
            t->SetTableName(s->TableName());
        }
        if (ConnectionMode != 2) OpenTableByNumber(t, 1001);
        runner.LListaAliases()->AddAlias(item.Name, t, false);
    }
    if (Mode == 0) ConnectionMode = 1;
    if (TFitxerDLL* f = firstLanguageFile()) runner.SetFitxerIdioma(f);
    runner.Preview = false;
    for (const std::string& v : kept) job.VariableList->Add(v);
    runner.SetVariables(*job.VariableList);
    job.ListingName = Job.ListingName;
    job.Title = Job.Title;
    job.Variables = Job.Variables;
    job.FileNumbers = Job.FileNumbers;
    job.AliasNames = Job.AliasNames;
    job.BeforeRun = Job.BeforeRun;
    job.AfterRun = Job.AfterRun;
    if (Job.NextRecord) {
        job.NextRecord = Job.NextRecord;
        ListingJob* j = &job;
        runner.SetOnNext([j](TInforme&, TOperacioNext M) { return j->NextRecord(*j, M); });
    }
    if (Mode == 1) {
        // Makes Execute take the ExportDataAll branch. It runs to its end on this thread and
        // releases the job itself, and no FinishListingJob follows, which is why the error is
        // reported here.
        job.RerunMode = 1;
        thread->ExportFileName = ExportFileName;
        report.BackgroundJob = false;
        thread->Execute();
        if (!thread->Error.empty() && thread->Error != "KV_STOP_THREAD") reportFailure(job.Title, thread->Error);
        return;
    }
    if (background) {
        report.BackgroundJob = true;
        ListingJob* j = &job;
        report.SyncPrintRequest = [j] { TZQ7ImpThread::SyncPrintRequest(*j); };
        report.SyncDrawBitmap = [](const TBitmap& Bitmap, const TTwipsBox& Box, TCanvas& Canvas, TPrinter* Printer) {
            RunOnMainThread([&] { StretchBitmapToCanvas(Bitmap, Box, Canvas, Printer); });
        };
        QueuePrintJob(std::move(thread));
        return;
    }
    if (!report.PreparePrintJob(pageHint > 0 ? pageHint : -1)) return;
    report.ShowPrintDialog = false;
    report.SetLinedPaper(LinedPaper);
    try {
        const bool cancel = job.BeforeRun ? job.BeforeRun(job) : false;
        if (!cancel) {
            AddMissingAliases(runner);
            TUserPrinterScope printer;
            runner.Execute();
        }
    } catch (const EAbort&) {
    } catch (...) {
        reportFailure(job.Title, errorText(std::current_exception()));
    }
    // Follows a cancelled or failed run as well. The thread object was never resumed, so
    // destroying it on return needs no join.
    releaseJob(job);
}
