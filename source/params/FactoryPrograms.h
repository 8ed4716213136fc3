#pragma once

#include <array>

namespace params
{
/** One factory program: the nine switches, then the eight continuous values ("tune" in cents). */
struct FactoryProgram
{
    const char* name;
    bool contrabass, cello, viola, violin, trumpet, horn, ensemble, phaser, phaserColor;
    float phaserRate;
    float tune;
    float bassVolume;
    float crescendo;
    float sustain;
    float volume;
    float cutoff;
    float resonance;
};

inline constexpr int numPrograms = 50;

// clang-format off
inline constexpr std::array<FactoryProgram, numPrograms> kPresets{{
    {"Seventies Strings", false, true, true, true, false, false, true, false, false, 0.25f, 0.0f, 0.7f, 0.15f, 1.2f, 0.68f, 20000.0f, 0.0f},
    {"Phased Strings", false, true, true, true, false, false, true, true, false, 0.18f, 0.0f, 0.7f, 0.2f, 1.5f, 0.8f, 20000.0f, 0.0f},
    {"Space Sweep", true, true, true, true, false, false, true, true, true, 0.08f, 0.0f, 0.6f, 0.6f, 3.0f, 0.75f, 20000.0f, 0.0f},
    {"Full Orchestra", true, true, true, true, true, false, true, false, false, 0.25f, 0.0f, 0.8f, 0.25f, 1.6f, 0.53f, 20000.0f, 0.0f},
    {"Cello & Viola", false, true, true, false, false, false, true, false, false, 0.25f, 0.0f, 0.7f, 0.3f, 1.4f, 0.79f, 20000.0f, 0.0f},
    {"Violin Lead", false, false, false, true, false, false, true, false, false, 0.25f, 0.0f, 0.7f, 0.08f, 0.9f, 1.0f, 20000.0f, 0.0f},
    {"Viola Warmth", false, false, true, false, false, false, true, false, false, 0.25f, 0.0f, 0.7f, 0.2f, 1.2f, 0.98f, 20000.0f, 0.0f},
    {"Brass Section", false, false, false, false, true, false, true, false, false, 0.25f, 0.0f, 0.7f, 0.04f, 0.6f, 0.89f, 20000.0f, 0.0f},
    {"Mellow Horns", false, false, false, false, false, true, true, false, false, 0.25f, 0.0f, 0.7f, 0.18f, 1.0f, 0.7f, 20000.0f, 0.0f},
    {"Phased Brass", false, false, false, false, true, false, true, true, true, 0.45f, 0.0f, 0.7f, 0.05f, 0.8f, 1.0f, 20000.0f, 0.0f},
    {"Dark Contrabass", true, true, true, false, false, false, true, false, false, 0.25f, 0.0f, 0.95f, 0.3f, 1.8f, 0.6f, 20000.0f, 0.0f},
    {"Slow Swell", false, true, true, true, false, false, true, false, false, 0.25f, 0.0f, 0.7f, 2.5f, 4.0f, 0.75f, 20000.0f, 0.0f},
    {"Pizzicato Pluck", false, true, true, true, false, false, true, false, false, 0.25f, 0.0f, 0.7f, 0.005f, 0.18f, 0.67f, 20000.0f, 0.0f},
    {"Detuned Dream", false, true, true, true, false, false, true, true, false, 0.12f, -18.0f, 0.7f, 0.4f, 2.5f, 0.82f, 20000.0f, 0.0f},
    {"Disco Strings", false, false, true, true, false, false, true, false, false, 0.25f, 0.0f, 0.7f, 0.03f, 0.5f, 0.75f, 20000.0f, 0.0f},
    {"Funk Stabs", false, true, false, true, true, false, true, true, false, 3.2f, 0.0f, 0.7f, 0.005f, 0.12f, 0.72f, 20000.0f, 0.0f},
    {"Cathedral Pad", true, true, true, true, false, true, true, true, true, 0.05f, 0.0f, 0.6f, 1.8f, 5.5f, 0.64f, 20000.0f, 0.0f},
    {"Dry Machine", false, true, true, true, false, false, false, false, false, 0.25f, 0.0f, 0.7f, 0.1f, 1.0f, 0.61f, 20000.0f, 0.0f},
    {"Wobble Choir", false, false, true, true, false, true, true, true, true, 1.8f, 0.0f, 0.7f, 0.3f, 1.8f, 0.72f, 20000.0f, 0.0f},
    {"Bass & Cellos", true, true, true, false, false, false, true, true, false, 0.3f, 0.0f, 0.85f, 0.2f, 1.4f, 0.63f, 20000.0f, 0.0f},
    {"Bright Section", false, false, true, true, true, false, true, false, false, 0.25f, 0.0f, 0.7f, 0.06f, 0.9f, 0.63f, 20000.0f, 0.0f},
    {"Night Drive", true, false, true, false, false, true, true, true, true, 0.22f, -5.0f, 0.75f, 0.5f, 2.2f, 0.61f, 20000.0f, 0.0f},
    {"Tape-Worn Strings", false, true, true, false, false, false, true, true, false, 0.65f, -12.0f, 0.7f, 0.35f, 2.0f, 0.87f, 20000.0f, 0.0f},
    {"Quorvel Ensemble", true, true, true, true, false, true, true, true, false, 0.2f, 0.0f, 0.7f, 0.4f, 2.8f, 0.56f, 20000.0f, 0.0f},
    {"Strings & Horn", false, true, true, false, false, true, true, false, false, 0.25f, 0.0f, 0.7f, 0.3f, 1.6f, 0.58f, 20000.0f, 0.0f},
    {"Lonely Violin", false, false, false, true, false, false, true, false, false, 0.25f, 0.0f, 0.7f, 0.2f, 1.0f, 0.99f, 20000.0f, 0.0f},
    {"Ballad Pad", false, true, true, true, false, false, true, true, false, 0.1f, 0.0f, 0.7f, 1.0f, 3.0f, 0.85f, 20000.0f, 0.0f},
    {"Drawbar Drone", false, false, true, false, false, true, false, false, false, 0.25f, 0.0f, 0.7f, 0.01f, 0.3f, 0.57f, 20000.0f, 0.0f},
    {"Sci-Fi Choir", false, false, true, true, false, true, true, true, true, 0.06f, -8.0f, 0.7f, 1.5f, 4.5f, 0.69f, 20000.0f, 0.0f},
    {"Stadium Brass", false, true, false, false, true, false, true, true, true, 0.9f, 0.0f, 0.7f, 0.005f, 0.7f, 0.82f, 20000.0f, 0.0f},
    {"Soft Cellos Low", true, true, true, false, false, false, true, false, false, 0.25f, 0.0f, 0.9f, 0.6f, 2.0f, 0.61f, 20000.0f, 0.0f},
    {"Prog Rock Strings", false, true, true, true, false, false, true, true, false, 0.35f, 0.0f, 0.7f, 0.12f, 1.4f, 0.79f, 20000.0f, 0.0f},
    {"Cosmic Horn", false, false, false, false, false, true, true, true, true, 0.15f, 0.0f, 0.7f, 0.2f, 2.5f, 0.84f, 20000.0f, 0.0f},
    {"Worn Tape Ensemble", false, true, true, false, false, false, true, true, false, 0.5f, -20.0f, 0.7f, 0.25f, 1.8f, 0.88f, 20000.0f, 0.0f},
    {"Quick Swell", false, true, true, true, false, false, true, false, false, 0.25f, 0.0f, 0.7f, 0.6f, 0.5f, 0.68f, 20000.0f, 0.0f},
    {"Rhythm Strings", false, false, true, true, false, false, true, true, false, 2.4f, 0.0f, 0.7f, 0.005f, 0.15f, 0.9f, 20000.0f, 0.0f},
    {"Dark Room", true, true, true, false, false, false, true, true, true, 0.04f, 0.0f, 0.9f, 0.8f, 3.5f, 0.78f, 20000.0f, 0.0f},
    {"Glass Violins", false, false, true, true, false, false, true, true, true, 4.5f, 0.0f, 0.7f, 0.05f, 1.2f, 0.9f, 20000.0f, 0.0f},
    {"Fanfare", false, false, false, true, true, false, false, false, false, 0.25f, 0.0f, 0.7f, 0.005f, 0.4f, 0.68f, 20000.0f, 0.0f},
    {"Midnight Ensemble", true, true, true, true, false, true, true, true, false, 0.12f, 6.0f, 0.7f, 1.2f, 4.0f, 0.6f, 20000.0f, 0.0f},
    {"Filtered Pad", false, true, true, true, false, false, true, false, false, 0.25f, 0.0f, 0.7f, 0.8f, 2.5f, 0.771f, 1800.0f, 0.2f},
    {"Resonant Strings", false, true, true, true, false, false, true, true, false, 0.12f, 0.0f, 0.7f, 0.3f, 1.8f, 0.878f, 1200.0f, 0.65f},
    {"Dark Cellos", true, true, false, false, false, false, true, false, false, 0.25f, 0.0f, 0.85f, 0.25f, 1.5f, 0.75f, 700.0f, 0.15f},
    {"Muted Violins", false, false, true, true, false, false, true, false, false, 0.25f, 0.0f, 0.6f, 0.2f, 1.4f, 0.827f, 2500.0f, 0.1f},
    {"Squelch Brass", false, false, false, false, true, false, false, false, false, 0.25f, 0.0f, 0.6f, 0.02f, 0.5f, 0.94f, 900.0f, 0.75f},
    {"Horn Filter", false, false, false, false, false, true, true, false, false, 0.25f, 0.0f, 0.6f, 0.08f, 1.0f, 0.849f, 1500.0f, 0.4f},
    {"Whistling Resonance", false, false, true, true, false, false, true, true, false, 0.1f, 0.0f, 0.6f, 0.4f, 2.0f, 0.961f, 2600.0f, 0.85f},
    {"Underwater Strings", true, true, true, true, false, false, true, true, true, 0.06f, 0.0f, 0.7f, 0.9f, 3.0f, 0.924f, 450.0f, 0.3f},
    {"Synth Strings 79", false, true, true, true, false, false, true, false, false, 0.25f, 0.0f, 0.7f, 0.12f, 1.2f, 0.814f, 4500.0f, 0.45f},
    {"Velvet Ensemble", true, true, true, true, false, false, true, false, false, 0.25f, 0.0f, 0.65f, 0.4f, 2.0f, 0.646f, 2200.0f, 0.0f},
}};
// clang-format on

/** One parameter write of a program selection: the ID and its plain value. */
struct ProgramValue
{
    const char* id;
    float value;
};

/** The seventeen writes of a program selection, in the order the host sees them. */
std::array<ProgramValue, 17> programWrites(const FactoryProgram& program);
} // namespace params
