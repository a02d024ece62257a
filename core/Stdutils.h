// core/Stdutils.h
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Variant.h"
#include "platform/win/WinModules.h"

// A component that loads a text library (a language library such as
// "TRVLNG01.DLL", platform/win/TextLibrary.h) and reads its numbered texts. A
// text may hold a caption and a hint separated by the first "|".
class TFitxerDLL : public TComponent {
public:
    explicit TFitxerDLL(TComponent* Owner = nullptr);
    ~TFitxerDLL() override;

    // The published property "fitxer": the library's file name. Setting it
    // frees the old library and loads the new one; an empty name just frees.
    // A library that does not load raises Exception
    // "Imposible abrir librería : " + name and leaves none loaded.
    const std::string& Fitxer() const { return fitxer_; }
    void SetFitxer(const std::string& FileName);
    HMODULE Handle() const { return module_; }

    // Text Id (at most 1023 characters) up to its first "|"; empty without library.
    std::string Text(uint16_t Id) const;
    // The part after the first "|", the whole text when it has none. In the
    // program "MAVREL" a hint starting with "+" is cut to the characters
    // between the "+" and the first carriage return.
    std::string HintText(uint16_t Id) const;
    // Sets the process-wide month and day names (FormatSettings) from this
    // library's block of date names for Language.
    void LoadDateNames(int Language);

private:
    std::string fitxer_;
    HMODULE module_ = nullptr;
};

// Text, hint and formatted text of a library object, or of the program's own
// string table when Dll is null.
std::string DllText(const TFitxerDLL* Dll, uint16_t Id);
std::string DllHintText(const TFitxerDLL* Dll, uint16_t Id);
// Text Id formatted with Args by the Delphi format rules: "%" [index ":"] ["-"]
// [width] ["." precision] and one of d u x e f g n m s p, "%%" for "%".
// A directive that does not match its argument raises EConvertError
// "Format '%s' invalid or incompatible with argument".
std::string DllFormat(const TFitxerDLL* Dll, uint16_t Id, std::initializer_list<Variant> Args);
// LoadDateNames of Dll, or from the program's own string table when Dll is null.
void DllLoadDateNames(const TFitxerDLL* Dll, int Language);
// The Delphi format routine that DllFormat uses.
std::string FormatWithArgs(const std::string& Pattern, std::initializer_list<Variant> Args);

// Standard Base64 ("=" padding). Only whole groups of four characters count;
// each yields one byte less than the alphabet characters it holds. Characters
// outside the alphabet count, like "=", as no character.
std::string Base64Decode(const std::string& S);

// Runs a command line and waits for it to end, keeping windows alive through
// RunAndWaitIdleHook (the window layer's processing of pending messages) while
// waiting. The result is the program's exit code, -1 when it could not start.
// ShowWindow is the window state asked for; programs here have no window state.
int RunAndWait(const std::string& CommandLine, uint16_t ShowWindow);
extern void (*RunAndWaitIdleHook)();
