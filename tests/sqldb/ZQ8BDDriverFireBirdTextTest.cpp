// The texts the Firebird driver builds, compared as text.
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"
#include "sqldb/ZQ8BDDriverFireBird.h"
#include "sqldb/ZQ8DefsFuncions.h"

namespace {

// Compares, as exact text, what the Firebird driver builds before anything reaches a server: file
// names, connection parameters, table scripts, literals and queries, along with the factory that
// makes drivers. For the table scripts, OneField makes a definition with a single column and
// Script passes it to BuildTableScript, so a test sees one rule at a time. Rules with many cases
// are parameterized, one row of values each. The port variable and the administrator login belong
// to the whole process, so tests that change them must allow for the others.
tZQ8DefTaula OneField(const std::string& table, const std::string& name, uint8_t type, uint8_t key,
                      uint16_t len, uint8_t dec = 0) {
    tZQ8DefTaula t;
    t.Name = table;
    t.Fields = std::make_shared<tZQ8DefinicioCamps>();
    t.Fields->AddField(name, type, key, len, dec);
    return t;
}

// The phases add up as bits: 1 writes the table itself, 2 writes what follows, such as foreign
// keys, and 3 writes both. Each call uses a new driver and an empty string, so scripts do not mix.
std::string Script(const tZQ8DefTaula& t, int phases) {
    tZQ8BD_DriverFireBird d;
    std::string s;
    d.BuildTableScript(t, phases, s);
    return s;
}

}  // namespace

// Code 0 selects the Firebird driver, checked by its real type as well as by EngineKind. Code 2
// has no driver here and gives a null pointer, so callers must test the result.
TEST(ZQ8DriverFactory, EngineCodes) {
    auto fb = CreateZQ8Driver(0);
    ASSERT_NE(fb, nullptr);
    EXPECT_EQ(fb->EngineKind, 0);
    EXPECT_NE(dynamic_cast<tZQ8BD_DriverFireBird*>(fb.get()), nullptr);
    EXPECT_EQ(CreateZQ8Driver(2), nullptr);
}

// Drivers share one wait cursor. It must stay the same object when a second driver is made and
// when the first is destroyed while the second still lives.
TEST(ZQ8DriverFactory, SecondDriverKeepsTheOneWaitCursor) {
    auto a = CreateZQ8Driver(0);
    TZQ8WaitCursor* first = ZQ8SharedWaitCursor();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->ScreenCursor, "gcrAppWait");
    auto b = CreateZQ8Driver(0);
    a.reset();
    EXPECT_EQ(ZQ8SharedWaitCursor(), first);
}

// One drive text and the data folder it must lead to.
struct FolderCase {
    const char* drive;
    const char* folder;
};
class DataFolderTest : public ::testing::TestWithParam<FolderCase> {};
TEST_P(DataFolderTest, DriveLetterOrC) {
    EXPECT_EQ(tZQ8BD_DriverFireBird::DataFolder(GetParam().drive), GetParam().folder);
}
// Only a leading letter counts: "d" is raised to D and "G:\" gives G, while an empty text or a
// digit falls back to C.
INSTANTIATE_TEST_SUITE_P(Drives, DataFolderTest,
                         ::testing::Values(FolderCase{"d", "D:\\ZQROW\\DATOS\\"}, FolderCase{"", "C:\\ZQROW\\DATOS\\"},
                                           FolderCase{"1", "C:\\ZQROW\\DATOS\\"},
                                           FolderCase{"G:\\", "G:\\ZQROW\\DATOS\\"}));

TEST(ZQ8DriverFireBirdNames, DatabaseFiles) {
    using D = tZQ8BD_DriverFireBird;
    // Exercise and company are padded with zeros to four places: "1" becomes 0001, and "19" in the
    // next case becomes 0019. A company of blanks is not padded and leaves nothing after the last
    // underscore.
    EXPECT_EQ(D::CompanyDatabaseFile("VL", "2019", "1", "D"), "D:\\ZQROW\\DATOS\\VL_2019_0001.GDB");
    EXPECT_EQ(D::CompanyDatabaseFile("VL", "19", "  ", "D"), "D:\\ZQROW\\DATOS\\VL_0019_.GDB");
    // RQ shares the BX database; VL uses its own code as the file name.
    EXPECT_EQ(D::UsersDatabaseFile("RQ"), "C:\\ZQROW\\BX.GDB");
    EXPECT_EQ(D::UsersDatabaseFile("VL"), "C:\\ZQROW\\VL.GDB");
    EXPECT_EQ(D::InstallDatabaseFile("VL", "2"), "C:\\ZQROW\\VLINSTAL2.GDB");
    EXPECT_EQ(D::DuplicatesFolder("e"), "E:\\ZQROW\\DATOS\\DUP\\");
}

