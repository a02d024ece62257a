// transfer/TRVLDocuments.cpp: listings, user listings and formats of a data
// root converted into documents of the newer report engine.
#include "transfer/TRVLDocuments.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <utility>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/sql/SqlConnection.h"
#include "platform/win/WinFiles.h"
#include "richtext/ZQ7WPTaula.h"
#include "sqldb/ZQ8DefsTipus.h"
#include "transfer/TRNomsFormats.h"
#include "transfer/TRTRAR.h"
#include "xbase/CB4Tables.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Converts the listing, user listing and format libraries of a data root into rows of DOCUMENTOS,
// one per group and name. Each transfer walks its library in the same way: it derives group and
// name from NOMBRE, reads the layout from INFORME, passes it to Convert and hands the result to
// StoreDocument. Convert turns a fault of the conversion hook into an error text, so a refused
// layout becomes a warning and the loop goes on. The hooks are global callbacks that must be set
// before the run; without the conversion hook every layout is refused.
std::string Root(const std::string& DataRoot) {
    std::string r = DataRoot.empty() ? ZQ7GLOB->DataRoot : DataRoot;
    // Callers append a file name directly, so a root without a final separator gets one here.
    if (!r.empty() && r.back() != '\\' && r.back() != '/') r += '\\';
    return r;
}

// The library table of the data root, read in the order of its first tag;
// null when the library does not exist.
std::unique_ptr<TZQ7Taula> OpenLibrary(const std::string& DataRoot, const std::string& ProgramCode,
                                       const std::string& Letters) {
    std::string file = ProgramCode + Letters + ".DBF";
    if (!FileExists(MapPath(Root(DataRoot) + file))) return nullptr;
    auto t = std::make_unique<TZQ7Taula>(nullptr);
    t->SetSubdir(Root(DataRoot));
    t->SetTableName(file);
    t->OpenWithRetry();
    SetupIndexes(t.get());
    // The index order is a convenience: if TAG1 cannot be selected, the library is still read, in
    // whatever order the table then has.
    if (t->IndexFiles().Count() > 0) {
        try {
            t->SetIndexName("TAG1");
        } catch (...) {
        }
    }
    t->First();
    return t;
}

// A field the library does not have reads as empty text, so libraries with differing structures
// can share the same loops.
std::string FieldText(TZQ7Taula& t, const std::string& name) {
    TField* f = t.FindField(name);
    return f ? TrimRight(f->AsString()) : std::string();
}

// Outcome of one conversion. Document is filled only when Ok is true; Error may stay empty when
// the hook refuses a layout without raising.
struct tConversion {
    bool Ok = false;
    std::string Document;
    std::string Error;
};

// The hook with its exceptions counted as a refusal.
tConversion Convert(const std::string& Product, const std::string& Source, const std::string& Target,
                    const std::string& BaseLayout, std::string& Name, const tZQ8DefTaules& Definitions,
                    const std::string& Filter) {
    tConversion c;
    // An unset hook is reported like any other refusal, so the caller still warns for each layout
    // by name.
    if (!ProcedureReportTransformCallback) {
        c.Error = "the report conversion is not available";
        return c;
    }
    TStringStream source(Source);
    source.SetPosition(0);
    TMemoryStream target;
    // Target carries an existing document for the hook to start from. Writing leaves the position
    // at the end, so it is put back to 0 before the hook sees the stream.
    if (!Target.empty()) {
        target.Write(Target.data(), int64_t(Target.size()));
        target.SetPosition(0);
    }
    try {
        c.Ok = ProcedureReportTransformCallback(Product, source, target, BaseLayout, Name, Definitions, Filter);
    } catch (const Exception& e) {
        c.Error = e.Message;
    } catch (const std::exception& e) {
        c.Error = e.what();
    }
    // Taken by the size of the stream and not from its position, so it does not matter where the
    // hook stopped writing. After a refusal, whatever the hook wrote is dropped.
    if (c.Ok) c.Document.assign(static_cast<const char*>(target.Memory()), std::size_t(target.Size()));
    return c;
}

