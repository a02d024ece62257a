// The printer's paper: the nearest paper of a printer's list, custom sizes,
// the continuous-paper forms added to printers that do not take them, and
// the page a PDF printer makes of the paper (read back by pdfinfo).
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ZQ7VGLOB.h"
#include "listing/CINFORME.h"
#include "listing/DeviceUnits.h"
#include "listing/Runcanv.h"
#include "platform/ui/Printers.h"
#include "tests/ClassicNumbers.h"
#include "tests/platform/sql/TestServers.h"

namespace {

// pdfinfo's "Page size: 595.276 x 841.89 pts" in points.
bool PageSize(const std::string& line, double& w, double& h) {
    const std::string head = "Page size:";
    const size_t x = line.find(" x ");
    if (line.compare(0, head.size(), head) != 0 || x == std::string::npos) return false;
    w = TestNumber(line.substr(head.size(), x - head.size()));
    h = TestNumber(line.substr(x + 3));
    return w > 0 && h > 0;
}

int Argc = 1;
char Arg0[] = "test_listing";
char* Argv[] = {Arg0, nullptr};

void NeedGuiApplication() {
    if (QGuiApplication::instance()) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QGuiApplication(Argc, Argv);   // lives until the process ends
}

// A printer that, like a system printer, takes only the papers it lists.
class TListedPaperPrinter : public TImagePrinter {
public:
    explicit TListedPaperPrinter(std::string Name) : TImagePrinter(PaperDevice(2100, 2970, 96, 0)), name_(Name) {}
    std::string Name() const override { return name_; }
    bool TakesCustomSizes() const override { return false; }

private:
    std::string name_;
};

std::string Unique(const std::string& Name) { return Name + std::to_string(getpid()); }

TEST(PrinterPaper, NearestPaperOfTheList) {
    const std::vector<TPaperSize> papers = {
        {1, 2159, 2794, "Letter"}, {9, 2100, 2970, "A4"}, {11, 1480, 2100, "A5"}, {8, 2970, 4200, "A3"},
        {20, 2100, 2970, "A4 again"}, {0, 0, 0, ""},   // an empty entry closes the list
    };
    struct Case {
        int width, length, index;
    } cases[] = {
        {2100, 2970, 4},   // exact: the last one met, scanning down
        {1480, 2100, 2},
        {2100, 3048, 4},   // 12 inches: A4 is 78 shorter, Letter 254
        {2150, 2794, 0},   // Letter
        {2970, 4000, 3},   // only A3 is not 10 mm narrower
        {4000, 4000, -1},  // every paper is too narrow
        {2000, 2100, 0},   // A5 is 10 mm narrower or more: Letter is nearest then
        {1500, 2100, 2},   // 2 mm narrower still counts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.length));
        EXPECT_EQ(NearestPaper(papers, c.width, c.length), c.index);
    }
    // Equal length difference: the smaller width difference wins.
    const std::vector<TPaperSize> tie = {{1, 2200, 3000, ""}, {2, 2120, 3000, ""}, {3, 2110, 3000, ""}};
    EXPECT_EQ(NearestPaper(tie, 2100, 3000), 2);
    EXPECT_EQ(NearestPaper({}, 2100, 3000), -1);
}

TEST(PrinterPaper, CustomSizesGetTheirContinuousForm) {
    NeedGuiApplication();
    struct Case {
        int width, length;
        const char* form;   // nullptr: no form is added
        int code;           // 0: the next form's code
    } cases[] = {
        {2100, 3048, "Cont\u00EDnuo 12\"", 0},
        {2100, 2794, "Cont\u00EDnuo 11\"", 0},
        {2159, 2794, nullptr, DMPAPER_LETTER},   // 11 inches of letter width: the printer has it
        {2100, 762, "Cont\u00EDnuo  3\"", 0},
        {1000, 1500, "Korvo 100 x 150 mm", 0},
        {2100, 2970, nullptr, DMPAPER_A4},   // the printer has it
    };
    TListedPaperPrinter printer(Unique("listed"));
    size_t forms = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.length));
        for (int pass = 0; pass < 2; ++pass) {   // the second time finds the form
            const int code = SetPrinterPaper(printer, {0, c.width, c.length}, 0);
            if (c.form) {
                if (pass == 0) ++forms;
                ASSERT_EQ(printer.Forms().size(), forms);
                EXPECT_EQ(printer.Forms().back().Name, c.form);
                EXPECT_EQ(code, printer.Forms().back().Code);
                EXPECT_GT(code, DMPAPER_USER);
            } else {
                EXPECT_EQ(code, c.code);
                EXPECT_EQ(printer.Forms().size(), forms);
            }
            EXPECT_EQ(printer.PaperCode(), code);
            EXPECT_EQ(printer.PaperWidth(), c.width);
            EXPECT_EQ(printer.PaperLength(), c.length);
            bool landscape = true;
            TPrinterPaper paper;
            GetPrinterPaper(printer, landscape, paper);
            EXPECT_FALSE(landscape);
            EXPECT_EQ(paper.Code, code);
            EXPECT_EQ(paper.Width, 0);
        }
    }
    EXPECT_EQ(ContinuousFormName(2286, 2100), "Cont\u00EDnuo  9\"");
    EXPECT_EQ(ContinuousFormName(2032, 2100), "Cont\u00EDnuo  8\"");
    EXPECT_EQ(ContinuousFormName(1016, 2100), "Cont\u00EDnuo  4\"");
}

