/*
 * Turns the text of os-release, the machine's architecture and the desktop's name into a short
 * edition code and a readable edition name. EditionCodeOf and EditionNameOf work on their
 * arguments alone, while the two Windows... functions gather the inputs from the system and pass
 * them on. The code comes first: the name takes its 64-bit mark from the code instead of asking
 * the machine again. Nothing is cached, so a later call reads the system afresh.
 */
#include "platform/win/WinEdition.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// A key of os-release, its quotes removed.
std::string osValue(const std::string& OsRelease, const std::string& Key) {
    size_t p = 0;
    while (p < OsRelease.size()) {
        size_t q = OsRelease.find('\n', p);
        if (q == std::string::npos) q = OsRelease.size();
        const std::string line = OsRelease.substr(p, q - p);
        p = q + 1;
        // The "=" and the match at the line's start keep "ID" from taking "ID_LIKE=" or
        // "VERSION_ID=".
        if (line.rfind(Key + "=", 0) != 0) continue;
        std::string v = line.substr(Key.size() + 1);
        while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.pop_back();
        if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
        return v;
    }
    return "";
}

bool readOsRelease(std::string& Text) {
    for (const char* f : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(f, std::ios::binary);
        if (!in) continue;
        Text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return true;
    }
    return false;
}

std::string machine() {
    struct utsname u {};
    return uname(&u) == 0 ? std::string(u.machine) : std::string();
}

std::string desktop() {
    const char* d = std::getenv("XDG_CURRENT_DESKTOP");
    if (!d || !*d) d = std::getenv("DESKTOP_SESSION");
    return d ? std::string(d) : std::string();
}

}  // namespace

std::string EditionCodeOf(const std::string& OsRelease, const std::string& Machine) {
    const std::string id = osValue(OsRelease, "ID");
    if (id.empty()) return "?";
    std::string code = id == "debian" ? "D" : id == "ubuntu" ? "U" : "L";
    // "x86_64" and "aarch64" both end in "64": "debian", "x86_64" and "12" give "D64-12".
    if (Machine.size() >= 2 && Machine.compare(Machine.size() - 2, 2, "64") == 0) code += "64";
    const std::string version = osValue(OsRelease, "VERSION_ID");
    if (!version.empty()) code += "-" + version;
    return code;
}

std::string EditionNameOf(const std::string& Code, const std::string& OsRelease, const std::string& Desktop) {
    if (Code.empty() || Code == "?") return "Desconocido";
    std::string name = osValue(OsRelease, "PRETTY_NAME");
    if (name.empty()) name = osValue(OsRelease, "NAME");
    if (name.empty()) name = "Desconocido";
    if (!Desktop.empty()) name += " - " + Desktop;
    // The mark follows the one letter directly, so the "64" of a release, as in "L-64", is not
    // taken for it.
    if (Code.size() >= 3 && Code.compare(1, 2, "64") == 0) name += " (64 Bits)";
    return name;
}

std::string WindowsEditionCode() {
    std::string text;
    if (!readOsRelease(text)) return "";
    return EditionCodeOf(text, machine());
}

std::string WindowsEditionName(const std::string& Code) {
    std::string text;
    // A failed read leaves the text empty, and a valid code then gets "Desconocido" with the
    // desktop and bits still added.
    readOsRelease(text);
    return EditionNameOf(Code, text, desktop());
}
