// expr/Funcions.cpp
#include "expr/Funcions.h"

#include <cmath>
#include <limits>

#include "core/ZQ7Funcions.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "expr/Avaluador.h"
#include "expr/CantLetras.h"
#include "expr/aliases.h"
#include "platform/db/DB.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The narrow test behind WholeArg: byte and 64-bit values do not pass, so AsInteger is read only
// from kinds that fit an int.
bool IsWholeKind(const TValor& v) { return v.VarType() == varSmallint || v.VarType() == varInteger; }
// The wider integer test, for places that read 64 bits or accept a byte.
bool IsIntegerKind(const TValor& v) {
    switch (v.VarType()) {
        case varSmallint: case varInteger: case varByte: case varInt64: return true;
        default: return false;
    }
}
bool IsFloatKind(const TValor& v) { return v.VarType() == varSingle || v.VarType() == varDouble; }
// Currency counts as numeric but as neither integer nor float, so functions that test only those
// two kinds refuse it.
bool IsNumericKind(const TValor& v) { return IsIntegerKind(v) || IsFloatKind(v) || v.VarType() == varCurrency; }

// The listing run an evaluator belongs to: its owner's owner.
TExprListingRun* ListingRunOf(TAvaluadorBasic* e) {
    // Each owner on the way is tested, and the cast yields nullptr when the outer one is no
    // listing run. Callers must therefore expect nullptr, for example with an evaluator that has
    // no owner.
    if (!e || !e->Owner() || !e->Owner()->Owner()) return nullptr;
    return dynamic_cast<TExprListingRun*>(e->Owner()->Owner());
}

}  // namespace

// The maximum comes before the minimum: "PAD", 3, 2 means at most three parameters and at least
// two.
TIdenBuiltin::TIdenBuiltin(TComponent* Owner, const std::string& Name, int Max, int Min) : TIdenFuncio(Owner) {
    NomIden = Name;
    MaxParams = Max;
    MinParams = Min;
}

// Throws on every call, so the lines after a failed test can count on the right kind. The message
// carries the function's name.
void TIdenBuiltin::WrongKind() const { throw TMathException(ExprOwnText(41007), 41007, NomIden); }

// Works because RegisterBuiltinFunctions makes the evaluator the owner of each function. With
// another kind of owner it returns nullptr, which the callers test.
TAvaluadorBasic* TIdenBuiltin::Evaluator() const { return dynamic_cast<TAvaluadorBasic*>(Owner()); }

std::string TIdenBuiltin::TextArg(int i) const {
    // The kind is tested before converting; AsString alone would let a number through as text.
    if (Arg(i).VarType() != varString) WrongKind();
    return Arg(i).AsString();
}

TDateTime TIdenBuiltin::DateArg(int i) const {
    // Only a real date passes. DTOS and DTOC, which also take 0 as "no date", go through
    // DateOrZero instead.
    if (Arg(i).VarType() != varDate) WrongKind();
    return Arg(i).AsDate();
}

int TIdenBuiltin::WholeArg(int i) const {
    if (!IsWholeKind(Arg(i))) WrongKind();
    return Arg(i).AsInteger();
}

double TIdenBuiltin::NumericArg(int i) const {
    // Takes integers, floats and currency, and hands them on as a double.
    if (!IsNumericKind(Arg(i))) WrongKind();
    return Arg(i).AsDouble();
}

// The name must be set in the constructor, because registration reads NomIden right after creating
// the object.
TIdenHoy::TIdenHoy(TComponent* Owner) : TIdenConstant(Owner) { NomIden = ExprOwnText(43008); }
TValor TIdenHoy::GetValue() { return TValor::Date(Date()); }

TIdenhora::TIdenhora(TComponent* Owner) : TIdenConstant(Owner) { NomIden = ExprOwnText(43010); }
TValor TIdenhora::GetValue() {
    TDateTime now = Now();
    // A date value counts days, with the time as its fraction. Taking away the whole days leaves
    // the time: 45000.75 becomes 0.75, which is 18:00.
    return TValor::Date(now - std::floor(now));
}

TIdenAhora::TIdenAhora(TComponent* Owner) : TIdenConstant(Owner) { NomIden = ExprOwnText(43009); }
TValor TIdenAhora::GetValue() { return TValor::Date(Now()); }

