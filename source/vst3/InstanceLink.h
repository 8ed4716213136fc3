#pragma once

#include "vst3/Instance.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivstmessage.h"

// How a controller finds the instance of the component it is connected to: by asking the component
// itself when the host connects the two directly, else through a message that the component sends on
// connection. The message carries the instance's address, and the address of a variable of this
// module, so that a controller in another process, or in another copy of the module, ignores it.
namespace vst3
{
class IInstanceSource : public Steinberg::FUnknown
{
public:
    virtual Instance* PLUGIN_API getInstance() = 0;
    static const Steinberg::FUID iid;
};
DECLARE_CLASS_IID(IInstanceSource, 0x51733831, 0x4F73746C, 0x496E7374, 0x4C696E6B)

namespace link
{
inline constexpr const char* messageId = "QuorvelStrings81Instance";
inline constexpr const char* instanceAttribute = "instance";
inline constexpr const char* moduleAttribute = "module";

/** Fills a message with the instance's address and this module's mark. */
void describe(Steinberg::Vst::IMessage& message, Instance& instance);
/** The instance a message names, when it came from this module in this process; else null. */
Instance* find(Steinberg::Vst::IMessage* message);
} // namespace link
} // namespace vst3
