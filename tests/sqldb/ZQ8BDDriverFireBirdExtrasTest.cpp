// The triggers, procedures and views some products' tables carry, run on the
// test Firebird server against minimal tables holding the columns they use.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>
#include <unistd.h>

#include "platform/sql/SqlScript.h"
#include "sqldb/ZQ8BDDriverFireBird.h"
#include "sqldb/ZQ8DefsFuncions.h"
#include "tests/platform/sql/FbTestServer.h"
#include "tests/sqldb/DriverTestServers.h"

namespace fs = std::filesystem;

namespace {

// A single-letter drive that becomes a folder under ZQ_FB_DIR in SetUp and is handed to the driver
// again on each create and drop, so the databases and the folder must use the same value.
const char kDrive[] = "X";
// Taken from the process id, so it stays within 1000 to 9999, and test processes running side by
// side will usually work on different company databases. A pid of 12345 gives 1000 + 3345 = 4345.
const std::string kCompany = std::to_string(1000 + getpid() % 9000);

std::string ConnectionText() {
    return FbDriverConnectionText();
}

// Runs a query and returns the first column of its first row. A missing row gives -1, so callers
// that also want to see a NULL wrap the column in COALESCE(..., -1), and no expected value may
// itself be -1.
double Number(TSqlConnection& c, const std::string& sql) {
    TSqlQuery q(c);
    q.SQL = sql;
    q.Open();
    return q.Eof() ? -1 : q.Field(0).AsFloat();
}

// Gives each test one company database, opened on c_ by Open and dropped in TearDown. Tests call
// Open first, then Table for each table in the order its triggers need, and only then insert rows.
class FbExtrasTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_FB_SERVER();
        // The folder has to exist before Open, because the database is created under this drive.
        fs::create_directories(FbEnv("ZQ_FB_DIR") + "/" + kDrive + "/ZQROW/DATOS/DUP");
    }
    void TearDown() override {
        // An empty program_ means Open never succeeded, so there is nothing to drop. The
        // connection is closed first, as a database still in use by it could not be dropped.
        if (!program_.empty()) {
            c_.Close();
            d_.DropCompanyDatabase(ConnectionText(), program_, exercise_, kCompany, kDrive);
        }
    }
    // A fresh company database of the program; each test its own exercise,
    // as the server may still hold a database another test just dropped.
    void Open(const std::string& program, const std::string& exercise = "2019") {
        // Clears what an earlier run with the same company number may have left, so that the
        // create below starts from nothing.
        d_.DropCompanyDatabase(ConnectionText(), program, exercise, kCompany, kDrive);
        // On failure the assertion leaves Open before program_ is set, and TearDown then skips the
        // drop. On success c_ is the connection to the new database.
        ASSERT_TRUE(d_.CreateCompanyDatabase(ConnectionText(), program, exercise, kCompany, kDrive, c_));
        program_ = program;
        exercise_ = exercise;
    }
    // The table, then the objects its name brings.
    void Table(const std::string& name, const std::string& columns, bool extras = true) {
        // The table is created by hand with just the columns the test needs, and must exist before
        // the triggers and views that refer to it. With extras false those wait for a later call
        // of Extras.
        c_.ExecSQL("CREATE TABLE " + name + " (" + columns + ")");
        if (extras) Extras(name);
    }
    // Only the name is filled in, without Fields, so the driver picks the objects by table name
    // alone. The script is run on c_ and is printed when a statement fails.
    void Extras(const std::string& name) {
        tZQ8DefTaula t;
        t.Name = name;
        std::string script;
        // Mode 2 leaves out the table itself, which Table has already created. The
        // previous-exercise test passes 3 together with Fields and gets the table from the script
        // as well.
        d_.BuildTableScript(t, 2, script);
        TSqlScript s(c_);
        s.SetRoot(script);
        ASSERT_TRUE(s.ExecuteAll()) << script;
    }
    double Num(const std::string& sql) { return Number(c_, sql); }

    tZQ8BD_DriverFireBird d_;
    TSqlConnection c_;
    // Set only after a successful Open. TearDown reads them to know which database to drop.
    std::string program_, exercise_;
};

// Builds the account columns, among them 2 x 2 x 12 = 48 monthly sums named by base, two-digit
// month and side, from S_SUMI01_D to S_SUMA12_H. The triggers address them by these exact names,
// so the zero before months 1 to 9 matters.
std::string BxAccountColumns() {
    std::string s = "S_NUMERO INTEGER, S_SAL_BANC NUMERIC(13,2), S_SAL_N43 NUMERIC(13,2)";
    for (const char* base : {"S_SUMI", "S_SUMA"})
        for (const char* dh : {"_D", "_H"})
            for (int m = 1; m <= 12; ++m)
                s += std::string(", ") + base + (m < 10 ? "0" : "") + std::to_string(m) + dh + " NUMERIC(13,2)";
    return s;
}

}  // namespace

