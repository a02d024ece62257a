// transfer/TRNomsFormats.h: formats, labels and listings that changed their
// names between the series. Comparisons are exact and case-sensitive unless
// noted; a text that matches no rule comes back unchanged.
#pragma once

#include <string>

// The first three look at characters 2 to 5 (a four-letter code after a
// one-character prefix) and on a match rebuild the text as its first character,
// the new code and the tail from character 6 (21 characters at most; 100 for
// the label printer formats).
std::string MapLabelFormat(const std::string& Text);
std::string MapLabelPrinterFormat(const std::string& Text);
std::string MapReceiptFormat(const std::string& Text);
// "MPACC01" becomes "MPARX01" (X) or "MPARP01" (P).
std::string MapPartsFormatX(const std::string& Text);
std::string MapPartsFormatP(const std::string& Text);

// The group under which a document of products WB, QF and JX is stored.
std::string MapDocumentNameWB(const std::string& Group);
// The name and group of a payroll document: by the group first, then by the name.
void MapDocumentNameVL(std::string& Name, std::string& Group);

// The access digit of a user listing: "2" gives "V", "1" "R", anything else "U".
std::string MapListingAccess(const std::string& Digit);
