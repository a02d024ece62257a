// The class library's generic dataset machinery: states, record buffers,
// field objects, field and index definitions, data sources and data links.
// Datasets over a storage engine derive from TDataSet and supply the
// Internal... operations and GetRecord.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Variant.h"

class TDataSet;
class TField;
class TDataSource;
class TDataLink;

enum TDataSetState {
  dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue,
  dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc, dsOpening
};

enum TFieldType {
  ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD,
  ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic,
  ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, ftFixedChar, ftWideString,
  ftLargeint
};

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };
enum TDataEvent {
  deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange,
  deUpdateRecord, deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange,
  deFocusControl, deParentScroll
};

// Locate options (bit set).
enum : unsigned { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = unsigned;

// Index options (bit set).
enum : unsigned { ixPrimary = 1, ixUnique = 2, ixDescending = 4, ixCaseInsensitive = 8, ixExpression = 16 };
using TIndexOptions = unsigned;

using TRecordBuffer = char*;
using TBookmark = std::string;   // the bookmark bytes

// The class library's messages.
namespace DBMsg {
extern const char* const DataSetClosed;     // "Cannot perform this operation on a closed dataset"
extern const char* const DataSetOpen;       // "Cannot perform this operation on an open dataset"
extern const char* const NotEditing;        // "Dataset not in edit or insert mode"
extern const char* const DataSetReadOnly;   // "Cannot modify a read-only dataset"
extern const char* const DataSetEmpty;      // "Cannot perform this operation on an empty dataset"
extern const char* const FieldNotFound;     // "Field '%s' not found"
extern const char* const FieldReadOnly;     // "Field '%s' cannot be modified"
extern const char* const FieldRequired;     // "Field '%s' must have a value"
extern const char* const FieldValueError;   // "Invalid value for field '%s'"
extern const char* const NotIndexField;     // "Field '%s' is not indexed and cannot be modified"
extern const char* const CircularDataLink;  // "Circular datalinks are not allowed"
extern const char* const FieldIndexError;   // "Field index out of range"
extern const char* const IndexNotFound;     // "Index '%s' not found"
extern const char* const FieldAccessInFilter;  // "Cannot access field '%s' in a filter"
extern const char* const InvalidIntegerValue;  // "'%s' is not a valid integer value for field '%s'"
extern const char* const InvalidFloatValue;    // "'%s' is not a valid floating point value for field '%s'"
extern const char* const InvalidBoolValue;     // "'%s' is not a valid boolean value for field '%s'"
extern const char* const FieldRangeError;      // "%s is not a valid value for field '%s'. The allowed range is %s to %s"
extern const char* const DuplicateFieldName;   // "Duplicate field name '%s'"
}  // namespace DBMsg

[[noreturn]] void DatabaseError(const std::string& message, TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(const char* fmt, const std::string& arg, TComponent* component = nullptr);

// ---- field and index definitions ------------------------------------------

class TFieldDef {
public:
  std::string Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  int Precision = 0;
  bool Required = false;
  int FieldNo = 0;
  bool InternalCalcField = false;
};

class TFieldDefs {
public:
  TFieldDef& Add(const std::string& name, TFieldType type, int size = 0, bool required = false);
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  TFieldDef& operator[](int i) { return *items_.at(static_cast<size_t>(i)); }
  const TFieldDef& operator[](int i) const { return *items_.at(static_cast<size_t>(i)); }
  int IndexOf(const std::string& name) const;   // case-insensitive; -1
  TFieldDef* Find(const std::string& name);      // EDatabaseError "Field '%s' not found"
  bool Updated = false;

private:
  std::vector<std::unique_ptr<TFieldDef>> items_;
};

class TIndexDef {
public:
  std::string Name;
  std::string Fields;        // field names separated by ';'
  std::string Expression;    // for expression indexes
  TIndexOptions Options = 0;
  std::string DescFields;
  std::string CaseInsFields;
  std::string Source;        // the index file
};

class TIndexDefs {
public:
  TIndexDef& Add(const std::string& name, const std::string& fields, TIndexOptions options);
  TIndexDef& AddDef() { items_.push_back(std::make_unique<TIndexDef>()); return *items_.back(); }
  void Clear() { items_.clear(); }
  int Count() const { return static_cast<int>(items_.size()); }
  TIndexDef& operator[](int i) { return *items_.at(static_cast<size_t>(i)); }
  int IndexOf(const std::string& name) const;
  TIndexDef* Find(const std::string& name);      // EDatabaseError "Index '%s' not found"
  // The definition whose field list begins with these fields (null: none);
  // caseInsensitive must match the definition's option.
  TIndexDef* GetIndexForFields(const std::string& fields, bool caseInsensitive);
  TIndexDef* FindIndexForFields(const std::string& fields);  // raises when none
  bool Updated = false;

private:
  std::vector<std::unique_ptr<TIndexDef>> items_;
};

// ---- fields ----------------------------------------------------------------

using TFieldNotifyEvent = std::function<void(TField* sender)>;
using TFieldGetTextEvent = std::function<void(TField* sender, std::string& text, bool displayText)>;

// Field values cross the dataset boundary in these native forms:
// string: Size+1 bytes, NUL ended; smallint/word/boolean: int16; integer and
// auto-increment: int32; large integer: int64; float, currency, date, time,
// date-time: double (currency as the amount, dates as TDateTime).
class TField : public TComponent {
public:
  TField(TComponent* owner, TFieldType type);
  ~TField() override;

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);

  std::string FieldName;
  std::string DisplayLabel;
  std::string DisplayName() const { return DisplayLabel.empty() ? FieldName : DisplayLabel; }
  TFieldType DataType() const { return dataType_; }
  TFieldKind FieldKind = fkData;
  int FieldNo = 0;
  int Size = 0;
  bool Required = false;
  bool ReadOnly = false;
  bool Visible = true;
  // String and memo fields convert between the file's and the program's
  // character sets through the dataset's Translate while this is on.
  bool Transliterate = true;
  int Offset = 0;   // in the calculated area, for calculated fields
  int Index() const;
  bool Calculated() const { return FieldKind == fkCalculated; }
  bool IsBlob() const;
  virtual int DataSize() const;

  TFieldNotifyEvent OnChange, OnValidate;
  TFieldGetTextEvent OnGetText;

  // Raw access in the native form; false: no value.
  bool GetData(void* buffer) const;
  void SetData(const void* buffer);   // null: no value

  bool IsNull() const;
  void Clear() { SetData(nullptr); }
  virtual std::string AsString() const;
  virtual void SetAsString(const std::string& value);
  virtual int64_t AsInteger() const;
  virtual void SetAsInteger(int64_t value);
  virtual double AsFloat() const;
  virtual void SetAsFloat(double value);
  virtual bool AsBoolean() const;
  virtual void SetAsBoolean(bool value);
  virtual TDateTime AsDateTime() const;
  virtual void SetAsDateTime(TDateTime value);
  Currency AsCurrency() const { return Currency::FromDouble(AsFloat()); }
  void SetAsCurrency(Currency value) { SetAsFloat(value.ToDouble()); }
  virtual Variant AsVariant() const;
  virtual void SetAsVariant(const Variant& value);
  std::string Text() const;          // the text for editing
  std::string DisplayText() const;
  // Copies another field's value (null stays null).
  void Assign(const TField& source);

  // Called by the dataset with a value about to be stored.
  virtual void Validate(const void* buffer);
  void Change() { if (OnChange) OnChange(this); }
  void CheckInactive() const;

protected:
  [[noreturn]] void AccessError(const char* typeName) const;

private:
  friend class TDataSet;
  TDataSet* dataSet_ = nullptr;
  TFieldType dataType_;
};

class TStringField : public TField {
public:
  explicit TStringField(TComponent* owner, TFieldType type = ftString) : TField(owner, type) { Size = 20; }
  int DataSize() const override { return Size + 1; }
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  int64_t AsInteger() const override;
  void SetAsInteger(int64_t v) override { SetAsString(std::to_string(v)); }
  double AsFloat() const override;
  void SetAsFloat(double v) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool v) override { SetAsString(v ? "T" : "F"); }
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime v) override;
  Variant AsVariant() const override;
};

