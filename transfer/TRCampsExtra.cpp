// transfer/TRCampsExtra.cpp
#include "transfer/TRCampsExtra.h"

#include <memory>

#include "platform/rtl/SysUtils.h"
#include "transfer/TRVLPatro.h"
#include "xbase/ZQ7TAULA.h"

uint8_t OldFieldTypeToZQ8Type(TFieldType DataType) {
    switch (DataType) {
    case ftSmallint: case ftInteger: case ftWord: case ftFloat: case ftCurrency: case ftBCD:
        return 1;
    case ftDate: case ftDateTime:
        return 6;
    case ftMemo: case ftFmtMemo:
        return 5;
    default:
        return 0;
    }
}

void AddOldExtraFields(const std::string& DataFolder, const std::string& Company, const std::string& TableName,
                       const std::string& Anchor, tZQ8DefTaula& Definition) {
    std::unique_ptr<TZQ7Taula> old = OpenOldPayrollTable(DataFolder, TableName, Company);
    const int anchor = OldFieldIndex(*old, Anchor);
    if (anchor < 0) return;
    if (!Definition.Fields) Definition.Fields = std::make_shared<tZQ8DefinicioCamps>();
    tZQ8DefinicioCamps& fields = *Definition.Fields;
    if (fields.ExtraFieldsStart > 0 && fields.Count() > fields.ExtraFieldsStart) fields.SetCount(fields.ExtraFieldsStart);
    for (int i = anchor + 1; i < old->FieldCount(); ++i) {
        TField* f = old->Fields()[i];
        const std::string& name = f->FieldName;
        fields.AddField(name, OldFieldTypeToZQ8Type(f->DataType()), 0, uint16_t(old->FieldWidth(name)),
                        uint8_t(old->FieldDecimals(name)), 2, 0, 0);
    }
    old->Close();
}
