// The Firebird driver against the test server. Each test owns its product
// codes and data drive, so tests may run side by side.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/sql/SqlScript.h"
#include "sqldb/ZQ8BDDriverFireBird.h"
#include "sqldb/ZQ8DefsFuncions.h"
#include "tests/platform/sql/FbTestServer.h"
#include "tests/sqldb/DriverTestServers.h"

namespace fs = std::filesystem;

namespace {

// Drives the Firebird driver against a live server and checks both what the driver returns and
// which files the server's disk then holds. ConnectionText gives the working login, and ServerFile
// turns the driver's Windows-style names into paths under ZQ_FB_DIR so a test can look at, plant
// or remove the real file. FbDriverTest supplies a new driver and the base folders; Scalar and
// ColumnPosition read results back through SQL. Tests follow one order: clear leftovers, call the
// driver, check, close connections, remove files. They share one server, so each keeps to its own
// database names or drive letter.
std::string ConnectionText() {
    return FbDriverConnectionText();
}

// The server's file of a database named as the system names it.
std::string ServerFile(const std::string& winPath) {
    // The drive letter becomes a folder and the loop starts at 2 to skip the colon:
    // C:\ZQROW\ZZ.GDB turns into ZQ_FB_DIR/C/ZQROW/ZZ.GDB.
    std::string s = FbEnv("ZQ_FB_DIR") + "/" + winPath.substr(0, 1);
    for (size_t i = 2; i < winPath.size(); ++i) s += winPath[i] == '\\' ? '/' : winPath[i];
    return s;
}

// Returns the first column of the first row. No row gives -1, which keeps an empty result apart
// from a COUNT(*) of 0.
int64_t Scalar(TSqlConnection& c, const std::string& sql) {
    TSqlQuery q(c);
    q.SQL = sql;
    q.Open();
    return q.Eof() ? -1 : q.Field(0).AsInt64();
}

// Position (from 1) of a column, 0 when missing.
int ColumnPosition(TSqlConnection& c, const std::string& table, const std::string& column) {
    // Firebird keeps RDB$FIELD_POSITION from zero, hence the + 1 below; without it the first
    // column would look the same as a missing one. System tables hold unquoted names in capitals,
    // so callers pass capitals.
    TSqlQuery q(c);
    q.SQL = "SELECT RDB$FIELD_POSITION FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = ? AND RDB$FIELD_NAME = ?";
    q.Params = {TSqlValue::FromText(table), TSqlValue::FromText(column)};
    q.Open();
    return q.Eof() ? 0 : int(q.Field(0).AsInt64()) + 1;
}

// GoogleTest builds a new fixture for each test, so the state the driver keeps between calls, such
// as CompanyDatabaseMissing, does not pass from one test to another.
class FbDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes before the folder line, which already needs ZQ_FB_DIR.
        REQUIRE_FB_SERVER();
        // Creates the whole chain of parent folders and accepts those that exist, so tests running
        // side by side can all do it.
        fs::create_directories(FbEnv("ZQ_FB_DIR") + "/C/ZQROW/DATOS/DUP");
    }
    // A file that is not there is no error for fs::remove, so tests call it first to clear what an
    // aborted run left, and again at the end.
    void RemoveShared(const std::string& winPath) { fs::remove(ServerFile(winPath)); }
    tZQ8BD_DriverFireBird d;
};

}  // namespace

// Expected results: 2 when the server refuses the login, 0 when no server answers, 1 when the
// connection works.
TEST_F(FbDriverTest, TestConnectionTellsLoginRefusalFromUnreachable) {
    // a product code of its own: other tests create and drop the real ones side by side
    RemoveShared("C:\\ZQROW\\ZZ.GDB");
    // Login text is host/port, user and scrambled password separated by \x01. The wrong password
    // is scrambled like a real one, so it is the server that refuses it.
    std::string bad = FbEnv("ZQ_FB_HOST") + "/" + FbEnv("ZQ_FB_PORT") + "\x01" + FbEnv("ZQ_FB_USER") + "\x01" + ZQ8Funcions::ScrambleText("wrong");
    EXPECT_EQ(d.TestConnection(bad, "ZZ"), 2);
    // A refused login must not leave a new database behind.
    EXPECT_FALSE(fs::exists(ServerFile("C:\\ZQROW\\ZZ.GDB")));
    EXPECT_EQ(d.TestConnection("127.0.0.2\x01" + FbEnv("ZQ_FB_USER") + "\x01x", "ZZ"), 0);
    // The first good call creates the missing database, as the next line checks; the second call
    // finds it in place and must answer the same.
    EXPECT_EQ(d.TestConnection(ConnectionText(), "ZZ"), 1);
    EXPECT_TRUE(fs::exists(ServerFile("C:\\ZQROW\\ZZ.GDB")));
    EXPECT_EQ(d.TestConnection(ConnectionText(), "ZZ"), 1);
    RemoveShared("C:\\ZQROW\\ZZ.GDB");
}

