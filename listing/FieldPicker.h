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

private:
    std::vector<TPickerEntry> entries_;
    bool bxasc_ = false;
};
