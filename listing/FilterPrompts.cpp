// listing/FilterPrompts.cpp
#include "listing/FilterPrompts.h"

#include <cstring>

#include "core/ZQ7Funcions.h"
#include "expr/Avaluador.h"
#include "expr/aliases.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/SysUtils.h"

// Turns a listing filter holding question marks into a plain condition in three steps. Parsing
// swaps each field reference and its question marks for CIERTO and remembers the place, the
// resulting text is evaluated to learn whether it gives a boolean, and once the installed form has
// filled in the typed values the condition is spliced together from the remembered places. The
// steps share the test text and the item list, so between parsing and rewriting only the typed
// values may change.
std::function<bool(TZQ7PregInterrogant&)> ListingFilterPromptForm;

namespace {

bool ReferenceChar(unsigned char c) {
    // Letters, digits and "áàéèíóòúÑñ_." in Windows-1252.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
           std::strchr("\xE1\xE0\xE9\xE8\xED\xF3\xF2\xFA\xD1\xF1", c) != nullptr;
}

// Types not listed in the switch become pfText, so a value typed for them ends up as a quoted
// literal.
TPromptField FieldOf(const TField& F) {
    TPromptField p;
    p.Caption = F.FieldName;
    p.Length = F.Size;
    switch (F.DataType()) {
        case ftDate:
        case ftDateTime: p.Kind = pfDate; break;
        case ftBoolean: p.Kind = pfLogical; break;
        case ftSmallint:
        case ftInteger:
        case ftWord:
        case ftFloat:
        case ftCurrency:
        case ftBCD:
        case ftAutoInc: p.Kind = pfNumber; break;
        default: p.Kind = pfText; break;
    }
    return p;
}

// A text literal: quoted, its quotes doubled; line breaks and character 0
// would end or break the literal, so they are refused.
std::string TextLiteral(const std::string& Value) {
    // For example D'A comes out as 'D''A'.
    std::string out = "'";
    for (char c : Value) {
        if (c == '\0' || c == '\r' || c == '\n') throw Exception("El valor contiene caracteres no v\xE1lidos");
        out += c;
        if (c == '\'') out += '\'';
    }
    return out + "'";
}

}  // namespace

// The returned lookup holds a reference to Aliases, so the list must outlive it. CLI.NOM is split
// at its first point and asks only the first entry whose alias is CLI, while a bare NOM tries the
// tables in list order until one has the field.
TPromptFieldLookup AliasFieldLookup(TLlistaAliases& Aliases) {
    return [&Aliases](const std::string& Name, TPromptField& Field) {
        const size_t dot = Name.find('.');
        for (int i = 0; i < Aliases.Count(); ++i) {
            TLlistaAliasItem& item = Aliases.GetItem(i);
            if (dot != std::string::npos && !SameText(item.GetAlias(), Name.substr(0, dot))) continue;
            TDataSet* t = item.GetTaula();
            TField* f = t ? t->FindField(dot == std::string::npos ? Name : Name.substr(dot + 1)) : nullptr;
            if (f) {
                Field = FieldOf(*f);
                return true;
            }
            if (dot != std::string::npos) return false;
        }
        return false;
    };
}

TZQ7PregInterrogant::TZQ7PregInterrogant(const std::string& Filter, const TPromptFieldLookup& Lookup) {
    for (size_t i = 0; i < Filter.size(); ++i) {
        const char c = Filter[i];
        // A quoted literal is copied whole, so a question mark inside it is not a placeholder. A
        // doubled quote simply reads as two literals side by side, and a literal left open runs to
        // the end of the filter.
        if (c == '\'') {
            const size_t close = Filter.find('\'', i + 1);
            const size_t end = close == std::string::npos ? Filter.size() : close;
            test_ += Filter.substr(i, end - i);
            i = end - 1;
            if (close != std::string::npos) {
                test_ += '\'';
                i = close;
            }
            continue;
        }
        if (c != '?') {
            test_ += c;
            continue;
        }
        size_t start = test_.size();
        while (start > 0 && ReferenceChar(static_cast<unsigned char>(test_[start - 1]))) --start;
        TMatPreg item;
        item.Name = test_.substr(start);
        test_.erase(start);
        item.Position = test_.size();
        test_ += "CIERTO";
        // Positions recorded so far no longer fit the text after this, so Rewrite must not follow;
        // AskFilterPlaceholders reaches it only when the test text gives a boolean.
        if (item.Name.empty() || !Lookup(item.Name, item.Field)) test_ = "!!";
        // A range is stored as two neighbouring items, from and to, with the same Name, Position
        // and Field; Rewrite relies on their being adjacent.
        if (i + 1 < Filter.size() && Filter[i + 1] == '?') {
            ++i;
            item.Kind = 1;
            items_.push_back(item);
            item.Kind = 2;
        }
        items_.push_back(item);
    }
}

