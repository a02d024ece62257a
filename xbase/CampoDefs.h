// xbase/CampoDefs.h
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"

// The field definitions the framework keeps for a data file: each entry of the
// file-definition table owns one list, the product's declared fields first,
// then the fields users added. Windows, grids, searches and the transfer look
// fields up by name for their size and edit type.
//
// Kept whole in this header: the framework core's file-definition table fills
// these lists, and the core library sits below this folder's library.

class TDataSet;

// One field definition.
struct TCampoDef {
    std::string Name;
    uint16_t Size = 0;      // the field's length as editing uses it
    uint8_t Decimals = 0;   // decimals shown for a numeric field
    uint8_t EditType = 0;   // edit type of the typed edit control: 0 text, 1-12 numbers, 14 date, 16 memo
    uint8_t Detail = 0;     // the global-edit mark: 0 not offered, 1 shown read-only, 2 shown and editable
    int32_t Value1 = 0;     // display data, passed through for its owners
    int32_t Value2 = 0;
    int32_t Value3 = 0;
    int32_t Value4 = 0;
    // Optional: may rewrite the text, false refuses it.
    std::function<bool(const std::string& FieldName, std::string& Text)> Validator;
    // Optional: whether the field may be edited on the current record (Name may be empty).
    std::function<bool(const std::string& Name, TDataSet* DataSet)> EditTest;
};

// An ordered list of definitions, owned by the list.
class TCampoDefs {
public:
    TCampoDefs() = default;
    ~TCampoDefs() { Clear(); }
    TCampoDefs(const TCampoDefs&) = delete;
    TCampoDefs& operator=(const TCampoDefs&) = delete;

    // Appends a definition. Raises Exception "Falta nombre de campo" for an
    // empty name and "Nombre de campo " + Name + " duplicado" when the name is
    // there already (without regard to case).
    void Add(const std::string& Name, uint16_t Size, uint8_t Decimals, uint8_t EditType,
             uint8_t Detail = 0, int32_t Value1 = 0, int32_t Value2 = 0, int32_t Value3 = 0,
             int32_t Value4 = 0) {
        if (Name.empty()) throw Exception("Falta nombre de campo");
        if (IndexOf(Name) >= 0) throw Exception("Nombre de campo " + Name + " duplicado");
        auto def = std::make_unique<TCampoDef>();
        def->Name = Name;
        def->Size = Size;
        def->Decimals = Decimals;
        def->EditType = EditType;
        def->Detail = Detail;
        def->Value1 = Value1;
        def->Value2 = Value2;
        def->Value3 = Value3;
        def->Value4 = Value4;
        items_.push_back(std::move(def));
    }

    // Frees every definition, the last one first.
    void Clear() {
        while (!items_.empty()) items_.pop_back();
    }

    // 0-based position of the first definition named Name without regard to
    // case (accented letters included); -1 when there is none.
    int IndexOf(const std::string& Name) const {
        for (size_t i = 0; i < items_.size(); ++i)
            if (AnsiSameText(items_[i]->Name, Name)) return static_cast<int>(i);
        return -1;
    }

    // Raises Exception "Campo " + Name + " no encontrado" when there is none.
    TCampoDef& FieldByName(const std::string& Name) const {
        int i = IndexOf(Name);
        if (i < 0) throw Exception("Campo " + Name + " no encontrado");
        return *items_[static_cast<size_t>(i)];
    }

    int Count() const { return static_cast<int>(items_.size()); }

    // Cuts the list to N definitions (freeing those beyond, so nothing leaks)
    // or lengthens it with empty definitions.
    void SetCount(int N) {
        if (N < 0) throw EListError(Format("List count out of bounds (%d)", N));
        while (items_.size() > static_cast<size_t>(N)) items_.pop_back();
        while (items_.size() < static_cast<size_t>(N)) items_.push_back(std::make_unique<TCampoDef>());
    }

    // EListError "List index out of bounds (%d)" outside 0..Count-1.
    TCampoDef& GetItem(int Index) const {
        if (Index < 0 || Index >= Count())
            throw EListError(Format("List index out of bounds (%d)", Index));
        return *items_[static_cast<size_t>(Index)];
    }

private:
    std::vector<std::unique_ptr<TCampoDef>> items_;
};
