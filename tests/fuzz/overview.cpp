// Overview lines of arbitrary bytes, handed over in pieces cut where the input says: no field keeps
// more than 255 characters, and every line's item goes into the article list in each order
// without harm, the list staying in its order.
#include <cstddef>
#include <cstdint>
#include <string>

#include "news/address.h"
#include "news/article_order.h"
#include "news/overview.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the order, the second the piece length (as the connection's working
    // text cuts a long line).
    uint8_t key = data[0] % 5;
    size_t piece = 1 + data[1];
    std::string text(reinterpret_cast<const char *>(data + 2), size - 2);
    ArticleList list;
    list.sortKey = key;
    OverviewFields fields;
    size_t at = 0;
    int32_t arrival = 0;
    while (at < text.size()) {
        size_t eol = text.find('\n', at);
        std::string line = text.substr(at, eol == std::string::npos ? std::string::npos : eol - at);
        at = eol == std::string::npos ? text.size() : eol + 1;
        fields.clear();
        for (size_t p = 0; p < line.size(); p += piece)
            fields.feed(std::string_view(line).substr(p, piece));
        for (int f = 0; f < OverviewFields::fieldCount; ++f)
            if (fields.field(f).size() > 255)
                __builtin_trap();
        if (fields.articleNumber() < 0)
            __builtin_trap();
        int i = list.insertItem(ArticleItem::make(
            ++arrival, fields.field(OverviewFields::subject), displayName(fields.field(OverviewFields::from)),
            fields.field(OverviewFields::lines), fields.field(OverviewFields::date)));
        if (i < 0 || list.at(i).number != arrival || list.indexOf(list.at(i)) != i)
            __builtin_trap();
    }
    if (list.count() != arrival)
        __builtin_trap();
    if (key != byThread)
        for (int i = 1; i < list.count(); ++i)
            if (compareItems(list.at(i - 1), list.at(i), key) > 0)
                __builtin_trap();
    return 0;
}
