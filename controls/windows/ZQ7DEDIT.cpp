/*
 * Binds the edit, combo and memo controls to a field of the current record. A data change event
 * shows the stored value through DataChange, a user change marks the field link as modified, and
 * DoExit calls UpdateRecord, whose handler UpdateData puts the browsed record in edit state, sets
 * the field and posts. The flag reading_ separates the program's own changes of a control from the
 * user's, and writing_ stops UpdateData from entering itself. A write that fails marks the link as
 * modified again, so the user's input stays pending. On a window with a maintenance bar, entry,
 * exit and key handling also set the bar's phase, its modified mark and the focus on its accept
 * button.
 */
#include "controls/windows/ZQ7DEDIT.h"

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7MantBar.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "platform/ui/windows/Forms.h"
#include "platform/ui/QtText.h"

#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "xbase/CampoDefs.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7GlobalServices.h"
#include "platform/rtl/SysUtils.h"

// A pending change is handed to UpdateRecord here; an untouched control causes no write.
void TZQ7FieldDataLink::CheckBrowseMode() {
  if (Modified()) UpdateRecord();
}

namespace {

// For these kinds a blank field differs from a stored zero: the edit asks the dataset which one it
// has, and the combo clears the field instead of storing an empty text.
bool MayBeEmptyKind(TZQ7TipusEdit k) {
  return k == tNumeric_o_Null || k == tNumericPositiu_o_Null || k == tNumericFormatat_o_Null ||
         k == tNumericFormatatPositiu_o_Null || k == tMoneda_o_Null || k == tMonedaPositiu_o_Null;
}

// Relies on the order of the enumeration: whatever stands between tNumeric and
// tMonedaPositiu_o_Null counts as numeric, so a new kind placed in that range gets the
// blank-for-zero treatment of DataChange.
bool NumericKind(TZQ7TipusEdit k) { return k >= tNumeric && k <= tMonedaPositiu_o_Null; }

// A stored-form text that reads as zero ("0", "0.00", "-0,0"...).
bool IsZeroText(const std::string& Text) {
  std::string t = Trim(Text);
  if (t.empty()) return false;
  // At least one 0 is required, so a lone "-" or "." is no zero. "-0,0" passes, while "10" fails
  // at the 1.
  bool digit = false;
  for (char c : t) {
    if (c == '0') digit = true;
    else if (c != '.' && c != ',' && c != '-' && c != '+') return false;
  }
  return digit;
}

}  // namespace

// This one list decides the masking, the unscrambling on reading and the scrambling on writing.
// Adding a name therefore also changes how values already stored in that field are read.
bool IsPasswordField(const std::string& FieldName) {
  const std::string n = UpperCase(Trim(FieldName));
  return n == "U_CLAVE" || n == "U_CL_POP3" || n == "U_CL_SMTP" || n == "V_CL_FTP" || n == "V_CL_LOCAL" ||
         n == "V_PSW_TPV";
}

TZQ7DEdit::TZQ7DEdit(TComponent* Owner) : TZQ7Edit(Owner), link_(new TZQ7FieldDataLink) {
  link_->OnDataChange = [this](TObject*) { DataChange(); };
  link_->OnUpdateData = [this](TObject*) { UpdateData(); };
}

// The link's handlers capture this, so the link is cut from its data source while the control
// still exists.
TZQ7DEdit::~TZQ7DEdit() { link_->SetDataSource(nullptr); }

void TZQ7DEdit::SetDataField(const std::string& Value) {
  link_->SetFieldName(Value);
  // A password is never shown in the clear, whatever the window's design says.
  if (IsPasswordField(Value)) SetPasswordChar('*');
}

// Goes from the dataset's name to a file number, from there to that file's definitions and then to
// the field. The result points into the shared definitions: the caller must not delete it or keep
// it longer than they live. Null means there is no definition, and callers then keep the control's
// own settings.
const TCampoDef* FieldDefinitionOf(TDataSet* DataSet, const std::string& Field) {
  if (!DataSet || Field.empty()) return nullptr;
  std::string table = DataSet->Name();
  // Here the dataset's name may carry a folder and an extension, and the lookup needs the bare
  // name: "DATA\CLIENTS.DBF" becomes "CLIENTS".
  if (ZQ7GLOB->ProgramName == "KIRVOS") table = ChangeFileExt(ExtractFileName(table), "");
  if (table.empty()) return nullptr;
  const int n = FileNumberOfName(table);
  // The number indexes Fitxers directly below, so an unknown table has to stop here.
  if (n < 0 || n >= ZQ7FitxersCount) return nullptr;
  const std::shared_ptr<TCampoDefs>& defs = ZQ7GLOB->Fitxers[static_cast<size_t>(n)].FieldDefs;
  if (!defs) return nullptr;
  const int j = defs->IndexOf(Field);
  // A field missing from a known table beeps; the other failed lookups return null silently.
  if (j < 0) {
    SoundBeep(48);
    return nullptr;
  }
  return &defs->GetItem(j);
}

