// Key searches, key ranges, temporary sort indexes and condition words of the
// framework table.
#include <chrono>
#include <cstring>
#include <thread>

#include "core/ZQ7Funcions.h"
#include "platform/cb/CbCodes.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"

// Just the first value counts: the table, the field names and further values are ignored, and an
// empty list gives an empty key.
std::string DefaultBuildKeyText(TZQ7Taula*, const std::vector<std::string>&, const std::vector<std::string>& Values) {
  return Values.empty() ? std::string() : TrimBoth(Values[0]);
}

TBuildKeyText BuildKeyText = DefaultBuildKeyText;

namespace {

// A null BuildKeyText falls back to the default builder, so clearing the hook does not break the
// searches.
std::string KeyOf(TZQ7Taula* t, const std::vector<std::string>& names, const std::vector<std::string>& values) {
  return (BuildKeyText ? BuildKeyText : DefaultBuildKeyText)(t, names, values);
}

// Drops control bytes as well as blanks. The unsigned cast matters: where char is signed, bytes
// above 127 would compare below a blank and accented endings would be cut off.
std::string TrimTrailing(std::string s) {
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  return s;
}

// The selected tag's key of the current engine record: its text, or its
// number for a numeric tag.
bool CurrentKey(TZQ7Taula* t, std::string& text, double& number, bool& numeric) {
  TZQ1PtrCBDLL* b = t->GetPtrCBDLL();
  CbTable* h = t->Handle();
  CbTagH* tag = b->d4tagSelected(h);
  if (!tag) return false;
  // The tag's expression is parsed anew on each call and evaluated for the record the engine
  // stands on. Without a selected tag, or when parsing fails, the result is false and the output
  // arguments keep their values.
  const char* src = b->t4exprCB(tag);
  CbExprH* e = CbExpr4Parse(b, h, src ? src : "");
  if (!e) return false;
  char type = static_cast<char>(CbExpr4Type(b, e));
  numeric = type == 'N' || type == 'n' || type == 'F' || type == 'B' || type == 'I' || type == 'Y';
  if (numeric) number = CbExpr4Double(b, e);
  else {
    const char* s = b->expr4str(e);
    int len = b->expr4lenCB(e);
    // The text is cut at the expression's length or at the first zero byte, whichever comes first;
    // a negative length counts as 0.
    text = s ? std::string(s, std::min<size_t>(std::strlen(s), static_cast<size_t>(len > 0 ? len : 0))) : "";
  }
  // Both branches have copied their result by now, so the parsed expression can be released.
  CbExpr4Free(b, e);
  return true;
}

int Seek(TZQ7Taula* t, const std::string& key) {
  TZQ1PtrCBDLL* b = t->GetPtrCBDLL();
  // A key type of 'N' or a key length of 0 only suggests a numeric tag. Evaluating the expression
  // decides it, and if that fails or gives text, the key is sought as bytes below.
  if (t->KeyType() == 'N' || t->KeyLength() == 0) {
    std::string text;
    double n = 0;
    bool numeric = false;
    if (CurrentKey(t, text, n, numeric) && numeric)
      return b->d4seekDouble(t->Handle(), static_cast<double>(ValFloat(key)));
  }
  return b->d4seekN(t->Handle(), key.data(), static_cast<short>(key.size()));
}

}  // namespace

// Text keys match by prefix and without regard to case: "ab" matches a record key "ABC01", while
// "abcd" does not match "ABC". An empty key therefore matches every text key. At end of file
// nothing matches.
bool TZQ7Taula::CurrentRecordMatchesKey(const std::string& Key) {
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  if (b->d4eof(Handle()) > 0) return false;
  std::string text;
  double number = 0;
  bool numeric = false;
  if (!CurrentKey(this, text, number, numeric)) return false;
  if (numeric) {
    // For a numeric tag an empty key stands for zero.
    if (Key.empty()) return number == 0;
    return number == static_cast<double>(ValFloat(Key));
  }
  if (text.size() < Key.size()) return false;
  return AnsiUpperCase(text.substr(0, Key.size())) == AnsiUpperCase(Key);
}

