// core/zq7Idiom.h
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TFitxerDLL;  // core/Stdutils.h: the loaded text library

// The language object: owns one text library and gives its numbered texts.
// A text may hold a caption and a hint separated by the first "|". A negative
// number asks for the text of its absolute value.
class TZQ7Idioma {
public:
    TZQ7Idioma();
    ~TZQ7Idioma();
    TZQ7Idioma(const TZQ7Idioma&) = delete;
    TZQ7Idioma& operator=(const TZQ7Idioma&) = delete;

    // 1 normal, 2 text numbers shown instead of texts, 0 locked (number mode
    // cannot be switched on).
    uint8_t Mode = 1;
    std::unique_ptr<TFitxerDLL> Library;

    // Library name: Prefix + "LANG" (Alternate: "LANL") + the language in two
    // digits + ".DLL"; a host program code goes in after the first two
    // characters ("TR" + "VL" + "NG01.DLL"). An error of loading propagates
    // and leaves the object without library.
    void LoadLanguage(const std::string& Prefix, bool Alternate, int Language);
    bool HasLibrary() const;

    // The whole text (caption, "|", hint); empty without library; the number
    // itself in number mode.
    std::string Text(int Number) const;
    // Caption and hint of a text; Number 0 leaves both untouched.
    void TextParts(int Number, std::string& Caption, std::string& Hint) const;
    std::string CaptionText(int Number) const;
    std::string HintText(int Number) const;
    // Unless the mode is locked, switches between normal and number mode and
    // has the application translated again (TranslateApplicationHook).
    void ToggleNumbersMode();

private:
    std::string rawText(int Number) const;
};

// The caption of text Number in the program's language; Default without a
// language object or library, or when the text is empty.
std::string CaptionTextOr(int Number, const std::string& Default);

// The help file the application takes when it is translated: none in a child
// program (a host program code is set); else ProgramYearFolder + TablePrefix +
// "HELP01" + ".CHM" (".HLP" in help mode 0); VELMORA uses "HELP00" unless the
// open company's exercise is from 2018 on.
std::string ApplicationHelpFile();

// The window layer translates every window again after the mode changed.
extern void (*TranslateApplicationHook)();
// The window layer gives Qt's own dialogs (print, file, colour) the language
// of the interface when the language object of the program loads one.
extern void (*InterfaceLanguageHook)(int Language);
