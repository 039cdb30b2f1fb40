/*
 * Ends the program with exit code 212 on a bad collection index, after giving the text to the
 * installed handler or, when none is set, to stderr.
 */
#include "platform/win/base/collection.h"

#include <cstdio>
#include <cstdlib>

namespace {
std::function<void(const std::string &)> &fatalHandler()
{
    static std::function<void(const std::string &)> h;
    return h;
}
} // namespace

void setFatalHandler(std::function<void(const std::string &)> handler) { fatalHandler() = std::move(handler); }

void collectionError(int index)
{
    std::string text = "Collection out of range (" + std::to_string(index) + ") - Please report";
    if (fatalHandler())
        fatalHandler()(text);
    else
        std::fprintf(stderr, "%s\n", text.c_str());
    std::exit(212);
}
