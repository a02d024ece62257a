// transfer/TRVLRejilles.h: the users' grid layouts (.CNG data grids, .CNB
// search grids) as XML rows of the company's configuration table.
#pragma once

#include <string>
#include <vector>

#include "xbase/GridLayoutFile.h"

// The layout as the framework's grids keep it (xbase/GridLayoutFile.h); read
// here quietly: reading stops at the first bad value, keeping what was read
// (a missing condition is empty, a missing images flag false).
using TGridColumn = TGridLayoutColumn;
TGridLayout ReadGridLayout(const std::string& Bytes);

// The two documents of the newer series.
std::string BuildGridEditXml(const std::vector<TGridColumn>& Columns, const std::string& Condition);
std::string BuildGridSearchXml(const std::vector<TGridColumn>& Columns, bool ShowImages);

// C_IDENT of a layout file name ("VLEMPA.CNG" gives "EDGLO_COLS:VLEMP"); empty
// for another extension. User receives the user letter.
std::string GridLayoutIdent(const std::string& FileName, std::string& User);
