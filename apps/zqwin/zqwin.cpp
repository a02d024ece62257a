// zqwin: opens one window of the framework over a company, for a person and
// for the tests that drive it with real keys.
#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "apps/zqwin/ZqwinAccess.h"
#include "apps/zqwin/ZqwinStart.h"
#include "apps/zqwin/ZqwinUnits.h"
#include "core/ZQ7DLG.h"
#include "core/ZQ7GlobalServices.h"
#include "core/ZQ7VGLOB.h"
#include "core/zq7Idiom.h"
#include "core/windows/HelpFontRightsF.h"
#include "core/windows/ZQ7DLGF.h"
#include "core/windows/ZQ7VGLOBF.h"
#include "listing/CINFORME.h"
#include "listing/PrintEntry.h"
#include "listing/windows/ListingDesignF.h"
#include "listing/windows/PREVIEW.h"
#include "listing/windows/ZQ7FIMTH.h"
#include "listing/windows/ZQ7TESTEF.h"
#include "platform/rtl/Exceptions.h"
#include "platform/ui/windows/Forms.h"
#include "printing/ZQ7PRNDL.h"
#include "shell/ZQ7IODEV.h"
#include "shell/windows/ZQ7HELP3F.h"
#include "shell/windows/ZQ7ACTF.h"
#include "shell/windows/ZQ7IDUSF.h"
#include "shell/windows/ZQ7MAINF.h"
#include "shell/windows/ZQ7MACROF.h"
#include "platform/win/DesktopFileClasses.h"
#include "platform/win/WinFiles.h"
#include "platform/win/WinProcess.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7FIDX.h"
#include "xbase/ZQ7Missatges.h"
#include "richtext/windows/ZQ7SPELV.h"

namespace {

// The main window answers the spelling messages, as the framework's does.
class TZqwinMainForm : public TForm {
public:
    using TForm::TForm;
    void WndProc(TMessage& Message) override {
        if (!AnswerSpellingMessage(Message)) TForm::WndProc(Message);
    }
};
class TZqwinShellForm : public TZQ7MainF {
public:
    using TZQ7MainF::TZQ7MainF;
    void WndProc(TMessage& Message) override {
        if (!AnswerSpellingMessage(Message)) TZQ7MainF::WndProc(Message);
    }
};

void Complain(const std::string& Text) { std::fprintf(stderr, "zqwin: %s\n", Text.c_str()); }

// The help file as the product's own program names it (a child program
// leaves help to its host), named even when it is not there: a request for
// help then says which file it looked for.
void ChooseHelpFile() {
    TZQ7GLOB& g = *ZQ7GLOB;
    const std::string host = g.HostProgramCode;
    g.HostProgramCode.clear();
    Application->HelpFile = ApplicationHelpFile();
    g.HostProgramCode = host;
}

bool HasScreen() {
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* v = std::getenv(name);
        if (v && *v) return true;
    }
    return false;
}

