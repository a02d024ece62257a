// The warnings of a transfer run: stored once in a row, capped at 2500 with one
// closing line, counted always; and what the results window shows of a run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>

#include "core/ZQ7VGLOB.h"
#include "platform/win/TextLibrary.h"
#include "transfer/TRResultat.h"

namespace fs = std::filesystem;

namespace {

// A text library with the closing line, loaded from a scratch folder that
// becomes the current folder (the library search looks there).
class WarningsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitZQ7GLOB();
        oldCwd_ = fs::current_path();
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        dir_ = fs::temp_directory_path() / ("zq-trwarn-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        // Must come before LoadLanguage, or the library would be looked for in the old folder.
        fs::current_path(dir_);
        // The unnamed stream closes at the end of this statement, so the file is complete before
        // LoadLanguage reads it. Text 20006 is the closing line of a full warning list; 19825 and
        // 19826 are the payroll captions.
        std::ofstream(dir_ / "ZTQANG01.DLL", std::ios::binary)
            << TTextLibrary::Build(
            {{20006, "Hay mas avisos"}, {19825, "Empresas traspasadas"}, {19826, "Errores y avisos"}});
        ZQ7GLOB->HostProgramCode = "QA";
        ZQ7GLOB->Idioma->LoadLanguage("ZT", false, 1);
        // Having a list is what makes AddTransferWarning store texts as well as count them.
        TransferWarnings = std::make_unique<TStringList>();
        TransferWarningCount = 0;
    }
    void TearDown() override {
        TransferWarnings.reset();
        TransferWarningCount = 0;
        // Puts the globals back to a fresh state, so the host code and language set here do not
        // reach later tests.
        InitZQ7GLOB();
        // Leave the scratch folder before deleting it; otherwise the process would be left with a
        // current folder that no longer exists.
        fs::current_path(oldCwd_);
        fs::remove_all(dir_);
    }
    fs::path dir_, oldCwd_;
};

}  // namespace

TEST_F(WarningsTest, RepeatedWarningIsStoredOnceAndCountedEachTime) {
    for (int i = 0; i < 3; ++i) AddTransferWarning("Empresa 01: aviso");
    ASSERT_EQ(TransferWarnings->Count(), 1);
    EXPECT_EQ((*TransferWarnings)[0], "Empresa 01: aviso");
    EXPECT_EQ(TransferWarningCount, 3);
}

TEST_F(WarningsTest, OnlyRepeatsInARowAreDropped) {
    // Each text is compared with the last stored line only, and case counts. The second A is the
    // one dropped, so six calls store five lines.
    for (const char* w : {"a", "b", "a", "A", "A", "a"}) AddTransferWarning(w);
    ASSERT_EQ(TransferWarnings->Count(), 5);
    EXPECT_EQ(TransferWarnings->GetText(), "a\r\nb\r\na\r\nA\r\na\r\n");
    EXPECT_EQ(TransferWarningCount, 6);
}

TEST_F(WarningsTest, ListStopsAt2500WithOneClosingLine) {
    for (int i = 1; i <= 2500; ++i) AddTransferWarning("aviso " + std::to_string(i));
    ASSERT_EQ(TransferWarnings->Count(), 2500);
    // The first warning past the cap is not stored itself: the closing line takes its place at
    // index 2500.
    AddTransferWarning("aviso 2501");
    ASSERT_EQ(TransferWarnings->Count(), 2501);
    EXPECT_EQ((*TransferWarnings)[2499], "aviso 2500");
    EXPECT_EQ((*TransferWarnings)[2500], "Hay mas avisos");
    // Further warnings differ from the closing line, yet add nothing to the list and still raise
    // the counter to 2600.
    for (int i = 2502; i <= 2600; ++i) AddTransferWarning("aviso " + std::to_string(i));
    EXPECT_EQ(TransferWarnings->Count(), 2501);
    EXPECT_EQ((*TransferWarnings)[2500], "Hay mas avisos");
    EXPECT_EQ(TransferWarningCount, 2600);
}

