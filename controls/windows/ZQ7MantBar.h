// What the framework's data-aware controls see of the maintenance button bar
// of their window: its state flags, its buttons and the operations they call.
// The bar itself (maintenance/ZQ7MANTB) drives the record.
#pragma once

#include <functional>
#include <string>

#include "controls/windows/ZQ7Edit.h"
#include "platform/ui/windows/Controls.h"

class TDataSource;
class TDataSet;
class TZQ7DEdit;
class TZQ7BotoBase;
class TZQ7BotoKv;

// The phases the bar's buttons show.
enum TZQ7PosaBotons {
  bBlanc, bBlancNoINS, bEsCodi, bGlobal, bPeu, bBusquedaperunCamp, bConsulta, bImprimirFitxa, bBorrant
};

class TZQ7MantBotonsBase : public TCustomControl {
public:
  using TCustomControl::TCustomControl;

  // -- state shared with the data controls and the windows
  bool MayModify = false;      // full access to the window's operation
  bool MayAddOnly = false;     // access level 2: new records only
  bool InsertAllowed = true;
  bool DeleteAllowed = true;
  bool SearchActive = false;   // query by example in force
  bool NewRecord = false;      // the record on screen is being created
  bool Modified = false;       // an existing record changed, not yet accepted
  bool ByReference = false;    // a create by reference waits for its code
  int EditingFields = 0;       // 0 outside the fields, 1 inside, 2 by a frame accelerator
  bool InBrowseState = false;
  bool SuppressUpdate = true;
  bool Deleting = false;
  int DeleteRun = 0;
  // While set the bar moves its dataset itself: data controls neither read nor clear.
  bool Busy = false;
  // An empty key code gets the next number proposed instead of a beep.
  bool AutomaticCode = false;
  // A proposed key code is never refused for being longer than the edit's length.
  bool NoLengthCheck = false;
  TZQ7DEdit* ActiveDataEdit = nullptr;

  std::function<bool()> OnDonarAlta;
  std::function<bool()> OnCanviarCodi;

  virtual TDataSource* DataSource() const = 0;
  TDataSet* DataSet() const;

  // The buttons the data controls drive (null before the bar built them).
  virtual TZQ7BotoBase* InsButton() const = 0;
  virtual TZQ7BotoBase* IniButton() const = 0;
  virtual TZQ7BotoBase* FinButton() const = 0;
  virtual TZQ7BotoKv* OkButton() const = 0;
  virtual TZQ7BotoKv* ExitButton() const = 0;
  virtual TZQ7BotoBase* F2Button() const = 0;

  virtual void ActivaBotons(TZQ7PosaBotons State) = 0;
  virtual void SetModified(bool Value) = 0;
  virtual void ResetEntryState() = 0;
  virtual void SetSearchActive(bool Value) = 0;
  virtual void UpdateControls() = 0;
  virtual void SearchClick() = 0;
  virtual void CancelInsert() = 0;
  virtual void EnterFields() = 0;
  // The key-code checks of the "CODI" edit (they need the bar's search table):
  // a typed code shows its record or creates a new one; true when created.
  virtual bool ValidateKeyCode(TZQ7DEdit& Edit, bool AllowInsert) = 0;
  // A new record from the one shown under the code typed after INS.
  virtual bool ValidateKeyCodeControl(TZQ7DEdit& Edit) = 0;
  // The code of the record shown changed in "CODI" (with OnCanviarCodi).
  virtual void ChangeKeyCode(TZQ7DEdit& Edit, const std::string& NewCode) = 0;
};

// The window's maintenance button bar among Form's components, or null.
TZQ7MantBotonsBase* FindMantBotons(TComponent* Form);

// The typed edit field's couplings with the bars of Form (INS, INI and FIN
// follow the caret and the text).
void ApplyBarOperation(TComponent* Form, TZQ7BarOperation Operation, bool Value);
