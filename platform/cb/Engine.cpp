/*
 * Implements the engine's C-style calls on tables, records, fields, memos and locks over the
 * table, memo and index layers. A table keeps one record in hand, either borrowed from the block
 * read ahead or held in its own buffer. Field setters change that record in memory and mark it
 * changed. The next move, flush, unlock or close sends it through FlushPending, which appends a
 * started record or rewrites an existing one. Both writers check the indexes first, then write
 * memo texts, then the record that points to them, then the index keys.
 */
#include "platform/cb/Engine.h"
#include "platform/cb/ByteIO.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/cb/CbCodes.h"
#include "platform/cb/EngineImpl.h"

namespace {

using namespace cbio;

// Regular files only: a folder that happens to be called "calls.dbf" counts as absent.
bool FileExists(const std::string& p) {
  struct stat st{};
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A dot counts only after the last slash: "/data.v1/calls" comes back whole, "/data.v1/calls.dbf"
// gives "/data.v1/calls".
std::string Stem(const std::string& path) {
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path;
  return path.substr(0, dot);
}

bool HasExtension(const std::string& path) { return Stem(path) != path; }

}  // namespace

// The file beside a table with another extension: the same case first, then
// any spelling (FoxPro folders mix "calls.dbf" with "calls.FPT").
std::string CbSiblingFile(const std::string& dbfPath, const std::string& extUpper) {
  std::string stem = Stem(dbfPath);
  std::string ext = dbfPath.substr(stem.size());
  // The first letter after the dot settles the case tried first: "calls.dbf" leads to "calls.fpt",
  // "calls.DBF" to "calls.FPT".
  bool lower = ext.size() > 1 && std::islower(static_cast<unsigned char>(ext[1]));
  std::string e = extUpper;
  if (lower)
    for (auto& ch : e) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  std::string first = stem + e;
  if (FileExists(first)) return first;
  size_t slash = stem.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : stem.substr(0, slash);
  // The folder search ignores case in the whole name, stem included, so "calls.dbf" also finds
  // "CALLS.Fpt". With several spellings present, the first one the folder lists is taken.
  std::string want = (slash == std::string::npos ? stem : stem.substr(slash + 1)) + extUpper;
  if (DIR* dp = opendir(dir.c_str())) {
    while (dirent* de = readdir(dp)) {
      if (strcasecmp(de->d_name, want.c_str()) == 0) {
        // A table named without a folder gets its sibling back without one too, not as "./name".
        std::string found = (slash == std::string::npos ? std::string() : dir + "/") + de->d_name;
        closedir(dp);
        return found;
      }
    }
    closedir(dp);
  }
  // With nothing found the same-case name is still returned: a caller that creates the file uses
  // it as the new name, and one that opens it gets the failure from the open.
  return first;
}

namespace {

std::string Sibling(const std::string& p, const std::string& e) { return CbSiblingFile(p, e); }

// Fields that Visual FoxPro keeps as binary numbers: blank means zero bytes.
bool IsBinaryStored(const CbField& f, bool vfp) {
  if (!vfp) return false;
  switch (f.type) {
    case 'I': case 'B': case 'T': case 'Y': return true;
    // Only a four-byte memo field holds a binary block number; a wider one holds digits and is
    // blanked with spaces.
    case 'M': case 'G': case 'W': return f.len == 4;
    default: return false;
  }
}

// Type B has two meanings: an eight-byte double in a Visual FoxPro table, a memo pointer in the
// others. That is why the table kind has to be passed along.
bool IsMemoType(const CbField& f, bool vfp) {
  return f.type == 'M' || f.type == 'G' || f.type == 'W' || (f.type == 'B' && !vfp);
}

// Put together byte by byte, so neither the alignment of the record nor the byte order of the
// machine matters. The top byte is made unsigned before the shift because 0x80 or more shifted by
// 24 does not fit an int.
int32_t GetLe32(const uint8_t* p) {
  uint32_t v = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
  return static_cast<int32_t>(v);
}
int64_t GetLe64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<int64_t>(v);
}
void PutLe64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) { p[i] = v & 0xFF; v >>= 8; }
}

// The handle stores only an index and looks its descriptor up in the layout at each call, so
// handles must keep the order of the layout's fields.
const CbField& FieldOf(const CbFieldH* f) { return f->table->Layout().fields[f->index]; }
// A field's bytes to read, and to change (the record made the engine's own).
const uint8_t* FieldPtr(const CbFieldH* f) { return f->table->Rec() + FieldOf(f).offset; }
uint8_t* FieldToChange(CbFieldH* f) { return f->table->Own() + FieldOf(f).offset; }

// Does nothing for a field without a null flag, so setters can call it for whatever field they
// have. Null bit 9 is mask 0x02 in the second flag byte.
void SetNullBit(CbTable* d, const CbField& fd, bool on) {
  const CbRecordLayout& l = d->Layout();
  if (fd.nullBit < 0 || l.nullFlagsOffset < 0) return;
  uint8_t& b = d->Own()[l.nullFlagsOffset + fd.nullBit / 8];
  uint8_t mask = static_cast<uint8_t>(1u << (fd.nullBit % 8));
  b = on ? (b | mask) : (b & ~mask);
}

void Touch(CbFieldH* f) { f->table->changed = true; }

// Shared by the code4 settings: the value that stood before is returned, so a caller can put it
// back later. -5 only asks and therefore cannot be stored.
int Setting(int& slot, int value) {
  int old = slot;
  if (value != -5) slot = value;
  return old;
}

void BlankRecord(CbTable* d) {
  // Own() comes first so that the buffer filled below is the record in hand and not a leftover
  // behind a borrowed one. The spaces also make the deletion byte read as live.
  uint8_t* rec = d->Own();
  std::fill(d->buffer.begin(), d->buffer.end(), ' ');
  const CbRecordLayout& l = d->Layout();
  bool vfp = d->dbf.IsVisualFoxPro();
  for (const auto& f : l.fields) {
    if (IsBinaryStored(f, vfp))
      std::memset(rec + f.offset, 0, f.len);
  }
  // The flag bytes must be zeroed after the fill: a space is 0x20, which would leave bit 5 set and
  // make the field using it read as null.
  if (l.nullFlagsOffset >= 0) std::memset(rec + l.nullFlagsOffset, 0, l.nullFlagsLen);
}

}  // namespace

// ---- table internals -------------------------------------------------------

uint32_t CbTable::MemoBlock(const CbField& f) const { return MemoBlock(f, Rec()); }

// Reads a memo pointer in either form, four binary bytes or decimal digits. 0 means no memo and
// 0xFFFFFFFF a damaged pointer, and callers have to test for both before they read a block. Eight
// spaces and "57" give 57; a binary value of zero or less gives 0.
uint32_t CbTable::MemoBlock(const CbField& f, const uint8_t* rec) const {
  const uint8_t* p = rec + f.offset;
  if (f.len == 4) {
    int32_t v = GetLe32(p);
    return v > 0 ? static_cast<uint32_t>(v) : 0;
  }
  uint64_t v = 0;
  bool any = false;
  for (uint16_t i = 0; i < f.len; ++i) {
    if (p[i] == ' ' || p[i] == 0) continue;
    if (!std::isdigit(p[i])) return 0xFFFFFFFFu;  // not a pointer: treated as damaged
    v = v * 10 + (p[i] - '0');
    // Tested at every digit, so the 64-bit sum cannot overflow however wide the field is. The
    // largest block accepted is 4294967294, which keeps 0xFFFFFFFF free as the damage mark.
    if (v > 0xFFFFFFFEu) return 0xFFFFFFFFu;
    any = true;
  }
  return any ? static_cast<uint32_t>(v) : 0;
}

void CbTable::SetMemoBlock(const CbField& f, uint32_t block) { SetMemoBlock(f, block, Own()); }

// The counterpart of MemoBlock, writing into whatever record buffer it is given; d4memoCompress
// uses it on records that are not in hand. Block 0 becomes four zero bytes or all spaces, and both
// read back as no memo. Block 57 in ten bytes becomes eight spaces and "57".
void CbTable::SetMemoBlock(const CbField& f, uint32_t block, uint8_t* rec) {
  uint8_t* p = rec + f.offset;
  if (f.len == 4) {
    PutLe32(p, block);
    return;
  }
  if (block == 0) {
    std::memset(p, ' ', f.len);
    return;
  }
  std::string digits = std::to_string(block);
  if (digits.size() > f.len) digits = digits.substr(digits.size() - f.len);
  std::memset(p, ' ', f.len);
  std::memcpy(p + f.len - digits.size(), digits.data(), digits.size());
}

