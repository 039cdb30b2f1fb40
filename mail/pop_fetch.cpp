#include "mail/pop_fetch.h"

#include <cstdio>
#include <vector>
#include <unistd.h>

#include "core/ask.h"
#include "core/busy.h"
#include "core/debug_log.h"
#include "core/line_reader.h"
#include "core/settings.h"
#include "core/status.h"
#include "mail/envelope_text.h"
#include "news/header_value.h"
#include "mail/folder_append.h"
#include "mail/mail_host.h"
#include "mail/mail_store.h"
#include "mail/pop_message.h"
#include "mail/pop_reply.h"
#include "net/connection/command_exchange.h"
#include "net/hooks.h"
#include "news/address.h"

uint16_t popPort = 110;
const uint16_t popTlsPort = 995;

namespace {

const char *const incomingTitle = "Incoming Mail";
const char *const fetchCaption = "Fetch Mail";
// A flush costs a disk round trip: one for a run of small messages, at most a few MB unflushed.
constexpr size_t flushEveryMessages = 64;
constexpr uint64_t flushEveryBytes = 4u << 20;

PString shown(TcpConnection &connection, const std::string &command) { return sendCommandShown(connection, command); }

// CAPA's list names STLS. Its lines are read to the end either way.
bool offersStls(TcpConnection &connection)
{
    if (!popReplyOk(shown(connection, "CAPA")))
        return false;
    bool offered = false;
    PString line;
    while (receiveLine(connection, line)) {
        if (line == ".")
            return offered;
        if (upperCase(firstWord(line)) == "STLS")
            offered = true;
    }
    return false;
}

// STLS after the greeting: offered, accepted with "+OK", then the session. Anything else ends
// the fetch before a user name or password could go out in plain text.
bool upgradeToTls(TcpConnection &connection)
{
    if (!offersStls(connection) || !popReplyOk(shown(connection, "STLS"))) {
        errorHook(noStartTlsText);
        return false;
    }
    if (!startMailTls(connection, settings.popHost))
        return false;
    showStatus(connection.shownWithMark("Connected to POP host " + settings.popHost));
    return true;
}

// One piece of a data line: at most 255 bytes; `complete` tells whether the line ended with it.
bool readPiece(TcpConnection &connection, PString &piece, bool &complete)
{
    complete = false;
    bool ok = connection.readLine(piece, static_cast<int>(pstringMax), complete);
    if (settings.protocolLogOn)
        protocolLog(piece);
    return ok;
}

// The header of TOP n 0, up to its ".": true with `read` set when a line marks the message read.
bool scanHeader(TcpConnection &connection, bool &read)
{
    read = false;
    bool lineStart = true, complete;
    PString piece;
    for (;;) {
        if (!readPiece(connection, piece, complete))
            return false;
        progressTick();
        if (lineStart && complete && piece == ".")
            return true;
        if (lineStart && popReadMark(piece))
            read = true;
        lineStart = complete;
    }
}

// Streams the message into the work file; gives the sender and date of its header.
bool retrieve(TcpConnection &connection, std::FILE *out, std::string &sender, std::string &date)
{
    PopMessageReader reader;
    PString piece;
    std::string text;
    bool complete;
    for (;;) {
        if (!readPiece(connection, piece, complete))
            return false;
        progressTick();
        text.clear();
        if (!reader.take(piece, complete, text))
            break;
        if (std::fwrite(text.data(), 1, text.size(), out) != text.size())
            return false;
    }
    sender = reader.sender;
    date = reader.date;
    return true;
}

} // namespace

