#pragma once

#include "engine/ToneGenerator.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/** Scala scales (.scl) and keyboard mappings (.kbm), read and checked against what the twelve
    dividers can play. Tuning files are shared between players, so every file is treated as hostile:
    bounded in size and notes, and refused with the file, the line and what was expected. */
namespace tuning
{
struct Limits
{
    /** Bytes of one scale or mapping file, as the file has them (a Latin-1 file's text is kept as
        UTF-8, up to twice as long). */
    static constexpr std::size_t maxFileBytes = 64 * 1024;
    /** Notes of a scale, and keys of a mapping's pattern. */
    static constexpr int maxNotes = 1024;
    /** Bytes of a tuning's name; a longer one is shortened where the tuning is loaded. */
    static constexpr std::size_t maxNameBytes = 1024;
    /** The highest frequency any key may have: far above hearing, and low enough that every
        octave's phase step stays far below the generator's phase wrap at any sample rate. */
    static constexpr double maxFrequencyHz = 1.0e6;
};

/** The top octave the dividers are tuned in: keys 108 (C8) to 119 (B8). */
inline constexpr int topOctaveKey = 108;

/** Every key's pitch when no mapping is given: key 60 plays the scale's 1/1 at middle C. */
inline constexpr int defaultMiddleKey = 60;
inline constexpr double defaultMiddleFrequencyHz = 261.6255653;

/** A tuning the dividers can play, with what it was made from. */
struct Tuning
{
    /** The twelve top-octave frequencies (keys 108 to 119) and the mapped pitch classes. An
        unmapped pitch class keeps the divider table's frequency, so a voice still sounding when
        the tuning changes stays in tune with the instrument. */
    qs::TopOctave topOctave = qs::ToneGenerator::dividerTable();
    /** What the player sees: the scale's description, or its file's name when it has none, and
        the mapping file's name after it in brackets. Every name is printable (a tab becomes a
        space, any other control character U+FFFD) and at most Limits::maxNameBytes of UTF-8, cut
        at a character's end with an ellipsis, so that any face may show it and any state keep it. */
    std::string name;
    /** The scale alone as the player knows it, which names it when a mapping is loaded for it. */
    std::string scaleName;
    /** The files' text, as UTF-8; both empty for the divider tuning. */
    std::string scaleText;
    std::string mappingText;

    bool isDividerTuning() const { return scaleText.empty(); }
};

/** The instrument's own tuning, the divider table, named as the editor's menu shows it. */
Tuning dividerTuning();
inline constexpr const char* dividerTuningName = "Divider Tuning (Default)";

/** A tuning, or the reason there is none. */
struct Reading
{
    std::optional<Tuning> tuning;
    std::string problem;
};

/** A file's name and text as handed over. The name only labels the file in reasons and defaults. */
struct File
{
    std::string_view name;
    std::string_view text;
};

/** Reads a scale and an optional mapping and checks that the dividers can play them: every key
    exactly twice the frequency of the key twelve below, within 1e-9. A leading UTF-8 byte order
    mark is skipped, and text that is not UTF-8 is taken as Latin-1, as older scale archives are
    written. */
Reading read(File scale, std::optional<File> mapping = std::nullopt);

/** The scale of the tuning in force with a keyboard mapping in place of its own, as the tuning menus
    load one: the scale known by that tuning's scaleName, read from the text kept of it. Refused when
    that is the divider tuning, which has no scale to map. */
Reading readMapping(const Tuning& current, File mapping);

/** A tuning as a saved state keeps it: the name and both files' text (an empty mapping for none;
    an empty scale and mapping for the divider tuning), held to the same checks as the files; the
    name is made a tuning's name as read() makes it, so that states earlier versions wrote load. */
Reading fromSaved(std::string_view name, std::string_view scaleText, std::string_view mappingText);

/** A key's name for players, middle C (key 60) being C4: "C4", "F#5". */
std::string keyName(int key);

/** Cents from frequency b up to frequency a. */
double centsBetween(double a, double b);
} // namespace tuning
