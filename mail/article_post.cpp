#include "mail/article_post.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "core/line_reader.h"
#include "core/replaced_file.h"
#include "core/settings.h"
#include "core/status.h"
#include "mail/uu_encoder.h"
#include "mail/uu_parts.h"
#include "net/connection/command_exchange.h"
#include "net/network_config.h"
#include "net/services/network_time.h"
#include "net/services/resolver.h"
#include "news/dates.h"
#include "news/header_value.h"
#include "news/message_id.h"
#include "news/news_engine.h"
#include "news/nntp_session.h"

namespace {

constexpr size_t fileNameMax = 79;

int32_t countLines(const std::string &path)
{
    LineReader reader;
    if (path.empty() || !reader.open(path))
        return 0;
    int32_t n = 0;
    while (!reader.atEnd()) {
        reader.skipLine();
        ++n;
    }
    return n;
}

std::string signaturePath()
{
    if (settings.signame.empty() || ::access(settings.signame.c_str(), R_OK) != 0)
        return {};
    return settings.signame;
}

// The lines of one article on their way to the server, dot-stuffed, and while the log is open
// also into news.log exactly as sent.
class ArticleWriter {
public:
    explicit ArticleWriter(TcpConnection &connection) : connection(connection) {}
    ~ArticleWriter() { closeLog(); }

    bool openLog(const std::string &path)
    {
        // Cut to its new length at the close rather than emptied now: the blocks of the last
        // article, about as long, are written over instead of freed and taken again.
        logFd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        logLength = 0;
        logGood = logFd >= 0;
        return logGood;
    }
    // True only when every line reached the file.
    bool closeLog()
    {
        if (logFd < 0)
            return false;
        flushLog();
        logGood = ::ftruncate(logFd, off_t(logLength)) == 0 && logGood;
        logGood = ::close(logFd) == 0 && logGood;
        logFd = -1;
        return logGood;
    }

    // False once the connection is gone, so that an attachment is not encoded for nobody.
    bool line(std::string_view text)
    {
        std::string stuffed;
        if (!text.empty() && text[0] == '.') {
            stuffed.reserve(text.size() + 1);
            stuffed += '.';
        }
        stuffed += text;
        // Once the connection is gone the rest is not offered to it; the reply says why.
        if (sending)
            sending = connection.writeLine(stuffed, false);
        if (logFd >= 0) {
            logBuffer += stuffed;
            logBuffer += "\r\n";
            if (logBuffer.size() >= 64 * 1024)
                flushLog();
        }
        progressTick();
        return sending;
    }

    // The final dot, pushed, and the server's verdict.
    PString end()
    {
        connection.writeLine(".", true);
        showStatus(postingStatusText);
        sending = true;
        return receiveReply(connection);
    }

private:
    void flushLog()
    {
        if (!logBuffer.empty() && !writeAll(logFd, logBuffer.data(), logBuffer.size()))
            logGood = false;
        logLength += logBuffer.size();
        logBuffer.clear();
    }

    TcpConnection &connection;
    int logFd = -1;
    bool logGood = false, sending = true;
    size_t logLength = 0;
    std::string logBuffer;
};

void writeHeaders(ArticleWriter &out, const PostHeaders &h, const std::string &path, const std::string &subject,
                  int32_t lines)
{
    std::string from = settings.user + "@" + settings.site;
    if (!settings.fullname.empty())
        from += " (" + settings.fullname + ")";
    const std::string messageId = newMessageId(uint32_t(networkTime()));
    auto header = [&out](const char *name, std::string_view value) {
        out.line(name + oneLineValue(value));
    };
    header("Path: ", path);
    header("Newsgroups: ", h.newsgroups);
    header("From: ", from);
    header("Subject: ", subject);
    header("Date: ", headerDate());
    header("Message-ID: ", messageId);
    header("Lines: ", decimalText(lines));
    auto optional = [&header](const char *name, std::string_view value) {
        if (!value.empty())
            header(name, value);
    };
    optional("Keywords: ", h.keywords);
    optional("Summary: ", h.summary);
    optional("References: ", h.references);
    optional("Organization: ", settings.organization);
    optional("Distribution: ", h.distribution);
    optional("Control: ", h.control);
    optional("X-Newsreader: ", productVersion);
    out.line("");
}

void writeFile(ArticleWriter &out, const std::string &path)
{
    LineReader reader;
    if (path.empty() || !reader.open(path))
        return;
    while (!reader.atEnd())
        out.line(reader.readLine());
}

bool accepted(const PString &reply) { return replyCode(reply) == postedReply; }

} // namespace

