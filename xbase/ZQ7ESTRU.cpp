#include "xbase/ZQ7ESTRU.h"

#include <memory>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/WinPath.h"
#include "xbase/DataConnections.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/FileServices.h"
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
    t->SetExclusive(Pack);
    t->SetSubdir(folder);
    t->SetTableName(base + ".DBF");
    t->OpenWithRetry();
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
    // The old index moves aside under a temporary name the sweep knows, so a
    // refused rename can bring it back.
    std::string aside;
    if (ZQ1FileExists(cdx, ServerSide)) {
      std::string temp = ZQ1GetTempFileName(folder, ServerSide);
      if (temp.empty()) throw Exception("no temporary name");
      ZQ1DeleteFile(temp, ServerSide);
      aside = ChangeFileExt(temp, ".CDX");
      if (!TableToolsRename(cdx, aside, ServerSide)) throw Exception("rename refused");
    }
    if (TableToolsRename(tem, cdx, ServerSide)) {
      ok = true;
      if (!aside.empty()) ZQ1DeleteFile(aside, ServerSide);
    } else {
      if (!aside.empty()) TableToolsRename(aside, cdx, ServerSide);
    }
  } catch (const std::exception&) {
    ok = false;
  }
  if (!ok) ZQ1DeleteFile(tem, ServerSide);
  return ok;
}