// The text is a std::string, unlike the other case tables, because some rows join a scrambled
// password to it at run time.
struct LoginCase {
    std::string text;
    const char* user;
    const char* password;
};
class ReadLoginTest : public ::testing::TestWithParam<LoginCase> {};
TEST_P(ReadLoginTest, FieldsAndDefaults) {
    // Both start with a leftover value, so a field that ReadLogin failed to write, even one meant
    // to be empty, would show.
    std::string u = "stale", p = "stale";
    tZQ8BD_DriverFireBird::ReadLogin(GetParam().text, u, p);
    EXPECT_EQ(u, GetParam().user);
    EXPECT_EQ(p, GetParam().password);
}
// The default login applies only when user and password are both empty. With a user alone the
// password stays empty, and with a password alone the user stays empty, so defaults are not mixed
// with given values.
INSTANTIATE_TEST_SUITE_P(
    Texts, ReadLoginTest,
    ::testing::Values(LoginCase{"server", "ZQADMIN", "plumbdove"}, LoginCase{"server\x01\x01", "ZQADMIN", "plumbdove"},
                      LoginCase{"server\x01pepe\x01", "pepe", ""},
                      LoginCase{"server\x01pepe\x01" + ZQ8Funcions::ScrambleText("s3cret"), "pepe", "s3cret"},
                      LoginCase{"server\x01\x01" + ZQ8Funcions::ScrambleText("x"), "", "x"}));

TEST(ZQ8DriverFireBirdNames, SetUpConnectionWritesNineParameters) {
    TSqlConnection c;
    // An earlier parameter that must be gone afterwards: the driver replaces the list and does not
    // add to it.
    c.Params.Add("Old=1");
    // With this variable set, the Server line could carry a port and the exact comparison would
    // fail.
    unsetenv("ZQ8_FB_PORT");
    tZQ8BD_DriverFireBird::SetUpConnection(c, "fbhost", "C:\\ZQROW\\VL.GDB");
    std::vector<std::string> expected{"Server=fbhost", "Protocol=TCPIP", "OSAuthent=No",
                                      "CharacterSet=ISO8859_1", "DriverID=FIREBIRDKV",
                                      "Database=C:\\ZQROW\\VL.GDB", "User_Name=ZQADMIN",
                                      "Password=plumbdove", "ExtendedMetadata=true"};
    // The order counts as well as the content, since the whole list is compared.
    EXPECT_EQ(c.Params.Lines(), expected);
}

// The port: the host text's own, else the setting, else none (the client
// library's default: a user's server on Firebird's standard port).
TEST(ZQ8DriverFireBirdNames, ServerPortFromHostTextOrSetting) {
    // A null setting means the variable is not set at all. A port in the host text wins over the
    // setting, while an empty, non-numeric or out-of-range setting, such as 99999 above the
    // highest port 65535, is ignored.
    struct Case {
        const char* host;
        const char* setting;
        const char* server;
    } cases[] = {{"fbhost", nullptr, "Server=fbhost"},
                 {"fbhost", "", "Server=fbhost"},
                 {"fbhost", "3050", "Server=fbhost/3050"},
                 {"fbhost/24999", "3050", "Server=fbhost/24999"},
                 {"fbhost/24999", nullptr, "Server=fbhost/24999"},
                 {"fbhost", "99999", "Server=fbhost"},
                 {"fbhost", "x", "Server=fbhost"}};
    const char* old = std::getenv("ZQ8_FB_PORT");
    // Copied at once, because the pointer from getenv may no longer hold after setenv or unsetenv.
    std::string saved = old ? old : "";
    for (const auto& c : cases) {
        if (c.setting) setenv("ZQ8_FB_PORT", c.setting, 1);
        else unsetenv("ZQ8_FB_PORT");
        TSqlConnection conn;
        tZQ8BD_DriverFireBird::SetUpConnection(conn, c.host, "C:\\ZQROW\\VL.GDB");
        // Server is expected as the first parameter. The host and setting are added to the message
        // because all the cases share this one check.
        EXPECT_EQ(conn.Params.Lines().at(0), c.server) << c.host << " " << (c.setting ? c.setting : "-");
    }
    // Puts the variable back as it was, keeping "not set" apart from "set to empty".
    if (old) setenv("ZQ8_FB_PORT", saved.c_str(), 1);
    else unsetenv("ZQ8_FB_PORT");
}

