// Server objects that the MySQL table script adds for some product tables:
// their texts, and what they do on a real server.
#include <gtest/gtest.h>

#include <string>

#include "platform/sql/SqlScript.h"
#include "sqldb/ZQ8BDDriverMySQL.h"
#include "tests/platform/sql/MyTestServer.h"

namespace {

tZQ8DefTaula Def(const std::string& name) {
    tZQ8DefTaula t;
    t.Name = name;
    t.Fields = std::make_shared<tZQ8DefinicioCamps>();
    t.Fields->AddField("ID", 1, 2, 4, 0);
    return t;
}

size_t Count(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t i = s.find(what); i != std::string::npos; i = s.find(what, i + 1)) ++n;
    return n;
}

TEST(MySQLProductObjects, ProcedureComesBeforeTheTableAndOnlyInPhaseTwo) {
    tZQ8BD_DriverMySQL d;
    std::string s1, s2, s3;
    d.BuildTableScript(Def("WBFAC"), 1, s1);
    d.BuildTableScript(Def("WBFAC"), 2, s2);
    d.BuildTableScript(Def("WBFAC"), 3, s3);
    EXPECT_EQ(s1.find("MODIFWBFAC"), std::string::npos);
    EXPECT_NE(s2.find("CREATE PROCEDURE MODIFWBFAC ("), std::string::npos);
    EXPECT_EQ(s2.find("CREATE TABLE"), std::string::npos);
    ASSERT_NE(s3.find("CREATE TABLE"), std::string::npos);
    EXPECT_LT(s3.find("CREATE PROCEDURE MODIFWBFAC"), s3.find("CREATE TABLE"));
}

TEST(MySQLProductObjects, TriggersPerEventInOrder) {
    tZQ8BD_DriverMySQL d;
    std::string s;
    d.BuildTableScript(Def("BXN43"), 2, s);
    size_t i = s.find("CREATE TRIGGER ACT_S_SAL_N43INSERT\r\nBEFORE INSERT\r\nON BXN43\r\nFOR EACH ROW\r\nBEGIN\r\n");
    size_t u = s.find("CREATE TRIGGER ACT_S_SAL_N43UPDATE\r\nBEFORE UPDATE\r\n");
    size_t e = s.find("CREATE TRIGGER ACT_S_SAL_N43DELETE\r\nBEFORE DELETE\r\n");
    ASSERT_NE(i, std::string::npos);
    ASSERT_NE(u, std::string::npos);
    ASSERT_NE(e, std::string::npos);
    EXPECT_LT(i, u);
    EXPECT_LT(u, e);
    EXPECT_EQ(Count(s, "DELIMITER |\r\n"), 6u);
    EXPECT_EQ(Count(s, "END|\r\nDELIMITER ;\r\n"), 3u);
    // the update trigger takes the old amount off and puts the new one on
    std::string upd = s.substr(u, e - u);
    EXPECT_LT(upd.find("-(OLD.N_IMPORTE)"), upd.find("+NEW.N_IMPORTE"));
}

TEST(MySQLProductObjects, NamesMatchExactlyAndInCase) {
    tZQ8BD_DriverMySQL d;
    std::string s;
    d.BuildTableScript(Def("bxn43"), 2, s);
    EXPECT_EQ(s, "");
    d.BuildTableScript(Def("PDGAR"), 2, s);
    EXPECT_EQ(s, "CREATE VIEW PDGAR_VIEW\r\n(REGISTRE,C_EMPRESA,C_LOCALID)\r\nAS\r\n"
                 "SELECT PDGAR.REGISTRE,WBCLI.C_EMPRESA,WBCLI.C_LOCALID\r\nFROM PDGAR\r\n"
                 "LEFT JOIN WBCLI ON (PDGAR.NUM_CLI = WBCLI.C_NUMERO);\r\n");
}

TEST(MySQLProductObjects, IndexesOfAccountTables) {
    tZQ8BD_DriverMySQL d;
    std::string s;
    d.BuildTableScript(Def("BXVEV"), 2, s);
    EXPECT_EQ(s, "CREATE INDEX BXVEV_SBC ON BXVEV (V_SUBCNTA,V_FECHA_VN,V_ID);\r\n");
    d.BuildTableScript(Def("BXAMR"), 2, s);
    EXPECT_EQ(s, "CREATE INDEX BXAMR_SBC ON BXAMR (M_SCTA_INV,M_FECHA_AM,M_ID);\r\n");
}

// ---- on the server: the monthly sums of the accounts product ---------------------------------

const char* kDb = "ZQT_OBJECTS";

