/*
 * Reads, builds and searches the binary text library, and turns a catalogue source into the map
 * that Build stores. Loading checks the whole table before anything is kept, and Find relies on
 * that check for its binary search and its ranges. The bytes are held in one string, with entries
 * that point into it by offset, so both members must always come from the same load. Texts are
 * held in Windows-1252; the conversion from UTF-8 happens only while a catalogue is parsed.
 */
#include "platform/win/TextLibrary.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

const char kMagic[8] = {'Z', 'Q', 'T', 'X', 'T', 'L', 'B', '1'};
// The table starts after the 8 magic bytes and the 4 bytes of the count.
const size_t kHeader = 12;
const size_t kEntry = 12;

// The caller must make sure that four bytes exist at this place. Going through unsigned char stops
// bytes from 0x80 up from spreading their sign bit; 2C 01 00 00 gives 300.
uint32_t Get32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

// Appends the lowest byte first, the order Get32 expects.
void Put32(std::string& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Code points of Windows-1252 0x80..0x9F (0 where the code page has none).
const unsigned short kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// UTF-8 to Windows-1252; false on malformed input or a character the code page lacks.
bool ToWin1252(const std::string& in, std::string& out) {
    out.clear();
    size_t i = 0;
    while (i < in.size()) {
        unsigned char c = in[i];
        uint32_t cp;
        int len;
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
        else return false;
        // A character cut off by the end of the input is refused before its missing bytes are
        // read.
        if (i + len > in.size()) return false;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = in[i + k];
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        i += len;
        // These code points have the same value in both sets. 0x80 to 0x9F go on to the table,
        // which does not hold them, and so are refused.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        // The position in the table gives the byte. The euro sign E2 82 AC decodes to 0x20AC,
        // found at index 0, and becomes 0x80.
        auto it = std::find(std::begin(kHigh), std::end(kHigh), cp);
        if (cp == 0 || it == std::end(kHigh)) return false;
        out += static_cast<char>(0x80 + (it - std::begin(kHigh)));
    }
    return true;
}

}  // namespace

bool TTextLibrary::HasMagic(const std::string& firstBytes) {
    return firstBytes.size() >= sizeof kMagic && std::memcmp(firstBytes.data(), kMagic, sizeof kMagic) == 0;
}

bool TTextLibrary::LoadFromBytes(std::string bytes) {
    // Cleared first, so a failed load leaves an empty library and not the previous one.
    entries_.clear();
    bytes_.clear();
    if (bytes.size() < kHeader || !HasMagic(bytes)) return false;
    uint32_t count = Get32(bytes, 8);
    // Dividing the space that is there avoids multiplying an untested count, which could overflow.
    // A file of 36 bytes has room for (36 - 12) / 12 = 2 entries.
    if (count > (bytes.size() - kHeader) / kEntry) return false;
    std::vector<Entry> entries;
    entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        size_t at = kHeader + i * kEntry;
        // The sum in the check below is made in 64 bits: offset 0xFFFFFFFF with length 2 would
        // wrap to 1 in 32 bits and pass.
        Entry e{Get32(bytes, at), Get32(bytes, at + 4), Get32(bytes, at + 8)};
        // A damaged table must not let a lookup read past the file or miss by order.
        if (static_cast<uint64_t>(e.offset) + e.length > bytes.size()) return false;
        // Strictly rising numbers rule out duplicates and give lower_bound the order it needs.
        if (!entries.empty() && entries.back().number >= e.number) return false;
        entries.push_back(e);
    }
    // Both members are set only now that every entry has passed.
    bytes_ = std::move(bytes);
    entries_ = std::move(entries);
    return true;
}

bool TTextLibrary::LoadFromFile(const std::string& nativePath) {
    std::ifstream f(nativePath, std::ios::binary);
    if (!f) return false;
    std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return LoadFromBytes(std::move(bytes));
}

// The text is copied out and so stays valid after another load. When the number is missing, the
// caller's string is left as it was.
bool TTextLibrary::Find(uint32_t number, std::string& text) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), number,
                               [](const Entry& e, uint32_t n) { return e.number < n; });
    if (it == entries_.end() || it->number != number) return false;
    text.assign(bytes_, it->offset, it->length);
    return true;
}

std::vector<uint32_t> TTextLibrary::Numbers() const {
    std::vector<uint32_t> r;
    r.reserve(entries_.size());
    for (const auto& e : entries_) r.push_back(e.number);
    return r;
}

// The map hands out its numbers in rising order and without repeats, which is what loading
// demands.
std::string TTextLibrary::Build(const std::map<uint32_t, std::string>& texts) {
    std::string out(kMagic, sizeof kMagic);
    Put32(out, static_cast<uint32_t>(texts.size()));
    // Offsets count from the start of the file. With the two texts "Hi" and "Yes" the first lies
    // at 12 + 2 * 12 = 36 and the second at 38, and the file has 41 bytes.
    uint32_t offset = static_cast<uint32_t>(kHeader + texts.size() * kEntry);
    for (const auto& [number, text] : texts) {
        Put32(out, number);
        Put32(out, offset);
        Put32(out, static_cast<uint32_t>(text.size()));
        offset += static_cast<uint32_t>(text.size());
    }
    // The texts must follow in the same order as the table, or the offsets would point at the
    // wrong ones.
    for (const auto& [number, text] : texts) out += text;
    return out;
}

// New texts are added to what the map already holds, so a number present beforehand counts as
// defined twice. After a fault the lines read up to then remain in the map.
bool ParseTextCatalogue(const std::string& utf8Source, std::map<uint32_t, std::string>& texts,
                        std::string& error) {
    std::istringstream in(utf8Source);
    in.imbue(std::locale::classic());
    std::string line;
    int lineNo = 0;
    auto fail = [&](const std::string& why) {
        error = "line " + std::to_string(lineNo) + ": " + why;
        return false;
    };
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A byte order mark can stand only at the very start, and left in place it would make the
        // first number unreadable.
        if (lineNo == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        // Only the first tab separates; later ones belong to the text. Blanks before the number
        // are not skipped and make it a bad number.
        size_t tab = line.find('\t');
        if (tab == std::string::npos) return fail("no tab after the number");
        std::string num = line.substr(0, tab);
        // Nine digits reach at most 999999999, which fits 32 bits, so the conversion below cannot
        // fail or lose anything.
        if (num.empty() || num.size() > 9 || num.find_first_not_of("0123456789") != std::string::npos)
            return fail("bad number \"" + num + "\"");
        uint32_t number = static_cast<uint32_t>(std::stoul(num));
        std::string raw = line.substr(tab + 1), text;
        for (size_t i = 0; i < raw.size(); ++i) {
            // Each known pair is consumed whole, so a doubled backslash followed by n gives one
            // backslash and the letter n, not a line break. A backslash at the end of the line is
            // kept.
            if (raw[i] == '\\' && i + 1 < raw.size()) {
                char e = raw[i + 1];
                if (e == 'n') { text += '\n'; ++i; continue; }
                if (e == 'r') { text += '\r'; ++i; continue; }
                if (e == 't') { text += '\t'; ++i; continue; }
                if (e == '\\') { text += '\\'; ++i; continue; }
            }
            text += raw[i];
        }
        std::string win;
        if (!ToWin1252(text, win)) return fail("text not representable in Windows-1252");
        // emplace does not replace an existing text, so the first definition stays and the second
        // is reported.
        if (!texts.emplace(number, win).second) return fail("number " + num + " defined twice");
    }
    return true;
}
