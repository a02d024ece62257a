// TCB4Table: index definitions from the engine's tags, tag selection, key
// buffers and ranges, the master link, filters as xBase expressions, Locate
// and Lookup, creating and deleting tables.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/cb/CbCodes.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/CB4Tables.h"

namespace {

// Every byte up to the blank goes, inside the text as well as at its ends: "STR(QTY, 11, 0)"
// becomes "STR(QTY,11,0)". The unsigned cast keeps bytes from 0x80 up, which a signed char would
// see as negative and drop.
std::string StripBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (static_cast<unsigned char>(c) > ' ') out += c;
  return out;
}

// The cut is purely textual and knows nothing of quotes or brackets. The result has at least one
// part, and empty pieces are kept: "A+B" gives "A" and "B", "A+" gives "A" and "", and an empty
// text gives one empty part.
std::vector<std::string> SplitPlus(const std::string& s) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t p = s.find('+', start);
    parts.push_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return parts;
}

// Drops the folder and the text from the last dot on, so "C:\data\ORDERS.DBF" gives "ORDERS" and
// "a.b.cdx" gives "a.b".
std::string FileStem(const std::string& path) {
  std::string n = ExtractFileName(path);
  size_t dot = n.find_last_of('.');
  return dot == std::string::npos ? n : n.substr(0, dot);
}

bool HasFolder(const std::string& name) { return name.find_first_of("\\/") != std::string::npos; }

// The quoted-pieces form of a text at a position.
std::string QuotedPieces(const std::string& field, const std::string& text, int pos) {
  // A text with at most one kind of quote fits in one comparison delimited by the other kind. Only
  // a text holding both kinds has to be cut, because a literal here has no way to escape its own
  // delimiter.
  bool sq = text.find('\'') != std::string::npos, dq = text.find('"') != std::string::npos;
  if (!sq) return Format("SUBSTR(%s,%d,%d)='%s'", field.c_str(), pos, static_cast<int>(text.size()), text.c_str());
  if (!dq) return Format("SUBSTR(%s,%d,%d)=\"%s\"", field.c_str(), pos, static_cast<int>(text.size()), text.c_str());
  // Cutting where the second kind of quote first appears leaves just one kind in the left part.
  // For O'B"C at position 1 the quotes stand at offsets 1 and 3, so the cut is 3 and the result is
  // SUBSTR(F,1,3)="O'B" .AND. SUBSTR(F,4,2)='"C'. The right part may hold both kinds again, which
  // the recursion handles.
  size_t cut = std::max(text.find('\''), text.find('"'));
  std::string a = text.substr(0, cut), b = text.substr(cut);
  if (a.empty()) {   // the later quote begins the text: split after it
    a = text.substr(0, 1);
    b = text.substr(1);
  }
  std::string left = QuotedPieces(field, a, pos);
  if (b.empty()) return left;
  return Format("%s .AND. %s", left.c_str(), QuotedPieces(field, b, pos + static_cast<int>(a.size())).c_str());
}

}  // namespace

// ---- index files ---------------------------------------------------------------

std::string TCB4Table::IndexFilePath(const std::string& Name) {
  // The name is resolved in a fixed order: the engine's own file name if the index is already open
  // on the table, then the name as given if it has a folder, then the database's index folder, and
  // last the folder of the table file itself.
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  if (handle_) {
    CbIndexH* ix = b->d4index(handle_, Name.c_str());
    if (ix) {
      const char* n = b->i4fileName(ix);
      if (n) return n;
    }
  }
  if (HasFolder(Name)) return Name;
  std::string folder = FindCB4Database(this)->IndexPath();
  if (folder.empty()) {
    std::string fn = GetFileName();
    // The separator stays on the folder part, so the name can be appended directly. A table name
    // without a folder leaves the index name as it is.
    size_t p = fn.find_last_of("\\/");
    return p == std::string::npos ? Name : fn.substr(0, p + 1) + Name;
  }
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder + Name;
}

// Opens one more index file on the table in handle_, which must be set. An empty name is ignored.
// DeleteTable and UpdateIndexDefs use this on tables they open only for a moment.
void TCB4Table::OpenIndexFile(const std::string& Name) {
  if (Name.empty()) return;
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  // The read-only switch belongs to the engine context and not to the table, so it is on just for
  // this open and must go off again before the result is checked.
  if (readOnly_) b->code4readOnly(Ctx(), 1);
  CbIndexH* ix = b->i4open(handle_, IndexFilePath(Name).c_str());
  if (readOnly_) b->code4readOnly(Ctx(), 0);
  // The engine may return no handle and still report no error code. The fallback code makes sure
  // the failure is not passed on as zero.
  if (!ix) CheckCB4Error(EngineErrorCode() ? EngineErrorCode() : cbErrOpen);
}

// The file is looked up by its resolved path and then by the name as given. An index that is not
// open is no error, and nothing happens.
void TCB4Table::CloseIndexFile(const std::string& Name) {
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  CbIndexH* ix = b->d4index(handle_, IndexFilePath(Name).c_str());
  if (!ix) ix = b->d4index(handle_, Name.c_str());
  if (!ix) return;
  if (selectedTag_) {
    // A selected tag of this file is given up first.
    const char* alias = b->t4alias(selectedTag_);
    // The alias alone proves nothing, since another open file may carry a tag of the same name.
    // Only when the lookup in this file returns the very handle that is selected does the
    // selection depend on it.
    if (alias && b->i4tag(ix, alias) == selectedTag_) SetIndexName("");
  }
  CheckCB4ErrorNegative(b->i4close(ix));
}

// Replaces the list of names only. Nothing is opened or closed here; the list is read when
// definitions are collected and when the table is created or deleted.
void TCB4Table::SetIndexFiles(const TStrings& value) {
  indexFiles_->Clear();
  for (int i = 0; i < value.Count(); ++i) indexFiles_->Add(value.Get(i));
}

// ---- index definitions -----------------------------------------------------

void TCB4Table::DecodeTag(const std::string& expr, TIndexDef& def) {
  // Turns a tag's key expression back into field names, the reverse of what CreateTable writes.
  // Each part must be a bare field name or, with cb4CompositeIndex, a field in one of the known
  // wrappers. It reads layout_ and FieldDefs, so both must be filled first.
  bool composite = (options_ & cb4CompositeIndex) != 0;
  std::vector<std::string> parts;
  // Without the composite option a sum is kept as one piece. It then equals no field name, and the
  // tag ends up as an expression index.
  if (!composite || expr.find('+') == std::string::npos) parts.push_back(expr);
  else parts = SplitPlus(expr);
  std::vector<std::string> fields, caseIns;
  bool ok = true;
  for (const std::string& raw : parts) {
    // Blanks are removed so that the spacing used in the tag does not matter: CreateTable joins
    // parts with " + ", while the patterns below contain no blanks.
    std::string part = StripBlanks(raw);
    bool matched = false;
    for (size_t j = 0; j < layout_.size() && !matched; ++j) {
      const FieldInfo& fi = layout_[j];
      // layout_ and FieldDefs describe the same columns in the same order, so one index serves
      // both: the name comes from the definition, the type and width from the layout.
      std::string name = FieldDefs().Count() > static_cast<int>(j) ? FieldDefs()[static_cast<int>(j)].Name : "";
      if (SameText(part, name)) {
        matched = true;
      } else if (composite) {
        switch (fi.type) {
          case 'C':
            if (SameText(part, "UPPER(" + name + ")")) {
              matched = true;
              caseIns.push_back(name);
            }
            break;
          case 'D': matched = SameText(part, "DTOS(" + name + ")"); break;
          case 'F': case 'N':
            // The wrapper must carry the column's exact width and decimals. For a column QTY of
            // width 11 without decimals both STR(QTY,11,0) and STR(QTY,11) are accepted;
            // STR(QTY,8,0) is not, and makes the tag an expression.
            matched = SameText(part, Format("STR(%s,%d,%d)", name.c_str(), fi.width, fi.decimals)) ||
                      (fi.decimals == 0 && SameText(part, Format("STR(%s,%d)", name.c_str(), fi.width)));
            break;
          case 'L': matched = SameText(part, "IIF(" + name + ",'T','F')"); break;
          default: break;
        }
      }
      if (matched) fields.push_back(name);
    }
    if (!matched) ok = false;
  }
  // One unknown part spoils the whole tag. The fields found so far are dropped and the full
  // expression is kept, because a partial field list would describe a different key.
  if (!ok) {
    def.Options = ixExpression;
    def.Expression = expr;
    def.Fields.clear();
    def.CaseInsFields.clear();
    return;
  }
  std::string list;
  // Names are joined with semicolons, as in "CITY;NAME", the form that SplitFieldNames takes apart
  // again.
  for (size_t i = 0; i < fields.size(); ++i) list += (i ? ";" : "") + fields[i];
  def.Fields = list;
  std::string ci;
  for (size_t i = 0; i < caseIns.size(); ++i) ci += (i ? ";" : "") + caseIns[i];
  def.CaseInsFields = ci;
  // This assigns the options and does not add to them, so a caller must set the unique and
  // descending flags after the call, as UpdateIndexDefs does.
  def.Options = caseIns.empty() ? 0u : static_cast<unsigned>(ixCaseInsensitive);
}

