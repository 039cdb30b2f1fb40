#include "mail/item_list.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "news/calendar.h"

int64_t heapSizeOf(const MailItem &item)
{
    int64_t size = sizeof(MailItem);
    for (const PString *s : {&item.from, &item.subject, &item.date})
        if (s->size() > 15)
            size += int64_t(s->capacity()) + 1;
    return size;
}

std::string subjectKey(std::string_view subject)
{
    std::string s = upperCase(subject);
    if (s.compare(0, 3, "RE:") == 0) {
        size_t i = 3;
        while (i < s.size() && s[i] == ' ')
            ++i;
        s.erase(0, i);
    }
    return s;
}

namespace {

// Upper-cased with the first three characters dropped when they are "RE:" (the blank after stays).
std::string threadKey(std::string_view subject)
{
    std::string s = upperCase(subject);
    if (s.compare(0, 3, "RE:") == 0)
        s.erase(0, 3);
    return s;
}

bool contains(const std::string &outer, const std::string &inner)
{
    return !inner.empty() && outer.find(inner) != std::string::npos;
}

} // namespace

int ItemList::insert(MailItem item)
{
    if (sortMode == sortByThread) {
        std::string s = threadKey(item.subject);
        int at = count();
        if (!s.empty())
            for (int i = count() - 1; i >= 0; --i) {
                std::string t = threadKey(items[i].subject);
                if (contains(t, s) || contains(s, t)) {
                    at = i + 1;
                    break;
                }
            }
        return atInsert(at, std::move(item));
    }
    // The first place whose item does not sort before the new one.
    auto before = [this](const MailItem &a, const MailItem &b) {
        switch (sortMode) {
        case sortByName:
            return upperCase(a.from) < upperCase(b.from);
        case sortBySubject:
            return subjectKey(a.subject) < subjectKey(b.subject);
        case sortUnsorted:
            return a.startOffset < b.startOffset;
        default:
            return a.when < b.when;
        }
    };
    auto it = std::lower_bound(items.begin(), items.end(), item, before);
    return atInsert(int(it - items.begin()), std::move(item));
}

void ItemList::putInOrder()
{
    if (sortMode == sortUnsorted)
        return;
    std::vector<MailItem> arrived = std::move(items);
    items.clear();
    if (sortMode == sortByThread) {
        // Each item's place depends on those before it; charges move with the items.
        for (MailItem &m : arrived) {
            heapCharge(-heapSizeOf(m));
            insert(std::move(m));
        }
        return;
    }
    // Inserting each before its equals leaves equal keys in reverse arrival order: a stable sort
    // of the reversed list gives the same.
    std::reverse(arrived.begin(), arrived.end());
    std::vector<std::string> keys;
    if (sortMode == sortByName || sortMode == sortBySubject) {
        keys.reserve(arrived.size());
        for (const MailItem &m : arrived)
            keys.push_back(sortMode == sortByName ? upperCase(m.from) : subjectKey(m.subject));
    }
    std::vector<size_t> order(arrived.size());
    std::iota(order.begin(), order.end(), 0);
    if (keys.empty())
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return arrived[a].when < arrived[b].when; });
    else
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    items.reserve(arrived.size());
    for (size_t i : order)
        items.push_back(std::move(arrived[i]));
}
