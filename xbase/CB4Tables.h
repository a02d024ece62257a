// The CodeBase connection component and the process-wide registry of
// databases: one engine context per database, reached through its binding.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/db/Connection.h"
#include "platform/db/DB.h"
#include "platform/rtl/StringList.h"
#include "xbase/ZQ1PtrCBDLL.h"

class TCB4Database;

// The base of every CB4 dataset: the bound database and the index
// definitions. The datasets themselves extend it.
class TCB4DataSet : public TDataSet {
public:
  explicit TCB4DataSet(TComponent* owner) : TDataSet(owner) {}
  ~TCB4DataSet() override;

  std::string DatabaseName() const;
  void SetDatabaseName(const std::string& value);
  TCB4Database* Database() const { return database_; }
  TIndexDefs& IndexDefs() { return indexDefs_; }
  // Converts Source to Dest (which may be the same buffer), OEM to ANSI or
  // back; the length of Source up to its NUL.
  virtual int TranslateOem(const char* Source, char* Dest, bool ToOem);
  // Moves the engine to the top record and re-synchronises the dataset.
  virtual void PositionCursor();
  // Attaches the dataset to a database and detaches it from the previous one.
  virtual void SetDatabase(TCB4Database* database);

protected:
  void InternalHandleException() override;

private:
  TCB4Database* database_ = nullptr;
  std::string databaseName_;
  TIndexDefs indexDefs_;
};

class TCB4D4Table : public TCB4DataSet {
public:
  explicit TCB4D4Table(TComponent* owner) : TCB4DataSet(owner) {}
  bool StoreDefs = false;
  int Translate(const char* src, char* dest, bool toOem) override { return TranslateOem(src, dest, toOem); }
};

using TCB4LoginEvent = std::function<void(TCB4Database* database, TStrings& loginParams)>;

class TCB4Database : public TCustomConnection {
public:
  explicit TCB4Database(TComponent* owner);
  ~TCB4Database() override;

  // Stores the binding and starts an engine context with the program's
  // settings; called once, right after construction.
  void InitEngine(TZQ1PtrCBDLL* binding);
  TZQ1PtrCBDLL* Binding() const { return binding_; }
  CbContext* Engine() const { return engine_; }

  bool ClientServer = false;
  bool LoginPrompt = true;
  TCB4LoginEvent OnLogin;

  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& value);
  const std::string& TablePath() const { return tablePath_; }
  void SetTablePath(const std::string& value);
  const std::string& IndexPath() const { return indexPath_; }
  void SetIndexPath(const std::string& value);
  TStringList& Params() { return *params_; }
  void SetParams(const TStrings& value);
  int LockAttempts() const;
  void SetLockAttempts(int value);
  uint16_t LockDelay() const;
  void SetLockDelay(uint16_t value);

  void Login(TStrings& loginParams);
  void CheckInactive();
  void CloseDataSets();
  // 1 "cdx", 2 "cgp" or "ntx", 3 "mdx"; 0 when the engine does not say.
  int IndexFormat();
  bool TransactionActive();

  void SetName(const std::string& name) override;

protected:
  bool GetConnected() override { return connected_; }
  void DoConnect() override;
  void DoDisconnect() override;

private:
  TZQ1PtrCBDLL* binding_ = nullptr;
  CbContext* engine_ = nullptr;
  bool connected_ = false;
  std::string databaseName_, tablePath_, indexPath_;
  std::unique_ptr<TStringList> params_;
  int indexFormat_ = 0;
};

// The registry (names compared without regard to case).
void RegisterCB4Database(TCB4Database* database, const std::string& name);
void UnregisterCB4Database(TCB4Database* database);
TCB4Database* DefaultCB4Database();
TCB4Database* FindCB4Database(TCB4DataSet* dataSet);

// Process-wide client/server state, set by the data-connection set-up.
extern bool CB4ClientServerMode;
extern TZQ1PtrCBDLL* CB4ClientServerBinding;

// ---- the dataset over one xBase table -------------------------------------

// An engine failure as the person reads it: "Fichero FILE: TEXT (CODE)",
// the text of the code in the interface's language (texts 8000 + |Code| / 10
// for errors, 8200 + Code for outcomes), EngineText without it; without a
// file only the text and the code.
std::string EngineErrorMessage(int Code, const std::string& EngineText, const std::string& File);

class TCB4Table;

// CB4Options bits.
enum : uint8_t {
  cb4ShowDeleted = 1, cb4NoAutoLock = 2, cb4ProductionIndex = 4, cb4SequencedByPosition = 8,
  cb4CompositeIndex = 16, cb4BadDateNull = 32
};

