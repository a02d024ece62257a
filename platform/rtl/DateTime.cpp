/*
 * Converts between a day count with a fractional time of day and calendar parts, text and Unix
 * seconds. Day 0 is 30/12/1899; in negative values the fraction still counts forward through the
 * day, so date and time are joined by subtraction there. DayNumber and MillisOfDay split a value,
 * rounding to the millisecond, and the decoding, formatting and Unix conversions build on them.
 * The scanners move a shared position through the text and hand their numbers to the TryEncode
 * functions for range checks. Current dates and the window for two-digit years come from the local
 * clock.
 */
#include "platform/rtl/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <sys/time.h>

namespace {

// Days from 1 January of year 1 (proleptic Gregorian) to the given date, 1/1/1 = 0.
int64_t DaysFromCivil(int y, int m, int d) {
    // January and February count as the end of the previous year, so the year starts in March and
    // a leap day falls last, where it shifts no other month.
    y -= m <= 2;
    // The adjustment makes the division round down for negative years, which keeps yoe within
    // 0..399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // The 153/5 factor yields the 31 and 30 day pattern from March on: 1 March gives 0, 1 April 31
    // and 1 January 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;   // days from 1970-01-01
}

// Reverses DaysFromCivil with the same March-based year. For z = 0 the era is 4, yoe 369 and doy
// 306, which comes back as 1/1/1970.
void CivilFromDays(int64_t z, int& y, int& m, int& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Taking the leap days out first lets a plain division by 365 find the year, even on the last
    // day of a leap year.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = int(doy - (153 * mp + 2) / 5 + 1);
    m = int(mp < 10 ? mp + 3 : mp - 9);
    y = int(yoe + era * 400 + (m <= 2));
}

const int64_t kDelta1970 = 25569;   // 1/1/1970 as a day count

// The time of day in milliseconds. Dates before 1899 keep the time as a positive
// fraction after the minus sign (-1.25 is 29/12/1899 06:00).
int64_t MillisOfDay(TDateTime dt) {
    if (!std::isfinite(dt)) return 0;
    double frac = std::fabs(dt - std::trunc(dt));
    int64_t ms = std::llround(frac * MSecsPerDay);
    // Rounding can reach a full day; the cap keeps the result a valid time. Callers that need the
    // next midnight make the same test and use 0 instead.
    if (ms >= 86400000) ms = 86399999;
    return ms;
}

int64_t DayNumber(TDateTime dt) {
    if (!std::isfinite(dt) || std::fabs(dt) > 1e15) return 0;
    // Round to the millisecond first so 0.99999999999 is the next day's midnight.
    double days = std::trunc(dt);
    double frac = std::fabs(dt - days);
    // The carry moves away from zero, as the next date does for positive values; it must use the
    // same rounding as the callers that reset the time to midnight.
    if (std::llround(frac * MSecsPerDay) >= 86400000) days += dt < 0 ? -1 : 1;
    return int64_t(days);
}

TDateTime Compose(int64_t day, int64_t msOfDay) {
    double f = double(msOfDay) / MSecsPerDay;
    // Day -1 with 21600000 ms becomes -1 - 0.25 = -1.25, the form MillisOfDay reads back as 06:00.
    return day >= 0 ? double(day) + f : double(day) - f;
}

int TwoDigitYear(int yy) {
    // The century that puts the year within the 50 years before and after the current one.
    std::time_t t = std::time(nullptr);
    std::tm tmv{};
    localtime_r(&t, &tmv);
    // If the current year is 2024 the window starts at 1974: 74 stays 1974, while 73 first becomes
    // 1973 and then moves to 2073.
    const int windowStart = tmv.tm_year + 1900 - 50;
    int y = yy + windowStart / 100 * 100;
    if (y < windowStart) y += 100;
    return y;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads up to `maxDigits` digits.
bool ReadNumber(const std::string& s, size_t& i, int& value, int& digits, int maxDigits = 4) {
    digits = 0;
    value = 0;
    // Digits past the limit stay unread, so the caller's next separator or end check meets them.
    // The small limits also keep value far from int overflow.
    while (i < s.size() && IsDigit(s[i]) && digits < maxDigits) {
        value = value * 10 + (s[i] - '0');
        ++i;
        ++digits;
    }
    return digits > 0;
}

void SkipBlanks(const std::string& s, size_t& i) {
    while (i < s.size() && s[i] == ' ') ++i;
}

// Order of day, month and year in ShortDateFormat: "dmy", "mdy" or "ymd".
std::string DateOrder(const std::string& fmt) {
    std::string order;
    for (char c : fmt) {
        char l = char(c | 0x20);
        // The first appearance of a letter fixes its place, so "dd/mm/yyyy" gives "dmy". A format
        // that lacks one of the three falls back to "dmy".
        if ((l == 'd' || l == 'm' || l == 'y') && order.find(l) == std::string::npos) order += l;
    }
    return order.size() == 3 ? order : "dmy";
}

bool ScanDate(const std::string& s, size_t& i, TDateTime& out, const TFormatSettings& fs) {
    int n[3] = {0, 0, 0}, nd[3] = {0, 0, 0};
    int count = 0;
    SkipBlanks(s, i);
    // After the loop count is the number of fields read. A missing separator ends the date without
    // an error and leaves i at the text that follows, such as a time; a separator without a number
    // after it fails.
    for (; count < 3; ++count) {
        if (count > 0) {
            SkipBlanks(s, i);
            if (i < s.size() && s[i] == fs.DateSeparator)
                ++i;
            else
                break;
            SkipBlanks(s, i);
        }
        if (!ReadNumber(s, i, n[count], nd[count], 4)) return false;
    }
    // One number is not a date. This is also what sends "14:30" on to the time scanner in
    // TryStrToDateTime when ':' is not the date separator.
    if (count < 2) return false;
    std::string order = DateOrder(fs.ShortDateFormat);
    int y = 0, m = 0, d = 0;
    if (count == 2) {
        // Day and month only: the current year.
        int yy, mm, dd;
        DecodeDate(Date(), yy, mm, dd);
        y = yy;
        std::string dm;
        for (char c : order)
            if (c != 'y') dm += c;
        // With the year removed, the order is "dm" or "md", and its first letter tells which
        // number is the day.
        d = dm[0] == 'd' ? n[0] : n[1];
        m = dm[0] == 'd' ? n[1] : n[0];
    } else {
        for (int k = 0; k < 3; ++k) {
            if (order[size_t(k)] == 'd') d = n[k];
            else if (order[size_t(k)] == 'm') m = n[k];
            else {
                y = n[k];
                // The digit count decides, not the value: "24" gets a century, but "0024" stays
                // year 24.
                if (nd[k] <= 2) y = TwoDigitYear(y);
            }
        }
    }
    return TryEncodeDate(y, m, d, out);
}

bool ScanTime(const std::string& s, size_t& i, TDateTime& out, const TFormatSettings& fs) {
    int h = 0, mi = 0, se = 0, ms = 0, digits = 0;
    SkipBlanks(s, i);
    if (!ReadNumber(s, i, h, digits, 2)) return false;
    if (i < s.size() && s[i] == fs.TimeSeparator) {
        ++i;
        if (!ReadNumber(s, i, mi, digits, 2)) return false;
        if (i < s.size() && s[i] == fs.TimeSeparator) {
            ++i;
            if (!ReadNumber(s, i, se, digits, 2)) return false;
            // The point is consumed only if a digit follows, so a trailing one is left for the
            // caller to refuse.
            if (i < s.size() && (s[i] == '.' || s[i] == fs.DecimalSeparator) && i + 1 < s.size() &&
                IsDigit(s[i + 1])) {
                ++i;
                // The digits are a decimal fraction, so short ones are scaled: ".5" becomes 500 ms
                // and ".05" becomes 50.
                if (!ReadNumber(s, i, ms, digits, 3)) return false;
                while (digits++ < 3) ms *= 10;
            }
        }
    } else {
        // An hour without minutes is refused, even with a marker, so "7 PM" does not parse.
        return false;
    }
    SkipBlanks(s, i);
    // am/pm markers.
    auto match = [&](const std::string& marker) {
        // An empty marker would match at any position and turn every time into an afternoon one.
        if (marker.empty() || s.size() - i < marker.size()) return false;
        if (AnsiCompareText(s.substr(i, marker.size()), marker) != 0) return false;
        i += marker.size();
        return true;
    };
    bool pm = match("PM") || match(fs.TimePMString);
    bool am = !pm && (match("AM") || match(fs.TimeAMString));
    if (am || pm) {
        // With a marker the hour must be 1..12. Twelve becomes 0 first, so 12 AM is hour 0 and 12
        // PM is 12.
        if (h < 1 || h > 12) return false;
        if (h == 12) h = 0;
        if (pm) h += 12;
    }
    return TryEncodeTime(h, mi, se, ms, out);
}

std::string Pad(int v, int width) {
    std::string s = std::to_string(v);
    if (int(s.size()) < width) s.insert(0, size_t(width) - s.size(), '0');
    return s;
}

bool StartsNoCase(const std::string& f, size_t i, const char* what) {
    // The pattern must be given in lower case. Setting bit 0x20 lowers letters and leaves '/'
    // unchanged, so "AM/PM" matches "am/pm".
    for (size_t k = 0; what[k]; ++k)
        if (i + k >= f.size() || char(f[i + k] | 0x20) != what[k]) return false;
    return true;
}

// Walks the format and appends to out. Specifiers that stand for a whole settings format call this
// again with depth + 1, and at depth 2 they add nothing, so a settings format that refers to
// itself still ends.
void AppendFormatted(std::string& out, const std::string& f, TDateTime dt, const TFormatSettings& fs,
                     int depth) {
    int y, mo, d, h, mi, s, ms;
    DecodeDate(dt, y, mo, d);
    DecodeTime(dt, h, mi, s, ms);
    bool ampm = false;
    // An am/pm marker anywhere switches the hours to 12-hour form.
    {
        // This needs its own pass because the hour usually comes before its marker. Quoted text is
        // skipped, and a nested format is examined on its own.
        char q = 0;
        for (size_t i = 0; i < f.size(); ++i) {
            if (q) { if (f[i] == q) q = 0; continue; }
            if (f[i] == '"' || f[i] == '\'') { q = f[i]; continue; }
            if (StartsNoCase(f, i, "am/pm") || StartsNoCase(f, i, "a/p") || StartsNoCase(f, i, "ampm"))
                ampm = true;
        }
    }
    bool lastWasHour = false;
    size_t i = 0;
    while (i < f.size()) {
        char c = f[i];
        char l = char(c | 0x20);
        // The run counts repeats of one letter in either case; other characters have a run of 1.
        size_t run = 1;
        while (i + run < f.size() && char(f[i + run] | 0x20) == l && (l >= 'a' && l <= 'z')) ++run;
        if (c == '"' || c == '\'') {
            size_t e = f.find(c, i + 1);
            // An unclosed quote takes the rest of the format as literal text.
            if (e == std::string::npos) e = f.size();
            out.append(f, i + 1, e - i - 1);
            i = e + 1;
            continue;
        }
        if (l == 'a' && (StartsNoCase(f, i, "am/pm") || StartsNoCase(f, i, "a/p") || StartsNoCase(f, i, "ampm"))) {
            if (StartsNoCase(f, i, "am/pm")) {
                // The case of the marker's first letter sets the case of the output; "ampm" uses
                // the settings' own strings instead.
                bool upper = f[i] == 'A';
                out += h < 12 ? (upper ? "AM" : "am") : (upper ? "PM" : "pm");
                i += 5;
            } else if (StartsNoCase(f, i, "a/p")) {
                bool upper = f[i] == 'A';
                out += h < 12 ? (upper ? "A" : "a") : (upper ? "P" : "p");
                i += 3;
            } else {
                out += h < 12 ? fs.TimeAMString : fs.TimePMString;
                i += 4;
            }
            continue;
        }
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        int hour12 = h % 12 == 0 ? 12 : h % 12;
        int hourShown = ampm ? hour12 : h;
        switch (l) {
            case 'y':
                out += run <= 2 ? Pad(y % 100, 2) : Pad(y, 4);
                lastWasHour = false;
                break;
            case 'm':
                // One or two m's after an hour mean minutes, so "hh:mm" shows minutes and "dd/mm"
                // the month. Longer runs remain month names.
                if (lastWasHour && run <= 2) {
                    out += run == 1 ? std::to_string(mi) : Pad(mi, 2);
                } else if (run == 1) {
                    out += std::to_string(mo);
                } else if (run == 2) {
                    out += Pad(mo, 2);
                } else if (run == 3) {
                    out += fs.ShortMonthNames[mo - 1];
                } else {
                    out += fs.LongMonthNames[mo - 1];
                }
                lastWasHour = false;
                break;
            case 'd':
                // One or two d's give the day number, three or four its name, five the short date
                // format and more the long one. DayOfWeek counts from 1, hence the - 1 for the
                // name arrays.
                if (run == 1) out += std::to_string(d);
                else if (run == 2) out += Pad(d, 2);
                else if (run == 3) out += fs.ShortDayNames[DayOfWeek(dt) - 1];
                else if (run == 4) out += fs.LongDayNames[DayOfWeek(dt) - 1];
                else if (run == 5 && depth < 2) AppendFormatted(out, fs.ShortDateFormat, dt, fs, depth + 1);
                else if (depth < 2) AppendFormatted(out, fs.LongDateFormat, dt, fs, depth + 1);
                lastWasHour = false;
                break;
            case 'h':
                out += run == 1 ? std::to_string(hourShown) : Pad(hourShown, 2);
                lastWasHour = true;
                break;
            case 'n':
                out += run == 1 ? std::to_string(mi) : Pad(mi, 2);
                lastWasHour = false;
                break;
            case 's':
                out += run == 1 ? std::to_string(s) : Pad(s, 2);
                lastWasHour = false;
                break;
            case 'z':
                out += run >= 3 ? Pad(ms, 3) : std::to_string(ms);
                lastWasHour = false;
                break;
            case 't':
                if (depth < 2)
                    AppendFormatted(out, run == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, dt, fs, depth + 1);
                lastWasHour = false;
                break;
            case 'c':
                if (depth < 2) {
                    AppendFormatted(out, fs.ShortDateFormat, dt, fs, depth + 1);
                    // At exact midnight the date stands alone, without a space or a time.
                    if (MillisOfDay(dt) != 0) {
                        out += ' ';
                        AppendFormatted(out, fs.LongTimeFormat, dt, fs, depth + 1);
                    }
                }
                lastWasHour = false;
                break;
            default:
                // lastWasHour is left as it is here, so a separator between "h" and "m" does not
                // turn the minutes into a month.
                if (c == '/') out += fs.DateSeparator;
                else if (c == ':') out += fs.TimeSeparator;
                else out += std::string(run, c);
                break;
        }
        i += run;
    }
}

}  // namespace

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
    // On failure date is left unwritten, so callers must test the result before using it.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    // The calendar count starts at 1970; the added offset moves it to day 0, so 30/12/1899 encodes
    // as 0.
    date = double(DaysFromCivil(year, month, day) + kDelta1970);
    return true;
}

