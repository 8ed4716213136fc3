#include "engine/Lanes.h"

#include <atomic>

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

void detectArchitectures()
{
    xsimd::available_architectures();
}
} // namespace qs::lanes
