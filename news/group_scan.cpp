/*
 * Brings a group's unread articles from the server into the engine's article list and shows them
 * in the item pane. scanGroup fits the stored read state to the range the server reports, picks
 * the first number to ask for and hands over to Scan. Scan works in batches: replies become items
 * in a batch list, which storeBatch then moves into the article list. While a scan runs, readTo
 * keeps its old value and `end` holds how far the scan may claim to have got; it becomes readTo at
 * the finish. Failure, Cancel and low memory all work by lowering `end`, so that later articles
 * are offered again.
 */
#include "news/group_scan.h"

#include <algorithm>
#include <deque>
#include <memory>
#include <vector>

#include "core/busy.h"
#include "core/debug_log.h"
#include "core/settings.h"
#include "core/status.h"
#include "net/connection/command_exchange.h"
#include "net/hooks.h"
#include "news/address.h"
#include "news/news_engine.h"
#include "news/nntp_session.h"
#include "news/overview.h"
#include "platform/win/base/heap_budget.h"

const char *const scanMemoryLowText = "Memory is low - please read some articles first";
const char *const truncatedListText = "Unable to display all news items.  Truncating list";

std::function<void(int)> sortMenuHook;

namespace {

// One scan of the current group, batch by batch.
class Scan {
public:
    // marks refers into rs, so rs has to be declared, and thereby initialized, before it.
    Scan(NewsEngine &e, GroupEntry &g) : engine(e), connection(e.connection), rs(readStateOf(g)), marks(rs.unreadMarks)
    {
    }

    void run(int32_t start, int32_t last);

private:
    // Both ends belong to the batch, as in 101 to 150.
    struct Batch {
        int32_t s, e;
    };

    // An article of the batch that is new or already known as unread, while memory lasts.
    bool takes(int32_t n) const
    {
        // With readTo 200 and a mark on 150, articles 150 and 201 are taken and 180 is passed over
        // as read.
        return !memoryLow && n >= batch.s && n <= batch.e && (n > rs.readTo || hasMark(marks, n));
    }
    // Creates the batch's item for n; false (and nothing kept) when memory is low.
    bool take(int32_t n, std::string_view subject, std::string_view fromName = {}, std::string_view lines = {},
              std::string_view date = {});
    void beginMemoryLow(int32_t n)
    {
        // Stays set for the rest of the scan, so takes() refuses everything from here on. `end`
        // drops to just below n; the minimum keeps the lowest such point when several articles
        // fail.
        memoryLow = true;
        end = std::min(end, n - 1);
    }

    // A data line of a multi-line reply, whole or in pieces; false when the data broke off.
    enum class Line { data, end, broken };
    Line readPiece(std::string &piece, bool &complete, bool first);

    // Reads a reply and its data lines, handing each piece to onPiece(piece, first, complete).
    // False when the reply is not the expected one or the data broke off.
    template <typename F> bool readData(int expected, bool keep, F onPiece);
    // Each gives false when a command of the batch failed or its data broke off.
    bool overviewBatch(bool keep);
    bool headerBatch();
    bool headerPass(int pass, bool keep);
    void storeBatch();

