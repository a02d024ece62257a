// A check box and a radio group bound to a table field: they show the field
// of the current record, write it (and post) when the user leaves them after
// a change while the table is browsed, move on with Enter and back with
// Backspace, and bring the stored value back with Escape.
//
// On a window with a maintenance button bar both follow the bar's entry rule
// while the record is browsed and send Enter (outside the record entry) or End
// (inside it) to the bar's accept button; the check box also switches the
// bar's phase on entry.
//
// The check box takes its activation handler from the field definitions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/windows/ZQ7DEDIT.h"
#include "controls/windows/ZQ7Memo.h"

class TZQ7DCheckBox : public TZQ7CheckBox {
public:
  explicit TZQ7DCheckBox(TComponent* Owner);
  ~TZQ7DCheckBox() override;
  TDataSource* DataSource() const { return link_->DataSource(); }
  void SetDataSource(TDataSource* Value) { link_->SetDataSource(Value); }
  std::string DataField() const { return link_->FieldName(); }
  void SetDataField(const std::string& Value) { link_->SetFieldName(Value); }
  bool ReadOnly() const { return link_->ReadOnly; }
  void SetReadOnly(bool Value) { link_->ReadOnly = Value; }
  TField* Field() const { return link_->Field(); }
  TZQ7FieldDataLink* DataLink() const { return link_.get(); }
  std::string ValueChecked, ValueUnChecked;
  TZQ7ActivaEvent OnActiva;
  // Takes the activation handler from the field definitions (done once).
  void ConfigureFromDefinitions();

  void SetChecked(bool Value) override;
  bool WantsKey(uint16_t Key, TShiftState Shift) const override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;
  void DoEnter() override;
  void DoExit() override;

private:
  void DataChange();
  void UpdateData();
  std::unique_ptr<TZQ7FieldDataLink> link_;
  bool focusChecked_ = false;
  bool updating_ = false;
  bool configured_ = false;
};

class TZQD7RadioGroup : public TZQ7RadioGroup {
public:
  explicit TZQD7RadioGroup(TComponent* Owner);
  ~TZQD7RadioGroup() override;
  TDataSource* DataSource() const { return link_->DataSource(); }
  void SetDataSource(TDataSource* Value) { link_->SetDataSource(Value); }
  std::string DataField() const { return link_->FieldName(); }
  void SetDataField(const std::string& Value) { link_->SetFieldName(Value); }
  bool ReadOnly() const { return link_->ReadOnly; }
  void SetReadOnly(bool Value) { link_->ReadOnly = Value; }
  TField* Field() const { return link_->Field(); }
  TZQ7FieldDataLink* DataLink() const { return link_.get(); }
  // The stored text of each item, parallel to Items.
  std::vector<std::string> Values;

  bool WantsKey(uint16_t Key, TShiftState Shift) const override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;
  void DoEnter() override;
  void DoExit() override;

private:
  void DataChange();
  void UpdateData();
  std::unique_ptr<TZQ7FieldDataLink> link_;
  int focusIndex_ = -1;
  bool updating_ = false;
};
