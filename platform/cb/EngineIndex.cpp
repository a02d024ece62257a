// Index side of the engine: compound index files attached to a table, the
// selected tag's order, and keys that follow every record change.
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/cb/CbCodes.h"
#include "platform/rtl/NumberText.h"
#include "platform/cb/Cdx.h"
#include "platform/cb/EngineImpl.h"

// Attaches compound index files to a table, moves the table in the order of its selected tag and
// carries record changes into the keys. A move checks for pages changed by others, places the
// tag's cursor and ends in LandOn, which loads the record the cursor points at. Writes use
// CbIndexCheckWrite before anything changes, then CbIndexAdd or CbIndexChange, with CbIndexLock
// around them on a shared table. The table's selected pointer refers to a handle owned by one of
// its indexes, so code that drops handles clears it first, and Relink repoints the handles after a
// rebuild.
struct CbTagH {
  CbIndexH* index = nullptr;
  CdxTag* tag = nullptr;
};

// Owns the index file object and the tag handles. The handles only borrow their CdxTag pointers
// from cdx, so they have to be renewed whenever cdx rebuilds its tags.
struct CbIndexH {
  CbTable* table = nullptr;
  std::string path;
  std::unique_ptr<CdxIndex> cdx;
  std::vector<std::unique_ptr<CbTagH>> tags;
};

CbTable::CbTable() {
  // Before the file refills its block, a record still viewed inside it is copied out. The hook
  // keeps the raw table address, so a CbTable has to stay where it was constructed.
  dbf.OnRefill([](void* t) { static_cast<CbTable*>(t)->Own(); }, this);
}
// The file is closed after the record buffer is gone: nothing may be made
// the table's own then.
CbTable::~CbTable() { dbf.OnRefill(nullptr, nullptr); }

