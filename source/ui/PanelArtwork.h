#pragma once

#include "ui/PanelLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The panel's static artwork, rendered once per layout into the editor's background image. Its parts
    are drawn by job: the wooden cheeks (PanelWood), the metal body and its screws (PanelMetal), and
    everything printed (PanelPrint). */
namespace PanelArtwork
{
/** The background holds twice the editor's pixels, so it is sharp on a display of scale 2. */
inline constexpr int imageScale = 2;

/** A knob or fader as the artwork reads it, in panel coordinates. */
struct ControlMarks
{
    juce::Rectangle<int> bounds;
    juce::String label;
    /** Faders only: the slider's pixel offsets of its minimum and maximum values. */
    float minPosition = 0.0f;
    float maxPosition = 0.0f;
};

/** A register switch as the artwork reads it, in panel coordinates. */
struct RegisterMarks
{
    juce::Rectangle<int> bounds;
    juce::String name;
};

/** Everything of the laid-out panel that the artwork prints legends and scales around. */
struct PanelMarks
{
    ControlMarks cutoff, resonance, rate;
    /** Bass volume, crescendo, sustain, volume. */
    std::array<ControlMarks, 4> faders;
    std::array<RegisterMarks, PanelLayout::registers.size()> registers;
    juce::Rectangle<int> colourSwitch;
};

/** Renders the whole background: surround, wooden cheeks, brushed panel, legends, scales and screws. */
juce::Image bakeBackground(const PanelMarks& marks);
} // namespace PanelArtwork