class MySQLAccountSums : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_MY_SERVER();
        MyClient(std::string("DROP DATABASE IF EXISTS ") + kDb + "; CREATE DATABASE " + kDb +
                 " DEFAULT CHARACTER SET utf8 COLLATE utf8_spanish_ci;");
        MyTestParams(conn, kDb);
        conn.Open();
        tZQ8DefTaula sbc;
        sbc.Name = "BXSBC";
        sbc.Fields = std::make_shared<tZQ8DefinicioCamps>();
        sbc.Fields->AddField("S_NUMERO", 1, 2, 9, 0);
        sbc.Fields->AddField("S_SAL_BANC", 3, 0, 13, 2);
        for (const char* b : {"S_SUMI", "S_SUMA"})
            for (int m = 1; m <= 12; ++m)
                for (const char* side : {"_D", "_H"}) {
                    char name[16];
                    std::snprintf(name, sizeof name, "%s%02d%s", b, m, side);
                    sbc.Fields->AddField(name, 3, 0, 13, 2);
                }
        tZQ8DefTaula ass;
        ass.Name = "BXASS";
        ass.Fields = std::make_shared<tZQ8DefinicioCamps>();
        ass.Fields->AddField("A_ID", 1, 3, 9, 0);
        ass.Fields->AddField("A_FECHA", 6, 0, 8, 0);
        ass.Fields->AddField("A_IMPORTE", 3, 0, 13, 2);
        ass.Fields->AddField("A_SUBCNTA", 1, 0, 9, 0);
        ass.Fields->AddField("A_DEB_HAB", 0, 0, 1, 0);
        ass.Fields->AddField("A_NUM_DOCS", 0, 0, 1, 0);
        ass.Fields->AddField("A_BANCO", 0, 0, 1, 0);
        ass.Fields->AddField("A_CODIGO", 0, 1, 1, 0);
        ass.Fields->AddField("A_CODIGOBD", 0, 0, 1, 0);
        std::string s;
        d.BuildTableScript(sbc, 3, s);
        Run(s);
        d.BuildTableScript(ass, 3, s);
        Run(s);
        conn.ExecSQL("INSERT INTO BXSBC (S_NUMERO) VALUES (4300)");
    }
    void TearDown() override {
        if (MyTestServerReady()) MyClient(std::string("DROP DATABASE IF EXISTS ") + kDb + ";");
    }
    void Run(const std::string& s) {
        TSqlScript sc(conn);
        sc.SetRoot(s);
        ASSERT_TRUE(sc.ExecuteAll());
    }
    std::string Sbc(const std::string& cols) { return MyClient("SELECT " + cols + " FROM BXSBC;", kDb); }
    tZQ8BD_DriverMySQL d;
    TSqlConnection conn;
};

struct SumCase {
    const char* name;
    const char* date;
    const char* serie;
    const char* side;
    const char* bank;
    const char* column;
    const char* bankBalance;
};

class MySQLAccountSumColumn : public MySQLAccountSums, public ::testing::WithParamInterface<SumCase> {};

TEST_P(MySQLAccountSumColumn, EntryLandsInItsMonthAndSideAndLeavesOnDelete) {
    const SumCase& c = GetParam();
    conn.ExecSQL(std::string("INSERT INTO BXASS (A_FECHA,A_IMPORTE,A_SUBCNTA,A_DEB_HAB,A_NUM_DOCS,A_BANCO) VALUES ('") +
                 c.date + "',10.50,4300,'" + c.side + "','" + c.serie + "','" + c.bank + "')");
    EXPECT_EQ(Sbc(std::string(c.column) + ",S_SAL_BANC"), std::string("10.50\t") + c.bankBalance + "\n");
    conn.ExecSQL("UPDATE BXASS SET A_IMPORTE=4 WHERE A_SUBCNTA=4300");
    EXPECT_EQ(Sbc(c.column), "4.00\n");
    conn.ExecSQL("DELETE FROM BXASS");
    EXPECT_EQ(Sbc(c.column), "0.00\n");
}

INSTANTIATE_TEST_SUITE_P(
    Columns, MySQLAccountSumColumn,
    ::testing::Values(SumCase{"OpeningDebitMarch", "2018-03-10", "_", "D", "*", "S_SUMI03_D", "10.50"},
                      SumCase{"OtherSeriesCreditDecember", "2018-12-31", "A", "H", " ", "S_SUMA12_H", "0.00"},
                      SumCase{"BankCredit", "2018-01-01", "A", "H", "*", "S_SUMA01_H", "-10.50"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MySQLAccountSums, CodeForTheDatabaseIsDerived) {
    conn.ExecSQL("INSERT INTO BXASS (A_FECHA,A_IMPORTE,A_SUBCNTA,A_DEB_HAB,A_NUM_DOCS,A_BANCO,A_CODIGO) VALUES "
                 "('2018-02-01',1,4300,'D','A',' ','V'),('2018-02-01',1,4300,'D','A',' ',' '),"
                 "('2018-02-01',1,4300,'D','A',' ',NULL),('2018-02-01',1,4300,'D','A',' ','Q')");
    EXPECT_EQ(MyClient("SELECT A_CODIGOBD FROM BXASS ORDER BY A_ID;", kDb), "A\nZ\nZ\nQ\n");
    EXPECT_EQ(Sbc("S_SUMA02_D"), "4.00\n");
}

}  // namespace
