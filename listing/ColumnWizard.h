// listing/ColumnWizard.h: the column wizard's work on a report: a picked
// field becomes a formula to the right of the band's formulas, with its
// title (and an underline) in the title band; the rightmost column goes again.
#pragma once

#include <string>

#include "listing/NOUCONTR.h"

class TFormula;
class TInforme;
class TPlanaDisseny;

struct TWizardColumn {
    std::string Field;    // as listed, without alias
    int Kind = 0;         // 0 text, 1 number, 9..12 currency, 14 date, 15 time, 16 memo
    int Width = 10, Decimals = 0;
    std::string Title1, Title2;   // empty: the field name
};

// Adds the column; a target band too narrow for it raises the wizard's
// message naming the field and adds nothing.
TFormula* AddWizardColumn(TPlanaDisseny& Target, TPlanaDisseny* TitleBand, const TWizardColumn& Column, int Gap,
                          const TListingFont& Font);
// Removes the rightmost formula without identifier and its title and
// underline; false when there is none.
bool RemoveWizardColumn(TPlanaDisseny& Target, TPlanaDisseny* TitleBand);