TIdenSTRTRAN::TIdenSTRTRAN(TComponent* o) : TIdenBuiltin(o, "STRTRAN", 3, -1) {}
TValor TIdenSTRTRAN::GetValue() { return ReplaceAll(TextArg(0), TextArg(1), TextArg(2)); }

TIdenDAYOFWEEK::TIdenDAYOFWEEK(TComponent* o) : TIdenBuiltin(o, "DAYOFWEEK", 1, -1) {}
// Takes a text in year-month-day form, not a date value; DIA_SEMANA is the one that takes a date,
// and it returns a name instead of a number.
TValor TIdenDAYOFWEEK::GetValue() { return TValor(DayOfWeek(YYYYMMDDToDate(TextArg(0)))); }

TIdenTrim::TIdenTrim(TComponent* o) : TIdenBuiltin(o, "TRIM", 1, -1) {}
// Cuts only the right end; LTRIM cuts the left and ALLTRIM both.
TValor TIdenTrim::GetValue() { return TrimRight(TextArg(0)); }

TIdenLTrim::TIdenLTrim(TComponent* o) : TIdenBuiltin(o, "LTRIM", 1, -1) {}
TValor TIdenLTrim::GetValue() { return TrimLeft(TextArg(0)); }

TIdenAllTrim::TIdenAllTrim(TComponent* o) : TIdenBuiltin(o, "ALLTRIM", 1, -1) {}
TValor TIdenAllTrim::GetValue() { return TrimBoth(TextArg(0)); }

namespace {
// PAD and PADL: the fill is repeated whole until the text is long enough.
template <class Pad>
TValor PadValue(const TIdenBuiltin& f, const std::string& text, int length, const TValor* fill, Pad pad) {
    (void)f;
    const std::string given = fill ? fill->AsString() : std::string();
    // A missing fill and an empty one both become a single blank, since repeating an empty text
    // could never reach the length.
    const std::string filler = given.empty() ? std::string(1, ' ') : given;
    return pad(text, static_cast<uint16_t>(length % 65536), filler);
}
}  // namespace

TIdenPad::TIdenPad(TComponent* o) : TIdenBuiltin(o, "PAD", 3, 2) {}
TValor TIdenPad::GetValue() {
    std::string text = TextArg(0);
    int length = WholeArg(1);
    // A length of zero or less is an error here, unlike in STR and LEFT, which answer with an
    // empty text.
    if (length <= 0) WrongKind();
    // Called only for its test of the kind; the result is dropped. PadValue reads the fill with
    // AsString and would not notice a number.
    if (NumParams >= 3) TextArg(2);
    return PadValue(*this, text, length, NumParams >= 3 ? &Arg(2) : nullptr, PadRight);
}

TIdenPadL::TIdenPadL(TComponent* o) : TIdenBuiltin(o, "PADL", 3, 2) {}
TValor TIdenPadL::GetValue() {
    std::string text = TextArg(0);
    int length = WholeArg(1);
    if (length <= 0) WrongKind();
    // As in PAD, this only makes sure that the fill is a text.
    if (NumParams >= 3) TextArg(2);
    return PadValue(*this, text, length, NumParams >= 3 ? &Arg(2) : nullptr, PadLeft);
}

namespace {
// A date argument, or the integer 0 standing for no date; -1 for anything else.
bool DateOrZero(const TValor& v, TDateTime& d) {
    // Returns false for other kinds and then leaves d unset, so callers must raise before reading
    // it.
    if (v.VarType() == varDate) {
        d = v.AsDate();
        return true;
    }
    // Only an integer zero means "no date"; a floating 0.0 is refused.
    if (IsIntegerKind(v) && v.AsInt64() == 0) {
        d = 0;
        return true;
    }
    return false;
}
}  // namespace

TIdenDTOS::TIdenDTOS(TComponent* o) : TIdenBuiltin(o, ExprOwnText(43000), 1, -1) {}
TValor TIdenDTOS::GetValue() {
    TDateTime d;
    if (!DateOrZero(Arg(0), d)) WrongKind();
    // A date value of 0 and the integer 0 both end up here as d == 0 and give an empty text
    // instead of a formatted day zero.
    return d == 0 ? std::string() : FormatDateTime("yyyymmdd", d);
}

