// core/HelpFontRightsF.h
#pragma once

#include <string>
#include <vector>

// The window half of the help, font and file-rights hooks.

// Hands the registered private fonts to Qt's font database (once per file);
// answers the families Qt learnt from them. A file Qt cannot read is skipped.
std::vector<std::string> HandPrivateFontsToQt();
// Takes them away again (when the window library ends).
void RemovePrivateFontsFromQt();

// The application's context help: context 0 becomes 1; with help mode 1 or 2
// the installed help viewer shows it. True when a viewer took the request.
bool ApplicationHelpContext(int Context);

// Starts every window service of the core: message dialog, wait window,
// translation of windows, error report, the screen size, the private fonts,
// the F1 button's context help, the stream classes of windows (forms, edit
// fields, date pickers, alias lists and evaluators) and the edit field's
// calendar, calculator and keyboard.
void InstallCoreWindows();