bool TZQ7Taula::FindKeyText(const std::string& Key) {
  CheckBrowseMode();
  CursorPosChanged();
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  CbTable* h = Handle();
  // A key outside the active range is refused without a seek, and the engine is left at end of
  // file.
  if (RangeActive() && (Key < RangeLow || Key > RangeHigh)) {
    b->d4goEof(h);
    return false;
  }
  PrepareKeyExpression(0);
  // The seek uses the key without trailing blanks, but the checks below compare the key as given.
  // With "AB " the seek looks for "AB", and a record key "ABC" is then refused because its third
  // character is not a blank.
  int rc = Seek(this, TrimTrailing(Key));
  if (rc != cbOk) {
    b->d4goEof(h);
    return false;
  }
  // TestRecord decides whether the dataset accepts the record: 0 ends the search as found, 3 ends
  // it as failed, and any other value moves on to the next record as long as that one still
  // matches the key.
  int r = TestRecord();
  if (CurrentRecordMatchesKey(Key)) {
    while (r != 0 && r != 3) {
      if (b->d4skip(h, 1) != 0 || !CurrentRecordMatchesKey(Key)) {
        r = 3;
        break;
      }
      r = TestRecord();
    }
  } else {
    r = 3;
  }
  // The dataset is synchronised only on success. After a failure the engine may stand on another
  // record, so the caller has to reposition, as FindRecordByKey does.
  if (r == 0) ResyncCurrent();
  return r == 0;
}

bool TZQ7Taula::FindNearestText(const std::string& KeyIn) {
  CheckBrowseMode();
  CursorPosChanged();
  TZQ1PtrCBDLL* b = GetPtrCBDLL();
  CbTable* h = Handle();
  std::string Key = KeyIn;
  if (RangeActive()) {
    // A key below the range starts at its lower bound; one above it goes to the last record and
    // reports false.
    if (Key < RangeLow) Key = RangeLow;
    else if (Key > RangeHigh) {
      Last();
      return false;
    }
  }
  PrepareKeyExpression(0);
  Key = TrimTrailing(Key);
  int rc;
  // A key ending in "/" gets a second try when the first is not an exact hit: "12/" is sought
  // again as "12/" plus byte 1, and the second answer replaces the first.
  if (!Key.empty() && Key.back() == '/') {
    rc = Seek(this, Key);
    if (rc != cbOk) rc = Seek(this, Key + '\x01');
  } else {
    rc = Seek(this, Key);
  }
  // cbR4After means the engine stopped on the next higher key, which is good enough here, so true
  // does not promise an equal key.
  bool found = rc == cbOk || rc == cbR4After;
  if (!found) b->d4goEof(h);
  if (found) {
    int r = TestRecord();
    while (r != 0 && r != 3) {
      if (b->d4skip(h, 1) != 0) {
        r = 3;
        break;
      }
      r = TestRecord();
    }
    if (r == 3) Last();
    else ResyncCurrent();
  } else {
    ResyncCurrent();
  }
  return found;
}

bool FindRecordByKey(TZQ7Taula* Table, const std::string& IndexName, const std::vector<std::string>& FieldNames,
                     const std::vector<std::string>& FieldValues) {
  // At most two attempts: the first exception leads to a pause of 10 ms and a retry, the second is
  // passed on to the caller.
  for (int attempt = 0;; ++attempt) {
    try {
      Table->SetIndexName(IndexName);
      Table->CheckBrowseMode();
      bool found = Table->FindKeyText(KeyOf(Table, FieldNames, FieldValues));
      Table->DoBeforeScroll();
      Table->CursorPosChanged();
      Table->DoAfterScroll();
      if (!found) {
        // After a failed search, Last followed by Next takes the dataset past its final record, so
        // that it does not stay on an unrelated one.
        Table->Last();
        Table->Next();
      }
      return found;
    } catch (...) {
      if (attempt > 0) throw;
      if (ZQ7TaulaServices.Sleep) ZQ7TaulaServices.Sleep(10);
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
      // The error code must be cleared before the retry, or the engine would still carry the first
      // failure into it.
      if (TCB4Database* db = FindCB4Database(Table)) db->Binding()->code4errorCode(db->Engine(), 0);
    }
  }
}

void FindNearestByKey(TZQ7Taula* Table, const std::string& IndexName, const std::vector<std::string>& FieldNames,
                      const std::vector<std::string>& FieldValues) {
  Table->SetIndexName(IndexName);
  std::string key = KeyOf(Table, FieldNames, FieldValues);
  bool reverse = Table->Reverse;
  // The search runs in ascending order whatever the table's setting. The setting is put back on
  // both the normal and the exception path, since the table outlives this call.
  Table->Reverse = false;
  try {
    if (!Table->FindNearestText(key)) Table->Next();
  } catch (...) {
    Table->Reverse = reverse;
    throw;
  }
  Table->Reverse = reverse;
}

