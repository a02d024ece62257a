// listing/FieldPicker.cpp
#include "listing/FieldPicker.h"

#include <algorithm>
#include <set>

#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/CampoDefs.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// Builds the list of files, fields and variables a picker offers from an evaluator's aliases, and
// turns a chosen row into the text an expression, formula, merge or document takes. The
// constructor makes one entry per offered alias, with rows from the file definition or the open
// table, and appends the variables last. Each file entry also keeps FieldNames, which may hold
// more names than its rows; ExpressionText compares them across files to decide when an alias is
// needed. AddMergeEntries rearranges the entries and stores the caller's variables that
// MergeFieldText reads, so positions of variable entries taken before that call no longer hold.
// Descriptions come from the two languages in ZQ7GLOB.
TZQ7Idioma* Interface() { return ZQ7GLOB->Idioma.get(); }
TZQ7Idioma* Second() { return ZQ7GLOB->IdiomaSegon.get(); }

// A missing language or a number of 0 or less gives an empty text, so without a second language
// its columns simply stay blank.
std::string Caption(TZQ7Idioma* Language, int Number) {
    return Language && Number > 0 ? Trim(Language->CaptionText(Number)) : std::string();
}
std::string Hint(TZQ7Idioma* Language, int Number) {
    return Language && Number > 0 ? Trim(Language->HintText(Number)) : std::string();
}

// The descriptions of text Number in both languages.
void Describe(TPickerRow& Row, int Number) {
    Row.Description = Caption(Interface(), Number);
    Row.Description2 = Caption(Second(), Number);
    Row.LongDescription = Hint(Interface(), Number);
    Row.LongDescription2 = Hint(Second(), Number);
}

// Any kind other than 0, 14, 15 and 16 reads as numeric, which covers 1 to 13.
std::string TypeText(int Kind) {
    switch (Kind) {
        case 0: return CaptionTextOr(314, "Alfanum\xE9rico");
        case 14: return CaptionTextOr(316, "Fecha");
        case 15: return CaptionTextOr(443, "Hora");
        case 16: return CaptionTextOr(317, "Memo");
        default: return CaptionTextOr(315, "Num\xE9rico");
    }
}

// The table's record width of a field, -1 when it has none.
int TableWidth(TDataSet* Table, const std::string& Name) {
    // Needs an open TZQ7Taula that has the field. Failures also come back as -1, so one unreadable
    // width does not stop the whole list from being built.
    auto* t = dynamic_cast<TZQ7Taula*>(Table);
    if (!t || !t->Active() || !t->FindField(Name)) return -1;
    try {
        return t->FieldWidth(Name);
    } catch (const std::exception&) {
        return -1;
    }
}

// A field of an open table: name, kind and type by its data type, width
// from the table's record, decimals of numbers.
TPickerRow RowOfField(TField& F, TDataSet& Table) {
    TPickerRow r;
    r.Name = F.FieldName;
    switch (F.DataType()) {
        case ftString:
        case ftFixedChar:
        case ftWideString: r.Kind = 0; break;
        case ftDate:
        case ftDateTime: r.Kind = 14; break;
        case ftTime: r.Kind = 15; break;
        case ftBlob:
        case ftMemo:
        case ftGraphic:
        case ftFmtMemo:
        case ftTypedBinary: r.Kind = 16; break;
        // Every data type not named above is treated as a number. Decimals stays empty when the
        // table is not a TZQ7Taula or cannot tell them, and FormulaText later writes that as 0.
        default: {
            r.Kind = 1;
            if (auto* t = dynamic_cast<TZQ7Taula*>(&Table)) {
                try {
                    r.Decimals = IntToStr(t->FieldDecimals(F.FieldName));
                } catch (const std::exception&) {
                }
            }
        }
    }
    r.Type = TypeText(r.Kind);
    // The table's own record layout gives the width: a file definition may
    // describe the field narrower than the table was written.
    r.RecordWidth = TableWidth(&Table, F.FieldName);
    // The first positive value wins: record width, then the field's Size, then DataSize. A record
    // width of 40 with a Size of 30 shows 40; without a record width it shows 30.
    r.Width = IntToStr(r.RecordWidth > 0 ? r.RecordWidth : F.Size > 0 ? F.Size : F.DataSize());
    return r;
}

// The file number of an alias name in the file-definition table, -1 when
// the table does not know it.
int FileNumber(const std::string& Alias) {
    try {
        return FileNumberOfName(Alias);
    } catch (const std::exception&) {
        return -1;
    }
}