TEST_F(FbExtrasTest, BxEntriesKeepMonthlySumsAndBankBalance) {
    Open("BX");
    Table("BXSBC", BxAccountColumns());
    Table("BXASS",
          "A_ID INTEGER, A_FECHA DATE, A_IMPORTE NUMERIC(13,2), A_SUBCNTA INTEGER, A_DEB_HAB CHAR(1), "
          "A_NUM_DOCS CHAR(10), A_BANCO CHAR(1), A_CODIGO CHAR(1), A_CODIGOBD CHAR(1)");
    c_.ExecSQL("INSERT INTO BXSBC (S_NUMERO, S_SAL_BANC) VALUES (57200001, 0)");
    // S_SAL_BANC is left NULL here, unlike the account above, so that a balance nobody touched can
    // be told from one that was set to 0.
    c_.ExecSQL("INSERT INTO BXSBC (S_NUMERO) VALUES (43000001)");
    const std::string acc = " FROM BXSBC WHERE S_NUMERO = 57200001";
    c_.ExecSQL("INSERT INTO BXASS VALUES (1, '2019-03-15', 100, 57200001, 'D', 'A1', '*', 'V', NULL)");
    // Differs from the first entry in its document number '_9' and its blank code, and is summed
    // in the S_SUMI columns instead of S_SUMA.
    c_.ExecSQL("INSERT INTO BXASS VALUES (2, '2019-03-20', 30, 57200001, 'H', '_9', '*', ' ', NULL)");
    c_.ExecSQL("INSERT INTO BXASS VALUES (3, '2019-03-20', 8, 43000001, 'H', 'A', ' ', 'N', NULL)");
    EXPECT_EQ(Num("SELECT S_SUMA03_D" + acc), 100);
    EXPECT_EQ(Num("SELECT S_SUMI03_H" + acc), 30);
    // Still NULL, hence -1: the credit of 30 went to S_SUMI03_H and must not show up here too.
    EXPECT_EQ(Num("SELECT COALESCE(S_SUMA03_H, -1)" + acc), -1);
    // Debits add and credits subtract: 0 + 100 - 30 = 70.
    EXPECT_EQ(Num("SELECT S_SAL_BANC" + acc), 70);
    EXPECT_EQ(Num("SELECT S_SUMA03_H FROM BXSBC WHERE S_NUMERO = 43000001"), 8);
    EXPECT_EQ(Num("SELECT COALESCE(S_SAL_BANC, -1) FROM BXSBC WHERE S_NUMERO = 43000001"), -1);   // not a bank entry

    // Changing date and amount together checks that the old values are taken out of March before
    // the new ones go into May. The bank balance becomes 70 - 100 + 120 = 90.
    c_.ExecSQL("UPDATE BXASS SET A_FECHA = '2019-05-02', A_IMPORTE = 120 WHERE A_ID = 1");
    EXPECT_EQ(Num("SELECT S_SUMA03_D" + acc), 0);
    EXPECT_EQ(Num("SELECT S_SUMA05_D" + acc), 120);
    EXPECT_EQ(Num("SELECT S_SAL_BANC" + acc), 90);
    c_.ExecSQL("DELETE FROM BXASS WHERE A_ID = 2");
    EXPECT_EQ(Num("SELECT S_SUMI03_H" + acc), 0);
    // Removing a credit raises the balance again: 90 + 30 = 120.
    EXPECT_EQ(Num("SELECT S_SAL_BANC" + acc), 120);

    TSqlQuery q(c_);
    // The entries were inserted with A_CODIGOBD NULL, so what is read here was written by the
    // trigger. Entry 1 with code V yields A and entry 3 with code N yields N; entry 2 is already
    // deleted.
    q.SQL = "SELECT A_CODIGOBD FROM BXASS ORDER BY A_ID";
    std::string codes;
    for (q.Open(); !q.Eof(); q.Next()) codes += q.Field(0).AsString();
    EXPECT_EQ(codes, "AN");
}

