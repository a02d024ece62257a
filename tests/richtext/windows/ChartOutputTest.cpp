// A chart on a document's page: exported as RTF (read by pandoc and unrtf),
// bitmap and enhanced metafile (their headers and records read by Python's
// struct, the metafile drawn by libemf2svg), PDF (pdfinfo and pdfimages);
// sent through the composer's hook or said when there is none; printed on
// the private CUPS PDF printer; and the preview's chart mode: its buttons,
// Insert copying the chart, define again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QKeyEvent>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QtTest/QTest>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "listing/CINFORME.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Metafiles.h"
#include "platform/ui/Printers.h"
#include "richtext/windows/ZQ7GRAFRTFF.h"
#include "richtext/windows/ZQ7RTFPW.h"
#include "richtext/windows/ZQ7WPOUT.h"
#include "tests/platform/sql/TestServers.h"

namespace {

namespace fs = std::filesystem;

// QApplication takes argc by reference and keeps using argv for as long as it lives, so both have
// static storage and the array ends with a null pointer.
int Argc = 1;
char Arg0[] = "test_richtextwin";
char* Argv[] = {Arg0, nullptr};

// Only standard output is collected, so a command whose errors matter has to redirect them with
// 2>&1. The status is what pclose gives, a wait status in which 0 means a normal exit with code 0.
// If popen fails the result is empty and the status is left untouched, so a caller should start it
// at a value other than 0.
std::string Shell(const std::string& cmd, int* status = nullptr) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    const int st = pclose(p);
    if (status) *status = st;
    return out;
}

// Reads in binary so that the bytes compare exactly. A file that cannot be opened gives an empty
// string, which then fails the caller's prefix or text check.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// A field of pdfinfo's answer, its value without the padding.
std::string InfoField(const std::string& info, const std::string& name) {
    // For "Pages:   1\n" the name is found at 0, the search for the value starts at 6 and skips
    // the blanks to 9, and the newline at 10 leaves one character, "1". An empty value stops at
    // its own newline and gives an empty string.
    const size_t at = info.find(name + ":");
    if (at == std::string::npos) return {};
    size_t b = info.find_first_not_of(' ', at + name.size() + 1);
    return info.substr(b, info.find('\n', b) - b);
}

// "command -v" is built into the shell, so it has to go through std::system; it exits with 0 when
// the tool is found on the path.
bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0; }

// The header and records of an enhanced metafile, read with Python's struct:
// "type signature size=filesize records eof", the bounds, each EXTTEXTOUTW's
// text and the solid brushes' colours.
const char* kEmfReader = R"PY(
import struct, sys
data = open(sys.argv[1], "rb").read()
rtype, rsize = struct.unpack_from("<II", data, 0)
bounds = struct.unpack_from("<iiii", data, 8)
frame = struct.unpack_from("<iiii", data, 24)
sig, ver, nbytes, nrecs = struct.unpack_from("<IIII", data, 40)
print("header", rtype, hex(sig), nbytes == len(data), nrecs)
print("frame", frame[2] - frame[0], frame[3] - frame[1])
print("bounds", *bounds)
pos, count, last, kinds = 0, 0, None, {}
while pos < len(data):
    t, n = struct.unpack_from("<II", data, pos)
    if n < 8 or pos + n > len(data): print("broken at", pos); break
    kinds[t] = kinds.get(t, 0) + 1
    if t == 84:  # EMR_EXTTEXTOUTW: the text's length and offset in its EMRTEXT
        chars, off = struct.unpack_from("<II", data, pos + 36 + 8)
        print("text", data[pos + off:pos + off + 2 * chars].decode("utf-16-le"))
    if t == 39:  # EMR_CREATEBRUSHINDIRECT: style and COLORREF
        style, ref = struct.unpack_from("<II", data, pos + 12)
        if style == 0: print("brush %02x%02x%02x" % (ref & 255, (ref >> 8) & 255, (ref >> 16) & 255))
    pos += n; count += 1; last = t
