// File services that act on the local machine or, in client/server mode, on
// the data server's disks. Every operation takes a flag OnServer; it reaches
// the server only when the flag is set and ClientServerMode is on. Paths for
// the server are the server's own paths ("C:\KORVO\...").
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/win/WinFiles.h"

// A directory search that may run on the server: the local search record plus
// the server's search handle (-1 when none is open).
struct TZQ1SearchRec : TSearchRec {
  intptr_t ServerHandle = -1;
};

bool ZQ1FileExists(const std::string& Name, bool OnServer);
bool ZQ1DirectoryExists(const std::string& Folder, bool OnServer);
// Overwrites Target. A local copy leaves Target with the archive attribute
// only and the standard file rights.
bool ZQ1CopyFile(const std::string& Source, bool SourceOnServer, const std::string& Target,
                 bool TargetOnServer);
bool ZQ1RenameFile(const std::string& Old, const std::string& New, bool OnServer);
bool ZQ1DeleteFile(const std::string& Name, bool OnServer);
// Deletes every file (not folder) matching Mask, stopping at the first that
// cannot be deleted; true when nothing matched.
bool ZQ1DeleteMatchingFiles(const std::string& Mask, bool OnServer);
int ZQ1FindFirst(const std::string& Path, int Attributes, TZQ1SearchRec& Search, bool OnServer);
int ZQ1FindNext(TZQ1SearchRec& Search, bool OnServer);
void ZQ1FindClose(TZQ1SearchRec& Search, bool OnServer);
uint32_t ZQ1GetLogicalDrives(bool OnServer);
bool ZQ1FileSetDate(const std::string& Name, int Kind, bool OnServer, TDateTime DateTime);
void ZQ1MkDir(const std::string& Folder, bool OnServer);
void ZQ1RmDir(const std::string& Folder, bool OnServer);
// Raises "ZQ1Force_Directories : Dir=""" for an empty path.
bool ZQ1Force_Directories(const std::string& Path, bool OnServer);
// A new empty file named "KvTMP" + digits in Folder (the system's temporary
// folder when empty); "" when it cannot be made.
std::string ZQ1GetTempFileName(const std::string& Folder, bool OnServer);

// Where a file that a swap replaces waits until the new one is in place:
// "X.DBF" waits as "X.DB~" (never a "Kv" name, which the sweep of leftover
// temporary files would take a day later).
std::string AsideFileName(const std::string& Name);
// One file of a swap: its extension in the table's name and the file that
// takes its place (".DBF", ".FPT", ".CDX"), or "" for a file the swap drops
// (those and ".DBT", ".NT1" to ".NT9").
struct TSwapFile {
  std::string Ext;
  std::string NewFile;
};
using TSwapRename = std::function<bool(const std::string& Old, const std::string& New, bool OnServer)>;
// Puts Files in place of Base's as one whole: the journal "Base.SW~" names
// the swap, the old files wait aside (AsideFileName) until every new one is
// in place, then the journal becomes "Base.SD~" and the old files and those
// the swap drops go. A refused rename brings the old files back and the new
// ones back to their names: false then. An earlier interrupted swap is
// completed or undone first; false when files of one still wait aside.
// Renames go through Rename when given.
bool SwapTableFiles(const std::string& Base, const std::vector<TSwapFile>& Files, bool OnServer,
                    const TSwapRename& Rename = nullptr);
// Called before each rename, deletion and journal write of a swap: tests keep
// there the files a program killed at that point leaves.
extern std::function<void()> SwapStepHook;
// A swap of Base's files that was interrupted. With a journal "Base.SD~"
// every new file was in place: the old ones and those the swap drops go.
// With a journal "Base.SW~" the old files all go back and the new ones the
// swap placed go. Without a
// journal (files an earlier version left aside): when one of ".DBF", ".FPT",
// ".CDX" has no file in its place the old files all go back; an old index
// alone beside its new one goes; other asides whose files are all in place
// are left alone. True when files went back.
bool RecoverInterruptedSwap(const std::string& Base, bool OnServer);
// One file of a swap across a folder (a restore's): the file Final gives
// way to NewFile, or only goes when NewFile is "".
struct TSwapNamedFile {
  std::string Final;
  std::string NewFile;
};
// SwapTableFiles for any files: the journal Journal + ".SW~" names each file
// and where its old one waits (its name + "~"), and the whole goes in or
// stays out as one; a folder in a file's place refuses it. Refused, when
// given, gets the name of the file a refusal was about.
bool SwapFiles(const std::string& Journal, const std::vector<TSwapNamedFile>& Files, bool OnServer,
               const TSwapRename& Rename = nullptr, std::string* Refused = nullptr);

