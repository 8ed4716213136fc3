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

namespace qs
{
/** Four floats worked on side by side. GCC and Clang map these onto the machine's vector
    registers; other compilers get the same arithmetic one lane at a time. */
#if defined(__GNUC__) || defined(__clang__)
using Lanes = float __attribute__((vector_size(16)));
using LaneMask = std::int32_t __attribute__((vector_size(16)));

/** a in the lanes whose mask is set, b elsewhere. */
inline Lanes select(LaneMask mask, Lanes a, Lanes b)
{
    return (Lanes)(((LaneMask)a & mask) | ((LaneMask)b & ~mask));
}
#else
struct Lanes
{
    float v[4];
    float& operator[](int l) { return v[l]; }
    float operator[](int l) const { return v[l]; }
    friend Lanes operator+(Lanes a, Lanes b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; }
    friend Lanes operator-(Lanes a, Lanes b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2], a[3] - b[3]}; }
    friend Lanes operator*(Lanes a, Lanes b) { return {a[0] * b[0], a[1] * b[1], a[2] * b[2], a[3] * b[3]}; }
    friend Lanes operator*(Lanes a, float b) { return a * Lanes{b, b, b, b}; }
    friend Lanes operator*(float a, Lanes b) { return Lanes{a, a, a, a} * b; }
    friend Lanes operator-(float a, Lanes b) { return Lanes{a, a, a, a} - b; }
};

struct LaneMask
{
    std::int32_t v[4];
    std::int32_t& operator[](int l) { return v[l]; }
    std::int32_t operator[](int l) const { return v[l]; }
};

inline Lanes select(LaneMask mask, Lanes a, Lanes b)
{
    Lanes r{};
    for (int l = 0; l < 4; ++l)
        r[l] = select<float>(mask[l] != 0, a[l], b[l]);
    return r;
}
#endif

inline constexpr int laneWidth = 4;

inline Lanes splat(float x)
{
    return Lanes{x, x, x, x};
}
} // namespace qs
