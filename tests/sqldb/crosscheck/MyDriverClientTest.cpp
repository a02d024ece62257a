// What the MySQL driver created, as the mariadb client sees it.
#include <gtest/gtest.h>

#include <string>

#include "platform/sql/SqlScript.h"
#include "sqldb/ZQ8BDDriverMySQL.h"
#include "sqldb/ZQ8DefsFuncions.h"
#include "tests/platform/sql/MyTestServer.h"
#include "tests/sqldb/DriverTestServers.h"

namespace {

// Prefix of every database name used here. It also goes into the connection text, so the driver
// and the client's checks agree on the names.
std::string P() { return MyTestPrefix("ZQX"); }

std::string ConnText() {
    return MyDriverConnectionText(P());
}

// Names the databases of all the tests, both 2019_0003 and the 2019_0001 it is renamed to, so that
// a run that broke off is cleaned up by the next. IF EXISTS allows the call before anything has
// been created. A test that makes another database has to add it here.
void DropAll() {
    MyClient("DROP DATABASE IF EXISTS " + P() + "ZQ8_VL; DROP DATABASE IF EXISTS " + P() + "ZQ8_VL_2018_0001; "
             "DROP DATABASE IF EXISTS " + P() + "ZQ8_VL_2019_0003; DROP DATABASE IF EXISTS " + P() + "ZQ8_VL_2019_0001; "
             "DROP DATABASE IF EXISTS " + P() + "ZQ8_ZQ8CORRESPONDENCIA;");
}

class MyDriverClient : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_MY_SERVER();
        // The parameters belong to the driver class and not to the object d, so those set by an
        // earlier test would still apply.
        tZQ8BD_DriverMySQL::SetProgramParameters({});
        DropAll();
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp has skipped the test, and then there may be no
        // server to send the statements to.
        if (MyTestServerReady()) DropAll();
    }
    bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
    tZQ8BD_DriverMySQL d;
};

TEST_F(MyDriverClient, UsersDatabaseTablesAndForeignKey) {
    TSqlConnection c;
    bool accepted = false;
    d.OpenUsersDatabase(ConnText(), "VL", c, accepted, true);
    ASSERT_TRUE(c.Connected());
    // SHOW CREATE TABLE returns the definition as the server keeps it, so the checks cover what
    // the server understood and not merely the text the driver sent.
    std::string t = MyClient("SHOW CREATE TABLE CORRESPGES;", "" + P() + "ZQ8_VL");
    EXPECT_TRUE(Has(t, "CONSTRAINT `FOREIGN_KEY_CORRESPGESG_USUARIO` FOREIGN KEY (`G_USUARIO`) REFERENCES "
                       "`USUARIOS` (`U_CODIGO`) ON DELETE CASCADE ON UPDATE CASCADE")) << t;
    EXPECT_TRUE(Has(t, "`G_ESPERA` int(11) NOT NULL DEFAULT 0")) << t;
    EXPECT_TRUE(Has(t, "PRIMARY KEY (`G_USUARIO`,`G_GRUPO`)")) << t;
    EXPECT_TRUE(Has(t, "ENGINE=InnoDB DEFAULT CHARSET=utf8mb3 COLLATE=utf8mb3_spanish_ci")) << t;
    std::string doc = MyClient("SHOW CREATE TABLE DOCUMENTOS;", "" + P() + "ZQ8_VL");
    EXPECT_TRUE(Has(doc, "`D_ACCESO` varchar(1) DEFAULT ''")) << doc;
    EXPECT_TRUE(Has(doc, "`D_DOCUMENTO` longblob")) << doc;
}

TEST_F(MyDriverClient, CorrespondenceKeysNumberedByTheServer) {
    TSqlConnection c;
    d.OpenCorrespondenceDatabase(ConnText(), c);
    ASSERT_TRUE(c.Connected());
    std::string t = MyClient("SHOW CREATE TABLE SPOOLER;", "" + P() + "ZQ8_ZQ8CORRESPONDENCIA");
    EXPECT_TRUE(Has(t, "`S_ID` bigint(20) NOT NULL AUTO_INCREMENT")) << t;
    EXPECT_TRUE(Has(t, "`S_ID_TQ3` int(11) NOT NULL DEFAULT 0")) << t;
    std::string q = MyClient("SHOW CREATE TABLE TQCFG;", "" + P() + "ZQ8_ZQ8CORRESPONDENCIA");
    EXPECT_TRUE(Has(q, "`I_ID` int(11) NOT NULL AUTO_INCREMENT")) << q;
}

// Builds a small table definition from pairs of column name and type code. The first column gets 2
// as AddField's third argument and the others 0. Columns of type 0 are 20 long, the others 9.
tZQ8DefTaula Def(const std::string& name, std::initializer_list<std::pair<const char*, int>> cols) {
    tZQ8DefTaula t;
    t.Name = name;
    t.Fields = std::make_shared<tZQ8DefinicioCamps>();
    bool first = true;
    for (const auto& [n, type] : cols) {
        t.Fields->AddField(n, uint8_t(type), first ? 2 : 0, type == 0 ? 20 : 9, 0);
        first = false;
    }
    return t;
}