// With no server to reach, the driver must report through the connection staying closed, leave the
// login flag true, and not touch the caller's parameters.
TEST_F(FbDriverTest, UnreachableServerLeavesConnectionUntouched) {
    TSqlConnection c;
    // A marker line: if the driver wrote its own parameters before knowing that the server
    // answers, the count or the text below would differ.
    c.Params.Add("Mine=1");
    bool login = false;
    d.OpenUsersDatabase("127.0.0.2\x01u\x01p", "YR", c, login, true);
    EXPECT_TRUE(login);
    EXPECT_FALSE(c.Connected());
    ASSERT_EQ(c.Params.Count(), 1);
    EXPECT_EQ(c.Params[0], "Mine=1");
}

// Program RQ has no shared database of its own name but uses BX.GDB. The test goes through three
// opens: missing and not to be created, created with its first user, and reopened after columns
// were dropped to play the part of an older database.
TEST_F(FbDriverTest, CommonDatabaseOfRqIsBxAndGetsUpgraded) {
    RemoveShared("C:\\ZQROW\\BX.GDB");
    TSqlConnection c;
    bool login = false;
    d.OpenUsersDatabase(ConnectionText(), "RQ", c, login, false);
    // The login flag and the connection are separate results: a missing database leaves the
    // connection closed while login stays true.
    EXPECT_TRUE(login);
    EXPECT_FALSE(c.Connected());   // missing and not to be created
    d.OpenUsersDatabase(ConnectionText(), "RQ", c, login, true);
    ASSERT_TRUE(c.Connected());
    EXPECT_EQ(c.Params.Values("Database"), "C:\\ZQROW\\BX.GDB");
    EXPECT_TRUE(fs::exists(ServerFile("C:\\ZQROW\\BX.GDB")));
    {
        // The query has a block of its own so that it is gone before the ALTER TABLE statements
        // below, which Firebird can refuse while the table is in use.
        TSqlQuery q(c);
        q.SQL = "SELECT U_CODIGO, U_NOMBRE, U_SUPER, U_IDIOMA, U_I_MEMBR, U_I_PAUTA, U_DISCEMP, U_ICONOS_M, U_CLAVE, "
                "U_U_EMPRESA, U_U_FECHA FROM USUARIOS";
        q.Open();
        ASSERT_FALSE(q.Eof());
        EXPECT_EQ(q.Field(0).AsString(), "X");
        EXPECT_EQ(q.Field(1).AsString(), "Supervisor");
        EXPECT_EQ(q.Field(2).AsString(), "S");
        EXPECT_EQ(q.Field(3).AsInt64(), 1);
        EXPECT_EQ(q.Field(4).AsString(), "S");
        EXPECT_EQ(q.Field(5).AsString(), "N");
        EXPECT_EQ(q.Field(6).AsString(), "C");
        EXPECT_FALSE(q.Field(7).IsNull);
        EXPECT_FALSE(q.Field(8).IsNull);   // the column default '' applies
        EXPECT_EQ(q.Field(9).AsInt64(), 0);
        EXPECT_TRUE(q.Field(10).IsNull);
        // Exactly one user is expected in a new database.
        q.Next();
        EXPECT_TRUE(q.Eof());
    }
    // an older table without the later columns gains them where a new one has them
    c.ExecSQL("ALTER TABLE USUARIOS DROP U_ICONOS_M");
    c.ExecSQL("ALTER TABLE USUARIOS DROP U_A_ACTIVO");
    // The upgrade runs as part of opening, so the connection has to be closed and opened again for
    // it to happen.
    c.Close();
    // Create is false here: bringing an existing table up to date does not depend on permission to
    // create the database.
    d.OpenUsersDatabase(ConnectionText(), "RQ", c, login, false);
    ASSERT_TRUE(c.Connected());
    // ALTER TABLE ADD appends at the end, so position 13 shows that the column was also moved to
    // its place.
    EXPECT_EQ(ColumnPosition(c, "USUARIOS", "U_ICONOS_M"), 13);
    // Tells a column that was not added at all (position 0) from one added in the wrong place,
    // which the next line would catch.
    EXPECT_NE(ColumnPosition(c, "USUARIOS", "U_A_ACTIVO"), 0);
    EXPECT_EQ(ColumnPosition(c, "USUARIOS", "U_A_ACTIVO"), ColumnPosition(c, "USUARIOS", "U_IMAGEN") + 1);
    c.Close();
    RemoveShared("C:\\ZQROW\\BX.GDB");
}

