// What the document editor's opener sets (the file's date kept, the data the
// preview merges with its callbacks, the window state) and the rulers beside
// the document: markers where the text stands, dragged indents saved as RTF
// and read back by a Python scan.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7OENPR.h"
#include "core/windows/ZQ7OENPRF.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/WinPath.h"
#include "richtext/ZQ7MERGE.h"
#include "richtext/windows/ZQ7MERGEF.h"
#include "richtext/windows/ZQ7RTFED.h"
#include "richtext/windows/ZQ7RTFEDRulers.h"
#include "richtext/windows/ZQ7RTFPW.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"
#include "tests/platform/sql/TestServers.h"

#include "tests/richtext/windows/OffscreenEditor.h"

namespace {

namespace fs = std::filesystem;

using namespace offscreen_editor;

// A letter by hand: A4, margins 2 cm left and right, 2.5 cm top, 3 cm
// bottom; one long paragraph indented 2 cm, its first line 1 cm out, 1 cm
// from the right; a plain paragraph after it.
const char* kIndented =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n"
    "\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1417\\margb1701\r\n"
    "{\\pard\\li1134\\fi-567\\ri567\\f0\\fs20 Primera linea del parrafo sangrado que sigue y sigue hasta partirse "
    "en varias lineas para que la segunda empiece en la sangria izquierda del parrafo y no en la de la primera "
    "linea, con texto de sobra para ello.\\par}\r\n"
    "{\\pard\\f0\\fs20 Parrafo sin sangrias.\\par}\r\n"
    "}";

class EditorOpener : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureApplication();
    }
    void SetUp() override {
        char tmpl[] = "/tmp/zqedoXXXXXX";
        root_ = mkdtemp(tmpl);
        SetDriveFolder('D', root_);
        InitZQ7GLOB();
        ZQ7GLOB->SetProgramCode("VL");
        ZQ7GLOB->DataFolder = "D:\\";
        ZQ7GLOB->UserLetter = 'X';
        MessageBoxHandler = [this](const std::string& Message, uint8_t, uint16_t, int, const std::string&) {
            said_.push_back(Message);
            return 1;
        };
    }
    void TearDown() override {
        MessageBoxHandler = nullptr;
        RtfMergeOutputs = {};
        ProgressHandlers = {};
        if (opened_) FreeDataConnections();
        SetDriveFolder('D', "");
        fs::remove_all(root_);
    }
    std::string Write(const std::string& Name, const std::string& Text) {
        std::ofstream(root_ + "/" + Name, std::ios::binary) << Text;
        return root_ + "/" + Name;
    }
    // Script run by python3 with Arg: a failure with what it said when it
    // did not end well; Out takes what it printed.
    ::testing::AssertionResult Python(const std::string& Script, const std::string& Arg, std::string* Out = nullptr) {
        const std::string script = Write("script.py", Script), errors = root_ + "/script.err";
        int st = -1;
        const std::string out = RunCmd("/usr/bin/python3 '" + script + "' '" + Arg + "' 2>'" + errors + "'", &st);
        if (Out) *Out = out;
        if (st == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "python3: " << out << ReadFile(errors);
    }
    // The recipients' table CLIEN.DBF of the data folder D:\ as python3-dbf
    // writes it, with Fields and Rows (Python tuples).
    static std::string ClientsWriter(const std::string& Fields, const std::string& Rows) {
        return "import dbf, sys\n"
               "t = dbf.Table(sys.argv[1] + '/CLIEN.DBF', '" + Fields + "', dbf_type='db3', codepage='cp1252')\n"
               "t.open(dbf.READ_WRITE)\n"
               "for r in [" + Rows + "]:\n"
               "    t.append(r)\n"
               "t.close()\n";
    }
    // CLIEN.DBF opened through the program's data connections.
    void OpenClients(TZQ7Taula& Clients) {
        OpenDataConnections();
        opened_ = true;
        Clients.SetSubdir("D:\\");
        Clients.SetTableName("CLIEN.DBF");
        Clients.OpenWithRetry();
    }
    static long long Mtime(const std::string& Path) {
        struct stat st{};
        if (::stat(Path.c_str(), &st) != 0) return -1;
        return static_cast<long long>(st.st_mtime);
    }
    std::string root_;
    bool opened_ = false;
    std::vector<std::string> said_;
};

