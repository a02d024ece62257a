// Float text conversions of SysUtils.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/rtl/DecimalText.h"
#include "platform/rtl/NumberText.h"
#include "platform/rtl/SysUtils.h"

namespace {

// A TDecimalText stands for 0.Digits times ten to the Exponent, so each leading zero removed must
// also lower Exponent by one: "0012" with Exponent 3 becomes "12" with Exponent 1, still 1.2.
// Trailing zeros go without such a change. Digits that are empty or all zero end as "" with
// Exponent 0, and Negative is left for the callers to settle.
void Normalize(TDecimalText& d) {
    size_t lead = d.Digits.find_first_not_of('0');
    if (lead == std::string::npos) {
        d.Digits.clear();
        d.Exponent = 0;
        return;
    }
    d.Digits.erase(0, lead);
    d.Exponent -= int(lead);
    size_t last = d.Digits.find_last_not_of('0');
    d.Digits.resize(last + 1);
}

// Keeps `keep` leading digits, rounding half away from zero on the next one.
TDecimalText RoundAt(TDecimalText d, int keep) {
    if (d.IsZero() || keep >= int(d.Digits.size())) return d;
    // A negative keep puts the cut before the first digit with at least one zero place between, so
    // the value is under a tenth of the last kept unit and can only round to zero.
    if (keep < 0) {
        d.Digits.clear();
        d.Exponent = 0;
        return d;
    }
    // This one digit decides, since later digits cannot change a round-half-away result. With keep
    // 0 a first digit of 5 or more still rounds up, so 0.6 cut to whole units becomes 1.
    bool up = d.Digits[size_t(keep)] >= '5';
    d.Digits.resize(size_t(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.Digits[size_t(i)] == '9') d.Digits[size_t(i--)] = '0';
        if (i >= 0) {
            ++d.Digits[size_t(i)];
        } else {
            // Either the kept digits were all 9 and are now 0, or none was kept, so the carry
            // becomes a new first digit and the exponent grows. "996" kept to 2 gives "100", which
            // Normalize trims to "1".
            d.Digits.insert(d.Digits.begin(), '1');
            ++d.Exponent;
        }
    }
    Normalize(d);
    return d;
}

// What Analyse learns from one picture section. The text stays with the counts because Render
// walks it again to place literals. "#,##0.0#" gives intPlaces 4, intMin 1, fracPlaces 2, fracMin
// 1 and thousands set.
struct Section {
    std::string text;
    int intPlaces = 0;        // '0' and '#' before the point
    int intMin = 0;           // places from the first '0' before the point on
    int fracPlaces = 0;       // '0' and '#' after the point
    int fracMin = 0;          // places up to the last '0' after the point
    bool thousands = false;
    bool scientific = false;
    bool expPlus = false;
    int expDigits = 0;
};

// Quotes are copied into the pieces because Analyse and Render must recognise the literals again.
// A semicolon inside quotes does not split, and an unclosed quote runs to the end of the picture.
// At least one section comes back, even for "", so element 0 can be read without a check.
std::vector<std::string> SplitSections(const std::string& fmt) {
    std::vector<std::string> out(1);
    char quote = 0;
    for (char c : fmt) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ';') {
            out.emplace_back();
            continue;
        }
        out.back() += c;
    }
    return out;
}

Section Analyse(const std::string& text) {
    Section s;
    s.text = text;
    bool afterPoint = false;
    int firstZero = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"' || c == '\'') {
            size_t e = text.find(c, i + 1);
            i = e == std::string::npos ? text.size() : e;
        } else if (c == '0' || c == '#') {
            if (!afterPoint) {
                if (c == '0' && firstZero < 0) firstZero = s.intPlaces;
                ++s.intPlaces;
            } else {
                ++s.fracPlaces;
                // Overwritten at each '0', so the last one counts: "0.#0" gives 2 and "0.0#" gives
                // 1.
                if (c == '0') s.fracMin = s.fracPlaces;
            }
        } else if (c == '.') {
            afterPoint = true;
        } else if (c == ',') {
            s.thousands = true;
        } else if ((c == 'E' || c == 'e') && i + 1 < text.size() &&
                   (text[i + 1] == '+' || text[i + 1] == '-')) {
            s.scientific = true;
            s.expPlus = text[i + 1] == '+';
            // The zeros after the sign are consumed here so that they count as exponent digits and
            // not as places. The step back below makes up for the loop's own increment.
            i += 2;
            while (i < text.size() && text[i] == '0') {
                ++s.expDigits;
                ++i;
            }
            --i;
        }
    }
    // Places from the first '0' on must print even without a digit: "0##" gives 3, "##0" gives 1.
    // With no '0' the result is 0, so 0.5 under "#.0" prints as ".5".
    s.intMin = firstZero < 0 ? 0 : s.intPlaces - firstZero;
    return s;
}

