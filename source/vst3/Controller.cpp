/*
 * Publishes the parameters and keeps their values in step with an Instance: the component's when
 * the two are linked, otherwise the controller's own. initialize() builds the parameters, and
 * connect() or notify() may then bring the shared instance, whose values showValues() copies into
 * them. Host edits go the other way, through a parameter's setNormalized() into the linked
 * instance, or through selectProgram() for the program selector. Because both directions pass
 * through setNormalized(), its comparisons are what keep a value from travelling in circles.
 */
#include "vst3/Controller.h"

#include "params/FactoryPrograms.h"
#include "params/HostValue.h"
#include "params/ParameterText.h"
#include "text/Numbers.h"
#include "vst3/Identity.h"
#include "vst3/InstanceLink.h"
#include "vst3/PanelView.h"
#include "vst3/StreamReading.h"
#include "vst3/Utf16.h"

#include "pluginterfaces/base/ibstream.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Steinberg;

namespace vst3
{
namespace
{
/** The framework's test for two host values being the same within rounding. */
bool approximatelyEqual(double a, double b)
{
    // Two equal infinities have a NaN difference, so they are compared directly; a NaN equals
    // nothing.
    if (!(std::isfinite(a) && std::isfinite(b)))
        return a == b;
    const auto difference = std::abs(a - b);
    // The first limit serves values at or next to 0, the second is relative: near 1 it allows
    // about 2.2e-16.
    return difference <= std::numeric_limits<double>::min() ||
           difference <= std::numeric_limits<double>::epsilon() * std::max(std::abs(a), std::abs(b));
}

/** The wrapper's bypass switch, described as a row of the table would describe it. */
constexpr params::Spec bypassSpec{"byps", "Bypass", params::Spec::Kind::toggle, 0.0f, 1.0f,
                                  1.0f,   0.0f,     params::Spec::Text::none,   ""};

/** The wrapper's short title: the name cut to eight characters. */
constexpr std::size_t shortTitleLength = 8;

/** One of the seventeen parameters, or the bypass switch (index -1), as the wrapper publishes it:
    normalised values throughout, texts and parsing from the table. */
class HostParameter final : public Vst::Parameter
{
public:
    // The row is held by reference and has to outlive the parameter.
    HostParameter(Controller& controller, const params::Spec& row, int indexInTable, Vst::ParamID id)
        : owner(controller), spec(row), index(indexInTable)
    {
        info.id = id;
        info.unitId = Vst::kRootUnitId;
        const std::string name = spec.name;
        toString128(name, info.title);
        toString128(name.substr(0, shortTitleLength), info.shortTitle);
        toString128(spec.label, info.units);
        // One step makes a two-state switch for the host, 0 steps a continuous value.
        info.stepCount = spec.kind == params::Spec::Kind::toggle ? 1 : 0;
        info.defaultNormalizedValue = static_cast<double>(params::HostRange(spec).normalisedDefault());
        info.flags = Vst::ParameterInfo::kCanAutomate | (index < 0 ? Vst::ParameterInfo::kIsBypass : 0);
        valueNormalized = info.defaultNormalizedValue;
    }

    // Returns true only for a real change. A value that is not finite, or that matches the current
    // one after clamping, neither reaches the instance nor notifies the dependents.
    bool setNormalized(Vst::ParamValue v) override
    {
        if (!std::isfinite(v))
            return false;
        v = std::clamp(v, 0.0, 1.0);
        if (approximatelyEqual(v, valueNormalized))
            return false;
        valueNormalized = v;
        // While the host's transport runs, it sends the component the values itself.
        if (auto* shared = owner.linkedInstance(); shared != nullptr && !shared->hostIsPlaying.load())
        {
            if (index < 0)
            {
                // The value may come from this very instance by way of showValues(), so an
                // unchanged switch is not written back.
                if (!params::approximatelyEqual(shared->bypassNormalised(), static_cast<float>(v)))
                    shared->setBypassNormalised(static_cast<float>(v));
            }
            else
                shared->setNormalisedIfChanged(index, static_cast<float>(v));
        }
        changed();
        return true;
    }

