#pragma once

#include <juce_graphics/juce_graphics.h>

/** The two wooden end cheeks: procedural grain with vertical fibres, then their shading. */
namespace PanelArtwork
{
/** Paints procedural wood with vertical fibres into area; draws one number from random. */
void drawCheekWood(juce::Graphics& g, juce::Random& random, juce::Rectangle<float> area);

/** The wood's own pixels, before drawCheekWood's sheen and tint: an RGB image of width x height
    pixels, two to an editor unit, whose grain is shifted by offset (0 to 9999). */
juce::Image renderWood(int width, int height, int offset);

/** The wood of a cheek, rendered only in the image rows firstRow to endRow - 1. */
juce::Image renderWoodRows(juce::Rectangle<float> cheek, int offset, int firstRow, int endRow);

/** One cheek in its area: its wood clipped to a rounded outline, the shading that turns it into a
    rounded block, and the outline. The inner edge, which meets the panel, is darkened. */
void drawCheek(juce::Graphics& g, const juce::Image& wood, juce::Rectangle<float> area, bool isLeft);
} // namespace PanelArtwork
