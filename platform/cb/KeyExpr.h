// xBase key and filter expressions evaluated over a raw record buffer:
// the key expressions and FOR filters of index tags.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/cb/Collate.h"
#include "platform/cb/DbfTypes.h"

struct KeyExprNode;

// What an expression is evaluated against: the record buffer (deletion byte
// at offset 0) and its record number.
struct KeyExprRecord {
    const uint8_t* data = nullptr;
    uint32_t recNo = 0;
};

class KeyExpr {
public:
    ~KeyExpr();
    KeyExpr(const KeyExpr&) = delete;
    KeyExpr& operator=(const KeyExpr&) = delete;

    // Parses `text` over the fields (names without regard to case, with or
    // without an "alias->" prefix). Null on bad text; *error then holds
    // cbErrExpr and *errorPos the byte where parsing stopped.
    static std::unique_ptr<KeyExpr> Parse(const std::string& text,
                                          const std::vector<CbField>& fields,
                                          int* error = nullptr, size_t* errorPos = nullptr);

    const std::string& Text() const { return text_; }
    // 'C' text, 'N' number, 'D' date, 'L' logical.
    char Type() const;
    // Length of the value in bytes: texts their fixed length, numbers and
    // dates 8 (their key length), logicals 1.
    size_t Length() const;

    // Text value, exactly Length() bytes (blank padded); dates as YYYYMMDD.
    std::string EvalText(const KeyExprRecord& rec) const;
    double EvalDouble(const KeyExprRecord& rec) const;  // dates: Julian day, 0 blank
    bool EvalBool(const KeyExprRecord& rec) const;

    // Key length and bytes of a tag over this expression: character values
    // in the collation's key form, numbers and dates as sortable doubles.
    size_t KeyLength(CbCollation collation) const;
    void EvalKey(const KeyExprRecord& rec, CbCollation collation, uint8_t* key) const;

    // Whether a DESCEND() part makes the key of a text part by part.
    bool Descends() const { return descends_; }
    // The key of a tag over this expression that a seek for the text Value
    // looks for, when the expression Descends(): Value is split over the
    // parts in their order and each DESCEND() part inverted as in the
    // records' keys. Length gets how many bytes of Key to compare.
    void SeekKey(const std::string& value, CbCollation collation, std::vector<uint8_t>& key, size_t& length) const;

private:
    KeyExpr() = default;
    std::string text_;
    std::unique_ptr<KeyExprNode> root_;
    bool descends_ = false;  // a DESCEND() part: the key is built part by part
};

// The 8-byte sortable form of a double in a FoxPro index: big-endian, sign bit
// set for values >= 0, all bits inverted for negative ones.
void CbDoubleKey(double value, uint8_t* key);
double CbDoubleFromKey(const uint8_t* key);

// Julian day number of a date text "YYYYMMDD"; 0 for a blank or bad text.
long CbJulianDay(const char* yyyymmdd);
// "YYYYMMDD" of a Julian day number; 8 blanks for 0 or less.
std::string CbDateText(long julianDay);
