// The company letterhead from the listing layouts ZQ7RTFM (first page) and
// ZQ7RTFM2 (the other pages) of a listing library written by python3-dbf
// (layouts written by fpc), on a three-page letter read back by poppler:
// which letterhead each page shows, a missing layout said, and the letter
// printed on the private CUPS PDF printer over a chosen range of pages.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextDocument>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/TestDirs.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "listing/CINFORME.h"
#include "listing/LlibreriaInformes.h"
#include "platform/ui/Printers.h"
#include "richtext/ZQ7WP.h"
#include "richtext/windows/RtfTextDocument.h"
#include "richtext/windows/ZQ7RTFED.h"
#include "richtext/windows/ZQ7GRAFRTFF.h"
#include "richtext/windows/ZQ7WPOUT.h"
#include "tests/platform/sql/TestServers.h"
#include "tests/xbase/XbaseToolsFixture.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7TAULA.h"

namespace {

namespace fs = std::filesystem;

// QApplication keeps a reference to the argument count and uses the argument array for as long as
// it lives, so both sit at namespace scope and not on a function's stack.
int Argc = 1;
char Arg0[] = "test_richtextwin";
char* Argv[] = {Arg0, nullptr};

// Runs the command through the shell and returns what it wrote to standard output; error output
// comes along only if the command itself redirects it. The status is the raw one from pclose, and
// it is left as it was when popen fails, so a caller should start it at a non-zero value.
std::string Shell(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    // Appending by the count read keeps zero bytes in the output; a count of 0, at the end or on a
    // read error, ends the loop.
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int st = pclose(p);
    if (status) *status = st;
    return out;
}

// The environment variable wins over the default built in. A variable set to an empty string
// counts as set and gives an empty folder.
std::string DataDir() {
    const char* d = std::getenv("ZQ_TEST_DATA");
    return std::string(d ? d : ZQ_TEST_DATA_DEFAULT);
}

// The program's listing library with the layouts named on the command line,
// and the company table the letterheads read.
const char* kWriter = R"PY(
import dbf, zlib, sys
def esc(b):
    out = bytearray()
    for c in b:
        if c == 26: out += b'\xec\x01'
        elif c == 236: out += b'\xec\x02'
        else: out.append(c)
    return bytes(out)
t = dbf.Table(sys.argv[1] + '/VLLRD.DBF', 'NOMBRE C(10); INFORME M', dbf_type='fp', codepage='cp437')
t.open(dbf.READ_WRITE)
for name in sys.argv[3:]:
    t.append((name, esc(zlib.compress(open(sys.argv[2] + '/' + name + '.IFR', 'rb').read())).decode('cp437')))
t.close()
e = dbf.Table(sys.argv[1] + '/EMPRESA.DBF', 'NOMBRE C(30)', dbf_type='db3', codepage='cp1252')
e.open(dbf.READ_WRITE)
e.append(('KORVAXA S.L.',))
e.close()
)PY";

// A letter of three pages whose lines say where they are; its header the
// letterhead's mark.
const char* kLetter =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 DejaVu Sans;}}\\paperw11906\\paperh16838\\margl1134\\margr1134"
    "\\margt2268\\margb1134{\\header MEMBRETE\\par}\\f0\\fs24 Estimado cliente:\\par}";

