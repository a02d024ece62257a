// The correspondence log: entry numbers unique across the branches of a
// company (each branch numbers inside its own million), the branch number of
// the installation, and the detail of an entry (a header naming recipient,
// medium and address, then the message's spool file, compressed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The next entry number of Branch (0..99) given every entry number already in
// the log, in ascending order; false when the branch's range is full.
bool NextCrmNumberIn(int Branch, const std::vector<int32_t>& SortedNumbers, int32_t& Number);

// The text before the first Separator goes to Line; the rest after it,
// trimmed, stays in Text (without Separator all of Text goes to Line).
void CutLine(std::string& Text, const std::string& Separator, std::string& Line);

// The key the data-communication files are scrambled with.
constexpr uint8_t CmuKey = 0x5A;
// The text of a data-communication definition file's bytes: the bytes after
// a first byte 0x80 up to the first zero byte (at most 39,999), trimmed,
// without its first character, each remaining one xor CmuKey. Any other
// file is empty.
std::string CmuText(const std::string& FileBytes);
// The branch a data-communication text gives: the settings line with
// "CRM_SUCURSAL" in columns 2..13, else, when a "WBCRM" table line states
// the log is exchanged, the last character of the file's name (without
// extension) as a number. Found false when neither.
struct TCrmBranch {
  int Number = 0;
  bool Found = false, LogExchanged = false;
};
TCrmBranch CrmBranchOfCmu(const std::string& Text, const std::string& FileName);

// TRCRMCMU.CNF in Folder: the branch it holds (values outside 0..99 are 0);
// false when it is missing or another document.
bool ReadCrmBranchXml(const std::string& Folder, int& Number);
void WriteCrmBranchXml(const std::string& Folder, int Number);
// The branch of the installation: the first TRGEN*.CMU of ProgramFolder,
// else TRCRMCMU.CNF of DataRoot (written there when the CMU file gave it);
// 0 when unknown.
TCrmBranch ReadCrmBranch(const std::string& ProgramFolder, const std::string& DataRoot);
// Read once per process from the globals' folders.
int32_t CrmBranchNumber();

// The kind of recipient an entry names by the recipients table's prefix
// ("C", "L", "P", "V", "U"); empty for a table that is not logged.
std::string CrmRecipientKind(const std::string& TablePrefix);
// The header of an entry's detail. Medium 0 e-mail, 1 fax (its digits and
// commas), others a letter without address.
std::string CrmDetailHeader(const std::string& Company, const std::string& Person, int Medium,
                            const std::string& Address);
// The detail as stored: a zlib stream of the header and the spool file's bytes.
std::string CrmDetail(const std::string& Header, const std::string& SpoolBytes);
// The memo file of the log exists and is at most 2,040,109,466 bytes long.
bool CrmMemoHasRoom(const std::string& MemoPath);

class TZQ7Taula;
struct TSpoolPrintRequest;

// The text between "<Name>" and "<\\Name>" in Text; empty when either is missing.
std::string ExtractTagValue(const std::string& Name, const std::string& Text);
// An entry's detail taken apart: the recipient its header names and the
// message's spool file after the header. Found false (and no spool bytes)
// when the header's end marker is not in the detail's first 32,768 bytes.
struct TCrmDetail {
  std::string Company, Person, Address, Spool;
  int Medium = 0;  // 0 e-mail, 1 fax, 2 letter
  bool Found = false;
};
TCrmDetail ParseCrmDetail(const std::string& Inflated);
// The detail of the log's current entry, inflated and taken apart; its spool
// file written to FileName (empty when the header is not there).
TCrmDetail ExtractLogDetail(TZQ7Taula& Log, const std::string& FileName);
// The print of the log's current entry: its spool file written to FileName
// (a local file), the sender the entry's user, the time it was written.
TSpoolPrintRequest LogEntryPrintRequest(TZQ7Taula& Log, const std::string& FileName, uint8_t Destination);

// What one log entry says of a message.
struct TCrmEntry {
  std::string TablePrefix;   // the recipients table's first five letters
  std::string Number;        // the recipient's number
  std::string Subject, Company, Person, Address;
  int Medium = 0;            // 0 e-mail, 1 fax, 2 letter
};
enum class TCrmLogResult { Written, NotLogged, Failed };
// Appends Entry to the log table Log (open): numbered in the branch's range
// while the company settings record Settings (when given) is locked, its
// detail the header and the bytes of SpoolFile. NotLogged for a table that
// is not logged or a recipient number 0; Failed with the reason when the
// entry could not be written whole (settings record locked elsewhere, the
// branch's range full, the memo file missing or too large, the spool file
// unreadable). An entry whose detail fails is taken out again.
TCrmLogResult WriteCrmEntry(TZQ7Taula& Log, TZQ7Taula* Settings, const std::string& MemoPath, int Branch,
                            const TCrmEntry& Entry, const std::string& SpoolFile, std::string& Reason);
// The company's log "WBCRM" (by its file definition, in the data folder):
// the entry of a message sent, queued or printed. A failure is said in a
// warning and gives false; a table that is not logged gives true.
bool LogCorrespondence(const std::string& SpoolFile, bool InOutbox, const TCrmEntry& Entry);
