/*
 * Fills the merge fields of a letter template from the current record and from answers to question
 * fields, then hands the run to an output function chosen by mode. Execute loads the template and
 * positions the data; RecordPassesFilter, MergeRecord and NextRecord each act on one record per
 * call. MergeRecord rebuilds Documento from Plantilla and walks its fields in up to two passes,
 * one gathering questions with proposed values and one writing the final values. Questions and
 * answers live in globals shared with nested runs, so they are cleared only outside an open
 * preview and mode 1.
 */
#include "richtext/ZQ7MERGE.h"

#include <fstream>
#include <functional>
#include <iterator>

#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "richtext/ZQ7WPTaula.h"
#include "xbase/ZQ7TAULA.h"

std::vector<std::string> MergeQuestions;
std::vector<std::string> MergeAnswers;
TRtfMergeOutputs RtfMergeOutputs;

namespace {

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && UpperCase(s.substr(0, prefix.size())) == UpperCase(prefix);
}

// The size test comes first because the subtraction would wrap round for a text shorter than the
// suffix.
bool EndsWithNoCase(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && UpperCase(s.substr(s.size() - suffix.size())) == UpperCase(suffix);
}

[[noreturn]] void NotBuilt(const std::string& What) {
    throw Exception(What + " is not built (no output of the merge installed)");
}

// Gives the bare name in capitals: a table file "wbcli01.dbf" in some folder becomes "WBCLI01". A
// data set that is not a TZQ7Taula gives an empty name, which matches no rule of
// MergeRelatedTable.
std::string TableNameOf(TDataSet* Data) {
    if (auto* t = dynamic_cast<TZQ7Taula*>(Data)) {
        std::string name = UpperCase(ExtractFileName(t->TableName()));
        const size_t dot = name.find('.');
        return dot == std::string::npos ? name : name.substr(0, dot);
    }
    return {};
}

// A plain-text template as a document of its lines.
std::string TextAsRtf(const std::string& Text) {
    // RTF counts font sizes in half points, so \fs22 is 11 points.
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Courier New;}}\\f0\\fs22 ";
    size_t from = 0;
    // The test is <= so that a text ending in a newline gets one more turn with an empty line,
    // which the break below drops: "a\r\nb\n" gives two paragraphs, not three. An empty text gives
    // none.
    while (from <= Text.size()) {
        size_t end = Text.find('\n', from);
        std::string line = Text.substr(from, end == std::string::npos ? std::string::npos : end - from);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (end == std::string::npos && line.empty()) break;
        rtf += RtfEscape(line) + "\\par\r\n";
        if (end == std::string::npos) break;
        from = end + 1;
    }
    return rtf + "}";
}

// ---- literal links typed as text ----

