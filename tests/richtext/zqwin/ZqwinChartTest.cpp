// A person at zqwin's chart on a document's page, on a private X server with
// real keys: the preview in its chart mode copies the chart (read from the X
// clipboard by xclip), exports it as PDF (pdfinfo, pdfimages) and prints it
// through the print dialog on the private CUPS PDF printer; sent, the
// composer opens with the chart's page attached.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/RunCommand.h"
#include "tests/SampleCompany.h"
#include "tests/ZqwinSession.h"
#include "tests/platform/sql/TestServers.h"

namespace {

namespace fs = std::filesystem;

class ZqwinChart : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v xclip >/dev/null && command -v pdfinfo >/dev/null && command -v pdfimages "
                        ">/dev/null") != 0)
            FAIL() << "xclip and poppler-utils are not installed (scripts/setup.sh)";
        if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
            FAIL() << "the project's CUPS server is not running (scripts/servers.sh start cups)";
        char tmpl[] = "/tmp/zqwchXXXXXX";
        root_ = mkdtemp(tmpl);
        int st = 0;
        RunCmd("mkdir -p '" + root_ + "/C/KORVO'", &st);
        env_ = {"ZQ_DRIVES=" + root_, "TMPDIR=" + root_, "CUPS_SERVER=" + TestEnv("CUPS_SERVER")};
    }
    void TearDown() override {
        int st = 0;
        if (!root_.empty()) RunCmd("rm -rf '" + root_ + "'", &st);
    }
    std::string Read(const std::string& command) {
        int st = 0;
        return RunCmd(command + " 2>/dev/null", &st);
    }
    // The printer's PDF of this print: the newest one of the chart's title
    // that came after Since.
    std::string PrintedPdf(fs::file_time_type Since) {
        for (int i = 0; i < 300; ++i) {
            std::error_code ec;
            for (const auto& e : fs::directory_iterator(TestEnv("ZQ_PDF_OUT"), ec)) {
                const std::string f = e.path().filename().string();
                if (f.find("Ventas_por_trimestre") == std::string::npos || e.path().extension() != ".pdf") continue;
                if (fs::last_write_time(e.path(), ec) < Since) continue;
                const auto size = fs::file_size(e.path(), ec);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (!ec && size > 0 && size == fs::file_size(e.path(), ec)) return e.path().string();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return {};
    }
    std::string root_;
    std::vector<std::string> env_;
};

TEST_F(ZqwinChart, PreviewCopiesExportsAndPrintsTheChartCrosscheck) {
    const std::string pdf = root_ + "/ventas.pdf";
    const auto since = fs::file_time_type::clock::now() - std::chrono::seconds(2);
    TZqwinSession zqwin({"ZQ7GRAFRTF", "2"}, env_);
    const std::string preview = zqwin.WaitWindow("^ Vista Preliminar Ventas por trimestre$");
    ASSERT_NE(preview, "") << zqwin.ErrorOutput();
    if (const char* shots = std::getenv("ZQ_SCREENSHOTS"); shots && *shots) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        int st = -1;
        RunCmd("import -window " + preview + " '" + std::string(shots) + "/chart-preview.png' 2>&1", &st);
    }
    // Insert: the chart on the clipboard as a picture.
    zqwin.Key("Insert");
    std::string targets;
    for (int i = 0; i < 50 && targets.find("image/png") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        targets = Read("xclip -selection clipboard -t TARGETS -o");
    }
    EXPECT_NE(targets.find("image/png"), std::string::npos) << targets;
    const std::string png = root_ + "/copied.png";
    Read("xclip -selection clipboard -t image/png -o > '" + png + "'");
    EXPECT_NE(Read("file '" + png + "'").find("PNG image data"), std::string::npos)
        << Read("file '" + png + "'");
    // F4: the export dialog offers PDF; the typed name is written.
    zqwin.Key("F4");
    ASSERT_NE(zqwin.WaitWindow("^ Exportar$"), "") << zqwin.ErrorOutput();
    zqwin.Type(pdf);
    zqwin.Key("Return");
    ASSERT_NE(zqwin.WaitWindow("^ Vista Preliminar Ventas por trimestre$"), "") << zqwin.ErrorOutput();
    // End: the print dialog first, then the printer.
    zqwin.Key("End");
    ASSERT_NE(zqwin.WaitWindow("^(Print|Imprimir)$"), "") << zqwin.ErrorOutput();
    zqwin.Key("Return");
    ASSERT_NE(zqwin.WaitWindow("^ Vista Preliminar Ventas por trimestre$"), "") << zqwin.ErrorOutput();
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_NE(zqwin.ErrorOutput().find("chart output mode 2 gave 2, mode now 2"), std::string::npos)
        << zqwin.ErrorOutput();

    const std::string exported = root_ + "/ventas.PDF";
    ASSERT_TRUE(fs::exists(exported)) << zqwin.ErrorOutput();
    EXPECT_NE(Read("pdfinfo '" + exported + "'").find(" - Ventas por trimestre\n"), std::string::npos)
        << Read("pdfinfo '" + exported + "'");
    const std::string images = Read("pdfimages -list '" + exported + "'");
    EXPECT_NE(images.find("image"), std::string::npos) << images;

    const std::string printed = PrintedPdf(since);
    ASSERT_FALSE(printed.empty()) << "no PDF from the printer in " << TestEnv("ZQ_PDF_OUT") << "\n"
                                  << zqwin.ErrorOutput();
    EXPECT_NE(Read("pdfimages -list '" + printed + "'").find("image"), std::string::npos);
    fs::remove(printed);
}

