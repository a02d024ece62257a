/*
 * Rebuilds the indexes of defined tables, one at a time or for a whole company, after working out
 * from the definition's name and the globals which folder, file name and side a table has.
 * ReindexCompanyFiles drives a full run: it sweeps temporaries, optionally purges the spool and
 * verifies, holds the first company file exclusively, then sends each table through
 * ReindexDefinedFile, which locates it and calls RebuildTableIndexes. Dialogs and message pumping
 * go through ReindexServices, where an unset member is skipped or replaced by a built-in function.
 * The table layer reaches the repair, conversion and rebuild functions through hooks, so
 * InstallTableTools has to run before tables that need them are opened.
 */
#include "xbase/ZQ7FIDX.h"

#include "core/ZQ7CTTAUServices.h"

#include <vector>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"
#include "xbase/MaintenanceLog.h"
#include "platform/rtl/WinPath.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7GlobalServices.h"
#include "core/zq7Idiom.h"
#include <memory>
#include "xbase/ZQ7ESTRU.h"
#include "xbase/ZQ7TAULA.h"
#include "xbase/ZQ7TEST.h"
#include "xbase/ZQ7TESTE.h"
#include "xbase/ZQ7TRCDX.h"

// Matching names are gathered first and deleted after the search is closed, so the deletions
// cannot disturb the enumeration. The first file that cannot be deleted ends the sweep, and the
// rest wait for the next call.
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
    // The limit counts entries looked at, not files deleted: 201 recent or unrelated "Kv" entries
    // use it up as well.
    for (int rc = ZQ1FindFirst(folder + "Kv*.*", faAnyFile, r, true); rc == 0 && examined < 201;
         rc = ZQ1FindNext(r, true)) {
      ++examined;
      const std::string ext = UpperCase(ExtractFileExt(r.Name));
      const bool kind = (ext == ".TMP" && (r.Attr & faDirectory) == 0) || ext == ".CDX" || ext == ".DBF" ||
                        ext == ".FPT";
      // TDateTime counts in days, so 1.0 is 24 hours: a file stamped 30 hours ago gives 1.25 and
      // is taken, one stamped 12 hours ago gives 0.5 and stays.
      if (kind && now - FileDateToDateTime(r.Time) > 1.0) victims.push_back(r.Name);
    }
    ZQ1FindClose(r, true);
    for (const auto& v : victims)
      if (!ZQ1DeleteFile(folder + v, true)) return;
  } catch (...) {
  }
}

std::function<void(std::string& Folder, std::string& Name)> KirvosVariantTable;

// The tests run from the most specific name to the general fallback and the first match wins, so
// their order matters. Company number, program name and folders are read at the time of the call:
// the same definition gives another file after a change of company.
TDefinedFileLocation LocateDefinedFile(const ZQ7DefFitx& Definition) {
  const auto& g = *ZQ7GLOB;
  const std::string& n = Definition.Name;
  TDefinedFileLocation l;
  // An empty folder stays empty instead of becoming a lone separator; "C:\DATA" becomes
  // "C:\DATA\".
  auto at = [&](const std::string& folder, const std::string& name, bool server) {
    l.Folder = folder.empty() ? folder : IncludeTrailingPathDelimiter(folder);
    l.Name = name;
    l.OnServer = server;
    return l;
  };
  if (n == "ZQ7CP") return at(g.DataRoot, "ZQ7CP", true);
  if (n == "ZQ7US") return at(g.DataRoot, ProgramNameForFiles(), true);
  // Library names are compared on their first five characters. With a two-letter code such as
  // "KX", "KXLRU" is exactly five and is compared whole; a longer code loses the end of its
  // suffix.
  for (const std::string& lib : {g.ProgramCode + "LRU", g.ProgramCode + "LRD", g.ProgramCode + "LFD",
                                 g.TablePrefix + "LRU", g.TablePrefix + "LRD", g.TablePrefix + "LFD",
                                 g.ProgramCode + "GEF"})
    if (n == lib.substr(0, 5)) return at(g.DataRoot, n, true);
  // The cut at the host code's length plus 5 leaves room for a two-letter prefix and the three
  // letters "LRM", so with such a prefix the whole name is compared.
  const std::string own = g.TablePrefix + g.HostProgramCode + "LRM";
  if (n == own.substr(0, g.HostProgramCode.size() + 5)) return at(g.ProgramFolder, n, false);
  // Company files fill the entries from 17 up to the first empty one. The definition's name is
  // compared without the company number, which is added only to the result: "ARTIC" with company
  // "07" gives "ARTIC07".
  for (int i = 17; i <= ZQ7FitxersLookupLast; ++i) {
    const std::string& name = g.Fitxers[static_cast<size_t>(i)].Name;
    if (name.empty()) break;
    if (name == n) return at(g.DataFolder, n + g.CompanyNumber, true);
  }
  // Reached only when the loop above did not find the name among the company entries; the table is
  // common to all companies, so no number is appended.
  if (g.ProgramName == "LUMERA" && n == "YRICP") return at(g.DataRoot, n, true);
  // Padding and then cutting to seven characters turns "ABCDE" into "ABCDENN" and leaves a
  // seven-letter name as it is.
  if (g.ProgramName != "KIRVOS") return at(g.ProgramFolder, (n + "NN").substr(0, 7), false);
  std::string folder, name;
  // Without a provider both strings stay empty, and so does the location returned.
  if (KirvosVariantTable) KirvosVariantTable(folder, name);
  return at(folder, name, true);
}

