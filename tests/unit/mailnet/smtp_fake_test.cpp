// Sending mail against a scripted SMTP peer, for what a real server will not do on demand:
// refusals at each step, a connection lost before the reply to ".", multi-line and over-long
// replies, and the exact lines on the wire.

#include <gtest/gtest.h>

#include "mail/send_mail.h"
#include "mail/smtp_exchange.h"
#include "tests/fakes/mail_scripts.h"
#include "tests/unit/mailnet/mail_net_fixture.h"

namespace {

// Sends drafts through sendMail to a scripted FakeNntpServer and checks the commands and message
// lines it received, the boxes shown, mail.log and the "Outgoing Mail" folder. The helpers
// smtpGreet and smtpMessage script the usual replies, so a test spells out only the step it is
// about. The number given to smtpMessage has to match the draft's recipients, or the replies after
// it would answer the wrong commands.
class SmtpFakeTest : public MailNetTest {
protected:
    // Returns the whole header line, or "none" if there is none. Two messages without an
    // identifier therefore compare equal and fail the check that identifiers differ.
    static std::string messageId(const std::vector<std::string> &message)
    {
        for (const std::string &l : message)
            if (l.rfind("Message-ID: <", 0) == 0)
                return l;
        return "none";
    }

    void pointAt(const FakeNntpServer &fake) { settings.smtpHost = "127.0.0.1:" + std::to_string(fake.port()); }

