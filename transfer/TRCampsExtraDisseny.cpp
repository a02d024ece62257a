// transfer/TRCampsExtraDisseny.cpp
#include "transfer/TRCampsExtraDisseny.h"

#include <algorithm>
#include <cctype>

#include "core/ZQ7Funcions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/xml/XMLDoc.h"

namespace {

// Turns the older layout of a table's extra fields into the XML document of the newer series, and
// reads such documents back. TransferExtraFieldLayout drives the transfer: it collects the older
// fields, loads or builds a layout, adjusts field names, and passes the result through
// ConvertExtraDefinition and SaveToXML to StoreExtraFieldLayout. TExtraControlSet is the form
// between layout and XML. LoadFromXML marks the controls it reads as not in use, while SaveToXML
// writes only those in use, so a loaded set needs its controls marked before it is saved.
constexpr char kValueMark = '\x01';   // between a value and its text
constexpr char kItemMark = '\x02';    // between items

// A missing element reads as empty text, because pugixml gives a null node whose text is "".
// Callers that must tell the two apart test the child itself.
std::string Str(pugi::xml_node Parent, const char* Name) { return Parent.child(Name).text().get(); }

void AddText(pugi::xml_node Parent, const char* Name, const std::string& Text) {
    Parent.append_child(Name).text().set(Text.c_str());
}
void AddInt(pugi::xml_node Parent, const char* Name, int Value) { AddText(Parent, Name, std::to_string(Value)); }

// Splits the list at the item marks, and each item at its first value mark. Writing | for the
// value mark and ; for the item mark, "1|Yes;No;" gives value "1" with text "Yes", then an empty
// value with text "No". An item is written when its closing mark is found, so text after the last
// mark is not.
void WriteNewValues(pugi::xml_node Editor, const std::string& List) {
    if (Trim(List).empty()) return;
    pugi::xml_node values = Editor.append_child("Valores");
    size_t start = 0;
    for (size_t end = List.find(kItemMark); end != std::string::npos; end = List.find(kItemMark, start)) {
        const std::string piece = List.substr(start, end - start);
        start = end + 1;
        pugi::xml_node item = values.append_child("item");
        const size_t mark = piece.find(kValueMark);
        AddText(item, "valor", mark == std::string::npos ? std::string() : piece.substr(0, mark));
        AddText(item, "texto", mark == std::string::npos ? piece : piece.substr(mark + 1));
    }
}

}  // namespace

std::vector<TExtraStructure> ExtraStructureOf(const std::vector<TAddedField>& Added) {
    std::vector<TExtraStructure> s;
    for (const auto& f : Added) {
        TExtraStructure e;
        e.Nombre = f.Name;
        e.Tipo = f.Type;
        // Memos and dates keep the default length and decimals of TExtraStructure; the width in
        // the older file is not carried over.
        if (f.Type != 'M' && f.Type != 'F') {
            e.Longitud = f.Length;
            e.Decimales = f.Decimals;
        }
        s.push_back(e);
    }
    return s;
}

TExtraControlSet ConvertExtraDefinition(const TOldExtraDefinition& Definition, const std::string& TableName,
                                        const std::vector<TAddedField>& Added) {
    TExtraControlSet set;
    set.TableName = TableName;
    set.Width = Definition.Width;
    set.Height = Definition.Height;
    set.Structure = ExtraStructureOf(Added);
    for (const auto& p : Definition.Pages) {
        TExtraControlPage page;
        page.Nombre = p.Caption;
        // Appends to the page being built. It serves both the free labels and the captions that
        // belong to an edit or memo.
        auto label = [&](int x, int y, const std::string& text) {
            TExtraControl c;
            c.Kind = TExtraItemKind::Label;
            c.X = x;
            c.Y = y;
            c.Texto = text;
            page.Controls.push_back(c);
        };
        for (const auto& i : p.Items) {
            TExtraControl c;
            c.Kind = i.Kind;
            c.X = i.X;
            c.Y = i.Y;
            switch (i.Kind) {
            case TExtraItemKind::Label:
                label(i.X, i.Y, i.Text);
                // Continues the loop over the items, not just the switch: the label is already on
                // the page, and the push below would add a second control for it.
                continue;
            case TExtraItemKind::Edit:
                c.Campo = i.Field;
                c.Values = i.Values;
                break;
            case TExtraItemKind::Memo:
                c.Campo = i.Field;
                c.Ancho = i.Width;
                c.Alto = i.Height;
                break;
            case TExtraItemKind::Frame:
                c.Texto = i.Text;
                c.Ancho = i.Width;
                c.Alto = i.Height;
                break;
            }
            page.Controls.push_back(c);
            // The older item holds its caption itself, the newer form wants a separate label. An
            // edit with the caption "Phone" therefore becomes two controls, the edit and then its
            // label.
            if ((i.Kind == TExtraItemKind::Edit || i.Kind == TExtraItemKind::Memo) && !i.LabelText.empty())
                label(i.LabelX, i.LabelY, i.LabelText);
        }
        set.Pages.push_back(page);
    }
    return set;
}

