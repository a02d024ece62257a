// transfer/TRTRARF.h: the transfer window's run. The run moves the chosen
// companies one after another: it reads each company's settings, creates its
// database, its tables, the common data of the data folder, runs the
// product's transfer hook, writes the result file and drops the new database
// of a company that failed, was cancelled or left warnings. What it shows and
// asks goes through TTRTRARWindow, so the window and the tests drive the same
// code.
#pragma once

#include <exception>
#include <string>
#include <vector>

#include "platform/rtl/StringList.h"
#include "transfer/TRTRAR.h"

class tZQ8BD_Driver;
class TSqlConnection;
class TSqlScript;

// The window's modal results (the class library's values).
constexpr int trmrNone = 0;
constexpr int trmrOk = 1;
constexpr int trmrCancel = 2;
constexpr int trmrRetry = 4;

// The description panels of the window.
enum class TTRPanel {
    Origen,      // DescripcioOrigen: the data folder
    Desti,       // DescripcioDesti: the destination server
    NumEmp,      // DescripcioNumEmp: the company number
    NomEmpresa,  // DescripcioNomEmpresa: the company name
    Exercici,    // DescripcioExercici: the exercise
};

// What the run shows and asks of its window.
class TTRTRARWindow {
public:
    virtual ~TTRTRARWindow() = default;
    virtual void SetDescription(TTRPanel Panel, const std::string& Text) = 0;
    // LProcesActiu.
    virtual std::string StepCaption() const = 0;
    virtual void SetStepCaption(const std::string& Caption) = 0;
    // Lets pending window messages run (the Cancel button among them).
    virtual void ProcessMessages() = 0;
    virtual int ModalResult() const = 0;
    virtual void SetModalResult(int Value) = 0;
    // An error box with one OK button under the given caption (text 19000).
    virtual void ShowError(const std::string& Text, const std::string& Caption) = 0;
    // A plain message box.
    virtual void ShowMessage(const std::string& Text) = 0;
    // A question with the buttons Yes and No; true for Yes.
    virtual bool AskYesNo(const std::string& Text, const std::string& Caption) = 0;
    virtual void Hide() = 0;
    // The results window (TRResultat), shown modally: the notes (what the
    // rules left out or changed) apart from the errors and warnings.
    virtual void ShowTransferResults(const std::string& ProductCode, const TStringList& Moved,
                                     const TStringList& Errors, const TStringList& Warnings,
                                     const TStringList& Notes) = 0;
};

// A window that shows nothing: it keeps the captions and the modal result and
// collects what would have been shown. For runs without a screen.
class TTRTRARQuietWindow : public TTRTRARWindow {
public:
    std::string Panels[5];
    std::string Caption;
    int Result = trmrNone;
    TStringList Messages;   // every error and plain message, in order
    bool Hidden = false;
    int ResultsShown = 0;

    void SetDescription(TTRPanel Panel, const std::string& Text) override {
        Panels[static_cast<int>(Panel)] = Text;
    }
    std::string StepCaption() const override { return Caption; }
    void SetStepCaption(const std::string& Text) override { Caption = Text; }
    void ProcessMessages() override {}
    int ModalResult() const override { return Result; }
    void SetModalResult(int Value) override { Result = Value; }
    void ShowError(const std::string& Text, const std::string&) override { Messages.Add(Text); }
    void ShowMessage(const std::string& Text) override { Messages.Add(Text); }
    // Nobody answers: the cautious answer, No.
    bool YesAnswer = false;
    TStringList Questions;
    bool AskYesNo(const std::string& Text, const std::string&) override {
        Questions.Add(Text);
        return YesAnswer;
    }
    void Hide() override { Hidden = true; }
    void ShowTransferResults(const std::string&, const TStringList&, const TStringList&, const TStringList&,
                             const TStringList&) override {
        ++ResultsShown;
    }
};

// The transfer window's state and its run. The steps see it through
// TTRTRARView; while a run is on it is ActiveTransferWindow.
class TTRTRARF : public TTRTRARView {
public:
    // FormCreate: single-company flag on, both lists empty. Driver, connection
    // text, drive letter, program code, "/ERROR" and the "-f" result file come
    // from the program's start-up (TRMAIN) and may be set otherwise before a run.
    explicit TTRTRARF(TTRTRARWindow& Window);
    ~TTRTRARF() override;
    TTRTRARF(const TTRTRARF&) = delete;
    TTRTRARF& operator=(const TTRTRARF&) = delete;