bool IsPlainRun(const TRtfNode& n) {
    if (n.Type == TRtfNode::Text) return true;
    if (n.Type != TRtfNode::Symbol) return false;
    // An escaped byte such as \'e9 is four characters long. It and the escaped backslash and
    // braces stand for typed characters; another symbol ends the run, so a link cannot stretch
    // across it.
    return (n.Raw.size() == 4 && n.Raw[1] == '\'') || n.Raw == "\\\\" || n.Raw == "\\{" || n.Raw == "\\}";
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

// Expects only nodes that IsPlainRun accepts, since the raw text of a symbol is indexed without a
// check.
std::string DecodeRun(const std::vector<std::unique_ptr<TRtfNode>>& Children, size_t From, size_t To) {
    std::string out;
    for (size_t i = From; i < To; ++i) {
        const TRtfNode& n = *Children[i];
        if (n.Type == TRtfNode::Text) {
            // Line breaks in the RTF source are layout, not text, and would otherwise split a tag
            // that was wrapped there.
            for (char c : n.Raw)
                if (c != '\r' && c != '\n') out += c;
        } else if (n.Raw.size() == 4) {
            // For \'e9 this is 14 * 16 + 9 = 233, one byte in the document's code page.
            out += static_cast<char>(HexDigit(n.Raw[2]) * 16 + HexDigit(n.Raw[3]));
        } else {
            out += n.Raw[1];
        }
    }
    return out;
}

// A double quote inside the text would end the quoted argument of the field instruction it is
// placed in.
std::string NoQuotes(std::string Text) {
    for (char& c : Text)
        if (c == '"') c = '\'';
    return Text;
}

// The RTF of what a literal link becomes: a merge field named after the tag
// when its address names a field of the data, a link when it names none,
// else its caption alone.
std::string LinkReplacement(const std::string& Address, const std::string& Caption,
                            const std::function<bool(const std::string&)>& IsField) {
    // The address names a field only when it holds two "#"; with fewer it is taken as a plain
    // link.
    const size_t a = Address.find('#');
    const size_t b = a == std::string::npos ? std::string::npos : Address.find('#', a + 1);
    if (b == std::string::npos)
        return "{\\field{\\*\\fldinst{HYPERLINK \"" + RtfEscape(NoQuotes(Address)) + "\"}}{\\fldrslt " +
               RtfEscape(Caption) + "}}";
    // IsField looks in Datos alone, so a name that exists only in the company settings or a linked
    // table also leaves just the caption.
    if (!IsField(Trim(Address.substr(a + 1, b - a - 1)))) return RtfEscape(Caption);
    // The whole tag becomes the field's name, with its address unquoted; ParseMergeFieldName takes
    // it apart again when FillFields reaches the field.
    const std::string name = "<a href=" + NoQuotes(Address) + ">" + NoQuotes(Caption) + "</a>";
    return "{\\field{\\*\\fldinst MERGEFIELD \"" + RtfEscape(name) + "\" }{\\fldrslt " + RtfEscape(Caption) + "}}";
}

// Replaces the literal links of one run of text; true when it found any.
bool ConvertRun(std::vector<std::unique_ptr<TRtfNode>>& Children, size_t From, size_t To,
                const std::function<bool(const std::string&)>& IsField, std::string& Rtf) {
    const std::string text = DecodeRun(Children, From, To);
    std::string out;
    size_t at = 0;
    bool found = false;
    // In See <a href="x">y</a>. the tag starts at 4, the address ends at 14, the tag at 15 and the
    // caption at 17, so the search goes on at 21 with the full stop. A tag without its closing
    // parts ends the search and stays as text.
    for (;;) {
        const size_t start = text.find("<a href=\"", at);
        if (start == std::string::npos) break;
        const size_t addressEnd = text.find('"', start + 9);
        const size_t tagEnd = addressEnd == std::string::npos ? addressEnd : text.find('>', addressEnd);
        const size_t end = tagEnd == std::string::npos ? tagEnd : text.find("</a>", tagEnd);
        if (end == std::string::npos) break;
        out += RtfEscape(text.substr(at, start - at));
        out += LinkReplacement(text.substr(start + 9, addressEnd - start - 9), text.substr(tagEnd + 1, end - tagEnd - 1),
                               IsField);
        at = end + 4;
        found = true;
    }
    // Rtf is left alone when nothing was found, because the caller then keeps the original nodes.
    if (found) Rtf += out + RtfEscape(text.substr(at));
    return found;
}

// Rebuilds the child list of a group, going down into nested groups first come, first served. A
// link is recognised only within one unbroken run of sibling text nodes, so a control word in its
// middle hides it. Ignorable groups and the listed destinations are moved over unchanged: they
// hold tables, pictures or fields already made.
bool ConvertLinksIn(TRtfNode& Group, const std::function<bool(const std::string&)>& IsField) {
    static const char* const skipped[] = {"fonttbl", "colortbl", "stylesheet", "info", "field", "pict"};
    bool changed = false;
    auto& kids = Group.Children;
    std::vector<std::unique_ptr<TRtfNode>> out;
    for (size_t i = 0; i < kids.size();) {
        if (!IsPlainRun(*kids[i])) {
            TRtfNode& n = *kids[i];
            if (n.Type == TRtfNode::Group && !n.IsIgnorable()) {
                bool skip = false;
                for (const char* s : skipped) skip = skip || n.Destination() == s;
                // The recursive call stands before the ||, so it runs even when an earlier group
                // has already set the flag.
                if (!skip) changed = ConvertLinksIn(n, IsField) || changed;
            }
            out.push_back(std::move(kids[i++]));
            continue;
        }
        size_t j = i;
        while (j < kids.size() && IsPlainRun(*kids[j])) ++j;
        std::string rtf;
        if (ConvertRun(kids, i, j, IsField, rtf)) {
            // the new text and fields as the parser reads them
            TRtfDocument part;
            // The fragment is wrapped in a group of its own so that it can be parsed; the \rtf
            // word is dropped below, as it must not stand in the middle of a document.
            part.Parse("{\\rtf " + rtf + "}");
            for (auto& c : part.Root().Children.front()->Children)
                if (!(c->Type == TRtfNode::Word && c->WordName() == "rtf")) out.push_back(std::move(c));
            changed = true;
        } else {
            for (size_t k = i; k < j; ++k) out.push_back(std::move(kids[k]));
        }
        i = j;
    }
    kids = std::move(out);
    return changed;
}

}  // namespace

