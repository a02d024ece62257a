/*
 * Implements field objects, data sources, data links and the dataset base class that ties them
 * together. A dataset keeps the current record in activeBuffer_; fields read and write it through
 * GetFieldData and SetFieldData, and descendants supply the record access behind the Internal
 * methods and GetRecord. Changes travel outward as events: from TDataSet::DataEvent to its data
 * sources, on to their links, and through a master link to a detail dataset. State, the buffers
 * and the cursorSynced_ flag are shared by navigation and editing, so most operations first call
 * CheckBrowseMode to settle a pending edit.
 */
#include "platform/db/DB.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

namespace DBMsg {
const char* const DataSetClosed = "Cannot perform this operation on a closed dataset";
const char* const DataSetOpen = "Cannot perform this operation on an open dataset";
const char* const NotEditing = "Dataset not in edit or insert mode";
const char* const DataSetReadOnly = "Cannot modify a read-only dataset";
const char* const DataSetEmpty = "Cannot perform this operation on an empty dataset";
const char* const FieldNotFound = "Field '%s' not found";
const char* const FieldReadOnly = "Field '%s' cannot be modified";
const char* const FieldRequired = "Field '%s' must have a value";
const char* const FieldValueError = "Invalid value for field '%s'";
const char* const NotIndexField = "Field '%s' is not indexed and cannot be modified";
const char* const CircularDataLink = "Circular datalinks are not allowed";
const char* const FieldIndexError = "Field index out of range";
const char* const IndexNotFound = "Index '%s' not found";
const char* const FieldAccessInFilter = "Cannot access field '%s' in a filter";
const char* const InvalidIntegerValue = "'%s' is not a valid integer value for field '%s'";
const char* const InvalidFloatValue = "'%s' is not a valid floating point value for field '%s'";
const char* const InvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
// Takes four strings in this order: value, field name, lowest and highest allowed value.
const char* const FieldRangeError = "%s is not a valid value for field '%s'. The allowed range is %s to %s";
const char* const DuplicateFieldName = "Duplicate field name '%s'";
}  // namespace DBMsg

// Throws in either case; a named component is put in front, as in "Table1: Cannot modify a
// read-only dataset".
void DatabaseError(const std::string& message, TComponent* component) {
  if (component && !component->Name().empty()) throw EDatabaseError(component->Name() + ": " + message);
  throw EDatabaseError(message);
}

void DatabaseErrorFmt(const char* fmt, const std::string& arg, TComponent* component) {
  DatabaseError(Format(fmt, arg.c_str()), component);
}

std::vector<std::string> SplitFieldNames(const std::string& names) {
  std::vector<std::string> out;
  size_t start = 0;
  // The test is <= so that the last name, which has no semicolon after it, is handled like the
  // others. "A; ;B" gives A and B: the blank middle part is trimmed away, and start ends at 6,
  // past the size of 5.
  while (start <= names.size()) {
    size_t p = names.find(';', start);
    if (p == std::string::npos) p = names.size();
    std::string n = Trim(names.substr(start, p - start));
    if (!n.empty()) out.push_back(n);
    start = p + 1;
  }
  return out;
}

// ---- definitions -----------------------------------------------------------

TFieldDef& TFieldDefs::Add(const std::string& name, TFieldType type, int size, bool required) {
  items_.push_back(std::make_unique<TFieldDef>());
  TFieldDef& d = *items_.back();
  d.Name = name;
  d.DataType = type;
  d.Size = size;
  d.Required = required;
  // Counted after the push, so field numbers start at 1. The definitions are held by pointer, so
  // the returned reference survives later additions.
  d.FieldNo = Count();
  return d;
}

int TFieldDefs::IndexOf(const std::string& name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(items_[static_cast<size_t>(i)]->Name, name)) return i;
  return -1;
}

TFieldDef* TFieldDefs::Find(const std::string& name) {
  int i = IndexOf(name);
  if (i < 0) DatabaseErrorFmt(DBMsg::FieldNotFound, name);
  return items_[static_cast<size_t>(i)].get();
}

TIndexDef& TIndexDefs::Add(const std::string& name, const std::string& fields, TIndexOptions options) {
  TIndexDef& d = AddDef();
  d.Name = name;
  // For an expression index the fields argument is the expression text, and Fields stays unset;
  // GetIndexForFields skips such indexes.
  if (options & ixExpression) d.Expression = fields; else d.Fields = fields;
  d.Options = options;
  return d;
}

int TIndexDefs::IndexOf(const std::string& name) const {
  for (int i = 0; i < Count(); ++i)
    if (AnsiSameText(items_[static_cast<size_t>(i)]->Name, name)) return i;
  return -1;
}

TIndexDef* TIndexDefs::Find(const std::string& name) {
  int i = IndexOf(name);
  if (i < 0) DatabaseErrorFmt(DBMsg::IndexNotFound, name);
  return items_[static_cast<size_t>(i)].get();
}

// Finds the first index whose leading fields are the wanted ones in the same order. An index on
// "City;Name" serves "City" and "City;Name", but not "Name". The case option must match exactly,
// and an empty list gives nullptr.
TIndexDef* TIndexDefs::GetIndexForFields(const std::string& fields, bool caseInsensitive) {
  std::vector<std::string> want = SplitFieldNames(fields);
  if (want.empty()) return nullptr;
  for (auto& d : items_) {
    if (d->Options & ixExpression) continue;
    if (((d->Options & ixCaseInsensitive) != 0) != caseInsensitive) continue;
    std::vector<std::string> have = SplitFieldNames(d->Fields);
    if (have.size() < want.size()) continue;
    bool ok = true;
    for (size_t i = 0; i < want.size() && ok; ++i) ok = AnsiSameText(have[i], want[i]);
    if (ok) return d.get();
  }
  return nullptr;
}

// Prefers a case-sensitive index and falls back to a case-insensitive one; throws when neither
// exists, so the result is not null.
TIndexDef* TIndexDefs::FindIndexForFields(const std::string& fields) {
  TIndexDef* d = GetIndexForFields(fields, false);
  if (!d) d = GetIndexForFields(fields, true);
  if (!d) DatabaseError(Format("No index for fields '%s'", fields.c_str()));
  return d;
}

// ---- fields ----------------------------------------------------------------

TField::TField(TComponent* owner, TFieldType type) : TComponent(owner), dataType_(type) {}

// Leaves the dataset's field list, so the dataset keeps no pointer to a dead field.
TField::~TField() { SetDataSet(nullptr); }

void TField::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  // Fields join and leave a dataset while it is closed or opening.
  if (dataSet_) {
    if (dataSet_->State() != dsOpening) dataSet_->CheckInactive();
    auto& l = dataSet_->fields_.list_;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
  }
  if (dataSet) {
    if (dataSet->State() != dsOpening) dataSet->CheckInactive();
    // The name must be set before the field joins, because this check compares it with the fields
    // already there; the cache in TFields relies on names being unique.
    if (dataSet->FindField(FieldName)) DatabaseErrorFmt(DBMsg::DuplicateFieldName, FieldName, dataSet);
    dataSet->fields_.list_.push_back(this);
  }
  dataSet_ = dataSet;
}

int TField::Index() const { return dataSet_ ? dataSet_->fields_.IndexOf(this) : -1; }

bool TField::IsBlob() const {
  switch (dataType_) {
    case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle:
    case ftTypedBinary: return true;
    default: return false;
  }
}

