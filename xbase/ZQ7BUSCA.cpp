/*
 * Works out what a code lookup can search by and how it marks the records of a group. All state
 * travels in a TBuscar: Clear resets it, PrepareLookupKeys turns its field and tag lists into the
 * Effective lists with the help of the table's indexes, and PrepareGroupSearch sets the group
 * table, field and expression from the first data source. ShowCodeLookup checks the field count
 * and the requested source and answers 2 when either is unfit.
 */
#include "xbase/ZQ7BUSCA.h"

#include <stdexcept>

#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/ZQ7TAULA.h"

void TBuscar::Clear() {
    for (auto& s : DataSources) s = nullptr;
    // Source numbers count from 1, so 1 means DataSources[0].
    RequestedSource = CurrentSource = 1;
    InitialSearchText.clear();
    DescriptionField.clear();
    InitialColumn = 0;
    AllowSecondKey = false;
    GridDataSource = nullptr;
    FieldList.clear();
    TagList.clear();
    TagNumbers.clear();
    EffectiveFields.clear();
    EffectiveTags.clear();
    EffectiveTagNumbers.clear();
    GroupTable.clear();
    GroupField.clear();
    GroupExpression.clear();
    GroupCaption = 0;
    GroupValue.clear();
    GroupSearchOn = false;
}

// Only the start of the expression is compared, bare or inside one of the listed functions.
// "UPPER(A_NOMBRE)" matches A_NOMBRE because ")" follows the name, while "A_NOMBRE2" does not.
// "A_CODIGO+A_NOMBRE" matches A_CODIGO alone.
bool KeyExpressionMatchesField(const std::string& Expression, const std::string& FieldName) {
    const std::string e = AnsiUpperCase(Expression), f = AnsiUpperCase(FieldName);
    for (const char* prefix : {"", "UPPER(", "STR(", "LEFT(", "DTOS("}) {
        const std::string head = std::string(prefix) + f;
        if (e.compare(0, head.size(), head) != 0) continue;
        if (e.size() == head.size()) return true;
        const char next = e[head.size()];
        if (next == ' ' || next == ')' || next == '+' || next == ',') return true;
    }
    return false;
}

std::string LookupTitleFromFieldName(const std::string& FieldName) {
    std::string s = FieldName;
    auto digit = [&](size_t i) { return s[i] >= '0' && s[i] <= '9'; };
    // Cuts a two-digit ending after an underscore at place 6 or 7: "PRECIO_X01" becomes "PRECIO_"
    // and in the end "Precio", "A_TARIF_01" becomes "A tarif". The size check comes first because
    // places up to 9 are read.
    if (s.size() >= 10 && (s[6] == '_' || s[7] == '_') && digit(8) && digit(9)) s.resize(s[6] == '_' ? 7 : 8);
    for (char& c : s)
        if (c == '_') c = ' ';
    s = Trim(s);
    if (s.size() > 1) s = s.substr(0, 1) + AnsiLowerCase(s.substr(1));
    return s;
}

