// The Subscribe dialog over the news window, driven through the channel with groups already known
// (nothing is fetched): what each list shows after a hierarchy, a search or New Groups, how a click
// moves a group to the other side at once, and how the group pane of the news window follows.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <string>
#include <thread>
#include <vector>

#include "news/group_maintenance.h"
#include "news/group_scan.h"
#include "news/news_engine.h"
#include "platform/win/event_loop.h"
#include "resources/command_ids.h"
#include "ui/frame_window.h"
#include "ui/news_window.h"
#include "ui/subscribe_dialog.h"
#include "channel_client.h"
#include "qt_environment.h"

namespace {

using Names = std::vector<std::string>;

// An absent "items" value reads as an empty array, so the result is then an empty list and not an
// error.
Names items(const QJsonObject &dump, int id)
{
    Names out;
    for (const QJsonValue &v : controlById(dump, id).value("items").toArray())
        out.push_back(v.toString().toStdString());
    return out;
}

std::vector<int> selected(const QJsonObject &dump, int id)
{
    std::vector<int> out;
    for (const QJsonValue &v : controlById(dump, id).value("selected").toArray())
        out.push_back(v.toInt());
    return out;
}

// Sends one request and records a failure when the reply lacks a true "ok". The reply is returned
// either way, so a script goes on to the press that closes its dialog.
QJsonObject req(Client &c, QJsonObject r)
{
    QJsonObject a = c.request(r);
    EXPECT_TRUE(a.value("ok").toBool()) << a.value("error").toString().toStdString() << " for "
                                        << r.value("op").toString().toStdString();
    return a;
}

// The tests share the one engine behind newsEngine(), so SetUp fills it before the windows are
// made and TearDown empties it again. Otherwise the groups of one test would show up in the lists
// of the next.
class SubscribeDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        NewsEngine &e = newsEngine();
        // Byte order puts the upper-case name first; "comp-x" comes between two names of "comp".
        struct G {
            const char *name;
            bool subscribed, isNew;
        } groups[] = {
            {"Misc.Upper", false, false}, {"alt.comp.x", false, false}, {"comp", false, false},
            {"comp-x.y", false, false},   {"comp.a", true, false},      {"comp.b", false, false},
            {"misc.new", false, true},    {"misc.test", true, true},
        };
        // The code goes on with g.name after the insert because entry is null once it has been
        // moved. Of the eight groups only misc.test is both subscribed and new, which gives the
        // New Groups view something to show on the subscribed side.
        for (const G &g : groups) {
            auto entry = std::make_unique<GroupEntry>();
            entry->name = g.name;
            entry->flags = g.isNew ? groupNew : 0;
            e.groups.allGroups.insert(std::move(entry));
            if (g.subscribed)
                e.groups.setSubscribed(g.name, true);
        }
        e.groups.groupListLoaded = true;  // nothing to fetch
        // The news window lists the subscribed groups when it is made.
        frame = new FrameWindow;
        frame->show(SW_SHOWNORMAL);
        frame->newsWindow->show(SW_SHOWNORMAL);
        news = static_cast<NewsWindow *>(frame->newsWindow);
        news->focusFirstList();  // as the start leaves it: the group commands are not grayed
    }
    // The frame goes first, as its windows show the engine's groups. currentGroup is a plain
    // pointer to an entry, so the selection is cleared, and the subscribed list emptied, before
    // freeAll runs.
    void TearDown() override
    {
        delete frame;
        NewsEngine &e = newsEngine();
        selectGroup(e, -1);
        while (e.groups.subscribedGroups.count() > 0)
            e.groups.subscribedGroups.atRemove(e.groups.subscribedGroups.count() - 1);
        e.groups.allGroups.freeAll();
        e.groups.groupListLoaded = false;
    }
    static Names subscribedNames()
    {
        Names out;
        for (GroupEntry *g : newsEngine().groups.subscribedGroups)
            out.push_back(g->name);
        return out;
    }
    // The text "(none)" stands for no selection, so a test can compare it like a name without
    // dereferencing null.
    static std::string currentGroup()
    {
        GroupEntry *g = newsEngine().currentGroup;
        return g ? std::string(g->name) : "(none)";
    }
    FrameWindow *frame = nullptr;
    NewsWindow *news = nullptr;
};

} // namespace

