// The listing runner: a listing library written by python3-dbf (the
// definition compressed by python's zlib, the definition itself written by
// fpc) run by name to a PDF file and to the private CUPS PDF queue, both read
// back by pdftotext; the session's printer settings on the report's margins.
#include "listing/INFORME3.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/ZQ7VGLOB.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "listing/LlibreriaInformes.h"
#include "listing/PLANAD.h"
#include "platform/ui/Printers.h"
#include "tests/platform/sql/TestServers.h"
#include "tests/xbase/XbaseToolsFixture.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7TAULA.h"

namespace {

std::string DataDir() {
    const char* d = std::getenv("ZQ_TEST_DATA");
    return std::string(d ? d : "tests/data");
}

std::string RunTool(const std::string& cmd, int& status) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    status = pclose(p);
    return out;
}

std::string PdfText(const std::string& pdf) {
    int st = -1;
    return RunTool("pdftotext -layout '" + pdf + "' - 2>/dev/null", st);
}

const char* kWriter = R"PY(
import dbf, zlib, sys
def esc(b):
    out = bytearray()
    for c in b:
        if c == 26: out += b'\xec\x01'
        elif c == 236: out += b'\xec\x02'
        else: out.append(c)
    return bytes(out)
t = dbf.Table(sys.argv[2] + '/VLLRD.DBF', 'NOMBRE C(10); INFORME M', dbf_type='fp', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append(('CLIENTES', esc(zlib.compress(open(sys.argv[1], 'rb').read())).decode('cp437')))
t.close()
)PY";

int Argc = 1;
char Arg0[] = "test_listing";
char* Argv[] = {Arg0, nullptr};

class ListingRunner : public XbaseToolsFixture {
protected:
    static void SetUpTestSuite() {
        if (QGuiApplication::instance()) return;
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QGuiApplication(Argc, Argv);
    }
    void SetUp() override {
        XbaseToolsFixture::SetUp();
        int st = -1;
        RunTool("/usr/bin/python3 -c 'import dbf' 2>&1", st);
        if (st != 0) {
            missing = true;
            return;
        }
        std::ofstream(root_ + "/w.py") << kWriter;
        const std::string out = RunTool("/usr/bin/python3 " + root_ + "/w.py " + DataDir() + "/listing/RUNNER.IFR " +
                                            root_ + "/G/KORVO 2>&1",
                                        st);
        ASSERT_EQ(st, 0) << out;
        CopyFile(DataDir() + "/listingrun/CLIENTES.DBF", root_ + "/G/KORVO/CLIENTES.DBF", false);
        RegisterListingClasses();
        auto& g = *ZQ7GLOB;
        g.ProgramName = "TRANSVL";
        g.SetProgramCode("VL");
        g.TablePrefix = "VL";
        g.ProgramFolder = "C:\\KORVO\\";
        g.DataRoot = "G:\\KORVO\\";
        g.DataFolder = "G:\\KORVO\\";
        g.UserLetter = 'Q';
        InstallTableTools();
        OpenDataConnections();
        OpenListingLibraries();
        aliases_ = std::make_unique<TLlistaAliases>(nullptr);
    }
    void TearDown() override {
        runner_.reset();
        aliases_.reset();
        CloseListingLibraries();
        FreeDataConnections();
        ZQ7TaulaServices = TZQ7TaulaServices();
        XbaseToolsFixture::TearDown();
    }
    TInforme3& Loaded() {
        runner_ = std::make_unique<TInforme3>(nullptr);
        runner_->SetLListaAliases(aliases_.get());
        LoadListingByName(*runner_, "CLIENTES");
        runner_->GetReport().ShowProgressWindow = false;
        // the caller opens the listing's tables
        if (TDataSet* t = runner_->GetReport().MainTable()) t->Open();
        return *runner_;
    }
    void ExpectListing(const std::string& text) {
        // the session's user letter reached the listing's formula
        EXPECT_NE(text.find("ANA Q"), std::string::npos) << text;
        EXPECT_LT(text.find("ANA"), text.find("BENITO")) << text;
        EXPECT_NE(text.find("GLORIA Q"), std::string::npos) << text;
        // the report header opens the listing and its footer closes it
        EXPECT_LT(text.find("LISTADO DE CLIENTES"), text.find("ANA")) << text;
        EXPECT_NE(text.find("FIN DEL LISTADO"), std::string::npos) << text;
        EXPECT_GT(text.find("FIN DEL LISTADO"), text.find("GLORIA")) << text;
    }
    bool missing = false;
    std::unique_ptr<TLlistaAliases> aliases_;
    std::unique_ptr<TInforme3> runner_;
};

