// TCB4Table: the dataset over one xBase table through the engine of its
// database. Record buffers: the record image (W bytes, as the engine holds
// it), the calculated area (C), the blob cache (8 bytes per blob field), the
// record information (record number, update state, bookmark flag, 2 spare)
// and the bookmark (the record number): W + C + 8B + 12 bytes.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/zq7Idiom.h"
#include "platform/cb/CbCodes.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "xbase/CB4Tables.h"

namespace {

// Decides which fields read blank text as 0 or null, and which are right-aligned and checked
// against their width when written.
bool IsNumericType(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat || t == ftCurrency ||
         t == ftBCD || t == ftLargeint || t == ftAutoInc;
}

// Reads a number with a point as decimal separator whatever the settings and the
// C library's locale; a comma is taken for the point when the text reads no other way.
bool LenientFloatBytes(const char* p, size_t n, double& value) {
  size_t b = 0;
  while (b < n && static_cast<unsigned char>(p[b]) <= ' ') ++b;
  while (n > b && static_cast<unsigned char>(p[n - 1]) <= ' ') --n;
  // Blank text is no number here. The callers decide whether that means null or 0.
  if (b == n) return false;
  // The number must use up the whole trimmed text, so "12x" is refused and not read as 12. "1,5"
  // fails here, then reads as 1.5 below. "1,234.5" becomes "1.234.5" and is refused.
  if (ReadNumberPrefix(p + b, p + n, value) == p + n) return true;
  if (std::memchr(p + b, ',', n - b) == nullptr) return false;
  std::string t(p + b, n - b);
  std::replace(t.begin(), t.end(), ',', '.');
  return ReadNumberPrefix(t.data(), t.data() + t.size(), value) == t.data() + t.size();
}

bool LenientFloat(const std::string& text, double& value) {
  return LenientFloatBytes(text.data(), text.size(), value);
}

// The two tables run in parallel: the letter at one position here is replaced by the letter at the
// same position in kPlain. An addition must go into both at the same place.
const char* const kAccented = "\xC1\xC9\xCD\xD3\xDA\xC0\xC8\xCC\xD2\xD9\xC4\xCB\xCF\xD6\xDC\xC2\xCA\xCE\xD4\xDB";
const char* const kPlain = "AEIOUAEIOUAEIOUAEIOU";

// Upper case comes first, so the table needs capitals only. Accented and plain vowels then compare
// as equal in ranges.
std::string FoldForRange(const std::string& s) {
  std::string u = AnsiUpperCase(s);
  for (char& c : u) {
    const char* p = std::strchr(kAccented, c);
    if (p && c != '\0') c = kPlain[p - kAccented];
  }
  return u;
}


bool HasFolder(const std::string& name) { return name.find_first_of("\\/") != std::string::npos; }

// These settings sit on the engine context, not on one table, so they must not outlast a single
// open. The destructor puts them back on an exception too.
struct OpenModeGuard {
  TZQ1PtrCBDLL* b;
  CbContext* c;
  ~OpenModeGuard() {
    b->code4accessMode(c, 0);
    b->code4autoOpen(c, 1);
    b->code4readOnly(c, 0);
  }
};

}  // namespace

// ---- TIndexFiles -----------------------------------------------------------

void TIndexFiles::Insert(int index, const std::string& s) {
  TStringList::Insert(index, s);
  // On an open table the file is opened at once. On a closed one just the name is kept, and
  // InternalOpen opens it later.
  if (owner_->Active()) owner_->OpenIndexFile(s);
  owner_->IndexDefs().Updated = false;
}

// Goes through Insert so that an added file is also opened when the table is active.
int TIndexFiles::AddObject(const std::string& s, TObject* obj) {
  int i = Count();
  Insert(i, s);
  SetObject(i, obj);
  return i;
}

void TIndexFiles::Delete(int index) {
  // The name is fetched before the entry goes, since closing the file needs it.
  std::string name = Get(index);
  if (owner_->Active()) owner_->CloseIndexFile(name);
  TStringList::Delete(index);
  owner_->IndexDefs().Updated = false;
}

void TIndexFiles::Clear() {
  // The files are closed while their names are still in the list. ClearSilently is the variant for
  // when the names alone must go.
  if (owner_->Active())
    for (int i = 0; i < Count(); ++i) owner_->CloseIndexFile(Get(i));
  TStringList::Clear();
}

// ---- construction ------------------------------------------------------------

TCB4Table::TCB4Table(TComponent* owner) : TCB4D4Table(owner) {
  indexFiles_ = std::make_unique<TIndexFiles>(this);
  masterLink_ = std::make_unique<TMasterDataLink>(this);
  masterLink_->OnMasterChange = [this](TObject* s) { MasterChanged(s); };
  masterLink_->OnMasterDisable = [this](TObject* s) { MasterDisabled(s); };
  // A bookmark is the record number as a 32-bit integer. The bookmark methods copy exactly 4
  // bytes.
  BookmarkSize = 4;
  FlushAfterAppend = true;
  CacheBlobs = true;
  options_ = 4;
  Reverse = false;
  // Start and width of the active range as fractions of the index. 0 and 1 stand for the whole
  // table, which makes the formulas in RecNo, SetRecNo and GetRecordCount work without a range.
  rangeS_ = 0.0;
  rangeD_ = 1.0;
}

TCB4Table::~TCB4Table() {
  IncludeState(csDestroying);
  // A destructor must not let an exception out, so a failing close is swallowed here.
  try { Close(); } catch (...) {}
  if (handle_) {   // the close above must have released it
    GetPtrCBDLL()->d4close(handle_);
    handle_ = nullptr;
  }
  masterLink_->SetDataSource(nullptr);
  SetDatabase(nullptr);
}

void TCB4Table::SetTableName(const std::string& value) {
  CheckInactive();
  tableName_ = value;
  // The listed index files belong to the former table, so they are dropped with its name. Nothing
  // needs closing, as the table is inactive here.
  indexFiles_->ClearSilently();
  IndexDefs().Updated = false;
}

void TCB4Table::SetExclusive(bool value) { CheckInactive(); exclusive_ = value; }
void TCB4Table::SetReadOnly(bool value) { CheckInactive(); readOnly_ = value; }

void TCB4Table::SetCB4Options(uint8_t value) {
  // The exclusive or leaves the bits that change. Only the show-deleted and sequenced-by-position
  // bits may change on an open table, because they are looked up at each use. A change to another
  // bit needs the table closed.
  if (((value ^ options_) & ~(cb4ShowDeleted | cb4SequencedByPosition)) != 0) CheckInactive();
  options_ = value;
}

// ---- engine access -----------------------------------------------------------

TZQ1PtrCBDLL* TCB4Table::GetPtrCBDLL() {
  TCB4Database* db = FindCB4Database(this);
  // A database nobody gave an engine (the default one, before the program
  // binds it) cannot open tables.
  if (!db->Binding()) DatabaseError("CodeBase Error: the database has no engine (" + db->DatabaseName() + ")");
  return db->Binding();
}
CbContext* TCB4Table::Ctx() { return FindCB4Database(this)->Engine(); }
int TCB4Table::EngineErrorCode() { return GetPtrCBDLL()->code4errorCode(Ctx(), -5); }
void TCB4Table::ResetEngineError() { GetPtrCBDLL()->code4errorCode(Ctx(), 0); }

std::string EngineErrorMessage(int Code, const std::string& EngineText, const std::string& File) {
  // Negative codes lose their last digit: -310 gives 8000 + 31 = 8031. Positive codes are added as
  // they are: 20 gives 8220.
  const int number = Code < 0 ? 8000 + (-Code) / 10 : 8200 + Code;
  const std::string text = CaptionTextOr(number, EngineText.empty() ? "CodeBase Error" : EngineText);
  const std::string code = " (" + std::to_string(Code) + ")";
  if (File.empty()) return text + code;
  const std::string pattern = CaptionTextOr(8000, "Fichero %s: %s");
  // The first %s takes the file and the second the message. A caption with fewer than two falls
  // back to "file: text (code)".
  const size_t first = pattern.find("%s"), second = first == std::string::npos ? first : pattern.find("%s", first + 2);
  if (second == std::string::npos) return File + ": " + text + code;
  return pattern.substr(0, first) + File + pattern.substr(first + 2, second - first - 2) + text +
         pattern.substr(second + 2) + code;
}