TIdenDTOC::TIdenDTOC(TComponent* o) : TIdenBuiltin(o, "DTOC", 1, -1) {}
TValor TIdenDTOC::GetValue() {
    TDateTime d;
    if (!DateOrZero(Arg(0), d)) WrongKind();
    // Same rule for the empty date as DTOS, but with day first and a two-digit year, so the result
    // does not sort by date.
    return d == 0 ? std::string() : FormatDateTime("dd/mm/yy", d);
}

TIdenCTOD::TIdenCTOD(TComponent* o) : TIdenBuiltin(o, "CTOD", 1, -1) {}
TValor TIdenCTOD::GetValue() {
    std::string text = TrimBoth(TextArg(0));
    // An empty text or a bare "/ /" gives date 0, which DTOC turns back into an empty text, so an
    // empty date survives the round trip.
    if (text.empty() || text == "/ /") return TValor::Date(0);
    return TValor::Date(TextToDateOrNow(text));
}

TIdenRound::TIdenRound(TComponent* o) : TIdenBuiltin(o, ExprOwnText(43108), 2, 1) {}
TValor TIdenRound::GetValue() {
    long double number = NumericArg(0);
    // Without a second parameter the number is rounded to a whole.
    int decimals = 0;
    if (NumParams >= 2) {
        const TValor& d = Arg(1);
        if (IsWholeKind(d)) decimals = d.AsInteger();
        else if (d.VarType() == varString && TryStrToInt(Trim(d.AsString()), decimals)) {}
        else WrongKind();
    }
    // The power is held in single precision, as the stored listings expect.
    const long double power = static_cast<float>(std::pow(10.0, decimals));
    long double product = number * power;
    long double rounded;
    // Converting to a 64-bit integer is defined only within its range, so larger products take the
    // other branch.
    if (std::fabs(product) < static_cast<long double>(std::numeric_limits<int64_t>::max())) {
        // Adds a half and drops the fraction: 1.25 with one decimal becomes 12.5, then 13, and
        // ends as 1.3.
        rounded = static_cast<long double>(static_cast<int64_t>(product + 0.5L));
    } else {
        long double whole = std::trunc(product);
        // Rounds only the fraction and adds it to the whole part, without passing through an
        // integer type.
        rounded = whole + std::trunc(product - whole + 0.5L);
    }
    return static_cast<double>(rounded / power);
}

TIdenInt::TIdenInt(TComponent* o) : TIdenBuiltin(o, ExprOwnText(43109), 1, -1) {}
// Cuts towards zero, so -2.7 gives -2. The result is handed on as a double, not as an integer.
TValor TIdenInt::GetValue() { return std::trunc(NumericArg(0)); }

TIdenAbs::TIdenAbs(TComponent* o) : TIdenBuiltin(o, "ABS", 1, -1) {}
TValor TIdenAbs::GetValue() { return std::fabs(NumericArg(0)); }

TIdenSQRT::TIdenSQRT(TComponent* o) : TIdenBuiltin(o, ExprOwnText(43002), 1, -1) {}
TValor TIdenSQRT::GetValue() {
    // Narrower than NumericArg: currency, byte and 64-bit integers are refused.
    if (!IsWholeKind(Arg(0)) && !IsFloatKind(Arg(0))) WrongKind();
    return std::sqrt(Arg(0).AsDouble());
}

TIdenSTR::TIdenSTR(TComponent* o) : TIdenBuiltin(o, ExprOwnText(43006), 2, 1) {}
TValor TIdenSTR::GetValue() {
    // Any kind but text is accepted, in the form that AsString gives it.
    if (Arg(0).VarType() == varString) WrongKind();
    std::string text = Arg(0).AsString();
    if (NumParams < 2) return text;
    // A fractional length is cut, so 5.9 counts as 5; a negative one becomes 0 and gives an empty
    // text.
    int length = static_cast<int>(NumericArg(1));
    if (length < 0) length = 0;
    // A text that is too long keeps its left part: 12345 with length 3 gives "123". A shorter one
    // is filled on the left, so 42 with length 5 gets three blanks before it.
    if (static_cast<int>(text.size()) >= length) return text.substr(0, static_cast<size_t>(length));
    return std::string(static_cast<size_t>(length) - text.size(), ' ') + text;
}

TIdenCHR::TIdenCHR(TComponent* o) : TIdenBuiltin(o, "CHR", 1, 1) {}
TValor TIdenCHR::GetValue() {
    if (Arg(0).VarType() == varString) WrongKind();
    int64_t code = Arg(0).AsInt64();
    // A code outside one byte gives an empty text rather than an error or a wrapped character.
    if (code < 0 || code > 255) return std::string();
    return std::string(1, static_cast<char>(code));
}