int ProgramMain(int argc, char** argv, const TZqwinStart& Start) {
    const TZqwinUnit* unit = FindZqwinUnit(Start.Unit);
    if (!unit && !Start.Unit.empty()) throw Exception("unknown unit " + Start.Unit + " (zqwin --help lists them)");
    if (!HasScreen()) throw Exception("the window needs a screen: no DISPLAY or WAYLAND_DISPLAY is set");
    Application->Initialize(argc, argv);
    InstallCoreWindows();
    // Whoever started the program reads each message as its dialog shows it,
    // the bold and underlined runs in their marks.
    MessageBoxHandler = [shown = MessageBoxHandler](const std::string& Message, uint8_t Kind, uint16_t Buttons,
                                                    int HelpContext, const std::string& Caption) {
        QTimer::singleShot(0, [] {
            if (ZQ7FDLG)
                std::fprintf(stderr, "zqwin: message box %s: %s\n", ZQ7FDLG->Caption().c_str(),
                             MarkedTextShown(*ZQ7FDLG->Texto).c_str());
        });
        return shown(Message, Kind, Buttons, HelpContext, Caption);
    };
    InstallLayoutAudit();
    InstallLoginWindow();
    InstallMacroWindows();
    RouteDataLayerMessages();
    // What every unit may reach: the framework's tables, listings read with
    // their own classes, and the road from a request to the preview, the
    // job runner and the background print jobs.
    InstallTableTools();
    RegisterListingClasses();
    InstallListingWindows();
    // What the checking of data files found, shown for the user's word.
    InstallVerificationWindow();
    InstallPreviewWindow();
    InstallListingJobRunner();
    InstallPrintJobsWindow();
    // Listings for the user's point-of-sale devices.
    InstallPointOfSaleDevices();
    // The user's printer settings come from the system's printers (the
    // request windows' printer frame shows them).
    InstallPrinterServices();
    // The hidden main window stands behind the unit's window, as the
    // framework's main window does.
    std::unique_ptr<TForm> mainOwner;
    if (Start.Unit.empty()) {
        mainOwner = std::make_unique<TZqwinShellForm>(nullptr);
        InstallShellWindows();
    } else {
        mainOwner = std::make_unique<TZqwinMainForm>(nullptr);
        mainOwner->SetName("MainFormF");
        mainOwner->SetCaption("zqwin");
    }
    TForm& mainForm = *mainOwner;
    Application->MainForm = &mainForm;
    // The hidden main window behind a unit's window gives its function keys
    // F5 to F12 to keyboard macros; the shell's keys are the user's toolbar
    // buttons, as his icon string makes them.
    if (!Start.Unit.empty()) GiveMacroKeysTo(&mainForm);
    try {
        StartZqwinProgram(Start);
        // Windows and messages without a caption of their own name the program, not "zqwin".
        Application->Title = ZQ7GLOB->ProgramName;
        QCoreApplication::setApplicationName(QString::fromLatin1(Application->Title.c_str()));
        GlobalServiceHooks.ApplicationTitle = [] { return Application->Title; };
        // Files given to "their" program find it through the desktop's associations.
        GlobalServiceHooks.ReadFileClassKey = ReadDesktopFileClassKey;
        // The help file's name follows the open company (its exercise), so
        // it is chosen again whenever a company opens or closes.
        ChooseHelpFile();
        ZQ7GLOB->OnCompanyOpened = ChooseHelpFile;
        ZQ7GLOB->OnCompanyClosed = ChooseHelpFile;
        InstallHelpWindows();
        InstallModulesWindow();
        if (!unit) {
            RunZqwinShell(Start);
        } else {
            mainForm.SetCaption(Application->Title);
            // As the product's program, windows place themselves against the
            // parked main window's record; without it they would go off the screen.
            PlaceParkedMainWindow();
            // F1 reaches the program's help although the main window stays hidden.
            HelpBehindHiddenMainWindow = true;
            // The unit opens as its menu item does: only for a user whose level
            // enables it.
            const std::string refusal = ZqwinUnitRefusal(Start);
            if (!refusal.empty()) {
                std::fprintf(stderr, "zqwin: refused: %s\n", refusal.c_str());
                ShowMessageBox(refusal, dkWarning, dbOK, 0, "Aviso");
                throw Exception("the user's access level does not open " + Start.Unit);
            }
            unit->Run(Start);
        }
    } catch (...) {
        Application->MainForm = nullptr;
        EndZqwinProgram();
        throw;
    }
    Application->MainForm = nullptr;
    EndZqwinProgram();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    for (const std::string& a : args)
        if (a == "--help") {
            std::fputs(ZqwinUsage().c_str(), stdout);
            return 0;
        }
    SetProgramArguments(argc, argv);
    InitZQ7GLOB();
    int code = 0;
    try {
        const TZqwinStart start = ParseZqwinArguments(args);
        code = ProgramMain(argc, argv, start);
    } catch (const Exception& e) {
        Complain(e.Message);
        code = 1;
    } catch (const std::exception& e) {
        Complain(e.what());
        code = 1;
    }
    // Windows the application owns close their tables while the
    // connections and the windowing library are still there.
    Application->DestroyComponents();
    DoneDataConnections();
    DoneZQ7GLOB();
    return code;
}
