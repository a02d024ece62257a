// The maintenance log: a text file in the data root where operations that
// change or repair a data folder's files leave an entry (what, when, who).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/DateTime.h"
#include "platform/rtl/StringList.h"

// TablePrefix + "TEAN.TXT", or TablePrefix + "TEAN20" + the edition's first
// two characters + ".TXT" for a year edition.
std::string MaintenanceLogFileName();
// The header of an entry kind (1 to 22); "" for any other kind.
std::string MaintenanceLogHeader(uint8_t Kind);
// Appends an entry: two empty lines, the kind's header with date and time,
// the user line, then Lines (when given). A kind without a header writes
// nothing, but the log is still opened or created. Raises the file exception
// when the log cannot be opened or created.
void AppendMaintenanceLog(uint8_t Kind, const TStrings* Lines = nullptr);

// The clock the entries are stamped with; Now() when empty.
extern std::function<TDateTime()> MaintenanceLogClock;
