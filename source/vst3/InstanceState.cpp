#include "vst3/Instance.h"

#include "params/HostValue.h"
#include "vst3/StateFraming.h"

namespace vst3
{
state::Values Instance::plainValues() const
{
    state::Values current{};
    for (int i = 0; i < params::numParameters; ++i)
        current[static_cast<std::size_t>(i)] = plain(i);
    return current;
}

std::vector<std::uint8_t> Instance::getState()
{
    const auto values = plainValues();
    const auto tuning = getTuning();
    std::vector<std::uint8_t> bytes;
    {
        const std::lock_guard<std::mutex> lock(documentLock);
        bytes = document.save(values, getCurrentProgram(), tuning);
    }
    framing::appendPrivateData(bytes, isBypassed());
    return bytes;
}

bool Instance::setState(const std::uint8_t* data, std::size_t size)
{
    const auto split = framing::split(data, size);
    if (split.malformed)
        return false;
    if (split.bypassed)
        setBypassNormalised(*split.bypassed ? 1.0f : 0.0f);
    if (split.stateSize == 0)
        return true;

    state::Restored restored;
    {
        const std::lock_guard<std::mutex> lock(documentLock);
        if (!document.restore(data, split.stateSize, plainValues(), restored).empty())
            return false;
    }
    currentProgram.store(restored.program);
    // The values arrive as the framework's parameters take them: a host write each, a rebinding
    // only where the value is not already held.
    for (const auto& write : restored.writes)
    {
        if (write.rebinding && params::approximatelyEqual(write.value, plain(write.parameter)))
            continue;
        const params::HostRange range(params::specs[static_cast<std::size_t>(write.parameter)]);
        setNormalised(write.parameter, range.toNormalised(write.value));
    }
    // A state without a tuning, or with one that cannot be played, plays the divider tuning.
    setTuning(std::move(restored.tuning));
    const std::lock_guard<std::mutex> lock(tuningLock);
    stateTuningProblem = std::move(restored.tuningProblem);
    return true;
}
} // namespace vst3
