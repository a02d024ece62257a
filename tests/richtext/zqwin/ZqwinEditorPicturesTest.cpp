// A person at zqwin's document editor (ZQ7RTFED) on a private X server with
// real keys: an enhanced metafile written by Python is drawn on the screen
// when inserted and when the letter is opened again, drawn inside the HTML
// export, and kept as it is in the saved RTF; the letter's merge field is
// shown with its declared width on the fields' cream background. The screen
// and the exported picture are read by Python's own decoding.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/richtext/zqwin/EditorFixture.h"

namespace {

using namespace editor_test;

struct TColours {
    int Width = 0, Height = 0, Red = 0, Blue = 0, Cream = 0;
};

// Python's count of the colours of a PPM screen grab or of the picture in an HTML page.
TColours CountColours(const std::string& File) {
    int st = -1;
    const std::string out = RunCmd("/usr/bin/python3 '" + DataDir() + "/metafiles/count_colours.py' '" + File + "' 2>&1", &st);
    TColours c;
    EXPECT_EQ(std::sscanf(out.c_str(), "%dx%d red %d blue %d cream %d", &c.Width, &c.Height, &c.Red, &c.Blue,
                          &c.Cream),
              5)
        << out;
    return c;
}

// The screen as it is once the window has painted.
TColours Screen(const std::string& Folder) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int st = -1;
    const std::string out = RunCmd("import -window root -depth 8 'ppm:" + Folder + "/screen.ppm' 2>&1", &st);
    EXPECT_EQ(st, 0) << out;
    return CountColours(Folder + "/screen.ppm");
}

// The metafile's bytes from \emfblip and the merge fields' shown text, by Python.
const char* kRtfScan = R"PY(
import re, sys
rtf = open(sys.argv[1], 'rb').read().decode('latin-1')
for m in re.finditer(r'\{\\field\{\\\*\\fldinst MERGEFIELD (\S+)\}\{\\fldrslt ((?:[^{}]|\{[^{}]*\})*)\}\}', rtf):
    print('FIELD', m.group(1), '[' + re.sub(r'\\[a-z]+-?\d* ?|[{}]', '', m.group(2)) + ']')
emf = open(sys.argv[2], 'rb').read()
for m in re.finditer(r'\{\\pict((?:\\[a-z]+-?\d*)+)\s*([0-9a-fA-F\s]+)\}', rtf):
    data = bytes.fromhex(re.sub(r'\s', '', m.group(2)))
    print('PICT', '\\emfblip' in m.group(1), data == emf)
)PY";

class ZqwinEditorPictures : public EditorFixture {
protected:
    ZqwinEditorPictures() : EditorFixture("import unrtf") {}
};

TEST_F(ZqwinEditorPictures, MetafileDrawnAndFieldShownAtItsWidthCrosscheck) {
    // The field's stored text is shorter than its declared width of twelve.
    std::ofstream(file_, std::ios::binary)
        << "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n{\\pard\\fs28 Estimado "
           "{\\field{\\*\\fldinst MERGEFIELD 0012NOMBRE}{\\fldrslt N}}:\\par}\r\n{\\pard Plano: \\par}\r\n}";
    int st = -1;
    const std::string made =
        RunCmd("/usr/bin/python3 '" + DataDir() + "/metafiles/make_metafiles.py' '" + root_ + "/C/KORVO' 2>&1", &st);
    ASSERT_EQ(st, 0) << made;
    const std::string emf = root_ + "/C/KORVO/RECT.EMF", html = root_ + "/CARTA.HTM";
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
        const TColours opened = Screen(root_);
        EXPECT_GT(opened.Cream, 100) << "the field's background";
        EXPECT_LT(opened.Red, 50);
        zqwin.Key("ctrl+End");
        zqwin.Key("alt+n");
        ASSERT_TRUE(Focus(zqwin, "Insertar Imagen")) << zqwin.ErrorOutput();
        zqwin.Type(emf);
        zqwin.Key("Return");
        ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
        // 80 x 80 red and 80 x 40 blue pixels at 96 dots per inch.
        const TColours inserted = Screen(root_);
        EXPECT_GT(inserted.Red, 70 * 70);
        EXPECT_GT(inserted.Blue, 70 * 35);
        Screenshot("document-editor-metafile.png");
        zqwin.Key("alt+x");
        ASSERT_TRUE(Focus(zqwin, "^ Exportar$")) << zqwin.ErrorOutput();
        zqwin.Type(html);
        zqwin.Key("Return");
        ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
        zqwin.Key("Escape");
        ASSERT_TRUE(Focus(zqwin, "^ Documento$")) << zqwin.ErrorOutput();
        zqwin.Key("Return");
        EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    }
    const TColours exported = CountColours(html);
    EXPECT_NEAR(exported.Width, 200, 2);
    EXPECT_NEAR(exported.Height, 100, 2);
    EXPECT_GT(exported.Red, 70 * 70);
    EXPECT_GT(exported.Blue, 70 * 35);
    std::ofstream(root_ + "/scan.py") << kRtfScan;
    const std::string scan = RunCmd("/usr/bin/python3 '" + root_ + "/scan.py' '" + file_ + "' '" + emf + "' 2>&1", &st);
    EXPECT_NE(scan.find("FIELD 0012NOMBRE [NOMBRE XXXXX]"), std::string::npos) << scan;
    EXPECT_NE(scan.find("PICT True True"), std::string::npos) << scan;
    const std::string text = RunCmd("unrtf --text '" + file_ + "' 2>/dev/null", &st);
    EXPECT_NE(text.find("Estimado NOMBRE XXXXX:"), std::string::npos) << text;
    // Opened again: the picture is drawn where it stands; nothing changed, so Escape closes.
    TZqwinSession again({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
    ASSERT_TRUE(Focus(again, kEditor)) << again.ErrorOutput();
    const TColours reopened = Screen(root_);
    EXPECT_GT(reopened.Red, 70 * 70);
    EXPECT_GT(reopened.Blue, 70 * 35);
    again.Key("Escape");
    EXPECT_EQ(again.WaitExit(), 0) << again.ErrorOutput();
}

// An old letter whose header holds its logo as an enhanced metafile, with no
// letterhead layouts to take its place: the missing layouts are said, and
// the editor draws the metafile above the text, in the upper half of its
// window (the letter's top margin is 1.5 inches).
const char* kLetterWithMetafileHeader = R"PY(
import sys
emf = open(sys.argv[1], 'rb').read()
rtf = ('{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\margl1134\\margt2160\r\n'
       '{\\header {\\pict\\emfblip\\picw200\\pich100\\picwgoal3000\\pichgoal1500\r\n' + emf.hex() + '}\\par}\r\n'
       '{\\pard Estimado cliente:\\par}\r\n}')
open(sys.argv[2], 'wb').write(rtf.encode('latin-1'))
)PY";