TEST(PrinterPaper, PrintersThatTakeCustomSizesKeepThem) {
    NeedGuiApplication();
    const std::string saved = PrinterDeviceText;
    TListedPaperPrinter trusted(Unique("TRUSTED"));
    PrinterDeviceText = UpperCase(trusted.Name());
    TImagePrinter images(PaperDevice(2100, 2970, 96, 0));
    for (TPrinter* p : {static_cast<TPrinter*>(&trusted), static_cast<TPrinter*>(&images)}) {
        SCOPED_TRACE(p->Name());
        EXPECT_EQ(SetPrinterPaper(*p, {0, 2100, 3048}, 1), DMPAPER_USER);
        EXPECT_TRUE(p->Forms().empty());
        bool landscape = false;
        TPrinterPaper paper;
        GetPrinterPaper(*p, landscape, paper);
        EXPECT_TRUE(landscape);
        EXPECT_EQ(paper.Code, 0);
        EXPECT_EQ(paper.Width, 2100);
        EXPECT_EQ(paper.Length, 3048);
        // A standard code goes as it is, with its own size.
        EXPECT_EQ(SetPrinterPaper(*p, {DMPAPER_LEGAL, 0, 0}, 0), DMPAPER_LEGAL);
        EXPECT_EQ(p->PaperLength(), 3556);
        EXPECT_EQ(p->Orientation(), poPortrait);
    }
    PrinterDeviceText = saved;
    // The image printer's pages take the paper: 8.27 x 12 inches at 96 dpi.
    SetPrinterPaper(images, {0, 2100, 3048}, 0);
    images.BeginDoc();
    images.EndDoc();
    ASSERT_EQ(images.Pages().size(), 1u);
    EXPECT_EQ(images.Pages()[0].Image().width(), 794);
    EXPECT_EQ(images.Pages()[0].Image().height(), 1152);
}

TEST(PrinterPaper, ThePrintersPageInScreenPixels) {
    NeedGuiApplication();
    SetScreenPixelsPerInch(96);
    struct Case {
        TPrinterDevice device;
        TPrinterOrientation orientation;
        int x, y;
    } cases[] = {
        {PaperDevice(2100, 2970, 600, 50), poPortrait, 794, 1123},   // A4 at 600 dpi
        {PaperDevice(2100, 2970, 300, 0), poLandscape, 1123, 794},
        {PaperDevice(2159, 2794, 96, 0), poPortrait, 816, 1056},     // Letter
    };
    for (const Case& c : cases) {
        TImagePrinter p(c.device);
        p.SetOrientation(c.orientation);
        const TListingPoint size = PrinterPageSizePixels(&p);
        EXPECT_EQ(size.X, c.x);
        EXPECT_EQ(size.Y, c.y);
    }
    const TListingPoint none = PrinterPageSizePixels(nullptr);
    EXPECT_EQ(none.X, 700);
    EXPECT_EQ(none.Y, 1120);
}

