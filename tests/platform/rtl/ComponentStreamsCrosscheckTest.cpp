// fpc's classes unit as an independent reader and writer of component streams:
// a small Pascal program built at test time converts text to binary and back,
// and its output must equal ours.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>

#include <unistd.h>

#include "tests/platform/rtl/CaseNames.h"
#include "platform/rtl/ComponentStreams.h"
#include "tests/platform/sql/TestServers.h"

namespace {

namespace fs = std::filesystem;

// Run as "conv t2b|b2t input output". An exception ends it with exit code 1, which is how Convert
// learns that the input was refused. The text is also hashed into the cache folder's name, so any
// edit here leads to a new build.
const char* kConverterSource = R"(program conv;
{$mode objfpc}{$H+}
uses Classes, SysUtils;
var i, o: TStream;
begin
  i := TFileStream.Create(ParamStr(2), fmOpenRead);
  o := TFileStream.Create(ParamStr(3), fmCreate);
  try
    if ParamStr(1) = 't2b' then ObjectTextToBinary(i, o) else ObjectBinaryToText(i, o);
  except
    on E: Exception do begin WriteLn(StdErr, E.Message); Halt(1); end;
  end;
  o.Free; i.Free;
end.
)";

// A file that cannot be opened reads as an empty string, so a missing output shows up as a failed
// comparison.
std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const fs::path& p, const std::string& data) {
    std::ofstream f(p, std::ios::binary);
    f << data;
}

// Owns fpc's side of the comparison for one test process. The compiled program lies in a cache
// folder shared between processes, while input and output go to a work folder of this process
// alone.
class FpcConverter {
public:
    // The first call builds or finds the program and later calls reuse it. The static's destructor
    // removes the work folder at process exit.
    static FpcConverter& Get() {
        static FpcConverter c;
        return c;
    }
    // An empty exe_ is the one sign of failure: each early return in the constructor leaves it
    // empty and sets why_ first.
    bool Ready() const { return !exe_.empty(); }
    const std::string& Why() const { return why_; }

    // mode "t2b" or "b2t"; false when fpc's program refused the input.
    bool Convert(const char* mode, const std::string& input, std::string& output) {
        // The two names are fixed, so each call overwrites the files of the call before it, and
        // conversions must run one at a time.
        fs::path in = dir_ / "in", out = dir_ / "out";
        WriteFile(in, input);
        // Without this, a result left from an earlier call could be taken for the output of this
        // one.
        fs::remove(out);
        std::string cmd = exe_.string() + " " + mode + " " + in.string() + " " + out.string() + " 2>/dev/null";
        // On failure the output argument keeps whatever it held, so callers must test the result
        // before they use it.
        if (std::system(cmd.c_str()) != 0) return false;
        output = ReadFile(out);
        return true;
    }

private:
    // The converter is built once per source and user and kept in the temporary
    // folder, so that each test process does not compile it again; a fresh build
    // goes to a folder of its own and is renamed into place.
    FpcConverter() {
        if (std::system("command -v fpc >/dev/null 2>&1") != 0) {
            why_ = "fpc is not installed";
            return;
        }
        fs::path tmp = fs::temp_directory_path();
        // The name holds the user id and the hash of the source. Users do not share a folder, and
        // a changed program does not meet an old executable.
        fs::path cache = tmp / ("zq_fpcconv_" + std::to_string(getuid()) + "_" +
                                std::to_string(std::hash<std::string>{}(kConverterSource)));
        // mkdtemp writes the generated name over the X's, so this has to be a writable array and
        // not a pointer to a literal.
        char work[] = "/tmp/zq_fpcwork_XXXXXX";
        if (!mkdtemp(work)) {
            why_ = "no temporary folder";
            return;
        }
        // Set before the build starts: an early return below still completes the constructor, so
        // the destructor runs and deletes this folder.
        dir_ = work;
        if (!fs::exists(cache / "conv")) {
            char build[] = "/tmp/zq_fpcbuild_XXXXXX";
            if (!mkdtemp(build)) {
                why_ = "no temporary folder";
                return;
            }
            fs::path b = build;
            WriteFile(b / "conv.pas", kConverterSource);
            std::string cmd = "cd " + b.string() + " && fpc -O1 -oconv conv.pas >build.log 2>&1";
            // With an error_code, rename and remove_all report failure by value and do not throw
            // out of the constructor.
            std::error_code ec;
            if (std::system(cmd.c_str()) != 0 || !fs::exists(b / "conv")) {
                why_ = "fpc could not build the converter";
                fs::remove_all(b, ec);
                return;
            }
            fs::rename(b, cache, ec);
            if (ec) fs::remove_all(b, ec);   // another process put it there first
        }
        // The cache is looked at again, whatever rename returned, so a process that came second
        // uses the program the first one put there.
        if (fs::exists(cache / "conv")) exe_ = cache / "conv";
        else why_ = "fpc could not build the converter";
    }
    // Removes only this process's work folder. The cache stays behind for later runs.
    ~FpcConverter() {
        std::error_code ec;
        if (!dir_.empty()) fs::remove_all(dir_, ec);
    }