void CbTable::ClearMemoCaches() {
  // Skipping through records touches no memo: nothing to look at.
  if (!memoCached) return;
  memoCached = false;
  for (auto& f : fields) {
    // Skipping through records touches no memo: nothing to free.
    if (!f->memoLoaded && !f->memoChanged && f->memo.empty()) continue;
    f->memo.clear();
    f->memo.shrink_to_fit();
    f->memoLoaded = false;
    f->memoChanged = false;
  }
}

// Writes the memo texts of the record in hand and puts their block numbers into it, so it has to
// run before the record itself is written. onDisk is the record as stored, or null when the record
// is being appended.
int CbTable::WriteMemos(const uint8_t* onDisk) {
  bool vfp = dbf.IsVisualFoxPro();
  for (auto& fh : fields) {
    const CbField& f = Layout().fields[fh->index];
    if (!IsMemoType(f, vfp)) continue;
    uint32_t old = MemoBlock(f);
    // A damaged pointer counts as none: a changed text goes to a new block, and an unchanged field
    // is left as it is.
    if (old == 0xFFFFFFFFu) old = 0;
    if (!fh->memoChanged) {
      // A pointer an appended record took over from another one.
      if (onDisk || old == 0) continue;
      if (!memo) return ctx->Fail(cbErrMemo);
      std::string text;
      int rc = memo->Read(old, text);
      if (rc != 0) return ctx->Fail(rc);
      // The text is copied to a block of its own. If two records shared one, rewriting the memo of
      // the first in place would change the second as well.
      uint32_t copy = 0;
      rc = memo->Write(0, text, &copy);
      if (rc != 0) return ctx->Fail(rc);
      SetMemoBlock(f, copy);
      continue;
    }
    if (!memo) return ctx->Fail(cbErrMemo);
    // The old block is offered for reuse only when the stored record points to it too. With 40 on
    // disk and 40 in hand, 40 is reused; with 55 in hand, the number came from elsewhere and block
    // 55 may belong to another record, so 0 is passed.
    uint32_t reuse = 0;
    if (onDisk && old != 0) {
      uint32_t stored = MemoBlock(f, onDisk);
      if (stored == old) reuse = old;
    }
    uint32_t block = 0;
    int rc = memo->Write(reuse, fh->memo, &block);
    if (rc != 0) return ctx->Fail(rc);
    SetMemoBlock(f, block);
    fh->memoChanged = false;
  }
  return 0;
}

// Locks one byte at CbLockRecordBase - n, so record 1 lies just below the byte LockAppend uses.
// Nothing is locked when the table is exclusive or read-only, or when a lock on the file or on
// this record is already held. A negative code goes through Fail, a positive one is handed back as
// it is.
int CbTable::LockRecord(long n) {
  if (dbf.Exclusive() || dbf.ReadOnly() || fileLocked) return 0;
  if (std::find(lockedRecords.begin(), lockedRecords.end(), n) != lockedRecords.end()) return 0;
  int rc = CbLockRange(dbf.Fd(), CbLockRecordBase - n, 1, true, ctx->lock);
  if (rc == 0) lockedRecords.push_back(n);
  if (rc == 0 && optimized) {
    // what another writer changed before the lock must be read again
    SetReadAhead(false);
    SetReadAhead(true);
    rc = CbIndexRevalidateAll(this);
  }
  return rc < 0 ? ctx->Fail(rc) : rc;
}

// Held from the reading of the count until the record is written, so that two writers cannot both
// take the same next record number.
int CbTable::LockAppend() {
  if (dbf.Exclusive() || fileLocked || appendLocked) return 0;
  int rc = CbLockRange(dbf.Fd(), CbLockRecordBase, 1, true, ctx->lock);
  if (rc == 0) appendLocked = true;
  return rc < 0 ? ctx->Fail(rc) : rc;
}

// wasLocked is appendLocked as it stood before LockAppend was called: a lock the caller had taken
// earlier outlives the append.
void CbTable::UnlockAppendIfTemporary(bool wasLocked) {
  if (!wasLocked && appendLocked) {
    CbUnlockRange(dbf.Fd(), CbLockRecordBase, 1);
    appendLocked = false;
  }
}

// Called before the record in hand is replaced; callers that move stop on a nonzero result, so an
// unwritten change stays in hand. A record begun with d4appendStart but not changed since is not
// written here.
int CbTable::FlushPending() {
  if (!changed) return 0;
  // Comes before the test on recNo, because a started record has number 0 and its contents would
  // otherwise be dropped.
  if (appending) return d4append(this);
  if (recNo < 1) {
    changed = false;
    return 0;
  }
  return d4writeLow(this, recNo, 0, 1);
}

namespace {

// A record copied in eight-byte words: the fields are decoded right after,
// byte by byte, and a library copy's wide vector stores make those loads
// wait for the stores to reach the cache instead of being forwarded.
void CopyInWords(uint8_t* to, const uint8_t* from, size_t width) {
  // Each word goes through memcpy, so neither buffer needs to be aligned. A width of 19 is copied
  // as two words and three single bytes.
  size_t i = 0;
  for (; i + 8 <= width; i += 8) {
    uint64_t w;
    std::memcpy(&w, from + i, 8);
    std::memcpy(to + i, &w, 8);
  }
  for (; i < width; ++i) to[i] = from[i];
}

}  // namespace

// Makes record n the one in hand. It clears changed without writing anything, so callers flush
// first, except where the change is meant to be lost, as in d4refreshRecord.
int CbTable::Load(long n) {
  // An index may point at a record another handle appended since.
  if (n > static_cast<long>(dbf.RecCount())) dbf.RefreshRecCount();
  if (const uint8_t* cached = dbf.CachedRecord(static_cast<uint32_t>(n))) {
    // Once d4recordLow or f4ptr has given out a pointer into the buffer, records must be copied
    // there for the pointer to follow them. Otherwise the record is only pointed to in the block,
    // which saves the copy.
    if (pinned) {
      borrowed = false;
      CopyInWords(buffer.data(), cached, buffer.size());
    } else {
      view = cached;
      borrowed = true;
    }
  } else {
    // The record in hand becomes the table's own first: a read that fails
    // leaves it as it was.
    Own();
    int rc = dbf.ReadRecord(static_cast<uint32_t>(n), buffer.data());
    if (rc != 0) return ctx->Fail(rc);
  }
  // Number and flags change only after the bytes have arrived, so a failed read leaves the
  // position as it was.
  recNo = n;
  bof = eof = false;
  changed = false;
  appending = false;
  ClearMemoCaches();
  return 0;
}

// ---- context ---------------------------------------------------------------

CB_API CbContext* code4initP(void) { return new CbContext(); }

CB_API int code4initUndo(CbContext* c) {
  if (!c) return cbErrParm;
  // Tables go before the context because closing them still uses its lock settings and its list of
  // tables.
  code4close(c);
  delete c;
  return 0;
}

CB_API int code4close(CbContext* c) {
  if (!c) return cbErrParm;
  int result = 0;
  // Each d4close takes its table off the list even when its flush fails, which is what ends this
  // loop. The remaining tables are still closed after a failure, and the first negative code is
  // the one returned.
  while (!c->tables.empty()) {
    int rc = d4close(c->tables.back());
    if (rc < 0 && result == 0) result = rc;
  }
  return result;
}

CB_API int code4flush(CbContext* c) {
  if (!c) return cbErrParm;
  int result = 0;
  for (CbTable* d : c->tables) {
    // A failing table does not keep the others from being flushed; the first negative code is
    // returned.
    int rc = d4flush(d);
    if (rc < 0 && result == 0) result = rc;
  }
  return result;
}

CB_API int code4unlock(CbContext* c) {
  if (!c) return cbErrParm;
  // A pending change is written before the locks go, since d4unlock flushes first.
  for (CbTable* d : c->tables) d4unlock(d);
  return 0;
}

CB_API int code4errorCode(CbContext* c, int value) {
  if (!c) return cbErrParm;
  int old = c->errorCode;
  if (value != -5) c->errorCode = value;
  return old;
}