// Turns the -1 of an unknown file into null. The pointer refers into ZQ7GLOB's own array, so
// callers must not delete it.
const ZQ7DefFitx* Definition(int Number) {
    return Number >= 0 && Number < ZQ7FitxersCount ? &ZQ7GLOB->Fitxers[static_cast<size_t>(Number)] : nullptr;
}

// The table's language base: the value of its first field when that field
// is NUM_LANG (current record); 0 without one.
int LanguageBase(TDataSet* Table) {
    if (!Table || !Table->Active() || Table->FieldCount() == 0) return 0;
    TField* first = Table->Fields()[0];
    if (!SameText(first->FieldName, "NUM_LANG")) return 0;
    try {
        // Eof and Bof together mean an empty table, which has no record to read the base from.
        // Otherwise the value depends on the record the table stands on at this moment.
        return Table->Eof() && Table->Bof() ? 0 : static_cast<int>(first->AsInteger());
    } catch (const std::exception&) {
        return 0;
    }
}

// A file with a definition is titled by its caption, or else its name, or else the alias, and
// never gets as far as the language base. Only a file without a definition uses the text its
// NUM_LANG field numbers, with the alias as last resort.
std::string FileTitle(const std::string& Alias, TDataSet* Table) {
    if (const ZQ7DefFitx* def = Definition(FileNumber(Alias))) {
        const std::string text = def->CaptionBase != 0 ? Caption(Interface(), def->CaptionBase) : std::string();
        if (!text.empty()) return text;
        return def->Name.empty() ? Alias : def->Name;
    }
    try {
        const int base = LanguageBase(Table);
        if (base > 0)
            if (const std::string text = Caption(Interface(), base); !text.empty()) return text;
    } catch (const std::exception&) {
    }
    return Alias;
}

// The fields of an alias's open table in field order (NUM_LANG left out
// when Skip), described by the language base NUM_LANG gives.
void RowsOfTable(TPickerEntry& Entry, TDataSet* Table, bool NumberedByLanguage) {
    // A closed or absent table adds no rows, but its entry still appears in the picker with a
    // title.
    if (!Table || !Table->Active()) return;
    const int base = NumberedByLanguage ? LanguageBase(Table) : 0;
    bool described = base > 0;
    const bool origin = UpperCase(Table->Name()) == "ORIGEN___";
    for (int p = 0; p < Table->FieldCount(); ++p) {
        TField& f = *Table->Fields()[p];
        if (NumberedByLanguage && SameText(f.FieldName, "NUM_LANG")) continue;
        TPickerRow r = RowOfField(f, *Table);
        // Only the shown texts are blanked for this table; Kind and RecordWidth keep their values
        // for the texts built later.
        if (origin) r.Type = r.Width = r.Decimals = "";
        // As soon as a position has no text, that field and the later ones have none.
        if (described && Caption(Interface(), base + p).empty()) described = false;
        // A base above 0 means NUM_LANG is field 0 and was skipped, so the first field described
        // is at position 1: with base 500 it takes text 501, while 500 itself serves as the file's
        // title.
        if (described) Describe(r, base + p);
        Entry.Rows.push_back(std::move(r));
        Entry.FieldNames.push_back(f.FieldName);
    }
}

// The fields of file definition Def: each definition offered in field
// lists (memos always), described by the file's texts while the file has
// them, else by the table's display labels.
void RowsOfDefinition(TPickerEntry& Entry, const ZQ7DefFitx& Def, TDataSet* Table) {
    const TCampoDefs* defs = Def.FieldDefs.get();
    // BuildFileFields catches this and lists the table's own fields instead.
    if (!defs) throw Exception("The file " + Def.Name + " has no field definitions");
    for (int p = 0; p < defs->Count(); ++p) {
        const TCampoDef& d = defs->GetItem(p);
        // Recorded before the filter below, so a field that is not offered still forces an alias
        // on a field of the same name in another file.
        Entry.FieldNames.push_back(d.Name);
        if (d.Detail == 0 && d.EditType != 16) continue;
        TPickerRow r;
        r.Name = d.Name;
        r.Kind = d.EditType;
        if (Def.CaptionBase != 0) {
            // The text at CaptionBase is the file's title, so the fields start one later: with
            // base 1000 the field at position 0 takes text 1001. Fields from BaseFieldCount on get
            // no description.
            if (p < Def.BaseFieldCount) Describe(r, Def.CaptionBase + p + 1);
        } else if (Table && Table->Active()) {
            if (TField* f = Table->FindField(d.Name)) r.Description = r.Description2 = f->DisplayLabel;
        }
        r.Type = TypeText(r.Kind);
        if (r.Kind == 0) {
            r.Width = IntToStr(d.Size);
        } else if (r.Kind >= 1 && r.Kind <= 13) {
            r.Width = IntToStr(d.Size);
            if (d.Decimals != 98) r.Decimals = IntToStr(d.Decimals);
        } else if (r.Kind == 14) {
            r.Width = "8";
        } else if (r.Kind == 15) {
            r.Width = "5";
        }
        // Kept apart from the shown width, which comes from the definition; FieldWidthOf prefers
        // this one when it is known.
        r.RecordWidth = TableWidth(Table, d.Name);
        Entry.Rows.push_back(std::move(r));
    }
}

