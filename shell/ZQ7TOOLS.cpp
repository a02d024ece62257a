#include "shell/ZQ7TOOLS.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "core/ZQ7DLG.h"
#include "platform/rtl/CodePage.h"

extern char** environ;

std::string MakerToolSetting(TMakerTool Tool) {
    switch (Tool) {
        case TMakerTool::Updater: return "ZQ_UPDATER";
        case TMakerTool::Uninstaller: return "ZQ_UNINSTALLER";
        case TMakerTool::RemoteSupport: return "ZQ_REMOTE_SUPPORT";
    }
    return "";
}

std::string MakerToolProgram(TMakerTool Tool) {
    const char* v = std::getenv(MakerToolSetting(Tool).c_str());
    return v ? std::string(v) : std::string();
}

std::string MakerToolDescription(TMakerTool Tool) {
    switch (Tool) {
        case TMakerTool::Updater: return "El actualizador del programa";
        case TMakerTool::Uninstaller: return "El desinstalador del programa";
        case TMakerTool::RemoteSupport: return "La herramienta de asistencia remota";
    }
    return "";
}

bool StartDetachedProgram(const std::string& Program, const std::vector<std::string>& Arguments, std::string& Error) {
    if (access(Program.c_str(), X_OK) != 0) {
        Error = std::strerror(errno);
        return false;
    }
    std::vector<std::string> store;
    store.push_back(Program);
    for (const std::string& a : Arguments) store.push_back(AnsiToUtf8(a));
    std::vector<char*> argv;
    for (std::string& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, Program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        Error = std::strerror(rc);
        return false;
    }
    // Not waited for; its end is collected so that it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool StartMakerTool(TMakerTool Tool, const std::vector<std::string>& Arguments, const std::string& Caption) {
    const std::string program = MakerToolProgram(Tool);
    if (program.empty()) {
        ShowMessageBox(MakerToolDescription(Tool) + " no est\xE1 disponible en este ordenador (ajuste " +
                           MakerToolSetting(Tool) + " vac\xEDo).",
                       dkInformation, dbOK, 0, Caption);
        return false;
    }
    std::string error;
    if (StartDetachedProgram(program, Arguments, error)) return true;
    ShowMessageBox(MakerToolDescription(Tool) + " no se ha podido iniciar:\r\n" + program + "\r\n" + error, dkError, dbOK,
                   0, Caption);
    return false;
}
