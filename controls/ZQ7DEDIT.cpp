/*
 * Binds a typed text edit to one dataset field in both directions. DataChange turns the stored
 * text into what the user sees; typing goes through Change, which marks the link modified; leaving
 * the control, or the dataset's browse-mode check, then has the link write through UpdateData,
 * which edits, fills and posts the record in one step. reading_ keeps text set by DataChange from
 * counting as typing, and writing_ stops UpdateData from running inside itself. Password fields
 * are unscrambled when read and scrambled when written.
 */
#include "controls/ZQ7DEDIT.h"

#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7GlobalServices.h"
#include "platform/rtl/SysUtils.h"

void TZQ7FieldDataLink::CheckBrowseMode() {
  if (Modified()) UpdateRecord();
}

namespace {

bool MayBeEmptyKind(TZQ7TipusEdit k) {
  return k == tNumeric_o_Null || k == tNumericPositiu_o_Null || k == tNumericFormatat_o_Null ||
         k == tNumericFormatatPositiu_o_Null || k == tMoneda_o_Null || k == tMonedaPositiu_o_Null;
}

bool NumericKind(TZQ7TipusEdit k) { return k >= tNumeric && k <= tMonedaPositiu_o_Null; }

// A stored-form text that reads as zero ("0", "0.00", "-0,0"...).
bool IsZeroText(const std::string& Text) {
  std::string t = Trim(Text);
  // Blank is not zero, and neither is a lone "-": at least one 0 digit must be there.
  if (t.empty()) return false;
  bool digit = false;
  for (char c : t) {
    if (c == '0') digit = true;
    else if (c != '.' && c != ',' && c != '-' && c != '+') return false;
  }
  return digit;
}

}  // namespace

bool IsPasswordField(const std::string& FieldName) {
  const std::string n = UpperCase(Trim(FieldName));
  return n == "U_CLAVE" || n == "U_CL_POP3" || n == "U_CL_SMTP" || n == "V_CL_FTP" || n == "V_CL_LOCAL" ||
         n == "V_PSW_TPV";
}

TZQ7DEdit::TZQ7DEdit(TComponent* Owner) : TZQ7Edit(Owner), link_(new TZQ7FieldDataLink) {
  link_->OnDataChange = [this](TObject*) { DataChange(); };
  link_->OnUpdateData = [this](TObject*) { UpdateData(); };
}

// The link's callbacks hold this, so the link is detached from its source first.
TZQ7DEdit::~TZQ7DEdit() { link_->SetDataSource(nullptr); }

void TZQ7DEdit::SetDataField(const std::string& Value) {
  link_->SetFieldName(Value);
  // A password is never shown in the clear, whatever the window's design says.
  if (IsPasswordField(Value)) SetPasswordChar('*');
}

void TZQ7DEdit::DataChange() {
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
  // In a tNumeric edit a stored "0.00" shows blank, unless the edit is named CODI; in a
  // tNumeric_o_Null edit it stays unless the field's text is blank. A plain "0" is cleared before
  // those tests on a new record of numeric kind, and in a tSubcompte edit in any state.
  if (Trim(v) == "0" && ((inserting && NumericKind(k)) || k == tSubcompte)) v.clear();
  if (NumericKind(k) && IsZeroText(v)) {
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
  // A dataset already in edit or insert state is left alone: nothing is written or posted here.
  if (writing_ || !ds || !f || ds->State() != dsBrowse) return;
  writing_ = true;
  std::string v = GetValue();
  const std::string name = UpperCase(f->FieldName);
  if (name == "U_CLAVE") v = ScrambleText(UpperCase(Trim(v)));
  else if (IsPasswordField(name)) v = ScrambleText(Trim(v));
  if (OnAdaptaCamp) v = OnAdaptaCamp(tddEscritura, v);
  bool written = false;
  try {
    if (EditRecordWithWait(*ds, 1)) {
      try {
        f->SetAsString(v);
      } catch (...) {
        const TFieldType t = f->DataType();
        // Blank text that a numeric or date field refuses is stored as "0"; other failures go to
        // the outer handler, which cancels the edit and shows the message.
        if (!Trim(v).empty() || !(t == ftSmallint || t == ftInteger || t == ftWord || t == ftFloat ||
                                 t == ftCurrency || t == ftDate))
          throw;
        f->SetAsString("0");
      }
      ds->Post();
      written = true;
    }
  } catch (const std::exception& e) {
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

void TZQ7DEdit::Change() {
  if (!reading_) link_->SetModified();
  TZQ7Edit::Change();
}

// Escape brings the stored value back before the window sees the key.
bool TZQ7DEdit::CommandKey(uint16_t& Key, TShiftState Shift) {
  if (Key == VK_ESCAPE && Shift == 0 && link_->Field()) {
    link_->Reset();
    SelectAll();
    Key = 0;
    return true;
  }
  return TZQ7Edit::CommandKey(Key, Shift);
}

void TZQ7DEdit::DoExit() {
  TDataSet* ds = link_->DataSet();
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
  // OnValida has already been asked, so it is taken out while the base DoExit runs and put back on
  // the exception path too.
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
