// The print preview shown by a merge: the thumbnail panel's and the printer
// panel's bounds as tables, a layout without overlaps at several widths, the
// thumbnails following the pages, define again with the working copy in use
// and free, the send that closes the preview only when the composer sent it,
// and the print from the preview on the private CUPS PDF printer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTextDocument>
#include <QtTest/QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "core/ZQ7VGLOBPrinters.h"
#include "correspondence/DocumentLibrary.h"
#include "listing/CINFORME.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/Printers.h"
#include "richtext/DocumentLinks.h"
#include "richtext/ZQ7MERGE.h"
#include "richtext/ZQ7WP.h"
#include "richtext/windows/ZQ7MERGEF.h"
#include "richtext/windows/ZQ7RTFPW.h"
#include "richtext/windows/ZQ7WPOUT.h"
#include "tests/RunCommand.h"
#include "tests/platform/sql/TestServers.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"

namespace {

namespace fs = std::filesystem;

// Checks the preview window of a merge through its widgets, found by object name, and through the
// state it leaves behind. The fixture writes a letter of three pages into a temporary folder that
// stands for drive D, loads it as a merge template and turns it into the document and page layout
// that Open() gives to a new window. Tests then click buttons and read the merge's Modo, the
// window's visibility and the messages collected in said_. Dialogs, composer, link opener and
// printer services are global hooks, replaced by lambdas and put back afterwards. Two tables at
// the start check the width rules as plain functions, without a window.
int Argc = 1;
char Arg0[] = "test_richtextwin";
// QApplication keeps using argc and argv for as long as it lives, so they are globals and not
// locals of the set-up; the list ends with a null pointer as main's does.
char* Argv[] = {Arg0, nullptr};

// Wanted is the width asked for the thumbnail panel, Window the width of the whole window and Kept
// the width that must come out.
struct ThumbsCase {
    int Wanted, Window, Kept;
};
class ThumbsBounds : public ::testing::TestWithParam<ThumbsCase> {};

TEST_P(ThumbsBounds, KeptAbove130AndBelowHalf) {
    EXPECT_EQ(ClampThumbsWidth(GetParam().Wanted, GetParam().Window), GetParam().Kept);
}

// In a window of 1000 the panel may have 131 to 499: 130 rises to 131 and 500, exactly half, falls
// to 499. In a window of 200 half is 100, less than the minimum, and the minimum wins: 131.
INSTANTIATE_TEST_SUITE_P(Preview, ThumbsBounds,
                         ::testing::Values(ThumbsCase{60, 1000, 131}, ThumbsCase{130, 1000, 131},
                                           ThumbsCase{131, 1000, 131}, ThumbsCase{300, 1000, 300},
                                           ThumbsCase{499, 1000, 499}, ThumbsCase{500, 1000, 499},
                                           ThumbsCase{900, 1000, 499}, ThumbsCase{200, 200, 131}));

// Room is the space left for the printer panel, Width what it takes of it, and Captions whether
// its labels' captions are shown.
struct PanelCase {
    int Room, Width;
    bool Captions;
};
class PrinterPanel : public ::testing::TestWithParam<PanelCase> {};

TEST_P(PrinterPanel, CutTo333WithCaptionsOnlyWhenWider) {
    const TPrinterPanelShape s = PrinterPanelShape(GetParam().Room);
    EXPECT_EQ(s.Width, GetParam().Width);
    EXPECT_EQ(s.Captions, GetParam().Captions);
}

// Negative room gives width 0, not a negative width. The captions need more than the full width:
// 333 is still without them, and 334 gives a panel of 333 with them.
INSTANTIATE_TEST_SUITE_P(Preview, PrinterPanel,
                         ::testing::Values(PanelCase{-20, 0, false}, PanelCase{120, 120, false},
                                           PanelCase{333, 333, false}, PanelCase{334, 333, true},
                                           PanelCase{900, 333, true}));

// Built once by a lambda called on the spot. Each page carries its own number in its text, which
// lets the print test tell from the PDF's words which page was printed.
const std::string kThreePages = [] {
    std::string body;
    for (int p = 1; p <= 3; ++p) {
        // The break goes before every page but the first, so three texts give exactly three pages
        // and no empty one at the end.
        if (p > 1) body += "\\page\r\n";
        body += "\\pard Pagina " + std::to_string(p) + " de la carta.\\par\r\n";
    }
    // RTF measures in twips, twentieths of a point: 11906 by 16838 is A4, the side and bottom
    // margins of 1134 are 20 mm and the top one of 1417 is 25 mm.
    return "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1417"
           "\\margb1134\r\n" + body + "}";
}();

// GoogleTest builds a new fixture object for each test, so the merge, the document and said_ start
// fresh. ZQ7GLOB and the hooks are global and outlive it, which is why TearDown has to reset them.
class MergePreview : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // One process can hold only one QApplication, and another suite may have made it already.
        // The platform must be set before the constructor reads it; the last argument 0 keeps a
        // value given from outside.
        if (!QApplication::instance()) {
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            new QApplication(Argc, Argv);
        }
    }
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so the template has to be a writable array
        // and not a pointer to a literal.
        char tmpl[] = "/tmp/zqpwmXXXXXX";
        root_ = mkdtemp(tmpl);
        // From here on a path such as D:\CARTA.RTF means the file of that name in the temporary
        // folder, which the tests also reach directly through root_.
        SetDriveFolder('D', root_);
        InitZQ7GLOB();
        ZQ7GLOB->SetProgramCode("VL");
        ZQ7GLOB->DataFolder = "D:\\";
        ZQ7GLOB->UserLetter = 'X';
        ZQ7GLOB->IsSupervisor = true;
        OpenDataConnections();
        // Noted only after the connections are open, because TearDown runs even when SetUp stops
        // at a failed assertion and must free only what was opened.
        opened_ = true;
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file before LoadTemplate() reads it.
        std::ofstream(root_ + "/CARTA.RTF", std::ios::binary) << kThreePages;
        // Emptied before installing, so that no output set by an earlier test stays in place.
        RtfMergeOutputs = {};
        InstallRtfMergeOutputs();
        // Takes the place of the message box: the text is kept for the test to count, and the
        // answer 1 comes back at once, so no test waits for a user.
        MessageBoxHandler = [this](const std::string& Message, uint8_t, uint16_t, int, const std::string&) {
            said_.push_back(Message);
            return 1;
        };
        // The template is loaded first, since its text is what fills body_ and page_; Open()
        // relies on both being ready.
        merge_.NombreDocumento = "D:\\CARTA.RTF";
        merge_.Modo = 2;
        ASSERT_TRUE(merge_.LoadTemplate());
        RtfTextToDocument(merge_.Plantilla.Text(), body_, page_);
    }
    void TearDown() override {
        // The hooks capture the fixture or locals of a test by reference. Left in place, they
        // would be called by a later test after those objects are gone.
        MessageBoxHandler = nullptr;
        RtfMergeOutputs = {};
        MergeComposeMessageTo = nullptr;
        ListingMergeRangeDialog = nullptr;
        RtfPrintDialog = nullptr;
        if (opened_) FreeDataConnections();
        ZQ7GLOB->IsSupervisor = false;
        // An empty root_ means no folder was made, and then there is nothing to unmap or delete.
        if (!root_.empty()) {
            SetDriveFolder('D', "");
            fs::remove_all(root_);
        }
    }
    // The merge is attached before the window is shown, and the events are processed so that the
    // layout is done when a test reads geometry or visibility. The window works on merge_ itself,
    // which is how the tests see its Modo change; the caller owns the window and closes it by
    // letting the pointer go.
    std::unique_ptr<TZQ7RTFPWF> Open() {
        auto w = std::make_unique<TZQ7RTFPWF>(body_, page_, merge_.NombreDocumento);
        w->UseMerge(merge_);
        w->show();
        QApplication::processEvents();
        return w;
    }
    // Push buttons are what the tests look up most, so they are the default type; other widgets
    // name theirs. The object name goes into the failure message.
    template <class T = QPushButton>
    static T* Child(TZQ7RTFPWF& w, const char* name) {
        T* c = w.findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    std::string root_;
    bool opened_ = false;
    std::vector<std::string> said_;
    tRTFMerge merge_;
    QTextDocument body_;
    TWPPageLayout page_;
};

