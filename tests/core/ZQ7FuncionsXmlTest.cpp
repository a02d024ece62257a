/*
 * Loads literal XML to check that the root name and version come from the second top-level node,
 * then builds a document in memory to check its default encoding and indent in the saved text and
 * reads it back the same way.
 */
#include <gtest/gtest.h>

#include "core/ZQ7Funcions.h"
#include "platform/rtl/Exceptions.h"
#include "platform/xml/XMLDoc.h"

namespace {

struct RootCase { const char* xml; const char* root; const char* version; };
class ReadXmlRootTest : public ::testing::TestWithParam<RootCase> {};

TEST_P(ReadXmlRootTest, TakesTheNodeAfterTheDeclaration)
{
    TXMLDocument d;
    d.LoadFromXML(GetParam().xml);
    // Both strings start as "x" so that the case without a VERSION element proves the version is
    // overwritten with an empty string.
    std::string root = "x", version = "x";
    ReadXmlRootAndVersion(d, root, version);
    EXPECT_EQ(root, GetParam().root);
    EXPECT_EQ(version, GetParam().version);
}

INSTANTIATE_TEST_SUITE_P(Xml, ReadXmlRootTest, ::testing::Values(
    RootCase{"<?xml version=\"1.0\"?><c_extra><VERSION>2</VERSION></c_extra>", "c_extra", "2"},
    RootCase{"<?xml version=\"1.0\"?><c_extra><CAMPS/></c_extra>", "c_extra", ""},
    // Without a declaration the second top-level node is whatever follows the first.
    RootCase{"<!--note--><grid><VERSION>7</VERSION></grid>", "grid", "7"}));

TEST(ReadXmlRoot, DocumentWithOnlyOneTopLevelNodeRaises)
{
    TXMLDocument d;
    d.LoadFromXML("<c_extra><VERSION>2</VERSION></c_extra>");
    std::string root, version;
    EXPECT_THROW(ReadXmlRootAndVersion(d, root, version), Exception);
}

TEST(SetXmlDefaults, NewDocumentSavesAsLatin1WithEightBlankIndent)
{
    TXMLDocument d;
    SetXmlDocumentDefaults(d);
    d.Doc().append_child("c_extra").append_child("VERSION").text() = "1";
    std::string text = d.SaveToXML();
    EXPECT_NE(text.find("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"), std::string::npos) << text;
    EXPECT_NE(text.find("\n        <VERSION>1</VERSION>"), std::string::npos) << text;
    std::string root, version;
    // Reading succeeds here only because the document holds a node ahead of c_extra; a lone root
    // would raise, as in the test above.
    ReadXmlRootAndVersion(d, root, version);
    EXPECT_EQ(root, "c_extra");
    EXPECT_EQ(version, "1");
}

}  // namespace
