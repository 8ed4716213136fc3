#pragma once

#include <array>
#include <cstddef>

/** Where everything sits on the panel. Bounds are in panel coordinates: the panel starts right of
    the left wooden cheek, so panel x + cheekWidth = editor x. */
namespace PanelLayout
{
inline constexpr int editorWidth = 1236;
inline constexpr int editorHeight = 470;
inline constexpr int cheekWidth = 38;

/** A knob turns this far either side of the top, in radians; its printed scale spans the same arc. */
inline constexpr float knobHalfArc = 2.36f;

/** A child's bounds in panel coordinates. */
struct Bounds
{
    int x, y, width, height;
};

/** Bounds of a width × height box around a centre; the panel's sizes are all even. */
constexpr Bounds centredOn(int width, int height, int centreX, int centreY)
{
    return {centreX - width / 2, centreY - height / 2, width, height};
}

/** One register switch with its lamp, in panel order. */
struct Register
{
    const char* parameterID;
    const char* name;
    int centreX;
};

inline constexpr std::array<Register, 8> registers{{
    {"contrabass", "CONTRABASS", 222},
    {"cello", "CELLO", 304},
    {"viola", "VIOLA", 400},
    {"violin", "VIOLIN", 482},
    {"trumpet", "TRUMPET", 564},
    {"horn", "HORN", 646},
    {"ensemble", "ENSEMBLE", 752},
    {"phaser", "PHASER", 852},
}};

inline constexpr std::size_t trumpetRegister = 4;
inline constexpr std::size_t hornRegister = 5;
inline constexpr std::size_t phaserRegister = 7;

constexpr Bounds registerSwitch(int centreX)
{
    return centredOn(112, 108, centreX, 198);
}
/** The lamp sits a little left of the switch's centre, over its top edge. */
constexpr Bounds registerLamp(int centreX)
{
    return centredOn(30, 30, centreX - 2, 152);
}

/** The children that are not registers, in the order the layout places them. */
enum class Slot
{
    programBox,
    prevButton,
    nextButton,
    cutoffKnob,
    resonanceKnob,
    colourSwitch,
    rateKnob,
    bassVolumeFader,
    crescendoFader,
    sustainFader,
    volumeFader
};

struct Placement
{
    Slot slot;
    Bounds bounds;
};

inline constexpr std::array<Placement, 11> placements{{
    {Slot::programBox, {78, 38, 248, 42}},
    {Slot::prevButton, {36, 41, 36, 36}},
    {Slot::nextButton, {332, 41, 36, 36}},
    {Slot::cutoffKnob, centredOn(76, 76, 56, 194)},
    {Slot::resonanceKnob, centredOn(76, 76, 138, 194)},
    {Slot::colourSwitch, centredOn(22, 42, 940, 198)},
    {Slot::rateKnob, centredOn(92, 92, 1050, 192)},
    {Slot::bassVolumeFader, centredOn(220, 92, 158, 328)},
    {Slot::crescendoFader, centredOn(220, 92, 420, 328)},
    {Slot::sustainFader, centredOn(220, 92, 740, 328)},
    {Slot::volumeFader, centredOn(220, 92, 1002, 328)},
}};
} // namespace PanelLayout
