/*
 * Maps Windows paths, written in Windows-1252 and matched without regard to case, onto a native
 * tree with UTF-8 names. MapPath picks a base folder from the drive letter or the current folder,
 * and Resolve then walks the components, asking FindEntry for the spelling on disk. Names are
 * compared by bringing native ones back to Windows-1252 and folding them to upper case. Drive
 * overrides and the name cache are shared by the whole process under gMutex, which is not
 * recursive, so a function that takes it must not be called while it is held.
 */
#include "platform/rtl/WinPath.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {

// Windows-1252 0x80..0x9F as Unicode code points (0 where the code page has none).
const unsigned short kHigh1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

unsigned char FoldUpper(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    // In this range the capital lies 32 below the small letter. 0xF7 is the division sign, whose
    // partner 0xD7 is the multiplication sign, so it must stay as it is.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    switch (c) {
    case 0x9A: return 0x8A;  // s caron
    case 0x9C: return 0x8C;  // oe
    case 0x9E: return 0x8E;  // z caron
    case 0xFF: return 0x9F;  // y diaeresis
    default: return c;
    }
}

std::string FoldName(const std::string& s) {
    std::string r(s);
    for (auto& ch : r) ch = static_cast<char>(FoldUpper(static_cast<unsigned char>(ch)));
    return r;
}

// NativeNameToWin reads continuation bytes without bounds checks and relies on this test to refuse
// cut-off sequences.
bool IsValidUtf8(const std::string& s) {
    size_t i = 0, n = s.size();
    while (i < n) {
        unsigned char c = s[i];
        int extra;
        if (c < 0x80) extra = 0;
        else if ((c & 0xE0) == 0xC0 && c >= 0xC2) extra = 1;
        else if ((c & 0xF0) == 0xE0) extra = 2;
        else if ((c & 0xF8) == 0xF0 && c <= 0xF4) extra = 3;
        else return false;
        // The last continuation byte sits at i + extra, so that index must still be inside the
        // string.
        if (extra > 0 && i + extra >= n) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += extra + 1;
    }
    return true;
}

bool Exists(const std::string& p) {
    struct stat st;
    // lstat does not follow links, so a dangling link still counts as an entry that occupies its
    // name.
    return ::lstat(p.c_str(), &st) == 0;
}

