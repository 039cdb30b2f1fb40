#include "news/article_item.h"

#include <algorithm>
#include <cstring>

#include "core/text.h"
#include "news/calendar.h"

std::string_view ArticleItem::text(Field f) const
{
    size_t at = 0;
    for (int i = 0; i < f; ++i)
        at += length[i];
    return length[f] ? std::string_view(texts.get() + at, length[f]) : std::string_view();
}

void ArticleItem::setTexts(std::string_view subject, std::string_view fromName, std::string_view lines,
                           std::string_view date)
{
    std::string_view values[fieldCount] = {subject, fromName, lines, date};
    size_t total = 0;
    for (int i = 0; i < fieldCount; ++i) {
        values[i] = values[i].substr(0, pstringMax);
        total += values[i].size();
    }
    std::unique_ptr<char[]> room(total ? new char[total] : nullptr);
    size_t at = 0;
    for (int i = 0; i < fieldCount; ++i) {
        if (!values[i].empty())
            std::memcpy(room.get() + at, values[i].data(), values[i].size());
        at += values[i].size();
        length[i] = static_cast<uint8_t>(values[i].size());
    }
    texts = std::move(room);
    dateSeconds = parseHeaderDate(values[dateField]);
}

void ArticleItem::setText(Field f, std::string_view value)
{
    std::string keep[fieldCount];
    std::string_view values[fieldCount];
    for (int i = 0; i < fieldCount; ++i) {
        keep[i] = i == f ? std::string(value) : std::string(text(Field(i)));
        values[i] = keep[i];
    }
    setTexts(values[0], values[1], values[2], values[3]);
}

int64_t ArticleItem::heapBytes() const
{
    int64_t bytes = sizeof(ArticleItem);
    for (uint8_t l : length)
        bytes += l;
    return bytes;
}
