/*
 * Splits a command line into words and spawns the program directly with them. Each started process
 * id goes into a list guarded by a mutex, and the next start first removes those that have ended,
 * so at most the ones finished since then remain as zombies.
 */
#include "platform/win/base/win_exec.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

std::mutex startedLock;
std::vector<pid_t> started;

void collectFinished()
{
    std::lock_guard<std::mutex> hold(startedLock);
    for (size_t i = 0; i < started.size();) {
        // Waits for the listed ids one by one, without blocking, so the exit status of a child
        // started elsewhere in the process is not taken. ECHILD means there is nothing left to
        // wait for, so the id is dropped too.
        pid_t r = ::waitpid(started[i], nullptr, WNOHANG);
        if (r == started[i] || (r < 0 && errno == ECHILD))
            started.erase(started.begin() + long(i));
        else
            ++i;
    }
}

} // namespace

std::vector<std::string> splitCommandLine(const std::string &line)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quoted) {
            // A backslash that ends the line has no next character and is kept as itself.
            if (c == '\\' && i + 1 < line.size())
                word += line[++i];
            else if (c == '"')
                quoted = false;
            else
                word += c;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            // Set before the quote is looked at, so that "" yields an empty word instead of none.
            inWord = true;
            if (c == '"')
                quoted = true;
            else
                word += c;
        }
    }
    if (inWord)
        words.push_back(word);
    return words;
}

std::string quoteCommandWord(const std::string &word)
{
    std::string out = "\"";
    for (char c : word) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

pid_t winExec(const std::string &commandLine)
{
    collectFinished();
    std::vector<std::string> words = splitCommandLine(commandLine);
    if (words.empty())
        return -1;
    // The pointers lead into the strings of words, which must stay alive and unchanged until the
    // spawn call has returned.
    std::vector<char *> argv;
    for (std::string &w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_init(&attr);
    // Its own session: a Ctrl+C or hang-up meant for us does not reach it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    int r = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (r != 0)
        return -1;
    std::lock_guard<std::mutex> hold(startedLock);
    started.push_back(pid);
    return pid;
}