// Index file names of a table: adding opens the index on an open table,
// deleting or clearing closes it.
class TIndexFiles : public TStringList {
public:
  explicit TIndexFiles(TCB4Table* owner) : owner_(owner) {}
  void Insert(int index, const std::string& s) override;
  // Appending opens the index as inserting does (the plain list appends
  // without passing through Insert).
  int AddObject(const std::string& s, TObject* obj) override;
  void Delete(int index) override;
  void Clear() override;
  void ClearSilently() { TStringList::Clear(); }

private:
  TCB4Table* owner_;
};

class TCB4Table : public TCB4D4Table {
public:
  explicit TCB4Table(TComponent* owner);
  ~TCB4Table() override;

  // -- properties
  const std::string& TableName() const { return tableName_; }
  void SetTableName(const std::string& value);
  bool Exclusive() const { return exclusive_; }
  void SetExclusive(bool value);
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value);
  uint8_t CB4Options() const { return options_; }
  void SetCB4Options(uint8_t value);
  bool EmptyNumbersAsNull = false;
  // Told of a numeric field whose stored bytes are not a number (it reads as no
  // value): a run that must lose nothing in silence records it. One per thread.
  using TUnreadableNumberHook = void (*)(TCB4Table& table, TField& field, const std::string& bytes);
  static thread_local TUnreadableNumberHook OnUnreadableNumber;
  bool FlushAfterAppend = true;
  bool CacheBlobs = true;
  bool Reverse = false;
  int LastCB4Error() const { return lastError_; }

  // -- engine
  CbTable* Handle() const { return handle_; }
  TZQ1PtrCBDLL* GetPtrCBDLL();
  void CheckCB4Error(int Code);
  void CheckCB4ErrorNegative(int Code) { if (Code < 0) CheckCB4Error(Code); }
  void FlushRecord();
  int RecordFieldWidth(TField* Field);
  int RecordFieldDecimals(TField* Field);
  int FieldEngineType(TField* Field);
  // The field's bytes in the current record as stored, trailing blanks off
  // (a logical's own letter: T, F, Y, N, ? or nothing).
  std::string StoredFieldText(TField* Field);
  // The field's bytes as the current record stores them (not a copy; valid
  // until the cursor moves); null when there is no current record.
  const char* RecordFieldBytes(TField* Field, int& Width);
  // Records read in blocks while the table is open, also when it is shared:
  // for a reader that goes through the whole table once (a lock reads again).
  void ReadInBlocks();

  virtual std::string GetFileName();
  virtual void GoToRecNo(long RecNo);
  virtual void GoToBufferRecord(TRecordBuffer Buffer);
  virtual void CreateTable();
  void DeleteTable();

  // -- records
  int RecNo() override;
  void SetRecNo(int Value) override;
  bool IsSequenced() override;
  bool BookmarkValid(const TBookmark& bookmark) override;
  int CompareBookmarks(const TBookmark& a, const TBookmark& b) override;
  void Post() override;
  void Cancel() override;
  bool GetCurrentRecord(TRecordBuffer Buffer);

  // -- fields
  bool GetFieldData(TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  bool GetIsIndexField(TField* field) override;
  TStream* CreateBlobStream(TField* field, TBlobStreamMode mode) override;
  void DataEvent(TDataEvent event, intptr_t info) override;

  // -- indexes
  std::string IndexName() const { return indexIsFields_ ? std::string() : indexText_; }
  void SetIndexName(const std::string& value) { SetIndex(value, false); }
  std::string IndexFieldNames() const { return indexIsFields_ ? indexText_ : std::string(); }
  void SetIndexFieldNames(const std::string& value) { SetIndex(value, true); }
  TIndexFiles& IndexFiles() { return *indexFiles_; }
  void SetIndexFiles(const TStrings& value);
  void GetIndexNames(std::vector<std::string>& list);
  void UpdateIndexDefs();
  int IndexFieldCount() const { return static_cast<int>(indexFields_.size()); }
  TField* IndexField(int Index) const;
  bool ExpressionIndex() const { return expressionIndex_; }
  bool CaseInsensitiveIndex() const { return caseInsensitiveIndex_; }
  void PrepareKeyExpression(int FieldCount);
  int KeyLength() const { return keyLength_; }
  char KeyType() const { return keyType_; }
  std::string IndexFilePath(const std::string& Name);
  void OpenIndexFile(const std::string& Name);
  void CloseIndexFile(const std::string& Name);

  // -- keys and ranges
  void SetKey();
  void EditKey();
  bool GotoKey();
  void GotoNearest();
  bool FindKey(const std::vector<Variant>& KeyValues);
  void FindNearest(const std::vector<Variant>& KeyValues);
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  bool KeyExclusive() const;
  void SetKeyExclusive(bool value);
  int KeyFieldCount() const;
  void SetKeyFieldCount(int value);
  bool ApplyRange();
  void SetRange(const std::vector<Variant>& StartValues, const std::vector<Variant>& EndValues);
  bool ClearRange();
  void CancelRange();
  bool RangeActive() const { return rangeActive_; }
  // A range from ready key texts (numbers for a numeric tag), both bounds
  // inclusive, on the key of the selected tag; the cursor is not moved.
  void SetRangeKeyBounds(const std::string& Low, double LowNumber, const std::string& High, double HighNumber);
  int SeekKey(TRecordBuffer KeyBuffer);
  // The record test of every navigation step: 0 accepts the engine's record,
  // -1 refuses it, 3 past the range end, 4 before its start.
  int TestRecord();

  // -- master/detail
  TDataSource* MasterSource() const;
  void SetMasterSource(TDataSource* value);
  std::string MasterFields() const;
  void SetMasterFields(const std::string& value);
  TDataSource* GetDataSource() const override { return MasterSource(); }

  // -- filters and search
  void SetFilterText(const std::string& value) override;
  void SetFiltered(bool value) override;
  bool FilterActive() const { return filterActive_; }
  bool Locate(const std::string& KeyFields, const std::vector<Variant>& KeyValues,
              TLocateOptions Options) override;
  Variant Lookup(const std::string& KeyFields, const std::vector<Variant>& KeyValues,
                 const std::string& ResultFields) override;
  // The xBase condition Locate and Lookup search with.
  std::string LocateExpression(const std::vector<TField*>& Fields, const std::vector<Variant>& Values,
                               TLocateOptions Options);

  // -- helpers over named fields
  static void ClearFieldByName(TCB4Table* Table, const std::string& Name);
  static bool FieldIsEmptyByName(TCB4Table* Table, const std::string& Name);
  static bool FieldIsEmpty(TCB4Table* Table, TField* Field);
  bool FieldTextIsEmpty(TField* field) override { return FieldIsEmptyByName(this, field->FieldName); }
  static void CopyFieldByName(TCB4Table* Target, TCB4Table* Source, const std::string& SourceName,
                              const std::string& TargetName);

  // Record buffer layout (see the source).
  int BlobCount() const { return blobCount_; }
  // Packed: entries sit at any offset after an odd-sized record image.
  struct __attribute__((packed)) BlobEntry { uint8_t state; uint8_t pad[3]; uint32_t slot; };
  BlobEntry* BlobCacheOf(TRecordBuffer Buffer, int BlobIndex);
  std::string& BlobBytes(BlobEntry& Entry);
  void ReleaseBlob(BlobEntry& Entry);
  int BlobIndexOf(TField* Field) const;
  TRecordBuffer CurrentStateBuffer();
  long BufferRecNo(TRecordBuffer Buffer) const;
  TBookmarkFlag BufferFlag(TRecordBuffer Buffer) { return GetBookmarkFlag(Buffer); }

protected:
  TRecordBuffer AllocRecordBuffer() override;
  void FreeRecordBuffer(TRecordBuffer& buffer) override;
  TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override;
  int GetRecordSize() override;
  void InternalOpen() override;
  void InternalClose() override;
  bool IsCursorOpen() override { return handle_ != nullptr; }
  void InternalFirst() override;
  void InternalLast() override;
  void InternalInitFieldDefs() override;
  void InternalInitRecord(TRecordBuffer buffer) override;
  void InitRecord(TRecordBuffer buffer) override;
  void ClearCalcFields(TRecordBuffer buffer) override;
  void InternalEdit() override;
  void InternalPost() override;
  void InternalCancel() override;
  void InternalDelete() override;
  void InternalAddRecord(TRecordBuffer buffer, bool append) override;
  void InternalRefresh() override;
  void InternalSetToRecord(TRecordBuffer buffer) override;
  void InternalGotoBookmark(const char* bookmark) override;
  void GetBookmarkData(TRecordBuffer buffer, char* data) override;
  void SetBookmarkData(TRecordBuffer buffer, const char* data) override;
  TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override;
  void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) override;
  int GetRecordCount() override;
  bool GetCanModify() override;
  void DoOnNewRecord() override;

