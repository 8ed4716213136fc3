#pragma once

#include "engine/Lanes.h"
#include "engine/StaircaseBank.h"
#include "engine/ToneGenerator.h"
#include "engine/VectorMaths.h"
#include "engine/Voicing.h"

#include <cstdint>

namespace qs
{
/** The twenty-four voices, each a key that reads its staircases from the shared generator and
    voices them into the six registers. Their state is kept as arrays over the voices, so a group
    of vector lanes reads and writes it in place; a single voice runs the same code at width 1. */
class VoiceBank
{
public:
    static constexpr int numVoices = 24;
    /** Voices come in whole groups of the widest architecture's lanes. */
    static constexpr int groupMultiple = lanes::maxWidth;
    static_assert(numVoices % groupMultiple == 0, "voices render in whole groups of lanes");

    VoiceBank();

    /** Stores the rate, computes every filter coefficient and leaves every voice idle. */
    void prepare(float newSampleRate);

    /** Every voice idle and silent: gate off, levels 0, every filter memory 0. */
    void reset();

    /** Starts voice v on a key (note-on): nothing else is reset, so levels and filters carry on. */
    void start(int v, int newNote, float newTimeFactor, std::uint64_t newAge);

    /** Releases voice v (note-off). */
    void release(int v) { gate[v] = false; }

    /** Takes new envelope times for voice v and recomputes its coefficients. */
    void setEnvelopeTimes(int v, float newCrescendo, float newSustain);

    /** The staircases a voice reads with these registers: one octave down (the 16-foot), at the key
        (8-foot) and one up (4-foot), each unread where no enabled register takes it or the voice
        is idle. The one place that decides it: the requests and the reads both follow it. */
    struct Reads
    {
        int sixteen;
        int eight;
        int four;
    };
    static constexpr int unread = -1;
    Reads reads(int v, const Registers& registers) const;

    /** Asks the bank for every staircase that some voice reads with these registers. */
    void requestStaircases(StaircaseBank& bank, const ToneGenerator& generator,
                           const Registers& registers) const;

    /** Adds the next count samples (at most the bank's run) of every voice to sum, voice by voice
        in index order, on the lanes of the maths' architecture; groups without an active voice
        are skipped. Each sample's sum does not depend on how many lanes the machine has. */
    void render(const StaircaseBank& bank, const Registers& registers, float* sum, int count,
                const VectorMaths& maths);

    /** render() one voice at a time: the same code at width 1, which the lanes must match. */
    void renderOneByOne(const StaircaseBank& bank, const Registers& registers, float* sum, int count,
                        const VectorMaths& maths);

    /** render() on the lanes of one architecture; built in that architecture's own file. */
    template <typename Arch>
    void renderOn(Arch, const StaircaseBank& bank, const Registers& registers, float* sum, int count,
                  const VectorMaths& maths);

    bool isActive(int v) const { return active[v]; }
    bool isGateOn(int v) const { return gate[v]; }
    int getNote(int v) const { return note[v]; }
    int getPitchClass(int v) const { return pitchClass[v]; }
    int getOctave(int v) const { return octave[v]; }
    std::uint64_t getAge(int v) const { return age[v]; }
    float getTimeFactor(int v) const { return timeFactor[v]; }
    float getStringsLevel(int v) const { return stringsLevel[v]; }
    float getBrassLevel(int v) const { return brassLevel[v]; }
    float getCrescendo(int v) const { return crescendo[v]; }
    float getSustain(int v) const { return sustain[v]; }
    float getReleaseCoefficient(int v) const { return releaseCoefficient[v]; }
    float getStringsAttackCoefficient(int v) const { return stringsAttackCoefficient[v]; }

    /** True when every filter memory of voice v is exactly zero, for tests of idle voices. */
    bool memoriesAreClear(int v) const;

private:
    /** Voices first to first + width - 1 through the lanes of Sample (a float for width 1). */
    template <typename Sample, typename Mask>
    void renderGroup(int first, const StaircaseBank& bank, const Registers& registers, float* sum, int count,
                     const VectorMaths& maths);
    /** Idle and silent: gate off, levels 0, every filter memory 0. */
    void resetVoice(int v);
    void updateEnvelope(int v);

    float sampleRate = 44100.0f;
    // The corners are the same for every voice: only the coefficients of this set are read.
    VoiceFilters<float> corners;

    // Every array that lanes read and write starts on a boundary of the widest lanes.
    static constexpr std::size_t laneAlignment = lanes::maxWidth * sizeof(float);
    alignas(laneAlignment) float onePoleMemory[VoiceFilters<float>::numOnePoles][numVoices]{};
    alignas(laneAlignment) float brassMemory1[numVoices]{};
    alignas(laneAlignment) float brassMemory2[numVoices]{};
    alignas(laneAlignment) float stringsLevel[numVoices]{};
    alignas(laneAlignment) float brassLevel[numVoices]{};
    alignas(laneAlignment) float stringsAttackCoefficient[numVoices]{};
    alignas(laneAlignment) float brassAttackCoefficient[numVoices]{};
    alignas(laneAlignment) float releaseCoefficient[numVoices]{};
    alignas(laneAlignment) bool active[numVoices]{};
    alignas(laneAlignment) bool gate[numVoices]{};
    alignas(laneAlignment) bool bassKey[numVoices]{}; // keys up to highestBassKey
    int note[numVoices]{};
    int pitchClass[numVoices]{};
    int octave[numVoices]{};
    std::uint64_t age[numVoices]{};
    float timeFactor[numVoices]{};
    float crescendo[numVoices]{};
    float sustain[numVoices]{};
};
} // namespace qs