// These setters return the earlier value, take -5 as a mere question and answer a null context
// with cbErrParm.
CB_API int code4errExpr(CbContext* c, int v) { return c ? Setting(c->errExpr, v) : cbErrParm; }
CB_API int code4errOff(CbContext* c, int v) { return c ? Setting(c->errOff, v) : cbErrParm; }
CB_API int code4errOpen(CbContext* c, int v) { return c ? Setting(c->errOpen, v) : cbErrParm; }
CB_API int code4errCreate(CbContext* c, int v) { return c ? Setting(c->errCreate, v) : cbErrParm; }
CB_API int code4errFieldName(CbContext* c, int v) { return c ? Setting(c->errFieldName, v) : cbErrParm; }
CB_API int code4errGo(CbContext* c, int v) { return c ? Setting(c->errGo, v) : cbErrParm; }
CB_API int code4errSkip(CbContext* c, int v) { return c ? Setting(c->errSkip, v) : cbErrParm; }
CB_API int code4errTagName(CbContext* c, int v) { return c ? Setting(c->errTagName, v) : cbErrParm; }
CB_API int code4errDefaultUnique(CbContext* c, int v) {
  return c ? Setting(c->errDefaultUnique, v) : cbErrParm;
}
CB_API int code4singleOpen(CbContext* c, int v) { return c ? Setting(c->singleOpen, v) : cbErrParm; }
CB_API int code4log(CbContext* c, int v) { return c ? Setting(c->log, v) : cbErrParm; }
CB_API int code4logOpenOff(CbContext* c) { return c ? 0 : cbErrParm; }
CB_API int code4unlockAutoSetCB(CbContext* c, int v) { return c ? Setting(c->unlockAuto, v) : cbErrParm; }
CB_API int code4unlockAutoCB(CbContext* c) { return c ? c->unlockAuto : cbErrParm; }
CB_API int code4safety(CbContext* c, int v) { return c ? Setting(c->safety, v) : cbErrParm; }
CB_API int code4codePage(CbContext* c, int v) { return c ? Setting(c->codePage, v) : cbErrParm; }
CB_API int code4collatingSequence(CbContext* c, int v) {
  return c ? Setting(c->collatingSequence, v) : cbErrParm;
}
CB_API int code4accessMode(CbContext* c, int v) { return c ? Setting(c->accessMode, v) : cbErrParm; }
CB_API int code4autoOpen(CbContext* c, int v) { return c ? Setting(c->autoOpen, v) : cbErrParm; }
CB_API int code4readOnly(CbContext* c, int v) { return c ? Setting(c->readOnly, v) : cbErrParm; }
// Attempts and delay sit in c->lock, which goes along with each lock request made here, so a new
// value applies to tables that are already open.
CB_API int code4lockAttempts(CbContext* c, int v) { return c ? Setting(c->lock.attempts, v) : cbErrParm; }
CB_API int code4lockDelay(CbContext* c, int v) {
  return c ? Setting(c->lock.delayHundredths, v) : cbErrParm;
}

CB_API int code4connect(CbContext* c, const char*, const char*, const char*, const char*, const char*) {
  // The local engine reaches no data server.
  return c ? c->Fail(cbErrConnect) : cbErrParm;
}

CB_API const char* code4indexExtension(CbContext*) { return "cdx"; }
CB_API int code4tranStatusCB(CbContext* c) { return c ? 0 : cbErrParm; }

// With a context the text is kept in it, and the pointer holds until the next call with the same
// context. Without one the code's own text is returned directly.
CB_API const char* error4text(CbContext* c, long code) {
  const char* t = CbCodeText(static_cast<int>(code));
  if (!c) return t;
  c->text = t;
  return c->text.c_str();
}

// Stores whatever it is given: -5 is no question here, unlike in code4errorCode.
CB_API int error4set(CbContext* c, int code) {
  if (!c) return cbErrParm;
  int old = c->errorCode;
  c->errorCode = code;
  return old;
}

// ---- open, create, close ---------------------------------------------------

namespace {

// Completes a table whose header has been read or just written: the memo file if a field needs
// one, the record buffer and one handle per visible field. It relies on dbf and ctx being set
// already.
int AttachMemoAndFields(CbTable* d, bool create) {
  const CbRecordLayout& l = d->Layout();
  bool vfp = d->dbf.IsVisualFoxPro();
  bool needsMemo = false;
  for (const auto& f : l.fields)
    if (IsMemoType(f, vfp)) needsMemo = true;
  if (needsMemo) {
    MemoKind kind = d->dbf.MemoIsFpt() ? MemoKind::Fpt
                    : d->dbf.MemoIsDbase4() ? MemoKind::Dbt4 : MemoKind::Dbt3;
    std::string path = Sibling(d->dbf.Path(), kind == MemoKind::Fpt ? ".FPT" : ".DBT");
    d->memo = std::make_unique<MemoFile>();
    int rc = create ? d->memo->Create(path, kind, 512, d->ctx->safety != 0)
                    : d->memo->Open(path, kind, d->dbf.ReadOnly());
    if (rc != 0) return rc;
  }
  d->buffer.assign(l.width, ' ');
  d->borrowed = false;
  d->fields.clear();
  for (size_t i = 0; i < l.fields.size(); ++i) {
    // Handles are allocated one by one, so the pointers given to callers stay good while the
    // vector grows.
    auto fh = std::make_unique<CbFieldH>();
    fh->table = d;
    fh->index = static_cast<int>(i);
    d->fields.push_back(std::move(fh));
  }
  size_t slash = d->dbf.Path().find_last_of('/');
  // The alias is the file name without folder and extension: "/data/calls.dbf" gives "calls".
  d->alias = Stem(slash == std::string::npos ? d->dbf.Path() : d->dbf.Path().substr(slash + 1));
  // Number 0 without the eof flag means not positioned yet; d4skip refuses to move from there.
  d->recNo = 0;
  d->bof = d->eof = false;
  return 0;
}

void Detach(CbTable* d) {
  auto& v = d->ctx->tables;
  v.erase(std::remove(v.begin(), v.end(), d), v.end());
}

}  // namespace

// Opens in a fixed order: find the file, read the header, take the open lock, adopt records past
// the count, attach the memo, then the index. The table joins the context's list last, so a failed
// open returns null and leaves nothing there for code4close.
CB_API CbTable* d4open(CbContext* c, const char* name) {
  if (!c || !name) return nullptr;
  std::string path = name;
  if (!HasExtension(path)) {
    // A bare name is tried in lower case first: "calls" becomes "calls.dbf", then any spelling of
    // it in the folder.
    std::string p = Sibling(path + ".dbf", ".DBF");
    path = p;
  } else if (!FileExists(path)) {
    // A name given with its extension but not found gets the same search, so "CALLS.DBF" opens
    // "calls.dbf". If that fails too, the open below reports it.
    std::string stem = Stem(path);
    std::string ext = path.substr(stem.size());
    std::string up = ext;
    for (auto& ch : up) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    path = Sibling(path, up);
  }
  auto d = std::make_unique<CbTable>();
  d->ctx = c;
  // Any nonzero accessMode opens the table exclusively.
  DbfOpenMode mode{c->readOnly != 0, c->accessMode != 0};
  int rc = d->dbf.Open(path, mode);
  if (rc != 0) {
    c->Fail(rc);
    return nullptr;
  }
  // Shared opens hold a read lock on one byte, exclusive ones a write lock:
  // each keeps the other out, as the sharing modes of the file system would.
  rc = CbLockRange(d->dbf.Fd(), CbLockOpenByte, 1, mode.exclusive && !mode.readOnly, c->lock);
  // A byte held by someone else and a failed lock call both end as cbErrOpen.
  if (rc != 0) {
    c->Fail(cbErrOpen);
    return nullptr;
  }
  // Records an interrupted append left past the count are taken in only
  // by whoever holds the table alone: a shared writer may be between its
  // record and its count right now.
  uint32_t adopted = 0;
  // The count has to be settled before the index is opened, since the index is brought up to the
  // records adopted here.
  if (mode.exclusive && !mode.readOnly) {
    rc = d->dbf.AdoptRecordsPastCount(&adopted);
    if (rc != 0) {
      c->Fail(rc);
      return nullptr;
    }
    d->recordsAdopted = adopted > 0;
  }
  rc = AttachMemoAndFields(d.get(), false);
  if (rc != 0) {
    c->Fail(rc == cbErrOpen ? cbErrOpen : rc);
    return nullptr;
  }
  // Shared tables open for writing start without read-ahead, because another writer may change
  // records already in the block. d4optimize can switch it on for them.
  d->SetReadAhead(mode.exclusive || mode.readOnly);
  // Bit 0x01 of the table flags says that the table has a production index; d4create sets it once
  // the index is built.
  if (c->autoOpen && (d->dbf.TableFlags() & 0x01)) {
    rc = CbIndexOpenProduction(d.get());
    if (rc < 0) {
      c->Fail(rc);
      return nullptr;
    }
  } else if (d->recordsAdopted && (d->dbf.TableFlags() & 0x01)) {
    // Not asked for now, the production index is brought up to the records
    // all the same: a later opening would trust it. One that will not open
    // is damaged and waits for its reindexing.
    CbIndexOpenProduction(d.get());
    CbIndexCloseAll(d.get());
  }
  c->tables.push_back(d.get());
  return d.release();
}

