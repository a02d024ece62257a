// The units of the application shell: users and access levels.
#include <cstdio>

#include "apps/zqwin/ZqwinUnits.h"
#include "core/ZQ7VGLOB.h"
#include "shell/windows/ZQ7ACCESF.h"
#include "shell/windows/ZQ7ACCUSF.h"
#include "shell/windows/ZQ7NUSMFF.h"
#include "shell/windows/ZQ7USLISF.h"

void AddUsersUnits(TZqwinUnits& Units) {
    Units.push_back({"ZQ7NUSMF", "", "the users: creating, changing and deleting users with their passwords",
                     [](const TZqwinStart&) { ShowUsersWindow(); }, false});
    Units.push_back({"ZQ7ACCES", "", "the access levels: rights over the operations, new levels as copies",
                     [](const TZqwinStart&) { ShowAccessLevelsWindow(); }, false});
    Units.push_back({"ZQ7ACCUS", "", "the users' access levels in the company; saved with End, printed from OK",
                     [](const TZqwinStart&) { ShowUserAccessWindow(); }});
    Units.push_back({"ZQ7USLIS", "", "the user selection: who works now, another user for this terminal",
                     [](const TZqwinStart&) {
                         SelectUser();
                         // Who the terminal's user is now: this program has no main window to show it.
                         std::fprintf(stderr, "zqwin: the terminal's user is %c\n", ZQ7GLOB->UserLetter);
                     },
                     false});
}
