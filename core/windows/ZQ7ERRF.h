// core/ZQ7ERRF.h
#pragma once

#include <exception>
#include <string>

#include "core/ZQ7ERR.h"
#include "platform/ui/windows/Forms.h"

class TPanel;
class TLabel;
class TImage;
class TRichEdit;
class TZQ7BotoPRNLlarg;
class TZQ7BotoRetryLlarg;
class TZQ7BotoCancelLlarg;
class TPrinter;

// The error dialog "Error de Ejecución": who, where and when, the error and
// its call stack; the user may go on (Reintentar) or end the program
// (Cancelar). After a crash the program cannot go on: the dialog is not shown,
// the report is written and the program ends.
class TZQ7ERRF : public TForm {
public:
    explicit TZQ7ERRF(TComponent* Owner);

    TPanel* PanellNoDetallat;
    TLabel* Titol;
    TImage* ImageIcona;
    TRichEdit* Introduccio;
    TRichEdit* MemoDetallat;
    TZQ7BotoPRNLlarg* BotoImprimir;
    TZQ7BotoRetryLlarg* BotoReintentar;
    TZQ7BotoCancelLlarg* BotoCancelar;
    std::string WindowText, ControlName, ErrorMessage;
    TStringList DetailLines;   // the detail memo's lines

    // Prints the report (the print button prints on the program's printer).
    void PrintReport(TPrinter& Target);

    // Shows the report of one error; true when the user chose to end.
    bool ShowErrorDialog(const TZQ7ExceptionRecord& Record);
};

// The detail memo's lines for an error (header, company, user, date, window,
// system, an empty line, the error's lines).
void BuildErrorDialogLines(const TZQ7ExceptionRecord& Record, const std::string& WindowText,
                           const std::string& ControlName, TStrings& Lines);
// The report filled from the global data module.
TZQ7ErrorReport ErrorReportFromModule(TStrings* Lines, const std::string& ControlName, const std::string& Message,
                                      const std::string& WindowText, bool Short);

// What happens when the user chooses to end (tests replace it): the
// application is asked to terminate.
extern std::function<void()> EndProgramHook;
// Failures of the report itself (a log that cannot be written) go here.
extern std::function<void(const std::string& Text)> ErrorReportFailureHook;

// An exception that reached the application: a message beginning with a line
// feed is a plain notice; anything else gets the error dialog.
void ErrorDialogHandler(TObject* Sender, const std::exception& Error);
// A crash signal (segmentation fault, illegal instruction, bus error,
// arithmetic fault, abort): the report goes to the log and the program ends
// with the signal. Nothing is offered: the program's state cannot be trusted.
// Safe inside a signal handler: it writes what PrepareCrashReport made ready
// (the log's path, the program's lines, the date's layout), the user, the
// company and the time, and the stack, with system calls only.
void CrashSignalReport(int Signal);
// Makes the crash report ready from the global data module and the
// maintenance log's name; again whenever the data root or the log's name
// changes.
void PrepareCrashReport();
// Installs ErrorDialogHandler as the application's exception handler and
// CrashSignalReport for the crash signals (on a stack of their own, so that
// a stack overflow is reported too).
void InstallErrorReport();
