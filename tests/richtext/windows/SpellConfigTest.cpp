// The spelling configuration window on the real dictionaries: the options and
// the language reach the options file with OK, the personal dictionary of the
// chosen language keeps its words whether OK or SAL, and a new speller reads both.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/WinPath.h"
#include "richtext/ZQ7SPEL.h"
#include "richtext/windows/ZQ7SPELC.h"

namespace {

namespace fs = std::filesystem;

// Drives the configuration window through its child widgets, then compares the files it leaves in
// a temporary folder byte for byte. The fixture redirects drive C and the global settings to that
// folder before a speller is created, so both tests start without saved files. Each test closes
// the window inside an inner block and examines the speller and the files afterwards. One test
// leaves through Accept and ConfigSaved, the other through reject.
int Argc = 1;
char Arg0[] = "test_richtextwin";
// QApplication keeps references to the argument count and array, so they must live as long as it
// does.
char* Argv[] = {Arg0, nullptr};

// Binary mode keeps the \r\n endings that the tests compare; a file that cannot be opened gives an
// empty string.
std::string ReadFile(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

class SpellConfigWindow : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            // The final 0 keeps a platform already set in the environment.
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            new QApplication(Argc, Argv);
        }
    }
    void SetUp() override {
        ASSERT_TRUE(SpellingModulePresent()) << "hunspell-es and hunspell-ca are not installed (scripts/setup.sh)";
        root_ = fs::temp_directory_path() / ("zq_spelc_" + std::to_string(getpid()));
        // The name holds only the process id, so both tests of one run use the same folder and it
        // must be emptied first.
        fs::remove_all(root_);
        fs::create_directories(root_ / "KORVO");
        SetDriveFolder('C', root_.string());
        auto& g = *ZQ7GLOB;
        g.DataRoot = "C:\\KORVO\\";
        g.UserLetter = 'X';
        // The starting language; the second test, which never changes it, finds its words in
        // ZQ7SPELX1.ADU, while choosing language 2 leads to ZQ7SPELX2.ADU.
        g.LanguageNumber = 1;
    }
    void TearDown() override {
        SetDriveFolder('C', "");
        fs::remove_all(root_);
    }
    fs::path root_;
};

QCheckBox* Check(TZQ7SPELCF& w, const char* name) { return w.findChild<QCheckBox*>(name); }

TEST_F(SpellConfigWindow, OkStoresOptionsLanguageAndWordsForTheNextSpeller) {
    TZQ9CorrectorOrtografic checker;
    ASSERT_TRUE(checker.CreateSpeller());
    {
        TZQ7SPELCF w(*checker.Speller);
        // The defaults (441) as the check boxes show them.
        EXPECT_FALSE(Check(w, "CheckIgnoraMaius")->isChecked());
        EXPECT_TRUE(Check(w, "CheckIgnoraPalNumeros")->isChecked());
        EXPECT_EQ(w.ComboIdiomas->currentText().toStdString(), "Espa\xC3\xB1ol");
        Check(w, "CheckIgnoraMaius")->setChecked(true);
        Check(w, "CheckIgnoraPalNumeros")->setChecked(false);
        w.ComboIdiomas->setCurrentIndex(w.ComboIdiomas->findText(QString::fromUtf8("Catal\xC3\xA0")));
        EXPECT_EQ(w.SelectedLanguage(), 2);
        // An excluded word cannot be added until it is no longer excluded.
        w.EditPalExcluidas->setText("Korvana");
        w.BotoPalExcluidasAnadir->click();
        w.EditPalAnadidas->setText("Korvana");
        EXPECT_FALSE(w.BotoPalAnadidasAnadir->isEnabled());
        // Typing a word already in the list is what enables its delete button.
        w.EditPalExcluidas->setText("Korvana");
        EXPECT_TRUE(w.BotoPalExcluidasBorrar->isEnabled());
        w.BotoPalExcluidasBorrar->click();
        w.EditPalAnadidas->setText("Korvana");
        ASSERT_TRUE(w.BotoPalAnadidasAnadir->isEnabled());
        w.BotoPalAnadidasAnadir->click();
        EXPECT_EQ(w.LVPalAnadidas->count(), 1);
        w.Accept();
        checker.ConfigSaved(*checker.Speller);
    }
    const std::string cfg = ReadFile(root_ / "KORVO" / "ZQ7SPELX.CFG");
    for (const char* key : {"_soUpcase=+\r\n", "_soNumbers=-\r\n", "_Main_0=ZQ7SPEL2.ADM\r\n",
                            "_ActiveCustom=ZQ7SPELX2.ADU\r\n", "_Custom_0=ZQ7SPELX2.ADU\r\n", "_soHTML=+\r\n"})
        EXPECT_NE(cfg.find(key), std::string::npos) << key << "\n" << cfg;
    EXPECT_EQ(ReadFile(root_ / "KORVO" / "ZQ7SPELX2.ADU"), "ZQ7SPEL ADU 1\r\n+Korvana\r\n");

    // The old speller is dropped first, so that what follows comes from the saved files and not
    // from memory.
    checker.FreeSpeller();
    ASSERT_TRUE(checker.CreateSpeller());
    EXPECT_EQ(checker.MainDictionaryName(), "ZQ7SPEL2.ADM");
    // The mask tests both options at once: soUpcase must be set and soNumbers clear.
    EXPECT_EQ(checker.Speller->Configuration.Options & (soUpcase | soNumbers), soUpcase);
    EXPECT_TRUE(checker.Speller->IsWordCorrect("Korvana"));
    // Byte B7 is the middle dot in the ANSI code page, so this Catalan word is passed as
    // single-byte text, unlike the UTF-8 used for the widgets.
    EXPECT_TRUE(checker.Speller->IsWordCorrect("col\xB7legi"));
}

TEST_F(SpellConfigWindow, SalKeepsTheOptionsButTheEditedDictionary) {
    TZQ9CorrectorOrtografic checker;
    ASSERT_TRUE(checker.CreateSpeller());
    {
        TZQ7SPELCF w(*checker.Speller);
        Check(w, "CheckPalRepe")->setChecked(true);
        w.EditAutoCorreccionReemplazar->setText("qeu");
        w.EditAutoCorreccionCon->setText("que");
        w.BotoAutoCorreccionAnadir->click();
        // ConfigSaved is not called on this path, yet the replacement pair must still reach the
        // disk.
        w.reject();
    }
    EXPECT_EQ(checker.Speller->Configuration.Options, DefaultSpellOptions);
    EXPECT_FALSE(fs::exists(root_ / "KORVO" / "ZQ7SPELX.CFG"));
    // A replacement is stored as "=", the typed text, a tab and the correction, where an added
    // word has "+".
    EXPECT_EQ(ReadFile(root_ / "KORVO" / "ZQ7SPELX1.ADU"), "ZQ7SPEL ADU 1\r\n=qeu\tque\r\n");
}

}  // namespace
