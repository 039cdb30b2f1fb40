#pragma once
// An engine of its own for each test, with its connection to a scripted peer or a real server,
// and the group database written out as the NEWS.INI bytes it would save.

#include <cstdlib>
#include <string>

#include "news/group_file.h"
#include "news/news_engine.h"
#include "tests/fakes/session_fixture.h"

// The lab's news server for the tests that post into groups of their own: the servers' state
// directory and the source tree (for tests/servers/newgroup), or false outside the lab.
inline bool innLab(std::string &state, std::string &source)
{
    const char *s = std::getenv("NORVANE_SERVERS_STATE");
    const char *src = std::getenv("NORVANE_SOURCE_DIR");
    if (!s || !src || !loopbackPortOpen(119))
        return false;
    state = s;
    source = src;
    return true;
}
inline constexpr const char *innLabMissing =
    "needs the lab's INN2 on 127.0.0.1:119 and NORVANE_SERVERS_STATE (see tests/servers/README.md)";

class NewsEngineTest : public SessionTest {
protected:
    void TearDown() override
    {
        engine.connection.close();
        SessionTest::TearDown();
    }

    // Starts the fake and connects to it (the fake sends no greeting unless scripted).
    void connectTo(FakeNntpServer &fake)
    {
        fake.start();
        ASSERT_TRUE(engine.connection.open(loopbackAddress(), fake.port()));
    }

    GroupEntry &addGroup(const std::string &name, bool subscribed)
    {
        auto g = std::make_unique<GroupEntry>();
        g->name = name;
        GroupEntry *raw = g.get();
        engine.groups.allGroups.insert(std::move(g));
        if (subscribed)
            engine.groups.setSubscribed(name, true);
        return *raw;
    }

    // The lines NEWS.INI would hold for the database now.
    std::string newsIni() const
    {
        std::string out;
        for (const GroupPointer &g : engine.groups.allGroups) {
            if (!g->subscribed() && !g->readState)
                continue;
            appendGroupLine(out, *g);
            out += "\r\n";
        }
        return out;
    }

    NewsEngine engine;
};
