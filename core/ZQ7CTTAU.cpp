// core/ZQ7CTTAU.cpp
#include "core/ZQ7CTTAU.h"

#include "controls/ZQ7Edit.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"

// Opens and closes the tables found among the components of a form, reaching the table layer only
// through the callbacks held here. Those must be installed before tables are opened or closed.
// Both passes walk the owner's components in index order and end with the matching event, which
// therefore runs after the tables have been handled.
TZQ7TableControlServices TableControlServices;

namespace {

// Checks just the four callbacks used here; the search callbacks are optional and not tested.
void requireServices() {
    const TZQ7TableControlServices& s = TableControlServices;
    if (!s.IsTable || !s.IsOpen || !s.OpenByOwnName || !s.Close)
        throw Exception("ZQ7CtrlTaules: the table layer's services are not installed");
}

bool isMoneyKind(TZQ7TipusEdit k) {
    return k == tMoneda || k == tMoneda_o_Null || k == tMonedaPositiu || k == tMonedaPositiu_o_Null;
}

}  // namespace

void ZQ7CtrlTaules::OpenFormTables() {
    requireServices();
    TComponent* owner = Owner();
    if (!owner) return;
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        TComponent* c = owner->Components(i);
        if (TableControlServices.IsTable(c)) {
            // Tables with a Tag of 0 or less are left alone, and open ones are skipped, so the
            // call can be repeated.
            if (c->Tag <= 0 || TableControlServices.IsOpen(c)) continue;
            // Opening a Tag 2 table starts a new record; the code the user
            // was typing is given back with the caret after it.
            auto* codi = dynamic_cast<TCustomEdit*>(FocusedControl());
            const bool keep = c->Tag == 2 && codi && SameText(codi->Name(), "CODI");
            const std::string typed = keep ? codi->Text() : std::string();
            TableControlServices.OpenByOwnName(c);
            // Opening a table may run code that destroys the edit, so it is checked before the
            // pointer is used again.
            if (keep && ControlAlive(codi)) {
                codi->SetText(typed);
                codi->SetSelStart(static_cast<int>(typed.size()));
            }
        } else if (auto* e = dynamic_cast<TZQ7Edit*>(c); e && isMoneyKind(e->EditTipus())) {
            e->Decimals = ZQ7GLOB->MoneyDecimalsAtOpening ? 2 : 0;
        }
    }
    if (OnObraTaules) OnObraTaules(this);
}

void ZQ7CtrlTaules::CloseFormTables() {
    requireServices();
    TComponent* owner = Owner();
    if (!owner) return;
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        TComponent* c = owner->Components(i);
        // Called without asking IsOpen first.
        if (TableControlServices.IsTable(c) && c->Tag > 0) TableControlServices.Close(c);
    }
    if (OnTancaTaules) OnTancaTaules(this);
}

// Without a handler the release is allowed.
bool ZQ7CtrlTaules::CanReleaseTables() { return OnTestTancaTaules ? OnTestTancaTaules(this) : true; }

// Returns the first match in component order, or null.
ZQ7CtrlTaules* TableControlOf(TComponent* Form) {
    if (!Form) return nullptr;
    for (int i = 0; i < Form->ComponentCount(); ++i)
        if (auto* t = dynamic_cast<ZQ7CtrlTaules*>(Form->Components(i))) return t;
    return nullptr;
}
