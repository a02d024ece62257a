// The units of the application shell: users and access levels.
#include "apps/zqwin/ZqwinUnits.h"
#include "shell/windows/ZQ7ACCESF.h"
#include "shell/windows/ZQ7NUSMFF.h"

void AddUsersUnits(TZqwinUnits& Units) {
    Units.push_back({"ZQ7NUSMF", "", "the users: creating, changing and deleting users with their passwords",
                     [](const TZqwinStart&) { ShowUsersWindow(); }, false});
    Units.push_back({"ZQ7ACCES", "", "the access levels: rights over the operations, new levels as copies",
                     [](const TZqwinStart&) { ShowAccessLevelsWindow(); }, false});
}
