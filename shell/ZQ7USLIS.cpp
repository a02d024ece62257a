/*
 * Tells whether a user is working by asking, on a thread of its own, for the lock on the user's
 * session marker, and decides whether a change of user needs a password.
 */
#include "shell/ZQ7USLIS.h"

#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFiles.h"
#include "shell/ZQ7USUAR.h"
#include "xbase/ZQ7TAULA.h"

bool SessionMarkerExists(char Letter) { return FileExists(SessionMarkerFileName(Letter)); }

bool SessionMarkerInUse(char Letter) { return HeldByAnother(SessionMarkerFileName(Letter)); }

TThreadTestObert::TThreadTestObert(const std::string& Letter) : letter_(Trim(Letter)) {}

TThreadTestObert::~TThreadTestObert() {
    // The thread uses this object's members, so it must end before they go.
    if (thread_.joinable()) thread_.join();
}

void TThreadTestObert::Start() {
    // A finished thread stays joinable until joined, so each object runs one test only.
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { Execute(); });
}

void TThreadTestObert::Execute() {
    try {
        inUse_ = !letter_.empty() && SessionMarkerInUse(letter_[0]);
    } catch (...) {
        // A marker that cannot be asked about counts as free.
        inUse_ = false;
    }
    // The release store pairs with the acquire in Done and publishes inUse_.
    done_.store(true, std::memory_order_release);
}

bool PasswordMustBeAsked(TZQ7Taula& Users, const std::string& Chosen) {
    if (!SeekUser(Users, Chosen)) return true;
    TField* f = Users.FindField("U_CLAVE");
    const std::string chosen = f ? Trim(UnscrambleText(f->AsString())) : std::string();
    if (chosen.empty()) return false;
    // This seek moves Users off the chosen record, whose password was copied before.
    if (!SeekUser(Users, std::string(1, ZQ7GLOB->UserLetter))) return true;
    f = Users.FindField("U_CLAVE");
    const std::string current = f ? Trim(UnscrambleText(f->AsString())) : std::string();
    return chosen != current;
}