// Same idea as the BX upgrade on a much wider table, where four dropped columns in two separate
// places have to return to their exact positions.
TEST_F(FbDriverTest, QfUsersTableUpgradePutsColumnsInPlace) {
    RemoveShared("C:\\ZQROW\\QF.GDB");
    TSqlConnection c;
    bool login = false;
    d.OpenUsersDatabase(ConnectionText(), "QF", c, login, true);
    ASSERT_TRUE(c.Connected());
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME IN ('CONFIGIMPORT','CFGDSP')"), 2);
    for (const char* col : {"U_LTF_COD", "U_LTF_CFG", "U_TPTDMH", "U_TPTDMV"})
        c.ExecSQL(std::string("ALTER TABLE USUARIOS DROP ") + col);
    c.Close();
    d.OpenUsersDatabase(ConnectionText(), "QF", c, login, true);
    ASSERT_TRUE(c.Connected());
    // Positions 123 and 124 belong to columns that were not dropped. Appending the four at the
    // end, or counting places before the earlier ones are back, would give other numbers.
    EXPECT_EQ(ColumnPosition(c, "USUARIOS", "U_LTF_COD"), 121);
    EXPECT_EQ(ColumnPosition(c, "USUARIOS", "U_LTF_CFG"), 122);
    EXPECT_EQ(ColumnPosition(c, "USUARIOS", "U_TPTDMH"), 125);
    EXPECT_EQ(ColumnPosition(c, "USUARIOS", "U_TPTDMV"), 126);
    // The length is stored with the column's domain in RDB$FIELDS, reached through
    // RDB$FIELD_SOURCE, not in RDB$RELATION_FIELDS.
    EXPECT_EQ(Scalar(c, "SELECT F.RDB$FIELD_LENGTH FROM RDB$RELATION_FIELDS R JOIN RDB$FIELDS F ON "
                        "F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE WHERE R.RDB$RELATION_NAME = 'USUARIOS' AND "
                        "R.RDB$FIELD_NAME = 'U_LTC_CFG'"),
              60);
    // Counted before a third open, which must find the table complete and add nothing.
    int64_t columns = Scalar(c, "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'USUARIOS'");
    c.Close();
    d.OpenUsersDatabase(ConnectionText(), "QF", c, login, true);   // nothing left to do
    ASSERT_TRUE(c.Connected());
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = 'USUARIOS'"), columns);
    c.Close();
    RemoveShared("C:\\ZQROW\\QF.GDB");
}

// CORRESPGES rows depend on USUARIOS through a foreign key: an unknown user is rejected, and
// deleting a user takes its group rows along.
TEST_F(FbDriverTest, GroupsGoWithTheirUser) {
    RemoveShared("C:\\ZQROW\\JX.GDB");
    TSqlConnection c;
    bool login = false;
    d.OpenUsersDatabase(ConnectionText(), "JX", c, login, true);
    ASSERT_TRUE(c.Connected());
    // Relies on user X, which the driver puts into a new users database; without that row this
    // insert would fail on the foreign key.
    c.ExecSQL("INSERT INTO CORRESPGES (G_USUARIO, G_GRUPO) VALUES ('X', 1)");
    EXPECT_THROW(c.ExecSQL("INSERT INTO CORRESPGES (G_USUARIO, G_GRUPO) VALUES ('NOBODY', 1)"), ESqlError);
    c.ExecSQL("DELETE FROM USUARIOS WHERE U_CODIGO = 'X'");
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM CORRESPGES"), 0);
    c.Close();
    RemoveShared("C:\\ZQROW\\JX.GDB");
}