TEST_F(ZqwinEditorPictures, MetafileLetterheadDrawnAboveTheTextCrosscheck) {
    int st = -1;
    const std::string made =
        RunCmd("/usr/bin/python3 '" + DataDir() + "/metafiles/make_metafiles.py' '" + root_ + "/C/KORVO' 2>&1", &st);
    ASSERT_EQ(st, 0) << made;
    std::ofstream(root_ + "/letter.py") << kLetterWithMetafileHeader;
    const std::string written = RunCmd("/usr/bin/python3 '" + root_ + "/letter.py' '" + root_ + "/C/KORVO/RECT.EMF' '" +
                                           file_ + "' 2>&1",
                                       &st);
    ASSERT_EQ(st, 0) << written;
    const std::string before = ReadFile(file_);
    TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
    // No library holds the layouts ZQ7RTFM and ZQ7RTFM2: said before the editor shows.
    ASSERT_TRUE(Focus(zqwin, "Membrete")) << zqwin.ErrorOutput();
    zqwin.Key("Return");
    const std::string editor = zqwin.WaitWindow(kEditor);
    ASSERT_FALSE(editor.empty()) << zqwin.ErrorOutput();
    ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const std::string geometry = RunCmd("xdotool getwindowgeometry " + editor + " 2>&1", &st);
    int x = 0, y = 0, w = 0, h = 0;
    const size_t at = geometry.find("Position:"), size = geometry.find("Geometry:");
    ASSERT_TRUE(at != std::string::npos && size != std::string::npos) << geometry;
    ASSERT_EQ(std::sscanf(geometry.c_str() + at, "Position: %d,%d", &x, &y), 2) << geometry;
    ASSERT_EQ(std::sscanf(geometry.c_str() + size, "Geometry: %dx%d", &w, &h), 2) << geometry;
    const std::string grab = root_ + "/top.ppm";
    const std::string out = RunCmd("import -window root -crop " + std::to_string(w) + "x" + std::to_string(h / 2) + "+" +
                                       std::to_string(x) + "+" + std::to_string(y) + " +repage -depth 8 'ppm:" + grab +
                                       "' 2>&1",
                                   &st);
    ASSERT_EQ(st, 0) << out;
    // 80 x 80 red and 80 x 40 blue pixels of the 200 x 100 frame at 96 dots per inch.
    const TColours top = CountColours(grab);
    EXPECT_EQ(top.Width, w);
    EXPECT_GT(top.Red, 70 * 70);
    EXPECT_GT(top.Blue, 70 * 35);
    Screenshot("document-editor-metafile-letterhead.png");
    // The line-spacing list open, each item with its picture; left as it was.
    zqwin.Key("alt+a alt+Down");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Screenshot("document-editor-line-spacing-list.png");
    zqwin.Key("Escape");
    ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
    // Nothing was changed: Escape closes without a question and the file stays.
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_EQ(ReadFile(file_), before);
}

}  // namespace
