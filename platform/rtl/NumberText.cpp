// The one place that turns numbers into text and back for stored formats.
#include "platform/rtl/NumberText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <locale.h>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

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