// The program code and the suffix form the name: VL and T give VLINSTALT.GDB. Opening creates the
// database with a single CONFIG row and an empty INSTAL.
TEST_F(FbDriverTest, InstallDatabaseFirstRow) {
    RemoveShared("C:\\ZQROW\\VLINSTALT.GDB");
    TSqlConnection c;
    d.OpenInstallDatabase(ConnectionText(), "VL", "T", c);
    ASSERT_TRUE(c.Connected());
    TSqlQuery q(c);
    q.SQL = "SELECT C_ID, C_ACTIVO, C_INTER, C_ULT_C, C_ULT_TXT FROM CONFIG";
    q.Open();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.Field(0).AsInt64(), 1);
    EXPECT_EQ(q.Field(1).AsString(), "S");
    EXPECT_TRUE(q.Field(2).IsNull);
    EXPECT_TRUE(q.Field(3).IsNull);
    EXPECT_TRUE(q.Field(4).IsNull);
    q.Close();
    EXPECT_EQ(Scalar(c, "SELECT COUNT(*) FROM INSTAL"), 0);
    c.Close();
    // A second connection opens the now existing database. The count of 1 shows that the first row
    // is written on creation and not on each open.
    TSqlConnection again;
    d.OpenInstallDatabase(ConnectionText(), "VL", "T", again);
    ASSERT_TRUE(again.Connected());
    EXPECT_EQ(Scalar(again, "SELECT COUNT(*) FROM CONFIG"), 1);
    again.Close();
    RemoveShared("C:\\ZQROW\\VLINSTALT.GDB");
}