TIdenVal::TIdenVal(TComponent* o) : TIdenBuiltin(o, ExprOwnText(43005), 1, -1) {}
TValor TIdenVal::GetValue() { return static_cast<double>(ValFloat(TextArg(0))); }

TIdenLEN::TIdenLEN(TComponent* o) : TIdenBuiltin(o, "LEN", 1, -1) {}
TValor TIdenLEN::GetValue() { return TValor(static_cast<int>(TextArg(0).size())); }

TIdenLEFT::TIdenLEFT(TComponent* o) : TIdenBuiltin(o, ExprOwnText(43007), 2, -1) {}
TValor TIdenLEFT::GetValue() {
    std::string text = TextArg(0);
    int64_t count;
    // A floating count is accepted and cut, so 2.9 takes two characters; other kinds must pass
    // WholeArg.
    if (IsFloatKind(Arg(1))) count = static_cast<int64_t>(std::trunc(Arg(1).AsDouble()));
    else count = WholeArg(1);
    // Must come before the conversion to size_t, where a negative count would turn into a huge one
    // and return the whole text.
    if (count <= 0) return std::string();
    return text.substr(0, static_cast<size_t>(count));
}

TIdenModul::TIdenModul(TComponent* o) : TIdenBuiltin(o, ExprOwnText(43001), 2, -1) {}
TValor TIdenModul::GetValue() {
    int64_t dividend;
    if (IsWholeKind(Arg(0))) dividend = Arg(0).AsInteger();
    else if (IsFloatKind(Arg(0)) && Arg(0).AsDouble() == std::trunc(Arg(0).AsDouble()) &&
             std::fabs(Arg(0).AsDouble()) <= 2147483647.0)
        dividend = static_cast<int64_t>(Arg(0).AsDouble());
    else WrongKind();
    int divisor = WholeArg(1);
    // Tested before the remainder, because an integer division by zero is undefined in C++.
    if (divisor == 0) throw EDivByZero("Division by zero");
    // The sign follows the dividend: -7 and 3 give -1. The 64-bit dividend also keeps the lowest
    // 32-bit integer with divisor -1 from overflowing.
    return TValor(static_cast<int>(dividend % divisor));
}

TIdenMes::TIdenMes(TComponent* o) : TIdenBuiltin(o, ExprOwnText(40078), 1, -1) {}
// Returns the name of the month, where MONTH returns its number. Months count from 1 and the array
// from 0, hence the - 1.
TValor TIdenMes::GetValue() { return FormatSettings.LongMonthNames[MonthOfDate(DateArg(0)) - 1]; }

TIdenMonth::TIdenMonth(TComponent* o) : TIdenBuiltin(o, ExprOwnText(43110), 1, -1) {}
TValor TIdenMonth::GetValue() { return TValor(MonthOfDate(DateArg(0))); }

TIdenYear::TIdenYear(TComponent* o) : TIdenBuiltin(o, ExprOwnText(43111), 1, -1) {}
TValor TIdenYear::GetValue() { return TValor(YearOfDate(DateArg(0))); }

TIdenDay::TIdenDay(TComponent* o) : TIdenBuiltin(o, ExprOwnText(43112), 1, -1) {}
TValor TIdenDay::GetValue() { return TValor(DayOfDate(DateArg(0))); }

TIdenDia_Semana::TIdenDia_Semana(TComponent* o) : TIdenBuiltin(o, "DIA_SEMANA", 1, -1) {}
// The day of the week also counts from 1, so it is lowered by one to index the names.
TValor TIdenDia_Semana::GetValue() { return FormatSettings.LongDayNames[DayOfWeek(DateArg(0)) - 1]; }

TIdenRight::TIdenRight(TComponent* o) : TIdenBuiltin(o, ExprOwnText(43113), 2, -1) {}
TValor TIdenRight::GetValue() {
    std::string text = TextArg(0);
    int64_t count;
    // The count must be at least 1 after cutting: 2.9 takes two characters, while 0.5 and 0 raise.
    // LEFT gives an empty text in those cases.
    if (IsFloatKind(Arg(1)) && Arg(1).AsDouble() >= 1) count = static_cast<int64_t>(std::trunc(Arg(1).AsDouble()));
    else if (IsWholeKind(Arg(1)) && Arg(1).AsInteger() > 0) count = Arg(1).AsInteger();
    else WrongKind();
    // Without this test the subtraction below would wrap round for a count longer than the text.
    // With "ABCDE" and 2 it starts at 3 and gives "DE".
    if (count >= static_cast<int64_t>(text.size())) return text;
    return text.substr(text.size() - static_cast<size_t>(count));
}

