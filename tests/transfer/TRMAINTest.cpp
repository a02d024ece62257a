// Start-up of the migration program: its command line, the product variant
// read from the program's name, the stored connection text, the state that
// set-up leaves, the batch conversion and the built program's exit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <csignal>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/WinPath.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinProcess.h"
#include "sqldb/ZQ8BDDriver.h"
#include "sqldb/ZQ8DefsFuncions.h"
#include "reports/VLInformesTransformaZQ7.h"
#include "transfer/TRMAIN.h"
#include "transfer/TRTRAR.h"
#include "transfer/TRVLTRAR.h"

namespace fs = std::filesystem;

namespace {

// Flattens the options into one line of text, so that a test compares them with a single string
// equality and a field changed by accident shows up beside the intended one. The brackets make
// leading and trailing blanks visible, which matters for the untrimmed result file.
std::string Describe(const TTransferOptions& o) {
    // An unset number prints as "-", so a switch that was not given differs from one given as 0.
    auto opt = [](const std::optional<int>& v) { return v ? std::to_string(*v) : std::string("-"); };
    std::ostringstream s;
    s << "lang=" << o.Language << " serverGiven=" << o.ServerGiven << " server=[" << o.Server << "] user=["
      << o.User << "] password=[" << o.Password << "] mysql=" << o.MySQL << " drive=" << o.DriveLetter
      << " in=[" << o.ReportInput << "] out=[" << o.ReportOutput << "] resultGiven=" << o.ResultFileGiven
      << " result=[" << o.ResultFile << "] x=" << opt(o.Left) << " y=" << opt(o.Top) << " w=" << opt(o.Width)
      << " h=" << opt(o.Height) << " error=" << o.RaiseTransferErrors << " img1=" << o.SingleImages
      << " ssl=" << o.UseSSL << " batch=" << o.BatchConversion();
    return s.str();
}

// A table row for the switch parser. Expected starts from default options and sets just what the
// arguments should change, so every other field in the text from Describe is checked to have kept
// its default.
struct ArgumentsCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::function<void(TTransferOptions&)> Expected;  // applied to the defaults
};

// GoogleTest finds this by argument-dependent lookup and prints the case name instead of the raw
// bytes of the struct.
void PrintTo(const ArgumentsCase& c, std::ostream* os) { *os << c.Name; }

class CommandLineTest : public ::testing::TestWithParam<ArgumentsCase> {};

// Must stay above kArgumentCases: both are built at start-up in the order of their definitions,
// and the table concatenates this string.
const std::string kLong150(150, 'x');