TEST_F(ListingRunner, ANewRunnerHoldsNoReportAndANameLoadsOnceTheLibraryIsOpen) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    TInforme3 r(nullptr);
    EXPECT_TRUE(r.Preview);
    EXPECT_EQ(r.Idioma(), -1);
    EXPECT_EQ(r.Decimals(), 2);
    EXPECT_TRUE(r.ShowPrintDialog);
    EXPECT_EQ(r.PreviewKind, 0);
    EXPECT_FALSE(r.Loaded());
    try {
        r.GetReport();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Informe No Cargado");
    }
    // a name without an open library only waits for it
    r.SetNom("CLIENTES");
    EXPECT_FALSE(r.Loaded());
    r.Llibreria = ZQ7GLOB->ListingLibrary;
    EXPECT_GT(r.GetReport().SectionCount(), 0);
    // a missing name is named, kept, and named again by GetReport
    for (int i = 0; i < 2; ++i) {
        try {
            if (i == 0) r.SetNom("NOHAY");
            else r.GetReport();
            FAIL() << "no error";
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), "Informe NOHAY no encontrado en librer\xED" "a");
        }
        EXPECT_EQ(r.Nom(), "NOHAY");
        EXPECT_FALSE(r.Loaded());
    }
}

TEST_F(ListingRunner, ByNameToAPdfFileCrosscheck) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        SKIP_OR_FAIL_MISSING("pdftotext (poppler-utils) is not installed");
    TInforme3& r = Loaded();
    const std::string pdf = root_ + "/runner.pdf";
    try {
        r.PrintToFile(pdf);
    } catch (const std::exception& e) {
        FAIL() << "run failed: " << e.what() << " " << r.GetReport().LastRunError;
    }
    ExpectListing(PdfText(pdf));
    // the preview's pages: the same run drawn as images
    EXPECT_TRUE(r.ShowPreview());
    EXPECT_FALSE(r.PreviewPages().empty());
}

// The preview measures the printer's page at 96 pixels an inch: an A4 of
// 595 points (9917 pixels at 1200 dpi, 11900 twips) stays at least that wide
// (794 pixels, not 793 = 11895 twips), so a layout the printer's page holds
// raises no question in the preview.
TEST_F(ListingRunner, ThePreviewsPageIsNoNarrowerThanThePrintersPaper) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    TInforme3& r = Loaded();
    TInforme& report = r.GetReport();
    report.SetPrinter(std::make_unique<TImagePrinter>(PaperDevice(2099, 2970, 1200, 0)));
    report.SetMarIz(567);
    report.SetMarDe(567);
    // 11900 - 1134 = 10766 twips of paper between the margins; the check allows 10 more.
    for (int i = 0; i < report.SectionCount(); ++i)
        if (TPlanaDisseny* s = report.Section(i)) s->SetTwipsBounds(s->TLeft(), s->TTop(), 10774, s->THeight());
    int asked = 0;
    report.LayoutQuestion = [&](const std::string&, const std::string&) {
        ++asked;
        return true;
    };
    EXPECT_TRUE(r.ShowPreview());
    ASSERT_FALSE(r.PreviewPages().empty());
    EXPECT_EQ(r.PreviewPages().front().Width(), 794);
    EXPECT_EQ(asked, 0);
}

TEST_F(ListingRunner, ByNameToTheUsersPrinterThroughCupsCrosscheck) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
        SKIP_OR_FAIL_MISSING("the project's CUPS server is not running (scripts/servers.sh start cups)");
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        SKIP_OR_FAIL_MISSING("pdftotext (poppler-utils) is not installed");
    Printer().Refresh();
    // the user's printer, not the program's current one, takes the job
    ZQ7GLOB->PrinterConfiguration.Settings.PrinterName = TestEnv("ZQ_PDF_PRINTER");
    const int before = Printer().PrinterIndex();
    TInforme3& r = Loaded();
    r.Preview = false;
    r.GetReport().JobTitle = "zqrunner" + std::to_string(getpid());
    r.Execute();
    EXPECT_EQ(Printer().PrinterIndex(), before);

    namespace fs = std::filesystem;
    std::string pdf;
    for (int i = 0; i < 600 && pdf.empty(); ++i) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(TestEnv("ZQ_PDF_OUT"), ec)) {
            const std::string f = e.path().filename().string();
            if (f.rfind(r.GetReport().JobTitle, 0) != 0 || e.path().extension() != ".pdf") continue;
            auto size = fs::file_size(e.path(), ec);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (!ec && size > 0 && size == fs::file_size(e.path(), ec)) pdf = e.path().string();
        }
        if (pdf.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(pdf.empty()) << "no PDF from the printer in " << TestEnv("ZQ_PDF_OUT");
    ExpectListing(PdfText(pdf));
    fs::remove(pdf);
}

TEST_F(ListingRunner, ABackgroundLoadTakesTheOtherConnectionsOnlyWhileItLoads) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    const int mode = ConnectionMode;
    BackgroundListingRun = true;
    TInforme3 r(nullptr);
    LoadListingByName(r, "CLIENTES");
    BackgroundListingRun = false;
    EXPECT_EQ(ConnectionMode, mode);
    EXPECT_THROW(LoadListingByName(r, "NOHAY"), Exception);
    EXPECT_EQ(ConnectionMode, mode);
}

