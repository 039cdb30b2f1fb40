#include "news/article_order.h"

#include <algorithm>
#include <bitset>
#include <new>

#include "core/text.h"
#include "news/calendar.h"
#include "platform/win/base/collection.h"
#include "platform/win/base/heap_budget.h"

namespace {

constexpr size_t blockMax = 512;
// Each item also costs its slot in a block.
int64_t chargeOf(const ArticleItem &item) { return item.heapBytes() + int64_t(sizeof(ArticleItemPointer)); }

bool startsWithRe(std::string_view upper) { return upper.size() >= 3 && upper.substr(0, 3) == "RE:"; }

char upperLetter(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// An item's text upper-cased into room on the stack (its texts are at most 255 characters): the
// thread order upper-cases every subject it enters, places or checks.
using TextRoom = char[pstringMax];
std::string_view upperIn(std::string_view text, TextRoom &room)
{
    text = text.substr(0, pstringMax);
    for (size_t i = 0; i < text.size(); ++i)
        room[i] = upperLetter(text[i]);
    return {room, text.size()};
}

// threadSubject's text, in room.
std::string_view threadSubjectIn(std::string_view subject, TextRoom &room)
{
    std::string_view s = upperIn(subject, room);
    if (startsWithRe(s))
        s.remove_prefix(3);
    return s;
}

// Whether the subject's thread form is the text (or, for a tail, ends with it), without building
// that form.
bool threadTextIs(std::string_view subject, std::string_view text, bool tail)
{
    if (subject.size() >= 3 && upperLetter(subject[0]) == 'R' && upperLetter(subject[1]) == 'E' && subject[2] == ':')
        subject.remove_prefix(3);
    if (subject.size() < text.size() || (!tail && subject.size() != text.size()))
        return false;
    subject.remove_prefix(subject.size() - text.size());
    for (size_t i = 0; i < text.size(); ++i)
        if (upperLetter(subject[i]) != text[i])
            return false;
    return true;
}

// The subject order's form, but for its upper-casing (caseBlindCompare does that): "RE:" in any
// case and the blanks after it taken off.
std::string_view subjectKeyText(std::string_view subject)
{
    if (subject.size() >= 3 && upperLetter(subject[0]) == 'R' && upperLetter(subject[1]) == 'E' && subject[2] == ':') {
        size_t at = subject.find_first_not_of(' ', 3);
        subject.remove_prefix(at == std::string_view::npos ? subject.size() : at);
    }
    return subject;
}

// The order of the two texts upper-cased, byte by byte as unsigned, a prefix first; no copy of
// either (a scan in a text order compares every item it places many times).
int caseBlindCompare(std::string_view a, std::string_view b)
{
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const unsigned char x = static_cast<unsigned char>(upperLetter(a[i]));
        const unsigned char y = static_cast<unsigned char>(upperLetter(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}
template <typename T> int compareValues(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Polynomial hashes of a text's pieces, from its prefix hashes.
constexpr uint64_t hashBase = 1099511628211ull;
// A list's texts are at most 255 characters, so their hashes live on the stack: every item of a
// scan in thread order takes two of them.
struct PrefixHashes {
    explicit PrefixHashes(std::string_view s)
    {
        if (s.size() > pstringMax) {
            spill.resize(2 * (s.size() + 1));
            prefix = spill.data();
            power = prefix + s.size() + 1;
        }
        prefix[0] = 0;
        power[0] = 1;
        for (size_t i = 0; i < s.size(); ++i) {
            prefix[i + 1] = prefix[i] * hashBase + uint8_t(s[i]) + 1;
            power[i + 1] = power[i] * hashBase;
        }
    }
    PrefixHashes(const PrefixHashes &) = delete;
    PrefixHashes &operator=(const PrefixHashes &) = delete;
    uint64_t of(size_t from, size_t to) const
    {
        uint64_t h = prefix[to] - prefix[from] * power[to - from];
        return h ? h : 1;  // 0 marks a free slot
    }
    uint64_t fixedPrefix[pstringMax + 1], fixedPower[pstringMax + 1];
    std::vector<uint64_t> spill;  // a longer text's
    uint64_t *prefix = fixedPrefix, *power = fixedPower;
};

}  // namespace

int compareItems(const ArticleItem &existing, const ArticleItem &added, uint8_t sortKey)
{
    switch (sortKey) {
    case byDate:
        return compareValues(existing.dateSeconds, added.dateSeconds);
    case byName:
        return caseBlindCompare(existing.fromName(), added.fromName());
    case bySubject:
        return caseBlindCompare(subjectKeyText(existing.subject()), subjectKeyText(added.subject()));
    case unsorted:
        return compareValues(existing.number, added.number);
    default:
        return 0;
    }
}

std::string threadSubject(std::string_view subject)
{
    std::string s = upperCase(subject);
    if (startsWithRe(s))
        s.erase(0, 3);
    return s;
}

// Finds the article nearest the end whose thread subject t matches a reply's s (t inside s, or s
// at the end of t from a blank on) without looking at the other articles. Every thread subject is
// entered whole and from each of its blanks on; a table slot keeps the last article in list order
// with that text. A reply's candidates are then the pieces of s (at the lengths present) and s
// itself, each checked against the real texts. Slots are 8 bytes: 32 bits of the text's hash and
// the article's place in a table of the indexed articles.
class ArticleList::SubjectIndex {
public:
    void clear()
    {
        slots = std::vector<Slot>();
        used = 0;
        items = std::vector<ArticleItem *>();
        lengths.reset();
    }

    // The item has just been inserted; it becomes the last of its texts if it stands after them.
    void add(ArticleItem &item, const ArticleList &list, bool atEnd)
    {
        TextRoom room;
        std::string_view t = threadSubjectIn(item.subject(), room);
        if (t.empty())
            return;
        items.push_back(&item);
        uint32_t id = uint32_t(items.size());
        PrefixHashes h(t);
        enter(h.of(0, t.size()), t, false, id, list, atEnd);
        for (size_t p = 0; p < t.size(); ++p)
            if (t[p] == ' ')
                enter(tailKey(h.of(p, t.size())), t.substr(p), true, id, list, atEnd);
        lengths.set(t.size());
    }

    ArticleItem *lastMatch(std::string_view s, const ArticleList &list) const
    {
        ArticleItem *best = nullptr;
        int bestIndex = -1;
        auto consider = [&](ArticleItem *candidate) {
            if (candidate == best)
                return;
            TextRoom room;
            std::string_view t = threadSubjectIn(candidate->subject(), room);
            if (t.empty() || (s.find(t) == std::string_view::npos && t.find(s) == std::string_view::npos))
                return;
            int i = list.indexOf(*candidate);
            if (i > bestIndex) {
                bestIndex = i;
                best = candidate;
            }
        };
        PrefixHashes h(s);
        for (size_t len = 1; len <= s.size(); ++len)
            if (lengths.test(len))
                for (size_t from = 0; from + len <= s.size(); ++from)
                    lookup(h.of(from, from + len), consider);
        if (s[0] == ' ')
            lookup(tailKey(h.of(0, s.size())), consider);
        return best;
    }

private:
    struct Slot {
        uint32_t tag = 0;
        uint32_t id = 0;  // 0: free; else the place in `items` + 1
    };

    static uint64_t tailKey(uint64_t h) { return h ^ 0x9E3779B97F4A7C15ull; }
    // Slots are placed by the tag alone, so that a growing table can place them again.
    // Mixed first: texts that differ only in their last character hash to neighbours.
    static uint32_t tagOf(uint64_t key)
    {
        key ^= key >> 33;
        key *= 0xff51afd7ed558ccdull;
        key ^= key >> 33;
        key *= 0xc4ceb9fe1a85ec53ull;
        key ^= key >> 33;
        return uint32_t(key);
    }

    template <typename F> void lookup(uint64_t key, F &&found) const
    {
        if (slots.empty())
            return;
        size_t mask = slots.size() - 1;
        for (size_t i = tagOf(key) & mask; slots[i].id; i = (i + 1) & mask)
            if (slots[i].tag == tagOf(key))
                found(items[slots[i].id - 1]);
    }

    // The slot of the text (whole, or a tail) becomes the new item's if it stands after the one
    // there; a slot whose tag matches by chance but whose article has another text is passed by.
    void enter(uint64_t key, std::string_view text, bool tail, uint32_t id, const ArticleList &list, bool atEnd)
    {
        if ((used + 1) * 4 >= slots.size() * 3)
            grow();
        size_t mask = slots.size() - 1;
        size_t i = tagOf(key) & mask;
        for (; slots[i].id; i = (i + 1) & mask) {
            if (slots[i].tag != tagOf(key))
                continue;
            ArticleItem *last = items[slots[i].id - 1];
            if (!threadTextIs(last->subject(), text, tail))
                continue;
            if (atEnd || list.indexOf(*last) < list.indexOf(*items[id - 1]))
                slots[i].id = id;
            return;
        }
        slots[i] = {tagOf(key), id};
        ++used;
    }

    void grow()
    {
        std::vector<Slot> old(std::max<size_t>(1024, slots.size() * 2));
        old.swap(slots);
        size_t mask = slots.size() - 1;
        for (const Slot &e : old) {
            if (!e.id)
                continue;
            size_t i = e.tag & mask;
            while (slots[i].id)
                i = (i + 1) & mask;
            slots[i] = e;
        }
    }

    std::vector<Slot> slots;
    size_t used = 0;
    std::vector<ArticleItem *> items;
    std::bitset<pstringMax + 1> lengths;
};

ArticleList::ArticleList() : subjects(std::make_unique<SubjectIndex>()), limit(defaultCollectionCapacity) {}
ArticleList::~ArticleList() { freeAll(); }

ArticleBlock &ArticleList::blockFor(int i, int &offset) const
{
    // The last block whose start is at or before i.
    auto it = std::upper_bound(blocks.begin(), blocks.end(), i,
                               [](int v, const std::unique_ptr<ArticleBlock> &b) { return v < b->start; });
    ArticleBlock &b = **(it - 1);
    offset = i - b.start;
    return b;
}

ArticleItem &ArticleList::at(int i) const
{
    if (i < 0 || i >= total)
        collectionError(i);
    int offset;
    ArticleBlock &b = blockFor(i, offset);
    return *b.items[offset];
}

int ArticleList::indexOf(const ArticleItem &item) const
{
    const ArticleBlock *b = item.block;
    for (size_t k = 0; k < b->items.size(); ++k)
        if (b->items[k].get() == &item)
            return b->start + int(k);
    return -1;
}

void ArticleList::renumberFrom(size_t block)
{
    int start = block ? blocks[block - 1]->start + int(blocks[block - 1]->items.size()) : 0;
    for (size_t k = block; k < blocks.size(); ++k) {
        blocks[k]->start = start;
        blocks[k]->index = int(k);
        start += int(blocks[k]->items.size());
    }
}

int ArticleList::insertAt(int i, ArticleItemPointer item)
{
    if (i < 0 || i > total)
        collectionError(i);
    if (total >= limit) {
        overflowed = true;
        return -1;
    }
    int64_t cost = chargeOf(*item);
    try {
        if (blocks.empty())
            blocks.push_back(std::make_unique<ArticleBlock>());
        int offset;
        ArticleBlock *b;
        if (i == total) {
            // Appending to a full block opens the next one instead of splitting it in halves that
            // would stay half empty.
            if (blocks.back()->items.size() >= blockMax) {
                blocks.push_back(std::make_unique<ArticleBlock>());
                blocks.back()->index = int(blocks.size()) - 1;
                blocks.back()->start = total;
            }
            b = blocks.back().get();
            offset = int(b->items.size());
        } else {
            b = &blockFor(i, offset);
        }
        item->block = b;
        b->items.insert(b->items.begin() + offset, std::move(item));
        ++total;
        if (b->items.size() > blockMax) {
            // Split in two halves, so that both have room again.
            auto next = std::make_unique<ArticleBlock>();
            size_t half = b->items.size() / 2;
            for (size_t k = half; k < b->items.size(); ++k) {
                b->items[k]->block = next.get();
                next->items.push_back(std::move(b->items[k]));
            }
            b->items.resize(half);
            blocks.insert(blocks.begin() + b->index + 1, std::move(next));
        }
        renumberFrom(size_t(b->index));
    } catch (const std::bad_alloc &) {
        overflowed = true;
        return -1;
    }
    heapCharge(cost);
    return i;
}

int ArticleList::sortedPlace(const ArticleItem &item) const
{
    // A scan brings its items mostly in order (by number always, by date mostly): past the last
    // one, one comparison places them where the search below would.
    if (total > 0 && compareItems(at(total - 1), item, sortKey) < 0)
        return total;
    int low = 0, high = total - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        if (compareItems(at(mid), item, sortKey) < 0)
            low = mid + 1;
        else
            high = mid - 1;
    }
    return low;
}

int ArticleList::threadPlace(const ArticleItem &item) const
{
    TextRoom room;
    std::string_view s = upperIn(item.subject(), room);
    if (!startsWithRe(s))
        return total;
    s.remove_prefix(3);
    if (s.empty())
        return total;
    ArticleItem *match = subjects->lastMatch(s, *this);
    return match ? indexOf(*match) + 1 : total;
}

int ArticleList::insertItem(ArticleItemPointer item)
{
    int place = sortKey == byThread ? threadPlace(*item) : sortedPlace(*item);
    ArticleItem &added = *item;
    int i = insertAt(place, std::move(item));
    if (i >= 0 && sortKey == byThread)
        subjects->add(added, *this, i == total - 1);
    return i;
}

ArticleItemPointer ArticleList::atRemove(int i)
{
    int offset;
    if (i < 0 || i >= total)
        collectionError(i);
    ArticleBlock &b = blockFor(i, offset);
    ArticleItemPointer item = std::move(b.items[offset]);
    b.items.erase(b.items.begin() + offset);
    --total;
    size_t from = size_t(b.index);
    if (b.items.empty())
        blocks.erase(blocks.begin() + b.index);
    renumberFrom(std::min(from, blocks.size()));
    item->block = nullptr;
    heapCharge(-chargeOf(*item));
    // Rare (a removal after low memory): the index is built again from the list.
    subjects->clear();
    if (sortKey == byThread)
        for (auto &blk : blocks)
            for (auto &it : blk->items)
                subjects->add(*it, *this, true);
    return item;
}

void ArticleList::freeAll()
{
    for (auto &b : blocks)
        for (auto &item : b->items)
            heapCharge(-chargeOf(*item));
    blocks.clear();
    total = 0;
    subjects->clear();
}

void ArticleList::freeFrom(int i)
{
    if (i < 0 || i > total)
        collectionError(i);
    while (total > i) {
        ArticleBlock &b = *blocks.back();
        size_t keep = b.items.size() - size_t(std::min<int>(total - i, int(b.items.size())));
        for (size_t k = keep; k < b.items.size(); ++k)
            heapCharge(-chargeOf(*b.items[k]));
        total -= int(b.items.size() - keep);
        b.items.resize(keep);
        if (keep == 0)
            blocks.pop_back();
    }
    subjects->clear();
    if (sortKey == byThread)
        for (auto &blk : blocks)
            for (auto &it : blk->items)
                subjects->add(*it, *this, true);
}

void ArticleList::reorder(uint8_t key)
{
    std::vector<ArticleItemPointer> items;
    items.reserve(size_t(total));
    for (auto &b : blocks)
        for (auto &item : b->items) {
            heapCharge(-chargeOf(*item));
            items.push_back(std::move(item));
        }
    blocks.clear();
    total = 0;
    subjects->clear();
    std::stable_sort(items.begin(), items.end(),
                     [](const ArticleItemPointer &a, const ArticleItemPointer &b) { return a->number < b->number; });
    sortKey = key;
    for (auto &item : items)
        insertItem(std::move(item));
}
