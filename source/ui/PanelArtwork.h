#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The panel's static artwork, rendered once per layout into the editor's background image. */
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
    std::array<RegisterMarks, 8> registers;
    juce::Rectangle<int> colourSwitch;
};

/** Renders the whole background: surround, wooden cheeks, brushed panel, legends, scales and screws. */
juce::Image bakeBackground(const PanelMarks& marks);

/** Paints procedural wood with vertical fibres into area; draws one number from random. */
void drawCheekWood(juce::Graphics& g, juce::Random& random, juce::Rectangle<float> area);

/** The wood's own pixels, before drawCheekWood's sheen and tint: an RGB image of width x height
    pixels, two to an editor unit, whose grain is shifted by offset (0 to 9999). */
juce::Image renderWood(int width, int height, int offset);

/** Five octaves of value noise, 0 to just under 1. */
float woodNoise(float x, float y, int seed) noexcept;

/** Lattice hash of a point and a seed, 0 to 1. */
float woodHash(int x, int y, int seed) noexcept;
} // namespace PanelArtwork