// Collects the definitions from the tags of the open index files. The Updated flag makes later
// calls return at once. If the table is closed, it is opened read-only for this call and closed
// again on every way out; a table that was already open stays open.
void TCB4Table::UpdateIndexDefs() {
  if (IndexDefs().Updated) return;
  bool opened = false;
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  if (!handle_) {
    TCB4Database* db = FindCB4Database(this);
    if (!db->Connected()) db->Open();
    // Decides whether the engine opens the production index along with the table. Both switches
    // live in the shared context, so they go back to 1 and 0 right after the open, before the
    // result is even looked at.
    b->code4autoOpen(Ctx(), (options_ & cb4ProductionIndex) ? 1 : 0);
    b->code4readOnly(Ctx(), 1);
    handle_ = b->d4open(Ctx(), GetFileName().c_str());
    b->code4autoOpen(Ctx(), 1);
    b->code4readOnly(Ctx(), 0);
    if (!handle_) CheckCB4Error(EngineErrorCode() ? EngineErrorCode() : cbErrOpen);
    opened = true;
    layout_.clear();
    char* rec = b->d4recordLow(handle_);
    for (int j = 1; j <= b->d4numFields(handle_); ++j) {
      CbFieldH* f = b->d4fieldJ(handle_, j);
      // The offset is the distance of the field's data from the start of the record: a field whose
      // pointer lies 11 bytes past rec gets offset 11.
      layout_.push_back({static_cast<int>(b->f4ptr(f) - rec), static_cast<char>(b->f4type(f)),
                         static_cast<int>(b->f4len(f)), b->f4decimals(f), f});
    }
    for (int i = 0; i < indexFiles_->Count(); ++i) {
      // The outer try has not begun yet, so a failing index file must close the temporary table
      // here before the error goes on.
      try { OpenIndexFile(indexFiles_->Get(i)); } catch (...) { b->d4close(handle_); handle_ = nullptr; throw; }
    }
  }
  try {
    // Field definitions come first, because DecodeTag compares each tag with their names.
    InternalInitFieldDefs();
    IndexDefs().Clear();
    struct Source { std::string path, shown; };
    std::vector<Source> sources;
    if (options_ & cb4ProductionIndex) {
      std::string fn = b->d4fileName(handle_);
      // The production index is looked up by the table's stem but shown with its extension: for
      // ORDERS.DBF the path is "ORDERS" and the source "ORDERS.CDX". CreateTable later compares
      // sources by stem.
      sources.push_back({FileStem(fn), FileStem(fn) + ".CDX"});
    }
    for (int i = 0; i < indexFiles_->Count(); ++i)
      sources.push_back({IndexFilePath(indexFiles_->Get(i)), indexFiles_->Get(i)});
    for (const Source& s : sources) {
      CbIndexH* ix = b->d4index(handle_, s.path.c_str());
      if (!ix) ix = b->d4index(handle_, ExtractFileName(s.path).c_str());
      // An index file that the engine does not have open adds no definitions and is not treated as
      // an error.
      if (!ix) continue;
      CbTagInfo* infos = b->i4tagInfo(ix);
      if (!infos) continue;
      // The array has no count; an entry with a null name ends it.
      for (CbTagInfo* t = infos; t->name; ++t) {
        TIndexDef& d = IndexDefs().AddDef();
        d.Name = t->name;
        DecodeTag(t->expression ? t->expression : "", d);
        if (t->unique) d.Options |= ixUnique;
        if (t->descending) {
          d.Options |= ixDescending;
          // A descending tag on plain fields descends on all of its fields. An expression tag has
          // no field list to copy.
          if (!(d.Options & ixExpression)) d.DescFields = d.Fields;
        }
        d.Source = s.shown;
      }
      // The engine allocated the array, so it goes back through the engine's own free function,
      // once the loop has taken the names and expressions out of it.
      b->u4freeDefault(infos);
    }
    // Set last, so that a failure half way leaves the flag off and the next call collects
    // everything again.
    IndexDefs().Updated = true;
  } catch (...) {
    if (opened) { b->d4close(handle_); handle_ = nullptr; }
    throw;
  }
  if (opened) {
    b->d4close(handle_);
    handle_ = nullptr;
  }
}

void TCB4Table::GetIndexNames(std::vector<std::string>& list) {
  UpdateIndexDefs();
  list.clear();
  for (int i = 0; i < IndexDefs().Count(); ++i) list.push_back(IndexDefs()[i].Name);
}

// ---- selecting an index --------------------------------------------------------

TIndexDef* TCB4Table::IndexDefForText(const std::string& text, bool fieldNames) {
  // Finds the definition by field list or by index name, and raises an error instead of returning
  // null. The pointer leads into IndexDefs, so the caller should copy what it needs, as
  // SelectIndex does with Source and Name.
  UpdateIndexDefs();
  if (fieldNames) {
    TIndexDef* d = IndexDefs().GetIndexForFields(text, false);
    // The second search with the other flag runs only if the first finds nothing, so a match found
    // with false has precedence.
    if (!d) d = IndexDefs().GetIndexForFields(text, true);
    if (!d) DatabaseError(Format("Index does not exist. Index: %s", text.c_str()), this);
    return d;
  }
  int i = IndexDefs().IndexOf(text);
  if (i < 0) DatabaseError(Format("Index does not exist. Index: %s", text.c_str()), this);
  return &IndexDefs()[i];
}

// Makes a tag of an open index file the engine's current order. The file is tried by resolved
// path, by name and by bare stem, because a production source is shown as "ORDERS.CDX" while the
// engine may know it as "ORDERS".
void TCB4Table::SelectEngineTag(const std::string& file, const std::string& tag) {
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  CbIndexH* ix = b->d4index(handle_, IndexFilePath(file).c_str());
  if (!ix) ix = b->d4index(handle_, file.c_str());
  if (!ix) ix = b->d4index(handle_, FileStem(file).c_str());
  if (!ix) CheckCB4Error(cbErrIndex);
  CbTagH* t = b->i4tag(ix, tag.c_str());
  if (!t) CheckCB4Error(cbErrTagName);
  CheckCB4ErrorNegative(b->d4tagSelectP(handle_, t));
  // Stored only after the engine has accepted the tag, so a failed selection leaves the former
  // value in place.
  selectedTag_ = t;
}