TEST_F(MyDriverClient, CompanyObjectsTriggersProceduresAndView) {
    TSqlConnection c;
    ASSERT_TRUE(d.CreateCompanyDatabase(ConnText(), "VL", "2018", "1", "C", c));
    const std::string db = P() + "ZQ8_VL_2018_0001";
    std::string s;
    // WBCLI comes before PDGAR because PDGAR_VIEW joins to it, and the server refuses a view on a
    // table that does not exist yet.
    for (const auto& t : {Def("WBCLI", {{"C_NUMERO", 1}, {"C_EMPRESA", 0}, {"C_LOCALID", 0}}),
                          Def("PDGAR", {{"REGISTRE", 1}, {"NUM_CLI", 1}}),
                          Def("BXN43", {{"N_ID", 1}, {"N_MARCA", 0}, {"N_SUBCNTA", 1}, {"N_IMPORTE", 3}}),
                          Def("WBFAC", {{"F_ID", 1}}),
                          Def("WBSMA", {{"Y_ID", 1}})}) {
        d.BuildTableScript(t, 3, s);
        // The script runs on the connection that CreateCompanyDatabase opened, so the tables land
        // in the new company's database.
        TSqlScript sc(c);
        sc.SetRoot(s);
        ASSERT_TRUE(sc.ExecuteAll()) << t.Name;
    }
    // Rows come back with tabs between columns and a line end after each, so the whole answer is
    // compared as one text. The three triggers serve different events, so each has order 1 and the
    // name decides the sequence.
    EXPECT_EQ(MyClient("SELECT TRIGGER_NAME, ACTION_TIMING, EVENT_MANIPULATION, EVENT_OBJECT_TABLE FROM "
                       "information_schema.TRIGGERS WHERE TRIGGER_SCHEMA='" + P() + "ZQ8_VL_2018_0001' ORDER BY ACTION_ORDER, "
                       "TRIGGER_NAME;"),
              "ACT_S_SAL_N43DELETE\tBEFORE\tDELETE\tBXN43\n"
              "ACT_S_SAL_N43INSERT\tBEFORE\tINSERT\tBXN43\n"
              "ACT_S_SAL_N43UPDATE\tBEFORE\tUPDATE\tBXN43\n");
    EXPECT_EQ(MyClient("SELECT ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA="
                       "'" + P() + "ZQ8_VL_2018_0001' ORDER BY ROUTINE_NAME;"),
              "MODIFPCP\nMODIFWBFAC\nMODIFWBLIN\n");
    std::string proc = MyClient("SHOW CREATE PROCEDURE MODIFWBFAC;", db);
    // COALESCE lets a null total count as 0, and LEAST stops the sum at 9999999999.99.
    EXPECT_TRUE(Has(proc, "LEAST(COALESCE(P_COMP_ANU,0)+IMPBI,9999999999.99)")) << proc;
    std::string view = MyClient("SHOW CREATE VIEW PDGAR_VIEW;", db);
    // A left join keeps a PDGAR row in the view even when no customer has its number.
    EXPECT_TRUE(Has(view, "left join `WBCLI` on(`PDGAR`.`NUM_CLI` = `WBCLI`.`C_NUMERO`)")) << view;
    // the view works: an invoice line's customer is found
    c.ExecSQL("INSERT INTO WBCLI VALUES (7,'Cliente','Vic')");
    // NUM_CLI 7 is the customer inserted just before, so the view shows that customer's name and
    // town in place of the number.
    c.ExecSQL("INSERT INTO PDGAR VALUES (1,7)");
    EXPECT_EQ(MyClient("SELECT * FROM PDGAR_VIEW;", db), "1\tCliente\tVic\n");
}

TEST_F(MyDriverClient, ListedCompaniesAreTheServersDatabases) {
    TSqlConnection a, b;
    ASSERT_TRUE(d.CreateCompanyDatabase(ConnText(), "VL", "2018", "1", "C", a));
    ASSERT_TRUE(d.CreateCompanyDatabase(ConnText(), "VL", "2019", "3", "C", b));
    // In LIKE a bare underscore matches any character, so it is escaped. The backslash is doubled
    // for the C++ literal.
    EXPECT_EQ(MyClient("SHOW DATABASES LIKE '" + P() + "ZQ8\\_VL\\_%';"), "" + P() + "ZQ8_VL_2018_0001\n" + P() + "ZQ8_VL_2019_0003\n");
    auto list = d.ListCompanies(ConnText(), "VL", "C", a, "");
    // An entry is the year and the four-digit number, each closed by \x01. The literals are split
    // because a hex escape swallows all hex digits after it: written in one piece, \x010001 would
    // be a single character.
    EXPECT_EQ(list->GetText(), "2018\x01" "0001\x01\r\n2019\x01" "0003\x01\r\n");
    a.Close();
    b.Close();
    // Only the number changes, from 3 to 1, so 2019_0003 has to turn up as 2019_0001 in the
    // server's list.
    EXPECT_EQ(d.RenameDatabase(ConnText(), "VL", "2019", "3", "VL", "1", "C"), 0);
    EXPECT_EQ(MyClient("SHOW DATABASES LIKE '" + P() + "ZQ8\\_VL\\_%';"), "" + P() + "ZQ8_VL_2018_0001\n" + P() + "ZQ8_VL_2019_0001\n");
    EXPECT_TRUE(d.DropCompanyDatabase(ConnText(), "VL", "2019", "1", "C"));
    EXPECT_EQ(MyClient("SHOW DATABASES LIKE '" + P() + "ZQ8\\_VL\\_%';"), "" + P() + "ZQ8_VL_2018_0001\n");
}

}  // namespace
