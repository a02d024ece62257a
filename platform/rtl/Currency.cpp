/*
 * Turns four-decimal fixed-point amounts into text and back, and rounds doubles and quotients half
 * to even at the fourth decimal. Output goes through DecimalOf, which hands the digits of Raw to
 * the picture formatter. Text goes through ParseCurr, which shifts and rounds on digit strings;
 * FromDouble sends values close to a tie the same way, so both agree. Overloads without a settings
 * argument use the shared FormatSettings.
 */
#include "platform/rtl/Currency.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/rtl/DecimalText.h"
#include "platform/rtl/NumberText.h"

namespace {

TDecimalText DecimalOf(Currency c) {
    TDecimalText d;
    // Negating in unsigned arithmetic also gives the lowest int64_t a magnitude, which a signed
    // negation could not hold.
    uint64_t mag = c.Raw < 0 ? uint64_t(0) - uint64_t(c.Raw) : uint64_t(c.Raw);
    if (mag == 0) return d;
    d.Negative = c.Raw < 0;
    std::string digits = std::to_string(mag);
    // The value reads as 0.Digits x 10^Exponent. Raw 125000 has six digits, so Exponent is 2 and
    // the trimmed digits "125" give 0.125 x 100 = 12.5.
    d.Exponent = int(digits.size()) - 4;
    size_t last = digits.find_last_not_of('0');
    d.Digits = digits.substr(0, last + 1);
    return d;
}

// Half to even on the digits past the fourth decimal.
bool ParseCurr(const std::string& s, Currency& value, const TFormatSettings& fs) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    size_t i = b;
    bool neg = false;
    if (i < e && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
    std::string intPart, fracPart;
    bool any = false;
    while (i < e) {
        char c = s[i];
        if (c >= '0' && c <= '9') {
            intPart += c;
            any = true;
        } else {
            break;
        }
        ++i;
    }
    // A thousand separator is not consumed here or above, so it stops the scan and the end check
    // below refuses the text.
    if (i < e && s[i] == fs.DecimalSeparator) {
        ++i;
        while (i < e && s[i] >= '0' && s[i] <= '9') {
            fracPart += s[i++];
            any = true;
        }
    }
    int exp = 0;
    if (any && i < e && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool eneg = false;
        if (i < e && (s[i] == '-' || s[i] == '+')) eneg = s[i++] == '-';
        int ed = 0;
        while (i < e && s[i] >= '0' && s[i] <= '9') {
            // Growth stops once exp reaches 1000, so it stays below 10000. That prevents int
            // overflow and limits the zeros added below.
            if (exp < 1000) exp = exp * 10 + (s[i] - '0');
            ++i;
            ++ed;
        }
        if (ed == 0) return false;
        if (eneg) exp = -exp;
    }
    if (!any || i != e) return false;
    // Shift the decimal point by the exponent.
    std::string digits = intPart + fracPart;
    // For "1,23456" point is 1 and keep is 5: whole becomes "12345", rest "6", and the amount
    // rounds up to Raw 12346.
    int point = int(intPart.size()) + exp;   // digits before the point
    // Scale to four decimals: value * 10^4 = digits with the point at point + 4.
    int keep = point + 4;
    std::string whole;
    std::string rest;
    if (keep <= 0) {
        // The padding zeros hold the digits in place: "1E-6" gives keep -1 and rest "01", whose
        // first digit 0 rounds to nothing.
        rest = std::string(size_t(-keep), '0') + digits;
    } else if (keep >= int(digits.size())) {
        whole = digits + std::string(size_t(keep - int(digits.size())), '0');
    } else {
        whole = digits.substr(0, size_t(keep));
        rest = digits.substr(size_t(keep));
    }
    size_t nz = whole.find_first_not_of('0');
    whole = nz == std::string::npos ? "0" : whole.substr(nz);
    // Nineteen digits fit an unsigned 64-bit number; the signed limit is tested after rounding,
    // which may add one.
    if (whole.size() > 19) return false;
    unsigned long long mag = std::strtoull(whole.c_str(), nullptr, 10);
    if (!rest.empty()) {
        bool more = rest.find_first_not_of('0', 1) != std::string::npos;
        int first = rest[0] - '0';
        // An exact half goes to the even neighbour: "0,00025" stays at Raw 2, while "0,00015"
        // moves from 1 to 2.
        if (first > 5 || (first == 5 && (more || (mag & 1)))) ++mag;
    }
    if (mag > uint64_t(INT64_MAX)) return false;
    value = Currency::FromRaw(neg ? -int64_t(mag) : int64_t(mag));
    return true;
}

}  // namespace

