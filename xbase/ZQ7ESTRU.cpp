#include "xbase/ZQ7ESTRU.h"

#include <memory>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/WinPath.h"
#include "xbase/DataConnections.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7TAULA.h"

std::function<bool(const std::string& Old, const std::string& New, bool OnServer)> TableToolsRenameFile;

bool TableToolsRename(const std::string& Old, const std::string& New, bool OnServer) {
  return TableToolsRenameFile ? TableToolsRenameFile(Old, New, OnServer) : ZQ1RenameFile(Old, New, OnServer);
}

void DeleteIndexFiles(const std::string& BaseName, bool ServerSide) {
  ZQ1DeleteFile(BaseName + ".CDX", ServerSide);
  for (char d = '1'; d <= '9'; ++d) ZQ1DeleteFile(BaseName + ".NT" + d, ServerSide);
}

bool CdxIndexExists(const std::string& Name, bool ServerSide, int TagCount) {
  if (TagCount == 0) return true;
  return ZQ1FileExists(StripExtension(Name) + ".CDX", ServerSide);
}

bool DefinitionIndexExists(const ZQ7DefFitx& Definition, bool ServerSide) {
  const auto& g = *ZQ7GLOB;
  const std::string& n = Definition.Name;
  std::string path;
  if (n == "ZQ7CP") path = g.DataRoot + "ZQ7CP";
  else if (n == "ZQ7US") path = g.DataRoot + ProgramNameForFiles();
  else if (Copy(n, 3, 3) == "GEF") path = g.DataRoot + g.ProgramCode + "GEF" + ".DBF";
  else if (n == "YRICP") path = g.DataRoot + "YRICP";
  else path = g.DataFolder + n + g.CompanyNumber;
  return CdxIndexExists(path, ServerSide, CountNulItems(Definition.Tags));
}

namespace {

void Pump() {
  if (ZQ7TaulaServices.ProcessMessages) ZQ7TaulaServices.ProcessMessages();
}

// Tags the present index holds beyond the definition's first n: they were
// added by the user and are built again. A damaged or missing index has none.
void KeepExtraTags(TZQ7Taula& t, const std::string& cdx, bool serverSide, int n) {
  try {
    if (!ZQ1FileExists(cdx, serverSide)) return;
    TZQ1PtrCBDLL* b = t.GetPtrCBDLL();
    const std::string path = ClientServerMode && serverSide ? cdx : MapPath(cdx);
    CbIndexH* ix = b->i4open(t.Handle(), path.c_str());
    if (!ix) {
      b->code4errorCode(t.Database()->Engine(), 0);
      return;
    }
    if (CbTagInfo* info = b->i4tagInfo(ix)) {
      for (int i = 0; info[i].name; ++i)
        if (i >= n)
          t.TagDefinitions.push_back({info[i].name, info[i].expression ? info[i].expression : "",
                                      info[i].filter ? info[i].filter : "", info[i].unique != 0,
                                      info[i].descending != 0});
      b->u4freeDefault(info);
    }
    b->i4close(ix);
  } catch (const std::exception&) {
  }
}

}  // namespace

