// The company-side steps that read the common database: user access, grid
// layouts (.CNG/.CNB files written by fpc's classes unit) and predefined
// values, on both servers, with older tables written by python3-dbf.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "TRVLFixture.h"
#include "transfer/TRComu.h"
#include "transfer/TRVLComuEmpresa.h"
#include "transfer/TRVLRejilles.h"
#include "transfer/TRVLTRAR.h"

namespace {

using Strings = std::vector<std::string>;

// Decides whether a missing tool or server fails a test or merely skips it. CI has to be exactly
// "true", so CI=1 does not count, while ZQ_SERVER_DIR counts as soon as it exists, even when
// empty.
bool ServersRequired() {
    const char* ci = std::getenv("CI");
    return (ci && std::string(ci) == "true") || std::getenv("ZQ_SERVER_DIR");
}

// fpc's own TWriter writes a grid layout file: file, condition, flag (T/F),
// then name and width pairs, after the VERSION pair.
std::string GridWriter() {
    // Built once and kept for the later tests, which is why its folder is not removed here. A
    // failed build leaves this empty, so the next call tries again; callers get an empty path and
    // choose between failing and skipping.
    static std::string exe;
    if (!exe.empty()) return exe;
    char tmpl[] = "/tmp/zqcngwXXXXXX";
    if (!mkdtemp(tmpl)) return "";
    const std::string dir = tmpl;
    // Parameters are file, condition, flag, then pairs from the fourth on. The loop runs only
    // while a width follows the name: with three parameters no pair is written, with five exactly
    // one. The writer is freed before the stream because it flushes its buffer into it on the way
    // out.
    std::ofstream(dir + "/cngw.pas")
        << "program cngw;\n{$mode objfpc}{$H+}\nuses Classes, SysUtils;\n"
           "var s: TFileStream; w: TWriter; i: Integer;\nbegin\n"
           "  s := TFileStream.Create(ParamStr(1), fmCreate);\n"
           "  w := TWriter.Create(s, 4096);\n"
           "  w.WriteListBegin;\n  w.WriteString('VERSION');\n  w.WriteInteger(2);\n"
           "  i := 4;\n  while i < ParamCount do begin\n"
           "    w.WriteString(ParamStr(i)); w.WriteInteger(StrToInt(ParamStr(i + 1))); i := i + 2;\n  end;\n"
           "  w.WriteListEnd;\n  w.WriteString(ParamStr(2));\n  w.WriteBoolean(ParamStr(3) = 'T');\n"
           "  w.Free;\n  s.Free;\nend.\n";
    // A missing compiler and a program that does not compile both end here with a status other
    // than zero.
    if (std::system(("cd '" + dir + "' && fpc -O1 -v0 cngw.pas >build.log 2>&1").c_str()) != 0) return "";
    exe = dir + "/cngw";
    return exe;
}

// ---- the XML documents, checked by hand ----------------------------------------------------

TEST(GridLayouts, DataGridDocument) {
    // Field names go to upper case, the one fixed column is counted in columnas_fijas, and the
    // condition changes twice: the Spanish Y becomes AND, and the > is escaped for XML.
    const std::string xml = BuildGridEditXml({{"e_numero", 50, true}, {"E_NOMBRE", 120, false}}, "E_PROV='08' Y E_NUM>1");
    EXPECT_EQ(xml,
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
              "<cfg_edglo>\n"
              "        <version>40.A</version>\n"
              "        <columnas>\n"
              "                <columna>\n"
              "                        <campo>E_NUMERO</campo>\n"
              "                        <ancho>50</ancho>\n"
              "                </columna>\n"
              "                <columna>\n"
              "                        <campo>E_NOMBRE</campo>\n"
              "                        <ancho>120</ancho>\n"
              "                </columna>\n"
              "        </columnas>\n"
              "        <columnas_fijas>1</columnas_fijas>\n"
              "        <condicion>E_PROV='08' AND E_NUM&gt;1</condicion>\n"
              "</cfg_edglo>\n");
    // A condition of blanks alone counts as none, and its element is left out.
    EXPECT_EQ(BuildGridEditXml({{"A", 1, false}}, "  ").find("condicion"), std::string::npos);
}

TEST(GridLayouts, SearchGridDocument) {
    // The search grid's document carries names only: the width 10 and the fixed mark given here
    // leave no trace in it.
    EXPECT_EQ(BuildGridSearchXml({{"t_numero", 10, true}}, true),
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
              "<cfg_busca>\n"
              "        <version>40.A</version>\n"
              "        <columnas>\n"
              "                <columna>\n"
              "                        <campo>T_NUMERO</campo>\n"
              "                </columna>\n"
              "        </columnas>\n"
              "        <mostrar_imagenes>S</mostrar_imagenes>\n"
              "</cfg_busca>\n");
    // Without images the element is absent; no "N" is written.
    EXPECT_EQ(BuildGridSearchXml({{"A", 1, false}}, false).find("mostrar_imagenes"), std::string::npos);
}

TEST(GridLayouts, IdentifiersOfTheFileNames) {
    struct Case {
        std::string file, ident, user;
    };
    // The last letter before the extension is the user and the rest names the window: VLEMPA.CNG
    // is window VLEMP of user A. The extension chooses the prefix, EDGLO_COLS for .CNG and
    // BUSCA_COLS for .CNB, and a leading PD turns into WB. With another extension the identifier
    // is empty although the user is still filled in.
    for (const Case& c : {Case{"VLEMPA.CNG", "EDGLO_COLS:VLEMP", "A"}, Case{"VLTRAB.CNB", "BUSCA_COLS:VLTRA", "B"},
                          Case{"PDCLIA.CNG", "EDGLO_COLS:WBCLI", "A"}, Case{"VLEMPA.TXT", "", "A"}}) {
        SCOPED_TRACE(c.file);
        std::string user;
        EXPECT_EQ(GridLayoutIdent(c.file, user), c.ident);
        EXPECT_EQ(user, c.user);
    }
}

TEST(GridLayouts, FilesWrittenByFpcAreReadBack) {
    const std::string writer = GridWriter();
    if (writer.empty()) {
        if (ServersRequired()) FAIL() << "fpc could not build the grid layout writer";
        GTEST_SKIP() << "fpc missing";
    }
    char tmpl[] = "/tmp/zqcngXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string file = std::string(tmpl) + "/L.CNG";
    // The widths take different forms in the file: 50 and -2 fit a signed byte, 300 needs two
    // bytes, so the reader has to handle more than one integer tag.
    ASSERT_EQ(std::system(("'" + writer + "' " + file + " 'E_PROV=1' T e_numero 50 E_NOMBRE 300 E_X -2").c_str()), 0);
    std::ifstream f(file, std::ios::binary);
    const TGridLayout l = ReadGridLayout(std::string(std::istreambuf_iterator<char>(f), {}));
    ASSERT_EQ(l.Columns.size(), 3u);
    // The name comes back as it was written; upper case is applied later, when the XML is built.
    EXPECT_EQ(l.Columns[0].FieldName, "e_numero");
    // The file has no separate mark for fixed columns: e_numero, written in lower case, is read as
    // fixed, and E_NOMBRE is not.
    EXPECT_TRUE(l.Columns[0].Fixed);
    EXPECT_EQ(l.Columns[1].Width, 300);
    EXPECT_FALSE(l.Columns[1].Fixed);
    EXPECT_EQ(l.Columns[2].Width, -2);
    EXPECT_EQ(l.Condition, "E_PROV=1");
    EXPECT_TRUE(l.Flag);
    // A cut file keeps what was read.
    const std::string bytes = std::string(std::istreambuf_iterator<char>(std::ifstream(file, std::ios::binary).rdbuf()), {});
    // Thirty bytes end inside the second name: the list start and the VERSION pair take 12,
    // e_numero with its width 12 more, and E_NOMBRE would need 10. So one column survives, and the
    // flag, which is the last value in the file, keeps its default.
    const TGridLayout cut = ReadGridLayout(bytes.substr(0, 30));
    EXPECT_GE(cut.Columns.size(), 1u);
    EXPECT_FALSE(cut.Flag);
    std::filesystem::remove_all(tmpl);
}

// ---- the steps on both servers ------------------------------------------------------------

class CompanySteps : public trvl::PayrollStepTest {
protected:
    // Missing python3-dbf or a missing server is a failure where servers are required; otherwise
    // the tests are skipped when python3-dbf is not there.
    void SetUp() override {
        if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0) {
            if (ServersRequired()) FAIL() << "python3-dbf missing";
            GTEST_SKIP() << "python3-dbf missing";
        }
        if (!drivertest::EngineReady(GetParam().Code) && ServersRequired()) FAIL() << "no " << GetParam().Name << " test server";
        trvl::PayrollStepTest::SetUp();
        // A skip or a fatal failure in the base SetUp returns from that function only, so it has
        // to be looked at here before going on.
        if (IsSkipped() || HasFatalFailure()) return;
        driver_ = CreateZQ8Driver(static_cast<uint8_t>(GetParam().Code));
        // TransferServer is global and holds a plain pointer to the driver that driver_ owns;
        // TearDown therefore clears it before the driver is destroyed.
        TransferServer = TTransferServer{driver_.get(), GetParam().Code == 0 ? FbDriverConnectionText()
                                                                             : MyDriverConnectionText("ZQK")};
        bool login = true;
        driver_->OpenUsersDatabase(TransferServer.ConnectionText, "VL", common_, login, true);
        ASSERT_TRUE(common_.Connected());
        // Rows already in the common database would change which users and groups the steps find,
        // so each test starts from the same known set.
        for (const char* t : {"CORRESPGES", "MACROS", "ACCESOS", "USUARIOS"})
            common_.ExecSQL(std::string("DELETE FROM ") + t);
        // A and B are the only users the steps can find; the grid layout tests rely on there being
        // no Q.
        for (const char* u : {"A", "B"})
            common_.ExecSQL("INSERT INTO USUARIOS (U_CODIGO, U_NOMBRE) VALUES ('" + std::string(u) + "', 'U')");
        // LECTURA is the only group stored, so any other name has to be recognised in some other
        // way or replaced.
        common_.ExecSQL("INSERT INTO ACCESOS (A_NOMBRE, A_ACCESO) VALUES ('LECTURA', '')");
    }
    // Goes in the reverse order of SetUp: connection, global, driver, and the base fixture last.
    void TearDown() override {
        if (common_.Connected()) common_.Close();
        TransferServer = TTransferServer{};
        driver_.reset();
        trvl::PayrollStepTest::TearDown();
    }
    // The fields and records become part of a Python program: records are Python tuples separated
    // by commas, and the field list stands between single quotes, so it must not contain one.
    void WriteDbf(const std::string& file, const std::string& fields, const std::string& records) {
        const std::string script = root_ + "/w.py";
        std::ofstream(script) << "import dbf\n"
                              << "t = dbf.Table('" << root_ << "/D/DATOS/" << file << "', '" << fields
                              << "', dbf_type='db3', codepage='cp1252')\n"
                              << "t.open(dbf.READ_WRITE)\nfor r in [" << records << "]:\n    t.append(r)\nt.close()\n";
        ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0) << file;
    }

    std::unique_ptr<tZQ8BD_Driver> driver_;
    TSqlConnection common_;
};

