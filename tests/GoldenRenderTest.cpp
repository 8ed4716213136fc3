#include "TestHelpers.h"

#include <gtest/gtest.h>

using namespace testing_helpers;

// Recorded renders of scenes that cover every register, stage and switch. Optimisations of the
// engine must reproduce them; set QS_WRITE_GOLDEN=1 to record them anew after a deliberate change.
namespace
{
struct Scene
{
    const char* name;
    double rate;
    int block;
    bool mono;
    std::vector<std::pair<const char*, float>> settings;
    int program; // -1 keeps the defaults
};

const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> list{
        {"defaults", 48000.0, 512, false, {}, -1},
        {"worst",
         48000.0,
         512,
         false,
         {{"contrabass", 1},
          {"cello", 1},
          {"viola", 1},
          {"violin", 1},
          {"trumpet", 1},
          {"horn", 1},
          {"ensemble", 1},
          {"phaser", 1},
          {"phaserColor", 1},
          {"phaserRate", 0.25f},
          {"cutoff", 1200.0f},
          {"resonance", 0.7f}},
         -1},
        {"trumpet-gentle-phaser",
         44100.0,
         256,
         false,
         {{"cello", 0}, {"viola", 0}, {"violin", 0}, {"trumpet", 1}, {"phaser", 1}, {"phaserRate", 3.0f}},
         -1},
        {"bass-dry-detuned",
         48000.0,
         333,
         false,
         {{"contrabass", 1},
          {"ensemble", 0},
          {"tune", -0.37f},
          {"bassVolume", 0.9f},
          {"crescendo", 0.01f},
          {"sustain", 0.2f}},
         -1},
        {"program-41-mono", 48000.0, 512, true, {}, 41},
        {"program-16-96k", 96000.0, 1024, false, {}, 16},
        {"program-44-resonant", 44100.0, 128, false, {}, 44},
    };
    return list;
}

// Chords, releases and a steal across the span, the same for every scene.
std::vector<std::pair<int, juce::MidiMessage>> phrase(double rate)
{
    const auto at = [rate](double seconds) { return static_cast<int>(seconds * rate); };
    std::vector<std::pair<int, juce::MidiMessage>> events;
    for (int note : {36, 43, 48, 55, 60, 64, 67, 72, 79, 84})
        events.push_back({at(0.01), noteOn(note)});
    for (int note : {43, 64, 84})
        events.push_back({at(0.45), noteOff(note)});
    for (int note : {50, 57, 62, 69, 74, 81, 86, 93, 98, 105, 110, 115, 117, 119, 121, 24, 26})
        events.push_back({at(0.5), noteOn(note)});
    events.push_back({at(0.8), juce::MidiMessage::controllerEvent(1, 123, 0)});
    events.push_back({at(0.9), noteOn(60)});
    events.push_back({at(1.1), noteOff(60)});
    return events;
}

std::vector<float> render(const Scene& scene)
{
    auto processor = makeProcessor(scene.rate, scene.block, scene.mono);
    if (scene.program >= 0)
        processor->setCurrentProgram(scene.program);
    for (const auto& [id, value] : scene.settings)
        setParameter(processor->apvts, id, value);

    const int channels = scene.mono ? 1 : 2;
    const int total = static_cast<int>(1.3 * scene.rate);
    const auto events = phrase(scene.rate);
    std::vector<float> out;
    out.reserve(static_cast<size_t>(total * channels));
    for (int start = 0; start < total; start += scene.block)
    {
        const int n = std::min(scene.block, total - start);
        juce::AudioBuffer<float> buffer(channels, n);
        juce::MidiBuffer midi;
        for (const auto& [position, message] : events)
            if (position >= start && position < start + n)
                midi.addEvent(message, position - start);
        processor->processBlock(buffer, midi);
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
    ASSERT_EQ(recorded.getSize(), rendered.size() * sizeof(float));
    const auto* expected = static_cast<const float*>(recorded.getData());
    float worst = 0.0f;
    size_t worstAt = 0;
    int differing = 0;
    for (size_t i = 0; i < rendered.size(); ++i)
    {
        const float difference = std::abs(rendered[i] - expected[i]);
        differing += difference > 0.0f ? 1 : 0;
        if (!(difference <= worst))
        {
            worst = difference;
            worstAt = i;
        }
    }
    EXPECT_LE(worst, 1e-5f) << scene.name << " differs most at sample " << worstAt;
    RecordProperty("largest_difference", juce::String(worst, 3, true).toStdString());
    RecordProperty("differing_samples", differing);
    EXPECT_GT(peak(rendered), 0.01f) << scene.name << " is silent";
}

INSTANTIATE_TEST_SUITE_P(Scenes, GoldenRender, testing::Range<size_t>(0, 7),
                         [](const testing::TestParamInfo<size_t>& param)
                         {
                             std::string name = scenes()[param.param].name;
                             for (auto& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });
} // namespace