std::string PlaceholderCondition(const TMatPreg& Item, const std::string& Typed) {
    const std::string value = Trim(Typed);
    if (value.empty()) return "";
    const char* op = Item.Kind == 0 ? "=" : Item.Kind == 1 ? ">=" : "<=";
    switch (Item.Field.Kind) {
        case pfDate: {
            TDateTime d = 0;
            try {
                d = ShortTextToDate(value);
            } catch (const std::exception&) {
                throw Exception("La fecha '" + value + "' de " + Item.Name + " no es correcta");
            }
            // Eight-digit dates sort as text in calendar order, so the same three operators serve
            // here too: a range start of 1 February 2024 gives >='20240201'.
            return "(DTOS(" + Item.Name + ")" + op + "'" + DateToYYYYMMDD(d) + "')";
        }
        case pfNumber: {
            // Typed with the regional decimal comma or a point.
            std::string t = value;
            for (char& c : t)
                if (c == ',') c = '.';
            double n = 0;
            if (!TryTextToNumber(t, n)) throw Exception("El n\xFAmero '" + value + "' de " + Item.Name + " no es correcto");
            return "(" + Item.Name + op + NumberToShortest(n) + ")";
        }
        case pfLogical: {
            const std::string u = UpperCase(value);
            bool v = false;
            if (u == "S" || u == "T" || u == "Y" || u == ".T." || u == "CIERTO") v = true;
            else if (u == "N" || u == "F" || u == ".F." || u == "FALSO") v = false;
            else throw Exception("El valor '" + value + "' de " + Item.Name + " no es S ni N");
            return "(" + Item.Name + op + (v ? "CIERTO" : "FALSO") + ")";
        }
        case pfText:
        default:
            // The end of a text range takes in every text beginning with it.
            return "(" + Item.Name + op + TextLiteral(Item.Kind == 2 ? value + '\xFF' : value) + ")";
    }
}

std::string TZQ7PregInterrogant::Rewrite() const {
    std::string result;
    size_t from = 0;   // just after the previous placeholder's CIERTO
    for (size_t k = 0; k < items_.size(); ++k) {
        const TMatPreg& item = items_[k];
        const size_t before = result.size();
        // The text before the first placeholder is a condition of its own:
        // kept (an empty placeholder standing as CIERTO) so it never widens.
        const bool first = k == 0;
        if (!result.empty() || first) result += test_.substr(from, item.Position - from);
        std::string adds;
        // Both ends of a range share one place in the text, so they are joined here and the second
        // is skipped. With one end blank the other stands alone, giving an open range.
        if (item.Kind == 1 && k + 1 < items_.size()) {
            const std::string a = PlaceholderCondition(item, item.Value);
            const std::string b = PlaceholderCondition(items_[k + 1], items_[k + 1].Value);
            if (!a.empty() && !b.empty()) adds = "(" + a + " AND " + b + ")";
            else adds = a.empty() ? b : a;
            ++k;
        } else {
            adds = PlaceholderCondition(item, item.Value);
        }
        if (!adds.empty()) result += adds;
        else if (first && !Trim(result).empty()) result += "CIERTO";
        else result.erase(before);
        // Steps over the six letters of CIERTO.
        from = item.Position + 6;
    }
    if (from < test_.size()) result += test_.substr(from, 1000);
    return result;
}

bool AskFilterPlaceholders(std::string& Filter, const TPromptFieldLookup& Lookup, TAvaluadorBasic& Evaluator) {
    if (Trim(Filter).empty()) return true;
    TZQ7PregInterrogant prompts(Filter, Lookup);
    if (prompts.Count() == 0) return true;
    // The evaluator belongs to the caller, so its formula is put back whether the trial evaluation
    // succeeds or throws.
    const std::string kept = Evaluator.Formula;
    bool boolean = false;
    try {
        Evaluator.Formula = prompts.TestText();
        Evaluator.Evaluate();
        boolean = Evaluator.Resultat.VarType() == varBoolean;
    } catch (...) {
        boolean = false;
    }
    Evaluator.Formula = kept;
    if (!boolean) return false;
    if (!ListingFilterPromptForm) throw Exception("The filter prompt form is not built");
    if (!ListingFilterPromptForm(prompts)) return false;
    // Filter is assigned only here, so a cancelled form or a value that Rewrite refuses leaves the
    // caller's text as it was.
    Filter = prompts.Rewrite();
    return true;
}
