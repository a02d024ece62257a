// extrafields/ZQ7MANTX0.cpp: the older extra-field definition, its layout
// document and the default layout.
#include "extrafields/ZQ7MANTX0.h"

#include <algorithm>
#include <cctype>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/XMLDoc.h"

namespace {

constexpr char kValueMark = '\x01';   // between a value and its text
constexpr char kItemMark = '\x02';    // between items

// Without a loaded language the caption is empty.
std::string EmptyPageCaption() { return ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->Text(222) : std::string(); }

// A missing element reads as empty text, because pugixml's null nodes can be queried, so callers
// need not test for it first.
int Int(pugi::xml_node Parent, const char* Name) { return ValInt(Parent.child(Name).text().get()); }
std::string Str(pugi::xml_node Parent, const char* Name) { return Parent.child(Name).text().get(); }

bool IsAdded(const std::vector<TAddedField>& Added, const std::string& Name) {
    return std::any_of(Added.begin(), Added.end(), [&](const TAddedField& f) { return f.Name == Name; });
}

void AddText(pugi::xml_node Parent, const char* Name, const std::string& Text) {
    Parent.append_child(Name).text().set(Text.c_str());
}
void AddInt(pugi::xml_node Parent, const char* Name, int Value) { AddText(Parent, Name, std::to_string(Value)); }

}  // namespace

// Joins the items into one marked string. Items 1/One and 2/Two give #2 1 #1 One #2 2 #1 Two #2,
// without the spaces; no usable item gives an empty string.
std::string ReadOldValueList(pugi::xml_node Values) {
    std::string list;
    for (pugi::xml_node item = Values.child("item"); item; item = item.next_sibling("item")) {
        std::string value = Str(item, "valor");
        const std::string text = Str(item, "texto");
        // BuildOldExtraFieldXml skips empty stretches between marks, so an empty value is kept as
        // one blank; otherwise its item would not be written again.
        if (value.empty()) value = " ";
        if (Trim(value + text).empty()) continue;
        if (!list.empty()) list += kItemMark;
        list += value + kValueMark + text;
    }
    if (!Trim(list).empty()) {
        // The closing mark is needed when the list is written: a text is put out only when the
        // mark after it is reached.
        list += kItemMark;
        if (list[0] != kItemMark) list = kItemMark + list;
    }
    return list;
}

// Returns false only when the document cannot be loaded or has no root. Another version than
// "000001" returns true and leaves Definition as it was. Pages are added to those Definition
// already holds, so the caller decides whether it starts empty.
bool ParseOldExtraFieldXml(const std::string& Xml, const std::vector<TAddedField>& Added,
                           TOldExtraDefinition& Definition, bool StandAlone) {
    TXMLDocument doc;
    std::string rootName, version;
    try {
        doc.LoadFromXML(Xml);
        ReadXmlRootAndVersion(doc, rootName, version);
    } catch (const std::exception&) {
        return false;
    }
    pugi::xml_node root = doc.Doc().child(rootName.c_str());
    if (!root) return false;
    if (version != "000001") return true;
    if (StandAlone) {
        Definition.Width = Int(root, "ancho");
        Definition.Height = Int(root, "alto");
    }
    for (pugi::xml_node hoja = root.child("hoja"); hoja; hoja = hoja.next_sibling()) {
        // Pages are read as one unbroken run; the first sibling with another name ends it.
        if (std::string(hoja.name()) != "hoja") break;
        TOldExtraPage page;
        page.Caption = hoja.child("nombre") ? Str(hoja, "nombre") : EmptyPageCaption();
        // Reads the unbroken run of elements of one kind, starting at the first such child. Read
        // returns false to end the run early, as the editor and memo readers do at a field that is
        // not among the added ones.
        auto run = [&](const char* kind, auto Read) {
            for (pugi::xml_node n = hoja.child(kind); n && std::string(n.name()) == kind; n = n.next_sibling())
                if (!Read(n)) break;
        };
        run("etiqueta", [&](pugi::xml_node n) {
            TOldExtraItem i;
            i.Kind = TExtraItemKind::Label;
            i.X = Int(n, "x");
            i.Y = Int(n, "y");
            i.Text = Str(n, "texto");
            page.Items.push_back(i);
            return true;
        });
        // An element written without a label comes back with empty label text, as its three label
        // elements are then missing.
        auto labelOf = [](pugi::xml_node n, TOldExtraItem& i) {
            i.LabelX = Int(n, "EtiX");
            i.LabelY = Int(n, "EtiY");
            i.LabelText = Str(n, "EtiTexto");
        };
        run("editor", [&](pugi::xml_node n) {
            if (!IsAdded(Added, Str(n, "campo"))) return false;
            TOldExtraItem i;
            i.Kind = TExtraItemKind::Edit;
            i.X = Int(n, "x");
            i.Y = Int(n, "y");
            i.Field = Str(n, "campo");
            labelOf(n, i);
            i.Values = ReadOldValueList(n.child("Valores"));
            page.Items.push_back(i);
            return true;
        });
        auto size = [](pugi::xml_node n, TOldExtraItem& i) {
            // The size is taken from "ancho" and "alto" where present, otherwise from "w" and "h";
            // the writer puts out only the long names.
            i.Width = n.child("ancho") ? Int(n, "ancho") : Int(n, "w");
            i.Height = n.child("alto") ? Int(n, "alto") : Int(n, "h");
        };
        run("memo", [&](pugi::xml_node n) {
            if (!IsAdded(Added, Str(n, "campo"))) return false;
            TOldExtraItem i;
            i.Kind = TExtraItemKind::Memo;
            i.X = Int(n, "x");
            i.Y = Int(n, "y");
            size(n, i);
            i.Field = Str(n, "campo");
            labelOf(n, i);
            page.Items.push_back(i);
            return true;
        });
        run("marco", [&](pugi::xml_node n) {
            TOldExtraItem i;
            i.Kind = TExtraItemKind::Frame;
            i.X = Int(n, "x");
            i.Y = Int(n, "y");
            size(n, i);
            i.Text = Str(n, "texto");
            page.Items.push_back(i);
            return true;
        });
        Definition.Pages.push_back(page);
    }
    return true;
}

