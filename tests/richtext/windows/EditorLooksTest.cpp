// The document editor's own looks on Qt's offscreen platform: its buttons'
// hints come from the program's Spanish and Catalan text catalogues, the
// line-spacing box draws each item's picture and text where they belong in
// the field's colours, and F1 asks for help 169 while the default-footer
// button is shown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTextEdit>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controls/windows/ZQ7BOTO.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "richtext/windows/ZQ7RTFED.h"

#include "tests/richtext/windows/OffscreenEditor.h"

namespace {

namespace fs = std::filesystem;

using namespace offscreen_editor;

class EditorLooks : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureApplication();
    }
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zq_edlook_" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        file_ = dir_ / "CARTA.RTF";
        std::ofstream(file_, std::ios::binary)
            << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n{\\pard Estimado cliente:\\par}\r\n}";
        InitZQ7GLOB();
        MessageBoxHandler = [this](const std::string& Text, uint8_t, uint16_t, int, const std::string&) {
            said_.push_back(Text);
            return 1;
        };
    }
    void TearDown() override {
        MessageBoxHandler = nullptr;
        HelpContextHook = nullptr;
        InitZQ7GLOB();
        fs::remove_all(dir_);
    }
    // The program's catalogue of Language (1 Spanish, 2 Catalan), as built beside the programs.
    void Load(int Language) {
        ZQ7GLOB->SetProgramCode("VL");
        ZQ7GLOB->HostProgramCode = "VL";
        ZQ7GLOB->Idioma->LoadLanguage("TR", false, Language);
        ASSERT_TRUE(ZQ7GLOB->Idioma->HasLibrary()) << "the built catalogue TRVLNG0" << Language << ".DLL";
    }
    static std::string Hint(const QWidget& Window, const char* Name) {
        const auto* w = Window.findChild<QWidget*>(QString::fromLatin1(Name));
        return w ? w->toolTip().toStdString() : std::string("(no ") + Name + ")";
    }
    fs::path dir_, file_;
    std::vector<std::string> said_;
};

struct THintCase {
    const char* Button;
    const char* Spanish;
    const char* Catalan;
};

// A text's hint part (after "|"), the whole text where it has none, or the
// part after "=" of the formatting commands' texts.
const THintCase kHints[] = {
    {"BotoPAGINA", "Configurar la página", "Configurar la pàgina"},
    {"BotoMEMBRETE", "Poner el membrete", "Posar el membret"},
    {"BotoCAMPOS", "Insertar un campo de combinación", "Inserir un camp de combinació"},
    {"BotoGRAFICO", "Insertar una imagen", "Inserir una imatge"},
    {"BotoTABLA", "Insertar una tabla", "Inserir una taula"},
    {"BotoLINK", "Insertar un hipervínculo", "Inserir un hipervincle"},
    {"BotoIMPORTAR", "Importar un documento", "Importar un document"},
    {"BotoEXPORTAR", "Exportar el documento", "Exportar el document"},
    {"BotoDefectoPIE", "Recuperar el original por defecto", "Recuperar l'original per defecte"},
    {"BotoZOOMOUT", "Reducir el zoom", "Reduir el zoom"},
    {"BotoZOOMIN", "Ampliar el zoom", "Ampliar el zoom"},
    {"BotoSENCER", "Ver la página entera", "Veure la pàgina sencera"},
    {"BotoLINIA", "Ajustar al ancho de la página", "Ajustar a l'amplada de la pàgina"},
    {"BotoREAL", "Ver a tamaño real", "Veure a mida real"},
    {"BotoPREVIEW", "Ver en pantalla", "Veure en pantalla"},
    {"BotoACEPTAR", "Guardar los cambios", "Desar els canvis"},
    {"BotoCANCELAR", "Salir", "Sortir"},
};

TEST_F(EditorLooks, ButtonHintsAreTheCataloguesTexts) {
    for (const int language : {1, 2}) {
        Load(language);
        TZQ7RTFEDF w(file_.string());
        for (const THintCase& c : kHints)
            EXPECT_EQ(Hint(w, c.Button), language == 1 ? c.Spanish : c.Catalan) << c.Button << " in " << language;
        // With the letterhead shown the button offers to take it out.
        w.ToggleLetterhead();
        EXPECT_EQ(Hint(w, "BotoMEMBRETE"), language == 1 ? "Quitar el membrete" : "Treure el membret");
        w.ToggleLetterhead();
        EXPECT_EQ(Hint(w, "BotoMEMBRETE"), language == 1 ? "Poner el membrete" : "Posar el membret");
        w.Editor()->document()->setModified(false);
    }
    // The catalogue's numbers mode shows each hint's text number.
    ZQ7GLOB->Idioma->Mode = 2;
    TZQ7RTFEDF w(file_.string());
    EXPECT_EQ(Hint(w, "BotoPAGINA"), "4414");
    EXPECT_EQ(Hint(w, "BotoLINK"), "4320");
    EXPECT_EQ(Hint(w, "BotoDefectoPIE"), "347");
}

bool Black(const QColor& c) { return c.red() < 40 && c.green() < 40 && c.blue() < 40; }
bool Navy(const QColor& c) { return c.red() < 40 && c.green() < 40 && c.blue() > 120 && c.blue() < 200; }