int TField::DataSize() const { return 0; }

void TField::CheckInactive() const {
  if (dataSet_) dataSet_->CheckInactive();
}

// Returns false for a null value. A null buffer asks just whether there is a value, as IsNull does
// for blobs.
bool TField::GetData(void* buffer) const {
  if (!dataSet_) DatabaseErrorFmt("Field '%s' has no dataset", DisplayName());
  return dataSet_->GetFieldData(const_cast<TField*>(this), buffer);
}

void TField::SetData(const void* buffer) {
  if (!dataSet_) DatabaseErrorFmt("Field '%s' has no dataset", DisplayName());
  dataSet_->SetFieldData(this, buffer);
}

bool TField::IsNull() const {
  // Blob fields answer from the record (cache or block reference) without
  // reading the whole memo.
  if (IsBlob()) return !GetData(nullptr);
  // A throwaway buffer of at least 9 bytes, so that an 8-byte value has room even where DataSize
  // is the base's 0.
  std::vector<char> b(static_cast<size_t>(std::max(DataSize(), 8)) + 1);
  return !GetData(b.data());
}

void TField::AccessError(const char* typeName) const {
  DatabaseError(Format("Field '%s' cannot be accessed as type %s", DisplayName().c_str(), typeName));
}

// The base accessors all throw; a field class overrides the conversions that make sense for it,
// and the rest report an access error with the field's name.
std::string TField::AsString() const { AccessError("String"); }
void TField::SetAsString(const std::string&) { AccessError("String"); }
int64_t TField::AsInteger() const { AccessError("Integer"); }
void TField::SetAsInteger(int64_t) { AccessError("Integer"); }
double TField::AsFloat() const { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
bool TField::AsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
TDateTime TField::AsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTime(TDateTime) { AccessError("DateTime"); }
Variant TField::AsVariant() const { AccessError("Variant"); }

// Picks the setter by the variant's own type, not the field's, so range checks and parsing stay in
// the field class. Null and empty variants clear the field; types not listed go through their
// text.
void TField::SetAsVariant(const Variant& value) {
  if (value.IsNull() || value.IsEmpty()) { Clear(); return; }
  switch (value.VarType()) {
    case varBoolean: SetAsBoolean(value.AsBoolean()); break;
    case varSmallint: case varInteger: case varByte: case varInt64: SetAsInteger(value.AsInt64()); break;
    case varSingle: case varDouble: case varCurrency: SetAsFloat(value.AsDouble()); break;
    case varDate: SetAsDateTime(value.AsDate()); break;
    default: SetAsString(value.AsString()); break;
  }
}

std::string TField::Text() const { return AsString(); }

std::string TField::DisplayText() const {
  std::string t;
  auto* n = dynamic_cast<const TNumericField*>(this);
  // The display format applies to numeric fields that hold a value; a null one falls through to
  // AsString and so is not shown as a formatted zero. OnGetText runs last and may replace the text
  // either way.
  if (n && !n->DisplayFormat.empty() && !IsNull()) t = FormatFloat(n->DisplayFormat, AsFloat());
  else t = AsString();
  if (OnGetText) OnGetText(const_cast<TField*>(this), t, true);
  return t;
}

void TField::Assign(const TField& source) {
  // Null is passed on as Clear, because a plain conversion would turn it into 0 or an empty
  // string.
  if (source.IsNull()) Clear();
  else SetAsVariant(source.AsVariant());
}

void TField::Validate(const void* /*buffer*/) {
  if (OnValidate) OnValidate(this);
}

// String fields: Size bytes of text; the dataset translates from the file's
// character set while Transliterate is on.
std::string TStringField::AsString() const {
  std::vector<char> b(static_cast<size_t>(Size) + 1, '\0');
  if (!GetData(b.data())) return std::string();
  if (Transliterate && DataSet()) DataSet()->Translate(b.data(), b.data(), false);
  return std::string(b.data());
}

void TStringField::SetAsString(const std::string& value) {
  std::vector<char> b(static_cast<size_t>(Size) + 1, '\0');
  // Longer text is cut to Size bytes without an error: with Size 5, "Johnson" is stored as
  // "Johns". The extra zero byte in the buffer keeps the result terminated.
  std::string v = value.substr(0, std::min(value.size(), static_cast<size_t>(Size)));
  std::memcpy(b.data(), v.data(), v.size());
  if (Transliterate && DataSet()) DataSet()->Translate(b.data(), b.data(), true);
  SetData(b.data());
}

int64_t TStringField::AsInteger() const {
  std::string s = Trim(AsString());
  int64_t v;
  // The conversion error is turned into a database error that names the field.
  try { v = StrToInt64(s); } catch (const EConvertError&) {
    DatabaseError(Format(DBMsg::InvalidIntegerValue, s.c_str(), DisplayName().c_str()));
  }
  return v;
}

double TStringField::AsFloat() const {
  std::string s = Trim(AsString());
  double v;
  if (!TryStrToFloat(s, v)) DatabaseError(Format(DBMsg::InvalidFloatValue, s.c_str(), DisplayName().c_str()));
  return v;
}

void TStringField::SetAsFloat(double v) { SetAsString(FloatToStr(v)); }

bool TStringField::AsBoolean() const {
  std::string s = AsString();
  return !s.empty() && (s[0] == 'T' || s[0] == 't' || s[0] == 'Y' || s[0] == 'y');
}

TDateTime TStringField::AsDateTime() const { return StrToDate(AsString()); }
void TStringField::SetAsDateTime(TDateTime v) { SetAsString(DateToStr(v)); }

Variant TStringField::AsVariant() const {
  // Repeats the read of AsString so that a null record value gives a Null variant, which AsString
  // cannot tell from an empty string.
  std::vector<char> b(static_cast<size_t>(Size) + 1, '\0');
  if (!GetData(b.data())) return Variant::Null();
  if (Transliterate && DataSet()) DataSet()->Translate(b.data(), b.data(), false);
  return Variant(std::string(b.data()));
}

// Blank text clears the field. Other text must parse as a number, and the error message depends on
// whether the field is a floating point or an integer one.
void TNumericField::SetAsString(const std::string& value) {
  std::string s = Trim(value);
  if (s.empty()) { Clear(); return; }
  double v;
  if (!TryStrToFloat(s, v)) {
    if (DataType() == ftFloat || DataType() == ftCurrency)
      DatabaseError(Format(DBMsg::InvalidFloatValue, s.c_str(), DisplayName().c_str()));
    DatabaseError(Format(DBMsg::InvalidIntegerValue, s.c_str(), DisplayName().c_str()));
  }
  if (DataType() == ftFloat || DataType() == ftCurrency) SetAsFloat(v);
  else {
    int64_t i;
    // Parsed again from the text rather than taken from v, because a double cannot hold every
    // 64-bit integer: 9007199254740993 would come back as 9007199254740992.
    try { i = StrToInt64(s); } catch (const EConvertError&) {
      DatabaseError(Format(DBMsg::InvalidIntegerValue, s.c_str(), DisplayName().c_str()));
    }
    SetAsInteger(i);
  }
}

Variant TNumericField::AsVariant() const {
  if (IsNull()) return Variant::Null();
  if (DataType() == ftFloat) return Variant(AsFloat());
  return Variant(AsInteger());
}

// The limits are what SetAsInteger checks before it narrows the value to the field's storage size,
// so they must not be wider than the type.
TIntegerField::TIntegerField(TComponent* owner, TFieldType type) : TNumericField(owner, type) {
  switch (type) {
    case ftSmallint: MinValue = -32768; MaxValue = 32767; break;
    case ftWord: MinValue = 0; MaxValue = 65535; break;
    case ftLargeint: MinValue = INT64_MIN; MaxValue = INT64_MAX; break;
    default: MinValue = INT32_MIN; MaxValue = INT32_MAX; break;
  }
}

int TIntegerField::DataSize() const {
  switch (DataType()) {
    case ftSmallint: case ftWord: return 2;
    case ftLargeint: return 8;
    default: return 4;
  }
}

// Reads as many bytes as DataSize gives for the type and widens them, with sign for all but
// ftWord. A null value reads as 0; callers that must tell the two apart ask IsNull first.
int64_t TIntegerField::AsInteger() const {
  char b[8] = {};
  if (!GetData(b)) return 0;
  switch (DataType()) {
    case ftSmallint: { int16_t v; std::memcpy(&v, b, 2); return v; }
    case ftWord: { uint16_t v; std::memcpy(&v, b, 2); return v; }
    case ftLargeint: { int64_t v; std::memcpy(&v, b, 8); return v; }
    default: { int32_t v; std::memcpy(&v, b, 4); return v; }
  }
}

std::string TIntegerField::AsString() const { return IsNull() ? std::string() : IntToStr(AsInteger()); }

void TIntegerField::SetAsInteger(int64_t value) {
  if (value < MinValue || value > MaxValue)
    DatabaseError(Format(DBMsg::FieldRangeError, IntToStr(value).c_str(), DisplayName().c_str(),
                         IntToStr(MinValue).c_str(), IntToStr(MaxValue).c_str()));
  char b[8] = {};
  switch (DataType()) {
    // Both 16-bit types share one cast because just the bit pattern is kept: 65535 in an ftWord
    // field is stored as -1 and read back through uint16_t as 65535.
    case ftSmallint: case ftWord: { int16_t v = static_cast<int16_t>(value); std::memcpy(b, &v, 2); break; }
    case ftLargeint: std::memcpy(b, &value, 8); break;
    default: { int32_t v = static_cast<int32_t>(value); std::memcpy(b, &v, 4); break; }
  }
  SetData(b);
}

// Rounds to the nearest whole number, halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
// The range check follows in SetAsInteger.
void TIntegerField::SetAsFloat(double value) { SetAsInteger(static_cast<int64_t>(std::llround(value))); }

std::string TFloatField::AsString() const { return IsNull() ? std::string() : FloatToStr(AsFloat()); }

double TFloatField::AsFloat() const {
  double v = 0;
  if (!GetData(&v)) return 0;
  return v;
}

int64_t TFloatField::AsInteger() const { return static_cast<int64_t>(std::llround(AsFloat())); }

void TFloatField::SetAsFloat(double value) {
  // Infinities and NaN are refused here, before anything reaches the record.
  if (!std::isfinite(value)) DatabaseErrorFmt(DBMsg::FieldValueError, DisplayName());
  SetData(&value);
}

// Overrides the numeric version, which would send a currency value through AsInteger and lose the
// decimals.
Variant TCurrencyField::AsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(Currency::FromDouble(AsFloat()));
}

