#pragma once
// One listed article of the current group: its number and the four texts the list shows. The
// texts share one allocation, so a group of many thousand articles costs little more than the
// overview text it was read from.

#include <cstdint>
#include <memory>
#include <string_view>

struct ArticleBlock;

class ArticleItem {
public:
    enum Field : uint8_t { subjectField, fromNameField, linesField, dateField, fieldCount };

    explicit ArticleItem(int32_t n) : number(n) {}
    ArticleItem(const ArticleItem &) = delete;
    ArticleItem &operator=(const ArticleItem &) = delete;

    int32_t number;
    int32_t dateSeconds = 0;  // the date as the date order compares it, converted once

    // An empty value is stored as nothing and reads back as an empty text; values are cut to 255.
    std::string_view text(Field f) const;
    void setText(Field f, std::string_view value);
    // All four at once, with one allocation.
    void setTexts(std::string_view subject, std::string_view fromName, std::string_view lines, std::string_view date);

    std::string_view subject() const { return text(subjectField); }
    std::string_view fromName() const { return text(fromNameField); }
    std::string_view lines() const { return text(linesField); }
    std::string_view date() const { return text(dateField); }

    // Bytes the item holds, as charged against the heap budget.
    int64_t heapBytes() const;

    ArticleBlock *block = nullptr;  // where the article list keeps it

private:
    std::unique_ptr<char[]> texts;
    uint8_t length[fieldCount] = {};
};

using ArticleItemPointer = std::unique_ptr<ArticleItem>;