print("records", count == nrecs, "last", last)
print("polygons", kinds.get(3, 0) + kinds.get(86, 0) + kinds.get(8, 0) + kinds.get(91, 0))
)PY";

// The size follows the two-letter magic directly because "<" turns padding off. The picture's
// header starts at byte 14 and opens with its own 4-byte size, so the width is at 18. The height
// is read as signed: a bitmap stored top-down would print a negative height and fail the
// comparison.
const char* kBmpReader = R"PY(
import struct, sys
data = open(sys.argv[1], "rb").read()
magic, size = struct.unpack_from("<2sI", data, 0)
w, h, planes, bpp = struct.unpack_from("<iiHH", data, 18)
print(magic.decode(), size == len(data), w, h, bpp)
)PY";

class ChartOutput : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // A process may hold only one QApplication, and another suite in the same program may have
        // made it already. It is never deleted, so later suites can go on using it. The 0 given to
        // setenv keeps a platform already chosen in the environment.
        if (!QApplication::instance()) {
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            new QApplication(Argc, Argv);
        }
    }
    void SetUp() override {
        char tmpl[] = "/tmp/zqchartXXXXXX";
        // mkdtemp writes the unique name over the X's, so the template has to be a writable array
        // and not a literal.
        root_ = mkdtemp(tmpl);
        // Messages are collected and answered at once with 1, so that no message box waits for a
        // user. The tests then check both what was said and that nothing was said.
        MessageBoxHandler = [this](const std::string& Text, uint8_t, uint16_t, int, const std::string&) {
            messages_.push_back(Text);
            return 1;
        };
        // These globals show up in the results: the PDF title begins with the program name, and
        // the send test expects VLEMLA.PDF in this folder, a name that begins with the prefix and
        // ends with the letter. The folder carries its closing slash.
        ZQ7GLOB->ProgramName = "KIRVOS";
        ZQ7GLOB->DataFolder = root_ + "/";
        ZQ7GLOB->TablePrefix = "VL";
        ZQ7GLOB->UserLetter = 'A';
        record_.Title = "Ventas por trimestre";
        record_.Categories = {"Primero", "Segundo", "Tercero", "Cuarto"};
        // Each series has four values, one for each category above.
        record_.Series = {{"2025", {120, 180, 150, 210}, -1}, {"2026", {140, 160, 190, 230}, -1}};
    }
    void TearDown() override {
        // The hooks are globals whose lambdas hold this fixture or locals of a finished test, so
        // they must be cleared before the fixture goes. Removing the folder with an error code
        // keeps a failure there from throwing.
        MessageBoxHandler = nullptr;
        ListingExportDialog = nullptr;
        ChartComposeMessageTo = nullptr;
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    // Mode 4 with the export dialog answering Index and Name.
    int Export(TChartPanel& panel, int Index, const std::string& Name) {
        // The lambda refers to this call's parameters, so it is good only until Export returns.
        // The choice is copied before it is overwritten, which lets a test see what the dialog was
        // offered. Index alone decides the format: 1 is RTF, 2 bitmap, 3 metafile and 4 PDF.
        ListingExportDialog = [&](TListingExportChoice& c) {
            offered_ = c;
            c.FilterIndex = Index;
            c.FileName = Name;
            return true;
        };
        return PrintChartDocument(cmExport, record_.Title, panel, 0);
    }
    std::string Python(const char* script, const std::string& file) {
        // The stream is a temporary, closed at the end of this statement, so the script is
        // complete on disk before Python starts. Python's errors join the output and appear in the
        // failed check.
        std::ofstream(root_ + "/r.py") << script;
        return Shell("/usr/bin/python3 '" + root_ + "/r.py' '" + file + "' 2>&1");
    }
    std::string root_;
    std::vector<std::string> messages_;
    TChartRecord record_;
    TListingExportChoice offered_;
};

