/*
 * Keeps a table in the order of a key expression through an existing index or a temporary one.
 * SetExpresioOrdre does the work; the hooks rebuild the temporary index after an open and drop it
 * before a close, while ordering_ holds them off during the build itself.
 */
#include "xbase/Noutable.h"

#include "platform/rtl/SysUtils.h"

NouTTable::~NouTTable() {
  try {
    // An exception leaving a destructor would end the program, so a failed drop is swallowed.
    if (!TempIndexFile.empty()) DropTempIndex(this);
  } catch (...) {
  }
}

void NouTTable::SetExpresioOrdre(const std::string& Value) {
  if (HasState(csLoading)) {
    expresioOrdre_ = Value;
    return;
  }
  // DoAfterOpen passes expresioOrdre_ itself as Value, so the member must not be cleared or
  // changed while Value is still needed.
  if (!TempIndexFile.empty()) DropTempIndex(this);
  if (Value.empty() || !Active()) {
    expresioOrdre_.clear();
    return;
  }
  RefreshIndexDefs();
  for (int i = 0; i < IndexDefs().Count(); ++i) {
    const TIndexDef& d = IndexDefs()[i];
    // Exact comparison with the upper-cased definition: a lower-case
    // expression does not match and gets a temporary index.
    if ((!d.Expression.empty() && Value == UpperCase(d.Expression)) ||
        (!d.Fields.empty() && Value == UpperCase(d.Fields))) {
      SetIndexName(d.Name);
      expresioOrdre_.clear();
      return;
    }
  }
  ordering_ = true;
  try {
    CreateTempIndex(this, Value);
  } catch (...) {
    ordering_ = false;
    throw;
  }
  ordering_ = false;
  expresioOrdre_ = Value;
}

void NouTTable::DoAfterOpen() {
  TZQ7Taula::DoAfterOpen();
  if (!HasState(csLoading) && !ordering_ && !expresioOrdre_.empty()) SetExpresioOrdre(expresioOrdre_);
}

void NouTTable::DoBeforeClose() {
  TZQ7Taula::DoBeforeClose();
  if (!ordering_ && !TempIndexFile.empty()) DropTempIndex(this);
}
