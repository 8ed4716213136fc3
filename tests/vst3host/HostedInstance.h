#pragma once

#include <pluginterfaces/base/funknownimpl.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

/** Takes the plug-in's edits as a host does, and keeps none of them: the host drives the plug-in
    only through its own calls. */
class ComponentHandler final : public Steinberg::Vst::IComponentHandler
{
public:
    QS_HOST_OBJECT(Steinberg::Vst::IComponentHandler)

    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID, Steinberg::Vst::ParamValue) override
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID) override { return Steinberg::kResultOk; }
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32) override { return Steinberg::kResultOk; }
};

/** One instance of the plug-in's audio module and its edit controller, created, initialised and
    connected the way hosts do it, and terminated in the reverse order. */
class HostedInstance
{
public:
    /** nullptr and why when the factory has no audio module or it does not start. */
    static std::unique_ptr<HostedInstance> create(Steinberg::IPluginFactory& factory,
                                                  Steinberg::FUnknown& host, std::string& why);
    ~HostedInstance();

    Steinberg::Vst::IComponent& component() { return *componentPart; }
    Steinberg::Vst::IAudioProcessor& processor() { return *processorPart; }
    Steinberg::Vst::IEditController& controller() { return *controllerPart; }

    /** Sets up processing at rate with blocks of up to maxBlock samples on a stereo output, activates
        the buses and starts processing. */
    bool start(double rate, int maxBlock);
    void stop();

    /** Renders frames samples into left and right with the block's events and parameter changes. */
    bool process(int frames, EventList& events, ParameterChanges& changes, float* left, float* right);

    /** The component's state, as a host saves it in a project. */
    std::vector<std::uint8_t> saveState();
    /** Hands the component a saved state and the controller the component's state, as a host opens a
        project; the component's answer. */
    Steinberg::tresult loadState(const std::vector<std::uint8_t>& bytes);

    /** Hands the controller the component's present state. */
    void syncController();

    /** The program parameter: the one flagged as the program change, or kNoParamId. */
    Steinberg::Vst::ParamID programParameter();

private:
    HostedInstance() = default;

    Steinberg::IPtr<Steinberg::Vst::IComponent> componentPart;
    Steinberg::IPtr<Steinberg::Vst::IAudioProcessor> processorPart;
    Steinberg::IPtr<Steinberg::Vst::IEditController> controllerPart;
    Steinberg::IPtr<Steinberg::Vst::IConnectionPoint> componentConnection, controllerConnection;
    bool separateController = false;
    bool started = false;
    ComponentHandler handler;
    Steinberg::Vst::ProcessContext context{};
};
} // namespace vst3host