void TZQ7DEdit::ConfigureFromDefinitions() {
  TDataSet* ds = link_->DataSet();
  if (configured_ || !ds || DataField().empty()) return;
  // Set before the lookup, so a field without a definition is not searched for, with its beep, at
  // each data change.
  configured_ = true;
  const TCampoDef* def = FieldDefinitionOf(ds, DataField());
  if (!def) return;
  const auto kind = static_cast<TZQ7TipusEdit>(def->EditType);
  SetEditTipus(kind);
  // From here on the window's design wins: the definition fills a length or decimals left at 0 and
  // handlers left empty. The edit kind above is taken from the definition in any case, and the
  // money kinds do not take their decimals from it.
  if (MaxLength() == 0) SetMaxLength(def->Size);
  if (Decimals == 0 && !(kind >= tMoneda && kind <= tMonedaPositiu_o_Null)) SetDecimals(def->Decimals);
  if (!OnValida && def->Validator) OnValida = def->Validator;
  if (!OnActiva && def->EditTest) OnActiva = def->EditTest;
}

// Takes the text from the field and not from the edit, then applies the edit's letter case to it.
// Without a field the edit's own text serves.
std::string TZQ7DEdit::CopyText() const {
  std::string t;
  if (TField* f = link_->Field()) {
    t = f->DisplayText();
    if (CharCase() == ecUpperCase) t = AnsiUpperCase(t);
    else if (CharCase() == ecLowerCase) t = AnsiLowerCase(t);
  } else {
    t = Text();
  }
  // A password's stored form is no more to be shown than the password.
  if (PasswordChar()) t = std::string(t.size(), PasswordChar());
  return t;
}

void TZQ7DEdit::PaintCopy(TCanvas& Canvas, const TRect& Area) const {
  auto [brush, font] = PaintColours();
  // An enabled edit without colours of its own takes the program's field colours; a disabled one,
  // or one with its own colours, keeps what PaintColours gave.
  if (Enabled() && !UseOwnColor) {
    brush = ZQ7GLOB->FieldBackColour;
    font = ZQ7GLOB->FieldFontColour;
  }
  PaintUnfocusedText(Canvas, Area, CopyText(), brush, font);
}

void TZQ7DEdit::DataChange() {
  ConfigureFromDefinitions();
  // During an insertion through the bar, or while the bar is busy with its dataset, the edit keeps
  // what it shows. The definitions were applied before this test, so they are not put off.
  if (InsertingThroughBar) return;
  if (TZQ7MantBotonsBase* bar = FindMantBotons(Owner()); bar && bar->Busy) return;
  // While this is set, Change neither marks the link nor tells the bars, so showing a stored value
  // is no user change. Each return below has to reset it.
  reading_ = true;
  TField* f = link_->Field();
  if (!f) {
    SetText("");
    reading_ = false;
    return;
  }
  const TZQ7TipusEdit k = EditTipus();
  std::string v = f->AsString();
  if (IsPasswordField(f->FieldName)) {
    v = UnscrambleText(v);
    if (PasswordChar() == 0) SetPasswordChar('*');
  }
  if (OnAdaptaCamp) v = OnAdaptaCamp(tddLectura, v);
  TDataSet* ds = link_->DataSet();
  const bool inserting = ds && ds->State() == dsInsert;
  // A new record starts with blank numeric fields instead of "0"; the tSubcompte kind shows "0" as
  // blank in any state.
  if (Trim(v) == "0" && ((inserting && NumericKind(k)) || k == tSubcompte)) v.clear();
  if (NumericKind(k) && IsZeroText(v)) {
    // A tNumeric field holding "0.00" is shown blank, while a tNumeric_o_Null field with the same
    // text keeps it. The edit named CODI also keeps its zero, since 0 can be a code, unless the
    // insert rule above has already cleared it.
    if (MayBeEmptyKind(k)) {
      // Only a field whose text is blank is empty: a stored 0 stays "0".
      if (ds->FieldTextIsEmpty(f)) v.clear();
    } else if (!SameText(Name(), "CODI")) {
      v.clear();
    }
  }
  SetValue(v);
  reading_ = false;
}

void TZQ7DEdit::UpdateData() {
  TDataSet* ds = link_->DataSet();
  TField* f = link_->Field();
  // Writes from the browse state alone, because this method itself opens the edit state and posts.
  // During an insert or an edit begun elsewhere it leaves the record as it is.
  if (writing_ || !ds || !f || ds->State() != dsBrowse) return;
  writing_ = true;
  // Read before the record enters the edit state: a data change event on the way would run
  // DataChange and put the stored value back in the edit.
  std::string v = GetValue();
  // A changed key code of the record shown: the bar moves the record.
  if (TZQ7MantBotonsBase* bar = FindMantBotons(Owner());
      bar && SameText(Name(), "CODI") && !bar->ByReference && bar->OnCanviarCodi && ds->FieldCount() > 0 &&
      v != ds->Fields()[0]->AsString()) {
    // The typed code differs from the record's first field, so it is a request for another record.
    // Going on to the write below would overwrite the code of the record shown.
    bar->ChangeKeyCode(*this, v);
    MarkModified(false);
    writing_ = false;
    return;
  }
  const std::string name = UpperCase(f->FieldName);
  // U_CLAVE is stored in upper case, so letter case does not count in it; the other password
  // fields keep the case as typed.
  if (name == "U_CLAVE") v = ScrambleText(UpperCase(Trim(v)));
  else if (IsPasswordField(name)) v = ScrambleText(Trim(v));
  if (OnAdaptaCamp) v = OnAdaptaCamp(tddEscritura, v);
  bool written = false;
  try {
    if (EditRecordWithWait(*ds, 1)) {
      try {
        f->SetAsString(v);
      } catch (...) {
        // A numeric or date field may refuse an empty text; it then gets "0". Any other refusal
        // goes to the outer handler, which cancels the edit and tells the user.
        const TFieldType t = f->DataType();
        if (!Trim(v).empty() || !(t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat ||
                                 t == ftCurrency || t == ftDate))
          throw;
        f->SetAsString("0");
      }
      ds->Post();
      written = true;
    }
  } catch (const std::exception& e) {
    // A failure of Cancel is swallowed so that the message of the first error still appears. The
    // state is tested because the error may have come before the edit state was reached.
    try {
      if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Cancel();
    } catch (...) {
    }
    ShowMessageBox(e.what(), dkError, dbOK, 0, std::string());
  }
  // A refused write keeps the user's text and stays pending.
  if (!written) link_->SetModified();
  writing_ = false;
}

