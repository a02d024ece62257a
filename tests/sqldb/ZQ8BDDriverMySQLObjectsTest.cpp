// Server objects that the MySQL table script adds for some product tables:
// their texts, and what they do on a real server.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "platform/sql/SqlScript.h"
#include "sqldb/ZQ8BDDriverMySQL.h"
#include "tests/platform/sql/MyTestServer.h"

namespace {

// Checks the extra procedures, triggers, views and indexes that BuildTableScript adds for some
// tables. The first tests only read the generated text and need no server. The others run
// generated scripts through TSqlScript on a test server, change rows or call procedures through
// conn, and read the results back as text with MyClient. Both server fixtures create the database
// kDb in SetUp and drop it in TearDown, so their tests rely on running one after another. Script
// order matters within a test, because triggers and procedures work on other tables that must
// exist when they fire.
std::string P() { return MyTestPrefix("ZQT"); }

// Gives the text tests a table name and a single field. That is enough because the added objects
// follow from the name and the phase: the view of PDGAR names columns that this definition lacks.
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

// The phases combine like bits: 1 leaves the procedure out, 2 leaves the table out, and 3 holds
// both, with the procedure first.
TEST(MySQLProductObjects, ProcedureComesBeforeTheTableAndOnlyInPhaseTwo) {
    tZQ8BD_DriverMySQL d;
    std::string s1, s2, s3;
    d.BuildTableScript(Def("WBFAC"), 1, s1);
    d.BuildTableScript(Def("WBFAC"), 2, s2);
    d.BuildTableScript(Def("WBFAC"), 3, s3);
    EXPECT_EQ(s1.find("MODIFWBFAC"), std::string::npos);
    EXPECT_NE(s2.find("CREATE PROCEDURE MODIFWBFAC ("), std::string::npos);
    EXPECT_EQ(s2.find("CREATE TABLE"), std::string::npos);
    // Asserted before the order check, since a missing CREATE TABLE gives npos, the largest
    // size_t, and the comparison below would then pass.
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
    // These must stop the test when they fail: substr further down throws std::out_of_range if its
    // start is npos.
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
    // The LEFT JOIN keeps PDGAR rows whose NUM_CLI matches no client; the view then shows NULL in
    // the two WBCLI columns.
    EXPECT_EQ(s, "CREATE VIEW PDGAR_VIEW\r\n(REGISTRE,C_EMPRESA,C_LOCALID)\r\nAS\r\n"
                 "SELECT PDGAR.REGISTRE,WBCLI.C_EMPRESA,WBCLI.C_LOCALID\r\nFROM PDGAR\r\n"
                 "LEFT JOIN WBCLI ON (PDGAR.NUM_CLI = WBCLI.C_NUMERO);\r\n");
}

TEST(MySQLProductObjects, IndexesOfAccountTables) {
    tZQ8BD_DriverMySQL d;
    std::string s;
    d.BuildTableScript(Def("BXVEV"), 2, s);
    EXPECT_EQ(s, "CREATE INDEX BXVEV_SBC ON BXVEV (V_SUBCNTA,V_FECHA_VN,V_ID);\r\n");
    // The string still holds the BXVEV text here, so the exact match below also shows that
    // BuildTableScript replaces its output and does not append to it.
    d.BuildTableScript(Def("BXAMR"), 2, s);
    EXPECT_EQ(s, "CREATE INDEX BXAMR_SBC ON BXAMR (M_SCTA_INV,M_FECHA_AM,M_ID);\r\n");
}

// ---- on the server: the monthly sums of the accounts product ---------------------------------

const std::string kDb = P() + "_OBJECTS";

// Prepares BXSBC with one account, 4300, and the entries table BXASS, whose triggers keep that
// account's monthly sums and bank balance. Tests write to BXASS and read BXSBC.
class MySQLAccountSums : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_MY_SERVER();
        MyCreateTestDatabase(conn, kDb);
        tZQ8DefTaula sbc;
        sbc.Name = "BXSBC";
        sbc.Fields = std::make_shared<tZQ8DefinicioCamps>();
        sbc.Fields->AddField("S_NUMERO", 1, 2, 9, 0);
        sbc.Fields->AddField("S_SAL_BANC", 3, 0, 13, 2);
        // Makes 48 columns, 2 bases by 12 months by 2 sides, with names such as S_SUMI03_D. A name
        // takes 10 characters plus the terminator, within the buffer's 16.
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
        // The tests expect sums on an account that already exists. Its amounts are left out here,
        // and the 10.50 expected after a first entry means they count as zero, not as NULL.
        conn.ExecSQL("INSERT INTO BXSBC (S_NUMERO) VALUES (4300)");
    }
    // GoogleTest runs TearDown even when SetUp was skipped or failed, so the server is checked
    // again. IF EXISTS covers a SetUp that stopped before the database was made.
    void TearDown() override {
        if (MyTestServerReady()) MyServerExec({std::string("DROP DATABASE IF EXISTS ") + kDb});
    }
    // ASSERT_TRUE returns from Run but not from its caller. The failure is still fatal, so when
    // SetUp calls Run the test body is not started.
    void Run(const std::string& s) {
        TSqlScript sc(conn);
        sc.SetRoot(s);
        ASSERT_TRUE(sc.ExecuteAll());
    }
    std::string Sbc(const std::string& cols) { return MyClient("SELECT " + cols + " FROM BXSBC;", kDb); }
    tZQ8BD_DriverMySQL d;
    TSqlConnection conn;
};

