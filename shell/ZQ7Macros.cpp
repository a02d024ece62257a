// shell/ZQ7Macros.cpp
#include "shell/ZQ7Macros.h"

#include <chrono>
#include <cstring>

#include "core/ZQ7DLG.h"
#include "core/ZQ7Fitxers.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinFiles.h"
#include "xbase/DataConnections.h"
#include "xbase/FileServices.h"

// Recording and playback exclude each other: StartMacroRecording, LoadMacroFile, PlayMacroFile and
// TypeTextAndPlay return at once while MacroRecording or MacroPlaying is set. Both work on the one
// event buffer below, so starting one during the other would destroy its events.
bool MacroRecording = false;
bool MacroPlaying = false;
// Stops either activity without ending it. A recording drops the events that arrive meanwhile, a
// playback stops its timer and keeps its position until ResumeMacro.
bool MacroPaused = false;
// A second stop for playback, independent of MacroPaused: the player runs only while neither is
// set, so lifting one leaves it stopped if the other remains.
bool MacroHeld = false;
// Makes the next MacroTimerTick start a wait of 30 ticks before it plays on; that tick clears the
// flag again.
bool MacroMenuDelay = false;
bool MacroAppInactive = false;
uint16_t MacroSkipCount = 0;
std::deque<std::string> MacroQueue;
std::function<void()> CloseMacroListHook;
std::function<void()> EnableKeyboardHookHandler;
TMacroServices MacroServices;

