#include "engine/Engine.h"
#include "engine/VectorMaths.h"

#include <cmath>

namespace qs
{
namespace
{
constexpr float voiceMixGain = 0.11f;
/** The output gain is this times "volume" squared. */
constexpr float outputGainAtFullVolume = 1.6f;
constexpr double mixRampSeconds = 0.15;
constexpr double outputRampSeconds = 0.05;
constexpr float sweepShaping = 0.7f;
/** The two channels sweep in opposite directions, between these ends. */
constexpr float sweepLow = 0.15f;
constexpr float sweepHigh = 0.85f;
constexpr float sweepDepth = 0.7f;
/** A phaser mix at or below this leaves the signal dry and the cores at rest. */
constexpr float phaserThreshold = 1.0e-4f;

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
    const auto rate = static_cast<float>(sampleRate);
    voices.prepare(rate);
    toneGenerator.prepare(sampleRate);
    ensemble.prepare(rate, maths);

    phaserLfo.prepare(rate);
    shaperLeft.prepare(rate, maths);
    shaperRight.prepare(rate, maths);
    phaserLeft.prepare(rate, maths);
    phaserRight.prepare(rate, maths);

    filter.prepare(rate, maths);

    const auto size = static_cast<size_t>(std::max(maxBlockSize, 1));
    scratch.assign(size, 0.0f);
    droppedLeft.assign(size, 0.0f);
    droppedRight.assign(size, 0.0f);

