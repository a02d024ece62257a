#include "platform/db/FieldDataLink.h"

void TFieldDataLink::SetFieldName(const std::string& value) {
  if (value == fieldName_) return;
  fieldName_ = value;
  UpdateField();
}

void TFieldDataLink::Reset() { RecordChanged(nullptr); }

void TFieldDataLink::ActiveChanged() {
  UpdateField();
  if (OnActiveChange) OnActiveChange(this);
}

void TFieldDataLink::UpdateField() {
  field_ = nullptr;
  if (Active() && DataSet() && !fieldName_.empty()) field_ = DataSet()->FindField(fieldName_);
  RecordChanged(nullptr);
}

void TFieldDataLink::RecordChanged(TField* field) {
  if (field && field != field_) return;
  if (OnDataChange) OnDataChange(this);
  modified_ = false;
}

void TFieldDataLink::UpdateData() {
  if (!modified_) return;
  // Cleared first: a handler whose write was refused marks it again, so the
  // user's change stays pending instead of being dropped.
  modified_ = false;
  if (field_ && OnUpdateData) OnUpdateData(this);
}