class TNumericField : public TField {
public:
  using TField::TField;
  // How DisplayText shows the value (FormatFloat's format); empty: as AsString.
  std::string DisplayFormat;
  void SetAsString(const std::string& value) override;
  Variant AsVariant() const override;
};

class TIntegerField : public TNumericField {
public:
  explicit TIntegerField(TComponent* owner, TFieldType type = ftInteger);
  int DataSize() const override;
  std::string AsString() const override;
  int64_t AsInteger() const override;
  void SetAsInteger(int64_t value) override;
  double AsFloat() const override { return static_cast<double>(AsInteger()); }
  void SetAsFloat(double value) override;
  int64_t MinValue, MaxValue;
};
class TSmallintField : public TIntegerField {
public:
  explicit TSmallintField(TComponent* owner) : TIntegerField(owner, ftSmallint) {}
};
class TWordField : public TIntegerField {
public:
  explicit TWordField(TComponent* owner) : TIntegerField(owner, ftWord) {}
};
class TAutoIncField : public TIntegerField {
public:
  explicit TAutoIncField(TComponent* owner) : TIntegerField(owner, ftAutoInc) {}
};
class TLargeintField : public TIntegerField {
public:
  explicit TLargeintField(TComponent* owner) : TIntegerField(owner, ftLargeint) {}
};