// Marks both the link, which leads to the write on exit, and the window's bars. The base handler
// runs in either case, also when the program sets the text.
void TZQ7DEdit::Change() {
  if (!reading_) {
    link_->SetModified();
    MarkModified(true);
  }
  TZQ7Edit::Change();
}

// The bars of the window learn that the record was (or no longer is) changed;
// not while a new record is entered or the focus stands on OK.
void TZQ7DEdit::MarkModified(bool Value) {
  TComponent* owner = Owner();
  if (!owner) return;
  TWinControl* focused = FocusedControl();
  if (focused && dynamic_cast<TZQ7BotoAceptar*>(focused)) return;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    auto* bar = dynamic_cast<TZQ7MantBotonsBase*>(owner->Components(i));
    if (!bar || bar->NewRecord) continue;
    bar->SetModified(Value);
    // The insert button goes off whichever way the mark changes, so MarkModified(false) does not
    // bring it back.
    if (bar->InsButton()) bar->InsButton()->SetEnabled(false);
  }
}

// False also means that there is no bar. KeyDown reads false as "do not move on", so it calls this
// after testing the bar.
bool TZQ7DEdit::ValidateKeyCode(bool AllowInsert) {
  TZQ7MantBotonsBase* bar = FindMantBotons(Owner());
  return bar && bar->ValidateKeyCode(*this, AllowInsert);
}

bool TZQ7DEdit::ValidateKeyCodeControl() {
  TZQ7MantBotonsBase* bar = FindMantBotons(Owner());
  return bar && bar->ValidateKeyCodeControl(*this);
}

// Escape brings the stored value back before the window sees the key; with
// none to bring back the window takes it.
bool TZQ7DEdit::CommandKey(uint16_t& Key, TShiftState Shift) {
  if (Key == VK_ESCAPE && Shift == 0 && link_->Field()) {
    // Kept to compare after the reset: if the stored value equals what was typed, Escape had
    // nothing to undo and goes on to the window.
    const std::string typed = Text();
    link_->Reset();
    SelectAll();
    MarkModified(false);
    // With nothing to bring back the key goes on to the window: its exit.
    if (Text() != typed) {
      Key = 0;
      return true;
    }
  }
  TZQ7MantBotonsBase* bar = FindMantBotons(Owner());
  TDataSet* ds = link_->DataSet();
  if (bar && Key == VK_HOME && Shift == 0 && SameText(Name(), "CODI") && bar->ByReference) {
    bar->CancelInsert();
    Key = 0;
    return true;
  }
  // While a record is being inserted, F3 with some text in the edit starts the bar's search; in a
  // blank edit the key goes on to the base class.
  if (bar && Key == VK_F3 && ds && ds->State() == dsInsert && !Trim(Text()).empty()) {
    bar->SearchClick();
    Key = 0;
    return true;
  }
  return TZQ7Edit::CommandKey(Key, Shift);
}

// Enter and, in a filled CODI edit, Tab go through the code checks first; what passes them moves
// on by the base class or the bar. Setting Key to 0 marks the key as used, so a branch that
// returns without doing so leaves it for others.
void TZQ7DEdit::KeyDown(uint16_t& Key, TShiftState Shift) {
  TZQ7MantBotonsBase* bar = FindMantBotons(Owner());
  TDataSet* ds = link_->DataSet();
  const bool codi = SameText(Name(), "CODI");
  const bool blank = Trim(Text()).empty();
  if (Key == VK_RETURN || (Key == VK_TAB && codi && !blank)) {
    if (!ds || !ds->Active()) {
      Key = 0;
      return;
    }
    const bool tab = Key == VK_TAB;
    if (bar && codi && ds->State() != dsInsert && bar->ByReference) {
      if (!blank || bar->AutomaticCode) {
        // After a refused code the focus comes back if Tab has already taken it away. Enter leaves
        // the focus to the validation, and the key is used up whatever the result.
        if (!ValidateKeyCodeControl() && tab && !Focused()) {
          SetFocus();
          bar->ActivaBotons(bEsCodi);
        }
      }
      Key = 0;
      return;
    }
    if (bar && codi && ds->State() == dsInsert) {
      if (!blank || bar->AutomaticCode) {
        // True lets the key go on below. False ends here, and the dataset state tells why: no
        // longer inserting means that an existing record is now shown.
        if (!ValidateKeyCode(true)) {
          // A code that exists shows its record; one refused keeps the user here.
          if (ds->State() == dsInsert) {
            TWinControl* now = FocusedControl();
            // If Tab has landed on the accept button the focus stays there; in the other cases it
            // returns to the code.
            if (!tab || !now || now != bar->OkButton()) {
              if (!Focused() && CanFocus()) SetFocus();
              bar->ActivaBotons(bEsCodi);
            }
          }
          Key = 0;
          return;
        }
      }
    }
    // A blank code may pass when the bar gives codes automatically; otherwise the user stays in
    // the edit.
    if (bar && codi && Trim(Text()).empty() && !bar->AutomaticCode) {
      SoundBeep(48);
      Key = 0;
      return;
    }
    if (tab) {
      Key = 0;
      return;
    }
    // Enter takes its usual way when there is no bar, during record entry or editing, or outside
    // the browse state. While a record is merely browsed, the bar changes to its bPeu phase
    // instead.
    if (!bar || bar->NewRecord || bar->EditingFields != 0 || ds->State() != dsBrowse) {
      TZQ7Edit::KeyDown(Key, Shift);
    } else {
      bar->ActivaBotons(bPeu);
      Key = 0;
    }
    return;
  }
  if (Key == VK_BACK && bar) {
    // Backspace in a blank DESCRIP of a new record gives up the insertion.
    if (SameText(Name(), "DESCRIP") && bar->NewRecord && blank) {
      bar->CancelInsert();
      Key = 0;
      return;
    }
    // Outside record entry Backspace is used up here, so the base class does not get it while a
    // record is merely browsed.
    if (!codi && !bar->NewRecord && bar->EditingFields == 0 && ds && ds->State() == dsBrowse) {
      Key = 0;
      return;
    }
  }
  if (Key == VK_DELETE) MarkModified(true);
  if (Key == VK_END && bar && bar->FinButton() && bar->FinButton()->Enabled()) {
    Key = 0;
    bar->FinButton()->PerformClick();
    return;
  }
  TZQ7Edit::KeyDown(Key, Shift);
}

