// Sending through the lab's Postfix into the Maildirs that its Dovecot serves, and fetching from
// there. Skipped outside the lab (nothing on 127.0.0.1:25 and :110, or no NORVANE_SERVERS_STATE).
// The two lab mailboxes belong to the tests under the ctest lock lab_mailboxes; each test empties
// them first.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "mail/send_mail.h"
#include "mail/smtp_exchange.h"
#include "mail/uu_decoder.h"
#include "net/connection/command_exchange.h"
#include "net/connection/tls_session.h"
#include "tests/unit/mailnet/mail_net_fixture.h"

namespace {

namespace fs = std::filesystem;

// Sends drafts with sendMail through the lab's SMTP server, waits for them in the recipients'
// Maildirs, fetches them with popFetch and compares the folder file with what was sent. The
// mailbox directories are read directly, so the state of the server is checked apart from what the
// client reports. SetUp leaves both mailboxes empty, and the exact counts in the tests rest on
// that. Settings, statuses, errors and log lines are shared by all steps of a test, which sets
// login and hosts before a step and clears the records where one step is judged alone.
class MailLabTest : public MailNetTest {
protected:
    void SetUp() override
    {
        MailNetTest::SetUp();
        // The skip comes before anything touches a mailbox and leaves SetUp at once. A skip or a
        // failed ASSERT here also keeps the test body from running.
        const char *state = std::getenv("NORVANE_SERVERS_STATE");
        if (!state || !loopbackPortOpen(25) || !loopbackPortOpen(110))
            GTEST_SKIP() << "needs the lab's Postfix on 127.0.0.1:25, Dovecot on :110 and NORVANE_SERVERS_STATE "
                            "(see tests/servers/README.md)";
        mailboxes = fs::path(state) / "data" / "mail";
        settings.smtpHost = "127.0.0.1";
        settings.popHost = "127.0.0.1";
        smtpPort = 25;
        popPort = 110;
        ASSERT_TRUE(store.createFolder("Incoming Mail"));
        for (const char *user : {"testuser", "testuser2"})
            ASSERT_TRUE(empty(user));
        tag = std::to_string(getTickCount());
    }

    // Sets the POP login only; sending has its own smtpUsername and smtpPassword. SetUp empties
    // testuser2 last and so leaves that user in the settings, which is why a test calls this
    // before it fetches for testuser.
    void login(const std::string &user)
    {
        settings.popUsername = user;
        settings.popPassword = user == "testuser" ? "testpass" : "testpass2";
    }

    // The messages waiting for the user, as the Maildir holds them.
    int waiting(const std::string &user)
    {
        int n = 0;
        // A Maildir delivery is written in tmp and moved to new once complete, so leaving tmp out
        // keeps half-written messages from being counted.
        for (const char *sub : {"new", "cur"}) {
            // With an error code, a directory that does not exist gives an empty iteration instead
            // of an exception.
            std::error_code ec;
            for (const auto &e : fs::directory_iterator(mailboxes / user / "Maildir" / sub, ec))
                if (e.path().filename().string()[0] != '.')
                    ++n;
        }
        return n;
    }
    bool delivered(const std::string &user, int count)
    {
        // The wait ends as soon as enough messages are there, and the second count rejects too
        // many: with count 2, a third message already in the mailbox makes this false.
        return waitUntil([&] { return waiting(user) >= count; }, 30) && waiting(user) == count;
    }

    // Fetches everything into a scratch store, which empties the mailbox through the server.
    bool empty(const std::string &user)
    {
        TempDir scratch;
        MailStore other(scratch.path());
        other.loadFolders();
        // The scratch directory stands in the settings only during the fetch. It is put back
        // before the result is returned, so a failed fetch does not leave the test with the wrong
        // directory.
        std::string saved = settings.mailDirectory;
        settings.mailDirectory = scratch.path();
        login(user);
        int stored = 0;
        // An empty text means that the fetch failed. A mailbox without mail still gives a text
        // ("You have no mail.") and so passes.
        bool ok = other.createFolder("Incoming Mail") && !popFetch(other, false, stored).empty();
        settings.mailDirectory = saved;
        return ok && waiting(user) == 0;
    }

