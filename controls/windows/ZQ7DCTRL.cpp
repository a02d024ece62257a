#include "controls/windows/ZQ7DCTRL.h"

#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7MantBar.h"
#include "controls/windows/ZQ7BOTO.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7GlobalServices.h"
#include "xbase/CampoDefs.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/Forms.h"

namespace {

// The change is dropped when the user leaves for the window's cancel button
// or the window lost its active control.
bool LeavingToCancel(TControl* Control) {
  TCustomForm* form = GetParentForm(Control);
  TWinControl* active = form ? form->ActiveControl() : nullptr;
  return !active || UpperCase(active->ClassName()) == "TZQ7BOTOCANCELAR";
}

// Puts the record in edit state, sets the field and posts. A record another
// user holds is told by the wait (EditRecordWithWait); a post the table
// refuses is told here. Either way nothing is written, the dataset leaves the
// edit state and false comes back, so the control keeps the user's choice.
bool WriteAndPost(TDataSet& DataSet, TField& Field, const std::string& Value) {
  try {
    if (!EditRecordWithWait(DataSet, 1)) return false;
    Field.SetAsString(Value);
    DataSet.Post();
    return true;
  } catch (const std::exception& e) {
    try {
      if (DataSet.State() == dsEdit || DataSet.State() == dsInsert) DataSet.Cancel();
    } catch (...) {
    }
    ShowMessageBox(e.what(), dkError, dbOK, 0, std::string());
    return false;
  }
}

// Enter and Backspace move along the tab order; Backspace never wraps back
// to a later control. Returns true when the key was taken.
bool MoveFocus(TWinControl* Control, uint16_t Key) {
  if (Key != VK_RETURN && Key != VK_BACK) return false;
  TWinControl* next = FindNextTabControl(Control->Parent(), Control, Key == VK_RETURN);
  if (!next || (Key == VK_BACK && next->TabOrder() > Control->TabOrder())) return Key == VK_BACK;
  next->SetFocus();
  return true;
}

// The bar's entry rule while the record is browsed (the phase is the
// caller's): false when the bar's accept button took the focus instead.
bool EnterBrowsing(TWinControl* Control, TDataSet* DataSet) {
  TZQ7MantBotonsBase* bar = FindMantBotons(Control->Owner());
  if (!bar || !DataSet || DataSet->State() != dsBrowse || bar->MayModify || (bar->MayAddOnly && bar->NewRecord))
    return true;
  bar->ActivaBotons(bPeu);
  if (bar->OkButton() && bar->OkButton()->CanFocus()) bar->OkButton()->SetFocus();
  return false;
}

// Enter outside the record entry and End inside it go to the accept button.
bool BarTakesKey(TWinControl* Control, uint16_t Key) {
  TZQ7MantBotonsBase* bar = FindMantBotons(Control->Owner());
  if (!bar || (Key != VK_RETURN && Key != VK_END)) return false;
  const bool entering = bar->NewRecord || bar->EditingFields != 0;
  if ((Key == VK_RETURN) == entering) return false;
  bar->ActivaBotons(bPeu);
  if (bar->OkButton() && bar->OkButton()->CanFocus()) bar->OkButton()->SetFocus();
  return true;
}

}  // namespace

// ---- Check box ----------------------------------------------------------------

TZQ7DCheckBox::TZQ7DCheckBox(TComponent* Owner) : TZQ7CheckBox(Owner), link_(new TZQ7FieldDataLink) {
  link_->OnDataChange = [this](TObject*) { DataChange(); };
  link_->OnUpdateData = [this](TObject*) { UpdateData(); };
}

TZQ7DCheckBox::~TZQ7DCheckBox() { link_->SetDataSource(nullptr); }

void TZQ7DCheckBox::ConfigureFromDefinitions() {
  TDataSet* ds = link_->DataSet();
  if (configured_ || !ds || DataField().empty()) return;
  configured_ = true;
  try {
    const TCampoDef* def = FieldDefinitionOf(ds, DataField());
    if (def && !OnActiva && def->EditTest) OnActiva = def->EditTest;
  } catch (...) {
    // A check box without its definition still shows and writes its field.
  }
}

void TZQ7DCheckBox::DataChange() {
  ConfigureFromDefinitions();
  TField* f = link_->Field();
  const bool on = f && UpperCase(ValueChecked) == UpperCase(f->AsString());
  bool keep = updating_;
  updating_ = true;  // showing the stored value is no user change
  TZQ7CheckBox::SetChecked(on);
  updating_ = keep;
}

void TZQ7DCheckBox::SetChecked(bool Value) {
  TZQ7CheckBox::SetChecked(Value);
  if (updating_) return;
  TDataSet* ds = link_->DataSet();
  if (ds && ds->State() != dsInsert && CanFocus() && Checked() != focusChecked_) link_->SetModified();
}