std::string TExtraControlSet::SaveToXML() const {
    TXMLDocument doc;
    SetXmlDocumentDefaults(doc);
    pugi::xml_node root = doc.Doc().append_child("c_extra");
    AddText(root, "VERSION", "000001");
    AddText(root, "nombre_tabla", TableName);
    // A size of 0 means that none is set, and the element is left out.
    if (Width != 0) AddInt(root, "ancho", Width);
    if (Height != 0) AddInt(root, "alto", Height);
    pugi::xml_node structure = root.append_child("estructuraBD");
    for (const auto& e : Structure) {
        pugi::xml_node d = structure.append_child("defcampo");
        AddText(d, "nombre", e.Nombre);
        AddText(d, "tipo", std::string(1, e.Tipo));
        AddInt(d, "longitud", e.Longitud);
        if (e.Tipo == 'N') AddInt(d, "decimales", e.Decimales);
        AddText(d, "predefinido", e.Predefinido);
    }
    // Exact comparison, case included. An edit or memo whose field is not in Structure is left out
    // of the document, so a field renamed in one place must be renamed in the other too.
    auto isField = [&](const std::string& name) {
        return std::any_of(Structure.begin(), Structure.end(), [&](const TExtraStructure& e) { return e.Nombre == name; });
    };
    for (const auto& p : Pages) {
        if (p.Controls.empty()) continue;
        pugi::xml_node hoja = root.append_child("hoja");
        AddText(hoja, "nombre", p.Nombre);
        // One pass per kind keeps elements of the same name next to each other. LoadFromXML
        // depends on this, since it stops reading a kind at the first sibling with another name.
        for (const auto& c : p.Controls)
            if (c.InUse && c.Kind == TExtraItemKind::Label) {
                pugi::xml_node n = hoja.append_child("etiqueta");
                AddInt(n, "x", c.X);
                AddInt(n, "y", c.Y);
                AddText(n, "texto", c.Texto);
            }
        for (const auto& c : p.Controls)
            if (c.InUse && c.Kind == TExtraItemKind::Edit && isField(c.Campo)) {
                pugi::xml_node n = hoja.append_child("editor");
                AddInt(n, "x", c.X);
                AddInt(n, "y", c.Y);
                AddText(n, "campo", c.Campo);
                WriteNewValues(n, c.Values);
            }
        for (const auto& c : p.Controls)
            if (c.InUse && c.Kind == TExtraItemKind::Memo && isField(c.Campo)) {
                pugi::xml_node n = hoja.append_child("memo");
                AddInt(n, "x", c.X);
                AddInt(n, "y", c.Y);
                AddInt(n, "ancho", c.Ancho);
                AddInt(n, "alto", c.Alto);
                AddText(n, "campo", c.Campo);
            }
        for (const auto& c : p.Controls)
            if (c.InUse && c.Kind == TExtraItemKind::Frame) {
                pugi::xml_node n = hoja.append_child("marco");
                AddInt(n, "x", c.X);
                AddInt(n, "y", c.Y);
                AddInt(n, "ancho", c.Ancho);
                AddInt(n, "alto", c.Alto);
                AddText(n, "texto", c.Texto);
            }
    }
    // Pages without controls come last and lose their name: pages A, B (empty) and C are saved as
    // A, C and a nameless one.
    for (const auto& p : Pages)
        if (p.Controls.empty()) AddText(root.append_child("hoja"), "nombre", "");
    return doc.SaveToXML();
}

namespace {

// 0 for anything that is not a whole number.
int StrictInt(const std::string& Text, int Otherwise = 0) {
    const std::string t = Trim(Text);
    size_t i = t.size() > 0 && (t[0] == '-' || t[0] == '+') ? 1 : 0;
    // Catches empty text and a lone sign together, as i equals the length in both cases.
    if (i == t.size() || t.size() > 10) return Otherwise;
    for (size_t k = i; k < t.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(t[k]))) return Otherwise;
    return std::stoi(t);
}
int StrictChild(pugi::xml_node Parent, const char* Name) { return StrictInt(Parent.child(Name).text().get()); }

}  // namespace

