// The help window of the application shell.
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
                         const int context = Start.Args.empty() ? 0 : ValInt(Start.Args[0]);
                         ShowHelpContext(15, context);
                         while (MainHelpWindow() && MainHelpWindow()->Visible() && !Application->Terminated())
                             Application->HandleMessage();
                     },
                     false});
}

#include "shell/windows/ZQ7SERVF.h"

void AddServicesUnits(TZqwinUnits& Units) {
    Units.push_back({"ZQ7SERV", "", "the services window: the maker's pages, the about window, the automatic update search",
                     [](const TZqwinStart&) { ShowServicesWindow(); }, false});
    Units.push_back({"ZQ7ACER", "", "the about window: program, version and the maker's contact lines",
                     [](const TZqwinStart&) { ShowAboutWindow(); }, false});
}
