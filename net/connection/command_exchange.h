#pragma once
// Command and reply exchange on a TcpConnection, as every client uses it.

#include <cstdint>
#include <string>
#include <vector>

#include "core/text.h"
#include "net/connection/tcp_connection.h"

// One reply line, however long: its first 255 bytes, with the rest up to its line end read and
// dropped so that the tail cannot pass for the next reply. False when the line did not end in
// time or the wait was given up (what arrived stays in the line), or the connection is gone.
bool receiveReplyLine(TcpConnection &connection, PString &line, const StopTest &stop = {});

// Reads the reply to a command: continuation lines ("211-...") are read and dropped, only the
// final line is returned (and logged). "599 Command time out" when nothing of it arrived in time.
PString receiveReply(TcpConnection &connection);
// As receiveReply, and every line of the reply, the final one too, is kept in `lines`.
PString receiveReply(TcpConnection &connection, std::vector<PString> &lines);

// Sends one pushed command line and gives its reply. When the line cannot be written the result
// is the command itself, or only its command words for a password command ("AUTHINFO PASS").
// The protocol log gets the line with any password masked.
PString sendCommand(TcpConnection &connection, const PString &command);

// As sendCommand, and the command (never a password command) and its reply go to the status line.
PString sendCommandShown(TcpConnection &connection, const PString &command);
// As sendCommandShown, with every line of the reply kept in `lines` (an SMTP EHLO's extensions).
PString sendCommandShown(TcpConnection &connection, const PString &command, std::vector<PString> &lines);
// A line that is a secret as a whole (the password answer of an SMTP AUTH LOGIN): the log shows
// asterisks, the status line nothing. A failed write gives an empty reply.
PString sendSecretLine(TcpConnection &connection, const PString &line);

// One data line of a multi-line reply, logged whatever the result.
bool receiveLine(TcpConnection &connection, PString &line);

// Resolves a host text (dotted address or name, optionally ":port"). The port is changed only
// when the text carries one. An address of 0 is reported as "Unable to locate " + host text.
void locateHost(const std::string &hostText, IpAddress &address, uint16_t &port);

// The host of a host text without its ":port", and the TLS options for it: that name (or dotted
// address) to be found in the certificate, and tls-ca-file.
std::string hostNameOf(const std::string &hostText);
TlsOptions tlsOptionsFor(const std::string &hostText);

// The refusal when STARTTLS (STLS) was asked for and the server does not list it or refuses it.
extern const char *const noStartTlsText;  // "server does not offer STARTTLS"

// The leading decimal number of a reply (0 when there is none).
int replyCode(const PString &reply);

// The line as the protocol log shows it: a "PASS ", "AUTHINFO PASS " or "AUTH PLAIN " line (any
// letter case) keeps its command words and gets asterisks in place of the password.
std::string maskedCommand(const PString &command);