void TCB4Table::CheckCB4Error(int Code) {
  // Anything but 0 raises, positive codes included. Callers for whom a positive code is a normal
  // answer must filter it first or use CheckCB4ErrorNegative.
  if (Code == 0) return;
  lastError_ = Code;
  const char* t = GetPtrCBDLL()->error4text(Ctx(), Code);
  // Said to the person in the interface's language, naming the file as the
  // program names it; the engine's own (English) text without a library.
  std::string file = GetFileName();
  if (const char drive = DriveOfNativePath(file)) {
    // The folder that stands for the drive is cut off and the rest is written the Windows way.
    // With drive C, a rest of "data/x.dbf" becomes "C:\data\x.dbf".
    std::string rest = file.substr(std::min(file.size(), DriveFolder(drive).size()));
    std::replace(rest.begin(), rest.end(), '/', '\\');
    file = NativeNameToWin(std::string(1, drive) + ":" + (rest.empty() || rest[0] != '\\' ? "\\" : "") + rest);
  }
  DatabaseError(EngineErrorMessage(Code, t ? t : "", file));
}

// Overwrites the engine's current record with a buffer image so that engine functions can work on
// it. The change mark is cleared afterwards, or the engine could write the image to the file when
// it moves on.
void TCB4Table::CopyToEngine(const char* image) {
  std::memcpy(GetPtrCBDLL()->d4recordLow(handle_), image, static_cast<size_t>(recordWidth_));
  MarkEngineUnchanged();
}

void TCB4Table::CopyFromEngine(char* image) {
  std::memcpy(image, GetPtrCBDLL()->d4recordLow(handle_), static_cast<size_t>(recordWidth_));
}

void TCB4Table::MarkEngineUnchanged() { GetPtrCBDLL()->d4changed(handle_, 0); }

void TCB4Table::FlushRecord() {
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  // The -1 asks for the change mark without setting it. An unchanged record is not written.
  if (b->d4changed(handle_, -1) > 0) {
    // 20: a unique tag refused the record, which was not written.
    int rc = CbD4Write(b, handle_, b->d4recNoLow(handle_));
    if (rc != 0) {
      int code = EngineErrorCode();
      throw Exception("Could not flush record : " + IntToStr(code != 0 ? code : rc));
    }
  }
}

// FieldNo counts from 1 and layout_ from 0. Calculated fields have no place in the record and give
// -1, so that they differ from a real width.
int TCB4Table::RecordFieldWidth(TField* Field) {
  if (!Field || Field->FieldNo < 1 || Field->FieldNo > static_cast<int>(layout_.size())) return -1;
  return layout_[static_cast<size_t>(Field->FieldNo - 1)].width;
}

int TCB4Table::RecordFieldDecimals(TField* Field) {
  if (!Field || Field->FieldNo < 1 || Field->FieldNo > static_cast<int>(layout_.size())) return 0;
  return layout_[static_cast<size_t>(Field->FieldNo - 1)].decimals;
}

int TCB4Table::FieldEngineType(TField* Field) {
  if (!Field || Field->FieldNo < 1 || Field->FieldNo > static_cast<int>(layout_.size())) return 0;
  return layout_[static_cast<size_t>(Field->FieldNo - 1)].type;
}

// Returns the bytes as stored, with no code page conversion or number parsing. Trailing spaces and
// zero bytes go, leading ones stay.
std::string TCB4Table::StoredFieldText(TField* Field) {
  int width = 0;
  const char* p = RecordFieldBytes(Field, width);
  if (!p) return std::string();
  size_t used = static_cast<size_t>(width);
  while (used > 0 && (p[used - 1] == ' ' || p[used - 1] == 0)) --used;
  return std::string(p, used);
}

// The result points into the live record buffer and has no terminating zero. Read at most Width
// bytes, and do not keep the pointer after the record or the state changes. It is null when there
// is no current record.
const char* TCB4Table::RecordFieldBytes(TField* Field, int& Width) {
  Width = 0;
  if (!Field || Field->FieldNo < 1 || Field->FieldNo > static_cast<int>(layout_.size())) return nullptr;
  TRecordBuffer rec = CurrentStateBuffer();
  if (!rec) return nullptr;
  const FieldInfo& fi = layout_[static_cast<size_t>(Field->FieldNo - 1)];
  Width = fi.width;
  return rec + fi.offset;
}

void TCB4Table::ReadInBlocks() {
  if (handle_) CheckCB4ErrorNegative(GetPtrCBDLL()->d4optimize(handle_, 1));
}

std::string TCB4Table::GetFileName() {
  // An open table answers with the engine's own name for the file. A closed one builds it from the
  // database's path, unless the table name already has a folder.
  if (handle_) {
    const char* n = GetPtrCBDLL()->d4fileName(handle_);
    return n ? n : "";
  }
  if (HasFolder(tableName_)) return tableName_;
  std::string path = FindCB4Database(this)->TablePath();
  if (path.empty()) return tableName_;
  if (path.back() != '\\' && path.back() != '/') path += '\\';
  return path + tableName_;
}

void TCB4Table::GoToRecNo(long RecNo) {
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  // A number below 1 belongs to a record that is not stored yet, such as the -1 set by InitRecord.
  // The engine is then put on a new blank record instead.
  if (RecNo >= 1) {
    pendingAppend_ = 0;
    // Moving away from a record marked as changed would make the engine write it, so the mark is
    // cleared before the move.
    MarkEngineUnchanged();
    CheckCB4Error(CbD4Go(b, handle_, RecNo));
  } else {
    // Remembers where the engine stood before the first append start. A second start must not
    // overwrite this, or GetRecord could not get back.
    if (pendingAppend_ == 0) pendingAppend_ = b->d4recNoLow(handle_);
    MarkEngineUnchanged();
    CheckCB4Error(b->d4appendStart(handle_, 0));
  }
}

void TCB4Table::GoToBufferRecord(TRecordBuffer Buffer) {
  long rec = BufferRecNo(Buffer);
  // The first detour fixes the place to return to. Further detours before the next GetRecord leave
  // it alone, so several memos can be read in a row.
  if (pendingReturn_ == 0) {
    long cur = GetPtrCBDLL()->d4recNoLow(handle_);
    if (cur != rec) pendingReturn_ = cur;
  }
  GoToRecNo(rec);
}

// ---- opening and closing -------------------------------------------------------

void TCB4Table::InternalInitFieldDefs() {
  // A closed table is opened just long enough to read its structure and closed again at the end.
  // When InternalOpen calls this, the handle is already there and stays open.
  bool opened = false;
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  if (!handle_) {
    TCB4Database* db = FindCB4Database(this);
    if (!db->Connected()) db->Open();
    // Index files are of no use for reading the structure, so automatic opening is off for this
    // one open and on again afterwards.
    b->code4autoOpen(Ctx(), 0);
    handle_ = b->d4open(Ctx(), GetFileName().c_str());
    b->code4autoOpen(Ctx(), 1);
    if (!handle_) CheckCB4Error(EngineErrorCode() ? EngineErrorCode() : cbErrOpen);
    opened = true;
  }
  FieldDefs().Clear();
  // The index format decides what type B means: an 8-byte double with format 1, otherwise a binary
  // memo.
  bool cdx = FindCB4Database(this)->IndexFormat() == 1;
  int n = b->d4numFields(handle_);
  for (int j = 1; j <= n; ++j) {
    CbFieldH* f = b->d4fieldJ(handle_, j);
    char type = static_cast<char>(b->f4type(f));
    int len = static_cast<int>(b->f4len(f));
    int dec = b->f4decimals(f);
    TFieldType ft;
    int size = 0;
    switch (type) {
      case 'C': ft = ftString; size = len; break;
      // Up to five digits without decimals fit an integer field. N(5,0) becomes ftInteger, while
      // N(6,0) and N(5,2) become ftFloat.
      case 'N': ft = (len <= 5 && dec == 0) ? ftInteger : ftFloat; break;
      case 'F': ft = ftFloat; break;
      case 'D': ft = ftDate; break;
      case 'L': ft = ftBoolean; break;
      case 'M': ft = ftMemo; size = 1; break;
      case 'B': ft = cdx ? ftFloat : ftTypedBinary; size = cdx ? 0 : 1; break;
      case 'G': ft = ftDBaseOle; size = 1; break;
      case 'X': ft = ftBlob; size = 1; break;
      case 'I': ft = ftInteger; break;
      case 'T': ft = ftDateTime; break;
      case 'Y': ft = ftCurrency; break;
      default: ft = ftUnknown; size = len; break;
    }
    TFieldDef& d = FieldDefs().Add(b->f4name(f), ft, size);
    if (ft == ftFloat) d.Precision = dec;
  }
  FieldDefs().Updated = true;
  if (opened) {
    b->d4close(handle_);
    handle_ = nullptr;
  }
}