class TFloatField : public TNumericField {
public:
  explicit TFloatField(TComponent* owner, TFieldType type = ftFloat) : TNumericField(owner, type) {}
  int DataSize() const override { return 8; }
  std::string AsString() const override;
  int64_t AsInteger() const override;
  void SetAsInteger(int64_t v) override { SetAsFloat(static_cast<double>(v)); }
  double AsFloat() const override;
  void SetAsFloat(double value) override;
  int Precision = 15;
};
class TCurrencyField : public TFloatField {
public:
  explicit TCurrencyField(TComponent* owner) : TFloatField(owner, ftCurrency) {}
  Variant AsVariant() const override;
};

class TBooleanField : public TField {
public:
  explicit TBooleanField(TComponent* owner) : TField(owner, ftBoolean) {}
  int DataSize() const override { return 2; }
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  bool AsBoolean() const override;
  void SetAsBoolean(bool value) override;
  Variant AsVariant() const override;
};

class TDateTimeField : public TField {
public:
  explicit TDateTimeField(TComponent* owner, TFieldType type = ftDateTime) : TField(owner, type) {}
  int DataSize() const override { return 8; }
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  TDateTime AsDateTime() const override;
  void SetAsDateTime(TDateTime value) override;
  double AsFloat() const override { return AsDateTime(); }
  void SetAsFloat(double v) override { SetAsDateTime(v); }
  Variant AsVariant() const override;
};
class TDateField : public TDateTimeField {
public:
  explicit TDateField(TComponent* owner) : TDateTimeField(owner, ftDate) {}
};
class TTimeField : public TDateTimeField {
public:
  explicit TTimeField(TComponent* owner) : TDateTimeField(owner, ftTime) {}
};

// Blob fields read and write through the dataset's blob streams.
class TBlobField : public TField {
public:
  explicit TBlobField(TComponent* owner, TFieldType type = ftBlob) : TField(owner, type) {}
  int DataSize() const override { return 0; }
  std::string AsString() const override;
  void SetAsString(const std::string& value) override;
  Variant AsVariant() const override;
  void LoadFromStream(TStream& stream);
  void SaveToStream(TStream& stream) const;
};
class TMemoField : public TBlobField {
public:
  explicit TMemoField(TComponent* owner) : TBlobField(owner, ftMemo) {}
};
class TGraphicField : public TBlobField {
public:
  explicit TGraphicField(TComponent* owner) : TBlobField(owner, ftGraphic) {}
};

