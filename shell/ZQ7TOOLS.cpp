/*
 * Starts the external helper programs, whose paths come from environment variables, and reports to
 * the person when one is not set or does not start. The remote assistance path adds steps before
 * the start: it fetches a web page, takes a date from the answer, stores it as the minimum date
 * and has the modules checked. Each step runs only if the one before succeeded, and each function
 * returns false when its work stops early.
 */
#include "shell/ZQ7TOOLS.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <thread>

#include <curl/curl.h>

#include "core/ZQ7DLG.h"
#include "core/ZQ7Funcions.h"
#include "core/ZQ7OENPR.h"
#include "shell/ZQ7ACT.h"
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

// An unset variable and an empty one give the same empty text, which callers take as "not
// available".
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

// True means that the process was created, not that it went on to work well. Error is written only
// on failure.
bool StartDetachedProgram(const std::string& Program, const std::vector<std::string>& Arguments, std::string& Error) {
    // Tested beforehand because a failed exec may otherwise show only as the child's exit status,
    // with no reason to report.
    if (access(Program.c_str(), X_OK) != 0) {
        Error = std::strerror(errno);
        return false;
    }
    std::vector<std::string> store;
    store.push_back(Program);
    for (const std::string& a : Arguments) store.push_back(AnsiToUtf8(a));
    std::vector<char*> argv;
    // These pointers lead into the strings of store, so store must be complete before this loop
    // and must outlive the spawn call.
    for (std::string& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, Program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        // posix_spawn returns the error number itself; errno need not hold it.
        Error = std::strerror(rc);
        return false;
    }
    // Not waited for; its end is collected so that it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait, so EINTR tries again; any other error ends the thread.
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

const char* const RemoteSupportVersionPage = "https://www.korvana.es/asistencia/version_holmir.php";

namespace {
// Keeps the first 2000 bytes but reports the whole block as taken, because curl aborts the
// transfer on a smaller count. With 1990 bytes held, a block of 50 adds 10 and still returns 50.
size_t takeAnswer(char* Data, size_t Size, size_t Count, void* User) {
    auto* answer = static_cast<std::string*>(User);
    const size_t n = Size * Count;
    const size_t room = answer->size() < 2000 ? 2000 - answer->size() : 0;
    answer->append(Data, std::min(n, room));
    return n;
}
}  // namespace

bool FetchVersionPage(const std::string& Url, std::string& Answer, std::string& Error) {
    Answer.clear();
    Error.clear();
    CURL* c = curl_easy_init();
    if (!c) {
        Error = "no HTTP client";
        return false;
    }
    curl_easy_setopt(c, CURLOPT_URL, Url.c_str());
    // Only https, also after a redirect: the answer decides what runs next.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(c, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible)");
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, takeAnswer);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &Answer);
    const CURLcode rc = curl_easy_perform(c);
    long status = 0;
    // Read before the cleanup, which frees the handle that holds the status.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(c);
    if (rc != CURLE_OK) {
        Error = curl_easy_strerror(rc);
        return false;
    }
    // curl counts an error page as a successful transfer, so the status is tested separately.
    // Answer then still holds that page's text; callers must go by the return value.
    if (status >= 400) {
        Error = "HTTP " + std::to_string(status);
        return false;
    }
    return true;
}

bool RemoteSupportAnswerDate(const std::string& Answer, std::string& Date) {
    // Eleven is the three characters of the mark plus eight of the date; whatever follows is
    // ignored.
    if (Answer.size() < 11 || Answer.compare(0, 3, "KV*") != 0) return false;
    const std::string d = Answer.substr(3, 8);
    try {
        YYYYMMDDToDate(d);
    } catch (...) {
        return false;
    }
    // Tested apart from the conversion, so the result is all digits whatever the conversion
    // tolerates. Date is assigned only after both tests pass.
    for (char ch : d)
        if (ch < '0' || ch > '9') return false;
    Date = d;
    return true;
}

bool RemoteAssistance(const std::string& PageUrl) {
    const std::string caption = " Asistencia Personalizada";
    // Without the tool there is nothing to ask the web for.
    if (MakerToolProgram(TMakerTool::RemoteSupport).empty())
        return StartMakerTool(TMakerTool::RemoteSupport, {}, caption);
    std::string answer, error;
    // Starts as false, so work that never ran counts as a failed fetch.
    bool fetched = false;
    RunWithProgressText(caption, "Consultando la versi\xF3n de la asistencia remota...", false,
                        [&](TZQ7WaitState&) { fetched = FetchVersionPage(PageUrl, answer, error); });
    std::string date;
    if (!fetched) {
        ShowMessageBox("No se ha podido consultar la versi\xF3n de la asistencia remota:\r\n" + error, dkWarning, dbOK, 0,
                       caption);
        return false;
    }
    if (!RemoteSupportAnswerDate(answer, date)) {
        ShowMessageBox("La p\xE1gina de la asistencia remota no indica la versi\xF3n de la herramienta.", dkWarning, dbOK,
                       0, caption);
        return false;
    }
    // Stored before the module check and the start, so both run with the date of this answer in
    // place.
    RemoteAssistanceMinimumDate = date;
    if (!EnsureModulesPresent(ModuleSet({12}))) return false;
    return StartMakerTool(TMakerTool::RemoteSupport, {}, caption);
}
