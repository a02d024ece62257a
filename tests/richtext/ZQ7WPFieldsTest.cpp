// The merge field the document editor inserts for each kind of text the
// field picker gives back, and the RTF written for it as unrtf reads it.
#include <gtest/gtest.h>

#include <string>

#include "richtext/ZQ7WP.h"
#include "richtext/ZQ7WPFields.h"

namespace {

TEST(MergeFieldOfPickedText, NamesWidthsAndPlaceholders) {
    struct Case {
        const char* text;
        const char* name;
        const char* shown;
        bool block, question;
    };
    const Case cases[] = {
        {"  12NOMBRE", "0012NOMBRE", "NOMBRE XXXXX", false, false},
        {"  10?NOMBRE", "0010NOMBRE?", "NOMBRE XX?", false, true},
        {"  12??NOMBRE", "0012NOMBRE??", "NOMBRE XXX??", false, true},
        {"   4NOMBRE", "0004NOMBRE", "NOMB", false, false},
        {"   8FECHPROG", "0008FECHPROG", "FECHPROG", false, false},
        {"   2?", "0002?", "?", false, true},      // a bare question: its mark shown
        {"   5??", "0005??", "XX??", false, true},
        {"#FIRMA#", "0007#FIRMA#", "#FIRMA#", true, false},
        {"#NOMBRE, 5#", "0005#NOMBRE#", "#NOMB", false, false},
        {"#DIRECCION,20#", "0020#DIRECCION#", "#DIRECCION#", false, false},
    };
    for (const Case& c : cases) {
        const TPickedMergeField f = MergeFieldOfPickedText(c.text);
        EXPECT_EQ(f.Name, c.name) << c.text;
        EXPECT_EQ(f.Shown, c.shown) << c.text;
        EXPECT_EQ(f.Contents, c.shown) << c.text;
        EXPECT_EQ(f.Block, c.block) << c.text;
        EXPECT_EQ(f.Question, c.question) << c.text;
    }
    for (const char* nothing : {"", "   0NOMBRE", "NOMBRE"}) EXPECT_TRUE(MergeFieldOfPickedText(nothing).Empty()) << nothing;
    // VASTILON keeps the placeholder and shows spaces, five halves as long.
    const TPickedMergeField v = MergeFieldOfPickedText("   8??NOTA", true);
    EXPECT_EQ(v.Contents, "NOTA X??");
    EXPECT_EQ(v.Shown, std::string(20, ' '));
}

// The field written is the one the control reads: its name and a
// placeholder of the declared width after a load.
TEST(MergeFieldOfPickedText, WrittenFieldReadsBackAsAField) {
    const TPickedMergeField f = MergeFieldOfPickedText("  10?NOMBRE");
    TZQ7WPRichText c;
    TMemoryStream s;
    const std::string rtf = "{\\rtf1\\ansi Sr. " + MergeFieldRtf(f.Name, f.Shown) + " " +
                            MergeFieldRtf("0012#MI BLOQUE#", "x") + "\\par}";
    s.Write(rtf.data(), static_cast<int64_t>(rtf.size()));
    s.SetPosition(0);
    ASSERT_TRUE(c.LoadFromStream(s, "", true));
    const auto fields = RtfMergeFields(c.Document.Root());
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].Name(), "0010NOMBRE?");
    EXPECT_EQ(fields[0].Placeholder(), "NOMBRE XX?");
    EXPECT_EQ(fields[1].Name(), "0012#MI BLOQUE#");
    EXPECT_EQ(fields[1].Placeholder().size(), 12u);
}

}  // namespace
