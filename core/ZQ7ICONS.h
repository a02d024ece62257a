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
// texts, hints, enabled state by the user's rights and the pressed button.
// Nothing for the products HQ and HJ or an empty string.
void LoadToolbarIcons(const std::string& IconString, TCustomForm* Form, bool IsMainWindow);
// The main window's pressed button, or none.
extern TZQ7BotoBase* PressedToolbarButton;
