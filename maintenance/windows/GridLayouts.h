// maintenance/GridLayouts.h
#pragma once

#include <string>

// A user's arrangement of a data grid (its columns, their order and widths,
// the fixed key columns, and the condition and option kept with them) in a
// small file per table and user in the data folder: ".CNG" for the
// maintenance window's grid, ".CNB" for grids whose saved columns follow
// fixed key columns the caller puts first.

class TZQ7DBGrid;
class TZQ7Taula;

// The layout file's full name. Writing and reading name some files apart
// (the BX payments grid, KIRVOS' first files).
std::string GridLayoutFileName(const TZQ7DBGrid& Grid, int FileNumber, const std::string& UserLetter,
                               bool AfterKeyColumns, bool ForWriting);

// Writes the columns from FirstColumn on; a layout with nothing to keep
// deletes its file. Write failures reach the caller.
void SaveGridLayout(TZQ7DBGrid& Grid, int FileNumber, const std::string& UserLetter, bool Flag,
                    const std::string& Condition, int FirstColumn, bool AfterKeyColumns);
// Rebuilds the columns from the file, or the default columns: keeping the
// first KeepColumns columns; returns the stored flag and condition. A file
// that cannot be read gives the default columns and tells the user so.
void LoadGridLayout(TZQ7DBGrid& Grid, int FileNumber, TZQ7Taula* Table, bool& Flag, std::string& Condition,
                    int KeepColumns, bool AfterKeyColumns);
// Titles, title alignment and read-only colours of the columns from FirstColumn on.
void SetGridColumnTitles(TZQ7DBGrid& Grid, int FileNumber, TZQ7Taula* Table, int FirstColumn);
// LoadGridLayout, then the titles from the kept columns on.
void RestoreGridLayout(TZQ7DBGrid& Grid, int FileNumber, TZQ7Taula* Table, bool& Flag, std::string& Condition,
                       int KeepColumns, bool AfterKeyColumns);
// Widens columns so that their titles fit.
void AutoFitColumnTitles(TZQ7DBGrid& Grid, int FirstColumn);
// The display format of a float field by its definition's edit type and decimals.
std::string NumericDisplayFormat(int EditType, int Decimals, bool MoneyDecimals);
void SetNumericDisplayFormat(TZQ7Taula* Table, int FileNumber, const std::string& FieldName);
// Position of the field in the file's definitions + 1; 999999 without one.
int FieldTitlePosition(int FileNumber, const std::string& FieldName);
// When a product sets it, it is called instead of SetNumericDisplayFormat.
extern void (*DisplayFormatHook)(TZQ7Taula* Table, int FileNumber, const std::string& FieldName);