std::string RunTool(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST(PrinterPaper, PdfPagesTakeThePaperCrosscheck) {
    NeedGuiApplication();
    if (RunTool("command -v pdfinfo").empty()) SKIP_OR_FAIL_MISSING("pdfinfo (poppler-utils) is not installed");
    struct Case {
        TPrinterPaper paper;
        int orientation;
        double width, height;   // points
    } cases[] = {
        {{0, 2100, 3048}, 0, 595.3, 864},   // continuous 12 inches
        {{0, 1000, 1500}, 1, 425.2, 283.5},
        {{DMPAPER_LETTER, 0, 0}, 0, 612, 792},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        const std::string file = ::testing::TempDir() + "/paper" + std::to_string(getpid()) + ".pdf";
        TPdfPrinter pdf(file, PaperDevice(2100, 2970, 600, 0));
        SetPrinterPaper(pdf, c.paper, c.orientation);
        pdf.BeginDoc();
        pdf.EndDoc();
        const std::string info = RunTool("pdfinfo '" + file + "'");
        const size_t at = info.find("Page size:");
        ASSERT_NE(at, std::string::npos) << info;
        double w = 0, h = 0;
        ASSERT_TRUE(PageSize(info.substr(at), w, h)) << info;
        EXPECT_NEAR(w, c.width, 0.5) << info;
        EXPECT_NEAR(h, c.height, 0.5) << info;
        std::remove(file.c_str());
    }
}

// The cups-pdf file of a job, once the backend has written it (a job that
// never arrives fails after a generous limit; nothing is timed).
std::string WaitForPdf(const std::string& Folder, const std::string& Title) {
    namespace fs = std::filesystem;
    for (int i = 0; i < 600; ++i) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(Folder, ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(Title, 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".pdf") {
                auto size = fs::file_size(e.path(), ec);
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (!ec && size > 0 && size == fs::file_size(e.path(), ec)) return e.path().string();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

// A 12-inch continuous paper on the CUPS queue: the form is added to the
// printer, selected, and the printed page has its size.
TEST(PrinterPaper, AContinuousFormReachesTheCupsPrinterCrosscheck) {
    NeedGuiApplication();
    if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
        SKIP_OR_FAIL_MISSING("the project's CUPS server is not running (scripts/servers.sh start cups)");
    if (RunTool("command -v pdfinfo").empty()) SKIP_OR_FAIL_MISSING("pdfinfo (poppler-utils) is not installed");
    TSystemPrinter p;
    const std::string queue = TestEnv("ZQ_PDF_PRINTER");
    int index = -1;
    for (size_t i = 0; i < p.Printers().size(); ++i)
        if (p.Printers()[i] == queue) index = static_cast<int>(i);
    ASSERT_GE(index, 0) << "the printer " << queue << " is not listed";
    p.SetPrinterIndex(index);
    EXPECT_FALSE(p.Papers().empty());
    const int code = SetPrinterPaper(p, {0, 2100, 3048}, 0);
    ASSERT_FALSE(p.Forms().empty());
    EXPECT_EQ(p.Forms().back().Name, "Cont\u00EDnuo 12\"");
    EXPECT_EQ(code, p.Forms().back().Code);
    EXPECT_EQ(SetPrinterPaper(p, {0, 2100, 3048}, 0), code);
    p.Title = "zqform" + std::to_string(getpid());
    p.BeginDoc();
    TFont f;
    f.Name = "DejaVu Sans";
    f.Size = 14;
    p.Canvas()->Font = f;
    p.Canvas()->TextOut(p.PixelsPerInchX(), p.PixelsPerInchY(), "Papel continuo");
    p.EndDoc();
    const std::string pdf = WaitForPdf(TestEnv("ZQ_PDF_OUT"), p.Title);
    ASSERT_FALSE(pdf.empty()) << "no PDF from the printer in " << TestEnv("ZQ_PDF_OUT");
    const std::string info = RunTool("pdfinfo '" + pdf + "'");
    const size_t at = info.find("Page size:");
    ASSERT_NE(at, std::string::npos) << info;
    double w = 0, h = 0;
    ASSERT_TRUE(PageSize(info.substr(at), w, h)) << info;
    EXPECT_NEAR(w, 595.3, 1) << info;
    EXPECT_NEAR(h, 864, 1) << info;
    std::remove(pdf.c_str());
}

// A 2 x 2 picture stretched to two thirds of an inch at one inch from the
// corner of a 96-dpi page: four solid quarters, no blending at their edges.
TEST(PictureOnPage, StretchesWithoutSmoothingAndHandsOverFromAJobsThread) {
    NeedGuiApplication();
    TBitmap picture(2, 2);
    picture.Image().setPixel(0, 0, qRgb(255, 0, 0));
    picture.Image().setPixel(1, 0, qRgb(0, 255, 0));
    picture.Image().setPixel(0, 1, qRgb(0, 0, 255));
    picture.Image().setPixel(1, 1, qRgb(0, 0, 0));
    const TTwipsBox box{1440, -1440, 960, -960};
    TImagePrinter printer(PaperDevice(2100, 2970, 96, 0));
    printer.BeginDoc();
    StretchBitmapToCanvas(picture, box, *printer.Canvas(), &printer);
    printer.EndDoc();
    const QImage& page = printer.Pages().at(0).Image();
    struct Case {
        int x, y;
        QRgb colour;
    } cases[] = {
        {96, 96, qRgb(255, 0, 0)},   {127, 127, qRgb(255, 0, 0)}, {128, 96, qRgb(0, 255, 0)},
        {159, 127, qRgb(0, 255, 0)}, {96, 128, qRgb(0, 0, 255)},  {159, 159, qRgb(0, 0, 0)},
        {95, 96, qRgb(255, 255, 255)}, {160, 160, qRgb(255, 255, 255)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page.pixel(c.x, c.y) & 0xFFFFFF, c.colour & 0xFFFFFF) << c.x << "," << c.y;

    // A background job's thread hands the picture to the job; the main
    // thread draws at once; a job without its drawing raises.
    TInforme report(nullptr);
    report.BackgroundJob = true;
    TBitmap sheet(200, 200);
    sheet.Image().fill(Qt::white);
    TCanvas canvas(&sheet.Image());
    int handed = 0;
    report.SyncDrawBitmap = [&](const TBitmap& b, const TTwipsBox& r, TCanvas& c, TPrinter* p) {
        ++handed;
        EXPECT_EQ(b.Width(), 2);
        EXPECT_EQ(r.Left, 1440);
        EXPECT_EQ(&c, &canvas);
        EXPECT_EQ(p, &printer);
    };
    std::thread job([&] { DrawBitmapSafe(&report, picture, box, &printer, canvas); });
    job.join();
    EXPECT_EQ(handed, 1);
    EXPECT_EQ(sheet.Image().pixel(100, 100) & 0xFFFFFF, 0xFFFFFFu);
    DrawBitmapSafe(&report, picture, box, &printer, canvas);
    canvas.End();
    EXPECT_EQ(handed, 1);
    EXPECT_EQ(sheet.Image().pixel(100, 100) & 0xFFFFFF, 0xFF0000u);
    report.SyncDrawBitmap = nullptr;
    std::string error;
    std::thread bare([&] {
        try {
            DrawBitmapSafe(&report, picture, box, &printer, canvas);
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    bare.join();
    EXPECT_NE(error.find("is not built"), std::string::npos) << error;
}

}  // namespace