// Warn may be an empty std::function, and calling one raises, hence the test. Without an error
// text the message ends at the name, with no colon.
void WarnNotConverted(const TDocumentsWarning& Warn, const std::string& Library, const std::string& Name,
                      const std::string& Error) {
    if (Warn)
        Warn("No se ha convertido " + Library + " " + Name + (Error.empty() ? std::string() : ": " + Error));
}

// Remembers which documents this run stored from layouts, to tell of a
// second layout stored under the same group and name.
class tStoredNames {
public:
    void Note(const TDocumentsWarning& Warn, const std::string& Raw, const std::string& Group,
              const std::string& Name) {
        // The pair is compared as a whole, so equal names in different groups do not collide.
        auto key = std::make_pair(Group, Name);
        auto it = std::find_if(seen_.begin(), seen_.end(), [&](const auto& s) { return s.first == key; });
        if (it != seen_.end()) {
            if (Warn)
                Warn("El listado " + Raw + " sustituye al listado " + it->second + " en el documento " + Group +
                     " " + Name);
            // The latest source is kept: if A, B and C all land on one document, the warnings say
            // that B replaces A and then that C replaces B.
            it->second = Raw;
        } else {
            seen_.emplace_back(key, Raw);
        }
    }

private:
    std::vector<std::pair<std::pair<std::string, std::string>, std::string>> seen_;
};

}  // namespace

std::string ReadOldMemo(TField* Field) { return ReadStoredMemoBytes(Field); }

std::string InflateWhole(const std::string& Data) {
    bool whole = true;
    std::string out = InflateStoredRtf(Data, &whole);
    // Raising here, instead of returning the part already read, keeps a cut layout from reaching
    // the conversion as if it were complete.
    if (!whole) throw EConvertError("The stored layout is damaged");
    return out;
}
std::string InflateLenient(const std::string& Data, bool* Whole) { return InflateStoredRtf(Data, Whole); }

// The comparison ignores case and the result is in capitals: "wbcban05" gives "WBPAAN05". At most
// two characters after the prefix are kept, and a bare "WBCBAN" gives "WBPAAN".
std::string SecondListingName(const std::string& Raw) {
    const std::string up = UpperCase(Raw);
    if (up.compare(0, 6, "WBCBAN") == 0) return "WBPAAN" + up.substr(6, 2);
    if (up.compare(0, 8, "WBCBMS01") == 0) return "WBCBMS02";
    return {};
}

std::string ListingGroup(const std::string& Raw) {
    std::string g = Raw;
    // Stops at the first character that is not a digit: "WBLCOM01" gives "WBLCOM", "ABC123" gives
    // "ABC1" and "ABC7" gives "ABC". The cast is needed because isdigit is undefined for negative
    // char values.
    for (int i = 0; i < 2 && !g.empty() && std::isdigit(static_cast<unsigned char>(g.back())); ++i) g.pop_back();
    return g;
}

std::string UserListingGroup(const std::string& ProgramCode, const std::string& Name) {
    std::string four = Name.substr(0, std::min<std::size_t>(4, Name.size()));
    std::string group;
    // PD files its user listings under the WB_PROG_ prefix, not under one of its own.
    if (ProgramCode == "PD") {
        group = "WB_PROG_" + four;
    } else if (ProgramCode == "WB") {
        // The three renamed codes are recognised in either case, but other codes keep the case
        // they came in. For WB, "lcom" gives "WB_PROG_LDCO" while "Labc" gives "WB_PROG_Labc",
        // before the mapping below.
        std::string up = UpperCase(four);
        group = up == "LCOM" ? "WB_PROG_LDCO" : up == "LLIN" ? "WB_PROG_LALM" : up == "LREB" ? "WB_PROG_LCOB"
                                                                                               : "WB_PROG_" + four;
    } else {
        group = ProgramCode + "_PROG_" + four;
    }
    if (ProgramCode == "WB" || ProgramCode == "QF" || ProgramCode == "JX") group = MapDocumentNameWB(group);
    return group;
}