    void toString(Vst::ParamValue value, Vst::String128 text) const override
    {
        toString128(params::normalisedText(spec, static_cast<float>(value)), text);
    }

    // Reports success for whatever text comes in; what the text means is left to the table's
    // parser.
    bool fromString(const Vst::TChar* text, Vst::ParamValue& normalised) const override
    {
        normalised = params::normalisedForText(spec, toUtf8(text));
        return true;
    }

    // The host gets 0 to 1 as the plain value too, so the row's own range does not show through
    // these two.
    Vst::ParamValue toPlain(Vst::ParamValue v) const override { return v; }
    Vst::ParamValue toNormalized(Vst::ParamValue v) const override { return v; }

private:
    Controller& owner;
    const params::Spec& spec;
    const int index;
};

/** The program selector: its steps are the factory programs, and choosing one applies it. */
class ProgramParameter final : public Vst::Parameter
{
public:
    explicit ProgramParameter(Controller& controller) : owner(controller)
    {
        info.id = programId;
        toString128("Program", info.title);
        toString128("Program", info.shortTitle);
        toString128("", info.units);
        info.stepCount = params::numPrograms - 1;
        // Program i lies at i / stepCount, which puts the first at 0 and the last at 1; the
        // division needs at least two programs.
        info.defaultNormalizedValue = static_cast<double>(owner.currentProgram()) / info.stepCount;
        info.unitId = Vst::kRootUnitId;
        info.flags = Vst::ParameterInfo::kIsProgramChange | Vst::ParameterInfo::kCanAutomate;
        valueNormalized = info.defaultNormalizedValue;
    }

    // The program is compared by index and the value on its own. With 10 programs, a move from
    // 0.31 to 0.35 stays in program 3: the stored value changes, but the program is not applied
    // again over the user's edits.
    bool setNormalized(Vst::ParamValue v) override
    {
        if (!std::isfinite(v))
            return false;
        const auto program = programOf(v);
        if (program != owner.currentProgram())
            owner.selectProgram(program);
        if (approximatelyEqual(valueNormalized, v))
            return false;
        valueNormalized = v;
        changed();
        return true;
    }

    void toString(Vst::ParamValue value, Vst::String128 text) const override
    {
        const auto index = params::roundToInt(value * info.stepCount);
        // Cast to unsigned, a negative index becomes a very large one, so a single comparison
        // rejects both ends and leaves the text empty.
        const bool known = static_cast<unsigned>(index) < static_cast<unsigned>(params::numPrograms);
        toString128(known ? params::kPresets[static_cast<std::size_t>(index)].name : "", text);
    }

    bool fromString(const Vst::TChar* text, Vst::ParamValue& normalised) const override
    {
        const auto name = toUtf8(text);
        // Only the exact name matches; otherwise normalised is left untouched.
        for (int i = 0; i < params::numPrograms; ++i)
            if (name == params::kPresets[static_cast<std::size_t>(i)].name)
            {
                normalised = static_cast<Vst::ParamValue>(i) / info.stepCount;
                return true;
            }
        return false;
    }

    Vst::ParamValue toPlain(Vst::ParamValue v) const override { return programOf(v); }
    Vst::ParamValue toNormalized(Vst::ParamValue v) const override { return v / info.stepCount; }

private:
    // Cuts 0 to 1 into equal parts, one per program. With 10 programs, 0.35 scales to 3.5 and
    // gives 3, while 1.0 scales to 10 and is held at 9.
    int32 programOf(Vst::ParamValue v) const
    {
        const double scaled = v * (info.stepCount + 1);
        // Written as a negation so that a NaN, which fails every comparison, gives 0 as well.
        if (!(scaled >= 0.0))
            return 0;
        // Large values are caught before the cast, which is undefined for a double beyond the
        // range of int32.
        return std::min(info.stepCount,
                        scaled >= info.stepCount ? info.stepCount : static_cast<int32>(scaled));
    }

    Controller& owner;
};

/** A MIDI-controller parameter: the SDK's plain parameter, reading a host's text as the Linux
    plug-in's SDK does (a number at the start, else nothing); the SDK's Windows code takes any text. */
class ControllerParameter final : public Vst::Parameter
{
public:
    using Vst::Parameter::Parameter;