TEST_F(FbExtrasTest, BxStatementRowsKeepBalanceOfMarkedOnes) {
    Open("BX", "2020");
    Table("BXSBC", BxAccountColumns());
    Table("BXN43", "N_ID INTEGER, N_MARCA CHAR(1), N_SUBCNTA INTEGER, N_IMPORTE NUMERIC(13,2)");
    c_.ExecSQL("INSERT INTO BXSBC (S_NUMERO) VALUES (57200001)");
    c_.ExecSQL("INSERT INTO BXN43 VALUES (1, '*', 57200001, 50)");
    c_.ExecSQL("INSERT INTO BXN43 VALUES (2, ' ', 57200001, 7)");
    // A marked row without an amount has to count as 0. Plain SQL addition with NULL would turn
    // the whole balance into NULL.
    c_.ExecSQL("INSERT INTO BXN43 VALUES (3, '*', 57200001, NULL)");
    const std::string sal = "SELECT S_SAL_N43 FROM BXSBC WHERE S_NUMERO = 57200001";
    EXPECT_EQ(Num(sal), 50);
    // Only the mark changes, yet the amount must enter the balance: 50 + 7 = 57. Unmarking row 1
    // below takes its 50 out again and leaves 7.
    c_.ExecSQL("UPDATE BXN43 SET N_MARCA = '*' WHERE N_ID = 2");
    EXPECT_EQ(Num(sal), 57);
    c_.ExecSQL("UPDATE BXN43 SET N_MARCA = ' ' WHERE N_ID = 1");
    EXPECT_EQ(Num(sal), 7);
    c_.ExecSQL("DELETE FROM BXN43");
    EXPECT_EQ(Num(sal), 0);
}

TEST_F(FbExtrasTest, GuaranteesViewJoinsCustomers) {
    Open("PD");
    // Created before PDGAR because the view that comes with PDGAR reads the customers, and
    // Firebird refuses a view on a table that does not exist.
    Table("WBCLI", "C_NUMERO INTEGER, C_EMPRESA VARCHAR(40), C_LOCALID VARCHAR(30)");
    Table("PDGAR", "REGISTRE INTEGER, NUM_CLI INTEGER");
    c_.ExecSQL("INSERT INTO WBCLI VALUES (4, 'Fusteria Roca', 'Vic')");
    c_.ExecSQL("INSERT INTO PDGAR VALUES (10, 4)");
    // Customer 99 does not exist. The guarantee must still be listed, with NULL customer columns
    // that the query shows as '-', so an inner join in the view would fail this test.
    c_.ExecSQL("INSERT INTO PDGAR VALUES (11, 99)");
    TSqlQuery q(c_);
    q.SQL = "SELECT REGISTRE, COALESCE(C_EMPRESA, '-'), COALESCE(C_LOCALID, '-') FROM PDGAR_VIEW ORDER BY REGISTRE";
    std::string rows;
    for (q.Open(); !q.Eof(); q.Next())
        rows += q.Field(0).AsString() + "|" + q.Field(1).AsString() + "|" + q.Field(2).AsString() + ";";
    EXPECT_EQ(rows, "10|Fusteria Roca|Vic;11|-|-;");
}

TEST_F(FbExtrasTest, YrEntriesAndStatementsKeepSumsPerCompany) {
    Open("YR");
    Table("YRSBC",
          "S_NUMCOM INTEGER, S_NUMERO INTEGER, S_CONCEPTO VARCHAR(40), S_SUMA_D NUMERIC(13,2), "
          "S_SUMA_H NUMERIC(13,2), S_SAL_BANC NUMERIC(13,2), S_SAL_N43 NUMERIC(13,2)");
    Table("YRASS",
          "A_ID INTEGER, A_NUMCOM INTEGER, A_SUBCNTA INTEGER, A_IMPORTE NUMERIC(13,2), A_DEB_HAB CHAR(1), A_BANCO CHAR(1)");
    Table("YRN43", "N_NUMCOM INTEGER, N_MARCA CHAR(1), N_SUBCNTA INTEGER, N_IMPORTE NUMERIC(13,2)");
    c_.ExecSQL("INSERT INTO YRSBC (S_NUMCOM, S_NUMERO, S_SAL_BANC) VALUES (1, 57200001, 0)");
    // The same account number in a second company: the triggers must match on S_NUMCOM as well as
    // S_NUMERO, or both rows would receive the sums.
    c_.ExecSQL("INSERT INTO YRSBC (S_NUMCOM, S_NUMERO, S_SAL_BANC) VALUES (2, 57200001, 0)");
    c_.ExecSQL("INSERT INTO YRASS VALUES (1, 1, 57200001, 40, 'D', '*')");
    c_.ExecSQL("INSERT INTO YRASS VALUES (2, 1, 57200001, 15, 'H', ' ')");
    c_.ExecSQL("INSERT INTO YRN43 VALUES (1, '*', 57200001, 12)");
    // Reads one column of the shared account number for the given company. COALESCE makes an
    // untouched NULL sum appear as -1.
    auto of = [&](const std::string& col, int company) {
        return Num("SELECT COALESCE(" + col + ", -1) FROM YRSBC WHERE S_NUMERO = 57200001 AND S_NUMCOM = " +
                   std::to_string(company));
    };
    EXPECT_EQ(of("S_SUMA_D", 1), 40);
    EXPECT_EQ(of("S_SUMA_H", 1), 15);
    // Only the debit of 40 is marked as a bank entry. The credit of 15 reaches S_SUMA_H but not
    // this balance.
    EXPECT_EQ(of("S_SAL_BANC", 1), 40);
    EXPECT_EQ(of("S_SAL_N43", 1), 12);
    EXPECT_EQ(of("S_SUMA_D", 2), -1);
    EXPECT_EQ(of("S_SAL_N43", 2), -1);
    // Moving an entry to another company has to subtract it from the old one and add it to the new
    // one, whose S_SUMA_D was still NULL and now becomes 40.
    c_.ExecSQL("UPDATE YRASS SET A_NUMCOM = 2 WHERE A_ID = 1");
    EXPECT_EQ(of("S_SUMA_D", 1), 0);
    EXPECT_EQ(of("S_SAL_BANC", 1), 0);
    EXPECT_EQ(of("S_SUMA_D", 2), 40);
    EXPECT_EQ(of("S_SAL_BANC", 2), 40);
    c_.ExecSQL("DELETE FROM YRN43");
    EXPECT_EQ(of("S_SAL_N43", 1), 0);
}

