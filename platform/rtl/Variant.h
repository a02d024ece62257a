#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Currency.h"
#include "platform/rtl/DateTime.h"

enum TVarType {
    varEmpty, varNull, varSmallint, varInteger, varSingle, varDouble, varCurrency,
    varDate, varBoolean, varByte, varInt64, varString
};

// A value of one of the types above. Unassigned (empty) reads as 0, "" or false;
// Null converts only to text ("" through VarToStr) and raises EVariantError otherwise.
class Variant {
public:
    Variant() = default;
    Variant(bool v);
    Variant(int v);
    Variant(int64_t v);
    Variant(long long v) : Variant(int64_t(v)) {}
    Variant(unsigned v) : Variant(int64_t(v)) {}
    Variant(unsigned long v) : Variant(int64_t(v)) {}
    Variant(unsigned long long v) : Variant(int64_t(v)) {}
    Variant(float v) : Variant(Single(v)) {}
    Variant(double v);
    Variant(Currency v);
    Variant(std::string v);
    Variant(const char* v);

    static Variant Null();
    static Variant Date(TDateTime dt);
    static Variant Smallint(int16_t v);
    static Variant Byte(uint8_t v);
    static Variant Single(float v);

    TVarType VarType() const { return type_; }
    bool IsNull() const { return type_ == varNull; }
    bool IsEmpty() const { return type_ == varEmpty; }

    // Conversions raise EVariantError "Could not convert variant of type (%s) into type (%s)".
    std::string AsString() const;
    int64_t AsInt64() const;
    int AsInteger() const;
    double AsDouble() const;
    bool AsBoolean() const;
    Currency AsCurrency() const;
    TDateTime AsDate() const;

    // Null equals only Null; numbers compare by value; a text against a number compares
    // as numbers when the text reads as one; texts compare byte by byte.
    bool operator==(const Variant& other) const;
    bool operator!=(const Variant& other) const { return !(*this == other); }

private:
    int64_t ToInt64(TVarType target) const;
    TVarType type_ = varEmpty;
    int64_t i_ = 0;       // integers, booleans, currency raw value
    double d_ = 0;        // single, double, date
    std::string s_;
};

bool VarIsNull(const Variant& v);
bool VarIsEmpty(const Variant& v);
bool VarIsClear(const Variant& v);
bool VarIsNumeric(const Variant& v);
bool VarIsStr(const Variant& v);
std::string VarToStr(const Variant& v);   // Null and Empty -> ""
TVarType VarType(const Variant& v);
std::string VarTypeAsText(TVarType t);    // "Integer", "String", "Null" ...
Variant Null();
Variant Unassigned();

// The class library's percent formatting: "%" [index ":"] ["-"] [width] ["." precision] type,
// with "*" taking width or precision from the arguments and "%%" a percent sign. Types:
// d (integer, precision = minimum digits), u, x (hexadecimal), e (scientific), f (fixed,
// 2 decimals by default), g (general), n (fixed with thousand separators), m (money with
// the currency string), s (text, precision = maximum length), p (hexadecimal, 8 digits).
// Separators come from FormatSettings. A type that does not fit its argument, or a missing
// argument, raises EConvertError "Format '%s' invalid or incompatible with argument".
// Call as Format("%d de %s", {n, text}).
std::string Format(const std::string& format, const std::vector<Variant>& args);
