// A person at zqwin's document windows on a private X server with real keys:
// the editor's page set-up, hyperlink and letterhead buttons read back by
// pandoc and unrtf; the print preview paged and searched, its export read by
// pdftotext; the question viewer filled from the keyboard.
#include <sstream>
#include <string>

#include "richtext/ZQ7WPBorder.h"
#include "tests/WindowShot.h"
#include "tests/richtext/zqwin/EditorFixture.h"

namespace {

using namespace editor_test;

// A dialog that closed is gone from the screen before its owner takes keys again.
bool Closed(const std::string& Title) {
    return WaitUntil([&] {
        int st = -1;
        return RunCmd("xdotool search --onlyvisible --name '" + Title + "' 2>/dev/null", &st).empty();
    });
}

// The program's listing library with the letterhead layouts (written by fpc
// from tests/data/listing/ZQ7RTFM*.txt) and the company they show.
const char* kLibraryWriter = R"PY(
import dbf, zlib, sys
def esc(b):
    out = bytearray()
    for c in b:
        if c == 26: out += b'\xec\x01'
        elif c == 236: out += b'\xec\x02'
        else: out.append(c)
    return bytes(out)
t = dbf.Table(sys.argv[1] + '/VLLRD.DBF', 'NOMBRE C(10); INFORME M', dbf_type='fp', codepage='cp437')
t.open(dbf.READ_WRITE)
for name in sys.argv[3:]:
    t.append((name, esc(zlib.compress(open(sys.argv[2] + '/' + name + '.IFR', 'rb').read())).decode('cp437')))
t.close()
e = dbf.Table(sys.argv[1] + '/EMPRESA.DBF', 'NOMBRE C(30)', dbf_type='db3', codepage='cp1252')
e.open(dbf.READ_WRITE)
e.append(('KORVAXA S.L.',))
e.close()
)PY";

class ZqwinDocuments : public EditorFixture {
protected:
    ZqwinDocuments() : EditorFixture("unrtf pandoc pdftotext") {}
    // The letterhead layouts in the program's listing library.
    void Letterheads() {
        int st = -1;
        RunCmd("mkdir -p '" + root_ + "/G/KORVO'", &st);
        std::ofstream(root_ + "/w.py") << kLibraryWriter;
        const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/w.py " + root_ + "/G/KORVO " + DataDir() +
                                           "/listing ZQ7RTFM ZQ7RTFM2 2>&1",
                                       &st);
        ASSERT_EQ(st, 0) << "python3-dbf writes the listing library: " << out;
    }
};

// The top-left corner of what is drawn on the white of a window's area.
bool FirstInk(const TShot& S, int X0, int Y0, int X1, int Y1, int& Left, int& Top) {
    Left = Top = -1;
    for (int y = Y0; y < Y1 && y < S.Height; ++y)
        for (int x = X0; x < X1 && x < S.Width; ++x)
            if (!S.White(x, y)) {
                if (Top < 0) Top = y;
                if (Left < 0 || x < Left) Left = x;
            }
    return Left >= 0;
}

const char* kLetter =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw12240\\paperh15840\\margl1800\\margr1800\\margt1440"
    "\\margb1440\r\n{\\header \\pard\\qc MEMBRETE\\par}\r\n\\pard Le enviamos la factura de su pedido.\\par\r\n}";

