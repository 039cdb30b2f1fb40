#pragma once
// Waits until a thread of this process is asleep in the kernel, so that what a test does next
// happens while that thread sleeps in its wait rather than before it got there.

#include <fstream>
#include <sched.h>
#include <string>
#include <sys/types.h>

inline void awaitThreadAsleep(pid_t tid)
{
    for (;;) {
        std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
        std::string line;
        std::getline(f, line);
        // The state follows the command name, which is in parentheses.
        const size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S')
            return;
        sched_yield();
    }
}
