#pragma once
#include <cstdarg>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/rtl/Exceptions.h"

// Locale-dependent formats. The defaults are the Spanish ones the system runs with.
// Texts are Windows-1252 (CurrencyString is the euro sign, byte 0x80).
struct TFormatSettings {
    char DecimalSeparator = ',';
    char ThousandSeparator = '.';
    char DateSeparator = '/';
    char TimeSeparator = ':';
    char ListSeparator = ';';
    std::string ShortDateFormat = "dd/mm/yyyy";
    std::string LongDateFormat = "dddd, d' de 'mmmm' de 'yyyy";
    std::string ShortTimeFormat = "hh:nn";
    std::string LongTimeFormat = "hh:nn:ss";
    std::string TimeAMString = "";
    std::string TimePMString = "";
    std::string CurrencyString = "\x80";
    // 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $"
    int CurrencyFormat = 3;
    // 0 "($1)", 1 "-$1", ... 8 "-1 $" (see FormatCurrencyText)
    int NegCurrFormat = 8;
    int CurrencyDecimals = 2;
    std::string ShortMonthNames[12] = {"ene", "feb", "mar", "abr", "may", "jun",
                                       "jul", "ago", "sep", "oct", "nov", "dic"};
    std::string LongMonthNames[12] = {"enero", "febrero", "marzo", "abril", "mayo", "junio",
                                      "julio", "agosto", "septiembre", "octubre",
                                      "noviembre", "diciembre"};
    std::string ShortDayNames[7] = {"dom", "lun", "mar", "mi\xE9", "jue", "vie", "s\xE1" "b"};
    std::string LongDayNames[7] = {"domingo", "lunes", "martes", "mi\xE9rcoles", "jueves",
                                   "viernes", "s\xE1" "bado"};
};

extern TFormatSettings FormatSettings;

// ---- Case and comparison -------------------------------------------------

std::string UpperCase(const std::string& s);       // ASCII letters only
std::string LowerCase(const std::string& s);       // ASCII letters only
std::string AnsiUpperCase(const std::string& s);   // Windows-1252 letters, accented ones too
std::string AnsiLowerCase(const std::string& s);
char UpCase(char c);                               // ASCII
char AnsiUpCase(char c);
char AnsiLowCase(char c);

int CompareStr(const std::string& a, const std::string& b);     // byte order
int CompareText(const std::string& a, const std::string& b);    // ASCII case-insensitive
// Windows' Spanish order on Windows-1252: case ignored, accents (and ç) only break ties after their base letter, ñ a letter between n and o.
int AnsiCompareText(const std::string& a, const std::string& b);
// AnsiCompareText's order with case as the last tie-break (lower case first).
int AnsiCompareStr(const std::string& a, const std::string& b);
bool SameText(const std::string& a, const std::string& b);
bool AnsiSameText(const std::string& a, const std::string& b);
bool AnsiSameStr(const std::string& a, const std::string& b);

// ---- Trimming and pieces (positions count from 1) ------------------------

std::string Trim(const std::string& s);       // drops chars <= ' ' at both ends
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);

int Pos(const std::string& sub, const std::string& s);              // 1-based, 0 = absent
int PosEx(const std::string& sub, const std::string& s, int offset = 1);
int AnsiPos(const std::string& sub, const std::string& s);
int LastDelimiter(const std::string& delimiters, const std::string& s);
std::string Copy(const std::string& s, int index, int count);       // tolerant of bad ranges
std::string Copy(const std::string& s, int index);                  // to the end
void Delete(std::string& s, int index, int count);
void Insert(const std::string& sub, std::string& s, int index);
std::string StringOfChar(char c, int count);
std::string QuotedStr(const std::string& s);                        // 'it''s'
std::string AnsiQuotedStr(const std::string& s, char quote);
std::string AnsiDequotedStr(const std::string& s, char quote);

enum TReplaceFlag { rfReplaceAll = 1, rfIgnoreCase = 2 };
// A set of TReplaceFlag: TReplaceFlags{rfReplaceAll, rfIgnoreCase}, rfReplaceAll | rfIgnoreCase.
struct TReplaceFlags {
    unsigned Bits = 0;
    TReplaceFlags() = default;
    TReplaceFlags(TReplaceFlag f) : Bits(f) {}
    TReplaceFlags(std::initializer_list<TReplaceFlag> fs) { for (auto f : fs) Bits |= f; }
    bool Contains(TReplaceFlag f) const { return (Bits & f) != 0; }
};
inline TReplaceFlags operator|(TReplaceFlag a, TReplaceFlag b) { return TReplaceFlags{a, b}; }
inline TReplaceFlags operator|(TReplaceFlags a, TReplaceFlag b) { a.Bits |= b; return a; }

std::string StringReplace(const std::string& s, const std::string& from, const std::string& to,
                          TReplaceFlags flags = {});

// ---- Numbers ---------------------------------------------------------------

std::string IntToStr(int64_t value);
std::string IntToHex(int64_t value, int digits);
// Accept leading blanks, a sign, and '$' or "0x" for hexadecimal.
// StrToInt raises EConvertError "'%s' is not a valid integer value".
int StrToInt(const std::string& s);
int64_t StrToInt64(const std::string& s);
int StrToIntDef(const std::string& s, int def);
int64_t StrToInt64Def(const std::string& s, int64_t def);
bool TryStrToInt(const std::string& s, int& value);
bool TryStrToInt64(const std::string& s, int64_t& value);

// Shortest text that reads back as the same double (up to 15 significant digits),
// with the decimal separator of the settings. StrToFloat raises EConvertError
// "'%s' is not a valid floating point value".
std::string FloatToStr(double value);
std::string FloatToStr(double value, const TFormatSettings& fs);
double StrToFloat(const std::string& s);
double StrToFloat(const std::string& s, const TFormatSettings& fs);
bool TryStrToFloat(const std::string& s, double& value);
bool TryStrToFloat(const std::string& s, double& value, const TFormatSettings& fs);
double StrToFloatDef(const std::string& s, double def);

enum TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits);
std::string FloatToStrF(double value, TFloatFormat format, int precision, int digits,
                        const TFormatSettings& fs);

// Picture formats: "0.00", "#,##0.00", "0.###", "000", "0.00;-0.00;''", "0.0E+00",
// quoted literals. ',' in the picture means thousands grouping; '.' the decimal point.
// The output uses the settings' separators.
std::string FormatFloat(const std::string& format, double value);
std::string FormatFloat(const std::string& format, double value, const TFormatSettings& fs);

// printf-style formatting into a std::string (pass .c_str() for strings).
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string FormatV(const char* fmt, va_list args);

std::string BoolToStr(bool value, bool useBoolStrs = false); // "-1"/"0" or "True"/"False"

// ---- File names (Windows form: '\\' separator, '/' accepted, "C:" drive) ----

std::string IncludeTrailingPathDelimiter(const std::string& path);
std::string ExcludeTrailingPathDelimiter(const std::string& path);
std::string IncludeTrailingBackslash(const std::string& path);
std::string ExcludeTrailingBackslash(const std::string& path);
std::string ExtractFileName(const std::string& path);   // "X.DBF"
std::string ExtractFilePath(const std::string& path);   // "C:\\KORVO\\"
std::string ExtractFileDir(const std::string& path);    // "C:\\KORVO"
std::string ExtractFileExt(const std::string& path);    // ".DBF"
std::string ExtractFileDrive(const std::string& path);  // "C:"
std::string ChangeFileExt(const std::string& path, const std::string& ext);
