// transfer/TRVLOperacions.h: the payroll product's fixed data behind three of
// the transfer hooks: old to new operation numbers, the newer operation tree
// and the names of its letter templates. Each ignores ProductCode.
#pragma once

#include <string>

#include "transfer/TRTRAR.h"

class TStringList;

// Clears List and appends the 18 (old, new) pairs.
void MapPayrollOperationNumbers(const std::string& ProductCode, TOperationPairs& List);
// Clears List and appends the 120 entries in their fixed order.
void BuildPayrollOperationTree(const std::string& ProductCode, TOperationTree& List);
// Clears List, appends the 103 template names (two of them twice) and sorts it.
void ListPayrollTemplateNames(const std::string& ProductCode, TStringList& List);
