// The viewer of a merged letter's question fields, with key events: only the
// fields whose names end in "?" take typed text, Tab, Enter and the arrows
// move between them, the answers go after the marks of the merge's list, and
// SAL leaves the list as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/QTest>

#include <string>
#include <vector>

#include "core/ZQ7DLG.h"
#include "richtext/DocumentLinks.h"
#include "richtext/ZQ7WP.h"
#include "richtext/windows/RtfTextDocument.h"
#include "richtext/windows/ZQ7RTFPR.h"

namespace {

int Argc = 1;
char Arg0[] = "test_richtextwin";
char* Argv[] = {Arg0, nullptr};

const char* kLetter =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Estimado "
    "{\\field{\\*\\fldinst MERGEFIELD 0010NOMBRE?}{\\fldrslt NOMBRE XX?}}: su pedido "
    "{\\field{\\*\\fldinst MERGEFIELD 0008PEDIDO}{\\fldrslt PEDIDO X}} llega el "
    "{\\field{\\*\\fldinst MERGEFIELD 0008FECHA??}{\\fldrslt FECHA ??}}.\\par}";

class QuestionViewer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            new QApplication(Argc, Argv);
        }
    }
    void Load(const char* rtf) {
        TRtfDocument d;
        ASSERT_TRUE(d.Parse(rtf));
        RtfToTextDocument(d, doc_, state_);
    }
    QTextDocument doc_;
    TRtfEditState state_;
};

TEST_F(QuestionViewer, OnlyQuestionFieldsTakeTypedText) {
    Load(kLetter);
    TZQ7RTFPRF w(doc_, state_);
    w.show();
    QApplication::processEvents();
    QTextEdit* e = w.Editor();
    ASSERT_EQ(w.FieldCount(), 2);
    EXPECT_EQ(w.CurrentField(), 0);
    EXPECT_EQ(e->textCursor().selectedText().toStdString(), "NOMBRE XX?");
    QTest::keyClicks(e, "Ana");
    QTest::keyClick(e, Qt::Key_Tab);
    EXPECT_EQ(w.CurrentField(), 1);
    QTest::keyClicks(e, "lunes");
    // Back with Shift+Tab and Backspace at the field's end edits the first.
    QTest::keyClick(e, Qt::Key_Backtab);
    EXPECT_EQ(w.CurrentField(), 0);
    QTest::keyClick(e, Qt::Key_End);
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, "a");
    EXPECT_EQ(w.Answers(), (std::vector<std::string>{"Ana", "lunes"}));
    // Outside the fields nothing is typed.
    const QString before = e->toPlainText();
    QTextCursor c(e->document());
    c.setPosition(2);
    e->setTextCursor(c);
    QTest::keyClicks(e, "xyz");
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClick(e, Qt::Key_Backspace);   // goes to the previous field
    EXPECT_EQ(e->toPlainText(), before);
    EXPECT_NE(before.toStdString().find("su pedido PEDIDO X llega el lunes."), std::string::npos)
        << before.toStdString();
}

TEST_F(QuestionViewer, EnterWalksTheFieldsThenOkAndTheAnswersFollowTheMarks) {
    Load(kLetter);
    std::vector<std::string> answers = {"-", "*", "-viejo"};
    QTimer::singleShot(0, [] {
        auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(w, nullptr);
        QTextEdit* e = w->findChild<QTextEdit*>("EditorRTF");
        QTest::keyClicks(e, "Ana");
        QTest::keyClick(e, Qt::Key_Return);
        QTest::keyClicks(e, "lunes");
        QTest::keyClick(e, Qt::Key_Return);   // no next field: OK takes the focus
        auto* ok = w->findChild<QPushButton*>("BotoAceptar");
        EXPECT_EQ(w->focusWidget(), ok);
        ok->click();
    });
    EXPECT_TRUE(FillRtfQuestionFields(doc_, state_, answers));
    EXPECT_EQ(answers, (std::vector<std::string>{"-Ana", "*lunes", "-viejo"}));
}

