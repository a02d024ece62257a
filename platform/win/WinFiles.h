#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// File services with the names and results the system expects from Windows.
// Every path goes through MapPath (platform/rtl/WinPath.h): Windows paths with
// drive letters, relative paths and native paths are all accepted. Names handed
// back (TSearchRec::Name) are Windows-1252 text.

// File attributes.
constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faVolumeID = 0x08;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faAnyFile = 0x3F;

// Error codes of the search and attribute functions.
constexpr int ERROR_FILE_NOT_FOUND = 2;
constexpr int ERROR_PATH_NOT_FOUND = 3;
constexpr int ERROR_ACCESS_DENIED = 5;
constexpr int ERROR_NO_MORE_FILES = 18;

bool FileExists(const std::string& path);       // a file, not a folder
bool DirectoryExists(const std::string& path);
bool DeleteFile(const std::string& path);       // files only
bool RenameFile(const std::string& oldName, const std::string& newName);  // fails when newName exists
// Copies contents, modification time and the read-only attribute. With
// failIfExists an existing target makes it fail; otherwise the target is replaced.
bool CopyFile(const std::string& source, const std::string& target, bool failIfExists);
// For files that hold secrets: users outside the file's group lose every
// right on it. False when the file is not there, not ours, or keeps them.
bool KeepFromOthers(const std::string& path);
bool CreateDir(const std::string& path);        // one level
bool ForceDirectories(const std::string& path); // every missing level
bool RemoveDir(const std::string& path);        // empty folders only
std::string GetCurrentDir();                    // native path
bool SetCurrentDir(const std::string& path);

// DOS date-time: date in the high 16 bits (year-1980 << 9 | month << 5 | day),
// time in the low 16 bits (hour << 11 | minute << 5 | second / 2), local time.
int FileAge(const std::string& path);           // -1 when the file doesn't exist
int FileSetDate(const std::string& path, int dosDateTime);  // 0 or an error code
double FileDateToDateTime(int dosDateTime);     // day count from 30 Dec 1899
int DateTimeToFileDate(double dateTime);

// Read-only follows the owner's write permission, hidden is a name starting with
// '.', every file carries faArchive; faSysFile is never set here.
int FileGetAttr(const std::string& path);       // -1 when missing
int FileSetAttr(const std::string& path, int attr);  // 0 or an error code; only faReadOnly changes

// Searching a folder: "C:\KORVO\DATOS\*.DBF", "KV*.*". Names match the pattern
// without regard to case; "*.*" matches names without an extension too.
// Normal files are always found; folders, hidden and system entries only when
// `attr` asks for them. "." and ".." are not listed.
struct TFindState;
struct TSearchRec {
    int Time = 0;         // DOS date-time
    int64_t Size = 0;
    int Attr = 0;
    std::string Name;
    int ExcludeAttr = 0;
    std::shared_ptr<TFindState> FindHandle;
};
int FindFirst(const std::string& pathPattern, int attr, TSearchRec& rec);  // 0 or error code
int FindNext(TSearchRec& rec);                  // 0, or ERROR_NO_MORE_FILES
void FindClose(TSearchRec& rec);
// The Windows wildcard test on its own (names in Windows-1252).
bool MatchesMask(const std::string& name, const std::string& mask);

// Drives. A drive number is 0 for the current folder's drive, 1 for A, 3 for C.
int64_t DiskFree(int drive);                    // bytes, -1 when the drive doesn't exist
int64_t DiskSize(int drive);
bool GetDiskFreeSpaceEx(const std::string& path, uint64_t& freeToCaller, uint64_t& totalBytes,
                        uint64_t& totalFree);
uint32_t GetLogicalDrives();                    // bit 0 = A: for every existing drive

constexpr unsigned DRIVE_UNKNOWN = 0;
constexpr unsigned DRIVE_NO_ROOT_DIR = 1;
constexpr unsigned DRIVE_REMOVABLE = 2;
constexpr unsigned DRIVE_FIXED = 3;
constexpr unsigned DRIVE_REMOTE = 4;
constexpr unsigned DRIVE_CDROM = 5;
constexpr unsigned DRIVE_RAMDISK = 6;
// The kind of a drive ("G:\", "G:" or "G"): DRIVE_NO_ROOT_DIR without its
// folder; otherwise what the drive folder's marker file ".zq-drive-type" names
// (one word: fixed, removable, cdrom, ramdisk, remote), fixed without one.
unsigned GetDriveType(const std::string& rootPath);
// The marker's name; searches never list it.
extern const char* const kDriveTypeMarker;

// Media mounted for the user (a USB stick, a card, a disc under
// /media/USER/ or /run/media/USER/, and what is mounted under /mnt/) become
// drives: each one the program may read takes the first free letter from E:
// on (one whose folder under the drives folder does not exist), in the order
// of the mount folders, a disc as a CD drive and the others as removable
// drives. A medium keeps its letter while it stays mounted; an unmounted
// one's letter is free again. Returns the letters mapped now.
std::string MapMountedMedia();
// The same over Mounts (lines as /proc/self/mounts gives them) for the
// mount folders under Roots.
std::string MapMountedMediaFrom(const std::string& Mounts, const std::vector<std::string>& Roots);
// The mount folder's name of a medium's drive ("KINGSTON"); "" for other drives.
std::string MountedMediumName(char letter);
// The folder of the drive takes new files of this user.
bool DriveWritable(char letter);

// Temporary files. The folder for them (native, with a trailing '/'): the
// folder "zq-<uid>" in $TMPDIR or /tmp, made with mode 0700; when that name is
// held by anything but our own private folder, a fresh "zq-<uid>-XXXXXX" for
// this process. Raises when no private folder can be made.
std::string GetTempPath();
// A fresh folder of this call's own, Prefix + "-XXXXXX" in $TMPDIR or /tmp,
// made with mode 0700 (native, no trailing '/'); "" when none can be made.
std::string MakeTempFolder(const std::string& Prefix);
// Builds folder + prefix + 4 or more hex digits + ".TMP". With unique 0 a number
// is chosen and the file is created empty so that the name stays taken; other
// values are used as given and nothing is created. Returns the number used, 0
// on failure. Unlike Windows the whole prefix is kept ("KvTMP"), so sweeps by
// prefix find the files.
unsigned GetTempFileName(const std::string& folder, const std::string& prefix, unsigned unique,
                         std::string& tempFileName);
