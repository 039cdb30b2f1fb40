/*
 * Builds and reads items whose four texts lie back to back, without terminators, right behind the
 * object in one allocation. make lays them out, and text finds them again from the stored lengths
 * alone.
 */
#include "news/article_item.h"

#include <cstring>
#include <string>

#include "core/text.h"
#include "news/calendar.h"

void ArticleItemDelete::operator()(ArticleItem *item) const
{
    // The room came from a plain operator new larger than the object, so destruction and release
    // are separate steps.
    item->~ArticleItem();
    ::operator delete(static_cast<void *>(item));
}

ArticleItemPointer ArticleItem::make(int32_t number, std::string_view subject, std::string_view fromName,
                                     std::string_view lines, std::string_view date)
{
    std::string_view values[fieldCount] = {subject, fromName, lines, date};
    size_t total = 0;
    for (std::string_view &v : values) {
        // The cut also keeps each length within its uint8_t.
        v = v.substr(0, pstringMax);
        total += v.size();
    }
    void *room = ::operator new(sizeof(ArticleItem) + total);
    ArticleItemPointer item(new (room) ArticleItem(number));
    char *at = reinterpret_cast<char *>(item.get() + 1);
    for (int i = 0; i < fieldCount; ++i) {
        // An empty view may hold a null pointer, which memcpy must not get.
        if (!values[i].empty())
            std::memcpy(at, values[i].data(), values[i].size());
        at += values[i].size();
        item->length[i] = static_cast<uint8_t>(values[i].size());
    }
    item->dateSeconds = parseHeaderDate(values[dateField]);
    return item;
}

void ArticleItem::setText(ArticleItemPointer &item, Field f, std::string_view value)
{
    std::string keep[fieldCount];
    for (int i = 0; i < fieldCount; ++i)
        keep[i] = i == f ? std::string(value) : std::string(item->text(Field(i)));
    // The new item is complete before the assignment frees the old one; its block starts out null.
    item = make(item->number, keep[0], keep[1], keep[2], keep[3]);
}

std::string_view ArticleItem::text(Field f) const
{
    // With lengths 5, 3 and 2 before it, the date starts at 10.
    size_t at = 0;
    for (int i = 0; i < f; ++i)
        at += length[i];
    return length[f] ? std::string_view(texts() + at, length[f]) : std::string_view();
}

int64_t ArticleItem::heapBytes() const
{
    int64_t bytes = sizeof(ArticleItem);
    for (uint8_t l : length)
        bytes += l;
    return bytes;
}
