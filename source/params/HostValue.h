#pragma once

#include "params/ParameterTable.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>

// A parameter's plain value as the framework's float parameters and value tree keep it, free of the
// framework, so that every face that is not built on it (the Windows shell, the page's module, the
// saved state) rounds a host's value exactly as the plug-ins do.
namespace params
{
/** The framework's float comparison: equal within the smallest normal float, or within a float's
    epsilon of the larger magnitude. */
inline bool approximatelyEqual(float a, float b)
{
    if (!(std::isfinite(a) && std::isfinite(b)))
        return std::equal_to<float>()(a, b);
    const float difference = std::abs(a - b);
    return difference <= FLT_MIN || difference <= FLT_EPSILON * std::max(std::abs(a), std::abs(b));
}

/** The range of one parameter: continuous floats with their skew, switches stepping by one. */
class HostRange
{
public:
    explicit HostRange(const Spec& s)
        : spec(s), interval(s.kind == Spec::Kind::toggle ? 1.0f : 0.0f),
          skewed(s.kind == Spec::Kind::floating && (s.skew < 1.0f || s.skew > 1.0f))
    {
    }

    /** A plain value snapped into the range and normalised (convertTo0to1). */
    float toNormalised(float plain) const { return toProportion(snap(plain)); }
    /** A normalised value turned back into a plain one (convertFrom0to1). */
    float fromNormalised(float normalised) const { return snap(fromProportion(clamp01(normalised))); }
    /** The plain value a parameter holds after a host writes plain into it. */
    float stored(float plain) const { return fromNormalised(toNormalised(plain)); }
    /** The parameter's default, normalised as the framework keeps it. */
    float normalisedDefault() const
    {
        return toNormalised(spec.kind == Spec::Kind::toggle ? (spec.defaultValue > 0.5f ? 1.0f : 0.0f)
                                                            : spec.defaultValue);
    }
    /** The first plain value of the parameter tree: the default through the range alone, unsnapped. */
    float treeDefault() const { return fromProportion(normalisedDefault()); }

private:
    static float clamp01(float x) { return x < 0.0f ? 0.0f : (1.0f < x ? 1.0f : x); }

    float snap(float v) const
    {
        const float start = spec.minimum;
        const float end = spec.maximum;
        if (interval > 0.0f)
            v = start + interval * std::floor((v - start) / interval + 0.5f);
        return (v <= start || end <= start) ? start : (v >= end ? end : v);
    }

    float toProportion(float v) const
    {
        const float proportion = clamp01((v - spec.minimum) / (spec.maximum - spec.minimum));
        return skewed ? std::pow(proportion, spec.skew) : proportion;
    }

    float fromProportion(float proportion) const
    {
        proportion = clamp01(proportion);
        if (skewed && proportion > 0.0f)
            proportion = std::exp(std::log(proportion) / spec.skew);
        return spec.minimum + (spec.maximum - spec.minimum) * proportion;
    }

    const Spec& spec;
    float interval;
    bool skewed;
};

/** The plain value the host's side of a parameter reads (the value tree's copy): a host's write
    changes it unless the result is within a float's epsilon of it, except for the first write. */
class HostValue
{
public:
    explicit HostValue(const Spec& s) : range(s), value(range.treeDefault()) {}
    HostValue(const Spec& s, float current, bool written) : range(s), value(current), notified(written) {}

    /** setValueNotifyingHost(convertTo0to1(plain)); whether the value was taken. */
    bool write(float plain)
    {
        const float reread = range.stored(range.stored(plain));
        if (notified && approximatelyEqual(value, reread))
            return false;
        value = reread;
        notified = true;
        return true;
    }

    /** The tree's rebinding to a stored value: a write only when the value is not already held. */
    bool rebind(float plain) { return !approximatelyEqual(plain, value) && write(plain); }

    float get() const { return value; }
    bool written() const { return notified; }

private:
    HostRange range;
    float value;
    bool notified = false;
};
} // namespace params