// Right to left as the window keeps them, the printer panel between the left
// buttons and the zoom buttons, the search panel over the page buttons only.
TEST_F(MergePreview, LayoutInOrderWithoutOverlaps) {
    auto w = Open();
    // Listed from the right edge inwards, because the walk below compares each widget with the one
    // before it in the list. A button added to the bar belongs here at its place in that order.
    const char* fromRight[] = {"Cancelar", "Imprimir", "ZQ7BotoF4", "ZQ7BotoF3", "ZQ7BotoF2", "ZQ7BotoF1",
                               "Ultim",    "SegPlana", "Edit1",     "AntPlana",  "Primer",    "Real",
                               "Amplada",  "Plana",    "FerGran",   "FerPetit",  "BotoThumbs"};
    const char* fromLeft[] = {"DefinirLlistat", "Config", "MarcImpressores"};
    for (int width : {900, 1240, 1600}) {
        SCOPED_TRACE(width);
        w->resize(width, 700);
        QApplication::processEvents();
        // The first widget must end within the tool bar and each following one before the left
        // side of its neighbour. QRect::right() is left + width - 1, so widgets that touch still
        // pass: left 100 and width 50 end at 149, and the neighbour may start at 150.
        int edge = Child<QWidget>(*w, "BarraEines")->width();
        for (const char* name : fromRight) {
            const QRect r = Child<QWidget>(*w, name)->geometry();
            EXPECT_LE(r.right(), edge) << name;
            EXPECT_GT(r.width(), 0) << name;
            edge = r.left();
        }
        // The left side of the innermost widget of the right group is kept, then the walk starts
        // again at 0 from the other side. The two groups may not meet.
        const int zoomLeft = edge;
        edge = 0;
        for (const char* name : fromLeft) {
            const QRect r = Child<QWidget>(*w, name)->geometry();
            EXPECT_GE(r.left(), edge) << name;
            edge = r.right();
        }
        EXPECT_LT(edge, zoomLeft);
        auto* panel = Child<QFrame>(*w, "MarcImpressores");
        EXPECT_LE(panel->width(), 333);
        EXPECT_EQ(panel->height(), 34);
        // Narrow: the values alone; wide: cut to 333 with the captions.
        const bool captions = Child<QLabel>(*w, "LImp")->isVisible();
        // Only the two ends are fixed: no captions at 900, full width with captions at 1600. At
        // 1240 either is accepted, as long as LImp and LPaper agree.
        if (width == 900) EXPECT_FALSE(captions) << panel->width();
        if (width == 1600) EXPECT_TRUE(captions && panel->width() == 333) << panel->width();
        EXPECT_EQ(Child<QLabel>(*w, "LPaper")->isVisible(), captions);
        // Every label of the panel inside it and apart from the others.
        std::vector<QRect> labels;
        for (QLabel* l : panel->findChildren<QLabel*>())
            if (l->isVisible()) {
                EXPECT_TRUE(panel->rect().contains(l->geometry())) << l->objectName().toStdString();
                // Each visible label is compared with those already collected, so every pair is
                // checked once.
                for (const QRect& o : labels) EXPECT_FALSE(o.intersects(l->geometry())) << l->objectName().toStdString();
                labels.push_back(l->geometry());
            }
        // The search panel hides the page buttons and covers no visible button.
        w->ToggleSearch();
        QApplication::processEvents();
        const QRect search = Child<QWidget>(*w, "PanelBuscar")->geometry();
        // Geometry is relative to the parent, so only direct children of the bar can be compared
        // with the search panel; its own contents are measured from another origin.
        for (QWidget* c : Child<QWidget>(*w, "BarraEines")->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (c->isVisible() && c->objectName() != "PanelBuscar")
                EXPECT_FALSE(search.intersects(c->geometry())) << c->objectName().toStdString();
        EXPECT_FALSE(Child<QWidget>(*w, "BotoThumbs")->isVisible());
        // Closed again, because the next width measures the page buttons that the search panel
        // hides.
        w->ToggleSearch();
    }
}

TEST_F(MergePreview, ThumbnailsFollowThePagesAndKeepTheirBounds) {
    auto w = Open();
    w->resize(1240, 760);
    ASSERT_EQ(w->PageCount(), 3);
    EXPECT_FALSE(w->ThumbsShown());
    Child(*w, "BotoThumbs")->click();
    QApplication::processEvents();
    ASSERT_TRUE(w->ThumbsShown());
    auto* list = Child<QListWidget>(*w, "ThumbsWPPreview");
    EXPECT_EQ(list->count(), 3);
    // The two escaped bytes are the UTF-8 form of the accented a, which is what toStdString()
    // returns.
    EXPECT_EQ(Child<QLabel>(*w, "ThumbsTitol")->text().toStdString(), "P\xC3\xA1ginas: 3");
    // Two steps lead from page 0 to page 2, and the list's current row must move along without
    // being touched.
    Child(*w, "SegPlana")->click();
    Child(*w, "SegPlana")->click();
    EXPECT_EQ(list->currentRow(), 2);
    // The signal is emitted by hand in place of a mouse click on the first thumbnail. Pages count
    // from 0 inside the window and from 1 in the page box, hence 0 here and "1" there.
    Q_EMIT list->itemClicked(list->item(0));
    EXPECT_EQ(w->CurrentPage(), 0);
    EXPECT_EQ(Child<QLineEdit>(*w, "Edit1")->text().toStdString(), "1");
    // A splitter dragged past half the window comes back below it.
    auto* splitter = Child<QSplitter>(*w, "ThumbsSplitter");
    // setSizes() does not emit splitterMoved, which Qt sends when the handle is dragged, so the
    // test emits it to have the bounds applied. With a window of 1240 the panel must come back
    // from 1000 to less than 620.
    splitter->setSizes({1000, 240});
    Q_EMIT splitter->splitterMoved(1000, 1);
    QApplication::processEvents();
    EXPECT_LT(Child<QWidget>(*w, "ThumbsPanel")->width(), w->width() / 2);
    EXPECT_GT(Child<QWidget>(*w, "ThumbsPanel")->width(), 130);
    // The same from the other side: a panel dragged down to 10 must grow back above 130.
    splitter->setSizes({10, 1230});
    Q_EMIT splitter->splitterMoved(10, 1);
    QApplication::processEvents();
    EXPECT_GT(Child<QWidget>(*w, "ThumbsPanel")->width(), 130);
    Child(*w, "BotoThumbs")->click();
    EXPECT_FALSE(w->ThumbsShown());
}

// Define again: refused with message 1440 while the template's working copy is
// open elsewhere; otherwise the merge turns to editing and the window closes.
TEST_F(MergePreview, DefineAgainWithTheWorkingCopyInUseOrFree) {
    // Each row gives the lock's state and what the click must leave: the merge's mode, whether the
    // window is still open, and how many messages were said. In use, mode 2 stays with one
    // message; free, it becomes 5 with none.
    struct Case {
        const char* name;
        bool inUse;
        int mode;
        bool open;
        size_t messages;
    } cases[] = {{"in use", true, 2, true, 1}, {"free", false, 5, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages and mode are set back for each row, so that the counts and the mode belong to
        // this click alone.
        said_.clear();
        merge_.Modo = 2;
        std::unique_ptr<TZQ7Taula> lock;
        if (c.inUse) ASSERT_TRUE(CreateWorkCopyLock("CARTA", "D:\\", lock));
        auto w = Open();
        ASSERT_TRUE(Child(*w, "DefinirLlistat")->isEnabled());
        Child(*w, "DefinirLlistat")->click();
        QApplication::processEvents();
        EXPECT_EQ(int(merge_.Modo), c.mode);
        EXPECT_EQ(w->isVisible(), c.open);
        EXPECT_EQ(said_.size(), c.messages);
        if (!c.open) EXPECT_EQ(w->result(), PreviewDefineAgain);
        // The lock has to go before the next row, which expects the working copy to be free.
        if (lock) DeleteWorkCopyLock(lock);
    }
    // Outside a supervisor session the button stays off.
    ZQ7GLOB->IsSupervisor = false;
    auto w = Open();
    EXPECT_FALSE(Child(*w, "DefinirLlistat")->isEnabled());
}

// F2: the pages asked for go into the mail spool and the composer opens on
// them; the preview closes when it sent them and stays when it did not.
TEST_F(MergePreview, SendClosesThePreviewOnlyWhenSent) {
    // The right to send is granted first, since F2 must be enabled for the clicks below; the end
    // of the test takes it away again.
    ZQ1DefineixAcces(10232, 0, 3, 3);
    SetOperationLevel(232, 3);
    // Stands for the range dialog accepted with pages 2 to 3, given as text. Two pages must make
    // two spool files, so .001 and .002 exist and .003 does not.
    ListingMergeRangeDialog = [](TListingMergeRange& R) {
        R.Pages = true;
        R.FromPage = "2";
        R.ToPage = "3";
        return true;
    };
    for (bool sends : {false, true}) {
        SCOPED_TRACE(sends);
        int composed = 0;
        // The composer reports a letter that was not sent by setting Cancelado. Nothing else
        // differs between the two passes, so this flag decides whether the window closes.
        MergeComposeMessageTo = [&](tRTFMerge& M) {
            ++composed;
            if (!sends) M.Cancelado = true;
        };
        // The click leaves mode 6 whether or not the letter was sent, so the second pass has to
        // start from 2 again.
        merge_.Modo = 2;
        auto w = Open();
        ASSERT_TRUE(Child(*w, "ZQ7BotoF2")->isEnabled());
        Child(*w, "ZQ7BotoF2")->click();
        QApplication::processEvents();
        EXPECT_EQ(composed, 1);
        EXPECT_EQ(int(merge_.Modo), 6);
        EXPECT_EQ(w->isVisible(), !sends);
        EXPECT_TRUE(fs::exists(root_ + "/VLEMLX.001"));
        EXPECT_TRUE(fs::exists(root_ + "/VLEMLX.002"));
        // On the second pass this also shows that the numbering does not run on after the files of
        // the first.
        EXPECT_FALSE(fs::exists(root_ + "/VLEMLX.003"));
    }
    // Without the right to send, F2 is off.
    SetOperationLevel(232, 0);
    // The fixture works as a supervisor, so that flag is dropped together with the level before
    // the new window is opened.
    ZQ7GLOB->IsSupervisor = false;
    auto w = Open();
    EXPECT_FALSE(Child(*w, "ZQ7BotoF2")->isEnabled());
}

// LUMERA's own documents (a user library record "D...", previewed record by
// record without questions) show the fields' contents on pale yellow between
// their marks (white on pale blue) and cannot be exported; another program's
// preview of the same is plain.
TEST_F(MergePreview, LumeraDocumentsShowTheirFieldsOnPaleYellow) {
    // The table is written by python3-dbf and not by the program's own code, so reading it below
    // is checked against an independent writer. Its single record, DCARTA, is the letter D
    // followed by the document's name.
    std::ofstream(root_ + "/w.py") << "import dbf, sys\n"
                                      "t = dbf.Table(sys.argv[1] + '/VLLRU.DBF', 'NOMBRE C(10); INFORME M', "
                                      "dbf_type='fp', codepage='cp1252')\n"
                                      "t.open(dbf.READ_WRITE)\nt.append(('DCARTA', ''))\nt.close()\n";
    int st = -1;
    // The folder is passed as the script's argument, and the error output is joined to the normal
    // one so that a failure shows Python's message.
    const std::string out = RunCmd("/usr/bin/python3 '" + root_ + "/w.py' '" + root_ + "' 2>&1", &st);
    ASSERT_EQ(st, 0) << "python3-dbf writes the user's library: " << out;
    TZQ7Taula library(nullptr);
    library.SetSubdir("D:\\");
    library.SetTableName("VLLRU.DBF");
    library.OpenWithRetry();
    ASSERT_TRUE(library.Active());
    TRtfDocument letter;
    ASSERT_TRUE(letter.Parse("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\fs40 Estimado "
                             "{\\field{\\*\\fldinst MERGEFIELD 0012NOMBRE}{\\fldrslt Ana Garcia Ruiz}}\\par}"));
    QTextDocument body;
    TWPPageLayout page;
    RtfTextToDocument(letter.Text(), body, page);
    // ProgramName is global and is the only thing that changes between the two passes; it is kept
    // here and restored at the end.
    const std::string program = ZQ7GLOB->ProgramName;
    for (const char* name : {"LUMERA", "VELMORA"}) {
        SCOPED_TRACE(name);
        ZQ7GLOB->ProgramName = name;
        const bool lumera = std::string(name) == "LUMERA";
        tRTFMerge m;
        m.Modo = 2;
        m.NombreDocumento = "D:\\CARTA.RTF";
        m.Biblioteca = &library;
        m.PreguntarCampos = false;
        m.OnRegistro = [](tRTFMerge&) {};
        TZQ7RTFPWF w(body, page, m.NombreDocumento);
        w.UseMerge(m);
        w.show();
        QApplication::processEvents();
        // Converted to a fixed format so that each pixel can be compared exactly with a qRgb
        // value.
        const QImage shown = Child<QLabel>(w, "PreviewPage")->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
        int yellow = 0;
        // Starts empty and grows by one pixel at a time, ending as the smallest rectangle around
        // all the pale yellow.
        QRect contents;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) == qRgb(255, 255, 225)) {
                    ++yellow;
                    contents |= QRect(x, y, 1, 1);
                }
        EXPECT_EQ(yellow > 100, lumera) << yellow;
        // The field's start and end marks: white on pale blue, right before
        // and right after its contents, and nowhere else.
        QRect before, after;
        int blue = 0, white = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                // Blue pixels are sorted by the middle of the contents: left of it they belong to
                // the start mark, otherwise to the end mark. Blue anywhere else would widen one of
                // the rectangles and break the limits checked below.
                if (shown.pixel(x, y) != qRgb(183, 191, 242)) continue;
                ++blue;
                (x < contents.center().x() ? before : after) |= QRect(x, y, 1, 1);
                // a white line with pale blue on both sides
                if (x + 1 < shown.width() && shown.pixel(x + 1, y) == qRgb(255, 255, 255))
                    for (int k = 2; k <= 4 && x + k < shown.width(); ++k)
                        if (shown.pixel(x + k, y) == qRgb(183, 191, 242)) {
                            // Reached when blue is followed by one to three white pixels and blue
                            // again. With blue at 10, white at 11 and 12 and blue at 13, k = 3
                            // finds it, and the break counts it once.
                            ++white;
                            break;
                        }
            }
        EXPECT_EQ(blue > 0, lumera) << blue;
        if (lumera) {
            ASSERT_FALSE(before.isEmpty());
            ASSERT_FALSE(after.isEmpty());
            // The start mark must end at the contents' left side or at most 2 pixels before it:
            // for contents from 200, between 198 and 200. The end mark is held to the same on the
            // right.
            EXPECT_LE(before.right(), contents.left()) << before.right() << " " << contents.left();
            EXPECT_GE(before.right(), contents.left() - 2);
            EXPECT_GE(after.left(), contents.right()) << after.left() << " " << contents.right();
            EXPECT_LE(after.left(), contents.right() + 2);
            // Of the field's line: as tall as the contents, about.
            EXPECT_NEAR(before.top(), contents.top(), 3);
            EXPECT_NEAR(after.bottom(), contents.bottom(), 3);
            EXPECT_GT(white, 0) << "no white line inside the marks";
        }
        EXPECT_EQ(Child(w, "ZQ7BotoF4")->isEnabled(), !lumera);
    }
    ZQ7GLOB->ProgramName = program;
    library.Close();
}