void TCB4Table::InternalOpen() {
  Reverse = false;
  if (handle_) throw Exception("Open called on an open table");
  TCB4Database* db = FindCB4Database(this);
  if (!db->Connected()) db->Open();
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  CbContext* c = Ctx();
  {
    // The block ends right after d4open, so the context has its usual settings back before index
    // files or other tables are opened.
    OpenModeGuard guard{b, c};
    b->code4accessMode(c, exclusive_ ? 1 : 0);
    b->code4autoOpen(c, (options_ & cb4ProductionIndex) ? 1 : 0);
    b->code4readOnly(c, readOnly_ ? 1 : 0);
    handle_ = b->d4open(c, GetFileName().c_str());
  }
  if (!handle_) CheckCB4Error(EngineErrorCode() ? EngineErrorCode() : cbErrOpen);
  try {
    recordWidth_ = static_cast<int>(b->d4recWidthLow(handle_));
    // On the client/server engine no local file is checked. Otherwise the table can be modified
    // only if its file exists and is writable for this process.
    if (CB4ClientServerMode && b == CB4ClientServerBinding) canModify_ = true;
    else {
      std::string fn = b->d4fileName(handle_);
      canModify_ = FileExists(fn) && access(fn.c_str(), W_OK) == 0;
    }
    // Field layout: offsets from the engine's field pointers.
    layout_.clear();
    blobFieldNos_.clear();
    char* rec = b->d4recordLow(handle_);
    int n = b->d4numFields(handle_);
    for (int j = 1; j <= n; ++j) {
      CbFieldH* f = b->d4fieldJ(handle_, j);
      // Offsets are kept relative to the record start, so they hold in any copy of the image and
      // not just in the engine's own record. The handle is kept for the calls that need the
      // engine.
      FieldInfo fi{static_cast<int>(b->f4ptr(f) - rec), static_cast<char>(b->f4type(f)),
                   static_cast<int>(b->f4len(f)), b->f4decimals(f), f};
      layout_.push_back(fi);
    }
    InternalInitFieldDefs();
    // Fields that already exist are kept. Only a dataset without fields gets them made from the
    // definitions just read.
    if (Fields().Count() == 0) CreateFields();
    BindFields(true);
    blobCount_ = 0;
    for (int i = 0; i < Fields().Count(); ++i) {
      TField* f = Fields()[i];
      if (f->FieldKind == fkData && f->IsBlob()) {
        // The place in this list is the blob's index in the cache area of each record buffer.
        // BlobIndexOf and BlobCacheOf rely on the order staying the same while the table is open.
        blobFieldNos_.push_back(f->FieldNo);
        ++blobCount_;
      }
    }
    // Each key buffer is an 8-byte header followed by a record image. CurrentStateBuffer skips the
    // header, so field access works on a key as on a record.
    keyBuffers_.assign(6, std::vector<char>(static_cast<size_t>(recordWidth_) + 8));
    for (auto& k : keyBuffers_) InitKeyBuffer(k.data());
    // The order matters from here on: index files first, then the definitions read from them, then
    // the chosen index, and after that the master range, which depends on that index.
    for (int i = 0; i < indexFiles_->Count(); ++i) OpenIndexFile(indexFiles_->Get(i));
    IndexDefs().Updated = false;
    UpdateIndexDefs();
    if (!indexText_.empty()) SelectIndex(indexText_, indexIsFields_);
    else ReadIndexFields();
    if (masterLink_->Active() && !masterLink_->Fields().empty()) ApplyMasterRange(false);
    if (!filterText_.empty()) ParseFilter(filterText_);
    filterActive_ = filtered_ && (filterExpr_ || OnFilterRecord);
    // Nothing is read yet. The first GetRecord sees this mark and goes to the first record.
    pending_ = ppFirst;
  } catch (...) {
    // InternalClose also cleans up a half-finished open, so it must cope with missing expressions,
    // index files and fields.
    InternalClose();
    throw;
  }
}

void TCB4Table::InternalClose() {
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  // Drops the range, expressions and fields first, while the engine table is still open, then the
  // index files and the table itself.
  rangeActive_ = false;
  hasStartKey_ = hasEndKey_ = false;
  rangeS_ = 0.0;
  rangeD_ = 1.0;
  keyBuffers_.clear();
  currentKey_ = nullptr;
  FreeExpr(keyExpr_);
  FreeExpr(filterExpr_);
  filterActive_ = false;
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  expressionIndex_ = caseInsensitiveIndex_ = false;
  canModify_ = false;
  if (handle_) {
    for (int i = 0; i < indexFiles_->Count(); ++i) {
      try {
        // The engine may know the file by its full path or by the name as given, so both are
        // tried. An error on one file does not keep the others from being closed.
        CbIndexH* ix = b->d4index(handle_, IndexFilePath(indexFiles_->Get(i)).c_str());
        if (!ix) ix = b->d4index(handle_, indexFiles_->Get(i).c_str());
        if (ix) b->i4close(ix);
      } catch (...) {
      }
    }
  }
  indexFields_.clear();
  selectedTag_ = nullptr;
  indexFiles_->ClearSilently();
  blobStore_.clear();
  blobFree_.clear();
  if (handle_) {
    // The handle is cleared before closing, so that the object counts as closed even if the error
    // check below raises, and the destructor does not close the table twice.
    CbTable* h = handle_;
    handle_ = nullptr;
    int rc = b->d4close(h);
    CheckCB4Error(rc < 0 ? rc : 0);
  }
}

bool TCB4Table::GetCanModify() { return canModify_ && !readOnly_; }

// ---- buffers -----------------------------------------------------------------

int TCB4Table::GetRecordSize() { return recordWidth_; }

TRecordBuffer TCB4Table::AllocRecordBuffer() {
  // With a 100-byte record, 20 calculated bytes and 2 blob fields this is 100 + 20 + 16 + 12 =
  // 148.
  size_t n = static_cast<size_t>(recordWidth_ + CalcFieldsSize() + 8 * blobCount_ + 12);
  char* b = new char[n];
  // Zeroing is required: slot 0 and state 0 mean that no memo is cached. Random bytes would be
  // taken for slots of blobStore_.
  std::memset(b, 0, n);
  return b;
}

void TCB4Table::FreeRecordBuffer(TRecordBuffer& buffer) {
  if (!buffer) return;
  // The buffer holds slot numbers only, while the memo bytes live in blobStore_. They must be
  // released before the buffer that names them is gone.
  EmptyBlobCache(buffer);
  delete[] buffer;
  buffer = nullptr;
}

TCB4Table::BlobEntry* TCB4Table::BlobCacheOf(TRecordBuffer Buffer, int BlobIndex) {
  return reinterpret_cast<BlobEntry*>(Buffer + recordWidth_ + CalcFieldsSize() + 8 * BlobIndex);
}

// Gives the entry a slot on first use, taking a freed one before growing the store. Slots count
// from 1 so that 0 can mean none; slot 3 is blobStore_[2]. Calling this on an empty entry
// therefore changes it.
std::string& TCB4Table::BlobBytes(BlobEntry& Entry) {
  if (Entry.slot == 0) {
    if (!blobFree_.empty()) {
      Entry.slot = blobFree_.back();
      blobFree_.pop_back();
    } else {
      blobStore_.emplace_back();
      Entry.slot = static_cast<uint32_t>(blobStore_.size());
    }
  }
  return blobStore_[Entry.slot - 1];
}

// Frees the bytes and puts the slot up for reuse. Setting the entry to 0 makes a second release
// harmless; otherwise the slot would be listed twice and two memos would share it.
void TCB4Table::ReleaseBlob(BlobEntry& Entry) {
  if (Entry.slot != 0 && Entry.slot <= blobStore_.size()) {
    blobStore_[Entry.slot - 1].clear();
    blobStore_[Entry.slot - 1].shrink_to_fit();
    blobFree_.push_back(Entry.slot);
  }
  Entry.slot = 0;
  Entry.state = 0;
}

void TCB4Table::EmptyBlobCache(TRecordBuffer buffer) {
  for (int i = 0; i < blobCount_; ++i) ReleaseBlob(*BlobCacheOf(buffer, i));
}

int TCB4Table::BlobIndexOf(TField* Field) const {
  for (size_t i = 0; i < blobFieldNos_.size(); ++i)
    if (blobFieldNos_[i] == Field->FieldNo) return static_cast<int>(i);
  return -1;
}

