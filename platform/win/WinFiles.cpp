/*
 * Carries out Windows-style file, search, drive and temporary-file calls with POSIX calls. Most of
 * them turn the path into a native one with MapPath, ask stat about it, and translate modes, times
 * and errno into Windows attributes, DOS stamps and error codes. A search is a snapshot: FindFirst
 * reads and sorts the whole folder into a shared state, and FindNext hands it out entry by entry.
 * The letters given to mounted media live in one map behind a mutex, which MapMountedMediaFrom
 * updates and GetDriveType and MountedMediumName consult.
 */
#include "platform/win/WinFiles.h"

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/WinPath.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

const char* const kDriveTypeMarker = ".zq-drive-type";

// The snapshot behind a search, with the index of the entry to hand out next. TSearchRec holds it
// by shared_ptr, so copies of a record share one position and advancing one advances the other.
struct TFindState {
    struct Entry {
        std::string name;
        int64_t size;
        int attr;
        int time;
    };
    std::vector<Entry> entries;
    size_t next = 0;
};

namespace {

// Upper-cases one Windows-1252 byte without regard to the locale. Accented small letters lie 32
// above their capitals (0xF1 becomes 0xD1), but 0xF7 is the division sign and stays; the letters
// at 0x9A, 0x9C, 0x9E and 0xFF have their capitals at other distances.
unsigned char Fold(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0x9A || c == 0x9C || c == 0x9E) return c - 0x10;
    if (c == 0xFF) return 0x9F;
    return c;
}

// Follows symbolic links: a link is judged by its target, and a dangling one counts as missing.
bool StatPath(const std::string& native, struct stat& st) { return ::stat(native.c_str(), &st) == 0; }

// An errno without a counterpart here passes through unchanged; it is not zero, so callers still
// see a failure.
int ErrnoToCode(int e) {
    switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    default: return e;
    }
}

// Days from 1 Jan 1970 for a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
    // Years run from March here, which puts the leap day at the year's end; January and February
    // belong to the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days. Division truncates towards zero, so the 399 makes
    // negative years round down.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // With March as month 0, (153 * month + 2) / 5 gives the days before it: 31 for April, 61 for
    // May.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 1 March of year 0 to 1 January 1970.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// The inverse of DaysFromCivil. Day 0 becomes 719468, era 4 and day 135080 of that era; that is
// year 369 of the era, day 306, month 10 counted from March, so 1 January 1970.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days passed so far, so that dividing by 365 gives the year of the era, 0
    // to 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// This is -25569: subtracting it turns days from 1970 into days from 30 Dec 1899, and adding it
// goes back.
const int64_t kDelphiEpochDays = DaysFromCivil(1899, 12, 30);

