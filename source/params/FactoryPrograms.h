/*
 * Holds fifty ready-made settings as compile-time data and stops the build when a row is
 * malformed. The values carry no IDs: position alone ties a number to its parameter, so each row
 * has to follow the order of specs, which Index names. The constructor checks how many values a
 * row has and their type, programsLieInsideTheirRanges compares them with the table's limits, and
 * isPermutation confirms that programWriteOrder names each parameter once. Adding, removing or
 * moving a parameter in the table therefore means editing every row here as well.
 */
#pragma once

#include "params/ParameterTable.h"

#include <array>
#include <type_traits>

namespace params
{
/** One factory program: its name and a plain value for every parameter, in the table's order and
    units ("tune" in semitones, switches 0 or 1). */
struct FactoryProgram
{
    // Taking the values as a pack keeps their number and types visible to the assertions below,
    // which a plain array argument would hide. The constructor is not explicit because the rows of
    // kPresets are bare braced lists that convert to a FactoryProgram.
    template <typename... Values>
    constexpr FactoryProgram(const char* programName, Values... plainValues)
        : name(programName), values{plainValues...}
    {
        // Without this, a short row would compile and the array would fill its tail with zeros:
        // sixteen values would leave phaserRate at 0, below its minimum of 0.03.
        static_assert(sizeof...(Values) == numParameters, "a program sets every parameter of the table");
        // Brace initialisation alone would accept constants such as 0 or 0.25 and convert them
        // silently; here they need the f suffix, or on and off for switches.
        static_assert((std::is_same_v<Values, float> && ...),
                      "values are written as floats, as hosts get them");
    }

    // Works because the enumerators of Index count from 0 in table order: for "Filtered Pad",
    // cutoff is 1 and reads 1800. The index is not checked at run time, so it has to be one of the
    // named enumerators.
    constexpr float operator[](Index index) const { return values[static_cast<std::size_t>(index)]; }
    /** Whether the program turns a switch on; readers take a value above one half as on. */
    constexpr bool isOn(Index index) const { return (*this)[index] > 0.5f; }

