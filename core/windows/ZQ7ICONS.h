// core/ZQ7ICONS.h
#pragma once

#include <array>
#include <functional>
#include <string>

class TCustomForm;
class TZQ7BotoBase;

// The tool-bar buttons SpeedButton5 to SpeedButton12 (keys F5 to F12) as the
// user's icon string chooses them: two digits for the pressed button, then
// two digits per button naming an entry of the tool-bar table.

// The product's icon string (by program name and edition letter); empty for
// MUNDAR with an edition letter of its own.
std::string DefaultToolbarIconString();
// The named icon sets.
inline constexpr const char* IconSetStandard = "020102030406070844";
inline constexpr const char* IconSetAlternative = "030102030409051044";
inline constexpr const char* IconSetEditionA = "050103040507121344";
inline constexpr const char* IconSetEditionB = "050102030508111444";
inline constexpr const char* IconSetEditionC = "040103050810121444";
inline constexpr const char* IconSetEditionD = "050103050708131444";
inline constexpr const char* IconSetEditionE = "050103050708131444";
// Posted to the main window once its tool-bar icons are loaded.
constexpr unsigned WM_TOOLBAR_ICONS_LOADED = 1224;
// "BOTO" and the last two digits of N + 100, unless ButtonSetNameHook names it.
std::string ButtonSetName(int N);
extern std::function<std::string(int N)> ButtonSetNameHook;

// What an icon string gives: the pressed button (0 none) and the entry of
// each button 1 to 8 ([0] unused). An entry out of 1..45, or naming an empty
// tool-bar entry, is taken from the default string.
struct TZQ7ToolbarChoice {
    int Pressed = 0;
    std::array<int, 9> Entries{};
};
TZQ7ToolbarChoice DecodeToolbarIcons(const std::string& IconString);

// Applies the user's icon string (U_ICONOS of the users table) to Form:
// texts, hints, enabled state by the user's rights, the pressed button and
// the F5..F12 (and Ctrl) keys of the form's menu items of the chosen operations.
// Nothing for the products HQ and HJ or an empty string.
void LoadToolbarIcons(const std::string& IconString, TCustomForm* Form, bool IsMainWindow);
// The current user's icon string (U_ICONOS, U_ICONOS_M for VASTILON) read
// from the users table and applied to the main window.
void ReloadToolbarIcons();
// The main window's pressed button, or none.
extern TZQ7BotoBase* PressedToolbarButton;