    // Set by the company choice before the run.
    std::string ProductCode;
    std::string TablePrefix;
    std::string HostProgramCode;
    std::string DataFolder;
    std::string LastError;
    TStringList Companies;   // company codes
    TStringList Exercises;   // parallel to Companies
    bool SingleCompany = true;
    bool WarningsFlag = false;   // the warnings-recorded flag

    // Where the databases go.
    tZQ8BD_Driver* Driver = nullptr;
    std::string ConnectionText;
    std::string DriveLetter;
    std::string ProgramCode;
    bool RaiseTransferErrors = false;   // "/ERROR": the product's driver runs unguarded
    std::string ResultFile;             // "-f": empty writes none

    // What the last TransferIdle left: the companies moved and kept, and the
    // errors ("company text").
    TStringList Moved;
    TStringList Errors;
    // Set by TransferCompany: the company's database was made by this run,
    // and dropped at its end (only a drop that worked); where it is, as the
    // server names it.
    bool DatabaseCreated = false;
    bool DatabaseDropped = false;
    std::string DatabaseLocation;

    TTRTRARWindow& Window() { return window_; }

    // BotoCancelarClick: the run sees the modal result at its next test.
    void Cancel();

    // The run of all companies (the first idle event of the window). Done is
    // set to true.
    void TransferIdle(bool& Done);
    // One company, with the product variants' set-up (KT's definitions by
    // exercise, BX's second pass).
    bool TransferOneCompany(const std::string& ProductCode, const std::string& TablePrefix,
                            const std::string& DataFolder, const std::string& Company);
    // True when the company was moved and its database kept: a company
    // cancelled or dropped for its warnings gives false, and then only a
    // failure leaves LastError set.
    bool TransferCompany(const std::string& ProductCode, const std::string& TablePrefix,
                         const std::string& DataFolder, const std::string& Company);
    // Runs the table scripts of every definition not skipped on Connection;
    // false after the first failing table (the error is recorded).
    bool RunTableScripts(int Phase, TSqlConnection& Connection, const tZQ8DefTaules& Definitions);
    // The error handler of the table scripts: records text 19038, or 19042
    // with the server's detail and the table for "SQL error code = -104".
    void ScriptError(const TSqlScript& Script, const std::string& Message);

    // TTRTRARView
    std::string StepCaption() const override;
    void SetStepCaption(const std::string& Caption) override;
    void ProcessMessages() override;
    int ModalResult() const override;
    void SetWarningsRecorded(bool Value) override;
    bool WarningsRecorded() const override;
    // Keeps Text as the last error; with a single company it is shown at once.
    void ReportError(const std::string& Text) override;

    // What a company's failure is recorded as: "Error ", the step caption cut
    // before its "%" and, when the exception has one, ": " and its message.
    std::string FailureText(std::exception_ptr Failure) const;

private:
    // An existing database found at the start: true when it carried the mark
    // of an interrupted run of this program and the user had it dropped;
    // otherwise the company is refused (the error is recorded).
    bool OfferToDropInterruptedDatabase(TSqlConnection& Connection, const std::string& Exercise,
                                        const std::string& DbCompany);
    // Shows the errors that ReportError kept back during a company's run.
    void ShowPendingError();

    TTRTRARWindow& window_;
    bool deferErrors_ = false;
    std::vector<std::string> pendingErrors_;   // kept back by ReportError, in order
};

// The two-line result file of a company: "EJERCICIO=" and "EMPRESA=", each
// ended by CR LF; with Done false both keys stay empty. Replaces the file.
void WriteTransferResultFile(const std::string& FileName, bool Done, const std::string& Exercise,
                             const std::string& Company);

// Name and exercise of a company from its older settings table ProductCode +
// "INI" + the two-digit company in DataFolder: I_EMPRESA, and the year of
// I_INI_EJER or else the text of I_EJERCIC, made four characters long ("18"
// gives "1800"). Raises when the table cannot be read.
void ReadCompanyInfo(const std::string& ProductCode, const std::string& DataFolder, const std::string& Company,
                     std::string& CompanyName, std::string& Exercise);

// Text 19039, a blank and text TextNumber.
std::string TransferStepCaption(int TextNumber);

// The step caption a failure inside the product's driver is reported with:
// cut before its first "%" and without the digits before it.
std::string FailedStepCaption(const std::string& Caption);

// 1-based position of the last Sub in S, 0 when none.
int LastPos(const std::string& Sub, const std::string& S);

// Text of the destination panel: 19030 for the local server ("localhost" in
// any case, or "127.0.0.1"), else 19031 with the server part of the
// connection text (what stands before its first #1). User and password are
// never shown.
std::string TransferDestinationText(const std::string& ConnectionText);