namespace {
// Must stay exactly 8 bytes, because the bookmark is found 8 bytes after its start. It is packed
// because the record width is arbitrary and the structure can begin at an odd address.
struct __attribute__((packed)) RecInfo { int32_t recNo; uint8_t updateState; uint8_t flag; uint8_t spare[2]; };
}  // namespace

// Takes the number from the bookmark, not from RecInfo. The copy avoids reading an integer at an
// unaligned address.
long TCB4Table::BufferRecNo(TRecordBuffer Buffer) const {
  int32_t r;
  std::memcpy(&r, Buffer + recordWidth_ + CalcFieldsSize() + 8 * blobCount_ + 8, 4);
  return r;
}

void TCB4Table::GetBookmarkData(TRecordBuffer buffer, char* data) {
  std::memcpy(data, buffer + recordWidth_ + CalcFieldsSize() + 8 * blobCount_ + 8, 4);
}

void TCB4Table::SetBookmarkData(TRecordBuffer buffer, const char* data) {
  std::memcpy(buffer + recordWidth_ + CalcFieldsSize() + 8 * blobCount_ + 8, data, 4);
}

TBookmarkFlag TCB4Table::GetBookmarkFlag(TRecordBuffer buffer) {
  auto* ri = reinterpret_cast<RecInfo*>(buffer + recordWidth_ + CalcFieldsSize() + 8 * blobCount_);
  return static_cast<TBookmarkFlag>(ri->flag);
}

void TCB4Table::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) {
  auto* ri = reinterpret_cast<RecInfo*>(buffer + recordWidth_ + CalcFieldsSize() + 8 * blobCount_);
  ri->flag = static_cast<uint8_t>(value);
}

void TCB4Table::InternalInitRecord(TRecordBuffer buffer) {
  std::memset(buffer, ' ', static_cast<size_t>(recordWidth_));
  // Spaces are the right blank for text fields, and the binary types handled below are used only
  // with index format 1.
  if (FindCB4Database(this)->IndexFormat() != 1) return;
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  bool any = false;
  for (auto& fi : layout_) any = any || fi.type == 'B' || fi.type == 'I' || fi.type == 'T' || fi.type == 'Y';
  if (!any) return;
  // Spaces in a binary field would read as a value: four of them make the integer 538976288. So
  // the engine blanks those fields in its own record and the image is copied back.
  CopyToEngine(buffer);
  for (int i = 0; i < Fields().Count(); ++i) {
    TField* f = Fields()[i];
    char t = static_cast<char>(FieldEngineType(f));
    if (f->FieldKind != fkData || !(t == 'B' || t == 'I' || t == 'T' || t == 'Y')) continue;
    CbFieldH* h = layout_[static_cast<size_t>(f->FieldNo - 1)].handle;
    int rc = b->f4assignNull(h);
    // A field that does not accept null is blanked instead.
    if (rc == cbErrNull) rc = b->f4blank(h);
    CheckCB4ErrorNegative(rc);
  }
  CopyFromEngine(buffer);
  MarkEngineUnchanged();
}

void TCB4Table::InitRecord(TRecordBuffer buffer) {
  TCB4D4Table::InitRecord(buffer);
  // The buffer may have held another record, and its memos must not show up in the new one.
  EmptyBlobCache(buffer);
  auto* ri = reinterpret_cast<RecInfo*>(buffer + recordWidth_ + CalcFieldsSize() + 8 * blobCount_);
  ri->recNo = -1;
  ri->updateState = 2;
  ri->flag = bfInserted;
  // The -1 makes GoToRecNo start a blank record when the dataset positions the engine on this
  // buffer.
  int32_t bm = -1;
  SetBookmarkData(buffer, reinterpret_cast<const char*>(&bm));
}

void TCB4Table::ClearCalcFields(TRecordBuffer buffer) {
  if (CalcFieldsSize() > 0) std::memset(buffer + recordWidth_, 0, static_cast<size_t>(CalcFieldsSize()));
}

bool TCB4Table::GetCurrentRecord(TRecordBuffer Buffer) {
  // Only a stored record can be copied. An empty table or a record being inserted gives false and
  // leaves Buffer as it was.
  if (IsEmpty() || GetBookmarkFlag(ActiveBuffer()) != bfCurrent) return false;
  UpdateCursorPos();
  CopyFromEngine(Buffer);
  return true;
}

// ---- reading records -------------------------------------------------------

int TCB4Table::TestRecord() {
  // Judges the engine's current record: 0 accepts it, -1 rejects it as deleted or filtered out, 3
  // says it lies past the range and 4 before it. SkipTested uses 3 and 4 to stop early, so they
  // must not be used for plain rejection.
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  if (!(options_ & cb4ShowDeleted) && b->d4deleted(handle_) > 0) return -1;
  if (rangeActive_) {
    if (keyType_ == 'N') {
      double v = keyExpr_ ? CbExpr4Double(b, keyExpr_) : 0;
      // With an exclusive start of 10, the value 10 itself gives 4 and 10.5 goes on to the end
      // test.
      if (hasStartKey_ && (v < startNum_ || (v == startNum_ && startExclusive_))) return 4;
      // Without an end key nothing is inside the range. GetRecord answers the same way when it
      // looks for the last record.
      if (!hasEndKey_) return 3;
      if (v > endNum_ || (v == endNum_ && endExclusive_)) return 3;
    } else {
      std::string key;
      if (keyExpr_) {
        const char* s = b->expr4str(keyExpr_);
        key = s ? std::string(s, std::min<size_t>(std::strlen(s), static_cast<size_t>(keyLength_))) : "";
      }
      if (hasStartKey_) {
        int c = RangeCompare(key, startKey_);
        if (c < 0 || (c == 0 && startExclusive_)) return 4;
      }
      if (!hasEndKey_) return 3;
      int c = RangeCompare(key, endKey_);
      if (c > 0 || (c == 0 && endExclusive_)) return 3;
    }
  }
  if (filterActive_) {
    if (filterExpr_ && b->expr4true(filterExpr_) <= 0) return -1;
    if (OnFilterRecord) {
      bool accept = true;
      TRecordBuffer saved = filterBuffer_;
      // In dsFilter, CurrentStateBuffer returns this pointer, so the handler's field reads see the
      // record under test and not the active one. The old pointer and state are put back even if
      // the handler raises.
      filterBuffer_ = b->d4recordLow(handle_);
      TDataSetState old = SetTempState(dsFilter);
      try {
        OnFilterRecord(this, accept);
      } catch (...) {
        RestoreState(old);
        filterBuffer_ = saved;
        throw;
      }
      RestoreState(old);
      filterBuffer_ = saved;
      if (!accept) return -1;
    }
  }
  return 0;
}

int TCB4Table::RangeCompare(const std::string& key, const std::string& bound) {
  // Keys hold the text as stored: OEM text is folded as the letters it
  // stands for, not as the Windows-1252 letters of its bytes.
  bool oem = false;
  for (TField* f : indexFields_)
    if (f && f->DataType() == ftString && f->Transliterate) oem = true;
  // The key is cut to the length of the bound, so a short bound matches as a prefix: "BARCELONA"
  // against "BAR" gives 0. A key shorter than the bound is compared whole and sorts before it.
  std::string k = key.substr(0, std::min(key.size(), bound.size())), v = bound;
  if (oem) {
    k = OemToAnsi(k);
    v = OemToAnsi(v);
  }
  k = FoldForRange(k);
  v = FoldForRange(v);
  return k.compare(v) < 0 ? -1 : (k.compare(v) > 0 ? 1 : 0);
}

int TCB4Table::SkipTested(int dir, bool /*check*/) {
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  // Moves until a record passes or the range ends in the direction of travel. Going forward, code
  // 4 means the range is still ahead, so the loop goes on; going back, the same holds for code 3.
  for (;;) {
    int rc = b->d4skip(handle_, dir);
    // The engine's own end of file and beginning of file are 3 and 4 as well, so GetRecord treats
    // the table's ends and the range's ends alike.
    if (rc != 0) return rc;
    int t = TestRecord();
    if (t == 0) return 0;
    if (dir > 0 && t == 3) return 3;
    if (dir < 0 && t == 4) return 4;
  }
}

