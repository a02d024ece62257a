/*
 * Builds the file definitions of the payroll tables in the global file table and answers lookups
 * over them. The schema is walked twice: first the tables get numbers and empty entries, then each
 * entry receives its fields, from the company's table if that opens and from the schema otherwise.
 * A static list of numbers and names joins the two passes. The caption and number lookups read the
 * same list, so they know no payroll file until the definitions have been built.
 */
#include "apps/zqwin/PayrollFiles.h"

#include <memory>
#include <vector>

#include "core/ZQ7VGLOB.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "transfer/VLEsquema.h"
#include "xbase/CB4Tables.h"
#include "xbase/CampoDefs.h"
#include "xbase/ZQ7EMPLDIR.h"
#include "xbase/ZQ7TAULA.h"

namespace {

constexpr int kSettingsFile = 17;
constexpr int kFirstOtherFile = 18;

// Edit kinds of the typed edits.
constexpr uint8_t kEditText = 0;
constexpr uint8_t kEditNumber = 1;
constexpr uint8_t kEditMoney = 9;
constexpr uint8_t kEditDate = 14;
constexpr uint8_t kEditMemo = 16;

struct TPayrollFile {
    int Number = -1;
    std::string Name;
};

std::vector<TPayrollFile>& DefinedFiles() {
    static std::vector<TPayrollFile> files;
    return files;
}

std::string (*previousCaption)(int, int) = nullptr;

// The field's name is its caption: the older payroll texts are not ours.
std::string PayrollFieldCaption(int FileNumber, int FieldIndex) {
    // A payroll file answers for itself: an index outside its fields gives an empty text, and only
    // files outside the list go on to the earlier hook.
    for (const TPayrollFile& f : DefinedFiles()) {
        if (f.Number != FileNumber) continue;
        const auto& defs = ZQ7GLOB->Fitxers[static_cast<size_t>(FileNumber)].FieldDefs;
        if (defs && FieldIndex >= 0 && FieldIndex < defs->Count()) return defs->GetItem(FieldIndex).Name;
        return "";
    }
    return previousCaption ? previousCaption(FileNumber, FieldIndex) : std::string();
}

// The field the user's extra fields follow in the older table; the transfer
// reads them from the same place.
std::string AnchorOf(const tZQ8DefTaula& Table) {
    if (Table.Name == "VLINI") return "I_VERDAT";
    const tZQ8DefinicioCamps& c = *Table.Fields;
    // ExtraFieldsStart is the index of the first extra field, so the anchor is the one before it:
    // 12 gives item 11. With 0 or a start past the end there is no anchor.
    if (c.ExtraFieldsStart <= 0 || c.ExtraFieldsStart > c.Count()) return "";
    return c.Items(c.ExtraFieldsStart - 1).Name;
}

uint8_t EditKindOfColumn(const tZQ8DefinicioCamp& c) {
    switch (c.TypeCode) {
        case 0: case 9: return kEditText;
        case 5: return kEditMemo;
        case 6: case 8: return kEditDate;
        default: return c.Decimals == 2 ? kEditMoney : kEditNumber;
    }
}

uint8_t EditKindOfField(TFieldType Type) {
    switch (Type) {
        case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftLargeint:
            return kEditNumber;
        case ftDate: case ftTime: case ftDateTime: return kEditDate;
        case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftTypedBinary: return kEditMemo;
        default: return kEditText;
    }
}

uint8_t MarkOf(uint8_t EditKind) { return EditKind == kEditMemo ? 0 : 2; }

// The schema's own columns, sized as the older table stores them.
void DefineFromSchema(const tZQ8DefTaula& Table, TCampoDefs& Defs) {
    const tZQ8DefinicioCamps& c = *Table.Fields;
    const int own = c.ExtraFieldsStart > 0 && c.ExtraFieldsStart <= c.Count() ? c.ExtraFieldsStart : c.Count();
    for (int i = 0; i < own; ++i) {
        const tZQ8DefinicioCamp& col = c.Items(i);
        const uint8_t kind = EditKindOfColumn(col);
        // Memos and dates take fixed sizes whatever the declared length; a numeric column with
        // decimals gets one place more, so length 10 with 2 decimals becomes 11.
        uint16_t size = col.Length;
        if (kind == kEditMemo) size = 10;
        else if (kind == kEditDate) size = 8;
        else if (kind != kEditText && col.Decimals > 0) size = static_cast<uint16_t>(col.Length + 1);
        Defs.Add(col.Name, size, col.Decimals, kind, MarkOf(kind));
    }
}

// The company's table up to its anchor; false when the table cannot be opened.
bool DefineFromTable(const tZQ8DefTaula& Table, int Number, TCampoDefs& Defs, std::string& Tags) {
    auto table = std::make_unique<TZQ7Taula>(nullptr);
    TZQ7Taula* t = table.get();
    t->SetName(Table.Name);
    t->OpenMode = omReadOnly;
    // Any failure to open turns into false before Defs is touched, and the caller then takes the
    // schema's fields.
    try {
        OpenTableByNumber(t, static_cast<int16_t>(Number));
    } catch (...) {
        return false;
    }
    const std::string anchor = AnchorOf(Table);
    // Without an anchor, or when the table lacks it, every field of the table counts as its own.
    int last = t->FieldCount() - 1;
    for (int i = 0; i < t->FieldCount(); ++i)
        if (!anchor.empty() && AnsiSameText(t->Fields()[i]->FieldName, anchor)) last = i;
    const tZQ8DefinicioCamps& schema = *Table.Fields;
    for (int i = 0; i <= last; ++i) {
        TField* f = t->Fields()[i];
        const int at = schema.IndexOf(f->FieldName);
        uint8_t kind = at >= 0 ? EditKindOfColumn(schema.Items(at)) : EditKindOfField(f->DataType());
        // A money column of the schema stored as text in the older table stays text.
        if (kind != kEditText && EditKindOfField(f->DataType()) == kEditText) kind = kEditText;
        Defs.Add(f->FieldName, static_cast<uint16_t>(t->RecordFieldWidth(f)),
                 static_cast<uint8_t>(t->RecordFieldDecimals(f)), kind, MarkOf(kind));
    }
    std::vector<std::string> keys;
    for (int i = 0; i < t->IndexDefs().Count(); ++i) {
        const TIndexDef& d = t->IndexDefs()[i];
        // Only the unbroken run TAG1, TAG2 and so on is taken; the first other name ends it. A
        // unique index is marked with a leading asterisk.
        if (d.Name != "TAG" + IntToStr(i + 1)) break;
        keys.push_back(((d.Options & ixUnique) ? "*" : "") + (d.Expression.empty() ? d.Fields : d.Expression));
    }
    Tags = MakeTagList(keys);
    t->Close();
    return true;
}

}  // namespace

