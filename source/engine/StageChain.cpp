#include "engine/StageChain.h"

#include <algorithm>

namespace qs
{
namespace
{
/** The ensemble's mix holds still over a run, so the runs are its chunks. */
constexpr int runLength = Ensemble::mixChunk;
static_assert(runLength <= LadderFilter::chunk, "the ladder works out a run ahead at once");
// A run gives its samples one step late, and the last run the block's last sample too.
static_assert(runLength + 1 <= StereoPhaser::chunk, "the phaser works out a run's outputs ahead at once");
} // namespace

void StageChain::process(float* mono, float* left, float* right, int n)
{
    if (n < 1)
        return;
    const bool phaserIn = !phaser.isOut();
    if (phaserIn)
        run<true>(mono, left, right, n);
    else
        run<false>(mono, left, right, n);
    ensemble.finishBlock();
    phaser.finishBlock(n, phaserIn);
}

template <bool phaserIn> void StageChain::run(float* mono, float* left, float* right, int n)
{
    LadderFilter::Memories ladder = filter.getMemories();
    Ensemble::Cascade cascade = ensemble.getCascade();
    LadderFilter::Glides glides;
    StereoPhaser::Sweep sweep;
    Ensemble::Chunk taps[2];

    // The first run through the ladder alone; its first sample's output sections give nothing yet.
    const int firstCount = std::min(runLength, n);
    filter.glideAhead(glides, firstCount);
    for (int i = 0; i < firstCount; ++i)
        mono[i] = filter.step(ladder, glides, i, mono[i]);
    ensemble.locate(taps[0], firstCount);
    ensemble.read(taps[0], mono);
    ensemble.stepFirst(cascade, taps[0], 0, mono[0]);

    for (int start = 0, runIndex = 0; start < n; start += runLength, ++runIndex)
    {
        // behind: the run whose taps are read, through the output sections, the phaser and the
        // output gain; ahead: the next run, through the ladder.
        const Ensemble::Chunk& behind = taps[runIndex & 1];
        Ensemble::Chunk& ahead = taps[(runIndex + 1) & 1];
        const int next = start + runLength;
        const int aheadCount = std::max(0, std::min(runLength, n - next));
        const bool lastRun = aheadCount == 0;
        // Step i of the run behind gives sample start + i - 1.
        const int firstStep = start == 0 ? 1 : 0;
        const int given = start + firstStep - 1;
        const int givenCount = behind.count - firstStep + (lastRun ? 1 : 0);

        if constexpr (phaserIn)
            phaser.sweepAhead(sweep, givenCount);
        else
            phaser.moveSweepBy(givenCount);
        if (!lastRun)
            filter.glideAhead(glides, aheadCount);

        float* ladderRun = mono + next;
        const float* spreadRun = mono + start;
        const auto stepAhead = [&](int i) QS_STEP_LAMBDA
        { ladderRun[i] = filter.step(ladder, glides, i, ladderRun[i]); };
        const auto finishSample = [&](int s, float l, float r) QS_STEP_LAMBDA
        {
            if constexpr (phaserIn)
                phaser.step(sweep, s - given, l, r);
            output.stepGain(l, r);
            left[s] = l;
            right[s] = r;
        };
        const auto stepBehind = [&](int i) QS_STEP_LAMBDA
        {
            float l, r;
            ensemble.step(cascade, behind, i, spreadRun[i], l, r);
            finishSample(start + i - 1, l, r);
        };

        int i = 0;
        if (firstStep > 0 && !lastRun)
            stepAhead(i++);
        i = std::max(i, firstStep);
        const int both = std::min(aheadCount, behind.count);
        for (; i < both; ++i)
        {
            stepAhead(i);
            stepBehind(i);
        }
        for (; i < aheadCount; ++i)
            stepAhead(i);
        for (; i < behind.count; ++i)
            stepBehind(i);
        if (lastRun)
        {
            float l, r;
            ensemble.stepLast(cascade, l, r);
            finishSample(n - 1, l, r);
        }
        output.saturate(left + given, right + given, givenCount);

        if (!lastRun)
        {
            ensemble.locate(ahead, aheadCount);
            ensemble.read(ahead, ladderRun);
        }
    }
    filter.setMemories(ladder);
    ensemble.setCascade(cascade);
}
} // namespace qs
