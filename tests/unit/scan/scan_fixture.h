#pragma once
// Shared by the scan tests: an engine of their own with one subscribed group, its NEWS.INI line,
// and what the article list holds.

#include <algorithm>
#include <string>
#include <vector>

#include "net/connection/command_exchange.h"
#include "net/hooks.h"
#include "news/group_file.h"
#include "news/group_scan.h"
#include "news/news_engine.h"
#include "platform/win/base/heap_budget.h"
#include "tests/fakes/session_fixture.h"

// The pane as the news window's list box behaves for the engine: it refuses lines beyond its room.
class ListPane : public ItemPane {
public:
    explicit ListPane(int room) : room(room) {}
    void clear() override { lines.clear(); }
    bool addLine(const std::string &line) override
    {
        if (int(lines.size()) >= room)
            return false;
        lines.push_back(line);
        return true;
    }
    int lineCount() const override { return int(lines.size()); }
    void selectLine(int index) override { selected = index; }
    void showSelection(const std::string &s, const std::string &p) override
    {
        status = s;
        position = p;
    }
    int room, selected = -1;
    std::vector<std::string> lines;
    std::string status, position;
};

class ScanTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        settings.batchMode = true;
    }
    void TearDown() override
    {
        abortHook = [] { return false; };
        setHeapBudget(0);
        engine.connection.close();
        SessionTest::TearDown();
    }

    // Subscribes to the group, sets its read state from a NEWS.INI line's numbers, and selects it.
    GroupEntry &subscribe(const std::string &name, int32_t readTo = -1,
                          std::vector<std::pair<int32_t, int32_t>> unread = {})
    {
        auto g = std::make_unique<GroupEntry>();
        g->name = name;
        engine.groups.allGroups.insert(std::move(g));
        engine.groups.setSubscribed(name, true);
        GroupEntry &entry = *engine.groups.findGroup(name);
        if (readTo >= 0) {
            readStateOf(entry).readTo = readTo;
            for (auto [a, b] : unread)
                storeMarks(readStateOf(entry).unreadMarks, a, b);
        }
        int i;
        engine.groups.subscribedGroups.search(std::string_view(name), i);
        selectGroup(engine, i);
        return entry;
    }

    // The group's NEWS.INI line.
    std::string groupLine(const std::string &name)
    {
        std::string line;
        appendGroupLine(line, *engine.groups.findGroup(name));
        return line;
    }

    std::vector<int32_t> listed(bool sorted = true) const
    {
        std::vector<int32_t> n;
        for (int i = 0; i < engine.articleItems.count(); ++i)
            n.push_back(engine.articleItems.at(i).number);
        if (sorted)
            std::sort(n.begin(), n.end());
        return n;
    }

    static std::vector<int32_t> range(int32_t a, int32_t b)
    {
        std::vector<int32_t> v;
        for (int32_t n = a; n <= b; ++n)
            v.push_back(n);
        return v;
    }

    int32_t readTo(const std::string &name) { return readStateOf(*engine.groups.findGroup(name)).readTo; }

    NewsEngine engine;
};