// The merge's preview opens maximized as the question viewer that is open,
// else the document editor that is open, else the main window.
TEST_F(MergePreview, WindowStateTakenFromTheViewerOrTheEditor) {
    // The viewer decides whenever there is one: a normal viewer beside a maximized editor gives
    // false, and a maximized viewer beside a normal editor gives true.
    struct Case {
        const char* Name;
        int Viewer, Editor;   // -1 none, 0 normal, 1 maximized
        bool Maximized;
    } cases[] = {{"none", -1, -1, false},         {"editor maximized", -1, 1, true},
                 {"editor normal", -1, 0, false}, {"viewer maximized", 1, 0, true},
                 {"viewer normal", 0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Keeps the row's windows alive until the check is done and destroys them before the next
        // row, which must see only its own.
        std::vector<std::unique_ptr<QWidget>> open;
        auto window = [&](const char* Name, int State) {
            if (State < 0) return;
            auto w = std::make_unique<QWidget>();
            // These are bare widgets; the object name alone marks them as viewer or editor.
            w->setObjectName(Name);
            if (State == 1) w->showMaximized();
            else w->showNormal();
            open.push_back(std::move(w));
        };
        window("ZQ7RTFPRF", c.Viewer);
        window("ZQ7RTFEDF", c.Editor);
        QApplication::processEvents();
        EXPECT_EQ(MergePreviewMaximized(), c.Maximized);
    }
}

// Links of the page shown open when clicked, in the body only; the header
// and footer margins are areas of their own.
TEST_F(MergePreview, LinksOfThePageOpenWhenClicked) {
    TRtfDocument letter;
    ASSERT_TRUE(letter.Parse("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\margl567\\margr567\\margt1417"
                             "\\margb1417\\pard\\fs96 {\\field{\\*\\fldinst{HYPERLINK \"http://www.korvaxa.es/\"}}"
                             "{\\fldrslt Korvaxa Korvaxa Korvaxa Korvaxa}}\\par\\pard Sin enlace\\par}"));
    QTextDocument body;
    TWPPageLayout page;
    RtfTextToDocument(letter.Text(), body, page);
    std::vector<std::string> opened;
    // Records the address instead of opening a browser. It refers to a local of this test, so it
    // is cleared at the end.
    RtfWebLinkOpener = [&](const std::string& Url) {
        opened.push_back(Url);
        return true;
    };
    TZQ7RTFPWF w(body, page, "D:\\CARTA.RTF");
    w.UseMerge(merge_);
    w.resize(1000, 900);
    w.show();
    QApplication::processEvents();
    QLabel* view = Child<QLabel>(w, "PreviewPage");
    const double s = w.Scale();
    const int mid = view->width() / 2;
    // Y is in pixels of the view, and Area is 0 for the body, 1 for the header and 2 for the
    // footer. Twips divided by 20 are points, and Scale() turns points into pixels: the body
    // starts at 1417 / 20 = 70.85 points, so 20 points further down lies in the first line of
    // 48-point text.
    struct Where {
        int Y, Area;
        bool Link;
    } points[] = {{int(10 * s), 1, false},                                  // the header's margin
                  {int((1417 / 20.0 + 20) * s), 0, true},                   // the link's first line
                  {int((page.PaperHeight - 400) / 20.0 * s), 2, false}};    // the footer's margin
    for (const Where& p : points) {
        SCOPED_TRACE(p.Y);
        EXPECT_EQ(w.PageAreaAt(QPoint(mid, p.Y)), p.Area);
        EXPECT_EQ(w.LinkAt(QPoint(mid, p.Y)).empty(), !p.Link);
    }
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(mid, int((1417 / 20.0 + 20) * s)));
    EXPECT_EQ(opened, std::vector<std::string>{"http://www.korvaxa.es/"});
    // A double click in the header's margin must not open the link, so the count stays at the one
    // from the body.
    QTest::mouseDClick(view, Qt::LeftButton, {}, QPoint(mid, int(10 * s)));
    EXPECT_EQ(opened.size(), 1u);
    RtfWebLinkOpener = nullptr;
}

