#include "apps/zqwin/ZqwinAccess.h"

#include <functional>
#include <map>

#include "core/ZQ7Fitxers.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "shell/ZQ7ACCLV.h"

namespace {

using TRights = std::vector<TZqwinRight>;

std::string Arg(const TZqwinStart& Start, size_t I) { return I < Start.Args.size() ? Trim(Start.Args[I]) : ""; }

// The operation of a company table's maintenance window, as the product
// defines it; 0 when it names none (or the table is unknown: the unit says so).
int TableOperation(const std::string& Table) {
    const std::string name = UpperCase(Table);
    for (int i = 0; i <= ZQ7FitxersLookupLast; ++i) {
        const ZQ7DefFitx& e = ZQ7GLOB->Fitxers[static_cast<size_t>(i)];
        if (!name.empty() && e.Name == name && e.FieldDefs) return e.Operation;
    }
    return 0;
}

TRights Op(int Operation) { return {{Operation, false, false}}; }

// One line per unit: the menu item of the main window that opens it, or the
// window whose button does.
const std::map<std::string, std::function<TRights(const TZqwinStart&)>>& Table() {
    static const std::map<std::string, std::function<TRights(const TZqwinStart&)>> table = {
        // The shell's menu.
        {"ZQ7NUSMF", [](const TZqwinStart&) { return Op(9904); }},
        {"ZQ7ACCES", [](const TZqwinStart&) { return Op(9905); }},
        {"ZQ7ACCUS", [](const TZqwinStart&) { return Op(9701); }},
        {"ZQ7USLIS", [](const TZqwinStart&) { return Op(9625); }},
        {"ZQ7CUSMF", [](const TZqwinStart&) { return Op(9613); }},
        {"ZQ7EMPL", [](const TZqwinStart&) { return Op(9609); }},
        {"ZQ7EMPC", [](const TZqwinStart&) { return Op(10305); }},
        {"ZQ7UTCN", [](const TZqwinStart&) { return Op(10204); }},
        {"ZQ7TREM", [](const TZqwinStart&) { return Op(9901); }},
        {"ZQ7EMPL2", [](const TZqwinStart&) { return Op(10301); }},
        {"ZQ7MAILE", [](const TZqwinStart&) { return Op(10232); }},
        {"ZQ7HELP3F", [](const TZqwinStart&) { return Op(9612); }},
        {"ZQ7SERV", [](const TZqwinStart&) { return Op(10259); }},
        {"ZQ7ACER", [](const TZqwinStart&) { return Op(9654); }},
        {"ZQ7CSAC0", [](const TZqwinStart&) { return Op(9614); }},
        // The letterheads stand in the submenu of operation 10205.
        {"INFOCAP", [](const TZqwinStart&) { return Op(10205); }},
        // Backup, duplicate and the two restores.
        {"ZQ7CSDP",
         [](const TZqwinStart& S) {
             static const std::map<std::string, int> ops = {{"0", 10203}, {"1", 10202}, {"2", 10306}, {"3", 10307}};
             const auto it = ops.find(Arg(S, 0));
             return Op(it == ops.end() ? 0 : it->second);
         }},
        // The mail reception of the restore windows: sets (0) for the restore of
        // a backup, copies (1) for the restore of the duplicate.
        {"ZQ7MAILR", [](const TZqwinStart& S) { return Op(Arg(S, 0) == "1" ? 10307 : 10306); }},
        // Windows of other windows' buttons.
        {"ZQ7CSACB", [](const TZqwinStart&) { return Op(9614); }},
        {"ZQ7MACF",
         [](const TZqwinStart& S) {
             TRights r = Op(10302);
             if (!S.Args.empty()) {
                 TZqwinStart next = S;
                 next.Unit = UpperCase(S.Args[0]);
                 next.Args.erase(next.Args.begin());
                 // An unknown unit or a second ZQ7MACF the unit itself refuses.
                 if (next.Unit != "ZQ7MACF" && FindZqwinUnit(next.Unit)) {
                     const TRights more = ZqwinUnitRights(next);
                     r.insert(r.end(), more.begin(), more.end());
                 }
             }
             return r;
         }},
        // Correspondence: the composer, sending, the outbox's pages and the
        // attachments belong to "Correspondencia".
        {"ZQ7MAILT", [](const TZqwinStart&) { return Op(10232); }},
        {"ZQ7SMTP", [](const TZqwinStart&) { return Op(10232); }},
        {"ZQ7MAILI", [](const TZqwinStart&) { return Op(10232); }},
        {"ZQ7ADJ", [](const TZqwinStart&) { return Op(10232); }},
        // A document file in the editor, its preview or its questions, as the
        // letters, letterheads and memo fields open them: their own buttons
        // ask the rights to send (10232) and to define (a supervisor's). A
        // record's document goes with its table's window.
        {"ZQ7RTFED", [](const TZqwinStart& S) { return Op(S.Args.size() >= 3 ? TableOperation(Arg(S, 0)) : 0); }},
        {"ZQ7RTFPW", [](const TZqwinStart&) { return Op(0); }},
        {"ZQ7RTFPR", [](const TZqwinStart&) { return Op(0); }},
        // A merge or a chart is sent (mode 6) as the print bars send, with the
        // right of "Correspondencia"; printed, shown or exported by whoever has it.
        {"ZQ7MERGE", [](const TZqwinStart& S) { return Op(Arg(S, 0) == "6" ? 10232 : 0); }},
        {"ZQ7GRAFRTF", [](const TZqwinStart& S) { return Op(Arg(S, 0) == "6" ? 10232 : 0); }},
        // A company table's windows: its maintenance window and what opens from it.
        {"ZQ7MANTR", [](const TZqwinStart& S) { return Op(TableOperation(Arg(S, 0))); }},
        {"ZQ7EGC", [](const TZqwinStart& S) { return Op(TableOperation(Arg(S, 0))); }},
        {"ZQ7ANEX", [](const TZqwinStart& S) { return Op(TableOperation(Arg(S, 0))); }},
        {"ZQ7PRWHC", [](const TZqwinStart& S) { return Op(TableOperation(Arg(S, 0))); }},
        // F4 of the global-edit page prints it: the table's operation, else the
        // company maintenance's (9700), as the window's bar asks.
        {"ZQ7EGP",
         [](const TZqwinStart& S) {
             const int op = TableOperation(Arg(S, 0));
             return Op(op != 0 ? op : 9700);
         }},
        // The extra-fields button of the maintenance bar: supervisors with a company.
        {"ZQ7MANTC", [](const TZqwinStart& S) { return TRights{{TableOperation(Arg(S, 0)), true, true}}; }},
        {"ZQ7MANTX", [](const TZqwinStart& S) { return TRights{{TableOperation(Arg(S, 0)), true, true}}; }},
        // Designing the program's and the company's listings is a supervisor's.
        {"INFORME", [](const TZqwinStart&) { return TRights{{0, true, false}}; }},
        {"FEDITIFR", [](const TZqwinStart&) { return TRights{{0, true, false}}; }},
        {"DLIBRE1", [](const TZqwinStart&) { return TRights{{0, true, false}}; }},
        // The makers' exports sit on buttons the delivered window hides.
        {"ZQ7EXPST", [](const TZqwinStart&) { return TRights{{0, true, false}}; }},
        // Windows any window opens for any user (operation 0): listings run
        // into the preview or the print jobs, the user's own programmable
        // texts and spelling, the module check.
        {"PREVIEW", [](const TZqwinStart&) { return Op(0); }},
        {"ZQ7FIMTH", [](const TZqwinStart&) { return Op(0); }},
        {"ZQ7MACFI", [](const TZqwinStart&) { return Op(0); }},
        {"ZQ7SPELC", [](const TZqwinStart&) { return Op(0); }},
        {"ZQ7ACT", [](const TZqwinStart&) { return Op(0); }},
    };
    return table;
}

}  // namespace

std::vector<TZqwinRight> ZqwinUnitRights(const TZqwinStart& Start) {
    const auto it = Table().find(UpperCase(Start.Unit));
    if (it == Table().end()) throw Exception("the unit " + Start.Unit + " has no right in zqwin's access table");
    return it->second(Start);
}

std::string ZqwinUnitRefusal(const TZqwinStart& Start) {
    const TZQ7GLOB& g = *ZQ7GLOB;
    for (const TZqwinRight& r : ZqwinUnitRights(Start)) {
        const bool allowed = OperationAccess(r.Operation) > 0 && (!r.Supervisor || IsSupervisorSession(g)) &&
                             (!r.Company || !Trim(g.CompanyNumber).empty());
        if (!allowed)
            return OperationRefusedText(r.Operation > 0 ? Start.Unit + " (" + IntToStr(r.Operation) + ")" : Start.Unit);
    }
    return "";
}
