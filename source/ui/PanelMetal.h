#pragma once

#include <juce_graphics/juce_graphics.h>

/** The dark metal panel between the cheeks: its body, brushed surface, outline and screws. All in
    panel coordinates. */
namespace PanelArtwork
{
/** The rounded outline of the panel's body. */
juce::Path bodyPath();

/** Fills the body and brushes its surface: hairlines, sheen, vignette, edge lights and grooves, all
    inside the body. Draws six numbers from random per hairline. */
void drawBody(juce::Graphics& g, juce::Random& random, const juce::Path& body);

/** The body's outline, drawn over the surface. */
void drawBodyOutline(juce::Graphics& g, const juce::Path& body);

/** The eight screws; draws one number from random per screw, for its slot angle. */
void drawScrews(juce::Graphics& g, juce::Random& random);
} // namespace PanelArtwork
