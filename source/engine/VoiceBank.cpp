/*
 * Keeps the state of all voices in parallel arrays indexed by voice, and renders them either on
 * vector lanes or one at a time. start() and setEnvelopeTimes() write the per-voice entries and
 * refresh the coefficients that depend on them. requestStaircases() asks for what rendering will
 * read, so it goes before render() with the same registers.
 */
#include "engine/VoiceBank.h"
#include "engine/Rest.h"
#include "engine/VoiceTick.h"

#include <algorithm>
#include <cmath>

namespace qs
{
VoiceBank::VoiceBank()
{
    for (int v = 0; v < numVoices; ++v)
    {
        // These three survive every reset, so they are given their starting values only here.
        timeFactor[v] = 1.0f;
        crescendo[v] = 0.15f;
        sustain[v] = 1.2f;
        resetVoice(v);
    }
}

void VoiceBank::prepare(float newSampleRate)
{
    sampleRate = newSampleRate;
    corners.prepare(sampleRate);
    reset();
}

void VoiceBank::reset()
{
    for (int v = 0; v < numVoices; ++v)
        resetVoice(v);
}

void VoiceBank::resetVoice(int v)
{
    active[v] = false;
    gate[v] = false;
    stringsLevel[v] = 0.0f;
    brassLevel[v] = 0.0f;
    note[v] = -1;
    // Agrees with note -1, which lies below every key.
    bassKey[v] = true;
    for (auto& memories : onePoleMemory)
        memories[v] = 0.0f;
    brassMemory1[v] = 0.0f;
    brassMemory2[v] = 0.0f;
}

bool VoiceBank::memoriesAreClear(int v) const
{
    for (const auto& memories : onePoleMemory)
        if (!isExactZero(memories[v]))
            return false;
    return isExactZero(brassMemory1[v]) && isExactZero(brassMemory2[v]);
}

void VoiceBank::updateEnvelope(int v)
{
    const float f = timeFactor[v];
    // With factor 1 and crescendo 0.15 the time constant is 0.05 s, or 2205 samples at 44100, a
    // step of about 0.00045. The brass attack leaves the key's factor out.
    stringsAttackCoefficient[v] =
        1.0f - std::exp(-1.0f / (std::max(f * crescendo[v], 0.002f) / 3.0f * sampleRate));
    brassAttackCoefficient[v] = 1.0f - std::exp(-1.0f / (0.006f * sampleRate));
    releaseCoefficient[v] = 1.0f - std::exp(-1.0f / (std::max(f * sustain[v], 0.01f) / 6.9f * sampleRate));
}

void VoiceBank::start(int v, int newNote, float newTimeFactor, std::uint64_t newAge)
{
    note[v] = newNote;
    // Must change together with note, because reads() consults this flag and not the key.
    bassKey[v] = newNote <= highestBassKey;
    pitchClass[v] = newNote % 12;
    octave[v] = (108 - (newNote - pitchClass[v])) / 12;
    timeFactor[v] = newTimeFactor;
    age[v] = newAge;
    active[v] = true;
    gate[v] = true;
    updateEnvelope(v);
}

void VoiceBank::setEnvelopeTimes(int v, float newCrescendo, float newSustain)
{
    crescendo[v] = newCrescendo;
    sustain[v] = newSustain;
    updateEnvelope(v);
}

VoiceBank::Reads VoiceBank::reads(int v, const Registers& r) const
{
    // An idle voice still holds the pitch class and octave of its last key, so it has to be turned
    // away here.
    if (!active[v])
        return {unread, unread, unread};
    const bool bass = bassKey[v];
    const bool eight = (bass && r.cello) || r.viola || r.trumpet || r.horn;
    // A bass key at octave 4 with contrabass, cello and violin on gives 5, 4 and 3; without the
    // violin the last is unread.
    return {bass && r.contrabass ? octave[v] + 1 : unread, eight ? octave[v] : unread,
            r.violin ? octave[v] - 1 : unread};
}

void VoiceBank::requestStaircases(StaircaseBank& bank, const ToneGenerator& generator,
                                  const Registers& registers) const
{
    for (int v = 0; v < numVoices; ++v)
    {
        const Reads octaves = reads(v, registers);
        // Octave 0, for keys 108 to 119, makes the 4-foot entry -1, which equals unread and is
        // passed over.
        for (int k : {octaves.sixteen, octaves.eight, octaves.four})
            if (k != unread)
                bank.request(generator, pitchClass[v], k);
    }
}

namespace
{
struct RenderVoices
{
    template <typename Arch>
    void operator()(Arch arch, VoiceBank* voices, const StaircaseBank* bank, const Registers* registers,
                    float* sum, int count, const VectorMaths* maths) const
    {
        // By now the architecture is a type, so this call picks the renderOn built for it.
        voices->renderOn(arch, *bank, *registers, sum, count, *maths);
    }
};
} // namespace

void VoiceBank::render(const StaircaseBank& bank, const Registers& registers, float* sum, int count,
                       const VectorMaths& maths)
{
    lanes::run(maths.architecture(), RenderVoices{}, this, &bank, &registers, sum, count, &maths);
}

void VoiceBank::renderOneByOne(const StaircaseBank& bank, const Registers& registers, float* sum, int count,
                               const VectorMaths& maths)
{
    // Each voice is a group of its own, with a plain float and bool in place of the lanes and
    // their mask.
    for (int v = 0; v < numVoices; ++v)
        renderGroup<float, bool>(v, bank, registers, sum, count, maths);
}
} // namespace qs