TMergeFieldName ParseMergeFieldName(const std::string& Name) {
    TMergeFieldName r;
    const std::string name = Trim(Name);
    if (StartsWithNoCase(name, "<a href=") && EndsWithNoCase(name, "</a>")) {
        r.Hyperlink = true;
        // "<a href=" is 8 characters long, so the address begins there; its quotes are optional.
        const size_t close = name.find('>', 8);
        std::string address = name.substr(8, close == std::string::npos ? std::string::npos : close - 8);
        if (address.size() >= 2 && address.front() == '"' && address.back() == '"')
            address = address.substr(1, address.size() - 2);
        if (close != std::string::npos) r.Caption = name.substr(close + 1, name.size() - 4 - close - 1);
        const size_t a = address.find('#');
        const size_t b = a == std::string::npos ? std::string::npos : address.find('#', a + 1);
        if (b != std::string::npos) {
            r.Field = address.substr(a + 1, b - a - 1);
            // Removes both marks along with the name: for "doc#COD#" a is 3 and b is 7, so five
            // characters go.
            address.erase(a, b - a + 1);
        }
        r.Address = address;
        return r;
    }
    std::string rest = name;
    if (rest.size() >= 4 && std::isdigit(static_cast<unsigned char>(rest[0])) &&
        std::isdigit(static_cast<unsigned char>(rest[1])) && std::isdigit(static_cast<unsigned char>(rest[2])) &&
        std::isdigit(static_cast<unsigned char>(rest[3]))) {
        r.Width = ValInt(rest.substr(0, 4));
        rest = rest.substr(4);
    }
    rest = Trim(rest);
    if (!rest.empty() && rest.back() == '?') {
        r.Question = 1;
        if (rest.size() >= 2 && rest[rest.size() - 2] == '?') r.Question = 2;
    }
    const size_t dot = rest.find('.');
    if (dot != std::string::npos) rest = rest.substr(dot + 1);
    if (r.Question && rest.compare(0, 2, "??") == 0) r.Question = 2;
    while (!rest.empty() && rest.back() == '?') rest.pop_back();
    while (!rest.empty() && rest.front() == '?') rest.erase(0, 1);
    r.Field = Trim(rest);
    return r;
}

