#pragma once
// Fetching mail: one POP3 exchange brings every waiting message into "Incoming Mail", each deleted
// on the server only once it is on the disk there; in read-only mode the messages stay on the
// server and those it marks as read are skipped.

#include <cstdint>
#include <string>

class MailStore;
class TcpConnection;

// The POP3 port: 110 until a host text names another, which is then kept.
extern uint16_t popPort;
// The port of POP3 over TLS from the first byte (pop-tls=tls), unless the host text names one.
extern const uint16_t popTlsPort;

// The summary text on success, empty on failure. storedCount gets the messages appended.
std::string popFetch(MailStore &store, bool readOnly, int &storedCount);

struct FetchOutcome {
    bool ran = false;     // false: the password prompt was cancelled
    int stored = 0;       // messages appended to "Incoming Mail"
    std::string text;     // popFetch's result
};

// The Fetch mail command without its window: asks for the password when none is stored (for this
// fetch only), fetches behind the busy dialog and tells the user the outcome. The mail window
// then lists "Incoming Mail" when something was stored.
FetchOutcome fetchMail(MailStore &store);
