// isql-fb inspects the databases the Firebird driver made.
#include <gtest/gtest.h>

#include <filesystem>

#include "sqldb/ZQ8BDDriverFireBird.h"
#include "sqldb/ZQ8DefsFuncions.h"
#include "tests/platform/sql/FbTestServer.h"
#include "tests/sqldb/DriverTestServers.h"

namespace fs = std::filesystem;

namespace {

std::string ConnectionText() {
    return FbDriverConnectionText();
}

// Maps a Windows path to the place of the file on the server's disk: the drive letter becomes a
// folder under ZQ_FB_DIR and backslashes become slashes. The loop starts at 2 to skip the letter
// and the colon, so C:\ZQROW\UW.GDB gives ZQ_FB_DIR plus /C/ZQROW/UW.GDB. The path must begin with
// a drive.
std::string ServerFile(const std::string& winPath) {
    std::string s = FbEnv("ZQ_FB_DIR") + "/" + winPath.substr(0, 1);
    for (size_t i = 2; i < winPath.size(); ++i) s += winPath[i] == '\\' ? '/' : winPath[i];
    return s;
}

// Words of isql's output, blanks and line ends dropped.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> out;
    std::string w;
    for (char c : text) {
        // Without the cast a Latin-1 letter above 127 would be negative where char is signed, and
        // would be taken for a blank.
        if (static_cast<unsigned char>(c) <= ' ') {
            if (!w.empty()) out.push_back(w), w.clear();
        } else {
            w += c;
        }
    }
    // The last word has no blank after it when the text ends right there, so it is added here.
    if (!w.empty()) out.push_back(w);
    return out;
}

class FbIsqlTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_FB_SERVER();
        // Firebird creates a database file but not the folder it goes into, so the folders behind
        // C:\ZQROW must exist first.
        fs::create_directories(FbEnv("ZQ_FB_DIR") + "/C/ZQROW/DATOS");
    }
    tZQ8BD_DriverFireBird d;
};

}  // namespace

TEST_F(FbIsqlTest, CommonDatabaseObjectsAndFirstRow) {
    // A file left by an earlier run could be opened instead of made anew, and the checks would
    // then describe old tables.
    fs::remove(ServerFile("C:\\ZQROW\\UW.GDB"));
    TSqlConnection c;
    bool login = false;
    d.OpenUsersDatabase(ConnectionText(), "UW", c, login, true);
    ASSERT_TRUE(c.Connected());
    // The driver's connection is closed before isql opens the file and before the file is removed.
    c.Close();
    std::string db = ServerFile("C:\\ZQROW\\UW.GDB");
    EXPECT_EQ(Words(FbIsql(db, "SHOW TABLES;")),
              (std::vector<std::string>{"ACCESOS", "BLQ", "CFGDSP", "CONFIG", "CORRESPGES", "DOCUMENTOS", "MACROS",
                                        "USUARIOS"}));
    // With SET LIST ON isql prints the column name before the value in every row, so the alias P
    // comes back once per procedure. TRIM takes off the blanks that pad names in the system
    // tables.
    EXPECT_EQ(Words(FbIsql(db, "SET LIST ON; SELECT TRIM(RDB$PROCEDURE_NAME) P FROM RDB$PROCEDURES ORDER BY 1;")),
              (std::vector<std::string>{"P", "ZQ8LISTANOMBREEMPRESAS", "P", "ZQ8P1"}));
    // Joining the three names with colons makes one word per function, so a wrong module or entry
    // point shows up beside the function it belongs to.
    EXPECT_EQ(Words(FbIsql(db, "SET LIST ON; SELECT TRIM(RDB$FUNCTION_NAME) || ':' || TRIM(RDB$MODULE_NAME) || ':' || "
                               "TRIM(RDB$ENTRYPOINT) F FROM RDB$FUNCTIONS ORDER BY 1;")),
              (std::vector<std::string>{"F", "SUBSTRLEN:ib_udf:IB_UDF_substrlen", "F", "ZQ8COPIA:ZQ8UDF:ZQ8Copia",
                                        "F", "ZQ8EJERCICIOS:ZQ8UDF:ZQ8Ejercicios", "F",
                                        "ZQ8EMPRESAS:ZQ8UDF:ZQ8Empresas", "F", "ZQ8F0:ZQ8UDF:ZQ8F0", "F",
                                        "ZQ8F1:ZQ8UDF:ZQ8F1", "F", "ZQ8F2:ZQ8UDF:ZQ8F2", "F", "ZQ8F3:ZQ8UDF:ZQ8F3",
                                        "F", "ZQ8F4:ZQ8UDF:ZQ8F4", "F", "ZQ8F5:ZQ8UDF:ZQ8F5", "F",
                                        "ZQ8F6:ZQ8UDF:ZQ8F6", "F", "ZQ8F7:ZQ8UDF:ZQ8F7"}));
    // RDB$DATABASE holds exactly one row, so the cross join adds the character set without
    // multiplying the users. The expected words therefore also show that the new table has a
    // single user.
    EXPECT_EQ(Words(FbIsql(db, "SET LIST ON; SELECT U_CODIGO, U_NOMBRE, U_FTICK_I, U_FFIEN_I, U_I_PAUTA_3, "
                               "RDB$CHARACTER_SET_NAME CS FROM USUARIOS CROSS JOIN RDB$DATABASE;")),
              (std::vector<std::string>{"U_CODIGO", "X", "U_NOMBRE", "Supervisor", "U_FTICK_I", "3", "U_FFIEN_I", "1",
                                        "U_I_PAUTA_3", "N", "CS", "ISO8859_1"}));
    // the foreign key isql reports for the groups table
    std::string fk = FbIsql(db, "SHOW TABLE CORRESPGES;");
    EXPECT_NE(fk.find("FOREIGN_KEY_CORRESPGESG_USUARIO"), std::string::npos) << fk;
    EXPECT_NE(fk.find("References USUARIOS (U_CODIGO) On Update Cascade On Delete Cascade"), std::string::npos) << fk;
    fs::remove(db);
}

