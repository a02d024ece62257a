/*
 * Stores the user's choice of hint fields as a small XML file and turns a field of the current
 * record into label and value rows. Loading treats an unreadable or foreign file as no list, while
 * saving reports a failed write with an exception. AddHintField looks the field up both in the
 * file definition and in the shared table, then adds rows in step, so that label i belongs to
 * value i; memos go through SplitHintMemo first.
 */
#include "printing/ZQ7PRWHC.h"

#include "core/ZQ7Funcions.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/XMLDoc.h"
#include "xbase/CampoDefs.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"

// Fields is assigned only after every check has passed, so on false it keeps what the caller had
// put in it.
bool LoadHintFieldList(const std::string& FileName, std::string& Fields) {
    if (!XmlParserAvailable(false)) return false;
    TMemoryStream m;
    try {
        if (!ZQ1LoadFromFile(FileName, m)) return false;
    } catch (const std::exception&) {
        return false;
    }
    TXMLDocument d;
    std::string root, version;
    try {
        std::string text(static_cast<size_t>(m.Size()), '\0');
        // Reading starts at the stream's position, which has to go back to the beginning after the
        // load.
        m.SetPosition(0);
        if (!text.empty()) m.ReadBuffer(text.data(), static_cast<int64_t>(text.size()));
        d.LoadFromXML(text);
        ReadXmlRootAndVersion(d, root, version);
    } catch (const std::exception&) {
        return false;
    }
    if (root != "HINT_A_PREVIEW" || version != "000001") return false;
    pugi::xml_node campos = d.Doc().document_element().child("CAMPOS");
    if (!campos) return false;
    Fields = campos.text().get();
    return true;
}

// The old file is deleted before the tests, so an empty or default list ends with no file at all.
void SaveHintFieldList(const std::string& FileName, const std::string& List, const std::string& DefaultList) {
    ZQ1DeleteFile(FileName, false);
    if (Trim(List).empty() || List == DefaultList || !XmlParserAvailable(false)) return;
    TXMLDocument d;
    SetXmlDocumentDefaults(d);
    pugi::xml_node root = d.Doc().append_child("HINT_A_PREVIEW");
    root.append_child("VERSION").text().set("000001");
    root.append_child("CAMPOS").text().set(List.c_str());
    const std::string text = d.SaveToXML();
    TMemoryStream m;
    m.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    m.SetPosition(0);
    if (!ZQ1SaveToFile(FileName, m)) throw Exception("The hint field list " + FileName + " cannot be written");
}

// Cuts by bytes, line by line: an unbroken line of 170 gives pieces of 80, 80 and 10. Pieces are
// trimmed, and a line of blanks alone gives none.
void SplitHintMemo(const std::string& Text, TStrings& Pieces) {
    TStringList lines;
    lines.SetText(Text);
    for (int i = 0; i < lines.Count(); ++i) {
        std::string line = lines.Get(i);
        while (!Trim(line).empty()) {
            Pieces.Add(Trim(line.substr(0, 80)));
            line = line.size() > 80 ? Trim(line.substr(80)) : std::string();
        }
    }
}

// The tests that can fail all come before the first Add, so false leaves both lists as they were.
bool AddHintField(const std::string& FieldName, int FileNumber, TStrings& Labels, TStrings* Values) {
    if (FileNumber < 0 || FileNumber >= ZQ7FitxersCount) return false;
    const ZQ7DefFitx& def = ZQ7GLOB->Fitxers[static_cast<size_t>(FileNumber)];
    if (!def.FieldDefs) return false;
    const int index = def.FieldDefs->IndexOf(FieldName);
    if (index < 0) return false;
    TZQ7Taula& table = SharedFileTable(FileNumber);
    TField* field = table.FindField(FieldName);
    if (!field) return false;
    bool memo;
    std::string label;
    // Base fields take their caption by position: index 3 with a CaptionBase of 1000 asks for text
    // 1004. Fields beyond them have no such caption and show their own name, with the memo kind
    // taken from the table.
    if (index < def.BaseFieldCount) {
        memo = def.FieldDefs->GetItem(index).EditType == 16;
        label = ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->CaptionText(def.CaptionBase + index + 1) : FieldName;
    } else {
        memo = field->DataType() == ftMemo;
        label = FieldName;
    }
    if (index == 0) {
        // The key's caption: its first word and the blank after it.
        const size_t blank = label.find(' ');
        if (blank != std::string::npos) label = label.substr(0, blank + 1);
    }
    Labels.Add(label);
    if (!Values) return true;
    if (memo) {
        // An empty memo still adds one empty value, and each further piece brings an empty label,
        // which keeps the two lists equally long.
        TStringList pieces;
        SplitHintMemo(field->AsString(), pieces);
        Values->Add(pieces.Count() > 0 ? pieces.Get(0) : std::string());
        for (int i = 1; i < pieces.Count(); ++i) {
            Labels.Add("");
            Values->Add(pieces.Get(i));
        }
        return true;
    }
    const std::string upper = UpperCase(FieldName);
    // The test is on part of the name, in either case, so a longer name containing one of these
    // words is masked too.
    if (upper.find("PSW") != std::string::npos || upper.find("CLAVE") != std::string::npos) {
        Values->Add("...");
        return true;
    }
    std::string value = field->AsString();
    // Only the first character counts: a value such as "T123" is shown empty, while "123T" is
    // shown as it is.
    if (SameText(FieldName, "L_SNUM_FAC") && !value.empty() && std::string("L!P@RTO").find(value[0]) != std::string::npos)
        value.clear();
    Values->Add(value);
    return true;
}