void DefinePayrollFiles(bool FromCompanyTables) {
    tZQ8DefTaules tables;
    BuildPayrollTableDefinitions(tables, 0);
    auto& g = *ZQ7GLOB;
    std::vector<TPayrollFile>& files = DefinedFiles();
    files.clear();
    int next = kFirstOtherFile;
    for (const tZQ8DefTaula& table : tables) {
        // VLINI does not use up a number, so the other tables stay consecutive wherever it stands
        // in the schema.
        const int number = table.Name == "VLINI" ? kSettingsFile : next++;
        if (number > ZQ7FitxersLookupLast) break;
        ZQ7DefFitx& entry = g.Fitxers[static_cast<size_t>(number)];
        // The settings of an open company go with the table that holds them.
        if (entry.SharedTable && g.CompanySettings == entry.SharedTable.get()) g.CompanySettings = nullptr;
        // The reset drops the entry's shared table, so it has to follow the check above; otherwise
        // CompanySettings could point at a released table.
        entry = ZQ7DefFitx{};
        entry.Name = table.Name;
        entry.GridColour = static_cast<uint32_t>(table.Value2);
        entry.FieldDefs = std::make_shared<TCampoDefs>();
        files.push_back({number, table.Name});
    }
    // The older payroll's calendar, epigraphs and letter settings have no
    // table of the schema; they still belong to each company.
    UndefinedCompanyTables.clear();
    for (const char* older : {"VLCAL", "VLEPI", "VLINC"})
        if (PayrollFileNumber(older) < 0) UndefinedCompanyTables.push_back(older);
    for (const tZQ8DefTaula& table : tables) {
        const int number = PayrollFileNumber(table.Name);
        if (number < 0) continue;
        ZQ7DefFitx& entry = g.Fitxers[static_cast<size_t>(number)];
        // Stays empty for a file defined from the schema, since index keys are read from the
        // company's table only.
        std::string tags;
        if (!FromCompanyTables || !DefineFromTable(table, number, *entry.FieldDefs, tags)) {
            entry.FieldDefs->Clear();
            DefineFromSchema(table, *entry.FieldDefs);
        }
        entry.Tags = tags;
        entry.BaseFieldCount = entry.FieldDefs->Count();
        entry.FieldCount = entry.BaseFieldCount;
    }
    // The test keeps a second call from saving this function as its own predecessor, which would
    // make it call itself without end for a file outside the list.
    if (FieldCaptionHook != PayrollFieldCaption) {
        previousCaption = FieldCaptionHook;
        FieldCaptionHook = PayrollFieldCaption;
    }
}

// Only the argument is upper-cased, so a listed name is found only if it is itself in capitals.
int PayrollFileNumber(const std::string& Name) {
    const std::string upper = UpperCase(Name);
    for (const TPayrollFile& f : DefinedFiles())
        if (f.Name == upper) return f.Number;
    return -1;
}