std::string Render(const Section& sec, TDecimalText v, const TFormatSettings& fs) {
    std::string intDigits, fracDigits, expText;
    if (sec.scientific) {
        int ip = sec.intPlaces > 0 ? sec.intPlaces : 1;
        // Rounding has to come before the exponent is read, because a carry moves it: 9.999 under
        // "0.00E+00" becomes "1" with Exponent 2 and prints as 1.00E+01.
        v = RoundAt(v, ip + sec.fracPlaces);
        int exp = v.IsZero() ? 0 : v.Exponent - ip;
        std::string all = v.Digits;
        if (int(all.size()) < ip) all.append(size_t(ip) - all.size(), '0');
        intDigits = all.substr(0, size_t(ip));
        fracDigits = all.substr(size_t(ip));
        if (int(fracDigits.size()) < sec.fracMin) fracDigits.append(size_t(sec.fracMin) - fracDigits.size(), '0');
        std::string e = std::to_string(exp < 0 ? -exp : exp);
        if (int(e.size()) < sec.expDigits) e.insert(0, size_t(sec.expDigits) - e.size(), '0');
        expText = (exp < 0 ? "-" : (sec.expPlus ? "+" : "")) + e;
    } else {
        // Exponent is also the number of digits before the point, so this sum keeps exactly
        // fracPlaces decimals.
        v = RoundAt(v, v.Exponent + sec.fracPlaces);
        for (int i = 0; i < v.Exponent; ++i)
            intDigits += i < int(v.Digits.size()) ? v.Digits[size_t(i)] : '0';
        for (int i = 0; i < sec.fracPlaces; ++i) {
            // The index is negative for zeros between the point and the first digit: 0.05 is "5"
            // with Exponent -1, so the first decimal is '0' and the second reads index 0.
            int idx = v.Exponent + i;
            fracDigits += (idx >= 0 && idx < int(v.Digits.size())) ? v.Digits[size_t(idx)] : '0';
        }
        while (int(fracDigits.size()) > sec.fracMin && fracDigits.back() == '0') fracDigits.pop_back();
        if (int(intDigits.size()) < sec.intMin) intDigits.insert(0, size_t(sec.intMin) - intDigits.size(), '0');
    }

    std::string out;
    const int L = int(intDigits.size());
    const int P = sec.intPlaces;
    auto emitInt = [&](int from, int to) {
        for (int j = from; j < to; ++j) {
            out += intDigits[size_t(j)];
            // Grouping counts the digits still to come, not those printed, so it works from the
            // right: in 12345 three digits remain after the 2, and the separator goes there.
            int rest = L - 1 - j;
            if (sec.thousands && !sec.scientific && rest > 0 && rest % 3 == 0 && fs.ThousandSeparator)
                out += fs.ThousandSeparator;
        }
    };
    // A picture without integer places, such as ".00", has no spot for the integer digits, so they
    // are put out in one go at the point, at the exponent or at the end.
    bool intDone = P == 0 ? false : true;
    int intSeen = 0, fracSeen = 0;
    bool afterPoint = false;
    const std::string& t = sec.text;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '"' || c == '\'') {
            size_t e = t.find(c, i + 1);
            if (e == std::string::npos) e = t.size();
            out.append(t, i + 1, e - i - 1);
            i = e;
        } else if (c == '0' || c == '#') {
            if (!afterPoint) {
                int k = intSeen++;
                // Digits are aligned to the right-hand place. A negative index means the place has
                // no digit and prints nothing; the first place also takes all surplus digits. With
                // 12345 under "#,##0", L is 5 and P is 4, so the first place prints "12" and the
                // rest follow singly.
                int idx = L - P + k;
                if (k == 0 && idx > 0) emitInt(0, idx + 1);
                else if (idx >= 0) emitInt(idx, idx + 1);
            } else {
                if (fracSeen < int(fracDigits.size())) out += fracDigits[size_t(fracSeen)];
                ++fracSeen;
            }
        } else if (c == '.') {
            if (afterPoint) continue;
            afterPoint = true;
            if (!intDone) {
                emitInt(0, L);
                intDone = true;
            }
            // Optional decimals that were trimmed away take the separator with them: 5 under
            // "0.##" prints "5".
            if (!fracDigits.empty()) out += fs.DecimalSeparator;
        } else if (c == ',') {
            // grouping flag, no output of its own
        } else if ((c == 'E' || c == 'e') && sec.scientific && i + 1 < t.size() &&
                   (t[i + 1] == '+' || t[i + 1] == '-')) {
            if (!intDone) {
                emitInt(0, L);
                intDone = true;
            }
            out += c;
            out += expText;
            // The exponent zeros are skipped because expText already has its padding.
            i += 2;
            while (i < t.size() && t[i] == '0') ++i;
            --i;
        } else {
            out += c;
        }
    }
    // A section of literals only prints just them.
    if (!intDone && (P > 0 || sec.fracPlaces > 0 || sec.scientific)) emitInt(0, L);
    return out;
}

