// The framework's table: a CB4 dataset named by a data folder and a file
// name, which picks its engine connection by itself, opens with retries and
// repairs, and offers record operations, key searches, key ranges, temporary
// sort indexes and the user words of filter conditions.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "xbase/CB4Tables.h"

struct ZQ7DefFitx;

enum TProvideDefaults { pdDefault, pdTrue, pdFalse };
enum TOpenMode { omDefault, omReadWrite, omReadOnly };
enum TTableType { ttDefault, ttParadox, ttDBase, ttASCII };

// Pending definitions of a table or index file being created.
struct TZQ7FieldNode {
  std::string Name;  // up to 10 characters
  char Type = 'C';
  int Length = 0;
  int Decimals = 0;
};
struct TZQ7TagNode {
  std::string Name, Expression, Filter;
  bool Unique = false, Descending = false;
};

// One field of a structure array; an entry whose name, without blanks, is
// empty ends the array.
struct ZQ7EstrucCamp {
  std::string Name;
  uint8_t FieldType = 1;  // 1 string, 3 integer, 6 float, 9 date, 16 memo
  int32_t Length = 0;
  uint8_t Decimals = 0;
};

class TZQ7Taula : public TCB4Table {
public:
  explicit TZQ7Taula(TComponent* Owner);
  ~TZQ7Taula() override;

  // -- location
  const std::string& Subdir() const { return subdir_; }
  void SetSubdir(const std::string& Value);  // a trailing "\" is added
  const std::string& DataBaseName() const { return subdir_; }
  void SetDataBaseName(const std::string& Value) { SetSubdir(Value); }
  void SetTableName(const std::string& Value);  // also sets FileAlias
  std::string FileAlias;
  std::string GetFileName() override;  // Subdir + TableName, as a native path

  // -- properties
  TProvideDefaults ProvideDefaults = pdDefault;
  TOpenMode OpenMode = omDefault;
  TTableType TableType() const { return ttDBase; }
  void SetTableType(TTableType) {}
  bool ReadOnly() const { return OpenMode == omReadOnly; }
  void SetReadOnly(bool Value);
  void SetIndexName(const std::string& Value);
  void SetFilterText(const std::string& Value) override;  // condition words converted
  void SetFiltered(bool Value) override;
  bool OwnFiltered() const { return ownFiltered_; }

  bool ServerSide = true;
  bool NoRetry = false;
  bool DropTempIndexOnClose = false;
  std::string RangeLow, RangeHigh;
  std::string TempTableFile;
  std::string TempIndexFile;
  // Set by tables that share temporary indexes: above 50000 it stands for tag
  // "TAG" + (number - 50000), above 49000 for "TAG" + (number - 49000).
  uint16_t TempIndexNumber = 0;
  std::vector<TZQ7FieldNode> FieldDefinitions;
  std::vector<TZQ7TagNode> TagDefinitions;
  // Set for the product TASKORE when the table got a database of its own.
  TCB4Database* ThreadDatabase = nullptr;

  int DeletedRecordsMode() const { return (CB4Options() & cb4ShowDeleted) ? 2 : 1; }
  void SetDeletedRecordsMode(int Mode);

  // -- opening (table location)
  void SelectConnection(bool OnServer);
  void OpenWithRetry();
  // Clears the error code left on the engine of this table's database, so
  // that a failure handled here does not fail the next call on that engine.
  void ResetEngineError();

