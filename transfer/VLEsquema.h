// transfer/VLEsquema.h: the payroll product's company database, as table
// definitions for the SQL driver's table scripts.
#pragma once

#include "sqldb/ZQ8DefsTipus.h"

// Empties Tables and fills it with the 23 payroll tables in creation order
// (a referenced table always comes before the tables that refer to it).
// Variant is not consulted. Matches the table-definitions hook's type, so the
// main block stores it in ProcedureTableDefinitionsCallback.
//
// Attribute mapping onto tZQ8DefTaula: Flag1/Flag2 are the two table marks,
// Value2 the colour (0x00BBGGRR), DefaultsProc the options procedure. On the
// column list, Flag is the list mark and ExtraFieldsStart the list position.
// A column's Mark is its view byte.
void BuildPayrollTableDefinitions(tZQ8DefTaules& Tables, int Variant);

// The options procedure of VLCON, VLEMP, VLPEI, VLTRA and VLPER: empties the
// options it is given.
void ClearTableOptions(tZQ8Opcions& Options);