    fs::path dir_;
    fs::path exe_;
    std::string why_;
};

struct TextCase {
    const char* what;
    const char* text;
};
void PrintTo(const TextCase& c, std::ostream* os) { PrintCaseName(os, c.what); }

class CrosscheckTextTest : public ::testing::TestWithParam<TextCase> {
protected:
    void SetUp() override {
        // Asked in SetUp because GoogleTest does not run the body of a test whose SetUp skipped or
        // failed fatally.
        if (!FpcConverter::Get().Ready()) SKIP_OR_FAIL_MISSING(FpcConverter::Get().Why());
    }
};

// Our text-to-binary gives fpc's bytes, and our binary-to-text of those bytes gives fpc's text.
TEST_P(CrosscheckTextTest, ConversionsMatchFpc) {
    const std::string text = GetParam().text;
    std::string fpcBinary, fpcText;
    ASSERT_TRUE(FpcConverter::Get().Convert("t2b", text, fpcBinary)) << "fpc refused the text";
    std::string ours = ObjectTextToBinary(text);
    EXPECT_EQ(ours, fpcBinary) << GetParam().what;
    // The input here is fpc's binary and not ours, so a wrong text-to-binary result above does not
    // spill over into the check of the other direction.
    ASSERT_TRUE(FpcConverter::Get().Convert("b2t", fpcBinary, fpcText)) << "fpc refused the binary";
    EXPECT_EQ(ObjectBinaryToText(fpcBinary), fpcText) << GetParam().what;
}