    ensembleMix.reset(sampleRate, mixRampSeconds);
    phaserMix.reset(sampleRate, mixRampSeconds);
    outputGain.reset(sampleRate, outputRampSeconds);
}

void Engine::reset()
{
    voices.reset();
    filter.reset();
    ensemble.reset();
    phaserLfo.reset();
    shaperLeft.reset();
    shaperRight.reset();
    phaserLeft.reset();
    phaserRight.reset();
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
        voices.noteOn(first);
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
    for (const auto& voice : voices)
        voice.requestStaircases(staircases, toneGenerator, registers);
    if (voices.countActive() == 0)
    {
        toneGenerator.advanceBy(count, maths.architecture());
        return;
    }

    // The scratch is cleared, so the voices add into it in index order, as one sum per sample would.
    float* out = scratch.data() + start;
    Voice* all = voices.begin();
    for (int done = 0; done < count;)
    {
        const int run = std::min(count - done, StaircaseBank::maxRun);
        staircases.render(toneGenerator, run, maths.architecture());
        float* sum = out + done;
        VoiceLanes::render(all, numVoices, staircases, registers, sum, run, maths);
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
    // Without a sounding voice the mix is exactly zero, and stages whose memories have come to
    // rest write their block without running: the stages after them may then do the same.
    int filterPeriod = 0;
    if (voicesSound || !silenceShortcuts)
        filter.process(scratch.data(), n);
    else
        filterPeriod = filter.processSilence(scratch.data(), n);

    ensembleMix.setTargetValue(isOn(params::ensemble) ? 1.0f : 0.0f);
    const bool silentMix =
        filterPeriod > 0 &&
        std::all_of(scratch.begin(), scratch.begin() + std::min(filterPeriod, n), isExactZero);
    int period = 0;
    if (silentMix)
        period = ensemble.processSilence(scratch.data(), left, right, n, ensembleMix);
    else
        ensemble.process(scratch.data(), left, right, n, ensembleMix);

    lastBlockHeld = period > 0;
    runPhaserAndOutput(left, right, n, period);
}

void Engine::runPhaserAndOutput(float* left, float* right, int n, int period)
{
    const bool phaserOn = isOn(params::phaser);
    phaserLfo.setRate(value(params::phaserRate));
    const bool deep = isOn(params::phaserColor);
    phaserLeft.setColour(deep);
    phaserRight.setColour(deep);
    shaperLeft.setAmount(sweepShaping);
    shaperRight.setAmount(sweepShaping);
    phaserMix.setTargetValue(phaserOn ? 1.0f : 0.0f);

    const float volume = value(params::volume);
    outputGain.setTargetValue(outputGainAtFullVolume * volume * volume);

    const bool repeats = period > 0;
    // With exact silence arriving and every core memory exactly zero, the chains map zeros onto
    // zeros: only the cores' coefficients move while the phaser is in.
    const int patternLength = std::min(period, n);
    const bool silentIn = repeats && std::all_of(left, left + patternLength, isExactZero) &&
                          std::all_of(right, right + patternLength, isExactZero);
    const bool coresIdle = silentIn && phaserLeft.memoriesAreClear() && phaserRight.memoriesAreClear();

    const auto moveSweep = [this]
    {
        const float d = phaserLfo.process();
        shaperLeft.advance(sweepLow + sweepDepth * d);
        shaperRight.advance(sweepHigh - sweepDepth * d);
    };
    // Outputs that repeat, with the phaser out and the gain at rest: only the sweep moves, in a loop
    // of its own, and the saturated outputs repeat too, as this is what every idle block runs.
    const bool phaserRests = !phaserMix.isSmoothing() && phaserMix.getCurrentValue() <= phaserThreshold;
    if (repeats && phaserRests && !outputGain.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
            moveSweep();
        // tanh of a zero is that zero: silent outputs stand as the ensemble left them.
        if (!silentIn)
        {
            const float g = outputGain.getTargetValue();
            for (int i = 0; i < patternLength; ++i)
            {
                left[i] *= g;
                right[i] *= g;
            }
            maths.tanh(left, left, patternLength);
            maths.tanh(right, right, patternLength);
            fillRepeating(left, left, patternLength, n);
            fillRepeating(right, right, patternLength, n);
        }
        phaserDisplay = phaserOn && n > 0 ? shaperLeft.shape() : 0.0f;
        return;
    }

    // tanh of a zero is that zero: silent outputs stand as the ensemble left them.
    const bool outputIsSilent = coresIdle && !outputGain.isSmoothing();
    // A chunk at a time: first the sweep and the mix, sample by sample; then the sweep's curves and
    // corners in vector lanes; then the all-pass chains, whose feedback saturators take both
    // channels side by side; last the output saturators in vector lanes.
    constexpr int chunk = 64;
    for (int start = 0; start < n; start += chunk)
    {
        const int count = std::min(chunk, n - start);
        float* l = left + start;
        float* r = right + start;
        float mixes[chunk];
        float statesLeft[chunk];
        float statesRight[chunk];
        float targetsLeft[chunk];
        float targetsRight[chunk];
        bool phaserIn = false;
        for (int i = 0; i < count; ++i)
        {
            moveSweep();
            statesLeft[i] = shaperLeft.getState();
            statesRight[i] = shaperRight.getState();
            mixes[i] = phaserMix.getNextValue();
            phaserIn = phaserIn || mixes[i] > phaserThreshold;
        }
        if (phaserIn)
        {
            shaperLeft.shape(statesLeft, targetsLeft, count);
            shaperRight.shape(statesRight, targetsRight, count);
            phaserLeft.targetCoefficients(targetsLeft, targetsLeft, count);
            phaserRight.targetCoefficients(targetsRight, targetsRight, count);
            for (int i = 0; i < count; ++i)
            {
                if (mixes[i] <= phaserThreshold)
                    continue;
                if (coresIdle)
                {
                    phaserLeft.processSilence(targetsLeft[i]);
                    phaserRight.processSilence(targetsRight[i]);
                    continue;
                }
                const auto feedback =
                    maths.tanh(VectorMaths::Pair{phaserLeft.feedbackDrive(), phaserRight.feedbackDrive()});
                l[i] = l[i] + mixes[i] * (phaserLeft.process(l[i], targetsLeft[i], feedback.first) - l[i]);
                r[i] = r[i] + mixes[i] * (phaserRight.process(r[i], targetsRight[i], feedback.second) - r[i]);
            }
        }
        if (outputIsSilent)
            continue;
        for (int i = 0; i < count; ++i)
        {
            const float g = outputGain.getNextValue();
            l[i] *= g;
            r[i] *= g;
        }
        maths.tanh(l, l, count);
        maths.tanh(r, r, count);
    }

    phaserDisplay = phaserOn && n > 0 ? shaperLeft.shape() : 0.0f;
}
} // namespace qs
