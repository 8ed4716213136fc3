#pragma once

#include "ui/PanelArtwork.h"

/** Everything printed on the panel: legends, the logo, the scales round the knobs and under the
    faders, and the divider lines. All in panel coordinates. */
namespace PanelArtwork
{
void drawPrint(juce::Graphics& g, const PanelMarks& marks);
} // namespace PanelArtwork
