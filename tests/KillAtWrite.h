#pragma once
// A writer killed at each of its writes: Work runs in a child process that
// the test traces (ptrace), and the child gets SIGKILL just before the write
// chosen, so that the files hold exactly what the writes before it left, as
// after a power cut or a killed program. Only writes into files under Folder
// count (write, pwrite, writev, pwritev, ftruncate).
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <functional>
#include <string>

struct TKillAtWriteResult {
    int Writes = 0;       // writes into Folder made before the end or the kill
    bool Killed = false;  // killed before write KillAt
    bool Finished = false;  // Work returned and the child ended with 0
};

namespace killatwrite {

inline bool CountedCall(unsigned long long Nr) {
    return Nr == SYS_write || Nr == SYS_pwrite64 || Nr == SYS_writev || Nr == SYS_pwritev ||
#ifdef SYS_pwritev2
           Nr == SYS_pwritev2 ||
#endif
           Nr == SYS_ftruncate;
}

inline std::string FdPath(pid_t Pid, unsigned long long Fd) {
    char link[64], target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/%d/fd/%llu", static_cast<int>(Pid), Fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

}  // namespace killatwrite

// Runs Work in a child; KillAt (from 1) is the write into Folder before which
// the child is killed, 0 to let it end. Folder is an absolute path without a
// trailing "/".
inline TKillAtWriteResult RunKilledAtWrite(const std::function<void()>& Work, const std::string& Folder,
                                           int KillAt) {
    TKillAtWriteResult r;
    const pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        raise(SIGSTOP);
        try {
            Work();
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ptrace(PTRACE_SETOPTIONS, pid, nullptr,
           reinterpret_cast<void*>(static_cast<long>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL)));
    int signal = 0;
    for (;;) {
        ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(signal)));
        signal = 0;
        if (waitpid(pid, &status, 0) != pid) break;
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            r.Finished = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            return r;
        }
        if (!WIFSTOPPED(status)) continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);
            continue;
        }
        __ptrace_syscall_info info{};
        if (ptrace(PTRACE_GET_SYSCALL_INFO, pid, reinterpret_cast<void*>(sizeof info), &info) <= 0) continue;
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY || !killatwrite::CountedCall(info.entry.nr)) continue;
        const std::string path = killatwrite::FdPath(pid, info.entry.args[0]);
        if (path.compare(0, Folder.size() + 1, Folder + "/") != 0) continue;
        if (KillAt > 0 && r.Writes + 1 == KillAt) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            r.Killed = true;
            return r;
        }
        ++r.Writes;
    }
    return r;
}

// Runs Work in a child that is killed (SIGKILL) at the Step-th call (from 1)
// of the Die it is handed, as a program killed at that point of its work;
// otherwise the child ends with Work's code, or 2 when Work throws. The
// child's wait status, or -1 when no child could be made.
inline int RunKilledAtStep(int Step, const std::function<int(const std::function<void()>& Die)>& Work) {
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        int n = 0;
        const std::function<void()> die = [&] {
            if (++n == Step) raise(SIGKILL);
        };
        int code = 2;
        try {
            code = Work(die);
        } catch (...) {
            _exit(2);
        }
        _exit(code);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}