// The fixture for letterhead tests. A test that needs layouts calls Library first, which writes
// and opens the tables, and then builds its document; message boxes raised on the way are gathered
// in messages_, so a test can check both that nothing was said and what was said.
class Letterheads : public XbaseToolsFixture {
protected:
    // Runs once before the first test of the suite. Qt allows one application object per process,
    // so an existing one is used as it is. The 0 given to setenv leaves a platform already chosen
    // outside in force. The object is not deleted and lasts until the process ends.
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            new QApplication(Argc, Argv);
        }
    }
    void SetUp() override {
        XbaseToolsFixture::SetUp();
        RegisterListingClasses();
        auto& g = *ZQ7GLOB;
        // Process id and a rising number make the name differ between runs and tests, for example
        // ZQLETTER4242X1 and then ZQLETTER4242X2. The printing test gives it to its job as the
        // title and finds its PDF by it.
        g.ProgramName = "ZQLETTER" + std::to_string(getpid()) + "X" + std::to_string(++serial_);
        g.SetProgramCode("VL");
        g.TablePrefix = "VL";
        g.ProgramFolder = "C:\\KORVO\\";
        g.DataRoot = "G:\\KORVO\\";
        g.DataFolder = "G:\\KORVO\\";
        g.UserLetter = 'Q';
        // Answers each message box at once with 1, so that no test waits for a person, and keeps
        // it as "caption: text". The handler holds this fixture's address, which is why TearDown
        // has to clear it.
        MessageBoxHandler = [this](const std::string& Text, uint8_t, uint16_t, int, const std::string& Caption) {
            messages_.push_back(Caption + ": " + Text);
            return 1;
        };
    }
    // The handler goes first because it points into this object. Then the listing libraries are
    // closed before the data connections, the reverse of the order in which Library opens them,
    // and the base fixture is taken down last.
    void TearDown() override {
        MessageBoxHandler = nullptr;
        CloseListingLibraries();
        FreeDataConnections();
        XbaseToolsFixture::TearDown();
    }
    // The library holds the layouts named.
    void Library(const std::string& names) {
        std::ofstream(root_ + "/w.py") << kWriter;
        int st = -1;
        // The names go in unquoted so that the shell splits them into one argument per layout; an
        // empty string adds no argument and gives a library without records. Python's error output
        // is joined to the result so that a failed assertion shows it.
        const std::string out = Shell("/usr/bin/python3 " + root_ + "/w.py " + root_ + "/G/KORVO " + DataDir() +
                                        "/listing " + names + " 2>&1",
                                    &st);
        // ASSERT_EQ needs a function that returns void, and it leaves only this function, not the
        // test that called it.
        ASSERT_EQ(st, 0) << "python3-dbf writes the listing library: " << out;
        // The tables must be on disk before this point. The connections are opened next, and the
        // listing libraries come last.
        InstallTableTools();
        OpenDataConnections();
        OpenListingLibraries();
    }
    // The letter with its letterheads, 120 lines long, in Qt's document.
    TWPPageLayout Letter(QTextDocument& body) {
        TRtfDocument rtf;
        // EXPECT and not ASSERT, since this method returns a value.
        EXPECT_TRUE(rtf.Parse(kLetter));
        // The headers are added to the RTF before the page layout is taken from it, or the layout
        // would hold the bare mark. The 120 lines go only into the Qt document; the RTF keeps its
        // single paragraph and serves for the page's measures and headers.
        AddLetterheadHeaders(rtf);
        TRtfEditState state;
        RtfToTextDocument(rtf, body, state);
        QTextCursor c(&body);
        c.movePosition(QTextCursor::End);
        // A line break given to insertText starts a new paragraph, so each line stands in its own.
        for (int i = 1; i <= 120; ++i) c.insertText(QString("\nLinea %1 de la carta.").arg(i));
        return DocumentPageLayout(rtf);
    }
    // The heights of the pictures of each page of a PDF (pdfimages -list).
    static std::vector<int> PictureHeights(const std::string& pdf, int pages) {
        // Indexed by page number from 1, with slot 0 unused. A page without a picture stays at 0,
        // and if a page has several the last one listed stands.
        std::vector<int> h(size_t(pages + 1), 0);
        std::istringstream in(Shell("pdfimages -list '" + pdf + "'"));
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream f(line);
            int page = 0, num = 0, width = 0, height = 0;
            std::string type;
            // The heading lines of pdfimages do not start with a number, so reading them fails and
            // they are passed over. The type test drops soft masks, which are listed as rows of
            // their own.
            if (f >> page >> num >> type >> width >> height && page >= 1 && page <= pages && type == "image")
                h[size_t(page)] = height;
        }
        return h;
    }
    static int Pages(const std::string& pdf) {
        const std::string info = Shell("pdfinfo '" + pdf + "'");
        const size_t at = info.find("Pages:");
        // The 6 steps over "Pages:", and atoi skips the blanks after it. Output without that word,
        // as when pdfinfo fails, gives 0.
        return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
    }
    std::vector<std::string> messages_;
    // Shared by all tests of the suite, since gtest makes a new fixture object for each one.
    static inline int serial_ = 0;
};

