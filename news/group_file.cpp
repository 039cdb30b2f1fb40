#include "news/group_file.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "core/decimal_digits.h"
#include "core/replaced_file.h"
#include "core/status.h"
#include "core/text.h"
#include "news/range_text.h"
#include "platform/win/base/heap_budget.h"

namespace {

void appendNumber(std::string &out, int64_t v)
{
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// The working text of a line being read: at most 255 characters, topped up from the line in
// pieces of at most 128 whenever it holds 126 or fewer. A NUL after the text stops the scans.
class LineText {
public:
    LineText(LineReader &r, char *buffer) : in(r), t(buffer)
    {
        n = in.readPiece(t, 128, more);
        t[n] = 0;
        topUp();
    }
    ~LineText()
    {
        if (more)
            in.skipLine();
    }

    bool empty() const { return p >= n; }
    char front() const { return t[p]; }
    void drop() { ++p; }

    void topUp()
    {
        if (n - p <= 126 && more) {
            std::memmove(t, t + p, n - p);
            n -= p;
            p = 0;
            n += in.readPiece(t + n, 128, more);
            t[n] = 0;
        }
    }

    // The next blank-delimited token and the blanks after it.
    std::string takeToken()
    {
        skipBlanks();
        size_t s = p;
        p = blankAt(p);
        std::string token(t + s, p - s);
        skipBlanks();
        return token;
    }

    // True when the next token is "Y", which is taken with the blanks after it.
    bool takeYes()
    {
        skipBlanks();
        size_t s = p;
        p = blankAt(p);
        bool yes = p - s == 1 && t[s] == 'Y';
        skipBlanks();
        return yes;
    }

    // The group name: the first token, followed across pieces, of which at most 255
    // characters are kept.
    std::string takeName()
    {
        skipBlanks();
        std::string name;
        for (;;) {
            size_t s = p;
            p = blankAt(p);
            if (name.size() <= pstringMax)
                name.append(t + s, std::min(p - s, pstringMax + 1 - name.size()));
            if (p < n || !more)
                break;
            p = n = 0;
            n = in.readPiece(t, 128, more);
            t[n] = 0;
        }
        skipBlanks();
        if (name.size() > pstringMax)
            name.resize(pstringMax);
        return name;
    }

    bool numberNext()
    {
        skipBlanks();
        return t[p] == '-' || (t[p] >= '0' && t[p] <= '9');
    }

    // Blanks, an optional "-", digits, blanks; a text starting otherwise reads as 0 and stays.
    int64_t takeNumber()
    {
        if (!numberNext())
            return 0;
        bool negative = t[p] == '-';
        if (negative)
            ++p;
        int64_t v;
        if (int len = shortNumber(p, v); len < 8) {
            p += size_t(len);
            skipBlanks();
            return negative ? -v : v;
        }
        // Up to 12 digits count; the rest of a longer number is passed over.
        v = 0;
        size_t digits = 0;
        for (; unsigned(t[p] - '0') <= 9 && digits < 12; ++p, ++digits)
            v = v * 10 + (t[p] - '0');
        while (unsigned(t[p] - '0') <= 9)
            ++p;
        skipBlanks();
        return negative ? -v : v;
    }

    // A range of the usual shape, "first[-last]" with numbers of up to 7 digits and the blanks
    // after it, taken only when the full readers would take the same: it lies inside the text
    // and no top-up falls within it. Otherwise nothing is taken and false given.
    bool takeShortRange(int64_t &a, int64_t &b)
    {
        size_t q = p;
        int len = shortNumber(q, a);
        if (len == 0 || len == 8)
            return false;
        q += size_t(len);
        while (t[q] == ' ')
            ++q;
        b = a;
        if (t[q] == '-') {
            ++q;
            while (t[q] == ' ')
                ++q;
            len = shortNumber(q, b);
            if (len == 0 || len == 8)
                return false;
            q += size_t(len);
            while (t[q] == ' ')
                ++q;
        }
        if (n - q <= 126 && more)
            return false;
        p = q;
        return true;
    }

private:
    // The position of the first blank at or after `at`, or the end of the text.
    size_t blankAt(size_t at) const
    {
        const void *blank = std::memchr(t + at, ' ', n - at);
        return blank ? size_t(static_cast<const char *>(blank) - t) : n;
    }

    // The number of digits at t[at] (8 for 8 or more) and, below 8, their value. The working
    // buffer has room for the 8 bytes read there past the end of the text, and the NUL that ends
    // the text is not a digit.
    int shortNumber(size_t at, int64_t &value) const { return leadingDigits8(t + at, value); }

    // Also tops up, so that a token after a long run of blanks is never cut at the piece's end.
    void skipBlanks()
    {
        do {
            while (t[p] == ' ')
                ++p;
            topUp();
        } while (t[p] == ' ');
    }

    LineReader &in;
    char *t;
    size_t n = 0, p = 0;
    bool more = false;
};

// The most ranges of a line taken in one store. A line of more is read the long way, whose
// batches may make room twice.
constexpr size_t rangeBatch = maxSavedRanges;

// The position of the first blank, CR or LF (the length when there is none), sixteen or eight
// bytes a step: a call to the library costs more than a group name takes.
inline size_t nameEnd(std::string_view text)
{
    constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    size_t i = 0;
#ifdef __SSE2__
    const __m128i blank = _mm_set1_epi8(' '), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; i + 16 <= text.size(); i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + i));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, blank), _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)));
        if (unsigned mask = unsigned(_mm_movemask_epi8(hit)))
            return i + size_t(std::countr_zero(mask));
    }