namespace {

// The default setting 0 gives the machine collation, like every value but 1001.
CbCollation CollationOf(const CbContext* c) {
  return c->collatingSequence == 1001 ? CbCollation::General : CbCollation::Machine;
}

// Builds one handle per tag and hands the index to the table. The handles sit behind unique_ptr,
// so the addresses given out and the back pointers stay valid when the vectors grow.
CbIndexH* Attach(CbTable* d, const std::string& path, std::unique_ptr<CdxIndex> cdx) {
  auto ih = std::make_unique<CbIndexH>();
  ih->table = d;
  ih->path = path;
  ih->cdx = std::move(cdx);
  for (int i = 0; i < ih->cdx->TagCount(); ++i) {
    auto th = std::make_unique<CbTagH>();
    th->index = ih.get();
    th->tag = ih->cdx->Tag(i);
    ih->tags.push_back(std::move(th));
  }
  d->indexes.push_back(std::move(ih));
  return d->indexes.back().get();
}

// Stops at the entry with a null name; a null array gives an empty list. Flags are normalized:
// unique 20 and descending 1 become 25 and 10.
std::vector<CdxTagInfo> TagInfos(const CbTagInfo* tags) {
  std::vector<CdxTagInfo> out;
  for (const CbTagInfo* t = tags; t && t->name; ++t) {
    CdxTagInfo ci;
    ci.name = t->name;
    ci.expr = t->expression ? t->expression : "";
    ci.filter = t->filter ? t->filter : "";
    ci.unique = t->unique ? 25 : 0;
    ci.descending = t->descending ? 10 : 0;
    out.push_back(ci);
  }
  return out;
}

// Fills an index from the table's records and returns 0, a positive code such as
// cbR4UniqueContinue, or an error, which is left to the caller to record. Handles already attached
// need Relink afterwards.
int Rebuild(CbTable* d, CdxIndex* cdx) {
  // On a shared table others may have added records since the count was last read.
  d->dbf.RefreshRecCount();
  std::vector<uint8_t> buf(d->Width());
  int readError = 0;
  // The rebuild reads every record once in file order: in blocks, also on a
  // shared table (a read of one record at a time sees no more of another
  // writer's changes than a block does). The blocks go when it is done.
  const bool ahead = d->ReadAheadWanted();
  d->SetReadAhead(true);
  // Each call returns the same buffer, so a record's bytes are valid only until the next one is
  // asked for.
  int rc = cdx->Reindex(d->dbf.RecCount(), [&](uint32_t n) -> const uint8_t* {
    int r = d->dbf.ReadRecord(n, buf.data());
    if (r != 0) {
      readError = r;
      // The callback has no way to report a failure, so blanks take the record's place and the
      // error is returned once Reindex is done.
      std::fill(buf.begin(), buf.end(), ' ');
    }
    return buf.data();
  });
  // Reading in blocks stays on where the table uses it anyway.
  if (!ahead) d->SetReadAhead(false);
  if (readError != 0) return readError;
  return rc;
}

// A rebuild makes the index's tag objects anew: point the handles at them.
void Relink(CbIndexH* ih) {
  // Handles are matched to tags by position, so callers keep theirs across a rebuild. With 3
  // handles and 2 tags, handle 2 is dropped; with 1 handle and 2 tags, handle 0 is repointed and a
  // second one is added.
  CbTable* d = ih->table;
  size_t n = static_cast<size_t>(ih->cdx->TagCount());
  // Deselect before the resize frees the handle, or selected would dangle.
  for (size_t i = n; i < ih->tags.size(); ++i)
    if (d->selected == ih->tags[i].get()) d->selected = nullptr;
  // Only shrinks: growing here would leave null handles, so the loop below adds the new ones.
  ih->tags.resize(std::min(n, ih->tags.size()));
  for (size_t i = 0; i < n; ++i) {
    if (i == ih->tags.size()) {
      ih->tags.push_back(std::make_unique<CbTagH>());
      ih->tags.back()->index = ih;
    }
    ih->tags[i]->tag = ih->cdx->Tag(static_cast<int>(i));
  }
}

// Turns a caller's index name into a path; without a name it is the table's own .CDX file.
std::string IndexPath(CbTable* d, const char* name) {
  if (!name || !*name) return CbSiblingFile(d->dbf.Path(), ".CDX");
  std::string p = name;
  size_t slash = p.find_last_of('/');
  size_t dot = p.find_last_of('.');
  // A dot in a directory name is no extension: "/a.b/tags" becomes "/a.b/tags.cdx".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) p += ".cdx";
  struct stat st{};
  if (stat(p.c_str(), &st) != 0) {
    // The same name in another letter case.
    std::string stem = p.substr(0, p.find_last_of('.'));
    std::string ext = p.substr(stem.size());
    std::string up = ext;
    for (auto& ch : up) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    // CbSiblingFile expects a table path and an upper-case extension, so "x/tags.cdx" is looked up
    // as ".CDX" beside "x/tags.dbf". When that finds nothing, the path is returned as spelled,
    // which is the name a new index gets.
    std::string alt = CbSiblingFile(stem + ".dbf", up);
    if (stat(alt.c_str(), &st) == 0) return alt;
  }
  return p;
}

// Puts the tag's cursor on the table's current record: 0 when it is there,
// cbR4After when the record has no entry (a FOR filter) and the cursor waits
// on the entry that follows where its key would be.
int Sync(CbTable* d, CdxTag* t) {
  // Without a current record there is no key to look for, and the cursor stays where it is.
  if (d->recNo < 1 || d->eof) return 0;
  // Saves the search when the cursor already stands on this record, as it does when skipping
  // record after record.
  if (!t->Eof() && !t->Bof() && t->RecNo() == static_cast<uint32_t>(d->recNo)) return 0;
  std::vector<uint8_t> key;
  KeyExprRecord rec{d->Rec(), static_cast<uint32_t>(d->recNo)};
  if (!t->KeyOf(rec, key)) {
    // KeyOf refuses a record the filter excludes, so the key is evaluated without the filter to
    // find the place the record would have. The zeros give the buffer its full length first.
    key.assign(static_cast<size_t>(t->KeyLength()), 0);
    if (t->Expr()) t->Expr()->EvalKey(rec, t->Collation(), key.data());
  }
  // The record number is part of the search, which tells entries with equal keys apart.
  int rc = t->GoEntry(key.data(), static_cast<uint32_t>(d->recNo));
  if (rc < 0) return rc;
  return rc == 0 ? 0 : cbR4After;
}

bool Shared(const CbTable* d) { return !d->dbf.Exclusive(); }

// Before reading a tag of a table others may change: drop pages that
// changed on disk. A reader that asked for buffered reads (d4optimize)
// accepts not seeing others' changes until it locks, as with its records:
// checking the file on every skip cost a read and a stat per record.
int Revalidate(CbTable* d, CdxTag* t) {
  if (!Shared(d) || d->optimized) return 0;
  for (auto& ih : d->indexes)
    if (ih.get() == d->selected->index) {
      int rc = ih->cdx->Revalidate();
      if (rc < 0) return rc;
    }
  (void)t;
  return 0;
}

// Common end of moves in a tag: makes the table follow the cursor. A nonnegative rc other than the
// end comes back unchanged after the record is loaded, so a caller still learns that a seek
// stopped on a following key.
int LandOn(CbTable* d, CdxTag* t, int rc) {
  if (rc < 0) return d->ctx->Fail(rc);
  // The cursor is asked as well, since it has no record number to load at its end.
  if (rc == cbR4Eof || t->Eof()) {
    d4goEof(d);
    return cbR4Eof;
  }
  int r = d->Load(static_cast<long>(t->RecNo()));
  if (r != 0) return r;
  return rc;
}

}  // namespace

