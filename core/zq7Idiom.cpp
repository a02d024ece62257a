// core/zq7Idiom.cpp
#include "core/zq7Idiom.h"

#include <cstdlib>

#include "core/HelpFontRights.h"
#include "core/Stdutils.h"
#include "core/ZQ7VGLOB.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinModules.h"

// Both hooks stay null until the window layer sets them, and each is tested before its call, so
// this part also works without windows.
void (*TranslateApplicationHook)() = nullptr;
void (*InterfaceLanguageHook)(int Language) = nullptr;

namespace {

// Texts are read through a buffer of 1024 bytes: at most 1023 characters.
constexpr int kTextBuffer = 1024;

int absNumber(int Number) { return Number < 0 ? -Number : Number; }

}  // namespace

TZQ7Idioma::TZQ7Idioma() : Library(std::make_unique<TFitxerDLL>()) {}

TZQ7Idioma::~TZQ7Idioma() = default;

void TZQ7Idioma::LoadLanguage(const std::string& Prefix, bool Alternate, int Language) {
    const TZQ7GLOB& g = *ZQ7GLOB;
    std::string name = Prefix + (Alternate ? "LANL" : "LANG");
    if (!g.HostProgramCode.empty()) {
        // The "PD" product keeps the names of libraries that are not its own.
        bool keep = g.ProgramCode == "PD" && Copy(ExtractFileName(name), 1, 2) != g.ProgramCode;
        // The host code replaces characters 3 and 4: "TRLANG" with "VL" becomes "TRVLNG", and the
        // alternate "TRLANL" becomes "TRVLNL". The positions count on a Prefix of two characters.
        if (!keep) name = Copy(name, 1, 2) + g.HostProgramCode + Copy(name, 5, 2);
    }
    // The last two digits are kept: 1 gives "01" and 12 goes through "012" to "12".
    std::string number = "0" + IntToStr(Language);
    name += number.substr(number.size() - 2) + ".DLL";
    // Only the program's own language object moves Qt's texts; another object may load a library
    // without touching them. The hook runs before the library is loaded, so it has already taken
    // effect if that loading throws.
    if (InterfaceLanguageHook && g.Idioma.get() == this) InterfaceLanguageHook(Language);
    if (g.HostProgramCode.empty() && g.ProgramName == "DRAVONE") name = g.ProgramYearFolder() + name;
    Library->SetFitxer(name);
}

bool TZQ7Idioma::HasLibrary() const { return Library && Library->Handle() != nullptr; }

std::string TZQ7Idioma::rawText(int Number) const {
    char buffer[kTextBuffer];
    // LoadString returns the number of characters copied, and 0 for a number without text, which
    // becomes an empty string.
    int n = LoadString(Library ? Library->Handle() : nullptr, static_cast<unsigned>(absNumber(Number)),
                       buffer, kTextBuffer);
    return std::string(buffer, n > 0 ? n : 0);
}

std::string TZQ7Idioma::Text(int Number) const {
    if (!HasLibrary()) return std::string();
    if (Mode == 2) return IntToStr(Number);
    return rawText(Number);
}

void TZQ7Idioma::TextParts(int Number, std::string& Caption, std::string& Hint) const {
    if (Number == 0) return;
    if (Mode == 2) {
        Caption = IntToStr(Number);
        Hint.clear();
        return;
    }
    std::string text = rawText(Number);
    Hint.clear();
    size_t bar = text.find('|');
    if (bar == std::string::npos) {
        Caption = text;
        return;
    }
    // Only the first bar splits: "Save|Store the record" gives the caption "Save" and the hint
    // "Store the record", and a further bar would stay in the hint.
    std::string rest = text.substr(bar + 1, kTextBuffer);
    if (ZQ7GLOB->ProgramName == "MAVREL" && !rest.empty() && rest[0] == '+') {
        size_t cr = rest.find('\r');
        // The hint is what stands between the plus sign and the first carriage return: in
        // "+Short\rLong" the return is at 6, so five characters from 1 give "Short". Without a
        // carriage return the hint is empty.
        Hint = cr == std::string::npos ? std::string() : rest.substr(1, cr - 1);
    } else {
        Hint = rest;
    }
    Caption = text.substr(0, bar);
}

std::string TZQ7Idioma::CaptionText(int Number) const {
    if (!HasLibrary()) return std::string();
    if (Mode == 2) return IntToStr(Number);
    std::string caption, hint;
    TextParts(absNumber(Number), caption, hint);
    return caption;
}

// In number mode the caption is the number and so never empty; Default is then not used, even for
// a text that does not exist.
std::string CaptionTextOr(int Number, const std::string& Default) {
    const TZQ7Idioma* idioma = ZQ7GLOB->Idioma.get();
    const std::string t = idioma ? idioma->CaptionText(Number) : std::string();
    return t.empty() ? Default : t;
}

std::string TZQ7Idioma::HintText(int Number) const {
    if (!HasLibrary()) return std::string();
    if (Mode == 2) return IntToStr(Number);
    std::string caption, hint;
    TextParts(absNumber(Number), caption, hint);
    return hint;
}

void TZQ7Idioma::ToggleNumbersMode() {
    if (Mode == 0) return;
    // The mode must change before the hook runs, because the translation it starts reads Mode to
    // choose between texts and numbers.
    Mode = Mode == 1 ? 2 : 1;
    if (TranslateApplicationHook) TranslateApplicationHook();
}

std::string ApplicationHelpFile() {
    const TZQ7GLOB& g = *ZQ7GLOB;
    if (!g.HostProgramCode.empty()) return std::string();
    std::string base = "HELP01";
    if (g.ProgramName == "VELMORA" && !ExerciseFrom2018(g.CompanySettings)) base = "HELP00";
    return g.ProgramYearFolder() + g.TablePrefix + base + (HelpMode() == hmWinHelp ? ".HLP" : ".CHM");
}
