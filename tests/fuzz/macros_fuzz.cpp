// Fuzz target over keyboard macro files: read as the player reads them (the
// text the macro types, then the whole playback, tick by tick, into keys and
// mouse moves that go nowhere). Whatever the bytes, reading and playing end;
// a crash, a sanitizer report or a playback that never ends is a fault.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/ZQ7Macros.h"
#include "tests/fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    MacroServices.SendKey = [](uint16_t, uint16_t, uint32_t) {};
    MacroServices.SendMouse = [](uint32_t, int) {};
    MacroServices.SetCursorPos = [](int, int) {};
    MacroServices.KeyHeld = [](int) { return false; };
    MacroServices.ActiveControlIsTextEdit = [] { return false; };
    MacroServices.PlayerTimer = [](bool) {};
    static uint32_t tick = 0;
    MacroServices.TickCount = [] { return tick += 7; };
    return true;
  }();
  (void)ready;
  const std::string path = FuzzFile("VLFUZZ.MCR", data, size);
  MacroFileToText(path, false);
  PlayMacroFile(path, false);
  // every tick plays at least one event, or pauses on the pause key
  const size_t ticks = MacroBuffer().size() * 2 + 64;
  for (size_t i = 0; i < ticks && MacroPlaying; ++i) {
    if (MacroPaused) ResumeMacro();
    MacroTimerTick();
  }
  if (MacroPlaying && !MacroPaused) abort();
  StopMacro();
  EmptyFuzzFolder();
  return 0;
}