Currency Currency::FromDouble(double value) {
    double scaled = value * 10000.0;
    // The limit is 2^63, so the int64_t conversion below stays in range.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2233720368547758e18)
        throw EOverflow("Floating point overflow");
    // Away from a tie the product decides alone; near one, the value's decimal digits
    // decide, so 0.00015 rounds as written (to 0.0002) and not as its binary 0.000149999...
    const double mag = std::fabs(scaled);
    const double floorMag = std::floor(mag);
    const double frac = mag - floorMag;
    const double ulp = std::nextafter(mag, INFINITY) - mag;
    // The margin covers the rounding error of the multiplication. From 2^48 upwards it is at least
    // 0.5, so such values take the decimal path.
    if (std::fabs(frac - 0.5) > std::max(1e-6, 8 * ulp)) {
        int64_t r = int64_t(floorMag) + (frac > 0.5 ? 1 : 0);
        return FromRaw(value < 0 ? -r : r);
    }
    TDecimalText d = DecimalFromDouble(value, 17);
    TDecimalText d15 = DecimalFromDouble(value, 15);
    // A value that reads back the same with 15 digits is taken as those digits.
    std::string text = (d15.Negative ? "-0." : "0.") + (d15.Digits.empty() ? std::string("0") : d15.Digits) +
                       "e" + std::to_string(d15.Exponent);
    if (LeadingNumber(text) == value) d = d15;
    std::string s = (d.Negative ? "-0," : "0,") + (d.Digits.empty() ? std::string("0") : d.Digits) +
                    "E" + std::to_string(d.Exponent);
    TFormatSettings fs;
    // A fixed separator matching the text built above keeps the result independent of the user's
    // settings. "0,15E-3" leaves whole "01" and rest "5", hence Raw 2.
    fs.DecimalSeparator = ',';
    fs.ThousandSeparator = '.';
    Currency c;
    if (!ParseCurr(s, c, fs)) throw EOverflow("Floating point overflow");
    return c;
}

Currency Currency::operator/(int64_t n) const {
    if (n == 0) throw EZeroDivide("Division by zero");
    int64_t q = Raw / n, r = Raw % n;
    // Half to even on the remainder.
    uint64_t twice = uint64_t(r < 0 ? -r : r) * 2;
    uint64_t an = uint64_t(n < 0 ? -n : n);
    // The sign comes from the operands because q may be 0: Raw -3 divided by 4 has q 0 and must
    // round to -1.
    bool neg = (Raw < 0) != (n < 0);
    if (twice > an || (twice == an && (q & 1))) q += neg ? -1 : 1;
    return FromRaw(q);
}

std::string CurrToStr(Currency value) { return CurrToStr(value, FormatSettings); }

std::string CurrToStr(Currency value, const TFormatSettings& fs) {
    return FormatDecimalPicture("0.####", DecimalOf(value), fs);
}

std::string CurrToStrF(Currency value, int digits) { return CurrToStrF(value, digits, FormatSettings); }

std::string CurrToStrF(Currency value, int digits, const TFormatSettings& fs) {
    // Out-of-range digit counts are clamped to 0..4 and not refused.
    if (digits < 0) digits = 0;
    if (digits > 4) digits = 4;
    std::string pic = digits > 0 ? "0." + std::string(size_t(digits), '0') : "0";
    return FormatDecimalPicture(pic, DecimalOf(value), fs);
}

std::string FormatCurr(const std::string& format, Currency value) {
    return FormatDecimalPicture(format, DecimalOf(value), FormatSettings);
}

bool TryStrToCurr(const std::string& s, Currency& value) { return ParseCurr(s, value, FormatSettings); }

bool TryStrToCurr(const std::string& s, Currency& value, const TFormatSettings& fs) {
    return ParseCurr(s, value, fs);
}

Currency StrToCurr(const std::string& s) { return StrToCurr(s, FormatSettings); }

Currency StrToCurr(const std::string& s, const TFormatSettings& fs) {
    Currency c;
    if (!ParseCurr(s, c, fs))
        throw EConvertError(Format("'%s' is not a valid floating point value", s.c_str()));
    return c;
}

Currency StrToCurrDef(const std::string& s, Currency def) {
    Currency c;
    // The default also replaces well-formed amounts that are too large.
    return TryStrToCurr(s, c) ? c : def;
}

Currency FloatToCurr(double value) { return Currency::FromDouble(value); }