    // Fills in only what a send needs here; tests set the other fields on the returned draft.
    MailDraft draft(std::vector<std::string> body = {"Hello."})
    {
        MailDraft d;
        d.to = "bob@lab.test";
        d.subject = "Greetings";
        d.body = std::move(body);
        return d;
    }
};

TEST_F(SmtpFakeTest, ExchangeLinesAndTheCopyInOutgoingMail)
{
    dir.write("sig.txt", "-- \r\nAnn\r\n");
    settings.signame = dir.file("sig.txt");
    FakeNntpServer fake;
    // A multi-line greeting with a continuation longer than a line, an over-long final HELO line
    // whose tail must not pass for the next reply.
    fake.send("220-" + std::string(300, 'g') + "\r\n220 fake.test ESMTP\r\n")
        .answer("250-fake.test\r\n250-PIPELINING\r\n250 " + std::string(400, 'h'));
    // Four recipients: two from the To field and two from cc.
    smtpMessage(fake, 4).answer("221 bye").start();
    pointAt(fake);

    // The body holds a lone dot, which sent unchanged would end the message early, another line
    // starting with a dot, a line over the length limit and an empty last line.
    MailDraft d = draft({".", ".hidden", "plain", std::string(300, 'x'), ""});
    d.to = "bob@lab.test, carol@lab.test (Carol Sing)";
    d.cc = "dave@lab.test, \terin@lab.test";
    d.subject = "Hi\r\nBcc: mallory@evil.test";
    ASSERT_TRUE(sendMail(d, store));
    ASSERT_TRUE(fake.waitFinished());
    // gtest evaluates the streamed text only when the check fails, so boxes[0] is not touched
    // while the list is empty.
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    std::string host = settings.smtpHost;
    ASSERT_GE(statuses.size(), 4u);
    // The fourth status is the last line of the greeting; its 300-character continuation line is
    // passed over.
    EXPECT_EQ(std::vector<std::string>(statuses.begin(), statuses.begin() + 4),
              (std::vector<std::string>{"Looking up " + host, "Connecting to SMTP host " + host + " (127.0.0.1)",
                                        "Connected to SMTP host " + host + " (127.0.0.1)", "220 fake.test ESMTP"}));
    EXPECT_TRUE(statusShown("Mail being sent."));

    std::vector<std::string> got = fake.received();
    // HELO, MAIL, four RCPTs and DATA make seven, which the slice below needs.
    ASSERT_GE(got.size(), 7u);
    EXPECT_EQ(got[0].rfind("HELO ", 0), 0u) << got[0];
    std::vector<std::string> envelope(got.begin() + 1, got.begin() + 7);
    EXPECT_EQ(envelope, (std::vector<std::string>{"MAIL FROM: <ann@lab.test>", "RCPT TO:<bob@lab.test>",
                                                  "RCPT TO:<carol@lab.test>", "RCPT TO:<dave@lab.test>",
                                                  "RCPT TO:<erin@lab.test>", "DATA"}));
    EXPECT_EQ(got.back(), "QUIT");

    auto messages = smtpMessages(got);
    ASSERT_EQ(messages.size(), 1u);
    const std::vector<std::string> &m = messages[0];
    // Six header lines, the blank line, five body lines and two signature lines. The fixed indexes
    // below depend on this count.
    ASSERT_EQ(m.size(), 14u);
    EXPECT_EQ(m[0], "To: bob@lab.test, carol@lab.test (Carol Sing)");
    EXPECT_EQ(m[1], "From: ann@lab.test (Ann Other)");
    EXPECT_EQ(m[2], "Subject: Hi  Bcc: mallory@evil.test") << "a line break in a field starts no header";
    EXPECT_EQ(m[3].rfind("Date: ", 0), 0u);
    // The cc header is rebuilt from the separate addresses, without the space and the tab, while
    // To keeps its text as typed.
    EXPECT_EQ(m[4], "cc: dave@lab.test,erin@lab.test");
    EXPECT_EQ(m[5].rfind("Message-ID: <ann.1.", 0), 0u) << "numbered by NEWS.ID: " << m[5];
    // "@lab.test>" is ten characters long; the part between it and the number is left open because
    // it is not fixed.
    EXPECT_EQ(m[5].substr(m[5].size() - 10), "@lab.test>");
    std::vector<std::string> rest(m.begin() + 6, m.end());
    // A leading dot is doubled, the line of 300 characters is cut to 255, and the signature
    // follows the body's empty last line.
    EXPECT_EQ(rest, (std::vector<std::string>{"", "..", "..hidden", "plain", std::string(255, 'x'), "", "-- ", "Ann"}));

    // mail.log is the message as sent, and "Outgoing Mail" got it.
    std::string log;
    // Rebuilt from the lines the server received, so the log must contain the doubled dots too.
    for (const std::string &line : m)
        log += line + "\r\n";
    EXPECT_EQ(dir.read("mail.log"), log);
    std::string copy = folderText("Outgoing Mail");
    EXPECT_NE(copy.find("\r\n..hidden\r\n"), std::string::npos) << copy;
    EXPECT_NE(copy.find(m[5]), std::string::npos);
    // Exactly one Subject line means that one copy was filed and that the line break in the
    // subject started no further header.
    EXPECT_EQ(countOf(copy, "\r\nSubject: "), 1);
}

TEST_F(SmtpFakeTest, ForwardAndBounceLeaveTheSignatureOutAndBounceSendsAsTheOriginalSender)
{
    dir.write("sig.txt", "SIGNATURE LINE\r\n");
    settings.signame = dir.file("sig.txt");
    Article bounced;
    bounced.from = "Zed Original <zed@far.test>";
    struct Case {
        MailMode mode;
        // Also tells the reply from the two forwarding modes in the lastForward check below.
        bool signature;
        std::string mailFrom, fromHeader;
    } cases[] = {
        {MailMode::reply, true, "MAIL FROM: <ann@lab.test>", "From: ann@lab.test (Ann Other)"},
        {MailMode::forward, false, "MAIL FROM: <ann@lab.test>", "From: ann@lab.test (Ann Other)"},
        {MailMode::bounce, false, "MAIL FROM: <zed@far.test>", "From: Zed Original <zed@far.test>"},
    };
    for (const Case &c : cases) {
        FakeNntpServer fake;
        smtpMessage(smtpGreet(fake), 1).answer("221 bye").start();
        pointAt(fake);
        MailDraft d = draft();
        d.mode = c.mode;
        d.to = "fwd@lab.test";
        // Set in all three modes, to show that only a bounce takes its sender from the article.
        // The article outlives the draft that points to it.
        d.bounced = &bounced;
        // Cleared so that an address remembered from the case before cannot pass for this one's.
        settings.lastForward.clear();
        ASSERT_TRUE(sendMail(d, store));
        ASSERT_TRUE(fake.waitFinished());
        std::vector<std::string> got = fake.received();
        // Index 0 is HELO, so index 1 is the envelope sender, which has to agree with the From
        // header checked below.
        EXPECT_EQ(got[1], c.mailFrom);
        auto m = smtpMessages(got);
        ASSERT_EQ(m.size(), 1u);
        EXPECT_EQ(m[0][1], c.fromHeader);
        EXPECT_EQ(has(m[0], "SIGNATURE LINE"), c.signature) << int(c.mode);
        // Forward and bounce remember the address for next time; a reply leaves the setting alone.
        EXPECT_EQ(settings.lastForward, c.signature ? "" : "fwd@lab.test");
    }
}

// Each refusal ends the send as failed, with nothing filed; before DATA is accepted the connection
// closes without QUIT, after it QUIT is sent.
TEST_F(SmtpFakeTest, RefusalsAndALostReplyFailTheSendAndFileNothing)
{
    struct Case {
        const char *what;
        std::function<void(FakeNntpServer &)> script;
        // Compared as a prefix, so "HELO" matches whatever host name follows it. Empty means that
        // the client sent nothing at all.
        std::string lastCommand;
        bool quit;
    } cases[] = {
        {"greeting", [](FakeNntpServer &f) { f.send("554 go away\r\n"); }, "", false},
        {"HELO", [](FakeNntpServer &f) { f.send("220 hi\r\n").answer("501 bad name"); }, "HELO", false},
        {"MAIL", [](FakeNntpServer &f) { smtpGreet(f).answer("550 no senders"); }, "MAIL FROM: <ann@lab.test>", false},
        {"second RCPT of three",
         [](FakeNntpServer &f) { smtpGreet(f).answer("250 ok").answer("250 ok").answer("550 no such user"); },
         "RCPT TO:<b@lab.test>", false},
        {"DATA",
         [](FakeNntpServer &f) { smtpGreet(f).answer("250 ok").answer("250 ok").answer("250 ok").answer("250 ok").answer("451 later"); },
         "DATA", false},
        {"final dot", [](FakeNntpServer &f) { smtpMessage(smtpGreet(f), 3, "552 too big").answer("221 bye"); }, "QUIT", true},
        {"drop after the final dot",
         [](FakeNntpServer &f) {
             // The four "250 ok" replies answer MAIL and three RCPTs, and "354 go" answers DATA.
             smtpGreet(f).answer("250 ok").answer("250 ok").answer("250 ok").answer("250 ok").answer("354 go");
             // Takes the message up to its final dot and closes without a reply. The client cannot
             // know whether the mail was accepted, and the send counts as failed.
             f.receiveData().closeNow();
         },
         ".", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeNntpServer fake;
        c.script(fake);
        fake.start();
        pointAt(fake);
        boxes.clear();
        MailDraft d = draft();
        d.to = "a@lab.test, b@lab.test, c@lab.test";
        EXPECT_FALSE(sendMail(d, store));
        ASSERT_TRUE(fake.waitFinished());
        std::vector<std::string> got = fake.received();
        if (c.lastCommand.empty()) {
            EXPECT_TRUE(got.empty());
        } else {
            ASSERT_FALSE(got.empty());
            EXPECT_EQ(got.back().substr(0, c.lastCommand.size()), c.lastCommand);
        }
        EXPECT_EQ(has(got, "QUIT"), c.quit);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Mail failed to be transmitted.");
        EXPECT_EQ(boxes[0].caption, "Mail Article");
        // Not even the folder may exist. As it is never removed in the loop, a copy filed in one
        // case would fail the later ones too.
        EXPECT_EQ(store.findFolder("Outgoing Mail"), -1);
    }
}

// Where the attachment goes: inside the body message while body and attachment stay within 900
// lines, else in numbered messages of at most 950 encoded lines each.
TEST_F(SmtpFakeTest, AttachmentInlineOrInNumberedMessages)
{
    // An encoded line carries 45 bytes, and three more lines are added: begin, the terminator and
    // end. 10000 bytes give 223 + 3 = 226 lines, so 600 body lines make 826 and stay inline, while
    // 700 make 926 and do not. 99991 bytes give 2223 + 3 = 2226 lines, split into 950, 950 and
    // 326.
    struct Case {
        size_t bodyLines, bytes;
        std::vector<size_t> encodedPerMessage;  // per message after the body's own (0: inline)
    } cases[] = {
        {600, 10000, {}},
        {700, 10000, {226}},
        {1, 99991, {950, 950, 326}},
        {1, 14, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.bodyLines) + " lines, " + std::to_string(c.bytes) + " bytes");
        std::string data;
        // Steps through the byte values by 7, which reaches all 256 of them in the larger files,
        // zero and line breaks included.
        for (size_t i = 0; i < c.bytes; ++i)
            data += char(i * 7 + 3);
        dir.write("file.bin", data);
        FakeNntpServer fake;
        smtpMessage(smtpGreet(fake), 1);
        // The numbered messages follow on the same connection, so each needs the replies for one
        // message but no new greeting.
        for (size_t i = 0; i < c.encodedPerMessage.size(); ++i)
            smtpMessage(fake, 1);
        fake.answer("221 bye").start();
        pointAt(fake);
        MailDraft d = draft(std::vector<std::string>(c.bodyLines, "body"));
        d.attachmentPath = dir.file("file.bin");
        ASSERT_TRUE(sendMail(d, store));
        ASSERT_TRUE(fake.waitFinished());
        auto messages = smtpMessages(fake.received());
        ASSERT_EQ(messages.size(), 1 + c.encodedPerMessage.size());
        // Collects the lines strictly between the markers: END is tested before a line is added
        // and BEGIN after, so neither marker is counted.
        auto encoded = [](const std::vector<std::string> &m) {
            std::vector<std::string> lines;
            bool in = false;
            for (const std::string &l : m) {
                if (l == "END--cut here--cut here----")
                    in = false;
                if (in)
                    lines.push_back(l);
                if (l == "BEGIN--cut here--cut here----")
                    in = true;
            }
            return lines;
        };
        if (c.encodedPerMessage.empty()) {
            std::vector<std::string> lines = encoded(messages[0]);
            // Adding 44 before dividing rounds up: 14 bytes give 58 / 45 = 1 data line, and 4
            // lines with the other three.
            ASSERT_EQ(lines.size(), (c.bytes + 44) / 45 + 3);
            EXPECT_EQ(lines.front().rfind("begin ", 0), 0u);
            // Dropping "begin" and the mode leaves the file name.
            EXPECT_EQ(afterFirstWord(afterFirstWord(lines.front())), "file.bin") << "the name without its directory";
            // A data line starts with the character for its byte count plus 32, and 14 + 32 = 46
            // is the dot. The last data line is third from the end, before the terminator and end.
            if (c.bytes % 45 == 14) {
                EXPECT_EQ(lines[lines.size() - 3].substr(0, 2), "..") << "a data line starting with . is stuffed";
            }
            EXPECT_TRUE(has(messages[0], "UUENCODED by Norvane"));
        } else {
            EXPECT_TRUE(encoded(messages[0]).empty());
            size_t parts = c.encodedPerMessage.size();
            for (size_t n = 1; n <= parts; ++n) {
                const auto &m = messages[n];
                EXPECT_EQ(m[2], "Subject: Greetings (part " + std::to_string(n) + " of " + std::to_string(parts) + ")");
                EXPECT_EQ(encoded(m).size(), c.encodedPerMessage[n - 1]);
                // For n = 1 the comparison is with the body message, so the first part cannot
                // reuse its identifier either.
                EXPECT_NE(messageId(m), messageId(messages[n - 1])) << "each message has an identifier of its own";
            }
            // The encoded data runs on across the parts, so "end" closes the last one.
            EXPECT_EQ(encoded(messages[parts]).back(), "end");
        }
        // The log holds the body message without the attachment.
        EXPECT_EQ(dir.read("mail.log").find("begin 644"), std::string::npos);
    }
}

TEST_F(SmtpFakeTest, AnUnreadableAttachmentEndsTheOpenMessageAndFailsTheSend)
{
    FakeNntpServer fake;
    // One full message is scripted because the body has gone out before the attachment fails to
    // open; the server still accepts what it got.
    smtpMessage(smtpGreet(fake), 1).answer("221 bye").start();
    pointAt(fake);
    MailDraft d = draft();
    d.attachmentPath = dir.file("missing.bin");
    EXPECT_FALSE(sendMail(d, store));
    ASSERT_TRUE(fake.waitFinished());
    auto messages = smtpMessages(fake.received());
    ASSERT_EQ(messages.size(), 1u);
    // The block is closed and the final dot sent, so the connection can end with QUIT although
    // sendMail returns false.
    EXPECT_EQ(messages[0].back(), "END--cut here--cut here----");
    EXPECT_EQ(fake.received().back(), "QUIT");
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("I/O error on open"), std::string::npos);
}

