// A person at zqwin's document editor (ZQ7RTFED) on a private X server with
// real keys: merge fields from the field picker, a picture file, the export
// to HTML and text, zoom, line spacing and the default footer; what the
// editor saves and exports read back by unrtf, pandoc, pdftotext and
// Python's own scan of the files.
#include <string>

#include "tests/richtext/zqwin/EditorFixture.h"

namespace {

using namespace editor_test;

// Python's scan of an RTF file: the merge fields (name and shown text), the
// paragraphs' line spacing by their text, and the pictures (kind, size in
// pixels and the colour of the first pixel, from the PNG's own data).
const char* kRtfScan = R"PY(
import re, sys, zlib, struct
rtf = open(sys.argv[1], 'rb').read().decode('latin-1')
for m in re.finditer(r'\{\\field\{\\\*\\fldinst MERGEFIELD ("[^"]*"|\S+)\}\{\\fldrslt ([^}]*)\}\}', rtf):
    print('FIELD', m.group(1).strip('"'), '[' + m.group(2) + ']')
for m in re.finditer(r'\{\\pard([^ {}]*) ?(.*?)\\par\}', rtf):
    sl = re.search(r'\\sl(-?\d+)(?![a-z])', m.group(1))
    text = re.sub(r'\\[a-z]+-?\d* ?|[{}]', '', m.group(2)).strip()
    if sl and text:
        print('SPACING', sl.group(1), text)
for m in re.finditer(r'\{\\pict((?:\\[a-z]+-?\d*)+)\s*([0-9a-fA-F\s]+)\}', rtf):
    words, data = m.group(1), bytes.fromhex(re.sub(r'\s', '', m.group(2)))
    if '\\pngblip' in words and data[:8] == b'\x89PNG\r\n\x1a\n':
        w, h, depth, ctype = struct.unpack('>IIBB', data[16:26])
        idat, pos = b'', 8
        while pos < len(data):
            n, kind = struct.unpack('>I4s', data[pos:pos + 8])
            if kind == b'IDAT':
                idat += data[pos + 8:pos + 8 + n]
            pos += 12 + n
        raw = zlib.decompress(idat)
        print('PICT png %dx%d #%02x%02x%02x' % (w, h, raw[1], raw[2], raw[3]), re.search(r'\\picwgoal\d+', words).group(0))
)PY";

// A 40 x 20 picture, all red, as a Windows bitmap of 24 bits.
const char* kBmpWriter = R"PY(
import struct, sys
w, h = 40, 20
row = bytes([0, 0, 255]) * w
pixels = row * h
head = struct.pack('<2sIHHI', b'BM', 54 + len(pixels), 0, 0, 54)
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(pixels), 3780, 3780, 0, 0)
open(sys.argv[1], 'wb').write(head + info + pixels)
)PY";

class ZqwinEditorButtons : public EditorFixture {
protected:
    ZqwinEditorButtons() : EditorFixture("unrtf pandoc pdftotext") {}
};

const char* kLetter = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1134\\margr1134"
                      "\\margt1417\\margb1134\r\n{\\pard Estimado cliente:\\par}\r\n{\\pard Le enviamos el pedido.\\par}\r\n}";