void SetRangeValues(TZQ7Taula* Table, const std::vector<std::string>& LowFieldNames,
                    const std::vector<std::string>& LowValues, const std::vector<std::string>& HighFieldNames,
                    const std::vector<std::string>& HighValues) {
  Table->RangeLow = KeyOf(Table, LowFieldNames, LowValues);
  Table->RangeHigh = KeyOf(Table, HighFieldNames, HighValues);
  SetRangeKeys(*Table, Table->RangeLow, Table->RangeHigh);
}

void SetRangeKeys(TZQ7Taula& Table, const std::string& Low, const std::string& High) {
  // Low and High may refer to these very members, as when SetRangeValues or CopyRangeFrom calls;
  // the assignment then changes nothing.
  Table.RangeLow = Low;
  Table.RangeHigh = High;
  Table.CheckBrowseMode();
  Table.PrepareKeyExpression(0);
  bool numeric = Table.KeyType() == 'N';
  Table.SetRangeKeyBounds(Low, numeric ? static_cast<double>(ValFloat(Low)) : 0.0, High,
                          numeric ? static_cast<double>(ValFloat(High)) : 0.0);
  // With sequencing by position the range's width is measured here; the
  // dataset does that itself when it positions within the range.
  Table.CursorPosChanged();
  Table.First();
}

void CopyRangeFrom(TZQ7Taula* Table, TZQ7Taula* Source) {
  // With no range on Source, Table keeps its own range and index.
  if (!Source->RangeActive()) return;
  Table->RangeLow = Source->RangeLow;
  Table->RangeHigh = Source->RangeHigh;
  // The index comes first, because the bounds are keys of Source's tag and would mean something
  // else in another one.
  Table->SetIndexName(Source->IndexName());
  SetRangeKeys(*Table, Table->RangeLow, Table->RangeHigh);
}

void CancelRange(TZQ7Taula* Table) { Table->CancelRange(); }

// ---- temporary sort index ----------------------------------------------------

std::string TempIndexTagName(TZQ7Taula* Table) { return StripExtension(Table->TempIndexFile); }

void CreateTempIndex(TZQ7Taula* Table, const std::string& Expression) {
  bool reopen = false;
  // A table held exclusively would shut out the builder below, which opens the same file through a
  // second table object. It is closed here and reopened once the index exists.
  if (Table->Active() && Table->Exclusive()) {
    Table->Close();
    reopen = true;
  }
  std::string temp = ZQ1GetTempFileName(Table->Subdir(), Table->ServerSide);
  size_t slash = temp.find_last_of("\\/");
  // Only the part after the last separator is kept, since the folder is added again wherever the
  // file is used: "D\T1.TMP" gives "T1.TMP".
  Table->TempIndexFile = slash == std::string::npos ? temp : temp.substr(slash + 1);
  std::string cdxName = FileBaseName(Table->TempIndexFile) + ".CDX";
  {
    // The separate object keeps the caller's pending tag definitions untouched. The block ends its
    // life before the caller's table is reopened.
    TZQ7Taula builder(nullptr);
    builder.SetSubdir(Table->Subdir());
    builder.SetTableName(Table->TableName());
    builder.SelectConnection(Table->ServerSide);
    if (!Table->DatabaseName().empty()) builder.SetDatabaseName(Table->DatabaseName());
    builder.OpenWithRetry();
    ZQ1DeleteFile(Table->Subdir() + cdxName, Table->ServerSide);
    builder.TagDefinitions.clear();
    TZQ7TagNode tag;
    tag.Name = TempIndexTagName(Table);
    // A leading "*" asks for a unique tag and is not part of the expression: "*CODE" builds a
    // unique tag on CODE.
    tag.Unique = !Expression.empty() && Expression[0] == '*';
    tag.Expression = tag.Unique ? Expression.substr(1) : Expression;
    builder.TagDefinitions.push_back(tag);
    CreateIndexFile(&builder, cdxName);
    builder.Close();
  }
  if (reopen) {
    Table->OpenWithRetry();
    SetupIndexes(Table);
  }
  // The new tag is selected last, once its file is in the list and the index definitions have been
  // refreshed.
  Table->SetIndexName("");
  Table->IndexFiles().Add(MapPath(UpperCase(Table->Subdir() + cdxName)));
  Table->RefreshIndexDefs();
  Table->SetIndexName(TempIndexTagName(Table));
}

