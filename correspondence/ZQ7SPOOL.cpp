/*
 * Keeps the outbox table usable from one opening to the next and computes the times its rows are
 * ordered and purged by. OpenSpoolTable is the way in: it creates or converts the files, lets
 * UpgradeSpoolTable add the missing field and rebuilds the index when needed. Due times are twelve
 * digits, year first, so comparing them as text compares them as times. PurgeSpool passes once
 * over the rows with a TPurgeRun that carries the folder, the cut-off and the marker for shared
 * spool files, then opens the table again to pack it.
 */
#include "correspondence/ZQ7SPOOL.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>

#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFiles.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7ESTRU.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7TAULA.h"
#include "xbase/ZQ7TRCDX.h"

const char* const SpoolTableName = "TQSPOOL2";
const char* const OldSpoolTableName = "TQSPOOL";
const char* const SpoolNoTime = "000000000000";

// The order matters as much as the names: UpgradeSpoolTable fills a new row from the old one by
// field index, so the fields an older table already has must keep their positions and a new one
// belongs at the end.
const std::vector<ZQ7EstrucCamp> SpoolTableStructure = {
    {"S_ESTADO", 1, 1, 0},   {"S_DIAHORA", 1, 12, 0}, {"S_GRUPO", 1, 1, 0},   {"S_REINT", 3, 1, 0},
    {"S_FICH", 1, 12, 0},    {"S_EMPENV", 1, 30, 0},  {"S_USUENV", 1, 1, 0},  {"S_USUENVL", 1, 25, 0},
    {"S_USUREC", 1, 30, 0},  {"S_TELFAX", 1, 60, 0},  {"S_EMPRESA", 1, 30, 0}, {"S_ORIGEN", 1, 60, 0},
    {"S_ASUNTO", 1, 60, 0},  {"S_FECHACS", 1, 10, 0}, {"S_HORACS", 1, 6, 0},  {"S_EMAILC", 1, 1, 0},
    {"S_EMAILD", 1, 60, 0},
};

// Sent entries are ordered by descending time, the latest first, and those in other states by
// ascending time, so the entry due soonest comes first within its group and state.
const char* const SpoolTag1Expression = "S_GRUPO+S_ESTADO+IIF(S_ESTADO=\"S\",DESCEND(S_DIAHORA),S_DIAHORA)";
const char* const SpoolTag2Expression =
    "S_GRUPO+S_USUENV+S_ESTADO+IIF(S_ESTADO=\"S\",DESCEND(S_DIAHORA),S_DIAHORA)";
const char* const SpoolTag3Expression = "LEFT(S_EMAILD,30)";

std::string SpoolTagList(bool HasEmailD) {
  std::vector<std::string> tags = {SpoolTag1Expression, SpoolTag2Expression};
  if (HasEmailD) tags.push_back(SpoolTag3Expression);
  return MakeTagList(tags);
}

int SpoolStateText(const std::string& State, const std::string& EmailC) {
  const char s = State.empty() ? ' ' : State[0];
  switch (s) {
    case SpoolPending: return 1361;
    case SpoolSending: return 1360;
    case SpoolLineBusy: return 1365;
    case SpoolNoAnswer: return 1364;
    case SpoolError: return 1366;
    case SpoolCancelled: return 1363;
    case SpoolSent: {
      const char c = EmailC.empty() ? ' ' : EmailC[0];
      return c == 'R' ? 1358 : c == 'E' ? 1359 : 1362;
    }
    default: return 0;
  }
}

int SpoolTimeText(const std::string& DiaHora) { return DiaHora == SpoolNoTime ? 1367 : 0; }

// ---- due times ------------------------------------------------------------------

std::function<TDateTime()> SpoolClock;

TDateTime SpoolNow() { return SpoolClock ? SpoolClock() : Now(); }

namespace {

std::string TwoDigits(int N) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", N % 100);
  return b;
}