    // The messages of a folder file, each as its lines (the separator line first).
    std::vector<std::vector<std::string>> messagesOf(const std::string &title)
    {
        std::vector<std::vector<std::string>> out;
        std::string text = folderText(title);
        // A missing folder gives an empty text: find returns npos, adding 2 wraps around to 1, and
        // 1 < 0 is false, so the loop is not entered and no messages come back.
        size_t at = text.find("\r\n") + 2;  // past the title line
        while (at < text.size()) {
            size_t end = text.find("\r\n", at);
            std::string line = text.substr(at, end - at);
            // A last line without a line end runs to the end of the text; the position then
            // becomes the size, which stops the loop.
            at = end == std::string::npos ? text.size() : end + 2;
            // This relies on the folder keeping a body line such as "From here on" as ">From here
            // on"; unquoted, it would be split off as a message of its own.
            if (line.rfind("From ", 0) == 0)
                out.emplace_back();
            if (!out.empty())
                out.back().push_back(line);
        }
        return out;
    }
    // Searches up to the first blank line, so text in the body cannot pass for a header. The name
    // is matched with its case, colon and space, and "(none)" tells a missing header from one with
    // an empty value.
    static std::string header(const std::vector<std::string> &message, const std::string &name)
    {
        for (const std::string &l : message) {
            if (l.empty())
                break;
            if (l.rfind(name, 0) == 0)
                return l.substr(name.size());
        }
        return "(none)";
    }
    // Everything after the first blank line, later blank lines included; a message without a blank
    // line has no body.
    static std::vector<std::string> body(const std::vector<std::string> &message)
    {
        auto blank = std::find(message.begin(), message.end(), std::string());
        return blank == message.end() ? std::vector<std::string>() : std::vector<std::string>(blank + 1, message.end());
    }

    MailDraft draft(const std::string &to, const std::string &subject, std::vector<std::string> body)
    {
        MailDraft d;
        d.to = to;
        d.subject = subject + " " + tag;
        d.body = std::move(body);
        return d;
    }

    // The lab's CA, and a server of the lab named by port on 127.0.0.1.
    void useTls(const std::string &caFile) { settings.tlsCaFile = caFile; }
    // To be called only after SetUp has passed: it skips the test when the variable is unset, and
    // a null pointer must not reach fs::path.
    std::string caFile() const { return (fs::path(std::getenv("NORVANE_SERVERS_STATE")) / "tls" / "ca.pem").string(); }
    // Port 0 gives the bare host, so that the port follows from the TLS mode, for example 465 for
    // sending with TLS from the first byte.
    static std::string at(int port) { return port ? "127.0.0.1:" + std::to_string(port) : "127.0.0.1"; }

    bool tlsShown() const
    {
        // Looks at every status since the list was last cleared, so a test clears it before the
        // step it wants to judge. The length check keeps size() - 6 from wrapping around on short
        // texts.
        return std::any_of(statuses.begin(), statuses.end(),
                           [](const std::string &t) { return t.size() > 6 && t.substr(t.size() - 6) == " (TLS)"; });
    }

    // No login line of any kind went out.
    void expectNoLoginLogged()
    {
        // A masked secret keeps its command word in the log ("PASS ********"), so the prefix still
        // gives a login away.
        for (const std::string &line : logLines)
            for (const char *command : {"USER ", "PASS ", "AUTH ", "MAIL FROM"})
                EXPECT_NE(line.rfind(command, 0), 0u) << line;
    }

