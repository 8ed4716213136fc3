#include "engine/Engine.h"
#include "engine/VectorMaths.h"

#include <cmath>

namespace qs
{
namespace
{
constexpr float voiceMixGain = 0.11f;

enum MidiStatus : int
{
    noteOffStatus = 0x80,
    noteOnStatus = 0x90,
    controllerStatus = 0xB0
};
constexpr int allSoundOffController = 120;
constexpr int allNotesOffController = 123;
} // namespace

Engine::Engine()
{
    for (int i = 0; i < params::numParameters; ++i)
        parameters[static_cast<size_t>(i)] = params::specs[static_cast<size_t>(i)].defaultValue;
}

void Engine::prepare(double sampleRate, int maxBlockSize, const VectorMaths& chosenMaths)
{
    maths = chosenMaths;
    voices.prepare(static_cast<float>(sampleRate));
    toneGenerator.prepare(sampleRate);
    filter.prepare(sampleRate, maths);
    ensemble.prepare(sampleRate, maths);
    phaser.prepare(sampleRate, maths);
    output.prepare(sampleRate, maths);

    const auto size = static_cast<size_t>(std::max(maxBlockSize, 1));
    scratch.assign(size, 0.0f);
    droppedLeft.assign(size, 0.0f);
    droppedRight.assign(size, 0.0f);
}

void Engine::reset()
{
    voices.reset();
    filter.reset();
    ensemble.reset();
    phaser.reset();
}

void Engine::handleMidi(const std::uint8_t* data, int numBytes)
{
    if (numBytes < 1)
        return;
    const int status = data[0] & 0xF0;
    const int first = numBytes > 1 ? data[1] : -1;
    const int second = numBytes > 2 ? data[2] : -1;
    // Data bytes above 127 are not MIDI; such an event is dropped like any other unknown message.
    if (first < 0 || first > 127)
        return;

    if (status == noteOnStatus && second > 0 && second <= 127)
        noteOn(first);
    else if (status == noteOffStatus || (status == noteOnStatus && second == 0))
        voices.noteOff(first);
    else if (status == controllerStatus && (first == allNotesOffController || first == allSoundOffController))
        voices.releaseAll();
}

void Engine::beginBlock(int n)
{
    // A host may hand over a longer block than it announced: the buffers grow to take it whole.
    if (scratch.size() < static_cast<size_t>(n))
    {
        scratch.resize(static_cast<size_t>(n));
        droppedLeft.resize(static_cast<size_t>(n));
        droppedRight.resize(static_cast<size_t>(n));
    }
    std::fill(scratch.begin(), scratch.begin() + n, 0.0f);

    registers.contrabass = isOn(params::contrabass);
    registers.cello = isOn(params::cello);
    registers.viola = isOn(params::viola);
    registers.violin = isOn(params::violin);
    registers.trumpet = isOn(params::trumpet);
    registers.horn = isOn(params::horn);
    registers.bassVolume = value(params::bassVolume);

    voices.setEnvelopeTimes(value(params::crescendo), value(params::sustain));
    toneGenerator.setTune(value(params::tune));

    // Whether any voice sounds during the block: without one, the mono mix is exactly zero and
    // the stages may take their silent paths.
    voicesSound = voices.countActive() > 0;
}

void Engine::renderVoices(int start, int count)
{
    count = std::min(count, static_cast<int>(scratch.size()) - start);
    if (count < 1 || start < 0)
        return;

    // The staircases a segment needs are fixed between events, so each is computed once per
    // sample for every voice that reads it.
    staircases.clear();
    voices.bank().requestStaircases(staircases, toneGenerator, registers);
    if (voices.countActive() == 0)
    {
        toneGenerator.advanceBy(count, maths.architecture());
        return;
    }

    // The scratch is cleared, so the voices add into it in index order, as one sum per sample would.
    float* out = scratch.data() + start;
    for (int done = 0; done < count;)
    {
        const int run = std::min(count - done, StaircaseBank::maxRun);
        staircases.render(toneGenerator, run, maths.architecture());
        float* sum = out + done;
        voices.bank().render(staircases, registers, sum, run, maths);
        for (int i = 0; i < run; ++i)
            sum[i] *= voiceMixGain;
        done += run;
    }
}

void Engine::finishBlock(float* left, float* right, int n)
{
    left = left != nullptr ? left : droppedLeft.data();
    right = right != nullptr ? right : droppedRight.data();

    filter.setTargets(value(params::cutoff), value(params::resonance));
    ensemble.setEnabled(isOn(params::ensemble));
    phaser.setEnabled(isOn(params::phaser));
    phaser.setRate(value(params::phaserRate));
    phaser.setDeep(isOn(params::phaserColor));
    output.setVolume(value(params::volume));

    // While voices sound, the stages step together, so that the processor overlaps their chains.
    // An empty block takes the block processes, which settle what a block leaves behind (the
    // phaser's display) without a sample.
    StageChain chain(filter, ensemble, phaser, output);
    if (n > 0 && (voicesSound || !silenceShortcuts) && chain.isReady())
    {
        chain.process(scratch.data(), left, right, n);
        lastBlockHeld = false;
        return;
    }

    // Without a sounding voice the mix is exactly zero, and stages whose memories have come to
    // rest write their block without running: the stages after them may then do the same.
    const Rest voiceMix = voicesSound || !silenceShortcuts ? Rest::moving() : Rest::zero();
    const Rest filtered = filter.process(scratch.data(), n, voiceMix);
    const Rest spread = ensemble.process(scratch.data(), left, right, n, filtered);
    const Rest phased = phaser.process(left, right, n, spread);
    output.process(left, right, n, phased);
    lastBlockHeld = !spread.isMoving();
}
} // namespace qs
