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
