// Numbers in the tests' own data (dumps, expected texts, programs for other readers):
// always with a point, whatever locale the test runs under. Written on the standard
// library directly, apart from the program's own converter that the tests judge.
#pragma once

#include <charconv>
#include <string>

// The leading number of a text (blanks and a plus sign allowed before it), 0 when none.
inline double TestNumber(const std::string& text) {
    size_t i = text.find_first_not_of(" \t");
    if (i == std::string::npos) return 0;
    if (text[i] == '+') ++i;
    double v = 0;
    std::from_chars(text.data() + i, text.data() + text.size(), v);
    return v;
}

// printf's "%.*f" and "%.*g" in the C locale.
inline std::string TestFixed(double value, int decimals) {
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return std::string(buf, r.ptr);
}

inline std::string TestGeneral(double value, int precision) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
    return std::string(buf, r.ptr);
}