// Page set-up: the defaults (A4, 7, 7, 10, 15 mm); Hyperlink around the last word; both in the saved file.
TEST_F(ZqwinDocuments, PageSetupAndHyperlinkSavedCrosscheck) {
    Letterheads();
    Write(kLetter);
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        ASSERT_TRUE(Focus(zqwin, "^ Documento CARTA.RTF$")) << zqwin.ErrorOutput();
        zqwin.Key("alt+g");
        ASSERT_TRUE(Focus(zqwin, "^ Configuraci.+n de P.+gina$")) << zqwin.ErrorOutput();
        // The defaults' button clicks a moment after its key: Return waits for it.
        zqwin.Key("alt+v");
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        zqwin.Key("Return");
        ASSERT_TRUE(Closed("^ Configuraci.+n de P.+gina$"));
        ASSERT_TRUE(Focus(zqwin, "^ Documento CARTA.RTF$")) << zqwin.ErrorOutput();
        // "pedido" selected: the caret after it, Shift+Ctrl+Left.
        zqwin.Key("ctrl+End Up End Left shift+ctrl+Left alt+l");
        ASSERT_TRUE(Focus(zqwin, "^ Dise.+o del Texto$")) << zqwin.ErrorOutput();
        zqwin.Type("http://www.korvaxa.es");
        zqwin.Key("Return");
        ASSERT_TRUE(Closed("^ Dise.+o del Texto$"));
        ASSERT_TRUE(Focus(zqwin, "^ Documento CARTA.RTF$")) << zqwin.ErrorOutput();
        CloseSaving(zqwin);
    }
    const std::string rtf = ReadFile(file_);
    EXPECT_NE(rtf.find("\\paperw11906\\paperh16838\\margl397\\margr397\\margt567\\margb850"), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("{\\header \\pard\\qc MEMBRETE\\par}"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("\\pict"), std::string::npos);
    const std::string md = Read("pandoc --wrap=none -f rtf -t markdown '" + file_ + "'");
    EXPECT_NE(md.find("[pedido](http://www.korvaxa.es)"), std::string::npos) << md;
    const std::string unrtf = Read("unrtf --text '" + file_ + "'");
    EXPECT_NE(unrtf.find("Le enviamos la factura de su"), std::string::npos) << unrtf;
}

// The letterhead shows in the editor from the layouts; what is saved is the
// typed text and the mark, never the letterhead's pictures.
TEST_F(ZqwinDocuments, EditorShowsTheLetterheadAndSavesOnlyTheMarkCrosscheck) {
    Letterheads();
    Write(kLetter);
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        ASSERT_TRUE(Focus(zqwin, "^ Documento CARTA.RTF$")) << zqwin.ErrorOutput();
        EXPECT_EQ(zqwin.ErrorOutput().find("listing libraries did not open"), std::string::npos) << zqwin.ErrorOutput();
        zqwin.Key("ctrl+End Return");
        zqwin.Type("Reciba un cordial saludo.");
        Screenshot("document-editor-letterhead.png");
        CloseSaving(zqwin);
    }
    const std::string rtf = ReadFile(file_);
    EXPECT_NE(rtf.find("{\\header \\pard\\qc MEMBRETE\\par}"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("\\pict"), std::string::npos) << "the letterhead's picture was saved";
    EXPECT_EQ(rtf.find("\\headerf"), std::string::npos) << rtf;
    const std::string unrtf = Read("unrtf --text '" + file_ + "'");
    EXPECT_NE(unrtf.find("Reciba un cordial saludo."), std::string::npos) << unrtf;
    EXPECT_EQ(Read("unrtf --html '" + file_ + "'").find("<img"), std::string::npos);
    const std::string native = Read("pandoc -f rtf -t native '" + file_ + "'");
    EXPECT_NE(native.find("cordial"), std::string::npos) << native;
    EXPECT_EQ(native.find("Image"), std::string::npos) << native;
}

// Without the layouts the editor says that the letterhead is missing, shows
// the mark and keeps it.
TEST_F(ZqwinDocuments, MissingLetterheadIsSaidAndTheMarkKept) {
    Write(kLetter);
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        ASSERT_TRUE(Focus(zqwin, "^ Membrete$")) << zqwin.ErrorOutput();
        zqwin.Key("Return");
        ASSERT_TRUE(Closed("^ Membrete$"));
        ASSERT_TRUE(Focus(zqwin, "^ Documento CARTA.RTF$")) << zqwin.ErrorOutput();
        zqwin.Key("ctrl+End Return");
        zqwin.Type("Atentamente.");
        CloseSaving(zqwin);
    }
    const std::string rtf = ReadFile(file_);
    EXPECT_NE(rtf.find("{\\header \\pard\\qc MEMBRETE\\par}"), std::string::npos) << rtf;
    EXPECT_NE(Read("unrtf --text '" + file_ + "'").find("Atentamente."), std::string::npos);
}

// The letterhead button takes the mark out of the document.
TEST_F(ZqwinDocuments, LetterheadButtonRemovesTheMarkCrosscheck) {
    Letterheads();
    Write(kLetter);
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        ASSERT_TRUE(Focus(zqwin, "^ Documento CARTA.RTF$")) << zqwin.ErrorOutput();
        zqwin.Key("alt+m");
        CloseSaving(zqwin);
    }
    EXPECT_EQ(ReadFile(file_).find("MEMBRETE"), std::string::npos);
    EXPECT_EQ(Read("unrtf --text '" + file_ + "'").find("MEMBRETE"), std::string::npos);
    EXPECT_NE(Read("pandoc -f rtf -t plain '" + file_ + "'").find("Le enviamos"), std::string::npos);
}

