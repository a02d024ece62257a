// shell/ZQ7Macros.h
// Keyboard macros: the one recorder and player of the program, the macro
// files (".MCR"), and the conversions between texts and key events on the
// Spanish keyboard layout. The window layer feeds the recorder with the keys
// a person presses and carries out what the player sends (ZQ7MACROF).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

// Set while a keyboard macro is being recorded, and while one is being played.
// Operation access reads them (through the hook of core/ZQ7Fitxers.h).
extern bool MacroRecording;
extern bool MacroPlaying;

// One event of a macro file: five little-endian 32-bit words, 20 bytes.
struct TMacroEvent {
    uint32_t Message = 0;
    uint32_t ParamL = 0;  // key word (scan code * 256 + virtual key), or x
    uint32_t ParamH = 0;  // scan code (+0x8000 extended), or y
    uint32_t Time = 0;    // milliseconds since the recording started
    uint32_t Window = 0;
};

constexpr uint32_t MacroKeyDown = 0x100, MacroKeyUp = 0x101, MacroSysKeyDown = 0x104, MacroSysKeyUp = 0x105;
constexpr uint32_t MacroMouseMove = 0x200, MacroLeftDown = 0x201, MacroLeftUp = 0x202, MacroRightDown = 0x204,
                   MacroRightUp = 0x205, MacroWheel = 0x20A;
// Key words the recorder, the player and the text conversions test.
constexpr uint32_t KeyWordCtrl = 0x1D11, KeyWordAlt = 0x3812, KeyWordLeftShift = 0x2A10,
                   KeyWordRightShift = 0x3610, KeyWordPause = 0x4513, KeyWordSpace = 0x3920,
                   KeyWordGraveDead = 0x1ABA, KeyWordAcuteDead = 0x28DE, KeyWordKeypadDivide = 0x356F;
// A recording holds at most this many events.
constexpr int MacroEventLimit = 50000;

// What the player and recorder ask of the windows; tests fill it with their own.
struct TMacroServices {
    // One keyboard input: virtual key, scan code, flags (1 extended, 2 key up).
    std::function<void(uint16_t Vk, uint16_t Scan, uint32_t Flags)> SendKey;
    // One mouse input at the cursor: flags 2/4 left down/up, 8/16 right down/up, 0x800 wheel.
    std::function<void(uint32_t Flags, int WheelData)> SendMouse;
    std::function<void(int X, int Y)> SetCursorPos;
    // Whether the focused control is one of the framework's text edits.
    std::function<bool()> ActiveControlIsTextEdit;
    // Whether the key (virtual key) is held down, as the last key event the
    // program read says (not the keyboard's state at the time of asking).
    std::function<bool(int Vk)> KeyHeld;
    // A playback starts: the player's own keys and buttons are all up.
    std::function<void()> NewPlayback;
    // Starts (true) or stops the player's 1 ms timer, which calls MacroTimerTick.
    std::function<void(bool Run)> PlayerTimer;
    // Shows the recorder's state (recording, playing, paused) to the person.
    std::function<void()> UpdateTrayIcon;
    // Milliseconds of a steady clock; a monotonic clock of the process without it.
    std::function<uint32_t()> TickCount;
};
extern TMacroServices MacroServices;

// The process-wide state other parts read.
extern bool MacroPaused;
extern bool MacroHeld;
extern bool MacroMenuDelay;
extern bool MacroAppInactive;
// Function-key notifications the keyboard hook ignores after a macro ends.
extern uint16_t MacroSkipCount;
// Macro files still to play one after another (the window macros list).
extern std::deque<std::string> MacroQueue;
// Enables the framework keyboard hook (the window layer's); the session start calls it.
extern std::function<void()> EnableKeyboardHookHandler;
// Runs when a queued macro is taken while the window macros list is active:
// the list closes itself.
extern std::function<void()> CloseMacroListHook;

// The events of the buffer (for tests and the conversions).
const std::vector<TMacroEvent>& MacroBuffer();
size_t MacroPlaybackIndex();

void StartMacroRecording(const std::string& FileName, bool WaitForStartKeys, bool OnServer);
// One key the person pressed (Message 0x100/0x104) or released (0x101/0x105):
// V its virtual key as the keyboard reports it (left/right Shift 0xA0/0xA1).
void RecordKeyboardEvent(uint32_t Message, uint16_t V, bool Extended);
// One mouse event at screen position X, Y (Wheel: the wheel delta).
void RecordMouseEvent(uint32_t Message, int X, int Y, int Wheel);
// Ends a recording (writing its file) and a playback.
void StopMacro();
void StopMacroRecording();
void StopMacroPlayback();
// Loads and plays a macro file; nothing while a macro records or plays.
void PlayMacroFile(const std::string& FileName, bool OnServer);
// Reads a macro file into the buffer with the three closing releases around
// it; false (the buffer empty) when the file is missing or unreadable.
bool LoadMacroFile(const std::string& FileName, bool OnServer);
void StartMacroPlayback();
// Types Text as keys into the program now.
void TypeTextAndPlay(const std::string& Text);
void PauseMacro();
void ResumeMacro();
void HoldMacroPlayback();
void ReleaseMacroPlayback();
void PlayNextQueuedMacro();
// One tick of the player's timer.
void MacroTimerTick();
// The framework has one way to watch and send keys on this platform: the
// application-wide event filter, which gives the low-level form of events.
bool UseLowLevelMacros();

// ---- Texts and key events on the Spanish layout ----------------------------

// MapVirtualKey: virtual key to scan code (0 unknown), scan code to virtual key.
uint16_t ScanCodeOfVirtualKey(uint16_t Vk);
uint16_t VirtualKeyOfScanCode(uint16_t Scan);
// VkKeyScan of a Windows-1252 character: low byte the key, high byte the
// shift state (1 Shift, 6 AltGr); -1 when no key types it.
int VkKeyScan(char C);
// The character a key types (0 none) with Shift or AltGr; dead keys give
// their mark with Dead set.
char LayoutCharacter(uint16_t Vk, bool Shift, bool AltGr, bool* Dead = nullptr);
// A vowel under a dead key's mark (grave, acute, diaeresis, circumflex as
// their Windows-1252 characters); 0 when the mark does not combine with C.
char ComposeDeadKey(char Mark, char C);
// The name of the key of a scan code, as the Spanish system names it.
std::string KeyNameOfScanCode(uint16_t Scan);

// Builds the events of Text into the buffer; with a FileName also writes them
// to FileName with the extension ".MCR" (false when that file cannot be written).
bool TypeTextAsKeys(const std::string& FileName, const std::string& Text, bool OnServer);
void AddMacroEvent(uint32_t Message, uint32_t KeyWord);
// The text a macro file types ("" for a missing file).
std::string MacroFileToText(const std::string& FileName, bool OnServer);
// Accent: 0 none, 1 grave, 2 acute, 3 diaeresis, 4 circumflex.
std::string KeyNameToText(const std::string& Name, int Accent, bool Shifted, bool Alt, bool Ctrl);

// The events of a macro file's bytes (a partial last record is not read) and back.
std::vector<TMacroEvent> DecodeMacroEvents(const std::string& Bytes);
std::string EncodeMacroEvents(const std::vector<TMacroEvent>& Events);