void TZQ7DEdit::DoEnter() {
  TZQ7MantBotonsBase* bar = FindMantBotons(Owner());
  const bool blank = Trim(Text()).empty();
  if (bar) {
    bar->ActiveDataEdit = this;
    if (SameText(Name(), "CODI")) bar->ActivaBotons(blank ? bEsCodi : bBlanc);
    else bar->ActivaBotons(blank ? bBlancNoINS : bBlanc);
  }
  TDataSet* ds = link_->DataSet();
  if (!ds) {
    TZQ7Edit::DoEnter();
    return;
  }
  if (ds->State() == dsInsert && Owner()) {
    // Back in the first field of the empty record: the criteria of the others go.
    bool first = true, later = false;
    // Clears the edits that come after this one in component order, provided this one is the
    // first. With edits A, B and C, entering A empties B and C; entering B finds first already
    // false and clears nothing.
    for (int i = 0; i < Owner()->ComponentCount(); ++i) {
      auto* e = dynamic_cast<TZQ7DEdit*>(Owner()->Components(i));
      if (!e) continue;
      if (e == this) later = first;
      else if (later) e->SetText("");
      first = false;
    }
  }
  // A user who may not change the record goes to the accept button. The base entry is skipped,
  // because the edit does not keep the focus.
  if (bar && ds->State() == dsBrowse && !bar->MayModify && !(bar->MayAddOnly && bar->NewRecord)) {
    bar->ActivaBotons(bPeu);
    if (bar->OkButton() && bar->OkButton()->CanFocus()) bar->OkButton()->SetFocus();
    return;
  }
  TZQ7Edit::DoEnter();
}

void TZQ7DEdit::DoExit() {
  if (TZQ7MantBotonsBase* bar = FindMantBotons(Owner())) {
    bar->Modified = false;
    if (SameText(Name(), "CODI") && bar->ByReference) bar->CancelInsert();
  }
  TDataSet* ds = link_->DataSet();
  // Validation comes before UpdateRecord, so a refused value is never written: the focus returns
  // and the exit stops. The validator gets v, and v is put back in the edit after both answers.
  // During an insert this check is skipped.
  if (ds && ds->State() != dsInsert && OnValida) {
    std::string v = GetValue();
    if (!OnValida(Name(), v)) {
      Validat = false;
      SetValue(v);
      SetFocus();
      return;
    }
    SetValue(v);
  }
  Validat = true;
  link_->UpdateRecord();
  // The validator is taken out while the base class handles the exit, so it cannot run a second
  // time there. It is emptied explicitly because a moved-from std::function has no guaranteed
  // content, and it is put back even when the exit throws.
  TZQ7ValidaEvent valida = std::move(OnValida);
  OnValida = nullptr;
  try {
    TZQ7Edit::DoExit();
  } catch (...) {
    OnValida = std::move(valida);
    throw;
  }
  OnValida = std::move(valida);
}

