#include "xbase/ZQ7FIDX.h"

#include <vector>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7ESTRU.h"
#include "xbase/ZQ7TAULA.h"
#include "xbase/ZQ7TEST.h"
#include "xbase/ZQ7TRCDX.h"

void DeleteOldTemporaryFiles() {
  try {
    const std::string folder = ZQ7GLOB->DataFolder;
    TZQ1SearchRec spool;
    const bool outbox = ZQ1FindFirst(folder + "TQSPOOL*.DBF", faAnyFile, spool, true) == 0;
    ZQ1FindClose(spool, true);
    if (outbox) return;
    const TDateTime now = Now();
    std::vector<std::string> victims;
    TZQ1SearchRec r;
    int examined = 0;
    for (int rc = ZQ1FindFirst(folder + "Kv*.*", faAnyFile, r, true); rc == 0 && examined < 201;
         rc = ZQ1FindNext(r, true)) {
      ++examined;
      const std::string ext = UpperCase(ExtractFileExt(r.Name));
      const bool kind = (ext == ".TMP" && (r.Attr & faDirectory) == 0) || ext == ".CDX" || ext == ".DBF" ||
                        ext == ".FPT";
      if (kind && now - FileDateToDateTime(r.Time) > 1.0) victims.push_back(r.Name);
    }
    ZQ1FindClose(r, true);
    for (const auto& v : victims)
      if (!ZQ1DeleteFile(folder + v, true)) return;
  } catch (...) {
  }
}

std::function<void(std::string& Folder, std::string& Name)> KirvosVariantTable;

TDefinedFileLocation LocateDefinedFile(const ZQ7DefFitx& Definition) {
  const auto& g = *ZQ7GLOB;
  const std::string& n = Definition.Name;
  TDefinedFileLocation l;
  auto at = [&](const std::string& folder, const std::string& name, bool server) {
    l.Folder = folder.empty() ? folder : IncludeTrailingPathDelimiter(folder);
    l.Name = name;
    l.OnServer = server;
    return l;
  };
  if (n == "ZQ7CP") return at(g.DataRoot, "ZQ7CP", true);
  if (n == "ZQ7US") return at(g.DataRoot, ProgramNameForFiles(), true);
  for (const std::string& lib : {g.ProgramCode + "LRU", g.ProgramCode + "LRD", g.ProgramCode + "LFD",
                                 g.TablePrefix + "LRU", g.TablePrefix + "LRD", g.TablePrefix + "LFD",
                                 g.ProgramCode + "GEF"})
    if (n == lib.substr(0, 5)) return at(g.DataRoot, n, true);
  const std::string own = g.TablePrefix + g.HostProgramCode + "LRM";
  if (n == own.substr(0, g.HostProgramCode.size() + 5)) return at(g.ProgramFolder, n, false);
  for (int i = 17; i <= ZQ7FitxersLookupLast; ++i) {
    const std::string& name = g.Fitxers[static_cast<size_t>(i)].Name;
    if (name.empty()) break;
    if (name == n) return at(g.DataFolder, n + g.CompanyNumber, true);
  }
  if (g.ProgramName == "LUMERA" && n == "YRICP") return at(g.DataRoot, n, true);
  if (g.ProgramName != "KIRVOS") return at(g.ProgramFolder, (n + "NN").substr(0, 7), false);
  std::string folder, name;
  if (KirvosVariantTable) KirvosVariantTable(folder, name);
  return at(folder, name, true);
}

bool ReindexDefinedFile(const ZQ7DefFitx& Definition, bool Pack) {
  try {
    TDefinedFileLocation l = LocateDefinedFile(Definition);
    return RebuildTableIndexes(l.Name, l.OnServer, Definition, Pack, l.Folder);
  } catch (...) {
    return false;
  }
}

void InstallTableTools() {
  ZQ7TaulaServices.RepairDbfRecordCount = [](const std::string& FileName, bool OnServer) {
    return RepairDbfRecordCount(FileName, OnServer);
  };
  ZQ7TaulaServices.ConvertTableToCdx = [](const std::string& FileName) { return ConvertTableToCdx(FileName); };
  ZQ7TaulaServices.RebuildTableIndexes = [](const std::string& BaseName, bool OnServer,
                                            const ZQ7DefFitx& Definition, bool Pack, const std::string& Folder) {
    return RebuildTableIndexes(BaseName, OnServer, Definition, Pack, Folder);
  };
}
