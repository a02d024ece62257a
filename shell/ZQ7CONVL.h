// The payroll product's stored list formats moved from the old trailer table
// VLTRX (fields "A_") to the payroll sheet VLSAL (fields "S_"), for the new
// receipt and cheque formats the users table upgrade gives its users.
#pragma once

#include <functional>
#include <string>
#include <vector>

// One expression converted: a few conditions replaced whole, else field
// names renamed (case-sensitive, every occurrence, in a fixed order).
std::string ConvertPayrollExpression(const std::string& Expression);
// The lines as one text (several lines each after a blank), converted, as a
// single line; no line when the result is blank.
void ConvertPayrollExpressionLines(std::vector<std::string>& Lines);

// For every listing of the format library whose name begins "RECR" or "RECC"
// stores a converted copy named "RERN..." or "RECN...". Nothing when the
// format library is not open.
void ConvertPayrollListFormats();
// Converts and stores one listing of the library (Name, its new name); a
// listing layer installs it. Without it a library with such listings raises
// that the conversion is not built.
extern std::function<bool(const std::string& Name, const std::string& NewName)> ConvertPayrollListing;