void BuildFileFields(TPickerEntry& Entry, TDataSet* Table) {
    const int number = FileNumber(Entry.Alias);
    const ZQ7DefFitx* def = Definition(number);
    // These file numbers list what the open table really contains, even though a definition
    // exists; the definition only lends its texts.
    if (def && number >= 1 && number <= 16) {
        // The table's own fields, described by the file's texts.
        if (!Table || !Table->Active()) return;
        for (int p = 0; p < Table->FieldCount(); ++p) {
            TField& f = *Table->Fields()[p];
            TPickerRow r = RowOfField(f, *Table);
            if (def->CaptionBase != 0) Describe(r, def->CaptionBase + p + 1);
            Entry.Rows.push_back(std::move(r));
            Entry.FieldNames.push_back(f.FieldName);
        }
        return;
    }
    if (def) {
        // RowsOfDefinition can fail after adding some rows. Both lists are emptied before the
        // table's fields are read, or those fields would appear twice.
        try {
            RowsOfDefinition(Entry, *def, Table);
            return;
        } catch (const std::exception&) {
            // A definition that cannot be read: the table's fields then.
            Entry.Rows.clear();
            Entry.FieldNames.clear();
        }
    }
    // Reached without a definition or after one failed; here the descriptions depend on the
    // table's NUM_LANG field.
    RowsOfTable(Entry, Table, true);
}

// N right-aligned in four characters, cut to the first four when longer.
std::string WidthPrefix(int N) {
    std::string s = IntToStr(N);
    if (s.size() < 4) s.insert(0, 4 - s.size(), ' ');
    // 8 gives "   8", while 12345 gives "1234", so the field name always starts at the fifth
    // character.
    return s.substr(0, 4);
}

bool Contains(const std::string& Text, const std::string& Part) {
    return AnsiUpperCase(Text).find(AnsiUpperCase(Part)) != std::string::npos;
}

}  // namespace

std::vector<std::string> PickerVariables(TAvaluadorBasic& Evaluator, bool HeaderEditor) {
    static const std::set<std::string> listingOwn = {"M.TITULOLISTADO", "M.NOMEMPRESA", "M.PAGINA",
                                                     "M.ENPREVIEW",     "M.GRUPOACTUAL", "M.MODOGRAFICO",
                                                     "NOMBRE_USUARIO"};
    // The names every evaluator is born with.
    TAvaluadorBasic fresh(nullptr);
    // Collected from a newly made evaluator, so names added to the built-in set are left out here
    // without a list to maintain.
    std::set<std::string> builtIn;
    for (const auto& [key, ident] : fresh.Identificadors()) builtIn.insert(UpperCase(key));
    const bool wb = UpperCase(ZQ7GLOB->ProgramCode) == "WB";
    std::vector<std::string> names;
    for (const auto& [key, ident] : Evaluator.Identificadors()) {
        if (!ident) continue;
        const std::string upper = UpperCase(key);
        if (listingOwn.count(upper) || builtIn.count(upper)) continue;
        // The header editor takes only names under "M."; fields and other plain identifiers are
        // dropped.
        if (HeaderEditor && (upper.rfind("M.", 0) != 0 || (upper >= "M.V1" && upper <= "M.V9"))) continue;
        if (wb && upper == "C_SER_FAC") continue;
        // The key serves only when the identifier has no name of its own, since the name may be
        // written differently from the key.
        const std::string name = ident->NomIden.empty() ? key : ident->NomIden;
        // "M." is cut only when both key and name carry it and something remains: M.TOTAL becomes
        // TOTAL, and a bare "M." stays as it is.
        names.push_back(upper.rfind("M.", 0) == 0 && name.size() > 2 && UpperCase(name).rfind("M.", 0) == 0
                            ? name.substr(2)
                            : name);
    }
    return names;
}