// Returns false and leaves Xml untouched when no page holds an item, so an empty layout yields no
// document.
bool BuildOldExtraFieldXml(const TOldExtraDefinition& Definition, const std::string& Key, bool StandAlone,
                           std::string& Xml) {
    const bool anyItem = std::any_of(Definition.Pages.begin(), Definition.Pages.end(),
                                     [](const TOldExtraPage& p) { return !p.Items.empty(); });
    if (!anyItem) return false;
    TXMLDocument doc;
    SetXmlDocumentDefaults(doc);
    pugi::xml_node root = doc.Doc().append_child(Key.c_str());
    AddText(root, "VERSION", "000001");
    if (StandAlone) {
        AddInt(root, "ancho", Definition.Width);
        AddInt(root, "alto", Definition.Height);
    }
    auto label = [](pugi::xml_node n, const TOldExtraItem& i) {
        // Either coordinate at -999 marks a removed label; nothing is written for it, nor for a
        // label without text.
        if (i.LabelX == -999 || i.LabelY == -999 || i.LabelText.empty()) return;
        AddInt(n, "EtiX", i.LabelX);
        AddInt(n, "EtiY", i.LabelY);
        AddText(n, "EtiTexto", i.LabelText);
    };
    for (const auto& p : Definition.Pages) {
        if (p.Items.empty()) continue;
        pugi::xml_node hoja = root.append_child("hoja");
        AddText(hoja, "nombre", p.Caption);
        // Items are written grouped by kind because ParseOldExtraFieldXml reads each kind as one
        // unbroken run; mixed elements would be cut off at the first change of kind. The order
        // between items of different kinds is therefore not kept.
        for (TExtraItemKind kind :
             {TExtraItemKind::Label, TExtraItemKind::Edit, TExtraItemKind::Memo, TExtraItemKind::Frame})
            for (const auto& i : p.Items) {
                if (i.Kind != kind || !i.HasControl) continue;
                // Indexed by the value of the kind, so the names must stay in the order of
                // TExtraItemKind.
                static const char* names[] = {"etiqueta", "editor", "memo", "marco"};
                pugi::xml_node n = hoja.append_child(names[int(kind)]);
                AddInt(n, "x", i.X);
                AddInt(n, "y", i.Y);
                if (kind == TExtraItemKind::Memo || kind == TExtraItemKind::Frame) {
                    AddInt(n, "ancho", i.Width);
                    AddInt(n, "alto", i.Height);
                }
                if (kind == TExtraItemKind::Label || kind == TExtraItemKind::Frame) {
                    AddText(n, "texto", i.Text);
                    continue;
                }
                AddText(n, "campo", i.Field);
                label(n, i);
                if (kind != TExtraItemKind::Edit || Trim(i.Values).empty()) continue;
                pugi::xml_node values = n.append_child("Valores");
                pugi::xml_node item;
                std::string gathered;
                // Splits the list at its marks. For #2 1 #1 One #2 the first mark finds nothing
                // gathered and is passed over, #1 opens an item with the value 1, and the last #2
                // adds the text One to it. A value without text gives an item with its value
                // alone.
                for (char c : i.Values) {
                    if (c != kValueMark && c != kItemMark) {
                        gathered += c;
                        continue;
                    }
                    if (gathered.empty()) continue;
                    if (c == kValueMark) {
                        item = values.append_child("item");
                        AddText(item, "valor", gathered);
                    } else if (item) {
                        AddText(item, "texto", gathered);
                    }
                    gathered.clear();
                }
            }
    }
    // Pages without items follow after all filled ones and get the default caption, not their own.
    for (const auto& p : Definition.Pages)
        if (p.Items.empty()) AddText(root.append_child("hoja"), "nombre", EmptyPageCaption());
    Xml = doc.SaveToXML();
    return true;
}