TGetResult TCB4Table::GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) {
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  // In reverse order first and last change places, and so do next and prior. The rest of the
  // method then works in index order. Without a tag there is no order to turn round.
  if (Reverse && selectedTag_) {
    if (pending_ == ppFirst) pending_ = ppLast;
    else if (pending_ == ppLast) pending_ = ppFirst;
    else if (mode == gmNext) mode = gmPrior;
    else if (mode == gmPrior) mode = gmNext;
  }
  int rc = 0;
  if (pending_ == ppFirst) {
    pendingAppend_ = 0;
    if (rangeActive_ && hasStartKey_) {
      if (keyType_ == 'N') rc = b->d4seekDouble(handle_, startNum_);
      else rc = b->d4seekN(handle_, startKey_.data(), static_cast<short>(startKey_.size()));
      // No exact match, but the engine stands on the next higher key, which is a good place to
      // start. After an exact match with an exclusive start, one step is made and SkipTested
      // passes over any further equal keys.
      if (rc == cbR4After) rc = 0;
      else if (rc == 0 && startExclusive_) rc = b->d4skip(handle_, 1);
    } else {
      rc = b->d4top(handle_);
    }
    if (rc == 0 && TestRecord() != 0) rc = SkipTested(1, doCheck);
    pending_ = ppNone;
  } else if (pending_ == ppLast) {
    if (rangeActive_) {
      if (!hasEndKey_) rc = 3;
      else {
        bool found;
        if (keyType_ == 'N') rc = b->d4seekDouble(handle_, endNum_);
        else rc = b->d4seekN(handle_, endKey_.data(), static_cast<short>(endKey_.size()));
        found = rc == 0;
        // The seek stops at the first record with the end key, but the last one is wanted. The
        // loop runs on to the first record that fails, and SkipTested then steps back to the last
        // accepted one.
        if (!endExclusive_ && rc == 0) {
          while (rc == 0 && TestRecord() == 0) rc = b->d4skip(handle_, 1);
          if (rc == 0) rc = cbR4After;   // stopped on a record past the range
        }
        // Here the engine is past the range, at the end of the file, or on an excluded end key.
        // Stepping back finds the last record inside.
        if (rc == cbR4After || rc == cbR4Eof || (endExclusive_ && found)) rc = SkipTested(-1, doCheck);
        else if (rc == 0 && TestRecord() != 0) rc = SkipTested(-1, doCheck);
      }
    } else {
      rc = b->d4bottom(handle_);
      if (rc == 0 && TestRecord() != 0) rc = SkipTested(-1, doCheck);
    }
    pending_ = ppNone;
  } else {
    // A memo read or a blank record may have moved the engine since the last call. It goes back
    // first, or next and prior would count from the wrong record.
    if (pendingAppend_ > 0) CbD4Go(b, handle_, pendingAppend_);
    if (pendingReturn_ > 0) CbD4Go(b, handle_, pendingReturn_);
    if (mode == gmNext) rc = SkipTested(1, doCheck);
    else if (mode == gmPrior) rc = SkipTested(-1, doCheck);
    else if (b->d4eof(handle_) > 0 || b->d4bof(handle_) > 0) rc = 0;
    else rc = TestRecord() != 0 ? 2 : 0;
  }
  pendingAppend_ = 0;
  pendingReturn_ = 0;
  TGetResult result;
  if (rc == 0) {
    // For gmCurrent the beginning is tested before the end, so an engine that reports both answers
    // grBOF.
    if (mode == gmCurrent && b->d4bof(handle_) > 0) result = grBOF;
    else if (mode == gmCurrent && b->d4eof(handle_) > 0) result = grEOF;
    else if (b->d4eof(handle_) > 0) result = grEOF;
    else result = grOK;
  } else if (rc == 3) {
    result = grEOF;
  } else if (rc == 4) {
    result = grBOF;
  } else {
    result = grError;
    if (doCheck && rc != 2) CheckCB4Error(rc);
  }
  if (result == grOK) {
    CopyFromEngine(buffer);
    auto* ri = reinterpret_cast<RecInfo*>(buffer + recordWidth_ + CalcFieldsSize() + 8 * blobCount_);
    ri->recNo = static_cast<int32_t>(b->d4recNoLow(handle_));
    ri->updateState = 0;
    ri->flag = bfCurrent;
    // The buffer is reused, so the cached memos belong to the record it held before.
    if (CacheBlobs) EmptyBlobCache(buffer);
    else EmptyBlobCache(buffer);
    int32_t bm = ri->recNo;
    SetBookmarkData(buffer, reinterpret_cast<const char*>(&bm));
    // Calculated last, because the calculation may read the fields, the record number and the
    // memos of this buffer.
    CalculateFields(buffer);
  }
  return result;
}

// Only the wish is noted. The engine moves at the next GetRecord, which ignores its mode's usual
// step while a mark is pending.
void TCB4Table::InternalFirst() { pending_ = ppFirst; }
void TCB4Table::InternalLast() { pending_ = ppLast; }

void TCB4Table::InternalSetToRecord(TRecordBuffer buffer) {
  char bm[4];
  GetBookmarkData(buffer, bm);
  InternalGotoBookmark(bm);
}

void TCB4Table::InternalGotoBookmark(const char* bookmark) {
  int32_t r;
  std::memcpy(&r, bookmark, 4);
  // This is a deliberate move, so an older place to return to is dropped. Otherwise the next
  // GetRecord would jump back to it.
  pendingReturn_ = 0;
  GoToRecNo(r);
}

bool TCB4Table::BookmarkValid(const TBookmark& bookmark) {
  if (!handle_ || bookmark.size() < 4) return false;
  int32_t r;
  std::memcpy(&r, bookmark.data(), 4);
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  // Record numbers run from 1 to the physical count, so the -1 of a new record is never valid.
  if (r < 1 || r > b->d4recCountDo(handle_)) return false;
  MarkEngineUnchanged();
  if (CbD4Go(b, handle_, r) != 0) return false;
  // The test has moved the engine. The dataset has to know, so that it positions the cursor again
  // before relying on it.
  CursorPosChanged();
  return TestRecord() == 0;
}

int TCB4Table::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  if (a == b) return 0;
  // A bookmark that is too short to hold a number cannot be ordered and counts as greater.
  if (a.size() < 4 || b.size() < 4) return 1;
  int32_t x, y;
  std::memcpy(&x, a.data(), 4);
  std::memcpy(&y, b.data(), 4);
  // Compares record numbers, not the place in the index, so the result does not tell which record
  // comes first under a tag.
  return x < y ? -1 : (x > y ? 1 : 0);
}

int TCB4Table::GetRecordCount() {
  if (!handle_) return 0;
  long n = GetPtrCBDLL()->d4recCountDo(handle_);
  // An estimate under a range: 1000 records and a range width of 0.25 give 250. Deleted and
  // filtered-out records are counted too.
  return static_cast<int>(std::lround(static_cast<double>(n) * rangeD_));
}

int TCB4Table::RecNo() {
  if (!handle_) return 0;
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  long n = b->d4recCountDo(handle_);
  if (selectedTag_ && (options_ & cb4SequencedByPosition)) {
    if (Bof() && Eof()) return 0;
    if (Eof()) return static_cast<int>(n);
    UpdateCursorPos();
    // The place in the range is scaled to the count of the whole table. With 200 records, a range
    // from 0.5 of width 0.25 and position 0.6, this is 0.1 / 0.25 * 200 = 80.
    long v;
    // A range without width would divide by zero, so the middle is reported.
    if (rangeD_ == 0) v = n / 2;
    else v = std::lround((CbD4Position(b, handle_) - rangeS_) / rangeD_ * static_cast<double>(n));
    if (Reverse) v = n - v;
    v = std::clamp(v, 0L, n);
    // 0 is kept for "no record", so the first place shows as 1.
    if (v == 0 && n > 0) v = 1;
    return static_cast<int>(v);
  }
  // While filtering, the record under test is in the engine and not yet in a buffer.
  if (State() == dsFilter) return static_cast<int>(b->d4recNoLow(handle_));
  if (Bof() && Eof() && State() != dsInsert) return 0;
  TRecordBuffer buf = State() == dsCalcFields ? CalcBuffer() : ActiveBuffer();
  return static_cast<int>(BufferRecNo(buf));
}

