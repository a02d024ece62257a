#include "xbase/FileServices.h"

#include <ctime>
#include <vector>

#include "core/HelpFontRights.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/DataConnections.h"

TZQ1ServerFileServices ZQ1ServerFileServices;

namespace {

bool Remote(bool OnServer) { return OnServer && ClientServerMode; }

// The folder part of a mask with its delimiter, as FindFirst's names lack it.
std::string FolderOf(const std::string& Mask) {
  size_t p = Mask.find_last_of("\\/:");
  return p == std::string::npos ? std::string() : Mask.substr(0, p + 1);
}

// The server fills a scratch record; only the entry's own data are taken.
void TakeEntry(TZQ1SearchRec& Search, const TSearchRec& e) {
  Search.Name = e.Name;
  Search.Attr = e.Attr;
  Search.Size = e.Size & 0xFFFFFFFF;
  Search.Time = e.Time;
}

// Skips server entries with an attribute the search did not ask for.
int NextUsable(TZQ1SearchRec& Search, bool haveEntry) {
  const auto& s = ZQ1ServerFileServices;
  while (haveEntry && (Search.Attr & Search.ExcludeAttr) != 0) {
    TSearchRec e;
    haveEntry = s.FindNext && s.FindNext(Search.ServerHandle, e);
    if (haveEntry) TakeEntry(Search, e);
  }
  return haveEntry ? 0 : -1;
}

// A date-time as a Windows file time: local time taken to universal time,
// in 100-nanosecond steps from 1 January 1601.
uint64_t ToFileTime(TDateTime DateTime) {
  int dos = DateTimeToFileDate(DateTime);
  std::tm t{};
  t.tm_year = ((dos >> 25) & 0x7F) + 80;
  t.tm_mon = ((dos >> 21) & 0x0F) - 1;
  t.tm_mday = (dos >> 16) & 0x1F;
  t.tm_hour = (dos >> 11) & 0x1F;
  t.tm_min = (dos >> 5) & 0x3F;
  t.tm_sec = (dos & 0x1F) * 2;
  t.tm_isdst = -1;
  std::time_t utc = std::mktime(&t);
  return (static_cast<uint64_t>(utc) + 11644473600ULL) * 10000000ULL;
}

}  // namespace

bool ZQ1FileExists(const std::string& Name, bool OnServer) {
  if (Remote(OnServer)) return ZQ1ServerFileServices.FileExists && ZQ1ServerFileServices.FileExists(Name);
  TSearchRec r;
  bool found = FindFirst(Name, faAnyFile, r) == 0;
  FindClose(r);
  return found;
}

bool ZQ1DirectoryExists(const std::string& Folder, bool OnServer) {
  if (!Remote(OnServer)) return DirectoryExists(Folder);
  TZQ1SearchRec r;
  bool found = ZQ1FindFirst(ExcludeTrailingPathDelimiter(Folder), faDirectory, r, true) == 0 &&
               (r.Attr & faDirectory) != 0;
  ZQ1FindClose(r, true);
  return found;
}

bool ZQ1CopyFile(const std::string& Source, bool SourceOnServer, const std::string& Target,
                 bool TargetOnServer) {
  bool fromServer = Remote(SourceOnServer), toServer = Remote(TargetOnServer);
  const auto& s = ZQ1ServerFileServices;
  if (!fromServer && !toServer) {
    if (!CopyFile(Source, Target, false)) return false;
    FileSetAttr(Target, faArchive);
    GrantStandardAccess(Target);
    return true;
  }
  if (!fromServer) return s.CopyCS && s.CopyCS(Source, Target);
  if (!toServer) {
    bool ok = s.CopySC && s.CopySC(Source, Target);
    if (ok) GrantStandardAccess(Target);
    return ok;
  }
  return s.CopySS && s.CopySS(Source, Target);
}

bool ZQ1RenameFile(const std::string& Old, const std::string& New, bool OnServer) {
  if (Remote(OnServer)) return ZQ1ServerFileServices.RenameFile && ZQ1ServerFileServices.RenameFile(Old, New);
  return RenameFile(Old, New);
}

bool ZQ1DeleteFile(const std::string& Name, bool OnServer) {
  if (Remote(OnServer)) return ZQ1ServerFileServices.DeleteFile && ZQ1ServerFileServices.DeleteFile(Name);
  return DeleteFile(Name);
}

