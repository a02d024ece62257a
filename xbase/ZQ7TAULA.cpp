/*
 * Extends the engine's table component with the locating, opening, locking, packing, creating and
 * indexing of the program's tables. OpenTableByNumber is the usual way in: AssignTableLocation
 * sets folder, name and, where needed, the connection, OpenWithRetry undoes interrupted swaps and
 * opens the file, SetupIndexes attaches the index, and TAG1 is selected. Creation works from
 * pending field and tag definitions, which must be added first and are emptied afterwards, whether
 * or not it succeeds. Work that belongs to other units is reached through the hooks in
 * ZQ7TaulaServices.
 */
#include "xbase/ZQ7TAULA.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <thread>

#include "core/HelpFontRights.h"
#include "xbase/ZQ7TEST.h"
#include "core/ZQ7Fitxers.h"
#include "platform/cb/CbCodes.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/MaintenanceLog.h"

TZQ7TaulaServices ZQ7TaulaServices;
TZQ7ExclusiveTableHooks ExclusiveTableHooks;

namespace {

// Taken during static initialization, so it names the thread that starts the program; OnMainThread
// compares with it when no hook answers.
const std::thread::id kStartThread = std::this_thread::get_id();

// The retry limits in this unit are measured with this clock, so a replaced Now governs them too.
TDateTime ClockNow() { return ZQ7TaulaServices.Now ? ZQ7TaulaServices.Now() : Now(); }
// Without a pump of its own the table uses the data connections' one.
void PumpMessages() {
  if (ZQ7TaulaServices.ProcessMessages) ZQ7TaulaServices.ProcessMessages();
  else if (DataConnectionHooks.ProcessMessages) DataConnectionHooks.ProcessMessages();
}
bool OnMainThread() {
  if (ZQ7TaulaServices.IsMainThread) return ZQ7TaulaServices.IsMainThread();
  return std::this_thread::get_id() == kStartThread;
}

bool StartsWithText(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Empty until FileLockingEnabled is first asked, and again after ResetFileLockingEnabled.
std::optional<bool> fileLocking;

std::atomic<int> threadCounter{0};

// The thread whose only work is to hand out the next process-wide number.
int RunThreadBuscaMain() {
  int result = 0;
  // The join comes before result is read, so the plain int needs no protection, and the atomic
  // increment gives simultaneous callers different numbers.
  std::thread t([&] { result = ++threadCounter; });
  t.join();
  return result;
}

}  // namespace

// ---- TZQ7Taula ----------------------------------------------------------------

TZQ7Taula::TZQ7Taula(TComponent* Owner) : TCB4Table(Owner) {
  SetCB4Options(0);
  SelectConnection(true);
  SetExclusive(false);
  if (!HasState(csDesigning)) OpenMode = omReadWrite;
}

// The table is closed before the private connection it uses is deleted. The product test is the
// same one under which SelectConnection opens such a connection.
TZQ7Taula::~TZQ7Taula() {
  try {
    if (Active()) Close();
  } catch (...) {
  }
  if (ThreadDatabase && StartsWithText(UpperCase(ZQ7GLOB->ProgramName), "TASKORE")) {
    delete ThreadDatabase;
    ThreadDatabase = nullptr;
  }
}

// Keeps the rule that a folder is either empty or ends in a backslash, so file names can be
// appended directly: "C:\DATA" is stored as "C:\DATA\".
void TZQ7Taula::SetSubdir(const std::string& Value) {
  subdir_ = Value;
  if (!subdir_.empty() && subdir_.back() != '\\') subdir_ += '\\';
}

// FileAlias has to follow the name: "CLI01.DBF" gives the alias "CLI01".
void TZQ7Taula::SetTableName(const std::string& Value) {
  TCB4Table::SetTableName(Value);
  FileAlias = StripExtension(Value);
}

std::string TZQ7Taula::GetFileName() { return MapPath(subdir_ + TableName()); }

// OpenMode is set first, so the next opening follows it even when the base class refuses the
// change now; that refusal is swallowed.
void TZQ7Taula::SetReadOnly(bool Value) {
  OpenMode = Value ? omReadOnly : omReadWrite;
  try {
    TCB4Table::SetReadOnly(Value);
  } catch (...) {
  }
}

void TZQ7Taula::SetIndexName(const std::string& Value) { TCB4Table::SetIndexName(Value); }

void TZQ7Taula::SetFilterText(const std::string& Value) {
  TCB4Table::SetFilterText(ConvertConditionWords(Value));
}

// On a closed table the wish is only remembered, and OpenWithRetry applies it once the file is
// open.
void TZQ7Taula::SetFiltered(bool Value) {
  ownFiltered_ = Value;
  if (Active()) TCB4Table::SetFiltered(Value);
}

// Modes 0 and 1 hide deleted records and 2 or more show them; the other option bits are kept.
void TZQ7Taula::SetDeletedRecordsMode(int Mode) {
  uint8_t o = CB4Options();
  SetCB4Options(Mode > 1 ? static_cast<uint8_t>(o | cb4ShowDeleted) : static_cast<uint8_t>(o & ~cb4ShowDeleted));
}

void TZQ7Taula::InternalDelete() {
  if (State() == dsEdit) Cancel();
  TCB4Table::InternalDelete();
}

// The file is closed before its temporary index is dropped, since the index is in use until then.
// Clearing the index name lets the next opening start without a tag that may be gone.
void TZQ7Taula::InternalClose() {
  TCB4Table::InternalClose();
  if (DropTempIndexOnClose) DropTempIndex(this);
  TCB4Table::SetIndexName("");
}

void TZQ7Taula::PostIfEditing() {
  if (State() == dsEdit || State() == dsInsert) Post();
}

bool TZQ7Taula::PostAndTrue() {
  PostIfEditing();
  return true;
}

// Pending changes are discarded, not posted. Because the engine is moved directly, the dataset is
// then told to take over the new position; a RecNo of 0 or less only resynchronizes at the current
// one.
void TZQ7Taula::GoToRecord(long RecNo) {
  if (State() != dsBrowse) Cancel();
  if (RecNo > 0) CbD4Go(GetPtrCBDLL(), Handle(), RecNo);
  DoBeforeScroll();
  CursorPosChanged();
  ResyncCurrent();
  DoAfterScroll();
}

// The blank record is written to the file first and then put into edit state, so the caller fills
// in a record that already exists. Result 20 raises an exception for the unique tag, any other
// failure returns false.
bool TZQ7Taula::AppendBlankRecord() {
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  CbTable* h = Handle();
  int rc = b->d4appendStart(h, 0);
  if (rc == 0) {
    b->d4blank(h);
    rc = b->d4append(h);
  }
  if (rc == 20) throw Exception("DoUniqueTagViolation");
  bool ok = rc == 0;
  if (ok) {
    if (Exclusive() || (ServerSide && ClientServerMode)) FlushRecord();
    else b->d4flush(h);
    CursorPosChanged();
    ResyncCurrent();
    Edit();
  }
  return ok;
}

// An exclusive table needs no lock. On a shared one the record is read again once it is locked,
// since another user may have changed it in the meantime and editing the older copy would undo
// that change.
bool TZQ7Taula::LockAndEdit() {
  if (!Exclusive()) {
    TZQ1PtrCBDLL* b = GetPtrCBDLL();
    CbTable* h = Handle();
    if (CbD4Lock(b, h, b->d4recNoLow(h)) != 0) {
      b->code4errorCode(Database() ? Database()->Engine() : nullptr, 0);
      return false;
    }
    b->d4refreshRecord(h);
  }
  Edit();
  return true;
}

// At least one attempt is made, because the clock is looked at only after a failure. The limit of
// 0.00012 days is about 10.4 seconds (0.00012 x 86400); an exception counts as a failed attempt.
bool TZQ7Taula::LockRecordWait() {
  UpdateCursorPos();
  TDateTime start = ClockNow();
  for (;;) {
    bool ok = false;
    try {
      ok = LockAndEdit();
    } catch (...) {
      ok = false;
    }
    if (ok) return true;
    if (ClockNow() - start >= 0.00012) return false;
  }
}

// Returns false without trying when file locking is switched off. After a successful lock both the
// engine's buffers and the dataset are refreshed, so the caller works on what others wrote before
// it.
bool TZQ7Taula::LockTableFile() {
  if (Exclusive()) return true;
  if (!FileLockingEnabled()) return false;
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  if (b->d4lockFile(Handle()) == 0) {
    b->d4refresh(Handle());
    Refresh();
    return true;
  }
  b->code4errorCode(Database()->Engine(), 0);
  return false;
}

// Packing renumbers the records, so the old position means nothing afterwards and the cursor is
// set to the top. The memo file is compressed as a second step; a failure there raises although
// the records are already packed.
void TZQ7Taula::PackTable() {
  if (!Exclusive()) throw Exception(TableName() + " must be opened exclusively to pack it.");
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  CbContext* c = Database()->Engine();
  if (b->d4pack(Handle()) != 0) {
    b->code4errorCode(c, 0);
    throw Exception("Pack failed.");
  }
  if (b->d4memoCompress(Handle()) < 0) {
    b->code4errorCode(c, 0);
    throw Exception("Memo compress failed.");
  }
  b->d4top(Handle());
  CursorPosChanged();
  MoveFirst();
}

bool TZQ7Taula::IsRecordDeleted() { return GetPtrCBDLL()->d4deleted(Handle()) > 0; }

// While calculated fields are being worked out the record concerned is in the calculation buffer,
// not the active one. An empty table or a missing buffer gives 0.
long TZQ7Taula::RecordBufferRecNo() {
  if (IsEmpty()) return 0;
  TRecordBuffer buf = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  return buf ? BufferRecNo(buf) : 0;
}

void TZQ7Taula::RefreshIndexDefs() {
  // Marks the list as out of date, so the update that follows reads it again.
  IndexDefs().Updated = false;
  UpdateIndexDefs();
}

// The engine's type is a character code, so 67 comes back as "C"; a type of 0 gives an empty
// string.
std::string TZQ7Taula::EngineFieldType(const std::string& Name) {
  int t = FieldEngineType(FindField(Name));
  return t ? std::string(1, static_cast<char>(t)) : std::string();
}

int TZQ7Taula::FieldDecimals(const std::string& Name) {
  CbFieldH* f = GetPtrCBDLL()->d4field(Handle(), Name.c_str());
  return f ? GetPtrCBDLL()->f4decimals(f) : 0;
}

int TZQ7Taula::FieldWidth(const std::string& Name) { return RecordFieldWidth(FindField(Name)); }

bool FileLockingEnabled() {
  // The marker file turns locking off when it exists. The disk is asked once and the answer kept,
  // so creating or removing the file shows only after a reset.
  if (!fileLocking) fileLocking = !FileExists(MapPath("C:\\KORVO\\NOFLOCK.ZQ7"));
  return *fileLocking;
}

void ResetFileLockingEnabled() { fileLocking.reset(); }

// ---- file names -----------------------------------------------------------------

std::string StripExtension(const std::string& Name) {
  // Searches backwards and stops at a backslash, so a dot in a folder name is not taken for an
  // extension: "C:\A.B\CLI" stays whole. The first character is not examined, which leaves ".CFG"
  // as it is.
  for (size_t i = Name.size(); i >= 2; --i) {
    char c = Name[i - 1];
    if (c == '.') return Name.substr(0, i - 1);
    if (c == '\\') break;
  }
  return Name;
}

std::string IndexFileName(const std::string& Name) { return StripExtension(Name) + ".CDX"; }

// "C:\DATA\CLI01.DBF" gives "CLI01".
std::string FileBaseName(const std::string& Name) {
  size_t p = Name.find_last_of("\\/:");
  return StripExtension(p == std::string::npos ? Name : Name.substr(p + 1));
}

// The mask drops the top bit, so 129 is treated as 1 and gives "C". An unknown type gives a blank,
// which AddFieldDefinition rejects, so that field is left out of the new table.
std::string FieldTypeLetter(int FieldType) {
  switch (FieldType & 0x7F) {
    case 1: return "C";
    case 2: case 3: case 4: case 6: case 7: return "N";
    case 9: case 11: return "D";
    case 16: return "M";
    default: return " ";
  }
}

// Counts separators plus one: "A", NUL, "B" gives 2, and a trailing NUL counts one more, empty,
// item.
int CountNulItems(const std::string& S) {
  if (S.empty()) return 0;
  int n = 1;
  for (char c : S)
    if (c == '\0') ++n;
  return n;
}

// A positive N returns the item without its leading "*"; a negative one tells whether that item is
// marked. For "A", NUL, "*B": 2 gives "B", -2 gives "*", -1 gives an empty string, and 5 gives "B"
// again because the last item answers for numbers beyond it.
std::string NulItem(const std::string& S, int N) {
  int k = N < 0 ? -N : N;
  std::string rest = S;
  for (int i = 1; i < k; ++i) {
    size_t p = rest.find('\0');
    if (p == std::string::npos) break;  // beyond the last item: the last one
    rest = rest.substr(p + 1, 1000);
  }
  std::string item = rest.substr(0, rest.find('\0'));
  bool marked = !item.empty() && item[0] == '*';
  if (N > 0) return marked ? item.substr(1) : item;
  return marked ? "*" : "";
}

// ---- memo stream ------------------------------------------------------------------

namespace {
// Called within the initializer because the flag must be off before the base stream is
// constructed. It stays off for the field after the stream is gone.
TField* WithoutTransliteration(TField* f) {
  if (f) f->Transliterate = false;
  return f;
}
}  // namespace

TZQ1BlobStream::TZQ1BlobStream(TField* Field, TBlobStreamMode Mode)
    : TCB4BlobStream(WithoutTransliteration(Field), Mode) {}

// Copies from the source's current position to its end. Only the n bytes really read are written,
// so a short read does no harm.
void TZQ1BlobStream::CopyAll(TStream& Source) {
  std::vector<char> block(8192);
  for (;;) {
    int64_t n = Source.Read(block.data(), static_cast<int64_t>(block.size()));
    if (n <= 0) break;
    WriteBuffer(block.data(), n);
  }
}

// ---- connection and opening --------------------------------------------------------

void OpenThreadDatabase(TZQ7Taula* Table) {
  auto* db = new TCB4Database(nullptr);
  db->InitEngine(ActiveBinding);
  // The number makes the name different for each connection, and it is by this name that the table
  // finds its own one.
  std::string name = "ID_THREAD:" + IntToStr(RunThreadBuscaMain());
  db->SetLockAttempts(5);
  db->Params().SetValue("SERVER NAME", DataServerName);
  db->Params().SetValue("PROCESS ID", "23165");
  db->LoginPrompt = false;
  db->SetDatabaseName(name);
  db->Open();
  // From here on the table holds the connection, and its destructor deletes it.
  Table->ThreadDatabase = db;
  Table->SetDatabaseName(name);
}

// The main thread uses the connections ending in 1, other threads or ConnectionMode 2 those ending
// in 2. Without client/server mode both sides share the "CS" pair, so OnServer then changes only
// the ServerSide flag.
void TZQ7Taula::SelectConnection(bool OnServer) {
  bool previous = ServerSide;
  ServerSide = OnServer;
  if (!ClientServerMode || OnServer) {
    if (ConnectionMode != 2 && OnMainThread()) SetDatabaseName("KvDBCS1");
    else if (ClientServerMode) {
      if (StartsWithText(UpperCase(ZQ7GLOB->ProgramName), "TASKORE")) {
        // Opened only when the side changes, so repeated calls for the same side do not each
        // create a new connection.
        if (previous != OnServer) OpenThreadDatabase(this);
      } else {
        SetDatabaseName("KvDBCS2");
      }
    } else {
      SetDatabaseName("KvDBCS2");
    }
  } else if (ConnectionMode == 2) {
    SetDatabaseName("KvDBSA2");
  } else {
    SetDatabaseName(OnMainThread() ? "KvDBSA1" : "KvDBSA2");
  }
}

namespace {

int EngineError(TZQ7Taula* t) {
  TCB4Database* db = FindCB4Database(t);
  return db ? db->Binding()->code4errorCode(db->Engine(), -5) : 0;
}

void ResetEngineErrorOf(TZQ7Taula* t) {
  TCB4Database* db = FindCB4Database(t);
  if (db) db->Binding()->code4errorCode(db->Engine(), 0);
}

// One open attempt; the failure as an exception pointer (null on success).
std::exception_ptr TryOpen(TZQ7Taula* t) {
  try {
    t->Open();
    return nullptr;
  } catch (...) {
    return std::current_exception();
  }
}

}  // namespace

void TZQ7Taula::ResetEngineError() { ResetEngineErrorOf(this); }

namespace {
// Text then reaches the program with the bytes stored in the file, without a character set
// conversion.
void KeepStoredText(TZQ7Taula& Table) {
  for (int i = 0; i < Table.Fields().Count(); ++i) {
    TField* f = Table.Fields()[i];
    if (f->DataType() == ftString || f->DataType() == ftMemo) f->Transliterate = false;
  }
}
}  // namespace

// The exception finally raised is normally that of the first attempt, as later ones may only be
// consequences of the retrying. A missing file or an unconverted memo file raises at once.
void TZQ7Taula::OpenWithRetry() {
  const std::string& prefix = ZQ7GLOB->TablePrefix;
  if (ClientServerMode && ServerSide &&
      (Subdir() == ZQ7GLOB->ProgramFolder || Subdir() == ZQ7GLOB->ProgramYearFolder())) {
    std::string n = UpperCase(TableName());
    bool program = (!prefix.empty() && StartsWithText(n, UpperCase(prefix.substr(0, 2)))) ||
                   StartsWithText(n, "WBDSPNN");
    // Characters six and seven are the mark: "ABCDENN.DBF" is a program table and is opened
    // through the local connection even though the server side was chosen.
    if (program && n.size() >= 7 && n.substr(5, 2) == "NN") SelectConnection(false);
  }
  // Files a swap moved aside before it was interrupted go back first: a
  // killed restore's whole folder, then the table's own.
  RecoverFolderSwap(Subdir(), ServerSide);
  RecoverInterruptedSwap(StripExtension(Subdir() + TableName()), ServerSide);
  std::exception_ptr first = TryOpen(this);
  if (first) {
    TDateTime start = ClockNow();
    // The limit of 0.0001 days is 8.64 seconds; NoRetry skips the loop altogether.
    while (ClockNow() - start < 0.0001 && !Active() && !NoRetry) {
      PumpMessages();
      std::exception_ptr e = TryOpen(this);
      if (!e) break;
      bool is200 = EngineError(this) == cbErrData;
      // Damaged data does not improve with waiting, and the repair below is made only on an
      // exclusively opened table, so a shared one gives up here.
      if (!Exclusive() && is200) break;
      std::string full = Subdir() + TableName();
      // Waiting helps against a file in use, not against one that is not there.
      if (!ZQ1FileExists(full, ServerSide)) std::rethrow_exception(e);
      std::string base = StripExtension(full);
      // A .DBT without a .FPT is a table still in the older memo format, which has to be converted
      // before it can open.
      if (ZQ1FileExists(base + ".DBT", ServerSide) && !ZQ1FileExists(base + ".FPT", ServerSide))
        std::rethrow_exception(e);
      // What is left for a shared table may be a passing conflict, so it is tried again until the
      // time is over. An exclusive one goes on only with a data error.
      if (!Exclusive()) continue;
      if (!is200) break;
      ResetEngineErrorOf(this);
      bool repaired = ZQ7TaulaServices.RepairDbfRecordCount
                          ? ZQ7TaulaServices.RepairDbfRecordCount(full, ServerSide)
                          : RepairDbfRecordCountLocal(MapPath(full));
      // Only a repair that changed the file is logged; one that could not
      // will not help a second time.
      if (!repaired) break;
      TStringList lines;
      lines.Add("Fichero : " + full);
      AppendMaintenanceLog(22, &lines);
      // TryOpen returns the failure, so this leaves the loop when the repaired file still does not
      // open; on success the loop ends because the table is active.
      if (TryOpen(this)) break;
    }
    if (!Active()) std::rethrow_exception(first);
  }
  // NoRetry holds up to the next successful opening and has to be set again after it.
  NoRetry = false;
  if (ownFiltered_) TCB4Table::SetFiltered(true);
  KeepStoredText(*this);
}

// The flags are set before the base class does its after-open work, so text read from there on is
// already unconverted.
void TZQ7Taula::DoAfterOpen() {
  KeepStoredText(*this);
  TCB4Table::DoAfterOpen();
}

// ---- creating tables and index files -------------------------------------------

void TZQ7Taula::ClearFieldDefinitions() {
  FieldDefinitions.clear();
  ClearTagDefinitions();
}

void TZQ7Taula::AddFieldDefinition(const std::string& Name, const std::string& TypeLetter, int Length,
                                   int Decimals) {
  // A type that is not one of these single letters is ignored without an error. Names are cut to
  // 10 characters, the limit of a DBF field name.
  const std::string t = UpperCase(TypeLetter);
  if (t.size() != 1 || std::string("BCDFGLMN").find(t[0]) == std::string::npos) return;
  FieldDefinitions.push_back({Name.substr(0, 10), t[0], Length, Decimals});
}

void TZQ7Taula::ClearTagDefinitions() { TagDefinitions.clear(); }

void TZQ7Taula::AddTagDefinition(const std::string& Name, const std::string& Expression, const std::string& Filter,
                                 bool Unique, bool Descending) {
  TagDefinitions.push_back({Name.substr(0, 255), Expression.substr(0, 255), Filter.substr(0, 255), Unique, Descending});
}

namespace {

// Retries Attempt for 0.864 seconds, pumping messages between tries; the first
// failure is the one raised.
template <class F>
void WithShortRetry(F Attempt) {
  std::exception_ptr first;
  TDateTime start = 0;
  for (;;) {
    try {
      Attempt();
      return;
    } catch (...) {
      if (!first) {
        first = std::current_exception();
        // The time runs from the first failure, so a slow first attempt does not use up the
        // retries.
        start = ClockNow();
      }
    }
    if (ClockNow() - start >= 0.00001) std::rethrow_exception(first);
    PumpMessages();
  }
}

// The entries point into the strings of TagDefinitions, so that list must not change while the
// result is in use. The zeroed entry at the end closes the array for the engine; a size of 1
// therefore means no tags.
std::vector<CbTagInfo> PendingTags(TZQ7Taula* t) {
  std::vector<CbTagInfo> tags;
  for (auto& n : t->TagDefinitions) {
    CbTagInfo info{};
    info.name = n.Name.data();
    info.expression = n.Expression.c_str();
    info.filter = n.Filter.empty() ? nullptr : n.Filter.c_str();
    info.unique = n.Unique ? 25 : 0;
    info.descending = n.Descending ? 10 : 0;
    tags.push_back(info);
  }
  tags.push_back(CbTagInfo{});
  return tags;
}

void CreateTableOnce(TZQ7Taula* t) {
  TCB4Database* db = FindCB4Database(t);
  if (!db) throw Exception(t->GetFileName() + " could not be created (Code=0)");
  if (!db->Connected()) db->Open();
  TZQ1PtrCBDLL* b = db->Binding();
  CbContext* c = db->Engine();
  // Unique tags are built past duplicate keys; the setting stays on.
  b->code4errDefaultUnique(c, 25);
  std::vector<CbFieldInfo> fields;
  for (auto& f : t->FieldDefinitions) {
    CbFieldInfo fi{};
    fi.name = f.Name.data();
    fi.type = static_cast<int16_t>(f.Type);
    fi.len = static_cast<uint16_t>(std::max(f.Length, 0));
    // Negative lengths or decimals become 0, because converting them to an unsigned 16-bit value
    // would give a huge number.
    fi.dec = static_cast<uint16_t>(std::max(f.Decimals, 0));
    fields.push_back(fi);
  }
  fields.push_back(CbFieldInfo{});
  std::vector<CbTagInfo> tags = PendingTags(t);
  const std::string file = t->GetFileName();
  const std::string index = t->IndexName();
  // The tags are created together with the table only when IndexName carries a path that leads to
  // the table's own folder. An index name without a path, like a plain tag name, does not qualify.
  const bool production = !t->TagDefinitions.empty() && !ExtractFilePath(index).empty() &&
                          SameText(ExtractFilePath(MapPath(index)), ExtractFilePath(file));
  CbTable* h = b->d4create(c, file.c_str(), fields.data(), production ? tags.data() : nullptr);
  if (!h) {
    int code = b->code4errorCode(c, 0);
    throw Exception(file + " could not be created (Code=" + IntToStr(code) + ")");
  }
  // The handle served only to create the file; opening it through the component is left to the
  // caller.
  b->d4close(h);
}

}  // namespace

void TZQ7Taula::CreateTable() {
  try {
    // The pending definitions serve every attempt and go after the last.
    WithShortRetry([this] {
      try {
        CreateTableOnce(this);
      } catch (...) {
        // Cleared after each failed attempt so that the next one does not start with the old error
        // still set.
        ResetEngineErrorOf(this);
        throw;
      }
    });
  } catch (...) {
    ClearFieldDefinitions();
    ResetEngineErrorOf(this);
    throw;
  }
  ClearFieldDefinitions();
  ResetEngineErrorOf(this);
  // Access rights are granted only to files created locally, and to the memo file only if the new
  // table has one.
  if (!ClientServerMode || !ServerSide) {
    const std::string base = StripExtension(Subdir() + TableName());
    GrantStandardAccess(base + ".DBF");
    if (FileExists(MapPath(base + ".FPT"))) GrantStandardAccess(base + ".FPT");
  }
}

namespace {

// The engine's form of a file name: server paths stay as they are.
std::string EnginePath(TZQ7Taula* t, const std::string& Name) {
  return ClientServerMode && t->ServerSide ? Name : MapPath(Name);
}

// There are two ways. When FileName is the table's own index name, the table is closed, indexed
// through a separate engine handle and opened again; otherwise the index is built on the open
// table and added to its list.
void CreateIndexFileOnce(TZQ7Taula* Table, const std::string& FileName) {
  TCB4Database* db = FindCB4Database(Table);
  if (!db) throw Exception("Could not create index: " + FileName);
  if (!db->Connected()) db->Open();
  TZQ1PtrCBDLL* b = db->Binding();
  CbContext* c = db->Engine();
  const std::string path = EnginePath(Table, FileName);
  std::vector<CbTagInfo> tags = PendingTags(Table);
  const bool anyTag = tags.size() > 1;
  auto fail = [&] {
    // The error is cleared before raising, as the caller will try again with the same engine.
    b->code4errorCode(c, 0);
    throw Exception("Could not create index: " + FileName);
  };
  if (SameText(FileName, Table->IndexName())) {
    if (!Table->Exclusive()) throw Exception(FileName + " must be opened exclusively to create the primary index.");
    Table->Close();
    CbTable* h = b->d4open(c, Table->GetFileName().c_str());
    if (!h) fail();
    if (anyTag) {
      // Beside the table under its own name it is the production index.
      const bool production = SameText(StripExtension(path), StripExtension(Table->GetFileName()));
      if (!b->i4create(h, production ? nullptr : path.c_str(), tags.data())) {
        b->d4close(h);
        fail();
      }
    }
    b->d4close(h);
    // The file name is no tag to select: the table opens without one, as
    // closing it leaves it.
    Table->SetIndexName("");
    Table->OpenWithRetry();
    Table->AddIndexFile(path);
    return;
  }
  try {
    // An index that is open cannot be written anew, so it is closed first; if it was not open, the
    // exception is of no interest.
    Table->CloseIndexFile(path);
  } catch (const std::exception&) {
  }
  // Without pending tags the call does no more than close the index file.
  if (!anyTag) return;
  // Beside the table under its own name it is the production index: the
  // engine marks the table's header for it (offset 28), without which neither
  // the engine nor the older series open it with the table.
  const bool production = SameText(path, StripExtension(Table->GetFileName()) + ".CDX");
  CbIndexH* ix = b->i4create(Table->Handle(), production ? nullptr : path.c_str(), tags.data());
  if (!ix) fail();
  b->i4close(ix);
  bool listed = false;
  // A file already in the list is only opened again; adding it a second time would leave a double
  // entry.
  for (int i = 0; i < Table->IndexFiles().Count(); ++i) listed = listed || SameText(Table->IndexFiles()[i], path);
  if (listed) Table->OpenIndexFile(path);
  else Table->IndexFiles().Add(path);
  Table->RefreshIndexDefs();
}

}  // namespace

void CreateIndexFile(TZQ7Taula* Table, const std::string& FileName) {
  std::string name = FileName;
  // A bare name is placed beside the table and given an extension: "TMP1" becomes the table's
  // folder plus "TMP1.CDX". A name with a path or an extension keeps it.
  if (name.find_first_of("\\/:") == std::string::npos) name = Table->Subdir() + name;
  if (ExtractFileExt(name).empty()) name += ".CDX";
  try {
    WithShortRetry([&] { CreateIndexFileOnce(Table, name); });
  } catch (...) {
    Table->ClearTagDefinitions();
    throw;
  }
  Table->ClearTagDefinitions();
}

void TZQ7Taula::AddIndexFile(const std::string& FileName) {
  WithShortRetry([&] {
    // The count taken before adding is also the position a new entry gets, which is how a failed
    // one is found and removed.
    const int before = IndexFiles().Count();
    try {
      IndexFiles().Add(FileName);
    } catch (...) {
      // A refused file leaves no entry behind to trip the next opening.
      try {
        if (IndexFiles().Count() > before) IndexFiles().Delete(before);
      } catch (const std::exception&) {
      }
      throw;
    }
  });
}

void TZQ7Taula::CreateTableFromFields(const std::vector<ZQ7EstrucCamp>& Fields) {
  // Only the fields are cleared, so tags added beforehand still serve the creation. Entries
  // without a name are skipped, whereas CreateTableFromStructure stops at the first one.
  FieldDefinitions.clear();
  for (const auto& f : Fields)
    if (!f.Name.empty()) AddFieldDefinition(f.Name, FieldTypeLetter(f.FieldType), f.Length, f.Decimals);
  CreateTable();
  OpenWithRetry();
}

void TZQ7Taula::CreateTableFromStructure(const std::vector<ZQ7EstrucCamp>& Fields, std::string& TempName,
                                         int Where) {
  ClearFieldDefinitions();
  for (const auto& f : Fields) {
    if (Trim(f.Name).empty()) break;
    AddFieldDefinition(f.Name, FieldTypeLetter(f.FieldType), f.Length, f.Decimals);
  }
  std::string folder;
  // Where 0 creates the table in the data folder on the server side, other values in the local
  // temporary folder. With 2 the table keeps the name it already has and TempName comes back
  // empty.
  if (Where == 0) {
    SelectConnection(true);
    folder = ZQ7GLOB->DataFolder;
  } else {
    SelectConnection(false);
    folder = GetTempPath();
  }
  SetSubdir(folder);
  TempName.clear();
  if (Where != 2) {
    TempName = ZQ1GetTempFileName(folder, ServerSide);
    if (TempName.empty()) throw Exception("No temporary file in " + folder);
    size_t p = TempName.find_last_of("\\/");
    SetTableName(p == std::string::npos ? TempName : TempName.substr(p + 1));
  }
  // The temporary file keeps the name reserved while the table takes the same base name:
  // "Kv12.TMP" stands beside "Kv12.DBF". Its name is remembered so that DeleteTableFiles can
  // remove both.
  TempTableFile = TableName();
  SetTableName(FileBaseName(TableName()) + ".DBF");
  CreateTable();
  OpenWithRetry();
}

// The table is closed before its file is deleted. The memo file is deleted only when the name ends
// in ".DBF", as its own name is derived from that.
void TZQ7Taula::DeleteTableFiles() {
  if (!TempTableFile.empty()) ZQ1DeleteFile(Subdir() + TempTableFile, ServerSide);
  Close();
  ZQ1DeleteFile(Subdir() + TableName(), ServerSide);
  const std::string n = UpperCase(TableName());
  if (n.size() >= 4 && n.compare(n.size() - 4, 4, ".DBF") == 0)
    ZQ1DeleteFile(StripExtension(Subdir() + TableName()) + MemoFileExtension(), ServerSide);
}

void CopyMemoField(TField* Source, TField* Target) {
  TZQ1BlobStream in(Source, bmRead);
  TZQ1BlobStream out(Target, bmWrite);
  out.CopyAll(in);
}

// True means that a wrong count was replaced and the file closed without error; a header that was
// already right returns false, which makes OpenWithRetry stop retrying.
bool RepairDbfRecordCountLocal(const std::string& NativeFileName) {
  FILE* f = std::fopen(NativeFileName.c_str(), "r+b");
  if (!f) return false;
  // The header length is a 16-bit number, so 65536 bytes are enough for any header; a shorter file
  // shrinks the buffer to what was read.
  std::vector<uint8_t> head(65536);
  head.resize(std::fread(head.data(), 1, head.size(), f));
  bool changed = false, ok = true;
  if (DbfHeaderLengthFits(head.data(), head.size()) && std::fseek(f, 0, SEEK_END) == 0) {
    long size = std::ftell(f);
    // Header numbers are stored low byte first: the bytes 0x61 and 0x01 give 0x161, which is 353.
    unsigned headerLen = head[8] | (head[9] << 8);
    unsigned width = head[10] | (head[11] << 8);
    uint32_t stored = head[4] | (head[5] << 8) | (head[6] << 16) | (static_cast<uint32_t>(head[7]) << 24);
    // A width of 0 would divide by zero, and a file shorter than its header would make the
    // subtraction wrap. For 1000 bytes with a header of 97 and records of 100, the count is 903 /
    // 100 = 9.
    if (width > 0 && size >= static_cast<long>(headerLen)) {
      // Complete records only: a missing end-of-file byte or a torn last
      // record never makes the count cut a whole record.
      uint32_t count = static_cast<uint32_t>((static_cast<unsigned long>(size) - headerLen) / width);
      if (count != stored) {
        unsigned char c[4] = {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
                              static_cast<unsigned char>(count >> 16), static_cast<unsigned char>(count >> 24)};
        ok = std::fseek(f, 4, SEEK_SET) == 0 && std::fwrite(c, 1, 4, f) == 4;
        changed = ok;
      }
    }
  }
  // fclose stands first so that it runs even after a failed write, and its own failure counts too,
  // since buffered bytes may be written only then.
  ok = (std::fclose(f) == 0) && ok;
  return changed && ok;
}

// Expects the tags to be called TAG1, TAG2 and so on in order, and closes the index files of those
// that are not. If the open table shows no index at all, the .CDX of the same name is attached
// when it exists.
void SetupIndexes(TZQ7Taula* Table) {
  bool hasTag1 = false;
  TIndexDefs& defs = Table->IndexDefs();
  if (defs.Count() > 0) {
    std::vector<std::string> foreign;
    for (int i = 0; i < defs.Count(); ++i) {
      if (defs[i].Name == "TAG1") hasTag1 = true;
      if (defs[i].Name != "TAG" + IntToStr(i + 1)) foreign.push_back(defs[i].Name);
    }
    // Closed in a second pass, so the list is not altered while it is being read.
    for (const auto& name : foreign) {
      try {
        Table->CloseIndexFile(name);
      } catch (...) {
      }
    }
    Table->RefreshIndexDefs();
  } else {
    std::string cdx = Table->Subdir() + IndexFileName(Table->TableName());
    if (ZQ1FileExists(cdx, Table->ServerSide)) {
      Table->IndexFiles().Clear();
      Table->IndexFiles().Add(MapPath(cdx));
      Table->RefreshIndexDefs();
    }
  }
  std::string current = Table->IndexName();
  try {
    if (!current.empty()) {
      // Emptying the name first makes the second assignment a real change, so the tag is selected
      // again on the refreshed indexes.
      Table->SetIndexName("");
      Table->SetIndexName(current);
    } else if (hasTag1) {
      Table->SetIndexName("TAG1");
    }
  } catch (...) {
  }
}

namespace {

// E1: the first empty entry at 17 or later; E2: the first empty one after it.
void FileRuns(int& e1, int& e2) {
  // With 17 to 30 filled, 31 empty, 32 to 40 filled and 41 empty, e1 is 31 and e2 is 41. A gap
  // that is not found leaves ZQ7FitxersCount, so no entry lies beyond it.
  const auto& f = ZQ7GLOB->Fitxers;
  e1 = e2 = ZQ7FitxersCount;
  for (int i = 17; i < ZQ7FitxersCount; ++i)
    if (f[static_cast<size_t>(i)].Name.empty()) {
      e1 = i;
      break;
    }
  for (int i = e1 + 1; i < ZQ7FitxersCount; ++i)
    if (f[static_cast<size_t>(i)].Name.empty()) {
      e2 = i;
      break;
    }
}

void LocalReadOnly(TZQ7Taula* t) {
  t->SelectConnection(false);
  t->SetReadOnly(true);
}

ZQ7DefFitx DefinitionWithTags(const std::string& tags) {
  ZQ7DefFitx d;
  d.Tags = tags;
  return d;
}

void ListingLibraryLocation(TZQ7Taula* t) {
  std::string name = UpperCase(t->TableName());
  if (ZQ7GLOB->ProgramName == "DRAVONE" && (Copy(name, 3, 3) == "LRM" || Copy(name, 3, 5) == "LRUNN"))
    t->SetSubdir(ZQ7GLOB->ProgramYearFolder());
  std::string base = t->Subdir() + StripExtension(t->TableName());
  // An old memo file without a new one marks a library that still has to be converted.
  if (!ZQ1FileExists(base + ".FPT", true) && ZQ1FileExists(base + ".DBT", true)) {
    ZQ1DeleteFile(base + ".TMP", true);
    // Renaming the table away and back tests whether another program holds it: if the .TMP never
    // appears, the conversion is not attempted and the program is told to end.
    ZQ1RenameFile(base + ".DBF", base + ".TMP", true);
    bool renamed = ZQ1FileExists(base + ".TMP", true);
    ZQ1RenameFile(base + ".TMP", base + ".DBF", true);
    if (!renamed) {
      if (ZQ7TaulaServices.ShowMessage)
        ZQ7TaulaServices.ShowMessage("El programa no puede transformar las librer\xED" "as de listados porque hay otro "
                                     "programa que las est\xE1 utilizando.");
      ProgramTerminating = true;
      if (ZQ7TaulaServices.TerminateApplication) ZQ7TaulaServices.TerminateApplication();
      return;
    }
    bool side = t->ServerSide;
    std::string dbt = t->Subdir() + ZQ7GLOB->ProgramCode + "TMPDBT.TMP";
    std::string ntx = t->Subdir() + ZQ7GLOB->ProgramCode + "TMPNTX.TMP";
    // Copies of the old memo and index files are kept through the conversion and get their own
    // names back afterwards.
    ZQ1CopyFile(base + ".DBT", side, dbt, side);
    ZQ1CopyFile(base + ".NT1", side, ntx, side);
    if (ZQ7TaulaServices.ConvertTableToCdx) ZQ7TaulaServices.ConvertTableToCdx(t->Subdir() + t->TableName());
    ZQ1RenameFile(dbt, base + ".DBT", side);
    ZQ1RenameFile(ntx, base + ".NT1", side);
  }
  // A library without an index gets one with the single tag NOMBRE, provided the rebuild hook is
  // installed.
  if (!ZQ1FileExists(t->Subdir() + IndexFileName(FileBaseName(t->TableName())), t->ServerSide) &&
      ZQ7TaulaServices.RebuildTableIndexes)
    ZQ7TaulaServices.RebuildTableIndexes(FileBaseName(t->TableName()), t->ServerSide, DefinitionWithTags("NOMBRE"),
                                         false, t->Subdir());
}

void OldFormatTable(TZQ7Taula* t) {
  std::string nt1 = t->Subdir() + StripExtension(t->TableName()) + ".NT1";
  // The .NT1 index is what marks the old format; without it the table is left alone.
  if (!ZQ1FileExists(nt1, t->ServerSide)) return;
  if (ZQ7TaulaServices.ConvertTableToCdx) ZQ7TaulaServices.ConvertTableToCdx(t->Subdir() + t->TableName());
  if (ZQ7TaulaServices.RebuildTableIndexes)
    ZQ7TaulaServices.RebuildTableIndexes(StripExtension(t->TableName()), t->ServerSide,
                                         DefinitionWithTags("D_CODIGO+D_DESCRIP"), false, t->Subdir());
}

}  // namespace

// Entries up to the first gap are company files, those between the two gaps are yearly program
// files opened locally and read-only, and those after the second depend on the product. The gaps
// themselves change nothing. The fixed numbers in the switch are settled before that.
void AssignTableLocation(TZQ7Taula*& Table, int FileNumber) {
  TZQ7Taula* t = Table;
  int n = FileNumber;
  if (n == 1000) n = FileNumberOfName(t->Name());
  const auto& g = *ZQ7GLOB;
  auto entryName = [&](int i) { return g.Fitxers[static_cast<size_t>(i)].Name; };
  switch (n) {
    case 0:
      t->SetSubdir(g.DataRoot);
      t->SetTableName(ProgramNameForFiles() + ".DBF");
      return;
    case 5:
      t->SetSubdir(g.DataRoot);
      // Nine characters hold a five-letter name and ".DBF", so a longer name would lose part of
      // its extension.
      t->SetTableName(Copy(entryName(5) + ".DBF", 1, 9));
      return;
    case 6:
      t->SetSubdir(g.DataRoot);
      t->SetTableName("ZQ7CP.DBF");
      return;
    case 7:
    case 8:
      t->SetSubdir(g.ProgramYearFolder());
      t->SetTableName(n == 7 ? "ZQ7PA.DBF" : "ZQ7IAE.DBF");
      LocalReadOnly(t);
      return;
    // Keeps the folder and name the table already has; 1002 and 2000 also start from them,
    // converting old files where necessary.
    case 1001: return;
    case 1002: ListingLibraryLocation(t); return;
    case 2000: OldFormatTable(t); return;
    default: break;
  }
  if (n < 0 || n >= ZQ7FitxersCount) return;  // outside the table: nothing changes
  int e1, e2;
  FileRuns(e1, e2);
  if (n < e1) {
    t->SetSubdir(g.DataFolder);
    t->SetTableName(entryName(n) + g.CompanyNumber + ".DBF");
  } else if (n > e1 && n < e2) {
    t->SetSubdir(g.ProgramYearFolder());
    // "ABCDE" becomes "ABCDENN.DBF", which is exactly the 11 characters kept.
    t->SetTableName(Copy(entryName(n) + "NN.DBF", 1, 11));
    LocalReadOnly(t);
  } else if (n > e2) {
    if (g.ProgramCode == "KX") {
      // A table that already has both folder and name keeps them; otherwise the last file used is
      // taken.
      if (t->Subdir().empty() || t->TableName().empty()) {
        t->SetSubdir(g.LastFileFolder);
        t->SetTableName(g.LastFileName);
      }
    } else if (g.ProgramName == "LUMERA" && entryName(n) == "YRICP") {
      t->SetSubdir(g.DataRoot);
      t->SetTableName("YRICP.DBF");
    } else {
      t->SetSubdir(g.ProgramYearFolder());
      t->SetTableName(Copy(entryName(n) + ".DBF", 1, 9));
      LocalReadOnly(t);
    }
  }
}

// The order is fixed: the location must be set before opening, and the index attached before TAG1
// can be selected. If that tag is missing, the table stays open in the order it has.
void OpenTableByNumber(TZQ7Taula*& Table, int16_t FileNumber) {
  AssignTableLocation(Table, FileNumber);
  Table->OpenWithRetry();
  SetupIndexes(Table);
  if (Table->IndexFiles().Count() > 0) {
    try {
      Table->SetIndexName("TAG1");
    } catch (...) {
    }
  }
  Table->MoveFirst();
  // A Tag of 2 asks for the table to start on a new record.
  if (Table->Tag == 2) Table->Insert();
}

// Only closes: the object and the variable stay, so the same table can be opened again.
void CloseTableVar(TZQ7Taula*& Table) {
  if (Table) Table->Close();
}

// ---- shared tables of the file definitions -----------------------------------------

namespace {

// The file definitions keep one shared table per entry; this unit gives them
// the table class and its opening.
struct SharedTableHooksInstaller {
  // Run by the static object declared with the struct, so the hooks are filled during start-up
  // without anyone calling for it.
  SharedTableHooksInstaller() {
    SharedTableHooks.Create = [](const std::string& Name) {
      auto t = std::make_shared<TZQ7Taula>(nullptr);
      t->SetName(Name);
      return t;
    };
    SharedTableHooks.IsOpen = [](TZQ7Taula& Table) { return Table.Active(); };
    SharedTableHooks.Open = [](TZQ7Taula& Table, int FileNumber) {
      TZQ7Taula* t = &Table;
      // OpenTableByNumber wants a pointer variable by reference, hence the local one.
      OpenTableByNumber(t, static_cast<int16_t>(FileNumber));
    };
    SharedTableHooks.Close = [](TZQ7Taula& Table) { Table.Close(); };
  }
} sharedTableHooksInstaller;

}  // namespace
