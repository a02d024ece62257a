/*
 * Converts a tagged value between numbers, text, dates, booleans and money, and compares two such
 * values. Constructors and factories set the tag together with the field that goes with it, and
 * the conversions switch on that tag to choose what to read. CastError is the shared failure exit:
 * it throws and never returns, which is why cases ending in it need no return of their own.
 * AsInteger and AsInt64 both go through ToInt64, and equality is built on the conversions, so a
 * change to one of them also changes which values count as equal.
 */
#include "platform/rtl/Variant.h"

#include <cmath>
#include <limits>

namespace {

[[noreturn]] void CastError(TVarType from, TVarType to) {
    throw EVariantError(Format("Could not convert variant of type (%s) into type (%s)",
                               VarTypeAsText(from).c_str(), VarTypeAsText(to).c_str()));
}

// Booleans are left out because they convert to -1 rather than their stored 1; callers that want
// them add varBoolean themselves.
bool IsIntType(TVarType t) {
    return t == varSmallint || t == varInteger || t == varByte || t == varInt64;
}

// Banker's rounding, as the variant conversions to integer do.
int64_t RoundEven(double v, TVarType from, TVarType to) {
    double r = std::nearbyint(v);   // default rounding mode: half to even
    // The upper test uses >= because the bound is 2^63, one above the largest int64_t, while -2^63
    // itself fits. Casting a double outside this range would be undefined behaviour.
    if (!std::isfinite(r) || r < -9.2233720368547758e18 || r >= 9.2233720368547758e18) CastError(from, to);
    return int64_t(r);
}

}  // namespace

Variant::Variant(bool v) : type_(varBoolean), i_(v ? 1 : 0) {}
Variant::Variant(int v) : type_(varInteger), i_(v) {}
Variant::Variant(int64_t v) : type_(varInt64), i_(v) {}
Variant::Variant(double v) : type_(varDouble), d_(v) {}
Variant::Variant(Currency v) : type_(varCurrency), i_(v.Raw) {}
Variant::Variant(std::string v) : type_(varString), s_(std::move(v)) {}
// A null pointer becomes an empty text, not a Null variant.
Variant::Variant(const char* v) : type_(varString), s_(v ? v : "") {}

Variant Variant::Null() {
    Variant v;
    v.type_ = varNull;
    return v;
}

Variant Variant::Date(TDateTime dt) {
    Variant v;
    v.type_ = varDate;
    v.d_ = dt;
    return v;
}

Variant Variant::Smallint(int16_t x) {
    Variant v;
    v.type_ = varSmallint;
    v.i_ = x;
    return v;
}

Variant Variant::Byte(uint8_t x) {
    Variant v;
    v.type_ = varByte;
    v.i_ = x;
    return v;
}

Variant Variant::Single(float x) {
    Variant v;
    v.type_ = varSingle;
    v.d_ = x;
    return v;
}

std::string Variant::AsString() const {
    switch (type_) {
        case varEmpty: return std::string();
        case varNull: CastError(varNull, varString);
        case varBoolean: return i_ ? "True" : "False";
        case varCurrency: return CurrToStr(Currency::FromRaw(i_));
        case varDate: return DateTimeToStr(d_);
        // A single is stored widened to double, so 15 digits would show its noise: 0.1f would
        // print as 0.100000001490116. Seven digits give 0.1.
        case varSingle: return FloatToStrF(d_, ffGeneral, 7, 0);
        case varDouble: return FloatToStr(d_);
        case varString: return s_;
        default: return IntToStr(i_);
    }
}

double Variant::AsDouble() const {
    switch (type_) {
        case varEmpty: return 0;
        case varNull: CastError(varNull, varDouble);
        case varCurrency: return Currency::FromRaw(i_).ToDouble();
        case varSingle:
        case varDouble:
        case varDate: return d_;
        case varString: {
            double v;
            if (TryStrToFloat(s_, v)) return v;
            // A date text converts to its day count.
            TDateTime dt;
            if (TryStrToDateTime(s_, dt)) return dt;
            CastError(varString, varDouble);
        }
        // True converts to -1 in numeric conversions although i_ holds 1.
        case varBoolean: return i_ ? -1.0 : 0.0;
        default: return double(i_);
    }
}

// The target type serves only the error message; range checks for narrower types are up to the
// caller, as in AsInteger.
int64_t Variant::ToInt64(TVarType target) const {
    switch (type_) {
        case varEmpty: return 0;
        case varNull: CastError(varNull, target);
        case varBoolean: return i_ ? -1 : 0;
        // Raw counts ten-thousandths, so dividing the amount by 10000 leaves the whole units in
        // Raw: 12 is held as 120000 and yields 12.
        case varCurrency: return (Currency::FromRaw(i_) / 10000).Raw;
        case varSingle:
        case varDouble:
        case varDate: return RoundEven(d_, type_, target);
        case varString: {
            int64_t v;
            // The integer reading comes first because it keeps digits that a double would lose
            // above 2^53. Only then is a text like "2.5" read as a float and rounded, here to 2.
            if (TryStrToInt64(s_, v)) return v;
            double d;
            if (TryStrToFloat(s_, d)) return RoundEven(d, varString, target);
            CastError(varString, target);
        }
        default: return i_;
    }
}

int64_t Variant::AsInt64() const { return ToInt64(varInt64); }

