#pragma once
// One listed article of the current group: its number and the four texts the list shows. The
// texts live in the same allocation as the item, so a group of many thousand articles costs
// little more than the overview text it was read from.

#include <cstdint>
#include <memory>
#include <new>
#include <string_view>

struct ArticleBlock;
class ArticleItem;

struct ArticleItemDelete {
    void operator()(ArticleItem *item) const;
};
using ArticleItemPointer = std::unique_ptr<ArticleItem, ArticleItemDelete>;

class ArticleItem {
public:
    enum Field : uint8_t { subjectField, fromNameField, linesField, dateField, fieldCount };

    // An empty value is stored as nothing and reads back as an empty text; values are cut to 255.
    static ArticleItemPointer make(int32_t number, std::string_view subject, std::string_view fromName = {},
                                   std::string_view lines = {}, std::string_view date = {});
    // Gives the item again with one text replaced; the old one is freed. Only for an item that no
    // list holds yet.
    static void setText(ArticleItemPointer &item, Field f, std::string_view value);

    ArticleItem(const ArticleItem &) = delete;
    ArticleItem &operator=(const ArticleItem &) = delete;

    int32_t number;
    int32_t dateSeconds = 0;        // the date as the date order compares it, converted once
    ArticleBlock *block = nullptr;  // where the article list keeps it

    std::string_view text(Field f) const;
    std::string_view subject() const { return text(subjectField); }
    std::string_view fromName() const { return text(fromNameField); }
    std::string_view lines() const { return text(linesField); }
    std::string_view date() const { return text(dateField); }

    // Bytes the item holds, as charged against the heap budget.
    int64_t heapBytes() const;

private:
    explicit ArticleItem(int32_t n) : number(n) {}
    const char *texts() const { return reinterpret_cast<const char *>(this + 1); }
    uint8_t length[fieldCount] = {};
};