// The picker from the merge-field button: a question field of the length
// typed, then the program date from the variables; both saved as fields of
// their declared width.
TEST_F(ZqwinEditorButtons, MergeFieldsFromThePickerSavedAsFieldsCrosscheck) {
    Write(kLetter);
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
        zqwin.Key("ctrl+End Return");
        zqwin.Type("Fecha de baja: ");
        zqwin.Key("alt+o");
        ASSERT_TRUE(Focus(zqwin, "Campos y variables")) << zqwin.ErrorOutput();
        Screenshot("document-editor-field-picker.png");
        zqwin.Key("Return");           // "?": on to its length
        zqwin.Key("ctrl+a");
        zqwin.Type("10");
        zqwin.Key("Return");
        ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
        zqwin.Type(" el ");
        zqwin.Key("alt+o");
        ASSERT_TRUE(Focus(zqwin, "Campos y variables")) << zqwin.ErrorOutput();
        zqwin.Key("BackSpace Down Return");   // the variables: the program date
        zqwin.Key("Return");
        ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
        zqwin.Type(".");
        CloseSaving(zqwin);
    }
    const std::string scan = Python(kRtfScan, "'" + file_ + "'");
    EXPECT_NE(scan.find("FIELD 0010? [XXXXXXXX?]"), std::string::npos) << scan;
    EXPECT_NE(scan.find("FIELD 0008FECHPROG [FECHPROG]"), std::string::npos) << scan;
    const std::string unrtf = Read("unrtf --text '" + file_ + "'");
    EXPECT_NE(unrtf.find("Fecha de baja: XXXXXXXX? el FECHPROG."), std::string::npos) << unrtf;
    // pandoc leaves the fields' text out and reads the rest.
    const std::string pandoc = Read("pandoc -f rtf -t plain '" + file_ + "'");
    EXPECT_NE(pandoc.find("Fecha de baja:"), std::string::npos) << pandoc;
    EXPECT_NE(pandoc.find("Le enviamos el pedido."), std::string::npos) << pandoc;
}

// A bitmap from the picture button is kept in the RTF as a PNG picture of
// its size; the text around it stays.
TEST_F(ZqwinEditorButtons, PictureFileKeptInTheDocumentCrosscheck) {
    Write(kLetter);
    const std::string bmp = root_ + "/C/KORVO/LOGO.BMP";
    Python(kBmpWriter, "'" + bmp + "'");
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
        zqwin.Key("ctrl+End Return");
        zqwin.Type("Logotipo: ");
        zqwin.Key("alt+n");
        ASSERT_TRUE(Focus(zqwin, "Insertar Imagen")) << zqwin.ErrorOutput();
        zqwin.Type(bmp);
        zqwin.Key("Return");
        ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
        zqwin.Type(" fin");
        Screenshot("document-editor-picture.png");
        CloseSaving(zqwin);
    }
    const std::string scan = Python(kRtfScan, "'" + file_ + "'");
    // 40 pixels at 96 per inch: 600 twips.
    EXPECT_NE(scan.find("PICT png 40x20 #ff0000 \\picwgoal600"), std::string::npos) << scan;
    const std::string unrtf = Read("unrtf --text '" + file_ + "'");
    EXPECT_NE(unrtf.find("Logotipo:"), std::string::npos) << unrtf;
    EXPECT_NE(unrtf.find("fin"), std::string::npos) << unrtf;
    EXPECT_NE(unrtf.find("Le enviamos el pedido."), std::string::npos) << unrtf;
}

// The export button writes HTML and text by the name typed; the document
// itself is not changed by it, and the editor stays.
TEST_F(ZqwinEditorButtons, ExportToHtmlAndTextCrosscheck) {
    Write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n{\\pard Estimado cliente:\\par}\r\n"
          "{\\pard Le enviamos el pedido a Ca\\'f1ete.\\par}\r\n}");
    const std::string before = ReadFile(file_);
    const std::string html = root_ + "/CARTA.HTM", text = root_ + "/CARTA.TXT";
    TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
    ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
    zqwin.Key("ctrl+End Return");
    zqwin.Type("Un saludo.");
    for (const std::string& out : {html, text}) {
        zqwin.Key("alt+x");
        ASSERT_TRUE(Focus(zqwin, "^ Exportar$")) << zqwin.ErrorOutput();
        zqwin.Type(out);
        zqwin.Key("Return");
        ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
    }
    const std::string fromHtml = Read("pandoc -f html -t plain '" + html + "'");
    EXPECT_NE(fromHtml.find("Estimado cliente:"), std::string::npos) << fromHtml;
    EXPECT_NE(fromHtml.find("Le enviamos el pedido a Ca\xC3\xB1" "ete."), std::string::npos) << fromHtml;
    EXPECT_NE(fromHtml.find("Un saludo."), std::string::npos) << fromHtml;
    const std::string fromText = Read("/usr/bin/python3 -c \"import sys; sys.stdout.write(open('" + text +
                                      "', encoding='cp1252', newline='').read().replace('\\r\\n', '|'))\"");
    EXPECT_EQ(fromText, "Estimado cliente:|Le enviamos el pedido a Ca\xC3\xB1" "ete.|Un saludo.|") << fromText;
    EXPECT_EQ(ReadFile(file_), before);
    zqwin.Key("Escape");
    ASSERT_TRUE(Focus(zqwin, "^ Documento$")) << zqwin.ErrorOutput();
    zqwin.Key("alt+n");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
}