TEST_F(ChartOutput, ExportedAsMetafileWithTheChartsTextsCrosscheck) {
    TChartPanel panel(record_);
    // The name ends in .pdf on purpose: the chosen filter wins and the file comes out as
    // ventas.EMF.
    ASSERT_EQ(Export(panel, 3, root_ + "/ventas.pdf"), mrChartDone) << (messages_.empty() ? "" : messages_[0]);
    EXPECT_EQ(offered_.FilterIndex, 4) << "PDF is offered first";
    EXPECT_EQ(offered_.Filter, ChartExportFilter(false));
    const std::string emf = root_ + "/ventas.EMF";
    ASSERT_TRUE(fs::exists(emf));
    const std::string out = Python(kEmfReader, emf);
    // The first record has type 1, followed by the signature; True means that the size written in
    // the header equals the file's real length.
    EXPECT_NE(out.find("header 1 0x464d4520 True"), std::string::npos) << out;
    // The records walked must equal the header's count and end with the closing record, type 14. A
    // walk that broke off early would miss both.
    EXPECT_NE(out.find("records True last 14"), std::string::npos) << out;
    EXPECT_NE(out.find("text Ventas por trimestre\n"), std::string::npos) << out;
    for (const char* label : {"text Primero\n", "text Cuarto\n", "text 2026\n"})
        EXPECT_NE(out.find(label), std::string::npos) << label << out;
    EXPECT_EQ(out.find("polygons 0\n"), std::string::npos) << "the bars are shapes: " << out;
    EXPECT_EQ(out.find("broken"), std::string::npos) << out;
    // The bounds include their last pixel, so a panel 640 wide ends at 639. The size is read after
    // the export, when the panel has the size it was exported with.
    const std::string bounds = "bounds 0 0 " + IntToStr(panel.width() - 1) + " " + IntToStr(panel.height() - 1) + "\n";
    EXPECT_NE(out.find(bounds), std::string::npos) << bounds << out;
    // A COLORREF keeps red in its lowest byte and the reader prints red first: 0x9c4e1f comes out
    // as 1f4e9c.
    for (const char* bars : {"brush 1f4e9c\n", "brush d95f0e\n"})
        EXPECT_NE(out.find(bars), std::string::npos) << "the series' colours: " << bars << out;

    // libemf2svg draws it with the title and both series' bars.
    const std::string svg = MetafileToSvg(ReadFile(emf));
    EXPECT_NE(svg.find("Ventas por trimestre"), std::string::npos) << svg.substr(0, 2000);
    // The hex digits may come in either case, so the drawing is lowered before the search. The
    // cast to unsigned char is needed because tolower is undefined for negative values.
    std::string lower;
    for (char ch : svg) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    for (const char* colour : {"#1f4e9c", "#d95f0e"})
        EXPECT_NE(lower.find(colour), std::string::npos) << colour << svg.substr(0, 2000);
}

