// sqldb/ZQ8DefsTipus.h: the newer series' unit ZQ8.Defs.Tipus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/rtl/Object.h"
#include "platform/rtl/Variant.h"

// One column of a newer-series table.
//   TypeCode: 0 text, 1/2 number (integer without decimals), 3 decimal,
//             4 32-bit integer, 5 blob, 6 date, 7 time, 8 date and time, 9 logical
//   KeyKind:  0 ordinary, 1 optional, 2 primary key, 3 primary key numbered by the server
class tZQ8DefinicioCamp : public TObject {
public:
    std::string Name;
    uint8_t TypeCode = 0;
    uint8_t KeyKind = 0;
    uint16_t Length = 0;
    uint8_t Decimals = 0;
    uint8_t Mark = 0;
    Variant Default = Variant::Null();   // Null: no default of its own
    int32_t Int1 = 0;
    int32_t Int2 = 0;
};

// The ordered field list of a table; owns its definitions. Names are unique
// without regard to case.
class tZQ8DefinicioCamps : public TObject {
public:
    tZQ8DefinicioCamps() = default;
    ~tZQ8DefinicioCamps() override;

    bool Flag = false;
    int32_t ExtraFieldsStart = 0;
    bool Flag2 = false;
    int32_t Value = -1;

    // Default by type: 1-4 the integer 0, 5 the integer 1, 9 false, others Null.
    void AddField(const std::string& Name, uint8_t TypeCode, uint8_t KeyKind, uint16_t Length,
                  uint8_t Decimals, uint8_t Mark = 0, int32_t Int1 = 0, int32_t Int2 = 0);
    // Raises "No se ha indicado el nombre del campo" for an empty name and
    // "Nombre de campo " + Name + " duplicado" for a name already there.
    void AddFieldWithDefault(const std::string& Name, uint8_t TypeCode, uint8_t KeyKind, uint16_t Length,
                             uint8_t Decimals, uint8_t Mark, const Variant& Default, int32_t Int1 = 0,
                             int32_t Int2 = 0);
    void Clear();
    int Count() const { return int(items_.size()); }
    void SetCount(int N);
    // 0-based; EListError "List index out of bounds (%d)" when out of range.
    tZQ8DefinicioCamp& Items(int I) const;
    int IndexOf(const std::string& Name) const;

private:
    std::vector<std::unique_ptr<tZQ8DefinicioCamp>> items_;
};

struct tZQ8Opcio {
    std::string Name;
    int32_t Value32 = 0;
    Variant Value;
};

struct tZQ8Opcions {
    std::vector<tZQ8Opcio> Items;
};

// The value of the first option of that name (case-insensitive); the empty text when none.
Variant ValueOf(const tZQ8Opcions& Options, const std::string& Name);
bool Exists(const tZQ8Opcions& Options, const std::string& Name);
void Clear(tZQ8Opcions& Options);

// One table of a product schema.
struct tZQ8DefTaula {
    std::string Name;
    bool Skip = false;
    int16_t TableNumber = 0;
    int16_t SecondNumber = 0;
    std::shared_ptr<tZQ8DefinicioCamps> Fields;
    int32_t Value1 = 0;
    uint8_t Flag1 = 0;
    uint8_t Flag2 = 0;
    int32_t Value2 = 0;
    // "cols|TABLE(cols)" entries separated by ","; columns by ";"; a leading
    // "*" asks for cascading deletes.
    std::string ForeignKeys;
    int32_t Value3 = 0;
    std::function<void(tZQ8Opcions&)> DefaultsProc;
};

using tZQ8DefTaules = std::vector<tZQ8DefTaula>;

// The columns of the users table USUARIOS for a product; sets Fields.Flag.
void DefineUsersTableFields(const std::string& ProgramCode, tZQ8DefinicioCamps& Fields);