CB_API CbTable* d4create(CbContext* c, const char* name, const CbFieldInfo* fields,
                         const CbTagInfo* tags) {
  if (!c || !name || !fields) {
    if (c) c->Fail(cbErrParm);
    return nullptr;
  }
  std::string path = name;
  if (!HasExtension(path)) path += ".DBF";
  std::vector<CbField> list;
  // The list of fields ends at the first entry whose name is null. d4fieldInfo returns its list in
  // the same form, so the result can be passed in here.
  for (const CbFieldInfo* f = fields; f->name; ++f) {
    CbField cf;
    cf.name = f->name;
    cf.type = static_cast<char>(f->type);
    cf.len = f->len;
    cf.dec = static_cast<uint8_t>(f->dec);
    if (f->nulls) cf.flags |= CbFieldNullable;
    list.push_back(cf);
  }
  auto d = std::make_unique<CbTable>();
  d->ctx = c;
  // Version 0 leaves the choice of file type to Create, which goes by the field types.
  int rc = d->dbf.Create(path, list, 0, c->codePage == 3 ? 0x03 : 0x00, c->safety != 0);
  if (rc != 0) {
    c->Fail(rc);
    return nullptr;
  }
  // The same write lock an exclusive open takes: a new table is held by its creator.
  CbLockRange(d->dbf.Fd(), CbLockOpenByte, 1, true, c->lock);
  rc = AttachMemoAndFields(d.get(), true);
  if (rc != 0) {
    c->Fail(rc);
    // The half-made table is removed, or with safety on the next attempt would be refused because
    // the file exists.
    d->dbf.Close();
    ::unlink(path.c_str());
    return nullptr;
  }
  if (tags && tags->name) {
    rc = CbIndexCreateProduction(d.get(), tags);
    if (rc < 0) {
      c->Fail(rc);
      d->dbf.Close();
      return nullptr;
    }
    // The flag is set only after the index was built, so the header does not announce an index
    // that failed.
    d->dbf.SetTableFlags(d->dbf.TableFlags() | 0x01);
  }
  c->tables.push_back(d.get());
  return d.release();
}

// The flush comes first because it still needs the indexes, the memo file and the locks. Whatever
// it returns, the table is closed and freed, so the handle is gone even after an error code.
CB_API int d4close(CbTable* d) {
  if (!d) return cbErrParm;
  int rc = d->FlushPending();
  d4unlock(d);
  CbIndexCloseAll(d);
  if (d->memo) d->memo->Close();
  d->dbf.Close();
  Detach(d);
  delete d;
  return rc;
}

CB_API int d4remove(CbTable* d) {
  if (!d) return cbErrParm;
  // The names are gathered first because d4close frees the table they come from.
  std::vector<std::string> files{d->dbf.Path()};
  if (d->memo) files.push_back(Sibling(d->dbf.Path(), d->dbf.MemoIsFpt() ? ".FPT" : ".DBT"));
  if (d->dbf.TableFlags() & 0x01) files.push_back(Sibling(d->dbf.Path(), ".CDX"));
  // Keeps the closing from writing a pending record into files about to be deleted.
  d->changed = false;
  d4close(d);
  for (const auto& f : files) ::unlink(f.c_str());
  return 0;
}

CB_API CbFieldInfo* d4fieldInfo(CbTable* d) {
  if (!d) return nullptr;
  const auto& fl = d->Layout().fields;
  size_t n = fl.size();
  // One entry more than there are fields: calloc leaves it zeroed, and its null name ends the
  // list. The names follow the entries in the same block; for "ID" and "NAME" that is three
  // entries and 3 + 5 bytes.
  size_t bytes = (n + 1) * sizeof(CbFieldInfo);
  for (const auto& f : fl) bytes += f.name.size() + 1;
  // One block, so that u4freeDefault frees it all.
  auto* info = static_cast<CbFieldInfo*>(std::calloc(1, bytes));
  if (!info) return nullptr;
  char* names = reinterpret_cast<char*>(info + n + 1);
  for (size_t i = 0; i < n; ++i) {
    std::memcpy(names, fl[i].name.c_str(), fl[i].name.size() + 1);
    info[i].name = names;
    names += fl[i].name.size() + 1;
    info[i].type = fl[i].type;
    info[i].len = fl[i].len;
    info[i].dec = fl[i].dec;
    info[i].nulls = (fl[i].flags & CbFieldNullable) ? 1 : 0;
  }
  return info;
}

CB_API void u4freeDefault(void* p) { std::free(p); }

CB_API int d4numFields(CbTable* d) { return d ? static_cast<int>(d->fields.size()) : cbErrParm; }

// Fields are numbered from 1 here and in d4fieldNumber, while the vectors count from 0.
CB_API CbFieldH* d4fieldJ(CbTable* d, int j) {
  if (!d) return nullptr;
  if (j < 1 || j > static_cast<int>(d->fields.size())) {
    d->ctx->Fail(cbErrFieldName);
    return nullptr;
  }
  return d->fields[j - 1].get();
}

CB_API int d4fieldNumber(CbTable* d, const char* name) {
  if (!d || !name) return cbErrParm;
  int i = d->Layout().FieldIndex(name);
  if (i < 0) {
    // errFieldName decides only whether Fail is told; the code returned is the same either way.
    if (d->ctx->errFieldName) d->ctx->Fail(cbErrFieldName);
    return cbErrFieldName;
  }
  return i + 1;
}

CB_API CbFieldH* d4field(CbTable* d, const char* name) {
  int j = d4fieldNumber(d, name);
  return j > 0 ? d->fields[j - 1].get() : nullptr;
}

CB_API unsigned d4recWidthLow(CbTable* d) { return d ? d->Width() : 0; }
CB_API const char* d4fileName(CbTable* d) { return d ? d->dbf.Path().c_str() : nullptr; }
CB_API const char* d4alias(CbTable* d) { return d ? d->alias.c_str() : nullptr; }
CB_API char* d4recordLow(CbTable* d) {
  if (!d) return nullptr;
  // Load now copies later records into the buffer, so the pointer goes on showing the record in
  // hand. Writing through it does not mark the record changed; the caller does that with
  // d4changed.
  d->pinned = true;
  return reinterpret_cast<char*>(d->Own());
}
CB_API long d4recNoLow(CbTable* d) { return d ? d->recNo : cbErrParm; }

CB_API long d4recCountDo(CbTable* d) {
  if (!d) return cbErrParm;
  // The count is read from the header again, so records appended through other handles are
  // included.
  int rc = d->dbf.RefreshRecCount();
  if (rc != 0) return d->ctx->Fail(rc);
  return static_cast<long>(d->dbf.RecCount());
}

// ---- navigation ------------------------------------------------------------

namespace {

int PositionEof(CbTable* d) {
  d->ClearMemoCaches();
  // End of file is one past the last record: with 10 records the number is 11, and skipping by -1
  // lands on record 10. The record in hand is blank there.
  d->recNo = static_cast<long>(d->dbf.RecCount()) + 1;
  d->eof = true;
  d->changed = false;
  d->appending = false;
  BlankRecord(d);
  return cbR4Eof;
}

}  // namespace

// With a tag selected the order of its keys decides which record is first, otherwise the record
// number does. An empty table gets both bof and eof.
CB_API int d4top(CbTable* d) {
  if (!d) return cbErrParm;
  int rc = d->FlushPending();
  if (rc != 0) return rc;
  if (d->selected) return CbTagTop(d);
  d->dbf.RefreshRecCount();
  if (d->dbf.RecCount() == 0) {
    PositionEof(d);
    d->bof = true;
    return cbR4Eof;
  }
  return d->Load(1);
}