TEST_F(FbExtrasTest, YrAccountListFollowsCompaniesSuppliersDebtorsAndEntities) {
    Open("YR", "2020");
    // each list's triggers read the others
    Table("YRSBC", "S_NUMCOM INTEGER, S_NUMERO INTEGER, S_CONCEPTO VARCHAR(40)");
    Table("YRPRO", "P_CUENTA INTEGER, P_NUMERO INTEGER, P_EMPRESA VARCHAR(40)", false);
    Table("YRDEU", "D_NUMERO INTEGER, D_EMPRESA VARCHAR(40)", false);
    Table("YRCOM", "M_NUMERO INTEGER", false);
    Table("YRFIN", "F_NUMCOM INTEGER, F_NUMERO INTEGER, F_DESCRIP VARCHAR(40)", false);
    // Runs once all the tables exist, since Firebird checks the tables a trigger names when the
    // trigger is created.
    for (const char* t : {"YRPRO", "YRDEU", "YRCOM", "YRFIN"}) Extras(t);
    c_.ExecSQL("INSERT INTO YRPRO VALUES (400, 7, 'Ferros')");   // no company yet
    c_.ExecSQL("INSERT INTO YRDEU VALUES (3, 'Deutor')");
    // Adding a company fills in accounts for the suppliers and debtors already there, so the order
    // of inserts does not matter to the final list.
    c_.ExecSQL("INSERT INTO YRCOM VALUES (1)");
    c_.ExecSQL("INSERT INTO YRCOM VALUES (2)");
    auto list = [&] {
        TSqlQuery q(c_);
        q.SQL = "SELECT S_NUMCOM, S_NUMERO, S_CONCEPTO FROM YRSBC ORDER BY S_NUMCOM, S_NUMERO";
        std::string rows;
        for (q.Open(); !q.Eof(); q.Next())
            rows += q.Field(0).AsString() + ":" + q.Field(1).AsString() + ":" + q.Field(2).AsString() + ";";
        return rows;
    };
    // A supplier's account is P_CUENTA * 100000 + P_NUMERO, so 400 and 7 give 40000007. Debtor 3
    // gives 44000003. Each appears once for each company.
    EXPECT_EQ(list(), "1:40000007:Ferros;1:44000003:Deutor;2:40000007:Ferros;2:44000003:Deutor;");
    c_.ExecSQL("INSERT INTO YRPRO VALUES (410, 2, 'Fusta')");
    // Changes the key and the name at once: 44000003 must disappear and 44000004 appear in both
    // companies, without leaving the old account behind.
    c_.ExecSQL("UPDATE YRDEU SET D_EMPRESA = 'Deutor SL', D_NUMERO = 4");
    c_.ExecSQL("DELETE FROM YRPRO WHERE P_NUMERO = 7");
    c_.ExecSQL("INSERT INTO YRFIN VALUES (2, 5, 'Banc')");
    // Unlike suppliers and debtors, an entity belongs to one company, so 43000005 is listed under
    // company 2 only.
    EXPECT_EQ(list(), "1:41000002:Fusta;1:44000004:Deutor SL;2:41000002:Fusta;2:43000005:Banc;2:44000004:Deutor SL;");
    c_.ExecSQL("UPDATE YRFIN SET F_DESCRIP = 'Caixa'");
    c_.ExecSQL("DELETE FROM YRFIN");
    // A NULL number counts as 0 and gives account 43000000 instead of a NULL account number.
    c_.ExecSQL("INSERT INTO YRFIN VALUES (1, NULL, 'Sense')");
    EXPECT_EQ(list(), "1:41000002:Fusta;1:43000000:Sense;1:44000004:Deutor SL;2:41000002:Fusta;2:44000004:Deutor SL;");
}

