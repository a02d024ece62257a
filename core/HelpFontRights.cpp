// core/HelpFontRights.cpp
#include "core/HelpFontRights.h"

#include <dirent.h>
#include <sys/stat.h>

#include <mutex>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinProcess.h"

// Reads the help mode from the command line, widens group rights on files, tests whether a drive
// can be read, and keeps the list of font files registered for the process. Paths are turned into
// native ones through MapPath before the system sees them. The font functions share one list under
// a lock: adding appends a path for each table entry found, and removing takes one path away per
// entry, so calls should be paired and name the same folder.
const char* const StandardAccessGroups[2] = {"Todos", "Usuarios"};

const std::vector<TZQ7PrivateFont> PrivateFontList = {
    {"ZQ7PR9.FON", "KorvanaPR9", false},
    {"ZQ7PR10.FON", "KorvanaPR10", false},
    {"ZQ7TW6.FON", "KorvanaTW6", false},
    {"ZQ7FX7.FON", "KorvanaFX7", false},
    {"ZQ7FX8.FON", "KorvanaFX8", false},
    {"ZQ7FX9.FON", "KorvanaFX9", false},
    {"ZQ7FX8B.FON", "KorvanaFX8B", false},
    {"tahoma.ttf", "Tahoma", false},
    {"ABADIMT.ttf", "AbadiMT", false},
    {"arnar.ttf", "Arial Narrow", false},
    {"ean-13b.ttf", "EAN-13B", false},
    {"tccm____.ttf", "Tw Cen MT Condensed", false},
    {"ltype.ttf", "Lucida Sans Typewriter", true},
    {"tccm____.ttf", "Tw Cen MT Condensed Medium", false},
    {"tahoma.ttf", "Tahoma Normal", false},
    {"ltype.ttf", "Lucida Sans Typewriter Normal", true},
};

namespace {

std::mutex fontsLock;
std::vector<std::string> registeredFonts;

// Links are followed; a folder or a missing path gives false.
bool isFile(const std::string& native) {
    struct stat st {};
    return ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The native path of a file of the program's folder, its name matched without
// regard to case.
std::string folderFile(const std::string& folder, const std::string& name) {
    std::string f = folder;
    if (!f.empty() && f.back() != '/') f += '/';
    return MapPath(f + name);
}

}  // namespace

unsigned char HelpMode() {
    unsigned char mode = hmDefault;
    for (int i = 1; i <= ParamCount(); ++i) {
        // Upper-casing makes the switches work in any case, and the loop does not stop at a match,
        // so a later one replaces it.
        std::string arg = AnsiUpperCase(ParamStr(i));
        if (arg == "/AYUDA:CHM") mode = hmCompiled;
        if (arg == "/AYUDA:HLP") mode = hmWinHelp;
    }
    return mode;
}

void GrantAccessToGroup(const std::string& Group, const std::string& Path) {
    std::string native = MapPath(Path);
    struct stat st {};
    if (native.empty() || ::stat(native.c_str(), &st) != 0) return;
    // Rights are only added, never taken away: a file with 0644 becomes 0664, a folder with 0755
    // becomes 0775.
    mode_t wanted = st.st_mode | S_IRGRP | S_IWGRP;
    if (S_ISDIR(st.st_mode)) wanted |= S_IXGRP;
    // The mask strips the file type bits that st_mode also carries, leaving what chmod accepts.
    if (wanted != st.st_mode) ::chmod(native.c_str(), wanted & 07777);
}

void GrantStandardAccess(const std::string& Path) {
    // Both names lead to the same owning group, so once the first pass succeeds the second finds
    // nothing to change.
    for (const char* group : StandardAccessGroups) GrantAccessToGroup(group, Path);
}

bool DriveReady(const std::string& Drive) {
    std::string root = Drive.size() == 1 ? Drive + ":\\" : Drive;
    // A drive letter whose folder is missing has no media: MapPath would
    // otherwise fall back to the spelling given, so test the drive first.
    if (root.size() >= 2 && root[1] == ':' && !DriveExists(root[0])) return false;
    std::string native = MapPath(root);
    if (native.empty()) return false;
    // Opening the folder tests the right to list it, which its mere existence would not show.
    DIR* dir = ::opendir(native.c_str());
    if (!dir) return false;
    ::closedir(dir);
    return true;
}

void AddPrivateFonts() { AddPrivateFontsFrom(ProgramFolder()); }

void RemovePrivateFonts() { RemovePrivateFontsFrom(ProgramFolder()); }

void AddPrivateFontsFrom(const std::string& NativeFolder) {
    bool ltypePresent = isFile(folderFile(NativeFolder, "LTYPE.TTF"));
    std::lock_guard<std::mutex> hold(fontsLock);
    for (const TZQ7PrivateFont& font : PrivateFontList) {
        if (font.OnlyWhenPresent && !ltypePresent) continue;
        std::string native = folderFile(NativeFolder, font.FileName);
        // There is no check for repeats: a file listed twice is stored twice, and a second call
        // adds everything again.
        if (isFile(native)) registeredFonts.push_back(native);
    }
}

void RemovePrivateFontsFrom(const std::string& NativeFolder) {
    std::lock_guard<std::mutex> hold(fontsLock);
    // Removed in the order of the list, each registration once.
    for (const TZQ7PrivateFont& font : PrivateFontList) {
        std::string native = folderFile(NativeFolder, font.FileName);
        for (auto it = registeredFonts.begin(); it != registeredFonts.end(); ++it)
            if (*it == native) {
                // Takes only the first match and leaves the loop at once, because erasing makes
                // the iterator invalid. After two adds, one removal leaves one full set.
                registeredFonts.erase(it);
                break;
            }
    }
}

std::vector<std::string> RegisteredPrivateFonts() {
    std::lock_guard<std::mutex> hold(fontsLock);
    // The copy is made while the lock is held, so the caller can walk it without locking.
    return registeredFonts;
}
