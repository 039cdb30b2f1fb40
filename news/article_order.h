#pragma once
// The article list of the current group, kept in one of five orders as items arrive: by date, by
// name, by subject, by subject thread (arrival order with each reply after the last article of
// its subject) or by number. Insertion costs stay flat however long the list grows: the items
// live in blocks of a few hundred, and the thread order finds a reply's place through an index of
// the subjects instead of a walk over the list.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "news/article_item.h"

enum SortKey : uint8_t { byDate = 0, byName = 1, bySubject = 2, byThread = 3, unsorted = 4 };

// -1 when the existing item sorts before the new one, 0 when they tie, 1 otherwise.
int compareItems(const ArticleItem &existing, const ArticleItem &added, uint8_t sortKey);

struct ArticleBlock {
    std::vector<ArticleItemPointer> items;
    int start = 0;  // index of its first item in the list
    int index = 0;  // its place among the blocks
};

// A subject as the thread order matches it: upper-cased, a leading "RE:" taken off.
std::string threadSubject(std::string_view subject);

class ArticleList {
public:
    ArticleList();
    ~ArticleList();
    ArticleList(const ArticleList &) = delete;
    ArticleList &operator=(const ArticleList &) = delete;

    bool overflowed = false;
    uint8_t sortKey = byThread;

    int count() const { return total; }
    void setCapacity(int c) { limit = c; }
    int capacity() const { return limit; }

    // An index outside the list stops the program ("Collection out of range").
    ArticleItem &at(int i) const;

    // Inserts at the item's place in the current order and gives its index; when there is no room
    // the item is freed, `overflowed` set and -1 given.
    int insertItem(ArticleItemPointer item);
    ArticleItemPointer atRemove(int i);
    void atFree(int i) { (void)atRemove(i); }
    void freeAll();
    // Frees the items from index i to the end.
    void freeFrom(int i);

    // Puts the items in the order of the key, as if they had arrived again in increasing number.
    void reorder(uint8_t key);

    // Where the item stands in the list now.
    int indexOf(const ArticleItem &item) const;

private:
    int threadPlace(const ArticleItem &item) const;
    int sortedPlace(const ArticleItem &item) const;
    int insertAt(int i, ArticleItemPointer item);
    ArticleBlock &blockFor(int i, int &offset) const;
    void renumberFrom(size_t block);

    class SubjectIndex;
    std::unique_ptr<SubjectIndex> subjects;

    std::vector<std::unique_ptr<ArticleBlock>> blocks;
    int total = 0;
    int limit;
};