private:
  friend class TIndexFiles;
  friend class TCB4BlobStream;
  struct FieldInfo { int offset; char type; int width; int decimals; CbFieldH* handle; };
  struct KeyHeader { uint8_t modified; uint8_t exclusive; uint8_t pad[2]; int32_t fieldCount; };
  CbContext* Ctx();
  int EngineErrorCode();
  void ResetEngineError();
  void CopyToEngine(const char* image);
  void CopyFromEngine(char* image);
  void MarkEngineUnchanged();
  int SkipTested(int dir, bool check);
  void EmptyBlobCache(TRecordBuffer buffer);
  void WriteModifiedMemos();
  void DoAppend();
  void UnlockAfterWrite(bool succeeded);
  void SetIndex(const std::string& value, bool fieldNames);
  void SelectIndex(const std::string& text, bool fieldNames);
  void SelectEngineTag(const std::string& file, const std::string& tag);
  void DecodeTag(const std::string& expr, TIndexDef& def);
  std::string TagExpression();
  void ReadIndexFields();
  void ApplyMasterRange(bool changed);
  void MasterChanged(TObject* sender);
  void MasterDisabled(TObject* sender);
  char* KeyBuffer(int i) { return keyBuffers_[static_cast<size_t>(i)].data(); }
  KeyHeader* Header(char* keyBuffer) { return reinterpret_cast<KeyHeader*>(keyBuffer); }
  void InitKeyBuffer(char* keyBuffer);
  void BeginKeyEdit(int buffer, bool clear);
  void EndKeyEdit(bool keep);
  bool KeyOf(char* keyBuffer, std::string& text, double& number);
  void ParseFilter(const std::string& text);
  void FreeExpr(CbExprH*& e);
  bool LocateRecord(const std::string& KeyFields, const std::vector<Variant>& KeyValues,
                    TLocateOptions Options, bool MoveCursor);
  int RangeCompare(const std::string& key, const std::string& bound);
  TIndexDef* IndexDefForText(const std::string& text, bool fieldNames);

  CbTable* handle_ = nullptr;
  std::string tableName_;
  bool exclusive_ = false, readOnly_ = false;
  uint8_t options_ = 4;
  std::vector<FieldInfo> layout_;   // by field number - 1
  int recordWidth_ = 0;
  int blobCount_ = 0;
  std::vector<int> blobFieldNos_;
  bool canModify_ = false;
  long pendingReturn_ = 0, pendingAppend_ = 0;
  enum { ppNone, ppFirst, ppLast } pending_ = ppNone;
  int lastError_ = 0;
  std::vector<std::string> blobStore_;
  std::vector<uint32_t> blobFree_;

  std::unique_ptr<TIndexFiles> indexFiles_;
  std::string indexText_;
  bool indexIsFields_ = false;
  std::vector<TField*> indexFields_;
  bool expressionIndex_ = false, caseInsensitiveIndex_ = false;
  CbTagH* selectedTag_ = nullptr;
  CbExprH* keyExpr_ = nullptr;
  int keyLength_ = 0;
  char keyType_ = 'C';
  std::vector<std::vector<char>> keyBuffers_;
  char* currentKey_ = nullptr;
  int currentKeyIndex_ = 0;

  bool rangeActive_ = false;
  bool hasStartKey_ = false, hasEndKey_ = false;
  std::string startKey_, endKey_;
  double startNum_ = 0, endNum_ = 0;
  bool startExclusive_ = false, endExclusive_ = false;
  double rangeS_ = 0.0, rangeD_ = 1.0;

  std::unique_ptr<TMasterDataLink> masterLink_;
  CbExprH* filterExpr_ = nullptr;
  bool filterActive_ = false;
};