TIdenSubstr::TIdenSubstr(TComponent* o) : TIdenBuiltin(o, ExprOwnText(43114), 3, -1) {}
TValor TIdenSubstr::GetValue() {
    std::string text = TextArg(0);
    int start = WholeArg(1);
    // Positions count from 1, so zero and negative starts are errors.
    if (start <= 0) WrongKind();
    // Without a count the rest of the text.
    size_t count = std::string::npos;
    if (NumParams >= 3) {
        int c = WholeArg(2);
        if (c <= 0) WrongKind();
        count = static_cast<size_t>(c);
    }
    // A start behind the end gives an empty text; std::string::substr would throw for a position
    // beyond its size. With "ABCDE", 2 and 3, the call below takes three characters from index 1,
    // "BCD".
    if (static_cast<size_t>(start) > text.size()) return std::string();
    return text.substr(static_cast<size_t>(start) - 1, count);
}

TIdenAT::TIdenAT(TComponent* o) : TIdenBuiltin(o, "AT", 2, -1) {}
TValor TIdenAT::GetValue() {
    std::string search = TextArg(0), text = TextArg(1);
    // An empty search text counts as not found; find alone would report it at the first position.
    if (search.empty()) return TValor(0);
    size_t at = text.find(search);
    // The search text is the first parameter and positions count from 1, with 0 for not found: "B"
    // in "ABCB" gives 2.
    return TValor(at == std::string::npos ? 0 : static_cast<int>(at) + 1);
}

TIdenRAT::TIdenRAT(TComponent* o) : TIdenBuiltin(o, "RAT", 2, -1) {}
TValor TIdenRAT::GetValue() {
    std::string search = TextArg(0), text = TextArg(1);
    // An empty search text is placed just behind the last character, unlike in AT, which answers
    // 0.
    if (search.empty()) return TValor(static_cast<int>(text.size()) + 1);
    // Finds the last occurrence, so "B" in "ABCB" gives 4 where AT gives 2.
    size_t at = text.rfind(search);
    return TValor(at == std::string::npos ? 0 : static_cast<int>(at) + 1);
}

TIdenRECNO::TIdenRECNO(TComponent* o) : TIdenBuiltin(o, "RECNO", 0, -1) {}
TValor TIdenRECNO::GetValue() {
    TAvaluadorBasic* e = Evaluator();
    // Inside a listing run only the main table counts; if it is missing or closed the answer is 0,
    // without trying the aliases.
    if (TExprListingRun* run = ListingRunOf(e)) {
        TDataSet* main = run->MainTable();
        return TValor(main && main->Active() ? main->RecNo() : 0);
    }
    if (!e || !e->LlistaAliases || e->LlistaAliases->Count() == 0) return TValor(0);
    // Outside a run the first alias stands in for the main table, so the order of the alias list
    // decides which record number is returned.
    TDataSet* table = e->LlistaAliases->GetItem(0).DataSet;
    if (!table || !table->Active()) return TValor(0);
    return TValor(table->RecNo());
}

TIdenEOF::TIdenEOF(TComponent* o) : TIdenBuiltin(o, "EOF", 1, -1) {}
TValor TIdenEOF::GetValue() {
    std::string wanted = AnsiUpperCase(TextArg(0));
    TAvaluadorBasic* e = Evaluator();
    // With no table to ask, the answer is true, so a formula that tests for the end does not take
    // an unknown or closed table for one with records left.
    if (!e || !e->LlistaAliases) return TValor(true);
    for (int i = 0; i < e->LlistaAliases->Count(); ++i) {
        const TLlistaAliasItem& item = e->LlistaAliases->GetItem(i);
        // Both names are put in upper case for the comparison, and the first alias that matches
        // decides.
        if (AnsiUpperCase(item.Name) != wanted) continue;
        if (!item.DataSet || !item.DataSet->Active()) return TValor(true);
        return TValor(item.DataSet->Eof());
    }
    return TValor(true);
}

