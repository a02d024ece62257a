// fpc's classes unit as an independent reader of a whole document text: its
// ObjectTextToBinary must give our binary form, and its way back to text our text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/TestDirs.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Streams.h"
#include "reports/LlistatsMotorDocument.h"
#include "reports/LlistatsMotorLlegiriGuardar.h"
#include "tests/platform/sql/TestServers.h"

namespace {

// A file that cannot be opened gives an empty string and no error, so a missing file shows only in
// what the caller compares.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string Fixture() {
    const char* env = std::getenv("ZQ_TEST_DATA");
    return ReadFile(std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/reports/rich.docifr");
}

TEST(DocumentTextCrossCheck, FpcConvertsAWholeDocumentTextLikeWeDo) {
    if (std::system("command -v fpc >/dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("fpc is not installed");
    char tmpl[] = "/tmp/zq_docifr_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    {
        std::ofstream p(dir + "/docconv.pas");
        // The third argument picks the direction: 'bin' stops at the binary form, anything else
        // goes on to text. The middle stream must be rewound before the second conversion, because
        // writing leaves it at its end.
        p << "program docconv;\n{$mode objfpc}{$H+}\nuses Classes, SysUtils;\n"
             "var i, o, b: TMemoryStream;\nbegin\n"
             "  i := TMemoryStream.Create; o := TMemoryStream.Create; b := TMemoryStream.Create;\n"
             "  i.LoadFromFile(ParamStr(1));\n"
             "  if ParamStr(3) = 'bin' then ObjectTextToBinary(i, o)\n"
             "  else begin ObjectTextToBinary(i, b); b.Position := 0; ObjectBinaryToText(b, o); end;\n"
             "  o.SaveToFile(ParamStr(2));\nend.\n";
    }
    if (std::system(("cd '" + dir + "' && fpc -O1 -v0 docconv.pas >build.log 2>&1").c_str()) != 0)
        SKIP_OR_FAIL_MISSING("fpc could not build the converter");
    std::string text = Fixture();
    ASSERT_FALSE(text.empty());
    {
        std::ofstream t(dir + "/doc.txt", std::ios::binary);
        t << text;
    }
    // This ends inside an open quote, which each command below closes after its own output name.
    std::string exe = "'" + dir + "/docconv' '" + dir + "/doc.txt' '" + dir;
    ASSERT_EQ(std::system((exe + "/doc.bin' bin").c_str()), 0);
    ASSERT_EQ(std::system((exe + "/doc.out' txt").c_str()), 0);
    std::string binary = ReadFile(dir + "/doc.bin");
    // This compares our text-to-binary conversion with fpc's; the next check uses fpc for both
    // directions, so its text must equal ours byte for byte.
    EXPECT_EQ(binary, ObjectTextToBinary(text));
    EXPECT_EQ(ReadFile(dir + "/doc.out"), text);

    // Their binary form loads into a document that saves as the same text.
    tLLDocument doc;
    // The loader takes text, so the binary fpc wrote is first turned back by our own
    // ObjectBinaryToText, which puts that direction under test as well.
    TStringStream in(ObjectBinaryToText(binary));
    in.SetPosition(0);
    ASSERT_TRUE(LoadDocumentFromText(&doc, in, nullptr, true, nullptr));
    TStringStream out;
    SaveDocumentToText(&doc, out);
    EXPECT_EQ(out.DataString(), text);
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