int Variant::AsInteger() const {
    int64_t v = ToInt64(varInteger);
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max())
        CastError(type_, varInteger);
    return int(v);
}

bool Variant::AsBoolean() const {
    switch (type_) {
        case varEmpty: return false;
        case varNull: CastError(varNull, varBoolean);
        case varSingle:
        case varDouble:
        case varDate: return d_ != 0;
        case varString: {
            if (SameText(s_, "True")) return true;
            if (SameText(s_, "False")) return false;
            double d;
            // Any other numeric text is true when nonzero; text that is no number, the empty one
            // included, raises the cast error.
            if (TryStrToFloat(s_, d)) return d != 0;
            CastError(varString, varBoolean);
        }
        default: return i_ != 0;
    }
}

Currency Variant::AsCurrency() const {
    switch (type_) {
        case varEmpty: return Currency();
        case varNull: CastError(varNull, varCurrency);
        case varCurrency: return Currency::FromRaw(i_);
        case varSingle:
        case varDouble:
        case varDate:
            // An amount too large for Currency is reported as a failed cast, like the other
            // conversions here, instead of letting EOverflow out.
            try {
                return Currency::FromDouble(d_);
            } catch (const EOverflow&) {
                CastError(type_, varCurrency);
            }
        case varString: {
            Currency c;
            if (TryStrToCurr(s_, c)) return c;
            CastError(varString, varCurrency);
        }
        case varBoolean: return Currency::FromInt(i_ ? -1 : 0);
        default:
            // Checked before the scaling by 10000, which could otherwise overflow: the largest
            // whole amount let through is 922337203685477.
            if (i_ > INT64_MAX / 10000 || i_ < INT64_MIN / 10000) CastError(type_, varCurrency);
            return Currency::FromInt(i_);
    }
}

TDateTime Variant::AsDate() const {
    switch (type_) {
        case varEmpty: return 0;
        case varNull: CastError(varNull, varDate);
        case varString: {
            TDateTime dt;
            // The date reading is tried before the number, the reverse of AsDouble, so a text that
            // both parsers accept is taken as a date here.
            if (TryStrToDateTime(s_, dt)) return dt;
            double d;
            if (TryStrToFloat(s_, d)) return d;
            CastError(varString, varDate);
        }
        default: return AsDouble();
    }
}

bool Variant::operator==(const Variant& o) const {
    // Null has to be settled first, because the conversions used below throw on it.
    if (type_ == varNull || o.type_ == varNull) return type_ == o.type_;
    if (type_ == varEmpty && o.type_ == varEmpty) return true;
    if (type_ == varString && o.type_ == varString) return s_ == o.s_;
    if (type_ == varEmpty || o.type_ == varEmpty) {
        const Variant& other = type_ == varEmpty ? o : *this;
        if (other.type_ == varString) return other.s_.empty();
        // Unassigned equals anything that converts to zero, such as 0 or False.
        return other.AsDouble() == 0;
    }
    // Compared as integers, since doubles would merge neighbours above 2^53. A boolean takes part
    // as -1 or 0, so True equals -1 and not 1.
    if ((IsIntType(type_) || type_ == varBoolean) && (IsIntType(o.type_) || o.type_ == varBoolean))
        return AsInt64() == o.AsInt64();
    if (type_ == varCurrency && o.type_ == varCurrency) return i_ == o.i_;
    if (type_ == varString || o.type_ == varString) {
        const Variant& str = type_ == varString ? *this : o;
        const Variant& num = type_ == varString ? o : *this;
        // A boolean matches its word first, then its number, so True equals both "True" and "-1".
        if (num.type_ == varBoolean) return SameText(str.s_, num.AsString()) || [&] {
            double d;
            return TryStrToFloat(str.s_, d) && d == num.AsDouble();
        }();
        double d;
        if (!TryStrToFloat(str.s_, d)) return false;
        return d == num.AsDouble();
    }
    return AsDouble() == o.AsDouble();
}

bool VarIsNull(const Variant& v) { return v.IsNull(); }
bool VarIsEmpty(const Variant& v) { return v.IsEmpty(); }
bool VarIsClear(const Variant& v) { return v.IsEmpty(); }
// Goes by type alone: a text of digits and a date are not numeric, though AsDouble converts both.
bool VarIsNumeric(const Variant& v) {
    TVarType t = v.VarType();
    return IsIntType(t) || t == varSingle || t == varDouble || t == varCurrency || t == varBoolean;
}
bool VarIsStr(const Variant& v) { return v.VarType() == varString; }

std::string VarToStr(const Variant& v) { return v.IsNull() ? std::string() : v.AsString(); }
TVarType VarType(const Variant& v) { return v.VarType(); }

std::string VarTypeAsText(TVarType t) {
    switch (t) {
        case varEmpty: return "Empty";
        case varNull: return "Null";
        case varSmallint: return "Smallint";
        case varInteger: return "Integer";
        case varSingle: return "Single";
        case varDouble: return "Double";
        case varCurrency: return "Currency";
        case varDate: return "Date";
        case varBoolean: return "Boolean";
        case varByte: return "Byte";
        case varInt64: return "Int64";
        case varString: return "String";
    }
    return "Unknown";
}

Variant Null() { return Variant::Null(); }
Variant Unassigned() { return Variant(); }