TEST_F(FbIsqlTest, DocumentsAndCorrespondenceDatabases) {
    fs::remove(ServerFile("C:\\ZQROW\\ZQ8.GDB"));
    fs::remove(ServerFile("C:\\ZQROW\\ZQ8CORRESPONDENCIA.GDB"));
    TSqlConnection docs, corr;
    d.OpenDocumentsDatabase(ConnectionText(), docs);
    d.OpenCorrespondenceDatabase(ConnectionText(), corr);
    ASSERT_TRUE(docs.Connected());
    ASSERT_TRUE(corr.Connected());
    docs.Close();
    // S_ID is left out on purpose: the trigger and its generator have to number the row, and the
    // query further down finds 1.
    corr.ExecSQL("INSERT INTO SPOOLER (S_ESTADO) VALUES ('P')");
    corr.Close();
    std::string ddb = ServerFile("C:\\ZQROW\\ZQ8.GDB");
    std::string cdb = ServerFile("C:\\ZQROW\\ZQ8CORRESPONDENCIA.GDB");
    EXPECT_EQ(Words(FbIsql(ddb, "SHOW TABLES;")), (std::vector<std::string>{"ANEXOS", "CODPOST", "TEXTOS"}));
    EXPECT_EQ(Words(FbIsql(cdb, "SHOW TABLES;")), (std::vector<std::string>{"SPOOLER", "TQCFG"}));
    // The flag can be null for objects that users made. COALESCE counts null as 0, where a plain
    // comparison would drop those rows.
    EXPECT_EQ(Words(FbIsql(cdb, "SET LIST ON; SELECT TRIM(RDB$GENERATOR_NAME) G FROM RDB$GENERATORS "
                                "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1;")),
              (std::vector<std::string>{"G", "SPOOLER_S_ID_GEN", "G", "TQCFG_I_ID_GEN"}));
    EXPECT_EQ(Words(FbIsql(cdb, "SET LIST ON; SELECT TRIM(RDB$TRIGGER_NAME) T FROM RDB$TRIGGERS "
                                "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1;")),
              (std::vector<std::string>{"T", "BI_SPOOLER_S_ID", "T", "BI_TQCFG_I_ID"}));
    std::string idx = FbIsql(cdb, "SHOW INDEX SPOOLER;");
    EXPECT_NE(idx.find("SPOOLER_IDX2 INDEX ON SPOOLER(S_ESTADO, S_DIAHORAO, S_ID)"), std::string::npos) << idx;
    // Joining text with null gives null, so the brackets prove that S_DIAHORA has a value. They
    // come back as two words, which means that the value between them is made of blanks.
    EXPECT_EQ(Words(FbIsql(cdb, "SET LIST ON; SELECT S_ID, S_ID_TQ3, '[' || S_DIAHORA || ']' D FROM SPOOLER;")),
              (std::vector<std::string>{"S_ID", "1", "S_ID_TQ3", "0", "D", "[", "]"}));
    fs::remove(ddb);
    fs::remove(cdb);
}

