#pragma once
// The setup dialog (identity, servers, accounts) and the network setup dialog (the stack's
// values). Both edit the settings record; OK stores the fields of keys that are not locked and
// writes the settings file at once, Cancel changes nothing.

#include <string>

#include "platform/win/dialog.h"

class SetupDialog : public Dialog {
public:
    explicit SetupDialog(Window *parent);
    void setupWindow() override;
    void ok() override;
};

class NetworkSetupDialog : public Dialog {
public:
    explicit NetworkSetupDialog(Window *parent);
    void setupWindow() override;
    void ok() override;
};

// Runs the dialog modally; after OK the settings file at settingsPath is written (a failed write
// is not reported: the values stay in memory for the next save).
void runSetupDialog(Window *parent);
void runNetworkSetupDialog(Window *parent);

// The checks OK makes before it stores anything; each gives the message that refuses the text, or
// an empty text when the text is taken.
// A host field: a name or address, optionally ":" and a port from 1 to 65535.
std::string hostFieldProblem(const std::string &text, const std::string &label);
// The IP address field: bootp, rarp or four dotted numbers from 0 to 255.
std::string addressFieldProblem(const std::string &text);