bool ZQ1DeleteMatchingFiles(const std::string& Mask, bool OnServer) {
  // Listed first, deleted afterwards: deleting while searching could skip entries.
  std::vector<std::string> names;
  std::string folder = FolderOf(Mask);
  TZQ1SearchRec r;
  for (int rc = ZQ1FindFirst(Mask, faAnyFile, r, OnServer); rc == 0; rc = ZQ1FindNext(r, OnServer))
    if ((r.Attr & faDirectory) == 0) names.push_back(folder + r.Name);
  ZQ1FindClose(r, OnServer);
  bool result = true;
  for (const auto& n : names) {
    result = ZQ1DeleteFile(n, OnServer);
    if (!result) break;
  }
  return result;
}

int ZQ1FindFirst(const std::string& Path, int Attributes, TZQ1SearchRec& Search, bool OnServer) {
  if (!Remote(OnServer)) return FindFirst(Path, Attributes, Search);
  const auto& s = ZQ1ServerFileServices;
  Search.ExcludeAttr = ~Attributes & (faHidden | faSysFile | faVolumeID | faDirectory);
  TSearchRec e;
  Search.ServerHandle = s.FindFirst ? s.FindFirst(Path, e) : -1;
  if (Search.ServerHandle == -1) return -1;
  TakeEntry(Search, e);
  int rc = NextUsable(Search, true);
  if (rc != 0) ZQ1FindClose(Search, true);
  return rc;
}

int ZQ1FindNext(TZQ1SearchRec& Search, bool OnServer) {
  if (!Remote(OnServer)) return FindNext(Search);
  TSearchRec e;
  if (Search.ServerHandle == -1 || !ZQ1ServerFileServices.FindNext ||
      !ZQ1ServerFileServices.FindNext(Search.ServerHandle, e))
    return -1;
  TakeEntry(Search, e);
  return NextUsable(Search, true);
}

void ZQ1FindClose(TZQ1SearchRec& Search, bool OnServer) {
  if (!Remote(OnServer)) {
    FindClose(Search);
    return;
  }
  if (Search.ServerHandle != -1 && ZQ1ServerFileServices.FindClose)
    ZQ1ServerFileServices.FindClose(Search.ServerHandle);
  Search.ServerHandle = -1;
}

uint32_t ZQ1GetLogicalDrives(bool OnServer) {
  if (Remote(OnServer))
    return ZQ1ServerFileServices.GetLogicalDrives ? ZQ1ServerFileServices.GetLogicalDrives() : 0;
  return GetLogicalDrives();
}

bool ZQ1FileSetDate(const std::string& Name, int Kind, bool OnServer, TDateTime DateTime) {
  if (Remote(OnServer)) {
    uint64_t ft = ToFileTime(DateTime);
    return ZQ1ServerFileServices.FileSetDate &&
           ZQ1ServerFileServices.FileSetDate(Name, Kind, static_cast<uint32_t>(ft >> 32),
                                             static_cast<uint32_t>(ft));
  }
  try {
    // Opened for writing first: a file that cannot be written keeps its date.
    TFileStream f(Name, fmOpenReadWrite | fmShareDenyNone);
  } catch (const Exception&) {
    return false;
  }
  return FileSetDate(Name, DateTimeToFileDate(DateTime)) == 0;
}

void ZQ1MkDir(const std::string& Folder, bool OnServer) {
  if (Remote(OnServer)) {
    if (ZQ1ServerFileServices.MkDir) ZQ1ServerFileServices.MkDir(Folder);
    return;
  }
  if (!DirectoryExists(Folder) && CreateDir(Folder)) GrantStandardAccess(Folder);
}

void ZQ1RmDir(const std::string& Folder, bool OnServer) {
  if (Remote(OnServer)) {
    if (ZQ1ServerFileServices.RmDir) ZQ1ServerFileServices.RmDir(Folder);
    return;
  }
  RemoveDir(Folder);
}

bool ZQ1Force_Directories(const std::string& Path, bool OnServer) {
  if (Path.empty()) throw Exception("ZQ1Force_Directories : Dir=\"\"");
  std::string dir = ExcludeTrailingPathDelimiter(Path);
  if (dir.size() > 2) {
    std::string parent = ExtractFileDir(dir);
    // A drive root ("C:") is its own parent.
    if (!parent.empty() && !SameText(parent, dir)) {
      ZQ1Force_Directories(parent, OnServer);
      ZQ1MkDir(dir, OnServer);
    }
  }
  return ZQ1DirectoryExists(Path, OnServer);
}

std::string ZQ1GetTempFileName(const std::string& Folder, bool OnServer) {
  return ZQ1GetTempFileNameEx(Folder, "KvTMP", OnServer);
}