// Mode 0 prints at once on the user's printer; mode 5 hands the chart back.
TEST_F(ZqwinChart, PrintedAtOnceAndHandedBackForDefining) {
    const auto since = fs::file_time_type::clock::now() - std::chrono::seconds(2);
    {
        TZqwinSession zqwin({"ZQ7GRAFRTF", "0"}, env_);
        EXPECT_EQ(zqwin.WaitExit(30000), 0) << zqwin.ErrorOutput();
        EXPECT_NE(zqwin.ErrorOutput().find("chart output mode 0 gave 1"), std::string::npos) << zqwin.ErrorOutput();
    }
    const std::string printed = PrintedPdf(since);
    ASSERT_FALSE(printed.empty()) << "no PDF from the printer in " << TestEnv("ZQ_PDF_OUT");
    EXPECT_NE(Read("pdfinfo '" + printed + "'").find("Pages:           1\n"), std::string::npos);
    fs::remove(printed);
    TZqwinSession zqwin({"ZQ7GRAFRTF", "5", "DEFINIR"}, env_);
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_NE(zqwin.ErrorOutput().find("chart output mode 5 gave 4"), std::string::npos) << zqwin.ErrorOutput();
}

// Mode 6: the composer opens with the chart's page as a PDF attached; closed
// without sending, the output says so. Sending is correspondence's, which
// works in an open company.
TEST_F(ZqwinChart, SentThroughTheComposer) {
    int st = 0;
    RunCmd("mkdir -p '" + root_ + "/C/KORVO/DATOS'", &st);
    ASSERT_TRUE(MakeSampleCompany(root_ + "/C/KORVO/DATOS", "01"));
    TZqwinSession zqwin({"-e01", "ZQ7GRAFRTF", "6"}, env_);
    ASSERT_NE(zqwin.WaitWindow("^ Correo Electr.+nico / Fax$"), "") << zqwin.ErrorOutput();
    std::string pdf;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(root_, ec))
        if (e.path().extension() == ".PDF") pdf = e.path().string();
    ASSERT_FALSE(pdf.empty()) << "the chart's page in the mail spool";
    EXPECT_NE(Read("pdfinfo '" + pdf + "'").find("Pages:           1\n"), std::string::npos);
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_NE(zqwin.ErrorOutput().find("chart output mode 6 gave 2, mode now 6, sent 0"), std::string::npos)
        << zqwin.ErrorOutput();
}

}  // namespace
