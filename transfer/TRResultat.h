// transfer/TRResultat.h: the warnings of a transfer run (the results window
// that shows them joins this unit with the windows).
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "platform/rtl/StringList.h"
#include "platform/rtl/Variant.h"

// The warnings of all companies of one run, in order: the transfer window
// creates the list when a run starts and frees it at its end.
extern std::unique_ptr<TStringList> TransferWarnings;
// Counts every AddTransferWarning, stored or not. The product's driver sets it
// to 0 when a company starts; above 0 at the end means its database is dropped.
extern int TransferWarningCount;

// At most this many warnings are stored; then one closing line (text 20006).
constexpr int MaxTransferWarnings = 2500;

// Counts the warning and stores it, unless it repeats the last line or the
// list is full. Outside a run (no list) it is only counted.
void AddTransferWarning(const std::string& Text);

// Text number TextNumber of the language library with the values put in; with
// no library (or placeholders that do not fit) the number and the values, which
// still say which record it was.
std::string TransferWarningText(int TextNumber, const std::vector<Variant>& Args);

// While it lives, a numeric field of an older table whose bytes are not a
// number (it would move as no value or 0) is a warning naming the company,
// the table, the record and the field (text 20025), once per field and record.
class TUnreadableNumberWarnings {
public:
    explicit TUnreadableNumberWarnings(const std::string& Company);
    ~TUnreadableNumberWarnings();
    TUnreadableNumberWarnings(const TUnreadableNumberWarnings&) = delete;
    TUnreadableNumberWarnings& operator=(const TUnreadableNumberWarnings&) = delete;
};
// What the results window lists without its company being dropped: a skip
// the user chose, a value the new tables have no place for. Created and freed
// with the warnings; not counted as warnings. The same cap applies.
extern std::unique_ptr<TStringList> TransferNotes;
void AddTransferNote(const std::string& Text);

// A numbered text of the interface language, or Default (Spanish) when the
// language library lacks it; FormatWithArgs with Args when given.
std::string TransferText(int Number, const char* Default);
std::string TransferText(int Number, const char* Default, std::initializer_list<Variant> Args);

// What the results window (TRMultipleResultat) shows at the end of a run.
struct TTransferResults {
    // The frames' tags and captions: the design caption, or for the payroll
    // product texts 19825 and 19826.
    int OkTag = 0;
    int ErrorTag = 0;
    std::string OkCaption = "Empresas transformadas";
    std::string ErrorCaption = "Empresas transformadas";
    std::string MovedText;   // MemoEmpresesOk: the moved companies joined by ", "
    std::string ErrorText;   // MemoEmpresesError: each error, then each warning, CR LF after every line
    // The notes' frame (text 19827): what the rules left out or changed,
    // which is neither an error nor a warning; CR LF after every line.
    std::string NotesCaption = "Notas";
    std::string NotesText;
};

TTransferResults BuildTransferResults(const std::string& ProductCode, const TStringList& Moved,
                                      const TStringList& Errors, const TStringList& Warnings,
                                      const TStringList& Notes = TStringList());

// The copy button's text: each frame's caption underlined with "-", then its
// memo, each block ended by a blank line (CR LF throughout); the notes' frame
// only when it holds any.
std::string TransferResultsClipboardText(const TTransferResults& Results);
