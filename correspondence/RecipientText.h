// Texts of recipients as the composer takes them from the recipients tables.
#pragma once

#include <string>

// Every blank followed by a CR is removed, repeatedly.
std::string StripBlankBeforeCR(const std::string& Text);
// The address tokens of a list of e-mail addresses, separated by ";":
// display names and "scheme:" prefixes dropped, items without "@" dropped,
// one "." at the very end removed.
std::string CleanEMailList(const std::string& Text);
// The characters "0" to "9" and "," of Text in their order (fax numbers).
std::string KeepDigitsAndCommas(const std::string& Text);
