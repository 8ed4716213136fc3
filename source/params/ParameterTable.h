#pragma once

#include <array>

// The parameter table alone, free of the framework, so that the engine, the tool and the tests can
// all read the one list.
namespace params
{
/** What a parameter is, as hosts see it; every reader of the set goes through this one table. */
struct Spec
{
    enum class Kind
    {
        floating,
        toggle
    };
    enum class Text
    {
        none,
        percent,
        time,
        cents,
        frequency
    };

    const char* id;
    const char* name;
    Kind kind;
    float minimum;
    float maximum;
    float skew;
    float defaultValue;
    Text text;
    const char* label;
};

inline constexpr int numParameters = 17;

/** The seventeen parameters in host order. */
inline constexpr std::array<Spec, numParameters> specs{{
    {"tune", "Tune", Spec::Kind::floating, -1.0f, 1.0f, 1.0f, 0.0f, Spec::Text::cents, ""},
    {"cutoff", "Cutoff", Spec::Kind::floating, 40.0f, 20000.0f, 0.25f, 20000.0f, Spec::Text::frequency, ""},
    {"resonance", "Resonance", Spec::Kind::floating, 0.0f, 1.0f, 1.0f, 0.0f, Spec::Text::percent, ""},
    {"bassVolume", "Volume Bass", Spec::Kind::floating, 0.0f, 1.0f, 1.0f, 0.7f, Spec::Text::percent, ""},
    {"crescendo", "Crescendo", Spec::Kind::floating, 0.005f, 4.0f, 0.3f, 0.15f, Spec::Text::time, ""},
    {"sustain", "Sustain Length", Spec::Kind::floating, 0.05f, 6.0f, 0.35f, 1.2f, Spec::Text::time, ""},
    {"volume", "Volume", Spec::Kind::floating, 0.0f, 1.0f, 1.0f, 0.7f, Spec::Text::percent, ""},
    {"contrabass", "Contrabass", Spec::Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, Spec::Text::none, ""},
    {"cello", "Cello", Spec::Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, Spec::Text::none, ""},
    {"viola", "Viola", Spec::Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, Spec::Text::none, ""},
    {"violin", "Violin", Spec::Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, Spec::Text::none, ""},
    {"trumpet", "Trumpet", Spec::Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, Spec::Text::none, ""},
    {"horn", "Horn", Spec::Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, Spec::Text::none, ""},
    {"ensemble", "Ensemble", Spec::Kind::toggle, 0.0f, 1.0f, 1.0f, 1.0f, Spec::Text::none, ""},
    {"phaser", "Phaser", Spec::Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, Spec::Text::none, ""},
    {"phaserColor", "Phaser Colour", Spec::Kind::toggle, 0.0f, 1.0f, 1.0f, 0.0f, Spec::Text::none, ""},
    {"phaserRate", "Phaser Rate", Spec::Kind::floating, 0.03f, 8.0f, 0.35f, 0.25f, Spec::Text::none, "Hz"},
}};

/** Index of a parameter in host order, for the engine's per-block reads. */
enum Index
{
    tune,
    cutoff,
    resonance,
    bassVolume,
    crescendo,
    sustain,
    volume,
    contrabass,
    cello,
    viola,
    violin,
    trumpet,
    horn,
    ensemble,
    phaser,
    phaserColor,
    phaserRate
};

inline constexpr int versionHint = 1;

static_assert(static_cast<int>(phaserRate) + 1 == numParameters, "one index per parameter, in table order");
} // namespace params
