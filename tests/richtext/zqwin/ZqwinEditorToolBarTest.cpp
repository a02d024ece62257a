// A person at zqwin's document editor (ZQ7RTFED) on a private X server
// formatting a letter with the tool bar's keys: a word made bold, a
// paragraph centred, a new line typed in a larger size; unrtf and pandoc
// read the saved letter back.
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

}  // namespace