    NewsEngine &engine;
    TcpConnection &connection;
    ReadState &rs;
    MarkSet &marks;
    Batch batch{0, 0};
    // In order of arrival. headerPass relies on ascending numbers here to match later replies to
    // their items.
    std::vector<ArticleItemPointer> items;  // the batch list
    // The highest number the scan may count as dealt with.
    int32_t end = 0;
    int32_t lastHandled = 0;  // the highest number read in the current batch
    bool memoryLow = false;
};

bool Scan::take(int32_t n, std::string_view subject, std::string_view fromName, std::string_view lines,
                std::string_view date)
{
    ArticleItemPointer item = ArticleItem::make(n, subject, fromName, lines, date);
    // The item is charged only while lowMemory is asked, to learn whether there is room for it,
    // and the charge is then taken back. When there is not, the item is freed on return.
    heapCharge(item->heapBytes());
    bool low = lowMemory();
    heapCharge(-item->heapBytes());
    if (low) {
        beginMemoryLow(n);
        return false;
    }
    // readTo will move past n at the end of the scan, and from then on this mark is what keeps the
    // article unread.
    setMark(marks, n);
    items.push_back(std::move(item));
    return true;
}

Scan::Line Scan::readPiece(std::string &piece, bool &complete, bool first)
{
    if (!connection.readLine(piece, int(pstringMax), complete)) {
        if (settings.protocolLogOn)
            protocolLog(piece);
        showError(piece == notConnectedReply ? notConnectedReply : timedOutReply);
        return Line::broken;
    }
    // A lone dot ends the data only as a whole line; a later piece of a long line may be just "."
    // and is still text.
    if (first && complete && piece == ".")
        return Line::end;
    // The protocol doubles a dot that begins a line, so "..text" stands for ".text". Pieces
    // further into a line keep their dots.
    if (first && !piece.empty() && piece[0] == '.')
        piece.erase(0, 1);
    return Line::data;
}

template <typename F> bool Scan::readData(int expected, bool keep, F onPiece)
{
    PString reply = receiveReply(connection);
    // A reply to a command sent ahead of a stop is only read past: no report, nothing taken.
    if (keep ? expectReply(reply, expected) : replyCode(reply) != expected)
        return false;
    std::string piece;
    bool first = true;
    for (;;) {
        bool complete;
        Line got = readPiece(piece, complete, first);
        if (got == Line::broken)
            return false;
        if (got == Line::end)
            return true;
        if (keep)
            onPiece(piece, first, complete);
        else if (complete && settings.protocolLogOn)
            protocolLog(piece);
        // The next piece begins a new line only if this one finished its line.
        first = complete;
    }
}

// A long overview line arrives in pieces, which are fed to `fields` until the line is complete;
// only then is the article judged.
bool Scan::overviewBatch(bool keep)
{
    OverviewFields fields;
    return readData(xoverReply, keep, [&](const std::string &piece, bool, bool complete) {
        fields.feed(piece);
        if (!complete)
            return;
        if (settings.protocolLogOn)
            protocolLog(piece);
        progressTick();
        int32_t n = fields.articleNumber();
        // Counts articles that are not taken as well, since a broken reply is cut off after the
        // last line read. Numbers outside the batch are ignored.
        if (n >= batch.s && n <= batch.e)
            lastHandled = std::max(lastHandled, n);
        if (takes(n))
            take(n, fields.field(OverviewFields::subject), displayName(fields.field(OverviewFields::from)),
                 fields.field(OverviewFields::lines), fields.field(OverviewFields::date));
        // Comes after take, which still needs the fields of this line.
        fields.clear();
    });
}

// Pass 0 creates the items from their subjects; passes 1 to 3 each fill one more field of those
// items. Both sides run in ascending order, so a single cursor is enough: with items 101, 104 and
// 105, a line for 102 moves it to 104 and stores nothing, and the line for 104 then matches.
bool Scan::headerPass(int pass, bool keep)
{
    static const ArticleItem::Field passField[4] = {ArticleItem::subjectField, ArticleItem::fromNameField,
                                                    ArticleItem::linesField, ArticleItem::dateField};
    size_t cursor = 0;
    std::string line;
    return readData(xhdrReply, keep, [&](const std::string &piece, bool first, bool complete) {
        if (first)
            line = piece;  // the first 255 characters are all a value can keep
        if (!complete)
            return;
        if (settings.protocolLogOn)
            protocolLog(line);
        HeaderLine h = parseHeaderLine(line);
        if (pass == 0) {
            if (h.number >= batch.s && h.number <= batch.e)
                lastHandled = std::max(lastHandled, h.number);
            if (takes(h.number))
                take(h.number, h.value);
            progressTick();
            return;
        }
        // Lines for articles not taken are passed over without shifting the values of the rest.
        while (cursor < items.size() && items[cursor]->number < h.number)
            ++cursor;
        if (cursor < items.size() && items[cursor]->number == h.number) {
            std::string_view value = h.value;
            if (pass == 1)
                ArticleItem::setText(items[cursor], ArticleItem::fromNameField, displayName(value));
            else
                ArticleItem::setText(items[cursor], passField[pass], xhdrValue(value));
            ++cursor;
        }
    });
}

bool Scan::headerBatch()
{
    // The order must match passField, and SUBJECT must come first because its pass creates the
    // items.
    static const char *const names[4] = {"SUBJECT", "FROM", "LINES", "DATE"};
    std::string range = decimalText(batch.s) + "-" + decimalText(batch.e);
    if (settings.batchMode) {
        std::string joined;
        for (int p = 0; p < 4; ++p)
            joined += (p ? "\r\n" : "") + std::string("XHDR ") + names[p] + " " + range;
        // All four commands go out before the first reply is read, which saves waiting for a round
        // trip between them.
        sendAhead(connection, joined);
    }
    for (int p = 0; p < 4; ++p) {
        if (!settings.batchMode)
            sendAhead(connection, std::string("XHDR ") + names[p] + " " + range);
        // When a later pass fails, the items made from the subjects are kept, with the fields not
        // yet read left empty.
        if (!headerPass(p, true)) {
            // The replies already asked for are read past, so that none is taken for the next
            // command's.
            if (settings.batchMode && connection.connected())
                for (int q = p + 1; q < 4; ++q)
                    headerPass(q, false);
            return false;
        }
    }
    return true;
}

// Moves the batch into the article list, also after a failed batch, so that what was read before
// the break is kept. An item that does not fit is dropped, while later ones are still tried and
// keep their marks if they fit.
void Scan::storeBatch()
{
    ArticleList &list = engine.articleItems;
    for (ArticleItemPointer &item : items) {
        // Read before the move, which empties the pointer.
        int32_t n = item->number;
        int at = list.insertItem(std::move(item));
        bool kept = at >= 0;
        // The refusal is dealt with here, so the list's overflow flag is taken back.
        if (!kept)
            list.overflowed = false;
        else if (lowMemory())
            list.atFree(at), kept = false;
        if (!kept) {
            // Offered again by the next scan.
            beginMemoryLow(n);
            // take had already set the mark, but the article now lies above `end` and will count
            // as new next time.
            clearMark(marks, n);
        }
    }
    // Only emptied pointers are left; the next batch needs a list that holds its own items alone.
    items.clear();
}

void Scan::run(int32_t start, int32_t last)
{
    startProgress("Scanning");
    end = last;
    // In batch mode the next XOVER commands go out before the replies, so that round trips
    // overlap; each batch is still taken and judged on its own.
    bool overview = engine.overviewSupported;
    // XHDR batches go one at a time, because headerBatch sends its own commands and reads their
    // replies.
    int ahead = overview && settings.batchMode ? overviewBatchesAhead : 1;
    std::deque<Batch> sent;
    // 64 bits, so that adding a batch size near the top of the 32-bit range cannot overflow.
    int64_t next = start;
    bool stopped = false;
    for (;;) {
        while (!stopped && int(sent.size()) < ahead && next <= end) {
            // The last batch is cut at `end`: 101 to 230 gives 101-150, 151-200 and 201-230.
            Batch b{int32_t(next), int32_t(std::min<int64_t>(next + scanBatchSize - 1, end))};
            if (overview)
                sendAhead(connection, "XOVER " + decimalText(b.s) + "-" + decimalText(b.e));
            sent.push_back(b);
            next += scanBatchSize;
        }
        // Reached when every batch has been answered, or after a stop once the replies still due
        // have been read past.
        if (sent.empty())
            break;
        batch = sent.front();
        sent.pop_front();
        if (stopped || batch.s > end) {
            // Asked for before the scan stopped: read past, take nothing.
            if (overview)
                overviewBatch(false);
            if (!connection.connected())
                break;
            continue;
        }
        // Nothing read yet. If batch 151-200 fails before its first line, `end` becomes 150; if it
        // fails after 163, it becomes 163.
        lastHandled = batch.s - 1;
        bool ok = overview ? overviewBatch(true) : headerBatch();
        storeBatch();
        if (!ok) {
            // The articles of this batch after the last one read are neither listed nor marked.
            end = std::min(end, lastHandled);
            stopped = true;
        } else if (abortHook()) {
            // The batch just finished still counts in full, unless low memory has already lowered
            // `end` further.
            end = std::min(end, batch.e);
            stopped = true;
        }
        if (memoryLow)
            stopped = true;
        // On a closed connection there are no replies left to read past.
        if (!ok && !connection.connected())
            break;
    }
    endProgress();
    if (memoryLow)
        showError(scanMemoryLowText);
    // Set last, since takes() compares against the old value throughout the scan. Numbers up to
    // `end` without a mark now count as read.
    rs.readTo = end;
}

}  // namespace