// Seven bits hold the year, hence 1980 to 2107. From 2044 on the top bit is set and a valid stamp
// is negative, so callers must compare with -1 and not test for less than zero.
int DosFromTm(const std::tm& t) {
    int year = t.tm_year + 1900;
    if (year < 1980 || year > 2107) return -1;
    // 15 March 2024, 10:30:20 packs into date 0x586F and time 0x53CA, so 0x586F53CA. An odd second
    // is rounded down to the even one.
    unsigned date = ((year - 1980) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday;
    unsigned time = (t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2);
    return static_cast<int>((date << 16) | time);
}

int DosFromTime(time_t when) {
    std::tm t{};
    if (!::localtime_r(&when, &t)) return -1;
    return DosFromTm(t);
}

// Unpacks a stamp and tells whether its fields are in range. The shifts work on an unsigned copy
// because stamps from 2044 on are negative. A stamp of 0 is refused: its month field of 0 becomes
// -1.
bool TmFromDos(int dos, std::tm& t) {
    unsigned v = static_cast<unsigned>(dos);
    unsigned date = v >> 16, time = v & 0xFFFF;
    t = std::tm{};
    t.tm_year = static_cast<int>((date >> 9) + 1980 - 1900);
    t.tm_mon = static_cast<int>(((date >> 5) & 15)) - 1;
    t.tm_mday = static_cast<int>(date & 31);
    t.tm_hour = static_cast<int>(time >> 11);
    t.tm_min = static_cast<int>((time >> 5) & 63);
    t.tm_sec = static_cast<int>((time & 31) * 2);
    // Leaves it to mktime to find out whether summer time held on that date; a 0 would shift
    // summer stamps by the difference.
    t.tm_isdst = -1;
    return t.tm_mon >= 0 && t.tm_mon < 12 && t.tm_mday >= 1 && t.tm_hour < 24 && t.tm_min < 60 &&
           t.tm_sec < 60;
}

// A path that ends in '/' gives an empty name, which AttrOf takes as not hidden.
std::string LastComponent(const std::string& native) {
    auto p = native.find_last_of('/');
    return p == std::string::npos ? native : native.substr(p + 1);
}

// Takes the native name besides the stat data because hidden comes from the leading dot alone. A
// folder gets faDirectory in place of faArchive.
int AttrOf(const std::string& name, const struct stat& st) {
    int attr = 0;
    if (S_ISDIR(st.st_mode))
        attr |= faDirectory;
    else
        attr |= faArchive;
    if ((st.st_mode & S_IWUSR) == 0) attr |= faReadOnly;
    if (!name.empty() && name[0] == '.') attr |= faHidden;
    return attr;
}

// Plain '*' / '?' matching on folded text; '?' may also match nothing at the
// end of the name or before a '.', as the old DOS masks allow ("KV???.DBF").
bool Glob(const char* m, const char* n) {
    while (*m) {
        if (*m == '*') {
            while (*m == '*') ++m;
            if (!*m) return true;
            // Tries the rest of the mask against each tail of the name, the empty one at its end
            // included.
            for (const char* k = n; ; ++k) {
                if (Glob(m, k)) return true;
                if (!*k) return false;
            }
        }
        if (*m == '?') {
            if (*n && Glob(m + 1, n + 1)) return true;
            return (!*n || *n == '.') && Glob(m + 1, n);
        }
        // At the name's end this compares with the zero byte, which differs from the mask
        // character, so the scan cannot run past the end.
        if (Fold(static_cast<unsigned char>(*m)) != Fold(static_cast<unsigned char>(*n))) return false;
        ++m;
        ++n;
    }
    return !*n;
}

// Splits "C:\X\*.DBF" into folder "C:\X\" and mask "*.DBF".
void SplitMask(const std::string& path, std::string& folder, std::string& mask) {
    auto p = path.find_last_of("\\/");
    if (p == std::string::npos) {
        // "C:*.DBF" is the current folder of C, taken as its root here.
        if (path.size() >= 2 && path[1] == ':') {
            folder = path.substr(0, 2) + "\\";
            mask = path.substr(2);
        } else {
            // An empty folder tells FindFirst to list the current one.
            folder.clear();
            mask = path;
        }
        return;
    }
    folder = path.substr(0, p + 1);
    mask = path.substr(p + 1);
}

// Drive 0 gives the current folder itself when that lies under no drive letter. An empty result,
// for a number outside 0 to 26 or a drive that doesn't exist, becomes -1 in DiskFree and DiskSize.
std::string NativeFolderOfDrive(int drive) {
    if (drive == 0) {
        std::string cwd = GetCurrentDir();
        char letter = DriveOfNativePath(cwd);
        return letter ? DriveFolder(letter) : cwd;
    }
    if (drive < 1 || drive > 26) return "";
    char letter = static_cast<char>('A' + drive - 1);
    return DriveExists(letter) ? DriveFolder(letter) : "";
}

bool IsReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

}  // namespace

// A path that stat cannot reach, for lack of rights on a parent folder too, counts as missing.
bool FileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && StatPath(MapPath(path), st) && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st;
    return !path.empty() && StatPath(MapPath(path), st) && S_ISDIR(st.st_mode);
}

bool DeleteFile(const std::string& path) {
    std::string native = MapPath(path);
    struct stat st;
    if (native.empty() || !StatPath(native, st) || S_ISDIR(st.st_mode)) return false;
    // Windows refuses to delete a read-only file; callers clear the attribute first.
    if (IsReadOnly(st)) return false;
    // unlink asks for rights on the folder and not on the file, so without the test above a
    // read-only file would go too. Given a link, it removes the link and not its target.
    return ::unlink(native.c_str()) == 0;
}