// The administrator login is one setting for the whole process, and ReadLogin falls back to it
// when the text holds only a host.
TEST(ZQ8DriverFireBirdNames, AdminLoginIsASetting) {
    std::string u0 = FirebirdAdminUser(), p0 = FirebirdAdminPassword();
    SetFirebirdAdminLogin("OTHER", "pw");
    std::string u, p;
    tZQ8BD_DriverFireBird::ReadLogin("host", u, p);
    EXPECT_EQ(u, "OTHER");
    EXPECT_EQ(p, "pw");
    // Other tests compare against the original defaults, so the former login has to be restored.
    SetFirebirdAdminLogin(u0, p0);
}

// Key kind 2 makes the column part of the primary key: NOT NULL, no default, and a constraint
// named after the table. Both phases are asked for, and without foreign keys the second adds
// nothing.
TEST(ZQ8DriverFireBirdDdl, TextPrimaryKeyTable) {
    EXPECT_EQ(Script(OneField("T", "ID", 0, 2, 5), 3),
              "CREATE TABLE T (\"ID\" CHAR(5) NOT NULL COLLATE ES_ES_CI_AI ,\r\nCONSTRAINT PK_T\r\nPRIMARY KEY (\"ID\")\r\n);");
}

struct ColumnCase {
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores
    // and must be unique in the list.
    const char* name;
    uint8_t type, key;
    uint16_t len;
    uint8_t dec;
    const char* column;   // as written in CREATE TABLE
};
class ColumnTextTest : public ::testing::TestWithParam<ColumnCase> {};
TEST_P(ColumnTextTest, TypeDefaultNullAndCollation) {
    const auto& c = GetParam();
    // Phase 1 is enough, because the column text stands in CREATE TABLE.
    std::string s = Script(OneField("T", "F", c.type, c.key, c.len, c.dec), 1);
    std::string head = "CREATE TABLE T (\"F\" ";
    ASSERT_EQ(s.substr(0, head.size()), head) << c.name;
    // What ends the column depends on the key kind: from 2 up a primary key constraint follows
    // after a comma, otherwise the table closes. The ) inside NUMERIC(12,2) does not end the
    // search early, as no semicolon comes after it.
    size_t end = s.find(c.key >= 2 ? ",\r\n" : ");", head.size());
    EXPECT_EQ(s.substr(head.size(), end - head.size()), c.column) << c.name << "\n" << s;
}
// Nine digits still fit INTEGER, while ten can pass its highest value of 2147483647 and need
// BIGINT. For numbers, key kind 1 drops NOT NULL but keeps the default, and kind 2 does the
// reverse. Text that is not a key has no NOT NULL, and its trailing blank after the collation is
// part of the expected text.
INSTANTIATE_TEST_SUITE_P(
    Rules, ColumnTextTest,
    ::testing::Values(ColumnCase{"numeric10_bigint", 1, 0, 10, 0, "BIGINT DEFAULT 0 NOT NULL"},
                      ColumnCase{"numeric9_integer", 1, 0, 9, 0, "INTEGER DEFAULT 0 NOT NULL"},
                      ColumnCase{"optional_keeps_default", 1, 1, 9, 0, "INTEGER DEFAULT 0"},
                      ColumnCase{"key_no_default", 1, 2, 9, 0, "INTEGER NOT NULL"},
                      ColumnCase{"decimals", 2, 0, 12, 2, "NUMERIC(12,2) DEFAULT 0 NOT NULL"},
                      ColumnCase{"type3", 3, 0, 8, 0, "NUMERIC(8,0) DEFAULT 0 NOT NULL"},
                      ColumnCase{"text_empty_default", 0, 0, 3, 0, "CHAR(3) DEFAULT '' COLLATE ES_ES_CI_AI "},
                      ColumnCase{"optional_text", 0, 1, 3, 0, "CHAR(3) COLLATE ES_ES_CI_AI "},
                      ColumnCase{"blob_plain", 5, 0, 10, 0, "BLOB SUB_TYPE BINARY SEGMENT SIZE 20"},
                      ColumnCase{"blob_key_kind_2", 5, 2, 10, 0, "BLOB SUB_TYPE BINARY SEGMENT SIZE 20"},
                      ColumnCase{"date_no_default", 6, 0, 8, 0, "DATE"},
                      ColumnCase{"time", 7, 1, 8, 0, "TIME"}, ColumnCase{"timestamp", 8, 0, 8, 0, "TIMESTAMP"}),
    [](const auto& info) { return std::string(info.param.name); });