// Print from the preview: the print dialog opens on the page shown, and the
// chosen page of the document reaches the private CUPS PDF printer.
TEST_F(MergePreview, PrintFromThePreviewOnTheCupsPrinterCrosscheck) {
    if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
        SKIP_OR_FAIL_MISSING("the project's CUPS server is not running (scripts/servers.sh start cups)");
    TSystemPrinter& printer = Printer();
    const std::string queue = TestEnv("ZQ_PDF_PRINTER");
    int index = -1;
    for (size_t i = 0; i < printer.Printers().size(); ++i)
        if (printer.Printers()[i] == queue) index = int(i);
    ASSERT_GE(index, 0) << "the printer " << queue << " is not listed";
    printer.SetPrinterIndex(index);
    // The process number in the title lets the test find its own PDF by the start of the file
    // name, apart from those of other runs.
    const std::string title = "PREVIEW" + std::to_string(getpid());
    printer.Title = title;
    TRtfPrintRequest asked;
    // The request is copied before it is changed, so asked shows what the window proposed while
    // the print itself goes on with page 2 only.
    RtfPrintDialog = [&asked](TRtfPrintRequest& q) {
        asked = q;
        q.PagesChosen = true;
        q.FromPage = q.ToPage = 2;
        return true;
    };
    auto w = Open();
    // One page forward first, so that a proposal of page 2 can only come from the page shown and
    // not from a default of 1.
    Child(*w, "SegPlana")->click();
    Child(*w, "Imprimir")->click();
    EXPECT_EQ(asked.FromPage, 2);
    EXPECT_EQ(asked.PageCount, 3);
    EXPECT_TRUE(asked.AllowPages);
    EXPECT_EQ(int(merge_.Modo), 0);
    EXPECT_TRUE(w->isVisible());
    std::string text;
    // The printer works on its own time, so the folder is polled up to 900 times with pauses of
    // 100 ms, a minute and a half or more, until a PDF yields text.
    for (int i = 0; i < 900 && text.empty(); ++i) {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(TestEnv("ZQ_PDF_OUT"), ec)) {
            if (e.path().filename().string().rfind(title, 0) != 0 || e.path().extension() != ".pdf") continue;
            // A file still being written is passed over: its size must be above zero and the same
            // 100 ms later before pdftotext reads it.
            const auto size = fs::file_size(e.path(), ec);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            int st = 0;
            if (!ec && size > 0 && size == fs::file_size(e.path(), ec))
                text = RunCmd("pdftotext '" + e.path().string() + "' - 2>/dev/null", &st);
        }
        if (text.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_FALSE(text.empty()) << "no PDF from the printer in " << TestEnv("ZQ_PDF_OUT");
    EXPECT_NE(text.find("Pagina 2 de la carta."), std::string::npos) << text;
    EXPECT_EQ(text.find("Pagina 1 de la carta."), std::string::npos) << text;
    EXPECT_EQ(text.find("Pagina 3 de la carta."), std::string::npos) << text;
    // Removes only the files that start with this run's title; the folder is shared with the
    // printer's other output.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(TestEnv("ZQ_PDF_OUT"), ec))
        if (e.path().filename().string().rfind(title, 0) == 0) fs::remove(e.path(), ec);
    printer.Title.clear();
}

}  // namespace

