/*
 * Matches grid search patterns and replaces one column's value in the records that meet a
 * condition. Prepare turns the typed texts into two formulas, tries them on the current record and
 * leaves them set in their evaluators; Run then walks the table, evaluates both again for each
 * record and writes the result, so it needs a Prepare that answered Ready. Both evaluators read
 * the fields through one alias list bound to the table, which is why moving the table's cursor is
 * enough to change what they see. Records that could not be changed come back as a list, which
 * ReplaceSkipsMessage puts into words.
 */
#include "maintenance/GridReplace.h"

#include "core/ZQ7Funcions.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "platform/db/DB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/CB4Tables.h"
#include "xbase/CampoDefs.h"

namespace {

bool IsQuote(char c) { return c == '\'' || c == '"'; }

bool IsNumberField(TFieldType t) {
    switch (t) {
        case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftLargeint:
        case ftAutoInc:
            return true;
        default: return false;
    }
}

bool IsTextField(TFieldType t) { return t == ftString || t == ftFixedChar || t == ftWideString; }

bool IsNumberValue(const Variant& v) {
    switch (v.VarType()) {
        case varSmallint: case varInteger: case varSingle: case varDouble: case varCurrency: case varByte:
        case varInt64:
            return true;
        default: return false;
    }
}

// Whether a result of that type can be written into the field.
bool Suits(const Variant& Value, TFieldType Field) {
    // A number also suits a text field, where writeValue stores its shortest text; a text does not
    // suit a number field.
    if (IsNumberValue(Value)) return IsNumberField(Field) || IsTextField(Field);
    if (Value.VarType() == varDate) return Field == ftDate || Field == ftDateTime;
    if (Value.VarType() == varBoolean) return Field == ftBoolean;
    if (Value.VarType() == varString) return IsTextField(Field) || Field == ftMemo || Field == ftFmtMemo;
    return false;
}

// On success the result stays in Eval.Resultat, where the callers read it; on failure Error takes
// the message.
bool Evaluates(TAval3& Eval, const std::string& Formula, std::string& Error) {
    try {
        Eval.SetFormula(Formula);
        Eval.Evaluate();
        return true;
    } catch (const std::exception& e) {
        Error = e.what();
        return false;
    }
}

}  // namespace

bool MatchesSearchPattern(const std::string& Pattern, const std::string& Text) {
    const std::string p = FoldAccentsUpper(Pattern);
    const std::string trimmed = Trim(Pattern);
    // With "*ana" the rest, "ANA", is found inside "Mariana". A lone asterisk is left out here and
    // is compared as an ordinary prefix below.
    if (trimmed != "*" && !p.empty() && p[0] == '*')
        return FoldAccentsUpper(Text).find(p.substr(1)) != std::string::npos;
    if (trimmed == "_") return Trim(Text).empty();
    // The added blank lets "ABC " match a text that is exactly "ABC", while "ABCD" fails. An empty
    // pattern compares two empty strings and so matches everything.
    if (p.find('?') == std::string::npos) return FoldAccentsUpper((Text + " ").substr(0, Pattern.size())) == p;
    const std::string t = FoldAccentsUpper(Text);
    // Only the pattern's length is compared, so "A?C" also accepts "ABCD". A question mark beyond
    // the end of the text passes too: "AB?" accepts "AB".
    for (size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '?') continue;
        if (i >= t.size() || t[i] != p[i]) return false;
    }
    return true;
}

