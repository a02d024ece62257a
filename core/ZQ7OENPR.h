// core/ZQ7OENPR.h
#pragma once

#include <functional>
#include <string>

// The wait window "Operación en proceso": runs one long operation while it is
// shown and tells whether the user cancelled. Code below the windows calls
// these; the window layer (core/ZQ7OENPRF) installs the window, tests install
// their own runner.

// What an operation sees of its wait window.
class TZQ7WaitState {
public:
    virtual ~TZQ7WaitState() = default;
    bool Cancelled = false;        // set when the user cancels
    bool CancelByEscape = false;   // Esc cancels even while Cancel is hidden
};
using TProgressOperation = std::function<void(TZQ7WaitState& Window)>;

struct TZQ7ProgressHandlers {
    // Caption and message as texts; CaptionNumber and MessageNumber are the
    // text numbers when the caller gave numbers (0 when it gave texts).
    std::function<bool(int CaptionNumber, int MessageNumber, const std::string& Caption,
                       const std::string& Message, bool Cancelable, const TProgressOperation& Operation)>
        Run;
    std::function<void()> Hide;
    std::function<void()> Show;
};
// Without a Run handler the calls raise: an operation must not pass for run.
extern TZQ7ProgressHandlers ProgressHandlers;

// Shows the wait window with texts CaptionText and MessageText, runs Operation
// once and answers true unless the user cancelled.
bool RunWithProgress(int CaptionText, int MessageText, bool Cancelable, const TProgressOperation& Operation);
bool RunWithProgressText(const std::string& Caption, const std::string& Message, bool Cancelable,
                         const TProgressOperation& Operation);
// Moves the current wait window off the screen (so that the operation can show
// a window of its own) and back; nothing without an open wait window.
void HideProgressWindow();
void ShowProgressWindow();
// The animation the wait window and other animated windows show.
std::string ProgressAnimationName();
// An operation longer than this (in days: 15.552 seconds) ends with a beep.
constexpr double LongOperationDays = 0.00018;