// Checks the text by hand and rewrites it with '.' as separator, since from_chars ignores the
// locale and refuses a leading '+'. Thousand separators are not accepted. The caller's value is
// written only on success.
bool ParseFloat(const std::string& s, double& value, char decimalSep) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    std::string c;
    size_t i = b;
    if (i < e && (s[i] == '+' || s[i] == '-')) {
        if (s[i] == '-') c += '-';
        ++i;
    }
    int digits = 0;
    while (i < e && s[i] >= '0' && s[i] <= '9') { c += s[i++]; ++digits; }
    if (i < e && s[i] == decimalSep) {
        c += '.';
        ++i;
        while (i < e && s[i] >= '0' && s[i] <= '9') { c += s[i++]; ++digits; }
    }
    // Digits on both sides of the separator are counted together, so "5." and ".5" pass while a
    // lone separator fails.
    if (digits == 0) return false;
    if (i < e && (s[i] == 'e' || s[i] == 'E')) {
        c += 'e';
        ++i;
        if (i < e && (s[i] == '+' || s[i] == '-')) c += s[i++];
        int ed = 0;
        while (i < e && s[i] >= '0' && s[i] <= '9') { c += s[i++]; ++ed; }
        if (ed == 0) return false;
    }
    if (i != e) return false;
    double v = 0;
    auto r = std::from_chars(c.data(), c.data() + c.size(), v);
    // An overflow such as "1e999" comes back as an error code and is refused here.
    if (r.ec != std::errc() || r.ptr != c.data() + c.size()) return false;
    if (!std::isfinite(v)) return false;
    value = v;
    return true;
}

std::string NonFinite(double v) {
    if (std::isnan(v)) return "NAN";
    return v > 0 ? "INF" : "-INF";
}

// General format: fixed unless the exponent is too large or the value too small.
std::string GeneralText(double value, int precision, int expDigits, const TFormatSettings& fs) {
    if (!std::isfinite(value)) return NonFinite(value);
    if (precision < 1) precision = 1;
    if (precision > 18) precision = 18;
    TDecimalText d = DecimalFromDouble(value, precision);
    if (d.IsZero()) return "0";
    std::string out = d.Negative ? "-" : "";
    // Exponent is one more than the printed power of ten. At precision 15, 1e14 has Exponent 15
    // and stays fixed, while 1e15 prints as "1E15". At the small end 0.00001 (Exponent -4) stays
    // fixed and 0.000001 prints as "1E-6".
    if (d.Exponent > precision || d.Exponent < -4) {
        out += d.Digits[0];
        if (d.Digits.size() > 1) {
            out += fs.DecimalSeparator;
            out.append(d.Digits, 1, std::string::npos);
        }
        int exp = d.Exponent - 1;
        std::string e = std::to_string(exp < 0 ? -exp : exp);
        if (int(e.size()) < expDigits) e.insert(0, size_t(expDigits) - e.size(), '0');
        out += 'E';
        if (exp < 0) out += '-';
        out += e;
        return out;
    }
    if (d.Exponent <= 0) {
        out += '0';
        out += fs.DecimalSeparator;
        out.append(size_t(-d.Exponent), '0');
        out += d.Digits;
    } else {
        std::string all = d.Digits;
        if (int(all.size()) < d.Exponent) all.append(size_t(d.Exponent) - all.size(), '0');
        out.append(all, 0, size_t(d.Exponent));
        if (int(all.size()) > d.Exponent) {
            out += fs.DecimalSeparator;
            out.append(all, size_t(d.Exponent), std::string::npos);
        }
    }
    return out;
}

}  // namespace