std::string ZQ1GetTempFileNameEx(const std::string& Folder, const std::string& Prefix, bool OnServer) {
  if (Remote(OnServer)) {
    if (!ZQ1ServerFileServices.GetFileTemp) return std::string();
    std::string name = ZQ1ServerFileServices.GetFileTemp(Prefix, Folder);
    // The server fills a buffer of 261 characters.
    return name.size() > 260 ? name.substr(0, 260) : name;
  }
  std::string name;
  if (GetTempFileName(Folder, Prefix, 0, name) == 0) return std::string();
  return name;
}

std::string FormatServerVersion(const std::string& V) {
  return Copy(V, 10, 2) + "." + Copy(V, 12, 1) + " - " + Copy(V, 7, 2) + "/" + Copy(V, 5, 2) + "/" +
         Copy(V, 3, 2);
}

std::string ZQ1GetServerVersion(bool Formatted) {
  if (!ClientServerMode || !ZQ1ServerFileServices.ServerVersion) return std::string();
  std::string v = ZQ1ServerFileServices.ServerVersion();
  return Formatted ? FormatServerVersion(v) : v;
}

bool ZQ1ServerVolumeInfo(const std::string& Path) {
  if (!ClientServerMode) throw Exception("NO C/S CSGVI");
  return ZQ1ServerFileServices.VolumeInfo && ZQ1ServerFileServices.VolumeInfo(Path) != 0;
}

bool ZQ1ServerSetFileAttributes(const std::string& Name, int Attributes) {
  if (!ClientServerMode) throw Exception("NO C/S CSSFA");
  return ZQ1ServerFileServices.SetFileAttributes && ZQ1ServerFileServices.SetFileAttributes(Name, Attributes);
}

int ZQ1ServerCompressFile(const std::string& A, const std::string& B, const std::string& C) {
  return ZQ1ServerFileServices.Compress ? ZQ1ServerFileServices.Compress(A, B, C) : 0;
}

int ZQ1ServerDecompressFile(const std::string& A, const std::string& B, const std::string& C,
                            const std::string& D, const std::string& E) {
  return ZQ1ServerFileServices.Decompress ? ZQ1ServerFileServices.Decompress(A, B, C, D, E) : 0;
}

int ZQ1ServerVerifyDbf(const std::string& Name, const std::string& Report) {
  // Servers older than this version cannot verify the payroll's KT390 tables.
  if (UpperCase(Copy(ExtractFileName(Name), 1, 5)) == "KT390" &&
      ZQ1GetServerVersion(false) < std::string("20110101-11A"))
    return 0;
  return ZQ1ServerFileServices.VerifyDbf ? ZQ1ServerFileServices.VerifyDbf(Name, Report) : 0;
}

bool ZQ1LoadFromFile(const std::string& Name, TMemoryStream& Stream) {
  if (!ZQ1FileExists(Name, true)) return false;
  std::string work = Name, temp;
  if (ClientServerMode) {
    temp = ZQ1GetTempFileName("", false);
    ZQ1CopyFile(Name, true, temp, false);
    work = temp;
  }
  bool ok = true;
  try {
    TFileStream f(work, fmOpenRead | fmShareDenyNone);
    Stream.Clear();
    std::vector<char> block(16384);
    for (int64_t n; (n = f.Read(block.data(), static_cast<int64_t>(block.size()))) > 0;)
      Stream.WriteBuffer(block.data(), n);
    Stream.SetPosition(0);
  } catch (const Exception&) {
    ok = false;
  }
  if (!temp.empty()) DeleteFile(temp);
  return ok;
}

bool ZQ1SaveToFile(const std::string& Name, TStream& Stream) {
  std::string work = ClientServerMode ? ZQ1GetTempFileName("", false) : Name;
  bool ok = !work.empty();
  if (ok) {
    try {
      TFileStream f(work, fmCreate);
      Stream.SetPosition(0);
      std::vector<char> block(8192);
      for (int64_t n; (n = Stream.Read(block.data(), static_cast<int64_t>(block.size()))) > 0;)
        f.WriteBuffer(block.data(), n);
    } catch (const Exception&) {
      ok = false;
    }
  }
  if (ClientServerMode && !work.empty()) {
    if (ok) ok = ZQ1CopyFile(work, false, Name, true);
    DeleteFile(work);
  }
  return ok;
}

