#pragma once

#include "engine/Ensemble.h"
#include "engine/LadderFilter.h"
#include "engine/OutputStage.h"
#include "engine/Phaser.h"

namespace qs
{
/** The stages after the voices over a moving block, stepped together one sample at a time. Each
    stage's feedback chain (the ladder's stages, the ensemble's output sections, the phaser's
    all-pass sections) keeps the order of its own arithmetic, so the samples are those of the
    stages' block processes one after another; but the chains of different stages now stand side
    by side in one loop, where the processor overlaps them instead of waiting for each in turn.

    The loop runs a run of samples behind the ladder: a run's line and taps are read once the
    ladder has given it, and its output sections, phaser and output gain then step beside the
    ladder's next run. The output sections give each sample one step late, as their block does. */
class StageChain
{
public:
    StageChain(LadderFilter& filterStage, Ensemble& ensembleStage, StereoPhaser& phaserStage,
               OutputStage& outputStage)
        : filter(filterStage), ensemble(ensembleStage), phaser(phaserStage), output(outputStage)
    {
    }

    /** Whether the chain can take a block: the ensemble has a line. */
    bool isReady() const { return ensemble.getDelayLength() > 0; }

    /** The mono voice mix through the filter (in place), then into left and right through the
        ensemble, the phaser and the output stage: n samples of moving input. */
    void process(float* mono, float* left, float* right, int n);

private:
    template <bool phaserIn> void run(float* mono, float* left, float* right, int n);

    LadderFilter& filter;
    Ensemble& ensemble;
    StereoPhaser& phaser;
    OutputStage& output;
};
} // namespace qs
