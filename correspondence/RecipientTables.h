// The recipients tables of each product: which tables correspondence goes
// to, how their fields map onto the nine recipient attributes, which memo
// field the recipient lookup shows and which related table is linked.
#pragma once

#include <string>
#include <vector>

class TDataSet;

// 0..9 by the running program's name (any other name 2).
int ProductKind(const std::string& ProgramName);

// The nine field names of a recipients table, empty where it has none.
struct TRecipientFields {
  std::string Number, Company, Person, EMail, Fax, Address, Locality, Country, Language;
  bool operator==(const TRecipientFields&) const = default;
};

// The fixed map of a table prefix (compared exactly); nine empty names for
// any other prefix.
TRecipientFields FixedRecipientFields(const std::string& Prefix);

// A field of a table as the map of the KX product sees it.
struct TFieldShape {
  std::string Name;
  int Size = 0;
};
// The KX product's map of a table recognised by its field names: the first two
// fields number and company, the others by their names; without an e-mail
// field only number and company stay.
TRecipientFields RecognisedRecipientFields(const std::vector<TFieldShape>& Fields);

// RecipientFieldNames: for the program code KX the table of the prefix's
// file definition is read, otherwise the fixed map.
TRecipientFields RecipientFieldNames(const std::string& Prefix);
// The caption of a field of a recipients table as its file definition gives
// it; the field's name when the definition gives none.
std::string RecipientFieldCaption(const std::string& TableName, const std::string& FieldName);
// True when the map has an e-mail or a fax field.
bool RecipientFileHasAddress(const std::string& Prefix);

// The notes field of a table name as the table of notes fields gives it
// (the name extended by "_D" when the company's data are newer than 03.C).
std::string NotesFieldOfName(const std::string& TableName);
// RecipientNotesField: CompanyDataVersion is the company's data version, or
// empty when the company settings table is closed.
std::string RecipientNotesField(const std::string& TableName, const std::string& CompanyDataVersion);

// The recipients tables of a product kind, in order. DataFileName: the KIRVOS
// user's data file (kind 9).
std::vector<std::string> ProductRecipientTables(int Kind, bool WithProspects, const std::string& DataFileName = {});

// The related table linked to a chosen recipients table: its name and the
// link text (table, tag, key field, field of the chosen table, separated by
// character 0); empty without one.
struct TRelatedTable {
  std::string Table, Link;
};
TRelatedTable ProductRelatedTable(const std::string& ProgramCode, const std::string& ChosenTable);

// 1-based position of the first field called Name, letter case aside; 0 for none.
int FieldOrdinal(const TDataSet& DataSet, const std::string& Name);

// The lines of a recipient tables hook, read as the composer reads them.
// HookTableOf: line of list 2 -> table name; HookCodeOf: -> send group code.
std::string HookTableOf(const std::string& Line, const std::string& ProgramCode);
std::string HookCodeOf(const std::string& Line);