namespace {

// Starts each column with a comma, so the result can only follow at least one other column. The
// default 0 with NOT NULL lets a test insert an article naming few columns and still have every
// sum start from 0.
std::string Numbers(const std::string& prefix, const std::vector<std::string>& names) {
    std::string s;
    for (const auto& n : names) s += ", " + prefix + n + " NUMERIC(16,4) DEFAULT 0 NOT NULL";
    return s;
}

// Appends 01 to 12 to the base, as in A_SAL_M01 to A_SAL_M12. The names are then complete, so
// Numbers gets an empty prefix.
std::string Months(const std::string& base) {
    std::vector<std::string> v;
    for (int m = 1; m <= 12; ++m) v.push_back(base + (m < 10 ? "0" : "") + std::to_string(m));
    return Numbers("", v);
}

}  // namespace

TEST_F(FbExtrasTest, WbStockFollowsLinesMovementsAndTickets) {
    Open("WB");
    // Program settings read by the triggers. The tables the triggers write to come next, and the
    // lines, movements and tickets that fire them come last.
    Table("WBINI", "I_EJERCIC INTEGER, I_DEC_CANT INTEGER, I_CAN_CAJ CHAR(1), I_TRAZABI CHAR(1), I_DEC_PREC INTEGER");
    Table("WBART", "A_CODIGO CHAR(13) NOT NULL PRIMARY KEY, A_UBICACIO CHAR(5)" +
                       Numbers("A_", {"EXISTEN", "CAJ_EXI", "SAL_PEND", "SAL_ANU", "CAJ_SAL", "ENT_PEND", "CAJ_ENT",
                                      "ENT_ANU", "SAL_REG", "P_C_PROM"}) +
                       Months("A_SAL_M") + Months("A_ENT_M"));
    Table("WBPAR", "Z_CODIGO CHAR(13) NOT NULL, Z_PARTIDA CHAR(13) NOT NULL, Z_FECHA DATE, Z_EXISTEN NUMERIC(16,4), "
                   "Z_OTRO NUMERIC(16,4), PRIMARY KEY (Z_CODIGO, Z_PARTIDA)");
    Table("WBSMA", "Y_CODIGO CHAR(13) NOT NULL, Y_ALMACEN INTEGER NOT NULL, Y_EXISTEN NUMERIC(16,4), "
                   "Y_ENT_ANU NUMERIC(16,4), Y_SAL_ANU NUMERIC(16,4), Y_OTRO NUMERIC(16,4), PRIMARY KEY (Y_CODIGO, Y_ALMACEN)");
    Table("WBLIN", "L_ID INTEGER, L_CANAL CHAR(2), L_SERIE CHAR(1), L_CODIGO CHAR(13), L_FECH_DOC DATE, "
                   "L_ALMACEN_E INTEGER, L_ALMACEN_S INTEGER, L_ADIC2 CHAR(13), L_ST_STOCK INTEGER, "
                   "L_CANTIDAD NUMERIC(13,4), L_DTO NUMERIC(5,2), L_ADIC1 VARCHAR(12), L_TIPO_IVA INTEGER, "
                   "L_P_UNIT NUMERIC(14,4), L_DTO_GEN NUMERIC(7,2), L_NUM_DOC INTEGER, L_LINEA INTEGER");
    Table("WBMOV", "O_ID INTEGER, O_CANAL CHAR(2), O_SERIE CHAR(1), O_CODIGO CHAR(13), O_FECH_DOC DATE, "
                   "O_ALMACEN_E INTEGER, O_ALMACEN_S INTEGER, O_PARTIDA CHAR(13), O_ST_STOCK INTEGER, "
                   "O_CANTIDAD NUMERIC(13,4), O_CAJAS INTEGER");
    Table("WBTIK", "T_ID INTEGER, T_CODIGO CHAR(13), T_FECHA DATE, T_CANTIDAD NUMERIC(13,4), T_ACUMULAD CHAR(1)");
    c_.ExecSQL("INSERT INTO WBINI VALUES (2019, 2, 'S', 'S', 2)");
    // Opening stock of 10 at an average cost of 5; the purchase below is averaged against these
    // figures.
    c_.ExecSQL("INSERT INTO WBART (A_CODIGO, A_UBICACIO, A_EXISTEN, A_P_C_PROM) VALUES ('A1', '01 01', 10, 5)");
    auto art = [&](const std::string& col) { return Num("SELECT " + col + " FROM WBART WHERE A_CODIGO = 'A1'"); };
    // Stock of A1 in one store, or -1 when there is no row for it. The test inserts no WBSMA rows
    // itself, so any row found was created by a trigger.
    auto store = [&](int s) {
        return Num("SELECT Y_EXISTEN FROM WBSMA WHERE Y_CODIGO = 'A1' AND Y_ALMACEN = " + std::to_string(s));
    };

    // a purchase of 10 at 8 into store 1, lot L1, two boxes
    c_.ExecSQL("INSERT INTO WBLIN VALUES (1, 'P2', 'A', 'A1', '2019-04-10', 1, NULL, 'L1', 1, 10, 0, '2', 1, 8, 0, 7, 1)");
    EXPECT_EQ(art("A_EXISTEN"), 20);
    EXPECT_EQ(art("A_ENT_ANU"), 10);
    EXPECT_EQ(art("A_ENT_M04"), 10);
    EXPECT_EQ(art("A_CAJ_EXI"), 2);
    EXPECT_EQ(art("A_CAJ_ENT"), 2);
    // Weighted by quantity: (10 x 5 + 10 x 8) / 20 = 6.5.
    EXPECT_EQ(art("A_P_C_PROM"), 6.5);
    EXPECT_EQ(store(1), 10);
    EXPECT_EQ(Num("SELECT Y_ENT_ANU FROM WBSMA WHERE Y_ALMACEN = 1"), 10);
    EXPECT_EQ(Num("SELECT Z_EXISTEN FROM WBPAR WHERE Z_CODIGO = 'A1' AND Z_PARTIDA = 'L1'"), 10);
    // The lot row was created by the trigger too, and took its date from the document of 10 April.
    EXPECT_EQ(Num("SELECT EXTRACT(MONTH FROM Z_FECHA) FROM WBPAR"), 4);

    // tickets: only those not yet accumulated count
    c_.ExecSQL("INSERT INTO WBTIK VALUES (1, 'A1', '2019-06-01', 3, 'N')");
    c_.ExecSQL("INSERT INTO WBTIK VALUES (2, 'A1', '2019-06-01', 50, 'S')");
    EXPECT_EQ(art("A_EXISTEN"), 17);
    EXPECT_EQ(art("A_SAL_ANU"), 3);
    EXPECT_EQ(art("A_SAL_M06"), 3);

    // an adjustment into store 2
    c_.ExecSQL("INSERT INTO WBMOV VALUES (1, 'MA', 'A', 'A1', '2019-07-01', 2, 5, '', 1, 4, 0)");
    // 17 + 4 = 21. The quantity is also added to A_SAL_REG, which the purchase and tickets leave
    // alone.
    EXPECT_EQ(art("A_EXISTEN"), 21);
    EXPECT_EQ(art("A_SAL_REG"), 4);
    EXPECT_EQ(store(2), 4);
    EXPECT_EQ(store(5), -1);   // adjustments have no exit store

    // removing the purchase takes it all back; the average cost follows
    c_.ExecSQL("DELETE FROM WBLIN");
    EXPECT_EQ(art("A_EXISTEN"), 11);
    EXPECT_EQ(art("A_ENT_ANU"), 0);
    EXPECT_EQ(art("A_ENT_M04"), 0);
    EXPECT_EQ(art("A_CAJ_EXI"), 0);
    // The cost of the removed purchase is taken out of the stock at hand: (21 x 6.5 - 10 x 8) / 11
    // = 5.136, rounded to two decimals.
    EXPECT_EQ(art("A_P_C_PROM"), 5.14);
    // The store row stays with 0 after the delete, as a removed row would read as -1.
    EXPECT_EQ(store(1), 0);
    EXPECT_EQ(Num("SELECT Z_EXISTEN FROM WBPAR"), 0);
    c_.ExecSQL("DELETE FROM WBMOV");
    c_.ExecSQL("DELETE FROM WBTIK");
    // 11 - 4 + 3 = 10, the opening stock. Deleting the ticket of 50 gives nothing back, since it
    // was never taken off.
    EXPECT_EQ(art("A_EXISTEN"), 10);
    EXPECT_EQ(store(2), 0);
}

