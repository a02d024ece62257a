// shell/ZQ7Macros.cpp
#include "shell/ZQ7Macros.h"

#include "core/ZQ7Fitxers.h"

bool MacroRecording = false;
bool MacroPlaying = false;

namespace {

// Core sits below the shell, so it asks through a hook; the flags can only be
// set when this unit is linked in, and then the hook is installed too.
const bool macroHookInstalled = [] {
    KeyboardMacroRunning = [] { return MacroRecording || MacroPlaying; };
    return true;
}();

}  // namespace
