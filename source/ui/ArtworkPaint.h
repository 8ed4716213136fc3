#pragma once

#include <juce_graphics/juce_graphics.h>

/** The few colour and gradient shorthands that every part of the panel artwork paints with. */
namespace PanelArtwork::paint
{
inline const juce::Colour transparentWhite{0x00ffffff};

inline juce::Colour black(float alpha)
{
    return juce::Colours::black.withAlpha(alpha);
}
inline juce::Colour white(float alpha)
{
    return juce::Colours::white.withAlpha(alpha);
}

inline juce::ColourGradient linear(juce::Colour from, float x1, float y1, juce::Colour to, float x2, float y2)
{
    return juce::ColourGradient(from, x1, y1, to, x2, y2, false);
}

inline void fillWithGradient(juce::Graphics& g, const juce::ColourGradient& gradient,
                             juce::Rectangle<float> area)
{
    g.setGradientFill(gradient);
    g.fillRect(area);
}
} // namespace PanelArtwork::paint