// A stream over one memo field of a table's current record.
class TCB4BlobStream : public TStream {
public:
  TCB4BlobStream(TField* Field, TBlobStreamMode Mode);
  ~TCB4BlobStream() override;
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override;
  void SetSize(int64_t NewSize) override;
  void Truncate();
  bool Modified() const { return modified_; }
  bool Usable() const { return usable_; }

protected:
  TField* field_;
  TCB4Table* table_;
  TRecordBuffer buffer_ = nullptr;
  int blobIndex_ = -1;

private:
  void Load();
  void StoreEntry();
  uint8_t state_ = 0;
  std::string bytes_;
  int64_t position_ = 0;
  bool modified_ = false;
  bool usable_ = true;
};

// The framework's memo stream (unit ZQ7TAULA, declared here so the escaped
// stream can stand on it): the field's transliteration is turned off first,
// so memo bytes pass untranslated.
class TZQ1BlobStream : public TCB4BlobStream {
public:
  TZQ1BlobStream(TField* Field, TBlobStreamMode Mode);
  // Copies Source in blocks of 8192 bytes until a read returns nothing.
  void CopyAll(TStream& Source);
};

// A memo stream whose bytes pass untranslated and whose byte 26 and escape
// byte 236 are escaped, so any binary content can live in a memo.
class TKvStream : public TZQ1BlobStream {
public:
  TKvStream(TField* Field, TBlobStreamMode Mode);
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;

protected:
  // The raw (escaped) byte level; tests replace it to watch the blocks.
  virtual int64_t RawWrite(const void* Buffer, int64_t Count) { return TCB4BlobStream::Write(Buffer, Count); }
  virtual int64_t RawRead(void* Buffer, int64_t Count) { return TCB4BlobStream::Read(Buffer, Count); }
};