// A type code without a case must raise an error and not produce a script with a hole in it. Both
// the whole table script and ColumnType on its own are checked.
TEST(ZQ8DriverFireBirdDdl, UnknownTypeRaises) {
    tZQ8BD_DriverFireBird d;
    std::string s;
    try {
        d.BuildTableScript(OneField("T", "B", 9, 0, 1), 3, s);
        // Reached only when no exception came out of the line above.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Falta caso de tipo");
    }
    EXPECT_THROW(d.ColumnType("B", 9, 0, 1, 0, Variant(false), 6, s), Exception);
}

// The number before the output string chooses the parts: 2 alone gives just the DEFAULT clause,
// with its leading blank, and 0 gives the type and NOT NULL without it. For text, 4 gives type and
// collation, and 6 puts the default between them.
TEST(ZQ8DriverFireBirdDdl, ColumnTypeFlags) {
    tZQ8BD_DriverFireBird d;
    std::string s;
    d.ColumnType("X", 1, 0, 5, 0, Variant(7), 2, s);
    EXPECT_EQ(s, " DEFAULT 7");
    // The same string is used again on purpose: each call must replace its content, or the earlier
    // DEFAULT 7 would still be there.
    d.ColumnType("X", 1, 0, 5, 0, Variant(7), 0, s);
    EXPECT_EQ(s, "INTEGER NOT NULL");
    d.ColumnType("X", 0, 0, 5, 0, Variant::Null(), 4, s);
    EXPECT_EQ(s, "CHAR(5) COLLATE ES_ES_CI_AI ");
    // A null value means no default was given, so text falls back to the empty literal when the
    // default is asked for.
    d.ColumnType("X", 0, 0, 5, 0, Variant::Null(), 6, s);
    EXPECT_EQ(s, "CHAR(5) DEFAULT '' COLLATE ES_ES_CI_AI ");
}

TEST(ZQ8DriverFireBirdDdl, ForeignKeyEntry) {
    tZQ8DefTaula t = OneField("T", "A", 0, 2, 1);
    t.Fields->AddField("B", 0, 2, 1, 0);
    // Entries are separated by commas, and inside one the columns by semicolons: own columns, a
    // bar, then the other table with its columns. A leading * turns ON DELETE from NO ACTION into
    // CASCADE. The constraint name joins the table and its columns, so T with A and B gives TA_B.
    t.ForeignKeys = "*A;B|X(C;D),A|Y(Z)";
    EXPECT_EQ(Script(t, 2),
              "ALTER TABLE T\r\nADD CONSTRAINT FOREIGN_KEY_TA_B\r\nFOREIGN KEY (A,B)\r\nREFERENCES X(C,D)\r\n"
              "ON DELETE CASCADE\r\nON UPDATE CASCADE;\r\n"
              "ALTER TABLE T\r\nADD CONSTRAINT FOREIGN_KEY_TA\r\nFOREIGN KEY (A)\r\nREFERENCES Y(Z)\r\n"
              "ON DELETE NO ACTION\r\nON UPDATE CASCADE;\r\n");
}

// FOREIGN_KEY_ takes 12 characters and the table name 18, which leaves one for the column: the
// name ends in the C of COLUMNA_UNO, 31 in all. The line break in the searched text proves that
// nothing follows the cut.
TEST(ZQ8DriverFireBirdDdl, ConstraintNameCutAt31) {
    tZQ8DefTaula t = OneField("VLTABLANOMBRELARGO", "COLUMNA_UNO", 0, 2, 1);
    t.ForeignKeys = "COLUMNA_UNO|X(C)";
    std::string s = Script(t, 2);
    EXPECT_NE(s.find("ADD CONSTRAINT FOREIGN_KEY_VLTABLANOMBRELARGOC\r\n"), std::string::npos) << s;
}

