// transvl: moves the payroll product's companies from the older xBase data
// folders to the SQL server, or converts one old report file in batch mode.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "core/ZQ7VGLOB.h"
#include "platform/rtl/Exceptions.h"
#include "platform/win/WinProcess.h"
#include "transfer/TRMAIN.h"
#include "transfer/TRTRAR.h"
#include "xbase/DataConnections.h"
#include "xbase/ZQ7FIDX.h"

namespace {

// The program as it was started, made absolute without following links.
std::string InvokedPath(const char* Argv0) {
    if (!Argv0 || !*Argv0) return "";
    std::error_code ec;
    auto p = std::filesystem::absolute(Argv0, ec);
    return ec ? std::string(Argv0) : p.string();
}

void Complain(const std::string& Text) { std::fprintf(stderr, "transvl: %s\n", Text.c_str()); }

int ProgramMain() {
    InstallPayrollHooks();
    InstallTableTools();
    ZQ7GLOB->HostProgramCode = "TR";
    SetUpTransferProgram("VL", "");
    SetProgramFolder();

    bool done = false;
    DetectClientServerMode(done);
    if (!done) {
        OpenDataConnections();
        SetShortDateAndConnect();
    }
    ZQ7GLOB->SetDataRoot(TransferDataRoot(ClientServerMode, DataRootDrive()));

    const TTransferOptions& options = TransferOptions();
    if (options.BatchConversion()) {
        if (TransformReportFile("VL", options.ReportInput, options.ReportOutput)) return 0;
        Complain("\"" + options.ReportInput + "\" could not be converted; \"" + options.ReportOutput +
                 "\" was not written.");
        return 1;
    }
    Complain("the interactive transfer (company choice and transfer window) comes with the window layer; "
             "it is not available in this build yet.");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    SetProgramArguments(argc, argv);
    SetTransferProgramPath(InvokedPath(argc > 0 ? argv[0] : nullptr));
    InitZQ7GLOB();
    int code = 0;
    try {
        code = ProgramMain();
    } catch (const Exception& e) {
        Complain(e.Message);
        code = 1;
    } catch (const std::exception& e) {
        Complain(e.what());
        code = 1;
    }
    DoneDataConnections();
    DoneTransferProgram();
    DoneZQ7GLOB();
    return code;
}
