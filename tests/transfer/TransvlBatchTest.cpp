// The batch conversion of the built program: "-transifrIN -fOUT" with an old
// layout written by fpc's classes unit, the output read back as a document.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "tests/TestDirs.h"
#include "platform/rtl/Streams.h"
#include "platform/win/WinProcess.h"
#include "reports/LlistatsMotorBanda.h"
#include "reports/LlistatsMotorDocument.h"
#include "reports/LlistatsMotorGrup.h"
#include "reports/LlistatsMotorInforme.h"
#include "reports/LlistatsMotorLlegiriGuardar.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class TransvlBatch : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("transvl-batch-" + std::to_string(::getpid()));
    fs::path drive = dir / "drives" / "C";
    std::string saved;
    bool had = false;
    void SetUp() override {
        fs::create_directories(drive / "listados");
        const char* old = std::getenv("ZQ_DRIVES");
        had = old != nullptr;
        if (had) saved = old;
        ::setenv("ZQ_DRIVES", (dir / "drives").c_str(), 1);
    }
    void TearDown() override {
        if (had) ::setenv("ZQ_DRIVES", saved.c_str(), 1);
        else ::unsetenv("ZQ_DRIVES");
        fs::remove_all(dir);
    }
    void PutLayout(const std::string& fixture, const std::string& as) {
        const char* env = std::getenv("ZQ_TEST_DATA");
        fs::copy_file(std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/reports/oldlayouts/" + fixture + ".IFR",
                      drive / "listados" / as);
    }
    int Run(const std::string& input, const std::string& output) {
        const char* bin = std::getenv("ZQ_BIN_DIR");
        std::string program = std::string(bin ? bin : ZQ_BIN_DIR_DEFAULT) + "/transvl";
        EXPECT_TRUE(fs::exists(program)) << program;
        return RunProgramAndWait(program, {"-transifr" + input, "-f" + output});
    }
};

TEST_F(TransvlBatch, ConvertsALayoutWithThePayrollRules) {
    // Lower case on disk: the program upper-cases the input name.
    PutLayout("VLTEST01", "vltest01.ifr");
    ASSERT_EQ(Run("c:\\listados\\vltest01.ifr", "C:\\listados\\VLTEST01.docifr"), 0);
    std::string text = ReadFile(drive / "listados" / "VLTEST01.docifr");
    ASSERT_FALSE(text.empty());
    tLLDocument doc(nullptr);
    TStringStream in(text);
    in.SetPosition(0);
    ASSERT_TRUE(LoadDocumentFromText(&doc, in, nullptr, true, nullptr)) << text;
    auto* r = dynamic_cast<tLLInforme*>(doc.Components(0));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(ComponentCountOf(r->Bandas), 4);
    EXPECT_EQ(doc.Copias, 2);
    // The payroll rules drop the table prefix of the group's formula.
    ASSERT_GE(r->Grupos->Count(), 1);
    EXPECT_EQ(r->Grupos->Item(0)->FormulaCambio, "T_NUMEMP");
}

TEST_F(TransvlBatch, RefusedOrUnreadableLayoutsWriteNothing) {
    struct Case { const char* fixture; const char* output; };
    const Case cases[] = {
        {"VLMEMO01", "VLMEMO01.docifr"},   // a class the reader does not know
        {"VLBAD001", "VLBAD001.docifr"},   // a table name that is not a plain name
        {"VLTEST01", "VLRERN03.docifr"},   // a listing the payroll rules refuse
        {"USERPAPR", "VLRERN07.docifr"},   // remittances on paper of the user's size
    };
    for (const Case& c : cases) {
        std::string in = std::string(c.fixture) + "-" + c.output + ".IFR";
        PutLayout(c.fixture, in);
        fs::path out = drive / "listados" / c.output;
        std::ofstream(drive / "listados" / "keep.docifr") << "an older document";
        EXPECT_EQ(Run("C:\\listados\\" + in, "C:\\listados\\" + std::string(c.output)), 1) << c.output;
        EXPECT_FALSE(fs::exists(out)) << c.output;
    }
    // A missing input fails as well.
    EXPECT_NE(Run("C:\\listados\\ABSENT.IFR", "C:\\listados\\keep.docifr"), 0);
    EXPECT_EQ(ReadFile(drive / "listados" / "keep.docifr"), "an older document");
}

}  // namespace