TMergeRelatedTable MergeRelatedTable(const std::string& ProgramCode, const std::string& MergedTable) {
    const std::string code = UpperCase(Trim(ProgramCode));
    // Five letters identify the kind of table, so a company number after them does not matter:
    // "WBCLI01" is matched as "WBCLI".
    const std::string table = UpperCase(Trim(MergedTable)).substr(0, 5);
    if (code == "WB" && (table == "WBCLI" || table == "WBPCL")) return {"WBVEN", "TAG1", "V_NUMERO", "C_NUM_VEN"};
    if (code == "UW" && (table == "UWCLI" || table == "UWAGE"))
        return {"UWVEN", "TAG1", "V_NUMERO", table.substr(2, 1) + "_NUM_VEN"};
    if (code == "VL" && (table == "VLTRA" || table == "VLPER"))
        return {"VLEMP", "TAG1", "E_NUMERO", table.substr(2, 1) + "_NUMEMP"};
    // Here any other named table gets the last rule, so the test for an empty name is what keeps
    // out data sets that have none.
    if (code == "YR" && !table.empty()) {
        if (table == "YRSBC") return {"YRCOP", "TAG1", "P_NUMERO", "S_PROPIET"};
        return {"YRSBC", "TAG3", "S_PROPIET", "P_NUMERO"};
    }
    return {};
}

std::string EmptyRtfText() {
    TZQ7WPRichText control;
    control.Clear();
    TStringStream text("");
    control.SaveToStream(text);
    // A cleared control holds no tree: its document is a bare paragraph.
    const std::string rtf = text.DataString();
    return !rtf.empty() ? rtf : "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\pard\\plain\\f0\\fs22\\par}";
}

tRTFMerge::tRTFMerge() = default;

tRTFMerge::~tRTFMerge() {
    // The filter goes first while its parts are still whole. Errors on closing are swallowed
    // because an exception leaving a destructor would end the program.
    FreeFilter();
    if (related_ && related_->Active()) {
        try {
            related_->Close();
        } catch (const std::exception&) {
        }
    }
}

// False means that no related table can supply the field, and FieldValue goes on to the linked
// tables. True ends the search, even with an empty Value when the key is blank or no record has
// it.
bool tRTFMerge::RelatedValue(const std::string& Field, std::string& Value) {
    const TMergeRelatedTable rule = MergeRelatedTable(ZQ7GLOB->ProgramCode, TableNameOf(Datos));
    if (rule.Table.empty()) return false;
    if (!relatedOpened_) {
        // opened once for the whole run
        relatedOpened_ = true;
        auto t = std::make_unique<TZQ7Taula>(nullptr);
        try {
            t->SetSubdir(ZQ7GLOB->DataFolder);
            t->SetTableName(rule.Table + Trim(ZQ7GLOB->CompanyNumber) + ".DBF");
            t->OpenWithRetry();
            if (t->Active()) related_ = std::move(t);
        } catch (const std::exception&) {
        }
    }
    if (!related_ || !related_->FindField(Field)) return false;
    Value.clear();
    TField* source = Datos->FindField(rule.SourceField);
    const std::string key = source ? Trim(source->AsString()) : std::string();
    if (key.empty()) return true;
    bool found = false;
    try {
        found = FindRecordByKey(related_.get(), rule.Tag, {rule.KeyField}, {key});
    } catch (const std::exception&) {
        // a table without that index is walked
        TField* k = related_->FindField(rule.KeyField);
        if (k) {
            // Clearing the index lets the walk go through the table without the tag that failed.
            // This path is taken only on an exception; a key that is simply not found gives an
            // empty value.
            related_->SetIndexName("");
            for (related_->First(); !related_->Eof(); related_->Next())
                if (Trim(k->AsString()) == key) {
                    found = true;
                    break;
                }
        }
    }
    if (found) Value = TrimRight(related_->FieldByName(Field)->AsString());
    return true;
}

bool tRTFMerge::PreviewOpen() const { return RtfMergeOutputs.PreviewShowing && RtfMergeOutputs.PreviewShowing(); }

