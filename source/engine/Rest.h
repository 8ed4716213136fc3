#pragma once

#include <algorithm>
#include <cmath>

namespace qs
{
/** The longest cycle of silent samples that a stage recognises as rest: the flushed arithmetic
    leaves a decayed memory either fixed or flipping between two values. */
inline constexpr int restingPeriod = 2;

/** True for a zero of either sign: the one test of whether a memory has rung out. */
inline bool isExactZero(float x)
{
    return !(std::abs(x) > 0.0f);
}

/** out[i] = pattern[i % period] for n samples; period is 1 or 2. out may start at pattern. */
inline void fillRepeating(float* out, const float* pattern, int period, int n)
{
    static_assert(restingPeriod == 2, "patterns are filled for periods of one and two");
    const float first = pattern[0];
    if (period == 1)
    {
        std::fill(out, out + n, first);
        return;
    }
    const float both[2] = {first, pattern[1]};
    for (int i = 0; i < n; ++i)
        out[i] = both[i & 1];
}
} // namespace qs