// The location is worked out anew at each call, and an exception from locating or rebuilding
// becomes false, so callers have one result to test.
bool ReindexDefinedFile(const ZQ7DefFitx& Definition, bool Pack) {
  try {
    TDefinedFileLocation l = LocateDefinedFile(Definition);
    return RebuildTableIndexes(l.Name, l.OnServer, Definition, Pack, l.Folder);
  } catch (...) {
    return false;
  }
}

// Value is written only on success, so a default placed there by the caller survives a miss. A
// failure to open the users table is not caught here and reaches the caller.
bool ReadUserRecordField(char Letter, const std::string& FieldName, std::string& Value) {
  TZQ7Taula users(nullptr);
  TZQ7Taula* t = &users;
  OpenTableByNumber(t, 0);
  const std::string code(1, Letter);
  bool found = false;
  // OpenTableByNumber has already attached an existing index, so an empty list here means that
  // there is none to search with.
  if (users.IndexFiles().Count() > 0) {
    found = FindRecordByKey(t, "TAG1", {"U_CODIGO"}, {code});
  } else {
    // A users table without its index is still small enough to walk.
    TField* key = users.FindField("U_CODIGO");
    // The test of key keeps the loop from starting when the table has no U_CODIGO field. The value
    // is trimmed because character fields are padded with blanks.
    for (users.First(); key && !users.Eof(); users.Next())
      if (Trim(key->AsString()) == code) {
        found = true;
        break;
      }
  }
  // The field is looked up only after the record was found, so a non-null f stands for both
  // conditions in the return value.
  TField* f = found ? users.FindField(FieldName) : nullptr;
  if (f) Value = f->AsString();
  users.Close();
  return f != nullptr;
}

// The table unit calls these tools through function objects: without them it skips the conversion
// and the rebuild, and repairs a header with its own local routine. Calling this twice just
// assigns the same functions again.
void InstallTableTools() {
  GlobalServiceHooks.UserRecordField = ReadUserRecordField;
  // The table-control component's tables are the framework's tables.
  TableControlServices.IsTable = [](TComponent* c) { return dynamic_cast<TZQ7Taula*>(c) != nullptr; };
  // The cast is unchecked, here and in the two functions that follow, so a component must have
  // passed IsTable before it is handed to them.
  TableControlServices.IsOpen = [](TComponent* c) { return static_cast<TZQ7Taula*>(c)->Active(); };
  TableControlServices.OpenByOwnName = [](TComponent* c) {
    TZQ7Taula* t = static_cast<TZQ7Taula*>(c);
    // Number 1000 makes AssignTableLocation derive the file number from the component's own Name.
    OpenTableByNumber(t, 1000);
  };
  TableControlServices.Close = [](TComponent* c) { static_cast<TZQ7Taula*>(c)->Close(); };
  ZQ7TaulaServices.RepairDbfRecordCount = [](const std::string& FileName, bool OnServer) {
    return RepairDbfRecordCount(FileName, OnServer);
  };
  ZQ7TaulaServices.ConvertTableToCdx = [](const std::string& FileName) { return ConvertTableToCdx(FileName); };
  // The company's conversion after a restore of a set without indexes.
  GlobalServiceHooks.ConvertTableToCdx = [](const std::string& FileName) { ConvertTableToCdx(FileName); };
  ZQ7TaulaServices.RebuildTableIndexes = [](const std::string& BaseName, bool OnServer,
                                            const ZQ7DefFitx& Definition, bool Pack, const std::string& Folder) {
    return RebuildTableIndexes(BaseName, OnServer, Definition, Pack, Folder);
  };
}

TReindexServices ReindexServices;

