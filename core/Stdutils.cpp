/*
 * Reads numbered texts from a language library or the program's own string table and turns them
 * into captions, hints, formatted messages and date names; it also decodes Base64 and runs
 * programs. TFitxerDLL owns the library handle, and the free Dll routines go through such an
 * object or, given null, read the program's table. Date names are written to the process-wide
 * FormatSettings under a lock, with the last language and library remembered to skip repeats.
 */
#include "core/Stdutils.h"

#include <cstring>
#include <mutex>

#include "platform/rtl/Currency.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/SysUtils.h"
#include "platform/win/WinProcess.h"

namespace {

// Texts are read into a buffer of this size, as the library routine does.
constexpr int kTextBuffer = 1024;

// The date names last applied, process-wide.
std::mutex dateNamesLock;
int dateNamesLanguage = 0;
std::string dateNamesLibrary;

const TClassInfo* FitxerDLLClassInfo() {
    // The static is built on first use and only once. The property is looked up before it is added
    // so that it is not described twice.
    static const TClassInfo* info = [] {
        TClassInfo& c = DescribeClass<TFitxerDLL>(
            "TFitxerDLL", ComponentClassInfo(),
            [](TPersistent* owner) -> TPersistent* {
                // An owner that is not a component becomes null, which leaves the new object
                // without an owner.
                return new TFitxerDLL(dynamic_cast<TComponent*>(owner));
            });
        if (!c.FindProp("fitxer")) c.AddString("fitxer").Access(&TFitxerDLL::Fitxer, &TFitxerDLL::SetFitxer);
        return &c;
    }();
    return info;
}

std::string ReadText(HMODULE module, uint16_t id) {
    char buffer[kTextBuffer];
    int n = LoadString(module, id, buffer, kTextBuffer);
    // A missing text has length 0 and comes back as an empty string.
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string CaptionPart(const std::string& text) {
    size_t bar = text.find('|');
    return bar == std::string::npos ? text : text.substr(0, bar);
}

std::string HintPart(const std::string& text) {
    size_t bar = text.find('|');
    std::string hint = bar == std::string::npos ? text : text.substr(bar + 1);
    // Folder and extension are dropped and case is ignored, so "mavrel.exe" compares as "MAVREL".
    std::string program = UpperCase(ChangeFileExt(ExtractFileName(ParamStr(0)), ""));
    if (program == "MAVREL" && !hint.empty() && hint[0] == '+') {
        size_t cr = hint.find('\r');
        // For "+abc" followed by a carriage return and more text, the return is at position 4, so
        // three characters from position 1 give "abc".
        hint = cr == std::string::npos ? hint.substr(1) : hint.substr(1, cr - 1);
    }
    return hint;
}

void ApplyDateNames(HMODULE module, int language, const std::string& libraryName) {
    std::lock_guard<std::mutex> hold(dateNamesLock);
    // A repeated request returns here, so names changed elsewhere in the meantime are not
    // restored.
    if (language == dateNamesLanguage && libraryName == dateNamesLibrary) return;
    // Each language has a block of 38 texts: 12 short and 12 long months, then 7 short and 7 long
    // days. Language 1000 gives base 14964, so its texts are 14965 to 15002.
    const uint16_t base = static_cast<uint16_t>(language * 38 - 23036);
    auto set = [&](std::string& name, int offset) {
        // A library without the name keeps the current one: blanking month or
        // day names would make every date shown with them unreadable.
        std::string text = CaptionPart(ReadText(module, static_cast<uint16_t>(base + offset)));
        if (!text.empty()) name = text;
    };
    for (int i = 1; i <= 12; ++i) {
        set(FormatSettings.ShortMonthNames[i - 1], i);
        set(FormatSettings.LongMonthNames[i - 1], 12 + i);
    }
    for (int i = 1; i <= 7; ++i) {
        set(FormatSettings.ShortDayNames[i - 1], 24 + i);
        set(FormatSettings.LongDayNames[i - 1], 31 + i);
    }
    // Recorded even when some names were missing; the same request is not tried again until
    // another language or library has been applied.
    dateNamesLanguage = language;
    dateNamesLibrary = libraryName;
}

[[noreturn]] void FormatError(const std::string& pattern) {
    throw EConvertError(Format("Format '%s' invalid or incompatible with argument", pattern.c_str()));
}

bool IsIntegerVariant(const Variant& v) {
    switch (v.VarType()) {
        case varSmallint: case varInteger: case varByte: case varInt64: case varBoolean: return true;
        default: return false;
    }
}

bool IsFloatVariant(const Variant& v) {
    switch (v.VarType()) {
        case varSingle: case varDouble: case varCurrency: case varDate: return true;
        default: return IsIntegerVariant(v);
    }
}

// Maps an alphabet character to its six-bit value, 0 to 63; -1 marks the rest, including the "="
// padding.
int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

void (*RunAndWaitIdleHook)() = nullptr;

// ---- TFitxerDLL ----------------------------------------------------------------

TFitxerDLL::TFitxerDLL(TComponent* Owner) : TComponent(Owner) {
    FitxerDLLClassInfo();
}

TFitxerDLL::~TFitxerDLL() {
    if (module_) FreeLibrary(module_);
}

void TFitxerDLL::SetFitxer(const std::string& FileName) {
    // The old library is released and its handle cleared first, so a failed load cannot leave a
    // freed handle behind.
    if (module_) {
        FreeLibrary(module_);
        module_ = nullptr;
    }
    // The name is kept even if the load below fails; Handle() tells whether a library is loaded.
    fitxer_ = FileName;
    if (FileName.empty()) return;
    module_ = LoadLibrary(FileName);
    // The literal is split because "a" is a hex digit and would otherwise be read as part of the
    // escape.
    if (!module_) throw Exception("Imposible abrir librer\xED" "a : " + FileName);
}

std::string TFitxerDLL::Text(uint16_t Id) const {
    if (!module_) return "";
    return CaptionPart(ReadText(module_, Id));
}

std::string TFitxerDLL::HintText(uint16_t Id) const {
    if (!module_) return "";
    return HintPart(ReadText(module_, Id));
}

void TFitxerDLL::LoadDateNames(int Language) {
    ApplyDateNames(module_, Language, fitxer_);
}

// ---- Free routines -------------------------------------------------------------

std::string DllText(const TFitxerDLL* Dll, uint16_t Id) {
    // With a library object the text is cut at the first "|"; from the program's own table it
    // comes back whole.
    return Dll ? Dll->Text(Id) : ReadText(nullptr, Id);
}

std::string DllHintText(const TFitxerDLL* Dll, uint16_t Id) {
    return Dll ? Dll->HintText(Id) : ReadText(nullptr, Id);
}

void DllLoadDateNames(const TFitxerDLL* Dll, int Language) {
    if (Dll) {
        ApplyDateNames(Dll->Handle(), Language, Dll->Fitxer());
    } else {
        ApplyDateNames(nullptr, Language, "");
    }
}

std::string DllFormat(const TFitxerDLL* Dll, uint16_t Id, std::initializer_list<Variant> Args) {
    return FormatWithArgs(DllText(Dll, Id), Args);
}

std::string FormatWithArgs(const std::string& Pattern, std::initializer_list<Variant> Args) {
    return Format(Pattern, std::vector<Variant>(Args));
}

std::string Base64Decode(const std::string& S) {
    std::string out;
    // Up to three characters left over after the last whole group are ignored.
    const size_t groups = S.size() / 4;
    out.reserve(groups * 3);
    for (size_t g = 0; g < groups; ++g) {
        uint32_t bits = 0;
        int present = 0;
        for (int k = 0; k < 4; ++k) {
            int v = Base64Value(S[g * 4 + static_cast<size_t>(k)]);
            if (v >= 0) ++present;
            // A character outside the alphabet adds six zero bits, so the others keep their
            // positions.
            bits = (bits << 6) | static_cast<uint32_t>(v < 0 ? 0 : v);
        }
        const char bytes[3] = {static_cast<char>(bits >> 16), static_cast<char>((bits >> 8) & 0xFF),
                               static_cast<char>(bits & 0xFF)};
        // "TWE=" holds three alphabet characters and gives the two bytes "Ma". A group with one or
        // none gives nothing.
        for (int k = 0; k < present - 1; ++k) out += bytes[k];
    }
    return out;
}

int RunAndWait(const std::string& CommandLine, uint16_t ShowWindow) {
    std::function<void()> idle;
    // The hook is read again at each idle call, and without a hook the callback stays empty.
    if (RunAndWaitIdleHook) idle = [] { RunAndWaitIdleHook(); };
    return RunProgramAndWait(CommandLine, idle);
}
