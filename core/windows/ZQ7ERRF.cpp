// core/ZQ7ERRF.cpp
#include "core/windows/ZQ7ERRF.h"

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "controls/windows/ZQ7BOTO.h"
#include "core/ZQ7DLG.h"
#include "core/windows/ZQ7DLGF.h"
#include "core/Stdutils.h"
#include "core/ZQ7VGLOB.h"
#include "core/windows/zq7IdiomF.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/windows/ComCtrls.h"
#include "platform/ui/windows/ExtCtrls.h"
#include "platform/ui/Printers.h"
#include "platform/ui/windows/StdCtrls.h"

// Reports errors along two paths: an exception that reaches the application gets a modal dialog
// and a log entry, and a crash signal gets a report written with plain system calls.
// InstallErrorReport connects both. The dialog path gathers its lines from ZQ7GLOB, waits for the
// user's answer and then appends the report to the log. The crash path only copies text that
// PrepareCrashReport formatted beforehand into one of two static buffers, so that function must
// run before the signal handlers are installed and again when its data changes. ZQ7GLOB must exist
// before either path is set up.
std::function<void()> EndProgramHook;
std::function<void(const std::string& Text)> ErrorReportFailureHook;

namespace {

// Without a loaded language the labels come out empty, so a report can still be built.
std::string text(int n) { return ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->Text(n) : std::string(); }
std::string caption(int n) { return ZQ7GLOB->Idioma ? ZQ7GLOB->Idioma->CaptionText(n) : std::string(); }

// Null when no language is loaded or the language has no library of its own; the report carries
// the handle for looking up its labels.
HMODULE languageModule() {
    const TZQ7Idioma* lang = ZQ7GLOB->Idioma.get();
    return lang && lang->HasLibrary() ? lang->Library->Handle() : nullptr;
}

// Without a hook the failure is dropped, since there is nowhere else to send it.
void reportFailure(const std::string& what) {
    if (ErrorReportFailureHook) ErrorReportFailureHook(what);
}

}  // namespace

// Creates the controls first, translates them as a whole, and only then builds the texts that
// depend on the translation.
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
    // The title, the icon and both rich edits sit in this disabled panel; the three buttons belong
    // to the form itself and stay usable.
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
    // The results do not follow the button names: this one gives mrCancel and Cancelar gives
    // mrYes, and ShowErrorDialog takes mrYes as the wish to end the program. Swapping them would
    // reverse the user's answer.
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
    // Must come after TranslateComponent, because it wraps the translated caption; done earlier,
    // the program's name would be part of the text being translated.
    SetCaption(" " + Caption() + " " + ZQ7GLOB->ProgramName);
    std::string intro = text(801) + "\r\n\r\n" + text(802) + text(803) + text(828) + "\r\n\r\n" + text(829) + text(830);
    Introduccio->SetText(intro);
    // The panel's 437 less 8 gives 429, the width of the rich edit itself.
    FormatMarkedRichText(*Introduccio, PanellNoDetallat->Width() - 8);
}