class TFields {
public:
  int Count() const { return static_cast<int>(list_.size()); }
  TField* operator[](int i) const { return list_.at(static_cast<size_t>(i)); }
  TField* FindField(const std::string& name) const;
  TField* FieldByName(const std::string& name) const;   // raises
  TField* FieldByNumber(int fieldNo) const;
  int IndexOf(const TField* f) const;

private:
  friend class TField;
  friend class TDataSet;
  std::vector<TField*> list_;
  // Names looked up before: position and the field's name then. A hit counts
  // only while that position still holds a field of that very name.
  struct Found { size_t index; std::string fieldName; };
  mutable std::unordered_map<std::string, Found> found_;
};

// ---- data sources and links ---------------------------------------------

using TNotifyEvent = std::function<void(TObject* sender)>;
using TDataChangeEvent = std::function<void(TObject* sender, TField* field)>;

class TDataSource : public TComponent {
public:
  explicit TDataSource(TComponent* owner) : TComponent(owner) {}
  ~TDataSource() override;
  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  bool AutoEdit = true;
  TDataSetState State() const;
  void Edit();
  bool IsLinkedTo(TDataSet* dataSet) const;
  TNotifyEvent OnStateChange, OnUpdateData;
  TDataChangeEvent OnDataChange;

private:
  friend class TDataSet;
  friend class TDataLink;
  void DataEvent(TDataEvent event, intptr_t info);
  void NotifyLinks(TDataEvent event, intptr_t info);
  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  TDataSetState state_ = dsInactive;
  std::vector<TDataLink*> links_;
};

class TDataLink : public TObject {
public:
  TDataLink() = default;
  ~TDataLink() override;
  TDataSource* DataSource() const { return dataSource_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const;
  bool Active() const { return active_; }
  bool Editing() const { return editing_; }
  bool ReadOnly = false;
  bool Edit();
  void UpdateRecord();

protected:
  friend class TDataSource;
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int /*distance*/) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField* /*field*/) {}
  virtual void UpdateData() {}
  virtual void DataEvent(TDataEvent event, intptr_t info);
  void UpdateState();

private:
  TDataSource* dataSource_ = nullptr;
  bool active_ = false;
  bool editing_ = false;
  bool updating_ = false;
};

// Links a detail dataset to the fields of its master.
class TMasterDataLink : public TDataLink {
public:
  explicit TMasterDataLink(TDataSet* owner) : dataSet_(owner) {}
  TDataSet* Owner() const { return dataSet_; }
  std::string FieldNames() const { return fieldNames_; }
  void SetFieldNames(const std::string& value);
  std::vector<TField*>& Fields() { return fields_; }
  TNotifyEvent OnMasterChange, OnMasterDisable;

protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override { ActiveChanged(); }
  void RecordChanged(TField* field) override;

private:
  TDataSet* dataSet_;
  std::string fieldNames_;
  std::vector<TField*> fields_;
};

// ---- the dataset -----------------------------------------------------------

using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
using TFilterRecordEvent = std::function<void(TDataSet* dataSet, bool& accept)>;
using TDataSetErrorEvent = std::function<void(TDataSet* dataSet, EDatabaseError& e, int& action)>;

// Splits "A;B;C" into names (blanks trimmed).
std::vector<std::string> SplitFieldNames(const std::string& names);

class TDataSet : public TComponent {
public:
  explicit TDataSet(TComponent* owner);
  ~TDataSet() override;

  // -- opening
  bool Active() const { return state_ != dsInactive; }
  void SetActive(bool value);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  TDataSetState State() const { return state_; }
  void CheckActive() const;
  void CheckInactive() const;
  void CheckBrowseMode();

  // -- definitions and fields
  TFieldDefs& FieldDefs() { return fieldDefs_; }
  TFields& Fields() { return fields_; }
  const TFields& Fields() const { return fields_; }
  int FieldCount() const { return fields_.Count(); }
  TField* FindField(const std::string& name) const { return fields_.FindField(name); }
  TField* FieldByName(const std::string& name) const { return fields_.FieldByName(name); }
  Variant FieldValues(const std::string& names) const;
  bool DefaultFields() const { return defaultFields_; }
  void GetFieldNames(std::vector<std::string>& list);
  virtual void InitFieldDefs();

