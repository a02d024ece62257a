#pragma once
// The data grid's search patterns and its replacement of one column's value
// in every record that meets a condition (the global edit's "Substituir").
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDataSet;
class TField;
class TAval3;
class TLlistaAliases;
struct TCampoDef;

// Simple wildcards, letters compared without accents in upper case:
// "*TEXT" anywhere, "_" a blank text, "?" any one character; otherwise a
// prefix ("ABC " asks that the text ends or goes on with a blank there).
bool MatchesSearchPattern(const std::string& Pattern, const std::string& Text);

// Date literals typed in a formula ('01/02/2009', "01/02/09") wrapped into
// CTOD(...); a literal already wrapped or that is no date stays as it is.
std::string WrapDateLiterals(const std::string& Expression);

// The formula a signed percentage ("+10%", "-2,5 %") of a money field stands
// for: the field times (1 + amount / 100). The amount is written with a
// point, which the expression language reads whatever the locale.
std::string PercentSubstitution(const std::string& FieldName, const std::string& Percent);

// What preparing a replacement found.
enum class TReplaceCheck {
    Ready,
    ConditionFails,       // text 40445, focus on the condition
    ConditionNotBoolean,  // text 40445, focus on the condition
    SubstitutionFails,    // text 40445, focus on the substitution
    WrongType,            // a beep, focus on the substitution
};

// A record the replacement could not change.
struct TReplaceSkip {
    int RecNo = 0;
    std::string Key;     // the values of the record's first fields, to name it
    std::string Reason;  // "locked", "refused" or the error
};

// One replacement over Table (the search window's own copy of the grid's
// table): field FieldName, its definition (may be null) and the formulas.
class TGridReplace {
public:
    TGridReplace(TDataSet& Table, const std::string& AliasName, const std::string& FieldName,
                 const TCampoDef* Definition);
    ~TGridReplace();
    TGridReplace(const TGridReplace&) = delete;
    TGridReplace& operator=(const TGridReplace&) = delete;

    // Sets both formulas (dates wrapped; a blank condition is every record;
    // a text field's substitution that does not evaluate is taken as text;
    // a percentage of a money field becomes its formula) and evaluates each
    // once on the current record.
    TReplaceCheck Prepare(const std::string& Condition, const std::string& Substitution);

    // The grid's validation of a value for the field; false refuses the record.
    std::function<bool(TField& Field, std::string& Text)> OnValida;
    // Lets pending window messages run now and then.
    std::function<void()> ProcessMessages;

    // Every record from the first, in natural order: where the condition
    // holds (and the definition's editability test allows), the substitution
    // is written and posted. A record that is locked, refused or fails to
    // post is left as it was and answered; the others are changed. The
    // table's index is restored at the end.
    std::vector<TReplaceSkip> Run();

    const std::string& ConditionFormula() const { return condition_; }
    const std::string& SubstitutionFormula() const { return substitution_; }
    bool Clearing() const { return clearing_; }
    // The expression language's message of the last formula that failed.
    const std::string& LastError() const { return lastError_; }

private:
    bool writeValue(TField& Field);
    std::string recordKey();
    TDataSet& table_;
    std::string fieldName_;
    const TCampoDef* definition_;
    std::unique_ptr<TLlistaAliases> aliases_;
    std::unique_ptr<TAval3> conditionEval_;
    std::unique_ptr<TAval3> substitutionEval_;
    std::string condition_;
    std::string substitution_;
    bool clearing_ = false;
    std::string lastError_;
};

// The message that names the records a replacement left unchanged.
std::string ReplaceSkipsMessage(const std::vector<TReplaceSkip>& Skips);