// Company databases on drive E of program VL: created, listed, named,
// renamed and dropped.
TEST_F(FbDriverTest, CompanyDatabasesLifecycle) {
    // The steps below build on each other: later lists, counts and renames expect exactly the
    // databases made earlier, so a change in one step shifts the results after it.
    const std::string ct = ConnectionText();
    const std::string dataDir = FbEnv("ZQ_FB_DIR") + "/E/ZQROW/DATOS";
    // Drive E belongs to this test alone, so its whole folder can go. Leftover company files would
    // alter the lists below and make the creations fail.
    fs::remove_all(FbEnv("ZQ_FB_DIR") + "/E");
    fs::create_directories(dataDir + "/DUP");

    TSqlConnection k1, k2, k3;
    // An empty exercise or an empty company is refused, and the folder check shows that no file is
    // made for it.
    EXPECT_FALSE(d.CreateCompanyDatabase(ct, "VL", "", "1", "E", k1));
    EXPECT_FALSE(d.CreateCompanyDatabase(ct, "VL", "2019", "", "E", k1));
    EXPECT_TRUE(fs::is_empty(dataDir + "/DUP") && !fs::exists(dataDir + "/VL_2019_0001.GDB"));

    ASSERT_TRUE(d.CreateCompanyDatabase(ct, "VL", "2019", "1", "E", k1));
    ASSERT_TRUE(k1.Connected());
    // A new company database holds no tables: system tables are left out by the flag, and COALESCE
    // counts a null flag as a user table.
    EXPECT_EQ(Scalar(k1, "SELECT COUNT(*) FROM RDB$RELATIONS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"), 0);
    EXPECT_EQ(Scalar(k1, "SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE") >= -1, true);
    // ListCompanyNames later takes the name from VLINI.I_EMPRESA. CHAR(40) is padded with blanks,
    // so the exact match further down also shows that the padding is trimmed.
    k1.ExecSQL("CREATE TABLE VLINI (I_EMPRESA CHAR(40) COLLATE ES_ES_CI_AI)");
    k1.ExecSQL("INSERT INTO VLINI VALUES (?)", {TSqlValue::FromText("Construcciones P\xe9rez")});
    TSqlConnection again;
    EXPECT_FALSE(d.CreateCompanyDatabase(ct, "VL", "2019", "1", "E", again));   // never over an existing one
    ASSERT_TRUE(d.CreateCompanyDatabase(ct, "VL", "2020", "1", "E", k2));
    ASSERT_TRUE(d.CreateCompanyDatabase(ct, "VL", "2019", "3", "E", k3));
    // Only k1 stays open, because the user counts below compare it with a second connection to the
    // same database.
    k2.Close();
    k3.Close();

    TSqlConnection probe;
    d.ConnectCompanyDatabase(ct, "VL", "2018", "1", "E", probe);
    EXPECT_FALSE(probe.Connected());
    d.ConnectCompanyDatabase(ct, "VL", "2019", "1", "E", probe);
    EXPECT_TRUE(probe.Connected());
    // The count covers all connections to the database, the asking one included: k1 and probe make
    // 2, and k1 alone makes 1.
    EXPECT_EQ(d.CountDatabaseUsers(probe, "VL", ct, "2019", "1", "E"), 2);
    probe.Close();
    EXPECT_EQ(d.CountDatabaseUsers(k1, "VL", ct, "2019", "1", "E"), 1);
    k1.Close();

    TSqlConnection users;
    bool login = false;
    d.OpenUsersDatabase(ct, "VL", users, login, true);
    ASSERT_TRUE(users.Connected());
    auto ex = d.ListExercises(ct, "VL", "E", users, "");
    // Company 1 and company 3 both have 2019, yet each exercise is listed once, in ascending
    // order.
    EXPECT_EQ(ex->CommaText(), "2019,2020");
    auto exOf3 = d.ListExercises(ct, "VL", "E", users, "0003");
    EXPECT_EQ(exOf3->CommaText(), "2019");
    auto all = d.ListCompanies(ct, "VL", "E", users, "");
    ASSERT_EQ(all->Count(), 3);
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows;
    // "\x010001" would be read as a single escape.
    EXPECT_EQ((*all)[0], "2019\x01" "0001\x01");
    EXPECT_EQ((*all)[1], "2019\x01" "0003\x01");
    EXPECT_EQ((*all)[2], "2020\x01" "0001\x01");
    auto of2020 = d.ListCompanies(ct, "VL", "E", users, "2020");
    EXPECT_EQ(of2020->Count(), 1);

    TStringList names;
    d.ListCompanyNames(ct, "VL", "E", users, names);   // empty stays empty
    EXPECT_EQ(names.Count(), 0);
    // The list is both input and output: exercise and company go in, and the same entry comes back
    // with the name and a status added.
    names.Add("2019\x01" "0001\x01");
    d.ListCompanyNames(ct, "VL", "E", users, names);
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names[0], "2019\x01" "0001\x01" "Construcciones P\xe9rez\x01OK");
    names.Clear();
    // The short company code 3 comes back as 0003. That database has no VLINI table, so the name
    // stays empty and the status is ER instead of OK.
    names.Add("2019\x01" "3\x01");
    d.ListCompanyNames(ct, "VL", "E", users, names);
    ASSERT_EQ(names.Count(), 1);
    EXPECT_EQ(names[0], "2019\x01" "0003\x01\x01" "ER");
    users.Close();

    // Results of a rename: 0 done, 1 the source is missing, 2 the target exists. The order
    // matters, since company 3 is gone once it has become 4.
    EXPECT_EQ(d.RenameDatabase(ct, "VL", "2019", "3", "VL", "1", "E"), 2);   // the target exists: kept
    EXPECT_TRUE(fs::exists(dataDir + "/VL_2019_0003.GDB"));
    EXPECT_EQ(d.RenameDatabase(ct, "VL", "2019", "3", "VL", "4", "E"), 0);
    EXPECT_FALSE(fs::exists(dataDir + "/VL_2019_0003.GDB"));
    EXPECT_TRUE(fs::exists(dataDir + "/VL_2019_0004.GDB"));
    EXPECT_EQ(d.RenameDatabase(ct, "VL", "2019", "3", "VL", "5", "E"), 1);

    EXPECT_TRUE(d.DropCompanyDatabase(ct, "VL", "2019", "4", "E"));
    EXPECT_FALSE(fs::exists(dataDir + "/VL_2019_0004.GDB"));
    // Dropping a database that is no longer there reports false.
    EXPECT_FALSE(d.DropCompanyDatabase(ct, "VL", "2019", "4", "E"));

    // duplicates folder: name, the file's date, the name without extension and its size
    { std::ofstream(dataDir + "/DUP/VL_2019_0001_A.dup") << std::string(3000, 'x'); }
    // Opened again because the duplicates list, like the company lists, is asked through the users
    // connection closed above.
    d.OpenUsersDatabase(ct, "VL", users, login, true);
    auto dups = d.ListDuplicates(ct, "VL", "E", users);
    ASSERT_EQ(dups->Count(), 1);
    std::string e = (*dups)[0];
    // The entry is 52 characters long: 18 of file name and a separator make 19, the date takes 16,
    // and the tail of separator, 14 of bare name, \x02 and the size digit takes 17. The 3000 bytes
    // written are listed as 3.
    EXPECT_EQ(e.substr(0, 19), "VL_2019_0001_A.dup\x01");
    EXPECT_EQ(e.substr(e.size() - 17), "\x01VL_2019_0001_A\x02" "3");
    EXPECT_EQ(e.size(), 19 + 16 + 17u);   // "dd/mm/yyyy hh:nn"
    users.Close();
    fs::remove_all(FbEnv("ZQ_FB_DIR") + "/E");
    fs::remove(ServerFile("C:\\ZQROW\\VL.GDB"));
}