void TZQ7DCheckBox::UpdateData() {
  TDataSet* ds = link_->DataSet();
  TField* f = link_->Field();
  if (updating_ || !ds || !f || ds->State() != dsBrowse) return;
  updating_ = true;
  try {
    if (LeavingToCancel(this)) {
      ds->Refresh();
    } else if (WriteAndPost(*ds, *f, UpperCase(Checked() ? ValueChecked : ValueUnChecked))) {
      focusChecked_ = Checked();
    } else {
      link_->SetModified();
    }
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TZQ7DCheckBox::DoEnter() {
  focusChecked_ = Checked();
  if (TZQ7MantBotonsBase* bar = FindMantBotons(Owner())) bar->ActivaBotons(Checked() ? bBlanc : bBlancNoINS);
  if (!EnterBrowsing(this, link_->DataSet())) return;
  TZQ7CheckBox::DoEnter();
}

void TZQ7DCheckBox::DoExit() {
  if (Checked() != focusChecked_) link_->SetModified();
  link_->UpdateRecord();
  TZQ7CheckBox::DoExit();
}

bool TZQ7DCheckBox::WantsKey(uint16_t Key, TShiftState Shift) const {
  return Key == VK_RETURN || Key == VK_ESCAPE || Key == VK_END || TZQ7CheckBox::WantsKey(Key, Shift);
}

void TZQ7DCheckBox::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (BarTakesKey(this, Key)) {
    Key = 0;
    return;
  }
  if (Key == VK_RETURN && MoveFocus(this, Key)) {
    Key = 0;
    return;
  }
  TZQ7CheckBox::KeyDown(Key, Shift);
}

void TZQ7DCheckBox::KeyPress(char& Key) {
  if (Key == '\x1b') {
    link_->Reset();
    Key = 0;
    return;
  }
  TZQ7CheckBox::KeyPress(Key);
}

// ---- Radio group ----------------------------------------------------------------

TZQD7RadioGroup::TZQD7RadioGroup(TComponent* Owner) : TZQ7RadioGroup(Owner), link_(new TZQ7FieldDataLink) {
  link_->OnDataChange = [this](TObject*) { DataChange(); };
  link_->OnUpdateData = [this](TObject*) { UpdateData(); };
}

TZQD7RadioGroup::~TZQD7RadioGroup() { link_->SetDataSource(nullptr); }

void TZQD7RadioGroup::DataChange() {
  TField* f = link_->Field();
  if (!f) return;
  const std::string v = UpperCase(f->AsString());
  int index = -1;
  for (size_t i = 0; i < Values.size(); ++i)
    if (UpperCase(Values[i]) == v) index = static_cast<int>(i);  // the last equal entry wins
  SetItemIndex(index);
}

void TZQD7RadioGroup::UpdateData() {
  TDataSet* ds = link_->DataSet();
  TField* f = link_->Field();
  if (updating_ || !ds || !f || ds->State() != dsBrowse) return;
  updating_ = true;
  try {
    if (LeavingToCancel(this)) {
      ds->Refresh();
    } else {
      // No item chosen, or an item without a stored text: nothing can be
      // written, and the user is told rather than left with a silent refusal.
      if (ItemIndex() < 0 || ItemIndex() + 1 > static_cast<int>(Values.size()))
        throw Exception("TZQD7RadioGroup : Elemento no incluido en lista Values");
      if (WriteAndPost(*ds, *f, Values[static_cast<size_t>(ItemIndex())])) focusIndex_ = ItemIndex();
      else link_->SetModified();
    }
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TZQD7RadioGroup::DoEnter() {
  focusIndex_ = ItemIndex();
  if (!EnterBrowsing(this, link_->DataSet())) return;
  TZQ7RadioGroup::DoEnter();
}

void TZQD7RadioGroup::DoExit() {
  if (ItemIndex() != focusIndex_) link_->SetModified();
  link_->UpdateRecord();
  TZQ7RadioGroup::DoExit();
}

bool TZQD7RadioGroup::WantsKey(uint16_t Key, TShiftState Shift) const {
  return Key == VK_RETURN || Key == VK_BACK || Key == VK_ESCAPE || Key == VK_END || TZQ7RadioGroup::WantsKey(Key, Shift);
}

void TZQD7RadioGroup::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (BarTakesKey(this, Key)) {
    Key = 0;
    return;
  }
  if (MoveFocus(this, Key)) {
    Key = 0;
    return;
  }
  TZQ7RadioGroup::KeyDown(Key, Shift);
}

void TZQD7RadioGroup::KeyPress(char& Key) {
  if (Key == '\x1b') {
    link_->Reset();
    Key = 0;
    return;
  }
  TZQ7RadioGroup::KeyPress(Key);
}
