#pragma once
// Script pieces for the scripted peer (fake_nntp_server.h) playing an SMTP or a POP3 server, and
// a reader of what an SMTP client sent.

#include <string>
#include <vector>

#include "tests/fakes/fake_nntp_server.h"

// Greeting and HELO accepted.
inline FakeNntpServer &smtpGreet(FakeNntpServer &fake)
{
    return fake.send("220 fake.test ESMTP\r\n").answer("250 fake.test");
}

// MAIL FROM, `recipients` RCPT TO and DATA accepted, the data read, then `finalReply` to its ".".
inline FakeNntpServer &smtpMessage(FakeNntpServer &fake, int recipients, const std::string &finalReply = "250 queued")
{
    fake.answer("250 sender ok");
    for (int i = 0; i < recipients; ++i)
        fake.answer("250 recipient ok");
    return fake.answer("354 go ahead").article(finalReply);
}

inline FakeNntpServer &popLogin(FakeNntpServer &fake)
{
    return fake.send("+OK fake POP3 ready\r\n").answer("+OK user").answer("+OK logged in");
}

// A POP3 multi-line answer: "+OK", the lines, ".".
inline std::string popData(const std::vector<std::string> &lines)
{
    std::string out = "+OK\r\n";
    for (const std::string &l : lines)
        out += l + "\r\n";
    return out + ".\r\n";
}

// The data of each message the client sent: the lines between an accepted "DATA" and ".".
inline std::vector<std::vector<std::string>> smtpMessages(const std::vector<std::string> &received)
{
    std::vector<std::vector<std::string>> messages;
    bool inData = false;
    for (const std::string &line : received) {
        if (!inData && line == "DATA") {
            inData = true;
            messages.emplace_back();
        } else if (inData && line == ".") {
            inData = false;
        } else if (inData) {
            messages.back().push_back(line);
        }
    }
    return messages;
}
