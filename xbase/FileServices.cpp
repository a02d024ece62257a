#include "xbase/FileServices.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "core/HelpFontRights.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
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

// One line of a swap journal: a file, where the old one waits meanwhile,
// whether the file was there before and whether the swap puts a new one
// there. A table's own files are named by their extension (Ext); the files
// of a folder swap by their whole names.
struct SwapEntry {
  std::string Ext;
  std::string File, Aside;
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

// What a kill must not lose is on the disk before the next step: a
// journal's bytes before any file moves, the renames before the journal
// says they are done.
void SyncLocal(const std::string& Name, bool Folder) {
  const std::string native = MapPath(Name);
  if (native.empty()) return;
  const int fd = ::open(native.c_str(), Folder ? O_RDONLY | O_DIRECTORY : O_RDONLY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}
void SyncFolderOf(const std::string& Name, bool OnServer) {
  if (!Remote(OnServer)) SyncLocal(ExtractFilePath(Name), true);
}

bool WriteJournal(const std::string& Name, const std::vector<SwapEntry>& Entries, bool OnServer) {
  std::string text;
  for (const auto& e : Entries) {
    const std::string flags = std::string(e.Old ? "1" : "0") + " " + (e.New ? "1" : "0");
    if (!e.Ext.empty()) text += e.Ext + " " + flags + "\r\n";
    else text += "@" + flags + " " + e.File + "\t" + e.Aside + "\r\n";
  }
  TMemoryStream m;
  m.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
  if (Remote(OnServer)) return ZQ1SaveToFile(Name, m);
  try {
    TFileStream f(Name, fmCreate);
    f.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    if (::fsync(f.Handle()) != 0) return false;
  } catch (const Exception&) {
    return false;
  }
  SyncFolderOf(Name, OnServer);
  return true;
}

// A line cut short by an interruption, or one of another kind, is left out:
// the journal is whole before the first file moves.
std::vector<SwapEntry> ReadJournal(const std::string& Base, const std::string& Name, bool OnServer) {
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
    if (line.size() > 5 && line[0] == '@') {
      const size_t tab = line.find('\t');
      if (!flag(line[1]) || line[2] != ' ' || !flag(line[3]) || line[4] != ' ' || tab == std::string::npos ||
          tab == 5 || tab + 1 == line.size())
        continue;
      SwapEntry e;
      e.Old = line[1] == '1';
      e.New = line[3] == '1';
      e.File = line.substr(5, tab - 5);
      e.Aside = line.substr(tab + 1);
      out.push_back(e);
      continue;
    }
    if (line.size() != 8 || line[4] != ' ' || line[6] != ' ' || !flag(line[5]) || !flag(line[7])) continue;
    SwapEntry e;
    e.Ext = line.substr(0, 4);
    e.Old = line[5] == '1';
    e.New = line[7] == '1';
    e.File = Base + e.Ext;
    e.Aside = AsideFileName(e.File);
    if (KnownSwapExt(e.Ext)) out.push_back(e);
  }
  return out;
}

// Every new file was in place: what waits aside is old, and the files the
// swap drops go.
bool CompleteSwap(const std::string& Base, bool OnServer) {
  bool ok = true;
  for (const auto& e : ReadJournal(Base, DoneJournal(Base), OnServer)) {
    const std::string gone = e.New ? e.Aside : e.File;
    if (!e.Old) continue;
    // Deleted first and looked for only when that failed: an earlier
    // completion may have deleted it already.
    SwapStep();
    if (!ZQ1DeleteFile(gone, OnServer) && ZQ1FileExists(gone, OnServer)) ok = false;
  }
  SwapStep();
  return ok && ZQ1DeleteFile(DoneJournal(Base), OnServer);
}

// Not every new file was in place: the old ones go back. A file the swap
// placed where there was none goes; an old file not yet moved, or one the
// swap drops only once done, stays.
bool UndoSwap(const std::string& Base, bool OnServer, const TSwapRename& Rename) {
  bool ok = true;
  for (const auto& e : ReadJournal(Base, PendingJournal(Base), OnServer)) {
    if (!e.New) continue;
    if (e.Old && ZQ1FileExists(e.Aside, OnServer)) {
      SwapStep();
      if (ZQ1FileExists(e.File, OnServer) && !ZQ1DeleteFile(e.File, OnServer)) {
        ok = false;
        continue;
      }
      SwapStep();
      if (!(Rename ? Rename(e.Aside, e.File, OnServer) : ZQ1RenameFile(e.Aside, e.File, OnServer))) ok = false;
    } else if (!e.Old && ZQ1FileExists(e.File, OnServer)) {
      SwapStep();
      if (!ZQ1DeleteFile(e.File, OnServer)) ok = false;
    }
  }
  // Kept when something could not go back, so that the next opening tries again.
  if (!ok) return false;
  SyncFolderOf(PendingJournal(Base), OnServer);
  SwapStep();
  return ZQ1DeleteFile(PendingJournal(Base), OnServer);
}

// The journalled swap itself, for a table's files and for a folder's alike:
// the journal first, then every old file aside, every new one in place, the
// journal marked done, and the old files gone.
bool RunSwap(const std::string& Base, const std::vector<SwapEntry>& Entries, const std::vector<std::string>& NewFiles,
             bool OnServer, const TSwapRename& Rename, std::string* Refused = nullptr) {
  auto rename = [&](const std::string& a, const std::string& b) {
    SwapStep();
    const bool ok = Rename ? Rename(a, b, OnServer) : ZQ1RenameFile(a, b, OnServer);
    // The file concerned: the one put aside, or the one taking its place.
    if (!ok && Refused && Refused->empty()) *Refused = !b.empty() && b.back() == '~' ? a : b;
    return ok;
  };
  if (Entries.empty()) return true;
  SwapStep();
  if (!WriteJournal(PendingJournal(Base), Entries, OnServer)) {
    ZQ1DeleteFile(PendingJournal(Base), OnServer);
    return false;
  }
  // On a refusal the new files go back to their names (their owner drops
  // them) and the old ones come back.
  std::vector<bool> placed(Entries.size(), false);
  auto giveUp = [&] {
    // One that will not go back is deleted by the undo.
    for (size_t i = 0; i < Entries.size(); ++i)
      if (placed[i]) rename(Entries[i].File, NewFiles[i]);
    UndoSwap(Base, OnServer, Rename);
    return false;
  };
  for (const auto& e : Entries)
    if (e.Old && e.New && !rename(e.File, e.Aside)) return giveUp();
  for (size_t i = 0; i < Entries.size(); ++i) {
    if (!Entries[i].New) continue;
    if (!rename(NewFiles[i], Entries[i].File)) return giveUp();
    placed[i] = true;
  }
  SyncFolderOf(PendingJournal(Base), OnServer);
  if (!rename(PendingJournal(Base), DoneJournal(Base))) return giveUp();
  SyncFolderOf(DoneJournal(Base), OnServer);
  CompleteSwap(Base, OnServer);
  return true;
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
  RecoverInterruptedSwap(Base, OnServer);
  // Old files still waiting aside are never overwritten.
  if (ZQ1FileExists(PendingJournal(Base), OnServer) || ZQ1FileExists(DoneJournal(Base), OnServer)) return false;
  std::vector<SwapEntry> entries;
  std::vector<std::string> newFiles;
  for (const auto& f : Files) {
    if (!(f.NewFile.empty() ? KnownSwapExt(f.Ext) : PlacedSwapExt(f.Ext))) throw Exception("SwapTableFiles: " + f.Ext);
    SwapEntry e;
    e.Ext = f.Ext;
    e.File = Base + f.Ext;
    e.Aside = AsideFileName(e.File);
    e.Old = ZQ1FileExists(e.File, OnServer);
    e.New = !f.NewFile.empty();
    if (e.New && ZQ1FileExists(e.Aside, OnServer)) return false;
    if (!e.Old && !e.New) continue;
    entries.push_back(e);
    newFiles.push_back(f.NewFile);
  }
  return RunSwap(Base, entries, newFiles, OnServer, Rename);
}

namespace {

// A local folder listed once: a set of thousands of files would otherwise
// look through its folder once for each file, and once more for each name
// it gives.
struct TFolderListing {
  std::string Native;                                    // the folder's native path
  std::map<std::string, std::pair<std::string, bool>> Names;  // upper-cased name: native name, is a folder
};

std::string FolderPart(const std::string& Name) {
  const size_t cut = Name.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : Name.substr(0, cut + 1);
}
std::string NamePart(const std::string& Name) {
  const size_t cut = Name.find_last_of("\\/");
  return cut == std::string::npos ? Name : Name.substr(cut + 1);
}

}  // namespace

bool SwapFiles(const std::string& Journal, const std::vector<TSwapNamedFile>& Files, bool OnServer,
               const TSwapRename& Rename, std::string* Refused) {
  RecoverInterruptedSwap(Journal, OnServer);
  if (ZQ1FileExists(PendingJournal(Journal), OnServer) || ZQ1FileExists(DoneJournal(Journal), OnServer)) return false;
  const bool listed = !Remote(OnServer) && !Rename;
  std::map<std::string, TFolderListing> listings;
  auto listingOf = [&](const std::string& Folder) -> TFolderListing& {
    auto it = listings.find(UpperCase(Folder));
    if (it != listings.end()) return it->second;
    TFolderListing& l = listings[UpperCase(Folder)];
    l.Native = MapPath(Folder);
    while (l.Native.size() > 1 && l.Native.back() == '/') l.Native.pop_back();
    if (DIR* d = ::opendir(l.Native.c_str())) {
      while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        struct stat st {};
        const bool folder = ::stat((l.Native + "/" + n).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        l.Names[AnsiUpperCase(NativeNameToWin(n))] = {n, folder};
      }
      ::closedir(d);
    }
    return l;
  };
  // Where a name of a listed folder lies on this machine, existing or not.
  std::map<std::string, std::string> natives;
  auto nativeOf = [&](const std::string& Name) {
    TFolderListing& l = listingOf(FolderPart(Name));
    const auto it = l.Names.find(AnsiUpperCase(NamePart(Name)));
    return l.Native + "/" + (it != l.Names.end() ? it->second.first : WinNameToNative(NamePart(Name)));
  };
  auto exists = [&](const std::string& Name, bool Folder) {
    if (!listed) return Folder ? ZQ1DirectoryExists(Name, OnServer) : ZQ1FileExists(Name, OnServer);
    TFolderListing& l = listingOf(FolderPart(Name));
    const auto it = l.Names.find(AnsiUpperCase(NamePart(Name)));
    return it != l.Names.end() && (!Folder || it->second.second);
  };
  std::set<std::string> taken;
  for (const auto& f : Files) taken.insert(UpperCase(f.Final));
  std::vector<SwapEntry> entries;
  std::vector<std::string> newFiles;
  for (const auto& f : Files) {
    if (f.Final.empty() || f.Final.find_first_of("\t\r\n") != std::string::npos)
      throw Exception("SwapFiles: " + f.Final);
    // A folder of that name is no file to replace: the swap is refused.
    if (exists(f.Final, true)) {
      if (Refused) *Refused = f.Final;
      return false;
    }
    SwapEntry e;
    e.File = f.Final;
    e.Old = exists(e.File, false);
    e.New = !f.NewFile.empty();
    if (!e.Old && !e.New) continue;
    // An aside name of its own, which no file of the swap and nothing in
    // the folder has.
    e.Aside = f.Final + "~";
    while (taken.count(UpperCase(e.Aside)) || exists(e.Aside, false)) e.Aside += "~";
    taken.insert(UpperCase(e.Aside));
    if (listed) {
      natives[e.File] = nativeOf(e.File);
      natives[e.Aside] = nativeOf(e.Aside);
    }
    entries.push_back(e);
    newFiles.push_back(f.NewFile);
  }
  if (!listed) return RunSwap(Journal, entries, newFiles, OnServer, Rename, Refused);
  // Renames between names already resolved; like RenameFile, never onto a
  // file that is there.
  const TSwapRename rename = [&](const std::string& A, const std::string& B, bool) {
    const auto a = natives.find(A), b = natives.find(B);
    const std::string from = a != natives.end() ? a->second : MapPath(A);
    const std::string to = b != natives.end() ? b->second : MapPath(B);
    struct stat st {};
    if (from.empty() || to.empty() || ::lstat(from.c_str(), &st) != 0 || ::lstat(to.c_str(), &st) == 0) return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
  };
  return RunSwap(Journal, entries, newFiles, OnServer, rename, Refused);
}

// ---- folder swaps ------------------------------------------------------------------

namespace {

const char* const kFolderSwapName = "ZQ7RECUP";

std::string WithBackslash(const std::string& Folder) {
  return Folder.empty() || Folder.back() == '\\' || Folder.back() == '/' ? Folder : Folder + "\\";
}

void RemoveStaging(const std::string& Staging, bool OnServer) {
  if (!Remote(OnServer)) {
    const std::string native = MapPath(ExcludeTrailingPathDelimiter(Staging));
    std::error_code ec;
    if (!native.empty()) std::filesystem::remove_all(native, ec);
    return;
  }
  std::vector<std::string> names;
  TZQ1SearchRec r;
  for (int rc = ZQ1FindFirst(Staging + "*.*", 0, r, true); rc == 0; rc = ZQ1FindNext(r, true)) names.push_back(r.Name);
  ZQ1FindClose(r, true);
  for (const auto& n : names) ZQ1DeleteFile(Staging + n, true);
  ZQ1RmDir(ExcludeTrailingPathDelimiter(Staging), true);
}

// The lock a live folder swap holds on its staging folder; the kernel lets
// it go when the program ends, however it ends. -1 when the folder cannot
// be opened, -2 when another program holds it.
int LockStaging(const std::string& Staging) {
  const std::string native = MapPath(ExcludeTrailingPathDelimiter(Staging));
  if (native.empty()) return -1;
  const int fd = ::open(native.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -2;
  }
  // Locked after its owner removed it: a folder of that name made since is another's.
  struct stat held {}, now {};
  if (::fstat(fd, &held) != 0 || ::stat(native.c_str(), &now) != 0 || held.st_ino != now.st_ino ||
      held.st_dev != now.st_dev) {
    ::close(fd);
    return -2;
  }
  return fd;
}

enum class FolderRecovery { Nothing, Recovered, WentBack, Busy };

FolderRecovery RecoverFolder(const std::string& Folder, bool OnServer) {
  const std::string journal = FolderSwapJournal(Folder), staging = FolderSwapStaging(Folder);
  // Most openings find nothing of the kind: one look at the folder.
  TZQ1SearchRec r;
  const bool any = ZQ1FindFirst(journal + ".*", faAnyFile, r, OnServer) == 0;
  ZQ1FindClose(r, OnServer);
  if (!any) return FolderRecovery::Nothing;
  int lock = -1;
  if (!Remote(OnServer) && DirectoryExists(ExcludeTrailingPathDelimiter(staging))) {
    lock = LockStaging(staging);
    if (lock == -2) return FolderRecovery::Busy;
  }
  const bool back = RecoverInterruptedSwap(journal, OnServer);
  RemoveStaging(staging, OnServer);
  if (lock >= 0) ::close(lock);
  return back ? FolderRecovery::WentBack : FolderRecovery::Recovered;
}

}  // namespace

std::string FolderSwapJournal(const std::string& Folder) { return WithBackslash(Folder) + kFolderSwapName; }
std::string FolderSwapStaging(const std::string& Folder) { return FolderSwapJournal(Folder) + ".TMP\\"; }

bool RecoverFolderSwap(const std::string& Folder, bool OnServer) {
  // Whether a data server's swap is still under way cannot be told from here.
  if (Folder.empty() || Remote(OnServer)) return false;
  return RecoverFolder(Folder, OnServer) == FolderRecovery::WentBack;
}

TFolderSwapStage::TFolderSwapStage(const std::string& Folder, bool OnServer)
    : folder_(WithBackslash(Folder)), staging_(FolderSwapStaging(Folder)), server_(OnServer) {
  if (RecoverFolder(folder_, OnServer) == FolderRecovery::Busy) throw EFolderSwapBusy(folder_);
  if (Remote(OnServer)) {
    if (!ZQ1Force_Directories(staging_, true)) throw EFCreateError("No se puede crear la carpeta " + staging_);
    return;
  }
  if (!ForceDirectories(ExcludeTrailingPathDelimiter(staging_)))
    throw EFCreateError("No se puede crear la carpeta " + staging_);
  lock_ = LockStaging(staging_);
  if (lock_ == -2) throw EFolderSwapBusy(folder_);
  if (lock_ < 0) throw EFCreateError("No se puede crear la carpeta " + staging_);
}

void TFolderSwapStage::Sync() {
  // One call for the whole file system: a set of many small files would
  // take a flush each.
  if (lock_ >= 0) ::syncfs(lock_);
}

TFolderSwapStage::~TFolderSwapStage() {
  // The files the swap did not take go with the folder; the lock last.
  RemoveStaging(staging_, server_);
  if (lock_ >= 0) ::close(lock_);
}
