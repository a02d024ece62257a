// A person at zqwin's document editor (ZQ7RTFED) on a private X server
// formatting a letter with the tool bar's keys: a word made bold, a
// paragraph centred, a new line typed in a larger size, a merge field made
// bold and italic; unrtf and pandoc read the saved letter back.
#include <string>

#include "tests/richtext/zqwin/EditorFixture.h"

namespace {

using namespace editor_test;

class ZqwinEditorToolBar : public EditorFixture {
protected:
    ZqwinEditorToolBar() : EditorFixture("unrtf pandoc") {}
};

TEST_F(ZqwinEditorToolBar, BoldCentredAndSizedTextSavedCrosscheck) {
    Write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1134\\margr1134"
          "\\margt1417\\margb1134\r\n{\\pard Estimado cliente:\\par}\r\n{\\pard Le enviamos el pedido.\\par}\r\n}");
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
        // The first word selected and made bold.
        zqwin.Key("ctrl+Home shift+ctrl+Right ctrl+b");
        // The second paragraph centred.
        zqwin.Key("Down ctrl+e");
        // A new line in 18 points: the size box reached from the font box.
        zqwin.Key("ctrl+End Return alt+f Tab ctrl+a");
        zqwin.Type("18");
        zqwin.Key("Return");
        zqwin.Type("Texto grande");
        Screenshot("document-editor-toolbar.png");
        CloseSaving(zqwin);
    }
    const std::string native = Read("pandoc -f rtf -t native '" + file_ + "'");
    EXPECT_NE(native.find("[ Strong [ Str \"Estimado\" , Space ] , Str \"cliente:\" ]"), std::string::npos) << native;
    EXPECT_EQ(native.find("Strong [ Str \"cliente:\""), std::string::npos) << native;
    const std::string html = Read("unrtf --html '" + file_ + "'");
    EXPECT_NE(html.find("<center>Le enviamos el pedido."), std::string::npos) << html;
    // unrtf gives 18 points as its size 5.
    EXPECT_NE(html.find("<font size=\"5\">Texto grande</font>"), std::string::npos) << html;
    EXPECT_NE(ReadFile(file_).find("{\\fs36 Texto grande}"), std::string::npos) << ReadFile(file_);
    const std::string text = Read("unrtf --text '" + file_ + "'");
    EXPECT_NE(text.find("Estimado cliente:"), std::string::npos) << text;
}

// The merge field's text selected with the keys and made bold and italic:
// the field keeps that look in its result, which unrtf shows, and the rest
// of the line stays plain.
TEST_F(ZqwinEditorToolBar, AMergeFieldMadeBoldKeepsItsLookCrosscheck) {
    Write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw11906\\paperh16838\\margl1134\\margr1134"
          "\\margt1417\\margb1134\r\n{\\pard {\\field{\\*\\fldinst MERGEFIELD 0006NOMBRE}{\\fldrslt NOMBRE}}, le "
          "saludamos.\\par}\r\n}");
    {
        TZqwinSession zqwin({"ZQ7RTFED", "C:\\KORVO\\TEXTOS\\CARTA.RTF"}, env_);
        ASSERT_TRUE(Focus(zqwin, kEditor)) << zqwin.ErrorOutput();
        // The field's six characters selected, then bold and italic.
        zqwin.Key("ctrl+Home shift+Right shift+Right shift+Right shift+Right shift+Right shift+Right ctrl+b ctrl+i");
        Screenshot("document-editor-field-bold.png");
        CloseSaving(zqwin);
    }
    const std::string saved = ReadFile(file_);
    EXPECT_NE(saved.find("{\\field{\\*\\fldinst MERGEFIELD 0006NOMBRE}{\\fldrslt\\b\\i NOMBRE}}"), std::string::npos)
        << saved;
    const std::string html = Read("unrtf --html '" + file_ + "'");
    EXPECT_NE(html.find("<b><i>NOMBRE</i></b>"), std::string::npos) << html;
    EXPECT_NE(html.find(", le saludamos."), std::string::npos) << html;
    EXPECT_EQ(html.find("<b>, le"), std::string::npos) << html;
    const std::string native = Read("pandoc -f rtf -t native '" + file_ + "'");
    EXPECT_NE(native.find("Str \"saludamos.\""), std::string::npos) << native;
}

}  // namespace
