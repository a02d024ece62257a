// transvl: moves the payroll product's companies from the older xBase data
// folders to the SQL server, or converts one old report file in batch mode.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "core/ZQ7VGLOB.h"
#include "correspondence/ZQ7SPOOL.h"
#include "platform/rtl/Exceptions.h"
#include "platform/rtl/Heap.h"
#include "platform/win/WinProcess.h"
#include "transfer/windows/TRInteractiu.h"
#include "transfer/TRMAIN.h"
#include "transfer/TRTRAR.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7FIDX.h"

namespace {

// The program as it was started, made absolute without following links.
std::string InvokedPath(const char* Argv0) {
    // A missing or empty program name gives an empty path, and an error below gives the name as it
    // was typed.
    if (!Argv0 || !*Argv0) return "";
    std::error_code ec;
    // This puts the current folder in front without tidying the result: ./transvl started in
    // /opt/app becomes /opt/app/./transvl.
    auto p = std::filesystem::absolute(Argv0, ec);
    return ec ? std::string(Argv0) : p.string();
}

const char* const kUsage =
    "usage: transvl [switches]\n"
    "Moves payroll companies from the older data folders to the SQL server: shows the\n"
    "company choice, then transfers the chosen companies. With -transifr and -f it\n"
    "converts one old report file and ends.\n"
    "  -sSERVER      the SQL server (default localhost)\n"
    "  -uUSER        the server's user\n"
    "  -pPASSWORD    the user's password (others on the machine may see it while the\n"
    "                program starts: prefer one of the two below)\n"
    "  --password-file=FILE  the password from FILE's first line (mode 0600)\n"
    "  $ZQ8_SERVER_PASSWORD  the password, when neither of the above is given\n"
    "  -emysql       MySQL/MariaDB instead of Firebird\n"
    "  -dLETTER      the drive of the company databases (default C)\n"
    "  -icat         Catalan texts instead of Spanish\n"
    "  -fFILE        the result file of the run (exercise and company)\n"
    "  -transifrIN   with -fOUT: converts the report file IN into OUT\n"
    "  -xN -yN -wN -hN  position and size of the company choice\n"
    "  /ERROR        errors of the payroll steps end the program\n"
    "  /NOCS /SICS:  data-server detection\n"
    "  --help        this text\n"
    "Drive letters map to folders: C:\\KORVO\\ is $ZQ_DRIVES/C/KORVO (default\n"
    "~/.local/share/korvo/drives).\n";

void Complain(const std::string& Text) { std::fprintf(stderr, "transvl: %s\n", Text.c_str()); }

// Expects main to have handed over the arguments and set up ZQ7GLOB. The hooks and program
// settings go in first, then the server mode is detected, and the data root is set before either
// kind of run starts.
int ProgramMain(int argc, char** argv) {
    InstallPayrollHooks();
    InstallTableTools();
    InstallSpoolPurge();
    ZQ7GLOB->HostProgramCode = "TR";
    SetUpTransferProgram("VL", "");
    SetProgramFolder();

    // Filled in by the detection. When it comes back true, opening the connections and the date
    // setup are skipped, while the data root is still set.
    bool done = false;
    DetectClientServerMode(done);
    if (!done) {
        OpenDataConnections();
        SetShortDateAndConnect();
    }
    // Depends on ClientServerMode, so it has to follow the detection above.
    ZQ7GLOB->SetDataRoot(TransferDataRoot(ClientServerMode, DataRootDrive()));

    const TTransferOptions& options = TransferOptions();
    // A batch conversion ends here with its own exit code, before the company choice would be
    // shown.
    if (options.BatchConversion()) {
        if (TransformReportFile("VL", options.ReportInput, options.ReportOutput)) return 0;
        Complain("\"" + options.ReportInput + "\" could not be converted; \"" + options.ReportOutput +
                 "\" was not written.");
        return 1;
    }
    RunInteractiveTransferProgram(argc, argv);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Looked for in each position before anything is set up, so --help works beside other switches
    // and leaves nothing to close.
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
    ReserveHeap(kTransferHeapReserve);
    SetProgramArguments(argc, argv);
    // The arguments are handed over first and blanked afterwards; the other way round, a password
    // given with -p would already be gone when it is taken.
    BlankPasswordArguments(argc, argv);
    SetTransferProgramPath(InvokedPath(argc > 0 ? argv[0] : nullptr));
    InitZQ7GLOB();
    int code = 0;
    try {
        code = ProgramMain(argc, argv);
    } catch (const Exception& e) {
        Complain(e.Message);
        code = 1;
    } catch (const std::exception& e) {
        Complain(e.what());
        code = 1;
    }
    // Reached after a normal end and after either handler. ZQ7GLOB was set up before the other two
    // were used, so it is closed last.
    DoneDataConnections();
    DoneTransferProgram();
    DoneZQ7GLOB();
    return code;
}