void selectGroup(NewsEngine &engine, int index)
{
    SortedCollection<GroupEntry *, GroupNameLess> &subscribed = engine.groups.subscribedGroups;
    bool inside = index >= 0 && index < subscribed.count();
    engine.currentGroup = inside ? subscribed.at(index) : nullptr;
    engine.currentGroupIndex = inside ? index : -1;
    engine.articleItems.freeAll();
    engine.currentItem = nullptr;
    engine.currentItemIndex = -1;
    clearArticle(engine.article);
}

void selectGroupNamed(NewsEngine &engine, const std::string &name)
{
    if (!engine.groups.findGroup(name)) {
        auto g = std::make_unique<GroupEntry>();
        g->name = name;
        // allGroups owns the entry. It goes in before setSubscribed, which is given only the name.
        engine.groups.allGroups.insert(std::move(g));
        engine.groups.setSubscribed(name, true);
    }
    int i;
    engine.groups.subscribedGroups.search(std::string_view(name), i);
    selectGroup(engine, i);
}

void selectItem(NewsEngine &engine, int index)
{
    bool inside = index >= 0 && index < engine.articleItems.count();
    // Points at the element inside the list, so whatever empties the list has to reset it too.
    engine.currentItem = inside ? &engine.articleItems.at(index) : nullptr;
    engine.currentItemIndex = inside ? index : -1;
    clearArticle(engine.article);
}