TEST_F(ChartOutput, ExportedAsBitmapRtfAndPdfCrosscheck) {
    // A missing tool fails the test instead of skipping it, so the cross-check cannot drop out
    // unnoticed.
    if (!Have("pandoc") || !Have("unrtf") || !Have("pdfinfo") || !Have("pdfimages"))
        FAIL() << "pandoc, unrtf and poppler-utils are needed (scripts/setup.sh)";
    TChartPanel panel(record_);
    // The three exports use one panel in turn, and their names have no extension or a wrong one,
    // which the filter's own replaces: ventas becomes ventas.BMP, ventas.txt ventas.RTF and
    // ventas.rtf ventas.PDF.
    ASSERT_EQ(Export(panel, 2, root_ + "/ventas"), mrChartDone);
    const std::string bmp = Python(kBmpReader, root_ + "/ventas.BMP");
    const std::string size = std::to_string(panel.width()) + " " + std::to_string(panel.height());
    // The whole line is compared, so a Python error in the output fails too.
    EXPECT_EQ(bmp, "BM True " + size + " 24\n");

    ASSERT_EQ(Export(panel, 1, root_ + "/ventas.txt"), mrChartDone);
    const std::string rtf = ReadFile(root_ + "/ventas.RTF");
    // rfind with position 0 looks only at the start, which makes it a prefix test.
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    // The measures are twips, 1440 to the inch: an A4 sheet with about 7 mm left and right, 10 mm
    // at the top and 14 mm at the bottom.
    EXPECT_NE(rtf.find("\\paperw11905\\paperh16837\\margl397\\margr397\\margt567\\margb794"), std::string::npos);
    EXPECT_EQ(rtf.find("\\stylesheet"), std::string::npos);
    EXPECT_EQ(rtf.find("\\s1"), std::string::npos);
    const std::string html = Shell("cd '" + root_ + "' && pandoc -f rtf -t html --extract-media=media ventas.RTF");
    EXPECT_NE(html.find("<img"), std::string::npos) << html;
    // Starts at -1 so that a shell that could not be started does not pass for success.
    int st = -1;
    Shell("unrtf --html '" + root_ + "/ventas.RTF' >/dev/null 2>&1", &st);
    EXPECT_EQ(st, 0);

    ASSERT_EQ(Export(panel, 4, root_ + "/ventas.rtf"), mrChartDone);
    const std::string pdf = root_ + "/ventas.PDF";
    const std::string info = Shell("pdfinfo '" + pdf + "'");
    EXPECT_EQ(InfoField(info, "Title"), "KIRVOS - Ventas por trimestre") << info;
    EXPECT_EQ(InfoField(info, "Pages"), "1") << info;
    // A point is 20 twips: 11905 / 20 is 595.25 and 16837 / 20 is 841.85, shown rounded as 595 x
    // 842.
    EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
    const std::string images = Shell("pdfimages -list '" + pdf + "'");
    // pdfimages prints two heading lines and then one for each picture, so three line ends mean
    // exactly one.
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 3) << "one picture: " << images;
    // The streamed part is evaluated only when the check fails, so messages_[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(messages_.empty()) << messages_[0];
}

TEST_F(ChartOutput, SentThroughTheComposerOrSaidWhenThereIsNone) {
    TChartPanel panel(record_);
    // No composer hook is set yet, so sending has to fail with one message.
    EXPECT_EQ(PrintChartDocument(cmSend, record_.Title, panel, 0), mrChartFailed);
    ASSERT_EQ(messages_.size(), 1u);
    // The message is in a single-byte encoding, where E1 is the accented a; a UTF-8 text would not
    // match.
    EXPECT_NE(messages_[0].find("no est\xE1 disponible"), std::string::npos) << messages_[0];
    std::string file, title;
    ChartComposeMessageTo = [&](const std::string& F, const std::string& T) {
        file = F;
        title = T;
        return true;
    };
    // This file shares the base name of the PDF about to be sent, so it stands for a page left by
    // an earlier run.
    std::ofstream(root_ + "/VLEMLA.001") << "an old page";
    EXPECT_EQ(PrintChartDocument(cmSend, record_.Title, panel, 0), mrChartDone);
    EXPECT_EQ(file, root_ + "/VLEMLA.PDF");
    EXPECT_EQ(title, "Ventas por trimestre");
    EXPECT_EQ(ReadFile(file).rfind("%PDF", 0), 0u);
    EXPECT_FALSE(fs::exists(root_ + "/VLEMLA.001")) << "the old spool files go first";
}

TEST_F(ChartOutput, PageHasTheChartAtTheTextsWidthAndSaysAMissingLetterhead) {
    record_.LeftMargin = 850;
    record_.Letterhead = true;
    TChartPanel panel(record_);
    const TChartPage page = BuildChartPage(panel);
    EXPECT_EQ(page.Page.Left, 794);
    ASSERT_EQ(messages_.size(), 1u) << "the missing letterhead layouts are said";
    EXPECT_NE(messages_[0].find("ZQ7RTFM"), std::string::npos) << messages_[0];
    // The picture fills the text's width, the paper less both margins: 11905 - 794 - 397 = 10714
    // twips. The left margin is the 794 of the page, not the 850 that was asked for.
    const std::string w = "\\picwgoal" + std::to_string(11905 - 794 - 397);
    EXPECT_NE(page.Rtf.find(w), std::string::npos);
    // Qt shows an embedded picture as one replacement character, so this also proves that the body
    // has no other text or paragraph.
    EXPECT_EQ(page.Body->toPlainText(), QString(QChar::ObjectReplacementCharacter));
    // The panel took the text's width on the screen, its height in proportion.
    EXPECT_EQ(panel.height(), panel.width() * 400 / 640);
}

