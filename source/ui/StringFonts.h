#pragma once

#include <juce_graphics/juce_graphics.h>

/** The three typefaces embedded in the program, made once, and the fonts the panel builds from them. */
class StringFonts
{
public:
    /** The single instance, made on the first call (from any thread) and kept until the program exits. */
    static const StringFonts& get();

    /** Fjalla One at the given height, slightly spaced out (extra kerning 0.07): legends, box, menus. */
    juce::Font label(float height) const;
    /** Michroma at the given height: the logo word. */
    juce::Font logo(float height) const;
    /** Yellowtail at the given height: the script part of the logo. */
    juce::Font script(float height) const;

    const juce::Typeface::Ptr logoTypeface;
    const juce::Typeface::Ptr labelTypeface;
    const juce::Typeface::Ptr scriptTypeface;

private:
    StringFonts();

    JUCE_DECLARE_NON_COPYABLE(StringFonts)
};
