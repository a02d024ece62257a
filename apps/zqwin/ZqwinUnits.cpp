/*
 * Builds the table of units on first use, finds a unit in it by name, and puts a handler that
 * writes to standard error in front of the message box handler.
 */
#include "apps/zqwin/ZqwinUnits.h"

#include <cstdio>

#include "core/ZQ7DLG.h"
#include "platform/rtl/CodePage.h"
#include "platform/rtl/SysUtils.h"

const TZqwinUnits& ZqwinUnits() {
    // Built once and const afterwards, so the pointers FindZqwinUnit hands out stay valid.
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
    // Only the name asked for is upper-cased; a unit registered with lower-case letters would
    // never match.
    const std::string upper = UpperCase(Name);
    for (const TZqwinUnit& unit : ZqwinUnits())
        if (unit.Name == upper) return &unit;
    return nullptr;
}

void TellStarterTheMessages() {
    // Copied first, because calling MessageBoxHandler inside its own replacement would recurse
    // without end.
    TMessageBoxHandler shown = MessageBoxHandler;
    MessageBoxHandler = [shown](const std::string& Message, uint8_t Kind, uint16_t Buttons, int Help,
                                const std::string& Caption) {
        std::fprintf(stderr, "zqwin: message %s\n", AnsiToUtf8(Message).c_str());
        std::fflush(stderr);
        return shown ? shown(Message, Kind, Buttons, Help, Caption) : 2;
    };
}
