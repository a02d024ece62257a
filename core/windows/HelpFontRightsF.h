// core/HelpFontRightsF.h
#pragma once

#include <functional>
#include <string>
#include <vector>

// The window half of the help, font and file-rights hooks.

// Hands the registered private fonts to Qt's font database (once per file);
// answers the families Qt learnt from them. A file Qt cannot read is skipped.
std::vector<std::string> HandPrivateFontsToQt();
// Takes them away again (when the window library ends).
void RemovePrivateFontsFromQt();

// The application's context help: context 0 becomes 1; with help mode 1 or 2
// the installed help viewer shows it (HelpContextHook, else the desktop opens
// the help file); in help mode 0 the WinHelp macro JC(`file>petita',n) goes to
// the WinHelp viewer. True when a viewer took the request.
bool ApplicationHelpContext(int Context);
// The application's keyword help: HelpKeywordHook, else the desktop opens the
// help file.
bool ApplicationHelpKeyword(const std::string& Keyword);
extern std::function<void(const std::string& Keyword)> HelpKeywordHook;
// A WinHelp macro for the application's help file. The WinHelp viewer is
// installed as WinHelpMacroHook; without one this raises (no viewer of .HLP
// files is built here).
void SendWinHelpMacro(const std::string& Macro);
extern std::function<void(const std::string& HelpFile, const std::string& Macro)> WinHelpMacroHook;

// A form's help request (F1) about Control (null: about the form). The first
// control up from Control with help of its own decides; the application's hint
// may name the context after "+h=": "+n" is the form's context plus n, a plain
// number that number (anything else raises EConvertError). Nothing happens
// without a help file or a shown main window. Without a control's help, the
// main window shows its own context in help mode 2. True when help was shown.
class TCustomForm;
class TControl;
// A program whose main window stays hidden behind the one window it opens
// (zqwin) answers help requests as if it were shown.
extern bool HelpBehindHiddenMainWindow;
bool FormHelpRequest(TCustomForm* Form, TControl* Control);
// A form's help request about a menu item (by its command): the item's context
// in the form's main menu, else in its pop-up menu, as a context request.
bool FormMenuHelpRequest(TCustomForm* Form, unsigned Command);

// Starts every window service of the core: message dialog, wait window,
// translation of windows, error report, the screen size, the private fonts,
// the F1 button's context help, the stream classes of windows (forms, edit
// fields, date pickers, alias lists and evaluators) and the edit field's
// calendar, calculator and keyboard.
void InstallCoreWindows();