namespace {

// Core sits below the shell, so it asks through a hook; the flags can only be
// set when this unit is linked in, and then the hook is installed too.
const bool macroHookInstalled = [] {
    KeyboardMacroRunning = [] { return MacroRecording || MacroPlaying; };
    return true;
}();

// The single working store for recording, playback, typed text and the conversion of a file to
// text. Each of these clears or refills it, so whatever is in it is lost when another begins.
std::vector<TMacroEvent> buffer;
// Index of the next event to play. It must be 0 when StartMacroPlayback begins a new buffer.
size_t playIndex = 0;
uint32_t startTick = 0;
// Whether the Ctrl and the Alt that started the recording have been dealt with.
// RecordKeyboardEvent stores no key until both are true.
bool seenCtrl = false, seenAlt = false;
// The function key that went down with Ctrl and Alt during a recording (0 none).
uint16_t stopKeyDown = 0;
// Set while TypeTextAndPlay starts its playback: StartMacroPlayer then plays within the call
// instead of using the timer.
bool typedText = false;
int delayTicks = 0;
std::string recordFile;
bool recordOnServer = false;

// The count is 32 bits wide and wraps after about 49.7 days of milliseconds. Callers subtract two
// unsigned values, which gives the right difference even across the wrap.
uint32_t TickNow() {
    if (MacroServices.TickCount) return MacroServices.TickCount();
    using namespace std::chrono;
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
bool Held(int Vk) { return MacroServices.KeyHeld && MacroServices.KeyHeld(Vk); }
bool InTextEdit() { return MacroServices.ActiveControlIsTextEdit && MacroServices.ActiveControlIsTextEdit(); }
void Tray() {
    if (MacroServices.UpdateTrayIcon) MacroServices.UpdateTrayIcon();
}
void Timer(bool Run) {
    if (MacroServices.PlayerTimer) MacroServices.PlayerTimer(Run);
}
const char* const kCaption = " Macros";

// Whole-file writes: a macro that cannot be written is said, not lost in silence.
bool WriteMacroFile(const std::string& Name, const std::string& Bytes, bool OnServer) {
    try {
        // Both conditions are needed for the server: outside client/server mode a macro meant for
        // it goes through the ordinary file stream under the same name.
        if (OnServer && ClientServerMode) {
            TStringStream s(Bytes);
            return ZQ1SaveToFile(Name, s);
        }
        TFileStream f(Name, fmCreate);
        if (!Bytes.empty()) f.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// No macro the program writes is longer than this: a longer file is no macro.
constexpr size_t MacroFileLimit = static_cast<size_t>(MacroEventLimit) * 20 * 4;

// True with empty Bytes for an empty file. On false the content of Bytes means nothing, since a
// read that fails midway leaves the blocks already added.
bool ReadMacroFile(const std::string& Name, bool OnServer, std::string& Bytes) {
    try {
        if (OnServer && ClientServerMode) {
            TMemoryStream m;
            if (!ZQ1LoadFromFile(Name, m) || static_cast<size_t>(m.Size()) > MacroFileLimit) return false;
            TStringStream s;
            s.LoadFromStream(m);
            Bytes = s.DataString();
            return true;
        }
        TFileStream f(Name, fmOpenRead);
        Bytes.clear();
        char block[8192];
        for (int64_t n; (n = f.Read(block, sizeof block)) > 0;) {
            Bytes.append(block, static_cast<size_t>(n));
            // Checked after every block, so an oversized file is given up at most one block past
            // the limit instead of being read whole into memory.
            if (Bytes.size() > MacroFileLimit) {
                Bytes.clear();
                return false;
            }
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void Say(const std::string& Text) {
    try {
        ShowMessageBox(Text, dkWarning, dbOK, 0, kCaption);
    } catch (const std::exception&) {
        // No dialog installed (a program without windows): nothing to show it on.
    }
}

// ---- The Spanish layout ----------------------------------------------------

struct TLayoutKey {
    uint16_t Vk;
    uint16_t Scan;
    // Single bytes of the Windows ANSI code page (0xF1 is the n with tilde). An AltGr of 0 means
    // that the key types nothing with AltGr.
    char Plain, Shifted, AltGr;
    bool Dead;  // plain and shifted are dead keys
};

// The searches take the first match, so the order counts: 0x80 stands on both the 5 and the E key,
// and VkKeyScan answers the 5.
constexpr TLayoutKey kLayout[] = {
    {0xDC, 0x29, '\xBA', '\xAA', '\\', false}, {'1', 0x02, '1', '!', '|', false},
    {'2', 0x03, '2', '"', '@', false},         {'3', 0x04, '3', '\xB7', '#', false},
    {'4', 0x05, '4', '$', '~', false},         {'5', 0x06, '5', '%', '\x80', false},
    {'6', 0x07, '6', '&', '\xAC', false},      {'7', 0x08, '7', '/', 0, false},
    {'8', 0x09, '8', '(', 0, false},           {'9', 0x0A, '9', ')', 0, false},
    {'0', 0x0B, '0', '=', 0, false},           {0xDB, 0x0C, '\'', '?', 0, false},
    {0xDD, 0x0D, '\xA1', '\xBF', 0, false},    {'Q', 0x10, 'q', 'Q', 0, false},
    {'W', 0x11, 'w', 'W', 0, false},           {'E', 0x12, 'e', 'E', '\x80', false},
    {'R', 0x13, 'r', 'R', 0, false},           {'T', 0x14, 't', 'T', 0, false},
    {'Y', 0x15, 'y', 'Y', 0, false},           {'U', 0x16, 'u', 'U', 0, false},
    {'I', 0x17, 'i', 'I', 0, false},           {'O', 0x18, 'o', 'O', 0, false},
    {'P', 0x19, 'p', 'P', 0, false},           {0xBA, 0x1A, '`', '^', '[', true},
    {0xBB, 0x1B, '+', '*', ']', false},        {'A', 0x1E, 'a', 'A', 0, false},
    {'S', 0x1F, 's', 'S', 0, false},           {'D', 0x20, 'd', 'D', 0, false},
    {'F', 0x21, 'f', 'F', 0, false},           {'G', 0x22, 'g', 'G', 0, false},
    {'H', 0x23, 'h', 'H', 0, false},           {'J', 0x24, 'j', 'J', 0, false},
    {'K', 0x25, 'k', 'K', 0, false},           {'L', 0x26, 'l', 'L', 0, false},
    {0xC0, 0x27, '\xF1', '\xD1', 0, false},    {0xDE, 0x28, '\xB4', '\xA8', '{', true},
    {0xBF, 0x2B, '\xE7', '\xC7', '}', false},  {0xE2, 0x56, '<', '>', 0, false},
    {'Z', 0x2C, 'z', 'Z', 0, false},           {'X', 0x2D, 'x', 'X', 0, false},
    {'C', 0x2E, 'c', 'C', 0, false},           {'V', 0x2F, 'v', 'V', 0, false},
    {'B', 0x30, 'b', 'B', 0, false},           {'N', 0x31, 'n', 'N', 0, false},
    {'M', 0x32, 'm', 'M', 0, false},           {0xBC, 0x33, ',', ';', 0, false},
    {0xBE, 0x34, '.', ':', 0, false},          {0xBD, 0x35, '-', '_', 0, false},
    {0x20, 0x39, ' ', ' ', 0, false},
};

// Keys that type no character: virtual key, scan code, name.
struct TOtherKey {
    uint16_t Vk;
    uint16_t Scan;
    // nullptr for a key without a name of its own; KeyNameOfScanCode passes over it and goes on
    // searching.
    const char* Name;
};
// Several keys share a scan code, and the first one in the table wins. Scan 0x47 is both 0x24
// (INICIO) and the keypad's 0x67, so the navigation keys must stay ahead of the keypad digits.
constexpr TOtherKey kOtherKeys[] = {
    {0x08, 0x0E, "RETROCESO"}, {0x09, 0x0F, "TABULADOR"}, {0x0D, 0x1C, "ENTRAR"},
    {0x10, 0x2A, "MAY\xDASCULAS"}, {0x11, 0x1D, "CTRL"}, {0x12, 0x38, "ALT"},
    {0x13, 0x45, "PAUSA"}, {0x14, 0x3A, "BLOQ MAY\xDAS"}, {0x1B, 0x01, "ESC"},
    {0x21, 0x49, "RE P\xC1G"}, {0x22, 0x51, "AV P\xC1G"}, {0x23, 0x4F, "FIN"},
    {0x24, 0x47, "INICIO"}, {0x25, 0x4B, "FLECHA IZQUIERDA"}, {0x26, 0x48, "FLECHA ARRIBA"},
    {0x27, 0x4D, "FLECHA DERECHA"}, {0x28, 0x50, "FLECHA ABAJO"}, {0x2D, 0x52, "INSERTAR"},
    {0x2E, 0x53, "SUPRIMIR"}, {0x60, 0x52, nullptr}, {0x61, 0x4F, nullptr},
    {0x62, 0x50, nullptr}, {0x63, 0x51, nullptr}, {0x64, 0x4B, nullptr},
    {0x65, 0x4C, "5 (TECLADO)"}, {0x66, 0x4D, nullptr}, {0x67, 0x47, nullptr},
    {0x68, 0x48, nullptr}, {0x69, 0x49, nullptr}, {0x6A, 0x37, "* (TECLADO)"},
    {0x6B, 0x4E, "+ (TECLADO)"}, {0x6D, 0x4A, "- (TECLADO)"}, {0x6E, 0x53, nullptr},
    {0x6F, 0x35, nullptr}, {0x90, 0x45, nullptr}, {0x91, 0x46, "BLOQ DESPL"},
    {0xA0, 0x2A, nullptr}, {0xA1, 0x36, "MAY\xDASCULAS DERECHA"}, {0xA2, 0x1D, nullptr},
    {0xA3, 0x1D, nullptr}, {0xA4, 0x38, nullptr}, {0xA5, 0x38, nullptr},
};

const TLayoutKey* LayoutKeyOfVk(uint16_t Vk) {
    for (const TLayoutKey& k : kLayout)
        if (k.Vk == Vk) return &k;
    return nullptr;
}

// The accented vowels and AltGr characters TypeTextAsKeys types by dead keys
// and AltGr, in the order they are searched.
constexpr char kDeadKeyChars[] =
    "\xE0\xE8\xEC\xF2\xF9\xC0\xC8\xCC\xD2\xD9\xE1\xE9\xED\xF3\xFA\xC1\xC9\xCD\xD3\xDA"
    "\xE4\xEB\xEF\xF6\xFC\xC4\xCB\xCF\xD6\xDC\xE2\xEA\xEE\xF4\xFB\xC2\xCA\xCE\xD4\xDB"
    "\\|@#\xAC[]{}";
// Runs parallel to the last nine characters of kDeadKeyChars: each entry is the key that types the
// character at the same place with AltGr, such as 2 for @. A change to one string needs the same
// change in the other.
constexpr char kAltGrBase[] = "\xBA" "1236`+\xB4\xC7";
constexpr char kVowels[] = "aeiou";
// The marks of the four accents, in the order of the Accent numbers 1 to 4.
constexpr char kMarks[] = "`\xB4\xA8^";
// Accented vowels by accent (grave, acute, diaeresis, circumflex), lower then upper.
constexpr const char* kAccented[4][2] = {{"\xE0\xE8\xEC\xF2\xF9", "\xC0\xC8\xCC\xD2\xD9"},
                                         {"\xE1\xE9\xED\xF3\xFA", "\xC1\xC9\xCD\xD3\xDA"},
                                         {"\xE4\xEB\xEF\xF6\xFC", "\xC4\xCB\xCF\xD6\xDC"},
                                         {"\xE2\xEA\xEE\xF4\xFB", "\xC2\xCA\xCE\xD4\xDB"}};

char UpperAZ(char C) { return C >= 'a' && C <= 'z' ? static_cast<char>(C - 32) : C; }
char LowerAZ(char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C + 32) : C; }

// Packs a key into one number, virtual key in the low byte and scan code above it: A is 0x41 with
// scan 0x1E, which gives 0x1E41. AddMacroEvent gets the scan code back by dividing by 256.
uint32_t KeyWordOf(uint16_t Key) { return Key + 256u * ScanCodeOfVirtualKey(Key); }

// Two dead keys make four accents: 1 and 4 use the grave key, 2 and 3 the acute key, with Shift
// for 3 and 4. Shift is released again before the vowel, whose own case then decides whether it is
// pressed once more.
void AddAccent(int Accent) {
    const bool shifted = Accent == 3 || Accent == 4;
    const uint32_t dead = Accent == 1 || Accent == 4 ? KeyWordGraveDead : KeyWordAcuteDead;
    if (shifted) AddMacroEvent(MacroKeyDown, KeyWordLeftShift);
    AddMacroEvent(MacroKeyDown, dead);
    AddMacroEvent(MacroKeyUp, dead);
    if (shifted) AddMacroEvent(MacroKeyUp, KeyWordLeftShift);
}

// Typed text is played to its end, or to a pause or hold, before this returns; a macro file is
// left to the timer. typedText is cleared after the loop so that a later ResumeMacro or
// ReleaseMacroPlayback goes on by timer.
void StartMacroPlayer() {
    delayTicks = 0;
    if (typedText) {
        while (MacroPlaying && !MacroPaused && !MacroHeld) MacroTimerTick();
        typedText = false;
        return;
    }
    Timer(true);
}
void StopMacroPlayer() { Timer(false); }

void SendKey(uint16_t Vk, uint16_t Scan, uint32_t Flags) {
    if (MacroServices.SendKey) MacroServices.SendKey(Vk, Scan, Flags);
}

}  // namespace

// A reference to the live buffer, not a copy: its content changes with the next recording, load or
// end of playback.
const std::vector<TMacroEvent>& MacroBuffer() { return buffer; }
size_t MacroPlaybackIndex() { return playIndex; }
bool UseLowLevelMacros() { return true; }

// ---- Files -----------------------------------------------------------------

std::vector<TMacroEvent> DecodeMacroEvents(const std::string& Bytes) {
    // An event takes 20 bytes, five words of four. The division drops an incomplete event at the
    // end: 45 bytes give two events.
    std::vector<TMacroEvent> out(Bytes.size() / 20);
    // Builds a word from its bytes, lowest first, whatever the machine's byte order. The bytes are
    // read as unsigned because a negative char would spread its sign over the upper bits.
    auto word = [&](size_t At) {
        const auto* p = reinterpret_cast<const unsigned char*>(Bytes.data() + At);
        return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
               static_cast<uint32_t>(p[3]) << 24;
    };
    for (size_t i = 0; i < out.size(); ++i) {
        const size_t at = i * 20;
        out[i] = {word(at), word(at + 4), word(at + 8), word(at + 12), word(at + 16)};
    }
    return out;
}

std::string EncodeMacroEvents(const std::vector<TMacroEvent>& Events) {
    std::string out;
    out.reserve(Events.size() * 20);
    // The exact reverse of DecodeMacroEvents, with the same field order and the lowest byte first:
    // 0x1E41 is written as 41 1E 00 00. Both must change together or stored macros become
    // unreadable.
    for (const TMacroEvent& e : Events)
        for (uint32_t w : {e.Message, e.ParamL, e.ParamH, e.Time, e.Window})
            for (int b = 0; b < 4; ++b) out.push_back(static_cast<char>((w >> (8 * b)) & 0xFF));
    return out;
}

// ---- Recording -------------------------------------------------------------

void StartMacroRecording(const std::string& FileName, bool WaitForStartKeys, bool OnServer) {
    if (MacroRecording || MacroPlaying) return;
    MacroMenuDelay = MacroAppInactive = MacroHeld = false;
    // The Ctrl and Alt that started it are not the macro's: their releases
    // are left out while they are still held (quick hands let them go first).
    seenCtrl = !WaitForStartKeys || !Held(17);
    seenAlt = !WaitForStartKeys || !Held(18);
    stopKeyDown = 0;
    // A file that cannot be made would lose the whole recording at its end.
    if (!WriteMacroFile(FileName, std::string(), OnServer)) {
        Say("No se puede crear el fichero de la macro " + FileName + ": la macro no se graba.");
        return;
    }
    // The name is kept because the events reach the file only in StopMacroRecording; until then
    // the file made by the test above stays empty.
    recordFile = FileName;
    recordOnServer = OnServer;
    buffer.clear();
    buffer.reserve(MacroEventLimit + 1);
    MacroRecording = true;
    MacroPaused = false;
    Tray();
    startTick = TickNow();
}

// Turns a keyboard message into a buffer event. On the way it leaves out the keys that started the
// recording, recognises the combination that ends it, and corrects the keys whose scan code alone
// is ambiguous.
void RecordKeyboardEvent(uint32_t Message, uint16_t V, bool Extended) {
    if (!MacroRecording || MacroPaused || MacroAppInactive) return;
    const uint16_t scan = ScanCodeOfVirtualKey(V);
    // The way through the scan code and back makes one key of its variants: left Ctrl 0xA2 has
    // scan 0x1D, which answers 0x11 (17). The tests for 17 and 18 below depend on this. A key that
    // is in no table has scan 0 and keeps its own code.
    const uint16_t vk = scan ? VirtualKeyOfScanCode(scan) : V;
    if (!seenCtrl && vk == 17) {
        seenCtrl = true;
        return;
    }
    if (!seenAlt && vk == 18) {
        seenAlt = true;
        return;
    }
    if (!seenCtrl || !seenAlt) return;
    const bool up = Message == MacroKeyUp || Message == MacroSysKeyUp;
    // Ctrl+Alt with F5 to F12 ends the recording on the key's release, also
    // when Ctrl and Alt went up before it; nothing between is the macro's.
    if (stopKeyDown) {
        if (up && vk == stopKeyDown) StopMacroRecording();
        return;
    }
    // 116 to 123 are F5 to F12. The press is only remembered, so that its release can end the
    // recording. The Ctrl and Alt presses before it are already in the buffer, which is why
    // LoadMacroFile adds their releases.
    if (vk >= 116 && vk <= 123 && Held(17) && Held(18)) {
        if (up) StopMacroRecording();
        else stopKeyDown = vk;
        return;
    }
    // ParamL holds scan code and virtual key, ParamH the scan code with 0x8000 for an extended
    // key, Time the milliseconds since the start. For A this gives ParamL 0x1E41 and ParamH 0x1E.
    TMacroEvent e{Message, scan * 256u + vk, scan | (Extended ? 0x8000u : 0u), TickNow() - startTick, 0};
    // Pause is stored with a fixed word and without the extended flag, so that MacroTimerTick and
    // its comparison with KeyWordPause find it.
    if (V == 19) {
        e.ParamL = KeyWordPause;
        e.ParamH = 0x45;
    }
    // The keypad's divide key shares scan code 0x35 with the minus key, and VirtualKeyOfScanCode
    // answers the minus. Only the extended flag tells them apart.
    if (e.ParamH == 0x8035) {
        e.ParamL = KeyWordKeypadDivide;
    } else if (Held(0x90)) {
        // Scan codes of the keypad and the virtual keys of its digits and decimal point: 71
        // becomes 103, the keypad's 7. An extended key has 0x8000 in ParamH and matches no entry,
        // so the separate arrow and navigation keys keep their word.
        static const uint16_t pad[][2] = {{71, 103}, {72, 104}, {73, 105}, {75, 100}, {76, 101}, {77, 102},
                                          {79, 97},  {80, 98},  {81, 99},  {82, 96},  {83, 110}};
        for (const auto& p : pad)
            if (e.ParamH == p[0]) e.ParamL = p[1];
    }
    if (buffer.size() >= static_cast<size_t>(MacroEventLimit)) {
        // Stopping comes before the message, as the keys and clicks that answer the dialog would
        // otherwise still arrive as part of the recording.
        StopMacroRecording();
        Say("La grabaci\xF3n de la macro se ha detenido: ha llegado al m\xE1ximo de 50000 pulsaciones. "
            "La macro guarda las 50000 primeras.");
        return;
    }
    buffer.push_back(e);
    // The Pause key is stored first and then pauses the recording, so the playback stops at the
    // same place. Its release is no longer recorded, and ResumeMacro continues.
    if (V == 19 && !up && InTextEdit()) {
        SoundBeep(48);
        MacroPaused = true;
        Tray();
    }
}

void RecordMouseEvent(uint32_t Message, int X, int Y, int Wheel) {
    if (!MacroRecording || MacroPaused || MacroAppInactive) return;
    // Coordinates can be negative on a monitor left of or above the main one. The cast keeps their
    // bits, and MacroTimerTick casts them back to signed.
    TMacroEvent e{Message, static_cast<uint32_t>(X), static_cast<uint32_t>(Y), TickNow() - startTick, 0};
    // For the wheel, the turn takes the place of Y with its sign reversed: 120 is stored as -120,
    // and playback reverses it again.
    if (Message == MacroWheel) e.ParamH = static_cast<uint32_t>(-Wheel);
    if (buffer.size() >= static_cast<size_t>(MacroEventLimit)) {
        StopMacroRecording();
        Say("La grabaci\xF3n de la macro se ha detenido: ha llegado al m\xE1ximo de 50000 pulsaciones. "
            "La macro guarda las 50000 primeras.");
        return;
    }
    buffer.push_back(e);
}

void StopMacroRecording() {
    if (!MacroRecording) return;
    // The release of the stop key still reaches the keyboard hook after this.
    MacroSkipCount = 1;
    MacroRecording = false;
    MacroPaused = false;
    Tray();
    // The events are encoded and the buffer emptied before writing, so a failed write loses the
    // recording; the user is told which file it was.
    const std::string bytes = EncodeMacroEvents(buffer);
    buffer.clear();
    if (!WriteMacroFile(recordFile, bytes, recordOnServer))
        Say("No se ha podido grabar la macro en " + recordFile + ".");
    recordFile.clear();
}

// ---- Playing ---------------------------------------------------------------

bool LoadMacroFile(const std::string& FileName, bool OnServer) {
    if (MacroRecording || MacroPlaying) return false;
    // Emptied before any test of the file, so after a failed load the buffer is empty and
    // StartMacroPlayback does nothing. PlayMacroFile relies on this and ignores the result.
    buffer.clear();
    playIndex = 0;
    if (!ZQ1FileExists(FileName, OnServer)) return false;
    std::string bytes;
    if (!ReadMacroFile(FileName, OnServer, bytes)) {
        Say("No se puede leer la macro " + FileName + ".");
        return false;
    }
    std::vector<TMacroEvent> events = DecodeMacroEvents(bytes);
    buffer.reserve(events.size() + 3);
    // Frames the file's events: a release of Shift before them, releases of Ctrl and Alt after
    // them, so that no key stays down from before the macro or from the combination that ended its
    // recording. MacroFileToText counts on exactly two events at the end.
    buffer.push_back({MacroKeyUp, KeyWordLeftShift, 1, 0, 0});
    buffer.insert(buffer.end(), events.begin(), events.end());
    buffer.push_back({MacroKeyUp, KeyWordCtrl, 0x1D, 0, 0});
    buffer.push_back({MacroSysKeyUp, KeyWordAlt, 1, 0, 0});
    return true;
}

void StartMacroPlayback() {
    if (buffer.empty()) return;
    if (MacroServices.NewPlayback) MacroServices.NewPlayback();
    MacroMenuDelay = MacroAppInactive = false;
    // Must be set before StartMacroPlayer, whose loop for typed text ends at once when nothing is
    // playing.
    MacroPlaying = true;
    Tray();
    startTick = TickNow();
    StartMacroPlayer();
}

void PlayMacroFile(const std::string& FileName, bool OnServer) {
    if (MacroRecording || MacroPlaying) return;
    MacroPaused = MacroHeld = false;
    typedText = false;
    LoadMacroFile(FileName, OnServer);
    StartMacroPlayback();
}

void TypeTextAndPlay(const std::string& Text) {
    if (MacroRecording || MacroPlaying) return;
    MacroPaused = MacroHeld = false;
    // Set before the start, as StartMacroPlayer reads it. The empty file name makes TypeTextAsKeys
    // leave its events in the buffer for playing. It is cleared once more at the end in case the
    // buffer was empty and the player never ran.
    typedText = true;
    TypeTextAsKeys("", Text, false);
    playIndex = 0;
    StartMacroPlayback();
    typedText = false;
}

void StopMacroPlayback() {
    MacroPlaying = false;
    MacroPaused = false;
    Tray();
    StopMacroPlayer();
    buffer.clear();
    playIndex = 0;
    // The playback ends by itself, after the keys that started it were seen.
    MacroSkipCount = 0;
}

void StopMacro() {
    if (MacroRecording) StopMacroRecording();
    if (MacroPlaying) StopMacroPlayback();
}

void PauseMacro() {
    if (!MacroPlaying || MacroPaused || MacroHeld) return;
    MacroPaused = true;
    Tray();
    StopMacroPlayer();
}

void ResumeMacro() {
    // A recording needs only the flag lifted. Its start time stays, so the length of the pause
    // remains in the times of the following events.
    if (MacroRecording) {
        MacroPaused = false;
        Tray();
        return;
    }
    if (!MacroPlaying || !MacroPaused) return;
    MacroPaused = false;
    Tray();
    // Still held: the timer stays off, and ReleaseMacroPlayback starts it later, as MacroPaused is
    // now clear.
    if (MacroHeld) return;
    startTick = TickNow();
    StartMacroPlayer();
}

void HoldMacroPlayback() {
    if (!MacroPlaying || MacroHeld) return;
    MacroHeld = true;
    StopMacroPlayer();
}

void ReleaseMacroPlayback() {
    if (!MacroPlaying || !MacroHeld) return;
    MacroHeld = false;
    if (MacroPaused) return;
    startTick = TickNow();
    StartMacroPlayer();
}

// Takes the name off the queue before playing it, so each entry is played once. It must be called
// when nothing runs, as PlayMacroFile returns without effect during a macro; MacroTimerTick
// therefore calls StopMacroPlayback first.
void PlayNextQueuedMacro() {
    if (MacroQueue.empty()) return;
    const std::string name = MacroQueue.front();
    MacroQueue.pop_front();
    if (CloseMacroListHook) CloseMacroListHook();
    PlayMacroFile(name, true);
}

// One step of the playback, called by the timer or by StartMacroPlayer's loop. A step plays a run
// of mouse moves, one click or wheel turn, or a run of keys; past the last event it ends the
// playback and starts the next queued macro.
void MacroTimerTick() {
    if (!MacroPlaying || MacroPaused || MacroHeld) return;
    if (playIndex >= buffer.size()) {
        StopMacroPlayback();
        PlayNextQueuedMacro();
        return;
    }
    if (MacroMenuDelay) {
        // This tick only sets the wait; the next 30 count it down, and the one after them plays
        // the next event.
        delayTicks = 30;
        MacroMenuDelay = false;
        return;
    }
    if (delayTicks > 0) {
        --delayTicks;
        return;
    }
    const TMacroEvent& first = buffer[playIndex];
    if (first.Message == MacroMouseMove) {
        // A run of moves close in time goes at once; a longer gap ends the tick.
        size_t i = playIndex;
        // Each move is compared with the one before it, not with the first. With times 0, 200, 450
        // and 800 the first three go together, and the fourth waits for the next tick because 800
        // is more than 450 + 300.
        for (;;) {
            const TMacroEvent& m = buffer[i];
            if (MacroServices.SetCursorPos)
                MacroServices.SetCursorPos(static_cast<int32_t>(m.ParamL), static_cast<int32_t>(m.ParamH));
            ++i;
            if (i >= buffer.size() || buffer[i].Message != MacroMouseMove || buffer[i].Time > m.Time + 300) break;
        }
        playIndex = i;
        const TMacroEvent& last = buffer[i - 1];
        if (MacroServices.SetCursorPos)
            MacroServices.SetCursorPos(static_cast<int32_t>(last.ParamL), static_cast<int32_t>(last.ParamH));
        return;
    }
    uint32_t mouse = 0;
    // Window messages become the button flags of Windows' mouse input. The client-area message and
    // its title-bar or border counterpart (0x201 and 0xA1) give the same flag. No position is
    // passed, so a click lands where the moves before it left the cursor.
    switch (first.Message) {
        case 0x201: case 0xA1: mouse = 2; break;
        case 0x202: case 0xA2: mouse = 4; break;
        case 0x204: case 0xA4: mouse = 8; break;
        case 0x205: case 0xA5: mouse = 16; break;
        case MacroWheel: mouse = 0x800; break;
        default: break;
    }
    if (mouse) {
        ++playIndex;
        if (MacroServices.SendMouse)
            MacroServices.SendMouse(mouse, mouse == 0x800 ? -static_cast<int32_t>(first.ParamH) : 0);
        return;
    }
    for (;;) {
        const TMacroEvent e = buffer[playIndex];
        if (InTextEdit() && e.Message == MacroKeyDown && e.ParamL == KeyWordPause) {
            MacroPaused = true;
            Tray();
            StopMacroPlayer();
            return;
        }
        ++playIndex;
        // The flags of Windows' keyboard input: 1 for an extended key, 2 for a release. They are
        // added together, so the release of an extended key is 3.
        const uint32_t extended = (e.ParamH & 0x8000) ? 1 : 0;
        const uint32_t up = e.Message == MacroKeyUp ? 2 : 0;
        if (e.Message == MacroKeyDown || e.Message == MacroKeyUp) {
            if (e.ParamL == KeyWordCtrl) SendKey(0x11, 0, up);
            else if (e.ParamH == 0x8045) SendKey(0x90, 0x45, up + 1);
            else SendKey(static_cast<uint16_t>(e.ParamL & 0xFFFF), static_cast<uint16_t>(e.ParamH & 0xFFFF), extended + up);
        } else if (e.Message == MacroSysKeyDown || e.Message == MacroSysKeyUp) {
            // Keys pressed with Alt go one per tick and without a scan code, unlike the plain
            // keys, which may follow each other within a tick.
            SendKey(static_cast<uint16_t>(e.ParamL & 0xFFFF), 0, e.Message == MacroSysKeyUp ? 2 : 0);
            return;
        } else {
            return;
        }
        if (playIndex >= buffer.size()) return;
        const TMacroEvent& next = buffer[playIndex];
        // Only plain key events continue the run; mouse and Alt events wait for the next tick,
        // which picks the right branch for them.
        if (next.Message != MacroKeyDown && next.Message != MacroKeyUp) return;
        // A key with a virtual code below 32, such as Enter (13), Tab (9), Esc (27) or Shift (16),
        // ends the tick, so the program can react to it before the next key. Letters, digits and
        // the space bar (32) let the run go on. The mask removes the extended flag.
        if (VirtualKeyOfScanCode(static_cast<uint16_t>(e.ParamH & 0x7FFF)) < 32) return;
    }
}

// ---- Layout ----------------------------------------------------------------

uint16_t ScanCodeOfVirtualKey(uint16_t Vk) {
    // The typing keys come first, then F1 to F10 by calculation (F5 is 0x74 and gives 0x3F), F11
    // and F12, and last the named keys. 0 means that the key is unknown.
    if (const TLayoutKey* k = LayoutKeyOfVk(Vk)) return k->Scan;
    if (Vk >= 0x70 && Vk <= 0x79) return static_cast<uint16_t>(0x3B + (Vk - 0x70));
    if (Vk == 0x7A) return 0x57;
    if (Vk == 0x7B) return 0x58;
    for (const TOtherKey& k : kOtherKeys)
        if (k.Vk == Vk) return k.Scan;
    return 0;
}

uint16_t VirtualKeyOfScanCode(uint16_t Scan) {
    if (Scan == 0) return 0;
    // Not a full inverse of ScanCodeOfVirtualKey: where keys share a scan code, the typing key
    // wins, then the first of kOtherKeys. 0x35 answers the minus key, although the keypad's divide
    // has it too.
    for (const TLayoutKey& k : kLayout)
        if (k.Scan == Scan) return k.Vk;
    if (Scan >= 0x3B && Scan <= 0x44) return static_cast<uint16_t>(0x70 + (Scan - 0x3B));
    if (Scan == 0x57) return 0x7A;
    if (Scan == 0x58) return 0x7B;
    // The right Shift answers the general Shift code. The table would give 0xA1, its own code, as
    // no other entry has this scan.
    if (Scan == 0x36) return 0x10;
    // The first key of the table with that scan code: the unextended one.
    for (const TOtherKey& k : kOtherKeys)
        if (k.Scan == Scan) return k.Vk;
    return 0;
}

// Answers as Windows' function of this name: virtual key in the low byte, above it 1 for Shift or
// 6 for Ctrl and Alt, and -1 for no key. A double quote gives 0x132, @ gives 0x632. AltGr is
// searched only after all plain and shifted characters.
int VkKeyScan(char C) {
    for (const TLayoutKey& k : kLayout) {
        if (k.Plain == C) return k.Vk;
        if (k.Shifted == C) return 0x100 | k.Vk;
    }
    for (const TLayoutKey& k : kLayout)
        if (k.AltGr && k.AltGr == C) return 0x600 | k.Vk;
    if (C == '\r') return 0x0D;
    if (C == '\t') return 0x09;
    return -1;
}

char LayoutCharacter(uint16_t Vk, bool Shift, bool AltGr, bool* Dead) {
    if (Dead) *Dead = false;
    const TLayoutKey* k = LayoutKeyOfVk(Vk);
    if (!k) return 0;
    // AltGr goes before Shift and leaves Dead false: the accent keys type [ and { directly with
    // it. 0 means no character there.
    if (AltGr) return k->AltGr;
    if (Dead) *Dead = k->Dead;
    return Shift ? k->Shifted : k->Plain;
}

char ComposeDeadKey(char Mark, char C) {
    const char* m = std::strchr(kMarks, Mark);
    // strchr also finds the closing zero of the string, so a zero Mark must be refused apart; the
    // same holds for C below.
    if (!m || Mark == 0) return 0;
    const int accent = static_cast<int>(m - kMarks);
    const char* v = std::strchr(kVowels, LowerAZ(C));
    if (!v || C == 0) return 0;
    const bool upper = C >= 'A' && C <= 'Z';
    // An acute mark (index 1) with E (upper, index 1) gives the capital E with acute, 0xC9. Any
    // letter that is not a vowel answers 0 above.
    return kAccented[accent][upper ? 1 : 0][v - kVowels];
}

std::string KeyNameOfScanCode(uint16_t Scan) {
    // Answered before the loop, which leaves the space bar out.
    if (Scan == 0x39) return " ";
    for (const TLayoutKey& k : kLayout)
        if (k.Scan == Scan && k.Vk != 0x20) {
            const char c = UpperAZ(k.Plain);
            if (k.Plain == '\xF1') return "\xD1";
            if (k.Plain == '\xE7') return "\xC7";
            return std::string(1, c);
        }
    if (Scan >= 0x3B && Scan <= 0x44) return "F" + IntToStr(Scan - 0x3B + 1);
    if (Scan == 0x57) return "F11";
    if (Scan == 0x58) return "F12";
    for (const TOtherKey& k : kOtherKeys)
        if (k.Scan == Scan && k.Name) return k.Name;
    return "";
}

// ---- Texts -----------------------------------------------------------------

void AddMacroEvent(uint32_t Message, uint32_t KeyWord) {
    // When the buffer is full the event is dropped without a word. TypeTextAsKeys stops in time,
    // so that a press is not kept without its release.
    if (buffer.size() >= static_cast<size_t>(MacroEventLimit + 1)) return;
    buffer.push_back({Message, KeyWord, KeyWord / 256, 0, 0});
}

bool TypeTextAsKeys(const std::string& FileName, const std::string& Text, bool OnServer) {
    buffer.clear();
    buffer.reserve(MacroEventLimit + 1);
    std::string text = Trim(Text);
    // A final underscore marks the end of the text and is not typed. It is removed after trimming,
    // so blanks before it survive: "abc _" types the blank after abc.
    if (!text.empty() && text.back() == '_') text.pop_back();
    for (size_t i = 0; i < text.size(); ++i) {
        // A character needs at most eight events.
        if (buffer.size() + 8 > static_cast<size_t>(MacroEventLimit + 1)) break;
        const char c = text[i];
        int accent = 0;
        bool shift = false, altGr = false;
        uint16_t key;
        if (const char* at = c ? std::strchr(kDeadKeyChars, c) : nullptr) {
            // Counted from 1. The first 40 are accented vowels, ten for each accent, five small
            // then five capital. The capital E with acute is 17: accent 16 / 10 + 1 = 2, Shift as
            // 16 / 5 = 3 is odd, and vowel 16 % 5 = 1, the e.
            const int p = static_cast<int>(at - kDeadKeyChars) + 1;
            if (p <= 40) {
                accent = (p - 1) / 10 + 1;
                shift = ((p - 1) / 5) % 2 == 1;
                key = static_cast<uint16_t>(VkKeyScan(kVowels[(p - 1) % 5]) & 0xFF);
            } else {
                altGr = true;
                key = static_cast<uint16_t>(VkKeyScan(kAltGrBase[p - 41]) & 0xFF);
            }
        } else if (c == '*' && i + 1 == text.size()) {
            // An asterisk at the very end stands for Enter, as MacroFileToText writes it; anywhere
            // else it is typed as an asterisk.
            key = 0x0D;
        } else {
            const int scan = VkKeyScan(c);
            // A character no key of the layout types is left out.
            if (scan < 0) continue;
            shift = (scan >> 8) == 1;
            key = static_cast<uint16_t>(scan & 0xFF);
        }
        const uint32_t word = KeyWordOf(key);
        if (accent) AddAccent(accent);
        // AltGr is played as Ctrl and Alt held around the key and released in reverse order.
        if (altGr) {
            AddMacroEvent(MacroSysKeyDown, KeyWordCtrl);
            AddMacroEvent(MacroSysKeyDown, KeyWordAlt);
        }
        if (shift) AddMacroEvent(MacroKeyDown, KeyWordLeftShift);
        AddMacroEvent(MacroKeyDown, word);
        AddMacroEvent(MacroKeyUp, word);
        if (shift) AddMacroEvent(MacroKeyUp, KeyWordLeftShift);
        if (altGr) {
            AddMacroEvent(MacroSysKeyUp, KeyWordAlt);
            AddMacroEvent(MacroKeyUp, KeyWordCtrl);
        }
    }
    // The person who pressed Shift+F2 gets Shift back as the keyboard has it.
    if (Held(0xA0)) AddMacroEvent(MacroKeyDown, KeyWordLeftShift);
    if (Held(0xA1)) AddMacroEvent(MacroKeyDown, KeyWordRightShift);
    // Without a file name the events stay in the buffer for TypeTextAndPlay; with one they are
    // written and the buffer is emptied.
    if (FileName.empty()) return true;
    std::string target = FileName;
    const size_t slash = target.find_last_of('\\');
    const size_t dot = target.find_last_of('.');
    // Only a dot after the last backslash begins an extension: "M.TXT" becomes "M.MCR", while
    // "C:\A.B\M" keeps its folder and becomes "C:\A.B\M.MCR".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) target.resize(dot);
    target += ".MCR";
    const bool ok = WriteMacroFile(target, EncodeMacroEvents(buffer), OnServer);
    buffer.clear();
    if (!ok) Say("No se ha podido grabar la macro en " + target + ".");
    return ok;
}

std::string KeyNameToText(const std::string& Name, int Accent, bool Shifted, bool Alt, bool Ctrl) {
    if (Name.empty()) return "";
    std::string text = Name;
    // Ctrl and Alt together are AltGr. The two strings run in parallel, so 2 becomes @; a key
    // without an AltGr character keeps its name, and no prefix is added.
    if (Ctrl && Alt) {
        static const char from[] = "\xBA" "1236+\xC7`\xB4";
        static const char to[] = "\\|@#\xAC]}[{";
        if (const char* at = std::strchr(from, UpperAZ(text[0])); at && text[0])
            text[0] = to[at - from];
        return text;
    }
    if (!Shifted) {
        for (char& c : text) {
            c = LowerAZ(c);
            if (c == '\xD1') c = '\xF1';
            if (c == '\xC7') c = '\xE7';
        }
    }
    // A vowel is joined with its accent in the case Shift asks for. Anything else gets the mark in
    // front, as the keyboard does when the two do not combine: acute and N without Shift give the
    // mark followed by n.
    if (Accent >= 1 && Accent <= 4) {
        const char* v = text.size() == 1 ? std::strchr(kVowels, LowerAZ(text[0])) : nullptr;
        if (v && text[0]) text = std::string(1, kAccented[Accent - 1][Shifted ? 1 : 0][v - kVowels]);
        else text = std::string(1, kMarks[Accent - 1]) + text;
    } else if (Shifted) {
        // Parallel strings again, the key's plain character and its shifted one: 7 becomes /.
        // Letters are not listed and stay capital.
        static const char from[] = "\xBA" "1234567890'\xA1+-.,<";
        static const char to[] = "\xAA!\"\xB7$%&/()=?\xBF*_:;>";
        if (const char* at = std::strchr(from, UpperAZ(text[0])); at && text[0]) text[0] = to[at - from];
    }
    if (Ctrl) text = "[CONTROL]" + text;
    if (Alt) text = "[ALT]" + text;
    return text;
}

std::string MacroFileToText(const std::string& FileName, bool OnServer) {
    if (!LoadMacroFile(FileName, OnServer)) return "";
    std::string text;
    bool shift = false, ctrl = false, alt = false;
    int accent = 0;
    // Leaves out the Ctrl and Alt releases that LoadMacroFile added at the end. Its Shift release
    // at the start is read but changes nothing, as shift is already false.
    const size_t end = buffer.size() >= 2 ? buffer.size() - 2 : 0;
    for (size_t i = 0; i < end; ++i) {
        const TMacroEvent& e = buffer[i];
        const uint32_t word = e.ParamL;
        if (e.Message == MacroKeyDown || e.Message == MacroSysKeyDown) {
            if (word == KeyWordLeftShift || word == KeyWordRightShift) {
                shift = true;
            } else if (word == KeyWordAcuteDead && !(ctrl && alt)) {
                // The accent waits for the next key that gives a single character. With Ctrl and
                // Alt down the same key types its AltGr character at once and goes to the branch
                // below.
                accent = shift ? 3 : 2;
            } else if (word == KeyWordGraveDead && !(ctrl && alt)) {
                accent = shift ? 4 : 1;
            } else {
                std::string name;
                if (word == KeyWordAcuteDead) name = "\xB4";
                else if (word == KeyWordGraveDead) name = "`";
                else if (word == KeyWordSpace) name = " ";
                else name = KeyNameOfScanCode(static_cast<uint16_t>((word >> 8) & 0xFF)).substr(0, 40);
                if (word != KeyWordCtrl && word != KeyWordAlt) {
                    if (name.size() == 1) {
                        text += KeyNameToText(name, accent, shift, alt, ctrl);
                        accent = 0;
                    } else if (name == "ENTRAR") {
                        text += "*";
                    } else if (!name.empty()) {
                        text += "[" + name + "]";
                    }
                    // Ends the text once it is over 200 characters. The test follows each key, so
                    // the last name in brackets is never cut in the middle.
                    if (text.size() > 200) {
                        buffer.clear();
                        return text;
                    }
                }
            }
            if (word == KeyWordAlt) alt = true;
            if (word == KeyWordCtrl) ctrl = true;
        } else {
            if (word == KeyWordCtrl) ctrl = false;
            if (word == KeyWordLeftShift || word == KeyWordRightShift) shift = false;
            if (e.Message == MacroSysKeyUp) alt = false;
        }
    }
    buffer.clear();
    if (!text.empty() && text.back() == ' ') text.back() = '_';
    return text;
}