// An export from the preview is no print: the editor stays open with the
// document as typed, and the PDF holds the typed text.
TEST_F(ZqwinEditorButtons, ExportFromThePreviewKeepsTheEditorOpenCrosscheck) {
    Write(kLetter);
    const std::string pdf = root_ + "/CARTA.PDF";
    TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
    ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
    zqwin.Key("ctrl+End Return");
    zqwin.Type("Pedido 4711 enviado.");
    zqwin.Key("alt+r");
    ASSERT_TRUE(Focus(zqwin, "^ Vista Preliminar CARTA.RTF$")) << zqwin.ErrorOutput();
    zqwin.Key("F4");
    ASSERT_TRUE(Focus(zqwin, "^ Exportar$")) << zqwin.ErrorOutput();
    zqwin.Key("ctrl+a");
    zqwin.Type(pdf);
    zqwin.Key("Return");
    ASSERT_TRUE(Focus(zqwin, "^ Vista Preliminar CARTA.RTF$")) << zqwin.ErrorOutput();
    zqwin.Key("Escape");
    ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
    EXPECT_TRUE(zqwin.Running());
    const std::string fromPdf = Read("pdftotext '" + pdf + "' -");
    EXPECT_NE(fromPdf.find("Pedido 4711 enviado."), std::string::npos) << fromPdf;
    zqwin.Type(" Gracias.");
    CloseSaving(zqwin);
    const std::string unrtf = Read("unrtf --text '" + file_ + "'");
    EXPECT_NE(unrtf.find("Pedido 4711 enviado. Gracias."), std::string::npos) << unrtf;
}

// A print from the preview is the document gone out: the editor saves what
// was typed and closes; the CUPS printer's PDF holds it.
TEST_F(ZqwinEditorButtons, PrintFromThePreviewSavesAndClosesTheEditorCrosscheck) {
    if (!EnsureTestServers("CUPS_SERVER", "cups") || TestEnv("ZQ_PDF_OUT").empty())
        SKIP_OR_FAIL_MISSING("the project's CUPS server is not running (scripts/servers.sh start cups)");
    Write(kLetter);
    const std::string marker = "Pedido " + std::to_string(getpid()) + " impreso.";
    std::vector<std::string> env = env_;
    env.push_back("CUPS_SERVER=" + TestEnv("CUPS_SERVER"));
    const std::string out = TestEnv("ZQ_PDF_OUT");
    TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env);
    ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
    zqwin.Key("ctrl+End Return");
    zqwin.Type(marker);
    zqwin.Key("alt+r");
    ASSERT_TRUE(Focus(zqwin, "^ Vista Preliminar CARTA.RTF$")) << zqwin.ErrorOutput();
    zqwin.Key("End");
    ASSERT_TRUE(Focus(zqwin, "^(Print|Imprimir)$")) << zqwin.ErrorOutput();
    zqwin.Key("Return");
    ASSERT_TRUE(Focus(zqwin, "^ Vista Preliminar CARTA.RTF$")) << zqwin.ErrorOutput();
    zqwin.Key("Escape");
    EXPECT_EQ(zqwin.WaitExit(), 0) << zqwin.ErrorOutput();
    const std::string unrtf = Read("unrtf --text '" + file_ + "'");
    EXPECT_NE(unrtf.find(marker), std::string::npos) << unrtf;
    // The printer's PDF (other tests print on it too: the one with the marker).
    std::string printed;
    WaitUntil([&] {
        printed = Read("for f in '" + out + "'/*.pdf; do pdftotext \"$f\" - ; done");
        return printed.find(marker) != std::string::npos;
    }, 60000);
    EXPECT_NE(printed.find(marker), std::string::npos) << "no PDF with the typed text in " << out;
}

