// The documents of the common data on both servers: listing, user listing and
// format libraries written by python3-dbf, holding layouts written by fpc's
// classes unit, zlib-compressed and memo-escaped by Python.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/TestDirs.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/WinPath.h"
#include "platform/sql/SqlConnection.h"
#include "reports/LlistatsMotorDocument.h"
#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorLlegiriGuardar.h"
#include "tests/platform/sql/FbTestServer.h"
#include "tests/platform/sql/MyTestServer.h"
#include "tests/sqldb/DriverTestServers.h"
#include "transfer/TRMAIN.h"
#include "transfer/TRTRAR.h"
#include "transfer/TRVLDocuments.h"
#include "xbase/DataConnections.h"

namespace {

namespace fs = std::filesystem;
using drivertest::Engine;

// Checks how listing names map to document groups, then runs TransferDocuments against a Firebird
// and a MariaDB database. The fixture creates an empty DOCUMENTOS table and maps drive D to a
// scratch folder. A test writes its library tables into that folder with MakeLibrary and calls the
// step with a callback that collects warnings. It then compares the stored rows through Rows and
// searches the joined warning text. Drive folders, callbacks and data connections are global, so
// TearDown has to put them back before the next test.
TEST(DocumentsNames, GroupsOfListingsAndUserListings) {
    struct Case { const char* raw; const char* group; };
    // Two final digits are cut, and no more than two: VLNOM01 gives VLNOM, but VLNOM123 gives
    // VLNOM1. A name ending in a letter, such as VLNOM1A, stays whole.
    const Case cases[] = {{"VLNOM01", "VLNOM"}, {"VLNOM1A", "VLNOM1A"}, {"VLNOM123", "VLNOM1"}, {"VL", "VL"}};
    for (const Case& c : cases) EXPECT_EQ(ListingGroup(c.raw), c.group) << c.raw;
    struct User { const char* code; const char* name; const char* group; };
    // The group joins a program code, "_PROG_" and the first four letters of the name: VL with
    // LNOMSALARIOS gives VL_PROG_LNOM. PD listings are filed under WB, and lcomX shows that case
    // is ignored and that LCOM is filed as LDCO.
    const User users[] = {{"VL", "LNOMSALARIOS", "VL_PROG_LNOM"}, {"PD", "LABCX", "WB_PROG_LABC"},
                          {"WB", "lcomX", "WB_PROG_LDCO"}};
    for (const User& u : users) EXPECT_EQ(UserListingGroup(u.code, u.name), u.group) << u.name;
    struct Second { const char* raw; const char* second; };
    // The number is kept while the letters change (WBCBAN01 gives WBPAAN01), except for WBCBMS01,
    // whose partner differs in the number. An empty result means there is no second listing, as
    // for WBCBMS02, which is itself a second one.
    const Second seconds[] = {{"WBCBAN01", "WBPAAN01"}, {"wbcban7", "WBPAAN7"}, {"WBCBMS01", "WBCBMS02"},
                              {"WBCBMS02", ""}, {"WBCBA01", ""}, {"VLCBAN01", ""}};
    for (const Second& c : seconds) EXPECT_EQ(SecondListingName(c.raw), c.second) << c.raw;
    // Damaged rich text keeps what came before the fault; a damaged layout raises.
    EXPECT_EQ(InflateLenient(""), "");
    // The fault is in the first two bytes, which are no zlib header, so nothing precedes it and
    // the result is empty.
    EXPECT_EQ(InflateLenient("{\\rtf1 not compressed}"), "");
    EXPECT_THROW(InflateWhole("xx"), Exception);
}

// Gives each test a database of its own. path_ is filled for Firebird and db_ for MariaDB, and
// TearDown tells from the one that is not empty what it has to remove.
class DocumentsStep : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam().Code == 0) {
            REQUIRE_FB_SERVER();
            // The process number keeps two test runs on one machine from using the same database
            // file.
            path_ = FbEnv("ZQ_FB_DIR") + "/transfer_docs_" + std::to_string(getpid()) + ".fdb";
            ASSERT_TRUE(FbCreateTestDatabase(conn_, path_));
            // The key allows one row per group and name, so a listing that occurs twice in a
            // library has to replace its first row.
            conn_.ExecSQL("CREATE TABLE DOCUMENTOS (D_GRUPO VARCHAR(15) NOT NULL, D_NOMBRE VARCHAR(50) NOT NULL, "
                          "D_ACCESO VARCHAR(1), D_USUARIO VARCHAR(10), D_DOCUMENTO BLOB SUB_TYPE 1, "
                          "PRIMARY KEY (D_GRUPO, D_NOMBRE))");
        } else {
            REQUIRE_MY_SERVER();
            db_ = MyTestPrefix("zqdocs");
            MyCreateTestDatabase(conn_, db_);
            conn_.ExecSQL("CREATE TABLE DOCUMENTOS (D_GRUPO VARCHAR(15) NOT NULL, D_NOMBRE VARCHAR(50) NOT NULL, "
                          "D_ACCESO VARCHAR(1), D_USUARIO VARCHAR(10), D_DOCUMENTO LONGTEXT, "
                          "PRIMARY KEY (D_GRUPO, D_NOMBRE))");
        }
        InitZQ7GLOB();
        // mkdtemp writes the final name over the X's, so the template must be a writable array and
        // not a string literal.
        char tmpl[] = "/tmp/zqdocsXXXXXX";
        root_ = mkdtemp(tmpl);
        fs::create_directories(root_ + "/D/KORVO");
        SetDriveFolder('D', root_ + "/D");
        ZQ7GLOB->SetProgramCode("VL");
        OpenDataConnections();
        // Set only once the connections are open: googletest calls TearDown even after a failed or
        // skipped SetUp, and it must not free what was never opened.
        opened_ = true;
        InstallPayrollHooks();
    }
    void TearDown() override {
        ProcedureTableDefinitionsCallback = nullptr;
        ProcedureOperationNumberCallback = nullptr;
        ProcedureOperationTreeCallback = nullptr;
        ProcedureReportListCallback = nullptr;
        ProcedureTransferCallback = nullptr;
        ProcedureAfegeixCampsExtraCallback = nullptr;
        ProcedureReportTransformCallback = nullptr;
        if (opened_) FreeDataConnections();
        // The connection is closed before its database is removed, whether as a file or by DROP
        // DATABASE.
        if (conn_.Connected()) conn_.Close();
        if (!path_.empty()) fs::remove(path_);
        if (!db_.empty()) MyServerExec({"DROP DATABASE IF EXISTS " + db_});
        if (!root_.empty()) {
            SetDriveFolder('D', "");
            fs::remove_all(root_);
        }
    }
    static std::string Fixture(const std::string& name) {
        const char* env = std::getenv("ZQ_TEST_DATA");
        return std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/reports/oldlayouts/" + name + ".IFR";
    }
    // A library table written by python3-dbf: records of (name, layout file
    // or a literal text, extra fields); each layout compressed by zlib and
    // memo-escaped (26 as 236 1, 236 as 236 2).
    void MakeLibrary(const std::string& file, const std::string& fields, const std::string& records) {
        std::string script = root_ + "/" + file + ".py";
        // The caller's records are pasted in as Python tuples. In memo(), a value starting with
        // "/" is read as a file, "raw:" stores the text uncompressed and "cut:" keeps the first
        // half of the compressed stream. The byte EC must be escaped before 1A: 1A becomes EC 01,
        // and in the other order that new EC would be escaped again, giving EC 02 01. The
        // temporary stream closes at the end of this statement, so the script is complete on disk
        // before Python runs it.
        std::ofstream(script)
            << "import dbf, zlib\n"
               "def memo(v):\n"
               "    kind = v[:4] if v[:4] in ('cut:', 'raw:') else ''\n"
               "    v = v[len(kind):]\n"
               "    raw = open(v, 'rb').read() if v.startswith('/') else v.encode('cp1252')\n"
               "    z = raw if kind == 'raw:' else zlib.compress(raw)\n"
               "    z = z[:len(z) // 2] if kind == 'cut:' else z\n"
               "    return z.replace(b'\\xec', b'\\xec\\x02').replace(b'\\x1a', b'\\xec\\x01')\n"
               "t = dbf.Table('"
            << root_ << "/D/KORVO/" << file << ".DBF', '" << fields
            << "', dbf_type='vfp', codepage='cp1252')\n"
               "t.open(dbf.READ_WRITE)\n"
               "for r in ["
            << records
            << "]:\n"
               "    t.append(tuple([r[0], memo(r[1])] + list(r[2:])))\n"
               "t.close()\n";
        ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0) << file;
    }
    std::vector<std::string> Rows() {
        TSqlQuery q(conn_);
        q.SQL = "SELECT D_GRUPO, D_NOMBRE, D_ACCESO, D_USUARIO FROM DOCUMENTOS ORDER BY D_GRUPO, D_NOMBRE";
        q.Open();
        std::vector<std::string> rows;
        for (; !q.Eof(); q.Next())
            rows.push_back(q.Field(0).AsString() + "|" + q.Field(1).AsString() + "|" + q.Field(2).AsString() + "|" +
                           q.Field(3).AsString());
        std::sort(rows.begin(), rows.end());   // the servers' collations differ
        return rows;
    }
    std::string path_, db_, root_;
    bool opened_ = false;
    TSqlConnection conn_;
};

