#pragma once

#include <juce_graphics/juce_graphics.h>

/** The named colours of the panel; every other colour is a literal where it is drawn. */
namespace Panel
{
/** Panel black: value bubble and pop-up menu background. */
inline const juce::Colour black{0xff141414};
/** Legend cream: bubble text, step-key arrows and printed legends. */
inline const juce::Colour legend{0xffe9e6df};
/** Panel red: bubble and menu borders, the highlighted menu item, the middle of the fader cap. */
inline const juce::Colour red{0xffc8262a};
/** Lamp red of the register and phaser lamps. */
inline const juce::Colour ledRed{0xffff3b24};
} // namespace Panel
