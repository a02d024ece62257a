// listing/FieldPicker.h: what the field and variable picker lists (the
// files of an evaluator's aliases with their fields, and its variables), its
// search across the files, and the text it gives back to an expression.
#pragma once

#include <string>
#include <vector>

class TAvaluadorBasic;

// One field of a file, as the picker's nine columns show it (the last four
// hidden): name, description, type text, width, decimals, kind, the
// description in the second language, the long description (the text's
// hint) in the interface and in the second language.
struct TPickerRow {
    std::string Name, Type, Width, Decimals;
    int Kind = 0;   // the typed edit's kind: 0 character, 1-13 numeric, 14 date, 15 time, 16 memo
    std::string Description, Description2, LongDescription, LongDescription2;
    // The field's width in the open table of its file (-1 without one): a
    // merge field's width.
    int RecordWidth = -1;
};

struct TPickerEntry {
    std::string Title, Alias;   // Alias empty for the variables
    bool Variables = false;
    bool Questions = false;   // the question fields "?" and "??" of a merge
    std::vector<TPickerRow> Rows;
    // Every field name of the file (a definition left out of Rows included),
    // which makes a same-named field of another file take its alias.
    std::vector<std::string> FieldNames;
};

class TFieldPickerModel {
public:
    // The visible aliases but "INW", each titled by its file's language text
    // and with its fields (the file definition's, or the table's with the
    // descriptions its NUM_LANG field numbers); then the evaluator's own
    // variables when offered and there are any. HeaderEditor: the evaluator
    // is the header editor's, which offers only memory variables, not V1-V9.
    TFieldPickerModel(TAvaluadorBasic& Evaluator, bool OfferVariables, bool HeaderEditor = false);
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
    int FieldWidthOf(const TPickerEntry& Entry, const TPickerRow& Row) const;
    std::vector<TPickerEntry> entries_;
    std::vector<std::string> callerVariables_;
    bool bxasc_ = false;
};

// The variables the picker offers from an evaluator, in its identifier list's
// order: not its built-in names, nor the listing's own page and title
// variables; a memory variable without its "M.".
std::vector<std::string> PickerVariables(TAvaluadorBasic& Evaluator, bool HeaderEditor);