// The first source that has the field wins, even if its value there is empty: Datos, the company
// settings, the related table, then the linked tables in order. An alias before the point is
// dropped, not used to choose a table. A value that cannot be read counts as empty.
std::string tRTFMerge::FieldValue(const std::string& Name) {
    std::string name = Name;
    const size_t dot = name.find('.');
    if (dot != std::string::npos) name = name.substr(dot + 1);
    name = Trim(name);
    if (name.empty()) return {};
    auto read = [](TField* f) -> std::string {
        try {
            return TrimRight(f->AsString());
        } catch (const std::exception&) {
            return {};
        }
    };
    TField* f = Datos && Datos->Active() ? Datos->FindField(name) : nullptr;
    if (f) return read(f);
    if (TDataSet* settings = ZQ7GLOB->CompanySettings)
        if (settings->Active())
            if (TField* s = settings->FindField(name)) return read(s);
    if (Datos && Datos->Active()) {
        std::string related;
        try {
            if (RelatedValue(name, related)) return related;
        } catch (const std::exception&) {
            return {};
        }
    }
    for (size_t i = 1; i < Enlazadas.size() && Enlazadas[i]; ++i)
        if (Enlazadas[i]->Active())
            if (TField* l = Enlazadas[i]->FindField(name)) return read(l);
    return {};
}

// Returns "\x01" when no line names the field, so that a fixed value that is empty can still
// override the data. The first matching line wins, names are compared without case, and the value
// is cut to 30 characters.
std::string tRTFMerge::FixedValue(const std::string& Field) const {
    for (const std::string& line : ValoresFijos) {
        const size_t sep = line.find('\x02');
        if (sep == std::string::npos) continue;
        if (UpperCase(line.substr(0, sep)) == UpperCase(Field)) return line.substr(sep + 1, 30);
    }
    return "\x01";
}

bool tRTFMerge::Kept(const std::string& FullName) const {
    for (const std::string& k : CamposConservados)
        if (UpperCase(k) == UpperCase(FullName)) return true;
    return false;
}

// Ask writes data values and proposes a value for each question; Fill writes the data values again
// and takes questions from MergeAnswers. Both passes meet the fields in document order, which is
// how an answer finds its question.
void tRTFMerge::FillFields(Pass P) {
    for (TRtfMergeField& f : RtfMergeFields(Documento.Root())) {
        const std::string full = f.Name();
        const TMergeFieldName n = ParseMergeFieldName(full);
        try {
            if (P == Pass::Ask) {
                // These flags are set before the test for kept fields, so those count too.
                // MergeRecord uses SoloPreguntasFijas to decide whether later records need another
                // Ask pass.
                if (n.Question != 2) HayCamposDatos = true;
                if (n.Question == 1) SoloPreguntasFijas = false;
            }
            // Left as they stand are the kept fields and, in a run with neither data nor
            // questions, the fields that already show some text.
            if (Kept(full) || (!Datos && !PreguntarCampos && !Trim(f.Placeholder()).empty())) {
                if (n.Question && P == Pass::Ask) MergeQuestions.push_back(full);
                if (n.Question && P == Pass::Fill) ++IndiceRespuesta;
                continue;
            }
            std::string value;
            // Fixed values never apply to a question; its proposal comes from the data.
            const std::string fixed = n.Question ? std::string("\x01") : FixedValue(n.Field);
            value = fixed != "\x01" ? fixed : FieldValue(n.Field);
            if (n.Hyperlink) {
                // the record's value completes the link's address
                f.MakeHyperlink(n.Address + Trim(FieldValue(n.Field)), n.Caption);
                continue;
            }
            if (n.Question) {
                if (P == Pass::Ask) {
                    // The question is added only after this, so i is its own index. A missing
                    // answer starts as "-" and the record's value; one marked "*" is proposed
                    // again unchanged; any other is renewed for this record, except in a shared
                    // run, where the outer run's answer must survive.
                    const size_t i = MergeQuestions.size();
                    if (i >= MergeAnswers.size()) MergeAnswers.push_back("-" + value);
                    else if (!MergeAnswers[i].empty() && MergeAnswers[i][0] == '*')
                        value = Trim(MergeAnswers[i].substr(1));
                    else if (!PreviewOpen() && Modo != 1)
                        MergeAnswers[i] = "-" + value;
                    MergeQuestions.push_back(full);
                } else {
                    const size_t i = static_cast<size_t>(IndiceRespuesta++);
                    // Drops the leading mark: "-Smith" and "*Smith" both give "Smith". A question
                    // without an answer gives an empty text.
                    value = i < MergeAnswers.size() && !MergeAnswers[i].empty() ? Trim(MergeAnswers[i].substr(1))
                                                                                : std::string();
                }
            }
            // An empty value is written as one space; only a question in the Ask pass may stay
            // empty.
            if ((P == Pass::Fill || !n.Question) && value.empty()) value = " ";
            f.SetPlaceholder(value);
        } catch (const std::exception&) {
            // One field that fails is blanked and the rest of the letter is still merged.
            f.SetPlaceholder(P == Pass::Fill ? " " : "");
        }
    }
    // The values' escapes read back as text by whoever walks the tree.
    Documento.Parse(Documento.Text());
}

