#include "apps/zqwin/ZqwinUnits.h"

#include "platform/rtl/SysUtils.h"

const TZqwinUnits& ZqwinUnits() {
    static const TZqwinUnits units = [] {
        TZqwinUnits u;
        AddMaintenanceUnits(u);
        AddListingUnits(u);
        AddExtraFieldDesignerUnits(u);
        AddExtraFieldsUnits(u);
        AddPrintJobsUnits(u);
        AddDesignerUnits(u);
        AddUsersUnits(u);
        AddRichTextUnits(u);
        AddCompanyUnits(u);
        AddCorrespondenceUnits(u);
        AddBackupUnits(u);
        AddTerminalUnits(u);
        AddHelpUnits(u);
        AddServicesUnits(u);
        AddDataServerUnits(u);
        return u;
    }();
    return units;
}

const TZqwinUnit* FindZqwinUnit(const std::string& Name) {
    const std::string upper = UpperCase(Name);
    for (const TZqwinUnit& unit : ZqwinUnits())
        if (unit.Name == upper) return &unit;
    return nullptr;
}