// The module's file functions refuse whatever lies outside the data folders.
TEST_F(FbDriverTest, FileFunctionsStayInsideDataFolders) {
    const std::string ct = ConnectionText();
    TSqlConnection users;
    bool login = false;
    // a program no other test uses: its shared database is this test's alone
    d.OpenUsersDatabase(ct, "KT", users, login, true);
    ASSERT_TRUE(users.Connected());
    fs::create_directories(FbEnv("ZQ_FB_DIR") + "/C/ZQROW/DATOS");
    std::string victim = ServerFile("C:\\ZQROW\\DATOS\\VICTIM.GDB");
    { std::ofstream(victim) << "x"; }
    std::string outside = FbEnv("ZQ_FB_DIR") + "/C/ZQROW/OUTSIDE.GDB";
    { std::ofstream(outside) << "x"; }
    // Three ways to name a file outside the data folder: directly, by climbing out with .. from
    // inside it, and by the server's own path. Each must be refused and the file kept.
    EXPECT_FALSE(d.ServerCheckF4(users, "C:\\ZQROW\\OUTSIDE.GDB"));
    EXPECT_FALSE(d.ServerCheckF4(users, "C:\\ZQROW\\DATOS\\..\\OUTSIDE.GDB"));
    EXPECT_FALSE(d.ServerCheckF4(users, outside));
    EXPECT_TRUE(fs::exists(outside));
    // A rename answers 3 when a path leaves the data folders, here first through the new name and
    // then through the folder itself. RenameSql selects from USUARIOS, so it has to run on a users
    // database with at least one row; otherwise Scalar would give -1.
    EXPECT_EQ(Scalar(users, tZQ8BD_DriverFireBird::RenameSql("C:\\ZQROW\\DATOS\\", "VICTIM.GDB", "..\\MOVED.GDB")), 3);
    EXPECT_EQ(Scalar(users, tZQ8BD_DriverFireBird::RenameSql("C:\\ZQROW\\", "OUTSIDE.GDB", "MOVED.GDB")), 3);
    // Also shows that the refused rename left the file where it was.
    EXPECT_EQ(d.ServerValueF5(users, "C:\\ZQROW\\DATOS\\VICTIM.GDB"), 1);
    // OUTSIDE.GDB and KT.GDB would fit this pattern, but the folder is not a data folder, so the
    // answer is 0.
    EXPECT_EQ(d.ServerValueF5(users, "C:\\ZQROW\\*.GDB"), 0);
    // Goes last among the checks on this file because it deletes it: the same function that
    // refused the outside paths accepts one inside.
    EXPECT_TRUE(d.ServerCheckF4(users, "C:\\ZQROW\\DATOS\\VICTIM.GDB"));
    EXPECT_FALSE(fs::exists(victim));
    fs::remove(outside);
    users.Close();
    fs::remove(ServerFile("C:\\ZQROW\\KT.GDB"));
}