TEST_P(CompanySteps, UserAccessKeepsKnownGroupsOnly) {
    // BORRADO is not in ACCESOS and falls back to Predeterminado, while Supervisor and Sin Acceso
    // are kept without being stored there. The record whose code is the byte 0xC7 is dropped
    // without a warning. C and D arrive although USUARIOS has no such users.
    WriteDbf("VLACU07.DBF", "A_CODIGO C(1); A_GRUPO C(30)",
             "('A', 'LECTURA'), ('B', 'BORRADO'), ('C', 'Supervisor'), ('\\xc7', 'LECTURA'), ('D', 'Sin Acceso')");
    TransferCompanyUserAccess("VL", Folder(), Company(), Db());
    EXPECT_EQ(TransferWarningCount, 0);
    EXPECT_EQ(Rows("SELECT A_CODIGO, A_GRUPO FROM VLACU ORDER BY A_CODIGO"),
              (Strings{"A|LECTURA", "B|Predeterminado", "C|Supervisor", "D|Sin Acceso"}));
}

TEST_P(CompanySteps, PredefinedValuesAreCopiedOncePerTable) {
    WriteDbf("VLCNF07.DBF", "C_IDENT C(20); C_DATOS M",
             "('VPREDEF_VLEMP', 'E_PROV=08'), ('VPREDEF_VLEMP', 'SEGUNDO'), ('OTRO', 'X')");
    // Called twice on purpose: the second run must add nothing. Of the two VPREDEF_VLEMP records
    // the first wins, OTRO is not a predefined value, and VLTRA has no record, so a single row is
    // left.
    TransferPredefinedValues("VL", Folder(), Company(), Db(), {"VLEMP", "VLTRA"});
    TransferPredefinedValues("VL", Folder(), Company(), Db(), {"VLEMP", "VLTRA"});
    EXPECT_EQ(TransferWarningCount, 0);
    EXPECT_EQ(Rows("SELECT C_IDENT, C_USUARIO, C_DATOS FROM VLCNF ORDER BY C_IDENT"),
              (Strings{"VPREDEF_VLEMP||E_PROV=08"}));
}

