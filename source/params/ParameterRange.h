#pragma once

#include "params/ParameterTable.h"

#include <cmath>

// The mapping between plain and normalised values exactly as the framework's parameters compute it,
// in single precision: hosts store the normalised numbers, so both VST3 shells must produce the
// same ones for the same plain values. Switches have the range 0 to 1 in steps of 1.
namespace params
{
namespace range
{
inline float clampTo0To1(float value)
{
    return value < 0.0f ? 0.0f : (1.0f < value ? 1.0f : value);
}

/** The plain value snapped into the parameter's range (and for a switch, to 0 or 1). */
inline float snap(const Spec& spec, float plain)
{
    if (spec.kind == Spec::Kind::toggle)
        plain = spec.minimum + std::floor((plain - spec.minimum) + 0.5f);
    return (plain <= spec.minimum || spec.maximum <= spec.minimum) ? spec.minimum
                                                                   : (plain >= spec.maximum ? spec.maximum : plain);
}

/** The proportion of the range before the skew is undone; not snapped. */
inline float fromProportion(const Spec& spec, float normalised)
{
    auto proportion = clampTo0To1(normalised);
    if (spec.skew != 1.0f && proportion > 0.0f)
        proportion = std::exp(std::log(proportion) / spec.skew);
    return spec.minimum + (spec.maximum - spec.minimum) * proportion;
}
} // namespace range

/** The normalised value hosts see for a plain value. */
inline float toNormalised(const Spec& spec, float plain)
{
    const auto proportion = range::clampTo0To1((range::snap(spec, plain) - spec.minimum) / (spec.maximum - spec.minimum));
    if (spec.skew == 1.0f)
        return proportion;
    return std::pow(proportion, spec.skew);
}

/** The plain value of a normalised one, snapped into the range. */
inline float fromNormalised(const Spec& spec, float normalised)
{
    return range::snap(spec, range::fromProportion(spec, normalised));
}

/** A parameter's first plain value as the framework's parameter tree computes it from the default:
    through the normalised default and back, without the snap. */
inline float initialPlainValue(const Spec& spec)
{
    return range::fromProportion(spec, toNormalised(spec, spec.defaultValue));
}
} // namespace params