// Typing and saving with the date kept: an old file keeps its date to the
// second; without it the file is dated now; a new file takes the program date.
TEST_F(EditorOpener, KeepFileDateKeepsTheOldDateOrGivesTheProgramDate) {
    struct Case {
        const char* Name;
        bool Exists, Keep;
    } cases[] = {{"old file kept", true, true}, {"old file not kept", true, false}, {"new file kept", false, true}};
    ZQ7GLOB->ProgramDate = EncodeDate(2021, 3, 15);
    int st = -1;
    const long long programDate = std::stoll(RunCmd("date -d '2021-03-15 00:00:00' +%s", &st));
    ASSERT_EQ(st, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string file = root_ + "/CARTA.RTF";
        fs::remove(file);
        if (c.Exists) {
            Write("CARTA.RTF", kIndented);
            ASSERT_EQ(std::system(("touch -d '2019-06-01 10:20:30' '" + file + "'").c_str()), 0);
        }
        const long long before = Mtime(file);
        TZQ7RTFEDF w(file);
        w.KeepFileDate = c.Keep;
        w.Editor()->moveCursor(QTextCursor::End);
        w.Editor()->insertPlainText(QStringLiteral("Atentamente"));
        std::string error;
        ASSERT_TRUE(w.Save(&error)) << error;
        std::ifstream in(file, std::ios::binary);
        const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(saved.find("Atentamente"), std::string::npos);
        const long long after = Mtime(file);
        if (!c.Keep) EXPECT_GT(after, before + 3600);
        else if (c.Exists) EXPECT_EQ(after, before);
        else EXPECT_EQ(after, programDate);
        EXPECT_FALSE(fs::exists(file + ".~nw"));
    }
}

// The preview merges the opener's data: every record's values in its page,
// the first callback at each record, the second asked at the start.
TEST_F(EditorOpener, PreviewMergesTheOpenersDataWithItsCallbacks) {
    ASSERT_TRUE(Python(ClientsWriter("NOMBRE C(20); CIUDAD C(15)", "('Ana Garcia', 'Lleida'), ('Pere Soler', 'Girona')"),
                       root_))
        << "python3-dbf writes the recipients";
    TZQ7Taula clients(nullptr);
    OpenClients(clients);
    ASSERT_TRUE(clients.Active());
    const std::string file = Write("CARTA.RTF",
                                   "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n"
                                   "{\\pard\\f0\\fs20 Estimado {\\field{\\*\\fldinst MERGEFIELD 0020NOMBRE}"
                                   "{\\fldrslt NOMBRE XXXXXXXXXXXXX}} de {\\field{\\*\\fldinst MERGEFIELD 0015CIUDAD}"
                                   "{\\fldrslt CIUDAD XXXXXXXX}}:\\par}\r\n}");
    // The preview as the merge shows it, page by page: what it got.
    std::vector<std::string> pages, names;
    TDataSet* merged = nullptr;
    InstallProgressWindow();
    RtfMergeOutputs = {};
    InstallRtfMergeOutputs();
    RtfMergeOutputs.PrintOrPreview = [&](tRTFMerge& M) {
        merged = M.Datos;
        names.push_back(M.NombreDocumento);
        while (!M.AtEnd()) {
            ASSERT_TRUE(M.MergeRecord());
            pages.push_back(M.Documento.Text());
            M.NextRecord();
        }
    };
    int starts = 0, composes = 0;
    TZQ7RTFEDF w(file);
    w.MergeData = &clients;
    w.DocumentName = "OFERTA";
    w.OnMergeStart = [&](tRTFMerge&) { ++starts; };
    w.OnMergeCompose = [&](tRTFMerge&) {
        ++composes;
        return false;
    };
    w.Preview();
    EXPECT_EQ(merged, &clients);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_NE(pages[0].find("Ana Garcia"), std::string::npos) << pages[0];
    EXPECT_NE(pages[0].find("Lleida"), std::string::npos);
    EXPECT_EQ(pages[0].find("Pere Soler"), std::string::npos);
    EXPECT_NE(pages[1].find("Pere Soler"), std::string::npos) << pages[1];
    EXPECT_NE(pages[1].find("Girona"), std::string::npos);
    // the first record, the second, and the end
    EXPECT_EQ(starts, 3);
    EXPECT_GE(composes, 1);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(fs::path(MapPath(names[0])).filename().string(), "OFERTA.RTF");
    // The copy is gone; the document itself untouched.
    EXPECT_FALSE(fs::exists(MapPath(names[0])));
    EXPECT_FALSE(w.Saved());
    clients.Close();
}