bool RebuildTableIndexes(const std::string& BaseName, bool ServerSide, const ZQ7DefFitx& Definition, bool Pack,
                         const std::string& Folder) {
  const std::string base = StripExtension(BaseName);
  const std::string folder = Folder.empty() ? Folder : IncludeTrailingPathDelimiter(Folder);
  const std::string tem = folder + base + ".TEM";
  const std::string cdx = folder + base + ".CDX";
  bool ok = false;
  try {
    auto t = std::make_unique<TZQ7Taula>(nullptr);
    t->SelectConnection(ServerSide);
    // The index in place may be what is damaged: it is read apart below and
    // built anew, never opened with the table.
    t->SetCB4Options(t->CB4Options() & ~cb4ProductionIndex);
    t->SetSubdir(folder);
    t->SetTableName(base + ".DBF");
    // Held alone, the table takes in the records an append killed before
    // its count left behind; in use elsewhere, it is reindexed shared.
    t->SetExclusive(true);
    t->NoRetry = !Pack;
    try {
      t->OpenWithRetry();
    } catch (const std::exception&) {
      if (Pack) throw;
      t->SetExclusive(false);
      t->NoRetry = false;
      t->OpenWithRetry();
    }
    if (Pack) {
      t->PackTable();
      t->Close();
      t->SetExclusive(false);
      t->OpenWithRetry();
    }
    const int n = CountNulItems(Definition.Tags);
    t->TagDefinitions.clear();
    for (int k = 1; k <= n; ++k) {
      Pump();
      t->TagDefinitions.push_back(
          {"TAG" + IntToStr(k), NulItem(Definition.Tags, k), "", NulItem(Definition.Tags, -k) == "*", false});
    }
    KeepExtraTags(*t, cdx, ServerSide, n);
    const bool anyTag = !t->TagDefinitions.empty();
    if (anyTag) {
      ZQ1DeleteFile(tem, ServerSide);
      // The index is built beside the table under another name; the working
      // ".CDX" is touched only once the new one is complete.
      CreateIndexFile(t.get(), base + ".TEM");
    }
    t->Close();
    t.reset();
    if (!anyTag) {
      ZQ1DeleteFile(cdx, ServerSide);
      return !ZQ1FileExists(cdx, ServerSide);
    }
    if (!ZQ1FileExists(tem, ServerSide)) return false;
    // The old index waits aside until the new one is in place; an
    // interruption is completed or undone at the next opening.
    ok = SwapTableFiles(folder + base, {{".CDX", tem}}, ServerSide, TableToolsRenameFile);
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) ZQ1DeleteFile(tem, ServerSide);
  return ok;
}

bool BuildIndexWithTagsOf(const std::string& Folder, const std::string& Stem, const std::string& Model,
                          bool ServerSide) {
  const std::string folder = Folder.empty() ? Folder : IncludeTrailingPathDelimiter(Folder);
  const std::string tem = folder + Stem + ".TEM";
  try {
    if (!ZQ1FileExists(Model, ServerSide)) return false;
    auto t = std::make_unique<TZQ7Taula>(nullptr);
    t->SelectConnection(ServerSide);
    t->SetExclusive(true);
    t->SetSubdir(folder);
    t->SetTableName(Stem + ".DBF");
    t->OpenWithRetry();
    t->TagDefinitions.clear();
    KeepExtraTags(*t, Model, ServerSide, 0);
    if (t->TagDefinitions.empty()) return false;
    ZQ1DeleteFile(tem, ServerSide);
    CreateIndexFile(t.get(), Stem + ".TEM");
    t->Close();
    return ZQ1FileExists(tem, ServerSide);
  } catch (const std::exception&) {
    ZQ1DeleteFile(tem, ServerSide);
    return false;
  }
}

bool BuildIndexBeside(const std::string& Folder, const std::string& Stem, bool ServerSide,
                      const ZQ7DefFitx& Definition, const std::string& OldIndex) {
  const std::string folder = Folder.empty() ? Folder : IncludeTrailingPathDelimiter(Folder);
  // The table's own production index: the engine marks the table's header
  // for it, which the engine and the older series need to open it with the table.
  const std::string tem = folder + Stem + ".CDX";
  auto t = std::make_unique<TZQ7Taula>(nullptr);
  t->SelectConnection(ServerSide);
  t->SetExclusive(true);
  t->SetSubdir(folder);
  t->SetTableName(Stem + ".DBF");
  t->OpenWithRetry();
  const int n = CountNulItems(Definition.Tags);
  auto own = [&] {
    t->TagDefinitions.clear();
    for (int k = 1; k <= n; ++k)
      t->TagDefinitions.push_back(
          {"TAG" + IntToStr(k), NulItem(Definition.Tags, k), "", NulItem(Definition.Tags, -k) == "*", false});
  };
  own();
  if (!OldIndex.empty()) KeepExtraTags(*t, OldIndex, ServerSide, n);
  const bool extra = static_cast<int>(t->TagDefinitions.size()) > n;
  if (t->TagDefinitions.empty()) return false;
  ZQ1DeleteFile(tem, ServerSide);
  try {
    CreateIndexFile(t.get(), Stem + ".CDX");
  } catch (const std::exception&) {
    // A tag the user added over a field that is gone cannot be kept.
    if (!extra) throw;
    ZQ1DeleteFile(tem, ServerSide);
    own();
    CreateIndexFile(t.get(), Stem + ".CDX");
  }
  t->Close();
  if (!ZQ1FileExists(tem, ServerSide)) throw Exception("the index " + tem + " was not made");
  return true;
}

