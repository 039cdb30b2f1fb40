// The five orders of the article list, from one table of items: each key's expected order, ties,
// missing dates, two-digit years, reply prefixes and empty subjects, and switching keys back and
// forth.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "news/article_order.h"
#include "core/text.h"
#include "news/calendar.h"

namespace {

struct Row {
    int32_t number;
    const char *subject, *name, *date;
};

// Arrival (number) order, as the scan delivers them.
const std::vector<Row> table = {
    {1, "Hello", "zed", "Tue, 04 Jan 94 17:30:00 GMT"},
    {2, "Other", "Anna", "Mon, 03 Jan 1994 10:00:00 GMT"},
    {3, "Re: hello", "bob", ""},
    {4, "", "anna", "Wed, 05 Jan 1994 08:00:00 +0100"},
    {5, "RE: Re: Hello", "Bob", "Tue, 04 Jan 1994 17:30:00 GMT"},
    {6, "Re: other", "carl", "Wed, 05 Jan 1994 07:00:00 -0500"},
    {7, "Re:", "anna", "Mon, 03 Jan 1994 10:00:00 GMT"},
    {8, "re:  hello", "Dora", "Tue, 04 Jan 1994 09:00:00 GMT"},
    {9, "Topic C", "eve", "Thu, 06 Jan 1994 00:00:00 GMT"},
    {10, "Re: C", "eve", "Thu, 06 Jan 1994 00:00:01 GMT"},
};

void fill(ArticleList &list, uint8_t key)
{
    list.freeAll();
    list.sortKey = key;
    for (const Row &r : table) {
        ASSERT_GE(list.insertItem(ArticleItem::make(r.number, r.subject, r.name, "", r.date)), 0);
    }
}

std::vector<int32_t> numbers(const ArticleList &list)
{
    std::vector<int32_t> n;
    for (int i = 0; i < list.count(); ++i)
        n.push_back(list.at(i).number);
    return n;
}

TEST(ArticleOrder, EachKeyGivesItsOrder)
{
    struct Case {
        uint8_t key;
        std::vector<int32_t> order;
    } cases[] = {
        // No date first; equal dates (2 and 7; 1 with its two-digit year and 5) put the later
        // arrival first; zones are ignored, so 6 (07:00 -0500) comes before 4 (08:00 +0100).
        {byDate, {3, 7, 2, 8, 5, 1, 6, 4, 9, 10}},
        // Upper-cased names; equal names in decreasing number.
        {byName, {7, 4, 2, 5, 3, 6, 8, 10, 9, 1}},
        // "RE:" and the blanks after it ignored: "Re:" and "" are empty; "RE: Re: Hello" sorts as
        // "RE: HELLO", after "HELLO" and "Re:  hello", which tie with it.
        {bySubject, {7, 4, 10, 8, 3, 1, 6, 2, 5, 9}},
        // Replies after the last article whose subject matches: 5 after 3 (whose " HELLO" occurs
        // in " RE: HELLO"), 8 ("  HELLO") after 3 too, since " RE: HELLO" does not occur in it;
        // "Re:" alone and the empty subject are appended; "Re: C" joins "Topic C".
        {byThread, {1, 3, 8, 5, 2, 6, 4, 7, 9, 10}},
        {unsorted, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    };
    ArticleList list;
    for (const Case &c : cases) {
        fill(list, c.key);
        EXPECT_EQ(numbers(list), c.order) << "key " << int(c.key);
    }
}

TEST(ArticleOrder, SwitchingKeysBackAndForthGivesTheSameOrder)
{
    ArticleList fresh, list;
    fill(list, byThread);
    for (uint8_t key : {byDate, byThread, byName, bySubject, unsorted, byThread, byDate, byName}) {
        list.reorder(key);
        fill(fresh, key);
        EXPECT_EQ(numbers(list), numbers(fresh)) << "key " << int(key);
    }
}

TEST(ArticleOrder, ThreadPlacementMatchesBySubjectContainment)
{
    struct Case {
        std::vector<const char *> subjects;
        std::vector<int32_t> order;
    } cases[] = {
        {{"Hello", "Other", "Re: hello", "Re: other"}, {1, 3, 2, 4}},
        // The last match nearest the end wins, even if it is a reply itself.
        {{"A thing", "Re: a thing", "B", "Re: a thing", "Re: b"}, {1, 2, 4, 3, 5}},
        // An earlier article whose subject occurs inside the reply's is a match.
        {{"hello", "zzz", "Re: Re: hello"}, {1, 3, 2}},
        // Nothing matches: appended.
        {{"one", "Re: two"}, {1, 2}},
    };
    for (const Case &c : cases) {
        ArticleList list;
        int32_t n = 0;
        for (const char *s : c.subjects) {
            list.insertItem(ArticleItem::make(++n, s));
        }
        EXPECT_EQ(numbers(list), c.order) << c.subjects[0];
    }
}

// Many items across many blocks: the list stays in order, indexes stay right after removals.
TEST(ArticleOrder, LargeListsStayOrderedThroughInsertsAndRemovals)
{
    ArticleList list;
    list.sortKey = bySubject;
    for (int32_t n = 1; n <= 5000; ++n) {
        list.insertItem(ArticleItem::make(n, "s" + std::to_string((n * 7919) % 5000)));
    }
    for (int i = 0; i < 100; ++i)
        list.atFree((i * 37) % list.count());
    ASSERT_EQ(list.count(), 4900);
    for (int i = 1; i < list.count(); ++i)
        ASSERT_LE(compareItems(list.at(i - 1), list.at(i), bySubject), 0) << i;
    for (int i = 0; i < list.count(); i += 97)
        EXPECT_EQ(list.indexOf(list.at(i)), i);
    list.freeFrom(1000);
    EXPECT_EQ(list.count(), 1000);
}

// The name and subject orders compare the upper-cased texts as unsigned bytes, a prefix first;
// for the subject order after "RE:" (in any case) and its blanks.
TEST(ArticleOrder, TextOrdersCompareUpperCasedBytes)
{
    struct Case {
        uint8_t key;
        const char *a, *b;
        int expected;
    } cases[] = {
        {byName, "anna", "ANNA", 0},
        {byName, "anna", "annab", -1},
        {byName, "Bob", "anna", 1},
        {byName, "a_b", "aZb", 1},                // '_' sorts after 'Z' but before 'z'
        {byName, "caf\xe9", "cafz", 1},           // a byte past 127 sorts after every letter
        {byName, "\xc4rger", "Zorn", 1},
        {byName, "", "a", -1},
        {byName, "", "", 0},
        {bySubject, "Re: hello", "HELLO", 0},
        {bySubject, "re:   hello", "Hello", 0},
        {bySubject, "RE:hello", "hello", 0},
        {bySubject, "Re:", "", 0},
        {bySubject, "Re:    ", "", 0},
        {bySubject, "Re: Re: x", "re: x", -1},    // only the first prefix goes: "RE: X" before "X"
        {bySubject, "Re x", "Re: x", -1},         // no colon, no prefix: "RE X" before "X"
        {bySubject, "Re: \xe9t\xe9", "zoo", 1},
        {bySubject, "abc", "Re: abd", -1},
    };
    for (const Case &c : cases) {
        ArticleItemPointer a = ArticleItem::make(1, c.key == bySubject ? c.a : "s", c.key == byName ? c.a : "n");
        ArticleItemPointer b = ArticleItem::make(2, c.key == bySubject ? c.b : "s", c.key == byName ? c.b : "n");
        EXPECT_EQ(compareItems(*a, *b, c.key), c.expected) << c.a << " / " << c.b;
        EXPECT_EQ(compareItems(*b, *a, c.key), -c.expected) << c.b << " / " << c.a;
    }
}

TEST(ArticleItem, TextsAreKeptCutAndEmptyAsNothing)
{
    std::string longText(300, 'x');
    ArticleItemPointer item = ArticleItem::make(7, "subject", "", longText, "Tue, 04 Jan 1994 17:30:00 GMT");
    EXPECT_EQ(item->subject(), "subject");
    EXPECT_TRUE(item->fromName().empty());
    EXPECT_EQ(item->lines().size(), 255u);
    ArticleItem::setText(item, ArticleItem::fromNameField, "Name");
    EXPECT_EQ(item->number, 7);
    EXPECT_EQ(item->fromName(), "Name");
    EXPECT_EQ(item->subject(), "subject");
    EXPECT_EQ(item->lines().size(), 255u);
    EXPECT_EQ(item->date(), "Tue, 04 Jan 1994 17:30:00 GMT");
    EXPECT_EQ(item->dateSeconds, parseHeaderDate(item->date()));
}

}  // namespace

namespace {

// The thread order as a walk over the whole list would find it: the last article whose thread
// subject t occurs inside the reply's s, or ends with s where s starts with a blank.
std::vector<int32_t> threadByWalk(const std::vector<std::string> &subjects)
{
    std::vector<int32_t> order;
    for (size_t k = 0; k < subjects.size(); ++k) {
        int32_t n = int32_t(k + 1);
        std::string s = upperCase(subjects[k]);
        size_t place = order.size();
        if (s.rfind("RE:", 0) == 0 && s.size() > 3) {
            s.erase(0, 3);
            for (size_t i = order.size(); i-- > 0;) {
                std::string t = threadSubject(subjects[size_t(order[i] - 1)]);
                bool inside = !t.empty() && s.find(t) != std::string::npos;
                bool tail = s[0] == ' ' && t.size() >= s.size() && t.compare(t.size() - s.size(), s.size(), s) == 0;
                if (inside || tail) {
                    place = i + 1;
                    break;
                }
            }
        }
        order.insert(order.begin() + std::ptrdiff_t(place), n);
    }
    return order;
}

// Subjects made of a few short words, so that replies match in every way the index knows: whole
// subjects, pieces of the reply, and tails from a blank on. Enough of them to grow its table.
TEST(ArticleOrder, ThreadIndexPlacesEveryReplyAsTheWalkWould)
{
    const char *words[] = {"a", "b", "ab", "Re:", "c", "bc", "re:", "A"};
    uint32_t seed = 7;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    std::vector<std::string> subjects;
    for (int k = 0; k < 6000; ++k) {
        std::string s = next() % 2 ? "Re:" : "";
        if (next() % 3)
            s += " ";
        for (uint32_t w = 0, count = next() % 4; w < count; ++w)
            s += std::string(w ? " " : "") + words[next() % 8];
        subjects.push_back(s);
    }
    ArticleList list;
    for (size_t k = 0; k < subjects.size(); ++k)
        ASSERT_GE(list.insertItem(ArticleItem::make(int32_t(k + 1), subjects[k])), 0);
    EXPECT_EQ(numbers(list), threadByWalk(subjects));
}

} // namespace
