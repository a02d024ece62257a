// Percent formatting with typed arguments.
#include <cmath>
#include <cstdio>

#include "platform/rtl/DecimalText.h"
#include "platform/rtl/Variant.h"

namespace {

[[noreturn]] void FormatError(const std::string& format) {
    throw EConvertError(Format("Format '%s' invalid or incompatible with argument", format.c_str()));
}

// Types are matched strictly: a double or currency argument is refused for %d, %u, %x and for a
// "*" width, even when its value is whole.
bool IsInteger(const Variant& v) {
    TVarType t = v.VarType();
    return t == varSmallint || t == varInteger || t == varByte || t == varInt64;
}

bool IsNumber(const Variant& v) {
    TVarType t = v.VarType();
    return IsInteger(v) || t == varSingle || t == varDouble || t == varCurrency || t == varDate;
}

// Currency is read from its raw count of ten-thousandths, so no digit passes through a double and
// precision is ignored. Raw 1234500 gives Digits "12345" and Exponent 7 - 4 = 3, that is 0.12345 x
// 10^3 = 123.45.
TDecimalText DecimalOfArg(const Variant& v, int precision) {
    if (v.VarType() == varCurrency) {
        int64_t raw = v.AsCurrency().Raw;
        TDecimalText d;
        if (raw == 0) return d;
        d.Negative = raw < 0;
        // Negating in unsigned arithmetic also works for the lowest int64_t, whose magnitude has
        // no signed counterpart.
        uint64_t mag = raw < 0 ? uint64_t(0) - uint64_t(raw) : uint64_t(raw);
        std::string digits = std::to_string(mag);
        // Taken from the full digit count, before the trailing zeros are cut; those zeros still
        // fix the place of the point.
        d.Exponent = int(digits.size()) - 4;
        d.Digits = digits.substr(0, digits.find_last_not_of('0') + 1);
        return d;
    }
    return DecimalFromDouble(v.AsDouble(), precision);
}

std::string Fixed(const TDecimalText& d, int decimals, bool thousands, const TFormatSettings& fs) {
    std::string pic = thousands ? "#,##0" : "0";
    if (decimals > 0) pic += "." + std::string(size_t(decimals), '0');
    return FormatDecimalPicture(pic, d, fs);
}

}  // namespace

