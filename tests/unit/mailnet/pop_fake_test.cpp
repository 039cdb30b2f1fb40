// Fetching mail against a scripted POP3 peer: what is stored and how, when a message is deleted
// on the server, read-only mode, login failures and a server lost in the middle of a message.

#include <gtest/gtest.h>

#include <filesystem>

#include "core/busy.h"

#include "mail/pop_fetch.h"
#include "mail/pop_message.h"
#include "mail/pop_reply.h"
#include "tests/fakes/mail_scripts.h"
#include "tests/unit/mailnet/mail_net_fixture.h"

namespace {

// Runs fetches against a FakeNntpServer whose replies are scripted in advance, then compares the
// commands it received, the message boxes, the status lines and the folder text. Tests that need a
// server keep one order: script the replies, start the fake, point the settings at its port,
// fetch, wait for the script to finish, and only then read received(). An answer() does not name
// the command it belongs to, so the script has to follow the client's order exactly.
class PopFakeTest : public MailNetTest {
protected:
    void SetUp() override
    {
        MailNetTest::SetUp();
        // A fatal failure in SetUp keeps gtest from running the test body, so no test here fetches
        // into a store that lacks the folder.
        ASSERT_TRUE(store.createFolder("Incoming Mail"));
        settings.popUsername = "ann";
        settings.popPassword = "testpass";
    }
    // Host and port share one setting, and the status lines quote it whole, so expected status
    // texts are built from settings.popHost.
    void pointAt(const FakeNntpServer &fake) { settings.popHost = "127.0.0.1:" + std::to_string(fake.port()); }

    // Gives the lines of a message without line ends: four header lines, the blank line, one body
    // line naming the subject, then the extra lines. Tests rely on these positions; index 3, for
    // example, is the Subject line.
    static std::vector<std::string> mail(const std::string &subject, std::vector<std::string> extra = {})
    {
        std::vector<std::string> lines = {"Return-Path: <bob@lab.test>", "From: Bob Sender <bob@lab.test>",
                                          "Date: Tue, 1 Feb 1994 10:00:00 GMT", "Subject: " + subject, ""};
        lines.push_back("Text of " + subject + ".");
        for (std::string &l : extra)
            lines.push_back(std::move(l));
        return lines;
    }
};

TEST_F(PopFakeTest, EveryMessageStoredAsItWasSentThenDeleted)
{
    // The extra lines cover three body rules: a doubled dot as it looks on the wire, a line that
    // could pass for a message separator, and one too long to be read in one piece.
    std::vector<std::string> first = mail("one", {"..leading dot", "From the start of a line", std::string(400, 'w')});
    // Goes between Date and Subject, so the check below can tell that the mark is changed in its
    // own place and not moved to the end of the header.
    first.insert(first.begin() + 3, "X-status: R");
    std::vector<std::string> second = mail("two");
    FakeNntpServer fake;
    popLogin(fake).answer("+OK 2 900");
    // popData's text ends with a line break, while answer() takes its text without the last one,
    // as the one-line replies show; the final two characters are therefore cut.
    fake.answer(popData(first).substr(0, popData(first).size() - 2));
    fake.answer(popData(second).substr(0, popData(second).size() - 2));
    // Both deletion replies come after both messages, since two messages are too few to force a
    // flush between them.
    fake.answer("+OK deleted").answer("+OK deleted").answer("+OK bye").start();
    pointAt(fake);

    FetchOutcome outcome = fetchMail(store);
    ASSERT_TRUE(fake.waitFinished());
    EXPECT_EQ(outcome.stored, 2);
    EXPECT_EQ(outcome.text, "2 of 2 articles retrieved.");
    // Asserted, not just expected, because the next lines index boxes[0].
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "2 of 2 articles retrieved.");
    EXPECT_EQ(boxes[0].caption, "Fetch Mail");
    EXPECT_TRUE(prompts.empty()) << "a stored password is not asked for";
    std::string host = settings.popHost;
    ASSERT_GE(statuses.size(), 4u);
    // Only the first four entries are compared; commands such as "RETR 1" reach the status line as
    // well and would follow them.
    EXPECT_EQ(std::vector<std::string>(statuses.begin(), statuses.begin() + 4),
              (std::vector<std::string>{"Looking up " + host, "Connecting to POP host " + host + " (127.0.0.1)",
                                        "Connected to POP host " + host + " (127.0.0.1)", "+OK fake POP3 ready"}));
    // The DELEs follow the flush of the messages' appends.
    EXPECT_EQ(fake.received(), (std::vector<std::string>{"USER ann", "PASS testpass", "STAT", "RETR 1", "RETR 2",
                                                         "DELE 1", "DELE 2", "QUIT"}));
    // The log shows that a password was sent but masks it, while the server did receive the real
    // one.
    EXPECT_TRUE(logged("PASS ********"));

