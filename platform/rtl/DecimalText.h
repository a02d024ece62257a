#pragma once
#include <string>

#include "platform/rtl/SysUtils.h"

// A number as decimal digits: value = 0.Digits x 10^Exponent, Digits without leading or
// trailing zeros (empty for zero). Shared by the float and the money formatting so that
// money is formatted from its exact digits.
struct TDecimalText {
    bool Negative = false;
    std::string Digits;
    int Exponent = 0;
    bool IsZero() const { return Digits.empty(); }
};

// The double's decimal digits, rounded to `precision` significant digits.
TDecimalText DecimalFromDouble(double value, int precision);
// Rounds half away from zero keeping `decimals` digits after the point.
TDecimalText RoundDecimals(TDecimalText d, int decimals);
// Rounds half away from zero keeping `digits` significant digits.
TDecimalText RoundSignificant(TDecimalText d, int digits);
// Picture formatting of FormatFloat on decimal digits.
std::string FormatDecimalPicture(const std::string& format, const TDecimalText& value,
                                 const TFormatSettings& fs);
// Wraps an amount's text with the currency string as CurrencyFormat/NegCurrFormat say.
std::string WrapCurrency(const std::string& amount, bool negative, const TFormatSettings& fs);
