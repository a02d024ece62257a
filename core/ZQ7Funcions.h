// core/ZQ7Funcions.h
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"

struct TSearchRec;  // platform/win/WinFiles.h

// The framework's general helpers: texts, numbers, money, dates, file names.
// Texts are Windows-1252 bytes, positions count from 1. Money is a Currency
// (amount x 10000). A date is a TDateTime, 0 meaning no date. Dates travel
// between layers as "yyyymmdd" and are shown day/month/year with the regional
// separator. None of these functions keeps state.

// ---- Texts -----------------------------------------------------------------

std::string RightStr(const std::string& S, uint16_t N);
std::string LeftStr(const std::string& S, uint16_t N);
// Fill is repeated whole in front of S while the result is shorter than N (an
// empty Fill is one blank), so a long Fill can overshoot N; an S of N or more
// characters is cut to its first N.
std::string PadLeft(const std::string& S, uint16_t N, const std::string& Fill);
std::string PadRight(const std::string& S, uint16_t N, const std::string& Fill);
// Drops leading and trailing bytes of code 32 or below.
std::string TrimBoth(const std::string& S);
std::string Replicate(const std::string& S, int32_t N);
// Case-sensitive; the search resumes after each inserted New, so text the
// replacement produced is never searched again.
std::string ReplaceAll(const std::string& S, const std::string& Old, const std::string& New);
// Comparison key: accented vowels (and y) lose their accents, then upper case.
std::string FoldAccentsUpper(const std::string& S);
// Prefix + Word; with Elide and a Word starting with a plain vowel, the word
// "de" of Prefix becomes "d'" (Catalan contraction).
std::string JoinWithArticle(bool Elide, const std::string& Prefix, const std::string& Word);
bool StartsWithDigit(const std::string& S);
// Company or exercise code of two characters: "5" -> "05", "005" -> "05".
std::string NormalizeTwoDigitCode(const std::string& S);
// A user's condition in formula syntax: upper case, ' -> ", Y/I -> AND,
// O -> OR, == -> =, quoted literals untouched.
std::string TranslateConditionWords(const std::string& S);
// A title usable as a file name (31 characters at most, no / \ ? * [ ]).
std::string CleanFileName(const std::string& S);
// "$" escapes that make any text usable inside a file name, and the inverse.
std::string EscapeFileName(const std::string& S);
std::string UnescapeFileName(const std::string& S);
// Stored form of short secrets (user passwords, values on command lines): a
// fixed self-inverse byte substitution, see ZQ7Funcions.cpp. Unscramble is the
// same substitution applied again. The newer side's ZQ8Funcions::ScrambleText
// uses this very table, because both sides read each other's stored texts.
std::string ScrambleText(const std::string& S);
std::string UnscrambleText(const std::string& S);

// ---- Numbers and money -----------------------------------------------------

// Lenient integer: blanks, optional sign, blanks, digits; anything after the
// digits is ignored. 0 without digits or beyond 32 bits. Never raises.
int32_t ValInt(const std::string& S);
// The number with the regional decimal separator (no thousands separators);
// 0 when empty or unreadable. Never raises.
long double ValFloat(const std::string& S);
// ValFloat x 10000 rounded half to even; 0 when unreadable or out of range.
Currency ValCurrency(const std::string& S);
// General format, up to 15 significant digits, regional decimal separator,
// no trailing zeros: 12.5 gives "12,5".
std::string CurrencyToText(Currency C);
// Halves away from zero; Decimals of 4 or more leave C as it is.
Currency RoundCurrency(Currency C, uint16_t Decimals);
// At 166.386 pesetas a euro, rounded half to even at the fourth decimal.
Currency PesetasToEuros(Currency C);
Currency EurosToPesetas(Currency C);
std::string DecimalSeparatorText();
std::string ThousandSeparatorText();
// "+12,5%", "- 3 %": sign first, "%" last, digits with one decimal separator.
bool IsSignedPercentText(const std::string& S);

// ---- Dates and times -------------------------------------------------------

// 25 when the global data module's program name is "VELMORA", else 80.
// A two-digit year above the pivot is 19YY, otherwise 20YY.
int TwoDigitYearPivot();
// "dd/mm/yyyy" with the regional separator; the century comes from the pivot,
// not from D (so a date outside the pivot's window shows inside it). Empty for 0.
std::string DateToText(TDateTime D);
// Reads "d/m/yy", "dd/mm/yyyy" and the like (day, month, year in the regional
// order). EConvertError when S is not a date.
TDateTime ShortTextToDate(const std::string& S);
TDateTime ShortTextToDateDef(const std::string& S, TDateTime Default);
// ShortTextToDate, or the current date and time when S is empty or unreadable.
TDateTime TextToDateOrNow(const std::string& S);
// The regional short-date reader under both sides' helpers: numbers separated
// by FormatSettings.DateSeparator in FormatSettings.ShortDateFormat's order.
// A year of one or two digits takes its century from Pivot (above it 19YY,
// else 20YY); longer years are taken as written. Blanks around the numbers are
// allowed. Returns false when the text is not a valid date.
bool TryReadRegionalDate(const std::string& S, int Pivot, TDateTime& Result);
// "yyyymmdd"; 0 gives "18991230".
std::string DateToYYYYMMDD(TDateTime D);
// EConvertError for an impossible date, the empty text included.
TDateTime YYYYMMDDToDate(const std::string& S);
int DayOfDate(TDateTime D);
int MonthOfDate(TDateTime D);
int YearOfDate(TDateTime D);
// "hh:mm"; empty for 0.
std::string TimeToHHMM(TDateTime T);
// "h:mm" or "hh:mm"; EConvertError for non-numeric or out-of-range parts.
TDateTime HHMMToTime(const std::string& S);

// ---- Files and process -----------------------------------------------------

// The temporary folder as the platform reports it, with its trailing delimiter
// (a native path here; every file function accepts it).
std::string TempFolder();
// The modification time of a file found by FindFirst/FindNext.
TDateTime FoundFileDateTime(const TSearchRec& Found);
// True while the Alt key is held down. The window layer installs the test
// (AltKeyDownHook); without windows it is false.
bool AltKeyDown();
extern bool (*AltKeyDownHook)();
// Ends the process at once with exit code 1, no clean-up.
[[noreturn]] void TerminateSelf();
// The start-up trace: Text (cut to 98 characters) and CR LF appended to
// "C:\KORVO\HISTRACE.TXT" only when someone put that file in place; after
// one failed opening nothing more is tried in the run.
void TraceLine(const std::string& Text);
// Tracing tried again (tests).
void ResetTraceLine();

// ---- Datasets ----------------------------------------------------------------

class TDataSet;  // platform/db/DB.h
// Puts DataSet into edit state, retrying a refused Edit (a record locked by
// another user) until 0.00012 days (10.368 s) have passed since Start. Every
// failure is swallowed: the caller tests the state afterwards.
void RetryEdit(TDataSet& DataSet, TDateTime Start);

// ---- XML documents -----------------------------------------------------------

class TXMLDocument;  // platform/xml/XMLDoc.h
// A new document: version "1.0", encoding "ISO-8859-1", nodes indented by eight
// blanks, automatic node creation, indentation and saving.
void SetXmlDocumentDefaults(TXMLDocument& Doc);
// The name of the second top-level node (the first is the declaration) and
// the text of its child "VERSION" (empty without one). Raises on a document
// with fewer than two top-level nodes.
void ReadXmlRootAndVersion(const TXMLDocument& Doc, std::string& RootName, std::string& Version);