TDateTime EncodeDate(int year, int month, int day) {
    TDateTime d;
    if (!TryEncodeDate(year, month, day, d)) throw EConvertError("Invalid argument to date encode");
    return d;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
    // Outside 1/1/0001 .. 31/12/9999 there is no calendar date: all parts 0.
    if (!std::isfinite(date) || date <= -693594.0 || date >= 2958466.0) {
        year = month = day = 0;
        return;
    }
    CivilFromDays(DayNumber(date) - kDelta1970, year, month, day);
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time) {
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    // The sum is at most 86399999, which fits an int, so the result stays below 1. 06:00 gives
    // 21600000 ms, or 0.25.
    time = double(((hour * 60 + min) * 60 + sec) * 1000 + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec) {
    TDateTime t;
    if (!TryEncodeTime(hour, min, sec, msec, t)) throw EConvertError("Invalid argument to time encode");
    return t;
}

void DecodeTime(TDateTime time, int& hour, int& min, int& sec, int& msec) {
    int64_t ms = MillisOfDay(time);
    // A fraction that rounds up to a whole day is the next midnight (DayNumber moved on).
    if (std::llround(std::fabs(time - std::trunc(time)) * MSecsPerDay) >= 86400000) ms = 0;
    msec = int(ms % 1000);
    ms /= 1000;
    sec = int(ms % 60);
    ms /= 60;
    min = int(ms % 60);
    hour = int(ms / 60);
}

TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec) {
    TDateTime d = EncodeDate(year, month, day);
    TDateTime t = EncodeTime(hour, min, sec, msec);
    // Before day 0 the time is subtracted: 29/12/1899 06:00 is -1 - 0.25 = -1.25. Adding it would
    // land on another day.
    return d >= 0 ? d + t : d - t;
}

