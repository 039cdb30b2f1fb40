#pragma once
// Files, encoded lines and articles for the uuencoding tests.

#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "mail/uu_decoder.h"
#include "mail/uu_encoder.h"

// n bytes in which every byte value occurs as soon as n reaches 256, in an order that is not a
// simple count, so that a shifted or swapped group shows.
inline std::string everyByteValue(size_t n)
{
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = char((i * 167 + (i >> 8) * 13) & 255);
    return s;
}

inline std::vector<std::string> encodeFile(const std::string &path)
{
    UuEncoder enc;
    enc.open(path);
    std::vector<std::string> lines;
    std::string line;
    while (enc.nextLine(line))
        lines.push_back(line);
    return lines;
}

// Feeds each article's lines, ending each article, and finishes.
inline void decodeArticles(UuDecoder &dec, const std::string &dir, const std::vector<std::vector<std::string>> &articles)
{
    dec.start(dir);
    for (const auto &article : articles) {
        for (const std::string &line : article)
            dec.feedLine(line);
        dec.endArticle();
    }
    dec.finish();
}

// Runs a program with argv (no shell), stdout into a file when one is named; gives its exit code.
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