void HourMinute(TDateTime Now, int& Hour, int& Minute) {
  int s, ms;
  DecodeTime(Now, Hour, Minute, s, ms);
}

}  // namespace

// The minutes carry into hours and the hours into days: 15 minutes after 23:50 give h = 23 + 65 /
// 60 = 24 and m = 5, which is 00:05 of the following day. Minutes must not be negative, since the
// division and the remainder do not borrow from the hour.
std::string SpoolTimeAfterMinutes(TDateTime Now, int Minutes) {
  int hour, minute;
  HourMinute(Now, hour, minute);
  const int h = hour + (minute + Minutes) / 60;
  const int m = (minute + Minutes) % 60;
  return DateToYYYYMMDD(DateOf(Now) + h / 24) + TwoDigits(h % 24) + TwoDigits(m);
}

void SpoolTimeAfterMinutes(int Minutes, std::string& Text) { Text = SpoolTimeAfterMinutes(SpoolNow(), Minutes); }

// Without a shared outbox nothing else counts, and once the fax line is passed only e-mails
// remain. For those the hour is rounded down to even and two are added, so 13:40 gives 14:00 and
// 14:05 gives 16:00.
std::string SpoolDueTime(TDateTime Now, bool SharedOutbox, bool Fax, const std::string& TipoEnvio) {
  int hour, minute;
  HourMinute(Now, hour, minute);
  if (!SharedOutbox) return DateToYYYYMMDD(Now) + TwoDigits(hour) + TwoDigits(minute);
  if (Fax) return TipoEnvio == "B" ? DateToYYYYMMDD(Now) + "2015" : std::string(SpoolNoTime);
  if (TipoEnvio == "A") return SpoolNoTime;
  // The date stays: from 22:00 on the entry reads 00:00 of today, due at once.
  return DateToYYYYMMDD(Now) + TwoDigits(((hour / 2) * 2 + 2) % 24) + "00";
}

// ---- opening ------------------------------------------------------------------