    fs::path mailboxes;
    // Appended to each draft's subject, so that the subject checks tell this test's mail from any
    // other.
    std::string tag;
};

TEST_F(MailLabTest, ToCcAndBccReachEachMailboxAndFetchDeletesThem)
{
    // A line of a single dot would end the message in SMTP and POP3 if it were not dot-stuffed on
    // the way, and the other dotted lines would lose or gain a dot. "From here on" has to be
    // quoted in the folder file.
    const std::vector<std::string> text = {".", ".starts with a dot", "..two dots", "From here on", "plain"};
    MailDraft a = draft("testuser@lab.test", "with bcc", text);
    a.bcc = "testuser2@lab.test";
    ASSERT_TRUE(sendMail(a, store));
    MailDraft b = draft("testuser2@lab.test", "with cc", {"second"});
    b.cc = "Ann <testuser@lab.test>";
    ASSERT_TRUE(sendMail(b, store));
    // The streamed part is evaluated only when the check fails, so boxes[0] is not touched while
    // the list is empty.
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    ASSERT_TRUE(delivered("testuser", 2));
    ASSERT_TRUE(delivered("testuser2", 2));

    // Read-only leaves both on the server.
    login("testuser");
    int stored = 0;
    EXPECT_EQ(popFetch(store, true, stored), "2 of 2 articles retrieved.");
    EXPECT_EQ(waiting("testuser"), 2);
    // Then the fetch that deletes.
    EXPECT_EQ(popFetch(store, false, stored), "2 of 2 articles retrieved.");
    EXPECT_EQ(waiting("testuser"), 0);
    login("testuser2");
    EXPECT_EQ(popFetch(store, false, stored), "2 of 2 articles retrieved.");
    EXPECT_EQ(waiting("testuser2"), 0);

    auto messages = messagesOf("Incoming Mail");
    // Two from the read-only fetch of testuser, the same two again from the deleting fetch, and
    // two for testuser2.
    ASSERT_EQ(messages.size(), 6u);
    int bccCopies = 0;
    for (const auto &m : messages) {
        SCOPED_TRACE(header(m, "Subject: "));
        EXPECT_EQ(header(m, "X-status: "), "N");
        for (const std::string &l : m)
            EXPECT_NE(lowerCase(l.substr(0, 4)), "bcc:") << "Bcc never shows in a header";
        if (header(m, "Subject: ") == "with bcc " + tag) {
            EXPECT_EQ(header(m, "To: "), "testuser@lab.test");
            EXPECT_EQ(header(m, "cc: "), "(none)");
            std::vector<std::string> expected = text;
            expected[3] = ">From here on";  // as a folder keeps it
            EXPECT_EQ(body(m), expected);
            // Three of the six are "with bcc": two copies fetched for testuser and one for
            // testuser2. Only the last was delivered to the Bcc address, hence the count of 1
            // below.
            bccCopies += header(m, "Delivered-To: ") == "testuser2@lab.test";
        } else {
            EXPECT_EQ(header(m, "Subject: "), "with cc " + tag);
            // The draft's "Ann <" goes out without the space.
            EXPECT_EQ(header(m, "cc: "), "Ann<testuser@lab.test>");
            EXPECT_EQ(body(m), std::vector<std::string>{"second"});
        }
    }
    EXPECT_EQ(bccCopies, 1);
    auto outgoing = messagesOf("Outgoing Mail");
    // One copy is kept for each mail sent, however many recipients it had, in the order of
    // sending.
    ASSERT_EQ(outgoing.size(), 2u);
    EXPECT_EQ(header(outgoing[0], "Subject: "), "with bcc " + tag);
}

// 99991 bytes are 2222 full lines and one line of a single byte; with the begin, "`" and end lines
// that makes 2226 encoded lines, or parts of 950, 950 and 326. Together with the message that
// holds the text, four mails arrive.
TEST_F(MailLabTest, ASplitAttachmentArrivesAsNumberedMessagesThatDecode)
{
    std::string data;
    for (size_t i = 0; i < 99991; ++i)
        data += char((i * 131 + i / 256) & 0xff);
    dir.write("payload.bin", data);
    MailDraft d = draft("testuser@lab.test", "split", {"see the parts"});
    d.attachmentPath = dir.file("payload.bin");
    ASSERT_TRUE(sendMail(d, store));
    ASSERT_TRUE(delivered("testuser", 4));
    login("testuser");
    int stored = 0;
    EXPECT_EQ(popFetch(store, false, stored), "4 of 4 articles retrieved.");

    // The parts may be delivered in any order, so they are looked up by subject and fed to the
    // decoder by number.
    std::map<std::string, std::vector<std::string>> bySubject;
    for (auto &m : messagesOf("Incoming Mail"))
        bySubject[header(m, "Subject: ")] = m;
    // Two messages with the same subject would share one entry, so a size of 4 also shows that no
    // part came twice.
    ASSERT_EQ(bySubject.size(), 4u);
    ASSERT_TRUE(bySubject.count("split " + tag));
    TempDir out;
    UuDecoder decoder;
    decoder.start(out.path());
    for (int n = 1; n <= 3; ++n) {
        std::string subject = "split " + tag + " (part " + std::to_string(n) + " of 3)";
        ASSERT_TRUE(bySubject.count(subject)) << subject;
        for (const std::string &line : body(bySubject[subject]))
            decoder.feedLine(line);
        decoder.endArticle();
    }
    decoder.finish();
    EXPECT_EQ(decoder.errorText, "");
    EXPECT_EQ(out.read("payload.bin"), data);
}

// One refused address stops the whole mail, so testuser, who would have been accepted, must not
// get it either.
TEST_F(MailLabTest, ARefusedRecipientSendsNothing)
{
    MailDraft d = draft("testuser@lab.test, nobody@lab.test", "refused", {"never"});
    EXPECT_FALSE(sendMail(d, store));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Mail failed to be transmitted.");
    EXPECT_EQ(store.findFolder("Outgoing Mail"), -1);
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [](const std::string &s) { return s.rfind("550", 0) == 0; }));
    // Give a wrongly accepted mail the time to arrive before looking.
    MailDraft probe = draft("testuser@lab.test", "probe", {"after"});
    ASSERT_TRUE(sendMail(probe, store));
    // If the refused mail had gone out too, two messages would be waiting and the exact count
    // would fail.
    ASSERT_TRUE(delivered("testuser", 1));
}

