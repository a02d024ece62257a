#pragma once
#include <string>

// The file definitions of the older payroll tables, for the windows zqwin
// opens over them: the global edit, the grid and the searches look their
// fields up there.

// Fills the file-definition table with the payroll tables of the payroll
// schema: VLINI is file 17 (the company settings), the others follow from 18
// in the schema's order. Each file's own fields are its declared fields up to
// the anchor the user's extra fields follow (read from the company's table
// when it is there, so the positions are the table's; from the schema
// otherwise); the fields after the anchor are left to the refresh of the added
// fields. Own fields take global-edit mark 2, memos and binaries 0. Field
// captions are the field names (FieldCaptionHook). Called when zqwin opens a
// company, after the data folder and the company number are set. The older
// company tables the schema lacks (VLCAL, VLEPI, VLINC) become the
// UndefinedCompanyTables, which a company's deletion and renumbering take.
// Without FromCompanyTables no table is read and every file takes the
// schema's fields: the program's files as they are known before any company
// is open (the company windows list, renumber and delete companies by them).
void DefinePayrollFiles(bool FromCompanyTables = true);

// The file number DefinePayrollFiles gives the payroll table Name ("VLEMP"),
// or -1 when it gives none.
int PayrollFileNumber(const std::string& Name);