// The texts from date to bank go into the BXASS row; column and bankBalance say what BXSBC must
// show after the insert.
struct SumCase {
    const char* name;
    const char* date;
    // Stored in A_NUM_DOCS. In the cases below "_" leads to an S_SUMI column and "A" to an S_SUMA
    // column.
    const char* serie;
    const char* side;
    // Stored in A_BANCO. With "*" the amount also moves S_SAL_BANC, up for side D and down for
    // side H; with a blank the balance stays.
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
    // The update must take the old amount off before adding the new one: 10.50 - 10.50 + 4 = 4.00.
    // Adding alone would give 14.50.
    conn.ExecSQL("UPDATE BXASS SET A_IMPORTE=4 WHERE A_SUBCNTA=4300");
    EXPECT_EQ(Sbc(c.column), "4.00\n");
    conn.ExecSQL("DELETE FROM BXASS");
    EXPECT_EQ(Sbc(c.column), "0.00\n");
}

// The dates include both ends of the year. BankCredit puts 10.50 in S_SUMA01_H and takes it off
// the balance, 0 - 10.50 = -10.50. The last argument makes the case name part of the test name, so
// it must be unique and hold just letters, digits and underscores.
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
    // Ordering by A_ID gives the rows in insert order: V is stored as A, a blank and NULL both
    // become Z, and another letter such as Q is kept.
    EXPECT_EQ(MyClient("SELECT A_CODIGOBD FROM BXASS ORDER BY A_ID;", kDb), "A\nZ\nZ\nQ\n");
    EXPECT_EQ(Sbc("S_SUMA02_D"), "4.00\n");
}

// ---- on the server: average cost and room planning ------------------------------------------

class MySQLProductServer : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_MY_SERVER();
        MyCreateTestDatabase(conn, kDb);
    }
    void TearDown() override {
        if (MyTestServerReady()) MyServerExec({std::string("DROP DATABASE IF EXISTS ") + kDb});
    }
    void Run(const std::string& s) {
        TSqlScript sc(conn);
        sc.SetRoot(s);
        ASSERT_TRUE(sc.ExecuteAll()) << s;
    }
    // Each tuple holds the arguments of one AddField call in the same order. By default both
    // phases run; the YR test passes 1 and 2 to split them.
    void Script(const std::string& name, std::initializer_list<std::tuple<const char*, int, int, int, int>> cols,
                int phases = 3) {
        tZQ8DefTaula t;
        t.Name = name;
        t.Fields = std::make_shared<tZQ8DefinicioCamps>();
        for (const auto& [n, type, key, len, dec] : cols)
            t.Fields->AddField(n, uint8_t(type), uint8_t(key), uint16_t(len), uint8_t(dec));
        std::string s;
        d.BuildTableScript(t, phases, s);
        Run(s);
    }
    tZQ8BD_DriverMySQL d;
    TSqlConnection conn;
};

struct PcpCase {
    const char* name;
    const char* call;
    const char* expected;   // A_P_C_PROM afterwards
};

class MySQLAverageCost : public MySQLProductServer, public ::testing::WithParamInterface<PcpCase> {};

