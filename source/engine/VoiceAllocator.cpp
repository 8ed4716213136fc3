/*
 * Shares a fixed set of voices among the keys. noteOn() picks a voice, numbers the start with a
 * running counter that serves as its age, and passes on a time factor that depends on the key
 * alone. noteOff() only closes gates, so a released voice stays active and can still be found by
 * its key.
 */
#include "engine/VoiceAllocator.h"

#include <algorithm>
#include <functional>

namespace qs
{
void VoiceAllocator::prepare(float sampleRate)
{
    voices.prepare(sampleRate);
}

void VoiceAllocator::reset()
{
    voices.reset();
}

float VoiceAllocator::timeFactor(int note)
{
    constexpr std::uint32_t goldenRatioHash = 0x9E3779B1u;
    constexpr float shortest = 0.86f;
    constexpr float spread = 0.28f; // up to 1.14
    // The unsigned product wraps at 32 bits, and its bits 8 to 23 give h from 0 to 65535. Key 0
    // gives 0.86; key 1 gives h = 14201, so about 0.921.
    const auto product = static_cast<std::uint32_t>(static_cast<std::uint32_t>(note) * goldenRatioHash);
    const auto h = static_cast<float>((product >> 8) & 0xFFFFu);
    return (spread * h) / 65535.0f + shortest;
}

int VoiceAllocator::chooseVoice(int note) const
{
    // This search comes first so that a key still sounding, held or releasing, is not given a
    // second voice.
    for (int i = 0; i < numVoices; ++i)
        if (voices.isActive(i) && voices.getNote(i) == note)
            return i;

    for (int i = 0; i < numVoices; ++i)
        if (!voices.isActive(i))
            return i;

    int chosen = -1;
    float quietest = 0.0f;
    for (int i = 0; i < numVoices; ++i)
    {
        if (voices.isGateOn(i))
            continue;
        // The louder part decides how audible the cut would be; on a tie the lower index stays
        // chosen.
        const float level = std::max(voices.getStringsLevel(i), voices.getBrassLevel(i));
        if (chosen < 0 || level < quietest)
        {
            chosen = i;
            quietest = level;
        }
    }
    if (chosen >= 0)
        return chosen;

    // Every voice is held by now. Ages grow with each noteOn, so the smallest belongs to the
    // earliest start.
    chosen = 0;
    for (int i = 1; i < numVoices; ++i)
        if (voices.getAge(i) < voices.getAge(chosen))
            chosen = i;
    return chosen;
}

void VoiceAllocator::noteOn(int note)
{
    if (note < 0 || note > 127)
        return;
    const int chosen = chooseVoice(note);
    ++noteCounter;
    voices.start(chosen, note, timeFactor(note), noteCounter);
}

void VoiceAllocator::noteOff(int note)
{
    for (int i = 0; i < numVoices; ++i)
        if (voices.isActive(i) && voices.isGateOn(i) && voices.getNote(i) == note)
            voices.release(i);
}

void VoiceAllocator::releaseAll()
{
    for (int i = 0; i < numVoices; ++i)
        voices.release(i);
}

void VoiceAllocator::setEnvelopeTimes(float crescendo, float sustain)
{
    // An exact comparison takes even the smallest change, while unchanged times skip the
    // exponentials.
    for (int i = 0; i < numVoices; ++i)
        if (std::not_equal_to<float>()(voices.getCrescendo(i), crescendo) ||
            std::not_equal_to<float>()(voices.getSustain(i), sustain))
            voices.setEnvelopeTimes(i, crescendo, sustain);
}

int VoiceAllocator::countActive() const
{
    int count = 0;
    for (int i = 0; i < numVoices; ++i)
        count += voices.isActive(i) ? 1 : 0;
    return count;
}
} // namespace qs
