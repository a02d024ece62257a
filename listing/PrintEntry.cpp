#include "listing/PrintEntry.h"

#include <algorithm>
#include <memory>

#include "core/ZQ7VGLOB.h"
#include "expr/aliases.h"
#include "listing/INFORME3.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/SysUtils.h"
#include "printing/TaulesTemporals.h"
#include "xbase/ZQ7TAULA.h"

const std::string kEmptySlot = "\001";

std::function<uint16_t(const TListingRequest&)> RunListingHook;
std::function<int(TInforme3&)> ListingPreviewHook;

namespace {

const std::string kMark = "\002";

std::string intText(int Value) { return IntToStr(Value); }

// Writes Text at Slot and moves on; a request that outgrows the slots is
// refused rather than losing a control variable.
void put(std::vector<std::string>& Slots, int& Slot, const std::string& Text) {
    if (Slot < 0 || Slot >= kListingSlots)
        throw Exception("The listing request does not fit in its " + intText(kListingSlots) + " variable slots");
    Slots[static_cast<size_t>(Slot)] = Text;
    ++Slot;
}

std::string trimControls(const std::string& S) {
    size_t b = 0, e = S.size();
    while (b < e && static_cast<unsigned char>(S[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(S[e - 1]) <= ' ') --e;
    return S.substr(b, e - b);
}

}  // namespace

std::vector<std::string> FillListingSlots(const std::vector<std::string>& Callers, const TSlotChoices& Choices) {
    if (Callers.size() > static_cast<size_t>(kListingSlots))
        throw Exception("The listing request does not fit in its " + intText(kListingSlots) + " variable slots");
    std::vector<std::string> slots(kListingSlots, kEmptySlot);
    for (size_t i = 0; i < Callers.size(); ++i) slots[i] = Callers[i];
    // With every slot the caller's there is no free one (kListingSlots).
    int freeSlot = static_cast<int>(Callers.size());
    const std::string forced = kMark + "OBLIGAIMPRESORA" + kMark;
    if (Choices.FormatEventAssigned) {
        if (Choices.ForcedPrinter >= 1) put(slots, freeSlot, forced + intText(Choices.ForcedPrinter));
        if (Choices.ForcedBin >= 1) put(slots, freeSlot, kMark + "OBLIGABANDEJA" + kMark + intText(Choices.ForcedBin));
        put(slots, freeSlot, kMark + "PREVIEWSINCONFIG" + kMark);
    }
    bool hasForced = false;
    for (const std::string& s : slots) hasForced = hasForced || s.compare(0, forced.size(), forced) == 0;
    if (!hasForced) put(slots, freeSlot, forced + "0");
    // Written at the first free slot without taking it.
    if (!Choices.RuledPaperShown) {
        int at = freeSlot;
        put(slots, at, kMark + "NO_PAUTADO" + kMark + "0");
    }
    return slots;
}

void AddMailSlots(std::vector<std::string>& Slots, const std::vector<std::string>& Texts) {
    static const char* const names[] = {"CODI_EMAIL",    "EMPRESA_EMAIL",   "PERSONA_EMAIL",   "ADRECA_EMAIL",
                                        "FAX_EMAIL",     "DOMICILIO_EMAIL", "LOCALIDAD_EMAIL", "NOM_PAIS_EMAIL",
                                        "ASUNTO_EMAIL",  "BUSQUEDA_EMAIL"};
    Slots.resize(kListingSlots, kEmptySlot);
    int at = kListingSlots;
    for (int i = 0; i < kListingSlots; ++i)
        if (Slots[static_cast<size_t>(i)] == kEmptySlot) {
            at = i;
            break;
        }
    for (size_t i = 0; i < 10; ++i)
        put(Slots, at, kMark + names[i] + kMark + trimControls(i < Texts.size() ? Texts[i] : std::string()));
}

namespace {

// A printer or screen run on this thread, for when no job runner is there:
// the tables bound under their aliases, the ordinary variables handed to the
// runner, the routines called around the run, the temporary tables released.
uint16_t runHere(const TListingRequest& R) {
    if (R.Destination != ldPrinter && R.Destination != ldScreen)
        throw Exception("Running a listing to destination " + intText(R.Destination) +
                        " without the listing job runner is not built");
    if (R.Destination == ldScreen && !ListingPreviewHook) throw Exception("The listing preview is not built");
    RegisterListingClasses();
    std::vector<std::unique_ptr<TZQ7Taula>> tables;
    TLlistaAliases aliases;
    TInforme3 runner(nullptr);
    runner.SetLListaAliases(&aliases);
    bool released = false;
    struct Release {
        TLlistaAliases& a;
        bool& done;
        ~Release() {
            if (!done) ReleaseJobTemporaryTables(a);
        }
    } release{aliases, released};
    LoadListingByName(runner, R.ListingName);
    TZQ7Idioma* idioma = ZQ7GLOB->Idioma.get();
    const std::string title = idioma ? idioma->CaptionText(R.TitleText) : std::string();
    runner.Titol = title;
    for (size_t i = 0; i < R.FileNumbers.size(); ++i) {
        if (R.FileNumbers[i] < 0 && (i >= R.AliasNames.size() || R.AliasNames[i].empty() || R.AliasNames[i][0] != '*'))
            continue;
        const std::string alias = i < R.AliasNames.size() ? R.AliasNames[i] : std::string();
        if (!alias.empty() && alias[0] == '*') {
            // The caller's own open table stands in the file-number position.
            auto* open = reinterpret_cast<TZQ7Taula*>(R.FileNumbers[i]);
            aliases.AddAlias(alias.substr(1), open, true);
            continue;
        }
        // Temporary indexes of the run's order need the temporary-table kind.
        tables.push_back(std::make_unique<TZQ7TaulaAmbTemporal>(nullptr));
        TZQ7Taula* t = tables.back().get();
        OpenTableByNumber(t, static_cast<int16_t>(R.FileNumbers[i]));
        aliases.AddAlias(alias.empty() ? ZQ7GLOB->Fitxers[static_cast<size_t>(R.FileNumbers[i])].Name : alias, t, true);
    }
    // The request's variables are the window's data for its routines, read
    // back by position; they are no name and value pairs for the runner.
    if (R.NextRecord)
        runner.SetOnNext([&R, &runner](TInforme&, TOperacioNext Mode) { return R.NextRecord(runner, Mode); });
    if (R.BeforeRun && R.BeforeRun(runner)) {
        if (R.AfterRun) released = R.AfterRun(runner);
        return 0;
    }
    uint16_t result = 0;
    try {
        if (R.Destination == ldScreen) {
            result = static_cast<uint16_t>(ListingPreviewHook(runner));
        } else {
            TUserPrinterScope printer;
            runner.Preview = false;
            runner.ShowPrintDialog = AskPrintDialog;
            runner.Execute();
            if (!runner.GetReport().LastRunError.empty())
                throw Exception("The listing " + R.ListingName + " failed: " + runner.GetReport().LastRunError);
        }
    } catch (...) {
        if (R.AfterRun) released = R.AfterRun(runner);
        throw;
    }
    if (R.AfterRun) released = R.AfterRun(runner);
    return result;
}

}  // namespace

bool OpenExportedFile = false;
bool AskMergeRange = false;
bool ListingCurrencyEuros = true;

void InstallListingJobRunner() {
    RunListingHook = [](const TListingRequest& R) -> uint16_t {
        std::vector<int> files;
        std::vector<TZQ7TaulaAmbTemporal*> temporaries;
        for (size_t i = 0; i < R.FileNumbers.size(); ++i) {
            const std::string alias = i < R.AliasNames.size() ? R.AliasNames[i] : std::string();
            if (!alias.empty() && alias[0] == '*') {
                // The job runner shares temporary tables only: it reopens them
                // for a run that may outlive the caller's window.
                auto* temporary = dynamic_cast<TZQ7TaulaAmbTemporal*>(reinterpret_cast<TZQ7Taula*>(R.FileNumbers[i]));
                if (!temporary) throw Exception("The table of alias " + alias + " is no temporary table");
                files.push_back(static_cast<int>(temporaries.size()));
                temporaries.push_back(temporary);
            } else {
                files.push_back(static_cast<int>(R.FileNumbers[i]));
            }
        }
        // The job may run after the request is gone: the routines are copied.
        TListingJobCallback before, after;
        TListingJobNextRecord next;
        if (R.BeforeRun) before = [f = R.BeforeRun](ListingJob& J) { return f(*J.Runner); };
        if (R.AfterRun) after = [f = R.AfterRun](ListingJob& J) { return f(*J.Runner); };
        if (R.NextRecord) next = [f = R.NextRecord](ListingJob& J, TOperacioNext Mode) { return f(*J.Runner, Mode); };
        return RunListing(R.Background, R.Destination, R.ListingName, R.TitleText, files, R.AliasNames, R.Variables,
                          before, after, next, temporaries);
    };
}

uint16_t RunListingRequest(const TListingRequest& Request) {
    if (RunListingHook) return RunListingHook(Request);
    return runHere(Request);
}

std::string JoinByKey(std::vector<std::string> Entries, const std::string& Separator) {
    std::sort(Entries.begin(), Entries.end());
    std::string out;
    bool first = true;
    for (const std::string& e : Entries) {
        std::string t = e.size() > 3 ? e.substr(3) : std::string();
        if (!first && !t.empty() && t[0] == '-') {
            t.erase(0, 1);
            if (t.empty() || t[0] != ' ') t.insert(0, " ");
            out += t;
        } else {
            if (!first) out += Separator;
            out += t;
        }
        first = false;
    }
    return out;
}

std::string ConditionEntry(const std::string& Label, const std::string& Value) {
    if (!Label.empty() && Label[0] == '-') return Label + " " + Value;
    return Label + ": " + Value;
}