// Both articles start with a stock of 10 and an average of 3. They differ in A_UBICACIO, '01 01'
// against '00000', and U0 must keep its 3 in every case, even when the call names it.
TEST_P(MySQLAverageCost, PurchaseUpdatesTheAverage) {
    Script("WBINI", {{"I_ID", 1, 2, 4, 0}, {"I_EJERCIC", 1, 0, 4, 0}, {"I_DEC_PREC", 1, 0, 2, 0}});
    Script("WBART", {{"A_CODIGO", 0, 2, 13, 0}, {"A_EXISTEN", 3, 0, 14, 4}, {"A_CAJ_EXI", 3, 0, 14, 4},
                     {"A_UBICACIO", 0, 0, 5, 0}, {"A_P_C_PROM", 3, 0, 14, 4}});
    Script("WBSMA", {{"Y_ID", 1, 2, 4, 0}});
    conn.ExecSQL("INSERT INTO WBINI VALUES (1,2018,2)");
    conn.ExecSQL("INSERT INTO WBART VALUES ('A1',10,0,'01 01',3),('U0',10,0,'00000',3)");
    conn.ExecSQL(GetParam().call);
    EXPECT_EQ(MyClient("SELECT A_P_C_PROM FROM WBART WHERE A_CODIGO='A1';", kDb), GetParam().expected);
    EXPECT_EQ(MyClient("SELECT A_P_C_PROM FROM WBART WHERE A_CODIGO='U0';", kDb), "3.0000\n");
}

