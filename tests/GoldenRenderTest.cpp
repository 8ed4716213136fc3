/*
 * Plays each scene through a fresh processor block by block, gathers the output in one flat vector
 * of floats and compares it with a raw float file named after the scene. The test parameter is an
 * index into scenes(), so each scene passes or fails alone. Samples are matched by position, so a
 * change to a scene's block size or to the order in render() makes its old file useless.
 */
#include "TestHelpers.h"
#include "engine/GoldenScenes.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

// Recorded renders of scenes that cover every register, stage and switch, played through the
// processor as a host would; set QS_WRITE_GOLDEN=1 to record them anew after a deliberate change.
namespace
{
using golden::Scene;
using golden::scenes;

std::vector<float> render(const Scene& scene)
{
    auto processor = makeProcessor(scene.rate, scene.block, scene.mono);
    if (scene.program >= 0)
        processor->setCurrentProgram(scene.program);
    // Applied after the program, so a value named by the scene has the last word.
    for (const auto& [id, value] : scene.settings)
        setParameter(processor->apvts, id, value);

    const int channels = scene.mono ? 1 : 2;
    const int total = golden::totalSamples(scene);
    const auto events = golden::phrase(scene.rate);
    std::vector<float> out;
    out.reserve(static_cast<size_t>(total * channels));
    for (int start = 0; start < total; start += scene.block)
    {
        const int n = std::min(scene.block, total - start);
        juce::AudioBuffer<float> buffer(channels, n);
        juce::MidiBuffer midi;
        // Each event goes to the one block whose half-open span holds it: with blocks of 512,
        // position 600 lands in the second at offset 88.
        for (const auto& event : events)
            if (event.position >= start && event.position < start + n)
                midi.addEvent(event.bytes, 3, event.position - start);
        processor->processBlock(buffer, midi);
        // Within each block channel 0 comes whole before channel 1, so the vector is not
        // interleaved.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < n; ++i)
                out.push_back(buffer.getSample(c, i));
    }
    return out;
}

juce::File goldenFile(const Scene& scene)
{
    return juce::File(QS_SOURCE_DIR)
        .getChildFile("tests/golden")
        .getChildFile(juce::String(scene.name) + ".f32");
}

class GoldenRender : public testing::TestWithParam<size_t>
{
};

TEST_P(GoldenRender, MatchesTheRecording)
{
    const auto& scene = scenes()[GetParam()];
    const auto rendered = render(scene);
    const auto file = goldenFile(scene);

    if (juce::SystemStats::getEnvironmentVariable("QS_WRITE_GOLDEN", {}) == "1")
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE(file.replaceWithData(rendered.data(), rendered.size() * sizeof(float)));
        GTEST_SKIP() << "recorded " << file.getFullPathName();
    }

    juce::MemoryBlock recorded;
    ASSERT_TRUE(file.loadFileAsData(recorded)) << "missing " << file.getFullPathName();
    // compare() gets a bare pointer without a length, so a file of another size must stop here.
    ASSERT_EQ(recorded.getSize(), rendered.size() * sizeof(float));
    const auto difference = golden::compare(rendered, static_cast<const float*>(recorded.getData()));
    const float worst = difference.largest;
    const size_t worstAt = difference.at;
    const int differing = difference.samples;
    EXPECT_LE(worst, 1e-5f) << scene.name << " differs most at sample " << worstAt;
    RecordProperty("largest_difference", juce::String(worst, 3, true).toStdString());
    RecordProperty("differing_samples", differing);
    // A silent recording would match a silent render, so the level is checked separately.
    EXPECT_GT(peak(rendered), 0.01f) << scene.name << " is silent";
}

INSTANTIATE_TEST_SUITE_P(Scenes, GoldenRender, testing::Range<size_t>(0, scenes().size()),
                         [](const testing::TestParamInfo<size_t>& param)
                         {
                             std::string name = scenes()[param.param].name;
                             // GoogleTest accepts only letters, digits and underscores here, and
                             // the resulting names must stay unique.
                             for (auto& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
} // namespace
