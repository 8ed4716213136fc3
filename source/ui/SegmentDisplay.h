#pragma once

#include <juce_graphics/juce_graphics.h>

/** The program box's window: its text in fourteen-segment LED characters, unlit segments as faint
    ghosts, with scan lines and a glass sheen. */
namespace SegmentDisplay
{
/** Segments 0 to 13 of a cell: the outer bars, the split middle bar, the diagonals and the centre
    strokes. */
inline constexpr int numSegments = 14;

/** Bit k is set for each lit segment k of the character (any case); 0 for every character the
    display cannot show, the blank included. */
int segmentMask(juce::juce_wchar character);

/** What the window shows for a box text: the text in capitals, "--" when it is empty. */
juce::String displayText(const juce::String& boxText);

/** Where the characters of a text of numCharacters sit in a box of width x height. */
struct Layout
{
    float windowWidth;  // ww
    float windowHeight; // wh
    float usableWidth;  // uw
    float glyphHeight;  // gh
    float cellWidth;    // cw
    float segmentWidth; // sw
    float firstCellX;   // x0
    float glyphTop;     // yt
    float glyphBottom;  // yb

    static Layout forBox(int width, int height, int numCharacters);
};

/** Draws the whole box: bezel, window, characters, scan lines, inner shadow and glass. */
void draw(juce::Graphics& g, int width, int height, const juce::String& boxText);
} // namespace SegmentDisplay