TEST_P(DocumentsStep, ListingsUserListingsAndFormats) {
    RegisterReportClasses();
    const std::string t = Fixture("VLTEST01");
    // VLTEST01 comes twice to force a replacement, and XXOTRO01 lacks the program's prefix.
    // VLE_FIN is a letter template given as literal text instead of a layout file.
    MakeLibrary("VLLRD", "NOMBRE C(10); INFORME M BINARY",
                "('VLTEST01', '" + t + "'), ('VLTST1A', '" + t + "'), ('VLMEMO01', '" + Fixture("VLMEMO01") +
                    "'), ('VLRERN03', '" + t + "'), ('XXOTRO01', '" + t + "'), ('VLTEST01', '" + t + "'), ('VLE_FIN', '{\\\\rtf1 Carta}')");
    MakeLibrary("VLLRU", "NOMBRE C(20); INFORME M BINARY; CONDICION C(60); ACCESO C(2)",
                "('LNOMSALARIOS', '" + t + "', 'T_NUMEMP = 1 .AND. T_NOMBRE = \"A\"', 'B2'), ('LNOMVACIO', '" + t +
                    "', '', ''), ('XNOMOTRO', '" + t + "', '', '')");
    // The first four letters go into the group and the rest becomes the name: FICHAUNO is stored
    // as AUNO in VL_FMT_FICH.
    MakeLibrary("VLLFD", "NOMBRE C(20); INFORME M BINARY", "('FICHAUNO', '" + t + "'), ('F001X', '" + t + "')");
    // The user listings take the query of a default layout of the archive.
    fs::create_directories(root_ + "/C/ZQROW");
    // The drive mapping is global, so the old folder of C is kept and put back right after the
    // transfer.
    std::string savedC = DriveFolder('C');
    SetDriveFolder('C', root_ + "/C");
    // Writes a small text layout and zips it under the lower-case name of the group VL_PROG_LNOM,
    // with the extension docifr.
    std::string zip = "cd '" + root_ +
                      "/C/ZQROW' && printf \"object tLLDocument\\n  object tLLInforme\\n    SQL = 'SELECT * FROM "
                      "VLSAL'\\n  end\\nend\\n\" > b && /usr/bin/python3 -c \"import zipfile; "
                      "z=zipfile.ZipFile('VLlrm.zip','w'); z.write('b','vl_prog_lnom.docifr'); z.close()\"";
    ASSERT_EQ(std::system(zip.c_str()), 0);

    std::vector<std::string> warnings;
    TransferDocuments("VL", "2026", conn_, [&](const std::string& w) { warnings.push_back(w); }, "D:\\KORVO\\");
    SetDriveFolder('C', savedC);

    // Access 'B2' arrives as V with user B, and a blank access as U with a blank user. XNOMOTRO
    // leaves no row.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"VLTEST|VLTEST01||", "VLTST1A|VLTST1A||", "VL_FMT_F001|X||",
                                                "VL_FMT_FICH|AUNO||", "VL_PROG_LNOM|SALARIOS|V|B",
                                                "VL_PROG_LNOM|VACIO|U| "}));
    // Each layout left out, and the listing stored twice, is told.
    std::string all;
    for (auto& w : warnings) all += w + "\n";
    EXPECT_NE(all.find("VLMEMO01"), std::string::npos) << all;
    EXPECT_NE(all.find("VLRERN03"), std::string::npos) << all;
    EXPECT_NE(all.find("sustituye"), std::string::npos) << all;
    // A name of another prefix is passed over without a message, unlike the layouts above, which
    // are reported.
    EXPECT_EQ(all.find("XXOTRO01"), std::string::npos) << all;
    EXPECT_NE(all.find("VLE_FIN"), std::string::npos) << all;   // letter templates are not converted yet

    // The stored documents read back through the document text form.
    TSqlQuery q(conn_);
    q.SQL = "SELECT D_DOCUMENTO FROM DOCUMENTOS WHERE D_GRUPO = 'VL_PROG_LNOM' AND D_NOMBRE = 'SALARIOS'";
    q.Open();
    ASSERT_FALSE(q.Eof());
    TStringStream text(q.Field(0).AsString());
    text.SetPosition(0);
    tLLDocument doc(nullptr);
    ASSERT_TRUE(LoadDocumentFromText(&doc, text, nullptr, true, nullptr));
    auto* r = dynamic_cast<tLLInforme*>(doc.Components(0));
    ASSERT_NE(r, nullptr);
    // This query stands in the zipped default layout, which shows that the stored document took it
    // from there.
    EXPECT_EQ(r->SQL, "SELECT * FROM VLSAL");
    EXPECT_EQ(doc.CondicionFiltroUsuario, TranslateConditionOperators("T_NUMEMP = 1 .AND. T_NOMBRE = \"A\""));
}