bool TBooleanField::AsBoolean() const {
  // A boolean travels through the buffer as a 16-bit integer; any value other than zero counts as
  // true.
  int16_t v = 0;
  if (!GetData(&v)) return false;
  return v != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
  int16_t v = value ? 1 : 0;
  SetData(&v);
}

std::string TBooleanField::AsString() const {
  if (IsNull()) return std::string();
  return AsBoolean() ? "True" : "False";
}

// Accepts True, T, Y, False, F and N in any letter case, and blank text as null. Anything else,
// "1" included, throws.
void TBooleanField::SetAsString(const std::string& value) {
  std::string s = Trim(value);
  if (s.empty()) { Clear(); return; }
  if (AnsiSameText(s, "True") || AnsiSameText(s, "T") || AnsiSameText(s, "Y")) SetAsBoolean(true);
  else if (AnsiSameText(s, "False") || AnsiSameText(s, "F") || AnsiSameText(s, "N")) SetAsBoolean(false);
  else DatabaseError(Format(DBMsg::InvalidBoolValue, s.c_str(), DisplayName().c_str()));
}

Variant TBooleanField::AsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant(AsBoolean());
}

// Null reads as 0, which is also a valid date value, so AsString and AsVariant test IsNull before
// they call this.
TDateTime TDateTimeField::AsDateTime() const {
  double v = 0;
  if (!GetData(&v)) return 0;
  return v;
}

void TDateTimeField::SetAsDateTime(TDateTime value) { SetData(&value); }

std::string TDateTimeField::AsString() const {
  if (IsNull()) return std::string();
  TDateTime v = AsDateTime();
  if (DataType() == ftDate) return DateToStr(v);
  if (DataType() == ftTime) return TimeToStr(v);
  return DateTimeToStr(v);
}

void TDateTimeField::SetAsString(const std::string& value) {
  if (Trim(value).empty()) { Clear(); return; }
  TDateTime v;
  if (!TryStrToDate(Trim(value), v)) DatabaseErrorFmt(DBMsg::FieldValueError, DisplayName());
  SetAsDateTime(v);
}

Variant TDateTimeField::AsVariant() const {
  if (IsNull()) return Variant::Null();
  return Variant::Date(AsDateTime());
}

