// Server-side functions of the common databases. The server calls them with
// every argument by reference; "RETURNS PARAMETER n" functions write their
// result into that argument's buffer.
//
// File functions act only inside the data folders of the server's drives
// folder (ZQ8UDF_ROOT in the server's environment): <root>/<letter>/ZQROW/DATOS
// and its DUP folder, on database files (.GDB, and .dup for listings). Without
// ZQ8UDF_ROOT every file request is refused.
#include <ibase.h>

#include <dirent.h>
#include <fnmatch.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/sql/FbServerPath.h"

#define ZQ8_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr size_t kText300 = 299;     // CSTRING(300) results
constexpr size_t kText400 = 399;
constexpr size_t kText10000 = 9999;

std::string Upper(std::string s) {
    for (char& c : s) c = char(toupper(static_cast<unsigned char>(c)));
    return s;
}

void Put(char* out, const std::string& s, size_t max) {
    size_t n = std::min(s.size(), max);
    std::memcpy(out, s.data(), n);
    out[n] = 0;
}

std::string Arg(const char* s) { return s ? std::string(s) : std::string(); }

std::string Root() {
    const char* r = std::getenv("ZQ8UDF_ROOT");
    if (!r || !*r) return "";
    char buf[PATH_MAX];
    return realpath(r, buf) ? std::string(buf) : "";
}

// A folder given as the system writes it, resolved and checked: empty unless
// it is <root>/<letter>/ZQROW/DATOS (or .../DATOS/DUP when dup is allowed).
std::string DataDir(const std::string& folder, bool allowDup) {
    std::string root = Root();
    if (root.empty() || folder.empty()) return "";
    std::string native = FbServerPath(folder, root);
    char buf[PATH_MAX];
    if (!realpath(native.c_str(), buf)) return "";
    std::string real = buf;
    if (real.compare(0, root.size() + 1, root + "/") != 0) return "";
    std::string rest = Upper(real.substr(root.size() + 1));
    if (rest.size() >= 2 && rest[1] == '/' && rest[0] >= 'A' && rest[0] <= 'Z') {
        std::string tail = rest.substr(2);
        if (tail == "ZQROW/DATOS" || (allowDup && tail == "ZQROW/DATOS/DUP")) return real;
    }
    return "";
}

// Splits "folder\name" or "folder/name" at the last separator.
void SplitPath(const std::string& path, std::string& dir, std::string& name) {
    size_t p = path.find_last_of("\\/");
    if (p == std::string::npos) { dir.clear(); name = path; return; }
    dir = path.substr(0, p + 1);
    name = path.substr(p + 1);
}

bool PlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
}

bool HasExt(const std::string& name, const char* ext) {
    std::string u = Upper(name), e = Upper(ext);
    return u.size() > e.size() && u.compare(u.size() - e.size(), e.size(), e) == 0;
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> Match(const std::string& dir, const std::string& pattern) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    if (!d) return out;
    while (dirent* e = readdir(d)) {
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        if (fnmatch(pattern.c_str(), n.c_str(), FNM_CASEFOLD | FNM_PERIOD) == 0 && IsRegularFile(dir + "/" + n))
            out.push_back(n);
    }
    closedir(d);
    std::sort(out.begin(), out.end());
    return out;
}

std::string Hex(const std::string& s) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// One search entry: name # hex of "dd/mm/yyyy hh:nn" # name # size in KB.
std::string Entry(const std::string& dir, const std::string& name) {
    struct stat st{};
    stat((dir + "/" + name).c_str(), &st);
    char when[32] = "";
    struct tm tmv{};
    localtime_r(&st.st_mtime, &tmv);
    std::strftime(when, sizeof when, "%d/%m/%Y %H:%M", &tmv);
    long long kb = (static_cast<long long>(st.st_size) + 1023) / 1024;
    return name + "#" + Hex(when) + "#" + name + "#" + std::to_string(kb);
}

struct Search {
    std::vector<std::string> entries;
    size_t next = 0;
};

std::mutex gLock;
std::map<long, Search> gSearches;
long gNextHandle = 1;
constexpr size_t kMaxSearches = 256;   // searches never ended are dropped oldest first

// Companies' database files of a program in a data folder: PC_EEEE_CCCC.GDB.
bool CompanyFile(const std::string& name, const std::string& pc, std::string& exercise, std::string& company) {
    std::string u = Upper(name);
    if (u.size() != pc.size() + 14 || u.compare(0, pc.size(), Upper(pc)) != 0) return false;
    std::string rest = u.substr(pc.size());   // _EEEE_CCCC.GDB
    if (rest[0] != '_' || rest[5] != '_' || rest.substr(10) != ".GDB") return false;
    exercise = rest.substr(1, 4);
    company = rest.substr(6, 4);
    auto digits = [](const std::string& s) { return std::all_of(s.begin(), s.end(), ::isdigit); };
    return digits(exercise) && digits(company);
}

}  // namespace

ZQ8_EXPORT ISC_SHORT ZQ8F0() { return 1; }

ZQ8_EXPORT void ZQ8Copia(char*, ISC_LONG*, ISC_SHORT*, char* result) { Put(result, "", 0); }

