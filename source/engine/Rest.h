#pragma once

#include <algorithm>

namespace qs
{
/** The longest cycle of silent samples that a stage recognises as rest: the flushed arithmetic
    leaves a decayed memory either fixed or flipping between two values. */
inline constexpr int restingPeriod = 2;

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
