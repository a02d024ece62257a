// core/ZQ7DLG.h
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The framework's only message boxes. Code below the windows calls these; the
// window layer (core/ZQ7DLGF) installs the dialog that shows them, and tests
// install scripted answers. Results are the modal results 1 OK, 2 cancel,
// 4 retry, 6 yes, 7 no.

// Kinds of message.
constexpr uint8_t dkWarning = 0, dkError = 1, dkInformation = 2, dkNoIcon = 3, dkInformationOrWarning = 4;
// Buttons, as a set; other bits are ignored.
constexpr uint16_t dbYes = 0x0001, dbNo = 0x0002, dbOK = 0x0004, dbCancel = 0x0008, dbRetry = 0x0020,
                   dbRegresar = 0x0040, dbHelp = 0x0400;

using TMessageBoxHandler = std::function<int(const std::string& Message, uint8_t Kind, uint16_t Buttons,
                                             int HelpContext, const std::string& Caption)>;
// The installed dialog. Without one ShowMessageBox raises: a question that
// nobody can answer must not pass for answered.
extern TMessageBoxHandler MessageBoxHandler;

int ShowMessageBox(const std::string& Message, uint8_t Kind, uint16_t Buttons, int HelpContext,
                   const std::string& Caption);
// Message and caption are texts of the interface language.
int ShowMessageByNumber(uint16_t MessageNumber, uint8_t Kind, uint16_t Buttons, int HelpContext,
                        uint16_t CaptionNumber);

// The warning sound that goes with a message; the window layer installs the
// system's sound (without it nothing sounds).
extern std::function<void(int Code)> SoundBeepHandler;
void SoundBeep(int Code);

// ---- Marked texts ---------------------------------------------------------

// "{b}" starts a bold span, "{s}" an underlined one, "{n}" ends it; marks do
// not nest (a mark inside a span stays as written). "\xd" written out as four
// characters is a line break.
enum TMarkKind : uint8_t { mkBold, mkUnderline };
struct TMarkedSpan {
    TMarkKind Kind;
    int Start;   // position of the span's first character, from 0
    int Length;
    bool operator==(const TMarkedSpan&) const = default;
};
// The text as shown and its spans, in order.
std::string ParseMarkedText(const std::string& Text, std::vector<TMarkedSpan>& Spans);

// What the dialog shows for a kind and button set: the icon (0 none, 1 warning,
// 2 error, 3 information) and the sound code (0 none).
struct TMessageLook {
    int Icon;
    int Sound;
};
TMessageLook MessageLook(uint8_t Kind, uint16_t Buttons);