#endif
    for (; i + 8 <= text.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, text.data() + i, 8);
        if constexpr (std::endian::native == std::endian::big)
            w = __builtin_bswap64(w);
        uint64_t x = w ^ (ones * ' '), cr = w ^ (ones * '\r'), lf = w ^ (ones * '\n');
        // A zero byte of x, cr or lf sets its high bit; a false hit only follows a true one.
        if (uint64_t hit = (((x - ones) & ~x) | ((cr - ones) & ~cr) | ((lf - ones) & ~lf)) & highs)
            return i + size_t(std::countr_zero(hit) >> 3);
    }
    while (i < text.size() && text[i] != ' ' && text[i] != '\r' && text[i] != '\n')
        ++i;
    return i;
}

inline bool isLineEnd(char c) { return c == '\r' || c == '\n'; }

enum class SavedLine {
    read,     // the entry is made
    other,    // not a line as a save writes it: the long way reads it
    unknown,  // the line may run past the bytes at hand: ask again with the whole line
};

// A line exactly as a save writes it ("name Y|N [readTo[ ranges]]", a name of fewer than 128
// characters) gives the entry the long way would, with no message; its ranges are kept as text
// until first used. The line is at the start of `bytes`: with `whole` they are the line, else they
// are what the reader holds from the line on, and the line end found in them ends the line
// (`length`, up to it), so that the line is searched once. Nothing is done for any other line,
// for one whose mark blocks would not fit the heap budget (the long way then stores what it can),
// or when no memory is to be had.
SavedLine readSavedLine(std::string_view bytes, bool whole, int64_t budget, RangeTextArena &arena,
                        GroupPointer &entry, size_t &length)
{
    // Past the bytes at hand a line may go on; within them, its end is what ends it.
    const SavedLine cut = whole ? SavedLine::other : SavedLine::unknown;
    size_t nameLength = nameEnd(bytes.substr(0, 128));
    if (nameLength == 128)
        return SavedLine::other;
    if (nameLength == bytes.size())
        return cut;
    if (nameLength == 0 || bytes[nameLength] != ' ')
        return SavedLine::other;
    if (bytes.size() < nameLength + 3)
        return cut;
    char flag = bytes[nameLength + 1];
    if ((flag != 'Y' && flag != 'N') || bytes[nameLength + 2] != ' ')
        return SavedLine::other;
    const char *p = bytes.data() + nameLength + 3, *end = bytes.data() + bytes.size();
    int64_t readTo = 0;
    const RangeText *kept = nullptr;
    if (p < end && !isLineEnd(*p)) {
        if (!(p = savedNumber(p, end, readTo)))
            return cut;
        size_t listLength, ranges;
        int64_t blocks;
        if (!savedRangeForm(std::string_view(p, size_t(end - p)), listLength, ranges, blocks))
            return cut;
        std::string_view list(p, listLength);
        p += listLength;
        if (p == end && !whole)
            return SavedLine::unknown;
        if (ranges > 0) {
            if (heapHeld() + int64_t(sizeof(ReadState)) + blocks * int64_t(sizeof(MarkBlock)) > budget)
                return SavedLine::other;
            if (!(kept = arena.keep(list, uint32_t(blocks))))
                return SavedLine::other;
        }
    } else if (p == end && !whole) {
        return SavedLine::unknown;
    }
    length = size_t(p - bytes.data());
    entry = std::make_unique<GroupEntry>(bytes.substr(0, nameLength), flag == 'Y' ? groupSubscribed : 0);
    if (readTo > 0) {
        ReadState &rs = readStateOf(*entry);
        rs.readTo = static_cast<int32_t>(readTo);
        if (kept)
            rs.unreadMarks.keepText(kept);
    }
    return SavedLine::read;
}

// last: g went in after every other group, so also after the subscribed ones.
int insertSubscribed(GroupDatabase &db, GroupEntry *g, bool last)
{
    int n = db.subscribedGroups.count();
    if (last || n == 0 || db.subscribedGroups.at(n - 1)->name.compare(g->name) < 0)
        return db.subscribedGroups.atInsert(n, g);
    return db.subscribedGroups.insert(g);
}

} // namespace

