#pragma once

#include "engine/StaircaseBank.h"
#include "engine/ToneGenerator.h"
#include "engine/VectorMaths.h"
#include "engine/Voicing.h"

#include <cstdint>

namespace qs
{
/** One key: reads its staircases from the shared generator and voices them into the six registers. */
class Voice
{
public:
    /** Stores the rate, computes every filter coefficient and leaves the voice idle. */
    void prepare(float newSampleRate);

    /** Idle and silent: gate off, levels 0, every filter memory 0. */
    void reset();

    /** Recomputes the envelope coefficients from rate, time factor, crescendo and sustain. */
    void updateEnvelope();

    /** One output sample; 0 while idle. */
    float tick(const ToneGenerator& generator, const Registers& registers, const VectorMaths& maths = {});

    /** Asks the bank for the staircases that tick will read with these registers. */
    void requestStaircases(StaircaseBank& bank, const ToneGenerator& generator,
                           const Registers& registers) const;

    /** Starts the key (note-on): nothing else is reset, so levels and filters carry on. */
    void start(int newNote, float newTimeFactor, std::uint64_t newAge);

    /** Releases the key (note-off). */
    void release() { gate = false; }

    bool isActive() const { return active; }
    bool isGateOn() const { return gate; }
    int getNote() const { return note; }
    int getPitchClass() const { return pitchClass; }
    int getOctave() const { return octave; }
    std::uint64_t getAge() const { return age; }
    float getTimeFactor() const { return timeFactor; }
    float getStringsLevel() const { return stringsLevel; }
    float getBrassLevel() const { return brassLevel; }
    float getCrescendo() const { return crescendo; }
    float getSustain() const { return sustain; }
    float getReleaseCoefficient() const { return releaseCoefficient; }
    float getStringsAttackCoefficient() const { return stringsAttackCoefficient; }

    /** Takes new envelope times; the caller decides when they differ from the current copies. */
    void setEnvelopeTimes(float newCrescendo, float newSustain)
    {
        crescendo = newCrescendo;
        sustain = newSustain;
        updateEnvelope();
    }

    /** True when every filter memory is exactly zero, for tests of idle voices. */
    bool memoriesAreClear() const;

private:
    // Renders voices side by side from these same memories and coefficients.
    friend class VoiceLanes;

    /** One sample from the three staircases a voice can read (0 where a register does not read it). */
    float tickWith(float s16, float s8, float s4, const Registers& registers, const VectorMaths& maths);

    bool usesSixteen(const Registers& r) const { return note <= highestBassKey && r.contrabass; }
    bool usesEight(const Registers& r) const
    {
        return (note <= highestBassKey && r.cello) || r.viola || r.trumpet || r.horn;
    }
    static bool usesFour(const Registers& r) { return r.violin; }

    float sampleRate = 44100.0f;
    bool active = false;
    bool gate = false;
    int note = -1;
    int pitchClass = 0;
    int octave = 0;
    std::uint64_t age = 0;
    float timeFactor = 1.0f;
    float crescendo = 0.15f;
    float sustain = 1.2f;
    float stringsLevel = 0.0f;
    float brassLevel = 0.0f;
    float stringsAttackCoefficient = 0.0f;
    float brassAttackCoefficient = 0.0f;
    float releaseCoefficient = 0.0f;

    VoiceFilters<float> filters;
};
} // namespace qs