// The merge's editor (mode 5) hands its data, name and callbacks on to the
// editor's preview.
TEST_F(EditorOpener, MergeTemplateEditorGetsTheMergesDataAndCallbacks) {
    ASSERT_TRUE(Python(ClientsWriter("NOMBRE C(20)", "('Ana Garcia',)"), root_)) << "python3-dbf writes the recipients";
    TZQ7Taula clients(nullptr);
    OpenClients(clients);
    ASSERT_TRUE(clients.Active());
    const std::string file = Write("CARTA.RTF", kIndented);
    InstallProgressWindow();
    RtfMergeOutputs = {};
    InstallRtfMergeOutputs();
    int starts = 0, composes = 0;
    tRTFMerge m;
    m.Modo = 5;
    m.NombreDocumento = file;
    m.Datos = &clients;
    m.OnRegistro = [&](tRTFMerge&) { ++starts; };
    m.OnPlantillaRegistro = [&](tRTFMerge&) {
        ++composes;
        return false;
    };
    bool seen = false;
    TDataSet* data = nullptr;
    std::string name;
    int startsBefore = -1, composesBefore = -1;
    // Once the editor is up (the wait window comes first).
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* editor = dynamic_cast<TZQ7RTFEDF*>(top); editor && editor->isVisible()) {
                seen = true;
                data = editor->MergeData;
                name = editor->DocumentName;
                startsBefore = starts;
                composesBefore = composes;
                if (editor->OnMergeStart) editor->OnMergeStart(m);
                if (editor->OnMergeCompose) editor->OnMergeCompose(m);
                editor->close();
                poll.stop();
                return;
            }
    });
    poll.start();
    RunRtfMerge(5, file, 0, 0, &m, nullptr, nullptr);
    poll.stop();
    ASSERT_TRUE(seen);
    EXPECT_EQ(data, &clients);
    EXPECT_EQ(name, file);
    EXPECT_EQ(starts, startsBefore + 1);
    EXPECT_EQ(composes, composesBefore + 1);
    clients.Close();
}

// A document name that climbs out of the temporary folder names a file in it.
TEST_F(EditorOpener, PreviewCopyStaysInTheTemporaryFolder) {
    const std::string file = Write("CARTA.RTF", kIndented);
    std::string name;
    InstallProgressWindow();
    RtfMergeOutputs = {};
    RtfMergeOutputs.PrintOrPreview = [&](tRTFMerge& M) { name = M.NombreDocumento; };
    TZQ7RTFEDF w(file);
    w.DocumentName = "../../etc/PRESUPUESTO";
    w.Preview();
    const fs::path native = MapPath(name);
    EXPECT_EQ(native.filename().string(), "PRESUPUESTO.RTF");
    std::string folder = TempFolder();
    if (!folder.empty() && folder[0] != '/') folder = MapPath(folder);
    EXPECT_EQ(fs::weakly_canonical(native.parent_path()), fs::weakly_canonical(fs::path(folder)));
}

// The opening window state: the last preview's, before any the main window's.
TEST_F(EditorOpener, WindowStateFromTheLastPreview) {
    const std::string file = Write("CARTA.RTF", kIndented);
    const int kept = PreviewWindowState;
    for (const auto& [state, maximized] : std::vector<std::pair<int, bool>>{{1, true}, {2, false}, {0, false}}) {
        SCOPED_TRACE(state);
        PreviewWindowState = state;
        TZQ7RTFEDF w(file);
        SetEditorWindowState(w);
        EXPECT_EQ(bool(w.windowState() & Qt::WindowMaximized), maximized);
    }
    PreviewWindowState = kept;
}