void StoreDocument(TSqlConnection& Connection, const std::string& Group, const std::string& Name,
                   const std::string& Access, const std::string& User, const std::string& Document) {
    TSqlQuery count(Connection);
    count.SQL = "SELECT COUNT(*) FROM DOCUMENTOS WHERE D_GRUPO = ? AND D_NOMBRE = ?";
    count.Params = {TSqlValue::FromText(Group), TSqlValue::FromText(Name)};
    count.Open();
    // COUNT(*) gives one row even for an empty table, so Field(0) can be read without testing Eof.
    bool exists = count.Field(0).AsInt64() > 0;
    count.Close();
    TSqlQuery q(Connection);
    if (exists) {
        q.SQL = "UPDATE DOCUMENTOS SET D_ACCESO = ?, D_USUARIO = ?, D_DOCUMENTO = ? WHERE D_GRUPO = ? AND D_NOMBRE = ?";
        // Parameters are bound by position: the UPDATE takes group and name last, for its WHERE,
        // while the INSERT takes them first.
        q.Params = {TSqlValue::FromText(Access), TSqlValue::FromText(User), MemoValue(Document),
                    TSqlValue::FromText(Group), TSqlValue::FromText(Name)};
    } else {
        q.SQL = "INSERT INTO DOCUMENTOS (D_GRUPO, D_NOMBRE, D_ACCESO, D_USUARIO, D_DOCUMENTO) VALUES (?, ?, ?, ?, ?)";
        q.Params = {TSqlValue::FromText(Group), TSqlValue::FromText(Name), TSqlValue::FromText(Access),
                    TSqlValue::FromText(User), MemoValue(Document)};
    }
    q.ExecSQL();
}

std::string StoredDocument(TSqlConnection& Connection, const std::string& Group, const std::string& Name) {
    TSqlQuery q(Connection);
    q.SQL = "SELECT D_DOCUMENTO FROM DOCUMENTOS WHERE D_GRUPO = ? AND D_NOMBRE = ?";
    q.Params = {TSqlValue::FromText(Group), TSqlValue::FromText(Name)};
    q.Open();
    // A missing row and a row with an empty document give the same result; callers cannot tell
    // them apart.
    std::string doc = q.Eof() ? std::string() : q.Field(0).AsString();
    q.Close();
    return doc;
}