CB_API int d4bottom(CbTable* d) {
  if (!d) return cbErrParm;
  int rc = d->FlushPending();
  if (rc != 0) return rc;
  if (d->selected) return CbTagBottom(d);
  d->dbf.RefreshRecCount();
  if (d->dbf.RecCount() == 0) {
    PositionEof(d);
    d->bof = true;
    return cbR4Eof;
  }
  return d->Load(static_cast<long>(d->dbf.RecCount()));
}

CB_API int d4skip(CbTable* d, long n) {
  if (!d) return cbErrParm;
  // Without a position there is nothing to count from: the table was just opened, or its record
  // was started but not yet appended.
  if (d->recNo < 1 && !d->eof) return d->ctx->Fail(cbErrInfo);
  int rc = d->FlushPending();
  if (rc != 0) return rc;
  if (d->selected) return CbTagSkip(d, n);
  long count = static_cast<long>(d->dbf.RecCount());
  long target = d->recNo + n;
  // The header is read again only when the target lies past the known count, so moves inside the
  // table cost no extra read.
  if (target > count) {
    d->dbf.RefreshRecCount();
    count = static_cast<long>(d->dbf.RecCount());
  }
  if (target > count) {
    PositionEof(d);
    return cbR4Eof;
  }
  if (target < 1) {
    // Before the first record: stay on it with the beginning-of-file flag.
    if (count == 0) {
      PositionEof(d);
      d->bof = true;
      return cbR4Bof;
    }
    rc = d->Load(1);
    if (rc != 0) return rc;
    d->bof = true;
    return cbR4Bof;
  }
  return d->Load(target);
}

CB_API int d4goLow(CbTable* d, long recNo, int) {
  if (!d) return cbErrParm;
  int rc = d->FlushPending();
  if (rc != 0) return rc;
  if (recNo < 1 || recNo > static_cast<long>(d->dbf.RecCount())) {
    // A number past the known count may belong to a record appended elsewhere, so the count is
    // refreshed once before the number is refused. A refusal leaves the record in hand in place.
    d->dbf.RefreshRecCount();
    if (recNo < 1 || recNo > static_cast<long>(d->dbf.RecCount())) {
      if (d->ctx->errGo) d->ctx->Fail(cbErrEntry);
      return cbR4Entry;
    }
  }
  return d->Load(recNo);
}

CB_API int d4goBof(CbTable* d) {
  if (!d) return cbErrParm;
  int rc = d4top(d);
  if (rc < 0) return rc;
  // bof is set with the first record still in hand, or the blank one if the table is empty.
  d->bof = true;
  return cbR4Bof;
}

CB_API int d4goEof(CbTable* d) {
  if (!d) return cbErrParm;
  int rc = d->FlushPending();
  if (rc != 0) return rc;
  return PositionEof(d);
}

CB_API int d4bof(CbTable* d) { return d && d->bof ? 1 : 0; }
CB_API int d4eof(CbTable* d) { return d && d->eof ? 1 : 0; }
CB_API int d4deleted(CbTable* d) { return d && d->Rec()[0] == '*' ? 1 : 0; }

// Only marks the record; d4pack takes it out of the file. An already marked record is not flagged
// as changed, which spares a write.
CB_API void d4delete(CbTable* d) {
  if (!d || d->Rec()[0] == '*') return;
  d->Own()[0] = '*';
  d->changed = true;
}

CB_API void d4recall(CbTable* d) {
  if (!d || d->Rec()[0] != '*') return;
  d->Own()[0] = ' ';
  d->changed = true;
}

CB_API void d4blank(CbTable* d) {
  if (!d) return;
  // Blanking fills the deletion byte with a space, so the mark is saved here and put back: a
  // deleted record stays deleted.
  char del = static_cast<char>(d->Rec()[0]);
  BlankRecord(d);
  d->Own()[0] = static_cast<uint8_t>(del);
  for (auto& fh : d->fields) {
    const CbField& f = FieldOf(fh.get());
    if (IsMemoType(f, d->dbf.IsVisualFoxPro())) {
      fh->memo.clear();
      // Loaded and empty, so f4memoLen answers 0 without reading a block. memoChanged stays false
      // because the pointer itself was blanked and there is no text to write.
      fh->memoLoaded = true;
      fh->memoChanged = false;
      d->memoCached = true;
    }
  }
  d->changed = true;
}

CB_API int d4changed(CbTable* d, int flag) {
  if (!d) return cbErrParm;
  int old = d->changed ? 1 : 0;
  // A negative flag only asks; 0 makes the engine forget the change, so the record is not written.
  if (flag >= 0) d->changed = flag != 0;
  return old;
}

// ---- writing ---------------------------------------------------------------

CB_API int d4appendStart(CbTable* d, int useMemoEntries) {
  if (!d) return cbErrParm;
  if (!d->WriteAllowed()) return d->ctx->Fail(cbErrReadOnly);
  // The record in hand is written before its buffer is blanked for the new one.
  int rc = d->FlushPending();
  if (rc != 0) return rc;
  // A new blank record; memos of the new record start empty.
  BlankRecord(d);
  d->ClearMemoCaches();
  (void)useMemoEntries;
  d->appending = true;
  d->recNo = 0;
  d->bof = d->eof = false;
  // An untouched new record is dropped by the next move, while a direct d4append writes it even
  // when blank.
  d->changed = false;
  return 0;
}

// Writes the started record under the append lock and the index lock. Both are released on each
// path after they were taken, except an append lock the caller already held.
CB_API int d4append(CbTable* d) {
  if (!d) return cbErrParm;
  if (!d->appending) return d->ctx->Fail(cbErrInfo);
  if (!d->WriteAllowed()) return d->ctx->Fail(cbErrReadOnly);
  bool had = d->appendLocked;
  int rc = d->LockAppend();
  if (rc != 0) return rc;
  rc = CbIndexLock(d);
  if (rc != 0) {
    d->UnlockAppendIfTemporary(had);
    return rc;
  }
  // Read again under the append lock, so count + 1 really is the number the new record will get.
  d->dbf.RefreshRecCount();
  long newRec = static_cast<long>(d->dbf.RecCount()) + 1;
  // Keys are checked before anything is written, so a refused duplicate leaves neither a record
  // nor a memo block, and the record is still in hand to be corrected.
  rc = CbIndexCheckWrite(d, newRec, nullptr, d->Own());
  if (rc != 0) {
    CbIndexUnlock(d);
    d->UnlockAppendIfTemporary(had);
    return rc;
  }
  // Memos go before the record because their block numbers are stored in it. A failure in between
  // can leave unused memo blocks but no record pointing to a missing text.
  rc = d->WriteMemos(nullptr);
  if (rc == 0) {
    uint32_t n = 0;
    rc = d->dbf.AppendRecord(d->Own(), &n);
    if (rc == 0) {
      // The record counts as appended as soon as it is in the file, before its keys are added. If
      // the index step then fails, a later flush does not append it a second time.
      d->appending = false;
      d->recNo = static_cast<long>(n);
      d->changed = false;
      d->bof = d->eof = false;
      rc = CbIndexAdd(d, d->recNo, d->Own());
    }
  }
  CbIndexUnlock(d);
  d->UnlockAppendIfTemporary(had);
  if (rc < 0) return d->ctx->Fail(rc);
  return rc;
}

CB_API int d4appendBlank(CbTable* d) {
  if (!d) return cbErrParm;
  int rc = d4appendStart(d, 0);
  if (rc != 0) return rc;
  BlankRecord(d);
  return d4append(d);
}

