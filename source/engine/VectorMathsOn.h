#pragma once

// The bodies of VectorMathsOn, included only by the files that build them for one architecture.

#include "engine/VectorMaths.h"

#include <algorithm>

namespace qs
{
namespace vectormaths
{
/** out[i] = f(in[i]) over whole batches, and over the last few values in one batch padded with
    a value f takes without trouble. */
template <typename Arch, typename F>
QS_LANE_INLINE void map(const float* in, float* out, int n, float padding, F f)
{
    using Lanes = xsimd::batch<float, Arch>;
    constexpr int width = static_cast<int>(Lanes::size);
    int i = 0;
    for (; i + width <= n; i += width)
        f(Lanes::load_unaligned(in + i)).store_unaligned(out + i);
    if (i < n)
    {
        alignas(Arch::alignment()) float rest[Lanes::size];
        std::fill(std::begin(rest), std::end(rest), padding);
        std::copy(in + i, in + n, rest);
        f(Lanes::load_aligned(rest)).store_aligned(rest);
        std::copy(rest, rest + (n - i), out + i);
    }
}
} // namespace vectormaths

template <typename Arch> void VectorMathsOn<Arch>::tanh(Arch, const float* in, float* out, int n)
{
    vectormaths::map<Arch>(in, out, n, 0.0f, [](auto x) { return xsimd::tanh(x); });
}

template <typename Arch> void VectorMathsOn<Arch>::sin(Arch, const float* in, float* out, int n)
{
    vectormaths::map<Arch>(in, out, n, 0.0f, [](auto x) { return xsimd::sin(x); });
}

template <typename Arch> void VectorMathsOn<Arch>::tan(Arch, const float* in, float* out, int n)
{
    vectormaths::map<Arch>(in, out, n, 0.0f, [](auto x) { return xsimd::tan(x); });
}

template <typename Arch>
void VectorMathsOn<Arch>::powOf(Arch, float base, const float* exponents, float* out, int n)
{
    const xsimd::batch<float, Arch> b(base);
    vectormaths::map<Arch>(exponents, out, n, 0.0f, [b](auto x) { return xsimd::pow(b, x); });
}

template <typename Arch>
void VectorMathsOn<Arch>::power(Arch, const float* bases, float exponent, float* out, int n)
{
    const xsimd::batch<float, Arch> e(exponent);
    vectormaths::map<Arch>(bases, out, n, 1.0f, [e](auto x) { return xsimd::pow(x, e); });
}
} // namespace qs