namespace {

void OpenWhereItIs(TZQ7Taula& Table) {
  TZQ7Taula* t = &Table;
  try {
    OpenTableByNumber(t, 1001);
  } catch (const std::exception&) {
    Table.ResetEngineError();
  }
}

bool CreateSpoolTable(TZQ7Taula& Table) {
  Table.ClearFieldDefinitions();
  for (const auto& f : SpoolTableStructure)
    Table.AddFieldDefinition(f.Name, FieldTypeLetter(f.FieldType), f.Length, f.Decimals);
  try {
    Table.CreateTable();
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool IsNumeric(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftLargeint || t == ftFloat || t == ftCurrency ||
         t == ftBCD;
}

// One field of the old row into the new one at the same position.
void CopyByPosition(TField* From, TField* To) {
  try {
    if (IsNumeric(From->DataType()) && IsNumeric(To->DataType())) To->SetAsFloat(From->AsFloat());
    else To->SetAsString(From->AsString());
  } catch (const std::exception&) {
    // A text that is no number leaves the numeric field blank.
  }
}

}  // namespace

// The new file is first copied beside the old one, under a unique name borrowed from a temporary
// file, so a copy that fails does not touch Base. NewDbf is read as a local file whatever OnServer
// says. Both temporary names are deleted on success and on failure alike.
bool PutTableInPlace(const std::string& NewDbf, const std::string& Base, bool OnServer) {
  const std::string folder = ExtractFilePath(Base);
  const std::string marker = ZQ1GetTempFileName(folder, OnServer);
  if (marker.empty()) return false;
  const std::string staged = ChangeFileExt(marker, ".DBF");
  const bool ok = ZQ1CopyFile(NewDbf, false, staged, OnServer) &&
                  SwapTableFiles(Base, {{".DBF", staged}, {".CDX", ""}}, OnServer, TableToolsRenameFile);
  ZQ1DeleteFile(staged, OnServer);
  ZQ1DeleteFile(marker, OnServer);
  return ok;
}

void UpgradeSpoolTable(TZQ7Taula& Table, bool& HasEmailD, bool& Rebuild) {
  // Stays false on the early returns that did not find the field, so the caller does not ask for a
  // tag on a field that may not be there.
  HasEmailD = false;
  try {
    if (!Table.Active()) Table.OpenWithRetry();
  } catch (const std::exception&) {
    Table.ResetEngineError();
    return;
  }
  if (Table.FindField("S_EMAILD")) {
    HasEmailD = true;
    Table.Close();
    return;
  }
  Table.Close();
  Table.SetExclusive(true);
  try {
    Table.OpenWithRetry();
  } catch (const std::exception&) {
    // Another workstation has it open: the next opening tries again.
    Table.ResetEngineError();
    Table.SetExclusive(false);
    return;
  }

  auto fresh = std::make_unique<TZQ7Taula>(nullptr);
  std::string tempName;
  try {
    fresh->SetExclusive(true);
    fresh->CreateTableFromStructure(SpoolTableStructure, tempName, 1);
    TField* emailC = fresh->FieldByName("S_EMAILC");
    const int count = std::min(Table.FieldCount(), fresh->FieldCount());
    for (Table.First(); !Table.Eof(); Table.Next()) {
      fresh->Append();
      for (int i = 0; i < count; ++i) CopyByPosition(Table.Fields()[i], fresh->Fields()[i]);
      // Set after the copying, so it wins over whatever the old row held at that position.
      emailC->SetAsString("N");
      fresh->Post();
    }
    const std::string base = StripExtension(Table.Subdir() + Table.TableName());
    const bool server = Table.ServerSide;
    // Both tables are closed before the swap, since their files are copied and renamed as plain
    // files.
    Table.Close();
    Table.SetExclusive(false);
    fresh->Close();
    if (PutTableInPlace(fresh->Subdir() + fresh->TableName(), base, server)) {
      HasEmailD = true;
      Rebuild = true;
    }
  } catch (const std::exception&) {
    Table.Close();
    Table.SetExclusive(false);
  }
  try {
    if (!tempName.empty() || !fresh->TempTableFile.empty()) fresh->DeleteTableFiles();
  } catch (const std::exception&) {
  }
}

bool OpenSpoolTable(TZQ7Taula& Table, const std::string& Folder, bool Rebuild, bool Pack) {
  if (Table.Active()) Table.Close();
  Table.SetTableName(std::string(SpoolTableName) + ".DBF");
  Table.SetSubdir(Folder.empty() ? "C:\\KORVO" : Folder);
  // Read back from the table because it is used as a prefix for file names, and the default folder
  // given above has no final backslash.
  const std::string folder = Table.Subdir();
  const std::string base = folder + SpoolTableName;
  const bool server = Table.ServerSide;
  try {
    if (!ZQ1Force_Directories(folder, server) && !ZQ1DirectoryExists(folder, server)) return false;
  } catch (const std::exception&) {
    return false;
  }

  if (!ZQ1FileExists(base + ".DBF", server)) {
    const std::string old = folder + OldSpoolTableName + ".DBF";
    if (ZQ1FileExists(old, server)) {
      // A copy that did not arrive is no outbox to create afresh: the old
      // queue would be hidden behind an empty one.
      if (!ZQ1CopyFile(old, server, base + ".DBF", server)) return false;
      ConvertTableToCdx(base + ".DBF");
    } else if (!CreateSpoolTable(Table)) {
      return false;
    }
    // A table just created or converted must get the tags of this list, whatever index it has so
    // far.
    Rebuild = true;
  }

  bool hasEmailD = false;
  UpgradeSpoolTable(Table, hasEmailD, Rebuild);
  if (!Rebuild && !CdxIndexExists(base, server, 1)) Rebuild = true;

  bool olderLayout = false;
  // The usual path: with nothing to rebuild, the table is opened and returned as it is. The tag
  // count is read from the open table, so the seven tags of the older layout are found only here
  // and lead on to the rebuild.
  if (!Rebuild && !Pack) {
    OpenWhereItIs(Table);
    if (Table.Active() && Table.IndexDefs().Count() == 7) olderLayout = Rebuild = true;
    if (!Rebuild) return true;
  }
  Table.Close();
  // The rebuild keeps tags beyond the list; the older version's are not ours.
  if (olderLayout) ZQ1DeleteFile(base + ".CDX", server);
  ZQ7DefFitx definition;
  definition.Name = "TQSPO";
  definition.Tags = SpoolTagList(hasEmailD);
  RebuildTableIndexes(SpoolTableName, server, definition, Pack, folder);
  Table.Close();
  OpenWhereItIs(Table);
  return true;
}

std::unique_ptr<TZQ7Taula> OpenSpoolTable(const std::string& Folder, bool Rebuild, bool Pack) {
  auto t = std::make_unique<TZQ7Taula>(nullptr);
  if (!OpenSpoolTable(*t, Folder, Rebuild, Pack)) return nullptr;
  return t;
}

// ---- clean-up ---------------------------------------------------------------------

std::string SpoolPurgeThreshold(TDateTime Now, int Days) {
  const TDateTime today = DateOf(Now);
  int count = 0;
  // DayOfWeek gives 1 for a Sunday. From a Monday with Days 3, Sunday counts 2 and Saturday and
  // Friday 1 each, so the cut-off is 4 days back, Thursday at 00:00.
  for (int k = 1; k <= Days; ++k) count += DayOfWeek(today - k) == 1 ? 2 : 1;
  return DateToYYYYMMDD(Now - count) + "0000";
}

bool IsSpoolFileName(const std::string& Name) {
  if (Name.size() != 11) return false;
  const std::string n = UpperCase(Name);
  if (n.compare(0, 3, "FX_") != 0 || n.compare(7, 4, ".TMP") != 0) return false;
  for (int i = 3; i < 7; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(n[static_cast<size_t>(i)]))) return false;
  return true;
}

namespace {

struct TPurgeRun {
  std::string Folder;
  bool OnServer = false;
  std::string Threshold;
  std::string Marker;
  // A ".FSI" mark that could not be written: no spool file of a serial run
  // may then be taken for unneeded.
  bool MarkFailed = false;