// Messages a reader marked read ("Status: RO") stay on the server and are skipped, on each
// read-only fetch; the unread one is fetched and stays too.
TEST_F(MailLabTest, ReadOnlyFetchSkipsReadMessages)
{
    // The messages are sent line by line through SmtpExchange because the test has to place a
    // Status line in the header itself.
    TcpConnection connection;
    ASSERT_TRUE(connection.open(loopbackAddress(), 25));
    SmtpExchange smtp(connection);
    ASSERT_TRUE(smtp.greet("client.lab.test"));
    // One read, one unread and one read in lower case, which shows that the header is recognised
    // whatever its case.
    for (const char *status : {"Status: RO", "", "status: ro"}) {
        ASSERT_TRUE(smtp.envelope("ann@lab.test", {"testuser@lab.test"}));
        smtp.sendLine("From: ann@lab.test");
        smtp.sendLine("Subject: " + std::string(*status ? "read " : "unread ") + tag);
        // Sending the empty string would put a blank line here and end the header early.
        if (*status)
            smtp.sendLine(status);
        smtp.sendLine("");
        smtp.sendLine("text");
        ASSERT_TRUE(smtp.endMessage());
    }
    smtp.quit();
    connection.close();
    ASSERT_TRUE(delivered("testuser", 3));

    login("testuser");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        int stored = 0;
        EXPECT_EQ(popFetch(store, true, stored), "1 of 3 articles retrieved.");
        EXPECT_EQ(waiting("testuser"), 3);
    }
    auto messages = messagesOf("Incoming Mail");
    // Nothing on the server records a read-only fetch, so each of the two rounds stores the same
    // unread message again.
    ASSERT_EQ(messages.size(), 2u);
    for (const auto &m : messages)
        EXPECT_EQ(header(m, "Subject: "), "unread " + tag);
}

TEST_F(MailLabTest, AWrongPasswordStoresNothing)
{
    ASSERT_TRUE(sendMail(draft("testuser@lab.test", "waiting", {"x"}), store));
    ASSERT_TRUE(delivered("testuser", 1));
    settings.popUsername = "testuser";
    settings.popPassword = "wrong-pw";
    // fetchMail is used here instead of popFetch because the message box shown to the user is part
    // of what is checked.
    FetchOutcome outcome = fetchMail(store);
    EXPECT_EQ(outcome.text, "");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Error retrieving mail");
    EXPECT_TRUE(messagesOf("Incoming Mail").empty());
    EXPECT_EQ(waiting("testuser"), 1);
    // The login was really tried, and the password is masked in the log.
    EXPECT_TRUE(logged("PASS ********"));
}

// Each way of securing each server moves mail: sent over 465, over 25 with STARTTLS and over
// the submission port 587 with STARTTLS and a login, then fetched over 995 (read-only, so that
// the mail stays) and over 110 with STLS (deleting it).
TEST_F(MailLabTest, MailTravelsOverEveryKindOfTls)
{
    useTls(caFile());
    struct Send {
        const char *what;
        TlsMode mode;
        int port;  // 0: the mode's own
        std::string username;
    } sends[] = {
        {"465", TlsMode::tls, 0, ""},
        {"25 STARTTLS", TlsMode::starttls, 0, ""},
        {"587 STARTTLS and AUTH", TlsMode::starttls, 587, "testuser"},
    };
    for (const Send &s : sends) {
        SCOPED_TRACE(s.what);
        smtpPort = 25;
        settings.smtpHost = at(s.port);
        settings.smtpTls = s.mode;
        settings.smtpUsername = s.username;
        settings.smtpPassword = s.username.empty() ? "" : "testpass";
        // Otherwise the " (TLS)" status of the send before would satisfy the check for this one.
        statuses.clear();
        ASSERT_TRUE(sendMail(draft("testuser@lab.test", s.what, {"sent over " + std::string(s.what)}), store));
        EXPECT_TRUE(tlsShown());
        // The log is not cleared between the sends, so the row with a login has to stay last: a
        // row without one after it would still find the AUTH line.
        EXPECT_EQ(loggedPart("AUTH PLAIN ********"), !s.username.empty());
    }
    EXPECT_TRUE(boxes.empty()) << boxes[0].text;
    ASSERT_TRUE(delivered("testuser", 3));

    login("testuser");
    settings.popHost = at(0);
    settings.popTls = TlsMode::tls;
    int stored = 0;
    statuses.clear();
    EXPECT_EQ(popFetch(store, true, stored), "3 of 3 articles retrieved.");
    EXPECT_TRUE(tlsShown());
    EXPECT_EQ(waiting("testuser"), 3);
    settings.popTls = TlsMode::starttls;
    EXPECT_EQ(popFetch(store, false, stored), "3 of 3 articles retrieved.");
    EXPECT_EQ(waiting("testuser"), 0);
    EXPECT_TRUE(logged("STLS"));

    auto messages = messagesOf("Incoming Mail");
    // Three from the read-only fetch and the same three from the deleting one, so each subject
    // occurs twice.
    ASSERT_EQ(messages.size(), 6u);
    std::map<std::string, int> bySubject;
    for (const auto &m : messages)
        ++bySubject[header(m, "Subject: ")];
    for (const Send &s : sends)
        EXPECT_EQ(bySubject[std::string(s.what) + " " + tag], 2) << s.what;
}