// The first seven lines have fixed places: indexes 0 to 5 hold header, company, user, time, window
// and system, and index 6 is empty. PrintReport starts copying at index 7, so a line added or
// removed here must be matched there.
void BuildErrorDialogLines(const TZQ7ExceptionRecord& Record, const std::string& WindowText,
                           const std::string& ControlName, TStrings& Lines) {
    const TZQ7GLOB& g = *ZQ7GLOB;
    std::string header = g.ProgramName;
    if (!Trim(g.EditionLetter).empty()) header += " " + g.EditionLetter;
    header += text(831) + g.EditionCode() + text(832) + g.VersionText1;
    // When a host program is set, its code leads and this program's own header follows it.
    if (!g.HostProgramCode.empty()) header = text(816) + " " + g.HostProgramCode + text(833) + header;
    // Read once, so that the date and the time cannot fall on different sides of midnight.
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

// The report refers to the caller's list, which must outlive it; the other values come from the
// arguments and from ZQ7GLOB as it stands now.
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

// Prints from the fields that ShowErrorDialog fills before the dialog opens. Rows 1 to 8 are
// written afresh and the error's own lines follow them.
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
        // One and a half text heights per row: a height of 16 gives a pitch of 24, so row 3 starts
        // at 72.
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
        // This row and the next each have their own try, so a failure leaves one row blank and the
        // rest still prints.
        try {
            std::string where = StringReplace(text(825), "%s", WindowText);
            row(7, StringReplace(where, "%s", ControlName));
        } catch (const std::exception&) {
        }
        try {
            row(8, text(826) + SystemDescription(false, false));
        } catch (const std::exception&) {
        }
        // With no detail lines the page still shows the error message, its addresses masked.
        if (DetailLines.Count() == 0) {
            row(9, TrimLeft(text(815)) + MaskErrorAddresses(ErrorMessage));
            row(11, text(827));
        } else {
            // Skips the seven leading lines, already covered by the rows above. With 9 lines,
            // indexes 7 and 8 go to rows 10 and 11, and the closing text goes to row 13 after a
            // blank one.
            for (int i = 7; i < DetailLines.Count(); ++i) row(i + 3, DetailLines[i]);
            row(DetailLines.Count() + 4, text(827));
        }
    } catch (...) {
        // Drops the unfinished print job before the exception goes on to the caller; EndDoc is
        // reached only when everything was drawn.
        Target.Abort();
        throw;
    }
    Target.EndDoc();
}

bool TZQ7ERRF::ShowErrorDialog(const TZQ7ExceptionRecord& Record) {
    ErrorMessage = Record.Message;
    // The active window and the focused control are read before ShowModal, because afterwards they
    // would be those of this dialog.
    TCustomForm* active = ActiveForm();
    WindowText = active ? Trim(active->Caption()) : std::string();
    // The main window is named by a numbered text instead of its caption.
    if (active && active == Application->MainForm) WindowText = text(ZQ7GLOB->MainWindowTextNumber);
    TWinControl* focused = FocusedControl();
    ControlName = focused ? focused->Name() : std::string();
    TStringList lines;
    BuildErrorDialogLines(Record, WindowText, ControlName, lines);
    MemoDetallat->SetText(lines.Text());
    // The print button works while the dialog is open, so its lines must be in place before
    // ShowModal.
    DetailLines.Assign(lines);
    const bool end = ShowModal() == mrYes;
    TZQ7ErrorReport report = ErrorReportFromModule(&lines, ControlName, ErrorMessage, WindowText, false);
    // The log entry is written after the dialog closes, whatever the answer. A failure here goes
    // to the hook and does not alter the answer.
    try {
        AppendErrorReport(report);
    } catch (const std::exception& e) {
        reportFailure(e.what());
    }
    return end;
}

void ErrorDialogHandler(TObject*, const std::exception& Error) {
    const std::string message = Error.what();
    // The line feed is only a mark and is cut off, with at most 1000 characters shown: "\nNo data"
    // appears as "No data". Such a notice is not logged and cannot end the program.
    if (!message.empty() && message[0] == '\n') {
        ShowMessageBox(message.substr(1, 1000), dkInformation, dbOK, 0, caption(805));
        return;
    }
    TZQ7ExceptionRecord record;
    record.Message = message;
    TZQ7ERRF dialog(Application);
    const bool end = dialog.ShowErrorDialog(record);
    // A crash from now on is a "Multiple" one.
    PrepareCrashReport();
    if (end) {
        // Set before either way of ending, so that code run by them already sees the program as
        // terminating.
        ProgramTerminating = true;
        if (EndProgramHook) EndProgramHook();
        else Application->Terminate();
    }
}

