#include "controls/ZQ7DEDIT.h"

void TZQ7FieldDataLink::CheckBrowseMode() {
  if (Modified()) UpdateRecord();
}