TDateTime Now() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    std::time_t secs = tv.tv_sec;
    std::tm tmv{};
    localtime_r(&secs, &tmv);
    TDateTime d = EncodeDate(tmv.tm_year + 1900, tmv.tm_mon + 1, tmv.tm_mday);
    // A leap second reported as 60 is held at 59, because EncodeTime raises an error above that.
    return d + EncodeTime(tmv.tm_hour, tmv.tm_min, tmv.tm_sec > 59 ? 59 : tmv.tm_sec, int(tv.tv_usec / 1000));
}

TDateTime Date() { return std::trunc(Now()); }
TDateTime Time() { return TimeOf(Now()); }
TDateTime DateOf(TDateTime dt) { return double(DayNumber(dt)); }

TDateTime TimeOf(TDateTime dt) {
    int h, m, s, ms;
    DecodeTime(dt, h, m, s, ms);
    // Encoding the decoded parts gives a positive fraction below 1 even for negative input: -1.25
    // returns 0.25.
    return EncodeTime(h, m, s, ms);
}

int DayOfWeek(TDateTime dt) {
    if (!std::isfinite(dt) || std::fabs(dt) > 1e15) return 1;
    // Day 0 (30/12/1899) was a Saturday.
    int64_t n = DayNumber(dt);
    // The second modulo brings negative remainders into 0..6. Day 0 gives 6, returned as 7 for
    // Saturday, and day 1 gives 1 for Sunday.
    int r = int(((n - 1) % 7 + 7) % 7);   // 0 = Sunday
    return r + 1;
}