namespace {

// What a crash report needs, made ready in ordinary code: the signal handler
// only copies bytes and writes them (no allocation, no locale, no stdio), so
// that it cannot hang on a heap or lock the crash left behind. Two copies,
// so that a crash while one is being made finds the other whole.
struct CrashReportText {
    char Path[4096];          // the log's native path; "" writes to standard error
    char Host[256];           // host program's lead-in, "" without one
    char Program[512];        // " " + program + " del " + version + "  Empresa : " + " "
    char WhenLabel[128];      // "  Fecha/Hora del error : "
    char DateTime[64];        // the date and time layout, fields as 'Y' 'M' 'D' 'h' 'm' 's'
    char Error[64];           // "Error : " or "Multiple Error : "
    long UtcOffset;           // seconds east of universal time
};
CrashReportText crashText[2];
// Names the copy the handler reads. Its type can be read and written whole even when a signal
// interrupts, so the handler sees 0 or 1 and nothing in between.
volatile std::sig_atomic_t crashTextIndex = 0;

// Cuts what does not fit and always ends with a zero: 70 characters into a field of 64 keep the
// first 63. The size must be at least 1.
void copyTo(char* to, size_t size, const std::string& from) {
    const size_t n = std::min(size - 1, from.size());
    std::memcpy(to, from.data(), n);
    to[n] = 0;
}

// The program's date and time layout, its numbers replaced by field letters.
std::string dateTimeLayout() {
    // Each field of the sample has a different number, so its place can be recognised: "22/11/2033
    // 14:55:44" becomes "DD/MM/YYYY hh:mm:ss".
    const double sample = EncodeDate(2033, 11, 22) + EncodeTime(14, 55, 44, 0);
    std::string t = DateToStr(sample) + " " + TimeToStr(sample);
    for (auto [digits, field] : {std::pair{"2033", "YYYY"}, {"22", "DD"}, {"11", "MM"}, {"14", "hh"},
                                 {"55", "mm"}, {"44", "ss"}}) {
        const size_t at = t.find(digits);
        // A format that hides one of the numbers, such as a 12-hour clock showing 02 for 14, falls
        // back to this fixed layout.
        if (at == std::string::npos) return "DD/MM/YYYY hh:mm:ss";
        t.replace(at, std::strlen(digits), field);
    }
    return t;
}

// Appends to a fixed buffer; what does not fit is left out.
struct SafeText {
    // Not zero-terminated; only the first Length bytes are valid.
    char Text[8192];
    size_t Length = 0;
    void add(const char* s, size_t n) {
        if (n > sizeof Text - Length) n = sizeof Text - Length;
        std::memcpy(Text + Length, s, n);
        Length += n;
    }
    void add(const char* s) { add(s, std::strlen(s)); }
    // Collects the digits from the last to the first and then adds them in reverse. The width is a
    // minimum: 7 with width 2 gives "07", while 2033 with width 2 stays whole. It must not exceed
    // the 24 places of the buffer.
    void digits(unsigned long v, int width) {
        char d[24];
        int n = 0;
        do {
            d[n++] = char('0' + v % 10);
            v /= 10;
        } while (v && n < 20);
        while (n < width) d[n++] = '0';
        while (n) add(&d[--n], 1);
    }
};

// A write may take only part of the bytes or be interrupted, so it goes on until all are out; any
// other failure ends it quietly.
void writeAll(int fd, const char* s, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, s, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        s += w;
        n -= size_t(w);
    }
}

const char* signalName(int Signal) {
    switch (Signal) {
    case SIGSEGV: return "Segmentation fault";
    case SIGILL: return "Illegal instruction";
    case SIGBUS: return "Bus error";
    case SIGFPE: return "Floating point exception";
    case SIGABRT: return "Aborted";
    default: return "Unknown signal";
    }
}

