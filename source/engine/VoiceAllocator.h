#pragma once

#include "engine/VoiceBank.h"

#include <cstdint>

namespace qs
{
/** The twenty-four voices and which key each one plays: a key gets its own voice again, a free
    one, the quietest releasing one, or else the oldest held one. */
class VoiceAllocator
{
public:
    static constexpr int numVoices = VoiceBank::numVoices;

    void prepare(float sampleRate);
    /** Every voice idle and silent at once. */
    void reset();

    /** Gives the key a voice and opens its gate; keys outside 0 to 127 are ignored. */
    void noteOn(int note);
    /** Releases every held voice of the key. */
    void noteOff(int note);
    /** Releases every voice (all notes off, all sound off). */
    void releaseAll();

    /** Hands every voice new envelope times where they differ from its own. */
    void setEnvelopeTimes(float crescendo, float sustain);

    int countActive() const;

    /** The per-key factor on attack and release times, 0.86 to 1.14, from a hash of the key. */
    static float timeFactor(int note);

    VoiceBank& bank() { return voices; }
    const VoiceBank& bank() const { return voices; }

    /** One voice of the bank, read through its index. */
    class View
    {
    public:
        View(const VoiceBank& b, int v) : voices(&b), index(v) {}
        bool isActive() const { return voices->isActive(index); }
        bool isGateOn() const { return voices->isGateOn(index); }
        int getNote() const { return voices->getNote(index); }
        float getStringsLevel() const { return voices->getStringsLevel(index); }
        float getBrassLevel() const { return voices->getBrassLevel(index); }
        float getReleaseCoefficient() const { return voices->getReleaseCoefficient(index); }
        bool memoriesAreClear() const { return voices->memoriesAreClear(index); }

    private:
        const VoiceBank* voices;
        int index;
    };
    View operator[](int index) const { return {voices, index}; }

private:
    int chooseVoice(int note) const;

    VoiceBank voices;
    std::uint64_t noteCounter = 0;
};
} // namespace qs