TDecimalText DecimalFromDouble(double value, int precision) {
    TDecimalText d;
    // Infinities and NaN come out as zero here, so callers that must print them test isfinite
    // first.
    if (value == 0 || !std::isfinite(value)) return d;
    if (precision < 1) precision = 1;
    if (precision > 17) precision = 17;
    // glibc prints the exact binary value; rounding that to `precision` digits half away
    // from zero gives the same digits as the class library's conversion.
    const std::string text = NumberToExponent(value, 40);
    const char* p = text.c_str();
    if (*p == '-') {
        d.Negative = true;
        ++p;
    }
    while (*p && *p != 'e') {
        if (*p >= '0' && *p <= '9') d.Digits += *p;
        ++p;
    }
    // The text has one digit before its point, while Digits is read with the point in front of it,
    // hence the extra one: 1234.5 arrives as 1.2345e+03 and gets Exponent 4.
    d.Exponent = (*p == 'e') ? std::atoi(p + 1) + 1 : 1;
    Normalize(d);
    d = RoundAt(d, precision);
    if (d.IsZero()) d.Negative = false;
    return d;
}

TDecimalText RoundDecimals(TDecimalText d, int decimals) {
    // Keeps Exponent digits before the point plus the decimals: 12.345 to 2 decimals keeps 4
    // digits and gives 12.35. A value that vanishes, such as -0.004, loses its sign as well.
    d = RoundAt(d, d.Exponent + decimals);
    if (d.IsZero()) d.Negative = false;
    return d;
}

TDecimalText RoundSignificant(TDecimalText d, int digits) { return RoundAt(d, digits); }

std::string FormatDecimalPicture(const std::string& format, const TDecimalText& value,
                                 const TFormatSettings& fs) {
    std::vector<std::string> sections = SplitSections(format);
    if (sections.size() > 3) sections.resize(3);
    Section first = Analyse(sections[0]);
    if (format.empty()) {
        // An empty picture prints like FloatToStr.
        TDecimalText v = value;
        // Rebuilds a double from 0.Digits and the exponent because GeneralText works from a
        // double. Empty digits need the "0" to stay a readable number.
        std::string digits = v.Digits.empty() ? "0" : v.Digits;
        double d = LeadingNumber("0." + digits + "e" + std::to_string(v.Exponent));
        return GeneralText(v.Negative ? -d : d, 15, 0, fs);
    }
    // Zero after rounding takes the third section, a negative value the second.
    TDecimalText rounded = first.scientific
                               ? RoundAt(value, (first.intPlaces > 0 ? first.intPlaces : 1) + first.fracPlaces)
                               : RoundAt(value, value.Exponent + first.fracPlaces);
    // Render never looks at the sign, so it gets the magnitude. A second section must bring its
    // own sign: -5 under "0.00;(0.00)" prints "(5.00)".
    TDecimalText abs = value;
    abs.Negative = false;
    if (rounded.IsZero() && sections.size() >= 3 && !sections[2].empty())
        return Render(Analyse(sections[2]), abs, fs);
    if (value.Negative && !rounded.IsZero() && sections.size() >= 2 && !sections[1].empty())
        return Render(Analyse(sections[1]), abs, fs);
    std::string text = Render(first, abs, fs);
    // The sign goes ahead of any literals in the section. It depends on the rounded value, so
    // -0.004 under "0.00" prints "0.00".
    if (value.Negative && !rounded.IsZero()) text.insert(text.begin(), '-');
    return text;
}