// Assign runs between opening the edit state and posting, so an exception from it is handled like
// a refused post: the edit is cancelled, the user told and false returned. The caller then has to
// mark its link as modified again to keep the input pending.
bool WriteFieldAndPost(TDataSet& DataSet, const std::function<void()>& Assign) {
  try {
    if (!EditRecordWithWait(DataSet, 1)) return false;
    Assign();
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

// False tells the caller to skip its own entry, since the focus was sent to the accept button.
// Without a bar there is no rule to apply and entry goes on.
bool EnterWithBar(TWinControl* Control, TDataSet* DataSet, bool Blank) {
  TZQ7MantBotonsBase* bar = FindMantBotons(Control->Owner());
  if (!bar) return true;
  bar->ActivaBotons(Blank ? bBlancNoINS : bBlanc);
  if (DataSet && DataSet->State() == dsBrowse && !bar->MayModify && !(bar->MayAddOnly && bar->NewRecord)) {
    bar->ActivaBotons(bPeu);
    if (bar->OkButton() && bar->OkButton()->CanFocus()) bar->OkButton()->SetFocus();
    return false;
  }
  return true;
}

// True means the key is used up, even if the accept button could not take the focus. A missing
// dataset counts as browsed.
bool SendToAcceptButton(TWinControl* Control, TDataSet* DataSet) {
  TZQ7MantBotonsBase* bar = FindMantBotons(Control->Owner());
  if (!bar || bar->NewRecord || bar->EditingFields != 0 || (DataSet && DataSet->State() != dsBrowse)) return false;
  bar->ActivaBotons(bPeu);
  if (bar->OkButton() && bar->OkButton()->CanFocus()) bar->OkButton()->SetFocus();
  return true;
}

// Differs from TZQ7DEdit::MarkModified: a bar entering a new record is passed over just while the
// focus stands on the accept button, and that focus does not stop the marking of the other bars.
void MarkBarsModified(TWinControl* Control, bool Value) {
  TComponent* owner = Control->Owner();
  if (!owner) return;
  const bool onOk = dynamic_cast<TZQ7BotoAceptar*>(FocusedControl()) != nullptr;
  for (int i = 0; i < owner->ComponentCount(); ++i) {
    auto* bar = dynamic_cast<TZQ7MantBotonsBase*>(owner->Components(i));
    if (!bar || (onOk && bar->NewRecord)) continue;
    bar->SetModified(Value);
    if (bar->InsButton()) bar->InsButton()->SetEnabled(false);
  }
}


// Compares the exact class name, ignoring case, so a bar of a derived class with another name is
// not found.
TComponent* FindMaintenanceBar(TComponent* Owner) {
  if (!Owner) return nullptr;
  for (int i = 0; i < Owner->ComponentCount(); ++i)
    if (UpperCase(Owner->Components(i)->ClassName()) == "TZQ7MANTBOTONS") return Owner->Components(i);
  return nullptr;
}

namespace {

// Enter and Backspace move along the tab order; Backspace never wraps back to
// a later control, and in the first control of the order it is an ordinary key.
bool MoveFocusFrom(TWinControl* Control, uint16_t Key) {
  if (Key == VK_BACK && Control->TabOrder() == 0) return false;
  TWinControl* next = FindNextTabControl(Control->Parent(), Control, Key == VK_RETURN);
  // When there is nowhere to go, Backspace counts as used and Enter does not. From tab order 3, a
  // backward search that wraps round to 5 is refused and the focus stays.
  if (!next || (Key == VK_BACK && next->TabOrder() > Control->TabOrder())) return Key == VK_BACK;
  next->SetFocus();
  return true;
}

bool NumericFieldType(TFieldType t) {
  return t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat || t == ftCurrency;
}

// Yields the first byte after leading blanks, or an empty text for a blank one, so a blank value
// can match a blank item.
std::string FirstChar(const std::string& Text) {
  std::string t = Trim(Text);
  return t.empty() ? std::string() : t.substr(0, 1);
}

}  // namespace

// ---- Combo box --------------------------------------------------------------------

TZQ7DCombo::TZQ7DCombo(TComponent* Owner) : TZQ7ComboBox(Owner), link_(new TZQ7FieldDataLink) {
  link_->OnDataChange = [this](TObject*) { DataChange(); };
  link_->OnUpdateData = [this](TObject*) { UpdateData(); };
  Combo()->setMaxVisibleItems(8);
  // Whatever the user changes (keys, mouse, the list) is a pending change.
  QObject::connect(Combo(), &QComboBox::currentIndexChanged, Combo(), [this](int) { UserChange(); });
  // Typing in an editable combo need not change the index, so the text needs its own signal.
  // Combo() is the context object of both connections, so Qt drops them when the widget is
  // destroyed.
  QObject::connect(Combo(), &QComboBox::editTextChanged, Combo(), [this](const QString&) { UserChange(); });
}

TZQ7DCombo::~TZQ7DCombo() { link_->SetDataSource(nullptr); }

void TZQ7DCombo::UserChange() {
  if (reading_) return;
  // Marked before the tests below, so a change the bars are not told about still stays pending for
  // the write.
  link_->SetModified();
  TDataSet* ds = link_->DataSet();
  // A typed Insert that only drops the list down is no change of the record.
  if (HoldsFocus() && (DesplegaAlFerINS == tINSNoDesplega || (DesplegaAlFerINS == tINSDesplegaSiPrimer && ItemIndex() > 0)))
    return;
  if (ds && ds->State() != dsInsert) MarkBarsModified(this, true);
}

void TZQ7DCombo::SetMostraItemsenDesactivat(bool Value) {
  showWhenDisabled_ = Value;
  SetEnabled(Enabled());  // the colours again
}

std::pair<TColor, TColor> TZQ7DCombo::PaintColours() const {
  // With the same colour for text and background, the item of a disabled combo cannot be seen.
  if (!Enabled() && !showWhenDisabled_) return {clBtnFace, clBtnFace};
  return TZQ7ComboBox::PaintColours();
}

void TZQ7DCombo::SetStyle(TComboBoxStyle Value) {
  // Qt knows only editable or not, so the style is kept to tell csDropDown from csSimple later, in
  // DoExit.
  style_ = Value;
  reading_ = true;
  Combo()->setEditable(Value == csDropDown || Value == csSimple);
  reading_ = false;
}

void TZQ7DCombo::SetItems(const std::vector<std::string>& Items) {
  // Clearing and filling the list changes the current index, which would otherwise count as a user
  // change.
  reading_ = true;
  Combo()->clear();
  for (const std::string& i : Items) AddItem(i);
  reading_ = false;
}

// In a list style a text that is no item leaves nothing selected, as findText then gives -1. The
// method does not set reading_, so a text that really changes the combo counts as a pending change
// unless the caller has set the flag.
void TZQ7DCombo::SetText(const std::string& Text) {
  if (Combo()->isEditable()) Combo()->setEditText(ToQString(Text));
  else Combo()->setCurrentIndex(Combo()->findText(ToQString(Text)));
}

// Without ItemsFitxer the first characters are compared: a stored "N" selects "Normal". With it
// the whole text must match: for "01" and "02", a stored "02" gives 1. The value is trimmed but
// the entries are not, so an entry with surrounding blanks cannot match.
int TZQ7DCombo::IndexOfStoredValue(const std::string& Value) const {
  const std::string v = Trim(Value);
  if (ItemsFitxer.empty()) {
    const std::string c = FirstChar(v);
    const std::vector<std::string> items = Items();
    for (size_t i = 0; i < items.size(); ++i)
      if (FirstChar(items[i]) == c) return static_cast<int>(i);
  } else {
    for (size_t i = 0; i < ItemsFitxer.size(); ++i)
      if (ItemsFitxer[i] == v) return static_cast<int>(i);
  }
  return IndexNoTrobat;
}

// An unknown text gives 0, the first item, and not -1; UpdateData relies on this when it turns the
// result into an unsigned index.
int TZQ7DCombo::IndexOfItemText(const std::string& Text) const {
  const std::string t = Trim(Text);
  const std::vector<std::string> items = Items();
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i] == t) return static_cast<int>(i);
  return 0;
}

