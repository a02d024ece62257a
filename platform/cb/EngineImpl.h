// Inside of the exported engine: the objects behind the opaque handles.
#pragma once

#include <memory>
#include <optional>
#include <cstring>
#include <string>
#include <vector>

#include "platform/cb/Dbf.h"
#include "platform/cb/Engine.h"
#include "platform/cb/Lock.h"
#include "platform/cb/Memo.h"

struct CbContext {
  int errorCode = 0;
  int errOff = 0, errOpen = 1, errCreate = 1, errFieldName = 1, errExpr = 1, errGo = 1;
  // Duplicates of a unique key are written and left out of the tag (25), as
  // the engine the program was written for starts.
  int errSkip = 1, errTagName = 1, errDefaultUnique = 25;
  int singleOpen = 0, log = 0, unlockAuto = 1;
  int safety = 1, codePage = 0, collatingSequence = 0;
  int accessMode = 0, autoOpen = 1, readOnly = 0;
  CbLockSettings lock;
  std::vector<CbTable*> tables;
  std::string text;  // the last text handed out by error4text

  // Records an error; returns it so that callers can write `return Fail(...)`.
  int Fail(int code) {
    if (code < 0) errorCode = code;
    return code;
  }
};

struct CbFieldH {
  CbTable* table = nullptr;
  int index = 0;  // in table->dbf.Layout().fields
  std::string str;   // f4str's copy
  std::string memo;  // memo of the current record, when loaded
  bool memoLoaded = false;
  bool memoChanged = false;
};

struct CbTagH;
struct CbIndexH;
struct CbExprH;

struct CbTable {
  CbTable(const CbTable&) = delete;
  CbTable& operator=(const CbTable&) = delete;
  CbContext* ctx = nullptr;
  DbfFile dbf;
  std::unique_ptr<MemoFile> memo;
  // The current record, read through Rec() and changed through Own(),
  // which makes it the engine's own copy first. Walking a table in record
  // order, Rec() is the record where the block read ahead holds it: nothing
  // is copied per record. Only the file's ReadRecord reads that block again,
  // and it makes the record the engine's own before (OnRefill). Once a
  // caller holds a pointer to the record (d4recordLow, f4ptr), it must see
  // every record there: the record is then always copied (Pinned).
  const uint8_t* Rec() const { return borrowed ? view : buffer.data(); }
  uint8_t* Own() {
    if (borrowed) {
      std::memcpy(buffer.data(), view, buffer.size());
      borrowed = false;
    }
    return buffer.data();
  }
  std::vector<uint8_t> buffer;  // the engine's own record
  bool pinned = false;
  const uint8_t* view = nullptr;
  bool borrowed = false;
  std::vector<std::unique_ptr<CbFieldH>> fields;
  long recNo = 0;  // current record; 0 while appending or when none
  bool bof = false, eof = false;
  bool changed = false;
  bool appending = false;
  // Some field holds a memo read or assigned since the last record change.
  bool memoCached = false;
  std::vector<long> lockedRecords;
  bool fileLocked = false;
  bool appendLocked = false;
  int indexLockDepth = 0;
  std::vector<std::unique_ptr<CbIndexH>> indexes;
  CbTagH* selected = nullptr;
  std::string alias;
  // d4optimize: records read in blocks also on a shared table (for one
  // reader going through a whole table), and its index pages trusted
  // between locks; a lock drops the blocks read and checks the indexes.
  bool optimized = false;
  // Records an interrupted append left past the count were taken in at the
  // opening: whether that append keyed them is unknown, so every index
  // opened on the table is made again from the records.
  bool recordsAdopted = false;

  CbTable();
  ~CbTable();  // in EngineIndex.cpp, where the index types are complete

  const CbRecordLayout& Layout() const { return dbf.Layout(); }
  uint32_t Width() const { return dbf.Layout().width; }
  // Writes a changed record buffer before the table moves (the engine's
  // automatic flush); 0 or an error.
  int FlushPending();
  // Reads record n into the buffer and makes it current.
  int Load(long n);
  void ClearMemoCaches();
  // Writes the memos assigned since the record was read, patching the block
  // numbers into the record buffer. onDisk is the record as stored (null
  // for an append): a memo keeps its blocks only when the buffer still
  // points where the stored record does. An append copies the memos it
  // did not change, so that no two records share a block.
  int WriteMemos(const uint8_t* onDisk);
  uint32_t MemoBlock(const CbField& f) const;
  uint32_t MemoBlock(const CbField& f, const uint8_t* rec) const;
  void SetMemoBlock(const CbField& f, uint32_t block);
  void SetMemoBlock(const CbField& f, uint32_t block, uint8_t* rec);
  bool WriteAllowed() const { return !dbf.ReadOnly(); }
  bool ReadAheadWanted() const { return dbf.Exclusive() || dbf.ReadOnly() || optimized; }
  // Records and memos alike.
  void SetReadAhead(bool on) {
    dbf.SetReadAhead(on);
    if (memo) memo->SetReadAhead(on);
  }
  int LockRecord(long n);
  int LockAppend();
  void UnlockAppendIfTemporary(bool wasLocked);
};

// The file beside a table with another extension (".FPT", ".CDX"), in the
// spelling found on disk.
std::string CbSiblingFile(const std::string& dbfPath, const std::string& extUpper);

// Index side, in EngineIndex.cpp. Keys follow every record change.
int CbIndexOpenProduction(CbTable* d);
int CbIndexCreateProduction(CbTable* d, const CbTagInfo* tags);
void CbIndexCloseAll(CbTable* d);
// Before a record is added: cbR4Unique when a unique tag refuses it.
// Around index and memo changes of a table opened shared: the index lock,
// and pages that another writer changed read again. 0 or cbR4Locked.
int CbIndexLock(CbTable* d);
void CbIndexUnlock(CbTable* d);
// After a lock of a table read with d4optimize: index pages another writer
// changed are read again. 0 or an error.
int CbIndexRevalidateAll(CbTable* d);
// Before a record is written (oldRecord null for an append): every tag can
// key it (cbErrExpr otherwise) and, with setting 20 or -340, no unique tag
// holds its changed key for another record. Nothing has changed yet.
int CbIndexCheckWrite(CbTable* d, long recNo, const uint8_t* oldRecord, const uint8_t* record);
int CbIndexAdd(CbTable* d, long recNo, const uint8_t* record);
int CbIndexChange(CbTable* d, long recNo, const uint8_t* oldRecord, const uint8_t* newRecord);
int CbIndexRebuildAll(CbTable* d);  // 0, cbR4UniqueContinue, or an error
// Navigation in the selected tag: result codes like d4top/d4skip.
int CbTagTop(CbTable* d);
int CbTagBottom(CbTable* d);
int CbTagSkip(CbTable* d, long n);
int CbTagPosition(CbTable* d, double* value);
int CbTagPositionSet(CbTable* d, double value);