TDateTime IncMonth(TDateTime dt, int months) {
    int y, m, d;
    DecodeDate(dt, y, m, d);
    // Counting in whole months makes year changes fall out of the division. 31/1/2023 plus one
    // month gives 24277, so year 2023, month 2, and the day drops to 28. EncodeDate raises an
    // error if the year leaves 1..9999.
    int total = y * 12 + (m - 1) + months;
    y = total / 12;
    m = total % 12 + 1;
    if (d > DaysInMonth(y, m)) d = DaysInMonth(y, m);
    TDateTime nd = EncodeDate(y, m, d);
    int64_t ms = MillisOfDay(dt);
    return Compose(int64_t(nd), ms);
}

std::string FormatDateTime(const std::string& format, TDateTime dt) {
    return FormatDateTime(format, dt, FormatSettings);
}

std::string FormatDateTime(const std::string& format, TDateTime dt, const TFormatSettings& fs) {
    std::string out;
    // An empty format means "c", the short date followed by the time unless it is midnight.
    AppendFormatted(out, format.empty() ? std::string("c") : format, dt, fs, 0);
    return out;
}

std::string DateToStr(TDateTime dt) { return FormatDateTime("ddddd", dt); }
std::string TimeToStr(TDateTime dt) { return FormatDateTime("tt", dt); }
std::string DateTimeToStr(TDateTime dt) { return FormatDateTime("c", dt); }