TIdenUPPER::TIdenUPPER(TComponent* o) : TIdenBuiltin(o, "UPPER", 1, -1) {}
// Reads the argument without testing its kind, so numbers and dates pass in their text form; LOWER
// does the same.
TValor TIdenUPPER::GetValue() { return FoldAccentsUpper(Arg(0).AsString()); }

TIdenLOWER::TIdenLOWER(TComponent* o) : TIdenBuiltin(o, "LOWER", 1, -1) {}
TValor TIdenLOWER::GetValue() { return AnsiLowerCase(Arg(0).AsString()); }

TIdenCANT_LETRAS::TIdenCANT_LETRAS(TComponent* o) : TIdenBuiltin(o, "CANT_LETRAS", 3, 2) {}
TValor TIdenCANT_LETRAS::GetValue() {
    TExprListingRun* run = ListingRunOf(Evaluator());
    // The language and the currencies come from the listing being run; an
    // evaluator of anything else has none to take them from.
    if (!run) throw Exception("CANT_LETRAS: amounts in words are spelt only while a listing runs");
    Currency amount;
    const TValor& a = Arg(0);
    // A text is read as a number first. A currency value is taken over directly in the next
    // branch, so it does not pass through a double.
    if (a.VarType() == varString) amount = Currency::FromDouble(static_cast<double>(ValFloat(a.AsString())));
    else if (a.VarType() == varCurrency) amount = a.AsCurrency();
    else if (IsNumericKind(a)) amount = Currency::FromDouble(a.AsDouble());
    else WrongKind();
    if (!IsIntegerKind(Arg(1))) WrongKind();
    const int line = Arg(1).AsInteger();
    int width = 55;
    if (NumParams >= 3) {
        if (!IsIntegerKind(Arg(2))) WrongKind();
        width = Arg(2).AsInteger();
        // AmountInWordsLine converts the width to an unsigned size, so a negative one must be
        // stopped here.
        if (width < 1) WrongKind();
    }

    // The listing counts languages from 0 and the words from 1: 0 is Spanish, 1 Catalan and 2
    // English. Higher numbers raise in AmountInWordsLine.
    int index = run->LanguageNumber() + 1;
    // In this program the third language is named by a setting. Unless that setting says English
    // in one of the accepted spellings, the amount is spelt in Spanish; a missing or closed table
    // or a missing field has the same effect.
    if (run->LanguageNumber() == 2 && ZQ7GLOB->ProgramCode == "YR") {
        std::string third;
        if (TLlistaAliases* aliases = run->RunAliases())
            if (TDataSet* settings = aliases->FindTable("YRINI"))
                if (settings->Active())
                    if (TField* f = settings->FindField("I_IDIOMA3")) third = AnsiUpperCase(Trim(f->AsString()));
        if (third != "ENGLISH" && third != "INGLES" && third != "ANGLES" && third != "INGL\xC9S" && third != "ANGL\xC8S")
            index = 1;
    }
    // Converts only when the data and the display differ in currency, and before spelling, because
    // the words, the rounding and the currency name all follow the currency shown.
    if (run->DataInEuros() && !run->ShownInEuros()) amount = EurosToPesetas(amount);
    else if (!run->DataInEuros() && run->ShownInEuros()) amount = PesetasToEuros(amount);
    return AmountInWordsLine(index, amount, run->ShownInEuros(), line, width);
}

TIdenNOMBRE_USUARIO::TIdenNOMBRE_USUARIO(TComponent* o) : TIdenBuiltin(o, "NOMBRE_USUARIO", 1, -1) {}
TValor TIdenNOMBRE_USUARIO::GetValue() {
    // Any standard exception ends as an empty text, so a failed lookup of the name does not stop
    // the formula.
    try {
        std::string code = Arg(0).AsString();
        TAvaluadorBasic* e = Evaluator();
        // An open users table among the aliases is preferred; UserNameOf is asked only when there
        // is none.
        TDataSet* users = e && e->LlistaAliases ? e->LlistaAliases->FindTable("ZQ7USU") : nullptr;
        if (users && users->Active()) {
            // The window's own position is put back afterwards.
            TField* codeField = users->FindField("U_CODIGO");
            TField* nameField = users->FindField("U_NOMBRE");
            if (!codeField || !nameField) return std::string();
            // Taken before the walk, since First and Next move the cursor that a window may share.
            TBookmark mark = users->GetBookmark();
            std::string name;
            // Keeps linked controls from following each step of the walk; every way out from here
            // has to enable them again.
            users->DisableControls();
            try {
                // The users table is small; any dataset can be walked.
                for (users->First(); !users->Eof(); users->Next())
                    if (codeField->AsString() == code) {
                        // The first record with the code wins. If none matches, name stays empty
                        // and is returned so.
                        name = nameField->AsString();
                        break;
                    }
                // Goes back before the controls are enabled, so they show the original record
                // again.
                users->GotoBookmark(mark);
            } catch (...) {
                users->EnableControls();
                // Passed on after enabling the controls; the outer handler turns standard
                // exceptions into the empty text.
                throw;
            }
            users->EnableControls();
            return name;
        }
        // Without the table only codes of one character can be looked up.
        if (code.size() != 1) return std::string();
        return UserNameOf(code[0]);
    } catch (const std::exception&) {
        return std::string();
    }
}

