#pragma once
// Shared by the news data tests: captured error texts, file helpers, a heap budget for a scope.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/status.h"
#include "tests/unit/temp_dir.h"
#include "platform/win/base/heap_budget.h"

struct ErrorCapture {
    std::vector<std::string> texts;
    TextHook saved;
    ErrorCapture() : saved(errorHook)
    {
        errorHook = [this](const std::string &t) { texts.push_back(t); };
    }
    ~ErrorCapture() { errorHook = saved; }
};

inline void writeFile(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

inline std::string readFile(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Sets a heap budget for the scope: the memory already held plus `extra` bytes (negative: the
// budget is already passed).
struct BudgetScope {
    explicit BudgetScope(int64_t extra)
    {
        heapCharge(reserve);
        setHeapBudget(heapHeld() + extra);
    }
    ~BudgetScope()
    {
        setHeapBudget(0);
        heapCharge(-reserve);
    }
    static constexpr int64_t reserve = 1 << 20;
};
