// Free Pascal's SysUtils as an independent judge of picture formats and date formats.
// Ties that fall on a binary fraction (2.675, 1.005) and negative zero are left out: we
// round the 15-digit decimal form and never print "-0", where Free Pascal differs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "tests/ClassicNumbers.h"
#include "tests/platform/sql/TestServers.h"

namespace {

// Holds no expected text, since the right answer comes from Free Pascal at run time. A new case
// therefore needs only a picture and a value.
struct PictureCase { const char* format; double value; };
const PictureCase kPictures[] = {
    {"0.00", 3.14159}, {"#,##0.00", 1234567.891}, {"#,##0.00", -1234.5}, {"#,##0", 999.5},
    {"0.###", 2.5}, {"0.###", 2}, {"000", 7}, {"#.##", 0}, {"#.##", 0.5}, {"0.00;(0.00)", -3.1},
    {"0.00;-0.00;'cero'", 0}, {"'Total: '0.00", 5}, {"0.0E+00", 12345}, {"0.00E-00", 0.000123},
    {"00-00", 1234}, {"000.000", -1.5}, {"#,##0.###", 1234.5}, {"0", 1e20}, {"#,##0.00", 1e-7},
    {"#", 0.4}, {"0.0", 0.25}, {"#,##0.00", 999999.999}, {"0.####", 0.00015625}, {"0", 123456789},
    {"#,##0.00;;'nada'", 0}, {"0.00", 12345678.9}, {"#,###", 1234567}, {"0.000E+0", -98765.4321},
    {"'x'", 5}, {"abc", 5}, {"0%", 5}, {".00", 12.5}, {";'neg'", -5}, {"", 1.5}, {"0.0#", 1.234},
    {"#.0", 0.05}, {",0", 1234567}, {"0,", 1234567}};

// The values sit on both sides of the switch to exponent form: 0.00001 is still written out while
// 0.000001 becomes 1E-6, and 123456789012345 fills fifteen digits while the next value has
// sixteen.
const double kGeneral[] = {0, 1.5, -0.1, 100, 1.0 / 3, 0.0001, 0.00001, 0.000001, 0.0000123, 1e20, 1e15,
                           123456789012345.0, 1234567890123456.0, -2.5e-7, 6.02e23};

const char* const kDateFormats[] = {"dd/mm/yyyy", "d/m/yy", "yyyymmdd", "hh:nn:ss", "h:n:s.zzz",
                                    "dd/mm/yyyy hh:mm", "'dia' d", "hh:nn am/pm", "yy-m-d h"};

// Returns the program's whole output. ok turns true only after compiling and running both
// succeeded, so an empty string alone does not tell failure from a silent program.
std::string RunFpc(const std::filesystem::path& dir, const std::string& program, bool& ok) {
    ok = false;
    // The unnamed stream is destroyed at the semicolon, which flushes and closes check.pas before
    // the compiler opens it.
    std::ofstream(dir / "check.pas") << program;
    // Compiler messages go to build.log so that out.txt holds the program's own lines alone. The
    // && chain gives a nonzero status if any step fails.
    std::string cmd = "cd '" + dir.string() + "' && fpc -Mdelphi -O1 check.pas > build.log 2>&1 && ./check > out.txt";
    if (std::system(cmd.c_str()) != 0) return std::string();
    std::ifstream in(dir / "out.txt");
    std::stringstream ss;
    ss << in.rdbuf();
    ok = true;
    return ss.str();
}

// Quotes the text as a Pascal literal by doubling inner quotes, so the picture 'x' is written as
// '''x'''.
std::string PascalString(const std::string& s) {
    std::string r = "'";
    for (char c : s) {
        if (c == '\'') r += "''";
        else r += c;
    }
    return r + "'";
}

// One Pascal program covers all cases, because compiling per case would be slow. Each WriteLn is
// added together with one entry in ours, and that shared order is the only link between the two
// results.
TEST(CrosscheckFpc, PicturesGeneralFormsAndDateFormatsMatchFreePascal) {
    if (std::system("command -v fpc > /dev/null 2>&1") != 0) SKIP_OR_FAIL_MISSING("fpc not installed");
    // The process id keeps test processes running at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() / ("zq_rtl_fpc_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);

    const TDateTime when = EncodeDateTime(2025, 3, 5, 14, 7, 9, 45);
    // The separators are set explicitly to match our Spanish defaults, and d is the same moment as
    // when.
    std::string p =
        "program check;\nuses SysUtils;\nvar d: TDateTime;\nbegin\n"
        "  DefaultFormatSettings.DecimalSeparator := ',';\n"
        "  DefaultFormatSettings.ThousandSeparator := '.';\n"
        "  DefaultFormatSettings.DateSeparator := '/';\n"
        "  DefaultFormatSettings.TimeSeparator := ':';\n"
        "  d := EncodeDate(2025, 3, 5) + EncodeTime(14, 7, 9, 45);\n";
    std::vector<std::string> ours;
    std::string num;
    for (const auto& c : kPictures) {
        // Seventeen significant digits are enough to identify a double, so both sides can format
        // the same value.
        num = TestGeneral(c.value, 17);
        p += "  WriteLn(FormatFloat(" + PascalString(c.format) + ", " + num + "));\n";
        ours.push_back(FormatFloat(c.format, c.value));
    }
    for (double v : kGeneral) {
        num = TestGeneral(v, 17);
        p += std::string("  WriteLn(FloatToStr(") + num + "));\n";
        ours.push_back(FloatToStr(v));
    }
    for (const char* f : kDateFormats) {
        p += "  WriteLn(FormatDateTime(" + PascalString(f) + ", d));\n";
        ours.push_back(FormatDateTime(f, when));
    }
    p += "end.\n";

    bool ok;
    std::string out = RunFpc(dir, p, ok);
    // Removed before the assertion, because a failing ASSERT_TRUE leaves the function at once.
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(ok) << "fpc failed";
    std::istringstream lines(out);
    std::string line;
    for (size_t i = 0; i < ours.size(); ++i) {
        // An empty result, as for "#.##" with 0, still gives a line that getline reads
        // successfully; only running out of output stops the loop.
        ASSERT_TRUE(std::getline(lines, line)) << "missing output line " << i;
        EXPECT_EQ(ours[i], line) << "case " << i;
    }
}

}  // namespace
