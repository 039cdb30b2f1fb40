#pragma once
// Starting a program from a command line, as WinExec did: the line is split into words (blanks
// separate them; double quotes group, and inside them a backslash takes the next character as it
// is) and run directly, never through a shell, so nothing in the line is expanded. The program
// runs on its own, detached from ours.

#include <string>
#include <sys/types.h>
#include <vector>

std::vector<std::string> splitCommandLine(const std::string &line);
// A word that splitCommandLine gives back as it is, whatever characters it holds.
std::string quoteCommandWord(const std::string &word);

// The process id, or -1 when the program could not be started. Finished programs are collected
// at the next call.
pid_t winExec(const std::string &commandLine);