void ZQ1LoadObjectFromFile(const std::function<void(const std::string& FileName)>& LoadFromFile,
                           const std::string& Name) {
  std::string work = Name, temp;
  if (ClientServerMode) {
    temp = ZQ1GetTempFileName("", false);
    ZQ1CopyFile(Name, true, temp, false);
    work = temp;
  }
  try {
    LoadFromFile(work);
  } catch (const std::exception&) {
    // The object keeps what it had; a missing or unreadable file is no error here.
  }
  if (!temp.empty()) DeleteFile(temp);
}

std::string AsideFileName(const std::string& Name) {
  size_t dot = Name.find_last_of('.');
  size_t slash = Name.find_last_of("\\/");
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot + 1 == Name.size())
    return Name + ".~";
  return Name.substr(0, Name.size() - 1) + "~";
}

std::function<void()> SwapStepHook;

namespace {

// One line of a swap journal: whether Base had the file before and whether
// the swap puts a new one there.
struct SwapEntry {
  std::string Ext;
  bool Old = false, New = false;
};

std::string PendingJournal(const std::string& Base) { return Base + ".SW~"; }
std::string DoneJournal(const std::string& Base) { return Base + ".SD~"; }

void SwapStep() {
  if (SwapStepHook) SwapStepHook();
}

// The files a swap puts in place, each with an aside name of its own.
bool PlacedSwapExt(const std::string& e) { return e == ".DBF" || e == ".FPT" || e == ".CDX"; }
// Those, and the ones a swap only drops.
bool KnownSwapExt(const std::string& e) {
  return PlacedSwapExt(e) || e == ".DBT" || (e.size() == 4 && e.compare(0, 3, ".NT") == 0 && e[3] >= '1' && e[3] <= '9');
}

bool WriteJournal(const std::string& Name, const std::vector<SwapEntry>& Entries, bool OnServer) {
  std::string text;
  for (const auto& e : Entries) text += e.Ext + " " + (e.Old ? "1" : "0") + " " + (e.New ? "1" : "0") + "\r\n";
  TMemoryStream m;
  m.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  if (Remote(OnServer)) return ZQ1SaveToFile(Name, m);
  try {
    TFileStream f(Name, fmCreate);
    f.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  } catch (const Exception&) {
    return false;
  }
  return true;
}

// A line cut short by an interruption, or one of another kind, is left out:
// the journal is whole before the first file moves.
std::vector<SwapEntry> ReadJournal(const std::string& Name, bool OnServer) {
  std::vector<SwapEntry> out;
  std::string text;
  TMemoryStream m;
  if (Remote(OnServer)) {
    if (!ZQ1LoadFromFile(Name, m)) return out;
  } else {
    try {
      TFileStream f(Name, fmOpenRead | fmShareDenyNone);
      m.CopyFrom(f, 0);
    } catch (const Exception&) {
      return out;
    }
  }
  text.resize(static_cast<size_t>(m.Size()));
  m.SetPosition(0);
  if (!text.empty()) m.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
  auto flag = [](char c) { return c == '0' || c == '1'; };
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() != 8 || line[4] != ' ' || line[6] != ' ' || !flag(line[5]) || !flag(line[7])) continue;
    SwapEntry e{line.substr(0, 4), line[5] == '1', line[7] == '1'};
    if (KnownSwapExt(e.Ext)) out.push_back(e);
  }
  return out;
}

// Every new file was in place: what waits aside is old, and the files the
// swap drops go.
bool CompleteSwap(const std::string& Base, bool OnServer) {
  bool ok = true;
  for (const auto& e : ReadJournal(DoneJournal(Base), OnServer)) {
    const std::string gone = e.New ? AsideFileName(Base + e.Ext) : Base + e.Ext;
    if (!e.Old || !ZQ1FileExists(gone, OnServer)) continue;
    SwapStep();
    if (!ZQ1DeleteFile(gone, OnServer)) ok = false;
  }
  SwapStep();
  return ok && ZQ1DeleteFile(DoneJournal(Base), OnServer);
}

// Not every new file was in place: the old ones go back. A file the swap
// placed where there was none goes; an old file not yet moved, or one the
// swap drops only once done, stays.
bool UndoSwap(const std::string& Base, bool OnServer, const TSwapRename& Rename) {
  bool ok = true;
  for (const auto& e : ReadJournal(PendingJournal(Base), OnServer)) {
    if (!e.New) continue;
    const std::string file = Base + e.Ext, aside = AsideFileName(file);
    if (e.Old && ZQ1FileExists(aside, OnServer)) {
      SwapStep();
      if (ZQ1FileExists(file, OnServer) && !ZQ1DeleteFile(file, OnServer)) {
        ok = false;
        continue;
      }
      SwapStep();
      if (!(Rename ? Rename(aside, file, OnServer) : ZQ1RenameFile(aside, file, OnServer))) ok = false;
    } else if (!e.Old && ZQ1FileExists(file, OnServer)) {
      SwapStep();
      if (!ZQ1DeleteFile(file, OnServer)) ok = false;
    }
  }
  // Kept when something could not go back, so that the next opening tries again.
  if (!ok) return false;
  SwapStep();
  return ZQ1DeleteFile(PendingJournal(Base), OnServer);
}

}  // namespace

