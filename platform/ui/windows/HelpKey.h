// The system's help request: F1 (without Ctrl or Alt) that the focused control
// and its form let through reaches HelpKeyHook with that control.
#pragma once

#include <functional>

class TWinControl;
extern std::function<void(TWinControl* Control)> HelpKeyHook;
// The help request of a window that is no form (a dialog of its own) with
// its help context; the core installs the application's help here.
extern std::function<void(int Context)> DialogHelpHook;