// A purchase of 10 at 5 on a stock of 10 at 3 gives (10 x 3 + 10 x 5) / 20 = 4. A price of 10 less
// 50 percent is again 5, so the result is the same. A quantity of -10 brings the stock to 0, which
// leaves nothing to divide by, and the price 7 is taken as it is. The year before I_EJERCIC, the
// channel C2 and the article at '00000' leave the 3 alone.
INSTANTIATE_TEST_SUITE_P(
    Calls, MySQLAverageCost,
    ::testing::Values(
        PcpCase{"PurchaseAveragesWithStock", "CALL MODIFPCP('P2','A1','2018-05-01',1,10,5,0,0,1)", "4.0000\n"},
        PcpCase{"LineDiscountLowersPrice", "CALL MODIFPCP('P2','A1','2018-05-01',1,10,10,50,0,1)", "4.0000\n"},
        PcpCase{"EarlierExerciseIgnored", "CALL MODIFPCP('P2','A1','2017-05-01',1,10,5,0,0,1)", "3.0000\n"},
        PcpCase{"SaleChannelIgnored", "CALL MODIFPCP('C2','A1','2018-05-01',1,10,5,0,0,1)", "3.0000\n"},
        PcpCase{"UnlocatedArticleIgnored", "CALL MODIFPCP('P2','U0','2018-05-01',1,10,5,0,0,1)", "3.0000\n"},
        PcpCase{"StockEmptiedTakesPrice", "CALL MODIFPCP('P2','A1','2018-05-01',1,-10,7,0,0,1)", "7.0000\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MySQLProductServer, StockMovementsReachArticleStoreAndLot) {
    Script("WBINI", {{"I_ID", 1, 2, 4, 0}, {"I_EJERCIC", 1, 0, 4, 0}, {"I_DEC_CANT", 1, 0, 2, 0},
                     {"I_DEC_PREC", 1, 0, 2, 0}, {"I_CAN_CAJ", 0, 0, 1, 0}, {"I_TRAZABI", 0, 0, 1, 0}});
    tZQ8DefTaula art;
    art.Name = "WBART";
    art.Fields = std::make_shared<tZQ8DefinicioCamps>();
    art.Fields->AddField("A_CODIGO", 0, 2, 13, 0);
    art.Fields->AddField("A_UBICACIO", 0, 0, 5, 0);
    for (const char* n : {"A_SAL_PEND", "A_CAJ_EXI", "A_EXISTEN", "A_SAL_ANU", "A_CAJ_SAL", "A_ENT_PEND", "A_CAJ_ENT",
                          "A_ENT_ANU", "A_SAL_REG", "A_P_C_PROM"})
        art.Fields->AddField(n, 3, 0, 14, 4);
    for (const char* b : {"A_SAL_M", "A_ENT_M"})
        for (int m = 1; m <= 12; ++m) {
            char name[16];
            std::snprintf(name, sizeof name, "%s%02d", b, m);
            art.Fields->AddField(name, 3, 0, 14, 4);
        }
    std::string text;
    d.BuildTableScript(art, 3, text);
    Run(text);
    // WBSMA and WBPAR get no rows from the test, so the store and lot rows expected at the end
    // must come from MODIFWBLIN itself.
    Script("WBSMA", {{"Y_CODIGO", 0, 2, 13, 0}, {"Y_ALMACEN", 1, 2, 4, 0}, {"Y_EXISTEN", 3, 0, 14, 4},
                     {"Y_ENT_ANU", 3, 0, 14, 4}, {"Y_SAL_ANU", 3, 0, 14, 4}, {"Y_OTRO", 3, 0, 14, 4}});
    Script("WBPAR", {{"Z_CODIGO", 0, 2, 13, 0}, {"Z_PARTIDA", 0, 2, 13, 0}, {"Z_FECHA", 6, 1, 8, 0},
                     {"Z_EXISTEN", 3, 0, 14, 4}, {"Z_OTRO", 3, 0, 14, 4}});
    conn.ExecSQL("INSERT INTO WBINI (I_ID,I_EJERCIC,I_DEC_CANT,I_DEC_PREC,I_CAN_CAJ,I_TRAZABI) VALUES (1,2018,2,2,'S','S')");
    conn.ExecSQL("INSERT INTO WBART (A_CODIGO,A_UBICACIO) VALUES ('A1','01 01')");
    // a purchase into store 1 with a lot and 2 boxes, then a sale of 4 from it
    conn.ExecSQL("CALL MODIFWBLIN('P2','A','A1','2018-03-05',1,NULL,'L1',1,10,0,'2')");
    // The entry and exit stores swap places compared with the purchase, and the box text '--1'
    // must count as one box going out.
    conn.ExecSQL("CALL MODIFWBLIN('C2','A','A1','2018-04-05',NULL,1,'L1',1,4,0,'--1')");
    // Stock is 10 - 4 = 6 and boxes are 2 - 1 = 1. The purchase lands in the March entry column
    // and the sale in the April exit column, besides the totals A_ENT_ANU and A_SAL_ANU.
    EXPECT_EQ(MyClient("SELECT A_EXISTEN,A_ENT_ANU,A_SAL_ANU,A_ENT_M03,A_SAL_M04,A_CAJ_EXI,A_CAJ_ENT,A_CAJ_SAL FROM WBART;",
                       kDb),
              "6.0000\t10.0000\t4.0000\t10.0000\t4.0000\t1.0000\t2.0000\t1.0000\n");
    EXPECT_EQ(MyClient("SELECT * FROM WBSMA;", kDb), "A1\t1\t6.0000\t10.0000\t4.0000\t0.0000\n");
    EXPECT_EQ(MyClient("SELECT * FROM WBPAR;", kDb), "A1\tL1\t2018-03-05\t6.0000\t0.0000\n");
    // a movement dated before the exercise changes nothing
    conn.ExecSQL("CALL MODIFWBLIN('C2','A','A1','2017-12-31',NULL,1,'L1',1,1,0,'0')");
    EXPECT_EQ(MyClient("SELECT A_EXISTEN FROM WBART;", kDb), "6.0000\n");
}

// YR's tables are all created first and completed with phase 2 afterwards.
TEST_F(MySQLProductServer, CommunityAccountListsFollowTheirOwners) {
    Script("YRSBC", {{"S_NUMCOM", 1, 2, 4, 0}, {"S_NUMERO", 1, 2, 9, 0}, {"S_CONCEPTO", 0, 0, 40, 0},
                     {"S_SAL_BANC", 3, 0, 13, 2}, {"S_SAL_N43", 3, 0, 13, 2}, {"S_SUMA_D", 3, 0, 13, 2},
                     {"S_SUMA_H", 3, 0, 13, 2}}, 1);
    Script("YRCOM", {{"M_NUMERO", 1, 2, 4, 0}}, 1);
    Script("YRPRO", {{"P_CUENTA", 1, 2, 3, 0}, {"P_NUMERO", 1, 2, 5, 0}, {"P_EMPRESA", 0, 0, 40, 0}}, 1);
    Script("YRDEU", {{"D_NUMERO", 1, 2, 5, 0}, {"D_EMPRESA", 0, 0, 40, 0}}, 1);
    Script("YRASS", {{"A_ID", 1, 3, 9, 0}, {"A_NUMCOM", 1, 0, 4, 0}, {"A_IMPORTE", 3, 0, 13, 2},
                     {"A_SUBCNTA", 1, 0, 9, 0}, {"A_DEB_HAB", 0, 0, 1, 0}, {"A_BANCO", 0, 0, 1, 0}}, 1);
    // One column is enough in the phase 2 definitions, because the real tables were already made
    // in full by phase 1.
    Script("YRCOM", {{"M_NUMERO", 1, 2, 4, 0}}, 2);
    Script("YRPRO", {{"P_CUENTA", 1, 2, 3, 0}}, 2);
    Script("YRDEU", {{"D_NUMERO", 1, 2, 5, 0}}, 2);
    Script("YRASS", {{"A_ID", 1, 3, 9, 0}}, 2);
    // The supplier is stored before any community exists and the debtor after, so both orders are
    // covered: a new community gets accounts for owners already there, and a new owner gets one in
    // the existing community.
    conn.ExecSQL("INSERT INTO YRPRO VALUES (400,7,'Proveedor')");
    conn.ExecSQL("INSERT INTO YRCOM VALUES (1)");
    conn.ExecSQL("INSERT INTO YRDEU VALUES (3,'Deudor')");
    // An account number is a three-digit group times 100000 plus the owner's number: 400 x 100000
    // + 7 = 40000007 for the supplier and 440 x 100000 + 3 = 44000003 for the debtor.
    EXPECT_EQ(MyClient("SELECT S_NUMCOM,S_NUMERO,S_CONCEPTO FROM YRSBC ORDER BY S_NUMERO;", kDb),
              "1\t40000007\tProveedor\n1\t44000003\tDeudor\n");
    // The new number must move the account from 40000007 to 40000008 without leaving the old one
    // behind, and the new name must reach S_CONCEPTO.
    conn.ExecSQL("UPDATE YRPRO SET P_EMPRESA='Otro', P_NUMERO=8");
    conn.ExecSQL("INSERT INTO YRASS (A_NUMCOM,A_IMPORTE,A_SUBCNTA,A_DEB_HAB,A_BANCO) VALUES (1,5,40000008,'H','*')");
    EXPECT_EQ(MyClient("SELECT S_NUMERO,S_CONCEPTO,S_SUMA_H,S_SAL_BANC FROM YRSBC WHERE S_NUMERO<44000000;", kDb),
              "40000008\tOtro\t5.00\t-5.00\n");
    conn.ExecSQL("DELETE FROM YRDEU");
    EXPECT_EQ(MyClient("SELECT COUNT(*) FROM YRSBC;", kDb), "1\n");
}

TEST_F(MySQLProductServer, InvoiceTotalsFollowInvoicesAndAreCapped) {
    // WBFAC and WBLIN must be made before the WBMOV script runs, because CREATE TRIGGER fails when
    // its table does not exist.
    Script("WBCLI", {{"C_NUMERO", 1, 2, 6, 0}, {"C_FAC_ANUA", 3, 0, 14, 2}, {"C_BENEFI", 3, 0, 14, 2}});
    Script("WBPRO", {{"P_NUMERO", 1, 2, 6, 0}, {"P_COMP_ANU", 3, 0, 14, 2}});
    Script("WBFAC", {{"F_ID", 1, 3, 9, 0}, {"F_CANAL", 0, 0, 1, 0}, {"F_NUM_CLI", 1, 0, 6, 0}, {"F_NUM_PRO", 1, 0, 6, 0},
                     {"F_B_IMPO1", 3, 0, 14, 2}, {"F_B_IMPO2", 3, 0, 14, 2}, {"F_B_IMPO3", 3, 0, 14, 2},
                     {"F_IMP_BEN", 3, 0, 14, 2}});
    Script("WBLIN", {{"L_ID", 1, 3, 9, 0}, {"L_CANAL", 0, 0, 2, 0}, {"L_SERIE", 0, 0, 1, 0}, {"L_CODIGO", 0, 0, 13, 0},
                     {"L_FECH_DOC", 6, 0, 8, 0}, {"L_TIPO_IVA", 1, 0, 2, 0}, {"L_CANTIDAD", 3, 0, 13, 4},
                     {"L_P_UNIT", 3, 0, 14, 4}, {"L_DTO", 3, 0, 5, 2}, {"L_DTO_GEN", 3, 0, 5, 2},
                     {"L_ALMACEN_E", 1, 0, 4, 0}, {"L_ALMACEN_S", 1, 0, 4, 0}, {"L_ADIC1", 0, 0, 13, 0},
                     {"L_ADIC2", 0, 0, 13, 0}, {"L_ST_STOCK", 1, 0, 2, 0}});
    // the triggers of WBLIN and WBFAC come with WBMOV's script
    Script("WBMOV", {{"O_ID", 1, 3, 9, 0}, {"O_CANAL", 0, 0, 2, 0}, {"O_SERIE", 0, 0, 1, 0}, {"O_CODIGO", 0, 0, 13, 0},
                     {"O_FECH_DOC", 6, 0, 8, 0}, {"O_ALMACEN_E", 1, 0, 4, 0}, {"O_ALMACEN_S", 1, 0, 4, 0},
                     {"O_PARTIDA", 0, 0, 13, 0}, {"O_ST_STOCK", 1, 0, 2, 0}, {"O_CANTIDAD", 3, 0, 13, 4},
                     {"O_CAJAS", 1, 0, 6, 0}});
    conn.ExecSQL("INSERT INTO WBCLI VALUES (5,0,0)");
    // The supplier starts 0.99 below the cap of 9999999999.99, so a purchase of 100 must be cut
    // back to the cap.
    conn.ExecSQL("INSERT INTO WBPRO VALUES (6,9999999999.00)");
    conn.ExecSQL("INSERT INTO WBFAC (F_CANAL,F_NUM_CLI,F_NUM_PRO,F_B_IMPO1,F_B_IMPO2,F_B_IMPO3,F_IMP_BEN) VALUES "
                 "('C',5,0,100,20,3,40),('P',0,6,100,0,0,0)");
    // F_CANAL picks the side: C adds 100 + 20 + 3 = 123 and the benefit of 40 to the client, while
    // P adds to the supplier.
    EXPECT_EQ(MyClient("SELECT C_FAC_ANUA,C_BENEFI FROM WBCLI;", kDb), "123.00\t40.00\n");
    EXPECT_EQ(MyClient("SELECT P_COMP_ANU FROM WBPRO;", kDb), "9999999999.99\n");
    conn.ExecSQL("UPDATE WBFAC SET F_B_IMPO1=10 WHERE F_CANAL='C'");
    EXPECT_EQ(MyClient("SELECT C_FAC_ANUA,C_BENEFI FROM WBCLI;", kDb), "33.00\t40.00\n");
    conn.ExecSQL("DELETE FROM WBFAC WHERE F_CANAL='C'");
    EXPECT_EQ(MyClient("SELECT C_FAC_ANUA,C_BENEFI FROM WBCLI;", kDb), "0.00\t0.00\n");
}

// A movement's insert and its delete are exact opposites, exit store included.
TEST_F(MySQLProductServer, MovementDeleteTakesBackExactlyWhatItsInsertMoved) {
    // Collects the 24 monthly columns for the CREATE TABLE below. Their DEFAULT 0 matters because
    // the article is inserted with three columns, and sums on NULL would stay NULL.
    std::string months;
    for (const char* base : {"A_SAL_M", "A_ENT_M"})
        for (int m = 1; m <= 12; ++m)
            months += std::string(",") + base + (m < 10 ? "0" : "") + std::to_string(m) + " DECIMAL(16,4) DEFAULT 0";
    conn.ExecSQL("CREATE TABLE WBINI (I_EJERCIC INT, I_DEC_CANT INT, I_CAN_CAJ CHAR(1), I_TRAZABI CHAR(1))");
    std::string art = "CREATE TABLE WBART (A_CODIGO CHAR(13) NOT NULL PRIMARY KEY, A_UBICACIO CHAR(5)";
    for (const char* c : {"EXISTEN", "CAJ_EXI", "SAL_PEND", "SAL_ANU", "CAJ_SAL", "ENT_PEND", "CAJ_ENT", "ENT_ANU",
                          "SAL_REG", "P_C_PROM"})
        art += std::string(",A_") + c + " DECIMAL(16,4) DEFAULT 0";
    conn.ExecSQL(art + months + ")");
    conn.ExecSQL("CREATE TABLE WBPAR (Z_CODIGO CHAR(13) NOT NULL, Z_PARTIDA CHAR(13) NOT NULL, Z_FECHA DATE, "
                 "Z_EXISTEN DECIMAL(16,4), Z_OTRO DECIMAL(16,4), PRIMARY KEY (Z_CODIGO, Z_PARTIDA))");
    Script("WBSMA", {{"Y_CODIGO", 0, 2, 13, 0}, {"Y_ALMACEN", 1, 2, 4, 0}, {"Y_EXISTEN", 3, 0, 16, 4},
                     {"Y_ENT_ANU", 3, 0, 16, 4}, {"Y_SAL_ANU", 3, 0, 16, 4}, {"Y_OTRO", 3, 0, 16, 4}});
    Script("WBFAC", {{"F_ID", 1, 3, 9, 0}, {"F_CANAL", 0, 0, 1, 0}, {"F_NUM_CLI", 1, 0, 6, 0}, {"F_NUM_PRO", 1, 0, 6, 0},
                     {"F_B_IMPO1", 3, 0, 14, 2}, {"F_B_IMPO2", 3, 0, 14, 2}, {"F_B_IMPO3", 3, 0, 14, 2},
                     {"F_IMP_BEN", 3, 0, 14, 2}});
    Script("WBLIN", {{"L_ID", 1, 3, 9, 0}, {"L_CANAL", 0, 0, 2, 0}, {"L_SERIE", 0, 0, 1, 0}, {"L_CODIGO", 0, 0, 13, 0},
                     {"L_FECH_DOC", 6, 0, 8, 0}, {"L_TIPO_IVA", 1, 0, 2, 0}, {"L_CANTIDAD", 3, 0, 13, 4},
                     {"L_P_UNIT", 3, 0, 14, 4}, {"L_DTO", 3, 0, 5, 2}, {"L_DTO_GEN", 3, 0, 5, 2},
                     {"L_ALMACEN_E", 1, 0, 4, 0}, {"L_ALMACEN_S", 1, 0, 4, 0}, {"L_ADIC1", 0, 0, 13, 0},
                     {"L_ADIC2", 0, 0, 13, 0}, {"L_ST_STOCK", 1, 0, 2, 0}});
    Script("WBMOV", {{"O_ID", 1, 3, 9, 0}, {"O_CANAL", 0, 0, 2, 0}, {"O_SERIE", 0, 0, 1, 0}, {"O_CODIGO", 0, 0, 13, 0},
                     {"O_FECH_DOC", 6, 0, 8, 0}, {"O_ALMACEN_E", 1, 0, 4, 0}, {"O_ALMACEN_S", 1, 0, 4, 0},
                     {"O_PARTIDA", 0, 0, 13, 0}, {"O_ST_STOCK", 1, 0, 2, 0}, {"O_CANTIDAD", 3, 0, 13, 4},
                     {"O_CAJAS", 1, 0, 6, 0}});
    conn.ExecSQL("INSERT INTO WBINI VALUES (2019, 2, 'N', 'N')");
    conn.ExecSQL("INSERT INTO WBART (A_CODIGO, A_UBICACIO, A_EXISTEN) VALUES ('A1', '01 01', 10)");
    // Reads the article's total and the stock of store 3 together. COALESCE turns a missing WBSMA
    // row into 0, so the check after the delete holds whether that row stays at 0 or goes away.
    const std::string stock = "SELECT A_EXISTEN, COALESCE((SELECT Y_EXISTEN FROM WBSMA WHERE Y_ALMACEN=3), 0) FROM WBART;";
    // an exit of 4 from store 3
    conn.ExecSQL("INSERT INTO WBMOV (O_CANAL,O_SERIE,O_CODIGO,O_FECH_DOC,O_ALMACEN_E,O_ALMACEN_S,O_PARTIDA,O_ST_STOCK,"
                 "O_CANTIDAD,O_CAJAS) VALUES ('C4','A','A1','2019-05-02',0,3,'',1,4,0)");
    EXPECT_EQ(MyClient(stock, kDb), "6.0000\t-4.0000\n");
    conn.ExecSQL("DELETE FROM WBMOV");
    EXPECT_EQ(MyClient(stock, kDb), "10.0000\t0.0000\n");
}

TEST_F(MySQLProductServer, ReservationMarksRoomAndFreeCountsAndDeleteRestores) {
    Script("UWINI", {{"I_ID", 1, 2, 4, 0}, {"I_EJERCIC", 1, 0, 4, 0}, {"I_REC_PLAN", 1, 0, 2, 0}});
    Script("UWHAB", {{"H_NUMERO", 0, 2, 4, 0}, {"H_TIPO", 0, 0, 2, 0}, {"H_ZONA", 0, 0, 2, 0}, {"H_PREFER", 1, 0, 4, 0}});
    Script("UWPLA", {{"P_ID", 1, 3, 9, 0}, {"P_TIP_HAB", 0, 0, 2, 0}, {"P_NUM_HAB", 0, 0, 4, 0}, {"P_ZONA", 0, 0, 2, 0},
                     {"P_PREFER", 1, 0, 4, 0}, {"P_PLANING", 5, 0, 10, 0}, {"P_NOMBRES", 5, 0, 10, 0}});
    Script("UWREL", {{"R_ID", 1, 3, 9, 0}, {"R_F_ENTRADA", 6, 0, 8, 0}, {"R_F_SALIDA", 6, 0, 8, 0},
                     {"R_HAB_TIPO", 0, 0, 2, 0}, {"R_HAB_NUM", 0, 1, 4, 0}, {"R_HAB_CANT", 1, 0, 4, 0},
                     {"R_SIGNO", 0, 0, 1, 0}, {"R_NUMERO", 1, 0, 5, 0}, {"R_LINEA", 1, 0, 3, 0},
                     {"R_STATUS", 0, 0, 1, 0}, {"R_STAT_HAB", 0, 0, 1, 0}, {"R_NOMBRE", 0, 0, 30, 0},
                     {"R_USUARIO", 0, 0, 10, 0}});
    conn.ExecSQL("INSERT INTO UWINI VALUES (1,2018,0)");
    conn.ExecSQL("INSERT INTO UWHAB VALUES ('101','DB','',1),('102','DB','',2)");
    conn.ExecSQL("CALL REC_PLAN(0)");
    // The row with an empty P_NUM_HAB holds the free rooms, as a count right-aligned in 10
    // characters per day. Thirty characters are three days, with both DB rooms free on each.
    EXPECT_EQ(MyClient("SELECT SUBSTRING(P_PLANING,1,30) FROM UWPLA WHERE P_NUM_HAB='';", kDb),
              "         2         2         2\n");
    // 3 to 5 January: days 2 and 3 of the exercise
    conn.ExecSQL("INSERT INTO UWREL (R_F_ENTRADA,R_F_SALIDA,R_HAB_TIPO,R_HAB_NUM,R_HAB_CANT,R_SIGNO,R_NUMERO,R_LINEA,"
                 "R_STATUS,R_STAT_HAB,R_NOMBRE) VALUES ('2018-01-03','2018-01-05','DB','101',1,'R',123,1,'C','','Garc\xED" "a')");
    // Days count from 0, so 3 January starts at 2 x 10 + 1 = 21 in P_PLANING and at 2 x 30 + 1 =
    // 61 in P_NOMBRES. A cell is the sign, the number in 5 places, the line in 3 and the status:
    // "R  123  1C". The name goes in with the single byte ED and comes back as UTF-8. The literals
    // are split there because the hex escape would otherwise take in the following a.
    EXPECT_EQ(MyClient("SELECT SUBSTRING(P_PLANING,1,50), SUBSTRING(P_NOMBRES,61,6) FROM UWPLA WHERE P_NUM_HAB='101';", kDb),
              "                    R  123  1CR  123  1C          \tGarc\xC3\xAD" "a\n");
    // One of the two rooms is taken on the 3rd and the 4th. The 5th is the day of departure and
    // stays at 2.
    EXPECT_EQ(MyClient("SELECT SUBSTRING(P_PLANING,1,50) FROM UWPLA WHERE P_NUM_HAB='';", kDb),
              "         2         2         1         1         2\n");
    conn.ExecSQL("DELETE FROM UWREL");
    EXPECT_EQ(MyClient("SELECT SUBSTRING(P_PLANING,1,50) FROM UWPLA WHERE P_NUM_HAB='';", kDb),
              "         2         2         2         2         2\n");
    EXPECT_EQ(MyClient("SELECT TRIM(SUBSTRING(P_PLANING,1,50)) FROM UWPLA WHERE P_NUM_HAB='101';", kDb), "\n");
}

}  // namespace