// Returns its errors without recording them, so the caller decides whether a missing index
// matters.
int CbIndexOpenProduction(CbTable* d) {
  std::string path = CbSiblingFile(d->dbf.Path(), ".CDX");
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return cbErrOpen;
  int err = 0;
  auto cdx = CdxIndex::Open(path, d->Layout().fields, &err, d->dbf.ReadOnly());
  // Falls back to a fixed code when Open left no negative one, so a failure can't come back as 0.
  if (!cdx) return err < 0 ? err : cbErrIndex;
  if (d->recordsAdopted) {
    // Runs before Attach, so the handles are made from the rebuilt tags and no Relink is needed. A
    // positive result, which reports duplicates, does not stop the opening.
    int rc = Rebuild(d, cdx.get());
    if (rc < 0) return rc;
  }
  Attach(d, path, std::move(cdx));
  return 0;
}

// Makes the index file without running Rebuild, unlike i4create, which fills its index from the
// records already there.
int CbIndexCreateProduction(CbTable* d, const CbTagInfo* tags) {
  std::string path = CbSiblingFile(d->dbf.Path(), ".CDX");
  int err = 0;
  auto cdx = CdxIndex::Create(path, d->Layout().fields, TagInfos(tags), CollationOf(d->ctx), &err);
  if (!cdx) return err < 0 ? err : cbErrCreate;
  Attach(d, path, std::move(cdx));
  return 0;
}

void CbIndexCloseAll(CbTable* d) {
  // Has to go first: it points at a handle the next line frees.
  d->selected = nullptr;
  d->indexes.clear();
}

// Calls nest, and only the outermost pair touches the file lock: depth 0 to 1 takes it, 1 to 2
// just counts, and the matching unlocks release it on the way from 1 to 0. Exclusive and read-only
// tables skip the lock and the count.
int CbIndexLock(CbTable* d) {
  if (!Shared(d) || d->dbf.ReadOnly()) return 0;
  if (d->indexLockDepth++ > 0) return 0;
  int rc = CbLockRange(d->dbf.Fd(), CbLockIndexByte, 1, true, d->ctx->lock);
  if (rc != 0) {
    // The count was raised before the attempt; back at 0, a later call tries for the lock again.
    d->indexLockDepth = 0;
    return rc < 0 ? d->ctx->Fail(rc) : rc;
  }
  // Pages are checked only once the lock is held, as another writer could change them until then.
  rc = CbIndexRevalidateAll(d);
  // On failure the lock is given back here, so the caller must unlock only after a 0.
  if (rc < 0) CbIndexUnlock(d);
  return rc < 0 ? rc : 0;
}

int CbIndexRevalidateAll(CbTable* d) {
  for (auto& ih : d->indexes) {
    int rc = ih->cdx->Revalidate();
    if (rc < 0) return d->ctx->Fail(rc);
  }
  return 0;
}

void CbIndexUnlock(CbTable* d) {
  // Makes the call harmless for tables where CbIndexLock took nothing.
  if (d->indexLockDepth == 0) return;
  if (--d->indexLockDepth == 0) CbUnlockRange(d->dbf.Fd(), CbLockIndexByte, 1);
}

