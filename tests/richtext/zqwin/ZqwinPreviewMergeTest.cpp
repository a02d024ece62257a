// A person at zqwin's document preview (shown by the merge) on a private X
// server with real keys: the thumbnails and paging, the print with End on the
// private CUPS PDF printer read back by pdftotext, F2 opening the composer on
// the pages (the preview stays when nothing was sent) and define again
// opening the template in the editor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "tests/RunCommand.h"
#include "tests/SampleCompany.h"
#include "tests/WindowShot.h"
#include "tests/ZqwinSession.h"
#include "tests/platform/sql/TestServers.h"

namespace {

namespace fs = std::filesystem;

std::string Shell(const std::string& Command) {
    int st = 0;
    return RunCmd(Command + " 2>/dev/null", &st);
}

bool Visible(const std::string& Title) {
    int st = -1;
    RunCmd("xdotool search --onlyvisible --name '" + Title + "' >/dev/null 2>&1", &st);
    return st == 0;
}

class ZqwinPreviewMerge : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v pdftotext >/dev/null") != 0)
            SKIP_OR_FAIL_MISSING("poppler-utils are not installed (scripts/setup.sh)");
        char tmpl[] = "/tmp/zqwpmXXXXXX";
        root_ = mkdtemp(tmpl);
        fs::create_directories(root_ + "/C/KORVO/TEXTOS");
        fs::create_directories(root_ + "/C/KORVO/DATOS");
        env_ = {"ZQ_DRIVES=" + root_, "TMPDIR=" + root_};
        std::string body;
        for (int p = 1; p <= 3; ++p) {
            if (p > 1) body += "\\page\r\n";
            body += "\\pard Hoja " + std::to_string(p) + " del presupuesto " + std::to_string(getpid()) + ".\\par\r\n";
        }
        std::ofstream(root_ + "/C/KORVO/TEXTOS/CARTA.RTF", std::ios::binary)
            << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1134\\margr1134"
               "\\margt1417\\margb1134\r\n" + body + "}";
    }
    void TearDown() override {
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }
    std::string Marker(int Page) const {
        return "Hoja " + std::to_string(Page) + " del presupuesto " + std::to_string(getpid()) + ".";
    }
    static std::set<std::string> Pdfs(const std::string& Folder) {
        std::set<std::string> out;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Folder, ec))
            if (e.path().extension() == ".pdf") out.insert(e.path().string());
        return out;
    }
    // A PDF that was not there before and holds Marker, once CUPS has
    // finished writing it (other tests print on the same printer).
    static std::string NewPdf(const std::string& Folder, const std::set<std::string>& Before, const std::string& Marker) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::set<std::string> others;
        while (std::chrono::steady_clock::now() < end) {
            for (const std::string& p : Pdfs(Folder)) {
                if (Before.count(p) || others.count(p)) continue;
                std::error_code ec;
                const auto size = fs::file_size(p, ec);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                if (ec || size == 0 || size != fs::file_size(p, ec)) continue;
                if (Shell("pdftotext -layout '" + p + "' -").find(Marker) != std::string::npos) return p;
                others.insert(p);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return "";
    }
    std::string root_;
    std::vector<std::string> env_;
};

const char* kPreview = "^ Vista Preliminar CARTA.RTF$";

// F5 shows the thumbnails; PgDn twice to the last page; End prints through
// the print dialog, whose Return prints every page on the CUPS printer.
TEST_F(ZqwinPreviewMerge, ThumbnailsPagingAndPrintWithEndCrosscheck) {
    if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
        SKIP_OR_FAIL_MISSING("the project's CUPS server is not running (scripts/servers.sh start cups)");
    const std::string out = TestEnv("ZQ_PDF_OUT");
    const auto before = Pdfs(out);
    std::vector<std::string> env = env_;
    env.push_back("CUPS_SERVER=" + TestEnv("CUPS_SERVER"));
    TZqwinSession zqwin({"ZQ7RTFPW", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env);
    const std::string preview = zqwin.WaitWindow(kPreview);
    ASSERT_NE(preview, "") << zqwin.ErrorOutput();
    zqwin.Key("F5 Next Next");
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    Photograph(preview, "document-preview-merge");
    zqwin.Key("End");
    ASSERT_NE(zqwin.WaitWindow("^(Print|Imprimir)$"), "") << zqwin.ErrorOutput();
    zqwin.Key("Return");
    const std::string pdf = NewPdf(out, before, Marker(3));
    ASSERT_FALSE(pdf.empty()) << "no PDF from the printer in " << out << "\n" << zqwin.ErrorOutput();
    const std::string text = Shell("pdftotext -layout '" + pdf + "' -");
    fs::remove(pdf);
    for (int p = 1; p <= 3; ++p) EXPECT_NE(text.find(Marker(p)), std::string::npos) << p << "\n" << text;
    ASSERT_NE(zqwin.WaitWindow(kPreview), "") << zqwin.ErrorOutput();
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_NE(zqwin.ErrorOutput().find("document preview left with 0 at page 3 of 3 pages, mode 0"), std::string::npos)
        << zqwin.ErrorOutput();
}

// F2 on the second page: the interval dialog, then the composer on the pages;
// left without sending, the preview stays.
TEST_F(ZqwinPreviewMerge, SendOpensTheComposerAndThePreviewStaysWhenNotSent) {
    // Sending is an operation of a company's session.
    ASSERT_TRUE(MakeSampleCompany(root_ + "/C/KORVO/DATOS", "01"));
    TZqwinSession zqwin({"-uX", "-e01", "ZQ7RTFPW", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
    ASSERT_NE(zqwin.WaitWindow(kPreview), "") << zqwin.ErrorOutput();
    zqwin.Key("Next F2");
    const std::string interval = zqwin.WaitWindow("^ Correspondencia$");
    ASSERT_NE(interval, "") << zqwin.ErrorOutput();
    zqwin.Key("Return");
    const std::string composer = zqwin.WaitWindow("^ Correo Electr.+nico / Fax$");
    ASSERT_NE(composer, "") << zqwin.ErrorOutput();
    EXPECT_TRUE(fs::exists(root_ + "/C/KORVO/DATOS")) << "the mail spool's folder";
    for (int i = 0; i < 3 && Visible("^ Correo Electr.+nico / Fax$"); ++i) {
        zqwin.Key("Escape");
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
    }
    ASSERT_FALSE(Visible("^ Correo Electr.+nico / Fax$")) << zqwin.ErrorOutput();
    ASSERT_NE(zqwin.WaitWindow(kPreview), "") << zqwin.ErrorOutput();
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_NE(zqwin.ErrorOutput().find("document preview left with 0 at page 2 of 3 pages, mode 6"), std::string::npos)
        << zqwin.ErrorOutput();
}

// Alt+D (define again) closes the preview and opens the document in the editor.
TEST_F(ZqwinPreviewMerge, DefineAgainOpensTheEditor) {
    TZqwinSession zqwin({"ZQ7RTFPW", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
    ASSERT_NE(zqwin.WaitWindow(kPreview), "") << zqwin.ErrorOutput();
    zqwin.Key("alt+d");
    ASSERT_NE(zqwin.WaitWindow("^ ?Documento CARTA.RTF$"), "") << zqwin.ErrorOutput();
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_NE(zqwin.ErrorOutput().find("document preview left with 4 at page 1 of 3 pages, mode 5"), std::string::npos)
        << zqwin.ErrorOutput();
}

}  // namespace
