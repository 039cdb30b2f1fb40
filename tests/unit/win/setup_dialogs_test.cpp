// The setup dialogs with keys locked by a system-wide settings file: those fields are read-only,
// keep their values after OK and never reach the user's NEWS.PRM; the other fields are stored.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "core/settings.h"
#include "platform/win/event_loop.h"
#include "resources/resources.h"
#include "ui/setup_dialogs.h"
#include "../temp_dir.h"
#include "channel_client.h"
#include "qt_environment.h"

namespace {

// Binary mode keeps the \r\n line ends that the tests search for. A file that cannot be opened
// gives an empty string, so a check that a key is absent means something only beside one that
// finds other text or loads the file.
std::string fileText(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Types into a control of whichever dialog is modal. The returned answer has "ok" false when the
// field is locked, so callers can check the refusal itself.
QJsonObject setText(Client &c, int control, const char *text)
{
    return c.request({{"op", "set_text"}, {"window", "modal"}, {"control", control}, {"text", text}});
}

} // namespace

TEST(SetupDialogs, LockedKeysAreReadOnlyAndKept)
{
    TempDir dir;
    // The settings and the locked keys are globals shared by the tests, so each test resets them
    // before it starts and again at its end.
    resetSettings();
    registerSetupDialogs();
    // Points the save made by the dialog's Ok at the temporary directory.
    settingsPath = dir.file("NEWS.PRM");
    settings.nntpHost = "news.site.example";
    settings.organization = "Site";
    // These lock controls 101 and 106; control 102, which holds the smtp-host, stays free for
    // comparison.
    lockedKeys = {"nntp-host", "organization"};

    QJsonObject dump, lockedTyping, freeTyping, ok;
    // runSetupDialog returns only when the dialog is closed, so the script has to be started
    // before it. The answers are read after the join, when the thread no longer writes to them.
    std::thread t([&] {
        Client c(QtEnvironment::channelPath());
        c.request({{"op", "wait_idle"}, {"timeout_ms", 20000}});
        dump = c.request({{"op", "dump"}, {"window", "modal"}});
        lockedTyping = setText(c, 101, "elsewhere");
        freeTyping = setText(c, 102, "Mail.Example");
        setText(c, 106, "Other");
        ok = c.request({{"op", "press"}, {"button", "Ok"}});
    });
    runSetupDialog(nullptr);
    t.join();

    EXPECT_TRUE(controlById(dump, 101).value("readonly").toBool());
    EXPECT_TRUE(controlById(dump, 106).value("readonly").toBool());
    EXPECT_FALSE(controlById(dump, 102).value("readonly").toBool());
    EXPECT_EQ(controlById(dump, 101).value("text").toString(), "news.site.example");
    EXPECT_FALSE(lockedTyping.value("ok").toBool());
    EXPECT_TRUE(freeTyping.value("ok").toBool());
    EXPECT_TRUE(ok.value("ok").toBool());
    EXPECT_EQ(settings.nntpHost, "news.site.example");
    EXPECT_EQ(settings.organization, "Site");
    EXPECT_EQ(settings.smtpHost, "Mail.Example");
    const std::string saved = fileText(settingsPath);
    // The match takes in the padding after the key and the line end, so it also fixes the format
    // of the saved line.
    EXPECT_NE(saved.find("smtp-host           = Mail.Example\r\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("nntp-host"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("organization"), std::string::npos) << saved;
    resetSettings();
}

TEST(SetupDialogs, NetworkDialogKeepsLockedAddressesAndClampsTheSizes)
{
    TempDir dir;
    resetSettings();
    registerSetupDialogs();
    settingsPath = dir.file("NEWS.PRM");
    netSettings.nameServer = makeAddress(10, 1, 1, 53);
    // These lock controls 101 and 104; the time server in control 105 can still be edited.
    lockedKeys = {"dns-host", "myip"};

    QJsonObject dump, box;
    std::thread t([&] {
        Client c(QtEnvironment::channelPath());
        c.request({{"op", "wait_idle"}, {"timeout_ms", 20000}});
        dump = c.request({{"op", "dump"}, {"window", "modal"}});
        setText(c, 105, "10.1.1.37");
        // The vector is read as hexadecimal, so "7F" becomes 127. Of the sizes, 99999 comes down
        // to 1500, while the empty text and -5 both end as 20.
        setText(c, 107, "7F");
        setText(c, 108, "99999");
        setText(c, 109, "");
        setText(c, 110, "-5");
        c.request({{"op", "press"}, {"button", "Ok"}});
        // After the dialog's "Ok" a message box appears. The script reads it and presses its "OK",
        // spelled differently, so that runNetworkSetupDialog can return.
        c.request({{"op", "wait_idle"}, {"timeout_ms", 20000}});
        box = c.request({{"op", "messagebox"}});
        c.request({{"op", "press"}, {"button", "OK"}});
    });
    runNetworkSetupDialog(nullptr);
    t.join();

    EXPECT_TRUE(controlById(dump, 101).value("readonly").toBool());
    EXPECT_TRUE(controlById(dump, 104).value("readonly").toBool());
    EXPECT_FALSE(controlById(dump, 105).value("readonly").toBool());
    // The four numbers are never locked.
    for (int id : {107, 108, 109, 110})
        EXPECT_FALSE(controlById(dump, id).value("readonly").toBool()) << id;
    EXPECT_EQ(box.value("caption").toString(), "Net setup");
    EXPECT_EQ(dottedText(netSettings.nameServer), "10.1.1.53");
    EXPECT_EQ(dottedText(netSettings.timeServer), "10.1.1.37");
    // The test never sets myip, so this is the value left by resetSettings, which the locked field
    // had to keep.
    EXPECT_EQ(netSettings.myip, "bootp");
    EXPECT_EQ(netSettings.vector, 0x7F);
    EXPECT_EQ(netSettings.mtu, 1500);
    EXPECT_EQ(netSettings.rwin, 20);
    EXPECT_EQ(netSettings.mss, 20);
    const std::string saved = fileText(settingsPath);
    EXPECT_NE(saved.find("time-host           = 10.1.1.37\r\n"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("dns-host"), std::string::npos) << saved;
    resetSettings();
}

TEST(SetupDialogs, SecurityChoicesShowTheSettingsAndALockedOneCannotChange)
{
    TempDir dir;
    resetSettings();
    registerSetupDialogs();
    settingsPath = dir.file("NEWS.PRM");
    settings.nntpTls = TlsMode::tls;
    settings.popTls = TlsMode::starttls;
    settings.smtpUsername = "ann";
    // The first key locks the whole group 115 to 117, the second the text field 126.
    lockedKeys = {"nntp-tls", "tls-ca-file"};

    QJsonObject dump, lockedClick, after, ok;
    std::thread t([&] {
        Client c(QtEnvironment::channelPath());
        c.request({{"op", "wait_idle"}, {"timeout_ms", 20000}});
        dump = c.request({{"op", "dump"}, {"window", "modal"}});
        // Tries to move the mark in the locked group from 116 to 117. The click has to be refused,
        // and the second dump must still show 116.
        lockedClick = c.request({{"op", "click"}, {"window", "modal"}, {"control", 117}});
        // A second click in a group moves its one mark.
        c.request({{"op", "click"}, {"window", "modal"}, {"control", 120}});
        c.request({{"op", "click"}, {"window", "modal"}, {"control", 119}});
        c.request({{"op", "click"}, {"window", "modal"}, {"control", 121}});
        setText(c, 125, "smtp pass");
        after = c.request({{"op", "dump"}, {"window", "modal"}});
        ok = c.request({{"op", "press"}, {"button", "Ok"}});
    });
    runSetupDialog(nullptr);
    t.join();

    // Returns the marked controls among three with consecutive numbers. As a list, the result also
    // exposes a group with two marks or none.
    auto checkedIn = [](const QJsonObject &d, int first) {
        std::vector<int> on;
        for (int id = first; id < first + 3; ++id)
            if (controlById(d, id).value("checked").toBool())
                on.push_back(id);
        return on;
    };
    // Each group runs plain, tls, starttls: the tls setting for nntp marks 115 + 1 = 116, and
    // starttls for pop marks 121 + 2 = 123. The smtp group was not set and shows its first choice,
    // 118.
    EXPECT_EQ(checkedIn(dump, 115), std::vector<int>{116});
    EXPECT_EQ(checkedIn(dump, 118), std::vector<int>{118});
    EXPECT_EQ(checkedIn(dump, 121), std::vector<int>{123});
    for (int id : {115, 116, 117})
        EXPECT_FALSE(controlById(dump, id).value("enabled").toBool()) << id;
    EXPECT_TRUE(controlById(dump, 118).value("enabled").toBool());
    EXPECT_TRUE(controlById(dump, 126).value("readonly").toBool());
    EXPECT_EQ(controlById(dump, 124).value("text").toString(), "ann");
    EXPECT_FALSE(lockedClick.value("ok").toBool());
    EXPECT_EQ(checkedIn(after, 115), std::vector<int>{116});
    EXPECT_EQ(checkedIn(after, 118), std::vector<int>{119});
    EXPECT_EQ(checkedIn(after, 121), std::vector<int>{121});
    EXPECT_TRUE(ok.value("ok").toBool());

    EXPECT_EQ(settings.nntpTls, TlsMode::tls);
    EXPECT_EQ(settings.smtpTls, TlsMode::tls);
    EXPECT_EQ(settings.popTls, TlsMode::plain);
    EXPECT_EQ(settings.smtpPassword, "smtp pass");
    const std::string saved = fileText(settingsPath);
    EXPECT_EQ(saved.find("smtp pass"), std::string::npos) << "the password is not written in the clear";
    EXPECT_EQ(saved.find("nntp-tls"), std::string::npos) << saved;
    // What was saved reads back as the dialog left it.
    resetSettings();
    // The settings were reset just before, so the values checked below must come from loading. The
    // password returns as typed although the file does not contain it in that form.
    ASSERT_TRUE(loadSettingsFile(settingsPath, false));
    EXPECT_EQ(settings.smtpTls, TlsMode::tls);
    EXPECT_EQ(settings.popTls, TlsMode::plain);
    EXPECT_EQ(settings.smtpUsername, "ann");
    EXPECT_EQ(settings.smtpPassword, "smtp pass");
    resetSettings();
}
