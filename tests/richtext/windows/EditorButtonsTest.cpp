// The document editor's picture, zoom and line-spacing buttons on Qt's
// offscreen platform: pictures written by ImageMagick and Python kept in the
// saved RTF (pandoc reads their size back) and shown again when the letter
// is opened; the zoom buttons' limits; line spacing as written and shown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/TestDirs.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/WinPath.h"
#include "richtext/windows/ZQ7RTFED.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7TAULA.h"
#include "tests/platform/sql/TestServers.h"
#include "tests/richtext/windows/OffscreenEditor.h"

namespace {

namespace fs = std::filesystem;

using namespace offscreen_editor;

// A Windows bitmap (40 x 20, 96 dots per inch) and an enhanced metafile
// whose frame is 2 x 1 inches, each written byte by byte by Python.
const char* kWriters = R"PY(
import struct, sys
w, h = 40, 20
pixels = bytes([0, 255, 0]) * w * h
open(sys.argv[1] + '/LOGO.BMP', 'wb').write(struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54) +
    struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 3780, 3780, 0, 0) + pixels)
header = struct.pack('<II4i4iIIIIHHIIIii', 1, 88, 0, 0, 191, 95, 0, 0, 5080, 2540, 0x464D4520, 0x10000,
                     88 + 20, 2, 0, 0, 0, 0, 0, 1024, 768)
header += struct.pack('<ii', 320, 240)
eof = struct.pack('<IIIII', 14, 20, 0, 16, 20)
open(sys.argv[1] + '/PLANO.EMF', 'wb').write(header + eof)
open(sys.argv[1] + '/NOTA.BMP', 'wb').write(b'no es una imagen')
)PY";

class EditorButtons : public FolderTest {
protected:
    EditorButtons() : FolderTest("pandoc convert") {}
    void SetUp() override {
        FolderTest::SetUp();
        if (!Ready()) return;
        file_ = dir_ / "CARTA.RTF";
    }
    void Write(const std::string& rtf) { std::ofstream(file_, std::ios::binary) << rtf; }
    fs::path file_;
};

int ShownPictures(const QTextDocument& Doc) {
    int n = 0;
    for (QTextBlock b = Doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isImageFormat()) ++n;
    return n;
}

TEST_F(EditorButtons, PicturesOfEachKindKeptAndShownAgainCrosscheck) {
    Write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n{\\pard Planos: \\par}\r\n}");
    std::ofstream(dir_ / "w.py") << kWriters;
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + (dir_ / "w.py").string() + "' '" + dir_.string() + "'").c_str()), 0);
    ASSERT_EQ(std::system(("convert -size 30x10 xc:blue -density 96 -units PixelsPerInch '" + (dir_ / "FOTO.JPG").string() +
                           "'").c_str()),
              0);
    struct Case {
        const char* file;
        bool inserted;
        const char* words;   // the picture's kind and shown size in twips
    };
    const Case cases[] = {
        {"LOGO.BMP", true, "\\pngblip\\picw40\\pich20\\picwgoal600\\pichgoal300"},
        {"FOTO.JPG", true, "\\jpegblip\\picw30\\pich10\\picwgoal450\\pichgoal150"},
        {"PLANO.EMF", true, "\\emfblip\\picw192\\pich96\\picwgoal2880\\pichgoal1440"},
        {"NOTA.BMP", false, ""},
    };
    {
        TZQ7RTFEDF w(file_.string());
        w.Editor()->moveCursor(QTextCursor::End);
        w.Editor()->moveCursor(QTextCursor::PreviousBlock);
        w.Editor()->moveCursor(QTextCursor::EndOfBlock);
        for (const Case& c : cases) EXPECT_EQ(w.InsertPictureFile((dir_ / c.file).string()), c.inserted) << c.file;
        EXPECT_EQ(ShownPictures(*w.Editor()->document()), 3);
        ASSERT_TRUE(w.Save());
        // Exported as HTML the pictures travel inside the page (Python's HTML parser reads them).
        ASSERT_TRUE(w.ExportTo((dir_ / "CARTA.HTM").string()));
    }
    std::ofstream(dir_ / "h.py") << R"PY(