// Handles two kinds of listing. An ordinary one holds a compressed layout that must be whole and
// is converted from nothing; one named by the report list hook is a template, whose rich text is
// converted onto the document already stored for it. For WB, some ordinary layouts also yield a
// second document.
void TransferListings(const std::string& ProgramCode, TSqlConnection& Connection, const TDocumentsWarning& Warn,
                      const std::string& DataRoot) {
    auto lib = OpenLibrary(DataRoot, ProgramCode, "LRD");
    if (!lib) return;
    TStringList templates;
    // Without this hook the list stays empty and every listing is treated as an ordinary layout.
    if (ProcedureReportListCallback) ProcedureReportListCallback(ProgramCode, templates);
    tZQ8DefTaules definitions;
    if (ProcedureTableDefinitionsCallback) ProcedureTableDefinitionsCallback(definitions, 0);
    const bool wb = ProgramCode == "WB" || ProgramCode == "QF" || ProgramCode == "JX";
    tStoredNames stored;
    for (; !lib->Eof(); lib->Next()) {
        const std::string raw = FieldText(*lib, "NOMBRE");
        // The WB library may hold listings of WB, JX and QF. Any other program takes just the
        // names that begin with its own code, and the rest are passed over without a warning.
        if (ProgramCode != "WB" ? raw.compare(0, ProgramCode.size(), ProgramCode) != 0
                                : !(raw.compare(0, 2, "WB") == 0 || raw.compare(0, 2, "JX") == 0 ||
                                    raw.compare(0, 2, "QF") == 0))
            continue;
        std::string group = ListingGroup(raw), name = raw;
        if (wb) group = MapDocumentNameWB(group);
        // For VL the mapping receives both name and group by reference, so the document may be
        // stored under a name other than raw.
        if (ProgramCode == "VL") MapDocumentNameVL(name, group);
        const bool isTemplate = templates.IndexOf(UpperCase(raw)) >= 0;
        // The hook takes the report name by reference. A separate copy keeps a change made there
        // away from the document name and the warnings.
        std::string reportName = raw;
        tConversion c;
        try {
            if (!isTemplate) {
                c = Convert(ProgramCode, InflateWhole(ReadOldMemo(lib->FieldByName("INFORME"))), "", "", reportName,
                            definitions, "");
            } else {
                // This stream hides the outer tStoredNames of the same name, but only inside this
                // branch; the Note calls further down use the outer one.
                TStringStream stored;
                bool whole = true;
                LoadRtfBlobStream(stored, *lib, "INFORME", &whole);
                const std::string rtf = stored.DataString();
                // A damaged template is treated more mildly than an ordinary layout: what could be
                // read is still converted, with a warning, and it is left out only if nothing was
                // read.
                if (!whole) {
                    if (Warn)
                        Warn("La plantilla " + raw + " est\xE1 da\xF1" "ada" +
                             (rtf.empty() ? std::string(" y no se ha traspasado")
                                          : std::string(" y se ha traspasado s\xF3lo lo que se ha podido leer")));
                    if (rtf.empty()) continue;
                }
                // An undamaged but empty template is passed over without a warning.
                if (rtf.empty()) continue;
                // The document stored so far becomes the starting content of the target, so the
                // outcome depends on what DOCUMENTOS holds at this moment.
                c = Convert(ProgramCode, rtf, StoredDocument(Connection, group, name), "", reportName, definitions,
                            "");
            }
        } catch (const Exception& e) {
            c.Error = e.Message;
        }
        // Leaving before StoreDocument keeps any earlier document of this group and name as it
        // was.
        if (!c.Ok) {
            WarnNotConverted(Warn, "el listado", raw, c.Error);
            continue;
        }
        // Templates are not noted, since they are converted onto the stored document and do not
        // come as a rival layout for it.
        if (!isTemplate) stored.Note(Warn, raw, group, name);
        StoreDocument(Connection, group, name, "", "", c.Document);
        // Two listings of the older series were drawn from one layout: the
        // second one is kept as a document of its own beside the first.
        const std::string second = ProgramCode == "WB" && !isTemplate ? SecondListingName(raw) : std::string();
        if (second.empty()) continue;
        std::string secondReport = second;
        tConversion c2;
        try {
            // The same layout is inflated and converted once more; the report name is the one
            // argument that differs. For "WBCBAN05" the hook now gets "WBPAAN05", and the result
            // goes into the group of the first listing.
            c2 = Convert(ProgramCode, InflateWhole(ReadOldMemo(lib->FieldByName("INFORME"))), "", "", secondReport,
                         definitions, "");
        } catch (const Exception& e) {
            c2.Error = e.Message;
        }
        if (!c2.Ok) {
            WarnNotConverted(Warn, "el listado", second, c2.Error);
            continue;
        }
        stored.Note(Warn, second, group, second);
        StoreDocument(Connection, group, second, "", "", c2.Document);
    }
}

void TransferUserListings(const std::string& ProgramCode, const std::string& Exercise, TSqlConnection& Connection,
                          const TDocumentsWarning& Warn, const std::string& DataRoot) {
    auto lib = OpenLibrary(DataRoot, ProgramCode, "LRU");
    if (!lib) return;
    const tZQ8DefTaules none;
    // KT passes a product made from the exercise: with "2020" the hook receives "NN2020\KT". The
    // library itself is still opened under the plain program code.
    const std::string product = ProgramCode == "KT" ? "NN" + Exercise + "\\KT" : ProgramCode;
    for (; !lib->Eof(); lib->Next()) {
        const std::string nombre = FieldText(*lib, "NOMBRE");
        // User listings are recognised by a capital L; other records are ignored without a
        // warning.
        if (nombre.empty() || nombre[0] != 'L') continue;
        const std::string group = UserListingGroup(ProgramCode, nombre);
        // The first four characters choose the group and the rest is the name: "LCOMVentas" has
        // the code "LCOM" and the name "Ventas". With four characters or fewer the name is empty.
        const std::string name = nombre.size() > 4 ? nombre.substr(4, 100) : std::string();
        const std::string condition = TranslateConditionOperators(FieldText(*lib, "CONDICION"));
        std::string access = FieldText(*lib, "ACCESO");
        // FieldText removes trailing blanks, so the two positions are restored here. On an empty
        // text, the substr(1, 1) used below would raise.
        access.resize(2, ' ');
        std::string reportName = name;
        tConversion c;
        try {
            // Unlike the other libraries, this call gives the group as base layout and the
            // translated condition as filter, and passes no table definitions.
            c = Convert(product, InflateWhole(ReadOldMemo(lib->FieldByName("INFORME"))), "", group, reportName, none,
                        condition);
        } catch (const Exception& e) {
            c.Error = e.Message;
        }
        if (!c.Ok) {
            WarnNotConverted(Warn, "el listado de usuario", nombre, c.Error);
            continue;
        }
        // The two characters of ACCESO part ways: for "XY", Y goes through MapListingAccess into
        // D_ACCESO and X goes unchanged into D_USUARIO.
        StoreDocument(Connection, group, name, MapListingAccess(access.substr(1, 1)), access.substr(0, 1),
                      c.Document);
    }
}

