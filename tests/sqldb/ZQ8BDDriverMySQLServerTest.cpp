// The MySQL driver on a real MariaDB server: common databases, company
// databases, renaming and listings. Test databases carry the name prefix
// "ZQT", so they never meet a real product's.
#include <gtest/gtest.h>

#include <string>

#include "platform/sql/SqlScript.h"
#include "sqldb/ZQ8BDDriverMySQL.h"
#include "sqldb/ZQ8DefsFuncions.h"
#include "tests/platform/sql/MyTestServer.h"

namespace {

// Runs the MySQL driver against a live server and checks the outcome with MyClient, apart from the
// driver's own connections. Calls take a connection text from ConnText, mostly with a product code
// and, for company databases, an exercise and a company number that is padded to four digits in
// the database name. Failures come back in different ways: a flag, a false or empty result, a
// return code or an exception. Each test starts after the databases with the test prefix were
// dropped, which lets several of them expect an empty list.
std::string P() { return MyTestPrefix("ZQT"); }

// Builds prefix#host:port, then the user and the scrambled password, with the byte 01 between the
// parts. An empty argument means the password from the environment, so a test that wants a refused
// login must pass some other non-empty text.
std::string ConnText(const std::string& password = "") {
    return "" + P() + "#" + MyEnv("ZQ_MY_HOST") + ":" + MyEnv("ZQ_MY_PORT") + "\x01" + MyEnv("ZQ_MY_USER") + "\x01" +
           ZQ8Funcions::ScrambleText(password.empty() ? MyEnv("ZQ_MY_PASSWORD") : password);
}

void DropTestDatabases() { MyDropDatabases("" + P() + ""); }

class MySQLDriverServer : public ::testing::Test {
protected:
    // The program parameters are static, so they are reset here to keep one test's settings out of
    // the next. Dropping before the test as well as after it clears what an interrupted run left
    // behind.
    void SetUp() override {
        REQUIRE_MY_SERVER();
        tZQ8BD_DriverMySQL::SetProgramParameters({});
        DropTestDatabases();
    }
    void TearDown() override {
        if (MyTestServerReady()) DropTestDatabases();
    }
    tZQ8BD_DriverMySQL d;
};

// ---- users database ---------------------------------------------------------------

struct UsersCase {
    const char* code;
    // Given separately because it does not always follow from the code: RQ opens the database
    // ending in ZQ8_BX.
    std::string database;
    const char* tables;      // as SHOW TABLES lists them
    const char* supervisor;  // a few columns of the row
    const char* column;      // a column of the row, and its value
};

class MySQLUsersDatabase : public MySQLDriverServer, public ::testing::WithParamInterface<UsersCase> {};

TEST_P(MySQLUsersDatabase, CreatedWithTablesAndSupervisor) {
    const UsersCase& c = GetParam();
    TSqlConnection conn;
    bool accepted = false;
    d.OpenUsersDatabase(ConnText(), c.code, conn, accepted, true);
    EXPECT_TRUE(accepted);
    EXPECT_TRUE(conn.Connected());
    EXPECT_EQ(MyClient("SHOW TABLES;", c.database), c.tables);
    EXPECT_EQ(MyClient("SELECT U_CODIGO, U_NOMBRE, U_SUPER, U_IDIOMA, U_DISCDUP FROM USUARIOS;", c.database),
              c.supervisor);
    // The expected text is one row with the value 0. Three characters are enough to tell it from a
    // longer value or a second row, and keep a failure message short. NULL would fail too.
    EXPECT_EQ(MyClient(std::string("SELECT ") + c.column + " FROM USUARIOS;", c.database).substr(0, 3), "0\n");
}

INSTANTIATE_TEST_SUITE_P(
    Products, MySQLUsersDatabase,
    ::testing::Values(
        UsersCase{"VL", "" + P() + "ZQ8_VL", "ACCESOS\nBLQ\nCONFIG\nCORRESPGES\nDOCUMENTOS\nMACROS\nUSUARIOS\n",
                  "X\tSupervisor\tS\t1\tC\n", "U_FRECR_B"},
        UsersCase{"RQ", "" + P() + "ZQ8_BX", "ACCESOS\nBLQ\nCONFIG\nCORRESPGES\nDOCUMENTOS\nMACROS\nUSUARIOS\n",
                  "X\tSupervisor\tS\t1\tC\n", "LENGTH(U_ICONOS_M)"},
        UsersCase{"QF", "" + P() + "ZQ8_QF",
                  "ACCESOS\nBLQ\nCFGDSP\nCONFIG\nCONFIGIMPORT\nCORRESPGES\nDOCUMENTOS\nMACROS\nUSUARIOS\n",
                  "X\tSupervisor\tS\t1\tC\n", "U_FPARP_B"}),
    [](const auto& info) { return std::string(info.param.code); });

TEST_F(MySQLDriverServer, WrongPasswordIsARefusedLogin) {
    TSqlConnection conn;
    // Starts as true, so the check below passes only if the driver sets it to false.
    bool accepted = true;
    d.OpenUsersDatabase(ConnText("wrong-password"), "VL", conn, accepted, true);
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(conn.Connected());
    // TestConnection tells three outcomes apart in these tests: 2 for a refused login, 0 for a
    // server that can't be reached and 1 for success.
    EXPECT_EQ(d.TestConnection(ConnText("wrong-password"), "VL"), 2);
    EXPECT_EQ(MyClient("SHOW DATABASES LIKE '" + P() + "%';"), "");
}

TEST_F(MySQLDriverServer, UnreachableServerLeavesTheConnectionOff) {
    std::string text = "" + P() + "#127.0.0.1:1\x01zq\x01";
    TSqlConnection conn;
    // Starts as false and must come back true: a server that does not answer has not refused the
    // login, so callers must look at Connected as well.
    bool accepted = false;
    d.OpenUsersDatabase(text, "VL", conn, accepted, true);
    EXPECT_TRUE(accepted);
    EXPECT_FALSE(conn.Connected());
    EXPECT_EQ(d.TestConnection(text, "VL"), 0);
}

TEST_F(MySQLDriverServer, TestConnectionCreatesTheMissingUsersDatabase) {
    // There is no create argument here; the call makes the missing database by itself.
    EXPECT_EQ(d.TestConnection(ConnText(), "VL"), 1);
    EXPECT_EQ(MyClient("SHOW DATABASES LIKE '" + P() + "ZQ8_VL';"), "" + P() + "ZQ8_VL\n");
}

TEST_F(MySQLDriverServer, MissingUsersDatabaseWithoutCreateRaises) {
    TSqlConnection conn;
    bool accepted = false;
    EXPECT_THROW(d.OpenUsersDatabase(ConnText(), "VL", conn, accepted, false), ESqlError);
    EXPECT_EQ(MyClient("SHOW DATABASES LIKE '" + P() + "%';"), "");
}

struct UpgradeCase {
    const char* code;
    const char* drop;       // columns dropped before reopening
    const char* expected;   // those columns present afterwards, in order
};

class MySQLUsersUpgrade : public MySQLDriverServer, public ::testing::WithParamInterface<UpgradeCase> {};

TEST_P(MySQLUsersUpgrade, MissingColumnsAreAddedBack) {
    const UpgradeCase& c = GetParam();
    std::string db = std::string("" + P() + "ZQ8_") + c.code;
    {
        TSqlConnection conn;
        bool accepted = false;
        d.OpenUsersDatabase(ConnText(), c.code, conn, accepted, true);
        ASSERT_TRUE(conn.Connected());
    }
    // The first connection is closed by the end of its block. Dropping the columns then imitates a
    // users database from before they existed.
    MyClient(std::string("ALTER TABLE USUARIOS ") + c.drop + ";", db);
    TSqlConnection conn;
    bool accepted = false;
    // Reopens with creation switched off, so adding missing columns must not depend on that flag.
    d.OpenUsersDatabase(ConnText(), c.code, conn, accepted, false);
    EXPECT_TRUE(conn.Connected());
    // The list names the columns of all three cases, so the exact result also shows that a product
    // gets none of the others' columns: VL, for example, must not gain U_ICONOS_M. The expected
    // names are in alphabetical order because of the ORDER BY.
    EXPECT_EQ(MyClient("SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA='" + db +
                       "' AND COLUMN_NAME IN ('U_A_ACTIVO','U_LTF_COD','U_LTF_CFG','U_TPTDMV','U_TPTDMH','U_ICONOS_M') "
                       "ORDER BY COLUMN_NAME;"),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Products, MySQLUsersUpgrade,
    ::testing::Values(UpgradeCase{"VL", "DROP U_A_ACTIVO", "U_A_ACTIVO\n"},
                      UpgradeCase{"BX", "DROP U_A_ACTIVO, DROP U_ICONOS_M", "U_A_ACTIVO\nU_ICONOS_M\n"},
                      UpgradeCase{"QF", "DROP U_A_ACTIVO, DROP U_LTF_COD, DROP U_LTF_CFG, DROP U_TPTDMV, DROP U_TPTDMH",
                                  "U_A_ACTIVO\nU_LTF_CFG\nU_LTF_COD\nU_TPTDMH\nU_TPTDMV\n"}),
    [](const auto& info) { return std::string(info.param.code); });

// ---- the other common databases ----------------------------------------------------------

TEST_F(MySQLDriverServer, InstallDocumentsAndCorrespondenceDatabases) {
    TSqlConnection a, b, c;
    d.OpenInstallDatabase(ConnText(), "VL", "1", a);
    d.OpenDocumentsDatabase(ConnText(), b);
    d.OpenCorrespondenceDatabase(ConnText(), c);
    EXPECT_TRUE(a.Connected() && b.Connected() && c.Connected());
    EXPECT_EQ(MyClient("SHOW TABLES;", "" + P() + "ZQ8VLINSTAL1"), "CONFIG\nINSTAL\n");
    EXPECT_EQ(MyClient("SELECT C_ID, C_ACTIVO, C_INTER, C_ULT_C FROM CONFIG;", "" + P() + "ZQ8VLINSTAL1"), "1\tS\tNULL\tNULL\n");
    EXPECT_EQ(MyClient("SHOW TABLES;", "" + P() + "ZQ8_ZQ8"), "ANEXOS\nCODPOST\nTEXTOS\n");
    EXPECT_EQ(MyClient("SHOW TABLES;", "" + P() + "ZQ8_ZQ8CORRESPONDENCIA"), "SPOOLER\nTQCFG\n");
    // opened again: found, not created twice
    TSqlConnection again;
    d.OpenDocumentsDatabase(ConnText(), again);
    EXPECT_TRUE(again.Connected());
}

// ---- company databases ----------------------------------------------------------------------

TEST_F(MySQLDriverServer, CreateConnectCountAndDropCompany) {
    TSqlConnection conn;
    // An empty exercise is refused with false, before the valid call creates the database.
    EXPECT_FALSE(d.CreateCompanyDatabase(ConnText(), "VL", "", "1", "C", conn));
    ASSERT_TRUE(d.CreateCompanyDatabase(ConnText(), "VL", "2018", "1", "C", conn));
    EXPECT_TRUE(conn.Connected());
    EXPECT_EQ(MyClient("SELECT DEFAULT_CHARACTER_SET_NAME, DEFAULT_COLLATION_NAME FROM information_schema.SCHEMATA "
                       "WHERE SCHEMA_NAME='" + P() + "ZQ8_VL_2018_0001';"),
              "utf8mb3\tutf8mb3_spanish_ci\n");
    // an existing database is not created again
    TSqlConnection other;
    EXPECT_FALSE(d.CreateCompanyDatabase(ConnText(), "VL", "2018", "1", "C", other));
    EXPECT_FALSE(other.Connected());
    TSqlConnection c2;
    // Uses the padded number where the creation used "1"; both must lead to the database ending in
    // 2018_0001.
    d.ConnectCompanyDatabase(ConnText(), "VL", "2018", "0001", "C", c2);
    EXPECT_TRUE(c2.Connected());
    // Both conn and c2 are connected to the company, hence at least 2. The check is not exact, so
    // other sessions do no harm.
    EXPECT_GE(d.CountDatabaseUsers(conn, "VL", ConnText(), "2018", "1", "C"), 2);
    c2.Close();
    conn.Close();
    EXPECT_TRUE(d.DropCompanyDatabase(ConnText(), "VL", "2018", "1", "C"));
    EXPECT_FALSE(d.DropCompanyDatabase(ConnText(), "VL", "2018", "1", "C"));
    TSqlConnection c3;
    d.ConnectCompanyDatabase(ConnText(), "VL", "2018", "1", "C", c3);
    EXPECT_FALSE(c3.Connected());
}

// Creates a company with a one-column VLINI table, where ListCompanyNames finds the name. The
// connection is local and ends with the function. ASSERT_TRUE leaves just this helper, so a caller
// goes on after a failed creation.
void MakeCompany(tZQ8BD_DriverMySQL& d, const std::string& ex, const std::string& co, const std::string& name) {
    TSqlConnection c;
    ASSERT_TRUE(d.CreateCompanyDatabase(ConnText(), "VL", ex, co, "C", c));
    c.ExecSQL("CREATE TABLE VLINI (I_EMPRESA VARCHAR(40))");
    c.ExecSQL("INSERT INTO VLINI VALUES (?)", {TSqlValue::FromText(name)});
}

TEST_F(MySQLDriverServer, ListingsOfExercisesCompaniesAndNames) {
    // The trailing blanks must be gone from the listed name, which is expected as "Uno S.L."
    // below.
    MakeCompany(d, "2018", "1", "Uno S.L.  ");
    MakeCompany(d, "2019", "1", "Uno S.L.");
    MakeCompany(d, "2019", "2", "Se\xF1or Dos");
    // Has the shape of a company database but no numeric exercise, so the listings must pass over
    // it.
    MyClient("CREATE DATABASE " + P() + "ZQ8_VL_20XX_0001;");
    TSqlConnection conn;
    tZQ8BD_DriverMySQL::ConfigureConnection(conn, ConnText(), "");
    conn.Open();
    auto ex = d.ListExercises(ConnText(), "VL", "C", conn, "0001");
    EXPECT_EQ(ex->GetText(), "2018\r\n2019\r\n");
    auto all = d.ListExercises(ConnText(), "VL", "C", conn, "");
    EXPECT_EQ(all->GetText(), "2018\r\n2019\r\n");
    auto cos = d.ListCompanies(ConnText(), "VL", "C", conn, "2019");
    EXPECT_EQ(cos->GetText(), "2019\x01" "0001\x01\r\n2019\x01" "0002\x01\r\n");
    // The list is both input and output. A line goes in as exercise and company and comes back
    // with the number padded, the name and OK added: 2018 and 1 become 2018, 0001, Uno S.L., OK.
    // IndexOf is used because the order of the result is not part of the check.
    TStringList names;
    names.Add("2019\x01" "2\x01");
    names.Add("2018\x01" "1\x01");
    d.ListCompanyNames(ConnText(), "VL", "C", conn, names);
    EXPECT_EQ(names.Count(), 2);
    EXPECT_GE(names.IndexOf("2018\x01" "0001\x01Uno S.L.\x01OK"), 0);
    EXPECT_GE(names.IndexOf("2019\x01" "0002\x01Se\xF1or Dos\x01OK"), 0);
}

TEST_F(MySQLDriverServer, CompanyNamesOfMoreThanTenCompaniesAreAllListed) {
    TStringList names;
    // Twelve companies take the list past ten, and the last one, 0012, is looked up to show that
    // the end of the list is not lost.
    for (int i = 1; i <= 12; ++i) {
        MakeCompany(d, "2020", std::to_string(i), "Empresa " + std::to_string(i));
        names.Add("2020\x01" + std::to_string(i) + "\x01");
    }
    TSqlConnection conn;
    tZQ8BD_DriverMySQL::ConfigureConnection(conn, ConnText(), "");
    conn.Open();
    d.ListCompanyNames(ConnText(), "VL", "C", conn, names);
    EXPECT_EQ(names.Count(), 12);
    EXPECT_GE(names.IndexOf("2020\x01" "0012\x01" "Empresa 12\x01OK"), 0);
}

TEST_F(MySQLDriverServer, FailuresGiveEmptyResultsInsteadOfRaising) {
    MakeCompany(d, "2018", "1", "Uno");
    TSqlConnection conn;
    tZQ8BD_DriverMySQL::ConfigureConnection(conn, ConnText(), "");
    conn.Open();
    TStringList names;
    names.Add("2018\x01" "1\x01");
    names.Add("2018\x01" "9\x01");   // no such company: left out, the others are listed
    d.ListCompanyNames(ConnText(), "VL", "C", conn, names);
    EXPECT_EQ(names.GetText(), "2018\x01" "0001\x01" "Uno\x01OK\r\n");
    conn.Close();
    EXPECT_EQ(d.CountDatabaseUsers(conn, "VL", ConnText(), "2018", "1", "C"), 0);
    TSqlConnection refused;
    d.ConnectCompanyDatabase(ConnText("wrong"), "VL", "2018", "1", "C", refused);
    EXPECT_FALSE(refused.Connected());
    EXPECT_FALSE(d.DropCompanyDatabase(ConnText("wrong"), "VL", "2018", "1", "C"));
    // The refused drop must have left the company and its data in place.
    EXPECT_EQ(MyClient("SELECT I_EMPRESA FROM VLINI;", "" + P() + "ZQ8_VL_2018_0001"), "Uno\n");
}

TEST_F(MySQLDriverServer, RenameMovesTablesAndDropsTheSource) {
    MakeCompany(d, "2018", "1", "Uno");
    // RenameDatabase returns 0 on success; the tests below expect 1 when the target exists and 3
    // when the source is missing. In those two cases nothing may be moved, dropped or created.
    EXPECT_EQ(d.RenameDatabase(ConnText(), "VL", "2018", "1", "VL", "7", "C"), 0);
    EXPECT_EQ(MyClient("SHOW DATABASES LIKE '" + P() + "ZQ8_VL_2018_%';"), "" + P() + "ZQ8_VL_2018_0007\n");
    EXPECT_EQ(MyClient("SELECT I_EMPRESA FROM VLINI;", "" + P() + "ZQ8_VL_2018_0007"), "Uno\n");
}

TEST_F(MySQLDriverServer, RenameNeverDropsAnExistingTarget) {
    MakeCompany(d, "2018", "1", "Uno");
    MakeCompany(d, "2018", "2", "Dos");
    EXPECT_EQ(d.RenameDatabase(ConnText(), "VL", "2018", "1", "VL", "2", "C"), 1);
    EXPECT_EQ(MyClient("SELECT I_EMPRESA FROM VLINI;", "" + P() + "ZQ8_VL_2018_0002"), "Dos\n");
    EXPECT_EQ(MyClient("SELECT I_EMPRESA FROM VLINI;", "" + P() + "ZQ8_VL_2018_0001"), "Uno\n");
}

TEST_F(MySQLDriverServer, RenameOfAMissingSourceTouchesNothing) {
    EXPECT_EQ(d.RenameDatabase(ConnText(), "VL", "2018", "1", "VL", "2", "C"), 3);
    EXPECT_EQ(MyClient("SHOW DATABASES LIKE '" + P() + "%';"), "");
}

}  // namespace

namespace {

// A company database that refuses the connection is there all the same: only
// the server's "unknown database" counts as missing.
TEST_F(MySQLDriverServer, CompanyDatabaseThatRefusesTheLoginIsNotMissing) {
    // Hides the fixture's driver of the same name, so the state checked below comes from the calls
    // in this test alone.
    tZQ8BD_DriverMySQL d;
    TSqlConnection c;
    d.ConnectCompanyDatabase(ConnText(), "VL", "2019", "5", "C", c);
    EXPECT_FALSE(c.Connected());
    EXPECT_TRUE(d.CompanyDatabaseMissing);
    ASSERT_TRUE(d.CreateCompanyDatabase(ConnText(), "VL", "2019", "5", "C", c));
    c.Close();
    TSqlConnection refused;
    d.ConnectCompanyDatabase(ConnText("wrong-password"), "VL", "2019", "5", "C", refused);
    EXPECT_FALSE(refused.Connected());
    EXPECT_FALSE(d.CompanyDatabaseMissing);
    // What failed is told, with the server's words: the login, not the database.
    EXPECT_EQ(d.CompanyDatabaseState, tZQ8BD_Driver::TCompanyDatabaseState::LoginRefused);
    EXPECT_NE(d.FailureReason.find("Access denied"), std::string::npos) << d.FailureReason;
    TSqlConnection absent;
    // Company 6 was never created, yet the state is LoginRefused and not missing: the server turns
    // the login down before it can say anything about the database.
    d.ConnectCompanyDatabase(ConnText("wrong-password"), "VL", "2019", "6", "C", absent);
    EXPECT_EQ(d.CompanyDatabaseState, tZQ8BD_Driver::TCompanyDatabaseState::LoginRefused);
    // No server at all: no missing database either, and its reason.
    const std::string text = ConnText();
    // Keeps the user and password part, from the first byte 01 onwards, and puts an address with
    // no server in front of it.
    const std::string dead = "127.0.0.1:1" + text.substr(text.find('\x01'));
    TSqlConnection none;
    d.ConnectCompanyDatabase(dead, "VL", "2019", "5", "C", none);
    EXPECT_EQ(d.CompanyDatabaseState, tZQ8BD_Driver::TCompanyDatabaseState::Unreachable);
    EXPECT_FALSE(d.CompanyDatabaseMissing);
    EXPECT_FALSE(d.FailureReason.empty());
    EXPECT_FALSE(d.CreateCompanyDatabase(dead, "VL", "2019", "5", "C", none));
    EXPECT_FALSE(d.FailureReason.empty()) << "a failed creation has its reason";
    // The same driver object must connect again after the failures, so an earlier state may not
    // stick.
    d.ConnectCompanyDatabase(ConnText(), "VL", "2019", "5", "C", c);
    EXPECT_TRUE(c.Connected());
    EXPECT_EQ(d.CompanyDatabaseLocation(ConnText(), "VL", "2019", "5", "C"), P() + "ZQ8_VL_2019_0005");
    c.Close();
    EXPECT_TRUE(d.DropCompanyDatabase(ConnText(), "VL", "2019", "5", "C"));
}

}  // namespace

namespace {

// A common database this run created and could not fill is dropped, never
// left half made for the next opening to take as complete. A login that may
// create and drop the test's databases but write no row fails the filling of
// the users database (its supervisor row) and of the install database (its
// settings row).
TEST_F(MySQLDriverServer, CommonDatabaseWhoseFillingFailedIsDropped) {
    // The process number keeps the user names of runs at the same time apart.
    const std::string user = "zqfill" + std::to_string(getpid()), password = "fill" + std::to_string(getpid());
    // INSERT is left out on purpose so that the filling fails, while DROP is granted because the
    // driver has to remove the database with this same login.
    MyServerExec({"CREATE USER '" + user + "'@'127.0.0.1' IDENTIFIED BY '" + password + "'",
                  "GRANT CREATE, DROP, SELECT, ALTER, INDEX, REFERENCES ON `" + P() + "%`.* TO '" + user +
                      "'@'127.0.0.1'"});
    // The destructor removes the server user however the test ends, including by an exception or a
    // failed assertion.
    struct DropUser {
        std::string user;
        ~DropUser() { MyServerExec({"DROP USER IF EXISTS '" + user + "'@'127.0.0.1'"}); }
    } dropUser{user};
    const std::string text = P() + "#" + MyEnv("ZQ_MY_HOST") + ":" + MyEnv("ZQ_MY_PORT") + "\x01" + user + "\x01" +
                             ZQ8Funcions::ScrambleText(password);
    const std::string count = "SELECT COUNT(*) FROM information_schema.SCHEMATA WHERE SCHEMA_NAME LIKE '" + P() + "%';";
    {
        TSqlConnection c;
        bool accepted = false;
        EXPECT_ANY_THROW(d.OpenUsersDatabase(text, "VL", c, accepted, true));
        EXPECT_FALSE(c.Connected());
        EXPECT_EQ(MyClient(count), "0\n") << "the half-made users database is still there";
    }
    {
        TSqlConnection c;
        EXPECT_ANY_THROW(d.OpenInstallDatabase(text, "VL", "1", c));
        EXPECT_EQ(MyClient(count), "0\n") << "the half-made install database is still there";
    }
    // the same login with rows allowed fills and keeps them
    MyServerExec({"GRANT INSERT, UPDATE, DELETE ON `" + P() + "%`.* TO '" + user + "'@'127.0.0.1'"});
    // Uses a new connection after the grant, so the added rights apply to it from the login on.
    TSqlConnection c;
    bool accepted = false;
    d.OpenUsersDatabase(text, "VL", c, accepted, true);
    EXPECT_TRUE(c.Connected());
    EXPECT_EQ(MyClient(count), "1\n");
}

}  // namespace