void appendGroupLine(std::string &out, const GroupEntry &g)
{
    out += g.name;
    out += g.subscribed() ? " Y " : " N ";
    if (!g.readState)
        return;
    appendNumber(out, g.readState->readTo);
    if (const RangeText *kept = g.readState->unreadMarks.keptText()) {
        out += kept->text();
        return;
    }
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

GroupLineResult readGroupLine(LineReader &in, GroupLineScratch &scratch)
{
    GroupLineResult result;
    LineText text(in, scratch.text);
    std::string name = text.takeName();
    if (name.empty())
        return result;
    auto g = std::make_unique<GroupEntry>();
    g->name = std::move(name);
    bool subscribed = true;
    if (!text.empty() && (text.front() == 'N' || text.front() == 'Y'))
        subscribed = text.takeYes();
    if (subscribed)
        g->flags |= groupSubscribed;
    int64_t r = text.takeNumber();
    if (r > 0) {
        if (r > INT32_MAX)
            r = INT32_MAX;
        ReadState &rs = readStateOf(*g);
        rs.readTo = static_cast<int32_t>(r);
        auto &ranges = scratch.ranges;
        ranges.clear();
        // The ranges are stored in batches, each with room for its blocks made at once: no
        // regrowth, and no more room than the line needs.
        auto store = [&]() {
            if (!rs.unreadMarks.storeRanges(ranges.data(), ranges.size()))
                result.marksLost = true;
            ranges.clear();
        };
        while (!text.empty()) {
            int64_t a, b;
            if (!text.takeShortRange(a, b)) {
                if (!text.numberNext()) {
                    // Not a number (a hand-edited file): skip that token.
                    text.takeToken();
                    continue;
                }
                a = b = text.takeNumber();
                if (!text.empty() && text.front() == '-') {
                    text.drop();
                    b = text.takeNumber();
                }
            }
            if (a <= 0 || b <= 0 || b < a || b - a > widestRange) {
                if (scratch.rangeMessages > 0) {
                    --scratch.rangeMessages;
                    showError(g->name + ": error in NEWS.INI (" + decimalText(long(a)) + "-" +
                              decimalText(long(b)) + ") readto = " + decimalText(rs.readTo));
                }
                continue;
            }
            ranges.push_back({a, b});
            if (ranges.size() == rangeBatch)
                store();
        }
        if (!ranges.empty())
            store();
        // A line of several batches may leave room for growth behind.
        rs.unreadMarks.compact();
    }
    result.entry = std::move(g);
    return result;
}

bool readGroupLines(GroupDatabase &db, LineReader &in, bool withProgress)
{
    bool memoryLow = false;
    GroupLineScratch scratch;
    scratch.rangeMessages = rangeMessageLimit;
    RangeTextArena arena;
    // The budget stays as it is through a load: asked once, not at every line.
    const int64_t budget = heapBudget();
    // Lines are counted in groups of 64: one clock reading for each line costs more than a short
    // line takes to read.
    uint32_t uncounted = 0;
    while (!in.atEnd()) {
        if (memoryLow) {
            in.skipLine();
        } else {
            GroupPointer g;
            std::string_view whole;
            size_t length;
            SavedLine saved = readSavedLine(in.unread(), false, budget, arena, g, length);
            if (saved == SavedLine::read) {
                in.takeLine(length);
            } else if (saved == SavedLine::unknown && in.wholeLine(whole) &&
                       readSavedLine(whole, true, budget, arena, g, length) == SavedLine::read) {
                in.skipLine();
            } else {
                GroupLineResult line = readGroupLine(in, scratch);
                if (line.marksLost)
                    memoryLow = true;
                g = std::move(line.entry);
            }
            if (g) {
                // A file we wrote is in order: most entries go at the end.
                int i = db.allGroups.count();
                bool after = i == 0 || db.allGroups.at(i - 1)->name.compare(g->name) < 0;
                if (after || !db.allGroups.search(g->name, i)) {
                    GroupEntry *entry = g.get();
                    if (db.allGroups.atInsert(i, std::move(g)) < 0) {
                        db.allGroups.overflowed = false;
                        memoryLow = true;
                    } else if (entry->subscribed() && insertSubscribed(db, entry, after) < 0) {
                        db.subscribedGroups.overflowed = false;
                        memoryLow = true;
                    }
                }
            }
            if (heapHeld() > budget)
                memoryLow = true;
        }
        if (withProgress && ++uncounted == 64) {
            progressTicks(uncounted);
            uncounted = 0;
        }
    }
    if (withProgress)
        progressTicks(uncounted);
    return memoryLow;
}

void GroupDatabase::loadGroupFile(const std::string &path)
{
    LineReader in;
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