void DropTempIndex(TZQ7Taula* Table) {
  // An empty name means there is no temporary index. The name is cleared at the end, so a second
  // call does nothing.
  if (Table->TempIndexFile.empty()) return;
  std::string stem = UpperCase(StripExtension(Table->TempIndexFile));
  if (Table->Active()) {
    // The tag is deselected before its file leaves the list. The loop runs downwards because each
    // Delete shifts the entries after it.
    Table->SetIndexName("");
    for (int i = Table->IndexFiles().Count() - 1; i >= 0; --i)
      if (UpperCase(FileBaseName(Table->IndexFiles()[i])) == stem) Table->IndexFiles().Delete(i);
    Table->RefreshIndexDefs();
  }
  // Two files go: the one under the temporary name itself and the .CDX built beside it.
  ZQ1DeleteFile(Table->Subdir() + Table->TempIndexFile, Table->ServerSide);
  ZQ1DeleteFile(Table->Subdir() + FileBaseName(Table->TempIndexFile) + ".CDX", Table->ServerSide);
  Table->TempIndexFile.clear();
}

// ---- condition words --------------------------------------------------------------

namespace {

// Order matters on the way back to user words: " .and. " stands in two rows and the first one
// wins, so a condition typed with " and " is shown with " y ".
const char* const kWords[10][2] = {
    {" y ", " .and. "}, {" o ", " .or. "},   {" Y ", " .AND. "},   {" O ", " .OR. "},   {" and ", " .and. "},
    {" or ", " .or. "}, {" AND ", " .AND. "}, {" OR ", " .OR. "}, {" not ", " .not. "}, {" NOT ", " .NOT. "}};

// Splits a condition into plain pieces and quoted ones; quoted text is
// literal data and must come through the rewriting untouched.
std::vector<std::pair<bool, std::string>> SplitQuoted(const std::string& s) {
  std::vector<std::pair<bool, std::string>> parts;
  std::string cur;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    char close = c == '\'' ? '\'' : c == '"' ? '"' : c == '[' ? ']' : 0;
    if (!close) {
      cur += c;
      continue;
    }
    size_t end = s.find(close, i + 1);
    // A quote that is never closed does not protect anything: the rest of the text, quote
    // included, stays plain and its words are converted.
    if (end == std::string::npos) {
      cur += s.substr(i);
      break;
    }
    parts.emplace_back(false, cur);
    cur.clear();
    parts.emplace_back(true, s.substr(i, end - i + 1));
    i = end;
  }
  parts.emplace_back(false, cur);
  return parts;
}

std::string TrimBlanksAndControls(const std::string& s) { return TrimBoth(s); }

// Runs Rewrite over the unquoted text; each quoted piece is swapped for a
// marker that no word can touch, and put back afterwards.
template <class F>
std::string OutsideQuotes(const std::string& s, F rewrite) {
  auto parts = SplitQuoted(s);
  std::string joined;
  std::vector<std::string> quoted;
  for (auto& p : parts) {
    if (p.first) {
      quoted.push_back(p.second);
      joined += '\x01';
    } else {
      joined += p.second;
    }
  }
  // Rewriting the joined text lets a word beside a quoted piece keep its blanks and be found, as
  // in "A='x' y B=1". The rewrite must keep the markers and their order, because the pieces are
  // put back by position.
  joined = rewrite(joined);
  std::string out;
  size_t q = 0;
  for (char c : joined) {
    if (c == '\x01' && q < quoted.size()) out += quoted[q++];
    else out += c;
  }
  return out;
}

}  // namespace

std::string ConvertConditionWords(const std::string& Condition) {
  // The blank put in front lets a word at the very start match, as in "not A"; the final trim
  // removes it again.
  std::string s = OutsideQuotes(" " + Condition, [](std::string t) {
    for (auto& w : kWords) {
      std::string W = w[0], X = w[1];
      std::string T = Trim(W);
      // These three forms catch words touching a bracket, which the blank-delimited search misses:
      // "(A=1)y(B=2)" becomes "(A=1) .and. (B=2)". With blanks on both sides the last replacement
      // does the work.
      t = ReplaceAll(t, ")" + T + "(", ")" + X + "(");
      t = ReplaceAll(t, ") " + T + "(", ")" + X + "(");
      t = ReplaceAll(t, ")" + T + " (", ")" + X + "(");
      t = ReplaceAll(t, W, X);
    }
    return t;
  });
  return TrimBlanksAndControls(s);
}

std::string ConditionToUserWords(const std::string& Condition) {
  std::string s = OutsideQuotes(" " + Condition, [](std::string t) {
    for (auto& w : kWords) t = ReplaceAll(t, w[1], w[0]);
    return t;
  });
  return TrimBlanksAndControls(s);
}