// ---- rulers

class EditorRulers : public EditorOpener {
protected:
    // The marker columns of the ruler's picture: navy in the top rows (first
    // line) or in the bottom rows (left and right), each as its centre.
    static std::vector<int> MarkerCentres(const QImage& Ruler, bool Top) {
        std::vector<int> centres;
        const int y0 = Top ? 0 : Ruler.height() - 7, y1 = Top ? 6 : Ruler.height() - 1;
        int from = -1;
        for (int x = 0; x <= Ruler.width(); ++x) {
            bool navy = false;
            for (int y = y0; x < Ruler.width() && y <= y1; ++y)
                navy = navy || Ruler.pixel(x, y) == RulerMarkerRgb;
            if (navy && from < 0) from = x;
            if (!navy && from >= 0) {
                centres.push_back((from + x - 1) / 2);
                from = -1;
            }
        }
        return centres;
    }
    // x of a text position's caret in Ruler's coordinates.
    static int CaretX(TZQ7RTFEDF& W, QWidget& Ruler, int Position) {
        QTextCursor c(W.Editor()->document());
        c.setPosition(Position);
        const QRect r = W.Editor()->cursorRect(c);
        return Ruler.mapFromGlobal(W.Editor()->viewport()->mapToGlobal(r.topLeft())).x();
    }
    // The editor with its letterhead and rulers, shown at Width x Height.
    static void Show(TZQ7RTFEDF& W, int Width = 1000, int Height = 700) {
        W.ShowLetterhead();
        W.resize(Width, Height);
        W.show();
        QApplication::processEvents();
    }
    static QImage Grab(QWidget& W) { return W.grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

// The markers stand where the paragraph's lines begin and where they end;
// the other paragraph's markers sit at the margins.
TEST_F(EditorRulers, MarkersFollowTheTextOfTheParagraphAtTheCursor) {
    const std::string file = Write("CARTA.RTF", kIndented);
    TZQ7RTFEDF w(file);
    Show(w);
    auto* ruler = w.findChild<QWidget*>(QStringLiteral("WPRulerHortizontal"));
    ASSERT_NE(ruler, nullptr);
    ASSERT_NE(w.findChild<QWidget*>(QStringLiteral("WPVertRulerVertical")), nullptr);
    QTextEdit* edit = w.Editor();
    const QTextBlock first = edit->document()->begin();
    ASSERT_GT(first.layout()->lineCount(), 1) << "the paragraph must wrap";
    QTextCursor c(first);
    edit->setTextCursor(c);
    QApplication::processEvents();
    const QImage img = Grab(*ruler);
    const std::vector<int> top = MarkerCentres(img, true), bottom = MarkerCentres(img, false);
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(bottom.size(), 2u);
    // The first line starts under the first-line marker, the second under the left one.
    EXPECT_NEAR(top[0], CaretX(w, *ruler, first.position()), 1);
    const int secondLine = first.position() + first.layout()->lineAt(1).textStart();
    EXPECT_NEAR(bottom[0], CaretX(w, *ruler, secondLine), 1);
    // 2 cm and 1 cm at 96 dots an inch.
    const double cm = ruler->logicalDpiX() / 2.54;
    EXPECT_NEAR(bottom[0] - top[0], cm, 1.5);
    // The right marker 1 cm inside the text's right edge, where the white ends.
    int whiteEnd = img.width() - 1;
    while (whiteEnd > 0 && img.pixel(whiteEnd, img.height() / 2 - 5) != RulerTextAreaRgb) --whiteEnd;
    EXPECT_NEAR(whiteEnd - bottom[1], cm, 2);
    // The margins are shaded on both sides of the white, 2 cm each.
    int whiteStart = 0;
    while (whiteStart < img.width() && img.pixel(whiteStart, img.height() / 2 - 5) != RulerTextAreaRgb) ++whiteStart;
    EXPECT_NEAR(whiteStart, top[0] - cm, 2);
    EXPECT_EQ(img.pixel(whiteStart - int(cm) + 2, img.height() / 2 - 5), RulerMarginRgb);
    EXPECT_EQ(img.pixel(whiteEnd + int(cm) - 2, img.height() / 2 - 5), RulerMarginRgb);
    // In the plain paragraph the markers go back to the margins.
    edit->setTextCursor(QTextCursor(first.next()));
    QApplication::processEvents();
    const QImage plain = Grab(*ruler);
    const std::vector<int> top2 = MarkerCentres(plain, true), bottom2 = MarkerCentres(plain, false);
    ASSERT_EQ(top2.size(), 1u);
    ASSERT_EQ(bottom2.size(), 2u);
    EXPECT_NEAR(top2[0], whiteStart, 1);
    EXPECT_NEAR(bottom2[0], whiteStart, 1);
    EXPECT_NEAR(bottom2[1], whiteEnd, 1);
    EXPECT_NEAR(top2[0], CaretX(w, *ruler, first.next().position()), 1);
}

// The vertical ruler: top and bottom margins shaded around the white text height.
TEST_F(EditorRulers, VerticalRulerShowsTopAndBottomMargins) {
    const std::string file = Write("CARTA.RTF", kIndented);
    TZQ7RTFEDF w(file);
    Show(w, 1000, 1400);
    auto* ruler = w.findChild<QWidget*>(QStringLiteral("WPVertRulerVertical"));
    ASSERT_NE(ruler, nullptr);
    const QImage img = Grab(*ruler);
    const int x = 6;
    int shadeStart = 0;
    while (shadeStart < img.height() && img.pixel(x, shadeStart) != RulerMarginRgb) ++shadeStart;
    int whiteStart = shadeStart;
    while (whiteStart < img.height() && img.pixel(x, whiteStart) != RulerTextAreaRgb) ++whiteStart;
    const double cm = ruler->logicalDpiY() / 2.54;
    ASSERT_LT(whiteStart, img.height());
    // 2.5 cm of top margin.
    EXPECT_NEAR(whiteStart - shadeStart, 2.5 * cm, 2);
    // 3 cm of bottom margin, and the whole page 29.7 cm.
    int shadeEnd = img.height() - 1;
    while (shadeEnd > 0 && img.pixel(x, shadeEnd) != RulerMarginRgb) --shadeEnd;
    int whiteEnd = shadeEnd;
    while (whiteEnd > 0 && img.pixel(x, whiteEnd) != RulerTextAreaRgb) --whiteEnd;
    ASSERT_LT(shadeEnd, img.height() - 1) << "the page's foot must be in sight";
    EXPECT_NEAR(shadeEnd - whiteEnd, 3 * cm, 2);
    EXPECT_NEAR(shadeEnd - shadeStart, 29.7 * cm, 3);
    // The page starts where the document does.
    const int pageTop = ruler->mapFromGlobal(w.Editor()->viewport()->mapToGlobal(QPoint(0, 0))).y() +
                        int(w.Editor()->document()->documentMargin());
    EXPECT_NEAR(shadeStart, pageTop, 1);
}

// Dragging the left marker 1 cm right and the right marker 1 cm left: the
// paragraph's \li grows by 1 cm, its first line stays, \ri grows; saved and
// read back by a Python scan of the file.
TEST_F(EditorRulers, DraggedIndentsAreSavedCrosscheck) {
    const std::string file = Write("CARTA.RTF", kIndented);
    TZQ7RTFEDF w(file);
    Show(w);
    auto* ruler = w.findChild<QWidget*>(QStringLiteral("WPRulerHortizontal"));
    ASSERT_NE(ruler, nullptr);
    QTextEdit* edit = w.Editor();
    edit->setTextCursor(QTextCursor(edit->document()->begin()));
    QApplication::processEvents();
    const double cm = ruler->logicalDpiX() / 2.54;
    auto drag = [&](int X, int Y, int Dx) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(X, Y), ruler->mapToGlobal(QPointF(X, Y)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ruler, &press);
        for (int step = 1; step <= 4; ++step) {
            const QPointF at(X + Dx * step / 4.0, Y);
            QMouseEvent move(QEvent::MouseMove, at, ruler->mapToGlobal(at), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(ruler, &move);
        }
        const QPointF end(X + Dx, Y);
        QMouseEvent release(QEvent::MouseButtonRelease, end, ruler->mapToGlobal(end), Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        QApplication::sendEvent(ruler, &release);
        QApplication::processEvents();
    };
    const QImage img = Grab(*ruler);
    const std::vector<int> top = MarkerCentres(img, true), bottom = MarkerCentres(img, false);
    ASSERT_EQ(bottom.size(), 2u);
    ASSERT_EQ(top.size(), 1u);
    const int firstBefore = CaretX(w, *ruler, 0);
    drag(bottom[0], ruler->height() - 3, int(std::lround(cm)));
    drag(bottom[1], ruler->height() - 3, -int(std::lround(cm)));
    EXPECT_TRUE(edit->document()->isModified());
    // The text follows at once: the first line where it was, the second 1 cm further.
    const QTextBlock first = edit->document()->begin();
    EXPECT_NEAR(CaretX(w, *ruler, 0), firstBefore, 1);
    const int secondLine = first.layout()->lineAt(1).textStart();
    EXPECT_NEAR(CaretX(w, *ruler, secondLine), bottom[0] + cm, 2);
    const QImage after = Grab(*ruler);
    const std::vector<int> bottomAfter = MarkerCentres(after, false);
    ASSERT_EQ(bottomAfter.size(), 2u);
    EXPECT_NEAR(bottomAfter[0], bottom[0] + cm, 2);
    EXPECT_NEAR(bottomAfter[1], bottom[1] - cm, 2);
    std::string error;
    ASSERT_TRUE(w.Save(&error)) << error;
    std::string out;
    ASSERT_TRUE(Python("import re, sys\n"
                       "data = open(sys.argv[1], 'rb').read().decode('cp1252')\n"
                       "for m in re.finditer(r'\\\\pard((?:\\\\[a-z]+-?\\d* ?)*)', data):\n"
                       "    words = dict((w, int(v)) for w, v in re.findall(r'\\\\([a-z]+)(-?\\d+)', m.group(1)))\n"
                       "    rest = re.sub(r'\\\\[a-z]+-?\\d* ?|[{}]', '', data[m.end():m.end() + 80])\n"
                       "    print(words.get('li', 0), words.get('fi', 0), words.get('ri', 0), (rest.split() or ['-'])[0])\n",
                       file, &out));
    std::istringstream lines(out);
    int li = -1, fi = -1, ri = -1;
    std::string word;
    bool seen = false, plainSeen = false;
    while (lines >> li >> fi >> ri >> word) {
        if (word == "Primera") {
            seen = true;
            // 2 cm + 1 cm, in whole millimetres.
            EXPECT_NEAR(li, 1134 + 567, 57) << out;
            // The first line keeps its place: 1 cm from the margin.
            EXPECT_NEAR(li + fi, 567, 1) << out;
            EXPECT_NEAR(ri, 567 + 567, 57) << out;
        } else if (word == "Parrafo") {
            plainSeen = true;
            EXPECT_EQ(li, 0);
            EXPECT_EQ(fi, 0);
            EXPECT_EQ(ri, 0);
        }
    }
    EXPECT_TRUE(seen) << out;
    EXPECT_TRUE(plainSeen) << out;
    // Opened again, the markers stand where they were left.
    TZQ7RTFEDF again(file);
    Show(again);
    auto* ruler2 = again.findChild<QWidget*>(QStringLiteral("WPRulerHortizontal"));
    again.Editor()->setTextCursor(QTextCursor(again.Editor()->document()->begin()));
    QApplication::processEvents();
    const std::vector<int> reopened = MarkerCentres(Grab(*ruler2), false);
    ASSERT_EQ(reopened.size(), 2u);
    EXPECT_NEAR(reopened[0], bottomAfter[0], 1);
    EXPECT_NEAR(reopened[1], bottomAfter[1], 1);
}

// Zoomed in to 200 %, the rulers measure the text as it is shown: the
// markers stand where the zoomed lines begin and end, a centimetre of the
// scale is twice as wide, and 2 cm of the zoomed ruler dragged are 1 cm
// of indent in the file.
TEST_F(EditorRulers, RulersFollowTheZoomedText) {
    const std::string file = Write("CARTA.RTF", kIndented);
    TZQ7RTFEDF w(file);
    Show(w, 1400, 900);
    auto* ruler = w.findChild<QWidget*>(QStringLiteral("WPRulerHortizontal"));
    ASSERT_NE(ruler, nullptr);
    QTextEdit* edit = w.Editor();
    w.Zoom(TZQ7RTFEDF::ZoomInCmd);   // the page's width
    w.Zoom(TZQ7RTFEDF::ZoomInCmd);   // 200 %
    ASSERT_EQ(w.CurrentZoom().Percent, 200);
    edit->setTextCursor(QTextCursor(edit->document()->begin()));
    edit->horizontalScrollBar()->setValue(0);
    QApplication::processEvents();
    const QTextBlock first = edit->document()->begin();
    ASSERT_GT(first.layout()->lineCount(), 1) << "the paragraph must wrap";
    const QImage img = Grab(*ruler);
    const std::vector<int> top = MarkerCentres(img, true), bottom = MarkerCentres(img, false);
    ASSERT_EQ(top.size(), 1u);
    ASSERT_GE(bottom.size(), 1u);
    const double cm = ruler->logicalDpiX() / 2.54 * 2;
    EXPECT_NEAR(top[0], CaretX(w, *ruler, first.position()), 1);
    EXPECT_NEAR(bottom[0], CaretX(w, *ruler, first.position() + first.layout()->lineAt(1).textStart()), 1);
    EXPECT_NEAR(bottom[0] - top[0], cm, 2);
    // The margin's shade ends 2 cm (zoomed) before the first line's marker.
    int whiteStart = 0;
    while (whiteStart < img.width() && img.pixel(whiteStart, img.height() / 2 - 5) != RulerTextAreaRgb) ++whiteStart;
    EXPECT_NEAR(whiteStart, top[0] - cm, 2);
    // 2 cm of this ruler dragged: 1 cm more of left indent in the file.
    const QPointF from(bottom[0], ruler->height() - 3), to(bottom[0] + cm, ruler->height() - 3);
    QMouseEvent press(QEvent::MouseButtonPress, from, ruler->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(ruler, &press);
    QMouseEvent move(QEvent::MouseMove, to, ruler->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ruler, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, ruler->mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(ruler, &release);
    QApplication::processEvents();
    EXPECT_NEAR(CaretX(w, *ruler, first.position() + first.layout()->lineAt(1).textStart()), bottom[0] + cm, 2);
    std::string error;
    ASSERT_TRUE(w.Save(&error)) << error;
    const std::string saved = ReadFile(file);
    EXPECT_NE(saved.find("\\li1701"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\\fi-1134"), std::string::npos) << saved;
}

TEST(ParagraphIndentWords, ReadAndWritten) {
    struct Case {
        const char* Words;
        TParagraphIndents Indents;
        const char* Written;
    } cases[] = {
        {"\\pard\\li1134\\fi-567\\ri567\\sl360\\slmult1", {1134, -567, 567}, "\\pard\\sl360\\slmult1\\li1134\\fi-567\\ri567"},
        {"\\pard\\qc", {0, 0, 0}, "\\pard\\qc"},
        {"\\pard\\lin200\\li300 ", {300, 0, 0}, "\\pard\\lin200\\li300"},
        {"", {0, 0, 0}, "\\pard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Words);
        EXPECT_EQ(IndentsOfWords(c.Words), c.Indents);
        EXPECT_EQ(WithIndents(c.Words, c.Indents), c.Written);
    }
    EXPECT_EQ(WithIndents("\\pard\\li10\\fi20\\ri30", {0, 0, 0}), "\\pard");
}

}  // namespace