bool tRTFMerge::MergeRecord() {
    const bool shared = PreviewOpen() || Modo == 1;
    if (!shared) MergeQuestions.clear();
    // Each record starts again from the template, since the previous merge overwrote the
    // placeholders in Documento.
    Documento.Parse(Plantilla.Text());
    if (!PlantillaCargada) Documento.Clear();
    ConvertLiteralHyperlinks();
    // After the first record this is skipped when no question is asked per record; the stored
    // answers are then enough.
    if (PrimerRegistro || !SoloPreguntasFijas) {
        FillFields(Pass::Ask);
        // Without questions the Ask pass has already written each value, so the letter is
        // finished.
        if (MergeQuestions.empty()) return true;
        if (!shared && PreguntarCampos) {
            if (!RtfMergeOutputs.AskQuestions) NotBuilt("The question viewer of the merge");
            if (!RtfMergeOutputs.AskQuestions(*this, Documento, MergeAnswers)) return false;
            // The ticks go into the template, not the document, so that they survive the
            // rebuilding below and reach the later letters.
            if (!CasillasMarcadas.empty()) SetRtfCheckBoxes(Plantilla, CasillasMarcadas);
        }
        // An answer to a question asked once serves every following record.
        for (size_t i = 0; i < MergeQuestions.size() && i < MergeAnswers.size(); ++i)
            if (ParseMergeFieldName(MergeQuestions[i]).Question == 2 && !MergeAnswers[i].empty())
                MergeAnswers[i][0] = '*';
        // Discards the proposals of the Ask pass; Fill must work on untouched fields.
        Documento.Parse(Plantilla.Text());
        if (!PlantillaCargada) Documento.Clear();
        ConvertLiteralHyperlinks();
    }
    // Must return to 0 before each Fill pass, or the answers would go to the wrong questions.
    IndiceRespuesta = 0;
    FillFields(Pass::Fill);
    return true;
}

void tRTFMerge::ConvertLiteralHyperlinks() {
    if (!Datos || !Datos->Active() || Documento.Empty()) return;
    TDataSet* data = Datos;
    // Parsing the rewritten text again gives FillFields a tree made as a whole, not one patched
    // with nodes of other documents.
    if (ConvertLinksIn(Documento.Root(), [data](const std::string& Name) { return data->FindField(Name) != nullptr; }))
        Documento.Parse(Documento.Text());
}

// Makes the data sets known to the evaluator by the first five letters of their table names. The
// alias list holds plain pointers to them, so call this again after changing Datos or Enlazadas.
// With a blank condition it only frees the old filter.
void tRTFMerge::PrepareFilter() {
    FreeFilter();
    if (Trim(Condicion).empty()) return;
    aliases_ = std::make_unique<TLlistaAliases>(nullptr);
    if (Datos) aliases_->AddAlias(TableNameOf(Datos).substr(0, 5), Datos, true);
    for (size_t i = 1; i < Enlazadas.size() && Enlazadas[i]; ++i)
        aliases_->AddAlias(TableNameOf(Enlazadas[i]).substr(0, 5), Enlazadas[i], true);
    if (ZQ7GLOB->CompanySettings)
        aliases_->AddAlias(TableNameOf(ZQ7GLOB->CompanySettings).substr(0, 5), ZQ7GLOB->CompanySettings, true);
    evaluator_ = std::make_unique<TAvaluadorBasic>(nullptr);
    evaluator_->SetLlistaAliases(aliases_.get());
}