void TCB4Table::SelectIndex(const std::string& text, bool fieldNames) {
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  std::string file, tag;
  if (!text.empty()) {
    // An index name ending in .NDX is not looked up among the definitions. The tag stays empty,
    // which selects record order below.
    if (!fieldNames && SameText(ExtractFileExt(text), ".NDX")) {
      tag.clear();
    } else {
      TIndexDef* d = IndexDefForText(text, fieldNames);
      file = d->Source;
      tag = d->Name;
    }
  }
  // The range keys were built for the old tag's expression and mean nothing in the new order, so
  // the range goes before the tag changes.
  if (rangeActive_) ClearRange();
  UpdateCursorPos();
  // Selecting a null tag puts the table in plain record order; an empty text leads here as well.
  if (tag.empty()) {
    CheckCB4ErrorNegative(b->d4tagSelectP(handle_, nullptr));
    selectedTag_ = nullptr;
  } else {
    SelectEngineTag(file, tag);
  }
  // These values describe the old key. They are cleared before the buffers are sized and get their
  // new values in ReadIndexFields.
  keyLength_ = 0;
  expressionIndex_ = caseInsensitiveIndex_ = false;
  try {
    SetBufListSize();
  } catch (...) {
    // If the buffers cannot be rebuilt the dataset is not usable any more, so it is closed before
    // the error is passed on.
    SetState(dsInactive);
    CloseCursor();
    throw;
  }
  ReadIndexFields();
}

std::string TCB4Table::TagExpression() {
  if (!selectedTag_) return std::string();
  const char* e = GetPtrCBDLL()->t4exprCB(selectedTag_);
  return e ? e : "";
}

// Works out the key's fields from the selected tag's own expression and not from IndexDefs.
// Afterwards either indexFields_ lists the dataset fields in key order or expressionIndex_ is set.
// Without a tag everything stays empty and there is no key expression.
void TCB4Table::ReadIndexFields() {
  indexFields_.clear();
  expressionIndex_ = false;
  caseInsensitiveIndex_ = false;
  FreeExpr(keyExpr_);
  if (!selectedTag_) return;
  TIndexDef def;
  DecodeTag(TagExpression(), def);
  if (def.Options & ixExpression) {
    expressionIndex_ = true;
  } else {
    for (const std::string& n : SplitFieldNames(def.Fields)) {
      TField* f = FindField(n);
      // The tag may use a column for which the dataset has no field object. A key that cannot be
      // filled completely through fields is handled as an expression.
      if (!f) {
        indexFields_.clear();
        expressionIndex_ = true;
        break;
      }
      indexFields_.push_back(f);
    }
  }
  caseInsensitiveIndex_ = !expressionIndex_ && (def.Options & ixCaseInsensitive);
  PrepareKeyExpression(0);
}

// Changes the order and tries to keep the current record. On a closed table the text is just
// stored.
void TCB4Table::SetIndex(const std::string& value, bool fieldNames) {
  if (Active()) CheckBrowseMode();
  if (value != indexText_) Reverse = false;
  // Zero stands for no record to return to. It has to be read now, before SelectIndex moves the
  // engine.
  long current = (Active() && HasRecord()) ? BufferRecNo(ActiveBuffer()) : 0;
  if (Active() && (value != indexText_ || fieldNames != indexIsFields_)) {
    SelectIndex(value, fieldNames);
    // SelectIndex has dropped the range, so a detail table must get its master's range again, now
    // built on the new key.
    if (masterLink_->Active() && !masterLink_->Fields().empty()) ApplyMasterRange(false);
  }
  // Reached only if the selection succeeded: an unknown index raises an error above and leaves the
  // old text in place.
  indexText_ = value;
  indexIsFields_ = fieldNames && !value.empty();
  if (Active()) {
    // The record that was current stays current in the new order.
    CursorPosChanged();
    // The old record can be kept only if it still exists and passes TestRecord, for example under
    // a new master range. Otherwise the table starts at the first record.
    if (current > 0 && CbD4Go(GetPtrCBDLL(), handle_, current) == 0 && TestRecord() == 0) {
      ResyncCurrent();
      DataEvent(deDataSetChange, 0);
    } else {
      First();
    }
  }
}

// The pointer is taken by reference and set to null, so a second call with the same variable does
// nothing.
void TCB4Table::FreeExpr(CbExprH*& e) {
  if (e) {
    CbExpr4Free(GetPtrCBDLL(), e);
    e = nullptr;
  }
}

// Builds the expression that computes a seek key from the engine's record buffer. FieldCount cuts
// it to the leading parts: with "CITY+NAME+DTOS(BORN)" a count of 2 leaves "CITY+NAME". Zero, or a
// count not below the number of parts, uses the whole key. Code that asks for a shorter key should
// go back to 0 when done.
void TCB4Table::PrepareKeyExpression(int FieldCount) {
  FreeExpr(keyExpr_);
  if (!selectedTag_) return;
  std::string expr = TagExpression();
  // An expression index is not shortened, since its plus signs need not separate fields.
  if (!expressionIndex_ && FieldCount > 0) {
    std::vector<std::string> parts = SplitPlus(expr);
    if (static_cast<int>(parts.size()) > FieldCount) {
      std::string lead;
      for (int i = 0; i < FieldCount; ++i) lead += (i ? "+" : "") + parts[static_cast<size_t>(i)];
      // Splitting "CITY + NAME" leaves blanks on the parts, so the shortened text is trimmed
      // before it is parsed.
      expr = Trim(lead);
    }
  }
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  keyExpr_ = CbExpr4Parse(b, handle_, expr);
  if (!keyExpr_) CheckCB4Error(EngineErrorCode() ? EngineErrorCode() : cbErrExpr);
  keyLength_ = b->expr4lenCB(keyExpr_);
  char t = static_cast<char>(CbExpr4Type(b, keyExpr_));
  // Numeric results are sought as a double; every other type is handled as text.
  keyType_ = (t == 'N' || t == 'd' || t == 'n' || t == 'F' || t == 'B' || t == 'I' || t == 'Y') ? 'N' : 'C';
}

// ---- key buffers -------------------------------------------------------------

void TCB4Table::InitKeyBuffer(char* keyBuffer) {
  // A key buffer is an 8-byte header followed by a record image. The zeroed header means not
  // modified, not exclusive and no field count; the image is filled with blanks because that is
  // how an empty record looks.
  std::memset(keyBuffer, 0, 8);
  std::memset(keyBuffer + 8, ' ', static_cast<size_t>(recordWidth_));
}

// Evaluates the tag on a key buffer and returns text or a number according to keyType_. False
// means that the buffer was never filled in, which ApplyRange takes as no limit on that side.
bool TCB4Table::KeyOf(char* keyBuffer, std::string& text, double& number) {
  PrepareKeyExpression(Header(keyBuffer)->fieldCount);
  if (!Header(keyBuffer)->modified || !keyExpr_) return false;
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  // The engine evaluates expressions on its own record buffer, so the key's record image has to be
  // copied there first.
  CopyToEngine(keyBuffer + 8);
  if (keyType_ == 'N') {
    number = CbExpr4Double(b, keyExpr_);
  } else {
    const char* s = b->expr4str(keyExpr_);
    std::string v = s ? s : "";
    text = v.substr(0, std::min(v.size(), static_cast<size_t>(keyLength_)));
  }
  return true;
}

