// transfer/TRVLRejilles.h: the users' grid layouts (.CNG data grids, .CNB
// search grids) as XML rows of the company's configuration table.
#pragma once

#include <string>
#include <vector>

struct TGridColumn {
    std::string Name;
    int Width = 0;
    bool Fixed = false;   // stored in lower case
};

// What a layout file holds; reading stops quietly at the first bad value,
// keeping what was read (a missing condition is empty, a missing flag false).
struct TGridLayout {
    std::vector<TGridColumn> Columns;
    std::string Condition;
    bool ShowImages = false;
};
TGridLayout ReadGridLayout(const std::string& Bytes);

// The two documents of the newer series.
std::string BuildGridEditXml(const std::vector<TGridColumn>& Columns, const std::string& Condition);
std::string BuildGridSearchXml(const std::vector<TGridColumn>& Columns, bool ShowImages);

// C_IDENT of a layout file name ("VLEMPA.CNG" gives "EDGLO_COLS:VLEMP"); empty
// for another extension. User receives the user letter.
std::string GridLayoutIdent(const std::string& FileName, std::string& User);