bool RenameFile(const std::string& oldName, const std::string& newName) {
    std::string from = MapPath(oldName), to = MapPath(newName);
    struct stat a, b;
    // lstat looks at the entry itself, so a link is renamed as a link, even a dangling one.
    if (from.empty() || to.empty() || ::lstat(from.c_str(), &a) != 0) return false;
    if (::lstat(to.c_str(), &b) == 0) {
        // Only a change of case of the same entry is allowed onto an existing name.
        if (a.st_dev != b.st_dev || a.st_ino != b.st_ino) return false;
        // The last part is taken from newName again, so that "datos.dbf" can become "DATOS.DBF"
        // even where MapPath answers with the spelling already on disk.
        auto cut = newName.find_last_of("\\/");
        std::string last = cut == std::string::npos ? newName : newName.substr(cut + 1);
        auto slash = to.find_last_of('/');
        to = (slash == std::string::npos ? std::string() : to.substr(0, slash + 1)) +
             WinNameToNative(last);
        return ::rename(from.c_str(), to.c_str()) == 0;
    }
    // The kernel tests and renames in one step, so a target that appears after the lstat above is
    // not overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    // These two mean that the flag or the call is not supported; another error, such as EEXIST, is
    // a real refusal and must not reach the fallback.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: a hard link fails on an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    return ::unlink(from.c_str()) == 0;
}

bool KeepFromOthers(const std::string& path) {
    const std::string native = MapPath(path);
    struct stat st;
    // Changing the mode takes ownership, so another user's file is refused before its rights are
    // looked at.
    if (native.empty() || ::stat(native.c_str(), &st) != 0 || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & S_IRWXO) == 0) return true;
    // Clears the rights of others and leaves the owner's and the group's: 0644 becomes 0640.
    return ::chmod(native.c_str(), st.st_mode & 07770) == 0;
}

bool CopyFile(const std::string& source, const std::string& target, bool failIfExists) {
    std::string from = MapPath(source), to = MapPath(target);
    struct stat src, dst;
    if (from.empty() || to.empty() || !StatPath(from, src) || S_ISDIR(src.st_mode)) return false;
    if (StatPath(to, dst)) {
        if (failIfExists || S_ISDIR(dst.st_mode)) return false;
        // The same file under two names: opening the target with O_TRUNC would empty the source
        // before it is read.
        if (src.st_dev == dst.st_dev && src.st_ino == dst.st_ino) return false;
        if (IsReadOnly(dst)) return false;
    }
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // O_EXCL covers the time between the test above and this open: a target that appears meanwhile
    // makes the copy fail.
    int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0);
    int out = ::open(to.c_str(), flags, 0666);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    std::vector<char> buf(1 << 16);
    for (;;) {
        ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) { ok = false; break; }
        if (n == 0) break;
        // write may take fewer bytes than asked, so the rest of the block is offered again until
        // all of it is out.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out, buf.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            // A write of 0 bytes counts as a failure; going on would loop without progress.
            if (w <= 0) { ok = false; break; }
            done += w;
        }
        if (!ok) break;
    }
    // The times are set after the last write, which would otherwise move the modification time to
    // now. They and the mode go through the open descriptor, so closing the source's write
    // permission last does no harm.
    struct timespec times[2] = {src.st_atim, src.st_mtim};
    if (ok) ::futimens(out, times);
    if (ok && IsReadOnly(src)) ::fchmod(out, src.st_mode & 07777);
    // Some file systems report a failed write as late as close, so its result counts too.
    if (::close(out) != 0) ok = false;
    ::close(in);
    // Removes a partial copy, which could otherwise pass for a whole one.
    if (!ok) ::unlink(to.c_str());
    return ok;
}

bool CreateDir(const std::string& path) {
    std::string native = MapPath(path);
    return !native.empty() && ::mkdir(native.c_str(), 0777) == 0;
}

bool ForceDirectories(const std::string& path) {
    // A missing drive is not made up on the way.
    if (path.size() >= 2 && path[1] == ':' && !DriveExists(path[0])) return false;
    std::string native = MapPath(path);
    if (native.empty()) return false;
    std::error_code ec;
    // The outcome is read from the stat below and not from ec, so folders that were already there
    // count as success.
    std::filesystem::create_directories(native, ec);
    struct stat st;
    return StatPath(native, st) && S_ISDIR(st.st_mode);
}