TEST_F(ChartOutput, EditModeHandsTheChartBack) {
    TChartPanel panel(record_);
    // The same result as the preview gives for its define button.
    EXPECT_EQ(PrintChartDocument(cmEdit, record_.Title, panel, 0), mrChartRetry);
}

// The preview's chart mode, its buttons and keys, with the window's result.
struct PreviewCase {
    // Becomes the end of the test's name, so it may hold only letters, digits and underscores and
    // must differ between cases.
    const char* name;
    int reportKind;
    // "config" is handled too; a string that is none of the named actions just sends Escape.
    const char* keys;   // "Insert", "define", "Escape"
    int result;
    // The request's mode after the window has closed, not the one it was opened with.
    uint8_t mode;
};

class ChartPreview : public ChartOutput, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(ChartPreview, ButtonsKeysAndResult) {
    if (!EnsureTestServers("CUPS_SERVER", "cups"))
        FAIL() << "the preview needs a printer: the project's CUPS server is not running (scripts/servers.sh start cups)";
    const PreviewCase& c = GetParam();
    record_.ReportKind = c.reportKind;
    TChartPanel panel(record_);
    QApplication::clipboard()->clear();
    bool checked = false;
    QTimer timer;
    timer.setInterval(50);
    // The output call below blocks in the window's own event loop, so the checks run from this
    // timer inside that loop. It repeats every 50 ms until the window is visible.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        TZQ7RTFPWF* w = nullptr;
        for (QWidget* t : QApplication::topLevelWidgets())
            if (auto* p = dynamic_cast<TZQ7RTFPWF*>(t); p && p->isVisible()) w = p;
        if (!w || checked) return;
        // Set before the checks, because a click below may run events and let the timer fire again
        // in the middle of them.
        checked = true;
        EXPECT_EQ(w->windowTitle().toStdString(), " Vista Preliminar Ventas por trimestre");
        EXPECT_EQ(w->Zoom().Mode, TPreviewZoomMode::PageWidth);
        for (const char* hidden : {"Primer", "AntPlana", "SegPlana", "Ultim", "Edit1", "LabelPag"})
            EXPECT_TRUE(w->findChild<QWidget*>(hidden)->isHidden()) << hidden;
        EXPECT_FALSE(w->findChild<QPushButton*>("ZQ7BotoF3")->isEnabled());
        EXPECT_TRUE(w->findChild<QPushButton*>("Config")->isEnabled());
        EXPECT_FALSE(w->findChild<QPushButton*>("Copiar")->isHidden());
        // Defining again is offered only for report kind 3, so it is enabled in two of the cases
        // and disabled in the other two.
        EXPECT_EQ(w->findChild<QPushButton*>("DefinirLlistat")->isEnabled(), c.reportKind == 3);
        const std::string keys = c.keys;
        if (keys == "Insert") {
            QTest::keyClick(w, Qt::Key_Insert);
            const QImage img = QApplication::clipboard()->image();
            // The picture has the panel's own size in pixels, not the zoomed size of the preview.
            EXPECT_EQ(img.size(), panel.size());
            QTest::keyClick(w, Qt::Key_Escape);
        } else if (keys == "config") {
            // The printer's copies as the print dialog chose them.
            RtfPrintDialog = [](TRtfPrintRequest& q) {
                EXPECT_FALSE(q.AllowPages);
                EXPECT_TRUE(q.Collate);
                EXPECT_EQ(q.PageCount, 1);
                q.Copies = 3;
                return true;
            };
            w->findChild<QPushButton*>("Config")->click();
            RtfPrintDialog = nullptr;
            EXPECT_EQ(Printer().Copies, 3);
            // The printer object is shared by the whole process, so three copies would carry over
            // into later printing.
            Printer().Copies = 1;
            QTest::keyClick(w, Qt::Key_Escape);
        } else if (keys == "define") {
            w->findChild<QPushButton*>("DefinirLlistat")->click();
        } else {
            QTest::keyClick(w, Qt::Key_Escape);
        }
        // If the action did not close the window, it is closed here; otherwise the call below
        // would never return.
        if (w->isVisible()) w->done(99);
    });
    timer.start();
    TGraficRTF request;
    request.Mode = cmPreview;
    request.Title = record_.Title;
    request.Chart = &panel;
    // The preview's printer: the system's, as the configuration names none.
    EXPECT_EQ(OutputChartDocument(request), c.result) << (messages_.empty() ? "" : messages_[0]);
    // Without this the test could pass with the window's checks never run.
    EXPECT_TRUE(checked);
    // The define button changes the caller's request from preview to edit; the other cases leave
    // it as it was.
    EXPECT_EQ(request.Mode, c.mode);
}

