#pragma once
#include <cstdint>
#include <string>
#include "platform/rtl/Exceptions.h"

// Types of values that travel between the program and a SQL server. Texts are
// Windows-1252 bytes, dates are day counts from 30 Dec 1899 (time as the
// fraction), money is the amount x 10000.
enum class TSqlDataType : uint8_t {
    Unknown, Text, Integer, Int64, Money, Float, Date, DateTime, Time, Memo, Blob, Boolean
};

struct TSqlValue {
    TSqlDataType Type = TSqlDataType::Unknown;
    bool IsNull = true;
    int64_t Int = 0;      // integers, booleans, money raw (x 10000)
    double Float = 0;     // floats, dates and times
    std::string Text;     // texts, memos, blobs

    static TSqlValue Null(TSqlDataType type = TSqlDataType::Unknown);
    static TSqlValue FromText(std::string s);
    static TSqlValue FromInteger(int64_t v);
    static TSqlValue FromInt64(int64_t v);
    static TSqlValue FromMoney(int64_t raw);
    static TSqlValue FromFloat(double v);
    static TSqlValue FromDate(double v);
    static TSqlValue FromDateTime(double v);
    static TSqlValue FromTime(double v);
    static TSqlValue FromMemo(std::string s);
    static TSqlValue FromBlob(std::string bytes);
    static TSqlValue FromBoolean(bool v);

    // Conversions for reading; a Null reads as 0 or the empty text.
    std::string AsString() const;
    int64_t AsInt64() const;
    double AsFloat() const;
    int64_t AsMoneyRaw() const;
    double AsDateTime() const;
};

// What went wrong, as far as a caller decides on it.
enum class TSqlErrorKind : uint8_t { Other, BadLogin, ConnectionLost };

class ESqlError : public EDatabaseError {
public:
    ESqlError(TSqlErrorKind kind, std::string message, int64_t code = 0)
        : EDatabaseError(std::move(message)), Kind(kind), ErrorCode(code) {}
    TSqlErrorKind Kind;
    int64_t ErrorCode;   // the server's error code (Firebird: the first GDS code)
};