bool TryStrToDate(const std::string& s, TDateTime& date) {
    size_t i = 0;
    TDateTime d;
    if (!ScanDate(s, i, d, FormatSettings)) return false;
    SkipBlanks(s, i);
    // Trailing text makes the whole conversion fail, and date is assigned only after this check,
    // so a failed call leaves it unchanged.
    if (i != s.size()) return false;
    date = d;
    return true;
}

TDateTime StrToDate(const std::string& s) {
    TDateTime d;
    if (!TryStrToDate(s, d)) throw EConvertError(Format("'%s' is not a valid date", s.c_str()));
    return d;
}

TDateTime StrToDateDef(const std::string& s, TDateTime def) {
    TDateTime d;
    return TryStrToDate(s, d) ? d : def;
}

bool TryStrToTime(const std::string& s, TDateTime& time) {
    size_t i = 0;
    TDateTime t;
    if (!ScanTime(s, i, t, FormatSettings)) return false;
    SkipBlanks(s, i);
    if (i != s.size()) return false;
    time = t;
    return true;
}

TDateTime StrToTime(const std::string& s) {
    TDateTime t;
    if (!TryStrToTime(s, t)) throw EConvertError(Format("'%s' is not a valid time", s.c_str()));
    return t;
}

bool TryStrToDateTime(const std::string& s, TDateTime& dt) {
    size_t i = 0;
    TDateTime d;
    // On failure the time scanner starts again from the beginning of the text, whatever position
    // ScanDate had reached.
    if (!ScanDate(s, i, d, FormatSettings)) {
        // A time alone.
        return TryStrToTime(s, dt);
    }
    SkipBlanks(s, i);
    if (i == s.size()) {
        dt = d;
        return true;
    }
    TDateTime t;
    // Scanning goes on from where the date stopped, so blanks are enough between the two parts.
    if (!ScanTime(s, i, t, FormatSettings)) return false;
    SkipBlanks(s, i);
    if (i != s.size()) return false;
    dt = d >= 0 ? d + t : d - t;
    return true;
}

TDateTime StrToDateTime(const std::string& s) {
    TDateTime dt;
    if (!TryStrToDateTime(s, dt))
        throw EConvertError(Format("'%s' is not a valid date and time", s.c_str()));
    return dt;
}

int64_t DateTimeToUnix(TDateTime dt) {
    int64_t day = DayNumber(dt);
    int64_t ms = MillisOfDay(dt);
    // DayNumber has already moved to the next day in this case, so the capped time must become 0
    // or the result would be almost a day late.
    if (std::llround(std::fabs(dt - std::trunc(dt)) * MSecsPerDay) >= 86400000) ms = 0;
    int64_t secs = ms / 1000;
    // Milliseconds are dropped and no time zone is applied; the value is taken as UTC.
    return (day - kDelta1970) * 86400 + secs;
}

TDateTime UnixToDateTime(int64_t seconds) {
    // Negative seconds round down to the earlier day: -1 gives day -1 and rest 86399, which is
    // 31/12/1969 23:59:59.
    int64_t day = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t rest = seconds - day * 86400;
    int64_t dayNumber = day + kDelta1970;
    return Compose(dayNumber, rest * 1000);
}
