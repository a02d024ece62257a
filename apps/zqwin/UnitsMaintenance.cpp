#include "apps/zqwin/ZqwinUnits.h"

void AddMaintenanceUnits(TZqwinUnits& Units) { (void)Units; }
