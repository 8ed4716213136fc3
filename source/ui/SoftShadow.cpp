#include "SoftShadow.h"

juce::Colour SoftShadow::layerColour() const
{
    if (layers < 1)
        return juce::Colours::transparentBlack;
    // Overlapping layers add up; 1.6 makes the densest part next to the shape reach the opacity asked for.
    return juce::Colours::black.withAlpha(
        juce::jlimit(0.0f, 1.0f, opacity / static_cast<float>(layers) * 1.6f));
}

void drawSoftShadow(juce::Graphics& g, const juce::Path& path, float dx, float dy, int layers, float opacity)
{
    if (layers < 1)
        return;

    g.setColour(SoftShadow{dx, dy, layers, opacity}.layerColour());
    const auto count = static_cast<float>(layers);
    for (int k = layers; k >= 1; --k) // farthest layer first
    {
        const auto f = static_cast<float>(k) / count;
        g.fillPath(path, juce::AffineTransform::translation(f * dx + 0.5f, f * dy + 0.8f));
    }
}

void drawSoftShadow(juce::Graphics& g, const juce::Path& path, const SoftShadow& shadow)
{
    drawSoftShadow(g, path, shadow.dx, shadow.dy, shadow.layers, shadow.opacity);
}
