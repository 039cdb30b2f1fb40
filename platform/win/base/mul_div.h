#pragma once
// MulDiv of the platform: a * b / c without intermediate overflow, rounded half away from zero;
// -1 for a zero divisor.

inline int mulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    long long p = static_cast<long long>(a) * b;
    long long half = (c < 0 ? -static_cast<long long>(c) : c) / 2;
    long long q = ((p >= 0) == (c > 0) ? p + (c > 0 ? half : -half) : p - (c > 0 ? half : -half)) / c;
    return static_cast<int>(q);
}