std::string popFetch(MailStore &store, bool readOnly, int &storedCount)
{
    storedCount = 0;
    TcpConnection connection;
    if (!openMailHost(connection, settings.popHost, "POP", popPort, settings.popTls, popTlsPort)) {
        connection.close();
        return {};
    }

    bool ok = connection.connected();
    long count = 0;
    if (ok) {
        PString reply = receiveReply(connection);
        showStatus(connection.shownWithMark(reply));
        ok = popReplyOk(reply);
    }
    if (ok && settings.popTls == TlsMode::starttls && !upgradeToTls(connection)) {
        // Nothing more over a connection whose session did not start as asked.
        connection.close();
        return {};
    }
    ok = ok && popReplyOk(shown(connection, "USER " + oneLineValue(settings.popUsername)));
    if (ok) {
        PString reply = sendCommand(connection, "PASS " + oneLineValue(settings.popPassword));
        showStatus(reply);
        ok = popReplyOk(reply);
    }
    if (ok) {
        PString reply = shown(connection, "STAT");
        ok = popReplyOk(reply);
        count = popMessageCount(reply);
    }

    const std::string workPath = settings.mailDirectory + "pop.tmp";
    // Messages appended but perhaps not yet on the disk. A message is deleted on the server only
    // once its append is: one flush serves a run of messages, then their DELEs follow.
    std::vector<long> unflushed;
    uint64_t unflushedBytes = 0;
    std::string folderPath;
    auto flushAndDelete = [&] {
        bool good = unflushed.empty() || FolderAppend::syncFile(folderPath);
        for (long n : unflushed)
            good = good && (readOnly || popReplyOk(shown(connection, "DELE " + std::to_string(n))));
        unflushed.clear();
        unflushedBytes = 0;
        return good;
    };
    for (long i = 1; ok && i <= count && !abortRequested; ++i) {
        std::string number = std::to_string(i);
        if (readOnly) {
            ok = popReplyOk(shown(connection, "TOP " + number + " 0"));
            bool read = false;
            if (ok) {
                startProgress("Scanning headers " + number + ":");
                ok = scanHeader(connection, read);
                endProgress();
            }
            if (!ok || read)
                continue;
        }
        // A new file each time: cutting the old one to nothing would make the file system write
        // out what it held first.
        ::unlink(workPath.c_str());
        std::FILE *out = std::fopen(workPath.c_str(), "wb");
        if (!out) {
            ok = false;
            break;
        }
        ok = popReplyOk(shown(connection, "RETR " + number));
        std::string sender, date;
        if (ok) {
            startProgress("Retrieving document " + number + ":");
            ok = retrieve(connection, out, sender, date);
            endProgress();
        }
        long size = std::ftell(out);
        if (std::fclose(out) != 0)
            ok = false;
        if (!ok)
            break;

        int index = store.findFolder(incomingTitle);
        if (index < 0) {
            ok = false;
            break;
        }
        if (store.currentFolderIndex != index)
            store.selectFolder(index);
        const MailFolder &folder = *store.folders.at(index);
        folderPath = store.pathOf(folder);
        // A message at a time: a small block serves, and comes from the heap rather than a mapping.
        LineReader in(LineEnds::any, 64 * 1024);
        ok = in.open(workPath) && store.appendMessageFile(in, displayName(sender), date, folder, false);
        in.close();
        if (!ok)
            break;
        ++storedCount;
        unflushed.push_back(i);
        unflushedBytes += size > 0 ? uint64_t(size) : 0;
        if (unflushed.size() >= flushEveryMessages || unflushedBytes >= flushEveryBytes)
            ok = flushAndDelete();
    }
    // What was stored before a failure is flushed and deleted too.
    if (!flushAndDelete())
        ok = false;

    if (connection.connected())
        shown(connection, "QUIT");
    connection.close();
    if (!ok)
        return {};
    endProgress();
    if (storedCount > 0)
        return std::to_string(storedCount) + " of " + std::to_string(count) + " articles retrieved.";
    return "You have no mail.";
}

FetchOutcome fetchMail(MailStore &store)
{
    FetchOutcome outcome;
    bool prompted = false;
    if (settings.popPassword.empty()) {
        std::string typed;
        if (!askText("Enter Password", "POP password", typed))
            return outcome;
        settings.popPassword = typed.substr(0, 79);
        prompted = true;
    }
    outcome.ran = true;
    showBusy("Fetching mail", true);
    outcome.text = popFetch(store, settings.popReadonly != 0, outcome.stored);
    hideBusy();
    // A typed password serves this fetch only: it is neither kept nor saved.
    if (prompted)
        settings.popPassword.clear();
    if (outcome.text.empty())
        askUser("Error retrieving mail", fetchCaption, MB_OK | MB_ICONEXCLAMATION);
    else if (outcome.stored > 0)
        askUser(outcome.text, fetchCaption, MB_OK);
    else
        showStatus(outcome.text);
    return outcome;
}