    std::string folder = folderText("Incoming Mail");
    // The separator line is made from the first word of the From header's value, "Bob", and the
    // whole value of the Date header.
    EXPECT_EQ(countOf(folder, "\nFrom Bob Tue, 1 Feb 1994 10:00:00 GMT\r\n"), 2) << folder.substr(0, 80);
    EXPECT_NE(folder.find("\r\nX-status: N\r\nSubject: one\r\n"), std::string::npos) << "a fetched message is new";
    EXPECT_EQ(folder.find("X-status: R"), std::string::npos);
    EXPECT_NE(folder.find("\r\n.leading dot\r\n"), std::string::npos) << "dot-stuffing undone";
    // The ">" keeps a body line from being taken for the "From " line that starts the next message
    // in the folder.
    EXPECT_NE(folder.find("\r\n>From the start of a line\r\n"), std::string::npos);
    EXPECT_NE(folder.find("\r\n" + std::string(400, 'w') + "\r\n"), std::string::npos) << "a long line stays whole";
    // The second message came without a status line, so one is added as the last header line,
    // directly before the blank line.
    EXPECT_NE(folder.find("Subject: two\r\nX-status: N\r\n\r\nText of two.\r\n"), std::string::npos);
    EXPECT_EQ(countOf(folder, "X-status: N"), 2) << "a header without one gets it";

    // Scanning the folder again must find two messages, so the quoted "From " line has not split
    // the first one.
    store.scanFolder();
    EXPECT_EQ(store.items.count(), 2);
}

