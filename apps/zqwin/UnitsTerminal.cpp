// The units of the user's terminal: settings, programmable keys and keyboard macros.
#include "apps/zqwin/ZqwinListing.h"
#include "apps/zqwin/ZqwinUnits.h"
#include "platform/rtl/Exceptions.h"
#include "shell/ZQ7Macros.h"
#include "shell/windows/ZQ7CUSMFF.h"
#include "shell/windows/ZQ7MACFF.h"
#include "shell/windows/ZQ7MACROF.h"
#include "shell/windows/ZQ7MAINF.h"
#include "core/windows/ZQ7VGLOBF.h"

namespace {

// A recording still running when the program ends keeps what was typed.
struct TStopMacroAtEnd {
    // Being a destructor, this runs on every way out of the scope, including an early return or an
    // exception from the window.
    ~TStopMacroAtEnd() { StopMacro(); }
};

}  // namespace

// Each name registered here also needs an entry in the table of ZqwinAccess.cpp, because
// ZqwinUnitRights throws for a unit it does not find there.
void AddTerminalUnits(TZqwinUnits& Units) {
    Units.push_back({"ZQ7CUSMF", "", "the terminal settings: language, colours, programmable keys, printers, listing fonts",
                     [](const TZqwinStart&) {
                         // Declared before the window is shown, so the recording is stopped only
                         // after the window has closed.
                         TStopMacroAtEnd stop;
                         // The centring test page is one of the program's listings.
                         InstallShippedListings();
                         ShowTerminalSettingsWindow();
                     },
                     false});
    Units.push_back({"ZQ7MACFI", "", "the programmable texts of Shift+F2 to Shift+F8 (also Shift+F1 in any window)",
                     [](const TZqwinStart&) {
                         TZQ7MACFI* form = nullptr;
                         ShowModalWindow(form, 0);
                     },
                     false});
    Units.push_back({"ZQ7MACF", "[UNIT ARGS...]",
                     "the window macros: record, play in row order, delete; then the UNIT they act on, if named",
                     [](const TZqwinStart& Start) {
                         // The guard covers the macro window and the unit run after it, so a
                         // recording started in the window goes on through that unit and stops
                         // when it ends.
                         TStopMacroAtEnd stop;
                         ShowWindowMacros();
                         if (Start.Args.empty()) return;
                         // The start is copied and shifted by one argument: ZQ7MACF with ZQ7RTFPW
                         // CARTA.RTF runs ZQ7RTFPW with CARTA.RTF alone. ZqwinUnitRights shifts
                         // the arguments in the same way to add the named unit's rights, so the
                         // two must change together.
                         TZqwinStart next = Start;
                         next.Unit = Start.Args[0];
                         next.Args.erase(next.Args.begin());
                         const TZqwinUnit* unit = FindZqwinUnit(next.Unit);
                         // The name of the unit found is compared, not the text typed. Refusing
                         // ZQ7MACF here keeps the macro window from starting itself again.
                         if (!unit || unit->Name == "ZQ7MACF") throw Exception("unknown unit " + next.Unit);
                         unit->Run(next);
                     },
                     false});
    Units.push_back({"ZQ7EXPST", "",
                     "the makers' exports, the main window's hidden buttons: the company tables' structures to "
                     "c:\\1\\struc.pas, table RQFEF of c:\\korvo\\ to c:\\korvo\\export.csv",
                     [](const TZqwinStart&) { ShowMakerExportsWindow(); }, true});
}