// Line spacing from its box (1,5 and 2 on two paragraphs, the box showing a
// paragraph's own), zoom in and out, and the page-width zoom: the saved
// document holds the spacing and its text at its own size.
TEST_F(ZqwinEditorButtons, LineSpacingAndZoomCrosscheck) {
    Write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\r\n{\\pard\\sl420\\slmult1 Primera linea.\\par}\r\n"
          "{\\pard Segunda linea.\\par}\r\n{\\pard\\fs28 Tercera linea.\\par}\r\n}");
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
        zqwin.Key("alt+c alt+c alt+j alt+h");   // in, in, out, page width
        // The box's list opened (alt+Down), an item chosen with Return.
        zqwin.Key("ctrl+Home Down alt+a");        // the second paragraph: its box shows 1
        zqwin.Key("alt+Down Down Down Return");   // 1,5
        zqwin.Key("ctrl+Home Down Down alt+a");
        zqwin.Key("alt+Down End Return");         // 2
        zqwin.Key("ctrl+Home alt+a");             // the first shows 1,75: Up chooses 1,5
        zqwin.Key("Up");
        Screenshot("document-editor-zoom-spacing.png");
        CloseSaving(zqwin);
    }
    const std::string scan = Python(kRtfScan, "'" + file_ + "'");
    EXPECT_NE(scan.find("SPACING 360 Primera linea."), std::string::npos) << scan;
    EXPECT_NE(scan.find("SPACING 360 Segunda linea."), std::string::npos) << scan;
    EXPECT_NE(scan.find("SPACING 480 Tercera linea."), std::string::npos) << scan;
    const std::string rtf = ReadFile(file_);
    EXPECT_NE(rtf.find("\\fs28"), std::string::npos) << "the text keeps its own size: " << rtf;
    EXPECT_EQ(rtf.find("\\fs56"), std::string::npos) << rtf;
    const std::string pandoc = Read("pandoc -f rtf -t plain '" + file_ + "'");
    EXPECT_NE(pandoc.find("Tercera linea."), std::string::npos) << pandoc;
}

// The default footer of the program's listing library (written by
// python3-dbf, compressed by Python's zlib) is offered for the company's
// e-mail footer only: a letter's editor has no such button, and its key
// leaves the letter as it was (the footer itself: EditorToolBarTest).
TEST_F(ZqwinEditorButtons, DefaultFooterIsNotOfferedForALetterCrosscheck) {
    Write(kLetter);
    int st = -1;
    const std::string lib = root_ + "/C/KORVO";
    RunCmd("mkdir -p '" + lib + "'", &st);
    std::ofstream(root_ + "/w.py") << R"PY(
import dbf, zlib, sys
def esc(b):
    out = bytearray()
    for c in b:
        if c == 26: out += b'\xec\x01'
        elif c == 236: out += b'\xec\x02'
        else: out.append(c)
    return bytes(out)
footer = b'{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\margl567\\margr567{\\pard\\qc Korvaxa S.L. - Calle Mayor 1\\par}}'
t = dbf.Table(sys.argv[1], 'NOMBRE C(10); INFORME M', dbf_type='fp', codepage='cp437')
t.open(dbf.READ_WRITE)
t.append(('ZQ7PIE', esc(zlib.compress(footer)).decode('cp437')))
t.close()
)PY";
    const std::string out = RunCmd("/usr/bin/python3 " + root_ + "/w.py '" + lib + "/VLLRM.DBF' 2>&1", &st);
    ASSERT_EQ(st, 0) << "python3-dbf writes the program listing library: " << out;
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
        zqwin.Key("alt+d");
        ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
        zqwin.Key("ctrl+Home End");
        zqwin.Type(" (copia)");
        CloseSaving(zqwin);
    }
    const std::string unrtf = Read("unrtf --text '" + file_ + "'");
    EXPECT_EQ(unrtf.find("Korvaxa S.L."), std::string::npos) << unrtf;
    EXPECT_NE(unrtf.find("Estimado cliente: (copia)"), std::string::npos) << unrtf;
    EXPECT_EQ(ReadFile(file_).find("\\margl567\\margr567"), std::string::npos) << ReadFile(file_);
}

}  // namespace
