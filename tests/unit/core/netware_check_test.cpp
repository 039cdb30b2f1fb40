// The NetWare check against bindery answers: a table of fake user databases, the shell's refusal
// of malformed requests, and one real user and group of a scratch mount namespace.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <grp.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/netware_check.h"
#include "core/program_init.h"
#include "core/settings.h"
#include "platform/netware/netware_shell.h"
#include "tests/fakes/fake_user_database.h"
#include "tests/unit/mail/child_process.h"
#include "tests/unit/temp_dir.h"

namespace {

// What one run of the check leaves behind, copied out of the return value, the out-parameter and
// two globals so that a table row can state the whole outcome.
struct Identity {
    bool found;
    std::string login, fullName, mail;  // mail relative to the volume
};

// Runs detectNetWare with the fake database installed as the bindery. The access rights are not
// copied here: the test that needs them reads the global accessRights after the call.
Identity detect(const FakeUserDatabase &users, const std::string &volume)
{
    std::string mail;
    Identity id;
    {
        // The inner block ends the scope before the globals are read, so the values compared below
        // are the ones that outlive it.
        BinderyScope scope(users, volume);
        id.found = detectNetWare(mail);
    }
    id.login = loginName;
    id.fullName = binderyFullName;
    // rfind with position 0 matches at the very start only, so it serves as a prefix test. A path
    // outside the volume is kept whole and then fails the comparison visibly; with an empty volume
    // nothing is cut off.
    id.mail = mail.rfind(volume, 0) == 0 ? mail.substr(volume.size()) : mail;
    return id;
}

// The mail directory is the user's ID in upper-case hexadecimal, and the full name is the last
// user field up to its first comma: "Jane Doe,Room 4,," gives "Jane Doe". The rows that find
// nobody follow rows that found someone and expect empty strings, so an earlier identity must not
// show through.
TEST(NetWareCheck, IdentityFromTheBinderyAnswers)
{
    TempDir volume;
    struct Case {
        const char *name;
        std::vector<UserRecord> users;
        std::string current, sys;  // sys "-": no volume configured
        Identity expected;
    } cases[] = {
        {"the object ID in hexadecimal without leading zeros",
         {{"jdoe", 0x1A2F3, 100, "Jane Doe,Room 4,,"}}, "jdoe", "", {true, "jdoe", "Jane Doe", "MAIL/1A2F3/"}},
        {"an upper-case login name is lower-cased and still finds its full name",
         {{"JDoe", 0x10, 100, "J. Doe"}}, "JDoe", "", {true, "jdoe", "J. Doe", "MAIL/10/"}},
        {"no GECOS name: an empty full name",
         {{"nobody2", 0xFFFE, 100, ""}}, "nobody2", "", {true, "nobody2", "", "MAIL/FFFE/"}},
        {"a full name longer than a segment is cut to 128",
         {{"long", 0x2A, 100, std::string(200, 'n')}}, "long", "", {true, "long", std::string(128, 'n'), "MAIL/2A/"}},
        {"nobody logged in", {{"jdoe", 7, 100, "x"}}, "", "", {false, "", "", ""}},
        {"no volume configured: no shell", {{"jdoe", 7, 100, "x"}}, "jdoe", "-", {false, "", "", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeUserDatabase db;
        db.users = c.users;
        db.current = c.current;
        // Only "-" is special in sys; an empty sys means the scratch volume.
        Identity id = detect(db, c.sys == "-" ? std::string() : volume.path());
        EXPECT_EQ(id.found, c.expected.found);
        EXPECT_EQ(id.login, c.expected.login);
        EXPECT_EQ(id.fullName, c.expected.fullName);
        EXPECT_EQ(id.mail, c.expected.mail);
    }
}

// The rights are a bit set. Readers get 9 (binary 1001), and posters beside them bring 11 (1011),
// so posting adds 2. Posters with newsnosubs end at 3 (0011), without the 8. newsall gives 15 even
// with newsnosubs present. A server that has none of the news groups restricts nobody and gives 15
// as well, while one that has them gives a non-member 0.
TEST(NetWareCheck, AccessRightsFollowTheNewsGroupsInTheirOrder)
{
    TempDir volume;
    const std::vector<GroupRecord> all = {
        {"newsreaders", 501}, {"newsposters", 502}, {"newsmailers", 503}, {"newsnosubs", 504}, {"newsall", 505},
        {"staff", 0}};  // gid 0 must not end the list of IDs
    struct Case {
        const char *name;
        std::vector<GroupRecord> groups;
        std::vector<uint32_t> memberOf;
        int rights;
    } cases[] = {
        {"no news group on the server", {{"staff", 0}}, {0}, 15},
        {"a news group exists, the user is in none", all, {0}, 0},
        {"readers", all, {0, 501}, 9},
        {"readers and posters", all, {501, 502}, 11},
        {"mailers alone", all, {503}, 13},
        {"posters without subscribing", all, {502, 504}, 3},
        {"all wins over no-subscribe", all, {504, 505}, 15},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeUserDatabase db;
        // The user's ID 0x1F5 is 501, the same number as the newsreaders group. The row with
        // membership in group 0 alone still expects 0, so a user's own ID must not count as a
        // group.
        db.users = {{"jdoe", 0x1F5, 100, "Jane"}};
        db.current = "jdoe";
        db.groups = c.groups;
        db.memberships["jdoe"] = c.memberOf;
        // The rights are worked out during detection, so accessRights means something only after a
        // successful run.
        ASSERT_TRUE(detect(db, volume.path()).found);
        EXPECT_EQ(accessRights, c.rights);
    }
}

// Membership arrives in segments of 128 bytes, each holding 32 IDs of 4 bytes. The 70 groups fill
// two segments and put six IDs into a third, so a search that stops after the first segment misses
// g1032.
TEST(NetWareCheck, GroupMembershipIsFoundInAnySegmentOfTheList)
{
    TempDir volume;
    FakeUserDatabase db;
    db.users = {{"jdoe", 0x1F5, 100, "Jane"}};
    db.current = "jdoe";
    std::vector<uint32_t> many;
    for (uint32_t g = 1000; g < 1070; ++g) {  // three segments of 32
        db.groups.push_back({"g" + std::to_string(g), g});
        many.push_back(g);
    }
    db.groups.push_back({"outside", 2000});
    db.memberships["jdoe"] = many;
    // The scope stays open to the end of the test because isGroupMember asks the bindery on each
    // call.
    BinderyScope scope(db, volume.path());
    // g1031 and g1032 sit on either side of the first segment boundary, and g1069 is the last ID
    // of the short third segment. The capital in G1031 shows that case is ignored. "outside"
    // exists without this member; "missing" does not exist at all.
    struct Case {
        const char *group;
        bool member;
    } cases[] = {{"g1000", true}, {"G1031", true}, {"g1032", true}, {"g1069", true}, {"outside", false},
                 {"missing", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_EQ(isGroupMember("jdoe", c.group), c.member);
    }
    EXPECT_FALSE(isGroupMember("nobody", "g1000"));
}

// A request starts with the length of what follows it, low byte first, then the subfunction. {9,
// 0, 0x35, 0, 2} therefore announces nine bytes and brings three.
TEST(NetWareCheck, MalformedShellRequestsAreRefused)
{
    TempDir volume;
    FakeUserDatabase db;
    db.users = {{"jdoe", 0x1F5, 100, "Jane"}};
    db.current = "jdoe";
    BinderyScope scope(db, volume.path());
    std::vector<uint8_t> reply(132);
    struct Case {
        const char *name;
        std::vector<uint8_t> request;
        size_t replySize;
    } cases[] = {
        {"too short for a subfunction", {1, 0}, 132},
        {"length beyond the buffer", {9, 0, 0x35, 0, 2}, 132},
        {"name length beyond the request", {5, 0, 0x35, 0, 1, 30, 'j'}, 132},
        {"property request without its property name", {8, 0, 0x3D, 0, 1, 4, 'j', 'd', 'o', 'e'}, 132},
        {"segment 0", {15, 0, 0x3D, 0, 1, 4, 'j', 'd', 'o', 'e', 0, 4, 'X', 'Y', 'Z', 'W'}, 132},
        {"reply area too small", {2, 0, 0x16, 1}, 20},
        {"unknown subfunction", {1, 0, 0x99}, 132},
        {"another connection", {2, 0, 0x16, 7}, 132},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer is shared by the rows, so its size has to be set again for each: one row
        // offers just 20 bytes.
        reply.assign(c.replySize, 0);
        EXPECT_NE(netWareShellRequest(c.request, reply), 0);
    }
    // And the well-formed one beside them.
    reply.assign(132, 0);
    // Length 2 covers the subfunction 0x16 and connection number 1. The login name begins at
    // offset 8 of the reply.
    std::vector<uint8_t> good{2, 0, 0x16, 1};
    EXPECT_EQ(netWareShellRequest(good, reply), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(&reply[8]), 4), "jdoe");
}

// Reads the file byte for byte; one that cannot be opened gives an empty string.
std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A real user and groups, known only inside a mount namespace of this test: passwd and group are
// copies with the scratch entries added, mounted over the system's files, so no account of the
// machine is touched. A child becomes that user and runs the check through the C library.
TEST(NetWareCheck, RealUserOfAScratchNamespace)
{
    TempDir scratch, volume;
    const uid_t uid = 54321;
    // The copies are written before the child starts, because the bind mounts need existing files
    // to point at.
    scratch.write("passwd",
                  readAll("/etc/passwd") + "nvscratch:x:54321:54321:Scratch Person,Lab,,:/nonexistent:/bin/false\n");
    scratch.write("group", readAll("/etc/group") + "nvscratch:x:54321:\nnewsposters:x:54322:nvscratch\n"
                                                    "newsreaders:x:54323:nvscratch\nnewsmailers:x:54324:\n");
    // The child reports through its returned string. A text beginning with "skip " means the
    // machine does not allow the set-up, and the parent turns it into a skipped test.
    std::string result = inChild([&]() -> std::string {
        if (::unshare(CLONE_NEWNS) != 0)
            return "skip unshare";
        // Without private propagation, a mount made in the new namespace could travel back to the
        // machine's own mount tree.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return "skip private mounts";
        if (::mount(scratch.file("passwd").c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(scratch.file("group").c_str(), "/etc/group", nullptr, MS_BIND, nullptr) != 0)
            return "skip bind mounts";
        // The volume is writable for everybody, as a server's SYS:MAIL is for its users' first start.
        ::chmod(volume.path().c_str(), 0777);
        // The order matters: initgroups and setgid need the privileges that setuid gives up.
        // initgroups also has to follow the bind mounts, since it takes the memberships from the
        // scratch group file.
        if (::initgroups("nvscratch", 54321) != 0 || ::setgid(54321) != 0 || ::setuid(uid) != 0)
            return "skip becoming the scratch user";
        ::setenv("NORVANE_NETWARE_SYS", volume.path().c_str(), 1);
        std::string mail;
        bool found = detectNetWare(mail);
        // Put together before initProgram, so these fields show the check's own results and not
        // what start-up sets afterwards.
        std::string report = std::string(found ? "found" : "none") + "|" + loginName + "|" + binderyFullName + "|" +
                             mail + "|" + std::to_string(accessRights) + "|" + siteSettingsDirectory();
        // Start-up makes the new user's mail directory, which the settings file then lives in.
        char name[] = "norvane";
        char *argv[] = {name, nullptr};
        initProgram(1, argv);
        struct stat st{};
        // The owner is compared too: the directory must have been made by the scratch user.
        bool made = ::stat(mail.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
        return report + "|" + settingsPath + "|" + (made ? "made" : "not made") + "|" + settings.user;
    });
    if (result.rfind("skip ", 0) == 0)
        GTEST_SKIP() << "no scratch namespace here: " << result.substr(5);
    // 54321 is D431 in hexadecimal, hence MAIL/D431/. The user is in newsreaders and newsposters
    // but not in newsmailers, which gives 11 as in the table of rights.
    EXPECT_EQ(result, "found|nvscratch|Scratch Person|" + volume.path() + "MAIL/D431/|11|" + volume.path() +
                          "PUBLIC/|" + volume.path() + "MAIL/D431/NEWS.PRM|made|nvscratch");
}

} // namespace
