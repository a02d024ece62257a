// Rich-text letterheads given to a document load become page headers of the
// merge texts that have a page header.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/Streams.h"
#include "reports/LlistatsMotorDocument.h"
#include "reports/LlistatsMotorLlegiriGuardar.h"
#include "reports/LlistatsMotorRtf.h"
#include "reports/LlistatsMotorRtfMembretes.h"
#include "richtext/ZQ7WP.h"

namespace {

// Two uppercase digits per byte, high nibble first. The loop variable must be unsigned: a signed
// char above 0x7F would give a negative index into the digit table.
std::string Hex(const std::string& s) {
    static const char* d = "0123456789ABCDEF";
    std::string h;
    for (unsigned char c : s) {
        h += d[c >> 4];
        h += d[c & 15];
    }
    return h;
}

// Each pair becomes one tLLRTF part of a single merge, in the order given, so Components(i)
// matches parts[i]. Hex keeps the braces and backslashes of the RTF apart from the braces that
// delimit the Texto block.
std::string MergeDoc(const std::vector<std::pair<std::string, std::string>>& parts) {
    std::string t = "object tLLDocument\n  object tLLFusionRTF\n";
    for (auto& [range, text] : parts)
        t += "    object tLLRTF\n      RangoPaginasMembrete = " + range + "\n      Texto = {\n        " + Hex(text) +
             "\n      }\n    end\n";
    return t + "  end\nend\n";
}

TEST(RtfLetterheads, HeadersOfMergeTextsThatHaveOne) {
    const std::string withHeader = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\header {\\pard old\\par}}{\\pard body\\par}}";
    const std::string without = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}{\\pard other\\par}}";
    TStringStream text(MergeDoc({{"tLLRTFRPM_Todas", withHeader}, {"tLLRTFRPM_Todas", without}}));
    TStringStream letterheads(MergeDoc({{"tLLRTFRPM_1", "{\\rtf1{\\fonttbl{\\f0 Times;}}{\\pard\\f0 PRIMERA\\par}}"},
                                        {"tLLRTFRPM_2_N", "{\\rtf1{\\fonttbl{\\f0 Times;}}{\\pard\\f0 RESTO\\par}}"}}));
    tLLDocument doc(nullptr);
    ASSERT_TRUE(LoadDocumentFromText(&doc, text, nullptr, true, &letterheads));
    auto* merge = dynamic_cast<tLLFusionRTF*>(doc.Components(0));
    ASSERT_NE(merge, nullptr);
    auto* first = dynamic_cast<tLLRTF*>(merge->Components(0));
    auto* second = dynamic_cast<tLLRTF*>(merge->Components(1));
    // A text with no page header must come back byte for byte, even though letterheads were given.
    EXPECT_EQ(second->Editor.Text, without);
    const std::string& t = first->Editor.Text;
    // The letterhead calls Times font 0, but Arial already has that number in the target, so the
    // font joins the table as 1 and the copied text must refer to it as \f1. Range 1 goes to the
    // first-page header, range 2_N to the general one.
    EXPECT_NE(t.find("{\\headerf {\\pard\\f1 PRIMERA\\par}}"), std::string::npos) << t;
    EXPECT_NE(t.find("{\\header {\\pard\\f1 RESTO\\par}}"), std::string::npos) << t;
    EXPECT_NE(t.find("{\\f1 Times;}"), std::string::npos) << t;
    // RTF readers use \headerf only in a section marked \titlepg.
    EXPECT_NE(t.find("\\titlepg"), std::string::npos) << t;
    EXPECT_EQ(t.find("old"), std::string::npos) << t;
    EXPECT_TRUE(RtfHasHeader(first->Editor));
    EXPECT_FALSE(RtfHasHeader(second->Editor));
}

}  // namespace
