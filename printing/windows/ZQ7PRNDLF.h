// printing/windows/ZQ7PRNDLF.h: the print and printer set-up dialogs of
// ZQ7PRNDL, which write the user's choice back into the configuration of the
// global data module.
#pragma once

#include <functional>
#include <string>

#include "printing/ZQ7PRNDL.h"

class QDialog;
class QWidget;
class TSystemPrinter;

enum TZQ7PrintRange { prAllPages, prSelection, prPageNums };
enum TZQ7PrintDialogOption : unsigned {
    poPrintToFile = 1, poPageNums = 2, poSelection = 4, poWarning = 8, poHelp = 16, poDisablePrintToFile = 32
};

// Places a common dialog's window without resizing it: 2 pixels inside the
// bottom-right corner of the work area of the active window's screen (the
// main window's when none is active); with "/1024", inside the bottom-right
// corner of the main window.
void PositionCommonDialog(QWidget* Window);

class TZQ7CommonDialog : public TComponent {
public:
    using TComponent::TComponent;
    bool Ctl3D = true;
    int HelpContext = 0;
    std::function<void(TObject*)> OnClose, OnShow;
    virtual bool Execute() = 0;
    // Runs Dialog modally over the application's other windows: placed and
    // OnShow raised when it shows, F1 (without Ctrl or Alt) going to the
    // application's help for HelpContext (not 0), OnClose raised when it
    // closes; in every case the window active before gets the focus back.
    // True when the dialog was accepted.
    bool RunModalDialog(QDialog& Dialog);

protected:
    void DoShow() { if (OnShow) OnShow(this); }
    void DoClose() { if (OnClose) OnClose(this); }
};

// The print dialog that shows nothing and answers yes.
class TFZQ7PrintDialog : public TZQ7CommonDialog {
public:
    using TZQ7CommonDialog::TZQ7CommonDialog;
    bool Collate = false;
    int Copies() const { return copies_; }
    void SetCopies(int Value);   // the printer's copies too
    int FromPage = 0, ToPage = 0, MinPage = 0, MaxPage = 0;
    unsigned Options = 0;
    bool PrintToFile = false;
    TZQ7PrintRange PrintRange = prAllPages;
    TSystemPrinter* Printer = nullptr;   // given by the caller
    bool Execute() override { return true; }

protected:
    int copies_ = 0;
};

// What the user chose in a print dialog, as the dialog reports it.
struct TZQ7PrintChoice {
    std::string PrinterName;
    TZQ7DevMode DevMode;
    bool Collate = false;
    bool PrintToFile = false;
    TZQ7PrintRange Range = prAllPages;
    int FromPage = 0, ToPage = 0;
    int Copies = 1;
};

// The real print dialog. Execute offers the printer filled from the
// configuration of the global data module and, on confirmation, selects the
// chosen printer and stores the choice in that configuration.
class TZQ7PrintDialog : public TFZQ7PrintDialog {
public:
    using TFZQ7PrintDialog::TFZQ7PrintDialog;
    bool Execute() override;
    // The dialog's window; tests replace it with a scripted answer.
    std::function<bool(TZQ7PrintDialog&, TZQ7PrintChoice&)> RunDialog;
    // The confirmation step of Execute.
    void ApplyChoice(const TZQ7PrintChoice& Choice);
};

// The printer set-up dialog: printer, paper, orientation and bin.
class TZQ7PrinterSetupDialog : public TZQ7CommonDialog {
public:
    explicit TZQ7PrinterSetupDialog(TComponent* Owner) : TZQ7CommonDialog(Owner) {}
    TSystemPrinter* Printer = nullptr;
    int ForcedBin = -1;
    bool Execute() override;
    std::function<bool(TZQ7PrinterSetupDialog&, TZQ7PrintChoice&)> RunDialog;
    // The confirmation step: the chosen printer and its device mode into the
    // configuration, the paper measured from the printer.
    void ApplyChoice(const TZQ7PrintChoice& Choice);
};
