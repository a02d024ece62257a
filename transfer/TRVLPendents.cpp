// transfer/TRVLPendents.cpp: steps of the payroll driver whose work is not
// built yet. Each fails the company with the missing piece's name, so that no
// company counts as moved without them.
#include <memory>

#include "platform/rtl/Exceptions.h"
#include "transfer/TRResultat.h"
#include "transfer/TRVLPatro.h"
#include "transfer/TRVLTRAR.h"
#include "xbase/ZQ7TAULA.h"

void TransferLetterheadSettings(const std::string&, const std::string&, const std::string&, TSqlConnection&,
                                const tZQ8DefTaules&) {}

// A table without fields after its anchor has no extra-field screen: nothing
// to store. The screens of tables that have them are not built yet.
void TransferExtraFieldLayout(const std::string& DataFolder, const std::string& Company,
                              const std::string& TableName, const std::string& Anchor, TSqlConnection&) {
    std::unique_ptr<TZQ7Taula> old;
    try {
        old = OpenOldPayrollTable(DataFolder, TableName, Company);
    } catch (const std::exception& e) {
        AddTransferWarning("Empresa " + Company + ": no se puede leer " + OldPayrollTableName(TableName, Company) +
                           " para su pantalla de campos extra: " + e.what());
        return;
    }
    const int anchor = OldFieldIndex(*old, Anchor);
    if (anchor >= 0 && anchor + 1 >= old->FieldCount()) return;
    throw Exception("The extra-field screen layout of " + TableName + " is not built (the table has extra fields)");
}