namespace {

// Without a loaded language the text is empty, so a message then shows only what the caller
// appends to it.
std::string TextOf(int Number) {
  const auto& g = *ZQ7GLOB;
  return g.Idioma ? g.Idioma->Text(Number) : std::string();
}

void Message(int Number, const std::string& Tail, int Kind) {
  if (ReindexServices.MessageBox) ReindexServices.MessageBox(TextOf(Number) + Tail, Kind, mbOK, TextOf(580));
}

void Pump() {
  if (ReindexServices.ProcessMessages) ReindexServices.ProcessMessages();
}

// The first company entry: 17, or the one the global data module holds for NORBELA.
int FirstCompanyEntry() { return 17; }

}  // namespace

// False means that the verification refused, the first company file could not be held, a company
// entry was not rebuilt or an exception came up. The results of the separate rebuilds of entries
// 2, 3, 4 and 23 and of the common YRICP are not consulted.
bool ReindexCompanyFiles(ZQ7Fitxers& Definitions, int Count, const TReindexProgress& Progress, bool Verify,
                         bool Pack) {
  auto& g = *ZQ7GLOB;
  auto progress = [&](const std::string& t) {
    if (Progress) Progress(t);
  };
  TStringList lines;
  DeleteOldTemporaryFiles();
  // The purge belongs to packing and is left out when the spool folder is marked as its own; 31 is
  // passed as the number of days.
  if (Pack && !g.OwnSpoolFolder) {
    progress(TextOf(703) + TextOf(712));
    if (ReindexServices.PurgeSpool) ReindexServices.PurgeSpool(31, g.SpoolFolder);
  }
  // With Verify set, nothing is rebuilt unless the check returns true; its messages collect in
  // lines and end up in the maintenance log.
  if (Verify) {
    // A verification that could not be carried out counts as refused.
    bool verified = false;
    try {
      verified = ReindexServices.VerifyCompanyFiles
                     ? ReindexServices.VerifyCompanyFiles(Definitions, Count, g.CompanyNumber, lines, Progress, "DBF")
                     : VerifyCompanyFiles(Definitions, Count, g.CompanyNumber, lines, Progress, "DBF");
    } catch (const std::exception&) {
      verified = false;
    }
    if (!verified) return false;
  }

  const int first = FirstCompanyEntry();
  auto company = std::make_unique<TZQ7Taula>(nullptr);
  std::string companyName;
  // The exclusive opening is the guard of the whole run: it fails while somebody else has the
  // company's first file open. The company name is read now because the log needs it after the
  // table is closed.
  try {
    company->SelectConnection(true);
    company->SetExclusive(true);
    company->SetSubdir(g.DataFolder);
    company->SetTableName(Definitions[static_cast<size_t>(first)].Name + g.CompanyNumber + ".DBF");
    company->OpenWithRetry();
    companyName = TrimBoth(company->FieldByName("I_EMPRESA")->AsString());
  } catch (const std::exception&) {
    Message(705, "", mbKindInformation);
    return false;
  }

  bool result = true;
  // Pack is a parameter of its own here so that the common table can be rebuilt without packing
  // whatever the caller asked for.
  auto rebuild = [&](int i, bool pack) {
    const ZQ7DefFitx& d = Definitions[static_cast<size_t>(i)];
    // Definitions carry no description text number: the name stands for it.
    progress(TextOf(703) + d.Name);
    Pump();
    return ReindexDefinedFile(d, pack);
  };
  auto rootTable = [&](int i) { return ZQ1FileExists(g.DataRoot + Definitions[static_cast<size_t>(i)].Name + ".DBF", true); };
  try {
    // The program's own table on each library is closed first, since an open handle would stand in
    // the way of the rebuild. Number 1002 reopens it at the folder and name it already has.
    if (rootTable(2)) {
      progress(TextOf(703) + Definitions[2].Name);
      Pump();
      CloseTableVar(g.ListingLibrary);
      ReindexDefinedFile(Definitions[2], Pack);
      if (g.HostProgramCode.empty()) OpenTableByNumber(g.ListingLibrary, 1002);
    }
    if (rootTable(3)) {
      CloseTableVar(g.UserListingLibrary);
      rebuild(3, Pack);
    }
    if (rootTable(4)) {
      CloseTableVar(g.FormatLibrary);
      rebuild(4, Pack);
      if (g.HostProgramCode.empty()) OpenTableByNumber(g.FormatLibrary, 1002);
    }
    // This search runs over empty entries up to Count, because the common table may stand beyond
    // the gap that ends the company's run.
    if (g.ProgramName == "LUMERA")
      for (int i = 17; i <= Count && i < ZQ7FitxersCount; ++i)
        if (Definitions[static_cast<size_t>(i)].Name == "YRICP") {
          rebuild(i, false);
          break;
        }
    for (int i = first; i <= Count && i < ZQ7FitxersCount && !Definitions[static_cast<size_t>(i)].Name.empty(); ++i) {
      // The engine will not open the held file a second time: it is let go
      // for its own rebuild only and taken again at once.
      const bool held = i == first;
      if (held) company->Close();
      bool rebuilt = rebuild(i, Pack);
      // Failing to take the file back raises, and the handler below then ends the run with false.
      if (held) company->OpenWithRetry();
      if (!rebuilt) {
        if (ReindexServices.MessageBox)
          ReindexServices.MessageBox(TextOf(706) + Definitions[static_cast<size_t>(i)].Name, mbKindError, mbOK,
                                     TextOf(580));
        // A failed company entry stops the run here: later entries keep their old indexes and no
        // log entry is written.
        company->Close();
        return false;
      }
    }
    if (g.ProgramName == "KIRVOS" && !Definitions[23].Name.empty()) rebuild(23, Pack);
    progress("");
  } catch (const std::exception&) {
    result = false;
    // With blanks for the number, names built from it later no longer point at this company's
    // files.
    g.CompanyNumber = "  ";
    Message(704, "", mbKindInformation);
  }
  company->Close();
  company.reset();
  if (result) {
    TStringList log;
    // The number is padded with zeros to three digits for the log only: "7" is written as "007".
    std::string number = g.CompanyNumber;
    while (number.size() < 3) number = "0" + number;
    log.Add("Empresa: " + number + " - " + companyName);
    log.Add("Carpeta: " + g.DataFolder);
    for (int i = 0; i < lines.Count(); ++i) log.Add(lines[i]);
    // The indexes are already rebuilt, so a log that cannot be written does not change the result.
    try {
      AppendMaintenanceLog(Pack ? 18 : 17, &log);
    } catch (const std::exception&) {
    }
  }
  return result;
}