// The table button: rows and columns asked, then the cells' borders with a
// colour for each side; pandoc and unrtf read the table, our reader the
// borders and the colours of the saved file.
TEST_F(ZqwinDocuments, TableWithColouredCellBordersSavedCrosscheck) {
    Letterheads();
    Write(kLetter);
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        ASSERT_TRUE(Focus(zqwin, "^ Documento CARTA.RTF$")) << zqwin.ErrorOutput();
        zqwin.Key("ctrl+End alt+t");
        ASSERT_TRUE(Focus(zqwin, "^ Insertar Tabla$")) << zqwin.ErrorOutput();
        zqwin.Type("3");
        zqwin.Key("Tab");
        zqwin.Type("4");
        zqwin.Key("Return");
        ASSERT_TRUE(Focus(zqwin, "^ Bordes y Sombreado$")) << zqwin.ErrorOutput();
        Screenshot("document-table-borders.png");
        // All sides (the new table has them): off, then on again. A button's
        // key clicks it a moment later: the next key waits for that.
        zqwin.Key("alt+t");
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        zqwin.Key("alt+t");
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        zqwin.Key("alt+s");
        zqwin.Type("rojo");
        zqwin.Key("alt+n");
        zqwin.Type("azul");
        zqwin.Key("Return");
        ASSERT_TRUE(Closed("^ Bordes y Sombreado$"));
        ASSERT_TRUE(Focus(zqwin, "^ Documento CARTA.RTF$")) << zqwin.ErrorOutput();
        CloseSaving(zqwin);
    }
    const std::string rtf = ReadFile(file_);
    const size_t from = rtf.find("\\trowd"), to = rtf.rfind("\\row");
    ASSERT_NE(from, std::string::npos) << rtf;
    ASSERT_NE(to, std::string::npos) << rtf;
    const std::string rows = rtf.substr(from, to + 4 - from);
    const TWPBorders b = ReadCellBorders(rows);
    EXPECT_EQ(b.Sides, 15) << rows;
    ASSERT_GE(b.Colour[1], 1) << rows;
    ASSERT_GE(b.Colour[3], 1) << rows;
    EXPECT_EQ(RtfColourOf(rtf, b.Colour[1]), 0xFF0000) << rtf;
    EXPECT_EQ(RtfColourOf(rtf, b.Colour[3]), 0x0000FF) << rtf;
    EXPECT_EQ(b.Colour[0], -1);
    auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(rows, "\\row"), 3u) << rows;
    const std::string html = Read("unrtf --html '" + file_ + "'");
    EXPECT_EQ(count(html, "<td"), 12u) << html;
    // pandoc: one table of twelve cells.
    const std::string native = Read("pandoc -f rtf -t native '" + file_ + "'");
    EXPECT_EQ(count(native, "TableBody"), 1u) << native;
    EXPECT_EQ(count(native, "ColSpan"), 12u) << native;
    EXPECT_NE(Read("unrtf --text '" + file_ + "'").find("Le enviamos la factura"), std::string::npos);
}