namespace {

// The printer set-up of the preview alone: the print dialog without page
// choice, collated, on one page; its copies become the printer's.
TEST_F(MergePreview, ConfigSetsThePrintersCopies) {
    TRtfPrintRequest asked;
    RtfPrintDialog = [&asked](TRtfPrintRequest& q) {
        asked = q;
        q.Copies = 3;
        return true;
    };
    // The printer object is shared by the whole process, so its copies are kept and put back after
    // the check.
    const int before = Printer().Copies;
    // Built by hand and not with Open(), which would attach the merge and so switch the button
    // off.
    TZQ7RTFPWF w(body_, page_, "CARTA.RTF");
    ASSERT_TRUE(Child(w, "Config")->isEnabled());
    Child(w, "Config")->click();
    EXPECT_FALSE(asked.AllowPages);
    EXPECT_TRUE(asked.Collate);
    EXPECT_EQ(asked.FromPage, 1);
    EXPECT_EQ(asked.ToPage, 1);
    EXPECT_EQ(asked.PageCount, 1);
    EXPECT_EQ(Printer().Copies, 3);
    Printer().Copies = before;
    // Shown by a merge the button is off.
    w.UseMerge(merge_);
    EXPECT_FALSE(Child(w, "Config")->isEnabled());
}

// The printer slot of an output: 0 leaves the configuration, 1 takes the
// user's main printer, 2 the second.
TEST_F(MergePreview, PrinterSlotOfTheOutput) {
    // All the printer services are kept in one copy, so the two replaced below can be put back
    // together.
    const TZQ7PrinterServices saved = PrinterServices;
    PrinterServices.PrinterNames = [] { return std::vector<std::string>{"OFICINA", "ALMACEN"}; };
    PrinterServices.ReadDevMode = [](const std::string& Name, TZQ7DevMode& D) {
        D.dmDeviceName = Name.empty() ? "OFICINA" : Name;
        return true;
    };
    // Slots count from 1 and the settings from 0: slot 1 reads PrinterSettings[0] and slot 2 reads
    // PrinterSettings[1].
    ZQ7GLOB->PrinterSettings[0].PrinterName = "OFICINA";
    ZQ7GLOB->PrinterSettings[1].PrinterName = "ALMACEN";
    const struct {
        uint8_t slot;
        const char* device;
    } cases[] = {{0, "NINGUNA"}, {1, "OFICINA"}, {2, "ALMACEN"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.slot));
        // A name that no printer has, set again for each row. If it is still there after slot 0,
        // the configuration was not touched.
        ZQ7GLOB->PrinterConfiguration.DeviceName = "NINGUNA";
        tRTFMerge m;
        m.Modo = 1;
        m.SinProgreso = true;
        m.NombreDocumento = "D:\\CARTA.RTF";
        EXPECT_TRUE(RunRtfMerge(1, m.NombreDocumento, 7, c.slot, &m, nullptr, nullptr));
        EXPECT_EQ(ZQ7GLOB->PrinterConfiguration.DeviceName, c.device);
    }
    PrinterServices = saved;
    ZQ7GLOB->PrinterSettings[0].PrinterName.clear();
    ZQ7GLOB->PrinterSettings[1].PrinterName.clear();
}

}  // namespace
