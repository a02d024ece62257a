// platform/xml/XMLDoc.cpp
#include "platform/xml/XMLDoc.h"

#include <sstream>

#include "platform/rtl/CodePage.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The declaration is kept as a node so that callers see the document's
// top level the way the class library shows it.
constexpr unsigned kParse = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments;

// The DOM holds the program's own Windows-1252 text: pugixml passes bytes
// through when told the buffer is UTF-8, so single-byte documents are parsed
// as they stand and UTF-8 documents are converted on the way in and out.
bool IsUtf8Name(const std::string& name)
{
    std::string n = UpperCase(Trim(name));
    // An absent encoding counts as UTF-8, the default of XML, so both loading and saving convert
    // in that case.
    return n.empty() || n == "UTF-8" || n == "UTF8";
}

std::string DeclaredEncoding(const std::string& text)
{
    // Only the first 256 bytes are searched. Without a declaration or a properly quoted value the
    // result is "", which IsUtf8Name takes as UTF-8.
    std::string head = text.substr(0, 256);
    size_t decl = head.find("<?xml");
    if (decl == std::string::npos) return "";
    size_t end = head.find("?>", decl);
    size_t at = head.find("encoding", decl);
    // An "encoding" found past the closing "?>" belongs to the content, not to the declaration.
    if (at == std::string::npos || (end != std::string::npos && at > end)) return "";
    size_t q = head.find_first_of("\"'", at);
    if (q == std::string::npos) return "";
    size_t q2 = head.find(head[q], q + 1);
    return q2 == std::string::npos ? "" : head.substr(q + 1, q2 - q - 1);
}

}  // namespace

int TXMLDocument::TopLevelCount() const
{
    int n = 0;
    for (pugi::xml_node c = doc_.first_child(); c; c = c.next_sibling()) ++n;
    return n;
}

pugi::xml_node TXMLDocument::TopLevelNode(int index) const
{
    // An index past the end yields an empty node; zero or a negative one yields the first.
    pugi::xml_node c = doc_.first_child();
    for (int i = 0; c && i < index; ++i) c = c.next_sibling();
    return c;
}

void TXMLDocument::LoadFromXML(const std::string& text)
{
    std::string body = text;
    // The byte order mark has to go before the conversion, which would otherwise meet it as text.
    if (body.compare(0, 3, "\xEF\xBB\xBF") == 0) body.erase(0, 3);
    if (IsUtf8Name(DeclaredEncoding(body))) body = Utf8ToAnsi(body);
    // load_buffer works on its own copy, so body may go out of scope. It also clears the old DOM
    // first, so a failed parse does not leave the previous document in place.
    pugi::xml_parse_result r = doc_.load_buffer(body.data(), body.size(), kParse, pugi::encoding_utf8);
    if (!r)
        throw Exception(Format("XML: %s (offset %lld)", r.description(), (long long)r.offset));
    if (pugi::xml_node decl = doc_.child("xml"); decl && decl.type() == pugi::node_declaration) {
        Version = decl.attribute("version").value();
        Encoding = decl.attribute("encoding").value();
    }
}

void TXMLDocument::LoadFromFile(const std::string& path)
{
    TMemoryStream ms;
    ms.LoadFromFile(path);
    LoadFromXML(std::string(static_cast<const char*>(ms.Memory()), static_cast<size_t>(ms.Size())));
    // Set only after parsing has succeeded; a failed load keeps the old FileName.
    FileName = path;
}

std::string TXMLDocument::SaveToXML() const
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    unsigned flags = pugi::format_default;
    // format_raw drops line breaks as well as indentation, so NodeIndentStr then has no effect.
    if (!(Options & doNodeAutoIndent)) flags = pugi::format_raw;
    if (pugi::xml_node decl = doc_.child("xml"); decl && decl.type() == pugi::node_declaration) {
        auto set = [&](const char* name, const std::string& value) {
            // An empty setting leaves the attribute as the document has it instead of blanking it.
            if (value.empty()) return;
            pugi::xml_attribute a = decl.attribute(name);
            if (!a) a = decl.append_attribute(name);
            a.set_value(value.c_str());
        };
        set("version", Version);
        set("encoding", Encoding);
    } else {
        // Without this flag pugixml would write a declaration of its own.
        flags |= pugi::format_no_declaration;
    }
    doc_.save(out, NodeIndentStr.c_str(), flags, pugi::encoding_utf8);
    return IsUtf8Name(Encoding) ? AnsiToUtf8(out.str()) : out.str();
}

void TXMLDocument::SaveToFile(const std::string& path) const
{
    // The text is built before the file is created, so an exception while serialising leaves an
    // existing file untouched.
    std::string text = SaveToXML();
    TFileStream fs(path, fmCreate);
    fs.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}
