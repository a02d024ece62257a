// The payroll product's stored list formats moved from the old trailer table
// VLTRX (fields "A_") to the payroll sheet VLSAL (fields "S_"), for the new
// receipt and cheque formats the users table upgrade gives its users.
#pragma once

#include <string>
#include <vector>

// One expression converted: a few conditions replaced whole, else field
// names renamed (case-sensitive, every occurrence, in a fixed order).
std::string ConvertPayrollExpression(const std::string& Expression);
// The lines as one text (several lines each after a blank), converted, as a
// single line; no line when the result is blank.
void ConvertPayrollExpressionLines(std::vector<std::string>& Lines);

class TInforme;

// Converts a loaded listing definition: the main table, the labels' texts,
// the formulas, and the stored tables and aliases. ListingName is the
// listing's name in its library ("RECC..." formulas take the sheet's net pay).
void ConvertPayrollReport(TInforme& Report, const std::string& ListingName);

// For every listing of the format library whose name begins "RECR" or "RECC"
// stores a converted copy named "RERN..." or "RECN...". Nothing when the
// format library is not open. A listing that cannot be read, converted or
// stored leaves no new record; the others go on.
void ConvertPayrollListFormats();