// Lines of the exercise before: read from that exercise's database when it
// exists, and no rows (no error) when it does not.
TEST_F(FbExtrasTest, PreviousExerciseLinesComeFromThatDatabaseOrNone) {
    Open("WB", "2022");
    tZQ8DefTaula t;
    t.Name = "WBLIN";
    t.Fields = std::make_shared<tZQ8DefinicioCamps>();
    t.Fields->AddField("L_CANAL", 0, 2, 2, 0);
    t.Fields->AddField("L_SERIE", 0, 2, 1, 0);
    t.Fields->AddField("L_NUM_DOC", 1, 2, 8, 0);
    t.Fields->AddField("L_LINEA", 1, 2, 4, 0);
    t.Fields->AddField("L_CANTIDAD", 3, 0, 13, 4);
    std::string script;
    // With mode 3 and the field list the script creates WBLIN itself along with WBLINANT, which is
    // why Table is not used here.
    d_.BuildTableScript(t, 3, script);
    TSqlScript s(c_);
    s.SetRoot(script);
    ASSERT_TRUE(s.ExecuteAll()) << script;
    c_.ExecSQL("INSERT INTO WBLIN VALUES ('C2', 'A', 5, 1, 3)");
    EXPECT_EQ(Num("SELECT COUNT(*) FROM WBLINANT"), 0);   // no 2021 database

    // the 2021 database of the same company, with one line
    TSqlConnection prev;
    d_.DropCompanyDatabase(ConnectionText(), "WB", "2021", kCompany, kDrive);
    ASSERT_TRUE(d_.CreateCompanyDatabase(ConnectionText(), "WB", "2021", kCompany, kDrive, prev));
    TSqlScript p(prev);
    p.SetRoot(script);
    ASSERT_TRUE(p.ExecuteAll());
    prev.ExecSQL("INSERT INTO WBLIN VALUES ('P2', 'B', 9, 2, 1.5)");
    // Closed so that the 2021 database is reached only through WBLINANT from here on, and can be
    // dropped afterwards.
    prev.Close();
    TSqlQuery q(c_);
    // The objects in the 2022 database are not rebuilt after 2021 appears, so whether that
    // database exists must be decided when the query runs.
    q.SQL = "SELECT L_CANAL, L_NUM_DOC, L_CANTIDAD FROM WBLINANT";
    std::string rows;
    for (q.Open(); !q.Eof(); q.Next())
        rows += q.Field(0).AsString() + "|" + q.Field(1).AsString() + "|" + q.Field(2).AsString() + ";";
    q.Close();
    // TearDown drops only the exercise given to Open, so the 2021 database has to be removed here,
    // after the query on it is closed.
    d_.DropCompanyDatabase(ConnectionText(), "WB", "2021", kCompany, kDrive);
    EXPECT_EQ(rows, "P2|9|1.5;");
}