// The second of three messages fails: the first is stored and, while the server still listens,
// deleted before QUIT; the second and third are neither stored nor deleted, and the fetch reports
// its failure. A server lost in the middle of a message gets no DELE, and keeps the first too,
// since only QUIT would have made its deletions take effect.
TEST_F(PopFakeTest, TheSecondOfThreeMessagesFails)
{
    struct Case {
        const char *what;
        // Continues the script from the reply to "RETR 2", and has to include replies for the
        // commands listed in after.
        std::function<void(FakeNntpServer &)> second;
        std::vector<std::string> after;  // what the client sent after "RETR 2"
    } cases[] = {
        {"refused", [](FakeNntpServer &f) { f.answer("-ERR no such message").answer("+OK deleted").answer("+OK bye"); },
         {"DELE 1", "QUIT"}},
        {"lost mid-message",
         [](FakeNntpServer &f) {
             // The header is complete and the text breaks off inside a line with no final dot, so
             // the client already holds "Subject: two" when the connection closes. None of it may
             // reach the folder.
             f.receive().send("+OK\r\nFrom: Carl <carl@lab.test>\r\nSubject: two\r\n\r\nhalf of a lin").closeNow();
         },
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts with an empty folder; otherwise the first message left by the case
        // before would satisfy the search for "Subject: one".
        if (store.findFolder("Incoming Mail") >= 0) {
            ASSERT_TRUE(store.deleteFolder(store.findFolder("Incoming Mail")));
        }
        ASSERT_TRUE(store.createFolder("Incoming Mail"));
        FakeNntpServer fake;
        // Three messages are announced but none is scripted after the second, because the fetch
        // must not ask for a third.
        popLogin(fake).answer("+OK 3 900");
        std::string one = popData(mail("one"));
        fake.answer(one.substr(0, one.size() - 2));
        c.second(fake);
        fake.start();
        pointAt(fake);
        boxes.clear();

        FetchOutcome outcome = fetchMail(store);
        ASSERT_TRUE(fake.waitFinished());
        // An empty text stands for failure, yet stored still counts the message that was filed
        // before it.
        EXPECT_TRUE(outcome.text.empty());
        EXPECT_EQ(outcome.stored, 1);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Error retrieving mail");
        std::vector<std::string> expected = {"USER ann", "PASS testpass", "STAT", "RETR 1", "RETR 2"};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(fake.received(), expected);
        std::string folder = folderText("Incoming Mail");
        EXPECT_NE(folder.find("Subject: one"), std::string::npos);
        EXPECT_EQ(folder.find("Subject: two"), std::string::npos);
        EXPECT_EQ(folder.find("half of a lin"), std::string::npos);
    }
}

// Deletions wait for a flush, but not for long: at most 64 messages are held back.
TEST_F(PopFakeTest, DeletesFollowEachRunOfFlushedMessages)
{
    // Six more than the limit of 64, so there is one full run and one short run that is flushed at
    // the end of the fetch.
    const int count = 70;
    FakeNntpServer fake;
    popLogin(fake).answer("+OK " + std::to_string(count) + " 99999");
    std::vector<std::string> expected = {"USER ann", "PASS testpass", "STAT"};
    // Adds one run to the script and to the expected commands together: the RETRs from first to
    // last, then the DELEs in the same order. run(1, 64) gives 128 commands and run(65, 70) gives
    // 12; with the three login commands and QUIT the server should receive 144.
    auto run = [&](int from, int to) {
        for (int i = from; i <= to; ++i) {
            std::string m = popData(mail("number " + std::to_string(i)));
            fake.answer(m.substr(0, m.size() - 2));
            expected.push_back("RETR " + std::to_string(i));
        }
        for (int i = from; i <= to; ++i) {
            fake.answer("+OK deleted");
            expected.push_back("DELE " + std::to_string(i));
        }
    };
    run(1, 64);
    run(65, count);
    fake.answer("+OK bye").start();
    expected.push_back("QUIT");
    pointAt(fake);
    int stored = 0;
    // Calls popFetch directly, which returns the summary text and reports the count through its
    // last argument.
    EXPECT_EQ(popFetch(store, false, stored), "70 of 70 articles retrieved.");
    ASSERT_TRUE(fake.waitFinished());
    EXPECT_EQ(fake.received(), expected);
    EXPECT_EQ(countOf(folderText("Incoming Mail"), "\nSubject: number "), count);
}

// Cancel takes effect between messages: the one being fetched is stored and deleted, no further
// one is asked for, and the fetch ends as a success with what it stored.
TEST_F(PopFakeTest, CancelStopsAfterTheMessageInHand)
{
    FakeNntpServer fake;
    popLogin(fake).answer("+OK 3 900");
    std::string one = popData(mail("one"));
    // Nothing is scripted for a second RETR. If the client asked for one, it would get "+OK
    // deleted" as its reply and the command would appear in received().
    fake.answer(one.substr(0, one.size() - 2)).answer("+OK deleted").answer("+OK bye").start();
    pointAt(fake);
    // The hook records each status itself before it looks for the one that triggers the cancel.
    statusHook = [this](const std::string &t) {
        statuses.push_back(t);
        if (t == "RETR 1")
            abortRequested = true;  // the busy dialog's Cancel, pressed while the message comes in
    };
    FetchOutcome outcome = fetchMail(store);
    // Lowered before the ASSERT, which leaves the test on failure, so the request cannot stay
    // raised.
    abortRequested = false;
    ASSERT_TRUE(fake.waitFinished());
    // A cancelled fetch gives the normal summary, with the announced number as the total, and not
    // the empty text of a failure.
    EXPECT_EQ(outcome.text, "1 of 3 articles retrieved.");
    EXPECT_EQ(fake.received(), (std::vector<std::string>{"USER ann", "PASS testpass", "STAT", "RETR 1", "DELE 1", "QUIT"}));
    EXPECT_EQ(countOf(folderText("Incoming Mail"), "Subject: one"), 1);
}

// A line break typed into the user name or password stays inside its command.
TEST_F(PopFakeTest, NoCommandSmuggledInThroughTheLogin)
{
    // CR and LF each become one space: "\r\n" in the name leaves two spaces before DELE, and the
    // single "\n" in the password leaves one. A break sent as it is would end the USER command and
    // make the rest a command of its own.
    settings.popUsername = "ann\r\nDELE 1";
    settings.popPassword = "testpass\nDELE 2";
    FakeNntpServer fake;
    popLogin(fake).answer("+OK 0 0").answer("+OK bye").start();
    pointAt(fake);
    EXPECT_EQ(fetchMail(store).text, "You have no mail.");
    ASSERT_TRUE(fake.waitFinished());
    EXPECT_EQ(fake.received(), (std::vector<std::string>{"USER ann  DELE 1", "PASS testpass DELE 2", "STAT", "QUIT"}));
}

// A message whose append fails stays on the server: no DELE for it, and the fetch stops there.
TEST_F(PopFakeTest, NoDeleteWithoutTheAppend)
{
    struct Case {
        const char *what;
        // Runs after the folder is known to exist and before the fetch, so the login and RETR
        // succeed and only the append can fail.
        std::function<void()> breakFolder;
    } cases[] = {
        {"no Incoming Mail", [this] { ASSERT_TRUE(store.deleteFolder(store.findFolder("Incoming Mail"))); }},
        {"folder file unwritable",
         [this] {
             std::string path = store.pathOf(*store.folders.at(store.findFolder("Incoming Mail")));
             // The file has to go first, since a directory cannot be created over it. A directory
             // under that name cannot be opened for appending.
             std::filesystem::remove(path);
             std::filesystem::create_directory(path);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The first case deletes the folder, and the second needs it back to look up its path.
        if (store.findFolder("Incoming Mail") < 0) {
            ASSERT_TRUE(store.createFolder("Incoming Mail"));
        }
        c.breakFolder();
        FakeNntpServer fake;
        popLogin(fake).answer("+OK 2 900");
        std::string one = popData(mail("one"));
        fake.answer(one.substr(0, one.size() - 2)).answer("+OK bye").start();
        pointAt(fake);
        // Starts at -1 so that the 0 expected below must have been written by popFetch.
        int stored = -1;
        EXPECT_EQ(popFetch(store, false, stored), "");
        ASSERT_TRUE(fake.waitFinished());
        EXPECT_EQ(stored, 0);
        // The failure is local and the connection still works, so the client leaves with QUIT;
        // "RETR 2" is missing although two messages were announced.
        EXPECT_EQ(fake.received(), (std::vector<std::string>{"USER ann", "PASS testpass", "STAT", "RETR 1", "QUIT"}));
    }
}

// For each message the client asks for the header with "TOP n 0" and sends RETR only if no line
// there is a read mark. Messages 1 and 3 carry the mark in different letter case, so only message
// 2 is stored.
TEST_F(PopFakeTest, ReadOnlySkipsReadMessagesAndDeletesNothing)
{
    FakeNntpServer fake;
    popLogin(fake).answer("+OK 3 900");
    // Turns header lines into the reply to a TOP command, with the last line break cut as for a
    // whole message.
    auto top = [](std::vector<std::string> header) {
        std::string d = popData(header);
        return d.substr(0, d.size() - 2);
    };
    fake.answer(top({"From: a@lab.test", "STATUS: Ro", "Subject: read before"}));
    // Starts with "Status" and contains "ro", but lacks the exact "Status: RO" beginning, so the
    // message counts as unread.
    fake.answer(top({"From: a@lab.test", "Subject: new", "Status-Text: ro is no mark"}));
    std::string two = popData(mail("new"));
    fake.answer(two.substr(0, two.size() - 2));
    fake.answer(top({"From: a@lab.test", "Status: RO"}));
    fake.answer("+OK bye").start();
    pointAt(fake);
    settings.popReadonly = 1;

    FetchOutcome outcome = fetchMail(store);
    ASSERT_TRUE(fake.waitFinished());
    EXPECT_EQ(outcome.text, "1 of 3 articles retrieved.");
    // "RETR 2" stands between two TOPs: each message is decided and fetched before the next header
    // is asked for.
    EXPECT_EQ(fake.received(), (std::vector<std::string>{"USER ann", "PASS testpass", "STAT", "TOP 1 0", "TOP 2 0",
                                                         "RETR 2", "TOP 3 0", "QUIT"}));
    std::string folder = folderText("Incoming Mail");
    EXPECT_NE(folder.find("Subject: new"), std::string::npos);
    EXPECT_EQ(folder.find("read before"), std::string::npos);
}

// Login and STAT failures store nothing and say so; STAT 0 only reaches the status line.
TEST_F(PopFakeTest, LoginFailuresAndAnEmptyMailbox)
{
    // The script holds what comes before the reply to QUIT, sent is the full command list, and an
    // empty text marks a case that must fail.
    struct Case {
        const char *what;
        std::function<void(FakeNntpServer &)> script;
        std::vector<std::string> sent;
        std::string text;
    } cases[] = {
        {"greeting", [](FakeNntpServer &f) { f.send("-ERR busy\r\n"); }, {"QUIT"}, ""},
        {"USER", [](FakeNntpServer &f) { f.send("+OK hi\r\n").answer("-ERR who"); }, {"USER ann", "QUIT"}, ""},
        {"PASS",
         [](FakeNntpServer &f) { f.send("+OK hi\r\n").answer("+OK").answer("-ERR [AUTH] Authentication failed."); },
         {"USER ann", "PASS testpass", "QUIT"},
         ""},
        {"STAT", [](FakeNntpServer &f) { popLogin(f).answer("-ERR no"); }, {"USER ann", "PASS testpass", "STAT", "QUIT"}, ""},
        {"+OKAY is no +OK", [](FakeNntpServer &f) { f.send("+OKAY hi\r\n"); }, {"QUIT"}, ""},
        {"no mail", [](FakeNntpServer &f) { popLogin(f).answer("+OK 0 0"); }, {"USER ann", "PASS testpass", "STAT", "QUIT"},
         "You have no mail."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeNntpServer fake;
        c.script(fake);
        // The goodbye is added for every case, because the client sends QUIT even after a refused
        // greeting.
        fake.answer("+OK bye").start();
        pointAt(fake);
        // Boxes and statuses pile up over the loop, and the checks below concern one fetch only.
        boxes.clear();
        statuses.clear();
        FetchOutcome outcome = fetchMail(store);
        ASSERT_TRUE(fake.waitFinished());
        EXPECT_EQ(fake.received(), c.sent);
        EXPECT_EQ(outcome.text, c.text);
        EXPECT_EQ(outcome.stored, 0);
        if (c.text.empty()) {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].text, "Error retrieving mail");
        } else {
            EXPECT_TRUE(boxes.empty());
            // The text must be the last status, so nothing may be shown after it.
            EXPECT_EQ(statuses.back(), c.text);
        }
    }
}

// With no stored password the user is asked for one, which serves that fetch only.
TEST_F(PopFakeTest, PasswordPromptForOneFetchAndCancel)
{
    settings.popPassword.clear();
    cancelPrompt = true;
    // No server is running yet; the cancelled prompt has to stop the fetch before it looks up a
    // host.
    FetchOutcome outcome = fetchMail(store);
    // ran tells a cancelled prompt from a failed fetch, which has an empty text too.
    EXPECT_FALSE(outcome.ran);
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].text, "Enter Password");
    EXPECT_EQ(prompts[0].caption, "POP password");
    EXPECT_TRUE(statuses.empty()) << "a cancelled prompt starts nothing";

    cancelPrompt = false;
    // The second round would find a password remembered from the first. One cancelled and two
    // answered prompts make the three counted at the end.
    for (int round = 0; round < 2; ++round) {
        FakeNntpServer fake;
        popLogin(fake).answer("+OK 0 0").answer("+OK bye").start();
        pointAt(fake);
        outcome = fetchMail(store);
        ASSERT_TRUE(fake.waitFinished());
        EXPECT_EQ(outcome.text, "You have no mail.");
        EXPECT_TRUE(has(fake.received(), "PASS secret"));
        EXPECT_EQ(settings.popPassword, "") << "the typed password is not kept";
    }
    EXPECT_EQ(prompts.size(), 3u) << "each fetch asks again";
}