import base64, html.parser, struct, sys
class P(html.parser.HTMLParser):
    def handle_starttag(self, tag, attrs):
        src = dict(attrs).get('src', '')
        if tag == 'img' and src.startswith('data:image/png;base64,'):
            png = base64.b64decode(src.split(',', 1)[1])
            print('IMG %dx%d' % struct.unpack('>II', png[16:24]))
P().feed(open(sys.argv[1], encoding='utf-8').read())
)PY";
    const std::string images =
        Reader("/usr/bin/python3 '" + (dir_ / "h.py").string() + "' '" + (dir_ / "CARTA.HTM").string() + "'");
    EXPECT_NE(images.find("IMG 40x20"), std::string::npos) << images;
    EXPECT_NE(images.find("IMG 30x10"), std::string::npos) << images;
    const std::string rtf = ReadFile(file_);
    for (const Case& c : cases) {
        if (!c.inserted) continue;
        EXPECT_NE(rtf.find(std::string("{\\pict") + c.words), std::string::npos) << c.file;
    }
    // The JPEG's own bytes, untouched.
    std::string hex;
    for (unsigned char b : ReadFile(dir_ / "FOTO.JPG")) {
        static const char d[] = "0123456789abcdef";
        hex += d[b >> 4];
        hex += d[b & 15];
    }
    std::string flat;
    for (char c : rtf)
        if (c != '\r' && c != '\n') flat += c;
    EXPECT_NE(flat.find(hex), std::string::npos);
    // pandoc takes the bitmap and the photograph as images of their size.
    const std::string native = Reader("pandoc -f rtf -t native '" + file_.string() + "' 2>/dev/null");
    EXPECT_NE(native.find("\"0.4166666666666667in\""), std::string::npos) << native;   // 600 twips
    EXPECT_NE(native.find("\"0.3125in\""), std::string::npos) << native;              // 450 twips
    EXPECT_NE(native.find("Planos:"), std::string::npos) << native;
    // Opened again, every picture is shown where it stands.
    TZQ7RTFEDF again(file_.string());
    EXPECT_EQ(ShownPictures(*again.Editor()->document()), 3);
    ASSERT_TRUE(again.Save());
    EXPECT_EQ(ReadFile(file_), rtf) << "shown pictures are written back as they were";
}