// Returns true only for a C_EXTRA document of version 000001. Text that cannot be parsed, or
// another root name, leaves the set as it was.
bool TExtraControlSet::LoadFromXML(const std::string& Xml) {
    TXMLDocument doc;
    std::string rootName, version;
    try {
        doc.LoadFromXML(Xml);
        ReadXmlRootAndVersion(doc, rootName, version);
    } catch (const std::exception&) {
        return false;
    }
    if (UpperCase(rootName) != "C_EXTRA") return false;
    bool read = false;
    if (version == "000001") {
        pugi::xml_node root = doc.TopLevelNode(1);
        // Cleared only once root and version are accepted, so that a refused document does not
        // cost the set its content.
        Structure.clear();
        Pages.clear();
        for (pugi::xml_node d = root.child("estructuraBD").child("defcampo"); d; d = d.next_sibling("defcampo")) {
            // A column needs its name, type and length elements; one that lacks any of them is
            // skipped without failing the load.
            if (!d.child("nombre") || !d.child("tipo") || !d.child("longitud")) continue;
            TExtraStructure e;
            e.Nombre = Str(d, "nombre");
            const std::string tipo = Str(d, "tipo");
            // Any letter other than A, F, M or N is read as A. The L that XBaseTypeLetter gives
            // for logical fields thus comes back as text.
            e.Tipo = tipo.empty() || std::string("AFMN").find(tipo[0]) == std::string::npos ? 'A' : tipo[0];
            // A length that is present but not a whole number becomes 5.
            e.Longitud = StrictInt(Str(d, "longitud"), 5);
            if (e.Tipo == 'N') e.Decimales = StrictChild(d, "decimales");
            e.Predefinido = Str(d, "predefinido");
            Structure.push_back(e);
        }
        const int ancho = StrictChild(root, "ancho"), alto = StrictChild(root, "alto");
        // The document replaces only a size the set already has. A Width of 0 stays 0 whatever the
        // document says, and a missing or non-positive value keeps the present one.
        if (Width != 0 && ancho > 0) Width = ancho;
        if (Height != 0 && alto > 0) Height = alto;
        for (pugi::xml_node hoja = root.child("hoja"); hoja; hoja = hoja.next_sibling()) {
            // Only the first unbroken run of pages is read; a different element between two pages
            // ends the loop.
            if (std::string(hoja.name()) != "hoja") break;
            TExtraControlPage page;
            page.Nombre = Str(hoja, "nombre");
            // "Campos Extra" is the caption TransferExtraFieldLayout gives a page it builds
            // itself, so it is not kept as a name.
            if (page.Nombre == "Campos Extra" || page.Nombre == "Camps Extra") page.Nombre.clear();
            auto control = [&](TExtraItemKind kind, pugi::xml_node n) {
                TExtraControl c;
                c.Kind = kind;
                c.InUse = false;
                c.X = StrictChild(n, "x");
                c.Y = StrictChild(n, "y");
                return c;
            };
            // Splits a caption stored inside an editor or memo element into a label control of its
            // own, placed right after its control, the same order ConvertExtraDefinition produces.
            auto ownLabel = [&](pugi::xml_node n) {
                if (!n.child("EtiTexto")) return;
                TExtraControl l;
                l.Kind = TExtraItemKind::Label;
                l.InUse = false;
                l.X = StrictChild(n, "EtiX");
                l.Y = StrictChild(n, "EtiY");
                l.Texto = Str(n, "EtiTexto");
                page.Controls.push_back(l);
            };
            // Takes the size from "ancho" and "alto", or from "w" and "h" where those are missing.
            // With neither present the size is 0.
            auto size = [&](pugi::xml_node n, TExtraControl& c) {
                c.Ancho = n.child("ancho") ? StrictChild(n, "ancho") : StrictChild(n, "w");
                c.Alto = n.child("alto") ? StrictChild(n, "alto") : StrictChild(n, "h");
            };
            // Starts at the first element of the kind and goes on while the name stays the same.
            // For etiqueta, etiqueta, editor, etiqueta it reads the first two labels and does not
            // reach the last.
            auto run = [&](const char* kind, auto Read) {
                for (pugi::xml_node n = hoja.child(kind); n && std::string(n.name()) == kind; n = n.next_sibling())
                    Read(n);
            };
            run("etiqueta", [&](pugi::xml_node n) {
                TExtraControl c = control(TExtraItemKind::Label, n);
                c.Texto = Str(n, "texto");
                page.Controls.push_back(c);
            });
            run("editor", [&](pugi::xml_node n) {
                TExtraControl c = control(TExtraItemKind::Edit, n);
                c.Campo = Str(n, "campo");
                const std::string list = ReadOldValueList(n.child("Valores"));
                // The newer list carries no leading item mark.
                c.Values = !list.empty() && list[0] == kItemMark ? list.substr(1) : list;
                page.Controls.push_back(c);
                ownLabel(n);
            });
            run("memo", [&](pugi::xml_node n) {
                TExtraControl c = control(TExtraItemKind::Memo, n);
                size(n, c);
                c.Campo = Str(n, "campo");
                page.Controls.push_back(c);
                ownLabel(n);
            });
            run("marco", [&](pugi::xml_node n) {
                TExtraControl c = control(TExtraItemKind::Frame, n);
                size(n, c);
                c.Texto = Str(n, "texto");
                page.Controls.push_back(c);
            });
            Pages.push_back(page);
        }
        read = true;
    }
    while (int(Pages.size()) > PageLimit && !Pages.empty()) Pages.pop_back();
    return read;
}