int CbIndexCheckWrite(CbTable* d, long recNo, const uint8_t* oldRecord, const uint8_t* record) {
  // Every tag of every index has to be usable, whatever the setting for duplicates is.
  for (auto& ih : d->indexes)
    for (auto& th : ih->tags)
      if (!th->tag->Usable()) return d->ctx->Fail(cbErrExpr);
  int mode = d->ctx->errDefaultUnique;
  // With another setting, such as the default 25, duplicates do not hold up a write.
  if (mode != cbR4Unique && mode != cbErrUnique) return 0;
  KeyExprRecord rec{record, static_cast<uint32_t>(recNo)};
  // Holds a null pointer for an append, and is used only after oldRecord has been tested.
  KeyExprRecord was{oldRecord, static_cast<uint32_t>(recNo)};
  std::vector<uint8_t> key, oldKey;
  for (auto& ih : d->indexes)
    for (auto& th : ih->tags) {
      // A record the tag's filter leaves out has no key there and can't collide.
      if (!th->tag->Unique() || !th->tag->KeyOf(rec, key)) continue;
      // An edit that keeps its key keeps its place (or its absence).
      if (oldRecord && th->tag->KeyOf(was, oldKey) && oldKey == key) continue;
      // Finding the record's own entry is no duplicate. The search moves the tag's cursor;
      // CbTagSkip puts it back on the current record through Sync.
      if (th->tag->Seek(key.data(), key.size()) == 0 &&
          th->tag->RecNo() != static_cast<uint32_t>(recNo))
        return mode == cbErrUnique ? d->ctx->Fail(cbErrUnique) : cbR4Unique;
    }
  return 0;
}

int CbIndexAdd(CbTable* d, long recNo, const uint8_t* record) {
  for (auto& ih : d->indexes) {
    int rc = ih->cdx->AddRecord(record, static_cast<uint32_t>(recNo));
    if (rc < 0) return rc;
  }
  return 0;
}

int CbIndexChange(CbTable* d, long recNo, const uint8_t* oldRecord, const uint8_t* newRecord) {
  // Both records must be full width. Identical bytes mean no key can differ, so the indexes are
  // left alone.
  if (std::memcmp(oldRecord, newRecord, d->Width()) == 0) return 0;
  for (auto& ih : d->indexes) {
    int rc = ih->cdx->UpdateRecord(oldRecord, newRecord, static_cast<uint32_t>(recNo));
    if (rc < 0) return rc;
  }
  return 0;
}

// Stops at the first index that fails; a report of duplicates is remembered while the remaining
// indexes are rebuilt.
int CbIndexRebuildAll(CbTable* d) {
  int result = 0;
  for (auto& ih : d->indexes) {
    int rc = Rebuild(d, ih->cdx.get());
    // Done before rc is tested, because the tags may have been made anew even when the rebuild
    // failed.
    Relink(ih.get());
    if (rc < 0) return d->ctx->Fail(rc);
    if (rc == cbR4UniqueContinue) result = rc;
  }
  return result;
}

// Needs a selected tag, like the other CbTag functions. A tag without entries leaves the table at
// its end with bof set as well.
int CbTagTop(CbTable* d) {
  CdxTag* t = d->selected->tag;
  int rc = Revalidate(d, t);
  if (rc < 0) return d->ctx->Fail(rc);
  rc = t->Top();
  if (rc == cbR4Eof) {
    d4goEof(d);
    d->bof = true;
    return cbR4Eof;
  }
  return LandOn(d, t, rc);
}

int CbTagBottom(CbTable* d) {
  CdxTag* t = d->selected->tag;
  int rc = Revalidate(d, t);
  if (rc < 0) return d->ctx->Fail(rc);
  rc = t->Bottom();
  // An empty tag may answer with either code; both are reported as cbR4Eof, as in CbTagTop.
  if (rc == cbR4Eof || rc == cbR4Bof) {
    d4goEof(d);
    d->bof = true;
    return cbR4Eof;
  }
  return LandOn(d, t, rc);
}

