#pragma once
#include <cstdint>
#include <string>

#include "platform/rtl/SysUtils.h"

// Money: a fixed-point amount with four decimals held as amount x 10000.
struct Currency {
    int64_t Raw = 0;

    Currency() = default;
    static Currency FromRaw(int64_t raw) { Currency c; c.Raw = raw; return c; }
    // Rounds half to even at the fourth decimal; raises EOverflow out of range.
    static Currency FromDouble(double value);
    static Currency FromInt(int64_t value) { return FromRaw(value * 10000); }
    double ToDouble() const { return static_cast<double>(Raw) / 10000.0; }

    Currency operator-() const { return FromRaw(-Raw); }
    Currency operator+(Currency o) const { return FromRaw(Raw + o.Raw); }
    Currency operator-(Currency o) const { return FromRaw(Raw - o.Raw); }
    Currency& operator+=(Currency o) { Raw += o.Raw; return *this; }
    Currency& operator-=(Currency o) { Raw -= o.Raw; return *this; }
    Currency operator*(int64_t n) const { return FromRaw(Raw * n); }
    // Rounds half to even; raises EZeroDivide on 0.
    Currency operator/(int64_t n) const;

    bool operator==(const Currency& o) const { return Raw == o.Raw; }
    bool operator!=(const Currency& o) const { return Raw != o.Raw; }
    bool operator<(const Currency& o) const { return Raw < o.Raw; }
    bool operator<=(const Currency& o) const { return Raw <= o.Raw; }
    bool operator>(const Currency& o) const { return Raw > o.Raw; }
    bool operator>=(const Currency& o) const { return Raw >= o.Raw; }
};

// Up to four decimals, trailing zeros dropped, settings' decimal separator ("12,5").
std::string CurrToStr(Currency value);
std::string CurrToStr(Currency value, const TFormatSettings& fs);
// Fixed number of decimals (0..4), rounded half away from zero, no grouping ("12,50").
std::string CurrToStrF(Currency value, int digits);
std::string CurrToStrF(Currency value, int digits, const TFormatSettings& fs);
// Picture format as FormatFloat, exact on the fixed-point value.
std::string FormatCurr(const std::string& format, Currency value);
// Reads "1234,5", "-0,0001", "1,5E3" with the settings' decimal separator; thousand
// separators are refused ("1.5" is no amount when '.' groups thousands). More than four
// decimals are rounded half to even. StrToCurr raises EConvertError
// "'%s' is not a valid floating point value".
Currency StrToCurr(const std::string& s);
Currency StrToCurr(const std::string& s, const TFormatSettings& fs);
bool TryStrToCurr(const std::string& s, Currency& value);
bool TryStrToCurr(const std::string& s, Currency& value, const TFormatSettings& fs);
Currency StrToCurrDef(const std::string& s, Currency def);
Currency FloatToCurr(double value);