// A swap of many files of one folder stages its new files in the folder's
// staging folder (Folder + "ZQ7RECUP.TMP\") and journals as
// Folder + "ZQ7RECUP": a program killed while staging or swapping leaves
// them, and the next opening of a table of the folder, or the next such
// swap, finishes or undoes the swap and removes the staging folder.
std::string FolderSwapJournal(const std::string& Folder);
std::string FolderSwapStaging(const std::string& Folder);
// What a killed folder swap left in Folder, finished or undone; nothing
// while the program that swaps is still at it, nor on a data server's disk
// (the next swap there does it). True when old files went back.
bool RecoverFolderSwap(const std::string& Folder, bool OnServer);
// Another program is swapping files of the folder.
class EFolderSwapBusy : public Exception {
public:
  using Exception::Exception;
};
// The staging folder of one folder swap, made empty after what an earlier
// killed one left was recovered, and held as this program's until the
// object goes, which removes it with every file the swap did not take.
// Raises EFolderSwapBusy, or EFCreateError when it cannot be made.
class TFolderSwapStage {
public:
  TFolderSwapStage(const std::string& Folder, bool OnServer);
  ~TFolderSwapStage();
  TFolderSwapStage(const TFolderSwapStage&) = delete;
  TFolderSwapStage& operator=(const TFolderSwapStage&) = delete;
  const std::string& Path() const { return staging_; }
  std::string Journal() const { return FolderSwapJournal(folder_); }
  // The staged files on the disk, before the swap makes them the folder's.
  void Sync();

private:
  std::string folder_, staging_;
  bool server_ = false;
  int lock_ = -1;
};
std::string ZQ1GetTempFileNameEx(const std::string& Folder, const std::string& Prefix, bool OnServer);
// "" in local mode; formatted, "20110101-11A" reads "11.A - 01/01/11".
std::string ZQ1GetServerVersion(bool Formatted);
// The layout of the formatted version text, on its own.
std::string FormatServerVersion(const std::string& V);
// Server-only services: the first two raise "NO C/S CSGVI" / "NO C/S CSSFA"
// outside client/server mode.
bool ZQ1ServerVolumeInfo(const std::string& Path);
bool ZQ1ServerSetFileAttributes(const std::string& Name, int Attributes);
int ZQ1ServerCompressFile(const std::string& A, const std::string& B, const std::string& C);
int ZQ1ServerDecompressFile(const std::string& A, const std::string& B, const std::string& C,
                            const std::string& D, const std::string& E);
int ZQ1ServerVerifyDbf(const std::string& Name, const std::string& Report);
// Reads the whole file into Stream (emptied first, positioned at its start);
// false and Stream untouched when the file does not exist.
bool ZQ1LoadFromFile(const std::string& Name, TMemoryStream& Stream);
bool ZQ1SaveToFile(const std::string& Name, TStream& Stream);
// Object's own load-from-file, given as a function; its failures are ignored.
void ZQ1LoadObjectFromFile(const std::function<void(const std::string& FileName)>& LoadFromFile,
                           const std::string& Name);

// The data server's file services (the client/server engine's "code4Kv..."
// functions). The data-server layer fills them; they call the engine with
// ZQ1ServerCode4's context, except Compress, Decompress and VerifyDbf, which
// take KvDBCS1's. While one is empty its operation fails (false, -1, "", 0).
struct TZQ1ServerFileServices {
  std::function<bool(const std::string&)> FileExists;
  std::function<bool(const std::string&, const std::string&)> CopySS, CopyCS, CopySC;
  // First entry into Rec (Name, Attr, Size, Time as a DOS date); the handle or -1.
  std::function<intptr_t(const std::string&, TSearchRec&)> FindFirst;
  std::function<bool(intptr_t, TSearchRec&)> FindNext;
  std::function<void(intptr_t)> FindClose;
  std::function<bool(const std::string&, const std::string&)> RenameFile;
  std::function<bool(const std::string&)> MkDir, RmDir, DeleteFile;
  std::function<uint32_t()> GetLogicalDrives;
  std::function<bool(const std::string&, int, uint32_t, uint32_t)> FileSetDate;
  std::function<int(const std::string&)> VolumeInfo;
  std::function<bool(const std::string&, int)> SetFileAttributes;
  std::function<std::string()> ServerVersion;
  std::function<int(const std::string&, const std::string&, const std::string&)> Compress;
  std::function<int(const std::string&, const std::string&, const std::string&, const std::string&,
                    const std::string&)>
      Decompress;
  std::function<int(const std::string&, const std::string&)> VerifyDbf;
  std::function<std::string(const std::string& Prefix, const std::string& Folder)> GetFileTemp;
};
extern TZQ1ServerFileServices ZQ1ServerFileServices;
