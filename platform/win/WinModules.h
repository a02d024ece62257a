#pragma once
#include <string>

// Libraries loaded by name at run time: code libraries (shared objects, e.g. the
// engine "ZQ7CB04.DLL") and text libraries (platform/win/TextLibrary.h).

struct TModule;
using HMODULE = TModule*;

// A name without folder is looked for in the program's folder first, as a file
// of exactly that name (matched without regard to case), then as given: a file
// of the current folder, else the system's own library search. A name with a
// folder goes through MapPath. Returns nullptr when nothing loads.
HMODULE LoadLibrary(const std::string& fileName);
// An entry of a code library; nullptr for a text library or a missing name.
void* GetProcAddress(HMODULE module, const std::string& procName);
bool FreeLibrary(HMODULE module);
// The native file a module was loaded from.
std::string GetModuleFileName(HMODULE module);
// Why the last LoadLibrary of this thread failed (empty after a success).
std::string LastLoadLibraryError();

// Text `id` of a text library: its length, the text in `text`; 0 and "" when
// the module holds no such text. Without a module (nullptr) it is the program's
// own string table, which holds nothing here.
int LoadString(HMODULE module, unsigned id, std::string& text);
// Windows' buffer form: copies at most bufferMax - 1 bytes and a terminating
// zero; returns the bytes copied.
int LoadString(HMODULE module, unsigned id, char* buffer, int bufferMax);
