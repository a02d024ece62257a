#pragma once
// The right each unit's window asks before it opens: the one the program asks
// of the menu item, or of the button of another window, that opens it there.
#include <string>
#include <vector>

#include "apps/zqwin/ZqwinUnits.h"

struct TZqwinRight {
    // The menu operation: its item is enabled when OperationAccess gives more
    // than 0 (0: a window every user reaches, opened with no operation of its own).
    int Operation = 0;
    // The button that opens it is a supervisor's, with a company open.
    bool Supervisor = false;
    bool Company = false;
};

// Every right the unit asks with these arguments (ZQ7MACF adds the one of the
// unit it opens next). Raises naming the unit when the table has no line for
// it: a unit nobody placed is not opened to everyone.
std::vector<TZqwinRight> ZqwinUnitRights(const TZqwinStart& Start);

// "" when the session's user may open the unit, else what the refusal says.
std::string ZqwinUnitRefusal(const TZqwinStart& Start);