void tRTFMerge::FreeFilter() {
    // The evaluator is detached and destroyed before the list it points to.
    if (evaluator_) evaluator_->SetLlistaAliases(nullptr);
    evaluator_.reset();
    aliases_.reset();
}

// Each entry of Enlaces is split at its zero bytes: part 1 is the tag, part 2 the key field and
// part 3 the field of Datos that holds the key. An entry with fewer than four parts leaves its
// table where it is.
void tRTFMerge::PositionLinkedTables() {
    for (size_t i = 1; i < Enlazadas.size() && Enlazadas[i]; ++i) {
        auto* linked = dynamic_cast<TZQ7Taula*>(Enlazadas[i]);
        if (!linked || Enlaces[i].empty() || !Datos) continue;
        std::vector<std::string> parts;
        size_t from = 0;
        for (;;) {
            const size_t z = Enlaces[i].find('\0', from);
            parts.push_back(Enlaces[i].substr(from, z == std::string::npos ? std::string::npos : z - from));
            if (z == std::string::npos) break;
            from = z + 1;
        }
        if (parts.size() < 4) continue;
        std::string source = Trim(parts[3]);
        std::string value;
        try {
            if (StartsWithNoCase(source, "ABS(") && source.back() == ')') {
                // For "ABS(C_NUM)", 10 characters long, this takes 5 characters from position 4,
                // "C_NUM"; a value of -12 is then sought as "12".
                TField* f = Datos->FieldByName(Trim(source.substr(4, source.size() - 5)));
                value = std::to_string(std::llabs(static_cast<long long>(f->AsInteger())));
            } else {
                value = Datos->FieldByName(source)->AsString();
            }
            FindNearestByKey(linked, parts[1], {parts[2]}, {value});
        } catch (const std::exception&) {
        }
    }
}

// The linked tables are moved even without a condition, because FieldValue reads them too. A
// condition that cannot be evaluated raises an error instead of counting as false, which would
// silently skip records.
bool tRTFMerge::RecordPassesFilter(bool Advance) {
    PositionLinkedTables();
    if (Trim(Condicion).empty()) return true;
    if (!evaluator_) PrepareFilter();
    bool passes = false;
    try {
        evaluator_->Formula = Condicion;
        evaluator_->Evaluate();
        passes = evaluator_->Resultat.AsBoolean();
    } catch (const std::exception& e) {
        throw Exception("The condition \"" + Condicion + "\" cannot be evaluated: " + e.what());
    }
    // Moves on by one record only, so the caller has to test again and check AtEnd. PrimerRegistro
    // is not touched: the questions are still asked at the first record that passes.
    if (!passes && Advance && Datos) {
        Datos->Next();
        if (OnRegistro) OnRegistro(*this);
    }
    return passes;
}

void tRTFMerge::NextRecord() {
    PrimerRegistro = false;
    if (!Datos) {
        // Without data there is a single letter, and this flag ends the caller's loop after it.
        atEnd_ = true;
        return;
    }
    Datos->Next();
    if (OnPlantillaRegistro && OnPlantillaRegistro(*this)) LoadTemplate();
    if (OnRegistro) OnRegistro(*this);
}

bool tRTFMerge::AtEnd() const { return Datos ? Datos->Eof() : atEnd_; }

