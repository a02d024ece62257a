/*
 * Moves stored receipt and cheque listings from table VLTRX to VLSAL. The library walk loads each
 * matching listing into a temporary report, has its components rewritten in place and streams the
 * result into a new library record, leaving the original as it was. Label and formula texts pass
 * through one expression converter, while stored tables and aliases, kept as raw property bytes,
 * are patched at stream level. Walk and append share the library's cursor, so the walk must return
 * to its place before going on.
 */
#include "shell/ZQ7CONVL.h"

#include <functional>

#include "core/ZQ7VGLOB.h"
#include "listing/CINFORME.h"
#include "listing/IFRRecords.h"
#include "listing/INFOCONT.h"
#include "listing/LlibreriaInformes.h"
#include "platform/db/DB.h"
#include "platform/rtl/ComponentStreams.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/ZQ7TAULA.h"

namespace {

// The search goes on behind each match in S, so inserted text is not searched again and a New that
// contains Old cannot loop. An empty Old would match at the same place for ever, hence the early
// return.
std::string Replace(const std::string& S, const std::string& Old, const std::string& New) {
    if (Old.empty()) return S;
    std::string out;
    size_t from = 0;
    for (size_t p; (p = S.find(Old, from)) != std::string::npos; from = p + Old.size()) out += S.substr(from, p - from) + New;
    return out + S.substr(from);
}

bool Has(const std::string& Upper, const char* Word) { return Upper.find(Word) != std::string::npos; }

}  // namespace

// The tests read an upper-case copy and so accept any case, while the renames work on the original
// text. A condition that matches returns a fixed expression and drops the rest of the text.
std::string ConvertPayrollExpression(const std::string& Expression) {
    const std::string u = UpperCase(Expression);
    if (Has(u, "A_TIPO_RAE") && Has(u, "A_RETRAE")) return "(S_TIPO_CC<>0 AND RETCC<>0)";
    if (Has(u, "T_EXC_DSMP") && Has(u, "A_RETRAE")) return "RETCC";
    if (Has(u, "T_EXC_DSMP") && Has(u, "A_TIPO_RAE")) return "S_TIPO_CC";
    // Must stay behind the pairs: tested earlier, it would also catch the texts of the first two.
    if (Has(u, "A_RETRAE")) return "RETCC <> 0";
    // The order matters, since later rows see the result of earlier ones. VLTRX.A_MESNORM becomes
    // VLSAL.S_MESNORM and then VLSAL.S_PERIODO, which is why S_ spellings are listed too;
    // VLTRX.A_RETCC becomes VLSAL.S_RETCC and ends as RETCC.
    static const char* const renames[][2] = {
        {"VLTRX.A_", "VLSAL.S_"},
        {"A_MESNORM", "S_PERIODO"},   {"S_MESNORM", "S_PERIODO"},   {"A_FINVA_VU", "S_FINVACFI"},
        {"S_FINVA_VU", "S_FINVACFI"}, {"A_FINPE_VU", "S_FINPEXFI"}, {"S_FINPE_VU", "S_FINPEXFI"},
        {"A_BCCFIJA", "S_BASECCFI"},  {"S_BCCFIJA", "S_BASECCFI"},  {"A_BATFIJA", "S_BASEATFI"},
        {"S_BATFIJA", "S_BASEATFI"},  {"A_PRPE_FIX", "S_PRORPEFI"}, {"S_PRPE_FIX", "S_PRORPEFI"},
        {"A_DIAS_VND", "S_DIASVAFI"}, {"S_DIAS_VND", "S_DIASVAFI"}, {"A_DEVFIJO", "S_DEVENGFI"},
        {"S_DEVFIJO", "S_DEVENGFI"},  {"A_LIQFIJO", "S_LIQUIDFI"},  {"S_LIQFIJO", "S_LIQUIDFI"},
        {"A_IMP_CSRJ", "S_IMP_ODED"}, {"S_IMP_CSRJ", "S_IMP_ODED"}, {"A_INI_FIN", "S_MES_ATR"},
        {"S_INI_FIN", "S_MES_ATR"},   {"VLSAL.S_RETCC", "RETCC"},   {"VLSAL.S_RETDES", "RETDES"},
        {"VLSAL.S_RETFP", "RETFP"},   {"VLSAL.S_RETHE", "RETHE"},   {"VLSAL.S_RETHN", "RETHN"},
        {"VLSAL.S_TIPO_CC", "S_TIPO_CC"}, {"VLSAL.S_TIPO_DES", "S_TIPO_DES"}, {"VLSAL.S_TIPO_FP", "S_TIPO_FP"},
        {"VLSAL.S_TIPO_HE", "S_TIPO_HE"}, {"VLSAL.S_TIPO_HN", "S_TIPO_HN"}, {"VLSAL.S_APE", "S_APE"},
        {"VLSAL.S_TIE", "S_TIE"}};
    std::string s = Expression;
    for (const auto& r : renames) s = Replace(s, r[0], r[1]);
    return s;
}