TEST_F(WarningsTest, CapCoversAllCompaniesWhileTheCounterRestartsPerCompany) {
    for (int i = 0; i < 2000; ++i) AddTransferWarning("Empresa 01: " + std::to_string(i));
    EXPECT_EQ(TransferWarningCount, 2000);
    TransferWarningCount = 0;   // the product's driver, at the next company
    // With 2000 lines already stored there is room for 500 more, so the last one kept is number
    // 499 of this company. The cap follows the length of the list, not the counter that was just
    // set to zero.
    for (int i = 0; i < 1000; ++i) AddTransferWarning("Empresa 02: " + std::to_string(i));
    EXPECT_EQ(TransferWarningCount, 1000);
    ASSERT_EQ(TransferWarnings->Count(), 2501);
    EXPECT_EQ((*TransferWarnings)[2499], "Empresa 02: 499");
    EXPECT_EQ((*TransferWarnings)[2500], "Hay mas avisos");
}

TEST_F(WarningsTest, RepeatOfTheLastStoredLineAtTheCapAddsNoClosingLine) {
    for (int i = 1; i <= 2500; ++i) AddTransferWarning("aviso " + std::to_string(i));
    // The repeat check comes before the cap check. This text equals the last stored line, so it is
    // dropped as a repeat and does not bring in the closing line.
    AddTransferWarning("aviso 2500");
    EXPECT_EQ(TransferWarnings->Count(), 2500);
    EXPECT_EQ(TransferWarningCount, 2501);
}

TEST_F(WarningsTest, OutsideARunWarningsAreOnlyCounted) {
    // With no list, AddTransferWarning must neither fail nor create one.
    TransferWarnings.reset();
    AddTransferWarning("sin lista");
    AddTransferWarning("sin lista");
    EXPECT_EQ(TransferWarningCount, 2);
    EXPECT_EQ(TransferWarnings, nullptr);
}

// ---- the results window's content -------------------------------------------------

namespace {
// A list that lives to the end of the full expression it is made in.
std::unique_ptr<TStringList> Lines(std::initializer_list<const char*> l) {
    auto s = std::make_unique<TStringList>();
    for (const char* x : l) s->Add(x);
    return s;
}
}  // namespace

TEST_F(WarningsTest, ResultsListMovedCompaniesThenErrorsBeforeWarningsOnePerLine) {
    // The arguments are moved companies, errors and warnings, in that order. Companies are joined
    // with a comma and a blank and get no line end, while each error or warning ends with its own.
    TTransferResults r = BuildTransferResults("VL", *Lines({"01", "02", "05"}),
                                              *Lines({"03 Ya existe la empresa", "04 Error Traspasando"}),
                                              *Lines({"01: aviso A", "02: aviso B"}));
    EXPECT_EQ(r.MovedText, "01, 02, 05");
    EXPECT_EQ(r.ErrorText, "03 Ya existe la empresa\r\n04 Error Traspasando\r\n01: aviso A\r\n02: aviso B\r\n");
}

TEST_F(WarningsTest, PayrollResultsTakeTheirFrameTextsOthersKeepTheDesignCaptions) {
    // Only the VL code takes its captions from the library loaded in SetUp. Empty lists must give
    // empty texts, with no stray separator or line end.
    TTransferResults vl = BuildTransferResults("VL", *Lines({}), *Lines({}), *Lines({}));
    EXPECT_EQ(vl.OkTag, 19825);
    EXPECT_EQ(vl.ErrorTag, 19826);
    EXPECT_EQ(vl.OkCaption, "Empresas traspasadas");
    EXPECT_EQ(vl.ErrorCaption, "Errores y avisos");
    EXPECT_EQ(vl.MovedText, "");
    EXPECT_EQ(vl.ErrorText, "");
    TTransferResults other = BuildTransferResults("BX", *Lines({"01"}), *Lines({}), *Lines({}));
    // Tag 0 goes with the built-in caption, which is the same text for both frames.
    EXPECT_EQ(other.OkTag, 0);
    EXPECT_EQ(other.OkCaption, "Empresas transformadas");
    EXPECT_EQ(other.ErrorCaption, "Empresas transformadas");
}

TEST_F(WarningsTest, CopiedResultsUnderlineEachCaptionAndEndEachBlockWithABlankLine) {
    TTransferResults r = BuildTransferResults("VL", *Lines({"01", "02"}), *Lines({"03 fallo"}), *Lines({"aviso"}));
    // The underline is as long as its caption: 20 dashes for the first, 16 for the second. Two
    // line ends follow each block's text. ErrorText already ends with one of its own, so the copy
    // closes with three, whereas the moved companies are followed by two.
    EXPECT_EQ(TransferResultsClipboardText(r),
              "Empresas traspasadas\r\n--------------------\r\n01, 02\r\n\r\n"
              "Errores y avisos\r\n----------------\r\n03 fallo\r\naviso\r\n\r\n\r\n");
}
