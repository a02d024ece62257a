// The editor's page set-up and hyperlink dialogs: the defaults are the
// editor's page, paper and margins go into the document and come back, the
// page-number footer; a link changed in place or made of the selection, read
// back by pandoc; the border dialog's rules and its paragraphs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "richtext/ZQ7WP.h"
#include "richtext/ZQ7WPPage.h"
#include "richtext/windows/RtfTextDocument.h"
#include "core/ZQ7DLG.h"
#include "richtext/windows/ZQ7RTFCL.h"
#include "richtext/windows/ZQ7RTFHY.h"
#include "richtext/windows/ZQ7RTFPG.h"
#include "tests/platform/sql/TestServers.h"

namespace {

namespace fs = std::filesystem;

// Kept in static storage because QApplication holds on to both after its constructor returns.
int Argc = 1;
char Arg0[] = "test_richtextwin";
char* Argv[] = {Arg0, nullptr};

class DocumentDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The application has to exist before a test builds its first widget. It is made once,
        // only if no other suite has done so, and kept until the process ends.
        if (!QApplication::instance()) {
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            new QApplication(Argc, Argv);
        }
    }
};

TEST_F(DocumentDialogs, PageSetupDefaultsAreTheEditorsPage) {
    TZQ7RTFPGF dlg;
    // Every value set here differs from the default checked below, so the reset button has to do
    // real work for the test to pass.
    TPageSetupValues odd;
    odd.Paper = 0;
    odd.Width = 150;
    odd.Height = 200;
    odd.Left = 30;
    odd.Landscape = true;
    odd.PageNumbers = true;
    dlg.SetValues(odd);
    // The dialog is never shown: click() sends the button's signal all the same, so no event loop
    // is needed.
    dlg.findChild<QPushButton*>("ValoresIniciales")->click();
    const TPageSetupValues v = dlg.Values();
    EXPECT_EQ(v.Paper, 1);
    EXPECT_FALSE(v.Landscape);
    EXPECT_FALSE(v.PageNumbers);
    const TWPPageLayout p = PageOfSetupValues(v, TWPPageLayout{});
    // 210 x 297 mm in twips, at 1440 / 25.4 for a millimetre: 11905.5 and 16837.8, rounded to
    // 11906 and 16838.
    EXPECT_EQ(p.PaperWidth, 11906);
    EXPECT_EQ(p.PaperHeight, 16838);
    // In the same way 7 mm at the sides give 397, 10 mm at the top 567 and 15 mm at the bottom
    // 850.
    EXPECT_EQ(p.Left, 397);
    EXPECT_EQ(p.Right, 397);
    EXPECT_EQ(p.Top, 567);
    EXPECT_EQ(p.Bottom, 850);
}

struct PageCase {
    const char* name;
    int width, height;   // twips
    bool landscape;
    // 1 is A4, 2 is Letter and 0 is a size of its own.
    int paper;           // the dialog's paper item
    // The paper after a round trip through the dialog, which works in millimetres while the
    // document has twips.
    int backWidth, backHeight;
};

class PageSetupPaper : public DocumentDialogs, public ::testing::WithParamInterface<PageCase> {};

TEST_P(PageSetupPaper, ShownAndWrittenBack) {
    const PageCase& c = GetParam();
    TWPPageLayout page;
    page.PaperWidth = c.width;
    page.PaperHeight = c.height;
    page.Landscape = c.landscape;
    page.Left = 1134;
    const TPageSetupValues v = PageSetupValuesOf(page, false, 1);
    EXPECT_EQ(v.Paper, c.paper);
    EXPECT_EQ(v.Landscape, c.landscape);
    // 1134 twips are 20.0025 mm, so an exact 20.0 shows that the value is rounded on its way to
    // the dialog. Going back, 20 mm are 1133.86 twips, which round to 1134 again, so opening and
    // accepting the dialog does not shift the margin.
    EXPECT_DOUBLE_EQ(v.Left, 20.0);
    TZQ7RTFPGF dlg;
    dlg.SetValues(v);
    const TWPPageLayout back = PageOfSetupValues(dlg.Values(), page);
    EXPECT_EQ(back.PaperWidth, c.backWidth);
    EXPECT_EQ(back.PaperHeight, c.backHeight);
    EXPECT_EQ(back.Landscape, c.landscape);
    EXPECT_EQ(back.Left, 1134);
}

