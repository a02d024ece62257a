// The sample data root that scripts/run.sh writes for a first run: the
// common tables of the root by python3-dbf (tests/data/commondata) and a
// payroll company by the older-side test data. A first company of that root
// moves whole, common data included, with no error and no warning.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/TestDirs.h"
#include "TRRunFixture.h"
#include "core/ZQ7Funcions.h"
#include "platform/sql/SqlConnection.h"
#include "transfer/TRResultat.h"
#include "tests/platform/sql/TestServers.h"
#include "tests/transfer/vldata/VLDataGen.h"
#include "transfer/TRMAIN.h"
#include "transfer/TRTRARF.h"

namespace {

using namespace trrun;

// Firebird databases of this test under drive M.
constexpr const char* kDrive = "M";
// Shared by both data generators, the run, the final connection and Drop, so the code must stay
// the same for all of them.
constexpr const char* kCompany = "01";

std::string CommonDataWriter() {
    // The environment variable wins over the built-in default whenever it is set, even to an empty
    // text, which leaves the path starting at /commondata.
    const char* env = std::getenv("ZQ_TEST_DATA");
    return std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/commondata/make_common.py";
}

class SampleRoot : public ::testing::Test, public ScratchFixture {
protected:
    void SetUp() override {
        // Both checks come before anything is made, so a test that leaves here still has a null
        // driver_, which TearDown looks at.
        if (!PythonDbfAvailable()) SKIP_OR_FAIL_MISSING("python3-dbf missing");
        if (!EngineReady(0)) SKIP_OR_FAIL_MISSING("no Firebird test server");
        SetUpScratch();
        ZQ7GLOB->Idioma->LoadLanguage("TR", false, 1);
        // The run sees this root as drive D, while the generators below write the same files under
        // root_/D.
        ZQ7GLOB->DataRoot = "D:\\";
        InstallPayrollHooks();
        fs::create_directories(FbEnv("ZQ_FB_DIR") + "/" + kDrive + "/ZQROW/DATOS/DUP");
        driver_ = CreateZQ8Driver(0);
        text_ = FbDriverConnectionText();
        // Removes a company database that a stopped run may have left. The driver, its connection
        // text and the folder above must be ready first.
        Drop();
        // The root's common tables as an earlier run of another data root left them.
        TSqlConnection common;
        bool login = true;
        driver_->OpenUsersDatabase(text_, "VL", common, login, true);
        ASSERT_TRUE(common.Connected());
        // Drop handles the company database alone, so rows of the users database outlast a test.
        // Without these deletes, old users, macros or groups could show up in the exact row
        // comparisons.
        for (const char* t : {"CORRESPGES", "MACROS", "ACCESOS", "USUARIOS"})
            common.ExecSQL(std::string("DELETE FROM ") + t);
        common.Close();

        const std::string cmd =
            "/usr/bin/python3 " + CommonDataWriter() + " " + root_ + "/D --folder='\\DATOS\\' " + kCompany;
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        TVLDataOptions o;
        o.Folder = root_ + "/D/DATOS";
        o.Company = kCompany;
        // Taken from the generator's options so that the run, the connection and the expected user
        // rows all follow the year of the written data.
        exercise_ = std::to_string(o.Exercise);
        WriteVLDataFolder(o);
        // A warning is kept as text only while this list exists, and the test prints the list if
        // the count is not zero.
        TransferWarnings = std::make_unique<TStringList>();
        TransferWarningCount = 0;
    }
    void TearDown() override {
        // GoogleTest calls TearDown even when SetUp stopped early. A null driver_ then means there
        // is no database to drop.
        if (!driver_) return;
        // Needs driver_, so it must come before the reset.
        Drop();
        driver_.reset();
        TransferWarnings.reset();
        TearDownScratch();
    }
    void Drop() { driver_->DropCompanyDatabase(text_, "VL", exercise_, kCompany, kDrive); }
    // Turns each record into one string, fields joined by a bar and trailing blanks cut, so padded
    // columns compare equal. An empty field leaves two bars together, as in A|ANA PUIG||1|2018.
    std::vector<std::string> Rows(TSqlConnection& c, const std::string& sql) {
        std::vector<std::string> out;
        TSqlQuery q(c);
        q.SQL = sql;
        q.Open();
        for (; !q.Eof(); q.Next()) {
            std::string row;
            for (int i = 0; i < q.FieldCount(); ++i) row += (i ? "|" : "") + TrimRight(q.Field(i).AsString());
            out.push_back(row);
        }
        return out;
    }

