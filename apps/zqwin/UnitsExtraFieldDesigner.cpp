/*
 * Registers the designer for a table's extra-field pages and prepares the global file list for it.
 * Preparation gives entry 20 the configuration table's name, finds the table's file number and,
 * where the definitions hold only base fields, reads the added ones from the table itself. Only
 * then does the unit check for the XML parser and open the maintenance window with the designer,
 * which works from those shared definitions.
 */
#include "apps/zqwin/ZqwinUnits.h"

#include <memory>

#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "controls/windows/ZQ7Edit.h"
#include "core/ZQ7GlobalServices.h"
#include "platform/db/DB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "xbase/CampoDefs.h"
#include "xbase/ZQ7TAULA.h"

namespace {

constexpr int kConfigurationFile = 20;

// Decimals matter only for numeric types, where exactly two mean money: a float with 2 decimals
// gives tMoneda, with 0 or 3 it gives tNumeric. Types not listed are edited as text.
uint8_t EditKindOf(TFieldType Type, int Decimals) {
    switch (Type) {
        case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD: case ftLargeint:
            return Decimals == 2 ? tMoneda : tNumeric;
        case ftDate: case ftTime: case ftDateTime: return tData;
        case ftBlob: case ftMemo: case ftGraphic: case ftFmtMemo: case ftTypedBinary: return ttMemo;
        default: return tCaracter;
    }
}

// The designer reads the file's extra fields from its definitions and its
// layout from entry 20, the program's configuration table (program code +
// "CNF"). Until the company opening refreshes the added fields, they are
// taken from the table here.
int PrepareDesignedFile(const std::string& Table) {
    auto& g = *ZQ7GLOB;
    ZQ7DefFitx& config = g.Fitxers[kConfigurationFile];
    const std::string configName = g.ProgramCode + "CNF";
    // An entry under another name is replaced whole, so that none of its old fields remain; one
    // that already has the right name keeps its definitions.
    if (config.Name != configName) {
        config = ZQ7DefFitx{};
        config.Name = configName;
    }
    const int file = FileNumberOfName(UpperCase(Table));
    if (file <= 0 || file == kConfigurationFile) throw Exception("the table " + Table + " is not a file of the company");
    ZQ7DefFitx& entry = g.Fitxers[static_cast<size_t>(file)];
    // More definitions than base fields means the added ones are already there, and reading them
    // again would enter them twice. With 12 base fields, 12 definitions go on to the table and 15
    // return here.
    if (!entry.FieldDefs || entry.BaseFieldCount < 0 || entry.FieldDefs->Count() > entry.BaseFieldCount) return file;
    auto owner = std::make_unique<TZQ7Taula>(nullptr);
    TZQ7Taula* t = owner.get();
    t->OpenMode = omReadOnly;
    OpenTableByNumber(t, static_cast<int16_t>(file));
    // Relies on the table holding its base fields first. With 12 of them and 15 in the table,
    // indexes 12, 13 and 14 are added and FieldCount below becomes 15.
    for (int i = entry.BaseFieldCount; i < t->FieldCount(); ++i) {
        TField* f = t->Fields()[i];
        const int decimals = t->RecordFieldDecimals(f);
        const uint8_t kind = EditKindOf(f->DataType(), decimals);
        entry.FieldDefs->Add(f->FieldName, static_cast<uint16_t>(t->RecordFieldWidth(f)), static_cast<uint8_t>(decimals),
                             kind, kind == ttMemo ? 0 : 2);
    }
    entry.FieldCount = entry.FieldDefs->Count();
    CloseTableVar(t);
    return file;
}

}  // namespace

void AddExtraFieldDesignerUnits(TZqwinUnits& Units) {
    Units.push_back({"ZQ7MANTX", "TABLE [PAGE]",
                     "extra-field page designer over the maintenance window of TABLE, on extra page PAGE (1-3)",
                     [](const TZqwinStart& Start) {
                         if (Start.Args.empty() || Start.Args.size() > 2)
                             throw Exception("ZQ7MANTX takes TABLE [PAGE]");
                         int page = 1;
                         if (Start.Args.size() == 2) {
                             // Text that is not a number becomes 0, which the range test then
                             // refuses along with real values outside 1 to 3.
                             page = StrToIntDef(Start.Args[1], 0);
                             if (page < 1 || page > 3) throw Exception("PAGE is 1, 2 or 3: " + Start.Args[1]);
                         }
                         PrepareDesignedFile(Start.Args[0]);
                         if (!XmlParserAvailable(false))
                             throw Exception("the XML parser is not available: extra-field pages cannot be designed");
                         // Pages count from 1 for the user and from 0 in the call, so PAGE 3 is
                         // passed as 2.
                         RunMaintenanceWindowWithDesigner(Start.Args[0], page - 1);
                     }});
}
