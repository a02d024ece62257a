// The printer through Qt's print support: pages printed on the project's
// private CUPS server land as a PDF of its cups-pdf printer, and poppler's
// pdftotext and pdfinfo judge what reached the paper.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/ui/windows/Forms.h"
#include "platform/ui/Printers.h"
#include "tests/platform/sql/TestServers.h"

namespace fs = std::filesystem;

namespace {

// Runs a shell command and collects its standard output until end of file. The exit status is
// dropped and a failed popen gives an empty string, so callers judge by the text they find;
// standard error is not captured unless the command redirects it.
std::string RunTool(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// The shell runs the second lookup only when the first succeeds, so seeing pdfinfo in the output
// proves that both tools exist.
bool HavePoppler() { return RunTool("command -v pdftotext && command -v pdfinfo").find("pdfinfo") != std::string::npos; }

// The cups-pdf file of a job: its name starts with the job's title. The
// backend writes it after the job left us, so we wait for it (not a timing
// check: a job that never arrives fails after a generous limit).
std::string WaitForPdf(const std::string& folder, const std::string& title) {
    // 600 rounds of 100 ms make at least a minute of waiting, plus 200 ms for each candidate file
    // measured.
    for (int i = 0; i < 600; ++i) {
        std::error_code ec;
        // With an error code a folder that cannot be opened yields an empty range instead of an
        // exception, and the next round tries again.
        for (const auto& e : fs::directory_iterator(folder, ec)) {
            const std::string name = e.path().filename().string();
            // rfind from position 0 tests for a prefix. The length check comes first because
            // size() - 4 would wrap around for a shorter name.
            if (name.rfind(title, 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".pdf") {
                // cups-pdf renames nothing: wait until the size stops growing
                auto size = fs::file_size(e.path(), ec);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                // An empty file counts as unfinished even if its size is steady. If the file
                // vanished, the first size call has set ec, or the second returns a value that
                // differs from size.
                if (!ec && size > 0 && size == fs::file_size(e.path(), ec)) return e.path().string();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

// Prints one line on each of two pages, one inch in from the canvas origin whatever the
// resolution. EndDoc has to run before a caller looks for the PDF.
void DrawTwoPages(TSystemPrinter& p) {
    p.BeginDoc();
    TFont f;
    f.Name = "DejaVu Sans";
    f.Size = 14;
    f.Color = 0;
    p.Canvas()->Font = f;
    p.Canvas()->TextOut(p.PixelsPerInchX(), p.PixelsPerInchY(), "N\xF3mina de marzo");   // Windows-1252
    p.NewPage();
    // Set again so that the second page's text does not depend on NewPage keeping the font.
    p.Canvas()->Font = f;
    p.Canvas()->TextOut(p.PixelsPerInchX(), p.PixelsPerInchY(), "Segunda p\xE1gina");
    EXPECT_EQ(p.PageNumber(), 2);
    p.EndDoc();
}

class PrinterTest : public ::testing::Test {
protected:
    // Runs before each test body, so the application is initialized before a TSystemPrinter is
    // built. It is repeated for each test in the process.
    void SetUp() override { Application->Initialize(); }
};

TEST_F(PrinterTest, CrosscheckPagesPrintedOnTheCupsPdfPrinterReadBack) {
    if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
        SKIP_OR_FAIL_MISSING("the project's CUPS server is not running (scripts/servers.sh start cups)");
    if (!HavePoppler()) SKIP_OR_FAIL_MISSING("pdftotext and pdfinfo (poppler-utils) are not installed");
    TSystemPrinter p;
    const std::string queue = TestEnv("ZQ_PDF_PRINTER");
    int index = -1;
    for (size_t i = 0; i < p.Printers().size(); ++i)
        if (p.Printers()[i] == queue) index = static_cast<int>(i);
    // Stops here while index is still -1, before it could reach SetPrinterIndex.
    ASSERT_GE(index, 0) << "the printer " << queue << " is not listed";
    p.SetPrinterIndex(index);
    EXPECT_EQ(p.Name(), queue);
    p.SetPaper(DMPAPER_A4, 0, 0);
    p.SetOrientation(poLandscape);
    // WaitForPdf finds the job's file by this title, so the process id goes into it to tell this
    // run's output from older PDFs in the folder.
    p.Title = "zqtest" + std::to_string(getpid());
    DrawTwoPages(p);
    EXPECT_FALSE(p.Printing());

    const std::string pdf = WaitForPdf(TestEnv("ZQ_PDF_OUT"), p.Title);
    ASSERT_FALSE(pdf.empty()) << "no PDF from the printer in " << TestEnv("ZQ_PDF_OUT");
    const std::string text = RunTool("pdftotext -enc UTF-8 '" + pdf + "' -");
    // The Windows-1252 byte F3 that was drawn must come back as the UTF-8 pair C3 B3.
    EXPECT_NE(text.find("N\xC3\xB3mina de marzo"), std::string::npos) << text;
    EXPECT_NE(text.find("Segunda p\xC3\xA1gina"), std::string::npos) << text;
    const std::string info = RunTool("pdfinfo '" + pdf + "'");
    // The newline is part of the match, so a count such as 20 would not pass for 2.
    EXPECT_NE(info.find("Pages:           2\n"), std::string::npos) << info;
    fs::remove(pdf);
}

struct PaperCase {
    // Tenths of a millimetre, with length before width, while SetPaper takes width first. The user
    // case {1200, 2100} is therefore 210 mm wide and 120 mm long. Named papers leave both at 0.
    int paper, length, width;
    TPrinterOrientation orientation;
    const char* pageSize;   // as pdfinfo reports it
};

class PrinterPaper : public PrinterTest, public ::testing::WithParamInterface<PaperCase> {};

TEST_P(PrinterPaper, CrosscheckPaperAndOrientationReachTheDocument) {
    if (!HavePoppler()) SKIP_OR_FAIL_MISSING("pdftotext and pdfinfo (poppler-utils) are not installed");
    const PaperCase& c = GetParam();
    TSystemPrinter p;
    const std::string file = (fs::temp_directory_path() / ("zqpaper" + std::to_string(getpid()) + ".pdf")).string();
    // With a file name set the document goes straight to that file, so it is read right after
    // EndDoc without WaitForPdf.
    p.OutputFileName = file;
    p.SetPaper(c.paper, c.width, c.length);
    p.SetOrientation(c.orientation);
    EXPECT_EQ(p.Orientation(), c.orientation);
    DrawTwoPages(p);
    const std::string info = RunTool("pdfinfo '" + file + "'");
    EXPECT_NE(info.find(c.pageSize), std::string::npos) << info;
    const std::string text = RunTool("pdftotext -enc UTF-8 '" + file + "' -");
    EXPECT_NE(text.find("Segunda p\xC3\xA1gina"), std::string::npos) << text;
    fs::remove(file);
}

// Landscape swaps the sides: Letter is 8.5 x 11 inches, which at 72 points an inch gives 792 x
// 612.
INSTANTIATE_TEST_SUITE_P(Printer, PrinterPaper,
                         ::testing::Values(PaperCase{DMPAPER_A4, 0, 0, poPortrait, "595 x 842"},
                                           PaperCase{DMPAPER_LETTER, 0, 0, poLandscape, "792 x 612"},
                                           // user size 210 x 120 mm: 595.28 x 340.16 points
                                           PaperCase{DMPAPER_USER, 1200, 2100, poPortrait, "595 x 340"}));

// The paper reaches CUPS as its media: standard names, custom sizes and
// forms added to the printer as their size in millimetres.
TEST_F(PrinterTest, ThePaperGoesToCupsAsItsMedia) {
    // Nothing is printed here; one printer object takes all the papers in turn, so each SetPaper
    // must fully replace the one before.
    TSystemPrinter p;
    struct Case {
        int code, width, length;
        const char* media;
    } cases[] = {
        {DMPAPER_A4, 0, 0, "A4"},
        {DMPAPER_LETTER, 0, 0, "Letter"},
        {DMPAPER_LEGAL, 0, 0, "Legal"},
        {0, 2100, 3048, "Custom.210x304.8mm"},
        {DMPAPER_USER, 1000, 1500, "Custom.100x150mm"},
    };
    for (const Case& c : cases) {
        p.SetPaper(c.code, c.width, c.length);
        EXPECT_EQ(p.MediaName(), c.media);
    }
    p.AddForm("Korvo 241 x 279 mm", 2410, 2794);
    const TPaperSize form = p.Forms().back();
    EXPECT_GT(form.Code, DMPAPER_USER);
    // The zero sizes are filled in from the form: its length becomes 2794, and the media name uses
    // those tenths of a millimetre, not the rounded 279 in the form's label.
    p.SetPaper(form.Code, 0, 0);
    EXPECT_EQ(p.PaperCode(), form.Code);
    EXPECT_EQ(p.PaperLength(), 2794);
    EXPECT_EQ(p.MediaName(), "Custom.241x279.4mm");
    // A form of an earlier session that this one has not added keeps its size.
    p.SetPaper(form.Code + 50, 2100, 3048);
    // An unknown form code falls back to the user paper with the size passed in.
    EXPECT_EQ(p.PaperCode(), DMPAPER_USER);
    EXPECT_EQ(p.PaperLength(), 3048);
    EXPECT_EQ(p.MediaName(), "Custom.210x304.8mm");
}

TEST_F(PrinterTest, AbortedDocumentLeavesNoFileAndOperationsOutOfOrderRaise) {
    TSystemPrinter p;
    const std::string file = (fs::temp_directory_path() / ("zqabort" + std::to_string(getpid()) + ".pdf")).string();
    p.OutputFileName = file;
    EXPECT_THROW(p.NewPage(), EPrinter);
    EXPECT_THROW(p.EndDoc(), EPrinter);
    p.BeginDoc();
    // The refused second BeginDoc must leave the first document open, as the canvas is still used
    // afterwards.
    EXPECT_THROW(p.BeginDoc(), EPrinter);
    ASSERT_NE(p.Canvas(), nullptr);
    p.Canvas()->TextOut(10, 10, "x");
    p.Abort();
    p.OutputFileName.clear();
    if (p.HasPrinter()) {   // a document for a printer: its spool file goes too
        p.BeginDoc();
        // Copied before Abort so that the path is still at hand to check that the file has gone.
        const std::string spool = p.SpoolFileName();
        EXPECT_TRUE(fs::exists(spool));
        p.Abort();
        EXPECT_FALSE(fs::exists(spool));
    }
    EXPECT_TRUE(p.Aborted());
    EXPECT_FALSE(p.Printing());
    // Either no file or an empty one is accepted; the size is read only if the file exists.
    EXPECT_TRUE(!fs::exists(file) || fs::file_size(file) == 0);
    fs::remove(file);
}

}  // namespace

// Choices count only between the OpenUI and CloseUI lines of InputSlot itself, so Stray is left
// out and so is Upper under InputSlotMode. A choice without a name takes its keyword, as in
// Manual=Manual.
TEST(PrinterBins, TheChoicesOfThePpdsInputSlotInTheirOrder) {
    struct Case {
        const char* name;
        std::string ppd;
        std::vector<std::string> keywordsAndNames;
    } cases[] = {
        {"named choices",
         "*PPD-Adobe: \"4.3\"\n*OpenUI *InputSlot/Media Source: PickOne\n*OrderDependency: 20 AnySetup *InputSlot\n"
         "*DefaultInputSlot: Upper\n*InputSlot Upper/Upper Tray: \"\"\n*InputSlot Lower/Lower Tray: \"<<>>\"\n"
         "*CloseUI: *InputSlot\n*InputSlot Stray/After the option: \"\"\n",
         {"Upper=Upper Tray", "Lower=Lower Tray"}},
        {"a choice without a name, CR LF lines",
         "*OpenUI *InputSlot: PickOne\r\n*InputSlot Manual: \"\"\r\n*InputSlot Tray2/Bandeja 2: \"\"\r\n*CloseUI: "
         "*InputSlot\r\n",
         {"Manual=Manual", "Tray2=Bandeja 2"}},
        {"another option that begins like it",
         "*OpenUI *InputSlotMode/Mode: PickOne\n*InputSlot Upper/Upper: \"\"\n*CloseUI: *InputSlotMode\n", {}},
        {"no InputSlot", "*OpenUI *PageSize/Page Size: PickOne\n*PageSize A4/A4: \"\"\n*CloseUI: *PageSize\n", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> got;
        int expectedNumber = 0;
        for (const TPaperBin& b : PpdInputSlots(c.ppd)) {
            // Bins are numbered from 1 in file order: Upper is 1 and Lower is 2.
            EXPECT_EQ(b.Number, ++expectedNumber) << c.name;
            got.push_back(b.Keyword + "=" + b.Name);
        }
        EXPECT_EQ(got, c.keywordsAndNames) << c.name;
    }
}
