// The markers of the common data of a data root: the first company empties
// and refills a table, later ones skip it, the marker follows the rows, and
// the configuration boxes delete or write markers.
#include <gtest/gtest.h>

#include <string>

#include "platform/rtl/Exceptions.h"
#include "platform/win/WinFiles.h"
#include "tests/transfer/TRRunFixture.h"
#include "transfer/TRCFG.h"
#include "xbase/FileServices.h"

using namespace trrun;

namespace {

// A data root on drive D without a server.
class MarkerFiles : public ::testing::Test, public ScratchFixture {
protected:
    void SetUp() override {
        SetUpScratch();
        ZQ7GLOB->DataRoot = "D:\\";
        ZQ7GLOB->DataFolder = "D:\\DATOS\\";
        // Table markers lie in the data root itself and image markers in DATOS/IMG below it.
        fs::create_directories(root_ + "/D/DATOS/IMG");
    }
    void TearDown() override {
        // The mode, the file service hooks and the mapping of drive S are global. Left as they
        // are, they would send the marker files of the next test to drive S.
        ClientServerMode = false;
        ZQ1ServerFileServices = TZQ1ServerFileServices();
        SetDriveFolder('S', "");
        TearDownScratch();
    }
    bool OnD(const std::string& name) { return fs::exists(root_ + "/D/" + name); }
    // The unnamed stream is opened and closed within the statement, which leaves an empty file.
    void Touch(const std::string& name) { std::ofstream(root_ + "/D/" + name); }
};

TEST_F(MarkerFiles, BoxesStartTickedWhereTheMarkersAreAbsent) {
    Touch("VLUSUARIOS.ZQ8");
    Touch("VLMACROS.ZQ8");
    TTRCFGChoices c;
    c.ReadMarkers();
    // A box is the reverse of its marker: ticked means that the data is still to be moved.
    // VLUSUARIOS.ZQ8 exists, so this one is clear.
    EXPECT_FALSE(c.cUsuariosyTerminales);
    EXPECT_TRUE(c.cAcesoOperaciones);
    EXPECT_TRUE(c.cListasInformesFormatos);
    EXPECT_TRUE(c.cImagenesyAnexosComunes);
    EXPECT_FALSE(c.Macros);
    EXPECT_TRUE(c.cGruposEnviosEnSerie);
}

// With a product variant the documents follow the program code, the rest the
// table prefix.
TEST_F(MarkerFiles, DocumentsFollowTheProgramCodeTheOthersTheTablePrefix) {
    // Only the table prefix changes, the program code stays VL. VLDOCUMENTOS.ZQ8 therefore counts,
    // while VLACCESOS.ZQ8 is passed over because QFACCESOS.ZQ8 is the name looked for.
    ZQ7GLOB->TablePrefix = "QF";
    Touch("VLDOCUMENTOS.ZQ8");
    Touch("VLACCESOS.ZQ8");
    Touch("QFCORRESPGES.ZQ8");
    TTRCFGChoices c;
    c.ReadMarkers();
    EXPECT_FALSE(c.cListasInformesFormatos);
    EXPECT_TRUE(c.cAcesoOperaciones);
    EXPECT_FALSE(c.cGruposEnviosEnSerie);

    c = TTRCFGChoices();   // nothing ticked: every marker is written
    c.Apply();
    for (const char* m : {"QFUSUARIOS.ZQ8", "QFACCESOS.ZQ8", "VLDOCUMENTOS.ZQ8", "QFMACROS.ZQ8", "QFCORRESPGES.ZQ8"})
        EXPECT_TRUE(OnD(m)) << m;
    EXPECT_FALSE(OnD("VLUSUARIOS.ZQ8"));
    EXPECT_FALSE(OnD("QFDOCUMENTOS.ZQ8"));
}

TEST_F(MarkerFiles, TickingDeletesAMarkerAndUntickingAnAbsentOneWritesItEmpty) {
    Touch("VLUSUARIOS.ZQ8");
    SetCommonDataMarker("VL", true, "USUARIOS");
    EXPECT_FALSE(OnD("VLUSUARIOS.ZQ8"));
    EXPECT_TRUE(CommonDataMarkerAbsent("VL", "USUARIOS"));
    SetCommonDataMarker("VL", false, "MACROS");
    ASSERT_TRUE(OnD("VLMACROS.ZQ8"));
    // The presence of the file is the whole message, so it has no contents.
    EXPECT_EQ(fs::file_size(root_ + "/D/VLMACROS.ZQ8"), 0u);
    EXPECT_FALSE(CommonDataMarkerAbsent("VL", "MACROS"));
    SetCommonDataMarker("VL", true, "ACCESOS");   // nothing to delete: no error
    EXPECT_FALSE(OnD("VLACCESOS.ZQ8"));
}

TEST_F(MarkerFiles, ImageBoxClearsOnlyThisProgramsImageMarkersAndOnlyWhenTicked) {
    Touch("DATOS/IMG/VL0001.ZQ8");
    Touch("DATOS/IMG/VLFOTO.ZQ8");
    Touch("DATOS/IMG/BX0001.ZQ8");
    TTRCFGChoices c;
    // The other boxes come back ticked, as their markers are absent. The Apply calls below thus
    // only try to delete files that are not there, which does no harm.
    c.ReadMarkers();
    EXPECT_FALSE(c.cImagenesyAnexosComunes);
    c.Apply();   // unticked: the image markers stay
    EXPECT_TRUE(OnD("DATOS/IMG/VL0001.ZQ8"));
    c.cImagenesyAnexosComunes = true;
    c.Apply();
    EXPECT_FALSE(OnD("DATOS/IMG/VL0001.ZQ8"));
    EXPECT_FALSE(OnD("DATOS/IMG/VLFOTO.ZQ8"));
    EXPECT_TRUE(OnD("DATOS/IMG/BX0001.ZQ8"));
    // BX0001.ZQ8 is still in the folder, yet the box is ticked again: markers that begin with
    // another program's code do not count.
    c.ReadMarkers();
    EXPECT_TRUE(c.cImagenesyAnexosComunes);
}

// In client/server mode the markers live on the data server's disk (here
// drive S for the server's "C:").
TEST_F(MarkerFiles, WithADataServerMarkersAreWrittenAndDeletedThere) {
    fs::create_directories(root_ + "/S/KORVO");
    SetDriveFolder('S', root_ + "/S");
    // Swaps the drive letter: C:\KORVO\VLMACROS.ZQ8 becomes S:\KORVO\VLMACROS.ZQ8, which
    // SetDriveFolder leads to the scratch folder.
    auto onS = [](const std::string& n) { return "S" + n.substr(1); };
    ClientServerMode = true;
    auto& s = ZQ1ServerFileServices;
    // The hooks stay installed until TearDown, when the locals of this test are gone, so they hold
    // onS by value.
    s.FileExists = [onS](const std::string& n) { return FileExists(onS(n)); };
    // Only the target is moved to drive S: the source is a file on this side. As in the Windows
    // call, false lets the copy replace an existing target.
    s.CopyCS = [onS](const std::string& a, const std::string& b) { return CopyFile(a, onS(b), false); };
    s.DeleteFile = [onS](const std::string& n) { return DeleteFile(onS(n)); };
    ZQ7GLOB->DataRoot = "C:\\KORVO\\";

    EXPECT_TRUE(CommonDataMarkerAbsent("VL", "USUARIOS"));
    SetCommonDataMarker("VL", false, "USUARIOS");
    EXPECT_TRUE(fs::exists(root_ + "/S/KORVO/VLUSUARIOS.ZQ8"));
    EXPECT_FALSE(CommonDataMarkerAbsent("VL", "USUARIOS"));
    // The data root is passed in and must end in a backslash, since the marker's name follows it
    // directly.
    CommonTableDone("VL", "C:\\KORVO\\", "MACROS");
    EXPECT_TRUE(fs::exists(root_ + "/S/KORVO/VLMACROS.ZQ8"));
    SetCommonDataMarker("VL", true, "USUARIOS");
    EXPECT_FALSE(fs::exists(root_ + "/S/KORVO/VLUSUARIOS.ZQ8"));
}

// ---- a common table on either server ---------------------------------------------------

class CommonTable : public ::testing::TestWithParam<Engine>, public ScratchFixture {
protected:
    void SetUp() override {
        if (!EngineReady(GetParam().Code)) SKIP_OR_FAIL_MISSING(std::string("no ") + GetParam().Name + " test server");
        SetUpScratch();
        ZQ7GLOB->DataRoot = "D:\\";
        ZQ7GLOB->DataFolder = "D:\\DATOS\\";
        db_ = std::make_unique<EngineDatabases>(GetParam().Code);
        // The company is derived from the process, so runs at the same time do not share a
        // database. Dropping it first clears what a broken run left.
        company_ = CompanyOfProcess(0);
        db_->Drop(company_, "2025");
        ASSERT_TRUE(db_->Create(company_, conn_, "2025"));
        conn_.ExecSQL("CREATE TABLE USUARIOS (CODIGO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(20))");
        conn_.ExecSQL("INSERT INTO USUARIOS (CODIGO, NOMBRE) VALUES (1, 'antiguo')");
        conn_.ExecSQL("INSERT INTO USUARIOS (CODIGO, NOMBRE) VALUES (2, 'antiguo')");
    }
    void TearDown() override {
        // db_ is set only once SetUp has passed the server check, so it tells whether there is
        // anything to undo. TearDown also runs after a skip.
        if (db_) {
            // The database is dropped after its connection is closed, as an open connection can
            // block the drop.
            if (conn_.Connected()) conn_.Close();
            db_->Drop(company_, "2025");
            db_.reset();
            TearDownScratch();
        }
    }
    int64_t Rows() { return EngineDatabases::Scalar(conn_, "SELECT COUNT(*) FROM USUARIOS"); }
    bool Marker() { return fs::exists(root_ + "/D/VLUSUARIOS.ZQ8"); }

