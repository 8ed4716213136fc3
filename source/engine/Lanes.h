#pragma once

#include <xsimd/xsimd.hpp>

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

// Functions on lanes are always inlined: code built for wider registers calls them, and must
// never share an out-of-line copy with code built for narrower ones.
#if defined(__GNUC__) || defined(__clang__)
#define QS_LANE_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER)
#define QS_LANE_INLINE __forceinline
#else
#define QS_LANE_INLINE inline
#endif

// A stage's per-sample step is always inlined too: in the loop that steps the stages together, a
// call would spill every chain's memories to memory and back, which lengthens every chain.
#if defined(__GNUC__) || defined(__clang__)
#define QS_STEP_INLINE inline __attribute__((always_inline))
#define QS_STEP_LAMBDA __attribute__((always_inline))
#elif defined(_MSC_VER)
#define QS_STEP_INLINE __forceinline
#define QS_STEP_LAMBDA
#else
#define QS_STEP_INLINE inline
#define QS_STEP_LAMBDA
#endif

namespace qs
{
/** a where condition holds, else b, chosen bit by bit. Both values are always worked out, so a
    loop of these has no branch and the compiler may run it in vector lanes; a conditional
    expression would let it move the arithmetic into a branch, which keeps the loop scalar. Lanes
    of xsimd batches take xsimd::select, found by argument-dependent lookup. */
template <typename Value> QS_LANE_INLINE Value select(bool condition, Value a, Value b)
{
    static_assert(sizeof(Value) == 4 || sizeof(Value) == 8);
    using Bits = std::conditional_t<sizeof(Value) == 4, std::uint32_t, std::uint64_t>;
    Bits bitsA = 0;
    Bits bitsB = 0;
    std::memcpy(&bitsA, &a, sizeof bitsA);
    std::memcpy(&bitsB, &b, sizeof bitsB);
    const Bits mask = Bits{0} - static_cast<Bits>(condition);
    const Bits chosen = (bitsA & mask) | (bitsB & ~mask);
    Value result{};
    std::memcpy(&result, &chosen, sizeof result);
    return result;
}
} // namespace qs

namespace qs::lanes
{
/** The instruction sets the lane loops are built for, widest first; each is compiled in a file of
    its own (source/engine/arch) and one of them is chosen when the engine is prepared. */
#if defined(__x86_64__) || defined(_M_X64)
using Architectures = xsimd::arch_list<xsimd::avx2, xsimd::sse2>;
#elif defined(__aarch64__) || defined(_M_ARM64)
using Architectures = xsimd::arch_list<xsimd::neon64>;
#elif defined(__wasm__)
// Emscripten carries SSE2's intrinsics onto WebAssembly's 128-bit SIMD, so the SSE2 loops run there.
using Architectures = xsimd::arch_list<xsimd::sse2>;
#else
#error "the engine's lane loops are built for x86-64, 64-bit ARM and WebAssembly"
#endif

/** The most floats any architecture above works on side by side. */
inline constexpr int maxWidth = 8;

/** The xsimd version number of the widest architecture the machine has. A WebAssembly module
    built for SIMD loads only where the machine runs it, so there it is the one built in. */
inline unsigned bestArchitecture()
{
#if defined(__wasm__)
    return xsimd::sse2::version();
#else
    return xsimd::available_architectures().best;
#endif
}

namespace detail
{
template <typename Arch> constexpr unsigned lastVersion(xsimd::arch_list<Arch>)
{
    return Arch::version();
}
template <typename Arch, typename Next, typename... Rest>
constexpr unsigned lastVersion(xsimd::arch_list<Arch, Next, Rest...>)
{
    return lastVersion(xsimd::arch_list<Next, Rest...>{});
}
} // namespace detail

/** The architecture the lane loops run on, chosen once, off the audio thread: every call then
    branches on a value held beside the data rather than looking at the machine or a global. */
class Architecture
{
public:
    /** The baseline that every machine of the platform has. */
    constexpr Architecture() = default;

    /** The widest one the machine has. Looks at the machine the first time, so it belongs in a prepare. */
    static Architecture widest() { return atMost(0); }

    /** The widest one the machine has at or below this xsimd version number, or the widest one it
        has for 0 or a version below every architecture. For tests that compare the architectures. */
    static Architecture atMost(unsigned version);

    unsigned version() const { return chosen; }

private:
    explicit constexpr Architecture(unsigned v) : chosen(v) {}
    unsigned chosen = detail::lastVersion(Architectures{});
};

namespace detail
{
template <typename F, typename Arch, typename... Rest, typename... Args>
QS_LANE_INLINE decltype(auto) runOn(unsigned version, const F& f, xsimd::arch_list<Arch, Rest...>,
                                    Args&&... args)
{
    // The last, the baseline, runs whatever else was asked for.
    if constexpr (sizeof...(Rest) == 0)
        return f(Arch{}, std::forward<Args>(args)...);
    else
    {
        if (version == Arch::version())
            return f(Arch{}, std::forward<Args>(args)...);
        return runOn(version, f, xsimd::arch_list<Rest...>{}, std::forward<Args>(args)...);
    }
}
} // namespace detail

/** Calls f(Arch{}, args...) for the chosen architecture. */
template <typename F, typename... Args>
QS_LANE_INLINE decltype(auto) run(Architecture architecture, const F& f, Args&&... args)
{
    return detail::runOn(architecture.version(), f, Architectures{}, std::forward<Args>(args)...);
}
} // namespace qs::lanes