// A letter template whose stored text is damaged is told, never dropped in silence.
TEST_P(DocumentsStep, DamagedLetterTemplatesAreTold) {
    RegisterReportClasses();
    // The backslashes pass through two literals: four here are two in the Python script and one in
    // the stored text.
    const std::string letter = "{\\\\rtf1\\\\ansi Estimado cliente: " + std::string(300, 'x') + "\\\\par}";
    // Two kinds of damage: VLC_FIN is a stream broken off halfway, VLE_F001 is text that was never
    // compressed.
    MakeLibrary("VLLRD", "NOMBRE C(10); INFORME M BINARY",
                "('VLC_FIN', 'cut:" + letter + "'), ('VLE_F001', 'raw:" + letter + "'), ('VLE_LIQ', '')");
    std::vector<std::string> warnings;
    TransferDocuments("VL", "2026", conn_, [&](const std::string& w) { warnings.push_back(w); }, "D:\\KORVO\\");
    std::string all;
    for (auto& w : warnings) all += w + "\n";
    EXPECT_NE(all.find("plantilla VLC_FIN"), std::string::npos) << all;
    EXPECT_NE(all.find("plantilla VLE_F001"), std::string::npos) << all;
    EXPECT_EQ(all.find("VLE_LIQ"), std::string::npos) << "an empty template is no fault: " << all;
}