// Biblioteca takes precedence over the file name. A name with neither extension is no error: the
// result is true, PlantillaCargada stays false and MergeRecord then works on an empty document.
bool tRTFMerge::LoadTemplate() {
    PlantillaCargada = false;
    Plantilla.Clear();
    if (Biblioteca) {
        TZQ7WPRichText control;
        LoadRtfFromBlob(control, *Biblioteca, CampoDocumento.empty() ? "INFORME" : CampoDocumento);
        Plantilla.Parse(control.Text());
        PlantillaCargada = true;
        return true;
    }
    const std::string ext = UpperCase(ExtractFileExt(NombreDocumento));
    if (ext == ".RTF" || ext == ".TXT") {
        // A name that starts with "/" is already a native path; others go through MapPath.
        const std::string native = !NombreDocumento.empty() && NombreDocumento[0] == '/' ? NombreDocumento
                                                                                          : MapPath(NombreDocumento);
        std::ifstream f(native, std::ios::binary);
        std::string text;
        if (f) text.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        // A text file only has to open, while an RTF file must also parse.
        const bool read = f && (ext == ".TXT" || Plantilla.Parse(text));
        if (!read) {
            ShowMessageBox(CaptionTextOr(1440, "No se puede leer el documento") + " " + NombreDocumento, dkWarning,
                           dbOK, 0, CaptionTextOr(1300, " Correspondencia"));
            return false;
        }
        if (ext == ".TXT") Plantilla.Parse(TextAsRtf(text));
        PlantillaCargada = true;
    } else if (Modo == 6 && !Asunto.empty()) {
        NombreDocumento = Asunto;
    }
    return true;
}

void tRTFMerge::Execute() {
    Cancelado = false;
    Fallido = false;
    Fusionados = 0;
    PrimerRegistro = true;
    atEnd_ = false;
    // The callback's result is not needed here, since the template is loaded in any case; calling
    // it first lets it choose which one.
    if (OnPlantillaRegistro) OnPlantillaRegistro(*this);
    if (!LoadTemplate()) {
        Cancelado = true;
        return;
    }
    // Answers from an earlier run would otherwise be proposed again, and those marked "*" would be
    // kept.
    if (!PreviewOpen() && Modo != 1) MergeAnswers.clear();
    HayCamposDatos = false;
    SoloPreguntasFijas = true;
    if (Datos) {
        if (auto* t = dynamic_cast<TZQ7Taula*>(Datos)) {
            try {
                // Only a table that already has an index in use is switched to TAG1; if that
                // fails, the run goes on in the current order.
                if (!t->IndexName().empty()) t->SetIndexName("TAG1");
            } catch (const std::exception&) {
            }
        }
        bool positioned = false;
        // A single letter goes straight to its addressee: Numero is sought in the table's first
        // field under the current index. If it is not found the run starts at the first record,
        // and only then is OnRegistro called.
        if (Correspondencia && !EnvioSerie && !Numero.empty())
            if (auto* t = dynamic_cast<TZQ7Taula*>(Datos); t && !t->IndexName().empty() && t->FieldCount() > 0)
                positioned = FindRecordByKey(t, t->IndexName(), {t->Fields()[0]->FieldName}, {Numero});
        if (!positioned) {
            Datos->First();
            if (OnRegistro) OnRegistro(*this);
        }
    }
    auto run = [](const std::function<void(tRTFMerge&)>& Output, tRTFMerge& Merge, const std::string& What) {
        if (!Output) NotBuilt(What);
        Output(Merge);
    };
    // Mode 5 opens the editor even with Correspondencia set; for the other modes that flag leads
    // to the last branch. Mode 1 without it runs no output and returns with the template loaded
    // and the data positioned.
    if (Modo == 5) run(RtfMergeOutputs.Editor, *this, "Opening a merge template in the document editor");
    else if ((Modo == 0 || Modo == 2) && !Correspondencia)
        run(RtfMergeOutputs.PrintOrPreview, *this, "Printing and previewing a merge");
    else if (Modo == 4 && !Correspondencia) run(RtfMergeOutputs.Export, *this, "Exporting a merge to a file");
    else if (Modo == 1 && !Correspondencia) return;
    else run(RtfMergeOutputs.Correspondence, *this, "Sending a merge by correspondence");
}