    bool fromString(const Vst::TChar* string, Vst::ParamValue& normalised) const override
    {
        const auto utf8 = toUtf8(string);
        const char* first = utf8.c_str();
        const char* last = first + utf8.size();
        // The range from tab to carriage return also covers newline, vertical tab and form feed.
        while (first != last && (*first == ' ' || (*first >= '\t' && *first <= '\r')))
            ++first;
        bool negative = false;
        if (first != last && (*first == '+' || *first == '-'))
            negative = *first++ == '-';
        double value = 0.0;
        // Blanks and one sign are already passed, so a pointer that has not moved means there is
        // no number. Text after the number is ignored.
        const auto result = text::fromChars(first, last, value);
        if (result.ptr == first)
            return false;
        normalised = negative ? -value : value;
        return true;
    }
};

// Channels count from 0: channel 0 and controller 7 give "MIDI CC 0|7". The title is plain ASCII,
// so each char widens to one UTF-16 unit.
std::u16string controllerTitle(int channel, int controller)
{
    const std::string title = "MIDI CC " + std::to_string(channel) + "|" + std::to_string(controller);
    return std::u16string(title.begin(), title.end());
}
} // namespace

tresult PLUGIN_API Controller::initialize(FUnknown* context)
{
    const auto result = EditController::initialize(context);
    if (result != kResultOk)
        return result;
    // Has to come before the parameters, because the program selector's constructor reads the
    // current program from here. owned() takes over the object's first reference without adding
    // another.
    ownValues = Steinberg::owned(new Instance());

    // The wrapper's order: the seventeen, the bypass switch, the program selector, then the MIDI
    // controllers channel by channel.
    for (int i = 0; i < params::numParameters; ++i)
        parameters.addParameter(
            new HostParameter(*this, params::specs[static_cast<std::size_t>(i)], i, parameterId(i)));
    parameters.addParameter(new HostParameter(*this, bypassSpec, -1, bypassId));
    parameters.addParameter(new ProgramParameter(*this));
    // p runs on across the channels, so a parameter's number is firstControllerId + channel *
    // kCountCtrlNumber + controller. getMidiControllerAssignment() computes the same formula; the
    // two must change together.
    for (int channel = 0, p = 0; channel < midiChannels; ++channel)
        for (int controller = 0; controller < Vst::kCountCtrlNumber; ++controller, ++p)
        {
            const auto title = controllerTitle(channel, controller);
            parameters.addParameter(new ControllerParameter(
                reinterpret_cast<const Vst::TChar*>(title.c_str()),
                firstControllerId + static_cast<Vst::ParamID>(p), nullptr, 0.0, 0, 0, Vst::kRootUnitId));
        }
    return kResultOk;
}

tresult PLUGIN_API Controller::terminate()
{
    // With both pointers dropped, currentProgram() answers 0 and selectProgram() does nothing.
    instance = nullptr;
    ownValues = nullptr;
    return EditController::terminate();
}

tresult PLUGIN_API Controller::connect(Vst::IConnectionPoint* other)
{
    const auto result = EditController::connect(other);
    // An existing link is kept. When the other side does not offer IInstanceSource, as a host's
    // proxy between the two may not, the instance can still arrive through notify().
    if (result == kResultOk && instance == nullptr)
        if (FUnknownPtr<IInstanceSource> source(other); source)
            link(source->getInstance());
    return result;
}

tresult PLUGIN_API Controller::disconnect(Vst::IConnectionPoint* other)
{
    // Without the link, the panel's values and the current program come from ownValues again.
    instance = nullptr;
    return EditController::disconnect(other);
}

tresult PLUGIN_API Controller::notify(Vst::IMessage* message)
{
    // A message that carries the instance is consumed here even when a link exists; the others go
    // to the base class.
    if (auto* shared = link::find(message))
    {
        if (instance == nullptr)
            link(shared);
        return kResultOk;
    }
    return EditController::notify(message);
}

void Controller::link(Instance* shared)
{
    if (shared == nullptr)
        return;
    // Set before showValues(), since the program selector compares with currentProgram(). If that
    // still read the controller's own values, the shown program could pass for a new choice and be
    // selected.
    instance = shared;
    showValues(*shared);
}

void Controller::showValues(const Instance& values)
{
    for (int i = 0; i < params::numParameters; ++i)
        setParamNormalized(parameterId(i), static_cast<double>(values.normalised(i)));
    setParamNormalized(bypassId, static_cast<double>(values.bypassNormalised()));
    // The index survives the round trip: with 10 programs, program 3 becomes 3/9, and programOf()
    // takes 0.333 x 10 = 3.33 back to 3. It equals the current program, so nothing is applied.
    setParamNormalized(programId, plainParamToNormalized(programId, values.getCurrentProgram()));
}

int Controller::currentProgram() const
{
    const auto* values = instance != nullptr ? instance.get() : ownValues.get();
    return values != nullptr ? values->getCurrentProgram() : 0;
}

void Controller::selectProgram(int index)
{
    auto* values = instance != nullptr ? instance.get() : ownValues.get();
    if (values == nullptr)
        return;
    // Each parameter the program writes reaches the host as one gesture, as the wrapper sends it.
    values->selectProgram(index,
                          [this](int parameter, float normalised)
                          {
                              // A host expects performEdit() between beginEdit() and endEdit().
                              // The controller's own parameter is set before performEdit(), so a
                              // host that reads it back in that call finds the new value.
                              const auto id = parameterId(parameter);
                              beginEdit(id);
                              EditController::setParamNormalized(id, static_cast<double>(normalised));
                              performEdit(id, static_cast<double>(normalised));
                              endEdit(id);
                          });
}

tresult PLUGIN_API Controller::setComponentState(IBStream* state)
{
    // With a link the stream is not read at all; the shared instance supplies the values.
    if (instance != nullptr)
        showValues(*instance);
    else if (state != nullptr && ownValues != nullptr)
    {
        // Without a shared instance the values come from the state itself.
        std::vector<std::uint8_t> bytes;
        // A failed read returns early, before the host is asked to refresh.
        if (!readAll(*state, bytes))
            return kResultFalse;
        // An empty or refused state leaves the shown values as they were, and the call still ends
        // in kResultOk.
        if (!bytes.empty() && ownValues->setState(bytes.data(), bytes.size()))
            showValues(*ownValues);
    }
    // Asks the host to read the values again and to renew its mapping of parameter numbers, in the
    // linked and the unlinked case alike.
    if (auto* handler = getComponentHandler())
        handler->restartComponent(Vst::kParamValuesChanged | Vst::kParamIDMappingChanged);
    return kResultOk;
}

IPlugView* PLUGIN_API Controller::createView(FIDString name)
{
    // Only the editor view exists; other names get null.
    if (name == nullptr || !FIDStringsEqual(name, Vst::ViewType::kEditor))
        return nullptr;
    return new PanelView(*this);
}

tresult PLUGIN_API Controller::getMidiControllerAssignment(int32, int16 channel, Vst::CtrlNumber controller,
                                                           Vst::ParamID& id)
{
    if (channel < 0 || channel >= midiChannels || controller < 0 || controller >= Vst::kCountCtrlNumber)
        return kResultFalse;
    // The inverse of the numbering in initialize(): channel 1, controller 7 gives
    // firstControllerId + kCountCtrlNumber + 7. The bus index plays no part.
    id = firstControllerId + static_cast<Vst::ParamID>(channel * Vst::kCountCtrlNumber + controller);
    return kResultTrue;
}

tresult PLUGIN_API Controller::getCompatibleParamID(const TUID pluginToReplaceUID, Vst::ParamID oldParamID,
                                                    Vst::ParamID& newParamID)
{
    // Only this plug-in's own numbers are known; they map to themselves.
    if (FUID::fromTUID(pluginToReplaceUID) != componentUid)
        return kResultFalse;
    bool known = oldParamID == bypassId || oldParamID == programId;
    // The search ends at the first match and is skipped when the number was already recognised;
    // newParamID is written only on success.
    for (int i = 0; i < params::numParameters && !known; ++i)
        known = parameterId(i) == oldParamID;
    if (!known)
        return kResultFalse;
    newParamID = oldParamID;
    return kResultTrue;
}
} // namespace vst3