// Each item drawn alone: the field's colour (a colour of the program's
// settings: blue, green, red as the colour words hold them), the disabled
// field's colour, or the highlight; the picture 3 pixels in and centred in
// height, its lines further apart item by item; the text from 20 pixels on.
TEST_F(EditorLooks, LineSpacingItemsShowTheirPictureAndText) {
    ZQ7GLOB->FieldBackColour = 0x00C0FFC0;     // green
    ZQ7GLOB->FocusedFieldColour = 0x00A0A0FF;  // pink
    TZQ7RTFEDF w(file_.string());
    auto* box = w.findChild<QComboBox*>("Interlineat");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->width(), 76);
    ASSERT_EQ(box->count(), 5);
    QAbstractItemDelegate* delegate = box->itemDelegate();
    const QColor highlight = box->palette().color(QPalette::Highlight);
    struct TState {
        QStyle::State State;
        QColor Back;
    };
    const TState states[] = {{QStyle::State_Enabled, QColor(0xC0, 0xFF, 0xC0)},
                             {QStyle::State_None, QColor(0xFF, 0xA0, 0xA0)},
                             {QStyle::State_Enabled | QStyle::State_Selected, highlight}};
    for (const TState& s : states) {
        int lastGap = 0;
        for (int item = 0; item < 5; ++item) {
            const QModelIndex index = box->model()->index(item, 0);
            QStyleOptionViewItem o;
            o.font = box->font();
            o.palette = box->palette();
            o.state = s.State;
            EXPECT_EQ(delegate->sizeHint(o, index).height(), QFontMetrics(box->font()).height() + 3);
            // Taller than the list's rows, so that the centring shows.
            const int height = 30;
            o.rect = QRect(0, 0, 76, height);
            QImage shot(76, height, QImage::Format_RGB32);
            shot.fill(QColor(0x12, 0x34, 0x56));
            {
                QPainter p(&shot);
                delegate->paint(&p, o, index);
            }
            const std::string what = "item " + std::to_string(item) + " state " + std::to_string(s.State.toInt());
            EXPECT_EQ(shot.pixelColor(75, 0), s.Back) << what;
            EXPECT_EQ(shot.pixelColor(0, height - 1), s.Back) << what;
            // Nothing but the background in the first three columns.
            for (int x = 0; x < 3; ++x)
                for (int y = 0; y < height; ++y) ASSERT_EQ(shot.pixelColor(x, y), s.Back) << what << " at " << x << "," << y;
            // The picture's three lines across column 12, evenly apart.
            std::vector<int> lines;
            for (int y = 0; y < height; ++y)
                if (Black(shot.pixelColor(12, y))) lines.push_back(y);
            ASSERT_EQ(lines.size(), 3u) << what;
            const int gap = lines[1] - lines[0];
            EXPECT_EQ(lines[2] - lines[1], gap) << what;
            EXPECT_GT(gap, lastGap) << what << ": wider spacing, lines further apart";
            lastGap = gap;
            EXPECT_NEAR((lines[0] + lines[2]) / 2.0, (height - 1) / 2.0, 1.0) << what << ": centred in height";
            int navy = 0;
            for (int x = 3; x < 17; ++x)
                for (int y = 0; y < height; ++y) navy += Navy(shot.pixelColor(x, y));
            EXPECT_GT(navy, 5) << what;
            // The text starts 20 pixels in: no ink from 17 to 19, some from 20 on.
            int first = -1;
            for (int x = 17; x < 76 && first < 0; ++x)
                for (int y = 0; y < height; ++y)
                    if (shot.pixelColor(x, y) != s.Back) {
                        first = x;
                        break;
                    }
            EXPECT_GE(first, 20) << what;
            EXPECT_LE(first, 23) << what;
        }
    }
    // The closed box shows the chosen item's picture too.
    box->setCurrentIndex(4);
    const QImage face = box->grab().toImage();
    int navy = 0;
    for (int x = 0; x < face.width(); ++x)
        for (int y = 0; y < face.height(); ++y) navy += Navy(face.pixelColor(x, y));
    EXPECT_GT(navy, 5);
}

// F1 in the document: help 169 while the default-footer button is shown,
// the help's contents (1) when it is hidden.
TEST_F(EditorLooks, HelpIs169WhileTheDefaultFooterButtonIsShown) {
    std::vector<int> asked;
    HelpContextHook = [&asked](int Context) { asked.push_back(Context); };
    TZQ7RTFEDF w(file_.string());
    auto* footer = w.findChild<QPushButton*>("BotoDefectoPIE");
    ASSERT_NE(footer, nullptr);
    const std::pair<bool, int> cases[] = {{true, 169}, {false, 1}, {true, 169}};
    for (const auto& [shown, context] : cases) {
        footer->setVisible(shown);
        EXPECT_EQ(w.HelpContext(), shown ? 169 : 0);
        asked.clear();
        QTest::keyClick(w.Editor(), Qt::Key_F1);
        EXPECT_EQ(asked, std::vector<int>{context}) << "shown " << shown;
    }
}

}  // namespace
