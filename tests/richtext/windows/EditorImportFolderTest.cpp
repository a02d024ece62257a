// The folder the document editor's import dialog opens in: the folder of the
// last file imported, handed from one editor to the next when it closes;
// never the document's own folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "richtext/windows/ZQ7RTFED.h"

#include "tests/richtext/windows/OffscreenEditor.h"

namespace {

namespace fs = std::filesystem;

using namespace offscreen_editor;

class EditorImportFolder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureApplication();
    }
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zq_impdir_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        for (const char* sub : {"cartas", "modelos", "otros", "privados"}) fs::create_directories(dir_ / sub);
        doc_ = dir_ / "cartas" / "CARTA.RTF";
        std::ofstream(doc_, std::ios::binary) << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard Carta\\par}";
        std::ofstream(dir_ / "modelos" / "AVISO.RTF", std::ios::binary)
            << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\pard Aviso\\par}";
        std::ofstream(dir_ / "otros" / "NOTA.TXT", std::ios::binary) << "Nota\r\n";
        std::ofstream(dir_ / "privados" / "B_SECRETO.TXT", std::ios::binary) << "Secreto\r\n";
        letter_ = ZQ7GLOB->UserLetter;
        ZQ7GLOB->UserLetter = 'A';
        MessageBoxHandler = [this](const std::string& Text, uint8_t, uint16_t, int, const std::string&) {
            said_.push_back(Text);
            return 1;
        };
    }
    void TearDown() override {
        MessageBoxHandler = nullptr;
        ZQ7GLOB->UserLetter = letter_;
        fs::remove_all(dir_);
    }
    std::string Folder(const char* sub) const { return (dir_ / sub).string(); }

    // Clicks the import button and answers the dialog it opens: File is
    // chosen, or the dialog is cancelled when File is empty. Returns the
    // folder the dialog opened in.
    static std::string Import(TZQ7RTFEDF& w, const std::string& File) {
        std::string opened = "(no dialog)";
        QFileDialog* typedInto = nullptr;
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!d) return;
            if (d == typedInto) {
                // Still open after the name and Enter: on a loaded machine the
                // completer takes the Enter, or the folder listed behind the
                // box empties it. The name goes back into the box (selectFile
                // leaves a focused box alone) and is accepted, on every tick
                // until the dialog closes.
                d->findChild<QLineEdit*>("fileNameEdit")->setText(QString::fromStdString(File));
                static_cast<QDialog*>(d)->accept();
                return;
            }
            opened = d->directory().absolutePath().toStdString();
            if (File.empty()) {
                answer.stop();
                d->reject();
                return;
            }
            // The file's full name typed into the name box, then Enter.
            auto* name = d->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            typedInto = d;
            name->setFocus();
            QTest::keyClicks(name, QString::fromStdString(File));
            QTest::keyClick(name, Qt::Key_Return);
        });
        answer.start();
        w.findChild<QPushButton*>("BotoIMPORTAR")->click();
        answer.stop();
        return opened;
    }
    // Cancel, and No to the question about the changes.
    static void CancelWithoutSaving(TZQ7RTFEDF& w) {
        QTimer answer;
        answer.setInterval(20);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            answer.stop();
            box->button(QMessageBox::No)->click();
        });
        answer.start();
        w.findChild<QPushButton*>("BotoCANCELAR")->click();
        answer.stop();
    }

    fs::path dir_, doc_;
    char letter_ = 0;
    std::vector<std::string> said_;
};

TEST_F(EditorImportFolder, StartsInTheLastImportFolderHandedOnAtClosing) {
    {
        TZQ7RTFEDF w(doc_.string());
        w.show();
        EXPECT_NE(Import(w, ""), Folder("cartas"));
        EXPECT_NE(Import(w, Folder("modelos") + "/AVISO.RTF"), Folder("cartas"));
        ASSERT_NE(w.DocumentText().find("Aviso"), std::string::npos);
        // The next import of the same window starts where the last one was.
        EXPECT_EQ(Import(w, ""), Folder("modelos"));
        // OK saves and closes.
        w.findChild<QPushButton*>("BotoACEPTAR")->click();
        ASSERT_TRUE(w.Saved());
    }
    {
        TZQ7RTFEDF w(doc_.string());
        w.show();
        EXPECT_EQ(Import(w, Folder("otros") + "/NOTA.TXT"), Folder("modelos"));
        EXPECT_EQ(Import(w, ""), Folder("otros"));
        {
            // Another editor opened meanwhile starts from the folder handed on so far.
            TZQ7RTFEDF other(doc_.string());
            other.show();
            EXPECT_EQ(Import(other, ""), Folder("modelos"));
        }
        CancelWithoutSaving(w);
        EXPECT_FALSE(w.isVisible());
    }
    {
        TZQ7RTFEDF w(doc_.string());
        w.show();
        EXPECT_EQ(Import(w, ""), Folder("otros"));
    }
}

// Another user's private file is refused before its folder is remembered.
TEST_F(EditorImportFolder, ARefusedPrivateFileLeavesTheFolder) {
    TZQ7RTFEDF w(doc_.string());
    w.show();
    Import(w, Folder("modelos") + "/AVISO.RTF");
    ASSERT_TRUE(said_.empty());
    EXPECT_EQ(Import(w, Folder("privados") + "/B_SECRETO.TXT"), Folder("modelos"));
    ASSERT_EQ(said_.size(), 1u);
    EXPECT_EQ(w.DocumentText().find("Secreto"), std::string::npos);
    EXPECT_EQ(Import(w, ""), Folder("modelos"));
}

}  // namespace
