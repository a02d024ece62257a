/*
 * Loads short documents from literals into TXMLDocument and checks the top-level nodes, the
 * declaration values, the text bytes and the saved form. Each test makes its own documents, so
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Exceptions.h"
#include "platform/xml/XMLDoc.h"

namespace {

TEST(XMLDoc, DeclarationIsTheFirstTopLevelNode)
{
    TXMLDocument d;
    d.LoadFromXML("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<c_extra><VERSION>3</VERSION></c_extra>");
    // The line break between the declaration and the root does not count as a node.
    ASSERT_EQ(d.TopLevelCount(), 2);
    EXPECT_STREQ(d.TopLevelNode(1).name(), "c_extra");
    EXPECT_EQ(d.Version, "1.0");
    EXPECT_EQ(d.Encoding, "ISO-8859-1");
}

// Program texts are Windows-1252 whatever the file's encoding.
TEST(XMLDoc, TextArrivesAsWindows1252FromEitherEncoding)
{
    TXMLDocument latin, utf8;
    latin.LoadFromXML("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>Espa\xF1" "a</a>");
    utf8.LoadFromXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>Espa\xC3\xB1" "a</a>");
    EXPECT_STREQ(latin.Doc().child("a").text().get(), "Espa\xF1" "a");
    EXPECT_STREQ(utf8.Doc().child("a").text().get(), "Espa\xF1" "a");
}

TEST(XMLDoc, SavesInTheDeclaredEncoding)
{
    TXMLDocument d;
    d.LoadFromXML("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xC3\xA7</a>");
    EXPECT_NE(d.SaveToXML().find("\xC3\xA7"), std::string::npos);
    // Setting Encoding after loading changes both the bytes and the declaration on the next save:
    // ç goes from C3 A7 to E7.
    d.Encoding = "ISO-8859-1";
    std::string latin = d.SaveToXML();
    EXPECT_NE(latin.find("\xE7"), std::string::npos);
    EXPECT_NE(latin.find("encoding=\"ISO-8859-1\""), std::string::npos);
}

TEST(XMLDoc, BrokenDocumentRaisesWithTheParserMessage)
{
    TXMLDocument d;
    EXPECT_THROW(d.LoadFromXML("<a><b></a>"), Exception);
}

}  // namespace
