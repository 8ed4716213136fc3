#include "engine/Lanes.h"

namespace qs::lanes
{
namespace
{
template <typename... Archs> unsigned widestAtMost(unsigned version, xsimd::arch_list<Archs...>)
{
    const unsigned best = xsimd::available_architectures().best;
    unsigned chosen = 0;
    // Widest first: the first the machine has at or below the version asked for.
    ((chosen =
          chosen == 0 && Archs::version() <= version && Archs::version() <= best ? Archs::version() : chosen),
     ...);
    return chosen;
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
