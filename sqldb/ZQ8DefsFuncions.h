// sqldb/ZQ8DefsFuncions.h: the newer series' unit ZQ8.Defs.Funcions.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"

// The newer side's text, number and date helpers. They repeat the framework's
// (core/ZQ7Funcions.h) with 32-bit counts, and differ where noted: the two-digit
// year pivot here is always 80, and ReplaceAll can ignore case. The drivers, the
// transfer and the report engine call these, written ZQ8Funcions::Name as the
// newer series writes ZQ8Funcions.Name.
namespace ZQ8Funcions {

// The last Count characters; all of Text when Count is at least its length;
// empty for a Count of 0 or less.
std::string RightStr(const std::string& Text, int Count);
std::string LeftStr(const std::string& Text, int Count);
// While Text is shorter than Length, Fill (empty: one blank) goes in front
// (PadRight: after), whole each time; a Text of Length or more characters is
// cut to its first Length.
std::string PadLeft(const std::string& Text, int Length, const std::string& Fill);
std::string PadRight(const std::string& Text, int Length, const std::string& Fill);
std::string TrimBoth(const std::string& Text);
// Blanks, optional sign, blanks, digits; the rest ignored; 0 without digits or
// beyond 32 bits. Never raises.
int32_t ValInt(const std::string& Text);
std::string DateToYYYYMMDD(TDateTime D);
// EConvertError for an impossible date.
TDateTime YYYYMMDDToDate(const std::string& Text);
int DayOfDate(TDateTime D);
int MonthOfDate(TDateTime D);
int YearOfDate(TDateTime D);
// Every occurrence replaced left to right; the search resumes after the
// inserted text. With IgnoreCase occurrences are found on lower-cased texts
// while the inserted text keeps its own case.
std::string ReplaceAll(const std::string& Text, const std::string& Old, const std::string& New,
                       bool IgnoreCase = false);
// DMYToDate, or the current date and time when Text is empty or unreadable.
TDateTime TextToDateOrNow(const std::string& Text);
// Day/month/year text ("5/3/81", "05/03/1981"); a two-digit year above 80 is
// 19YY, else 20YY. EConvertError when the text is not a date.
TDateTime DMYToDate(const std::string& Text);
std::string DecimalSeparatorText();
// Text read as a number with the regional separator, x 10000, half to even;
// 0 for an empty (after trimming) or unreadable text.
Currency ValCurrency(const std::string& Text);
// General format, up to 15 significant digits, regional separator.
std::string CurrencyToText(Currency Amount);
bool StartsWithDigit(const std::string& Text);
// True when every character is 0-9 (so also for an empty text).
bool IsAllDigits(const std::string& Text);
// Empty when Text is blank; else PadLeft of the untrimmed Text to 4 with "0".
std::string PadZero4(const std::string& Text);
// Field N (1-based; N of 1 or less gives the first) of Text split at Separator;
// empty when Text has fewer fields.
std::string NthField(const std::string& Text, int N, const std::string& Separator);
// "RRGGBB" of a colour stored with red in the low byte: $E1FFFF gives "FFFFE1".
std::string ColorToRGBHex(uint32_t Colour);
// The stored form of a password: the framework's self-inverse substitution
// (::ScrambleText), so both sides read each other's stored texts.
std::string ScrambleText(const std::string& Text);
std::string UnscrambleText(const std::string& Text);

}  // namespace ZQ8Funcions

// $E1FFFF: light yellow, the default back colour of edit controls.
uint32_t DefaultEditBackColour();

// Font clean-up at program end: the maker's font files that the framework
// added at start-up, each removed once per entry, in this order (ltype.ttf only
// when ProgramFolder holds LTYPE.TTF). Paths are ProgramFolder + file name.
std::vector<std::string> ZQ8FontFilesToRemove(const std::string& ProgramFolder);
// Removes them one entry at a time through RemoveFontResource (the platform's
// removal of one registration of a font file), failures ignored. The program
// calls it once when it ends.
void RemoveZQ8Fonts(const std::string& ProgramFolder,
                    bool (*RemoveFontResource)(const std::string& Path));