// Expects an amount without a sign, since the chosen pattern adds the minus or the parentheses
// itself. Codes outside the listed cases fall to the last pattern of their group.
std::string WrapCurrency(const std::string& amount, bool negative, const TFormatSettings& fs) {
    const std::string& c = fs.CurrencyString;
    if (!negative) {
        switch (fs.CurrencyFormat) {
            case 0: return c + amount;
            case 1: return amount + c;
            case 2: return c + " " + amount;
            default: return amount + " " + c;
        }
    }
    switch (fs.NegCurrFormat) {
        case 0: return "(" + c + amount + ")";
        case 1: return "-" + c + amount;
        case 2: return c + "-" + amount;
        case 3: return c + amount + "-";
        case 4: return "(" + amount + c + ")";
        case 5: return "-" + amount + c;
        case 6: return amount + "-" + c;
        case 7: return amount + c + "-";
        case 8: return "-" + amount + " " + c;
        case 9: return "-" + c + " " + amount;
        case 10: return amount + " " + c + "-";
        case 11: return c + " " + amount + "-";
        case 12: return c + " -" + amount;
        case 13: return amount + "- " + c;
        case 14: return "(" + c + " " + amount + ")";
        default: return "(" + amount + " " + c + ")";
    }
}

std::string FloatToStr(double value) { return FloatToStr(value, FormatSettings); }

std::string FloatToStr(double value, const TFormatSettings& fs) {
    return GeneralText(value, 15, 0, fs);
}

bool TryStrToFloat(const std::string& s, double& value) {
    return ParseFloat(s, value, FormatSettings.DecimalSeparator);
}

bool TryStrToFloat(const std::string& s, double& value, const TFormatSettings& fs) {
    return ParseFloat(s, value, fs.DecimalSeparator);
}

double StrToFloat(const std::string& s) { return StrToFloat(s, FormatSettings); }

double StrToFloat(const std::string& s, const TFormatSettings& fs) {
    double v;
    if (!ParseFloat(s, v, fs.DecimalSeparator))
        throw EConvertError(Format("'%s' is not a valid floating point value", s.c_str()));
    return v;
}

double StrToFloatDef(const std::string& s, double def) {
    double v;
    return TryStrToFloat(s, v) ? v : def;
}

std::string FormatFloat(const std::string& format, double value) {
    return FormatFloat(format, value, FormatSettings);
}

std::string FormatFloat(const std::string& format, double value, const TFormatSettings& fs) {
    if (!std::isfinite(value)) return NonFinite(value);
    // Cutting to 15 digits first hides binary noise, so 0.1 + 0.2 is pictured as 0.3.
    TDecimalText d = DecimalFromDouble(value, 15);
    // More than 18 integer digits cannot be pictured digit by digit: general form instead.
    if (d.Exponent > 18 && format.find("E+") == std::string::npos && format.find("E-") == std::string::npos &&
        format.find("e+") == std::string::npos && format.find("e-") == std::string::npos)
        return GeneralText(value, 15, 0, fs);
    return FormatDecimalPicture(format, d, fs);
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits) {
    return FloatToStrF(value, format, precision, digits, FormatSettings);
}

std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs) {
    if (!std::isfinite(value)) return NonFinite(value);
    if (precision < 1) precision = 1;
    if (precision > 18) precision = 18;
    if (digits < 0) digits = 0;
    // The meaning of digits depends on the format: the least number of exponent digits here,
    // exponent digits up to 4 in the scientific branch, decimals otherwise.
    if (format == ffGeneral) return GeneralText(value, precision, digits, fs);
    TDecimalText d = DecimalFromDouble(value, precision);
    // A number with more integer digits than precision would need invented zeros, so it turns
    // scientific: 12345678 at precision 7 with digits 2 prints as 1.234568E+07.
    if (format == ffExponent || d.Exponent > precision) {
        std::string pic = "0." + std::string(size_t(precision - 1), '0') + "E+" +
                          std::string(size_t(std::min(digits, 4)), '0');
        if (precision == 1) pic = "0E+" + std::string(size_t(std::min(digits, 4)), '0');
        return FormatDecimalPicture(pic, d, fs);
    }
    if (digits > 18) digits = 18;
    std::string frac = digits > 0 ? "." + std::string(size_t(digits), '0') : "";
    switch (format) {
        case ffFixed:
            return FormatDecimalPicture("0" + frac, d, fs);
        case ffNumber:
            return FormatDecimalPicture("#,##0" + frac, d, fs);
        default: {
            TDecimalText a = d;
            a.Negative = false;
            std::string amount = FormatDecimalPicture("#,##0" + frac, a, fs);
            // Tests the sign after rounding to the printed decimals, so -0.001 with 2 digits is
            // wrapped as a positive zero amount.
            bool neg = d.Negative && !RoundDecimals(d, digits).IsZero();
            return WrapCurrency(amount, neg, fs);
        }
    }
}