TEST_F(QuestionViewer, SalLeavesTheAnswersAndNoFieldsMeansOkAtOnce) {
    Load(kLetter);
    std::vector<std::string> answers = {"-a", "*b"};
    QTimer::singleShot(0, [] {
        auto* w = QApplication::activeModalWidget();
        QTextEdit* e = w->findChild<QTextEdit*>("EditorRTF");
        QTest::keyClicks(e, "Ana");
        QTest::keyClick(e, Qt::Key_Escape);
    });
    EXPECT_FALSE(FillRtfQuestionFields(doc_, state_, answers));
    EXPECT_EQ(answers, (std::vector<std::string>{"-a", "*b"}));

    QTextDocument plain;
    TRtfEditState st;
    TRtfDocument d;
    ASSERT_TRUE(d.Parse("{\\rtf1\\ansi\\pard Sin preguntas "
                        "{\\field{\\*\\fldinst MERGEFIELD 0008PEDIDO}{\\fldrslt PEDIDO X}}.\\par}"));
    RtfToTextDocument(d, plain, st);
    TZQ7RTFPRF w(plain, st);
    w.show();
    QApplication::processEvents();
    EXPECT_EQ(w.FieldCount(), 0);
    EXPECT_EQ(w.CurrentField(), -1);
    QTest::keyClick(w.Editor(), Qt::Key_Return);
    EXPECT_TRUE(w.findChild<QPushButton*>("BotoAceptar")->hasFocus());
}

// Check boxes and links of a read-only letter: a click ticks a box (and
// again unticks it), a web link goes to the browser, a link to a program
// is refused and said; the pointer is a hand over them.
TEST_F(QuestionViewer, CheckBoxesTickAndLinksOpenOnAClick) {
    Load("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Acepto "
         "{\\field{\\*\\fldinst {FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres25\\ffdefres0}}}}{\\fldrslt }}"
         " y autorizo {\\field{\\*\\fldinst {FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres1}}}}{\\fldrslt }}"
         ". Vea {\\field{\\*\\fldinst{HYPERLINK \"http://www.korvaxa.es\"}}{\\fldrslt{nuestra web}}}"
         " o {\\field{\\*\\fldinst{HYPERLINK \"file:///bin/sh\"}}{\\fldrslt{esto}}}.\\par}");
    std::vector<std::string> opened, said;
    RtfWebLinkOpener = [&](const std::string& Url) {
        opened.push_back(Url);
        return true;
    };
    MessageBoxHandler = [&](const std::string& Text, uint8_t, uint16_t, int, const std::string&) {
        said.push_back(Text);
        return 1;
    };
    TZQ7RTFPRF w(doc_, state_);
    w.resize(700, 400);
    w.show();
    QApplication::processEvents();
    QTextEdit* e = w.Editor();
    const QString text = e->toPlainText();
    EXPECT_NE(text.indexOf(QChar(0x2610)), -1) << text.toStdString();
    EXPECT_NE(text.indexOf(QChar(0x2612)), -1) << text.toStdString();
    EXPECT_EQ(w.CheckBoxes(), (std::vector<bool>{false, true}));
    // The middle of a character of the document, on the screen.
    auto point = [&](int position) {
        QTextCursor c(e->document());
        c.setPosition(position);
        const QRect a = e->cursorRect(c);
        c.setPosition(position + 1);
        const QRect b = e->cursorRect(c);
        return QPoint((a.x() + b.x()) / 2, a.center().y());
    };
    const QPoint box = point(text.indexOf(QChar(0x2610)));
    QTest::mouseMove(e->viewport(), box);
    EXPECT_EQ(e->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, box);
    EXPECT_EQ(w.CheckBoxes(), (std::vector<bool>{true, true}));
    EXPECT_NE(w.State().Islands.size(), 0u);
    QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, point(e->toPlainText().indexOf(QChar(0x2612), 0)));
    EXPECT_EQ(w.CheckBoxes(), (std::vector<bool>{false, true}));
    // Plain text under the pointer: no hand.
    QTest::mouseMove(e->viewport(), point(1));
    EXPECT_NE(e->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, point(e->toPlainText().indexOf("nuestra web") + 3));
    EXPECT_EQ(opened, (std::vector<std::string>{"http://www.korvaxa.es"}));
    QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, point(e->toPlainText().indexOf("esto") + 1));
    EXPECT_EQ(opened.size(), 1u);
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("file:///bin/sh"), std::string::npos) << said[0];
    RtfWebLinkOpener = nullptr;
    MessageBoxHandler = nullptr;
}