// Collects the blob in pieces of up to 4096 bytes until a read returns nothing. A field without a
// dataset, or a dataset that offers no stream, gives an empty string.
std::string TBlobField::AsString() const {
  TDataSet* ds = DataSet();
  if (!ds) return std::string();
  std::unique_ptr<TStream> s(ds->CreateBlobStream(const_cast<TBlobField*>(this), bmRead));
  if (!s) return std::string();
  std::string out;
  char buf[4096];
  for (;;) {
    int64_t n = s->Read(buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  return out;
}

void TBlobField::SetAsString(const std::string& value) {
  TDataSet* ds = DataSet();
  if (!ds) return;
  std::unique_ptr<TStream> s(ds->CreateBlobStream(this, bmWrite));
  // Opening the stream for writing comes first even for an empty value; then it is closed again
  // with no bytes written.
  if (s && !value.empty()) s->WriteBuffer(value.data(), static_cast<int64_t>(value.size()));
}

Variant TBlobField::AsVariant() const {
  std::string s = AsString();
  // Through a variant an empty blob and a missing one look the same: both give Null.
  if (s.empty()) return Variant::Null();
  return Variant(s);
}

void TBlobField::LoadFromStream(TStream& stream) {
  std::unique_ptr<TStream> s(DataSet()->CreateBlobStream(this, bmWrite));
  stream.SetPosition(0);
  s->CopyFrom(stream, 0);
}

void TBlobField::SaveToStream(TStream& stream) const {
  std::string v = AsString();
  if (!v.empty()) stream.WriteBuffer(v.data(), static_cast<int64_t>(v.size()));
}

TField* TFields::FindField(const std::string& name) const {
  // Records read field by field look the same names up again and again; the
  // collating compare against every field is what costs. Names are unique in
  // a dataset, so a field found once at its place is still the first match.
  auto it = found_.find(name);
  if (it != found_.end()) {
    const Found& hit = it->second;
    // The entry is used if the place still exists and holds a field of the remembered name. After
    // a field was removed, moved or renamed the test fails, and the scan below finds the field
    // again and replaces the entry.
    if (hit.index < list_.size() && list_[hit.index]->FieldName == hit.fieldName) return list_[hit.index];
  }
  for (size_t i = 0; i < list_.size(); ++i) {
    TField* f = list_[i];
    if (!AnsiSameText(f->FieldName, name)) continue;
    // The cache is keyed by the spelling asked for, so "name" and "NAME" take two entries;
    // emptying it at 4096 bounds its size. Names that match no field are not cached and cost a
    // full scan each time.
    if (found_.size() >= 4096) found_.clear();
    found_[name] = Found{i, f->FieldName};
    return f;
  }
  return nullptr;
}

TField* TFields::FieldByName(const std::string& name) const {
  TField* f = FindField(name);
  if (!f) DatabaseErrorFmt(DBMsg::FieldNotFound, name);
  return f;
}

TField* TFields::FieldByNumber(int fieldNo) const {
  for (TField* f : list_)
    if (f->FieldNo == fieldNo) return f;
  return nullptr;
}

int TFields::IndexOf(const TField* f) const {
  for (size_t i = 0; i < list_.size(); ++i)
    if (list_[i] == f) return static_cast<int>(i);
  return -1;
}

// ---- data sources and links ---------------------------------------------

TDataSource::~TDataSource() {
  while (!links_.empty()) links_.back()->SetDataSource(nullptr);
  // The links are gone by now, so none of them hears the state change this raises.
  SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet) {
  if (dataSet == dataSet_) return;
  // Checked before anything changes: if the dataset already takes its master, directly or through
  // others, from this source, events would run in a circle.
  if (dataSet && dataSet->IsLinkedTo(this)) DatabaseError(DBMsg::CircularDataLink, this);
  if (dataSet_) {
    auto& l = dataSet_->dataSources_;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
  }
  dataSet_ = dataSet;
  if (dataSet_) dataSet_->dataSources_.push_back(this);
  // Recomputes state_ from the new dataset, which tells the links if it differs from the old
  // one's.
  DataEvent(deUpdateState, 0);
}

// A disabled source reports dsInactive even though its dataset is open, so its links go inactive
// and get no further events until it is enabled again.
void TDataSource::SetEnabled(bool value) {
  enabled_ = value;
  DataEvent(deUpdateState, 0);
}

TDataSetState TDataSource::State() const { return state_; }

void TDataSource::Edit() {
  if (AutoEdit && dataSet_ && dataSet_->State() == dsBrowse) dataSet_->Edit();
}

bool TDataSource::IsLinkedTo(TDataSet* dataSet) const {
  const TDataSource* s = this;
  int guard = 0;
  // Climbs from dataset to master dataset; the limit of 64 steps ends the climb even if the chain
  // closes on itself.
  while (s && s->dataSet_ && guard++ < 64) {
    if (s->dataSet_ == dataSet) return true;
    s = s->dataSet_->GetDataSource();
  }
  return false;
}

void TDataSource::NotifyLinks(TDataEvent event, intptr_t info) {
  // A link may detach itself or another link while it is told. The loop runs over a copy, and each
  // link is called just if it is still in links_.
  std::vector<TDataLink*> copy = links_;
  for (TDataLink* l : copy)
    if (std::find(links_.begin(), links_.end(), l) != links_.end()) l->DataEvent(event, info);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    TDataSetState s = (dataSet_ && enabled_) ? dataSet_->State() : dsInactive;
    if (s == state_) return;
    // Stored before the links are told, because TDataLink::UpdateState reads it back through
    // State.
    state_ = s;
    NotifyLinks(deUpdateState, 0);
    if (OnStateChange) OnStateChange(this);
    return;
  }
  // While the source is inactive, events other than state changes stop here; the links have
  // already seen it close.
  if (state_ == dsInactive) return;
  NotifyLinks(event, info);
  if (event == deFieldChange || event == deRecordChange || event == deDataSetChange ||
      event == deDataSetScroll || event == deLayoutChange) {
    // A field change passes its field; the other events pass nullptr, meaning the whole record may
    // differ.
    if (OnDataChange) OnDataChange(this, event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
  } else if (event == deUpdateRecord) {
    if (OnUpdateData) OnUpdateData(this);
  }
}

TDataLink::~TDataLink() {
  // The derived part of the link is already destroyed here, so the notifications this triggers
  // reach TDataLink's own methods, not an override.
  if (dataSource_) SetDataSource(nullptr);
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == dataSource_) return;
  if (dataSource_) {
    auto& l = dataSource_->links_;
    l.erase(std::remove(l.begin(), l.end(), this), l.end());
  }
  dataSource_ = source;
  if (dataSource_) dataSource_->links_.push_back(this);
  UpdateState();
}

TDataSet* TDataLink::DataSet() const { return dataSource_ ? dataSource_->DataSet() : nullptr; }

// Turns the source's state into two flags and reports each one only when it flips. A link becomes
// active before it can be editing, and when the source closes it hears ActiveChanged first and
// EditingChanged second.
void TDataLink::UpdateState() {
  bool a = dataSource_ && dataSource_->State() != dsInactive;
  if (a != active_) {
    active_ = a;
    ActiveChanged();
  }
  bool e = a && (dataSource_->State() == dsEdit || dataSource_->State() == dsInsert) && !ReadOnly;
  if (e != editing_) {
    editing_ = e;
    EditingChanged();
  }
}

bool TDataLink::Edit() {
  if (!ReadOnly && dataSource_) dataSource_->Edit();
  // The state event raised by a successful Edit has updated editing_ by now, so this is the new
  // answer. It is false for a read-only link, or when AutoEdit is off and the dataset is browsing.
  return editing_;
}

void TDataLink::UpdateRecord() {
  // While UpdateData writes back into a field, the resulting field change comes round to this
  // link; the flag makes DataEvent skip RecordChanged for it. It must be cleared on an exception
  // too, or the link would stay deaf to later changes.
  updating_ = true;
  try {
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  switch (event) {
    case deUpdateState: UpdateState(); break;
    case deFieldChange: case deRecordChange:
      if (!updating_) RecordChanged(event == deFieldChange ? reinterpret_cast<TField*>(info) : nullptr);
      break;
    case deDataSetChange: DataSetChanged(); break;
    case deDataSetScroll: DataSetScrolled(static_cast<int>(info)); break;
    case deLayoutChange: LayoutChanged(); break;
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    default: break;
  }
}

void TMasterDataLink::SetFieldNames(const std::string& value) {
  if (value == fieldNames_) return;
  fieldNames_ = value;
  ActiveChanged();
}

void TMasterDataLink::ActiveChanged() {
  // The field pointers belong to the master dataset, so they are dropped first and looked up again
  // only while the link is active. An unknown name throws from FieldByName.
  fields_.clear();
  if (Active()) {
    for (const std::string& n : SplitFieldNames(fieldNames_)) fields_.push_back(DataSet()->FieldByName(n));
    if (OnMasterChange) OnMasterChange(this);
  } else if (OnMasterDisable) {
    OnMasterDisable(this);
  }
}

void TMasterDataLink::CheckBrowseMode() {
  // dataSet_ is the detail, while DataSet() is the master. When the master is about to move or
  // post, this settles the detail's pending edit first; a closed detail, or one setting a key, is
  // left alone.
  if (!dataSet_->Active() || dataSet_->State() == dsSetKey) return;
  dataSet_->CheckBrowseMode();
}

void TMasterDataLink::RecordChanged(TField* field) {
  // The detail follows when the whole record changed (nullptr) or when the changed field is one of
  // the linking fields. A change to another field of the master does not disturb it.
  if (DataSource()->State() != dsSetKey && Active() && !fields_.empty() &&
      (field == nullptr || std::find(fields_.begin(), fields_.end(), field) != fields_.end())) {
    if (OnMasterChange) OnMasterChange(this);
  }
}

// ---- the dataset -----------------------------------------------------------

TDataSet::TDataSet(TComponent* owner) : TComponent(owner) {}

TDataSet::~TDataSet() {
  // Descendants close themselves before their parts go; this only catches up.
  while (!dataSources_.empty()) dataSources_.back()->SetDataSet(nullptr);
  for (TField* f : std::vector<TField*>(fields_.list_))
    if (!defaultFields_) f->dataSet_ = nullptr;
  fields_.list_.clear();
  ownFields_.clear();
}

void TDataSet::CheckActive() const {
  if (state_ == dsInactive) DatabaseError(DBMsg::DataSetClosed, const_cast<TDataSet*>(this));
}

void TDataSet::CheckInactive() const {
  if (state_ != dsInactive) DatabaseError(DBMsg::DataSetOpen, const_cast<TDataSet*>(this));
}

void TDataSet::SetState(TDataSetState value) {
  if (value == state_) return;
  state_ = value;
  // Each change of state starts with a clean modified_ flag, so CheckBrowseMode can tell a touched
  // edit from an untouched one.
  modified_ = false;
  DataEvent(deUpdateState, 0);
}

// Switches the state without an event and without clearing modified_, for short detours such as
// calculating fields. The caller must hand the returned value to RestoreState, also when an
// exception passes.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
  TDataSetState old = state_;
  state_ = value;
  return old;
}

void TDataSet::RestoreState(TDataSetState value) { state_ = value; }

void TDataSet::SetActive(bool value) {
  if (HasState(csLoading)) return;
  if (value == Active()) return;
  if (value) {
    if (BeforeOpen) BeforeOpen(this);
    try {
      DoInternalOpen();
    } catch (...) {
      // An error while cleaning up is swallowed so that the caller sees the one that stopped the
      // open.
      try { CloseCursor(); } catch (...) {}
      state_ = dsInactive;
      throw;
    }
    DoAfterOpen();
    DoAfterScroll();
  } else {
    if (!HasState(csDestroying)) DoBeforeClose();
    // The state goes first: links turn inactive and let go of their data while the buffers still
    // exist. CloseCursor frees them right after.
    SetState(dsInactive);
    CloseCursor();
    if (AfterClose && !HasState(csDestroying)) AfterClose(this);
  }
}

void TDataSet::DoInternalOpen() {
  // In this state fields may join or leave the dataset, which SetDataSet refuses once it is open.
  state_ = dsOpening;
  OpenCursor();
  // Buffers come after the cursor is open and before First, which reads into activeBuffer_. First
  // in turn needs the browse state, since CheckBrowseMode throws on a closed dataset.
  SetBufListSize();
  state_ = dsInactive;
  SetState(dsBrowse);
  First();
  DataEvent(deUpdateState, 0);
}

void TDataSet::OpenCursor() { InternalOpen(); }

void TDataSet::CloseCursor() {
  FreeBuffers();
  if (IsCursorOpen()) InternalClose();
}

// Three buffers with fixed roles: the current record, a spare that MoveBy reads into, and the
// browse record kept during an insert. They trade places by swapping pointers, and calcBuffer_
// must follow activeBuffer_ each time.
void TDataSet::SetBufListSize() {
  FreeBuffers();
  activeBuffer_ = AllocRecordBuffer();
  tempBuffer_ = AllocRecordBuffer();
  savedBuffer_ = AllocRecordBuffer();
  calcBuffer_ = activeBuffer_;
  hasRecord_ = false;
}

void TDataSet::FreeBuffers() {
  // Puts the real current buffer back first. While a window row is selected activeBuffer_ points
  // at one of windowBuffers_, which would then be freed twice, and the real one not at all.
  SelectWindowRow(-1);
  windowRows_.clear();
  windowCurrent_ = -1;
  for (TRecordBuffer& b : windowBuffers_) FreeRecordBuffer(b);
  windowBuffers_.clear();
  if (activeBuffer_) FreeRecordBuffer(activeBuffer_);
  if (tempBuffer_) FreeRecordBuffer(tempBuffer_);
  if (savedBuffer_) FreeRecordBuffer(savedBuffer_);
  activeBuffer_ = tempBuffer_ = savedBuffer_ = calcBuffer_ = nullptr;
  // No buffer, no record: a cursor left unsynced at the end must not be
  // resynced from a freed buffer by the next open.
  hasRecord_ = false;
  cursorSynced_ = true;
}

void TDataSet::ClearBuffers() { SetEmpty(); }

// Fills windowRows_ with up to Count records around the current one and returns the current
// record's place among them, or -1 when there is none. The current record does not move; the
// engine's cursor does and is put back at the end.
int TDataSet::ReadRowWindow(int Before, int Count) {
  SelectWindowRow(-1);
  windowRows_.clear();
  windowCurrent_ = -1;
  if (!Active() || Count <= 0 || !hasRecord_ || !activeBuffer_) return -1;
  const bool inserting = state_ == dsInsert;
  // BeginInsertAppend marks an appended record with bfEOF; its neighbours are then the last
  // records of the table.
  const bool appending = inserting && GetBookmarkFlag(activeBuffer_) == bfEOF;
  // Where the neighbours are read from: the current record, or while
  // inserting the browse record the new one goes before.
  TRecordBuffer anchor = inserting ? (savedHasRecord_ ? savedBuffer_ : nullptr) : activeBuffer_;
  size_t used = 0;
  auto spare = [&]() {
    // Buffers from earlier calls are reused, and new ones are allocated only when the window
    // grows. A failed read gives its buffer back through --used.
    if (used == windowBuffers_.size()) windowBuffers_.push_back(AllocRecordBuffer());
    return windowBuffers_[used++];
  };
  std::vector<TRecordBuffer> prior, next;
  auto readFrom = [&](bool fromEnd, TGetMode mode, std::vector<TRecordBuffer>& into, int limit) {
    if (limit <= 0) return;
    if (fromEnd) InternalLast();
    else if (anchor) InternalSetToRecord(anchor);
    else return;
    while (static_cast<int>(into.size()) < limit) {
      TRecordBuffer b = spare();
      if (GetRecord(b, mode, true) != grOK) { --used; break; }
      into.push_back(b);
    }
  };
  if (appending) {
    readFrom(true, gmPrior, prior, Count - 1);
  } else {
    // Both lists are filled nearest first and each may take the whole window, because it is not
    // known yet how many records the other side has.
    readFrom(false, gmPrior, prior, Count - 1);
    if (inserting && anchor) {
      // The record the new one was inserted at comes right after it.
      TRecordBuffer b = spare();
      InternalSetToRecord(anchor);
      if (GetRecord(b, gmCurrent, false) == grOK) {
        next.push_back(b);
        // next already holds the anchor record, and the limit counts it, so at most Count - 2 more
        // are read.
        readFrom(false, gmNext, next, Count - 1);
      } else {
        --used;
      }
    } else if (!inserting) {
      readFrom(false, gmNext, next, Count - 1);
    }
  }
  // Put the engine back where the dataset expects it.
  if (!inserting) InternalSetToRecord(activeBuffer_);
  else if (savedHasRecord_) InternalSetToRecord(savedBuffer_);
  cursorSynced_ = !inserting;
  const int want = std::max(0, Before);
  // Rows missing on one side are given to the other. With Count 10 and Before 4: 2 prior and 9
  // next give after 7 and before 2; 9 prior and 1 next give after 1 and before 8. Both windows
  // hold 10 rows with the current one.
  int after = std::min(static_cast<int>(next.size()), Count - 1 - std::min(static_cast<int>(prior.size()), want));
  int before = std::min(static_cast<int>(prior.size()), Count - 1 - after);
  // prior runs from the nearest record outward, so it is added backwards to get table order.
  for (int i = before - 1; i >= 0; --i) windowRows_.push_back(prior[static_cast<size_t>(i)]);
  windowCurrent_ = before;
  windowRows_.push_back(activeBuffer_);
  for (int i = 0; i < after; ++i) windowRows_.push_back(next[static_cast<size_t>(i)]);
  return windowCurrent_;
}

// Makes the fields read from a window row by pointing activeBuffer_ at it. Each call first undoes
// the previous one, so -1, a row out of range or the current row leaves the real record selected.
// Moving or editing in between would work on the wrong buffer, so the caller ends with -1.
void TDataSet::SelectWindowRow(int Row) {
  if (windowSaved_) {
    activeBuffer_ = calcBuffer_ = windowSaved_;
    windowSaved_ = nullptr;
  }
  if (Row < 0 || Row >= static_cast<int>(windowRows_.size()) || Row == windowCurrent_) return;
  windowSaved_ = activeBuffer_;
  activeBuffer_ = calcBuffer_ = windowRows_[static_cast<size_t>(Row)];
}

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) InternalInitFieldDefs();
  else {
    InternalInitFieldDefs();
  }
}