namespace {

bool IsNumberType(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftLargeint || t == ftAutoInc || t == ftFloat ||
         t == ftCurrency || t == ftBCD;
}
bool IsDateType(TFieldType t) { return t == ftDate || t == ftDateTime; }

// One record of Old into the record of New being appended.
void CopyRecordFields(TZQ7Taula& Old, TZQ7Taula& New, const std::vector<TField*>& Targets) {
  for (size_t i = 0; i < Targets.size(); ++i) {
    TField* t = Targets[i];
    if (!t) continue;
    TField* f = Old.Fields()[static_cast<int>(i)];
    const TFieldType ft = f->DataType(), tt = t->DataType();
    if (f->IsBlob() && t->IsBlob()) {
      CopyMemoField(f, t);
    } else if (IsDateType(ft) && IsDateType(tt)) {
      if (!f->IsNull()) t->SetAsDateTime(f->AsDateTime());
    } else if (IsNumberType(ft) && tt != ftString) {
      TCB4Table::CopyFieldByName(&New, &Old, f->FieldName, t->FieldName);
    } else if (!IsNumberType(tt)) {
      // Text goes in as it stands; a text never becomes a number.
      t->SetAsString(f->AsString());
    }
  }
}

// A fresh "KvTMP" stem in Folder on the server side; the ".TMP" marker the
// name came with is kept until the caller drops it, so the name stays taken.
std::string TempStem(const std::string& Folder, std::vector<std::string>& Markers) {
  std::string temp = ZQ1GetTempFileName(Folder, true);
  if (temp.empty()) throw Exception("no temporary name in " + Folder);
  Markers.push_back(temp);
  return StripExtension(temp);
}

// Puts the new ".DBF" (and ".FPT" when there is one) in place of Base's as
// one swap, the old index going with the old files: the table is either
// wholly the new one or wholly the old one, also after an interruption.
void PutUpgradedFilesInPlace(const std::string& NewBase, bool NewMemo, const std::string& Base) {
  std::vector<std::string> markers;
  const std::string folder = ExtractFilePath(Base);
  std::string fresh;
  auto cleanUp = [&] {
    if (!fresh.empty()) {
      ZQ1DeleteFile(fresh + ".DBF", true);
      ZQ1DeleteFile(fresh + ".FPT", true);
    }
    for (const auto& m : markers) ZQ1DeleteFile(m, true);
  };
  try {
    fresh = TempStem(folder, markers);
    if (!ZQ1CopyFile(NewBase + ".DBF", false, fresh + ".DBF", true)) throw Exception("copy failed");
    if (NewMemo && !ZQ1CopyFile(NewBase + ".FPT", false, fresh + ".FPT", true)) throw Exception("copy failed");
    if (!SwapTableFiles(Base, {{".DBF", fresh + ".DBF"}, {".FPT", NewMemo ? fresh + ".FPT" : ""}, {".CDX", ""}},
                        true, TableToolsRenameFile))
      throw Exception("rename refused");
  } catch (...) {
    cleanUp();
    throw;
  }
  cleanUp();
}

}  // namespace

