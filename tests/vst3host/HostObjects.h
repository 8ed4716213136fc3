#pragma once

#include <pluginterfaces/base/funknownimpl.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <memory>
#include <utility>
#include <vector>

// The events and parameter changes a host hands a plug-in's process call: one set, shared by the
// project's own host and the Windows shell's tests.
namespace vst3host
{
/** Host-side objects live on the host's stack or in its members for longer than any call that
    hands them over, so their reference counts are not kept. */
#define QS_HOST_OBJECT(Interface)                                                                            \
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID wanted, void** object) override       \
    {                                                                                                        \
        if (Steinberg::FUnknownPrivate::iidEqual(wanted, Interface::iid) ||                                  \
            Steinberg::FUnknownPrivate::iidEqual(wanted, Steinberg::FUnknown::iid))                          \
        {                                                                                                    \
            *object = static_cast<Interface*>(this);                                                         \
            return Steinberg::kResultOk;                                                                     \
        }                                                                                                    \
        *object = nullptr;                                                                                   \
        return Steinberg::kNoInterface;                                                                      \
    }                                                                                                        \
    Steinberg::uint32 PLUGIN_API addRef() override                                                           \
    {                                                                                                        \
        return 1;                                                                                            \
    }                                                                                                        \
    Steinberg::uint32 PLUGIN_API release() override                                                          \
    {                                                                                                        \
        return 1;                                                                                            \
    }

/** The note and other events of one block. */
class EventList final : public Steinberg::Vst::IEventList
{
public:
    QS_HOST_OBJECT(Steinberg::Vst::IEventList)

    Steinberg::int32 PLUGIN_API getEventCount() override
    {
        return static_cast<Steinberg::int32>(events.size());
    }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) override;
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) override;

    /** A note-on at offset, as a host's sequencer sends it (no note ID). */
    void noteOn(Steinberg::int32 offset, Steinberg::int16 pitch, float velocity);

    std::vector<Steinberg::Vst::Event> events;
};

/** One parameter's changes in a block. */
class ParameterQueue final : public Steinberg::Vst::IParamValueQueue
{
public:
    QS_HOST_OBJECT(Steinberg::Vst::IParamValueQueue)

    explicit ParameterQueue(Steinberg::Vst::ParamID parameter) : id(parameter) {}

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() override
    {
        return static_cast<Steinberg::int32>(points.size());
    }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& offset,
                                           Steinberg::Vst::ParamValue& value) override;
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 offset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) override;

    Steinberg::Vst::ParamID id;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;
};

/** The parameter changes of one block. */
class ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    QS_HOST_OBJECT(Steinberg::Vst::IParameterChanges)

    Steinberg::int32 PLUGIN_API getParameterCount() override
    {
        return static_cast<Steinberg::int32>(queues.size());
    }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override;

    /** A change of parameter to value at offset, as the host's automation sends it. */
    void add(Steinberg::Vst::ParamID parameter, Steinberg::int32 offset, double value);
    void clear() { queues.clear(); }

    std::vector<std::unique_ptr<ParameterQueue>> queues;
};
} // namespace vst3host