// Adds the fields to the first page in rows 25 pixels apart. A ten-character name ending in two
// digits, with "_" as its seventh or eighth character, carries its column in those digits; an
// eighth character N means no label and A a label above the field. IMPORTE_05 as first field gets
// the label Importe at 45, 13 and its editor at 125, 11.
void BuildDefaultExtraFieldLayout(const std::vector<TAddedField>& Added, TOldExtraDefinition& Definition) {
    if (Definition.Pages.empty() || Added.empty()) return;
    TOldExtraPage& page = Definition.Pages.front();
    int row = 1, previous = 2, extra = 0;
    bool pendingAbove = false;
    for (size_t k = 0; k < Added.size(); ++k) {
        const std::string& name = Added[k].Name;
        const bool coded = name.size() == 10 && (name[6] == '_' || name[7] == '_') &&
                           std::isdigit(static_cast<unsigned char>(name[8])) &&
                           std::isdigit(static_cast<unsigned char>(name[9]));
        std::string label = name;
        std::replace(label.begin(), label.end(), '_', ' ');
        label = Trim(label);
        const int code = coded ? (name[8] - '0') * 10 + (name[9] - '0') : 0;
        // Makes the first coded field count as not right of its predecessor, so it starts a row as
        // a field without code does.
        if (k == 0 && coded) previous = code;
        int column;
        bool above = false;
        if (coded) {
            column = code;
            // Fields share a row while their columns increase: 05, 40, 05 puts the third on a new
            // row. A column above 79 goes back to 2, also on a new row.
            if (column <= previous || column > 79) {
                if (column > 79) column = 2;
                ++row;
                // A row holding a label above its field is taller, so the next row is pushed down:
                // by 25 when the field opening it has its label above as well, otherwise by 20.
                // The flag is tested before the current field sets it, since it speaks of the row
                // just left.
                if (pendingAbove) {
                    extra += name[7] == 'A' ? 25 : 20;
                    pendingAbove = false;
                }
            }
            if (name[7] == 'A') pendingAbove = true;
            previous = column;
            if (name[7] == 'N') {
                label.clear();
            } else {
                // Drops the last three characters, which are the marker and the two column digits.
                label = label.size() > 3 ? label.substr(0, label.size() - 3) : std::string();
                above = name[7] == 'A';
            }
        } else {
            ++row;
            if (pendingAbove) {
                extra += 20;
                pendingAbove = false;
            }
            column = 2;
            previous = 2;
        }
        if (label.size() > 1) label = label.substr(0, 1) + AnsiLowerCase(label.substr(1));
        TOldExtraItem item;
        item.Kind = Added[k].Type == 'M' ? TExtraItemKind::Memo : TExtraItemKind::Edit;
        if (!label.empty()) {
            item.LabelText = label;
            item.LabelX = column == 2 ? 13 : column * 8 + 5;
            item.LabelY = row * 25 + extra - 37;
            // A label at the left takes ten columns, 80 pixels, so the field moves right by that
            // much; under a label above it keeps its column.
            if (!above) column += 10;
        }
        if (item.Kind == TExtraItemKind::Edit) {
            item.Field = name;
            item.X = column == 2 || column == 12 ? (above ? 13 : 101) : column * 8 + 5;
            // With the label above, the field lies 18 pixels below the label's top; beside it, 2
            // pixels higher than the label, so the text lines up with the editor's.
            item.Y = above ? row * 25 + extra - 19 : row * 25 + extra - 39;
            page.Items.push_back(item);
            continue;
        }
        // The first memo ends the default layout; VLEMP and YRCOP keep only its label.
        if (Definition.FileName != "VLEMP" && Definition.FileName != "YRCOP") {
            item.Field = name;
            item.X = 101;
            item.Y = row * 25 + extra - 39;
        }
        page.Items.push_back(item);
        break;
    }
}