// The integers sit on the edges of the widths: -128 and 127 fit one byte, -129 needs two, 32767 is
// the last for two, 32768 needs four and 2147483648 needs eight.
INSTANTIATE_TEST_SUITE_P(Crosscheck, CrosscheckTextTest, ::testing::Values(
    TextCase{"integers of every width",
             "object A: TA\n  I8 = -128\n  I8b = 127\n  I16 = -129\n  I16b = 32767\n  I32 = 32768\n"
             "  I32b = -2147483648\n  I64 = 2147483648\n  I64b = -9223372036854775807\nend\n"},
    TextCase{"extended floats",
             "object A: TA\n  F1 = 0.5\n  F2 = -3.5E-10\n  F3 = 1E300\n  F4 = 0.1\n  F5 = 123456.789\n"
             "  F6 = 1.7976931348623157e308\n  F7 = 0.0\n  F8 = 1E-4000\n  F9 = 1E4000\n  F10 = -0.0\n"
             "  F11 = 12345678901234567890.5\nend\n"},
    TextCase{"short, long and wide strings",
             "object A: TA\n  S1 = 'Hello ''world'''\n  S2 = ''\n  S3 = 'a'#13#10'b'#9'c'\n  S4 = 'caf'#233\n"
             "  S5 = #8364' euro'\n  S6 = #1#31#127\n  S8 = ''''\n  S9 = #0'x'#0\n  S10 = #160#255\n"
             "  S7 = '0123456789012345678901234567890123456789012345678901234567890123456789"
             "012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
             "012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789'\n"
             "end\n"},
    TextCase{"identifiers, booleans and nil",
             "object A: TA\n  E = alClient\n  R = Form1.DataSource1\n  B1 = True\n  B2 = False\n  N = nil\nend\n"},
    TextCase{"sets", "object A: TA\n  S = [fsBold, fsItalic, fsStrikeOut]\n  E = []\nend\n"},
    TextCase{"binary data over several lines",
             "object A: TA\n  Picture.Data = {\n    000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F\n"
             "    202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F\n    404142}\n"
             "  Empty = {}\nend\n"},
    TextCase{"lists, nested and empty",
             "object A: TA\n  Lines.Strings = (\n    'one'\n    'two')\n  L = (\n    ()\n    (\n      1\n      'x'\n"
             "      ident)\n    [a]\n    {\n      FF}\n    -1.5)\n  E = ()\nend\n"},
    TextCase{"collections with nested values",
             "object A: TA\n  Items = <\n    item\n      A = 1\n      L = (\n        <\n          item\n"
             "            Q = 'q'\n          end>)\n    end\n    item\n    end\n    item\n      B = 'x'\n"
             "    end>\n  Empty = <>\nend\n"},
    TextCase{"child objects and prefixes",
             "object Form1: TForm1\n  Left = 10\n  object Panel1: TPanel\n    object Label1: TLabel\n"
             "      Caption = 'x'\n    end\n  end\n  object TNoName\n  end\n  inherited Old: TOld\n  end\n"
             "  inline Frame1: TFrame1\n  end\n  object Pos: TPos [3]\n  end\nend\n"},
    TextCase{"dotted property names and continued strings",
             "object A: TA\n  Font.Name = 'Arial'\n  Font.Style = [fsBold]\n  Caption = 'ab' +\n    'cd'\nend\n"}));

// make is a plain function pointer, so the lambdas in the list below must capture nothing.
struct BinaryCase {
    const char* what;
    std::string (*make)();
};
void PrintTo(const BinaryCase& c, std::ostream* os) { PrintCaseName(os, c.what); }

// The smallest stream around some properties: signature, class name TA and object name A with
// their length bytes (4+1+2+1+1 = 9 bytes), then one zero byte to end the properties and one to
// end the children. Both lengths are given explicitly, since a literal "\0\0" alone would count as
// empty.
std::string Root(const std::string& props) {
    return std::string("TPF0\x02TA\x01" "A", 9) + props + std::string("\0\0", 2);
}
// The name gets a single length byte, so it must stay below 256 characters. The value brings its
// own tag: Prop("U", v) gives 01 55 and then v.
std::string Prop(const std::string& name, const std::string& value) {
    return std::string(1, static_cast<char>(name.size())) + name + value;
}
// Copies the integer as it lies in memory, which is the stream's order on a little-endian host: 6
// becomes 06 00 00 00.
std::string Le32(int32_t n) { return std::string(reinterpret_cast<const char*>(&n), 4); }

class CrosscheckBinaryTest : public ::testing::TestWithParam<BinaryCase> {
protected:
    void SetUp() override {
        if (!FpcConverter::Get().Ready()) SKIP_OR_FAIL_MISSING(FpcConverter::Get().Why());
    }
};

// Binaries only a writer makes (UTF-8 strings, long strings, 64-bit integers) read as fpc reads them.
TEST_P(CrosscheckBinaryTest, TextMatchesFpc) {
    std::string binary = GetParam().make(), fpcText;
    ASSERT_TRUE(FpcConverter::Get().Convert("b2t", binary, fpcText)) << "fpc refused the binary";
    EXPECT_EQ(ObjectBinaryToText(binary), fpcText) << GetParam().what;
}