TEST(ZQ8DriverFireBirdDdl, SpoolerScript) {
    auto tables = tZQ8BD_DriverFireBird::CorrespondenceDatabaseTables();
    // Refers into the list above, which therefore has to stay alive. The spooler must remain its
    // first table.
    const tZQ8DefTaula& spooler = tables[0];
    std::string all = Script(spooler, 3);
    // Running the phases apart and joining the results must give the same script as asking for
    // both at once.
    EXPECT_EQ(Script(spooler, 1) + Script(spooler, 2), all);
    const std::string head = "CREATE TABLE SPOOLER (\"S_ID\" BIGINT NOT NULL,\"S_ESTADO\" CHAR(1) DEFAULT '' COLLATE ES_ES_CI_AI ,";
    EXPECT_EQ(all.substr(0, head.size()), head);
    // The automatic number comes from a generator and a trigger that fills S_ID only when the
    // insert leaves it null. SET TERM changes the terminator around the trigger, because its body
    // contains semicolons that would otherwise end the statement too early.
    EXPECT_NE(all.find(",\"S_ID_TQ3\" INTEGER DEFAULT 0 NOT NULL,\r\nCONSTRAINT PK_SPOOLER\r\nPRIMARY KEY (\"S_ID\")\r\n);"
                       "CREATE GENERATOR SPOOLER_S_ID_GEN;\r\nSET TERM ^ ;\r\nCREATE TRIGGER BI_SPOOLER_S_ID FOR SPOOLER\r\n"
                       "ACTIVE BEFORE INSERT\r\nPOSITION 0\r\nAS\r\nBEGIN\r\n  IF (NEW.S_ID IS NULL) THEN\r\n"
                       "      NEW.S_ID = GEN_ID(SPOOLER_S_ID_GEN, 1);\r\nEND^\r\n\r\nSET TERM ; ^\r\n"
                       "CREATE INDEX SPOOLER_IDX2 ON SPOOLER (S_ESTADO,S_DIAHORAO,S_ID);\r\n"),
              std::string::npos)
        << all;
}

// Key kind 3 is the automatically numbered key. For BXSIIA the trigger also stores the new number
// in a context variable of the session, which a connection can read after its insert without
// seeing another connection's number.
TEST(ZQ8DriverFireBirdDdl, SiiTablesKeepLastInsertId) {
    std::string s = Script(OneField("BXSIIA", "R_ID", 1, 3, 10), 1);
    EXPECT_NE(s.find("      BEGIN\r\n      NEW.R_ID = GEN_ID(BXSIIA_R_ID_GEN, 1);\r\n"
                     "      rdb$set_context('USER_SESSION', 'kvlastinsertid', NEW.R_ID);\r\n      END\r\nEND^"),
              std::string::npos)
        << s;
    // BXSIIC has the same column and key kind but must not get the extra line, so the rule goes by
    // table name.
    std::string other = Script(OneField("BXSIIC", "R_ID", 1, 3, 10), 1);
    EXPECT_EQ(other.find("kvlastinsertid"), std::string::npos);
}

// One value and the SQL literal it must become; the type held by the Variant decides the form.
struct QuoteCase {
    const char* name;
    Variant value;
    const char* text;
};
class QuoteValueTest : public ::testing::TestWithParam<QuoteCase> {};
TEST_P(QuoteValueTest, LiteralByVariantType) {
    tZQ8BD_DriverFireBird d;
    std::string s;
    d.QuoteValue(GetParam().value, s);
    EXPECT_EQ(s, GetParam().text) << GetParam().name;
}
// Dates are written month first, so 5 March 2019 gives 03/05/2019. Currency is held in
// ten-thousandths: raw 125000 is 12.5 with its ending zeros dropped, and raw -12345 keeps all four
// decimals. A double is rounded to a whole number, 2.7 to 3, so decimals survive only as Currency.
INSTANTIATE_TEST_SUITE_P(
    Values, QuoteValueTest,
    ::testing::Values(QuoteCase{"quote_doubled", Variant("O'Neil"), "'O''Neil'"},
                      QuoteCase{"empty_text", Variant(""), "''"},
                      QuoteCase{"date", Variant::Date(EncodeDate(2019, 3, 5)), "'03/05/2019'"},
                      QuoteCase{"currency", Variant(Currency::FromRaw(125000)), "12.5"},
                      QuoteCase{"currency_4_decimals", Variant(Currency::FromRaw(-12345)), "-1.2345"},
                      QuoteCase{"integer", Variant(42), "42"}, QuoteCase{"boolean", Variant(false), "0"},
                      QuoteCase{"double_rounded", Variant(2.7), "3"}),
    [](const auto& info) { return std::string(info.param.name); });