// A page set-up with other margins draws the letterhead again at the new
// margins: the letterhead moves on the screen by the margins' change.
TEST_F(ZqwinDocuments, LetterheadFollowsTheNewMarginsCrosscheck) {
    Letterheads();
    Write(kLetter);   // left margin 1800 twips, top 1440
    TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
    ASSERT_TRUE(Focus(zqwin, "^ Documento CARTA.RTF$")) << zqwin.ErrorOutput();
    const std::string id = zqwin.WaitWindow("^ Documento CARTA.RTF$");
    int left0 = 0, top0 = 0, left1 = 0, top1 = 0;
    const TShot before = Shot(id);
    ASSERT_GT(before.Width, 100);
    // Inside the text's white area, clear of the frame, the rulers and the buttons.
    const int area = TextAreaTop(before) + 2;
    ASSERT_TRUE(FirstInk(before, 46, area, before.Width - 16, before.Height - 80, left0, top0));
    // The defaults: left 7 mm (397 twips), top 10 mm (567 twips).
    zqwin.Key("alt+g");
    ASSERT_TRUE(Focus(zqwin, "^ Configuraci.+n de P.+gina$")) << zqwin.ErrorOutput();
    zqwin.Key("alt+v");
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    zqwin.Key("Return");
    ASSERT_TRUE(Closed("^ Configuraci.+n de P.+gina$"));
    ASSERT_TRUE(Focus(zqwin, "^ Documento CARTA.RTF$")) << zqwin.ErrorOutput();
    const TShot after = Shot(id);
    ASSERT_TRUE(FirstInk(after, 46, area, after.Width - 16, after.Height - 80, left1, top1));
    Screenshot("document-editor-new-margins.png");
    // At 96 dots an inch: 1403 twips are 93.5 pixels, 873 twips 58.2.
    EXPECT_NEAR(left0 - left1, 93.5, 3) << left0 << " " << left1;
    EXPECT_NEAR(top0 - top1, 58.2, 3) << top0 << " " << top1;
    // The letterhead's picture, not the mark, stands there.
    EXPECT_EQ(zqwin.ErrorOutput().find("Membrete"), std::string::npos) << zqwin.ErrorOutput();
    CloseSaving(zqwin);
    EXPECT_NE(ReadFile(file_).find("\\margl397\\margr397\\margt567"), std::string::npos) << ReadFile(file_);
}

// A link turns red, text and underline, while the mouse is over it; blue otherwise.
TEST_F(ZqwinDocuments, LinkTurnsRedUnderTheMouse) {
    Write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\margl0\\margr0\\margt0\\margb0\r\n"
          "\\pard\\fs48 {\\field{\\*\\fldinst{HYPERLINK \"http://www.korvaxa.es\"}}{\\fldrslt Korvaxa en la red}}\\par\r\n"
          "\\pard\\fs24 Otra linea.\\par\r\n}");
    TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
    ASSERT_TRUE(Focus(zqwin, "^ Documento CARTA.RTF$")) << zqwin.ErrorOutput();
    const std::string id = zqwin.WaitWindow("^ Documento CARTA.RTF$");
    int x = 0, y = 0;
    ASSERT_TRUE(zqwin.WindowPosition(id, x, y));
    zqwin.MouseMove(x + 400, y + 300);   // away from the link
    const TShot away = Shot(id);
    const int area = TextAreaTop(away);
    EXPECT_EQ(away.Count(255, 0, 0), 0);
    EXPECT_GT(away.Count(0, 0, 255), 40);
    zqwin.MouseMove(x + 84, y + area + 20);   // on the link's first word, past the rulers
    const TShot over = Shot(id);
    EXPECT_GT(over.Count(255, 0, 0), 40);
    EXPECT_EQ(over.Count(0, 0, 255), 0);
    Screenshot("document-editor-link-under-mouse.png");
    zqwin.MouseMove(x + 400, y + 300);
    EXPECT_EQ(Shot(id).Count(255, 0, 0), 0);
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
}

// An HTML page imported by hand-written markup: its paragraphs, bold,
// italic, link, table and Windows-1252 letters saved as RTF that pandoc reads.
TEST_F(ZqwinDocuments, HtmlPageImportedAndSavedCrosscheck) {
    Letterheads();
    Write(kLetter);
    std::ofstream(root_ + "/C/KORVO/TEXTOS/OFERTA.HTM", std::ios::binary)
        << "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
           "<title>Oferta</title></head>\r\n<body>\r\n<p>Estimado <b>cliente</b>:</p>\r\n"
           "<p align=\"center\">Este a\xF1o le ofrecemos <i>tornillos</i> a "
           "<a href=\"http://www.korvaxa.es\">buen precio</a>.</p>\r\n"
           "<table border=\"1\"><tr><td>Tornillos</td><td>12,50</td></tr>"
           "<tr><td>Tuercas</td><td>3,10</td></tr></table>\r\n<p>Atentamente.</p>\r\n</body></html>\r\n";
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        ASSERT_TRUE(Focus(zqwin, "^ Documento CARTA.RTF$")) << zqwin.ErrorOutput();
        zqwin.Key("alt+i");
        ASSERT_TRUE(Focus(zqwin, "^ Importar$")) << zqwin.ErrorOutput();
        zqwin.Key("ctrl+a");
        zqwin.Type(root_ + "/C/KORVO/TEXTOS/OFERTA.HTM");
        zqwin.Key("Return");
        ASSERT_TRUE(Closed("^ Importar$"));
        ASSERT_TRUE(Focus(zqwin, "^ Documento CARTA.RTF$")) << zqwin.ErrorOutput();
        Screenshot("document-editor-html-import.png");
        CloseSaving(zqwin);
    }
    const std::string md = Read("pandoc --wrap=none -f rtf -t markdown '" + file_ + "'");
    EXPECT_NE(md.find("Estimado **cliente**:"), std::string::npos) << md;
    EXPECT_NE(md.find("Este a\xC3\xB1o le ofrecemos *tornillos* a [buen precio](http://www.korvaxa.es)."),
              std::string::npos)
        << md;
    EXPECT_NE(md.find("Atentamente."), std::string::npos) << md;
    EXPECT_EQ(PandocCells(file_), "[Tornillos][12,50][Tuercas][3,10]") << ReadFile(file_);
    EXPECT_NE(Read("unrtf --html '" + file_ + "'").find("center"), std::string::npos);
}