void ConvertPayrollExpressionLines(std::vector<std::string>& Lines) {
    if (Lines.empty()) return;
    std::string text;
    if (Lines.size() == 1) text = Lines[0];
    else
        for (const std::string& l : Lines) text += " " + l;
    // Converting the joined text lets a condition be recognised when its two names stand on
    // different lines.
    const std::string converted = ConvertPayrollExpression(text);
    Lines.clear();
    if (!Trim(converted).empty()) Lines.push_back(converted);
}

namespace {

// The stored record's property records with the value of Name (or
// Name.Strings) rewritten by Write from the value read; the others byte for byte.
void RewriteProperty(TListingStoredRecord& Record, const std::string& Name,
                     const std::function<void(TWriter&, const tStoredValue&)>& Write) {
    // A reference, so Record.Properties must not change until the loop ends. Assigning it last
    // also leaves the record untouched when Write throws.
    const std::string& in = Record.Properties;
    TStringStream stream(in);
    stream.SetPosition(0);
    TReader r(stream);
    std::string out;
    while (!r.EndOfList()) {
        // Noted before the name is read, so the slice copied below holds name, type and value
        // exactly as stored.
        const int64_t from = r.Position();
        const std::string prop = r.ReadStr();
        const tStoredValue value = ReadStoredValue(r);
        if (!SameText(prop, Name) && !SameText(prop, Name + ".Strings")) {
            out += in.substr(static_cast<size_t>(from), static_cast<size_t>(r.Position() - from));
            continue;
        }
        TStringStream s;
        {
            // The writer has its own block so that it is gone, with anything it buffered
            // delivered, before s is read.
            TWriter w(s);
            w.WriteStr(prop);
            Write(w, value);
        }
        out += s.DataString();
    }
    // The loop stops at the list's closing zero byte without copying it, so it is put back here.
    out.push_back('\0');
    Record.Properties = out;
}

void SetTextProperty(TListingStoredRecord& Record, const std::string& Name, const std::string& Value) {
    RewriteProperty(Record, Name, [&](TWriter& w, const tStoredValue& v) {
        // The new text is written in the string type of the old one, so other types are refused;
        // the exception makes the library walk give up this listing.
        if (v.Type != vaString && v.Type != vaLString && v.Type != vaWString && v.Type != vaUTF8String)
            throw EReadError("The stored property " + Name + " is not a text");
        w.WriteStringAs(Value, v.Type);
    });
}

void SetLinesProperty(TListingStoredRecord& Record, const std::string& Name, const std::vector<std::string>& Lines) {
    RewriteProperty(Record, Name, [&](TWriter& w, const tStoredValue& v) {
        if (v.Type != vaList) throw EReadError("The stored property " + Name + " is not a list of lines");
        w.WriteListBegin();
        for (const std::string& l : Lines) w.WriteString(l);
        w.WriteListEnd();
    });
}

void ConvertLines(TStringList& List) {
    std::vector<std::string> lines;
    for (int i = 0; i < List.Count(); ++i) lines.push_back(List.Get(i));
    ConvertPayrollExpressionLines(lines);
    List.Clear();
    for (const std::string& l : lines) List.Add(l);
}

}  // namespace