bool UpgradeTableStructure(const std::string& Name, int FileNumber, int FirstExtraField,
                           const std::string& TagExpressions, const TUpgradeRecordHook& RecordHook,
                           const std::vector<ZQ7EstrucCamp>& Fields) {
  auto& g = *ZQ7GLOB;
  bool ok = false;
  std::unique_ptr<TZQ7Taula> o, n;
  std::string tempName;
  try {
    std::string folder, table, base;
    if (Name == "ZQ7CP.DBF") {
      folder = g.DataRoot;
      table = Name;
      base = g.DataRoot + "ZQ7CP";
    } else if (Name == g.TablePrefix + "LRU") {
      folder = g.DataFolder;
      table = Name + ".DBF";
      base = g.DataFolder + Name;
    } else {
      folder = g.DataFolder;
      table = Name + g.CompanyNumber + ".DBF";
      base = g.DataFolder + Name + g.CompanyNumber;
    }
    o = std::make_unique<TZQ7Taula>(nullptr);
    o->SetExclusive(true);
    o->SetSubdir(folder);
    o->SetTableName(table);
    o->OpenWithRetry();

    std::vector<ZQ7EstrucCamp> s;
    for (const auto& f : Fields) {
      if (Trim(f.Name).empty()) break;
      s.push_back(f);
    }
    const std::string lastName = s.empty() ? std::string() : s.back().Name;
    const bool lastIsMemo = !s.empty() && s.back().FieldType == 16;
    const int count = o->Fields().Count();
    std::vector<std::string> targetName(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) targetName[static_cast<size_t>(i)] = o->Fields()[i]->FieldName;
    int renamed = 0;
    for (int i = std::max(FirstExtraField, 0); i < count && s.size() < 600; ++i) {
      const std::string name = o->Fields()[i]->FieldName;
      const std::string letter = o->EngineFieldType(name);
      if (name == lastName && lastIsMemo && letter == "M") continue;
      ZQ7EstrucCamp c;
      c.Name = name;
      for (const auto& e : s)
        if (e.Name == name) {
          c.Name = "ADICIO_" + IntToStr(++renamed);
          targetName[static_cast<size_t>(i)] = c.Name;
          break;
        }
      const int decimals = o->FieldDecimals(name);
      if (letter == "C") c.FieldType = 1;
      else if (letter == "D") c.FieldType = 9;
      else if (letter == "M") c.FieldType = 16;
      else c.FieldType = decimals > 0 ? 6 : 3;
      c.Length = o->FieldWidth(name);
      c.Decimals = static_cast<uint8_t>(decimals);
      s.push_back(c);
    }

    n = std::make_unique<TZQ7Taula>(nullptr);
    n->SetExclusive(true);
    n->CreateTableFromStructure(s, tempName, 1);
    std::vector<TField*> targets(static_cast<size_t>(count), nullptr);
    for (int i = 0; i < count; ++i)
      for (int j = 0; j < n->Fields().Count(); ++j)
        if (n->Fields()[j]->FieldName == targetName[static_cast<size_t>(i)]) {
          targets[static_cast<size_t>(i)] = n->Fields()[j];
          break;
        }
    long k = 0;
    for (o->First(); !o->Eof(); o->Next()) {
      if (++k % 100 == 0) Pump();
      n->Append();
      CopyRecordFields(*o, *n, targets);
      if (RecordHook) RecordHook(o.get(), n.get());
      n->Post();
    }
    o->Close();
    n->Close();
    const std::string newBase = StripExtension(n->Subdir() + n->TableName());
    PutUpgradedFilesInPlace(newBase, FileExists(MapPath(newBase + ".FPT")), base);
    DeleteIndexFiles(base, true);
    n->DeleteTableFiles();
    ok = true;
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) {
    try {
      if (o) o->Close();
      if (n && !tempName.empty()) n->DeleteTableFiles();
    } catch (const std::exception&) {
    }
  }
  o.reset();
  n.reset();
  if (!ok || TagExpressions.empty()) return ok;
  if (FileNumber == -1) {
    ZQ7DefFitx d;
    d.Name = Name.substr(0, 5);
    d.Tags = TagExpressions;
    return RebuildTableIndexes(Name + g.CompanyNumber, true, d, false, g.DataFolder);
  }
  if (FileNumber < 0 || FileNumber >= ZQ7FitxersCount) return false;
  ZQ7DefFitx d = g.Fitxers[static_cast<size_t>(FileNumber)];
  d.Tags = TagExpressions;
  return ReindexDefinedFile(d, false);
}