// Expects the record image without its header and uses keyExpr_ as it stands, so
// PrepareKeyExpression must have run for the wanted field count. It returns the engine's code: 0
// for a match, cbR4After when the engine stopped at the next higher key.
int TCB4Table::SeekKey(TRecordBuffer KeyBuffer) {
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  if (!keyExpr_) DatabaseError("Error in tag evaluation", this);
  CopyToEngine(KeyBuffer);
  if (keyType_ == 'N') return b->d4seekDouble(handle_, CbExpr4Double(b, keyExpr_));
  if (keyType_ != 'C') DatabaseError("Error in tag evaluation", this);
  const char* s = b->expr4str(keyExpr_);
  std::string v = s ? s : "";
  v = v.substr(0, std::min(v.size(), static_cast<size_t>(keyLength_)));
  // The explicit length allows a search on leading characters, as needed when the key was cut to
  // fewer fields.
  return b->d4seekN(handle_, v.data(), static_cast<short>(v.size()));
}

// Starts editing one of the key buffers: 0 is the search key, 1 and 2 are the range limits being
// edited. 3 and 4 hold the limits last applied, and 5 is the backup taken here.
void TCB4Table::BeginKeyEdit(int buffer, bool clear) {
  CheckBrowseMode();
  currentKeyIndex_ = buffer;
  currentKey_ = KeyBuffer(buffer);
  // The backup must be made before the buffer is cleared, or cancelling would bring back blanks
  // instead of the former key.
  std::memcpy(KeyBuffer(5), currentKey_, static_cast<size_t>(recordWidth_) + 8);
  if (clear) InitKeyBuffer(currentKey_);
  // Read after the clearing, so a new key starts unmodified, while one that is edited again keeps
  // its mark even if nothing more is changed.
  bool modified = Header(currentKey_)->modified != 0;
  SetState(dsSetKey);
  if (modified) SetModified();
  DataEvent(deDataSetChange, 0);
}

// Ends what BeginKeyEdit started. Keeping can set the modified mark but does not remove it; not
// keeping copies header and record image back from the backup.
void TCB4Table::EndKeyEdit(bool keep) {
  DataEvent(deCheckBrowseMode, 0);
  if (keep) {
    if (Modified()) Header(currentKey_)->modified = 1;
  } else {
    std::memcpy(currentKey_, KeyBuffer(5), static_cast<size_t>(recordWidth_) + 8);
  }
  SetState(dsBrowse);
  DataEvent(deDataSetChange, 0);
}

void TCB4Table::SetKey() { BeginKeyEdit(0, true); }
void TCB4Table::EditKey() { BeginKeyEdit(0, false); }
// The range calls only edit the pending limits. Nothing is restricted until ApplyRange compares
// them with the applied ones.
void TCB4Table::SetRangeStart() { BeginKeyEdit(1, true); }
void TCB4Table::SetRangeEnd() { BeginKeyEdit(2, true); }
void TCB4Table::EditRangeStart() { BeginKeyEdit(1, false); }
void TCB4Table::EditRangeEnd() { BeginKeyEdit(2, false); }

// Reads the buffer edited last, and is false until a key has been edited.
bool TCB4Table::KeyExclusive() const {
  return currentKey_ && reinterpret_cast<const KeyHeader*>(currentKey_)->exclusive != 0;
}

void TCB4Table::SetKeyExclusive(bool value) {
  if (State() != dsSetKey) DatabaseError(DBMsg::NotEditing, this);
  Header(currentKey_)->exclusive = value ? 1 : 0;
}

int TCB4Table::KeyFieldCount() const {
  return currentKey_ ? reinterpret_cast<const KeyHeader*>(currentKey_)->fieldCount : 0;
}

// Can be set only while a key is being edited. A count of 0 means the whole key, see
// PrepareKeyExpression.
void TCB4Table::SetKeyFieldCount(int value) {
  if (State() != dsSetKey) DatabaseError(DBMsg::NotEditing, this);
  Header(currentKey_)->fieldCount = value;
}

bool TCB4Table::GotoKey() {
  CheckBrowseMode();
  DoBeforeScroll();
  char* kb = KeyBuffer(0);
  PrepareKeyExpression(Header(kb)->fieldCount);
  UpdateCursorPos();
  int rc = SeekKey(kb + 8);
  // A matching key is not enough: the record must also pass TestRecord, or the search counts as a
  // miss.
  bool found = rc == 0 && TestRecord() == 0;
  if (found) {
    pendingReturn_ = pendingAppend_ = 0;
    ResyncCurrent();
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
  } else {
    CursorPosChanged();
    // The seek has moved the engine, so after a miss it is put back on the record the dataset
    // still shows.
    if (HasRecord()) InternalSetToRecord(ActiveBuffer());
  }
  // The expression may have been cut to the key's field count. The full one is prepared again for
  // later use.
  PrepareKeyExpression(0);
  return found;
}

void TCB4Table::GotoNearest() {
  CheckBrowseMode();
  DoBeforeScroll();
  char* kb = KeyBuffer(0);
  PrepareKeyExpression(Header(kb)->fieldCount);
  int rc = SeekKey(kb + 8);
  PrepareKeyExpression(0);
  pendingReturn_ = pendingAppend_ = 0;
  if (rc == 0 || rc == cbR4After) {
    // The seek may stop on a record that does not pass the tests, so the search goes on forward to
    // the next one that does.
    if (TestRecord() != 0) SkipTested(1, false);
    ResyncCurrent();
  } else {
    // No key is equal or higher, so the nearest record is the last one.
    Last();
    return;
  }
  DataEvent(deDataSetChange, 0);
  DoAfterScroll();
}

bool TCB4Table::FindKey(const std::vector<Variant>& KeyValues) {
  SetKey();
  try {
    for (size_t i = 0; i < KeyValues.size(); ++i) IndexField(static_cast<int>(i))->SetAsVariant(KeyValues[i]);
    // The count follows the values given, so two values on a three-field index search on the first
    // two fields.
    Header(currentKey_)->fieldCount = static_cast<int32_t>(KeyValues.size());
  } catch (...) {
    // Cancelling takes the dataset out of key editing when a value cannot be assigned or there are
    // more values than index fields.
    Cancel();
    throw;
  }
  Post();
  return GotoKey();
}

void TCB4Table::FindNearest(const std::vector<Variant>& KeyValues) {
  SetKey();
  for (size_t i = 0; i < KeyValues.size(); ++i) IndexField(static_cast<int>(i))->SetAsVariant(KeyValues[i]);
  Header(currentKey_)->fieldCount = static_cast<int32_t>(KeyValues.size());
  Post();
  GotoNearest();
}

// ---- ranges ------------------------------------------------------------------

