// transfer/TRCampsExtra.cpp
#include "transfer/TRCampsExtra.h"

#include <memory>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/SysUtils.h"
#include "transfer/TRTRAR.h"
#include "transfer/TRVLPatro.h"
#include "xbase/ZQ7TAULA.h"

// Carries the extra columns users added to the older tables over into the newer table definitions.
// AddOldExtraFields opens the older table through OpenOldExtraFieldTable, finds the anchor field,
// cuts the newer column list at ExtraFieldsStart and appends each older field after the anchor,
// with its type mapped here. The cut must come before the appending, or the new columns would be
// lost with the old ones.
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

std::unique_ptr<TZQ7Taula> OpenOldExtraFieldTable(const std::string& DataFolder, const std::string& Company,
                                                  const std::string& TableName) {
    if (TableName != "YRICP") return OpenOldPayrollTable(DataFolder, TableName, Company);
    // The agreements are shared by the companies of a data root.
    auto table = std::make_unique<TZQ7Taula>(nullptr);
    table->SetSubdir(ZQ7GLOB->DataRoot);
    table->SetTableName("YRICP.DBF");
    table->OpenWithRetry();
    CheckOldFieldNames(*table);
    return table;
}

void AddOldExtraFields(const std::string& DataFolder, const std::string& Company, const std::string& TableName,
                       const std::string& Anchor, tZQ8DefTaula& Definition) {
    std::unique_ptr<TZQ7Taula> old = OpenOldExtraFieldTable(DataFolder, Company, TableName);
    if (!Definition.Fields) Definition.Fields = std::make_shared<tZQ8DefinicioCamps>();
    tZQ8DefinicioCamps& fields = *Definition.Fields;
    if (TableName == "BXSBC" || TableName == "YRSBC") {
        // The anchor itself becomes a blob column, and the extras follow it.
        if (fields.IndexOf(Anchor) < 0) fields.AddField(Anchor, 5, 0, 10, 0);
        // With the anchor at index 7 the start becomes 8, and the cut below keeps columns 0 to 7.
        fields.ExtraFieldsStart = fields.IndexOf(Anchor) + 1;
    }
    int anchor = OldFieldIndex(*old, Anchor);
    if (anchor < 0 && TableName == "BXSBC") anchor = OldFieldIndex(*old, "S_SAL_N43");
    if (anchor < 0 && TableName == "BXINI") {
        const int at = fields.IndexOf(Anchor);
        // The extras are read from behind I_NUM in the older table, but the cut still follows
        // Anchor's place in the newer list.
        if (at >= 0) fields.ExtraFieldsStart = at + 1;
        anchor = OldFieldIndex(*old, "I_NUM");
    }
    // Leaves before the cut, so the newer list keeps its columns when the older table has no
    // usable anchor.
    if (anchor < 0) return;
    if (fields.ExtraFieldsStart > 0 && fields.Count() > fields.ExtraFieldsStart) fields.SetCount(fields.ExtraFieldsStart);
    // Added only after the cut, which could otherwise remove it again.
    if (TableName == "YRCOP" && fields.IndexOf("OBSERVACIO") < 0) fields.AddField("OBSERVACIO", 5, 0, 10, 0, 2, 0, 0);
    for (int i = anchor + 1; i < old->FieldCount(); ++i) {
        TField* f = old->Fields()[i];
        std::string name = f->FieldName;
        if ((TableName == "UWAGE" || TableName == "UWCLI") && UpperCase(name) == "OBSERVAC") name = "OBSERVACIO";
        // YRCOP's observations column is there already.
        if (TableName == "YRCOP" && UpperCase(name) == "OBSERVACIO") continue;
        // Width and decimals are looked up under the older field name, because name may have been
        // changed above.
        fields.AddField(name, OldFieldTypeToZQ8Type(f->DataType()), 0, uint16_t(old->FieldWidth(f->FieldName)),
                        uint8_t(old->FieldDecimals(f->FieldName)), 2, 0, 0);
    }
    old->Close();
}
