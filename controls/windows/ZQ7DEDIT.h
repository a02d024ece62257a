// The link of the framework's data-aware controls, the types they share, the
// data-aware typed edit field, combo box and memo; the check box and radio
// group (ZQ7DCTRL) use the same link.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "controls/windows/ZQ7Edit.h"
#include "controls/windows/ZQ7Memo.h"
#include "platform/db/FieldDataLink.h"

enum TDireccioTransformaDades { tddLectura, tddEscritura };
using TAdaptaCampEvent = std::function<std::string(TDireccioTransformaDades Direccio, const std::string& ATransformar)>;
enum TOperacioAlFerIns { tINSDefecte, tINSDesplegaSiPrimer, tINSNoDesplega };
// Whether a data control may be typed into for the current record of Table.
using TZQ7ActivaEvent = std::function<bool(const std::string& Name, TDataSet* Table)>;

struct TCampoDef;
class TZQ7MantBotonsBase;
// The definition of Field among the field definitions of the file DataSet is
// named after (under KIRVOS its file name); null when the file has none. A
// field the file does not define sounds the warning beep and gives null.
const TCampoDef* FieldDefinitionOf(TDataSet* DataSet, const std::string& Field);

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
// On a window with a maintenance button bar the edit takes part in the bar's
// record cycle: it marks the record modified, switches the bar's phases on
// entry, checks the key code typed in "CODI" and changes it.
//
// The kind, length and decimals come from the field definitions of the file
// the dataset is named after, when the link first sees its field.
//
// It is replicatable: a control grid paints a copy of it for each record, with
// the field's display text of the record the grid has made current.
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
  TZQ7ActivaEvent OnActiva;
  // Set when the field's exit validation succeeded, cleared when it failed.
  bool Validat = false;

  // The key-code checks of a "CODI" edit (the bar does them); false without bar.
  bool ValidateKeyCode(bool AllowInsert);
  bool ValidateKeyCodeControl();
  // Set while the bar's OnDonarAlta runs: the edit ignores the dataset's changes.
  bool InsertingThroughBar = false;
  // Takes kind, length and decimals from the field definitions (done once).
  void ConfigureFromDefinitions();

  bool Replicatable() const { return true; }
  // What a copy shows for the current record of the link: the field's display
  // text in the edit's character case; unbound, the edit's own text. Masked
  // with the password character when the edit has one.
  std::string CopyText() const;
  // Paints the edit, unfocused, as a copy for the link's current record into
  // Area of Canvas.
  void PaintCopy(TCanvas& Canvas, const TRect& Area) const;

  bool CommandKey(uint16_t& Key, TShiftState Shift) override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;

protected:
  void DoEnter() override;
  void DoExit() override;
  void Change() override;

private:
  void DataChange();
  void UpdateData();
  void MarkModified(bool Value);
  std::unique_ptr<TZQ7FieldDataLink> link_;
  bool configured_ = false;
  bool writing_ = false;
  bool reading_ = false;
};

// Puts the record in edit state, lets Assign set the field and posts. A record
// another user holds is told by the wait; a write or post the table refuses is
// told here. Either way the dataset leaves the edit state and false comes
// back, so the control keeps the user's change to be written later.
bool WriteFieldAndPost(TDataSet& DataSet, const std::function<void()>& Assign);

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };

// A combo box bound to one field: Items holds the texts shown and the parallel
// ItemsFitxer the values stored; without ItemsFitxer the stored value is the
// item's first character. Leaving it after a change while the table is browsed
// writes the field and posts; Escape brings the stored value back.
//
// On a window with a maintenance button bar it marks the record modified,
// switches the bar's phases on entry, sends Enter to the accept button while
// the record is browsed and End to the bar's last-record button.
//
// Home clicks the bar's INI button (its cancel while a record is entered).
//
// In free-text mode the combo shows the field's text as its only item and
// writes its text back as it stands.
class TZQ7DCombo : public TZQ7ComboBox {
public:
  explicit TZQ7DCombo(TComponent* Owner);
  ~TZQ7DCombo() override;
  TDataSource* DataSource() const { return link_->DataSource(); }
  void SetDataSource(TDataSource* Value) { link_->SetDataSource(Value); }
  std::string DataField() const { return link_->FieldName(); }
  void SetDataField(const std::string& Value) { link_->SetFieldName(Value); }
  TField* Field() const { return link_->Field(); }
  TZQ7FieldDataLink* DataLink() const { return link_.get(); }
  TComboBoxStyle Style() const { return style_; }
  void SetStyle(TComboBoxStyle Value);
  void SetItems(const std::vector<std::string>& Items);
  void SetText(const std::string& Text);
  // The stored values, one per item (the list is copied).
  std::vector<std::string> ItemsFitxer;
  TOperacioAlFerIns DesplegaAlFerINS = tINSDefecte;
  // Off: a disabled combo paints its text in the button face, so it disappears.
  bool MostraItemsenDesactivat() const { return showWhenDisabled_; }
  void SetMostraItemsenDesactivat(bool Value);
  std::pair<TColor, TColor> PaintColours() const override;
  // The item shown when the field's value matches none.
  int IndexNoTrobat = 0;
  bool FreeText = false;
  int IndexOfStoredValue(const std::string& Value) const;
  int IndexOfItemText(const std::string& Text) const;
  TZQ7ActivaEvent OnActiva;
  // Shows no item, as a program does to a box it disables; neither the
  // field nor the record is touched.
  void Unselect();
  // Notes a kind that may be empty and takes the activation handler from the
  // field definitions (done once).
  void ConfigureFromDefinitions();