// isql's own script reader runs the table script the driver wrote.
TEST_F(FbIsqlTest, TableScriptRunsInIsql) {
    tZQ8DefTaula t;
    t.Name = "XCHK";
    t.Fields = std::make_shared<tZQ8DefinicioCamps>();
    t.Fields->AddField("ID", 1, 3, 10, 0);
    t.Fields->AddField("NAME", 0, 0, 20, 0);
    // FromRaw counts in ten-thousandths: 15000 is 1.5, which a column with two decimals prints as
    // 1.50.
    t.Fields->AddFieldWithDefault("AMOUNT", 3, 1, 12, 2, 0, Variant(Currency::FromRaw(15000)));
    t.Fields->AddField("WHEN_", 6, 1, 8, 0);
    std::string script;
    d.BuildTableScript(t, 3, script);
    std::string db = FbEnv("ZQ_FB_DIR") + "/xchk_isql.fdb";
    fs::remove(db);
    // isql is started without a database, so the script has to create one before the driver's
    // table script can run in it.
    std::string create = "SET SQL DIALECT 3; SET NAMES ISO8859_1; CREATE DATABASE '" + FbEnv("ZQ_FB_HOST") + "/" +
                         FbEnv("ZQ_FB_PORT") + ":" + db + "' USER '" + FbEnv("ZQ_FB_USER") + "' PASSWORD '" +
                         FbEnv("ZQ_FB_PASSWORD") + "' DEFAULT CHARACTER SET ISO8859_1;\n" + script +
                         "\nCOMMIT;\nINSERT INTO XCHK (NAME) VALUES ('a');\nINSERT INTO XCHK (NAME) VALUES ('b');\n"
                         "COMMIT;\nSET LIST ON;\nSELECT MAX(ID) M, MIN(AMOUNT) A, COUNT(WHEN_) W FROM XCHK;\n";
    // The process number keeps test runs that go on at the same time from overwriting each other's
    // script.
    std::string file = "/tmp/zq-xchk-" + std::to_string(getpid()) + ".sql";
    FILE* f = std::fopen(file.c_str(), "w");
    std::fputs(create.c_str(), f);
    std::fclose(f);
    // Error output is joined to the normal output, so a statement that isql refuses spoils the
    // comparison and is seen in the failure text.
    std::string cmd = "isql-fb -q -i " + file + " 2>&1";
    std::string result;
    FILE* p = popen(cmd.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) result.append(buf, n);
    pclose(p);
    std::remove(file.c_str());
    // The two inserts give NAME alone, so the rest comes from the table script: ID was numbered up
    // to 2, AMOUNT took its default, and COUNT, which skips nulls, finds no WHEN_.
    EXPECT_EQ(Words(result), (std::vector<std::string>{"M", "2", "A", "1.50", "W", "0"})) << result << script;
    fs::remove(db);
}

TEST_F(FbIsqlTest, CompanyDatabasesRenamedAndDroppedOnDisk) {
    const std::string ct = ConnectionText();
    fs::remove_all(FbEnv("ZQ_FB_DIR") + "/F");
    fs::create_directories(FbEnv("ZQ_FB_DIR") + "/F/ZQROW/DATOS");
    TSqlConnection k;
    ASSERT_TRUE(d.CreateCompanyDatabase(ct, "PD", "2021", "7", "F", k));
    // This table marks the database: finding it under the new name shows that the contents moved
    // along and that no empty database was made.
    k.ExecSQL("CREATE TABLE PDINI (I_EMPRESA CHAR(40))");
    k.Close();
    // Year and number form the file name, the number filled up to four digits: 2021 and 7 give
    // PD_2021_0007.
    std::string oldDb = ServerFile("F:\\ZQROW\\DATOS\\PD_2021_0007.GDB");
    std::string newDb = ServerFile("F:\\ZQROW\\DATOS\\PD_2021_0008.GDB");
    EXPECT_EQ(Words(FbIsql(oldDb, "SHOW TABLES;")), (std::vector<std::string>{"PDINI"}));
    EXPECT_EQ(d.RenameDatabase(ct, "PD", "2021", "7", "PD", "8", "F"), 0);
    EXPECT_EQ(Words(FbIsql(newDb, "SHOW TABLES;")), (std::vector<std::string>{"PDINI"}));
    // isql's own message shows that the old file has gone from the disk.
    EXPECT_NE(FbIsql(oldDb, "SHOW TABLES;").find("No such file"), std::string::npos);
    EXPECT_TRUE(d.DropCompanyDatabase(ct, "PD", "2021", "8", "F"));
    EXPECT_NE(FbIsql(newDb, "SHOW TABLES;").find("No such file"), std::string::npos);
    fs::remove_all(FbEnv("ZQ_FB_DIR") + "/F");
    // This file lies on drive C, outside the F folder removed above, so it needs a removal of its
    // own.
    fs::remove(ServerFile("C:\\ZQROW\\PD.GDB"));
}