std::string pathValue()
{
    // Our own name is asked once per address: every query leaves a socket of its own behind on
    // a proxying network, and a series of posts would ask the same question each time. A reply
    // without a name is kept too (the site name stands in); no reply at all is asked again next
    // time, in case the name server was only late.
    static IpAddress knownAddress = 0;
    static std::string knownName;
    if (knownAddress == 0 || knownAddress != netConfig.localAddress) {
        std::string name;
        bool answered = false;
        reverseLookup(netConfig.localAddress, name, &answered);
        if (!answered)
            return settings.site + "!" + settings.user;
        knownAddress = netConfig.localAddress;
        knownName = name;
    }
    return (knownName.empty() ? settings.site : knownName) + "!" + settings.user;
}

PString postArticle(const PostHeaders &headers, const std::string &rawBody, const std::string &rawAttachment,
                    NewsEngine &engine, PostNotes *notes)
{
    PostNotes ignored;
    PostNotes &note = notes ? *notes : ignored;
    note.logWritten = false;
    const std::string bodyFile = cutText(rawBody, fileNameMax);
    const std::string attachmentFile = cutText(rawAttachment, fileNameMax);
    TcpConnection &connection = engine.connection;

    // An attachment that cannot be read would leave a text article behind that the user did not
    // mean to post on its own: refuse before anything goes out.
    if (!attachmentFile.empty() && ::access(attachmentFile.c_str(), R_OK) != 0)
        return "Unable to open attachment " + attachmentFile;

    const std::string path = pathValue();
    PString failure = sendCommandShown(connection, "POST");
    if (replyCode(failure) != postReply)
        return failure;

    startProgress(postProgressLabel);
    ArticleWriter out(connection);
    out.openLog(settings.mailDirectory + newsLogName);

    const std::string signature = signaturePath();
    const int32_t textLines = countLines(bodyFile) + countLines(signature);
    writeHeaders(out, headers, path, headers.subject, textLines);
    writeFile(out, bodyFile);
    writeFile(out, signature);
    note.logWritten = out.closeLog();

    bool ok;
    if (attachmentFile.empty()) {
        failure = out.end();
        ok = accepted(failure);
    } else {
        UuEncoder encoder;
        encoder.open(attachmentFile);
        uint32_t remaining = encoder.encodedLineCount();
        const bool separate = uuNeedsParts(uint32_t(textLines), remaining);
        const uint32_t parts = uuPartCount(remaining);
        ok = true;
        if (separate || !encoder.errorText.empty()) {
            failure = out.end();
            ok = accepted(failure);
        }
        if (encoder.errorText.empty() && !separate) {
            writeUuPart(encoder, productVersion, remaining, [&out](std::string_view l) { return out.line(l); });
            failure = out.end();
            ok = accepted(failure);
        }
        for (uint32_t part = 1; separate && ok && encoder.errorText.empty() && encoder.state != 3; ++part) {
            failure = sendCommandShown(connection, "POST");
            if (replyCode(failure) != postReply) {
                ok = false;
                break;
            }
            std::string subject = encoder.fileName + " (" + zeroPadded(part, 2) + "/" + zeroPadded(parts, 2) +
                                  ") \"" + headers.subject + "\"";
            uint32_t here = std::min(remaining, uuPartLines);
            writeHeaders(out, headers, path, subject, int32_t(here + 4));
            writeUuPart(encoder, productVersion, uuPartLines, [&out](std::string_view l) { return out.line(l); });
            remaining -= here;
            failure = out.end();
            ok = accepted(failure);
        }
        encoder.close();
        // A file that could not be read whole is not sent whole, whatever the server said.
        if (ok && !encoder.errorText.empty()) {
            failure = "Attachment not sent: " + encoder.errorText;
            ok = false;
        }
    }
    endProgress();
    if (ok)
        failure.clear();
    return failure;
}
