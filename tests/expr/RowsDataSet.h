// A read-only dataset over rows of values held in memory, for the formula
// tests: text, integer, floating, currency, boolean and date columns; a Null
// value is an empty field.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "platform/db/DB.h"
#include "platform/rtl/Variant.h"

// Record buffers hold no column data, just the row's index in 4 bytes and the bookmark flag in the
// fifth. Field reads take the index from the active buffer and fetch the value from rows, so rows
// must not be reordered or shortened while the dataset is open.
class TRowsDataSet : public TDataSet {
public:
    struct TColumn {
        std::string name;
        TFieldType type;
        int size = 0;
    };
    std::vector<TColumn> columns;
    // Each row needs one value per column, in column order, because fields are found by FieldNo -
    // 1 without a check.
    std::vector<std::vector<Variant>> rows;
    // Index of the current row: -1 stands before the first and rows.size() after the last.
    int cur = -1;

    TRowsDataSet(TComponent* owner, std::vector<TColumn> cols, std::vector<std::vector<Variant>> data)
        : TDataSet(owner), columns(std::move(cols)), rows(std::move(data)) {
        // A bookmark is the row index, a 4-byte int, and the bookmark methods copy exactly that
        // many bytes.
        BookmarkSize = 4;
    }
    // Closed here because once the base destructor runs, virtual calls no longer reach this
    // class's InternalClose.
    ~TRowsDataSet() override { Close(); }

    // Returns false for a field without value. A null buf only asks whether there is one, so
    // nothing is written.
    bool GetFieldData(TField* f, void* buf) override {
        char* b = ActiveBuffer();
        if (!b || !HasRecord()) return false;
        int row;
        // The row comes from the buffer and not from cur, which may already have moved on while
        // the base class reads other records.
        std::memcpy(&row, b, 4);
        if (row < 0 || row >= static_cast<int>(rows.size())) return false;
        const Variant& v = rows[static_cast<size_t>(row)][static_cast<size_t>(f->FieldNo - 1)];
        if (v.IsNull()) return false;
        if (!buf) return true;
        switch (f->DataType()) {
            case ftString: {
                std::string s = v.AsString();
                // The text is copied whole with its final zero, so a value must fit the size its
                // column declares.
                std::memcpy(buf, s.c_str(), s.size() + 1);
                break;
            }
            case ftSmallint: case ftWord: case ftBoolean: {
                // Booleans travel as 16 bits holding 1 or 0, not the -1 that true counts for in
                // formulas.
                int16_t x = f->DataType() == ftBoolean ? (v.AsBoolean() ? 1 : 0) : static_cast<int16_t>(v.AsInteger());
                std::memcpy(buf, &x, 2);
                break;
            }
            case ftInteger: case ftAutoInc: {
                int32_t x = v.AsInteger();
                std::memcpy(buf, &x, 4);
                break;
            }
            default: {
                // Dates, floating and currency columns all travel as an 8-byte double.
                double x = f->DataType() == ftDate || f->DataType() == ftDateTime ? v.AsDate() : v.AsDouble();
                std::memcpy(buf, &x, 8);
                break;
            }
        }
        return true;
    }
    void SetFieldData(TField*, const void*) override { DatabaseError("read-only test dataset"); }
    int RecNo() override { return cur + 1; }

protected:
    TRecordBuffer AllocRecordBuffer() override { return new char[8](); }
    void FreeRecordBuffer(TRecordBuffer& b) override { delete[] b; b = nullptr; }
    TGetResult GetRecord(TRecordBuffer b, TGetMode mode, bool) override {
        int n = static_cast<int>(rows.size());
        // Running off either end parks cur just outside the rows, so a step back returns to the
        // nearest one: with 2 rows, next from 1 leaves cur at 2 and prior then gives 1.
        if (mode == gmNext) { if (cur >= n - 1) { cur = n; return grEOF; } ++cur; }
        else if (mode == gmPrior) { if (cur <= 0) { cur = -1; return grBOF; } --cur; }
        else if (cur < 0 || cur >= n) return grError;
        std::memcpy(b, &cur, 4);
        b[4] = bfCurrent;
        return grOK;
    }
    int GetRecordSize() override { return 4; }
    void InternalOpen() override {
        open_ = true;
        // The order matters: fields are created from the definitions and can be bound only once
        // they exist.
        InternalInitFieldDefs();
        CreateFields();
        BindFields(true);
        cur = -1;
    }
    void InternalClose() override { DestroyFields(); open_ = false; }
    bool IsCursorOpen() override { return open_; }
    // Before the first row, so that the next gmNext lands on row 0.
    void InternalFirst() override { cur = -1; }
    void InternalLast() override { cur = static_cast<int>(rows.size()); }
    void InternalInitFieldDefs() override {
        FieldDefs().Clear();
        for (const TColumn& c : columns) FieldDefs().Add(c.name, c.type, c.size, false);
    }
    void InternalInitRecord(TRecordBuffer b) override { std::memset(b, 0, 8); }
    void InternalDelete() override {}
    void InternalAddRecord(TRecordBuffer, bool) override {}
    void InternalSetToRecord(TRecordBuffer b) override { std::memcpy(&cur, b, 4); }
    void InternalGotoBookmark(const char* bm) override { std::memcpy(&cur, bm, 4); }
    void GetBookmarkData(TRecordBuffer b, char* d) override { std::memcpy(d, b, 4); }
    void SetBookmarkData(TRecordBuffer b, const char* d) override { std::memcpy(b, d, 4); }
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer b) override { return static_cast<TBookmarkFlag>(b[4]); }
    void SetBookmarkFlag(TRecordBuffer b, TBookmarkFlag v) override { b[4] = static_cast<char>(v); }

private:
    bool open_ = false;
};