// Without a company the program's settings table is the hidden alias "INW";
// the products HQ and HJ get no settings aliases.
TEST_F(ListingRunner, WithoutCompanyTheProgramSettingsAreTheHiddenAliasINW) {
    if (missing) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    int st = -1;
    const std::string out = RunTool("/usr/bin/python3 -c \"import dbf; t = dbf.Table('" + root_ +
                                        "/C/KORVO/VLINCNN.DBF', 'I_EMPRESA C(20)', dbf_type='db3'); t.open(dbf.READ_WRITE); "
                                        "t.append(('PROGRAMA',)); t.close()\" 2>&1",
                                    st);
    ASSERT_EQ(st, 0) << out;
    for (const char* code : {"VL", "HQ"}) {
        ZQ7GLOB->SetProgramCode(code);
        TLlistaAliases aliases(nullptr);
        ApplyCompanyAliases(aliases);
        if (std::string(code) == "HQ") {
            EXPECT_EQ(aliases.Count(), 0);
            continue;
        }
        ASSERT_EQ(aliases.Count(), 1);
        EXPECT_EQ(aliases.GetItem(0).Name, "INW");
        EXPECT_FALSE(aliases.GetItem(0).Visible);
        ASSERT_NE(aliases.GetItem(0).DataSet, nullptr);
        EXPECT_TRUE(aliases.GetItem(0).DataSet->Active());
        EXPECT_EQ(TrimRight(aliases.GetItem(0).DataSet->FieldByName("I_EMPRESA")->AsString()), "PROGRAMA");
    }
}

// Offsets in millimetres on designed margins in twips (567 twips = 1 cm).
struct OffsetCase {
    const char* name;
    int orientation;
    int left, right, top, bottom;            // designed
    int marIz, marSu;                         // the user's offsets
    double expLeft, expRight, expTop, expBottom;   // centimetres
    bool fixed;
};

class ReportDefaults : public ::testing::TestWithParam<OffsetCase> {
protected:
    void SetUp() override { InitZQ7GLOB(); }
};

TEST_P(ReportDefaults, OffsetsMoveTheDesignedMargins) {
    const OffsetCase& c = GetParam();
    TInforme r(nullptr);
    r.Orientacion = c.orientation;
    r.SetMarIz(c.left);
    r.SetMarDe(c.right);
    r.SetMarSu(c.top);
    r.SetMarIn(c.bottom);
    TZQ7DefImpre& s = ZQ7GLOB->PrinterConfiguration.Settings;
    s.MarIz = c.marIz;
    s.MarSu = c.marSu;
    s.ListingLanguage = 2;
    s.Letterhead = false;
    s.Colour = true;
    s.RuledPaper = true;
    ApplyReportDefaults(r);
    auto cm = [](int twips) { return twips * 2.54 / 1440.0; };
    EXPECT_NEAR(cm(r.MarIz), c.expLeft, 0.002);
    EXPECT_NEAR(cm(r.MarDe), c.expRight, 0.002);
    EXPECT_NEAR(cm(r.MarSu), c.expTop, 0.002);
    EXPECT_NEAR(cm(r.MarIn), c.expBottom, 0.002);
    EXPECT_EQ(r.MargenesFijos, c.fixed);
    EXPECT_EQ(r.ImprimirColor, !c.fixed);
    EXPECT_EQ(r.LinedPaper, !c.fixed);
    EXPECT_TRUE(r.SinMembrete);
    EXPECT_EQ(r.idioma, 1);
    // applied again, the offsets still start from the designed margins
    ApplyReportDefaults(r);
    EXPECT_NEAR(cm(r.MarSu), c.expTop, 0.002);
    for (int i = 1; i <= 9; ++i)
        EXPECT_EQ(r.Evaluator()->EvaluateText("V" + std::to_string(i)).AsInteger(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReportDefaults,
    ::testing::Values(
        // a designed top of 1 cm with MarSu 5: half a centimetre, bottom half a centimetre more
        OffsetCase{"PortraitTop", toForzarVertical, 567, 567, 567, 567, 0, 5, 1.0, 1.0, 0.5, 1.5, false},
        OffsetCase{"PortraitLeft", toForzarVertical, 567, 567, 567, 567, 3, 0, 1.3, 0.7, 1.0, 1.0, false},
        // landscape swaps the offsets; the bottom takes half of MarIz
        OffsetCase{"Landscape", toForzarApaisada, 567, 567, 567, 567, 4, 2, 1.2, 0.8, 0.6, 1.2, false},
        // the no-margin marker: fixed margins from the offsets alone
        OffsetCase{"Fixed", toForzarVertical, 28346, 28346, -28346, -28346, 3, 2, 0.3, 0.0, 480 * 2.54 / 1440 - 0.2,
                   0.0, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
