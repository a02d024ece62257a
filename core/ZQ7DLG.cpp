// core/ZQ7DLG.cpp
#include "core/ZQ7DLG.h"

#include "core/ZQ7VGLOB.h"
#include <algorithm>

#include "platform/rtl/Exceptions.h"

// Passes message boxes and warning sounds to handlers installed by the window layer, and prepares
// what a dialog shows. A numbered message is looked up in the current language and then takes the
// same path as a plain one. A missing dialog raises, while a missing sound is ignored.
TMessageBoxHandler MessageBoxHandler;
std::function<void(int Code)> SoundBeepHandler;

int ShowMessageBox(const std::string& Message, uint8_t Kind, uint16_t Buttons, int HelpContext,
                   const std::string& Caption) {
    if (!MessageBoxHandler)
        throw Exception("ShowMessageBox: no message dialog is installed (the window layer is not started)");
    return MessageBoxHandler(Message, Kind, Buttons, HelpContext, Caption);
}

int ShowMessageByNumber(uint16_t MessageNumber, uint8_t Kind, uint16_t Buttons, int HelpContext,
                        uint16_t CaptionNumber) {
    // Without a language object the box is still shown, with empty message and caption.
    const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
    return ShowMessageBox(lang ? lang->Text(MessageNumber) : std::string(), Kind, Buttons, HelpContext,
                          lang ? lang->Text(CaptionNumber) : std::string());
}

void SoundBeep(int Code) {
    if (SoundBeepHandler) SoundBeepHandler(Code);
}

std::string ParseMarkedText(const std::string& Text, std::vector<TMarkedSpan>& Spans) {
    Spans.clear();
    std::string t;
    t.reserve(Text.size());
    for (size_t i = 0; i < Text.size();) {
        // The mark is three characters long: backslash, x and d.
        if (Text.compare(i, 3, "\\xd") == 0) {
            t += "\r\n";
            i += 3;
        } else {
            t += Text[i++];
        }
    }
    // A carriage return already followed by a line break becomes two breaks.
    std::string u;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\r' && i + 2 < t.size() && t[i + 2] == '\n') {
            // Only the first return is replaced; the return and line feed after it are copied next
            // and make the second break.
            u += "\r\n";
            continue;
        }
        u += t[i];
    }
    t = u;
    size_t from = 0;
    for (;;) {
        size_t b = t.find("{b}", from), s = t.find("{s}", from);
        // npos is the largest value, so the minimum picks whichever mark exists and comes first.
        size_t open = std::min(b, s);
        if (open == std::string::npos) break;
        TMarkKind kind = open == b ? mkBold : mkUnderline;
        size_t close = t.find("{n}", open + 3);
        if (close == std::string::npos) break;   // callers always close their marks
        const int length = static_cast<int>(close - open - 3);
        // The end mark goes first, since erasing the opening one would shift its position.
        t.erase(close, 3);
        t.erase(open, 3);
        // "a{b}cd{n}e" has its marks at 1 and 6, so the length is 2, the text becomes "acde" and
        // the search resumes at 3.
        Spans.push_back({kind, static_cast<int>(open), length});
        from = open + static_cast<size_t>(length);
    }
    return t;
}

TMessageLook MessageLook(uint8_t Kind, uint16_t Buttons) {
    switch (Kind) {
    case dkWarning: return {1, 48};
    case dkError: return {2, 16};
    case dkInformation: return {3, 48};
    // The information icon needs exactly the OK button; OK with Help gets the warning icon.
    case dkInformationOrWarning: return {Buttons == dbOK ? 3 : 1, 48};
    default: return {0, 0};
    }
}
