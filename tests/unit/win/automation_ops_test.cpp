// The channel's document and its server agree on the operations: each one in the op table of
// docs/automation.md is one the running server knows, and each one the server dispatches is
// documented there. And quit gives the frame the exit command the program installed, only
// where a user could reach it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/win/automation.h"
#include "platform/win/automation_ops.h"
#include "platform/win/mdi.h"
#include "channel_client.h"
#include "qt_environment.h"

namespace {

std::set<std::string> documentedOps()
{
    const char *source = std::getenv("NORVANE_SOURCE_DIR");
    std::ifstream doc(std::string(source ? source : ".") + "/docs/automation.md");
    EXPECT_TRUE(doc.good()) << "docs/automation.md not found";
    // Rows of the op table begin with the op's name in backquotes; the other tables hold
    // upper-case variables or calls with parentheses.
    const std::regex row(R"(^\| `([a-z_]+)` \|)");
    std::set<std::string> ops;
    std::smatch m;
    for (std::string line; std::getline(doc, line);)
        if (std::regex_search(line, m, row))
            ops.insert(m[1]);
    return ops;
}

TEST(AutomationOps, DocumentAndServerKnowTheSameOperations)
{
    std::set<std::string> documented = documentedOps();
    ASSERT_FALSE(documented.empty());
    std::set<std::string> dispatched{"wait_idle"};
    for (const automation::Op &op : automation::automationOps())
        dispatched.insert(op.name);
    EXPECT_EQ(documented, dispatched);

    // The running server takes each documented name for an operation. A window that does not
    // exist keeps the ones that act from touching anything.
    std::map<std::string, QJsonObject> answers;
    pumpWhileScript(QtEnvironment::channelPath(), [&](Client &c) {
        for (const std::string &op : documented)
            answers[op] = c.request({{"op", QString::fromStdString(op)},
                                     {"window", "No Such Window"},
                                     {"timeout_ms", 0}});
    });
    for (const auto &[op, answer] : answers) {
        EXPECT_TRUE(answer.contains("ok")) << op;
        EXPECT_FALSE(answer.value("error").toString().startsWith("Unknown operation")) << op;
    }
}

// A client that closes just before the next one connects: the program may take the new
// connection before it reads the old one's end. The new client is served all the same (it used
// to be refused, and since a refused socket stayed open inside a pump, it waited for good).
TEST(AutomationOps, NextClientIsServedWhenThePreviousOneLeftUnnoticed)
{
    for (int round = 0; round < 20; ++round) {
        pumpWhileScript(QtEnvironment::channelPath(), [](Client &c) { c.request({{"op", "hello"}}); });
        // The first client is closed now and nothing has pumped since: both notices wait.
        QJsonObject answer;
        std::atomic<bool> done{false};
        std::thread t([&] {
            Client c(QtEnvironment::channelPath());
            answer = c.request({{"op", "hello"}});
            done = true;
        });
        for (int i = 0; i < 500 && !done; ++i) {
            waitForActivity(getTickCount() + 10);
            pumpMessages();
        }
        if (!done)
        if (!done)
            t.detach();  // it waits for good: report, do not hang
        ASSERT_TRUE(done) << "round " << round << ": the second client got no answer";
        t.join();
        EXPECT_TRUE(answer.value("ok").toBool()) << "round " << round << ": " << answer.value("error").toString().toStdString();
    }
}

// A frame that only notes the commands it gets.
class NotingFrame : public MdiFrame {
public:
    NotingFrame() : MdiFrame("Noting frame", "News_menu", "accelerators_1", 6) {}
    bool command(int id) override
    {
        commands.push_back(id);
        return true;
    }
    std::vector<int> commands;
};

TEST(AutomationOps, QuitGivesTheFrameTheInstalledExitCommand)
{
    struct Case {
        int exitCommand;
        bool frameEnabled;
        const char *error;  // null: quit is answered ok and the frame gets the command
    } cases[] = {
        {4711, true, nullptr},
        {0, true, "The program has no exit command."},
        {4711, false, "The frame window is disabled."},
    };
    for (const Case &k : cases) {
        NotingFrame frame;
        frame.show(SW_SHOWNORMAL);
        frame.enable(k.frameEnabled);
        setAutomationQuitCommand(k.exitCommand);
        QJsonObject answer, after;
        pumpWhileScript(QtEnvironment::channelPath(), [&](Client &c) {
            answer = c.request({{"op", "quit"}});
            // The command runs from the event loop after the answer; hello comes back after it.
            after = c.request({{"op", "hello"}});
        });
        setAutomationQuitCommand(0);
        EXPECT_TRUE(after.value("ok").toBool());
        if (k.error) {
            EXPECT_EQ(answer, (QJsonObject{{"ok", false}, {"error", k.error}}));
            EXPECT_TRUE(frame.commands.empty());
        } else {
            EXPECT_EQ(answer, (QJsonObject{{"ok", true}}));
            EXPECT_EQ(frame.commands, std::vector<int>{k.exitCommand});
        }
    }
}

} // namespace
