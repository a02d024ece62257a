// A letter's PDF read back by poppler: A4 with the letter's margins, the
// letterhead's "MEMBRETE" on each of at least three pages, the body's text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/TestDirs.h"
#include "richtext/ZQ7WP.h"
#include "richtext/windows/ZQ7RTFED.h"
#include "richtext/windows/ZQ7WPOUT.h"
#include "tests/platform/sql/TestServers.h"

namespace {

namespace fs = std::filesystem;

// QApplication keeps a reference to argc and uses argv for as long as it lives, so these have
// static storage rather than being locals of the test.
int Argc = 1;
char Arg0[] = "test_richtextwin";
char* Argv[] = {Arg0, nullptr};

// Runs the command through the shell and gathers its standard output until fread returns 0. A
// failed popen gives an empty string and the exit status is dropped, so callers judge by the text.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

TEST(DocumentPdf, ThreePagesEachWithTheLetterheadCrosscheck) {
    if (!QApplication::instance()) {
        // The final 0 keeps a platform already set in the environment.
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        new QApplication(Argc, Argv);
    }
    if (access("/usr/bin/pdftotext", X_OK) != 0 || access("/usr/bin/pdfinfo", X_OK) != 0)
        SKIP_OR_FAIL_MISSING("pdftotext and pdfinfo (poppler-utils) are not installed");
    const char* env = std::getenv("ZQ_TEST_DATA");
    const std::string fixture = std::string(env ? env : ZQ_TEST_DATA_DEFAULT) + "/richtext/carta_mano.rtf";
    std::ifstream f(fixture, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    // The fixture is read twice: this parse supplies the margins and header, the editor below the
    // document that is printed.
    TRtfDocument rtf;
    ASSERT_TRUE(rtf.Parse(text));
    const TWPPageLayout page = DocumentPageLayout(rtf);
    // In twips, 1440 to the inch: 1134 is 2 cm and 1417 is 2.5 cm.
    EXPECT_EQ(page.Left, 1134);
    EXPECT_EQ(page.Top, 1417);
    EXPECT_EQ(page.Header, "MEMBRETE");

    TZQ7RTFEDF w(fixture);
    QTextCursor c(w.Editor()->document());
    c.movePosition(QTextCursor::End);
    // Each leading newline starts a new paragraph, so the 120 lines push the letter over several
    // pages.
    for (int i = 1; i <= 120; ++i) c.insertText(QString("\nLinea %1 del detalle del pedido.").arg(i));
    const fs::path pdf = fs::temp_directory_path() / ("zq_wpout_" + std::to_string(getpid()) + ".pdf");
    std::string error;
    ASSERT_TRUE(WriteDocumentPdf(*w.Editor()->document(), page, pdf.string(), &error)) << error;
    const std::string info = Output("pdfinfo '" + pdf.string() + "'");
    const size_t at = info.find("Pages:");
    ASSERT_NE(at, std::string::npos) << info;
    // Skips the six characters of "Pages:"; atoi passes over the blanks that follow.
    const int pages = std::atoi(info.c_str() + at + 6);
    EXPECT_GE(pages, 3) << info;
    EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
    for (int p = 1; p <= pages; ++p) {
        const std::string t = Output("pdftotext -f " + std::to_string(p) + " -l " + std::to_string(p) + " '" +
                                  pdf.string() + "' -");
        // Equal positions put the letterhead ahead of the body: in "\n\nMEMBRETE" both are 2,
        // while text above it would make them differ.
        EXPECT_EQ(t.find("MEMBRETE"), t.find_first_not_of(" \n")) << "page " << p << ":\n" << t;
    }
    const std::string all = Output("pdftotext '" + pdf.string() + "' -");
    EXPECT_NE(all.find("Estimado cliente NOMBRE:"), std::string::npos) << all;
    // The last line inserted, so the end of the document was printed too.
    EXPECT_NE(all.find("Linea 120 del detalle"), std::string::npos);
    // The left margin: 1134 twips are 56.7 points.
    const std::string bbox = Output("pdftotext -bbox -f 1 -l 1 '" + pdf.string() + "' - | grep -m1 '>Estimado<'");
    const size_t x = bbox.find("xMin=\"");
    ASSERT_NE(x, std::string::npos) << bbox;
    // Six characters again, for xMin=" with its quote; atof stops at the closing one.
    const double xMin = std::atof(bbox.c_str() + x + 6);
    EXPECT_NEAR(xMin, 56.7, 2.0) << bbox;
    fs::remove(pdf);
}

}  // namespace