void TDataSet::CreateFields() {
  defaultFields_ = true;
  for (int i = 0; i < fieldDefs_.Count(); ++i) {
    const TFieldDef& d = fieldDefs_[i];
    std::unique_ptr<TField> f;
    switch (d.DataType) {
      case ftString: case ftFixedChar: case ftWideString: f = std::make_unique<TStringField>(nullptr, d.DataType); break;
      case ftSmallint: f = std::make_unique<TSmallintField>(nullptr); break;
      case ftInteger: f = std::make_unique<TIntegerField>(nullptr); break;
      case ftWord: f = std::make_unique<TWordField>(nullptr); break;
      case ftAutoInc: f = std::make_unique<TAutoIncField>(nullptr); break;
      case ftLargeint: f = std::make_unique<TLargeintField>(nullptr); break;
      case ftBoolean: f = std::make_unique<TBooleanField>(nullptr); break;
      case ftFloat: f = std::make_unique<TFloatField>(nullptr); break;
      case ftCurrency: f = std::make_unique<TCurrencyField>(nullptr); break;
      case ftDate: f = std::make_unique<TDateField>(nullptr); break;
      case ftTime: f = std::make_unique<TTimeField>(nullptr); break;
      case ftDateTime: f = std::make_unique<TDateTimeField>(nullptr); break;
      case ftMemo: f = std::make_unique<TMemoField>(nullptr); break;
      case ftGraphic: f = std::make_unique<TGraphicField>(nullptr); break;
      case ftBlob: case ftFmtMemo: case ftParadoxOle: case ftDBaseOle: case ftTypedBinary:
        f = std::make_unique<TBlobField>(nullptr, d.DataType); break;
      default: continue;   // unknown kinds get no field object
    }
    f->FieldName = d.Name;
    if (!f->IsBlob() && (d.DataType == ftString || d.DataType == ftFixedChar || d.DataType == ftWideString))
      f->Size = d.Size;
    else if (f->IsBlob()) f->Size = d.Size;
    f->FieldNo = d.FieldNo;
    f->Required = d.Required;
    if (auto* ff = dynamic_cast<TFloatField*>(f.get()); ff && d.Precision > 0) ff->Precision = d.Precision;
    // Joins after the name is set, for the duplicate check, and before ownFields_ takes ownership;
    // if the join throws, f still frees the field.
    f->SetDataSet(this);
    ownFields_.push_back(std::move(f));
  }
}

