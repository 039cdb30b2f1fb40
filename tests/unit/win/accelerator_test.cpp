// The accelerator table "accelerators_1" on an MDI frame: each key gives its command number to the
// focused child, and the sub-window's own close keys do not take keys from the table.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/win/mdi.h"
#include "channel_client.h"
#include "qt_environment.h"

namespace {

class RecordingChild : public MdiChild {
public:
    RecordingChild(MdiFrame *f, const std::string &title) : MdiChild(f, title) {}
    bool command(int id) override
    {
        commands.push_back(id);
        return true;
    }
    std::vector<int> commands;
};

class KeyFrame : public MdiFrame {
public:
    KeyFrame() : MdiFrame("Keys", "News_menu", "accelerators_1", 6) {}
};

TEST(Accelerators, KeysGiveTheirCommandsToTheFocusedChild)
{
    KeyFrame frame;
    frame.widget()->resize(640, 480);
    auto *child = new RecordingChild(&frame, "Keyed");
    frame.show(SW_SHOWNORMAL);
    child->show(SW_SHOWMAXIMIZED);
    frame.widget()->activateWindow();
    const std::map<std::string, int> table = {
        {"F1", 901},      {"F2", 1001},     {"F3", 1002},     {"F4", 1003},     {"F5", 1004},
        {"F6", 1005},     {"F7", 1006},     {"F8", 1007},     {"F9", 1008},     {"F10", 1009},
        {"Ctrl+U", 1100}, {"Ctrl+S", 1101}, {"Ctrl+T", 1102}, {"Ctrl+P", 1103}, {"Ctrl+F", 1104},
        {"Ctrl+M", 1105}, {"Ctrl+R", 1106}, {"Ctrl+D", 1107}, {"Ctrl+V", 1108}, {"Ctrl+E", 1109},
    };
    std::vector<QJsonObject> answers;
    pumpWhileScript(QtEnvironment::channelPath(), [&](Client &c) {
        for (const auto &[key, id] : table)
            answers.push_back(c.request({{"op", "key"}, {"window", "Keys"}, {"key", QString::fromStdString(key)}}));
        // Ctrl+W and Ctrl+F4 belong to the sub-window's system menu elsewhere; here they do nothing.
        answers.push_back(c.request({{"op", "key"}, {"window", "Keys"}, {"key", "Ctrl+W"}}));
        answers.push_back(c.request({{"op", "key"}, {"window", "Keys"}, {"key", "Ctrl+F4"}}));
    });
    for (const QJsonObject &a : answers)
        EXPECT_TRUE(a.value("ok").toBool()) << a.value("error").toString().toStdString();
    std::vector<int> expected;
    for (const auto &[key, id] : table)
        expected.push_back(id);
    EXPECT_EQ(child->commands, expected);
    EXPECT_TRUE(child->widget()->isVisible());

    // A disabled frame takes no keys.
    child->commands.clear();
    frame.enable(false);
    pumpWhileScript(QtEnvironment::channelPath(),
                    [&](Client &c) { c.request({{"op", "key"}, {"window", "Keys"}, {"key", "Ctrl+U"}}); });
    EXPECT_TRUE(child->commands.empty());
}

} // namespace
