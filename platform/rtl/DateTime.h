#pragma once
#include <cstdint>
#include <string>

#include "platform/rtl/SysUtils.h"

// Days since 30 December 1899 with the time of day as the fraction; 0 means no date.
using TDateTime = double;

constexpr double MSecsPerDay = 86400000.0;
constexpr double UnixDateDelta = 25569.0;   // 1 January 1970

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);

// EncodeDate raises EConvertError "Invalid argument to date encode".
TDateTime EncodeDate(int year, int month, int day);
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
void DecodeDate(TDateTime date, int& year, int& month, int& day);
// EncodeTime raises EConvertError "Invalid argument to time encode".
TDateTime EncodeTime(int hour, int min, int sec, int msec);
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time);
void DecodeTime(TDateTime time, int& hour, int& min, int& sec, int& msec);
TDateTime EncodeDateTime(int year, int month, int day, int hour, int min, int sec, int msec);

TDateTime Date();
TDateTime Time();
TDateTime Now();
TDateTime DateOf(TDateTime dt);
TDateTime TimeOf(TDateTime dt);
int DayOfWeek(TDateTime dt);   // 1 = Sunday .. 7 = Saturday
TDateTime IncMonth(TDateTime dt, int months = 1);   // day clamped to the month's end

// Format letters: d dd ddd dddd ddddd dddddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz
// t tt c am/pm a/p ampm; "/" and ":" print the settings' separators; '...' and "..." are
// literals. 'm' right after an 'h' means minutes.
std::string FormatDateTime(const std::string& format, TDateTime dt);
std::string FormatDateTime(const std::string& format, TDateTime dt, const TFormatSettings& fs);
std::string DateToStr(TDateTime dt);
std::string TimeToStr(TDateTime dt);
std::string DateTimeToStr(TDateTime dt);   // time left out when it is midnight

// Reads dates in the order of FormatSettings.ShortDateFormat (d/m/y by default), with
// FormatSettings.DateSeparator; a two-digit year is taken in the 50-year window around
// the current year. StrToDate raises EConvertError "'%s' is not a valid date".
TDateTime StrToDate(const std::string& s);
bool TryStrToDate(const std::string& s, TDateTime& date);
TDateTime StrToDateDef(const std::string& s, TDateTime def);
// StrToTime raises EConvertError "'%s' is not a valid time".
TDateTime StrToTime(const std::string& s);
bool TryStrToTime(const std::string& s, TDateTime& time);
// StrToDateTime raises EConvertError "'%s' is not a valid date and time".
TDateTime StrToDateTime(const std::string& s);
bool TryStrToDateTime(const std::string& s, TDateTime& dt);

int64_t DateTimeToUnix(TDateTime dt);
TDateTime UnixToDateTime(int64_t seconds);
