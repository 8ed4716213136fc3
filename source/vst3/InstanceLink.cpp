/*
 * Passes an instance from component to controller as two integers in a host-carried message.
 * describe writes them, and find gives the pointer back only when the second matches its own
 * module's mark. Neither adds a reference, so the pointer does not keep the instance alive.
 */
#include "vst3/InstanceLink.h"

#include "pluginterfaces/vst/ivstattributes.h"

#include <cstdint>
#include <cstring>

namespace vst3
{
DEF_CLASS_IID(IInstanceSource)

namespace link
{
namespace
{
/** Its address marks this copy of the module in this process. */
const char moduleMark = 0;

Steinberg::int64 addressOf(const void* p)
{
    // Going through intptr_t, as wide as a pointer, lets find reverse the steps and get the same
    // pointer.
    return static_cast<Steinberg::int64>(reinterpret_cast<std::intptr_t>(p));
}
} // namespace

void describe(Steinberg::Vst::IMessage& message, Instance& instance)
{
    message.setMessageID(messageId);
    if (auto* attributes = message.getAttributes())
    {
        attributes->setInt(instanceAttribute, addressOf(&instance));
        attributes->setInt(moduleAttribute, addressOf(&moduleMark));
    }
}

Instance* find(Steinberg::Vst::IMessage* message)
{
    if (message == nullptr || message->getMessageID() == nullptr ||
        std::strcmp(message->getMessageID(), messageId) != 0)
        return nullptr;
    auto* attributes = message->getAttributes();
    Steinberg::int64 instance = 0;
    Steinberg::int64 module = 0;
    // The mark is compared before the address becomes a pointer, since another process's address
    // means nothing here.
    if (attributes == nullptr || attributes->getInt(instanceAttribute, instance) != Steinberg::kResultOk ||
        attributes->getInt(moduleAttribute, module) != Steinberg::kResultOk ||
        module != addressOf(&moduleMark) || instance == 0)
        return nullptr;
    return reinterpret_cast<Instance*>(static_cast<std::intptr_t>(instance));
}
} // namespace link
} // namespace vst3