// One dialog serves the whole table, so each case starts from what the previous one left in the
// search field and the hierarchy list. The order of the rows is part of the test.
TEST_F(SubscribeDialogTest, ListsShowTheHierarchySearchOrNewGroupsOnTheirSide)
{
    // Typing adds to the field: after "Upp" the row that types "x" searches for "Uppx". A search
    // for "x" alone would have matched alt.comp.x and comp-x.y, so the empty lists show this. In
    // the search for "comp", comp-x.y stands before comp.b because '-' sorts before '.' in byte
    // order.
    struct Case {
        const char *what;
        QJsonObject action;
        Names subscribed, unsubscribed;
    } cases[] = {
        {"a hierarchy, with the group named like it", {{"op", "select"}, {"control", 101}, {"text", "comp"}},
         {"comp.a"}, {"comp", "comp.b"}},
        {"names compare case and all", {{"op", "select"}, {"control", 101}, {"text", "misc"}},
         {"misc.test"}, {"misc.new"}},
        {"a search matches anywhere in the name", {{"op", "set_text"}, {"control", 102}, {"text", "comp"}},
         {"comp.a"}, {"alt.comp.x", "comp", "comp-x.y", "comp.b"}},
        {"an empty search shows nothing", {{"op", "set_text"}, {"control", 102}, {"text", ""}}, {}, {}},
        {"typed letter by letter", {{"op", "type"}, {"control", 102}, {"text", "Upp"}}, {}, {"Misc.Upper"}},
        {"no match", {{"op", "type"}, {"control", 102}, {"text", "x"}}, {}, {}},
        {"the selected hierarchy clicked again", {{"op", "select"}, {"control", 101}, {"text", "misc"}},
         {"misc.test"}, {"misc.new"}},
        {"the groups new in this run", {{"op", "click"}, {"control", 105}}, {"misc.test"}, {"misc.new"}},
    };
    QJsonObject opened, hierarchy;
    std::vector<QJsonObject> after;
    pumpWhileScript(QtEnvironment::channelPath(), [&](Client &c) {
        opened = req(c, {{"op", "command"}, {"id", cmSubscribe}, {"window", "News"}});
        // Taken before a hierarchy is chosen, so both group lists are still empty. In byte order
        // comp-x.y stands between comp and comp.a, yet "comp" must be listed once, which a
        // comparison with the previous entry alone would not achieve.
        hierarchy = req(c, {{"op", "dump"}, {"window", "modal"}});
        for (const Case &k : cases) {
            QJsonObject a = k.action;
            a["window"] = "modal";
            req(c, a);
            after.push_back(req(c, {{"op", "dump"}, {"window", "modal"}}));
        }
        req(c, {{"op", "press"}, {"button", "OK"}});
    });
    EXPECT_EQ(opened.value("state").toString(), "modal");
    EXPECT_EQ(hierarchy.value("title").toString(), "Subscribe to News Groups");
    // Each first component once, in the order of the group list.
    EXPECT_EQ(items(hierarchy, 101), (Names{"Misc", "alt", "comp", "comp-x", "misc"}));
    EXPECT_EQ(items(hierarchy, 103), Names{});
    EXPECT_EQ(items(hierarchy, 104), Names{});
    // Fatal, because the loop below pairs after[i] with cases[i] by index.
    ASSERT_EQ(after.size(), std::size(cases));
    for (size_t i = 0; i < after.size(); ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_EQ(items(after[i], 103), cases[i].subscribed);
        EXPECT_EQ(items(after[i], 104), cases[i].unsubscribed);
    }
    // Looking changes nothing.
    EXPECT_EQ(subscribedNames(), (Names{"comp.a", "misc.test"}));
}

// The steps build on each other in one open dialog, so a row cannot be moved or dropped without
// changing the rows after it.
TEST_F(SubscribeDialogTest, AClickMovesTheGroupAtOnceAndTheGroupPaneFollows)
{
    // Traced from the unsubscribed {comp, comp.b}: index 0 of list 104 moves comp and leaves
    // comp.b selected at index 0, and clicking index 0 again moves comp.b. Index 1 of list 103 is
    // then comp.a, after which the same index holds comp.b. Moving that one leaves no entry at
    // index 1, so the list has no selection while the pane goes on to misc.test.
    struct Step {
        const char *what;
        int list, index;
        Names subscribed, unsubscribed;
        std::vector<int> subscribedSel, unsubscribedSel;
        Names pane;
        std::vector<int> paneSel;
        const char *current;
    } steps[] = {
        {"subscribe: the pane takes the name at its sorted place", 104, 0, {"comp", "comp.a"}, {"comp.b"}, {}, {0},
         {"comp", "comp.a", "misc.test"}, {0}, "comp"},
        {"a click on the entry left selected moves it too", 104, 0, {"comp", "comp.a", "comp.b"}, {}, {}, {},
         {"comp", "comp.a", "comp.b", "misc.test"}, {2}, "comp.b"},
        {"unsubscribe: the line after it in the pane is selected", 103, 1, {"comp", "comp.b"}, {"comp.a"}, {1}, {},
         {"comp", "comp.b", "misc.test"}, {1}, "comp.b"},
        {"unsubscribe the last entry of the list: no selection left there", 103, 1, {"comp"}, {"comp.a", "comp.b"},
         {}, {}, {"comp", "misc.test"}, {1}, "misc.test"},
    };
    std::vector<QJsonObject> dialog, pane;
    pumpWhileScript(QtEnvironment::channelPath(), [&](Client &c) {
        req(c, {{"op", "command"}, {"id", cmSubscribe}, {"window", "News"}});
        req(c, {{"op", "select"}, {"window", "modal"}, {"control", 101}, {"text", "comp"}});
        for (const Step &s : steps) {
            req(c, {{"op", "select"}, {"window", "modal"}, {"control", s.list}, {"index", s.index}});
            dialog.push_back(req(c, {{"op", "dump"}, {"window", "modal"}}));
            // The News window is dumped while the dialog is still open: the pane has to follow the
            // click and not the OK.
            pane.push_back(req(c, {{"op", "dump"}, {"window", "News"}}));
        }
        req(c, {{"op", "press"}, {"button", "OK"}});
    });
    ASSERT_EQ(dialog.size(), std::size(steps));
    for (size_t i = 0; i < dialog.size(); ++i) {
        const Step &s = steps[i];
        SCOPED_TRACE(s.what);
        EXPECT_EQ(items(dialog[i], 103), s.subscribed);
        EXPECT_EQ(items(dialog[i], 104), s.unsubscribed);
        EXPECT_EQ(selected(dialog[i], 103), s.subscribedSel);
        EXPECT_EQ(selected(dialog[i], 104), s.unsubscribedSel);
        EXPECT_EQ(items(pane[i], 201), s.pane);
        EXPECT_EQ(selected(pane[i], 201), s.paneSel);
    }
    // Every change was made by the click; OK only closed the dialog.
    EXPECT_EQ(subscribedNames(), (Names{"comp", "misc.test"}));
    EXPECT_EQ(currentGroup(), steps[std::size(steps) - 1].current);
    EXPECT_TRUE(newsEngine().groups.groupsModified);
}

