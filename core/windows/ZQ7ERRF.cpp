// core/ZQ7ERRF.cpp
#include "core/windows/ZQ7ERRF.h"

#include <execinfo.h>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "controls/windows/ZQ7BOTO.h"
#include "core/ZQ7DLG.h"
#include "core/windows/ZQ7DLGF.h"
#include "core/Stdutils.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/zq7IdiomF.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/windows/ComCtrls.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/Printers.h"
#include "platform/ui/windows/StdCtrls.h"

std::function<void()> EndProgramHook;
std::function<void(const std::string& Text)> ErrorReportFailureHook;

namespace {

std::string text(int n) { return ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->Text(n) : std::string(); }
std::string caption(int n) { return ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->CaptionText(n) : std::string(); }

HMODULE languageModule() {
    const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
    return lang && lang->HasLibrary() ? lang->Library->Handle() : nullptr;
}

void reportFailure(const std::string& what) {
    if (ErrorReportFailureHook) ErrorReportFailureHook(what);
}

}  // namespace

TZQ7ERRF::TZQ7ERRF(TComponent* Owner) : TForm(Owner) {
    Tag = 805;
    SetBounds(0, 0, 453, 468);
    BorderStyle = bsSingle;
    KeyPreview = true;
    TFont f = Font();
    f.Name = "Tahoma";
    SetFont(f);
    PanellNoDetallat = new TPanel(this);
    PanellNoDetallat->SetParent(this);
    PanellNoDetallat->SetBounds(8, 8, 437, 400);
    PanellNoDetallat->SetEnabled(false);
    Titol = new TLabel(this);
    Titol->SetParent(PanellNoDetallat);
    Titol->SetBounds(48, 4, 380, 29);
    Titol->Tag = 840;
    Titol->SetCaption("Error de Ejecuci\xF3n");
    TFont tf = Titol->Font();
    tf.Name = "Arial";
    tf.Size = 14;
    tf.Color = 234;   // red
    Titol->SetFont(tf);
    ImageIcona = new TImage(this);
    ImageIcona->SetParent(PanellNoDetallat);
    ImageIcona->SetBounds(4, 4, 36, 36);
    ImageIcona->SetIcon(siError);
    Introduccio = new TRichEdit(this);
    Introduccio->SetParent(PanellNoDetallat);
    Introduccio->SetBounds(4, 44, 429, 120);
    Introduccio->SetReadOnly(true);
    Introduccio->SetColor(clBtnFace);
    MemoDetallat = new TRichEdit(this);
    MemoDetallat->SetParent(PanellNoDetallat);
    MemoDetallat->SetBounds(4, 170, 429, 226);
    MemoDetallat->SetReadOnly(true);
    BotoImprimir = new TZQ7BotoPRNLlarg(this);
    BotoImprimir->SetParent(this);
    BotoImprimir->Tag = 150;
    BotoImprimir->SetCaption("Imprimir");
    BotoImprimir->SetBounds(8, 424, 102, 34);
    BotoReintentar = new TZQ7BotoRetryLlarg(this);
    BotoReintentar->SetParent(this);
    BotoReintentar->SetCaption("Reintentar");
    BotoReintentar->ModalResult = mrCancel;
    BotoReintentar->SetBounds(227, 424, 102, 34);
    BotoCancelar = new TZQ7BotoCancelLlarg(this);
    BotoCancelar->SetParent(this);
    BotoCancelar->SetCaption("Cancelar");
    BotoCancelar->ModalResult = mrYes;
    BotoCancelar->SetBounds(343, 424, 102, 34);
    BotoImprimir->OnClick = [this](TObject*) { PrintReport(Printer()); };

    // FormCreate.
    TranslateComponent(this);
    SoundBeep(16);
    SetCaption(" " + Caption() + " " + ZQ7GLOB->ProgramName);
    std::string intro = text(801) + "\r\n\r\n" + text(802) + text(803) + text(828) + "\r\n\r\n" + text(829) + text(830);
    Introduccio->SetText(intro);
    FormatMarkedRichText(*Introduccio, PanellNoDetallat->Width() - 8);
}

void BuildErrorDialogLines(const TZQ7ExceptionRecord& Record, const std::string& WindowText,
                           const std::string& ControlName, TStrings& Lines) {
    const TZQ7GLOB& g = *ZQ7GLOB;
    std::string header = g.ProgramName;
    if (!Trim(g.EditionLetter).empty()) header += " " + g.EditionLetter;
    header += text(831) + g.EditionCode() + text(832) + g.VersionText1;
    if (!g.HostProgramCode.empty()) header = text(816) + " " + g.HostProgramCode + text(833) + header;
    const double now = Now();
    Lines.Add(header);
    Lines.Add(TrimLeft(text(811)) + g.CompanyNumber);
    Lines.Add(TrimLeft(text(823)) + std::string(1, g.UserLetter));
    Lines.Add(TrimLeft(text(812)) + DateToStr(now) + " " + TimeToStr(now));
    std::string where = text(825);
    where = StringReplace(where, "%s", WindowText);
    where = StringReplace(where, "%s", ControlName);
    Lines.Add(where);
    Lines.Add(text(826) + SystemDescription(false, false));
    Lines.Add("");
    ErrorReportLines(Record, Lines);
}