bool TCB4Table::ApplyRange() {
  if (State() != dsSetKey && Active()) CheckBrowseMode();
  // Without key buffers there is nothing to apply.
  if (keyBuffers_.empty()) return false;
  size_t n = static_cast<size_t>(recordWidth_) + 8;
  // Limits equal to the applied ones change nothing. False tells the caller so, and the cursor
  // stays where it is.
  if (std::memcmp(KeyBuffer(1), KeyBuffer(3), n) == 0 && std::memcmp(KeyBuffer(2), KeyBuffer(4), n) == 0)
    return false;
  std::string st, en;
  double sn = 0, enn = 0;
  // Each side is computed with its own field count, so the start may use more leading fields than
  // the end.
  bool hs = KeyOf(KeyBuffer(1), st, sn);
  char startType = keyType_;
  bool he = KeyOf(KeyBuffer(2), en, enn);
  (void)startType;
  rangeActive_ = true;
  hasStartKey_ = hs;
  hasEndKey_ = he;
  startKey_ = st;
  endKey_ = en;
  startNum_ = sn;
  endNum_ = enn;
  startExclusive_ = Header(KeyBuffer(1))->exclusive != 0;
  endExclusive_ = Header(KeyBuffer(2))->exclusive != 0;
  // The applied copies are taken only after both keys were computed, so an error there leaves the
  // former limits on record.
  std::memcpy(KeyBuffer(3), KeyBuffer(1), n);
  std::memcpy(KeyBuffer(4), KeyBuffer(2), n);
  if (options_ & cb4SequencedByPosition) {
    TZQ1PtrCBDLL* b = GetPtrCBDLL();
    auto savedPending = pending_;
    char* tmp = TempBuffer();
    // Reading forward from the first position gives the first record of the range, and reading
    // back from the last position gives the last. With positions 0.25 and 0.75 the start is 0.25
    // and the span 0.5. The pending position is put back afterwards, since this is only a
    // measurement.
    pending_ = ppFirst;
    rangeS_ = 0.0;
    rangeD_ = 1.0;
    if (GetRecord(tmp, gmNext, false) == grOK) rangeS_ = CbD4Position(b, handle_);
    pending_ = ppLast;
    if (GetRecord(tmp, gmPrior, false) == grOK) {
      rangeD_ = CbD4Position(b, handle_) - rangeS_;
      if (rangeD_ < 0) rangeD_ = 0.0;
    }
    pending_ = savedPending;
  }
  if (Active() && State() == dsBrowse) First();
  return true;
}

// Sets both limits from finished key values and leaves the key buffers alone. The limits are
// inclusive and apply to the whole key. Text and number are both stored, because only the type of
// the tag decides which one counts.
void TCB4Table::SetRangeKeyBounds(const std::string& Low, double LowNumber, const std::string& High,
                                  double HighNumber) {
  PrepareKeyExpression(0);
  rangeActive_ = true;
  hasStartKey_ = hasEndKey_ = true;
  startExclusive_ = endExclusive_ = false;
  startKey_ = Low;
  endKey_ = High;
  startNum_ = LowNumber;
  endNum_ = HighNumber;
  rangeS_ = 0.0;
  rangeD_ = 1.0;
}

// Returns true only if an applied limit was really removed, so that CancelRange knows whether to
// read the records again. Buffers 1 and 2 are kept: with 3 and 4 blank, a later ApplyRange sees a
// difference and applies the same limits again.
bool TCB4Table::ClearRange() {
  rangeActive_ = false;
  rangeS_ = 0.0;
  rangeD_ = 1.0;
  if (keyBuffers_.empty()) return false;
  if (Header(KeyBuffer(3))->modified || Header(KeyBuffer(4))->modified) {
    hasStartKey_ = hasEndKey_ = false;
    startKey_.clear();
    endKey_.clear();
    InitKeyBuffer(KeyBuffer(3));
    InitKeyBuffer(KeyBuffer(4));
    return true;
  }
  return false;
}

void TCB4Table::CancelRange() {
  CheckBrowseMode();
  // The engine is put on the current record first, so that Resync reads the neighbours of that
  // record without the range.
  UpdateCursorPos();
  if (ClearRange()) Resync();
}

// Fills the start key and then the end key, each with its own field count, and applies both. Fewer
// values than index fields limit the range by the leading fields only.
void TCB4Table::SetRange(const std::vector<Variant>& StartValues, const std::vector<Variant>& EndValues) {
  SetRangeStart();
  for (size_t i = 0; i < StartValues.size(); ++i) IndexField(static_cast<int>(i))->SetAsVariant(StartValues[i]);
  Header(currentKey_)->fieldCount = static_cast<int32_t>(StartValues.size());
  Post();
  SetRangeEnd();
  for (size_t i = 0; i < EndValues.size(); ++i) IndexField(static_cast<int>(i))->SetAsVariant(EndValues[i]);
  Header(currentKey_)->fieldCount = static_cast<int32_t>(EndValues.size());
  Post();
  ApplyRange();
}

// ---- master/detail -------------------------------------------------------------

TDataSource* TCB4Table::MasterSource() const { return masterLink_->DataSource(); }

void TCB4Table::SetMasterSource(TDataSource* value) {
  // A table that depends on itself through its master would trigger its own updates without end.
  if (value && value->IsLinkedTo(this)) DatabaseError(DBMsg::CircularDataLink, this);
  masterLink_->SetDataSource(value);
}

std::string TCB4Table::MasterFields() const { return masterLink_->FieldNames(); }
void TCB4Table::SetMasterFields(const std::string& value) { masterLink_->SetFieldNames(value); }

// Limits the table to the records that belong to the current master record by building one key
// from the master fields and using it as start and end alike.
void TCB4Table::ApplyMasterRange(bool changed) {
  auto& mf = masterLink_->Fields();
  if (keyBuffers_.empty() || mf.empty()) return;
  // In dsSetKey the fields write into currentKey_, so Assign fills the range buffer and not the
  // current record. State and pointer are restored on both ways out.
  TDataSetState old = SetTempState(dsSetKey);
  char* saved = currentKey_;
  currentKey_ = KeyBuffer(1);
  try {
    InitKeyBuffer(currentKey_);
    // Without this mark KeyOf would report no key and the range would be open on both sides.
    Header(currentKey_)->modified = 1;
    for (size_t i = 0; i < mf.size(); ++i) {
      // Master fields beyond the fields of the index have no place in the key and are left out.
      if (i >= indexFields_.size()) break;
      indexFields_[i]->Assign(*mf[i]);
    }
    Header(currentKey_)->fieldCount = static_cast<int32_t>(mf.size());
  } catch (...) {
    currentKey_ = saved;
    RestoreState(old);
    throw;
  }
  currentKey_ = saved;
  RestoreState(old);
  std::memcpy(KeyBuffer(2), KeyBuffer(1), static_cast<size_t>(recordWidth_) + 8);
  // If the master moved to a record with the same key, ApplyRange returns false and the detail
  // table keeps its position.
  bool differs = ApplyRange();
  if (changed && differs && State() == dsBrowse) First();
}

void TCB4Table::MasterChanged(TObject* /*sender*/) {
  if (!Active()) return;
  CheckBrowseMode();
  ApplyMasterRange(true);
}

void TCB4Table::MasterDisabled(TObject* /*sender*/) {
  // Without an active master the detail table shows its records without a range again.
  if (Active()) CancelRange();
}

// ---- filters -------------------------------------------------------------------

void TCB4Table::ParseFilter(const std::string& text) {
  // The old expression is released first, so an empty text simply leaves no filter expression.
  // Parsing needs the open table in handle_, because the text names its fields.
  FreeExpr(filterExpr_);
  if (text.empty()) return;
  filterExpr_ = CbExpr4Parse(GetPtrCBDLL(), handle_, text);
  if (!filterExpr_) CheckCB4Error(EngineErrorCode() ? EngineErrorCode() : cbErrExpr);
}

void TCB4Table::SetFilterText(const std::string& value) {
  if (Active()) {
    CheckBrowseMode();
    if (value != filterText_) {
      ParseFilter(value);
      if (filtered_) CursorPosChanged();
    }
    filterText_ = value;
    // Filtering takes effect only if it is switched on and there is something to test, either a
    // parsed text or an event handler.
    filterActive_ = filtered_ && (filterExpr_ || OnFilterRecord);
    if (filtered_) First();
    return;
  }
  // A closed table cannot parse the text, so it is only remembered here.
  filterText_ = value;
}