// ---- the transfer step ---------------------------------------------------------------------

#include <memory>

#include "platform/db/DB.h"
#include "platform/sql/SqlConnection.h"
#include "transfer/TRCampsExtra.h"
#include "transfer/TRResultat.h"
#include "transfer/TRVLPatro.h"
#include "transfer/TRVLTRAR.h"
#include "xbase/FileServices.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Gives the letter kept in Structure and written as "tipo". It also steers the layout: M and F
// drop their length, and a single M field gets no default page. Types not listed count as text.
char XBaseTypeLetter(TFieldType Type) {
    switch (Type) {
    case ftString: case ftFixedChar: case ftWideString: return 'A';
    case ftDate: case ftDateTime: return 'F';
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftLargeint: return 'N';
    case ftMemo: case ftFmtMemo: case ftBlob: return 'M';
    case ftBoolean: return 'L';
    default: return 'A';
    }
}

// Keeps one layout per ident: an existing one is overwritten, otherwise a row is added.
// ConfigTable is joined into the SQL because a table name cannot be a parameter; the values are
// bound.
void StoreExtraFieldLayout(const std::string& ConfigTable, const std::string& Ident, TSqlConnection& Connection,
                           const std::string& Document) {
    TSqlQuery q(Connection);
    q.SQL = "SELECT COUNT(*) FROM " + ConfigTable + " WHERE C_IDENT=?";
    q.Params = {TSqlValue::FromText(Ident)};
    q.Open();
    const bool exists = !q.Eof() && q.Field(0).AsInt64() > 0;
    q.Close();
    // The update goes by C_IDENT alone and leaves C_USUARIO untouched; a new row gets a single
    // blank there.
    if (exists)
        Connection.ExecSQL("UPDATE " + ConfigTable + " SET C_DATOS=? WHERE C_IDENT=?",
                           {TSqlValue::FromBlob(Document), TSqlValue::FromText(Ident)});
    else
        Connection.ExecSQL("INSERT INTO " + ConfigTable + " (C_IDENT, C_USUARIO, C_DATOS) VALUES (?,?,?)",
                           {TSqlValue::FromText(Ident), TSqlValue::FromText(" "), TSqlValue::FromBlob(Document)});
}

}  // namespace

