// The link of the framework's data-aware controls, the types they share and
// the data-aware typed edit field. The combo box and memo of this unit are not
// built yet; the check box and radio group (ZQ7DCTRL) use the link.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "controls/ZQ7Edit.h"
#include "platform/db/FieldDataLink.h"

enum TDireccioTransformaDades { tddLectura, tddEscritura };
using TAdaptaCampEvent = std::function<std::string(TDireccioTransformaDades Direccio, const std::string& ATransformar)>;
enum TOperacioAlFerIns { tINSDefecte, tINSDesplegaSiPrimer, tINSNoDesplega };

// Differs from the platform's link in one point: when the dataset checks its
// browse mode (before it posts, scrolls or changes state) the control's
// pending change is written, as on a record update.
class TZQ7FieldDataLink : public TFieldDataLink {
protected:
  void CheckBrowseMode() override;
};

// The typed edit field bound to one field: shows the field of the current
// record, and when the user leaves it after a change puts the record in edit
// state, writes the field and posts, so a window never holds a record in edit
// state between two fields. Password fields are always shown masked.
//
// Not built yet: the maintenance button bar's protocol (modified marks, entry
// states, the key-code checks and code changes of a "CODI" edit, the bar's
// keys), the self-configuration from the field definitions and the painting
// as a copy in a control grid.
class TZQ7DEdit : public TZQ7Edit {
public:
  explicit TZQ7DEdit(TComponent* Owner);
  ~TZQ7DEdit() override;
  TDataSource* DataSource() const { return link_->DataSource(); }
  void SetDataSource(TDataSource* Value) { link_->SetDataSource(Value); }
  std::string DataField() const { return link_->FieldName(); }
  void SetDataField(const std::string& Value);
  bool ReadOnly() const { return link_->ReadOnly; }
  void SetReadOnly(bool Value) { link_->ReadOnly = Value; }
  TField* Field() const { return link_->Field(); }
  TZQ7FieldDataLink* DataLink() const { return link_.get(); }
  TAdaptaCampEvent OnAdaptaCamp;
  // Set when the field's exit validation succeeded, cleared when it failed.
  bool Validat = false;

  bool CommandKey(uint16_t& Key, TShiftState Shift) override;

protected:
  void DoExit() override;
  void Change() override;

private:
  void DataChange();
  void UpdateData();
  std::unique_ptr<TZQ7FieldDataLink> link_;
  bool writing_ = false;
  bool reading_ = false;
};

// The fields that hold passwords (stored scrambled, always shown masked).
bool IsPasswordField(const std::string& FieldName);
