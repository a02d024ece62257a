// core/ZQ7OENPR.cpp
#include "core/ZQ7OENPR.h"

#include "platform/rtl/Exceptions.h"

// Forwards lengthy operations and progress window requests to handlers installed by the window
// layer, so callers need no window code.
TZQ7ProgressHandlers ProgressHandlers;

namespace {
// Running without a handler raises instead of silently skipping the operation.
void requireRunner() {
    if (!ProgressHandlers.Run)
        throw Exception("RunWithProgress: no wait window is installed (the window layer is not started)");
}
}  // namespace

bool RunWithProgress(int CaptionText, int MessageText, bool Cancelable, const TProgressOperation& Operation) {
    requireRunner();
    // Texts go by number here and the strings stay empty; RunWithProgressText does the reverse,
    // passing zeros.
    return ProgressHandlers.Run(CaptionText, MessageText, std::string(), std::string(), Cancelable, Operation);
}

bool RunWithProgressText(const std::string& Caption, const std::string& Message, bool Cancelable,
                         const TProgressOperation& Operation) {
    requireRunner();
    return ProgressHandlers.Run(0, 0, Caption, Message, Cancelable, Operation);
}

void HideProgressWindow() {
    // Without a handler, hiding or showing does nothing.
    if (ProgressHandlers.Hide) ProgressHandlers.Hide();
}

void ShowProgressWindow() {
    if (ProgressHandlers.Show) ProgressHandlers.Show();
}

std::string ProgressAnimationName() { return "ZQ7OPPRO"; }
