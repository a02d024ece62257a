/*
 * Connects the typed edit fields of a window with its maintenance bar. A field reports what
 * happened at its caret or in its text, and ApplyBarOperation turns that into enabled or disabled
 * INS, INI and FIN buttons on the form's bars, weighing the request against the bar's dataset, its
 * NewRecord flag and the page on show. No state is kept here; it is read afresh from the bar on
 * every call.
 */
#include "controls/windows/ZQ7MantBar.h"

#include "controls/windows/ZQ7BOTO.h"
#include "controls/windows/ZQ7PagCt.h"
#include "platform/db/DB.h"
#include "platform/rtl/SysUtils.h"

TDataSet* TZQ7MantBotonsBase::DataSet() const {
  TDataSource* s = DataSource();
  return s ? s->DataSet() : nullptr;
}

TZQ7MantBotonsBase* FindMantBotons(TComponent* Form) {
  if (!Form) return nullptr;
  for (int i = 0; i < Form->ComponentCount(); ++i)
    if (auto* b = dynamic_cast<TZQ7MantBotonsBase*>(Form->Components(i))) return b;
  return nullptr;
}

namespace {

bool inserting(TZQ7MantBotonsBase& Bar) {
  TDataSet* ds = Bar.DataSet();
  return ds && ds->State() == dsInsert;
}

// Whether the form's last page control with an active page shows a page the
// record is edited on.
bool onRecordPage(TComponent* Form) {
  TZQ7Pagecontrol* pages = nullptr;
  for (int i = 0; i < Form->ComponentCount(); ++i)
    if (auto* p = dynamic_cast<TZQ7Pagecontrol*>(Form->Components(i)); p && p->ActivePageIndex() >= 0) pages = p;
  if (!pages) return false;
  // The page is recognised by its exact component name, so renaming one of these pages in a form
  // stops INI from following the text there.
  const std::string n = pages->Pages(pages->ActivePageIndex())->Name();
  return n == "Mant" || n == "HojaCamposAnadidos" || n == "HojaCamposAnadidosCAMP_AFEGIT_1" ||
         n == "HojaCamposAnadidosCAMP_AFEGIT_2";
}

}  // namespace

// The typed edit field's couplings with the window's bars.
void ApplyBarOperation(TComponent* Form, TZQ7BarOperation Operation, bool Value) {
  if (!Form) return;
  for (int i = 0; i < Form->ComponentCount(); ++i) {
    auto* bar = dynamic_cast<TZQ7MantBotonsBase*>(Form->Components(i));
    if (!bar) continue;
    TDataSet* ds = bar->DataSet();
    switch (Operation) {
    case boEnableIns:
      // While the OK button has the focus INS keeps its state, whichever way Value points.
      if (bar->InsButton() && !(bar->OkButton() && bar->OkButton()->Focused())) bar->InsButton()->SetEnabled(Value);
      break;
    case boEnableIni:
      if (bar->IniButton() && !inserting(*bar) && !bar->NewRecord) bar->IniButton()->SetEnabled(Value);
      break;
    case boUpdateFin:
      if (!bar->FinButton()) break;
      // With an open dataset the position counts as well as the caret. Value false with records
      // still ahead (Eof false) enables FIN; with both Bof and Eof set it is disabled even for
      // Value true.
      if (ds && ds->Active())
        bar->FinButton()->SetEnabled((Value && !ds->Bof()) || !ds->Eof() || (ds->State() == dsInsert && !ds->Bof()));
      else
        bar->FinButton()->SetEnabled(Value);
      break;
    case boDisableInsFin:
      if (bar->InsButton()) bar->InsButton()->SetEnabled(false);
      if (bar->FinButton()) bar->FinButton()->SetEnabled(false);
      break;
    case boTextChanged:
      // The new state comes from MayModify, so a changed text lights INI just for users who may
      // modify records.
      if (bar->IniButton() && !inserting(*bar) && !bar->NewRecord && onRecordPage(Form))
        bar->IniButton()->SetEnabled(bar->MayModify);
      break;
    }
  }
}
