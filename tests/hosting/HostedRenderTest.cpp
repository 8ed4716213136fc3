/*
 * Checks that the instrument, hosted as VST3 or LV2, gives exactly the same samples as a separate
 * reference renderer. The phrase is written to a MIDI file, a child process renders it to a WAV
 * file, and a hosted instance then plays the same phrase for as many samples as the reference has.
 * Both sides have to use the same sample rate, block size and events, because the comparison
 * allows no tolerance.
 */
#include "HostedPlugin.h"
#include "Phrase.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

using namespace hosting;

namespace
{
/** Runs the reference renderer on the phrase; an empty buffer when it fails. */
juce::AudioBuffer<float> renderInProcess(const juce::File& folder)
{
    const auto midiFile = folder.getChildFile("phrase.mid");
    const auto wavFile = folder.getChildFile("reference.wav");
    // Results of an earlier run are removed first, so that a renderer which writes nothing cannot
    // leave an old recording to be read as its own.
    midiFile.deleteFile();
    wavFile.deleteFile();
    {
        // The inner scope closes the stream, so the MIDI file is complete before the child process
        // opens it.
        juce::FileOutputStream out(midiFile);
        if (!out.openedOk() || !phrase::makeFile().writeTo(out))
            return {};
    }

    juce::ChildProcess renderer;
    const juce::StringArray command{paths::referenceRender,
                                    midiFile.getFullPathName(),
                                    wavFile.getFullPathName(),
                                    "--rate=" + juce::String(phrase::sampleRate),
                                    "--block=" + juce::String(phrase::blockSize),
                                    "--length=" + juce::String(phrase::lengthSeconds)};
    // The limit is 120000 ms, two minutes; the exit code is asked for only once the process has
    // finished.
    if (!renderer.start(command) || !renderer.waitForProcessToFinish(120000) || renderer.getExitCode() != 0)
        return {};

    juce::WavAudioFormat wav;
    // release() hands the stream over to the reader, and the true argument has it deleted if no
    // reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader(
        wav.createReaderFor(wavFile.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> result(static_cast<int>(reader->numChannels),
                                    static_cast<int>(reader->lengthInSamples));
    reader->read(&result, 0, result.getNumSamples(), 0, true, true);
    return result;
}

/** Plays the phrase through a hosted instance in the same blocks as the reference. */
juce::AudioBuffer<float> renderHosted(juce::AudioPluginInstance& instance, int total)
{
    const auto events = phrase::eventsAtSamples(phrase::makeFile(), phrase::sampleRate);
    juce::AudioBuffer<float> result(2, total);
    juce::AudioBuffer<float> buffer(2, phrase::blockSize);
    for (int start = 0; start < total; start += phrase::blockSize)
    {
        // The last block is cut to what is left: 1000 samples in blocks of 512 would give 512 and
        // 488.
        const int count = std::min(phrase::blockSize, total - start);
        buffer.setSize(2, count, false, false, true);
        buffer.clear();
        auto midi = phrase::blockEvents(events, start, count);
        instance.processBlock(buffer, midi);
        for (int channel = 0; channel < 2; ++channel)
            result.copyFrom(channel, start, buffer, channel, 0, count);
    }
    return result;
}

class HostedRender : public testing::TestWithParam<Format>
{
};

TEST_P(HostedRender, ThePhraseSoundsSampleForSampleAsInProcess)
{
    // A folder per format keeps the two runs from overwriting each other's files.
    const auto folder =
        juce::File(paths::outputDir).getChildFile(GetParam() == Format::vst3 ? "render-vst3" : "render-lv2");
    ASSERT_TRUE(folder.createDirectory());
    const auto reference = renderInProcess(folder);
    ASSERT_EQ(reference.getNumChannels(), 2);
    ASSERT_EQ(reference.getNumSamples(), static_cast<int>(phrase::lengthSeconds * phrase::sampleRate));
    // A silent pair of renders would match trivially.
    ASSERT_GT(reference.getMagnitude(0, reference.getNumSamples()), 0.05f);

    const Host host{GetParam()};
    const auto instance = host.instantiate();
    ASSERT_NE(instance, nullptr);
    const auto hosted = renderHosted(*instance, reference.getNumSamples());

    for (int channel = 0; channel < 2; ++channel)
    {
        int mismatches = 0;
        int first = -1;
        for (int i = 0; i < reference.getNumSamples(); ++i)
            if (!juce::exactlyEqual(hosted.getSample(channel, i), reference.getSample(channel, i)))
            {
                // Keeps the first differing position only, which shows where the renders part.
                first = first < 0 ? i : first;
                ++mismatches;
            }
        EXPECT_EQ(mismatches, 0) << "channel " << channel << ", first at sample " << first;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, HostedRender, testing::Values(Format::vst3, Format::lv2),
                         testing::PrintToStringParamName());
} // namespace
