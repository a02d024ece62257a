#pragma once
// The field definitions the global edit, the grid and the searches offer.

// For every file of the file-definition table that declares base fields, the
// definitions after them are rebuilt from the structure of the company's
// table: the fields the user added. Memos and binaries get global-edit mark 0,
// the rest 2. A file whose table is missing or cannot be opened keeps its base
// definitions only; nothing is reported. Called after a company is opened.
void RefreshAddedFieldDefinitions();

// The edit kind of a field of that data type (platform/db's TFieldType):
// numbers 1, dates and times 14, memos and binaries 16, the rest 0.
unsigned char AddedFieldEditKind(int DataType);