// At 200 dots per inch: ZQ7RTFM's header of 1134 twips is 158 dots high,
// ZQ7RTFM2's of 567 twips 79.
TEST_F(Letterheads, ThreePagesFirstAndFollowingLetterheadCrosscheck) {
    if (access("/usr/bin/pdfimages", X_OK) != 0 || access("/usr/bin/pdfinfo", X_OK) != 0)
        SKIP_OR_FAIL_MISSING("pdfimages and pdfinfo (poppler-utils) are not installed");
    Library("ZQ7RTFM ZQ7RTFM2");
    QTextDocument body;
    const TWPPageLayout page = Letter(body);
    // The text after << is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    const std::string pdf = root_ + "/carta.pdf";
    std::string error;
    ASSERT_TRUE(WriteDocumentPdf(body, page, pdf, &error)) << error;
    const int pages = Pages(pdf);
    // Fatal, because the checks below index up to h[3] and the vector is sized from this count.
    ASSERT_EQ(pages, 3) << "the letter should fill three pages";
    const auto h = PictureHeights(pdf, pages);
    // 1134 twips are 1134 / 1440 of an inch, which at 200 dots is 157.5, rounded to 158; 567 twips
    // give 78.75, rounded to 79.
    EXPECT_EQ(h[1], 158);
    EXPECT_EQ(h[2], 79);
    EXPECT_EQ(h[3], 79);
}

TEST_F(Letterheads, OnlyTheFollowingPagesLayoutShowsOnEveryPageCrosscheck) {
    if (access("/usr/bin/pdfimages", X_OK) != 0 || access("/usr/bin/pdfinfo", X_OK) != 0)
        SKIP_OR_FAIL_MISSING("pdfimages and pdfinfo (poppler-utils) are not installed");
    Library("ZQ7RTFM2");
    QTextDocument body;
    const TWPPageLayout page = Letter(body);
    // The missing first-page layout is said, not left out in silence.
    ASSERT_EQ(messages_.size(), 1u);
    // The colon matters: ZQ7RTFM is also the start of ZQ7RTFM2, so without it the name of the
    // other layout would match. The next check leaves the colon out, so that no mention of the
    // layout that was found gets through.
    EXPECT_NE(messages_[0].find("ZQ7RTFM:"), std::string::npos) << messages_[0];
    EXPECT_EQ(messages_[0].find("ZQ7RTFM2"), std::string::npos) << messages_[0];
    const std::string pdf = root_ + "/carta.pdf";
    ASSERT_TRUE(WriteDocumentPdf(body, page, pdf));
    const int pages = Pages(pdf);
    ASSERT_EQ(pages, 3);
    const auto h = PictureHeights(pdf, pages);
    for (int p = 1; p <= 3; ++p) EXPECT_EQ(h[size_t(p)], 79) << "page " << p;
}

TEST_F(Letterheads, NoLayoutKeepsTheMarkAndSaysWhichAreMissing) {
    Library("");
    TRtfDocument rtf;
    ASSERT_TRUE(rtf.Parse(kLetter));
    const auto left = AddLetterheadHeaders(rtf);
    // The missing names come back with the following pages' layout first, and the comparison
    // depends on that order. Both are reported in a single message box.
    EXPECT_EQ(left, (std::vector<std::string>{"ZQ7RTFM2", "ZQ7RTFM"}));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_NE(messages_[0].find("ZQ7RTFM2:"), std::string::npos) << messages_[0];
    EXPECT_NE(messages_[0].find("ZQ7RTFM:"), std::string::npos) << messages_[0];
    const TWPPageLayout page = DocumentPageLayout(rtf);
    EXPECT_EQ(page.HeaderOf(1).Text, "MEMBRETE");
    EXPECT_TRUE(page.HeaderOf(1).Pictures.empty());
}