// Certificates that must not be trusted, servers that do not offer STARTTLS and a refused login:
// each refused with its message, no login line sent, no mail sent or fetched.
TEST_F(MailLabTest, BadCertificatesMissingStartTlsAndARefusedLoginAreRefused)
{
    useTls(caFile());
    // Sent before the refusals, so that a fetch which wrongly got through would have a message to
    // take and delete.
    ASSERT_TRUE(sendMail(draft("testuser@lab.test", "waiting", {"x"}), store));
    ASSERT_TRUE(delivered("testuser", 1));
    login("testuser");
    // Each port is a lab server with one defect, and the error is compared only as a prefix, since
    // a text like that of the refused login goes on with the server's own words after 535.
    struct Case {
        bool pop;
        TlsMode mode;
        int port;
        std::string error;
    } cases[] = {
        {true, TlsMode::tls, 9951, tlsExpiredText},
        {true, TlsMode::tls, 9952, tlsNameMismatchText},
        {true, TlsMode::tls, 9953, tlsNotTrustedText},
        {true, TlsMode::starttls, 1110, noStartTlsText},
        {false, TlsMode::tls, 4651, tlsExpiredText},
        {false, TlsMode::tls, 4652, tlsNameMismatchText},
        {false, TlsMode::tls, 4653, tlsNotTrustedText},
        {false, TlsMode::starttls, 2525, noStartTlsText},
        {false, TlsMode::starttls, 587, "The mail server refused the login of testuser: 535"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.pop ? "POP3 " : "SMTP ") + std::to_string(c.port));
        // The checks below look at the last error, the number of boxes and the whole log, so
        // nothing may remain from the case before.
        errors.clear();
        boxes.clear();
        logLines.clear();
        if (c.pop) {
            settings.popHost = at(c.port);
            settings.popTls = c.mode;
            int stored = 0;
            EXPECT_EQ(popFetch(store, false, stored), "");
            EXPECT_EQ(stored, 0);
            expectNoLoginLogged();
        } else {
            settings.smtpHost = at(c.port);
            settings.smtpTls = c.mode;
            settings.smtpUsername = "testuser";
            // Everywhere but on 587 the password is the right one, so the refusal comes from the
            // certificate or the missing STARTTLS and not from the login.
            settings.smtpPassword = c.port == 587 ? "wrong-pw" : "testpass";
            EXPECT_FALSE(sendMail(draft("testuser@lab.test", "refused", {"never"}), store));
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Mail failed to be transmitted.");
            // On 587 the session is good and the login does go out before it is refused, so there
            // only MAIL FROM must be absent.
            if (c.port != 587)
                expectNoLoginLogged();
            for (const std::string &line : logLines)
                EXPECT_NE(line.rfind("MAIL FROM", 0), 0u) << line;
        }
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.back().substr(0, c.error.size()), c.error) << errors.back();
    }
    EXPECT_TRUE(messagesOf("Incoming Mail").empty());
    // The mail waiting before is still the only one: nothing refused went out.
    settings.popHost = at(0);
    settings.popTls = TlsMode::tls;
    int stored = 0;
    // Exactly one message also shows that the nine refusals neither deleted the waiting mail nor
    // delivered another.
    EXPECT_EQ(popFetch(store, false, stored), "1 of 1 articles retrieved.");
}

} // namespace