bool RemoveDir(const std::string& path) {
    std::string native = MapPath(path);
    return !native.empty() && ::rmdir(native.c_str()) == 0;
}

// Empty when the current folder has been deleted or its path doesn't fit the buffer.
std::string GetCurrentDir() {
    char buf[4096];
    return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

// The current folder belongs to the process: the change reaches all threads and the relative paths
// they use.
bool SetCurrentDir(const std::string& path) {
    std::string native = MapPath(path);
    return !native.empty() && ::chdir(native.c_str()) == 0;
}

// Gives -1 for a folder too, and for a time outside the years a DOS stamp can hold.
int FileAge(const std::string& path) {
    struct stat st;
    std::string native = MapPath(path);
    if (native.empty() || !StatPath(native, st) || S_ISDIR(st.st_mode)) return -1;
    return DosFromTime(st.st_mtime);
}

int FileSetDate(const std::string& path, int dosDateTime) {
    std::string native = MapPath(path);
    std::tm t;
    if (!TmFromDos(dosDateTime, t)) return 87;  // invalid parameter
    time_t when = ::mktime(&t);
    if (when == static_cast<time_t>(-1)) return 87;
    struct timespec times[2];
    // Keeps the access time as it is; only the modification time changes.
    times[0].tv_nsec = UTIME_OMIT;
    times[0].tv_sec = 0;
    times[1].tv_sec = when;
    times[1].tv_nsec = 0;
    // An empty native path needs no test of its own: utimensat fails on it with ENOENT, which
    // returns as ERROR_FILE_NOT_FOUND.
    if (::utimensat(AT_FDCWD, native.c_str(), times, 0) != 0) return ErrnoToCode(errno);
    return 0;
}

// The whole part counts days and the fraction is the time of day, in the stamp's own local time.
// 0x586F53CA, 15 March 2024 at 10:30:20, gives 45366 + 37820 / 86400, about 45366.4377. A stamp
// that can't be unpacked gives 0.
double FileDateToDateTime(int dosDateTime) {
    std::tm t;
    if (!TmFromDos(dosDateTime, t)) return 0;
    int64_t days = DaysFromCivil(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday) - kDelphiEpochDays;
    return static_cast<double>(days) + (t.tm_hour * 3600 + t.tm_min * 60 + t.tm_sec) / 86400.0;
}

// The way back from FileDateToDateTime, to the even second below; -1 for years outside 1980 to
// 2107.
int DateTimeToFileDate(double dateTime) {
    double whole = std::floor(dateTime);
    int64_t secs = std::llround((dateTime - whole) * 86400.0);
    int64_t days = static_cast<int64_t>(whole);
    // Rounding can fill the day: a fraction of 0.999999 gives 86400 seconds, which must become
    // midnight of the next day and not hour 24.
    if (secs >= 86400) { secs -= 86400; ++days; }
    int y, m, d;
    CivilFromDays(days + kDelphiEpochDays, y, m, d);
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_hour = static_cast<int>(secs / 3600);
    t.tm_min = static_cast<int>(secs / 60 % 60);
    t.tm_sec = static_cast<int>(secs % 60);
    return DosFromTm(t);
}

int FileGetAttr(const std::string& path) {
    std::string native = MapPath(path);
    struct stat st;
    if (native.empty() || !StatPath(native, st)) return -1;
    return AttrOf(LastComponent(native), st);
}

int FileSetAttr(const std::string& path, int attr) {
    std::string native = MapPath(path);
    struct stat st;
    if (native.empty() || !StatPath(native, st)) return ERROR_FILE_NOT_FOUND;
    mode_t mode = st.st_mode & 07777;
    // Setting read-only takes the write right from all three classes, but clearing it gives it
    // back to the owner alone: 0664 goes to 0444 and then to 0644.
    if (attr & faReadOnly)
        mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
    else
        mode |= S_IWUSR;
    if (::chmod(native.c_str(), mode) != 0) return ErrnoToCode(errno);
    return 0;
}

bool MatchesMask(const std::string& name, const std::string& mask) {
    // A search path that ends in a separator has an empty mask and so finds nothing.
    if (mask.empty()) return false;
    if (mask == "*.*" || mask == "*") return true;
    if (Glob(mask.c_str(), name.c_str())) return true;
    // "KV*.*" also takes "KVTMP" (no extension), "*." takes only names without one.
    if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
        Glob(mask.substr(0, mask.size() - 2).c_str(), name.c_str()))
        return true;
    // For "*." the dot is cut off and "*" tried, but on names without a dot: "LEEME" passes and
    // "LEEME.TXT" does not.
    if (mask.back() == '.' && name.find('.') == std::string::npos &&
        Glob(mask.substr(0, mask.size() - 1).c_str(), name.c_str()))
        return true;
    return false;
}

