#include "core/ZQ7ERR.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <malloc.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "controls/windows/ZQ7BOTO.h"
#include "core/ZQ7DLG.h"
#include "core/windows/ZQ7DLGF.h"
#include "core/windows/ZQ7ERRF.h"
#include "platform/ui/windows/ComCtrls.h"
#include "platform/rtl/DateTime.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/WinPath.h"
#include "platform/ui/Printers.h"
#include "tests/core/CoreWindowsFixture.h"
#include "tests/platform/sql/TestServers.h"

namespace {

struct MaskCase {
    const char* in;
    const char* out;
};
class AddressMask : public ::testing::TestWithParam<MaskCase> {};
TEST_P(AddressMask, ProgramAddressesAreMasked) { EXPECT_EQ(MaskErrorAddresses(GetParam().in), GetParam().out); }
INSTANTIATE_TEST_SUITE_P(
    Messages, AddressMask,
    ::testing::Values(MaskCase{"Access violation at address 0045A3B2 in module 'X'. Read of address 00000000",
                               "Access violation at Address ? in module 'X'. Read of address 00000000"},
                      MaskCase{"at address 00401000 and address 00402000 end", "at Address ? and Address ? end"},
                      MaskCase{"Write of address FFFFFFFF", "Write of address FFFFFFFF"},
                      MaskCase{"No Address 12345678 here", "No Address 12345678 here"},
                      MaskCase{"plain", "plain"}, MaskCase{"address 1234", "Address ? "}));

struct UnitCase {
    const char* in;
    const char* out;
};
class UnitNames : public ::testing::TestWithParam<UnitCase> {};
TEST_P(UnitNames, FolderAndSourceExtensionGo) { EXPECT_EQ(SourceUnitName(GetParam().in), GetParam().out); }
INSTANTIATE_TEST_SUITE_P(Names, UnitNames,
                         ::testing::Values(UnitCase{"C:\\src\\ZQ7TAULA.pas", "ZQ7TAULA"},
                                           UnitCase{"/src/core/ZQ7ERR.cpp", "ZQ7ERR"}, UnitCase{"Forms", "Forms"},
                                           UnitCase{"x.h", "x.h"}));

TEST(ErrorLines, SecondErrorOfTheRunIsMultipleAndStackSkipsDbAndLinelessEntries) {
    ErrorReportPrefix.clear();
    TZQ7ExceptionRecord r;
    r.Message = "Boom at address 00401000 x";
    for (int i = 0; i < 10; ++i) {
        TZQ7StackEntry e{"C:\\src\\U" + std::to_string(i) + ".pas", i % 2 ? "TK" : "", "Run" + std::to_string(i),
                         i < 3 ? 0 : 100 + i};
        r.Stack.push_back(e);
    }
    r.Stack.insert(r.Stack.begin() + 4, TZQ7StackEntry{"DB.pas", "TDataSet", "Post", 12});
    TStringList lines;
    ErrorReportLines(r, lines);
    ASSERT_EQ(lines.Count(), 2 + 7);
    EXPECT_EQ(lines[0], "Error : Boom at Address ? x");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "      TK.Run3(103); U3");
    EXPECT_EQ(lines[3], "      Run4(104); U4");
    for (int i = 2; i < lines.Count(); ++i) EXPECT_EQ(lines[i].find("TDataSet"), std::string::npos);
    TStringList second;
    ErrorReportLines(TZQ7ExceptionRecord{"Again", {}}, second);
    EXPECT_EQ(second[0], "Multiple Error : Again");
    ErrorReportPrefix.clear();
}

