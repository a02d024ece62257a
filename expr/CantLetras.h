// expr/CantLetras.h
#pragma once

#include <string>

#include "platform/rtl/Currency.h"

class TDataSet;        // platform/db
class TLlistaAliases;  // expr/aliases.h

// What the built-in functions read of the listing being run. The listing
// runner implements it; an evaluator belongs to a run when its owner's owner
// is one.
class TExprListingRun {
public:
    virtual ~TExprListingRun() = default;
    // The listing's main table; nullptr when none is set.
    virtual TDataSet* MainTable() const = 0;
    // The listing's language number (0 = first language).
    virtual int LanguageNumber() const = 0;
    // Amounts in the data are in euros / amounts are shown in euros.
    virtual bool DataInEuros() const = 0;
    virtual bool ShownInEuros() const = 0;
    // The run's alias list (the product settings table sits under "YRINI").
    virtual TLlistaAliases* RunAliases() const = 0;
};

// The words of the amounts on cheques, by listing-language index (1 Spanish,
// 2 Catalan): the numbered texts 300-303 and 30005-30059. Raises for a
// language whose words the program does not carry.
std::string AmountWordText(int LanguageIndex, int Number);

// One line (1, anything else the second) of Amount in words, Width characters
// per line filled with "=". Amount is already in the currency shown; EuroMode
// spells two decimals and the euro word forms. Language index 3 is English
// ("ONE THOUSAND TWO HUNDRED THIRTY-FOUR EUROS AND FIFTY-SIX CENTS"); other
// languages without words raise.
std::string AmountInWordsLine(int LanguageIndex, Currency Amount, bool EuroMode, int Line, int Width);