void TransferFormats(const std::string& ProgramCode, TSqlConnection& Connection, const TDocumentsWarning& Warn,
                     const std::string& DataRoot) {
    auto lib = OpenLibrary(DataRoot, ProgramCode, "LFD");
    if (!lib) return;
    TStringList templates;
    if (ProcedureReportListCallback) ProcedureReportListCallback(ProgramCode, templates);
    tZQ8DefTaules definitions;
    if (ProcedureTableDefinitionsCallback) ProcedureTableDefinitionsCallback(definitions, 0);
    for (; !lib->Eof(); lib->Next()) {
        const std::string nombre = FieldText(*lib, "NOMBRE");
        const std::string four = nombre.substr(0, std::min<std::size_t>(4, nombre.size()));
        std::string group = ProgramCode + "_FMT_" + four;
        // The name is the text after the first four characters, without blanks at either end. For
        // the program VL, "ABCD Carta" starts as group "VL_FMT_ABCD" and name "Carta", which the
        // mapping below may still change.
        std::string name = Trim(nombre.size() > 4 ? nombre.substr(4) : std::string());
        if (ProgramCode == "WB" || ProgramCode == "QF" || ProgramCode == "JX") group = MapDocumentNameWB(group);
        if (ProgramCode == "VL") MapDocumentNameVL(name, group);
        // Built from the program code and the four-character code alone, so formats that differ
        // just in the rest of their name share one report name, and one template entry covers them
        // all.
        std::string reportName = ProgramCode + four;
        bool isTemplate = false;
        for (int i = 0; i < templates.Count(); ++i)
            if (SameText(templates.Strings(i), reportName)) isTemplate = true;
        // Formats that exist as templates are left out, whereas TransferListings converts its
        // templates.
        if (isTemplate) continue;
        tConversion c;
        try {
            c = Convert(ProgramCode, InflateWhole(ReadOldMemo(lib->FieldByName("INFORME"))), "", "", reportName,
                        definitions, "");
        } catch (const Exception& e) {
            c.Error = e.Message;
        }
        if (!c.Ok) {
            WarnNotConverted(Warn, "el formato", nombre, c.Error);
            continue;
        }
        // Storing has its own try, so a format the database refuses costs a warning and the loop
        // goes on with the next.
        try {
            StoreDocument(Connection, group, name, "", "", c.Document);
        } catch (const Exception& e) {
            if (Warn) Warn("No se ha guardado el formato " + nombre + ": " + e.Message);
        }
    }
}

void TransferDocuments(const std::string& ProgramCode, const std::string& Exercise, TSqlConnection& Connection,
                       const TDocumentsWarning& Warn, const std::string& DataRoot) {
    // A listing that cannot be stored raises out of here, and the libraries after it are then not
    // read.
    TransferListings(ProgramCode, Connection, Warn, DataRoot);
    TransferUserListings(ProgramCode, Exercise, Connection, Warn, DataRoot);
    TransferFormats(ProgramCode, Connection, Warn, DataRoot);
}
