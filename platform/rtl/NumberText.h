#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Numbers as text in files, index keys, SQL text, exports and pictures: always a point
// and no grouping, whatever the C library's locale. The program runs with the user's
// locale (a Spanish desktop's is a decimal comma), so every such number goes through
// here and never through strtod, printf or streams. What a person sees and types goes
// through the framework's format settings instead (SysUtils).

// Reads a number as strtod does in the C locale: leading blanks, a sign, digits with an
// optional point and exponent (no hexadecimal). Returns the position after the number,
// or `begin` with value 0 when there is none. Overflow gives +-HUGE_VAL.
const char* ReadNumberPrefix(const char* begin, const char* end, double& value);
const char* ReadNumberPrefix(const char* begin, const char* end, long double& value);
// The leading number of a text, 0 when there is none (strtod(text, nullptr)).
double LeadingNumber(std::string_view text);
// The whole text as a number, blanks around it allowed; false when anything else is there.
bool TryTextToNumber(std::string_view text, double& value);

// printf's "%.*f", "%*.*f", "%.*g" and "%.*e" in the C locale.
std::string NumberToFixed(double value, int decimals);
std::string NumberToFixed(double value, int width, int decimals);
std::string NumberToGeneral(double value, int precision);
std::string NumberToExponent(double value, int precision);
// The shortest text that reads back as the same double.
std::string NumberToShortest(double value);
// Value's digits with leading zeros up to Width (never cut), as page and part
// file extensions are numbered.
std::string ZeroPaddedDigits(int64_t value, int width);

// Runs this thread with the C locale's numbers while it lives, for the libraries that
// print or read numbers through the C library (spreadsheet and metafile writers, picture
// readers): their files must not depend on the desktop either.
class TClassicNumbers {
public:
    TClassicNumbers();
    ~TClassicNumbers();
    TClassicNumbers(const TClassicNumbers&) = delete;
    TClassicNumbers& operator=(const TClassicNumbers&) = delete;

private:
    void* previous_;
};
