#include "engine/VoiceAllocator.h"

#include <algorithm>
#include <functional>

namespace qs
{
void VoiceAllocator::prepare(float sampleRate)
{
    for (auto& voice : voices)
        voice.prepare(sampleRate);
}

void VoiceAllocator::reset()
{
    for (auto& voice : voices)
        voice.reset();
}

float VoiceAllocator::timeFactor(int note)
{
    constexpr std::uint32_t goldenRatioHash = 0x9E3779B1u;
    constexpr float shortest = 0.86f;
    constexpr float spread = 0.28f; // up to 1.14
    const auto product = static_cast<std::uint32_t>(static_cast<std::uint32_t>(note) * goldenRatioHash);
    const auto h = static_cast<float>((product >> 8) & 0xFFFFu);
    return (spread * h) / 65535.0f + shortest;
}

int VoiceAllocator::chooseVoice(int note) const
{
    for (int i = 0; i < numVoices; ++i)
        if (voices[i].isActive() && voices[i].getNote() == note)
            return i;

    for (int i = 0; i < numVoices; ++i)
        if (!voices[i].isActive())
            return i;

    int chosen = -1;
    float quietest = 0.0f;
    for (int i = 0; i < numVoices; ++i)
    {
        if (voices[i].isGateOn())
            continue;
        const float level = std::max(voices[i].getStringsLevel(), voices[i].getBrassLevel());
        if (chosen < 0 || level < quietest)
        {
            chosen = i;
            quietest = level;
        }
    }
    if (chosen >= 0)
        return chosen;

    chosen = 0;
    for (int i = 1; i < numVoices; ++i)
        if (voices[i].getAge() < voices[chosen].getAge())
            chosen = i;
    return chosen;
}

void VoiceAllocator::noteOn(int note)
{
    if (note < 0 || note > 127)
        return;
    const int chosen = chooseVoice(note);
    ++noteCounter;
    voices[chosen].start(note, timeFactor(note), noteCounter);
}

void VoiceAllocator::noteOff(int note)
{
    for (auto& voice : voices)
        if (voice.isActive() && voice.isGateOn() && voice.getNote() == note)
            voice.release();
}

void VoiceAllocator::releaseAll()
{
    for (auto& voice : voices)
        voice.release();
}

void VoiceAllocator::setEnvelopeTimes(float crescendo, float sustain)
{
    for (auto& voice : voices)
        if (std::not_equal_to<float>()(voice.getCrescendo(), crescendo) ||
            std::not_equal_to<float>()(voice.getSustain(), sustain))
            voice.setEnvelopeTimes(crescendo, sustain);
}

int VoiceAllocator::countActive() const
{
    return static_cast<int>(
        std::count_if(begin(), end(), [](const Voice& voice) { return voice.isActive(); }));
}
} // namespace qs