void scanGroup(NewsEngine &engine)
{
    engine.groups.groupsModified = true;
    // Done before the server is asked, so a refused GROUP leaves an empty list rather than that of
    // an earlier scan.
    engine.articleItems.freeAll();
    engine.currentItem = nullptr;
    engine.currentItemIndex = -1;
    clearArticle(engine.article);
    GroupEntry *g = engine.currentGroup;
    if (!g)
        return;
    TcpConnection &connection = engine.connection;
    PString reply = sendCommand(connection, "GROUP " + g->name);
    if (expectReply(reply, groupReply))
        return;
    std::string text = reply;
    takeInteger(text);
    long count = takeInteger(text);
    long first = takeInteger(text);
    long last = takeInteger(text);
    // The limits leave room for the arithmetic that follows: one below the first number and a
    // batch size above the last both still fit in 32 bits.
    auto clamp32 = [](long v) { return int32_t(std::clamp<long>(v, INT32_MIN + 1, INT32_MAX - scanBatchSize)); };
    int32_t firstNumber = clamp32(first), lastNumber = clamp32(last);

    ReadState &rs = readStateOf(*g);
    MarkSet &marks = rs.unreadMarks;
    // Articles below the first number are no longer on the server, so their marks are dropped from
    // the lowest up.
    while (marks.count() > 0 && lowestMark(marks) < firstNumber)
        clearMark(marks, lowestMark(marks));
    // With first 3001 and readTo 2500, readTo becomes 3000, and the scan does not ask for the
    // numbers in between.
    if (rs.readTo < firstNumber - 1)
        rs.readTo = firstNumber - 1;
    // A readTo beyond the server's last article would hide new ones until the numbers caught up
    // with it.
    if (rs.readTo > lastNumber)
        rs.readTo = lastNumber;
    // With readTo 200 and no marks the scan starts at 201; with a lowest mark of 150 it starts
    // there. A lowest mark above readTo gives 200 itself, which takes() then passes over.
    int32_t start = marks.count() == 0 ? rs.readTo + 1 : std::min(rs.readTo, lowestMark(marks));

    // Asked after GROUP, since XOVER works on the selected group. The flag is cleared afterwards,
    // so later scans reuse the answer.
    if (engine.overviewProbePending) {
        PString probe = sendCommand(connection, "XOVER 0");
        engine.overviewSupported = replyCode(probe) == xoverReply;
        if (engine.overviewSupported) {
            PString line;
            // An accepted probe is followed by data; this line is read so that it is not taken for
            // the reply to the next command.
            receiveLine(connection, line);
        }
        engine.overviewProbePending = false;
    }
    // By now the read state has been fitted to the server's range, even if there is nothing to
    // fetch.
    if (count <= 0 || start > lastNumber)
        return;
    Scan(engine, *g).run(start, lastNumber);
}

