/*
 * Builds the variable slots of a listing request and starts its job. FillListingSlots lays out the
 * caller's texts with the control variables behind them, and AddMailSlots can add the
 * correspondence data in the slots still empty. RunListingRequest then passes the finished request
 * to RunListingHook, or to runRequest in the foreground while the hook is empty. Either way
 * runRequest turns the tables and routines into the form RunListing takes, once
 * InstallListingJobRunner has set the hook.
 */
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

// Differs from "", so a variable the caller passes as an empty text still counts as a taken slot.
const std::string kEmptySlot = "\001";

std::function<uint16_t(const TListingRequest&)> RunListingHook;

namespace {

// Encloses a control variable's name; its value follows the second mark, as in OBLIGABANDEJA
// between two marks and then 3.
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
    // The unsigned cast matters: accented ANSI bytes would be negative as signed char and be
    // trimmed as blanks.
    size_t b = 0, e = S.size();
    while (b < e && static_cast<unsigned char>(S[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(S[e - 1]) <= ' ') --e;
    return S.substr(b, e - b);
}

}  // namespace

// Example: three caller texts, FormatEventAssigned, ForcedPrinter 2 and no bin put the printer in
// slot 3 and PREVIEWSINCONFIG in slot 4; without ruled paper, NO_PAUTADO goes to slot 5.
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
    // The scan covers the caller's slots too, so a printer forced there keeps the default 0 from
    // being added.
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
    // Stays at 101 when no slot is empty, so the first put refuses the request.
    int at = kListingSlots;
    for (int i = 0; i < kListingSlots; ++i)
        if (Slots[static_cast<size_t>(i)] == kEmptySlot) {
            at = i;
            break;
        }
    // The ten go in a row, so the free slots must lie together at the end, the first of them at 91
    // or lower. A missing text still writes its name, with an empty value.
    for (size_t i = 0; i < 10; ++i)
        put(Slots, at, kMark + names[i] + kMark + trimControls(i < Texts.size() ? Texts[i] : std::string()));
}

bool OpenExportedFile = false;
bool AskMergeRange = false;
bool ListingCurrencyEuros = true;

namespace {

// The request handed to the job runner, in the background when Background.
uint16_t runRequest(const TListingRequest& R, bool Background) {
    // Example: numbers 5 and a table pointer with aliases "A" and "*B" give files 5 and 0, where 0
    // is the table's index in temporaries.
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
    // Wrapped only when set: a wrapper around an empty routine would look callable and throw when
    // called.
    if (R.BeforeRun) before = [f = R.BeforeRun](ListingJob& J) { return f(*J.Runner); };
    if (R.AfterRun) after = [f = R.AfterRun](ListingJob& J) { return f(*J.Runner); };
    if (R.NextRecord) next = [f = R.NextRecord](ListingJob& J, TOperacioNext Mode) { return f(*J.Runner, Mode); };
    std::vector<std::string> aliases = R.AliasNames;
    // Keeps one alias per file: missing ones become empty, surplus ones are dropped.
    aliases.resize(R.FileNumbers.size());
    return RunListing(Background, R.Destination, R.ListingName, R.TitleText, files, aliases, R.Variables, before,
                      after, next, temporaries);
}

}  // namespace

void InstallListingJobRunner() {
    RunListingHook = [](const TListingRequest& R) -> uint16_t { return runRequest(R, R.Background); };
}

uint16_t RunListingRequest(const TListingRequest& Request) {
    if (RunListingHook) return RunListingHook(Request);
    // A program without the job runner installed keeps no queue of jobs:
    // the same runner, in the foreground.
    return runRequest(Request, false);
}

// Example with "; ": "020-to 5", "010Client: 7" and "030Zone: 1" give "Client: 7 to 5; Zone: 1".
std::string JoinByKey(std::vector<std::string> Entries, const std::string& Separator) {
    std::sort(Entries.begin(), Entries.end());
    std::string out;
    bool first = true;
    for (const std::string& e : Entries) {
        std::string t = e.size() > 3 ? e.substr(3) : std::string();
        // A first entry keeps its "-", having nothing to continue.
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

// The "-" stays in the text because JoinByKey looks for it right behind the key.
std::string ConditionEntry(const std::string& Label, const std::string& Value) {
    if (!Label.empty() && Label[0] == '-') return Label + " " + Value;
    return Label + ": " + Value;
}
