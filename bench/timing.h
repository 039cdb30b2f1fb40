#pragma once
// Wall-clock figures of the benchmarks: milliseconds since a start, and the median of rounds (a
// burst of load on a shared machine moves it less than the mean).

#include <algorithm>
#include <chrono>
#include <vector>

using Clock = std::chrono::steady_clock;

inline double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
