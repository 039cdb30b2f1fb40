/*
 * Passes status and error texts to replaceable hooks, checks server replies and runs a throttled
 * counter. A reply with the wrong code goes out through showError, the counter through showStatus.
 * Label, count and deadline are shared, so one progress run exists at a time, from startProgress
 * to endProgress.
 */
#include "core/status.h"

#include <cstdint>

#include "core/text.h"
#include "platform/win/base/tick_count.h"

TextHook statusHook = [](const std::string &) {};
TextHook errorHook = [](const std::string &text) { statusHook(text); };

void showStatus(const std::string &text) { statusHook(text); }
void showError(const std::string &text) { errorHook(text); }

bool expectReply(const std::string &reply, int expected)
{
    std::string word = firstWord(reply);
    long code = 0;
    bool digits = !word.empty();
    for (char c : word)
        if (c < '0' || c > '9') {
            digits = false;
            break;
        }
    // Cut to nine digits, the number stays within the range of stol.
    if (digits)
        code = std::stol(word.substr(0, 9));
    if (code != expected) {
        showError(reply);
        return true;
    }
    return false;
}

namespace {
std::string progressLabel;
uint32_t progressCount = 0;
uint32_t progressDeadline = 0;
} // namespace

void startProgress(const std::string &label)
{
    progressLabel = cutText(label);
    progressCount = 0;
    showStatus(progressLabel);
}

void progressTick() { progressTicks(1); }

void progressTicks(uint32_t steps)
{
    if (steps == 0)
        return;
    // A zero count marks the first step of a run, which starts the first half second.
    if (progressCount == 0)
        progressDeadline = getTickCount() + 500;
    progressCount += steps;
    if (deadlinePassed(progressDeadline)) {
        showStatus(progressLabel + " " + decimalText(progressCount));
        progressDeadline = getTickCount() + 500;
    }
}

void endProgress()
{
    progressCount = 0;
    progressLabel.clear();
    showStatus("");
}
