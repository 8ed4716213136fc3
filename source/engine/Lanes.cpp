#include "engine/Lanes.h"

namespace qs::lanes
{
namespace
{
std::atomic<unsigned> forced{0};
}

void useArchitecture(unsigned version)
{
    forced.store(version, std::memory_order_relaxed);
}

unsigned forcedArchitecture()
{
    return forced.load(std::memory_order_relaxed);
}
} // namespace qs::lanes
