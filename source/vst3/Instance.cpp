#include "vst3/Instance.h"

#include "vst3/StateFraming.h"

#include <cmath>
#include <limits>

namespace vst3
{
namespace
{
/** The framework's test for two values being the same within rounding. */
bool approximatelyEqual(float a, float b)
{
    if (!(std::isfinite(a) && std::isfinite(b)))
        return a == b;
    const auto difference = std::abs(a - b);
    return difference <= std::numeric_limits<float>::min() ||
           difference <= std::numeric_limits<float>::epsilon() * std::max(std::abs(a), std::abs(b));
}

const params::Spec& specAt(int index)
{
    return params::specs[static_cast<std::size_t>(index)];
}

bool isSwitch(int index)
{
    return specAt(index).kind == params::Spec::Kind::toggle;
}
} // namespace

Instance::Instance()
{
    for (int i = 0; i < params::numParameters; ++i)
    {
        const auto& spec = specAt(i);
        values[static_cast<std::size_t>(i)].store(spec.defaultValue);
        engineValues[static_cast<std::size_t>(i)].store(params::initialPlainValue(spec));
    }
}

float Instance::normalised(int index) const
{
    const auto value = values[static_cast<std::size_t>(index)].load();
    return isSwitch(index) ? value : params::toNormalised(specAt(index), value);
}

void Instance::setNormalisedIfChanged(int index, float normalisedValue)
{
    if (!approximatelyEqual(normalised(index), normalisedValue))
        setNormalised(index, normalisedValue);
}

void Instance::setNormalised(int index, float normalisedValue)
{
    const auto i = static_cast<std::size_t>(index);
    const auto& spec = specAt(index);
    values[i].store(isSwitch(index) ? normalisedValue : params::fromNormalised(spec, normalisedValue));
    // The plain value passed on is the normalised one read back, converted once more, and changes
    // only when it differs by more than rounding.
    const auto plainValue = params::fromNormalised(spec, normalised(index));
    if (!approximatelyEqual(engineValues[i].load(), plainValue))
        engineValues[i].store(plainValue);
}

void Instance::setTuning(tuning::Tuning newTuning)
{
    const std::lock_guard<std::mutex> lock(tuningLock);
    tuningHandover.publish(newTuning.topOctave);
    currentTuning = std::move(newTuning);
}

tuning::Tuning Instance::getTuning() const
{
    const std::lock_guard<std::mutex> lock(tuningLock);
    return currentTuning;
}
} // namespace vst3
