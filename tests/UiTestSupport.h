#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Helpers shared by the panel's drawing and control tests. */
namespace uitest
{
/** Why a test that opens real windows cannot run here, or empty when it can: without an X display the
    framework has no window to put a component in. scripts/test.sh runs the suite under xvfb-run. */
inline juce::String whyNoWindows()
{
    if (juce::SystemStats::getEnvironmentVariable("DISPLAY", {}).isEmpty() ||
        juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return "real windows need a display (run the tests under xvfb-run)";
    return {};
}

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
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component,
                            &component, now, position, now, 1, false);
}

/** A stand-in for a native window: JUCE asks a component's window whether a point lies on it (for
    instance in Component::contains), and a bare X server without a window manager cannot make one. */
class WindowlessPeer : public juce::ComponentPeer
{
public:
    WindowlessPeer(juce::Component& owner, int flags) : ComponentPeer(owner, flags) {}

    using ComponentPeer::globalToLocal;
    using ComponentPeer::localToGlobal;

    void* getNativeHandle() const override { return nullptr; }
    void setVisible(bool) override {}
    void setTitle(const juce::String&) override {}
    void setBounds(const juce::Rectangle<int>& newBounds, bool) override { area = newBounds; }
    juce::Rectangle<int> getBounds() const override { return area; }
    juce::Point<float> localToGlobal(juce::Point<float> p) override
    {
        return p + area.getPosition().toFloat();
    }
    juce::Point<float> globalToLocal(juce::Point<float> p) override
    {
        return p - area.getPosition().toFloat();
    }
    void setMinimised(bool) override {}
    bool isMinimised() const override { return false; }
    bool isShowing() const override { return true; }
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon(const juce::Image&) override {}
    bool contains(juce::Point<int> localPos, bool) const override
    {
        return area.withZeroOrigin().contains(localPos);
    }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop(bool) override { return false; }
    void toFront(bool) override {}
    void toBehind(juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void repaint(const juce::Rectangle<int>&) override {}
    void performAnyPendingRepaintsNow() override {}
    void setAlpha(float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return {}; }
    void textInputRequired(juce::Point<int>, juce::TextInputTarget&) override {}

private:
    juce::Rectangle<int> area;
};

/** A top-level component in a WindowlessPeer, to hold the component under test as a child. */
class WindowlessHost : public juce::Component
{
public:
    /** Puts the child at the window's top left, at the given size. */
    WindowlessHost(juce::Component& child, int width, int height)
    {
        setSize(width, height);
        addToDesktop(0);
        child.setBounds(0, 0, width, height);
        addAndMakeVisible(child);
    }
    ~WindowlessHost() override
    {
        removeAllChildren();
        removeFromDesktop();
    }

protected:
    juce::ComponentPeer* createNewPeer(int styleFlags, void*) override
    {
        return new WindowlessPeer(*this, styleFlags);
    }
};
} // namespace uitest
