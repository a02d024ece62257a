/*
 * Ranks data version texts: both comparisons map their arguments with MapDataVersion first, so
 * versions beginning with 2, 0 and 1 sort in that order.
 */
#include "xbase/DataVersion.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

std::string MapDataVersion(const std::string& Version) {
    const std::string t = Trim(Version);
    if (t.empty()) return t;
    char first = t[0];
    if (first == '2') first = '3';
    else if (first == '0') first = '4';
    else if (first == '1') first = '5';
    else return t;
    // "2123456789AB" becomes "3123456789A": the twelfth character is dropped, so versions that
    // differ only beyond the eleventh count as equal.
    return std::string(1, first) + t.substr(1, 10);
}

bool VersionLess(const std::string& A, const std::string& B) {
    const std::string a = MapDataVersion(A), b = MapDataVersion(B);
    if (a == b) return false;
    const std::string ua = UpperCase(a), ub = UpperCase(b);
    if (ua != ub) {
        // Ordinal: bytes as unsigned characters.
        return std::lexicographical_compare(ua.begin(), ua.end(), ub.begin(), ub.end(), [](char x, char y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
    }
    return b == ub;
}

bool VersionsEqual(const std::string& A, const std::string& B) { return MapDataVersion(A) == MapDataVersion(B); }
