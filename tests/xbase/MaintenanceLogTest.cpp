/*
 * Checks the bytes AppendMaintenanceLog adds to a text log, the name MaintenanceLogFileName gives
 * that log, and where the log ends up with and without a data server. The fixture pins the inputs
 * an entry depends on: the clock, the short date format and the prefix, root and user held in
 * ZQ7GLOB. Tests then append by kind number, read the file back through the mapped drives and
 * compare it whole with text built by Entry. The clock hook and the date format are process-wide,
 * so they are put back after each test.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "tests/xbase/XbaseToolsFixture.h"
#include "xbase/MaintenanceLog.h"

namespace {

class MaintenanceLogTest : public XbaseToolsFixture {
protected:
  // The base SetUp has to run first: it maps the drives and calls InitZQ7GLOB, and the ZQ7GLOB
  // fields are filled in after that.
  void SetUp() override {
    XbaseToolsFixture::SetUp();
    oldFormat_ = FormatSettings.ShortDateFormat;
    FormatSettings.ShortDateFormat = "dd/MM/yy";
    // The 41 seconds are there to be dropped: the entry is expected to show 09:05.
    MaintenanceLogClock = [] { return EncodeDate(2026, 3, 7) + EncodeTime(9, 5, 41, 0); };
    ZQ7GLOB->TablePrefix = "VL";
    ZQ7GLOB->DataRoot = "C:\\KORVO\\";
    ZQ7GLOB->UserLetter = 'A';
    // The literal is split because a hex escape takes in all the hex digits that follow it;
    // unsplit, the final A would become part of the escape.
    ZQ7GLOB->UserName = "MAR\xCD" "A";  // MARÍA
  }
  void TearDown() override {
    MaintenanceLogClock = nullptr;
    FormatSettings.ShortDateFormat = oldFormat_;
    XbaseToolsFixture::TearDown();
  }
  // The two leading line ends close an unfinished last line and leave one blank line before the
  // header; in a new log they are simply the first four bytes.
  static std::string Entry(const std::string& header) {
    return "\r\n\r\n" + header + "07/03/26 - 09:05\r\nUsuario: A - MAR\xCD" "A\r\n";
  }
  std::string oldFormat_;
};

// An empty header stands for a kind that writes no entry.
struct KindCase { int kind; const char* header; };
class MaintenanceLogKindTest : public MaintenanceLogTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(MaintenanceLogKindTest, WritesTheKindsEntryByteForByte) {
  AppendMaintenanceLog(static_cast<uint8_t>(GetParam().kind));
  std::string header = GetParam().header;
  // The kind is held as an int, so a failure prints it as a number and not as a character.
  EXPECT_EQ(ReadFile("C:\\KORVO\\VLTEAN.TXT"), header.empty() ? "" : Entry(header)) << GetParam().kind;
  EXPECT_TRUE(FileExists("C:\\KORVO\\VLTEAN.TXT"));
}

// Kinds 4 and 5 share a header, as do 11 and 12. 0, 23 and 255 lie outside the range with headers:
// they add no text, yet the log file is still created.
INSTANTIATE_TEST_SUITE_P(Kinds, MaintenanceLogKindTest, ::testing::Values(
    KindCase{0, ""},
    KindCase{1, "###DUPLICADO DATOS: "},
    KindCase{2, "### RECUPERACI\xD3N DUPLICADO DATOS: "},
    KindCase{3, "###COPIA SEGURIDAD FICHEROS DATOS: "},
    KindCase{4, "###COPIA SEGURIDAD IM\xC1GENES Y ANEXOS: "},
    KindCase{5, "###COPIA SEGURIDAD IM\xC1GENES Y ANEXOS: "},
    KindCase{6, "###COPIA SEGURIDAD DISE\xD1O DOCUMENTOS: "},
    KindCase{7, "###COPIA SEGURIDAD CONFIGURACI\xD3N TERMINALES: "},
    KindCase{8, "###COPIA SEGURIDAD COMUNICACIONES: "},
    KindCase{9, "###COPIA SEGURIDAD INCIDENCIAS LUMERA: "},
    KindCase{10, "###RECUPERACI\xD3N COPIA SEGURIDAD FICHEROS DATOS: "},
    KindCase{11, "###RECUPERACI\xD3N COPIA SEGURIDAD IM\xC1GENES Y ANEXOS: "},
    KindCase{12, "###RECUPERACI\xD3N COPIA SEGURIDAD IM\xC1GENES Y ANEXOS: "},
    KindCase{13, "###RECUPERACI\xD3N COPIA SEGURIDAD DISE\xD1O DOCUMENTOS: "},
    KindCase{14, "###RECUPERACI\xD3N COPIA SEGURIDAD CONFIGURACI\xD3N TERMINALES: "},
    KindCase{15, "###RECUPERACI\xD3N COPIA SEGURIDAD COMUNICACIONES: "},
    KindCase{16, "###RECUPERACI\xD3N COPIA SEGURIDAD INCIDENCIAS LUMERA: "},
    KindCase{17, "###INDEXACI\xD3N FICHEROS EMPRESA: "},
    KindCase{18, "###RECONSTRUCCI\xD3N FICHEROS EMPRESA: "},
    KindCase{19, "###CAMBIAR N\xDAMERO EMPRESA: "},
    KindCase{20, "###BORRADO EMPRESA: "},
    KindCase{21, "###GENERACI\xD3N VARIACIONES SIN BONIFICACION 2012 : "},
    KindCase{22, "###ARREGLANDO DBF DE ERROR-200 : "},
    KindCase{23, ""}, KindCase{255, ""}));

// An empty caller line is kept as a bare line end, and the last line gets one too.
TEST_F(MaintenanceLogTest, CallerLinesFollowTheUserLine) {
  TStringList lines;
  lines.Add("Fichero : D:\\DATOS\\VLNOM01.DBF");
  lines.Add("");
  lines.Add("fin");
  AppendMaintenanceLog(22, &lines);
  EXPECT_EQ(ReadFile("C:\\KORVO\\VLTEAN.TXT"),
            Entry("###ARREGLANDO DBF DE ERROR-200 : ") + "Fichero : D:\\DATOS\\VLNOM01.DBF\r\n\r\nfin\r\n");
}

TEST_F(MaintenanceLogTest, AppendsAfterWhatTheLogHolds) {
  WriteFile("C:\\KORVO\\VLTEAN.TXT", "anterior");
  AppendMaintenanceLog(20);
  // Kind 0 between two real entries must leave a log that already has text unchanged.
  AppendMaintenanceLog(0);
  AppendMaintenanceLog(17);
  EXPECT_EQ(ReadFile("C:\\KORVO\\VLTEAN.TXT"),
            "anterior" + Entry("###BORRADO EMPRESA: ") + Entry("###INDEXACI\xD3N FICHEROS EMPRESA: "));
}

// At midnight the date value has no fraction, a case where the usual date-to-text conversion
// leaves the time out; the entry must still show 00:00.
TEST_F(MaintenanceLogTest, MidnightStillShowsItsTime) {
  MaintenanceLogClock = [] { return EncodeDate(2026, 12, 31) + 0.0; };
  AppendMaintenanceLog(1);
  EXPECT_EQ(ReadFile("C:\\KORVO\\VLTEAN.TXT"),
            "\r\n\r\n###DUPLICADO DATOS: 31/12/26 - 00:00\r\nUsuario: A - MAR\xCD" "A\r\n");
}

struct NameCase { const char* programName; const char* version; const char* expected; };
class MaintenanceLogNameTest : public MaintenanceLogTest, public ::testing::WithParamInterface<NameCase> {};

// With prefix VL the name is VLTEAN.TXT. A year goes in when the program is DRAVONE and the
// version ends in Z or z, so 19Z gives 2019; 19A fails on the letter and VELMORA on the program.
TEST_P(MaintenanceLogNameTest, NamesTheLogByPrefixAndEdition) {
  ZQ7GLOB->ProgramName = GetParam().programName;
  ZQ7GLOB->VersionText1 = GetParam().version;
  EXPECT_EQ(MaintenanceLogFileName(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Names, MaintenanceLogNameTest, ::testing::Values(
    NameCase{"", "", "VLTEAN.TXT"},
    NameCase{"DRAVONE", "19Z", "VLTEAN2019.TXT"},
    NameCase{"DRAVONE", "24z", "VLTEAN2024.TXT"},
    NameCase{"DRAVONE", "19A", "VLTEAN.TXT"},
    NameCase{"VELMORA", "19Z", "VLTEAN.TXT"}));

TEST_F(MaintenanceLogTest, ALogThatCannotBeCreatedRaises) {
  // The base fixture creates just KORVO on drive C, so this folder does not exist.
  ZQ7GLOB->DataRoot = "C:\\NOEXISTE\\";
  EXPECT_THROW(AppendMaintenanceLog(1), EFCreateError);
}

// The fake server maps its C:\KORVO to S:\KORVO. The log starts with text on S and no copy on C,
// and both must end up with the old text plus the new entry.
TEST_F(MaintenanceLogTest, OnTheDataServerTheLogGoesBackWholeWithALocalCopy) {
  UseFakeServer();
  WriteFile("S:\\KORVO\\VLTEAN.TXT", "servidor");
  AppendMaintenanceLog(18);
  std::string expected = "servidor" + Entry("###RECONSTRUCCI\xD3N FICHEROS EMPRESA: ");
  EXPECT_EQ(ReadFile("S:\\KORVO\\VLTEAN.TXT"), expected);
  EXPECT_EQ(ReadFile("C:\\KORVO\\VLTEAN.TXT"), expected);
  EXPECT_EQ(TempFileCount(), 0);
}

// With no log on the server there is nothing to fetch, and that must not count as a failure.
TEST_F(MaintenanceLogTest, OnTheDataServerAMissingLogIsStarted) {
  UseFakeServer();
  AppendMaintenanceLog(19);
  EXPECT_EQ(ReadFile("S:\\KORVO\\VLTEAN.TXT"), Entry("###CAMBIAR N\xDAMERO EMPRESA: "));
  EXPECT_EQ(TempFileCount(), 0);
}

}  // namespace