namespace {

std::string TagNumberOf(const std::string& Tag) {
    std::string s = Tag;
    // "TAG12" gives "12", and an empty tag stays empty, so the number list keeps step with the tag
    // list.
    for (size_t p; (p = s.find("TAG")) != std::string::npos;) s.erase(p, 3);
    return s;
}

// Company settings are read only while their table is open; a closed table
// answers no rather than the empty answer's yes.
bool CompanySettingIsYes(const std::string& FieldName) {
    TDataSet* settings = ZQ7GLOB->CompanySettings;
    if (!settings || !settings->Active()) return false;
    TField* f = settings->FindField(FieldName);
    return f && IsYesAnswer(f->AsString());
}

std::string TableBaseName(TZQ7Taula& Table) { return AnsiUpperCase(FileBaseName(Table.TableName())); }

// The table's file-definition number, -1 when it has none.
int DefinitionNumber(const std::string& Name) {
    try {
        return FileNumberOfName(Name.substr(0, 5));
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace

void PrepareLookupKeys(TBuscar& Lookup, TZQ7Taula& Table) {
    if (ZQ7GLOB->ProgramName == "KIRVOS") return;
    Table.UpdateIndexDefs();
    TFields& fields = Table.Fields();
    const std::string name = TableBaseName(Table);
    // A field list set by the caller is kept; its TagList must then match it item by item.
    if (Lookup.FieldList.empty()) {
        if (name.compare(0, 5, "WBART") == 0) {
            // The setting moves the search by A_CODIGO from TAG1 to TAG5.
            const bool sizesAndColours = CompanySettingIsYes("I_TALL_COL");
            Lookup.FieldList.push_back("A_CODIGO");
            Lookup.TagList.push_back(sizesAndColours ? "TAG5" : "TAG1");
            Lookup.FieldList.push_back("A_REF_PROV");
            Lookup.TagList.push_back("TAG4");
        } else if (fields.Count() > 0) {
            Lookup.FieldList.push_back(fields[0]->FieldName);
            Lookup.TagList.push_back("TAG1");
        }
        if (fields.Count() > 1) {
            Lookup.FieldList.push_back(fields[1]->FieldName);
            // The field is listed even without an index to serve it; the empty tag keeps both
            // lists the same length.
            Lookup.TagList.push_back(Lookup.AllowSecondKey && Table.IndexDefs().Count() > 1 ? "TAG2" : "");
        }
    }
    Lookup.TagNumbers.clear();
    for (const auto& t : Lookup.TagList) Lookup.TagNumbers.push_back(TagNumberOf(t));
    // The Effective lists are assigned afresh, so a repeated call does not pile up the extra
    // indexes added below.
    Lookup.EffectiveFields = Lookup.FieldList;
    Lookup.EffectiveTags = Lookup.TagList;
    Lookup.EffectiveTagNumbers = Lookup.TagNumbers;

    const int number = DefinitionNumber(name);
    // Without a definition there is no telling which indexes are additional, so the lists stay as
    // they are.
    if (number < 0) return;
    const int defined = CountNulItems(ZQ7GLOB->Fitxers[static_cast<size_t>(number)].Tags);
    TIndexDefs& defs = Table.IndexDefs();
    // Indexes past the defined ones are the extra keys. With 4 defined, the first is defs[4],
    // which becomes "TAG5". Stopping at 5 fields keeps this loop from reaching the 6 that
    // ShowCodeLookup refuses.
    for (int p = defined; p < defs.Count() && Lookup.EffectiveFields.size() < 5; ++p) {
        const std::string key = AnsiUpperCase(defs[p].Expression.empty() ? defs[p].Fields : defs[p].Expression);
        for (int i = 0; i < fields.Count(); ++i) {
            if (!KeyExpressionMatchesField(key, fields[i]->FieldName)) continue;
            // The whole upper-cased key expression is stored, not the field's name; the break then
            // allows one entry per index.
            Lookup.EffectiveFields.push_back(key);
            Lookup.EffectiveTags.push_back("TAG" + IntToStr(p + 1));
            Lookup.EffectiveTagNumbers.push_back(IntToStr(p + 1));
            break;
        }
    }
}

void PrepareGroupSearch(TBuscar& Lookup) {
    // Cleared before the early returns, so a lookup without a group never keeps the previous one's
    // table or expression.
    Lookup.GroupTable.clear();
    Lookup.GroupField.clear();
    Lookup.GroupExpression.clear();
    Lookup.GroupCaption = 0;
    if (ZQ7GLOB->ProgramCode != "WB") return;
    TDataSource* main = Lookup.DataSources[0];
    auto* table = main ? dynamic_cast<TZQ7Taula*>(main->DataSet()) : nullptr;
    if (!table) return;
    const std::string name = TableBaseName(*table).substr(0, 5);
    if (name == "WBART") {
        Lookup.GroupTable = "WBSEC";
        Lookup.GroupField = "A_SECCION";
        Lookup.GroupCaption = 30011;
        // The result is '0' for a record of the group and '1' for the rest, so in ascending order
        // the group comes first. The long form holds six %s and the short one a single %s; each
        // needs the group's value.
        Lookup.GroupExpression =
            CompanySettingIsYes("I_SEC_ADI")
                ? "IIF(A_SECCION=%s,'0',IIF(A_SECA1=%s,'0',IIF(A_SECA2=%s,'0',IIF(A_SECA3=%s,'0',"
                  "IIF(A_SECA4=%s,'0',IIF(A_SECA5=%s,'0','1'))))))"
                : "IIF(A_SECCION=%s,'0','1')";
    } else if (name == "WBCLI" || name == "WBPCL") {
        Lookup.GroupTable = "WBVEN";
        Lookup.GroupField = "C_NUM_VEN";
        Lookup.GroupCaption = 30322;
        Lookup.GroupExpression = "IIF(C_NUM_VEN=%s,'0','1')";
    }
}

int ShowCodeLookup(TBuscar& Lookup) {
    if (Lookup.EffectiveFields.size() >= 6) return 2;
    const int s = Lookup.RequestedSource;
    // The range check guards the array: numbers outside 1 to 4 count as no source.
    TDataSource* source = s >= 1 && s <= 4 ? Lookup.DataSources[s - 1] : nullptr;
    if (!source || !source->DataSet() || !source->DataSet()->Active()) return 2;
    throw std::runtime_error("ShowCodeLookup: the code lookup window is not built");
}