void TDataSet::DestroyFields() {
  for (auto& f : ownFields_) {
    auto& l = fields_.list_;
    l.erase(std::remove(l.begin(), l.end(), f.get()), l.end());
    // Cleared by hand so that the field's destructor finds no dataset and skips the CheckInactive
    // and the list removal in SetDataSet.
    f->dataSet_ = nullptr;
  }
  ownFields_.clear();
  defaultFields_ = false;
}

// Calculated and lookup fields are laid out one after another, each with one byte more than its
// data: two ftInteger fields get offsets 0 and 5, and calcFieldsSize_ becomes 10. Data fields take
// their number from the definition of the same name; a field without one makes the open fail.
void TDataSet::BindFields(bool binding) {
  calcFieldsSize_ = 0;
  for (TField* f : fields_.list_) {
    if (!binding) continue;
    if (f->FieldKind == fkCalculated || f->FieldKind == fkLookup) {
      f->FieldNo = -1;
      f->Offset = calcFieldsSize_;
      calcFieldsSize_ += f->DataSize() + 1;
    } else if (f->FieldKind == fkData) {
      int i = fieldDefs_.IndexOf(f->FieldName);
      if (i < 0) DatabaseErrorFmt(DBMsg::FieldNotFound, f->FieldName, this);
      f->FieldNo = fieldDefs_[i].FieldNo;
    }
  }
}

void TDataSet::GetFieldNames(std::vector<std::string>& list) {
  list.clear();
  // Without field objects the names come from the definitions, which are read for this on demand.
  if (fields_.Count() > 0) {
    for (TField* f : fields_.list_) list.push_back(f->FieldName);
  } else {
    InitFieldDefs();
    for (int i = 0; i < fieldDefs_.Count(); ++i) list.push_back(fieldDefs_[i].Name);
  }
}

Variant TDataSet::FieldValues(const std::string& names) const {
  std::vector<std::string> n = SplitFieldNames(names);
  if (n.size() == 1) return FieldByName(n[0])->AsVariant();
  DatabaseError("Several field values need Lookup");
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
  InternalInitRecord(buffer);
  ClearCalcFields(buffer);
  // The flag is set after the record was initialised; BeginInsertAppend then overrides it with
  // bfEOF for an append.
  SetBookmarkFlag(buffer, bfInserted);
}

void TDataSet::ClearCalcFields(TRecordBuffer /*buffer*/) {}

// Points calcBuffer_ at the given record and enters dsCalcFields for the length of the handler, so
// the caller's state and buffer must come back on both ways out. Nothing is done when there are no
// calculated fields and no handler.
void TDataSet::CalculateFields(TRecordBuffer buffer) {
  if (calcFieldsSize_ == 0 && !OnCalcFields) return;
  TRecordBuffer saved = calcBuffer_;
  calcBuffer_ = buffer;
  TDataSetState old = SetTempState(dsCalcFields);
  try {
    ClearCalcFields(buffer);
    if (OnCalcFields && AutoCalcFields) OnCalcFields(this);
  } catch (...) {
    RestoreState(old);
    calcBuffer_ = saved;
    throw;
  }
  RestoreState(old);
  calcBuffer_ = saved;
}