void TCB4Table::SetFiltered(bool value) {
  if (Active()) {
    CheckBrowseMode();
    if (value == filtered_) return;
    filtered_ = value;
    filterActive_ = value && (filterExpr_ || OnFilterRecord);
    // The current record may not belong to the new set of records, so the table starts again at
    // the first one.
    First();
    return;
  }
  filtered_ = value;
}

// ---- Locate and Lookup ----------------------------------------------------------

namespace {
bool IsPlainAscii(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
}  // namespace

// Builds one xBase condition from fields and values, joined with .AND., with a missing value
// treated as null. The result can be empty when each term was left to LocateRecord, which then
// uses ".T.".
std::string TCB4Table::LocateExpression(const std::vector<TField*>& Fields, const std::vector<Variant>& Values,
                                        TLocateOptions Options) {
  std::string result;
  for (size_t i = 0; i < Fields.size(); ++i) {
    TField* f = Fields[i];
    const Variant& v = i < Values.size() ? Values[i] : Variant::Null();
    bool isString = f->DataType() == ftString || f->DataType() == ftFixedChar || f->DataType() == ftWideString;
    std::string name = f->FieldName;
    std::string term;
    if (isString && (Options & loCaseInsensitive) && !IsPlainAscii(VarToStr(v))) {
      // The engine's UPPER changes a..z only: a text with accented letters
      // is compared by LocateRecord on the field's text instead.
      continue;
    }
    if (isString) {
      std::string value = VarToStr(v);
      if (Options & loCaseInsensitive) {
        // The case is changed while the value is still Windows text; the translation to OEM must
        // come after it.
        value = AnsiUpperCase(value);
        name = "UPPER(" + name + ")";
      }
      // The field holds OEM text: the value is compared in the same form, or
      // any accented letter would never match.
      if (f->Transliterate) value = AnsiToOem(value);
      bool sq = value.find('\'') != std::string::npos, dq = value.find('"') != std::string::npos;
      int width = RecordFieldWidth(f);
      // Only the last field may match partially: "Sm" gives LEFT(NAME,2)='Sm', while the fields
      // before it must match in full.
      if (i + 1 == Fields.size() && (Options & loPartialKey)) {
        if (!sq) term = Format("LEFT(%s,%d)='%s'", name.c_str(), static_cast<int>(value.size()), value.c_str());
        else if (!dq) term = Format("LEFT(%s,%d)=\"%s\"", name.c_str(), static_cast<int>(value.size()), value.c_str());
        else term = QuotedPieces(name, value, 1);
      } else {
        // The blank keeps "ABC" from matching "ABCD"; a value that fills the
        // whole field needs none (and would never match with it).
        std::string padded = value;
        // With a width of 10, "ABC" becomes 'ABC ' with one blank, while a value of 10 characters
        // is left as it is.
        if (width < 0 || static_cast<int>(value.size()) < width) padded += ' ';
        if (!sq) term = Format("%s='%s'", name.c_str(), padded.c_str());
        else if (!dq) term = Format("%s=\"%s\"", name.c_str(), padded.c_str());
        else {
          term = QuotedPieces(name, padded, 1);
          int rest = width - static_cast<int>(padded.size());
          // The pieces cover only the padded text, so the rest of the field must start with a
          // blank: with width 10 and 6 characters compared, RIGHT(NAME,4) has to begin with one.
          if (rest > 0) term = Format("%s .AND. RIGHT(%s,%d)=' '", term.c_str(), name.c_str(), rest);
        }
      }
    } else {
      switch (f->DataType()) {
        case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint:
          // A null number is searched as 0.
          term = v.IsNull() ? Format("%s=0", name.c_str())
                            : Format("%s=%s", name.c_str(), IntToStr(v.AsInt64()).c_str());
          break;
        case ftBoolean:
          term = Format("%s=%s", name.c_str(), v.AsBoolean() ? ".T." : ".F.");
          break;
        case ftFloat: case ftCurrency: {
          if (v.IsNull()) { term = Format("%s=0", name.c_str()); break; }
          std::string t = FloatToStr(v.AsDouble());
          // FloatToStr uses the local decimal separator, but the expression needs a point: "12,5"
          // becomes 12.5.
          std::replace(t.begin(), t.end(), FormatSettings.DecimalSeparator, '.');
          term = Format("%s=%s", name.c_str(), t.c_str());
          break;
        }
        case ftDate: case ftDateTime:
          // Dates are compared as text such as "20240315", so the time of a date-time value plays
          // no part. A null date looks for a blank one.
          term = v.IsNull() ? Format("DTOS(%s)=\" \"", name.c_str())
                            : Format("DTOS(%s)=\"%s\"", name.c_str(), FormatDateTime("yyyymmdd", v.AsDate()).c_str());
          break;
        default:
          term = Format("%s=%s", name.c_str(), VarToStr(v).c_str());
          break;
      }
    }
    result = result.empty() ? term : Format("%s .AND. %s", result.c_str(), term.c_str());
  }
  return result;
}

// Searches by index seek when the selected tag fits, otherwise by scanning with the condition as a
// temporary filter. The record found is left in the temporary buffer, which Lookup reads. The
// engine ends on the found record if MoveCursor is set, and otherwise on the record it started
// from.
bool TCB4Table::LocateRecord(const std::string& KeyFields, const std::vector<Variant>& KeyValues,
                             TLocateOptions Options, bool MoveCursor) {
  CheckBrowseMode();
  CursorPosChanged();
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  TRecordBuffer tmp = TempBuffer();
  std::vector<TField*> fields;
  for (const std::string& n : SplitFieldNames(KeyFields)) fields.push_back(FieldByName(n));
  long restore = HasRecord() ? BufferRecNo(ActiveBuffer()) : b->d4recNoLow(handle_);
  long target = restore;
  bool found = false;
  std::string expr = LocateExpression(fields, KeyValues, Options);

  // With a usable tag: seek the key, then test the condition on the records
  // with that key.
  bool useIndex = !fields.empty() && fields.size() <= indexFields_.size() && selectedTag_;
  bool anyString = false;
  for (size_t i = 0; useIndex && i < fields.size(); ++i) {
    // The search fields must be the leading fields of the tag in the same order, or the seek would
    // build its key from the wrong columns.
    useIndex = indexFields_[i] == fields[i];
    if (fields[i]->DataType() == ftString) anyString = true;
  }
  // With text in the key, the tag must treat case as the search does; otherwise equal keys would
  // not stand for equal matches.
  if (useIndex && anyString && (((Options & loCaseInsensitive) != 0) != caseInsensitiveIndex_)) useIndex = false;
  // Text compared without regard to case is tested on the field's text.
  struct FoldedTerm {
    TField* field;
    std::string value;
    bool partial;
  };
  std::vector<FoldedTerm> folded;
  if (Options & loCaseInsensitive)
    for (size_t i = 0; i < fields.size(); ++i) {
      TField* f = fields[i];
      if (f->DataType() != ftString && f->DataType() != ftFixedChar && f->DataType() != ftWideString) continue;
      std::string value = VarToStr(i < KeyValues.size() ? KeyValues[i] : Variant::Null());
      if (IsPlainAscii(value)) continue;  // the engine's condition serves
      bool partial = i + 1 == fields.size() && (Options & loPartialKey);
      // A full comparison ignores trailing blanks on both sides. A partial value keeps them, since
      // there they are part of the text looked for.
      if (!partial) value = TrimRight(value);
      folded.push_back({f, AnsiUpperCase(value), partial});
    }
  // The engine's condition lacks the folded terms, so only the scan, which tests them in its
  // record handler, can give the right answer.
  if (!folded.empty()) useIndex = false;
  if (expr.empty()) expr = ".T.";
  if (useIndex && (Options & loPartialKey)) useIndex = false;
  if (useIndex) {
    // In dsFilter the fields write to filterBuffer_, so the values land in the temporary buffer
    // and the current record is not touched.
    TDataSetState old = SetTempState(dsFilter);
    TRecordBuffer savedFilter = filterBuffer_;
    filterBuffer_ = tmp;
    CbExprH* e = nullptr;
    try {
      InternalInitRecord(tmp);
      for (size_t i = 0; i < fields.size(); ++i) fields[i]->SetAsVariant(i < KeyValues.size() ? KeyValues[i] : Variant::Null());
      PrepareKeyExpression(static_cast<int>(fields.size()));
      int rc = SeekKey(tmp);
      if (rc == 0 || rc == cbR4After) {
        e = CbExpr4Parse(b, handle_, expr);
        if (!e) CheckCB4Error(EngineErrorCode() ? EngineErrorCode() : cbErrExpr);
        while (true) {
          // The condition and TestRecord run in the caller's state; dsFilter comes back right
          // after them, so that the clean-up below finds the same state in every case.
          RestoreState(old);
          bool ok = b->expr4true(e) > 0;
          int test = ok ? TestRecord() : 0;
          SetTempState(dsFilter);
          // Equal keys stand next to each other, so the first record that fails the condition ends
          // the search. One that meets it but fails TestRecord is only skipped.
          if (!ok) break;
          if (rc == 0 && test == 0) { found = true; break; }
          rc = b->d4skip(handle_, 1);
          if (rc != 0) break;
        }
      }
    } catch (...) {
      FreeExpr(e);
      filterBuffer_ = savedFilter;
      RestoreState(old);
      PrepareKeyExpression(0);
      throw;
    }
    FreeExpr(e);
    filterBuffer_ = savedFilter;
    RestoreState(old);
    PrepareKeyExpression(0);
    if (found) {
      CopyFromEngine(tmp);
      if (MoveCursor) {
        pendingReturn_ = 0;
        target = b->d4recNoLow(handle_);
      }
    }
  } else {
    auto savedPending = pending_;
    CbExprH* savedFilter = filterExpr_;
    bool savedActive = filterActive_;
    // The brackets keep an .OR. in the user's filter from reaching into the search condition: (A=1
    // .OR. B=2) .AND. (NAME='X ').
    std::string full = (filtered_ && !filterText_.empty())
                           ? Format("(%s) .AND. (%s)", filterText_.c_str(), expr.c_str())
                           : expr;
    filterExpr_ = CbExpr4Parse(b, handle_, full);
    if (!filterExpr_) {
      // The saved filter goes back before the error is raised, or the table would be left without
      // its expression.
      filterExpr_ = savedFilter;
      CheckCB4Error(EngineErrorCode() ? EngineErrorCode() : cbErrExpr);
    }
    auto savedOnFilter = OnFilterRecord;
    // The user's handler counts only while filtering is on. Since filterActive_ is forced on
    // below, it would otherwise reject records in an unfiltered table.
    if (!filtered_) OnFilterRecord = nullptr;
    if (!folded.empty()) {
      // Field texts arrive as Windows-1252 whether the table stores OEM
      // (translated on reading) or Windows-1252: one folding serves both.
      TFilterRecordEvent user = OnFilterRecord;
      // The handler holds a reference to the local list of terms, so it must be replaced before
      // this method returns; both ways out do that. The user's handler runs first, and the terms
      // are tested only on records it accepts.
      OnFilterRecord = [user, &folded](TDataSet* ds, bool& accept) {
        if (user) user(ds, accept);
        for (size_t i = 0; accept && i < folded.size(); ++i) {
          std::string text = AnsiUpperCase(folded[i].field->AsString());
          accept = folded[i].partial ? text.compare(0, folded[i].value.size(), folded[i].value) == 0
                                     : TrimRight(text) == folded[i].value;
        }
      };
    }
    filterActive_ = true;
    // The scan starts at the first record, whatever the current position is.
    pending_ = ppFirst;
    try {
      found = GetRecord(tmp, gmNext, false) == grOK;
    } catch (...) {
      FreeExpr(filterExpr_);
      filterExpr_ = savedFilter;
      filterActive_ = savedActive;
      OnFilterRecord = savedOnFilter;
      pending_ = savedPending;
      throw;
    }
    FreeExpr(filterExpr_);
    filterExpr_ = savedFilter;
    filterActive_ = savedActive;
    OnFilterRecord = savedOnFilter;
    pending_ = savedPending;
    if (found && MoveCursor) target = BufferRecNo(tmp);
  }
  if (target > 0) {
    long n = b->d4recCountDo(handle_);
    // The target can lie past the last record. The engine is then moved one step beyond the bottom
    // instead of to a record number, and a find stands only if that really reaches the end of the
    // file.
    if (n < target) {
      b->d4bottom(handle_);
      int rc = b->d4skip(handle_, 1);
      found = found && rc == cbR4Eof;
    } else if (CbD4Go(b, handle_, target) != 0) {
      found = false;
    }
  }
  if (!found) ResetEngineError();
  return found;
}

bool TCB4Table::Locate(const std::string& KeyFields, const std::vector<Variant>& KeyValues,
                       TLocateOptions Options) {
  DoBeforeScroll();
  bool found = LocateRecord(KeyFields, KeyValues, Options, true);
  if (found) {
    ResyncCurrent();
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
  } else {
    CursorPosChanged();
  }
  return found;
}

Variant TCB4Table::Lookup(const std::string& KeyFields, const std::vector<Variant>& KeyValues,
                          const std::string& ResultFields) {
  // The cursor is not to move, so the match is available only in the temporary buffer.
  if (!LocateRecord(KeyFields, KeyValues, 0, false)) {
    CursorPosChanged();
    return Variant::Null();
  }
  CursorPosChanged();
  TRecordBuffer tmp = TempBuffer();
  // Calculated fields are filled in for the found record, so they can serve as the result as well.
  CalculateFields(tmp);
  TRecordBuffer saved = CalcBuffer();
  SetCalcBuffer(tmp);
  // In this state the fields read from the calculation buffer, which now is the found record.
  // State and buffer are restored even if the field name is wrong.
  TDataSetState old = SetTempState(dsCalcFields);
  Variant v;
  try {
    std::vector<std::string> names = SplitFieldNames(ResultFields);
    if (names.size() != 1) DatabaseError("Lookup returns one field", this);
    v = FieldByName(names[0])->AsVariant();
  } catch (...) {
    RestoreState(old);
    SetCalcBuffer(saved);
    throw;
  }
  RestoreState(old);
  SetCalcBuffer(saved);
  return v;
}

// ---- creating and deleting tables ------------------------------------------

void TCB4Table::DeleteTable() {
  CheckInactive();
  TCB4Database* db = FindCB4Database(this);
  if (!db->Connected()) db->Open();
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  CbTable* h = b->d4open(Ctx(), GetFileName().c_str());
  if (!h) CheckCB4Error(EngineErrorCode() ? EngineErrorCode() : cbErrOpen);
  CbTable* saved = handle_;
  // OpenIndexFile works on handle_, so the new handle is lent to it for the loop and the old value
  // put back after it.
  handle_ = h;
  for (int i = 0; i < indexFiles_->Count(); ++i) {
    // An index file that cannot be opened does not stop the deletion. The others are opened so
    // that the engine can remove them together with the table.
    try { OpenIndexFile(indexFiles_->Get(i)); } catch (...) {}
  }
  handle_ = saved;
  // d4remove closes the table as well, so no d4close follows.
  int rc = b->d4remove(h);
  CheckCB4ErrorNegative(rc);
}

// Creates the table file from FieldDefs, its production index from the matching definitions, and
// then one index file for each name in indexFiles_. An existing table of that name is deleted
// first.
void TCB4Table::CreateTable() {
  CheckInactive();
  TCB4Database* db = FindCB4Database(this);
  if (!db->Connected()) db->Open();
  // Usually there is no old table, and that failure must not stop the creation. The error it
  // leaves in the engine is cleared next.
  try { DeleteTable(); } catch (...) {}
  ResetEngineError();
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  std::vector<std::string> names;
  std::vector<CbFieldInfo> fields;
  // Without definitions the dataset's own fields supply them. Only data fields count, since
  // calculated and lookup fields have no column.
  if (FieldDefs().Count() == 0 && Fields().Count() > 0) {
    for (int i = 0; i < Fields().Count(); ++i) {
      TField* f = Fields()[i];
      if (f->FieldKind != fkData) continue;
      TFieldDef& d = FieldDefs().Add(f->FieldName, f->DataType(), f->Size, f->Required);
      if (auto* ff = dynamic_cast<TFloatField*>(f)) d.Precision = ff->Precision;
    }
  }
  names.reserve(static_cast<size_t>(FieldDefs().Count()));
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    const TFieldDef& d = FieldDefs()[i];
    names.push_back(d.Name);
    CbFieldInfo fi{};
    int type;
    int len = d.Size, dec = d.Precision;
    // Number types get a fixed width whatever the definition says: ftInteger becomes N with 11
    // places and no decimals, ftCurrency N with 20 and 4. Text types keep the size of their
    // definition.
    switch (d.DataType) {
      case ftString: case ftFixedChar: case ftWideString: case ftBCD: type = 'C'; break;
      case ftSmallint: case ftWord: type = 'N'; len = 6; dec = 0; break;
      case ftInteger: case ftAutoInc: type = 'N'; len = 11; dec = 0; break;
      case ftLargeint: type = 'N'; len = 20; dec = 0; break;
      case ftFloat: type = 'F'; len = 20; dec = 4; break;
      case ftCurrency: type = 'N'; len = 20; dec = 4; break;
      case ftBoolean: type = 'L'; break;
      case ftDate: case ftDateTime: type = 'D'; break;
      case ftBytes: case ftVarBytes: case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: type = 'M'; break;
      case ftParadoxOle: case ftDBaseOle: case ftTypedBinary: type = 'G'; break;
      default: type = -1; break;
    }
    fi.type = static_cast<int16_t>(type);
    fi.len = static_cast<uint16_t>(std::max(len, 0));
    fi.dec = static_cast<uint16_t>(std::max(dec, 0));
    fields.push_back(fi);
  }
  // The name pointers are taken only when the list is complete, because a growing vector may move
  // its strings.
  for (size_t i = 0; i < fields.size(); ++i) fields[i].name = names[i].data();
  // The engine gets no count; an empty entry ends the field list, and likewise the tag lists
  // below.
  fields.push_back(CbFieldInfo{});