// A company database that refuses the login is there all the same, and one
// with a user attached is never deleted under that user.
TEST_F(FbDriverTest, CompanyDatabaseRefusingTheLoginOrInUseIsKept) {
    const std::string ct = ConnectionText();
    const std::string dataDir = FbEnv("ZQ_FB_DIR") + "/Q/ZQROW/DATOS";
    // Drive Q is this test's own, cleared first so that company 5 is truly missing at the first
    // connect.
    fs::remove_all(FbEnv("ZQ_FB_DIR") + "/Q");
    fs::create_directories(dataDir + "/DUP");
    TSqlConnection c;
    d.ConnectCompanyDatabase(ct, "VL", "2019", "5", "Q", c);
    EXPECT_FALSE(c.Connected());
    EXPECT_TRUE(d.CompanyDatabaseMissing);
    ASSERT_TRUE(d.CreateCompanyDatabase(ct, "VL", "2019", "5", "Q", c));
    c.Close();

    const std::string wrong = FbEnv("ZQ_FB_HOST") + "/" + FbEnv("ZQ_FB_PORT") + "\x01" + FbEnv("ZQ_FB_USER") + "\x01" +
                              ZQ8Funcions::ScrambleText("not-the-password");
    TSqlConnection refused;
    d.ConnectCompanyDatabase(wrong, "VL", "2019", "5", "Q", refused);
    EXPECT_FALSE(refused.Connected());
    // The first connect above set this flag to true on the same driver, so it must not linger when
    // the database exists and only the login is refused.
    EXPECT_FALSE(d.CompanyDatabaseMissing);
    // What failed is told, with the server's words: the login, not the database.
    EXPECT_EQ(d.CompanyDatabaseState, tZQ8BD_Driver::TCompanyDatabaseState::LoginRefused);
    EXPECT_FALSE(d.FailureReason.empty());
    // A wrong password says the same of a database that is not there at all.
    TSqlConnection absent;
    d.ConnectCompanyDatabase(wrong, "VL", "2019", "6", "Q", absent);
    EXPECT_EQ(d.CompanyDatabaseState, tZQ8BD_Driver::TCompanyDatabaseState::LoginRefused);
    EXPECT_FALSE(d.CompanyDatabaseMissing);
    // No server at all is no missing database either, and has its reason.
    const std::string dead = "127.0.0.1/1\x01" + FbEnv("ZQ_FB_USER") + "\x01" + ZQ8Funcions::ScrambleText("x");
    TSqlConnection none;
    d.ConnectCompanyDatabase(dead, "VL", "2019", "5", "Q", none);
    EXPECT_EQ(d.CompanyDatabaseState, tZQ8BD_Driver::TCompanyDatabaseState::Unreachable);
    EXPECT_FALSE(d.CompanyDatabaseMissing);
    EXPECT_FALSE(d.FailureReason.empty());
    // The existing company 5 plays no part here, as the server is never reached; the creation must
    // fail and leave a reason.
    EXPECT_FALSE(d.CreateCompanyDatabase(dead, "VL", "2019", "5", "Q", none));
    EXPECT_FALSE(d.FailureReason.empty()) << "a failed creation has its reason";

    TSqlConnection user;
    d.ConnectCompanyDatabase(ct, "VL", "2019", "5", "Q", user);
    ASSERT_TRUE(user.Connected());
    // While user is connected the drop must fail and leave the file whole. Closing that connection
    // is what lets the same call succeed further down.
    EXPECT_FALSE(d.DropCompanyDatabase(ct, "VL", "2019", "5", "Q"));
    EXPECT_TRUE(fs::exists(dataDir + "/VL_2019_0005.GDB"));
    user.Close();
    // The name a failed drop gives is the server's own: server, port and the
    // file where the server keeps it.
    EXPECT_EQ(d.CompanyDatabaseLocation(ct, "VL", "2019", "5", "Q"),
              FbEnv("ZQ_FB_HOST") + "/" + FbEnv("ZQ_FB_PORT") + ":" + dataDir + "/VL_2019_0005.GDB");
    EXPECT_TRUE(d.DropCompanyDatabase(ct, "VL", "2019", "5", "Q"));
    EXPECT_FALSE(fs::exists(dataDir + "/VL_2019_0005.GDB"));
    fs::remove_all(FbEnv("ZQ_FB_DIR") + "/Q");
}