void TZQ7DCombo::ConfigureFromDefinitions() {
  TDataSet* ds = link_->DataSet();
  if (configured_ || !ds || DataField().empty()) return;
  configured_ = true;
  const TCampoDef* def = FieldDefinitionOf(ds, DataField());
  if (!def) return;
  mayBeEmpty_ = MayBeEmptyKind(static_cast<TZQ7TipusEdit>(def->EditType));
  if (!OnActiva && def->EditTest) OnActiva = def->EditTest;
}

void TZQ7DCombo::DataChange() {
  ConfigureFromDefinitions();
  // While the bar moves its dataset itself the combo keeps what it shows.
  if (TZQ7MantBotonsBase* bar = FindMantBotons(Owner()); bar && bar->Busy) return;
  reading_ = true;
  TField* f = link_->Field();
  TDataSet* ds = link_->DataSet();
  if (!f || (ds && ds->State() == dsInsert)) {
    Combo()->setCurrentIndex(-1);
    if (Combo()->isEditable()) Combo()->setEditText(QString());
    reading_ = false;
    return;
  }
  std::string v = f->AsString();
  // A blank optional field is looked up as an empty value, not by the text AsString returns for
  // it.
  if (mayBeEmpty_ && ds->FieldTextIsEmpty(f)) v.clear();
  if (FreeText) {
    SetItems({v});
    // SetItems has just reset the flag, and selecting the item below would count as a user change
    // without it.
    reading_ = true;
    Combo()->setCurrentIndex(0);
    if (Combo()->isEditable()) Combo()->setEditText(ToQString(v));
    reading_ = false;
    return;
  }
  const int index = IndexOfStoredValue(v);
  if (index != Combo()->currentIndex()) Combo()->setCurrentIndex(index);
  const QString item = index >= 0 ? Combo()->itemText(index) : QString();
  // The index can be right while the line still holds typed text, so the text is compared and
  // restored on its own.
  if (Combo()->isEditable() && Combo()->currentText() != item) Combo()->setEditText(item);
  reading_ = false;
}

void TZQ7DCombo::Unselect() {
  reading_ = true;
  Combo()->setCurrentIndex(-1);
  if (Combo()->isEditable()) Combo()->setEditText(QString());
  reading_ = false;
}

void TZQ7DCombo::UpdateData() {
  TDataSet* ds = link_->DataSet();
  TField* f = link_->Field();
  if (writing_ || !ds || !f || ds->State() != dsBrowse) return;
  writing_ = true;
  const std::string text = Text();
  std::string v;
  if (FreeText) {
    v = text;
  } else if (ItemsFitxer.empty()) {
    // The counterpart of IndexOfStoredValue: "Normal" is stored as "N".
    v = text.empty() ? std::string() : text.substr(0, 1);
  } else {
    const size_t i = static_cast<size_t>(IndexOfItemText(text));
    // The list may hold more items than ItemsFitxer has stored texts; an item beyond its end
    // leaves v empty.
    if (i < ItemsFitxer.size()) v = ItemsFitxer[i];
  }
  const bool written = WriteFieldAndPost(*ds, [&] {
    try {
      // An empty choice clears an optional field, so that it reads as blank and not as zero later.
      if (!v.empty() || !mayBeEmpty_) f->SetAsString(v);
      else f->Clear();
    } catch (...) {
      // A numeric field that refuses the empty value gets "0"; other errors go on to
      // WriteFieldAndPost, which cancels and reports them.
      if (!v.empty() || !NumericFieldType(f->DataType())) throw;
      f->SetAsString("0");
    }
  });
  // A refused write keeps the user's choice and stays pending.
  if (!written) link_->SetModified();
  else MarkBarsModified(this, false);
  writing_ = false;
}

