// The item pane's lines in the four title formats, the selection texts, and the list truncated
// when the pane is full.

#include <gtest/gtest.h>

#include "tests/unit/scan/scan_fixture.h"

namespace {

class ItemLinesTest : public ScanTest {
protected:
    // Puts an item straight into the engine's list, so these tests need no server.
    void add(int32_t n, const char *subject, const char *name, const char *lines, const char *date)
    {
        engine.articleItems.insertItem(ArticleItem::make(n, subject, name, lines, date));
    }
};

TEST_F(ItemLinesTest, TitleFormats)
{
    // Read up to 20 except for 7, so item 7 gets a blank as its mark while 8 and 9 get \xBB.
    GroupEntry &g = subscribe("g", 20, {{7, 7}});
    (void)g;
    // Longer than either name column: format 3 cuts it to 31 characters, format 4 to 26.
    std::string name40(40, 'n');
    add(7, "Unread subject", "Ann Author", "12", "d");
    add(8, "Read subject", name40.c_str(), "1234", "d");
    add(9, "No lines", "Bo", "", "d");
    // Format 9 gives the same line as 4. The limit counts the mark and the tab too: 6 leaves " \t7
    // Un". An empty line count drops the parentheses, and index 5, past the three items, gives a
    // blank mark and a tab.
    struct Case {
        int index, format;
        size_t max;
        std::string line;
    } cases[] = {
        {0, 1, 255, " \t7 Unread subject"},
        {1, 1, 255, "\xBB\t8 Read subject"},
        {0, 2, 255, " \tUnread subject (12 lines)"},
        {2, 2, 255, "\xBB\tNo lines"},
        {1, 3, 255, "\xBB\t" + std::string(31, 'n') + "\tRead subject"},
        {1, 4, 255, "\xBB\t" + std::string(26, 'n') + "\t1234\tRead subject"},
        {0, 4, 255, " \tAnn Author\t12\tUnread subject"},
        {0, 9, 255, " \tAnn Author\t12\tUnread subject"},
        {0, 1, 6, " \t7 Un"},
        {5, 1, 255, " \t"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatItemLine(engine, c.index, c.format, c.max, nameColumnWidth), c.line)
            << c.index << " format " << c.format;
    EXPECT_EQ(itemNumberAt(engine, 1), 8);
    // Past the end there is no item, and the number is 0.
    EXPECT_EQ(itemNumberAt(engine, 3), 0);
    EXPECT_FALSE(itemIsRead(engine, 0));
    EXPECT_TRUE(itemIsRead(engine, 1));
    EXPECT_FALSE(itemIsRead(engine, -1));
}

TEST_F(ItemLinesTest, FullPaneTruncatesTheListAndTheFirstLineIsSelected)
{
    subscribe("g", 0);
    for (int32_t n = 1; n <= 10; ++n)
        add(n, ("s" + std::to_string(n)).c_str(), "Ann", "3", "Mon, 3 Jan 1994");
    // Room for four of the ten lines. The engine's list is cut to the same four, so a line's index
    // in the pane is still its item's index.
    ListPane pane(4);
    fillItemList(engine, false, pane);
    EXPECT_EQ(errors, std::vector<std::string>{"Unable to display all news items.  Truncating list"});
    EXPECT_EQ(engine.articleItems.count(), 4);
    EXPECT_EQ(pane.lines.size(), 4u);
    EXPECT_EQ(pane.selected, 0);
    EXPECT_EQ(pane.status, "  s1, by Ann,  Mon, 3 Jan 1994");
    EXPECT_EQ(pane.position, "1 of 4");
    // Indexes count from 0, the position shown from 1.
    itemSelected(engine, 2, pane);
    EXPECT_EQ(engine.currentItemIndex, 2);
    EXPECT_EQ(pane.position, "3 of 4");
    // An index past the end clears the selection; item 2 does not stay current.
    itemSelected(engine, 9, pane);
    EXPECT_EQ(engine.currentItem, nullptr);
    EXPECT_EQ(engine.currentItemIndex, -1);
}

}  // namespace
