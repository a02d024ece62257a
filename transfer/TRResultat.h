// transfer/TRResultat.h: the warnings of a transfer run (the results window
// that shows them joins this unit with the windows).
#pragma once

#include <memory>
#include <string>

#include "platform/rtl/StringList.h"

// The warnings of all companies of one run, in order: the transfer window
// creates the list when a run starts and frees it at its end.
extern std::unique_ptr<TStringList> TransferWarnings;
// Counts every AddTransferWarning, stored or not. The product's driver sets it
// to 0 when a company starts; above 0 at the end means its database is dropped.
extern int TransferWarningCount;

// At most this many warnings are stored; then one closing line (text 20006).
constexpr int MaxTransferWarnings = 2500;

// Counts the warning and stores it, unless it repeats the last line or the
// list is full. Outside a run (no list) it is only counted.
void AddTransferWarning(const std::string& Text);