// Errors derived from std::exception end in a transfer warning instead of reaching the caller, so
// a layout that fails does not stop the company's transfer. A table without the anchor or without
// extra fields returns early, with no warning and nothing stored.
void TransferExtraFieldLayout(const std::string& DataFolder, const std::string& Company,
                              const std::string& TableName, const std::string& Anchor, TSqlConnection& Connection) {
    try {
        std::vector<TAddedField> added;
        std::vector<TAddedField> structure;   // the newer columns: BXSBC gains OBSERVACIO
        bool observations = false;
        {
            // The inner block destroys this table before the configuration table is opened. What
            // is needed later is copied into added and structure.
            auto old = OpenOldExtraFieldTable(DataFolder, Company, TableName);
            const int anchor = OldFieldIndex(*old, Anchor);
            if (anchor < 0) return;
            for (int i = anchor + 1; i < old->FieldCount(); ++i) {
                TField* f = old->Fields()[i];
                const TAddedField field{f->FieldName, XBaseTypeLetter(f->DataType()), old->FieldWidth(f->FieldName),
                                        old->FieldDecimals(f->FieldName)};
                // Here the two lists part. With the extras COLOR and SIZE, added holds just these,
                // while structure holds OBSERVACIO, COLOR, SIZE. The layout is looked up or built
                // from added, the older fields, and the document describes structure, the newer
                // columns.
                if (TableName == "BXSBC" && i == anchor + 1 && UpperCase(field.Name) != "OBSERVACIO") {
                    structure.push_back({"OBSERVACIO", 'M', 0, 0});
                    observations = true;
                }
                added.push_back(field);
                structure.push_back(field);
            }
        }
        if (added.empty()) return;
        // The first two letters choose the configuration table: UWAGE uses UWCNF, and a PD table
        // uses WBCNF. The same prefix serves for reading the older table and writing the newer
        // one.
        std::string prefix = TableName.substr(0, 2);
        if (prefix == "PD") prefix = "WB";
        // WBLIN's layout belongs to the stand-alone extra-field window, which keeps its size.
        const bool standAlone = TableName == "WBLIN";
        TOldExtraDefinition definition;
        definition.FileName = TableName;
        bool loaded = false;
        try {
            const std::string cnf = DataFolder + OldPayrollTableName(prefix + "CNF", Company) + ".DBF";
            // A company without this file is an ordinary case: loaded stays false and a default
            // layout is built below.
            if (ZQ1FileExists(cnf, true)) {
                auto config = OpenOldPayrollTable(DataFolder, prefix + "CNF", Company);
                // The older ident has an underscore after the C, "C_EXTRA_UWAGE"; the newer one
                // stored below is "CEXTRA_UWAGE".
                loaded = LoadExtraFieldDefinition(*config, "C_EXTRA_" + TableName, added, definition, standAlone);
            }
        } catch (const std::exception&) {
            loaded = false;   // a configuration table that cannot be read holds no layout
        }
        // A lone memo gets no default page. Its document still lists the column in the structure.
        if (!loaded && !(added.size() == 1 && added[0].Type == 'M')) {
            definition.Pages.push_back({"Campos Extra", {}});
            BuildDefaultExtraFieldLayout(added, definition);
        }
        // Follows the renaming AddOldExtraFields does for the same two tables, so the document
        // names the column as the newer table has it. Structure and memo must change together, or
        // SaveToXML would drop the memo.
        if (TableName == "UWAGE" || TableName == "UWCLI") {
            for (auto& f : structure)
                if (f.Name == "OBSERVAC") f.Name = "OBSERVACIO";
            for (auto& p : definition.Pages)
                for (auto& i : p.Items)
                    if (i.Kind == TExtraItemKind::Memo && i.Field == "OBSERVAC") {
                        i.Field = "OBSERVACIO";
                        // Only this exact caption is changed; any other wording is kept.
                        if (i.LabelText == "Observac") i.LabelText = "Observacio";
                    }
        }
        if (observations)
            for (auto& p : definition.Pages)
                p.Items.erase(std::remove_if(p.Items.begin(), p.Items.end(),
                                             [](const TOldExtraItem& i) {
                                                 return i.Kind == TExtraItemKind::Memo && i.Field == "OBSERVACIO";
                                             }),
                              p.Items.end());
        // Takes structure, not added: the names must be the newer ones for SaveToXML to accept the
        // controls.
        const TExtraControlSet set = ConvertExtraDefinition(definition, TableName, structure);
        const std::string document = set.SaveToXML();
        // For YRSBC this already writes to YRCNF, so its three layouts end up in one table under
        // different idents. All three documents carry YRSBC as "nombre_tabla".
        StoreExtraFieldLayout(prefix + "CNF", "CEXTRA_" + TableName, Connection, document);
        if (TableName == "YRSBC") {
            // The same fields serve the proposals and the invoices.
            StoreExtraFieldLayout("YRCNF", "CEXTRA_YRPRO", Connection, document);
            StoreExtraFieldLayout("YRCNF", "CEXTRA_YRFIN", Connection, document);
        }
    } catch (const std::exception& e) {
        // The company keeps its data; the layout can be drawn again in the newer series.
        AddTransferWarning("Empresa " + Company + ": no se ha podido traspasar el dise\xF1o de los campos extra de " +
                           TableName + ": " + e.what());
    }
}