// A letterhead kept in the document as an enhanced metafile (as old letters
// hold their logos) is drawn on the page from its own records, not left out.
TEST_F(Letterheads, AMetafileLetterheadIsDrawnOnThePage) {
    const std::string dir = root_ + "/emf";
    fs::create_directories(dir);
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + DataDir() + "/metafiles/make_metafiles.py' '" + dir + "'").c_str()), 0);
    std::ifstream in(dir + "/RECT.EMF", std::ios::binary);
    // The braces keep this from being parsed as the declaration of a function. A file that could
    // not be opened gives an empty string, which the size check below stops.
    const std::string emf{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_GT(emf.size(), 100u);
    static const char* digits = "0123456789abcdef";
    std::string hex;
    // Two hex digits per byte, the high half first: 0x1a becomes "1a". The unsigned type matters,
    // since a negative char would index before the start of the digits.
    for (unsigned char c : emf) (hex += digits[c >> 4]) += digits[c & 15];
    // 200 x 100 pixels shown as 3000 x 1500 twips
    const std::string letter = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\margl1134\\margt2268\r\n"
                               "{\\header {\\pict\\emfblip\\picw200\\pich100\\picwgoal3000\\pichgoal1500 " + hex +
                               "}\\par}\r\n\\pard Estimado cliente:\\par\r\n}";
    TRtfDocument rtf;
    ASSERT_TRUE(rtf.Parse(letter));
    const TWPPageLayout page = DocumentPageLayout(rtf);
    ASSERT_EQ(page.HeaderOf(1).Pictures.size(), 1u);
    EXPECT_EQ(page.HeaderOf(1).Pictures[0].Format, "emf");
    QTextDocument body;
    body.setPlainText("Estimado cliente:");
    auto laidOut = LayOutDocument(body, page);
    // An A4 page with one pixel to the point, so twips divided by 20 are pixels: the margin of
    // 1134 falls at 56.7.
    QImage shot(596, 842, QImage::Format_RGB32);
    shot.fill(Qt::white);
    {
        // The block ends the painter before the image's pixels are read.
        QPainter p(&shot);
        PaintDocumentPage(p, *laidOut, page, 0);
    }
    // the red rectangle spans x 10-90, y 10-90 of the 200 x 100 frame, drawn
    // at the left margin (56.7 pt) over 150 x 75 pt
    auto red = [&](int x, int y) {
        // Thresholds and not an exact colour, to leave room for smoothing when the drawing is
        // scaled.
        const QColor c = shot.pixelColor(x, y);
        return c.red() > 200 && c.green() < 60 && c.blue() < 60;
    };
    // The picture is scaled by 0.75, so 37 points from its left edge is about 49 in the frame,
    // within the 10 to 90 of the rectangle. The second point, at 140, is about 187: still inside
    // the frame but to the right of the rectangle.
    EXPECT_TRUE(red(57 + 37, 37)) << "no red where the metafile's red rectangle stands";
    EXPECT_FALSE(red(57 + 140, 60));
}

