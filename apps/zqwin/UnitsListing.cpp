#include "apps/zqwin/ZqwinUnits.h"

void AddListingUnits(TZqwinUnits& Units) { (void)Units; }