// Text placed inside a statement has its quote character doubled, so it cannot end the literal
// early. The comparison is exact, down to the odd blanks in some statements.
TEST(ZQ8DriverFireBirdTexts, OutsideTextIsEscaped) {
    using D = tZQ8BD_DriverFireBird;
    EXPECT_EQ(D::F4Sql("C:\\ZQROW\\DATOS\\VL_2019_0001.GDB"),
              "SELECT ZQ8F4('C:\\ZQROW\\DATOS\\VL_2019_0001.GDB') FROM RDB$DATABASE");
    EXPECT_EQ(D::F5Sql("a'b"), "SELECT ZQ8F5('a''b') FROM RDB$DATABASE");
    EXPECT_EQ(D::RenameSql("C:\\ZQROW\\DATOS\\", "VL_2019_0001.GDB", "x'.GDB"),
              "SELECT FIRST 1 ZQ8F6('C:\\ZQROW\\DATOS\\','VL_2019_0001.GDB','x''.GDB' ) FROM USUARIOS");
    // The file, user and password stand in double quotes here, so it is the double quote that gets
    // doubled: U" is written as "U""".
    EXPECT_EQ(D::CreateDatabaseSql("C:\\A.GDB", "U\"", "p"),
              "CREATE DATABASE \"C:\\A.GDB\" USER \"U\"\"\" PASSWORD \"p\" PAGESIZE 4096");
    EXPECT_EQ(D::CompaniesSql("C:\\ZQROW\\DATOS\\", "VL", "2019"),
              "SELECT ZQ8EMPRESAS('N','2019','VL','C:\\ZQROW\\DATOS\\' ) FROM  RDB$DATABASE");
    EXPECT_EQ(D::CompanyNamesSql("C:\\ZQROW\\DATOS\\", "VL", "2019", "0001"),
              "SELECT * FROM ZQ8LISTANOMBREEMPRESAS('VL','C:\\ZQROW\\DATOS\\','2019','0001');");
    // Each ? stands for one character, so the pattern takes four for the exercise, four for the
    // company and any ending before .dup.
    EXPECT_EQ(D::DuplicatesSql("C:\\ZQROW\\DATOS\\DUP\\", "VL"),
              "SELECT * FROM ZQ8P1('C:\\ZQROW\\DATOS\\DUP\\VL_????_????*.dup','A')");
}

// Hex digits and the characters they must give.
struct HexCase {
    const char* in;
    const char* out;
};
class HexToTextTest : public ::testing::TestWithParam<HexCase> {};
TEST_P(HexToTextTest, PairsToCharacters) {
    EXPECT_EQ(tZQ8BD_DriverFireBird::HexToText(GetParam().in), GetParam().out);
}
// An odd last digit is dropped, so 41420 gives AB. The pair 1E stands for a blank, while its
// neighbour 1F passes unchanged, and lower-case digits are accepted too.
INSTANTIATE_TEST_SUITE_P(Texts, HexToTextTest,
                         ::testing::Values(HexCase{"414243", "ABC"}, HexCase{"41420", "AB"}, HexCase{"1E41", " A"}, HexCase{"1F", "\x1f"},
                                           HexCase{"1E", " "}, HexCase{"", ""}, HexCase{"e9", "\xe9"}));

// A character that is no hex digit raises EConvertError, unlike an odd length, which is tolerated.
TEST(ZQ8DriverFireBirdTexts, HexToTextRejectsNonHex) {
    EXPECT_THROW(tZQ8BD_DriverFireBird::HexToText("4Z"), EConvertError);
}
