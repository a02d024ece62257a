/*
 * Checks how command lines are split and programs are run. The split cases need no files; RunTest
 * writes a small shell script below a folder bound to drive C, starts it through RunProgramAndWait
 * and reads back the exit code and the arguments the script received. The last test feeds a
 * made-up argument list to the program's own parameter functions.
 */
#include "platform/win/WinProcess.h"

#include "platform/rtl/WinPath.h"

#include <gtest/gtest.h>

#include <cctype>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Readable, regex-safe case names in test listings.
std::string CaseLabel(const std::string& text) {
    std::string out;
    for (unsigned char c : text) out += std::isalnum(c) ? static_cast<char>(c) : '_';
    return out;
}

struct SplitCase {
    const char* line;
    std::vector<std::string> expected;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << CaseLabel(c.line); }


class CommandLineSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(CommandLineSplitTest, SplitsLikeWindows) {
    EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().expected) << GetParam().line;
}

// Two backslashes before a quote give one backslash and the quote still groups, so a\\"b c" is the
// single argument a\b c; one backslash makes the quote literal. Backslashes elsewhere stay as they
// are, and an empty pair of quotes counts as an argument.
INSTANTIATE_TEST_SUITE_P(
    Lines, CommandLineSplitTest,
    ::testing::Values(
        SplitCase{"C:\\KORVO\\ZQ7NOM.EXE A 12 /LEFT:10", {"C:\\KORVO\\ZQ7NOM.EXE", "A", "12", "/LEFT:10"}},
        SplitCase{"\"C:\\Archivos de programa\\x.exe\"  \"dos palabras\"",
                  {"C:\\Archivos de programa\\x.exe", "dos palabras"}},
        SplitCase{"prog a\\\\\"b c\"", {"prog", "a\\b c"}},
        SplitCase{"prog \\\"cita\\\"", {"prog", "\"cita\""}},
        SplitCase{"prog \"\"", {"prog", ""}},
        SplitCase{"   ", {}}));

// A drive C holding an executable script, named the way a Windows program
// would call it but without ".EXE", as the programs are built here.
class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zq_winrun_XXXXXX";
        root_ = ::mkdtemp(tmpl);
        fs::create_directories(root_ + "/C/Korvo");
        // The script writes its argument count and first two arguments to salida next to itself,
        // then ends with 5.
        std::ofstream(root_ + "/C/Korvo/modulo") << "#!/bin/sh\necho \"$#:$1:$2\" > \"$(dirname \"$0\")/salida\"\nexit 5\n";
        ::chmod((root_ + "/C/Korvo/modulo").c_str(), 0755);
        SetDriveFolder('C', root_ + "/C");
    }
    void TearDown() override {
        SetDriveFolder('C', "");
        fs::remove_all(root_);
    }
    std::string root_;
};

TEST_F(RunTest, WaitsAndGivesExitCode) {
    EXPECT_EQ(RunProgramAndWait("/bin/sh -c \"exit 7\""), 7);
    EXPECT_EQ(RunProgramAndWait("sh -c \"exit 0\""), 0);
    // The shell replaces $$ with its own process number and kills itself; death by signal 9 is
    // reported as 128 + 9 = 137.
    EXPECT_EQ(RunProgramAndWait("sh -c \"kill -9 $$\""), 128 + 9);
}

TEST_F(RunTest, FindsProgramWithoutExeAndPassesArgumentsUnquoted) {
    int pumped = 0;
    // The quoted words stay one argument and ;rm arrives as plain text, which shows that no shell
    // reads the line.
    EXPECT_EQ(RunProgramAndWait("C:\\KORVO\\MODULO.EXE \"uno dos\" ;rm", [&] { ++pumped; }), 5);
    std::ifstream f(root_ + "/C/Korvo/salida");
    std::string line;
    std::getline(f, line);
    EXPECT_EQ(line, "2:uno dos:;rm");
}

TEST_F(RunTest, MissingProgramGivesMinusOne) {
    EXPECT_EQ(RunProgramAndWait("C:\\KORVO\\NOEXISTE.EXE"), -1);
    EXPECT_EQ(RunProgramAndWait(""), -1);
    EXPECT_EQ(RunProgramAndWait("zq-no-such-program-anywhere"), -1);
}

TEST(ProgramTest, ArgumentsAndModuleName) {
    char a0[] = "whatever", a1[] = "/NOCS", a2[] = "A\xC3\xB1o";
    char* argv[] = {a0, a1, a2};
    SetProgramArguments(3, argv);
    EXPECT_EQ(ParamCount(), 2);
    EXPECT_EQ(ParamStr(1), "/NOCS");
    EXPECT_EQ(ParamStr(2), "A\xF1o");
    EXPECT_EQ(ParamStr(3), "");
    // ParamStr(0) is the path of the running program, not the text given in argv[0], so it can be
    // checked on disk.
    EXPECT_EQ(ParamStr(0), GetModuleFileName());
    EXPECT_TRUE(fs::exists(ParamStr(0)));
    EXPECT_EQ(ProgramFolder(), fs::path(ParamStr(0)).parent_path().string() + "/");
    EXPECT_FALSE(GetComputerName().empty());
    EXPECT_FALSE(GetUserName().empty());
}

}  // namespace