  // -- creating tables and index files
  void ClearFieldDefinitions();  // the pending tags go too
  // Type letters B C D F G L M N (either case); any other adds nothing.
  void AddFieldDefinition(const std::string& Name, const std::string& TypeLetter, int Length, int Decimals);
  void ClearTagDefinitions();
  void AddTagDefinition(const std::string& Name, const std::string& Expression, const std::string& Filter,
                        bool Unique, bool Descending);
  // Creates Subdir + TableName from the pending definitions, retrying for
  // 0.864 seconds; the first failure is raised as "<file> could not be
  // created (Code=<n>)". The pending definitions are cleared either way.
  void CreateTable() override;
  // Adds FileName to the index files, retrying for 0.864 seconds.
  void AddIndexFile(const std::string& FileName);
  // Creates the table from the named entries of Fields and opens it.
  void CreateTableFromFields(const std::vector<ZQ7EstrucCamp>& Fields);
  // A table from Fields (up to the first unnamed entry). Where 0: a "KvTMP"
  // table in the data folder on the server side; 1: one in the system's
  // temporary folder on the local engine; 2: the caller's TableName there.
  // TempName gets the temporary file's full name ("" with Where 2).
  void CreateTableFromStructure(const std::vector<ZQ7EstrucCamp>& Fields, std::string& TempName, int Where);
  // Closes the table and deletes its temporary file, its .DBF and its .FPT.
  void DeleteTableFiles();

  // -- record operations
  void MoveFirst() { First(); }
  void DoInsert() { Insert(); }
  bool IsNotInserting() const { return State() != dsInsert; }
  void PostIfEditing();
  bool PostAndTrue();
  void GoToRecord(long RecNo);
  // Raises "DoUniqueTagViolation" when a unique tag refuses the blank record.
  bool AppendBlankRecord();
  bool LockAndEdit();
  bool LockRecordWait();
  bool LockTableFile();
  void PackTable();
  bool IsRecordDeleted();
  CbTable* Data4Handle() const { return Handle(); }
  long RecordBufferRecNo();
  void RefreshIndexDefs();
  std::string EngineFieldType(const std::string& Name);
  int FieldDecimals(const std::string& Name);
  int FieldWidth(const std::string& Name);

  // -- key searches in the selected tag
  bool FindKeyText(const std::string& Key);
  bool FindNearestText(const std::string& Key);
  bool CurrentRecordMatchesKey(const std::string& Key);

  using TCB4Table::ResyncCurrent;
  using TCB4Table::CursorPosChanged;
  using TCB4Table::DoBeforeScroll;
  using TCB4Table::DoAfterScroll;
  using TCB4Table::UpdateCursorPos;

protected:
  void InternalDelete() override;
  void InternalClose() override;
  // The program's files keep their text as written, whichever way the table
  // was opened: a master read with a conversion its details lack finds no
  // details for a code with a byte above 127.
  void DoAfterOpen() override;

private:
  friend void SetRangeKeys(TZQ7Taula& Table, const std::string& Low, const std::string& High);
  std::string subdir_;
  bool ownFiltered_ = false;
};

// Whether whole-file locking is on: the marker "C:\KORVO\NOFLOCK.ZQ7" turns it
// off for the run; the first answer is kept.
bool FileLockingEnabled();
void ResetFileLockingEnabled();  // forgets the kept answer (tests)

// ---- file names -----------------------------------------------------------
std::string StripExtension(const std::string& Name);
std::string IndexFileName(const std::string& Name);
std::string FileBaseName(const std::string& Name);
std::string FieldTypeLetter(int FieldType);
inline std::string MemoFileExtension() { return ".FPT"; }

// ---- items separated by #0 ------------------------------------------------
int CountNulItems(const std::string& S);
std::string NulItem(const std::string& S, int N);

// ---- memo stream ----------------------------------------------------------
// TZQ1BlobStream is declared in xbase/CB4Tables.h and defined here.
// Copies the whole content of one memo or blob field into another.
void CopyMemoField(TField* Source, TField* Target);

// ---- table location and opening -------------------------------------------
void OpenTableByNumber(TZQ7Taula*& Table, int16_t FileNumber);
void AssignTableLocation(TZQ7Taula*& Table, int FileNumber);
void SetupIndexes(TZQ7Taula* Table);
void CloseTableVar(TZQ7Taula*& Table);
// A database of the table's own for the product TASKORE ("ID_THREAD:" + n).
void OpenThreadDatabase(TZQ7Taula* Table);

// ---- key searches, ranges, temporary indexes --------------------------------
// Builds the key text of a search; the listing designer installs the only
// builder (the first value trimmed), which is also the default here.
using TBuildKeyText = std::string (*)(TZQ7Taula* Table, const std::vector<std::string>& FieldNames,
                                      const std::vector<std::string>& FieldValues);
