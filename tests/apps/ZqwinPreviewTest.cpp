// A person at the print preview of zqwin (unit PREVIEW) with real keys on a
// private X server: a 300-customer listing (table written by python3-dbf,
// listing made by fpc from tests/data/listing/PREVIEW.txt) opens, pages
// forward and back, goes to its last page, searches a customer and closes
// with Esc. zqwin says where the person left the preview.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/TestDirs.h"
#include "tests/RunCommand.h"
#include "tests/SampleCompany.h"
#include "tests/ZqwinSession.h"
#include "tests/listing/session/LibraryScripts.h"
#include "tests/platform/sql/TestServers.h"

namespace {

std::string DataDir() {
    const char* d = std::getenv("ZQ_TEST_DATA");
    return d && *d ? d : ZQ_TEST_DATA_DEFAULT;
}

class ZqwinPreview : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/zqwin-previewXXXXXX";
        root_ = mkdtemp(tmpl);
        std::filesystem::create_directories(root_ + "/C/KORVO/DATOS");
        std::filesystem::create_directories(root_ + "/G/KORVO");
        int st = -1;
        // The company opens where the user's data folder is: drive G serves the data root.
        ASSERT_TRUE(MakeSampleCompany(root_ + "/G/KORVO/DATOS", "01"));
        std::ofstream(root_ + "/mk.py")
            << "import dbf,sys,datetime\n"
               "t=dbf.Table(sys.argv[1],'CODIGO C(4); NOMBRE C(20); ZONA C(2); IMPORTE N(10,2); ALTA D',"
               "dbf_type='db3',codepage='cp850')\n"
               "t.open(dbf.READ_WRITE)\n"
               "for i in range(300):\n"
               "    t.append(('%04d' % i, 'CLIENTE %05d' % i, 'Z', i * 1.5, datetime.date(2020, 1, 1)))\n"
               "t.close()\n";
        const std::string out =
            RunCmd("/usr/bin/python3 " + root_ + "/mk.py " + root_ + "/G/KORVO/CLIENTES.DBF 2>&1", &st);
        if (st != 0) {
            missing_ = true;
            return;
        }
        std::filesystem::copy_file(DataDir() + "/listing/PREVIEW.IFR", root_ + "/G/KORVO/PREVIEW.IFR");
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    // Runs the preview of the listing, presses Keys once it shows and
    // answers what zqwin said when it ended.
    std::string Session(const std::vector<std::string>& Steps) {
        TZqwinSession s({"PREVIEW", "G:\\KORVO\\PREVIEW.IFR"}, {"ZQ_DRIVES=" + root_});
        EXPECT_TRUE(s.Started());
        EXPECT_NE(s.WaitWindow("Presentaci"), "") << s.ErrorOutput();
        for (const std::string& step : Steps) {
            if (step.rfind("type:", 0) == 0) s.Type(step.substr(5));
            else s.Key(step);
        }
        EXPECT_EQ(s.WaitExit(), 0) << s.ErrorOutput();
        return s.ErrorOutput();
    }

    std::string root_;
    bool missing_ = false;
};

TEST_F(ZqwinPreview, PagesForwardAndBackAndLeavesWithEsc) {
    if (missing_) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    // Two pages on, one back: page 2, three pages made so far.
    const std::string said = Session({"Next", "Next", "Prior", "Escape"});
    EXPECT_NE(said.find("preview left with 4 at page 2 of 3 pages"), std::string::npos) << said;
}

TEST_F(ZqwinPreview, GoesToTheLastPageAndSearchesBack) {
    if (missing_) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    // Ctrl+PgDn runs to the end (7 pages: 42 customers on the first, 44 on
    // each of the others); F3 searches from page 1 and shows the page of
    // customer 150, the fourth.
    const std::string said = Session({"ctrl+Next", "F3", "type:cliente 00150", "Return", "Escape"});
    EXPECT_NE(said.find("preview left with 4 at page 4 of 7 pages"), std::string::npos) << said;
}

