// listing/FieldPicker.h: what the field and variable picker lists (the
// files of an evaluator's aliases with their fields, and its variables), its
// search across the files, and the text it gives back to an expression.
#pragma once

#include <string>
#include <vector>

class TAvaluadorBasic;

struct TPickerRow {
    std::string Name, Type, Width, Decimals;
    int Kind = 0;   // 0 character, 1 numeric, 14 date, 15 time, 16 memo
};

struct TPickerEntry {
    std::string Title, Alias;   // Alias empty for the variables
    bool Variables = false;
    bool Questions = false;   // the question fields "?" and "??" of a merge
    std::vector<TPickerRow> Rows;
};

class TFieldPickerModel {
public:
    // The visible aliases but "INW", each with its table's fields; then the
    // evaluator's variables when offered and there are any.
    TFieldPickerModel(TAvaluadorBasic& Evaluator, bool OfferVariables);
    const std::vector<TPickerEntry>& Entries() const { return entries_; }
    // The next row from (Entry, Row) whose name contains Text (without regard
    // to case), in this entry and then the later ones; FromNext starts after
    // the given row. False when none.
    bool Find(const std::string& Text, int& Entry, int& Row, bool FromNext) const;
    // Where the caller's text points: "ALIAS.FIELD" chooses the alias's entry.
    void Locate(const std::string& Initial, int& Entry, int& Row) const;
    // The chosen row as an expression: a field with its alias when another
    // file has a field of that name (or a BXASC alias exists); "#NAME#" for a variable.
    std::string ExpressionText(int Entry, int Row) const;
    // The chosen row as a formula takes it: the expression text, then the
    // field's kind, width and decimals; a variable's name and three blanks.
    std::string FormulaText(int Entry, int Row) const;

    // The merge's entries after the files: the question fields, then the
    // caller's variables (lines "NAME" or "NAME" #2 value) when given, else
    // the evaluator's as listed already.
    void AddMergeEntries(const std::vector<std::string>& CallerVariables);
    // The chosen row as a merge field: the width right-aligned in four
    // characters before the field ("?" before it when AskValue), a question
    // field's length (at least 2) before its marks; a caller's variable
    // "#NAME#", or its width (8 for FECHPROG, else 30) before it when it
    // carries a value.
    std::string MergeFieldText(int Entry, int Row, bool AskValue, int QuestionLength) const;
    // The chosen row as a document field: the width before a field, a
    // variable "#NAME#".
    std::string DocumentFieldText(int Entry, int Row) const;

private:
    std::vector<TPickerEntry> entries_;
    std::vector<std::string> callerVariables_;
    bool bxasc_ = false;
};
