#include "news/group_file.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "core/status.h"
#include "core/text.h"

namespace {

// Bad ranges shown per file; a damaged file must not bury the user in message boxes.
constexpr int rangeMessageLimit = 10;

void appendNumber(std::string &out, int64_t v)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// The working text of a line being read: at most 255 characters, topped up from the line in
// pieces of at most 128 whenever it holds 126 or fewer.
class LineText {
public:
    explicit LineText(BufferedReader &r) : in(r)
    {
        text.reserve(pstringMax + 1);
        in.readPiece(text, 128, more);
        topUp();
    }
    ~LineText()
    {
        if (more)
            in.skipLine();
    }

    bool empty() const { return p >= text.size(); }
    char front() const { return text[p]; }
    void drop() { ++p; }

    void topUp()
    {
        if (text.size() - p <= 126 && more) {
            text.erase(0, p);
            p = 0;
            in.readPiece(text, 128, more);
        }
    }

    // The next blank-delimited token and the blanks after it.
    std::string takeToken()
    {
        skipBlanks();
        size_t s = p;
        while (p < text.size() && text[p] != ' ')
            ++p;
        std::string t = text.substr(s, p - s);
        skipBlanks();
        topUp();
        return t;
    }

    // The group name: the first token, followed across pieces, of which at most 255
    // characters are kept.
    std::string takeName()
    {
        skipBlanks();
        std::string name;
        for (;;) {
            size_t s = p;
            while (p < text.size() && text[p] != ' ')
                ++p;
            if (name.size() <= pstringMax)
                name.append(text, s, std::min(p - s, pstringMax + 1 - name.size()));
            if (p < text.size() || !more)
                break;
            text.clear();
            p = 0;
            in.readPiece(text, 128, more);
        }
        skipBlanks();
        return cutText(name);
    }

    bool numberNext()
    {
        skipBlanks();
        return p < text.size() && (text[p] == '-' || (text[p] >= '0' && text[p] <= '9'));
    }

    // Blanks, an optional "-", digits, blanks; a text starting otherwise reads as 0 and stays.
    int64_t takeNumber()
    {
        if (!numberNext())
            return 0;
        bool negative = text[p] == '-';
        if (negative)
            ++p;
        int64_t v = 0;
        while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
            if (v < 100000000000LL)
                v = v * 10 + (text[p] - '0');
            ++p;
        }
        skipBlanks();
        topUp();
        return negative ? -v : v;
    }

private:
    // Also tops up, so that a token after a long run of blanks is never cut at the piece's end.
    void skipBlanks()
    {
        do {
            while (p < text.size() && text[p] == ' ')
                ++p;
            topUp();
        } while (p < text.size() && text[p] == ' ');
    }

    BufferedReader &in;
    std::string text;
    size_t p = 0;
    bool more = false;
};

} // namespace

void appendGroupLine(std::string &out, const GroupEntry &g)
{
    out += g.name;
    out += g.subscribed() ? " Y " : " N ";
    if (!g.readState)
        return;
    appendNumber(out, g.readState->readTo);
    forEachMarkRun(g.readState->unreadMarks, [&out](int64_t first, int64_t last) {
        // A run wider than a line may hold is written as several ranges.
        while (first <= last) {
            int64_t end = last - first > widestRange ? first + widestRange : last;
            out += ' ';
            appendNumber(out, first);
            if (end > first) {
                out += '-';
                appendNumber(out, end);
            }
            first = end + 1;
        }
    });
}

GroupLineResult readGroupLine(BufferedReader &in, int &rangeMessages)
{
    GroupLineResult result;
    LineText text(in);
    std::string name = text.takeName();
    if (name.empty())
        return result;
    auto g = std::make_unique<GroupEntry>();
    g->name = std::move(name);
    bool subscribed = true;
    if (!text.empty() && (text.front() == 'N' || text.front() == 'Y'))
        subscribed = text.takeToken() == "Y";
    if (subscribed)
        g->flags |= groupSubscribed;
    int64_t r = text.takeNumber();
    if (r > 0) {
        if (r > INT32_MAX)
            r = INT32_MAX;
        ReadState &rs = readStateOf(*g);
        rs.readTo = static_cast<int32_t>(r);
        while (!text.empty()) {
            if (!text.numberNext()) {
                // Not a number (a hand-edited file): skip that token.
                text.takeToken();
                continue;
            }
            int64_t a = text.takeNumber(), b = a;
            if (!text.empty() && text.front() == '-') {
                text.drop();
                b = text.takeNumber();
            }
            if (a <= 0 || b <= 0 || b < a || b - a > widestRange) {
                if (rangeMessages > 0) {
                    --rangeMessages;
                    showError(g->name + ": error in NEWS.INI (" + decimalText(long(a)) + "-" +
                              decimalText(long(b)) + ") readto = " + decimalText(rs.readTo));
                }
                continue;
            }
            if (!storeMarks(rs.unreadMarks, a, b))
                result.marksLost = true;
        }
    }
    result.entry = std::move(g);
    return result;
}

bool readGroupLines(GroupDatabase &db, BufferedReader &in, bool withProgress)
{
    bool memoryLow = false;
    int rangeMessages = rangeMessageLimit;
    while (!in.atEnd()) {
        if (memoryLow) {
            in.skipLine();
        } else {
            GroupLineResult line = readGroupLine(in, rangeMessages);
            if (line.marksLost)
                memoryLow = true;
            if (GroupPointer g = std::move(line.entry)) {
                int i;
                if (!db.allGroups.search(g->name, i)) {
                    GroupEntry *entry = g.get();
                    if (db.allGroups.atInsert(i, std::move(g)) < 0) {
                        db.allGroups.overflowed = false;
                        memoryLow = true;
                    } else if (entry->subscribed() && db.subscribedGroups.insert(entry) < 0) {
                        db.subscribedGroups.overflowed = false;
                        memoryLow = true;
                    }
                }
            }
            if (lowMemory())
                memoryLow = true;
        }
        if (withProgress)
            progressTick();
    }
    return memoryLow;
}

void GroupDatabase::loadGroupFile(const std::string &path)
{
    BufferedReader in;
    if (!in.open(path))
        return;
    startProgress("Reading newsgroups");
    bool memoryLow = readGroupLines(*this, in, true);
    if (in.readError())
        showError("Error - Unable to read sess groups");
    if (memoryLow)
        showError("Memory is low - too many groups");
    endProgress();
    in.close();
    groupsModified = false;
}

void GroupDatabase::saveGroupFile(const std::string &path)
{
    ReplacedFile out;
    bool created = out.create(path);
    startProgress("Saving");
    std::string line;
    for (const GroupPointer &g : allGroups) {
        if (!g->subscribed() && !g->readState)
            continue;
        line.clear();
        appendGroupLine(line, *g);
        line += "\r\n";
        out.write(line);
        progressTick();
    }
    endProgress();
    if (!created || !out.commit())
        showError("Error - Unable to save news groups.");
    groupsModified = false;
}