// A mail.log that cannot be written must not let an older one be filed as this mail.
TEST_F(SmtpFakeTest, WithoutAFreshMailLogNoCopyIsFiled)
{
    dir.write("mail.log", "To: old@lab.test\r\nSubject: an older mail\r\n\r\nold\r\n");
    // A directory where the log goes makes it impossible to create.
    std::filesystem::remove(dir.file("mail.log"));
    std::filesystem::create_directory(dir.file("mail.log"));
    // A file inside keeps the directory from being removed as an empty one to make room for the
    // log.
    dir.write("mail.log/keep", "x");
    FakeNntpServer fake;
    smtpMessage(smtpGreet(fake), 1).answer("221 bye").start();
    pointAt(fake);
    // Failing to keep a copy does not make the send fail; the user is told in a box instead.
    EXPECT_TRUE(sendMail(draft(), store)) << "the mail itself went out";
    ASSERT_TRUE(fake.waitFinished());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Unable to write mail.log"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(folderText("Outgoing Mail").find("Subject:"), std::string::npos);
}

TEST(SmtpReplyTest, CodesAndRecipientLists)
{
    // Leading spaces are skipped and the whole number must match, so "2500" is not 250. A reply
    // without a number does not match code 0 either.
    struct Reply {
        std::string reply;
        int code;
        bool is;
    } replies[] = {{"250 ok", 250, true},   {"  250 ok", 250, true}, {"2500 ok", 250, false},
                   {"251 ok", 250, false},  {"", 250, false},        {"599 Command time out", 250, false},
                   {"354", 354, true},      {"abc", 0, false}};
    for (const Reply &r : replies)
        EXPECT_EQ(smtpReplyIs(r.reply, r.code), r.is) << r.reply;

    // A comment in parentheses and a quoted name are dropped, an address in angle brackets is
    // taken out of them, and the empty entries after the last commas give no recipient.
    EXPECT_EQ(recipientAddresses("a@x, b@y (Bee), \"C c\" <c@z>,,"),
              (std::vector<std::string>{"a@x", "b@y", "c@z"}));
    EXPECT_TRUE(recipientAddresses("").empty());
}

} // namespace
