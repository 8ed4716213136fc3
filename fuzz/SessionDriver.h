#pragma once

#include "FuzzSupport.h"
#include "PluginProcessor.h"
#include "params/Parameters.h"

#include <cmath>
#include <iterator>
#include <limits>

namespace qsfuzz
{
/** A host session spelt by bytes. The first byte picks a mono or stereo output, then come a rate
    and a prepared block size; after that, one step after another until the bytes run out:

    0 prepare    rate, prepared size
    1 parameter  index, kind (0 a special value, 1 any float's bits, 2 a value from 0 to 1), value
    2 block      size, event count, then per event a position kind (0 inside, 1 before the block,
                 2 beyond it, 3 any int), the position, a length of 1 to 3 and three bytes
    3 program    index + 8 from one byte, so that indices below 0 and above the last come up
    4 state      saves the state and restores it at once

    A rate is one byte: below 0x80 it picks a common rate, otherwise four more bytes give any rate
    from 8 kHz to 384 kHz. */
class Session
{
public:
    static constexpr int maxPrepared = 16384;
    static constexpr int maxBlock = 16384;
    static constexpr int maxEvents = 64;
    /** Keeps one input fast enough for the fuzzer: rendering stops after this many samples. */
    static constexpr int sampleBudget = 1 << 16;

    std::string run(const std::uint8_t* data, std::size_t size)
    {
        ByteReader in(data, size);
        mono = (in.u8() & 1) != 0;
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add(mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
        processor.setBusesLayout(layout);
        prepare(in);

        while (!in.empty() && rendered <= sampleBudget)
        {
            std::string failure;
            switch (in.u8() % 5)
            {
            case 0:
                prepare(in);
                break;
            case 1:
                writeParameter(in);
                break;
            case 2:
                failure = processBlock(in);
                break;
            case 3:
                processor.setCurrentProgram(static_cast<int>(in.u8()) - 8);
                break;
            default:
                saveAndRestore();
                break;
            }
            if (!failure.empty())
                return failure;
        }
        return {};
    }

private:
    static double readRate(ByteReader& in)
    {
        static constexpr double common[] = {8000.0,  11025.0, 16000.0,  22050.0,  32000.0,  44100.0, 48000.0,
                                            88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0};
        const auto choice = in.u8();
        if (choice < 0x80)
            return common[choice % std::size(common)];
        return 8000.0 + (384000.0 - 8000.0) * (in.u32() / static_cast<double>(0xFFFFFFFFu));
    }

    void prepare(ByteReader& in)
    {
        rate = readRate(in);
        const int prepared = in.u16() % (maxPrepared + 1);
        processor.setRateAndBufferSizeDetails(rate, prepared);
        processor.prepareToPlay(rate, prepared);
    }

    void writeParameter(ByteReader& in)
    {
        static constexpr float special[] = {std::numeric_limits<float>::quiet_NaN(),
                                            std::numeric_limits<float>::infinity(),
                                            -std::numeric_limits<float>::infinity(),
                                            0.0f,
                                            -0.0f,
                                            1.0f,
                                            0.5f,
                                            -1.0f,
                                            2.0f,
                                            1.0e30f,
                                            -1.0e30f,
                                            std::numeric_limits<float>::denorm_min(),
                                            std::numeric_limits<float>::max()};
        auto& parameter = *processor.getParameters()[in.u8() % params::numParameters];
        float value = 0.0f;
        switch (in.u8() % 3)
        {
        case 0:
            value = special[in.u8() % std::size(special)];
            break;
        case 1:
            value = in.f32();
            break;
        default:
            value = static_cast<float>(in.u16()) / 65535.0f;
            break;
        }
        // Hosts write normalised values, and nothing in the framework stops a NaN or one out of range.
        parameter.setValueNotifyingHost(value);
    }

    std::string processBlock(ByteReader& in)
    {
        const int n = in.u16() % (maxBlock + 1);
        const int numEvents = in.u8() % (maxEvents + 1);
        juce::MidiBuffer midi;
        for (int e = 0; e < numEvents; ++e)
        {
            const auto kind = in.u8() % 4;
            int position = 0;
            if (kind == 0)
                position = in.u16() % (n + 1);
            else if (kind == 1)
                position = -1 - in.u16();
            else if (kind == 2)
                position = n + in.u16();
            else
                position = in.i32();
            const int length = 1 + in.u8() % 3;
            const juce::uint8 bytes[3] = {in.u8(), in.u8(), in.u8()};
            midi.addEvent(bytes, length, position);
        }

        buffer.setSize(mono ? 1 : 2, n, false, false, true);
        rendered += n;
        processor.processBlock(buffer, midi);

        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            for (int i = 0; i < n; ++i)
            {
                const float sample = buffer.getSample(channel, i);
                if (!(std::abs(sample) <= 1.0f))
                    return "sample " + std::to_string(i) + " of channel " + std::to_string(channel) + " is " +
                           std::to_string(sample) + " in a block of " + std::to_string(n) + " at " +
                           std::to_string(rate) + " Hz";
            }
        if (!std::isfinite(processor.phaserDisplay.load()))
            return "the phaser display is not finite";
        return {};
    }

    void saveAndRestore()
    {
        juce::MemoryBlock state;
        processor.getStateInformation(state);
        processor.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    }

    QuorvelStringsProcessor processor;
    juce::AudioBuffer<float> buffer;
    double rate = 44100.0;
    bool mono = false;
    int rendered = 0;
};

inline std::string runSession(const std::uint8_t* data, std::size_t size)
{
    return Session().run(data, size);
}
} // namespace qsfuzz
