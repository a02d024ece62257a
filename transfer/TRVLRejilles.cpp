// transfer/TRVLRejilles.cpp
#include "transfer/TRVLRejilles.h"

#include <fstream>
#include <iterator>
#include <set>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/sql/SqlConnection.h"
#include "platform/win/WinFiles.h"
#include "platform/xml/XMLDoc.h"
#include "transfer/TRComu.h"
#include "transfer/TRResultat.h"
#include "transfer/TRVLPatro.h"
#include "transfer/TRVLTRAR.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"

namespace {

// Turns the users' binary grid layout files into XML rows of a configuration table.
// TransferGridConfigurations first loads the keys already stored and the known user codes, then
// goes through the files of those users and inserts in batches. Each file's bytes become a
// TGridLayout in ReadGridLayout, and the prefix given by GridLayoutIdent decides which of the two
// builders writes the XML. Stored rows are left alone, so running it again adds only the layouts
// still absent.
constexpr bool kOnServer = true;



// Fill runs before the document is saved and has ended when this returns, so the builders' lambdas
// can capture their arguments by reference.
std::string NewDocumentText(const std::string& Root, const std::function<void(pugi::xml_node)>& Fill) {
    TXMLDocument doc;
    SetXmlDocumentDefaults(doc);
    pugi::xml_node root = doc.Doc().append_child(Root.c_str());
    Fill(root);
    return doc.SaveToXML();
}

void AddText(pugi::xml_node Parent, const char* Name, const std::string& Text) {
    Parent.append_child(Name).text().set(Text.c_str());
}

}  // namespace

// The stream holds a list of name and width pairs, then the condition and the flag. A column is
// added only after both its values are read, so a file cut in the middle of a pair leaves no
// half-filled column.
TGridLayout ReadGridLayout(const std::string& Bytes) {
    TGridLayout layout;
    TStringStream stream(Bytes);
    stream.SetPosition(0);
    TReader reader(stream);
    try {
        reader.ReadListBegin();
        while (!reader.EndOfList()) {
            TGridColumn c;
            c.FieldName = reader.ReadString();
            c.Width = reader.ReadInteger();
            // The version entry has the same shape as a column; it is skipped only after its
            // integer is read, which keeps the reader aligned on the next pair.
            if (UpperCase(c.FieldName) == "VERSION") continue;
            // Letter case carries the fixed mark: "codigo" is a fixed column, "CODIGO" or "Codigo"
            // is not.
            c.Fixed = c.FieldName == AnsiLowerCase(c.FieldName);
            layout.Columns.push_back(c);
        }
        reader.ReadListEnd();
        layout.Condition = reader.ReadString();
        layout.Flag = reader.ReadBoolean();
    } catch (const std::exception&) {
        // A short or damaged file keeps what was read.
    }
    return layout;
}

std::string BuildGridEditXml(const std::vector<TGridColumn>& Columns, const std::string& Condition) {
    return NewDocumentText("cfg_edglo", [&](pugi::xml_node root) {
        AddText(root, "version", "40.A");
        pugi::xml_node cols = root.append_child("columnas");
        int fixed = 0;
        for (const auto& c : Columns) {
            pugi::xml_node col = cols.append_child("columna");
            // Upper-casing loses the case mark of fixed columns, so the document carries their
            // number in columnas_fijas instead.
            AddText(col, "campo", AnsiUpperCase(c.FieldName));
            AddText(col, "ancho", std::to_string(c.Width));
            if (c.Fixed) ++fixed;
        }
        AddText(root, "columnas_fijas", std::to_string(fixed));
        if (!Trim(Condition).empty()) AddText(root, "condicion", TranslateConditionOperators(Condition));
    });
}

std::string BuildGridSearchXml(const std::vector<TGridColumn>& Columns, bool ShowImages) {
    return NewDocumentText("cfg_busca", [&](pugi::xml_node root) {
        AddText(root, "version", "40.A");
        pugi::xml_node cols = root.append_child("columnas");
        for (const auto& c : Columns) AddText(cols.append_child("columna"), "campo", AnsiUpperCase(c.FieldName));
        if (ShowImages) AddText(root, "mostrar_imagenes", "S");
    });
}

// The last character before the extension is the user and the rest names the window: "PDCLIA.CNG"
// gives user "A" and "EDGLO_COLS:WBCLI". User is set even when the extension is unknown and the
// result is empty.
std::string GridLayoutIdent(const std::string& FileName, std::string& User) {
    const size_t dot = FileName.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : UpperCase(FileName.substr(dot));
    std::string base = Trim(dot == std::string::npos ? FileName : FileName.substr(0, dot));
    User = base.empty() ? std::string() : base.substr(base.size() - 1);
    if (!base.empty()) base.pop_back();
    const std::string upper = UpperCase(base);
    if (upper == "PDCLI") base = "WBCLI";
    if (upper == "PDPCL") base = "WBPCL";
    if (ext == ".CNG") return "EDGLO_COLS:" + base;
    if (ext == ".CNB") return "BUSCA_COLS:" + base;
    return std::string();
}