namespace {

// Tags of the compound index beside an open table; -1 when it cannot be read.
int IndexTagCount(TZQ7Taula& t, const std::string& cdx) {
  // A missing index counts as no tags, which can never exceed what a definition lists.
  if (!ZQ1FileExists(cdx, t.ServerSide)) return 0;
  TZQ1PtrCBDLL* b = t.GetPtrCBDLL();
  const std::string path = ClientServerMode && t.ServerSide ? cdx : MapPath(cdx);
  CbIndexH* ix = b->i4open(t.Handle(), path.c_str());
  if (!ix) {
    // The error of the failed opening is cleared so that it does not stay set in the engine for
    // the calls that follow.
    b->code4errorCode(t.Database()->Engine(), 0);
    return -1;
  }
  int n = 0;
  // The array ends at the entry with a null name and was allocated by the engine, so it goes back
  // through the engine's own free function.
  if (CbTagInfo* info = b->i4tagInfo(ix)) {
    while (info[n].name) ++n;
    b->u4freeDefault(info);
  }
  b->i4close(ix);
  return n;
}

}  // namespace

// Stops at the first table with a surplus or at the first empty name. The common table of LUMERA
// is looked for in DataRoot, without a company number.
bool AnyCompanyFileHasExtraTags(const ZQ7Fitxers& Definitions, int Count) {
  const auto& g = *ZQ7GLOB;
  for (int i = 18; i <= Count && i < ZQ7FitxersCount; ++i) {
    const ZQ7DefFitx& d = Definitions[static_cast<size_t>(i)];
    if (d.Name.empty()) break;
    const bool common = g.ProgramName == "LUMERA" && d.Name == "YRICP";
    const std::string folder = common ? g.DataRoot : g.DataFolder;
    const std::string name = common ? d.Name : d.Name + g.CompanyNumber;
    try {
      TZQ7Taula t(nullptr);
      // One attempt is enough for this check; otherwise each table in use would hold it up for the
      // whole retry time.
      t.NoRetry = true;
      t.SelectConnection(true);
      t.SetSubdir(folder);
      t.SetTableName(name + ".DBF");
      t.OpenWithRetry();
      const int tags = IndexTagCount(t, IncludeTrailingPathDelimiter(folder) + name + ".CDX");
      t.Close();
      // With three tags in the definition, a count of 4 answers true; 3, 2 or the -1 of an
      // unreadable index do not.
      if (tags > CountNulItems(d.Tags)) return true;
    } catch (const std::exception&) {
    }
  }
  return false;
}
