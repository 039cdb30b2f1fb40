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

// The subject order's form: upper-cased, "RE:" and the blanks after it taken off.
std::string subjectKey(std::string_view subject)
{
    std::string s = upperCase(subject);
    if (startsWithRe(s)) {
        size_t at = s.find_first_not_of(' ', 3);
        s.erase(0, at == std::string::npos ? s.size() : at);
    }
    return s;
}

int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }
template <typename T> int compareValues(T a, T b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Polynomial hashes of a text's pieces, from its prefix hashes.
constexpr uint64_t hashBase = 1099511628211ull;
struct PrefixHashes {
    explicit PrefixHashes(std::string_view s) : prefix(s.size() + 1), power(s.size() + 1)
    {
        prefix[0] = 0;
        power[0] = 1;
        for (size_t i = 0; i < s.size(); ++i) {
            prefix[i + 1] = prefix[i] * hashBase + uint8_t(s[i]) + 1;
            power[i + 1] = power[i] * hashBase;
        }
    }
    uint64_t of(size_t from, size_t to) const
    {
        uint64_t h = prefix[to] - prefix[from] * power[to - from];
        return h ? h : 1;  // 0 marks a free slot
    }
    std::vector<uint64_t> prefix, power;
};

} // namespace

int compareItems(const ArticleItem &existing, const ArticleItem &added, uint8_t sortKey)
{
    switch (sortKey) {
    case byDate:
        return compareValues(existing.dateSeconds, added.dateSeconds);
    case byName:
        return sign(upperCase(existing.fromName()).compare(upperCase(added.fromName())));
    case bySubject:
        return sign(subjectKey(existing.subject()).compare(subjectKey(added.subject())));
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
// itself, each checked against the real texts.
class ArticleList::SubjectIndex {
public:
    void clear()
    {
        whole = Table();
        tails = Table();
        lengths.reset();
    }

    // The item has just been inserted; it becomes the last of its texts if it stands after them.
    void add(ArticleItem &item, const ArticleList &list, bool atEnd)
    {
        std::string t = threadSubject(item.subject());
        if (t.empty())
            return;
        PrefixHashes h(t);
        enter(whole, h.of(0, t.size()), item, list, atEnd);
        for (size_t p = 0; p < t.size(); ++p)
            if (t[p] == ' ')
                enter(tails, h.of(p, t.size()), item, list, atEnd);
        lengths.set(t.size());
    }

    ArticleItem *lastMatch(std::string_view s, const ArticleList &list) const
    {
        ArticleItem *best = nullptr;
        int bestIndex = -1;
        auto consider = [&](ArticleItem *candidate) {
            if (!candidate || candidate == best)
                return;
            std::string t = threadSubject(candidate->subject());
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
                    consider(whole.lookup(h.of(from, from + len)));
        if (s[0] == ' ')
            consider(tails.lookup(h.of(0, s.size())));
        return best;
    }

private:
    struct Table {
        std::vector<std::pair<uint64_t, ArticleItem *>> slots;
        size_t used = 0;

        ArticleItem *lookup(uint64_t key) const
        {
            if (slots.empty())
                return nullptr;
            size_t mask = slots.size() - 1;
            for (size_t i = key & mask;; i = (i + 1) & mask) {
                if (slots[i].first == key)
                    return slots[i].second;
                if (slots[i].first == 0)
                    return nullptr;
            }
        }
        ArticleItem *&slot(uint64_t key)
        {
            if ((used + 1) * 10 >= slots.size() * 7)
                grow();
            size_t mask = slots.size() - 1;
            size_t i = key & mask;
            while (slots[i].first != 0 && slots[i].first != key)
                i = (i + 1) & mask;
            if (slots[i].first == 0) {
                slots[i] = {key, nullptr};
                ++used;
            }
            return slots[i].second;
        }
        void grow()
        {
            std::vector<std::pair<uint64_t, ArticleItem *>> old(std::max<size_t>(1024, slots.size() * 2));
            old.swap(slots);
            size_t mask = slots.size() - 1;
            for (auto &e : old) {
                if (e.first == 0)
                    continue;
                size_t i = e.first & mask;
                while (slots[i].first != 0)
                    i = (i + 1) & mask;
                slots[i] = e;
            }
        }
    };

    static void enter(Table &table, uint64_t key, ArticleItem &item, const ArticleList &list, bool atEnd)
    {
        ArticleItem *&last = table.slot(key);
        if (!last || atEnd || list.indexOf(*last) < list.indexOf(item))
            last = &item;
    }

    Table whole, tails;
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
            b = blocks.back().get();
            offset = int(b->items.size());
        } else {
            b = &blockFor(i, offset);
        }
        b->items.reserve(blockMax + 1);
        item->block = b;
        b->items.insert(b->items.begin() + offset, std::move(item));
        ++total;
        if (b->items.size() > blockMax) {
            // Split in two halves, so that both have room again.
            auto next = std::make_unique<ArticleBlock>();
            next->items.reserve(blockMax + 1);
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
    std::string s = upperCase(item.subject());
    if (!startsWithRe(s))
        return total;
    s.erase(0, 3);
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
