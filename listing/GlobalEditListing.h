// The global-edit listing: one stored listing ("ZQ7EGP") serves every file;
// its detail line and column titles are made at print time from a grid's
// description, handed over as fifteen listing variables.
#pragma once

#include <string>
#include <vector>

#include "listing/CINFORME.h"

class TLlistaAliases;

// The positions of the description's variables.
enum TGlobalEditVariable {
    egGenerated = 0,   // "N" until the columns are made for this run, then "S"
    egWidths,          // widths in characters, a line per grid column
    egFileNumber,
    egTitlesES,        // column titles in Spanish, a line per column
    egTitlesCA,        // and in Catalan
    egFileTitle,       // the file's title in Spanish, "\r", in Catalan
    egCondition,       // the condition the user typed for the grid
    egFilter,          // the grid table's filter expression
    egDefinitions,     // each column's field definition number
    egOrder,           // "TAG1".."TAG5", an index expression, or empty
    egDescending,      // "S" or "N"
    egProgram,
    egMarks,           // "T" printed, "F" not, a line per column
    egShortName,       // the file's short name ("VLEMP")
    egControl,         // "\002PREVIEWSINMODIF\002"
    egCount
};

// One grid column as the description gives it.
struct TGlobalEditColumn {
    std::string Field;
    int Width = 0;          // characters
    int EditKind = 0;       // the definition's edit type
    int Decimals = 0;
    std::string TitleES, TitleCA;
    bool Printed = true;
};

// The listing's name for the running program ("HJEGP" for TASKOREP).
std::string GlobalEditListingName();
// Lines joined with carriage returns, and split again.
std::string JoinLines(const std::vector<std::string>& Lines);
std::vector<std::string> SplitLines(const std::string& Text);

// The format mask of a column: text, number, amount, date or hour by the
// field's edit kind, its width and decimals (98 counts as none).
std::string GlobalEditColumnMask(int EditKind, int Width, int Decimals);

// The data step of a run: the memory variables FICHERO and FILTRO, the
// listing's table placeholder "TABLA" renamed to the file's short name and
// made the main table, the grid's order and filter on the table bound under
// that name, and the table on its first record. True when the table is empty.
bool PrepareGlobalEditData(TInforme& Report, TLlistaAliases& Aliases, const std::vector<std::string>& Variables,
                           int ReportLanguage);
// Makes the detail line and the page header's titles from the description
// (tag 999; the ones of an earlier run are removed first), trying three
// fonts until the columns fit in Width twips; with AllColumns (exports to
// text or spreadsheet) the columns scrolled out of the grid are taken too.
// Columns that do not fit even with the narrowest font are left out. Does
// nothing once the variables say the columns were made.
void GenerateGlobalEditColumns(TInforme& Report, std::vector<std::string>& Variables, int Width, bool AllColumns,
                               int ReportLanguage);
// The record step: the first record asks for the columns again (a preview
// then a print makes them twice, never doubled), then the report's own step.
bool GlobalEditNextRecord(TInforme& Report, std::vector<std::string>& Variables, TOperacioNext Mode);