bool RecoverInterruptedSwap(const std::string& Base, bool OnServer) {
  if (ZQ1FileExists(DoneJournal(Base), OnServer)) {
    CompleteSwap(Base, OnServer);
    return false;
  }
  if (ZQ1FileExists(PendingJournal(Base), OnServer)) {
    UndoSwap(Base, OnServer, nullptr);
    return true;
  }
  static const char* const kExts[] = {".DBF", ".FPT", ".CDX"};
  bool interrupted = false;
  int asides = 0;
  for (const char* e : kExts) {
    const std::string file = Base + e;
    if (!ZQ1FileExists(AsideFileName(file), OnServer)) continue;
    ++asides;
    if (!ZQ1FileExists(file, OnServer)) interrupted = true;
  }
  if (asides == 0) return false;
  if (!interrupted) {
    // A rebuilt index in place beside the old one: the old one is worth nothing.
    const std::string cdx = Base + ".CDX";
    if (asides == 1 && ZQ1FileExists(AsideFileName(cdx), OnServer)) ZQ1DeleteFile(AsideFileName(cdx), OnServer);
    return false;
  }
  bool back = false;
  for (const char* e : kExts) {
    const std::string file = Base + e, aside = AsideFileName(file);
    if (!ZQ1FileExists(aside, OnServer)) continue;
    if (ZQ1FileExists(file, OnServer) && !ZQ1DeleteFile(file, OnServer)) continue;
    if (ZQ1RenameFile(aside, file, OnServer)) back = true;
  }
  return back;
}

bool SwapTableFiles(const std::string& Base, const std::vector<TSwapFile>& Files, bool OnServer,
                    const TSwapRename& Rename) {
  auto rename = [&](const std::string& a, const std::string& b) {
    SwapStep();
    return Rename ? Rename(a, b, OnServer) : ZQ1RenameFile(a, b, OnServer);
  };
  RecoverInterruptedSwap(Base, OnServer);
  // Old files still waiting aside are never overwritten.
  if (ZQ1FileExists(PendingJournal(Base), OnServer) || ZQ1FileExists(DoneJournal(Base), OnServer)) return false;
  std::vector<SwapEntry> entries;
  std::vector<std::string> newFiles;
  for (const auto& f : Files) {
    if (!(f.NewFile.empty() ? KnownSwapExt(f.Ext) : PlacedSwapExt(f.Ext))) throw Exception("SwapTableFiles: " + f.Ext);
    SwapEntry e{f.Ext, ZQ1FileExists(Base + f.Ext, OnServer), !f.NewFile.empty()};
    if (e.New && ZQ1FileExists(AsideFileName(Base + f.Ext), OnServer)) return false;
    if (!e.Old && !e.New) continue;
    entries.push_back(e);
    newFiles.push_back(f.NewFile);
  }
  if (entries.empty()) return true;
  SwapStep();
  if (!WriteJournal(PendingJournal(Base), entries, OnServer)) {
    ZQ1DeleteFile(PendingJournal(Base), OnServer);
    return false;
  }
  // On a refusal the new files go back to their names (their owner drops
  // them) and the old ones come back.
  std::vector<bool> placed(entries.size(), false);
  auto giveUp = [&] {
    // One that will not go back is deleted by the undo.
    for (size_t i = 0; i < entries.size(); ++i)
      if (placed[i]) rename(Base + entries[i].Ext, newFiles[i]);
    UndoSwap(Base, OnServer, Rename);
    return false;
  };
  for (const auto& e : entries)
    if (e.Old && e.New && !rename(Base + e.Ext, AsideFileName(Base + e.Ext))) return giveUp();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].New) continue;
    if (!rename(newFiles[i], Base + entries[i].Ext)) return giveUp();
    placed[i] = true;
  }
  if (!rename(PendingJournal(Base), DoneJournal(Base))) return giveUp();
  CompleteSwap(Base, OnServer);
  return true;
}