void TDataSet::DoOnNewRecord() {
  if (OnNewRecord) OnNewRecord(this);
}

void TDataSet::InternalHandleException() {}

int TDataSet::Translate(const char* src, char* dest, bool toOem) {
  size_t n = std::strlen(src);
  // memmove because the two may overlap; the string fields pass the same buffer for both, and then
  // nothing is copied.
  if (dest != src) std::memmove(dest, src, n + 1);
  return static_cast<int>(n);
  (void)toOem;
}

// -- navigation

void TDataSet::UpdateCursorPos() {
  // cursorSynced_ is false when the engine may stand somewhere other than on the record in
  // activeBuffer_. Moving it back is put off until an operation really depends on the position.
  if (!cursorSynced_ && hasRecord_ && activeBuffer_) {
    InternalSetToRecord(activeBuffer_);
    cursorSynced_ = true;
  }
}

void TDataSet::First() { MoveToEnd(true); }

void TDataSet::Last() { MoveToEnd(false); }

// InternalFirst and InternalLast only position the cursor; the gmNext or gmPrior read then fetches
// the first or last record. Just one of bof_ and eof_ is set, even if the table has a single
// record.
void TDataSet::MoveToEnd(bool first) {
  CheckBrowseMode();
  DoBeforeScroll();
  if (first)
    InternalFirst();
  else
    InternalLast();
  TGetResult r = GetRecord(activeBuffer_, first ? gmNext : gmPrior, true);
  if (r == grOK) {
    hasRecord_ = true;
    bof_ = first;
    eof_ = !first;
    cursorSynced_ = true;
  } else {
    SetEmpty();
    cursorSynced_ = false;
  }
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

int TDataSet::MoveBy(int distance) {
  CheckBrowseMode();
  if (distance == 0 || !hasRecord_) return 0;
  // Already past this end: a repeated Next or Prior does nothing and fires no scroll events.
  if ((distance > 0 && eof_) || (distance < 0 && bof_)) return 0;
  DoBeforeScroll();
  int moved = 0;
  bof_ = eof_ = false;
  TGetMode mode = distance > 0 ? gmNext : gmPrior;
  int steps = distance > 0 ? distance : -distance;
  // eof_ or bof_ is set by a step that fails, not by reaching the last record. With 3 records
  // left, MoveBy(5) moves 3, stays on the last one, sets eof_ and returns 3; Next on the last
  // record returns 0 and sets eof_, which is what ends a read loop.
  while (moved < steps) {
    UpdateCursorPos();
    // Read into the spare buffer so the current record survives a failed step.
    TGetResult r = GetRecord(tempBuffer_, mode, true);
    if (r != grOK) {
      // The failed read may have left the cursor beyond the end while activeBuffer_ still holds
      // the last good record.
      cursorSynced_ = false;
      if (distance > 0) eof_ = true; else bof_ = true;
      break;
    }
    std::swap(activeBuffer_, tempBuffer_);
    calcBuffer_ = activeBuffer_;
    cursorSynced_ = true;
    ++moved;
  }
  DataEvent(deDataSetScroll, distance > 0 ? moved : -moved);
  DoAfterScroll();
  return distance > 0 ? moved : -moved;
}

void TDataSet::Next() { MoveBy(1); }
void TDataSet::Prior() { MoveBy(-1); }

int TDataSet::RecNo() { return -1; }

bool TDataSet::FieldTextIsEmpty(TField* field) { return field->IsNull() || field->AsString().empty(); }

// Expects the engine to be placed already. Tries the record itself, then the next, then the one
// before, so after deleting the last record the dataset lands on its predecessor. If all three
// fail it is empty.
void TDataSet::ResyncCurrent() {
  TGetMode modes[] = {gmCurrent, gmNext, gmPrior};
  for (TGetMode m : modes) {
    if (GetRecord(activeBuffer_, m, false) == grOK) {
      hasRecord_ = true;
      cursorSynced_ = true;
      bof_ = eof_ = false;
      return;
    }
  }
  SetEmpty();
  cursorSynced_ = false;
}

void TDataSet::Resync() {
  if (hasRecord_) {
    InternalSetToRecord(activeBuffer_);
    ResyncCurrent();
  } else {
    InternalFirst();
    if (GetRecord(activeBuffer_, gmNext, false) == grOK) {
      hasRecord_ = true;
      bof_ = true;
      eof_ = false;
      cursorSynced_ = true;
    } else {
      SetEmpty();
    }
  }
  DataEvent(deDataSetChange, 0);
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  if (BeforeRefresh) BeforeRefresh(this);
  UpdateCursorPos();
  InternalRefresh();
  Resync();
  if (AfterRefresh) AfterRefresh(this);
}

TBookmark TDataSet::GetBookmark() {
  // A record that is still being inserted has no place in the table yet, so it gives an empty
  // bookmark, which GotoBookmark ignores.
  if (!hasRecord_ || BookmarkSize <= 0 || GetBookmarkFlag(activeBuffer_) != bfCurrent) return TBookmark();
  TBookmark b(static_cast<size_t>(BookmarkSize), '\0');
  GetBookmarkData(activeBuffer_, b.data());
  return b;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
  if (bookmark.empty()) return;
  CheckBrowseMode();
  DoBeforeScroll();
  InternalGotoBookmark(bookmark.data());
  ResyncCurrent();
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // Compares the raw bytes, which need not follow the order of the records.
  if (a == b) return 0;
  return a < b ? -1 : 1;
}

// -- editing

void TDataSet::CheckBrowseMode() {
  CheckActive();
  // Sent before the dataset's own edit is settled, so that detail datasets linked to it post
  // theirs first.
  DataEvent(deCheckBrowseMode, 0);
  if (state_ == dsEdit || state_ == dsInsert) {
    // Controls must hand over their pending text before modified_ is looked at. An edit with
    // changes is then posted, and an untouched one is cancelled without writing.
    UpdateRecord();
    if (modified_) Post(); else Cancel();
  } else if (state_ == dsSetKey) {
    Post();
  }
}

void TDataSet::UpdateRecord() {
  if (state_ != dsEdit && state_ != dsInsert && state_ != dsSetKey) DatabaseError(DBMsg::NotEditing, this);
  DataEvent(deUpdateRecord, 0);
}

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  // There is no record to edit in an empty dataset, so editing starts an insert.
  if (!hasRecord_) { Insert(); return; }
  CheckBrowseMode();
  if (!CanModify()) DatabaseError(DBMsg::DataSetReadOnly, this);
  if (BeforeEdit) BeforeEdit(this);
  // InternalEdit works on the engine's current record, so the cursor has to stand on the one
  // shown.
  UpdateCursorPos();
  InternalEdit();
  SetState(dsEdit);
  DataEvent(deRecordChange, 0);
  if (AfterEdit) AfterEdit(this);
}