CB_API int d4writeLow(CbTable* d, long recNo, int unlock, int doLock) {
  if (!d) return cbErrParm;
  if (!d->WriteAllowed()) return d->ctx->Fail(cbErrReadOnly);
  // A negative number stands for the record in hand; any other valid one writes the same bytes
  // over that record.
  if (recNo < 0) recNo = d->recNo;
  if (recNo < 1 || recNo > static_cast<long>(d->dbf.RecCount())) return d->ctx->Fail(cbErrEntry);
  if (doLock) {
    int rc = d->LockRecord(recNo);
    if (rc != 0) return rc;
  }
  // Own() is taken before read-ahead is switched off: the record may be borrowed from the very
  // block that is then let go.
  uint8_t* rec = d->Own();
  std::vector<uint8_t> old(d->Width());
  int rc = CbIndexLock(d);
  if (rc != 0) return rc;
  // The old keys come from the record as it is on disk, not from a copy.
  bool ahead = d->ReadAheadWanted();
  d->SetReadAhead(false);
  rc = d->dbf.ReadRecord(static_cast<uint32_t>(recNo), old.data());
  d->SetReadAhead(ahead);
  if (rc == 0) rc = CbIndexCheckWrite(d, recNo, old.data(), rec);
  // A duplicate key is returned without Fail and changed stays set, so the record can be corrected
  // and written again.
  if (rc == cbR4Unique) {
    CbIndexUnlock(d);
    return rc;
  }
  if (rc == 0) rc = d->WriteMemos(old.data());
  if (rc == 0) rc = d->dbf.WriteRecord(static_cast<uint32_t>(recNo), rec);
  if (rc != 0) {
    CbIndexUnlock(d);
    return d->ctx->Fail(rc);
  }
  // Cleared as soon as the record is in the file, so the flush inside d4unlock below does not
  // write it again.
  d->changed = false;
  rc = CbIndexChange(d, recNo, old.data(), rec);
  CbIndexUnlock(d);
  if (unlock) d4unlock(d);
  if (rc < 0) return d->ctx->Fail(rc);
  return rc;
}

CB_API int d4flush(CbTable* d) {
  if (!d) return cbErrParm;
  int rc = d->FlushPending();
  if (rc != 0) return rc;
  // The header is written as well, because an exclusive table otherwise stores its record count
  // only when it closes.
  if (d->WriteAllowed()) d->dbf.WriteHeader();
  return 0;
}

CB_API int d4refresh(CbTable* d) {
  if (!d) return cbErrParm;
  d->SetReadAhead(d->ReadAheadWanted());
  return d->dbf.RefreshRecCount();
}

CB_API int d4optimize(CbTable* d, int optFlag) {
  if (!d) return cbErrParm;
  if (optFlag < -1 || optFlag > 1) return d->ctx->Fail(cbErrParm);
  // 1: read in blocks even when shared; 0 and -1: only when the table is
  // exclusive or read-only (the default).
  d->optimized = optFlag == 1;
  d->SetReadAhead(d->ReadAheadWanted());
  return 0;
}

CB_API int d4refreshRecord(CbTable* d) {
  if (!d) return cbErrParm;
  // At end of file or before the first move there is no record to read again, and that is no
  // error.
  if (d->recNo < 1 || d->recNo > static_cast<long>(d->dbf.RecCount())) return 0;
  // Re-read from the disk, not from the read-ahead copy.
  d->SetReadAhead(false);
  // Load clears the changed mark, so unsaved changes to the record are given up for what the file
  // holds.
  int rc = d->Load(d->recNo);
  d->SetReadAhead(d->ReadAheadWanted());
  return rc;
}

CB_API int d4pack(CbTable* d) {
  if (!d) return cbErrParm;
  int rc = d->FlushPending();
  if (rc != 0) return rc;
  rc = d->dbf.Pack();
  if (rc != 0) return d->ctx->Fail(rc);
  // Packing moves records to new numbers, so the old position would name another record and every
  // index has to be rebuilt. Memo blocks stay where they are; d4memoCompress removes the unused
  // ones.
  PositionEof(d);
  return CbIndexRebuildAll(d);
}

CB_API int d4zap(CbTable* d, long first, long last) {
  if (!d) return cbErrParm;
  int rc = d->FlushPending();
  if (rc != 0) return rc;
  long count = static_cast<long>(d->dbf.RecCount());
  if (first < 1) first = 1;
  if (last > count) last = count;
  if (first > last) return 0;
  // With the whole table in range the file is emptied directly, and the memo file with it.
  if (first == 1 && last == count) {
    rc = d->dbf.Zap();
    if (rc == 0 && d->memo) rc = d->memo->Zap();
  } else {
    // Mark the range and pack it away, keeping the others' deletion marks.
    std::vector<uint8_t> rec(d->Width());
    std::vector<long> wasDeleted;
    for (long i = 1; i <= count && rc == 0; ++i) {
      rc = d->dbf.ReadRecord(static_cast<uint32_t>(i), rec.data());
      if (rc != 0) break;
      bool inRange = i >= first && i <= last;
      if (!inRange && rec[0] == '*') {
        wasDeleted.push_back(i);
        // Deleted records outside the range lose their mark for now, or Pack would remove them
        // too; the loop after it marks them again.
        rec[0] = ' ';
      } else if (inRange) {
        rec[0] = '*';
      } else {
        continue;
      }
      rc = d->dbf.WriteRecord(static_cast<uint32_t>(i), rec.data());
    }
    if (rc == 0) rc = d->dbf.Pack();
    for (long i : wasDeleted) {
      if (rc != 0) break;
      // Records behind the range move up by its length. After zapping 3 to 5, a deleted record 8
      // is found at 8 - 3 = 5, while a deleted record 2 keeps its number.
      long n = i > last ? i - (last - first + 1) : i;
      rc = d->dbf.ReadRecord(static_cast<uint32_t>(n), rec.data());
      if (rc == 0) {
        rec[0] = '*';
        rc = d->dbf.WriteRecord(static_cast<uint32_t>(n), rec.data());
      }
    }
  }
  if (rc != 0) return d->ctx->Fail(rc);
  PositionEof(d);
  return CbIndexRebuildAll(d);
}

// Copies every record's memos, in record order, into a new memo file that
// takes the old one's place: the blocks no record uses any more are gone.
CB_API int d4memoCompress(CbTable* d) {
  if (!d) return cbErrParm;
  int rc = d->FlushPending();
  if (rc != 0) return rc;
  if (!d->memo) return 0;
  if (!d->WriteAllowed()) return d->ctx->Fail(cbErrReadOnly);
  // The whole table stays locked while blocks move, so no other writer can store a pointer into
  // the old memo file. The lock is kept until d4unlock.
  rc = d4lockFile(d);
  if (rc != 0) return rc;
  d->dbf.RefreshRecCount();
  const std::string path = d->memo->Path();
  const std::string temp = path + ".new";
  ::unlink(temp.c_str());
  // Records with their new block numbers wait in memory and are written only once the new memo
  // file is in place. Until then table and memo file still match.
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> changed;
  {
    MemoFile fresh;
    rc = fresh.Create(temp, d->memo->Kind(), d->memo->BlockSize(), true);
    if (rc != 0) return d->ctx->Fail(rc);
    const bool vfp = d->dbf.IsVisualFoxPro();
    std::vector<uint8_t> rec(d->Width());
    std::string text;
    for (uint32_t n = 1; n <= d->dbf.RecCount() && rc == 0; ++n) {
      rc = d->dbf.ReadRecord(n, rec.data());
      bool any = false;
      for (const auto& f : d->Layout().fields) {
        if (rc != 0 || !IsMemoType(f, vfp)) continue;
        uint32_t block = d->MemoBlock(f, rec.data());
        if (block == 0) continue;
        // One damaged pointer stops the whole run, with the old memo file still in use and the
        // table unchanged.
        if (block == 0xFFFFFFFFu) { rc = cbErrMemo; break; }
        uint32_t moved = 0;
        rc = d->memo->Read(block, text);
        if (rc == 0) rc = fresh.Write(0, text, &moved);
        if (rc != 0) break;
        d->SetMemoBlock(f, moved, rec.data());
        any = true;
      }
      if (rc == 0 && any) changed.emplace_back(n, rec);
    }
    // The blocks must be on disk before the rename, or a crash could leave a file under the final
    // name without its contents.
    if (rc == 0 && ::fsync(fresh.Fd()) != 0) rc = cbErrWrite;
    fresh.Close();
  }
  if (rc == 0 && ::rename(temp.c_str(), path.c_str()) != 0) rc = cbErrRename;
  if (rc != 0) {
    ::unlink(temp.c_str());
    return d->ctx->Fail(rc);
  }
  // After the rename the open descriptor still refers to the replaced file, so the memo is opened
  // again by its path.
  rc = d->memo->Open(path, d->memo->Kind(), false);
  for (const auto& [n, bytes] : changed) {
    if (rc != 0) break;
    rc = d->dbf.WriteRecord(n, bytes.data());
  }
  if (rc != 0) return d->ctx->Fail(rc);
  // The record in hand still carries old block numbers and has to be loaded again.
  if (d->recNo >= 1 && d->recNo <= static_cast<long>(d->dbf.RecCount()) && !d->eof)
    return d->Load(d->recNo);
  d->ClearMemoCaches();
  return 0;
}