  struct TagSet { std::vector<std::string> names, exprs; std::vector<CbTagInfo> tags; };
  // Collects the tags of the definitions that pick accepts. The first loop stores all names and
  // expressions, the second takes pointers to them, since a growing vector could move the texts.
  // Returning the set keeps the pointers valid, because moving a vector does not move its
  // elements.
  auto tagsFor = [&](auto pick) {
    TagSet s;
    for (int i = 0; i < IndexDefs().Count(); ++i) {
      TIndexDef& d = IndexDefs()[i];
      if (!pick(d)) continue;
      s.names.push_back(d.Name);
      std::string expr;
      if (d.Options & ixExpression) expr = d.Expression;
      else {
        std::vector<std::string> fl = SplitFieldNames(d.Fields);
        // Parts of different types cannot simply be added, so each column is turned into text: QTY
        // and DAY give "STR(QTY,11,0) + DTOS(DAY)". DecodeTag recognises exactly these forms and
        // finds the fields again.
        if ((options_ & cb4CompositeIndex) && fl.size() > 1) {
          for (const std::string& n : fl) {
            int k = FieldDefs().IndexOf(n);
            std::string part = n;
            if (k >= 0) {
              // The columns were built from FieldDefs in the same order, so the position of the
              // definition is also that of the column with its final type and width.
              size_t kk = static_cast<size_t>(k);
              char t = static_cast<char>(fields[kk].type);
              if (t == 'C' && (d.Options & ixCaseInsensitive)) part = "UPPER(" + n + ")";
              else if (t == 'D') part = "DTOS(" + n + ")";
              else if (t == 'F' || t == 'N') part = Format("STR(%s,%d,%d)", n.c_str(), fields[kk].len, fields[kk].dec);
              else if (t == 'L') part = "IIF(" + n + ",'T','F')";
            }
            expr += (expr.empty() ? "" : " + ") + part;
          }
        } else {
          expr = d.Fields;
        }
      }
      s.exprs.push_back(expr);
    }
    int k = 0;
    for (int i = 0; i < IndexDefs().Count(); ++i) {
      TIndexDef& d = IndexDefs()[i];
      if (!pick(d)) continue;
      CbTagInfo t{};
      t.name = s.names[static_cast<size_t>(k)].data();
      t.expression = s.exprs[static_cast<size_t>(k)].c_str();
      t.filter = nullptr;
      t.unique = (d.Options & ixUnique) ? 25 : 0;
      t.descending = (d.Options & ixDescending) ? 10 : 0;
      s.tags.push_back(t);
      ++k;
    }
    s.tags.push_back(CbTagInfo{});
    return s;
  };
  std::string own = FileStem(GetFileName());
  // Only the stems are compared, without regard to case, so "ORDERS.CDX" belongs to the table
  // "C:\data\orders.dbf".
  auto sameFile = [](const std::string& a, const std::string& b) { return SameText(FileStem(a), FileStem(b)); };
  // Definitions without a source belong to the production index too.
  TagSet prod = tagsFor([&](TIndexDef& d) { return d.Source.empty() || sameFile(d.Source, own); });
  CbTable* h;
  // A list of size 1 holds just the end entry, so the engine gets null instead of an empty tag
  // list.
  if (options_ & cb4ProductionIndex)
    h = b->d4create(Ctx(), GetFileName().c_str(), fields.data(), prod.tags.size() > 1 ? prod.tags.data() : nullptr);
  else
    h = b->d4create(Ctx(), GetFileName().c_str(), fields.data(), nullptr);
  if (!h) CheckCB4Error(EngineErrorCode() ? EngineErrorCode() : cbErrCreate);
  try {
    for (int i = 0; i < indexFiles_->Count(); ++i) {
      std::string entry = indexFiles_->Get(i);
      TagSet s = tagsFor([&](TIndexDef& d) { return !d.Source.empty() && sameFile(d.Source, entry); });
      CbTable* saved = handle_;
      // IndexFilePath asks the engine about handle_, so the new table stands in for it during this
      // call.
      handle_ = h;
      std::string path = IndexFilePath(entry);
      handle_ = saved;
      CbIndexH* ix = b->i4create(h, path.c_str(), s.tags.data());
      if (!ix) CheckCB4Error(EngineErrorCode() ? EngineErrorCode() : cbErrCreate);
    }
  } catch (...) {
    // The new table is not in handle_, so nothing else would close it after a failed index file.
    b->d4close(h);
    throw;
  }
  CheckCB4ErrorNegative(b->d4close(h));
}
