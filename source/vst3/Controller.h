#pragma once

#include "vst3/Instance.h"
#include "vst3/Units.h"

#include "pluginterfaces/vst/ivstchannelcontextinfo.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstremapparamid.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace vst3
{
/** The edit controller: the parameters, the program list and the MIDI-controller mapping as the
    framework's wrapper publishes them for the Linux plug-in, in the same order and under the same
    numbers. Connected to a component of this module in the same process, it shares the component's
    instance, as the wrapper shares its processor; otherwise it keeps the values on its own. */
class Controller final : public Steinberg::Vst::EditController,
                         public Steinberg::Vst::IMidiMapping,
                         public UnitAnswers,
                         public Steinberg::Vst::IRemapParamID,
                         public Steinberg::Vst::ChannelContext::IInfoListener
{
public:
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override;
    Steinberg::tresult PLUGIN_API terminate() override;
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* other) override;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override;

    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override;
    /** The panel, for a host that shows plug-ins in windows of its own. */
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override;

    // IMidiMapping
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex,
                                                              Steinberg::int16 channel,
                                                              Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                              Steinberg::Vst::ParamID& id) override;
    // IRemapParamID
    Steinberg::tresult PLUGIN_API getCompatibleParamID(const Steinberg::TUID pluginToReplaceUID,
                                                       Steinberg::Vst::ParamID oldParamID,
                                                       Steinberg::Vst::ParamID& newParamID) override;
    // IInfoListener: the track's name and colour change nothing here.
    Steinberg::tresult PLUGIN_API setChannelContextInfos(Steinberg::Vst::IAttributeList*) override
    {
        return Steinberg::kResultOk;
    }

    /** The instance shared with the component, or null. */
    Instance* linkedInstance() const { return instance.get(); }
    /** The values the panel shows beside the parameters (the tuning, the phaser's sweep): the shared
        instance's, or the controller's own. */
    Instance* sharedValues() const { return instance != nullptr ? instance.get() : ownValues.get(); }
    /** The current program: the shared instance's, or the controller's own. */
    int currentProgram() const;
    /** Selects a factory program, telling the host of every parameter it writes. */
    void selectProgram(int index);

    OBJ_METHODS(Controller, Steinberg::Vst::EditController)
    DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::Vst::IMidiMapping)
    DEF_INTERFACE(Steinberg::Vst::IUnitInfo)
    DEF_INTERFACE(Steinberg::Vst::IRemapParamID)
    DEF_INTERFACE(Steinberg::Vst::ChannelContext::IInfoListener)
    END_DEFINE_INTERFACES(Steinberg::Vst::EditController)
    REFCOUNT_METHODS(Steinberg::Vst::EditController)

private:
    void link(Instance* shared);
    /** Sets every parameter's value from the values of a component, as hosts read them. */
    void showValues(const Instance& values);

    Steinberg::IPtr<Instance> instance;
    /** The values of a controller that shares no instance. */
    Steinberg::IPtr<Instance> ownValues;
};
} // namespace vst3
