// The keyboard macros on the screen: the framework keyboard hook (an
// application-wide event filter) that records macros and acts on the
// function keys, the player that sends a macro's events into the program as
// posted key events, and the programmable-keys window (Shift+F1).
#pragma once

#include <functional>
#include <string>

#include "core/windows/ZQ7TRAR.h"

class TZQ7Edit;
class TZQ7Marc;
class TCustomForm;

// Fills the recorder's and player's services, the pause and resume calls of
// the wait window, and the hook's installer. Once per program.
void InstallMacroWindows();
// Unless the program started with "/AUDIOVISUAL": the hook is enabled and installed.
void EnableKeyboardHook();
// The main window installs the hook when the program becomes active and
// removes it when it becomes inactive or closes.
void InstallKeyboardHook();
void RemoveKeyboardHook();
bool KeyboardHookInstalled();
// The Print Screen key's dialog, set by the window that owns it.
extern std::function<void()> PrintScreenDialogHook;

// The function-key macro of key N (5 to 12) of the logged-in user: data root
// + table prefix + "FMT" + N + user letter + ".MCR".
std::string FunctionKeyMacroFile(int N);
// Gives a main window that stands in for the framework's (zqwin's hidden
// one) the function keys F5 to F12 as macro keys.
void GiveMacroKeysTo(TCustomForm* MainForm);

// The programmable texts of the logged-in user (Shift+F2 to Shift+F8), shown.
class TZQ7MACFI : public TTZQ7TRAR {
public:
    explicit TZQ7MACFI(TComponent* Owner);
    TZQ7Marc* MarcGeneral;
    TLabel* Labels[9] = {};
    TZQ7Edit* Edits[9] = {};  // [2] .. [8]
    void KeyDown(uint16_t& Key, TShiftState Shift) override;
    void FormResize();
};
