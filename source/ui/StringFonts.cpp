/*
 * Turns the font files compiled into the program into typefaces and builds fonts of a requested
 * height from them. The first call of get loads all three; later calls reuse them, so a paint does
 * not parse font data again.
 */
#include "StringFonts.h"

#include "BinaryData.h"

namespace
{
juce::Typeface::Ptr embeddedTypeface(const char* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor(data, static_cast<size_t>(size));
}
} // namespace

StringFonts::StringFonts()
    : logoTypeface(embeddedTypeface(BinaryData::MichromaRegular_ttf, BinaryData::MichromaRegular_ttfSize)),
      labelTypeface(embeddedTypeface(BinaryData::FjallaOneRegular_ttf, BinaryData::FjallaOneRegular_ttfSize)),
      scriptTypeface(
          embeddedTypeface(BinaryData::YellowtailRegular_ttf, BinaryData::YellowtailRegular_ttfSize))
{
}

const StringFonts& StringFonts::get()
{
    // A local static is initialised once, even if several threads arrive together.
    static const StringFonts fonts;
    return fonts;
}

juce::Font StringFonts::label(float height) const
{
    return juce::Font(juce::FontOptions(labelTypeface).withHeight(height)).withExtraKerningFactor(0.07f);
}

juce::Font StringFonts::logo(float height) const
{
    return juce::Font(juce::FontOptions(logoTypeface).withHeight(height));
}

juce::Font StringFonts::script(float height) const
{
    return juce::Font(juce::FontOptions(scriptTypeface).withHeight(height));
}
