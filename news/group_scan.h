#pragma once
// Opening a group: the GROUP range brought into its read state, the unread articles fetched 50
// numbers at a time with XOVER (or four XHDR commands on servers without it) into the article
// list, and the lines and status texts the news window shows for them.

#include <cstdint>
#include <functional>
#include <string>

struct NewsEngine;

constexpr int32_t scanBatchSize = 50;
constexpr int nameColumnWidth = 30;
// XOVER commands sent ahead of the replies in batch mode, so that round trips overlap. Fewer let
// the server's last small segment of a reply wait for our delayed acknowledgement (measured
// against INN2: 4 ahead spent 9 ms a batch, 8 and more under 0.3 ms).
constexpr int overviewBatchesAhead = 32;

extern const char *const scanMemoryLowText;  // "Memory is low - please read some articles first"
extern const char *const truncatedListText;  // "Unable to display all news items.  Truncating list"

// Selects the subscribed group at that index (none when outside), empties the article list and
// clears the loaded article.
void selectGroup(NewsEngine &engine, int index);
// Selects the group by its name, first adding it to the known groups and subscribing to it when
// it is new (for a caller without the group list, such as the benchmarks).
void selectGroupNamed(NewsEngine &engine, const std::string &name);
// Selects the item at that index (none when outside) and clears the loaded article.
void selectItem(NewsEngine &engine, int index);

// Scans the current group. Cancel (abortHook) ends it between batches.
void scanGroup(NewsEngine &engine);

int32_t itemNumberAt(const NewsEngine &engine, int index);  // 0 when outside the list
bool itemIsRead(NewsEngine &engine, int index);             // false when outside the list

// The item pane's line: a mark (character 187 for a read article, else a blank), a tab, then by
// title format 1 to 4 (another value is taken as 4), cut to maxLength.
std::string formatItemLine(NewsEngine &engine, int index, int titleFormat, size_t maxLength, int nameWidth);

// What the news window shows for the current item: "  subject, by name,  date", and "3 of 17".
std::string itemStatusText(const NewsEngine &engine);
std::string itemPositionText(int index, int paneCount);

// The news window's item pane. The window installs its own; the engine only fills it.
class ItemPane {
public:
    virtual ~ItemPane() = default;
    virtual void clear() = 0;
    // False when the pane can take no more lines.
    virtual bool addLine(const std::string &line) = 0;
    virtual int lineCount() const = 0;
    virtual void selectLine(int index) = 0;
    // The window's status line and position label for the selected item.
    virtual void showSelection(const std::string &status, const std::string &position) = 0;
};

// The news window's fillItemList: scans first when asked, then lists every item in the pane,
// truncating the list when the pane is full, and selects the first line.
void fillItemList(NewsEngine &engine, bool rescan, ItemPane &pane);
// The news window's itemSelected.
void itemSelected(NewsEngine &engine, int index, ItemPane &pane);
// The list-window base's rescan: the scan behind the busy dialog "Scanning group", with Cancel.
void rescanGroup(NewsEngine &engine, ItemPane &pane);

// View / by Date ... Unsorted (604 to 608): the key, its check mark in the View menu, and a rescan.
constexpr int sortMenuFirst = 604;
// The frame's menu installs it: clear the checks of 604 to 608 and check the one given.
extern std::function<void(int command)> sortMenuHook;
void setSortKey(NewsEngine &engine, uint8_t key, ItemPane &pane);
