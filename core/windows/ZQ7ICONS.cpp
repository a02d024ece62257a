// core/ZQ7ICONS.cpp
#include "core/windows/ZQ7ICONS.h"

#include "controls/windows/ZQ7BOTO.h"
#include "core/ZQ7Fitxers.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "core/ZQ7GlobalServices.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/Forms.h"
#include "platform/ui/windows/Menus.h"

// Sets up eight tool bar buttons from a string of two-digit numbers: the first pair tells which
// button is pressed and the other eight pick rows of ZQ7GLOB->ToolbarTable. ReloadToolbarIcons
// reads the user's string and hands it to LoadToolbarIcons, which decodes it, with the program's
// default filling unusable entries, and gives each button its picture, hint and menu keys. The
// main window also keeps a record of its pictures and its pressed button. The toolbar table and
// the users table reader must be in place first.
std::function<std::string(int N)> ButtonSetNameHook;
// Null when no button is pressed or when the pressed one has no permitted operation.
TZQ7BotoBase* PressedToolbarButton = nullptr;

namespace {
// The picture each of the main window's buttons shows now, so that an
// unchanged picture is not loaded again.
std::array<std::string, 9> mainPictures;
}  // namespace

// Strings have 18 digits, a pressed position and eight entries. An unlisted edition of the first
// program gets an empty string, without the general default at the end.
std::string DefaultToolbarIconString() {
    const std::string& p = ZQ7GLOB->ProgramName;
    if (p == "MUNDAR") {
        const std::string e = Trim(ZQ7GLOB->EditionLetter);
        if (e == "A") return "050103040507121344";
        if (e == "B") return "050102030508111444";
        if (e == "C") return "040103050810121444";
        if (e == "D" || e == "E") return "050103050708131444";
        return "";
    }
    static const std::pair<const char*, const char*> table[] = {
        {"LUMERA", "040102030405060844"},  {"FOLVIN", "060102040708091011"},   {"PALOSKI", "040502040607081009"},
        {"VELMORA", "040102030410050612"}, {"QUENDI", "030304060708091011"},   {"ROSTEL", "030304060708150911"},
        {"DRAVONE", "010219030405060701"}, {"VASTILON", "030102040506080913"}, {"NORBELA", "030102030409051044"},
        {"KIRVOS", "000102030405060744"}};
    for (const auto& [name, icons] : table)
        if (p == name) return icons;
    return "020102030406070844";
}

// Adding 100 and dropping the first digit keeps the leading zero: 7 gives 107 and then "BOTO07".
std::string ButtonSetName(int N) {
    if (ButtonSetNameHook) return ButtonSetNameHook(N);
    return "BOTO" + IntToStr(N + 100).substr(1);
}

// Copy counts from 1, so entry i starts at 2i + 1: in "050103..." the pressed position is 5, entry
// 1 is "01" and entry 2 is "03". Entries[0] is not filled here.
TZQ7ToolbarChoice DecodeToolbarIcons(const std::string& IconString) {
    TZQ7ToolbarChoice c;
    c.Pressed = ValInt(Copy(IconString, 1, 2));
    std::string fallback;
    bool fallbackRead = false;
    for (int i = 1; i <= 8; ++i) {
        int n = ValInt(Copy(IconString, 2 * i + 1, 2));
        // The range is tested before the table is indexed. A row whose text number is 0 counts as
        // unusable, and the default's entry for the same position takes its place.
        if (n < 1 || n > 45 || ZQ7GLOB->ToolbarTable[static_cast<size_t>(n)].TextNumber == 0) {
            if (!fallbackRead) {
                fallback = DefaultToolbarIconString();
                fallbackRead = true;
            }
            n = ValInt(Copy(fallback, 2 * i + 1, 2));
        }
        c.Entries[static_cast<size_t>(i)] = n;
    }
    return c;
}