ZQ8_EXPORT void ZQ8F1(char* pattern, char* /*attributes*/, char* result) {
    std::string dir, mask;
    SplitPath(Arg(pattern), dir, mask);
    std::string real = DataDir(dir, true);
    if (real.empty() || !PlainName(mask)) { Put(result, "", 0); return; }
    Search s;
    for (const auto& n : Match(real, mask)) s.entries.push_back(Entry(real, n));
    if (s.entries.empty()) { Put(result, "", 0); return; }
    std::lock_guard<std::mutex> g(gLock);
    if (gSearches.size() >= kMaxSearches) gSearches.erase(gSearches.begin());
    long h = gNextHandle++;
    std::string first = s.entries[0];
    s.next = 1;
    gSearches[h] = std::move(s);
    Put(result, std::to_string(h) + "#" + first, kText300);
}

ZQ8_EXPORT void ZQ8F2(char* handle, char* /*attributes*/, char* result) {
    std::lock_guard<std::mutex> g(gLock);
    auto it = gSearches.find(std::atol(Arg(handle).c_str()));
    if (it == gSearches.end() || it->second.next >= it->second.entries.size()) { Put(result, "", 0); return; }
    Put(result, it->second.entries[it->second.next++], kText300);
}

ZQ8_EXPORT void ZQ8F3(char* handle, char* result) {
    std::lock_guard<std::mutex> g(gLock);
    gSearches.erase(std::atol(Arg(handle).c_str()));
    Put(result, "", 0);
}

// Removes one company database file; 1 when it was removed.
ZQ8_EXPORT ISC_SHORT ZQ8F4(char* file) {
    std::string dir, name;
    SplitPath(Arg(file), dir, name);
    std::string real = DataDir(dir, false);
    if (real.empty() || !PlainName(name) || !HasExt(name, ".GDB")) return 0;
    std::string path = real + "/" + name;
    if (!IsRegularFile(path)) return 0;
    // An attached database is locked by the server: like DROP DATABASE, a
    // file in use is refused instead of pulled from under its users.
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return 0;
    }
    int removed = unlink(path.c_str()) == 0 ? 1 : 0;
    close(fd);
    return static_cast<ISC_SHORT>(removed);
}

// The number of database files in a data folder that match a pattern.
ZQ8_EXPORT ISC_SHORT ZQ8F5(char* text) {
    std::string dir, mask;
    SplitPath(Arg(text), dir, mask);
    std::string real = DataDir(dir, true);
    if (real.empty() || !PlainName(mask)) return 0;
    return static_cast<ISC_SHORT>(std::min<size_t>(Match(real, mask).size(), SHRT_MAX));
}

// Renames a company database file within its data folder.
// 0 done, 1 no such file, 2 the new name exists, 3 refused, 4 the rename failed.
ZQ8_EXPORT ISC_SHORT ZQ8F6(char* folder, char* oldName, char* newName) {
    std::string real = DataDir(Arg(folder), false);
    std::string o = Arg(oldName), n = Arg(newName);
    while (!n.empty() && n.back() == ' ') n.pop_back();
    if (real.empty() || !PlainName(o) || !PlainName(n) || !HasExt(o, ".GDB") || !HasExt(n, ".GDB")) return 3;
    std::string from = real + "/" + o, to = real + "/" + n;
    if (!IsRegularFile(from)) return 1;
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) return 2;
    // link + unlink never replaces a file that appeared meanwhile
    if (link(from.c_str(), to.c_str()) != 0) return 4;
    if (unlink(from.c_str()) != 0) { unlink(to.c_str()); return 4; }
    return 0;
}

// The module's name and version.
ZQ8_EXPORT void ZQ8F7(char* result) { Put(result, "ZQ8UDF 1", kText300); }

// The exercises of a program's databases in a data folder, four characters each.
ZQ8_EXPORT void ZQ8Ejercicios(char* /*mode*/, char* programCode, char* folder, char* result) {
    std::string real = DataDir(Arg(folder), false);
    std::string pc = Arg(programCode);
    std::set<std::string> found;
    if (!real.empty() && !pc.empty())
        for (const auto& n : Match(real, "*.GDB")) {
            std::string e, c;
            if (CompanyFile(n, pc, e, c)) found.insert(e);
        }
    std::string out;
    for (const auto& e : found)
        if (out.size() + 4 <= kText400) out += e;
    Put(result, out, kText400);
}

// Position i (from 1) is "S" when a database exists for company i - 1 of that exercise.
ZQ8_EXPORT void ZQ8Empresas(char* /*mode*/, char* exercise, char* programCode, char* folder, char* result) {
    std::string real = DataDir(Arg(folder), false);
    std::string pc = Arg(programCode), ex = Arg(exercise);
    std::string flags;
    if (!real.empty() && !pc.empty())
        for (const auto& n : Match(real, "*.GDB")) {
            std::string e, c;
            if (!CompanyFile(n, pc, e, c) || e != ex) continue;
            size_t k = static_cast<size_t>(std::atoi(c.c_str()));
            if (k >= kText10000) continue;
            if (flags.size() <= k) flags.resize(k + 1, 'N');
            flags[k] = 'S';
        }
    Put(result, flags, kText10000);
}