TFieldPickerModel::TFieldPickerModel(TAvaluadorBasic& Ev, bool OfferVariables, bool HeaderEditor) {
    if (TLlistaAliases* aliases = Ev.LlistaAliases) {
        for (int i = 0; i < aliases->Count(); ++i) {
            TLlistaAliasItem& item = aliases->GetItem(i);
            // Tested before the visibility filter, so a hidden BXASC alias also makes
            // ExpressionText qualify the fields.
            if (SameText(item.GetAlias(), "BXASC")) bxasc_ = true;
            if (!item.Visible || SameText(item.GetAlias(), "INW")) continue;
            TPickerEntry e;
            e.Alias = item.GetAlias();
            TDataSet* table = item.GetTaula();
            e.Title = FileTitle(e.Alias, table);
            BuildFileFields(e, table);
            entries_.push_back(std::move(e));
        }
    }
    if (OfferVariables) {
        TPickerEntry v;
        v.Title = CaptionTextOr(290, "Variables");
        v.Variables = true;
        for (const std::string& name : PickerVariables(Ev, HeaderEditor)) {
            TPickerRow r;
            r.Name = name;
            v.Rows.push_back(std::move(r));
        }
        // Without variables no empty entry is added, so callers cannot count on the last entry
        // being the variables.
        if (!v.Rows.empty()) entries_.push_back(std::move(v));
    }
}

bool TFieldPickerModel::Find(const std::string& Text, int& Entry, int& Row, bool FromNext) const {
    // Entry is -1 when Locate found no entries at all. Entry and Row are written only on a hit, so
    // a failed search leaves the caller's position alone.
    if (Text.empty() || Entry < 0) return false;
    int r = FromNext ? Row + 1 : std::max(Row, 0);
    // Only the first entry starts at the given row; r = 0 in the step restarts each later one at
    // its top. The search does not wrap round to earlier entries.
    for (int e = Entry; e < static_cast<int>(entries_.size()); ++e, r = 0)
        for (; r < static_cast<int>(entries_[static_cast<size_t>(e)].Rows.size()); ++r)
            if (Contains(entries_[static_cast<size_t>(e)].Rows[static_cast<size_t>(r)].Name, Text)) {
                Entry = e;
                Row = r;
                return true;
            }
    return false;
}

void TFieldPickerModel::Locate(const std::string& Initial, int& Entry, int& Row) const {
    Entry = entries_.empty() ? -1 : 0;
    Row = 0;
    std::string text = Trim(Initial);
    const size_t dot = text.find('.');
    // With CLI.NOMBRE and an alias CLI, the search starts in that entry for NOMBRE alone. If no
    // alias matches, the whole text with its dot is searched for from the first entry.
    if (dot != std::string::npos) {
        for (size_t e = 0; e < entries_.size(); ++e)
            if (!entries_[e].Variables && SameText(entries_[e].Alias, text.substr(0, dot))) {
                Entry = static_cast<int>(e);
                text = text.substr(dot + 1);
                break;
            }
    }
    // The given row counts as a candidate here, so row 0 can match. The search may run on into a
    // later file when the alias's own has no such name; with no hit at all, the first row of the
    // chosen entry stands.
    int e = Entry, r = 0;
    if (Find(text, e, r, false)) {
        Entry = e;
        Row = r;
    }
}

std::string TFieldPickerModel::ExpressionText(int Entry, int Row) const {
    // Both positions are checked by at(), which throws std::out_of_range for an invalid one,
    // including a negative index.
    const TPickerEntry& e = entries_.at(static_cast<size_t>(Entry));
    const std::string& name = e.Rows.at(static_cast<size_t>(Row)).Name;
    if (e.Variables) return "#" + name + "#";
    if (e.Questions) return name;
    // Starts true when a BXASC alias exists. Otherwise CODIGO is written alone unless another file
    // entry also has CODIGO in its FieldNames, in which case it becomes ALIAS.CODIGO.
    bool shared = bxasc_;
    for (const TPickerEntry& other : entries_)
        if (&other != &e && !other.Variables && !other.Questions)
            for (const std::string& n : other.FieldNames)
                if (n == name) shared = true;
    return shared ? e.Alias + "." + name : name;
}

