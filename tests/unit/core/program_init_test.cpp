/*
 * Runs program start-up against scratch directories and checks the process-wide state it leaves:
 * settings, netSettings, the file paths and the locked keys. Sources are applied in a fixed order,
 * with the settings file first, then the environment, then the command line, and a later one
 * overrides an earlier one. ProgramInitTest supplies the mail directory and undoes environment and
 * settings after each test. NetWareInitTest adds a fake user database and a scratch volume, so the
 * same call also finds a user and a system-wide file. getParameter and defaultMailDirectory are
 * also called directly.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/netware_check.h"
#include "core/program_init.h"
#include "core/settings.h"
#include "net/network_config.h"
#include "tests/fakes/fake_user_database.h"
#include "tests/unit/temp_dir.h"

namespace {

// Builds an argv for initProgram; the first entry is the program name.
class Args {
public:
    // The pointers are taken only once every text is in place, since a growing vector moves its
    // strings and would leave earlier pointers dangling. The closing null follows the argv
    // convention and is not counted by argc.
    Args(std::initializer_list<std::string> a) : texts{"norvane"}
    {
        texts.insert(texts.end(), a);
        for (auto &t : texts)
            ptrs.push_back(t.data());
        ptrs.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(texts.size()); }
    char **argv() { return ptrs.data(); }

private:
    std::vector<std::string> texts;
    // These point into texts of the same object, so an Args is built in place, as init does from
    // its braces, and not copied.
    std::vector<char *> ptrs;
};

class ProgramInitTest : public ::testing::Test {
protected:
    // Overwrites a value already there and notes the name, so that TearDown can unset it.
    void setEnv(const std::string &name, const std::string &value)
    {
        ::setenv(name.c_str(), value.c_str(), 1);
        names.push_back(name);
    }
    // initProgram reads the environment, so a variable left set would reach the next test as a
    // setting.
    void TearDown() override
    {
        for (const auto &n : names)
            ::unsetenv(n.c_str());
        resetSettings();
    }
    void init(Args args) { initProgram(args.argc(), args.argv()); }

    TempDir dir;
    std::vector<std::string> names;
};

// organization is given by all three sources and ends as "argv"; site is in the file and the
// environment and ends as "env"; fullname ends as "file" because the variable is spelt Fullname,
// and names in the environment are matched by exact case.
TEST_F(ProgramInitTest, SourcesApplyInOrder)
{
    dir.write("NEWS.PRM", "nntp-host=file.example\r\n"
                          "site=file\r\n"
                          "organization=file\r\n"
                          "fullname=file\r\n"
                          "mtu=576\r\n");
    setEnv("site", "env");
    setEnv("organization", "env");
    setEnv("SITE", "upper-case names are not settings");
    setEnv("Fullname", "nor mixed-case ones");
    // The first plain word is taken as the news host and the second one is ignored.
    init({"-maildir=" + dir.path(), "-organization=argv", "My.News.Host", "ignored.host", "-nobatch"});

    EXPECT_EQ(settings.mailDirectory, dir.path());
    EXPECT_EQ(settingsPath, dir.file("NEWS.PRM"));
    EXPECT_EQ(groupSavePath, dir.file("NEWS.INI"));
    EXPECT_EQ(groupFilePath, "");  // first run
    EXPECT_EQ(settings.site, "env");
    EXPECT_EQ(settings.organization, "argv");
    EXPECT_EQ(settings.fullname, "file");
    EXPECT_EQ(settings.nntpHost, "My.News.Host");  // the plain word, verbatim
    EXPECT_FALSE(settings.batchMode);
    // The segment size is the mtu less 40 bytes for the IP and TCP headers: 576 - 40 = 536.
    EXPECT_EQ(netSettings.mss, 536);  // lowered after the file
    EXPECT_EQ(productVersion, "Norvane for Windows [Version 1.0 Rev B final beta #4]");
    EXPECT_FALSE(netWareMode);
    EXPECT_FALSE(settings.protectMode);
}

// Plain words and options are worked through from left to right, so the later host and the later
// mtu win. A host given as an option is lower-cased, unlike a plain word.
TEST_F(ProgramInitTest, CommandLineOptionsApplyInTheirOrder)
{
    init({"-maildir=" + dir.path(), "First.Host", "-nntp-host=Later.Host", "-mtu=1000", "-mtu=800"});
    EXPECT_EQ(settings.nntpHost, "later.host");
    EXPECT_EQ(netSettings.mtu, 800);
    EXPECT_EQ(netSettings.mss, 1460);  // no lowering after the command line

    // A plain word is held to the same 79 characters as the nntp-host key.
    init({"-maildir=" + dir.path(), std::string(100, 'h')});
    EXPECT_EQ(settings.nntpHost, std::string(79, 'h'));
}

// groupFilePath is filled only if NEWS.INI exists, and an empty file is enough. Without one it
// stays empty, while groupSavePath still says where to save.
TEST_F(ProgramInitTest, GroupFileIsLookedForInTheMailDirectory)
{
    dir.write("NEWS.INI", "");
    init({"-maildir=" + dir.path()});
    EXPECT_EQ(groupFilePath, dir.file("NEWS.INI"));
}

TEST_F(ProgramInitTest, MaildirInTheFileMovesTheMailDirectoryNotTheSettingsFile)
{
    // Without a maildir option the program directory is the mail directory; its NEWS.PRM names
    // another one (a maildir option would be applied again after the file and win).
    std::string programDir = executableDirectory();
    std::string prm = programDir + "NEWS.PRM";
    // The test writes into the real program directory and removes the file afterwards, so it must
    // not begin with one that belongs to somebody else.
    ASSERT_FALSE(std::filesystem::exists(prm)) << "left over: " << prm;
    {
        // The temporary stream closes at the end of the statement, which puts the bytes on disk
        // before init reads them.
        std::ofstream(prm, std::ios::binary) << "maildir=" << dir.path() << "\r\n";
    }
    init({});
    // Removed before the checks, so a failing one leaves nothing for the next run.
    std::filesystem::remove(prm);
    EXPECT_EQ(settings.mailDirectory, dir.path());
    EXPECT_EQ(settingsPath, prm) << "saving goes on to the file that was read";
    EXPECT_EQ(groupSavePath, programDir + "NEWS.INI");
    EXPECT_EQ(groupFilePath, "");
}

TEST_F(ProgramInitTest, MaildirFromTheEnvironment)
{
    // The trailing slash is taken off to show that start-up adds it: the settings path must still
    // come out as the directory, a slash and NEWS.PRM.
    std::string noSlash = dir.path().substr(0, dir.path().size() - 1);
    setEnv("maildir", noSlash);
    dir.write("NEWS.PRM", "site=from the file\r\n");
    init({});
    EXPECT_EQ(settingsPath, dir.file("NEWS.PRM"));
    EXPECT_EQ(settings.site, "from the file");
}

TEST_F(ProgramInitTest, RunsAgainFromTheDefaults)
{
    dir.write("NEWS.PRM", "site=first\r\ndebug=t\r\n");
    init({"-maildir=" + dir.path(), "-nobatch", "-protect", "Host"});
    EXPECT_FALSE(settings.batchMode);
    EXPECT_TRUE(settings.protectMode);
    EXPECT_EQ(settings.debugFlags, 32);

    // The second directory has no NEWS.PRM, so a value other than the default could only be left
    // from the first run.
    TempDir empty;
    init({"-maildir=" + empty.path()});
    EXPECT_TRUE(settings.batchMode);
    EXPECT_FALSE(settings.protectMode);
    EXPECT_EQ(settings.site, "");
    EXPECT_EQ(settings.nntpHost, "");
    EXPECT_EQ(settings.debugFlags, 0);
    EXPECT_EQ(netSettings.traceFlags, 0);
    EXPECT_TRUE(lockedKeys.empty());
}

TEST_F(ProgramInitTest, ProgramDirectoryIsTheExecutables)
{
    init({"-maildir=" + dir.path()});
    ASSERT_FALSE(programDirectory.empty());
    EXPECT_EQ(programDirectory.back(), '/');
    // Ties the test to its binary: renaming the unit_core executable breaks this line.
    EXPECT_TRUE(std::filesystem::exists(programDirectory + "unit_core"));
}

// An option wins over the variable, and an empty variable counts as not set. An option without a
// value is found with an empty text, which is why the function returns found and value separately.
TEST_F(ProgramInitTest, GetParameterFindsOptionsAndNonEmptyVariables)
{
    struct Case {
        std::vector<std::string> args;
        const char *env;  // value of the variable "protect", or null
        bool found;
        const char *value;
    } cases[] = {
        {{"-protect"}, nullptr, true, ""},
        {{"-protect=yes"}, nullptr, true, "yes"},
        {{"-PROTECT=1"}, nullptr, true, "1"},  // with '=' the key is lower-cased
        {{"-PROTECT"}, nullptr, false, ""},     // without, it is taken as written
        {{"protect"}, nullptr, false, ""},      // a plain word is no option
        {{"-protected"}, nullptr, false, ""},
        {{}, "1", true, "1"},
        {{}, "", false, ""},
        {{"-protect=cmd"}, "env", true, "cmd"},
        {{}, nullptr, false, ""},
    };
    for (const auto &c : cases) {
        // The variable is set or removed for every row, because the row before may have left one.
        if (c.env)
            setEnv("protect", c.env);
        else
            ::unsetenv("protect");
        // Built by hand because Args takes a braced list and not a vector.
        std::vector<std::string> texts = {"norvane"};
        texts.insert(texts.end(), c.args.begin(), c.args.end());
        std::vector<char *> argv;
        for (auto &t : texts)
            argv.push_back(t.data());
        argv.push_back(nullptr);
        std::string value = "?";
        bool found = getParameter("protect", static_cast<int>(texts.size()), argv.data(), &value);
        EXPECT_EQ(found, c.found) << (c.args.empty() ? std::string("(env)") : c.args[0]);
        if (found) {
            EXPECT_EQ(value, c.value);
        }
    }
}

// The NetWare volume is a scratch directory: the user's mail directory is SYS:MAIL/<id>/ on it and
// the system-wide NEWS.PRM lives in its SYS:PUBLIC/.
class NetWareInitTest : public ProgramInitTest {
protected:
    // User ID 0x1F5 gives MAIL/1F5/. Only PUBLIC is created here; the mail directory stays a mere
    // path until writeMail or start-up makes it.
    void SetUp() override
    {
        users.users = {{"jdoe", 0x1F5, 100, "Jane Doe,Room 1,,"}};
        users.current = "jdoe";
        std::filesystem::create_directories(volume.file("PUBLIC"));
        systemFile = volume.file("PUBLIC/NEWS.PRM");
        mail = volume.path() + "MAIL/1F5/";
        bindery.emplace(users, volume.path());
    }
    // The login globals are cleared here as well, so a later test without a volume does not start
    // out as jdoe.
    void TearDown() override
    {
        bindery.reset();
        netWareMode = false;
        loginName.clear();
        binderyFullName.clear();
        ProgramInitTest::TearDown();
    }
    // The lookup count only grows within a test, so checks that expect no probe must come before
    // the first run that does probe.
    bool probed() const { return users.lookups > 0; }
    void writeMail(const std::string &name, const std::string &bytes)
    {
        std::filesystem::create_directories(mail);
        std::ofstream(mail + name, std::ios::binary) << bytes;
    }
    std::string readMail(const std::string &name)
    {
        std::ifstream in(mail + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    FakeUserDatabase users;
    TempDir volume;
    std::optional<BinderyScope> bindery;
    std::string systemFile, mail;
};

// The system-wide file is applied and its keys are locked, so the user's own nntp-host line has no
// effect. mtu=1000 lowers mss to 960, and fullname=* takes the name from the bindery.
TEST_F(NetWareInitTest, SystemWideFileLocksItsKeys)
{
    std::ofstream(systemFile, std::ios::binary) << "nntp-host=sys.example\r\nmtu=1000\r\n";
    writeMail("NEWS.PRM", "nntp-host=mine.example\r\nfullname=*\r\nsite=example.org\r\n");
    init({});
    EXPECT_TRUE(probed());
    EXPECT_TRUE(netWareMode);
    EXPECT_EQ(settingsPath, mail + "NEWS.PRM");
    EXPECT_EQ(settings.nntpHost, "sys.example");
    EXPECT_EQ(settings.fullname, "Jane Doe");
    EXPECT_EQ(settings.user, "jdoe");  // empty after every source
    EXPECT_EQ(settings.site, "example.org");
    EXPECT_EQ(netSettings.mss, 960);
    EXPECT_TRUE(isKeyLocked("nntp-host"));
    EXPECT_TRUE(isKeyLocked("mtu"));
    EXPECT_FALSE(isKeyLocked("site"));

    // Only the per-user keys are written; the user's own nntp-host line stays as it was.
    settings.site = "changed.example";
    // title-format is a per-user key and is written; site is not one, so its changed value stays
    // in memory only.
    settings.titleFormat = 2;
    ASSERT_TRUE(saveUserSettings());
    std::string bytes = readMail("NEWS.PRM");
    EXPECT_EQ(bytes.find("nntp-host=mine.example\r\nfullname=*\r\nsite=example.org\r\n"), 0u);
    EXPECT_NE(bytes.find("title-format        = 2\r\n"), std::string::npos);
    EXPECT_EQ(bytes.find("changed.example"), std::string::npos);
}

TEST_F(NetWareInitTest, DisableNwSkipsTheProbeUnlessProtected)
{
    TempDir other;
    init({"-disable_nw", "-maildir=" + other.path()});
    EXPECT_FALSE(probed());
    EXPECT_FALSE(netWareMode);
    setEnv("disable_nw", "1");
    init({"-maildir=" + other.path()});
    EXPECT_FALSE(probed());
    // disable_nw is still set in the environment here; protect makes the probe run all the same.
    init({"-maildir=" + other.path(), "-protect"});
    EXPECT_TRUE(probed());
    EXPECT_TRUE(netWareMode);
    EXPECT_EQ(settingsPath, other.file("NEWS.PRM"));  // an explicit maildir wins over NetWare's
}

// A program directory that cannot be used gives way to XDG_DATA_HOME, and without that to
// .local/share under HOME. Missing parents are created on the way. A usable directory is returned
// unchanged.
TEST_F(ProgramInitTest, UnwritableProgramDirectoryGivesThePerUserDataDirectory)
{
    setEnv("XDG_DATA_HOME", dir.path() + "data");
    std::string mail = defaultMailDirectory(dir.file("no-such-program-dir/"));
    EXPECT_EQ(mail, dir.path() + "data/norvane/");
    EXPECT_TRUE(std::filesystem::is_directory(mail));

    ::unsetenv("XDG_DATA_HOME");
    const char *home = std::getenv("HOME");
    std::string savedHome = home ? home : "";
    setEnv("HOME", dir.path() + "home");
    mail = defaultMailDirectory(dir.file("no-such-program-dir/"));
    EXPECT_EQ(mail, dir.path() + "home/.local/share/norvane/");
    EXPECT_TRUE(std::filesystem::is_directory(mail));
    if (home)
        ::setenv("HOME", savedHome.c_str(), 1);

    EXPECT_EQ(defaultMailDirectory(dir.path()), dir.path());
}

} // namespace
