// The print preview of a document: zoom steps as a table, paging over a
// letter of three pages and a one-page letter that scrolls instead, and the
// search forward, backward and without a hit.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest/QTest>

#include <string>
#include <vector>

#include "core/ZQ7DLG.h"
#include "richtext/windows/ZQ7RTFPW.h"

namespace {

// Checks the preview window without a merge: first the zoom steps as plain functions over a table,
// then a real window driven by keys and button clicks. Letter() fills a document with numbered
// lines, and their number decides whether the window has several pages or one. Tests read the
// result from the window's own getters and from child widgets found by object name. Message boxes
// are caught by a global handler that collects their text in messages_.
int Argc = 1;
char Arg0[] = "test_richtextwin";
// QApplication goes on using these after its constructor returns, so they must live as long as the
// process.
char* Argv[] = {Arg0, nullptr};

using M = TPreviewZoomMode;

// from is the starting zoom, in and out are what one step each way must give, and canIn and canOut
// whether the buttons may offer that step.
struct ZoomCase {
    const char* name;
    TPreviewZoom from, in, out;
    bool canIn, canOut;
};

class PreviewZoom : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(PreviewZoom, StepsInAndOut) {
    const ZoomCase& c = GetParam();
    EXPECT_EQ(ZoomIn(c.from), c.in);
    EXPECT_EQ(ZoomOut(c.from), c.out);
    EXPECT_EQ(CanZoomIn(c.from), c.canIn);
    EXPECT_EQ(CanZoomOut(c.from), c.canOut);
}

// The steps run 66, 75, whole page, 100, page width, 200, 250, 400. At either end the step returns
// the same zoom and its can flag is false. Whole page and page width keep the percentage they were
// reached from: 75 on the way up to whole page, 100 on the way down.
INSTANTIATE_TEST_SUITE_P(
    Preview, PreviewZoom,
    ::testing::Values(ZoomCase{"From66", {M::Percent, 66}, {M::Percent, 75}, {M::Percent, 66}, true, false},
                      ZoomCase{"From75", {M::Percent, 75}, {M::WholePage, 75}, {M::Percent, 66}, true, true},
                      ZoomCase{"FromWholePage", {M::WholePage, 75}, {M::Percent, 100}, {M::Percent, 75}, true, true},
                      ZoomCase{"From100", {M::Percent, 100}, {M::PageWidth, 100}, {M::WholePage, 100}, true, true},
                      // Zoom in from page width goes to 200; zoom out from 200 to 100, not to page width.
                      ZoomCase{"FromPageWidth", {M::PageWidth, 100}, {M::Percent, 200}, {M::Percent, 100}, true, true},
                      ZoomCase{"From200", {M::Percent, 200}, {M::Percent, 250}, {M::Percent, 100}, true, true},
                      ZoomCase{"From250", {M::Percent, 250}, {M::Percent, 400}, {M::Percent, 200}, true, true},
                      ZoomCase{"From400", {M::Percent, 400}, {M::Percent, 400}, {M::Percent, 250}, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

class PreviewWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            new QApplication(Argc, Argv);
        }
    }
    void SetUp() override {
        // Answers every message with 1 at once and keeps its text. It captures this fixture, so
        // TearDown has to clear it before the object goes away.
        MessageBoxHandler = [this](const std::string& Text, uint8_t, uint16_t, int, const std::string&) {
            messages_.push_back(Text);
            return 1;
        };
    }
    void TearDown() override { MessageBoxHandler = nullptr; }
    // Lines "Linea N" enough for Pages pages of A4.
    static void Letter(QTextDocument& doc, int lines) {
        QTextCursor c(&doc);
        // Font and size are fixed because the page counts expected below depend on the height of a
        // line, which must not follow the system's default font.
        QTextCharFormat f;
        QFont font("DejaVu Sans");
        font.setPointSize(12);
        f.setFont(font);
        // Each line feed starts a new text block, so a line of the letter is a block of its own;
        // the search test relies on this to read the line of a hit.
        for (int i = 1; i <= lines; ++i) c.insertText(QString("Linea %1 de la carta.\n").arg(i), f);
    }
    static void Click(TZQ7RTFPWF& w, const char* name) { w.findChild<QPushButton*>(name)->click(); }
    std::vector<std::string> messages_;
};

TEST_F(PreviewWindow, PagingOverThreePages) {
    QTextDocument doc;
    Letter(doc, 110);
    TZQ7RTFPWF w(doc, TWPPageLayout{}, "CARTA.RTF");
    w.show();
    ASSERT_EQ(w.PageCount(), 3);
    auto* box = w.findChild<QLineEdit*>("Edit1");
    // page is the page expected after the key, counted from 0; the page box shows one more.
    struct Step {
        const char* key;
        Qt::KeyboardModifiers mods;
        int page;
    };
    // The third PgDn stays on the last page, 2, and the last PgUp on the first, 0. With Ctrl the
    // keys jump to the ends in one step.
    const Step steps[] = {{"PgDn", Qt::NoModifier, 1}, {"PgDn", Qt::NoModifier, 2}, {"PgDn", Qt::NoModifier, 2},
                          {"PgUp", Qt::NoModifier, 1}, {"C-PgDn", Qt::ControlModifier, 2},
                          {"C-PgUp", Qt::ControlModifier, 0}, {"PgUp", Qt::NoModifier, 0}};
    for (const Step& s : steps) {
        const bool down = std::string(s.key).find("PgDn") != std::string::npos;
        QTest::keyClick(&w, down ? Qt::Key_PageDown : Qt::Key_PageUp, s.mods);
        EXPECT_EQ(w.CurrentPage(), s.page) << s.key;
        EXPECT_EQ(box->text().toInt(), s.page + 1) << s.key;
        EXPECT_EQ(w.findChild<QPushButton*>("Primer")->isEnabled(), s.page > 0) << s.key;
        EXPECT_EQ(w.findChild<QPushButton*>("Ultim")->isEnabled(), s.page < 2) << s.key;
    }
    // A page typed in the page box.
    box->setText("3");
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(w.CurrentPage(), 2);
}

TEST_F(PreviewWindow, OnePageScrollsInsteadOfPaging) {
    QTextDocument doc;
    Letter(doc, 10);
    TZQ7RTFPWF w(doc, TWPPageLayout{}, "CARTA.RTF");
    w.resize(700, 400);
    w.show();
    ASSERT_EQ(w.PageCount(), 1);
    // At 200 percent the page is taller than the window of 400 pixels, which gives the scroll bar
    // a range to move in.
    w.SetZoom({M::Percent, 200});
    QApplication::processEvents();
    auto* bar = w.findChild<QScrollArea*>("WPPreview")->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // With a single page the button is still enabled, because here it scrolls down the page; the
    // current page stays 0.
    EXPECT_TRUE(w.findChild<QPushButton*>("SegPlana")->isEnabled());
    Click(w, "SegPlana");
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(w.CurrentPage(), 0);
    Click(w, "Primer");
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(PreviewWindow, ZoomButtonsFollowTheSteps) {
    QTextDocument doc;
    Letter(doc, 5);
    TZQ7RTFPWF w(doc, TWPPageLayout{}, "CARTA.RTF");
    w.show();
    EXPECT_EQ(w.Zoom().Mode, M::WholePage);
    Click(w, "Real");
    EXPECT_EQ(w.Zoom(), (TPreviewZoom{M::Percent, 100}));
    // The scale is pixels per point: 96 pixels and 72 points to the inch make 1.333 at 100
    // percent.
    EXPECT_NEAR(w.Scale(), 96.0 / 72.0, 1e-9);
    QTest::keyClick(&w, Qt::Key_Plus);
    EXPECT_EQ(w.Zoom().Mode, M::PageWidth);
    QTest::keyClick(&w, Qt::Key_Plus);
    EXPECT_EQ(w.Zoom(), (TPreviewZoom{M::Percent, 200}));
    QTest::keyClick(&w, Qt::Key_Minus);
    EXPECT_EQ(w.Zoom(), (TPreviewZoom{M::Percent, 100}));
    // Four clicks go from 100 through page width, 200 and 250 to 400. The other two find the
    // button disabled and change nothing.
    for (int i = 0; i < 6; ++i) Click(w, "FerGran");
    EXPECT_EQ(w.Zoom(), (TPreviewZoom{M::Percent, 400}));
    EXPECT_FALSE(w.findChild<QPushButton*>("FerGran")->isEnabled());
    QTest::keyClick(&w, Qt::Key_Space);
    EXPECT_EQ(w.Zoom().Mode, M::WholePage);
}

TEST_F(PreviewWindow, SearchForwardBackwardAndNoHit) {
    QTextDocument doc;
    Letter(doc, 110);
    TZQ7RTFPWF w(doc, TWPPageLayout{}, "CARTA.RTF");
    w.show();
    QTest::keyClick(&w, Qt::Key_F3);
    ASSERT_TRUE(w.SearchOpen());
    // The search panel takes the place of the page buttons, so they must be hidden while it is
    // open.
    EXPECT_FALSE(w.findChild<QPushButton*>("SegPlana")->isVisible());
    auto* box = w.findChild<QLineEdit*>("EditBusca");
    EXPECT_FALSE(w.findChild<QPushButton*>("BotoBuscaSeg")->isEnabled());
    box->setText("Linea 10");   // lines 10 and 100..109
    const int first = w.CurrentPage();
    QTest::keyClick(box, Qt::Key_Return);
    auto line = [&] { return w.Hit().block().text().toStdString(); };
    EXPECT_EQ(line(), "Linea 10 de la carta.");
    EXPECT_EQ(w.CurrentPage(), first);
    w.findChild<QPushButton*>("BotoBuscaSeg")->click();
    EXPECT_EQ(line(), "Linea 100 de la carta.");
    EXPECT_GE(w.CurrentPage(), 1);   // line 100 is past the first page
    // The arrow keys do the same as the panel's buttons: Down finds the next hit and Up the
    // previous one.
    QTest::keyClick(&w, Qt::Key_Down);
    EXPECT_EQ(line(), "Linea 101 de la carta.");
    w.findChild<QPushButton*>("BotoBuscaAnt")->click();
    EXPECT_EQ(line(), "Linea 100 de la carta.");
    QTest::keyClick(&w, Qt::Key_Up);
    EXPECT_EQ(line(), "Linea 10 de la carta.");
    EXPECT_EQ(w.CurrentPage(), 0);
    EXPECT_TRUE(messages_.empty());
    // No hit: said, and no selection is left.
    box->setText("Korvaxa");
    QTest::keyClick(box, Qt::Key_Return);
    // Stops the test here if no message came, because the next line reads the first one.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], "No se ha encontrado el texto buscado.");
    EXPECT_FALSE(w.Hit().hasSelection());
    // F3 opened the panel at the start of the test, and pressed again it closes it.
    QTest::keyClick(&w, Qt::Key_F3);
    EXPECT_FALSE(w.SearchOpen());
}

}  // namespace
