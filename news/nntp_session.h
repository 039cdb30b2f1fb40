#pragma once
// The NNTP session: connect with greeting and optional AUTHINFO login, QUIT, reconnect, and the
// reply codes each command of the program expects.

#include <cstdint>
#include <string>

#include "core/text.h"

struct NewsEngine;
class TcpConnection;

// The news server's port: the ":port" of the host text at each connect, else the default.
extern uint16_t nntpPort;
constexpr uint16_t nntpDefaultPort = 119;
constexpr uint16_t nntpTlsPort = 563;   // the default when nntp-tls is tls

// Expected replies. The greeting and AUTHINFO are judged by their class (code / 100).
constexpr int greetingClass = 2;
constexpr int authinfoUserClass = 3;   // the server asks for the password
constexpr int authinfoPassClass = 2;
constexpr int groupReply = 211;
constexpr int xoverReply = 224;
constexpr int xhdrReply = 221;
constexpr int articleReply = 220;
constexpr int listReply = 215;
constexpr int newgroupsReply = 231;
constexpr int postReply = 340;
constexpr int postedReply = 240;
constexpr int capabilitiesReply = 101;
constexpr int startTlsReply = 382;    // go ahead with the handshake

// A command whose reply is read later (several may go in one line joined by CR LF): logged as
// sendCommand logs it. False when it could not be written; the reply read then is "580 Not
// connected".
bool sendAhead(TcpConnection &connection, const std::string &command);

// One data line of a multi-line reply (LIST, NEWGROUPS, XHDR), logged: its first 255 characters,
// with the rest of a longer line dropped so that its tail cannot pass for a line of its own.
bool receiveDataLine(TcpConnection &connection, PString &line);

// Opens the connection, reads the greeting and logs in when nntp-username is set. With nntp-tls
// tls the session starts before the greeting; with starttls the server must list STARTTLS in its
// CAPABILITIES and answer STARTTLS with 382, and the capabilities are asked again over TLS. The
// login happens only once that session is up. On success the text holds the greeting; on failure
// the reason ("Not allowed to connect", the greeting, a TLS refusal, "server does not offer
// STARTTLS", or the server's reply to AUTHINFO PASS). A refused TLS closes the connection: there
// is no going on in plain text.
bool connectNntp(NewsEngine &engine, PString &text);
// QUIT when still connected, then close in every case; the text is the farewell or empty. The
// farewell is awaited at most quitReplySeconds (and never beyond the read time-out); abortHook
// ends that wait and the close's wait for the server at once.
constexpr uint16_t quitReplySeconds = 10;
void quitNntp(NewsEngine &engine, PString &text);

// Start-up, shut-down and File/Reconnect (command 102) on the program's engine. With no news host
// set, openNews gives this one message and does not try to connect. The greeting on the status
// line is marked " (TLS)" when the connection is encrypted; with TLS asked for, a failed open
// says why after "Unable to open NNTP: ".
inline constexpr const char *noNewsHostText =
    "No news server is set up. Choose Setup... in the File menu and enter the News Host Name.";
bool openNews();
void closeNews();
void reconnectNews();
