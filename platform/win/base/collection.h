#pragma once
// The framework's collections: an ordered collection and a sorted one. An insertion that finds no
// room inserts nothing and sets `overflowed`, which the caller reads and clears at once. An index
// outside the collection is a programming error: "Collection out of range (i) - Please report" and
// the program stops with exit code 212.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/base/heap_budget.h"

// What one entry costs against the heap budget; overload for records that own more memory.
template <typename T> int64_t heapSizeOf(const T &) { return sizeof(T); }

// Never returns. The default handler writes the text to stderr; the GUI shows it in a message box.
[[noreturn]] void collectionError(int index);
void setFatalHandler(std::function<void(const std::string &)> handler);

constexpr int defaultCollectionCapacity = 1 << 26;

template <typename T> class Collection {
public:
    explicit Collection(int capacity = defaultCollectionCapacity) : limit(capacity) {}
    Collection(const Collection &) = delete;
    Collection &operator=(const Collection &) = delete;
    virtual ~Collection() { freeAll(); }

    bool overflowed = false;

    int count() const { return static_cast<int>(items.size()); }
    int capacity() const { return limit; }
    void setCapacity(int c) { limit = c; }

    T &at(int i)
    {
        check(i);
        return items[i];
    }
    const T &at(int i) const
    {
        check(i);
        return items[i];
    }

    // Inserts at the end (ordered collection) or at its sorted place (sorted collection).
    // Gives the index, or -1 with `overflowed` set.
    virtual int insert(T item) { return atInsert(count(), std::move(item)); }

    int atInsert(int i, T item)
    {
        if (i < 0 || i > count())
            collectionError(i);
        if (count() >= limit) {
            overflowed = true;
            return -1;
        }
        int64_t cost = heapSizeOf(item);
        // The container's own allocation failing is the same as no room: nothing is inserted.
        try {
            items.insert(items.begin() + i, std::move(item));
        } catch (const std::bad_alloc &) {
            overflowed = true;
            return -1;
        }
        heapCharge(cost);
        return i;
    }

    void atPut(int i, T item)
    {
        check(i);
        heapCharge(heapSizeOf(item) - heapSizeOf(items[i]));
        items[i] = std::move(item);
    }

    // Removes the entry and gives it back.
    T atRemove(int i)
    {
        check(i);
        T v = std::move(items[i]);
        items.erase(items.begin() + i);
        heapCharge(-heapSizeOf(v));
        return v;
    }
    void atFree(int i) { (void)atRemove(i); }

    void freeAll()
    {
        for (auto &v : items)
            heapCharge(-heapSizeOf(v));
        items.clear();
    }

    template <typename P> int firstThat(P pred) const
    {
        for (int i = 0; i < count(); ++i)
            if (pred(items[i]))
                return i;
        return -1;
    }

    auto begin() { return items.begin(); }
    auto end() { return items.end(); }
    auto begin() const { return items.begin(); }
    auto end() const { return items.end(); }

protected:
    void check(int i) const
    {
        if (i < 0 || i >= count())
            collectionError(i);
    }
    std::vector<T> items;
    int limit;
};

// Sorted by `less`; `search` finds a key's place. Without duplicates an insertion of an equal key
// inserts nothing and gives the index of the existing entry.
template <typename T, typename Less = std::less<T>> class SortedCollection : public Collection<T> {
public:
    explicit SortedCollection(int capacity = defaultCollectionCapacity, Less l = Less())
        : Collection<T>(capacity), less(std::move(l))
    {
    }

    bool duplicates = false;

    // True when an entry equal to the key exists; index is its place (or where it would go).
    template <typename K> bool search(const K &key, int &index) const
    {
        auto it = std::lower_bound(this->items.begin(), this->items.end(), key,
                                   [this](const T &a, const K &k) { return less(a, k); });
        index = static_cast<int>(it - this->items.begin());
        return it != this->items.end() && !less(key, *it);
    }

    int insert(T item) override
    {
        int i;
        if (search(item, i) && !duplicates)
            return i;
        if (duplicates)
            while (i < this->count() && !less(item, this->items[i]))
                ++i;
        return this->atInsert(i, std::move(item));
    }

private:
    Less less;
};