// The predefined values are the row of the empty user: another user's row
// with the same identifier keeps its data.
TEST_P(CompanySteps, PredefinedValuesLeaveAnotherUsersRowAlone) {
    WriteDbf("VLCNF07.DBF", "C_IDENT C(20); C_DATOS M", "('VPREDEF_VLEMP', 'E_PROV=08')");
    // User A's row is there first, so a step that looked for the identifier alone would take the
    // value as already copied. The second run then has to find the empty user's row beside it.
    Db().ExecSQL("INSERT INTO VLCNF (C_IDENT, C_USUARIO, C_DATOS) VALUES ('VPREDEF_VLEMP', 'A', 'DE A')");
    TransferPredefinedValues("VL", Folder(), Company(), Db(), {"VLEMP"});
    TransferPredefinedValues("VL", Folder(), Company(), Db(), {"VLEMP"});
    EXPECT_EQ(TransferWarningCount, 0);
    EXPECT_EQ(Rows("SELECT C_IDENT, C_USUARIO, C_DATOS FROM VLCNF ORDER BY C_USUARIO"),
              (Strings{"VPREDEF_VLEMP||E_PROV=08", "VPREDEF_VLEMP|A|DE A"}));
}

// A layout whose identifier does not fit C_IDENT (20 characters) is a
// warning; the other layouts arrive.
TEST_P(CompanySteps, GridLayoutWithTooLongAnIdentifierIsAWarning) {
    const std::string writer = GridWriter();
    if (writer.empty()) {
        if (ServersRequired()) FAIL() << "fpc could not build the grid layout writer";
        GTEST_SKIP() << "fpc missing";
    }
    const std::string d = root_ + "/D/DATOS/";
    // An assertion in a lambda leaves the lambda only, so the test goes on after a failed write.
    // The arguments pass through the shell, which is why an empty condition is written as two
    // quotes.
    auto write = [&](const std::string& args) { ASSERT_EQ(std::system(("'" + writer + "' " + args).c_str()), 0); };
    write(d + "VLEMPA.CNG '' F E_NOMBRE 80");
    write(d + "VLEXTRALARGOA.CNG '' F E_NOMBRE 80");   // EDGLO_COLS:VLEXTRALARGO: 23 characters
    // EDGLO_COLS: takes 11 characters, so VLEMP makes 16 and fits. The layout that does not fit
    // must neither throw nor keep the other from being stored.
    EXPECT_NO_THROW(TransferGridConfigurations("VL", Folder(), Db()));
    EXPECT_EQ(Rows("SELECT C_IDENT, C_USUARIO FROM VLCNF ORDER BY C_IDENT"), Strings{"EDGLO_COLS:VLEMP|A"});
    // Asserted because the next line reads the first warning.
    ASSERT_EQ(TransferWarningCount, 1);
    EXPECT_NE((*TransferWarnings)[0].find("VLEXTRALARGOA.CNG"), std::string::npos) << (*TransferWarnings)[0];
}