    // Only the pointer is kept, so the text must outlive the program; the string literals in
    // kPresets last as long as the process.
    const char* name;
    // Element i belongs to specs[i]. The range check cannot notice two swapped columns with the
    // same limits, such as resonance and bassVolume, which both run from 0 to 1.
    std::array<float, numParameters> values;
};

// Has to match the number of rows exactly: one too many does not fit the array, and one too few
// fails to compile because FactoryProgram has no default constructor.
inline constexpr int numPrograms = 50;

/** A switch's plain value in the program table. */
inline constexpr float on = 1.0f;
// Both constants are floats to satisfy the constructor's type check, and they also serve as the
// two ends of a switch in the range check below.
inline constexpr float off = 0.0f;

// Columns in table order: tune, cutoff, resonance, bassVolume, crescendo, sustain, volume, contrabass,
// cello, viola, violin, trumpet, horn, ensemble, phaser, phaserColor, phaserRate.
// clang-format off
inline constexpr std::array<FactoryProgram, numPrograms> kPresets{{
    {"Seventies Strings", 0.0f, 20000.0f, 0.0f, 0.7f, 0.15f, 1.2f, 0.68f, off, on, on, on, off, off, on, off, off, 0.25f},
    {"Phased Strings", 0.0f, 20000.0f, 0.0f, 0.7f, 0.2f, 1.5f, 0.8f, off, on, on, on, off, off, on, on, off, 0.18f},
    {"Space Sweep", 0.0f, 20000.0f, 0.0f, 0.6f, 0.6f, 3.0f, 0.75f, on, on, on, on, off, off, on, on, on, 0.08f},
    {"Full Orchestra", 0.0f, 20000.0f, 0.0f, 0.8f, 0.25f, 1.6f, 0.53f, on, on, on, on, on, off, on, off, off, 0.25f},
    {"Cello & Viola", 0.0f, 20000.0f, 0.0f, 0.7f, 0.3f, 1.4f, 0.79f, off, on, on, off, off, off, on, off, off, 0.25f},
    {"Violin Lead", 0.0f, 20000.0f, 0.0f, 0.7f, 0.08f, 0.9f, 1.0f, off, off, off, on, off, off, on, off, off, 0.25f},
    {"Viola Warmth", 0.0f, 20000.0f, 0.0f, 0.7f, 0.2f, 1.2f, 0.98f, off, off, on, off, off, off, on, off, off, 0.25f},
    {"Brass Section", 0.0f, 20000.0f, 0.0f, 0.7f, 0.04f, 0.6f, 0.89f, off, off, off, off, on, off, on, off, off, 0.25f},
    {"Mellow Horns", 0.0f, 20000.0f, 0.0f, 0.7f, 0.18f, 1.0f, 0.7f, off, off, off, off, off, on, on, off, off, 0.25f},
    {"Phased Brass", 0.0f, 20000.0f, 0.0f, 0.7f, 0.05f, 0.8f, 1.0f, off, off, off, off, on, off, on, on, on, 0.45f},
    {"Dark Contrabass", 0.0f, 20000.0f, 0.0f, 0.95f, 0.3f, 1.8f, 0.6f, on, on, on, off, off, off, on, off, off, 0.25f},
    {"Slow Swell", 0.0f, 20000.0f, 0.0f, 0.7f, 2.5f, 4.0f, 0.75f, off, on, on, on, off, off, on, off, off, 0.25f},
    {"Pizzicato Pluck", 0.0f, 20000.0f, 0.0f, 0.7f, 0.005f, 0.18f, 0.67f, off, on, on, on, off, off, on, off, off, 0.25f},
    {"Detuned Dream", -0.18f, 20000.0f, 0.0f, 0.7f, 0.4f, 2.5f, 0.82f, off, on, on, on, off, off, on, on, off, 0.12f},
    {"Disco Strings", 0.0f, 20000.0f, 0.0f, 0.7f, 0.03f, 0.5f, 0.75f, off, off, on, on, off, off, on, off, off, 0.25f},
    {"Funk Stabs", 0.0f, 20000.0f, 0.0f, 0.7f, 0.005f, 0.12f, 0.72f, off, on, off, on, on, off, on, on, off, 3.2f},
    {"Cathedral Pad", 0.0f, 20000.0f, 0.0f, 0.6f, 1.8f, 5.5f, 0.64f, on, on, on, on, off, on, on, on, on, 0.05f},
    {"Dry Machine", 0.0f, 20000.0f, 0.0f, 0.7f, 0.1f, 1.0f, 0.61f, off, on, on, on, off, off, off, off, off, 0.25f},
    {"Wobble Choir", 0.0f, 20000.0f, 0.0f, 0.7f, 0.3f, 1.8f, 0.72f, off, off, on, on, off, on, on, on, on, 1.8f},
    {"Bass & Cellos", 0.0f, 20000.0f, 0.0f, 0.85f, 0.2f, 1.4f, 0.63f, on, on, on, off, off, off, on, on, off, 0.3f},
    {"Bright Section", 0.0f, 20000.0f, 0.0f, 0.7f, 0.06f, 0.9f, 0.63f, off, off, on, on, on, off, on, off, off, 0.25f},
    {"Night Drive", -0.05f, 20000.0f, 0.0f, 0.75f, 0.5f, 2.2f, 0.61f, on, off, on, off, off, on, on, on, on, 0.22f},
    {"Tape-Worn Strings", -0.12f, 20000.0f, 0.0f, 0.7f, 0.35f, 2.0f, 0.87f, off, on, on, off, off, off, on, on, off, 0.65f},
    {"Quorvel Ensemble", 0.0f, 20000.0f, 0.0f, 0.7f, 0.4f, 2.8f, 0.56f, on, on, on, on, off, on, on, on, off, 0.2f},
    {"Strings & Horn", 0.0f, 20000.0f, 0.0f, 0.7f, 0.3f, 1.6f, 0.58f, off, on, on, off, off, on, on, off, off, 0.25f},
    {"Lonely Violin", 0.0f, 20000.0f, 0.0f, 0.7f, 0.2f, 1.0f, 0.99f, off, off, off, on, off, off, on, off, off, 0.25f},
    {"Ballad Pad", 0.0f, 20000.0f, 0.0f, 0.7f, 1.0f, 3.0f, 0.85f, off, on, on, on, off, off, on, on, off, 0.1f},
    {"Drawbar Drone", 0.0f, 20000.0f, 0.0f, 0.7f, 0.01f, 0.3f, 0.57f, off, off, on, off, off, on, off, off, off, 0.25f},
    {"Sci-Fi Choir", -0.08f, 20000.0f, 0.0f, 0.7f, 1.5f, 4.5f, 0.69f, off, off, on, on, off, on, on, on, on, 0.06f},
    {"Stadium Brass", 0.0f, 20000.0f, 0.0f, 0.7f, 0.005f, 0.7f, 0.82f, off, on, off, off, on, off, on, on, on, 0.9f},
    {"Soft Cellos Low", 0.0f, 20000.0f, 0.0f, 0.9f, 0.6f, 2.0f, 0.61f, on, on, on, off, off, off, on, off, off, 0.25f},
    {"Prog Rock Strings", 0.0f, 20000.0f, 0.0f, 0.7f, 0.12f, 1.4f, 0.79f, off, on, on, on, off, off, on, on, off, 0.35f},
    {"Cosmic Horn", 0.0f, 20000.0f, 0.0f, 0.7f, 0.2f, 2.5f, 0.84f, off, off, off, off, off, on, on, on, on, 0.15f},
    {"Worn Tape Ensemble", -0.2f, 20000.0f, 0.0f, 0.7f, 0.25f, 1.8f, 0.88f, off, on, on, off, off, off, on, on, off, 0.5f},
    {"Quick Swell", 0.0f, 20000.0f, 0.0f, 0.7f, 0.6f, 0.5f, 0.68f, off, on, on, on, off, off, on, off, off, 0.25f},
    {"Rhythm Strings", 0.0f, 20000.0f, 0.0f, 0.7f, 0.005f, 0.15f, 0.9f, off, off, on, on, off, off, on, on, off, 2.4f},
    {"Dark Room", 0.0f, 20000.0f, 0.0f, 0.9f, 0.8f, 3.5f, 0.78f, on, on, on, off, off, off, on, on, on, 0.04f},
    {"Glass Violins", 0.0f, 20000.0f, 0.0f, 0.7f, 0.05f, 1.2f, 0.9f, off, off, on, on, off, off, on, on, on, 4.5f},
    {"Fanfare", 0.0f, 20000.0f, 0.0f, 0.7f, 0.005f, 0.4f, 0.68f, off, off, off, on, on, off, off, off, off, 0.25f},
    {"Midnight Ensemble", 0.06f, 20000.0f, 0.0f, 0.7f, 1.2f, 4.0f, 0.6f, on, on, on, on, off, on, on, on, off, 0.12f},
    {"Filtered Pad", 0.0f, 1800.0f, 0.2f, 0.7f, 0.8f, 2.5f, 0.771f, off, on, on, on, off, off, on, off, off, 0.25f},
    {"Resonant Strings", 0.0f, 1200.0f, 0.65f, 0.7f, 0.3f, 1.8f, 0.878f, off, on, on, on, off, off, on, on, off, 0.12f},
    {"Dark Cellos", 0.0f, 700.0f, 0.15f, 0.85f, 0.25f, 1.5f, 0.75f, on, on, off, off, off, off, on, off, off, 0.25f},
    {"Muted Violins", 0.0f, 2500.0f, 0.1f, 0.6f, 0.2f, 1.4f, 0.827f, off, off, on, on, off, off, on, off, off, 0.25f},
    {"Squelch Brass", 0.0f, 900.0f, 0.75f, 0.6f, 0.02f, 0.5f, 0.94f, off, off, off, off, on, off, off, off, off, 0.25f},
    {"Horn Filter", 0.0f, 1500.0f, 0.4f, 0.6f, 0.08f, 1.0f, 0.849f, off, off, off, off, off, on, on, off, off, 0.25f},
    {"Whistling Resonance", 0.0f, 2600.0f, 0.85f, 0.6f, 0.4f, 2.0f, 0.961f, off, off, on, on, off, off, on, on, off, 0.1f},
    {"Underwater Strings", 0.0f, 450.0f, 0.3f, 0.7f, 0.9f, 3.0f, 0.924f, on, on, on, on, off, off, on, on, on, 0.06f},
    {"Synth Strings 79", 0.0f, 4500.0f, 0.45f, 0.7f, 0.12f, 1.2f, 0.814f, off, on, on, on, off, off, on, off, off, 0.25f},
    {"Velvet Ensemble", 0.0f, 2200.0f, 0.0f, 0.65f, 0.4f, 2.0f, 0.646f, on, on, on, on, off, off, on, off, off, 0.25f},
}};
// clang-format on

/** Whether every value of every program lies inside its parameter's range, and every switch is off or on. */
constexpr bool programsLieInsideTheirRanges()
{
    // Walks all rows and columns and stops at the first bad value. It reads only constexpr data,
    // which lets the assertion below run it during compilation.
    for (const auto& program : kPresets)
        for (int i = 0; i < numParameters; ++i)
        {
            // The same i picks the limits and the value, so a row written in another order would
            // be measured against the wrong parameter's range.
            const auto& spec = specs[static_cast<std::size_t>(i)];
            const auto value = program.values[static_cast<std::size_t>(i)];
            // Both limits are allowed themselves: a crescendo of 0.005 and a cutoff of 20000 sit
            // exactly on theirs and pass, while a crescendo of 0.004 would fail.
            if (value < spec.minimum || value > spec.maximum)
                return false;
            // Inside the range, a switch is off or on only at its ends.
            if (spec.kind == Spec::Kind::toggle && value > off && value < on)
                return false;
        }
    return true;
}
// A bad row is thus a build error rather than a value that gets clamped when it is written: a tune
// of -0.2 passes inside -1 to 1, but 1.5 would not compile, nor would a switch at 0.5.
static_assert(programsLieInsideTheirRanges());

/** The order in which selecting a program writes the parameters, which hosts see as seventeen
    gestures: the register and effect switches, then the filter and the phaser rate, then the rest. */
inline constexpr std::array<Index, numParameters> programWriteOrder{
    contrabass, cello,     viola,      violin, trumpet,    horn,      ensemble, phaser, phaserColor,
    cutoff,     resonance, phaserRate, tune,   bassVolume, crescendo, sustain,  volume};
// Since the length must equal numParameters, a parameter listed twice also means another is left
// out, and either way the build stops. The assertion accepts any sequence, so it does not protect
// the order described above.
static_assert(isPermutation(programWriteOrder), "a program selection writes every parameter once");
} // namespace params