void TDataSet::BeginInsertAppend(bool append) {
  CheckBrowseMode();
  if (!CanModify()) DatabaseError(DBMsg::DataSetReadOnly, this);
  if (BeforeInsert) BeforeInsert(this);
  DoBeforeScroll();
  UpdateCursorPos();
  // Keep the browse record for a cancel; the insert works on a fresh buffer.
  std::swap(activeBuffer_, savedBuffer_);
  calcBuffer_ = activeBuffer_;
  // Remembers whether savedBuffer_ holds a real record; Cancel and ReadRowWindow rely on it,
  // because an insert into an empty dataset has none to go back to.
  savedHasRecord_ = hasRecord_;
  InitRecord(activeBuffer_);
  if (append) SetBookmarkFlag(activeBuffer_, bfEOF);
  hasRecord_ = true;
  bof_ = eof_ = false;
  // Must come before OnNewRecord, whose handler fills in defaults and needs the insert state. If
  // it throws, the insert is cancelled and the browse record returns.
  SetState(dsInsert);
  try {
    DoOnNewRecord();
  } catch (...) {
    Cancel();
    throw;
  }
  // Defaults set by OnNewRecord do not count as changes, so leaving a new record untouched cancels
  // it instead of posting it.
  modified_ = false;
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
  if (AfterInsert) AfterInsert(this);
}

void TDataSet::Insert() { BeginInsertAppend(false); }
void TDataSet::Append() { BeginInsertAppend(true); }

// Throws for the first data field that is required, writable and still null. Read-only fields are
// exempt, since the user could not fill them.
void TDataSet::CheckRequiredFields() {
  for (TField* f : fields_.list_)
    if (f->Required && !f->ReadOnly && f->FieldKind == fkData && f->IsNull())
      DatabaseErrorFmt(DBMsg::FieldRequired, f->DisplayName());
}

void TDataSet::Post() {
  // Flushes the controls into the record; it also throws when the dataset is not editing, so Post
  // in browse state is an error.
  UpdateRecord();
  if (state_ == dsEdit || state_ == dsInsert) {
    DataEvent(deCheckBrowseMode, 0);
    if (BeforePost) BeforePost(this);
    bool inserting = state_ == dsInsert;
    InternalPost();
    // Reached only when InternalPost succeeded. If it throws, the dataset stays in its edit or
    // insert state with the record's changes, and the caller can correct them or cancel.
    SetState(dsBrowse);
    cursorSynced_ = true;
    // The cursor is on the record just written.
    ResyncCurrent();
    (void)inserting;
    DataEvent(deDataSetChange, 0);
    if (AfterPost) AfterPost(this);
  } else if (state_ == dsSetKey) {
    SetState(dsBrowse);
  }
}

void TDataSet::Cancel() {
  if (state_ == dsEdit || state_ == dsInsert) {
    DataEvent(deCheckBrowseMode, 0);
    if (BeforeCancel) BeforeCancel(this);
    bool inserting = state_ == dsInsert;
    InternalCancel();
    if (inserting) {
      // Undoes the swap made when the insert began; the new record's buffer becomes the spare
      // again.
      std::swap(activeBuffer_, savedBuffer_);
      calcBuffer_ = activeBuffer_;
      hasRecord_ = savedHasRecord_;
      if (!hasRecord_) SetEmpty();
      cursorSynced_ = false;
    }
    SetState(dsBrowse);
    // Reads the record afresh, which drops the edited values from the buffer. If it has vanished
    // in the meantime, ResyncCurrent picks a neighbour.
    if (hasRecord_) {
      InternalSetToRecord(activeBuffer_);
      ResyncCurrent();
    }
    DataEvent(deDataSetChange, 0);
    if (AfterCancel) AfterCancel(this);
  } else if (state_ == dsSetKey) {
    SetState(dsBrowse);
  }
}

void TDataSet::Delete() {
  CheckActive();
  // A record being inserted was not written yet, so deleting it means giving up the insert.
  if (state_ == dsInsert) { Cancel(); return; }
  if (!hasRecord_) DatabaseError(DBMsg::DataSetEmpty, this);
  DataEvent(deCheckBrowseMode, 0);
  if (BeforeDelete) BeforeDelete(this);
  DoBeforeScroll();
  UpdateCursorPos();
  InternalDelete();
  // Ends an edit that was open on the deleted record; its changes are dropped, not posted.
  SetState(dsBrowse);
  ResyncCurrent();
  DataEvent(deDataSetChange, 0);
  if (AfterDelete) AfterDelete(this);
  DoAfterScroll();
}

void TDataSet::ClearFields() {
  if (state_ != dsEdit && state_ != dsInsert) DatabaseError(DBMsg::NotEditing, this);
  DataEvent(deCheckBrowseMode, 0);
  // Resets the whole record buffer at once, so the fields raise no change events of their own; one
  // deDataSetChange below covers them.
  InternalInitRecord(activeBuffer_);
  if (state_ != dsSetKey) CalculateFields(activeBuffer_);
  DataEvent(deDataSetChange, 0);
}

// Values go to fields by position, and a calculated field uses up its value without storing it.
// Surplus values are ignored and missing ones keep their defaults. If a value is refused, the
// exception leaves the dataset in insert state.
void TDataSet::AppendRecord(const std::vector<Variant>& values) {
  Append();
  for (size_t i = 0; i < values.size() && i < fields_.list_.size(); ++i)
    if (fields_.list_[i]->FieldKind == fkData) fields_.list_[i]->SetAsVariant(values[i]);
  Post();
}

void TDataSet::InsertRecord(const std::vector<Variant>& values) {
  Insert();
  for (size_t i = 0; i < values.size() && i < fields_.list_.size(); ++i)
    if (fields_.list_[i]->FieldKind == fkData) fields_.list_[i]->SetAsVariant(values[i]);
  Post();
}

// The base class cannot search: Locate finds nothing, Lookup gives Null and CreateBlobStream gives
// no stream, until a descendant overrides them.
bool TDataSet::Locate(const std::string&, const std::vector<Variant>&, TLocateOptions) { return false; }

Variant TDataSet::Lookup(const std::string&, const std::vector<Variant>&, const std::string&) {
  return Variant::Null();
}

TStream* TDataSet::CreateBlobStream(TField*, TBlobStreamMode) { return nullptr; }

void TDataSet::EnableControls() {
  // Disabling nests: the call that brings the count to zero sends one deDataSetChange in place of
  // the events held back. A surplus call does nothing.
  if (disableCount_ > 0 && --disableCount_ == 0) DataEvent(deDataSetChange, 0);
}

// Follows the chain of master sources upward from this dataset, at most 64 steps;
// TDataSource::SetDataSet uses it to refuse a circle.
bool TDataSet::IsLinkedTo(TDataSource* source) const {
  TDataSource* s = GetDataSource();
  int guard = 0;
  while (s && guard++ < 64) {
    if (s == source) return true;
    if (!s->DataSet()) break;
    s = s->DataSet()->GetDataSource();
  }
  return false;
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deFieldChange) {
    auto* f = reinterpret_cast<TField*>(info);
    // Calculated fields are refreshed before the sources are told, so controls that redraw see
    // values matching the change.
    if (f && f->FieldKind == fkData && state_ != dsSetKey && AutoCalcFields) CalculateFields(activeBuffer_);
    modified_ = true;
    if (f) f->Change();
  }
  // While controls are disabled these three events still pass: links must keep their state right,
  // and pending text and detail edits must still be settled before a post or a move.
  if (disableCount_ > 0 && event != deUpdateState && event != deCheckBrowseMode && event != deUpdateRecord) {
    return;
  }
  // Loops over a copy, because a handler may attach or detach a source and change dataSources_
  // meanwhile.
  for (TDataSource* s : std::vector<TDataSource*>(dataSources_)) s->DataEvent(event, info);
}