  // -- navigation
  void First();
  void Last();
  void Next();
  void Prior();
  int MoveBy(int distance);
  bool Bof() const { return bof_; }
  bool Eof() const { return eof_; }
  bool IsEmpty() const { return !Active() || (bof_ && eof_ && state_ != dsInsert); }
  virtual int RecNo();
  virtual void SetRecNo(int /*value*/) {}
  // True when the field of the current record holds no text at all (a blank
  // number, not a stored 0); tables that read blank numbers as 0 tell apart.
  virtual bool FieldTextIsEmpty(TField* field);
  virtual int RecordCount() { return GetRecordCount(); }
  virtual bool IsSequenced() { return true; }
  void Refresh();
  void Resync();   // re-reads the current record

  // -- bookmarks
  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  virtual bool BookmarkValid(const TBookmark& /*bookmark*/) { return false; }
  virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);
  int BookmarkSize = 0;

  // -- editing
  void Edit();
  void Insert();
  void Append();
  virtual void Post();
  virtual void Cancel();
  void Delete();
  void AppendRecord(const std::vector<Variant>& values);
  void InsertRecord(const std::vector<Variant>& values);
  bool Modified() const { return modified_; }
  void SetModified() { modified_ = true; }
  bool CanModify() { return GetCanModify(); }
  void UpdateRecord();
  void ClearFields();

  // -- search
  virtual bool Locate(const std::string& keyFields, const std::vector<Variant>& keyValues,
                      TLocateOptions options);
  virtual Variant Lookup(const std::string& keyFields, const std::vector<Variant>& keyValues,
                         const std::string& resultFields);

  // -- filters
  const std::string& Filter() const { return filterText_; }
  virtual void SetFilterText(const std::string& value) { filterText_ = value; }
  bool Filtered() const { return filtered_; }
  virtual void SetFiltered(bool value) { filtered_ = value; }
  TFilterRecordEvent OnFilterRecord;

  // -- blobs
  virtual TStream* CreateBlobStream(TField* field, TBlobStreamMode mode);

  // -- events
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
      BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete,
      AfterDelete, BeforeScroll, AfterScroll, BeforeRefresh, AfterRefresh, OnNewRecord,
      OnCalcFields;
  bool AutoCalcFields = true;

  // -- links
  void DisableControls() { ++disableCount_; }
  void EnableControls();
  bool ControlsDisabled() const { return disableCount_ > 0; }
  virtual void DataEvent(TDataEvent event, intptr_t info);
  bool IsLinkedTo(TDataSource* source) const;
  virtual TDataSource* GetDataSource() const { return nullptr; }

  // -- field data (used by fields)
  virtual bool GetFieldData(TField* field, void* buffer) = 0;
  virtual void SetFieldData(TField* field, const void* buffer) = 0;
  // Converts between the file's and the program's character sets; the
  // length of the text converted.
  virtual int Translate(const char* src, char* dest, bool toOem);
  virtual bool GetIsIndexField(TField* /*field*/) { return false; }
  TRecordBuffer ActiveBuffer() const { return activeBuffer_; }
  TRecordBuffer CalcBuffer() const { return calcBuffer_; }
  TRecordBuffer TempBuffer() const { return tempBuffer_; }
  int CalcFieldsSize() const { return calcFieldsSize_; }
  int RecordSize() { return GetRecordSize(); }

  // -- the row window of controls that show several records at once (grids)
  // Reads up to Count records around the current one into buffers of their
  // own: Before of them ahead of it where the dataset has them, more when it
  // ends sooner. The current record is its active buffer (with its pending
  // changes; an inserted record stands before the record it was inserted at,
  // an appended one at the end). Returns the current record's row, -1 for an
  // empty dataset. The current record and the cursor stay where they were.
  int ReadRowWindow(int Before, int Count);
  int RowWindowCount() const { return static_cast<int>(windowRows_.size()); }
  // Fields read row Row of the window until -1 selects the current record again.
  void SelectWindowRow(int Row);