// Drops an earlier search held in rec, then reads the folder to its end. Files made or deleted
// afterwards don't change what FindNext returns.
int FindFirst(const std::string& pathPattern, int attr, TSearchRec& rec) {
    FindClose(rec);
    std::string folder, mask;
    SplitMask(pathPattern, folder, mask);
    std::string native = folder.empty() ? std::string(".") : MapPath(folder);
    if (native.empty()) return ERROR_PATH_NOT_FOUND;
    DIR* d = ::opendir(native.c_str());
    // A missing folder must give ERROR_PATH_NOT_FOUND, whereas ErrnoToCode would turn ENOENT into
    // ERROR_FILE_NOT_FOUND.
    if (!d) return errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrnoToCode(errno);
    // Holds the kinds the caller did not ask for. With attr = faDirectory this is 0x0E: folders
    // pass, hidden entries don't. Read-only and archive are left out of the set, so they don't
    // hide a file.
    rec.ExcludeAttr = ~attr & (faHidden | faSysFile | faVolumeID | faDirectory);
    auto state = std::make_shared<TFindState>();
    std::string base = native.back() == '/' ? native : native + "/";
    while (dirent* e = ::readdir(d)) {
        std::string entry = e->d_name;
        if (entry == "." || entry == ".." || entry == kDriveTypeMarker) continue;
        // The mask is tested on the Windows form of the name, while stat and the hidden test need
        // the native one.
        std::string name = NativeNameToWin(entry);
        if (!MatchesMask(name, mask)) continue;
        struct stat st;
        // Skips dangling links and files that vanished since readdir named them.
        if (!StatPath(base + entry, st)) continue;
        int a = AttrOf(entry, st);
        if (a & rec.ExcludeAttr) continue;
        state->entries.push_back({name, S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size), a,
                                  DosFromTime(st.st_mtime)});
    }
    ::closedir(d);
    if (state->entries.empty()) return ERROR_FILE_NOT_FOUND;
    // A stable order, like the sorted listings of the usual Windows file systems.
    std::sort(state->entries.begin(), state->entries.end(), [](const auto& x, const auto& y) {
        std::string a = x.name, b = y.name;
        for (auto& c : a) c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
        for (auto& c : b) c = static_cast<char>(Fold(static_cast<unsigned char>(c)));
        // Names that differ only in case compare equal once folded; the raw bytes then decide, so
        // their order stays fixed.
        return a != b ? a < b : x.name < y.name;
    });
    // Set on success alone. After a failure the record has no state, and FindNext answers
    // ERROR_NO_MORE_FILES.
    rec.FindHandle = state;
    return FindNext(rec);
}

// At the end the record keeps the fields of the last entry, so callers must go by the return
// value.
int FindNext(TSearchRec& rec) {
    if (!rec.FindHandle || rec.FindHandle->next >= rec.FindHandle->entries.size())
        return ERROR_NO_MORE_FILES;
    const auto& e = rec.FindHandle->entries[rec.FindHandle->next++];
    rec.Name = e.name;
    rec.Size = e.size;
    rec.Attr = e.attr;
    rec.Time = e.time;
    return 0;
}

// Frees the snapshot unless a copy of the record still holds it. No folder stays open between
// calls, and closing twice does nothing.
void FindClose(TSearchRec& rec) { rec.FindHandle.reset(); }

int64_t DiskFree(int drive) {
    std::string folder = NativeFolderOfDrive(drive);
    struct statvfs vfs;
    if (folder.empty() || ::statvfs(folder.c_str(), &vfs) != 0) return -1;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize. Both are widened
    // before the product, which can pass 32 bits.
    return static_cast<int64_t>(vfs.f_bavail) * static_cast<int64_t>(vfs.f_frsize);
}

