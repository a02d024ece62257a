// A company's letterheads and e-mail footer on both servers: the older table
// written by python3-dbf, its layouts by fpc's classes unit and its footer by
// pandoc, each zlib-compressed and memo-escaped by Python.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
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
#include "reports/LlistatsMotorBanda.h"
#include "reports/LlistatsMotorDocument.h"
#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorLlegiriGuardar.h"
#include "reports/LlistatsMotorRtf.h"
#include "tests/platform/sql/FbTestServer.h"
#include "tests/platform/sql/MyTestServer.h"
#include "tests/sqldb/DriverTestServers.h"
#include "transfer/TRVLCapcaleres.h"
#include "xbase/DataConnections.h"

namespace {

namespace fs = std::filesystem;
using drivertest::Engine;

// ZQ_TEST_DATA, when set, replaces the data folder fixed at build time; the path given is joined
// with a slash, so it has to be relative to that folder.
std::string Data(const std::string& rel) {
    const char* env = std::getenv("ZQ_TEST_DATA");
    return std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/" + rel;
}

// unrtf is run on a file, named after the process id so that test processes side by side do not
// share it. When unrtf is missing the expectation fails but the function goes on: the shell prints
// nothing, and the caller gets an empty text.
std::string Unrtf(const std::string& rtf) {
    EXPECT_EQ(std::system("command -v unrtf >/dev/null 2>&1"), 0) << "unrtf is not installed (scripts/setup.sh)";
    fs::path p = fs::temp_directory_path() / ("zq_foot_" + std::to_string(getpid()) + ".rtf");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before unrtf opens it.
    std::ofstream(p, std::ios::binary) << rtf;
    std::string out;
    if (FILE* f = popen(("unrtf --text '" + p.string() + "' 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        pclose(f);
    }
    fs::remove(p);
    return out;
}

TEST(LetterheadFields, RenamedAsWholeNames) {
    struct Case { const char* in; const char* out; };
    // Both the _PRES and the _IMP names lead to the same new field. A longer name that only begins
    // like one of them, a name inside quotes and a name in lower case stay as they are.
    const Case cases[] = {{"I_DOM_PRES+I_LOC_PRES", "I_DOMICIL+I_LOCALID"},
                          {"I_LOC_IMP", "I_LOCALID"},
                          {"I_LOC_IMPX+'I_LOC_IMP'", "I_LOC_IMPX+'I_LOC_IMP'"},
                          {"i_loc_imp", "i_loc_imp"}};
    for (const Case& c : cases) EXPECT_EQ(RenameLetterheadFields(c.in), c.out) << c.in;
}

// Each test gets a database of its own with one VLINI row, and a temporary folder that stands for
// drive D. The members path_, db_, root_ and opened_ record how far SetUp came, so that TearDown
// undoes just that.
class LetterheadStep : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        const char* blob = GetParam().Code == 0 ? "BLOB SUB_TYPE 1" : "LONGTEXT";
        if (GetParam().Code == 0) {
            REQUIRE_FB_SERVER();
            path_ = FbEnv("ZQ_FB_DIR") + "/transfer_lh_" + std::to_string(getpid()) + ".fdb";
            ASSERT_TRUE(FbCreateTestDatabase(conn_, path_));
        } else {
            REQUIRE_MY_SERVER();
            db_ = MyTestPrefix("zqlh");
            MyCreateTestDatabase(conn_, db_);
        }
        conn_.ExecSQL(std::string("CREATE TABLE VLINI (I_EMPRESA VARCHAR(40), I_MEMBRETE ") + blob + ", I_PIEEMAIL " +
                      blob + ")");
        // The tests count on this being the single row: Column reads the first one it finds, and a
        // later UPDATE has no WHERE.
        conn_.ExecSQL("INSERT INTO VLINI (I_EMPRESA) VALUES ('EMPRESA 01')");
        InitZQ7GLOB();
        char tmpl[] = "/tmp/zqlhXXXXXX";
        root_ = mkdtemp(tmpl);
        fs::create_directories(root_ + "/D/DATOS");
        SetDriveFolder('D', root_ + "/D");
        ZQ7GLOB->SetProgramCode("VL");
        OpenDataConnections();
        opened_ = true;
    }
    // Runs after a skipped or failed SetUp too, hence the checks. The connection is closed before
    // its database is removed or dropped, and drive D is unmapped before its folder goes.
    void TearDown() override {
        if (opened_) FreeDataConnections();
        if (conn_.Connected()) conn_.Close();
        if (!path_.empty()) fs::remove(path_);
        if (!db_.empty()) MyServerExec({"DROP DATABASE IF EXISTS " + db_});
        if (!root_.empty()) {
            SetDriveFolder('D', "");
            fs::remove_all(root_);
        }
    }
    // VLINC<company>.DBF with one record; each value a file to compress,
    // "cut:" + file for its compressed bytes cut in half, or literal text.
    void MakeInc(const std::string& company, const std::string& cinforme, const std::string& cpagina,
                 const std::string& pie) {
        std::string script = root_ + "/inc.py";
        // A value that starts with a slash is read as a file, anything else is taken as text, and
        // an empty one gives an empty memo. The escaping must treat 0xEC first: the bytes 1A EC
        // become EC 01 EC 02, while in the other order the EC just put in for 1A would be escaped
        // again, giving EC 02 01 EC 02.
        std::ofstream(script)
            << "import dbf, zlib\n"
               "def memo(v):\n"
               "    cut = v.startswith('cut:')\n"
               "    v = v[4:] if cut else v\n"
               "    raw = open(v, 'rb').read() if v.startswith('/') else v.encode('cp1252')\n"
               "    z = zlib.compress(raw) if raw else b''\n"
               "    z = z[:len(z) // 2] if cut else z\n"
               "    return z.replace(b'\\xec', b'\\xec\\x02').replace(b'\\x1a', b'\\xec\\x01')\n"
               "t = dbf.Table('"
            << root_ << "/D/DATOS/VLINC" << company
            << ".DBF', 'I_EMPRESA C(40); I_CINFORME M BINARY; I_CPAGINA M BINARY; I_PPEMAIL M BINARY', "
               "dbf_type='vfp', codepage='cp1252')\n"
               "t.open(dbf.READ_WRITE)\n"
               "t.append(('EMPRESA', memo('"
            << cinforme << "'), memo('" << cpagina << "'), memo('" << pie << "')))\nt.close()\n";
        ASSERT_EQ(std::system(("/usr/bin/python3 " + script).c_str()), 0);
    }
    // A table without rows also gives an empty text, so an empty result alone does not tell the
    // two apart.
    std::string Column(const std::string& name) {
        TSqlQuery q(conn_);
        q.SQL = "SELECT " + name + " FROM VLINI";
        q.Open();
        return q.Eof() ? "" : q.Field(0).AsString();
    }
    // The company is passed as the user knows it, without padding: "1" finds the table that
    // MakeInc wrote as VLINC01.DBF. Warnings come back in the order in which the step reported
    // them.
    std::vector<std::string> Run(const std::string& company) {
        std::vector<std::string> warnings;
        TransferLetterheadsAndFooter("VL", "D:\\DATOS\\", company, conn_, {},
                                     [&](const std::string& w) { warnings.push_back(w); });
        return warnings;
    }
    // path_ is filled for Firebird alone and db_ for MariaDB alone; an empty one means there is
    // nothing of that kind to remove.
    std::string path_, db_, root_;
    bool opened_ = false;
    TSqlConnection conn_;
};

TEST_P(LetterheadStep, LetterheadsAndFooterBecomeDocuments) {
    const std::string lh = Data("reports/oldlayouts/MEMBRETE.IFR");
    // The same layout goes into both letterhead fields, so the two reports of the result can be
    // told apart by their print condition only.
    MakeInc("01", lh, lh, Data("richtext/membrete.rtf"));
    EXPECT_TRUE(Run("1").empty());
    RegisterReportClasses();
    tLLDocument doc(nullptr);
    TStringStream text(Column("I_MEMBRETE"));
    ASSERT_TRUE(LoadDocumentFromText(&doc, text, nullptr, true, nullptr));
    ASSERT_EQ(doc.ComponentCount(), 2);
    // One letterhead is for the first page and the other for the pages after it, so exactly one of
    // them prints on any page.
    const char* conditions[] = {"(PAGINA=1)", "(PAGINA>1)"};
    for (int i = 0; i < 2; ++i) {
        auto* r = dynamic_cast<tLLInforme*>(doc.Components(i));
        ASSERT_NE(r, nullptr);
        tLLBanda* b = r->Bandas->GetBanda(0);
        EXPECT_EQ(b->TipoBanda, tLLTB_CabeceraPagina);
        EXPECT_EQ(b->FormulaCondicionImpresion, conditions[i]);
        EXPECT_EQ(b->ComponentCount(), 2);
        EXPECT_EQ(r->SQL, "");
    }
    tLLDocument foot(nullptr);
    TStringStream ft(Column("I_PIEEMAIL"));
    ASSERT_TRUE(LoadDocumentFromText(&foot, ft, nullptr, true, nullptr));
    // The footer's rich text is not at the top of the document: it sits inside a merge component,
    // which has to be found first.
    auto* merge = dynamic_cast<tLLFusionRTF*>(foot.Components(0));
    ASSERT_NE(merge, nullptr);
    auto* rtf = dynamic_cast<tLLRTF*>(merge->Components(0));
    ASSERT_NE(rtf, nullptr);
    // The title is in single-byte text, where 0xE9 is the accented e; in the stored document the
    // same character is written as #233.
    EXPECT_EQ(rtf->Titulo, "Pi\xE9 eMail");
    EXPECT_NE(Unrtf(rtf->Editor.Text).find("EMPRESA DE PRUEBA"), std::string::npos);
}

TEST_P(LetterheadStep, WhatFailsOrIsReadInPartIsAWarning) {
    const std::string lh = Data("reports/oldlayouts/MEMBRETE.IFR");
    // One case for each outcome: a whole layout, a layout whose compressed bytes stop halfway, and
    // a footer that is not rich text. Three warnings come out, yet both columns are still written.
    MakeInc("02", lh, "cut:" + lh, "not rich text");
    auto warnings = Run("2");
    // Joined into one text so that the checks do not depend on the order of the warnings, and a
    // failure shows them all.
    std::string all;
    for (auto& w : warnings) all += w + "\n";
    EXPECT_EQ(warnings.size(), 3u) << all;
    EXPECT_NE(all.find("en parte"), std::string::npos) << all;
    EXPECT_NE(all.find("entero"), std::string::npos) << all;
    EXPECT_NE(all.find("pie de los correos"), std::string::npos) << all;
    EXPECT_FALSE(Column("I_MEMBRETE").empty());
    // An empty footer still gives the one rich text titled for the footer.
    EXPECT_NE(Column("I_PIEEMAIL").find("Titulo = 'Pi'#233' eMail'"), std::string::npos) << Column("I_PIEEMAIL");
    // A company without its older table has nothing to move: no warning, the row unchanged.
    conn_.ExecSQL("UPDATE VLINI SET I_MEMBRETE = 'antes'");
    // No VLINC07.DBF was made, and the marker 'antes' would be lost if the step wrote the column
    // anyway.
    EXPECT_TRUE(Run("7").empty());
    EXPECT_EQ(Column("I_MEMBRETE"), "antes");
    // An older table that cannot be opened is a warning.
    std::ofstream(root_ + "/D/DATOS/VLINC08.DBF") << "not a table";
    auto broken = Run("8");
    // Asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ(broken.size(), 1u);
    EXPECT_NE(broken[0].find("Empresa 8"), std::string::npos) << broken[0];
    EXPECT_EQ(Column("I_MEMBRETE"), "antes");
}

// The code picks the branch in SetUp: 0 creates a Firebird file, 1 a MariaDB database.
INSTANTIATE_TEST_SUITE_P(Engines, LetterheadStep, ::testing::Values(Engine{0, "Firebird"}, Engine{1, "MariaDB"}),
                         drivertest::EngineName);

}  // namespace