std::string TFieldPickerModel::FormulaText(int Entry, int Row) const {
    const TPickerEntry& e = entries_.at(static_cast<size_t>(Entry));
    const TPickerRow& r = e.Rows.at(static_cast<size_t>(Row));
    if (e.Variables) return r.Name + "   ";
    // A numeric field TOTAL of kind 1, width 8 and two decimals gives "TOTAL 1 8 2"; blank
    // decimals are written as 0 so the fourth part is always there.
    return ExpressionText(Entry, Row) + " " + std::to_string(r.Kind) + " " + Trim(r.Width) + " " +
           (Trim(r.Decimals).empty() ? std::string("0") : Trim(r.Decimals));
}

void TFieldPickerModel::AddMergeEntries(const std::vector<std::string>& CallerVariables) {
    TPickerEntry q;
    q.Title = CaptionTextOr(291, "Campos de pregunta");
    q.Questions = true;
    TPickerRow one, two;
    one.Name = "?";
    one.Description = CaptionTextOr(292, "Pregunta");
    two.Name = "??";
    two.Description = CaptionTextOr(293, "Pregunta (varias l\xEDneas)");
    q.Rows = {one, two};
    // The variables offered are the caller's when it gives any.
    std::vector<TPickerEntry> rest;
    // The entries are moved out first and erased afterwards. That works because Variables is a
    // plain bool, which a move only copies, so the emptied entries still match the erase
    // condition.
    for (TPickerEntry& e : entries_)
        if (e.Variables) rest.push_back(std::move(e));
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [](const TPickerEntry& e) { return e.Variables; }),
                   entries_.end());
    entries_.push_back(std::move(q));
    // Kept as whole lines, since MergeFieldText needs to see whether a value follows the name.
    callerVariables_ = CallerVariables;
    if (!CallerVariables.empty()) {
        TPickerEntry v;
        v.Title = CaptionTextOr(290, "Variables");
        v.Variables = true;
        for (const std::string& line : CallerVariables) {
            TPickerRow r;
            // Without a \x02 find gives npos and substr takes the whole line, so both forms of
            // line yield the bare name.
            r.Name = line.substr(0, line.find('\x02'));
            v.Rows.push_back(std::move(r));
        }
        entries_.push_back(std::move(v));
    } else {
        // The evaluator's variables return behind the question fields; when the caller gave its
        // own, they are dropped.
        for (TPickerEntry& e : rest) entries_.push_back(std::move(e));
    }
}

// The width of the open table's record comes first, then the listed width, and 2 when neither is
// positive, so a field never gets a width of 0.
int TFieldPickerModel::FieldWidthOf(const TPickerEntry&, const TPickerRow& Row) const {
    if (Row.RecordWidth > 0) return Row.RecordWidth;
    const int width = ValInt(Row.Width);
    return width > 0 ? width : 2;
}

std::string TFieldPickerModel::MergeFieldText(int Entry, int Row, bool AskValue, int QuestionLength) const {
    const TPickerEntry& e = entries_.at(static_cast<size_t>(Entry));
    const TPickerRow& r = e.Rows.at(static_cast<size_t>(Row));
    // The length is raised to 2 at least: a length of 0 with "?" gives "   2?".
    if (e.Questions) return WidthPrefix(std::max(2, QuestionLength)) + r.Name;
    const std::string t = e.Variables ? r.Name : ExpressionText(Entry, Row);
    // Compared with the text the row would give, so a file field named like a caller's variable is
    // also written as that variable. Lines without a value are tried first and win over a line
    // with one.
    for (const std::string& line : callerVariables_)
        if (line == t) return "#" + t + "#";
    // A line that carries a value yields a width and the bare name: "   8FECHPROG", or "  30TOTAL"
    // for another name.
    for (const std::string& line : callerVariables_)
        if (line.find('\x02') != std::string::npos && line.substr(0, line.find('\x02')) == t)
            return WidthPrefix(t == "FECHPROG" ? 8 : 30) + t;
    if (e.Variables) return "#" + t + "#";
    // A field NOMBRE of width 40 gives "  40NOMBRE", or "  40?NOMBRE" when the value is to be
    // asked for.
    return WidthPrefix(FieldWidthOf(e, r)) + (AskValue ? "?" : "") + t;
}

std::string TFieldPickerModel::DocumentFieldText(int Entry, int Row) const {
    const TPickerEntry& e = entries_.at(static_cast<size_t>(Entry));
    const TPickerRow& r = e.Rows.at(static_cast<size_t>(Row));
    // Variables carry no width; every other row gets four characters of width and then its
    // expression text, alias included when ExpressionText adds one. The caller's variables are not
    // consulted here.
    if (e.Variables) return "#" + r.Name + "#";
    return WidthPrefix(FieldWidthOf(e, r)) + ExpressionText(Entry, Row);
}