void TCB4Table::SetRecNo(int Value) {
  CheckBrowseMode();
  if (!IsSequenced() || Value == RecNo() || Value < 1) return;
  // Under a tag, numbers mean places only with the by-position option. Without it the request is
  // ignored.
  if (selectedTag_ && !(options_ & cb4SequencedByPosition)) return;
  DoBeforeScroll();
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  long v = Value;
  if (selectedTag_) {
    long n = b->d4recCountDo(handle_);
    if (Reverse) v = std::max(0L, n - v);
    if (n < 1) v = 0;
    else {
      // The reverse of the formula in RecNo: 80 of 200 in a range from 0.5 of width 0.25 gives 0.5
      // + 0.4 * 0.25 = 0.6. The engine goes to the nearest record and its number is used below.
      int rc = b->d4positionSet(handle_, rangeD_ == 0 ? rangeS_ : rangeS_ + static_cast<double>(v) / n * rangeD_);
      if (rc == 3) v = n;
      else if (rc != 0) CheckCB4Error(rc);
      else v = b->d4recNoLow(handle_);
    }
  }
  if (v > 0) {
    pendingReturn_ = 0;
    GoToRecNo(v);
  }
  // The engine has moved under the dataset, so the buffers are read again around the new record
  // before the views are told.
  ResyncCurrent();
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

bool TCB4Table::IsSequenced() {
  return (options_ & cb4SequencedByPosition) || (!selectedTag_ && !Filtered());
}

// ---- fields ----------------------------------------------------------------

TRecordBuffer TCB4Table::CurrentStateBuffer() {
  switch (State()) {
    case dsBrowse: case dsBlockRead: return IsEmpty() ? nullptr : ActiveBuffer();
    case dsEdit: case dsInsert: return ActiveBuffer();
    // Skips the 8-byte header to reach the record image.
    case dsSetKey: return currentKey_ ? currentKey_ + 8 : nullptr;
    case dsCalcFields: case dsInternalCalc: return CalcBuffer();
    case dsFilter: return filterBuffer_;
    default: return nullptr;
  }
}

// Each thread has its own hook, so one set on one thread is not called for reads on another.
thread_local TCB4Table::TUnreadableNumberHook TCB4Table::OnUnreadableNumber = nullptr;

bool TCB4Table::GetFieldData(TField* field, void* buffer) {
  // Returns false for null. With a null buffer the caller only asks whether there is a value, so
  // each branch must test the pointer before copying.
  TRecordBuffer rec = CurrentStateBuffer();
  if (!rec) return false;
  TDataSetState st = State();
  if (field->FieldNo <= 0) {
    if (st != dsBrowse && st != dsEdit && st != dsInsert && st != dsCalcFields && st != dsBlockRead) return false;
    if (st == dsSetKey || st == dsFilter) return false;
    // Calculated values lie behind the record image as one flag byte and then the value. A zero
    // flag means null, which is why ClearCalcFields just zeroes the area.
    char* p = rec + recordWidth_ + field->Offset;
    if (!p[0]) return false;
    if (buffer) std::memcpy(buffer, p + 1, static_cast<size_t>(field->DataSize()));
    return true;
  }
  if (field->FieldNo > static_cast<int>(layout_.size())) return false;
  const FieldInfo& fi = layout_[static_cast<size_t>(field->FieldNo - 1)];
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  bool cdx = FindCB4Database(this)->IndexFormat() == 1;
  if (cdx && (fi.type == 'B' || fi.type == 'I' || fi.type == 'T' || fi.type == 'Y')) {
    // The null test works on the engine's record, so the buffer's image is put there first. The
    // value itself is then read from the buffer.
    CopyToEngine(rec);
    bool has = b->f4null(fi.handle) <= 0;
    MarkEngineUnchanged();
    if (!has) return false;
    const char* p = rec + fi.offset;
    switch (fi.type) {
      case 'I': { int32_t v; std::memcpy(&v, p, 4); if (buffer) std::memcpy(buffer, &v, 4); return true; }
      case 'B': { double v; std::memcpy(&v, p, 8); if (buffer) std::memcpy(buffer, &v, 8); return true; }
      case 'Y': {
        int64_t v;
        std::memcpy(&v, p, 8);
        // Currency is stored as a whole number of ten-thousandths: 123456 is 12.3456.
        double d = static_cast<double>(v) / 10000.0;
        if (buffer) std::memcpy(buffer, &d, 8);
        return true;
      }
      default: {
        // A date and time is a day number followed by the milliseconds since midnight: 43200000 of
        // 86400000 adds 0.5, which is noon.
        int32_t day, ms;
        std::memcpy(&day, p, 4);
        std::memcpy(&ms, p + 4, 4);
        char text[9] = {};
        CbDate4Assign(b, text, day);
        int y = std::atoi(std::string(text, 4).c_str()), m = std::atoi(std::string(text + 4, 2).c_str()),
            d = std::atoi(std::string(text + 6, 2).c_str());
        TDateTime dt;
        if (!TryEncodeDate(static_cast<uint16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d), dt))
          return false;
        dt += static_cast<double>(ms) / 86400000.0;
        if (buffer) std::memcpy(buffer, &dt, 8);
        return true;
      }
    }
  }
  TFieldType ft = field->DataType();
  if (ft == ftBlob || ft == ftMemo || field->IsBlob()) {
    int bi = BlobIndexOf(field);
    if (bi >= 0 && (st == dsBrowse || st == dsEdit || st == dsInsert || st == dsCalcFields)) {
      BlobEntry* e = BlobCacheOf(rec, bi);
      // The cache goes before the record image, because an edited memo is not in the table yet and
      // the image still refers to the old one.
      if (e->state != 0 && e->slot != 0 && !blobStore_[e->slot - 1].empty()) return true;
      // An edited but empty memo is null, even while the image still names the stored one.
      if (e->state == 2) return false;
    }
    // The record holds only a reference to the memo, as a 4-byte number or as digits in a text.
    // Zero or blank means there is no memo.
    if (fi.width == 4) {
      uint32_t r;
      std::memcpy(&r, rec + fi.offset, 4);
      return r != 0;
    }
    double v;
    return LenientFloat(std::string(rec + fi.offset, static_cast<size_t>(fi.width)), v) && v != 0;
  }
  const char* p = rec + fi.offset;
  // Remembered before trimming, because 31 is below the space and would be cut off. A field with
  // nothing else in it then returns this one character instead of an empty text.
  bool first31 = p[0] == 31;
  int used = fi.width;
  while (used > 0 && static_cast<unsigned char>(p[used - 1]) <= ' ') --used;
  // Decimal numbers are parsed straight from the record, without building a string first.
  // Unreadable text is reported to the hook and reads as null.
  if (used > 0 && (ft == ftFloat || ft == ftCurrency || ft == ftBCD)) {
    double v;
    if (!LenientFloatBytes(p, static_cast<size_t>(used), v)) {
      if (OnUnreadableNumber) OnUnreadableNumber(*this, *field, std::string(p, static_cast<size_t>(used)));
      return false;
    }
    if (buffer) std::memcpy(buffer, &v, 8);
    return true;
  }
  std::string text(p, static_cast<size_t>(used));
  if (text.empty()) {
    // A blank number is 0 or null depending on EmptyNumbersAsNull. FieldIsEmpty switches it on for
    // a moment to tell a blank from a stored 0.
    if (IsNumericType(ft)) {
      if (EmptyNumbersAsNull) return false;
      if (buffer) {
        if (ft == ftSmallint || ft == ftWord) { int16_t z = 0; std::memcpy(buffer, &z, 2); }
        else if (ft == ftLargeint) { int64_t z = 0; std::memcpy(buffer, &z, 8); }
        else if (ft == ftFloat || ft == ftCurrency || ft == ftBCD) { double z = 0; std::memcpy(buffer, &z, 8); }
        else { int32_t z = 0; std::memcpy(buffer, &z, 4); }
      }
      return true;
    }
    if (ft == ftString || ft == ftFixedChar || ft == ftWideString) {
      if (buffer) {
        char* o = static_cast<char*>(buffer);
        if (first31) { o[0] = 31; o[1] = 0; } else o[0] = 0;
      }
      // Blank text is an empty string and not null. Blank dates and logical fields fall through to
      // false.
      return true;
    }
    return false;
  }
  switch (ft) {
    case ftString: case ftFixedChar: case ftWideString:
      if (buffer) {
        // Cut to the field's size, and the zero goes after it, so the caller's buffer needs Size +
        // 1 bytes.
        size_t n = std::min(text.size(), static_cast<size_t>(field->Size));
        std::memcpy(buffer, text.data(), n);
        static_cast<char*>(buffer)[n] = 0;
      }
      return true;
    case ftSmallint: case ftWord: case ftInteger: case ftAutoInc: {
      int w = 0;
      if (!TryStrToInt(Trim(text), w)) {
        // Kept as 0, as it always read; but not in silence.
        if (OnUnreadableNumber) OnUnreadableNumber(*this, *field, text);
        w = 0;
      }
      if (ft == ftSmallint || ft == ftWord) {
        int16_t v = static_cast<int16_t>(w);
        if (buffer) std::memcpy(buffer, &v, 2);
      } else {
        int32_t v = w;
        if (buffer) std::memcpy(buffer, &v, 4);
      }
      return true;
    }
    case ftLargeint: {
      int64_t v = 0;
      try { v = StrToInt64(Trim(text)); } catch (const EConvertError&) { v = 0; }
      if (buffer) std::memcpy(buffer, &v, 8);
      return true;
    }
    case ftBoolean: {
      char c = text[0];
      // Any other character, a question mark included, reads as false.
      int16_t v = (c == 'T' || c == 'Y' || c == 't' || c == 'y') ? 1 : 0;
      if (buffer) std::memcpy(buffer, &v, 2);
      return true;
    }
    case ftFloat: case ftCurrency: case ftBCD: {
      double v;
      if (!LenientFloat(text, v)) {
        if (OnUnreadableNumber) OnUnreadableNumber(*this, *field, text);
        return false;
      }
      if (buffer) std::memcpy(buffer, &v, 8);
      return true;
    }
    case ftDate: case ftDateTime: {
      // Dates are stored as yyyymmdd. Anything shorter, or with a character other than a digit in
      // those eight places, reads as null.
      if (text.size() < 8) return false;
      auto num = [&](size_t at, size_t n, int& out) {
        out = 0;
        for (size_t i = at; i < at + n; ++i) {
          if (text[i] < '0' || text[i] > '9') return false;
          out = out * 10 + (text[i] - '0');
        }
        return true;
      };
      int y, m, d;
      TDateTime dt;
      // A date the calendar does not know reads as no date (never as day 0,
      // which would show as 30/12/1899).
      if (!num(0, 4, y) || !num(4, 2, m) || !num(6, 2, d) ||
          !TryEncodeDate(static_cast<uint16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d), dt))
        return false;
      if (buffer) std::memcpy(buffer, &dt, 8);
      return true;
    }
    default:
      return false;
  }
}