// The count after tag 0x14 is in bytes, so "caf", the two bytes of the accented letter and "!"
// make 6. After tag 0x12 it is in 16-bit characters, so 2 stands before four bytes.
INSTANTIATE_TEST_SUITE_P(Crosscheck, CrosscheckBinaryTest, ::testing::Values(
    BinaryCase{"UTF-8 string", [] { return Root(Prop("U", "\x14" + Le32(6) + "caf\xC3\xA9!")); }},
    BinaryCase{"UTF-8 euro sign", [] { return Root(Prop("U", "\x14" + Le32(3) + "\xE2\x82\xAC")); }},
    BinaryCase{"wide string", [] { return Root(Prop("W", "\x12" + Le32(2) + std::string("a\0\xAC\x20", 4))); }},
    BinaryCase{"long string held short", [] { return Root(Prop("L", "\x0C" + Le32(3) + "abc")); }},
    BinaryCase{"small 64-bit integer", [] { return Root(Prop("I", "\x13" + std::string("\x05\0\0\0\0\0\0\0", 8))); }},
    BinaryCase{"Latin-1 bytes in a short string", [] { return Root(Prop("S", "\x06\x04" "a\xE9\xF1\xFF")); }}));

// A stream made by our writer, with every value kind fpc reads.
std::string WriterStream() {
    // The calls follow the layout of the stream: signature, class and object name, properties, an
    // end mark, children, another end mark. Nothing checks the nesting while writing, so each list
    // opened here needs its own WriteListEnd.
    TMemoryStream s;
    TWriter w(s);
    w.WriteSignature();
    w.WriteStr("TReport");
    w.WriteStr("Report1");
    w.WritePropName("Tag");
    w.WriteInteger(-7);
    w.WritePropName("Big");
    // Two to the 40th does not fit 32 bits and so forces the 64-bit integer form.
    w.WriteInteger(int64_t(1) << 40);
    w.WritePropName("Ratio");
    w.WriteFloat(0.1);
    w.WritePropName("Caption");
    w.WriteString("N\xEDvel total");
    w.WritePropName("Euro");
    w.WriteString("\x80");
    w.WritePropName("Long");
    // 300 characters are more than a one-byte length can express, so this takes the long string
    // form.
    w.WriteString(std::string(300, 'z'));
    w.WritePropName("Align");
    w.WriteIdent("alClient");
    w.WritePropName("Visible");
    w.WriteBoolean(false);
    w.WritePropName("Font.Style");
    w.WriteSet({"fsBold", "fsUnderline"});
    w.WritePropName("Lines.Strings");
    w.WriteListBegin();
    w.WriteListString("first");
    w.WriteListString("\xE9\xE9\xE9");
    w.WriteListEnd();
    w.WritePropName("Picture");
    const char data[] = "\x00\x01\xFE" "binary";
    // sizeof counts the literal's closing NUL too, so ten bytes are written: three escapes, six
    // letters and the NUL.
    w.WriteBinary(data, sizeof data);
    w.WritePropName("Lista");
    // The collection is opened by its tag, and each item by a list begin. The first WriteListEnd
    // after "EMP" closes the item, the second closes the collection.
    w.WriteValue(vaCollection);
    w.WriteListBegin();
    w.WritePropName("Alias");
    w.WriteString("EMP");
    w.WriteListEnd();
    w.WriteListEnd();
    w.WritePropName("PopupMenu");
    w.WriteIdent("nil");
    // Ends the root's properties; what follows is read as its children.
    w.WriteListEnd();
    w.WriteStr("TChild");
    w.WriteStr("");
    // The nameless child has neither properties nor children, so it takes two end marks. The third
    // closes the root's child list.
    w.WriteListEnd();
    w.WriteListEnd();
    w.WriteListEnd();
    return std::string(static_cast<const char*>(s.Memory()), static_cast<size_t>(s.Size()));
}

TEST(CrosscheckWriter, FpcReadsOurWriterAsWeDo) {
    if (!FpcConverter::Get().Ready()) SKIP_OR_FAIL_MISSING(FpcConverter::Get().Why());
    std::string binary = WriterStream(), fpcText, fpcBinary;
    ASSERT_TRUE(FpcConverter::Get().Convert("b2t", binary, fpcText)) << "fpc refused our stream";
    std::string ours = ObjectBinaryToText(binary);
    EXPECT_EQ(ours, fpcText);
    // The text is turned back by fpc too, and our result is compared with that and not with the
    // first binary, because the text form does not preserve every string tag.
    ASSERT_TRUE(FpcConverter::Get().Convert("t2b", fpcText, fpcBinary));
    EXPECT_EQ(ObjectTextToBinary(ours), fpcBinary);
}

}  // namespace