TZQ7ErrorReport ErrorReportFromModule(TStrings* Lines, const std::string& ControlName, const std::string& Message,
                                      const std::string& WindowText, bool Short) {
    const TZQ7GLOB& g = *ZQ7GLOB;
    TZQ7ErrorReport r;
    r.Lines = Lines;
    r.ControlName = ControlName;
    r.Message = Message;
    r.Short = Short;
    r.Company = g.CompanyNumber;
    r.Folder = g.DataRoot;
    r.ProgramName = g.ProgramName;
    r.HostCode = g.HostProgramCode;
    r.UserLetter = g.UserLetter;
    r.Version = g.VersionText1;
    r.LanguageModule = languageModule();
    r.WindowText = WindowText;
    return r;
}

void TZQ7ERRF::PrintReport(TPrinter& Target) {
    const TZQ7GLOB& g = *ZQ7GLOB;
    Target.Title = Caption();
    Target.BeginDoc();
    try {
        TCanvas& c = *Target.Canvas();
        TFont f;
        f.Name = "Arial";
        f.Size = 11;
        f.Color = 0;
        c.Font = f;
        const int pitch = c.TextHeight("Ag") * 3 / 2;
        auto row = [&](int n, const std::string& s) { c.TextOut(100, n * pitch, s); };
        row(1, text(820));
        std::string header = text(805) + " " + g.ProgramName;
        if (!g.HostProgramCode.empty()) header += " " + text(816) + " " + g.HostProgramCode;
        header += " " + g.EditionCode() + text(821) + g.VersionText1;
        row(3, header);
        row(4, text(822) + g.CompanyNumber);
        row(5, text(823) + std::string(1, g.UserLetter));
        const double now = Now();
        row(6, text(824) + DateToStr(now) + " " + TimeToStr(now));
        try {
            std::string where = StringReplace(text(825), "%s", WindowText);
            row(7, StringReplace(where, "%s", ControlName));
        } catch (const std::exception&) {
        }
        try {
            row(8, text(826) + SystemDescription(false, false));
        } catch (const std::exception&) {
        }
        if (DetailLines.Count() == 0) {
            row(9, TrimLeft(text(815)) + MaskErrorAddresses(ErrorMessage));
            row(11, text(827));
        } else {
            for (int i = 7; i < DetailLines.Count(); ++i) row(i + 3, DetailLines[i]);
            row(DetailLines.Count() + 4, text(827));
        }
    } catch (...) {
        Target.Abort();
        throw;
    }
    Target.EndDoc();
}

bool TZQ7ERRF::ShowErrorDialog(const TZQ7ExceptionRecord& Record) {
    ErrorMessage = Record.Message;
    TCustomForm* active = ActiveForm();
    WindowText = active ? Trim(active->Caption()) : std::string();
    if (active && active == Application->MainForm) WindowText = text(ZQ7GLOB->MainWindowTextNumber);
    TWinControl* focused = FocusedControl();
    ControlName = focused ? focused->Name() : std::string();
    TStringList lines;
    BuildErrorDialogLines(Record, WindowText, ControlName, lines);
    MemoDetallat->SetText(lines.Text());
    DetailLines.Assign(lines);
    const bool end = ShowModal() == mrYes;
    TZQ7ErrorReport report = ErrorReportFromModule(&lines, ControlName, ErrorMessage, WindowText, false);
    try {
        AppendErrorReport(report);
    } catch (const std::exception& e) {
        reportFailure(e.what());
    }
    return end;
}

void ErrorDialogHandler(TObject*, const std::exception& Error) {
    const std::string message = Error.what();
    if (!message.empty() && message[0] == '\n') {
        ShowMessageBox(message.substr(1, 1000), dkInformation, dbOK, 0, caption(805));
        return;
    }
    TZQ7ExceptionRecord record;
    record.Message = message;
    TZQ7ERRF dialog(Application);
    if (dialog.ShowErrorDialog(record)) {
        ProgramTerminating = true;
        if (EndProgramHook) EndProgramHook();
        else Application->Terminate();
    }
}

void CrashSignalReport(int Signal) {
    TZQ7ExceptionRecord record;
    record.Message = std::string("Fatal signal ") + std::to_string(Signal) + " (" + strsignal(Signal) + ")";
    void* frames[32];
    const int n = backtrace(frames, 32);
    if (char** symbols = backtrace_symbols(frames, n)) {
        for (int i = 0; i < n; ++i) record.Stack.push_back({symbols[i], "", "", 0});
        std::free(symbols);
    }
    TStringList lines;
    ErrorReportLines(record, lines);
    // The stack as the system gives it (without line numbers) goes to the log
    // beneath the error, so that a crash can still be traced.
    for (const TZQ7StackEntry& e : record.Stack) lines.Add("      " + e.UnitName);
    TZQ7ErrorReport report = ErrorReportFromModule(&lines, "", record.Message, "", true);
    try {
        AppendErrorReport(report);
    } catch (const std::exception& e) {
        reportFailure(e.what());
    }
}

namespace {
void onCrashSignal(int Signal) {
    static volatile std::sig_atomic_t inside = 0;
    if (!inside) {
        inside = 1;
        CrashSignalReport(Signal);
    }
    std::signal(Signal, SIG_DFL);
    std::raise(Signal);
}
}  // namespace

void InstallErrorReport() {
    ErrorReportPrefix.clear();
    Application->OnException = ErrorDialogHandler;
    for (int s : {SIGSEGV, SIGILL, SIGBUS, SIGFPE, SIGABRT}) std::signal(s, onCrashSignal);
}
