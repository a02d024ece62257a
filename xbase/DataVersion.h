// Data versions of a company (I_VERDAT) against the program's: texts compared
// after a mapping of their first digit, so that the numbering that started
// again at 0 and 1 still sorts after the one that reached 2.
#pragma once

#include <string>

// Trimmed; a first character "2" becomes "3", else "0" becomes "4", else "1"
// becomes "5", keeping at most ten characters after it; other texts whole.
std::string MapDataVersion(const std::string& Version);
// A older than B: ordinal order of the mapped texts' capitals; texts that
// differ only in case: A is older when B is all capitals.
bool VersionLess(const std::string& A, const std::string& B);
// The mapped texts are equal (case counts).
bool VersionsEqual(const std::string& A, const std::string& B);