void ConvertPayrollReport(TInforme& Report, const std::string& ListingName) {
    if (SameText(Trim(Report.NomTaulaPrincipal), "VLTRX")) Report.NomTaulaPrincipal = "VLSAL";
    const bool cheque = UpperCase(ListingName).rfind("RECC", 0) == 0;
    for (int i = 0; i < Report.ComponentCount(); ++i) {
        TComponent* c = Report.Components(i);
        if (auto* label = dynamic_cast<TETiqueta*>(c)) {
            // Each language's text on its own, so that every language keeps its place.
            TStringList* texts = label->Cadenes();
            for (int k = 0; k < texts->Count(); ++k) {
                std::vector<std::string> one{texts->Get(k)};
                ConvertPayrollExpressionLines(one);
                // A blank result is stored as an empty text, because removing the entry would
                // shift the later languages.
                texts->Put(k, one.empty() ? std::string() : one[0]);
            }
            // The shown text follows its language's converted entry; with no valid language index
            // the label's own text is converted instead.
            if (label->Idioma() >= 0 && label->Idioma() < texts->Count()) label->SetText(texts->Get(label->Idioma()));
            else label->SetText(ConvertPayrollExpression(label->Text()));
        } else if (auto* formula = dynamic_cast<TFormula*>(c)) {
            std::string text = formula->Text();
            if (cheque && UpperCase(text).find("A_LIQUIDO") != std::string::npos)
                text = Replace(text, "A_LIQUIDO", "S_LIQUIDO");
            formula->SetText(ConvertPayrollExpression(text));
            ConvertLines(*formula->Lines());
            formula->HintAPreviewExpressio = ConvertPayrollExpression(formula->HintAPreviewExpressio);
        } else if (auto* stored = dynamic_cast<TListingStoredRecord*>(c)) {
            // A decoded copy taken before any rewrite, so changing Alias below does not disturb
            // the reading of Relacio.
            const tStoredComponent record = stored->Record();
            if (SameText(stored->StoredClass, "NouTTable")) {
                for (const char* prop : {"TableName", "FileAlias"})
                    if (record.Find(prop)) SetTextProperty(*stored, prop, Replace(record.Text(prop), "TRX", "SAL"));
            } else if (SameText(stored->StoredClass, "TAliasDef")) {
                if (record.Find("Alias")) SetTextProperty(*stored, "Alias", Replace(record.Text("Alias"), "TRX", "SAL"));
                std::vector<std::string> relation = record.Lines("Relacio");
                if (!relation.empty()) {
                    // For example VLTRX.A_CODIGO becomes VLSAL.S_CODIGO.
                    for (std::string& l : relation) l = Replace(Replace(l, "TRX", "SAL"), "A_", "S_");
                    SetLinesProperty(*stored, "Relacio", relation);
                }
            }
        }
    }
}

void ConvertPayrollListFormats() {
    TZQ7Taula* library = ZQ7GLOB->FormatLibrary;
    if (!library || !library->Active()) return;
    RegisterListingClasses();
    library->First();
    while (!library->Eof()) {
        // Append moves the cursor to the new record; this number brings the walk back before Next.
        const int at = library->RecNo();
        const std::string name = Trim(library->FieldByName("NOMBRE")->AsString());
        const std::string head = name.substr(0, 4);
        if (head == "RECR" || head == "RECC") {
            // RECR01 gives RERN01 and RECC01 gives RECN01. Neither new beginning passes the test
            // above, so the walk skips the copies when it reaches them.
            const std::string newName = (head == "RECR" ? "RERN" : "RECN") + (name.size() > 4 ? name.substr(4) : "");
            try {
                // The definition alone: the session's printer and variables
                // are not the format's.
                TInforme report(nullptr);
                // Loading, converting and streaming all finish before Append, so a failure in them
                // has not yet touched the library.
                LoadListingDefinition(report, "f" + name);
                ConvertPayrollReport(report, name);
                TMemoryStream ifr;
                report.SaveToStream(ifr);
                ifr.SetPosition(0);
                library->Append();
                library->FieldByName("NOMBRE")->SetAsString(newName);
                WriteListingDefinition(library, ifr);
            } catch (...) {
                // A listing that cannot be converted leaves no new record.
                if (library->State() == dsInsert || library->State() == dsEdit) library->Cancel();
            }
            library->GoToRecord(at);
        }
        library->Next();
    }
}