// Looks for two slashes three positions apart and then for matching quotes around them. A
// candidate that fails a test moves the position on by one, so the text is scanned once from left
// to right.
std::string WrapDateLiterals(const std::string& Expression) {
    std::string e = Expression;
    // 1-based positions, as the formulas count them; outside the text: none.
    auto at = [&e](long i) { return i >= 1 && i <= static_cast<long>(e.size()) ? e[static_cast<size_t>(i - 1)] : '\0'; };
    // p stands on the first slash, and 4 is the earliest place it can have: in '01/02/2009' the
    // quote is at 1, the day at 2 and 3, the slash at 4.
    long p = 4;
    while (p < static_cast<long>(e.size())) {
        if (at(p) != '/' || at(p + 3) != '/') { ++p; continue; }
        const char open = at(p - 3);
        // The closing quote must be of the same sort as the opening one: at p + 6 after a
        // two-digit year, at p + 8 after a four-digit one.
        const bool closed = (open == '\'' && (at(p + 6) == '\'' || at(p + 8) == '\'')) ||
                            (open == '"' && (at(p + 6) == '"' || at(p + 8) == '"'));
        if (!closed) { ++p; continue; }
        // In CTOD('01/02/2009') the first slash is at 9, so the five characters from offset 0 are
        // the call itself and the literal is left alone. This keeps a second pass from wrapping
        // twice.
        if (p > 8 && UpperCase(e.substr(static_cast<size_t>(p - 9), 5)) == "CTOD(") { ++p; continue; }
        const long length = IsQuote(at(p + 8)) ? 10 : 8;
        TDateTime date = 0;
        if (!TryStrToDate(e.substr(static_cast<size_t>(p - 3), static_cast<size_t>(length)), date)) { ++p; continue; }
        const std::string rest = p + length - 1 <= static_cast<long>(e.size())
                                     ? e.substr(static_cast<size_t>(p + length - 2), 1000)
                                     : std::string();
        // The literal keeps its quotes, hence length + 2: ten characters of date make twelve
        // copied.
        e = e.substr(0, static_cast<size_t>(p - 4)) + "CTOD(" + e.substr(static_cast<size_t>(p - 4), static_cast<size_t>(length + 2)) +
            ")" + rest;
        // Goes on just after the new closing parenthesis: from p = 4 and length 10 to 19, the
        // wrapped literal filling positions 1 to 18.
        p += length + 5;
    }
    return e;
}

// For the field F and "-2,5 %" the digits become 2.5 and the formula (F* (1+(-2.5000)/100)). The
// sign is kept apart from the digits and put back in front of the amount.
std::string PercentSubstitution(const std::string& FieldName, const std::string& Percent) {
    std::string digits;
    bool negative = false;
    for (char c : Percent) {
        if (c == '-') negative = true;
        else if ((c >= '0' && c <= '9') || c == ',' || c == '.') digits += c;
    }
    // The locale's decimal comma as well as a point.
    if (digits.find(',') != std::string::npos) {
        // Once there is a comma, points count as thousands separators and are dropped: "1.234,5"
        // gives 1234.5. Without a comma the point is the decimal mark, and "1.234" stays 1.234.
        std::string plain;
        for (char c : digits)
            if (c != '.') plain += c == ',' ? '.' : c;
        digits = plain;
    }
    double amount = 0;
    // An amount that cannot be read becomes zero, which gives a factor of 1.
    if (!TryTextToNumber(digits, amount)) amount = 0;
    return "(" + FieldName + "* (1+(" + (negative ? "-" : "") + NumberToFixed(amount, 4) + ")/100))";
}

// The table and the definition are kept by reference and pointer, not owned, so both must outlive
// this object.
TGridReplace::TGridReplace(TDataSet& Table, const std::string& AliasName, const std::string& FieldName,
                           const TCampoDef* Definition)
    : table_(Table), fieldName_(FieldName), definition_(Definition) {
    aliases_ = std::make_unique<TLlistaAliases>();
    aliases_->AddAlias(AliasName, &table_, true);
    conditionEval_ = std::make_unique<TAval3>();
    substitutionEval_ = std::make_unique<TAval3>();
    conditionEval_->SetLlistaAliases(aliases_.get());
    substitutionEval_->SetLlistaAliases(aliases_.get());
}

