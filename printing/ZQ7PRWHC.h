// The preview's record hint fields: which fields of a record the hint shows,
// per file definition, hint number and user, kept in a small XML file (the
// hint field list, "HINT_A_PREVIEW" version "000001" with the names in
// "CAMPOS" separated by ";"), and the rows one field of the current record
// gives the hint.
#pragma once

#include <string>

class TStrings;

// True when FileName holds a valid hint field list; Fields is then its names.
// A missing file, another root or version, no CAMPOS or no XML parser: false.
bool LoadHintFieldList(const std::string& FileName, std::string& Fields);
// What saving the chosen list does: the old file goes; a new one is written
// only when List is not empty, differs from DefaultList and XML can be
// written, so that the defaults apply again otherwise.
void SaveHintFieldList(const std::string& FileName, const std::string& List, const std::string& DefaultList);
// Appends the hint rows of field FieldName of the current record of file
// FileNumber's shared table: its label to Labels and, with Values, its value
// (a memo in pieces of 80 characters, the further pieces under empty
// labels; "..." for passwords). False, nothing added, when the file
// definition or the table lacks the field.
bool AddHintField(const std::string& FieldName, int FileNumber, TStrings& Labels, TStrings* Values);
// The memo's pieces as the hint shows them (one entry per piece).
void SplitHintMemo(const std::string& Text, TStrings& Pieces);