bool IsDir(const std::string& p) {
    struct stat st;
    // stat follows links, so a link to a folder can serve as a drive.
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::mutex gMutex;
std::map<char, std::string> gDriveOverrides;
// (native parent folder + '\0' + folded name) -> real entry name. Hits are
// checked on disk before use, so a renamed or deleted entry is looked up again.
std::unordered_map<std::string, std::string> gNameCache;
const size_t kCacheLimit = 8192;

std::string JoinNative(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// The real spelling of `name` (UTF-8) inside native folder `dir` ("" = current
// folder), or "" when no entry matches.
std::string FindEntry(const std::string& dir, const std::string& name) {
    std::string full = JoinNative(dir, name);
    // An exact spelling wins over entries that differ only in case, and it saves the folder scan.
    if (Exists(full)) return name;
    // Folding works on Windows-1252 bytes, one per character, so accented letters match as well;
    // the same folding on UTF-8 bytes would damage them.
    std::string folded = FoldName(NativeNameToWin(name));
    // A zero byte cannot occur in a path, so folder and name cannot run together: "a" with "bc"
    // and "ab" with "c" get different keys.
    std::string key = dir + '\0' + folded;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto it = gNameCache.find(key);
        if (it != gNameCache.end()) {
            if (Exists(JoinNative(dir, it->second))) return it->second;
            gNameCache.erase(it);
        }
    }
    // The lock is not held during the scan, so a slow folder does not block other threads. Two of
    // them may scan the same folder and store a result each, which does no harm because hits are
    // checked again.
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return "";
    std::string found;
    while (dirent* e = ::readdir(d)) {
        std::string entry = e->d_name;
        if (entry == "." || entry == "..") continue;
        if (FoldName(NativeNameToWin(entry)) == folded) {
            found = entry;
            break;
        }
    }
    ::closedir(d);
    if (!found.empty()) {
        std::lock_guard<std::mutex> lock(gMutex);
        // Dropping everything at the limit bounds the memory; lost entries are simply found again
        // by a scan.
        if (gNameCache.size() >= kCacheLimit) gNameCache.clear();
        gNameCache[key] = found;
    }
    return found;
}

// Empty components vanish, so doubled, leading and trailing separators leave no trace. MapPath
// therefore looks for a root or a trailing separator on the original text.
std::vector<std::string> SplitComponents(const std::string& s) {
    std::vector<std::string> parts;
    std::string cur;
    for (char c : s) {
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

// Appends the components to `base`, taking the spelling on disk of those that
// exist. With `confine`, "." and ".." are settled first and ".." never climbs
// above `base` (a drive's root, as on Windows).
std::string Resolve(const std::string& base, const std::vector<std::string>& parts, bool confine) {
    std::vector<std::string> names;
    for (const auto& part : parts) {
        if (confine && part == ".") continue;
        if (confine && part == "..") {
            // Settled on the names alone, without looking at the disk: "a\..\b" becomes "b" even
            // when "a" does not exist.
            if (!names.empty()) names.pop_back();
            continue;
        }
        names.push_back(part);
    }
    std::string p = base;
    bool missing = false;
    for (const auto& name : names) {
        if (!missing) {
            std::string real = FindEntry(p, name);
            if (!real.empty()) {
                p = JoinNative(p, real);
                continue;
            }
            // Below a missing component nothing can exist, so the rest is appended as given. This
            // lets a file about to be created get a path whose existing folders carry their real
            // spelling.
            missing = true;
        }
        p = JoinNative(p, name);
    }
    return p;
}

std::string HomeData() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && *xdg) return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share";
}

std::string CurrentDir() {
    char buf[4096];
    if (::getcwd(buf, sizeof buf)) return buf;
    return ".";
}

}  // namespace

std::string UserDataFolder() { return HomeData() + "/korvo"; }

std::string NativeNameToWin(const std::string& utf8Name) {
    // A name that is not UTF-8 is taken to be in Windows-1252 already and passes unchanged.
    if (!IsValidUtf8(utf8Name)) return utf8Name;
    std::string out;
    out.reserve(utf8Name.size());
    size_t i = 0, n = utf8Name.size();
    while (i < n) {
        unsigned char c = utf8Name[i];
        unsigned cp;
        int len;
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
        else { cp = c & 0x07; len = 4; }
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 0xE9.
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (utf8Name[i + k] & 0x3F);
        i += len;
        // From 0xA0 to 0xFF the code page and Unicode agree, so the code point is the byte.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        // Stays '?' when the code page lacks the character. The zero entries of the table cannot
        // match, as the code point is at least 0x80 here.
        char mapped = '?';
        for (int k = 0; k < 32; ++k)
            if (kHigh1252[k] == cp) mapped = static_cast<char>(0x80 + k);
        out += mapped;
    }
    return out;
}

