#pragma once

#include <algorithm>

/** Where a panel knob sits within its slider's bounds. The look-and-feel draws the knob there and the
    artwork prints the knob's scale round it, so both take it from here. */
struct KnobGeometry
{
    /** The centre of the cap's top face. */
    float centreX, centreY;
    /** The cap's radius. */
    float radius;

    /** The knob leaves a 12-pixel margin for its shadow and sits a pixel left of the middle; seen
        slightly from above, its top face is raised by 0.12 of its radius. */
    static constexpr KnobGeometry of(float x, float y, float width, float height)
    {
        const auto radius = std::min(width, height) * 0.5f - 12.0f;
        return {x + width * 0.5f - 1.0f, y + height * 0.5f - 0.12f * radius, radius};
    }
};
