/*
 * Compares the running charge with a budget: the override while it is positive, else a default
 * worked out at first use and kept.
 */
#include "platform/win/base/heap_budget.h"

#include <cstdlib>
#include <unistd.h>

namespace {

int64_t budgetOverride = 0;

int64_t defaultBudget()
{
    static const int64_t value = [] {
        if (const char *v = std::getenv("NORVANE_HEAP_BUDGET")) {
            long long n = std::strtoll(v, nullptr, 10);
            if (n > 0)
                return static_cast<int64_t>(n);
        }
        long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
        // 8 GiB of memory gives a budget of 2 GiB; if sysconf fails, 4 GiB is assumed and the
        // budget is 1 GiB.
        int64_t phys = (pages > 0 && size > 0) ? int64_t(pages) * size : (int64_t(1) << 32);
        return phys / 4;
    }();
    return value;
}

} // namespace

int64_t heap_budget_detail::held = 0;

int64_t heapBudget() { return budgetOverride > 0 ? budgetOverride : defaultBudget(); }
void setHeapBudget(int64_t bytes) { budgetOverride = bytes; }
bool lowMemory() { return heapHeld() > heapBudget(); }
