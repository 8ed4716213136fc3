#pragma once

#include "HostObjects.h"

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