// Reservations take a room's days and lower the free rooms of its type.
TEST_F(FbExtrasTest, UwPlanningFollowsReservations) {
    Open("UW");
    Table("UWINI", "I_EJERCIC INTEGER, I_REC_PLAN INTEGER");
    Table("UWHAB", "H_TIPO VARCHAR(2), H_NUMERO VARCHAR(4), H_ZONA VARCHAR(2), H_PREFER INTEGER");
    // P_PLANING holds 732 days of 10 characters, 7320 in all: the 365 days of 2019, the 366 of
    // 2020 and one more. Day 0 is 1 January 2019.
    Table("UWPLA", "P_TIP_HAB VARCHAR(2), P_NUM_HAB VARCHAR(4), P_ZONA VARCHAR(2), P_PREFER INTEGER, "
                   "P_PLANING VARCHAR(7320), P_NOMBRES BLOB SUB_TYPE TEXT");
    const std::string rel = "R_ID INTEGER, R_F_ENTRADA DATE, R_F_SALIDA DATE, R_HAB_TIPO VARCHAR(2), R_HAB_NUM VARCHAR(4), "
                            "R_HAB_CANT INTEGER, R_SIGNO VARCHAR(1), R_NUMERO INTEGER, R_LINEA INTEGER, "
                            "R_STATUS VARCHAR(1), R_STAT_HAB VARCHAR(1), R_NOMBRE VARCHAR(30), R_USUARIO VARCHAR(10)";
    Table("UWREL", rel);
    c_.ExecSQL("INSERT INTO UWINI VALUES (2019, 0)");
    c_.ExecSQL("INSERT INTO UWHAB VALUES ('DB', '101', '', 1)");
    c_.ExecSQL("INSERT INTO UWHAB VALUES ('DB', '102', '', 2)");
    c_.ExecSQL("EXECUTE PROCEDURE REC_PLAN(0)");
    // Cuts one day's cell out of a room's planning. SUBSTRING counts from 1, so day 1 starts at
    // position 11. An empty room number selects the row with the free rooms of the type, and "?"
    // means there is no such row.
    auto day = [&](const std::string& room, int d) {
        TSqlQuery q(c_);
        q.SQL = "SELECT SUBSTRING(P_PLANING FROM " + std::to_string(d * 10 + 1) + " FOR 10) FROM UWPLA WHERE P_NUM_HAB = '" +
                room + "'";
        q.Open();
        return q.Eof() ? std::string("?") : q.Field(0).AsString();
    };
    EXPECT_EQ(day("", 0), "         2");
    // The last cell, characters 7311 to 7320, which shows that the count is filled in to the very
    // end.
    EXPECT_EQ(day("", 731), "         2");

    // room 101 from 2 to 4 January: days 1 and 2
    c_.ExecSQL("INSERT INTO UWREL VALUES (1, '2019-01-02', '2019-01-04', 'DB', '101', 1, 'R', 77, 1, 'C', '', 'Puig', 'u')");
    EXPECT_EQ(day("101", 0), "          ");
    // The cell is the sign, the number right-aligned in 5, the line in 3 and the status: R, 77, 1,
    // C make exactly 10 characters. The day of departure, day 3, stays free.
    EXPECT_EQ(day("101", 1), "R   77  1C");
    EXPECT_EQ(day("101", 2), "R   77  1C");
    EXPECT_EQ(day("101", 3), "          ");
    EXPECT_EQ(day("", 0), "         2");
    EXPECT_EQ(day("", 1), "         1");
    EXPECT_EQ(day("", 2), "         1");
    EXPECT_EQ(day("", 3), "         2");
    // Names are kept in slots of 30 characters, so the one for day 1 starts at 1 x 30 + 1 = 31.
    EXPECT_EQ(Num("SELECT POSITION('Puig' IN P_NOMBRES) FROM UWPLA WHERE P_NUM_HAB = '101'"), 31);

    c_.ExecSQL("EXECUTE PROCEDURE REC_PLAN(1)");   // rebuilt from the reservations
    EXPECT_EQ(day("101", 1), "R   77  1C");
    EXPECT_EQ(day("", 1), "         1");
    c_.ExecSQL("DELETE FROM UWREL");
    EXPECT_EQ(day("101", 1), "          ");
    EXPECT_EQ(day("", 1), "         2");

    // occupations do the same
    std::string mov = rel;
    // Turns the R_ column names into O_ ones while keeping their order. Each pass overwrites the R
    // it found, so the next search from the same place moves on and the loop ends.
    for (size_t at = mov.find("R_"); at != std::string::npos; at = mov.find("R_", at)) mov[at] = 'O';
    Table("UWMOV", mov);
    c_.ExecSQL("INSERT INTO UWMOV VALUES (1, '2019-12-31', '2020-01-02', 'DB', '102', 1, 'O', 5, 2, 'O', '', 'Vila', 'u')");
    // The stay crosses the year: 31 December 2019 is day 364 and 1 January 2020 is day 365, both
    // in the same planning row.
    EXPECT_EQ(day("102", 364), "O    5  2O");
    EXPECT_EQ(day("102", 365), "O    5  2O");
    EXPECT_EQ(day("", 365), "         1");
    // Shortening the stay by one night must free day 365 alone and leave day 364 taken.
    c_.ExecSQL("UPDATE UWMOV SET O_F_SALIDA = '2020-01-01'");
    EXPECT_EQ(day("102", 365), "          ");
    EXPECT_EQ(day("", 365), "         2");
    EXPECT_EQ(day("", 364), "         1");
}

