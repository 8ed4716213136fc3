#pragma once

#include <juce_graphics/juce_graphics.h>

/** How one shape of the panel casts its layered drop shadow. */
struct SoftShadow
{
    float dx;
    float dy;
    int layers;
    float opacity;

    /** The colour every layer is filled with: black at opacity / layers x 1.6 (transparent without layers).
     */
    juce::Colour layerColour() const;
};

/** The shadows the panel's controls cast, one row per shape. */
namespace Shadows
{
inline constexpr SoftShadow knob{5.0f, 8.0f, 10, 0.9f};
inline constexpr SoftShadow faderCap{8.0f, 12.0f, 11, 0.95f};
/** Only while the switch is off. */
inline constexpr SoftShadow redButtonCap{3.0f, 5.0f, 6, 0.75f};
inline constexpr SoftShadow miniSlideKnob{2.0f, 3.0f, 3, 0.7f};
/** Only while the key is not pressed. */
inline constexpr SoftShadow stepButtonKey{0.5f, 1.5f, 3, 0.6f};
} // namespace Shadows

/** Fills the path several times, offset further down and to the right each time, so that the
    shadow is densest next to the shape and fades towards (dx + 0.5, dy + 0.8). Draws nothing when
    layers is below 1. */
void drawSoftShadow(juce::Graphics& g, const juce::Path& path, float dx, float dy, int layers, float opacity);

/** The same, with one of the shadows above. */
void drawSoftShadow(juce::Graphics& g, const juce::Path& path, const SoftShadow& shadow);
