// core/ZQ7OENPRF.h
#pragma once

#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "core/ZQ7OENPR.h"
#include "platform/ui/windows/Forms.h"

class TPanel;
class TLabel;
class TZQ7BotoCancelLlarg;
class TZQ7Animate;

// The wait window: a panel with the animation and the message, and a Cancel
// button shown only when the operation may be cancelled.
class TZQ7OENPRF : public TForm, public TZQ7WaitState {
public:
    explicit TZQ7OENPRF(TComponent* Owner);
    ~TZQ7OENPRF() override;

    TPanel* Panell;
    TLabel* Texto;
    TZQ7Animate* Animate;
    TZQ7BotoCancelLlarg* Cancelar;
    TProgressOperation Operation;
    TIdleEvent SavedIdle;
    double StartTime = 0;   // time of day, as a fraction of a day

    // The idle handler: runs the operation once.
    void StartOperation(TObject* Sender, bool& Done);
    void FormKeyDown(uint16_t& Key);
    void CancelarClick();
    // Beeps when the operation has run longer than LongOperationDays.
    void ProgressLongOperationBeep();
    // What the operation raised, handed on by the caller.
    std::exception_ptr Failure;
};

// The open wait windows, innermost last.
extern std::vector<TZQ7OENPRF*> ProgressWindows;
TZQ7OENPRF* CurrentProgressWindow();
// The time of day the beep rule measures (replaceable for tests).
extern std::function<double()> ProgressClock;
// Keyboard macros are paused while a wait window comes up (installed by the
// macro subsystem; this program has none).
extern std::function<void()> PauseMacroHook;
extern std::function<void()> ResumeMacroHook;

bool RunProgressWindow(int CaptionNumber, int MessageNumber, const std::string& Caption, const std::string& Message,
                       bool Cancelable, const TProgressOperation& Operation);
// Makes RunWithProgress and its kin use the window layer.
void InstallProgressWindow();
