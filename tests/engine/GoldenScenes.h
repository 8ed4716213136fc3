#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

// The scenes of the recorded renders in tests/golden/, free of the framework: the processor's golden
// test (tests/GoldenRenderTest.cpp) and the engine's play the same scenes and record the same files.
namespace golden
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

inline const std::vector<Scene>& scenes()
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

/** The length of every scene's render, per channel. */
inline int totalSamples(const Scene& scene)
{
    return static_cast<int>(1.3 * scene.rate);
}

/** A channel voice message of the phrase at a sample of the whole render. */
struct TimedMessage
{
    int position;
    std::uint8_t bytes[3];
};

/** Chords, releases and a steal across the span, the same for every scene: keys on channel 1 at
    velocity 100, releases at velocity 0, and an all-notes-off. */
inline std::vector<TimedMessage> phrase(double rate)
{
    const auto at = [rate](double seconds) { return static_cast<int>(seconds * rate); };
    const auto on = [](int note) { return static_cast<std::uint8_t>(note); };
    std::vector<TimedMessage> events;
    for (int note : {36, 43, 48, 55, 60, 64, 67, 72, 79, 84})
        events.push_back({at(0.01), {0x90, on(note), 100}});
    for (int note : {43, 64, 84})
        events.push_back({at(0.45), {0x80, on(note), 0}});
    for (int note : {50, 57, 62, 69, 74, 81, 86, 93, 98, 105, 110, 115, 117, 119, 121, 24, 26})
        events.push_back({at(0.5), {0x90, on(note), 100}});
    events.push_back({at(0.8), {0xB0, 123, 0}});
    events.push_back({at(0.9), {0x90, 60, 100}});
    events.push_back({at(1.1), {0x80, 60, 0}});
    return events;
}
/** How far a render lies from its recording. */
struct Difference
{
    float largest = 0.0f;
    std::size_t at = 0;
    int samples = 0; // how many differ at all
};

inline Difference compare(const std::vector<float>& rendered, const float* recorded)
{
    Difference d;
    for (std::size_t i = 0; i < rendered.size(); ++i)
    {
        const float difference = std::abs(rendered[i] - recorded[i]);
        d.samples += difference > 0.0f ? 1 : 0;
        if (!(difference <= d.largest))
        {
            d.largest = difference;
            d.at = i;
        }
    }
    return d;
}
} // namespace golden