// Moves n entries in tag order, counting from the current record and not from wherever the cursor
// was left.
int CbTagSkip(CbTable* d, long n) {
  CdxTag* t = d->selected->tag;
  if (n == 0) return 0;
  int rc = Revalidate(d, t);
  if (rc < 0) return d->ctx->Fail(rc);
  if (d->eof) {
    if (n > 0) return cbR4Eof;
    rc = t->Bottom();
    if (rc < 0) return d->ctx->Fail(rc);
    if (rc != 0) {
      d4goEof(d);
      d->bof = true;
      return cbR4Bof;
    }
    // Stepping back from the end onto the last entry is the first step: n = -1 lands there, and n
    // = -3 leaves -2 for Skip.
    ++n;
    if (n == 0) return LandOn(d, t, 0);
  } else {
    rc = Sync(d, t);
    if (rc < 0) return d->ctx->Fail(rc);
    // The record has no entry of its own and the cursor waits on the following one. For n = 3 two
    // steps remain; for a negative n nothing is adjusted, since one step back from there is
    // already the entry before the record.
    if (rc == cbR4After && n > 0) {
      // Already on the entry after the record: that is the first step.
      if (t->Eof()) {
        d4goEof(d);
        return cbR4Eof;
      }
      if (--n == 0) return LandOn(d, t, 0);
    }
  }
  rc = t->Skip(n);
  if (rc == cbR4Bof) {
    // Skipping past the start leaves the table on the first entry with bof set, and the caller
    // gets cbR4Bof.
    int r = t->Top();
    if (r != 0) {
      d4goEof(d);
      d->bof = true;
      return cbR4Bof;
    }
    r = LandOn(d, t, 0);
    if (r != 0) return r;
    d->bof = true;
    return cbR4Bof;
  }
  return LandOn(d, t, rc);
}

// Gives the place in the tag as a fraction, with 1.0 at the end. After an error the value is not
// set.
int CbTagPosition(CbTable* d, double* value) {
  CdxTag* t = d->selected->tag;
  if (Revalidate(d, t) < 0) return d->ctx->Fail(cbErrRead);
  if (d->eof) {
    *value = 1.0;
    return 0;
  }
  int rc = Sync(d, t);
  if (rc < 0) return d->ctx->Fail(rc);
  *value = t->Eof() ? 1.0 : t->Position();
  return 0;
}

int CbTagPositionSet(CbTable* d, double value) {
  CdxTag* t = d->selected->tag;
  if (Revalidate(d, t) < 0) return d->ctx->Fail(cbErrRead);
  // Above 1.0 the table goes to its end; below 0 counts as 0, and 1.0 itself is still searched in
  // the tag.
  if (value > 1.0) {
    d4goEof(d);
    return cbR4Eof;
  }
  return LandOn(d, t, t->PositionSet(value < 0 ? 0 : value));
}

// ---- exported --------------------------------------------------------------

namespace {

int SeekResult(CbTable* d, CdxTag* t, int rc) { return LandOn(d, t, rc); }

}  // namespace

CB_API int d4seek(CbTable* d, const char* key) {
  if (!d || !key) return cbErrParm;
  // The length travels as a short, where a key of 40000 bytes would turn negative; capping it at
  // 32767 prevents that.
  return d4seekN(d, key, static_cast<short>(std::min<size_t>(std::strlen(key), 0x7FFF)));
}

CB_API int d4seekN(CbTable* d, const char* key, short len) {
  if (!d || (!key && len > 0)) return cbErrParm;
  // Landing on another record replaces the current one, so pending changes are written first.
  int rc = d->FlushPending();
  if (rc != 0) return rc;
  if (!d->selected) return d->ctx->Fail(cbErrInfo);
  CdxTag* t = d->selected->tag;
  rc = Revalidate(d, t);
  if (rc < 0) return d->ctx->Fail(rc);
  // Built from pointer and length, so zero bytes inside the key are kept; a len of 0 or less gives
  // an empty key.
  std::string text(key ? key : "", len > 0 ? static_cast<size_t>(len) : 0);
  switch (t->KeyType()) {
    case 'N': return SeekResult(d, t, t->SeekDouble(LeadingNumber(text)));
    case 'D': {
      // Date keys are searched as day numbers: "19700101" becomes 2440588.0. A negative result
      // from date4long is searched as 0.
      long j = date4long(text.c_str());
      return SeekResult(d, t, t->SeekDouble(j < 0 ? 0.0 : static_cast<double>(j)));
    }
    default: return SeekResult(d, t, t->SeekText(text));
  }
}