bool TZQ7DCombo::WantsKey(uint16_t Key, TShiftState Shift) const {
  return Key == VK_RETURN || Key == VK_ESCAPE || TZQ7ComboBox::WantsKey(Key, Shift);
}

// Escape brings the stored value back before the window sees the key; with
// none to bring back the window takes it.
bool TZQ7DCombo::CommandKey(uint16_t& Key, TShiftState Shift) {
  if (Key == VK_ESCAPE && Shift == 0) {
    link_->Reset();
    if (Combo()->isEditable() && Combo()->lineEdit()) Combo()->lineEdit()->selectAll();
    MarkBarsModified(this, false);
    Key = 0;
    return true;
  }
  return TZQ7ComboBox::CommandKey(Key, Shift);
}

void TZQ7DCombo::KeyDown(uint16_t& Key, TShiftState Shift) {
  // Alt with an arrow would open or close the list in a standard combo; here it is used up.
  if ((Key == VK_UP || Key == VK_DOWN) && (Shift & ssAlt)) {
    Key = 0;
    return;
  }
  if (Key == VK_INSERT) {
    // Insert opens the list by default, or with tINSDesplegaSiPrimer when the first item is
    // selected. In the other cases the key is left untouched for the window.
    if (DesplegaAlFerINS == tINSDefecte || (DesplegaAlFerINS == tINSDesplegaSiPrimer && ItemIndex() == 0)) {
      Key = 0;
      DropDown();
      if (TZQ7MantBotonsBase* bar = FindMantBotons(Owner()); bar && bar->InsButton() && bar->InsButton()->Enabled())
        bar->InsButton()->SetEnabled(false);
    }
    return;  // otherwise the window has it
  }
  if (Key == VK_HOME) {
    // Always the window's: with a bar it is the INI button (cancel while entering).
    Key = 0;
    if (TZQ7MantBotonsBase* bar = FindMantBotons(Owner()); bar && bar->IniButton() && bar->IniButton()->Enabled())
      bar->IniButton()->PerformClick();
    return;
  }
  if (Key == VK_END) {
    if (TZQ7MantBotonsBase* bar = FindMantBotons(Owner())) {
      Key = 0;
      if (bar->FinButton() && bar->FinButton()->Enabled()) bar->FinButton()->PerformClick();
      return;
    }
  }
  // Tested before the move along the tab order, so outside record entry Enter goes to the accept
  // button and not to the next control.
  if (Key == VK_RETURN && SendToAcceptButton(this, link_->DataSet())) {
    Key = 0;
    return;
  }
  if (Key == VK_RETURN || Key == VK_BACK) {
    QLineEdit* line = Combo()->isEditable() ? Combo()->lineEdit() : nullptr;
    // Backspace leaves the combo when it has nothing to delete before the caret, or when the whole
    // text is selected. With the caret after "No" in "Normal" it stays an editing key. A list
    // style has no line and always counts as at the start.
    const bool atStart = !line || (line->cursorPosition() == 0 && !line->hasSelectedText()) ||
                         line->selectedText() == line->text();
    if (Key == VK_RETURN || atStart) {
      if (line) line->deselect();
      if (MoveFocusFrom(this, Key)) {
        Key = 0;
        return;
      }
    }
  }
  // Goes straight to TWinControl, so the key handling of TZQ7ComboBox does not run for these keys.
  TWinControl::KeyDown(Key, Shift);
}

// A typed character edits the text of a drop-down combo; in the list styles it
// chooses the next item that begins with it.
void TZQ7DCombo::DefaultChar(char Key) {
  if (!HoldsFocus() || Key == '\r' || Key == '\x1b') return;
  if (Combo()->isEditable()) {
    QLineEdit* line = Combo()->lineEdit();
    if (Key == '\b') line->backspace();
    else if (static_cast<unsigned char>(Key) >= 32) line->insert(ToQString(std::string(1, Key)));
    return;
  }
  if (static_cast<unsigned char>(Key) < 32) return;
  const std::string k = UpperCase(std::string(1, Key));
  const int n = Combo()->count();
  // Starts after the current item and ends with it, so repeated typing walks through the matches.
  // With four items and 2 selected it tries 3, 0, 1, 2; with nothing selected (-1) it starts at 0.
  for (int step = 1; step <= n; ++step) {
    const int i = (ItemIndex() + step + n) % n;
    if (UpperCase(FirstChar(FromQString(Combo()->itemText(i)))) == k) {
      SetItemIndex(i);
      return;
    }
  }
}

void TZQ7DCombo::DoEnter() {
  if (!EnterWithBar(this, link_->DataSet(), Trim(Text()).empty())) return;
  TZQ7ComboBox::DoEnter();
}

void TZQ7DCombo::DoExit() {
  // A typed text that is no item becomes the last item beginning like it,
  // or the first item; with stored values the item of the typed text.
  if (style_ != csDropDown && Combo()->isEditable() && Combo()->count() > 0) {
    const std::string c = FirstChar(Text());
    int index = 0;
    if (ItemsFitxer.empty()) {
      // Runs from the end down to 1 and leaves 0 as the fallback. With "Alta", "Baja", "Bloqueo",
      // a typed "Bx" becomes "Bloqueo" and "Z" becomes "Alta".
      for (int i = Combo()->count() - 1; i >= 1; --i)
        if (FirstChar(FromQString(Combo()->itemText(i))) == c) {
          index = i;
          break;
        }
    } else {
      index = IndexOfItemText(Text());
    }
    // Has to come before UpdateRecord, so that the corrected text is the one written. As reading_
    // is not set, the correction itself counts as a change.
    if (FromQString(Combo()->itemText(index)) != Text()) Combo()->setEditText(Combo()->itemText(index));
  }
  link_->UpdateRecord();
  TZQ7ComboBox::DoExit();
}