// ---- locks -----------------------------------------------------------------

CB_API int d4lockInternal(CbTable* d, long recNo, int, int) {
  if (!d) return cbErrParm;
  if (recNo < 1) return d->ctx->Fail(cbErrEntry);
  return d->LockRecord(recNo);
}

CB_API int d4lockAllInternal(CbTable* d, int) { return d4lockFile(d); }

CB_API int d4lockAppendInternal(CbTable* d, int) { return d ? d->LockAppend() : cbErrParm; }

CB_API int d4lockFile(CbTable* d) {
  if (!d) return cbErrParm;
  // Exclusive and read-only tables need no lock. Once fileLocked is set, LockRecord and LockAppend
  // return at once without locking their own bytes.
  if (d->fileLocked || d->dbf.Exclusive() || d->dbf.ReadOnly()) return 0;
  int rc = CbLockRange(d->dbf.Fd(), CbLockFileStart, CbLockFileLen, true, d->ctx->lock);
  if (rc == 0) d->fileLocked = true;
  if (rc == 0 && d->optimized) {
    d->SetReadAhead(false);
    d->SetReadAhead(true);
    rc = CbIndexRevalidateAll(d);
  }
  return rc < 0 ? d->ctx->Fail(rc) : rc;
}

CB_API int d4unlock(CbTable* d) {
  if (!d) return cbErrParm;
  // The change is written while the locks still hold. The flush may itself lock a record, so the
  // list is walked only afterwards.
  int rc = d->FlushPending();
  int fd = d->dbf.Fd();
  if (fd >= 0) {
    for (long n : d->lockedRecords) CbUnlockRange(fd, CbLockRecordBase - n, 1);
    if (d->fileLocked) CbUnlockRange(fd, CbLockFileStart, CbLockFileLen);
    if (d->appendLocked) CbUnlockRange(fd, CbLockRecordBase, 1);
  }
  d->lockedRecords.clear();
  d->fileLocked = d->appendLocked = false;
  return rc;
}

// ---- position --------------------------------------------------------------

CB_API int d4position2(CbTable* d, double* value) {
  if (!d || !value) return cbErrParm;
  if (d->selected) return CbTagPosition(d, value);
  long count = static_cast<long>(d->dbf.RecCount());
  if (count == 0 || d->eof) {
    *value = 1.0;
    return 0;
  }
  // Record 1 is 0.0 and the last one 1.0; of five records the second is (2 - 1) / (5 - 1) = 0.25.
  // Testing for a single record also keeps the division below from dividing by zero.
  if (d->bof || d->recNo <= 1 || count == 1) {
    *value = 0.0;
    return 0;
  }
  *value = static_cast<double>(d->recNo - 1) / static_cast<double>(count - 1);
  return 0;
}

CB_API int d4positionSet(CbTable* d, double value) {
  if (!d) return cbErrParm;
  int rc = d->FlushPending();
  if (rc != 0) return rc;
  if (d->selected) return CbTagPositionSet(d, value);
  long count = static_cast<long>(d->dbf.RecCount());
  if (count == 0 || value > 1.0) return PositionEof(d);
  if (value < 0) value = 0;
  // The reverse of d4position2: 0.25 of five records is 0.25 * 4 = 1, plus 1 gives record 2.
  // Values below 0 were raised to the first record, and those above 1 went to end of file.
  long n = static_cast<long>(std::lround(value * static_cast<double>(count - 1))) + 1;
  return d->Load(n);
}

// ---- fields ----------------------------------------------------------------

CB_API int f4assign(CbFieldH* f, const char* text) {
  if (!f || !text) return cbErrParm;
  return f4assignN(f, text, static_cast<unsigned>(std::strlen(text)));
}

CB_API int f4assignN(CbFieldH* f, const char* data, unsigned len) {
  if (!f || (!data && len)) return cbErrParm;
  const CbField& fd = FieldOf(f);
  uint8_t* p = FieldToChange(f);
  if (fd.type == 'N' || fd.type == 'F') {
    // Numbers stay right-aligned in their width.
    std::string t(data, len);
    while (!t.empty() && t.back() == ' ') t.pop_back();
    // Leading spaces go as well, so " 12 " in a field five wide is stored as three spaces and
    // "12". A text of nothing but spaces leaves the field blank.
    size_t s = t.find_first_not_of(' ');
    t = s == std::string::npos ? std::string() : t.substr(s);
    if (t.size() > fd.len) t = t.substr(0, fd.len);
    std::memset(p, ' ', fd.len);
    std::memcpy(p + fd.len - t.size(), t.data(), t.size());
  } else {
    CbFieldSetBytes(fd, f->table->Own(), data, len);
  }
  // Giving a field a value ends its null state.
  SetNullBit(f->table, fd, false);
  Touch(f);
  return 0;
}

CB_API int f4assignChar(CbFieldH* f, int c) {
  if (!f) return cbErrParm;
  char ch = static_cast<char>(c);
  return f4assignN(f, &ch, 1);
}

CB_API int f4assignDouble(CbFieldH* f, double value) {
  if (!f) return cbErrParm;
  const CbField& fd = FieldOf(f);
  uint8_t* p = FieldToChange(f);
  bool vfp = f->table->dbf.IsVisualFoxPro();
  switch (fd.type) {
    case 'I': PutLe32(p, static_cast<uint32_t>(static_cast<int32_t>(value))); break;
    case 'B':
      if (!vfp) return cbErrFieldType;
      std::memcpy(p, &value, 8);
      break;
    // Currency is stored as a whole number of ten-thousandths: 12.5 becomes 125000.
    case 'Y': PutLe64(p, static_cast<uint64_t>(std::llround(value * 10000.0))); break;
    case 'D': CbJulianToDate(static_cast<long>(value), reinterpret_cast<char*>(p)); break;
    case 'N': case 'F': CbFormatNumber(fd, f->table->Own(), value); break;
    // Types without a numeric form, such as C, L and T, are refused before anything in the record
    // is changed.
    default: return cbErrFieldType;
  }
  SetNullBit(f->table, fd, false);
  Touch(f);
  return 0;
}

CB_API int f4assignLong(CbFieldH* f, long value) {
  if (!f) return cbErrParm;
  const CbField& fd = FieldOf(f);
  // Integers are stored without a detour through double, and character fields get the decimal
  // digits. The other types go through f4assignDouble, where whole numbers beyond 2^53 can lose
  // their last digits.
  if (fd.type == 'I') {
    PutLe32(FieldToChange(f), static_cast<uint32_t>(static_cast<int32_t>(value)));
    SetNullBit(f->table, fd, false);
    Touch(f);
    return 0;
  }
  if (fd.type == 'C') {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld", value);
    return f4assign(f, buf);
  }
  return f4assignDouble(f, static_cast<double>(value));
}

CB_API int f4assignInt(CbFieldH* f, int value) { return f4assignLong(f, value); }

CB_API int f4assignField(CbFieldH* to, CbFieldH* from) {
  if (!to || !from) return cbErrParm;
  const CbField& a = FieldOf(to);
  const CbField& b = FieldOf(from);
  // With equal type and length the stored bytes are copied as they are, null flag included, so
  // nothing is lost in a conversion. Otherwise the value travels as a number or as text, depending
  // on the target's type.
  if (a.type == b.type && a.len == b.len) {
    uint8_t* dst = FieldToChange(to);
    std::memcpy(dst, FieldPtr(from), a.len);
    SetNullBit(to->table, a, f4null(from) != 0);
    Touch(to);
    return 0;
  }
  if (a.type == 'N' || a.type == 'F' || a.type == 'I' || a.type == 'B' || a.type == 'Y') {
    double v = 0;
    f4double2(from, &v);
    return f4assignDouble(to, v);
  }
  return f4assign(to, f4str(from));
}

CB_API int f4assignNull(CbFieldH* f) {
  if (!f) return cbErrParm;
  const CbField& fd = FieldOf(f);
  if (fd.nullBit < 0 || f->table->Layout().nullFlagsOffset < 0)
    return f->table->ctx->Fail(cbErrNull);
  // f4blank clears the null flag, so the flag has to be set after it.
  f4blank(f);
  SetNullBit(f->table, fd, true);
  Touch(f);
  return 0;
}

