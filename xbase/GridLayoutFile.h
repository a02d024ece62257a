// The layout file of a grid: the user's columns (name, width, fixed mark),
// a condition and a flag, per table and user in the data folder (".CNG" for
// the maintenance window's data grid, ".CNB" for a grid whose saved columns
// follow fixed key columns the window puts first, as the code lookup's).
// Both kinds of grid read and write the file through these.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct TGridLayoutColumn {
    std::string FieldName;
    int Width = 0;
    bool Fixed = false;  // written in lower case
};

struct TGridLayout {
    std::vector<TGridLayoutColumn> Columns;
    std::string Condition;
    bool Flag = false;  // the lookups' images column
};

// The layout file's full name. TableFolder is the grid's table folder (the
// program KIRVOS keeps its files there), TableFilter its filter and
// OwnerName the name of the window that owns the grid (both name the BX
// payments grid apart).
std::string GridLayoutFileName(int FileNumber, const std::string& UserLetter, bool AfterKeyColumns, bool ForWriting,
                               const std::string& TableFolder, const std::string& TableFilter,
                               const std::string& OwnerName);

// Writes the layout; a layout with nothing to keep deletes its file. Write
// failures reach the caller.
void WriteGridLayoutFile(const std::string& Name, const TGridLayout& Layout);

// Reads the layout of the fields Known accepts (others are skipped with
// their widths; widths of a file without version are read × 8 ÷ 7). A file
// that cannot be read raises, and so does one that keeps no known column
// unless NoColumnsAllowed (a grid whose key columns the window puts first
// may keep nothing after them); a file that ends after its columns gives no
// condition and a false flag.
TGridLayout ReadGridLayoutFile(const std::string& Name, const std::function<bool(const std::string&)>& Known,
                               bool NoColumnsAllowed = false);

// The title of a layout column: the caption of the field's number in the
// table (or in the file's definitions when a host program is set) while it
// is within the file's titled fields, else the field name.
std::string GridLayoutColumnTitle(int FileNumber, int FieldNumberInTable, const std::string& FieldName);