TEST(ErrorReportText, HeaderWithBuiltInLabelsAndDetailLinesFromTheEighth) {
    TStringList lines;
    for (int i = 1; i <= 9; ++i) lines.Add("line" + std::to_string(i));
    TZQ7ErrorReport r;
    r.Lines = &lines;
    r.ControlName = "Codi";
    r.Company = "01";
    r.ProgramName = "TRANSVL";
    r.UserLetter = 'A';
    r.Version = "1.0";
    r.WindowText = "Empresas";
    r.When = 45000.5;
    const std::string t = ErrorReportText(r);
    EXPECT_EQ(t.rfind("\r\n\r\nA TRANSVL del 1.0  Empresa :  01  Fecha/Hora del error : ", 0), 0u) << t;
    EXPECT_NE(t.find("\r\n Ventana     : Empresas\r\n Control     : Codi\r\n Sistema     : "), std::string::npos);
    EXPECT_NE(t.find("\r\n\r\nline8\r\nline9\r\n"), std::string::npos);
    EXPECT_EQ(t.find("line7"), std::string::npos);

    r.HostCode = "VL";
    const std::string child = ErrorReportText(r);
    EXPECT_EQ(child, "Complemento VL line8\r\nline9\r\n");

    r.HostCode.clear();
    r.Lines = nullptr;
    r.Message = "Sin detalle";
    EXPECT_NE(ErrorReportText(r).find(" Descripci\xF3n : Sin detalle\r\n"), std::string::npos);
}