// The preview of a merge: its wait window comes back on the screen once the
// preview is up; a click on a link of the page opens it (a stand-in browser
// records it); a double click in the header opens nothing.
TEST_F(ZqwinDocuments, PreviewLinksOpenAndTheWaitWindowComesBack) {
    int st = -1;
    RunCmd("mkdir -p '" + root_ + "/bin'", &st);
    std::ofstream(root_ + "/bin/xdg-open") << "#!/bin/sh\necho \"$@\" >> '" + root_ + "/opened'\n";
    RunCmd("chmod +x '" + root_ + "/bin/xdg-open'", &st);
    std::string words;
    for (int i = 0; i < 24; ++i) words += "Korvaxa ";
    Write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl567\\margr567"
          "\\margt567\\margb567\r\n\\pard\\fs72 {\\field{\\*\\fldinst{HYPERLINK \"http://www.korvaxa.es/\"}}"
          "{\\fldrslt " + words + "}}\\par\r\n}");
    std::vector<std::string> env = env_;
    env.push_back("PATH=" + root_ + "/bin:" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
    TZqwinSession zqwin({"ZQ7RTFPW", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env);
    ASSERT_TRUE(Focus(zqwin, "^ Vista Preliminar CARTA.RTF$")) << zqwin.ErrorOutput();
    // Every window of the program is on the screen: none put aside at -10000.
    const std::string all = RunCmd("xdotool search --onlyvisible --pid " + std::to_string(zqwin.Pid()) + " 2>/dev/null", &st);
    std::istringstream ids(all);
    int windows = 0;
    for (std::string w; std::getline(ids, w);) {
        int wx = 0, wy = 0;
        if (!zqwin.WindowPosition(w, wx, wy)) continue;
        ++windows;
        EXPECT_GT(wy, -1000) << "window " << w << " left off the screen";
    }
    EXPECT_GE(windows, 2) << "the preview and its wait window";
    const std::string id = zqwin.WaitWindow("^ Vista Preliminar CARTA.RTF$");
    int x = 0, y = 0;
    ASSERT_TRUE(zqwin.WindowPosition(id, x, y));
    const TShot page = Shot(id);
    ASSERT_GT(page.Width, 200);
    // The whole page in the middle: the paper's top, its top margin, then the link's lines.
    const int mid = page.Width / 2;
    int paper = 50;
    while (paper < page.Height && !page.White(mid, paper)) ++paper;
    int top = paper;
    auto ink = [&](int Y) {
        for (int X = mid - 100; X <= mid + 100; ++X)
            if (!page.White(X, Y)) return true;
        return false;
    };
    while (top < page.Height && !ink(top)) ++top;
    ASSERT_LT(top, page.Height - 60);
    ASSERT_GT(top - paper, 12) << "the top margin";
    zqwin.MouseMove(x + mid, y + (paper + top) / 2);   // in the top margin
    zqwin.MouseDown(1);
    zqwin.MouseUp(1);
    zqwin.MouseDown(1);
    zqwin.MouseUp(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(ReadFile(root_ + "/opened"), "");
    zqwin.Click(x + mid, y + top + 40);                // on the link's lines
    EXPECT_TRUE(WaitUntil([&] { return !ReadFile(root_ + "/opened").empty(); }, 10000));
    EXPECT_EQ(ReadFile(root_ + "/opened"), "http://www.korvaxa.es/\n");
    ASSERT_TRUE(Focus(zqwin, "^ Vista Preliminar CARTA.RTF$")) << zqwin.ErrorOutput();
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
}

// The preview of a letter of several pages: without the letterhead layouts the
// missing letterhead is said; paging with PgDn, PgUp and Ctrl+PgDn, a search
// without a hit said, the export to PDF read back.
TEST_F(ZqwinDocuments, PreviewPagedSearchedAndExportedCrosscheck) {
    std::string body;
    for (int i = 1; i <= 150; ++i) body += "\\pard Linea " + std::to_string(i) + " del pedido.\\par\r\n";
    Write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1134\\margr1134\\margt1417"
          "\\margb1134\r\n{\\header \\pard\\qc MEMBRETE\\par}\r\n" + body + "}");
    const std::string pdf = root_ + "/CARTA.PDF";
    TZqwinSession zqwin({"ZQ7RTFPW", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
    ASSERT_NE(zqwin.WaitWindow("^ Membrete$"), "") << zqwin.ErrorOutput();
    zqwin.Key("Return");
    ASSERT_NE(zqwin.WaitWindow("^ Vista Preliminar CARTA.RTF$"), "") << zqwin.ErrorOutput();
    zqwin.Key("Next Next Prior ctrl+Next");
    zqwin.Key("F3");
    zqwin.Type("Korvaxa");
    zqwin.Key("Return");
    ASSERT_NE(zqwin.WaitWindow("^ Buscar$"), "") << zqwin.ErrorOutput();
    zqwin.Key("Return");
    ASSERT_NE(zqwin.WaitWindow("^ Vista Preliminar CARTA.RTF$"), "") << zqwin.ErrorOutput();
    zqwin.Key("F3 F4");
    ASSERT_NE(zqwin.WaitWindow("^ Exportar$"), "") << zqwin.ErrorOutput();
    zqwin.Key("ctrl+a");
    zqwin.Type(pdf);
    zqwin.Key("Return");
    ASSERT_NE(zqwin.WaitWindow("^ Vista Preliminar CARTA.RTF$"), "") << zqwin.ErrorOutput();
    zqwin.Key("ctrl+Prior Next Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_NE(zqwin.ErrorOutput().find("document preview left with 0 at page 2 of "), std::string::npos)
        << zqwin.ErrorOutput();
    const std::string text = Read("pdftotext '" + pdf + "' -");
    EXPECT_NE(text.find("MEMBRETE"), std::string::npos) << text;
    EXPECT_NE(text.find("Linea 150 del pedido."), std::string::npos) << text;
}

// The question viewer: typed answers go into the "?" fields only.
TEST_F(ZqwinDocuments, QuestionFieldsFilledFromTheKeyboard) {
    Write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n\\pard Estimado "
          "{\\field{\\*\\fldinst MERGEFIELD 0010NOMBRE?}{\\fldrslt NOMBRE XX?}}: su pedido "
          "{\\field{\\*\\fldinst MERGEFIELD 0008PEDIDO}{\\fldrslt PEDIDO X}} llega el "
          "{\\field{\\*\\fldinst MERGEFIELD 0008FECHA??}{\\fldrslt FECHA ??}}.\\par\r\n"
          "\\pard Urgente {\\field{\\*\\fldinst {FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres0}}}}{\\fldrslt }}"
          " Firmado {\\field{\\*\\fldinst {FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres1}}}}{\\fldrslt }}\\par\r\n}");
    TZqwinSession zqwin({"ZQ7RTFPR", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
    ASSERT_TRUE(Focus(zqwin, "^ Datos a Completar en el Documento$")) << zqwin.ErrorOutput();
    Screenshot("document-question-viewer.png");
    zqwin.Type("Ana");
    zqwin.Key("Tab");
    zqwin.Type("lunes");
    zqwin.Key("Return Return");   // past the last field to OK, which accepts
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    EXPECT_NE(zqwin.ErrorOutput().find("question answers [Ana][lunes]\n"), std::string::npos) << zqwin.ErrorOutput();
    EXPECT_NE(zqwin.ErrorOutput().find("question check boxes [ ][x]\n"), std::string::npos) << zqwin.ErrorOutput();
}

}  // namespace
