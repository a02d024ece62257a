// The MySQL driver's names, connection parameters and statement texts.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"
#include "sqldb/ZQ8BDDriverMySQL.h"
#include "sqldb/ZQ8DefsFuncions.h"

namespace {

using D = tZQ8BD_DriverMySQL;

// Builds the packed connection text the driver takes: host, user and scrambled password, separated
// by byte 1. Both separators are there even when user and password are empty, so Text("srv") is
// "srv" followed by two such bytes.
std::string Text(const std::string& host, const std::string& user = "", const std::string& password = "") {
    return host + "\x01" + user + "\x01" + ZQ8Funcions::ScrambleText(password);
}

// One host text and the four parts it must split into; an empty string means that the part is
// absent from the host text.
struct HostCase {
    const char* host;
    const char* prefix;
    const char* suffix;
    const char* server;
    const char* port;
};

class MySQLHostField : public ::testing::TestWithParam<HostCase> {};

// Each part is read from the whole packed text, not from the bare host. What stands before "#" is
// the prefix, what stands before "%" is the suffix, and the port follows the colon. The two tags
// may come in either order: "A#B%srv:3307" and "B%A#srv:3307" give the same four parts. A colon
// with nothing after it gives an empty port.
TEST_P(MySQLHostField, PrefixSuffixServerAndPort) {
    const HostCase& c = GetParam();
    EXPECT_EQ(D::DatabaseNamePrefix(Text(c.host)), c.prefix);
    EXPECT_EQ(D::DatabaseNameSuffix(Text(c.host)), c.suffix);
    std::string server, port;
    D::ServerAndPort(Text(c.host), server, port);
    EXPECT_EQ(server, c.server);
    EXPECT_EQ(port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, MySQLHostField,
    ::testing::Values(HostCase{"A#B%srv:3307", "A", "B", "srv", "3307"},
                      HostCase{"B%A#srv:3307", "A", "B", "srv", "3307"},
                      HostCase{"srv:", "", "", "srv", ""},
                      HostCase{"srv", "", "", "srv", ""},
                      HostCase{"P1#srv", "P1", "", "srv", ""},
                      // tags become part of names: only letters, digits and "_" are kept
                      HostCase{"a`;DROP x#b'c%srv", "aDROPx", "bc", "srv", ""}));

struct NameCase {
    const char* what;
    const char* host;
    const char* expected;
};

// A prefix tag goes before "ZQ8" and a suffix tag right after it, so "A#B%srv" gives "AZQ8B_VL".
// Company databases carry the prefix only. The company number is padded to four digits, "1"
// becoming "0001". Program code "RQ" is written as "BX" in the users name, and "VLX" gives "VLC"
// with no underscore before the year.
TEST(MySQLNames, DatabaseNames) {
    EXPECT_EQ(D::UsersDatabaseName(Text("srv"), "VL"), "ZQ8_VL");
    EXPECT_EQ(D::UsersDatabaseName(Text("srv"), "RQ"), "ZQ8_BX");
    EXPECT_EQ(D::UsersDatabaseName(Text("A#B%srv"), "VL"), "AZQ8B_VL");
    EXPECT_EQ(D::InstallDatabaseName(Text("A#B%srv"), "VL", "X1"), "AZQ8BVLINSTALX1");
    EXPECT_EQ(D::DocumentsDatabaseName(Text("A#B%srv")), "AZQ8B_ZQ8");
    EXPECT_EQ(D::CorrespondenceDatabaseName(Text("srv")), "ZQ8_ZQ8CORRESPONDENCIA");
    EXPECT_EQ(D::CompanyDatabaseName(Text("srv"), "VL", "2018", "1"), "ZQ8_VL_2018_0001");
    EXPECT_EQ(D::CompanyDatabaseName(Text("A#B%srv"), "VL", "2018", "1"), "AZQ8_VL_2018_0001");
    EXPECT_EQ(D::CompanyDatabaseName(Text("srv"), "VLX", "2018", "1"), "ZQ8_VLC2018_0001");
}

// Compares the whole list, so a line that is added, lost or moved fails here. The password is
// scrambled inside the packed text but must reach the connection in clear. Program parameters are
// emptied first because an SSL switch left in them would add further lines.
TEST(MySQLConnection, ParametersInOrder) {
    D::SetProgramParameters({});
    TSqlConnection c;
    D::ConfigureConnection(c, Text("A#B%srv:3307", "jo", "s3cr"), "ZQ8_VL");
    std::vector<std::string> expect{"Port=3307",        "Server=srv",      "Protocol=TCPIP",
                                    "DriverID=MySQL",   "Database=ZQ8_VL", "User_Name=jo",
                                    "Password=s3cr",    "LoginTimeOut=5",  "Compress=True"};
    EXPECT_EQ(c.Params.Lines(), expect);
}

// Passes a bare host without separators: the user and password lines are still written, with empty
// values, while the port and database lines are left out.
TEST(MySQLConnection, HostOnlyGivesEmptyLoginAndNoDatabaseLine) {
    D::SetProgramParameters({});
    TSqlConnection c;
    // Must be gone afterwards, which shows that the parameter list is rebuilt and not appended to.
    c.Params.Add("Stale=1");
    D::ConfigureConnection(c, "srv", "");
    std::vector<std::string> expect{"Server=srv", "Protocol=TCPIP", "DriverID=MySQL", "User_Name=",
                                    "Password=",  "LoginTimeOut=5", "Compress=True"};
    EXPECT_EQ(c.Params.Lines(), expect);
}

// Each pair holds a command line switch and whether it must turn SSL on.
class MySQLSslSwitch : public ::testing::TestWithParam<std::pair<const char*, bool>> {};

// The switch is second in the list, so it has to be found behind an unrelated parameter. When it
// is off, the three values must read as empty.
TEST_P(MySQLSslSwitch, SwitchAddsKeyAndCertificate) {
    D::SetProgramParameters({"-emysql", GetParam().first});
    TSqlConnection c;
    D::ConfigureConnection(c, Text("srv"), "");
    EXPECT_EQ(c.Params.Values("UseSSL"), GetParam().second ? "true" : "");
    EXPECT_EQ(c.Params.Values("SSL_key"), GetParam().second ? "c:\\zqrow\\ZQ8client-key.pem" : "");
    EXPECT_EQ(c.Params.Values("SSL_cert"), GetParam().second ? "c:\\zqrow\\ZQ8client-cert.pem" : "");
    // The parameters are set through the class and outlive this test, so they are emptied again.
    // The checks above are EXPECT and not ASSERT, which lets a failing case still reach this line.
    D::SetProgramParameters({});
}

// The switch needs a leading "/" or "-", ignores case and must match as a whole word: plain "SSL"
// and "/SSLX" leave SSL off.
INSTANTIATE_TEST_SUITE_P(Switches, MySQLSslSwitch,
                         ::testing::Values(std::make_pair("/SSL", true), std::make_pair("/ssl", true),
                                           std::make_pair("-SSL", true), std::make_pair("SSL", false),
                                           std::make_pair("/SSLX", false)));

// ---- column rules --------------------------------------------------------------------------

struct ColumnCase {
    const char* name;
    // Key 0 is a plain column and 3 an auto-increment one. With 1 or 2 a text column loses its
    // default, and key 1 takes NOT NULL off a number column.
    uint8_t type, key;
    uint16_t length;
    uint8_t decimals;
    // Null means that no default was given; a plain text column then still gets DEFAULT ''.
    Variant def;
    const char* expected;
};

class MySQLColumnType : public ::testing::TestWithParam<ColumnCase> {};

// The finished text comes back through the last argument and is compared exactly, down to the
// blank that ends the AUTO_INCREMENT form.
TEST_P(MySQLColumnType, ColumnText) {
    const ColumnCase& c = GetParam();
    tZQ8BD_DriverMySQL d;
    std::string t;
    d.ColumnType(c.name, c.type, c.key, c.length, c.decimals, c.def, 0, t);
    EXPECT_EQ(t, c.expected);
}

// Whole numbers turn from INT to BIGINT between lengths 9 and 10, since a 32-bit INT ends at
// 2147483647 and cannot hold every ten-digit number. Type 2 is an INT without decimals at length 2
// but DECIMAL(12,2) with two decimals. Type 5 ignores its default and is a LONGBLOB, except for
// the column name P_NOMBRES, which gives LONGTEXT. The length 65535 is the largest its 16-bit
// field can hold.
INSTANTIATE_TEST_SUITE_P(
    Rules, MySQLColumnType,
    ::testing::Values(ColumnCase{"A", 0, 0, 40, 0, Variant::Null(), "VARCHAR(40) DEFAULT ''"},
                      ColumnCase{"A", 0, 1, 40, 0, Variant::Null(), "VARCHAR(40)"},
                      ColumnCase{"A", 0, 2, 40, 0, Variant::Null(), "VARCHAR(40)"},
                      ColumnCase{"A", 0, 0, 5, 0, Variant(std::string("x'y")), "VARCHAR(5) DEFAULT 'x\\'y'"},
                      ColumnCase{"A", 1, 0, 9, 0, Variant(0), "INT NOT NULL DEFAULT 0"},
                      ColumnCase{"A", 1, 0, 10, 0, Variant(0), "BIGINT NOT NULL DEFAULT 0"},
                      ColumnCase{"A", 1, 3, 10, 0, Variant(0), "BIGINT NOT NULL AUTO_INCREMENT "},
                      ColumnCase{"A", 2, 1, 2, 0, Variant(0), "INT DEFAULT 0"},
                      ColumnCase{"A", 2, 0, 12, 2, Variant(0), "DECIMAL(12,2) NOT NULL DEFAULT 0"},
                      ColumnCase{"A", 3, 0, 13, 2, Variant(0), "DECIMAL(13,2) NOT NULL DEFAULT 0"},
                      ColumnCase{"A", 4, 0, 4, 0, Variant(0), "INT NOT NULL DEFAULT 0"},
                      ColumnCase{"A", 5, 0, 10, 0, Variant(1), "LONGBLOB"},
                      ColumnCase{"P_NOMBRES", 5, 0, 10, 0, Variant(1), "LONGTEXT"},
                      ColumnCase{"A", 6, 0, 8, 0, Variant::Null(), "DATE"},
                      ColumnCase{"A", 7, 0, 8, 0, Variant::Null(), "TIME"},
                      ColumnCase{"A", 8, 0, 8, 0, Variant::Null(), "DATETIME"},
                      ColumnCase{"A", 0, 0, 65535, 0, Variant::Null(), "VARCHAR(65535) DEFAULT ''"}));

// Code 9 is one past the highest code in the table above. FAIL returns from the test and does not
// throw, so the catch block cannot swallow it.
TEST(MySQLColumnType, UnknownTypeCodeRaises) {
    tZQ8BD_DriverMySQL d;
    std::string t;
    try {
        d.ColumnType("A", 9, 0, 1, 0, Variant::Null(), 0, t);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Falta caso de tipo");
    }
}

// ---- table scripts --------------------------------------------------------------------------

tZQ8DefTaula SampleTable() {
    // Builds a new field list on each call, so a test may change its copy freely. The AddField
    // arguments are name, type, key, length and decimals, in the same order as in ColumnCase; C_ID
    // has key 2 and so becomes the primary key.
    tZQ8DefTaula t;
    t.Name = "T";
    t.Fields = std::make_shared<tZQ8DefinicioCamps>();
    t.Fields->AddField("C_ID", 1, 2, 2, 0);
    t.Fields->AddField("C_NOM", 0, 0, 40, 0);
    t.Fields->AddField("C_IMP", 3, 0, 13, 2);
    t.Fields->AddField("C_FEC", 6, 0, 8, 0);
    return t;
}

// Phase 3 asks for table and foreign keys together; as this table has no foreign keys, the CREATE
// statement is all that comes out. Every column after the first starts with a comma, and so does
// the key clause.
TEST(MySQLTableScript, BothPhasesOfAPlainTable) {
    tZQ8BD_DriverMySQL d;
    std::string s;
    d.BuildTableScript(SampleTable(), 3, s);
    EXPECT_EQ(s,
              "CREATE TABLE `T` (\r\n"
              "`C_ID` INT\r\n"
              ",`C_NOM` VARCHAR(40) DEFAULT ''\r\n"
              ",`C_IMP` DECIMAL(13,2) NOT NULL DEFAULT 0\r\n"
              ",`C_FEC` DATE\r\n"
              ",PRIMARY KEY (C_ID)\r\n"
              ")\r\n"
              "ENGINE = INNODB CHARACTER SET utf8 COLLATE utf8_spanish_ci;\r\n");
}

// Commas separate the foreign keys, so columns within one are separated by ";" and become commas
// in the SQL. A leading "*" selects ON DELETE CASCADE in place of NO ACTION. The constraint name
// joins table and local columns, with ";" turned into "_": "A;B" ends in "A_B".
TEST(MySQLTableScript, ForeignKeysOnlyInPhaseTwo) {
    tZQ8DefTaula t = SampleTable();
    t.Name = "CORRESPGES";
    t.ForeignKeys = "*G_USUARIO|USUARIOS(U_CODIGO),A;B|OTRA(X;Y)";
    tZQ8BD_DriverMySQL d;
    std::string s;
    d.BuildTableScript(t, 2, s);
    EXPECT_EQ(s,
              "ALTER TABLE CORRESPGES\r\nADD CONSTRAINT FOREIGN_KEY_CORRESPGESG_USUARIO\r\n"
              "FOREIGN KEY (G_USUARIO)\r\nREFERENCES USUARIOS(U_CODIGO)\r\nON DELETE CASCADE\r\nON UPDATE CASCADE;\r\n"
              "ALTER TABLE CORRESPGES\r\nADD CONSTRAINT FOREIGN_KEY_CORRESPGESA_B\r\n"
              "FOREIGN KEY (A,B)\r\nREFERENCES OTRA(X,Y)\r\nON DELETE NO ACTION\r\nON UPDATE CASCADE;\r\n");
    // Reuses the string that holds the phase 2 text, so this also shows that the script replaces
    // earlier content.
    d.BuildTableScript(t, 1, s);
    EXPECT_EQ(s.find("FOREIGN"), std::string::npos);
}

// "FOREIGN_KEY_" and the table name take 12 characters each, which leaves 7 of the 31 for the
// column: "LOCALCO".
TEST(MySQLTableScript, LongConstraintNameIsCutTo31) {
    tZQ8DefTaula t = SampleTable();
    t.Name = "ABCDEFGHIJKL";
    t.ForeignKeys = "LOCALCOLUMNNAME|X(Y)";
    tZQ8BD_DriverMySQL d;
    std::string s;
    d.BuildTableScript(t, 2, s);
    // The line break in the searched text matters: without it a longer, uncut name would match as
    // well.
    EXPECT_NE(s.find("ADD CONSTRAINT FOREIGN_KEY_ABCDEFGHIJKLLOCALCO\r\n"), std::string::npos) << s;
}

// MySQL refuses a DEFAULT on an AUTO_INCREMENT column and demands that the column be a key, so
// both halves of the searched text are needed.
TEST(MySQLTableScript, AutoIncrementKeyTakesNoDefault) {
    tZQ8DefTaula t;
    t.Name = "S";
    t.Fields = std::make_shared<tZQ8DefinicioCamps>();
    t.Fields->AddField("S_ID", 1, 3, 10, 0);
    tZQ8BD_DriverMySQL d;
    std::string s;
    d.BuildTableScript(t, 1, s);
    EXPECT_NE(s.find("`S_ID` BIGINT NOT NULL AUTO_INCREMENT \r\n,PRIMARY KEY (S_ID)"), std::string::npos) << s;
}

// ---- values --------------------------------------------------------------------------------

struct QuoteCase {
    // Becomes part of the test's name, so it must be unique and hold letters and digits only.
    const char* name;
    Variant value;
    const char* expected;
};

class MySQLQuoteValue : public ::testing::TestWithParam<QuoteCase> {};

// Gives the value as it would stand in a statement: text and dates come with their quotes, numbers
// without.
TEST_P(MySQLQuoteValue, Literal) {
    tZQ8BD_DriverMySQL d;
    std::string t;
    d.QuoteValue(GetParam().value, t);
    EXPECT_EQ(t, GetParam().expected);
}

// Backslashes must be doubled before quotes are escaped; the other way round, the backslash added
// before the quote in "O'Neil" would itself be doubled and the quote would end the literal. The
// date carries 0.75 of a day, 18:00, which is dropped. Currency counts ten-thousandths, so raw
// 125000 is 12.5, written with a point.
INSTANTIATE_TEST_SUITE_P(
    Values, MySQLQuoteValue,
    ::testing::Values(QuoteCase{"BackslashFirst", Variant(std::string("O'Neil\\x")), "'O\\'Neil\\\\x'"},
                      QuoteCase{"DoubleQuote", Variant(std::string("a\"b")), "'a\\\"b'"},
                      QuoteCase{"Date", Variant::Date(EncodeDate(2018, 1, 5) + 0.75), "'2018-01-05'"},
                      QuoteCase{"Currency", Variant(Currency::FromRaw(125000)), "12.5"},
                      QuoteCase{"NegativeCurrency", Variant(Currency::FromRaw(-10001)), "-1.0001"},
                      QuoteCase{"Integer", Variant(42), "42"},
                      QuoteCase{"FloatIsWhole", Variant(7.0), "7"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- listing statements ----------------------------------------------------------------------

TEST(MySQLListingSql, PatternsEscapeCallerText) {
    // In a LIKE pattern "_" matches any single character, so the underscores of the name are
    // escaped. The bare "%" stays as the wildcard, here for year and company, in the next pattern
    // for the year alone.
    EXPECT_EQ(D::CompaniesPattern("A", "VL", ""), "\"AZQ8\\_VL\\_%\"");
    EXPECT_EQ(D::ExercisesPattern("", "VL", "0001"), "\"ZQ8\\_VL\\_%\\_0001\"");
    // wildcards and quotes of a company text are literal characters
    EXPECT_EQ(D::ExercisesPattern("", "VL", "%\"x"), "\"ZQ8\\_VL\\_%\\_\\%\\\"x\"");
}

// Each entry gives one SELECT that carries its own year and company as literals, so a result row
// can be told apart from the others. The 80 characters compared cover the first SELECT, the UNION
// with its carriage return and the next SELECT word; the final check finds the twelfth database.
TEST(MySQLListingSql, CompanyNamesQueryNamesEveryEntryQuoted) {
    std::vector<std::pair<std::string, std::string>> e;
    for (int i = 1; i <= 12; ++i) e.emplace_back("2018", ZQ8Funcions::PadZero4(std::to_string(i)));
    std::string sql = D::CompanyNamesSql("", "VL", e);
    EXPECT_EQ(sql.substr(0, 80),
              std::string("SELECT '2018','0001',I_EMPRESA,'OK' FROM `ZQ8_VL_2018_0001`.`VLINI` UNION\rSELECT '").substr(0, 80));
    EXPECT_NE(sql.find("`ZQ8_VL_2018_0012`.`VLINI`"), std::string::npos);
}

// Both sides are lowered, so the count does not depend on the case in which the server reports the
// name.
TEST(MySQLListingSql, CountUsersQuotesTheName) {
    EXPECT_EQ(D::CountUsersSql("ZQ8_VL_2018_0001"),
              "SELECT COUNT(*) FROM information_schema.processlist WHERE lower(db)=lower('ZQ8_VL_2018_0001')");
    EXPECT_EQ(D::CountUsersSql("a'b"),
              "SELECT COUNT(*) FROM information_schema.processlist WHERE lower(db)=lower('a\\'b')");
}

// The factory returns a base pointer, so the cast is what proves the real type. ASSERT ends the
// test before a null pointer would be used.
TEST(MySQLFactory, EngineCodeOneGivesTheMySQLDriver) {
    auto d = CreateZQ8Driver(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->EngineKind, 1);
    EXPECT_NE(dynamic_cast<tZQ8BD_DriverMySQL*>(d.get()), nullptr);
}

}  // namespace
