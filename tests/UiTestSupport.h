#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Helpers shared by the panel's drawing and control tests. */
namespace uitest
{
/** A transparent ARGB image of the given size, painted by a function at a scale. */
inline juce::Image paintToImage(int width, int height, const std::function<void(juce::Graphics&)>& paint,
                                float scale = 1.0f)
{
    juce::Image image(juce::Image::ARGB, juce::roundToInt(static_cast<float>(width) * scale),
                      juce::roundToInt(static_cast<float>(height) * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    paint(g);
    return image;
}

/** The component with its children, drawn as it would appear on the panel. */
inline juce::Image render(juce::Component& component, float scale = 1.0f)
{
    return paintToImage(
        component.getWidth(), component.getHeight(),
        [&component](juce::Graphics& g) { component.paintEntireComponent(g, false); }, scale);
}

inline bool samePixels(const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y).getARGB() != b.getPixelAt(x, y).getARGB())
                return false;
    return true;
}

/** Counts the pixels for which the predicate holds. */
inline int countPixels(const juce::Image& image, const std::function<bool(int, int, juce::Colour)>& predicate)
{
    int count = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (predicate(x, y, image.getPixelAt(x, y)))
                ++count;
    return count;
}

/** A plain left-button mouse event at a position in the component. */
inline juce::MouseEvent mouseAt(juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), position,
                            juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier),
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                            now, position, now, 1, false);
}
} // namespace uitest
