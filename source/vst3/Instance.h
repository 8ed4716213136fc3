#pragma once

#include "engine/TuningHandover.h"
#include "params/FactoryPrograms.h"
#include "params/HostValue.h"
#include "params/ParameterTable.h"
#include "state/StateDocument.h"
#include "tuning/Tuning.h"

#include "base/source/fobject.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace vst3
{
/** What one plug-in instance holds beside its engine: the parameters' values, the current program,
    the bypass switch and the tuning. The component owns it; a controller in the same process shares
    it, as the framework's wrapper shares its processor, so that a program chosen in the controller
    is heard at once and the component's state always names it.

    Values are kept as the framework's parameters keep them, so that hosts read back the very numbers
    they read from the Linux VST3: a float parameter holds its plain value (what a host writes is
    converted and snapped), a switch holds the normalised number as written. The engine reads each
    parameter's plain value as the framework's parameter tree passes it on. */
class Instance final : public Steinberg::FObject
{
public:
    Instance();

    /** The normalised value a host reads. */
    float normalised(int index) const;
    /** Sets a normalised value from any thread, as the framework does when the value is not already
        (nearly) the same. */
    void setNormalisedIfChanged(int index, float normalised);
    /** Sets a normalised value unconditionally (programs and restored states). */
    void setNormalised(int index, float normalised);
    /** The plain value the engine plays with. */
    float plain(int index) const { return engineValues[static_cast<std::size_t>(index)].load(); }

    bool isBypassed() const { return bypass.load() >= 0.5f; }
    float bypassNormalised() const { return bypass.load(); }
    void setBypassNormalised(float normalised) { bypass.store(normalised); }

    int getCurrentProgram() const { return currentProgram.load(); }
    /** Selects a factory program: every parameter is written in the programs' write order, and
        written(index, normalised) is called after each, so that a controller can tell the host.
        An index out of range changes nothing. */
    template <typename Written> void selectProgram(int index, Written&& written)
    {
        if (static_cast<unsigned>(index) >= static_cast<unsigned>(params::numPrograms))
            return;
        currentProgram.store(index);
        const auto& program = params::kPresets[static_cast<std::size_t>(index)];
        for (const auto parameter : params::programWriteOrder)
        {
            const auto& spec = params::spec(parameter);
            const auto value = params::HostRange(spec).toNormalised(program[parameter]);
            setNormalised(static_cast<int>(parameter), value);
            written(static_cast<int>(parameter), value);
        }
    }

    /** Plays a tuning from the next block on and keeps it for the state. Not the audio thread. */
    void setTuning(tuning::Tuning newTuning);
    tuning::Tuning getTuning() const;
    /** Why the last restored state's tuning is not played (the divider tuning is, instead), in the
        state module's words; empty when it is, or once another tuning has been chosen. */
    std::string getStateTuningProblem() const;
    /** Where the audio thread takes a tuning from. */
    const qs::TuningHandover& tunings() const { return tuningHandover; }

    /** Where the phaser's sweep stands, 0 to 1, after the latest block: the panel's phaser lamp
        glows with it. Written by the audio thread. */
    std::atomic<float> phaserDisplay{0.0f};

    /** Whether the host reported its transport running in the latest block; while it runs, the host
        sends parameter changes to the component itself, so the controller leaves them alone. */
    std::atomic<bool> hostIsPlaying{false};

    /** The component's state: the saved-state document in the wrapper's framing. Not the audio thread. */
    std::vector<std::uint8_t> getState();
    /** Restores a component state, as the framework's wrapper does: the bypass switch from the
        wrapper's data, then the document, checked. Returns false when the document is refused (the
        parameters, the program and the tuning then stay as they were). Not the audio thread. */
    bool setState(const std::uint8_t* data, std::size_t size);

    OBJ_METHODS(Instance, FObject)

private:
    /** The parameters' own values: plain for a float parameter, normalised for a switch. */
    std::array<std::atomic<float>, params::numParameters> values;
    /** The plain values passed on to the engine, which follow the parameters as the framework's
        parameter tree follows them. */
    std::array<std::atomic<float>, params::numParameters> engineValues;
    /** Whether each plain value has been passed on since the start: the first write always is. */
    std::array<std::atomic<bool>, params::numParameters> engineWritten{};
    std::atomic<float> bypass{0.0f};
    std::atomic<int> currentProgram{0};

    /** The parameters' plain values as the document takes them. */
    state::Values plainValues() const;

    std::mutex documentLock;
    state::Document document;

    mutable std::mutex tuningLock;
    tuning::Tuning currentTuning = tuning::dividerTuning();
    std::string stateTuningProblem;
    qs::TuningHandover tuningHandover;
};
} // namespace vst3
