#pragma once
// Running a program from argv (no shell) and waiting for it, for tests and benchmarks that
// compare with other tools.

#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Its standard output goes into the file when one is named. Gives the exit code, -1 when it was
// killed.
inline int runProgram(std::vector<std::string> argv, const std::string &stdoutFile = "")
{
    pid_t pid = ::fork();
    if (pid == 0) {
        if (!stdoutFile.empty()) {
            int fd = ::open(stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
        }
        std::vector<char *> args;
        for (std::string &a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool programInstalled(const std::string &name)
{
    return runProgram({"sh", "-c", "command -v " + name + " >/dev/null"}) == 0;
}