void TCB4Table::SetFieldData(TField* field, const void* buffer) {
  TDataSetState st = State();
  if (st != dsEdit && st != dsInsert && st != dsSetKey && st != dsCalcFields && st != dsFilter &&
      st != dsNewValue && st != dsInternalCalc)
    DatabaseError(DBMsg::NotEditing, this);
  // A search key is made of index fields, so other fields are refused while one is being edited.
  if (st == dsSetKey && (field->FieldNo < 0 || !GetIsIndexField(field)))
    DatabaseErrorFmt(DBMsg::NotIndexField, field->DisplayName());
  TRecordBuffer rec = CurrentStateBuffer();
  if (!rec) DatabaseError(DBMsg::NotEditing, this);
  if (field->FieldNo <= 0) {
    char* p = rec + recordWidth_ + field->Offset;
    // The flag byte tells GetFieldData whether a value follows. For null the value bytes are
    // zeroed as well.
    p[0] = buffer != nullptr;
    if (buffer) std::memcpy(p + 1, buffer, static_cast<size_t>(field->DataSize()));
    else std::memset(p + 1, 0, static_cast<size_t>(field->DataSize()));
  } else {
    if (st == dsCalcFields) DatabaseError(DBMsg::NotEditing, this);
    if (field->ReadOnly && st != dsSetKey && st != dsFilter)
      DatabaseErrorFmt(DBMsg::FieldReadOnly, field->DisplayName());
    // Validation comes before the record is touched, so a refused value leaves the old one in
    // place.
    field->Validate(buffer);
    if (field->FieldKind != fkInternalCalc && field->FieldNo <= static_cast<int>(layout_.size())) {
      const FieldInfo& fi = layout_[static_cast<size_t>(field->FieldNo - 1)];
      TZQ1PtrCBDLL* b = GetPtrCBDLL();
      bool cdx = FindCB4Database(this)->IndexFormat() == 1;
      if (cdx && (fi.type == 'B' || fi.type == 'I' || fi.type == 'T' || fi.type == 'Y')) {
        // The engine sets nulls and blanks only in its own record. The image goes there, is
        // changed, and comes back below with the change mark cleared, as nothing is to be written
        // before Post.
        CopyToEngine(rec);
        if (!buffer) {
          int rc = b->f4assignNull(fi.handle);
          if (rc == cbErrNull) DatabaseErrorFmt(DBMsg::FieldValueError, field->DisplayName());
          CheckCB4ErrorNegative(rc);
        } else {
          CheckCB4ErrorNegative(b->f4blank(fi.handle));
          char* p = b->d4recordLow(handle_) + fi.offset;
          switch (fi.type) {
            case 'I': std::memcpy(p, buffer, 4); break;
            case 'B': std::memcpy(p, buffer, 8); break;
            case 'Y': { double d; std::memcpy(&d, buffer, 8); int64_t v = std::llround(d * 10000.0);
                        std::memcpy(p, &v, 8); break; }
            default: {
              double dt; std::memcpy(&dt, buffer, 8);
              std::string ymd = FormatDateTime("yyyymmdd", dt);
              int32_t day = static_cast<int32_t>(b->date4long(ymd.c_str()));
              double frac = dt - std::floor(dt);
              // Rounded: 10:00:00 is 0.41666... and must not become 09:59:59.999.
              int32_t ms = static_cast<int32_t>(std::llround(frac * 86400000.0));
              // Rounding can reach a full day: 23:59:59.9996 gives 86400000, which must become 0
              // on the next day.
              if (ms >= 86400000) {
                ms -= 86400000;
                ++day;
              }
              std::memcpy(p, &day, 4);
              std::memcpy(p + 4, &ms, 4);
              break;
            }
          }
        }
        CopyFromEngine(rec);
        MarkEngineUnchanged();
      } else if (!field->IsBlob()) {
        std::string text;
        if (buffer) {
          switch (field->DataType()) {
            case ftString: case ftFixedChar: case ftWideString:
              text = static_cast<const char*>(buffer);
              break;
            case ftSmallint: case ftWord: { int16_t v; std::memcpy(&v, buffer, 2); text = IntToStr(v); break; }
            case ftInteger: case ftAutoInc: { int32_t v; std::memcpy(&v, buffer, 4); text = IntToStr(v); break; }
            case ftLargeint: { int64_t v; std::memcpy(&v, buffer, 8); text = IntToStr(v); break; }
            case ftBoolean: { int16_t v; std::memcpy(&v, buffer, 2); text = v ? "T" : "F"; break; }
            case ftFloat: case ftCurrency: case ftBCD: {
              double v; std::memcpy(&v, buffer, 8);
              // Written with the decimals of the stored field, not those of the display: 3.5 with
              // two decimals becomes "3.50".
              text = NumberToFixed(v, std::max(fi.decimals, 0));
              break;
            }
            case ftDate: case ftDateTime: {
              double v; std::memcpy(&v, buffer, 8);
              // Day 0 stands for no date and is stored as blanks, which GetFieldData reads as
              // null.
              text = v == 0 ? std::string(8, ' ') : FormatDateTime("yyyymmdd", v);
              break;
            }
            default: break;
          }
          // A number wider than its field is refused, not cut to its leading
          // or trailing digits.
          if (IsNumericType(field->DataType()) && static_cast<int>(text.size()) > fi.width)
            DatabaseErrorFmt(DBMsg::FieldValueError, field->DisplayName());
          // Numbers are right-aligned: "3.50" in a field of width 8 gets four spaces in front. The
          // width check above keeps the subtraction from going below zero.
          if (IsNumericType(field->DataType()))
            text = std::string(static_cast<size_t>(fi.width) - text.size(), ' ') + text;
        }
        char* p = rec + fi.offset;
        // Blanks first, so that a shorter text leaves no remains of the old value. A null value
        // leaves the field blank, and a longer text is cut to the width.
        std::memset(p, ' ', static_cast<size_t>(fi.width));
        std::memcpy(p, text.data(), std::min(text.size(), static_cast<size_t>(fi.width)));
      }
    }
  }
  if (st != dsCalcFields && st != dsFilter && st != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

bool TCB4Table::GetIsIndexField(TField* field) {
  // An index on an expression has no list of fields to check against, so any field is accepted
  // while a key is edited.
  if (State() == dsSetKey && indexFields_.empty() && expressionIndex_) return true;
  if (field->FieldNo <= 0) return false;
  return std::find(indexFields_.begin(), indexFields_.end(), field) != indexFields_.end();
}

TField* TCB4Table::IndexField(int Index) const {
  if (Index < 0 || Index >= IndexFieldCount()) DatabaseError(DBMsg::FieldIndexError);
  return indexFields_[static_cast<size_t>(Index)];
}

void TCB4Table::DataEvent(TDataEvent event, intptr_t info) {
  // A changed property may affect the indexes, so their definitions are read again when next
  // needed.
  if (event == dePropertyChange) IndexDefs().Updated = false;
  TCB4D4Table::DataEvent(event, info);
}

void TCB4Table::ClearFieldByName(TCB4Table* Table, const std::string& Name) {
  Table->FieldByName(Name)->SetAsString("");
}

bool TCB4Table::FieldIsEmptyByName(TCB4Table* Table, const std::string& Name) {
  return FieldIsEmpty(Table, Table->FieldByName(Name));
}

bool TCB4Table::FieldIsEmpty(TCB4Table* Table, TField* f) {
  // With this setting a blank number counts as empty while a stored 0 does not. The former value
  // is put back on both ways out, as other reads of the table depend on it.
  bool old = Table->EmptyNumbersAsNull;
  Table->EmptyNumbersAsNull = true;
  std::string t;
  try {
    t = f->IsNull() ? std::string() : f->AsString();
  } catch (...) {
    Table->EmptyNumbersAsNull = old;
    throw;
  }
  Table->EmptyNumbersAsNull = old;
  return t.empty();
}

void TCB4Table::CopyFieldByName(TCB4Table* Target, TCB4Table* Source, const std::string& SourceName,
                                const std::string& TargetName) {
  // A blank is copied as a blank. Assigning it could store a 0 for a number that was never filled
  // in.
  if (FieldIsEmptyByName(Source, SourceName)) Target->FieldByName(TargetName)->Clear();
  else Target->FieldByName(TargetName)->Assign(*Source->FieldByName(SourceName));
}

// ---- writing -----------------------------------------------------------------

void TCB4Table::InternalEdit() {
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  if (!(options_ & cb4NoAutoLock)) {
    // Lock first, then read again: the edit starts from what others last wrote, and nobody can
    // change the record in between.
    CheckCB4Error(CbD4Lock(b, handle_, b->d4recNoLow(handle_)));
    CheckCB4Error(b->d4refreshRecord(handle_));
  }
  CopyFromEngine(ActiveBuffer());
  // Memos cached before the lock may be out of date, so they are read again when needed.
  EmptyBlobCache(ActiveBuffer());
}

void TCB4Table::WriteModifiedMemos() {
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  // Expects the engine on the record to be written, with the active buffer's image already copied
  // in; both branches of InternalPost do this first. Only entries in state 2 are written, so
  // untouched memos stay as they are.
  for (int i = 0; i < Fields().Count(); ++i) {
    TField* f = Fields()[i];
    if (f->FieldKind != fkData || !f->IsBlob()) continue;
    int bi = BlobIndexOf(f);
    if (bi < 0) continue;
    BlobEntry* e = BlobCacheOf(ActiveBuffer(), bi);
    if (e->state != 2) continue;
    std::string& bytes = BlobBytes(*e);
    // Converts the cached bytes in place, so they are no longer ANSI. The entry is released after
    // the write and the memo is read anew when next asked for.
    if (f->Transliterate && !bytes.empty()) AnsiToOemBuff(bytes.data(), bytes.size());
    CheckCB4ErrorNegative(b->f4memoAssignN(layout_[static_cast<size_t>(f->FieldNo - 1)].handle, bytes.data(),
                                           static_cast<unsigned>(bytes.size())));
    ReleaseBlob(*e);
  }
}

void TCB4Table::UnlockAfterWrite(bool succeeded) {
  // Inside a transaction the locks stay, so that nobody can change the records before it ends.
  if (FindCB4Database(this)->TransactionActive()) return;
  int rc = GetPtrCBDLL()->d4unlock(handle_);
  // After a failed write the unlock code is ignored, so that the first error is the one reported.
  if (succeeded) CheckCB4ErrorNegative(rc);
}

void TCB4Table::DoAppend() {
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  CheckCB4Error(b->d4append(handle_));
  if (FlushAfterAppend) {
    // With exclusive use or the client/server engine, only the changed record is written. A shared
    // table is flushed as a whole.
    if (exclusive_ || (CB4ClientServerMode && b == CB4ClientServerBinding)) FlushRecord();
    else CheckCB4Error(b->d4flush(handle_));
  }
  pending_ = ppNone;
}

void TCB4Table::InternalPost() {
  TCB4D4Table::InternalPost();
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  try {
    if (State() == dsEdit) {
      // The copy goes past the engine, which does not notice it. That is why the change mark is
      // set by hand before the write.
      std::memcpy(b->d4recordLow(handle_), ActiveBuffer(), static_cast<size_t>(recordWidth_));
      WriteModifiedMemos();
      b->d4changed(handle_, 1);
      CheckCB4Error(CbD4Write(b, handle_, b->d4recNoLow(handle_)));
    } else {
      // A new record always goes to the end of the table, wherever the cursor stood when it was
      // inserted.
      CheckCB4Error(b->d4appendStart(handle_, 0));
      std::memcpy(b->d4recordLow(handle_), ActiveBuffer(), static_cast<size_t>(recordWidth_));
      WriteModifiedMemos();
      DoAppend();
    }
  } catch (...) {
    UnlockAfterWrite(false);
    throw;
  }
  UnlockAfterWrite(true);
}

void TCB4Table::InternalAddRecord(TRecordBuffer buffer, bool /*append*/) {
  // Writes the given image as a new record. Cached memos are not written here, unlike in
  // InternalPost.
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  try {
    CheckCB4Error(b->d4appendStart(handle_, 0));
    std::memcpy(b->d4recordLow(handle_), buffer, static_cast<size_t>(recordWidth_));
    DoAppend();
  } catch (...) {
    UnlockAfterWrite(false);
    throw;
  }
  UnlockAfterWrite(true);
}

void TCB4Table::InternalDelete() {
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  try {
    // The record is only marked as deleted and keeps its number. TestRecord hides it unless
    // deleted records are to be shown.
    b->d4delete(handle_);
    CheckCB4Error(CbD4Write(b, handle_, b->d4recNoLow(handle_)));
  } catch (...) {
    UnlockAfterWrite(false);
    throw;
  }
  UnlockAfterWrite(true);
}

void TCB4Table::InternalCancel() {
  // Undoes the lock taken by InternalEdit. Without automatic locking there is none to undo, and in
  // a transaction it must stay.
  if ((options_ & cb4NoAutoLock) || FindCB4Database(this)->TransactionActive()) return;
  CheckCB4ErrorNegative(GetPtrCBDLL()->d4unlock(handle_));
}

void TCB4Table::Cancel() {
  if (State() == dsSetKey) {
    EndKeyEdit(false);
    return;
  }
  if (handle_) {
    // Brings back the stored record in the engine. An error from this is cleared, because
    // cancelling must work and later calls must not trip over it.
    GetPtrCBDLL()->d4refreshRecord(handle_);
    ResetEngineError();
  }
  // Memos in state 2 hold the edits being given up. They go before the base class leaves the edit
  // state.
  if (State() == dsEdit || State() == dsInsert) EmptyBlobCache(ActiveBuffer());
  TCB4D4Table::Cancel();
}

void TCB4Table::Post() {
  // While a key is being edited, Post and Cancel end that edit and write nothing to the table.
  if (State() == dsSetKey) {
    EndKeyEdit(true);
    return;
  }
  TCB4D4Table::Post();
}

void TCB4Table::InternalRefresh() {
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  // With no current record there is nothing to read again from the server.
  if (CB4ClientServerMode && b == CB4ClientServerBinding && RecNo() == 0) return;
  b->d4refresh(handle_);
  b->d4refreshRecord(handle_);
}

void TCB4Table::DoOnNewRecord() {
  // A detail record starts with its master's key.
  if (masterLink_->Active() && !masterLink_->Fields().empty()) {
    auto& mf = masterLink_->Fields();
    // Pairs the fields by position: the first master field fills the first index field, and so on
    // until the shorter list ends.
    for (size_t i = 0; i < mf.size() && i < indexFields_.size(); ++i) indexFields_[i]->Assign(*mf[i]);
  }
  // Called after the key is filled in, so that what runs on a new record already finds it there.
  TCB4D4Table::DoOnNewRecord();
}

// ---- blobs -----------------------------------------------------------------

TStream* TCB4Table::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  // The caller owns the stream and must delete it. Its destructor is what announces a changed
  // memo.
  return new TCB4BlobStream(field, mode);
}