// Unsubscribing comp.a leaves misc.test alone at index 0, where the selection then rests. The zap
// asks first, so its box is read and answered with Yes before the last dump.
TEST_F(SubscribeDialogTest, UnsubscribeAndZapFromTheNewsWindowEmptyTheGroupPane)
{
    QJsonObject atStart, afterUnsubscribe, zapBox, afterZap;
    pumpWhileScript(QtEnvironment::channelPath(), [&](Client &c) {
        atStart = req(c, {{"op", "dump"}, {"window", "News"}});
        req(c, {{"op", "select"}, {"window", "News"}, {"control", 201}, {"text", "comp.a"}});
        req(c, {{"op", "command"}, {"id", cmUnsubscribe}, {"window", "News"}});
        afterUnsubscribe = req(c, {{"op", "dump"}, {"window", "News"}});
        req(c, {{"op", "command"}, {"id", cmZapAllSubscribed}, {"window", "News"}});
        zapBox = req(c, {{"op", "messagebox"}});
        req(c, {{"op", "press"}, {"button", "Yes"}});
        afterZap = req(c, {{"op", "dump"}, {"window", "News"}});
    });
    EXPECT_EQ(items(atStart, 201), (Names{"comp.a", "misc.test"}));
    EXPECT_EQ(items(afterUnsubscribe, 201), Names{"misc.test"});
    EXPECT_EQ(selected(afterUnsubscribe, 201), std::vector<int>{0});
    EXPECT_EQ(zapBox.value("caption").toString(), "Zap Groups");
    EXPECT_EQ(items(afterZap, 201), Names{});
    EXPECT_EQ(subscribedNames(), Names{});
    EXPECT_EQ(currentGroup(), "(none)");
    // The groups stay known, unsubscribed.
    EXPECT_EQ(newsEngine().groups.allGroups.count(), 8);
}

// The dialog is run directly here and holds this thread until it closes, so the client that
// answers it needs a thread of its own. The first OK is for the box, the second for the dialog.
TEST_F(SubscribeDialogTest, NewGroupsFoundAreShownAndAnnouncedAtOpening)
{
    QJsonObject box, dump;
    std::thread t([&] {
        Client c(QtEnvironment::channelPath());
        c.request({{"op", "wait_idle"}, {"timeout_ms", 20000}});
        box = c.request({{"op", "messagebox"}});
        // Named by its title, since the message box is open as well at this point.
        dump = c.request({{"op", "dump"}, {"window", "Subscribe to News Groups"}});
        c.request({{"op", "press"}, {"button", "OK"}});
        c.request({{"op", "wait_idle"}, {"timeout_ms", 20000}});
        c.request({{"op", "press"}, {"button", "OK"}});
    });
    runSubscribeDialog(news, newsEngine(), true);
    // The other thread writes box and dump, so they may be read only after the join.
    t.join();
    EXPECT_EQ(box.value("text").toString(), "There are new news-groups");
    EXPECT_EQ(box.value("caption").toString(), "Subscribe");
    EXPECT_EQ(box.value("buttons").toArray(), QJsonArray{"OK"});
    EXPECT_EQ(items(dump, 103), Names{"misc.test"});
    EXPECT_EQ(items(dump, 104), Names{"misc.new"});
}