CB_API int d4seekDouble(CbTable* d, double key) {
  if (!d) return cbErrParm;
  int rc = d->FlushPending();
  if (rc != 0) return rc;
  if (!d->selected) return d->ctx->Fail(cbErrInfo);
  CdxTag* t = d->selected->tag;
  rc = Revalidate(d, t);
  if (rc < 0) return d->ctx->Fail(rc);
  // Other key types have no numeric form to compare with.
  if (t->KeyType() != 'N' && t->KeyType() != 'D') return d->ctx->Fail(cbErrExpr);
  return SeekResult(d, t, t->SeekDouble(key));
}

// Compares without regard to letter case: an index at "/data/CUST.CDX" is found by its full path,
// by "cust.cdx" or by "cust". The first match in opening order wins.
CB_API CbIndexH* d4index(CbTable* d, const char* name) {
  if (!d || !name) return nullptr;
  std::string want = name;
  for (auto& ih : d->indexes) {
    if (strcasecmp(ih->path.c_str(), want.c_str()) == 0) return ih.get();
    // By name alone, with or without extension.
    std::string base = ih->path.substr(ih->path.find_last_of('/') + 1);
    std::string stem = base.substr(0, base.find_last_of('.'));
    if (strcasecmp(base.c_str(), want.c_str()) == 0 || strcasecmp(stem.c_str(), want.c_str()) == 0)
      return ih.get();
  }
  return nullptr;
}

CB_API CbTagH* i4tag(CbIndexH* i, const char* name) {
  if (!i || !name) return nullptr;
  for (auto& th : i->tags)
    if (strcasecmp(th->tag->Name().c_str(), name) == 0) return th.get();
  if (i->table->ctx->errTagName) i->table->ctx->Fail(cbErrTagName);
  return nullptr;
}

// Searches the indexes in the order they were attached, so of two tags with the same name the
// earlier index's is returned.
CB_API CbTagH* d4tag(CbTable* d, const char* name) {
  if (!d || !name) return nullptr;
  for (auto& ih : d->indexes)
    for (auto& th : ih->tags)
      if (strcasecmp(th->tag->Name().c_str(), name) == 0) return th.get();
  if (d->ctx->errTagName) d->ctx->Fail(cbErrTagName);
  return nullptr;
}

// Falls back to the first tag of the first index that has one, without selecting it.
CB_API CbTagH* d4tagDefault(CbTable* d) {
  if (!d) return nullptr;
  if (d->selected) return d->selected;
  for (auto& ih : d->indexes)
    if (!ih->tags.empty()) return ih->tags.front().get();
  return nullptr;
}

CB_API CbTagH* d4tagNext(CbTable* d, CbTagH* tag) {
  if (!d) return nullptr;
  // Once set, the next handle visited is the answer. A tag that is not among this table's handles
  // never sets it, and the result is null.
  bool take = tag == nullptr;
  for (auto& ih : d->indexes)
    for (auto& th : ih->tags) {
      if (take) return th.get();
      if (th.get() == tag) take = true;
    }
  return nullptr;
}

CB_API CbTagH* d4tagSelected(CbTable* d) { return d ? d->selected : nullptr; }

CB_API int d4tagSelectP(CbTable* d, CbTagH* t) {
  if (!d) return cbErrParm;
  // Stored as given, so t must be null or a handle from this table's indexes.
  d->selected = t;
  return 0;
}

CB_API int d4reindex(CbTable* d) {
  if (!d) return cbErrParm;
  // The rebuild reads records from the file, so a change still in the buffer has to be written
  // first.
  int rc = d->FlushPending();
  if (rc != 0) return rc;
  return CbIndexRebuildAll(d);
}

CB_API CbIndexH* i4open(CbTable* d, const char* name) {
  if (!d) return nullptr;
  std::string path = IndexPath(d, name);
  // Keeps one file from being attached twice, which would enter each record change into it two
  // times.
  if (CbIndexH* open = d4index(d, path.c_str())) return open;
  int err = 0;
  auto cdx = CdxIndex::Open(path, d->Layout().fields, &err, d->dbf.ReadOnly());
  if (!cdx) {
    d->ctx->Fail(err < 0 ? err : cbErrOpen);
    return nullptr;
  }
  if (d->recordsAdopted) {
    int rc = Rebuild(d, cdx.get());
    if (rc < 0) {
      d->ctx->Fail(rc);
      return nullptr;
    }
  }
  return Attach(d, path, std::move(cdx));
}

