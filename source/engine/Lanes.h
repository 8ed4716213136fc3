#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace qs
{
/** a where condition holds, else b, chosen bit by bit. Both values are always worked out, so a
    loop of these has no branch and the compiler may run it in vector lanes; a conditional
    expression would let it move the arithmetic into a branch, which keeps the loop scalar. */
template <typename Value> Value select(bool condition, Value a, Value b)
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

// Functions on lanes are always inlined: a build for wider registers may call them, and a vector
// must never cross a call between code built for different registers.
#if defined(__GNUC__) || defined(__clang__)
#define QS_LANE_INLINE inline __attribute__((always_inline))
#else
#define QS_LANE_INLINE inline
#endif

// Loops marked with this also get a build for wider vector registers, picked by the loader where the
// machine has them. That build has no fused multiply-add, so the same IEEE operations give the
// same samples.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define QS_WIDE_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QS_WIDE_CLONES
#endif

namespace qs
{
inline constexpr int laneWidth = 8;

/** Eight floats worked on side by side, and a pair of them (a left and a right channel). GCC and
    Clang map these onto the machine's vector registers (two halves where they are four wide);
    other compilers get the same arithmetic one lane at a time. */
#if (defined(__GNUC__) || defined(__clang__)) && !defined(QS_SCALAR_LANES)
using Lanes = float __attribute__((vector_size(4 * laneWidth)));
using LaneMask = std::int32_t __attribute__((vector_size(4 * laneWidth)));
using LanePair = float __attribute__((vector_size(8)));
// Phases in pairs: every x86-64 machine compares two doubles in one instruction, where a wider
// vector would fall back to one comparison at a time on machines without AVX.
using PhasePair = double __attribute__((vector_size(16)));
using PhasePairMask = std::int64_t __attribute__((vector_size(16)));

QS_LANE_INLINE PhasePair select(PhasePairMask mask, PhasePair a, PhasePair b)
{
    return (PhasePair)(((PhasePairMask)a & mask) | ((PhasePairMask)b & ~mask));
}

/** a in the lanes whose mask is set, b elsewhere. */
QS_LANE_INLINE Lanes select(LaneMask mask, Lanes a, Lanes b)
{
    return (Lanes)(((LaneMask)a & mask) | ((LaneMask)b & ~mask));
}

QS_LANE_INLINE Lanes splat(float x)
{
    return Lanes{} + x;
}
#else
template <int width> struct FloatLanes
{
    float v[width];
    float& operator[](int l) { return v[l]; }
    float operator[](int l) const { return v[l]; }

    template <typename Op> friend FloatLanes each(FloatLanes a, FloatLanes b, Op op)
    {
        for (int l = 0; l < width; ++l)
            a[l] = op(a[l], b[l]);
        return a;
    }
    static FloatLanes filled(float x)
    {
        FloatLanes r;
        for (auto& lane : r.v)
            lane = x;
        return r;
    }
    friend FloatLanes operator+(FloatLanes a, FloatLanes b)
    {
        return each(a, b, [](float x, float y) { return x + y; });
    }
    friend FloatLanes operator-(FloatLanes a, FloatLanes b)
    {
        return each(a, b, [](float x, float y) { return x - y; });
    }
    friend FloatLanes operator*(FloatLanes a, FloatLanes b)
    {
        return each(a, b, [](float x, float y) { return x * y; });
    }
    friend FloatLanes operator+(FloatLanes a, float b) { return a + filled(b); }
    friend FloatLanes operator*(FloatLanes a, float b) { return a * filled(b); }
    friend FloatLanes operator*(float a, FloatLanes b) { return filled(a) * b; }
    friend FloatLanes operator-(float a, FloatLanes b) { return filled(a) - b; }
};

using Lanes = FloatLanes<laneWidth>;
using LanePair = FloatLanes<2>;

QS_LANE_INLINE Lanes splat(float x)
{
    return Lanes::filled(x);
}

struct LaneMask
{
    std::int32_t v[laneWidth];
    std::int32_t& operator[](int l) { return v[l]; }
    std::int32_t operator[](int l) const { return v[l]; }
};

QS_LANE_INLINE Lanes select(LaneMask mask, Lanes a, Lanes b)
{
    for (int l = 0; l < laneWidth; ++l)
        a[l] = select<float>(mask[l] != 0, a[l], b[l]);
    return a;
}
#endif
} // namespace qs
