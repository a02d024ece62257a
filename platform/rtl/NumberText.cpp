// The one place that turns numbers into text and back for stored formats.
#include "platform/rtl/NumberText.h"

#include <charconv>
#include <cstdint>
#include <type_traits>
#include <clocale>
#include <cmath>
#include <locale.h>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Plain decimals of at most 15 significant digits and 22 decimals, as the
// numeric fields of tables hold them: the digits as a whole number and the
// power of ten are both exact doubles, so their quotient is the nearest
// double to the text, as the general reader gives it. Null when the text
// takes that reader (an exponent, more digits, no digits).
const double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                              1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

const char* ReadShortDecimal(const char* p, const char* end, double& v) {
    uint64_t digits = 0;
    int significant = 0, scale = 0;
    bool any = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        any = true;
        if (digits == 0 && *p == '0') continue;
        digits = digits * 10 + uint64_t(*p - '0');
        if (++significant > 15) return nullptr;
    }
    if (p < end && *p == '.') {
        ++p;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            any = true;
            if (++scale > 22) return nullptr;
            if (digits == 0 && *p == '0') continue;
            digits = digits * 10 + uint64_t(*p - '0');
            if (++significant > 15) return nullptr;
        }
    }
    if (!any || (p < end && (*p == 'e' || *p == 'E'))) return nullptr;
    v = double(digits) / kExactPow10[scale];
    return p;
}

template <typename T>
const char* ReadPrefix(const char* begin, const char* end, T& value) {
    value = 0;
    const char* p = begin;
    while (p < end && IsBlank(*p)) ++p;
    bool negative = false;
    // from_chars takes a minus but no plus; strtod takes both.
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end || *p == '+' || *p == '-') return begin;
    if constexpr (std::is_same_v<T, double>) {
        double d = 0;
        if (const char* stop = ReadShortDecimal(p, end, d)) {
            value = negative ? -d : d;
            return stop;
        }
    }
    T v = 0;
    auto [ptr, ec] = std::from_chars(p, end, v, std::chars_format::general);
    if (ec == std::errc::invalid_argument) return begin;
    if (ec == std::errc::result_out_of_range) {
        // Too large or too small for the type: what strtod gives, by the exponent's sign.
        const char* e = p;
        while (e < ptr && *e != 'e' && *e != 'E') ++e;
        bool tiny = e < ptr && e + 1 < ptr && e[1] == '-';
        v = tiny ? T(0) : T(HUGE_VALL);
    }
    value = negative ? -v : v;
    return ptr;
}

std::string Print(double value, std::chars_format format, int precision) {
    if (precision < 0) precision = 0;
    // The widest fixed text of a double: 309 digits before the point.
    std::string out(size_t(precision) + 330, '\0');
    auto r = std::to_chars(out.data(), out.data() + out.size(), value, format, precision);
    out.resize(size_t(r.ptr - out.data()));
    return out;
}

locale_t ClassicLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

}  // namespace

const char* ReadNumberPrefix(const char* begin, const char* end, double& value) {
    return ReadPrefix(begin, end, value);
}

const char* ReadNumberPrefix(const char* begin, const char* end, long double& value) {
    return ReadPrefix(begin, end, value);
}

double LeadingNumber(std::string_view text) {
    double v = 0;
    ReadNumberPrefix(text.data(), text.data() + text.size(), v);
    return v;
}

bool TryTextToNumber(std::string_view text, double& value) {
    const char* b = text.data();
    const char* e = b + text.size();
    while (e > b && IsBlank(e[-1])) --e;
    const char* stop = ReadNumberPrefix(b, e, value);
    return stop != b && stop == e;
}

std::string NumberToFixed(double value, int decimals) { return Print(value, std::chars_format::fixed, decimals); }

std::string NumberToFixed(double value, int width, int decimals) {
    std::string s = NumberToFixed(value, decimals);
    if (width > 0 && s.size() < size_t(width)) s.insert(0, size_t(width) - s.size(), ' ');
    return s;
}

std::string NumberToGeneral(double value, int precision) {
    // "%.0g" prints one significant digit, as printf does.
    return Print(value, std::chars_format::general, precision == 0 ? 1 : precision);
}

std::string NumberToExponent(double value, int precision) {
    return Print(value, std::chars_format::scientific, precision);
}

std::string NumberToShortest(double value) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

TClassicNumbers::TClassicNumbers() : previous_(uselocale(ClassicLocale())) {}

TClassicNumbers::~TClassicNumbers() { uselocale(static_cast<locale_t>(previous_)); }

std::string ZeroPaddedDigits(int64_t value, int width) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, r.ptr);
    if (static_cast<int>(s.size()) < width) s.insert(0, static_cast<size_t>(width) - s.size(), '0');
    return s;
}