TEST_F(ZqwinPreview, PagingBackFromTheLastPageAndFirstPage) {
    if (missing_) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    const std::string said = Session({"ctrl+Next", "Prior", "Prior", "Escape"});
    EXPECT_NE(said.find("preview left with 4 at page 5 of 7 pages"), std::string::npos) << said;
    const std::string first = Session({"ctrl+Next", "ctrl+Prior", "Escape"});
    EXPECT_NE(first.find("preview left with 4 at page 1 of 7 pages"), std::string::npos) << first;
}

// Ctrl+Alt+Z puts the listing's file in the caption; Ctrl+Alt+D switches the
// designer's kind between 0 and 1, and back.
TEST_F(ZqwinPreview, CtrlAltZNamesTheListingAndCtrlAltDSwitchesTheDesignerKind) {
    if (missing_) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    const std::string plain = Session({"Escape"});
    EXPECT_NE(plain.find("designer kind 0"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("preview caption G:\\KORVO\\PREVIEW.IFR"), std::string::npos) << plain;
    const std::string named = Session({"ctrl+alt+z", "ctrl+alt+d", "Escape"});
    EXPECT_NE(named.find("preview caption G:\\KORVO\\PREVIEW.IFR\n"), std::string::npos) << named;
    EXPECT_NE(named.find("designer kind 1"), std::string::npos) << named;
    const std::string back = Session({"ctrl+alt+d", "ctrl+alt+d", "Escape"});
    EXPECT_NE(back.find("designer kind 0"), std::string::npos) << back;
}

// The preview's define button (the bar's first, clicked with the mouse)
// opens the designer on the request's listing of the company library, bound
// to the request; Esc and No close it without touching the stored record.
TEST_F(ZqwinPreview, DefineButtonOpensTheDesignerAndEscNoLeavesTheRecord) {
    if (missing_) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    using namespace designer_session;
    const std::string library = root_ + "/G/KORVO/VLLRD.DBF";
    std::ofstream(root_ + "/w.py") << kWriter;
    std::ofstream(root_ + "/r.py") << kReader;
    int st = -1;
    std::string out = RunCmd("/usr/bin/python3 " + root_ + "/w.py " + library + " " + DataDir() +
                                 "/listing/PREVIEW.IFR CLIENTES 2>&1",
                             &st);
    ASSERT_EQ(st, 0) << out;
    auto stored = [&] {
        RunCmd("/usr/bin/python3 " + root_ + "/r.py " + library + " CLIENTES " + root_ + "/stored 2>&1", &st);
        EXPECT_EQ(st, 0) << "python could not read the record";
        std::ifstream f(root_ + "/stored.raw", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    const std::string before = stored();
    TZqwinSession s({"PREVIEW", "CLIENTES"}, {"ZQ_DRIVES=" + root_});
    ASSERT_TRUE(s.Started());
    const std::string preview = s.WaitWindow("Presentaci");
    ASSERT_NE(preview, "") << s.ErrorOutput();
    int x = 0, y = 0;
    ASSERT_TRUE(s.WindowPosition(preview, x, y));
    s.Click(x + 20, y + 20);
    ASSERT_NE(s.WaitWindow("^CLIENTES$"), "") << s.ErrorOutput();
    s.Key("Escape");
    ASSERT_NE(s.WaitWindow("^Dise.+o del Listado$"), "") << s.ErrorOutput();
    s.Key("Escape");   // the question's escape is No
    EXPECT_EQ(s.WaitExit(), 0) << s.ErrorOutput();
    const std::string said = s.ErrorOutput();
    EXPECT_NE(said.find("preview left with 6"), std::string::npos) << said;
    EXPECT_NE(said.find("designer left with 3"), std::string::npos) << said;
    EXPECT_EQ(stored(), before);
}

// The window's picture as the X server shows it (ImageMagick's import), one
// RGB triple a pixel; empty when it could not be taken.
struct TShot {
    int Width = 0, Height = 0;
    std::string Rgb;
    bool Is(int X, int Y, int R, int G, int B) const {
        if (X < 0 || Y < 0 || X >= Width || Y >= Height) return false;
        const size_t at = (static_cast<size_t>(Y) * Width + X) * 3;
        return static_cast<unsigned char>(Rgb[at]) == R && static_cast<unsigned char>(Rgb[at + 1]) == G &&
               static_cast<unsigned char>(Rgb[at + 2]) == B;
    }
};

TShot Grab(const std::string& Window, const std::string& File) {
    TShot shot;
    int st = -1;
    const std::string said = RunCmd("import -window " + Window + " -depth 8 ppm:'" + File + "' 2>&1", &st);
    if (st != 0) {
        ADD_FAILURE() << "import: " << said;
        return shot;
    }
    std::ifstream in(File, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> shot.Width >> shot.Height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255) {
        ADD_FAILURE() << "not an 8-bit picture: " << magic << " " << maxval;
        return TShot();
    }
    shot.Rgb.assign(static_cast<size_t>(shot.Width) * shot.Height * 3, '\0');
    in.read(&shot.Rgb[0], static_cast<std::streamsize>(shot.Rgb.size()));
    return shot;
}

// A request's redefinition shows the sheet of paper: its margins around
// the printable area, one page ruler down the sheet and red marks on both
// rulers that follow the mouse; Esc and No leave the stored record as it was.
TEST_F(ZqwinPreview, TheRedefinedListingShowsItsSheetAndRulersFollowTheMouse) {
    if (missing_) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    using namespace designer_session;
    int st = -1;
    RunCmd("command -v import 2>&1", &st);
    ASSERT_EQ(st, 0) << "ImageMagick's import is needed to read the screen";
    const std::string library = root_ + "/G/KORVO/VLLRD.DBF";
    std::ofstream(root_ + "/w.py") << kWriter;
    std::ofstream(root_ + "/r.py") << kReader;
    std::string out = RunCmd("/usr/bin/python3 " + root_ + "/w.py " + library + " " + DataDir() +
                                 "/listing/PREVIEW.IFR CLIENTES 2>&1",
                             &st);
    ASSERT_EQ(st, 0) << out;
    auto stored = [&] {
        RunCmd("/usr/bin/python3 " + root_ + "/r.py " + library + " CLIENTES " + root_ + "/stored 2>&1", &st);
        EXPECT_EQ(st, 0) << "python could not read the record";
        std::ifstream f(root_ + "/stored.raw", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    const std::string before = stored();
    TZqwinSession s({"PREVIEW", "CLIENTES"}, {"ZQ_DRIVES=" + root_});
    ASSERT_TRUE(s.Started());
    const std::string preview = s.WaitWindow("Presentaci");
    ASSERT_NE(preview, "") << s.ErrorOutput();
    int x = 0, y = 0;
    ASSERT_TRUE(s.WindowPosition(preview, x, y));
    s.Click(x + 20, y + 20);
    const std::string designer = s.WaitWindow("^CLIENTES$");
    ASSERT_NE(designer, "") << s.ErrorOutput();
    ASSERT_TRUE(s.WindowPosition(designer, x, y));
    // The page starts below the 32-pixel button bar; the rulers are 20
    // pixels wide and the sheet (A4, margins of 10 mm: 38 pixels across at
    // 96 dots an inch, 40 down at 4 pixels a millimetre) starts after them.
    const int page = 32, ruler = 20, left = 38, top = 40;
    const int mx = 300, my = page + ruler + 250;
    // The marks follow within a few timer ticks; a loaded machine gets time.
    auto shotWhen = [&](int X, int Y, const char* File) {
        TShot shot;
        for (int i = 0; i < 30; ++i) {
            usleep(200000);
            shot = Grab(designer, root_ + "/" + File);
            if (shot.Width == 0 || (shot.Is(X, page + 5, 255, 0, 0) && shot.Is(5, Y, 255, 0, 0))) break;
        }
        return shot;
    };
    s.MouseMove(x + mx, y + my);
    const TShot first = shotWhen(mx, my, "first.ppm");
    ASSERT_GT(first.Width, 0) << "the designer's picture could not be taken";
    EXPECT_TRUE(first.Is(mx, page + 5, 255, 0, 0)) << "the top ruler's mark at the mouse";
    EXPECT_TRUE(first.Is(5, my, 255, 0, 0)) << "the page ruler's mark at the mouse";
    EXPECT_FALSE(first.Is(mx + 40, page + 5, 255, 0, 0));
    // The paper's margin (its corner) is shaded, the printable area inside
    // its dotted frame is the section's.
    EXPECT_TRUE(first.Is(ruler + 5, page + ruler + 5, 0xF2, 0xF2, 0xF2));
    EXPECT_TRUE(first.Is(ruler + left + 200, page + ruler + 5, 0xF2, 0xF2, 0xF2)) << "the top margin";
    EXPECT_FALSE(first.Is(ruler + left + 200, page + ruler + top + 5, 0xF2, 0xF2, 0xF2)) << "the printable area";
    // The marks go where the mouse goes.
    s.MouseMove(x + mx + 100, y + my + 60);
    const TShot second = shotWhen(mx + 100, my + 60, "second.ppm");
    EXPECT_TRUE(second.Is(mx + 100, page + 5, 255, 0, 0));
    EXPECT_TRUE(second.Is(5, my + 60, 255, 0, 0));
    EXPECT_FALSE(second.Is(mx, page + 5, 255, 0, 0)) << "the old mark is gone";
    EXPECT_FALSE(second.Is(5, my, 255, 0, 0));
    if (const char* shots = std::getenv("ZQ_SCREENSHOTS"); shots && *shots)
        RunCmd("import -window " + designer + " '" + std::string(shots) + "/listing-designer-embedded-sheet.png' 2>&1",
               &st);
    s.Key("Escape");
    ASSERT_NE(s.WaitWindow("^Dise.+o del Listado$"), "") << s.ErrorOutput();
    s.Key("Escape");   // the question's escape is No
    EXPECT_EQ(s.WaitExit(), 0) << s.ErrorOutput();
    EXPECT_NE(s.ErrorOutput().find("designer left with 3"), std::string::npos) << s.ErrorOutput();
    EXPECT_EQ(stored(), before);
}

// The rulers stay at the window's edges while the wheel scrolls the sheet:
// the top ruler as it was, the page ruler's marks moved up with the paper.
// The listing's margins of 10 mm show the paper's limits: the paper starts
// under the rulers, whose 0 is its edge (1 cm at 38 pixels across, 40 down).
TEST_F(ZqwinPreview, TheRulersStayAtTheEdgesWhileTheSheetScrolls) {
    if (missing_) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    using namespace designer_session;
    int st = -1;
    RunCmd("command -v import 2>&1", &st);
    ASSERT_EQ(st, 0) << "ImageMagick's import is needed to read the screen";
    const std::string library = root_ + "/G/KORVO/VLLRD.DBF";
    std::ofstream(root_ + "/w.py") << kWriter;
    std::string out = RunCmd("/usr/bin/python3 " + root_ + "/w.py " + library + " " + DataDir() +
                                 "/listing/PREVIEW.IFR CLIENTES 2>&1",
                             &st);
    ASSERT_EQ(st, 0) << out;
    TZqwinSession s({"PREVIEW", "CLIENTES"}, {"ZQ_DRIVES=" + root_});
    ASSERT_TRUE(s.Started());
    const std::string preview = s.WaitWindow("Presentaci");
    ASSERT_NE(preview, "") << s.ErrorOutput();
    int x = 0, y = 0;
    ASSERT_TRUE(s.WindowPosition(preview, x, y));
    s.Click(x + 20, y + 20);
    const std::string designer = s.WaitWindow("^CLIENTES$");
    ASSERT_NE(designer, "") << s.ErrorOutput();
    ASSERT_TRUE(s.WindowPosition(designer, x, y));
    const int page = 32, ruler = 20;
    // The mouse off the page (on the button bar): no follower in the pictures.
    s.MouseMove(x + 400, y + 5);
    usleep(800000);
    const TShot before = Grab(designer, root_ + "/before.ppm");
    ASSERT_GT(before.Width, 0);
    auto black = [](const TShot& Shot, int X, int Y) { return Shot.Is(X, Y, 0, 0, 0); };
    // The centimetre lines of both rulers count from the paper's edge.
    EXPECT_TRUE(black(before, 38, page + 12)) << "1 cm on the top ruler";
    EXPECT_FALSE(black(before, 38 + ruler, page + 12));
    EXPECT_TRUE(black(before, 12, page + 40)) << "1 cm on the page ruler";
    EXPECT_FALSE(black(before, 12, page + 40 + ruler));
    s.MouseMove(x + 400, y + page + 300);
    for (int i = 0; i < 4; ++i) {   // four turns of the wheel down
        s.MouseDown(5);
        s.MouseUp(5);
    }
    s.MouseMove(x + 400, y + 5);
    usleep(800000);
    const TShot after = Grab(designer, root_ + "/after.ppm");
    ASSERT_EQ(after.Width, before.Width);
    auto row = [](const TShot& Shot, int Y, int From, int To) {
        return Shot.Rgb.substr((static_cast<size_t>(Y) * Shot.Width + From) * 3, static_cast<size_t>(To - From) * 3);
    };
    auto column = [](const TShot& Shot, int X, int From, int To) {
        std::string c;
        for (int yy = From; yy < To; ++yy) c += Shot.Rgb.substr((static_cast<size_t>(yy) * Shot.Width + X) * 3, 3);
        return c;
    };
    // The top ruler did not move nor change.
    for (int yy = page; yy < page + ruler; ++yy)
        EXPECT_EQ(row(after, yy, 0, after.Width - 40), row(before, yy, 0, before.Width - 40)) << "ruler row " << yy;
    // The sheet moved up by some rows, and the page ruler with it.
    const int from = page + ruler + 10, to = page + ruler + 160;
    int moved = 0;
    for (int d = 1; d < 700 && !moved; ++d) {
        if (to + d >= before.Height) break;
        bool same = true;
        for (int xx : {5, 10, 15, 300}) same = same && column(after, xx, from, to) == column(before, xx, from + d, to + d);
        if (same) moved = d;
    }
    EXPECT_GT(moved, 0) << "the page and its ruler scrolled together";
    EXPECT_NE(column(after, 10, from, to), column(before, 10, from, to)) << "the page ruler's marks follow the scroll";
    // The corner where the rulers meet stays white.
    EXPECT_TRUE(after.Is(5, page + 5, 255, 255, 255));
    if (const char* shots = std::getenv("ZQ_SCREENSHOTS"); shots && *shots)
        RunCmd("import -window " + designer + " '" + std::string(shots) + "/listing-designer-embedded-scrolled.png' 2>&1",
               &st);
    s.Key("Escape");
    ASSERT_NE(s.WaitWindow("^Dise.+o del Listado$"), "") << s.ErrorOutput();
    s.Key("Escape");
    EXPECT_EQ(s.WaitExit(), 0) << s.ErrorOutput();
}

// F7 turns the record hints on and off; zqwin's listing assigns no hint
// hooks, so the page shows no hint and paging goes on as before.
TEST_F(ZqwinPreview, F7TurnsTheRecordHintsOnAndOff) {
    if (missing_) SKIP_OR_FAIL_MISSING("python3-dbf is not installed");
    const std::string on = Session({"F7", "Next", "Escape"});
    EXPECT_NE(on.find("preview left with 4 at page 2 of"), std::string::npos) << on;
    EXPECT_NE(on.find("record hints on"), std::string::npos) << on;
    const std::string off = Session({"F7", "F7", "Escape"});
    EXPECT_EQ(off.find("record hints on"), std::string::npos) << off;
}

}  // namespace