// A click ticks a box only on it: on the white below the letter's last line,
// which ends with a box, nothing is ticked.
TEST_F(QuestionViewer, AClickBesideACheckBoxTicksNothing) {
    Load("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Acepto las condiciones "
         "{\\field{\\*\\fldinst {FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres25\\ffdefres0}}}}{\\fldrslt }}\\par}");
    TZQ7RTFPRF w(doc_, state_);
    w.resize(700, 400);
    w.show();
    QApplication::processEvents();
    QTextEdit* e = w.Editor();
    ASSERT_EQ(w.CheckBoxes(), std::vector<bool>{false});
    QTextCursor end(e->document());
    end.movePosition(QTextCursor::End);
    const QRect last = e->cursorRect(end);
    ASSERT_LT(last.bottom() + 60, e->viewport()->height());
    QTest::mouseClick(e->viewport(), Qt::LeftButton, {}, QPoint(10, last.bottom() + 40));
    EXPECT_EQ(w.CheckBoxes(), std::vector<bool>{false});
}

// A question field shows its declared width: 105 twips a character, the
// part its text does not fill painted in the fields' colour; a text longer
// than the width has no box after it. Its start and end marks stand around
// its text and box.
TEST_F(QuestionViewer, FieldWidthBoxFillsTheDeclaredWidth) {
    Load("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Nombre: "
         "{\\field{\\*\\fldinst MERGEFIELD 0040NOMBRE?}{\\fldrslt NOMBRE?}}\\par\\pard Corto: "
         "{\\field{\\*\\fldinst MERGEFIELD 0002CP?}{\\fldrslt CP?}}\\par}");
    TZQ7RTFPRF w(doc_, state_);
    w.resize(900, 400);
    w.show();
    QApplication::processEvents();
    QTextEdit* e = w.Editor();
    const QString text = e->toPlainText();
    QTextCursor c(e->document());
    c.setPosition(text.indexOf("NOMBRE?") + 7);
    const QRect end1 = e->cursorRect(c);
    c.setPosition(text.indexOf("CP?") + 3);
    const QRect end2 = e->cursorRect(c);
    e->setTextCursor(QTextCursor(e->document()));   // no selection over the fields
    QApplication::processEvents();
    const QImage shot = e->viewport()->grab().toImage();
    const double dpi = e->logicalDpiX();
    const int box = int(40 * 105 * dpi / 1440);
    const QColor field(183, 191, 242);
    // Well inside the box after the first field's text, and past its end.
    EXPECT_EQ(QColor(shot.pixel(end1.x() + 20, end1.center().y())), field);
    c.setPosition(text.indexOf("NOMBRE?"));
    const int start1 = e->cursorRect(c).x();
    EXPECT_EQ(QColor(shot.pixel(start1 + box - 3, end1.center().y())), field);
    EXPECT_NE(QColor(shot.pixel(start1 + box + 6, end1.center().y())), field);
    // Two characters' width is less than "CP?": nothing after it.
    EXPECT_NE(QColor(shot.pixel(end2.x() + 6, end2.center().y())), field);
    // Each field stands between its marks, white lines on the fields'
    // colour: right before its text, and after its box or its text.
    auto whiteLineOnField = [&](int from, int to, int y) {
        for (int x = std::max(1, from); x < to && x + 1 < shot.width(); ++x)
            if (QColor(shot.pixel(x, y)) == Qt::white && QColor(shot.pixel(x - 1, y)) == field) return true;
        return false;
    };
    const int y1 = end1.center().y(), y2 = end2.center().y();
    EXPECT_TRUE(whiteLineOnField(start1 - 6, start1, y1));
    EXPECT_NE(QColor(shot.pixel(start1 - 12, y1)), field);
    EXPECT_TRUE(whiteLineOnField(start1 + box, start1 + box + 6, y1));
    EXPECT_FALSE(whiteLineOnField(end1.x() + 6, start1 + box - 1, y1)) << "a mark inside the box";
    EXPECT_TRUE(whiteLineOnField(end2.x(), end2.x() + 6, y2));
}

}  // namespace