extern TBuildKeyText BuildKeyText;
std::string DefaultBuildKeyText(TZQ7Taula* Table, const std::vector<std::string>& FieldNames,
                                const std::vector<std::string>& FieldValues);

bool FindRecordByKey(TZQ7Taula* Table, const std::string& IndexName, const std::vector<std::string>& FieldNames,
                     const std::vector<std::string>& FieldValues);
void FindNearestByKey(TZQ7Taula* Table, const std::string& IndexName, const std::vector<std::string>& FieldNames,
                      const std::vector<std::string>& FieldValues);
void SetRangeValues(TZQ7Taula* Table, const std::vector<std::string>& LowFieldNames,
                    const std::vector<std::string>& LowValues, const std::vector<std::string>& HighFieldNames,
                    const std::vector<std::string>& HighValues);
void SetRangeKeys(TZQ7Taula& Table, const std::string& Low, const std::string& High);
void CopyRangeFrom(TZQ7Taula* Table, TZQ7Taula* Source);
void CancelRange(TZQ7Taula* Table);

void CreateTempIndex(TZQ7Taula* Table, const std::string& Expression);
void DropTempIndex(TZQ7Taula* Table);
std::string TempIndexTagName(TZQ7Taula* Table);
// Builds the index file FileName (in the table's folder) from the pending tag
// definitions of an open table; raises the engine's failure.
void CreateIndexFile(TZQ7Taula* Table, const std::string& FileName);

// ---- condition words --------------------------------------------------------
// Quoted text ('...', "..." or [...]) is left as it stands.
std::string ConvertConditionWords(const std::string& Condition);
std::string ConditionToUserWords(const std::string& Condition);

// ---- services the table stands on -------------------------------------------
// Replaceable so the waits and the table tools can be driven by tests and
// plugged in by the units that own them. Empty members use the defaults: the
// system clock, the data connections' message pump, the main thread as the
// thread that started the process, and a local header repair.
struct TZQ7TaulaServices {
  std::function<TDateTime()> Now;
  std::function<void()> ProcessMessages;
  std::function<void(int Milliseconds)> Sleep;
  std::function<bool()> IsMainThread;
  // Sets the record count of a damaged table from its file length.
  std::function<bool(const std::string& FileName, bool OnServer)> RepairDbfRecordCount;
  // Table tools: conversion of an NTX/DBT table and rebuilding its tags.
  std::function<bool(const std::string& FileName)> ConvertTableToCdx;
  std::function<bool(const std::string& BaseName, bool OnServer, const ZQ7DefFitx& Definition, bool Flag,
                     const std::string& Subdir)>
      RebuildTableIndexes;
  // The plain message box and the end of the application.
  std::function<void(const std::string& Text)> ShowMessage;
  std::function<void()> TerminateApplication;
};
extern TZQ7TaulaServices ZQ7TaulaServices;

// The local header repair used when no other is plugged in: the record count
// becomes the number of complete records after the header; true when the
// header was written (or already right).
bool RepairDbfRecordCountLocal(const std::string& NativeFileName);

// ---- tables of the open company taken for use alone -------------------------
// A step that needs a file alone (rebuilding it or its index) takes the open
// company first: the company session closes and holds the company table
// exclusively, so that no other station opens the company meanwhile, then
// each table is opened exclusively. The company session installs both when it
// is part of the program; without it they stay null and the steps open their
// files alone themselves.
struct TZQ7ExclusiveTableHooks {
  // False (and the user told when Notify) when the company or a table is in
  // use elsewhere; then nothing stays held.
  bool (*Take)(const std::vector<TZQ7Taula*>& Tables, bool Notify) = nullptr;
  // Closes the tables and the company table, clears their exclusive mode and
  // opens the company again; false when it could not be opened again.
  bool (*GiveBack)(const std::vector<TZQ7Taula*>& Tables) = nullptr;
};
extern TZQ7ExclusiveTableHooks ExclusiveTableHooks;