// Copies plain text and expands each specifier in the order index, "-", width, precision, type.
// Arguments are taken in turn unless an index moves the position; surplus arguments are ignored,
// missing ones raise EConvertError.
std::string Format(const std::string& format, const std::vector<Variant>& args) {
    const TFormatSettings& fs = FormatSettings;
    std::string out;
    size_t argIndex = 0;
    size_t i = 0;
    const size_t n = format.size();
    auto nextArg = [&]() -> const Variant& {
        if (argIndex >= args.size()) FormatError(format);
        return args[argIndex++];
    };
    // Reads digits at i, or for "*" takes the next argument. Returns false with value 0 when
    // neither is there. The limit is checked after every digit, so value cannot overflow.
    auto readNumber = [&](int& value) -> bool {
        if (i < n && format[i] == '*') {
            ++i;
            const Variant& a = nextArg();
            if (!IsInteger(a)) FormatError(format);
            value = a.AsInteger();
            return true;
        }
        bool any = false;
        value = 0;
        while (i < n && format[i] >= '0' && format[i] <= '9') {
            value = value * 10 + (format[i] - '0');
            if (value > 100000) FormatError(format);
            ++i;
            any = true;
        }
        return any;
    };
    while (i < n) {
        char c = format[i++];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i < n && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // index ":"
        size_t digitsEnd = i;
        while (digitsEnd < n && format[digitsEnd] >= '0' && format[digitsEnd] <= '9') ++digitsEnd;
        // Digits are an index only when a colon follows; otherwise i has not moved and they are
        // read again as the width. The index counts from 0 and later specifiers go on from it:
        // after "%0:s" a plain "%s" takes argument 1.
        if (digitsEnd > i && digitsEnd < n && format[digitsEnd] == ':') {
            int number = 0;
            readNumber(number);
            argIndex = size_t(number);
            ++i;
        }
        bool left = false;
        if (i < n && format[i] == '-') {
            left = true;
            ++i;
        }
        // A precision of -1 means none was given, while a bare "." as in "%.f" means 0.
        int width = 0, precision = -1;
        readNumber(width);
        if (i < n && format[i] == '.') {
            ++i;
            if (!readNumber(precision)) precision = 0;
        }
        if (i >= n) FormatError(format);
        // Setting this bit lowercases a letter, so "%D" works as "%d".
        char type = char(format[i++] | 0x20);
        // Fetched after width and precision, so "%*d" takes the width first and then the number.
        const Variant& a = nextArg();
        std::string text;
        switch (type) {
            case 'd':
            case 'u': {
                if (!IsInteger(a)) FormatError(format);
                int64_t v = a.AsInt64();
                bool neg = v < 0;
                uint64_t mag = neg ? uint64_t(0) - uint64_t(v) : uint64_t(v);
                // A negative value is shown by its low 32 bits: -1 becomes 4294967295.
                if (type == 'u' && neg) mag = uint64_t(uint32_t(v));
                if (type == 'u') neg = false;
                text = std::to_string(mag);
                // Precision is a minimum digit count, and zeros go in before the sign: "%.3d" of
                // -5 gives "-005".
                if (precision > int(text.size())) text.insert(0, size_t(precision) - text.size(), '0');
                if (neg) text.insert(text.begin(), '-');
                break;
            }
            case 'x':
            case 'p': {
                if (!IsInteger(a)) FormatError(format);
                int64_t v = a.AsInt64();
                // Negatives that fit 32 bits print as eight digits, -1 as FFFFFFFF; lower ones
                // take all sixteen.
                uint64_t bits = (v < 0 && v >= INT32_MIN) ? uint64_t(uint32_t(v)) : uint64_t(v);
                char buf[32];
                std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(bits));
                text = buf;
                int minDigits = type == 'p' ? 8 : precision;
                if (minDigits > int(text.size())) text.insert(0, size_t(minDigits) - text.size(), '0');
                break;
            }
            case 'e': {
                if (!IsNumber(a)) FormatError(format);
                if (precision < 0 || precision > 18) precision = 15;
                if (precision < 1) precision = 1;
                text = FloatToStrF(a.AsDouble(), ffExponent, precision, 3, fs);
                break;
            }
            case 'f':
            case 'n':
            case 'm': {
                if (!IsNumber(a)) FormatError(format);
                int decimals = precision < 0 ? (type == 'm' ? fs.CurrencyDecimals : 2) : precision;
                if (decimals > 18) decimals = 18;
                TDecimalText d = DecimalOfArg(a, 15);
                if (type == 'm') {
                    TDecimalText mag = d;
                    mag.Negative = false;
                    // An amount that rounds to zero loses its sign: -0.004 at two decimals is
                    // wrapped as a plain zero.
                    bool neg = d.Negative && !RoundDecimals(d, decimals).IsZero();
                    text = WrapCurrency(Fixed(mag, decimals, true, fs), neg, fs);
                } else {
                    text = Fixed(d, decimals, type == 'n', fs);
                }
                break;
            }
            case 'g': {
                if (!IsNumber(a)) FormatError(format);
                if (precision < 0 || precision > 18) precision = 15;
                text = FloatToStrF(a.AsDouble(), ffGeneral, precision, 0, fs);
                break;
            }
            case 's': {
                // An unassigned argument is accepted as text, but Null and numbers are refused.
                if (a.IsNull() || !(a.VarType() == varString || a.IsEmpty())) FormatError(format);
                text = a.AsString();
                if (precision >= 0 && size_t(precision) < text.size()) text.resize(size_t(precision));
                break;
            }
            default:
                FormatError(format);
        }
        // Width only pads and never cuts: "%5d" of 42 gets three spaces in front, "%-5d" three
        // behind.
        if (width > int(text.size())) {
            std::string pad(size_t(width) - text.size(), ' ');
            text = left ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}