// Two listings of the older series share one layout: both become documents.
TEST_P(DocumentsStep, SecondListingOfASharedLayoutIsKeptBesideTheFirst) {
    RegisterReportClasses();
    const std::string t = Fixture("VLTEST01");
    // Five documents come from three records: WBCBAN01 and WBCBMS01 bring a second listing each,
    // WBOTRO01 brings none.
    MakeLibrary("WBLRD", "NOMBRE C(10); INFORME M BINARY",
                "('WBCBAN01', '" + t + "'), ('WBCBMS01', '" + t + "'), ('WBOTRO01', '" + t + "')");
    std::vector<std::string> warnings;
    TransferDocuments("WB", "2026", conn_, [&](const std::string& w) { warnings.push_back(w); }, "D:\\KORVO\\");
    std::vector<std::string> rows = Rows();
    std::string all;
    for (auto& r : rows) all += r + "\n";
    // Rows joins the columns with bars, so a name between two bars matches the whole D_NOMBRE
    // column and not a part of it.
    for (const char* name : {"|WBCBAN01|", "|WBPAAN01|", "|WBCBMS01|", "|WBCBMS02|", "|WBOTRO01|"})
        EXPECT_NE(all.find(name), std::string::npos) << name << " in\n" << all;
    EXPECT_EQ(rows.size(), 5u) << all;
}

INSTANTIATE_TEST_SUITE_P(Engines, DocumentsStep,
                         ::testing::Values(Engine{0, "Firebird"}, Engine{1, "MariaDB"}), drivertest::EngineName);

}  // namespace
