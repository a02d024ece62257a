// core/ZQ7CTTAU.cpp
#include "core/windows/ZQ7CTTAU.h"

#include "controls/windows/ZQ7Edit.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/Menus.h"
#include "platform/rtl/WinPath.h"
#include "core/ZQ7Fitxers.h"

#include <filesystem>

namespace {

// Opens and closes the tables a window owns, and sets the main menu's enabled state from the
// user's rights. The table layer is reached through the functions in TableControlServices: the
// four tested here are required and their absence throws before any component is touched, while
// the search functions are optional and tested where they are used. Opening and closing both walk
// the owner's component list, pick the tables with a Tag above 0, and end with the window's own
// event. The menu code shares nothing with that walk but the globals.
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
            // Open tables are skipped, so a second call neither reopens them nor starts another
            // record in a Tag 2 table.
            if (c->Tag <= 0 || TableControlServices.IsOpen(c)) continue;
            // Opening a Tag 2 table starts a new record; the code the user
            // was typing is given back with the caret after it.
            auto* codi = dynamic_cast<TCustomEdit*>(FocusedControl());
            const bool keep = c->Tag == 2 && codi && SameText(codi->Name(), "CODI");
            const std::string typed = keep ? codi->Text() : std::string();
            TableControlServices.OpenByOwnName(c);
            // The edit's pointer was taken before the opening, so it is used again only if the
            // control still exists.
            if (keep && ControlAlive(codi)) {
                codi->SetText(typed);
                codi->SetSelStart(static_cast<int>(typed.size()));
            }
        } else if (auto* e = dynamic_cast<TZQ7Edit*>(c); e && isMoneyKind(e->EditTipus())) {
            e->Decimals = ZQ7GLOB->MoneyDecimalsAtOpening ? 2 : 0;
        }
    }
    // A second loop, so that the search bars get their turn after the tables, wherever they stand
    // in the component list.
    if (TableControlServices.OpenBarSearch)
        for (int i = 0; i < owner->ComponentCount(); ++i) TableControlServices.OpenBarSearch(owner->Components(i));
    if (OnObraTaules) OnObraTaules(this);
}

void ZQ7CtrlTaules::CloseFormTables() {
    requireServices();
    TComponent* owner = Owner();
    if (!owner) return;
    for (int i = 0; i < owner->ComponentCount(); ++i) {
        TComponent* c = owner->Components(i);
        if (TableControlServices.IsTable(c)) {
            if (c->Tag > 0) TableControlServices.Close(c);
        } else if (!(TableControlServices.CloseBarSearch && TableControlServices.CloseBarSearch(c))) {
            if (TableControlServices.CloseGridSearch) TableControlServices.CloseGridSearch(c);
        }
    }
    if (OnTancaTaules) OnTancaTaules(this);
}

bool ZQ7CtrlTaules::CanReleaseTables() { return OnTestTancaTaules ? OnTestTancaTaules(this) : true; }

ZQ7CtrlTaules* TableControlOf(TComponent* Form) {
    if (!Form) return nullptr;
    for (int i = 0; i < Form->ComponentCount(); ++i)
        if (auto* t = dynamic_cast<ZQ7CtrlTaules*>(Form->Components(i))) return t;
    return nullptr;
}

namespace {
// The result says whether the test could be made, Readable what it found. A missing file is a
// definite answer (true, with Readable false); a path that is no regular file, an error or an
// exception returns false.
bool revisionNotesReadable(bool& Readable) {
    try {
        const auto& g = *ZQ7GLOB;
        const std::string native = MapPath(g.ProgramYearFolder() + g.TablePrefix + "REV.RTF");
        std::error_code ec;
        const auto status = std::filesystem::status(native, ec);
        // Tested before ec, because a missing file may set ec as well and would then count as a
        // failed test.
        if (native.empty() || status.type() == std::filesystem::file_type::not_found) {
            Readable = false;
            return true;
        }
        if (ec || !std::filesystem::is_regular_file(status)) return false;
        const auto size = std::filesystem::file_size(native, ec);
        if (ec) return false;
        Readable = size > 10;
        return true;
    } catch (...) {
        return false;
    }
}

void enableByRights(TMenuItem* Item) {
    if (Item->Tag == 9615) {
        bool readable = false;
        // A failed test leaves the item as it was.
        if (revisionNotesReadable(readable)) Item->Enabled = readable;
    } else {
        Item->Enabled = OperationAccess(Item->Tag) > 0;
    }
}
}  // namespace

void EnableMenuByRights() {
    TCustomForm* main = Application ? Application->MainForm : nullptr;
    TMainMenu* menu = FormMainMenu(main);
    if (!menu) return;
    TMenuItem* top = menu->Items();
    for (int t = 0; t < top->Count(); ++t) {
        TMenuItem* heading = top->Items(t);
        // Collects the direct items only: a heading without items, or with all of them disabled,
        // ends up disabled.
        bool any = false;
        for (int i = 0; i < heading->Count(); ++i) {
            TMenuItem* item = heading->Items(i);
            enableByRights(item);
            any = any || item->Enabled;
            // Sub-items get their own rights but do not count for the heading; this goes one level
            // deep.
            for (int s = 0; s < item->Count(); ++s) enableByRights(item->Items(s));
        }
        heading->Enabled = any;
    }
}