TGridReplace::~TGridReplace() {
    // The evaluators refer to the alias list: they go first.
    substitutionEval_.reset();
    conditionEval_.reset();
}

// The order matters: a text field's substitution is settled first, then the condition is tested,
// then a percentage is expanded, and only the final substitution is evaluated for its type.
TReplaceCheck TGridReplace::Prepare(const std::string& Condition, const std::string& Substitution) {
    TField* field = table_.FieldByName(fieldName_);
    condition_ = Trim(Condition).empty() ? "(1=1)" : WrapDateLiterals(Trim(Condition));
    substitution_ = WrapDateLiterals(Trim(Substitution));
    clearing_ = false;
    const bool text = IsTextField(field->DataType());
    if (text) {
        // A blank becomes an empty literal here, so a text field never reaches the clearing branch
        // further down.
        if (substitution_.empty()) substitution_ = "''";
        else if (!Evaluates(*substitutionEval_, substitution_, lastError_)) {
            std::string literal = substitution_;
            // Only the missing quotes are added: Madrid and 'Madrid both become 'Madrid'. The size
            // test handles a single quote on its own, which would otherwise count as both ends.
            if (literal.front() != '\'') literal = "'" + literal;
            if (literal.size() < 2 || literal.back() != '\'') literal += "'";
            substitution_ = literal;
        }
    }
    if (!Evaluates(*conditionEval_, condition_, lastError_)) return TReplaceCheck::ConditionFails;
    if (conditionEval_->Resultat.VarType() != varBoolean) return TReplaceCheck::ConditionNotBoolean;
    const uint8_t kind = definition_ ? definition_->EditType : 0;
    // Edit kinds 9 to 12 take percentages; with another kind the text goes to the evaluator as it
    // was typed.
    if (kind >= 9 && kind <= 12 && IsSignedPercentText(substitution_))
        substitution_ = PercentSubstitution(fieldName_, substitution_);
    if (substitution_.empty()) {
        // A blank formula clears the field where its kind allows no value.
        if (kind == 2 || kind == 4 || kind == 6 || kind == 8 || kind == 10 || kind == 12) {
            clearing_ = true;
            return TReplaceCheck::Ready;
        }
        return TReplaceCheck::WrongType;
    }
    // Evaluated again even for text, because the formula may have been quoted or expanded since
    // the first try and Run relies on the evaluator holding the final one.
    if (!Evaluates(*substitutionEval_, substitution_, lastError_)) return TReplaceCheck::SubstitutionFails;
    if (!Suits(substitutionEval_->Resultat, field->DataType())) return TReplaceCheck::WrongType;
    return TReplaceCheck::Ready;
}

// Expects the record in edit state and the substitution already evaluated for it. Posting is left
// to Run.
bool TGridReplace::writeValue(TField& Field) {
    if (clearing_) {
        Field.Clear();
        return true;
    }
    const Variant v = substitutionEval_->Resultat;
    if (v.VarType() == varDate) Field.SetAsDateTime(v.AsDate());
    else if (v.VarType() == varBoolean) Field.SetAsBoolean(v.AsBoolean());
    else if (IsNumberValue(v) && IsNumberField(Field.DataType())) Field.SetAsFloat(v.AsDouble());
    else if (IsNumberValue(v)) Field.SetAsString(NumberToShortest(v.AsDouble()));
    else Field.SetAsString(v.AsString());
    return true;
}

std::string TGridReplace::recordKey() {
    // The record's first field names it for a person (the number, the code).
    if (table_.FieldCount() == 0) return "";
    TField* f = table_.Fields()[0];
    try {
        return f->FieldName + " " + Trim(f->AsString());
    } catch (...) {
        return "";
    }
}