CB_API CbIndexH* i4create(CbTable* d, const char* name, const CbTagInfo* tags) {
  if (!d || !tags) {
    if (d) d->ctx->Fail(cbErrParm);
    return nullptr;
  }
  if (d->FlushPending() < 0) return nullptr;
  std::string path = IndexPath(d, name);
  bool production = !name || !*name;
  // Closing it first also clears the selection if it pointed into the old index.
  if (CbIndexH* open = d4index(d, path.c_str())) i4close(open);
  int err = 0;
  auto cdx = CdxIndex::Create(path, d->Layout().fields, TagInfos(tags), CollationOf(d->ctx), &err);
  if (!cdx) {
    d->ctx->Fail(err < 0 ? err : cbErrCreate);
    return nullptr;
  }
  // Enters the records the table already has; duplicates reported by a positive code do not fail
  // the call.
  int rc = Rebuild(d, cdx.get());
  if (rc < 0) {
    d->ctx->Fail(rc);
    return nullptr;
  }
  // Only the table's own index, created without a name, is marked in the table's flags; the other
  // bits are kept.
  if (production && d->WriteAllowed()) d->dbf.SetTableFlags(d->dbf.TableFlags() | 0x01);
  return Attach(d, path, std::move(cdx));
}

CB_API int i4close(CbIndexH* i) {
  if (!i) return cbErrParm;
  CbTable* d = i->table;
  // The selected handle is about to be destroyed along with its index.
  if (d->selected && d->selected->index == i) d->selected = nullptr;
  auto& v = d->indexes;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& p) { return p.get() == i; }), v.end());
  return 0;
}

CB_API CbTagInfo* i4tagInfo(CbIndexH* i) {
  if (!i) return nullptr;
  std::vector<CdxTagInfo> infos = i->cdx->TagInfos();
  // One entry more than there are tags: calloc leaves it zeroed, and its null name ends the list.
  size_t bytes = (infos.size() + 1) * sizeof(CbTagInfo);
  // The 3 covers the terminators. A tag "A" on "NAME" without a filter needs 1 + 4 + 0 + 3 = 8
  // bytes of text: 2, 5 and 1.
  for (const auto& t : infos) bytes += t.name.size() + t.expr.size() + t.filter.size() + 3;
  // One block, freed with u4freeDefault.
  auto* out = static_cast<CbTagInfo*>(std::calloc(1, bytes));
  if (!out) return nullptr;
  // The texts start right behind the last entry, and put moves p along as it copies them.
  char* p = reinterpret_cast<char*>(out + infos.size() + 1);
  auto put = [&p](const std::string& s) {
    char* at = p;
    std::memcpy(p, s.c_str(), s.size() + 1);
    p += s.size() + 1;
    return at;
  };
  for (size_t k = 0; k < infos.size(); ++k) {
    out[k].name = put(infos[k].name);
    out[k].expression = put(infos[k].expr);
    // Even an empty filter is copied, as its terminator was counted, but it is reported as null.
    char* f = put(infos[k].filter);
    out[k].filter = infos[k].filter.empty() ? nullptr : f;
    out[k].unique = static_cast<int16_t>(infos[k].unique ? 25 : 0);
    out[k].descending = static_cast<uint16_t>(infos[k].descending ? 10 : 0);
  }
  return out;
}

CB_API const char* i4fileName(CbIndexH* i) { return i ? i->path.c_str() : nullptr; }

CB_API int i4reindex(CbIndexH* i) {
  if (!i) return cbErrParm;
  int rc = i->table->FlushPending();
  if (rc != 0) return rc;
  rc = Rebuild(i->table, i->cdx.get());
  // Needed on failure too, since callers go on using their tag handles.
  Relink(i);
  return rc < 0 ? i->table->ctx->Fail(rc) : rc;
}

CB_API const char* t4alias(CbTagH* t) { return t ? t->tag->Name().c_str() : nullptr; }
CB_API const char* t4exprCB(CbTagH* t) { return t ? t->tag->ExprText().c_str() : nullptr; }
CB_API const char* t4filterCB(CbTagH* t) {
  if (!t || t->tag->FilterText().empty()) return nullptr;
  return t->tag->FilterText().c_str();
}
// Reports 25 for a unique tag, whatever the setting for duplicates is.
CB_API int t4unique(CbTagH* t) { return t ? (t->tag->Unique() ? 25 : 0) : cbErrParm; }