protected:
  // -- to be supplied by descendants
  virtual TRecordBuffer AllocRecordBuffer() = 0;
  virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
  virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) = 0;
  virtual int GetRecordSize() = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual bool IsCursorOpen() = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalHandleException();
  virtual void InternalInitRecord(TRecordBuffer buffer) = 0;
  virtual void InternalEdit() {}
  virtual void InternalPost() { CheckRequiredFields(); }
  virtual void InternalCancel() {}
  virtual void InternalDelete() = 0;
  virtual void InternalAddRecord(TRecordBuffer buffer, bool append) = 0;
  virtual void InternalRefresh() {}
  virtual void InternalSetToRecord(TRecordBuffer buffer) = 0;
  virtual void InternalGotoBookmark(const char* bookmark) = 0;
  virtual void GetBookmarkData(TRecordBuffer buffer, char* data) = 0;
  virtual void SetBookmarkData(TRecordBuffer buffer, const char* data) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) = 0;
  virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) = 0;
  virtual int GetRecordCount() { return -1; }
  virtual bool GetCanModify() { return true; }
  virtual void InitRecord(TRecordBuffer buffer);
  virtual void ClearCalcFields(TRecordBuffer buffer);
  virtual void CalculateFields(TRecordBuffer buffer);
  virtual void DoOnNewRecord();
  virtual void DoBeforeScroll() { if (BeforeScroll) BeforeScroll(this); }
  virtual void DoAfterScroll() { if (AfterScroll) AfterScroll(this); }
  virtual void DoAfterOpen() { if (AfterOpen) AfterOpen(this); }
  virtual void DoBeforeClose() { if (BeforeClose) BeforeClose(this); }
  virtual void OpenCursor();
  virtual void CloseCursor();
  virtual void SetBufListSize();
  virtual void CheckRequiredFields();
  virtual void CreateFields();
  virtual void BindFields(bool binding);
  void DestroyFields();
  void SetState(TDataSetState value);
  TDataSetState SetTempState(TDataSetState value);
  void RestoreState(TDataSetState value);
  void CursorPosChanged() { cursorSynced_ = false; }
  void ClearBuffers();
  // Marks the active buffer as holding no record (empty dataset).
  void SetEmpty() { bof_ = eof_ = true; hasRecord_ = false; }
  bool HasRecord() const { return hasRecord_; }
  // Refills the active buffer from the record the cursor is on (gmCurrent),
  // falling back to the next and then the prior record.
  void ResyncCurrent();
  void UpdateCursorPos();
  void SetCalcBuffer(TRecordBuffer b) { calcBuffer_ = b; }
  void SetActiveBuffer(TRecordBuffer b) { activeBuffer_ = b; }
  TRecordBuffer filterBuffer_ = nullptr;   // the record being filtered

  std::string filterText_;
  bool filtered_ = false;

private:
  void MoveToEnd(bool first);   // First and Last
  friend class TField;
  friend class TDataSource;
  void BeginInsertAppend(bool append);
  void DoInternalOpen();
  void FreeBuffers();

  TDataSetState state_ = dsInactive;
  TFieldDefs fieldDefs_;
  TFields fields_;
  std::vector<std::unique_ptr<TField>> ownFields_;   // default fields
  bool defaultFields_ = false;
  TRecordBuffer activeBuffer_ = nullptr, calcBuffer_ = nullptr, tempBuffer_ = nullptr;
  TRecordBuffer savedBuffer_ = nullptr;   // the browse record while inserting
  bool savedHasRecord_ = false;
  bool bof_ = true, eof_ = true, hasRecord_ = false;
  bool cursorSynced_ = false;
  bool modified_ = false;
  int calcFieldsSize_ = 0;
  int disableCount_ = 0;
  std::vector<TDataSource*> dataSources_;
  std::vector<TRecordBuffer> windowBuffers_;   // owned
  std::vector<TRecordBuffer> windowRows_;      // into windowBuffers_, or the active buffer
  int windowCurrent_ = -1;
  TRecordBuffer windowSaved_ = nullptr;        // the active buffer while a row is selected
};
