// The help window, the services and about windows and the data-server windows.
#include <cstdio>
#include "apps/zqwin/ZqwinUnits.h"
#include "core/ZQ7Funcions.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/windows/Forms.h"
#include "shell/windows/ZQ7HELP3F.h"

void AddHelpUnits(TZqwinUnits& Units) {
    Units.push_back({"ZQ7HELP3F", "[CONTEXT]",
                     "the help window on a topic of the program's help file (the contents without one)",
                     [](const TZqwinStart& Start) {
                         if (Start.Args.size() > 1) throw Exception("ZQ7HELP3F takes [CONTEXT]");
                         if (ProgramHelpFile().empty()) throw Exception("the program's help file is not there");
                         // Without an argument the context is 0, which asks for the contents.
                         const int context = Start.Args.empty() ? 0 : ValInt(Start.Args[0]);
                         ShowHelpContext(15, context);
                         // This loop keeps the unit running while the help window is open. The
                         // window is asked for anew on each turn, since it may be gone after a
                         // message has been handled; the end of the application also stops the
                         // loop.
                         while (MainHelpWindow() && MainHelpWindow()->Visible() && !Application->Terminated())
                             Application->HandleMessage();
                     },
                     false});
}

#include "shell/windows/ZQ7SERVF.h"
#include "shell/ZQ7ACT.h"

void AddServicesUnits(TZqwinUnits& Units) {
    Units.push_back({"ZQ7SERV", "", "the services window: the maker's pages, the about window, the automatic update search",
                     [](const TZqwinStart&) { ShowServicesWindow(); }, false});
    Units.push_back({"ZQ7ACER", "", "the about window: program, version and the maker's contact lines",
                     [](const TZqwinStart&) { ShowAboutWindow(); }, false});
    Units.push_back({"ZQ7ACT", "MODULE...",
                     "the module check: the window of the modules this workstation lacks (0 TLS library, 13 spelling "
                     "dictionaries, 16-47 the year programs ...)",
                     [](const TZqwinStart& Start) {
                         if (Start.Args.empty()) throw Exception("ZQ7ACT takes MODULE...");
                         // One bit per module, so naming a module twice has the same effect as
                         // naming it once.
                         TModuleSet modules;
                         for (const std::string& a : Start.Args) {
                             const int n = ValInt(a);
                             // The text is checked as well as the value: "48" fails the range,
                             // "13a" the digit test and an argument of blanks the emptiness test.
                             // Blanks around the digits are ignored by the text checks. The first
                             // bad argument throws before any module is checked for.
                             if (n < 0 || n > 47 || Trim(a).empty() || Trim(a).find_first_not_of("0123456789") != std::string::npos)
                                 throw Exception("ZQ7ACT: a module is a number from 0 to 47: " + a);
                             modules.set(static_cast<size_t>(n));
                         }
                         // Missing modules are not an error here: the outcome is only reported on
                         // standard error and the unit ends normally.
                         const bool present = EnsureModulesPresent(modules);
                         std::fprintf(stderr, "zqwin: modules %s\n", present ? "present" : "missing");
                     },
                     false});
}

#include "xbase/windows/ZQ7CSAC0.h"

void AddDataServerUnits(TZqwinUnits& Units) {
    Units.push_back({"ZQ7CSAC0", "", "the data-server connection window: the name of the computer that runs the server",
                     [](const TZqwinStart&) {
                         // The message appears only when the window reports success; otherwise the
                         // unit ends silently.
                         if (ShowDataServerConnectionWindow())
                             std::fprintf(stderr, "zqwin: the data server is set up\n");
                     },
                     false});
    Units.push_back({"ZQ7CSACB", "", "the data-server selection window: the computers of the network",
                     [](const TZqwinStart&) {
                         const std::string name = ShowDataServerSelectionWindow();
                         // An empty name means that no computer was chosen, and nothing is
                         // reported. The choice is only printed here, not stored by this unit.
                         if (!name.empty()) std::fprintf(stderr, "zqwin: chosen %s\n", name.c_str());
                     },
                     false});
}
