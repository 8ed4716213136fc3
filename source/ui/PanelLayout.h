#pragma once

#include "params/ParameterTable.h"

#include <array>
#include <cstddef>

/** Where everything sits on the panel. Bounds are in panel coordinates: the panel starts right of
    the left wooden cheek, so panel x + cheekWidth = editor x. */
namespace PanelLayout
{
inline constexpr int editorWidth = 1236;
inline constexpr int editorHeight = 470;
inline constexpr int cheekWidth = 38;
/** The metal panel between the two cheeks. */
inline constexpr int panelWidth = editorWidth - 2 * cheekWidth;
inline constexpr int panelCentreX = panelWidth / 2;
inline constexpr int panelCentreY = editorHeight / 2;

/** A knob turns this far either side of the top, in radians; its printed scale spans the same arc. */
inline constexpr float knobHalfArc = 2.36f;

/** A child's bounds in panel coordinates. */
struct Bounds
{
    int x, y, width, height;

    constexpr int right() const { return x + width; }
    constexpr int bottom() const { return y + height; }
    /** Whether the pixel (px, py) lies inside, the right and bottom edges excluded. */
    constexpr bool contains(int px, int py) const
    {
        return x <= px && px < right() && y <= py && py < bottom();
    }
};

/** Bounds of a width × height box around a centre; the panel's sizes are all even. */
constexpr Bounds centredOn(int width, int height, int centreX, int centreY)
{
    return {centreX - width / 2, centreY - height / 2, width, height};
}

/** One register switch with its lamp, in panel order. */
struct Register
{
    params::Index parameter;
    const char* name;
    int centreX;
};

inline constexpr std::array<Register, 8> registers{{
    {params::contrabass, "CONTRABASS", 222},
    {params::cello, "CELLO", 304},
    {params::viola, "VIOLA", 400},
    {params::violin, "VIOLIN", 482},
    {params::trumpet, "TRUMPET", 564},
    {params::horn, "HORN", 646},
    {params::ensemble, "ENSEMBLE", 752},
    {params::phaser, "PHASER", 852},
}};

/** The place of a parameter's switch among the registers; fails to compile for one that has none. */
constexpr std::size_t registerOf(params::Index parameter)
{
    for (std::size_t i = 0; i < registers.size(); ++i)
        if (registers[i].parameter == parameter)
            return i;
    throw "no register switch for this parameter";
}

inline constexpr std::size_t trumpetRegister = registerOf(params::trumpet);
inline constexpr std::size_t hornRegister = registerOf(params::horn);
inline constexpr std::size_t phaserRegister = registerOf(params::phaser);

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

/** The parameter that a knob, a fader or the slide switch is bound to. */
struct Binding
{
    Slot slot;
    params::Index parameter;
};

inline constexpr std::array<Binding, 8> bindings{{
    {Slot::cutoffKnob, params::cutoff},
    {Slot::resonanceKnob, params::resonance},
    {Slot::colourSwitch, params::phaserColor},
    {Slot::rateKnob, params::phaserRate},
    {Slot::bassVolumeFader, params::bassVolume},
    {Slot::crescendoFader, params::crescendo},
    {Slot::sustainFader, params::sustain},
    {Slot::volumeFader, params::volume},
}};

constexpr params::Index parameterOf(Slot slot)
{
    for (const auto& binding : bindings)
        if (binding.slot == slot)
            return binding.parameter;
    throw "the slot is bound to no parameter";
}

/** Whether every parameter but "tune", which only hosts and programs set, has exactly one control on
    the panel: a register switch or a bound knob, fader or slide switch. */
constexpr bool everyParameterButTuneHasOneControl()
{
    std::array<int, params::numParameters> controls{};
    for (const auto& reg : registers)
        ++controls[static_cast<std::size_t>(reg.parameter)];
    for (const auto& binding : bindings)
        ++controls[static_cast<std::size_t>(binding.parameter)];
    for (int i = 0; i < params::numParameters; ++i)
        if (controls[static_cast<std::size_t>(i)] != (i == params::tune ? 0 : 1))
            return false;
    return true;
}
static_assert(everyParameterButTuneHasOneControl());

constexpr Bounds boundsOf(Slot slot)
{
    for (const auto& placement : placements)
        if (placement.slot == slot)
            return placement.bounds;
    throw "the slot has no placement";
}

// The printed and fitted parts of the panel artwork.

/** The metal body, inset from the panel's edges so the black surround shows round it. */
inline constexpr int bodyInset = 3;
inline constexpr Bounds body{bodyInset, bodyInset, panelWidth - 2 * bodyInset, editorHeight - 2 * bodyInset};
inline constexpr float bodyCorner = 6.0f;

/** The two grooves that run the body's width, each a dark line over a light one. */
inline constexpr int topGrooveY = 24;
inline constexpr int bottomGrooveY = 442;

/** "PROGRAM" stands over the left end of the program box. */
inline constexpr Bounds programLegend{boundsOf(Slot::programBox).x + 4, boundsOf(Slot::programBox).y - 17,
                                      120, 14};
/** The logo's box is centred on this x whatever the widths of its two words. */
inline constexpr int logoCentreX = 640;
inline constexpr int logoTop = 30;
inline constexpr int logoHeight = 56;
/** The model line, right-aligned. */
inline constexpr Bounds modelLegend{860, 46, 250, 18};

/** Thin printed lines between cello and viola, horn and ensemble, ensemble and phaser. */
inline constexpr std::array<int, 3> dividerX{352, 700, 802};
inline constexpr int dividerTop = 172;
inline constexpr int dividerHeight = 40;

/** Screw centres in the order they are drawn: two either side of the middle, then the four corners. */
struct Point
{
    int x, y;
};
inline constexpr int screwInset = 14;
inline constexpr int screwTopY = 13;
inline constexpr int screwBottomY = editorHeight - screwInset;
inline constexpr int innerScrewSpread = 200;
inline constexpr std::array<Point, 8> screws{{
    {panelCentreX - innerScrewSpread, screwTopY},
    {panelCentreX + innerScrewSpread, screwTopY},
    {panelCentreX - innerScrewSpread, screwBottomY},
    {panelCentreX + innerScrewSpread, screwBottomY},
    {screwInset, screwTopY},
    {panelWidth - screwInset, screwTopY},
    {screwInset, screwBottomY},
    {panelWidth - screwInset, screwBottomY},
}};
inline constexpr float screwRadius = 5.5f;
} // namespace PanelLayout
