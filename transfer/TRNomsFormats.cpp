// transfer/TRNomsFormats.cpp
#include "transfer/TRNomsFormats.h"

#include "platform/rtl/SysUtils.h"
#include "sqldb/ZQ8DefsFuncions.h"

namespace {

// Translates older format, label and document codes into their new names through constant tables
// of old and new pairs. The label, label printer and receipt functions share MapCode, which swaps
// the code inside a text, while the document functions compare the whole group. Tables are
// searched from the first row and the first match ends the search, so a new name is not mapped a
// second time.
struct CodeRule {
    const char* Old;
    const char* New;
};

// For example, the label text "1VEAG05" holds the code "VEAG" and comes back as "1VTCA05". A text
// shorter than five characters gives a shorter code, which equals no rule, as each Old passed here
// has four characters. The tail is cut to TailLength only on a match; an unmatched text keeps its
// full length.
std::string MapCode(const std::string& Text, const CodeRule* Rules, size_t Count, int TailLength) {
    const std::string code = Copy(Text, 2, 4);
    for (size_t i = 0; i < Count; ++i)
        if (code == Rules[i].Old) return Copy(Text, 1, 1) + Rules[i].New + Copy(Text, 6, TailLength);
    return Text;
}

const CodeRule LabelRules[] = {
    {"VETG", "VETK"}, {"VEAG", "VTCA"}, {"VEAT", "VTCA"}, {"VEFG", "VTCF"}, {"VEFT", "VTCF"},
    {"TPMG", "TPMC"}, {"TCXK", "TPVX"}, {"TCXG", "TPVX"}, {"TCZK", "TPVZ"}, {"TCZG", "TPVZ"},
};
// Two old codes share each new one, so the mapping cannot be reversed: "VETC" and "VETD" both give
// "ELA1".
const CodeRule LabelPrinterRules[] = {
    {"VETC", "ELA1"}, {"VETD", "ELA1"}, {"VETB", "ELA2"}, {"VETA", "ELA2"}, {"VET3", "ELA3"}, {"VET4", "ELA3"},
};
const CodeRule ReceiptRules[] = {{"RERN", "RECR"}, {"RECN", "RECC"}, {"FLCO", "CFLC"}};

const CodeRule GroupRulesWB[] = {
    {"WB_FMT_VETK", "WB_FMT_VETK"}, {"WB_FMT_VETG", "WB_FMT_VETK"},
    {"WB_FMT_VEAT", "WB_FMT_VTCA"}, {"WB_FMT_VEAG", "WB_FMT_VTCA"},
    {"WB_FMT_VEFT", "WB_FMT_VTCF"}, {"WB_FMT_VEFG", "WB_FMT_VTCF"},
    {"WB_FMT_TPMC", "WB_FMT_TPMC"}, {"WB_FMT_TPMG", "WB_FMT_TPMC"},
    {"WB_FMT_TCXK", "WB_FMT_TPVX"}, {"WB_FMT_TCXG", "WB_FMT_TPVX"},
    {"WB_FMT_TCZK", "WB_FMT_TPVZ"}, {"WB_FMT_TCZG", "WB_FMT_TPVZ"},
    {"WB_FMT_VETD", "WB_FMT_ELA1"}, {"WB_FMT_VETC", "WB_FMT_ELA1"},
    {"WB_FMT_VETB", "WB_FMT_ELA2"}, {"WB_FMT_VETA", "WB_FMT_ELA2"},
    {"WB_FMT_VET4", "WB_FMT_ELA3"}, {"WB_FMT_VET3", "WB_FMT_ELA3"},
};

const CodeRule GroupRulesVL[] = {
    {"VL_FMT_RERN", "VL_FMT_RECR"}, {"VL_FMT_RECN", "VL_FMT_RECC"}, {"VL_FMT_FLCO", "VL_FMT_CFLC"},
};

struct RenameRule {
    const char* Group;
    const char* Old;
    const char* New;
};
const RenameRule RenameRulesVL[] = {
    {"VLSACN", "SACN", "SACA"}, {"VLSSNN", "SSNN", "SASN"}, {"VLSCSN", "SCSN", "SACS"},
    {"VLRERN", "RERN", "RECR"}, {"VLRTPN", "RTPN", "RETP"}, {"VLRLRN", "RLRN", "RELR"},
    {"VLRECN", "RECN", "RECC"}, {"VLRLTN", "RLTN", "RELT"},
};

}  // namespace

std::string MapLabelFormat(const std::string& Text) {
    return MapCode(Text, LabelRules, std::size(LabelRules), 21);
}

std::string MapLabelPrinterFormat(const std::string& Text) {
    return MapCode(Text, LabelPrinterRules, std::size(LabelPrinterRules), 100);
}

std::string MapReceiptFormat(const std::string& Text) {
    return MapCode(Text, ReceiptRules, std::size(ReceiptRules), 21);
}

std::string MapPartsFormatX(const std::string& Text) { return Text == "MPACC01" ? "MPARX01" : Text; }

std::string MapPartsFormatP(const std::string& Text) { return Text == "MPACC02" ? "MPARP01" : Text; }

std::string MapDocumentNameWB(const std::string& Group) {
    for (const CodeRule& r : GroupRulesWB)
        if (Group == r.Old) return r.New;
    return Group;
}

void MapDocumentNameVL(std::string& Name, std::string& Group) {
    // A match here changes the group alone: "VL_FMT_RERN" becomes "VL_FMT_RECR" and Name stays as
    // it was.
    for (const CodeRule& r : GroupRulesVL)
        if (Group == r.Old) {
            Group = r.New;
            return;
        }
    // These rules change both texts: with group "VLSACN", the name "VLSACN01" becomes "VLSACA01"
    // and the group "VLSACA".
    for (const RenameRule& r : RenameRulesVL)
        if (Group == r.Group) {
            Group = ZQ8Funcions::ReplaceAll(Group, r.Old, r.New, true);
            Name = ZQ8Funcions::ReplaceAll(Name, r.Old, r.New, true);
            return;
        }
    // Reached only when no group rule matched; from here the name decides, and a match overwrites
    // whatever group came in.
    if (Name == "VLEP_CDI" || Name == "VLCP_CDI") {
        Group = "VLTRIR";
        Name = "VLTRIR01";
    } else if (Name == "VLET_PAT") {
        Group = "VLCPAT";
        Name = "VLCPAT01";
    } else if (Copy(Name, 1, 4) == "VLE_" || Copy(Name, 1, 4) == "VLC_") {
        // The name "VLE_ABC" ends up as "ABC" in group "VLTRCR".
        Name = ZQ8Funcions::ReplaceAll(Name, "VLE_", "", false);
        Name = ZQ8Funcions::ReplaceAll(Name, "VLC_", "", false);
        Group = "VLTRCR";
    }
}

std::string MapListingAccess(const std::string& Digit) {
    if (Digit == "2") return "V";
    if (Digit == "1") return "R";
    return "U";
}