TEST(PopReplyTest, OkWordCountAndReadMark)
{
    // The reply must start with "+OK" in capitals, followed by a space or nothing. The count is 0
    // for a refused reply, a missing number or a negative one, and extra spaces before the number
    // are skipped, so "+OK  12" gives 12.
    struct Case {
        std::string reply;
        bool ok;
        long count;
    } cases[] = {{"+OK 3 4500", true, 3}, {"+OK", true, 0},       {"+OK -2 0", true, 0}, {"+OKAY 3", false, 0},
                 {"-ERR 3", false, 0},   {" +OK 3", false, 0},    {"", false, 0},        {"+ok 3", false, 0},
                 {"+OK  12", true, 12}};
    for (const Case &c : cases) {
        EXPECT_EQ(popReplyOk(c.reply), c.ok) << c.reply;
        EXPECT_EQ(popMessageCount(c.reply), c.count) << c.reply;
    }
    // Only the beginning of the line is compared, without regard to case, so "ROX" passes. The
    // single space after the colon is required, and nothing may stand before "Status".
    for (const char *line : {"Status: RO", "status: ro", "STATUS: ROX"})
        EXPECT_TRUE(popReadMark(line)) << line;
    for (const char *line : {"Status: R", "X-Status: RO", " Status: RO", "Status:RO"})
        EXPECT_FALSE(popReadMark(line)) << line;
}

} // namespace

