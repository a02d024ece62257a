// Helpers shared by the index tests: a minimal reader of the test tables and
// of the dumps that came with the fixture files.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cb/DbfTypes.h"

namespace cdxtest {

// ZQ_TEST_DATA replaces only the root folder; the fixture subfolder is appended either way, and
// the closing slash lets callers add a file name directly.
inline std::string DataDir() {
    const char* d = std::getenv("ZQ_TEST_DATA");
    return std::string(d ? d : "tests/data") + "/codebase-written/";
}

// A file that cannot be opened gives an empty vector, just as an empty file does; ReadDbf then
// returns a table without fields or records.
inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Table {
    std::vector<CbField> fields;
    std::vector<std::vector<uint8_t>> records;  // records[0] = record 1
};

inline Table ReadDbf(const std::string& path) {
    Table t;
    std::vector<uint8_t> d = ReadFile(path);
    if (d.size() < 32) return t;
    uint32_t count = d[4] | d[5] << 8 | d[6] << 16 | uint32_t(d[7]) << 24;
    uint16_t headerLen = uint16_t(d[8] | d[9] << 8), recLen = uint16_t(d[10] | d[11] << 8);
    // Byte 0 of a record is its deletion flag, so fields start at 1: a first field of 4 bytes puts
    // the second at 5.
    uint32_t offset = 1;
    // Descriptors take 32 bytes each; the list ends at the 0D mark or where a whole descriptor no
    // longer fits in the header.
    for (size_t p = 32; p + 32 <= headerLen && d[p] != 0x0D; p += 32) {
        CbField f;
        f.name = std::string(reinterpret_cast<const char*>(&d[p]), strnlen(reinterpret_cast<const char*>(&d[p]), 11));
        f.type = static_cast<char>(d[p + 11]);
        f.len = d[p + 16];
        f.dec = d[p + 17];
        f.offset = offset;
        offset += f.len;
        t.fields.push_back(f);
    }
    for (uint32_t r = 0; r < count; ++r) {
        size_t at = headerLen + size_t(r) * recLen;
        // A file shorter than its record count ends the list at the last whole record, so index r
        // - 1 still means record r.
        if (at + recLen > d.size()) break;
        t.records.emplace_back(d.begin() + long(at), d.begin() + long(at + recLen));
    }
    return t;
}

// The dumps escape bytes outside 20..7E as \xHH and the backslash as \\.
inline std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The pair is tested first so that an escaped backslash followed by x41 stays that text
        // instead of turning into A.
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') { out += '\\'; ++i; }
        else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
            out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else out += s[i];
    }
    return out;
}

inline std::vector<uint8_t> Hex(const std::string& h) {
    std::vector<uint8_t> out;
    // Two digits make a byte, so 8005 gives 80 05; a last odd digit is dropped.
    for (size_t i = 0; i + 1 < h.size(); i += 2) out.push_back(uint8_t(std::stoi(h.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : line) {
        if (c == '\t') { out.push_back(cur); cur.clear(); }
        else cur += c;
    }
    // The last field has no tab after it, so n tabs give n + 1 fields, empty ones included.
    out.push_back(cur);
    return out;
}

struct TagEntry {
    uint32_t recNo = 0;
    // Tells a dump line without a key column from a key that is empty once its trailing zeros are
    // gone.
    bool hasKey = false;
    std::vector<uint8_t> key;  // without the trailing 00 bytes
};

inline std::vector<TagEntry> ReadTagDump(const std::string& path) {
    std::vector<TagEntry> out;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        auto f = SplitTabs(line);
        TagEntry e;
        if (f.size() == 2) {  // recno and deleted flag only
            e.recNo = uint32_t(std::stoul(f[0]));
        } else {
            // Longer lines carry the record number in the second column and the key, if present,
            // in the fourth; a line without tabs throws here.
            e.recNo = uint32_t(std::stoul(f.at(1)));
            if (f.size() > 3) { e.hasKey = true; e.key = Hex(f[3]); }
        }
        out.push_back(e);
    }
    return out;
}

struct SeekLine {
    std::string tag, call, key;
    int rc = 0;
    long recNo = 0;
};

inline std::vector<SeekLine> ReadSeeks(const std::string& path) {
    std::vector<SeekLine> out;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        auto f = SplitTabs(line);
        if (f.size() < 5) continue;
        // Only str calls have their key unescaped; for other calls the text stays as dumped and
        // the caller decodes it.
        out.push_back({f[0], f[1], f[1] == "str" ? Unescape(f[2]) : f[2], std::stoi(f[3]), std::stol(f[4])});
    }
    return out;
}

}  // namespace cdxtest
