// listing/FilterPrompts.h: question marks in a listing's filter ("C_CODIGO?"
// asks a value, "C_FECHA??" a range) turned into a plain condition from the
// values the user typed. Each typed value becomes a literal of the
// expression language (a text quoted with its quotes doubled, a number read
// as a number, a date as its eight digits), so no typed text can change the
// condition; a value that cannot be read is refused with a message.
#pragma once

#include <functional>
#include <string>
#include <vector>

class TLlistaAliases;
class TAvaluadorBasic;

enum TPromptFieldKind { pfText, pfNumber, pfDate, pfLogical };

struct TPromptField {
    TPromptFieldKind Kind = pfText;
    int Length = 10, Decimals = 0;
    std::string Caption;
};

// One placeholder: kind 0 one value, 1 from, 2 to; Position is where its
// "CIERTO" starts in the test text.
struct TMatPreg {
    std::string Name;
    int Kind = 0;
    size_t Position = 0;
    TPromptField Field;
    std::string Value;   // as typed
};

// Finds a field reference ("ALIAS.FIELD" or "FIELD"); false when no table has it.
using TPromptFieldLookup = std::function<bool(const std::string& Name, TPromptField& Field)>;
// The lookup over an alias list: the alias's table, or the first table with the field.
TPromptFieldLookup AliasFieldLookup(TLlistaAliases& Aliases);

class TZQ7PregInterrogant {
public:
    TZQ7PregInterrogant(const std::string& Filter, const TPromptFieldLookup& Lookup);
    // The filter with every placeholder as CIERTO ("!!" when a field is unknown).
    const std::string& TestText() const { return test_; }
    int Count() const { return static_cast<int>(items_.size()); }
    std::vector<TMatPreg>& Items() { return items_; }
    // The condition from the typed values; raises Exception naming a value
    // that cannot be read as its field's kind.
    std::string Rewrite() const;

private:
    std::string test_;
    std::vector<TMatPreg> items_;
};

// The condition of one placeholder for Value (trimmed), in parentheses;
// empty for an empty value. Raises Exception for an unreadable value.
std::string PlaceholderCondition(const TMatPreg& Item, const std::string& Value);

// The prompt form (installed by the window layer): false when cancelled.
extern std::function<bool(TZQ7PregInterrogant& Prompts)> ListingFilterPromptForm;
// True leaves Filter ready: unchanged without placeholders, rewritten after
// OK. False: cancelled, or the filter is no valid condition.
bool AskFilterPlaceholders(std::string& Filter, const TPromptFieldLookup& Lookup, TAvaluadorBasic& Evaluator);
