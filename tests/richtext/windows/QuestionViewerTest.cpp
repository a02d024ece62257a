// The viewer of a merged letter's question fields, with key events: only the
// fields whose names end in "?" take typed text, Tab, Enter and the arrows
// move between them, the answers go after the marks of the merge's list, and
// SAL leaves the list as it was.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QtTest/QTest>

#include <string>
#include <vector>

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

}  // namespace
