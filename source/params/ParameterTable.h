#pragma once

#include <array>
#include <cstddef>
#include <string_view>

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

/** The seventeen parameters in host order. Hosts store automation by this order and these IDs. */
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

/** Whether the table holds the parameter id at index; ties each name of Index to its row. */
constexpr bool isAt(Index index, std::string_view id)
{
    return specs[static_cast<std::size_t>(index)].id == id;
}

static_assert(static_cast<int>(phaserRate) + 1 == numParameters, "one index per parameter");
static_assert(isAt(tune, "tune"));
static_assert(isAt(cutoff, "cutoff"));
static_assert(isAt(resonance, "resonance"));
static_assert(isAt(bassVolume, "bassVolume"));
static_assert(isAt(crescendo, "crescendo"));
static_assert(isAt(sustain, "sustain"));
static_assert(isAt(volume, "volume"));
static_assert(isAt(contrabass, "contrabass"));
static_assert(isAt(cello, "cello"));
static_assert(isAt(viola, "viola"));
static_assert(isAt(violin, "violin"));
static_assert(isAt(trumpet, "trumpet"));
static_assert(isAt(horn, "horn"));
static_assert(isAt(ensemble, "ensemble"));
static_assert(isAt(phaser, "phaser"));
static_assert(isAt(phaserColor, "phaserColor"));
static_assert(isAt(phaserRate, "phaserRate"));

/** The row of a parameter. */
constexpr const Spec& spec(Index index)
{
    return specs[static_cast<std::size_t>(index)];
}

/** The index of the parameter with this ID, or -1 when the table has none. */
constexpr int indexOf(std::string_view id)
{
    for (int i = 0; i < numParameters; ++i)
        if (specs[static_cast<std::size_t>(i)].id == id)
            return i;
    return -1;
}

/** Whether indices name every parameter of the table exactly once, in any order. */
template <std::size_t N> constexpr bool isPermutation(const std::array<Index, N>& indices)
{
    if (N != static_cast<std::size_t>(numParameters))
        return false;
    std::array<int, numParameters> seen{};
    for (const auto index : indices)
    {
        const auto i = static_cast<int>(index);
        if (i < 0 || i >= numParameters || seen[static_cast<std::size_t>(i)]++ != 0)
            return false;
    }
    return true;
}

inline constexpr int versionHint = 1;
} // namespace params
