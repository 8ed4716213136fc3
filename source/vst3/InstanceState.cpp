#include "vst3/Instance.h"

#include "vst3/StateFraming.h"

namespace vst3
{
std::vector<std::uint8_t> Instance::getState() const
{
    return {};
}

bool Instance::setState(const std::uint8_t*, std::size_t)
{
    return false;
}
} // namespace vst3