// ---- Memo ----------------------------------------------------------------------------

TZQ7DMemo::TZQ7DMemo(TComponent* Owner) : TZQ7Memo(Owner), link_(new TZQ7FieldDataLink) {
  link_->OnDataChange = [this](TObject*) { DataChange(); };
  link_->OnUpdateData = [this](TObject*) { UpdateData(); };
  // The signal also fires when the program sets the text; reading_ keeps that from becoming a
  // pending change.
  QObject::connect(Editor(), &QPlainTextEdit::textChanged, Editor(), [this] {
    if (!reading_) link_->SetModified();
  });
}

TZQ7DMemo::~TZQ7DMemo() { link_->SetDataSource(nullptr); }

// Read only on a window with a maintenance bar: elsewhere the memo stays as
// the window left it.
void TZQ7DMemo::DataChange() {
  if (!FindMaintenanceBar(Owner())) return;
  reading_ = true;
  TField* f = link_->Field();
  TDataSet* ds = link_->DataSet();
  SetText(f && ds && ds->State() != dsInsert ? f->AsString() : std::string());
  reading_ = false;
}

void TZQ7DMemo::UpdateData() {
  TDataSet* ds = link_->DataSet();
  TField* f = link_->Field();
  if (writing_ || !ds || !f || ds->State() != dsBrowse) return;
  writing_ = true;
  TCustomForm* form = GetParentForm(this);
  // With no active control in the window the typed text is dropped and the record read again,
  // instead of being written.
  if (!form || !form->ActiveControl()) {
    ds->Refresh();
  } else {
    // Copied before the record enters the edit state, as a data change event on the way would set
    // the memo back to the stored text.
    const std::string text = Text();
    // A refused write keeps the user's text and stays pending.
    if (!WriteFieldAndPost(*ds, [&] { f->SetAsString(text); })) link_->SetModified();
  }
  writing_ = false;
}

bool TZQ7DMemo::CommandKey(uint16_t& Key, TShiftState Shift) {
  if (Key == VK_ESCAPE && Shift == 0) {
    link_->Reset();
    if (!FindMaintenanceBar(Owner())) {
      // Nothing is read without a bar: the text the memo had on entry comes back.
      reading_ = true;
      SetText(EntryText());
      reading_ = false;
    }
    SelectAll();
    Key = 0;
    return true;
  }
  return TZQ7Memo::CommandKey(Key, Shift);
}

// Changes the look of the exit and accept buttons while the memo has the focus: DoEnter passes
// true and DoExit false. The sfPlainMemoButtons switch selects between changing the key cap and
// changing the picture; a button the bar lacks is skipped.
void ShowMemoButtonFaces(TZQ7MantBotonsBase& Bar, bool InMemo) {
  const bool pictures = (ZQ7GLOB->SwitchFlags & sfPlainMemoButtons) != 0;
  const struct {
    TZQ7BotoKv* Button;
    tImatgeaPosar Picture, KeyCap;
  } faces[] = {{Bar.ExitButton(), tBoto_ESC_Salir, tTecla_ESC}, {Bar.OkButton(), tBoto_INT_Aceptar, tTecla_INT}};
  for (const auto& f : faces) {
    if (!f.Button) continue;
    if (!pictures) {
      f.Button->SetKeyCap(InMemo ? tCap : f.KeyCap);
      continue;
    }
    if (InMemo) {
      if (ButtonImages[f.Picture]) f.Button->OwnGlyph.Image() = ButtonImages[f.Picture]->Image();
    } else {
      // The button's own picture is emptied before the standard one is chosen, to undo what the
      // entry put there.
      f.Button->OwnGlyph.Image() = QImage();
      f.Button->SetGlyph(f.Picture);
    }
    f.Button->Invalidate();
  }
}

void TZQ7DMemo::DoEnter() {
  // A memo that looks disabled is only scrolled: no entry of its own.
  if (!IsEnabled()) {
    TZQ7Memo::DoEnter();
    return;
  }
  if (TZQ7MantBotonsBase* bar = FindMantBotons(Owner())) {
    bar->ActivaBotons(Trim(Text()).empty() ? bBlancNoINS : bBlanc);
    ShowMemoButtonFaces(*bar, true);
    TDataSet* ds = link_->DataSet();
    // A user who may not change the record shown goes to its accept button.
    if (ds && ds->State() == dsBrowse && !bar->MayModify && !(bar->MayAddOnly && bar->NewRecord)) {
      bar->ActivaBotons(bPeu);
      if (bar->OkButton() && bar->OkButton()->CanFocus()) bar->OkButton()->SetFocus();
      return;
    }
  }
  TZQ7Memo::DoEnter();
}

void TZQ7DMemo::DoExit() {
  try {
    link_->UpdateRecord();
  } catch (...) {
    // An exception keeps the user in the memo: the text is selected, the focus returns, and
    // neither the button faces nor the base exit follow. A refused write that WriteFieldAndPost
    // has reported does not throw, so the exit goes on with the change still pending.
    SelectAll();
    if (CanFocus()) SetFocus();
    throw;
  }
  if (TZQ7MantBotonsBase* bar = FindMantBotons(Owner())) ShowMemoButtonFaces(*bar, false);
  TZQ7Memo::DoExit();
}
