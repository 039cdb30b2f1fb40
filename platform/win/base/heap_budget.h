#pragma once
#include <cstddef>
#include <cstdint>

// The framework's low-memory test. Collections and article lines charge what they hold; the test
// reports low memory once the charge passes the budget (NORVANE_HEAP_BUDGET bytes, else a generous
// share of physical memory).

namespace heap_budget_detail {
extern int64_t held;
}

// Charged from the GUI thread only, so a plain counter: a loader charges a few times per record,
// and a locked add there costs more than the record's own parsing.
inline void heapCharge(int64_t bytes) { heap_budget_detail::held += bytes; }  // negative to release
inline int64_t heapHeld() { return heap_budget_detail::held; }
int64_t heapBudget();
void setHeapBudget(int64_t bytes);  // tests; 0 restores the default
bool lowMemory();