int32_t itemNumberAt(const NewsEngine &engine, int index)
{
    return index >= 0 && index < engine.articleItems.count() ? engine.articleItems.at(index).number : 0;
}

bool itemIsRead(NewsEngine &engine, int index)
{
    // Without a current group there is no read state to ask, so this too gives false.
    if (index < 0 || index >= engine.articleItems.count() || !engine.currentGroup)
        return false;
    return isArticleRead(*engine.currentGroup, engine.articleItems.at(index).number);
}

std::string formatItemLine(NewsEngine &engine, int index, int titleFormat, size_t maxLength, int nameWidth)
{
    // An index outside the list gives just the blank mark and the tab.
    std::string line = itemIsRead(engine, index) ? "\xBB\t" : " \t";
    if (index >= 0 && index < engine.articleItems.count()) {
        const ArticleItem &item = engine.articleItems.at(index);
        std::string_view subject = item.subject(), name = item.fromName(), lines = item.lines();
        switch (titleFormat) {
        case 1:
            line += decimalText(item.number) + " " + std::string(subject);
            break;
        case 2:
            line += std::string(subject);
            if (!lines.empty())
                line += " (" + std::string(lines) + " lines)";
            break;
        case 3:
            line += std::string(name.substr(0, size_t(std::max(0, nameWidth + 1)))) + "\t" + std::string(subject);
            break;
        default: {
            // Name and line count share the column: with width 30 and "125" lines, the name keeps
            // 27 characters.
            int room = std::max(0, nameWidth - int(lines.size()));
            line += std::string(name.substr(0, size_t(room))) + "\t" + std::string(lines) + "\t" + std::string(subject);
        }
        }
    }
    // The mark and the tabs count towards maxLength.
    if (line.size() > maxLength)
        line.resize(maxLength);
    return line;
}

std::string itemStatusText(const NewsEngine &engine)
{
    const ArticleItem *item = engine.currentItem;
    if (!item)
        return {};
    return "  " + std::string(item->subject()) + ", by " + std::string(item->fromName()) + ",  " +
           std::string(item->date());
}

std::string itemPositionText(int index, int paneCount)
{
    return decimalText(index + 1) + " of " + decimalText(paneCount);
}

void itemSelected(NewsEngine &engine, int index, ItemPane &pane)
{
    selectItem(engine, index);
    // With an index outside the list, the pane's status and position stay as they were.
    if (engine.currentItem)
        pane.showSelection(itemStatusText(engine), itemPositionText(index, pane.lineCount()));
}

void fillItemList(NewsEngine &engine, bool rescan, ItemPane &pane)
{
    if (!engine.currentGroup)
        return;
    if (rescan)
        scanGroup(engine);
    // Cleared after the scan, so the old lines stay in place while it runs.
    pane.clear();
    ArticleList &list = engine.articleItems;
    for (int i = 0; i < list.count(); ++i) {
        if (!pane.addLine(formatItemLine(engine, i, settings.titleFormat, pstringMax, nameColumnWidth))) {
            showError(truncatedListText);
            // Pane line i stands for item i, so the items that found no line are freed to keep
            // both counts equal. Their marks are not touched here, so they remain unread.
            list.freeFrom(i);
            break;
        }
    }
    if (pane.lineCount() > 0) {
        pane.selectLine(0);
        itemSelected(engine, 0, pane);
    }
}

void rescanGroup(NewsEngine &engine, ItemPane &pane)
{
    showBusy("Scanning group", true);
    fillItemList(engine, true, pane);
    hideBusy();
}

void setSortKey(NewsEngine &engine, uint8_t key, ItemPane &pane)
{
    if (sortMenuHook)
        sortMenuHook(sortMenuFirst + key);
    // Set before the rescan, which empties the list and fills it again under the new key, fetching
    // the articles from the server once more.
    engine.articleItems.sortKey = key;
    rescanGroup(engine, pane);
}
