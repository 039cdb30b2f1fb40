#pragma once
// Running part of a test in a child process: for a mount namespace of its own, or to be killed.

#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Runs the body in a child and gives what it reported: empty when all was well.
inline std::string inChild(const std::function<std::string()> &body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return "no pipe";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string report = body();
        ssize_t ignored = ::write(fds[1], report.data(), report.size());
        (void)ignored;
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        report.append(buffer, size_t(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        report += " (the child did not end normally)";
    return report;
}

#include <csignal>
#include <sys/ptrace.h>

// Runs the operation in a traced child and kills it with SIGKILL as it enters its n-th system
// call, counted from the start of the operation; with n = 0 it runs to its end. Gives the number
// of system calls the child entered, or -1 when it could not be traced.
inline int killAtSystemCall(const std::function<void()> &operation, int n)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::raise(SIGSTOP);
        operation();
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status))
        return -1;
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void *>(PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL));
    int entered = 0, signal = 0;
    bool inCall = false;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, pid, nullptr, reinterpret_cast<void *>(intptr_t(signal))) != 0)
            return -1;
        signal = 0;
        if (::waitpid(pid, &status, 0) != pid)
            return -1;
        if (WIFEXITED(status) || WIFSIGNALED(status))
            return entered;
        if (!WIFSTOPPED(status))
            continue;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            signal = WSTOPSIG(status);
            continue;
        }
        inCall = !inCall;
        if (inCall && ++entered == n) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return entered;
        }
    }
}
