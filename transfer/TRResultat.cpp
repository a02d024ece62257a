// transfer/TRResultat.cpp
#include "transfer/TRResultat.h"

#include <set>
#include <tuple>

#include "core/Stdutils.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/Variant.h"
#include "xbase/CB4Tables.h"

// Collects the warnings and notes of a transfer run and turns lists of moved companies, errors,
// warnings and notes into the texts of the results window and its copy button. Warnings are
// counted apart from the stored list, while notes have their own list and leave that count alone.
// Unreadable numbers arrive through a hook on TCB4Table that is set while a
// TUnreadableNumberWarnings lives. BuildTransferResults works on the lists passed to it, not on
// these globals.
std::unique_ptr<TStringList> TransferWarnings;
int TransferWarningCount = 0;

void AddTransferWarning(const std::string& Text) {
    ++TransferWarningCount;
    // The list only lives while a run is on; a step called on its own still
    // counts its warnings, which is what decides the drop.
    if (!TransferWarnings) return;
    TStringList& list = *TransferWarnings;
    const int count = list.Count();
    if (count > 0 && list[count - 1] == Text) return;
    // With 2500 lines stored, the next different text adds the closing line, making 2501; from
    // then on the count is above the cap and nothing more is stored.
    if (count == MaxTransferWarnings) {
        list.Add(ZQ7GLOB->Idioma->Text(20006));
        return;
    }
    if (count > MaxTransferWarnings) return;
    list.Add(Text);
}

// Falls back when the text is missing or Format throws: number 20025 with the values "A" and "7"
// gives "20025 A 7".
std::string TransferWarningText(int TextNumber, const std::vector<Variant>& Args) {
    const std::string text = ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->Text(TextNumber) : std::string();
    try {
        if (!text.empty()) return Format(text, Args);
    } catch (...) {
    }
    std::string out = std::to_string(TextNumber);
    for (const Variant& v : Args) out += " " + v.AsString();
    return out;
}

namespace {

using TNumberPlace = std::tuple<std::string, int, std::string>;
struct TNumberWarnings {
    std::string Company;
    std::set<TNumberPlace> Reported;
};
thread_local TNumberWarnings* numberWarnings = nullptr;

void WarnUnreadableNumber(TCB4Table& Table, TField& Field, const std::string& Bytes) {
    if (!numberWarnings) return;
    const int record = Table.RecNo();
    // The set remembers the table, record and field already reported, so reading the same field
    // again neither adds a line nor raises the warning count.
    if (!numberWarnings->Reported.emplace(Table.TableName(), record, Field.FieldName).second) return;
    AddTransferWarning(TransferWarningText(
        20025, {Variant(numberWarnings->Company), Variant(Field.FieldName), Variant(IntToStr(record)),
                Variant(Table.TableName()), Variant(Trim(Bytes))}));
}

}  // namespace

TUnreadableNumberWarnings::TUnreadableNumberWarnings(const std::string& Company) {
    numberWarnings = new TNumberWarnings{Company, {}};
    TCB4Table::OnUnreadableNumber = WarnUnreadableNumber;
}

TUnreadableNumberWarnings::~TUnreadableNumberWarnings() {
    // The hook goes first, so that it is not left set once its state is deleted.
    TCB4Table::OnUnreadableNumber = nullptr;
    delete numberWarnings;
    numberWarnings = nullptr;
}

std::unique_ptr<TStringList> TransferNotes;

void AddTransferNote(const std::string& Text) {
    if (!TransferNotes) return;
    TStringList& list = *TransferNotes;
    const int count = list.Count();
    if (count > 0 && list[count - 1] == Text) return;
    if (count == MaxTransferWarnings) {
        // The hex escape ends at "s", which is no hex digit, so it stands for a single byte.
        list.Add(TransferText(20006, "Hay m\xE1s avisos que no se muestran."));
        return;
    }
    if (count > MaxTransferWarnings) return;
    list.Add(Text);
}

std::string TransferText(int Number, const char* Default) {
    std::string t = ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->Text(Number) : std::string();
    return t.empty() ? std::string(Default) : t;
}

std::string TransferText(int Number, const char* Default, std::initializer_list<Variant> Args) {
    const std::string pattern = TransferText(Number, Default);
    try {
        return FormatWithArgs(pattern, Args);
    } catch (const std::exception&) {
        // When the values do not fit, the message is still shown, with its placeholders left in.
        return pattern;
    }
}

TTransferResults BuildTransferResults(const std::string& ProductCode, const TStringList& Moved,
                                      const TStringList& Errors, const TStringList& Warnings,
                                      const TStringList& Notes) {
    TTransferResults r;
    r.OkCaption = r.ErrorCaption = TransferText(19729, "Empresas transformadas");
    if (ProductCode == "VL") {
        r.OkTag = 19825;
        r.ErrorTag = 19826;
        r.OkCaption = ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->Text(19825) : std::string();
        r.ErrorCaption = ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->Text(19826) : std::string();
    }
    for (int i = 0; i < Moved.Count(); ++i) r.MovedText += (i ? ", " : "") + Moved[i];
    // Errors first: they say which companies did not get through.
    for (int i = 0; i < Errors.Count(); ++i) r.ErrorText += Errors[i] + "\r\n";
    for (int i = 0; i < Warnings.Count(); ++i) r.ErrorText += Warnings[i] + "\r\n";
    r.NotesCaption = TransferText(19827, "Notas");
    for (int i = 0; i < Notes.Count(); ++i) r.NotesText += Notes[i] + "\r\n";
    return r;
}

std::string TransferResultsClipboardText(const TTransferResults& Results) {
    auto block = [](const std::string& caption, const std::string& text) {
        // The underline has one dash per byte of the caption, five for "Notas". MovedText has no
        // line end of its own, so the first CR LF closes its line and the second leaves the blank
        // one.
        return caption + "\r\n" + std::string(caption.size(), '-') + "\r\n" + text + "\r\n\r\n";
    };
    return block(Results.OkCaption, Results.MovedText) + block(Results.ErrorCaption, Results.ErrorText) +
           (Results.NotesText.empty() ? std::string() : block(Results.NotesCaption, Results.NotesText));
}