void LoadToolbarIcons(const std::string& IconString, TCustomForm* Form, bool IsMainWindow) {
    const std::string& code = ZQ7GLOB->ProgramCode;
    if (code == "HQ" || code == "HJ" || !Form) return;
    // Done before the test for a blank string, so a blank one leaves the buttons as they are but
    // none recorded as pressed.
    if (IsMainWindow) PressedToolbarButton = nullptr;
    if (Trim(IconString).empty()) return;
    const TZQ7ToolbarChoice choice = DecodeToolbarIcons(IconString);
    // The F5..F12 keys of the menu belong to the buttons chosen below.
    std::vector<TMenuItem*> items;
    for (int k = 0; k < Form->ComponentCount(); ++k)
        if (auto* m = dynamic_cast<TMenuItem*>(Form->Components(k))) items.push_back(m);
    for (TMenuItem* m : items) {
        // Leaving Ctrl out of the comparison clears both F7 and Ctrl+F7, while Shift+F7 and Alt+F7
        // are kept.
        const TShortCut key = m->ShortCut & ~scCtrl;
        if (key >= VK_F5 && key <= VK_F12 && (m->ShortCut & (scShift | scAlt)) == 0) m->ShortCut = 0;
    }
    // The key goes to the first menu item whose Tag is the operation, and only if the user has
    // access to it.
    const auto giveKey = [&items](int32_t operation, TShortCut key) {
        if (operation == 0 || OperationAccess(operation) <= 0) return;
        for (TMenuItem* m : items)
            if (m->Tag == operation) {
                m->ShortCut = key;
                return;
            }
    };
    for (int i = 1; i <= 8; ++i) {
        const int n = choice.Entries[static_cast<size_t>(i)];
        if (n < 1 || n > 45) continue;
        const TZQ7ToolbarEntry& entry = ZQ7GLOB->ToolbarTable[static_cast<size_t>(n)];
        // Positions 1 to 8 are SpeedButton5 to SpeedButton12, in step with the keys F5 to F12. A
        // form without the button gives that position no key either.
        auto* button = dynamic_cast<TZQ7BotoBase*>(Form->FindComponent("SpeedButton" + IntToStr(i + 4)));
        if (!button) continue;
        const std::string picture = IntToStr(n + 100).substr(1);
        // The record describes the main window only, so other windows load their pictures every
        // time.
        if (!IsMainWindow || mainPictures[static_cast<size_t>(i)] != picture) {
            if (IsMainWindow) mainPictures[static_cast<size_t>(i)] = picture;
            try {
                LoadResourceBitmap(button->OwnGlyph, ButtonSetName(n));
                button->Invalidate();
            } catch (const std::exception&) {
                // The button keeps the picture it had.
            }
        }
        button->Tag = entry.TextNumber;
        button->Hint = InterfaceHintText(entry.TextNumber);
        // An operation of -1 is open to everyone and 0 is open to no one; others depend on the
        // user's access.
        const bool allowed =
            entry.KeyOperation == -1 || (entry.KeyOperation != 0 && OperationAccess(entry.KeyOperation) > 0);
        if (IsMainWindow) button->SetEnabled(entry.TextNumber != 1128 && allowed);
        button->TextBase = entry.TextBase;
        button->AltTextBase = entry.AltTextBase;
        if (i == choice.Pressed && IsMainWindow)
            PressedToolbarButton = entry.KeyOperation != 0 && allowed ? button : nullptr;
        if (!IsMainWindow) button->SetDown(i == choice.Pressed);
        // Position 1 gives F5 and position 8 gives F12; the entry's second operation gets the same
        // key with Ctrl.
        giveKey(entry.KeyOperation, static_cast<TShortCut>(VK_F5 + i - 1));
        giveKey(entry.CtrlOperation, static_cast<TShortCut>(scCtrl | (VK_F5 + i - 1)));
    }
    if (IsMainWindow) {
        // The main window arranges its tool bar again.
        PostMessage(Form, WM_TOOLBAR_ICONS_LOADED);
        // Handles the posted message before returning, along with whatever else is waiting in the
        // queue.
        Application->ProcessMessages();
    }
}

void ReloadToolbarIcons() {
    if (!GlobalServiceHooks.UserRecordField) throw Exception("ReloadToolbarIcons: the users table reader is not installed");
    const auto& g = *ZQ7GLOB;
    std::string icons;
    // If the field cannot be read, the empty string leaves the buttons unchanged.
    if (!GlobalServiceHooks.UserRecordField(g.UserLetter, g.ProgramName == "VASTILON" ? "U_ICONOS_M" : "U_ICONOS", icons))
        icons.clear();
    LoadToolbarIcons(icons, Application->MainForm, true);
}