std::string WinNameToNative(const std::string& winName) {
    std::string out;
    out.reserve(winName.size());
    for (unsigned char c : winName) {
        unsigned cp = c;
        // A byte without an assigned character keeps its own value as code point. The table stays
        // below 0x10000, so three bytes are enough: 0x80 becomes 0x20AC and is written E2 82 AC.
        if (c >= 0x80 && c < 0xA0) cp = kHigh1252[c - 0x80] ? kHigh1252[c - 0x80] : c;
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

bool SameFileName(const std::string& a, const std::string& b) {
    // Folding never changes the length, so differing sizes settle the matter without building
    // copies.
    return a.size() == b.size() && FoldName(a) == FoldName(b);
}

std::string DrivesRoot() {
    const char* env = std::getenv("ZQ_DRIVES");
    std::string root = env && *env ? std::string(env) : UserDataFolder() + "/drives";
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

// Gives a folder for every letter A to Z whether or not it exists, and "" for other characters;
// DriveExists does the check on disk. An override set through SetDriveFolder comes before the
// drives root.
std::string DriveFolder(char letter) {
    unsigned char up = FoldUpper(static_cast<unsigned char>(letter));
    if (up < 'A' || up > 'Z') return "";
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto it = gDriveOverrides.find(static_cast<char>(up));
        if (it != gDriveOverrides.end()) return it->second;
    }
    std::string root = DrivesRoot();
    std::string folder = root + "/" + static_cast<char>(up);
    // A drives folder made by hand may hold "c" rather than "C".
    if (!IsDir(folder) && IsDir(root + "/" + static_cast<char>(up + 32)))
        folder = root + "/" + static_cast<char>(up + 32);
    return folder;
}

void SetDriveFolder(char letter, std::string nativeFolder) {
    unsigned char up = FoldUpper(static_cast<unsigned char>(letter));
    if (up < 'A' || up > 'Z') return;
    while (nativeFolder.size() > 1 && nativeFolder.back() == '/') nativeFolder.pop_back();
    std::lock_guard<std::mutex> lock(gMutex);
    // An empty folder removes the override, so the letter falls back to the drives root.
    if (nativeFolder.empty())
        gDriveOverrides.erase(static_cast<char>(up));
    else
        gDriveOverrides[static_cast<char>(up)] = nativeFolder;
}

bool DriveExists(char letter) {
    std::string f = DriveFolder(letter);
    return !f.empty() && IsDir(f);
}

char DriveOfNativePath(const std::string& nativePath) {
    for (char l = 'A'; l <= 'Z'; ++l) {
        std::string f = DriveFolder(l);
        if (f.empty()) continue;
        // The character after the folder must be a slash, or "/d/C2" would pass as lying inside
        // "/d/C". When drive folders nest, the first letter in the alphabet wins.
        if (nativePath == f ||
            (nativePath.size() > f.size() && nativePath.compare(0, f.size(), f) == 0 &&
             nativePath[f.size()] == '/'))
            return l;
    }
    return 0;
}

std::string MapPath(const std::string& path) {
    if (path.empty()) return "";
    // Remembered now because splitting into components loses it.
    bool trailing = path.back() == '\\' || path.back() == '/';

    // UNC names have no home here.
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return "";

    std::string result;
    if (path[0] == '/') {
        // A native folder (UTF-8) with the system's names (Windows-1252) appended:
        // each component is taken as UTF-8 when it reads as such.
        auto parts = SplitComponents(path);
        for (auto& part : parts)
            if (!IsValidUtf8(part)) part = WinNameToNative(part);
        result = Resolve("/", parts, false);
    } else {
        std::string native = WinNameToNative(path);
        unsigned char first = FoldUpper(static_cast<unsigned char>(path[0]));
        if (path.size() >= 2 && path[1] == ':' && first >= 'A' && first <= 'Z') {
            // The letter and colon are ASCII and stay one byte each after conversion, so the rest
            // starts at 2. "C:name" is handled like "C:\name", from the drive's root.
            result = Resolve(DriveFolder(static_cast<char>(first)),
                             SplitComponents(native.substr(2)), true);
        } else if (path[0] == '\\') {
            // A path with a root but no letter belongs to the drive holding the current folder, or
            // to C when that folder lies in none.
            char drive = DriveOfNativePath(CurrentDir());
            result = Resolve(DriveFolder(drive ? drive : 'C'), SplitComponents(native), true);
        } else {
            result = Resolve("", SplitComponents(native), false);
            if (result.empty()) result.push_back('.');
        }
    }
    if (trailing && (result.empty() || result.back() != '/')) result += '/';
    return result;
}
