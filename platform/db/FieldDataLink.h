// The link of a data-aware control to one field of a data source's dataset:
// finds the field by name whenever the dataset opens or changes its layout,
// tells the control when the record or the field changed, and asks it to write
// back a change it marked as modified when the dataset updates its record.
#pragma once

#include <string>

#include "platform/db/DB.h"

class TFieldDataLink : public TDataLink {
public:
  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& value);
  // The bound field; null while the link is inactive or the name unknown.
  TField* Field() const { return field_; }
  bool Modified() const { return modified_; }
  void SetModified() { modified_ = true; }
  // Shows the field's value again and forgets the control's change.
  void Reset();
  TNotifyEvent OnDataChange, OnUpdateData, OnActiveChange;

protected:
  void ActiveChanged() override;
  void LayoutChanged() override { UpdateField(); }
  void RecordChanged(TField* field) override;
  void UpdateData() override;

private:
  void UpdateField();
  std::string fieldName_;
  TField* field_ = nullptr;
  bool modified_ = false;
};