TEST_P(CompanySteps, GridLayoutsOfKnownUsersBecomeRowsKeyedByWindowAndUser) {
    const std::string writer = GridWriter();
    if (writer.empty()) {
        if (ServersRequired()) FAIL() << "fpc could not build the grid layout writer";
        GTEST_SKIP() << "fpc missing";
    }
    const std::string d = root_ + "/D/DATOS/";
    auto write = [&](const std::string& args) { ASSERT_EQ(std::system(("'" + writer + "' " + args).c_str()), 0); };
    write(d + "VLEMPA.CNG 'E_PROV=1' F e_numero 50 E_NOMBRE 120");
    write(d + "VLEMPB.CNG '' F E_NOMBRE 80");
    write(d + "VLEMPQ.CNG '' F E_NOMBRE 80");          // no user Q
    write(d + "VLTRAA.CNB '' T t_numero 40");
    write(d + "VLCONA.CNG '' F");                       // only the VERSION pair
    // Stored without C_DATOS, so that any write to this row by the step would show.
    Db().ExecSQL("INSERT INTO VLCNF (C_IDENT, C_USUARIO) VALUES ('EDGLO_COLS:VLEMP', 'B')");   // kept as it is
    TransferGridConfigurations("VL", Folder(), Db());
    EXPECT_EQ(TransferWarningCount, 0);
    const Strings rows = Rows("SELECT C_IDENT, C_USUARIO FROM VLCNF ORDER BY C_IDENT, C_USUARIO");
    // Five files give only two new rows: Q is not a user, VLCONA has no columns, and B already had
    // a row for that window. None of these counts as a warning.
    EXPECT_EQ(rows, (Strings{"BUSCA_COLS:VLTRA|A", "EDGLO_COLS:VLEMP|A", "EDGLO_COLS:VLEMP|B"}));
    const Strings a = Rows("SELECT C_DATOS FROM VLCNF WHERE C_IDENT='EDGLO_COLS:VLEMP' AND C_USUARIO='A'");
    ASSERT_EQ(a.size(), 1u);
    // Only as many characters as were stored are compared, so a stored text shorter than the built
    // document is accepted; the next check makes sure that it reaches the count of fixed columns.
    EXPECT_EQ(a[0], BuildGridEditXml({{"e_numero", 50, true}, {"E_NOMBRE", 120, false}}, "E_PROV=1").substr(0, a[0].size()));
    EXPECT_NE(a[0].find("<columnas_fijas>1</columnas_fijas>"), std::string::npos);
    // Still null: the layout in VLEMPB.CNG did not replace the row that B already had.
    EXPECT_EQ(Rows("SELECT C_DATOS FROM VLCNF WHERE C_IDENT='EDGLO_COLS:VLEMP' AND C_USUARIO='B'"), Strings{"<null>"});
}

// The server's name becomes the end of each test's name, so a failure tells which server it
// happened on.
INSTANTIATE_TEST_SUITE_P(Servers, CompanySteps, TRVL_ENGINES,
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
