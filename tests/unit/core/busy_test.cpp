// The Cancel flag around busy sections, with the dialog side stood in by a record of its state.

#include <gtest/gtest.h>

#include <string>

#include "core/busy.h"

namespace {

class OpenOrClosed : public BusyService {
public:
    bool dialogOpen() const override { return open; }
    void show(const std::string &, bool) override { open = true; }
    void hide() override { open = false; }
    void setCaption(const std::string &) override {}
    void disableFrame() override {}
    bool open = false;
};

// A Cancel pressed in one busy section must not carry into the next, and must not be lost to a
// showBusy inside the section it was pressed in: that one keeps the open dialog.
TEST(Busy, CancelLastsUntilTheNextDialogOpens)
{
    OpenOrClosed dialog;
    setBusyService(&dialog);
    abortRequested = true;
    showBusy("Scanning group", true);
    EXPECT_FALSE(abortRequested) << "a new dialog starts without a Cancel";
    abortRequested = true;  // pressed
    showBusy("Loading article", false);
    EXPECT_TRUE(abortRequested) << "the open dialog keeps its Cancel";
    hideBusy();
    EXPECT_FALSE(dialog.open);
    showBusy("Scanning", true);
    EXPECT_FALSE(abortRequested);
    hideBusy();

    // With no window side at all the operation still starts without a Cancel.
    setBusyService(nullptr);
    abortRequested = true;
    showBusy("Connecting", false);
    EXPECT_FALSE(abortRequested);
    hideBusy();
}

} // namespace