void TransferGridConfigurations(const std::string& ProductCode, const std::string& DataFolder,
                                TSqlConnection& Connection) {
    const std::string table = (ProductCode == "PD" ? std::string("WB") : ProductCode) + "CNF";
    // Rows are keyed by window and user: one user's layout never replaces another's.
    std::set<std::string> existing;
    {
        TSqlQuery q(Connection);
        q.SQL = "SELECT C_IDENT, C_USUARIO FROM " + table + " ORDER BY C_IDENT";
        q.Open();
        // The control character keeps identifier and user from running together. The trimming and
        // upper-casing here must match the key built for each file below, or a stored layout would
        // be inserted again.
        for (; !q.Eof(); q.Next())
            existing.insert(TrimRight(q.Field(0).AsString()) + '\x01' + AnsiUpperCase(Trim(q.Field(1).AsString())));
    }
    TSqlConnection common;
    std::string failure;
    if (!OpenRunCommonDatabase(ProductCode, common, failure)) {
        AddTransferWarning("No se ha podido abrir la base de datos común " + ProductCode +
                           " para las configuraciones de rejilla: " + failure);
        return;
    }
    std::set<std::string> users;
    {
        // The query has its own block so that it is gone before its connection is closed.
        TSqlQuery q(common);
        q.SQL = "SELECT U_CODIGO FROM USUARIOS ORDER BY U_CODIGO";
        q.Open();
        for (; !q.Eof(); q.Next()) users.insert(AnsiUpperCase(Trim(q.Field(0).AsString())));
    }
    common.Close();

    std::vector<std::string> files;
    for (const char* ext : {"*.CNG", "*.CNB"})
        for (const auto& n : ListDataFiles(DataFolder + ProductCode + ext)) {
            std::string user;
            GridLayoutIdent(n, user);
            // A layout whose user letter is not a code in USUARIOS is dropped here without a
            // warning.
            if (users.count(AnsiUpperCase(user))) files.push_back(n);
        }
    // Past this point total is at least 1, which the percentage below divides by.
    if (files.empty()) return;
    const int total = int(files.size());

    TTRArrayInsert insert(Connection,
                          "INSERT INTO " + table + " " + "(C_IDENT, C_USUARIO, C_DATOS) " + "VALUES (:V1,:V2,:V3)");
    int rows = 0, done = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        std::string user;
        const std::string ident = GridLayoutIdent(files[i], user);
        const std::string key = ident + '\x01' + AnsiUpperCase(user);
        // Either prefix takes 11 characters, which leaves 9 for the window name.
        if (ident.size() > 20) {
            // C_IDENT holds 20 characters: such a layout cannot be stored, and
            // the other layouts and the company go on without it.
            AddTransferWarning(TransferText(20144,
                                            "La configuraci\xF3n de rejilla %s no se traspasa: su identificador %s "
                                            "pasa de 20 caracteres",
                                            {DataFolder + files[i], ident}));
        } else if (!ident.empty() && !existing.count(key)) {
            std::string bytes;
            if (!ReadDataFile(DataFolder + files[i], bytes)) {
                AddTransferWarning("No se ha podido leer la configuraci\xF3n de rejilla " + DataFolder + files[i]);
            } else {
                const TGridLayout layout = ReadGridLayout(bytes);
                std::string xml;
                // A layout without columns gives no XML: no row is written and its key stays free.
                if (!layout.Columns.empty())
                    xml = ident.compare(0, 5, "EDGLO") == 0 ? BuildGridEditXml(layout.Columns, layout.Condition)
                                                             : BuildGridSearchXml(layout.Columns, layout.Flag);
                if (!Trim(xml).empty()) {
                    // Noted at once, so a later file of this run with the same key is not inserted
                    // twice.
                    existing.insert(key);
                    insert.SetValue(rows, 0, TSqlValue::FromText(ident));
                    insert.SetValue(rows, 1, TSqlValue::FromText(user));
                    insert.SetValue(rows, 2, TSqlValue::FromBlob(xml));
                    ++rows;
                    ++done;
                }
            }
        }
        // Tested for every file, skipped ones included; otherwise a last file that adds no row
        // would leave the rows before it unsent.
        if (rows == insert.ArraySize() || (i + 1 == files.size() && rows > 0)) {
            insert.Execute(rows);
            rows = 0;
            // Counts stored layouts against all listed files: 3 stored out of 4 shows 75%, and
            // skipped files keep the final figure below 100%.
            const std::string caption =
                PayrollStepCaption(473) + " " + std::to_string(int64_t(done) * 100 / total) + "%";
            // A cancel is noticed only after a batch has been sent, so the rows of that batch are
            // already executed.
            if (ShowStepProgress(ActiveTransferWindow, caption, TVLStopRule::CancelResult)) return;
        }
    }
}
