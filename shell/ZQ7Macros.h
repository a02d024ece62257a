// shell/ZQ7Macros.h
#pragma once

// Set while a keyboard macro is being recorded, and while one is being played.
// Operation access reads them (through the hook of core/ZQ7Fitxers.h).
extern bool MacroRecording;
extern bool MacroPlaying;
