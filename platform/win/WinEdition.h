// The running system's edition, as the error report names it: the
// distribution and release (from os-release), the desktop and whether the
// machine is 64-bit.
#pragma once

#include <string>

// The code: one letter for the distribution (D Debian, U Ubuntu, L another
// one), "64" on a 64-bit machine, then "-" and the release ("D64-12"); "?"
// for an os-release without a distribution; "" when none can be read.
std::string WindowsEditionCode();
// The name of a code: the release's own name ("Debian GNU/Linux 12
// (bookworm)"), the desktop after " - " when one runs, and " (64 Bits)" for a
// 64-bit code; "Desconocido" for "?" or an empty code.
std::string WindowsEditionName(const std::string& Code);

// The same from the texts given: the os-release file, the machine's
// architecture (uname) and the desktop ($XDG_CURRENT_DESKTOP).
std::string EditionCodeOf(const std::string& OsRelease, const std::string& Machine);
std::string EditionNameOf(const std::string& Code, const std::string& OsRelease, const std::string& Desktop);