const ArgumentsCase kArgumentCases[] = {
    {"NoArgumentsGiveDefaults", {}, [](TTransferOptions&) {}},
    {"IcatSelectsCatalan", {"-icat"}, [](TTransferOptions& o) { o.Language = 2; }},
    {"IcatIsTestedOnFiveCharacters", {"-icatalan"}, [](TTransferOptions& o) { o.Language = 2; }},
    {"IcatIsCaseSensitive", {"-ICAT"}, [](TTransferOptions&) {}},
    {"ServerUserPassword", {"-sdbhost", "-uadmin", "-psecret"},
     [](TTransferOptions& o) {
         // ServerGiven is kept apart from Server because "-s" alone is a given but empty server.
         // BuildConnectionText then yields an empty text, while no switch at all yields
         // "localhost".
         o.ServerGiven = true;
         o.Server = "dbhost";
         o.User = "admin";
         o.Password = "secret";
     }},
    {"LaterServerOverridesEarlier", {"-sfirst", "-ssecond"},
     [](TTransferOptions& o) {
         o.ServerGiven = true;
         o.Server = "second";
     }},
    {"ServerKeepsAtMostHundredCharacters", {"-s" + kLong150},
     [](TTransferOptions& o) {
         // The value is cut without an error: of the 150 characters after "-s" the first 100
         // remain.
         o.ServerGiven = true;
         o.Server = std::string(100, 'x');
     }},
    {"EmptyServerSwitchLeavesEmptyServer", {"-s"}, [](TTransferOptions& o) { o.ServerGiven = true; }},
    {"EmysqlSelectsMySQL", {"-emysql"}, [](TTransferOptions& o) { o.MySQL = true; }},
    {"EmysqlMustBeTheWholeArgument", {"-emysql5"}, [](TTransferOptions&) {}},
    {"DriveLowerCaseIsUpperCased", {"-dg"}, [](TTransferOptions& o) { o.DriveLetter = 'G'; }},
    {"DriveUpperCase", {"-dE"}, [](TTransferOptions& o) { o.DriveLetter = 'E'; }},
    {"DriveDigitGivesC", {"-d5"}, [](TTransferOptions&) {}},
    {"DriveAloneGivesC", {"-dG", "-d"}, [](TTransferOptions&) {}},
    {"BatchInputUpperCasedTrimmedOutputKeepsCase", {"-transifr c:\\lay\\nom01.ifr ", "-f C:\\Out\\Doc.docifr "},
     [](TTransferOptions& o) {
         // One "-f" feeds two fields. ReportOutput is the trimmed name and ResultFile the raw text
         // with its blanks; neither changes case, while the input name is both trimmed and
         // upper-cased.
         o.ReportInput = "C:\\LAY\\NOM01.IFR";
         o.ReportOutput = "C:\\Out\\Doc.docifr";
         o.ResultFileGiven = true;
         o.ResultFile = " C:\\Out\\Doc.docifr ";
     }},
    {"TransifrWithoutOutputIsNoBatch", {"-transifrX.IFR"}, [](TTransferOptions& o) { o.ReportInput = "X.IFR"; }},
    {"BlankOutputIsNoBatch", {"-transifrX.IFR", "-f   "},
     [](TTransferOptions& o) {
         // The three blanks survive in ResultFile, but trimmed they leave ReportOutput empty, so
         // the options do not count as a batch conversion.
         o.ReportInput = "X.IFR";
         o.ResultFileGiven = true;
         o.ResultFile = "   ";
     }},
    {"SecondFIsBatchOutputFirstIsResultFile", {"-fA.TXT", "-fB.TXT"},
     [](TTransferOptions& o) {
         // With two "-f" switches the fields part: ResultFile keeps the first value, A.TXT, and
         // ReportOutput takes the second, B.TXT.
         o.ReportOutput = "B.TXT";
         o.ResultFileGiven = true;
         o.ResultFile = "A.TXT";
     }},
    {"GeometrySwitches", {"-x10", "-y-20", "-w300", "-h400"},
     [](TTransferOptions& o) {
         // Only the first dash of "-y-20" belongs to the switch; the second is the sign of the
         // value, so positions may be negative.
         o.Left = 10;
         o.Top = -20;
         o.Width = 300;
         o.Height = 400;
     }},
    {"BadGeometryValueIsSkippedAlone", {"-x10", "-xabc", "-w", "-h7"},
     [](TTransferOptions& o) {
         // A value that is no number leaves its field as it was: "-xabc" does not undo the earlier
         // 10, "-w" leaves the width unset, and "-h7" after them is still read.
         o.Left = 10;
         o.Height = 7;
     }},
    {"ErrorSwitchAnyCase", {"/error"}, [](TTransferOptions& o) { o.RaiseTransferErrors = true; }},
    {"ImageSwitch", {"/img=1"}, [](TTransferOptions& o) { o.SingleImages = true; }},
    {"ImageSwitchOtherValueIgnored", {"/IMG=2"}, [](TTransferOptions&) {}},
    {"SlashSSL", {"/SSL"}, [](TTransferOptions& o) { o.UseSSL = true; }},
    // "-SSL" is no server switch: "-s" is compared case-sensitively.
    {"DashSSLIsNoServer", {"-SSL"}, [](TTransferOptions& o) { o.UseSSL = true; }},
    {"EverythingTogether",
     {"-icat", "-sfb.local", "-uSYSDBA", "-pmasterkey", "-emysql", "-dz", "-transifrin.ifr", "-fout.docifr",
      "/ERROR", "/IMG=1", "/SSL"},
     [](TTransferOptions& o) {
         // All switches in one call show that none disturbs another: "in.ifr" is upper-cased next
         // to an output that keeps its case, and drive z becomes Z.
         o.Language = 2;
         o.ServerGiven = true;
         o.Server = "fb.local";
         o.User = "SYSDBA";
         o.Password = "masterkey";
         o.MySQL = true;
         o.DriveLetter = 'Z';
         o.ReportInput = "IN.IFR";
         o.ReportOutput = "out.docifr";
         o.ResultFileGiven = true;
         o.ResultFile = "out.docifr";
         o.RaiseTransferErrors = true;
         o.SingleImages = true;
         o.UseSSL = true;
     }},
};

TEST_P(CommandLineTest, ArgumentsGiveOptions) {
    const ArgumentsCase& c = GetParam();
    // Default options, on which the case then makes its changes; the parser must arrive at the
    // same text from the arguments.
    TTransferOptions expected;
    c.Expected(expected);
    EXPECT_EQ(Describe(ParseTransferArguments(c.Arguments)), Describe(expected));
}

