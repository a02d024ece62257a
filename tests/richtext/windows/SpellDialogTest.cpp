// The spelling check dialog over an editor on the real Spanish dictionary:
// Change acts on the word where the check stopped (a word that occurs twice
// in the line, a repeated word), the word or the whole line edited in the
// context, and a repeated word offers only Change and Ignore.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>

#include <filesystem>
#include <string>

#include "platform/rtl/CodePage.h"
#include "richtext/ZQ7SPEL.h"
#include "richtext/windows/RtfTextDocument.h"
#include "richtext/windows/ZQ7SPELV.h"

namespace {

namespace fs = std::filesystem;

int Argc = 1;
char Arg0[] = "test_richtextwin";
char* Argv[] = {Arg0, nullptr};

class SpellDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            new QApplication(Argc, Argv);
        }
    }
    void SetUp() override {
        ASSERT_TRUE(SpellingModulePresent()) << "hunspell-es and hunspell-ca are not installed (scripts/setup.sh)";
        speller_.Configuration = DefaultSpellConfiguration(1, false);
        speller_.Configuration.Options |= soRepeated;
        speller_.Configuration.ActiveCustom =
            (fs::temp_directory_path() / ("zq_speldlg_" + std::to_string(getpid())) / "X.ADU").string();
        ASSERT_TRUE(speller_.Load());
    }
    TZQ7Speller speller_;
};

enum class Act { Suggestion, EditWord, EditLine, Ignore };

struct ChangeCase {
    const char* name;
    const char* text;      // UTF-8
    int caret;             // where F2 was pressed
    const char* stopsAt;   // the word the dialog shows first
    bool repeated;
    Act act;
    const char* edit;      // the context's text for the edits
    const char* result;    // the editor's text after the action
};

class SpellDialogChange : public SpellDialog, public ::testing::WithParamInterface<ChangeCase> {};

TEST_P(SpellDialogChange, ActsOnTheWordWhereTheCheckStopped) {
    const ChangeCase& c = GetParam();
    QTextEdit edit;
    edit.setPlainText(QString::fromUtf8(c.text));
    QTextCursor cur = edit.textCursor();
    cur.setPosition(c.caret);
    edit.setTextCursor(cur);
    TZQ7SPELVF dlg(&edit, speller_);
    dlg.ShowEndMessage = false;
    ASSERT_TRUE(dlg.Next());
    EXPECT_EQ(dlg.Word(), Utf8ToAnsi(c.stopsAt));
    EXPECT_EQ(dlg.Repeated(), c.repeated);
    // The context selects the word where it stands in the line.
    EXPECT_EQ(dlg.Context()->selectionStart(), edit.textCursor().selectionStart() - edit.textCursor().block().position());
    auto* change = dlg.findChild<QPushButton*>("ChangeButton");
    switch (c.act) {
        case Act::Suggestion: break;
        case Act::EditWord:
        case Act::EditLine: dlg.Context()->setText(QString::fromUtf8(c.edit)); break;
        case Act::Ignore: dlg.findChild<QPushButton*>("IgnoreButton")->click(); break;
    }
    if (c.act != Act::Ignore) {
        ASSERT_TRUE(change->isEnabled());
        change->click();
    }
    EXPECT_EQ(edit.toPlainText().toStdString(), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Spelling, SpellDialogChange,
    ::testing::Values(
        // The caret on the second of two equal misspelt words: that one changes.
        ChangeCase{"SecondOfTwoEqualWords", "la factrua y la factrua", 17, "factrua", false, Act::Suggestion, "",
                   "la factrua y la factura"},
        ChangeCase{"FirstOfTwoEqualWords", "la factrua y la factrua", 0, "factrua", false, Act::Suggestion, "",
                   "la factura y la factrua"},
        // A repeated word: Change deletes the repetition, not the first word.
        ChangeCase{"RepeatedWordDeletesTheRepetition", "env\xC3\xADo la la carta", 0, "la", true, Act::Suggestion, "",
                   "env\xC3\xADo la carta"},
        ChangeCase{"RepeatedWordIgnored", "la la carta", 0, "la", true, Act::Ignore, "", "la la carta"},
        // The second occurrence edited in the context changes that one.
        ChangeCase{"EditedSecondOccurrence", "la factrua y la factrua", 13, "factrua", false, Act::EditWord,
                   "la factrua y la facturas", "la factrua y la facturas"},
        // Text outside the word edited: the whole line is replaced.
        ChangeCase{"EditedLine", "una factrua\nsegunda", 0, "factrua", false, Act::EditLine, "otra factura",
                   "otra factura\nsegunda"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpellDialog, ARepeatedWordOffersOnlyChangeAndIgnore) {
    QTextEdit edit;
    edit.setPlainText("la la carta");
    TZQ7SPELVF dlg(&edit, speller_);
    dlg.ShowEndMessage = false;
    ASSERT_TRUE(dlg.Next());
    EXPECT_TRUE(dlg.Repeated());
    EXPECT_FALSE(dlg.Context()->isEnabled());
    for (const char* off : {"IgnoreAllButton", "AddButton", "ChangeAllButton", "AutoCorrectButton"})
        EXPECT_FALSE(dlg.findChild<QPushButton*>(off)->isEnabled()) << off;
    for (const char* on : {"IgnoreButton", "ChangeButton"})
        EXPECT_TRUE(dlg.findChild<QPushButton*>(on)->isEnabled()) << on;
    ASSERT_EQ(dlg.Suggestions()->count(), 1);
    EXPECT_EQ(dlg.Suggestions()->item(0)->text().toStdString(), "la");
}

// A merge field's name stands for the data it takes: live spelling leaves
// it unmarked and the check passes over it, while a misspelled word beside
// it is still marked and stopped at.
TEST_F(SpellDialog, AMergeFieldIsNoWordToCheck) {
    QTextEdit edit;
    edit.setPlainText(QString::fromUtf8("Estimado xqzpersona: gracias por su pedidoo."));
    QTextCursor field(edit.document());
    field.setPosition(9);
    field.setPosition(19, QTextCursor::KeepAnchor);  // "xqzpersona"
    QTextCharFormat f;
    f.setProperty(RtfFieldProperty, true);
    field.mergeCharFormat(f);
    TEditorSpelling spelling(&edit);
    spelling.SetLiveSpeller(&speller_);
    QApplication::processEvents();
    std::vector<std::pair<int, int>> marked;
    for (const QTextLayout::FormatRange& r : edit.document()->firstBlock().layout()->formats())
        if (r.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline) marked.push_back({r.start, r.length});
    EXPECT_EQ(marked, (std::vector<std::pair<int, int>>{{36, 7}}));  // "pedidoo" alone
    spelling.SetLiveSpeller(nullptr);
    QTextCursor start = edit.textCursor();
    start.setPosition(0);
    edit.setTextCursor(start);
    TZQ7SPELVF dlg(&edit, speller_);
    dlg.ShowEndMessage = false;
    ASSERT_TRUE(dlg.Next());
    EXPECT_EQ(dlg.Word(), "pedidoo");
}

}  // namespace
