/*
 * Supplies the text, number, date and colour helpers of the newer series, plus the list of font
 * files to unregister at program end. Several helpers only forward to the framework function of
 * the same name, and the leading "::" on those calls is essential: without it the function would
 * call itself endlessly. The others are worked out here, with ValInt and PadLeft serving as
 * building blocks for the date and padding functions. Nothing keeps state between calls. Lengths
 * and positions count bytes, as std::string does.
 */
#include "sqldb/ZQ8DefsFuncions.h"

#include <cstdio>

#include "core/ZQ7Funcions.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFiles.h"

namespace {

// The newer side's own pivot: 80 for every product, whatever the framework's is.
constexpr int kTwoDigitYearPivot = 80;

// A plain range test, so it does not depend on the locale and copes with negative char values,
// which the C isdigit does not allow.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

namespace ZQ8Funcions {

std::string RightStr(const std::string& Text, int Count) {
    if (Count <= 0) return "";
    if (static_cast<size_t>(Count) >= Text.size()) return Text;
    return Text.substr(Text.size() - static_cast<size_t>(Count));
}

// No length check is needed, as substr stops at the end of the text.
std::string LeftStr(const std::string& Text, int Count) {
    if (Count <= 0) return "";
    return Text.substr(0, static_cast<size_t>(Count));
}

std::string PadLeft(const std::string& Text, int Length, const std::string& Fill) {
    const size_t n = Length > 0 ? static_cast<size_t>(Length) : 0;
    if (Text.size() >= n) return Text.substr(0, n);
    const std::string fill = Fill.empty() ? std::string(" ") : Fill;
    // Rounds up to whole copies of the fill. "7" to length 4 with "0" needs 3 copies and gives
    // "0007"; with "ab" it needs 2 and gives "abab7", which is longer than Length.
    const size_t times = (n - Text.size() + fill.size() - 1) / fill.size();
    return ::Replicate(fill, static_cast<int32_t>(times)) + Text;
}

std::string PadRight(const std::string& Text, int Length, const std::string& Fill) {
    const size_t n = Length > 0 ? static_cast<size_t>(Length) : 0;
    if (Text.size() >= n) return Text.substr(0, n);
    const std::string fill = Fill.empty() ? std::string(" ") : Fill;
    std::string r = Text;
    while (r.size() < n) r += fill;
    return r;
}

std::string TrimBoth(const std::string& Text) {
    return ::TrimBoth(Text);
}

int32_t ValInt(const std::string& Text) {
    size_t i = 0;
    const size_t n = Text.size();
    while (i < n && Text[i] == ' ') ++i;
    bool negative = false;
    // Notes the sign and steps past it in one go, so "- 12abc" reads as -12.
    if (i < n && (Text[i] == '+' || Text[i] == '-')) negative = Text[i++] == '-';
    while (i < n && Text[i] == ' ') ++i;
    int64_t v = 0;
    bool any = false;
    while (i < n && IsDigit(Text[i])) {
        v = v * 10 + (Text[i++] - '0');
        any = true;
        // Tested after each digit, so v stays far below the 64-bit limit however long the text is.
        // 2147483647 passes, 2147483648 gives 0.
        if (v > INT32_MAX) return 0;
    }
    if (!any) return 0;
    return static_cast<int32_t>(negative ? -v : v);
}

std::string DateToYYYYMMDD(TDateTime D) {
    return ::DateToYYYYMMDD(D);
}

TDateTime YYYYMMDDToDate(const std::string& Text) {
    // Copy counts from 1: "20240305" is read as 2024, 3 and 5. A missing or unreadable part
    // becomes 0, which EncodeDate refuses.
    return EncodeDate(ValInt(Copy(Text, 1, 4)), ValInt(Copy(Text, 5, 2)), ValInt(Copy(Text, 7, 2)));
}

int DayOfDate(TDateTime D) { return ::DayOfDate(D); }
int MonthOfDate(TDateTime D) { return ::MonthOfDate(D); }
int YearOfDate(TDateTime D) { return ::YearOfDate(D); }

std::string ReplaceAll(const std::string& Text, const std::string& Old, const std::string& New,
                       bool IgnoreCase) {
    // An empty Old would match at every position, and with an empty New the loop below would never
    // end.
    if (Text.empty() || Old.empty() || Old == New) return Text;
    std::string r = Text;
    if (!IgnoreCase) return ::ReplaceAll(Text, Old, New);
    // Search a lower-cased twin of the text, kept in step with every replacement.
    std::string low = AnsiLowerCase(r);
    const std::string oldLow = AnsiLowerCase(Old);
    const std::string newLow = AnsiLowerCase(New);
    size_t p = low.find(oldLow);
    while (p != std::string::npos) {
        r.replace(p, Old.size(), New);
        // Positions found in low are applied to r, so both need the same edit. This relies on
        // lower-casing leaving the byte length unchanged.
        low.replace(p, Old.size(), newLow);
        // Skipping the inserted text stops a New that contains Old from being replaced again: "A"
        // to "ba" in "aXa" gives "baXa", resumes at 2 and ends as "baXba".
        p = low.find(oldLow, p + New.size());
    }
    return r;
}

TDateTime DMYToDate(const std::string& Text) {
    std::string s = Text;
    // The day is padded first because the next test expects the second slash at index 4. "5/3/81"
    // becomes "05/3/81", then "05/03/81", and the 8-character step makes it "05/03/1981"; with 80
    // as the year it would be 2080. A four-digit year makes 10 characters and skips that step.
    if (s.size() >= 2 && s[1] == '/') s = "0" + s;
    if (s.size() >= 5 && s[4] == '/') s = s.substr(0, 3) + "0" + s.substr(3);
    if (s.size() == 8)
        s = s.substr(0, 6) + (ValInt(s.substr(6, 2)) > kTwoDigitYearPivot ? "19" : "20") + s.substr(6);
    TDateTime d = 0;
    if (!TryReadRegionalDate(s, kTwoDigitYearPivot, d))
        throw EConvertError(Format("'%s' is not a valid date", s.c_str()));
    return d;
}

TDateTime TextToDateOrNow(const std::string& Text) {
    if (Text.empty()) return Now();
    // Only EConvertError is turned into the current moment; other exceptions pass through to the
    // caller.
    try {
        return DMYToDate(Text);
    } catch (const EConvertError&) {
        return Now();
    }
}

std::string DecimalSeparatorText() {
    return ::DecimalSeparatorText();
}

Currency ValCurrency(const std::string& Text) {
    return ::ValCurrency(::TrimBoth(Text));
}

std::string CurrencyToText(Currency Amount) {
    return ::CurrencyToText(Amount);
}

bool StartsWithDigit(const std::string& Text) {
    return !Text.empty() && IsDigit(Text[0]);
}

bool IsAllDigits(const std::string& Text) {
    for (char c : Text)
        if (!IsDigit(c)) return false;
    return true;
}

std::string PadZero4(const std::string& Text) {
    if (::TrimBoth(Text).empty()) return "";
    // "12" gives "0012", but "12345" is cut to "1234".
    return PadLeft(Text, 4, "0");
}

std::string NthField(const std::string& Text, int N, const std::string& Separator) {
    // The text is read followed by one separator, so the last field counts as
    // terminated like the others.
    std::string s = Text + Separator;
    // Each pass drops one leading field. For "a;b" the working text is "a;b;": N of 2 leaves "b;"
    // and gives "b", while N of 3 leaves nothing and gives "". An empty Separator matches at
    // position 0, so the result is empty.
    for (int i = 1; i < N; ++i) {
        size_t p = s.find(Separator);
        if (p == std::string::npos) return "";
        s = s.substr(p + Separator.size());
        if (s.empty()) return "";
    }
    size_t p = s.find(Separator);
    return p == std::string::npos ? s : s.substr(0, p);
}

std::string ColorToRGBHex(uint32_t Colour) {
    char buf[16];
    if (Colour <= 0xFFFFFF) {
        std::snprintf(buf, sizeof buf, "%02X%02X%02X", Colour & 0xFF, (Colour >> 8) & 0xFF,
                      (Colour >> 16) & 0xFF);
    } else {
        // Not a plain colour (a system colour index or the like): all four
        // bytes, lowest first, so nothing is silently dropped.
        std::snprintf(buf, sizeof buf, "%02X%02X%02X%02X", Colour & 0xFF, (Colour >> 8) & 0xFF,
                      (Colour >> 16) & 0xFF, (Colour >> 24) & 0xFF);
    }
    return buf;
}

std::string ScrambleText(const std::string& Text) {
    return ::ScrambleText(Text);
}

std::string UnscrambleText(const std::string& Text) {
    // The same call undoes the scrambling, which holds only while the substitution stays its own
    // inverse.
    return ::ScrambleText(Text);
}

}  // namespace ZQ8Funcions

uint32_t DefaultEditBackColour() {
    return 0xE1FFFF;
}

std::vector<std::string> ZQ8FontFilesToRemove(const std::string& ProgramFolder) {
    // ProgramFolder must end with its path separator, because file names are appended directly.
    const bool hasLtype = FileExists(ProgramFolder + "LTYPE.TTF");
    std::vector<std::string> files;
    // The repeated names are deliberate: Windows counts how often a font file was added, and each
    // removal undoes one. Without LTYPE.TTF both ltype.ttf entries drop out, leaving 13 of 15.
    for (const char* name : {"ZQ8PR9.FON", "ZQ8TW6.FON", "ZQ8FX7.FON", "ZQ8FX8.FON", "ZQ8FX9.FON",
                             "ZQ8FX8B.FON", "tahoma.ttf", "ABADIMT.ttf", "arnar.ttf",
                             "ean-13b.ttf", "tccm____.ttf", "ltype.ttf", "tccm____.ttf",
                             "tahoma.ttf", "ltype.ttf"}) {
        if (std::string(name) == "ltype.ttf" && !hasLtype) continue;
        files.push_back(ProgramFolder + name);
    }
    return files;
}

void RemoveZQ8Fonts(const std::string& ProgramFolder,
                    bool (*RemoveFontResource)(const std::string& Path)) {
    if (!RemoveFontResource) return;
    // A font that was never added (the six newer-series files) just fails.
    for (const std::string& file : ZQ8FontFilesToRemove(ProgramFolder)) RemoveFontResource(file);
}
