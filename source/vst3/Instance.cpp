#include "vst3/Instance.h"

#include "vst3/StateFraming.h"

namespace vst3
{
namespace
{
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
        engineValues[static_cast<std::size_t>(i)].store(params::HostRange(spec).treeDefault());
    }
}

float Instance::normalised(int index) const
{
    const auto value = values[static_cast<std::size_t>(index)].load();
    return isSwitch(index) ? value : params::HostRange(specAt(index)).toNormalised(value);
}

void Instance::setNormalisedIfChanged(int index, float normalisedValue)
{
    if (!params::approximatelyEqual(normalised(index), normalisedValue))
        setNormalised(index, normalisedValue);
}

void Instance::setNormalised(int index, float normalisedValue)
{
    const auto i = static_cast<std::size_t>(index);
    const params::HostRange range(specAt(index));
    values[i].store(isSwitch(index) ? normalisedValue : range.fromNormalised(normalisedValue));
    // The plain value passed on is the normalised one read back, converted once more, and changes
    // only when it differs by more than rounding (or is the first).
    const auto plainValue = range.fromNormalised(normalised(index));
    if (!engineWritten[i].exchange(true) || !params::approximatelyEqual(engineValues[i].load(), plainValue))
        engineValues[i].store(plainValue);
}

void Instance::setTuning(tuning::Tuning newTuning)
{
    const std::lock_guard<std::mutex> lock(tuningLock);
    tuningHandover.publish(newTuning.topOctave);
    currentTuning = std::move(newTuning);
    // A tuning chosen after a state whose tuning was refused answers that refusal.
    stateTuningProblem.clear();
}

tuning::Tuning Instance::getTuning() const
{
    const std::lock_guard<std::mutex> lock(tuningLock);
    return currentTuning;
}

std::string Instance::getStateTuningProblem() const
{
    const std::lock_guard<std::mutex> lock(tuningLock);
    return stateTuningProblem;
}
} // namespace vst3