namespace {

// Pieces of the server's lines: only a piece that starts a line is looked at, so a long line's
// later pieces keep their dots and "From ", and a long X-status line goes whole.
TEST(PopMessageReaderTest, PiecesOfLongLines)
{
    struct Piece {
        std::string text;
        // True when the piece ends its line; after a false one, the next piece continues the same
        // line.
        bool complete;
    };
    PopMessageReader reader;
    std::string out;
    // The first piece is 255 characters long, ten for the name and 245 for the value. It becomes
    // "X-status: N", and its continuation is dropped with the rest of the old value. The empty
    // piece ends the header, after which "From " at the start of a line gets its ">".
    std::vector<Piece> pieces = {
        {"X-status: " + std::string(245, 'R'), false}, {"..still the status line", true},
        {"From: Dee <dee@lab.test>", true},           {"From: second <no@lab.test>", true},
        {"", true},                                    {"..one dot", true},
        {std::string(255, 'b'), false},                {"From inside a line", false},
        {"..kept", true},                              {"From here", true},
        {".", false},  // a "." that does not end its line is no end
        {"x", true},
    };
    for (const Piece &p : pieces)
        EXPECT_TRUE(reader.take(p.text, p.complete, out)) << p.text;
    // The complete lone dot ends the message, which take() reports as false, and it adds nothing
    // to out.
    EXPECT_FALSE(reader.take(".", true, out));
    EXPECT_EQ(out, "X-status: N\r\nFrom: Dee <dee@lab.test>\r\nFrom: second <no@lab.test>\r\n\r\n.one dot\r\n" +
                       std::string(255, 'b') + "From inside a line..kept\r\n>From here\r\n.x\r\n");
    // The first From header sets the sender; the second is copied to the text but does not replace
    // it.
    EXPECT_EQ(reader.sender, "Dee <dee@lab.test>");
    EXPECT_EQ(reader.date, "");
}

} // namespace
