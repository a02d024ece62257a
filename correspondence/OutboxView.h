// What the correspondence window shows and does of the outbox: the rows'
// colours and times, the orders and ranges of the grid, the page it opens
// on, the queue actions on the entries (resend, cancel) and the selection of
// the outbox listing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TZQ7Taula;

// RGB of a row: the state letter followed by the read-confirmation letter.
uint32_t OutboxStateColour(const std::string& Code);
// S_DIAHORA as "dd/mm-hh:nn"; NoTime (text 1367) for twelve zeros.
std::string OutboxTimeText(const std::string& DiaHora, const std::string& NoTime);
// The state code of the current entry: S_ESTADO and, when the table has it,
// S_EMAILC.
std::string OutboxEntryCode(TZQ7Taula& Outbox);

// ---- orders -----------------------------------------------------------------

// Order 0 state, 1 date, 2 sender, 3 company, 4 address.
struct TOutboxOrder {
  std::string Index;           // a tag, or "" for a temporary index
  std::string TempExpression;  // the temporary index's key
  std::string RangeField;
};
TOutboxOrder OutboxOrderFor(int Order, bool AllUsers);
// Selects the order and the range of the group ("1" series sends, "0"
// single ones) and of the user (all users' entries with AllUsers), keeping
// the current entry when it stays inside.
void ApplyOutboxOrder(TZQ7Taula& Outbox, int Order, bool Series, bool AllUsers, char UserLetter);

// The page the window opens on: Estado (with series mode) when the user has
// entries that failed ("M", "N", "O"), else Enviar.
struct TOutboxOpening {
  bool Estado = false, Series = false;
};
TOutboxOpening ChooseOutboxOpening(TZQ7Taula& Outbox, char UserLetter);

// ---- queue actions ----------------------------------------------------------

// Back into the queue: "A", due at once, and a read e-mail waits for its
// confirmation again. An entry being sent ("@") is left alone (true). False
// when the entry could not be written.
bool ResendEntry(TZQ7Taula& Outbox);
// "Z" with the time of the cancellation; the cursor goes on to the next
// entry (stays on the last). False when it could not be written.
bool CancelEntry(TZQ7Taula& Outbox, const std::string& Stamp);
// "yyyymmddhhnn" of now.
std::string OutboxNowStamp();

// A line that names an entry for the person: recipient company, person and
// address.
std::string DescribeEntry(TZQ7Taula& Outbox);
// Resends or cancels the entries of Marks (record numbers), or the current
// one without marks; the descriptions of those that could not be written.
std::vector<std::string> ResendEntries(TZQ7Taula& Outbox, const std::vector<long>& Marks);
std::vector<std::string> CancelEntries(TZQ7Taula& Outbox, const std::vector<long>& Marks);

// ---- listing ---------------------------------------------------------------

// The nine check boxes of the listing window in their order.
extern const std::array<const char*, 9> OutboxListingStates;  // "@" "A" "M" "N" "O" "Z" "SN" "SR" "SE"

// The 15 listing variables: user, group, two blanks, all, the nine codes,
// the control text.
std::vector<std::string> OutboxListingVariables(const std::string& User, const std::string& Group, bool All,
                                                const std::array<bool, 9>& Checked);

// How the listing reads the outbox.
struct TOutboxListingSelection {
  std::string Index;  // TAG2 with a user, else TAG1
  std::string LowState, HighState, LowRead, HighRead;
  std::string Filter;  // "" for none
};
TOutboxListingSelection OutboxListingSelection(const std::vector<std::string>& Variables, bool HasEmailC);
// Applies it to the open outbox (index, range, filter).
void ApplyOutboxListingSelection(TZQ7Taula& Outbox, const std::vector<std::string>& Variables);

// ---- the attachment lines of a message's printed page ----------------------

// The stored name an attachment line names, "" for another line.
std::string ParseAttachmentLine(const std::string& Line, const std::string& Pattern);