// Local time from the offset taken beforehand, in the program's layout.
void addDateTime(SafeText& out, const CrashReportText& r) {
    // Adding the prepared offset avoids localtime_r, which may take locks and so has no place in a
    // signal handler.
    const long long t = static_cast<long long>(::time(nullptr)) + r.UtcOffset;
    long long days = t / 86400, secs = t % 86400;
    // Division rounds towards zero, so a time before 1970 leaves a negative rest: -1 becomes day
    // -1, second 86399.
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (Howard Hinnant's algorithm).
    days += 719468;
    // Eras are 400 years of 146097 days, with years starting in March so that the leap day comes
    // last. For 1970-01-01, 719468 gives era 4, day 135080 of the era, year 369 and day 306 of
    // that year.
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = unsigned(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    // Month 0 is March, so 10 and 11 are January and February of the next calendar year, hence the
    // year's correction below.
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const long long year = yoe + era * 400 + (month <= 2);
    // Takes the layout in runs of equal characters; the run's length is the field's width, so
    // "DD/" on the 5th gives "05/". Other characters are copied as they are.
    for (const char* p = r.DateTime; *p;) {
        const char c = *p;
        size_t run = 0;
        while (p[run] == c) ++run;
        unsigned long v = 0;
        bool field = true;
        switch (c) {
        case 'Y': v = static_cast<unsigned long>(year); break;
        case 'M': v = month; break;
        case 'D': v = day; break;
        case 'h': v = static_cast<unsigned long>(secs / 3600); break;
        case 'm': v = static_cast<unsigned long>(secs / 60 % 60); break;
        case 's': v = static_cast<unsigned long>(secs % 60); break;
        default: field = false;
        }
        if (field) out.digits(v, int(run));
        else out.add(p, run);
        p += run;
    }
}

// The stack as the system gives it, one indented line per frame. The frames
// pass through a pipe (never blocking: a frame that does not fit is left out)
// so that each line ends as the log's lines do.
void writeStack(int fd) {
    void* frames[32];
    const int n = backtrace(frames, 32);
    int p[2];
    if (::pipe(p) != 0) return;
    ::fcntl(p[1], F_SETFL, O_NONBLOCK);
    ::fcntl(p[0], F_SETFL, O_NONBLOCK);
    // This variant writes straight to a descriptor without allocating. All of it is written before
    // anything is read, so a blocking pipe could hang here when full. The write end is closed
    // next, so that reading meets the end of the data.
    backtrace_symbols_fd(frames, n, p[1]);
    ::close(p[1]);
    char buffer[4096];
    bool lineStart = true;
    for (ssize_t got; (got = ::read(p[0], buffer, sizeof buffer)) > 0;) {
        for (ssize_t i = 0; i < got; ++i) {
            if (lineStart) writeAll(fd, "      ", 6);
            lineStart = buffer[i] == '\n';
            if (lineStart) writeAll(fd, "\r\n", 2);
            else writeAll(fd, &buffer[i], 1);
        }
    }
    // Ends a last line that was cut short.
    if (!lineStart) writeAll(fd, "\r\n", 2);
    ::close(p[0]);
}

}  // namespace

void PrepareCrashReport() {
    // Fills the copy the handler is not using: 0 gives 1 and 1 gives 0. It allocates and formats,
    // so it belongs in ordinary code only.
    const int next = 1 - crashTextIndex;
    CrashReportText& r = crashText[next];
    const TZQ7GLOB& g = *ZQ7GLOB;
    TStringList none;
    const TZQ7ErrorReport report = ErrorReportFromModule(&none, "", "", "", true);
    std::string path;
    // Without the hook, or when the name cannot be had, the path stays empty and the crash report
    // goes to standard error.
    try {
        if (MaintenanceLogNameHook) path = MapPath(report.Folder + MaintenanceLogNameHook());
    } catch (const std::exception& e) {
        reportFailure(e.what());
    }
    copyTo(r.Path, sizeof r.Path, path);
    auto label = [&](int n) { return ReportLabel(n, report.LanguageModule); };
    copyTo(r.Host, sizeof r.Host, g.HostProgramCode.empty() ? "" : label(816) + " " + g.HostProgramCode + " ");
    copyTo(r.Program, sizeof r.Program, " " + g.ProgramName + label(809) + g.VersionText1 + label(811) + " ");
    copyTo(r.WhenLabel, sizeof r.WhenLabel, label(812));
    copyTo(r.DateTime, sizeof r.DateTime, dateTimeLayout());
    copyTo(r.Error, sizeof r.Error, ErrorReportPrefix + "Error : ");
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    r.UtcOffset = local.tm_gmtoff;
    // Must stay last: until here a crash still uses the previous, complete copy.
    crashTextIndex = next;
}

// Builds the whole head in a local buffer and writes it in one go, then adds the stack. With a
// host program, its lead-in replaces the user, company and time line.
void CrashSignalReport(int Signal) {
    const CrashReportText& r = crashText[crashTextIndex];
    SafeText head;
    if (r.Host[0]) {
        head.add(r.Host);
    } else {
        // The user and the company change after the report is made ready:
        // they are read where they stand (the module exists by now, and a
        // short string lives inside its object).
        head.add("\r\n\r\n");
        const TZQ7GLOB& g = *ZQ7GLOB;
        head.add(&g.UserLetter, 1);
        head.add(r.Program);
        // 15 characters is the most libstdc++ keeps inside the string object; a longer number is
        // left out, because reading it would mean following a pointer into the heap.
        if (g.CompanyNumber.size() <= 15) head.add(g.CompanyNumber.data(), g.CompanyNumber.size());
        head.add(r.WhenLabel);
        addDateTime(head, r);
        head.add("\r\n");
    }
    head.add(r.Error);
    head.add("Fatal signal ");
    // On Linux a segmentation fault reads "Fatal signal 11 (Segmentation fault)".
    head.digits(unsigned(Signal), 1);
    head.add(" (");
    head.add(signalName(Signal));
    head.add(")\r\n\r\n");
    int fd = 2;
    // Appends behind the existing entries and creates the log if needed; if it cannot be opened,
    // standard error takes the report.
    if (r.Path[0]) fd = ::open(r.Path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) fd = 2;
    writeAll(fd, head.Text, head.Length);
    writeStack(fd);
    if (fd != 2) ::close(fd);
}

namespace {
// Room for the handler when the stack itself overflowed.
char crashStack[64 * 1024];

void onCrashSignal(int Signal) {
    // A different crash signal raised while the report is being written finds this set and goes
    // straight to the default action instead of reporting again.
    static volatile std::sig_atomic_t inside = 0;
    if (!inside) {
        inside = 1;
        // The system calls of the report change errno.
        const int saved = errno;
        CrashSignalReport(Signal);
        errno = saved;
    }
    ::signal(Signal, SIG_DFL);
    ::raise(Signal);
}
}  // namespace

void InstallErrorReport() {
    // Cleared before PrepareCrashReport, which copies the prefix into the crash text.
    ErrorReportPrefix.clear();
    Application->OnException = ErrorDialogHandler;
    PrepareCrashReport();
    // The first call loads the unwinder, which allocates: never in the handler.
    void* frame[1];
    backtrace(frame, 1);
    // After a stack overflow the normal stack has no room for a handler. An alternate stack holds
    // only for the thread that sets it, here the one calling this function.
    stack_t alternate{};
    alternate.ss_sp = crashStack;
    alternate.ss_size = sizeof crashStack;
    ::sigaltstack(&alternate, nullptr);
    struct sigaction action{};
    action.sa_handler = onCrashSignal;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Comes last, when the text, the unwinder and the alternate stack are ready for the handler.
    for (int s : {SIGSEGV, SIGILL, SIGBUS, SIGFPE, SIGABRT}) ::sigaction(s, &action, nullptr);
}