    std::unique_ptr<tZQ8BD_Driver> driver_;
    // The first Drop in SetUp runs before the year is read from the options, so this starting
    // value has to match the generator's year for that call to reach the right database.
    std::string text_, exercise_ = "2018";
};

TEST_F(SampleRoot, FirstCompanyMovesWholeWithTheCommonData) {
    // Declared before the run that is built on it, and read at the end to prove that no message
    // was raised.
    TTRTRARQuietWindow window;
    TTRTRARF run(window);
    run.ProductCode = run.TablePrefix = run.ProgramCode = "VL";
    run.DataFolder = "D:\\DATOS\\";
    run.Driver = driver_.get();
    run.ConnectionText = text_;
    run.DriveLetter = kDrive;
    run.Companies.Add(kCompany);
    run.Exercises.Add(exercise_);
    bool done = false;
    // Called by hand in place of an idle loop. This one call has to carry the whole transfer,
    // since the checks follow at once.
    run.TransferIdle(done);
    EXPECT_EQ(run.LastError, "");
    EXPECT_EQ(run.Errors.GetText(), "");
    EXPECT_EQ(run.Moved.GetText(), std::string(kCompany) + "\r\n");
    EXPECT_EQ(TransferWarningCount, 0) << TransferWarnings->GetText();
    EXPECT_EQ(window.Messages.GetText(), "");

    TSqlConnection company;
    driver_->ConnectCompanyDatabase(text_, "VL", exercise_, kCompany, kDrive, company);
    ASSERT_TRUE(company.Connected());
    // COUNT(*) gives one row even for an empty table, so the comparison is with the text 0 and not
    // with an empty result.
    EXPECT_NE(Rows(company, "SELECT COUNT(*) FROM VLEMP"), std::vector<std::string>{"0"});

    TSqlConnection common;
    bool login = true;
    driver_->OpenUsersDatabase(text_, "VL", common, login, false);
    ASSERT_TRUE(common.Connected());
    EXPECT_EQ(Rows(common, "SELECT U_CODIGO, U_NOMBRE, U_SUPER, U_U_EMPRESA, U_U_EJERCICIO FROM USUARIOS "
                           "ORDER BY U_CODIGO"),
              (std::vector<std::string>{"A|ANA PUIG||1|" + exercise_, "B|BERTA SOLE||1|" + exercise_,
                                        "C|CONSULTA||0|0", "X|SUPERVISOR|S|1|" + exercise_}));
    // The order comes from G_GRUPO, which is not among the selected fields.
    EXPECT_EQ(Rows(common, "SELECT G_USUARIO, G_NOMBRE FROM CORRESPGES ORDER BY G_GRUPO"),
              (std::vector<std::string>{"A|TRABAJADORES", "B|GESTORIA"}));
    EXPECT_EQ(Rows(common, "SELECT M_IDENT, M_DATOS FROM MACROS"),
              std::vector<std::string>{"F01|[65,0,1,2],[66,0,1,2]"});
    // These files are expected at the top of the data root, beside DATOS and not inside it.
    for (const char* m : {"VLUSUARIOS", "VLACCESOS", "VLMACROS", "VLCORRESPGES", "VLCONFIG", "VLDOCUMENTOS"})
        EXPECT_TRUE(fs::exists(root_ + "/D/" + m + ".ZQ8")) << m;
}

}  // namespace