  bool WantsKey(uint16_t Key, TShiftState Shift) const override;
  bool CommandKey(uint16_t& Key, TShiftState Shift) override;
  void KeyDown(uint16_t& Key, TShiftState Shift) override;
  void DefaultChar(char Key) override;

protected:
  void DoEnter() override;
  void DoExit() override;

private:
  void DataChange();
  void UpdateData();
  void UserChange();
  std::unique_ptr<TZQ7FieldDataLink> link_;
  TComboBoxStyle style_ = csOwnerDrawVariable;
  bool writing_ = false;
  bool reading_ = false;
  bool mayBeEmpty_ = false;
  bool configured_ = false;
  bool showWhenDisabled_ = true;
};

// The framework memo bound to one field. It reads the field only on a window
// with a maintenance button bar; leaving it after a change while the table is
// browsed writes the field and posts; Escape brings the stored text back.
//
// Entering it on a window with a bar switches the bar's phase as the other
// data controls do; a user who may not change the record browsed is sent to
// the accept button. While the memo has the focus Enter and Esc are the
// memo's: the bar's exit and OK buttons lose their key caps (with switch 2 of
// the command line they show their plain pictures instead) and get them back
// when it is left.
class TZQ7DMemo : public TZQ7Memo {
public:
  explicit TZQ7DMemo(TComponent* Owner);
  ~TZQ7DMemo() override;
  TDataSource* DataSource() const { return link_->DataSource(); }
  void SetDataSource(TDataSource* Value) { link_->SetDataSource(Value); }
  std::string DataField() const { return link_->FieldName(); }
  void SetDataField(const std::string& Value) { link_->SetFieldName(Value); }
  TField* Field() const { return link_->Field(); }
  TZQ7FieldDataLink* DataLink() const { return link_.get(); }
  TZQ7ActivaEvent OnActiva;

  bool CommandKey(uint16_t& Key, TShiftState Shift) override;

protected:
  void DoEnter() override;
  void DoExit() override;

private:
  void DataChange();
  void UpdateData();
  std::unique_ptr<TZQ7FieldDataLink> link_;
  bool writing_ = false;
  bool reading_ = false;
};

// The faces of Bar's exit and OK buttons while a data memo has the focus
// (InMemo) and after it was left.
void ShowMemoButtonFaces(TZQ7MantBotonsBase& Bar, bool InMemo);

// The window's maintenance button bar among Owner's components, or null.
TComponent* FindMaintenanceBar(TComponent* Owner);

// The data controls' share of the maintenance bar's protocol (nothing without
// a bar). Entering: the bar shows the phase of a blank or filled field; a bar
// that lets nothing change while the record is browsed sends the focus to its
// accept button instead, and false comes back (the control is not entered).
bool EnterWithBar(TWinControl* Control, TDataSet* DataSet, bool Blank);
// Enter on a record browsed outside the bar's entry: the bar goes to its foot
// phase and its accept button takes the focus; true when the key was taken.
bool SendToAcceptButton(TWinControl* Control, TDataSet* DataSet);
// The bars of Control's window learn that the record was (or no longer is)
// changed; not while the focus stands on OK and a new record is entered.
void MarkBarsModified(TWinControl* Control, bool Value);

// The fields that hold passwords (stored scrambled, always shown masked).
bool IsPasswordField(const std::string& FieldName);