TIdenES_NULO::TIdenES_NULO(TComponent* o) : TIdenBuiltin(o, "ES_NULO", 1, 1) {}
TValor TIdenES_NULO::GetValue() {
    // The parameter is the name of a field as text, not its value: either "FIELD" or
    // "ALIAS.FIELD", split at the first dot.
    std::string arg = TextArg(0), alias, field = arg;
    size_t dot = arg.find('.');
    if (dot != std::string::npos) {
        alias = AnsiUpperCase(arg.substr(0, dot));
        field = arg.substr(dot + 1, 1000);
    }
    TAvaluadorBasic* e = Evaluator();
    if (!e || !e->LlistaAliases) return TValor(false);
    for (int i = 0; i < e->LlistaAliases->Count(); ++i) {
        const TLlistaAliasItem& item = e->LlistaAliases->GetItem(i);
        if (!alias.empty() && item.Name != alias) continue;
        // Without an alias all tables are tried in list order, and the first one that has the
        // field answers.
        if (!item.DataSet) continue;
        // A field counts as null when its text is empty, so an empty string and a missing value
        // look the same. A field found nowhere gives false.
        if (TField* f = item.DataSet->FindField(field)) return TValor(f->AsString().empty());
    }
    return TValor(false);
}

// Creates each function with the evaluator as owner, which Evaluator() and the search for the
// listing run depend on. A new built-in needs its own line here before formulas can find it.
void RegisterBuiltinFunctions(TAvaluadorBasic& e) {
    // Registers under the name set by the constructor. Names ignore case and a duplicate raises
    // EListError, so two functions must not share a name, even through the texts of ExprOwnText.
    auto add = [&](TIdentificador* ident) { e.AddIdentifier(ident->NomIden, ident); };
    add(new TIdenVerdader(&e));
    add(new TIdenFals(&e));
    add(new TIdenHoy(&e));
    add(new TIdenhora(&e));
    add(new TIdenAhora(&e));
    add(new TIdenSTRTRAN(&e));
    add(new TIdenDAYOFWEEK(&e));
    add(new TIdenTrim(&e));
    add(new TIdenLTrim(&e));
    add(new TIdenPad(&e));
    add(new TIdenPadL(&e));
    add(new TIdenDTOS(&e));
    add(new TIdenDTOC(&e));
    add(new TIdenCTOD(&e));
    add(new TIdenAllTrim(&e));
    add(new TIdenRound(&e));
    add(new TIdenInt(&e));
    add(new TIdenAbs(&e));
    add(new TIdenSQRT(&e));
    add(new TIdenSTR(&e));
    add(new TIdenCHR(&e));
    add(new TIdenVal(&e));
    add(new TIdenLEN(&e));
    add(new TIdenLEFT(&e));
    add(new TIdenModul(&e));
    add(new TIdenMes(&e));
    add(new TIdenMonth(&e));
    add(new TIdenYear(&e));
    add(new TIdenDia_Semana(&e));
    add(new TIdenDay(&e));
    add(new TIdenRight(&e));
    add(new TIdenSubstr(&e));
    add(new TIdenRAT(&e));
    add(new TIdenAT(&e));
    add(new TIdenRECNO(&e));
    add(new TIdenEOF(&e));
    add(new TIdenUPPER(&e));
    add(new TIdenLOWER(&e));
    add(new TIdenCANT_LETRAS(&e));
    add(new TIdenES_NULO(&e));
}