// The case name becomes part of the test name, so it must be unique within the table and hold only
// letters, digits and underscores, or GoogleTest rejects the suite.
INSTANTIATE_TEST_SUITE_P(Switches, CommandLineTest, ::testing::ValuesIn(kArgumentCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The two names may come in either order. An input of blanks counts as missing, because it is
// trimmed to an empty name.
TEST(CommandLineBatch, BatchNeedsBothNames) {
    EXPECT_TRUE(ParseTransferArguments({"-transifrA", "-fB"}).BatchConversion());
    EXPECT_TRUE(ParseTransferArguments({"-fB", "-transifrA"}).BatchConversion());
    EXPECT_FALSE(ParseTransferArguments({"-transifrA"}).BatchConversion());
    EXPECT_FALSE(ParseTransferArguments({"-fB"}).BatchConversion());
    EXPECT_FALSE(ParseTransferArguments({"-transifr  ", "-fB"}).BatchConversion());
}

struct VariantCase {
    const char* Path;
    const char* Variant;
};
class ProductVariantTest : public ::testing::TestWithParam<VariantCase> {};

TEST_P(ProductVariantTest, ProgramNameDecidesVariant) {
    EXPECT_EQ(ProductVariantOf(GetParam().Path), GetParam().Variant) << GetParam().Path;
}

// Case and extension do not matter, but the hyphen in TRANS-QF does. The folders count too:
// /opt/transqf/transjx gives QF although the program itself is called transjx, so QF wins wherever
// both names occur in the path.
INSTANTIATE_TEST_SUITE_P(Names, ProductVariantTest,
                         ::testing::Values(VariantCase{"/opt/korvo/transvl", ""},
                                           VariantCase{"/opt/korvo/TRANSQF.EXE", "QF"},
                                           VariantCase{"/opt/korvo/transqf", "QF"},
                                           VariantCase{"/opt/korvo/TransJx", "JX"},
                                           VariantCase{"/opt/transjx/transqf", "QF"},
                                           VariantCase{"/opt/transqf/transjx", "QF"},
                                           VariantCase{"/opt/korvo/TRANS-QF", ""}));

struct ConnectionCase {
    const char* Name;
    std::vector<std::string> Arguments;
    std::string Expected;  // "\x01" separates; "~p" stands for the scrambled password p
};
void PrintTo(const ConnectionCase& c, std::ostream* os) { *os << c.Name; }
class ConnectionTextTest : public ::testing::TestWithParam<ConnectionCase> {};

TEST_P(ConnectionTextTest, CommandLineGivesConnectionText) {
    const ConnectionCase& c = GetParam();
    std::string expected = c.Expected;
    // The tables hold the password in clear after a tilde; it is replaced here by its scrambled
    // form. For "db1\x01SYSDBA\x01~masterkey" the part up to the second separator stays and
    // "masterkey" goes through ScrambleText. A text without a tilde is compared as it stands.
    auto tilde = expected.find('~');
    if (tilde != std::string::npos)
        expected = expected.substr(0, tilde) + ZQ8Funcions::ScrambleText(expected.substr(tilde + 1));
    EXPECT_EQ(BuildConnectionText(ParseTransferArguments(c.Arguments)), expected);
}

// An empty server switch wins over user and password and gives an empty text, and a user without a
// password still ends in a separator. When adding rows, note that a C++ hex escape takes in every
// hex digit after it: a user such as "admin" directly after \x01 would lose its first letters to
// the escape, so the literal would have to be split.
INSTANTIATE_TEST_SUITE_P(
    Texts, ConnectionTextTest,
    ::testing::Values(ConnectionCase{"NothingGivesLocalhost", {}, "localhost"},
                      ConnectionCase{"ServerWithoutUserIsBare", {"-sdb1"}, "db1"},
                      ConnectionCase{"ServerWithUser", {"-sdb1", "-uSYSDBA", "-pmasterkey"},
                                     "db1\x01SYSDBA\x01~masterkey"},
                      ConnectionCase{"UserWithoutServerUsesLocalhost", {"-uroot", "-ppw"}, "localhost\x01root\x01~pw"},
                      ConnectionCase{"UserWithoutPassword", {"-uroot"}, "localhost\x01root\x01"},
                      ConnectionCase{"EmptyServerSwitchGivesEmptyText", {"-s", "-uroot", "-ppw"}, ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ConnectionText, PasswordIsNeverStoredInClear) {
    const std::string password = "Zq8-Secret!";
    std::string text = BuildConnectionText(ParseTransferArguments({"-sdb", "-uu", "-p" + password}));
    EXPECT_EQ(text.find(password), std::string::npos);
    // The password is the last field, so it starts after the last separator. Unscrambling it
    // proves that it is stored in a recoverable form and was not simply left out, which the check
    // before would also accept.
    std::string stored = text.substr(text.rfind('\x01') + 1);
    EXPECT_EQ(ZQ8Funcions::UnscrambleText(stored), password);
}

// With the first argument true the root stays on C: whatever the drive letter is; otherwise the
// letter is used as given.
TEST(DataRoot, DriveAndClientServerModeGiveRoot) {
    EXPECT_EQ(TransferDataRoot(false, 'C'), "C:\\KORVO\\");
    EXPECT_EQ(TransferDataRoot(false, 'G'), "G:\\KORVO\\");
    EXPECT_EQ(TransferDataRoot(true, 'G'), "C:\\KORVO\\");
    EXPECT_EQ(TransferDataRoot(true, 'C'), "C:\\KORVO\\");
}

struct DriveCase {
    const char* Name;
    bool Present;
    bool Ready;
    unsigned Type;
    int64_t Size;
    char Expected;
};
void PrintTo(const DriveCase& c, std::ostream* os) { *os << c.Name; }
class DataRootDriveTest : public ::testing::TestWithParam<DriveCase> {};

// The decision is tested on plain values, without a real drive: the answer is 'G' when the drive
// qualifies and 'C' when it does not.
TEST_P(DataRootDriveTest, DriveGQualifiesAsDataRoot) {
    const DriveCase& c = GetParam();
    EXPECT_EQ(DataRootDriveFor(c.Present, c.Ready, c.Type, c.Size), c.Expected);
}

// Fixed and network drives pass with size 0, so their size plays no part, and a CD-ROM fails
// however large it is. Removable drives need at least 20000000: 19999999 gives C and 20000000
// gives G. A failed size query, -1, falls below the limit as well.
INSTANTIATE_TEST_SUITE_P(
    Drives, DataRootDriveTest,
    ::testing::Values(DriveCase{"Absent", false, false, DRIVE_FIXED, 0, 'C'},
                      DriveCase{"NotReady", true, false, DRIVE_FIXED, 0, 'C'},
                      DriveCase{"Fixed", true, true, DRIVE_FIXED, 0, 'G'},
                      DriveCase{"Network", true, true, DRIVE_REMOTE, 0, 'G'},
                      DriveCase{"CdRom", true, true, DRIVE_CDROM, 700000000, 'C'},
                      DriveCase{"RemovableJustTooSmall", true, true, DRIVE_REMOVABLE, 19999999, 'C'},
                      DriveCase{"RemovableLargeEnough", true, true, DRIVE_REMOVABLE, 20000000, 'G'},
                      DriveCase{"RamDiskSmall", true, true, DRIVE_RAMDISK, 1000, 'C'},
                      DriveCase{"RemovableSizeFailed", true, true, DRIVE_REMOVABLE, -1, 'C'}),
    [](const auto& info) { return std::string(info.param.Name); });

// The machine's drive G:, pointed at a folder of the test's own.
class MachineDriveGTest : public ::testing::Test {
protected:
    // The process number in the name keeps test processes running at the same time out of each
    // other's folder.
    fs::path dir = fs::temp_directory_path() / ("trmain-g-" + std::to_string(::getpid()));
    // Read while the fixture is constructed, before the test body changes the mapping, so that
    // TearDown can put it back for the tests that follow.
    std::string saved = DriveFolder('G');
    void TearDown() override {
        SetDriveFolder('G', saved);
        fs::remove_all(dir);
    }
    // Writes the marker file that makes a plain folder count as a drive of the given kind. The
    // temporary stream is closed at the end of the statement, so the text is in the file before
    // the next call to DataRootDrive.
    void MarkType(const char* Kind) { std::ofstream(dir / ".zq-drive-type") << Kind; }
};

TEST_F(MachineDriveGTest, AbsentCdRomAndFixedDrive) {
    // The folder does not exist yet, so G: counts as absent. The steps build on each other: the
    // folder is created next and qualifies as it is, and then the marker turns the same folder
    // into a CD-ROM.
    SetDriveFolder('G', (dir / "missing").string());
    EXPECT_EQ(DataRootDrive(), 'C');
    fs::create_directories(dir);
    SetDriveFolder('G', dir.string());
    EXPECT_EQ(DataRootDrive(), 'G');
    MarkType("cdrom");
    EXPECT_EQ(DataRootDrive(), 'C');
}

// Set-up reads the process's own arguments: each case installs its own and
// the originals come back afterwards, with a fresh global module.
struct SetUpCase {
    const char* Name;
    std::string InvokedPath;
    std::vector<std::string> Arguments;
    std::string TablePrefix;
    std::string HostCode;
    int Language;
    std::string Drive;
    int Engine;
};
void PrintTo(const SetUpCase& c, std::ostream* os) { *os << c.Name; }

class SetUpTransferProgramTest : public ::testing::TestWithParam<SetUpCase> {
protected:
    // Installs a command line with a program name in front, as main would receive it. The list of
    // strings is complete before pointers into it are taken, since a growing vector may move its
    // strings. The strings and the pointer array live only until this method returns.
    void SetArguments(const std::vector<std::string>& Arguments) {
        std::vector<std::string> all{"transvl"};
        all.insert(all.end(), Arguments.begin(), Arguments.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        SetProgramArguments(static_cast<int>(all.size()), argv.data());
    }
    // The program state is released first, then path and arguments are emptied, and the new global
    // module is made last, after nothing of the case remains. The test body has already called
    // DoneTransferProgram by then, so that call must bear being repeated.
    void TearDown() override {
        DoneTransferProgram();
        SetTransferProgramPath("");
        SetArguments({});
        InitZQ7GLOB();
    }
};

TEST_P(SetUpTransferProgramTest, SetUpLeavesProgramState) {
    const SetUpCase& c = GetParam();
    // Arguments and program path must be in place before SetUpTransferProgram, which takes
    // language, drive, engine and variant from them.
    SetArguments(c.Arguments);
    SetTransferProgramPath(c.InvokedPath);
    InitZQ7GLOB();
    // A value that no case expects, so the later check proves that set-up replaced the host code.
    ZQ7GLOB->HostProgramCode = "TR";
    SetUpTransferProgram("VL", "");
    EXPECT_EQ(ZQ7GLOB->ProgramCode, "VL");
    EXPECT_EQ(ZQ7GLOB->TablePrefix, c.TablePrefix);
    EXPECT_EQ(ZQ7GLOB->HostProgramCode, c.HostCode);
    EXPECT_EQ(ZQ7GLOB->LanguageNumber, c.Language);
    EXPECT_EQ(TransferDriveLetter(), c.Drive);
    ASSERT_NE(TransferDriver(), nullptr);
    EXPECT_EQ(TransferDriver()->EngineKind, c.Engine);
    EXPECT_EQ(TransferConnectionText(), BuildConnectionText(ParseTransferArguments(c.Arguments)));

    // Releasing must leave no driver, connection text or drive letter behind; TransferDriver then
    // gives null, so callers cannot use it after this point.
    DoneTransferProgram();
    EXPECT_EQ(TransferDriver(), nullptr);
    EXPECT_EQ(TransferConnectionText(), "");
    EXPECT_EQ(TransferDriveLetter(), "");
}

// Without switches the language is 1, the drive C and the engine 0; "-icat" and "-emysql" move
// language and engine to 2 and 1. The variant replaces the table prefix and the host code, while
// the program code stays VL in every case. "-d9" is no drive letter and falls back to C.
INSTANTIATE_TEST_SUITE_P(
    Variants, SetUpTransferProgramTest,
    ::testing::Values(SetUpCase{"PlainPayroll", "/opt/korvo/transvl", {}, "VL", "VL", 1, "C", 0},
                      SetUpCase{"CatalanMySQLOnDriveG",
                                "/opt/korvo/transvl",
                                {"-icat", "-dg", "-emysql", "-sdb", "-uroot", "-ppw"},
                                "VL",
                                "VL",
                                2,
                                "G",
                                1},
                      SetUpCase{"LinkNamedTransqf", "/opt/korvo/TRANSQF", {}, "QF", "QF", 1, "C", 0},
                      SetUpCase{"CopyNamedTransjx", "/opt/korvo/transjx.exe", {"-d9"}, "JX", "JX", 1, "C", 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---- Batch conversion ----------------------------------------------------------

std::string gSeenName;
size_t gSeenTables = 0;
std::string gSeenSource;

// A converter for the tests that notes in the globals what it was handed. It changes no letter
// case: it puts "DOC " before the source, so "old layout" becomes "DOC old layout".
bool ConvertUpper(const std::string&, TStream& Source, TMemoryStream& Target, const std::string&,
                  std::string& ReportName, const tZQ8DefTaules& Definitions, const std::string&) {
    gSeenName = ReportName;
    gSeenTables = Definitions.size();
    // The text is given its full size first, because ReadBuffer writes straight into its storage.
    gSeenSource.assign(static_cast<size_t>(Source.Size()), '\0');
    Source.ReadBuffer(gSeenSource.data(), Source.Size());
    std::string out = "DOC " + gSeenSource;
    Target.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
    return true;
}

// Writes seven bytes before refusing, so the test can tell that a half-filled target never reaches
// the output file.
bool ConvertRefuses(const std::string&, TStream&, TMemoryStream& Target, const std::string&, std::string&,
                    const tZQ8DefTaules&, const std::string&) {
    Target.WriteBuffer("partial", 7);
    return false;
}

// Like ConvertRefuses, but leaves by an exception after the partial write; the exception has to
// come through to the caller of TransformReportFile.
bool ConvertFails(const std::string&, TStream&, TMemoryStream& Target, const std::string&, std::string&,
                  const tZQ8DefTaules&, const std::string&) {
    Target.WriteBuffer("partial", 7);
    throw Exception("layout unreadable");
}

class TransformReportFileTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("trmain-" + std::to_string(::getpid()));
    std::string input = (dir / "NOM01.IFR").string();
    // The name without folder and extension is what the converter should receive as report name,
    // here with a blank in it.
    std::string output = (dir / "Nomina mensual.docifr").string();

    void SetUp() override {
        fs::create_directories(dir);
        std::ofstream(input, std::ios::binary) << "old layout";
        gSeenName.clear();
        gSeenTables = 0;
    }
    // The hooks are global and outlive a test. Clearing them here is what lets the test without a
    // conversion hook find it empty, whatever ran before.
    void TearDown() override {
        ProcedureTableDefinitionsCallback = nullptr;
        ProcedureOperationNumberCallback = nullptr;
        ProcedureOperationTreeCallback = nullptr;
        ProcedureReportListCallback = nullptr;
        ProcedureReportTransformCallback = nullptr;
        ProcedureTransferCallback = nullptr;
        ProcedureAfegeixCampsExtraCallback = nullptr;
        fs::remove_all(dir);
    }
    // A file that cannot be opened reads as an empty text, so absence is tested with fs::exists
    // instead.
    static std::string Read(const std::string& Path) {
        std::ifstream f(Path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
};

TEST_F(TransformReportFileTest, SuccessWritesConvertedDocumentWithPayrollDefinitions) {
    InstallPayrollHooks();
    // Must follow InstallPayrollHooks, which puts TransformPayrollReport into the same hook and
    // would overwrite the test's converter.
    ProcedureReportTransformCallback = ConvertUpper;
    TransformReportFile("VL", input, output);
    EXPECT_EQ(Read(output), "DOC old layout");
    EXPECT_EQ(gSeenName, "Nomina mensual");
    // The number of table definitions handed to the converter with the payroll hooks installed; it
    // has to be updated when that set of tables changes.
    EXPECT_EQ(gSeenTables, 23u);
}

TEST_F(TransformReportFileTest, SuccessReplacesExistingOutput) {
    // The old content is longer than the 14 bytes of the new document, so an output opened without
    // truncation would keep a tail of it and fail the comparison.
    std::ofstream(output, std::ios::binary) << "an older and much longer document text";
    ProcedureReportTransformCallback = ConvertUpper;
    TransformReportFile("VL", input, output);
    EXPECT_EQ(Read(output), "DOC old layout");
}

TEST_F(TransformReportFileTest, RefusedConversionWritesNothing) {
    ProcedureReportTransformCallback = ConvertRefuses;
    TransformReportFile("VL", input, output);
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(TransformReportFileTest, FailingConversionRaisesAndWritesNothing) {
    ProcedureReportTransformCallback = ConvertFails;
    EXPECT_THROW(TransformReportFile("VL", input, output), Exception);
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(TransformReportFileTest, MissingInputRaisesAndWritesNothing) {
    // The hook is installed so that the absent input is the only reason left for the error.
    ProcedureReportTransformCallback = ConvertUpper;
    EXPECT_THROW(TransformReportFile("VL", (dir / "ABSENT.IFR").string(), output), EFOpenError);
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(TransformReportFileTest, WithoutConversionHookRaisesAndWritesNothing) {
    EXPECT_THROW(TransformReportFile("VL", input, output), Exception);
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(TransformReportFileTest, PayrollHooksLeaveUnbuiltOnesEmpty) {
    // These are the same seven hooks that TearDown clears. Four need only be set, while the other
    // three are compared with the exact function they must point to.
    InstallPayrollHooks();
    EXPECT_NE(ProcedureTableDefinitionsCallback, nullptr);
    EXPECT_NE(ProcedureOperationNumberCallback, nullptr);
    EXPECT_NE(ProcedureOperationTreeCallback, nullptr);
    EXPECT_NE(ProcedureReportListCallback, nullptr);
    EXPECT_EQ(ProcedureReportTransformCallback, TransformPayrollReport);
    EXPECT_EQ(ProcedureTransferCallback, TransferPayrollCompany);
    EXPECT_EQ(ProcedureAfegeixCampsExtraCallback, AddPayrollExtraFields);
}

// ---- The built program ------------------------------------------------------------

struct ProgramCase {
    const char* Name;
    bool InputExists;
    bool WithOutput;
};
void PrintTo(const ProgramCase& c, std::ostream* os) { *os << c.Name; }

class TransvlProgramTest : public ::testing::TestWithParam<ProgramCase> {
protected:
    fs::path dir = fs::temp_directory_path() / ("trmain-run-" + std::to_string(::getpid()));
    // The folder C under drives becomes the program's drive C: once ZQ_DRIVES points to its
    // parent.
    void SetUp() override { fs::create_directories(dir / "drives" / "C"); }
    void TearDown() override { fs::remove_all(dir); }
};

// Each run ends with an error exit and leaves no output file behind: a
// missing input, a conversion that is not there yet, or the interactive flow
// without a screen for its windows.
TEST_P(TransvlProgramTest, EndsWithErrorAndWritesNoOutput) {
    const ProgramCase& c = GetParam();
    const char* bin = std::getenv("ZQ_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    std::string program = std::string(bin) + "/transvl";
    ASSERT_TRUE(fs::exists(program)) << program;
    std::string input = (dir / "NOM01.IFR").string();
    if (c.InputExists) std::ofstream(input) << "old layout";
    std::string output = (dir / "out.docifr").string();
    // Left empty when the case wants no output, which starts the interactive flow instead of a
    // batch conversion.
    std::vector<std::string> args;
    if (c.WithOutput) args = {"-transifr" + input, "-f" + output};
    // Keep the program's drives inside the test's folder.
    std::string drives = (dir / "drives").string();
    const char* old = std::getenv("ZQ_DRIVES");
    // Copied at once, since the text behind the pointer from getenv may change with the next
    // setenv. Afterwards the pointer serves only to tell an unset variable from an empty one.
    std::string saved = old ? old : "";
    ::setenv("ZQ_DRIVES", drives.c_str(), 1);
    // No screen at all.
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    std::string qpa = std::getenv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    std::string wayland = std::getenv("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("QT_QPA_PLATFORM");
    ::unsetenv("WAYLAND_DISPLAY");
    // The program inherits this process's environment, so the changes above must be made before
    // the call. They are undone before the checks, so that later tests find the screen and drives
    // they started with.
    int code = RunProgramAndWait(program, args);
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
    if (!qpa.empty()) ::setenv("QT_QPA_PLATFORM", qpa.c_str(), 1);
    if (!wayland.empty()) ::setenv("WAYLAND_DISPLAY", wayland.c_str(), 1);
    if (old) ::setenv("ZQ_DRIVES", saved.c_str(), 1); else ::unsetenv("ZQ_DRIVES");
    EXPECT_NE(code, 0);
    // Only codes from 1 to 127 pass. A crash reported as 128 plus the signal number, such as 139
    // for signal 11, is not accepted as an orderly error exit.
    EXPECT_GT(code, 0) << "the program could not be started or was killed";
    EXPECT_LT(code, 128) << "the program ended by a signal";
    EXPECT_FALSE(fs::exists(output));
}

class TransvlProgramPasswordTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("trmain-pw-" + std::to_string(::getpid()));
    std::string saved;
    bool had = false;
    void SetUp() override {
        fs::create_directories(dir / "drives" / "C");
        const char* old = std::getenv("ZQ_DRIVES");
        // Remembers whether the variable was set at all, so that TearDown removes it again rather
        // than leaving it set but empty.
        had = old != nullptr;
        if (had) saved = old;
        ::setenv("ZQ_DRIVES", (dir / "drives").c_str(), 1);
    }
    void TearDown() override {
        if (had) ::setenv("ZQ_DRIVES", saved.c_str(), 1); else ::unsetenv("ZQ_DRIVES");
        fs::remove_all(dir);
    }
};

INSTANTIATE_TEST_SUITE_P(Runs, TransvlProgramTest,
                         ::testing::Values(ProgramCase{"MissingReportInput", false, true},
                                           ProgramCase{"ConversionNotAvailable", true, true},
                                           ProgramCase{"InteractiveWithoutWindows", false, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Runs the program with stdout and stderr caught in one text, with no screen
// (an earlier test of the same process may have chosen one: the interactive
// run would then wait for a person).
int RunCaptured(const std::string& Program, const std::vector<std::string>& Args, std::string& Output) {
    // The child's environment is prepared before the fork, leaving this process's own variables
    // untouched. As with the arguments, the strings are complete before pointers to them are
    // collected.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        // A search with rfind limited to position 0 is a test for a prefix, so a variable that
        // merely contains one of these names is kept.
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0)
            continue;
        env.push_back(v);
    }
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::dup2(fds[1], 2);
        ::close(fds[0]);
        ::close(fds[1]);
        // The casts are needed because execve takes pointers to non-const characters; it does not
        // change the strings. The list has to end in a null pointer.
        std::vector<char*> argv{const_cast<char*>(Program.c_str())};
        for (const auto& a : Args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execve(Program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent's copy of the write end is closed by now; otherwise read would never report the
    // end of the output. Reading comes before waiting, because a child that fills the pipe would
    // block and never exit.
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) Output.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Gives the exit code, or 128 plus the signal number for a killed child. 127 also results when
    // execve could not start the program, and -1 means that no pipe could be made.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(TransvlProgramPasswordTest, PasswordNeverAppearsInOutput) {
    const char* bin = std::getenv("ZQ_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    std::string program = std::string(bin) + "/transvl";
    ASSERT_TRUE(fs::exists(program)) << program;
    const std::string password = "Pw4TransferTest";
    // Two ways to fail with a password on the command line: the interactive flow without a screen,
    // and a MySQL batch conversion whose input does not exist.
    for (std::vector<std::string> args :
         {std::vector<std::string>{"-s127.0.0.1", "-uroot", "-p" + password},
          std::vector<std::string>{"-emysql", "-s127.0.0.1", "-uroot", "-p" + password,
                                   "-transifr" + (dir / "ABSENT.IFR").string(), "-f" + (dir / "o").string()}}) {
        std::string output;
        int code = RunCaptured(program, args, output);
        EXPECT_NE(code, 0);
        // Without this check a program that printed nothing would pass the password check below
        // for no reason.
        EXPECT_FALSE(output.empty()) << "the program should say why it stopped";
        EXPECT_EQ(output.find(password), std::string::npos) << output;
    }
}

}  // namespace

namespace {

// ---- The server's password without the command line ------------------------------------

class ServerPasswordTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("trmain-pwfile-" + std::to_string(::getpid()));
    // A password variable inherited from the caller's environment would otherwise supply a value
    // the tests did not set.
    void SetUp() override {
        fs::create_directories(dir);
        ::unsetenv(kPasswordVariable);
    }
    void TearDown() override {
        ::unsetenv(kPasswordVariable);
        fs::remove_all(dir);
    }
    // Writes the password file and then sets its mode. The previous file is removed first, so
    // neither its content nor its mode carries over; since the name is fixed, a test has one such
    // file at a time.
    std::string File(const std::string& text, fs::perms mode) {
        fs::path p = dir / "pw";
        fs::remove(p);
        std::ofstream(p, std::ios::binary) << text;
        fs::permissions(p, mode);
        return p.string();
    }
};

// "-p" is kept for callers and wins; a private file comes next, the
// environment last; the file's first line without its line end is the
// password.
TEST_F(ServerPasswordTest, SwitchThenPrivateFileThenEnvironment) {
    const fs::perms own = fs::perms::owner_read | fs::perms::owner_write;
    const std::string file = File("fichero\r\nsegunda linea\n", own);
    ::setenv(kPasswordVariable, "entorno", 1);
    // Each row drops the strongest source of the row before: all three are present first, then
    // file and environment, then the environment alone. The file's CR LF and its second line must
    // not show in "fichero".
    struct Case {
        std::vector<std::string> Arguments;
        const char* Expected;
    } cases[] = {
        {{"-uu", "-pswitch", "--password-file=" + file}, "switch"},
        {{"-uu", "--password-file=" + file}, "fichero"},
        {{"-uu"}, "entorno"},
    };
    // The variable is set again after each round, because resolving may remove it from the
    // environment. The setting after the last round is the one that the check below the loop
    // consumes.
    for (const Case& c : cases) {
        TTransferOptions o = ParseTransferArguments(c.Arguments);
        ResolveServerPassword(o);
        EXPECT_EQ(o.Password, c.Expected) << c.Arguments.back();
        ::setenv(kPasswordVariable, "entorno", 1);
    }
    // Read once, the variable is gone from the environment.
    TTransferOptions o = ParseTransferArguments({"-uu"});
    ResolveServerPassword(o);
    EXPECT_EQ(std::getenv(kPasswordVariable), nullptr);
    EXPECT_EQ(BuildConnectionText(o), "localhost\x01u\x01" + ZQ8Funcions::ScrambleText("entorno"));
}

// A file others may read, a missing one or a folder is refused by name: the
// run never goes on with an empty password.
TEST_F(ServerPasswordTest, FileOthersMayReadIsRefused) {
    const std::string shared = File("secreto\n", fs::perms::owner_read | fs::perms::owner_write |
                                                     fs::perms::group_read | fs::perms::others_read);
    // The three paths are a file readable by group and others, a path that does not exist and the
    // folder itself. The exception is caught by hand because its message must contain the path.
    for (const std::string& path : {shared, (dir / "absent").string(), dir.string()}) {
        TTransferOptions o = ParseTransferArguments({"--password-file=" + path});
        try {
            ResolveServerPassword(o);
            ADD_FAILURE() << path << " was accepted";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message.find(path), std::string::npos) << e.Message;
        }
        EXPECT_EQ(o.Password, "");
    }
}

TEST(PasswordArguments, AreBlankedInPlaceAndNothingElse) {
    // The arguments lie end to end, each with its terminator, as in a process's real argument
    // area. The lengths 8, 5, 7 and 9 give the offsets 8, 13, 20 and 29 used for the pointers;
    // changing a text means recounting them.
    char block[] = "transvl\0-sdb\0-uroot\0-pS3cr3t\0-icat";
    char* argv[] = {block, block + 8, block + 13, block + 20, block + 29, nullptr};
    BlankPasswordArguments(5, argv);
    // The whole block is searched, past the terminators. Just ending the argument after "-p" would
    // satisfy the string comparison below but leave the password's bytes in memory.
    EXPECT_EQ(std::string(block, sizeof block).find("S3cr3t"), std::string::npos);
    EXPECT_STREQ(argv[3], "-p");
    EXPECT_STREQ(argv[1], "-sdb");
    EXPECT_STREQ(argv[2], "-uroot");
    EXPECT_STREQ(argv[4], "-icat");
}

// The running program, as another user of the machine sees it: neither its
// command line nor (for the environment's password) its environment keeps
// the password once it is read. The program waits in its company choice,
// drawn off screen; the test ends it.
TEST_F(TransvlProgramPasswordTest, RunningProgramShowsNoPasswordInProc) {
    const char* bin = std::getenv("ZQ_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    const std::string program = std::string(bin) + "/transvl";
    ASSERT_TRUE(fs::exists(program)) << program;
    const std::string password = "Pw4ProcCheck";
    // Reads up to the end of the stream, as files under /proc do not announce their size. A
    // process that is gone gives an empty text.
    auto read = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    // The first round passes the password with "-p", the second through the environment; both
    // places are examined in each round.
    for (bool viaEnvironment : {false, true}) {
        pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            if (viaEnvironment) ::setenv(kPasswordVariable, password.c_str(), 1);
            std::string pw = "-p" + password;
            if (viaEnvironment)
                ::execl(program.c_str(), program.c_str(), "-s127.0.0.1/1", "-uroot", static_cast<char*>(nullptr));
            else
                ::execl(program.c_str(), program.c_str(), "-s127.0.0.1/1", "-uroot", pw.c_str(),
                        static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_GT(pid, 0);
        const std::string proc = "/proc/" + std::to_string(pid);
        std::string cmdline, environment;
        bool clean = false;
        // Looks up to 200 times, 50 milliseconds apart, so for about ten seconds, and stops at the
        // first look that finds the password gone. The program needs some time to start and blank
        // it.
        for (int i = 0; i < 200 && !clean; ++i) {
            ::usleep(50 * 1000);
            cmdline = read(proc + "/cmdline");
            // This shows the memory of the environment the program was started with. Removing a
            // variable with unsetenv only drops the pointer to it, so the text itself has to be
            // overwritten to vanish from here.
            environment = read(proc + "/environ");
            // Only the program's own image counts, not the test's fork before exec.
            bool started = cmdline.find("transvl") != std::string::npos;
            clean = started && cmdline.find(password) == std::string::npos &&
                    environment.find(password) == std::string::npos;
        }
        int status = 0;
        // With WNOHANG the call returns at once, giving 0 while the child still runs. A child that
        // has ended is already reaped by it, so only a running one is killed and waited for; its
        // number could otherwise belong to another process.
        bool ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        EXPECT_FALSE(ended) << "the program ended before the test looked";
        EXPECT_TRUE(clean) << (viaEnvironment ? "environment" : "-p") << ": " << cmdline;
    }
}

}  // namespace