// The editor shows the first page's letterhead above the text; saving
// writes back the mark, never the picture (read back by unrtf and pandoc).
TEST_F(Letterheads, EditorShowsTheLetterheadAndSavesTheMarkCrosscheck) {
    if (std::system("command -v unrtf >/dev/null && command -v pandoc >/dev/null") != 0)
        SKIP_OR_FAIL_MISSING("unrtf and pandoc are not installed (scripts/setup.sh)");
    Library("ZQ7RTFM ZQ7RTFM2");
    const std::string file = root_ + "/carta.rtf";
    std::ofstream(file, std::ios::binary) << kLetter;
    TZQ7RTFEDF w(file);
    w.resize(900, 700);
    w.ShowLetterhead();
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    // ZQ7RTFM's header: 1134 twips high, 158 dots at 200 dots per inch.
    ASSERT_FALSE(w.LetterheadPicture().isNull());
    EXPECT_EQ(w.LetterheadPicture().height(), 158);
    // The text starts below the picture; the picture is painted there.
    w.show();
    // Lets the pending show, layout and paint events run, so that the picture and the cursor
    // position taken next are settled.
    QApplication::processEvents();
    const QImage shot = w.Editor()->viewport()->grab().toImage();
    const int top = w.Editor()->cursorRect(QTextCursor(w.Editor()->document())).top();
    // At 96 dots per inch 1134 twips come to 75 after integer division, so the text must start
    // below 73; the 2 is slack for rounding.
    EXPECT_GT(top, 1134 * w.Editor()->logicalDpiY() / 1440 - 2);
    int inked = 0;
    // Counts dark pixels above the first line only, stopping 6 pixels short of it so that the
    // text's own ink is not taken for the letterhead.
    for (int y = 0; y < top - 6; ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 128) ++inked;
    EXPECT_GT(inked, 50) << "no letterhead painted above the text";
    QTextCursor c(w.Editor()->document());
    c.movePosition(QTextCursor::End);
    c.insertText("Atentamente.");
    std::string error;
    ASSERT_TRUE(w.Save(&error)) << error;
    std::ifstream in(file, std::ios::binary);
    const std::string saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(saved.find("{\\header MEMBRETE\\par}"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("\\pict"), std::string::npos);
    // \headerf is RTF's header for the first page alone; finding it would mean that the
    // letterhead's two-header form had been written to the file.
    EXPECT_EQ(saved.find("\\headerf"), std::string::npos);
    EXPECT_NE(Shell("unrtf --text '" + file + "' 2>/dev/null").find("Atentamente."), std::string::npos);
    EXPECT_EQ(Shell("pandoc -f rtf -t native '" + file + "' 2>/dev/null").find("Image"), std::string::npos);
    // A document that came with the pictures in its header is stored with the mark alone.
    TRtfDocument pictured;
    ASSERT_TRUE(pictured.Parse(kLetter));
    // Here the pictures are truly in the file, unlike above, where they were only shown. The
    // document is opened and saved without an edit, and the saving alone has to bring back the
    // mark and drop \titlepg, the word that gives the first page a header of its own.
    AddLetterheadHeaders(pictured);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << pictured.Text();
    TZQ7RTFEDF again(file);
    ASSERT_TRUE(again.Save(&error)) << error;
    std::ifstream in2(file, std::ios::binary);
    const std::string resaved{std::istreambuf_iterator<char>(in2), std::istreambuf_iterator<char>()};
    EXPECT_EQ(resaved.find("\\pict"), std::string::npos);
    EXPECT_NE(resaved.find("MEMBRETE"), std::string::npos) << resaved;
    EXPECT_EQ(resaved.find("\\titlepg"), std::string::npos);
    EXPECT_NE(Shell("unrtf --text '" + file + "' 2>/dev/null").find("Estimado cliente:"), std::string::npos);
}

// Pages 2 and 3 with two collated copies: four pages in the order 2, 3, 2, 3.
TEST_F(Letterheads, PagesTwoToThreeTwiceOnTheCupsPrinterCrosscheck) {
    if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
        SKIP_OR_FAIL_MISSING("the project's CUPS server is not running (scripts/servers.sh start cups)");
    if (access("/usr/bin/pdftotext", X_OK) != 0 || access("/usr/bin/pdfinfo", X_OK) != 0)
        SKIP_OR_FAIL_MISSING("pdftotext and pdfinfo (poppler-utils) are not installed");
    Library("ZQ7RTFM ZQ7RTFM2");
    QTextDocument body;
    const TWPPageLayout page = Letter(body);
    TSystemPrinter printer;
    const std::string queue = TestEnv("ZQ_PDF_PRINTER");
    // Stays at -1 when the queue is not in the list, and the assertion then stops the test before
    // a wrong printer is chosen.
    int index = -1;
    for (size_t i = 0; i < printer.Printers().size(); ++i)
        if (printer.Printers()[i] == queue) index = int(i);
    ASSERT_GE(index, 0) << "the printer " << queue << " is not listed";
    printer.SetPrinterIndex(index);
    printer.Title = ZQ7GLOB->ProgramName;
    TRtfPrintResult result;
    // Pages 2 to 3, two copies, collated. The range is also handed back in result, which is
    // checked after printing.
    const auto passes = RtfPrintPasses(true, 2, 3, 2, true, result);
    std::string error;
    ASSERT_TRUE(PrintDocument(body, page, printer, passes, &error)) << error;
    EXPECT_EQ(result.FirstPage, 2);
    EXPECT_EQ(result.LastPage, 3);

    std::string pdf;
    // The print server writes the file in its own time, so the folder is looked at up to 600 times
    // with 100 ms between rounds, about a minute in all. A file is taken only if its size is above
    // zero and the same 200 ms later, so that a half-written PDF is not read.
    for (int i = 0; i < 600 && pdf.empty(); ++i) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(TestEnv("ZQ_PDF_OUT"), ec)) {
            const std::string f = e.path().filename().string();
            // rfind with position 0 tests whether the name starts with the job's title, which
            // passes over the output of other jobs.
            if (f.rfind(printer.Title, 0) != 0 || e.path().extension() != ".pdf") continue;
            const auto size = fs::file_size(e.path(), ec);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            if (!ec && size > 0 && size == fs::file_size(e.path(), ec)) pdf = e.path().string();
        }
        if (pdf.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(pdf.empty()) << "no PDF from the printer in " << TestEnv("ZQ_PDF_OUT");
    ASSERT_EQ(Pages(pdf), 4);
    auto pageText = [&](int p) {
        // The same number as first and last page picks out one page, and the final dash sends the
        // text to standard output.
        return Shell("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" + pdf + "' -");
    };
    const std::string p1 = pageText(1), p2 = pageText(2);
    EXPECT_EQ(p1.find("Estimado cliente"), std::string::npos) << "page 1 of the letter was printed:\n" << p1;
    EXPECT_NE(p1.find("Linea"), std::string::npos) << p1;
    // The two sheets must differ for the order to mean anything. With 3 equal to 1 and 4 equal to
    // 2 the order is 2, 3, 2, 3; uncollated copies would come as 2, 2, 3, 3 and fail here.
    EXPECT_NE(p1, p2);
    EXPECT_EQ(pageText(3), p1);
    EXPECT_EQ(pageText(4), p2);
    EXPECT_NE(p2.find("Linea 120 de la carta."), std::string::npos) << p2;
    fs::remove(pdf);
}

// A chart's page asking for the letterhead: ZQ7RTFM above the chart, which
// starts below it, in the page's PDF (pdfimages lists both pictures).
TEST_F(Letterheads, AChartsPageUnderTheLetterheadCrosscheck) {
    if (access("/usr/bin/pdfimages", X_OK) != 0) FAIL() << "pdfimages (poppler-utils) is not installed";
    Library("ZQ7RTFM ZQ7RTFM2");
    TChartRecord record;
    record.Title = "Ventas";
    record.Categories = {"Enero", "Febrero"};
    record.Series = {{"2026", {10, 20}, -1}};
    record.Letterhead = true;
    TChartPanel panel(record);
    const TChartPage page = BuildChartPage(panel);
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    ASSERT_EQ(page.Page.HeaderOf(1).Pictures.size(), 1u);
    EXPECT_EQ(page.Page.HeaderOf(1).Pictures[0].Height, 1134) << "ZQ7RTFM on the first page";
    EXPECT_NE(page.Rtf.find("\\header"), std::string::npos);
    EXPECT_EQ(page.Page.Top, 1134) << "the chart starts below the letterhead, not under it";
    const std::string pdf = root_ + "/grafico.pdf";
    std::string error;
    ASSERT_TRUE(WriteChartPdf(page, "Ventas", pdf, &error)) << error;
    ASSERT_EQ(Pages(pdf), 1);
    // Read here and not through PictureHeights, which keeps one height per page, while this page
    // holds two pictures.
    std::istringstream in(Shell("pdfimages -list '" + pdf + "'"));
    std::string line;
    std::vector<int> heights;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        int pg = 0, num = 0, width = 0, height = 0;
        std::string type;
        if (f >> pg >> num >> type >> width >> height && type == "image") heights.push_back(height);
    }
    ASSERT_EQ(heights.size(), 2u) << "the letterhead and the chart";
    // Either place will do, as the order in which the PDF lists the letterhead and the chart is
    // not part of the test.
    EXPECT_TRUE(heights[0] == 158 || heights[1] == 158) << heights[0] << " " << heights[1];
    fs::remove(pdf);
}

}  // namespace