// The sizes are whole millimetres: Letter is 216 x 279 mm, giving 12246 x 15817 twips, and the
// custom page is 150 x 200 mm, giving 8504 x 11339. The landscape row has its sides swapped and
// must still be recognised as A4.
INSTANTIATE_TEST_SUITE_P(Page, PageSetupPaper,
                         ::testing::Values(PageCase{"A4", 11906, 16838, false, 1, 11906, 16838},
                                           PageCase{"A4Landscape", 16838, 11906, true, 1, 16838, 11906},
                                           PageCase{"Letter", 12246, 15817, false, 2, 12246, 15817},
                                           PageCase{"Custom150x200", 8504, 11339, false, 0, 8504, 11339}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DocumentDialogs, PageWordsAndThePageNumberFooterInTheProlog) {
    // The prolog has a paper and a left margin to be replaced, and \marglsxn5, a different word
    // that begins with the same letters as \margl. The replacement has to match whole control
    // words or it would damage this one.
    const std::string prolog = "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\paperw12240\\paperh15840\\margl1800\\marglsxn5 ";
    TWPPageLayout p;
    p.Left = 397;
    p.Landscape = true;
    std::string with = WithPageWords(prolog, p);
    EXPECT_EQ(with.find("\\margl1800"), std::string::npos) << with;
    EXPECT_NE(with.find("\\marglsxn5"), std::string::npos) << with;
    TRtfDocument d;
    // The prolog leaves its group open, so the text and the closing brace are added to make a
    // document that can be parsed.
    ASSERT_TRUE(d.Parse(with + "Texto\\par}"));
    const TWPPageLayout back = DocumentPageLayout(d);
    EXPECT_EQ(back.Left, 397);
    // The layout's default paper has replaced the 12240 of the prolog. Width and landscape are
    // written independently: the flag does not swap the sides.
    EXPECT_EQ(back.PaperWidth, 11906);
    EXPECT_TRUE(back.Landscape);
    EXPECT_FALSE(HasFooter(with));
    with = WithPageNumberFooter(with);
    EXPECT_TRUE(HasFooter(with));
    // The functions return a new string and leave their argument alone, so "with" still has its
    // footer in the checks that follow.
    EXPECT_FALSE(HasFooter(WithoutFooter(with)));
    // A footer must not be taken for a header, and each remover has to undo what its counterpart
    // added.
    EXPECT_FALSE(HasHeader(with));
    EXPECT_TRUE(HasHeader(WithLetterheadMark(with)));
    EXPECT_FALSE(HasHeader(WithoutHeaders(WithLetterheadMark(with))));
}

std::string Pandoc(const std::string& rtf) {
    // The process number keeps test programs running side by side from writing over each other's
    // file.
    const fs::path f = fs::temp_directory_path() / ("zq_link_" + std::to_string(getpid()) + ".rtf");
    // The temporary stream closes at the end of the statement, so pandoc finds the whole file. If
    // pandoc fails the result is empty, and the caller's searches for the links fail with it.
    std::ofstream(f, std::ios::binary) << rtf;
    std::string out;
    if (FILE* p = popen(("pandoc -f rtf -t markdown '" + f.string() + "' 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    fs::remove(f);
    return out;
}

// The dialog answered by a timer once it is up.
void Answer(TZQ7RTFHYF& dlg, const QString& link, bool ok) {
    // The zero timer fires only when the dialog's event loop runs, after this function has
    // returned, so the text and the flag are captured by value. The dialog is held by reference
    // and is also the timer's context, so the call is dropped if the dialog goes first.
    QTimer::singleShot(0, &dlg, [&dlg, link, ok] {
        dlg.Link()->setText(link);
        dlg.findChild<QPushButton*>(ok ? "BotoAceptar" : "BotoCancelar")->click();
    });
}

TEST_F(DocumentDialogs, HyperlinkMadeOfTheSelectionAndChangedInPlaceCrosscheck) {
    if (access("/usr/bin/pandoc", X_OK) != 0) SKIP_OR_FAIL_MISSING("pandoc is not installed");
    TRtfDocument rtf;
    ASSERT_TRUE(rtf.Parse("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard Visite nuestra web y "
                          "{\\field{\\*\\fldinst{HYPERLINK \"http://viejo.korvaxa.es\"}}{\\fldrslt{escr\\'edbanos}}}."
                          "\\par}"));
    QTextEdit edit;
    TRtfEditState state;
    // The same state is handed to the dialogs and to the conversion back at the end, so it has to
    // live as long as the document does.
    RtfToTextDocument(rtf, *edit.document(), state);
    // A new link around "nuestra web".
    QTextCursor c(edit.document());
    const int at = edit.toPlainText().indexOf("nuestra web");
    c.setPosition(at);
    // "nuestra web" is 11 characters long; keeping the anchor makes it a selection.
    c.setPosition(at + 11, QTextCursor::KeepAnchor);
    // The editor works on its own copy of the cursor, so moving this one has no effect until it is
    // set again.
    edit.setTextCursor(c);
    {
        TZQ7RTFHYF dlg;
        dlg.Editor = &edit;
        dlg.State = &state;
        Answer(dlg, "http://www.korvaxa.es", true);
        EXPECT_TRUE(dlg.Execute());
    }
    // The link read from the file: its target shown and changed, no text added.
    const QString before = edit.toPlainText();
    // Two characters into the link's text and without a selection, so the dialog has to find the
    // whole link from the cursor alone.
    c.setPosition(edit.toPlainText().indexOf("escr") + 2);
    edit.setTextCursor(c);
    {
        TZQ7RTFHYF dlg;
        dlg.Editor = &edit;
        dlg.State = &state;
        QString shown;
        // Queued before Answer's timer, so it reads the target the dialog opened with before that
        // is overwritten.
        QTimer::singleShot(0, &dlg, [&] { shown = dlg.Link()->text(); });
        Answer(dlg, "mailto:info@korvaxa.es", true);
        EXPECT_TRUE(dlg.Execute());
        EXPECT_EQ(shown.toStdString(), "http://viejo.korvaxa.es");
    }
    // Only the target may change; a dialog that inserted the link as new text would make the
    // document longer.
    EXPECT_EQ(edit.toPlainText(), before);
    // Cancel changes nothing.
    {
        TZQ7RTFHYF dlg;
        dlg.Editor = &edit;
        dlg.State = &state;
        Answer(dlg, "http://otro.es", false);
        EXPECT_FALSE(dlg.Execute());
    }
    const std::string md = Pandoc(TextDocumentToRtf(*edit.document(), state));
    EXPECT_NE(md.find("[nuestra web](http://www.korvaxa.es)"), std::string::npos) << md;
    EXPECT_NE(md.find("(mailto:info@korvaxa.es)"), std::string::npos) << md;
    // The old target must be gone from the file, not just hidden behind the new one, and the
    // cancelled target must not have got in.
    EXPECT_EQ(md.find("viejo"), std::string::npos) << md;
    EXPECT_EQ(md.find("otro"), std::string::npos) << md;
}

}  // namespace

namespace {

// The border dialog's rules: Dotted limits the width to 20 twips and locks
// it, Double unchecks Dotted, no shading colour means no percentage, "all"
// sets the four sides.
TEST_F(DocumentDialogs, BorderDialogRules) {
    TZQ7WPParagraphBord dlg;
    TWPBorders b;
    // Twice the limit for dotted lines, so that checking Dotted has to bring the width down.
    b.Width = 40;
    b.Shading = 3;
    b.ShadingPercent = 30;
    dlg.SetBorders(b);
    auto* dotted = dlg.findChild<QCheckBox*>("Dotted");
    auto* dbl = dlg.findChild<QCheckBox*>("Ndouble");
    auto* width = dlg.findChild<QSpinBox*>("vePenWidth");
    dotted->setChecked(true);
    EXPECT_EQ(width->value(), 20);
    EXPECT_FALSE(width->isEnabled());
    // Double and Dotted exclude each other, and losing Dotted also unlocks the width.
    dbl->setChecked(true);
    EXPECT_FALSE(dotted->isChecked());
    EXPECT_TRUE(width->isEnabled());
    dlg.findChild<QPushButton*>("cbxAll")->click();
    // The sides are one bit each, so all four give 1 + 2 + 4 + 8 = 15.
    EXPECT_EQ(dlg.Borders().Sides, 15);
    // The percentage set at the start is still there while a shading colour is chosen; picking the
    // first entry, no colour, turns it to 0.
    EXPECT_EQ(dlg.Borders().ShadingPercent, 30);
    dlg.findChild<QComboBox*>("cbxShading")->setCurrentIndex(0);
    EXPECT_EQ(dlg.Borders().ShadingPercent, 0);
}

// OK writes the borders into the paragraphs of the selection; in a table,
// into every cell, a colour for each side, the colours joining the
// document's colour table.
TEST_F(DocumentDialogs, BorderDialogOnParagraphsAndTables) {
    TRtfDocument rtf;
    ASSERT_TRUE(rtf.Parse("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\pard\\qc Primero\\par\\pard Segundo\\par"
                          "\\trowd\\cellx2000\\cellx4000 A\\cell B\\cell\\row\\pard Fin\\par}"));
    QTextEdit edit;
    TRtfEditState state;
    RtfToTextDocument(rtf, *edit.document(), state);
    QTextCursor c(edit.document());
    c.setPosition(0);
    // The selection ends inside "Segundo", yet the border goes to that whole paragraph.
    c.setPosition(edit.toPlainText().indexOf("Segundo") + 2, QTextCursor::KeepAnchor);
    edit.setTextCursor(c);
    TZQ7WPParagraphBorderDlg launcher;
    launcher.EditBox = &edit;
    launcher.State = &state;
    // Execute blocks while its dialog is open, so the answer is queued first and finds the dialog
    // as the active modal widget.
    QTimer::singleShot(0, [] {
        auto* d = QApplication::activeModalWidget();
        EXPECT_EQ(d->findChild<QLabel*>("Titol")->text(), QString::fromUtf8("P\xC3\xA1rrafos"));
        d->findChild<QPushButton*>("drBox")->click();
        d->findChild<QPushButton*>("OK")->click();
    });
    EXPECT_TRUE(launcher.Execute());
    std::string out = TextDocumentToRtf(*edit.document(), state);
    // The centring of the first paragraph has to survive next to the new border, which is drawn
    // with the dialog's starting width of 15 twips.
    EXPECT_NE(out.find("{\\pard\\qc\\box\\brdrs\\brdrw15 Primero\\par}"), std::string::npos) << out;
    EXPECT_NE(out.find("{\\pard\\box\\brdrs\\brdrw15 Segundo\\par}"), std::string::npos) << out;
    // "Fin" lies outside the selection and must stay without a border.
    EXPECT_EQ(out.find("box\\brdrs\\brdrw15 Fin"), std::string::npos) << out;
    // In the table: the cells' dialog, no box; all sides, red on top, blue below.
    c.setPosition(edit.toPlainText().indexOf("A"));
    // The same launcher is used again; with the cursor now in a cell it opens the dialog for
    // cells.
    edit.setTextCursor(c);
    QTimer::singleShot(0, [] {
        auto* d = QApplication::activeModalWidget();
        EXPECT_EQ(d->findChild<QLabel*>("Titol")->text(), "Celdas");
        EXPECT_TRUE(d->findChild<QPushButton*>("drBox")->isHidden());
        d->findChild<QPushButton*>("cbxAll")->click();
        auto* top = d->findChild<QComboBox*>("btnTColor");
        // findData looks for the entry's value, not its place in the list. These values belong to
        // the dialog: 6 is red and 2 is blue, whatever number the colours get in the document.
        top->setCurrentIndex(top->findData(6));
        auto* bottom = d->findChild<QComboBox*>("btnBColor");
        bottom->setCurrentIndex(bottom->findData(2));
        d->findChild<QPushButton*>("OK")->click();
    });
    EXPECT_TRUE(launcher.Execute());
    out = TextDocumentToRtf(*edit.document(), state);
    // The document had no colour table, so red becomes entry 1 and blue entry 2; the empty entry
    // before the first semicolon is number 0, the automatic colour.
    EXPECT_NE(out.find("{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"), std::string::npos) << out;
    // The sides come in the order left, top, right, bottom. Left and right have no \brdrcf because
    // no colour was chosen for them.
    EXPECT_NE(out.find("\\clbrdrl\\brdrs\\brdrw15\\clbrdrt\\brdrs\\brdrw15\\brdrcf1\\clbrdrr\\brdrs\\brdrw15"
                       "\\clbrdrb\\brdrs\\brdrw15\\brdrcf2\\cellx2000"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" A\\cell B\\cell\\row"), std::string::npos) << out;
    // Opened again, the dialog shows the cells' colours; SAL changes nothing.
    QTimer::singleShot(0, [] {
        auto* d = QApplication::activeModalWidget();
        EXPECT_EQ(d->findChild<QComboBox*>("btnTColor")->currentData().toInt(), 6);
        EXPECT_EQ(d->findChild<QComboBox*>("btnBColor")->currentData().toInt(), 2);
        // A side without a colour comes back as -1, which shows that the missing colour is kept
        // apart from a real one.
        EXPECT_EQ(d->findChild<QComboBox*>("btnLColor")->currentData().toInt(), -1);
        d->findChild<QPushButton*>("SAL")->click();
    });
    EXPECT_FALSE(launcher.Execute());
    // The whole file is compared with the one written before, so a cancelled dialog may not leave
    // even an extra colour behind.
    EXPECT_EQ(TextDocumentToRtf(*edit.document(), state), out);
}

}  // namespace
