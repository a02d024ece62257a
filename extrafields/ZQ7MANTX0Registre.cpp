// extrafields/ZQ7MANTX0Registre.cpp: the older layout document in its record
// of the older configuration table.
#include <algorithm>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7GlobalServices.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/XMLDoc.h"
#include "extrafields/ZQ7MANTX0.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Keeps a layout document as one record of the configuration table, found by its C_IDENT, with the
// XML in C_DATOS. The table's cursor is the shared state: FindExtraFieldLayout leaves it on the
// record found, and reading, deleting or writing then act on that position, so the search has to
// come first. Saving and cleaning both end in WriteDocument, which raises before a field is
// touched when the record cannot be put into edit state.
void WriteDocument(TZQ7Taula& Config, const std::string& Key, const std::string& Xml) {
    if (!EditRecordWithWait(Config, 0))
        throw EDatabaseError("The extra-field layout " + Key + " is held by another user and was not saved");
    Config.FieldByName("C_IDENT")->SetAsString(Key);
    Config.FieldByName("C_DATOS")->SetAsString(Xml);
    Config.Post();
}

}  // namespace

// Scans from the first record. C_IDENT loses its trailing blanks before the comparison but Key
// does not, so a Key ending in a blank finds nothing.
bool FindExtraFieldLayout(TZQ7Taula& Config, const std::string& Key) {
    for (Config.First(); !Config.Eof(); Config.Next())
        if (TrimRight(Config.FieldByName("C_IDENT")->AsString()) == Key) return true;
    return false;
}

bool LoadExtraFieldDefinition(TZQ7Taula& Config, const std::string& Key, const std::vector<TAddedField>& Added,
                              TOldExtraDefinition& Definition, bool StandAlone) {
    if (Key == "C_EXTRA_ZQ7US") return false;
    std::string xml;
    try {
        if (!FindExtraFieldLayout(Config, Key)) return false;
        xml = Config.FieldByName("C_DATOS")->AsString();
    } catch (const std::exception&) {
        return false;   // a record that cannot be read counts as none
    }
    // Parsed outside the try, so just a failure of the table counts as no record. The parser's
    // result is dropped: an existing record gives true.
    ParseOldExtraFieldXml(xml, Added, Definition, StandAlone);
    return true;
}

void DeleteExtraFieldLayout(TZQ7Taula& Config, const std::string& Key) {
    if (FindExtraFieldLayout(Config, Key)) Config.Delete();
}

void SaveExtraFieldDefinition(TZQ7Taula& Config, const std::string& Key, const TOldExtraDefinition& Definition,
                              bool StandAlone) {
    std::string xml;
    if (!BuildOldExtraFieldXml(Definition, Key, StandAlone, xml)) {
        DeleteExtraFieldLayout(Config, Key);
        return;
    }
    // The cursor stands on the record of Key, or on a new one; WriteDocument fills whichever is
    // current.
    if (!FindExtraFieldLayout(Config, Key)) Config.Append();
    WriteDocument(Config, Key, xml);
}

void CleanExtraFieldLayout(TZQ7Taula& Config, const std::string& Key, const std::vector<std::string>& TableFields) {
    if (!FindExtraFieldLayout(Config, Key)) return;
    TXMLDocument doc;
    doc.LoadFromXML(Config.FieldByName("C_DATOS")->AsString());
    std::string rootName, version;
    ReadXmlRootAndVersion(doc, rootName, version);
    if (version == "000001") {
        pugi::xml_node root = doc.Doc().child(rootName.c_str());
        for (pugi::xml_node hoja = root.child("hoja"); hoja; hoja = hoja.next_sibling("hoja")) {
            for (pugi::xml_node n = hoja.first_child(); n;) {
                // Taken before the removal, because remove_child destroys n.
                pugi::xml_node next = n.next_sibling();
                const std::string kind = n.name();
                pugi::xml_node campo = n.child("campo");
                if ((kind == "editor" || kind == "memo") && campo &&
                    std::find(TableFields.begin(), TableFields.end(), std::string(campo.text().get())) ==
                        TableFields.end())
                    hoja.remove_child(n);
                n = next;
            }
        }
    }
    SetXmlDocumentDefaults(doc);
    WriteDocument(Config, Key, doc.SaveToXML());
}