// An enhanced metafile written by Python (a red and a blue filled
// rectangle): drawn in the editor when inserted and when the letter is
// opened again, drawn as a PNG inside the HTML page, and its own bytes kept
// in the RTF.
TEST_F(EditorButtons, EnhancedMetafileDrawnShownAndKeptCrosscheck) {
    Write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n{\\pard Plano: \\par}\r\n}");
    const char* data = std::getenv("ZQ_TEST_DATA");
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + std::string(data ? data : ZQ_TEST_DATA_DEFAULT) +
                           "/metafiles/make_metafiles.py' '" + dir_.string() + "'")
                              .c_str()),
              0);
    const std::string emf = ReadFile(dir_ / "RECT.EMF");
    ASSERT_GT(emf.size(), 100u);
    // The picture the editor shows: red where the red rectangle is, blue
    // where the blue one is, white between.
    auto shownColours = [](TZQ7RTFEDF& W) {
        std::string out;
        QTextDocument* doc = W.Editor()->document();
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat cf = it.fragment().charFormat();
                if (!cf.isImageFormat()) continue;
                const QImage img =
                    doc->resource(QTextDocument::ImageResource, QUrl(cf.toImageFormat().name())).value<QImage>();
                const double sx = img.width() / 200.0, sy = img.height() / 100.0;
                for (auto [x, y] : {std::pair{50, 50}, std::pair{150, 70}, std::pair{150, 20}})
                    out += img.pixelColor(int(x * sx), int(y * sy)).name().toStdString() + " ";
            }
        return out;
    };
    {
        TZQ7RTFEDF w(file_.string());
        w.Editor()->moveCursor(QTextCursor::End);
        ASSERT_TRUE(w.InsertPictureFile((dir_ / "RECT.EMF").string()));
        EXPECT_EQ(shownColours(w), "#ff0000 #0000ff #ffffff ");
        ASSERT_TRUE(w.Save());
        ASSERT_TRUE(w.ExportTo((dir_ / "CARTA.HTM").string()));
    }
    // Python decodes the PNG inside the page.
    const std::string colours = Reader("/usr/bin/python3 '" + std::string(data ? data : ZQ_TEST_DATA_DEFAULT) +
                                       "/metafiles/count_colours.py' '" + (dir_ / "CARTA.HTM").string() + "' 2>&1");
    int w = 0, h = 0, red = 0, blue = 0;
    ASSERT_EQ(std::sscanf(colours.c_str(), "%dx%d red %d blue %d", &w, &h, &red, &blue), 4) << colours;
    EXPECT_NEAR(w, 200, 2);
    EXPECT_NEAR(h, 100, 2);
    EXPECT_GT(red, 70 * 70) << colours;    // 80 x 80, less the edges
    EXPECT_GT(blue, 70 * 35) << colours;   // 80 x 40
    // The RTF holds the metafile's own bytes under \emfblip.
    std::string hex;
    for (unsigned char b : emf) {
        static const char d[] = "0123456789abcdef";
        hex += d[b >> 4];
        hex += d[b & 15];
    }
    std::string flat;
    for (char c : ReadFile(file_))
        if (c != '\r' && c != '\n') flat += c;
    const size_t pict = flat.find("{\\pict\\emfblip");
    ASSERT_NE(pict, std::string::npos);
    EXPECT_NE(flat.find(hex, pict), std::string::npos);
    TZQ7RTFEDF again(file_.string());
    EXPECT_EQ(shownColours(again), "#ff0000 #0000ff #ffffff ");
}

TEST_F(EditorButtons, ZoomButtonsStopAtTheirLimits) {
    Write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n{\\pard\\fs24 Texto.\\par}\r\n}");
    TZQ7RTFEDF w(file_.string());
    auto* in = w.findChild<QPushButton*>("BotoZOOMIN");
    auto* out = w.findChild<QPushButton*>("BotoZOOMOUT");
    ASSERT_TRUE(in && out);
    for (int i = 0; i < 12; ++i) w.Zoom(TZQ7RTFEDF::ZoomInCmd);
    EXPECT_EQ(w.CurrentZoom().Mode, TPreviewZoomMode::Percent);
    EXPECT_EQ(w.CurrentZoom().Percent, 400);
    EXPECT_FALSE(in->isEnabled());
    EXPECT_TRUE(out->isEnabled());
    for (int i = 0; i < 12; ++i) w.Zoom(TZQ7RTFEDF::ZoomOutCmd);
    EXPECT_EQ(w.CurrentZoom().Percent, 66);
    EXPECT_TRUE(in->isEnabled());
    EXPECT_FALSE(out->isEnabled());
    for (auto fit : {TZQ7RTFEDF::FitWidthCmd, TZQ7RTFEDF::FitHeightCmd}) {
        w.Zoom(fit);
        EXPECT_TRUE(in->isEnabled());
        EXPECT_TRUE(out->isEnabled());
    }
    // The text keeps its own size in the document written.
    ASSERT_TRUE(w.Save());
    EXPECT_NE(ReadFile(file_).find("\\fs24 Texto."), std::string::npos) << ReadFile(file_);
}

