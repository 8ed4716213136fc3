#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>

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

/** How a block of samples rests, as one stage hands it to the next: exact zeros (of either sign),
    a cycle of a few samples repeated from the block's start, or moving. A stage whose input
    rests may write its block without running, where its memories rest too; a stereo stage's
    channels rest together. */
class Rest
{
public:
    static Rest moving() { return Rest(0, false); }
    static Rest zero() { return Rest(1, true); }
    /** A cycle of period samples, 1 to restingPeriod. */
    static Rest cycle(int period) { return Rest(period, false); }

    bool isMoving() const { return period == 0; }
    bool isZero() const { return zeros; }
    /** The samples that repeat; 0 while moving. */
    int getPeriod() const { return period; }

private:
    Rest(int p, bool z) : period(p), zeros(z) {}

    int period;
    bool zeros;
};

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

/** The one search for a stage's resting cycle. step(memories, outputs) runs one silent sample on a
    copy of the memories and writes its output of each channel; same(a, b) tells whether two sets
    of memories are the same bit for bit. If silent samples carry the memories back onto
    themselves within restingPeriod samples, the n samples of each channel are written as that
    cycle repeated, the memories are left where the n samples leave them, and the rest is
    returned; otherwise nothing is written and the block is moving. */
template <std::size_t channels, typename Memories, typename Step, typename Same>
Rest restingCycle(Memories& memories, float* const (&outs)[channels], int n, const Step& step,
                  const Same& same)
{
    Memories states[restingPeriod + 1] = {memories};
    float outputs[channels][restingPeriod];
    for (int p = 0; p < restingPeriod; ++p)
    {
        states[p + 1] = states[p];
        float sample[channels];
        step(states[p + 1], sample);
        for (std::size_t c = 0; c < channels; ++c)
            outputs[c][p] = sample[c];
        if (!same(states[p + 1], memories))
            continue;
        const int period = p + 1;
        bool zeros = true;
        for (std::size_t c = 0; c < channels; ++c)
        {
            fillRepeating(outs[c], outputs[c], period, n);
            zeros = zeros && std::all_of(outputs[c], outputs[c] + period, isExactZero);
        }
        memories = states[n % period];
        return zeros ? Rest::zero() : Rest::cycle(period);
    }
    return Rest::moving();
}
} // namespace qs