  bool Exists(const std::string& Name) const { return ZQ1FileExists(Name, OnServer); }
  bool Mark(const std::string& Name) const {
    return !Marker.empty() && ZQ1CopyFile(Marker, OnServer, Name, OnServer);
  }
};

std::string FieldText(TZQ7Taula& T, const char* Name) {
  TField* f = T.FindField(Name);
  return f ? f->AsString() : std::string();
}

// One row of the outbox, leaving the table on the row to look at next.
void PurgeSpoolEntry(TZQ7Taula& T, TPurgeRun& Run) {
  const std::string state = TrimRight(FieldText(T, "S_ESTADO"));
  if (state == "@") {
    // A send that was interrupted goes back to the queue.
    T.Edit();
    T.FieldByName("S_ESTADO")->SetAsString("A");
    std::string due;
    SpoolTimeAfterMinutes(15, due);
    T.FieldByName("S_DIAHORA")->SetAsString(due);
    T.Post();
    T.Next();
    return;
  }
  const std::string name = Trim(FieldText(T, "S_FICH"));
  // A name from the table that is no spool file is never a file to touch.
  const bool ours = IsSpoolFileName(name);
  const std::string file = Run.Folder + name;
  // Plain text comparison works because both sides have twelve digits, year first. An entry sent
  // exactly at the cut-off is kept.
  const bool gone = state == "Z" || (state == "S" && FieldText(T, "S_DIAHORA") < Run.Threshold);
  if (TrimRight(FieldText(T, "S_GRUPO")) != "0") {
    // A serial run's entries share one spool file.
    if (gone) {
      // The pass over the rows only leaves marks for shared files: .FNO for one that a purged
      // entry let go, .FSI for one that a remaining entry still needs. The files are judged when
      // the rows have all been seen. A missing .FNO merely keeps a file longer, while a missing
      // .FSI could cost a file in use, so only that failure is recorded.
      const std::string fno = ChangeFileExt(file, ".FNO");
      if (ours && Run.Exists(file) && !Run.Exists(fno)) Run.Mark(fno);
      // Delete leaves the table on the following row, so calling Next here would skip one.
      T.Delete();
    } else {
      const std::string fsi = ChangeFileExt(file, ".FSI");
      if (ours && Run.Exists(file) && !Run.Exists(fsi) && !Run.Mark(fsi)) Run.MarkFailed = true;
      T.Next();
    }
    return;
  }
  if (gone) {
    // The row goes first: if deleting it raises, its spool file is still there.
    T.Delete();
    if (ours) ZQ1DeleteFile(file, Run.OnServer);
  } else {
    T.Next();
  }
}

void DeleteMarks(const TPurgeRun& Run) {
  ZQ1DeleteMatchingFiles(Run.Folder + "*.FSI", Run.OnServer);
  ZQ1DeleteMatchingFiles(Run.Folder + "*.FNO", Run.OnServer);
}

// The spool files that old entries let go and no remaining entry holds.
void DeleteUnneededSpoolFiles(const TPurgeRun& Run) {
  std::vector<std::string> unneeded;
  TZQ1SearchRec search;
  // The names are gathered before anything is deleted, so the folder does not change under the
  // search. A file with both marks, FX_0A1F.FNO and FX_0A1F.FSI, is still in use and stays.
  for (int rc = ZQ1FindFirst(Run.Folder + "*.FNO", faAnyFile, search, Run.OnServer); rc == 0;
       rc = ZQ1FindNext(search, Run.OnServer)) {
    const std::string fno = Run.Folder + search.Name;
    if (!Run.Exists(ChangeFileExt(fno, ".FSI"))) unneeded.push_back(ChangeFileExt(search.Name, ".TMP"));
  }
  ZQ1FindClose(search, Run.OnServer);
  for (const auto& name : unneeded)
    if (IsSpoolFileName(name)) ZQ1DeleteFile(Run.Folder + name, Run.OnServer);
}

}  // namespace

void PurgeSpool(int Days, const std::string& Folder) {
  std::unique_ptr<TZQ7Taula> table = OpenSpoolTable(Folder, false, false);
  if (!table || !table->Active()) return;
  TZQ7Taula& t = *table;
  TPurgeRun run;
  run.Folder = t.Subdir();
  run.OnServer = t.ServerSide;
  run.Threshold = SpoolPurgeThreshold(SpoolNow(), Days);
  // Marks left by an interrupted run would be taken for results of this one.
  DeleteMarks(run);
  run.Marker = ZQ1GetTempFileNameEx(run.Folder, "FXF", run.OnServer);
  run.MarkFailed = run.Marker.empty();
  try {
    t.SetIndexName("");
    // The loop has no Next of its own: PurgeSpoolEntry moves on, by Next or by deleting the row.
    for (t.First(); !t.Eof();) PurgeSpoolEntry(t, run);
    if (!run.MarkFailed) DeleteUnneededSpoolFiles(run);
  } catch (const std::exception&) {
    // A row that could not be changed ends the pass; the rows done stay done
    // and no shared spool file goes on an incomplete count.
  }
  if (!run.Marker.empty()) ZQ1DeleteFile(run.Marker, run.OnServer);
  DeleteMarks(run);
  t.Close();
  // This second opening packs the deleted rows away and rebuilds the index; it also runs after a
  // pass that ended early.
  OpenSpoolTable(t, Folder, true, true);
  t.Close();
}

void InstallSpoolPurge() {
  ReindexServices.PurgeSpool = [](int Days, const std::string& Folder) { PurgeSpool(Days, Folder); };
}
