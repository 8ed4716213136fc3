#include "engine/Lanes.h"

namespace qs::lanes
{
namespace
{
template <typename... Archs> unsigned widestAtMost(unsigned version, xsimd::arch_list<Archs...>)
{
    const unsigned best = bestArchitecture();
    // Widest first: the first the machine has at or below the version asked for.
    for (unsigned candidate : {Archs::version()...})
        if (candidate <= version && candidate <= best)
            return candidate;
    return 0;
}
} // namespace

Architecture Architecture::atMost(unsigned version)
{
    unsigned chosen = version == 0 ? 0 : widestAtMost(version, Architectures{});
    if (chosen == 0)
        chosen = widestAtMost(~0u, Architectures{});
    return chosen == 0 ? Architecture{} : Architecture{chosen};
}
} // namespace qs::lanes