// Invoices keep the yearly totals of their customer or supplier, bounded.
TEST_F(FbExtrasTest, WbInvoicesKeepYearlyTotals) {
    Open("WB", "2023");
    Table("WBCLI", "C_NUMERO INTEGER, C_FAC_ANUA NUMERIC(12,2), C_BENEFI NUMERIC(12,2)");
    Table("WBPRO", "P_NUMERO INTEGER, P_COMP_ANU NUMERIC(12,2)");
    Table("WBFAC", "F_ID INTEGER, F_CANAL CHAR(1), F_NUM_CLI INTEGER, F_NUM_PRO INTEGER, F_B_IMPO1 NUMERIC(12,2), "
                   "F_B_IMPO2 NUMERIC(12,2), F_B_IMPO3 NUMERIC(12,2), F_IMP_BEN NUMERIC(12,2)");
    c_.ExecSQL("INSERT INTO WBCLI VALUES (1, NULL, 0)");
    c_.ExecSQL("INSERT INTO WBPRO VALUES (2, 9999999990)");
    // Names both a customer and a supplier, but channel C adds only to the customer: 100 + 20 + 3
    // = 123, starting from a NULL total taken as 0.
    c_.ExecSQL("INSERT INTO WBFAC VALUES (1, 'C', 1, 2, 100, 20, 3, 40)");
    c_.ExecSQL("INSERT INTO WBFAC VALUES (2, 'P', 1, 2, 100, 0, 0, 0)");
    EXPECT_EQ(Num("SELECT C_FAC_ANUA FROM WBCLI"), 123);
    EXPECT_EQ(Num("SELECT C_BENEFI FROM WBCLI"), 40);
    // 9999999990 + 100 does not fit NUMERIC(12,2), so the total stops at the column's largest
    // value instead of failing the insert.
    EXPECT_EQ(Num("SELECT P_COMP_ANU FROM WBPRO"), 9999999999.99);
    c_.ExecSQL("UPDATE WBFAC SET F_B_IMPO1 = 10, F_IMP_BEN = 5 WHERE F_ID = 1");
    EXPECT_EQ(Num("SELECT C_FAC_ANUA FROM WBCLI"), 33);
    EXPECT_EQ(Num("SELECT C_BENEFI FROM WBCLI"), 5);
    c_.ExecSQL("DELETE FROM WBFAC");
    EXPECT_EQ(Num("SELECT C_FAC_ANUA FROM WBCLI"), 0);
    // The delete subtracts 100 from the capped total, so the supplier does not return to the
    // 9999999990 it began with; what the cap cut off is lost.
    EXPECT_EQ(Num("SELECT P_COMP_ANU FROM WBPRO"), 9999999899.99);
}