std::vector<TReplaceSkip> TGridReplace::Run() {
    std::vector<TReplaceSkip> skips;
    auto* cb = dynamic_cast<TCB4Table*>(&table_);
    const std::string index = cb ? cb->IndexName() : std::string();
    const int tag = table_.Tag;
    table_.Tag = 0;
    int lockAttempts = 0;
    if (cb) {
        // Without an index the walk follows the physical order. Under an index on the changed
        // field, a posted record could move and be met twice, or make others be passed over.
        cb->SetIndexName("");
        // A record another program holds is not waited for.
        if (TCB4Database* db = cb->Database()) {
            lockAttempts = db->LockAttempts();
            db->SetLockAttempts(1);
        }
    }
    uint8_t counter = 0;
    // Called on both the normal and the failing way out. An error while setting the index back is
    // swallowed so that the tag is still restored and an exception under way is not replaced.
    auto restore = [&] {
        if (cb) {
            if (TCB4Database* db = cb->Database(); db && lockAttempts != 0) db->SetLockAttempts(lockAttempts);
            try {
                cb->SetIndexName(index);
            } catch (...) {
            }
        }
        table_.Tag = tag;
    };
    try {
        table_.First();
        while (!table_.Eof()) {
            const int recNo = table_.RecNo();
            std::string reason;
            // What fails inside this block costs only the current record, which gets a reason; an
            // error from moving through the table ends the run.
            try {
                conditionEval_->Evaluate();
                // The type is tested for each record, since Prepare saw only one: a result that is
                // not boolean counts as not met.
                bool take = conditionEval_->Resultat.VarType() == varBoolean && conditionEval_->Resultat.AsBoolean();
                if (take && definition_ && definition_->EditTest) take = definition_->EditTest("", &table_);
                if (take) {
                    std::string text;
                    if (!clearing_) {
                        substitutionEval_->Evaluate();
                        text = substitutionEval_->Resultat.AsString();
                    }
                    TField* field = table_.FieldByName(fieldName_);
                    if (definition_ && definition_->Validator && !definition_->Validator("*SUSTITUCIONEDGLO", text))
                        reason = "refused";
                    else if (OnValida && !OnValida(*field, text))
                        reason = "refused";
                    else {
                        try {
                            table_.Edit();
                        } catch (const std::exception& e) {
                            reason = std::string("locked: ") + e.what();
                        }
                        // Edit may also come back without an error and without edit state, so the
                        // state is checked before anything is written.
                        if (reason.empty() && table_.State() != dsEdit) reason = "locked";
                        if (reason.empty()) {
                            try {
                                writeValue(*field);
                                table_.Post();
                            } catch (const std::exception& e) {
                                reason = e.what();
                                try {
                                    // The half-made change is dropped before the cursor moves on.
                                    table_.Cancel();
                                } catch (...) {
                                }
                            }
                        }
                    }
                }
            } catch (const std::exception& e) {
                reason = e.what();
            }
            if (!reason.empty()) skips.push_back({recNo, recordKey(), reason});
            // Messages run after every eleventh record.
            if (++counter > 10) {
                counter = 0;
                if (ProcessMessages) ProcessMessages();
            }
            // Moves on only if the cursor still stands on the same record; if posting or a message
            // handler moved it, the record now current is handled without being skipped.
            if (table_.RecNo() == recNo) table_.Next();
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return skips;
}

std::string ReplaceSkipsMessage(const std::vector<TReplaceSkip>& Skips) {
    if (Skips.empty()) return "";
    std::string m = "No se han podido modificar " + IntToStr(static_cast<int>(Skips.size())) + " registros:";
    for (const TReplaceSkip& s : Skips) {
        std::string why = s.Reason;
        // Reasons that begin with "locked" carry the error text after a colon; the user sees one
        // wording for them all. Reasons other than these two are shown as they are.
        if (why.rfind("locked", 0) == 0) why = "bloqueado por otro usuario";
        else if (why == "refused") why = "no admitido";
        m += "\nRegistro " + IntToStr(s.RecNo) + (s.Key.empty() ? "" : " (" + s.Key + ")") + ": " + why;
    }
    return m;
}