    std::unique_ptr<EngineDatabases> db_;
    TSqlConnection conn_;
    std::string company_;
};

TEST_P(CommonTable, FirstCompanyEmptiesAndRefillsSecondSkipsTickingMovesItAgain) {
    // first company of the data root
    ASSERT_TRUE(CommonTablePending("VL", "D:\\", "USUARIOS", conn_));
    // CommonTablePending does two things in one call: it answers that the table has to be moved
    // and empties it, here from two rows to none. The caller must refill the table and call
    // CommonTableDone afterwards.
    EXPECT_EQ(Rows(), 0);
    EXPECT_FALSE(Marker());   // not before the rows are in
    conn_.ExecSQL("INSERT INTO USUARIOS (CODIGO, NOMBRE) VALUES (1, 'nuevo')");
    CommonTableDone("VL", "D:\\", "USUARIOS");
    EXPECT_TRUE(Marker());

    // second company
    EXPECT_FALSE(CommonTablePending("VL", "D:\\", "USUARIOS", conn_));
    // The row of the first company is still there, so an answer of false leaves the table
    // untouched.
    EXPECT_EQ(Rows(), 1);

    // "Usuarios y Terminales" ticked in the configuration window
    TTRCFGChoices c;
    c.ReadMarkers();
    EXPECT_FALSE(c.cUsuariosyTerminales);
    c.cUsuariosyTerminales = true;
    c.Apply();
    EXPECT_FALSE(Marker());
    EXPECT_TRUE(CommonTablePending("VL", "D:\\", "USUARIOS", conn_));
    // With its marker deleted the table is treated as on the first run, and the row put in before
    // is emptied out again.
    EXPECT_EQ(Rows(), 0);
}

// A copy that failed leaves no marker: the next company moves the table again.
TEST_P(CommonTable, ACopyThatFailedIsTriedAgainByTheNextCompany) {
    ASSERT_TRUE(CommonTablePending("VL", "D:\\", "USUARIOS", conn_));
    // CODIGO is a NOT NULL primary key, so both servers refuse the row. CommonTableDone is not
    // reached, just as when a real copy breaks off.
    EXPECT_THROW(conn_.ExecSQL("INSERT INTO USUARIOS (CODIGO, NOMBRE) VALUES (NULL, 'x')"), std::exception);
    EXPECT_TRUE(CommonTablePending("VL", "D:\\", "USUARIOS", conn_));
}

TEST_P(CommonTable, AnSqlErrorRaisesAndWritesNoMarker) {
    // Emptying a table that does not exist fails on the server, and the error reaches the caller
    // instead of passing for an answer.
    EXPECT_THROW(CommonTablePending("VL", "D:\\", "NOEXISTE", conn_), std::exception);
    EXPECT_FALSE(fs::exists(root_ + "/D/VLNOEXISTE.ZQ8"));
}

INSTANTIATE_TEST_SUITE_P(Servers, CommonTable, ::testing::Values(Engine{0, "Firebird"}, Engine{1, "MariaDB"}),
                         EngineName);

}  // namespace