TEST_F(EditorButtons, LineSpacingWrittenAndShown) {
    Write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n{\\pard\\sl420\\slmult1 Uno.\\par}\r\n"
          "{\\pard\\sl-300\\slmult0 Dos.\\par}\r\n{\\pard Tres.\\par}\r\n}");
    TZQ7RTFEDF w(file_.string());
    QTextEdit* e = w.Editor();
    auto at = [&](const char* text) {
        QTextCursor c = e->document()->find(text);
        c.clearSelection();
        e->setTextCursor(c);
    };
    // The box shows the paragraph's own spacing; an exact one is none of its items.
    const std::pair<const char*, int> shown[] = {{"Uno.", 3}, {"Dos.", 0}, {"Tres.", 0}};
    for (const auto& [text, item] : shown) {
        at(text);
        EXPECT_EQ(w.LineSpacingShown(), item) << text;
    }
    const std::pair<int, const char*> chosen[] = {{2, "\\sl360\\slmult1 "}, {1, "\\sl300\\slmult1 "},
                                                  {4, "\\sl480\\slmult1 "}, {0, ""}};
    for (const auto& [item, words] : chosen) {
        at("Tres.");
        w.SetLineSpacing(item);
        EXPECT_EQ(w.LineSpacingShown(), item);
        ASSERT_TRUE(w.Save());
        const std::string rtf = ReadFile(file_);
        EXPECT_NE(rtf.find(std::string("{\\pard") + (*words ? words : " ") + "Tres.\\par}"), std::string::npos)
            << item << rtf;
        EXPECT_NE(rtf.find("{\\pard\\sl420\\slmult1 Uno.\\par}"), std::string::npos) << "the others stay";
    }
}

// The fields button of the e-mail footer (a document of the company's
// settings table) offers the evaluator's fields through the document picker;
// a document of any other table the merge picker.
TEST_F(EditorButtons, FooterFieldsComeFromTheDocumentPicker) {
    if (std::system("/usr/bin/python3 -c 'import dbf' >/dev/null 2>&1") != 0)
        SKIP_OR_FAIL_MISSING("python3-dbf missing");
    std::ofstream(dir_ / "make.py")
        << "import dbf, sys, zlib\n"
           "z = zlib.compress(b'{\\\\rtf1\\\\ansi{\\\\fonttbl{\\\\f0 Arial;}}\\\\f0 Pie\\\\par}')\n"
           "z = z.replace(b'\\xec', b'\\xec\\x02').replace(b'\\x1a', b'\\xec\\x01')\n"
           "for name in ('VLINC', 'CLIENTES'):\n"
           "    t = dbf.Table(sys.argv[1] + '/' + name + '.DBF', 'C_NOMBRE C(10); I_PPEMAIL M BINARY', "
           "dbf_type='vfp', codepage='cp1252')\n"
           "    t.open(dbf.READ_WRITE)\n"
           "    t.append(('E', z))\n"
           "    t.close()\n";
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + (dir_ / "make.py").string() + "' '" + dir_.string() + "'").c_str()), 0);
    SetDriveFolder('D', dir_.string());
    InitZQ7GLOB();
    ZQ7GLOB->SetProgramCode("VL");
    ZQ7GLOB->Fitxers[18].Name = "VLINC";
    OpenDataConnections();
    int documentPicks = 0, mergePicks = 0;
    DocumentFieldPicker = [&](TAvaluadorBasic&, QWidget*, const QPoint&) { ++documentPicks; return std::string(); };
    MergeFieldPicker = [&](TAvaluadorBasic&, bool, const std::vector<std::string>&, QWidget*, const QPoint&) {
        ++mergePicks;
        return std::string();
    };
    struct Case {
        const char* table;
        int document, merge;
    };
    for (const Case c : {Case{"VLINC.DBF", 1, 0}, Case{"CLIENTES.DBF", 1, 1}}) {
        TZQ7Taula t(nullptr);
        t.SetSubdir("D:\\");
        t.SetTableName(c.table);
        t.OpenWithRetry();
        t.First();
        {
            TZQ7RTFEDF w(t, "I_PPEMAIL");
            EXPECT_NE(w.DocumentText().find("Pie"), std::string::npos) << c.table;
            w.findChild<QPushButton*>("BotoCAMPOS")->click();
        }
        EXPECT_EQ(documentPicks, c.document) << c.table;
        EXPECT_EQ(mergePicks, c.merge) << c.table;
        t.Close();
    }
    DocumentFieldPicker = nullptr;
    MergeFieldPicker = nullptr;
    FreeDataConnections();
    SetDriveFolder('D', "");
}

}  // namespace
