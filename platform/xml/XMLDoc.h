// platform/xml/XMLDoc.h
#pragma once

#include <memory>
#include <string>

#include <pugixml.hpp>

// The XML document object of the class library, on pugixml: the settings a
// program gives a new document (version, encoding, indentation, options) and
// the DOM it loads and saves. Texts are Windows-1252 in the program; the file
// says its own encoding in its declaration.
enum TXMLDocOption { doNodeAutoCreate = 1, doNodeAutoIndent = 2, doAttrNull = 4, doAutoPrefix = 8,
                     doNamespaceDecl = 16, doAutoSave = 32 };
enum TParseOption { poResolveExternals = 1, poValidateOnParse = 2, poPreserveWhiteSpace = 4,
                    poAsyncLoad = 8 };

class TXMLDocument {
public:
    std::string Version;
    std::string Encoding;
    std::string NodeIndentStr = "  ";
    int Options = doNodeAutoCreate | doAttrNull | doAutoPrefix | doNamespaceDecl;
    int ParseOptions = 0;
    std::string FileName;

    pugi::xml_document& Doc() { return doc_; }
    const pugi::xml_document& Doc() const { return doc_; }

    // Top-level nodes, the XML declaration counted as the first when present.
    int TopLevelCount() const;
    pugi::xml_node TopLevelNode(int index) const;

    // Loading raises EXMLDocError with the parser's message and offset.
    void LoadFromXML(const std::string& text);
    void LoadFromFile(const std::string& path);
    std::string SaveToXML() const;
    void SaveToFile(const std::string& path) const;

private:
    // Saving brings the declaration in line with Version and Encoding.
    mutable pugi::xml_document doc_;
};
