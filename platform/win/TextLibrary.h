#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Text libraries: the numbered texts of one language in one file
// ("TRVLNG01.DLL", "TRVLNG02.DLL"), loaded with LoadLibrary and read with
// LoadString (platform/win/WinModules.h).
//
// Stored format (all integers unsigned 32-bit little-endian):
//   offset 0   8 bytes  magic "ZQTXTLB1"
//   offset 8            count N
//   offset 12           N entries of 12 bytes: number, offset, length
//                       sorted by number, numbers unique; offset counts from the
//                       start of the file, length in bytes
//   after the table     the texts, Windows-1252, no terminators
// A text may hold a caption and a hint separated by the first '|'.
//
// Catalogue source (resources/texts/<name>.txt), UTF-8:
//   NUMBER<TAB>text     one text per line; text keeps its '|' as it stands
//   # ...               comment; blank lines are ignored
//   escapes in text:    \n  \t  \\  (\r as well); any other '\' is kept as it is
// Every character must exist in Windows-1252; a number may appear only once.

class TTextLibrary {
public:
    // Reads a library from its stored bytes; false when they are no valid library.
    bool LoadFromBytes(std::string bytes);
    bool LoadFromFile(const std::string& nativePath);
    // True and the text when the number exists.
    bool Find(uint32_t number, std::string& text) const;
    size_t Count() const { return entries_.size(); }
    std::vector<uint32_t> Numbers() const;

    // The stored form of a set of texts.
    static std::string Build(const std::map<uint32_t, std::string>& texts);
    // True when the bytes begin like a text library.
    static bool HasMagic(const std::string& firstBytes);

private:
    struct Entry {
        uint32_t number, offset, length;
    };
    std::string bytes_;
    std::vector<Entry> entries_;
};

// Parses a catalogue source into texts (Windows-1252). On a fault returns false
// with `error` naming the line.
bool ParseTextCatalogue(const std::string& utf8Source, std::map<uint32_t, std::string>& texts,
                        std::string& error);