INSTANTIATE_TEST_SUITE_P(Chart, ChartPreview,
                         ::testing::Values(PreviewCase{"InsertCopiesTheChart", 0, "Insert", mrChartCancel, cmPreview},
                                           PreviewCase{"EscapeCloses", 3, "Escape", mrChartCancel, cmPreview},
                                           PreviewCase{"ConfigSetsTheCopies", 0, "config", mrChartCancel, cmPreview},
                                           PreviewCase{"DefinedAgain", 3, "define", mrChartRetry, cmEdit}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChartOutput, PrintedOnTheCupsPrinterCrosscheck) {
    if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
        FAIL() << "the project's CUPS server is not running (scripts/servers.sh start cups)";
    if (!Have("pdfinfo") || !Have("pdfimages")) FAIL() << "poppler-utils is not installed";
    // The printer's folder may hold other files, so the process number in the program name, with
    // which the PDF's name begins, tells this run's file apart.
    ZQ7GLOB->ProgramName = "ZQCHART" + std::to_string(getpid());
    ZQ7GLOB->PrinterConfiguration.DeviceName = TestEnv("ZQ_PDF_PRINTER");
    TChartPanel panel(record_);
    ASSERT_EQ(PrintChartDocument(cmPrint, record_.Title, panel, 0), mrChartDone)
        << (messages_.empty() ? "" : messages_[0]);
    std::string pdf;
    // Printing goes on after the call returns, so the folder is polled: up to 600 rounds with 100
    // ms between them, at least a minute when nothing appears.
    for (int i = 0; i < 600 && pdf.empty(); ++i) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(TestEnv("ZQ_PDF_OUT"), ec)) {
            const std::string f = e.path().filename().string();
            if (f.rfind(ZQ7GLOB->ProgramName, 0) != 0 || e.path().extension() != ".pdf") continue;
            const auto size = fs::file_size(e.path(), ec);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            // The size has to be above 0 and the same 200 ms later, so that a file still being
            // written is not taken. If the file vanishes in between, the second size is an error
            // value and does not match.
            if (!ec && size > 0 && size == fs::file_size(e.path(), ec)) pdf = e.path().string();
        }
        if (pdf.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(pdf.empty()) << "no PDF from the printer in " << TestEnv("ZQ_PDF_OUT");
    // The document's title is part of the file name, with its blanks turned into underscores.
    EXPECT_NE(pdf.find("Ventas_por_trimestre"), std::string::npos) << pdf;
    const std::string info = Shell("pdfinfo '" + pdf + "' 2>&1");
    EXPECT_EQ(InfoField(info, "Pages"), "1") << info;
    const std::string images = Shell("pdfimages -list '" + pdf + "'");
    EXPECT_GE(std::count(images.begin(), images.end(), '\n'), 3) << "the chart's picture: " << images;
    // The printer's folder lies outside root_, so TearDown would not remove this file.
    fs::remove(pdf);
}

}  // namespace
