#pragma once
#include <cstddef>
#include <cstdint>

// The framework's low-memory test. Collections and article lines charge what they hold; the test
// reports low memory once the charge passes the budget (NORVANE_HEAP_BUDGET bytes, else a generous
// share of physical memory).

void heapCharge(int64_t bytes);     // negative to release
int64_t heapHeld();
int64_t heapBudget();
void setHeapBudget(int64_t bytes);  // tests; 0 restores the default
bool lowMemory();