class ErrorDialogTest : public corewin::CoreWindowsTest {
protected:
    void SetUp() override {
        CoreWindowsTest::SetUp();
        SetDriveFolder('C', dir_.string());
        std::filesystem::create_directories(dir_ / "KORVO");
        ZQ7GLOB->DataRoot = "C:\\KORVO\\";
        ZQ7GLOB->TablePrefix = "VL";
        MaintenanceLogNameHook = [] { return ZQ7GLOB->TablePrefix + "TEAN.TXT"; };
        EndProgramHook = [this] { ++ended_; };
        ErrorReportPrefix.clear();
        InstallMessageDialog();
    }
    void TearDown() override {
        MaintenanceLogNameHook = nullptr;
        EndProgramHook = nullptr;
        SetDriveFolder('C', "");
        CoreWindowsTest::TearDown();
    }
    std::string log() {
        std::ifstream in(dir_ / "KORVO" / "VLTEAN.TXT", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    int ended_ = 0;
};

// The error dialog once it is up. On an X server without a window manager it
// becomes active some time after it is shown, so it is also looked for as the
// modal window; when it cannot be found the test fails and the modal window is
// closed, so that the test never hangs.
TZQ7ERRF* ShownErrorDialog() {
    Application->ProcessMessages();
    if (QWidget* modal = QApplication::activeModalWidget()) (void)QTest::qWaitForWindowActive(modal, 2000);
    auto* d = dynamic_cast<TZQ7ERRF*>(ActiveForm());
    if (!d) d = dynamic_cast<TZQ7ERRF*>(ControlOfWidget(QApplication::activeModalWidget()));
    if (!d) {
        if (auto* f = dynamic_cast<TCustomForm*>(ControlOfWidget(QApplication::activeModalWidget())))
            f->ModalResult = mrCancel;
        ADD_FAILURE() << "the error dialog is not the active window";
    }
    return d;
}

struct ChoiceCase {
    const char* name;
    bool endProgram;
};
class ErrorDialogChoice : public ErrorDialogTest, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(ErrorDialogChoice, ReportIsLoggedAndOnlyCancelarEndsTheProgram) {
    QTimer::singleShot(0, [&] {
        TZQ7ERRF* d = ShownErrorDialog();
        if (!d) return;
        EXPECT_NE(d->MemoDetallat->Text().find("Error : Disco lleno"), std::string::npos);
        (GetParam().endProgram ? static_cast<TZQ7BotoKv*>(d->BotoCancelar) : d->BotoReintentar)->PerformClick();
    });
    ErrorDialogHandler(nullptr, EWriteError("Disco lleno"));
    EXPECT_EQ(ended_, GetParam().endProgram ? 1 : 0);
    EXPECT_NE(log().find("Error : Disco lleno"), std::string::npos);
}
INSTANTIATE_TEST_SUITE_P(Choices, ErrorDialogChoice,
                         ::testing::Values(ChoiceCase{"GoOn", false}, ChoiceCase{"End", true}),
                         [](const ::testing::TestParamInfo<ChoiceCase>& i) { return std::string(i.param.name); });

// The print button prints the report on the program's printer; poppler reads
// the printed page back.
TEST_F(ErrorDialogTest, CrosscheckPrintButtonPrintsTheReport) {
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        SKIP_OR_FAIL_MISSING("pdftotext (poppler-utils) is not installed");
    const std::string pdf = (dir_ / "report.pdf").string();
    Printer().OutputFileName = pdf;
    LoadTexts({{820, "INFORME DE ERROR"}, {822, "Empresa: "}, {827, "--- Fin del informe ---"}});
    ZQ7GLOB->CompanyNumber = "07";
    QTimer::singleShot(0, [&] {
        TZQ7ERRF* d = ShownErrorDialog();
        if (!d) return;
        d->BotoImprimir->PerformClick();
        d->BotoReintentar->PerformClick();
    });
    ErrorDialogHandler(nullptr, EWriteError("Disco lleno"));
    Printer().OutputFileName.clear();
    std::string text;
    if (FILE* p = popen(("pdftotext -layout '" + pdf + "' -").c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
        pclose(p);
    }
    const std::vector<std::string> expected = {"INFORME DE ERROR", "Empresa: 07", "Error : Disco lleno",
                                               "--- Fin del informe ---"};
    size_t at = 0;
    for (const std::string& e : expected) {   // in this order on the page
        size_t found = text.find(e, at);
        EXPECT_NE(found, std::string::npos) << e << " in\n" << text;
        if (found != std::string::npos) at = found;
    }
    EXPECT_EQ(ended_, 0);
}

TEST_F(ErrorDialogTest, LineFeedMessageIsAPlainNoticeAndNoReport) {
    std::string shown;
    auto saved = MessageBoxHandler;
    MessageBoxHandler = [&](const std::string& m, uint8_t k, uint16_t b, int, const std::string&) {
        shown = m;
        EXPECT_EQ(k, dkInformation);
        EXPECT_EQ(b, dbOK);
        return 1;
    };
    ErrorDialogHandler(nullptr, Exception("\nEl disco no est\xE1 listo"));
    MessageBoxHandler = saved;
    EXPECT_EQ(shown, "El disco no est\xE1 listo");
    EXPECT_EQ(log(), "");
    EXPECT_EQ(ended_, 0);
}

// After a crash signal nothing is offered: the report is written and the
// program ends with the signal.
TEST_F(ErrorDialogTest, CrashSignalWritesTheReportAndEndsTheProgram) {
    // Forked, so that the child writes into this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(
        {
            InstallErrorReport();
            std::raise(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    const std::string text = log();
    EXPECT_NE(text.find("Error : Fatal signal 11"), std::string::npos) << text;
}

struct CrashCase {
    int Signal;
    const char* Name;
};

class CrashReportTest : public ErrorDialogTest, public ::testing::WithParamInterface<CrashCase> {};

// The report of a crash as the log holds it: the user, program, version,
// company (chosen after the report was made ready) and time, the signal, and
// one indented line per frame of the stack, every line ending as the log's do.
TEST_P(CrashReportTest, HoldsTheHeaderTheSignalAndTheStack) {
    const CrashCase c = GetParam();
    ZQ7GLOB->ProgramName = "TRANSVL";
    ZQ7GLOB->VersionText1 = "11.A";
    ZQ7GLOB->UserLetter = 'B';
    GTEST_FLAG_SET(death_test_style, "fast");
    const std::string today = DateToStr(Now());
    EXPECT_EXIT(
        {
            InstallErrorReport();
            ZQ7GLOB->CompanyNumber = "07";
            std::raise(c.Signal);
        },
        ::testing::KilledBySignal(c.Signal), "");
    const std::string text = log();
    const std::string head = "\r\n\r\nB TRANSVL del 11.A  Empresa :  07  Fecha/Hora del error : " + today + " ";
    ASSERT_EQ(text.substr(0, head.size()), head) << text;
    const size_t error = text.find("\r\nError : Fatal signal " + std::to_string(c.Signal) + " (" + c.Name + ")\r\n\r\n");
    ASSERT_NE(error, std::string::npos) << text;
    // hh:mm:ss between the date and the error line.
    EXPECT_EQ(error - head.size(), 8u) << text;
    std::istringstream stack(text.substr(text.find("\r\n\r\n", error) + 4));
    int frames = 0, ours = 0;
    for (std::string line; std::getline(stack, line);) {
        ASSERT_GE(line.size(), 8u) << text;
        EXPECT_EQ(line.substr(0, 6), "      ");
        EXPECT_EQ(line.back(), '\r');
        ++frames;
        if (line.find("test_core") != std::string::npos) ++ours;
    }
    EXPECT_GE(frames, 3) << text;
    EXPECT_GE(ours, 1) << text;
}

INSTANTIATE_TEST_SUITE_P(Signals, CrashReportTest,
                         ::testing::Values(CrashCase{SIGSEGV, "Segmentation fault"},
                                           CrashCase{SIGBUS, "Bus error"}, CrashCase{SIGILL, "Illegal instruction"},
                                           CrashCase{SIGFPE, "Floating point exception"},
                                           CrashCase{SIGABRT, "Aborted"}),
                         [](const auto& info) { return std::to_string(info.param.Signal); });

// In a child of the test: another thread stops holding the heap's lock,
// then this one crashes. A hang is ended by the alarm.
void CrashWhileAnotherThreadHoldsTheHeapLock() {
    InstallErrorReport();
    ::alarm(20);
    int p[2];
    if (::pipe(p) != 0) std::_Exit(3);
    ::fcntl(p[1], F_SETFL, O_NONBLOCK);
    char junk[512] = {};
    while (::write(p[1], junk, sizeof junk) > 0) {
    }
    while (::write(p[1], junk, 1) > 0) {
    }
    ::fcntl(p[1], F_SETFL, 0);
    ::dup2(p[1], 2);
    static std::atomic<long> tid{0};
    std::thread([] {
        tid = ::syscall(SYS_gettid);
        malloc_stats();
    }).detach();
    // Until the thread waits in write(2), the heap's lock taken; this
    // thread allocates nothing from here on, or it would wait too.
    char want[16], path[64], now[64];
    const int wanted = std::snprintf(want, sizeof want, "%d ", int(SYS_write));
    for (int i = 0; i < 2000; ++i) {
        if (long t = tid.load()) {
            std::snprintf(path, sizeof path, "/proc/self/task/%ld/syscall", t);
            const int fd = ::open(path, O_RDONLY);
            const ssize_t n = fd >= 0 ? ::read(fd, now, sizeof now) : -1;
            if (fd >= 0) ::close(fd);
            if (n >= wanted && std::memcmp(now, want, size_t(wanted)) == 0) break;
        }
        ::usleep(1000);
    }
    std::raise(SIGSEGV);
}

// Another thread holds the heap's lock when the program crashes (it stops
// while printing the heap's statistics into a full pipe): the report is
// written all the same, as nothing in the handler allocates. A handler that
// hangs is ended by the alarm, and the test fails.
TEST_F(ErrorDialogTest, CrashReportIsWrittenWhileAnotherThreadHoldsTheHeapLock) {
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(CrashWhileAnotherThreadHoldsTheHeapLock(), ::testing::KilledBySignal(SIGSEGV), "");
    const std::string text = log();
    EXPECT_NE(text.find("Error : Fatal signal 11 (Segmentation fault)\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("test_core"), std::string::npos) << text;
}

}  // namespace
