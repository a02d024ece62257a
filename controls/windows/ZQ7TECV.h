// controls/ZQ7TECV.h
#pragma once

#include <string>
#include <vector>

#include "platform/ui/windows/Forms.h"

class TTecvKeys;

// The on-screen keyboard of touch terminals: floating at the bottom of the
// active window (mode 1, mode 2 with its own search line), docked in
// KeyboardDockRect (3 flat keys of small terminals, 4 scaled keys), or the
// pocket layout (5) with letters,
// numbers and symbols pages. One window per process, hidden when not needed.
class TZQ7TECVF : public TForm {
public:
    explicit TZQ7TECVF(TComponent* Owner);
    ~TZQ7TECVF() override;

    struct TKey {
        std::string Name;
        int X, Y, W, H;   // stored layout of the main panel (pocket keys: column, row, columns wide)
        std::string First, Second;   // captions of the two shift states (pocket: unused)
    };

    int Mode() const { return mode_; }
    // The flat key held down (mode 3), empty when none.
    const std::string& PressedKey() const { return pressedKey_; }
    bool FirstShiftState() const { return shift_; }
    void SetShiftState(bool First);
    // 0 letters, 1 symbols, 2 numbers.
    int PocketPage() const { return page_; }
    const std::string& SearchText() const { return search_; }
    void SetSearchText(const std::string& Text) { search_ = Text; }
    // The caption a key shows now (main keys by name, pocket keys "SBrc").
    std::string KeyCaption(const std::string& Name) const;
    // The key's bounds as laid out for the present mode.
    TRect KeyRect(const std::string& Name) const;
    // A key pressed by name.
    void KeyClick(const std::string& Name);
    void SendChar(char C);
    void ApplyLayout(int Mode);

    TNotifyEvent OnEnterKey, OnEscKey;
    TWinControl* Target = nullptr;   // the window the keyboard types into

    static const std::vector<TKey>& MainKeys();
    static const std::vector<TKey>& PocketKeys();

private:
    int mode_ = 0;
    bool shift_ = true;
    int page_ = 0;
    std::string search_;
    std::string pressedKey_;   // the flat key held down
    TTecvKeys* keys_;
    friend class TTecvKeys;
};

// Bounds in the active window's coordinates for the docked modes.
struct TKeyboardDockRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
};
extern TKeyboardDockRect KeyboardDockRect;

// 0 hides the keyboard; 1 and 2 float it (2 with the search line); 3 and 4
// dock it in KeyboardDockRect; 5 the pocket layout.
void ShowOnScreenKeyboard(uint8_t Mode);
// The keyboard window (nullptr until first shown).
TZQ7TECVF* OnScreenKeyboard();
// Typed fields show the keyboard as they get the focus (called at start-up).
void InstallOnScreenKeyboard();
