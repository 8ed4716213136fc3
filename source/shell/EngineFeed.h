#pragma once

#include "engine/Engine.h"
#include "engine/TuningHandover.h"
#include "params/ParameterTable.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace shell
{
/** The tail a shell reports to its host: the longest release, "sustain" at 6 s stretched by the
    slowest key's factor of 1.14, rounded up. */
inline constexpr double tailSeconds = 10.0;

/** What every host shell hands the engine at the start of a block, whatever framework carries it:
    the tuning another thread published, and each parameter's plain value, read once. */
class EngineFeed
{
public:
    EngineFeed()
    {
        for (std::size_t i = 0; i < params::specs.size(); ++i)
            lastFinite[i] = params::specs[i].defaultValue;
    }

    /** readPlain(i) gives parameter i's plain value as the host left it. A non-finite value leaves
        the parameter's last finite value in force, so one bad write from a host cannot silence or
        break the engine. Audio thread only. */
    template <typename ReadPlain>
    void beginBlock(qs::Engine& engine, const qs::TuningHandover& tunings, ReadPlain&& readPlain)
    {
        if (qs::TopOctave tuning; tunings.take(tuning, tuningTaken))
            engine.setTuning(tuning);

        qs::ParameterValues values;
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            const float value = readPlain(static_cast<int>(i));
            if (std::isfinite(value))
                lastFinite[i] = value;
            values[i] = lastFinite[i];
        }
        engine.setParameters(values);
    }

private:
    float lastFinite[params::numParameters]{};
    std::uint32_t tuningTaken = 0;
};
} // namespace shell