int64_t DiskSize(int drive) {
    std::string folder = NativeFolderOfDrive(drive);
    struct statvfs vfs;
    if (folder.empty() || ::statvfs(folder.c_str(), &vfs) != 0) return -1;
    return static_cast<int64_t>(vfs.f_blocks) * static_cast<int64_t>(vfs.f_frsize);
}

bool GetDiskFreeSpaceEx(const std::string& path, uint64_t& freeToCaller, uint64_t& totalBytes,
                        uint64_t& totalFree) {
    std::string native = path.empty() ? GetCurrentDir() : MapPath(path);
    struct statvfs vfs;
    if (native.empty() || ::statvfs(native.c_str(), &vfs) != 0) return false;
    // Leaves out the blocks reserved for the superuser, which totalFree below includes.
    freeToCaller = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    totalFree = static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize;
    return true;
}

// With C and E alone the result is 0x14, bits 2 and 4.
uint32_t GetLogicalDrives() {
    uint32_t mask = 0;
    for (int i = 0; i < 26; ++i)
        if (DriveExists(static_cast<char>('A' + i))) mask |= 1u << i;
    return mask;
}

namespace {

struct TMediumDrive {
    std::string Folder;  // the mount folder
    unsigned Kind = DRIVE_REMOVABLE;
};
// Guards gMediaDrives. It is not recursive, so code that holds it must not call a function that
// locks it.
std::mutex gMediaMutex;
// The drives made from mounted media, by capital letter from E to Z. A drive missing here has its
// kind read from its marker file.
std::map<char, TMediumDrive> gMediaDrives;

// Mount points in /proc/self/mounts escape blanks and the like as "\040".
std::string UnescapeMount(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 3 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(s[i + 2])) && std::isdigit(static_cast<unsigned char>(s[i + 3]))) {
            // The three digits are octal: "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
            out += static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0'));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

bool UnderFolder(const std::string& path, const std::string& folder) {
    // The '/' after the folder keeps "/mnt2/usb" from counting as under "/mnt"; the folder itself
    // does not count either.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

}  // namespace

std::string MapMountedMedia() {
    std::string user;
    // The name is copied at once because getpwuid returns a buffer that later calls may overwrite.
    // Without an entry for the user, /mnt is the one root left.
    if (const passwd* pw = ::getpwuid(::geteuid())) user = pw->pw_name;
    std::vector<std::string> roots = {"/mnt"};
    if (!user.empty()) {
        roots.push_back("/media/" + user);
        roots.push_back("/run/media/" + user);
    }
    std::ifstream in("/proc/self/mounts");
    // Read to its end because files under /proc report no size. If it can't be opened the text is
    // empty, and the letters of all mapped media are released.
    const std::string mounts((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return MapMountedMediaFrom(mounts, roots);
}

// Collects the readable mounts under Roots, releases the letters of those that are gone, then
// gives letters to the new ones. With "/mnt/a" on E and "/mnt/b" on F, replacing "/mnt/a" by
// "/mnt/c" returns "FE", provided DriveExists no longer reports E: "/mnt/b" keeps F and "/mnt/c"
// takes the freed letter.
std::string MapMountedMediaFrom(const std::string& Mounts, const std::vector<std::string>& Roots) {
    std::vector<TMediumDrive> media;
    for (size_t start = 0; start < Mounts.size();) {
        size_t end = Mounts.find('\n', start);
        if (end == std::string::npos) end = Mounts.size();
        const std::string line = Mounts.substr(start, end - start);
        start = end + 1;
        // Device, mount folder and file system type, separated by blanks.
        std::vector<std::string> fields;
        for (size_t at = 0; fields.size() < 3;) {
            at = line.find_first_not_of(" \t", at);
            if (at == std::string::npos) break;
            const size_t stop = line.find_first_of(" \t", at);
            fields.push_back(line.substr(at, stop == std::string::npos ? std::string::npos : stop - at));
            // After the line's last field this is npos, and the next search then ends the loop.
            at = stop;
        }
        if (fields.size() < 3) continue;
        const std::string point = UnescapeMount(fields[1]), type = fields[2];
        const bool mine = std::any_of(Roots.begin(), Roots.end(), [&](const std::string& r) { return UnderFolder(point, r); });
        // Listing a folder takes the read right and entering it the execute right, so both are
        // asked for.
        if (!mine || ::access(point.c_str(), R_OK | X_OK) != 0) continue;
        const bool disc = type == "iso9660" || type == "udf";
        media.push_back({point, disc ? DRIVE_CDROM : DRIVE_REMOVABLE});
    }
    std::sort(media.begin(), media.end(), [](const auto& a, const auto& b) { return a.Folder < b.Folder; });
    // Held to the end, across the calls to SetDriveFolder and DriveExists, so that two threads
    // can't give out the same letter.
    std::lock_guard<std::mutex> lock(gMediaMutex);
    // Letters of media no longer mounted are free again; the others keep theirs.
    for (auto it = gMediaDrives.begin(); it != gMediaDrives.end();) {
        const bool still = std::any_of(media.begin(), media.end(), [&](const auto& m) { return m.Folder == it->second.Folder; });
        if (!still) {
            SetDriveFolder(it->first, "");
            it = gMediaDrives.erase(it);
        } else {
            ++it;
        }
    }
    std::string letters;
    for (const auto& m : media) {
        char letter = 0;
        for (const auto& [l, d] : gMediaDrives)
            if (d.Folder == m.Folder) letter = l;
        // A letter found ends the loop through its condition. Letters with a drive of their own
        // are passed over as well as those in the map.
        for (char l = 'E'; !letter && l <= 'Z'; ++l)
            if (!gMediaDrives.count(l) && !DriveExists(l)) letter = l;
        if (!letter) break;
        if (!gMediaDrives.count(letter)) {
            SetDriveFolder(letter, m.Folder);
            gMediaDrives[letter] = m;
        }
        letters += letter;
    }
    return letters;
}

std::string MountedMediumName(char letter) {
    std::lock_guard<std::mutex> lock(gMediaMutex);
    const auto it = gMediaDrives.find(static_cast<char>(std::toupper(static_cast<unsigned char>(letter))));
    if (it == gMediaDrives.end()) return "";
    const size_t slash = it->second.Folder.find_last_of('/');
    return NativeNameToWin(it->second.Folder.substr(slash == std::string::npos ? 0 : slash + 1));
}

bool DriveWritable(char letter) {
    const std::string folder = DriveFolder(letter);
    // Making a file in a folder takes the right to enter it besides the right to write.
    return !folder.empty() && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// The drive must exist before its kind is looked up. The map of media comes first and the marker
// file second, so a marker on a mounted medium has no effect.
unsigned GetDriveType(const std::string& rootPath) {
    char letter = 0;
    if (rootPath.empty()) {
        letter = DriveOfNativePath(GetCurrentDir());
        if (!letter) return DRIVE_FIXED;
    } else {
        unsigned char c = Fold(static_cast<unsigned char>(rootPath[0]));
        // Accepts a lone letter or a letter with a colon; what follows the colon is not looked at.
        if (c < 'A' || c > 'Z' || (rootPath.size() > 1 && rootPath[1] != ':')) return DRIVE_NO_ROOT_DIR;
        letter = static_cast<char>(c);
    }
    if (!DriveExists(letter)) return DRIVE_NO_ROOT_DIR;
    {
        // The block releases the mutex before the marker file is read.
        std::lock_guard<std::mutex> lock(gMediaMutex);
        const auto it = gMediaDrives.find(letter);
        if (it != gMediaDrives.end()) return it->second.Kind;
    }
    std::ifstream marker(DriveFolder(letter) + "/" + kDriveTypeMarker);
    std::string word;
    // A missing or empty marker means a fixed disk, while a word not listed below gives
    // DRIVE_UNKNOWN.
    if (!(marker >> word)) return DRIVE_FIXED;
    for (auto& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (word == "removable") return DRIVE_REMOVABLE;
    if (word == "cdrom") return DRIVE_CDROM;
    if (word == "ramdisk") return DRIVE_RAMDISK;
    if (word == "remote") return DRIVE_REMOTE;
    if (word == "fixed") return DRIVE_FIXED;
    return DRIVE_UNKNOWN;
}

namespace {

// A folder only this user can enter: a real directory (not a link), ours, with
// no rights for group or others.
bool PrivateFolder(const std::string& dir) {
    struct stat st;
    // lstat and not stat, so that a link fails the folder test even when it leads to a folder of
    // ours.
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

}  // namespace

// $TMPDIR, else /tmp, without a trailing '/'.
static std::string TempBase() {
    const char* env = std::getenv("TMPDIR");
    std::string base = env && *env ? env : "/tmp";
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base;
}

std::string GetTempPath() {
    const std::string base = TempBase();
    // Temporary tables take names derived from the reserved one (".DBF",
    // ".FPT", ".CDX"), so the folder itself must be out of other users'
    // reach: a shared /tmp would let them plant those names first.
    const std::string uid = std::to_string(static_cast<unsigned long>(::geteuid()));
    const std::string own = base + "/zq-" + uid;
    if (::mkdir(own.c_str(), 0700) != 0 && errno != EEXIST) {
        // Base folder missing or not writable: reported below.
    }
    // Checked whether mkdir made the folder or found it there, since an existing one may belong to
    // somebody else.
    if (PrivateFolder(own)) return own + "/";
    // The usual name is taken by something we cannot trust (another user's
    // folder, a link, loose rights): a fresh folder of our own for this
    // process, kept for the process's life.
    static std::mutex lock;
    // Keyed by the base folder because TMPDIR may change between calls; later calls with the same
    // base share the folder.
    static std::map<std::string, std::string> fresh;
    std::lock_guard<std::mutex> guard(lock);
    auto it = fresh.find(base);
    // Tested again on reuse: the folder may have been removed or its rights loosened since.
    if (it != fresh.end() && PrivateFolder(it->second)) return it->second + "/";
    std::string pattern = own + "-XXXXXX";
    // mkdtemp writes the chosen name over the X's in place, so pattern holds the real path
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr || !PrivateFolder(pattern))
        throw Exception("No private temporary folder can be made in " + base + ": " + std::strerror(errno));
    fresh[base] = pattern;
    return pattern + "/";
}

// Makes a new folder on each call and keeps no record of it, so removing it is left to the caller.
std::string MakeTempFolder(const std::string& Prefix) {
    std::string pattern = TempBase() + "/" + Prefix + "-XXXXXX";
    return ::mkdtemp(pattern.data()) ? pattern : std::string();
}

unsigned GetTempFileName(const std::string& folder, const std::string& prefix, unsigned unique,
                         std::string& tempFileName) {
    std::string dir = folder.empty() ? GetTempPath() : folder;
    // The separator follows the folder's own style: "C:\TMP" with prefix "Kv" and number 26 gives
    // "C:\TMP\Kv001A.TMP", and "/tmp" gets a '/'.
    if (dir.back() != '\\' && dir.back() != '/') dir += (dir.find('\\') != std::string::npos ||
                                                         (dir.size() >= 2 && dir[1] == ':')) ? '\\' : '/';
    auto nameFor = [&](unsigned n) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "%04X", n);
        return dir + prefix + hex + ".TMP";
    };
    if (unique != 0) {
        tempFileName = nameFor(unique);
        return unique;
    }
    static std::atomic<unsigned> counter{0};
    // Process number, clock and counter spread the starting points so that callers seldom try the
    // same names. Uniqueness does not rest on this but on O_EXCL below.
    unsigned seed = static_cast<unsigned>(::getpid()) * 2654435761u ^
                    static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                    (counter++ * 40503u);
    for (unsigned i = 0; i < 0x10000; ++i) {
        unsigned n = (seed + i) & 0xFFFF;
        // 0 is the failure result, so it can't serve as a number.
        if (n == 0) continue;
        std::string name = nameFor(n);
        std::string native = MapPath(name);
        if (native.empty()) return 0;
        // O_EXCL tests and creates in one step: of two callers that try the same name, one gets it
        // and the other moves on.
        int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            tempFileName = name;
            return n;
        }
        // A taken name is worth another try; a missing folder or lack of rights would fail for the
        // other numbers too.
        if (errno != EEXIST) return 0;
    }
    return 0;
}
