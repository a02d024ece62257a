#pragma once
// Database files are named as the server sees them, in the system's Windows
// form ("C:\ZQROW\DATOS\VL_2019_0001.GDB"). A server on Linux keeps one folder
// per drive letter under its drives folder: root + "/C/ZQROW/DATOS/...".
// Shared by the client layer and the server-side function module.
#include <cctype>
#include <string>

inline bool FbIsWindowsPath(const std::string& path) {
    return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

// A native path (no drive letter) is returned as it is; with an empty root
// a Windows path is returned as it is too.
inline std::string FbServerPath(const std::string& path, const std::string& root) {
    if (!FbIsWindowsPath(path) || root.empty()) return path;
    std::string out = root;
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    out += '/';
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    std::string rest = path.substr(2);
    for (char& c : rest)
        if (c == '\\') c = '/';
    if (rest.empty() || rest[0] != '/') out += '/';
    // "C:\ZQROW\DATOS\\VL_..." (a folder with its trailing separator joined
    // with another one) names the same file
    for (char c : rest)
        if (!(c == '/' && out.back() == '/')) out += c;
    return out;
}