CB_API int f4blank(CbFieldH* f) {
  if (!f) return cbErrParm;
  const CbField& fd = FieldOf(f);
  bool vfp = f->table->dbf.IsVisualFoxPro();
  if (IsMemoType(fd, vfp)) {
    // Emptying a memo clears both the text in the handle and the pointer in the record.
    // memoChanged is reset so that an earlier unsaved text is not written after all.
    f->memo.clear();
    f->memoLoaded = true;
    f->memoChanged = false;
    f->table->memoCached = true;
    f->table->SetMemoBlock(fd, 0);
  } else if (IsBinaryStored(fd, vfp)) {
    std::memset(FieldToChange(f), 0, fd.len);
  } else {
    std::memset(FieldToChange(f), ' ', fd.len);
  }
  SetNullBit(f->table, fd, false);
  Touch(f);
  return 0;
}

// The byte is returned unsigned, 0 to 255, so a character above 127 is not taken for a negative
// error code.
CB_API int f4char(CbFieldH* f) { return f ? static_cast<unsigned char>(*FieldPtr(f)) : cbErrParm; }
// The caller may keep it and write through it: the record is the engine's
// own from now on.
CB_API char* f4ptr(CbFieldH* f) {
  // As with d4recordLow, writing through the pointer does not mark the record changed.
  if (!f) return nullptr;
  f->table->pinned = true;
  return reinterpret_cast<char*>(FieldToChange(f));
}
CB_API char* f4data(CbFieldH* f) { return f4ptr(f); }
CB_API int f4decimals(CbFieldH* f) { return f ? FieldOf(f).dec : cbErrParm; }
CB_API unsigned f4len(CbFieldH* f) { return f ? FieldOf(f).len : 0; }
CB_API const char* f4name(CbFieldH* f) { return f ? FieldOf(f).name.c_str() : nullptr; }
CB_API int f4number(CbFieldH* f) { return f ? f->index + 1 : cbErrParm; }
CB_API int f4type(CbFieldH* f) { return f ? FieldOf(f).type : cbErrParm; }

CB_API int f4null(CbFieldH* f) {
  if (!f) return cbErrParm;
  return CbFieldIsNull(f->table->Layout(), FieldOf(f), f->table->Rec()) ? 1 : 0;
}

CB_API int f4double2(CbFieldH* f, double* value) {
  if (!f || !value) return cbErrParm;
  const CbField& fd = FieldOf(f);
  const uint8_t* p = FieldPtr(f);
  bool vfp = f->table->dbf.IsVisualFoxPro();
  switch (fd.type) {
    case 'I': *value = GetLe32(p); break;
    case 'B':
      if (vfp) std::memcpy(value, p, 8);
      else *value = 0;
      break;
    case 'Y': *value = static_cast<double>(GetLe64(p)) / 10000.0; break;
    // A text that is no date gives -1, which is raised to 0, the same result as for a blank date.
    case 'D': *value = static_cast<double>(std::max(0L, CbDateToJulian(reinterpret_cast<const char*>(p)))); break;
    // Only the first four bytes are read, the day number; the time of day is left out.
    case 'T': *value = GetLe32(p); break;
    default: *value = CbParseNumber(reinterpret_cast<const char*>(p), fd.len); break;
  }
  return 0;
}

CB_API long f4long(CbFieldH* f) {
  double v = 0;
  if (f4double2(f, &v) != 0) return 0;
  // A binary double field may hold NaN or a value no long can hold.
  if (std::isnan(v)) return 0;
  // Converting a double outside the range of long is undefined, so values near the limits, about
  // 9.22e18, are set to the limit. The rest lose their fraction: -2.7 gives -2.
  if (v >= 9.2e18) return 9223372036854775807L;
  if (v <= -9.2e18) return -9223372036854775807L - 1;
  return static_cast<long>(v);
}

CB_API int f4int(CbFieldH* f) { return static_cast<int>(f4long(f)); }

CB_API const char* f4str(CbFieldH* f) {
  if (!f) return nullptr;
  // The text is kept in the handle, so the pointer holds until the next f4str on the same field,
  // and texts of two fields can be used side by side.
  f->str = CbFieldBytes(FieldOf(f), f->table->Rec());
  return f->str.c_str();
}

CB_API int f4true(CbFieldH* f) {
  if (!f) return cbErrParm;
  char c = static_cast<char>(*FieldPtr(f));
  return (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? 1 : 0;
}

// ---- memos -----------------------------------------------------------------

CB_API long f4memoLen(CbFieldH* f) {
  if (!f) return cbErrParm;
  // The memo is read on first use and kept until the record changes or f4memoFree drops it;
  // f4memoStr relies on this call to load it. For a field that is no memo, its bytes in the record
  // serve as the text.
  if (!f->memoLoaded) {
    CbTable* d = f->table;
    d->memoCached = true;
    const CbField& fd = FieldOf(f);
    if (!IsMemoType(fd, d->dbf.IsVisualFoxPro())) {
      f->memo = CbFieldBytes(fd, d->Rec());
    } else {
      uint32_t block = d->MemoBlock(fd);
      if (block == 0xFFFFFFFFu) return d->ctx->Fail(cbErrMemo);
      if (block != 0) {
        if (!d->memo) return d->ctx->Fail(cbErrMemo);
        int rc = d->memo->Read(block, f->memo);
        if (rc != 0) {
          // What a failed read left behind is cleared, and memoLoaded stays false, so the next
          // call tries again.
          f->memo.clear();
          return d->ctx->Fail(rc);
        }
      } else {
        f->memo.clear();
      }
    }
    f->memoLoaded = true;
  }
  return static_cast<long>(f->memo.size());
}

CB_API const char* f4memoStr(CbFieldH* f) {
  if (!f) return nullptr;
  // A memo that cannot be read gives an empty string; only a null handle gives null. Texts with
  // zero bytes inside need f4memoLen for their length.
  if (f4memoLen(f) < 0) return "";
  return f->memo.c_str();
}

CB_API const char* f4memoPtr(CbFieldH* f) { return f4memoStr(f); }

CB_API int f4memoAssign(CbFieldH* f, const char* text) {
  if (!f) return cbErrParm;
  return f4memoAssignN(f, text, text ? static_cast<unsigned>(std::strlen(text)) : 0);
}

CB_API int f4memoAssignN(CbFieldH* f, const char* data, unsigned len) {
  if (!f || (!data && len)) return cbErrParm;
  const CbField& fd = FieldOf(f);
  if (!IsMemoType(fd, f->table->dbf.IsVisualFoxPro())) return f4assignN(f, data, len);
  if (!f->table->memo) return f->table->ctx->Fail(cbErrMemo);
  // The text stays in memory; its block is written by WriteMemos when the record is. Null data
  // gets here only with length 0, and assign still needs a real pointer.
  f->memo.assign(data ? data : "", len);
  f->memoLoaded = true;
  f->memoChanged = true;
  f->table->memoCached = true;
  SetNullBit(f->table, fd, false);
  Touch(f);
  return 0;
}

CB_API void f4memoFree(CbFieldH* f) {
  // A changed text is kept, since the handle holds the only copy until the record is written.
  if (!f || f->memoChanged) return;
  f->memo.clear();
  f->memo.shrink_to_fit();
  f->memoLoaded = false;
}

// ---- dates -----------------------------------------------------------------

CB_API long date4long(const char* text) {
  if (!text) return -1;
  char buf[8];
  size_t n = std::strlen(text);
  // CbDateToJulian reads eight characters, so a shorter text is padded with spaces and anything
  // after the eighth is ignored.
  for (size_t i = 0; i < 8; ++i) buf[i] = i < n ? text[i] : ' ';
  return CbDateToJulian(buf);
}

CB_API void date4assignLow(char* text, long julian, int) {
  // Eight characters are written with no terminating zero, so the caller adds one if it needs a C
  // string.
  if (text) CbJulianToDate(julian, text);
}

CB_API void date4today(char* text) {
  if (!text) return;
  time_t now = time(nullptr);
  struct tm tmv{};
  localtime_r(&now, &tmv);
  // snprintf also writes a terminating zero, so the date is formed here and just its eight
  // characters are copied out.
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
  std::memcpy(text, buf, 8);
}
