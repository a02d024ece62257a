// The units of the application shell: users, access levels and the
// company sessions.
#include <cstdio>
#include <memory>

#include "apps/zqwin/ZqwinStart.h"
#include "apps/zqwin/ZqwinUnits.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Exceptions.h"
#include "shell/windows/ZQ7ACCESF.h"
#include "shell/windows/ZQ7ACCUSF.h"
#include "shell/windows/ZQ7NUSMFF.h"
#include "shell/windows/ZQ7USLISF.h"
#include "xbase/windows/ZQ7EMPL.h"
#include "xbase/ZQ7EMPLDIR.h"

namespace {

// ZQ7EMPL: the company window over the user's data folder; OK opens the
// chosen company.
void RunOpenCompany(const TZqwinStart&) {
    TZQ7GLOB& g = *ZQ7GLOB;
    auto w = std::make_unique<TZQ7FEMPL>(nullptr);
    w->CompanyTablePrefix = g.TablePrefix + "INI";
    w->SetDataFolder(g.DataFolder);
    if (w->ShowModal() != mrOk) return;
    std::string number;
    w->DonaResultat(number);
    number = DonaEmpresaCorrecta(number);
    if (number.empty()) return;
    OpenZqwinCompany(number);
}

}  // namespace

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
    Units.push_back({"ZQ7EMPL", "", "the company window: opens the chosen company", RunOpenCompany, false});
}
