#pragma once
#include <ostream>
#include <string>

// Readable, stable names for parameterised cases: CTest lists each case by its printed
// value, so only letters, digits and a few marks are kept; other bytes are written as
// "_" and their hexadecimal code, which keeps different cases apart.
inline void PrintCaseName(std::ostream* os, const std::string& text) {
    std::string out;
    for (char c : text) {
        unsigned char b = static_cast<unsigned char>(c);
        bool keep = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                    c == '.' || c == ',' || c == '-' || c == '+' || c == '_';
        static const char hex[] = "0123456789ABCDEF";
        if (keep) {
            out += c;
        } else {
            out += '_';
            out += hex[b >> 4];
            out += hex[b & 15];
        }
    }
    *os << (out.empty() ? std::string("empty") : out);
}
