// The payroll transfer driver: the data-version refusal, the order of its
// steps, the cancel between steps and the data-version mark that only a
// company without warnings receives, on both servers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TRVLFixture.h"
#include "tests/transfer/vldata/VLDataGen.h"
#include "transfer/TRComu.h"
#include "transfer/TRVLTRAR.h"

namespace {

using Strings = std::vector<std::string>;

// The driver reads two globals besides its arguments, the table definitions callback and the
// server. SetUp fills both for the server under test and TearDown clears them, so no case depends
// on what an earlier one left.
class VLDriverTest : public trvl::PayrollStepTest {
protected:
    void SetUp() override {
        trvl::PayrollStepTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so it has to be asked for
        // here before anything is built on the missing server.
        if (IsSkipped()) return;
        ProcedureTableDefinitionsCallback = BuildPayrollTableDefinitions;
        // The company-side steps read the common database of the run's server.
        driver_ = CreateZQ8Driver(static_cast<uint8_t>(GetParam().Code));
        TransferServer = TTransferServer{driver_.get(), GetParam().Code == 0 ? FbDriverConnectionText()
                                                                             : MyDriverConnectionText("ZQV")};
    }
    void TearDown() override {
        // The server record holds a plain pointer to the driver that driver_ owns, so it is
        // cleared before the driver is destroyed.
        TransferServer = TTransferServer{};
        driver_.reset();
        ProcedureTableDefinitionsCallback = nullptr;
        trvl::PayrollStepTest::TearDown();
    }
    // A whole company folder of the older series.
    void WriteCompany(TVLDataVariant variant) {
        TVLDataOptions o;
        o.Folder = root_ + "/D/DATOS";
        o.Company = "07";
        o.Variant = variant;
        o.ExtraFields = false;
        WriteVLDataFolder(o);
    }
    void Run() { TransferPayrollCompany(view_, Db(), "VL", Folder(), Company()); }
    std::unique_ptr<tZQ8BD_Driver> driver_;
    // A blank mark and a missing settings row must not look alike: one row gives its text, which
    // may be empty, and any other number gives something like <0 rows>.
    std::string Mark() {
        Strings rows = Rows("SELECT I_VERDAT FROM VLINI");
        return rows.size() == 1 ? rows[0] : "<" + std::to_string(rows.size()) + " rows>";
    }
};

TEST_P(VLDriverTest, DataOfAnotherVersionFailsTheCompanyWithItsText) {
    struct Case {
        std::string version, error;
    };
    for (const Case& c : {Case{"18.D", "Version anterior"}, Case{"18.F", "Version posterior"}}) {
        SCOPED_TRACE(c.version);
        // The window collects errors and captions, so a new one is taken for each version.
        // Otherwise the second round would still hold the error of the first.
        view_ = trvl::TestView();
        MakeOld("VLINI", {{"I_EMPRESA", 'C', 15}, {"I_VERDAT", 'C', 7}}, {{"EMPRESA", c.version}});
        EXPECT_THROW(Run(), Exception);
        EXPECT_EQ(view_.Errors, Strings{c.error});
        EXPECT_EQ(view_.StepCaption(), "Version de datos incorrecta");
        EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VLINI"), 0);
    }
}

TEST_P(VLDriverTest, CleanCompanyMovesEveryStepInOrderAndGetsTheMark) {
    WriteCompany(TVLDataVariant::Clean);
    // The driver has to reset the counter when it starts. If the 7 survived, this company would
    // count as one with warnings and would lose its mark.
    TransferWarningCount = 7;   // left over from another company
    Run();
    EXPECT_EQ(TransferWarningCount, 0) << ::testing::PrintToString(Warnings());
    EXPECT_FALSE(view_.Warnings);
    EXPECT_EQ(Mark(), "18.E000");
    // the captions the driver sets itself, between the steps' progress
    Strings own;
    // Captions with a percent sign are progress shown by the steps, and their number depends on
    // the amount of data, so they are left out of the comparison.
    for (const std::string& c : view_.Captions)
        if (c.find('%') == std::string::npos) own.push_back(c);
    // Only neighbours that are equal are merged. Configuracion and Convenios each appear twice in
    // the expected order with other steps between them, and both places are still checked.
    own.erase(std::unique(own.begin(), own.end()), own.end());
    Strings expected;
    for (const char* s : {"Configuracion", "Accesos", "Rejillas", "Valores predefinidos", "Configuracion", "Festivos",
                          "Grupos", "Tipos", "Contratos", "Ocupaciones", "Actividades", "Retenciones", "Convenios",
                          "Niveles", "Empresas", "Convenios", "Pagas", "Trabajadores", "Afiliacion", "Variables",
                          "Salarios", "Partes", "Lineas", "Liquidaciones", "Perceptores", "Incidencias",
                          "Campos extra"})
        expected.push_back(std::string("Traspasando ") + s);
    // the steps that show progress repeat their caption with a percentage
    // only, and VLNIV and VLPEI show theirs without one
    EXPECT_EQ(own, expected);
    // The captions alone would pass if the steps moved nothing, so one table from the middle of
    // the run and one from near its end are checked for rows.
    EXPECT_GT(Scalar("SELECT COUNT(*) FROM VLTRA"), 0);
    EXPECT_GT(Scalar("SELECT COUNT(*) FROM VLLBC"), 0);
}

TEST_P(VLDriverTest, AnyWarningLeavesTheMarkBlankAndSetsTheFlag) {
    WriteCompany(TVLDataVariant::Faulted);
    Run();
    EXPECT_GT(TransferWarningCount, 0);
    EXPECT_TRUE(view_.Warnings);
    EXPECT_EQ(Mark(), "");
}

// The cancel comes while the workers step shows its caption. That step still writes its rows, the
// affiliation step never starts, and the mark stays blank although there was no warning.
TEST_P(VLDriverTest, CancelDuringAStepEndsTheRunAfterThatStep) {
    WriteCompany(TVLDataVariant::Clean);
    view_.CancelOnCaption = "Traspasando Trabajadores";
    Run();
    EXPECT_GT(Scalar("SELECT COUNT(*) FROM VLTRA"), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VLAFI"), 0);
    // Searching backwards from position 0 is a prefix test. The caption may end in a percentage,
    // so it cannot be compared whole.
    EXPECT_EQ(view_.StepCaption().rfind("Traspasando Trabajadores", 0), 0u);
    EXPECT_EQ(Mark(), "");
    EXPECT_FALSE(view_.Warnings);
}

// The cancel comes at the first message pump, inside the settings step. Mark gives an empty text
// only when there is one row, so the settings row was written, while nothing of the later
// agreements step was.
TEST_P(VLDriverTest, CancelWhileTheSettingsAreReadStopsBeforeTheNextStep) {
    WriteCompany(TVLDataVariant::Clean);
    view_.CancelAtPump = 1;
    Run();
    EXPECT_EQ(view_.Captions, Strings{"Traspasando Configuracion"});
    EXPECT_EQ(Mark(), "");
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM VLCON"), 0);
}

INSTANTIATE_TEST_SUITE_P(Servers, VLDriverTest, TRVL_ENGINES, trvl::EngineName);

}  // namespace
