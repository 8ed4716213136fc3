#pragma once

#include <cstdint>
#include <cstring>

namespace qs
{
/** a where condition holds, else b, chosen bit by bit. Both values are always worked out, so a
    loop of these has no branch and the compiler may run it in vector lanes; a conditional
    expression would let it move the arithmetic into a branch, which keeps the loop scalar. */
inline float select(bool condition, float a, float b)
{
    std::uint32_t bitsA = 0;
    std::uint32_t bitsB = 0;
    std::memcpy(&bitsA, &a, sizeof bitsA);
    std::memcpy(&bitsB, &b, sizeof bitsB);
    const std::uint32_t mask = 0u - static_cast<std::uint32_t>(condition);
    const std::uint32_t chosen = (bitsA & mask) | (bitsB & ~mask);
    float result = 0.0f;
    std::memcpy(&result, &chosen, sizeof result);
    return result;
}

/** The same choice for doubles. */
inline double select(bool condition, double a, double b)
{
    std::uint64_t bitsA = 0;
    std::uint64_t bitsB = 0;
    std::memcpy(&bitsA, &a, sizeof bitsA);
    std::memcpy(&bitsB, &b, sizeof bitsB);
    const std::uint64_t mask = 0u - static_cast<std::uint64_t>(condition);
    const std::uint64_t chosen = (bitsA & mask) | (bitsB & ~mask);
    double result = 0.0;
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
        r[l] = select(mask[l] != 0, a[l], b[l]);
    return r;
}
#endif

inline constexpr int laneWidth = 4;

inline Lanes splat(float x)
{
    return Lanes{x, x, x, x};
}
} // namespace qs
